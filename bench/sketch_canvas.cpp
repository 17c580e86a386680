// The sketch canvas: painting an open sketch of 2,500 dimensioned rectangles (10,000 lines, 5,000 dimensions)
// through a painter that only counts, fitting an 8000 × 8000 picture under a 2048 side, finding the shown
// item under the pointer among 200 shown sketches of 500 segments each, and one frame of the pointer with
// the Split preview and with Project's model picks: 2,500 lines over a part of a million triangles.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cstdint>
#include <vector>

#include "ombric_core/camera.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_core/scene.hpp"
#include "tarnel_fe/sketch/canvas.hpp"
#include "tarnel_fe/sketch/pointer.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/sketch/fit_side.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/sketch/paint.hpp"

namespace {

namespace vr = tarnel_fe::viewport::renderer;
namespace draw = tarnel_fe::sketch::draw;
using C = ombric_sketch::model::Constraint;

// Times the sketch canvas in separate parts: painting, picture scaling, picking among shown
// sketches, and pointer frames with a tool armed. Each benchmark builds its input before its loop
// and then repeats one unchanged question, so an iteration is one frame's work. The painter only
// counts drawing calls and answers size queries by formula, which keeps rasterising out of the
// figures. The two pointer benchmarks share one routine and differ only in the armed verb. Where
// an ImGui context is passed in, it is created before the loop and destroyed after it.
class CountingPainter final : public vr::Painter {
 public:
  std::size_t calls = 0;
  float pixels_per_point() const override { return 1; }
  void mesh(const vr::Mesh&) override { ++calls; }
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

void BM_SketchPaintRectangles(benchmark::State& state) {
  const auto part = ombric_part::part::Part::new_();
  auto session = *ombric_core::sketch_mode::SketchSession::start(part, ombric_core::form::StandardPlane::placement(1));
  auto& s = session.editor.sketch;
  for (int i = 0; i < 50; ++i)
    for (int j = 0; j < 50; ++j) {
      // Rectangles of 20 by 10 on a 30 by 20 pitch leave gaps of 10 and reach to (1490, 990). The
      // view below is 1100 high and so 1760 wide at 1440 by 900, which holds them all.
      const double x = i * 30.0, y = j * 20.0;
      const auto bottom = s.add_line(x, y, x + 20, y);
      s.add_line(x + 20, y, x + 20, y + 10);
      s.add_line(x + 20, y + 10, x, y + 10);
      const auto left = s.add_line(x, y + 10, x, y);
      s.add_constraint(C::Length{bottom, 20}).value();
      s.add_constraint(C::Length{left, 10}).value();
    }
  // The lines and dimensions went straight into the sketch, so the solver report and the revision
  // are brought up to date by hand before painting.
  session.editor.report = ombric_sketch::solver::solve(s, 100, 1e-7);
  ++session.editor.revision;
  auto camera = ombric_core::camera::Camera::default_();
  camera.rotation = ombric_core::camera::look({0, 0, 1}, {0, 1, 0});
  camera.size_px = {1440, 900};
  camera.view_height = 1100;
  camera.target = {750, 500, 0};
  ImGuiContext* context = ImGui::CreateContext();
  std::optional<double> repaint;
  const draw::Mapping mapping{camera, {0, 0}, session};
  const tarnel_fe::layout::Rect canvas{0, 0, 1440, 900};
  const draw::Pointer pointer{vr::V2{700, 450}, std::nullopt};
  CountingPainter painter;
  for (auto _ : state) {
    draw::paint(painter, canvas, mapping, pointer, nullptr, vr::palette_of(false), {*context, repaint}, 1.0, false);
    benchmark::DoNotOptimize(painter.calls);
  }
  ImGui::DestroyContext(context);
}
BENCHMARK(BM_SketchPaintRectangles)->Unit(benchmark::kMillisecond);

void BM_SketchFitSide(benchmark::State& state) {
  std::vector<std::uint8_t> pixels(std::size_t{8000} * 8000 * 4);
  // The bytes run through all 256 values, as 131 is odd. Pixels side by side differ by 12 in each
  // channel, modulo 256 (4 × 131 = 524), so the picture isn't flat.
  for (std::size_t k = 0; k < pixels.size(); ++k) pixels[k] = static_cast<std::uint8_t>(k * 131);
  for (auto _ : state) {
    // The reduction is 8000 / 2048 = 3.90625, not a whole number of source pixels per target
    // pixel.
    auto fitted = draw::fit_side(8000, 8000, pixels, 2048);
    benchmark::DoNotOptimize(fitted.bytes().data());
  }
}
BENCHMARK(BM_SketchFitSide)->Unit(benchmark::kMillisecond);

// One question per frame: 200 sketches in a 20 × 10 grid, each a zigzag of 500 segments, seen in perspective.
void BM_SketchShownTakenAt(benchmark::State& state) {
  std::vector<ombric_core::regions::Shown> shown;
  for (int s = 0; s < 200; ++s) {
    ombric_core::regions::Wire wire;
    const double x0 = (s % 20) * 60.0, y0 = (s / 20) * 60.0;
    // 501 points make 500 segments, 50 wide and 40 high, so neighbours on the 60 pitch don't
    // overlap.
    for (int k = 0; k <= 500; ++k) wire.points.push_back({x0 + k * 0.1, y0 + (k % 2) * 40.0, 0});
    wire.entity = 1;
    shown.push_back({{std::move(wire)}, {}, static_cast<std::uint64_t>(s + 1), false});
  }
  auto camera = ombric_core::camera::Camera::default_();
  camera.size_px = {1440, 900};
  camera.view_height = 900;
  camera.target = {600, 300, 0};
  camera.orthographic = false;
  const tarnel_fe::state::AppState app;
  for (auto _ : state) {
    // The pointer is at the middle of the view, which looks at (600, 300). That is the first point
    // of the sketch in column 10, row 5: s = 110, numbered 111.
    auto item = tarnel_fe::sketch::canvas::taken_at(app, shown, camera, {0, 0}, {720, 450});
    benchmark::DoNotOptimize(item);
  }
}
BENCHMARK(BM_SketchShownTakenAt)->Unit(benchmark::kMillisecond);

// A plate of a million triangles under the sketch plane (z = -5): a 708 × 708 grid of quads in 100 faces
// of strips, with an edge along every seventh row.
std::shared_ptr<const ombric_core::scene::Scene> million_triangles() {
  ombric_part::display::DisplayMesh mesh;
  constexpr std::uint32_t N = 708;
  constexpr double SIDE = 1500.0;
  // Both bounds are inclusive, giving 709 points a side. They are stored row by row, the order the
  // index formula below relies on.
  for (std::uint32_t j = 0; j <= N; ++j)
    for (std::uint32_t i = 0; i <= N; ++i) mesh.positions.push_back({SIDE * i / N - 50, SIDE * j / N - 50, -5});
  const auto at = [&](std::uint32_t i, std::uint32_t j) { return j * (N + 1) + i; };
  // Comes to 8 rows a face, so the 708 rows give 89 faces, the last with only 4 rows.
  constexpr std::uint32_t ROWS_PER_FACE = N / 100 + 1;
  for (std::uint32_t j = 0; j < N; ++j) {
    if (j % ROWS_PER_FACE == 0) {
      ombric_part::display::FacePatch patch;
      patch.face = ombric_part::feature::FaceRef{1, mesh.faces.size(), {}};
      patch.index = mesh.faces.size();
      // The range starts at the current triangle count. Its end is moved after each row, so a full
      // face covers 8 × 1416 = 11,328 triangles and the short last one is closed correctly too.
      patch.first = mesh.triangles.size();
      mesh.faces.push_back(patch);
    }
    for (std::uint32_t i = 0; i < N; ++i) {
      // Both triangles run counterclockwise seen from +z, matching their normals. One normal
      // triple is pushed per triangle, which keeps the two lists in step.
      mesh.triangles.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1)});
      mesh.triangles.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1)});
      mesh.normals.push_back({cadkernel::math::Vec3{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
      mesh.normals.push_back({cadkernel::math::Vec3{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
    }
    mesh.faces.back().end = mesh.triangles.size();
    if (j % 7 == 0) {
      ombric_part::display::EdgeLine edge;
      // Names the face opened last, on both sides of the edge. Rows 0, 7, up to 707 give 102 edges
      // of 709 points each.
      const ombric_part::feature::FaceRef face{1, mesh.faces.size() - 1, {}};
      edge.edge = ombric_part::feature::EdgeRef{{face, face}, {}};
      for (std::uint32_t i = 0; i <= N; ++i) edge.points.push_back(at(i, j));
      edge.index = mesh.edges.size();
      mesh.edges.push_back(std::move(edge));
    }
  }
  return std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_mesh_at(std::move(mesh), std::nullopt));
}

// One pointer frame, previews first, as the canvas runs it: the pointer resting over a line of a grid of
// 2,500 lines (1,250 each way, crossing) with "Split" or "Project" armed.
void pointer_frame(benchmark::State& state, std::string_view verb) {
  const auto part = ombric_part::part::Part::new_();
  auto session = *ombric_core::sketch_mode::SketchSession::start(part, ombric_core::form::StandardPlane::placement(1));
  auto& s = session.editor.sketch;
  for (int k = 0; k < 1250; ++k) {
    // Spacing 1.1 is about 0.9 pixel in this view (900 pixels for 1100 units), so many lines lie
    // close to the pointer.
    s.add_line(k * 1.1, 0, k * 1.1, 1400);
    s.add_line(0, k * 1.1 + 0.5, 1400, k * 1.1 + 0.5);
  }
  session.editor.report = ombric_sketch::solver::solve(s, 100, 1e-7);
  ++session.editor.revision;
  // Built outside the timed loop and held here, because the loop passes only a raw pointer to it.
  const auto scene = million_triangles();
  auto camera = ombric_core::camera::Camera::default_();
  camera.rotation = ombric_core::camera::look({0, 0, 1}, {0, 1, 0});
  camera.size_px = {1440, 900};
  camera.view_height = 1100;
  camera.target = {700, 700, 0};
  camera.scene_radius = 1100;
  ImGuiContext* context = ImGui::CreateContext();
  const tarnel_fe::layout::Rect canvas{0, 0, 1440, 900};
  tarnel_fe::viewport::CanvasInput input;
  input.hovered = true;
  // 700.7 is 637 × 1.1, so the pointer is on a vertical line. The nearest horizontals are at 649.5
  // and 650.6, which keeps it off a crossing.
  const auto [x, y] = session.to_screen(camera, 700.7, 650);
  input.pointer = std::array<float, 2>{static_cast<float>(x), static_cast<float>(y)};
  session.follow_camera(camera);
  const tarnel_fe::viewport::nav::Camera view;
  const draw::PointerHits hits;
  CountingPainter painter;
  std::optional<double> repaint;
  for (auto _ : state) {
    const std::optional<vr::V2> hover = vr::V2{(*input.pointer)[0], (*input.pointer)[1]};
    // Previews come first because the pointer step takes them as input; both are inside the
    // timing.
    const draw::Previews previews = draw::previews(painter, session, camera, canvas, hover, verb, scene.get());
    const draw::Went went = draw::pointer(
        draw::PointerFrame{*context, input, canvas, camera, view, session, verb, 1.0, hits, nullptr, previews, repaint, "Sketch 1", false});
    benchmark::DoNotOptimize(went.hover);
    benchmark::DoNotOptimize(previews.split.kind);
  }
  ImGui::DestroyContext(context);
}

void BM_SketchPointerSplit(benchmark::State& state) { pointer_frame(state, "Split"); }
BENCHMARK(BM_SketchPointerSplit)->Unit(benchmark::kMillisecond);
void BM_SketchPointerProject(benchmark::State& state) { pointer_frame(state, "Project"); }
BENCHMARK(BM_SketchPointerProject)->Unit(benchmark::kMillisecond);

}  // namespace
