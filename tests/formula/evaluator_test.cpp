/*
 * These tests fix the formula evaluator's answers down to the exact double, the error code and the
 * place where reading stopped. Plain formulas go as a table of cases to a helper that gives each
 * its own evaluator, calculates once and compares the outcome. The second half connects pins,
 * arrays and matrices that answer from test functions, and reuses one evaluator for several
 * formulas, so that what is carried from one calculation to the next shows. Those tests run under
 * a fixture that resets the runtime and enables dispatch before pins are pulled.
 */
#include "formula/evaluator.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>
#include <string>
#include <vector>

#include "runtime/accessors.h"
#include "runtime/dispatch.h"

namespace vostrel {
namespace {

// Success is -1 because the codes start at 0: 0 stands for a syntax error and 1 for an evaluation
// error.
constexpr int kOk = -1;
constexpr int kSyntax = 0;
constexpr int kEvaluation = 1;

// What one calculation of a formula gives: the value, or the error code and place.
struct Case {
  std::string formula;
  // Compared after a success only; a failing case leaves it at 0 and the check ignores it.
  double value = 0;
  int code = kOk;
  // Line and column, both counted from 1, as in "2:3". It stays empty for a successful case, where
  // it is not compared.
  std::string place = {};
};

Case Ok(std::string formula, double value) { return {std::move(formula), value}; }
Case Syntax(std::string formula, std::string place) { return {std::move(formula), 0, kSyntax, std::move(place)}; }
Case Fails(std::string formula, std::string place) { return {std::move(formula), 0, kEvaluation, std::move(place)}; }

// The starting point shared by the tests: a default of 0, which %0 reads before there is a good
// result, and angle unit 0, which is radians. argCount is the number of pins that %1, %2 and so on
// may name.
Evaluator Configured(std::string_view formula, std::int32_t argCount = 0) {
  Evaluator evaluator;
  evaluator.SetArgCount(argCount);
  evaluator.SetFormula(formula);
  evaluator.SetDefaultValue(0);
  evaluator.SetAngleUnit(0);
  return evaluator;
}

// The formula as a failure message shows it: huge ones are cut short.
std::string Shown(const std::string& formula) {
  return '"' + (formula.size() <= 80 ? formula : formula.substr(0, 80) + "...") + '"';
}

void ExpectOutcome(const Case& c, Evaluator& evaluator) {
  evaluator.Calculate();
  // ASSERT leaves this helper alone, so a wrong code skips the value checks of this case while the
  // caller's loop goes on with the next one.
  ASSERT_EQ(evaluator.ErrorCode(), c.code) << Shown(c.formula) << " stopped at " << evaluator.ErrorPlace();
  if (c.code == kOk) {
    // An exact comparison with no tolerance, so expected values must be the very double the
    // evaluator computes. It cannot tell -0 from 0.
    EXPECT_EQ(evaluator.Result(), c.value) << Shown(c.formula);
    // After a success no token is marked as the error, which shows as a start of -1.
    EXPECT_EQ(evaluator.TokStart(), -1);
  } else {
    EXPECT_EQ(evaluator.ErrorPlace(), c.place) << Shown(c.formula);
  }
}

void ExpectCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    // A new evaluator for each case keeps %0 and any earlier reading from leaking into the next
    // row, so rows may be reordered or added freely.
    Evaluator evaluator = Configured(c.formula);
    ExpectOutcome(c, evaluator);
  }
}

// The result of (-1)>>1. The shift fills with zeros, so 64 set bits become 2^63 - 1, which a
// double cannot hold and rounds to 2^63.
constexpr double kTwo63 = 9223372036854775808.0;

