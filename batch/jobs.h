#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "batch/forms.h"
#include "batch/output.h"

namespace vostrel {

// A part of a table run: the values whose index runs from First up to, but
// not including, End.
struct Slice {
  std::int32_t First = 0;
  std::int32_t End = 0;
  bool operator==(const Slice&) const = default;
};

// The fewest values a slice is made for. A worker process takes about as
// long to start as this many values take to compute (about 9 000 without
// a toolkit to start): below it, a share of its own does not pay
// (bench/jobs.py measures both).
inline constexpr std::int32_t kLeastSliceValues = 10000;

// kLeastSliceValues, or for the tests that split small runs the number in
// VOSTREL_BATCH_LEAST_SLICE, a private setting that users are not told of.
std::int32_t LeastSliceValues();

// The slices of a run of count values for jobs processes at most: about
// equal, none with fewer than least values (the last excepted), and each
// starting where a line of the table starts. The table's lines are cut
// every period entries, so a slice starts at a multiple of period; a
// period of 0 means lines that are never cut, and a slice may start
// anywhere. Empty when the run stays whole.
std::vector<Slice> PlanSlices(std::int32_t count, std::int32_t period, int jobs, std::int32_t least);

// How many CPUs this process may run on, kMostJobs at most.
int AvailableCpus();

// What a worker process is told: its slice, the parent that waits for it,
// the name the parent runs under (which the worker takes too, so that ps and
// top show the tool's name) and the folder it works in.
struct SliceOrder {
  Slice Part;
  pid_t Parent = 0;
  std::string Name;
  std::filesystem::path Folder;
};

// The order the parent gave this process, if it is a worker; taken once.
// A worker is started with a socket at a fixed descriptor that its parent
// made and in which the parent left the order: no setting a caller could
// make by accident (an environment variable, a descriptor of its own) turns
// a run into a worker, and nobody else sees the order.
std::optional<SliceOrder> GivenSliceOrder();

// Makes this worker process carry the order's name and end with its parent:
// killed outright, whatever state it is in, since nobody is left to report
// to. False when the parent has already gone.
bool ServeParent(const SliceOrder& order);

// The name a worker's entries (for a form of them) and its count of
// clamped values are left under in its folder.
inline constexpr std::string_view kEntriesName = "entries.bin";

// "values 250000 to 499999": the slice, in messages.
std::string ValuesOf(const Slice& part);

// The worker processes of a split run: the program started again, once for
// each slice the parent does not run itself. Whatever way it goes, those
// still running are stopped, and a stop is over within a bounded time
// whatever state they are in.
class Workers {
 public:
  // How long a worker asked to stop may take before it is killed.
  static constexpr std::chrono::milliseconds kStopGrace{2000};

  // Every worker gets the option words, after program as its name; it is
  // the executable, this very program unless a test says otherwise.
  Workers(std::string program, std::vector<std::string> words, std::filesystem::path executable = "/proc/self/exe");
  ~Workers();
  Workers(const Workers&) = delete;
  Workers& operator=(const Workers&) = delete;

  // Makes the folder and a worker process for part in it, which starts the
  // program while this one goes on; throws std::runtime_error when it
  // cannot make them. The workers' programs start side by side.
  void Start(const Slice& part, const std::filesystem::path& folder);

  // Waits until every worker started has begun to run the program; throws
  // std::runtime_error for the first that could not, which has then ended.
  void AwaitStarts();

  // Waits until every worker has ended well, or until the earliest one that
  // failed has ended and all before it ended well; those after it are
  // stopped. Returns that worker's number (in the order they were started),
  // or none. A stop signal ends the wait at once, after stopping all of them.
  std::optional<std::size_t> Wait();

  // Stops every worker still running: SIGTERM, and SIGCONT for one that is
  // stopped; SIGKILL for one that has not ended kStopGrace later. A process
  // that has not ended even then (stuck in the kernel) is not waited for.
  void Stop() { Stop(0); }

  std::size_t Count() const { return workers_.size(); }
  const Slice& Part(std::size_t worker) const { return workers_[worker].Part; }
  const std::filesystem::path& Folder(std::size_t worker) const { return workers_[worker].Folder; }
  // What the worker wrote to its standard error, once it has ended.
  const std::string& Messages(std::size_t worker) const { return workers_[worker].Messages; }

  // For the worker Wait named: the run's exit code. A worker that ended
  // with one a run gives for a failure has said why in its messages; for
  // one that died, why says how.
  int Verdict(std::size_t worker, std::string& why) const;

 private:
  using Clock = std::chrono::steady_clock;

  struct Worker {
    Slice Part;
    std::filesystem::path Folder;
    pid_t Pid = 0;
    FileDescriptor Report;    // until AwaitStarts: how its program's start went
    FileDescriptor End;       // readable once the process has ended
    FileDescriptor Said;      // its standard error, until the end of it
    std::string Messages;     // read from Said so far
    bool Running = true;
    bool Stopped = false;  // sent SIGTERM by this parent
    int Status = 0;        // as waitpid gives it, once ended
  };

  static bool EndedWell(const Worker& worker);
  void Stop(std::size_t first);
  // Sends SIGTERM, then SIGCONT, to each worker from first on that still runs.
  void Terminate(std::size_t first);
  void Kill(std::size_t first);
  // Waits until each worker from first on has ended; false when until came first.
  bool AwaitEnds(std::size_t first, Clock::time_point until);
  // Takes in the workers' messages until one of them ends (true). False
  // when a stop signal arrives first; with until, when that time comes
  // first instead (the workers are being stopped already).
  bool AwaitAnEnd(std::optional<Clock::time_point> until);
  void Reap(Worker& worker, bool blocking);
  // Leaves a worker that was not seen to end to the system.
  static void Forsake(Worker& worker);

  std::string program_;
  std::vector<std::string> words_;
  std::filesystem::path executable_;
  std::vector<Worker> workers_;
};

// A worker's entries, with their line ends counted from its slice's start,
// and its count of clamped values, in a file: the counts of entries, values,
// line ends and clamped values, then the first three, in this machine's
// byte order (the file never leaves it). Why it could not be written, else
// empty.
std::string WriteEntries(const std::filesystem::path& path, const TableEntries& entries);

// Appends the entries the worker for part wrote to entries, its line ends
// counted from the start of the table, and adds its clamped values. False
// when the file does not hold exactly part's entries and values, of each
// what entries holds of the slice before.
bool AppendEntries(const std::filesystem::path& path, const Slice& part, TableEntries& entries);

// Cuts the line end that ends a table file off it, so that the next
// slice's first line follows its last. False when it does not end with one.
bool DropLastLineEnd(const std::filesystem::path& path);

}  // namespace vostrel
