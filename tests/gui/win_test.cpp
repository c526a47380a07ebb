/*
 * Sends synthetic Qt key, mouse, resize and enter events to real widgets and checks what the
 * elements report and what the widgets end up with. The fixture nests an edit in a box in a main
 * window and links their pins to one journal under different indexes, so that the order across
 * elements shows in a single log. Parents are created before their children, because a child is
 * built on its parent's control handle.
 */
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTest>
#include <QToolTip>

#include "gui/codepage.h"
#include "gui/controls.h"
#include "gui/edit.h"
#include "gui/hint.h"
#include "gui/main_form.h"
#include "gui/qt_control.h"
#include "tests/gui/qt_app.h"

namespace vostrel::testing {
namespace {

// A plain container element whose key handlers can swallow or replace keys.
struct Box : Win {
  // The widget is a Qt child of the parent's widget, so deleting that one deletes this one too,
  // even while the element lives.
  explicit Box(ControlHandle parent) : Win(parent) { ControlBackend::Adopt(*this, new QWidget(Widget(parent))); }
  // No key the tests send matches -1, so a box swallows and replaces nothing until a test sets
  // these fields.
  std::int32_t SwallowDown = -1;                    // key down to swallow
  std::int32_t ReplaceChar = -1, ReplacementChar = 0;  // character to replace

  // The base call comes first because it reports the key: a swallowed key still shows in the
  // journal under the box's index.
  void KeyDown(std::int32_t& key) override {
    Win::KeyDown(key);
    if (key == SwallowDown) key = 0;
  }
  void KeyChar(std::int32_t& key) override {
    Win::KeyChar(key);
    if (key == ReplaceChar) keyOverride_ = ReplacementChar;
  }
};

// Main window > box > edit, each created as a schema does.
class KeyRoutineTest : public WidgetTest {
 protected:
  void SetUp() override {
    WidgetTest::SetUp();
    form.Width = 300;
    form.Height = 200;
    form.CreateControl();
    box = std::make_unique<Box>(form.Control());
    box->Width = 200;
    box->Height = 100;
    box->CreateControl();
    edit = std::make_unique<Edit>(box->Control());
    edit->Width = 100;
    edit->Height = 20;
    edit->Ctl3D = 0;
    edit->CreateControl();
    // Indexes 1 to 3 number the key down pins from the outside in; character (4) and key up (5)
    // are linked on the edit alone.
    form.eKeyDown = journal.Link(1);
    box->eKeyDown = journal.Link(2);
    edit->eKeyDown = journal.Link(3);
    edit->eChar = journal.Link(4);
    edit->eKeyUp = journal.Link(5);
  }
  // Inner elements go first, while the control they sit in is still there.
  void TearDown() override {
    edit.reset();
    box.reset();
    WidgetTest::TearDown();
  }
  QString Typed() const { return static_cast<QLineEdit*>(Widget(*edit))->text(); }
  std::vector<std::uint16_t> Order() const {
    std::vector<std::uint16_t> order;
    for (const auto& entry : journal.Log) order.push_back(entry.Index);
    return order;
  }

