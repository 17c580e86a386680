// The Insert command: one pointer move of a design following the pointer over a 200-part assembly, the
// rows of a folder of 2,000 files, the popover's plan over 1,000 rows, the import sheet's texts and one frame
// of the import sheet.
#include <benchmark/benchmark.h>
#include <imgui.h>

#include <memory>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "support/fe_files.hpp"
#include "support/temp_dir.hpp"
#include "support/toolkit_bench.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/chrome/import.hpp"
#include "tarnel_fe/chrome/insert.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_engine.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace ea = tarnel_fe::engine::asm_;
namespace st = tarnel_fe::state;
namespace si = tarnel_fe::state::asm_insert;

// Times five pieces of the Insert and import work, each on data built before its loop. The three
// Insert benchmarks build a Window, arm the command with start_insert and only then choose a
// placing or a segment, since those calls act on the armed command. The two import sheet
// benchmarks need no assembly: they share one hand-filled Importing, from which one makes the
// texts and the other plans and draws the whole card. Where a count of parts or rows is known
// beforehand, it is checked, so a setup that failed doesn't pass as a fast result.
ombric_part::part::Part box_part() {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()};
  part.add("Box", ombric_part::feature::FeatureKind::import("box.step", std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = "Box"; });
  part.rebuild();
  return part;
}

// A window whose front tab is an assembly on the engine, with Insert armed.
struct Window {
  st::AppState app;
  std::shared_ptr<ea::AsmDoc> engine;

  // The seams are filled before install adds to them, and the tab is pushed before the engine,
  // because the engine is filed under the new tab's id. The engine member shares ownership with
  // that map entry, so a benchmark can fill the same document the app works on.
  explicit Window(std::string folder) {
    app.seams = tarnel_fe::app::program_seams();
    st::asm_::install(app.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    app.tabs.push_back(st::document::Document::new_(
        "Bench", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {}, builder)));
    engine = std::make_shared<ea::AsmDoc>(ea::AsmDoc::new_(std::move(folder), "Bench"));
    app.assemblies[app.tabs.back().id] = engine;
  }
};

void BM_InsertHover200Parts(benchmark::State& state) {
  Window w("/bench");
  const ea::Placing box{box_part(), std::nullopt, "Box", "/bench/box.part", {}};
  for (int i = 0; i < 200; ++i) {
    (void)w.engine->stage(box, ea::Seat{ea::Seat::At{{20.0 * (i % 20), 20.0 * (i / 20), 0}}}, false);
  }
  (void)w.engine->commit_staged("Insert Box");
  // Checked before Insert is armed, as the hover time means something only over the full 200
  // parts.
  if (w.engine->facts.parts.size() != 200) {
    state.SkipWithError("the assembly did not build");
    return;
  }
  si::start_insert(w.app);
  si::insert_placing(w.app, box);
  double x = 0;
  for (auto _ : state) {
    // The pointer steps by 7 from 7 up to 385 and then goes back to 0, so no two moves in a row
    // are at the same place. The walk covers the 20 columns, seated at x 0 to 380, while y stays
    // at 95, between the rows seated at 80 and 100.
    x = x > 380 ? 0 : x + 7;
    si::insert_hover(w.app, {x, 95, 100}, {0, 0, -1});
  }
}
BENCHMARK(BM_InsertHover200Parts)->Unit(benchmark::kMillisecond);

void BM_InsertRowsFolderOf2000(benchmark::State& state) {
  cadkernel::support::TempDir dir;
  Window w(dir.path().string());
  // The document gets a path inside the temporary folder, though no Bench.asm is written there.
  w.engine->doc->file = dir / "Bench.asm";
  for (int i = 0; i < 2000; ++i) {
    // Every fourth file, starting with Design 0, is a .step and the rest are .part, which makes
    // 500 and 1,500.
    tarnel_fe::support::put_text(dir / ("Design " + std::to_string(i) + (i % 4 == 0 ? ".step" : ".part")), "x");
  }
  si::start_insert(w.app);
  si::insert_segment(w.app, si::Segment::Folder);
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = si::insert_rows(w.app).size();
    benchmark::DoNotOptimize(rows);
  }
  // The Folder segment is expected to list the 1,500 .part files and leave out the 500 .step ones.
  if (rows != 1500) state.SkipWithError("the folder's rows are not all there");
}
BENCHMARK(BM_InsertRowsFolderOf2000)->Unit(benchmark::kMillisecond);

