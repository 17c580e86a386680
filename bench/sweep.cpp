// Sweep benchmark: a circle along a three-turn helix, framed and locked to its axis; a square locked to an axis
// along a climbing cubic round it through 12 points of varying radius; a square along 200
// tangent arcs (one run per arc); and a circle along a line with an arc leaving it at a right angle, which
// splits the path and fills the corner.
#include <benchmark/benchmark.h>

#include <cmath>
#include <optional>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
namespace ff = cadkernel::ops::freeform;
using cadkernel::math::PI;

Profile circle_on(const Frame& f) { return *Profile::new_(f, {Seg2::arc({0, 0}, 1, 0, 2 * PI)}, {}); }

Profile square_on(const Frame& f) {
  return *Profile::new_(f,
                        {Seg2::line({-1, -1}, {1, -1}), Seg2::line({1, -1}, {1, 1}), Seg2::line({1, 1}, {-1, 1}),
                         Seg2::line({-1, 1}, {-1, -1})},
                        {});
}

void run(benchmark::State& state, const Profile& p, const NurbsCurve& path, const std::optional<ff::SweepAxis>& axis) {
  for (auto _ : state) {
    auto s = ff::sweep_along_framed(p, path, axis);
    if (!s) state.SkipWithError(s.error().display().c_str());
    benchmark::DoNotOptimize(s);
  }
}

NurbsCurve helix() { return *NurbsCurve::helix(Frame{}, false, 5, 4, 3); }

void BM_SweepHelixFramed(benchmark::State& state) {
  const auto h = helix();
  run(state, circle_on(Frame::new_(h.point(h.t0()), *h.tangent(h.t0()), {0, 0, 1})), h, std::nullopt);
}
BENCHMARK(BM_SweepHelixFramed)->Unit(benchmark::kMillisecond);

void BM_SweepHelixAxisLocked(benchmark::State& state) {
  run(state, circle_on(Frame::new_({5, 0, 0}, {0, 1, 0}, {1, 0, 0})), helix(), ff::SweepAxis{{}, {0, 0, 1}});
}
BENCHMARK(BM_SweepHelixAxisLocked)->Unit(benchmark::kMillisecond);

void BM_SweepSplineAxisLocked(benchmark::State& state) {
  std::vector<Vec3> pts;
  for (int k = 0; k < 12; ++k) {
    const double a = 1.5 * PI * k / 11, r = 15 * (1 + 0.1 * std::sin(3 * a));
    pts.push_back({r * std::cos(a), r * std::sin(a), 0.8 * k});
  }
  const auto path = *NurbsCurve::interpolate(pts, 3);
  run(state, square_on(Frame::new_(pts.front(), {0, 1, 0}, {1, 0, 0})), path, ff::SweepAxis{{}, {0, 0, 1}});
}
BENCHMARK(BM_SweepSplineAxisLocked)->Unit(benchmark::kMillisecond);

// Eighth-turn arcs of radius 10 turning left and right in turn.
void BM_SweepTwoHundredTangentArcs(benchmark::State& state) {
  std::vector<NurbsCurve> pieces;
  Vec3 at, d{1, 0, 0};
  for (int k = 0; k < 200; ++k) {
    const bool left = k % 2 == 0;
    const Vec3 centre = at + 10 * (left ? Vec3{-d.y, d.x, 0} : Vec3{d.y, -d.x, 0});
    const double a0 = std::atan2(at.y - centre.y, at.x - centre.x);
    pieces.push_back(left ? *NurbsCurve::from_circle_arc(Frame{centre}, 10, a0, a0 + PI / 4)
                          : NurbsCurve::from_circle_arc(Frame{centre}, 10, a0 - PI / 4, a0)->reverse());
    at = pieces.back().point(pieces.back().t1());
    d = *pieces.back().tangent(pieces.back().t1());
  }
  const auto path = *NurbsCurve::join(pieces);
  run(state, square_on(Frame::new_({}, {1, 0, 0}, {0, 0, 1})), path, std::nullopt);
}
BENCHMARK(BM_SweepTwoHundredTangentArcs)->Unit(benchmark::kMillisecond);

// The path is split at the corner, and the two sub-sweeps and both corner pieces are united.
void BM_SweepLineAndArcCorner(benchmark::State& state) {
  std::vector<NurbsCurve> pieces = {NurbsCurve::from_line({}, {10, 0, 0}),
                                    *NurbsCurve::from_circle_arc(Frame{}, 10, 0, PI / 2)};
  run(state, circle_on(Frame::new_({}, {1, 0, 0}, {0, 0, 1})), *NurbsCurve::join(pieces), std::nullopt);
}
BENCHMARK(BM_SweepLineAndArcCorner)->Unit(benchmark::kMillisecond);

}  // namespace
