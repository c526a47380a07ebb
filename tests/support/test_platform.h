#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/platform.h"

namespace vostrel::testing {

// A deterministic platform: timers tick only when the test advances the
// manual clock, and message boxes, shell requests and trash moves are recorded.
class TestPlatform final : public Platform {
 public:
  struct Message {
    std::string Text;
    std::string Caption;
  };

  TestPlatform();  // installs itself
  ~TestPlatform() override;  // uninstalls itself

  std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) override;
  void ShowMessage(std::string_view text, std::string_view caption) override;
  std::int32_t ScreenDpiY() override { return Dpi; }
  void ShellExecute(const ShellRequest& request) override { ShellRequests.push_back(request); }
  bool MoveToTrash(const std::string& path) override;
  std::string DataFolder() override { return InstalledFiles; }
  void LongWorkBegins() override { ++LongWorkDepth; }
  bool KeepAlive() override {
    ++KeepAlives;
    return WhileKeptAlive && WhileKeptAlive();
  }
  void LongWorkEnds() override { --LongWorkDepth; }

  // Moves the clock forward by ms, delivering every tick that falls due, in
  // time order, each at its own time.
  void Advance(std::int64_t ms);
  std::int64_t Now() const { return now_; }

  std::int32_t Dpi = 96;
  std::vector<Message> Messages;
  std::vector<ShellRequest> ShellRequests;
  std::vector<std::string> Trashed;
  bool TrashSucceeds = true;  // when true, MoveToTrash removes the file as a real trash would
  std::string InstalledFiles;  // what DataFolder answers
  // Runs while a message box is "open": lets a test pump ticks inside it.
  std::function<void()> WhileMessageShown;
  // Long computations going on, and the KeepAlive calls so far.
  int LongWorkDepth = 0;
  std::int64_t KeepAlives = 0;
  // Runs at every KeepAlive; true is the user's request to stop.
  std::function<bool()> WhileKeptAlive;

  struct TimerState;

 private:
  std::int64_t now_ = 0;
  std::vector<TimerState*> timers_;
  friend struct TimerState;
};

}  // namespace vostrel::testing
