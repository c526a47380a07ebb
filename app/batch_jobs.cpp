/*
 * Splits a table's values among worker processes and joins what they produce. PlanSlices cuts the
 * range, and Workers::Start launches this same program once per slice, with the slice order in an
 * environment variable that GivenSliceOrder reads back in the child. Workers::Wait then blocks
 * until every worker has ended well, one has failed or a stop signal has come, and Verdict turns a
 * failure into an exit code. Entries travel through files that WriteEntries makes and
 * AppendEntries checks and joins, slice after slice in ascending order.
 */
#include "app/batch_jobs.h"

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <spawn.h>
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
#include <sstream>
#include <stdexcept>
#include <utility>

#include "app/batch_options.h"
#include "app/stop_signals.h"
#include "files/data_to_file.h"

extern char** environ;

namespace vostrel {

namespace {

// The parent's private channel to its workers, never set by a user: the
// worker's slice, the parent's process id and the worker's folder, as
// "first end parent folder" (the folder is the rest, blanks and all).
constexpr std::string_view kSliceVariable = "VOSTREL_BATCH_SLICE";

// GivenSliceOrder reads the fields in this same order: values 0 to 239 for parent 4321 give "0 240
// 4321 " and then the folder.
std::string SliceOrderText(const SliceOrder& order) {
  return std::to_string(order.Part.First) + " " + std::to_string(order.Part.End) + " " +
         std::to_string(order.Parent) + " " + order.Folder.string();
}

// The settings a process is started with, freed when they go.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&Actions);
    posix_spawnattr_init(&Attributes);
  }
  ~SpawnSetup() {
    posix_spawnattr_destroy(&Attributes);
    posix_spawn_file_actions_destroy(&Actions);
  }
  // The two settings own memory that the destructor frees, so a copy would free it twice.
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;

  posix_spawn_file_actions_t Actions;
  posix_spawnattr_t Attributes;
};

// The entry counts at the head of an entries file.
struct EntriesHead {
  // Two fields of fixed width leave no padding: the head is 16 bytes, in the host's byte order, as
  // writer and reader run on one machine.
  std::uint64_t Values = 0;
  std::uint64_t LineEnds = 0;
};

template <class Item>
std::string_view BytesOf(const std::vector<Item>& items) {
  // Only a view of the vector's memory: it holds until the vector changes or goes, and suits plain
  // number types alone.
  return {reinterpret_cast<const char*>(items.data()), items.size() * sizeof(Item)};
}

}  // namespace

std::int32_t LeastSliceValues() {
  const char* text = std::getenv("VOSTREL_BATCH_LEAST_SLICE");
  std::int32_t least = 0;
  // Unset, unreadable, out of range or below 1 all fall back to the constant; PlanSlices divides
  // by this number, so 0 must not get through.
  if (!text || std::from_chars(text, text + std::strlen(text), least).ec != std::errc() || least < 1)
    return kLeastSliceValues;
  return least;
}

std::vector<Slice> PlanSlices(std::int32_t count, std::int32_t period, int jobs, std::int32_t least) {
  // A period of 0 or less counts as one value per line. The 64-bit type keeps the products below
  // from overflowing.
  const std::int64_t unit = std::max(period, 1);
  const std::int64_t units = (std::int64_t{count} + unit - 1) / unit;  // whole lines, and the last
  // No more parts than jobs, than slices of the least size, or than lines, so each part gets at
  // least one line. For 1000 values, 16 a line, 4 jobs and a least of 100: 63 lines, min(4, 10,
  // 63) = 4 parts, ending at 240, 496, 752 and 1000.
  const std::int64_t parts = std::min({std::int64_t{jobs}, std::int64_t{count} / least, units});
  // An empty plan means the work is not worth splitting; a count of 0 ends here too.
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
  // The lower bound also turns a -1 from a failed sysconf into one CPU.
  return static_cast<int>(std::clamp<long>(count, 1, kMostJobs));
}

std::optional<SliceOrder> GivenSliceOrder() {
  const char* text = std::getenv(kSliceVariable.data());
  if (!text) return std::nullopt;
  std::istringstream in(text);
  SliceOrder order;
  std::string folder;
  // get() takes exactly one blank, so a folder that itself starts with blanks survives. A
  // malformed order gives the same result as none at all.
  if (!(in >> order.Part.First >> order.Part.End >> order.Parent) || in.get() != ' ' || !std::getline(in, folder) ||
      order.Part.First >= order.Part.End || folder.empty())
    return std::nullopt;
  order.Folder = folder;
  return order;
}

std::string ValuesOf(const Slice& part) {
  // End is exclusive, so the slice from 0 to 240 reads "values 0 to 239".
  return "values " + std::to_string(part.First) + " to " + std::to_string(part.End - 1);
}

