/*
 * Drives a Timer through its event links on a platform whose clock moves only in Advance, so the
 * expected times are exact. The fixture's probes turn ticks and stops into entries such as
 * "tick@20" in times, counted from begin, which Start sets. Tests compare that list as a whole, so
 * an extra, missing or late event fails. AfterTick and AfterStop run test code inside a handler,
 * while the timer is still busy with the event.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/timer.h"
#include "tests/runtime/journal_probe.h"
#include "tests/support/test_platform.h"

namespace vostrel {
namespace {

using testing::JournalProbe;
using Journal = std::vector<std::string>;

// Journals every tick and stop with its time since the last start.
class TimerTest : public testing::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    // AfterTick is looked up at each tick, so a test may set it after SetUp. The note comes first,
    // because a handler that moves the clock would otherwise change the recorded time.
    tick.OnEvent = [this](TData&, std::uint16_t) {
      Note("tick");
      if (AfterTick) AfterTick();
    };
    stop.OnEvent = [this](TData&, std::uint16_t) {
      Note("stop");
      if (AfterStop) AfterStop();
    };
    NewTimer();
  }

  // Gives each case of a table a fresh timer and an empty times list. The previous timer is freed
  // here, even if it has no count and is still running.
  void NewTimer() {
    timer = std::make_unique<Timer>();
    timer->eTick = tick.In();
    timer->eStop = stop.In();
    times.clear();
  }
  void Note(const std::string& what) { times.push_back(what + "@" + std::to_string(platform.Now() - begin)); }
  void Start() {
    begin = platform.Now();
    FireNull(MakeLink<&Timer::wStart>(0, timer.get()));
  }
  int Running() {
    TData record;
    PullValue(record, MakeLink<&Timer::vRunning>(0, timer.get()));
    return AsInteger(record);
  }

  Journal journal;
  Journal times;
  std::int64_t begin = 0;
  std::function<void()> AfterTick;
  std::function<void()> AfterStop;
  JournalProbe tick{"tick", journal};
  JournalProbe stop{"stop", journal};
  // Declared after the probes, so it is destroyed before them and before the platform in the base
  // class.
  std::unique_ptr<Timer> timer;
};

TEST_F(TimerTest, StartsStoppedWithASecondPeriod) {
  EXPECT_EQ(timer->Interval(), 1000);
  EXPECT_FALSE(timer->Enabled());
  EXPECT_EQ(Running(), 0);
  Start();
  platform.Advance(999);
  EXPECT_TRUE(times.empty());
  platform.Advance(1);
  EXPECT_EQ(times, Journal{"tick@1000"});
}

// The stop carries the time of the last tick. A count of zero or less sets no limit: all five
// periods in 100 ms tick and no stop comes.
TEST_F(TimerTest, CountedTicksThenStop) {
  struct Case {
    std::int32_t count;
    Journal expected;
  } cases[] = {
      {1, {"tick@20", "stop@20"}},
      {3, {"tick@20", "tick@40", "tick@60", "stop@60"}},
      {0, {"tick@20", "tick@40", "tick@60", "tick@80", "tick@100"}},
      {-2, {"tick@20", "tick@40", "tick@60", "tick@80", "tick@100"}},
  };
  for (const auto& c : cases) {
    NewTimer();
    timer->SetInterval(20);
    timer->SetCount(c.count);
    Start();
    EXPECT_EQ(Running(), 1);
    platform.Advance(100);
    EXPECT_EQ(times, c.expected) << c.count;
  }
}

TEST_F(TimerTest, AutomaticStopReadsAsNotRunningInItsStopHandler) {
  timer->SetCount(1);
  // Neither answer of Running, so a stop handler that is not called fails the test too.
  int runningInStop = -1;
  AfterStop = [&] { runningInStop = Running(); };
  Start();
  platform.Advance(1000);
  EXPECT_EQ(runningInStop, 0);
}

TEST_F(TimerTest, StartingARunningTimerKeepsItsPeriod) {
  timer->SetInterval(20);
  timer->SetCount(1);
  Start();
  // Half a period: if the second start began a new period, the tick would come at 30, not 20.
  platform.Advance(10);
  FireNull(MakeLink<&Timer::wStart>(0, timer.get()));  // times stay counted from the first start
  platform.Advance(100);
  EXPECT_EQ(times, (Journal{"tick@20", "stop@20"}));
}

TEST_F(TimerTest, StopDisablesAndReports) {
  timer->SetInterval(20);
  Start();
  platform.Advance(30);
  FireNull(MakeLink<&Timer::wStop>(0, timer.get()));
  EXPECT_EQ(Running(), 0);
  platform.Advance(100);
  EXPECT_EQ(times, (Journal{"tick@20", "stop@30"}));
}

TEST_F(TimerTest, EnablingRunsTheCountSetLast) {
  timer->SetInterval(20);
  timer->SetCount(2);
  // Start is not used, so begin stays 0, which is where the platform's clock begins as well.
  timer->SetEnabled(true);
  platform.Advance(100);
  EXPECT_EQ(times, (Journal{"tick@20", "tick@40", "stop@40"}));
}

// The first tick's handler shows a modal box during which 250 ms pass: the
// ticks due at 200 and 300 arrive while the first is still being handled.
TEST_F(TimerTest, TicksDuringAModalBoxAreDroppedOrCaughtUp) {
  struct Case {
    std::uint8_t catchUp;
    std::int32_t count;
    Journal expected;
  } cases[] = {
      {0, 0, {"tick@100", "tick@400", "tick@500"}},
      {1, 0, {"tick@100", "tick@350", "tick@350", "tick@400", "tick@500"}},
      {1, 2, {"tick@100", "tick@350", "stop@350"}},  // the last tick ends the replays
  };
  // The box opens at 100 and this nested Advance leaves the clock at 350. Replayed ticks therefore
  // read 350, while the next regular one still comes at 400.
  platform.WhileMessageShown = [&] { platform.Advance(250); };
  for (const auto& c : cases) {
    NewTimer();
    timer->SetInterval(100);
    timer->SetCount(c.count);
    timer->SetCatchUp(c.catchUp);
    // Only the first tick opens the box; later and replayed ticks must not move the clock again.
    bool shown = false;
    AfterTick = [&] {
      if (shown) return;
      shown = true;
      DebugMessage("busy");
    };
    Start();
    platform.Advance(500);
    EXPECT_EQ(times, c.expected) << int{c.catchUp} << " " << c.count;
  }
}

}  // namespace
}  // namespace vostrel
