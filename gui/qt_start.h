#pragma once

#include <string>

namespace vostrel {

// What Qt cannot survive, turned into a clean end: a line on standard error
// that says what went wrong and an exit code, never an abort with a core and
// never a wait that nothing will end. While installed:
// - a fatal message of Qt ends the process with windowSystemCode while the
//   window system is being started (no display could be opened: no server
//   at DISPLAY, a platform plugin that cannot start), and with resourceCode
//   after that;
// - a thread Qt could not start ends it with resourceCode: Qt would wait for
//   that thread's work for ever (a painting helper, the accessibility bus);
// - every other message goes to the handler that was there before.
// The end is immediate (_exit): nothing of the program's own is written or
// half-written at these points, and nothing is left behind.
class QtFaultGuard {
 public:
  QtFaultGuard(int windowSystemCode, int resourceCode);
  ~QtFaultGuard();
  QtFaultGuard(const QtFaultGuard&) = delete;
  QtFaultGuard& operator=(const QtFaultGuard&) = delete;

  // The window system is up: later fatal messages end with resourceCode.
  void WindowSystemStarted();
};

// The line a fatal message while the window system starts puts on standard
// error: which display was tried, and how to run without one.
std::string WindowSystemFailure();

// Qt's raster painting hands large fills and image conversions to the
// threads of its global pool and waits for them. When a thread it wants
// cannot be started (too few processes or too little memory allowed), that
// wait never ends. So the pool's threads are started once, here, while it is
// known whether they can be, and kept for the whole run, and the pool is
// told never to want more than it got. Returns how many it kept (0 when not
// even one could be started; the caller must not paint then).
int KeepPaintingThreads(int wanted);

}  // namespace vostrel
