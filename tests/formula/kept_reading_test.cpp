// An evaluator replays the steps of its last reading where the text is the
// same or differs only inside number literals. Each test runs a succession of
// calculations on an evaluator that keeps its readings and on one that reads
// every text afresh: both must give the same outcome, bit for bit, with the
// same error place, %0 and event value left, and that outcome must be the
// one expected.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "formula/evaluator.h"
#include "runtime/dispatch.h"

namespace vostrel {
namespace {

// "= value", "syntax L:C" or "evaluation L:C".
std::string Outcome(const Evaluator& evaluator) {
  if (evaluator.ErrorCode() == 0) return "syntax " + evaluator.ErrorPlace();
  if (evaluator.ErrorCode() == 1) return "evaluation " + evaluator.ErrorPlace();
  char text[32];
  std::snprintf(text, sizeof text, "= %.17g", evaluator.Result());
  return text;
}

std::uint64_t Bits(double x) {
  std::uint64_t bits = 0;
  std::memcpy(&bits, &x, sizeof bits);
  return bits;
}

// One calculation: the formula set before it (none: the same text stays),
// the event value's items, and the outcome expected.
struct Pass {
  const char* formula;
  std::string outcome;
  std::vector<TData> event = {};
};

TData Real(double x) {
  TData item;
  SetReal(item, x);
  return item;
}

TData Text(const char* text) {
  TData item;
  SetText(item, text);
  return item;
}

class KeptReading : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetRuntime();
    EnableDispatch();
    for (Evaluator* evaluator : {&kept, &fresh}) {
      evaluator->SetArgCount(2);
      evaluator->SetFormula("");
      evaluator->SetDefaultValue(0.5);
      evaluator->SetAngleUnit(0);
    }
    fresh.KeepsReading = false;
  }
  void TearDown() override { ResetRuntime(); }

  void Calculate(std::vector<TData> event) {
    for (std::size_t i = 0; i + 1 < event.size(); ++i) event[i].Next = &event[i + 1];
    for (Evaluator* evaluator : {&kept, &fresh}) {
      evaluator->EventData = event.empty() ? TData{} : event.front();
      evaluator->Calculate();
    }
    ASSERT_EQ(kept.ErrorCode(), fresh.ErrorCode());
    EXPECT_EQ(Bits(kept.Result()), Bits(fresh.Result()));
    EXPECT_EQ(kept.TokStart(), fresh.TokStart());
    EXPECT_EQ(kept.TokLen(), fresh.TokLen());
    EXPECT_EQ(kept.EventData.Kind, fresh.EventData.Kind);
    EXPECT_EQ(kept.EventData.Next, fresh.EventData.Next);
    EXPECT_EQ(kept.EventData.IntValue, fresh.EventData.IntValue);
    EXPECT_EQ(Bits(kept.EventData.RealValue), Bits(fresh.EventData.RealValue));
    EXPECT_EQ(kept.EventData.Text, fresh.EventData.Text);
  }

  void Run(const std::vector<Pass>& passes) {
    for (const Pass& pass : passes) {
      if (pass.formula) {
        kept.SetFormula(pass.formula);
        fresh.SetFormula(pass.formula);
      }
      Calculate(pass.event);
      EXPECT_EQ(Outcome(kept), pass.outcome) << (pass.formula ? pass.formula : "(the same text)");
    }
  }

  Evaluator kept;
  Evaluator fresh;
};

// Texts that differ from the one read before only inside number literals,
// and texts where a changed literal is no longer a literal alone.
TEST_F(KeptReading, ChangedNumbersReadAsAFreshReadingDoes) {
  Run({
      {"128*sin(((1-(0)/(256))*(0)+((0)/(256))*(2*pi))) + 128", "= 128"},
      {"128*sin(((1-(64)/(256))*(0)+((64)/(256))*(2*pi))) + 128", "= 256"},
      {"128*sin(((1-(128)/(256))*(0)+((128)/(256))*(2*pi))) + 128", "= 128.00000000000003"},
      {"(9)/(2)", "= 4.5"},
      {"(10)/(0)", "evaluation 1:9"},  // longer, and failing after the change
      {"(10)/(4)", "= 2.5"},
      {"(10)/(1e999)", "evaluation 1:7"},  // beyond the double range, at the literal
      {"(10)/(1e-400)", "evaluation 1:14"},  // 0
      {"(10)/(4.)", "= 2.5"},
      {"(10)/(4e)", "syntax 1:7"},
      {"(10)/(0x4)", "= 2.5"},  // a hexadecimal number now
      {"(10)/(0x)", "syntax 1:7"},
      {"(10)/(4.5.5)", "syntax 1:10"},
      {"(10)/(4 5)", "syntax 1:9"},
      {"(10)/(4)+1", "= 3.5"},  // more text after the literal
      {"7 div.6", "= 7"},
      {"7 div6", "syntax 1:3"},  // the word and the digits make one name
      {"7 div.6", "= 7"},
      {"7 div.25", "evaluation 1:9"},  // .25 rounds to 0
      {"1+\r\n(5)/0", "evaluation 2:6"},
      {"1+\r\n(10)/0", "evaluation 2:7"},
  });
}

