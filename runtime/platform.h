#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vostrel {

// A timer bound to the message loop; ticks arrive on the loop's thread.
class PlatformTimer {
 public:
  virtual ~PlatformTimer() = default;
  // A non-positive period becomes 1000 ms. Changing the period of a running
  // timer restarts it, so the next tick comes a full new period later.
  virtual void SetInterval(std::int32_t ms) = 0;
  // Enabling a running timer keeps it running without restarting its period.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;
};

// What the shell is asked to do: a verb on a file (or address), with
// parameters, a working folder and a show mode, each a separate value. No
// command line is ever built from them.
struct ShellRequest {
  std::string Verb;
  std::string File;
  std::string Parameters;
  std::string Folder;
  std::int32_t ShowMode = 0;
};

// The services the element layers need of the desktop. Texts are
// Windows-1251 byte strings, as the network holds them.
class Platform {
 public:
  virtual ~Platform() = default;
  virtual std::unique_ptr<PlatformTimer> CreateTimer(std::int32_t intervalMs, std::function<void()> onTick) = 0;
  // Modal, a single OK button; returns when the user closes it. Messages keep
  // being dispatched meanwhile.
  virtual void ShowMessage(std::string_view text, std::string_view caption) = 0;
  virtual std::int32_t ScreenDpiY() = 0;
  // Hands the request to the desktop shell; the answer is ignored.
  virtual void ShellExecute(const ShellRequest& request) = 0;
  // Moves a file to the trash; false when that failed.
  virtual bool MoveToTrash(const std::string& path) = 0;
  // The folder of the program's own installed files (help.txt), found from
  // where the program itself lies; empty when there is none.
  virtual std::string DataFolder() = 0;

  // A long computation on the message loop's thread (a counted loop) says
  // when it begins and ends, and calls KeepAlive between its passes. The
  // desktop may repaint meanwhile, but user input to the controls stays
  // blocked. KeepAlive is true when the user has asked to stop (Esc, closing
  // the window); each request is answered once. Computations may nest.
  virtual void LongWorkBegins() = 0;
  virtual bool KeepAlive() = 0;
  virtual void LongWorkEnds() = 0;
};

// Brackets a long computation: LongWorkBegins now, LongWorkEnds when it goes,
// also when the computation ends by an exception.
class LongWork {
 public:
  LongWork();
  ~LongWork();
  LongWork(const LongWork&) = delete;
  LongWork& operator=(const LongWork&) = delete;
};

// The services in use. Until a platform is installed, a silent one answers:
// its timers never tick, messages go to standard error, the screen has 96
// dots per inch, the shell and the trash do nothing, there are no installed
// files, and nobody asks a computation to stop.
Platform& Services();
// Installs p (not owned); null goes back to the silent platform.
void InstallServices(Platform* p) noexcept;

}  // namespace vostrel
