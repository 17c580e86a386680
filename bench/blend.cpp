// Blend benchmark: fillet r2 of one 30 mm edge of a 10 × 20 × 30 box, fillet r2 of all 12 edges
// (12 tool subtractions, then the 8 corner tools in one) and chamfer 2 of all 12 (12 subtractions); the same box's 30 mm
// edge rounded from 1 to 3, its top and side rounded as face sets with r2, and the full round of a rib
// that runs into a wall; the top rims of a 100 × 100 × 10 plate with 100 holes of radius 2 (200 half-circle
// edges) rounded with r0.5, the four vertical edges of a 60 × 40 × 10 block rounded with r5 beside the
// extrusion that makes the block, the ten edges where a turned boss meets a 31.11 × 63.46 × 18.02 block whose
// side it overhangs, rounded with r1.907 (the chain runs over the side's top and bottom edges), and the same for a
// boss whose wall past the side is shorter than the fillet's reach; the four foot
// edges of a 20 × 12 boss turned 30° on a 60 × 50 × 20 block rounded with r2 (four straight tools, then the four
// turns round the boss's upright edges); the foot of that boss upright, one wall drafted 6° in and one leaning 5°
// out over the block, chamfered 1.5 (hips round the leaning edges), and with all walls drafted 3° in, filleted r2
// (the ball's tube round each leaning edge).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::topo::Solid;
namespace blend = cadkernel::ops::blend;

Solid box(cadkernel::math::Vec3 lo, cadkernel::math::Vec3 hi) { return *cadkernel::ops::primitives::make_box(lo, hi); }
Solid box() { return box({0, 0, 0}, {10, 20, 30}); }

std::vector<std::size_t> face_at(const Solid& s, cadkernel::math::Vec3 p) {
  return {*cadkernel::query::SolidIndex::new_(s).face_at(p)};
}

std::vector<std::size_t> all_edges(const Solid& s) {
  std::vector<std::size_t> out(s.edges.size());
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = i;
  return out;
}

void BM_FilletOneEdge(benchmark::State& state) {
  const Solid b = box();
  const std::vector<std::size_t> edge{*b.edge_at({10, 0, 15})};
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(b, edge, 2));
}
BENCHMARK(BM_FilletOneEdge)->Unit(benchmark::kMillisecond);

void BM_FilletAllEdges(benchmark::State& state) {
  const Solid b = box();
  const auto edges = all_edges(b);
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(b, edges, 2));
}
BENCHMARK(BM_FilletAllEdges)->Unit(benchmark::kMillisecond);

void BM_ChamferAllEdges(benchmark::State& state) {
  const Solid b = box();
  const auto edges = all_edges(b);
  for (auto _ : state) benchmark::DoNotOptimize(blend::chamfer(b, edges, 2));
}
BENCHMARK(BM_ChamferAllEdges)->Unit(benchmark::kMillisecond);

void BM_FilletVariableOneToThree(benchmark::State& state) {
  const Solid b = box();
  const std::size_t e = *b.edge_at({10, 0, 15});
  const bool up = b.vertices[b.edges[e].v0].z < 15;
  const std::vector<blend::VariableRadius> laws{blend::VariableRadius::linear(e, up ? 1 : 3, up ? 3 : 1)};
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet_variable(b, laws));
}
BENCHMARK(BM_FilletVariableOneToThree)->Unit(benchmark::kMillisecond);

void BM_FilletFacesTopAndSide(benchmark::State& state) {
  const Solid b = box();
  const auto top = face_at(b, {5, 10, 30});
  const auto side = face_at(b, {10, 10, 15});
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet_faces(b, top, side, 2));
}
BENCHMARK(BM_FilletFacesTopAndSide)->Unit(benchmark::kMillisecond);

void BM_FullRoundIntoWall(benchmark::State& state) {
  namespace boolean = cadkernel::ops::boolean;
  const Solid s = *boolean::union_(*boolean::union_(box({0, 0, 0}, {40, 30, 5}), box({0, 20, 5}, {40, 30, 25})),
                                   box({18, 0, 5}, {22, 20, 15}));
  const auto a = face_at(s, {18, 10, 10});
  const auto top = face_at(s, {20, 10, 15});
  const auto c = face_at(s, {22, 10, 10});
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet_full_round(s, a, top, c));
}
BENCHMARK(BM_FullRoundIntoWall)->Unit(benchmark::kMillisecond);

