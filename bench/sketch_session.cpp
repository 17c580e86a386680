// A sketch session on a 500-entity sketch: one pointer move from the screen through the plane to the
// editor, and following the design's parameters once a frame with nothing changed; snap geometry from
// 10,000 model edge lines and from 20 shown sketches of 200 curves; picking among 500 shown regions.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_core/camera.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/regions.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/display.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace sm = ombric_core::sketch_mode;

// 500 lines in a grid of 25 × 20 on the front plane, a dozen parameters, one of them "width".
struct SessionRig {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t sketch = 0;

  // The width is set first because the other eleven parameters are expressions of it: p0 is width
  // / 2, which gives 20, and p10 is width / 12.
  SessionRig() {
    (void)part.set_param("width", "40");
    for (int i = 0; i < 11; ++i) (void)part.set_param("p" + std::to_string(i), "width / " + std::to_string(i + 2));
    ombric_sketch::model::Sketch s;
    for (int i = 0; i < 500; ++i) {
      const double x = (i % 25) * 4.0;
      const double y = (i / 25) * 4.0;
      s.add_line(x, y, x + 3.0, y + 1.0);
    }
    // The id is kept because the benchmarks open their session on this sketch through it.
    sketch = part.add_sketch("Grid", std::move(s), ombric_core::form::StandardPlane::placement(1));
  }
};

// A perspective view in a window of 1200 by 800 pixels. The pointer positions used with it are
// pixels of that window, so a change of size_px must keep them inside.
ombric_core::camera::Camera view_of_front() {
  auto c = ombric_core::camera::Camera::default_();
  c.set_view(ombric_core::camera::StandardView::Front);
  c.target = {50.0, 0.0, 40.0};
  c.view_height = 120.0;
  c.size_px = {1200.0, 800.0};
  c.orthographic = false;
  return c;
}

void BM_SketchSessionPointerMove(benchmark::State& state) {
  const SessionRig rig;
  auto session = sm::SketchSession::begin(rig.part, rig.sketch);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  const auto camera = view_of_front();
  double x = 300.0;
  for (auto _ : state) {
    session->pointer(camera, sm::POINTER_MOVE, x, 420.0);
    // The pointer sweeps right one pixel per pass from 300 to 901 and then jumps back, so no two
    // passes in a row send the same position.
    x = x > 900.0 ? 300.0 : x + 1.0;
  }
}
BENCHMARK(BM_SketchSessionPointerMove);

void BM_SketchSessionFollowUnchanged(benchmark::State& state) {
  const SessionRig rig;
  auto session = sm::SketchSession::begin(rig.part, rig.sketch);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  // The part is const and is the one the session was begun from, so the parameters are the same on
  // each pass.
  for (auto _ : state) benchmark::DoNotOptimize(session->follow_params(rig.part));
}
BENCHMARK(BM_SketchSessionFollowUnchanged);

void BM_SketchSessionSnapsFromEdges(benchmark::State& state) {
  const SessionRig rig;
  auto session = sm::SketchSession::begin(rig.part, rig.sketch);
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  // 10,000 two-point edge lines, every other one in the sketch's plane (the front plane, y = 0).
  ombric_part::display::DisplayMesh mesh;
  for (std::uint32_t i = 0; i < 10000; ++i) {
    // Even i lies at y = 0 and odd i at y = 3, so 5,000 edges are in the plane and 5,000 are off
    // it.
    const double y = i % 2 == 0 ? 0.0 : 3.0;
    mesh.positions.push_back({static_cast<double>(i % 100), y, static_cast<double>(i / 100)});
    mesh.positions.push_back({static_cast<double>(i % 100) + 0.5, y, static_cast<double>(i / 100) + 0.5});
    // Each edge names its two vertices by index, and two positions are pushed per edge just above:
    // edge 3 uses positions 6 and 7. Both pushes must come in this order for the indices to match.
    mesh.edges.push_back({std::nullopt, {2 * i, 2 * i + 1}, 0, i});
  }
  // The scene is built once outside the loop, so the time covers the snap work and not the
  // building of the scene.
  const auto scene = ombric_core::scene::Scene::from_mesh_at(std::move(mesh), std::nullopt);
  for (auto _ : state) {
    session->snaps_from(scene, {});
    benchmark::DoNotOptimize(session->editor.host_snaps.curves.data());
  }
}
BENCHMARK(BM_SketchSessionSnapsFromEdges);

