// Mate-end geometry: connector_shape of 10,000 ends over 100 placed parts, cold (cache emptied each round)
// and warm; edge_chain through 1,000 tangent edges.
#include <benchmark/benchmark.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_assembly/resolve.hpp"

namespace {

namespace oa = ombric_assembly;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;

// Times finding the geometry of mate ends and following a chain of tangent edges. The two
// connector benchmarks share one Scene, a library with its resolved assembly and the ends to ask
// for, and differ only in whether the library's shape cache is emptied or filled before the ends
// are asked. The chain benchmark uses no library and builds its own wire of vertices and edges.
struct Scene {
  oa::resolve::Library lib = oa::resolve::Library::new_();
  oa::resolve::Resolved resolved;
  std::vector<oa::model::ConnRef> ends;
};

// The static is built on the first call and shared afterwards, so what one benchmark leaves in the
// library's cache is still there for the next.
Scene& scene() {
  static Scene s = [] {
    Scene out;
    out.lib.folder = "/bench";
    auto top = oa::assembly::Assembly::new_();
    for (std::uint64_t d = 0; d < 100; ++d) {
      auto part = ombric_part::part::Part::new_();
      Frame at;
      // Bodies shift by 30 and the cylinder radius grows from 2.00 to 2.99, so no two designs have
      // the same geometry.
      at.o = {static_cast<double>(d) * 30.0, 0.0, 0.0};
      part.add("Body", ombric_part::feature::FeatureKind::import(
                           "b.step", {cadkernel::ops::primitives::make_cylinder(at, 2.0 + 0.01 * static_cast<double>(d), 10).value(),
                                      cadkernel::ops::primitives::make_box(at.o + Vec3{5, 0, 0}, at.o + Vec3{10, 5, 5}).value()}));
      const auto path = "d" + std::to_string(d) + ".part";
      oa::model::Instance inst;
      inst.id = d + 1;
      inst.ordinal = 1;
      // The id is read here because the part is moved into the library a few lines below.
      inst.source = oa::model::Source::Part{part.state.meta.id, path, std::nullopt};
      inst.placement.o = {0, static_cast<double>(d), 0};
      top.state.instances.push_back(inst);
      out.lib.insert_part(path, std::move(part));
    }
    // Resolved only once the designs are in the library, since the instances refer to them by
    // path.
    out.resolved = out.lib.resolve(top);
    // 100 ends per part: its faces in turn.
    for (std::uint64_t d = 0; d < 100; ++d) {
      // Leaf d is taken as the leaf of instance d + 1, the path its ends are given below.
      const auto* built = out.lib.part(out.resolved.leaves[d].key);
      const auto& bodies = *built->results.back().bodies;
      std::vector<ombric_part::feature::FaceRef> faces;
      // Faces without a reference are skipped. At least one must remain, because the ends are
      // picked by k % faces.size().
      for (std::size_t b = 0; b < bodies.size(); ++b)
        for (std::size_t f = 0; f < bodies[b].faces.size(); ++f)
          if (auto ref = built->face_ref(b, f)) faces.push_back(*ref);
      for (int k = 0; k < 100; ++k)
        out.ends.push_back(oa::model::ConnRef::adhoc(
            {d + 1}, oa::model::Target::Adhoc{ombric_part::interface::Connector::Face{faces[k % faces.size()]}}));
    }
    return out;
  }();
  return s;
}

void BM_ConnectorShapeCold(benchmark::State& state) {
  auto& s = scene();
  for (auto _ : state) {
    // Emptied inside the timed loop, so the clearing counts too; nothing else the library keeps is
    // dropped.
    s.lib.connector_shapes.clear();
    for (const auto& end : s.ends) benchmark::DoNotOptimize(s.lib.connector_shape(s.resolved, end));
  }
  // One item is one end, 10,000 for each round.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.ends.size()));
}
BENCHMARK(BM_ConnectorShapeCold)->Unit(benchmark::kMillisecond);

void BM_ConnectorShapeWarm(benchmark::State& state) {
  auto& s = scene();
  // An untimed pass fills the cache, so the result does not depend on whether the cold benchmark
  // ran before.
  for (const auto& end : s.ends) (void)s.lib.connector_shape(s.resolved, end);
  for (auto _ : state)
    for (const auto& end : s.ends) benchmark::DoNotOptimize(s.lib.connector_shape(s.resolved, end));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * s.ends.size()));
}
BENCHMARK(BM_ConnectorShapeWarm)->Unit(benchmark::kMillisecond);

// 1,000 lines along a gentle curve (each turning 0.01°, inside the tangency test), started in the middle.
void BM_EdgeChain(benchmark::State& state) {
  cadkernel::topo::Solid wire;
  Vec3 p{0, 0, 0};
  double heading = 0.0;
  wire.vertices.push_back(p);
  for (std::size_t i = 0; i < 1000; ++i) {
    // A unit direction, so the line's parameters 0 to 1 reach exactly from vertex i to vertex i +
    // 1.
    const Vec3 d{std::cos(heading), std::sin(heading), 0};
    p = p + d;
    wire.vertices.push_back(p);
    wire.edges.push_back({cadkernel::geom::curve::Curve::Line{wire.vertices[i], d}, 0.0, 1.0, i, i + 1});
    // 0.0001745 rad is 0.01°, which bends the wire by about 10° over the 1,000 edges.
    heading += 0.0001745;
  }
  std::size_t points = 0;
  for (auto _ : state) {
    // Edge 500 has neighbours on both sides, so the whole wire is covered only by following it in
    // both directions.
    const auto chain = oa::resolve::edge_chain(wire, 500);
    points = chain.points.size();
    benchmark::DoNotOptimize(chain);
  }
  state.counters["points"] = static_cast<double>(points);
}
BENCHMARK(BM_EdgeChain)->Unit(benchmark::kMicrosecond);

}  // namespace