// An evaluation error is placed at the token current when the operation runs, and by then the
// reader has moved past the operand. So 1/0 stops at 1:4, just after the text, and 2/0+1 at the
// "+". A literal too large by itself, such as 1e309, is placed at its own start. Results too small
// for a double become 0 without an error, as in exp(-800).
TEST(Evaluator, EdgeCases) {
  // Comparisons chain pair by pair: 2=2=1 means 2=2 and 2=1, hence 0, where working from left to
  // right would give 1. Powers do group from the left, so 2^3^2 is 8^2 = 64. Operands of div are
  // first rounded with ties to even: 7.5 becomes 8 and gives 4, 6.5 becomes 6 and gives 3. A
  // second argument of round is a step: 3.7 is 7.4 steps of 0.5, rounded to 7, hence 3.5.
  ExpectCases({
      Ok("128*sin(((1-(64)/(256))*(0)+((64)/(256))*(2*pi))) + 128", 256),
      Syntax("", "1:1"),
      Syntax("2*", "1:3"),
      Syntax("(1", "1:3"),
      Syntax("1 2", "1:3"),
      Syntax("2*-3", "1:3"),
      Syntax("0XFF", "1:2"),
      Syntax("sin 1", "1:5"),
      Syntax("1 + not 0", "1:5"),
      Syntax("and", "1:1"),
      Syntax("abc", "1:1"),
      Syntax("%1", "1:1"),
      Syntax("max(1)", "1:6"),
      Syntax("1\r\n+ *", "2:3"),
      Fails("1/0", "1:4"),
      Fails("sqrt(-1)", "1:8"),
      Fails("2/0+1", "1:4"),
      Fails("ln(0)", "1:5"),
      Fails("log(1, 8)", "1:9"),
      Fails("arccos(2)", "1:9"),
      Fails("0^0", "1:4"),
      Fails("(-8)^(1/3)", "1:11"),
      Fails("5 div 0", "1:8"),
      Fails("exp(710)", "1:8"),
      Fails("ch(710)", "1:7"),
      Fails("th(400)", "1:7"),
      Fails("1e308*10", "1:9"),
      Fails("1e309", "1:1"),
      Ok("exp(-800)", 0),
      Ok("th(-400)", -1),
      Ok("1e-400", 0),
      Ok("2^3^2", 64),
      Ok("-2^2", -4),
      Ok("2^(0-1)", 0.5),
      Ok("(-2)^3", -8),
      Ok("0^2.5", 0),
      Ok("5^0", 1),
      Ok("1<2<3", 1),
      Ok("2=2=1", 0),
      Ok("1<>2", 1),
      Ok("not 5", 0),
      Ok("not 0", 1),
      Ok("1 and 0 or 2", 1),
      Ok("7 div 2", 3),
      Ok("-7 div 2", -3),
      Ok("7 mod (-2)", 1),
      Syntax("7 mod -2", "1:7"),  // a sign only opens a sum
      Ok("7.5 div 2", 4),
      Ok("6.5 div 2", 3),
      Ok("6&3", 2),
      Ok("5!3", 6),
      Ok("1<<64", 0),
      Ok("~0", -1),
      Ok("~2.5", -3),
      Ok("$FF", 255),
      Ok("0xff", 255),
      Ok("$FFFFFFFF", -1),
      Ok("round(2.5)", 2),
      Ok("round(3.5)", 4),
      Ok("round(3.7, 0.5)", 3.5),
      Ok("floor(-1.5)", -2),
      Ok("ceil(-1.5)", -1),
      Ok("trunc(-1.5)", -1),
      Ok("frac(-1.5)", -0.5),
      Ok("frac(5, 0)", 0),
      Ok("trunc(5.5, 0)", 5.5),
      Ok("min(3, 1, 2)", 1),
      Ok("log(2, 8)", 3),
      Ok("atan(1, 1)", std::numbers::pi / 4),
      Ok("sign(0)", 0),
      Ok("odd(3)", 1),
      Ok("even(-2)", 1),
      Ok("cos(1e20)", 0),
      Ok("sin(1e19)", 0),
      Fails("tg(1e19)", "1:8"),
      Ok("PI", std::numbers::pi),
      Ok("Sin(0)", 0),
      Ok("MAX(1,2)", 2),
  });
}

// A sign may stand where a sum begins: at the start, after a bracket or comma, and after a
// comparison, as in 1<-2. After ^, & or ~ it is a syntax error. With the bit operators binding
// tightest, 6&3*2 is (6&3)*2 = 4 and 2^3&1 is 2^(3&1) = 2. The word operators work on truth
// values, so 0 xor 2 gives 1.
TEST(Evaluator, PrecedenceAndWhereSignsMayStand) {
  ExpectCases({
      Ok("6&3*2", 4),  // the bit operators bind tighter than * and ^
      Ok("2^3&1", 2),
      Ok("1+2*3-4/2", 5),
      Ok("2*3 mod 4", 2),
      Ok("1<-2", 0),
      Ok("-1>>1", 0),  // -(1>>1)
      Ok("(-1)>>1", kTwo63),
      Ok("not 1=2", 1),  // "not" covers the whole chain
      Ok("1=1=1", 1),
      Ok("3>2>1", 1),
      Ok("1<=1", 1),
      Ok("2>=3", 0),
      Ok("1 xor 1", 0),
      Ok("0 xor 2", 1),
      Ok("0 or 0", 0),
      Ok("1 AND 1", 1),
      Ok("7 DIV 2", 3),
      Ok("(1)and(2)", 1),
      Ok("-(2)", -2),
      Ok("+3", 3),
      Ok("1<(+2)", 1),
      Ok("max(-1, +2)", 2),
      Syntax("2^-1", "1:3"),
      Syntax("2&-1", "1:3"),
      Syntax("~~1", "1:2"),
      Syntax("~-1", "1:2"),
      Syntax("not not 1", "1:5"),
      Syntax("1 2 3", "1:3"),
      Syntax("(1))", "1:4"),
      Syntax("xor", "1:1"),
      Syntax("div", "1:1"),
      Syntax("1+mod", "1:3"),
  });
  // Checked apart from the table because -0 == 0 holds; only the sign bit shows that the minus was
  // kept.
  Evaluator negativeZero = Configured("-0");
  negativeZero.Calculate();
  EXPECT_TRUE(std::signbit(negativeZero.Result()));
}

