// The display mesh of a part of 100 filleted blocks at two tolerances, and the facts of one edge of a
// body of 10,000 edges.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/display.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_part/query.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::part::Part;

// Feature 1 taken as built into the bodies, keyed 1.0, 1.1, ..., every face stamped by it.
Part display_bench_part(std::vector<Solid> bodies, std::vector<std::uint64_t> stamped) {
  // Nothing is evaluated here: the result is filled in by hand, so the benchmarks start from known
  // bodies.
  Part part = Part::new_();
  // The result below names feature 1, which relies on the first feature added to a new part
  // getting that id.
  part.add("Blocks", ombric_part::feature::FeatureKind());
  ombric_part::part::FeatureResult r;
  r.feature_id = 1;
  // The keys must be made before the bodies are moved away below, as the loop takes its count from
  // that vector.
  for (std::uint32_t i = 0; i < bodies.size(); ++i) r.body_keys.push_back({1, i});
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  r.stamped = std::move(stamped);
  part.results.push_back(std::move(r));
  // Index 1 is past the only feature, so none counts as changed and the result made by hand
  // stands. A 0 here would mark feature 1 for rebuilding.
  part.first_changed = 1;
  return part;
}

// A 10 × 10 grid of 10 mm blocks, each with its four upright edges rounded at 2 mm.
Part filleted_blocks() {
  std::vector<Solid> bodies;
  std::vector<std::uint64_t> stamped;
  for (int i = 0; i < 100; ++i) {
    // A step of 15 leaves 5 mm between blocks. Block 37 stands in column 7 of row 3, at (105, 45,
    // 0).
    const Vec3 low{15.0 * (i % 10), 15.0 * (i / 10), 0.0};
    const Solid box = *cadkernel::ops::primitives::make_box(low, low + Vec3{10, 10, 10});
    std::vector<std::size_t> upright;
    for (std::size_t e = 0; e < box.edges.size(); ++e) {
      const Vec3 d = box.vertices[box.edges[e].v1] - box.vertices[box.edges[e].v0];
      // An upright edge of the box differs by 10 in z and the others by 0, so the threshold picks
      // 4 of the 12 edges.
      if (std::abs(d.z) > 1.0) upright.push_back(e);
    }
    std::vector<std::uint64_t> tags;
    bodies.push_back(ombric_part::part::stamp_new(1, {}, *cadkernel::ops::blend::fillet(box, upright, 2.0),
                                                  static_cast<std::uint64_t>(i), tags));
    // The tags of each block are gathered into one list, since the result carries a single stamped
    // list for all its bodies.
    stamped.insert(stamped.end(), tags.begin(), tags.end());
  }
  return display_bench_part(std::move(bodies), std::move(stamped));
}

void BM_DisplayMesh(benchmark::State& st) {
  // Static, so the blocks are filleted once and shared by both tolerances and by the library's
  // repeated calls of this function.
  static const Part part = filleted_blocks();
  // Argument 0 is the coarser 0.001 and argument 1 the finer 0.0001, shown in the output as fine:0
  // and fine:1.
  const double tolerance = st.range(0) == 0 ? 0.001 : 0.0001;
  const cadkernel::control::Control control;
  std::size_t triangles = 0;
  for (auto _ : st) {
    auto mesh = part.display_mesh_with(control, tolerance);
    triangles = mesh->triangles.size();
    benchmark::DoNotOptimize(mesh);
  }
  st.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_DisplayMesh)->Arg(0)->Arg(1)->ArgNames({"fine"})->Unit(benchmark::kMillisecond);

// 834 blocks side by side in one body (10,008 edges), its faces named; the picked edge cut in three.
Part many_edges() {
  Solid body;
  std::vector<std::uint64_t> stamped;
  for (int i = 0; i < 834; ++i) {
    const Vec3 low{3.0 * i, 0.0, 0.0};
    // Blocks 2 wide at a step of 3 stay 1 apart, so each one adds its full 12 edges: 834 × 12 =
    // 10,008.
    body = body.merged(*cadkernel::ops::primitives::make_box(low, low + Vec3{2, 2, 2}));
  }
  body = ombric_part::part::stamp_new(1, {}, std::move(body), 0, stamped);
  // The faces are already named when the edge is cut. The second cut reads t0 of edge 0 again and
  // falls at 0.25, inside the first 0.5 that this cut marks off.
  body.split_edge(0, body.edges[0].t0 + 0.5);
  body.split_edge(0, body.edges[0].t0 + 0.25);
  return display_bench_part({std::move(body)}, std::move(stamped));
}

void BM_EdgeInfo(benchmark::State& st) {
  static const Part part = many_edges();
  // The reference is made once outside the timing, so the loop times only the way from a reference
  // to the facts.
  const auto ref = part.edge_ref(0, 0);
  double length = 0.0;
  for (auto _ : st) {
    auto info = part.edge_info(*ref);
    length = info->length;
    benchmark::DoNotOptimize(info);
  }
  // Counted after the two cuts, which add an edge each, so this shows 10,010 and not 10,008.
  st.counters["edges"] = static_cast<double>((*part.results[0].bodies)[0].edges.size());
  st.counters["length"] = length;
}
BENCHMARK(BM_EdgeInfo)->Unit(benchmark::kMillisecond);

void BM_EdgeFacts(benchmark::State& st) {
  static const Part part = many_edges();
  // The body belongs to the static part, so this reference stays valid through every run. Here
  // body and edge index are given directly, where BM_EdgeInfo starts from a reference.
  const Solid& body = (*part.results[0].bodies)[0];
  for (auto _ : st) benchmark::DoNotOptimize(ombric_part::query::edge_facts(body, 0));
}
BENCHMARK(BM_EdgeFacts)->Unit(benchmark::kMillisecond);

}  // namespace
