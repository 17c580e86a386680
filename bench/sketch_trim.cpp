// Trim previews under the pointer and line trim plans on a busy sketch: 1 000 lines, 100 circles and
// 20 splines scattered over a 1 000 mm square.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

#include "ombric_sketch/curve_edit.hpp"
#include "ombric_sketch/line_edit.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

// The three ids name the entities that get picked, one of each kind. They stay 0 until busy_sketch
// fills them in.
struct Busy {
  Sketch sketch;
  std::uint64_t line = 0, circle = 0, spline = 0;
};

// The constant seed gives every benchmark of a build the same scattered sketch, so their times can
// be compared. Adding or reordering random draws changes all the geometry that comes after them.
Busy busy_sketch() {
  Busy b;
  Sketch& s = b.sketch;
  std::mt19937 rng(1000);
  std::uniform_real_distribution<double> at(0, 1000), turn(0, 2 * std::numbers::pi), length(20, 80), radius(5, 30);
  // Only start points and centres are held to the square; a line may reach up to 80 mm past its
  // edge.
  for (int i = 0; i < 1000; ++i) {
    const double x = at(rng), y = at(rng), a = turn(rng), l = length(rng);
    const auto id = s.add_line(x, y, x + l * std::cos(a), y + l * std::sin(a));
    if (i == 500) b.line = id;
  }
  for (int i = 0; i < 100; ++i) {
    const auto id = s.add_circle(at(rng), at(rng), radius(rng));
    if (i == 50) b.circle = id;
  }
  for (int i = 0; i < 20; ++i) {
    std::vector<Vec2> control;
    const double x = at(rng), y = at(rng);
    // A zigzag of eight control points 20 mm apart, alternately 15 mm above and below y, so the
    // curve is 140 mm wide.
    for (int j = 0; j < 8; ++j) control.push_back({x + 20.0 * j, y + (j % 2 == 0 ? 15.0 : -15.0)});
    // Eight control points of degree 3 need 8 + 3 + 1 = 12 knots, with 0 and 5 repeated four times
    // to clamp the ends. The result is dereferenced unchecked, so knots and points must be changed
    // together.
    const auto id = *s.add_spline(3, {0, 0, 0, 0, 1, 2, 3, 4, 5, 5, 5, 5}, control);
    if (i == 10) b.spline = id;
  }
  return b;
}

// A pick on the middle of the entity, where the preview is drawn.
Vec2 middle_of(const Sketch& s, std::uint64_t id) { return s.curve(id)->evaluate(0.5); }

// The member pointer chooses which stored id to preview. The sketch is const, so every run sees
// the same input and needs no fresh copy.
void preview(benchmark::State& state, std::uint64_t Busy::*which) {
  const Busy b = busy_sketch();
  const std::uint64_t id = b.*which;
  const Vec2 pick = middle_of(b.sketch, id);
  bool whole = false;
  for (auto _ : state) {
    const auto p = b.sketch.trim_preview(id, pick);
    // Stays false when there is no preview as well as when the preview covers just a part, so a 0
    // in the counter can mean either.
    whole = p && p->whole;
    benchmark::DoNotOptimize(p);
  }
  state.counters["whole"] = whole ? 1.0 : 0.0;
}

void trim_preview_line(benchmark::State& state) { preview(state, &Busy::line); }
void trim_preview_circle(benchmark::State& state) { preview(state, &Busy::circle); }
void trim_preview_spline(benchmark::State& state) { preview(state, &Busy::spline); }
BENCHMARK(trim_preview_line)->Unit(benchmark::kMillisecond);
BENCHMARK(trim_preview_circle)->Unit(benchmark::kMillisecond);
BENCHMARK(trim_preview_spline)->Unit(benchmark::kMillisecond);

// The plan is only computed and never applied, which keeps the line there for the next run.
void trim_line_plan(benchmark::State& state) {
  const Busy b = busy_sketch();
  const Vec2 pick = middle_of(b.sketch, b.line);
  for (auto _ : state) {
    const auto plan = b.sketch.trim_line_plan(b.line, pick);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(trim_line_plan)->Unit(benchmark::kMillisecond);

}  // namespace
