// The software scene painter on a 200,000-triangle sphere (one model part, its scene and tree built once) at
// 1440 × 900: the mesh alone, and the mesh handed to an ImGui draw list.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include <cmath>
#include <numbers>

#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/viewport/imgui_painter.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace {

namespace vr = tarnel_fe::viewport::renderer;
namespace vs = tarnel_fe::viewport::scene;

// Both numbers fix the triangle count: 2 × 200 × 500 = 200,000, the 200k in the benchmark names.
constexpr int SPHERE_RINGS = 200, SPHERE_SEGMENTS = 500;

// A closed UV sphere of radius 50: 2 × rings × segments triangles, all one face.
tarnel_fe::model::geom::Mesh3 sphere_mesh() {
  tarnel_fe::model::geom::Mesh3 m;
  // Ring i runs from the pole at z = 50 (i = 0) to the one at z = -50 (i = 200); j turns about the
  // z axis.
  const auto at = [](int i, int j) {
    const double th = std::numbers::pi * i / SPHERE_RINGS, ph = 2 * std::numbers::pi * j / SPHERE_SEGMENTS;
    return vs::F3{float(50 * std::sin(th) * std::cos(ph)), float(50 * std::sin(th) * std::sin(ph)),
                  float(50 * std::cos(th))};
  };
  // The rings include both poles, giving 201 × 500 = 100,500 positions. Each pole is stored 500
  // times, once per segment, so every ring has the same stride.
  for (int i = 0; i <= SPHERE_RINGS; ++i)
    for (int j = 0; j < SPHERE_SEGMENTS; ++j) m.positions.push_back(at(i, j));
  // Follows the push order above. The modulo closes the seam: id(3, 500) is 1500, the same vertex
  // as id(3, 0).
  const auto id = [](int i, int j) { return std::uint32_t(i * SPHERE_SEGMENTS + (j % SPHERE_SEGMENTS)); };
  for (int i = 0; i < SPHERE_RINGS; ++i) {
    for (int j = 0; j < SPHERE_SEGMENTS; ++j) {
      // The corners run counter-clockwise seen from outside. At each pole one triangle of every
      // quad collapses to practically no area, yet still counts towards the 200,000.
      m.triangles.push_back({id(i, j), id(i + 1, j), id(i + 1, j + 1)});
      m.triangles.push_back({id(i, j), id(i + 1, j + 1), id(i, j + 1)});
      m.face_ids.insert(m.face_ids.end(), {0, 0});
    }
  }
  return m;
}

struct SphereScene {
  // Must stay declared before scene, whose initializer reads doc.model.
  tarnel_fe::state::document::Document doc;
  vs::Scene scene;
  tarnel_fe::viewport::nav::Camera camera;

  SphereScene() : doc(make_doc()), scene(vs::Scene::build(doc.model, true)) {
    camera.target = {0, 0, 0};
    camera.azimuth = 30;
    camera.elevation = 25;
    camera.height = 160;
  }

  static tarnel_fe::state::document::Document make_doc() {
    tarnel_fe::model::Model m;
    tarnel_fe::model::Part p;
    p.name = "Ball";
    p.mesh = sphere_mesh();
    m.parts.push_back(std::move(p));
    return tarnel_fe::state::document::Document::new_("Ball", std::move(m));
  }
};

// Built on the first call and shared by both benchmarks, so the set-up stays outside the timed
// loops.
SphereScene& sphere() {
  static SphereScene s;
  return s;
}

const tarnel_fe::layout::Rect BENCH_VIEW{0, 0, 1440, 900};

void BM_ScenePaintMesh200k(benchmark::State& state) {
  SphereScene& s = sphere();
  const vr::Marks marks;
  const vr::PaintInputs in{s.camera, s.scene, s.doc, marks, vr::palette_of(false), false};
  vr::Mesh mesh;
  for (auto _ : state) {
    // Cleared each pass, so the counters after the loop describe one painting and not a running
    // sum.
    mesh.clear();
    vr::paint_mesh(mesh, 2.0f, BENCH_VIEW, in);
    benchmark::DoNotOptimize(mesh.vertices.data());
  }
  state.counters["polygons"] = double(s.scene.polygon_count);
  state.counters["vertices"] = double(mesh.vertices.size());
  state.counters["triangles"] = double(mesh.indices.size() / 3);
}
BENCHMARK(BM_ScenePaintMesh200k)->Unit(benchmark::kMillisecond);

void BM_ScenePaintIntoImGui200k(benchmark::State& state) {
  SphereScene& s = sphere();
  ImGuiContext* ctx = ImGui::CreateContext();
  ImGuiIO& io = ImGui::GetIO();
  io.IniFilename = nullptr;
  // Lets a draw list with 16-bit indices go past 65,536 vertices by giving its draw commands a
  // vertex offset.
  io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
  io.DisplaySize = {1440, 900};
  unsigned char* pixels = nullptr;
  int w = 0, h = 0;
  // Called for its side effect of building the font atlas, which the first frame needs; the pixels
  // go unused.
  io.Fonts->GetTexDataAsRGBA32(&pixels, &w, &h);
  const vr::Marks marks;
  const vr::PaintInputs in{s.camera, s.scene, s.doc, marks, vr::palette_of(false), false};
  for (auto _ : state) {
    ImGui::NewFrame();
    vr::ImGuiPainter painter(*ImGui::GetBackgroundDrawList(), *ImGui::GetFont(), 2.0f);
    vr::paint(painter, BENCH_VIEW, in);
    ImGui::Render();
    benchmark::DoNotOptimize(ImGui::GetDrawData());
  }
  // CreateContext leaves an already current context in place, so one left alive here would stay
  // current the next time this function runs.
  ImGui::DestroyContext(ctx);
}
BENCHMARK(BM_ScenePaintIntoImGui200k)->Unit(benchmark::kMillisecond);

}  // namespace
