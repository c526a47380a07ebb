#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "runtime/dispatch.h"
#include "runtime/routing.h"
#include "tests/runtime/journal_probe.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::JournalProbe;
using testing::Real;
using testing::Show;
using testing::Text;

using Journal = std::vector<std::string>;

class Routing : public testing::NetworkTest {
 protected:
  Journal journal;
};

TEST_F(Routing, HubFiresEveryOutputInOrderEachWithItsOwnCopy) {
  JournalProbe first("first", journal), second("second", journal), fourth("fourth", journal), deep("deep", journal);
  const EventLink nowhere;
  // The first output's whole chain runs before the second output fires.
  first.OnEvent = [&](TData&, std::uint16_t) { FireText(deep.In(), "from first"); };
  // The second changes its copy by a forward; later outputs must not see it.
  second.OnEvent = [&](TData& record, std::uint16_t) { ForwardText(record, nowhere, "changed"); };

  Hub hub;
  hub.SetOutCount(4);
  ASSERT_EQ(hub.OutCount(), 4);
  hub.eOut[0] = first.In(0);
  hub.eOut[1] = second.In(1);
  hub.eOut[3] = fourth.In(3);  // output 2 is left unconnected

  TData record = Text("v");
  FireRecord(MakeLink<&Hub::wIn>(7, &hub), record);
  EXPECT_EQ(journal, (Journal{"first[0] 2:v", "deep[0] 2:from first", "second[1] 2:v", "fourth[3] 2:v"}));
  EXPECT_EQ(Show(record), "2:v");
}

TEST_F(Routing, DoDataSendsThePulledValueElseItsDataElseNull) {
  JournalProbe source("source", journal);
  TData noSource;
  noSource.Kind = KindNoSource;
  struct Case {
    const char* name;
    bool connected;
    TData pulled;
    TData data;
    std::string sent;
  } cases[] = {
      {"pulled value wins", true, Text("pulled"), Integer(5), "2:pulled"},
      {"pulled null is sent", true, TData{}, Integer(5), "0:"},
      {"source with nothing falls back to Data", true, noSource, Integer(5), "1:5"},
      {"unconnected gives Data", false, TData{}, Integer(5), "1:5"},
      {"received value is never sent", false, TData{}, TData{}, "0:"},
  };
  for (const auto& c : cases) {
    journal.clear();
    JournalProbe out("out", journal);
    DoData element;
    element.Data = c.data;
    if (c.connected) element.dData = source.Value();
    source.Answer = c.pulled;
    element.eOut = out.In();
    TData record = Integer(7);
    FireRecord(MakeLink<&DoData::wDo>(0, &element), record);
    EXPECT_EQ(journal, Journal{"out[0] " + c.sent}) << c.name;
    EXPECT_EQ(Show(record), c.sent) << c.name;  // the forward is left in the firing record
  }
}

TEST_F(Routing, ChanelToIndexSendsTheInputNumber) {
  JournalProbe out("out", journal);
  ChanelToIndex element;
  element.Count = 2;
  element.eIndex = out.In();
  FireText(MakeLink<&ChanelToIndex::wIn>(1, &element), "anything");
  FireReal(MakeLink<&ChanelToIndex::wIn>(0, &element), 2.5);
  EXPECT_EQ(journal, (Journal{"out[0] 1:1", "out[0] 1:0"}));
}

// Whether If_else takes eTrue for A and B pulled through its data pins (or
// given as the defaults of unconnected pins), for each Type 0 (=), 1 (<),
// 2 (>), 3 (<=), 4 (>=), 5 (<>), written as "010101".
class Comparison : public Routing {
 protected:
  std::string Holds(const TData& a, const TData& b, bool asDefaults = false) {
    std::string result;
    for (std::uint8_t type = 0; type <= 5; ++type) {
      journal.clear();
      JournalProbe first("a", journal), second("b", journal), yes("true", journal), no("false", journal);
      If_else gate;
      gate.Type = type;
      if (asDefaults) {
        gate.Op1 = a;
        gate.Op2 = b;
      } else {
        first.Answer = a;
        second.Answer = b;
        gate.dOp1 = first.Value();
        gate.dOp2 = second.Value();
      }
      gate.eTrue = yes.In();
      gate.eFalse = no.In();
      FireText(MakeLink<&If_else::wCompare>(0, &gate), "received");
      EXPECT_EQ(journal.size(), 1u);
      result += journal == Journal{"true[0] 2:received"} ? '1' : '0';
    }
    return result;
  }
};

