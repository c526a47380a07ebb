/*
 * Keeps a list of registered controls, nested layouts and spacers, and places them in a container.
 * Holders register through a port: its add routines append an item, count it and call ReOrder.
 * ReleaseLayoutPort takes the item out again or, once the layout is gone, counts the port down
 * until the last holder frees it. A size report from the container starts Arrange at the top level
 * only; a nested layout is arranged by the one around it.
 */
#include "gui/layout.h"

#include <algorithm>
#include <cstdint>
#include <utility>

namespace vostrel {

void ReleaseLayoutPort(LayoutPort* port, void* object) {
  if (!port) return;
  if (!port->Orphaned()) {
    // Remove lowers the count itself, so this path must not lower it a second time.
    port->Remove.Call(*port->Remove.Layout, object);
    return;
  }
  if (--port->Count <= 0) delete port;
}

WinLayout::WinLayout(ControlHandle container) : container_(container) { WatchContainer(); }

WinLayout::~WinLayout() {
  // Goes first: the enclosing layout's Remove still writes enclosing_ in this object.
  ReleaseLayoutPort(std::exchange(parentPort_, nullptr), this);
  UnwatchContainer();
  items_.clear();
  if (!port_) return;
  if (port_->Count > 0) {
    port_->AddControl = {};  // orphaned: the holders' releases only count down
  } else {
    delete port_;
  }
}

void WinLayout::ContainerResized(std::int32_t width, std::int32_t height) {
  // Arrange takes the height before the width, the reverse of this method's order.
  if (autoArrange_) Arrange(0, 0, height, width);
}

void WinLayout::AttachTo(LayoutPort* parentPort) {
  if (!parentPort || parentPort->Orphaned()) return;
  autoArrange_ = false;
  parentPort_ = parentPort;
  // The parent's item copies LayoutParameter and LayoutShare here, so both must be set before the
  // call; later changes do not reach it.
  parentPort->AddLayout.Call(*parentPort->AddLayout.Layout, this, LayoutParameter, LayoutShare);
}

LayoutPort* WinLayout::Port() {
  if (port_) return port_;
  port_ = new LayoutPort;
  const auto add = [](LayoutItemKind kind) {
    switch (kind) {
      case LayoutItemKind::Layout:
        // The plus turns each captureless lambda into a plain function pointer, so that the
        // returns agree on one type.
        return +[](WinLayout& layout, void* object, std::int32_t parameter, std::int32_t share) {
          // Lets the nested layout pass a change of its own order on to this one. The object must
          // have been handed over as a WinLayout*, the type it is cast back to.
          static_cast<WinLayout*>(object)->enclosing_ = &layout;
          layout.AddItem(LayoutItemKind::Layout, object, parameter, share);
        };
      case LayoutItemKind::Spacer:
        return +[](WinLayout& layout, void* object, std::int32_t parameter, std::int32_t share) {
          layout.AddItem(LayoutItemKind::Spacer, object, parameter, share);
        };
      case LayoutItemKind::Control:
      default:
        return +[](WinLayout& layout, void* object, std::int32_t parameter, std::int32_t share) {
          layout.AddItem(LayoutItemKind::Control, object, parameter, share);
        };
    }
  };
  port_->AddControl = {add(LayoutItemKind::Control), this};
  port_->AddLayout = {add(LayoutItemKind::Layout), this};
  port_->AddSpacer = {add(LayoutItemKind::Spacer), this};
  port_->Remove = {[](WinLayout& layout, void* object) { layout.Remove(object); }, this};
  return port_;
}

void WinLayout::AddItem(LayoutItemKind kind, void* object, std::int32_t parameter, std::int32_t share) {
  items_.push_back(LayoutItem{kind, object, parameter, share});
  // Port() makes the port if there is none yet, so an item added directly is counted as well and
  // Remove stays in balance.
  ++Port()->Count;
  ReOrder();
}

void WinLayout::Remove(void* object) {
  const auto found =
      std::find_if(items_.begin(), items_.end(), [object](const LayoutItem& item) { return item.Object == object; });
  // An unknown object must leave the count alone, or the destructor could free a port that still
  // has holders.
  if (found == items_.end()) return;
  if (found->Kind == LayoutItemKind::Layout) static_cast<WinLayout*>(object)->enclosing_ = nullptr;
  items_.erase(found);
  --Port()->Count;
}

void WinLayout::ReOrder() {}

std::int32_t WinLayout::ItemTop(const LayoutItem& item) const {
  switch (item.Kind) {
    case LayoutItemKind::Control: return ControlTop(static_cast<ControlHandle>(item.Object));
    case LayoutItemKind::Spacer: return static_cast<const LayoutSpacer*>(item.Object)->Top;
    case LayoutItemKind::Layout: return static_cast<const WinLayout*>(item.Object)->Top();
  }
  return 0;
}

std::int32_t WinLayout::ItemHeight(const LayoutItem& item) const {
  switch (item.Kind) {
    case LayoutItemKind::Control: return ControlHeight(static_cast<ControlHandle>(item.Object));
    case LayoutItemKind::Spacer: return static_cast<const LayoutSpacer*>(item.Object)->Height;
    case LayoutItemKind::Layout: return static_cast<const WinLayout*>(item.Object)->Height();
  }
  return 0;
}

std::int32_t WinLayout::Top() const {
  std::int32_t top = 0;
  // Marks that a first top was taken; without it the starting 0 would win over tops that are all
  // positive. Tops 24 and 16 with Padding 8 give 8, and an empty layout gives -Padding.
  bool any = false;
  for (const LayoutItem& item : items_) {
    const std::int32_t itemTop = ItemTop(item);
    if (!any || itemTop < top) top = itemTop;
    any = true;
  }
  return top - Padding;
}

std::int32_t WinLayout::Height() const {
  std::int32_t height = 0;
  for (const LayoutItem& item : items_) height = std::max(height, ItemHeight(item));
  return height + 2 * Padding;
}

VBoxLayout::VBoxLayout(ControlHandle container) : WinLayout(container) {}

VBoxLayout::OrderRoutine VBoxLayout::OwnSort() noexcept {
  return {[](VBoxLayout& layout) { layout.SortByTop(); }, this};
}

// Without a routine in ArrangeOrder the items stay in registration order.
void VBoxLayout::ReOrder() {
  if (ArrangeOrder.Call) ArrangeOrder.Call(*ArrangeOrder.Layout);
}

// One pass from the last position down to the second: run after each append,
// it moves the new item to its place by top; equal tops keep their order.
void VBoxLayout::SortByTop() {
  // Stops at index 1 and does not run for fewer than two items. Tops 10, 30 and a new 20 become
  // 10, 20, 30 at index 2, and index 1 then changes nothing.
  for (std::size_t i = items_.size(); i-- > 1;) {
    if (ItemTop(items_[i]) < ItemTop(items_[i - 1])) std::swap(items_[i], items_[i - 1]);
  }
  // This layout's top comes from its items, so a new item can also change its place in the
  // enclosing one.
  if (enclosing_) enclosing_->ReOrder();
}

namespace {

// free / 100 * share, rounded to the nearest integer with halves to even,
// taken exactly: a share that falls on a half (14 pixels at 75 percent is
// 10.5) rounds to the even neighbour instead of wherever the binary
// fraction of free / 100 happens to land.
std::int32_t ShareOf(std::int64_t free, std::int32_t share) {
  const std::int64_t scaled = free * share;
  std::int64_t quotient = scaled / 100;
  std::int64_t remainder = scaled % 100;
  // Division truncates toward zero; this turns it into a floor so the rounding below works for
  // negative room too: -750 gives -7 and -50, then -8 and 50, and stays at the even -8.
  if (remainder < 0) {
    remainder += 100;
    --quotient;
  }
  if (remainder > 50 || (remainder == 50 && quotient % 2 != 0)) ++quotient;
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(quotient, INT32_MIN, INT32_MAX));
}

}  // namespace