Workers::Workers(std::string program, std::vector<std::string> words)
    : program_(std::move(program)), words_(std::move(words)) {}

Workers::~Workers() { Stop(); }

void Workers::Start(const Slice& part, const std::filesystem::path& folder) {
  std::filesystem::create_directory(folder);
  const std::string name = std::string(kSliceVariable) + "=";
  // The environment list points into this string, so it has to live until the process is started.
  std::string order = name + SliceOrderText({part, ::getpid(), folder});
  std::vector<char*> environment{order.data()};
  for (char** entry = environ; *entry; ++entry) {
    // An inherited order is dropped, so the worker finds only its own. The "=" in name spares
    // variables whose names merely begin the same way.
    if (!std::string_view(*entry).starts_with(name)) environment.push_back(*entry);
  }
  environment.push_back(nullptr);
  std::vector<char*> arguments{program_.data()};
  for (std::string& word : words_) arguments.push_back(word.data());
  arguments.push_back(nullptr);

  // Nothing to read, its standard output unused, its standard error kept
  // for the parent; no other descriptor of the parent's. SIGTERM reaches
  // it even where the parent was started with it ignored.
  SpawnSetup setup;
  const std::string messages = (folder / kMessagesName).string();
  posix_spawn_file_actions_addopen(&setup.Actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&setup.Actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&setup.Actions, STDERR_FILENO, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                   0600);
  // Actions run in the order they were added, so this comes after the three opens and leaves just
  // those descriptors.
  posix_spawn_file_actions_addclosefrom_np(&setup.Actions, STDERR_FILENO + 1);
  sigset_t none;
  sigemptyset(&none);
  sigset_t terminate;
  sigemptyset(&terminate);
  sigaddset(&terminate, SIGTERM);
  // A new process inherits the blocked signals; the empty mask lets SIGTERM through even if the
  // parent blocks it.
  posix_spawnattr_setsigmask(&setup.Attributes, &none);
  posix_spawnattr_setsigdefault(&setup.Attributes, &terminate);
  // Without these flags the mask and the default set above would be ignored.
  posix_spawnattr_setflags(&setup.Attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  pid_t pid = 0;
  // The program that runs now, even if its file has been replaced since.
  if (const int error = ::posix_spawn(&pid, "/proc/self/exe", &setup.Actions, &setup.Attributes,
                                      arguments.data(), environment.data());
      error != 0)
    throw std::runtime_error("cannot start a worker process: " + std::string(std::strerror(error)));
  // Recorded only once the process exists: a failed start must not leave an entry with process id
  // 0, since kill would then signal the parent's whole group.
  Worker& worker = workers_.emplace_back();
  worker.Part = part;
  worker.Folder = folder;
  worker.Pid = pid;
  // This descriptor becomes readable when the process ends, so poll can wait for workers and the
  // stop signal together.
  worker.End = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
  if (!worker.End.Open()) {
    // Saved first, because the calls inside Stop may change errno. Stop also ends the workers
    // started earlier.
    const int error = errno;
    Stop();
    throw std::runtime_error("cannot watch a worker process: " + std::string(std::strerror(error)));
  }
}

// Gives the index of the earliest worker that failed, or nothing if all ended well or a stop
// signal came; StopSignal tells those two apart.
std::optional<std::size_t> Workers::Wait() {
  const auto failedOne = [](const Worker& worker) { return !worker.Running && !EndedWell(worker); };
  for (;;) {
    const auto next = std::ranges::find_if_not(workers_, EndedWell);
    if (next == workers_.end()) return std::nullopt;
    // The earliest failure decides: what comes after it is of no use.
    const auto failed = std::find_if(next, workers_.end(), failedOne);
    // Workers before the failed one run on, as they may still fail and then count instead. If
    // worker 2 of 0 to 3 fails first, only 3 is stopped; 2 is returned once 0 and 1 have ended
    // well.
    if (failed != workers_.end()) Terminate(static_cast<std::size_t>(failed - workers_.begin()) + 1);
    if (!next->Running) {
      const auto worker = static_cast<std::size_t>(next - workers_.begin());
      // Those after it have been sent SIGTERM; waiting for them here means no worker is still
      // running on return.
      Reap(worker + 1);
      return worker;
    }
    if (!AwaitAnEnd()) {
      Stop();
      return std::nullopt;
    }
  }
}

// All are signalled before any is waited for, so they wind down side by side. A second call does
// nothing, since ended workers are skipped.
void Workers::Stop() {
  Terminate(0);
  Reap(0);
}

// The worker must have been reaped, as Status is read. For codes 1, 3 and 4 why stays untouched; a
// signal or any other code fills it and counts as 3.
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
  // Status means something only after the reaping, and the exit code only after a normal exit,
  // hence this order of tests.
  return !worker.Running && WIFEXITED(worker.Status) && WEXITSTATUS(worker.Status) == 0;
}