TEST(Evaluator, TokensAndTheirErrors) {
  ExpectCases({
      Ok("1.5E+2", 150),
      Ok("1e5", 100000),
      Ok(".5", 0.5),
      Ok("2.e1", 20),
      Ok("12e-1", 1.2),
      Ok("$123456789", 0x23456789),  // the last eight digits count
      Ok("$7fffffff", 2147483647),
      Ok("0x1", 1),
      Ok("\t1 +\n2\r", 3),
      Ok("%0", 0),
      Ok("%00", 0),
      Syntax("2e", "1:1"),
      Syntax("2e+", "1:1"),
      Syntax(".", "1:1"),
      Syntax("$", "1:1"),
      Syntax("$g", "1:1"),
      Syntax("0x", "1:1"),
      Syntax("0X1", "1:2"),
      Syntax("1.2.3", "1:4"),  // 1.2 followed by .3
      Syntax("1 # 2", "1:3"),
      Syntax("{1}", "1:1"),
      Syntax("1;", "1:2"),
      Syntax("%", "1:1"),
      Syntax("%99999999999999999999", "1:1"),
      Syntax("1\x01+1", "1:2"),  // the end marker inside the text ends nothing early
      Syntax("\xEF\xE8", "1:1"),  // a Cyrillic name is never a built-in
      Syntax("\xA8", "1:1"),      // Ё is no letter of names
      Syntax("1\r2", "2:1"),
      Syntax("1\n2", "1:3"),  // a line feed alone starts no line
      Syntax("1\r\r\n\n2", "3:2"),
  });
}

// A number alone in brackets must give the same values and error places as any other bracket,
// including when the closing bracket is absent or more text follows. The last case passes a length
// of 4, since a string built from the bare literal would end at the zero byte and leave a valid
// formula "1".
TEST(Evaluator, BracketsRoundNumbersWordsAndStrayBytes) {
  ExpectCases({
      Ok("(7)", 7),
      Ok("-(007)*2", -14),
      Ok("( 7 )", 7),
      Ok("(123456789012345)", 123456789012345),  // fifteen digits
      Ok("(9007199254740993)", 9007199254740992),  // sixteen: read as a text, rounded
      Ok("(1e3)", 1000),
      Syntax("(7)8", "1:4"),
      Syntax("(7", "1:3"),
      Syntax("(7]", "1:3"),
      Fails("(7)/(0)", "1:8"),
      Ok("2 Mod 3 xOr 0", 1),
      Syntax("1 an 1", "1:3"),  // a name that begins like a word
      Syntax("1 ORR 1", "1:3"),
      Syntax("not", "1:4"),
      Syntax(std::string("1\0+1", 4), "1:2"),
  });
}

// A missing argument is reported at the bracket found where a comma was due, and one too many at
// the comma before it: log(2) stops at 1:6, log(2, 8, 1) at 1:9. The base of log comes first, so
// log(2, 8) is 3. With a step of 2, floor(7, 2) is 6, ceil(7, 2) is 8, and trunc(-7, 2) goes
// towards zero to -6.
TEST(Evaluator, FunctionForms) {
  ExpectCases({
      Syntax("sin(1, 2)", "1:6"),
      Syntax("log(2)", "1:6"),
      Syntax("log(2, 8, 1)", "1:9"),
      Syntax("atan(1 2)", "1:8"),
      Syntax("min()", "1:5"),
      Syntax("round(1, 2, 3)", "1:11"),
      Syntax("sin", "1:4"),
      Syntax("sqrt(4", "1:7"),
      Ok("max(1, 5, 3, 5)", 5),
      Ok("min(2, 2)", 2),
      Ok("sqr(3)", 9),
      Ok("sqrt(16)", 4),
      Ok("abs(-2)", 2),
      Ok("sign(-3)", -1),
      Ok("sign(0.5)", 1),
      Ok("exp(0)", 1),
      Ok("ch(0)", 1),
      Ok("sh(0)", 0),
      Ok("th(0)", 0),
      Ok("arcsh(0)", 0),
      Ok("arcch(1)", 0),
      Ok("arcth(0)", 0),
      Ok("lg(1000)", 3),
      Ok("ln(1)", 0),
      Ok("arccos(1)", 0),
      Ok("arcsin(1)", std::numbers::pi / 2),
      Ok("arctg(1)", std::numbers::pi / 4),
      Ok("arcctg(0)", std::numbers::pi / 2),
      Ok("odd(-3)", 1),
      Ok("even(2.5)", 1),  // 2.5 rounds to 2
      Ok("frac(1e19)", 0),  // frac never converts to an integer
      Ok("frac(7, 2)", 1),
      Ok("round(-2.5)", -2),
      Ok("floor(7, 2)", 6),
      Ok("ceil(7, 2)", 8),
      Ok("ceil(2)", 2),
      Ok("trunc(-7, 2)", -6),
  });
}

