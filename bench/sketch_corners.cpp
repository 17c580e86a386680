// Corner picks and offsets on large sketches: the pick over a closed polygon of 1 000 lines, some of its
// corners joined by coincident relations and some rounded, and the outward offset of such a polygon.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ombric_sketch/corner.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/offset.hpp"

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

constexpr int POLYGON_SIDES = 1000;

Vec2 vertex(int k) {
  const double a = 2 * std::numbers::pi * k / POLYGON_SIDES;
  return {100 * std::cos(a) * (k % 2 == 0 ? 1.0 : 0.97), 100 * std::sin(a) * (k % 2 == 0 ? 1.0 : 0.97)};
}

// A closed star-like polygon; with `joins`, every tenth corner is two points joined by a coincident
// relation instead of one shared point.
Sketch polygon(bool joins, std::vector<std::uint64_t>& lines) {
  Sketch s;
  std::vector<std::uint64_t> points;
  for (int k = 0; k < POLYGON_SIDES; ++k) points.push_back(s.add_point(vertex(k).x, vertex(k).y));
  for (int k = 0; k < POLYGON_SIDES; ++k) {
    std::uint64_t start = points[k];
    if (joins && k % 10 == 0) {
      start = s.add_point(vertex(k).x, vertex(k).y);
      (void)s.add_constraint({Constraint::Coincident{points[k], start}});
    }
    lines.push_back(s.add_line_between(start, points[(k + 1) % POLYGON_SIDES]).value());
  }
  return s;
}

void BM_CornerNear(benchmark::State& state) {
  std::vector<std::uint64_t> lines;
  Sketch s = polygon(true, lines);
  for (int k = 5; k < POLYGON_SIDES; k += 50) (void)s.fillet(lines[k], lines[k + 1], 0.05);
  const Vec2 pick = vertex(POLYGON_SIDES / 3);
  if (!s.corner_near(pick.x + 0.01, pick.y, 0.5)) state.SkipWithError("no corner found");
  for (auto _ : state) benchmark::DoNotOptimize(s.corner_near(pick.x + 0.01, pick.y, 0.5));
}
BENCHMARK(BM_CornerNear)->Unit(benchmark::kMillisecond);

void BM_OffsetPolygon(benchmark::State& state) {
  std::vector<std::uint64_t> lines;
  const Sketch base = polygon(false, lines);
  for (auto _ : state) {
    Sketch s = base;
    const auto out = s.offset_by(lines, false, 0.2, {500, 0});
    if (!out || !out->dropped.empty()) state.SkipWithError("the offset failed or dropped pieces");
    benchmark::DoNotOptimize(out);
  }
}
BENCHMARK(BM_OffsetPolygon)->Unit(benchmark::kMillisecond);

}  // namespace
