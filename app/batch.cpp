#include "app/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <new>
#include <stdexcept>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>

#include "app/TClassChildGroupBox_A33E730.h"
#include "app/TClassChildGroupBox_A33ED60.h"
#include "app/TClassChildGroupBox_A514D00.h"
#include "app/TClassChildGroupBox_A514DB0.h"
#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "app/TClassMainForm_A6CA510.h"
#include "app/batch_output.h"
#include "app/stop_signals.h"
#include "gui/codepage.h"
#include "gui/hint.h"
#include "gui/qt_platform.h"
#include "runtime/dispatch.h"
#include "text/convertor_ex.h"

namespace vostrel {

namespace {

constexpr std::string_view kTableName = "table.txt";
constexpr std::string_view kValuesName = "values.txt";

// The Qt services, except that the desktop is never asked for anything: a
// shell request goes nowhere, nothing goes to the trash, and a message box
// is a line on standard error (nobody is there to close it). A stop signal
// is the request to stop a long computation.
class BatchPlatform final : public Platform {
 public:
  BatchPlatform() { InstallServices(this); }
  ~BatchPlatform() override { InstallServices(previous_); }
  BatchPlatform(const BatchPlatform&) = delete;
  BatchPlatform& operator=(const BatchPlatform&) = delete;

  std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) override {
    return qt_.CreateTimer(intervalMs, std::move(onTick));
  }
  void ShowMessage(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "vostrel-batch: %s: %s\n", FromCp1251(caption).toUtf8().constData(),
                 FromCp1251(text).toUtf8().constData());
  }
  std::int32_t ScreenDpiY() override { return qt_.ScreenDpiY(); }
  void ShellExecute(const ShellRequest&) override {}
  bool MoveToTrash(const std::string&) override { return false; }
  std::string DataFolder() override { return {}; }
  void LongWorkBegins() override {}
  bool KeepAlive() override { return StopSignal() != 0; }
  void LongWorkEnds() override {}

 private:
  // Declared in this order: the services in use are noted before the Qt
  // services install themselves, and come back when this one goes.
  Platform* previous_ = &Services();
  QtPlatform qt_;
};

// The current folder while it lives; the one before comes back after.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& path) : previous_(std::filesystem::current_path()) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  std::filesystem::path previous_;
};

// The values one per line, each as RealToText writes it, written as they
// arrive through a buffer: a long run holds no more of them than that.
class ValuesFile {
 public:
  explicit ValuesFile(const std::filesystem::path& path)
      : path_(path), file_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600)) {
    if (!file_.Open()) error_ = errno;
    buffer_.reserve(kBuffer);
  }

  void Append(double value) {
    buffer_ += RealToText(value).view();
    buffer_ += '\n';
    if (buffer_.size() >= kBuffer) Flush();
  }

  // Why the values could not all be written, else empty.
  std::string Finish() {
    Flush();
    if (const int error = file_.Close(); error_ == 0) error_ = error;
    if (error_ == 0) return {};
    return "cannot write " + path_.string() + ": " + std::strerror(error_);
  }

 private:
  static constexpr std::size_t kBuffer = std::size_t{1} << 16;

  void Flush() {
    std::string_view rest = buffer_;
    if (error_ == 0) error_ = WriteAll(file_.Get(), rest);
    buffer_.clear();
  }

  std::filesystem::path path_;
  FileDescriptor file_;
  int error_ = 0;
  std::string buffer_;
};

// Stands in the formula group's outputs 1 (each value) and 2 (the run has
// ended). Each goes on where the main schema sent it first, the value to
// the preview and the table, the end to the table, which finishes its file.
// Then the value is counted (and written, for --values), and the end stops
// the wait for the run.
class RunTap final : public Element {
 public:
  RunTap(QEventLoop& loop, ValuesFile* values) : loop_(loop), values_(values) {}

  void Attach(MultiElement& formulaHost) {
    value_ = std::exchange(formulaHost.eOut[1], MakeLink<&RunTap::wValue>(0, this));
    end_ = std::exchange(formulaHost.eOut[2], MakeLink<&RunTap::wEnd>(0, this));
  }

  void wValue(TData& record, std::uint16_t) {
    const double value = AsReal(record);
    FireRecord(value_, record);
    ++count_;
    if (values_) values_->Append(value);
  }