// Changed literals with more text after them than before, read eight bytes
// at a time where they are whole numbers of up to seven digits, and by the
// token reader where they are not.
TEST_F(KeptReading, ChangedNumbersInLongerTexts) {
  Run({
      {"(7)/(2) + 1 - 1 + 0*1234", "= 3.5"},
      {"(1234567)/(2) + 1 - 1 + 0*1234", "= 617283.5"},
      {"(12345678)/(2) + 1 - 1 + 0*1234", "= 6172839"},  // eight digits
      {"(123456789012345)/(2) + 1 - 1 + 0*1234", "= 61728394506172.5"},
      {"(1234567890123456)/(2) + 1 - 1 + 0*1234", "= 617283945061728"},  // sixteen
      {"(7.5)/(2) + 1 - 1 + 0*1234", "= 3.75"},
      {"(7e1)/(2) + 1 - 1 + 0*1234", "= 35"},
      {"(7E1)/(2) + 1 - 1 + 0*1234", "= 35"},
      {"(0x7)/(2) + 1 - 1 + 0*1234", "= 3.5"},
      {"(07)/(2) + 1 - 1 + 0*1234", "= 3.5"},
      {"(7)/(2) + 1 - 1 + 0*1234", "= 3.5"},
      {"(7)/(2) + 1 - 1 + 0*1234 ", "= 3.5"},  // a blank more at the end
      {"(7)/(2) + 1 - 1 + 0*1234", "= 3.5"},
      {"(7)/(2) + 1 - 1 + 0*12345", "= 3.5"},  // the last literal longer
      {"(7)/(2) + 1 - 1 + 0*1234+", "syntax 1:26"},
      {"(7)/(0) + 1 - 1 + 0*1234", "evaluation 1:9"},
      {"(8)/(0) + 1 - 1 + 0*1234", "evaluation 1:9"},
      {"(8)/(2) + 1 - 1 + 0*1234", "= 4"},
      {"(8)/(2) + 1 - 1 + 0*.1234", "= 4"},  // a point where a digit was
  });
}

