// The display list of 500 placed parts of 20 designs, cold (every mesh built) and warm (every mesh in the
// library); a pick across all of them; and writing and reading a display-mesh record of 100,000 triangles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "cadkernel/vfs.hpp"
#include "ombric_assembly/display.hpp"
#include "ombric_assembly/lightweight.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/starters.hpp"

namespace {

namespace oa = ombric_assembly;

// Times the display list and picking on one scene of 500 placed parts, and the mesh record on a
// separate generated grid. The scene is built once by placed500 and shared by the cold, warm and
// pick benchmarks, which hold it by reference: what one does to the library's display_meshes is
// there for the next. Each of them therefore sets up the mesh state it needs and doesn't count on
// the order of the runs. The record benchmarks encode the grid in memory, or put it in a cache
// folder once and read it back in the loop.
struct Placed500 {
  oa::resolve::Library lib = oa::resolve::Library::new_();
  oa::resolve::Resolved resolved;
  std::vector<oa::query::Placed> placed;
};

Placed500& placed500() {
  // A function-local static is built on the first call, so the cost falls in the setup of
  // whichever benchmark runs first and outside its loop.
  static Placed500 d = [] {
    Placed500 out;
    out.lib.folder = "/bench";
    const ombric_part::part::Part starters[] = {ombric_part::starters::planter_shelf(), ombric_part::starters::chassis(),
                                                ombric_part::starters::enclosure()};
    auto top = oa::assembly::Assembly::new_();
    std::vector<std::string> ids;
    for (int i = 0; i < 20; ++i) {
      auto p = starters[i % 3].duplicate();
      p.state.meta.name = "Design " + std::to_string(i);
      // The id is read before p is moved into the library, since the instances below refer to
      // their design by it.
      ids.push_back(p.state.meta.id);
      out.lib.insert_part("d" + std::to_string(i) + ".part", std::move(p));
    }
    // Designs repeat every 20 instances and rows every 25. For i = 45 that means design 5, ordinal
    // 45 / 20 + 1 = 3 and the place {8000, 400, 0}. Every design ends up placed 25 times.
    for (std::uint64_t i = 0; i < 500; ++i) {
      oa::model::Instance inst;
      inst.id = i + 1;
      inst.ordinal = static_cast<std::uint32_t>(i / 20 + 1);
      inst.source = oa::model::Source::Part{ids[i % 20], "d" + std::to_string(i % 20) + ".part", std::nullopt};
      inst.placement.o = {static_cast<double>(i % 25) * 400.0, static_cast<double>(i / 25) * 400.0, 0.0};
      top.state.instances.push_back(inst);
    }
    out.resolved = out.lib.resolve(top);
    out.placed = oa::query::placed(out.lib, out.resolved);
    return out;
  }();
  return d;
}

void BM_DisplayCold(benchmark::State& state) {
  auto& d = placed500();
  std::size_t items = 0;
  for (auto _ : state) {
    // Dropping the meshes in every iteration makes each display call build them again.
    d.lib.display_meshes.clear();
    const auto shown = oa::display::display(d.lib, d.resolved, 0.002);
    items = shown.items.size();
    benchmark::DoNotOptimize(shown);
  }
  state.counters["items"] = static_cast<double>(items);
}
// Wall time is measured, so work done on other threads is counted as well.
BENCHMARK(BM_DisplayCold)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DisplayWarm(benchmark::State& state) {
  auto& d = placed500();
  (void)oa::display::display(d.lib, d.resolved, 0.002);
  // The call before the loop fills the library with the same 0.002 as the timed ones, whether or
  // not the cold benchmark ran earlier.
  for (auto _ : state) {
    const auto shown = oa::display::display(d.lib, d.resolved, 0.002);
    benchmark::DoNotOptimize(shown);
  }
}
BENCHMARK(BM_DisplayWarm)->Unit(benchmark::kMillisecond);

// A ray along the first row of parts, from outside it.
void BM_PickAcross(benchmark::State& state) {
  auto& d = placed500();
  bool hit = false;
  for (auto _ : state) {
    // The ray climbs only 0.001 per unit of x. From x -1000 to the last column at 9600 it drifts
    // by 10.6, so y and z go from 20 to about 30.6 and it stays near the first row.
    const auto h = oa::display::pick(d.lib, d.placed, {-1000, 20, 20}, {1, 0.001, 0.001});
    hit = h.has_value();
    benchmark::DoNotOptimize(h);
  }
  state.counters["hit"] = hit ? 1.0 : 0.0;
  state.counters["parts"] = static_cast<double>(d.placed.size());
}
BENCHMARK(BM_PickAcross)->Unit(benchmark::kMillisecond);

// A grid of 50,000 quads: 100,000 triangles with one span per row and an edge line per row.
oa::display::DisplayMesh big_mesh() {
  oa::display::DisplayMesh m;
  // This gives 223 * 223 * 2 = 99,458 triangles on 50,176 points.
  constexpr std::uint32_t n = 224;  // (n - 1)² × 2 ≈ 100,000
  for (std::uint32_t y = 0; y < n; ++y)
    for (std::uint32_t x = 0; x < n; ++x) m.positions.push_back({x * 0.5, y * 0.5, std::sin(x * 0.1)});
  for (std::uint32_t y = 0; y + 1 < n; ++y) {
    const std::size_t first = m.triangles.size();
    for (std::uint32_t x = 0; x + 1 < n; ++x) {
      // Points are numbered row by row. For x = 3 and y = 1, a is 227 and the quad becomes {227,
      // 228, 451} and {228, 452, 451}, which share a diagonal and wind the same way.
      const std::uint32_t a = y * n + x;
      m.triangles.push_back({a, a + 1, a + n});
      m.triangles.push_back({a + 1, a + n + 1, a + n});
    }
    // The span runs from first up to but not including the current size: row 0 covers triangles 0
    // to 446 and row 1 covers 446 to 892.
    m.faces.push_back({ombric_part::feature::FaceRef{1, y, std::nullopt}, 0, y, first, m.triangles.size(), std::nullopt});
    ombric_part::display::EdgeLine line{std::nullopt, {}, 0, y};
    for (std::uint32_t x = 0; x < n; ++x) line.points.push_back(y * n + x);
    m.edges.push_back(std::move(line));
  }
  // There is one set of three normals per triangle, so this has to come after the last triangle is
  // added. They all point straight up, although the surface waves.
  m.normals.assign(m.triangles.size(), {cadkernel::math::Vec3{0, 0, 1}, {0, 0, 1}, {0, 0, 1}});
  return m;
}

void BM_RecordEncode(benchmark::State& state) {
  const auto mesh = big_mesh();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto record = oa::lightweight::encode(mesh);
    bytes = record.size();
    benchmark::DoNotOptimize(record);
  }
  state.counters["triangles"] = static_cast<double>(mesh.triangles.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_RecordEncode)->Unit(benchmark::kMillisecond);

void BM_RecordGet(benchmark::State& state) {
  // The folder has a fixed name, so it is removed after the loop to leave no record behind.
  const auto folder = (std::filesystem::temp_directory_path() / "ombric_bench_mesh_cache").string();
  const oa::lightweight::MeshCache cache{folder};
  if (!cache.put(1, big_mesh())) {
    state.SkipWithError("the record could not be written");
    return;
  }
  bool read = false;
  for (auto _ : state) {
    const auto mesh = cache.get(1);
    read = mesh.has_value();
    benchmark::DoNotOptimize(mesh);
  }
  if (!read) state.SkipWithError("the record did not read back");
  (void)cadkernel::vfs::remove_dir_all(folder);
}
BENCHMARK(BM_RecordGet)->Unit(benchmark::kMillisecond);

}  // namespace
