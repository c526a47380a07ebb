/*
 * Drives the MathParse element through its event pins and checks what it sends on, what it leaves
 * in the fired record and how it reports a formula that fails. Each test sets the element up with
 * Build, fires values at the link from Calc or texts at the one from NewFormula, and reads the
 * records a Receiver collected. Results, errors and message boxes land in separate places, so a
 * test can also show that the other routes stayed silent. The error pin starts unconnected, and
 * linking it is what turns a message box into an error record.
 */
#include "formula/math_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "runtime/dispatch.h"
#include "tests/support/test_platform.h"

namespace vostrel {
namespace {

// Records every record that arrives at its work pin.
struct Receiver final : Element {
  std::vector<TData> Received;
  // Keeps a copy, because the sender goes on using its own record after the call.
  void wIn(TData& record, std::uint16_t) { Received.push_back(record); }
  EventLink Link() { return MakeLink<&Receiver::wIn>(0, this); }
};

// The Russian letters of Windows-1251 (0xC0-0xFF) as UTF-8; other bytes as they are.
std::string Utf8FromWindows1251(std::string_view text) {
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0xC0) {
      out += c;
      continue;
    }
    // Russian letters lie in the same order in both sets, so one offset maps them: 0xCE becomes
    // 0x41E, written as 0xD0 0x9E. The highest code is 0x44F, which still fits the two-byte form.
    const unsigned code = 0x410U + (byte - 0xC0U);
    out += static_cast<char>(0xC0U | (code >> 6U));
    out += static_cast<char>(0x80U | (code & 0x3FU));
  }
  return out;
}

class MathParseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntime();
    EnableDispatch();
  }
  void TearDown() override { ResetRuntime(); }

  // Set up as every schema does, in this order.
  void Build(std::int32_t argCount, std::string_view formula, std::uint8_t resultKind, double defaultValue = 0) {
    parse.SetArgCount(argCount);
    parse.SetFormula(formula);
    parse.ResultKind = resultKind;
    parse.SetDefaultValue(defaultValue);
    parse.SetAngleUnit(0);
    parse.NamePin = 0;
    parse.eResult = results.Link();
  }
  EventLink Calc() { return MakeLink<&MathParse::wCalc>(0, &parse); }
  EventLink NewFormula() { return MakeLink<&MathParse::wFormula>(0, &parse); }
  double LastReal() const { return results.Received.back().RealValue; }

  // Declared first and so destroyed last: the platform is there for as long as the element lives.
  testing::TestPlatform platform;
  MathParse parse;
  Receiver results;
  Receiver errors;
};

TEST_F(MathParseTest, IntegerResultsRoundHalvesToEvenAndKeepTheLow32Bits) {
  Build(1, "%1", 0);
  for (const double x : {2.5, 3.5, -2.5, 3e9}) FireReal(Calc(), x);
  ASSERT_EQ(results.Received.size(), 4U);
  // 3e9 does not fit a signed 32-bit integer and wraps: 3000000000 - 4294967296 = -1294967296.
  const std::int32_t expected[] = {2, 4, -2, -1294967296};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(results.Received[i].Kind, KindInteger);
    EXPECT_EQ(results.Received[i].IntValue, expected[i]);
  }
}

TEST_F(MathParseTest, RealResultsAreSentUnchanged) {
  Build(1, "-%1/4", 1);
  FireInteger(Calc(), 0);
  ASSERT_EQ(results.Received.size(), 1U);
  EXPECT_EQ(results.Received[0].Kind, KindReal);
  // The sign bit is tested because -0.0 == 0.0, so a comparison would not notice a lost minus.
  EXPECT_TRUE(std::signbit(LastReal()));  // -0.0
  FireInteger(Calc(), 1);
  EXPECT_EQ(LastReal(), -0.25);
}

TEST_F(MathParseTest, TheFiredRecordEndsHoldingTheForwardedResult) {
  Build(1, "%1*2", 0);
  // With no result pin linked, the fired record is the one place where the result can be seen.
  parse.eResult = {};
  TData record;
  SetInteger(record, 6);
  FireRecord(Calc(), record);
  EXPECT_EQ(record.Kind, KindInteger);  // the forward flag is cleared
  EXPECT_EQ(record.IntValue, 12);
}

TEST_F(MathParseTest, FailuresGoToAConnectedErrorPinOnly) {
  Build(0, "2*", 1);
  parse.eError = errors.Link();
  FireNull(Calc());
  parse.SetFormula("1/0");
  FireNull(Calc());
  ASSERT_EQ(errors.Received.size(), 2U);
  EXPECT_EQ(errors.Received[0].Kind, KindInteger);
  // The error record carries the kind of failure: 0 for a syntax error, 1 for a failed
  // calculation.
  EXPECT_EQ(errors.Received[0].IntValue, 0);
  EXPECT_EQ(errors.Received[1].IntValue, 1);
  EXPECT_TRUE(results.Received.empty());
  EXPECT_TRUE(platform.Messages.empty());
}