  void wEnd(TData& record, std::uint16_t) {
    // The loop that catches running out of memory in a pass has ended here.
    try {
      FireRecord(end_, record);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
    }
    ended_ = true;
    loop_.quit();
  }

  std::size_t Count() const { return count_; }
  bool Ended() const { return ended_; }
  bool OutOfMemory() const { return outOfMemory_; }

 private:
  QEventLoop& loop_;
  ValuesFile* values_;
  EventLink value_;
  EventLink end_;
  std::size_t count_ = 0;
  bool ended_ = false;
  bool outOfMemory_ = false;
};

// Stands in the table markup group's output 0 (each entry as the integer
// the table holds) and in its line comparison's false branch (the line is
// full and is cut). Each goes on where the schema sent it first; then the
// entry, or the cut after the entries so far, is recorded.
class MarkupTap final : public Element {
 public:
  explicit MarkupTap(TableEntries& entries) : entries_(entries) {}

  void Attach(MultiElement& markupHost, If_else& lineFull) {
    entry_ = std::exchange(markupHost.eOut[0], MakeLink<&MarkupTap::wEntry>(0, this));
    cut_ = std::exchange(lineFull.eFalse, MakeLink<&MarkupTap::wCut>(0, this));
  }

  void wEntry(TData& record, std::uint16_t) {
    const auto value = static_cast<std::uint16_t>(AsInteger(record));
    FireRecord(entry_, record);
    entries_.Values.push_back(value);
  }

  void wCut(TData& record, std::uint16_t) {
    FireRecord(cut_, record);
    entries_.LineEnds.push_back(entries_.Values.size());
  }

 private:
  TableEntries& entries_;
  EventLink entry_;
  EventLink cut_;
};

template <class Group>
Group& GroupOf(const MultiElement& host) {
  return *static_cast<Group*>(host.Boundary()->Child);
}

std::string Utf8(std::string_view cp1251) { return FromCp1251(cp1251).toStdString(); }

std::string Quote(const QString& text) {
  constexpr qsizetype kLongest = 60;
  if (text.size() > kLongest) return "a text of " + std::to_string(text.size()) + " characters";
  return "\"" + text.toStdString() + "\"";
}

// Types text into the field as a person would, replacing what it holds.
// The empty string when the field keeps it, else why not.
std::string Type(Edit& field, const std::string& utf8, std::string_view option) {
  auto* line = static_cast<QLineEdit*>(field.Control());
  const QString text = QString::fromStdString(utf8);
  line->setText(text);
  if (line->text() == text) return {};
  return std::string(option) + ": the field does not take " + Quote(text) + " (it holds " + Quote(line->text()) +
         ")";
}

void Click(const Win& control) { static_cast<QAbstractButton*>(control.Control())->click(); }
bool Checked(const Win& control) { return static_cast<QAbstractButton*>(control.Control())->isChecked(); }

// The settings, in the order a person would fill the window from the top.
std::string Enter(const BatchOptions& options, TClassMainForm_A6CA510& root) {
  auto& input = GroupOf<TClassChildGroupBox_A514D00>(*root.InputDataHost);
  auto& formula = GroupOf<TClassChildGroupBox_A33E730>(*root.FormulaHost);
  auto& markup = GroupOf<TClassChildGroupBox_A514DB0>(*root.TableMarkupHost);
  const struct {
    const std::optional<std::string>& Text;
    Edit& Field;
    std::string_view Option;
  } fields[] = {
      {options.From, *input.FromEdit, "--from"},
      {options.To, *input.ToEdit, "--to"},
      {options.Count, *input.CountEdit, "--count"},
      {options.K, *input.KEdit, "--k"},
      {options.Formula, *formula.FormulaEdit, "--formula"},
      {options.Prefix, *markup.PrefixEdit, "--prefix"},
      {options.Separator, *markup.SeparatorEdit, "--separator"},
      {options.PerLine, *markup.PerLineEdit, "--per-line"},
  };
  for (const auto& field : fields) {
    if (!field.Text) continue;
    if (std::string why = Type(field.Field, *field.Text, field.Option); !why.empty()) return why;
  }
  if (options.Hex) {
    auto& radix = GroupOf<TClassChildPanel_A5151D0>(*markup.RadixHost);
    Click(*options.Hex ? *radix.HexRadio : *radix.DecRadio);
  }
  if (options.Byte) {
    auto& width = GroupOf<TClassChildPanel_A515280>(*markup.WidthHost);
    Click(*options.Byte ? *width.ByteRadio : *width.WordRadio);
  }
  if (options.Signed) Click(*markup.SignCheck);
  return {};
}

