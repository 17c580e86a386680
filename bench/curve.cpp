// Sampling cost of each curve kind at a display tolerance.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::curve::PolyCurve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;

// Every curve kind is sampled with these same two limits, which keeps the timings comparable.
constexpr double CHORD = 0.01, ANGLE = 0.2;
const Frame WORLD = Frame::new_({}, {0, 0, 1}, {1, 0, 0});

// The range is in the curve's own parameter, so each caller passes what fits its kind: a length,
// an angle or a unit interval.
void run(benchmark::State& state, const Curve& c, double t0, double t1) {
  for (auto _ : state) benchmark::DoNotOptimize(c.sample(t0, t1, CHORD, ANGLE));
}

// The direction has length one, so 0 to 100 covers 100 units of line.
void BM_SampleLine(benchmark::State& state) { run(state, Curve::Line{{0, 0, 0}, {1, 0, 0}}, 0, 100); }
BENCHMARK(BM_SampleLine);

void BM_SampleCircle(benchmark::State& state) { run(state, Curve::Circle{WORLD, 50}, 0, 2 * std::numbers::pi); }
BENCHMARK(BM_SampleCircle);

void BM_SampleEllipse(benchmark::State& state) { run(state, Curve::Ellipse{WORLD, 80, 20}, 0, 2 * std::numbers::pi); }
BENCHMARK(BM_SampleEllipse);

void BM_SamplePoly(benchmark::State& state) {
  std::vector<Vec3> pts;
  // The points climb a helix of radius 50: 0.01 rad per step reaches 9.99 rad, about 1.6 turns, at
  // height 99.9.
  for (int i = 0; i < 1000; ++i) pts.push_back({std::cos(i * 0.01) * 50, std::sin(i * 0.01) * 50, i * 0.1});
  const auto c = std::make_shared<const PolyCurve>(PolyCurve::new_(std::move(pts), false, {}));
  // The end of the range comes from the polyline itself, since it depends on the points.
  run(state, Curve::Poly{c}, 0, c->total());
}
BENCHMARK(BM_SamplePoly);

void BM_SampleNurbs(benchmark::State& state) {
  std::vector<Vec3> pts;
  // Steps of 0.2 rad reach 19.8 rad, a little over three turns, and the interpolation below puts a
  // cubic through these 100 points.
  for (int i = 0; i < 100; ++i) pts.push_back({std::cos(i * 0.2) * 50, std::sin(i * 0.2) * 50, i * 1.0});
  const auto c = std::make_shared<const NurbsCurve>(*NurbsCurve::interpolate(pts, 3));
  run(state, Curve::Nurbs{c}, 0, 1);
}
BENCHMARK(BM_SampleNurbs)->Unit(benchmark::kMicrosecond);

}  // namespace
