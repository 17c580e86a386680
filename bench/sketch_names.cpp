// Default dimension names of a plate with 1 000 square holes and 2 000 dimensions: each hole's width
// (a plain distance) and the wall to its left (a thickness, found through the regions).
#include <benchmark/benchmark.h>

#include <cstdint>

#include "ombric_sketch/dimension_names.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

struct Square {
  std::uint64_t bottom = 0, right = 0, top = 0, left = 0;
};

Square square(Sketch& s, double x0, double y0, double x1, double y1) {
  return {s.add_line(x0, y0, x1, y0), s.add_line(x1, y0, x1, y1), s.add_line(x1, y1, x0, y1),
          s.add_line(x0, y1, x0, y0)};
}

Sketch plate() {
  Sketch s;
  const Square edge = square(s, 0, 0, 1000, 400);
  for (int j = 0; j < 20; ++j) {
    std::uint64_t wall = edge.left;
    for (int i = 0; i < 50; ++i) {
      const double x = 20.0 * i + 5, y = 20.0 * j + 5;
      const Square hole = square(s, x, y, x + 10, y + 10);
      const auto* bottom = s.entities[hole.bottom].as<Entity::Line>();
      (void)s.add_constraint(Constraint::HorizontalDistance{bottom->start, bottom->end, 10});
      (void)s.add_constraint(Constraint::LineDistance{wall, hole.left, i == 0 ? 5.0 : 10.0});
      wall = hole.right;
    }
  }
  return s;
}

void named_dimensions(benchmark::State& state) {
  const Sketch s = plate();
  if (!s.validate() || !s.regions(false, 1e-6)) state.SkipWithError("the plate is not a solved, valid sketch");
  const auto named = s.named_dimensions();
  if (named.size() != 2000 || named.values[1] != "Thickness" || named.values.back() != "Thickness1000")
    state.SkipWithError("unexpected names");
  for (auto _ : state) benchmark::DoNotOptimize(s.named_dimensions());
  state.counters["dimensions"] = static_cast<double>(named.size());
}
BENCHMARK(named_dimensions)->Unit(benchmark::kMillisecond);

// The part of the above spent on the box and the regions.
void plate_profile(benchmark::State& state) {
  const Sketch s = plate();
  for (auto _ : state) benchmark::DoNotOptimize(s.profile());
}
BENCHMARK(plate_profile)->Unit(benchmark::kMillisecond);

}  // namespace
