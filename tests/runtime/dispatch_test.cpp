#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/font.h"
#include "tests/support/test_platform.h"

// Counts heap allocations so that the test below can prove that events and
// pulls of non-text values allocate nothing.
namespace {
std::atomic<long> g_allocations{0};
}
void* operator new(std::size_t size) {
  ++g_allocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"  // this operator new allocates with malloc
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace vostrel {
namespace {

// Passes the received integer on, plus one, as its last act.
struct Relay : Element {
  EventLink eOut;
  void wIn(TData& record, std::uint16_t) { ForwardInteger(record, eOut, AsInteger(record) + 1); }
};

// Remembers what arrived and with which index.
struct Sink : Element {
  std::vector<TData> Received;
  std::vector<std::uint16_t> Indexes;
  void wIn(TData& record, std::uint16_t index) {
    Received.push_back(record);
    Indexes.push_back(index);
  }
};

// Answers pulls with a fixed value, or with "no source" when it has none.
struct Source : Element {
  TData Value;
  bool NoSource = false;
  void vValue(TData& record, std::uint16_t) {
    if (NoSource) {
      record.Kind = KindNoSource;
    } else {
      record = Value;
    }
  }
};

class Dispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntime();
    EnableDispatch();
  }
  void TearDown() override { ResetRuntime(); }
  testing::TestPlatform platform;
};

TData Integer(std::int32_t n) {
  TData d;
  SetInteger(d, n);
  return d;
}

TEST_F(Dispatch, ForwardChainsRunFlatAndOverwriteTheFiredRecord) {
  constexpr int kLength = 200000;  // deep enough to overflow the stack if hops nested
  std::vector<std::unique_ptr<Relay>> relays;
  for (int i = 0; i < kLength; ++i) relays.push_back(std::make_unique<Relay>());
  Sink sink;
  for (int i = 0; i + 1 < kLength; ++i) relays[i]->eOut = MakeLink<&Relay::wIn>(0, relays[i + 1].get());
  relays.back()->eOut = MakeLink<&Sink::wIn>(7, &sink);

  const EventLink first = MakeLink<&Relay::wIn>(0, relays[0].get());
  TData record = Integer(0);
  FireRecord(first, record);
  ASSERT_EQ(sink.Received.size(), 1U);
  EXPECT_EQ(sink.Received[0].IntValue, kLength);
  EXPECT_EQ(sink.Indexes[0], 7);
  EXPECT_EQ(record.IntValue, kLength);  // whoever fired sees the last forwarded value
  EXPECT_EQ(record.Kind, KindInteger);

  const TData own = Integer(5);
  FireValue(first, own);  // a fresh copy goes out; the firing element's value stays
  EXPECT_EQ(own.IntValue, 5);
  EXPECT_EQ(sink.Received.back().IntValue, 5 + kLength);
}

TEST_F(Dispatch, ForwardToAnUnconnectedPinEndsQuietly) {
  Relay relay;  // eOut unconnected
  TData record = Integer(41);
  FireRecord(MakeLink<&Relay::wIn>(0, &relay), record);
  EXPECT_EQ(record.IntValue, 42);
  EXPECT_EQ(record.Kind, KindInteger);  // the forward flag is cleared
  FireNull(EventLink{});                // firing an unconnected link does nothing
}

TEST_F(Dispatch, BuildingStateNeitherFiresNorPulls) {
  ResetRuntime();
  Sink sink;
  FireInteger(MakeLink<&Sink::wIn>(0, &sink), 1);
  EXPECT_TRUE(sink.Received.empty());

  Source source;
  SetInteger(source.Value, 9);
  const EventLink pin = MakeLink<&Source::vValue>(0, &source);
  TData incoming = Integer(7);
  EXPECT_EQ(TakeInteger(incoming, pin, 5), 0);  // connected: null converted, never the default
  EXPECT_EQ(TakeText(incoming, pin, "d"), "");
  EXPECT_EQ(incoming.IntValue, 7);
  EXPECT_EQ(PullInteger(pin), 0);
}

TEST_F(Dispatch, TakingReadsFallBackInOrder) {
  Source source;
  SetText(source.Value, "12.5");
  Source empty;
  empty.NoSource = true;
  const EventLink connected = MakeLink<&Source::vValue>(0, &source);
  const EventLink dangling = MakeLink<&Source::vValue>(0, &empty);
  const EventLink none;

  struct Case {
    const EventLink* link;
    std::int32_t fallback;
    std::int32_t expected;
    bool consumes;
  } cases[] = {
      {&connected, 5, 12, false},  // the source wins over default and incoming
      {&none, 5, 5, false},        // the default wins over the incoming value
      {&none, 0, 7, true},         // then the incoming value, which is consumed
      {&dangling, 5, 5, false},    // a source with nothing behind it falls back too
      {&dangling, 0, 7, true},
  };
  for (const auto& c : cases) {
    TData incoming = Integer(7);
    EXPECT_EQ(TakeInteger(incoming, *c.link, c.fallback), c.expected);
    EXPECT_EQ(IsNull(incoming), c.consumes);
  }
  TData kept;
  SetText(kept, "kept");
  EXPECT_EQ(TakeText(kept, none, "def"), "def");  // an unconnected pin's default, incoming untouched
  EXPECT_EQ(TakeText(kept, none, ""), "kept");
  EXPECT_TRUE(IsNull(kept));
  TData incoming = Integer(7);
  EXPECT_EQ(TakeText(incoming, dangling, "def"), "def");
  EXPECT_EQ(TakeText(incoming, dangling, ""), "7");
  EXPECT_EQ(TakeText(incoming, dangling, ""), "");  // a null incoming stays null
  EXPECT_EQ(TakeReal(incoming, connected, 0), 12.5);

  TData stream;
  SetStream(stream, nullptr);
  TData text = Integer(1);
  EXPECT_EQ(TakeStream(text, none, nullptr), nullptr);
  EXPECT_FALSE(IsNull(text));  // a non-stream incoming value is left alone
}

TEST_F(Dispatch, TakeValueSpreadsAChainOverPins) {
  TData second = Integer(20);
  TData incoming = Integer(10);
  incoming.Next = &second;
  const EventLink none;
  const TData first = TakeValue(incoming, none, nullptr);
  const TData absent;  // a null default counts as absent
  const TData next = TakeValue(incoming, none, &absent);
  EXPECT_EQ(first.IntValue, 10);
  EXPECT_EQ(first.Next, nullptr);
  EXPECT_EQ(next.IntValue, 20);
  EXPECT_TRUE(IsNull(incoming));
  EXPECT_TRUE(IsNull(TakeValue(incoming, none, nullptr)));

  const TData fallback = Integer(3);
  TData keep = Integer(4);
  EXPECT_EQ(TakeValue(keep, none, &fallback).IntValue, 3);
  EXPECT_EQ(keep.IntValue, 4);

  TData pulled;
  PullValue(pulled, none);
  EXPECT_EQ(pulled.Kind, KindNoSource);
}

struct Counter {
  std::vector<int> Order;
  int Id = 0;
};

TEST_F(Dispatch, StartHandlersRunOnceInOrderIncludingLateOnes) {
  ResetRuntime();
  static Counter counter;
  counter.Order.clear();
  auto first = [](void*) {
    counter.Order.push_back(1);
    RegisterStartHandler([](void*) { counter.Order.push_back(3); }, nullptr);
  };
  RegisterStartHandler(first, nullptr);
  RegisterStartHandler([](void*) { counter.Order.push_back(2); }, nullptr);
  EXPECT_FALSE(Started());
  EnableDispatch();
  RunStartHandlers();
  EXPECT_EQ(counter.Order, (std::vector<int>{1, 2, 3}));
  EXPECT_TRUE(Started());
  RunStartHandlers();
  EXPECT_EQ(counter.Order.size(), 3U);
}

TEST_F(Dispatch, DebugMessageAndFontHeight) {
  DebugMessage("text");
  ASSERT_EQ(platform.Messages.size(), 1U);
  EXPECT_EQ(platform.Messages[0].Caption, "String-Debug");
  EXPECT_EQ(platform.Messages[0].Text, "text");
  EXPECT_EQ(PointsToHeight(8), -11);  // at 96 dots per inch
  EXPECT_EQ(PointsToHeight(0), 0);
  const TFontRec font = MakeFontRec("Tahoma", 8, FontBold, 0xFF, 1);
  EXPECT_EQ(font.Name, "Tahoma");
  EXPECT_EQ(font.Style, FontBold);
}

TEST_F(Dispatch, NumbersAndNullsTravelWithoutHeapAllocations) {
  Relay a;
  Relay b;
  Sink sink;
  sink.Received.reserve(16);
  sink.Indexes.reserve(16);
  a.eOut = MakeLink<&Relay::wIn>(0, &b);
  b.eOut = MakeLink<&Sink::wIn>(0, &sink);
  Source source;
  SetReal(source.Value, 2.5);
  const EventLink in = MakeLink<&Relay::wIn>(0, &a);
  const EventLink pin = MakeLink<&Source::vValue>(0, &source);

  const long before = g_allocations;
  FireInteger(in, 1);
  FireReal(in, 1.5);
  FireNull(in);
  FireValue(in, source.Value);
  TData incoming;
  double sum = TakeReal(incoming, pin, 0) + PullInteger(pin);
  TData pulled = TakeValue(incoming, pin, nullptr);
  EXPECT_EQ(g_allocations - before, 0);
  EXPECT_EQ(sum, 4.5);
  EXPECT_EQ(pulled.RealValue, 2.5);
  EXPECT_EQ(sink.Received.size(), 4U);
}

}  // namespace
}  // namespace vostrel
