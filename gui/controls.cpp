#include "gui/controls.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "gui/click_watch.h"
#include "gui/colour.h"
#include "gui/translation.h"
#include "runtime/dispatch.h"

namespace vostrel {

// The frame runs through the middle of the caption, as the program's
// layouts expect: the first row of controls sits some 15 pixels down.
GroupBox::GroupBox(QWidget* parentControl) : Win(parentControl) {
  auto* box = new QGroupBox(QStringLiteral("GroupBox"), parentControl);
  box->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 2px; }"));
  SetControl(box);
}

QRect GroupBox::ClientArea() const {
  return Control() ? Control()->rect().adjusted(2, 15, -2, -2) : QRect();
}

void GroupBox::SetCaption(const ByteString& caption) {
  static_cast<QGroupBox*>(Control())->setTitle(ShownText(caption));
}

Label::Label(QWidget* parentControl) : Win(parentControl) {
  auto* label = new QLabel(parentControl);
  label->setTextFormat(Qt::PlainText);  // no markup, no accelerator prefix
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  SetControl(label);
  new ClickWatch(label, ClickWatch::On::Press, [this] { Click(); });
}

void Label::SetAlignment(std::uint8_t alignment) {
  const Qt::Alignment horizontal =
      alignment == 1 ? Qt::AlignRight : (alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
  static_cast<QLabel*>(Control())->setAlignment(horizontal | Qt::AlignTop);
}

void Label::SetAutoSize(bool autoSize) {
  autoSize_ = autoSize;
  if (autoSize_) Control()->adjustSize();
}

void Label::CreateControl() {
  Win::CreateControl();
  ShowCaption();
  if (HoverColor != 0 || HoverUnderline) HookMouseHover();
}

void Label::ShowCaption() {
  QWidget* control = Control();
  if (!control) return;
  static_cast<QLabel*>(control)->setText(ShownText(Caption));
  if (autoSize_) control->adjustSize();
}

void Label::wText(TData& record, std::uint16_t) {
  Caption = TakeText(record, dText, ByteString());
  ShowCaption();
}

void Label::MouseEnter() {
  Win::MouseEnter();
  QWidget* control = Control();
  if (HoverColor != 0) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, ToQColor(HoverColor));
    control->setPalette(palette);
  }
  if (HoverUnderline) {
    QFont font = control->font();
    font.setUnderline(true);
    control->setFont(font);
  }
}

void Label::MouseLeave() {
  Win::MouseLeave();
  QWidget* control = Control();
  QPalette palette = control->palette();
  palette.setColor(QPalette::WindowText, ToQColor(Font.Color));
  control->setPalette(palette);
  QFont font = control->font();
  font.setUnderline(false);
  control->setFont(font);
}

void Label::Click() {
  // The caption as the network holds it, not as the user's language shows it.
  if (ClickSendsText)
    FireText(eClick, Caption);
  else
    FireNull(eClick);
}

Button::Button(QWidget* parentControl) : Win(parentControl) {}

void Button::CreateControl() {
  auto* button = new QPushButton(ShownText(Caption), ParentControl());
  SetControl(button);
  QObject::connect(button, &QPushButton::clicked, button, [this] { FireValue(eClick, Data); });
  button->setDefault(DefaultButton);
  button->setAutoDefault(false);
  Win::CreateControl();
}

CheckBox::CheckBox(QWidget* parentControl) : Win(parentControl) {
  auto* box = new QCheckBox(QStringLiteral("CheckBox"), parentControl);
  box->setFocusPolicy(Qt::StrongFocus);
  SetControl(box);
  // The control has already toggled; each pin gets the state as it is then.
  QObject::connect(box, &QCheckBox::clicked, box, [this, box] {
    FireInteger(eClick, box->isChecked() ? 1 : 0);
    FireInteger(eState, box->isChecked() ? 1 : 0);
  });
}

void CheckBox::SetCaption(const ByteString& caption) {
  static_cast<QCheckBox*>(Control())->setText(ShownText(caption));
}

void CheckBox::SetChecked(std::int32_t checked) { static_cast<QCheckBox*>(Control())->setChecked(checked == 0); }

void CheckBox::vChecked(TData& record, std::uint16_t) {
  SetInteger(record, static_cast<QCheckBox*>(Control())->isChecked() ? 1 : 0);
}

RadioButton::RadioButton(QWidget* parentControl) : Win(parentControl) {
  auto* radio = new QRadioButton(QStringLiteral("RadioButton"), parentControl);
  radio->setAutoExclusive(true);  // exclusive among the radio buttons of one parent
  SetControl(radio);
  QObject::connect(radio, &QRadioButton::clicked, radio, [this] { Click(); });
}

void RadioButton::Click() {
  auto* radio = static_cast<QRadioButton*>(Control());
  radio->setChecked(true);
  if (QWidget* parent = radio->parentWidget()) {
    for (QRadioButton* other : parent->findChildren<QRadioButton*>(Qt::FindDirectChildrenOnly)) {
      if (other == radio || !other->isChecked()) continue;
      other->setAutoExclusive(false);
      other->setChecked(false);
      other->setAutoExclusive(true);
    }
  }
  FireNull(eClick);
}

void RadioButton::SetCaption(const ByteString& caption) {
  static_cast<QRadioButton*>(Control())->setText(ShownText(caption));
}

// Setting a button's state leaves the others alone; only a click excludes.
void RadioButton::SetChecked(std::int32_t checked) {
  auto* radio = static_cast<QRadioButton*>(Control());
  radio->setAutoExclusive(false);
  radio->setChecked(checked == 0);
  radio->setAutoExclusive(true);
}

void RadioButton::vChecked(TData& record, std::uint16_t) {
  SetInteger(record, static_cast<QRadioButton*>(Control())->isChecked() ? 1 : 0);
}

}  // namespace vostrel