// The limit on integer conversions applies to the value actually converted: floor(1, 1e-19) has
// small arguments, but 1 divided by the step is 1e19, which is beyond 2^63. The limit is the same
// on both sides, so -2^63 is refused as an exponent although a signed 64-bit integer could hold
// it. Overflow in a sum is caught at once: 1e308+1e308 > 0 stops at the ">" and never yields a
// comparison.
TEST(Evaluator, EvaluationErrorsAtTheTokenCurrentWhenTheStepRan) {
  ExpectCases({
      Fails("1 mod 0", "1:8"),
      Fails("ctg(0)", "1:6"),
      Fails("ctg(1e19)", "1:9"),  // sine and cosine are 0 there: 0/0
      Fails("cth(0)", "1:6"),
      Fails("arcth(1)", "1:8"),
      Fails("arcch(0.5)", "1:10"),
      Fails("lg(0)", "1:5"),
      Fails("ln(-1)", "1:6"),
      Fails("log(2, -1)", "1:10"),
      Fails("ch(-800)", "1:8"),  // e^-800 is 0 as a double, and 1/0 fails
      Fails("sh(710)", "1:7"),
      Fails("0^(0-1)", "1:8"),
      Fails("(-2)^0.5", "1:9"),
      Fails("2^1e4", "1:6"),
      Fails("10^400", "1:7"),
      Fails("1e300*1e300", "1:12"),
      Fails("1e308+1e308 > 0", "1:13"),
      Fails("-1e308-1e308", "1:13"),
      Fails("1e308/1e-10", "1:12"),
      Fails("99999999999999999999" + std::string(300, '9'), "1:1"),
      Fails("1" + std::string(400, '0') + "e-400", "1:1"),  // the digits overflow before the exponent
      Fails("1" + std::string(400, '0') + "e-99999", "1:1"),
      // Conversions to a 64-bit integer of magnitude 2^63 or more.
      Fails("1e19 div 2", "1:11"),
      Fails("2 mod (0-1e19)", "1:15"),
      Fails("1e19 & 1", "1:9"),
      Fails("1 << 1e19", "1:10"),
      Fails("~1e19", "1:6"),
      Fails("2^1e19", "1:7"),
      Fails("2^(-9223372036854775808)", "1:25"),
      Fails("odd(1e19)", "1:9"),
      Fails("even(-1e19)", "1:11"),
      Fails("trunc(1e19)", "1:11"),
      Fails("round(1e19)", "1:11"),
      Fails("floor(1, 1e-19)", "1:15"),
      Fails("ceil(-1e19)", "1:11"),
      Ok("1 div 9223372036854774784", 0),  // the greatest double below 2^63
      // An exponent whose low 32 bits do not give it back takes the e^(b ln 2 log2 a) road.
      Fails("2^4294967296", "1:13"),
      Fails("(-2)^4294967296", "1:16"),
  });
}

TEST(Evaluator, DegreesAndTheTranscendentalsWithinRounding) {
  Evaluator evaluator = Configured("");
  evaluator.SetAngleUnit(1);
  const struct {
    const char* formula;
    double value;
  } cases[] = {
      {"sin(90)", 1}, {"cos(180)", -1}, {"arctg(1)", 45}, {"atan(1, 1)", 45}, {"arcsin(0.5)", 30},
      {"tg(45)", 1},  {"ctg(45)", 1},   {"arcctg(-1)", 135},
  };
  // One evaluator takes all the formulas in turn, so the angle unit set once has to survive each
  // SetFormula.
  for (const auto& c : cases) {
    evaluator.SetFormula(c.formula);
    evaluator.Calculate();
    ASSERT_EQ(evaluator.ErrorCode(), kOk) << c.formula;
    // Converting between degrees and radians rounds, so these results are compared within a
    // tolerance and not exactly.
    EXPECT_NEAR(evaluator.Result(), c.value, 1e-13) << c.formula;
  }
  // The unit may be switched back on a used evaluator. arcctg lies between 0 and pi, so for -1 it
  // gives 3*pi/4, the 135 degrees of the table above, and not -pi/4.
  evaluator.SetAngleUnit(0);
  evaluator.SetFormula("arcctg(-1)");
  evaluator.Calculate();
  EXPECT_NEAR(evaluator.Result(), 3 * std::numbers::pi / 4, 1e-15);
}

// Two things are kept apart here: Result() holds the last good value even after a failure, while
// %0 falls back to the default as soon as the previous calculation failed.
TEST(Evaluator, PercentZeroReadsTheLastGoodResultOrTheDefaultAfterAFailure) {
  Evaluator evaluator = Configured("%0+1");
  evaluator.SetDefaultValue(7);
  // No result exists yet, so %0 is the default 7 and the sum is 8. The second run reads that 8 and
  // gives 9.
  evaluator.Calculate();
  EXPECT_EQ(evaluator.Result(), 8);
  evaluator.Calculate();
  EXPECT_EQ(evaluator.Result(), 9);
  evaluator.SetFormula("%0/0");
  evaluator.Calculate();
  EXPECT_EQ(evaluator.ErrorCode(), kEvaluation);
  EXPECT_EQ(evaluator.Result(), 9);  // kept after a failure
  // An offset from 0, unlike the places: "%0/0" has four characters, so 4 is the end marker, whose
  // length is 1.
  EXPECT_EQ(evaluator.TokStart(), 4);
  EXPECT_EQ(evaluator.TokLen(), 1);
  evaluator.SetFormula("%0");
  // Result() still holds 9 at this point, but the division by zero came last, so %0 reads 7. The
  // success then clears the error token.
  evaluator.Calculate();
  EXPECT_EQ(evaluator.Result(), 7);
  EXPECT_EQ(evaluator.TokStart(), -1);
  EXPECT_EQ(evaluator.TokLen(), 0);
}

TEST(Evaluator, FaultFlagsLeftByEarlierStepsAreNoFailure) {
  // Floating-point exception flags stay set until something clears them. Raised here beforehand,
  // they would make every case fail if a calculation judged itself by flags it had not raised.
  std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
  ExpectCases({
      Ok("1+1", 2),
      Ok("1e-99999+1", 1),  // reading this literal overflows a power of ten on the way to 0
      Ok("1e-5000*1e300", 0),
  });
}

