#include "app/batch.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <stdexcept>
#include <utility>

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
#include "gui/codepage.h"
#include "gui/hint.h"
#include "gui/qt_platform.h"
#include "runtime/dispatch.h"

namespace vostrel {

namespace {

constexpr std::string_view kTableName = "table.txt";

// The Qt services, except that the desktop is never asked for anything: a
// shell request only reaches onShell, nothing goes to the trash, and a
// message box is a line on standard error (nobody is there to close it).
class BatchPlatform final : public Platform {
 public:
  explicit BatchPlatform(std::function<void(const ShellRequest&)> onShell) : onShell_(std::move(onShell)) {
    InstallServices(this);
  }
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
  void ShellExecute(const ShellRequest& request) override { onShell_(request); }
  bool MoveToTrash(const std::string&) override { return false; }
  void LongWorkBegins() override {}
  bool KeepAlive() override { return false; }
  void LongWorkEnds() override {}

 private:
  // Declared in this order: the services in use are noted before the Qt
  // services install themselves, and come back when this one goes.
  Platform* previous_ = &Services();
  QtPlatform qt_;
  std::function<void(const ShellRequest&)> onShell_;
};

// A fresh folder only this user can enter, the current folder while it
// lives, removed with its content afterwards.
class PrivateFolder {
 public:
  PrivateFolder() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/vostrel-batch-XXXXXX";
    if (!::mkdtemp(pattern.data()))
      throw std::runtime_error("cannot make a private temporary folder from " + pattern + ": " +
                               std::strerror(errno));
    path_ = pattern;
    previous_ = std::filesystem::current_path();
    std::filesystem::current_path(path_);
  }
  ~PrivateFolder() {
    std::error_code ignored;
    std::filesystem::current_path(previous_, ignored);
    std::filesystem::remove_all(path_, ignored);
  }
  PrivateFolder(const PrivateFolder&) = delete;
  PrivateFolder& operator=(const PrivateFolder&) = delete;

  // The whole file in one read: a table of a million values is megabytes.
  std::string Read(std::string_view name) const {
    std::ifstream in(path_ / name, std::ios::binary | std::ios::ate);
    if (!in) throw std::runtime_error("the run left no " + std::string(name));
    std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
    in.seekg(0);
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
      throw std::runtime_error("cannot read " + std::string(name));
    return bytes;
  }

