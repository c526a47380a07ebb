#include "app/process_start.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <latch>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace vostrel {

namespace {

// Catching the signal, rather than ignoring it, lets the write fail just
// the same, while the programs the desktop starts for us get the default
// back at exec.
void IgnoreFileSizeSignal(int) {}

// Descriptor numbers free below the limit, counted up to enough; and the limit.
int FreeDescriptors(int enough, rlim_t& limit) {
  rlimit descriptors{};
  limit = ::getrlimit(RLIMIT_NOFILE, &descriptors) == 0 ? descriptors.rlim_cur : RLIM_INFINITY;
  int free = 0;
  for (rlim_t fd = 0; free < enough && (limit == RLIM_INFINITY || fd < limit) && fd < 1u << 30; ++fd) {
    if (::fcntl(static_cast<int>(fd), F_GETFD) == -1 && errno == EBADF) ++free;
  }
  return free;
}

// Whether bytes more of address space could be had now: reserved, not used.
bool AddressSpaceFree(std::size_t bytes) {
  void* room = ::mmap(nullptr, bytes, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (room == MAP_FAILED) return false;
  ::munmap(room, bytes);
  return true;
}

// Starts count threads that all wait until the last is there, and while they
// are all there, looks for room more bytes of address space. 0, or the error
// that stopped a thread from starting (ENOMEM for the room).
int StartThreadsTogether(int count, std::size_t room) {
  std::latch allThere(1);
  std::vector<std::thread> threads;
  int error = 0;
  try {
    threads.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) threads.emplace_back([&allThere] { allThere.wait(); });
    if (!AddressSpaceFree(room)) error = ENOMEM;
  } catch (const std::system_error& failure) {
    error = failure.code().value();
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  allThere.count_down();
  for (std::thread& thread : threads) thread.join();
  return error;
}

}  // namespace

std::string ResourceShortage(int descriptors, int threads, std::size_t memory) {
  rlim_t limit = 0;
  if (const int free = FreeDescriptors(descriptors, limit); free < descriptors) {
    return "vostrel: too few file descriptors to open the window: " + std::to_string(free) +
           " are free below the limit of " + std::to_string(limit) + " (ulimit -n), and it needs " +
           std::to_string(descriptors) + "\n";
  }
  if (const int error = StartThreadsTogether(threads, memory); error == ENOMEM) {
    return "vostrel: too little memory to open the window: it needs " + std::to_string(memory >> 20) +
           " MB more than the limit leaves (ulimit -v)\n";
  } else if (error != 0) {
    return std::string("vostrel: cannot start the threads the window needs (") + std::strerror(error) +
           "): too few processes or too little memory are allowed (ulimit -u, ulimit -v)\n";
  }
  return {};
}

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
