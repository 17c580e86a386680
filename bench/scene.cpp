// Display scenes: a pick ray against 400,000 triangles, and the scene of a torus from the kernel solid.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/scene.hpp"

namespace {

using Vec3 = cadkernel::math::Vec3;

// A wavy sheet of 2 × 400 × 500 triangles in 400 faces (one per row of quads).
const ombric_core::scene::Scene& sheet() {
  static const ombric_core::scene::Scene scene = [] {
    constexpr std::uint32_t nx = 500, ny = 400;
    ombric_part::display::DisplayMesh m;
    // Both bounds are inclusive: 500 × 400 quads need 501 × 401 = 200,901 points, stored row by
    // row.
    for (std::uint32_t j = 0; j <= ny; ++j)
      for (std::uint32_t i = 0; i <= nx; ++i)
        m.positions.push_back({i * 0.2, j * 0.2, std::sin(i * 0.05) * std::cos(j * 0.07)});
    const std::array<Vec3, 3> up{Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}};
    for (std::uint32_t j = 0; j < ny; ++j) {
      ombric_part::display::FacePatch f;
      f.index = j;
      // The face covers triangles first up to but not including end, 1,000 per row: row 3 is 3000
      // to 4000.
      f.first = m.triangles.size();
      for (std::uint32_t i = 0; i < nx; ++i) {
        // A row holds nx + 1 points, so the point above a is 501 further on. For i = 0, j = 1: a =
        // 501, b = 502, c = 1002, d = 1003.
        const std::uint32_t a = j * (nx + 1) + i, b = a + 1, c = a + nx + 1, d = c + 1;
        m.triangles.push_back({a, b, d});
        m.triangles.push_back({a, d, c});
        // Normals go in once per triangle, three corners each, so this list must grow in step with
        // m.triangles.
        m.normals.push_back(up);
        m.normals.push_back(up);
      }
      f.end = m.triangles.size();
      m.faces.push_back(f);
    }
    return ombric_core::scene::Scene::from_mesh_at(std::move(m), std::nullopt);
  }();
  return scene;
}

void BM_HitsAlong400kTriangles(benchmark::State& state) {
  const auto& s = sheet();
  for (auto _ : state) {
    // Starts at height 10 near the middle of the sheet, whose heights stay within ±1, and goes
    // down at a slight slant: by z = 0 it has moved only 0.1 in x and 0.2 in y.
    auto hits = s.hits_along({50.1, 40.1, 10}, Vec3{0.01, 0.02, -1}.unit());
    benchmark::DoNotOptimize(hits.data());
  }
  state.counters["triangles"] = static_cast<double>(s.mesh.triangles.size());
}
BENCHMARK(BM_HitsAlong400kTriangles)->Unit(benchmark::kMillisecond);

void BM_TorusFromSolids(benchmark::State& state) {
  const cadkernel::topo::Solid torus = cadkernel::ops::primitives::make_torus(cadkernel::math::Frame{}, 40, 10).value();
  std::size_t triangles = 0;
  for (auto _ : state) {
    auto s = ombric_core::scene::Scene::from_solids(std::span(&torus, 1), {0, 0, 0});
    // Kept from the last iteration, because the scene is gone by the time the counter is set.
    triangles = s.mesh.triangles.size();
    benchmark::DoNotOptimize(s.corner_positions.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TorusFromSolids)->Unit(benchmark::kMillisecond);

}  // namespace
