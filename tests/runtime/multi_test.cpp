#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/memory.h"
#include "runtime/multi.h"
#include "tests/runtime/journal_probe.h"

namespace vostrel {
namespace {

using testing::JournalProbe;
using testing::Show;
using testing::Text;

using Journal = std::vector<std::string>;

// The tests' stand-in for platform controls: a named window.
char kWindow[] = "window";
char kBox[] = "box";

// An inner element that answers every event with a reply to the boundary, and
// every pull with what it asked of the parent side. It notes when it is freed.
class Relay final : public Element {
 public:
  Relay(std::string name, Journal& journal) : name_(std::move(name)), journal_(journal) {}
  ~Relay() override { journal_.push_back("free " + name_); }

  void wIn(TData& record, std::uint16_t) {
    journal_.push_back(name_ + " got " + Show(record));
    ForwardText(record, eOut, ByteString("reply to " + AsText(record).str()));
  }
  void vValue(TData& record, std::uint16_t) {
    TData none;
    SetText(record, ByteString("asked " + TakeText(none, dAsk, "nothing").str()));
  }

  EventLink eOut;
  EventLink dAsk;

 private:
  std::string name_;
  Journal& journal_;
};

// A child schema built the way the generated ones are. Boundary: inputs 0 and
// 2 go to First and Second, input 1 is left unconnected; value 0 is First's,
// value 1 is unconnected. First replies through output 0 and asks value 0 of
// the parent; Second replies through output 1. With nest, it also hosts a
// grandchild on its box.
class TestChild final : public TClassMultiBase {
 public:
  TestChild(MultiElement* host, void* parentControl, Journal* journal, bool nest)
      : journal_(*journal), where_(static_cast<const char*>(parentControl)) {
    journal_.push_back("build on " + where_);
    SetRootControl(std::make_unique<Relay>("root@" + where_, journal_));
    EditMulti& boundary = MakeBoundary(3, 2);
    first_ = std::make_unique<Relay>("first@" + where_, journal_);
    second_ = std::make_unique<Relay>("second@" + where_, journal_);
    if (nest) {
      nested_ = std::make_unique<MultiElement>(kBox);
      nested_->ParentSchema = journal;
    }
    BindBoundary(host);
    boundary.eIn[0] = MakeLink<&Relay::wIn>(0, first_.get());
    boundary.eIn[2] = MakeLink<&Relay::wIn>(0, second_.get());
    boundary.dOut[0] = MakeLink<&Relay::vValue>(0, first_.get());
    first_->eOut = MakeLink<&EditMulti::wOut>(0, &boundary);
    first_->dAsk = MakeLink<&EditMulti::vIn>(0, &boundary);
    second_->eOut = MakeLink<&EditMulti::wOut>(1, &boundary);
    RegisterStartHandler(
        [](void* object) {
          auto* self = static_cast<TestChild*>(object);
          self->journal_.push_back("start on " + self->where_);
        },
        this);
    if (nest) nested_->SetFactory(Build);
  }

  static EditMulti* Build(MultiElement* host, void* parentControl, void* parentSchema) {
    return (new TestChild(host, parentControl, static_cast<Journal*>(parentSchema), false))->Boundary();
  }
  static EditMulti* BuildNesting(MultiElement* host, void* parentControl, void* parentSchema) {
    return (new TestChild(host, parentControl, static_cast<Journal*>(parentSchema), true))->Boundary();
  }

 private:
  Journal& journal_;
  std::string where_;
  std::unique_ptr<Relay> first_;
  std::unique_ptr<Relay> second_;
  std::unique_ptr<MultiElement> nested_;
};

class ChildSchemaTest : public testing::NetworkTest {
 protected:
  // A host in the parent schema with two outputs and one data pin.
  std::unique_ptr<MultiElement> MakeHost(std::uint8_t deferred) {
    auto host = std::make_unique<MultiElement>(kWindow);
    host->Deferred = deferred;
    host->ParentSchema = &journal;
    host->eOut.resize(2);
    host->dIn.resize(1);
    return host;
  }