// The 100 × 100 × 10 plate with a 10 × 10 grid of holes of radius 2, and its top hole rims.
Solid holed_plate() {
  using cadkernel::profile::Seg2;
  std::vector<Seg2> outer{Seg2::line({0, 0}, {100, 0}), Seg2::line({100, 0}, {100, 100}),
                          Seg2::line({100, 100}, {0, 100}), Seg2::line({0, 100}, {0, 0})};
  std::vector<std::vector<Seg2>> holes;
  for (int i = 0; i < 10; ++i)
    for (int j = 0; j < 10; ++j)
      holes.push_back({Seg2::arc({10.0 * j + 5, 10.0 * i + 5}, 2, 0, -2 * std::numbers::pi)});
  const auto p = *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(outer), std::move(holes));
  return *cadkernel::ops::sweep::extrude(p, 10);
}

std::vector<std::size_t> top_rims(const Solid& s) {
  using Circle = cadkernel::geom::curve::Curve::Circle;
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < s.edges.size(); ++i)
    if (s.edges[i].curve.as<Circle>() && std::abs(s.vertices[s.edges[i].v0].z - 10) < 1e-9) out.push_back(i);
  return out;
}

void BM_FilletPlateHoleRims(benchmark::State& state) {
  const Solid plate = holed_plate();
  const auto rims = top_rims(plate);
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(plate, rims, 0.5));
  state.counters["edges"] = static_cast<double>(rims.size());
}
BENCHMARK(BM_FilletPlateHoleRims)->Unit(benchmark::kMillisecond);

cadkernel::profile::Profile block_profile() {
  using cadkernel::profile::Seg2;
  return *cadkernel::profile::Profile::new_(cadkernel::math::Frame{},
                                           {Seg2::line({0, 0}, {60, 0}), Seg2::line({60, 0}, {60, 40}),
                                            Seg2::line({60, 40}, {0, 40}), Seg2::line({0, 40}, {0, 0})},
                                           {});
}

void BM_ExtrudeBlock(benchmark::State& state) {
  const auto p = block_profile();
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::ops::sweep::extrude(p, 10));
}
BENCHMARK(BM_ExtrudeBlock)->Unit(benchmark::kMicrosecond);

void BM_FilletBlockVerticalEdges(benchmark::State& state) {
  const Solid b = *cadkernel::ops::sweep::extrude(block_profile(), 10);
  std::vector<std::size_t> vertical;
  for (std::size_t i = 0; i < b.edges.size(); ++i)
    if (std::abs(b.vertices[b.edges[i].v0].z - b.vertices[b.edges[i].v1].z) > 1) vertical.push_back(i);
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(b, vertical, 5));
  state.counters["edges"] = static_cast<double>(vertical.size());
}
BENCHMARK(BM_FilletBlockVerticalEdges)->Unit(benchmark::kMicrosecond);

