#include "batch/stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vostrel {

namespace {

volatile std::sig_atomic_t g_stopSignal = 0;
// Read end and write end of the pipe the handler writes one byte into.
int g_stopPipe[2] = {-1, -1};

void NoteStopSignal(int signal) {
  if (g_stopSignal != 0) return;
  g_stopSignal = signal;
  const int saved = errno;
  const char byte = 0;
  [[maybe_unused]] const ssize_t written = ::write(g_stopPipe[1], &byte, 1);
  errno = saved;
}

// Signals whose default action ends the process and that come from outside
// it. The faults a process causes itself (SIGSEGV, SIGBUS, SIGILL, SIGFPE,
// SIGABRT, SIGSYS, SIGTRAP) are left to end it: noted and returned from,
// they would come back at once. SIGPIPE is ignored and SIGXFSZ fails the
// write instead, both elsewhere.
bool StopsTheProcess(int signal) {
  switch (signal) {
    case SIGHUP:
    case SIGINT:
    case SIGQUIT:
    case SIGUSR1:
    case SIGUSR2:
    case SIGALRM:
    case SIGTERM:
    case SIGSTKFLT:
    case SIGXCPU:
    case SIGVTALRM:
    case SIGPROF:
    case SIGIO:
    case SIGPWR:
      return true;
    default:
      return signal >= SIGRTMIN && signal <= SIGRTMAX;
  }
}

}  // namespace

void CatchStopSignals() noexcept {
  if (g_stopPipe[0] < 0 && ::pipe2(g_stopPipe, O_CLOEXEC | O_NONBLOCK) != 0) g_stopPipe[0] = g_stopPipe[1] = -1;
  struct sigaction action {};
  action.sa_handler = NoteStopSignal;
  sigemptyset(&action.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    if (!StopsTheProcess(signal)) continue;
    // A signal ignored on entry stays ignored, as under nohup or in a
    // background job of a shell without job control.
    struct sigaction previous {};
    if (sigaction(signal, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
    sigaction(signal, &action, nullptr);
  }
}

int StopSignal() noexcept { return g_stopSignal; }

int StopSignalDescriptor() noexcept { return g_stopPipe[0]; }

}  // namespace vostrel
