// One frame of the 3D view at 1440 × 900: a design tab showing a sphere of about 1,000,000 triangles drawn
// through the renderer on the off-screen GL device (llvmpipe without a GPU), idle and while a middle drag
// orbits it, and while the pointer hovers it (with the frames a click takes to select); and, for tabs without a
// render state, the scene painter on a sphere of 20,000 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "ombric_part/part.hpp"
#include "support/null_painter.hpp"
#include "support/sphere_scene.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/gpu.hpp"

namespace {

namespace vp = tarnel_fe::viewport;
namespace renderer = tarnel_fe::viewport::renderer;

const tarnel_fe::layout::Rect FRAME_RECT{0, 0, 1440, 900};

class FrameQuietPanel final : public vp::gpu::Panel {
 public:
  float pixels_per_point() const override { return 1.0f; }
  bool dark() const override { return false; }
  void image(std::uint32_t, const tarnel_fe::layout::Rect&) override {}
  void dot(float, float, float, ombric_core::tokens::Rgba8, ombric_core::tokens::Rgba8, float) override {}
  void repaint() override {}
};


// The application with one design tab showing the sphere, and the canvas's memory and input.
struct FrameRig {
  tarnel_fe::state::AppState app{};
  vp::CanvasInput input;
  tarnel_fe::keys::Input keys;
  vp::CanvasMemory memory;
  tarnel_fe::viewport::painter_testing::NullPainter painter;
  double now = 1.0;

  explicit FrameRig(std::shared_ptr<const ombric_core::scene::Scene> scene) {
    auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
    engine->scene = std::move(scene);
    tarnel_fe::state::design::open_design(app, "Sphere", engine);
  }
  void frame(vp::GpuState* gpu) {
    now += 1.0 / 60;
    vp::Region region{painter, input, keys, memory, renderer::palette_of(false), now, 1.0f / 60, gpu, std::nullopt,
                      false, {}, {}, {}, {}, {}, {}};
    vp::show(region, FRAME_RECT, app);
    input.pressed = {};
    input.released = {};
    input.clicked = false;
    input.wheels.clear();
  }
  // The pointer on a circle of 200 points about the canvas centre, a step further each frame.
  void move_pointer(int step) {
    const double a = 0.05 * step;
    input.hovered = true;
    input.pointer = std::array<float, 2>{720 + float(200 * std::cos(a)), 450 + float(200 * std::sin(a))};
  }
  bool click_answered() const {
    for (const auto& a : app.queue)
      if (tarnel_fe::state::action::holds_alternative<tarnel_fe::state::action::Select>(a) ||
          tarnel_fe::state::action::holds_alternative<tarnel_fe::state::action::ClearSelection>(a))
        return true;
    return false;
  }
  // Holds the middle button down over the model; each frame then moves it by `dx`.
  void start_orbit(vp::GpuState* gpu) {
    input.hovered = true;
    input.pointer = std::array<float, 2>{720, 450};
    input.down[2] = input.pressed[2] = true;
    frame(gpu);
  }
};

ombric_render::gpu::Device make_frame_device() {
  auto d = ombric_render::gpu::Device::new_();
  if (!d) {
    std::fprintf(stderr, "no GL device: %s\n", d.error().c_str());
    std::abort();
  }
  return std::move(*d);
}

const std::shared_ptr<const ombric_core::scene::Scene>& million_sphere() {
  // 707 × 707 quads: 999,698 triangles.
  static const auto s = bench_scenes::sphere_scene(707, 707);
  return s;
}

// The off-screen device lent to the canvas as the window's render state, with the sphere's tab shown once.
struct GpuFrameRig {
  ombric_render::gpu::Device device = make_frame_device();
  vp::gpu::View view;
  FrameQuietPanel panel;
  vp::GpuState gpu{view, panel, device};
  FrameRig rig{million_sphere()};

  GpuFrameRig() { frame(); }
  void frame() {
    rig.frame(&gpu);
    device.wait();
  }
};

void BM_Show3dGpuIdle1M(benchmark::State& state) {
  GpuFrameRig g;
  for (auto _ : state) g.frame();
  state.counters["triangles"] = double(million_sphere()->mesh.triangles.size());
}
BENCHMARK(BM_Show3dGpuIdle1M)->Unit(benchmark::kMillisecond);

void BM_Show3dGpuOrbit1M(benchmark::State& state) {
  GpuFrameRig g;
  g.rig.start_orbit(&g.gpu);
  const float az = g.rig.app.front_doc()->camera.azimuth;
  for (auto _ : state) {
    g.rig.input.dx = 2;
    g.frame();
  }
  if (g.rig.app.front_doc()->camera.azimuth == az) state.SkipWithError("the view did not orbit");
}
BENCHMARK(BM_Show3dGpuOrbit1M)->Unit(benchmark::kMillisecond);

const std::shared_ptr<const ombric_core::scene::Scene>& small_sphere() {
  // 100 × 100 quads: 20,000 triangles.
  static const auto s = bench_scenes::sphere_scene(100, 100);
  return s;
}

void BM_Show3dSoftwareIdle20k(benchmark::State& state) {
  FrameRig rig(small_sphere());
  rig.frame(nullptr);
  for (auto _ : state) rig.frame(nullptr);
  state.counters["vertices"] = double(rig.painter.vertices) / double(state.iterations() + 1);
}
BENCHMARK(BM_Show3dSoftwareIdle20k)->Unit(benchmark::kMillisecond);

void BM_Show3dSoftwareOrbit20k(benchmark::State& state) {
  FrameRig rig(small_sphere());
  rig.frame(nullptr);
  rig.start_orbit(nullptr);
  for (auto _ : state) {
    rig.input.dx = 2;
    rig.frame(nullptr);
  }
}
BENCHMARK(BM_Show3dSoftwareOrbit20k)->Unit(benchmark::kMillisecond);

// Hover with the pointer moving every frame, then a click: frames until the click's selection is queued.
template <class Frame>
void hover_and_click(benchmark::State& state, FrameRig& rig, Frame frame) {
  int step = 0;
  for (auto _ : state) {
    rig.move_pointer(++step);
    frame();
  }
  double frames = 0;
  const int clicks = 20;
  for (int c = 0; c < clicks; ++c) {
    rig.app.queue.clear();
    rig.move_pointer(++step);
    rig.input.clicked = true;
    rig.input.released[0] = true;
    int n = 0;
    do {
      frame();
      ++n;
    } while (!rig.click_answered() && n < 10);
    frames += n;
  }
  state.counters["frames_to_selection"] = frames / clicks;
}

void BM_HoverGpu1M(benchmark::State& state) {
  GpuFrameRig g;
  hover_and_click(state, g.rig, [&] { g.frame(); });
}
BENCHMARK(BM_HoverGpu1M)->Unit(benchmark::kMillisecond);

void BM_HoverSoftware20k(benchmark::State& state) {
  FrameRig rig(small_sphere());
  rig.frame(nullptr);
  hover_and_click(state, rig, [&] { rig.frame(nullptr); });
}
BENCHMARK(BM_HoverSoftware20k)->Unit(benchmark::kMillisecond);

}  // namespace