// The fillet of radius r of the chain where a boss turned by `turn` about the middle of its top face meets a block.
void fillet_where_boss_meets(benchmark::State& state, const Solid& low, cadkernel::math::Vec3 lo,
                             cadkernel::math::Vec3 hi, double turn, double r) {
  const cadkernel::math::Vec3 c{(lo.x + hi.x) / 2, (lo.y + hi.y) / 2, low.bbox().max.z};
  const Solid boss = box(lo, hi).transformed(cadkernel::math::Transform::rotation(c, {0, 0, 1}, turn));
  const Solid united = *cadkernel::ops::boolean::union_(low, boss);
  const auto on_low = cadkernel::query::SolidIndex::new_(low);
  const auto on_boss = cadkernel::query::SolidIndex::new_(boss);
  std::vector<std::size_t> chain;
  for (std::size_t e = 0; e < united.edges.size(); ++e) {
    const auto& edge = united.edges[e];
    const auto m = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    if (on_low.closest_point(m).distance < 1e-9 && on_boss.closest_point(m).distance < 1e-9) chain.push_back(e);
  }
  for (auto _ : state) {
    auto out = blend::fillet(united, chain, r);
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
}
void BM_FilletChainOverSideEdge(benchmark::State& state) {
  const cadkernel::math::Vec3 c{28.762, 34.145, 18.02};
  fillet_where_boss_meets(state, box({0, 0, 0}, {31.11, 63.46, 18.02}), {c.x - 17.935 / 2, c.y - 13.32 / 2, -12.694},
                          {c.x + 17.935 / 2, c.y + 13.32 / 2, 19.954}, 49.897 * std::numbers::pi / 180, 1.907);
}
BENCHMARK(BM_FilletChainOverSideEdge)->Unit(benchmark::kMillisecond);
// The chain where a turned boss meets a block whose side one of its corners overhangs by 0.42: at this radius
// (over the 0.282 that keeps the balls on the faces) a ball rolls past the end of a wall shorter than its reach and
// rests on it. (From about 0.43 no resting ball fits there and the chain is refused.)
void BM_FilletChainPastAShortWall(benchmark::State& state) {
  const cadkernel::math::Vec3 c{28.3, 30.558, 13.35};
  fillet_where_boss_meets(state, box({0, 0, 0}, {36.365, 66.931, 13.35}), {c.x - 15.174 / 2, c.y - 10.785 / 2, 4.846},
                          {c.x + 15.174 / 2, c.y + 10.785 / 2, 21.35}, 1.0414, 0.36);
}
BENCHMARK(BM_FilletChainPastAShortWall)->Unit(benchmark::kMillisecond);
void BM_FilletTurnedBossFoot(benchmark::State& state) {
  namespace boolean = cadkernel::ops::boolean;
  const auto turn = cadkernel::math::Transform::rotation({30, 25, 0}, {0, 0, 1}, std::numbers::pi / 6);
  const Solid s = *boolean::union_(box({0, 0, 0}, {60, 50, 20}), box({20, 19, 12}, {40, 31, 45}).transformed(turn));
  std::vector<std::size_t> feet;
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    const auto a = s.vertices[s.edges[i].v0], b = s.vertices[s.edges[i].v1];
    if (std::abs(a.z - 20) < 1e-9 && std::abs(b.z - 20) < 1e-9 && a.x > 1 && a.x < 59 && b.x > 1 && b.x < 59)
      feet.push_back(i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(blend::fillet(s, feet, 2));
  state.counters["edges"] = static_cast<double>(feet.size());
}
BENCHMARK(BM_FilletTurnedBossFoot)->Unit(benchmark::kMillisecond);
// The same boss: its foot chamfered (the chamfer planes meeting in hips round the corners), and its foot filleted
// with its upright edges in one call (the edges rounded first, the ball rolled round them).
void BM_ChamferTurnedBossFoot(benchmark::State& state) {
  namespace boolean = cadkernel::ops::boolean;
  const auto turn = cadkernel::math::Transform::rotation({30, 25, 0}, {0, 0, 1}, std::numbers::pi / 6);
  const Solid s = *boolean::union_(box({0, 0, 0}, {60, 50, 20}), box({20, 19, 12}, {40, 31, 45}).transformed(turn));
  std::vector<std::size_t> feet;
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    const auto a = s.vertices[s.edges[i].v0], b = s.vertices[s.edges[i].v1];
    if (std::abs(a.z - 20) < 1e-9 && std::abs(b.z - 20) < 1e-9 && a.x > 1 && a.x < 59 && b.x > 1 && b.x < 59)
      feet.push_back(i);
  }
  for (auto _ : state) benchmark::DoNotOptimize(blend::chamfer(s, feet, 2));
  state.counters["edges"] = static_cast<double>(feet.size());
}
BENCHMARK(BM_ChamferTurnedBossFoot)->Unit(benchmark::kMillisecond);
// Each iteration's blend, a refusal ending the run with its message; the count of listed edges.
template <class F>
void time_blend(benchmark::State& state, std::size_t edges, F run) {
  for (auto _ : state) {
    auto out = run();
    if (!out) state.SkipWithError(out.error().message().c_str());
    benchmark::DoNotOptimize(out);
  }
  state.counters["edges"] = static_cast<double>(edges);
}

void BM_FilletTurnedBossFootAndUprights(benchmark::State& state) {
  namespace boolean = cadkernel::ops::boolean;
  const auto turn = cadkernel::math::Transform::rotation({30, 25, 0}, {0, 0, 1}, std::numbers::pi / 6);
  const Solid s = *boolean::union_(box({0, 0, 0}, {60, 50, 20}), box({20, 19, 12}, {40, 31, 45}).transformed(turn));
  std::vector<std::size_t> edges;
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    const auto a = s.vertices[s.edges[i].v0], b = s.vertices[s.edges[i].v1];
    const bool inner = a.x > 1 && a.x < 59 && b.x > 1 && b.x < 59 && a.y > 1 && a.y < 49 && b.y > 1 && b.y < 49;
    const bool foot = std::abs(a.z - 20) < 1e-9 && std::abs(b.z - 20) < 1e-9;
    const bool upright = std::hypot(a.x - b.x, a.y - b.y) < 1e-9 && std::min(a.z, b.z) > 19;
    if (inner && (foot || upright)) edges.push_back(i);
  }
  time_blend(state, edges.size(), [&] { return blend::fillet(s, edges, 2); });
}
BENCHMARK(BM_FilletTurnedBossFootAndUprights)->Unit(benchmark::kMillisecond);

