#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include <QCoreApplication>
#include <QProcess>
#include <QStandardPaths>

#include "batch/tool.h"
#include "batch/output.h"
#include "runtime/data.h"
#include "tests/files/temp_folder.h"
#include "tests/support/probes.h"

namespace vostrel::testing {
namespace {

TEST(BatchArgumentsTest, SettingsChoicesAndModes) {
  using Mode = BatchOptions::Mode;
  {
    const BatchOptions options = ParseBatchArguments({}).Options;
    EXPECT_EQ(options.Run, Mode::Table);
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
    EXPECT_EQ(options.Hex, false);
    EXPECT_EQ(options.Byte, false);
    EXPECT_TRUE(options.Signed);
    EXPECT_EQ(options.OutputPath(), "-");
  }
  EXPECT_EQ(ParseBatchArguments({"--values", "--count", "3"}).Options.Run, Mode::Values);
  EXPECT_EQ(ParseBatchArguments({"--values"}).Options.OutputPath(), "-");
  EXPECT_EQ(ParseBatchArguments({"--values", "-o", "v.txt"}).Options.OutputPath(), "v.txt");
  EXPECT_EQ(ParseBatchArguments({"--eval"}).Options.Run, Mode::Eval);
  {
    // The forms of the entries go to standard output unless told otherwise;
    // the options that make them again leave the output out.
    const BatchOptions options =
        ParseBatchArguments({"--dec", "--c-array", "old", "--k", "it's", "--c-array=lut", "-o", "t.h"}).Options;
    EXPECT_EQ(options.Written, BatchOptions::Form::CArray);
    EXPECT_EQ(options.ArrayName, "lut");
    EXPECT_EQ(options.OutputPath(), "t.h");
    EXPECT_EQ(options.Remade,
              (std::vector<std::string>{"--dec", "--c-array", "old", "--k", "it's", "--c-array=lut"}));
    EXPECT_EQ(ParseBatchArguments({"--c-array", "t"}).Options.OutputPath(), "-");
    EXPECT_EQ(ParseBatchArguments({"--binary"}).Options.OutputPath(), "-");
    EXPECT_EQ(ParseBatchArguments({"--binary", "--word"}).Options.Remade,
              (std::vector<std::string>{"--binary", "--word"}));
  }
  EXPECT_EQ(ParseBatchArguments({"--count", "5", "--help", "--bogus"}).Options.Run, Mode::Help);
  EXPECT_EQ(ParseBatchArguments({"-h"}).Options.Run, Mode::Help);
  EXPECT_EQ(ParseBatchArguments({"--count", "5", "--version", "--bogus"}).Options.Run, Mode::Version);
}

TEST(BatchArgumentsTest, TheOutputsFormsAndTheEndOfOptions) {
  const struct {
    std::vector<std::string_view> Arguments;
    std::string Output;
  } cases[] = {
      {{"-o", "t"}, "t"},
      {{"-ot"}, "t"},
      {{"-o-"}, "-"},
      {{"--output", "t"}, "t"},
      {{"--output=t"}, "t"},
      {{"--output=a=b"}, "a=b"},
      {{"--output", "--"}, "--"},  // a value, not the end of the options
      {{"-o", "-"}, "-"},
      {{"--output", "t", "--"}, "t"},
      {{"--"}, "table.txt"},
  };
  for (const auto& c : cases) {
    const ParsedArguments parsed = ParseBatchArguments(c.Arguments);
    EXPECT_EQ(parsed.Error, "") << c.Arguments[0];
    EXPECT_EQ(parsed.Options.OutputPath(), c.Output) << c.Arguments[0];
  }
  const ParsedArguments dashes = ParseBatchArguments({"--prefix", "--", "--separator=--", "--"});
  ASSERT_EQ(dashes.Error, "");
  EXPECT_EQ(*dashes.Options.Prefix, "--");
  EXPECT_EQ(*dashes.Options.Separator, "--");
}

TEST(BatchArgumentsTest, CommandLineErrorsSayWhatIsWrong) {
  const struct {
    std::vector<std::string_view> Arguments;
    std::string Error;
  } cases[] = {
      {{"--from"}, "--from needs a value"},
      {{"-o"}, "-o needs a value"},
      {{"-o", ""}, "-o needs a file name, or - for standard output"},
      {{"--output"}, "--output needs a value"},
      {{"--output="}, "--output needs a file name, or - for standard output"},
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--bogus=1"}, "unknown option \"--bogus=1\""},
      {{"--=x"}, "unknown option \"--=x\""},
      {{"-x"}, "unknown option \"-x\""},
      {{"-h1"}, "unknown option \"-h1\""},
      {{"table.txt"}, "unexpected argument \"table.txt\""},
      {{"-"}, "unexpected argument \"-\""},
      {{"--", "--count", "3"}, "unexpected argument \"--count\""},
      {{"--", "--"}, "unexpected argument \"--\""},
      {{"--", "--help"}, "unexpected argument \"--help\""},
      {{"--hex=1"}, "--hex takes no value"},
      {{"--version=1"}, "--version takes no value"},
      {{"--values", "--eval"}, "--values and --eval exclude each other"},
      {{"--eval", "--count", "3"}, "--eval reads its formulas from standard input; --count does not apply to it"},
      {{"--c-array"}, "--c-array needs a value"},
      {{"--c-array", "int"}, "--c-array: \"int\" is a C or C++ keyword"},
      {{"--c-array=1a"}, "--c-array: \"1a\" is not a C identifier"},
      {{"--binary=1"}, "--binary takes no value"},
      {{"--c-array", "t", "--binary"}, "--c-array and --binary exclude each other"},
      {{"--binary", "--values"}, "--binary writes the table's entries; --values does not combine with it"},
      {{"--values", "--asm", "t"}, "--asm writes the table's entries; --values does not combine with it"},
      {{"--asm", "t", "--c-array", "t"}, "--asm and --c-array exclude each other"},
      {{"--asm", "1t"}, "--asm: \"1t\" is not a label: a letter or _, then letters, digits and _"},
      {{"--asm", "t", "--syntax", "masm"}, "--syntax takes gas, nasm or ca65, not \"masm\""},
      {{"--syntax=nasm"}, "--syntax applies only to --asm"},
      {{"--c-array", "t", "--syntax", "gas"}, "--syntax applies only to --asm"},
      {{"--attribute", "PROGMEM", "--binary"}, "--attribute applies only to --c-array"},
      {{"--asm", "t", "--include", "x.h"}, "--include applies only to --c-array"},
      {{"--c-array", "t", "--include", "a>b"},
       "--include takes a header name without \">\", such as avr/pgmspace.h, not \"a>b\""},
      {{"--c-array", "t", "--include="}, "--include takes a header name without \">\", such as avr/pgmspace.h, not \"\""},
      {{"--c-array", "t", "--attribute", "A\nB"}, "--attribute: the text holds a control character"},
      {{"--float", "--c-array", "t"}, "--float applies only to --values --c-array, an array of the values as computed"},
      {{"--values", "--float"}, "--float applies only to --values --c-array, an array of the values as computed"},
      {{"--values", "--c-array", "t", "--prefix", "$"}, "--prefix does not apply to --c-array, which writes no table text"},
      {{"--c-array", "t", "--prefix", "$"}, "--prefix does not apply to --c-array, which writes no table text"},
      {{"--separator=,", "--binary"}, "--separator does not apply to --binary, which writes no table text"},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseBatchArguments(c.Arguments).Error, c.Error) << c.Arguments[0];
}

TEST(BatchArgumentsTest, TheFormsOfTheEntries) {
  const ParsedArguments array = ParseBatchArguments({"--c-array", "lut", "--attribute", "PROGMEM", "--include",
                                                     "avr/pgmspace.h", "--include=b.h", "--word"});
  ASSERT_EQ(array.Error, "");
  EXPECT_EQ(array.Options.Attribute, "PROGMEM");
  EXPECT_EQ(array.Options.Includes, (std::vector<std::string>{"avr/pgmspace.h", "b.h"}));
  const ParsedArguments reals = ParseBatchArguments({"--values", "--c-array", "w", "--float", "--attribute", "A"});
  ASSERT_EQ(reals.Error, "");
  EXPECT_EQ(reals.Options.Run, BatchOptions::Mode::Values);
  EXPECT_EQ(reals.Options.Written, BatchOptions::Form::CArray);
  EXPECT_TRUE(reals.Options.Float);
  EXPECT_EQ(reals.Options.OutputPath(), "-");
  for (const auto& [word, syntax] : {std::pair{"gas", AsmSyntax::Gas}, std::pair{"nasm", AsmSyntax::Nasm},
                                     std::pair{"ca65", AsmSyntax::Ca65}}) {
    const ParsedArguments assembler = ParseBatchArguments({"--syntax", word, "--asm", "lut"});
    ASSERT_EQ(assembler.Error, "") << word;
    EXPECT_EQ(assembler.Options.Written, BatchOptions::Form::Asm);
    EXPECT_EQ(assembler.Options.ArrayName, "lut");
    EXPECT_EQ(assembler.Options.Assembler, syntax);
    EXPECT_EQ(assembler.Options.OutputPath(), "-");
  }
  EXPECT_EQ(ParseBatchArguments({"--asm", "lut"}).Options.Assembler, AsmSyntax::Gas);
}

// A count is taken only as the plain decimal number the window reads as
// meant; any other text says how the window would read it.
TEST(BatchArgumentsTest, CountsMeanWhatTheySay) {
  for (const std::string_view good : {"0", "1", "256", "0256", "2147483647", "000000000000000000001"}) {
    const ParsedArguments parsed = ParseBatchArguments({"--count", good});
    EXPECT_EQ(parsed.Error, "") << good;
    EXPECT_EQ(*parsed.Options.Count, good);
  }
  const std::string head = "--count takes a plain decimal number from 0 to 2147483647, not ";
  const struct {
    std::string_view Text;
    std::string Problem;
  } cases[] = {
      {"1e6", "\"1e6\": the window would read it as 1; write --count 1000000"},
      {"4294967300", "\"4294967300\": the window would read it as 4; a run makes at most 2147483647 values"},
      {"99999999999999999999",
       "\"99999999999999999999\": the window would read it as 1661992959; a run makes at most 2147483647 values"},
      {"2147483648", "\"2147483648\": the window would read it as -2147483648; a run makes at most 2147483647 values"},
      {"-5", "\"-5\": the window would read it as -5, which makes no values; a count is 0 or more"},
      {"+256", "\"+256\": the window would read it as 256; write --count 256"},
      {" 256 ", "\" 256 \": the window would read it as 0; write --count 256"},
      {"256.0", "\"256.0\": the window would read it as 256; write --count 256"},
      {"2.5", "\"2.5\": the window would read it as 2; a count is a whole number"},
      {"", "\"\": the window would read it as 0; write the count in decimal digits, such as --count 256"},
      {"0x10", "\"0x10\": the window would read it as 0; write the count in decimal digits, such as --count 256"},
      {"inf", "\"inf\": the window would read it as 0; write the count in decimal digits, such as --count 256"},
      {"1\n", "a text of 2 bytes: the window would read it as 1; write --count 1"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CountProblem(c.Text), head + c.Problem) << c.Text;
    EXPECT_EQ(ParseBatchArguments({"--count", c.Text}).Error, head + c.Problem) << c.Text;
  }
  EXPECT_EQ(CountProblem(std::string(100, '9')), head + "a text of 100 bytes: the window would read it as " +
                                                     std::to_string(TextToInteger(std::string(100, '9'))) +
                                                     "; a run makes at most 2147483647 values");
}

// A pipe that holds text and then ends, to read formulas from.
FileDescriptor InputOf(std::string_view text) {
  int ends[2];
  EXPECT_EQ(::pipe2(ends, O_CLOEXEC), 0);
  const FileDescriptor writer(ends[1]);
  EXPECT_EQ(WriteAll(writer.Get(), text), 0);  // small enough for the pipe's buffer
  return FileDescriptor(ends[0]);
}

TEST(BatchEvalTest, OnePersistentFormulaElementPerInput) {
  ResetRuntime();
  // %0 reads the last successful result; after a failure it reads 0 (the
  // default value). \r and \n stand for CR and LF, so places span lines; a
  // CR ending the line is the line end, not part of the formula.
  const FileDescriptor in = InputOf(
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
  EXPECT_FALSE(EvalFormulas(in.Get(), out));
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

  // The last line needs no line feed.
  out.clear();
  EXPECT_TRUE(EvalFormulas(InputOf("2^10\n%0/4").Get(), out));
  EXPECT_EQ(out, "1024\n256\n");

  // A read that fails is not the end of the input.
  const FileDescriptor folder(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  out.clear();
  EXPECT_THROW(EvalFormulas(folder.Get(), out), std::system_error);
  ResetRuntime();
}

// A text the field would not hold as given: the per-line field takes only
// an integer, and no field a character Windows-1251 lacks, which the window
// would show as "?".
TEST(BatchRunTest, AFieldThatRefusesItsTextIsACommandLineError) {
  const PrivateFolder batchFolder;
  const struct {
    std::optional<std::string> BatchOptions::*Field;
    std::string Text;
    std::string Rejected;
  } cases[] = {
      {&BatchOptions::PerLine, "abc", "--per-line: the field does not take \"abc\" (it holds \"16\")"},
      {&BatchOptions::Formula, "K*中(X)",
       "--formula: \"中\" (U+4E2D) is not in Windows-1251, the code page of the fields and the table"},
      {&BatchOptions::Prefix, "0x😀",
       "--prefix: \"😀\" (U+1F600) is not in Windows-1251, the code page of the fields and the table"},
      {&BatchOptions::Separator, ",\xFF", "--separator: the text is not valid UTF-8"},
  };
  for (const auto& c : cases) {
    ResetRuntime();
    BatchOptions options;
    options.*c.Field = c.Text;
    const TableRun run = RunTable(options, batchFolder);
    EXPECT_EQ(run.Rejected, c.Rejected);
    EXPECT_FALSE(std::filesystem::exists(run.Output));  // nothing ran
  }
  // Cyrillic and the code page's other characters are taken.
  ResetRuntime();
  BatchOptions options;
  options.Prefix = "№«»";
  options.Count = "1";
  EXPECT_EQ(RunTable(options, batchFolder).Rejected, "");
  ResetRuntime();
}

// A formula error stops the run where the window stops it: the values
// before it, and the failure as the window shows it, with its value and place.
TEST(BatchRunTest, AFormulaErrorKeepsTheValuesBeforeIt) {
  ResetRuntime();
  const PrivateFolder batchFolder;
  BatchOptions options;
  options.Formula = "1/(X-1)";
  options.From = "0";
  options.To = "2";
  options.Count = "4";
  const TableRun run = RunTable(options, batchFolder);
  std::ifstream in(run.Output, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()),
            "&00, &00, \r\n");  // -1 and -2 clamp to 0
  EXPECT_EQ(run.Values, 2u);
  EXPECT_EQ(run.End, RunEnd::FormulaError);
  ASSERT_TRUE(run.Failure);
  EXPECT_EQ(run.Failure->Shown, "! ошибка вычислений !");
  EXPECT_EQ(run.Failure->Index, 2u);
  EXPECT_EQ(run.Failure->Formula, "1/(((1-(2)/(4))*(0)+((2)/(4))*(2))-1)");
  EXPECT_EQ(run.Failure->Place, "1:38");  // the closing parenthesis, where the division by 0 runs
  ResetRuntime();
}

#ifdef VOSTREL_BATCH_PROGRAM

// The built program, run in a fresh folder without any display, with a
// temporary folder of its own that must be empty again when it has ended.
class BatchProgramTest : public ::testing::Test {
 protected:
  // The locale the program runs under: the interface's language is English.
  QString language = "C.UTF-8";

  struct Outcome {
    int Exit = -1;
    std::string Out;
    std::string Err;
  };

  // inChild runs in the child process before the program starts (only
  // async-signal-safe calls: a resource limit, a closed descriptor).
  void Start(QProcess& process, const QStringList& arguments, std::function<void()> inChild = {}) {
    if (!QCoreApplication::instance()) {
      static int argc = 1;
      static char name[] = "batch_tests";
      static char* argv[] = {name, nullptr};
      new QCoreApplication(argc, argv);  // kept for the whole run, as Qt prefers
    }
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "XDG_RUNTIME_DIR"})
      environment.remove(name);
    for (const char* name : {"LANGUAGE", "LC_ALL", "LC_MESSAGES"}) environment.remove(name);
    environment.insert("LANG", language);
    environment.insert("TMPDIR", QString::fromStdString(temporary.Path()));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(QString::fromStdString(folder.Path()));
    if (inChild) process.setChildProcessModifier(std::move(inChild));
    process.start(VOSTREL_BATCH_PROGRAM, arguments);
    EXPECT_TRUE(process.waitForStarted(20000));
  }

