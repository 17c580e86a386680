// A sketch session on a 500-entity sketch: one pointer move from the screen through the plane to the
// editor, and following the design's parameters once a frame with nothing changed.
#include <benchmark/benchmark.h>

#include <string>

#include "ombric_core/camera.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_part/part.hpp"

namespace {

namespace sm = ombric_core::sketch_mode;

// 500 lines in a grid of 25 × 20 on the front plane, a dozen parameters, one of them "width".
struct SessionRig {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t sketch = 0;

  SessionRig() {
    (void)part.set_param("width", "40");
    for (int i = 0; i < 11; ++i) (void)part.set_param("p" + std::to_string(i), "width / " + std::to_string(i + 2));
    ombric_sketch::model::Sketch s;
    for (int i = 0; i < 500; ++i) {
      const double x = (i % 25) * 4.0;
      const double y = (i / 25) * 4.0;
      s.add_line(x, y, x + 3.0, y + 1.0);
    }
    sketch = part.add_sketch("Grid", std::move(s), ombric_core::form::StandardPlane::placement(1));
  }
};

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
  for (auto _ : state) benchmark::DoNotOptimize(session->follow_params(rig.part));
}
BENCHMARK(BM_SketchSessionFollowUnchanged);

}  // namespace