// Texts of the same length that change the literals the last text changed,
// as the formula group's texts do from value to value: each change of those
// literals alone is read as a whole number over the same place; anything
// else (another byte changed too, a literal that is no whole number now, a
// literal that would run on into what follows it) reads as a fresh reading
// does.
TEST_F(KeptReading, TheLiteralsThatChangedLastTimeChangeAgain) {
  Run({
      {"128*sin(((1-(10)/(256))*(0)+((10)/(256))*(2*pi))) + 128", "= 159.10146302761777"},
      {"128*sin(((1-(11)/(256))*(0)+((11)/(256))*(2*pi))) + 128", "= 162.139232956787"},
      {"128*sin(((1-(12)/(256))*(0)+((12)/(256))*(2*pi))) + 128", "= 165.15643868857117"},
      {"128*sin(((1-(99)/(256))*(0)+((64)/(256))*(2*pi))) + 128", "= 256"},  // each its own number
      {"128*sin(((1-(64)/(256))*(0)+((64)/(256))*(2*pi))) - 128", "= 0"},  // an operator changed too
      {"128*sin(((1-(65)/(256))*(0)+((65)/(256))*(2*pi))) - 128", "= -0.038551206885856004"},
      {"128*sin(((1-(66)/(256))*(0)+((66)/(256))*(2*pi))) - 128", "= -0.15418160573793216"},
      {"128*sin(((1-(6.)/(256))*(0)+((66)/(256))*(2*pi))) - 128", "= -0.15418160573793216"},
      {"128*sin(((1-(66)/(256))*(0)+((6e)/(256))*(2*pi))) - 128", "syntax 1:31"},
      {"128*sin(((1-(66)/(256))*(0)+((0x)/(256))*(2*pi))) - 128", "syntax 1:31"},
      {"128*sin(((1-(66)/(256))*(0)+((66)/(256))*(2*pi))) - 128", "= -0.15418160573793216"},
      {"128*sin(((1-(66)/(256))*(0)+((67)/(256))*(2*pi))) - 128", "= -0.34682154512765351"},
      {"128*sin(((1-(66)/(256))*(0)+((-7)/(256))*(2*pi))) - 128", "= -149.88312176131856"},
      {"(%1<0)*(65536+%1) + (%1>0)*%1 ", "= 65535", {Real(-1)}},
      {"(%1<0)*(65537+%1) + (%1>0)*%1 ", "= 65536", {Real(-1)}},
      {"(%1<0)*(65538+%1) + (%1>0)*%1 ", "= 65537", {Real(-1)}},
      {"(%1<0)*(65538+%1) + (%1>0)*%1 ", "= 65537", {Real(-1)}},  // the same text again
      {"(%1<0)*(65539+%1) + (%1>0)*%1 ", "= 65538", {Real(-1)}},
      {"(%1<0)*(65540+%2) + (%1>0)*%1 ", "= 65542", {Real(-1), Real(2)}},  // a pin changed too
      {"1 + 2*1xor 0", "= 1"},
      {"1 + 2*2xor 0", "= 1"},
      {"1 + 2*3xor 0", "= 1"},
      {"1 + 2*0xor 0", "syntax 1:7"},  // the x after a lone 0 makes a hexadecimal prefix
      {"(7)*(2)-7+0", "= 7"},
      {"(7)*(3)-7+0", "= 14"},
      {"(7)*(4)-7+0", "= 21"},
      {"(7)*(45-7+0", "syntax 1:12"},  // the literal runs on where a bracket was
      {"(12)*(12)+(12)+0", "= 156"},
      {"(13)*(13)+(13)+0", "= 182"},  // every literal spelled as the one before it
      {"(14)*(14)+(15)+0", "= 211"},
      {"(15)*(16)+(16)+0", "= 256"},
      {"(16)*(16)+(1)+00", "= 257"},  // a shorter literal where a changed one stood
      {"(1)+(2.5)+0", "= 3.5"},
      {"(2)+(3.5)+0", "= 5.5"},
      {"(2)+(3.5)+0", "= 5.5"},  // the same bytes again, after the whole number before the point
      {"(3)+(3.5)+0", "= 6.5"},
      {"(4)+(4.5)+0", "= 8.5"},
      {"2+1", "= 3"},
      {"", "syntax 1:1"},  // no literal changed, and nothing to compare
  });
}

// A replay takes the left operand of an operation from where the reading
// pushed it, however much was read between it and the operation: the value
// of a literal, a constant or a pin taken earlier, never one the steps in
// between held or changed.
TEST_F(KeptReading, LeftOperandsPushedFurtherBack) {
  Run({
      {"2 - %1*3", "= -4", {Real(2)}},
      {nullptr, "= 3.5", {Real(-0.5)}},
      {"%1 - (%1 + 1)*%1", "= -9", {Real(3)}},
      {nullptr, "= -1", {Real(-1)}},
      {"5/(%1 - 3) + 1", "= 6", {Real(4)}},
      {nullptr, "evaluation 1:12", {Real(3)}},  // fails at the "+", as a reading does
      {nullptr, "= -4", {Real(2)}},
      {"1 - (0 < %1 < 2) - pi*%1", "= -3.1415926535897931", {Real(1)}},
      {nullptr, "= -8.4247779607693793", {Real(3)}},
      {"-(2) - sin(%1)*%2 + %2", "= 2", {Real(0), Real(4)}},
      {nullptr, "= 6", {Real(0), Real(8)}},
      {"2 + (1 and %1) * (%2 > %1 = 1)", "= 3", {Real(1), Real(2)}},
      {nullptr, "= 2", {Real(0), Real(2)}},
      {"(7)*(%1 - (6)*(%1 - 1))", "= -28", {Real(2)}},
      {"(8)*(%1 - (6)*(%1 - 1))", "= -32", {Real(2)}},
      {"(8)*(%1 - (7)*(%1 - 1))", "= -40", {Real(2)}},
      {"(8)*(%1 - (7)*(%1 - 1))", "evaluation 1:23", {Real(1e308)}},
  });
}

