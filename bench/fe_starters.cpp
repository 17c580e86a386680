// The front end's starter designs: building the planter shelf, the parts each of its parameters moves (the
// inspector asks for every shown parameter) and building the motor mount drawing's sheet.
#include <benchmark/benchmark.h>

#include <cstddef>

#include "tarnel_fe/model/motor_mount.hpp"
#include "tarnel_fe/model/planter.hpp"

namespace {

using namespace tarnel_fe::model;

void BM_PlanterBuild(benchmark::State& state) {
  const Model m = planter::model();
  std::size_t triangles = 0;
  for (auto _ : state) {
    const Built b = planter::build(m);
    triangles = 0;
    for (const Part& p : b.parts) triangles += p.mesh.triangles.size();
    benchmark::DoNotOptimize(b.parts.data());
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_PlanterBuild)->Unit(benchmark::kMicrosecond);

// Argument: the parameter's index, ShelfWidth 0 to DrainHoles 6.
void BM_PlanterMovedBy(benchmark::State& state) {
  const Model m = planter::model();
  const auto& param = m.params.at(static_cast<std::size_t>(state.range(0)));
  std::size_t moved = 0;
  for (auto _ : state) {
    const auto parts = m.moved_by(param.name);
    moved = parts.size();
    benchmark::DoNotOptimize(parts.data());
  }
  state.SetLabel(param.name);
  state.counters["moved"] = static_cast<double>(moved);
}
BENCHMARK(BM_PlanterMovedBy)->ArgName("param")->DenseRange(0, 6)->Unit(benchmark::kMicrosecond);

void BM_MotorMountBuild(benchmark::State& state) {
  const Model m = motor_mount::model();
  for (auto _ : state) {
    const Built b = motor_mount::build(m);
    benchmark::DoNotOptimize(b.sheet->views.data());
  }
}
BENCHMARK(BM_MotorMountBuild)->Unit(benchmark::kMicrosecond);

}  // namespace
