#pragma once

#include <cstdint>

#include "formula/evaluator.h"
#include "runtime/link.h"

namespace vostrel {

// The element that puts the evaluator into the network. A schema sets it up
// with SetArgCount, SetFormula, ResultKind, SetDefaultValue, SetAngleUnit and
// NamePin, in that order; wCalc then evaluates the formula and sends the
// result on eResult, or the kind of failure on eError. With eError
// unconnected a failure is shown in the "String-Debug" message box instead.
class MathParse final : public Element, public Evaluator {
 public:
  // 0: eResult carries the result rounded to an integer (nearest, ties to
  // even, low 32 bits); any other value: the real result.
  std::uint8_t ResultKind = 0;

  EventLink eResult;
  EventLink eError;  // the integer 0 for a syntax error, 1 for an evaluation error

  // Any value: it becomes EventData and a calculation starts. The result or
  // the error code travels on as a forward request on the received record.
  void wCalc(TData& record, std::uint16_t index);
  // A text: the new formula; any other kind is ignored. Neither calculates nor fires.
  void wFormula(TData& record, std::uint16_t index);
};

}  // namespace vostrel
