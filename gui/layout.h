#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "gui/win.h"
#include "runtime/byte_string.h"
#include "runtime/link.h"

namespace vostrel {

class WinLayout;

// A shared record through which controls and nested layouts register with a
// layout without holding the layout. When the layout goes first while items
// still count on the port, it clears AddControl (routine and layout) as the
// sign that it is gone; the last release then frees the record.
struct LayoutPort {
  using AddRoutine = void (*)(WinLayout& layout, void* object, std::int32_t parameter, std::int32_t share);
  using RemoveRoutine = void (*)(WinLayout& layout, void* object);
  template <class Routine>
  struct Operation {
    Routine Call = nullptr;
    WinLayout* Layout = nullptr;
  };

  std::int32_t Count = 0;
  Operation<AddRoutine> AddControl;  // object: the ControlHandle
  Operation<AddRoutine> AddLayout;   // object: the nested WinLayout
  Operation<AddRoutine> AddSpacer;   // object: a LayoutSpacer
  Operation<RemoveRoutine> Remove;

  bool Orphaned() const noexcept { return AddControl.Call == nullptr; }
};

// A holder lets go of the port: the living layout forgets the object; an
// orphaned port only loses a count, and the last release frees it.
void ReleaseLayoutPort(LayoutPort* port, void* object);

// Empty room in a layout.
struct LayoutSpacer {
  std::int32_t Top = 0;
  std::int32_t Height = 0;
};

enum class LayoutItemKind : std::uint8_t { Control = 1, Layout = 2, Spacer = 3 };

struct LayoutItem {
  LayoutItemKind Kind = LayoutItemKind::Control;
  void* Object = nullptr;
  std::int32_t Parameter = 0;
  std::int32_t Share = 0;
};

// Places the things registered with it inside a container control, and
// re-arranges them whenever the container reports a new size.
class WinLayout : public Element {
 public:
  explicit WinLayout(ControlHandle container);
  ~WinLayout() override;

  ByteString Name;
  std::int32_t Spacing = 0;
  std::int32_t Padding = 0;
  std::int32_t LayoutParameter = 0;
  std::int32_t LayoutShare = 0;

  // With a port: nested, registers itself there and stops arranging on its
  // own. With none: top level.
  void AttachTo(LayoutPort* parentPort);
  // Made on first request; the same one afterwards.
  LayoutPort* Port();
  void AddItem(LayoutItemKind kind, void* object, std::int32_t parameter, std::int32_t share);
  void Remove(void* object);
  virtual void Arrange(std::int32_t left, std::int32_t top, std::int32_t height, std::int32_t width) = 0;

  const std::vector<LayoutItem>& Items() const noexcept { return items_; }
  ControlHandle Container() const noexcept { return container_; }
  bool AutoArrange() const noexcept { return autoArrange_; }
  // Measures of an item, as the arrangement reads them.
  std::int32_t ItemTop(const LayoutItem& item) const;
  std::int32_t ItemHeight(const LayoutItem& item) const;
  // The smallest top among the items less Padding (a nested layout's top).
  std::int32_t Top() const;
  // The largest item height plus twice Padding (a nested layout's height).
  std::int32_t Height() const;
  // Run after every add (a box keeps its arrange order here).
  virtual void ReOrder();
  // The platform reports the container's client size.
  void ContainerResized(std::int32_t width, std::int32_t height);

 protected:
  std::vector<LayoutItem> items_;
  WinLayout* enclosing_ = nullptr;

  // A control's measures, and its place. The platform's.
  static std::int32_t ControlTop(ControlHandle control);
  static std::int32_t ControlHeight(ControlHandle control);
  static void PlaceControl(ControlHandle control, std::int32_t left, std::int32_t top, std::int32_t width,
                           std::int32_t height);

 private:
  // The platform's: the container's size reaches ContainerResized while watched.
  class Hook;
  void WatchContainer();
  void UnwatchContainer();

  ControlHandle container_;
  bool autoArrange_ = true;
  LayoutPort* parentPort_ = nullptr;
  LayoutPort* port_ = nullptr;
  Hook* hook_ = nullptr;  // owned; made and freed by the platform
};

// Stacks its items from top to bottom.
class VBoxLayout final : public WinLayout {
 public:
  struct OrderRoutine {
    void (*Call)(VBoxLayout& layout) = nullptr;
    VBoxLayout* Layout = nullptr;
  };

  explicit VBoxLayout(ControlHandle container);

  // The schema sets it to OwnSort().
  OrderRoutine ArrangeOrder;
  OrderRoutine OwnSort() noexcept;
  // Keeps the list ordered by top; equal tops keep registration order.
  void SortByTop();
  void Arrange(std::int32_t left, std::int32_t top, std::int32_t height, std::int32_t width) override;
  void ReOrder() override;
};

}  // namespace vostrel
