// STL export of a filleted box, and the draft classes and shading of a scene of 2,000 faces.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_core/analysis.hpp"
#include "ombric_core/export.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using ombric_part::part::Part;

// Feature 1 taken as built into the bodies, keyed 1.0, 1.1, ...
Part export_bench_part(std::vector<Solid> bodies) {
  // The part is filled in by hand and rebuild is not called here, so the feature's default kind is
  // not evaluated by this function.
  Part part = Part::new_();
  part.add("Box", ombric_part::feature::FeatureKind());
  ombric_part::part::FeatureResult r;
  r.feature_id = 1;
  for (std::uint32_t i = 0; i < bodies.size(); ++i) {
    std::vector<std::uint64_t> tags;
    // The body is moved out of its slot and the stamped one put back in the same place. The index
    // i goes both to the stamping and to the body key below, so the two must stay in step: the
    // third body is keyed 1.2. The tags start empty for each body and are then gathered into the
    // one list of the result.
    bodies[i] = ombric_part::part::stamp_new(1, {}, std::move(bodies[i]), i, tags);
    r.stamped.insert(r.stamped.end(), tags.begin(), tags.end());
    r.body_keys.push_back({1, i});
  }
  // This empties the local vector, so it has to come after the loop that stamps the bodies and
  // counts them.
  r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
  part.results.push_back(std::move(r));
  // An index into the feature list, one past the only feature at 0, so the result stored by hand
  // counts as up to date.
  part.first_changed = 1;
  return part;
}

// A 60 × 40 × 20 box with its four upright edges rounded at 5.
Solid export_filleted_box(Vec3 low) {
  const Solid box = *cadkernel::ops::primitives::make_box(low, low + Vec3{60, 40, 20});
  std::vector<std::size_t> upright;
  for (std::size_t e = 0; e < box.edges.size(); ++e) {
    // The difference of the end points is (0, 0, ±20) for an upright edge and has z 0 for the
    // others, so a limit of 1.0 parts them clearly. The absolute value is needed because an edge
    // may run downwards.
    const Vec3 d = box.vertices[box.edges[e].v1] - box.vertices[box.edges[e].v0];
    if (std::abs(d.z) > 1.0) upright.push_back(e);
  }
  return *cadkernel::ops::blend::fillet(box, upright, 5.0);
}

void BM_ExportStlFilletedBox(benchmark::State& st) {
  // Static, so the box is filleted once and shared by both quality arguments and by the repeated
  // calls the library makes to settle its iteration count.
  static const Part part = export_bench_part({export_filleted_box({0, 0, 0})});
  const auto quality = static_cast<std::uint8_t>(st.range(0));
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto out = ombric_core::export_::export_named(part, ombric_core::export_::Format::Stl, quality, std::nullopt,
                                                  std::nullopt);
    bytes = out ? out->size() : 0;
    benchmark::DoNotOptimize(out);
  }
  // A binary STL has an 84-byte lead, 80 of header and 4 of count, then 50 bytes per triangle: 684
  // bytes would give 12 triangles. The size is that of the last pass.
  st.counters["triangles"] = static_cast<double>((bytes - 84) / 50);
}
BENCHMARK(BM_ExportStlFilletedBox)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// 334 boxes of six faces: 2,004 faces, every one shaded.
void BM_ShadeTwoThousandFaces(benchmark::State& st) {
  std::vector<Solid> boxes;
  for (int i = 0; i < 334; ++i) {
    // Rows of 20 at a pitch of 15 leave gaps of 5 between boxes 10 wide, so no two touch. The row
    // relies on integer division: box 333 is in column 13 of row 16, with its low corner at (195,
    // 240, 0).
    const Vec3 low{15.0 * (i % 20), 15.0 * (i / 20), 0.0};
    boxes.push_back(*cadkernel::ops::primitives::make_box(low, low + Vec3{10, 10, 10}));
  }
  const auto scene = ombric_core::scene::Scene::from_solids(boxes, {0, 0, 0});
  std::vector<std::pair<std::size_t, ombric_core::analysis::Class>> faces;
  // The classes are dealt out in turn instead of computed, so only the shading is timed: face 8
  // gets value 1, as face 1 does.
  for (std::size_t f = 0; f < scene.face_ranges.size(); ++f)
    faces.emplace_back(f, static_cast<ombric_core::analysis::Class>(f % 7));
  for (auto _ : st) benchmark::DoNotOptimize(ombric_core::analysis::shade(scene, faces));
  st.counters["faces"] = static_cast<double>(faces.size());
}
BENCHMARK(BM_ShadeTwoThousandFaces)->Unit(benchmark::kMicrosecond);

// The same 2,004 faces as a built part: its draft analysis along +Z, classed and shaded.
void BM_ClassifyAndShadeTwoThousandFaces(benchmark::State& st) {
  std::vector<Solid> boxes;
  for (int i = 0; i < 334; ++i) {
    const Vec3 low{15.0 * (i % 20), 15.0 * (i / 20), 0.0};
    boxes.push_back(*cadkernel::ops::primitives::make_box(low, low + Vec3{10, 10, 10}));
  }
  const Part part = export_bench_part(boxes);
  // Built from the bodies held by the part, not from the local boxes, so that scene and part
  // describe the same stamped bodies.
  const auto scene = ombric_core::scene::Scene::from_solids(*part.results.back().bodies, {0, 0, 0});
  for (auto _ : st) {
    // Classing is inside the loop and its result feeds the shading, so the time covers both steps,
    // while building the scene stays outside.
    auto classes = ombric_core::analysis::classify_in(part, scene, false, {0, 0, 1}, std::nullopt, 1.0);
    benchmark::DoNotOptimize(ombric_core::analysis::shade(scene, *classes));
  }
}
BENCHMARK(BM_ClassifyAndShadeTwoThousandFaces)->Unit(benchmark::kMillisecond);

}  // namespace
