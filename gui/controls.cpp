/*
 * Gives the simple window elements their behaviour: setters hand a setting to the control, and a
 * click on a box or radio button updates its state before the links fire, so a receiver that reads
 * it back sees the new one. Those two are set with 0 for checked but report 1. Radio buttons also
 * share one list, through which a click finds the others to uncheck.
 */
#include "gui/controls.h"

#include <algorithm>

#include "runtime/dispatch.h"

namespace vostrel {

namespace {

// Every radio button alive, so that a click can uncheck the others of its
// parent control.
std::vector<RadioButton*>& RadioButtons() {
  static std::vector<RadioButton*> buttons;
  return buttons;
}

}  // namespace

GroupBox::GroupBox(ControlHandle parentControl) : Win(parentControl) { MakeControl(ControlKind::GroupBox); }

void GroupBox::SetCaption(const ByteString& caption) { ShowCaption(caption); }

Label::Label(ControlHandle parentControl) : Win(parentControl) { MakeControl(ControlKind::Label); }

void Label::SetAlignment(std::uint8_t alignment) { ShowAlignment(alignment); }

void Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  if (autoSize_) FitToText();
}

void Label::CreateControl() {
  Win::CreateControl();
  ShowCaption();
  // The hover fields are tested only here, so they must be set before this call for the mouse to
  // be hooked.
  if (HoverColor != 0 || HoverUnderline) HookMouseHover();
}

void Label::ShowCaption() {
  if (!Control()) return;
  Win::ShowCaption(Caption);
  if (autoSize_) FitToText();
}

void Label::wText(TData& record, std::uint16_t) {
  Caption = TakeText(record, dText, ByteString());
  ShowCaption();
}

void Label::MouseEnter() {
  Win::MouseEnter();
  ShowHover(true);
}

void Label::MouseLeave() {
  Win::MouseLeave();
  ShowHover(false);
}

void Label::Click() {
  if (ClickSendsText)
    FireText(eClick, Caption);
  else
    FireNull(eClick);
}

Button::Button(ControlHandle parentControl) : Win(parentControl) {}

void Button::CreateControl() {
  // Unlike the other elements here, a button has no control until this call.
  MakeControl(ControlKind::Button);
  Win::CreateControl();
}

void Button::Click() { FireValue(eClick, Data); }

CheckBox::CheckBox(ControlHandle parentControl) : Win(parentControl) { MakeControl(ControlKind::CheckBox); }

void CheckBox::SetCaption(const ByteString& caption) { ShowCaption(caption); }

void CheckBox::SetChecked(std::int32_t checked) {
  checked_ = checked == 0;
  ShowChecked(checked_);
}

void CheckBox::vChecked(TData& record, std::uint16_t) { SetInteger(record, checked_ ? 1 : 0); }

// The state is given as it is: a pull of it may be answered from it.
PullRoute CheckBox::CheckedPullRoute(void* target, std::uint16_t) {
  return {nullptr, nullptr, &static_cast<CheckBox*>(target)->checked_};
}

// The comma expression registers the route during static initialisation; the stored true only
// gives it a variable to initialise.
const bool CheckBox::routeKnown_ = (RegisterPullRoute(RoutineOf<&CheckBox::vChecked>(), &CheckedPullRoute), true);

void CheckBox::Click() {
  // The setter's code is reversed, so passing the current state toggles it: a checked box passes
  // 1, which stores false, and eClick sends 0.
  SetChecked(checked_ ? 1 : 0);
  FireInteger(eClick, checked_ ? 1 : 0);
  FireInteger(eState, checked_ ? 1 : 0);
}

RadioButton::RadioButton(ControlHandle parentControl) : Win(parentControl) {
  MakeControl(ControlKind::RadioButton);
  RadioButtons().push_back(this);
}

// The list holds plain pointers, so a button must leave it or a later click would reach a dead
// one.
RadioButton::~RadioButton() { std::erase(RadioButtons(), this); }

void RadioButton::Check(bool checked) {
  checked_ = checked;
  ShowChecked(checked);
}

void RadioButton::Click() {
  Check(true);
  for (RadioButton* other : RadioButtons()) {
    if (other != this && other->checked_ && other->ParentControl() == ParentControl()) other->Check(false);
  }
  // Fired after the loop, so a receiver that makes or destroys radio buttons cannot disturb the
  // walk.
  FireNull(eClick);
}

void RadioButton::SetCaption(const ByteString& caption) { ShowCaption(caption); }

// Setting a button's state leaves the others alone; only a click excludes.
void RadioButton::SetChecked(std::int32_t checked) { Check(checked == 0); }

void RadioButton::vChecked(TData& record, std::uint16_t) { SetInteger(record, checked_ ? 1 : 0); }

PullRoute RadioButton::CheckedPullRoute(void* target, std::uint16_t) {
  return {nullptr, nullptr, &static_cast<RadioButton*>(target)->checked_};
}

const bool RadioButton::routeKnown_ =
    (RegisterPullRoute(RoutineOf<&RadioButton::vChecked>(), &CheckedPullRoute), true);

}  // namespace vostrel
