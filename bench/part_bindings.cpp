// Bound numbers and configurations of a part: settling 1,000 features of which every second one reads the
// one before ("#id.distance"), and writing and reading the design table of 100 configurations of 50
// parameters.
#include <benchmark/benchmark.h>

#include <string>
#include <utility>
#include <vector>

#include "ombric_part/part.hpp"

namespace {

using ombric_part::part::Part;
using ombric_part::part::State;

// Ids are one more than the index, so to_string(i) names the feature before. At i = 1, feature 2
// gets "#1.distance + step", which is 1 + 1.5 = 2.5. Feature 3 is unbound again, so 1,000 features
// form 500 separate pairs and no long chain.
Part chained(std::size_t count) {
  State state;
  state.params.insert_or_assign("step", "1.5");
  for (std::size_t i = 0; i < count; ++i) {
    ombric_part::feature::Feature f;
    f.id = i + 1;
    ombric_part::feature::FeatureKind::ExtrudeEnds e;
    e.forward = ombric_part::feature::Extent::Blind{1.0};
    f.kind = std::move(e);
    if (i % 2 == 1) f.bindings["distance"] = "#" + std::to_string(i) + ".distance + step";
    state.features.push_back(std::move(f));
  }
  // The ids 1 to count are taken, so count + 1 is the first free one.
  return Part::from_state(std::move(state), count + 1);
}

void settle_bindings(benchmark::State& state) {
  const Part base = chained(static_cast<std::size_t>(state.range(0)));
  for (auto _ : state) {
    Part part = base;  // shares the features; settling writes the bound ones
    part.settle_bindings();
    benchmark::DoNotOptimize(part.state.features.size());
  }
}
BENCHMARK(settle_bindings)->Arg(1000)->Unit(benchmark::kMicrosecond);

// Parameter p defaults to p + 1 mm and configuration c sets it to c + p mm, so p2 is 3 mm by
// default and 7 mm in config5. Each configuration gives a value for every parameter.
Part configured(int configs, int params) {
  State state;
  for (int p = 0; p < params; ++p)
    state.params.insert_or_assign("p" + std::to_string(p), std::to_string(p + 1) + " mm");
  for (int c = 0; c < configs; ++c) {
    ombric_part::params::Params values;
    for (int p = 0; p < params; ++p) values["p" + std::to_string(p)] = std::to_string(c + p) + " mm";
    state.configs.insert_or_assign("config" + std::to_string(c), std::move(values));
  }
  return Part::from_state(std::move(state), 1);
}

// The table covers 100 × 50 = 5,000 configuration values.
void design_table(benchmark::State& state) {
  const Part part = configured(100, 50);
  for (auto _ : state) {
    auto table = part.design_table();
    benchmark::DoNotOptimize(table);
  }
}
BENCHMARK(design_table)->Unit(benchmark::kMicrosecond);

void set_design_table(benchmark::State& state) {
  const Part base = configured(100, 50);
  // The text is made once from the same base, so every iteration reads back values the part
  // already holds. The fresh copy of the part inside the loop is included in the time.
  const std::string table = base.design_table();
  for (auto _ : state) {
    Part part = base;
    auto done = part.set_design_table(table);
    if (!done) state.SkipWithError(done.error().c_str());
    benchmark::DoNotOptimize(part.state.configs->size());
  }
}
BENCHMARK(set_design_table)->Unit(benchmark::kMillisecond);

}  // namespace
