// The open sketch's canvas frame: one whole frame over 2,500 dimensioned rectangles (10,000 lines, 5,000
// dimensions) with a dimension's value being typed, through a painter that draws nothing.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdint>

#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/null_painter.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/sketch/frame.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace {

namespace vr = tarnel_fe::viewport::renderer;
namespace draw = tarnel_fe::sketch::draw;
using C = ombric_sketch::model::Constraint;

void BM_SketchFrameRectanglesWithAnEntry(benchmark::State& state) {
  tarnel_fe::state::AppState app;
  const auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  app.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  auto& doc = app.tabs.back();
  doc.mode = tarnel_fe::state::document::Mode::Sketch;
  // Looking down at the whole sketch, 1,200 mm high.
  doc.camera.target = {735, 495, 0};
  doc.camera.elevation = 90;
  doc.camera.height = 1200;
  const auto part = ombric_part::part::Part::new_();
  auto session = *ombric_core::sketch_mode::SketchSession::start(part, ombric_core::form::StandardPlane::placement(1));
  // Refers into the local session, so it must not be used after the session is moved into the app
  // state.
  auto& s = session.editor.sketch;
  std::uint64_t first = 0;
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 50; ++j) {
      // The rectangles are 20 by 10 with gaps of 10 both ways. The last one, i = j = 49, runs from
      // (1470, 980) to (1490, 990).
      const double x = i * 30.0, y = j * 20.0;
      // Only the bottom and left ids are kept, as those two sides carry the dimensions.
      const auto bottom = s.add_line(x, y, x + 20, y);
      s.add_line(x + 20, y, x + 20, y + 10);
      s.add_line(x + 20, y + 10, x, y + 10);
      const auto left = s.add_line(x, y + 10, x, y);
      // The value equals the drawn length, so the dimension asks for no movement. value() throws
      // if the constraint is refused, so the benchmark can't run on a sketch with fewer
      // dimensions.
      const auto len = s.add_constraint(C::Length{bottom, 20}).value();
      s.add_constraint(C::Length{left, 10}).value();
      // Zero means not set yet, so this keeps the id of the very first length and ignores the
      // other 2,499.
      if (first == 0) first = len;
    }
  session.editor.report = ombric_sketch::solver::solve(s, 100, 1e-7);
  // Opens the first dimension for editing. This must come before the next line, which writes
  // through value_edit.
  session.editor.start_dimension(*s.constraints.get(first), true, first);
  session.editor.value_edit->text = "25";
  // Sessions are keyed by document id, and the front tab's document is the one being drawn.
  app.sketches.sessions.insert_or_assign(doc.id, std::move(session));

  // Created before the region that carries it and destroyed after the last frame.
  ImGuiContext* context = ImGui::CreateContext();
  tarnel_fe::viewport::painter_testing::NullPainter painter;
  tarnel_fe::viewport::CanvasInput input;
  input.pointer = std::array<float, 2>{400, 300};
  input.hovered = true;
  tarnel_fe::keys::Input keys;
  tarnel_fe::viewport::CanvasMemory memory;
  // Built once and reused for every pass, with the pointer resting at (400, 300) inside the 1600
  // by 1000 rectangle.
  tarnel_fe::viewport::Region region{painter, input, keys, memory, vr::palette_of(false), 10.0, 1.0f / 60,
                                     nullptr, std::nullopt, false, {}, {}, {}, {}, nullptr, std::nullopt};
  region.context = context;
  const tarnel_fe::layout::Rect rect{0, 0, 1600, 1000};
  const draw::Services services{nullptr, {}};
  for (auto _ : state) {
    const auto frame = draw::sketching(region, rect, app, services);
    // Guards the measurement: a frame without the value entry would do less work than the one
    // meant to be timed.
    if (!frame.entry) state.SkipWithError("no entry card");
    benchmark::DoNotOptimize(painter.vertices);
  }
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_SketchFrameRectanglesWithAnEntry)->Unit(benchmark::kMillisecond);

}  // namespace
