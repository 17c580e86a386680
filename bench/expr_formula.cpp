// Parsing and evaluating a typical dimension formula: once from text, and again from the parsed tree.
#include <benchmark/benchmark.h>

#include "ombric_expr/eval.hpp"
#include "ombric_expr/parse.hpp"

namespace {

using namespace ombric_expr;

// Times one length formula in three ways: parsing alone, parsing and evaluating from the text, and
// evaluating a tree that was parsed beforehand. The last two look up width and depth in the same
// map scope, so their difference shows what keeping the parsed tree saves.
constexpr const char* kFormula = "width / 2 + 3 * max(depth, 4 mm) - 1/4 in";

eval::MapScope dimension_scope() {
  eval::MapScope s;
  s.values["width"] = {120, quantity::LENGTH};
  s.values["depth"] = {7.5, quantity::LENGTH};
  return s;
}

void BM_ParseFormula(benchmark::State& state) {
  const quantity::Options options{};
  for (auto _ : state) {
    auto e = parse::Expr::parse(kFormula, options);
    if (!e) state.SkipWithError("the formula does not parse");
    benchmark::DoNotOptimize(e);
  }
}
BENCHMARK(BM_ParseFormula);

void BM_ParseAndEvaluateFormula(benchmark::State& state) {
  const auto scope = dimension_scope();
  const quantity::Options options{};
  for (auto _ : state) {
    auto r = eval::evaluate(kFormula, scope, quantity::Expect::Length, options);
    if (!r) state.SkipWithError("the formula does not evaluate");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_ParseAndEvaluateFormula);

void BM_EvaluateParsedFormula(benchmark::State& state) {
  const auto scope = dimension_scope();
  const quantity::Options options{};
  const auto e = parse::Expr::parse(kFormula, options);
  // An empty result must not reach the loop, which dereferences e on every pass, hence the return
  // after the error.
  if (!e) {
    state.SkipWithError("the formula does not parse");
    return;
  }
  for (auto _ : state) {
    // The formula text goes in beside the tree, so a caller that keeps a tree has to keep its text
    // too.
    auto r = eval::evaluate(*e, kFormula, scope, quantity::Expect::Length, options);
    if (!r) state.SkipWithError("the formula does not evaluate");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_EvaluateParsedFormula);

}  // namespace
