// The assembly engine while Insert follows the pointer: a redraw of 200 placed boxes with a provisional
// placement tinted among them, and one pointer move (the provisional placement taken back and staged anew).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"

namespace {

namespace asm_ = tarnel_fe::engine::asm_;

asm_::Placing asm_stage_bench_box() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  return asm_::Placing{std::move(part), tarnel_fe::engine::files::DesignKey::of(1, 1, 1), "Box", "/bench/box.part", {}};
}

asm_::Seat asm_stage_bench_at(int i) { return asm_::Seat{asm_::Seat::At{{20.0 * (i % 20), 20.0 * (i / 20), 0}}}; }

// 200 kept boxes committed, then one provisional box staged.
asm_::AsmDoc asm_stage_bench_engine(const asm_::Placing& box) {
  auto engine = asm_::AsmDoc::new_("/bench", "Bench");
  for (int i = 0; i < 200; ++i) (void)engine.stage(box, asm_stage_bench_at(i), false);
  (void)engine.commit_staged("Insert Box");
  (void)engine.stage(box, asm_stage_bench_at(210), true);
  return engine;
}

void BM_AsmRedraw200PartsWithAProvisionalOne(benchmark::State& state) {
  const auto box = asm_stage_bench_box();
  auto engine = asm_stage_bench_engine(box);
  for (auto _ : state) {
    engine.redraw();
    benchmark::DoNotOptimize(engine.scene);
  }
}
BENCHMARK(BM_AsmRedraw200PartsWithAProvisionalOne)->Unit(benchmark::kMillisecond);

void BM_AsmStageAndTakeBackPerPointerMove(benchmark::State& state) {
  const auto box = asm_stage_bench_box();
  auto engine = asm_stage_bench_engine(box);
  int move = 0;
  for (auto _ : state) {
    auto added = engine.stage(box, asm_stage_bench_at(210 + (move++ % 7)), true);
    benchmark::DoNotOptimize(added);
  }
}
BENCHMARK(BM_AsmStageAndTakeBackPerPointerMove)->Unit(benchmark::kMillisecond);

}  // namespace
