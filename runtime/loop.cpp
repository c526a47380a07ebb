#include "runtime/loop.h"

#include <algorithm>
#include <limits>
#include <new>

#include "runtime/dispatch.h"
#include "runtime/platform.h"

namespace vostrel {

namespace {

// eEnd reports the first index that failed the test, which may lie one step
// beyond the 32-bit range; it is reported at the nearest end of that range.
std::int32_t Saturate(std::int64_t n) noexcept {
  return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(),
                                                            std::numeric_limits<std::int32_t>::max()));
}

}  // namespace

void For::wRun(TData& record, std::uint16_t) {
  if (UseInput == 0) SetNull(record);
  stopRequest_ = false;
  index_ = TakeInteger(record, dStart, Start);
  std::int64_t last = TakeInteger(record, dEnd, End);
  // Every fired index lies between the two bounds, so it fits 32 bits.
  const LongWork work;
  if (Step > 0) {
    if (IncludeEnd == 0) --last;
    while (index_ <= last && Pass()) index_ += Step;
  } else if (Step < 0) {
    if (IncludeEnd == 0) ++last;
    while (index_ >= last && Pass()) index_ += Step;
  }
  if (stopRequest_ && BreakEvent != 0) {
    ForwardNull(record, eBreak);
  } else {
    ForwardInteger(record, eEnd, Saturate(index_));
  }
}

void For::wStop(TData&, std::uint16_t) { stopRequest_ = true; }

bool For::Pass() {
  bool outOfMemory = false;
  try {
    FireInteger(eStep, static_cast<std::int32_t>(index_));
  } catch (const std::bad_alloc&) {
    // What the pass had built is freed by now; it is reported outside the
    // handler, so that the report has that memory to work with.
    outOfMemory = true;
  }
  if (outOfMemory) {
    stopRequest_ = true;
    FireNull(eNoMemory);
  } else if (!stopRequest_ && Services().KeepAlive()) {
    stopRequest_ = true;
    FireNull(eCancel);
  }
  return !stopRequest_;
}

// Sums are taken in 64 bits so that passing the 32-bit range counts as passing
// the bound; a sum kept without a wrap is stored modulo 2^32.
void CounterEx::CountUp() {
  const std::int64_t next = std::int64_t{Value} + Step;
  if (next > Max) {
    Value = Min;
    FireNull(eAboveMax);
  } else {
    Value = static_cast<std::int32_t>(next);
  }
}

void CounterEx::CountDown() {
  const std::int64_t next = std::int64_t{Value} - Step;
  if (next < Min) {
    Value = Max;
    FireNull(eBelowMin);
  } else {
    Value = static_cast<std::int32_t>(next);
  }
}

void CounterEx::wNext(TData& record, std::uint16_t) {
  if (direction_ == 0) {
    CountUp();
  } else {
    CountDown();
  }
  ForwardInteger(record, eValue, Value);  // after a wrap event, so that reports the wrapped value
}

void CounterEx::wReset(TData& record, std::uint16_t) {
  Value = direction_ == 0 ? Min : Max;
  ForwardInteger(record, eReset, Value);
}

void CounterEx::vValue(TData& record, std::uint16_t) { SetInteger(record, Value); }

}  // namespace vostrel
