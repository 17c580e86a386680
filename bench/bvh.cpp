// Building the box tree over 100 000 boxes and casting rays through it.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "cadkernel/bvh.hpp"

namespace {

using cadkernel::math::BBox;
using cadkernel::math::Vec3;

// Times building a tree and querying it with rays, over boxes from the same generator. Fixed seeds
// make the input repeat from run to run. The ray benchmark builds its tree once, before the loop,
// and hands each query the same box list the tree was built from.
constexpr std::size_t BOXES = 100000;

std::vector<BBox> scattered_boxes() {
  std::mt19937_64 rng(1);
  std::uniform_real_distribution<double> coord(0.0, 100.0);
  std::uniform_real_distribution<double> size(0.05, 1.0);
  std::vector<BBox> boxes;
  boxes.reserve(BOXES);
  for (std::size_t i = 0; i < BOXES; ++i) {
    // Items in braces are evaluated left to right, so the draws go to x, y and z in a fixed order;
    // function arguments wouldn't guarantee that.
    const Vec3 min{coord(rng), coord(rng), coord(rng)};
    boxes.push_back(BBox{min, min + Vec3{size(rng), size(rng), size(rng)}});
  }
  return boxes;
}

void BM_BvhBuild(benchmark::State& state) {
  const auto boxes = scattered_boxes();
  for (auto _ : state) {
    auto tree = cadkernel::bvh::Bvh::new_(boxes);
    benchmark::DoNotOptimize(tree.nodes.data());
  }
  // Counts boxes, so the reported rate is boxes built into a tree per second.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(BOXES));
}
BENCHMARK(BM_BvhBuild)->Unit(benchmark::kMillisecond);

void BM_BvhRay(benchmark::State& state) {
  const auto boxes = scattered_boxes();
  const auto tree = cadkernel::bvh::Bvh::new_(boxes);
  std::mt19937_64 rng(2);
  std::uniform_real_distribution<double> coord(0.0, 100.0);
  std::uniform_real_distribution<double> dir(-1.0, 1.0);
  std::vector<std::pair<Vec3, Vec3>> rays;
  for (int i = 0; i < 256; ++i) rays.push_back({{coord(rng), coord(rng), coord(rng)}, {dir(rng), dir(rng), dir(rng)}});
  std::size_t k = 0;
  for (auto _ : state) {
    // The 256 rays are used in turn, and k = 256 starts again at ray 0, so drawing random numbers
    // isn't timed.
    const auto& [origin, direction] = rays[k++ % rays.size()];
    auto hits = tree.along_ray(boxes, origin, direction, 0.0);
    benchmark::DoNotOptimize(hits.data());
  }
}
BENCHMARK(BM_BvhRay);

}  // namespace
