#include "batch/jobs.h"

#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>
#include <utility>

#include "batch/options.h"
#include "batch/stop_signals.h"
#include "files/data_to_file.h"

extern char** environ;

namespace vostrel {

namespace {

// Where a worker finds its order: a socket at this descriptor, made by its
// parent, holding one message that starts with the mark.
constexpr int kOrderDescriptor = 3;
constexpr std::string_view kOrderMark = "vostrel-batch slice order";
// The longest order: a folder's path, and room for the rest.
constexpr std::size_t kLongestOrder = PATH_MAX + 256;

// The order as one message: the mark and the fields, each after a NUL,
// which no name or path holds.
std::string OrderText(const SliceOrder& order) {
  std::string text(kOrderMark);
  for (const std::string& field : {std::to_string(order.Part.First), std::to_string(order.Part.End),
                                   std::to_string(order.Parent), order.Name, order.Folder.string()}) {
    text += '\0';
    text += field;
  }
  return text;
}

template <class Number>
bool ParseNumber(std::string_view text, Number& number) {
  const char* end = text.data() + text.size();
  const auto [stop, error] = std::from_chars(text.data(), end, number);
  return error == std::errc() && stop == end;
}

std::optional<SliceOrder> ParseOrder(std::string_view text) {
  std::vector<std::string_view> fields;
  for (std::size_t start = 0;;) {
    const std::size_t end = text.find('\0', start);
    fields.push_back(text.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  SliceOrder order;
  if (fields.size() != 6 || fields[0] != kOrderMark || !ParseNumber(fields[1], order.Part.First) ||
      !ParseNumber(fields[2], order.Part.End) || !ParseNumber(fields[3], order.Parent) ||
      order.Part.First < 0 || order.Part.First >= order.Part.End || fields[4].empty() || fields[5].empty())
    return std::nullopt;
  order.Name = fields[4];
  order.Folder = fields[5];
  return order;
}

int SocketOption(int fd, int option) {
  int value = -1;
  socklen_t size = sizeof value;
  return ::getsockopt(fd, SOL_SOCKET, option, &value, &size) == 0 ? value : -1;
}

// Who made the local packet socket at fd, if it is one.
std::optional<ucred> MakerOf(int fd) {
  if (SocketOption(fd, SO_DOMAIN) != AF_UNIX || SocketOption(fd, SO_TYPE) != SOCK_SEQPACKET) return std::nullopt;
  ucred maker{};
  socklen_t size = sizeof maker;
  if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &maker, &size) != 0) return std::nullopt;
  return maker;
}

// The name this process runs under, as ps shows it.
std::string OwnName() {
  char name[16] = {};
  if (::prctl(PR_GET_NAME, name) != 0 || name[0] == '\0') return "vostrel-batch";
  return name;
}

std::runtime_error StartFailure(std::string_view what) {
  return std::runtime_error("cannot start a worker process: " + std::string(what) + ": " + std::strerror(errno));
}

// A socket pair that holds order, queued for the end the worker gets.
FileDescriptor OrderSocket(const SliceOrder& order) {
  int ends[2];
  if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) != 0) throw StartFailure("socketpair");
  const FileDescriptor ours(ends[0]);
  FileDescriptor theirs(ends[1]);
  const std::string text = OrderText(order);
  if (::send(ours.Get(), text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
    throw StartFailure("send");
  // The message stays queued for the worker after this end is closed.
  return theirs;
}

// Reads what a worker has written to its standard error so far; at the
// end of it, the pipe is closed.
void TakeMessages(FileDescriptor& said, std::string& messages) {
  char buffer[1 << 14];
  while (said.Open()) {
    const ssize_t got = ::read(said.Get(), buffer, sizeof buffer);
    if (got > 0) {
      messages.append(buffer, static_cast<std::size_t>(got));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else if (got < 0 && errno == EAGAIN) {
      return;
    } else {
      said.Close();
    }
  }
}

// What a new worker process is made of, read by the child between fork
// and exec, where only the system's own calls are safe.
struct WorkerStart {
  const char* Executable;
  char* const* Arguments;
  const char* Folder;
  int Errors;  // becomes its standard error
  int Order;   // becomes kOrderDescriptor
  pid_t Parent;
  int Report;  // where the child writes the error number when it cannot start
};

// Above every descriptor the child places, so that placing them never
// overwrites it.
constexpr int kLeastReportDescriptor = 10;

[[noreturn]] void FailToStart(int report) {
  const int error = errno;
  [[maybe_unused]] const ssize_t written = ::write(report, &error, sizeof error);
  ::_exit(127);
}

// The child's side of a worker's start. The request to be killed with the
// parent comes first, before the exec (it outlives it): a worker held
// before it could make the request itself would outlive a killed parent.
[[noreturn]] void BecomeWorker(const WorkerStart& start) {
  if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0) FailToStart(start.Report);
  if (::getppid() != start.Parent) ::_exit(128 + SIGKILL);  // the parent is gone already
  if (::chdir(start.Folder) != 0) FailToStart(start.Report);
  for (const int fd : {STDIN_FILENO, STDOUT_FILENO}) {
    const int null = ::open("/dev/null", (fd == STDIN_FILENO ? O_RDONLY : O_WRONLY) | O_CLOEXEC);
    if (null < 0 || ::dup2(null, fd) < 0) FailToStart(start.Report);
    ::close(null);
  }
  if (::dup2(start.Errors, STDERR_FILENO) < 0) FailToStart(start.Report);
  // Where the socket already is at that number, only its close-on-exec flag goes.
  if (start.Order == kOrderDescriptor ? ::fcntl(kOrderDescriptor, F_SETFD, 0) != 0
                                      : ::dup2(start.Order, kOrderDescriptor) < 0)
    FailToStart(start.Report);
  ::close_range(kOrderDescriptor + 1, static_cast<unsigned>(start.Report) - 1, 0);
  ::close_range(static_cast<unsigned>(start.Report) + 1, ~0U, 0);
  // The parent's handlers go, so that a signal that arrives before the exec
  // ends the child rather than noting a stop in the parent's pipe; then no
  // signal is blocked, and SIGTERM reaches it even where the parent was
  // started with it ignored.
  struct sigaction defaults {};
  defaults.sa_handler = SIG_DFL;
  sigemptyset(&defaults.sa_mask);
  for (int signal = 1; signal < NSIG; ++signal) {
    struct sigaction current {};
    if (::sigaction(signal, nullptr, &current) == 0 && current.sa_handler != SIG_IGN &&
        current.sa_handler != SIG_DFL)
      ::sigaction(signal, &defaults, nullptr);
  }
  ::sigaction(SIGTERM, &defaults, nullptr);
  sigset_t none;
  sigemptyset(&none);
  ::sigprocmask(SIG_SETMASK, &none, nullptr);
  ::execve(start.Executable, start.Arguments, environ);
  FailToStart(start.Report);
}

// A worker process just made: its id, and the pipe on which it reports a
// program it could not start; the pipe ends empty once the program runs.
struct Spawned {
  pid_t Pid;
  FileDescriptor Report;
};

// Makes a worker process, which goes on to start the program while this one
// goes on. Signals stay blocked in this thread while the child is made, so
// that none runs a handler of the parent's in the child. Throws
// std::runtime_error when it cannot make it.
Spawned SpawnWorker(WorkerStart start) {
  int reports[2];
  if (::pipe2(reports, O_CLOEXEC) != 0) throw StartFailure("pipe");
  FileDescriptor reading(reports[0]);
  FileDescriptor first(reports[1]);
  FileDescriptor writing(::fcntl(first.Get(), F_DUPFD_CLOEXEC, kLeastReportDescriptor));
  if (!writing.Open()) throw StartFailure("fcntl");
  start.Report = writing.Get();
  sigset_t all;
  sigset_t previous;
  sigfillset(&all);
  ::pthread_sigmask(SIG_SETMASK, &all, &previous);
  const pid_t pid = ::fork();
  if (pid == 0) BecomeWorker(start);
  const int forkError = errno;
  ::pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  if (pid < 0) {
    errno = forkError;
    throw StartFailure("fork");
  }
  // The report's write end is closed by the exec, or written to before the
  // child ends. Closed here before the next child is made, it is held by
  // none of them.
  writing.Close();
  first.Close();
  return {pid, std::move(reading)};
}

// The entry counts at the head of an entries file.
struct EntriesHead {
  std::uint64_t Values = 0;
  std::uint64_t Reals = 0;
  std::uint64_t LineEnds = 0;
  std::uint64_t Clamped = 0;
};

template <class Item>
std::string_view BytesOf(const std::vector<Item>& items) {
  return {reinterpret_cast<const char*>(items.data()), items.size() * sizeof(Item)};
}

}  // namespace

std::int32_t LeastSliceValues() {
  const char* text = std::getenv("VOSTREL_BATCH_LEAST_SLICE");
  std::int32_t least = 0;
  if (!text || std::from_chars(text, text + std::strlen(text), least).ec != std::errc() || least < 1)
    return kLeastSliceValues;
  return least;
}

std::vector<Slice> PlanSlices(std::int32_t count, std::int32_t period, int jobs, std::int32_t least) {
  const std::int64_t unit = std::max(period, 1);
  const std::int64_t units = (std::int64_t{count} + unit - 1) / unit;  // whole lines, and the last
  const std::int64_t parts = std::min({std::int64_t{jobs}, std::int64_t{count} / least, units});
  if (parts < 2) return {};
  std::vector<Slice> slices;
  std::int64_t first = 0;
  for (std::int64_t i = 1; i <= parts; ++i) {
    // Before the last, a slice ends at a line's start, which lies below count.
    const std::int64_t end = i == parts ? count : units * i / parts * unit;
    slices.push_back({static_cast<std::int32_t>(first), static_cast<std::int32_t>(end)});
    first = end;
  }
  return slices;
}

int AvailableCpus() {
  cpu_set_t cpus;
  CPU_ZERO(&cpus);
  // On a machine with more CPUs than a set holds this fails: all that are on line count.
  const long count =
      ::sched_getaffinity(0, sizeof cpus, &cpus) == 0 ? CPU_COUNT(&cpus) : ::sysconf(_SC_NPROCESSORS_ONLN);
  return static_cast<int>(std::clamp<long>(count, 1, kMostJobs));
}

std::optional<SliceOrder> GivenSliceOrder() {
  const std::optional<ucred> maker = MakerOf(kOrderDescriptor);
  if (!maker || maker->uid != ::geteuid()) return std::nullopt;
  // Only looked at until it proves to be an order: the descriptor may be a caller's.
  std::string text(kLongestOrder, '\0');
  const ssize_t size = ::recv(kOrderDescriptor, text.data(), text.size(), MSG_PEEK | MSG_DONTWAIT | MSG_TRUNC);
  if (size <= 0 || static_cast<std::size_t>(size) > text.size()) return std::nullopt;
  text.resize(static_cast<std::size_t>(size));
  std::optional<SliceOrder> order = ParseOrder(text);
  if (!order || order->Parent != maker->pid) return std::nullopt;
  ::close(kOrderDescriptor);
  return order;
}

bool ServeParent(const SliceOrder& order) {
  ::prctl(PR_SET_NAME, order.Name.c_str());
  // Sent when the thread that started this process ends: the parent's main thread.
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  // A parent that ended before the line above has handed this process on.
  return ::getppid() == order.Parent;
}

std::string ValuesOf(const Slice& part) {
  return "values " + std::to_string(part.First) + " to " + std::to_string(part.End - 1);
}

Workers::Workers(std::string program, std::vector<std::string> words, std::filesystem::path executable)
    : program_(std::move(program)), words_(std::move(words)), executable_(std::move(executable)) {
  // With SIGCHLD ignored, as a caller may have left it, the system would
  // take the workers' ends away and no exit code could be read.
  std::signal(SIGCHLD, SIG_DFL);
}

Workers::~Workers() { Stop(); }

void Workers::Start(const Slice& part, const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder);
  std::vector<char*> arguments{program_.data()};
  for (std::string& word : words_) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  const FileDescriptor order = OrderSocket({part, ::getpid(), OwnName(), folder});
  int said[2];
  if (::pipe2(said, O_CLOEXEC) != 0) throw StartFailure("pipe");
  FileDescriptor reading(said[0]);
  const FileDescriptor writing(said[1]);
  ::fcntl(reading.Get(), F_SETFL, O_NONBLOCK);

