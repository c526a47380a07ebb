#pragma once

#include <cstdint>
#include <memory>
#include <optional>

#include "runtime/byte_string.h"
#include "runtime/data.h"
#include "runtime/font.h"
#include "runtime/link.h"

namespace vostrel {

// A control of the platform the program is linked with (the Qt window or the
// headless backend), opaque to the elements: they keep what the network sees
// of it themselves, and tell the control what to show.
struct PlatformControl;
using ControlHandle = PlatformControl*;

struct HintPort;
struct HintTip;
struct LayoutPort;
class Win;

// Hands other elements a window element's control.
struct ControlAccessRecord {
  ControlHandle (*Routine)(const Win& element) = nullptr;
  const Win* Element = nullptr;

  ControlHandle operator()() const { return Routine ? Routine(*Element) : nullptr; }
};

// The kinds of control the platform makes.
enum class ControlKind { Window, GroupBox, Label, Button, CheckBox, RadioButton, Edit, Panel, Plot };

// The three key notifications that pass through the key routine.
enum class KeyNotice { Down, Up, Char };

// One mouse notification as the platform reports it.
struct MouseNote {
  std::uint32_t Button = 0;   // 1 left, 2 right, 3 middle; 0 for a move without a change
  std::int32_t KeyState = 0;  // 1 left, 2 right, 16 middle held; wheel delta in the upper half
  std::int16_t X = 0;
  std::int16_t Y = 0;
};

// Windows virtual-key codes the key routine speaks, so that handlers compare
// against the numbers the program's pins carry (13 is Enter).
constexpr std::int32_t KeyReturn = 13;

// Width and height of a frame around a control's client area.
struct FrameSize {
  std::int32_t Width = 0;
  std::int32_t Height = 0;
};

// How far in from each edge of a control its client area begins.
struct ClientInset {
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Right = 0;
  std::int32_t Bottom = 0;
};

// The base of every window element: owns one control of the platform, turns
// its input into event pins, and attaches it to a tooltip and a layout.
//
// The element holds what the network sees; the control shows it. The
// members marked as the platform's are defined by the backend the program
// is linked with: gui/ over Qt, headless/ without any toolkit.
//
// A schema constructs the element with its parent control, writes the
// properties, then calls CreateControl(), AttachHint() and AttachLayout(), in
// this order. Nothing changes a property afterwards.
class Win : public Element {
 public:
  // Records the parent control and copies its background colour into Color.
  explicit Win(ControlHandle parentControl);
  ~Win() override;

  // Properties.
  std::int32_t Left = 0;
  std::int32_t Top = 0;
  std::int32_t Width = 0;
  std::int32_t Height = 0;
  std::uint8_t Align = 0;      // 0 none, 1 left, 2 top, 3 right, 4 bottom, 5 client
  std::int32_t TabOrder = 0;   // > 0 tab stop at that position, 0 tab stop, < 0 none
  std::uint32_t Color = 0;     // background; see gui/colour.h
  std::uint8_t Ctl3D = 2;      // 0 sunken edge, 1 flat, 2 the kind's default
  ByteString Hint;             // tooltip text; empty: no tooltip
  TFontRec Font;
  bool ParentFont = false;
  bool Transparent = false;
  bool Visible = true;
  bool Enabled = true;
  std::int32_t Cursor = 0;     // system cursor identifier; 0 the default one
  bool MouseCapture = false;
  bool Flat = false;
  bool ParentKeysFirst = true;
  std::uint8_t EdgeStyle = 0;  // with Ctl3D 0: 0 keep, 1 none, 2 static, 3 dialog frame, 4 sunken and dialog frame
  std::int32_t LayoutParameter = 0;
  std::int32_t LayoutShare = 0;  // percent of a vertical box's free height; 0 the control's own height

  // Event pins and data pins.
  EventLink eMouseEnter, eMouseLeave;
  EventLink eKeyDown, eKeyUp, eChar, eMouseDown, eMouseMove, eMouseUp, eMouseWheel, eFocus, eBlur, eDblClick,
      eResize, eShow, eHide, eMove;
  EventLink dWidthDelta, dHeightDelta;

