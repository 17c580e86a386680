// The sketch text form: writing and reading a sheet of constrained rectangles, and reading a text
// whose records come in descending id order.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_sketch/model.hpp"
#include "sketch_sheet.hpp"

namespace {

using ombric_sketch::model::Sketch;

void write_rectangles(benchmark::State& state) {
  const Sketch s = ombric_sketch::bench::rectangles(50, 50);
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = s.to_text();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(write_rectangles)->Unit(benchmark::kMillisecond);

void read_rectangles(benchmark::State& state) {
  const std::string text = ombric_sketch::bench::rectangles(50, 50).to_text();
  if (!Sketch::from_text(text)) state.SkipWithError("the sheet does not read back");
  for (auto _ : state) benchmark::DoNotOptimize(Sketch::from_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(read_rectangles)->Unit(benchmark::kMillisecond);

// 140 000 points from the largest id down: every record lands below the ones before it.
void read_descending_ids(benchmark::State& state) {
  std::string text = "SKETCH 1\n";
  for (int id = 140000; id > 0; --id) text += "P " + std::to_string(id) + " 1 2\n";
  if (!Sketch::from_text(text)) state.SkipWithError("the text does not read");
  for (auto _ : state) benchmark::DoNotOptimize(Sketch::from_text(text));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(read_descending_ids)->Unit(benchmark::kMillisecond);

}  // namespace
