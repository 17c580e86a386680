// Sketch mode's names and hosting: the ordinal labels of a 2,500-curve sketch, the name of each of its
// lines one call at a time and through one shared namer, and hosting a session on a 50-feature design.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace sk = tarnel_fe::sketch;
using ombric_sketch::editor::Editor;

// Counts every curve, including the four sides of the frame.
constexpr int kCurves = 2500;

// A frame of four sides, lines across it, and every tenth curve a circle or a spline.
struct ManyCurves {
  Editor editor = Editor::new_();
  // Ids of the straight lines only, frame sides first, in the order they were added; circles and
  // splines are left out.
  std::vector<std::uint64_t> lines;
  ManyCurves() {
    auto& s = editor.sketch;
    lines.push_back(s.add_line(0, 0, 1000, 0));
    lines.push_back(s.add_line(1000, 0, 1000, 500));
    lines.push_back(s.add_line(1000, 500, 0, 500));
    lines.push_back(s.add_line(0, 500, 0, 0));
    // Starts at 4 because the four sides already count towards kCurves.
    for (int i = 4; i < kCurves; ++i) {
      // Because 97 and 43 share no factor, a pair of column and row repeats only after 4,171
      // steps, so no two curves start at the same place. The largest start is (961, 463), inside
      // the 1000 by 500 frame. For i = 100 the column is 3 and the row 14, giving (31, 155).
      const double x = 1.0 + (i % 97) * 10.0;
      const double y = 1.0 + (i % 43) * 11.0;
      // Yields 249 circles and 250 splines, which leaves 2,001 lines with the frame.
      if (i % 10 == 0) {
        s.add_circle(x, y, 2.0);
      } else if (i % 10 == 5) {
        // Six knots are three control points plus degree 2 plus 1.
        static_cast<void>(s.add_spline(2, {0, 0, 0, 1, 1, 1}, {{x, y}, {x + 2, y + 3}, {x + 4, y}}));
      } else {
        lines.push_back(s.add_line(x, y, x + 5.0, y + 3.0));
      }
    }
  }
};

void BM_SketchOrdinals2500(benchmark::State& st) {
  const ManyCurves m;
  for (auto _ : st) benchmark::DoNotOptimize(sk::ordinals(m.editor));
}
BENCHMARK(BM_SketchOrdinals2500)->Unit(benchmark::kMicrosecond);

void BM_SketchCurveNameEachLine2500(benchmark::State& st) {
  const ManyCurves m;
  for (auto _ : st) {
    // Each call gets only the editor and one id, so nothing prepared for one line is handed to the
    // next by this loop.
    for (const std::uint64_t line : m.lines) benchmark::DoNotOptimize(sk::curve_name(m.editor, line));
  }
  st.counters["lines"] = static_cast<double>(m.lines.size());
}
BENCHMARK(BM_SketchCurveNameEachLine2500)->Unit(benchmark::kMillisecond);

void BM_SketchCurveNamesEachLine2500(benchmark::State& st) {
  const ManyCurves m;
  for (auto _ : st) {
    // Built inside the timed loop, so the cost of preparing the namer counts along with the
    // lookups.
    const sk::CurveNames names(m.editor);
    for (const std::uint64_t line : m.lines) benchmark::DoNotOptimize(names(line));
  }
}
BENCHMARK(BM_SketchCurveNamesEachLine2500)->Unit(benchmark::kMicrosecond);

void BM_SketchHostOn50Features(benchmark::State& st) {
  using ombric_part::feature::FeatureKind;
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  for (int i = 0; i < 50; ++i) part.add("F" + std::to_string(i), FeatureKind(FeatureKind::Datum{}));
  // Clears the history left by adding the 50 features.
  part.undo.clear();
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  tarnel_fe::state::AppState s;
  tarnel_fe::state::design::install(s.seams);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Host", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
      tarnel_fe::engine::design::DesignDoc::unstarted(std::move(part), tarnel_fe::testing::design_services(script)));
  // Keyed by the id of the tab pushed above, which links the design to that tab.
  s.designs[s.tabs.back().id] = engine;
  engine->rebuild();
  if (!tarnel_fe::testing::settle_designs(s, std::chrono::seconds(60))) st.SkipWithError("the design did not settle");
  // Const, so passing it below can't move from it and every pass hosts the same session. Starting
  // the session is not timed.
  const auto session =
      ombric_core::sketch_mode::SketchSession::start(engine->part(), ombric_core::form::StandardPlane::placement(1));
  if (!session) {
    st.SkipWithError("no session");
    return;
  }
  for (auto _ : st) {
    auto framed = sk::host(s, *session);
    benchmark::DoNotOptimize(framed);
  }
}
BENCHMARK(BM_SketchHostOn50Features)->Unit(benchmark::kMicrosecond);

}  // namespace
