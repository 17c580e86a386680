// The inspector's subject panels: the dispatch with 1,000 faces of one part picked, the size and volume
// readout of a million triangles, the design panel's face panel on a 400,000-triangle display mesh, from
// its cache and built anew, and the feature panel of a 200-feature design with 50 repair rows.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/props/design.hpp"
#include "tarnel_fe/props/subjects.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace {

namespace sel = ombric_core::selection;
using tarnel_fe::model::geom::Mesh3;

// A strip of `faces` quads, each its own face, two triangles each.
Mesh3 strip(std::uint32_t faces) {
  Mesh3 m;
  for (std::uint32_t f = 0; f < faces; ++f) {
    const float x = static_cast<float>(f);
    // Taken before the insert, so it is the index of the quad's first new corner. For f = 2 it is
    // 8, and the triangles are 8, 9, 10 and 8, 10, 11. Quads share no corners with their
    // neighbours.
    const auto at = static_cast<std::uint32_t>(m.positions.size());
    m.positions.insert(m.positions.end(), {{x, 0, 0}, {x + 1, 0, 0}, {x + 1, 1, 0}, {x, 1, 0}});
    m.triangles.push_back({at, at + 1, at + 2});
    m.triangles.push_back({at, at + 2, at + 3});
    // One id per triangle, in the same order as triangles, so the two lists stay equally long.
    m.face_ids.insert(m.face_ids.end(), {f, f});
  }
  m.faces = faces;
  return m;
}

void BM_SubjectThousandFacePicks(benchmark::State& state) {
  auto app = tarnel_fe::state::AppState::new_();
  tarnel_fe::model::Model model;
  tarnel_fe::model::Part part;
  part.name = "Strip";
  part.mesh = strip(1000);
  model.parts.push_back(std::move(part));
  app.tabs.clear();
  app.tabs.push_back(tarnel_fe::state::document::Document::new_("Strip", std::move(model)));
  app.front = 0;
  // The picks run over 0 to 999, the same numbers strip gives its faces, so each pick has its two
  // triangles in the mesh.
  for (std::uint32_t f = 0; f < 1000; ++f)
    app.tabs[0].selection.push_back(sel::item::Item{sel::item::Item::Pick{
        sel::Pick{sel::Pick::Face{ombric_part::feature::FaceRef{0, f, std::nullopt}}}}});
  tarnel_fe::props::Mem mem;
  for (auto _ : state) benchmark::DoNotOptimize(tarnel_fe::props::subjects::subject(app, mem));
}
BENCHMARK(BM_SubjectThousandFacePicks)->Unit(benchmark::kMillisecond);

void BM_MeasureRowsMillionTriangles(benchmark::State& state) {
  // Two triangles a quad make the million. Whole numbers up to 500,000 are exact in a float, so
  // each quad keeps a width of exactly 1 along the whole strip.
  const Mesh3 mesh = strip(500000);
  const Mesh3* one = &mesh;
  // The span views the pointer variable itself, as a list of one mesh, so that variable has to be
  // a named local that lives through the loop.
  for (auto _ : state) benchmark::DoNotOptimize(tarnel_fe::props::subjects::measure_rows(std::span(&one, 1)));
}
BENCHMARK(BM_MeasureRowsMillionTriangles)->Unit(benchmark::kMillisecond);

// The filleted box's top face in a design whose display mesh gives that face 400,000 triangles.
struct FaceRig {
  tarnel_fe::state::AppState app = tarnel_fe::state::AppState::new_();
  command_support::FilletedBox box;
  tarnel_fe::props::Mem mem;

  FaceRig() {
    app.tabs.clear();
    app.tabs.push_back(tarnel_fe::state::document::Document::new_("Box", tarnel_fe::model::Model{}));
    app.front = 0;
    const auto item = box.top_face();
    // Each std::get throws if the variant holds something else, so top_face must answer a pick of
    // a face. The same face then marks the patch and, through item, the selection, which ties the
    // picked face to the large mesh.
    const auto ref = std::get<sel::Pick::Face>(std::get<sel::item::Item::Pick>(item.value).pick.value).face;
    auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
    auto design = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(box.part, tarnel_fe::testing::design_services(script)));
    ombric_core::scene::Scene scene;
    auto& m = scene.mesh;
    // Each step adds one point at y = 0 and one at y = 30, then joins them to the previous pair.
    // At i = 1, at is 2 and the triangles are 0, 2, 3 and 0, 3, 1. The first step has no pair
    // before it, so the loop makes 399,998 triangles.
    for (std::uint32_t i = 0; i < 200000; ++i) {
      const double x = 40.0 * i / 200000;
      const auto at = static_cast<std::uint32_t>(m.positions.size());
      m.positions.push_back({x, 0, 10});
      m.positions.push_back({x, 30, 10});
      if (i > 0) {
        m.triangles.push_back({at - 2, at, at + 1});
        m.triangles.push_back({at - 2, at + 1, at - 1});
      }
    }
    ombric_part::display::FacePatch patch;
    patch.face = ref;
    // Read after the loop so that the patch's end takes in all the triangles; the mesh has this
    // one patch only.
    patch.end = m.triangles.size();
    m.faces = {patch};
    // m refers into scene, so everything written through it has to be done before this move.
    design->scene = std::make_shared<const ombric_core::scene::Scene>(std::move(scene));
    app.designs[app.tabs[0].id] = std::move(design);
    app.tabs[0].selection = {item};
  }
};

