/*
 * Sends each request for desktop services through one global pointer, looked up anew on every
 * call, with a silent fallback while that pointer is null.
 */
#include "runtime/platform.h"

#include <cstdio>

namespace vostrel {

namespace {

class SilentTimer final : public PlatformTimer {
 public:
  void SetInterval(std::int32_t) override {}
  void SetEnabled(bool enabled) override { enabled_ = enabled; }
  bool Enabled() const override { return enabled_; }

 private:
  // Remembered though nothing ticks, so Timer::vRunning still gives 1 after wStart.
  bool enabled_ = false;
};

class SilentPlatform final : public Platform {
 public:
  std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t, std::function<void()>) override {
    return std::make_unique<SilentTimer>();
  }
  void ShowMessage(std::string_view text, std::string_view caption) override {
    // A string_view need not end in a null byte, so each length is passed as the precision.
    std::fprintf(stderr, "%.*s: %.*s\n", static_cast<int>(caption.size()), caption.data(),
                 static_cast<int>(text.size()), text.data());
  }
  std::int32_t ScreenDpiY() override { return 96; }
  void ShellExecute(const ShellRequest&) override {}
  bool MoveToTrash(const std::string&) override { return false; }
  std::string DataFolder() override { return {}; }
  void LongWorkBegins() override {}
  bool KeepAlive() override { return false; }
  void LongWorkEnds() override {}
};

Platform* g_installed = nullptr;

}  // namespace

Platform& Services() {
  // Built on the first call, so static initialisers elsewhere can already use it.
  static SilentPlatform silent;
  return g_installed ? *g_installed : silent;
}

void InstallServices(Platform* p) noexcept { g_installed = p; }

LongWork::LongWork() { Services().LongWorkBegins(); }

// Looks the services up again: swapping platforms during a LongWork would split the begin and end
// between two.
LongWork::~LongWork() { Services().LongWorkEnds(); }

}  // namespace vostrel
