// Sketch edits on a sheet of 2 500 constrained rectangles (10 000 lines, 20 000 relations): removing one
// line with its cascades, and moving 5 000 dimension labels after the geometry moved; and formulas of
// 1 000 dimensions evaluated again and solved.
#include <benchmark/benchmark.h>

#include <map>
#include <optional>
#include <string>

#include "ombric_sketch/expression.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch_sheet.hpp"

namespace {

using ombric_sketch::bench::rectangles;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

void remove_one_line(benchmark::State& state) {
  const Sketch sheet = rectangles(50, 50);
  const std::uint64_t line = sheet.entities.ids[sheet.entities.size() / 2];
  for (auto _ : state) {
    state.PauseTiming();
    Sketch s = sheet;
    state.ResumeTiming();
    s.remove_entities(std::span(&line, 1));
    benchmark::DoNotOptimize(s.entities.size());
  }
  state.counters["lines"] = static_cast<double>(sheet.entities.size());
  state.counters["relations"] = static_cast<double>(sheet.constraints.size());
}
BENCHMARK(remove_one_line)->Unit(benchmark::kMillisecond);

// Two length dimensions per rectangle with their labels; then every point moves by (1, 2).
void rebase_labels(benchmark::State& state) {
  Sketch before = rectangles(50, 50);
  for (std::size_t i = 0; i < before.entities.size(); i += 2) {
    const std::uint64_t line = before.entities.ids[i];
    const auto id = before.add_constraint(Constraint::Length{line, 10.0});
    if (!id) state.SkipWithError("a length dimension was refused");
    if (const auto at = before.dimension_anchor(*id)) before.dimension_positions.insert(*id, *at + Vec2{0, 3});
  }
  Sketch after = before;
  for (auto& p : after.points.values) p = p + Vec2{1, 2};
  const auto labels = after.dimension_positions.values;
  for (auto _ : state) {
    after.dimension_positions.values = labels;
    after.rebase_dimension_positions(before);
    benchmark::DoNotOptimize(after.dimension_positions.values.data());
  }
  if (after.dimension_positions.values[0].x != labels[0].x + 1) state.SkipWithError("the labels did not move");
  state.counters["labels"] = static_cast<double>(labels.size());
}
BENCHMARK(rebase_labels)->Unit(benchmark::kMillisecond);

// 500 rectangles (3 000 relations) whose two lengths are the formulas "w" and "h / 2 + 1"; the
// parameters alternate between two sizes, so every call evaluates 1 000 formulas and moves every corner.
void reevaluate_formulas(benchmark::State& state) {
  using namespace ombric_sketch;
  Sketch s = bench::corner_rectangles(500);
  const auto evaluator = [](double w, double h) {
    return [w, h](std::string_view text, value::DimensionKind kind) {
      return value::evaluate(text, kind, [&](std::string_view name) -> std::optional<double> {
        if (name == "w") return w;
        if (name == "h") return h;
        return std::nullopt;
      });
    };
  };
  const value::Evaluator first = evaluator(10, 8), second = evaluator(12, 10);
  std::size_t formulas = 0;
  for (std::size_t i = 0; i < s.constraints.size(); ++i) {
    const auto id = s.constraints.ids[i];
    const auto* length = s.constraints.values[i].as<Constraint::Length>();
    if (length == nullptr) continue;
    const bool wide = length->value == 10;
    if (!s.set_expression_with(id, wide ? "w" : "h / 2 + 1", first)) state.SkipWithError("formula refused");
    ++formulas;
  }
  bool flip = false;
  for (auto _ : state) {
    flip = !flip;
    const auto r = s.reevaluate_with(flip ? second : first, 100, 1e-7);
    if (!r) state.SkipWithError(r.error().text().c_str());
  }
  state.counters["formulas"] = static_cast<double>(formulas);
}
BENCHMARK(reevaluate_formulas)->Unit(benchmark::kMillisecond);

}  // namespace
