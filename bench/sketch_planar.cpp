// Planar problem timings on 10 000 separate rectangles (four lines on shared corners, horizontal and
// vertical sides, two lengths; 60 000 relations), drawn 12 × 6 against lengths 10 × 5: building the
// problem, every residual row, and one full Jacobian, analytic and by differences alone.
#include <benchmark/benchmark.h>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "sketch_sheet.hpp"

namespace {

using namespace ombric_sketch;
using model::Sketch;
using solver::Block;

const Sketch& sketch() {
  static const Sketch s = bench::corner_rectangles(10000);
  return s;
}

void planar_new(benchmark::State& state) {
  for (auto _ : state) {
    auto p = solver::Planar::new_(sketch());
    benchmark::DoNotOptimize(p.layout.variables.data());
  }
}
BENCHMARK(planar_new)->Unit(benchmark::kMillisecond);

void all_residuals(benchmark::State& state) {
  const solver::Setup setup = solver::Setup::new_(sketch(), solver::length_scale(sketch()));
  for (auto _ : state) {
    auto r = solver::residuals(sketch(), setup);
    benchmark::DoNotOptimize(r.values.data());
  }
}
BENCHMARK(all_residuals)->Unit(benchmark::kMillisecond);

// The same problem with every block left to central differences.
struct DifferencesOnly final : solver::numeric::Problem<Block> {
  solver::Planar& p;
  explicit DifferencesOnly(solver::Planar& planar) : p(planar) {}
  std::size_t unknown_count() const override { return p.unknown_count(); }
  std::vector<std::size_t> block_vars(const Block& b) const override { return p.block_vars(b); }
  double get(std::size_t u) const override { return p.get(u); }
  void set(std::size_t u, double v) override { p.set(u, v); }
  std::vector<std::vector<std::size_t>> items() const override { return p.items(); }
  std::vector<Block> blocks() const override { return p.blocks(); }
  bool item_ok(std::size_t i) const override { return p.item_ok(i); }
  bool gradient(const Block&, solver::numeric::GradientRows&) const override { return false; }
  void residual(const Block& b, std::vector<double>& out) const override { p.residual(b, out); }
};

// One Jacobian of every cluster, the cluster split and residual offsets made beforehand.
void full_jacobian(benchmark::State& state) {
  solver::Planar planar = solver::Planar::new_(sketch());
  DifferencesOnly differences(planar);
  solver::numeric::Problem<Block>& problem =
      state.range(0) != 0 ? static_cast<solver::numeric::Problem<Block>&>(planar) : differences;
  const auto split = solver::numeric::clusters(problem);
  std::vector<std::vector<std::size_t>> offsets;
  for (const auto& cluster : split.clusters) {
    offsets.push_back(solver::numeric::cluster_residuals(problem, cluster.blocks).offsets);
  }
  std::size_t rows = 0;
  for (auto _ : state) {
    rows = 0;
    for (std::size_t c = 0; c < split.clusters.size(); ++c) {
      const auto j = solver::numeric::cluster_jacobian(problem, split.clusters[c], offsets[c]);
      rows += j.size();
    }
    benchmark::DoNotOptimize(rows);
  }
  state.counters["rows"] = static_cast<double>(rows);
  state.counters["clusters"] = static_cast<double>(split.clusters.size());
}
BENCHMARK(full_jacobian)->ArgName("analytic")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);

}  // namespace
