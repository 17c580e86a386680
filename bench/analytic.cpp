// Repair of imported bodies on a plate of 100 × 100 × 10 with 100 through holes of radius 2 whose every
// surface and curve is in exact NURBS form: analytic-surface recognition of all its faces, and healing the
// plate with every face turned round. Each run starts from a freshly converted body (cold inversion caches).
#include <benchmark/benchmark.h>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/heal.hpp"

#include "support/bodies.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using cadkernel::topo::Solid;
namespace fixtures = cadkernel::support;

const Solid& analytic_plate() {
  static const Solid plate = fixtures::plate_with_holes(100.0, 100.0, 10.0, 2.0, 10, 10);
  return plate;
}

void BM_AnalyticFacesOfNurbsPlate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    const Solid body = fixtures::nurbs_form(analytic_plate());
    state.ResumeTiming();
    auto r = cadkernel::ops::analytic::make_analytic_faces_with(body, cadkernel::ops::analytic::AnalyticFaces::All, {});
    if (!r || r->second.faces.size() != body.faces.size()) state.SkipWithError("not every face became analytic");
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_AnalyticFacesOfNurbsPlate)->Unit(benchmark::kMillisecond);

void BM_HealTurnedNurbsPlate(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    Solid body = fixtures::nurbs_form(analytic_plate());
    for (auto& f : body.faces) f.reversed = !f.reversed;
    state.ResumeTiming();
    auto healed = cadkernel::ops::heal::heal(body);
    if (healed.second.size() != 1) state.SkipWithError("expected one note");
    benchmark::DoNotOptimize(healed);
  }
}
BENCHMARK(BM_HealTurnedNurbsPlate)->Unit(benchmark::kMillisecond);

}  // namespace