void BM_InsertPopoverPlan1000Rows(benchmark::State& state) {
  cadkernel::support::TempDir dir;
  Window w(dir.path().string());
  // These paths go straight into the recent list and no files are written for them, so the folder
  // stays empty.
  for (int i = 0; i < 1000; ++i) w.app.files.recent.push_back(dir / ("Recent " + std::to_string(i) + ".part"));
  si::start_insert(w.app);
  si::insert_segment(w.app, si::Segment::Recent);
  // The inserting state exists only once start_insert has run. Row 700 of 1,000 makes the plan
  // deal with a current row far down the list.
  w.app.inserting->row = 700;
  const tarnel_fe::layout::Rect bar{0, 860, 1400, 900};
  for (auto _ : state) {
    auto plan = tarnel_fe::chrome::insert::plan(w.app, bar);
    benchmark::DoNotOptimize(plan);
  }
}
BENCHMARK(BM_InsertPopoverPlan1000Rows)->Unit(benchmark::kMicrosecond);

// Twenty boxes read from a file in metres whose sizes look like millimetres: the sheet warns.
st::asm_import::Importing metres_read_as_millimetres() {
  st::asm_import::Importing r;
  r.path = "/bench/Bracket.step";
  r.name = "Bracket";
  for (int i = 0; i < 20; ++i) r.read.solids.push_back(cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value());
  r.read.unit = 3;
  // The extents are set by hand and don't follow from the twenty boxes, which all lie in the same
  // 10 x 10 x 10 space. No import runs here, so every field the sheet reads has to be given.
  r.extents = {12000, 400, 300};
  r.reference = "the bracket";
  r.reference_size = 300;
  r.guard = st::asm_import::ImportUnit::Meter;
  return r;
}

void BM_ImportSheetTexts(benchmark::State& state) {
  const st::asm_import::Importing r = metres_read_as_millimetres();
  for (auto _ : state) {
    // All six results go into one tuple, so a single DoNotOptimize keeps every call from being
    // dropped.
    auto texts = std::make_tuple(tarnel_fe::chrome::import::unit_text(r), tarnel_fe::chrome::import::size_text(r),
                                 tarnel_fe::chrome::import::contents(r), r.guard_sentence(), r.stages(), r.running());
    benchmark::DoNotOptimize(texts);
  }
}
BENCHMARK(BM_ImportSheetTexts)->Unit(benchmark::kMicrosecond);


// One frame of the import sheet's card for a part in metres that reads as millimetres: the plan, then the
// rows drawn in a toolkit window over a 1440 x 900 display.
void BM_ImportSheetFrame(benchmark::State& state) {
  tarnel_fe::bench_support::ToolkitBench kit;
  const st::asm_import::Importing r = metres_read_as_millimetres();
  const tarnel_fe::layout::Rect window{0, 0, 1440, 900}, centre{300, 60, 1140, 860};
  std::size_t actions = 0;
  for (auto _ : state) {
    kit.frame(700, 400, 0, [&] {
      // The painter is made anew in each frame because ImGui's window draw list and current font
      // are to be had only while a window is being drawn.
      tarnel_fe::viewport::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f);
      std::optional<tarnel_fe::theme::Galley> warning;
      // The warning is wrapped to 400 and the stages are listed before the plan, because the plan
      // needs the warning's height and the number of stages to lay out the card. The same warning
      // and stages then go to content, so what is drawn matches the space planned for it.
      if (const auto sentence = r.guard_sentence())
        warning = tarnel_fe::theme::galley_wrapped(painter, *sentence, tarnel_fe::theme::SANS_13_16_400, {}, 400);
      const auto stages = tarnel_fe::chrome::import::shown_stages(r, false);
      const auto at = tarnel_fe::chrome::import::plan(painter, window, centre, 88, r,
                                                      warning ? std::optional(warning->size[1]) : std::nullopt,
                                                      stages.size());
      // The sizes are summed over the frames so that the result of the drawing is used after the
      // loop.
      actions += tarnel_fe::chrome::import::content(painter, at, r, stages, warning, tarnel_fe::theme::LIGHT,
                                                    tarnel_fe::viewport::renderer::palette_of(false))
                     .size();
    });
  }
  benchmark::DoNotOptimize(actions);
}
BENCHMARK(BM_ImportSheetFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
