// The viewport's CPU scene on a model of about a million triangles (a box whose sides are 289 × 289 quad
// grids): display geometry from the mesh, the scene key, the scene built with its geometry cached, and a CPU
// pick; and the partition tree of 20,000 scattered triangles.
#include <benchmark/benchmark.h>

#include <random>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/viewport/pick.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace {

namespace vs = tarnel_fe::viewport::scene;
using tarnel_fe::model::geom::Mesh3;

// 6 sides × 289 × 289 quads × 2 triangles = 1,002,252 triangles.
constexpr int GRID = 289;

// Side s of the box [0, 100]³ as a grid of quads, face id s.
Mesh3 million_box() {
  Mesh3 m;
  for (std::uint32_t side = 0; side < 6; ++side) {
    // Sides 0 and 1 lie across x, 2 and 3 across y, 4 and 5 across z; the odd one of each pair
    // sits at 100. Side 3 is thus the plane y = 100, with i running along z and j along x.
    const int axis = side / 2;
    const float at = side % 2 ? 100.0f : 0.0f;
    // Sides share no vertices: each adds 290 × 290 = 84,100 positions of its own, so side 3 starts
    // at 252,300 and positions on the box's edges are repeated.
    const auto base = static_cast<std::uint32_t>(m.positions.size());
    for (int j = 0; j <= GRID; ++j)
      for (int i = 0; i <= GRID; ++i) {
        std::array<float, 3> p{};
        p[axis] = at;
        p[(axis + 1) % 3] = 100.0f * i / GRID;
        p[(axis + 2) % 3] = 100.0f * j / GRID;
        m.positions.push_back(p);
      }
    // The stride is GRID + 1 because a row of 289 quads has 290 points; it must match the order of
    // the loops above.
    const auto idx = [&](int i, int j) { return base + static_cast<std::uint32_t>(j * (GRID + 1) + i); };
    for (int j = 0; j < GRID; ++j)
      for (int i = 0; i < GRID; ++i) {
        m.triangles.push_back({idx(i, j), idx(i + 1, j), idx(i + 1, j + 1)});
        m.triangles.push_back({idx(i, j), idx(i + 1, j + 1), idx(i, j + 1)});
        // One id for each of the two triangles just added, keeping face_ids parallel to triangles.
        m.face_ids.insert(m.face_ids.end(), {side, side});
      }
  }
  return m;
}

const tarnel_fe::model::Model& million_model() {
  // Built once on first use and never deleted, so the returned reference holds until the process
  // ends.
  static const tarnel_fe::model::Model* m = [] {
    auto* model = new tarnel_fe::model::Model();
    tarnel_fe::model::Part p;
    p.mesh = million_box();
    model->parts.push_back(std::move(p));
    return model;
  }();
  return *m;
}

void BM_PartGeoFromMesh1M(benchmark::State& state) {
  const auto& mesh = million_model().parts[0].mesh;
  // Each pass derives the geometry afresh, and destroying the temporary is part of the measured
  // time.
  for (auto _ : state) benchmark::DoNotOptimize(vs::PartGeo::from_mesh(mesh).edges.size());
  state.counters["triangles"] = double(mesh.triangles.size());
}
BENCHMARK(BM_PartGeoFromMesh1M)->Unit(benchmark::kMillisecond);

void BM_SceneKey1M(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(vs::key(million_model(), true));
}
BENCHMARK(BM_SceneKey1M)->Unit(benchmark::kMillisecond);

// The geo call ahead of the loop keeps the cost of deriving display geometry out of the timing.
void BM_SceneBuild1M(benchmark::State& state) {
  (void)vs::geo(million_model().parts[0].mesh);
  std::uint64_t polygons = 0;
  for (auto _ : state) polygons = vs::Scene::build(million_model(), true).polygon_count;
  state.counters["polygons"] = double(polygons);
}
BENCHMARK(BM_SceneBuild1M)->Unit(benchmark::kMillisecond);

void BM_CpuPick1M(benchmark::State& state) {
  const vs::Scene s = vs::Scene::build(million_model(), false);
  // The aspect 1.5 is that of the 1200 × 800 rectangle below; change them together.
  tarnel_fe::viewport::nav::Camera cam = tarnel_fe::viewport::nav::Camera::home({{0, 0, 0}, {100, 100, 100}}, 1.5f);
  const tarnel_fe::layout::Rect rect{0, 0, 1200, 800};
  int faces = 0;
  for (auto _ : state) {
    // The point (600, 400) is the centre of the rectangle.
    const auto h = tarnel_fe::viewport::pick::pick(s, cam, rect, 600, 400);
    faces += std::holds_alternative<tarnel_fe::viewport::pick::Hit::Face>(h.value);
  }
  // Every pass must hit a face: a single miss makes the counts differ and reports the benchmark as
  // failed.
  if (faces != state.iterations()) state.SkipWithError("the pick found no face");
}
BENCHMARK(BM_CpuPick1M)->Unit(benchmark::kMillisecond);

void BM_PartitionTree20k(benchmark::State& state) {
  // The fixed seed repeats the same triangles on every run with the same standard library.
  std::mt19937 rng(121);
  std::uniform_real_distribution<double> u(0, 100), small(-2, 2);
  std::vector<tarnel_fe::viewport::bsp::Poly<vs::Tag>> list;
  // Rejected triangles are not counted, so the loop ends with exactly 20,000.
  while (list.size() < 20'000) {
    const std::array<double, 3> c{u(rng), u(rng), u(rng)};
    tarnel_fe::viewport::bsp::Poly<vs::Tag> p;
    for (int k = 0; k < 3; ++k) p.points.push_back({c[0] + small(rng), c[1] + small(rng), c[2] + small(rng)});
    const auto& a = p.points[0];
    const std::array<double, 3> e1{p.points[1][0] - a[0], p.points[1][1] - a[1], p.points[1][2] - a[2]},
        e2{p.points[2][0] - a[0], p.points[2][1] - a[1], p.points[2][2] - a[2]};
    const std::array<double, 3> n{e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                                  e1[0] * e2[1] - e1[1] * e2[0]};
    const double l = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    // l is the cross product's length, twice the triangle's area. Slivers below 0.0005 in area are
    // skipped, as dividing by so small a length would give an unreliable normal.
    if (l < 1e-3) continue;
    p.normal = {n[0] / l, n[1] / l, n[2] / l};
    // The plane is normal · x = d: a normal of (0, 0, 1) through (3, 4, 7) gives d = 7.
    p.d = p.normal[0] * a[0] + p.normal[1] * a[1] + p.normal[2] * a[2];
    p.attrs.assign(3, {0, 0, 0});
    list.push_back(std::move(p));
  }
  std::uint64_t count = 0;
  for (auto _ : state) {
    // Reset so that the counter below reports the last build alone.
    count = 0;
    benchmark::DoNotOptimize(tarnel_fe::viewport::bsp::build(list, count));
  }
  state.counters["stored"] = double(count);
}
BENCHMARK(BM_PartitionTree20k)->Unit(benchmark::kMillisecond);

}  // namespace