// 256 open brackets are allowed and the 257th is an evaluation error at that bracket. With "abs("
// the bracket is the fourth character of each repeat, so the 257th stands at 256*4 + 4 = 1028;
// with "-(" it is at 257*2 = 514. The 100000 brackets have no closing ones, yet the depth is
// reported first.
TEST(Evaluator, DeepNestingFailsAtTheBracketBeyondTheLimit) {
  // Adds one ")" per repeat, so the opening text must contain exactly one bracket for the result
  // to balance.
  const auto nested = [](int depth, const std::string& open) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += "1";
    text += std::string(static_cast<std::size_t>(depth), ')');
    return text;
  };
  ExpectCases({
      Ok(nested(256, "("), 1),
      Fails(nested(257, "("), "1:257"),
      Fails(std::string(100000, '('), "1:257"),
      Ok(nested(256, "abs("), 1),
      Fails(nested(300, "abs("), "1:1028"),  // the 257th "(" after "abs"
      Fails(nested(257, "-("), "1:514"),
  });
}

TEST(Evaluator, TextsBeyond32767CharactersKeepTruePlaces) {
  std::string sum = "1";
  for (int i = 0; i < 20000; ++i) sum += "+1";
  std::string lines;
  for (int i = 0; i < 40000; ++i) lines += "1+\r\n";
  ExpectCases({
      Ok(sum, 20001),
      Syntax(sum + "+*", "1:40003"),
      Fails(sum + "/0+1", "1:40004"),
      Syntax(lines + "*", "40001:1"),
  });
  Evaluator evaluator = Configured(sum + " $");
  evaluator.Calculate();
  // The offset counts from 0: 40001 characters of sum and one blank come before the "$".
  EXPECT_EQ(evaluator.TokStart(), 40002);
}

// Pins of the tests: a value pin that answers through a function and counts its pulls.
struct Source final : Element {
  // Works on the record in place: it arrives holding the request, such as call arguments or a
  // name, and leaves holding the answer.
  std::function<void(TData&)> Answer;
  int Pulls = 0;
  void vValue(TData& record, std::uint16_t) {
    // Counted before answering, so Answer sees 1 during the first pull, and a pull that throws is
    // counted too.
    ++Pulls;
    Answer(record);
  }
  // The link is bound to this object's address, so the Source must stay alive and in place while
  // an evaluator can still pull it.
  EventLink Link() { return MakeLink<&Source::vValue>(0, this); }
};

// An array of three items, 100 to 102, that notes the indexes it is asked for.
struct Items final : ArrayAccess {
  std::vector<TData> Asked;
  bool Lookup(const TData& index, TData& result) override {
    // Noted before the range check, so refused indexes are recorded as well.
    Asked.push_back(index);
    if (index.RealValue < 0 || index.RealValue >= 3) return false;
    // The index arrives with its fraction and is cut here: 2.5 gives item 102.
    SetReal(result, 100 + std::floor(index.RealValue));
    return true;
  }
};

struct Grid final : MatrixAccess {
  TData Lookup(std::int32_t first, std::int32_t second) override {
    TData item;
    // The tens digit shows the first index and the units digit the second, so swapped indexes
    // would be noticed. A negative first index leaves the record empty, which stands for no such
    // item.
    if (first >= 0) SetReal(item, first * 10 + second);
    return item;
  }
};

class ArgumentPins : public ::testing::Test {
 protected:
  // Runtime state is reset on both sides of a test so that pins and links of one cannot affect
  // another; dispatch has to be enabled after the reset.
  void SetUp() override {
    ResetRuntime();
    EnableDispatch();
  }
  void TearDown() override { ResetRuntime(); }

  // Sets the formula, calculates and returns the result. Pins and the event value are left as the
  // test set them. EXPECT is used since ASSERT cannot appear in a function that returns a value.
  static double Value(Evaluator& evaluator, std::string_view formula) {
    evaluator.SetFormula(formula);
    evaluator.Calculate();
    EXPECT_EQ(evaluator.ErrorCode(), kOk) << formula << " stopped at " << evaluator.ErrorPlace();
    return evaluator.Result();
  }
  // "syntax 1:5", "evaluation 1:5", or "no error".
  static std::string Stop(Evaluator& evaluator, std::string_view formula) {
    evaluator.SetFormula(formula);
    evaluator.Calculate();
    if (evaluator.ErrorCode() == kOk) return "no error";
    return (evaluator.ErrorCode() == kSyntax ? "syntax " : "evaluation ") + evaluator.ErrorPlace();
  }
};

TEST_F(ArgumentPins, UnconnectedPinsTakeTheEventValueOneItemEachInReadingOrder) {
  Evaluator evaluator = Configured("", 2);
  TData second;
  SetInteger(second, 20);
  TData first;
  SetInteger(first, 10);
  // The chain is held by pointer, so second must outlive the calculation that reads it.
  first.Next = &second;

  evaluator.EventData = first;
  // Items go out in the order the pins appear in the text, not by pin number: %2 comes first and
  // takes 10, %1 takes 20, and 10 - 20 is -10.
  EXPECT_EQ(Value(evaluator, "%2-%1"), -10);
  // Both items were taken, so nothing is left in the event value.
  EXPECT_TRUE(IsNull(evaluator.EventData));

  SetInteger(evaluator.EventData, 5);
  EXPECT_EQ(Value(evaluator, "%1+%1"), 10);  // the second %1 is the kept value
  SetInteger(evaluator.EventData, 5);
  EXPECT_EQ(Value(evaluator, "%1+%2"), 5);  // %2 finds nothing left and reads 0
  SetText(evaluator.EventData, "2.5");
  EXPECT_EQ(Value(evaluator, "%1*2"), 5);
}

