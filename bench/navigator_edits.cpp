// The tree's edits of a large design: a feature dragged into a folder of a 1,000-feature part with 50 folders
// (the folders formed again around the new order), a delete of 20 features through the design edit step, and
// the rows of every feature of a 500-feature part.
#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/navigator/design.hpp"
#include "tarnel_fe/navigator/folders.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace nd = tarnel_fe::navigator::design;
namespace nf = tarnel_fe::navigator::folders;
namespace fk = ombric_part::feature;
using ombric_part::part::Part;

// Datum planes, every fifth a sketch the next one extrudes.
Part edits_bench_part(std::size_t count) {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  for (std::size_t i = 0; i < count; ++i) {
    if (i % 5 == 0) {
      sketch = part.add_sketch("", ombric_sketch::model::Sketch{}, fk::Placement{});
    } else if (i % 5 == 1) {
      part.add("", fk::FeatureKind::Extrude{sketch, {}, 10.0, fk::Mode::NewBody});
    } else {
      part.add("", fk::FeatureKind(fk::FeatureKind::Datum{}));
    }
  }
  part.undo.clear();
  return part;
}

void BM_MoveFeature50FoldersOn1000(benchmark::State& st) {
  Part part = edits_bench_part(1000);
  // Folders of 10 features, every other run of 20.
  for (std::size_t k = 0; k < 50; ++k) {
    const auto& f = part.state.features;
    (void)part.add_folder("Folder " + std::to_string(k), f[k * 20].id, f[k * 20 + 9].id);
  }
  part.undo.clear();
  // A plane from a gap dragged into the last folder and back out.
  const std::uint64_t dragged = part.state.features[12].id;
  for (auto _ : st) {
    auto in = nf::move_feature(part, dragged, {"Folder 49", 985});
    auto out = nf::move_feature(part, dragged, {std::nullopt, 13});
    benchmark::DoNotOptimize(in);
    benchmark::DoNotOptimize(out);
    part.undo.clear();
  }
  st.SetItemsProcessed(st.iterations() * 2);
}
BENCHMARK(BM_MoveFeature50FoldersOn1000)->Unit(benchmark::kMillisecond);

void BM_Delete20Of1000(benchmark::State& st) {
  const Part source = edits_bench_part(1000);
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < 20; ++i) ids.push_back(source.state.features[i * 50 + 3].id);
  tarnel_fe::state::AppState s;
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Delete", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
      source, tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
  auto* doc = engine.get();
  s.designs[s.tabs.back().id] = std::move(engine);
  for (auto _ : st) {
    st.PauseTiming();
    doc->doc.part.state = source.state;
    doc->doc.part.undo.clear();
    s.undo_stack.clear();
    s.notices.clear();
    st.ResumeTiming();
    nd::delete_(s, ids);
    benchmark::DoNotOptimize(doc->doc.part.state.features.size());
  }
}
BENCHMARK(BM_Delete20Of1000)->Unit(benchmark::kMillisecond);

void BM_FeatureRows500(benchmark::State& st) {
  const Part part = edits_bench_part(500);
  for (auto _ : st) {
    const nd::Gathered gathered(part);
    std::size_t chars = 0;
    for (const auto& f : part.state.features) chars += nd::feature_row(gathered, nd::RowCode::Built, f.id, false, false)->title.size();
    benchmark::DoNotOptimize(chars);
  }
  st.SetItemsProcessed(st.iterations() * 500);
}
BENCHMARK(BM_FeatureRows500)->Unit(benchmark::kMillisecond);

}  // namespace
