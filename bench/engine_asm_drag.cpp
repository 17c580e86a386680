// The assembly engine while a placed part is dragged: one pointer move on a 200-part assembly (one live
// solve toward the target and the scene's matrices carried along).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace {

namespace asm_ = tarnel_fe::engine::asm_;

// Builds the one placing that all 200 stage calls reuse. The rebuild comes before the move, so the
// placing takes over a part whose results are already made.
asm_::Placing asm_drag_bench_box() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  return asm_::Placing{std::move(part), std::nullopt, "Box", "/bench/box.part", {}};
}

void BM_AsmDragTo200Parts(benchmark::State& state) {
  const auto box = asm_drag_bench_box();
  auto engine = asm_::AsmDoc::new_("/bench", "Bench");
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 200; ++i) {
    // Twenty boxes to a row, 20 apart. Box 105 falls in column 5 of row 5, at (100, 100, 0), so
    // the drag below grabs it at (105, 105, 10), the middle of its top face.
    const auto added = engine.stage(box, asm_::Seat{asm_::Seat::At{{20.0 * (i % 20), 20.0 * (i / 20), 0}}}, false);
    if (added && !added->empty()) ids.push_back(added->front());
  }
  (void)engine.commit_staged("Insert Box");
  // The count is tested first because ids[105] can be read only when enough ids came back.
  if (ids.size() != 200 || !engine.drag_start(ids[105], {105, 105, 10}, {0, 0, 1}, "Drag Box")) {
    state.SkipWithError("the assembly did not build");
    return;
  }
  int move = 0;
  for (auto _ : state) {
    // x runs 100, 103 and so on up to 124, then starts again, so consecutive moves never repeat a
    // target.
    const double x = 100.0 + 3.0 * (move++ % 9);
    engine.drag_to({x, 107, 100}, {0, 0, -1});
    benchmark::DoNotOptimize(engine.dragging->carried);
  }
}
BENCHMARK(BM_AsmDragTo200Parts)->Unit(benchmark::kMillisecond);

}  // namespace
