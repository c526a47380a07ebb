#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "headless/platform.h"

namespace vostrel::testing {
namespace {

// Virtual time: the ticks come in the order and at the times a message loop
// would deliver them, timers due at the same moment in the order they were
// started, and no wall time passes.
TEST(HeadlessTimeTest, TicksInTimeOrderThenInStartOrder) {
  HeadlessPlatform platform;
  std::vector<std::string> ticks;
  const auto note = [&](const char* name) { return [&ticks, &platform, name] {
    ticks.push_back(std::string(name) + "@" + std::to_string(platform.Now()));
  }; };
  const auto slow = platform.CreateTimer(50, note("slow"));
  const auto fast = platform.CreateTimer(20, note("fast"));
  const auto idle = platform.CreateTimer(10, note("idle"));  // never enabled
  slow->SetEnabled(true);
  fast->SetEnabled(true);
  EXPECT_TRUE(platform.RunUntil([&] { return ticks.size() == 6; }));
  EXPECT_EQ(ticks, (std::vector<std::string>{"fast@20", "fast@40", "slow@50", "fast@60", "fast@80", "slow@100"}));
  EXPECT_EQ(platform.Now(), 100);
  EXPECT_TRUE(platform.RunUntil([&] { return ticks.size() == 7; }));
  EXPECT_EQ(ticks.back(), "fast@100");  // due with slow, but started after it
}

// A tick may restart, stop or start timers: a changed period counts from the
// tick, and a timer enabled again starts a whole period later.
TEST(HeadlessTimeTest, ATickChangesTheTimersAfterIt) {
  HeadlessPlatform platform;
  std::vector<std::string> ticks;
  std::unique_ptr<PlatformTimer> start;
  std::unique_ptr<PlatformTimer> other;
  start = platform.CreateTimer(20, [&] {
    ticks.push_back("start@" + std::to_string(platform.Now()));
    start->SetEnabled(false);  // a one-shot start delay, as the formula group uses it
    other->SetEnabled(true);
    other->SetInterval(5);
  });
  other = platform.CreateTimer(1000, [&] {
    ticks.push_back("other@" + std::to_string(platform.Now()));
    if (ticks.size() == 3) other.reset();  // a timer may go in its own tick
  });
  start->SetEnabled(true);
  // Nothing is left to tick: the loop says so rather than wait forever.
  EXPECT_FALSE(platform.RunUntil([] { return false; }));
  EXPECT_EQ(ticks, (std::vector<std::string>{"start@20", "other@25", "other@30"}));
  EXPECT_TRUE(platform.RunUntil([] { return true; }));  // done at once
}

}  // namespace
}  // namespace vostrel::testing
