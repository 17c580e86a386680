// 3D sketch path timings: chaining and checking a closed path of 1,000 curves (lines and half-circle arcs
// by turns), and the crossings of two wavy cubic splines of 50 control points each.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ombric_sketch/sketch3d/model.hpp"

namespace {

using ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::path::Curve3;
using Spline3 = ombric_sketch::spline::BSplineN<Vec3>;

// Times path finding and path checking on one closed loop, and separately the crossings of two
// planar splines. The loop is built once on first use, checked, and shared read-only by the first
// two benchmarks, which fetch it before their timed loops start. The number of curves must stay
// even, or the alternation of lines and arcs breaks where the loop closes.
constexpr int PATH_CURVES = 1000;

// Points round a circle of radius 1000; even steps are lines, odd steps half circles bulging outward.
const Sketch3& closed_path() {
  static const Sketch3 s = [] {
    Sketch3 out;
    std::vector<std::uint64_t> points;
    for (int i = 0; i < PATH_CURVES; ++i) {
      const double a = 6.283185307179586 * i / PATH_CURVES;
      points.push_back(out.add_point({1000 * std::cos(a), 1000 * std::sin(a), 0}));
    }
    for (int i = 0; i < PATH_CURVES; ++i) {
      // The remainder closes the loop: the last curve, i = 999, is an arc from point 999 back to
      // point 0.
      const std::uint64_t a = points[i], b = points[(i + 1) % PATH_CURVES];
      if (i % 2 == 0) {
        if (!out.add_entity(Entity3::Line{a, b})) std::abort();
        continue;
      }
      // A centre halfway between the ends makes the arc a half circle. The chord is about 6.28, so
      // the radius is about 3.14.
      const Vec3 mid = (*out.point(a) + *out.point(b)) * 0.5;
      const std::uint64_t centre = out.add_point(mid);
      if (!out.add_entity(Entity3::Arc{centre, a, b, {0, 0, -1}})) std::abort();
    }
    // Stops the run unless the curves chain into exactly one path, since timings of a broken loop
    // would mean nothing.
    if (!out.validate() || out.paths().size() != 1) std::abort();
    return out;
  }();
  return s;
}

Spline3 wave(double phase) {
  std::vector<Vec3> points;
  for (int i = 0; i < 50; ++i) points.push_back({i * 2.0, 5 * std::sin(0.7 * i + phase), 0});
  std::vector<double> knots(4, 0.0);
  // A cubic on 50 points needs 50 + 3 + 1 = 54 knots: four zeros, 1 to 46, then four times 47.
  // Changing the point count means changing these bounds too.
  for (int i = 1; i < 47; ++i) knots.push_back(i);
  knots.insert(knots.end(), 4, 47.0);
  return *Spline3::new_(3, knots, points);
}

void BM_Paths(benchmark::State& state) {
  const Sketch3& s = closed_path();
  for (auto _ : state) benchmark::DoNotOptimize(s.paths());
  state.SetItemsProcessed(state.iterations() * PATH_CURVES);
}
BENCHMARK(BM_Paths)->Unit(benchmark::kMillisecond);

void BM_CheckPath(benchmark::State& state) {
  const Sketch3& s = closed_path();
  for (auto _ : state) benchmark::DoNotOptimize(s.check_path_in(1));
  state.SetItemsProcessed(state.iterations() * PATH_CURVES);
}
BENCHMARK(BM_CheckPath)->Unit(benchmark::kMillisecond);

void BM_SplineIntersections(benchmark::State& state) {
  const Curve3 a{wave(0)}, b{wave(1.3)};
  std::size_t found = 0;
  for (auto _ : state) {
    const auto t = a.intersections(b);
    found = t.size();
    benchmark::DoNotOptimize(t);
  }
  state.counters["crossings"] = static_cast<double>(found);
}
BENCHMARK(BM_SplineIntersections)->Unit(benchmark::kMillisecond);

}  // namespace
