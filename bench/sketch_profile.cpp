// Profile curve timings: crossings of two wavy cubic splines, the point-in-loop test on a large loop and
// joining the ends of many lines, and the export of many lines.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

namespace {

using ombric_sketch::model::Vec2;
namespace profile = ombric_sketch::profile;

// A clamped uniform cubic through the given control points.
profile::Curve2 cubic(std::vector<Vec2> points) {
  const std::size_t n = points.size();
  std::vector<double> knots(4, 0.0);
  for (std::size_t i = 1; i + 3 < n; ++i) knots.push_back(static_cast<double>(i));
  knots.resize(n + 4, static_cast<double>(n - 3));
  return profile::Curve2::Spline{{std::move(knots), std::move(points), {}, 3}};
}

// A wave crossing the x axis ten times against a gently bent spline along it.
void spline_crossings(benchmark::State& state) {
  std::vector<Vec2> wave;
  for (int i = 0; i < 11; ++i) wave.push_back({static_cast<double>(i), i % 2 == 0 ? 1.5 : -1.5});
  const profile::Curve2 a = cubic(wave);
  const profile::Curve2 b = cubic({{-1, 0}, {3, 0.1}, {6, -0.1}, {11, 0}});
  std::size_t points = 0;
  for (auto _ : state) {
    const auto found = profile::intersections(a, b, 1e-6);
    points = found.points.size();
    benchmark::DoNotOptimize(found.points.data());
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(spline_crossings)->Unit(benchmark::kMicrosecond);

// A star of 10 000 line edges, one point inside.
void contains_large_loop(benchmark::State& state) {
  constexpr int n = 10000;
  std::vector<Vec2> corners;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n;
    const double r = i % 2 == 0 ? 10.0 : 9.0;
    corners.push_back({r * std::cos(a), r * std::sin(a)});
  }
  std::vector<profile::ProfileEdge> loop;
  for (int i = 0; i < n; ++i)
    loop.push_back({profile::Curve2::Line{corners[static_cast<std::size_t>(i)], corners[static_cast<std::size_t>((i + 1) % n)]},
                    static_cast<std::uint64_t>(i + 1), 0});
  bool inside = false;
  for (auto _ : state) {
    inside = profile::contains({0.5, 0.25}, loop, 1e-6);
    benchmark::DoNotOptimize(inside);
  }
  state.counters["inside"] = inside ? 1.0 : 0.0;
}
BENCHMARK(contains_large_loop)->Unit(benchmark::kMicrosecond);

// The 20 000 ends of 2 500 rectangles of four lines in a 50 × 50 grid, each corner shared by two ends.
void join_rectangle_ends(benchmark::State& state) {
  std::vector<Vec2> ends;
  for (int i = 0; i < 2500; ++i) {
    const double x = 3.0 * (i % 50), y = 3.0 * (i / 50);
    const Vec2 corners[4] = {{x, y}, {x + 2, y}, {x + 2, y + 1}, {x, y + 1}};
    for (int k = 0; k < 4; ++k) {
      ends.push_back(corners[k]);
      ends.push_back(corners[(k + 1) % 4]);
    }
  }
  std::size_t groups = 0;
  for (auto _ : state) {
    const auto joined = profile::join_ends(ends, 1e-6);
    groups = 0;
    for (std::size_t i = 0; i < joined->size(); ++i) groups += (*joined)[i] == i;
    benchmark::DoNotOptimize(joined->data());
  }
  state.counters["groups"] = static_cast<double>(groups);
}
BENCHMARK(join_rectangle_ends)->Unit(benchmark::kMillisecond);

// Export of 10 000 lines (2 500 squares sharing no points), the sketch's checks included; the relation
// residuals are left out (answered as holding).
void export_lines(benchmark::State& state) {
  ombric_sketch::model::Sketch sketch;
  for (int i = 0; i < 2500; ++i) {
    const double x = 3.0 * (i % 50), y = 3.0 * (i / 50);
    sketch.add_line(x, y, x + 2, y);
    sketch.add_line(x + 2, y, x + 2, y + 2);
    sketch.add_line(x + 2, y + 2, x, y + 2);
    sketch.add_line(x, y + 2, x, y);
  }
  const profile::RelationsHold hold = [](const ombric_sketch::model::Sketch&, double) { return true; };
  std::size_t edges = 0;
  for (auto _ : state) {
    const auto exported = profile::export_edges(sketch, false, 1e-6, hold);
    edges = exported->size();
    benchmark::DoNotOptimize(exported->data());
  }
  state.counters["edges"] = static_cast<double>(edges);
}
BENCHMARK(export_lines)->Unit(benchmark::kMillisecond);

}  // namespace
