/*
 * Runs timers on a virtual clock and prints messages to standard error. Timers list themselves in
 * the platform by raw pointer and RunUntil picks among them, so every timer must be destroyed
 * before its platform. Platforms that overlap must end in reverse order of creation, since each
 * puts back the services it found.
 */
#include "headless/platform.h"

#include <algorithm>
#include <cstdio>

#include "runtime/codepage.h"

namespace vostrel {

class HeadlessPlatform::Timer final : public PlatformTimer {
 public:
  Timer(HeadlessPlatform& platform, std::int32_t intervalMs, std::function<void()> onTick)
      : platform_(platform), onTick_(std::move(onTick)) {
    SetInterval(intervalMs);
    platform_.timers_.push_back(this);
  }
  ~Timer() override { std::erase(platform_.timers_, this); }

  void SetInterval(std::int32_t ms) override {
    // A zero or negative period becomes 1000; with a zero period the clock would never move on.
    interval_ = ms > 0 ? ms : 1000;
    if (enabled_) Arm();
  }
  void SetEnabled(bool enabled) override {
    // Enabling a running timer again keeps its current due time.
    if (enabled && !enabled_) {
      enabled_ = true;
      Arm();
    }
    enabled_ = enabled;
  }
  bool Enabled() const override { return enabled_; }

  std::int64_t Due() const noexcept { return due_; }
  std::uint64_t Started() const noexcept { return started_; }

  void Tick() {
    // Moved on before the callback, so a restart made inside it has the last word.
    due_ += interval_;
    onTick_();
  }

 private:
  // The next tick comes a full period from now.
  void Arm() {
    due_ = platform_.now_ + interval_;
    started_ = ++platform_.started_;
  }

  HeadlessPlatform& platform_;
  std::function<void()> onTick_;
  std::int32_t interval_ = 1000;
  bool enabled_ = false;
  std::int64_t due_ = 0;
  std::uint64_t started_ = 0;
};

HeadlessPlatform::HeadlessPlatform() : previous_(&Services()) { InstallServices(this); }

HeadlessPlatform::~HeadlessPlatform() { InstallServices(previous_); }

std::unique_ptr<PlatformTimer> HeadlessPlatform::CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) {
  return std::make_unique<Timer>(*this, intervalMs, std::move(onTick));
}

void HeadlessPlatform::ShowMessage(std::string_view text, std::string_view caption) {
  std::fprintf(stderr, "%s: %s\n", Utf8(caption).c_str(), Utf8(text).c_str());
}

bool HeadlessPlatform::RunUntil(const std::function<bool()>& done) {
  while (!done()) {
    Timer* next = nullptr;
    for (Timer* timer : timers_) {
      if (!timer->Enabled()) continue;
      if (!next || timer->Due() < next->Due() || (timer->Due() == next->Due() && timer->Started() < next->Started()))
        next = timer;
    }
    if (!next) return false;
    now_ = std::max(now_, next->Due());
    // Ticks outside the scan, because the callback may add timers to the list.
    next->Tick();
  }
  return true;
}

}  // namespace vostrel
