// The evaluator on the formula of a table pass ("K*sin(X) + K" with X and K
// put in), beside muparser on the same text when it is installed. A table pass
// hands the evaluator a new formula text for every value, so each iteration
// sets the text and evaluates it; muparser's counterpart is SetExpr + Eval.

#include <benchmark/benchmark.h>

#include <numbers>
#include <string>

#include "formula/evaluator.h"

#ifdef VOSTREL_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

const std::string kFormula = "128*sin(((1-(64)/(256))*(0)+((64)/(256))*(2*pi))) + 128";
constexpr double kExpected = 256;

void BM_Calculate(benchmark::State& state) {
  vostrel::Evaluator evaluator;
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
BENCHMARK(BM_Calculate);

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