TEST_F(MathParseTest, WithTheErrorPinUnconnectedAFailureShowsOneMessageBox) {
  Build(0, "2*", 1);
  TData record;
  SetInteger(record, 7);
  FireRecord(Calc(), record);
  ASSERT_EQ(platform.Messages.size(), 1U);
  EXPECT_EQ(platform.Messages[0].Caption, "String-Debug");
  EXPECT_EQ(Utf8FromWindows1251(platform.Messages[0].Text),
            "Ошибка синтаксиса в элементе MathParser\r\nОбнаружена в строке:позиции - 1:3");
  EXPECT_EQ(record.Kind, KindInteger);  // nothing forwarded
  EXPECT_EQ(record.IntValue, 7);

  // Lines and positions both count from 1. The second line, "+1/0", has four characters, so 2:5 is
  // the place just after its end, as 1:3 is for "2*".
  parse.SetFormula("1\r\n+1/0");
  FireNull(Calc());
  ASSERT_EQ(platform.Messages.size(), 2U);
  EXPECT_EQ(Utf8FromWindows1251(platform.Messages[1].Text),
            "Ошибка вычисления в элементе MathParser\r\nОбнаружена в строке:позиции - 2:5");
  EXPECT_TRUE(results.Received.empty());
}

TEST_F(MathParseTest, AnEmptyFormulaIsASyntaxErrorAtTheFirstCharacter) {
  Build(0, "", 1);
  parse.eError = errors.Link();
  FireNull(Calc());
  ASSERT_EQ(errors.Received.size(), 1U);
  EXPECT_EQ(errors.Received[0].IntValue, 0);
  EXPECT_EQ(parse.ErrorPlace(), "1:1");
}

TEST_F(MathParseTest, NewFormulasArriveAsTextsOnly) {
  Build(0, "", 1);
  FireText(NewFormula(), "2+3");
  EXPECT_TRUE(results.Received.empty());  // setting a formula calculates nothing
  EXPECT_EQ(parse.Formula(), "2+3\x01");
  TData number;
  SetInteger(number, 9);
  FireRecord(NewFormula(), number);
  FireReal(NewFormula(), 4.5);
  EXPECT_EQ(number.Kind, KindInteger);  // left as it came
  EXPECT_EQ(number.IntValue, 9);
  // The sum is still 5, so neither the integer nor the real replaced the formula.
  FireNull(Calc());
  ASSERT_EQ(results.Received.size(), 1U);
  EXPECT_EQ(LastReal(), 5);
}

TEST_F(MathParseTest, PercentZeroReadsTheDefaultAfterAFailedCalculation) {
  Build(0, "1/0", 1, 7);
  parse.eError = errors.Link();
  FireNull(Calc());
  // %0 is the previous result, or the default while there is none: 7 + 1 = 8, then 8 + 1 = 9.
  FireText(NewFormula(), "%0+1");
  FireNull(Calc());
  FireNull(Calc());
  ASSERT_EQ(results.Received.size(), 2U);
  EXPECT_EQ(results.Received[0].RealValue, 8);
  EXPECT_EQ(results.Received[1].RealValue, 9);
}

TEST_F(MathParseTest, UnconnectedArgumentPinsShareTheValueThatArrived) {
  Build(2, "%1+%2", 1);
  FireInteger(Calc(), 5);  // %2 finds nothing left: 0
  EXPECT_EQ(LastReal(), 5);

  TData second;
  SetInteger(second, 20);
  TData first;
  SetInteger(first, 10);
  first.Next = &second;
  // The chained values are handed out in the order the formula names its arguments, not by their
  // numbers: %2 takes 10, %1 takes 20, and 10 - 20 = -10.
  FireText(NewFormula(), "%2-%1");
  FireValue(Calc(), first);
  EXPECT_EQ(LastReal(), -10);
}

// The clamping formulas of the number-format panel, with integer results.
TEST_F(MathParseTest, TheNumberFormatClampsAndComplements) {
  // A comparison yields 1 or 0 and so switches its product on or off: -3 gives 1*(256-3) + 0 =
  // 253. Rounding comes last and goes to even: 5.5 gives 6, and 65536 - 32768.5 = 32767.5 gives
  // 32768.
  const struct {
    const char* formula;
    double value;
    std::int32_t expected;
  } cases[] = {
      {"(%1<0)*(256+%1) + (%1>0)*%1 ", -3, 253},
      {"(%1<0)*(256+%1) + (%1>0)*%1 ", 17, 17},
      {"((%1>127)*127) + ((%1<(-128))*(-128)) + %1*(%1>=(-128)and%1<=127) ", 300, 127},
      {"((%1>127)*127) + ((%1<(-128))*(-128)) + %1*(%1>=(-128)and%1<=127) ", -300, -128},
      {"((%1>127)*127) + ((%1<(-128))*(-128)) + %1*(%1>=(-128)and%1<=127) ", 5.5, 6},
      {"(%1>65535)*65535 + ((%1>0)and(%1<=65535))*%1 ", 70000, 65535},
      {"(%1>65535)*65535 + ((%1>0)and(%1<=65535))*%1 ", -1, 0},
      {"(%1<0)*(65536+%1) + (%1>0)*%1 ", -32768.5, 32768},
  };
  Build(2, "", 0);
  for (const auto& c : cases) {
    parse.SetFormula(c.formula);
    FireReal(Calc(), c.value);
    // -1 means no failure. The assertion stops the test here, since after a failed calculation
    // back() would read an older result or an empty list.
    ASSERT_EQ(parse.ErrorCode(), -1) << c.formula;
    EXPECT_EQ(results.Received.back().IntValue, c.expected) << c.formula << " with " << c.value;
  }
  EXPECT_TRUE(platform.Messages.empty());
}

}  // namespace
}  // namespace vostrel
