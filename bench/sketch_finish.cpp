// The open sketch's step notes and its finish: noting a 2,500-curve sketch with nothing changed and after
// one new point, and finishing a new 500-curve sketch into a 50-feature design.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace sk = tarnel_fe::sketch;
using ombric_part::part::Part;

// A window over a design of `features` datum features, its rebuild scripted.
struct Desk {
  tarnel_fe::state::AppState s;
  // The same object is stored in s.designs, so changes made through this pointer are seen by the
  // window state.
  std::shared_ptr<tarnel_fe::engine::design::DesignDoc> engine;
  // False when the rebuild did not settle in time; the benchmarks check it before they open or
  // finish a sketch.
  bool settled = false;

  explicit Desk(int features) {
    Part part = Part::new_();
    using ombric_part::feature::FeatureKind;
    for (int i = 0; i < features; ++i) part.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
    // Drops the undo entries left by adding the features, so the design starts without history.
    part.undo.clear();
    tarnel_fe::state::design::install(s.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Desk", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(tarnel_fe::engine::design::DesignDoc::unstarted(
        std::move(part), tarnel_fe::testing::design_services(std::make_shared<tarnel_fe::testing::DesignScript>())));
    // Designs are keyed by tab id, so the tab must be pushed before this line.
    s.designs[s.tabs.back().id] = engine;
    engine->rebuild();
    settled = tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60));
  }

  // A new sketch on the Top plane holding `curves` lines in a grid, open in Sketch mode.
  bool open(int curves) {
    auto session = ombric_core::sketch_mode::SketchSession::start(engine->part(),
                                                                  ombric_core::form::StandardPlane::placement(1));
    if (!session) return false;
    // A reference into the session, valid for use only until the session is moved into the host
    // below.
    auto& sketch = session->editor.sketch;
    for (int i = 0; i < curves; ++i) {
      // Fifty lines to a row, 10 apart both ways: i = 120 gives column 20, row 2, a line from
      // (200, 20) to (206, 24).
      const double x = (i % 50) * 10.0;
      const double y = (i / 50) * 10.0;
      sketch.add_line(x, y, x + 6.0, y + 4.0);
    }
    if (!sk::host(s, std::move(*session))) return false;
    // Reached only once hosting has succeeded, so the tab never enters Sketch mode without a
    // session.
    s.tabs.front().mode = tarnel_fe::state::document::Mode::Sketch;
    return true;
  }
  // Dereferences the hosted session unchecked, so call it only after open() has returned true.
  ombric_sketch::editor::Editor& editor() { return sk::session_mut(s)->editor; }
};

void BM_SketchNoteUnchanged2500(benchmark::State& st) {
  Desk desk(1);
  if (!desk.settled || !desk.open(2500)) {
    st.SkipWithError("no open sketch");
    return;
  }
  for (auto _ : st) sk::note(desk.s);
}
BENCHMARK(BM_SketchNoteUnchanged2500)->Unit(benchmark::kMicrosecond);

void BM_SketchNoteOneChange2500(benchmark::State& st) {
  Desk desk(1);
  if (!desk.settled || !desk.open(2500)) {
    st.SkipWithError("no open sketch");
    return;
  }
  // Moves on by 1 each pass, so no two points coincide; y = -5 keeps them below the grid, which
  // starts at y = 0. The sketch therefore gains one point per pass.
  double x = 0.0;
  for (auto _ : st) {
    // One new point, counted as the editor counts a change.
    desk.editor().sketch.add_point(x += 1.0, -5.0);
    // The point is added straight to the sketch, so the revision has to be raised by hand before
    // the note is taken.
    ++desk.editor().revision;
    sk::note(desk.s);
  }
  // Reads the undo depth of the first entry in the step table; only one sketch is open here.
  st.counters["steps"] = static_cast<double>(desk.s.sketches.steps.begin()->second.undo.size());
}
BENCHMARK(BM_SketchNoteOneChange2500)->Unit(benchmark::kMillisecond);

void BM_SketchFinish500Into50(benchmark::State& st) {
  Desk desk(50);
  if (!desk.settled) {
    st.SkipWithError("the design did not settle");
    return;
  }
  // A copy of the 50-feature part, taken before any finish, to which each pass returns.
  const Part start = desk.engine->part();
  for (auto _ : st) {
    // Restoring the part, emptying the undo stack and drawing the 500 lines are left out of the
    // timing. Without the reset each finish would work on a design grown by the passes before it.
    st.PauseTiming();
    desk.engine->doc.part = start;
    desk.s.undo_stack.clear();
    const bool opened = desk.open(500);
    st.ResumeTiming();
    // A failed open short-circuits, so finish() is not called without a sketch.
    if (!opened || !sk::finish(desk.s)) st.SkipWithError("the sketch did not finish");
  }
}
BENCHMARK(BM_SketchFinish500Into50)->Unit(benchmark::kMillisecond);

}  // namespace
