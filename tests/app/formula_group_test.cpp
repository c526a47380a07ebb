#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <new>
#include <numbers>

#include "tests/app/program_fixture.h"
#include "gui/qt_control.h"

namespace vostrel::testing {
namespace {

constexpr const char* kCounting = "считаю ...";
constexpr const char* kDone = "готово!";
constexpr const char* kSyntaxError = "! синтаксическая ошибка !";
constexpr const char* kEvaluationError = "! ошибка вычислений !";
constexpr const char* kWriteFailed = "! не удалось записать table.txt !";
constexpr const char* kOutOfMemory = "! не хватает памяти !";
constexpr const char* kStopped = "! расчёт остановлен !";

// The default table from first principles: 128 + 128·sin(2πi/256) for 256
// values, clamped to a byte, rounded half to even, two hex digits after "&"
// and before ", ", 16 to a line, and the line after the last full one.
std::string DefaultTable() {
  std::string table;
  for (int i = 0; i < 256; ++i) {
    const double value = 128 + 128 * std::sin(2 * std::numbers::pi * i / 256);
    const long byte = std::lrint(std::clamp(value, 0.0, 255.0));  // the default rounding: halves to even
    char entry[24];  // room for any long, so the compiler sees no truncation
    std::snprintf(entry, sizeof entry, "&%02lX, ", byte);
    table += entry;
    if (i % 16 == 15) table += "\r\n";
  }
  return table + "\r\n";
}

// The evaluator works in extended precision: a value computed here in
// doubles may differ from the program's in the last bits.
void ExpectValues(const std::vector<double>& actual, const std::vector<double>& expected) {
  ASSERT_EQ(actual.size(), expected.size());
  for (std::size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-9) << "value " << i;
}

using FormulaGroupTest = WholeProgramTest;

TEST_F(FormulaGroupTest, DefaultRunWritesTheExactTableAndOpensIt) {
  Click(*Formula().CalcButton);
  EXPECT_EQ(Status(), kCounting);
  platform.Advance(19);
  EXPECT_FALSE(folder.Exists("table.txt"));  // the run starts from the timer, not the click
  platform.Advance(1);
  EXPECT_EQ(folder.Read("table.txt"), DefaultTable());
  EXPECT_EQ(Status(), kDone);
  EXPECT_EQ(Error(), "");
  ASSERT_EQ(platform.ShellRequests.size(), 1u);
  const ShellRequest& open = platform.ShellRequests[0];
  EXPECT_EQ(open.File, "table.txt");
  EXPECT_EQ(open.Verb, "open");
  EXPECT_EQ(open.Parameters, "");
  EXPECT_EQ(open.Folder, "");
  EXPECT_EQ(open.ShowMode, 1);

  const std::vector<double> values = Plotted();
  ASSERT_EQ(values.size(), 256u);
  EXPECT_EQ(values[0], 128);
  EXPECT_NEAR(values[1], 131.14, 0.005);
  EXPECT_EQ(values[64], 256);

  platform.Advance(1999);
  EXPECT_EQ(Status(), kDone);
  platform.Advance(1);
  EXPECT_EQ(Status(), "");

  Calculate();  // every run rewrites the table and opens it again
  EXPECT_EQ(folder.Read("table.txt"), DefaultTable());
  EXPECT_EQ(ShellFiles(), (std::vector<std::string>{"table.txt", "table.txt"}));
}

TEST_F(FormulaGroupTest, EnterInTheFormulaFieldRunsLikeTheButton) {
  SetInputs("0", "2*pi", "16", "128");
  QTest::keyClick(Widget(*Formula().FormulaEdit), Qt::Key_Return);
  EXPECT_EQ(Status(), kCounting);
  platform.Advance(20);
  EXPECT_EQ(Plotted().size(), 16u);
  EXPECT_EQ(Status(), kDone);
  EXPECT_EQ(ShellFiles(), std::vector<std::string>{"table.txt"});
}

// What a run makes of the inputs and the formula: the values sent, or the
// red text of the failure on the first pass.
TEST_F(FormulaGroupTest, InputsAndFormulaAsTyped) {
  const struct {
    const char* From;
    const char* To;
    const char* Count;
    const char* K;
    const char* Formula;
    std::vector<double> Values;
    const char* ErrorText;
  } cases[] = {
      // The count is read as an integer up to "^", but divides as (2^8).
      {"0", "2*pi", "2^8", "128", "K*sin(X) + K", {128, 128 + 128 * std::sin(2 * std::numbers::pi / 256)}, ""},
      {"0", "2*pi", "0", "128", "K*sin(X) + K", {}, ""},
      {"0", "2*pi", "abc", "128", "K*sin(X) + K", {}, ""},
      {"0", "2*pi", "-3", "128", "K*sin(X) + K", {}, ""},
      // Only capital X and K are replaced, also inside names.
      {"0", "2*pi", "4", "128", "k*sin(x) + k", {}, kSyntaxError},
      {"0", "2*pi", "4", "128", "MAX(X, 1)", {}, kSyntaxError},
      {"0", "8", "4", "128", "max(X, 1)", {1, 2, 4, 6}, ""},
      // The template goes in first: a K in the X texts becomes the K text ...
      {"K", "K", "2", "5", "X", {5, 5}, ""},
      // ... but an X in the K text stays an unknown name.
      {"0", "1", "2", "X", "K", {}, kSyntaxError},
      // The K text goes in bare; the X texts stand in parentheses.
      {"0", "1", "2", "-5", "K*sin(X) + K", {}, kSyntaxError},
      {"0", "1", "2", "(-5)", "K + K", {-10, -10}, ""},
      {"-1", "1", "2", "1", "X*K", {-1, 0}, ""},
      {"0", "1", "2", "1", "1/0", {}, kEvaluationError},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Formula) + " count " + c.Count + " K " + c.K);
    SetInputs(c.From, c.To, c.Count, c.K);
    Type(*Formula().FormulaEdit, c.Formula);
    Calculate();
    ExpectValues(Plotted(), c.Values);
    EXPECT_EQ(Error(), c.ErrorText);
    EXPECT_EQ(Status(), *c.ErrorText ? "" : kDone);
    platform.Advance(2000);  // the status lines clear
  }
  // Every run, with or without values, ended by finishing and opening the table.
  EXPECT_EQ(platform.ShellRequests.size(), std::size(cases));
}

TEST_F(FormulaGroupTest, AnEvaluationErrorStopsTheRunAndShowsForTwoSeconds) {
  SetInputs("0", "2", "4", "128");
  Type(*Formula().FormulaEdit, "1/(X-1)");
  Calculate();
  // X is 0, 0.5, then 1: the third pass divides by zero and nothing follows.
  EXPECT_EQ(Plotted(), (std::vector<double>{-1, -2}));
  EXPECT_EQ(Error(), kEvaluationError);
  EXPECT_EQ(Status(), "");  // "считаю ..." went away, "готово!" never came
  EXPECT_EQ(folder.Read("table.txt"), "&00, &00, \r\n");
  EXPECT_EQ(ShellFiles(), std::vector<std::string>{"table.txt"});
  platform.Advance(1999);
  EXPECT_EQ(Error(), kEvaluationError);
  platform.Advance(1);
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(Status(), "");
}

// Passes each value on to where the main schema sends it, but runs out of
// memory at the value with index FailAt.
struct MemoryEater : Element {
  EventLink Next;
  int FailAt = 0;
  int Seen = 0;
  void wIn(TData& record, std::uint16_t) {
    if (Seen++ == FailAt) throw std::bad_alloc();
    FireRecord(Next, record);
  }
};

// A table that cannot be written, running out of memory and Esc each end the
// run after the pass they happen in, like a formula error: a red text of
// their own for two seconds, never "готово!". Only the table that could not
// be written is not handed to the desktop.
TEST_F(FormulaGroupTest, EveryOtherFailureEndsTheRunAfterItsPassWithItsOwnRedText) {
  MemoryEater eater;
  eater.Next = root->FormulaHost->eOut[1];
  eater.FailAt = 5;
  const struct {
    const char* Shown;
    std::function<void()> Arrange;
    std::size_t Plotted;
    std::string Table;
    bool Opened;
  } cases[] = {
      // The first line of 16 entries finds no file.
      {kWriteFailed, [&] { folder.MakeFolder("table.txt"); }, 16, "", false},
      {kOutOfMemory, [&] { root->FormulaHost->eOut[1] = MakeLink<&MemoryEater::wIn>(0, &eater); }, 5,
       "&80, &83, &86, &89, &8D, \r\n", true},
      {kStopped, [&] { platform.WhileKeptAlive = [passes = 0]() mutable { return ++passes == 3; }; }, 3,
       "&80, &83, &86, \r\n", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Shown);
    c.Arrange();
    platform.ShellRequests.clear();
    Calculate();
    EXPECT_EQ(Plotted().size(), c.Plotted);
    EXPECT_EQ(Error(), c.Shown);
    EXPECT_EQ(Status(), "");
    EXPECT_EQ(platform.ShellRequests.size(), c.Opened ? 1U : 0U);
    if (c.Opened) {
      EXPECT_EQ(folder.Read("table.txt"), c.Table);
    }
    platform.Advance(1999);
    EXPECT_EQ(Error(), c.Shown);
    platform.Advance(1);
    EXPECT_EQ(Error(), "");
    EXPECT_EQ(Status(), "");
    std::filesystem::remove(folder.Path("table.txt"));
    root->FormulaHost->eOut[1] = eater.Next;
    platform.WhileKeptAlive = nullptr;
  }
  // The next run is whole again.
  Calculate();
  EXPECT_EQ(folder.Read("table.txt"), DefaultTable());
  EXPECT_EQ(Status(), kDone);
}

// A run that ran out of memory lets go of the texts its passes built: the
// formula with X and K in place, which long input texts make large, is held
// by nothing once the run has ended (after a run that went well, the last
// pass's formula stays, as it always did).
TEST_F(FormulaGroupTest, ARunThatRanOutOfMemoryKeepsNoneOfItsFormulaTexts) {
  const std::string big(1 << 20, '0');
  SetInputs(big, "1", "8", big);
  auto largestHeld = [this] {
    const TClassChildGroupBox_A33E730& group = Formula();
    // The record's text as held, whatever kind the record now has.
    return std::max({group.XReplace->Text.size(), group.KReplace->Text.size(), group.Evaluator->Formula().size(),
                     group.Evaluator->EventData.Text.size()});
  };
  Calculate();
  ASSERT_EQ(Status(), kDone);
  EXPECT_GT(largestHeld(), big.size());

  MemoryEater eater;
  eater.Next = root->FormulaHost->eOut[1];
  eater.FailAt = 3;
  root->FormulaHost->eOut[1] = MakeLink<&MemoryEater::wIn>(0, &eater);
  platform.Advance(2000);
  Calculate();
  EXPECT_EQ(Error(), kOutOfMemory);
  EXPECT_EQ(Plotted().size(), 3U);
  EXPECT_LT(largestHeld(), 100U);
  root->FormulaHost->eOut[1] = eater.Next;
}

TEST_F(FormulaGroupTest, ARedTextKeepsTheGreenOneAway) {
  Type(*Formula().FormulaEdit, "k");
  Calculate();  // t = 20: a syntax error, shown until t = 2020
  EXPECT_EQ(Error(), kSyntaxError);
  Type(*Formula().FormulaEdit, "1");
  platform.Advance(1000);
  Click(*Formula().CalcButton);
  EXPECT_EQ(Status(), "");  // no "считаю ..." over the error
  platform.Advance(20);     // this run ends at t = 1040, with the error still up
  EXPECT_EQ(Plotted().size(), 256u);
  EXPECT_EQ(Error(), kSyntaxError);
  EXPECT_EQ(Status(), "");  // no "готово!" either
  platform.Advance(980);    // t = 2020: the error goes
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(Status(), "");

  // A run that ends after the error has gone shows "готово!" again.
  Type(*Formula().FormulaEdit, "1/0");
  Calculate();  // t = 2040, error until t = 4040
  Type(*Formula().FormulaEdit, "1");
  platform.Advance(1990);
  Click(*Formula().CalcButton);
  EXPECT_EQ(Status(), "");
  platform.Advance(20);  // t = 4050: the error went at 4040
  EXPECT_EQ(Error(), "");
  EXPECT_EQ(Status(), kDone);
  platform.Advance(2000);
  EXPECT_EQ(Status(), "");
}

TEST_F(FormulaGroupTest, PercentZeroReadsTheValueBeforeAcrossPassesAndRuns) {
  SetInputs("0", "1", "3", "1");
  Type(*Formula().FormulaEdit, "%0 + 1");
  Calculate();
  EXPECT_EQ(Plotted(), (std::vector<double>{1, 2, 3}));
  Calculate();
  EXPECT_EQ(Plotted(), (std::vector<double>{4, 5, 6}));
  Type(*Formula().FormulaEdit, "1/0");
  Calculate();
  Type(*Formula().FormulaEdit, "%0 + 1");
  Calculate();  // after a failed calculation %0 starts from 0 again
  EXPECT_EQ(Plotted(), (std::vector<double>{1, 2, 3}));
}

TEST_F(FormulaGroupTest, HelpAndDraftAskTheShellOnceEach) {
  Click(*Formula().HelpButton);
  ASSERT_EQ(platform.ShellRequests.size(), 1u);
  Click(*Formula().DraftButton);
  ASSERT_EQ(platform.ShellRequests.size(), 2u);
  for (const ShellRequest& request : platform.ShellRequests) {
    EXPECT_EQ(request.Verb, "open");
    EXPECT_EQ(request.Parameters, "");
    EXPECT_EQ(request.Folder, "");  // the current folder
    EXPECT_EQ(request.ShowMode, 1);
  }
  EXPECT_EQ(ShellFiles(), (std::vector<std::string>{"help.txt", "temp.txt"}));
  platform.Advance(5000);
  EXPECT_EQ(platform.ShellRequests.size(), 2u);  // nothing else runs
  EXPECT_FALSE(folder.Exists("table.txt"));
}

// The first use of "Черновик" in a folder without temp.txt makes it, empty,
// and opens it; a draft the user wrote is opened as it is. "Помощь" never
// makes a help.txt.
TEST_F(FormulaGroupTest, DraftMakesAnEmptyTempTxtWhereThereIsNone) {
  Click(*Formula().DraftButton);
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"temp.txt"}));
  EXPECT_EQ(folder.Read("temp.txt"), "");
  folder.Write("temp.txt", "my notes");
  Click(*Formula().DraftButton);
  EXPECT_EQ(folder.Read("temp.txt"), "my notes");
  Click(*Formula().HelpButton);
  EXPECT_FALSE(folder.Exists("help.txt"));
  EXPECT_EQ(ShellFiles(), (std::vector<std::string>{"temp.txt", "temp.txt", "help.txt"}));
}

// "Помощь" opens help.txt from the current folder when one lies there, and
// otherwise the copy installed with the program; "Черновик" has no such copy.
TEST_F(FormulaGroupTest, HelpFallsBackToTheInstalledCopy) {
  TempFolder installed;
  installed.Write("help.txt", "installed help");
  platform.InstalledFiles = installed.Path();
  Click(*Formula().HelpButton);
  Click(*Formula().DraftButton);
  folder.Write("help.txt", "the user's own help");
  Click(*Formula().HelpButton);
  EXPECT_EQ(ShellFiles(), (std::vector<std::string>{installed.Path("help.txt"), "temp.txt", "help.txt"}));
}

}  // namespace
}  // namespace vostrel::testing
