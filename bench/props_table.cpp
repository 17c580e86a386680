// The parameter table of the starter model with the most parameters: built on an unchanged model (the drive
// counts from the cache), and after a value change as a scrub frame makes it (one rebuild per parameter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>

#include "tarnel_fe/model/starters.hpp"
#include "tarnel_fe/props/card.hpp"
#include "tarnel_fe/props/table.hpp"
#include "tarnel_fe/state.hpp"

namespace {

namespace in = tarnel_fe::props;

tarnel_fe::state::AppState table_bench_state() {
  auto starters = tarnel_fe::model::thumbnails();
  const auto largest = std::ranges::max_element(starters, {}, [](const auto& s) {
    return s.second.params.size() * (s.second.parts.size() + 1);
  });
  tarnel_fe::state::AppState s = tarnel_fe::state::AppState::new_();
  s.tabs.clear();
  s.tabs.push_back(tarnel_fe::state::document::Document::new_(largest->first, std::move(largest->second)));
  s.front = 0;
  return s;
}

void BM_TableBuildCached(benchmark::State& state) {
  tarnel_fe::state::AppState s = table_bench_state();
  in::Mem mem;
  benchmark::DoNotOptimize(in::table::build(s, mem, std::nullopt));
  for (auto _ : state) benchmark::DoNotOptimize(in::table::build(s, mem, std::nullopt));
  state.counters["params"] = static_cast<double>(s.tabs[0].model.params.size());
}
BENCHMARK(BM_TableBuildCached)->Unit(benchmark::kMicrosecond);

// A scrub frame: the first parameter's value moves, so every count is computed again.
void BM_TableBuildAfterValueChange(benchmark::State& state) {
  tarnel_fe::state::AppState s = table_bench_state();
  auto& p = s.tabs[0].model.params.front();
  const double start = p.value;
  in::Mem mem;
  std::size_t step = 0;
  for (auto _ : state) {
    p.value = start + 0.001 * double(++step % 2);
    benchmark::DoNotOptimize(in::table::build(s, mem, std::nullopt));
  }
  state.counters["params"] = static_cast<double>(s.tabs[0].model.params.size());
  state.counters["parts"] = static_cast<double>(s.tabs[0].model.parts.size());
}
BENCHMARK(BM_TableBuildAfterValueChange)->Unit(benchmark::kMillisecond);

}  // namespace
