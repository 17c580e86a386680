// Sketch file exchange and text: inserting a 10,000-line DXF into a solved open sketch, exporting an open
// sketch of 10,000 curves as DXF, and the ghost of a 40-character pending text.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/io.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/text.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace sk = tarnel_fe::sketch;
using ombric_part::part::Part;

// A window over an empty design, its rebuild scripted, with a file record for pictures.
struct Desk {
  tarnel_fe::state::AppState s;
  // Shared with the entry in s.designs, so a rebuild started through this pointer is the one the
  // state sees.
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;
  // Stays false if the designs do not settle in time; callers test it before open().
  bool settled = false;

  Desk() {
    Part part = Part::new_();
    part.undo.clear();
    tarnel_fe::state::design::install(s.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Desk", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
        std::move(part), tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
    // The entry goes in under the tab's id before the rebuild, because settle_designs is handed
    // only the state.
    s.designs[s.tabs.back().id] = engine;
    // The bare subscript is there for its side effect of creating an empty record under the tab's
    // id.
    s.files.saved[s.tabs.back().id];
    engine->rebuild();
    settled = tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60));
  }

  // A new sketch on the Top plane holding `curves` lines in a grid, solved and open in Sketch mode.
  bool open(int curves) {
    // Each step can fail, and open() then returns false. The session takes the engine's part, so
    // the design has to be settled first.
    auto session = ombric_core::sketch_mode::SketchSession::start(engine->part(),
                                                                  ombric_core::form::StandardPlane::placement(1));
    if (!session) return false;
    ombric_sketch::model::Sketch sketch;
    for (int i = 0; i < curves; ++i) {
      // Curve 250 starts at (500, 20). Lines of 6 by 4 at a pitch of 10 never touch, so every end
      // stays open.
      const double x = (i % 100) * 10.0;
      const double y = (i / 100) * 10.0;
      sketch.add_line(x, y, x + 6.0, y + 4.0);
    }
    if (!session->editor.set_sketch(std::move(sketch))) return false;
    if (!sk::host(s, std::move(*session))) return false;
    // The tab changes to Sketch mode only once the session has been hosted, so a failed open
    // leaves its mode as it was.
    s.tabs.front().mode = tarnel_fe::state::document::Mode::Sketch;
    return true;
  }
};

void BM_SketchInsertDxf10000(benchmark::State& st) {
  Desk desk;
  cadkernel::support::TempDir dir;
  const std::string path = dir / "lines.dxf";
  {
    // The enclosing block destroys the stream, which flushes and closes the file before insert
    // reads it.
    std::ofstream out(path);
    out << "0\nSECTION\n2\nENTITIES\n";
    for (int i = 0; i < 10000; ++i) {
      const double x = (i % 100) * 20.0;
      // The drawing starts at y = 5000, far above the 100 seeded lines, which lie between y = 0
      // and 4, so the two sets do not overlap.
      const double y = 5000.0 + (i / 100) * 20.0;
      // DXF alternates group codes and values, one per line: 8 is the layer, 10 and 20 the start
      // point, 11 and 21 the end point.
      out << "0\nLINE\n8\n0\n10\n" << x << "\n20\n" << y << "\n11\n" << x + 12.0 << "\n21\n" << y + 3.0 << "\n";
    }
    out << "0\nENDSEC\n0\nEOF\n";
  }
  if (!desk.settled || !desk.open(100)) {
    st.SkipWithError("no open sketch");
    return;
  }
  // A copy, not a reference, so it keeps the editor as it was before any insert.
  const auto start = sk::session(desk.s)->editor;
  std::size_t curves = 0;
  for (auto _ : st) {
    st.PauseTiming();
    // Puts back the 100-line editor outside the timed part. Without this, each iteration would
    // insert into a sketch 10 000 lines larger than the last, and the final count would be wrong.
    sk::session_mut(desk.s)->editor = start;
    desk.s.sketches.steps.clear();
    st.ResumeTiming();
    sk::io::insert(desk.s, sk::io::Kind::Dxf, path);
    curves = sk::session(desk.s)->editor.sketch.entities.size();
  }
  // 100 seeded lines plus 10 000 from the file; the count comes from the last iteration, which
  // began from the restored editor.
  if (curves != 10100) st.SkipWithError("the drawing did not arrive");
}
BENCHMARK(BM_SketchInsertDxf10000)->Unit(benchmark::kMillisecond);

void BM_SketchExportDxf10000(benchmark::State& st) {
  Desk desk;
  if (!desk.settled || !desk.open(10000)) {
    st.SkipWithError("no open sketch");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : st) {
    // Nothing is reset between iterations: the same open sketch is exported each time, and the
    // size reported is that of the last result.
    auto made = sk::io::export_(desk.s, sk::io::Kind::Dxf);
    if (!made) {
      st.SkipWithError("no export");
      return;
    }
    bytes = made->second.size();
    benchmark::DoNotOptimize(made);
  }
  st.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_SketchExportDxf10000)->Unit(benchmark::kMillisecond);

void BM_SketchGhost40(benchmark::State& st) {
  // The content is 33 letters and 7 spaces, 40 characters. No Desk is needed, as the ghost is
  // built from the text and a position alone.
  const ombric_core::sketch_mode::PendingText text{
      .content = "The quick brown fox jumps over lazy dogs", .height = 5.0, .counter = 0};
  std::size_t lines = 0;
  for (auto _ : st) {
    auto ghost = sk::text::ghost(text, 10.0, 20.0);
    lines = ghost.size();
    benchmark::DoNotOptimize(ghost);
  }
  st.counters["polylines"] = static_cast<double>(lines);
}
BENCHMARK(BM_SketchGhost40)->Unit(benchmark::kMicrosecond);

}  // namespace
