/*
 * Tests joining texts with StrCat and cutting them into lines with StrList, both fired through
 * their links with a Probe on the output. StrCat is checked as a plain join of two parts and as a
 * collector, where the first part is its own last result, so each event is appended. StrList is
 * filled by SetLines and then asked for lines by index. The fixture enables dispatch first, as the
 * links need a running network.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/probes.h"
#include "text/str_cat.h"
#include "text/str_list.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::Probe;
using testing::Source;
using testing::Text;

class Collect : public testing::NetworkTest {};

// The table's line collector: the first part is the element's own result.
TEST_F(Collect, StrCatLinkedToItselfCollectsEntries) {
  StrCat line;
  Probe out;
  line.dFirst = MakeLink<&StrCat::vResult>(0, &line);
  line.eResult = out.Link();
  const EventLink concat = MakeLink<&StrCat::wConcat>(0, &line);
  const EventLink clear = MakeLink<&StrCat::wClear>(1, &line);

  FireText(concat, "&00, ");
  FireText(concat, "&40, ");
  FireInteger(concat, 7);
  EXPECT_EQ(line.Result, "&00, &40, 7");
  FireNull(clear);
  EXPECT_EQ(line.Result, "");
  FireText(concat, "&80, ");

  // Five events gave four texts, because clearing empties Result without sending. The texts sent
  // earlier must still read as they did, though the line has grown since.
  std::vector<std::string> sent;
  for (const TData& d : out.Received) sent.push_back(d.Text.str());
  EXPECT_EQ(sent, (std::vector<std::string>{"&00, ", "&00, &40, ", "&00, &40, 7", "&80, "}));
}

// Appending must grow the line in place: its storage moves only when the
// capacity runs out, not once per entry as a copy of the whole line would.
TEST_F(Collect, StrCatCollectorGrowsTheLineInPlace) {
  StrCat line;
  line.dFirst = MakeLink<&StrCat::vResult>(0, &line);
  const EventLink concat = MakeLink<&StrCat::wConcat>(0, &line);
  const ByteString entry("&1234,");
  constexpr int kEntries = 1000;
  int moves = 0;
  FireText(concat, entry);
  for (int i = 1; i < kEntries; ++i) {
    const char* before = line.Result.data();
    FireText(concat, entry);
    if (line.Result.data() != before) ++moves;
  }
  EXPECT_EQ(line.Result.size(), entry.size() * kEntries);
  // The line ends at 6000 bytes. Doubling from the first 6 takes about ten moves, while a new copy
  // for each entry could move it up to 999 times.
  EXPECT_LT(moves, 30);
}

// A part with an empty default takes the next item of the event. With "<" set, the first item "a"
// becomes the second part and "b" is not used.
TEST_F(Collect, StrCatReadsFirstThenSecond) {
  struct Case {
    const char* first;
    const char* second;
    std::vector<TData> event;  // a chain
    const char* expected;
  } cases[] = {
      {"", "", {Text("a"), Text("b")}, "ab"},  // both from the event, in order
      {"<", "", {Text("a"), Text("b")}, "<a"},
      {"", ">", {Text("a"), Text("b")}, "a>"},
      {"<", ">", {Text("a")}, "<>"},
      {"", "", {}, ""},
      {"", "", {Integer(1), Integer(2)}, "12"},
  };
  for (auto& c : cases) {
    StrCat cat;
    Probe out;
    cat.First = c.first;
    cat.Second = c.second;
    cat.eResult = out.Link();
    TData head;
    // The items are linked here, in the vector that is fired, because pointers set in the table
    // would refer to the items it was copied from. Writing i + 1 keeps an empty event from
    // wrapping below zero.
    for (std::size_t i = 0; i + 1 < c.event.size(); ++i) c.event[i].Next = &c.event[i + 1];
    if (!c.event.empty()) head = c.event[0];
    FireRecord(MakeLink<&StrCat::wConcat>(0, &cat), head);
    ASSERT_EQ(out.Received.size(), 1U);
    EXPECT_EQ(out.Received[0].Text, c.expected);
    EXPECT_EQ(cat.Result, c.expected);
  }
}

TEST_F(Collect, StrListCutsLinesAtCarriageReturns) {
  struct Case {
    const char* text;
    std::vector<const char*> lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\nb", {"a", "b"}},
      {"a\r\nb\r\n", {"a", "b"}},  // a final break adds no empty line
      {"a\rb\r", {"a", "b"}},
      {"a\r\rb", {"a", "", "b"}},
      {"\r\n", {""}},
      {"a\nb", {"a\nb"}},            // a lone line feed is no break
      {"a\r\n\nb", {"a", "\nb"}},    // only the first line feed belongs to the break
  };
  for (const auto& c : cases) {
    StrList list;
    Probe out;
    list.eLine = out.Link();
    list.SetLines(c.text);
    // The count must be checked by itself: an index past the end also sends an empty text, so for
    // "\r\n" the loop alone could not tell one empty line from none.
    ASSERT_EQ(list.LineCount(), c.lines.size()) << c.text;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      FireInteger(MakeLink<&StrList::wGetLine>(0, &list), static_cast<std::int32_t>(i));
      EXPECT_EQ(out.Received.back().Text, c.lines[i]);
    }
  }
}

TEST_F(Collect, StrListSendsTheLineAtAnIndex) {
  StrList list;
  Probe out;
  list.eLine = out.Link();
  list.SetLines("a\r\nb");
  EXPECT_EQ(list.LineIndex, -1);
  struct Case {
    TData event;
    const char* line;
    std::int32_t lineIndex;
  } cases[] = {
      {Integer(1), "b", 1}, {Integer(2), "", -1}, {Integer(0), "a", 0},     {Integer(-1), "", -1},
      {TData{}, "a", 0},    {Text("1"), "b", 1},  {Integer(INT32_MAX), "", -1},
  };
  // One list serves all cases, so a miss must replace what the last hit left: after index 1 gave
  // "b", index 2 sets Line to empty and LineIndex to -1. A null event reads as index 0.
  for (const auto& c : cases) {
    FireValue(MakeLink<&StrList::wGetLine>(0, &list), c.event);
    EXPECT_EQ(out.Received.back().Kind, KindText);
    EXPECT_EQ(out.Received.back().Text, c.line) << AsText(c.event);
    EXPECT_EQ(list.Line, c.line);
    EXPECT_EQ(list.LineIndex, c.lineIndex);
  }
  Source index;
  index.Values = {Integer(1)};
  list.dIndex = index.Link();
  // The connected pin wins: it gives 1 and so "b", where the event's own 0 would give "a".
  FireInteger(MakeLink<&StrList::wGetLine>(0, &list), 0);
  EXPECT_EQ(out.Received.back().Text, "b");
}

}  // namespace
}  // namespace vostrel
