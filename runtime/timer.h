#pragma once

#include <cstdint>
#include <memory>

#include "runtime/data.h"
#include "runtime/link.h"
#include "runtime/platform.h"

namespace vostrel {

// Fires eTick from the message loop after every Interval, Count times (0 or
// negative: without end), then stops itself.
class Timer final : public Element {
 public:
  Timer();  // a stopped platform timer of 1000 ms from Services()

  EventLink eTick;
  EventLink eStop;

  std::int32_t Interval() const noexcept { return interval_; }
  void SetInterval(std::int32_t ms);
  bool Enabled() const { return timer_->Enabled(); }
  void SetEnabled(bool enabled);
  std::int32_t Count() const noexcept { return count_; }
  void SetCount(std::int32_t count) noexcept;
  // 0: a tick that arrives while a tick is being handled is dropped;
  // non-zero: it is replayed when the handling ends.
  std::uint8_t CatchUp() const noexcept { return catchUp_; }
  void SetCatchUp(std::uint8_t catchUp) noexcept { catchUp_ = catchUp; }

  // Never restarts the period of a running timer.
  void wStart(TData& record, std::uint16_t index);
  void wStop(TData& record, std::uint16_t index);
  void vRunning(TData& record, std::uint16_t index);

 private:
  void Tick();
  void Stop();

  std::int32_t interval_ = 1000;
  std::int32_t count_ = 0;
  std::uint8_t catchUp_ = 0;
  std::int32_t remaining_ = 0;  // ticks left before the automatic stop
  std::int32_t pending_ = 0;    // ticks being handled or waiting
  std::unique_ptr<PlatformTimer> timer_;
};

}  // namespace vostrel
