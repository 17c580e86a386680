// Design sync on the 1,000-feature design with 100 sketches: materialising its replica (every sketch and the
// whole design read back by the part reader), and landing one peer change into the open design.
#include <benchmark/benchmark.h>

#include "part_design_part.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace {

namespace design = tarnel_fe::engine::design;
namespace sync = tarnel_fe::engine::sync;
using ombric_part::part::Part;

void BM_MaterializeThousandFeatures(benchmark::State& state) {
  const auto replica = ombric_sync::replica::Replica::new_(1, 0, false, sync::text_of(part_bench::design_part()));
  if (!replica) {
    state.SkipWithError(replica.error().c_str());
    return;
  }
  for (auto _ : state) benchmark::DoNotOptimize(replica->materialize(sync::reads));
}
BENCHMARK(BM_MaterializeThousandFeatures)->Unit(benchmark::kMillisecond);

void BM_LandOnePeerChangeOnThousandFeatures(benchmark::State& state) {
  const auto services = tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>());
  auto mac = design::DesignDoc::unstarted(part_bench::design_part(), services);
  if (!mac.share(1, 0, "Mac")) {
    state.SkipWithError("share failed");
    return;
  }
  const auto& r = mac.shared->replica;
  auto web = design::DesignDoc::joined(3, 1, "Web", r.design, r.version, r.snapshot(), services);
  if (!web) {
    state.SkipWithError(web.error().c_str());
    return;
  }
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    // The peer sets the design's parameter: one change of one record.
    Part& p = web->doc.part;
    (void)p.set_param("Width", std::to_string(40 + (++n % 50)) + " mm");
    web->synced("you", "Width");
    for (const auto& f : std::exchange(web->shared->replica.outbox, {})) (void)mac.sync_receive(f);
    state.ResumeTiming();
    benchmark::DoNotOptimize(mac.land_remote());
  }
}
BENCHMARK(BM_LandOnePeerChangeOnThousandFeatures)->Unit(benchmark::kMillisecond);

}  // namespace
