#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "batch/jobs.h"
#include "batch/options.h"
#include "batch/output.h"
#include "tests/files/temp_folder.h"

extern char** environ;

namespace vostrel::testing {
namespace {

// --jobs takes a count from 1 to the most jobs, for a table run only; it
// changes no output, so the command that makes the output again has none.
TEST(JobsOptionTest, ACountOfJobsForTableRuns) {
  const struct {
    std::vector<std::string_view> Arguments;
    std::optional<int> Jobs;
    std::string Error;
  } cases[] = {
      {{"--jobs", "3"}, 3, ""},
      {{"--values", "--jobs=1024"}, 1024, ""},
      {{"--c-array", "t", "--jobs", "007"}, 7, ""},
      {{}, std::nullopt, ""},
      {{"--jobs", "0"}, std::nullopt, "--jobs takes a number from 1 to 1024, not \"0\""},
      {{"--jobs", "1025"}, std::nullopt, "--jobs takes a number from 1 to 1024, not \"1025\""},
      {{"--jobs", "99999999999"}, std::nullopt, "--jobs takes a number from 1 to 1024, not \"99999999999\""},
      {{"--jobs", "+3"}, std::nullopt, "--jobs takes a number from 1 to 1024, not \"+3\""},
      {{"--jobs", ""}, std::nullopt, "--jobs takes a number from 1 to 1024, not \"\""},
      {{"--jobs"}, std::nullopt, "--jobs needs a value"},
      {{"--eval", "--jobs", "2"}, std::nullopt,
       "--eval reads its formulas from standard input; --jobs does not apply to it"},
  };
  for (const auto& c : cases) {
    const ParsedArguments parsed = ParseBatchArguments(c.Arguments);
    EXPECT_EQ(parsed.Error, c.Error);
    if (c.Error.empty()) {
      EXPECT_EQ(parsed.Options.Jobs, c.Jobs);
    }
  }
  EXPECT_EQ(ParseBatchArguments({"--count", "9", "--jobs", "4", "--jobs=2", "-oout"}).Options.Remade,
            (std::vector<std::string>{"--count", "9"}));
}

// The plan alone: every slice but the last starts and ends at a multiple
// of the period and is about as large as the others; together they make
// the run.
TEST(SlicePlanTest, SlicesShareTheValuesOutAtWholeLines) {
  constexpr std::int32_t least = kLeastSliceValues;
  const struct {
    std::int32_t Count;
    std::int32_t Period;
    int Jobs;
    std::size_t Slices;  // 0: the run stays whole
  } cases[] = {
      {2 * least - 1, 1, 8, 0},            // too few values for two workers
      {2 * least, 1, 8, 2},                // just enough
      {10 * least, 16, 1, 0},              // one job
      {10 * least, 16, 3, 3},              // the jobs limit
      {5 * least + 7, 7, 8, 5},            // the values limit; a last line not full
      {3 * least, 0, 3, 3},                // lines never cut: anywhere
      {3 * least, 3 * least, 8, 0},        // one line: nowhere to cut
      {3 * least, 3 * least / 2 + 1, 8, 2},  // two lines, the last short
      {2147483647, 100, 1024, 1024},       // the largest count, no overflow
      {0, 16, 8, 0},
      {-5, 16, 8, 0},
  };
  for (const auto& c : cases) {
    const std::vector<Slice> slices = PlanSlices(c.Count, c.Period, c.Jobs, least);
    const std::string name = std::to_string(c.Count) + " by " + std::to_string(c.Period);
    ASSERT_EQ(slices.size(), c.Slices) << name;
    if (slices.empty()) continue;
    const std::int64_t unit = std::max(c.Period, 1);
    const std::int64_t share = std::int64_t{c.Count} / static_cast<std::int64_t>(slices.size());
    EXPECT_EQ(slices.front().First, 0) << name;
    EXPECT_EQ(slices.back().End, c.Count) << name;
    for (std::size_t i = 0; i + 1 < slices.size(); ++i) {
      EXPECT_EQ(slices[i].End, slices[i + 1].First) << name;
      EXPECT_EQ(slices[i].End % unit, 0) << name;
      EXPECT_LE(std::abs(slices[i].End - slices[i].First - share), unit) << name << " slice " << i;
    }
  }
}

// What a worker leaves in its folder, as the parent reads it back: the
// entries with their line ends moved to the slice's place, and a table
// that gives up its last line end; nothing that is not whole.
TEST(SliceReportTest, EntriesComeBackInPlaceAndOnlyWhole) {
  TempFolder folder;
  TableEntries written;
  written.Values = {1, 2, 3, 65535};
  written.LineEnds = {2, 4};
  ASSERT_EQ(WriteEntries(folder.Path("entries"), written), "");
  TableEntries joined;
  joined.Values = {7};
  ASSERT_TRUE(AppendEntries(folder.Path("entries"), {100, 104}, joined));
  EXPECT_EQ(joined.Values, (std::vector<std::uint16_t>{7, 1, 2, 3, 65535}));
  EXPECT_EQ(joined.LineEnds, (std::vector<std::size_t>{102, 104}));

  EXPECT_FALSE(AppendEntries(folder.Path("entries"), {100, 105}, joined));  // not the slice's count
  // The values themselves come back too, where the parent keeps them, and the clamped values add up.
  written.Reals = {0.5, -1e300, 2, 3};
  written.Clamped = 3;
  ASSERT_EQ(WriteEntries(folder.Path("reals"), written), "");
  EXPECT_FALSE(AppendEntries(folder.Path("reals"), {100, 104}, joined));  // the parent kept none
  TableEntries withReals;
  withReals.Values = {7};
  withReals.Reals = {0.25};
  withReals.Clamped = 1;
  ASSERT_TRUE(AppendEntries(folder.Path("reals"), {1, 5}, withReals));
  EXPECT_EQ(withReals.Reals, (std::vector<double>{0.25, 0.5, -1e300, 2, 3}));
  EXPECT_EQ(withReals.Clamped, 4u);
  const std::string whole = folder.Read("entries");
  folder.Write("cut", whole.substr(0, whole.size() - 1));
  EXPECT_FALSE(AppendEntries(folder.Path("cut"), {100, 104}, joined));
  EXPECT_FALSE(AppendEntries(folder.Path("missing"), {100, 104}, joined));

  folder.Write("table", "&01, \r\n\r\n");
  EXPECT_TRUE(DropLastLineEnd(folder.Path("table")));
  EXPECT_EQ(folder.Read("table"), "&01, \r\n");
  folder.Write("cut table", "&01, \r");
  EXPECT_FALSE(DropLastLineEnd(folder.Path("cut table")));
  EXPECT_EQ(folder.Read("cut table"), "&01, \r");
}

// The job pool with a shell script standing in for its workers' program.
Workers StandIns(const std::string& script) { return Workers("sh", {"-c", script}, "/bin/sh"); }

// A stop is over within a bounded time whatever state a worker is in: one
// held by SIGSTOP is woken to act on SIGTERM, one that ignores SIGTERM is
// killed once its grace time is over. Each is waited for: no child is left.
TEST(JobPoolTest, AStopEndsWorkersInAnyState) {
  TempFolder folder;
  const struct {
    std::string Script;
    std::string Death;
  } cases[] = {
      {"kill -STOP $$; exec sleep 1000", "signal 15 (Terminated)"},
      {"trap '' TERM; kill -STOP $$; exec sleep 1000", "signal 9 (Killed)"},
  };
  for (const auto& c : cases) {
    Workers workers = StandIns(c.Script);
    workers.Start({0, 10}, folder.Path("worker"));
    // Until it holds itself, so that the stop finds it held.
    siginfo_t held{};
    ASSERT_EQ(::waitid(P_ALL, 0, &held, WSTOPPED | WNOWAIT), 0);
    workers.Stop();
    std::string why;
    EXPECT_EQ(workers.Verdict(0, why), 3);
    EXPECT_EQ(why, "the worker process for values 0 to 9 was killed by " + c.Death);
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left";
  }
}

// A program that cannot be started is reported once every worker has been
// made, as the reason the first one gave; no child is left behind.
TEST(JobPoolTest, AProgramThatCannotStartIsReported) {
  TempFolder folder;
  {
    Workers workers("missing", {}, folder.Path("no such program"));
    workers.Start({0, 10}, folder.Path("first"));
    workers.Start({10, 20}, folder.Path("second"));
    try {
      workers.AwaitStarts();
      ADD_FAILURE() << "started";
    } catch (const std::runtime_error& failure) {
      EXPECT_STREQ(failure.what(), "cannot start a worker process: No such file or directory");
    }
  }
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1) << "a child left";
}

// What a worker writes to its standard error comes back whole, however
// much: the pool reads it while it waits, so that no worker blocks on a
// full pipe.
TEST(JobPoolTest, AWorkersMessagesComeBackWhole) {
  TempFolder folder;
  Workers workers = StandIns("head -c 300000 /dev/zero | tr '\\0' x >&2; exit 3");
  workers.Start({0, 10}, folder.Path("worker"));
  EXPECT_EQ(workers.Wait(), std::optional<std::size_t>(0));
  EXPECT_EQ(workers.Messages(0), std::string(300000, 'x'));
  std::string why;
  EXPECT_EQ(workers.Verdict(0, why), 3);
  EXPECT_EQ(why, "");
}

// One run with one job, and the same with three.
struct Alike {
  std::vector<std::string> Options;
  std::size_t Workers;  // with three jobs
};

// The built tool, run in a fresh folder with a temporary folder of its own
// (a blank in its name) that must be empty again when it has ended. Every
// folder the tool makes in its private folder there is a worker's: the
// watch counts them, and sees the files the workers make in them. Slices
// may be as small as leastSlice values, so that small runs split too. Its
// standard error is a pipe, which no file-size limit reaches.
class JobsProgramTest : public ::testing::Test {
 protected:
  static constexpr std::int32_t kLeast = 1000;

