// Fuzzes the evaluator over any formula text. The first byte of the input
// picks the set-up (angle unit, name pin, what a passed-on failure carries);
// the rest is the formula. Besides the sanitizers, it checks what every
// calculation must leave: a known error code, a place inside the text, and a
// finite value on success (an overflow or invalid operation that went
// unnoticed would show as an infinity or NaN there).

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

#include "formula/evaluator.h"
#include "runtime/accessors.h"
#include "runtime/dispatch.h"

namespace {

using namespace vostrel;

struct Items final : ArrayAccess {
  bool Lookup(const TData& index, TData& result) override {
    if (!(index.RealValue >= 0 && index.RealValue < 4)) return false;
    SetReal(result, index.RealValue * 2);
    return true;
  }
};

struct Grid final : MatrixAccess {
  TData Lookup(std::int32_t first, std::int32_t second) override {
    TData item;
    if (first != second) SetInteger(item, first / 2 - second / 2);
    return item;
  }
};

// The sources behind the argument pins: %1 stays unconnected (the items of the
// event value), %2 supplies an array, %3 a matrix, %4 answers calls and plain
// reads, %5 passes another evaluator's failure on, %6 answers names.
struct Sources final : Element {
  Items items;
  Grid grid;
  std::int32_t failureCode = 1;

  void vArray(TData& record, std::uint16_t) { SetArray(record, &items); }
  void vMatrix(TData& record, std::uint16_t) { SetMatrix(record, &grid); }
  void vCall(TData& record, std::uint16_t) {
    double sum = 0;
    for (const TData* item = &record; item; item = item->Next) sum += AsReal(*item);
    if (sum < 0) {
      SetNull(record);
    } else {
      SetReal(record, sum);
    }
  }
  void vFailure(TData& record, std::uint16_t) {
    SetNull(record);
    record.Text = "MathParse Exception";
    record.IntValue = failureCode;
  }
  void vName(TData& record, std::uint16_t) {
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

void Check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  EnableDispatch();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t setup = data[0];
  const std::string_view formula(reinterpret_cast<const char*>(data + 1), size - 1);

  Sources sources;
  sources.failureCode = (setup & 4U) != 0 ? 1 : 0;
  Evaluator evaluator;
  evaluator.SetArgCount(6);
  evaluator.SetFormula(formula);
  evaluator.SetDefaultValue(0.5);
  evaluator.SetAngleUnit(setup & 1U);
  evaluator.NamePin = (setup & 2U) != 0 ? 6 : 0;
  evaluator.dArg(2) = MakeLink<&Sources::vArray>(0, &sources);
  evaluator.dArg(3) = MakeLink<&Sources::vMatrix>(0, &sources);
  evaluator.dArg(4) = MakeLink<&Sources::vCall>(0, &sources);
  evaluator.dArg(5) = MakeLink<&Sources::vFailure>(0, &sources);
  evaluator.dArg(6) = MakeLink<&Sources::vName>(0, &sources);

  TData third;
  SetInteger(third, -7);
  TData second;
  SetText(second, "2e3");
  second.Next = &third;
  TData first;
  SetReal(first, 1.5);
  first.Next = &second;

  for (int pass = 0; pass < 2; ++pass) {  // the second pass reads %0 of the first
    evaluator.EventData = first;
    evaluator.Calculate();
    const std::int32_t code = evaluator.ErrorCode();
    Check(code >= -1 && code <= 1);
    if (code == -1) {
      Check(evaluator.TokStart() == -1);
      Check(std::isfinite(evaluator.Result()));
    } else {
      Check(evaluator.TokStart() >= 0 && evaluator.TokStart() <= static_cast<std::int64_t>(formula.size()));
      Check(!evaluator.ErrorPlace().empty());
    }
  }
  return 0;
}
