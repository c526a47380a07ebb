#include "app/process_start.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace vostrel {

namespace {

// Catching the signal, rather than ignoring it, lets the write fail just
// the same, while the programs the desktop starts for us get the default
// back at exec.
void IgnoreFileSizeSignal(int) {}

}  // namespace

bool PrepareProcess() noexcept {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // Every descriptor below fd is open by now, so the new one is fd.
    if (::open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY) != fd) return false;
  }
  struct sigaction action {};
  action.sa_handler = IgnoreFileSizeSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGXFSZ, &action, nullptr);
  return true;
}

}  // namespace vostrel
