// Point classification against the torus and the NURBS-topped fixture, and ray hits; items are points or rays.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "support/bodies.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::query::SolidIndex;

constexpr std::size_t COUNT = 100000;

std::vector<Vec3> points_in(Vec3 lo, Vec3 hi, std::size_t n) {
  std::mt19937_64 rng(42);
  std::uniform_real_distribution<double> ux(lo.x, hi.x), uy(lo.y, hi.y), uz(lo.z, hi.z);
  std::vector<Vec3> out(n);
  for (Vec3& p : out) p = {ux(rng), uy(rng), uz(rng)};
  return out;
}

void classify(benchmark::State& state, const SolidIndex& index, const std::vector<Vec3>& points) {
  for (auto _ : state) {
    std::size_t inside = 0;
    for (const Vec3& p : points) inside += index.classify(p) == cadkernel::topo::facepoly::Loc::In;
    benchmark::DoNotOptimize(inside);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(points.size()));
}

void BM_ClassifyTorus(benchmark::State& state) {
  static const SolidIndex index = SolidIndex::new_(cadkernel::support::torus(3.0, 1.0));
  static const auto points = points_in({-4.5, -4.5, -1.5}, {4.5, 4.5, 1.5}, COUNT);
  classify(state, index, points);
}
BENCHMARK(BM_ClassifyTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ClassifyNurbsTop(benchmark::State& state) {
  static const SolidIndex index = SolidIndex::new_(cadkernel::support::pillow());
  static const auto points = points_in({-0.25, -0.25, -0.25}, {1.25, 1.25, 1.75}, COUNT);
  classify(state, index, points);
}
BENCHMARK(BM_ClassifyNurbsTop)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RayHitsTorus(benchmark::State& state) {
  static const SolidIndex index = SolidIndex::new_(cadkernel::support::torus(3.0, 1.0));
  static const auto origins = points_in({-4.5, -4.5, -1.5}, {4.5, 4.5, 1.5}, COUNT);
  static const auto directions = points_in({-1, -1, -1}, {1, 1, 1}, COUNT);
  for (auto _ : state) {
    std::size_t hits = 0;
    for (std::size_t i = 0; i < COUNT; ++i) hits += index.ray_hits(origins[i], directions[i]).first.size();
    benchmark::DoNotOptimize(hits);
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(COUNT));
}
BENCHMARK(BM_RayHitsTorus)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
