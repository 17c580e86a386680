// Part references on a body of 5,004 faces (834 boxes in one body): the status of a fillet's 200 edge picks,
// and the repair plan of a shell whose open face lost its name.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "ombric_part/edit_refs.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/receipts.hpp"

namespace {

using cadkernel::topo::Solid;
using ombric_part::feature::FeatureKind;

// Times pick_status and repair_plan on parts whose results are written by hand instead of rebuilt.
// many_faces makes the large body and the local numbers of its faces, and result_of wraps a body
// as the result of one feature. Both benchmarks add features first, since the ids they get go into
// the stamps, the references and the results. Results are listed in the order of the features.
constexpr int BOXES = 834;

// local runs parallel to body.faces: local[f] goes with face f.
struct ManyFaces {
  Solid body;
  std::vector<std::uint64_t> local;
};

ManyFaces many_faces(std::uint64_t feature) {
  Solid all;
  for (int i = 0; i < BOXES; ++i) {
    // Rows of 30 boxes, 2 wide at a pitch of 3, leave gaps of 1. Box 31 starts at x 3, y 3.
    const double x = 3.0 * (i % 30), y = 3.0 * (i / 30);
    all = all.merged(*cadkernel::ops::primitives::make_box({x, y, 0}, {x + 2, y + 2, 2}));
  }
  // Numbers the faces 1000 to 6003, so no two go into stamp_new with the same tag.
  for (std::size_t f = 0; f < all.faces.size(); ++f) all.faces[f].tag = f + 1000;
  ManyFaces out;
  out.body = ombric_part::part::stamp_new(feature, {}, std::move(all), 0, out.local);
  return out;
}

ombric_part::part::FeatureResult result_of(std::uint64_t id, const Solid& body, std::vector<std::uint64_t> stamped) {
  ombric_part::part::FeatureResult r;
  r.feature_id = id;
  // The parentheses matter: they ask for a vector of one element, a copy of body.
  r.bodies = std::make_shared<const std::vector<Solid>>(1, body);
  r.stamped = std::move(stamped);
  return r;
}

void BM_PickStatus200Edges(benchmark::State& st) {
  auto part = ombric_part::part::Part::new_();
  const auto boss = part.add("Boss", FeatureKind::Import{});
  const auto faces = many_faces(boss);
  const auto uses = faces.body.edge_faces();
  ombric_part::part::NameMap names = ombric_part::part::Part::tag_names({});
  for (std::size_t f = 0; f < faces.body.faces.size(); ++f) names[faces.body.faces[f].tag] = {boss, faces.local[f], {}};
  FeatureKind::Edges edges;
  // Tries every third edge until 200 are named. An edge without a name is passed over and does not
  // count.
  for (std::size_t e = 0; e < faces.body.edges.size() && edges.size() < 200; e += 3) {
    if (auto named = ombric_part::part::edge_ref_of(names, faces.body, e, uses[e])) edges.push_back(*named);
  }
  const auto here = part.add("Fillet 1", FeatureKind::Blend{ombric_part::feature::BlendKind::Fillet, edges, 0.1});
  part.results = {result_of(boss, faces.body, faces.local), result_of(here, faces.body, {})};
  for (auto _ : st) {
    auto status = part.pick_status(here);
    benchmark::DoNotOptimize(status);
  }
}
BENCHMARK(BM_PickStatus200Edges)->Unit(benchmark::kMillisecond);

void BM_RepairPlanLostFace(benchmark::State& st) {
  auto healthy = ombric_part::part::Part::new_();
  const auto boss = healthy.add("Boss", FeatureKind::Import{});
  const auto cut = healthy.add("Cut", FeatureKind::Import{});
  const auto faces = many_faces(boss);
  const std::size_t lost = faces.body.faces.size() / 2;
  const auto here = healthy.add("Shell 1", FeatureKind::Shell{{{boss, faces.local[lost], {}}}, 0.2});
  healthy.results = {result_of(boss, faces.body, faces.local), result_of(cut, faces.body, {}),
                     result_of(here, faces.body, {})};
  // Copied once the features and healthy results are in place, so the two parts differ just in the
  // results set below.
  auto current = healthy;
  Solid renamed = faces.body;
  // The face's tag is now made from 5 and cut, and cut's result lists that 5 as stamped. The
  // result of boss keeps the old tag, and the shell still refers to boss.
  renamed.faces[lost].tag = cadkernel::topo::naming::salted_tag(5, cut);
  current.results = {result_of(boss, faces.body, faces.local), result_of(cut, renamed, {5}),
                     result_of(here, renamed, {})};
  for (auto _ : st) {
    auto plan = current.repair_plan(here, healthy);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_RepairPlanLostFace)->Unit(benchmark::kMillisecond);

}  // namespace
