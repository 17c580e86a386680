// Rebuilds and picks whose work per item must stay flat as the model grows (the linear pattern of through
// holes is in part_patterns.cpp): one import of many boxes and many imports of one box, labels wrapped onto a
// rod, snapping on a face of many edges, finding edges again and naming picked faces. Each runs at three sizes;
// the items-per-second counter should hold within 1.5x from one size to the next.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "plate_holes.hpp"

namespace {

using namespace ombric_part;
using K = feature::FeatureKind;

// Rebuilds from the feature at `from` on each iteration.
void rebuild_from(benchmark::State& bench, part::Part& part, std::size_t from, std::int64_t items) {
  for (auto _ : bench) {
    part.first_changed = from;
    part.rebuild();
    if (!part.report.failing.empty()) bench.SkipWithError("a feature failed");
  }
  bench.SetItemsProcessed(bench.iterations() * items);
}

// A part of one import of `count` unit boxes in a row, built.
part::Part imported(std::int64_t count) {
  std::vector<cadkernel::topo::Solid> boxes;
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = 2.0 * static_cast<double>(i);
    boxes.push_back(*cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}));
  }
  auto part = part::Part::new_();
  part.add("", K::import("boxes.step", std::move(boxes)));
  part.rebuild();
  return part;
}

// The import of `count` boxes rebuilt.
void imported_boxes(benchmark::State& bench) {
  auto part = imported(bench.range(0));
  rebuild_from(bench, part, 0, bench.range(0));
}
BENCHMARK(imported_boxes)->Arg(250)->Arg(500)->Arg(1000)->UseRealTime()->Unit(benchmark::kMillisecond);

// `count` imports of one box each, rebuilt from the first.
void boxes_imported_one_by_one(benchmark::State& bench) {
  const auto count = bench.range(0);
  auto part = part::Part::new_();
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = 2.0 * static_cast<double>(i);
    part.add("", K::import("box.step", {*cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1})}));
  }
  part.rebuild();
  rebuild_from(bench, part, 0, count);
}
BENCHMARK(boxes_imported_one_by_one)->Arg(125)->Arg(250)->Arg(500)->UseRealTime()->Unit(benchmark::kMillisecond);

// A plate of `count` holes, built once; the top face's edges are the items.
part::Part plate_with_holes(std::uint64_t count) {
  auto part = part::Part::new_();
  ombric_sketch::model::Sketch s;
  for (std::uint64_t i = 0; i < count; ++i) s.add_circle(4.0 + 8.0 * static_cast<double>(i), 5, 2);
  ombric_part::bench::plate_cut_through(part, count, std::move(s));
  part.rebuild();
  return part;
}

// The top face of the first body: the one facing +z with the most edges.
std::size_t top_face(const cadkernel::topo::Solid& body) {
  std::size_t best = 0, most = 0;
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    std::size_t n = 0;
    for (const auto& loop : body.faces[f].loops) n += loop.size();
    if (n > most) {
      most = n;
      best = f;
    }
  }
  return best;
}