// The boss drafted about the block's top by the leans of its walls (+x, −y, −x, +y) and joined to the block;
// the body and its foot edges.
struct DraftedFoot {
  Solid body;
  std::vector<std::size_t> feet;
};
DraftedFoot drafted_boss_foot(const std::array<double, 4>& leans) {
  namespace edit = cadkernel::ops::edit;
  Solid boss = box({20, 19, 12}, {40, 31, 45});
  const cadkernel::math::Vec3 walls[] = {{40, 25, 30}, {30, 19, 30}, {20, 25, 30}, {30, 31, 30}};
  for (std::size_t i = 0; i < 4; ++i)
    if (leans[i] != 0) boss = *edit::draft(boss, face_at(boss, walls[i]), {0, 0, 1}, {0, 0, 20}, leans[i]);
  DraftedFoot out{*cadkernel::ops::boolean::union_(box({0, 0, 0}, {60, 50, 20}), boss), {}};
  for (std::size_t i = 0; i < out.body.edges.size(); ++i) {
    const auto a = out.body.vertices[out.body.edges[i].v0], b = out.body.vertices[out.body.edges[i].v1];
    if (std::abs(a.z - 20) < 1e-9 && std::abs(b.z - 20) < 1e-9 && a.x > 1 && a.x < 59 && b.x > 1 && b.x < 59 &&
        a.y > 1 && a.y < 49 && b.y > 1 && b.y < 49)
      out.feet.push_back(i);
  }
  return out;
}

void BM_ChamferDraftedBossFoot(benchmark::State& state) {
  constexpr double DEG = std::numbers::pi / 180;
  const DraftedFoot s = drafted_boss_foot({6 * DEG, -5 * DEG, 0, 0});
  time_blend(state, s.feet.size(), [&] { return blend::chamfer(s.body, s.feet, 1.5); });
}
BENCHMARK(BM_ChamferDraftedBossFoot)->Unit(benchmark::kMillisecond);
// The boss with all four walls drafted 3° in, its foot filleted r2: round each leaning edge the ball's tube.
void BM_FilletDraftedBossFoot(benchmark::State& state) {
  constexpr double DEG = std::numbers::pi / 180;
  const DraftedFoot s = drafted_boss_foot({3 * DEG, 3 * DEG, 3 * DEG, 3 * DEG});
  time_blend(state, s.feet.size(), [&] { return blend::fillet(s.body, s.feet, 2); });
}
BENCHMARK(BM_FilletDraftedBossFoot)->Unit(benchmark::kMillisecond);

}  // namespace
