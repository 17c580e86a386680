// Native text of a 10,000-face body, written and read back, the STEP export of 1,000 primitive solids, and of
// bodies whose edges are intersection curves.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "cadkernel/io/native.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace {

using namespace cadkernel;
namespace prim = ops::primitives;

// Boxes, cylinders, spheres, tori and NURBS-topped cubes side by side in one body: 10,010 faces.
topo::Solid many_faces() {
  const std::vector<topo::Solid> kinds = {support::box({0, 0, 0}, {1, 2, 3}), support::cylinder(1, 2),
                                          support::sphere(1), support::torus(3, 1), support::pillow()};
  std::vector<topo::Solid> parts;
  for (int i = 0; i < 455; ++i)
    for (const auto& k : kinds) parts.push_back(support::moved(k, {10.0 * (i % 30), 10.0 * (i / 30), 0}));
  // Merged pairwise so the copies stay short.
  while (parts.size() > 1) {
    std::vector<topo::Solid> next;
    for (std::size_t i = 0; i + 1 < parts.size(); i += 2) next.push_back(parts[i].merged(parts[i + 1]));
    if (parts.size() % 2) next.push_back(parts.back());
    parts = std::move(next);
  }
  return parts.front();
}

void BM_NativeWrite10kFaces(benchmark::State& state) {
  const topo::Solid s = many_faces();
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = io::native::write(s);
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["faces"] = static_cast<double>(s.faces.size());
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_NativeWrite10kFaces)->Unit(benchmark::kMillisecond);

void BM_NativeRead10kFaces(benchmark::State& state) {
  const std::string text = io::native::write(many_faces());
  for (auto _ : state) {
    auto s = io::native::read(text);
    if (!s) state.SkipWithError("read refused");
    benchmark::DoNotOptimize(s->faces.data());
  }
}
BENCHMARK(BM_NativeRead10kFaces)->Unit(benchmark::kMillisecond);

// The STEP text of the assembly, once per iteration, with its size as a counter.
void export_each(benchmark::State& state, const io::step::StepAssembly& assembly) {
  std::size_t bytes = 0;
  for (auto _ : state) {
    const auto text = io::step::write_assembly_with(assembly, {});
    if (!text) {
      state.SkipWithError("export failed");
      return;
    }
    bytes = text->size();
    benchmark::DoNotOptimize(text->data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

// Box 10×20×30, cylinder r5 h10, sphere r5 and torus 20/5 in turn, 32 to a row, 60 mm apart.
void BM_StepExport1000Primitives(benchmark::State& state) {
  std::vector<topo::Solid> solids;
  for (int i = 0; i < 1000; ++i) {
    const math::Vec3 at{60.0 * (i % 32), 60.0 * (i / 32), 0};
    const math::Frame f = math::Frame::new_(at, {0, 0, 1}, {1, 0, 0});
    Result<topo::Solid> s = i % 4 == 0   ? prim::make_box(at, at + math::Vec3{10, 20, 30})
                            : i % 4 == 1 ? prim::make_cylinder(f, 5, 10)
                            : i % 4 == 2 ? prim::make_sphere(at, 5)
                                         : prim::make_torus(f, 20, 5);
    if (!s) {
      state.SkipWithError("primitive refused");
      return;
    }
    solids.push_back(std::move(*s));
  }
  const auto assembly = io::step::StepAssembly::part("primitives", std::move(solids));
  export_each(state, assembly);
}
BENCHMARK(BM_StepExport1000Primitives)->Unit(benchmark::kMillisecond);

// Two crossing cylinders (r6 and r3, 1.5 off the axis, tilted), a sphere r4 off the axis of a cylinder r3, and a
// cone across a cylinder: 18 intersection edges fitted to both of their faces.
void BM_StepExportIntersectionEdges(benchmark::State& state) {
  using math::Frame;
  using math::Vec3;
  const Vec3 ax = Vec3{1, 0.2, 0.1}.unit();
  const auto upright = prim::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}), 6, 20);
  const auto across = prim::make_cylinder(Frame::new_(Vec3{0, 1.5, 1} - ax * 15, ax, {0, 0, 1}), 3, 30);
  const auto post = prim::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}), 3, 20);
  const auto ball = prim::make_sphere({1, 0.5, 10}, 4);
  const auto cone = prim::make_cone(Frame::new_({-8, 0.7, 2}, Vec3{1, 0.1, 0}.unit(), {0, 0, 1}), 2, 1, 16);
  if (!upright || !across || !post || !ball || !cone) {
    state.SkipWithError("primitive refused");
    return;
  }
  const auto pipes = ops::boolean::union_(*upright, *across);
  const auto knob = ops::boolean::union_(*post, *ball);
  const auto spike = ops::boolean::union_(*post, *cone);
  if (!pipes || !knob || !spike) {
    state.SkipWithError("union refused");
    return;
  }
  const auto assembly = io::step::StepAssembly::part("meetings", {*pipes, *knob, *spike});
  export_each(state, assembly);
}
BENCHMARK(BM_StepExportIntersectionEdges)->Unit(benchmark::kMillisecond);

}  // namespace
