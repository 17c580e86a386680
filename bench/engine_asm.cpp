// The facts of an open assembly, rebuilt on every landing and redraw: 500 placed boxes of 25 held designs
// joined by 1,000 mates, a few of them failing or driven, in a group of ten.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm.hpp"

namespace {

namespace am = ombric_assembly::model;
namespace sv = ombric_assembly::solver;

ombric_part::part::Part asm_bench_box(int n) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box " + std::to_string(n); });
  (void)part.set_param("W", "10 mm");
  // The body exists only after a rebuild, and the caller asks for a face of it right away.
  part.rebuild();
  return part;
}

ombric_core::assembly_doc::AssemblyDocument asm_bench_doc() {
  auto doc = ombric_core::assembly_doc::AssemblyDocument::new_("/bench");
  std::vector<am::Source> sources;
  std::optional<ombric_part::feature::FaceRef> top;
  for (int d = 0; d < 25; ++d) {
    const std::string file = "box" + std::to_string(d) + ".part";
    auto part = asm_bench_box(d);
    // One reference, face 0 of body 0 in the first box, serves both sides of every mate. All 25
    // parts are made by the same steps and differ only in name.
    if (!top) top = part.face_ref(0, 0);
    // The ids are read here because the next statement moves the part into the document.
    sources.push_back(am::Source::DesignPart{part.state.meta.id, file, {part.state.features[0].id, 0}, std::nullopt});
    doc.hold_design("/bench/" + file, std::move(part));
  }
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 500; ++i) {
    am::Frame at;
    // The boxes stand in 20 rows of 25 on a 20 mm pitch, so 10 mm cubes leave 10 mm gaps. Instance
    // 26 sits at (20, 20, 0) and uses design 1; each column repeats one design.
    at.o = {20.0 * (i % 25), 20.0 * (i / 25), 0};
    ids.push_back(doc.assembly.insert("", sources[static_cast<std::size_t>(i) % sources.size()], at).value());
  }
  (void)doc.assembly.set_fixed(ids[0], true);
  (void)doc.assembly.group_as_designed("Ten", std::span(ids).subspan(100, 10));
  const am::MateKind kinds[] = {am::MateKind::Coincident, am::MateKind::Concentric, am::MateKind::Distance,
                                am::MateKind::Parallel};
  auto& state = doc.assembly.state;
  for (std::size_t m = 0; m < 1000; ++m) {
    am::Mate mate;
    mate.id = 100000 + m;
    mate.kind = kinds[m % 4];
    // Every instance is joined to the next one and the one after it. Mates 0 and 1 join instance 0
    // to 1 and 2, and the modulo wraps the end, so mate 999 joins 499 to 1.
    const std::uint64_t a = ids[m / 2], b = ids[(m / 2 + 1 + m % 2) % ids.size()];
    mate.a = am::ConnRef::adhoc({a}, am::Target::Adhoc{ombric_part::interface::Connector::Face{*top}});
    mate.b = am::ConnRef::adhoc({b}, am::Target::Adhoc{ombric_part::interface::Connector::Face{*top}});
    // Only the distance mates, every fourth one starting at m = 2, carry a value.
    if (mate.kind == am::MateKind::Distance) mate.value = 5.0;
    state.mates.push_back(std::move(mate));
  }
  doc.resolved = doc.library.resolve(doc.assembly);
  // The solution is written by hand instead of solved: each instance stays where it was inserted,
  // and the mate states below are chosen by index.
  doc.solution = {};
  for (const auto& i : state.instances) doc.solution.placements.emplace_back(i.id, i.placement);
  for (std::size_t m = 0; m < state.mates.size(); ++m) {
    sv::MateState s = sv::MateState::Satisfied{};
    // The three tests never hit the same mate in this range. They give 11 unsatisfied (3, 100, 197
    // and on), 10 unsolved (5, 106 and on) and 10 driven (2, 102 and on), leaving 969 satisfied.
    // The driven ones all fall on distance mates.
    if (m % 97 == 3) s = sv::MateState::Unsatisfied{};
    if (m % 101 == 5) s = sv::MateState::Unsolved{};
    if (m % 4 == 2 && m % 50 == 2) s = sv::MateState::Driven{};
    doc.solution.statuses.push_back({{}, s, state.mates[m].id, 0.0});
  }
  // Each instance gets its own entry, with a path of just its own id because it sits at the top
  // level.
  for (const auto id : ids) {
    sv::InstanceDof dof;
    dof.path = {id};
    dof.instance = id;
    doc.solution.dofs.push_back(std::move(dof));
  }
  return doc;
}

void BM_AsmFactsOf500PartsAnd1000Mates(benchmark::State& state) {
  // The document is built once and is const, so every pass derives the facts from the same input.
  const auto doc = asm_bench_doc();
  for (auto _ : state) {
    auto facts = tarnel_fe::engine::asm_::facts_of(doc);
    benchmark::DoNotOptimize(facts);
  }
}
BENCHMARK(BM_AsmFactsOf500PartsAnd1000Mates)->Unit(benchmark::kMillisecond);

}  // namespace