  Journal journal;
};

TEST_F(ChildSchemaTest, EventsCrossWithTheSameRecord) {
  JournalProbe parent("parent", journal);
  auto host = MakeHost(0);
  host->eOut[0] = parent.In(5);
  host->SetFactory(TestChild::Build);
  ASSERT_EQ(journal, Journal{"build on window"});

  struct Case {
    std::uint16_t input;
    Journal events;
    std::string recordAfter;  // what the firing record holds when the call returns
  } cases[] = {
      // The inner forward runs in the child, reaches the parent, and is left in the record.
      {0, {"first@window got 2:v", "parent[5] 2:reply to v"}, "2:reply to v"},
      {1, {}, "2:v"},                                       // eIn slot left unconnected
      {2, {"second@window got 2:v"}, "2:reply to v"},       // host eOut[1] unconnected
      {9, {}, "2:v"},                                       // beyond the slots
  };
  // The host's input fired through a link, pulled through a data pin wired to
  // it (the pull calls it as a firing would), or called directly: all alike.
  const struct {
    const char* name;
    std::function<void(const EventLink&, TData&)> reach;
  } ways[] = {
      {"fired", [](const EventLink& link, TData& record) { FireRecord(link, record); }},
      {"pulled", [](const EventLink& link, TData& record) { PullValue(record, link); }},
      {"called", [&](const EventLink& link, TData& record) { host->wIn(record, link.Index); }},
  };
  for (const auto& way : ways) {
    for (const auto& c : cases) {
      journal.clear();
      TData record = Text("v");
      way.reach(MakeLink<&MultiElement::wIn>(c.input, host.get()), record);
      EXPECT_EQ(journal, c.events) << way.name << " input " << c.input;
      EXPECT_EQ(Show(record), c.recordAfter) << way.name << " input " << c.input;
    }
  }
}

// A record that comes with a forward request of its own, and a network that
// stops dispatching on the way, meet a boundary as they would meet a firing.
TEST_F(ChildSchemaTest, CrossingsKeepTheFiringsRulesAtTheirEdges) {
  JournalProbe parent("parent", journal);
  JournalProbe stale("stale", journal);
  auto host = MakeHost(0);
  host->eOut[0] = parent.In(5);
  host->SetFactory(TestChild::Build);
  const EventLink staleLink = stale.In(7);
  const auto requesting = [&] {
    TData record = Text("v");
    record.Kind |= ForwardFlag;
    record.ForwardTo = &staleLink;
    return record;
  };

  // Fired: the child's first element gets the record as it came (a kind it
  // cannot read), and its own forward is followed; the unconnected input
  // leaves the request to the firing.
  journal.clear();
  TData record = requesting();
  FireRecord(MakeLink<&MultiElement::wIn>(0, host.get()), record);
  EXPECT_EQ(journal, (Journal{"first@window got 130:", "parent[5] 2:reply to "}));
  journal.clear();
  record = requesting();
  FireRecord(MakeLink<&MultiElement::wIn>(1, host.get()), record);
  EXPECT_EQ(journal, Journal{"stale[7] 2:v"});

  // Pulled: the firing runs as fired, but a pull heeds no request the record brought.
  journal.clear();
  record = requesting();
  PullValue(record, MakeLink<&MultiElement::wIn>(0, host.get()));
  EXPECT_EQ(journal, (Journal{"first@window got 130:", "parent[5] 2:reply to "}));
  journal.clear();
  record = requesting();
  PullValue(record, MakeLink<&MultiElement::wIn>(1, host.get()));
  EXPECT_TRUE(journal.empty());
  EXPECT_EQ(record.Kind, ForwardFlag | KindText);

  // Dispatching stopped by an element on the way: the boundary fires nothing more.
  journal.clear();
  JournalProbe stopper("stopper", journal);
  const EventLink intoChild = MakeLink<&MultiElement::wIn>(0, host.get());
  stopper.OnEvent = [&](TData& received, std::uint16_t) {
    ResetRuntime();
    ForwardRecord(received, intoChild);
  };
  const EventLink toStopper = stopper.In();
  FireValue(toStopper, Text("v"));
  EXPECT_EQ(journal, Journal{"stopper[0] 2:v"});
}

TEST_F(ChildSchemaTest, PullsCrossBothWays) {
  JournalProbe source("source", journal);
  source.Answer = Text("parent value");
  auto host = MakeHost(0);
  host->dIn[0] = source.Value();
  host->SetFactory(TestChild::Build);

  TData record;
  PullValue(record, MakeLink<&MultiElement::vOut>(0, host.get()));
  EXPECT_EQ(Show(record), "2:asked parent value");

  // The parent left the child's question unconnected: the inner read falls back.
  host->dIn[0] = EventLink{};
  PullValue(record, MakeLink<&MultiElement::vOut>(0, host.get()));
  EXPECT_EQ(Show(record), "2:asked nothing");

  // The child offers nothing on value 1: no source, so the reader's fallbacks apply.
  const EventLink none = MakeLink<&MultiElement::vOut>(1, host.get());
  PullValue(record, none);
  EXPECT_EQ(record.Kind, KindNoSource);
  TData incoming = Text("incoming");
  EXPECT_EQ(TakeText(incoming, none, "default"), "default");
  EXPECT_EQ(TakeText(incoming, none, ""), "incoming");
  EXPECT_TRUE(IsNull(incoming));
}

TEST_F(ChildSchemaTest, SiblingsExchangeValuesThroughTheirParent) {
  JournalProbe source("source", journal);
  source.Answer = Text("root");
  auto first = MakeHost(0);
  auto second = MakeHost(0);
  first->dIn[0] = source.Value();
  second->dIn[0] = MakeLink<&MultiElement::vOut>(0, first.get());
  first->SetFactory(TestChild::Build);
  second->SetFactory(TestChild::Build);

  TData record;
  PullValue(record, MakeLink<&MultiElement::vOut>(0, second.get()));
  EXPECT_EQ(Show(record), "2:asked asked root");
}

TEST_F(ChildSchemaTest, ChildBuiltBeforeTheStartWaitsForIt) {
  auto host = MakeHost(0);
  host->SetFactory(TestChild::BuildNesting);
  EXPECT_EQ(journal, (Journal{"build on window", "build on box"}));
  EXPECT_FALSE(Started());
  RunStartHandlers();
  EXPECT_EQ(journal, (Journal{"build on window", "build on box", "start on window", "start on box"}));
}

TEST_F(ChildSchemaTest, DeferredChildBuiltAfterTheStartStartsBeforeItsFirstEvent) {
  RunStartHandlers();
  auto host = MakeHost(1);
  host->SetFactory(TestChild::BuildNesting);
  EXPECT_TRUE(journal.empty());

  TData record = Text("v");
  FireRecord(MakeLink<&MultiElement::wIn>(0, host.get()), record);
  // The grandchild's handler waits for the whole subtree, then both run in order.
  EXPECT_EQ(journal, (Journal{"build on window", "build on box", "start on window", "start on box",
                              "first@window got 2:v"}));
  EXPECT_TRUE(Started());
}

TEST_F(ChildSchemaTest, DeferredChildIsBuiltByTheFirstPull) {
  auto host = MakeHost(1);
  host->SetFactory(TestChild::Build);
  ASSERT_EQ(host->Boundary(), nullptr);
  TData record;
  PullValue(record, MakeLink<&MultiElement::vOut>(0, host.get()));
  EXPECT_EQ(Show(record), "2:asked nothing");
  ASSERT_NE(host->Boundary(), nullptr);
  EXPECT_EQ(host->Boundary()->Host, host.get());
  EXPECT_EQ(host->Boundary()->Child->Boundary(), host->Boundary());
}

TEST_F(ChildSchemaTest, HostFreesItsChildInnerElementsFirstRootControlLast) {
  auto host = MakeHost(0);
  host->SetFactory(TestChild::BuildNesting);
  journal.clear();
  host.reset();
  EXPECT_EQ(journal, (Journal{"free second@box", "free first@box", "free root@box", "free second@window",
                              "free first@window", "free root@window"}));
}

TEST_F(ChildSchemaTest, HostWithoutChildFreesOnlyItself) {
  auto host = MakeHost(1);
  host->SetFactory(TestChild::Build);
  TData record = Text("v");
  host.reset();
  EXPECT_TRUE(journal.empty());

  // A deferred host with no factory yet drops events and has no source.
  host = MakeHost(1);
  FireRecord(MakeLink<&MultiElement::wIn>(0, host.get()), record);
  PullValue(record, MakeLink<&MultiElement::vOut>(0, host.get()));
  EXPECT_EQ(record.Kind, KindNoSource);
  EXPECT_TRUE(journal.empty());
}


// A child whose boundary gives the text of its memory on value 0.
class MemoryChild final : public TClassMultiBase {
 public:
  explicit MemoryChild(MultiElement* host) {
    SetRootControl(std::make_unique<Memory>());
    EditMulti& boundary = MakeBoundary(0, 1);
    BindBoundary(host);
    memory.SetDefault(Text("inner"));
    boundary.dOut[0] = MakeLink<&Memory::vValue>(0, &memory);
  }
  static EditMulti* Build(MultiElement* host, void*, void*) { return (new MemoryChild(host))->Boundary(); }