  Outcome Finish(QProcess& process) {
    EXPECT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(temporary.List(), std::vector<std::string>{}) << "left behind in the temporary folder";
    return {process.exitCode(), process.readAllStandardOutput().toStdString(),
            process.readAllStandardError().toStdString()};
  }

  Outcome Run(const QStringList& arguments, const std::string& input = {}, std::function<void()> inChild = {}) {
    QProcess process;
    Start(process, arguments, std::move(inChild));
    process.write(input.data(), static_cast<qint64>(input.size()));
    process.closeWriteChannel();
    return Finish(process);
  }

  // A file's content, permissions and modification time, to compare.
  std::string State(const std::string& name) const {
    struct stat status {};
    EXPECT_EQ(::stat(folder.Path(name).c_str(), &status), 0) << name;
    return folder.Read(name) + "|" + std::to_string(status.st_mode) + "|" + std::to_string(status.st_mtim.tv_sec) +
           "." + std::to_string(status.st_mtim.tv_nsec);
  }
  // A file that a failed run must leave exactly as it is.
  void WritePrevious(const std::string& name) {
    folder.Write(name, "previous\n");
    const std::string path = folder.Path(name);
    ::chmod(path.c_str(), 0604);
    const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), old, 0);
  }

  TempFolder folder;
  TempFolder temporary;
};

