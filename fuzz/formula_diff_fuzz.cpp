// Differential fuzzing of the evaluator's kept readings. Two evaluators get
// the same succession of formula texts, event values and set-ups: one may
// replay the steps of its last reading (KeepsReading), the other reads every
// text afresh. After every calculation both must agree on everything a user
// or another element can see: the error code, the value bit for bit, the
// error place (TokStart, TokLen and the line:column text), what %0 reads next
// (the result kept), what is left of the event value, and every pull of a
// pin, in order and with what it was asked.
//
// The input: a set-up byte, then commands separated by the byte 0x1F. Each
// command is its first byte and a payload; every command ends with a
// calculation of both evaluators.
//   0  the payload is the new formula text
//   1  the number literals of the current text change: each run of digits
//      and points (with an exponent after it) takes a payload byte; one of
//      0x80 or more puts in its place a new run of (byte & 7) characters of
//      "0123456789.eE+-x ", spelled by the bytes after it. Without payload
//      the first run's last digit goes up by one (9 to 10), as the formula
//      group's texts change from value to value.
//   2  the same text is set again: the same text record for the evaluator
//      that keeps its readings, a copy for the other
//   3  the event value: one item per payload byte (numbers, texts, nulls,
//      passed-on failures)
//   4  the set-up changes: angle unit, name pin, the number of argument pins,
//      whether %1 is connected
//   5  as 1 without payload, for every run spelled as the first one, as the
//      number put in place of X changes in both its places
//   6  the runs of digits and points are spelled anew, each as long as it
//      was, a byte of "0123456789" (or, for one payload byte in eight, of
//      ".eEx+- a") for each payload byte, while there are any: texts of the
//      same length with literals changed in place, which the quick way
//      carries over where those literals changed the time before too
//   other: a calculation alone
// An input without separators is a set-up byte and one formula, calculated
// twice (the second reads %0 of the first). The evaluator that keeps its
// readings gets every text as a text record, the other as a copy of its bytes.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "formula/evaluator.h"
#include "runtime/accessors.h"
#include "runtime/dispatch.h"

namespace {

using namespace vostrel;

void Check(bool holds) {
  if (!holds) std::abort();
}

std::string Shown(const TData& record) {
  std::string text = std::to_string(record.Kind) + "/" + std::to_string(record.IntValue) + "/";
  double real = record.RealValue;
  std::uint64_t bits = 0;
  std::memcpy(&bits, &real, sizeof bits);
  text += std::to_string(bits) + "/" + record.Text.str();
  for (const TData* item = record.Next; item; item = item->Next) text += "|" + std::to_string(item->RealValue);
  return text;
}

struct Items final : ArrayAccess {
  std::string* log = nullptr;
  bool Lookup(const TData& index, TData& result) override {
    *log += "item " + Shown(index) + ";";
    if (!(index.RealValue >= 0 && index.RealValue < 4)) return false;
    SetReal(result, index.RealValue * 2);
    return true;
  }
};

struct Grid final : MatrixAccess {
  std::string* log = nullptr;
  TData Lookup(std::int32_t first, std::int32_t second) override {
    *log += "cell " + std::to_string(first) + "," + std::to_string(second) + ";";
    TData item;
    if (first != second) SetInteger(item, first / 2 - second / 2);
    return item;
  }
};

// The sources behind the argument pins, with a log of every pull. %1 is
// connected to vPlain only when the set-up says so, %2 supplies an array, %3
// a matrix, %4 answers calls and plain reads, %5 passes another evaluator's
// failure on, %6 answers names, %7 stays unconnected.
struct Sources final : Element {
  std::string log;
  Items items;
  Grid grid;
  std::int32_t failureCode = 1;
  int pulls = 0;
  Evaluator* owner = nullptr;

  Sources() {
    items.log = &log;
    grid.log = &log;
  }
  // Every third answer is beyond the double range, and every fifth pull
  // sets a new formula, so that a pull repeated or done where none was due
  // shows in the log, the outcome or the formula.
  void vPlain(TData& record, std::uint16_t) {
    log += "plain " + Shown(record) + ";";
    ++pulls;
    if (pulls % 5 == 0) owner->SetFormula("%1 + 0.5");
    if (pulls % 3 == 0) {
      SetText(record, "1e999");
    } else {
      SetReal(record, pulls * 1.5);
    }
  }
  void vArray(TData& record, std::uint16_t) {
    log += "array;";
    SetArray(record, &items);
  }
  void vMatrix(TData& record, std::uint16_t) {
    log += "matrix;";
    SetMatrix(record, &grid);
  }
  void vCall(TData& record, std::uint16_t) {
    log += "call " + Shown(record) + ";";
    double sum = 0;
    for (const TData* item = &record; item; item = item->Next) sum += AsReal(*item);
    if (sum < 0) {
      SetNull(record);
    } else {
      SetReal(record, sum);
    }
  }
  void vFailure(TData& record, std::uint16_t) {
    log += "failure;";
    SetNull(record);
    record.Text = "MathParse Exception";
    record.IntValue = failureCode;
  }
  void vName(TData& record, std::uint16_t) {
    log += "name " + Shown(record) + ";";
    const std::string_view name = record.Text.view();
    if (name == "nan") {
      SetReal(record, std::numeric_limits<double>::quiet_NaN());
    } else if (name == "inf") {
      SetReal(record, std::numeric_limits<double>::infinity());
    } else if (name.front() == 'n') {
      SetNull(record);  // no answer
    } else {
      SetText(record, name);  // a text AsReal reads
    }
  }
};

// One of the two evaluators, with its own sources.
struct Side {
  Evaluator evaluator;
  Sources sources;

