// The assembly engine while the Mate command stages a mate: 200 placed boxes in a row, the bottom face of
// one picked against the top face of its neighbour, staged again per draft change (copy, resolve, solve,
// preview, redraw), stepping between the two candidates.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace {

namespace asm_ = tarnel_fe::engine::asm_;
namespace mate = tarnel_fe::engine::asm_::mate;
using ombric_part::interface::Connector;

asm_::Placing asm_mate_bench_box() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  return asm_::Placing{std::move(part), tarnel_fe::engine::files::DesignKey::of(1, 1, 1), "Box", "/bench/box.part", {}};
}

// The flat face of the placed box whose world normal has the z sign.
mate::Pick asm_mate_bench_face(const asm_::AsmDoc& engine, std::uint64_t id, double z) {
  const std::uint64_t path[] = {id};
  const auto& doc = *engine.doc;
  const auto* leaf = doc.resolved.leaf(path);
  const auto* part = leaf == nullptr ? nullptr : doc.library.part(leaf->key);
  if (part == nullptr) return {};
  const auto& solid = (*part->results.back().bodies)[0];
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto ref = part->face_ref(0, f);
    if (!ref) continue;
    mate::Pick pick{{id}, Connector::Face{*ref}};
    const auto shape = doc.library.connector_shape(doc.resolved, pick.end());
    if (shape && shape->first.z.z * z > 0.999) return pick;
  }
  return {};
}

void BM_AsmStageMateOn200Parts(benchmark::State& state) {
  const auto box = asm_mate_bench_box();
  auto engine = asm_::AsmDoc::new_("/bench", "Bench");
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 200; ++i) {
    const asm_::Seat seat = i == 0 ? asm_::Seat{asm_::Seat::Origin{}}
                                   : asm_::Seat{asm_::Seat::At{{20.0 * (i % 20), 20.0 * (i / 20), 0}}};
    if (auto added = engine.stage(box, seat, false); added && !added->empty()) ids.push_back(added->front());
  }
  (void)engine.commit_staged("Insert Box");
  if (ids.size() < 2) {
    state.SkipWithError("the boxes were not placed");
    return;
  }
  mate::MateDraft draft;
  draft.picks = {asm_mate_bench_face(engine, ids[101], -1), asm_mate_bench_face(engine, ids[100], 1)};
  std::uint64_t step = 0;
  for (auto _ : state) {
    draft.cycle = step++ % 2;
    auto view = engine.stage_mate(draft, 1.0);
    if (!view.staged) state.SkipWithError("the mate was not staged");
    benchmark::DoNotOptimize(view);
  }
}
BENCHMARK(BM_AsmStageMateOn200Parts)->Unit(benchmark::kMillisecond);

}  // namespace
