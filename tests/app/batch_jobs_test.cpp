#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/inotify.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app/batch_jobs.h"
#include "app/batch_options.h"
#include "app/batch_output.h"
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
  EXPECT_EQ(ParseBatchArguments({"--count", "9", "--jobs", "4"}).Options.Remade(),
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

// One run with one job, and the same with three.
struct Alike {
  std::vector<std::string> Options;
  std::size_t Workers;  // with three jobs
};

// The built tool, run in a fresh folder with a temporary folder of its own
// (a blank in its name) that must be empty again when it has ended. Every
// folder the tool makes in its private folder there is a worker's: the
// watch counts them, and sees the files the workers make in them. Slices
// may be as small as kLeast values, so that small runs split too.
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
    arguments.insert(arguments.begin(), VOSTREL_BATCH_PROGRAM);
    arguments.insert(arguments.end(), {"-o", "out.txt"});
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<std::string> settings{"TMPDIR=" + temporary_.string()};
    if (smallSlices) settings.push_back("VOSTREL_BATCH_LEAST_SLICE=" + std::to_string(kLeast));
    for (char** entry = environ; *entry; ++entry) {
      const std::string_view setting = *entry;
      if (!setting.starts_with("TMPDIR=") && !setting.starts_with("DISPLAY=") &&
          !setting.starts_with("WAYLAND_DISPLAY=") && !setting.starts_with("XDG_RUNTIME_DIR="))
        settings.emplace_back(setting);
    }
    std::vector<char*> envp;
    for (std::string& setting : settings) envp.push_back(setting.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.Path().c_str());
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, logs.Path("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logs.Path("err").c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    pid_t pid = -1;
    EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()), 0);
    posix_spawn_file_actions_destroy(&actions);
    end_ = FileDescriptor(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    return pid;
  }

  // Watches until a path that ends with tail has been made below the
  // temporary folder; false when the tool ended first. With no tail, until
  // the tool has ended.
  bool Await(const std::string& tail = {}) {
    const auto seen = [&] {
      return !tail.empty() && std::ranges::any_of(made_, [&](const std::string& path) { return path.ends_with(tail); });
    };
    for (;;) {
      if (seen()) return true;
      pollfd waits[] = {{watch_.Get(), POLLIN, 0}, {end_.Get(), POLLIN, 0}};
      if (::poll(waits, 2, 60000) <= 0) return false;
      Note();
      if (waits[1].revents != 0) return seen();
    }
  }

  Outcome Finish(pid_t pid) {
    Await();
    int status = 0;
    EXPECT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFEXITED(status));
    EXPECT_EQ(scratch_.List("t m p"), std::vector<std::string>{}) << "left behind in the temporary folder";
    Outcome outcome{WEXITSTATUS(status), folder.Read("out.txt"), logs.Read("err")};
    EXPECT_EQ(logs.Read("out"), "");
    for (const std::string& path : made_) outcome.Workers += std::filesystem::path(path).filename() == kMessagesName;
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

  // The workers the tool has started, with the slice each was given.
  std::vector<std::pair<pid_t, Slice>> WorkersOf(pid_t parent) const {
    std::ifstream list("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    std::vector<std::pair<pid_t, Slice>> workers;
    for (pid_t pid; list >> pid;) {
      std::ifstream environment("/proc/" + std::to_string(pid) + "/environ", std::ios::binary);
      for (std::string setting; std::getline(environment, setting, '\0');) {
        std::istringstream order(setting.substr(setting.find('=') + 1));
        Slice part;
        if (setting.starts_with("VOSTREL_BATCH_SLICE=") && order >> part.First >> part.End)
          workers.emplace_back(pid, part);
      }
    }
    return workers;
  }

  TempFolder folder;
  TempFolder logs;
  bool smallSlices = true;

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
    const int watch = ::inotify_add_watch(watch_.Get(), path.c_str(), IN_CREATE);
    if (watch >= 0) watched_[watch] = path;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(path, error)) Take(entry.path(), entry.is_directory());
  }

  TempFolder scratch_;
  const std::filesystem::path temporary_ = [this] {
    scratch_.MakeFolder("t m p");
    return std::filesystem::path(scratch_.Path("t m p"));
  }();
  FileDescriptor watch_;
  FileDescriptor end_;
  std::map<int, std::filesystem::path> watched_;
  std::set<std::string> made_;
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
  };
  for (const Alike& c : cases) ExpectAlike(c);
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
  const pid_t tool = Start({"--count", "300000", "--jobs", "3"});
  ASSERT_TRUE(Await("/1/table.txt"));
  const std::vector<std::pair<pid_t, Slice>> workers = WorkersOf(tool);
  ASSERT_EQ(workers.size(), 2u);
  const auto [worker, part] = workers.front();
  ::kill(worker, SIGKILL);
  const Outcome outcome = Finish(tool);
  EXPECT_EQ(outcome.Exit, 3);
  EXPECT_EQ(outcome.Err, "vostrel-batch: the worker process for " + ValuesOf(part) +
                             " was killed by signal 9 (Killed)\nvostrel-batch: out.txt was left unchanged\n");
  EXPECT_EQ(outcome.Output, "previous\n");
  EXPECT_EQ(folder.List(), std::vector<std::string>{"out.txt"});
}

// A stop signal to the tool mid-run stops its workers too, at the least
// slice it takes when nobody asks for smaller ones.
TEST_F(JobsProgramTest, AStoppedRunStopsItsWorkers) {
  smallSlices = false;
  const pid_t tool = Start({"--count", "50000000", "--jobs", "3"});
  ASSERT_TRUE(Await("/2/table.txt"));
  const std::vector<std::pair<pid_t, Slice>> workers = WorkersOf(tool);
  ASSERT_EQ(workers.size(), 2u);
  ::kill(tool, SIGTERM);
  const Outcome outcome = Finish(tool);
  EXPECT_EQ(outcome.Exit, 128 + SIGTERM);
  EXPECT_EQ(outcome.Err, "vostrel-batch: stopped by signal 15 (Terminated)\nvostrel-batch: out.txt was not created\n");
  EXPECT_EQ(folder.List(), std::vector<std::string>{});
  for (const auto& [worker, part] : workers) EXPECT_NE(::kill(worker, 0), 0) << ValuesOf(part);
}

}  // namespace
}  // namespace vostrel::testing