  // Applies the properties to the control and hooks its events. Kinds that
  // make their control here make it first, then run this.
  virtual void CreateControl();
  // With a port, or with a Hint (then the hint manager's port), makes the
  // control's tooltip.
  void AttachHint(HintPort* port);
  // Registers the control in the layout behind the port; none: nothing.
  void AttachLayout(LayoutPort* port);
  virtual ControlAccessRecord ControlAccess() const;

  ControlHandle Control() const noexcept { return control_; }
  // The part of the control that docked children share, when it is not
  // the one the platform gives the control.
  virtual std::optional<ClientInset> ClientArea() const { return std::nullopt; }
  ControlHandle ParentControl() const noexcept { return parent_; }
  bool ControlGone() const noexcept { return controlGone_; }

  // The element that owns a control, or null. The platform's.
  static Win* OfControl(ControlHandle control) noexcept;

  // Key routine, the same for key down, key up and character: the parent
  // element's routine first (ParentKeysFirst), then this element's handler.
  // key 0 on return means the key is swallowed.
  void KeyRoutine(KeyNotice notice, std::int32_t& key);

  // The last mouse event as recorded.
  const MouseNote& LastMouse() const noexcept { return lastMouse_; }

 protected:
  // Makes the control this element owns, of the element's kind. Kinds call
  // it once, at construction or at the start of CreateControl. The platform's.
  void MakeControl(ControlKind kind);
  // Key override: the replacement for the key being processed; -1 none, 0 swallow.
  std::int32_t keyOverride_ = -1;

  // Virtual operations, in slot order.
  virtual void KeyDown(std::int32_t& key);
  virtual void KeyUp(std::int32_t& key);
  virtual void KeyChar(std::int32_t& key);
  virtual void MouseDown(const MouseNote& note);
  virtual void MouseMove(const MouseNote& note);
  virtual void MouseEnter();
  virtual void MouseLeave();
  virtual void MouseUp(const MouseNote& note);
  virtual void MouseWheel(const MouseNote& note);
  virtual void MouseDblClick(const MouseNote& note);
  virtual void ControlDestroyed();
  virtual void Resized();
  virtual void Shown();
  virtual void Hidden();

  // Mouse enter and leave reach MouseEnter/MouseLeave only once hooked.
  void HookMouseHover() noexcept { hoverHooked_ = true; }
  // Width and height of the frame around the client area: the difference
  // between the outer size the properties give and the control's own size.
  virtual FrameSize FrameExtent() const { return {}; }

  // Another element may limit a change of size: the size pins are pulled
  // with the proposed change and answer with the change they allow. Returns
  // the allowed size.
  FrameSize AllowedSize(FrameSize current, FrameSize proposed);

  // What the control shows, told by the element. The platform's.
  void ShowCaption(const ByteString& caption);
  void ShowChecked(bool checked);
  // The control asks to be repainted.
  void Repaint();

 private:
  // The platform's side of the control: its hooks and its own state.
  class Hook;
  friend class Hook;
  friend struct ControlBackend;

  // The background colour a control gives the elements made in it. The platform's.
  static std::uint32_t ColorOfControl(ControlHandle control);
  // CreateControl's steps on the control. The platform's.
  void ApplyControl();
  void ApplyGeometry();
  void ApplySunkenEdge();
  void ApplyExtendedEdge();
  void ApplyFont();
  void ApplyTabStop();
  void ApplyAlign();
  // Frees the control unless the platform destroyed it first. The platform's.
  void FreeControl();
  // Holds the mouse for the control, or lets it go. The platform's.
  void CaptureMouse(bool capture);

  ControlHandle parent_ = nullptr;
  ControlHandle control_ = nullptr;
  bool controlGone_ = false;
  bool hoverHooked_ = false;
  MouseNote lastMouse_;
  HintTip* tooltip_ = nullptr;
  HintPort* hintPort_ = nullptr;
  LayoutPort* layoutPort_ = nullptr;
  ControlAccessRecord access_;
  Hook* hook_ = nullptr;  // owned; made and freed by the platform
};

// Tab and Shift+Tab, the arrow keys and Page Up/Page Down move the focus
// among the visible, enabled tab stops of the window that holds control, in
// tab order: control by control, depth first, the children of each in
// creation order except that those with a TabOrder position (controls and
// containers alike) trade places among themselves by position.
// The platform's.
void EnableFocusNavigation(ControlHandle control);

}  // namespace vostrel
