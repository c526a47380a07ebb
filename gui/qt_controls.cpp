/*
 * Makes the Qt widget for each kind of control and applies an element's later changes to it.
 * NewWidget picks the maker by kind; the makers here connect the widget's click to the element's
 * Click, except for the group box, which reports none. In the other direction, the Show methods
 * find the widget through the element's control handle and set its text, state or look. The click
 * handlers hold the element by reference, so it must outlive any click its widget can report.
 */
#include <QAbstractButton>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>

#include "gui/click_watch.h"
#include "gui/controls.h"
#include "gui/edit.h"
#include "gui/grapher.h"
#include "gui/main_form.h"
#include "gui/panel.h"
#include "gui/qt_colour.h"
#include "gui/qt_control.h"
#include "gui/translation.h"

namespace vostrel {

namespace {

// The frame runs through the middle of the caption, as the program's
// layouts expect: the first row of controls sits some 15 pixels down.
QWidget* NewGroupBox(QWidget* parent) {
  auto* box = new QGroupBox(QStringLiteral("GroupBox"), parent);
  box->setStyleSheet(QStringLiteral(
      "QGroupBox { border: 1px solid palette(mid); margin-top: 0.5em; }"
      "QGroupBox::title { subcontrol-origin: margin; subcontrol-position: top left; left: 7px; padding: 0 2px; }"));
  return box;
}

QWidget* NewLabel(Label& element, QWidget* parent) {
  auto* label = new QLabel(parent);
  label->setTextFormat(Qt::PlainText);  // no markup, no accelerator prefix
  label->setWordWrap(false);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  new ClickWatch(label, ClickWatch::On::Press, [&element] { element.Click(); });
  return label;
}

QWidget* NewButton(Button& element, QWidget* parent) {
  auto* button = new QPushButton(ShownText(element.Caption), parent);
  QObject::connect(button, &QPushButton::clicked, button, [&element] { element.Click(); });
  button->setDefault(element.DefaultButton);
  // Keeps the button from becoming a dialog's default merely by having the focus; only
  // DefaultButton decides that.
  button->setAutoDefault(false);
  return button;
}

// The control has already toggled when it reports the click; so has the element then.
QWidget* NewCheckBox(CheckBox& element, QWidget* parent) {
  auto* box = new QCheckBox(QStringLiteral("CheckBox"), parent);
  box->setFocusPolicy(Qt::StrongFocus);
  // Qt emits clicked for the user's action but not for setChecked, so ShowChecked does not come
  // back as a Click.
  QObject::connect(box, &QCheckBox::clicked, box, [&element] { element.Click(); });
  return box;
}

QWidget* NewRadioButton(RadioButton& element, QWidget* parent) {
  auto* radio = new QRadioButton(QStringLiteral("RadioButton"), parent);
  radio->setAutoExclusive(true);  // exclusive among the radio buttons of one parent
  QObject::connect(radio, &QRadioButton::clicked, radio, [&element] { element.Click(); });
  return radio;
}

}  // namespace

// The kind must match the element's real type, since the casts are unchecked. A window ignores
// parent, and a value outside the enumeration gives null.
QWidget* NewWidget(ControlKind kind, Win& element, QWidget* parent) {
  switch (kind) {
    case ControlKind::Window: return NewWindowWidget(static_cast<MainForm&>(element));
    case ControlKind::GroupBox: return NewGroupBox(parent);
    case ControlKind::Label: return NewLabel(static_cast<Label&>(element), parent);
    case ControlKind::Button: return NewButton(static_cast<Button&>(element), parent);
    case ControlKind::CheckBox: return NewCheckBox(static_cast<CheckBox&>(element), parent);
    case ControlKind::RadioButton: return NewRadioButton(static_cast<RadioButton&>(element), parent);
    case ControlKind::Edit: return NewEditWidget(static_cast<Edit&>(element), parent);
    case ControlKind::Panel: return NewPanelWidget(static_cast<Panel&>(element), parent);
    case ControlKind::Plot: return NewPlotWidget(static_cast<Grapher&>(element), parent);
  }
  return nullptr;
}

void Win::ShowCaption(const ByteString& caption) {
  QWidget* control = Widget(control_);
  if (!control) return;
  // The widget's class decides where the text goes; QAbstractButton covers push buttons, check
  // boxes and radio buttons alike. A widget that is none of these and no window ignores the
  // caption.
  if (auto* label = qobject_cast<QLabel*>(control))
    label->setText(ShownText(caption));
  else if (auto* box = qobject_cast<QGroupBox*>(control))
    box->setTitle(ShownText(caption));
  else if (auto* button = qobject_cast<QAbstractButton*>(control))
    button->setText(ShownText(caption));
  else if (control->isWindow())
    control->setWindowTitle(ShownText(caption));
}

// Setting a radio button's state leaves the others alone.
void Win::ShowChecked(bool checked) {
  auto* button = qobject_cast<QAbstractButton*>(Widget(control_));
  if (!button || button->isChecked() == checked) return;
  const bool exclusive = button->autoExclusive();
  // While auto-exclusive is on, checking one radio button would uncheck its siblings, and Qt would
  // refuse to uncheck the one that is checked. The old setting returns once the state is in.
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(exclusive);
}

void Win::Repaint() {
  // update() only schedules the painting, so several calls in a row can end in one paint.
  if (QWidget* control = Widget(control_)) control->update();
}

void Label::ShowAlignment(std::uint8_t alignment) {
  const Qt::Alignment horizontal =
      alignment == 1 ? Qt::AlignRight : (alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
  // setAlignment replaces both directions at once, so the top must be given again.
  static_cast<QLabel*>(Widget(*this))->setAlignment(horizontal | Qt::AlignTop);
}

void Label::FitToText() { Widget(*this)->adjustSize(); }

void Label::ShowHover(bool hovered) {
  QWidget* control = Widget(*this);
  // A HoverColor of 0 means no colour change, so plain black cannot serve as one. Leaving restores
  // the colour and clears the underline whatever the hover settings are, so a setting changed
  // during the hover cannot leave its effect behind.
  if (!hovered || HoverColor != 0) {
    QPalette palette = control->palette();
    palette.setColor(QPalette::WindowText, ToQColor(hovered ? HoverColor : Font.Color));
    control->setPalette(palette);
  }
  if (!hovered || HoverUnderline) {
    QFont font = control->font();
    font.setUnderline(hovered);
    control->setFont(font);
  }
}

}  // namespace vostrel
