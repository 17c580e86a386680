// Reports drawn from a resolved assembly: bills of materials of 10,000 occurrences; a 100-copy curve pattern
// on a 2,000-segment chain; two assembly cuts over 200 leaves, cold (tools, builds and booleans) and warm
// (every tool and cut body already kept).
#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "../ASSEMBLY/src/resolve/steps.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/query/bom.hpp"
#include "ombric_assembly/resolve.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"

namespace {

namespace oa = ombric_assembly;

// 100 sub-assemblies of 99 parts each, drawn from 50 designs: 10,000 occurrences.
const oa::resolve::Resolved& bom_tree() {
  // Built on the first call and shared by both bill benchmarks, so the loops do not pay for it
  // again after the first use.
  static const oa::resolve::Resolved r = [] {
    oa::resolve::Resolved out;
    for (std::uint64_t s = 1; s <= 100; ++s) {
      oa::resolve::Node sub;
      sub.path = {s};
      // The 100 sub-assemblies share ten files: 1, 11 and 21 all name sub1.asm.
      sub.file = "/w/sub" + std::to_string(s % 10) + ".asm";
      sub.source = oa::model::Source::Sub{"sub" + std::to_string(s % 10), sub.file, false};
      // The sub-assembly goes in before its parts, so a parent stands ahead of its children in the
      // list.
      out.nodes.push_back(sub);
      for (std::uint64_t i = 1; i <= 99; ++i) {
        oa::resolve::Node n;
        n.path = {s, i};
        n.parent = {s};
        // Sub-assembly 1 starts with design 8 and sub-assembly 2 with design 15. The 99 parts run
        // through the 50 designs almost twice, so in each sub-assembly one design occurs once and
        // the other 49 twice.
        const auto d = std::to_string((s * 7 + i) % 50);
        n.file = "/w/design" + d + ".part";
        n.title = "Design " + d;
        n.source = oa::model::Source::Part{"design" + d, n.file, std::nullopt};
        out.nodes.push_back(std::move(n));
      }
    }
    return out;
  }();
  return r;
}

void BM_BomFlat10k(benchmark::State& state) {
  // The assembly is empty; the occurrences come from the tree passed beside it.
  const auto a = oa::assembly::Assembly::new_();
  for (auto _ : state) benchmark::DoNotOptimize(oa::query::bom_flat_items(a, bom_tree()));
}
BENCHMARK(BM_BomFlat10k)->Unit(benchmark::kMillisecond);

void BM_BomIndented10k(benchmark::State& state) {
  const auto a = oa::assembly::Assembly::new_();
  for (auto _ : state) benchmark::DoNotOptimize(oa::query::bom_indented_items(a, bom_tree()));
}
BENCHMARK(BM_BomIndented10k)->Unit(benchmark::kMillisecond);

void BM_CurveCopies100On2000Segments(benchmark::State& state) {
  std::vector<cadkernel::math::Vec3> pts;
  for (int i = 0; i < 2000; ++i) {
    // An ellipse with half-axes 100 and 60. The last point stops one step short of the full turn,
    // so the first point is not repeated.
    const double a = 2.0 * M_PI * i / 2000.0;
    pts.push_back({100 * std::cos(a), 60 * std::sin(a), 0.0});
  }
  for (auto _ : state) {
    // Built inside the loop, so measuring the chain's length is timed together with placing the
    // copies.
    const oa::resolve::ArcLength chain(pts, true);
    // {100, 0, 0} is the chain's first point.
    benchmark::DoNotOptimize(oa::resolve::curve_copies(chain, {100, 0, 0}, 100, 5.0, true));
  }
}
BENCHMARK(BM_CurveCopies100On2000Segments)->Unit(benchmark::kMillisecond);

// 200 cubes in a row and two cuts across all of them.
oa::assembly::Assembly cut_row(const ombric_part::part::Part& cube) {
  auto a = oa::assembly::Assembly::new_();
  for (std::uint64_t i = 0; i < 200; ++i) {
    oa::model::Instance inst;
    inst.id = i + 1;
    inst.ordinal = static_cast<std::uint32_t>(i + 1);
    inst.source = oa::model::Source::Part{cube.state.meta.id, "cube.part", std::nullopt};
    // Cubes of edge 5 stand 10 apart, so the last one ends at x = 1995, inside the sketch
    // rectangles that run from -1 to 2001.
    inst.placement.o = {10.0 * static_cast<double>(i), 0, 0};
    a.state.instances.push_back(inst);
  }
  for (std::uint64_t c = 0; c < 2; ++c) {
    ombric_sketch::model::Sketch s;
    (void)s.add_rectangle({-1, 1.0 + 2.0 * static_cast<double>(c)}, {2001, 2.0 + 2.0 * static_cast<double>(c)});
    oa::model::AsmCut cut;
    // The ids 300 and 301 stay clear of the instance ids 1 to 200.
    cut.id = 300 + c;
    cut.sketch = std::make_shared<const ombric_sketch::model::Sketch>(std::move(s));
    // The sketch lies 1 below the cubes, and a depth of 7 reaches 1 past their height of 5, so the
    // cut goes right through. The two slots cover y from 1 to 2 and from 3 to 4, so they do not
    // overlap.
    cut.plane.o = {0, 0, -1};
    cut.distance = 7.0;
    for (std::uint64_t i = 1; i <= 200; ++i) cut.targets.push_back(i);
    a.state.cuts.push_back(std::move(cut));
  }
  return a;
}

// Callers make one cube and pass it to both cut_row and cut_library, so that the id in the
// instances matches the part in the library.
ombric_part::part::Part cube_design() {
  auto part = ombric_part::part::Part::new_();
  part.add("Cube", ombric_part::feature::FeatureKind::import(
                       "cube.step", {cadkernel::ops::primitives::make_box({0, 0, 0}, {5, 5, 5}).value()}));
  return part;
}

oa::resolve::Library cut_library(const ombric_part::part::Part& cube) {
  auto lib = oa::resolve::Library::new_();
  lib.folder = "/bench";
  lib.insert_part("cube.part", cube);
  return lib;
}

void BM_TwoCutsOver200LeavesCold(benchmark::State& state) {
  const auto cube = cube_design();
  const auto a = cut_row(cube);
  for (auto _ : state) {
    // A new library each round has nothing kept from the round before; setting it up is part of
    // the time.
    auto lib = cut_library(cube);
    benchmark::DoNotOptimize(lib.resolve(a));
  }
}
BENCHMARK(BM_TwoCutsOver200LeavesCold)->Unit(benchmark::kMillisecond);

void BM_TwoCutsOver200LeavesWarm(benchmark::State& state) {
  const auto cube = cube_design();
  const auto a = cut_row(cube);
  auto lib = cut_library(cube);
  (void)lib.resolve(a);
  // Neither the library nor the assembly is changed between rounds, so each resolve repeats the
  // untimed one above.
  for (auto _ : state) benchmark::DoNotOptimize(lib.resolve(a));
}
BENCHMARK(BM_TwoCutsOver200LeavesWarm)->Unit(benchmark::kMillisecond);

}  // namespace
