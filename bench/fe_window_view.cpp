// The program's window at 1440 × 900 while the 3D view orbits (run under an X server, e.g. xvfb-run -s
// "-screen 0 1440x900x24"; Mesa's llvmpipe without a GPU): the Enclosure starter, a sphere of about 200,000
// triangles and one of about 1,000,000, drawn on the GPU through the window's render state (path 0) and by
// the scene painter (path 1); and the first frame after opening a design of 1,000,000 triangles.
#include <benchmark/benchmark.h>

#include <GLFW/glfw3.h>

#include <memory>
#include <optional>
#include <string>

#include "desktop.hpp"
#include "ombric_part/part.hpp"
#include "support/sphere_scene.hpp"
#include "support/window_frames.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state/action.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"

namespace {

namespace tmain = tarnel_fe::main;
namespace state = tarnel_fe::state;

constexpr std::size_t ENCLOSURE_TAB = 1;

const std::shared_ptr<const ombric_core::scene::Scene>& sphere_of(int model) {
  // 316 × 316 quads: 199,712 triangles; 707 × 707: 999,698.
  static const auto mid = bench_scenes::sphere_scene(316, 316);
  static const auto large = bench_scenes::sphere_scene(707, 707);
  return model == 1 ? mid : large;
}

// The window with the program's seams; its render state lent when `gpu`.
struct ViewWindow {
  std::optional<tmain::Shell> shell;
  std::optional<tmain::Desktop> desktop;

  ViewWindow(benchmark::State& st, bool gpu) {
    bench_window::empty_folders();
    shell = tmain::open_shell(false, gpu);
    if (!shell) {
      st.SkipWithError("no window (run under an X server)");
      return;
    }
    if (gpu && !shell->gpu) st.SkipWithError("no render state in the window");
    state::Seams seams;
    state::design::install(seams);
    state::files::install(seams);
    state::command::install(seams, state::command::feature_engine());
    desktop.emplace(tmain::Desktop{tarnel_fe::app::TnApp::launch(tarnel_fe::chrome::Kind::InWindow, std::move(seams)),
                                   false});
    desktop->app.install(*shell->toolkit, {});
    desktop->app.render = shell->render_state();
  }
  ~ViewWindow() {
    desktop.reset();
    if (shell) tmain::close_shell(*shell);
  }
  state::AppState& app() { return desktop->app.state; }
  void frame() {
    glfwPollEvents();
    bench_window::one_frame(*shell, *desktop);
  }
  // Frames until the front design rests.
  void settle() {
    for (int i = 0; i < 20000 && (i < 5 || state::design::busy(app())); ++i) frame();
    app().notices.clear();
    for (int i = 0; i < 3; ++i) frame();
  }
  void show(int model) {
    if (model == 0) {
      app().run(state::action::Action{state::action::SelectTab{ENCLOSURE_TAB}});
    } else {
      auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
          tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
      engine->scene = sphere_of(model);
      state::design::open_design(app(), "Sphere", engine);
    }
    settle();
  }
};

const char* const MODEL_NAMES[] = {"Enclosure", "200k sphere", "1M sphere"};

// Args: path (0 GPU, 1 scene painter), model (0 Enclosure, 1 200k triangles, 2 1M triangles).
void BM_WindowOrbitFrame(benchmark::State& st) {
  const bool gpu = st.range(0) == 0;
  const int model = static_cast<int>(st.range(1));
  ViewWindow w(st, gpu);
  if (!w.desktop) return;
  w.show(model);
  for (auto _ : st) {
    w.app().front_doc()->camera.orbit(std::nullopt, 2.0f, 0.5f);
    w.frame();
  }
  st.SetLabel(std::string(gpu ? "GPU " : "scene painter ") + MODEL_NAMES[model]);
}
BENCHMARK(BM_WindowOrbitFrame)->ArgsProduct({{0}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->MinTime(2.0);
// The scene painter takes seconds a frame on the large spheres: a few frames each.
BENCHMARK(BM_WindowOrbitFrame)->Args({1, 0})->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_WindowOrbitFrame)->Args({1, 1})->Unit(benchmark::kMillisecond)->Iterations(4);
BENCHMARK(BM_WindowOrbitFrame)->Args({1, 2})->Unit(benchmark::kMillisecond)->Iterations(2);

// The first frame of a newly opened design of 1,000,000 triangles, its scene already made by the engine.
void BM_WindowFirstFrame1M(benchmark::State& st) {
  const bool gpu = st.range(0) == 0;
  ViewWindow w(st, gpu);
  if (!w.desktop) return;
  w.show(0);
  for (auto _ : st) {
    st.PauseTiming();
    auto engine = std::make_shared<tarnel_fe::engine::design::DesignDoc>(
        tarnel_fe::engine::design::DesignDoc::unstarted(ombric_part::part::Part::new_()));
    engine->scene = sphere_of(2);
    st.ResumeTiming();
    state::design::open_design(w.app(), "Sphere", engine);
    w.frame();
    st.PauseTiming();
    w.app().run(state::action::Action{state::action::CloseTab{w.app().front}});
    w.frame();
    st.ResumeTiming();
  }
  st.SetLabel(gpu ? "GPU" : "scene painter");
}
BENCHMARK(BM_WindowFirstFrame1M)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WindowFirstFrame1M)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