// How the run ended, by the formula group's red text: empty, a formula
// error, or one of the three failures that are not the formula's.
RunEnd EndShown(const ByteString& caption) {
  const std::string shown = Utf8(caption);
  if (shown.empty()) return RunEnd::Done;
  if (shown == "! не удалось записать table.txt !") return RunEnd::NotWritten;
  if (shown == "! не хватает памяти !") return RunEnd::OutOfMemory;
  if (shown == "! расчёт остановлен !") return RunEnd::Stopped;
  return RunEnd::FormulaError;
}

// The run's end and the formula error, once the run has ended.
void Conclude(const TClassChildGroupBox_A33E730& formula, const RunTap& tap, const PrivateFolder& folder,
              TableRun& run) {
  run.Values = tap.Count();
  run.End = tap.OutOfMemory() ? RunEnd::OutOfMemory : EndShown(formula.ErrorLabel->Caption);
  if (run.End == RunEnd::NotWritten)
    run.Why = "the table could not be written completely in a temporary folder under " +
              folder.Path().parent_path().string();
  // A failure to write the table at the very end replaces the formula's text.
  const MathParse& evaluator = *formula.Evaluator;
  if (run.End == RunEnd::FormulaError) {
    std::string_view evaluated = evaluator.Formula();
    evaluated.remove_suffix(1);  // the end marker
    run.Failure = RunFailure{Utf8(formula.ErrorLabel->Caption), run.Values, evaluator.ErrorPlace(),
                             Utf8(evaluated)};
  }
}

// "\r" and "\n" stand for carriage return and line feed.
std::string Unescape(std::string_view line) {
  std::string text;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\' && i + 1 < line.size() && (line[i + 1] == 'r' || line[i + 1] == 'n')) {
      text += line[++i] == 'r' ? '\r' : '\n';
    } else {
      text += line[i];
    }
  }
  return text;
}

// The outcome of one calculation, as the formula element reports it.
struct EvalOutcome final : Element {
  TData Result;
  std::int32_t Error = -1;
  void wResult(TData& record, std::uint16_t) {
    Result = record;
    Error = -1;
  }
  void wError(TData& record, std::uint16_t) { Error = AsInteger(record); }
};

void Say(const std::string& line) { std::fprintf(stderr, "vostrel-batch: %s\n", line.c_str()); }

// Standard error carries this tool's own messages: Qt's notes about the
// display-less platform (no runtime folder, no window manager) are no news
// to its user. Critical and fatal messages still get through.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) Say(message.toStdString());
}

// The text on one line: a line feed (say, inside an argument) is written
// \n, any other control character \xHH.
std::string OneLine(std::string_view text) {
  std::string line;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      line += c;
    } else if (c == '\n') {
      line += "\\n";
    } else {
      line += "\\x";
      line += HexDigits(byte, 2).view();
    }
  }
  return line;
}

// What is wrong, on one line, and where to read more.
int CommandLineError(std::string_view why) {
  Say(OneLine(why));
  std::fputs("Try 'vostrel-batch --help' for more information.\n", stderr);
  return 2;
}

// Says why the run failed, and what became of the output; returns code.
int Failed(int code, const std::string& why, const BatchOutput& output) {
  if (!why.empty()) Say(why);
  Say(output.Outcome());
  return code;
}

int Stopped(const BatchOutput& output) {
  const int signal = StopSignal();
  return Failed(128 + signal, "stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")",
                output);
}

// After the output was delivered: code, or how the delivery failed.
int Delivered(const std::string& why, const BatchOutput& output, int code) {
  if (why.empty()) return code;
  if (StopSignal() != 0) return Stopped(output);
  return Failed(3, why, output);
}

std::string OutOfMemory(std::size_t values, std::string_view what) {
  return "out of memory after " + std::to_string(values) + " " + std::string(what);
}

