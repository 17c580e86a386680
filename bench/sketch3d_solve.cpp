// 3D sketch solve timings: a chain of 1,000 lines with one end fixed and every length 1% off its
// dimension, solved in full; and drag steps of the chain's free end (40 iterations each).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "ombric_sketch/sketch3d/solve.hpp"

namespace {

using ombric_sketch::plane::Vec3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
namespace solve = ombric_sketch::sketch3d::solve;

constexpr int CHAIN_LINES = 1000;

struct Chain3 {
  Sketch3 sketch;
  std::uint64_t free_end = 0;
};

// A zig-zag in space; each line drawn 1.01 long for a dimension of 1.
const Chain3& chain() {
  static const Chain3 c = [] {
    Chain3 out;
    std::uint64_t prev = out.sketch.add_point({0, 0, 0});
    if (!out.sketch.add_constraint(Constraint3::Fixed{prev, {0, 0, 0}})) std::abort();
    Vec3 at{};
    for (int i = 0; i < CHAIN_LINES; ++i) {
      const double a = 0.7 * i, b = 0.3 * i;
      at = at + Vec3{std::cos(a) * std::cos(b), std::sin(a) * std::cos(b), std::sin(b)} * 1.01;
      const std::uint64_t next = out.sketch.add_point(at);
      const auto line = out.sketch.add_entity(Entity3::Line{prev, next});
      if (!line || !out.sketch.add_constraint(Constraint3::Length{*line, 1.0})) std::abort();
      prev = next;
    }
    out.free_end = prev;
    return out;
  }();
  return c;
}

const solve::Faces& none3() {
  static const solve::Faces f = [](std::uint64_t) -> const ombric_sketch::sketch3d::linked::SurfaceRef* {
    return nullptr;
  };
  return f;
}

void BM_Solve3Chain(benchmark::State& state) {
  for (auto _ : state) {
    Sketch3 s = chain().sketch;
    const auto r = solve::solve3(s, 100, 1e-7);
    if (!r.solved()) state.SkipWithError(r.message.c_str());
    benchmark::DoNotOptimize(s);
  }
}
BENCHMARK(BM_Solve3Chain)->Unit(benchmark::kMillisecond);

void BM_Solve3DragChainEnd(benchmark::State& state) {
  Sketch3 s = chain().sketch;
  const auto previous = solve::solve3(s, 100, 1e-7);
  const std::vector<std::uint64_t> moved{chain().free_end};
  int step = 0;
  for (auto _ : state) {
    s.points.get_mut(moved[0])->x += (step++ % 2 == 0) ? 0.5 : -0.5;
    const auto r = solve::solve3_moved_with(s, moved, none3(), 40, previous, 1e-7);
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Solve3DragChainEnd)->Unit(benchmark::kMillisecond);

}  // namespace