  // Nothing to read, its standard output unused, its standard error a pipe
  // to the parent (which needs no room on any disk), its order where it
  // looks for it, and no other descriptor of the parent's. It works in its
  // folder. By default the program that runs now, even if its file has been
  // replaced since.
  const std::string place = folder.string();
  Spawned spawned = SpawnWorker(
      {executable_.c_str(), arguments.data(), place.c_str(), writing.Get(), order.Get(), ::getpid(), -1});
  const pid_t pid = spawned.Pid;
  Worker& worker = workers_.emplace_back();
  worker.Part = part;
  worker.Folder = folder;
  worker.Pid = pid;
  worker.Report = std::move(spawned.Report);
  worker.Said = std::move(reading);
  worker.End = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!worker.End.Open()) {
    const int error = errno;
    // Without its descriptor it cannot be seen to end: it is killed and left to the system.
    ::kill(pid, SIGKILL);
    Forsake(worker);
    Stop();
    throw std::runtime_error("cannot watch a worker process: " + std::string(std::strerror(error)));
  }
}

void Workers::AwaitStarts() {
  for (Worker& worker : workers_) {
    if (!worker.Report.Open()) continue;
    int error = 0;
    ssize_t got = 0;
    while ((got = ::read(worker.Report.Get(), &error, sizeof error)) < 0 && errno == EINTR) {
    }
    worker.Report.Close();
    if (got <= 0) continue;
    // It ends without having started the program.
    Reap(worker, true);
    throw std::runtime_error("cannot start a worker process: " + std::string(std::strerror(error)));
  }
}

std::optional<std::size_t> Workers::Wait() {
  const auto failedOne = [](const Worker& worker) { return !worker.Running && !EndedWell(worker); };
  for (;;) {
    const auto next = std::ranges::find_if_not(workers_, EndedWell);
    if (next == workers_.end()) return std::nullopt;
    // The earliest failure decides: what comes after it is of no use.
    const auto failed = std::find_if(next, workers_.end(), failedOne);
    if (failed != workers_.end()) Terminate(static_cast<std::size_t>(failed - workers_.begin()) + 1);
    if (!next->Running) {
      const auto worker = static_cast<std::size_t>(next - workers_.begin());
      Stop(worker + 1);
      return worker;
    }
    if (!AwaitAnEnd(std::nullopt)) {
      Stop();
      return std::nullopt;
    }
  }
}

int Workers::Verdict(std::size_t worker, std::string& why) const {
  const Worker& ended = workers_[worker];
  const std::string name = "the worker process for " + ValuesOf(ended.Part);
  if (WIFSIGNALED(ended.Status)) {
    const int signal = WTERMSIG(ended.Status);
    why = name + " was killed by signal " + std::to_string(signal) + " (" + strsignal(signal) + ")";
    return 3;
  }
  const int code = WEXITSTATUS(ended.Status);
  // The codes of a formula error, an output not written and memory run out.
  if (code == 1 || code == 3 || code == 4) return code;
  why = name + " ended with exit code " + std::to_string(code);
  return 3;
}

bool Workers::EndedWell(const Worker& worker) {
  return !worker.Running && WIFEXITED(worker.Status) && WEXITSTATUS(worker.Status) == 0;
}

void Workers::Stop(std::size_t first) {
  Terminate(first);
  if (AwaitEnds(first, Clock::now() + kStopGrace)) return;
  Kill(first);
  if (AwaitEnds(first, Clock::now() + kStopGrace)) return;
  for (std::size_t i = first; i < workers_.size(); ++i) {
    if (workers_[i].Running) Forsake(workers_[i]);
  }
}

void Workers::Terminate(std::size_t first) {
  for (std::size_t i = first; i < workers_.size(); ++i) {
    Worker& worker = workers_[i];
    if (!worker.Running || worker.Stopped) continue;
    ::kill(worker.Pid, SIGTERM);
    // A stopped process only gets to act on SIGTERM once it goes on.
    ::kill(worker.Pid, SIGCONT);
    worker.Stopped = true;
  }
}

void Workers::Kill(std::size_t first) {
  for (std::size_t i = first; i < workers_.size(); ++i) {
    if (workers_[i].Running) ::kill(workers_[i].Pid, SIGKILL);
  }
}

bool Workers::AwaitEnds(std::size_t first, Clock::time_point until) {
  const auto running = [&] {
    return std::any_of(workers_.begin() + static_cast<std::ptrdiff_t>(first), workers_.end(),
                       [](const Worker& worker) { return worker.Running; });
  };
  while (running()) {
    if (!AwaitAnEnd(until)) return false;
  }
  return true;
}

// Only for a process whose end its descriptor has shown. A tracer (a
// debugger) may still hold what is left of it: blocking waits for that,
// else the process is left to the system.
void Workers::Reap(Worker& worker, bool blocking) {
  pid_t reaped = 0;
  while ((reaped = ::waitpid(worker.Pid, &worker.Status, blocking ? 0 : WNOHANG)) < 0 && errno == EINTR) {
  }
  // Never taken for a good end: a worker whose end could not be learned failed.
  if (reaped <= 0) return Forsake(worker);
  // The rest of its messages: nobody writes to the pipe any more.
  TakeMessages(worker.Said, worker.Messages);
  worker.Said.Close();
  worker.End.Close();
  worker.Running = false;
}

void Workers::Forsake(Worker& worker) {
  worker.Said.Close();
  worker.End.Close();
  worker.Running = false;
  worker.Status = SIGKILL;  // as waitpid tells of a process killed by it
}