// A descriptor that becomes readable when the process has ended.
FileDescriptor EndOf(qint64 pid) { return FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0))); }

// Waits, without a clock, until a program that runs with TMPDIR in folder
// has made its private folder there, and with table also begun the
// network's table in it. Watching starts when this is made, before the
// program starts.
class PrivateFolderWatch {
 public:
  explicit PrivateFolderWatch(std::filesystem::path folder)
      : folder_(std::move(folder)), watch_(::inotify_init1(IN_CLOEXEC)) {
    ::inotify_add_watch(watch_.Get(), folder_.c_str(), IN_CREATE);
  }

  // False when the program ended first.
  bool Await(qint64 pid, bool table) {
    const FileDescriptor program = EndOf(pid);
    for (;;) {
      std::error_code error;
      for (const auto& entry : std::filesystem::directory_iterator(folder_, error)) {
        if (!table) return true;
        ::inotify_add_watch(watch_.Get(), entry.path().c_str(), IN_CREATE);
        if (std::filesystem::exists(entry.path() / "table.txt", error)) return true;
      }
      pollfd waits[] = {{watch_.Get(), POLLIN, 0}, {program.Get(), POLLIN, 0}};
      if (::poll(waits, 2, 60000) <= 0 || waits[1].revents != 0) return false;
      char events[4096];
      if (::read(watch_.Get(), events, sizeof events) < 0) return false;
    }
  }

 private:
  std::filesystem::path folder_;
  FileDescriptor watch_;
};

TEST_F(BatchProgramTest, WritesTheTableIntoTheCurrentFolderOrAFileOrStandardOutput) {
  const Outcome plain = Run({});
  EXPECT_EQ(plain.Exit, 0);
  EXPECT_EQ(plain.Out, "");
  // The sine's top, K + K, rounds above 255.
  EXPECT_EQ(plain.Err, "vostrel-batch: warning: 7 of 256 values were outside 0..255 and were clamped\n");
  const std::string table = folder.Read("table.txt");
  EXPECT_EQ(table.substr(0, 20), "&80, &83, &86, &89, ");
  EXPECT_EQ(table.size(), 256u * 5 + 16 * 2 + 2);

  const Outcome piped = Run({"-o", "-"});
  EXPECT_EQ(piped.Exit, 0);
  EXPECT_EQ(piped.Out, table);  // the bytes unchanged, CR LF and all

  folder.MakeFolder("out");
  const Outcome named = Run({"--count", "3", "--dec", "--output=out/t.txt"});
  EXPECT_EQ(named.Exit, 0);
  EXPECT_EQ(folder.Read("out/t.txt"), "&128, &239, &017, \r\n");
  EXPECT_EQ(folder.List(), (std::vector<std::string>{"out", "table.txt"}));  // nothing else left behind
  EXPECT_EQ(folder.List("out"), std::vector<std::string>{"t.txt"});

  const Outcome values = Run({"--values", "--count", "4", "--formula", "X*2", "--to", "4"});
  EXPECT_EQ(values.Exit, 0);
  EXPECT_EQ(values.Out, "0\n2\n4\n6\n");
}

TEST_F(BatchProgramTest, ExitCodesSayHowTheRunWent) {
  const Outcome failed = Run({"--formula", "1/(X-1)", "--to", "2", "--count", "4", "-o", "-"});
  EXPECT_EQ(failed.Exit, 1);
  EXPECT_EQ(failed.Out, "");  // not even the values before the error
  // The formula as evaluated, with a caret under the place, and the place in what was typed.
  const std::string evaluated =
      "place 1:38 of the formula as evaluated, 1:8 of --formula:\n"
      "vostrel-batch:   1/(((1-(2)/(4))*(0)+((2)/(4))*(2))-1)\n"
      "vostrel-batch:                                        ^\n"
      "vostrel-batch: nothing was written to standard output\n";
  EXPECT_EQ(failed.Err, "vostrel-batch: evaluation error at value 2, " + evaluated);
  language = "ru_RU.UTF-8";  // the kind as the window shows it
  EXPECT_EQ(Run({"--formula", "1/(X-1)", "--to", "2", "--count", "4", "-o", "-"}).Err,
            "vostrel-batch: ! ошибка вычислений ! at value 2, " + evaluated);
  language = "C.UTF-8";

  const Outcome syntax = Run({"--formula", "k*sin(x)", "--values"});
  EXPECT_EQ(syntax.Exit, 1);
  EXPECT_EQ(syntax.Out, "");
  EXPECT_NE(syntax.Err.find("syntax error at value 0, place 1:1"), std::string::npos) << syntax.Err;
  // A place inside what X stands for, or inside K.
  EXPECT_TRUE(Run({"--from", "2*", "--values"}).Err.starts_with(
      "vostrel-batch: syntax error at value 0, place 1:27 of the formula as evaluated, inside what X stands for "
      "(--from, --to, --count):\n"));
  EXPECT_TRUE(Run({"--k", "2+)", "--values"}).Err.starts_with(
      "vostrel-batch: syntax error at value 0, place 1:3 of the formula as evaluated, inside what K stands for "
      "(--k):\n"));

  // A wrong command line: one line says what is wrong, one where to read more.
  const struct {
    QStringList Arguments;
    std::string Why;
  } wrong[] = {
      {{"--bogus"}, "unknown option \"--bogus\""},
      {{"--count"}, "--count needs a value"},
      {{"--", "x"}, "unexpected argument \"x\""},
      {{"--bogus\n--help"}, "unknown option \"--bogus\\n--help\""},  // the line feed escaped
      {{"--per-line", "x"}, "--per-line: the field does not take \"x\" (it holds \"16\")"},  // found by the field
      {{"--formula", "K*中(X)"},
       "--formula: \"中\" (U+4E2D) is not in Windows-1251, the code page of the fields and the table"},
  };
  for (const auto& c : wrong) {
    const Outcome usage = Run(c.Arguments);
    EXPECT_EQ(usage.Exit, 2) << c.Why;
    EXPECT_EQ(usage.Err, "vostrel-batch: " + c.Why + "\nTry 'vostrel-batch --help' for more information.\n");
    EXPECT_EQ(usage.Out, "");
  }
  EXPECT_EQ(folder.List(), std::vector<std::string>{});  // a wrong command line writes nothing

  const Outcome nowhere = Run({"--count", "2", "-o", "missing/t.txt"});
  EXPECT_EQ(nowhere.Exit, 3);
  EXPECT_EQ(nowhere.Err, "vostrel-batch: cannot write missing/t.txt: cannot create a temporary file in " +
                             folder.Path("missing") +
                             ": No such file or directory\n"
                             "vostrel-batch: missing/t.txt was not created\n");

  const struct {
    QStringList Arguments;
    std::string_view Out;
  } printed[] = {
      {{"--help"}, BatchUsage()},
      {{"-h", "--bogus"}, BatchUsage()},
      {{"--version"}, "vostrel-batch " VOSTREL_VERSION "\n"},
  };
  for (const auto& c : printed) {
    const Outcome outcome = Run(c.Arguments);
    EXPECT_EQ(outcome.Exit, 0) << c.Arguments[0].toStdString();
    EXPECT_EQ(outcome.Out, c.Out);
    EXPECT_EQ(outcome.Err, "");
  }
}

