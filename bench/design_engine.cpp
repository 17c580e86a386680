// The design engine per frame: a poll with nothing waiting, an edit of the last of 30 features until the
// rebuilt scene is adopted (real rebuild thread, scene meshing and adoption; each feature adds a box),
// and the label of a pick before a feature, first with its rebuild and then from the cache.
#include <benchmark/benchmark.h>

#include <thread>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/display.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace {

namespace design = tarnel_fe::engine::design;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;

// Feature i leaves boxes 0 to i, each 1 mm on a 2 mm pitch along x: the front end tests' scripted rebuild.
ombric_core::rebuild::Services boxes_services() {
  return tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>());
}

Part thirty_features() {
  Part part = Part::new_();
  for (int i = 0; i < 30; ++i) part.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  return part;
}

void settle(design::DesignDoc& d) {
  while (!d.adopted) {
    d.poll();
    std::this_thread::yield();
  }
}

void BM_PollNothingWaiting(benchmark::State& state) {
  auto d = design::DesignDoc::unstarted(thirty_features(), boxes_services());
  d.changed();
  settle(d);
  for (auto _ : state) benchmark::DoNotOptimize(d.poll());
}
BENCHMARK(BM_PollNothingWaiting);

void BM_EditToAdoptedScene30(benchmark::State& state) {
  auto d = design::DesignDoc::unstarted(thirty_features(), boxes_services());
  d.changed();
  settle(d);
  bool flip = false;
  for (auto _ : state) {
    const auto last = d.part().state.features[29].id;
    (void)d.doc.part.modify(last, [&](ombric_part::feature::Feature& f) { f.name = flip ? "x" : "y"; });
    flip = !flip;
    d.doc.changed();
    d.changed();
    settle(d);
  }
}
BENCHMARK(BM_EditToAdoptedScene30)->Unit(benchmark::kMillisecond);

struct LabelFixture {
  design::DesignDoc d;
  std::uint64_t later = 0;
  ombric_core::selection::item::Item pick;
  LabelFixture()
      : d(design::DesignDoc::unstarted([] {
          Part part = Part::from_named_bodies(
              "", {{*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30}), "Lid"}});
          for (int i = 0; i < 29; ++i) part.add("D" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
          part.rebuild();
          return part;
        }())) {
    later = d.part().state.features[29].id;
    const ombric_part::feature::FaceRef face{d.part().state.features[0].id, 0, {}};
    pick = ombric_core::selection::item::Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{face}}};
  }
};

void BM_LabelBeforeFirst(benchmark::State& state) {
  LabelFixture fx;
  for (auto _ : state) {
    fx.d.rolled_back.reset();
    benchmark::DoNotOptimize(fx.d.label_before(fx.later, fx.pick));
  }
}
BENCHMARK(BM_LabelBeforeFirst)->Unit(benchmark::kMicrosecond);

void BM_LabelBeforeCached(benchmark::State& state) {
  LabelFixture fx;
  (void)fx.d.label_before(fx.later, fx.pick);
  for (auto _ : state) benchmark::DoNotOptimize(fx.d.label_before(fx.later, fx.pick));
}
BENCHMARK(BM_LabelBeforeCached)->Unit(benchmark::kMicrosecond);

}  // namespace