// `count` 1.5 by 2 labels in rows of ten wrapped onto a rod of radius 10: one wrap feature, rebuilt.
void wrapped_labels(benchmark::State& bench) {
  const auto count = bench.range(0);
  const double rows = std::ceil(static_cast<double>(count) / 10.0);
  auto part = part::Part::new_();
  const auto rod_frame = cadkernel::math::Frame::new_({0, 0, -5}, {0, 0, 1}, {1, 0, 0});
  part.add("", K::import("rod.step", {*cadkernel::ops::primitives::make_cylinder(rod_frame, 10.0, 10.0 + 3.0 * rows)}));
  ombric_sketch::model::Sketch s;
  for (std::int64_t i = 0; i < count; ++i) {
    const double x = -12.5 + 2.5 * static_cast<double>(i % 10), y = 3.0 * static_cast<double>(i / 10);
    s.add_line(x, y, x + 1.5, y);
    s.add_line(x + 1.5, y, x + 1.5, y + 2);
    s.add_line(x + 1.5, y + 2, x, y + 2);
    s.add_line(x, y + 2, x, y);
  }
  const auto plane = *ombric_sketch::plane::SketchPlane::new_({10, 0, 0}, {1, 0, 0}, {0, 1, 0});
  const auto sketch = part.add_sketch("", std::move(s), feature::Placement::Plane{plane});
  const auto& built = part.rebuild();
  std::vector<region::RegionKey> keys;
  for (const auto& r : built.back().regions) keys.push_back(r.key);
  const auto& rod = built.front().bodies->front();
  std::optional<feature::FaceRef> round;
  for (std::size_t f = 0; f < rod.faces.size(); ++f) {
    if (rod.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr) round = part.face_ref(0, f);
  }
  part.add("", K::Wrap{sketch, std::move(keys), *round, 0.5, feature::WrapKind::Emboss});
  part.rebuild();
  rebuild_from(bench, part, part.state.features.size() - 1, count);
}
BENCHMARK(wrapped_labels)->Arg(12)->Arg(25)->Arg(50)->UseRealTime()->Unit(benchmark::kMillisecond);

// A click snapped on the top face of a plate with `count` holes; the face's edges are the items.
void hole_snap_on_a_face_of_many_edges(benchmark::State& bench) {
  const auto count = static_cast<std::uint64_t>(bench.range(0));
  const auto part = plate_with_holes(count);
  const auto& body = part.results.back().bodies->front();
  const std::size_t top = top_face(body);
  std::size_t edges = 0;
  for (const auto& loop : body.faces[top].loops) edges += loop.size();
  const auto face = *part.face_ref(0, top);
  const auto sketch = part.state.features[1].id;
  for (auto _ : bench) benchmark::DoNotOptimize(part.hole_snap(sketch, face, 6.0, 5.0));
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(edges));
}
BENCHMARK(hole_snap_on_a_face_of_many_edges)->Arg(250)->Arg(500)->Arg(1000)->UseRealTime()->Unit(benchmark::kMicrosecond);

// One edge of each of `count` imported boxes found again by `resolve`.
template <class Resolve>
void resolve_edges_of_boxes(benchmark::State& bench, const Resolve& resolve) {
  const auto count = bench.range(0);
  const auto part = imported(count);
  const auto& bodies = *part.results.back().bodies;
  std::vector<feature::EdgeRef> refs;
  for (std::size_t b = 0; b < bodies.size(); ++b) refs.push_back(*part.edge_ref(b, 0));
  for (auto _ : bench) {
    for (const auto& ref : refs) benchmark::DoNotOptimize(resolve(part, ref));
  }
  bench.SetItemsProcessed(bench.iterations() * count);
}

// By the part, through the index kept with its bodies.
void resolve_an_edge_of_each_body(benchmark::State& bench) {
  resolve_edges_of_boxes(bench, [](const part::Part& p, const feature::EdgeRef& ref) { return p.resolve_edge(ref); });
}
BENCHMARK(resolve_an_edge_of_each_body)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Through the bodies alone, each call looking at every body.
void resolve_an_edge_of_each_body_unindexed(benchmark::State& bench) {
  resolve_edges_of_boxes(bench, [](const part::Part& p, const feature::EdgeRef& ref) {
    return refs::resolve_edge(*p.results.back().bodies, ref);
  });
}
BENCHMARK(resolve_an_edge_of_each_body_unindexed)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

// Every face of a plate with `count` holes named as a pick.
void name_every_face(benchmark::State& bench) {
  const auto count = static_cast<std::uint64_t>(bench.range(0));
  const auto part = plate_with_holes(count);
  const std::size_t faces = part.results.back().bodies->front().faces.size();
  for (auto _ : bench) {
    for (std::size_t f = 0; f < faces; ++f) benchmark::DoNotOptimize(part.face_ref(0, f));
  }
  bench.SetItemsProcessed(bench.iterations() * static_cast<std::int64_t>(faces));
}
BENCHMARK(name_every_face)->Arg(250)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace
