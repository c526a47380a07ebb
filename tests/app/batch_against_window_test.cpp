#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <utility>

#include <QProcess>

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "batch/options.h"
#include "runtime/data.h"
#include "tests/app/program_fixture.h"

namespace vostrel::testing {
namespace {

#ifdef VOSTREL_BATCH_PROGRAM

// The same settings entered into the window by hand, and given to the batch
// tool: the tables are the same bytes, and the values the same values.
class BatchAgainstWindowTest : public WholeProgramTest {
 protected:
  void EnterInWindow(const BatchOptions& options) {
    const struct {
      const std::optional<std::string>& Text;
      Edit& Field;
    } fields[] = {
        {options.From, *Input().FromEdit},        {options.To, *Input().ToEdit},
        {options.Count, *Input().CountEdit},      {options.K, *Input().KEdit},
        {options.Formula, *Formula().FormulaEdit}, {options.Prefix, *Markup().PrefixEdit},
        {options.Separator, *Markup().SeparatorEdit}, {options.PerLine, *Markup().PerLineEdit},
    };
    for (const auto& field : fields)
      if (field.Text) Type(field.Field, *field.Text);
    auto& radix = GroupOf<TClassChildPanel_A5151D0>(*Markup().RadixHost);
    auto& width = GroupOf<TClassChildPanel_A515280>(*Markup().WidthHost);
    if (options.Hex) Click(*options.Hex ? *radix.HexRadio : *radix.DecRadio);
    if (options.Byte) Click(*options.Byte ? *width.ByteRadio : *width.WordRadio);
    if (options.Signed) Click(*Markup().SignCheck);
  }

  // The window's run: its table and the values it plotted, one per line as
  // RealToText writes them.
  std::pair<std::string, std::string> RunInWindow(const BatchOptions& options) {
    EnterInWindow(options);
    Calculate();
    std::string values;
    for (const double value : Plotted()) values += RealToText(value).str() + "\n";
    return {folder.Read("table.txt"), values};
  }

  // The batch tool's output for the same settings, the table's or with
  // --values the values'; its exit code in exit.
  std::string RunBatch(const BatchOptions& options, bool values, int& exit) {
    QStringList arguments;
    const std::pair<const char*, const std::optional<std::string>*> fields[] = {
        {"--from", &options.From},     {"--to", &options.To},         {"--count", &options.Count},
        {"--k", &options.K},           {"--formula", &options.Formula}, {"--prefix", &options.Prefix},
        {"--separator", &options.Separator}, {"--per-line", &options.PerLine},
    };
    for (const auto& [name, text] : fields)
      if (*text) arguments << name << QString::fromStdString(**text);
    if (options.Hex) arguments << (*options.Hex ? "--hex" : "--dec");
    if (options.Byte) arguments << (*options.Byte ? "--byte" : "--word");
    if (options.Signed) arguments << "--signed";
    if (values) arguments << "--values";
    arguments << "-o" << QString::fromStdString(output.Path("out"));
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(output.Path()));
    process.start(VOSTREL_BATCH_PROGRAM, arguments);
    EXPECT_TRUE(process.waitForFinished(60000));
    exit = process.exitCode();
    return output.Read("out");
  }

  struct Runs {
    std::string Table;
    std::string Values;
  };
  // The window's run and the batch tool's two (the table, then the values)
  // of the same settings: the same bytes, the same values.
  Runs ExpectTheWindowsTableAndValues(const BatchOptions& options) {
    const auto [table, values] = RunInWindow(options);
    Runs runs;
    int exit = -1;
    runs.Table = RunBatch(options, false, exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(runs.Table, table);
    runs.Values = RunBatch(options, true, exit);
    EXPECT_EQ(exit, 0);
    EXPECT_EQ(runs.Values, values);
    return runs;
  }

  TempFolder output;
};

TEST_F(BatchAgainstWindowTest, DefaultSettingsGiveTheWindowsTableAndValues) {
  const Runs runs = ExpectTheWindowsTableAndValues({});
  EXPECT_EQ(runs.Table.size(), 256 * 5 + 16 * 2 + 2);
  EXPECT_EQ(std::count(runs.Values.begin(), runs.Values.end(), '\n'), 256);
}

TEST_F(BatchAgainstWindowTest, EveryFormAndFieldAsTyped) {
  BatchOptions options;
  options.Formula = "K*sin(X) - 3";
  options.K = "40000";
  options.Count = "23";
  options.Prefix = "ч";  // typed text becomes Windows-1251
  options.Separator = ";";
  options.PerLine = "5";
  options.Hex = false;
  options.Byte = false;
  options.Signed = true;
  const Runs runs = ExpectTheWindowsTableAndValues(options);
  EXPECT_EQ(runs.Table.substr(0, 7), "\xF7" "65533;");  // -3 as a signed word, in decimal
  EXPECT_EQ(std::count(runs.Table.begin(), runs.Table.end(), '\n'), 5);
  EXPECT_EQ(runs.Values.substr(0, 3), "-3\n");
}

TEST_F(BatchAgainstWindowTest, LongTextsAreTakenWhole) {
  // Beyond 32 767 characters, where a field used to cut its text: a cut
  // would lose the tail that makes the first X 1 and adds X.
  std::string zeros;
  for (int i = 0; i < 20000; ++i) zeros += "0+";
  BatchOptions options;
  options.From = zeros + "1";
  options.Formula = zeros + "X";
  options.To = "4";
  options.Count = "3";
  EXPECT_EQ(ExpectTheWindowsTableAndValues(options).Values, "1\n2\n3\n");
}

// A formula error part-way: the window's table keeps the entries before it;
// the batch tool writes nothing and says where.
TEST_F(BatchAgainstWindowTest, AFormulaErrorKeepsTheValuesBeforeIt) {
  BatchOptions options;
  options.Formula = "1/(X-1)";
  options.From = "0";
  options.To = "2";
  options.Count = "4";
  const auto [table, values] = RunInWindow(options);
  EXPECT_EQ(table, "&00, &00, \r\n");  // -1 and -2 clamp to 0
  EXPECT_EQ(values, "-1\n-2\n");
  int exit = -1;
  EXPECT_EQ(RunBatch(options, false, exit), "");
  EXPECT_EQ(exit, 1);
}

#endif  // VOSTREL_BATCH_PROGRAM

}  // namespace
}  // namespace vostrel::testing
