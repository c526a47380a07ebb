#include "batch/tool.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <stdexcept>
#include <system_error>
#include <utility>
#include <vector>

#include "app/TClassChildGroupBox_A33E730.h"
#include "app/TClassChildGroupBox_A33ED60.h"
#include "app/TClassChildGroupBox_A514D00.h"
#include "app/TClassChildGroupBox_A514DB0.h"
#include "app/TClassChildPanel_A515280.h"
#include "app/TClassChildPanel_A5151D0.h"
#include "app/TClassMainForm_A6CA510.h"
#include "batch/jobs.h"
#include "batch/output.h"
#include "batch/stop_signals.h"
#include "headless/platform.h"
#include "runtime/codepage.h"
#include "runtime/dispatch.h"
#include "runtime/interface_language.h"
#include "text/convertor_ex.h"

namespace vostrel {

namespace {

constexpr std::string_view kTableName = "table.txt";
constexpr std::string_view kValuesName = "values.txt";

// The headless services, except that a message box is a line on standard
// error of the tool's own (nobody is there to close it), and a stop signal
// is the request to stop a long computation.
class BatchPlatform final : public HeadlessPlatform {
 public:
  void ShowMessage(std::string_view text, std::string_view caption) override {
    std::fprintf(stderr, "vostrel-batch: %s: %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
  }
  bool KeepAlive() override { return StopSignal() != 0; }
};

// The current folder while it lives; the one before comes back after,
// held open rather than by its name, which it may no longer have.
class CurrentFolder {
 public:
  explicit CurrentFolder(const std::filesystem::path& path)
      : previous_(::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC)) {
    std::filesystem::current_path(path);
  }
  ~CurrentFolder() {
    if (previous_.Open()) [[maybe_unused]] const int result = ::fchdir(previous_.Get());
  }
  CurrentFolder(const CurrentFolder&) = delete;
  CurrentFolder& operator=(const CurrentFolder&) = delete;

 private:
  FileDescriptor previous_;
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
// Then the value is counted (and written, or kept, for --values), and the
// end stops the wait for the run.
class RunTap final : public Element {
 public:
  RunTap(std::optional<ValuesFile>& values, TableEntries& entries) : values_(values), entries_(entries) {}

  void Attach(MultiElement& formulaHost) {
    value_ = std::exchange(formulaHost.eOut[1], MakeLink<&RunTap::wValue>(0, this));
    end_ = std::exchange(formulaHost.eOut[2], MakeLink<&RunTap::wEnd>(0, this));
  }
  // A slice's values are counted from its first index, as the whole run counts them.
  void CountFrom(std::size_t first) { count_ = first; }
  // Each value the table clamps is counted in the entries, whose width and
  // sign must be set; or each value is kept in them.
  void CountClamps() { countClamps_ = true; }
  void KeepValues() { keepValues_ = true; }

  void wValue(TData& record, std::uint16_t) {
    const double value = AsReal(record);
    FireRecord(value_, record);
    ++count_;
    if (values_) values_->Append(value);
    if (countClamps_ && Clamps(entries_, value)) ++entries_.Clamped;
    if (keepValues_) entries_.Reals.push_back(value);
  }

  void wEnd(TData& record, std::uint16_t) {
    // The loop that catches running out of memory in a pass has ended here.
    try {
      FireRecord(end_, record);
    } catch (const std::bad_alloc&) {
      outOfMemory_ = true;
    }
    ended_ = true;
  }

  std::size_t Count() const { return count_; }
  bool Ended() const { return ended_; }
  bool OutOfMemory() const { return outOfMemory_; }

 private:
  std::optional<ValuesFile>& values_;
  TableEntries& entries_;
  bool countClamps_ = false;
  bool keepValues_ = false;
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

// Stands in the loop's end bound for a slice: the count the loop reads,
// read as the loop reads it, but no further than the slice's end.
class SliceEnd final : public Element {
 public:
  SliceEnd(For& loop, std::int32_t end)
      : loop_(loop), count_(std::exchange(loop.dEnd, MakeLink<&SliceEnd::vEnd>(0, this))), end_(end) {}

