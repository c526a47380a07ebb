/*
 * Checks the main window as a whole: how its four groups are placed, what they pass to one another
 * during a run, and how the keyboard moves through their fields. Each test gets a newly started
 * program from the fixture, and results are read from the widgets, the recorded shell requests,
 * the plotted points or table.txt. Where the traffic between groups matters, a test asks a host
 * for its output itself or puts a listener into the input links.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "tests/app/program_fixture.h"
#include "gui/qt_control.h"

namespace vostrel::testing {
namespace {

using MainSchemaTest = WholeProgramTest;

TEST_F(MainSchemaTest, GroupsStackInputFormulaPreviewMarkupWithoutGaps) {
  // Deliver pending layout and resize events first, so that the geometry read below is the settled
  // one.
  QCoreApplication::processEvents();
  const QWidget* client = Widget(*root->MainWindow);
  const QRect boxes[] = {Widget(*Input().InputBox)->geometry(),
                         Widget(*Formula().FormulaBox)->geometry(), Widget(*Preview().PreviewBox)->geometry(),
                         Widget(*Markup().MarkupBox)->geometry()};
  // With the first top at 5, the tops come out as 5, 76, 172 and 355; the running sum leaves no
  // room for a gap or an overlap.
  const int heights[] = {71, 96, 183, 88};
  int top = 5;
  for (int i = 0; i < 4; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(boxes[i].left(), 5);
    EXPECT_EQ(boxes[i].width(), client->contentsRect().width() - 10);
    EXPECT_EQ(boxes[i].top(), top);
    EXPECT_EQ(boxes[i].height(), heights[i]);
    top += heights[i];
  }
  EXPECT_EQ(root->PanelsLayout->Items().size(), 4u);
}

TEST_F(MainSchemaTest, InputGroupHandsOverItsFieldsAsTyped) {
  // Asks the host for one output slot; the answer comes back in the record passed by reference.
  // Slots 0 to 3 are from, to, count and K.
  const auto pull = [this](std::uint16_t slot) {
    TData record;
    root->InputDataHost->vOut(record, slot);
    return record;
  };
  const char* initial[] = {"0", "2*pi", "256", "128"};
  for (std::uint16_t slot = 0; slot < 4; ++slot) {
    const TData value = pull(slot);
    EXPECT_TRUE(IsText(value));
    EXPECT_EQ(value.Text, initial[slot]) << slot;
  }
  Type(*Input().KEdit, "3.5");
  Type(*Input().CountEdit, "");
  Type(*Input().FromEdit, "ёлка");
  EXPECT_EQ(pull(3).Text, "3.5");
  EXPECT_EQ(pull(2).Text, "");
  // The network holds text in code page 1251, one byte a letter, so the UTF-8 bytes typed above
  // are not what comes back.
  EXPECT_EQ(pull(0).Text, Cp1251("ёлка"));
  EXPECT_EQ(pull(1).Text, "2*pi");
}

TEST_F(MainSchemaTest, SiteLinkShowsTheHostAndOpensItsAddressOnce) {
  QWidget* link = Widget(*Input().SiteLink);
  EXPECT_EQ(static_cast<QLabel*>(link)->text(), "vostrel.example");
  QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), link->mapToGlobal(QPointF(2, 2)));
  QCoreApplication::sendEvent(link, &enter);
  EXPECT_EQ(link->palette().color(QPalette::WindowText), QColor(0, 255, 0));
  EXPECT_TRUE(link->font().underline());
  EXPECT_TRUE(platform.ShellRequests.empty());  // hovering opens nothing
  Click(*Input().SiteLink);
  // Stops the test on a wrong count, since the next line refers to the first request.
  ASSERT_EQ(platform.ShellRequests.size(), 1u);
  const ShellRequest& open = platform.ShellRequests[0];
  EXPECT_EQ(open.File, "https://vostrel.example");
  EXPECT_EQ(open.Verb, "open");
  EXPECT_EQ(open.Parameters, "");
  EXPECT_EQ(open.Folder, "");
  EXPECT_EQ(open.ShowMode, 1);
}

// Stands in a group's input slot: notes what arrives, then passes it on.
struct Tap : Element {
  std::vector<std::string>* Log = nullptr;
  std::string Name;
  EventLink Original;
  void wIn(TData& record, std::uint16_t index) {
    // Logged before it is passed on: whatever the receiver sends while handling the record then
    // lands after it in the log, as preview2 does after markup1.
    Log->push_back(Name + std::to_string(index) + " " + AsText(record).str());
    FireRecord(Original, record);
  }
};

TEST_F(MainSchemaTest, PreviewHearsStartAndValuesFirstAndTheEndGoesToTheTableOnly) {
  std::vector<std::string> log;
  Tap taps[6];
  EditMulti* boundaries[] = {Preview().PreviewBoundary, Markup().MarkupBoundary};
  for (int group = 0; group < 2; ++group) {
    for (std::uint16_t slot = 0; slot < 3; ++slot) {
      Tap& tap = taps[group * 3 + slot];
      tap.Log = &log;
      tap.Name = group == 0 ? "preview" : "markup";
      // The original link must be saved before the slot is overwritten, or the tap would pass
      // records back to itself without end.
      tap.Original = boundaries[group]->eIn[slot];
      boundaries[group]->eIn[slot] = MakeLink<&Tap::wIn>(slot, &tap);
    }
  }
  // Two steps from 0 to 2 give X = 0 and 1, so the formula gives 0.25 and 1.25, which the table
  // rounds to 0 and 1.
  SetInputs("0", "2", "2", "0");
  Type(*Formula().FormulaEdit, "X + 0.25");
  Calculate();
  EXPECT_EQ(log, (std::vector<std::string>{
                     "preview0 ", "markup0 ",                        // clear the plot, then start a table
                     "preview1 0.25", "markup1 0.25", "preview2 0",  // the table's integer before the next value
                     "preview1 1.25", "markup1 1.25", "preview2 1",  //
                     "markup2 ",                                     // the end: the table only
                 }));
  EXPECT_EQ(folder.Read("table.txt"), "&00, &01, \r\n");
}

TEST_F(MainSchemaTest, EditingAFieldBetweenRunsChangesTheNextRun) {
  Calculate();
  EXPECT_EQ(Plotted().size(), 256u);
  Type(*Input().CountEdit, "20");
  Type(*Markup().PerLineEdit, "8");
  Calculate();
  EXPECT_EQ(Plotted().size(), 20u);
  const std::string table = folder.Read("table.txt");
  // Each entry takes five characters, so ten hold the first two; 167.55 rounds to 168, which is
  // A8.
  EXPECT_EQ(table.substr(0, 10), "&80, &A8, ");  // 128 + 128·sin(2π/20) = 167.55
  EXPECT_EQ(std::count(table.begin(), table.end(), '&'), 20);
  EXPECT_EQ(std::count(table.begin(), table.end(), '\n'), 3);  // 8 + 8 + 4
}

// Tab goes through every field in reading order, group by group as they
// stand on screen (the groups, and the fields inside them, are built in
// another order): the input fields, the formula and its buttons, the
// preview's choice, then the table settings row by row; Shift+Tab goes back.
TEST_F(MainSchemaTest, TabVisitsTheFieldsInReadingOrder) {
  const auto& hex = GroupOf<TClassChildPanel_A5151D0>(*Markup().RadixHost);
  const auto& width = GroupOf<TClassChildPanel_A515280>(*Markup().WidthHost);
  // A pair of radio buttons is one stop, entered at its checked button, so just the initial choice
  // of each pair is listed.
  const std::vector<std::pair<const Win*, const char*>> stops = {
      {Input().FromEdit.get(), "from"},         {Input().ToEdit.get(), "to"},
      {Input().CountEdit.get(), "count"},       {Input().KEdit.get(), "K"},
      {Formula().FormulaEdit.get(), "formula"}, {Formula().CalcButton.get(), "calculate"},
      {Formula().DraftButton.get(), "draft"},   {Formula().HelpButton.get(), "help"},
      {Preview().FormulaRadio.get(), "plot"},   {Markup().PerLineEdit.get(), "per line"},
      {Markup().SignCheck.get(), "sign"},       {hex.HexRadio.get(), "HEX/DEC"},
      {width.ByteRadio.get(), "byte/word"},     {Markup().PrefixEdit.get(), "prefix"},
      {Markup().SeparatorEdit.get(), "separator"},
  };
  // A widget outside the list gives its class name, so a failed comparison shows where the focus
  // strayed.
  const auto nameOf = [&stops](const QWidget* focused) -> std::string {
    for (const auto& [element, name] : stops)
      if (Widget(*element) == focused) return name;
    return focused ? focused->metaObject()->className() : "nothing";
  };
  // Without an active window focusWidget() would return null, so this comes before setFocus.
  QApplication::setActiveWindow(Widget(*root->MainWindow));
  Widget(*stops.front().first)->setFocus(Qt::OtherFocusReason);
  std::vector<std::string> forward{nameOf(QApplication::focusWidget())};
  for (std::size_t i = 0; i < stops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    forward.push_back(nameOf(QApplication::focusWidget()));
  }
  std::vector<std::string> expected;
  for (const auto& stop : stops) expected.push_back(stop.second);
  expected.push_back(stops.front().second);  // round again
  EXPECT_EQ(forward, expected);

  std::vector<std::string> backward{nameOf(QApplication::focusWidget())};
  for (std::size_t i = 0; i < stops.size(); ++i) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    backward.push_back(nameOf(QApplication::focusWidget()));
  }
  // The list starts and ends at the first stop, so reversed it is the path back: from, separator,
  // prefix and on to from.
  std::reverse(expected.begin(), expected.end());
  EXPECT_EQ(backward, expected);
}

}  // namespace
}  // namespace vostrel::testing
