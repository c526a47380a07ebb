#pragma once

#include <cstdint>

#include "gui/win.h"
#include "runtime/data.h"

namespace vostrel {

// The frame of a group: a container with a caption; the group's other
// elements are made inside its control.
class GroupBox final : public Win {
 public:
  explicit GroupBox(QWidget* parentControl);
  void SetCaption(const ByteString& caption);
  // Inside the frame, below the caption: 2 pixels in at the sides and the
  // bottom, 15 at the top.
  QRect ClientArea() const override;
};

// Static text on one line; with a hover effect it is a link.
class Label final : public Win {
 public:
  explicit Label(QWidget* parentControl);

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

 protected:
  void MouseEnter() override;
  void MouseLeave() override;

 private:
  void ShowCaption();
  void Click();
  bool autoSize_ = false;
};

class Button final : public Win {
 public:
  explicit Button(QWidget* parentControl);

  EventLink eClick;
  TData Data;  // sent on every click
  ByteString Caption;
  bool DefaultButton = false;  // pressed by Enter in its window

  void CreateControl() override;
};

// Checked is coded 0 for checked and 1 for not checked.
class CheckBox final : public Win {
 public:
  explicit CheckBox(QWidget* parentControl);

  EventLink eClick, eState;

  void SetCaption(const ByteString& caption);
  void SetChecked(std::int32_t checked);
  // 1 checked, 0 not.
  void vChecked(TData& record, std::uint16_t index);
};

// Clicking one checks it and unchecks the other radio buttons of the same
// parent control. Checked is coded 0 for checked and 1 for not checked.
class RadioButton final : public Win {
 public:
  explicit RadioButton(QWidget* parentControl);

  EventLink eClick;

  void SetCaption(const ByteString& caption);
  void SetChecked(std::int32_t checked);
  // 1 checked, 0 not.
  void vChecked(TData& record, std::uint16_t index);

 private:
  void Click();
};

}  // namespace vostrel
