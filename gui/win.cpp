/*
 * Turns the platform's notifications about one control into event pins, and ties that control to a
 * tooltip and a layout while it exists. Handlers that receive a mouse note store it in lastMouse_
 * before firing, so whoever reacts to the pin can read the position behind the bare integer. Keys
 * go through KeyRoutine, where parent elements may swallow them first. AttachHint and AttachLayout
 * do nothing without a control, so the control must be made before them.
 */
#include "gui/win.h"

#include <algorithm>
#include <utility>

#include "gui/colour.h"
#include "gui/hint.h"
#include "gui/layout.h"
#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// The button index the mouse pins carry: 0 left, 1 right, 2 middle.
std::int32_t ButtonIndex(const MouseNote& note) { return static_cast<std::int32_t>(note.Button) - 1; }

// A side of current + the change a size pin allows, within the sizes a
// control can have (any 32-bit change may come back).
std::int32_t AllowedSide(std::int32_t current, std::int32_t change) {
  // The sum is taken in 64 bits because a large change would overflow 32. With current 100, a
  // change of -150 gives 0 and one of 2147483647 gives 16777215.
  return static_cast<std::int32_t>(
      std::clamp<std::int64_t>(std::int64_t{current} + change, 0, std::int64_t{(1 << 24) - 1}));
}

}  // namespace

HintManager* HintManager::instance_ = nullptr;

Win::Win(ControlHandle parentControl) : parent_(parentControl) { Color = ColorOfControl(parentControl); }

Win::~Win() {
  // The layout is released while control_ still names the control it registered.
  if (layoutPort_) ReleaseLayoutPort(layoutPort_, control_);
  FreeControl();
  if (tooltip_) hintPort_->DestroyTip(*hintPort_->Manager, tooltip_);
}

ControlAccessRecord Win::ControlAccess() const { return access_; }

void Win::CreateControl() {
  // The routine asks the element at each call, so it yields null once the control is gone. The
  // record points at this element and must not outlive it.
  access_ = ControlAccessRecord{[](const Win& element) { return element.Control(); }, this};
  ApplyControl();
}

// A given port makes a tip even when Hint is empty; the manager's port is used only for a
// non-empty Hint.
void Win::AttachHint(HintPort* port) {
  HintPort* use = port;
  if (!use && !Hint.empty()) {
    HintManager* manager = HintManager::Instance();
    use = manager ? manager->Port() : nullptr;
  }
  if (!use || !control_) return;
  if (port) HookMouseHover();
  tooltip_ = use->MakeTip(*use->Manager, control_);
  if (!tooltip_) return;
  use->SetText(*use->Manager, *tooltip_, Hint);
  hintPort_ = use;
}

void Win::AttachLayout(LayoutPort* port) {
  if (!port || !control_ || port->Orphaned()) return;
  port->AddControl.Call(*port->AddControl.Layout, control_, LayoutParameter, LayoutShare);
  layoutPort_ = port;
}

void Win::KeyRoutine(KeyNotice notice, std::int32_t& key) {
  if (ParentKeysFirst) {
    if (Win* parent = OfControl(parent_)) {
      parent->KeyRoutine(notice, key);
      if (key == 0) return;
    }
  }
  if (notice == KeyNotice::Char) {
    // An override of 0 left by the key down swallows the character too, without running KeyChar;
    // any other value is cleared first.
    if (keyOverride_ != 0) {
      keyOverride_ = -1;
      KeyChar(key);
    }
    if (keyOverride_ >= 0) key = keyOverride_ & 0xFF;
    return;
  }
  keyOverride_ = -1;
  if (notice == KeyNotice::Down)
    KeyDown(key);
  else
    KeyUp(key);
  if (keyOverride_ >= 0)
    key = keyOverride_;
  else if (notice == KeyNotice::Down && key == 0)
    keyOverride_ = 0;
}

void Win::KeyDown(std::int32_t& key) { FireInteger(eKeyDown, key); }
void Win::KeyUp(std::int32_t& key) { FireInteger(eKeyUp, key); }

void Win::KeyChar(std::int32_t& key) {
  const char byte = static_cast<char>(key & 0xFF);
  FireText(eChar, ByteString(std::string_view(&byte, 1)));
}

void Win::MouseDown(const MouseNote& note) {
  lastMouse_ = note;
  FireInteger(eMouseDown, ButtonIndex(note));
  if (MouseCapture) CaptureMouse(true);
}

void Win::MouseMove(const MouseNote& note) {
  std::int32_t held = -1;
  // Read before lastMouse_ is replaced, so this is the state of the previous note. Only a single
  // held button matches: left and right together (3) give -1.
  switch (lastMouse_.KeyState) {
    case 1: held = 0; break;
    case 2: held = 1; break;
    case 16: held = 2; break;
    default: break;
  }
  if (tooltip_) hintPort_->MouseMoved(*hintPort_->Manager, *tooltip_, lastMouse_.X, lastMouse_.Y);
  lastMouse_ = note;
  FireInteger(eMouseMove, held);
}

void Win::MouseEnter() {
  if (tooltip_) hintPort_->MouseEntered(*hintPort_->Manager, *tooltip_);
  FireNull(eMouseEnter);
}

void Win::MouseLeave() {
  if (tooltip_) hintPort_->MouseLeft(*hintPort_->Manager, *tooltip_);
  FireNull(eMouseLeave);
}

void Win::MouseUp(const MouseNote& note) {
  lastMouse_ = note;
  FireInteger(eMouseUp, ButtonIndex(note));
  if (MouseCapture) CaptureMouse(false);
}

void Win::MouseWheel(const MouseNote& note) {
  lastMouse_ = note;
  // The cast to 16 bits restores the sign: 0xFF880000 shifts to 0xFF88, which is -120.
  FireInteger(eMouseWheel, static_cast<std::int16_t>(static_cast<std::uint32_t>(note.KeyState) >> 16));
}

void Win::MouseDblClick(const MouseNote& note) {
  lastMouse_ = note;
  FireInteger(eDblClick, ButtonIndex(note));
}

// A layout must not keep a control that is gone: it forgets it now.
void Win::ControlDestroyed() {
  controlGone_ = true;
  // Clearing the field keeps the destructor from releasing the port twice.
  if (layoutPort_) ReleaseLayoutPort(std::exchange(layoutPort_, nullptr), control_);
  control_ = nullptr;
}

void Win::Resized() { FireNull(eResize); }
void Win::Shown() { FireNull(eShow); }
void Win::Hidden() { FireNull(eHide); }


FrameSize Win::AllowedSize(FrameSize current, FrameSize proposed) {
  FrameSize allowed = proposed;
  if (allowed.Height != current.Height) {
    TData record;
    // The pin carries the change, not the size: going from 200 to 260 sends 60, and an answer of
    // 20 allows 220. A non-integer answer leaves the proposed size.
    SetInteger(record, allowed.Height - current.Height);
    PullValue(record, dHeightDelta);
    if (IsInteger(record)) allowed.Height = AllowedSide(current.Height, record.IntValue);
  }
  if (allowed.Width != current.Width) {
    TData record;
    SetInteger(record, allowed.Width - current.Width);
    PullValue(record, dWidthDelta);
    if (IsInteger(record)) allowed.Width = AllowedSide(current.Width, record.IntValue);
  }
  return allowed;
}

}  // namespace vostrel
