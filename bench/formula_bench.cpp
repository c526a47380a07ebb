// The evaluator on the formula of a table pass ("K*sin(X) + K" with X and K
// put in), beside muparser on the same text when it is installed. A table pass
// hands the evaluator a new formula text for every value, so each iteration
// sets the text and evaluates it; muparser's counterpart is SetExpr + Eval.
// BM_TablePass does the same for the 256 texts of a default table, and
// BM_Clamp measures the number-format panel's clamp, which every value passes
// through as well. The argument says whether the evaluator keeps its readings
// (1: texts that differ only in numbers, or not at all, replay the last
// reading's steps) or reads every text afresh (0).

#include <benchmark/benchmark.h>

#include <numbers>
#include <string>
#include <vector>

#include "formula/evaluator.h"

#ifdef VOSTREL_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

const std::string kFormula = "128*sin(((1-(64)/(256))*(0)+((64)/(256))*(2*pi))) + 128";
constexpr double kExpected = 256;

void BM_Calculate(benchmark::State& state) {
  vostrel::Evaluator evaluator;
  evaluator.KeepsReading = state.range(0) != 0;
  evaluator.SetArgCount(0);
  evaluator.SetFormula("");
  evaluator.SetDefaultValue(0);
  evaluator.SetAngleUnit(0);
  for (auto _ : state) {
    evaluator.SetFormula(kFormula);
    evaluator.Calculate();
    benchmark::DoNotOptimize(evaluator.Result());
  }
  if (evaluator.ErrorCode() != -1 || evaluator.Result() != kExpected) state.SkipWithError("wrong result");
}
BENCHMARK(BM_Calculate)->Arg(0)->Arg(1);

void BM_TablePass(benchmark::State& state) {
  std::vector<std::string> formulas;
  for (int i = 0; i < 256; ++i) {
    const std::string x = std::to_string(i);
    formulas.push_back("128*sin(((1-(" + x + ")/(256))*(0)+((" + x + ")/(256))*(2*pi))) + 128");
  }
  vostrel::Evaluator evaluator;
  evaluator.KeepsReading = state.range(0) != 0;
  evaluator.SetArgCount(0);
  evaluator.SetFormula("");
  evaluator.SetDefaultValue(0);
  evaluator.SetAngleUnit(0);
  std::size_t i = 0;
  for (auto _ : state) {
    evaluator.SetFormula(formulas[i]);
    evaluator.Calculate();
    benchmark::DoNotOptimize(evaluator.Result());
    if (++i == formulas.size()) i = 0;
  }
  if (evaluator.ErrorCode() != -1) state.SkipWithError("failed");
}
BENCHMARK(BM_TablePass)->Arg(0)->Arg(1);

// The unsigned byte clamp, reading %1 from the value that comes with the calculation.
void BM_Clamp(benchmark::State& state) {
  vostrel::Evaluator evaluator;
  evaluator.KeepsReading = state.range(0) != 0;
  evaluator.SetArgCount(2);
  evaluator.SetFormula("(%1>255)*255 + ((%1>0)and(%1<=255))*%1 ");
  evaluator.SetDefaultValue(0);
  evaluator.SetAngleUnit(0);
  std::int32_t value = -300;
  for (auto _ : state) {
    vostrel::SetInteger(evaluator.EventData, value);
    evaluator.Calculate();
    benchmark::DoNotOptimize(evaluator.Result());
    if (++value > 300) value = -300;
  }
  if (evaluator.ErrorCode() != -1) state.SkipWithError("failed");
}
BENCHMARK(BM_Clamp)->Arg(0)->Arg(1);

#ifdef VOSTREL_HAVE_MUPARSER
void BM_MuparserSetExprAndEval(benchmark::State& state) {
  mu::Parser parser;
  parser.DefineConst("pi", std::numbers::pi);
  double result = 0;
  for (auto _ : state) {
    parser.SetExpr(kFormula);
    result = parser.Eval();
    benchmark::DoNotOptimize(result);
  }
  if (result != kExpected) state.SkipWithError("wrong result");
}
BENCHMARK(BM_MuparserSetExprAndEval);

// For reference: evaluating an expression muparser has already parsed.
void BM_MuparserEvalParsed(benchmark::State& state) {
  mu::Parser parser;
  parser.DefineConst("pi", std::numbers::pi);
  parser.SetExpr(kFormula);
  double result = parser.Eval();
  for (auto _ : state) {
    result = parser.Eval();
    benchmark::DoNotOptimize(result);
  }
  if (result != kExpected) state.SkipWithError("wrong result");
}
BENCHMARK(BM_MuparserEvalParsed);
#endif

}  // namespace