  struct Outcome {
    int Exit = -1;
    std::string Output;  // out.txt, which every run writes to
    std::string Err;
    std::size_t Workers = 0;
  };

  // Starts the tool, with its output to out.txt.
  pid_t Start(std::vector<std::string> arguments) {
    watch_ = FileDescriptor(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
    watched_ = {{::inotify_add_watch(watch_.Get(), temporary_.c_str(), IN_CREATE), temporary_}};
    made_.clear();
    workerFolders_ = 0;
    err_.clear();
    arguments.insert(arguments.begin(), VOSTREL_BATCH_PROGRAM);
    arguments.insert(arguments.end(), {"-o", "out.txt"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings{"TMPDIR=" + temporary_.string()};
    if (leastSlice) settings.push_back("VOSTREL_BATCH_LEAST_SLICE=" + std::to_string(*leastSlice));
    settings.insert(settings.end(), extraSettings.begin(), extraSettings.end());
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view setting = *entry;
      if (!setting.starts_with("TMPDIR=") && !setting.starts_with("DISPLAY=") &&
          !setting.starts_with("WAYLAND_DISPLAY=") && !setting.starts_with("XDG_RUNTIME_DIR="))
        settings.emplace_back(setting);
    }
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    int err[2];
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    errRead_ = FileDescriptor(err[0]);
    const FileDescriptor errWrite(err[1]);
    ::fcntl(errRead_.Get(), F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logs.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, errWrite.Get(), STDERR_FILENO);
    if (inheritedAt3 >= 0) posix_spawn_file_actions_adddup2(&actions, inheritedAt3, 3);
    // The limit is this process's while the tool starts, and so the tool's.
    rlimit previous{};
    ::getrlimit(RLIMIT_FSIZE, &previous);
    if (fileSizeLimit) {
      rlimit limited = previous;
      limited.rlim_cur = *fileSizeLimit;
      ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    // So is SIGCHLD ignored, given back at once so that this process still
    // learns how the tool ended: the tool takes a while to start.
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    struct sigaction childEnds {};
    if (childEndsIgnored) ::sigaction(SIGCHLD, &ignore, &childEnds);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    if (childEndsIgnored) ::sigaction(SIGCHLD, &childEnds, nullptr);
    ::setrlimit(RLIMIT_FSIZE, &previous);
    posix_spawn_file_actions_destroy(&actions);
    end_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return pid;
  }

  // Watches until a path that ends with tail has been made below the
  // temporary folder; false when the tool ended first. With no tail, until
  // the tool has ended. A minute without a sign from the tool ends it too.
  bool Await(const std::string& tail = {}) {
    const auto seen = [&] {
      return !tail.empty() && std::ranges::any_of(made_, [&](const std::string& path) { return path.ends_with(tail); });
    };
    for (;;) {
      if (seen()) return true;
      pollfd waits[] = {{watch_.Get(), POLLIN, 0}, {end_.Get(), POLLIN, 0}, {errRead_.Get(), POLLIN, 0}};
      if (::poll(waits, 3, 60000) <= 0) return false;
      Note();
      TakeErr();
      if (waits[1].revents != 0) return seen();
    }
  }

  bool Ended() const {
    pollfd end{end_.Get(), POLLIN, 0};
    return ::poll(&end, 1, 0) == 1;
  }

  Outcome Finish(pid_t pid) {
    Await();
    if (!Ended()) {
      ADD_FAILURE() << "the tool hangs";
      ::kill(pid, SIGKILL);
    }
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    TakeErr();
    EXPECT_EQ(scratch_.List("t m p"), std::vector<std::string>{}) << "left behind in the temporary folder";
    Outcome outcome{WEXITSTATUS(status), folder.Read("out.txt"), err_, workerFolders_};
    EXPECT_EQ(logs.Read("out"), "");
    return outcome;
  }

  Outcome Run(const std::vector<std::string>& arguments) { return Finish(Start(arguments)); }

  // Runs the options with one job and with three: the same bytes in
  // out.txt, the same messages and exit code.
  void ExpectAlike(const Alike& c) {
    std::vector<std::string> one = c.Options;
    one.insert(one.end(), {"--jobs", "1"});
    std::vector<std::string> three = c.Options;
    three.insert(three.end(), {"--jobs=3"});
    std::string name;
    for (const std::string& option : c.Options) name += option + " ";
    const Outcome whole = Run(one);
    const Outcome split = Run(three);
    EXPECT_EQ(whole.Workers, 0u) << name;
    EXPECT_EQ(split.Workers, c.Workers) << name;
    EXPECT_EQ(split.Exit, whole.Exit) << name;
    EXPECT_EQ(split.Err, whole.Err) << name;
    EXPECT_EQ(split.Output.size(), whole.Output.size()) << name;
    EXPECT_TRUE(split.Output == whole.Output) << name;
  }

  // The workers the tool has started, each with the number of its slice:
  // the name of the folder it works in.
  std::vector<std::pair<pid_t, std::size_t>> WorkersOf(pid_t parent) const {
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<std::pair<pid_t, std::size_t>> workers;
    for (pid_t pid; list >> pid;) {
      std::error_code error;
      const std::string place =
          std::filesystem::read_symlink("/proc/" + std::to_string(pid) + "/cwd", error).filename().string();
      std::size_t slice = 0;
      if (std::from_chars(place.data(), place.data() + place.size(), slice).ptr == place.data() + place.size())
        workers.emplace_back(pid, slice);
    }
    return workers;
  }

  TempFolder folder;
  TempFolder logs;
  std::optional<std::int32_t> leastSlice = kLeast;
  std::vector<std::string> extraSettings;  // in the tool's environment
  int inheritedAt3 = -1;                   // a descriptor of this process the tool gets as its 3
  std::optional<rlim_t> fileSizeLimit;
  bool childEndsIgnored = false;  // the tool starts with SIGCHLD ignored

 private:
  // Takes in what the watch saw: a folder made in a watched folder is
  // watched in turn, and what it held before that is taken in too.
  void Note() {
    alignas(inotify_event) char events[4096];
    for (ssize_t got; (got = ::read(watch_.Get(), events, sizeof events)) > 0;) {
      for (char* at = events; at < events + got;) {
        const auto* event = reinterpret_cast<const inotify_event*>(at);
        at += sizeof(inotify_event) + event->len;
        if (event->len == 0) continue;
        Take(watched_[event->wd] / event->name, (event->mask & IN_ISDIR) != 0);
      }
    }
  }

  void Take(const std::filesystem::path& path, bool isFolder) {
    if (!made_.insert(path.string()).second || !isFolder) return;
    // The private folder is made in the temporary folder, the workers' folders in it.
    workerFolders_ += path.parent_path().parent_path() == temporary_;
    const int watch = ::inotify_add_watch(watch_.Get(), path.c_str(), IN_CREATE);
    if (watch >= 0) watched_[watch] = path;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) Take(entry.path(), entry.is_directory());
  }

  // Reads what the tool has written to its standard error so far.
  void TakeErr() {
    char buffer[4096];
    for (ssize_t got; errRead_.Open() && (got = ::read(errRead_.Get(), buffer, sizeof buffer)) != -1;) {
      if (got == 0) errRead_.Close();
      err_.append(buffer, static_cast<std::size_t>(got));
    }
  }

  TempFolder scratch_;
  const std::filesystem::path temporary_ = [this] {
    scratch_.MakeFolder("t m p");
    return std::filesystem::path(scratch_.Path("t m p"));
  }();
  FileDescriptor watch_;
  FileDescriptor end_;
  FileDescriptor errRead_;
  std::string err_;
  std::map<int, std::filesystem::path> watched_;
  std::set<std::string> made_;
  std::size_t workerFolders_ = 0;
};

// Slices start at whole lines, or anywhere when lines are never cut (a
// count per line above the line counter's top of 100), so the joined
// table is the whole run's for every count per line; a count of values
// that is no multiple of anything leaves a last line that is not full.
TEST_F(JobsProgramTest, TheSlicesJoinIntoTheWholeRunsTable) {
  const std::string odd = "3001";
  const Alike cases[] = {
      {{"--count", odd}, 2},
      {{"--count", "3008"}, 2},  // every slice ends with a full line, and so does the table
      {{"--count", odd, "--per-line", "0"}, 2},
      {{"--count", odd, "--per-line", "-5"}, 2},
      {{"--count", odd, "--per-line", "1"}, 2},
      {{"--count", odd, "--per-line", "7"}, 2},
      {{"--count", odd, "--per-line", "100"}, 2},
      {{"--count", odd, "--per-line", "101"}, 2},
      {{"--count", odd, "--per-line", "1000"}, 2},
      {{"--count", odd, "--per-line", "5000"}, 2},  // beyond the count
  };
  for (const Alike& c : cases) ExpectAlike(c);
}

TEST_F(JobsProgramTest, EveryFormJoinsAlike) {
  const std::string odd = "3001";
  const Alike cases[] = {
      {{"--count", odd, "--values", "--formula", "X*X-K"}, 2},
      {{"--count", odd, "--dec", "--word", "--signed", "--formula", "K*300*sin(X)", "--per-line", "9"}, 2},
      {{"--count", odd, "--prefix", "0x", "--separator", ",", "--k", "100", "--from", "-1", "--to", "1"}, 2},
      {{"--count", odd, "--c-array", "table", "--per-line", "7"}, 2},
      {{"--count", odd, "--binary", "--word", "--signed"}, 2},
      {{"--count", odd, "--values", "--c-array", "v", "--per-line", "7", "--k", "1e300"}, 2},
      {{"--count", odd, "--values", "--c-array", "v", "--float", "--k", "1e39"}, 2},
      {{"--count", odd, "--asm", "lut", "--word", "--signed", "--k", "40000"}, 2},
      {{"--count", odd, "--asm", "lut", "--syntax", "ca65", "--signed", "--per-line", "101"}, 2},
  };
  for (const Alike& c : cases) ExpectAlike(c);
  // The workers' clamped values add up to the whole run's: one message, as it gives it.
  const Outcome warned = Run({"--count", odd, "--dec", "--word", "--signed", "--formula", "K*300*sin(X)", "--jobs=3"});
  EXPECT_EQ(warned.Workers, 2u);
  EXPECT_EQ(warned.Err, "vostrel-batch: warning: 1048 of 3001 values were outside -32768..32767 and were clamped\n");
}

// The earliest value that fails decides, as it stops the whole run: its
// message, with its index and place, and nothing written; even where a
// later slice fails first, and where slices fail alike (a syntax error
// fails each at its first value). The slices end at 10000, 20000 and 30000.
TEST_F(JobsProgramTest, TheEarliestFailingValueDecides) {
  const std::vector<std::string> values{"--count", "30000", "--to", "30000"};  // X is the index
  for (const std::string formula : {"1/(X-4000)", "1/(X-15000)", "1/(X-29000)", "1/((X-20010)*(X-19900))",
                                    "1/((X-20010)*(X-9900))", "sin("}) {
    std::vector<std::string> options = values;
    options.insert(options.end(), {"--formula", formula});
    ExpectAlike({options, 2});
  }
}

// A caller may leave SIGCHLD ignored, which the tool inherits; the
// workers' exit codes are read all the same, and a failing slice is never
// taken for one that ended well.
TEST_F(JobsProgramTest, AFailingWorkerCountsWhereTheCallerIgnoredChildren) {
  childEndsIgnored = true;
  ExpectAlike({{"--count", "30000", "--to", "30000", "--formula", "1/(X-25000)"}, 2});
}

// Values that may depend on the one before (% anywhere in the texts the
// formula is made of), and runs too small to share, run whole.
TEST_F(JobsProgramTest, SomeRunsStayWhole) {
  const Alike cases[] = {
      {{"--count", "3001", "--formula", "%0/2+X"}, 0},
      {{"--count", "3001", "--k", "%0"}, 0},
      {{"--count", "3001", "--from", "-%1"}, 0},
      {{"--count", std::to_string(2 * kLeast - 1)}, 0},
      {{"--count", "1"}, 0},
      {{"--count", "0"}, 0},
  };
  for (const Alike& c : cases) ExpectAlike(c);
}

// A worker killed in the middle of its slice: the run fails, the output
// stays as it was, and nothing is left behind.
TEST_F(JobsProgramTest, AWorkerThatDiesFailsTheRun) {
  folder.Write("out.txt", "previous\n");
  // Long enough that both workers are still at work when they are looked
  // for, also on a busy machine: each has over a million values to do.
  const pid_t tool = Start({"--count", "4000000", "--jobs", "3"});
  ASSERT_TRUE(Await("/1/table.txt"));
  const std::vector<std::pair<pid_t, std::size_t>> workers = WorkersOf(tool);
  ASSERT_EQ(workers.size(), 2u);
  const auto [worker, slice] = workers.front();
  ::kill(worker, SIGKILL);
  const Outcome outcome = Finish(tool);
  const Slice part = PlanSlices(4000000, 16, 3, kLeast).at(slice);  // 16 values a line
  EXPECT_EQ(outcome.Exit, 3);
  EXPECT_EQ(outcome.Err, "vostrel-batch: the worker process for " + ValuesOf(part) +
                             " was killed by signal 9 (Killed)\nvostrel-batch: out.txt was left unchanged\n");
  EXPECT_EQ(outcome.Output, "previous\n");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"out.txt"});
}

// A stop signal to the tool mid-run stops its workers too, whatever state
// they are in: a worker held by SIGSTOP is woken to end. At the least
// slice it takes when nobody asks for smaller ones.
TEST_F(JobsProgramTest, AStoppedRunStopsItsWorkers) {
  leastSlice.reset();
  for (const bool oneHeld : {false, true}) {
    const pid_t tool = Start({"--count", "50000000", "--jobs", "3"});
    ASSERT_TRUE(Await("/2/table.txt"));
    const std::vector<std::pair<pid_t, std::size_t>> workers = WorkersOf(tool);
    ASSERT_EQ(workers.size(), 2u);
    if (oneHeld) ::kill(workers.front().first, SIGSTOP);
    ::kill(tool, SIGTERM);
    const Outcome outcome = Finish(tool);
    EXPECT_EQ(outcome.Exit, 128 + SIGTERM) << oneHeld;
    EXPECT_EQ(outcome.Err,
              "vostrel-batch: stopped by signal 15 (Terminated)\nvostrel-batch: out.txt was not created\n");
    EXPECT_EQ(folder.List(), std::vector<std::string>{});
    for (const auto& [worker, slice] : workers) {
      EXPECT_NE(::kill(worker, 0), 0) << "worker " << slice << (oneHeld ? ", one held" : "");
      ::kill(worker, SIGKILL);  // whatever a failure left
    }
  }
}

// A worker never outlives the tool, even one that cannot act on a signal
// (here held by SIGSTOP) when the tool is killed outright.
TEST_F(JobsProgramTest, WorkersEndWithAKilledTool) {
  leastSlice.reset();
  const pid_t tool = Start({"--count", "50000000", "--jobs", "3"});
  ASSERT_TRUE(Await("/2/table.txt"));
  const std::vector<std::pair<pid_t, std::size_t>> workers = WorkersOf(tool);
  ASSERT_EQ(workers.size(), 2u);
  std::vector<FileDescriptor> ends;
  for (const auto& [worker, slice] : workers)
    ends.emplace_back(static_cast<int>(::syscall(SYS_pidfd_open, worker, 0)));
  ::kill(workers.front().first, SIGSTOP);
  ::kill(tool, SIGKILL);
  ASSERT_EQ(::waitpid(tool, nullptr, 0), tool);
  for (std::size_t i = 0; i < ends.size(); ++i) {
    pollfd end{ends[i].Get(), POLLIN, 0};
    EXPECT_EQ(::poll(&end, 1, 60000), 1) << "worker " << workers[i].second << " outlived the tool";
    ::syscall(SYS_pidfd_send_signal, ends[i].Get(), SIGKILL, nullptr, 0);  // whatever a failure left
  }
}

// Workers run under the tool's own name, which ps and top show.
TEST_F(JobsProgramTest, WorkersCarryTheToolsName) {
  const pid_t tool = Start({"--count", "30000000", "--jobs", "3"});
  ASSERT_TRUE(Await("/1/table.txt") && Await("/2/table.txt"));
  const auto nameOf = [](pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
  };
  EXPECT_EQ(nameOf(tool), std::filesystem::path(VOSTREL_BATCH_PROGRAM).filename().string());
  const std::vector<std::pair<pid_t, std::size_t>> workers = WorkersOf(tool);
  ASSERT_EQ(workers.size(), 2u);
  for (const auto& [worker, slice] : workers) EXPECT_EQ(nameOf(worker), nameOf(tool)) << "worker " << slice;
  ::kill(tool, SIGTERM);
  EXPECT_EQ(Finish(tool).Exit, 128 + SIGTERM);
}

// Only the tool makes a worker of itself: neither the setting that once
// carried a worker's order nor a socket of the caller's at the descriptor
// where a worker finds its order turns a run into one.
TEST_F(JobsProgramTest, ACallerCannotMakeAWorker) {
  folder.Write("out.txt", "previous\n");
  const Outcome plain = Run({"--count", "20"});
  const std::string order = "0 10 " + std::to_string(::getpid()) + " " + logs.Path();
  int ends[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends), 0);
  const FileDescriptor ours(ends[0]);
  const FileDescriptor theirs(ends[1]);
  ASSERT_EQ(::send(ours.Get(), order.data(), order.size(), 0), static_cast<ssize_t>(order.size()));
  extraSettings = {"VOSTREL_BATCH_SLICE=" + order};
  inheritedAt3 = theirs.Get();
  folder.Write("out.txt", "previous\n");
  const Outcome posed = Run({"--count", "20"});
  EXPECT_EQ(posed.Exit, 0);
  EXPECT_EQ(posed.Err, plain.Err);
  EXPECT_EQ(posed.Output, plain.Output);
  EXPECT_FALSE(logs.Exists("table.txt")) << "a table written where the posed order said";
}

// A worker's messages reach standard error even where it can write no file
// (a full disk; here a file-size limit that a slice's table of one value
// stays below, and the message of the value that fails does not).
TEST_F(JobsProgramTest, AWorkersMessagesNeedNoRoom) {
  leastSlice = 1;
  fileSizeLimit = 64;
  ExpectAlike({{"--count", "3", "--to", "3", "--per-line", "1", "--formula", "1/(X-2)"}, 2});
}

}  // namespace
}  // namespace vostrel::testing
