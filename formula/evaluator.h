#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// The formula evaluator: a single-pass recursive-descent reader that computes
// while it reads.
//
// A successful reading leaves its steps behind (see Calculate): the values it
// pushed and the operations it applied, in the order it applied them. A later
// calculation of the same text, or of a text that differs from it only inside
// number literals (the formula group's texts differ from value to value only
// in the numbers put in place of X), replays those steps instead of reading
// the text again. It gives exactly what reading afresh gives: the same steps
// on the same doubles. Whatever it cannot vouch for is read afresh.
//
// Argument references %1, %2 ... read the argument pins dArg(1), dArg(2) ...;
// an unconnected pin takes the next item of EventData. MathParse puts this
// into the element network; tests and the fuzzer use it directly.
class Evaluator {
 public:
  // Set-up, in this order.
  void SetArgCount(std::int32_t n);
  // A text held elsewhere too is kept as it is, not copied.
  void SetFormula(const ByteString& text);
  void SetFormula(std::string_view text) { SetFormula(ByteString(text)); }
  void SetFormula(const char* text) { SetFormula(std::string_view(text)); }
  void SetDefaultValue(double x);
  void SetAngleUnit(std::int32_t unit);  // 0 radians, 1 degrees
  // The argument pin (from 1) that answers names the evaluator does not know;
  // 0: none, and such names are syntax errors.
  std::int32_t NamePin = 0;

  // Argument pin k, from 1 to ArgCount().
  EventLink& dArg(std::int32_t k) { return args_.at(static_cast<std::size_t>(k) - 1).Pin; }
  // The value unconnected argument pins take their items from.
  TData EventData;

  // Evaluates the formula. On success Result() is the value and ErrorCode()
  // -1; on failure Result() keeps its value, ErrorCode() is 0 (syntax) or 1
  // (evaluation) and TokStart() is where reading stopped. Nothing escapes
  // but running out of memory (std::bad_alloc), which is no fault of the
  // formula: it leaves ErrorCode() 1, so that %0 then reads the default.
  //
  // The kept steps are replayed only where they stand for a reading of the
  // text as it is now, and where replaying them cannot differ from reading
  // it: every %k they read is a plain reference to a pin still unconnected
  // (whose value is the next item of EventData), within ArgCount() and not
  // NamePin; a reading that pulled a connected pin, asked for an item, made
  // a call or looked up a name keeps no steps. A replay that fails puts
  // EventData back as it was and the text is read afresh, which then makes
  // the failure's report.
  void Calculate();
  // Every calculation reads the text afresh when false.
  bool KeepsReading = true;
  // PlaceIn of TokStart() in the formula.
  std::string ErrorPlace() const;

  std::int32_t ArgCount() const noexcept { return static_cast<std::int32_t>(args_.size()); }
  // The formula with its end marker (the character 1).
  std::string_view Formula() const { return Marked().view(); }
  double DefaultValue() const noexcept { return defaultValue_; }
  double AngleFactor() const noexcept { return angleFactor_; }
  double Result() const noexcept { return result_; }
  std::int32_t ErrorCode() const noexcept { return errorCode_; }
  // Positions are 64-bit, so texts of any length report true places.
  std::int64_t TokStart() const noexcept { return tokStart_; }
  std::int64_t TokLen() const noexcept { return tokLen_; }

 private:
  friend class FormulaReader;

  struct Argument {
    EventLink Pin;
    double Value = 0.0;          // read during the current reading ...
    std::uint64_t ReadIn = 0;    // ... if this is that reading's number
    std::uint32_t Taken = 0;     // the how-manieth pin the recorded reading took it as
  };

