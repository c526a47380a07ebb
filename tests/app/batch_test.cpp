/*
 * Exercises the batch mode at three levels: direct calls to the argument parser and the text
 * functions, a table run in this process compared with a run of the window, and the built program
 * started as a child process. For the comparison one BatchOptions value is typed into the window,
 * its table and plotted values are kept, the window is destroyed, and RunTable then gets the same
 * options. Formula results outlive a single evaluation, so the runtime is reset between users of
 * it. The process tests are compiled when VOSTREL_BATCH_PROGRAM names the executable, and runs
 * within one test share a folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include <QProcess>

#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "app/batch.h"
#include "tests/app/program_fixture.h"

namespace vostrel::testing {
namespace {

TEST(BatchArgumentsTest, SettingsChoicesAndModes) {
  using Mode = BatchOptions::Mode;
  {
    const BatchOptions options = ParseBatchArguments({}).Options;
    EXPECT_EQ(options.Run, Mode::Table);
    // An unset option differs from an empty or false one: EnterInWindow leaves the field alone for
    // the first and acts on the second.
    EXPECT_FALSE(options.From || options.To || options.Count || options.K || options.Formula || options.Prefix ||
                 options.Separator || options.PerLine || options.Hex || options.Byte || options.Signed);
    EXPECT_EQ(options.OutputPath(), "table.txt");
  }
  {
    // A value is the next argument whatever it looks like; a later setting replaces an earlier one.
    const ParsedArguments parsed =
        ParseBatchArguments({"--from", "-1", "--to=--x", "--k", "-5", "--count", "8", "--formula", "X+K", "--prefix",
                             "", "--separator=", "--per-line", "-o", "--hex", "--dec", "--word", "--signed",
                             "--count", "9", "-o", "-"});
    // A failed parse has to end the test here, because the lines below dereference optionals that
    // would then be empty.
    ASSERT_EQ(parsed.Error, "");
    const BatchOptions& options = parsed.Options;
    EXPECT_EQ(*options.From, "-1");
    EXPECT_EQ(*options.To, "--x");
    EXPECT_EQ(*options.K, "-5");
    EXPECT_EQ(*options.Count, "9");
    EXPECT_EQ(*options.Formula, "X+K");
    EXPECT_EQ(*options.Prefix, "");
    EXPECT_EQ(*options.Separator, "");
    EXPECT_EQ(*options.PerLine, "-o");
    // Comparing the optional itself with false also fails when it is unset, so this proves that
    // --dec stored a choice and did not merely cancel --hex.
    EXPECT_EQ(options.Hex, false);
    EXPECT_EQ(options.Byte, false);
    EXPECT_TRUE(options.Signed);
    // The first -o in the list was consumed as the value of --per-line, so the output path comes
    // from the last pair alone.
    EXPECT_EQ(options.OutputPath(), "-");
  }
  EXPECT_EQ(ParseBatchArguments({"--values", "--count", "3"}).Options.Run, Mode::Values);
  // The default output depends on the mode: table.txt for a table, standard output for values. An
  // explicit -o overrides either.
  EXPECT_EQ(ParseBatchArguments({"--values"}).Options.OutputPath(), "-");
  EXPECT_EQ(ParseBatchArguments({"--values", "-o", "v.txt"}).Options.OutputPath(), "v.txt");
  EXPECT_EQ(ParseBatchArguments({"--eval"}).Options.Run, Mode::Eval);
  // Help wins over a setting before it and an unknown option after it.
  EXPECT_EQ(ParseBatchArguments({"--count", "5", "--help", "--bogus"}).Options.Run, Mode::Help);
}

TEST(BatchArgumentsTest, CommandLineErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string_view> Arguments;
    std::string Error;
  } cases[] = {
      {{"--from"}, "--from needs a value"},
      {{"-o"}, "-o needs a value"},
      {{"-o", ""}, "-o needs a file name, or - for standard output"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"table.txt"}, "unexpected argument \"table.txt\""},
      {{"--hex=1"}, "--hex takes no value"},
      {{"--values", "--eval"}, "--values and --eval exclude each other"},
      {{"--eval", "--count", "3"}, "--eval reads its formulas from standard input; --count does not apply to it"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBatchArguments(c.Arguments).Error, c.Error) << c.Arguments[0];
}

TEST(BatchEvalTest, OnePersistentFormulaElementPerInput) {
  // Results left by an earlier test would otherwise be readable through %0.
  ResetRuntime();
  // %0 reads the last successful result; after a failure it reads 0 (the
  // default value). \r and \n stand for CR and LF, so places span lines; a
  // CR ending the line is the line end, not part of the formula.
  std::istringstream in(
      "1+1\n"
      "%0*3\n"
      "1/0\n"
      "%0+1\n"
      "1\\r\\n+ *\n"
      "1\\n+\\n2\n"
      "2*\r\n"
      "\n"
      "Max(2, 7) - 0.5\n"
      "ч\n");
  std::string out;
  // One failed line makes the whole result false, though the lines after it are still evaluated
  // and answered.
  EXPECT_FALSE(EvalFormulas(in, out));
  // Each input line gets one output line, the empty one included, so answers can be matched to
  // formulas by position. Columns count from 1 and may point just past the end: 1/0 has three
  // characters and fails at column 4.
  EXPECT_EQ(out,
            "2\n"
            "6\n"
            "evaluation error at 1:4\n"
            "1\n"
            "syntax error at 2:3\n"  // a line feed alone starts no line
            "3\n"
            "syntax error at 1:3\n"
            "syntax error at 1:1\n"
            "6.5\n"
            "syntax error at 1:1\n");  // a Cyrillic name is an unknown external name

  std::istringstream good("2^10\n%0/4\n");
  // Emptied so that the comparison below sees the second batch alone.
  out.clear();
  EXPECT_TRUE(EvalFormulas(good, out));
  EXPECT_EQ(out, "1024\n256\n");
  ResetRuntime();
}

TEST(BatchValuesTest, OnePerLineAsRealToTextWritesThem) {
  // The expected text for 1e20 comes from RealToText itself, so this checks that the two agree
  // without fixing how large numbers look.
  EXPECT_EQ(ValuesText({128, 131.5, -0.25, 1e20}), "128\n131.5\n-0.25\n" + RealToText(1e20).str() + "\n");
  EXPECT_EQ(ValuesText({}), "");
}

// The same settings entered into the window by hand, and given to the batch
// run: the tables are the same bytes.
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
    // The test is for a value being present, not for non-empty text: an empty prefix is typed and
    // so replaces the window's default.
    for (const auto& field : fields)
      if (field.Text) Type(field.Field, *field.Text);
    auto& radix = GroupOf<TClassChildPanel_A5151D0>(*Markup().RadixHost);
    auto& width = GroupOf<TClassChildPanel_A515280>(*Markup().WidthHost);
    if (options.Hex) Click(*options.Hex ? *radix.HexRadio : *radix.DecRadio);
    if (options.Byte) Click(*options.Byte ? *width.ByteRadio : *width.WordRadio);
    // A click toggles the box, so this relies on a fresh window where it is not yet checked.
    if (options.Signed) Click(*Markup().SignCheck);
  }

  // The window's run: its table and the values it plotted. Then the window
  // goes, so that the batch run builds the only one.
  std::pair<std::string, std::vector<double>> RunInWindow(const BatchOptions& options) {
    EnterInWindow(options);
    Calculate();
    // Both results are copied out before root is destroyed on the next line.
    std::pair<std::string, std::vector<double>> result{folder.Read("table.txt"), Plotted()};
    root.reset();
    ResetRuntime();
    return result;
  }
};

TEST_F(BatchAgainstWindowTest, DefaultSettingsGiveTheWindowsTableAndValues) {
  const auto [table, values] = RunInWindow({});
  const TableRun run = RunTable({});
  EXPECT_EQ(run.Rejected, "");
  // Each entry such as "&80, " takes 5 bytes, 16 full lines add CR LF each, and a last CR LF
  // closes the table: 1280 + 32 + 2 = 1314. Checking this first keeps two empty tables from
  // passing as equal.
  ASSERT_EQ(table.size(), 256 * 5 + 16 * 2 + 2);
  EXPECT_EQ(run.Table, table);
  EXPECT_EQ(run.Values, values);
  EXPECT_FALSE(run.Failure);
  EXPECT_EQ(ShellFiles(), std::vector<std::string>{"table.txt"});  // the window's: the batch run asked for nothing
  // The batch run wrote in a private folder and came back: the current
  // folder holds only the window's table.
  EXPECT_EQ(std::filesystem::current_path(), folder.Path());
  EXPECT_EQ(folder.List(), std::vector<std::string>{"table.txt"});
}

TEST_F(BatchAgainstWindowTest, EveryFormAndFieldAsTyped) {
  BatchOptions options;
  options.Formula = "K*sin(X) - 3";
  // With this K the sine exceeds 32767, the top of a signed word, so the comparison also covers
  // values out of range.
  options.K = "40000";
  options.Count = "23";
  options.Prefix = "ч";  // typed text becomes Windows-1251
  options.Separator = ";";
  options.PerLine = "5";
  options.Hex = false;
  options.Byte = false;
  options.Signed = true;
  const auto [table, values] = RunInWindow(options);
  const TableRun run = RunTable(options);
  EXPECT_EQ(run.Rejected, "");
  EXPECT_EQ(run.Table, table);
  // X starts at 0, so the first value is -3, and 65536 - 3 = 65533. The literal is split because
  // the digits would otherwise be read as part of the \xF7 escape.
  EXPECT_EQ(run.Table.substr(0, 7), "\xF7" "65533;");  // -3 as a signed word, in decimal
  // 23 values at 5 to a line make four full lines and one of three entries, which is ended too.
  EXPECT_EQ(std::count(run.Table.begin(), run.Table.end(), '\n'), 5);
  EXPECT_EQ(run.Values, values);
}

TEST_F(BatchAgainstWindowTest, AFormulaErrorKeepsTheValuesBeforeIt) {
  BatchOptions options;
  options.Formula = "1/(X-1)";
  options.From = "0";
  options.To = "2";
  options.Count = "4";
  const auto [table, values] = RunInWindow(options);
  const TableRun run = RunTable(options);
  EXPECT_EQ(run.Table, table);
  EXPECT_EQ(run.Table, "&00, &00, \r\n");  // -1 and -2 clamp to 0
  // X goes 0, 0.5, 1, so the results are 1/-1 = -1 and 1/-0.5 = -2 before the third pass divides
  // by zero.
  EXPECT_EQ(run.Values, (std::vector<double>{-1, -2}));
  ASSERT_TRUE(run.Failure);
  EXPECT_EQ(run.Failure->Shown, "! ошибка вычислений !");
  // The index counts from 0, so it equals the number of values produced before the failure.
  EXPECT_EQ(run.Failure->Index, 2u);
  // The failure reports the formula as evaluated, with X already replaced by the range expression
  // for pass 2 of 4.
  EXPECT_EQ(run.Failure->Formula, "1/(((1-(2)/(4))*(0)+((2)/(4))*(2))-1)");
  EXPECT_EQ(run.Failure->Place, "1:38");  // the closing parenthesis, where the division by 0 runs
}

TEST_F(BatchAgainstWindowTest, AFieldThatRefusesItsTextIsACommandLineError) {
  // RunInWindow normally removes the fixture's window; this test does not call it and has to do so
  // before RunTable builds its own.
  root.reset();
  ResetRuntime();
  BatchOptions options;
  options.PerLine = "abc";
  const TableRun run = RunTable(options);
  EXPECT_EQ(run.Rejected, "--per-line: the field does not take \"abc\" (it holds \"16\")");
  EXPECT_EQ(run.Table, "");
}

#ifdef VOSTREL_BATCH_PROGRAM

// The built program, run in a fresh folder without any display.
class BatchProgramTest : public ::testing::Test {
 protected:
  struct Outcome {
    int Exit = -1;
    std::string Out;
    std::string Err;
  };

  Outcome Run(const QStringList& arguments, const std::string& input = {}) {
    TestApplication();
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removed so that a desktop session on the test machine cannot hide a dependence on a display.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) environment.remove(name);
    process.setProcessEnvironment(environment);
    // Relative paths, the default table.txt among them, resolve inside the temporary folder.
    process.setWorkingDirectory(QString::fromStdString(folder.Path()));
    process.start(VOSTREL_BATCH_PROGRAM, arguments);
    EXPECT_TRUE(process.waitForStarted(20000));
    process.write(input.data(), static_cast<qint64>(input.size()));
    // Gives the program end of file; a run with --eval would otherwise keep waiting for more
    // formulas until the timeout.
    process.closeWriteChannel();
    EXPECT_TRUE(process.waitForFinished(60000));
    // An exit code means something only after a normal exit, so a crash is reported separately.
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }

  TempFolder folder;
};

TEST_F(BatchProgramTest, WritesTheTableIntoTheCurrentFolderOrAFileOrStandardOutput) {
  const Outcome plain = Run({});
  EXPECT_EQ(plain.Exit, 0);
  EXPECT_EQ(plain.Out, "");
  EXPECT_EQ(plain.Err, "");
  const std::string table = folder.Read("table.txt");
  EXPECT_EQ(table.substr(0, 20), "&80, &83, &86, &89, ");
  EXPECT_EQ(table.size(), 256u * 5 + 16 * 2 + 2);

  const Outcome piped = Run({"-o", "-"});
  EXPECT_EQ(piped.Exit, 0);
  EXPECT_EQ(piped.Out, table);  // the bytes unchanged, CR LF and all

  folder.MakeFolder("out");
  const Outcome named = Run({"--count", "3", "--dec", "-o", "out/t.txt"});
  EXPECT_EQ(named.Exit, 0);
  // Three values put X at 0, 2π/3 and 4π/3: 128, 238.85 and 17.15, rounded and padded to three
  // digits.
  EXPECT_EQ(folder.Read("out/t.txt"), "&128, &239, &017, \r\n");
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"out", "table.txt"}));  // nothing else left behind

  const Outcome values = Run({"--values", "--count", "4", "--formula", "X*2", "--to", "4"});
  EXPECT_EQ(values.Exit, 0);
  // The upper bound is not reached: from 0 to 4 in 4 steps gives X = 0, 1, 2, 3.
  EXPECT_EQ(values.Out, "0\n2\n4\n6\n");
}

TEST_F(BatchProgramTest, ExitCodesSayHowTheRunWent) {
  const Outcome failed = Run({"--formula", "1/(X-1)", "--to", "2", "--count", "4", "-o", "-"});
  EXPECT_EQ(failed.Exit, 1);
  // A failed run still delivers the entries finished before the error, while the message goes to
  // standard error.
  EXPECT_EQ(failed.Out, "&00, &00, \r\n");
  EXPECT_EQ(failed.Err,
            "vostrel-batch: ! ошибка вычислений ! at value 2, place 1:38 of the formula "
            "\"1/(((1-(2)/(4))*(0)+((2)/(4))*(2))-1)\"\n");

  // Only capital X and K are replaced, so the lower-case k is an unknown name at the first
  // character of the first pass.
  const Outcome syntax = Run({"--formula", "k*sin(x)", "--values"});
  EXPECT_EQ(syntax.Exit, 1);
  EXPECT_EQ(syntax.Out, "");
  EXPECT_NE(syntax.Err.find("! синтаксическая ошибка ! at value 0, place 1:1"), std::string::npos) << syntax.Err;

  // The first two are refused by the parser and the third by the window's field; all of them must
  // end with the same code and the usage text.
  for (const QStringList& wrong : {QStringList{"--bogus"}, QStringList{"--count"}, QStringList{"--per-line", "x"}}) {
    const Outcome usage = Run(wrong);
    EXPECT_EQ(usage.Exit, 2) << wrong.join(' ').toStdString();
    EXPECT_NE(usage.Err.find("Usage: vostrel-batch"), std::string::npos);
    EXPECT_EQ(usage.Out, "");
  }
  EXPECT_FALSE(folder.Exists("table.txt"));  // a wrong command line writes nothing

  // An output that cannot be opened has its own code, apart from formula failures (1) and usage
  // errors (2). Missing folders are not created.
  const Outcome nowhere = Run({"--count", "2", "-o", "missing/t.txt"});
  EXPECT_EQ(nowhere.Exit, 3);
  EXPECT_EQ(nowhere.Err, "vostrel-batch: cannot open missing/t.txt: No such file or directory\n");

  const Outcome help = Run({"--help"});
  EXPECT_EQ(help.Exit, 0);
  // Requested help goes to standard output, unlike the usage text after an error; rfind from
  // position 0 tests for a prefix.
  EXPECT_EQ(help.Out.rfind("Usage: vostrel-batch", 0), 0u);
}

TEST_F(BatchProgramTest, EvalReadsStandardInput) {
  const Outcome all = Run({"--eval"}, "2*pi\n%0/2\nsqrt(-1)\n");
  EXPECT_EQ(all.Exit, 1);
  // With --eval an error is the answer to its line, so it appears on standard output in sequence
  // and the exit code alone marks the failure.
  EXPECT_EQ(all.Out, "6.28318530717959\n3.14159265358979\nevaluation error at 1:8\n");
  // The doubled backslashes send the characters \r\n literally, so this is one input line holding
  // a two-line formula.
  EXPECT_EQ(Run({"--eval"}, "1\\r\\n+1\n").Out, "2\n");
  // No formulas means no failures, which counts as success.
  EXPECT_EQ(Run({"--eval"}, "").Exit, 0);
}

#endif  // VOSTREL_BATCH_PROGRAM

}  // namespace
}  // namespace vostrel::testing