// A run that fails leaves the output file exactly as it was: a formula
// error part-way, the private table cut by a full disk (a file-size limit,
// which must not kill the program either), running out of memory.
TEST_F(BatchProgramTest, AFailedRunLeavesTheOutputAsItWas) {
  const auto fileSize = [](rlim_t bytes) {
    return [bytes] {
      const rlimit limit{bytes, bytes};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    };
  };
  const QStringList error{"--formula", "1/(X-1)", "--to", "2", "--count", "4"};
  const struct {
    QStringList Arguments;
    std::function<void()> InChild;
    int Exit;
    std::string Why;
  } cases[] = {
      {error, {}, 1, "vostrel-batch: evaluation error at value 2"},
      {error + QStringList{"--values"}, {}, 1, "vostrel-batch: evaluation error at value 2"},
      {{"--count", "2000"}, fileSize(4096), 3,
       "vostrel-batch: the table could not be written completely in a temporary folder under " + temporary.Path()},
      // Cut after the table's lines have gone to the disk in blocks for a while.
      {{"--count", "200000", "--jobs", "1"}, fileSize(300000), 3,
       "vostrel-batch: the table could not be written completely in a temporary folder under " + temporary.Path()},
      // The table fits, its values (three times as long) do not.
      {{"--count", "2000", "--values"}, fileSize(16384), 3,
       "vostrel-batch: cannot write " + temporary.Path() + "/vostrel-batch-"},
  };
  WritePrevious("out.txt");
  const std::string previous = State("out.txt");
  for (const auto& c : cases) {
    const Outcome outcome = Run(c.Arguments + QStringList{"-o", "out.txt"}, {}, c.InChild);
    EXPECT_EQ(outcome.Exit, c.Exit) << c.Arguments.join(' ').toStdString();
    EXPECT_EQ(outcome.Err.rfind(c.Why, 0), 0u) << outcome.Err;
    EXPECT_TRUE(outcome.Err.ends_with("\nvostrel-batch: out.txt was left unchanged\n")) << outcome.Err;
    EXPECT_EQ(State("out.txt"), previous);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"out.txt"});  // no temporary file left
  }
}

// Where no worker can be started (here /proc, through which the tool starts
// itself again, is hidden from it), a run that would be split stays whole:
// the same table, messages and exit code as a run in one process.
TEST_F(BatchProgramTest, ARunWhoseWorkersCannotStartStaysWhole) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer cannot run without /proc";
#endif
  const Outcome whole = Run({"--count", "30000", "--jobs", "1", "-o", "out.txt"});
  const std::string table = folder.Read("out.txt");
  std::filesystem::remove(folder.Path("out.txt"));
  const Outcome hidden = Run({"--count", "30000", "--jobs", "3", "-o", "out.txt"}, {}, [] {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("none", "/proc", "tmpfs", 0, nullptr) != 0)
      ::_exit(77);
  });
  if (hidden.Exit == 77) GTEST_SKIP() << "no mount namespace to hide /proc in";
  EXPECT_EQ(hidden.Exit, whole.Exit);
  EXPECT_EQ(hidden.Err, whole.Err);
  EXPECT_EQ(folder.Read("out.txt"), table);
}

