// The view cube and the view row painted into a Dear ImGui draw list at 1440 × 900: the toolkit's empty frame,
// the cube and row alone, a
// whole 3D frame of a block's tab with them, and a frame while a view flight runs; and one flight sample.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <memory>

#include "tarnel_fe/model/geom.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/viewport/cube.hpp"
#include "tarnel_fe/viewport/frame.hpp"
#include "tarnel_fe/viewport/furniture.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"

namespace {

namespace vp = tarnel_fe::viewport;
namespace nav = tarnel_fe::viewport::nav;

const tarnel_fe::layout::Rect CUBE_BENCH_RECT{0, 0, 1440, 900};

// A toolkit context without a window: its font atlas built, one frame open with a full-screen window.
struct CubeBenchGui {
  ImGuiContext* context = ImGui::CreateContext();
  CubeBenchGui() {
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = {1440, 900};
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  }
  ~CubeBenchGui() { ImGui::DestroyContext(context); }
  ImDrawList& begin() {
    ImGui::NewFrame();
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({1440, 900});
    ImGui::Begin("bench", nullptr, ImGuiWindowFlags_NoDecoration);
    return *ImGui::GetWindowDrawList();
  }
  void end() {
    ImGui::End();
    ImGui::Render();
  }
};

// A closed 20 × 10 × 5 box with rounded corners, from the model's mesh toolkit.
tarnel_fe::model::Built cube_bench_block(const tarnel_fe::model::Model&) {
  tarnel_fe::model::Built b;
  tarnel_fe::model::Part p;
  p.name = "Block";
  p.mesh = tarnel_fe::model::geom::cup({0, 0, 20, 10}, false, {}, 1.0f, 0.0f, 5.0f, 1.0f);
  b.parts.push_back(std::move(p));
  return b;
}

// The toolkit's own frame with nothing drawn: what the figures below include besides the canvas.
void BM_EmptyGuiFrame(benchmark::State& state) {
  CubeBenchGui gui;
  for (auto _ : state) {
    benchmark::DoNotOptimize(&gui.begin());
    gui.end();
  }
}
BENCHMARK(BM_EmptyGuiFrame)->Unit(benchmark::kMicrosecond);

// The cube with its buttons and chip, and the view row, hovered on the cube's Front face.
void BM_CubeAndRow(benchmark::State& state) {
  CubeBenchGui gui;
  tarnel_fe::state::AppState app{};
  nav::Camera camera;
  camera.azimuth = -38;
  camera.elevation = 22;
  vp::cube::CubeState cube;
  vp::furniture::DisplayMenu display;
  vp::CanvasInput input;
  input.hovered = true;
  const vp::cube::CubeView view = vp::cube::CubeView::of(CUBE_BENCH_RECT, camera.azimuth, camera.elevation);
  input.pointer = std::array<float, 2>{view.cx + 10, view.cy + 10};
  tarnel_fe::keys::Input keys;
  vp::CanvasMemory memory;
  std::size_t vertices = 0;
  for (auto _ : state) {
    ImDrawList& list = gui.begin();
    vp::renderer::ImGuiPainter painter(list, *ImGui::GetFont(), 1.0f);
    vp::Region region{painter, input, keys, memory, vp::renderer::palette_of(false), 10.0, 1.0f / 60, nullptr,
                      std::nullopt, false, {}, {}, {}, {}, nullptr, std::nullopt};
    vp::cube::CubeInput in;
    in.pointer = vp::renderer::V2{(*input.pointer)[0], (*input.pointer)[1]};
    in.window = CUBE_BENCH_RECT;
    const auto out = vp::cube::show(painter, in, CUBE_BENCH_RECT, camera, cube, vp::renderer::palette_of(false));
    benchmark::DoNotOptimize(out);
    const auto row = vp::furniture::view_row(region, CUBE_BENCH_RECT, CUBE_BENCH_RECT, app, camera.style, display);
    benchmark::DoNotOptimize(row);
    vertices = static_cast<std::size_t>(list.VtxBuffer.Size);
    gui.end();
  }
  state.counters["vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_CubeAndRow)->Unit(benchmark::kMicrosecond);

struct CubeBenchTab {
  tarnel_fe::state::AppState app{};
  vp::CanvasInput input;
  tarnel_fe::keys::Input keys;
  vp::CanvasMemory memory;
  CubeBenchTab() {
    app.tabs.push_back(tarnel_fe::state::document::Document::new_(
        "Block", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, cube_bench_block)));
    app.front = 0;
    input.hovered = true;
    input.pointer = std::array<float, 2>{700, 450};
  }
  void frame(double now) {
    vp::renderer::ImGuiPainter painter(*ImGui::GetWindowDrawList(), *ImGui::GetFont(), 1.0f);
    vp::Region region{painter, input, keys, memory, vp::renderer::palette_of(false), now, 1.0f / 60, nullptr,
                      std::nullopt, false, {}, {}, {}, {}, nullptr, std::nullopt};
    vp::show(region, CUBE_BENCH_RECT, app);
  }
};

// A whole idle frame of a block's tab: the scene painter, the cube, the view row.
void BM_FrameWithCube(benchmark::State& state) {
  CubeBenchGui gui;
  CubeBenchTab tab;
  gui.begin();
  tab.frame(10.0);
  gui.end();
  for (auto _ : state) {
    gui.begin();
    tab.frame(10.0);
    gui.end();
  }
}
BENCHMARK(BM_FrameWithCube)->Unit(benchmark::kMicrosecond);

// A frame while a flight to the top view runs: each frame samples it at the same moment.
void BM_FrameInFlight(benchmark::State& state) {
  CubeBenchGui gui;
  CubeBenchTab tab;
  gui.begin();
  tab.frame(10.0);
  gui.end();
  vp::ViewState& view = tab.memory.views[tab.app.tabs[0].id];
  const nav::Camera from = tab.app.tabs[0].camera;
  nav::Camera to = from;
  to.azimuth = 0;
  to.elevation = 90;
  to.height = from.height * 2;
  for (auto _ : state) {
    view.flight = nav::Flight::new_(from, to, 10.0, 1.0f);
    tab.app.tabs[0].camera = from;
    gui.begin();
    tab.frame(10.1);
    gui.end();
  }
}
BENCHMARK(BM_FrameInFlight)->Unit(benchmark::kMicrosecond);

// One flight's camera at a moment.
void BM_FlightSample(benchmark::State& state) {
  nav::Camera from, to;
  from.azimuth = -38;
  from.elevation = 22;
  to.azimuth = 0;
  to.elevation = 90;
  to.height = 4;
  const nav::Flight flight = nav::Flight::new_(from, to, 0.0, 1.0f);
  double t = 0.0;
  for (auto _ : state) {
    t = t >= 0.3 ? 0.0 : t + 0.001;
    benchmark::DoNotOptimize(flight.sample(t));
  }
}
BENCHMARK(BM_FlightSample);

}  // namespace
