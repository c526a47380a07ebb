#include "runtime/timer.h"

#include "runtime/dispatch.h"

namespace vostrel {

Timer::Timer() : timer_(Services().CreateTimer(interval_, [this] { Tick(); })) {}

void Timer::SetInterval(std::int32_t ms) {
  interval_ = ms;
  timer_->SetInterval(ms);
}

void Timer::SetEnabled(bool enabled) { timer_->SetEnabled(enabled); }

void Timer::SetCount(std::int32_t count) noexcept {
  count_ = count;
  remaining_ = count;
}

void Timer::wStart(TData&, std::uint16_t) {
  remaining_ = count_;
  timer_->SetEnabled(true);
}

void Timer::wStop(TData&, std::uint16_t) { Stop(); }

void Timer::vRunning(TData& record, std::uint16_t) { SetInteger(record, Enabled() ? 1 : 0); }

void Timer::Stop() {
  timer_->SetEnabled(false);
  FireNull(eStop);
}

// A tick can only arrive during a tick's handling when a handler lets the
// message loop run (a modal message box): the pending count then says how
// many ticks to replay, or the tick is dropped.
void Timer::Tick() {
  ++pending_;
  if (pending_ > 1) {
    if (catchUp_ == 0) --pending_;
    return;
  }
  do {
    if (remaining_ >= 0) --remaining_;
    const bool last = remaining_ == 0;
    FireNull(eTick);
    if (last) {
      pending_ = 0;
      Stop();
    }
    if (pending_ > 0) --pending_;
  } while (pending_ != 0);
}

}  // namespace vostrel
