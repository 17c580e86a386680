// 3D sketch editor frame costs on a sketch of 2,000 points, 1,000 lines, 500 arcs and 20 planes: the hover
// search (`candidates_at`) at one pointer position and the whole paint list (`paint_layers`); each must fit
// in a 16 ms frame.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ombric_sketch/sketch3d/editor.hpp"

namespace {

using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;
using ombric_sketch::sketch3d::view::View3;

// A chain of 1,000 lines through 1,001 points, 333 quarter arcs of radius 4 on three points each (2,000 points
// in all), 167 more arcs on the points of earlier ones, and 20 tilted planes.
Editor3 editor_scene3() {
  Sketch3 s;
  std::uint64_t prev = s.add_point({0, 0, 0});
  for (int i = 1; i <= 1000; ++i) {
    const double x = 10.0 * (i % 40), y = 10.0 * (i / 40), z = 3.0 * (i % 7);
    const std::uint64_t next = s.add_point({x, y, z});
    if (!s.add_entity(Entity3::Line{prev, next})) std::abort();
    prev = next;
  }
  for (int i = 0; i < 500 && s.points.size() + 3 <= 2000; ++i) {
    const double x = 500.0 + 12.0 * (i % 25), y = 12.0 * (i / 25);
    const auto c = s.add_point({x, y, 0}), a = s.add_point({x + 4, y, 0}), b = s.add_point({x, y + 4, 0});
    if (!s.add_entity(Entity3::Arc{c, a, b, {0, 0, 1}})) std::abort();
  }
  // Arcs past the point budget share their points with earlier ones.
  for (std::size_t i = s.entities.size(); i < 1500; ++i) {
    const auto& arc = std::get<Entity3::Arc>(s.entities.values[1000 + (i - 1000) % 300].kind);
    if (!s.add_entity(Entity3::Arc{arc.centre, arc.end, arc.start, {0, 0, 1}})) std::abort();
  }
  for (int i = 0; i < 20; ++i)
    if (!s.add_plane({20.0 * i, 0, 40}, {std::cos(0.3 * i), std::sin(0.3 * i), 1}, "Plane " + std::to_string(i)))
      std::abort();
  Editor3 e = Editor3::new_();
  e.sketch = std::move(s);
  // Orthographic, looking down −Z over the whole scene at 2 pixels per mm.
  View3 v;
  v.matrix = {1.0 / 400, 0, 0, -1, 0, 1.0 / 400, 0, -0.5, 0, 0, -1.0 / 1024, 0.5, 0, 0, 0, 1};
  v.width = 1600;
  v.height = 1200;
  e.view = v;
  return e;
}

void BM_CandidatesAt(benchmark::State& state) {
  const Editor3 e = editor_scene3();
  for (auto _ : state) {
    auto found = e.candidates_at(820.0, 580.0);
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_CandidatesAt)->Unit(benchmark::kMillisecond);

void BM_PaintLayers(benchmark::State& state) {
  Editor3 e = editor_scene3();
  if (e.sketch.points.size() != 2000 || e.sketch.entities.size() != 1500 || e.sketch.planes.size() != 20)
    state.SkipWithError("the scene is not the size measured");
  for (auto _ : state) {
    auto paint = e.paint_layers();
    benchmark::DoNotOptimize(paint);
  }
}
BENCHMARK(BM_PaintLayers)->Unit(benchmark::kMillisecond);

}  // namespace
