// Face deletion benchmark: the round of a 10 × 20 × 30 box with one corner rounded r2 healed away, and a
// 100 × 100 × 5 plate with 10 × 10 through holes healed by deleting all 200 hole faces.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/delete.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace {

using cadkernel::math::PI;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

// This only has to differ from the other side tags, 3 to 6, so that a lookup by tag finds the
// round alone.
constexpr std::uint64_t ROUND_TAG = 100;

Solid rounded_box() {
  // A 10 × 20 rectangle whose corner at (10, 20) is replaced by an arc about (8, 18): angle 0
  // starts it at (10, 18) and PI / 2 ends it at (8, 20), where the next line begins. Each segment
  // starts where the last one ended.
  auto p = cadkernel::profile::Profile::new_(
      cadkernel::math::Frame{},
      {Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {10, 18}), Seg2::arc({8, 18}, 2, 0, PI / 2),
       Seg2::line({8, 20}, {0, 20}), Seg2::line({0, 20}, {0, 0})},
      {});
  // One tag per segment in drawing order; the arc is the third segment, so ROUND_TAG stands third.
  auto tagged = std::move(*p).with_tags({{3, 4, ROUND_TAG, 5, 6}});
  return *cadkernel::ops::sweep::extrude(*tagged, 30);
}

void run(benchmark::State& state, const Solid& body, const std::vector<std::size_t>& faces) {
  for (auto _ : state) {
    auto out = cadkernel::ops::delete_::delete_faces(body, faces, false);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}

void BM_HealRoundedCorner(benchmark::State& state) {
  const Solid body = rounded_box();
  run(state, body, body.faces_with_tag(ROUND_TAG));
}
BENCHMARK(BM_HealRoundedCorner)->Unit(benchmark::kMillisecond);

// The holes are the plate's only curved faces, so the surface type alone picks out their walls.
// All of them go into a single delete_faces call, not one call per hole.
void BM_HealPlateWith100Holes(benchmark::State& state) {
  const Solid plate = cadkernel::support::plate_with_holes(100, 100, 5, 2, 10, 10);
  std::vector<std::size_t> walls;
  for (std::size_t f = 0; f < plate.faces.size(); ++f)
    if (plate.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>()) walls.push_back(f);
  run(state, plate, walls);
}
BENCHMARK(BM_HealPlateWith100Holes)->Unit(benchmark::kMillisecond);

}  // namespace