bool Workers::AwaitAnEnd(std::optional<Clock::time_point> until) {
  for (;;) {
    // Only open descriptors: their count stays within the process's limit, as poll requires.
    std::vector<pollfd> waits;
    if (!until && StopSignalDescriptor() >= 0) waits.push_back({StopSignalDescriptor(), POLLIN, 0});
    struct Watched {
      Worker* Of;
      std::size_t End;
      std::optional<std::size_t> Said;
    };
    std::vector<Watched> watched;
    for (Worker& worker : workers_) {
      if (!worker.Running) continue;
      Watched& entry = watched.emplace_back(Watched{&worker, waits.size(), std::nullopt});
      waits.push_back({worker.End.Get(), POLLIN, 0});
      if (worker.Said.Open()) {
        entry.Said = waits.size();
        waits.push_back({worker.Said.Get(), POLLIN, 0});
      }
    }
    // The note is looked at before the wait: a signal that came earlier has
    // already made the descriptor readable, or comes later and makes it so.
    if (!until && StopSignal() != 0) return false;
    int timeout = -1;
    if (until) {
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(*until - Clock::now());
      timeout = static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, 60000));
    }
    if (::poll(waits.data(), waits.size(), timeout) < 0 && errno != EINTR) {
      // While stopping, a failed wait is a wait whose time is up.
      if (until) return false;
      throw std::runtime_error("cannot wait for the worker processes: " + std::string(std::strerror(errno)));
    }
    if (!until && StopSignal() != 0) return false;
    bool ended = false;
    for (const Watched& entry : watched) {
      if (entry.Said && waits[*entry.Said].revents != 0) TakeMessages(entry.Of->Said, entry.Of->Messages);
      if (waits[entry.End].revents != 0) {
        Reap(*entry.Of, !until);
        ended = true;
      }
    }
    if (ended) return true;
    if (until && Clock::now() >= *until) return false;
  }
}

std::string WriteEntries(const std::filesystem::path& path, const TableEntries& entries) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  int error = file.Open() ? 0 : errno;
  const EntriesHead head{entries.Values.size(), entries.Reals.size(), entries.LineEnds.size(), entries.Clamped};
  for (std::string_view bytes : {std::string_view(reinterpret_cast<const char*>(&head), sizeof head),
                                 BytesOf(entries.Values), BytesOf(entries.Reals), BytesOf(entries.LineEnds)}) {
    if (error == 0) error = WriteAll(file.Get(), bytes);
  }
  if (const int closing = file.Close(); error == 0) error = closing;
  if (error == 0) return {};
  return "cannot write " + path.string() + ": " + std::strerror(error);
}

bool AppendEntries(const std::filesystem::path& path, const Slice& part, TableEntries& entries) {
  std::ifstream in(path, std::ios::binary);
  EntriesHead head;
  in.read(reinterpret_cast<char*>(&head), sizeof head);
  std::error_code error;
  const std::uintmax_t size = std::filesystem::file_size(path, error);
  // A worker keeps what the parent kept of its own slice, the first.
  const auto count = static_cast<std::uint64_t>(part.End - part.First);
  if (!in || error || head.Values != (entries.Values.empty() ? 0 : count) ||
      head.Reals != (entries.Reals.empty() ? 0 : count) || head.LineEnds > count ||
      size != sizeof head + head.Values * sizeof(std::uint16_t) + head.Reals * sizeof(double) +
                  head.LineEnds * sizeof(std::size_t))
    return false;
  const auto append = [&in]<class Item>(std::vector<Item>& items, std::uint64_t added) {
    const std::size_t old = items.size();
    items.resize(old + added);
    in.read(reinterpret_cast<char*>(items.data() + old), static_cast<std::streamsize>(added * sizeof(Item)));
    return old;
  };
  append(entries.Values, head.Values);
  append(entries.Reals, head.Reals);
  const std::size_t lineEnds = append(entries.LineEnds, head.LineEnds);
  for (std::size_t i = lineEnds; i < entries.LineEnds.size(); ++i)
    entries.LineEnds[i] += static_cast<std::size_t>(part.First);
  entries.Clamped += head.Clamped;
  return static_cast<bool>(in);
}

bool DropLastLineEnd(const std::filesystem::path& path) {
  const std::string_view end = DataToFile::kLineEnd;
  const FileDescriptor file(::open(path.c_str(), O_RDWR | O_CLOEXEC));
  struct stat status {};
  if (!file.Open() || ::fstat(file.Get(), &status) != 0 || status.st_size < static_cast<off_t>(end.size()))
    return false;
  const off_t cut = status.st_size - static_cast<off_t>(end.size());
  std::string last(end.size(), '\0');
  return ::pread(file.Get(), last.data(), last.size(), cut) == static_cast<ssize_t>(last.size()) && last == end &&
         ::ftruncate(file.Get(), cut) == 0;
}

}  // namespace vostrel