  void vEnd(TData& record, std::uint16_t) {
    TData none;
    SetInteger(record, std::min(TakeInteger(none, count_, loop_.End), end_));
  }

 private:
  For& loop_;
  EventLink count_;
  std::int32_t end_;
};

template <class Group>
Group& GroupOf(const MultiElement& host) {
  return *static_cast<Group*>(host.Boundary()->Child);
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

std::string Quote(const std::string& utf8) {
  constexpr std::size_t kLongest = 60;
  const std::size_t characters = DecodeUtf8(utf8).value_or(std::u32string()).size();
  if (characters > kLongest) return "a text of " + std::to_string(characters) + " characters";
  return "\"" + utf8 + "\"";
}

// Why the field's code page cannot hold text as given, else empty: the
// window would show a "?" in the character's place, the batch tool says so.
std::string Unheld(const std::string& utf8, std::string_view option) {
  const std::optional<std::u32string> text = DecodeUtf8(utf8);
  if (!text) return std::string(option) + ": the text is not valid UTF-8";
  const auto outside = std::ranges::find_if(*text, [](char32_t c) { return !ByteOfCharacter(c); });
  if (outside == text->end()) return {};
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(*outside));
  return std::string(option) + ": \"" + EncodeUtf8(*outside) + "\" (" + code +
         ") is not in Windows-1251, the code page of the fields and the table";
}

// Types text into the field as a person would, replacing what it holds.
// The empty string when the field keeps it, else why not.
std::string Type(Edit& field, const std::string& utf8, std::string_view option) {
  if (std::string why = Unheld(utf8, option); !why.empty()) return why;
  const ByteString text = Cp1251(utf8);
  field.Type(text);
  if (field.Content() == text) return {};
  return std::string(option) + ": the field does not take " + Quote(utf8) + " (it holds " +
         Quote(Utf8(field.Content().view())) + ")";
}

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
    (*options.Hex ? *radix.HexRadio : *radix.DecRadio).Click();
  }
  if (options.Byte) {
    auto& width = GroupOf<TClassChildPanel_A515280>(*markup.WidthHost);
    (*options.Byte ? *width.ByteRadio : *width.WordRadio).Click();
  }
  if (options.Signed) markup.SignCheck->Click();
  return {};
}

// How the run ended, by the formula group's red text: empty, a formula
// error, or one of the three failures that are not the formula's.
RunEnd EndShown(const ByteString& caption) {
  const std::string shown = Utf8(caption.view());
  if (shown.empty()) return RunEnd::Done;
  if (shown == "! не удалось записать table.txt !") return RunEnd::NotWritten;
  if (shown == "! не хватает памяти !") return RunEnd::OutOfMemory;
  if (shown == "! расчёт остановлен !") return RunEnd::Stopped;
  return RunEnd::FormulaError;
}

// Where private folders are made: $TMPDIR, else /tmp.
std::string TemporaryBase() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

// The formula as evaluated, in UTF-8 on one line; of a long one only the
// stretch around place, with the length of what was left out on either
// side, so that the message stays short whatever X and K made of the
// formula. caret is the column under which place lies.
std::string FormulaAround(std::string_view formula, std::size_t place, std::size_t& caret) {
  constexpr std::size_t kAround = 60;
  // A stretch is left out only where that shortens the line.
  constexpr std::size_t kLeastLeftOut = 30;
  std::size_t first = place > kAround ? place - kAround : 0;
  if (first <= kLeastLeftOut) first = 0;
  std::size_t end = std::min(formula.size(), place + kAround);
  if (formula.size() - end <= kLeastLeftOut) end = formula.size();
  const auto leftOut = [](std::size_t count) { return "[" + std::to_string(count) + " characters left out]"; };
  const std::string before = OneLine((first > 0 ? leftOut(first) : "") + Utf8(formula.substr(first, place - first)));
  // A column for each character: UTF-8 continuation bytes take none.
  caret = static_cast<std::size_t>(
      std::ranges::count_if(before, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
  std::string after = Utf8(formula.substr(place, end - place));
  if (end < formula.size()) after += leftOut(formula.size() - end);
  return before + OneLine(after);
}

// Where place, in the formula as evaluated, lies in what was typed: in the
// formula's own text ("1:5 of --formula", counted as places in the
// evaluated text are), or inside what X or K stands for; empty when the
// evaluated text is not the typed one with X and K replaced. Every X stands
// for one and the same text, so its length follows from the other lengths.
std::string OriginOf(std::string_view typed, std::string_view k, std::string_view evaluated, std::size_t place) {
  const auto xs = static_cast<std::size_t>(std::ranges::count(typed, 'X'));
  const auto ks = static_cast<std::size_t>(std::ranges::count(typed, 'K'));
  const std::size_t plain = typed.size() - xs - ks;
  if (evaluated.size() < plain + ks * k.size()) return {};
  const std::size_t rest = evaluated.size() - plain - ks * k.size();
  if (xs == 0 ? rest != 0 : rest % xs != 0) return {};
  const std::size_t xLength = xs == 0 ? 0 : rest / xs;
  std::string_view x;
  std::string origin;
  std::size_t at = 0;  // in evaluated
  for (std::size_t i = 0; i < typed.size(); ++i) {
    const char c = typed[i];
    std::string_view stands = c == 'K' ? k : std::string_view(&typed[i], 1);
    if (c == 'X') {
      if (x.empty() && xLength > 0) x = evaluated.substr(at, xLength);
      stands = x;
    }
    if (evaluated.substr(at, stands.size()) != stands) return {};
    if (origin.empty() && place >= at && place < at + stands.size()) {
      if (c == 'X') {
        origin = "inside what X stands for (--from, --to, --count)";
      } else if (c == 'K') {
        origin = "inside what K stands for (--k)";
      } else {
        origin = PlaceIn(typed, i) + " of --formula";
      }
    }
    at += stands.size();
  }
  if (at != evaluated.size()) return {};
  return origin.empty() ? PlaceIn(typed, typed.size()) + " of --formula" : origin;
}

// The run's end and the formula error, once the run has ended.
// typed and k are the formula and K texts as the fields hold them.
void Conclude(const TClassChildGroupBox_A33E730& formula, std::string_view typed, std::string_view k,
              const RunTap& tap, TableRun& run) {
  run.Values = tap.Count();
  run.End = tap.OutOfMemory() ? RunEnd::OutOfMemory : EndShown(formula.ErrorLabel->Caption);
  if (run.End == RunEnd::NotWritten)
    run.Why = "the table could not be written completely in a temporary folder under " + TemporaryBase();
  // A failure to write the table at the very end replaces the formula's text.
  const MathParse& evaluator = *formula.Evaluator;
  if (run.End == RunEnd::FormulaError) {
    std::string_view evaluated = evaluator.Formula();
    evaluated.remove_suffix(1);  // the end marker
    const auto place = static_cast<std::size_t>(std::clamp<std::int64_t>(
        evaluator.TokStart(), 0, static_cast<std::int64_t>(evaluated.size())));
    RunFailure& failure = run.Failure.emplace();
    failure.Shown = Utf8(formula.ErrorLabel->Caption.view());
    failure.Syntax = evaluator.ErrorCode() == 0;
    failure.Index = run.Values;
    failure.Place = evaluator.ErrorPlace();
    failure.Origin = OriginOf(typed, k, evaluated, place);
    failure.Formula = FormulaAround(evaluated, place, failure.Caret);
  }
}

// The program's own network, built without a window on screen, with the
// options entered as a person would. The network writes its table in
// folder, the current folder while it lives; for --values the values are
// written there as they arrive. It runs once: the whole table, or a slice.
// It runs on the headless backend, with virtual time; the runtime must be in
// its Building state. The desktop is never asked to open anything.
class TableNetwork {
 public:
  TableNetwork(const BatchOptions& options, const std::filesystem::path& folder);
  TableNetwork(const TableNetwork&) = delete;
  TableNetwork& operator=(const TableNetwork&) = delete;

  // Why a field did not take its text, else empty: then it must not run.
  const std::string& Rejected() const { return run_.Rejected; }

  // The slices for jobs processes (see PlanSlices), or none when the run
  // stays whole: for one job, and for values that may depend on the one
  // before, which any % in a text the formula is made of can read (%0 is
  // the previous result).
  std::vector<Slice> Split(int jobs);

  // Presses the calculate button and runs the message loop until the run has ended:
  // the whole table, or only part's values. A stop signal that arrived
  // before keeps it from starting, and one that arrives during the run
  // stops it after the current value.
  TableRun Run(std::optional<Slice> part = std::nullopt);

 private:
  TClassChildGroupBox_A33E730& Formula() const { return GroupOf<TClassChildGroupBox_A33E730>(*root_->FormulaHost); }
  TClassChildGroupBox_A514DB0& Markup() const {
    return GroupOf<TClassChildGroupBox_A514DB0>(*root_->TableMarkupHost);
  }
  std::int32_t LinePeriod() const;

  BatchPlatform platform_;
  CurrentFolder inside_;
  TableRun run_;
  std::optional<ValuesFile> valuesFile_;
  // Declared before the network, which still sends to them while it goes.
  RunTap tap_{valuesFile_, run_.Entries};
  MarkupTap entries_{run_.Entries};
  std::optional<SliceEnd> sliceEnd_;
  std::unique_ptr<TClassMainForm_A6CA510> root_;
};

TableNetwork::TableNetwork(const BatchOptions& options, const std::filesystem::path& folder) : inside_(folder) {
  const bool values = options.Run == BatchOptions::Mode::Values;
  run_.Output = folder / (values ? kValuesName : kTableName);
  if (values && options.Written == BatchOptions::Form::Text) valuesFile_.emplace(run_.Output);
  if (values && options.Written != BatchOptions::Form::Text) tap_.KeepValues();
  if (!values) tap_.CountClamps();
  root_ = std::make_unique<TClassMainForm_A6CA510>();
  // The table is written in the private folder and read only once closed.
  Markup().TableStream->GatherLines = true;
  tap_.Attach(*root_->FormulaHost);
  if (options.Written != BatchOptions::Form::Text) entries_.Attach(*root_->TableMarkupHost, *Markup().LineFull);
  root_->MainWindow->Start();
  run_.Rejected = Enter(options, *root_);
}

std::vector<Slice> TableNetwork::Split(int jobs) {
  if (jobs < 2) return {};
  const auto& input = GroupOf<TClassChildGroupBox_A514D00>(*root_->InputDataHost);
  For& loop = *Formula().ValueLoop;
  for (const Edit* field : {input.FromEdit.get(), input.ToEdit.get(), input.CountEdit.get(), input.KEdit.get(),
                            Formula().FormulaEdit.get()}) {
    if (field->Content().view().find('%') != std::string_view::npos) return {};
  }
  TData none;
  return PlanSlices(TakeInteger(none, loop.dEnd, loop.End), LinePeriod(), jobs, LeastSliceValues());
}

// The markup cuts a line when its counter, which counts the line's entries
// from 1 up to its top and then wraps to 1, is no longer below the count
// per line as that comparison reads it: every max(1, count) entries, or
// never for a count above the counter's top. 0 for never.
std::int32_t TableNetwork::LinePeriod() const {
  const auto& markup = Markup();
  const If_else& lineFull = *markup.LineFull;
  TData none;
  const std::int32_t perLine = AsInteger(TakeValue(none, lineFull.dOp2, &lineFull.Op2));
  if (perLine > markup.LineCounter->Max) return 0;
  return std::max(perLine, 1);
}

TableRun TableNetwork::Run(std::optional<Slice> part) {
  if (StopSignal() != 0) {
    run_.End = RunEnd::Stopped;
    return std::move(run_);
  }
  auto& formula = Formula();
  if (part) {
    formula.ValueLoop->Start = part->First;
    sliceEnd_.emplace(*formula.ValueLoop, part->End);
    tap_.CountFrom(static_cast<std::size_t>(part->First));
  }
  // The settings stay as entered: the entries' range is known before the first value.
  auto& markup = Markup();
  run_.Entries.Word = GroupOf<TClassChildPanel_A515280>(*markup.WidthHost).WordRadio->Checked();
  run_.Entries.Signed = markup.SignCheck->Checked();
  run_.Entries.Decimal = GroupOf<TClassChildPanel_A5151D0>(*markup.RadixHost).DecRadio->Checked();
  formula.CalcButton->Click();
  try {
    // The run starts from the formula group's 20 ms timer and ends within that tick.
    platform_.RunUntil([this] { return tap_.Ended(); });
  } catch (const std::bad_alloc&) {
    // Outside the loop's passes, on its way through the message loop.
    run_.Values = tap_.Count();
    run_.End = RunEnd::OutOfMemory;
    return std::move(run_);
  }
  const auto& input = GroupOf<TClassChildGroupBox_A514D00>(*root_->InputDataHost);
  Conclude(formula, formula.FormulaEdit->Content().view(), input.KEdit->Content().view(), tap_, run_);
  if (valuesFile_) {
    if (std::string why = valuesFile_->Finish(); !why.empty() && run_.End == RunEnd::Done) {
      run_.End = RunEnd::NotWritten;
      run_.Why = std::move(why);
    }
  }
  return std::move(run_);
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

// The lines of a descriptor, read as they come: a line feed ends a line,
// and a last line without one still counts. A failed read is an error, not
// the end of the input. A stop signal ends the input where it is.
class LineReader {
 public:
  explicit LineReader(int fd) : fd_(fd) {}

  // The next line, without its line feed, valid until the next call; none
  // at the end. Throws std::system_error when a read fails.
  std::optional<std::string_view> Next() {
    buffer_.erase(0, start_);
    searched_ -= std::exchange(start_, 0);
    for (;;) {
      if (const std::size_t end = buffer_.find('\n', searched_); end != std::string::npos) {
        start_ = end + 1;
        searched_ = start_;
        return std::string_view(buffer_).substr(0, end);
      }
      searched_ = buffer_.size();
      if (ended_) {
        if (buffer_.empty()) return std::nullopt;
        start_ = searched_ = buffer_.size();
        return buffer_;
      }
      Fill();
    }
  }

 private:
  static constexpr std::size_t kChunk = std::size_t{1} << 16;

  void Fill() {
    const std::size_t filled = buffer_.size();
    buffer_.resize(filled + kChunk);  // a line too long for memory throws std::bad_alloc here
    ssize_t got = 0;
    while ((got = ::read(fd_, buffer_.data() + filled, kChunk)) < 0 && errno == EINTR && StopSignal() == 0) {
    }
    buffer_.resize(filled + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    if (got == 0 || (got < 0 && errno == EINTR)) {
      ended_ = true;
    } else if (got < 0) {
      throw std::system_error(errno, std::generic_category(), "cannot read standard input");
    }
  }

  int fd_;
  std::string buffer_;
  std::size_t start_ = 0;     // where the next line begins
  std::size_t searched_ = 0;  // no line feed before this
  bool ended_ = false;
};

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

// A line on standard error, whatever it quotes kept on one line.
void Say(std::string_view line) { std::fprintf(stderr, "vostrel-batch: %s\n", OneLine(line).c_str()); }

// What is wrong, on one line, and where to read more.
int CommandLineError(std::string_view why) {
  Say(why);
  std::fputs("Try 'vostrel-batch --help' for more information.\n", stderr);
  return 2;
}

// Says why the run failed, and what became of the output; returns code.
// The output's temporary file goes first: its descriptor may be the one
// that removing the private folder needs.
int Failed(int code, std::span<const std::string> why, BatchOutput& output) {
  output.Discard();
  for (const std::string& line : why) {
    if (!line.empty()) Say(line);
  }
  Say(output.Outcome());
  return code;
}

int Failed(int code, const std::string& why, BatchOutput& output) { return Failed(code, {&why, 1}, output); }

int Stopped(BatchOutput& output) {
  const int signal = StopSignal();
  return Failed(128 + signal, "stopped by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")",
                output);
}

// After the output was delivered: code, or how the delivery failed.
int Delivered(const std::string& why, BatchOutput& output, int code) {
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
  for (const std::string& word : options.Remade) command += " " + ShellWord(word);
  return command;
}

// How a run that was not stopped ended: 0 when done, else the exit code,
// with why it failed in why, a line each.
int Judged(const TableRun& run, std::vector<std::string>& why) {
  switch (run.End) {
    case RunEnd::Done:
    case RunEnd::Stopped:  // the stop signal that did it tells
      return 0;
    case RunEnd::FormulaError: {
      // The kind as the window shows it, in the interface's language; the
      // formula as evaluated, with a caret under the place.
      const RunFailure& failure = *run.Failure;
      const std::string kind =
          RussianInterface() ? failure.Shown : failure.Syntax ? "syntax error" : "evaluation error";
      why = {kind + " at value " + std::to_string(failure.Index) + ", place " + failure.Place +
                 " of the formula as evaluated" + (failure.Origin.empty() ? "" : ", " + failure.Origin) + ":",
             "  " + failure.Formula, "  " + std::string(failure.Caret, ' ') + "^"};
      return 1;
    }
    case RunEnd::OutOfMemory:
      why = {OutOfMemory(run.Values, "values")};
      return 4;
    case RunEnd::NotWritten:
      why = {run.Why};
      return 3;
  }
  return 0;
}

// Whether a worker leaves its entries file: for a form of the entries, and
// for a table, whose clamped values it counts.
bool KeepsEntries(const BatchOptions& options) {
  return options.Written != BatchOptions::Form::Text || options.Run == BatchOptions::Mode::Table;
}

// What the run made, delivered: the table or values files one after the
// other, or the entries in their form. Once delivered, a warning tells how
// many of the values were clamped.
int DeliverRun(const BatchOptions& options, std::span<const std::filesystem::path> files,
               const TableEntries& entries, std::size_t values, BatchOutput& output) {
  const std::string command = Command(options);
  const ArrayHead head{options.ArrayName, command, options.Attribute, options.Includes};
  std::size_t clamped = entries.Clamped;
  std::string range = RangeText(entries);
  std::string why;
  switch (options.Written) {
    case BatchOptions::Form::Text:
      why = output.DeliverFiles(files);
      break;
    case BatchOptions::Form::CArray:
      if (entries.Values.empty()) return CommandLineError("--c-array: no entries, and C has no empty array");
      if (options.Run == BatchOptions::Mode::Values) {
        why = output.Deliver(RealArrayText(entries, head, options.Float, clamped));
        range = FloatRangeText();
      } else {
        why = output.Deliver(CArrayText(entries, head));
      }
      break;
    case BatchOptions::Form::Binary:
      why = output.Deliver(BinaryBytes(entries));
      break;
    case BatchOptions::Form::Asm:
      why = output.Deliver(AsmText(entries, options.ArrayName, command, options.Assembler));
      break;
  }
  const int code = Delivered(why, output, 0);
  if (code == 0 && clamped > 0) {
    Say("warning: " + std::to_string(clamped) + " of " + std::to_string(values) + " values " +
        (clamped == 1 ? "was" : "were") + " outside " + range + " and " + (clamped == 1 ? "was" : "were") +
        " clamped");
  }
  return code;
}

// A worker's standard error, passed on to the tool's own.
void Relay(std::string_view messages) { std::fwrite(messages.data(), 1, messages.size(), stderr); }

// The end of a run split into slices, whose first slice ran here while
// the workers ran the others. The earliest slice that failed decides the
// run, as it would have stopped the whole run; else the slices' outputs
// are joined in order. values follows the values that were made.
int JoinSlices(const BatchOptions& options, const std::vector<Slice>& slices, TableRun& run, Workers& workers,
               BatchOutput& output, std::size_t& values) {
  const std::optional<std::size_t> failed = workers.Wait();
  if (StopSignal() != 0) return Stopped(output);
  // The messages of the slices the whole run would have reached, in order.
  for (std::size_t i = 0; i < (failed ? *failed + 1 : workers.Count()); ++i) Relay(workers.Messages(i));
  std::string why;
  if (failed) return Failed(workers.Verdict(*failed, why), why, output);
  values = static_cast<std::size_t>(slices.back().End);

  const std::string_view name = options.Run == BatchOptions::Mode::Values ? kValuesName : kTableName;
  std::vector<std::filesystem::path> files{run.Output};
  for (std::size_t i = 0; i < workers.Count(); ++i) files.push_back(workers.Folder(i) / name);
  if (options.Written == BatchOptions::Form::Text && options.Run == BatchOptions::Mode::Table) {
    // Each table ends with the line after its last full one, empty when the
    // slice ended with a whole line; the next slice goes on with that line.
    for (std::size_t i = 0; i + 1 < files.size(); ++i) {
      if (!DropLastLineEnd(files[i]))
        return Failed(3, "the table of " + ValuesOf(slices[i]) + " is incomplete", output);
    }
  }
  if (KeepsEntries(options)) {
    for (std::size_t i = 0; i < workers.Count(); ++i) {
      if (!AppendEntries(workers.Folder(i) / kEntriesName, workers.Part(i), run.Entries))
        return Failed(3, "the entries of " + ValuesOf(workers.Part(i)) + " are incomplete", output);
    }
  }
  return DeliverRun(options, files, run.Entries, values, output);
}

int RunTableTool(const BatchOptions& options, const char* programName) {
  BatchOutput output(options.OutputPath());
  if (const std::string why = output.Prepare(); !why.empty()) return Failed(3, why, output);
  // Asked of the descriptor written, which -o /dev/tty or /dev/stdout may be.
  if (options.Written == BatchOptions::Form::Binary && output.Terminal())
    return CommandLineError("--binary does not write to a terminal: give -o FILE, or redirect standard output");
  std::size_t values = 0;
  try {
    const PrivateFolder folder;
    std::vector<Slice> slices;
    std::optional<Workers> workers;
    TableRun run;
    {
      // The network's folder is the current one until it goes, before the
      // output, whose name may be relative, is delivered.
      TableNetwork network(options, folder.Path());
      // A stop signal wins over every other end: it cut the run short.
      if (StopSignal() != 0) return Stopped(output);
      if (!network.Rejected().empty()) return CommandLineError(network.Rejected());
      slices = network.Split(options.Jobs.value_or(AvailableCpus()));
      if (!slices.empty()) {
        workers.emplace(programName, options.Remade);
        try {
          for (std::size_t i = 1; i < slices.size(); ++i)
            workers->Start(slices[i], folder.Path() / std::to_string(i));
          workers->AwaitStarts();
        } catch (const std::runtime_error&) {
          // Where workers cannot be started (a root without /proc, a process
          // limit), the run stays whole: the same table, only slower.
          workers.reset();
          slices.clear();
        }
      }
      run = network.Run(slices.empty() ? std::nullopt : std::optional(slices.front()));
    }
    values = run.Values;
    if (StopSignal() != 0) return Stopped(output);
    std::vector<std::string> why;
    if (const int code = Judged(run, why); code != 0) return Failed(code, why, output);
    if (workers) return JoinSlices(options, slices, run, *workers, output, values);
    return DeliverRun(options, {&run.Output, 1}, run.Entries, values, output);
  } catch (const std::bad_alloc&) {
    return Failed(4, OutOfMemory(values, "values"), output);
  } catch (const std::exception& failure) {
    return Failed(3, failure.what(), output);
  }
}

// A worker of a split run: runs its slice in its folder and leaves there
// what the parent joins (the table as the network wrote it, the values, or
// the entries), and exits with the code the whole run would have given.
// It says only why it failed: the parent tells what became of the output.
// A stop signal ends it without a word, as the parent sent it or stops too.
int RunSliceTool(const BatchOptions& options, const SliceOrder& order) {
  // A worker whose parent has gone has nobody to work for.
  if (!ServeParent(order)) return 128 + SIGKILL;
  auto values = static_cast<std::size_t>(order.Part.First);
  try {
    TableNetwork network(options, order.Folder);
    if (StopSignal() != 0) return 128 + StopSignal();
    if (!network.Rejected().empty()) return CommandLineError(network.Rejected());
    const TableRun run = network.Run(order.Part);
    values = run.Values;
    if (StopSignal() != 0) return 128 + StopSignal();
    std::vector<std::string> why;
    int code = Judged(run, why);
    if (code == 0 && KeepsEntries(options)) {
      // The table's text is of no use to the parent of a form: its room goes to the entries.
      if (options.Written != BatchOptions::Form::Text) std::filesystem::remove(order.Folder / kTableName);
      why = {WriteEntries(order.Folder / kEntriesName, run.Entries)};
      if (!why.front().empty()) code = 3;
    }
    if (code != 0) {
      for (const std::string& line : why) Say(line);
    }
    return code;
  } catch (const std::bad_alloc&) {
    Say(OutOfMemory(values, "values"));
    return 4;
  } catch (const std::exception& failure) {
    Say(failure.what());
    return 3;
  }
}

// The results are delivered even when a formula failed: its line says so.
int RunEvalTool(const BatchOptions& options) {
  BatchOutput output(options.OutputPath());
  if (const std::string why = output.Prepare(); !why.empty()) return Failed(3, why, output);
  std::string results;
  try {
    const bool allGood = EvalFormulas(STDIN_FILENO, results);
    if (StopSignal() != 0) return Stopped(output);
    return Delivered(output.Deliver(results), output, allGood ? 0 : 1);
  } catch (const std::system_error& failure) {
    return Failed(3, failure.what(), output);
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
  std::string pattern = TemporaryBase() + "/vostrel-batch-XXXXXX";
  if (!::mkdtemp(pattern.data()))
    throw std::runtime_error("cannot make a private temporary folder from " + pattern + ": " + std::strerror(errno));
  // Absolute, so that it still names the folder while that is the current one.
  path_ = std::filesystem::absolute(pattern);
}

PrivateFolder::~PrivateFolder() { Remove(); }

void PrivateFolder::Remove() const noexcept {
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}

TableRun RunTable(const BatchOptions& options, const PrivateFolder& folder) {
  TableNetwork network(options, folder.Path());
  if (!network.Rejected().empty()) {
    TableRun rejected;
    rejected.Rejected = network.Rejected();
    return rejected;
  }
  return network.Run();
}

bool EvalFormulas(int in, std::string& out) {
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
  LineReader lines(in);
  while (const std::optional<std::string_view> read = lines.Next()) {
    std::string_view line = *read;
    if (line.ends_with('\r')) line.remove_suffix(1);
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
  const char* programName = argc > 0 && argv[0] ? argv[0] : "vostrel-batch";
  if (const std::optional<SliceOrder> order = GivenSliceOrder()) return RunSliceTool(options, *order);
  return RunTableTool(options, programName);
}

}  // namespace vostrel
