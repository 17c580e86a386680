// Relation descriptions and extensions of 10 000 lines chained end to end along the x axis, each with
// a relation that puts the next line's far end on its extension; ordinal labels of 10 000 curves.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/relation.hpp"

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

constexpr int LINES = 10000;

// There are 9,999 OnLine relations and one Horizontal, which makes 10,000 in all.
Sketch chained_lines() {
  Sketch s;
  std::uint64_t at = s.add_point(0, 0);
  std::vector<std::uint64_t> lines, ends;
  for (int i = 0; i < LINES; ++i) {
    const std::uint64_t next = s.add_point(10.0 * (i + 1), 0);
    lines.push_back(*s.add_line_between(at, next));
    ends.push_back(next);
    at = next;
  }
  // For i = 0 this puts (20, 0), the far end of the second line, on the first line, which stops at
  // (10, 0). The point lies past that end, so the relation needs the line's extension. The last
  // line has no follower, hence the shorter bound.
  for (int i = 0; i + 1 < LINES; ++i) s.constraints.insert(s.id(), Constraint::OnLine{ends[i + 1], lines[i]});
  s.constraints.insert(s.id(), Constraint::Horizontal{lines.back()});
  return s;
}

void relations_of_chained_lines(benchmark::State& state) {
  const Sketch s = chained_lines();
  if (s.relations().back().short_sentence.empty()) state.SkipWithError("no description");
  for (auto _ : state) benchmark::DoNotOptimize(s.relations());
  state.counters["relations"] = static_cast<double>(s.constraints.size());
}
BENCHMARK(relations_of_chained_lines)->Unit(benchmark::kMillisecond);

void extensions_of_chained_lines(benchmark::State& state) {
  const Sketch s = chained_lines();
  // One extension is expected for each OnLine relation, and the last line has none.
  if (s.extensions().size() != LINES - 1) state.SkipWithError("unexpected extensions");
  for (auto _ : state) benchmark::DoNotOptimize(s.extensions());
}
BENCHMARK(extensions_of_chained_lines)->Unit(benchmark::kMillisecond);

void ordinal_labels_of_curves(benchmark::State& state) {
  Sketch s;
  // Even i adds a line and odd i a circle, giving 5,000 of each in alternating order.
  for (int i = 0; i < LINES; ++i) {
    if (i % 2 == 0) {
      s.add_line(i, 0, i + 1, 0);
    } else {
      s.add_circle(i, 5, 1);
    }
  }
  for (auto _ : state) benchmark::DoNotOptimize(s.ordinal_labels());
  state.counters["curves"] = static_cast<double>(s.entities.size());
}
BENCHMARK(ordinal_labels_of_curves)->Unit(benchmark::kMillisecond);

}  // namespace
