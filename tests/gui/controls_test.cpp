/*
 * Checks labels, radio buttons, check boxes, buttons, panels and group boxes against the Qt
 * widgets behind them. A test sets a control's properties, calls CreateControl, and then sends Qt
 * events to the widget or calls the control's pins directly. Probes and journals linked to the
 * event pins hold what was sent, while texts, colours and sizes are read from the widget itself.
 * The controls of a test sit in one group box owned by the fixture, which makes them siblings.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QEnterEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include "gui/codepage.h"
#include "gui/colour.h"
#include "gui/controls.h"
#include "gui/panel.h"
#include "gui/qt_control.h"
#include "runtime/dispatch.h"
#include "runtime/routing.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

class ControlsTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    host = std::make_unique<QWidget>();
    group = std::make_unique<GroupBox>(Handle(host.get()));
    group->Width = 300;
    group->Height = 200;
    group->Ctl3D = 1;
    group->CreateControl();
  }
  // Goes from the inside out: a test's own controls are locals and are gone by now, then the group
  // goes, then the host widget it was created in.
  void TearDown() override {
    group.reset();
    host.reset();
    WidgetTest::TearDown();
  }
  ControlHandle Inside() const { return group->Control(); }

  std::unique_ptr<QWidget> host;
  std::unique_ptr<GroupBox> group;
};

// Sends the enter or leave event straight to the widget, so the result does not depend on where
// the real mouse pointer is. sendEvent returns after delivery, and the effect can be checked at
// once.
void Hover(QWidget* control, bool enter) {
  if (enter) {
    QEnterEvent event(QPointF(2, 2), QPointF(2, 2), control->mapToGlobal(QPointF(2, 2)));
    QCoreApplication::sendEvent(control, &event);
  } else {
    QEvent event(QEvent::Leave);
    QCoreApplication::sendEvent(control, &event);
  }
}

TEST_F(ControlsTest, LinkLabelTurnsHoverColourAndUnderlinedWhileTheMouseIsOver) {
  Label link(Inside());
  link.Font = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  link.HoverColor = 0x00FF00;
  link.HoverUnderline = true;
  link.Caption = "vostrel.example";
  link.SetAutoSize(true);
  link.CreateControl();
  Probe enter;
  // Linked after CreateControl and still fired: what decides is the pin's state when the mouse
  // enters.
  link.eMouseEnter = enter.Link();
  QWidget* control = Widget(link);
  EXPECT_EQ(static_cast<QLabel*>(control)->text(), "vostrel.example");
  Hover(control, true);
  EXPECT_EQ(control->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  EXPECT_TRUE(control->font().underline());
  EXPECT_EQ(enter.Received.size(), 1u);
  Hover(control, false);
  EXPECT_EQ(control->palette().color(QPalette::WindowText), QColor(0, 0, 0));
  EXPECT_FALSE(control->font().underline());
}

TEST_F(ControlsTest, PlainLabelHasNoHoverEffect) {
  Label plain(Inside());
  plain.Caption = "x";
  plain.CreateControl();
  Probe enter;
  plain.eMouseEnter = enter.Link();
  const QColor before = Widget(plain)->palette().color(QPalette::WindowText);
  Hover(Widget(plain), true);
  EXPECT_EQ(Widget(plain)->palette().color(QPalette::WindowText), before);
  EXPECT_TRUE(enter.Received.empty());  // not hooked without a hover effect or hint
}

TEST_F(ControlsTest, LabelClickSendsItsTextOrNullAndTakesNewText) {
  Label label(Inside());
  label.Caption = Cp1251("Превью");
  label.CreateControl();
  Probe clicks;
  label.eClick = clicks.Link();
  QTest::mouseClick(Widget(label), Qt::LeftButton);
  // Changed on the living control: the setting is read at each click, so the same label sends null
  // first and its text next.
  label.ClickSendsText = true;
  QTest::mouseClick(Widget(label), Qt::LeftButton);
  ASSERT_EQ(clicks.Received.size(), 2u);
  EXPECT_TRUE(IsNull(clicks.Received[0]));
  EXPECT_EQ(AsText(clicks.Received[1]), Cp1251("Превью"));
  // A number sent to the text pin is shown in its decimal form.
  TData text = Integer(42);
  label.wText(text, 0);
  EXPECT_EQ(static_cast<QLabel*>(Widget(label))->text(), "42");
}

TEST_F(ControlsTest, RadioButtonsOfOneParentExcludeEachOther) {
  RadioButton first(Inside()), second(Inside());
  first.SetChecked(0);  // 0 is checked
  second.SetChecked(1);
  first.CreateControl();
  second.Top = 30;
  second.CreateControl();
  Probe clicks;
  second.eClick = clicks.Link();
  TData state;
  first.vChecked(state, 0);
  // The pin's sense is the reverse of SetChecked's: the button set with 0 answers 1 while it is
  // checked.
  EXPECT_EQ(AsInteger(state), 1);
  QTest::mouseClick(Widget(second), Qt::LeftButton);
  EXPECT_TRUE(static_cast<QRadioButton*>(Widget(second))->isChecked());
  EXPECT_FALSE(static_cast<QRadioButton*>(Widget(first))->isChecked());
  first.vChecked(state, 0);
  EXPECT_EQ(AsInteger(state), 0);
  ASSERT_EQ(clicks.Received.size(), 1u);
  EXPECT_TRUE(IsNull(clicks.Received[0]));
}

TEST_F(ControlsTest, CheckBoxClickFiresClickThenStateWithTheNewState) {
  CheckBox box(Inside());
  box.SetCaption(Cp1251("- учитывать знак числа"));
  box.SetChecked(1);  // starts clear
  box.CreateControl();
  // One journal stands behind both pins, so its log shows their order, which two separate probes
  // could not. The index given to Link tells the entries apart.
  Journal journal;
  box.eClick = journal.Link(1);
  box.eState = journal.Link(2);
  QTest::mouseClick(Widget(box), Qt::LeftButton);
  ASSERT_EQ(journal.Log.size(), 2u);
  EXPECT_EQ(journal.Log[0].Index, 1);
  EXPECT_EQ(AsInteger(journal.Log[0].Value), 1);
  EXPECT_EQ(AsInteger(journal.Log[1].Value), 1);
  EXPECT_EQ(static_cast<QCheckBox*>(Widget(box))->text(), QString::fromUtf8("- учитывать знак числа"));
}

// A pull of a state answered without a call still sees every change of it.
TEST_F(ControlsTest, StatesPulledAgainFollowEveryChange) {
  RadioButton first(Inside()), second(Inside());
  first.SetChecked(0);
  second.SetChecked(1);
  first.CreateControl();
  second.Top = 30;
  second.CreateControl();
  CheckBox box(Inside());
  box.SetChecked(1);
  box.Top = 60;
  box.CreateControl();
  const EventLink firstChecked = MakeLink<&RadioButton::vChecked>(0, &first);
  const EventLink boxChecked = MakeLink<&CheckBox::vChecked>(0, &box);
  const auto peek = [](const EventLink& link) {
    // The pointer that comes back may lead into room, so the number is taken out here, while room
    // still exists.
    TData room;
    return AsInteger(*PeekValue(link, nullptr, room));
  };
  // The second round asks again with nothing changed in between, which is when an answer kept from
  // the first pull could be used.
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(peek(firstChecked), 1);
    EXPECT_EQ(peek(boxChecked), 0);
  }
  QTest::mouseClick(Widget(second), Qt::LeftButton);
  QTest::mouseClick(Widget(box), Qt::LeftButton);
  EXPECT_EQ(peek(firstChecked), 0);
  EXPECT_EQ(peek(boxChecked), 1);
  // Now the states change by call instead of by mouse; a pull must notice both ways.
  first.SetChecked(0);
  box.SetChecked(1);
  EXPECT_EQ(peek(firstChecked), 1);
  EXPECT_EQ(peek(boxChecked), 0);

  // A test of the state against 1 follows it the same way.
  Probe yes, no;
  // The gate pulls its operand from the box through dOp1, while the value fired at it is peeked
  // separately and passed on. If either were out of date, a 0 would arrive at yes or a 1 at no.
  If_else gate;
  gate.Type = 0;
  gate.Op2 = Integer(1);
  gate.dOp1 = boxChecked;
  gate.eTrue = yes.Link();
  gate.eFalse = no.Link();
  const EventLink compare = MakeLink<&If_else::wCompare>(0, &gate);
  // SetChecked(1) clears the box, so the states are 0, 0, 1, 1, 0, and the click after the loop
  // adds a 1: three of each. The repeats test an unchanged state, the switches a changed one.
  for (int checked : {1, 1, 0, 0, 1}) {
    box.SetChecked(checked);
    FireInteger(compare, peek(boxChecked));
  }
  QTest::mouseClick(Widget(box), Qt::LeftButton);
  FireInteger(compare, peek(boxChecked));
  ASSERT_EQ(yes.Received.size(), 3u);
  ASSERT_EQ(no.Received.size(), 3u);
  for (const TData& received : yes.Received) EXPECT_EQ(AsInteger(received), 1);
  for (const TData& received : no.Received) EXPECT_EQ(AsInteger(received), 0);
}

TEST_F(ControlsTest, ButtonSendsACopyOfDataOnEveryClick) {
  Button button(Inside());
  button.Caption = Cp1251("Расчитать");
  button.CreateControl();
  Probe clicks;
  button.eClick = clicks.Link();
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  // Data is null until it is set, which is why the first click sent null. It is read at the click,
  // so no new CreateControl is needed.
  button.Data = Integer(7);
  QTest::mouseClick(Widget(button), Qt::LeftButton);
  ASSERT_EQ(clicks.Received.size(), 2u);
  EXPECT_TRUE(IsNull(clicks.Received[0]));
  EXPECT_EQ(AsInteger(clicks.Received[1]), 7);
  EXPECT_EQ(static_cast<QPushButton*>(Widget(button))->text(), QString::fromUtf8("Расчитать"));
}

TEST_F(ControlsTest, EnterThatNoControlTakesPressesTheDefaultButton) {
  Button button(Inside());
  button.DefaultButton = true;
  button.CreateControl();
  CheckBox check(Inside());
  check.Top = 40;
  check.CreateControl();
  Probe clicks;
  button.eClick = clicks.Link();
  host->show();
  // The key goes to the check box, not to the button. Qt hands a key event that a widget ignores
  // on to its parent, so the Return travels up from there.
  QTest::keyClick(Widget(check), Qt::Key_Return);
  EXPECT_EQ(clicks.Received.size(), 1u);
}

TEST_F(ControlsTest, PanelPaintsBevelsBorderAndFill) {
  Panel panel(Inside());
  panel.Width = 20;
  panel.Height = 12;
  // Colours keep red in the lowest byte and blue in the highest, the reverse of the usual RRGGBB.
  panel.Color = 0x0000FF;  // red
  panel.BevelOuter = 2;    // raised: light upper-left
  panel.BevelInner = 1;    // lowered: dark upper-left
  panel.BevelWidth = 1;
  panel.BorderWidth = 2;
  panel.CreateControl();
  Probe clicks;
  panel.eClick = clicks.Link();
  // grab renders the widget without its being shown. The bevel colours come from the widget's own
  // palette, so the test holds whatever theme is in use.
  const QImage image = Widget(panel)->grab().toImage();
  const QPalette palette = Widget(panel)->palette();
  const QRgb light = palette.color(QPalette::Light).rgb();
  const QRgb dark = palette.color(QPalette::Dark).rgb();
  const QRgb red = qRgb(255, 0, 0);
  // From the edge inwards there is 1 pixel of outer bevel, 2 of border and 1 of inner bevel. On
  // the left and top the inner bevel is thus at 0 + 1 + 2 = 3, on the right at 19 - 3 = 16 and at
  // the bottom at 11 - 3 = 8. The fill takes what is left, columns 4 to 15 and rows 4 to 7.
  EXPECT_EQ(image.pixel(0, 0), light);  // outer bevel
  EXPECT_EQ(image.pixel(19, 11), dark);
  EXPECT_EQ(image.pixel(1, 1), red);  // border, in the panel colour
  EXPECT_EQ(image.pixel(3, 3), dark);  // inner bevel
  EXPECT_EQ(image.pixel(16, 8), light);
  EXPECT_EQ(image.pixel(10, 6), red);  // fill
  QTest::mouseClick(Widget(panel), Qt::LeftButton);
  EXPECT_EQ(clicks.Received.size(), 1u);
}

// The program's tightest captions in its dialog face, each in the width its
// group gives it: none may be clipped or, as a label that sizes itself to its
// text, run into its neighbour.
TEST_F(ControlsTest, DialogFaceCaptionsFitTheirDesignWidths) {
  const QStringList narrow = {"Liberation Sans Narrow", "Arial Narrow", "Nimbus Sans Narrow"};
  // Text widths depend on the installed fonts. Without one of these families a wider face would be
  // measured, and a failure would say nothing about the design.
  if (std::none_of(narrow.begin(), narrow.end(), [](const QString& f) { return QFontDatabase::hasFamily(f); }))
    GTEST_SKIP() << "no narrow sans family installed";
  const TFontRec dialog = MakeFontRec("MS Sans Serif", 8, 0, 0, 1);
  const struct {
    const char* Caption;
    std::int32_t Width;
  } radios[] = {{" - значения после формулы", 160}, {" - значения для таблицы", 165}, {"Word", 55}, {"HEX", 55}},
    checks[] = {{"- учитывать знак числа", 145}},
    labels[] = {{"- количество чисел в строке", 147}, {"- перед числом", 80}, {"- разделитель", 75},
                {"Переменная  X", 81}, {"Константа  K", 70}, {"Кол-во значений", 88}, {"до", 16}, {"от", 15}};
  for (const auto& c : radios) {
    RadioButton radio(Inside());
    radio.Width = c.Width;
    radio.Height = 20;
    radio.Font = dialog;
    radio.SetCaption(Cp1251(c.Caption));
    radio.CreateControl();
    // The size hint covers the round indicator and its gap as well as the text, so it is the full
    // width needed to show the caption unclipped.
    EXPECT_LE(Widget(radio)->sizeHint().width(), c.Width) << c.Caption;
  }
  for (const auto& c : checks) {
    CheckBox check(Inside());
    check.Width = c.Width;
    check.Height = 20;
    check.Font = dialog;
    check.SetCaption(Cp1251(c.Caption));
    check.CreateControl();
    EXPECT_LE(Widget(check)->sizeHint().width(), c.Width) << c.Caption;
  }
  for (const auto& c : labels) {
    Label label(Inside());
    label.Width = c.Width;
    label.Height = 17;
    label.Font = dialog;
    label.Caption = Cp1251(c.Caption);
    label.SetAutoSize(true);
    label.CreateControl();
    // A label with automatic size has already taken the width of its text, so its real width is
    // compared, not the hint.
    EXPECT_LE(Widget(label)->width(), c.Width) << c.Caption;
  }
}

TEST_F(ControlsTest, GroupBoxCarriesItsCaption) {
  // The fixture has already created the group, so this also shows that a caption set later reaches
  // the existing widget.
  group->SetCaption(Cp1251("Исходные данные"));
  EXPECT_EQ(static_cast<QGroupBox*>(Widget(*group))->title(), QString::fromUtf8("Исходные данные"));
}

}  // namespace
}  // namespace vostrel::testing