void BM_SketchSessionSnapsFromSketches(benchmark::State& state) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  using P = ombric_part::feature::Placement;
  std::vector<std::uint64_t> ids;
  ombric_sketch::model::Sketch own;
  own.add_line(0, 0, 1, 1);
  // This sketch goes in first because the session is later opened on ids.front(). It lies in the
  // plane z = 0, which the other twenty are placed against.
  ids.push_back(part.add_sketch("Own", own, P{P::Plane{*ombric_sketch::plane::SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0})}}));
  // 20 sketches of 100 lines and 100 circles: in the plane, parallel to it, and standing across it.
  for (int k = 0; k < 20; ++k) {
    ombric_sketch::model::Sketch s;
    for (int i = 0; i < 100; ++i) {
      s.add_line(i, -2.0, i + 0.5, 2.0);
      s.add_circle(i, 0.5, 1.0 + (i % 3) * 0.1);
    }
    // The remainder of k by 3 picks the case: 0 lies in the plane z = 0, 1 is lifted to z = 5, and
    // 2 stands upright in the plane y = k. That gives 7, 7 and 6 sketches. In the upright ones the
    // lines run from -2 to 2 across the plane z = 0, and the circles, centred 0.5 off it with a
    // radius of at least 1, cut it too.
    const auto normal = k % 3 == 2 ? ombric_sketch::plane::Vec3{0, -1, 0} : ombric_sketch::plane::Vec3{0, 0, 1};
    const auto origin = ombric_sketch::plane::Vec3{0, static_cast<double>(k), k % 3 == 1 ? 5.0 : 0.0};
    ids.push_back(part.add_sketch("S", s, P{P::Plane{*ombric_sketch::plane::SketchPlane::new_(origin, normal, {1, 0, 0})}}));
  }
  part.rebuild();
  auto session = sm::SketchSession::begin(part, ids.front());
  if (!session) {
    state.SkipWithError(session.error().c_str());
    return;
  }
  for (auto _ : state) {
    // The snaps and their sources are emptied together before each pass, so a pass does not start
    // with what the last one gathered.
    session->editor.host_snaps = {};
    session->host_sources.clear();
    session->snap_to_sketches(part, ids);
    benchmark::DoNotOptimize(session->crossings.data());
  }
}
BENCHMARK(BM_SketchSessionSnapsFromSketches);

void BM_ShownRegionsPick(benchmark::State& state) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  // 5 sketches of 100 unit squares each: 500 regions.
  for (int k = 0; k < 5; ++k) {
    ombric_sketch::model::Sketch s;
    for (int i = 0; i < 100; ++i) {
      // The squares stand 2 apart, so a sketch spans 19 in y, and the shift of 25 per sketch keeps
      // the five from overlapping.
      const double x = (i % 10) * 2.0, y = (i / 10) * 2.0 + k * 25.0;
      // The four sides go round the square and meet by equal coordinates, since each line is added
      // with end points of its own.
      s.add_line(x, y, x + 1, y);
      s.add_line(x + 1, y, x + 1, y + 1);
      s.add_line(x + 1, y + 1, x, y + 1);
      s.add_line(x, y + 1, x, y);
    }
    part.add_sketch("Squares", std::move(s), ombric_core::form::StandardPlane::placement(1));
  }
  part.rebuild();
  // The shown regions are worked out once before the loop, which leaves the pick as the timed
  // work.
  const auto shown = ombric_core::regions::shown_with(part, std::nullopt, 1.0);
  std::size_t regions = 0;
  for (const auto& s : shown) regions += s.shapes.size();
  state.counters["regions"] = static_cast<double>(regions);
  double x = 0.25;
  for (auto _ : state) {
    benchmark::DoNotOptimize(ombric_core::regions::pick_shown(shown, {x, 60.0, 100.0}, {0.0, 0.0, -1.0}));
    // The ray's x moves by 0.37 per pass from 0.25 until it exceeds 19 and then starts over, so
    // passes in a row use different rays.
    x = x > 19.0 ? 0.25 : x + 0.37;
  }
}
BENCHMARK(BM_ShownRegionsPick);

}  // namespace
