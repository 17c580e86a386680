// Feature command geometry: the tangent chain round a loop of 400 arcs, and a face made after a reopened
// feature carried back onto a 5,000-face body before it by its centroid.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <numbers>

#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using cadkernel::math::Vec3;

// A circle of radius 10 in 400 arcs, each meeting the next tangentially.
cadkernel::topo::Solid arc_loop(std::size_t arcs) {
  cadkernel::topo::Solid loop;
  const cadkernel::math::Frame frame;
  for (std::size_t i = 0; i < arcs; ++i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(arcs);
    loop.vertices.push_back({10 * std::cos(t), 10 * std::sin(t), 0});
  }
  for (std::size_t i = 0; i < arcs; ++i) {
    const double step = 2 * std::numbers::pi / static_cast<double>(arcs);
    loop.edges.push_back(cadkernel::topo::Edge{cadkernel::geom::curve::Curve::Circle{frame, 10.0},
                                               step * static_cast<double>(i), step * static_cast<double>(i + 1), i,
                                               (i + 1) % arcs});
  }
  return loop;
}

void BM_ChainOfTangentLoop(benchmark::State& state) {
  const auto loop = arc_loop(400);
  for (auto _ : state) {
    auto chain = command::chain_of(loop, 0);
    if (chain.size() != 400) state.SkipWithError("the loop did not chain");
    benchmark::DoNotOptimize(chain);
  }
}
BENCHMARK(BM_ChainOfTangentLoop);

// A prism on a regular polygon of `sides` sides: sides + 2 faces.
cadkernel::topo::Solid prism(std::size_t sides) {
  std::vector<cadkernel::profile::Seg2> outline;
  const auto corner = [&](std::size_t i) {
    const double t = 2 * std::numbers::pi * static_cast<double>(i % sides) / static_cast<double>(sides);
    return cadkernel::math::Vec2{50 * std::cos(t), 50 * std::sin(t)};
  };
  for (std::size_t i = 0; i < sides; ++i) outline.push_back(cadkernel::profile::Seg2::line(corner(i), corner(i + 1)));
  auto profile = cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(outline), {});
  auto solid = cadkernel::ops::sweep::extrude(*profile, 10.0);
  return std::move(*solid);
}

// Two features that each hold the prism as a body of their own: the second's faces lie on the first's.
struct TwinPrisms {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t first = 0;
  std::uint64_t second = 0;

  TwinPrisms() {
    const auto solid = prism(4998);
    first = part.add("First", fk::FeatureKind::Import{});
    second = part.add("Second", fk::FeatureKind::Import{});
    std::vector<cadkernel::topo::Solid> bodies;
    for (const std::uint64_t id : {first, second}) {
      auto body = solid;
      std::uint64_t tag = 100;
      for (auto& face : body.faces) face.tag = tag++;
      std::vector<std::uint64_t> stamped;
      bodies.push_back(ombric_part::part::stamp_new(id, {}, std::move(body), 0, stamped));
      ombric_part::part::FeatureResult made;
      made.feature_id = id;
      made.stamped = stamped;
      for (std::uint32_t b = 0; b < bodies.size(); ++b) made.body_keys.push_back({b == 0 ? first : second, 0});
      made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(bodies);
      part.results.push_back(made);
    }
    part.first_changed = 2;
  }
};

void BM_PickBeforeByCentroid(benchmark::State& state) {
  const TwinPrisms twins;
  const auto face = twins.part.face_ref(1, 2500);
  if (!face) {
    state.SkipWithError("no name for the face");
    return;
  }
  const command::Item pick{command::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{*face}}}};
  for (auto _ : state) {
    auto carried = command::pick_before(twins.part, twins.second, pick, {});
    if (!carried) state.SkipWithError("the face was not carried back");
    benchmark::DoNotOptimize(carried);
  }
  state.counters["faces"] = static_cast<double>((*twins.part.results.back().bodies)[0].faces.size());
}
BENCHMARK(BM_PickBeforeByCentroid)->Unit(benchmark::kMillisecond);

}  // namespace
