// Reading design text back: the 1,000-feature part's text as written (it marks its shells' naming), the same
// text without "NAMES 2" (read with one full rebuild to move inside-face names), and a sketch block of
// nearly 2 MB whose last point repeats an id, found by re-reading halves of the block.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "part_design_part.hpp"

namespace {

using ombric_part::part::Part;

void read_text(benchmark::State& bench, const std::string& text) {
  for (auto _ : bench) {
    auto part = Part::from_text(text);
    if (!part) throw std::runtime_error(part.error());
    benchmark::DoNotOptimize(part->next_id);
  }
  bench.counters["bytes"] = static_cast<double>(text.size());
  bench.SetBytesProcessed(static_cast<std::int64_t>(text.size()) * static_cast<std::int64_t>(bench.iterations()));
}

void from_text(benchmark::State& bench) { read_text(bench, part_bench::design_part().text(true)); }
BENCHMARK(from_text)->Unit(benchmark::kMillisecond);

void from_text_renaming(benchmark::State& bench) {
  std::string text = part_bench::design_part().text(true);
  const auto at = text.find("NAMES 2\n");
  if (at == std::string::npos) throw std::runtime_error("no NAMES record");
  text.erase(at, 8);
  read_text(bench, text);
}
BENCHMARK(from_text_renaming)->Unit(benchmark::kMillisecond);

// A sketch of points just under the sketch reader's 2 MB, its last point given the first point's id.
std::string late_duplicate() {
  ombric_sketch::model::Sketch sketch;
  std::string text;
  for (int i = 0; text.size() < 1'950'000; ++i) {
    for (int k = 0; k < 1000; ++k) sketch.add_point(i * 1000.0 + k + 0.123456789, k * 0.987654321);
    text = sketch.to_text();
  }
  const auto first = text.find("\nP ");
  const auto last = text.rfind("\nP ");
  const auto id_end = text.find(' ', first + 3);
  const std::string id = text.substr(first + 3, id_end - first - 3);
  const auto last_id_end = text.find(' ', last + 3);
  text.replace(last + 3, last_id_end - last - 3, id);
  std::size_t lines = 0;
  for (const char c : text) lines += c == '\n' ? 1 : 0;
  return "PART 2\nNEXT 2\nF 1 sketch\nS " + std::to_string(lines) + "\n" + text;
}

void duplicate_in_a_large_block(benchmark::State& bench) {
  const std::string text = late_duplicate();
  std::string message;
  for (auto _ : bench) {
    auto part = Part::from_text(text);
    if (part) throw std::runtime_error("the duplicate read");
    message = std::move(part.error());
    benchmark::DoNotOptimize(message.data());
  }
  bench.SetLabel(message.substr(0, 60));
  bench.counters["bytes"] = static_cast<double>(text.size());
}
BENCHMARK(duplicate_in_a_large_block)->Unit(benchmark::kMillisecond);

}  // namespace