void Workers::Terminate(std::size_t first) {
  for (std::size_t i = first; i < workers_.size(); ++i) {
    Worker& worker = workers_[i];
    if (!worker.Running || worker.Stopped) continue;
    ::kill(worker.Pid, SIGTERM);
    // Keeps repeated passes through Wait from signalling the same worker again.
    worker.Stopped = true;
  }
}

void Workers::Reap(std::size_t first) {
  for (std::size_t i = first; i < workers_.size(); ++i) {
    if (workers_[i].Running) Reap(workers_[i]);
  }
}

void Workers::Reap(Worker& worker) {
  // A signal can interrupt the wait, which is then simply repeated.
  while (::waitpid(worker.Pid, &worker.Status, 0) < 0 && errno == EINTR) {
  }
  worker.End.Close();
  // Once reaped, the process id may be given to another process; this flag keeps Terminate from
  // using it again.
  worker.Running = false;
}

bool Workers::AwaitAnEnd() {
  // The stop descriptor takes place 0, so running[i] belongs to waits[i + 1].
  std::vector<pollfd> waits{{StopSignalDescriptor(), POLLIN, 0}};
  std::vector<Worker*> running;
  for (Worker& worker : workers_) {
    if (!worker.Running) continue;
    waits.push_back({worker.End.Get(), POLLIN, 0});
    running.push_back(&worker);
  }
  // The note is looked at before the wait: a signal that came earlier has
  // already made the descriptor readable, or comes later and makes it so.
  if (StopSignal() != 0) return false;
  // Waits without a time limit. An interrupted poll is no error: no worker is reaped, and Wait
  // comes round again.
  if (::poll(waits.data(), waits.size(), -1) < 0 && errno != EINTR)
    throw std::runtime_error("cannot wait for the worker processes: " + std::string(std::strerror(errno)));
  if (StopSignal() != 0) return false;
  for (std::size_t i = 0; i < running.size(); ++i) {
    if (waits[i + 1].revents != 0) Reap(*running[i]);
  }
  return true;
}

std::string WriteEntries(const std::filesystem::path& path, const TableEntries& entries) {
  FileDescriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
  int error = file.Open() ? 0 : errno;
  const EntriesHead head{entries.Values.size(), entries.LineEnds.size()};
  for (std::string_view bytes : {std::string_view(reinterpret_cast<const char*>(&head), sizeof head),
                                 BytesOf(entries.Values), BytesOf(entries.LineEnds)}) {
    if (error == 0) error = WriteAll(file.Get(), bytes);
  }
  // A write error may show only on closing, so that result counts too, unless an earlier error is
  // already held.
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
  // Checked before anything is resized, so a false return here leaves entries as they were. Values
  // is matched to the slice and LineEnds bounded by it before the size is worked out, so the
  // products cannot overflow. With 8-byte size_t, 240 values and 15 line ends make 16 + 480 + 120
  // = 616 bytes.
  if (!in || error || head.Values != static_cast<std::uint64_t>(part.End - part.First) ||
      head.LineEnds > head.Values ||
      size != sizeof head + head.Values * sizeof(std::uint16_t) + head.LineEnds * sizeof(std::size_t))
    return false;
  const std::size_t values = entries.Values.size();
  entries.Values.resize(values + head.Values);
  in.read(reinterpret_cast<char*>(entries.Values.data() + values),
          static_cast<std::streamsize>(head.Values * sizeof(std::uint16_t)));
  const std::size_t lineEnds = entries.LineEnds.size();
  entries.LineEnds.resize(lineEnds + head.LineEnds);
  in.read(reinterpret_cast<char*>(entries.LineEnds.data() + lineEnds),
          static_cast<std::streamsize>(head.LineEnds * sizeof(std::size_t)));
  // The file counts line ends from its slice's start: an end of 16 in the slice that begins at 240
  // becomes 256 in the whole table.
  for (std::size_t i = lineEnds; i < entries.LineEnds.size(); ++i)
    entries.LineEnds[i] += static_cast<std::size_t>(part.First);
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
  // The file is cut only after its last bytes have proved to be a line end; otherwise it keeps its
  // length and the result is false.
  return ::pread(file.Get(), last.data(), last.size(), cut) == static_cast<ssize_t>(last.size()) && last == end &&
         ::ftruncate(file.Get(), cut) == 0;
}

}  // namespace vostrel
