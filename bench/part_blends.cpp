// Body edits evaluated by the part's own arms: a fillet of all 12 edges of a block, a fillet of the 100
// upright edges of a plate with 25 square bosses, and a shell of that plate open at its bottom.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"

namespace {

using namespace ombric_part;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;

Solid blends_box(Vec3 low, Vec3 high) { return *cadkernel::ops::primitives::make_box(low, high); }

// A 100 by 100 by 5 plate with 25 bosses 6 square and 6 tall on a 20 mm grid.
Solid bossed_plate() {
  Solid plate = blends_box({0, 0, 0}, {100, 100, 5});
  for (int i = 0; i < 5; ++i) {
    for (int j = 0; j < 5; ++j) {
      const double x = 7 + 20.0 * i, y = 7 + 20.0 * j;
      plate = *cadkernel::ops::boolean::union_(plate, blends_box({x, y, 5}, {x + 6, y + 6, 11}));
    }
  }
  return plate;
}

// The part holding the body as its one imported feature, built.
part::Part imported(Solid body) {
  auto part = part::Part::new_();
  part.add("", FeatureKind::import("body.step", {std::move(body)}));
  part.rebuild();
  return part;
}

// The edges of the built body that the test keeps, by their names.
template <class Keep>
std::vector<feature::EdgeRef> named_edges(const part::Part& part, Keep keep) {
  std::vector<feature::EdgeRef> out;
  const Solid& body = part.results.back().bodies->front();
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    if (keep(body, body.edges[e])) out.push_back(*part.edge_ref(0, e));
  }
  return out;
}

void evaluate(benchmark::State& bench, const part::Part& part, const FeatureKind& kind) {
  feature::Feature f;
  f.id = 50;
  f.kind = kind;
  const auto& bodies = *part.results.back().bodies;
  for (auto _ : bench) {
    auto out = part.compute(1, f, bodies, {}, {});
    if (!out) {
      bench.SkipWithError(out.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(out);
  }
}

void fillet_all_edges_of_a_block(benchmark::State& bench) {
  const auto part = imported(blends_box({0, 0, 0}, {10, 20, 30}));
  const auto edges = named_edges(part, [](const Solid&, const cadkernel::topo::Edge&) { return true; });
  evaluate(bench, part, FeatureKind::Blend{feature::BlendKind::Fillet, edges, 1.0});
}
BENCHMARK(fillet_all_edges_of_a_block)->Unit(benchmark::kMillisecond);

void fillet_100_boss_edges(benchmark::State& bench) {
  const auto part = imported(bossed_plate());
  const auto edges = named_edges(part, [](const Solid& s, const cadkernel::topo::Edge& e) {
    const Vec3 a = s.vertex(e.v0), b = s.vertex(e.v1);
    return std::fabs(a.x - b.x) < 1e-9 && std::fabs(a.y - b.y) < 1e-9 && std::fmin(a.z, b.z) > 4;
  });
  if (edges.size() != 100) bench.SkipWithError("the plate does not have 100 boss edges");
  evaluate(bench, part, FeatureKind::Blend{feature::BlendKind::Fillet, edges, 1.0});
}
BENCHMARK(fillet_100_boss_edges)->Unit(benchmark::kMillisecond);

void shell_bossed_plate(benchmark::State& bench) {
  const auto part = imported(bossed_plate());
  const Solid& body = part.results.back().bodies->front();
  std::vector<feature::FaceRef> bottom;
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    if (body.faces[f].normal_at({50, 50, 0}).z < -0.999 && std::fabs(body.faces[f].surface.project({50, 50, 0}).z) < 1e-9)
      bottom.push_back(*part.face_ref(0, f));
  }
  evaluate(bench, part, FeatureKind::Shell{bottom, 1.0});
}
BENCHMARK(shell_bossed_plate)->Unit(benchmark::kMillisecond);

}  // namespace
