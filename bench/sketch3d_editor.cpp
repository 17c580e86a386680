// 3D sketch editor frame costs on a sketch of 2,000 points, 1,000 lines, 500 arcs and 20 planes: the hover
// search (`candidates_at`) at one pointer position and the whole paint list (`paint_layers`); each must fit
// in a 16 ms frame. Then whole pointer moves through `input`: a drag step on a chain of 1,000 lines (under
// 5 ms) and a Select hover on 2,000 points and 1,000 curves (within a frame).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "ombric_sketch/editor/input.hpp"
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

using ombric_sketch::editor::InputEvent;

// Top view of the chain scene at 2 pixels per mm: model (x, y) at pixel (800 + 2x, 600 − 2y).
View3 chain_view3() {
  View3 v;
  v.matrix = {1.0 / 400, 0, 0, 0, 0, 1.0 / 300, 0, 0, 0, 0, -1.0 / 1024, 0.5, 0, 0, 0, 1};
  v.width = 1600;
  v.height = 1200;
  return v;
}

// A zigzag chain of `lines` lines rising in z, from (−200, −150, 0) on.
Sketch3 chain3(int lines) {
  Sketch3 s;
  std::uint64_t prev = s.add_point({-200, -150, 0});
  for (int i = 1; i <= lines; ++i) {
    const double x = -200.0 + 10.0 * (i % 40), y = -150.0 + 10.0 * (i / 40), z = 0.5 * i;
    const std::uint64_t next = s.add_point({x, y, z});
    if (!s.add_entity(Entity3::Line{prev, next})) std::abort();
    prev = next;
  }
  return s;
}

void BM_DragMoveOnChain(benchmark::State& state) {
  Editor3 e = Editor3::new_();
  if (!e.set_sketch(chain3(1000))) std::abort();
  e.view = chain_view3();
  // Press on a point in the middle of the chain.
  const auto at = e.view->project(*e.sketch.point(e.sketch.points.ids[500]));
  e.input(InputEvent{InputEvent::Press{{}, {at->first, at->second}}});
  if (!e.drag) state.SkipWithError("the press did not start a drag");
  double dx = 0.0;
  for (auto _ : state) {
    dx = dx == 0.0 ? 7.0 : 0.0;
    e.input(InputEvent{InputEvent::Move{{at->first + dx, at->second - dx}}});
  }
  if (!e.drag || !e.drag->moved) state.SkipWithError("no drag step was accepted");
}
BENCHMARK(BM_DragMoveOnChain)->Unit(benchmark::kMillisecond);

// 2,000 points and 1,000 curves: a chain of 700 lines, 300 arcs and 399 loose points.
Editor3 hover_scene3() {
  Sketch3 s = chain3(700);
  for (int i = 0; i < 300; ++i) {
    const double x = 10.0 + 12.0 * (i % 25), y = 12.0 * (i / 25);
    const auto c = s.add_point({x, y, 0}), a = s.add_point({x + 4, y, 0}), b = s.add_point({x, y + 4, 0});
    if (!s.add_entity(Entity3::Arc{c, a, b, {0, 0, 1}})) std::abort();
  }
  for (int i = 0; s.points.size() < 2000; ++i) s.add_point({-300.0 + 1.5 * (i % 200), 200.0 + 1.5 * (i / 200), 3});
  Editor3 e = Editor3::new_();
  if (!e.set_sketch(std::move(s))) std::abort();
  e.view = chain_view3();
  return e;
}

void BM_HoverMoveSelect(benchmark::State& state) {
  Editor3 e = hover_scene3();
  if (e.sketch.points.size() != 2000 || e.sketch.entities.size() != 1000)
    state.SkipWithError("the scene is not the size measured");
  bool odd = false;
  for (auto _ : state) {
    odd = !odd;
    // On an arc's start point, then just off a line.
    e.input(InputEvent{
        InputEvent::Move{odd ? ombric_sketch::model::Vec2{828.0, 600.0} : ombric_sketch::model::Vec2{430.0, 903.0}}});
  }
  if (!e.hover) state.SkipWithError("nothing hovered");
}
BENCHMARK(BM_HoverMoveSelect)->Unit(benchmark::kMillisecond);

}  // namespace