  explicit Side(bool keepsReading) {
    evaluator.KeepsReading = keepsReading;
    sources.owner = &evaluator;
  }

  void Pins(std::int32_t count, bool plainConnected) {
    evaluator.SetArgCount(count);
    const auto link = [&](std::int32_t k, EventLink pin) {
      if (k <= count) evaluator.dArg(k) = pin;
    };
    if (plainConnected) link(1, MakeLink<&Sources::vPlain>(0, &sources));
    link(2, MakeLink<&Sources::vArray>(0, &sources));
    link(3, MakeLink<&Sources::vMatrix>(0, &sources));
    link(4, MakeLink<&Sources::vCall>(0, &sources));
    link(5, MakeLink<&Sources::vFailure>(0, &sources));
    link(6, MakeLink<&Sources::vName>(0, &sources));
  }
};

// The event value: a chain of items both evaluators read alike.
struct Event {
  std::vector<TData> items;

  void Set(std::string_view payload) {
    items.assign(payload.size(), TData{});
    for (std::size_t i = 0; i < payload.size(); ++i) {
      const auto byte = static_cast<std::uint8_t>(payload[i]);
      TData& item = items[i];
      switch (byte % 8) {
        case 0: SetInteger(item, static_cast<std::int8_t>(byte)); break;
        case 1: SetReal(item, (byte - 128) * 1.5); break;
        case 2: SetText(item, byte > 128 ? "1e999" : "2e3"); break;
        case 3: SetNull(item); break;
        case 4:
          SetNull(item);
          item.Text = "MathParse Exception";
          item.IntValue = byte > 128 ? 1 : 0;
          break;
        case 5: SetReal(item, byte > 128 ? 1e308 : -1e-310); break;
        case 6: SetReal(item, byte > 128 ? std::numeric_limits<double>::infinity() : -0.0); break;
        default:
          if (byte >= 0xF0) {  // a real that still carries a forward request, which reads as 0
            SetReal(item, 2.5);
            item.Kind |= ForwardFlag;
          } else {
            SetText(item, ByteString(std::string(1, static_cast<char>('0' + byte % 10))));
          }
          break;
      }
    }
    for (std::size_t i = 0; i + 1 < items.size(); ++i) items[i].Next = &items[i + 1];
  }
  TData Head() const { return items.empty() ? TData{} : items.front(); }
};

bool InLiteral(char c) { return (c >= '0' && c <= '9') || c == '.'; }

// The last digit of a run up by one, carrying.
std::string Incremented(std::string run) {
  std::size_t d = run.size();
  while (d > 0 && (run[d - 1] < '0' || run[d - 1] > '9')) --d;
  for (; d > 0 && run[d - 1] == '9'; --d) run[d - 1] = '0';
  if (d > 0 && run[d - 1] >= '0' && run[d - 1] <= '8') {
    ++run[d - 1];
  } else {
    run.insert(d, "1");
  }
  return run;
}

// The current text with its number literals changed, as commands 1 and 5 say.
std::string ChangeLiterals(const std::string& text, std::string_view payload, bool everyAlike) {
  static constexpr std::string_view kAlphabet = "0123456789.eE+-x ";
  std::string out;
  std::size_t next = 0;  // the payload byte to use
  bool first = true;
  std::string firstRun;
  for (std::size_t i = 0; i < text.size();) {
    if (!InLiteral(text[i])) {
      out += text[i++];
      continue;
    }
    std::size_t end = i;
    while (end < text.size() && InLiteral(text[end])) ++end;
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
      std::size_t exponent = end + 1;
      if (exponent < text.size() && (text[exponent] == '+' || text[exponent] == '-')) ++exponent;
      while (exponent < text.size() && text[exponent] >= '0' && text[exponent] <= '9') ++exponent;
      end = exponent;
    }
    std::string run = text.substr(i, end - i);
    if (payload.empty()) {
      if (first) {
        firstRun = run;
        run = Incremented(run);
      } else if (everyAlike && run == firstRun) {
        run = Incremented(run);
      }
    } else if (next < payload.size()) {
      const auto byte = static_cast<std::uint8_t>(payload[next++]);
      if (byte >= 0x80) {
        run.clear();
        for (std::size_t n = byte & 7U; n > 0 && next < payload.size(); --n) {
          run += kAlphabet[static_cast<std::uint8_t>(payload[next++]) % kAlphabet.size()];
        }
      }
    }
    first = false;
    out += run;
    i = end;
  }
  return out;
}

