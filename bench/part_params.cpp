// A part's parameter set evaluated as every commit does: n parameters, each reading two earlier ones.
// The time should grow linearly with n.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_part/params.hpp"

namespace {

std::string name(std::int64_t i) {
  std::string s = std::to_string(i);
  return "p" + std::string(6 - s.size(), '0') + s;
}

ombric_part::params::Params chain(std::int64_t n) {
  ombric_part::params::Params params;
  params[name(0)] = "10 mm";
  params[name(1)] = "2 * p000000 + 1 mm";
  for (std::int64_t i = 2; i < n; ++i) params[name(i)] = "(" + name(i - 1) + " + " + name(i - 2) + ") / 2 + 0.5 mm";
  return params;
}

void evaluate_quantities(benchmark::State& state) {
  const auto params = chain(state.range(0));
  for (auto _ : state) {
    auto set = ombric_part::params::evaluate_quantities(params, 25.4);
    benchmark::DoNotOptimize(set);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(evaluate_quantities)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
