// NURBS curve costs: point and first derivative of a long cubic, point inversion, helix building.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;

// A wavy cubic with 1000 control points and alternating weights.
NurbsCurve long_cubic() {
  const std::size_t n = 1000;
  std::vector<Vec3> pts(n);
  std::vector<double> w(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double a = 0.05 * static_cast<double>(i);
    pts[i] = {std::cos(a) * 10, std::sin(a) * 10, 0.1 * static_cast<double>(i)};
    w[i] = i % 2 == 0 ? 1.0 : 0.8;
  }
  return *NurbsCurve::new_(3, cadkernel::geom::nurbs::knot::clamped_uniform(3, n), std::move(pts), std::move(w));
}

// Steps through the domain so that every call lands in another span.
template <class F>
void over_domain(benchmark::State& state, double step, F&& f) {
  double t = 0.0;
  for (auto _ : state) {
    f(t);
    t += step;
    if (t > 1.0) t -= 1.0;
  }
}

void BM_PointAndFirstDerivative(benchmark::State& state) {
  const NurbsCurve c = long_cubic();
  over_domain(state, 0.000123, [&](double t) { benchmark::DoNotOptimize(c.derivs(1, t)); });
}
BENCHMARK(BM_PointAndFirstDerivative);

void BM_Point(benchmark::State& state) {
  const NurbsCurve c = long_cubic();
  over_domain(state, 0.000123, [&](double t) { benchmark::DoNotOptimize(c.heval(t)); });
}
BENCHMARK(BM_Point);

void BM_ClosestParam(benchmark::State& state) {
  const NurbsCurve c = long_cubic();
  over_domain(state, 0.0123, [&](double t) {
    benchmark::DoNotOptimize(c.closest_param(c.point(t) + Vec3{0.3, -0.2, 0.1}));
  });
}
BENCHMARK(BM_ClosestParam)->Unit(benchmark::kMicrosecond);

void BM_Helix100Turns(benchmark::State& state) {
  const auto frame = cadkernel::math::Frame::new_({}, {0, 0, 1}, {1, 0, 0});
  for (auto _ : state) benchmark::DoNotOptimize(NurbsCurve::helix(frame, false, 5, 1, 100));
}
BENCHMARK(BM_Helix100Turns)->Unit(benchmark::kMillisecond);

}  // namespace