// The command that makes the same output again, each word quoted for the shell.
std::string Command(const BatchOptions& options) {
  std::string command = "vostrel-batch";
  for (const std::string& word : options.Remade()) command += " " + ShellWord(word);
  return command;
}

int RunTableTool(const BatchOptions& options, const char* programName) {
  if (options.Written == BatchOptions::Form::Binary && options.OutputPath() == "-" && ::isatty(STDOUT_FILENO))
    return CommandLineError("--binary does not write to a terminal: give -o FILE, or redirect standard output");
  BatchOutput output(options.OutputPath());
  if (const std::string why = output.Prepare(); !why.empty()) return Failed(3, why, output);
  std::size_t values = 0;
  try {
    const PrivateFolder folder;
    // Without a runtime folder of the session Qt makes one under the
    // temporary folder; inside the private folder it goes with it.
    if (!std::getenv("XDG_RUNTIME_DIR")) ::setenv("XDG_RUNTIME_DIR", folder.Path().c_str(), 1);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    // Qt sees only the program's name: it would take options such as -style
    // out of the command line, even where they are the value of --k.
    int qtArgc = 1;
    char* qtArgv[] = {const_cast<char*>(programName), nullptr};
    qInstallMessageHandler(QuietQtNotes);
    QApplication application(qtArgc, qtArgv);
    HintManager hints;
    const TableRun run = RunTable(options, folder);
    values = run.Values;
    // A stop signal wins over every other end: it cut the run short.
    if (StopSignal() != 0) return Stopped(output);
    if (!run.Rejected.empty()) return CommandLineError(run.Rejected);
    if (run.End == RunEnd::FormulaError) {
      const RunFailure& failure = *run.Failure;
      return Failed(1,
                    failure.Shown + " at value " + std::to_string(failure.Index) + ", place " + failure.Place +
                        " of the formula \"" + failure.Formula + "\"",
                    output);
    }
    if (run.End == RunEnd::OutOfMemory) return Failed(4, OutOfMemory(values, "values"), output);
    if (run.End != RunEnd::Done) return Failed(3, run.Why, output);
    switch (options.Written) {
      case BatchOptions::Form::Text:
        break;
      case BatchOptions::Form::CArray:
        if (run.Entries.Values.empty()) return CommandLineError("--c-array: no entries, and C has no empty array");
        return Delivered(output.Deliver(CArrayText(run.Entries, options.ArrayName, Command(options))), output, 0);
      case BatchOptions::Form::Binary:
        return Delivered(output.Deliver(BinaryBytes(run.Entries)), output, 0);
    }
    return Delivered(output.DeliverFile(run.Output), output, 0);
  } catch (const std::bad_alloc&) {
    return Failed(4, OutOfMemory(values, "values"), output);
  } catch (const std::exception& failure) {
    return Failed(3, failure.what(), output);
  }
}

// The results are delivered even when a formula failed: its line says so.
int RunEvalTool(const BatchOptions& options) {
  BatchOutput output(options.OutputPath());
  if (const std::string why = output.Prepare(); !why.empty()) return Failed(3, why, output);
  std::string results;
  try {
    const bool allGood = EvalFormulas(std::cin, results);
    if (StopSignal() != 0) return Stopped(output);
    return Delivered(output.Deliver(results), output, allGood ? 0 : 1);
  } catch (const std::bad_alloc&) {
    return Failed(4, OutOfMemory(static_cast<std::size_t>(std::count(results.begin(), results.end(), '\n')),
                                 "formulas"),
                  output);
  }
}

// --help and --version.
int Print(std::string_view text) {
  BatchOutput output("-");
  return Delivered(output.Deliver(text), output, 0);
}

}  // namespace

PrivateFolder::PrivateFolder() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrel-batch-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a private temporary folder from " + pattern + ": " + std::strerror(errno));
  path_ = pattern;
}

