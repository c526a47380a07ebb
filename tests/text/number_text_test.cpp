/*
 * Tests writing numbers as text with ConvertorEx, which gives hexadecimal digits, and StrPad,
 * which widens a text with a fill. Tests set properties or connect pins, fire an event, and
 * compare what the Probe on eResult received; the tables also check the copy kept in Text or
 * Result. A connected pin goes before anything else, and StrPad turns to the event only for what
 * its pins and properties leave open.
 */
#include <gtest/gtest.h>

#include <climits>

#include "tests/support/probes.h"
#include "text/convertor_ex.h"
#include "text/str_pad.h"

namespace vostrel {
namespace {

using testing::Integer;
using testing::Probe;
using testing::Real;
using testing::Source;
using testing::Text;

class NumberText : public testing::NetworkTest {};

// Digits widens but does not cut: 256 with a minimum of 2 stays "100". Of 18 the low four bits are
// 2, and of -1 they are 15, hence the fifteen digits. Negative values are written as their 32-bit
// two's complement, so -3 ends in D.
TEST_F(NumberText, ConvertorExWritesUppercaseHexWithAMinimumOfDigits) {
  struct Case {
    TData value;
    std::int32_t digits;
    const char* expected;
  } cases[] = {
      {Integer(255), 2, "FF"},        {Integer(10), 2, "0A"},
      {Integer(256), 2, "100"},       {Integer(0), 4, "0000"},
      {Integer(65535), 4, "FFFF"},    {Integer(5), 0, "5"},
      {Integer(0), 0, "0"},           {Integer(10), 18, "0A"},  // only the low four bits count
      {Integer(1), 15, "000000000000001"},
      {Integer(1), -1, "000000000000001"},
      {Integer(-1), 2, "FFFFFFFF"},   {Integer(-3), 0, "FFFFFFFD"},
      {Integer(INT32_MIN), 4, "80000000"},
      {Real(2.5), 2, "02"},           {Real(3.5), 2, "04"},    // halves to even
      {Text("42"), 0, "2A"},          {TData{}, 2, "00"},
  };
  for (const auto& c : cases) {
    ConvertorEx convertor;
    Probe out;
    convertor.Digits = c.digits;
    convertor.eResult = out.Link();
    FireValue(MakeLink<&ConvertorEx::wConvert>(0, &convertor), c.value);
    ASSERT_EQ(out.Received.size(), 1U);
    EXPECT_EQ(out.Received[0].Kind, KindText);
    EXPECT_EQ(out.Received[0].Text, c.expected) << AsText(c.value) << " with " << c.digits;
    EXPECT_EQ(convertor.Text, c.expected);
  }
}

TEST_F(NumberText, ConvertorExPrefersItsConnectedSource) {
  ConvertorEx convertor;
  Source value;
  Probe out;
  value.Values = {Integer(171)};
  convertor.Digits = 2;
  convertor.dValue = value.Link();
  convertor.eResult = out.Link();
  // 171 is 10 * 16 + 11, so "AB"; the event's 1 would have given "01".
  FireInteger(MakeLink<&ConvertorEx::wConvert>(0, &convertor), 1);
  ASSERT_EQ(out.Received.size(), 1U);
  EXPECT_EQ(out.Received[0].Text, "AB");
}

// Mode 0 fills on the left, 1 on the right, 2 and 3 on both sides, with an odd place going left:
// "ab" to width 5 has three places, two left and one right. Mode 3 mirrors the fill on the right,
// so "123" comes back as "321". A width no greater than the text leaves it unchanged, INT_MIN
// included, from which no length can be subtracted without overflow.
TEST_F(NumberText, StrPadWidensByMode) {
  struct Case {
    std::int32_t mode;
    const char* text;
    const char* fill;
    std::int32_t width;
    const char* expected;
  } cases[] = {
      {0, "5", "0", 3, "005"},      {0, "42", "0", 5, "00042"},  {0, "255", "0", 3, "255"},
      {0, "1234", "0", 3, "1234"},  {0, "ab", "xy", 5, "xyxab"}, {1, "ab", "xy", 7, "abxyxyx"},
      {2, "ab", "*", 5, "**ab*"},   {2, "ab", "*", 3, "*ab"},     {2, "", "ab", 3, "aba"},
      {3, "ab", "<-", 6, "<-ab-<"}, {3, "ab", "<-", 5, "<-ab-"},  {3, "ab", "123", 8, "123ab321"},
      {0, "a", "", 3, "  a"},       {1, "a", "", 2, "a "},        // an empty fill is one space
      {0, "abc", "0", 0, "abc"},    {0, "abc", "0", -5, "abc"},   {0, "abc", "0", INT_MIN, "abc"},
      {4, "a", "0", 5, "a"},        {-1, "a", "0", 5, "a"},       // unknown modes leave the text
  };
  for (const auto& c : cases) {
    StrPad pad;
    Probe out;
    pad.Mode = c.mode;
    pad.Text = c.text;
    pad.Fill = c.fill;
    pad.Length = c.width;
    pad.eResult = out.Link();
    // The event carries nothing that could stand in for an empty default.
    FireNull(MakeLink<&StrPad::wPad>(0, &pad));
    ASSERT_EQ(out.Received.size(), 1U);
    EXPECT_EQ(out.Received[0].Text, c.expected) << c.mode << " '" << c.text << "' '" << c.fill << "' " << c.width;
    EXPECT_EQ(pad.Result, c.expected);
  }
}

// With every pin unconnected and every default empty, the text, the fill and
// the width are the event's first three values, in that order.
TEST_F(NumberText, StrPadTakesTextFillAndWidthFromTheEventInOrder) {
  StrPad pad;
  Probe out;
  pad.eResult = out.Link();
  TData width = Integer(4);
  TData fill = Text("0");
  TData text = Integer(7);
  // The chain runs 7, "0", 4. The integer 7 is read as the text "7", and three fills bring it to
  // width 4. The links are raw pointers to these locals, which outlive the call.
  text.Next = &fill;
  fill.Next = &width;
  FireRecord(MakeLink<&StrPad::wPad>(0, &pad), text);
  ASSERT_EQ(out.Received.size(), 1U);
  EXPECT_EQ(out.Received[0].Text, "0007");
}

// The table's DEC entries: properties hold fill and width, the number comes
// with the event, and connected pins win over both.
TEST_F(NumberText, StrPadReadsPropertiesThenConnectedPins) {
  StrPad pad;
  Probe out;
  pad.Fill = "0";
  pad.Length = 5;
  pad.eResult = out.Link();
  // Text is empty and its pin unconnected, so 64 comes from the event and gets three zeros.
  FireInteger(MakeLink<&StrPad::wPad>(0, &pad), 64);
  Source fill;
  Source width;
  fill.Values = {Text("-")};
  width.Values = {Integer(3)};
  // The properties still hold "0" and 5, which would give "00009"; the pins turn the same 9 into
  // "--9".
  pad.dFill = fill.Link();
  pad.dLength = width.Link();
  FireInteger(MakeLink<&StrPad::wPad>(0, &pad), 9);
  ASSERT_EQ(out.Received.size(), 2U);
  EXPECT_EQ(out.Received[0].Text, "00064");
  EXPECT_EQ(out.Received[1].Text, "--9");
}

}  // namespace
}  // namespace vostrel
