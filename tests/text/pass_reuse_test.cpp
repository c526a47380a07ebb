#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/probes.h"
#include "text/convertor_ex.h"
#include "text/copy_short.h"
#include "text/format_str.h"
#include "text/replace_all.h"
#include "text/str_cat.h"
#include "text/str_pad.h"
#include "text/take_read.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::Probe;
using testing::Real;
using testing::Source;
using testing::Text;

class PassReuse : public testing::NetworkTest {};

// A text read as digits where it can be gives what TakeText gives, and
// leaves the incoming record as TakeText does.
TEST_F(PassReuse, TakingReadsAgreeWithTheRuntime) {
  Source connected;
  connected.Values = {Text("pulled")};
  Source nothing;
  nothing.Values = {TData{}};
  nothing.Values[0].Kind = KindNoSource;  // a source that has nothing connected itself
  const EventLink unconnected;
  const std::vector<TData> items = {Text("a"), Text(""), Integer(0), Integer(-7), Integer(INT32_MIN),
                                    Integer(INT32_MAX), Real(2.5), TData{}};
  for (const EventLink* link : {&unconnected, static_cast<const EventLink*>(nullptr)}) {
    for (const char* fallback : {"", "default"}) {
      for (const TData& item : items) {
        for (const bool chained : {false, true}) {
          for (int pin = 0; pin < 2; ++pin) {
            const EventLink used = link ? *link : (pin == 0 ? connected.Link() : nothing.Link());
            TData second = Text("second");
            const auto make = [&] {
              TData incoming = item;
              if (chained) incoming.Next = &second;
              return incoming;
            };
            TData expectedIncoming = make();
            TData ourIncoming = make();
            const ByteString expected = TakeText(expectedIncoming, used, fallback);
            TakenText taken;
            taken.Take(ourIncoming, used, fallback);
            EXPECT_EQ(taken.view(), expected.view()) << AsText(item) << " " << fallback << chained << pin;
            if (!taken.Digits()) {
              EXPECT_EQ(taken.String(), expected);
            }
            EXPECT_EQ(ourIncoming.Kind, expectedIncoming.Kind);
            EXPECT_EQ(ourIncoming.Text, expectedIncoming.Text);
            EXPECT_EQ(ourIncoming.Next, expectedIncoming.Next);

          }
        }
      }
    }
  }
}

TEST(CopyShort, CopiesEveryLength) {
  char from[200];
  for (std::size_t i = 0; i < sizeof from; ++i) from[i] = static_cast<char>('!' + i % 90);
  for (std::size_t size = 0; size <= 130; ++size) {
    char out[200];
    std::memset(out, '.', sizeof out);
    CopyShort(out + 1, from + 3, size);
    EXPECT_EQ(std::string(out + 1, size), std::string(from + 3, size)) << size;
    EXPECT_EQ(out[0], '.');
    EXPECT_EQ(out[size + 1], '.') << size;
  }
}

// Every length, alike and differing in any one byte, first and last included.
TEST(SameShort, ComparesEveryLength) {
  char a[100];
  char b[100];
  for (std::size_t i = 0; i < sizeof a; ++i) a[i] = b[i] = static_cast<char>('!' + i % 90);
  for (std::size_t size = 0; size <= 40; ++size) {
    EXPECT_TRUE(SameShort(a + 1, b + 1, size)) << size;
    for (std::size_t at = 0; at < size; ++at) {
      b[1 + at] ^= 0x40;
      EXPECT_FALSE(SameShort(a + 1, b + 1, size)) << size << " " << at;
      b[1 + at] ^= 0x40;
    }
    b[0] ^= 0x40;  // bytes beyond the range do not count
    b[size + 1] ^= 0x40;
    EXPECT_TRUE(SameShort(a + 1, b + 1, size)) << size;
    b[0] ^= 0x40;
    b[size + 1] ^= 0x40;
  }
}

