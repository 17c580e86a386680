// An offscreen PNG of a 1920 × 1080 view of a 50,000-triangle part (on llvmpipe without a GPU), and the
// outputs list over 20 design tabs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/shot.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace {

namespace shot = tarnel_fe::engine::shot;
using cadkernel::math::Vec3;

// A rippled sheet of 2 × 158 × 158 triangles (49,928) as one face.
ombric_part::display::DisplayMesh ripple() {
  // Quads along each side. The grid has one more vertex each way: 159 × 159 = 25,281 positions.
  constexpr int n = 158;
  ombric_part::display::DisplayMesh mesh;
  for (int j = 0; j <= n; ++j) {
    for (int i = 0; i <= n; ++i) {
      // Centres the sheet on the origin: x and y run from -79 to 79, and the height stays within 3
      // of zero.
      const double x = i - n / 2.0, y = j - n / 2.0;
      mesh.positions.push_back({x, y, 3 * std::sin(x / 9) * std::cos(y / 7)});
    }
  }
  // Index of a vertex in the order pushed above, row by row: at(2, 1) is 1 × 159 + 2 = 161.
  // Swapping the loops above would break it.
  const auto at = [](int i, int j) { return static_cast<std::uint32_t>(j * (n + 1) + i); };
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Splits the quad along its diagonal from (i, j) to (i + 1, j + 1). Both triangles run
      // counter-clockwise seen from +z, in line with the normals.
      for (const auto& t : {std::array{at(i, j), at(i + 1, j), at(i + 1, j + 1)}, std::array{at(i, j), at(i + 1, j + 1), at(i, j + 1)}}) {
        mesh.triangles.push_back(t);
        // One entry per triangle, one normal per corner. They all point straight up; the slope of
        // the ripple is not worked out.
        mesh.normals.push_back({Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}});
      }
    }
  }
  ombric_part::display::FacePatch face;
  face.first = 0;
  // One past the last triangle, so the face covers the whole mesh.
  face.end = mesh.triangles.size();
  mesh.faces.push_back(face);
  return mesh;
}

void BM_ShotPng1080p50kTriangles(benchmark::State& state) {
  shot::View view;
  view.scene = std::make_shared<const ombric_core::scene::Scene>(
      ombric_core::scene::Scene::from_mesh_at(ripple(), std::nullopt));
  view.width = 1920;
  view.height = 1080;
  // The size given here must match view.width and view.height.
  view.camera = shot::camera(view.scene->origin, view.scene->radius, ombric_core::camera::StandardView::Iso, 1920,
                               1080);
  // A diagonal line at height 5, clear of the ripple's highest possible point, 3.
  view.marks = {shot::Ink{{{-60, -60, 5}, {60, 60, 5}}, true}};
  // A trial shot before the clock starts: without an image the benchmark is skipped.
  if (!shot::png(view)) {
    state.SkipWithError("no GPU");
    return;
  }
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto png = shot::png(view);
    bytes = png ? png->size() : 0;
    benchmark::DoNotOptimize(bytes);
  }
  state.counters["triangles"] = static_cast<double>(view.scene->mesh.triangles.size());
}
BENCHMARK(BM_ShotPng1080p50kTriangles)->Unit(benchmark::kMillisecond);

// The tabs are opened once, each with a part made from the same box, and only the listing is
// timed.
void BM_Outputs20Tabs(benchmark::State& state) {
  tarnel_fe::state::AppState s;
  auto box = cadkernel::ops::primitives::make_box(Vec3{0, 0, 0}, Vec3{10, 10, 10});
  for (int i = 0; i < 20; ++i) {
    auto part = ombric_part::part::Part::from_bodies("Box " + std::to_string(i), {*box});
    tarnel_fe::state::design::open_part(s, "Box " + std::to_string(i), std::move(part));
  }
  for (auto _ : state) {
    auto rows = tarnel_fe::state::files::outputs(s);
    benchmark::DoNotOptimize(rows);
  }
  while (!s.tabs.empty()) s.close_tab(0);
}
BENCHMARK(BM_Outputs20Tabs)->Unit(benchmark::kMicrosecond);

}  // namespace