TEST_F(Comparison, DefaultsDecideAsPulledOperands) {
  const TData operands[] = {Integer(3), Integer(5), Integer(-1), Integer(0), Integer(INT32_MIN), Integer(INT32_MAX),
                            Text("5"), Real(4.5)};
  for (const auto& a : operands)
    for (const auto& b : operands) EXPECT_EQ(Holds(a, b, true), Holds(a, b)) << Show(a) << " vs " << Show(b);
}

TEST_F(Comparison, TheKindOfTheFirstOperandDecides) {
  TData stream;
  SetStream(stream, nullptr);
  struct Case {
    TData a;
    TData b;
    const char* holds;
  } cases[] = {
      // null matches only null, whatever the operator
      {TData{}, TData{}, "111111"},
      {TData{}, Integer(0), "000000"},
      {TData{}, Text(""), "000000"},
      // integers, signed; the second operand converted with AsInteger
      {Integer(3), Integer(5), "010101"},
      {Integer(-1), Integer(1), "010101"},
      {Integer(5), Integer(5), "100110"},
      {Integer(12), Text("12"), "100110"},
      {Integer(12), Text("12.5"), "100110"},
      {Integer(2), Real(2.5), "100110"},
      {Integer(0), TData{}, "100110"},
      // texts: exact for = and <>, ASCII-folded order for the rest
      {Text("12"), Integer(12), "100110"},
      {Text("abc"), Text("ABD"), "010101"},
      {Text("abc"), Text("ABC"), "000111"},
      {Text("abc"), Text("abc"), "100110"},
      {Text("ab"), Text("abc"), "010101"},      // a prefix is the smaller
      {Text("a"), Text("_"), "010101"},         // folded to upper case: 'A' < '_'
      {Text("\xE0"), Text("\xC0"), "001011"},   // Cyrillic cases stay distinct
      {Text("\x80"), Text("z"), "001011"},      // bytes compare unsigned
      {Text(""), TData{}, "100110"},
      // reals; the second operand converted with AsReal
      {Real(0.1), Text("0.1"), "100110"},
      {Real(1.5), Integer(2), "010101"},
      {Real(-0.0), Real(0.0), "100110"},
      // kinds without an order never hold
      {stream, stream, "000000"},
  };
  for (const auto& c : cases) EXPECT_EQ(Holds(c.a, c.b), c.holds) << Show(c.a) << " vs " << Show(c.b);
}

TEST_F(Routing, IfElseReadsOperandsFromPinsDefaultsThenTheReceivedValue) {
  JournalProbe source("source", journal), yes("true", journal), no("false", journal);
  If_else gate;
  gate.Type = 1;
  gate.eTrue = yes.In();
  gate.eFalse = no.In();
  const EventLink compare = MakeLink<&If_else::wCompare>(0, &gate);

  // Unconnected, no defaults: the operands are the first two items received,
  // and the output carries the received value, not an operand.
  TData chain;
  AppendChain(chain, Integer(3));
  AppendChain(chain, Integer(5));
  TData record = chain;
  FireRecord(compare, record);
  EXPECT_EQ(journal.back(), "true[0] 1:3");
  EXPECT_EQ(Show(record), "1:3");
  EXPECT_EQ(record.Next, chain.Next);
  FreeChain(chain);

  // A pulled first operand against the default Op2 = 1.
  gate.Op2 = Integer(1);
  gate.dOp1 = source.Value();
  for (const auto& [pulled, taken] : {std::pair{0, "true[0] 2:v"}, std::pair{1, "false[0] 2:v"}}) {
    source.Answer = Integer(pulled);
    FireText(compare, "v");
    EXPECT_EQ(journal.back(), taken) << pulled;
  }
}

}  // namespace
}  // namespace vostrel