// The occurrences found in one pass are those a search from the left finds,
// for texts shorter and longer than a block of sixteen bytes and than the 64
// places seen with one set of bits, patterns of
// one and more bytes, overlapping candidates and lists beyond the capacity.
TEST(FindOccurrences, AgreesWithASearchFromTheLeft) {
  std::uint32_t seed = 4242;
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1664525U + 1013904223U;
    return (seed >> 16) % below;
  };
  const std::vector<std::string> patterns = {"a", "K", "aa", "ab", "aba", "abcab", std::string("\0", 1), "\xC0"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::uint32_t length = random(140);
    for (std::uint32_t i = 0; i < length; ++i) text.push_back("aabKc\xC0\0"[random(7)]);
    const std::string& pattern = patterns[random(static_cast<std::uint32_t>(patterns.size()))];
    std::vector<std::size_t> expected;
    for (std::size_t at = text.find(pattern); at != std::string::npos; at = text.find(pattern, at + pattern.size()))
      expected.push_back(at);
    Occurrences found;
    const bool listed = FindOccurrences(text, pattern, found);
    EXPECT_EQ(listed, expected.size() <= Occurrences::kCapacity) << text << " / " << pattern;
    if (listed) {
      EXPECT_EQ(std::vector<std::size_t>(found.at, found.at + found.count), expected) << text << " / " << pattern;
    } else {
      EXPECT_EQ(found.at[0], expected.at(0));
    }
  }
}

// Every byte of a text of 16 to 64 bytes is replaced as a search from the
// left replaces it, however many there are, also into a string written
// again; other texts are left to the search, with `into` as it was.
TEST(ReplaceByteInShortText, AgreesWithASearchFromTheLeft) {
  std::uint32_t seed = 2424;
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1664525U + 1013904223U;
    return (seed >> 16) % below;
  };
  const std::vector<std::string> substitutes = {"", "1", "128", "((1-(7)/(256))*(0)+((7)/(256))*(2*pi))"};
  ByteString into;
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    const std::uint32_t length = random(80);
    const std::uint32_t kinds = 1 + random(7);  // dense or sparse
    for (std::uint32_t i = 0; i < length; ++i) text.push_back("Kab*(\xC0\0"[random(kinds)]);
    const std::string& substitute = substitutes[random(static_cast<std::uint32_t>(substitutes.size()))];
    std::string expected;
    for (const char c : text) expected += c == 'K' ? substitute : std::string(1, c);
    const std::string before = into.str();
    const bool replaced = ReplaceByteInShortText(ByteString(text), 'K', substitute, into);
    EXPECT_EQ(replaced, length >= 16 && length <= 64) << text;
    EXPECT_EQ(into.str(), replaced ? expected : before) << text << " / " << substitute;
  }
}