// An item is read as a real of its kind, alike in the first reading of a
// text and in the replays of it that follow.
TEST_F(ArgumentPins, EachKindOfItemReadsAsARealInReadingAndReplay) {
  const auto real = [](double x, std::uint8_t flags = 0) {
    TData item;
    SetReal(item, x);
    item.Kind |= flags;
    return item;
  };
  const auto text = [](const char* digits) {
    TData item;
    SetText(item, digits);
    return item;
  };
  TData integer;
  SetInteger(integer, -7);
  const struct {
    TData item;
    std::string outcome;
  } cases[] = {
      {integer, "= -14"},
      {real(2.5), "= 5"},
      {real(-0.0), "= -0"},
      {text("2.5"), "= 5"},
      {real(2.5, ForwardFlag), "= 0"},  // a record still forwarded carries no value
      {TData{}, "= 0"},
      {real(std::numeric_limits<double>::infinity()), "evaluation 1:3"},
      {text("1e999"), "evaluation 1:3"},
  };
  for (const auto& c : cases) {
    Evaluator evaluator = Configured("%1*2", 1);
    // The first pass reads the text and the later ones can replay that reading; all three must
    // agree.
    for (int pass = 0; pass < 3; ++pass) {
      // Set again in each pass because the calculation takes the item out.
      evaluator.EventData = c.item;
      evaluator.Calculate();
      char shown[40];
      // The %g format prints -0 with its sign, which a numeric comparison with 0 would miss.
      std::snprintf(shown, sizeof shown, "= %g", evaluator.Result());
      EXPECT_EQ(evaluator.ErrorCode() == kOk ? std::string(shown)
                                             : "evaluation " + evaluator.ErrorPlace(),
                c.outcome)
          << "pass " << pass;
    }
  }
}

TEST_F(ArgumentPins, APlainReferenceReadsItsPinOncePerCalculation) {
  Evaluator evaluator = Configured("", 1);
  Source source;
  source.Answer = [](TData& record) { SetReal(record, 3); };
  evaluator.dArg(1) = source.Link();
  // 3*3 + 3 is 12, with all three references served by a single pull.
  EXPECT_EQ(Value(evaluator, "%1*%1+%1"), 12);
  EXPECT_EQ(source.Pulls, 1);
  // The same formula calculated again pulls anew, so a pin's value is kept within one calculation
  // and not beyond it.
  evaluator.Calculate();
  EXPECT_EQ(source.Pulls, 2);
}

TEST_F(ArgumentPins, ArrayItems) {
  Evaluator evaluator = Configured("", 2);
  Items items;
  Source arrays;
  arrays.Answer = [&](TData& record) { SetArray(record, &items); };
  Source numbers;
  numbers.Answer = [](TData& record) { SetReal(record, 1); };
  evaluator.dArg(1) = arrays.Link();
  evaluator.dArg(2) = numbers.Link();

  // 102 + 100. The index 2.5 reaches the accessor unrounded, as the checks on Asked confirm.
  EXPECT_EQ(Value(evaluator, "%1[2.5] + %1[0]"), 202);
  ASSERT_EQ(items.Asked.size(), 2U);
  EXPECT_EQ(items.Asked[0].Kind, KindReal);
  EXPECT_EQ(items.Asked[0].RealValue, 2.5);
  EXPECT_EQ(arrays.Pulls, 2);  // items are asked for at every occurrence
  EXPECT_EQ(Stop(evaluator, "%1[9]"), "evaluation 1:5");
  EXPECT_EQ(Stop(evaluator, "%2[1]"), "evaluation 1:5");  // no accessor
  EXPECT_EQ(Stop(evaluator, "%1[1 2]"), "syntax 1:6");
  EXPECT_EQ(Stop(evaluator, "%1[]"), "syntax 1:4");
}

TEST_F(ArgumentPins, MatrixItems) {
  Evaluator evaluator = Configured("", 2);
  Grid grid;
  Items items;
  Source matrices;
  matrices.Answer = [&](TData& record) { SetMatrix(record, &grid); };
  Source arrays;
  arrays.Answer = [&](TData& record) { SetArray(record, &items); };
  evaluator.dArg(1) = matrices.Link();
  evaluator.dArg(2) = arrays.Link();

  // 1.5 becomes 2 and 3.5 becomes 4, so the grid answers 2*10 + 4.
  EXPECT_EQ(Value(evaluator, "%1[1.5, 3.5]"), 24);  // indexes rounded, ties to even
  // 4294967298 is 2^32 + 2, so the first index is 2 and the item 2*10 + 1.
  EXPECT_EQ(Value(evaluator, "%1[4294967298, 1]"), 21);  // their low 32 bits
  EXPECT_EQ(Stop(evaluator, "%2[1, 2]"), "evaluation 1:5");  // no accessor: at the ","
  EXPECT_EQ(Stop(evaluator, "%1[-1, 2]"), "evaluation 1:9");  // no item: at the "]"
  EXPECT_EQ(Stop(evaluator, "%1[1, 1e19]"), "evaluation 1:11");
  EXPECT_EQ(Stop(evaluator, "%1[1, 2, 3]"), "syntax 1:8");
}

