#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "runtime/platform.h"

namespace vostrel {

// The platform services without a screen. Time is virtual: the timers tick
// in the order and at the relative times they would on a message loop, but
// the loop jumps from one tick to the next without waiting. Messages go to
// standard error; the shell and the trash do nothing; the screen has 96
// dots per inch. Installs itself while alive.
class HeadlessPlatform : public Platform {
 public:
  HeadlessPlatform();
  ~HeadlessPlatform() override;
  HeadlessPlatform(const HeadlessPlatform&) = delete;
  HeadlessPlatform& operator=(const HeadlessPlatform&) = delete;

  std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) override;
  void ShowMessage(std::string_view text, std::string_view caption) override;
  std::int32_t ScreenDpiY() override { return 96; }
  void ShellExecute(const ShellRequest&) override {}
  bool MoveToTrash(const std::string&) override { return false; }
  std::string DataFolder() override { return {}; }
  void LongWorkBegins() override {}
  bool KeepAlive() override { return false; }
  void LongWorkEnds() override {}

  // The message loop: delivers ticks, earliest first (timers due at the same
  // moment in the order they were started), until done() says so. False
  // when no timer runs any more, so that done() can never come.
  bool RunUntil(const std::function<bool()>& done);
  // Milliseconds of virtual time since the platform was made.
  std::int64_t Now() const noexcept { return now_; }

 private:
  class Timer;
  friend class Timer;

  Platform* previous_;
  std::int64_t now_ = 0;
  std::uint64_t started_ = 0;  // counts timer starts, for the order of equal times
  std::vector<Timer*> timers_;
};

}  // namespace vostrel
