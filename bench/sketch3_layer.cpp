// The 3D sketch's layer over the view: one frame (view, pointer, paint list, projection and strokes) of a
// sketch whose lines run through 10,000 points, through a painter that only counts; and the inspector's
// summary of the same sketch, read every frame. Each must fit in a 16 ms frame.
#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <memory>
#include <string>

#include "ombric_core/sketch3_mode.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/sketch3.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/frame.hpp"

namespace {

namespace vr = tarnel_fe::viewport::renderer;
namespace s3 = tarnel_fe::sketch::sketch3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;

// Builds one application state holding a design tab with a long 3D sketch, then times two readers
// of it: the viewport layer and the inspector panel. Scene does the setup outside the timed loops,
// so an iteration covers one frame or one summary. The painter stands in for a real renderer:
// drawing calls only raise a counter, while size and metric queries return fixed formulas, so
// timings hold the layer's own work and no rasterising. The scene, painter and canvas memory
// outlive the iterations, and the region tying them together is made anew for each frame.
class CountingPainter final : public vr::Painter {
 public:
  std::size_t calls = 0;
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh&) override { ++calls; }
  // Width is 7 per byte of the string and height is 16 whatever the style, so "Helix" measures 35
  // by 16 and layout needs no font. Measuring isn't counted as a call.
  vr::V2 text_size(std::string_view t, const vr::TypeStyle&) override { return {7.0f * float(t.size()), 16}; }
  void text(float, float, std::string_view, const vr::TypeStyle&, vr::Rgba8) override { ++calls; }
  void text_up(float, float, std::string_view, const vr::TypeStyle&, vr::Rgba8) override { ++calls; }
  vr::FontMetrics metrics(const vr::TypeStyle& s) override { return {0.75f * s.size, 0.25f * s.size}; }
  void fill_rect(const tarnel_fe::layout::Rect&, float, vr::Rgba8) override { ++calls; }
  void stroke_rect(const tarnel_fe::layout::Rect&, float, float, vr::Rgba8) override { ++calls; }
  void elevation(const tarnel_fe::layout::Rect&, int, float) override { ++calls; }
  void disc(float, float, float, vr::Rgba8) override { ++calls; }
  void ring(float, float, float, float, vr::Rgba8) override { ++calls; }
  void polyline(std::span<const vr::V2>, bool, float, vr::Rgba8) override { ++calls; }
  void convex(std::span<const vr::V2>, vr::Rgba8) override { ++calls; }
  void icon(std::string_view, const tarnel_fe::layout::Rect&, vr::Rgba8, vr::Rgba8) override { ++calls; }
};

// A design tab in 3D sketch mode on a helix of lines through 10,000 points.
struct Scene {
  tarnel_fe::state::AppState app;

  Scene() {
    auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
    // The tab must be opened before front_doc() is dereferenced below, as a fresh state has no
    // document to hang the session on.
    tarnel_fe::state::design::open_design(app, "Helix", engine);
    auto session = ombric_core::sketch3_mode::Sketch3Session::new_in(ombric_part::feature::LengthUnit::Millimeter);
    Sketch3 s;
    std::uint64_t last = s.add_point({40, 0, 0});
    for (int i = 1; i < 10000; ++i) {
      // Each step turns 0.05 rad on radius 40, so neighbouring points lie about 2 apart and a turn
      // takes about 126 points. The last, i = 9999, ends near turn 80 at height 199.98, joined by
      // 9,999 lines in all.
      const double a = 0.05 * i;
      const std::uint64_t next = s.add_point({40 * std::cos(a), 40 * std::sin(a), 0.02 * i});
      static_cast<void>(s.add_entity(Entity3::Line{last, next}));
      last = next;
    }
    static_cast<void>(session.editor.set_sketch(std::move(s)));
    auto& doc = *app.front_doc();
    // The session is filed under the tab's id, and the same tab is then armed with the sketch
    // title as its command.
    app.sketches.three.emplace(doc.id, std::move(session));
    tarnel_fe::state::document::Armed armed;
    armed.command = std::string(s3::kTitle);
    armed.name = "Helix path";
    doc.armed = std::move(armed);
  }
};

void BM_Sketch3LayerFrameOf10000Points(benchmark::State& state) {
  Scene scene;
  CountingPainter painter;
  tarnel_fe::viewport::CanvasInput input;
  input.hovered = true;
  // The pointer lies inside the 1200 by 800 rectangle and hovered is set, so each frame has a
  // pointer to answer.
  input.pointer = std::array<float, 2>{400, 300};
  tarnel_fe::keys::Input keys;
  tarnel_fe::viewport::CanvasMemory memory;
  const tarnel_fe::layout::Rect rect{0, 0, 1200, 800};
  for (auto _ : state) {
    tarnel_fe::viewport::Region region{painter, input, keys, memory, vr::palette_of(false), 1.0, 1.0f / 60, nullptr,
                                       std::nullopt, false, {}, {}, {}, {}, nullptr, std::nullopt};
    s3::layer(region, rect, scene.app);
    // The count is never reset, so it is a running total over all frames and not the calls of one.
    benchmark::DoNotOptimize(painter.calls);
  }
}
BENCHMARK(BM_Sketch3LayerFrameOf10000Points)->Unit(benchmark::kMillisecond);

void BM_Sketch3PanelOf10000Points(benchmark::State& state) {
  Scene scene;
  for (auto _ : state) {
    // The panel is built and destroyed inside the loop, so both costs are in the timing.
    auto panel = s3::panel(scene.app);
    benchmark::DoNotOptimize(panel);
  }
}
BENCHMARK(BM_Sketch3PanelOf10000Points)->Unit(benchmark::kMillisecond);

}  // namespace
