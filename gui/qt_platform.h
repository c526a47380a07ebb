#pragma once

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
  QtPlatform();
  ~QtPlatform() override;
  QtPlatform(const QtPlatform&) = delete;
  QtPlatform& operator=(const QtPlatform&) = delete;

  std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) override;
  void ShowMessage(std::string_view text, std::string_view caption) override;
  std::int32_t ScreenDpiY() override;
  void ShellExecute(const ShellRequest& request) override;
  bool MoveToTrash(const std::string& path) override;

 private:
  std::optional<std::int32_t> dpi_;
};

// What the shell's "open" opens: a text that carries a scheme (https://...)
// as that address; anything else as a file name, resolved in folder (else
// the current folder) to an absolute local-file address.
QUrl ShellTarget(const std::string& file, const std::string& folder);

}  // namespace vostrel