// The current text with its runs of digits and points spelled anew, as command 6 says.
std::string RespellLiterals(std::string text, std::string_view payload) {
  static constexpr std::string_view kDigits = "0123456789";
  static constexpr std::string_view kOthers = ".eEx+- a";
  std::size_t next = 0;
  for (std::size_t i = 0; i < text.size() && next < payload.size(); ++i) {
    if (!InLiteral(text[i])) continue;
    const auto byte = static_cast<std::uint8_t>(payload[next++]);
    text[i] = byte % 8 == 7 ? kOthers[(byte >> 3U) % kOthers.size()] : kDigits[byte % kDigits.size()];
  }
  return text;
}

void Compare(Side& kept, Side& fresh) {
  Evaluator& a = kept.evaluator;
  Evaluator& b = fresh.evaluator;
  Check(a.ErrorCode() == b.ErrorCode());
  const double x = a.Result();
  const double y = b.Result();
  Check(std::memcmp(&x, &y, sizeof x) == 0);
  Check(a.TokStart() == b.TokStart());
  Check(a.TokLen() == b.TokLen());
  Check(a.ErrorPlace() == b.ErrorPlace());
  Check(a.Formula() == b.Formula());
  Check(Shown(a.EventData) == Shown(b.EventData));
  Check(a.EventData.Next == b.EventData.Next);
  Check(kept.sources.log == fresh.sources.log);
  if (a.ErrorCode() == -1) Check(std::isfinite(x));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnableDispatch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const std::string_view input(reinterpret_cast<const char*>(data + 1), size - 1);

  Side kept(true);
  Side fresh(false);
  bool plainConnected = (setup & 8U) != 0;
  std::int32_t argCount = 7;
  for (Side* side : {&kept, &fresh}) {
    side->sources.failureCode = (setup & 4U) != 0 ? 1 : 0;
    side->evaluator.SetFormula("");
    side->evaluator.SetDefaultValue(0.5);
    side->evaluator.SetAngleUnit(setup & 1U);
    side->evaluator.NamePin = (setup & 2U) != 0 ? 6 : 0;
    side->Pins(argCount, plainConnected);
  }
  Event event;
  event.Set("\x01\x09\x02");  // 1, 10.5 and "2e3"
  std::string text;
  ByteString record;  // text, as the kept side last got it

  const auto calculate = [&] {
    for (Side* side : {&kept, &fresh}) {
      side->evaluator.EventData = event.Head();
      side->evaluator.Calculate();
    }
    Compare(kept, fresh);
  };
  const auto setFormula = [&](std::string_view formula) {
    text = formula;
    record = ByteString(text);
    kept.evaluator.SetFormula(record);
    fresh.evaluator.SetFormula(std::string_view(text));
  };

  if (input.find('\x1F') == std::string_view::npos) {
    setFormula(input);
    calculate();
    calculate();
    return 0;
  }
  std::size_t commands = 0;
  for (std::size_t start = 0; start <= input.size() && commands < 64; ++commands) {
    std::size_t end = input.find('\x1F', start);
    if (end == std::string_view::npos) end = input.size();
    const std::string_view command = input.substr(start, end - start);
    start = end + 1;
    const std::uint8_t code = command.empty() ? 0xFF : static_cast<std::uint8_t>(command[0]) % 8;
    const std::string_view payload = command.empty() ? command : command.substr(1);
    switch (code) {
      case 0: setFormula(payload); break;
      case 1: setFormula(ChangeLiterals(text, payload, false)); break;
      case 5: setFormula(ChangeLiterals(text, {}, true)); break;
      case 6: setFormula(RespellLiterals(text, payload)); break;
      case 2:
        kept.evaluator.SetFormula(record);
        fresh.evaluator.SetFormula(std::string_view(text));
        break;
      case 3: event.Set(payload); break;
      case 4: {
        const std::uint8_t change = payload.empty() ? 0 : static_cast<std::uint8_t>(payload[0]);
        argCount = change & 7U;
        plainConnected = (change & 8U) != 0;
        for (Side* side : {&kept, &fresh}) {
          side->evaluator.SetAngleUnit((change >> 4U) & 1U);
          side->evaluator.NamePin = (change & 0x20U) != 0 ? (change >> 6U) + 4 : 0;
          side->Pins(argCount, plainConnected);
        }
        break;
      }
      default: break;
    }
    calculate();
  }
  return 0;
}
