// Mesh exchange on a 708 × 708 grid (999,698 triangles): 3MF, STL and OBJ written, the 3MF read back; lib3mf
// writes and reads the same package beside it.
#include <benchmark/benchmark.h>

#include <cmath>

#include "cadkernel/io/obj.hpp"
#include "cadkernel/io/stl.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/io/zip.hpp"
#include "cadkernel/render/png.hpp"
#include "io/lib3mf_peer.hpp"

namespace {

namespace tm = cadkernel::io::threemf;
using cadkernel::tess::Mesh;

// Vertices per side, not cells: 707 × 707 cells of two triangles give the 999,698, over 501,264
// vertices.
constexpr std::uint32_t SIDE = 708;

// A wavy sheet, so that coordinates have many digits.
const Mesh& grid() {
  // Built once on first use; later calls return the same mesh.
  static const Mesh mesh = [] {
    Mesh m;
    for (std::uint32_t i = 0; i < SIDE; ++i) {
      for (std::uint32_t j = 0; j < SIDE; ++j) {
        // Pushed row by row, so vertex (i, j) has index i * SIDE + j. The triangle indices below
        // depend on this order.
        m.positions.push_back({i * 0.1, j * 0.1, std::sin(i * 0.05) * std::cos(j * 0.07)});
      }
    }
    // Both loops stop one short of SIDE because each cell also uses the next row and the next
    // column.
    for (std::uint32_t i = 0; i + 1 < SIDE; ++i) {
      for (std::uint32_t j = 0; j + 1 < SIDE; ++j) {
        // a and b are neighbours in i. For i = 1, j = 2, a is 710 and b is 1418, giving triangles
        // (710, 1418, 711) and (711, 1418, 1419). Both wind counterclockwise seen from +z, in
        // agreement with the up normals.
        const std::uint32_t a = i * SIDE + j, b = a + SIDE;
        m.triangles.push_back({a, b, a + 1});
        m.triangles.push_back({a + 1, b, b + 1});
      }
    }
    // One entry per triangle, all naming face 0, so the sheet counts as a single face.
    m.face_of.assign(m.triangles.size(), 0);
    const cadkernel::math::Vec3 up{0.0, 0.0, 1.0};
    // Three corner normals per triangle. They are a constant up vector and do not follow the
    // waves.
    m.normals.assign(m.triangles.size(), {up, up, up});
    return m;
  }();
  return mesh;
}

std::vector<std::uint8_t> package() {
  const tm::Object3mf objects[] = {{.name = "grid", .mesh = grid()}};
  const tm::Item3mf items[] = {{.object = 0}};
  return tm::to_3mf_with(objects, items, {}).value();
}

cadkernel::lib3mf_peer::Model peer_model() {
  cadkernel::lib3mf_peer::Model m;
  cadkernel::lib3mf_peer::Object o;
  o.name = "grid";
  for (const auto& p : grid().positions) {
    // Coordinates are narrowed from double to float here, so the lib3mf benchmarks work on rounded
    // values.
    o.positions.push_back({static_cast<float>(p.x), static_cast<float>(p.y), static_cast<float>(p.z)});
  }
  for (const auto& t : grid().triangles) o.triangles.push_back({t[0], t[1], t[2]});
  m.objects.push_back(std::move(o));
  // The transform is the identity with no translation, leaving the grid where it is.
  m.items.push_back({.object = 0, .transform = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}}, .partnumber = ""});
  return m;
}

void write_3mf(benchmark::State& state) {
  // Forces the mesh to be built before timing starts; otherwise the first pass would include it.
  grid();
  for (auto _ : state) benchmark::DoNotOptimize(package());
  state.counters["triangles"] = static_cast<double>(grid().triangles.size());
}
BENCHMARK(write_3mf)->Unit(benchmark::kMillisecond);

void build_xml(benchmark::State& state) {
  // Set up outside the loop, whereas write_3mf repeats this setup inside package() on every pass.
  const tm::Object3mf objects[] = {{.name = "grid", .mesh = grid()}};
  const tm::Item3mf items[] = {{.object = 0}};
  for (auto _ : state) benchmark::DoNotOptimize(tm::build_xml_with(objects, items, {}));
}
BENCHMARK(build_xml)->Unit(benchmark::kMillisecond);

void deflate_xml(benchmark::State& state) {
  const tm::Object3mf objects[] = {{.name = "grid", .mesh = grid()}};
  const tm::Item3mf items[] = {{.object = 0}};
  // The XML is produced once beforehand, so the loop times compression alone.
  const std::string xml = tm::build_xml_with(objects, items, {}).value();
  // A view of the string's own bytes, so xml must outlive it and stay unchanged.
  const std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(xml.data()), xml.size());
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::render::png::deflate(bytes));
  state.counters["bytes"] = static_cast<double>(xml.size());
}
BENCHMARK(deflate_xml)->Unit(benchmark::kMillisecond);

void unzip_model(benchmark::State& state) {
  const auto bytes = package();
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::io::zip::unzip(bytes));
}
BENCHMARK(unzip_model)->Unit(benchmark::kMillisecond);

void read_3mf(benchmark::State& state) {
  const auto bytes = package();
  for (auto _ : state) benchmark::DoNotOptimize(tm::read_3mf(bytes));
  state.counters["bytes"] = static_cast<double>(bytes.size());
}
BENCHMARK(read_3mf)->Unit(benchmark::kMillisecond);

void write_stl(benchmark::State& state) {
  grid();
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::io::stl::to_stl(grid()));
}
BENCHMARK(write_stl)->Unit(benchmark::kMillisecond);

void write_obj(benchmark::State& state) {
  grid();
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::io::obj::to_obj(grid()));
}
BENCHMARK(write_obj)->Unit(benchmark::kMillisecond);

void lib3mf_write(benchmark::State& state) {
  const auto model = peer_model();
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::lib3mf_peer::write(model));
}
BENCHMARK(lib3mf_write)->Unit(benchmark::kMillisecond);

void lib3mf_read(benchmark::State& state) {
  // lib3mf reads back the package it wrote itself, not the bytes from package() that read_3mf
  // uses, so the two read timings have different inputs.
  const auto bytes = cadkernel::lib3mf_peer::write(peer_model());
  for (auto _ : state) benchmark::DoNotOptimize(cadkernel::lib3mf_peer::read(bytes));
}
BENCHMARK(lib3mf_read)->Unit(benchmark::kMillisecond);

}  // namespace
