#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/loop.h"
#include "tests/runtime/journal_probe.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::JournalProbe;
using testing::Show;
using testing::Text;

using Journal = std::vector<std::string>;

constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();

class Loop : public testing::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    loop.eStep = step.In();
    loop.eEnd = end.In();
    loop.eBreak = broken.In();
    loop.eNoMemory = noMemory.In();
    loop.eCancel = cancel.In();
  }

  // The indexes of the passes, then the report, e.g. "0 1 2 | end 3".
  std::string Run(TData record = TData{}) {
    journal.clear();
    FireRecord(MakeLink<&For::wRun>(0, &loop), record);
    std::string passes;
    for (const auto& event : journal) passes += event + " ";
    return passes;
  }

  Journal journal;
  JournalProbe step{"step", journal};
  JournalProbe end{"end", journal};
  JournalProbe broken{"break", journal};
  JournalProbe noMemory{"nomemory", journal};
  JournalProbe cancel{"cancel", journal};
  For loop;
};

std::string Passes(std::initializer_list<std::int64_t> indexes, const std::string& report) {
  std::string text;
  for (auto i : indexes) text += "step[0] 1:" + std::to_string(i) + " ";
  return text + report + " ";
}

TEST_F(Loop, PassesAndFinalIndex) {
  struct Case {
    std::int32_t start, last, step;
    std::uint8_t includeEnd;
    std::string expected;
  } cases[] = {
      {0, 4, 1, 0, Passes({0, 1, 2, 3}, "end[0] 1:4")},
      {5, 5, 1, 0, Passes({}, "end[0] 1:5")},
      {5, 5, 1, 1, Passes({5}, "end[0] 1:6")},
      {3, 0, -1, 0, Passes({3, 2, 1}, "end[0] 1:0")},
      {3, 0, -1, 1, Passes({3, 2, 1, 0}, "end[0] 1:-1")},
      {0, 10, 3, 0, Passes({0, 3, 6, 9}, "end[0] 1:12")},
      {7, 9, 0, 1, Passes({}, "end[0] 1:7")},
      {0, -3, 1, 1, Passes({}, "end[0] 1:0")},
      // No bound and no step wraps; the index after the last pass is reported
      // at the nearest end of the 32-bit range.
      {kMax - 1, kMax, 1, 1, Passes({kMax - 1, kMax}, "end[0] 1:" + std::to_string(kMax))},
      {kMin + 1, kMin, -1, 1, Passes({kMin + 1, kMin}, "end[0] 1:" + std::to_string(kMin))},
      {kMax - 2, kMax, kMax, 1, Passes({kMax - 2}, "end[0] 1:" + std::to_string(kMax))},
      {0, kMin, 1, 0, Passes({}, "end[0] 1:0")},
      {0, kMax, -1, 0, Passes({}, "end[0] 1:0")},
  };
  for (const auto& c : cases) {
    loop.Start = c.start;
    loop.End = c.last;
    loop.Step = c.step;
    loop.IncludeEnd = c.includeEnd;
    EXPECT_EQ(Run(), c.expected) << c.start << " to " << c.last << " by " << c.step;
  }
}

TEST_F(Loop, CountTextBeyondThe32BitRangeGivesNoPass) {
  // The count text wraps to the smallest integer; as an end bound it must not
  // wrap back to the largest one.
  JournalProbe count("count", journal);
  count.Answer = Text("2147483648");
  loop.Step = 1;
  loop.UseInput = 1;
  loop.dEnd = count.Value();
  EXPECT_EQ(Run(), Passes({}, "end[0] 1:0"));
}

TEST_F(Loop, ReceivedValueFeedsUnconnectedBoundsOnlyWithUseInput) {
  loop.Step = 1;
  TData chain;
  AppendChain(chain, Integer(2));
  AppendChain(chain, Integer(5));
  loop.UseInput = 1;
  EXPECT_EQ(Run(chain), Passes({2, 3, 4}, "end[0] 1:5"));
  loop.UseInput = 0;
  EXPECT_EQ(Run(chain), Passes({}, "end[0] 1:0"));
  FreeChain(chain);
}

TEST_F(Loop, StopEndsTheLoopAfterTheCurrentPass) {
  loop.Start = 0;
  loop.End = 100;
  loop.Step = 1;
  step.OnEvent = [&](TData& record, std::uint16_t) {
    if (record.IntValue == 7) FireNull(MakeLink<&For::wStop>(0, &loop));
  };
  EXPECT_EQ(Run(), Passes({0, 1, 2, 3, 4, 5, 6, 7}, "end[0] 1:7"));
  loop.BreakEvent = 1;
  EXPECT_EQ(Run(), Passes({0, 1, 2, 3, 4, 5, 6, 7}, "break[0] 0:"));

  // A stop request made outside a run is cleared by the next run.
  step.OnEvent = nullptr;
  loop.End = 3;
  FireNull(MakeLink<&For::wStop>(0, &loop));
  EXPECT_EQ(Run(), Passes({0, 1, 2}, "end[0] 1:3"));
}

