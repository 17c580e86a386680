// The inspector's value language and number texts: a formula read against 500 parameters (run on every
// frame a field is open), and a million lengths written with their unit (readouts of big tables).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "tarnel_fe/props/expr.hpp"

namespace {

namespace ex = tarnel_fe::props::expr;

std::vector<tarnel_fe::model::Param> inspector_bench_params() {
  std::vector<tarnel_fe::model::Param> params(500);
  for (std::size_t i = 0; i < params.size(); ++i) {
    params[i].name = "p" + std::to_string(i);
    params[i].value = static_cast<double>(i) + 0.5;
  }
  // The names the formula uses sit at the end of the list.
  params[496].name = "w";
  params[497].name = "a";
  params[498].name = "b";
  return params;
}

void BM_EvalAgainst500Parameters(benchmark::State& state) {
  const auto params = inspector_bench_params();
  for (auto _ : state) benchmark::DoNotOptimize(ex::eval("2 * (w + 3 mm) / max(a, b)", ex::Kind::Length, params));
}
BENCHMARK(BM_EvalAgainst500Parameters)->Unit(benchmark::kMicrosecond);

void BM_MillionLengthsWithUnit(benchmark::State& state) {
  for (auto _ : state) {
    std::size_t bytes = 0;
    for (int i = 0; i < 1'000'000; ++i) bytes += ex::with_unit(ex::Kind::Length, i * 0.0137 - 5000).size();
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_MillionLengthsWithUnit)->Unit(benchmark::kMillisecond);

}  // namespace