void BM_DesignFacePanelCached(benchmark::State& state) {
  FaceRig rig;
  // An untimed first call fills the cache, so the loop measures only calls that find it filled. It
  // must be given the same mem as the loop.
  tarnel_fe::props::design::panel(rig.app, rig.mem);
  for (auto _ : state) benchmark::DoNotOptimize(tarnel_fe::props::design::panel(rig.app, rig.mem));
}
BENCHMARK(BM_DesignFacePanelCached)->Unit(benchmark::kMicrosecond);

void BM_DesignFacePanelRebuilt(benchmark::State& state) {
  FaceRig rig;
  auto& design = *rig.app.designs.begin()->second;
  for (auto _ : state) {
    // A new revision makes the cached panel out of date, so each pass builds it again from the
    // whole mesh. Without this step the benchmark would time the cached path.
    design.scene_revision += 1;
    benchmark::DoNotOptimize(tarnel_fe::props::design::panel(rig.app, rig.mem));
  }
}
BENCHMARK(BM_DesignFacePanelRebuilt)->Unit(benchmark::kMillisecond);

// The filleted box and 197 fillets after it; the last one's picks give 50 repair rows, half of them with a
// candidate face, the first under an open Repair.
void BM_FeaturePanelFiftyRepairRows(benchmark::State& state) {
  namespace repair = tarnel_fe::state::repair;
  command_support::FilletedBox box;
  const auto& fillet = box.part.state.features[*box.part.state.find(box.fillet)];
  // Ends up as the id of the last fillet added, which is the feature the panel is asked for and
  // the one the open repairs are tied to.
  std::uint64_t last = 0;
  while (box.part.state.features.size() < 200) last = box.part.add("", fillet.kind);
  auto app = tarnel_fe::state::AppState::new_();
  app.tabs.clear();
  app.tabs.push_back(tarnel_fe::state::document::Document::new_("Box", tarnel_fe::model::Model{}));
  app.front = 0;
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  app.designs[app.tabs[0].id] = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(box.part, tarnel_fe::testing::design_services(script)));
  std::vector<repair::Row> rows;
  for (std::size_t i = 0; i < 50; ++i) {
    repair::Row r;
    r.key = {0, i, std::nullopt};
    r.uses = {{"edges", i}};
    r.label = "Face " + std::to_string(i + 1);
    // Every fifth row is Fine, which gives 10 Fine and 40 Lost. Candidates go to even rows
    // regardless of state, so row 0 is Fine and has one, while row 1 is Lost and has none.
    r.state = i % 5 == 0 ? repair::State::Fine : repair::State::Lost;
    if (i % 2 == 0)
      r.candidates.push_back({"Top face (Cut 1)", "same plane", ombric_part::feature::FaceRef{1, 40 + i, std::nullopt}});
    r.slot = {"edges", i};
    rows.push_back(std::move(r));
  }
  repair::Repairing open;
  for (const auto& r : rows) open.rows.push_back(repair::Broken{r, {}, last, false});
  auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
  // The lambda owns its copy of the rows and answers with all fifty whatever design or feature is
  // asked about. Each call copies the list, and that cost counts when it happens inside the timed
  // loop.
  engine->repair_rows = [rows](const tarnel_fe::engine::design::DesignDoc&, std::uint64_t) { return rows; };
  app.seams.command.engine = std::move(engine);
  for (auto _ : state) benchmark::DoNotOptimize(tarnel_fe::props::design::feature(app, last, &open));
}
BENCHMARK(BM_FeaturePanelFiftyRepairRows)->Unit(benchmark::kMicrosecond);

}  // namespace