// A value that comes again is sent again in the storage of the last text,
// which reads the same; a new value gets a new text, and a text already
// sent downstream keeps its bytes.
TEST_F(PassReuse, ConvertorExSendsTheSameTextForTheSameValue) {
  ConvertorEx convertor;
  Probe out;
  convertor.Digits = 2;
  convertor.eResult = out.Link();
  const EventLink convert = MakeLink<&ConvertorEx::wConvert>(0, &convertor);
  for (const std::int32_t value : {10, 10, 11, 10, -1, -1}) FireInteger(convert, value);
  ASSERT_EQ(out.Received.size(), 6U);
  const char* expected[] = {"0A", "0A", "0B", "0A", "FFFFFFFF", "FFFFFFFF"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(out.Received[i].Text, expected[i]) << i;
  EXPECT_TRUE(out.Received[1].Text.SharesStorage(out.Received[0].Text));
  EXPECT_FALSE(out.Received[3].Text.SharesStorage(out.Received[2].Text));
  convertor.Text = "0B";  // whatever Text holds, the result reads as the value says
  FireInteger(convert, 10);
  EXPECT_EQ(out.Received.back().Text, "0A");
}

// The same value again reads as the value and the minimum now say (only
// the minimum's low four bits count), also after the minimum or Text
// changed in between.
TEST_F(PassReuse, ConvertorExFollowsItsMinimumAndText) {
  ConvertorEx convertor;
  Probe out;
  convertor.eResult = out.Link();
  const EventLink convert = MakeLink<&ConvertorEx::wConvert>(0, &convertor);
  struct Step {
    std::int32_t value;
    std::int32_t digits;
    const char* text;  // what Text is set to before the step; none: left as it is
    const char* expected;
  } steps[] = {
      {0, 0, nullptr, "0"},  {0, 0, nullptr, "0"},    {0, 4, nullptr, "0000"}, {0, 4, nullptr, "0000"},
      {0, 4, "0001", "0000"}, {0, 4, "", "0000"},     {0, 4, nullptr, "0000"}, {255, 4, nullptr, "00FF"},
      {255, 20, nullptr, "00FF"}, {255, 2, nullptr, "FF"}, {255, 2, "FF", "FF"}, {255, 2, nullptr, "FF"},
  };
  for (const Step& step : steps) {
    convertor.Digits = step.digits;
    if (step.text) convertor.Text = step.text;
    FireInteger(convert, step.value);
    EXPECT_EQ(out.Received.back().Text, step.expected) << (&step - steps);
    EXPECT_EQ(convertor.Text, step.expected);
  }
}

TEST_F(PassReuse, StrPadSendsTheSameTextForTheSameNumber) {
  StrPad pad;
  Probe out;
  pad.Fill = "0";
  pad.Length = 5;
  pad.eResult = out.Link();
  const EventLink widen = MakeLink<&StrPad::wPad>(0, &pad);
  FireInteger(widen, 42);
  FireInteger(widen, 42);
  FireInteger(widen, -42);
  FireInteger(widen, INT32_MIN);  // wider than the width: the digits unchanged
  FireInteger(widen, INT32_MIN);
  FireText(widen, "123456");
  ASSERT_EQ(out.Received.size(), 6U);
  const char* expected[] = {"00042", "00042", "00-42", "-2147483648", "-2147483648", "123456"};
  for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(out.Received[i].Text, expected[i]) << i;
  EXPECT_TRUE(out.Received[1].Text.SharesStorage(out.Received[0].Text));
  EXPECT_TRUE(out.Received[4].Text.SharesStorage(out.Received[3].Text));
  // Wider than the stack room: assembled in a new text.
  pad.Length = 40;
  FireInteger(widen, 7);
  std::string wide(40, '0');
  wide.back() = '7';
  EXPECT_EQ(out.Received.back().Text, wide);
}

// The same integer again reads as the fill, width and mode now say, also
// after one of them, Result or the text read changed in between.
TEST_F(PassReuse, StrPadFollowsItsFillWidthModeAndResult) {
  StrPad pad;
  Probe out;
  Source fill;
  pad.dFill = fill.Link();
  pad.eResult = out.Link();
  const EventLink widen = MakeLink<&StrPad::wPad>(0, &pad);
  const TData zero = Text("0");
  const TData star = Text("*");
  const TData otherZero = Text("0");  // reads as zero in another string
  struct Step {
    std::int32_t number;
    const TData* fill;
    std::int32_t width;
    std::int32_t mode;
    const char* result;  // what Result is set to before the step; none: left as it is
    const char* text;    // a text sent instead of the integer; none: the integer
    const char* expected;
  } steps[] = {
      {42, &zero, 5, 0, nullptr, nullptr, "00042"},   {42, &zero, 5, 0, nullptr, nullptr, "00042"},
      {42, &star, 5, 0, nullptr, nullptr, "***42"},   {42, &star, 5, 0, nullptr, nullptr, "***42"},
      {42, &otherZero, 5, 0, nullptr, nullptr, "00042"}, {42, &zero, 5, 0, nullptr, nullptr, "00042"},
      {42, &zero, 4, 0, nullptr, nullptr, "0042"},    {42, &zero, 4, 1, nullptr, nullptr, "4200"},
      {42, &zero, 4, 1, "4201", nullptr, "4200"},     {42, &zero, 4, 1, "", nullptr, "4200"},
      {42, &zero, 4, 1, nullptr, "42", "4200"},       {42, &zero, 4, 1, nullptr, "43", "4300"},
      {42, &zero, 4, 1, nullptr, nullptr, "4200"},    {43, &zero, 4, 1, nullptr, nullptr, "4300"},
      {43, &zero, 1, 1, nullptr, nullptr, "43"},      {43, &zero, 1, 1, nullptr, nullptr, "43"},
  };
  for (const Step& step : steps) {
    fill.Values = {*step.fill};
    pad.Length = step.width;
    pad.Mode = step.mode;
    if (step.result) pad.Result = step.result;
    if (step.text) {
      FireText(widen, step.text);
    } else {
      FireInteger(widen, step.number);
    }
    EXPECT_EQ(out.Received.back().Text, step.expected) << (&step - steps);
    EXPECT_EQ(pad.Result, step.expected);
  }
}

// The event's integer goes into the template as its decimal text.
TEST_F(PassReuse, FormatStrInsertsTheEventsIntegerAsDecimalText) {
  FormatStr format;
  Probe out;
  Source first;
  first.Values = {Text("x")};
  format.SetArgCount(2);
  format.Mask = "(%1)*(%2)+%2%%";
  format.dArg(1) = first.Link();
  format.eResult = out.Link();
  const EventLink fill = MakeLink<&FormatStr::wFormat>(0, &format);
  for (const std::int32_t n : {0, 7, 7, -12, INT32_MIN, INT32_MAX}) FireInteger(fill, n);
  first.Values = {Text("%2")};  // a value with a placeholder: filled in turn
  first.Pulls = 0;
  FireInteger(fill, 3);
  ASSERT_EQ(out.Received.size(), 7U);
  const char* expected[] = {"(x)*(0)+0%",     "(x)*(7)+7%",
                            "(x)*(7)+7%",     "(x)*(-12)+-12%",
                            "(x)*(-2147483648)+-2147483648%", "(x)*(2147483647)+2147483647%",
                            "(3)*(3)+3%"};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(out.Received[i].Text, expected[i]) << i;
}

// Digits copied from the last ones or written by adding one to them read as
// PutDecimal writes them: the same number again, counting up across every
// carry, from below zero, up to the largest integer and past it, and after
// jumps either way.
TEST(LastDigits, WritesWhatPutDecimalWrites) {
  const std::vector<std::pair<std::int32_t, std::int32_t>> runs = {
      {-1, -1},       {-1, -1},          {8, 8},                {8, 8},
      {0, 12000},     {-15, 15},         {99990, 100010},       {999999990, 1000000010},
      {123, 125},     {7, 7},            {1999, 2001},          {INT32_MAX - 3, INT32_MAX},
      {INT32_MIN, INT32_MIN + 3},        {8, 10},
  };
  LastDigits last;
  char ours[16];
  char theirs[16];
  const auto put = [&last, &ours](std::int32_t n) { return std::string(last.Put(n, std::end(ours)), std::end(ours)); };
  for (const auto& [from, to] : runs) {
    for (std::int64_t n = from; n <= to; ++n) {
      const auto value = static_cast<std::int32_t>(n);
      ASSERT_EQ(put(value), std::string(PutDecimal(value, std::end(theirs)), std::end(theirs))) << n;
    }
  }
  // The largest integer, then the smallest, as a counter that wraps.
  put(INT32_MAX);
  EXPECT_EQ(put(INT32_MIN), "-2147483648");
}

// The line collector reads its own result without the pull; a second part
// that asks vResult as well still sees the line as it was.
TEST_F(PassReuse, StrCatWithBothPartsFromItsOwnResult) {
  StrCat cat;
  Probe out;
  cat.First = "unused";
  cat.dFirst = MakeLink<&StrCat::vResult>(0, &cat);
  cat.dSecond = MakeLink<&StrCat::vResult>(0, &cat);
  cat.eResult = out.Link();
  cat.Result = "ab";
  FireNull(MakeLink<&StrCat::wConcat>(0, &cat));
  FireNull(MakeLink<&StrCat::wConcat>(0, &cat));
  ASSERT_EQ(out.Received.size(), 2U);
  EXPECT_EQ(out.Received[0].Text, "abab");
  EXPECT_EQ(out.Received[1].Text, "abababab");
}

// Before the network runs, a pull gives nothing: so does the link to the
// element's own result, whatever Result holds.
TEST(StrCatBuilding, OwnResultIsNotReadBeforeTheNetworkRuns) {
  ResetRuntime();
  StrCat cat;
  cat.dFirst = MakeLink<&StrCat::vResult>(0, &cat);
  cat.Second = "x";
  cat.Result = "old";
  TData record;
  cat.wConcat(record, 0);
  EXPECT_EQ(cat.Result, "x");
}

}  // namespace
}  // namespace vostrel
