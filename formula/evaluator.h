#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// The formula evaluator: a single-pass recursive-descent reader that computes
// while it reads. Every calculation reads the formula text again from its
// first character; nothing of an earlier reading is kept.
//
// Argument references %1, %2 ... read the argument pins dArg(1), dArg(2) ...;
// an unconnected pin takes the next item of EventData. MathParse puts this
// into the element network; tests and the fuzzer use it directly.
class Evaluator {
 public:
  // Set-up, in this order.
  void SetArgCount(std::int32_t n);
  void SetFormula(std::string_view text);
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
  void Calculate();
  // PlaceIn of TokStart() in the formula.
  std::string ErrorPlace() const;

  std::int32_t ArgCount() const noexcept { return static_cast<std::int32_t>(args_.size()); }
  // The formula with its end marker (the character 1).
  std::string_view Formula() const noexcept { return formula_.view(); }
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
    double Value = 0.0;   // read during the current calculation ...
    bool Cached = false;  // ... once it has been read
  };

  std::vector<Argument> args_;
  // The formula and its end marker. A reading holds a counted copy, so a
  // formula replaced while it is still being read (a pin set a new one while
  // being pulled) stays until that reading ends.
  ByteString formula_;
  double defaultValue_ = 0.0;
  double angleFactor_ = 0.0;
  double result_ = 0.0;
  std::int32_t errorCode_ = -1;
  std::int64_t tokStart_ = -1;
  std::int64_t tokLen_ = 0;
};

// "line:column" of the character at offset in text (or of the end, for an
// offset beyond it); a carriage return (with a line feed right after it)
// starts a line.
std::string PlaceIn(std::string_view text, std::size_t offset);

}  // namespace vostrel
