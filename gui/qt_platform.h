#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "runtime/platform.h"

class QUrl;

namespace vostrel {

// The platform services over Qt: timers on the message loop, the modal
// message box, the screen, the desktop shell and the trash. Installs itself
// while alive; needs the QApplication.
class QtPlatform final : public Platform {
 public:
  // pumpPeriod: how often a long computation lets the message loop through.
  explicit QtPlatform(std::chrono::milliseconds pumpPeriod = std::chrono::milliseconds(200));
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) override;
  void ShowMessage(std::string_view text, std::string_view caption) override;
  std::int32_t ScreenDpiY() override;
  void ShellExecute(const ShellRequest& request) override;
  bool MoveToTrash(const std::string& path) override;
  // share/vostrel beside the folder of the executable, as installed.
  std::string DataFolder() override;
  // While a long computation runs, the message loop is let through a few
  // times a second: timers tick and windows repaint, but keys and mouse
  // clicks do not reach the controls. Esc asks the computation to stop;
  // closing the main window does too, and the window closes once the
  // computation has ended (nothing is handed to the desktop meanwhile).
  void LongWorkBegins() override;
  bool KeepAlive() override;
  void LongWorkEnds() override;

 private:
  class InputGuard;

  std::optional<std::int32_t> dpi_;
  std::chrono::milliseconds pumpPeriod_;
  int longWork_ = 0;           // computations going on (they may nest)
  int passesUnchecked_ = 0;    // KeepAlive calls since the clock was last read
  std::chrono::steady_clock::time_point lastPump_;
  std::unique_ptr<InputGuard> guard_;
  bool stopAsked_ = false;
  bool closeAsked_ = false;  // the main window waits to close until the computation ends
  bool closing_ = false;     // it is about to close: the desktop is asked for nothing more
};

// What the shell's "open" opens: a text that carries a scheme (https://...)
// as that address; anything else as a file name, resolved in folder (else
// the current folder) to an absolute local-file address.
QUrl ShellTarget(const std::string& file, const std::string& folder);

}  // namespace vostrel