PrivateFolder::~PrivateFolder() {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TableRun RunTable(const BatchOptions& options, const PrivateFolder& folder) {
  QEventLoop loop;
  BatchPlatform platform;
  const CurrentFolder inside(folder.Path());
  TableRun run;
  const bool values = options.Run == BatchOptions::Mode::Values;
  run.Output = folder.Path() / (values ? kValuesName : kTableName);
  std::optional<ValuesFile> valuesFile;
  if (values) valuesFile.emplace(run.Output);
  // Declared before the network, which still sends to it while it goes.
  RunTap tap(loop, valuesFile ? &*valuesFile : nullptr);
  MarkupTap entries(run.Entries);
  auto root = std::make_unique<TClassMainForm_A6CA510>();
  tap.Attach(*root->FormulaHost);
  auto& markup = GroupOf<TClassChildGroupBox_A514DB0>(*root->TableMarkupHost);
  if (options.Written != BatchOptions::Form::Text) entries.Attach(*root->TableMarkupHost, *markup.LineFull);
  root->MainWindow->Start();

  run.Rejected = Enter(options, *root);
  if (!run.Rejected.empty()) return run;
  if (StopSignal() != 0) {
    run.End = RunEnd::Stopped;
    return run;
  }
  Click(*GroupOf<TClassChildGroupBox_A33E730>(*root->FormulaHost).CalcButton);
  try {
    // The run starts from the formula group's 20 ms timer and ends within that tick.
    if (!tap.Ended()) loop.exec();
  } catch (const std::bad_alloc&) {
    // Outside the loop's passes, on its way through the message loop.
    run.Values = tap.Count();
    run.End = RunEnd::OutOfMemory;
    return run;
  }
  Conclude(GroupOf<TClassChildGroupBox_A33E730>(*root->FormulaHost), tap, folder, run);
  run.Entries.Word = Checked(*GroupOf<TClassChildPanel_A515280>(*markup.WidthHost).WordRadio);
  run.Entries.Signed = Checked(*markup.SignCheck);
  run.Entries.Decimal = Checked(*GroupOf<TClassChildPanel_A5151D0>(*markup.RadixHost).DecRadio);
  if (valuesFile) {
    if (std::string why = valuesFile->Finish(); !why.empty() && run.End == RunEnd::Done) {
      run.End = RunEnd::NotWritten;
      run.Why = std::move(why);
    }
  }
  return run;
}

bool EvalFormulas(std::istream& in, std::string& out) {
  // Set up as the formula group sets up its own evaluator.
  MathParse evaluator;
  evaluator.SetArgCount(0);
  evaluator.SetFormula("");
  evaluator.ResultKind = 1;
  evaluator.SetDefaultValue(0);
  evaluator.SetAngleUnit(0);
  evaluator.NamePin = 0;
  EvalOutcome outcome;
  evaluator.eResult = MakeLink<&EvalOutcome::wResult>(0, &outcome);
  evaluator.eError = MakeLink<&EvalOutcome::wError>(0, &outcome);
  // Like the formula group's hub: a copy of the text sets the formula, another calculates.
  const EventLink setFormula = MakeLink<&MathParse::wFormula>(1, &evaluator);
  const EventLink calculate = MakeLink<&MathParse::wCalc>(0, &evaluator);
  EnableDispatch();

  bool allGood = true;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    const ByteString formula = Cp1251(Unescape(line));
    FireText(setFormula, formula);
    FireText(calculate, formula);
    if (outcome.Error == -1) {
      out += RealToText(AsReal(outcome.Result)).view();
    } else {
      out += outcome.Error == 0 ? "syntax error at " : "evaluation error at ";
      out += evaluator.ErrorPlace();
      allGood = false;
    }
    out += '\n';
  }
  return allGood;
}

int RunBatch(int argc, char** argv) {
  CatchStopSignals();
  // A closed pipe is an output that cannot be written, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedArguments parsed = ParseBatchArguments(arguments);
  if (!parsed.Error.empty()) return CommandLineError(parsed.Error);
  const BatchOptions& options = parsed.Options;
  switch (options.Run) {
    case BatchOptions::Mode::Help:
      return Print(BatchUsage());
    case BatchOptions::Mode::Version:
      return Print("vostrel-batch " VOSTREL_VERSION "\n");
    case BatchOptions::Mode::Eval:
      return RunEvalTool(options);
    case BatchOptions::Mode::Table:
    case BatchOptions::Mode::Values:
      break;
  }
  return RunTableTool(options, argc > 0 && argv[0] ? argv[0] : "vostrel-batch");
}

}  // namespace vostrel
