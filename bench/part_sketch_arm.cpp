// The sketch feature's evaluation of a sketch of 2,500 rectangles, and following a face link of 200 edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_sketch/model.hpp"

namespace {

using ombric_sketch::model::Sketch;

// Times two sketch operations by calling them directly, without rebuilding a part. The first hands
// a sketch feature to Part::compute on an empty part. The second stamps a prism, links a sketch to
// its top face, and has convert::follow compare that link with the same bodies again. Both check
// the answer in every pass, so a wrong result is reported as an error and not as a time.
void BM_SketchArmOf2500Rectangles(benchmark::State& state) {
  Sketch s;
  for (int row = 0; row < 50; ++row) {
    for (int col = 0; col < 50; ++col) {
      // Rectangles of 6 by 4 at a pitch of 10 neither touch nor overlap, so each closes a region
      // of its own: 50 times 50 gives 2,500.
      const double x = 10.0 * col;
      const double y = 10.0 * row;
      s.add_line(x, y, x + 6, y);
      s.add_line(x + 6, y, x + 6, y + 4);
      s.add_line(x + 6, y + 4, x, y + 4);
      s.add_line(x, y + 4, x, y);
    }
  }
  const auto part = ombric_part::part::Part::new_();
  ombric_part::feature::Feature f;
  f.id = 1;
  f.kind = ombric_part::feature::FeatureKind::Sketch(std::move(s));
  const cadkernel::control::Control control;
  for (auto _ : state) {
    auto got = part.compute(0, f, {}, {}, control);
    if (!got || got->regions.size() != 2500) state.SkipWithError("the sketch did not give its 2,500 regions");
    benchmark::DoNotOptimize(got);
  }
}
BENCHMARK(BM_SketchArmOf2500Rectangles)->Unit(benchmark::kMillisecond);

void BM_FollowFaceLinkOf200Edges(benchmark::State& state) {
  constexpr int SIDES = 200;
  std::vector<cadkernel::profile::Seg2> segs;
  for (int i = 0; i < SIDES; ++i) {
    const double a = 2.0 * std::numbers::pi * i / SIDES;
    // The last segment ends at the angle 2 pi, not 0, so it meets the first one's start to within
    // rounding, not bit for bit.
    const double b = 2.0 * std::numbers::pi * (i + 1) / SIDES;
    segs.push_back(cadkernel::profile::Seg2::line({50.0 * std::cos(a), 50.0 * std::sin(a)},
                                                  {50.0 * std::cos(b), 50.0 * std::sin(b)}));
  }
  const auto profile = cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, segs, {});
  auto prism = cadkernel::ops::sweep::extrude(*profile, 10.0);
  if (!prism) {
    state.SkipWithError("the prism was not built");
    // Needed because the prism is dereferenced below.
    return;
  }
  std::vector<std::uint64_t> local;
  const auto body = ombric_part::part::stamp_new(2, {}, std::move(*prism), 0, local);
  std::uint64_t top_tag = 0;
  for (std::size_t i = 0; i < body.faces.size(); ++i) {
    // The two caps have 200 edges in their first loop and the sides have 4. The normal's z tells
    // the upper cap from the lower. local is indexed like body.faces.
    if (body.faces[i].loops.at(0).size() == SIDES && body.faces[i].normal_at(body.vertex(0)).z > 0.5) top_tag = local[i];
  }
  const std::vector<cadkernel::topo::Solid> bodies{body};
  const ombric_sketch::plane::SketchPlane plane;
  ombric_part::feature::Link link;
  // The 2 has to match the feature id given to stamp_new, or the reference would name another
  // feature.
  link.source = ombric_part::feature::LinkSource::Face{{2, top_tag, {}}};
  Sketch sketch;
  // The link keeps the ids of the curves just added, so the sketch already agrees with the face
  // before the loop.
  link.entities = *ombric_part::convert::add_curves(sketch, *ombric_part::convert::curves_of(bodies, link.source, plane, true));
  if (link.entities.size() != SIDES) state.SkipWithError("the face did not give 200 curves");
  for (auto _ : state) {
    auto followed = ombric_part::convert::follow(sketch, link, bodies, plane);
    // Following must succeed and return false; true counts as a failure here, where the bodies
    // have not changed.
    if (!followed || *followed) state.SkipWithError("the link was not followed");
    benchmark::DoNotOptimize(followed);
  }
}
BENCHMARK(BM_FollowFaceLinkOf200Edges)->Unit(benchmark::kMicrosecond);

}  // namespace