 private:
  std::filesystem::path path_;
  std::filesystem::path previous_;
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

TableRun Collect(TClassMainForm_A6CA510& root, const PrivateFolder& folder) {
  const auto& formula = GroupOf<TClassChildGroupBox_A33E730>(*root.FormulaHost);
  const auto& preview = GroupOf<TClassChildGroupBox_A33ED60>(*root.PreviewHost);
  TableRun run;
  run.Table = folder.Read(kTableName);
  // The preview is left on the formula's values, so it holds every value
  // the formula sent, in order.
  for (const ChartPoint& point : preview.Plot->Points()) run.Values.push_back(point.Y);
  const MathParse& evaluator = *formula.Evaluator;
  if (evaluator.ErrorCode() != -1) {
    std::string_view evaluated = evaluator.Formula();
    evaluated.remove_suffix(1);  // the end marker
    run.Failure = RunFailure{Utf8(formula.ErrorLabel->Caption), run.Values.size(), evaluator.ErrorPlace(),
                             Utf8(evaluated)};
  }
  return run;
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

// Writes bytes to path, "-" being standard output, unchanged. The reason
// when that fails, else empty.
std::string WriteOutput(const std::string& path, std::string_view bytes) {
  const bool standardOutput = path == "-";
  const std::string name = standardOutput ? "standard output" : path;
  const int fd = standardOutput ? STDOUT_FILENO : ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return "cannot open " + name + ": " + std::strerror(errno);
  std::string why;
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      why = "cannot write " + name + ": " + std::strerror(written < 0 ? errno : EIO);
      break;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  if (!standardOutput && ::close(fd) != 0 && why.empty()) why = "cannot write " + name + ": " + std::strerror(errno);
  return why;
}

void Say(const std::string& line) { std::fprintf(stderr, "vostrel-batch: %s\n", line.c_str()); }

// Standard error carries this tool's own messages: Qt's notes about the
// display-less platform (no runtime folder, no window manager) are no news
// to its user. Critical and fatal messages still get through.
void QuietQtNotes(QtMsgType type, const QMessageLogContext&, const QString& message) {
  if (type == QtCriticalMsg || type == QtFatalMsg) Say(message.toStdString());
}

int CommandLineError(const std::string& why) {
  Say(why);
  std::fprintf(stderr, "\n%.*s", static_cast<int>(BatchUsage().size()), BatchUsage().data());
  return 2;
}

// Writes the output; 0, or 3 after saying why it could not be written.
int Deliver(const BatchOptions& options, std::string_view bytes) {
  const std::string why = WriteOutput(options.OutputPath(), bytes);
  if (why.empty()) return 0;
  Say(why);
  return 3;
}

int RunTableTool(const BatchOptions& options, const char* programName) {
  ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
  // Qt sees only the program's name: it would take options such as -style
  // out of the command line, even where they are the value of --k.
  int qtArgc = 1;
  char* qtArgv[] = {const_cast<char*>(programName), nullptr};
  qInstallMessageHandler(QuietQtNotes);
  QApplication application(qtArgc, qtArgv);
  HintManager hints;
  TableRun run;
  try {
    run = RunTable(options);
  } catch (const std::exception& failure) {
    Say(failure.what());
    return 3;
  }
  if (!run.Rejected.empty()) return CommandLineError(run.Rejected);
  const int written =
      Deliver(options, options.Run == BatchOptions::Mode::Values ? ValuesText(run.Values) : run.Table);
  if (!run.Failure) return written;
  const RunFailure& failure = *run.Failure;
  Say(failure.Shown + " at value " + std::to_string(failure.Index) + ", place " + failure.Place + " of the formula \"" +
      failure.Formula + "\"");
  return written != 0 ? written : 1;
}

}  // namespace

TableRun RunTable(const BatchOptions& options) {
  QEventLoop loop;
  bool ended = false;
  // The table markup group hands "table.txt" to the shell as the last act of
  // a run, after its last line is written and the file closed.
  BatchPlatform platform([&](const ShellRequest& request) {
    if (request.File != kTableName) return;
    ended = true;
    loop.quit();
  });
  PrivateFolder folder;
  auto root = std::make_unique<TClassMainForm_A6CA510>();
  root->MainWindow->Start();

  TableRun run;
  run.Rejected = Enter(options, *root);
  if (!run.Rejected.empty()) return run;
  Click(*GroupOf<TClassChildGroupBox_A33E730>(*root->FormulaHost).CalcButton);
  // The run starts from the formula group's 20 ms timer and ends within that tick.
  if (!ended) loop.exec();
  return Collect(*root, folder);
}

std::string ValuesText(const std::vector<double>& values) {
  std::string text;
  for (const double value : values) {
    text += RealToText(value).view();
    text += '\n';
  }
  return text;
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
  const std::vector<std::string_view> arguments(argv + (argc > 0 ? 1 : 0), argv + argc);
  const ParsedArguments parsed = ParseBatchArguments(arguments);
  if (!parsed.Error.empty()) return CommandLineError(parsed.Error);
  const BatchOptions& options = parsed.Options;
  // A closed pipe is an output that cannot be written, not a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  switch (options.Run) {
    case BatchOptions::Mode::Help:
      return WriteOutput("-", BatchUsage()).empty() ? 0 : 3;
    case BatchOptions::Mode::Eval: {
      std::string results;
      const bool allGood = EvalFormulas(std::cin, results);
      const int written = Deliver(options, results);
      return written != 0 ? written : (allGood ? 0 : 1);
    }
    case BatchOptions::Mode::Table:
    case BatchOptions::Mode::Values:
      break;
  }
  return RunTableTool(options, argc > 0 && argv[0] ? argv[0] : "vostrel-batch");
}

}  // namespace vostrel