// The first argument sits in the record itself and the rest hang from it through Next, in the
// order written. The answer replaces the record, and a null answer is an evaluation error at the
// closing bracket.
TEST_F(ArgumentPins, CallsHandTheirArgumentsAsAChainOfReals) {
  Evaluator evaluator = Configured("", 2);
  std::vector<std::vector<double>> requests;
  Source adder;
  adder.Answer = [&](TData& record) {
    std::vector<double> request;
    double sum = 0;
    for (const TData* item = &record; item; item = item->Next) {
      EXPECT_EQ(item->Kind, KindReal);
      request.push_back(item->RealValue);
      sum += item->RealValue;
    }
    requests.push_back(request);
    if (sum < 0) {
      SetNull(record);  // no answer
    } else {
      SetReal(record, sum);
    }
  };
  evaluator.dArg(1) = adder.Link();

  EXPECT_EQ(Value(evaluator, "%1(1, 2, 3) + %1(4)"), 10);
  // Each call makes its own request, unlike a plain %1, which is read once per calculation.
  EXPECT_EQ(requests, (std::vector<std::vector<double>>{{1, 2, 3}, {4}}));
  EXPECT_EQ(Stop(evaluator, "%1(0-1)"), "evaluation 1:7");
  EXPECT_EQ(Stop(evaluator, "%2(1)"), "evaluation 1:5");  // unconnected: no source
  EXPECT_EQ(Stop(evaluator, "%1(1, 1/0)"), "evaluation 1:10");  // the chain so far is freed
  EXPECT_EQ(Stop(evaluator, "%1(1; 2)"), "syntax 1:5");
}

TEST_F(ArgumentPins, UnknownNamesAreAskedOfTheNamePin) {
  Evaluator evaluator = Configured("", 2);
  std::vector<std::string> asked;
  Source names;
  // The request is the name as text, followed by the call's arguments as a chain; a bare name has
  // none.
  names.Answer = [&](TData& record) {
    EXPECT_EQ(record.Kind, KindText);
    asked.push_back(record.Text.str());
    double product = 1;
    for (const TData* item = record.Next; item; item = item->Next) product *= item->RealValue;
    if (record.Text == "foo") {
      SetReal(record, 7);
    } else if (record.Text == "Bar") {
      // Answers as text to show that it is converted: "6.000000" reads as 6, and 7 + 6 is 13.
      SetText(record, ByteString(std::to_string(product)));
    } else {
      // A null answer means the name is unknown. That is a syntax error at the start of the name,
      // even though the arguments after it have been read.
      SetNull(record);
    }
  };
  evaluator.dArg(2) = names.Link();
  evaluator.NamePin = 2;

  EXPECT_EQ(Value(evaluator, "foo + Bar(2, 3)"), 13);
  EXPECT_EQ(asked, (std::vector<std::string>{"foo", "Bar"}));  // as typed
  EXPECT_EQ(Stop(evaluator, "1 + baz(1, 2)"), "syntax 1:5");  // back at the name
  EXPECT_EQ(Stop(evaluator, "1 + baz"), "syntax 1:5");
  EXPECT_EQ(Stop(evaluator, "%2"), "syntax 1:1");  // the name pin is no argument
  EXPECT_EQ(Value(evaluator, "%1 + PI + Sin(0)"), std::numbers::pi);  // built-ins first
  // There are two pins, so number 3 names none, and unknown names have nobody to ask.
  evaluator.NamePin = 3;
  EXPECT_EQ(Stop(evaluator, "foo"), "syntax 1:1");
}

TEST_F(ArgumentPins, AnotherEvaluatorsFailurePassedOnFailsTheCalculation) {
  Evaluator evaluator = Configured("", 1);
  std::int32_t code = 1;
  Source failing;
  failing.Answer = [&](TData& record) {
    SetNull(record);
    // A null record with exactly this text carries a failure, and IntValue its code: 1 gives an
    // evaluation error and 0 a syntax error. The place is this evaluator's own, the "+" after %1.
    record.Text = "MathParse Exception";
    record.IntValue = code;
  };
  evaluator.dArg(1) = failing.Link();
  EXPECT_EQ(Stop(evaluator, "%1 + 1"), "evaluation 1:4");
  code = 0;
  EXPECT_EQ(Stop(evaluator, "%1 + 1"), "syntax 1:4");
}

TEST_F(ArgumentPins, WhateverAPulledPinRaisesIsAnEvaluationError) {
  Evaluator evaluator = Configured("", 1);
  Source throwing;
  // The exception must not leave Calculate; it becomes an error at the token after the reference,
  // or at the closing bracket of a call.
  throwing.Answer = [](TData&) { throw std::runtime_error("source failed"); };
  evaluator.dArg(1) = throwing.Link();
  EXPECT_EQ(Stop(evaluator, "2 * %1"), "evaluation 1:7");
  EXPECT_EQ(Stop(evaluator, "2 * %1(5)"), "evaluation 1:9");
}

