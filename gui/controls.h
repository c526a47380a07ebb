#pragma once

#include <cstdint>
#include <vector>

#include "gui/win.h"
#include "runtime/data.h"
#include "runtime/dispatch.h"

namespace vostrel {

// The frame of a group: a container with a caption; the group's other
// elements are made inside its control.
class GroupBox final : public Win {
 public:
  explicit GroupBox(ControlHandle parentControl);
  void SetCaption(const ByteString& caption);
  // Inside the frame, below the caption: 2 pixels in at the sides and the
  // bottom, 15 at the top.
  std::optional<ClientInset> ClientArea() const override { return ClientInset{2, 15, 2, 2}; }
};

// Static text on one line; with a hover effect it is a link.
class Label final : public Win {
 public:
  explicit Label(ControlHandle parentControl);

  EventLink eClick;
  std::uint32_t HoverColor = 0;  // 0: no colour change
  bool HoverUnderline = false;
  ByteString Caption;
  bool ClickSendsText = false;
  EventLink dText;

  // Applied to the control when set: 0 left, 1 right, 2 centre.
  void SetAlignment(std::uint8_t alignment);
  // On: the control's size follows its text and font.
  void SetAutoSize(bool autoSize);

  void CreateControl() override;
  // caption := the pulled text when dText is connected, else the incoming value as text.
  void wText(TData& record, std::uint16_t index);

  // The platform reports a click.
  void Click();

 protected:
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  void ShowCaption();
  // What the control shows of the label's own settings. The platform's.
  void ShowAlignment(std::uint8_t alignment);
  void FitToText();
  void ShowHover(bool hovered);
  bool autoSize_ = false;
};

class Button final : public Win {
 public:
  explicit Button(ControlHandle parentControl);

  EventLink eClick;
  TData Data;  // sent on every click
  ByteString Caption;
  bool DefaultButton = false;  // pressed by Enter in its window

  void CreateControl() override;
  // The button is pressed (by the user through the platform, or by a program).
  void Click();
};

// Checked is coded 0 for checked and 1 for not checked.
class CheckBox final : public Win {
 public:
  explicit CheckBox(ControlHandle parentControl);

  EventLink eClick, eState;

  void SetCaption(const ByteString& caption);
  void SetChecked(std::int32_t checked);
  // 1 checked, 0 not.
  void vChecked(TData& record, std::uint16_t index);
  bool Checked() const noexcept { return checked_; }

  // A click toggles the box; each pin gets the state as it is then.
  void Click();

 private:
  static PullRoute CheckedPullRoute(void* target, std::uint16_t index);
  static const bool routeKnown_;
  bool checked_ = false;
};

// Clicking one checks it and unchecks the other radio buttons of the same
// parent control. Checked is coded 0 for checked and 1 for not checked.
class RadioButton final : public Win {
 public:
  explicit RadioButton(ControlHandle parentControl);
  ~RadioButton() override;

  EventLink eClick;

  void SetCaption(const ByteString& caption);
  void SetChecked(std::int32_t checked);
  // 1 checked, 0 not.
  void vChecked(TData& record, std::uint16_t index);
  bool Checked() const noexcept { return checked_; }

  void Click();

 private:
  static PullRoute CheckedPullRoute(void* target, std::uint16_t index);
  static const bool routeKnown_;
  void Check(bool checked);

  bool checked_ = false;
};

}  // namespace vostrel
