#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "tests/support/probes.h"
#include "text/format_str.h"
#include "text/replace.h"
#include "text/replace_all.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::Probe;
using testing::Source;
using testing::Text;

TEST(ReplaceAll, ReplacesLeftToRightWithoutRescanningInsertedText) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* substitute;
    const char* expected;
  } cases[] = {
      {"aa", "a", "ab", "abab"},  // the substitute holds the pattern: each old occurrence once
      {"hello", "l", "L", "heLLo"},
      {"aaa", "aa", "b", "ba"},
      {"xax", "a", "", "xx"},
      {"abc", "", "x", "abc"},  // an empty pattern replaces nothing
      {"", "a", "b", ""},
      {"abc", "abcd", "x", "abc"},
      {"abc", "abc", "", ""},
      {"0123456789abcdefXYZ-XYZ", "XYZ", "<>", "0123456789abcdef<>-<>"},  // a text longer than a short search
      // More occurrences than a list of them holds.
      {"x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x,x", "x", "yy", "yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy,yy"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceAll(c.text, c.pattern, c.substitute), c.expected) << c.text << " / " << c.pattern;
  }
}

// After a vetoed occurrence the search goes on one byte further, so an
// overlapping occurrence is still found; the veto sees what follows each one.
TEST(ReplaceAll, VetoSparesSingleOccurrences) {
  std::vector<std::size_t> asked;
  std::vector<std::string> following;
  const ReplaceVeto vetoFirst = [&](std::string_view text, std::size_t at) {
    asked.push_back(at);
    following.emplace_back(text.substr(at));
    return asked.size() == 1;
  };
  EXPECT_EQ(ReplaceAll("aaaa", "aa", "X", vetoFirst), "aXa");
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(following, (std::vector<std::string>{"aaaa", "aaa"}));

  const ReplaceVeto vetoAll = [](std::string_view, std::size_t) { return true; };
  EXPECT_EQ(ReplaceAll("abab", "b", "c", vetoAll), "abab");
}

TEST(ReplaceAll, SharesAnUnchangedText) {
  const ByteString text("no match here");
  const ByteString result = ReplaceAll(text, "zz", "y");
  EXPECT_EQ(result.data(), text.data());
}

class FormatStrTest : public testing::NetworkTest {
 protected:
  // A FormatStr whose argument pins are connected to sources of the values.
  ByteString Format(const char* mask, std::int32_t count, std::vector<const char*> values) {
    FormatStr format;
    Probe out;
    std::vector<std::unique_ptr<Source>> sources;
    format.SetArgCount(count);
    format.Mask = mask;
    format.eResult = out.Link();
    for (std::size_t i = 0; i < values.size(); ++i) {
      sources.push_back(std::make_unique<Source>());
      sources.back()->Values = {Text(values[i])};
      format.dArg(i + 1) = sources.back()->Link();
    }
    FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
    EXPECT_EQ(out.Received.size(), 1U);
    EXPECT_EQ(format.Result, out.Received.at(0).Text);
    return format.Result;
  }

  // A FormatStr with the mask and count argument pins, its first two
  // connected to sources, its results sent to a probe.
  struct FedFormat {
    FormatStr Format;
    Probe Out;
    Source First;
    Source Second;
    FedFormat(const char* mask, std::int32_t count) {
      Format.SetArgCount(count);
      Format.Mask = mask;
      Format.eResult = Out.Link();
      Format.dArg(1) = First.Link();
      Format.dArg(2) = Second.Link();
    }
  };
};