TEST_F(ArgumentPins, FaultFlagsLeftByAPinAreNoFailure) {
  Evaluator evaluator = Configured("", 1);
  Source sloppy;
  sloppy.Answer = [](TData& record) {
    std::feraiseexcept(FE_INVALID | FE_DIVBYZERO | FE_OVERFLOW);
    SetReal(record, 2);
  };
  evaluator.dArg(1) = sloppy.Link();
  // 2*3 + 2: both the plain reference and the call raise the flags, and neither counts as a
  // failure.
  EXPECT_EQ(Value(evaluator, "%1 * 3 + %1(1)"), 8);
}

TEST_F(ArgumentPins, ANewFormulaSetWhileAPinIsPulledTakesEffectNextTime) {
  Evaluator evaluator = Configured("", 1);
  Source meddling;
  meddling.Answer = [&](TData& record) {
    // Replaces the text while it is being read. The running calculation must finish with the old
    // one, 1 + 100 + 1000, and the next one gives 5.
    evaluator.SetFormula("5");
    SetReal(record, 1);
  };
  evaluator.dArg(1) = meddling.Link();
  EXPECT_EQ(Value(evaluator, "%1 + 100 + 1000"), 1101);
  evaluator.Calculate();
  EXPECT_EQ(evaluator.Result(), 5);
}

TEST_F(ArgumentPins, ArgumentNumbersWithLeadingZerosOrTooManyDigits) {
  Evaluator evaluator = Configured("", 1);
  Source source;
  source.Answer = [](TData& record) { SetReal(record, 3); };
  evaluator.dArg(1) = source.Link();
  EXPECT_EQ(Value(evaluator, "%0001 * %01"), 9);
  // %0001 and %01 are the same pin, so they share one pull.
  EXPECT_EQ(source.Pulls, 1);
  EXPECT_EQ(Stop(evaluator, "2 + %18446744073709551617"), "syntax 1:5");  // 2^64 + 1 is no pin 1
}

TEST_F(ArgumentPins, FormulasSetWhileAReadingGoesOnWaitForTheNextCalculation) {
  Evaluator evaluator = Configured("", 1);
  Source meddling;
  meddling.Answer = [&](TData& record) {
    // Without this condition the nested Calculate, which pulls this pin again, would recurse
    // without end. The second pull just answers 1, so the inner result is 1 + 10 = 11, and the
    // outer calculation still ends with its own text at 1101.
    if (meddling.Pulls == 1) {
      evaluator.SetFormula("%1 + 10");
      evaluator.Calculate();  // reads the formula just set, and pulls again
      EXPECT_EQ(evaluator.Result(), 11);
      evaluator.SetFormula("7");
    }
    SetReal(record, 1);
  };
  evaluator.dArg(1) = meddling.Link();
  EXPECT_EQ(Value(evaluator, "%1 + 100 + 1000"), 1101);
  // The text set last is the one kept, returned with its end marker.
  EXPECT_EQ(evaluator.Formula(), "7\x01");
  evaluator.Calculate();
  EXPECT_EQ(evaluator.Result(), 7);

  evaluator.SetFormula("1+2+3+4+5+6");
  // The first three characters leave the old end marker out, and setting them adds exactly one
  // again.
  evaluator.SetFormula(evaluator.Formula().substr(0, 3));  // a part of the formula itself
  EXPECT_EQ(evaluator.Formula(), "1+2\x01");
  evaluator.Calculate();
  EXPECT_EQ(evaluator.Result(), 3);
}

TEST_F(ArgumentPins, ValuesBeyondTheDoubleRangeFailAsTheyAreRead) {
  Evaluator evaluator = Configured("", 2);
  TData answer;
  Source source;
  // Answers with whatever the variable holds at the time, so the cases below change it without
  // linking again.
  source.Answer = [&](TData& record) { record = answer; };
  Items items;
  Source arrays;
  arrays.Answer = [&](TData& record) { SetArray(record, &items); };
  evaluator.dArg(1) = source.Link();
  evaluator.dArg(2) = arrays.Link();

  SetText(answer, "1e999");
  EXPECT_EQ(Stop(evaluator, "%1 + 1"), "evaluation 1:4");
  EXPECT_EQ(Stop(evaluator, "%1(2)"), "evaluation 1:5");
  SetReal(answer, std::numeric_limits<double>::quiet_NaN());
  // NaN is refused as it is read, at the "=", before the comparison could turn it into an ordinary
  // 0.
  EXPECT_EQ(Stop(evaluator, "%1 = %1"), "evaluation 1:4");
  SetReal(answer, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Stop(evaluator, "0 * %1"), "evaluation 1:7");
  evaluator.NamePin = 1;
  // The name pin's answers meet the same range check, for a call at its closing bracket and for a
  // bare name at the token after it.
  EXPECT_EQ(Stop(evaluator, "abc(1) + 1"), "evaluation 1:6");
  EXPECT_EQ(Stop(evaluator, "abc + 1"), "evaluation 1:5");
  SetText(answer, "1e308");
  EXPECT_EQ(Value(evaluator, "abc"), 1e308);
}

}  // namespace
}  // namespace vostrel
