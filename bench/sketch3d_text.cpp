// 3D sketch text and removal timings on a sketch of 20,000 points, 20,000 lines and 20,000 relations:
// writing and reading the "SKETCH3D 1" text (bytes per second each way), and removing half the lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"

namespace {

using ombric_sketch::sketch3d::model::Axis3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

constexpr int COUNT = 20000;

// A closed helix-like chain of lines, every line carrying one relation: lengths, tangents to the next
// line, axis distances between its ends and parallels to the line after next, by turns.
const Sketch3& chain() {
  static const Sketch3 s = [] {
    Sketch3 out;
    std::vector<std::uint64_t> points, lines;
    for (int i = 0; i < COUNT; ++i)
      points.push_back(out.add_point({(i % 200) * 1.25 - 3.5, (i / 200) * 0.75, (i % 7) * 0.1 + 2}));
    for (int i = 0; i < COUNT; ++i) lines.push_back(*out.add_entity(Entity3::Line{points[i], points[(i + 1) % COUNT]}));
    for (int i = 0; i < COUNT; ++i) {
      const std::uint64_t line = lines[i], next = lines[(i + 1) % COUNT];
      switch (i % 4) {
        case 0:
          out.constraints.insert(out.id(), Constraint3::Length{line, 1.25 + (i % 5) * 0.5});
          break;
        case 1:
          out.constraints.insert(out.id(), Constraint3::Tangent{line, next});
          break;
        case 2:
          out.constraints.insert(out.id(),
                                 Constraint3::AxisDistance{points[i], points[(i + 1) % COUNT], Axis3::Z, 0.1});
          break;
        default:
          out.constraints.insert(out.id(), Constraint3::Parallel{line, lines[(i + 2) % COUNT]});
          break;
      }
    }
    if (!out.validate()) std::abort();
    return out;
  }();
  return s;
}

void BM_Sketch3ToText(benchmark::State& state) {
  const Sketch3& s = chain();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = s.to_text();
    bytes += text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(bytes));
}
BENCHMARK(BM_Sketch3ToText)->Unit(benchmark::kMillisecond);

void BM_Sketch3FromText(benchmark::State& state) {
  const std::string text = chain().to_text();
  for (auto _ : state) {
    auto s = Sketch3::from_text(text);
    if (!s) state.SkipWithError(s.error().c_str());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(text.size()));
  state.counters["text_bytes"] = static_cast<double>(text.size());
}
BENCHMARK(BM_Sketch3FromText)->Unit(benchmark::kMillisecond);

// The same records with the lines after the header in descending order: each table is sorted once.
void BM_Sketch3FromTextReversed(benchmark::State& state) {
  const std::string text = chain().to_text();
  std::vector<std::string_view> lines;
  for (std::size_t pos = text.find('\n') + 1; pos < text.size();) {
    const std::size_t nl = text.find('\n', pos);
    lines.emplace_back(text.data() + pos, nl - pos + 1);
    pos = nl + 1;
  }
  std::string reversed = "SKETCH3D 1\n";
  for (auto it = lines.rbegin(); it != lines.rend(); ++it) reversed += *it;
  for (auto _ : state) {
    auto s = Sketch3::from_text(reversed);
    if (!s) state.SkipWithError(s.error().c_str());
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(reversed.size()));
}
BENCHMARK(BM_Sketch3FromTextReversed)->Unit(benchmark::kMillisecond);

void BM_Sketch3RemoveHalfTheLines(benchmark::State& state) {
  const Sketch3& s = chain();
  std::vector<std::uint64_t> half;
  for (std::size_t i = 0; i < s.entities.ids.size(); i += 2) half.push_back(s.entities.ids[i]);
  for (auto _ : state) {
    state.PauseTiming();
    Sketch3 work = s;
    state.ResumeTiming();
    work.remove_entities(half);
    benchmark::DoNotOptimize(work.points.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(half.size()));
}
BENCHMARK(BM_Sketch3RemoveHalfTheLines)->Unit(benchmark::kMillisecond);

}  // namespace