TEST_F(FormatStrTest, FillsNumberedPlaceholders) {
  struct Case {
    const char* mask;
    std::int32_t count;
    std::vector<const char*> values;
    const char* expected;
  } cases[] = {
      {"%1%2%3", 3, {"&", "FF", ", "}, "&FF, "},
      {"(%1)+(%2)", 2, {"1", "2"}, "(1)+(2)"},
      {"%1%1", 1, {"7"}, "77"},
      {"100%% of %1", 1, {"x"}, "100% of x"},
      {"%%1", 1, {"q"}, "%1"},  // a doubled percent sign is no placeholder
      {"%1%", 1, {"a"}, "a%"},
      {"%1+%10", 1, {"a"}, "a+%10"},  // a placeholder followed by a digit is left alone
      {"%15", 1, {"z"}, "%15"},
      {"%1,%12", 12, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j", "k", "l"}, "a,l"},
      // The marker in front of "5" ends "%2", so it is still filled.
      {"%2%1", 2, {"5", "x"}, "x5"},
      // A value that holds a higher placeholder is filled in as well.
      {"%1 %2", 2, {"%2", "x"}, "x x"},
      {"%1", 1, {"50%%"}, "50%%"},  // doubled signs of a value stay doubled
      {"%1%%", 0, {}, "%1%"},       // no pins: only the doubled signs change
      {"%1", -3, {}, "%1"},
  };
  for (const auto& c : cases) EXPECT_EQ(Format(c.mask, c.count, c.values), c.expected) << c.mask;
}

// Unconnected argument pins take the event's values in pin order; the table
// entry's "%2" is the number text that comes with the event.
TEST_F(FormatStrTest, UnconnectedPinsTakeTheEventValuesInOrder) {
  FormatStr format;
  Probe out;
  Source prefix;
  Source separator;
  format.SetArgCount(3);
  format.Mask = "%1%2%3";
  format.eResult = out.Link();
  prefix.Values = {Text("&")};
  separator.Values = {Text(", ")};
  format.dArg(1) = prefix.Link();
  format.dArg(3) = separator.Link();
  FireText(MakeLink<&FormatStr::wFormat>(0, &format), "3F");

  FormatStr bare;
  bare.SetArgCount(3);
  bare.Mask = "%3-%2-%1";
  bare.eResult = out.Link();
  TData third = Text("c");
  TData second = Integer(2);
  TData first = Text("a");
  first.Next = &second;
  second.Next = &third;
  FireRecord(MakeLink<&FormatStr::wFormat>(0, &bare), first);

  ASSERT_EQ(out.Received.size(), 2U);
  EXPECT_EQ(out.Received[0].Text, "&3F, ");
  EXPECT_EQ(out.Received[1].Text, "c-2-a");
}

// One element filled again and again follows every change of its mask and
// of its argument count.
TEST_F(FormatStrTest, FollowsChangesOfTheMaskBetweenEvents) {
  FormatStr format;
  Probe out;
  Source first;
  first.Values = {Text("a")};
  format.SetArgCount(2);
  format.eResult = out.Link();
  format.dArg(1) = first.Link();
  const auto fill = [&](const char* mask) {
    format.Mask = mask;
    FireText(MakeLink<&FormatStr::wFormat>(0, &format), "b");
    return format.Result.str();
  };
  EXPECT_EQ(fill("%1-%2"), "a-b");
  EXPECT_EQ(fill("%1-%2"), "a-b");
  EXPECT_EQ(fill("%2+%1"), "b+a");
  format.Mask.append("!");  // changed in place
  FireText(MakeLink<&FormatStr::wFormat>(0, &format), "b");
  EXPECT_EQ(format.Result, "b+a!");
  EXPECT_EQ(fill(""), "");
  EXPECT_EQ(fill("%%%1\1"), "%a");  // a marker byte in the mask is dropped
  format.SetArgCount(1);
  format.dArg(1) = first.Link();
  EXPECT_EQ(fill("%1-%2"), "a-%2");
}

// Values that come in the same strings pass after pass, as the boundaries
// of X do, are filled in like any other; a value that changes, or that holds
// a "%", is filled in as it is now, also while another one changes.
TEST_F(FormatStrTest, FollowsValuesThatComeAgainOrChange) {
  FedFormat fed("(%1)-(%2)-%3", 3);
  auto& [format, out, first, second] = fed;
  const TData x = Text("x");
  const TData y = Text("y");
  const TData b = Text("b");
  const TData percent = Text("%");
  const TData third = Text("%3");
  const TData empty = Text("");
  struct Pass {
    const TData* first;
    const TData* second;
    const char* expected;
  } passes[] = {
      {&x, &b, "(x)-(b)-z"},       {&x, &b, "(x)-(b)-z"},       {&x, &b, "(x)-(b)-z"},
      {&y, &percent, "(y)-(%)-z"}, {&y, &percent, "(y)-(%)-z"}, {&y, &b, "(y)-(b)-z"},
      {&y, &b, "(y)-(b)-z"},       {&third, &b, "(z)-(b)-z"},   {&third, &b, "(z)-(b)-z"},
      {&x, &b, "(x)-(b)-z"},       {&empty, &b, "()-(b)-z"},    {&x, &empty, "(x)-()-z"},
      {&x, &empty, "(x)-()-z"},    {&x, &empty, "(x)-()-z"},    {&x, &b, "(x)-(b)-z"},
  };
  for (const Pass& pass : passes) {
    first.Values = {*pass.first};
    second.Values = {*pass.second};
    FireText(MakeLink<&FormatStr::wFormat>(0, &format), "z");
    EXPECT_EQ(out.Received.back().Text, pass.expected);
  }
  // A result still held downstream is never written over by a later one.
  ASSERT_EQ(out.Received.size(), std::size(passes));
  for (std::size_t i = 0; i < std::size(passes); ++i) EXPECT_EQ(out.Received[i].Text, passes[i].expected) << i;
}

// A value that comes and goes again and again, and one that then takes its
// place in the same way, are each filled in as they are: the text made
// while one of them came again is no help once the other one does.
TEST_F(FormatStrTest, FollowsValuesThatComeAndGoInTurn) {
  FedFormat fed("(%1)-(%2)", 2);
  auto& [format, out, first, second] = fed;
  first.Values = {Text("a")};
  const TData x = Text("x");
  const TData y = Text("yy");
  const TData z = Text("z");
  const std::vector<const TData*> passes = {&x, &x, &x, &y, &x, &x, &y, &y, &y, &y, &x, &y, &y, &x,
                                            &x, &x, &z, &z, &x, &z, &z, &z, &y, &y, &y, &x, &y};
  for (const TData* value : passes) {
    second.Values = {*value};
    FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
  }
  ASSERT_EQ(out.Received.size(), passes.size());
  for (std::size_t i = 0; i < passes.size(); ++i)
    EXPECT_EQ(out.Received[i].Text.str(), "(a)-(" + passes[i]->Text.str() + ")") << i;
}

// While every value comes again in the same string, the whole text comes
// from what was written for them; whatever Result was set to meanwhile, and
// when a value changes, the text reads as the values say.
TEST_F(FormatStrTest, FollowsResultAndValuesWhileAllComeAgain) {
  FedFormat fed("%1:%2", 2);
  auto& [format, out, first, second] = fed;
  const TData a = Text("a");
  const TData b = Text("bb");
  const TData c = Text("c");
  second.Values = {b};
  struct Pass {
    const TData* first;
    const char* result;  // what Result is set to before the pass; none: left as it is
    const char* expected;
  } passes[] = {
      {&a, nullptr, "a:bb"}, {&a, nullptr, "a:bb"}, {&a, nullptr, "a:bb"}, {&a, "a:bc", "a:bb"},
      {&a, "", "a:bb"},      {&a, nullptr, "a:bb"}, {&c, nullptr, "c:bb"}, {&c, nullptr, "c:bb"},
      {&c, nullptr, "c:bb"}, {&c, "xyzw", "c:bb"},  {&a, nullptr, "a:bb"},
  };
  for (const Pass& pass : passes) {
    first.Values = {*pass.first};
    if (pass.result) format.Result = pass.result;
    FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
    EXPECT_EQ(out.Received.back().Text, pass.expected) << (&pass - passes);
  }
  for (std::size_t i = 0; i < std::size(passes); ++i) EXPECT_EQ(out.Received[i].Text, passes[i].expected) << i;
}

// A pin that, when pulled, first runs the FormatStr it feeds again (twice,
// with another value on its first pin), then answers "y".
struct Reentry : Element {
  FormatStr* Format = nullptr;
  Source* First = nullptr;
  TData Other;
  bool Armed = false;
  void vValue(TData& record, std::uint16_t) {
    if (Armed) {
      Armed = false;
      const std::vector<TData> kept = First->Values;
      First->Values = {Other};
      FireNull(MakeLink<&FormatStr::wFormat>(0, Format));
      FireNull(MakeLink<&FormatStr::wFormat>(0, Format));
      First->Values = kept;
    }
    record = Text("y");
  }
};

// A pass run by the read of another, with other values, leaves the values
// the other has read as they were read: the outer result has its own.
TEST_F(FormatStrTest, APassRunByAReadLeavesTheOuterValuesAlone) {
  FormatStr format;
  Probe out;
  Source first;
  Reentry second;
  format.SetArgCount(2);
  format.Mask = "%1-%2";
  format.eResult = out.Link();
  format.dArg(1) = first.Link();
  format.dArg(2) = MakeLink<&Reentry::vValue>(0, &second);
  first.Values = {Text("a")};
  second.Format = &format;
  second.First = &first;
  second.Other = Text("b");
  for (int pass = 0; pass < 4; ++pass) FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
  second.Armed = true;
  FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
  FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
  std::vector<std::string> received;
  for (const TData& d : out.Received) received.push_back(d.Text.str());
  EXPECT_EQ(received, (std::vector<std::string>{"a-y", "a-y", "a-y", "a-y", "b-y", "b-y", "a-y", "a-y"}));
}

// The filling done literally: "%%" to a code-0 marker, each placeholder in
// turn to a code-1 marker and its value unless a digit follows, then the
// markers removed and turned back into "%".
std::string FillLiterally(const std::string& mask, const std::vector<std::string>& values) {
  ByteString s = ReplaceAll(ByteString(mask), "%%", std::string_view("\0", 1));
  for (std::size_t i = 1; i <= values.size(); ++i) {
    const std::string placeholder = "%" + std::to_string(i);
    const auto digitAfter = [&](std::string_view text, std::size_t at) {
      const std::size_t after = at + placeholder.size();
      return after < text.size() && text[after] >= '0' && text[after] <= '9';
    };
    std::string substitute(1, '\1');
    substitute += values[i - 1];
    s = ReplaceAll(s, placeholder, substitute, digitAfter);
  }
  s = ReplaceAll(s, "\1", "");
  return ReplaceAll(s, std::string_view("\0", 1), "%").str();
}

// Masks and values of every awkward shape: runs of percent signs, digits
// right after placeholders, leading zeros, numbers past the count, values
// that begin with digits or hold placeholders and percent signs themselves,
// and the marker byte the filling uses inside a mask.
TEST_F(FormatStrTest, AgreesWithTheLiteralFillingOnEveryShape) {
  const char alphabet[] = {'%', '%', '1', '2', '3', '0', 'a', '1', '\1'};
  const std::vector<std::string> valueChoices = {"", "7", "12", "x", "(2*pi)", "%1", "%2", "5%", "%%", "%"};
  std::uint32_t seed = 12345;
  const auto random = [&seed](std::uint32_t below) {
    seed = seed * 1664525U + 1013904223U;
    return (seed >> 16) % below;
  };
  for (int round = 0; round < 4000; ++round) {
    std::string mask;
    const std::uint32_t length = random(9);
    for (std::uint32_t i = 0; i < length; ++i) mask.push_back(alphabet[random(sizeof alphabet)]);
    const std::uint32_t count = random(4);
    std::vector<std::string> values;
    std::vector<const char*> pointers;
    // Most rounds use values without "%", as the program's own masks get.
    const std::size_t choices = round % 4 == 0 ? valueChoices.size() : 5;
    for (std::uint32_t i = 0; i < count; ++i) values.push_back(valueChoices[random(static_cast<std::uint32_t>(choices))]);
    for (const std::string& value : values) pointers.push_back(value.c_str());
    EXPECT_EQ(Format(mask.c_str(), static_cast<std::int32_t>(count), pointers).str(), FillLiterally(mask, values))
        << "mask " << mask << " count " << count;
  }
}

// More arguments than the set of steady ones has bits: those beyond it
// are read and filled in like the others, pass after pass, also while
// values come again or change.
TEST_F(FormatStrTest, FillsManyArgumentsPassAfterPass) {
  constexpr std::size_t kCount = 70;
  FormatStr format;
  Probe out;
  std::vector<Source> sources(kCount);
  format.SetArgCount(static_cast<std::int32_t>(kCount));
  format.Mask = "%1,%2,%63,%64,%65,%66,%70,%7%";
  format.eResult = out.Link();
  std::vector<std::string> values;
  for (std::size_t i = 0; i < kCount; ++i) {
    values.push_back("v" + std::to_string(i + 1));
    sources[i].Values = {Text(values.back())};
    format.dArg(i + 1) = sources[i].Link();
  }
  for (int pass = 0; pass < 6; ++pass) {
    if (pass == 3 || pass == 5) {
      for (const std::size_t i : {1U, 63U, 65U}) {
        values[i] += "x";
        sources[i].Values = {Text(values[i])};
      }
    }
    FireNull(MakeLink<&FormatStr::wFormat>(0, &format));
    EXPECT_EQ(out.Received.back().Text.str(), FillLiterally(format.Mask.str(), values)) << pass;
  }
}

// A pin that throws while Armed, as a read that runs out of memory does.
struct FailingSource : Source {
  bool Armed = false;
  void vFail(TData& record, std::uint16_t index) {
    if (Armed) throw std::bad_alloc();
    vValue(record, index);
  }
};

// A read that throws leaves the pass with the values read before it let go
// and none of the others touched, the steady ones, the integer given as
// digits and those beyond the 64th among them; the next pass fills as ever.
TEST_F(FormatStrTest, AReadThatThrowsLetsGoOfTheValuesReadBeforeIt) {
  struct Case {
    std::size_t count;
    std::size_t failing;  // counted from 1
  } cases[] = {{3, 1}, {3, 2}, {12, 9}, {70, 64}, {70, 67}};
  for (const Case& c : cases) {
    FormatStr format;
    Probe out;
    std::vector<FailingSource> sources(c.count);
    format.SetArgCount(static_cast<std::int32_t>(c.count));
    format.eResult = out.Link();
    std::string mask;
    std::vector<std::string> values;
    for (std::size_t i = 0; i < c.count; ++i) {
      mask += "%" + std::to_string(i + 1) + ";";
      values.push_back(i + 1 == c.count - 1 ? std::string() : "v" + std::to_string(i));
      sources[i].Values = {Text(values.back())};
      format.dArg(i + 1) = MakeLink<&FailingSource::vFail>(0, &sources[i]);
    }
    // The last pin is unconnected and takes the event's integer as digits.
    format.dArg(c.count) = EventLink();
    values.back() = "7";
    format.Mask = ByteString(mask);
    const EventLink run = MakeLink<&FormatStr::wFormat>(0, &format);
    for (int pass = 0; pass < 3; ++pass) FireInteger(run, 7);
    sources[c.failing - 1].Armed = true;
    EXPECT_THROW(FireInteger(run, 7), std::bad_alloc) << c.count << " / " << c.failing;
    sources[c.failing - 1].Armed = false;
    values[0] = "new";
    sources[0].Values = {Text(values[0])};
    FireInteger(run, 7);
    ASSERT_EQ(out.Received.size(), 4U);
    EXPECT_EQ(out.Received.back().Text.str(), FillLiterally(mask, values)) << c.count << " / " << c.failing;
  }
}

class ReplaceTest : public testing::NetworkTest {};

TEST_F(ReplaceTest, ReplacesEveryOccurrenceUnlessSkipped) {
  struct Case {
    const char* text;
    const char* pattern;
    const char* substitute;
    std::vector<std::int32_t> skips;  // answers of dSkip in turn; empty: unconnected
    const char* expected;
    int pulls;
  } cases[] = {
      {"X*sin(X)", "X", "(0+1*2)", {}, "(0+1*2)*sin((0+1*2))", 0},
      {"aa", "a", "ab", {}, "abab", 0},
      {"a-a-a", "a", "b", {0, 1, 0}, "b-a-b", 3},
      {"aaa", "aa", "b", {5, 0}, "ab", 2},  // a spared occurrence lets the next overlap
      {"abc", "z", "y", {1}, "abc", 0},
      {"abc", "", "y", {1}, "abc", 0},
      {"", "a", "b", {0}, "", 0},  // an empty text is sent without asking dSkip
  };
  for (const auto& c : cases) {
    Replace replace;
    Probe out;
    Source skip;
    replace.Pattern = c.pattern;
    replace.Substitute = c.substitute;
    replace.eResult = out.Link();
    if (!c.skips.empty()) {
      for (std::int32_t s : c.skips) skip.Values.push_back(Integer(s));
      replace.dSkip = skip.Link();
    }
    FireText(MakeLink<&Replace::wReplace>(0, &replace), c.text);
    ASSERT_EQ(out.Received.size(), 1U);
    EXPECT_EQ(out.Received[0].Kind, KindText);
    EXPECT_EQ(out.Received[0].Text, c.expected) << c.text;
    EXPECT_EQ(replace.Text, c.expected);
    EXPECT_EQ(skip.Pulls, c.pulls) << c.text;
  }
}

// The same text and pattern again and again, in the very same strings, as
// the formula and the name of X come on every value: each pass replaces
// what that pass finds, with a veto asked on every pass, and a new text or
// pattern is searched afresh.
TEST_F(ReplaceTest, ReplacesTheSameStringsOnEveryPass) {
  const TData formula = Text("X*sin(X)");
  const TData other = Text("X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X+X");  // more than a list of occurrences holds
  struct Pass {
    const TData* text;
    const char* pattern;
    const char* substitute;
    const char* expected;
  } passes[] = {
      {&formula, "X", "1", "1*sin(1)"},
      {&formula, "X", "2", "2*sin(2)"},
      {&formula, "X", "3", "3*sin(3)"},
      {&formula, "X", "45", "45*sin(45)"},
      {&formula, "s", "S", "X*Sin(X)"},  // a new pattern
      {&formula, "s", "t", "X*tin(X)"},
      {&other, "X", "1", "1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1+1"},
      {&other, "X", "2", "2+2+2+2+2+2+2+2+2+2+2+2+2+2+2+2+2+2"},
      {&formula, "X", "7", "7*sin(7)"},
  };
  for (const bool vetoed : {false, true}) {
    Replace replace;
    Probe out;
    Source text;
    Source skip;
    replace.dText = text.Link();
    replace.eResult = out.Link();
    if (vetoed) {
      skip.Values = {Integer(1), Integer(0)};  // spares the first occurrence of the first pass only
      replace.dSkip = skip.Link();
    }
    int occurrences = 0;
    for (const Pass& pass : passes) {
      text.Values = {*pass.text};
      text.Pulls = 0;
      if (replace.Pattern != pass.pattern) replace.Pattern = pass.pattern;
      FireText(MakeLink<&Replace::wReplace>(0, &replace), pass.substitute);
      std::string expected = pass.expected;
      if (vetoed && &pass == &passes[0]) expected = "X*sin(1)";
      EXPECT_EQ(out.Received.back().Text, expected) << pass.expected << (vetoed ? " vetoed" : "");
      occurrences += static_cast<int>(std::count(pass.text->Text.view().begin(), pass.text->Text.view().end(), pass.pattern[0]));
    }
    EXPECT_EQ(skip.Pulls, vetoed ? occurrences : 0);
  }
}

// Keeps the texts it receives only while Keep is set, as a downstream
// element that holds on to some results and drops others.
struct Keeper : Element {
  bool Keep = false;
  std::vector<ByteString> Kept;
  std::vector<std::string> Expected;  // what each kept text read when it came
  const char* LastData = nullptr;
  void wIn(TData& record, std::uint16_t) {
    LastData = record.Text.data();
    if (!Keep) return;
    Kept.push_back(record.Text);
    Expected.push_back(record.Text.str());
  }
};

// A result that nothing holds any more is written over by the next one; a
// result still held downstream, or still being the text of the next pass,
// keeps its bytes. Both with a text that comes again in the same string and
// one that comes anew on every pass, and substitutes that grow and shrink.
TEST_F(ReplaceTest, NewResultsNeverChangeAResultHeldElsewhere) {
  const char* substitutes[] = {"1", "22", "333", "4", "55555555555555555555", "6", "7", "", "88", "9"};
  // Texts shorter and longer than a block of sixteen bytes.
  for (const char* formulaText : {"K*sin(X) + X*K", "K*sin(X) + X*K + cos(X*X)"}) {
    for (const bool steadyText : {true, false}) {
      Replace replace;
      Keeper keeper;
      Source formula;
      formula.Values = {Text(formulaText)};
      if (steadyText) replace.dText = formula.Link();
      replace.Pattern = "X";
      replace.eResult = MakeLink<&Keeper::wIn>(0, &keeper);
      int written = 0;  // passes whose result took the storage of the last one
      for (std::size_t pass = 0; pass < 30; ++pass) {
        const std::string substitute = substitutes[pass % 10];
        keeper.Keep = pass % 3 == 0;
        const char* before = keeper.LastData;
        if (steadyText) {
          FireText(MakeLink<&Replace::wReplace>(0, &replace), ByteString(substitute));
        } else {
          // A new string on every pass, held by the sender while it runs.
          replace.Substitute = ByteString(substitute);
          const ByteString sent(formulaText);
          FireText(MakeLink<&Replace::wReplace>(0, &replace), sent);
        }
        std::string expected;
        for (const char* c = formulaText; *c != '\0'; ++c) expected += *c == 'X' ? substitute : std::string(1, *c);
        EXPECT_EQ(replace.Text.str(), expected) << pass;
        if (keeper.LastData == before) ++written;
      }
      EXPECT_GT(written, 0);
      for (std::size_t i = 0; i < keeper.Kept.size(); ++i) EXPECT_EQ(keeper.Kept[i].str(), keeper.Expected[i]) << i;
    }
  }
}

// Holds each text it receives until the next one comes, as the evaluator
// holds its formula, and finds whether the text held still reads as it did.
struct LastHolder : Element {
  ByteString Held;
  std::string Expected;
  int Changed = 0;
  void wIn(TData& record, std::uint16_t) {
    if (Held.str() != Expected) ++Changed;
    Held = record.Text;
    Expected = Held.str();
  }
};

// A result held downstream until the next one comes keeps its bytes while
// it is held, also when its storage takes a later result once let go of,
// and so does a result held for good.
TEST_F(ReplaceTest, AResultHeldUntilTheNextPassKeepsItsBytes) {
  const char* substitutes[] = {"127", "1", "-5", "1000000000000000000000000000000000", "3", "", "42"};
  Replace replace;
  LastHolder holder;
  Keeper keeper;
  replace.Pattern = "K";
  replace.eResult = MakeLink<&LastHolder::wIn>(0, &holder);
  for (std::size_t pass = 0; pass < 40; ++pass) {
    const std::string substitute = substitutes[pass % std::size(substitutes)];
    replace.Substitute = ByteString(substitute);
    // Now and then the result is held elsewhere for good as well.
    if (pass % 5 == 4) {
      replace.eResult = MakeLink<&Keeper::wIn>(0, &keeper);
      keeper.Keep = true;
      FireText(MakeLink<&Replace::wReplace>(0, &replace), "K*sin(X) + K");
      replace.eResult = MakeLink<&LastHolder::wIn>(0, &holder);
    }
    FireText(MakeLink<&Replace::wReplace>(0, &replace), "K*sin(X) + K");
    EXPECT_EQ(holder.Held.str(), substitute + "*sin(X) + " + substitute) << pass;
  }
  EXPECT_EQ(holder.Changed, 0);
  for (std::size_t i = 0; i < keeper.Kept.size(); ++i) EXPECT_EQ(keeper.Kept[i].str(), keeper.Expected[i]) << i;
}

// Text, pattern and substitute are read in that order: connected pins first,
// then the properties, then the event's values.
TEST_F(ReplaceTest, ReadsTextPatternAndSubstituteInOrder) {
  Replace replace;
  Probe out;
  replace.eResult = out.Link();
  TData substitute = Text("K");
  TData pattern = Text("k");
  TData text = Text("k+k");
  text.Next = &pattern;
  pattern.Next = &substitute;
  FireRecord(MakeLink<&Replace::wReplace>(0, &replace), text);

  Source source;
  source.Values = {Text("2*k")};
  replace.dText = source.Link();
  replace.Pattern = "k";
  FireText(MakeLink<&Replace::wReplace>(0, &replace), "128");

  ASSERT_EQ(out.Received.size(), 2U);
  EXPECT_EQ(out.Received[0].Text, "K+K");
  EXPECT_EQ(out.Received[1].Text, "2*128");
}

}  // namespace
}  // namespace vostrel
