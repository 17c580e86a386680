// The front end's mesh toolkit: triangulating a 64-point outline with four 32-point holes, and open and
// closed boxes with three holes through the floor.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <vector>

#include "tarnel_fe/model/geom.hpp"

namespace {

using namespace tarnel_fe::model::geom;

// Times triangulating a disc with four round holes and building a box with three holes through its
// floor, and reports how many triangles each gives. Contours are made before the loops, so only
// the meshing is measured.
void BM_TriangulateHoles(benchmark::State& state) {
  const Contour outline = Contour::circle({0, 0}, 40);
  std::vector<Contour> holes;
  // The hole centres lie about 21.2 from the middle, so with radius 3 they reach 24.2, well inside
  // the outline's 40.
  for (const P2 c : {P2{-15, -15}, P2{15, -15}, P2{15, 15}, P2{-15, 15}})
    holes.push_back(Contour::circle(c, 3).oriented(false));
  std::vector<std::span<const P2>> spans;
  // The spans only point into the contours, so holes must be complete before this and stay
  // unchanged afterwards.
  for (const Contour& h : holes) spans.emplace_back(h.points);
  std::size_t triangles = 0;
  for (auto _ : state) {
    const auto tris = triangulate_holes(outline.points, spans);
    triangles = tris.size();
    benchmark::DoNotOptimize(tris.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TriangulateHoles)->Unit(benchmark::kMicrosecond);

void BM_CupThreeHoles(benchmark::State& state) {
  const bool open = state.range(0) != 0;
  std::vector<Contour> holes;
  // Radius 4 at a spacing of 30 keeps the holes apart and inside the 120 by 60 floor.
  for (const float x : {30.0f, 60.0f, 90.0f}) holes.push_back(Contour::circle({x, 30}, 4));
  std::size_t triangles = 0;
  for (auto _ : state) {
    const Mesh3 m = cup({0, 0, 120, 60}, open, holes, 6, 0, 40, 2);
    triangles = m.triangles.size();
    benchmark::DoNotOptimize(m.positions.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_CupThreeHoles)->ArgName("open")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace
