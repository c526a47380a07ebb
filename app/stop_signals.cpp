#include "app/stop_signals.h"

#include <csignal>
#include <initializer_list>

namespace vostrel {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;

void NoteStopSignal(int signal) {
  if (g_stopSignal == 0) g_stopSignal = signal;
}

}  // namespace

void CatchStopSignals() noexcept {
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    // A signal ignored on entry stays ignored, as under nohup or in a
    // background job of a shell without job control.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int StopSignal() noexcept { return g_stopSignal; }

}  // namespace vostrel