  Memory memory;
};

// Pulls of unchanged texts through boundaries may be answered without
// calling the pins on the way; every change on the way shows at once.
TEST_F(ChildSchemaTest, PulledTextsFollowEveryChangeOnTheirWay) {
  auto host = MakeHost(0);
  host->SetFactory(&MemoryChild::Build);
  auto& child = *static_cast<MemoryChild*>(host->Boundary()->Child);
  EditMulti& boundary = *host->Boundary();
  auto outer = std::make_unique<Memory>();
  outer->SetDefault(Text("outer"));
  host->dIn[0] = MakeLink<&Memory::vValue>(0, outer.get());

  const EventLink fromParent = MakeLink<&MultiElement::vOut>(0, host.get());
  const EventLink fromChild = MakeLink<&EditMulti::vIn>(0, &boundary);
  const auto pull = [](const EventLink& link) {
    TData none;
    return TakeText(none, link, "fallback").str();
  };
  for (int again = 0; again < 2; ++again) {
    EXPECT_EQ(pull(fromParent), "inner");
    EXPECT_EQ(pull(fromChild), "outer");
  }

  child.memory.SetDefault(Text("inner 2"));
  outer->SetDefault(Text("outer 2"));
  EXPECT_EQ(pull(fromParent), "inner 2");
  EXPECT_EQ(pull(fromChild), "outer 2");

  // Relinked, and a source freed and another made (perhaps at its address).
  Memory other;
  other.SetDefault(Text("other"));
  boundary.dOut[0] = MakeLink<&Memory::vValue>(0, &other);
  EXPECT_EQ(pull(fromParent), "other");
  outer = std::make_unique<Memory>();
  outer->SetDefault(Text("outer 3"));
  host->dIn[0] = MakeLink<&Memory::vValue>(0, outer.get());
  EXPECT_EQ(pull(fromChild), "outer 3");

  // Slots gone: nothing behind them.
  boundary.dOut.clear();
  host->dIn.clear();
  EXPECT_EQ(pull(fromParent), "fallback");
  EXPECT_EQ(pull(fromChild), "fallback");

  // Back in the building state a pull reads nothing.
  boundary.dOut.assign(1, MakeLink<&Memory::vValue>(0, &other));
  EXPECT_EQ(pull(fromParent), "other");
  ResetRuntime();
  EXPECT_EQ(pull(fromParent), "");
}

}  // namespace
}  // namespace vostrel
