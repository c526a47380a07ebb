/*
 * Keeps a manual clock for tests and records what the program asks of the platform. Timers enter
 * themselves in their owner's list, and Advance repeatedly picks the earliest one due, sets the
 * clock to that time and calls its handler. Code that reads Now inside a handler thus sees the
 * tick's own time.
 */
#include "tests/support/test_platform.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace vostrel::testing {

// Refers to its platform and is listed there by raw pointer, so it must be freed before the
// platform.
struct TestPlatform::TimerState final : PlatformTimer {
  TimerState(TestPlatform& owner, std::int32_t interval, std::function<void()> tick)
      : Owner(owner), Interval(interval > 0 ? interval : 1000), OnTick(std::move(tick)) {
    Owner.timers_.push_back(this);
  }
  ~TimerState() override { std::erase(Owner.timers_, this); }

  void SetInterval(std::int32_t ms) override {
    const std::int32_t period = ms > 0 ? ms : 1000;
    if (period == Interval) return;
    Interval = period;
    if (Running) Due = Owner.now_ + Interval;
  }
  void SetEnabled(bool enabled) override {
    if (enabled && !Running) Due = Owner.now_ + Interval;
    Running = enabled;
  }
  bool Enabled() const override { return Running; }

  TestPlatform& Owner;
  std::int32_t Interval;
  std::function<void()> OnTick;
  bool Running = false;
  std::int64_t Due = 0;
};

TestPlatform::TestPlatform() { InstallServices(this); }

TestPlatform::~TestPlatform() { InstallServices(nullptr); }

std::unique_ptr<PlatformTimer> TestPlatform::CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) {
  return std::make_unique<TimerState>(*this, intervalMs, std::move(onTick));
}

void TestPlatform::ShowMessage(std::string_view text, std::string_view caption) {
  Messages.push_back({std::string(text), std::string(caption)});
  if (WhileMessageShown) WhileMessageShown();
}

bool TestPlatform::MoveToTrash(const std::string& path) {
  if (!TrashSucceeds) return false;
  Trashed.push_back(path);
  return std::remove(path.c_str()) == 0;
}

void TestPlatform::Advance(std::int64_t ms) {
  const std::int64_t end = now_ + ms;
  for (;;) {
    TimerState* next = nullptr;
    for (TimerState* t : timers_) {
      // With equal due times the timer created first wins.
      if (t->Running && t->Due <= end && (!next || t->Due < next->Due)) next = t;
    }
    if (!next) break;
    now_ = next->Due;
    // Moved on before the call: a nested Advance must not deliver this tick again, and the handler
    // may free the timer.
    next->Due += next->Interval;
    next->OnTick();  // may stop, restart or free timers
  }
  now_ = std::max(now_, end);  // a nested Advance may have run further
}

}  // namespace vostrel::testing