// A text given as a text record is kept as it is: the same record again, or
// the same bytes, change nothing, and the formula with its end marker is
// there when asked for.
TEST_F(KeptReading, TheSameTextRecordAgain) {
  const ByteString text("(%1>255)*255 + ((%1>0)and(%1<=255))*%1 ");
  for (int pass = 0; pass < 3; ++pass) {
    kept.SetFormula(pass == 1 ? ByteString(text.view()) : text);
    fresh.SetFormula(text.view());
    EXPECT_EQ(kept.Formula(), std::string(text.view()) + '\1');
    Calculate({Real(100 + pass)});
    EXPECT_EQ(Outcome(kept), "= " + std::to_string(100 + pass));
  }
  kept.SetFormula(ByteString("(%1>255)*255 + ((%1>0)and(%1<=256))*%1 "));
  fresh.SetFormula("(%1>255)*255 + ((%1>0)and(%1<=256))*%1 ");
  Calculate({Real(256)});
  EXPECT_EQ(Outcome(kept), "= 511");
  EXPECT_EQ(kept.Formula(), fresh.Formula());
}

// The same text again: %0 reads the last good result, or the default after a
// failure, and a replay that fails leaves the event value as a fresh reading
// does.
TEST_F(KeptReading, TheSameTextAgainWithOtherValues) {
  Run({
      {"%0 + 1", "= 1.5"},
      {nullptr, "= 2.5"},
      {"%0 + 1/(%0 - 2.5)", "evaluation 1:18"},
      {"%0 + 1", "= 1.5"},
      {"(%1>255)*255 + ((%1>0)and(%1<=255))*%1 ", "= 255", {Real(300)}},
      {nullptr, "= 7", {Real(7), Real(8)}},
      {nullptr, "= 0", {Real(-7)}},
      {nullptr, "= 0", {}},
      {nullptr, "evaluation 1:4", {Text("1e999"), Real(5)}},
      {nullptr, "= 42", {Text("42")}},
      {"%2 - %1", "= -10", {Real(10), Real(20)}},
      {nullptr, "evaluation 1:8", {Real(1), Text("1e999")}},
      {nullptr, "= -0.25", {Real(0.5), Real(0.75)}},
      {nullptr, "= 0.5", {Real(0.5)}},  // %2 reads nothing
      {nullptr, "= 0", {}},
      {nullptr, "= -0.5", {Real(0.5), Real(1), Real(2)}},  // an item left
  });
}

// A kept reading whose pins are no longer what they were is not replayed.
TEST_F(KeptReading, PinsChangedSinceTheReadingAreReadAfresh) {
  Run({{"%1 * 2 + %1", "= 9", {Real(3)}}});

  // A connected pin is pulled once a calculation, also when what it gives
  // fails the calculation.
  int pulls = 0;
  struct Source final : Element {
    int* pulls = nullptr;
    void vValue(TData& record, std::uint16_t) {
      ++*pulls;
      SetText(record, *pulls <= 2 ? "1e999" : "10");
    }
  } source;
  source.pulls = &pulls;
  kept.dArg(1) = MakeLink<&Source::vValue>(0, &source);
  fresh.dArg(1) = kept.dArg(1);
  Run({{nullptr, "evaluation 1:4", {Real(3)}}});
  EXPECT_EQ(pulls, 2);  // once for each evaluator
  Run({{nullptr, "= 30", {Real(3)}}});
  EXPECT_EQ(pulls, 4);

  for (Evaluator* evaluator : {&kept, &fresh}) evaluator->SetArgCount(2);
  Run({{nullptr, "= 9", {Real(3)}}});
  for (Evaluator* evaluator : {&kept, &fresh}) evaluator->NamePin = 1;
  Run({{nullptr, "syntax 1:1", {Real(3)}}});
  for (Evaluator* evaluator : {&kept, &fresh}) {
    evaluator->NamePin = 0;
    evaluator->SetArgCount(0);
  }
  Run({{nullptr, "syntax 1:1", {Real(3)}}});
}

// Degrees set after the reading count in its replay.
TEST_F(KeptReading, TheAngleUnitIsTheOneSetNow) {
  Run({{"sin(90)", "= 0.89399666360055785"}});
  for (Evaluator* evaluator : {&kept, &fresh}) evaluator->SetAngleUnit(1);
  Run({{nullptr, "= 1"}, {"sin(30)", "= 0.5"}});
}

}  // namespace
}  // namespace vostrel
