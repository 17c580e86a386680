// Loft benchmark: three circles and three squares (straight skins), and twenty squares along a centreline
// with a guide and both end conditions, which skins 1217 sections in one system.
#include <benchmark/benchmark.h>

#include <numbers>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
namespace ff = cadkernel::ops::freeform;

Profile circle_at(double z, double r) {
  return *Profile::new_(Frame{{0, 0, z}}, {Seg2::arc({0, 0}, r, 0, 2 * std::numbers::pi)}, {});
}

Profile square_at(double z, double h) {
  return *Profile::new_(Frame{{0, 0, z}},
                        {Seg2::line({-h, -h}, {h, -h}), Seg2::line({h, -h}, {h, h}), Seg2::line({h, h}, {-h, h}),
                         Seg2::line({-h, h}, {-h, -h})},
                        {});
}

void BM_LoftThreeCircles(benchmark::State& state) {
  const std::vector<Profile> ps = {circle_at(0, 5), circle_at(10, 3), circle_at(20, 5)};
  for (auto _ : state) benchmark::DoNotOptimize(ff::loft(ps));
}
BENCHMARK(BM_LoftThreeCircles)->Unit(benchmark::kMillisecond);

void BM_LoftThreeSquares(benchmark::State& state) {
  const std::vector<Profile> ps = {square_at(0, 5), square_at(10, 3), square_at(20, 5)};
  for (auto _ : state) benchmark::DoNotOptimize(ff::loft(ps));
}
BENCHMARK(BM_LoftThreeSquares)->Unit(benchmark::kMillisecond);

// 20 sections, a centreline (153 sections) and a guide through one corner (1217 sections), both ends normal.
void BM_LoftTwentySectionsCentrelineGuide(benchmark::State& state) {
  std::vector<Profile> ps;
  for (int i = 0; i < 20; ++i) ps.push_back(square_at(5.0 * i, 5));
  ff::LoftOptions o;
  o.centreline = NurbsCurve::from_line({0, 0, -1}, {0, 0, 100});
  o.guides = {NurbsCurve::from_line({5, 5, -1}, {5, 5, 100})};
  o.start = ff::LoftEnd::Normal{1};
  o.end = ff::LoftEnd::Normal{1};
  for (auto _ : state) {
    auto s = ff::loft_with(ps, o);
    if (!s) state.SkipWithError(s.error().display().c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_LoftTwentySectionsCentrelineGuide)->Unit(benchmark::kMillisecond);

}  // namespace