  // One step of a reading as it was recorded (the codes are in evaluator.cpp).
  struct Step {
    std::uint8_t Code = 0;
    char Op = 0;              // the operator of a bit operation, comparison or logic step
    std::uint32_t Index = 0;  // the value pushed, the pin taken (from 0), or the place of a kept one among Pins
    double (*Apply)(double, double, double) = nullptr;  // a built-in function
  };
  // One step of a replay: a recorded step, or a step with the value (or
  // values) it takes from Values where the recording pushed them.
  struct Op {
    const void* Label = nullptr;  // where RunSteps runs Code, set on the first run of the steps
    double (*Apply)(double, double, double) = nullptr;
    std::uint8_t Code = 0;
    char Sym = 0;         // as Step::Op
    std::uint32_t A = 0;  // a value's place in Values
    std::uint32_t B = 0;  // a value's place in Values
  };
  // A number literal of the text: where it stands, and its value's place in Values.
  struct Literal {
    std::size_t Start = 0;
    std::size_t End = 0;
    std::uint32_t Value = 0;
  };
  // A literal the last new text changed. Where the quick way carries texts
  // over (see MarkChanged), it also says how that way reads the literal from
  // one word of eight bytes, where it is no longer than that.
  struct Change {
    std::uint32_t Literal = 0;  // its place in Literals
    std::uint32_t Value = 0;    // its value's place in Values
    std::uint32_t Word = 0;     // where the eight bytes that hold it begin
    std::uint32_t Shift = 0;    // how far up they move to put its last byte highest
    std::uint64_t Mask = 0;     // its bytes once moved up; 0 where it is longer than eight
  };
  struct Reading {
    bool Valid = false;  // the steps of a reading of text_ as it is now
    std::vector<Step> Steps;
    std::vector<Op> Ops;             // the steps as a replay runs them
    bool Threaded = false;           // whether each of Ops has its Label
    // The literals' values and the constants, then the values of the pins
    // taken, in the order of Pins.
    std::vector<double> Values;
    std::vector<Literal> Literals;   // in the order of the text
    // The literals the last new text changed, in the order of the text:
    // where the next text will most likely differ too.
    std::vector<Change> Changed;
    // For the text the steps read: 0xFF for each byte outside the Changed
    // literals, 0 inside them (see CarryChanged); empty where a text is not
    // carried over the quick way.
    std::vector<char> Outside;
    std::vector<std::uint32_t> Pins;  // the argument pins the steps read
    std::vector<double> Stack;       // room for the most values the steps hold at once
  };
  // What a new text does to the kept reading.
  enum class Carry : std::uint8_t { Same, Moved, Lost };

  const ByteString& Marked() const;
  // The first plain %k of a calculation: pin index + 1, read with TakeValue.
  double TakeArgument(std::size_t index);
  bool Cached(std::size_t index) const noexcept { return args_[index].ReadIn == calculation_; }
  void ReadAfresh();
  bool Compile(Reading& reading);
  bool ReadingFits() const noexcept;
  bool Replay();
  double RunSteps();
  // The most changed literals a text may have to be carried over the quick way.
  static constexpr std::size_t kQuickChanges = 4;
  // Inline where SetFormula calls it, so that the quick way makes no call of its own.
  [[gnu::always_inline]] inline bool CarryChanged(std::string_view text);
  void MarkChanged(std::string_view text);
  Carry CarryReading(std::string_view old, std::string_view text, ByteString& marked);
  [[gnu::noinline]] void TakeFormula(const ByteString& text);
  void DropReading();

  std::vector<Argument> args_;
  // The formula as set, and the same with its end marker, made once a
  // reading needs it (empty until then). A reading holds a counted copy of
  // the latter, so a formula replaced while it is still being read (a pin
  // set a new one while being pulled) stays until that reading ends.
  ByteString text_;
  mutable ByteString formula_;
  double defaultValue_ = 0.0;
  double angleFactor_ = 0.0;
  double result_ = 0.0;
  std::int32_t errorCode_ = -1;
  std::int64_t tokStart_ = -1;
  std::int64_t tokLen_ = 0;
  // Counts readings, so that a new one forgets the pins the last one read
  // without a pass over them.
  std::uint64_t calculation_ = 1;
  Reading reading_;
  // While a replay runs: the event item it takes next, and the last one it
  // took (none yet: null).
  const TData* nextItem_ = nullptr;
  const TData* lastItem_ = nullptr;
};

// "line:column" of the character at offset in text (or of the end, for an
// offset beyond it); a carriage return (with a line feed right after it)
// starts a line.
std::string PlaceIn(std::string_view text, std::size_t offset);

}  // namespace vostrel
