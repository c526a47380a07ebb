#pragma once

#include <cstdint>

#include "runtime/data.h"
#include "runtime/link.h"

namespace vostrel {

// A counted loop: fires eStep with every index from the start bound toward
// the end bound, then reports on eEnd (or eBreak when stopped). It is the
// program's one long computation: between passes it keeps the desktop alive,
// and a pass that runs out of memory or a user's request to stop ends the
// loop after that pass, as a stop request does.
class For final : public Element {
 public:
  std::int32_t Start = 0;  // default of dStart
  std::int32_t End = 0;    // default of dEnd
  std::int32_t Step = 0;   // its sign sets the direction; 0: no pass
  std::uint8_t IncludeEnd = 0;
  std::uint8_t UseInput = 0;    // non-zero: the received value feeds unconnected bounds
  std::uint8_t BreakEvent = 0;  // non-zero: a stopped loop reports on eBreak
  EventLink dStart;
  EventLink dEnd;
  EventLink eStep;
  EventLink eEnd;
  EventLink eBreak;
  EventLink eNoMemory;  // null, when a pass ran out of memory
  EventLink eCancel;    // null, when the user asked to stop (Esc, closing the window)

  void wRun(TData& record, std::uint16_t index);
  // Asks a running loop to stop after the current pass.
  void wStop(TData& record, std::uint16_t index);

 private:
  // Fires one pass and keeps the desktop alive; false when the loop must end.
  bool Pass();

  // 64 bits, so that no bound and no step past a bound ever wraps. Shared by
  // nested runs: a wRun from inside the loop restarts it.
  std::int64_t index_ = 0;
  bool stopRequest_ = false;
};

// A count that wraps between Min and Max.
class CounterEx final : public Element {
 public:
  std::int32_t Value = 0;
  std::int32_t Min = 0;
  std::int32_t Max = 0;
  std::int32_t Step = 0;
  EventLink eValue;
  EventLink eReset;
  EventLink eAboveMax;
  EventLink eBelowMin;

  // 0: wNext counts up; non-zero: down.
  std::uint8_t Direction() const noexcept { return direction_; }
  void SetDirection(std::uint8_t direction) noexcept { direction_ = direction; }

  void wNext(TData& record, std::uint16_t index);
  void wReset(TData& record, std::uint16_t index);
  void vValue(TData& record, std::uint16_t index);

 private:
  void CountUp();
  void CountDown();

  std::uint8_t direction_ = 0;
};

}  // namespace vostrel