TEST_F(BatchProgramTest, RunningOutOfMemoryIsExitFour) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
  // Every X becomes the first X's text, 15 000 K's, and every K 30 000
  // digits: the formula of the first value alone would take 1.8 GB. Qt
  // starts within the limit.
  std::string manyK = "K";
  for (int i = 1; i < 15000; ++i) manyK += "+K";
  const QStringList arguments{"--formula", "X+X+X+X", "--from", QString::fromStdString(manyK), "--k",
                              "1" + QString(29999, '0'), "-o", "out.txt"};
  WritePrevious("out.txt");
  const std::string previous = State("out.txt");
  const Outcome outcome = Run(arguments, {}, [] {
    const rlimit limit{rlim_t{1} << 30, rlim_t{1} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(outcome.Exit, 4);
  EXPECT_EQ(outcome.Err, "vostrel-batch: out of memory after 0 values\nvostrel-batch: out.txt was left unchanged\n");
  EXPECT_EQ(State("out.txt"), previous);
  EXPECT_EQ(folder.List(), std::vector<std::string>{"out.txt"});
}

// Under a memory limit that leaves no room for a thread's stack, a run
// needs none: nothing is painted, so nothing waits for a thread to paint.
TEST_F(BatchProgramTest, ARunNeedsNoThreads) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit leaves";
#endif
  const Outcome outcome = Run({"--count", "4", "-o", "-"}, {}, [] {
    const rlimit limit{100'000'000, 100'000'000};
    ::setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(outcome.Exit, 0) << outcome.Err;
  EXPECT_EQ(outcome.Out, "&80, &FF, &80, &00, \r\n");
}

// Too few descriptors for Qt to start its platform: Qt's fatal message,
// then the end of an output not written, with nothing left behind.
TEST_F(BatchProgramTest, TooFewDescriptorsLeaveNothingBehind) {
  const Outcome outcome = Run({"--count", "4", "-o", "out.txt"}, {}, [] {
    const rlimit limit{7, 7};
    ::setrlimit(RLIMIT_NOFILE, &limit);
  });
  EXPECT_EQ(outcome.Exit, 3);
  EXPECT_TRUE(outcome.Err.ends_with("\nvostrel-batch: out.txt was not created\n")) << outcome.Err;
  EXPECT_EQ(folder.List(), std::vector<std::string>{});
}

// A stop signal mid-run, or before the run has begun, ends the program with
// 128 + its number; the private folder goes and the output stays as it was.
TEST_F(BatchProgramTest, AStopSignalLeavesNothingBehind) {
  const struct {
    int Signal;
    bool MidRun;
    std::string Name;
  } cases[] = {{SIGTERM, true, "Terminated"},
               {SIGINT, true, "Interrupt"},
               {SIGHUP, false, "Hangup"},
               {SIGQUIT, true, "Quit"},
               {SIGXCPU, true, "CPU time limit exceeded"},
               {SIGUSR1, true, "User defined signal 1"},
               {SIGUSR2, false, "User defined signal 2"},
               {SIGALRM, true, "Alarm clock"},
               {SIGRTMIN, true, "Real-time signal 0"}};
  WritePrevious("out.txt");
  const std::string previous = State("out.txt");
  for (const auto& c : cases) {
    QProcess process;
    PrivateFolderWatch watch(temporary.Path());
    Start(process, {"--count", "50000000", "-o", "out.txt"});
    ASSERT_TRUE(watch.Await(process.processId(), c.MidRun)) << c.Name;
    ::kill(static_cast<pid_t>(process.processId()), c.Signal);
    const Outcome outcome = Finish(process);
    EXPECT_EQ(outcome.Exit, 128 + c.Signal);
    EXPECT_EQ(outcome.Err, "vostrel-batch: stopped by signal " + std::to_string(c.Signal) + " (" + c.Name +
                               ")\nvostrel-batch: out.txt was left unchanged\n");
    EXPECT_EQ(State("out.txt"), previous);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"out.txt"});
  }
}

// After the run: the output goes into a pipe nobody reads, and the program
// waits in a write when the signal comes.
TEST_F(BatchProgramTest, AStopSignalWhileTheOutputIsWrittenStopsTheWriting) {
  const std::string pipe = folder.Path("out.pipe");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
  const FileDescriptor reader(::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  QProcess process;
  Start(process, {"--count", "300000", "-o", "out.pipe"});  // a table of two reads and more
  const FileDescriptor program = EndOf(process.processId());
  pollfd waits[] = {{reader.Get(), POLLIN, 0}, {program.Get(), POLLIN, 0}};
  ASSERT_EQ(::poll(waits, 2, 60000), 1);
  ASSERT_NE(waits[0].revents & POLLIN, 0);
  ::kill(static_cast<pid_t>(process.processId()), SIGTERM);
  // Read what comes until the program has gone, so that a write it had
  // just begun cannot keep it waiting.
  ::fcntl(reader.Get(), F_SETFL, 0);
  std::size_t received = 0;
  char bytes[65536];
  for (ssize_t got; (got = ::read(reader.Get(), bytes, sizeof bytes)) > 0;) received += static_cast<std::size_t>(got);
  const Outcome outcome = Finish(process);
  EXPECT_EQ(outcome.Exit, 128 + SIGTERM);
  EXPECT_EQ(outcome.Err,
            "vostrel-batch: stopped by signal 15 (Terminated)\nvostrel-batch: out.pipe got only part of the output\n");
  EXPECT_LT(received, 300000u * 5);  // less than the numbers alone
}

TEST_F(BatchProgramTest, AClosedStandardOutputCannotBeWritten) {
  const auto closeOutput = [] { ::close(STDOUT_FILENO); };
  for (const QStringList& arguments : {QStringList{"--count", "3", "-o", "-"}, QStringList{"--values"},
                                       QStringList{"--help"}, QStringList{"--version"}}) {
    const Outcome outcome = Run(arguments, {}, closeOutput);
    EXPECT_EQ(outcome.Exit, 3) << arguments.join(' ').toStdString();
    EXPECT_EQ(outcome.Err,
              "vostrel-batch: cannot write standard output: Bad file descriptor\n"
              "vostrel-batch: nothing was written to standard output\n");
  }
}

// A current folder that was removed meanwhile is no obstacle to an output
// named absolutely, or to standard output.
TEST_F(BatchProgramTest, ARemovedCurrentFolderIsNoObstacle) {
  const std::string gone = folder.Path("gone");
  const auto inRemovedFolder = [gone] {
    ::mkdir(gone.c_str(), 0700);
    if (::chdir(gone.c_str()) == 0) ::rmdir(gone.c_str());
  };
  const Outcome toStandardOutput = Run({"--count", "2", "-o", "-"}, {}, inRemovedFolder);
  EXPECT_EQ(toStandardOutput.Exit, 0) << toStandardOutput.Err;
  EXPECT_EQ(toStandardOutput.Out, "&80, &80, \r\n");
  const Outcome toAFile = Run({"--count", "2", "-o", QString::fromStdString(folder.Path("t.txt"))}, {}, inRemovedFolder);
  EXPECT_EQ(toAFile.Exit, 0) << toAFile.Err;
  EXPECT_EQ(folder.Read("t.txt"), "&80, &80, \r\n");
}

// However long X and K make the formula, its message shows only a stretch
// around the place, and what the formula holds that is not printable is
// escaped, so that the formula stays on one short line.
TEST_F(BatchProgramTest, AFormulaErrorIsShownAroundItsPlaceOnOneLine) {
  QString ones;
  for (int i = 0; i < 100; ++i) ones += "1+";
  const Outcome outcome = Run({"--formula", ones + "\a+1+" + ones + "1", "--values"});
  EXPECT_EQ(outcome.Exit, 1);
  std::string around = "[140 characters left out]";
  for (int i = 0; i < 30; ++i) around += "1+";
  around += "\\x07+1+";
  for (int i = 0; i < 28; ++i) around += "1+";
  around += "[145 characters left out]";
  EXPECT_EQ(outcome.Err,
            "vostrel-batch: syntax error at value 0, place 1:201 of the formula as evaluated, 1:201 of --formula:\n"
            "vostrel-batch:   " + around + "\n" +
            "vostrel-batch:   " + std::string(25 + 60, ' ') + "^\n"
            "vostrel-batch: nothing was written to standard output\n");
}

TEST_F(BatchProgramTest, EvalReadsStandardInput) {
  const Outcome all = Run({"--eval"}, "2*pi\n%0/2\nsqrt(-1)\n");
  EXPECT_EQ(all.Exit, 1);
  EXPECT_EQ(all.Out, "6.28318530717959\n3.14159265358979\nevaluation error at 1:8\n");
  EXPECT_EQ(Run({"--eval"}, "1\\r\\n+1\n").Out, "2\n");
  EXPECT_EQ(Run({"--eval"}, "").Exit, 0);
}

// Standard input that cannot be read (a folder, closed, open only for
// writing) or a line too long for memory: the old output stays.
TEST_F(BatchProgramTest, EvalFailsWhenItsInputCannotBeRead) {
  WritePrevious("out.txt");
  const std::string previous = State("out.txt");
  const struct {
    std::function<void()> InChild;
    std::string Reason;
  } cases[] = {
      {[] { ::dup2(::open("/", O_RDONLY | O_DIRECTORY), STDIN_FILENO); }, "Is a directory"},
      {[] { ::close(STDIN_FILENO); }, "Bad file descriptor"},
      {[] { ::dup2(::open("/dev/null", O_WRONLY), STDIN_FILENO); }, "Bad file descriptor"},
  };
  for (const auto& c : cases) {
    const Outcome outcome = Run({"--eval", "-o", "out.txt"}, "2+2\n", c.InChild);
    EXPECT_EQ(outcome.Exit, 3) << c.Reason;
    EXPECT_EQ(outcome.Err, "vostrel-batch: cannot read standard input: " + c.Reason +
                               "\nvostrel-batch: out.txt was left unchanged\n");
    EXPECT_EQ(State("out.txt"), previous);
  }
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer reserves more address space than the limit leaves
  const Outcome outcome = Run({"--eval", "-o", "out.txt"}, std::string(300'000'000, '1') + "\n2+2\n", [] {
    const rlimit limit{rlim_t{1} << 28, rlim_t{1} << 28};
    ::setrlimit(RLIMIT_AS, &limit);
  });
  EXPECT_EQ(outcome.Exit, 4);
  EXPECT_EQ(outcome.Err, "vostrel-batch: out of memory after 0 formulas\nvostrel-batch: out.txt was left unchanged\n");
  EXPECT_EQ(State("out.txt"), previous);
#endif
}

// The numbers a table holds, as the values they mean: the entries of the
// default markup ("&" before, ", " after each), signed ones back from two's
// complement.
std::vector<long> TableNumbers(const std::string& table, bool hex, bool word, bool isSigned) {
  std::vector<long> numbers;
  for (std::size_t at = 0; (at = table.find('&', at)) != std::string::npos;) {
    const std::size_t end = table.find(", ", at);
    long value = std::stol(table.substr(at + 1, end - at - 1), nullptr, hex ? 16 : 10);
    const long range = word ? 65536 : 256;
    if (isSigned && value >= range / 2) value -= range;
    numbers.push_back(value);
    at = end;
  }
  return numbers;
}

// The entries of a C array's braces, read as C reads them (so an octal
// literal would read wrong); "(-A - 1)" is the most negative word.
std::vector<long> CArrayNumbers(const std::string& text) {
  std::vector<long> numbers;
  const std::size_t open = text.find("= {\n");
  const std::size_t close = text.rfind("};\n");
  if (open == std::string::npos || close == std::string::npos) return numbers;
  std::istringstream entries(text.substr(open + 4, close - open - 4));
  for (std::string entry; std::getline(entries, entry, ',');) {
    std::istringstream word(entry);
    std::string literal;
    if (!(word >> literal)) continue;
    const bool lessOne = literal.starts_with('(');
    numbers.push_back(std::stol(literal.substr(lessOne ? 1 : 0), nullptr, 0) - (lessOne ? 1 : 0));
  }
  return numbers;
}

// The values of a raw table, as the values they mean.
std::vector<long> BinaryNumbers(const std::string& bytes, bool word, bool isSigned) {
  std::vector<long> numbers;
  const std::size_t size = word ? 2 : 1;
  for (std::size_t at = 0; at + size <= bytes.size(); at += size) {
    long value = static_cast<unsigned char>(bytes[at]);
    if (word) value |= static_cast<long>(static_cast<unsigned char>(bytes[at + 1])) << 8;
    const long range = word ? 65536 : 256;
    if (isSigned && value >= range / 2) value -= range;
    numbers.push_back(value);
  }
  return numbers;
}

struct TableKind {
  bool Hex, Word, Signed;
  QStringList Options() const {
    QStringList options{Hex ? "--hex" : "--dec", Word ? "--word" : "--byte"};
    if (Signed) options << "--signed";
    return options;
  }
  std::string Name() const { return Options().join(' ').toStdString(); }
};

std::vector<TableKind> EveryKind() {
  std::vector<TableKind> kinds;
  for (const bool hex : {true, false})
    for (const bool word : {false, true})
      for (const bool isSigned : {false, true}) kinds.push_back({hex, word, isSigned});
  return kinds;
}

// Values beyond the signed range of each width both ways, so that the
// clamps and both signs show, 7 to a line.
QStringList Spread(const TableKind& kind) {
  return {"--formula", "K*sin(X)", "--k", kind.Word ? "40000" : "200", "--count", "37", "--per-line", "7"};
}

TEST_F(BatchProgramTest, TheCArrayAndTheBytesHoldTheTablesNumbers) {
  for (const TableKind& kind : EveryKind()) {
    SCOPED_TRACE(kind.Name());
    const QStringList options = Spread(kind) + kind.Options();
    const Outcome table = Run(options + QStringList{"-o", "-"});
    ASSERT_EQ(table.Exit, 0) << table.Err;
    const std::vector<long> numbers = TableNumbers(table.Out, kind.Hex, kind.Word, kind.Signed);
    ASSERT_EQ(numbers.size(), 37u);
    EXPECT_NE(std::ranges::find(numbers, kind.Signed ? (kind.Word ? -32768 : -128) : 0), numbers.end());

    const Outcome array = Run(options + QStringList{"--c-array", "lut"});
    EXPECT_EQ(array.Exit, 0) << array.Err;
    EXPECT_EQ(CArrayNumbers(array.Out), numbers);
    // Cut where the table cut: 7 entries a line, the last one the rest.
    const auto lines = std::count(array.Out.begin(), array.Out.end(), '\n');
    EXPECT_EQ(lines, 5 + 6 + 2);
    EXPECT_NE(array.Out.find("\n    " + std::string(kind.Hex ? "0x" : "")), std::string::npos);

    const Outcome bytes = Run(options + QStringList{"--binary"});
    EXPECT_EQ(bytes.Exit, 0) << bytes.Err;
    EXPECT_EQ(BinaryNumbers(bytes.Out, kind.Word, kind.Signed), numbers);
  }
}

TEST_F(BatchProgramTest, TheCArraysHeadAndItsOddSizes) {
  const Outcome sine = Run({"--c-array", "sine"});
  EXPECT_EQ(sine.Exit, 0);
  EXPECT_TRUE(sine.Out.starts_with("/* made by vostrel-batch " VOSTREL_VERSION
                                   ": vostrel-batch --c-array sine */\n"
                                   "#ifndef SINE_H\n"
                                   "#define SINE_H\n"
                                   "#include <stdint.h>\n"
                                   "static const uint8_t sine[256] = {\n"
                                   "    0x80, 0x83, 0x86, "))
      << sine.Out;
  EXPECT_EQ(std::count(sine.Out.begin(), sine.Out.end(), '\n'), 5 + 16 + 2);
  EXPECT_EQ(sine.Out.find('\r'), std::string::npos);

  const Outcome one = Run({"--count", "1", "--formula", "X-1", "--k", "K*/2", "--signed", "--dec", "--c-array", "t"});
  EXPECT_EQ(one.Exit, 0) << one.Err;
  // The comment repeats the options as given.
  EXPECT_EQ(one.Out, "/* made by vostrel-batch " VOSTREL_VERSION
                     ": vostrel-batch --count 1 --formula X-1 --k 'K*'/'2' --signed --dec --c-array t */\n"
                     "#ifndef T_H\n"
                     "#define T_H\n"
                     "#include <stdint.h>\n"
                     "static const int8_t t[1] = {\n"
                     "    -1\n"
                     "};\n"
                     "#endif /* T_H */\n");

  // The largest table a 16-bit index reaches, in both forms.
  const QStringList big{"--count", "65536", "--word", "--signed", "--dec", "--k", "40000"};
  const Outcome bigTable = Run(big + QStringList{"-o", "-"});
  const std::vector<long> bigNumbers = TableNumbers(bigTable.Out, false, true, true);
  ASSERT_EQ(bigNumbers.size(), 65536u);
  const Outcome bigArray = Run(big + QStringList{"--c-array", "t"});
  EXPECT_NE(bigArray.Out.find("\nstatic const int16_t t[65536] = {\n"), std::string::npos);
  EXPECT_EQ(CArrayNumbers(bigArray.Out), bigNumbers);
  EXPECT_EQ(BinaryNumbers(Run(big + QStringList{"--binary"}).Out, true, true), bigNumbers);

  // No values: C has no array of none, so there is nothing to write.
  WritePrevious("out.h");
  const std::string previous = State("out.h");
  const Outcome none = Run({"--count", "0", "--c-array", "t", "-o", "out.h"});
  EXPECT_EQ(none.Exit, 2);
  EXPECT_EQ(none.Err,
            "vostrel-batch: --c-array: no entries, and C has no empty array\n"
            "Try 'vostrel-batch --help' for more information.\n");
  EXPECT_EQ(State("out.h"), previous);
  const Outcome noBytes = Run({"--count", "0", "--binary", "-o", "-"});
  EXPECT_EQ(noBytes.Exit, 0);
  EXPECT_EQ(noBytes.Out, "");

  // A formula error part-way: nothing written, the old file as it was.
  for (const QStringList& form : {QStringList{"--c-array", "t"}, QStringList{"--binary"}}) {
    const Outcome failed = Run(QStringList{"--formula", "1/(X-1)", "--to", "2", "--count", "4", "-o", "out.h"} + form);
    EXPECT_EQ(failed.Exit, 1);
    EXPECT_TRUE(failed.Err.ends_with("\nvostrel-batch: out.h was left unchanged\n")) << failed.Err;
    EXPECT_EQ(State("out.h"), previous);
  }
  EXPECT_EQ(folder.List(), std::vector<std::string>{"out.h"});
}

TEST_F(BatchProgramTest, RawBytesAreNeverWrittenToATerminal) {
  const FileDescriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(terminal.Open());
  ASSERT_EQ(::grantpt(terminal.Get()), 0);
  ASSERT_EQ(::unlockpt(terminal.Get()), 0);
  const FileDescriptor screen(::open(::ptsname(terminal.Get()), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(screen.Open());
  const int screenFd = screen.Get();
  const Outcome outcome = Run({"--count", "4", "--binary"}, {}, [screenFd] { ::dup2(screenFd, STDOUT_FILENO); });
  EXPECT_EQ(outcome.Exit, 2);
  EXPECT_EQ(outcome.Err,
            "vostrel-batch: --binary does not write to a terminal: give -o FILE, or redirect standard output\n"
            "Try 'vostrel-batch --help' for more information.\n");
}

// Runs a toolchain's program in folder, which must succeed, and gives its standard output.
std::string RunTool(const std::string& folder, const QString& program, const QStringList& arguments) {
  QProcess process;
  process.setWorkingDirectory(QString::fromStdString(folder));
  process.start(program, arguments);
  EXPECT_TRUE(process.waitForFinished(60000));
  const std::string err = process.readAllStandardError().toStdString();
  EXPECT_EQ(process.exitCode(), 0) << program.toStdString() << " " << arguments.join(' ').toStdString() << "\n"
                                   << err;
  return process.readAllStandardOutput().toStdString();
}

// The programs a test needs, or the names of those missing.
std::string Missing(const QStringList& programs) {
  QStringList missing;
  for (const QString& program : programs) {
    if (QStandardPaths::findExecutable(program).isEmpty()) missing << program;
  }
  return missing.join(", ").toStdString();
}

// The C array compiles as C99 and as C++17, with every warning an error,
// and the raw bytes link into a program with the assembler's .incbin; a
// program that prints either prints the table's numbers.
TEST_F(BatchProgramTest, TheFormsCompileAndLink) {
  const QString gcc = QStandardPaths::findExecutable("gcc");
  const QString gxx = QStandardPaths::findExecutable("g++");
  if (gcc.isEmpty() || gxx.isEmpty()) GTEST_SKIP() << "gcc and g++ are needed";
  const std::string print =
      "#include <stdio.h>\n"
      "#include \"lut.h\"\n"
      "int main(void) {\n"
      "  for (unsigned i = 0; i < sizeof lut / sizeof lut[0]; ++i) printf(\"%ld\\n\", (long)lut[i]);\n"
      "  return 0;\n"
      "}\n";
  folder.Write("print.c", print);
  folder.Write("print.cpp", print);
  // The bytes between two labels, read as the array type given with -DENTRY.
  folder.Write("bytes.S",
               "  .section .rodata\n"
               "  .balign 2\n"
               "  .globl lut_bytes, lut_end\n"
               "lut_bytes:\n"
               "  .incbin \"lut.bin\"\n"
               "lut_end:\n"
               "  .section .note.GNU-stack,\"\",@progbits\n");
  folder.Write("print-bytes.c",
               "#include <stdint.h>\n"
               "#include <stdio.h>\n"
               "extern const ENTRY lut_bytes[];\n"
               "extern const ENTRY lut_end[];\n"
               "int main(void) {\n"
               "  for (const ENTRY* entry = lut_bytes; entry < lut_end; ++entry) printf(\"%ld\\n\", (long)*entry);\n"
               "  return 0;\n"
               "}\n");
  const auto runTool = [this](const QString& program, const QStringList& arguments) {
    return RunTool(folder.Path(), program, arguments);
  };
  for (const TableKind& kind : EveryKind()) {
    SCOPED_TRACE(kind.Name());
    const QStringList options = Spread(kind) + kind.Options();
    const Outcome table = Run(options + QStringList{"-o", "-"});
    std::string expected;
    for (const long number : TableNumbers(table.Out, kind.Hex, kind.Word, kind.Signed))
      expected += std::to_string(number) + "\n";
    ASSERT_EQ(Run(options + QStringList{"--c-array", "lut", "-o", "lut.h"}).Exit, 0);
    ASSERT_EQ(Run(options + QStringList{"--binary", "-o", "lut.bin"}).Exit, 0);
    const QStringList strict{"-Wall", "-Wextra", "-Wpedantic", "-Werror", "-o"};
    runTool(gcc, QStringList{"-std=c99"} + strict + QStringList{"print-c", "print.c"});
    runTool(gxx, QStringList{"-std=c++17"} + strict + QStringList{"print-cpp", "print.cpp"});
    const QString entry = QString("-DENTRY=") + (kind.Signed ? "int" : "uint") + (kind.Word ? "16_t" : "8_t");
    runTool(gcc, QStringList{"-std=c99", entry} + strict + QStringList{"print-bytes", "print-bytes.c", "bytes.S"});
    EXPECT_EQ(runTool(folder.Path("print-c").c_str(), {}), expected);
    EXPECT_EQ(runTool(folder.Path("print-cpp").c_str(), {}), expected);
    EXPECT_EQ(runTool(folder.Path("print-bytes").c_str(), {}), expected);
  }
}

// Standard output named as a file is written itself, as "-" writes it: a
// shell's ">>" keeps what the file held, and a group's shared descriptor
// keeps the lines before and after.
TEST_F(BatchProgramTest, DevStdoutWritesTheDescriptorItself) {
  const std::string table = Run({"--count", "4", "--k", "100", "-o", "-"}).Out;
  const std::string log = folder.Path("log.txt");
  for (const bool append : {true, false}) {
    folder.Write("log.txt", "before\n");
    const Outcome outcome = Run({"--count", "4", "--k", "100", "-o", "/dev/stdout"}, {}, [&log, append] {
      const int fd = ::open(log.c_str(), O_WRONLY | (append ? O_APPEND : 0));
      ::lseek(fd, 0, SEEK_END);
      ::dup2(fd, STDOUT_FILENO);
      ::close(fd);
    });
    EXPECT_EQ(outcome.Exit, 0);
    EXPECT_EQ(outcome.Err, "");
    EXPECT_EQ(folder.Read("log.txt"), "before\n" + table);
    EXPECT_EQ(folder.List(), std::vector<std::string>{"log.txt"});
  }
}

// Raw bytes refuse the terminal they would reach, however it is named.
TEST_F(BatchProgramTest, RawBytesRefuseATerminalNamedAsAFile) {
  const FileDescriptor terminal(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(terminal.Open());
  ASSERT_EQ(::grantpt(terminal.Get()), 0);
  ASSERT_EQ(::unlockpt(terminal.Get()), 0);
  const std::string device = ::ptsname(terminal.Get());
  const FileDescriptor screen(::open(device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC));
  ASSERT_TRUE(screen.Open());
  const int screenFd = screen.Get();
  // The terminal is standard output and the session's own terminal.
  const auto onTerminal = [screenFd] {
    ::setsid();
    ::ioctl(screenFd, TIOCSCTTY, 0);
    ::dup2(screenFd, STDOUT_FILENO);
  };
  for (const std::string& name : {std::string("/dev/stdout"), std::string("/dev/tty"), device}) {
    const Outcome outcome = Run({"--count", "4", "--binary", "-o", QString::fromStdString(name)}, {}, onTerminal);
    EXPECT_EQ(outcome.Exit, 2) << name;
    EXPECT_EQ(outcome.Err,
              "vostrel-batch: --binary does not write to a terminal: give -o FILE, or redirect standard output\n"
              "Try 'vostrel-batch --help' for more information.\n")
        << name;
  }
}

// Where int has 16 bits (AVR), the C array of every kind still compiles
// without a warning as C99, C++11 and C++14; and a table in flash, read
// with pgm_read_word, links for an ATmega328p with the table in flash,
// not in the RAM's .data.
TEST_F(BatchProgramTest, AvrTakesTheArraysAndKeepsThemInFlash) {
  if (const std::string missing = Missing({"avr-gcc", "avr-g++", "avr-nm", "avr-size"}); !missing.empty())
    GTEST_SKIP() << "needed: " << missing;
  const QStringList strict{"-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "-c"};
  folder.Write("use.c", "#include \"lut.h\"\nint first(void) { return lut[0]; }\n");
  folder.Write("use.cpp", "#include \"lut.h\"\n#include \"lut.h\"\nint first() { return lut[0]; }\n");
  for (const TableKind& kind : EveryKind()) {
    SCOPED_TRACE(kind.Name());
    ASSERT_EQ(Run(Spread(kind) + kind.Options() + QStringList{"--c-array", "lut", "-o", "lut.h"}).Exit, 0);
    RunTool(folder.Path(), "avr-gcc", QStringList{"-std=c99"} + strict + QStringList{"use.c", "-o", "c.o"});
    for (const QString standard : {"-std=c++11", "-std=c++14"})
      RunTool(folder.Path(), "avr-g++", QStringList{standard} + strict + QStringList{"use.cpp", "-o", "cpp.o"});
  }

  // 1024 words: 2 KiB, the whole RAM of the chip.
  ASSERT_EQ(Run({"--word", "--signed", "--k", "30000", "--formula", "K*sin(X)", "--count", "1024", "--c-array", "lut",
                 "--attribute", "PROGMEM", "--include", "avr/pgmspace.h", "-o", "lut.h"})
                .Exit,
            0);
  folder.Write("main.c",
               "#include \"lut.h\"\n"
               "volatile int16_t sink;\n"
               "int main(void) {\n"
               "  for (uint16_t i = 0; i < sizeof lut / sizeof lut[0]; ++i) sink = (int16_t)pgm_read_word(&lut[i]);\n"
               "  return 0;\n"
               "}\n");
  RunTool(folder.Path(), "avr-gcc",
          {"-std=c99", "-mmcu=atmega328p", "-Os", "-Wall", "-Wextra", "-Wpedantic", "-Werror", "main.c", "-o", "main.elf"});
  // The table is in the flash's program memory section, and the RAM holds far less than it.
  EXPECT_NE(RunTool(folder.Path(), "avr-nm", {"-S", "main.elf"}).find("00000800 t lut\n"), std::string::npos);
  std::istringstream sizes(RunTool(folder.Path(), "avr-size", {"-A", "main.elf"}));
  std::map<std::string, long> sections;
  for (std::string name, size; sizes >> name >> size;) {
    if (std::ranges::all_of(size, [](char c) { return std::isdigit(static_cast<unsigned char>(c)); }))
      sections[name] = std::stol(size);
    sizes.ignore(std::numeric_limits<std::streamsize>::max(), '\n');
  }
  EXPECT_GE(sections[".text"], 2048);
  EXPECT_LT(sections[".data"] + sections[".bss"], 64);
}

// The assembler data of every kind, assembled by each assembler, makes the
// very bytes of --binary.
TEST_F(BatchProgramTest, TheAssemblersMakeTheBinaryBytes) {
  if (const std::string missing = Missing({"as", "objcopy", "avr-as", "avr-objcopy", "nasm", "ca65", "ld65"});
      !missing.empty())
    GTEST_SKIP() << "needed: " << missing;
  const struct {
    QString Syntax;
    std::vector<QStringList> Steps;  // the data is in data.s; the bytes land in data.bin
  } assemblers[] = {
      {"gas", {{"as", "data.s", "-o", "data.o"}, {"objcopy", "-O", "binary", "-j", ".text", "data.o", "data.bin"}}},
      {"gas",
       {{"avr-as", "data.s", "-o", "data.o"}, {"avr-objcopy", "-O", "binary", "-j", ".text", "data.o", "data.bin"}}},
      {"nasm", {{"nasm", "-f", "bin", "data.s", "-o", "data.bin"}}},
      {"ca65", {{"ca65", "data.s", "-o", "data.o"}, {"ld65", "-t", "none", "data.o", "-o", "data.bin"}}},
  };
  for (const TableKind& kind : EveryKind()) {
    for (const QStringList& lines : {QStringList{"--per-line", "7"}, QStringList{"--per-line", "101"}}) {
      const QStringList options = Spread(kind) + kind.Options() + lines;
      const Outcome bytes = Run(options + QStringList{"--binary", "-o", "-"});
      ASSERT_EQ(bytes.Exit, 0);
      for (const auto& assembler : assemblers) {
        SCOPED_TRACE(kind.Name() + " " + lines.join(' ').toStdString() + " " + assembler.Steps[0][0].toStdString());
        ASSERT_EQ(Run(options + QStringList{"--asm", "lut", "--syntax", assembler.Syntax, "-o", "data.s"}).Exit, 0);
        std::filesystem::remove(folder.Path("data.bin"));
        for (const QStringList& step : assembler.Steps) RunTool(folder.Path(), step[0], step.mid(1));
        EXPECT_TRUE(folder.Read("data.bin") == bytes.Out);
      }
    }
  }
}

// The values as a double array and as a float array compile as C99 and
// C++17 with every warning an error; the float array holds the nearest
// float of each double, and the doubles are the values --values writes.
TEST_F(BatchProgramTest, TheValuesArraysCompileAndHoldTheValues) {
  if (const std::string missing = Missing({"gcc", "g++"}); !missing.empty()) GTEST_SKIP() << "needed: " << missing;
  const QStringList options{"--values", "--formula", "K*sin(X)/(X+1) + 1e-310*X", "--k", "1e39", "--count", "97",
                            "--per-line", "6"};
  const Outcome doubles = Run(options + QStringList{"--c-array", "wave", "-o", "wave.h"});
  ASSERT_EQ(doubles.Exit, 0) << doubles.Err;
  EXPECT_EQ(doubles.Err, "");
  const Outcome floats = Run(options + QStringList{"--c-array", "fwave", "--float", "-o", "fwave.h"});
  ASSERT_EQ(floats.Exit, 0);
  // The first hump of the curve lies beyond float's range.
  EXPECT_EQ(floats.Err,
            "vostrel-batch: warning: 20 of 97 values were outside -3.4028235e+38..3.4028235e+38 and were clamped\n");
  const std::string print =
      "#include <float.h>\n"
      "#include <stdio.h>\n"
      "#include \"wave.h\"\n"
      "#include \"fwave.h\"\n"
      "int main(void) {\n"
      "  for (unsigned i = 0; i < sizeof wave / sizeof wave[0]; ++i) {\n"
      "    const float nearest = wave[i] > FLT_MAX ? FLT_MAX : wave[i] < -FLT_MAX ? -FLT_MAX : (float)wave[i];\n"
      "    if (fwave[i] != nearest) return 1;\n"
      "    printf(\"%.17g\\n\", wave[i]);\n"
      "  }\n"
      "  return 0;\n"
      "}\n";
  folder.Write("print.c", print);
  folder.Write("print.cpp", print);
  const QStringList strict{"-Wall", "-Wextra", "-Wpedantic", "-Werror", "-o"};
  RunTool(folder.Path(), "gcc", QStringList{"-std=c99"} + strict + QStringList{"print-c", "print.c"});
  RunTool(folder.Path(), "g++", QStringList{"-std=c++17"} + strict + QStringList{"print-cpp", "print.cpp"});
  const std::string printed = RunTool(folder.Path(), folder.Path("print-c").c_str(), {});
  EXPECT_EQ(RunTool(folder.Path(), folder.Path("print-cpp").c_str(), {}), printed);
  // --values writes each value to fifteen significant digits.
  std::istringstream exact(printed);
  std::istringstream written(Run(options).Out);
  std::size_t count = 0;
  for (double value, shown; exact >> value && written >> shown; ++count)
    EXPECT_LE(std::abs(value - shown), std::abs(value) * 1e-14) << count;
  EXPECT_EQ(count, 97u);
}

// A run that clamps nothing says nothing; a formula error says only that.
TEST_F(BatchProgramTest, OnlyClampedValuesAreReported) {
  const Outcome plain = Run({"--k", "127", "-o", "-"});
  EXPECT_EQ(plain.Exit, 0);
  EXPECT_EQ(plain.Err, "");
  const Outcome failed = Run({"--formula", "K*1000/(X-1)", "--to", "2", "--count", "4", "-o", "-"});
  EXPECT_EQ(failed.Exit, 1);
  EXPECT_EQ(failed.Err.find("warning"), std::string::npos) << failed.Err;
  const Outcome word = Run({"--word", "--k", "40000", "--count", "8", "--c-array", "t"});
  EXPECT_EQ(word.Err, "vostrel-batch: warning: 3 of 8 values were outside 0..65535 and were clamped\n");
  EXPECT_EQ(Run({"--count", "4", "-o", "-"}).Err,
            "vostrel-batch: warning: 1 of 4 values was outside 0..255 and was clamped\n");
  // The count the window would misread runs nothing.
  const Outcome count = Run({"--count", "1e6", "-o", "t.txt"});
  EXPECT_EQ(count.Exit, 2);
  EXPECT_EQ(count.Err,
            "vostrel-batch: --count takes a plain decimal number from 0 to 2147483647, not \"1e6\": the window would "
            "read it as 1; write --count 1000000\n"
            "Try 'vostrel-batch --help' for more information.\n");
  EXPECT_EQ(folder.List(), std::vector<std::string>{});
}

#endif  // VOSTREL_BATCH_PROGRAM

}  // namespace
}  // namespace vostrel::testing