// A pass that runs out of memory, or after which the user asks to stop, is
// the last: the loop reports why, then ends as a stopped loop does. The loop
// keeps the desktop alive after every pass, bracketed as one long computation.
TEST_F(Loop, OutOfMemoryAndTheUsersStopEndTheLoopAfterThatPass) {
  loop.Start = 0;
  loop.End = 100;
  loop.Step = 1;
  step.OnEvent = [&](TData& record, std::uint16_t) {
    if (record.IntValue == 4) throw std::bad_alloc();
  };
  platform.WhileKeptAlive = [&] {
    EXPECT_EQ(platform.LongWorkDepth, 1);
    return false;
  };
  EXPECT_EQ(Run(), "step[0] 1:0 step[0] 1:1 step[0] 1:2 step[0] 1:3 step[0] 1:4 nomemory[0] 0: end[0] 1:4 ");
  EXPECT_EQ(platform.KeepAlives, 4);  // not after the failing pass
  EXPECT_EQ(platform.LongWorkDepth, 0);

  step.OnEvent = nullptr;
  platform.KeepAlives = 0;
  platform.WhileKeptAlive = [&] { return platform.KeepAlives == 3; };
  loop.BreakEvent = 1;
  EXPECT_EQ(Run(), Passes({0, 1, 2}, "cancel[0] 0: break[0] 0:"));
  EXPECT_EQ(platform.LongWorkDepth, 0);

  // Anything else a pass throws is none of the loop's business.
  step.OnEvent = [&](TData&, std::uint16_t) { throw std::runtime_error("elsewhere"); };
  EXPECT_THROW(Run(), std::runtime_error);
  EXPECT_EQ(platform.LongWorkDepth, 0);
}

TEST_F(Loop, RunFromInsideTheLoopRestartsTheSharedIndex) {
  loop.Start = 0;
  loop.End = 3;
  loop.Step = 1;
  bool restarted = false;
  step.OnEvent = [&](TData& record, std::uint16_t) {
    if (record.IntValue == 1 && !restarted) {
      restarted = true;
      FireNull(MakeLink<&For::wRun>(0, &loop));
    }
  };
  EXPECT_EQ(Run(), Passes({0, 1, 0, 1, 2}, "end[0] 1:3 end[0] 1:4"));
}

class Counter : public testing::NetworkTest {
 protected:
  void SetUp() override {
    NetworkTest::SetUp();
    counter.eValue = value.In(0);
    counter.eReset = value.In(1);
    counter.eAboveMax = wrap.In(0);
    counter.eBelowMin = wrap.In(1);
  }
  Journal journal;
  JournalProbe value{"value", journal};
  JournalProbe wrap{"wrap", journal};
  CounterEx counter;
};

TEST_F(Counter, StepsAndWrapsBeforeReporting) {
  struct Case {
    std::uint8_t direction;
    std::int32_t min, max, step, value;
    Journal expected;
  } cases[] = {
      {0, 1, 100, 1, 5, {"value[0] 1:6"}},
      {0, 1, 100, 1, 100, {"wrap[0] 0:", "value[0] 1:1"}},
      {0, 1, 100, 3, 98, {"wrap[0] 0:", "value[0] 1:1"}},
      {1, 1, 100, 1, 50, {"value[0] 1:49"}},
      {2, 1, 100, 1, 1, {"wrap[1] 0:", "value[0] 1:100"}},
      // Passing the 32-bit range passes the bound.
      {0, 0, kMax, 5, kMax - 2, {"wrap[0] 0:", "value[0] 1:0"}},
      {1, kMin, 0, 5, kMin + 2, {"wrap[1] 0:", "value[0] 1:0"}},
  };
  for (const auto& c : cases) {
    journal.clear();
    counter.SetDirection(c.direction);
    counter.Min = c.min;
    counter.Max = c.max;
    counter.Step = c.step;
    counter.Value = c.value;
    TData record = Text("ignored");
    FireRecord(MakeLink<&CounterEx::wNext>(0, &counter), record);
    EXPECT_EQ(journal, c.expected) << c.value;
    EXPECT_EQ(record.IntValue, counter.Value);  // the report is forwarded
    TData pulled;
    PullValue(pulled, MakeLink<&CounterEx::vValue>(0, &counter));
    EXPECT_EQ(Show(pulled), "1:" + std::to_string(counter.Value));
  }
}

TEST_F(Counter, ResetGoesToTheStartBoundOfTheDirection) {
  counter.Min = 1;
  counter.Max = 100;
  counter.Value = 40;
  FireNull(MakeLink<&CounterEx::wReset>(0, &counter));
  counter.SetDirection(1);
  FireNull(MakeLink<&CounterEx::wReset>(0, &counter));
  EXPECT_EQ(journal, (Journal{"value[1] 1:1", "value[1] 1:100"}));
}

}  // namespace
}  // namespace vostrel