// Items of share 0 keep their height, and the others divide what is left after padding and gaps.
// With height 200, Padding 10, Spacing 5, a fixed item of 30 and two shares of 50, free is 150,
// less two gaps 140, so each gets 70 and the stack ends 10 above the bottom.
void VBoxLayout::Arrange(std::int32_t left, std::int32_t top, std::int32_t height, std::int32_t width) {
  std::int32_t free = height - 2 * Padding;
  for (const LayoutItem& item : items_)
    if (item.Share == 0) free -= ItemHeight(item);
  std::int32_t y = top + Padding;
  const auto n = static_cast<std::int32_t>(items_.size());
  const std::int32_t itemWidth = width - 2 * Padding;
  for (const LayoutItem& item : items_) {
    const std::int32_t h = item.Share <= 0 ? ItemHeight(item)
                                           : ShareOf(std::int64_t{free} - std::int64_t{n - 1} * Spacing, item.Share);
    switch (item.Kind) {
      case LayoutItemKind::Control: {
        PlaceControl(static_cast<ControlHandle>(item.Object), left + Padding, y, std::max(itemWidth, 0),
                     std::max(h, 0));
        break;
      }
      case LayoutItemKind::Layout:
        // The size goes down unclamped; negative values are cut to 0 only where a control is
        // placed.
        static_cast<WinLayout*>(item.Object)->Arrange(left + Padding, y, h, itemWidth);
        break;
      case LayoutItemKind::Spacer: static_cast<LayoutSpacer*>(item.Object)->Top = y; break;
    }
    y += h + Spacing;
  }
}

}  // namespace vostrel