  MainForm form;
  std::unique_ptr<Box> box;
  std::unique_ptr<Edit> edit;
  Journal journal;
};

TEST_F(KeyRoutineTest, OutermostWindowSeesTheKeyFirstThenTheCharacterAndKeyUpReachTheControl) {
  QTest::keyClick(Widget(*edit), Qt::Key_A);
  EXPECT_EQ(Order(), (std::vector<std::uint16_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(AsInteger(journal.Log[0].Value), 65);
  EXPECT_EQ(AsInteger(journal.Log[2].Value), 65);
  EXPECT_EQ(AsText(journal.Log[3].Value), "a");
  EXPECT_EQ(Typed(), "a");
}

TEST_F(KeyRoutineTest, KeySwallowedByAnEnclosingElementNeverReachesTheControl) {
  // The character pins of the outer two are linked just here, as 6 and 7, to show how far each
  // character gets.
  form.eChar = journal.Link(6);
  box->eChar = journal.Link(7);
  box->SwallowDown = 'A';
  QTest::keyClick(Widget(*edit), Qt::Key_A);
  QTest::keyClick(Widget(*edit), Qt::Key_B);
  // 'a': key down at the main window and the box; its character still
  // passes the main window, and the box, which swallowed the key, swallows
  // it too; the edit sees only the key up.
  // 'b': the whole way, the character from the outside in as well.
  EXPECT_EQ(Order(), (std::vector<std::uint16_t>{1, 2, 6, 5, 1, 2, 3, 6, 7, 4, 5}));
  EXPECT_EQ(Typed(), "b");
}

TEST_F(KeyRoutineTest, HeldKeyRepeatsKeyDownAndCharacterWithOneKeyUp) {
  QWidget* control = Widget(*edit);
  const auto send = [control](QEvent::Type type, bool repeat) {
    QKeyEvent event(type, Qt::Key_A, Qt::NoModifier, "a", repeat);
    QCoreApplication::sendEvent(control, &event);
  };
  send(QEvent::KeyPress, false);
  // A release marked as auto-repeat logs nothing, so the two presses give 1, 2, 3, 4 twice and the
  // single 5 comes from the last release.
  send(QEvent::KeyRelease, true);  // as X11 reports a held key
  send(QEvent::KeyPress, true);
  send(QEvent::KeyRelease, false);
  EXPECT_EQ(Order(), (std::vector<std::uint16_t>{1, 2, 3, 4, 1, 2, 3, 4, 5}));
  EXPECT_EQ(Typed(), "aa");
}

TEST_F(KeyRoutineTest, WithoutParentKeysFirstTheEnclosingHandlersAreSkipped) {
  box->SwallowDown = 'A';
  // The box would still swallow the A, so an "a" in the edit proves that the box was not asked.
  edit->ParentKeysFirst = false;
  QTest::keyClick(Widget(*edit), Qt::Key_A);
  EXPECT_EQ(Order(), (std::vector<std::uint16_t>{3, 4, 5}));
  EXPECT_EQ(Typed(), "a");
}

TEST_F(KeyRoutineTest, ReplacedCharacterIsWhatTheControlReceives) {
  // This is compared with the character, so it is the lower-case 'a' (97), not the key code 65
  // that SwallowDown is matched against.
  box->ReplaceChar = 'a';
  box->ReplacementChar = 'z';
  QTest::keyClicks(Widget(*edit), "ab");
  EXPECT_EQ(Typed(), "zb");
  EXPECT_EQ(AsText(journal.Log[3].Value), "z");  // the edit's own eChar sees the replacement
}

TEST_F(KeyRoutineTest, MouseMoveReportsTheButtonHeldAtThePreviousMouseEvent) {
  QWidget* control = Widget(*edit);
  edit->eMouseMove = journal.Link(6);
  edit->eMouseDown = journal.Link(7);
  const auto send = [control](QEvent::Type type, Qt::MouseButton button, Qt::MouseButtons held, QPointF at) {
    QMouseEvent event(type, at, control->mapToGlobal(at), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(control, &event);
  };
  send(QEvent::MouseMove, Qt::NoButton, Qt::NoButton, {3, 4});
  send(QEvent::MouseButtonPress, Qt::RightButton, Qt::RightButton, {5, 6});
  // A move has no button of its own, just the set of held ones. This one logs 1 because the press
  // came before it; the first move logs -1.
  send(QEvent::MouseMove, Qt::NoButton, Qt::RightButton, {7, 8});
  journal.Log.erase(std::remove_if(journal.Log.begin(), journal.Log.end(),
                                   [](const Journal::Entry& e) { return e.Index < 6; }),
                    journal.Log.end());
  ASSERT_EQ(Order(), (std::vector<std::uint16_t>{6, 7, 6}));
  EXPECT_EQ(AsInteger(journal.Log[0].Value), -1);  // nothing held before
  EXPECT_EQ(AsInteger(journal.Log[1].Value), 1);   // right button index
  EXPECT_EQ(AsInteger(journal.Log[2].Value), 1);   // right held at the press
  EXPECT_EQ(edit->LastMouse().X, 7);
  EXPECT_EQ(edit->LastMouse().KeyState, 2);
}

TEST_F(KeyRoutineTest, SizeDataPinsLimitAResize) {
  Widget(form)->show();
  Source allow;  // allows 10 pixels of any height change, no width change
  allow.Values = {Integer(10)};
  Source refuse;
  refuse.Values = {Integer(0)};
  box->dHeightDelta = allow.Link();
  box->dWidthDelta = refuse.Link();
  // From 200 x 100 this proposes +50 and +80; the pins answer 0 and 10, which gives 200 + 0 by 100
  // + 10.
  Widget(*box)->resize(250, 180);
  EXPECT_EQ(Widget(*box)->size(), QSize(200, 110));
  box->dHeightDelta = {};
  box->dWidthDelta = {};
  Widget(*box)->resize(250, 180);  // unconnected: as proposed
  EXPECT_EQ(Widget(*box)->size(), QSize(250, 180));
  // Changes at the ends of the integer range keep within the sizes a control can have.
  Source shrink, grow;
  shrink.Values = {Integer(INT32_MIN)};
  grow.Values = {Integer(INT32_MAX)};
  box->dHeightDelta = shrink.Link();
  box->dWidthDelta = grow.Link();
  // 250 + INT32_MAX does not fit 32 bits and 180 + INT32_MIN is negative, so the results have to
  // be clamped to QWIDGETSIZE_MAX and 0.
  Widget(*box)->resize(260, 190);
  EXPECT_EQ(Widget(*box)->size(), QSize(QWIDGETSIZE_MAX, 0));
}

TEST_F(KeyRoutineTest, ControlDestroyedByItsQtParentIsNotFreedAgain) {
  QPointer<QWidget> control = Widget(*edit);
  delete Widget(*box);  // takes the edit's control with it
  EXPECT_TRUE(control.isNull());
  EXPECT_TRUE(edit->ControlGone());
  EXPECT_TRUE(box->ControlGone());
  edit.reset();  // must not free it a second time
  box.reset();
}

TEST_F(KeyRoutineTest, CreateControlAppliesGeometryEdgeAndFont) {
  auto* line = static_cast<QLineEdit*>(Widget(*edit));
  EXPECT_EQ(line->geometry(), QRect(0, 0, 100, 20));
  EXPECT_TRUE(line->hasFrame());  // Ctl3D 0: sunken
  Edit flat(box->Control());
  flat.Ctl3D = 0;
  // Overrides Ctl3D, whose same value 0 gives the fixture's edit a frame.
  flat.EdgeStyle = 1;  // no edge at all
  // The colour has red in its lowest byte: 0x0000FF comes out as QColor(255, 0, 0).
  flat.Font = MakeFontRec("Times New Roman", 9, FontBold, 0x0000FF, 1);
  flat.Left = 10;
  flat.Top = 30;
  flat.CreateControl();
  auto* flatLine = static_cast<QLineEdit*>(Widget(flat));
  EXPECT_FALSE(flatLine->hasFrame());
  EXPECT_EQ(flatLine->pos(), QPoint(10, 30));
  // In whole numbers: 864 + 36 = 900, and 900 / 72 gives 12, the half dropped.
  EXPECT_EQ(flatLine->font().pixelSize(), 12);  // 9 points at 96 dpi: (9*96+36)/72
  EXPECT_TRUE(flatLine->font().bold());
  EXPECT_EQ(flatLine->palette().color(QPalette::Text), QColor(255, 0, 0));
  EXPECT_EQ(Widget(flat.ControlAccess()()), flatLine);
}

TEST_F(KeyRoutineTest, DockedControlsTakeTheirEdgesInCreationOrder) {
  Box left(form.Control()), top(form.Control()), client(form.Control());
  left.Width = 30;
  left.Align = 1;
  left.CreateControl();
  top.Height = 20;
  top.Align = 2;
  top.CreateControl();
  client.Align = 5;
  client.CreateControl();
  Widget(form)->show();
  Widget(form)->resize(200, 100);
  // The left box, created first, takes the full height; the top one gets the 200 - 30 = 170 pixels
  // beside it, and the client box the rest, 170 by 100 - 20 = 80.
  EXPECT_EQ(Widget(left)->geometry(), QRect(0, 0, 30, 100));
  EXPECT_EQ(Widget(top)->geometry(), QRect(30, 0, 170, 20));
  EXPECT_EQ(Widget(client)->geometry(), QRect(30, 20, 170, 80));
  GroupBox group(form.Control());
  group.Width = 420;
  group.Height = 183;
  group.CreateControl();
  Box plot(group.Control());
  plot.Align = 5;
  plot.CreateControl();
  // The group keeps 2 pixels at the left, right and bottom and 15 at the top: 420 - 4 = 416 and
  // 183 - 17 = 166.
  EXPECT_EQ(Widget(plot)->geometry(), QRect(2, 15, 416, 166));  // the preview group's plotter
}

TEST_F(KeyRoutineTest, ArrowKeysMoveTheFocusOnceNavigationIsOn) {
  Edit second(box->Control());
  second.Top = 30;
  second.CreateControl();
  Widget(form)->show();
  // QApplication::focusWidget() looks at the active window, so the focus checks need the form to
  // be active.
  QApplication::setActiveWindow(Widget(form));
  Widget(*edit)->setFocus();
  QTest::keyClick(Widget(*edit), Qt::Key_Down);  // navigation off: the edit keeps it
  EXPECT_EQ(QApplication::focusWidget(), Widget(*edit));
  EnableFocusNavigation(box->Control());
  QTest::keyClick(Widget(*edit), Qt::Key_Down);
  EXPECT_EQ(QApplication::focusWidget(), Widget(second));
  QTest::keyClick(Widget(second), Qt::Key_Up);
  EXPECT_EQ(QApplication::focusWidget(), Widget(*edit));
}

TEST_F(KeyRoutineTest, HintMakesATooltipThatShowsWhileTheMouseIsOver) {
  HintManager hints;
  hints.InitialDelay = 0;
  Box tipped(form.Control());
  tipped.Hint = Cp1251("Подсказка");
  tipped.CreateControl();
  tipped.AttachHint(nullptr);
  Widget(form)->show();
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), Widget(tipped)->mapToGlobal(QPointF(1, 1)));
  QCoreApplication::sendEvent(Widget(tipped), &enter);
  // Runs the event loop until the tip is up or 2000 ms pass; a check right after sendEvent could
  // come too early.
  EXPECT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 2000));
  EXPECT_EQ(QToolTip::text(), QString::fromUtf8("Подсказка"));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(Widget(tipped), &leave);
  EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 2000));  // it fades out
}

}  // namespace
}  // namespace vostrel::testing
