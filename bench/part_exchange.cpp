// Part exchange: a STEP file of 200 solids read for import, one check pass over 50 freeform cylinders, and
// the 3MF print package of 50 rounded bodies, with the writing of its meshes beside lib3mf writing them.
#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/io/threemf.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "io/lib3mf_peer.hpp"
#include "ombric_part/import.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"
#include "support/nurbs_forms.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Radius 4 and height 10, standing on the given point with its axis along z.
Solid exchange_cylinder(Vec3 at) {
  return *cadkernel::ops::primitives::make_cylinder(Frame::new_(at, {0, 0, 1}, {1, 0, 0}), 4.0, 10.0);
}

// 200 products under one root, boxes and cylinders by turns, each placed on a grid.
const std::string& step_of_200() {
  // The file is written on the first call only, and later calls return the same text.
  static const std::string text = [] {
    cadkernel::io::step::StepAssembly tree;
    for (int i = 0; i < 200; ++i) {
      // Even numbers are boxes and odd ones cylinders, 100 of each, all modelled at the origin and
      // placed by their instance alone.
      Solid s = i % 2 == 0 ? *cadkernel::ops::primitives::make_box({0, 0, 0}, {8, 6, 5}) : exchange_cylinder({0, 0, 0});
      tree.products.push_back({"Part " + std::to_string(i), {std::move(s)}});
      cadkernel::math::Transform t;
      // Twenty to a row at a step of 12: solid 47 is in column 7 of row 2, at (84, 24, 0).
      t.t = {double(i % 20) * 12.0, double(i / 20) * 12.0, 0.0};
      // 200 is the index of the product Top, which is added only after the loop. It is right only
      // while exactly 200 products come before it, so a new count must also change this index, the
      // root and the solids counter.
      tree.instances.push_back({"", 200, static_cast<std::size_t>(i), t});
    }
    tree.products.push_back({"Top", {}});
    tree.root = 200;
    return *cadkernel::io::step::write_assembly_with(tree, cadkernel::control::Control{});
  }();
  return text;
}

void BM_StepReadOf200Solids(benchmark::State& st) {
  // Fetched before the loop, so building and writing the assembly stays out of the read time.
  const std::string& text = step_of_200();
  for (auto _ : st) {
    auto read = ombric_part::import::StepRead::read(text);
    if (!read) st.SkipWithError(read.error().c_str());
    benchmark::DoNotOptimize(read);
  }
  // A fixed figure matching the file's contents, not a count of what the read returned.
  st.counters["solids"] = 200;
}
BENCHMARK(BM_StepReadOf200Solids)->Unit(benchmark::kMillisecond);

void BM_CheckPassOver50FreeformSolids(benchmark::State& st) {
  ombric_part::import::StepRead read;
  for (int i = 0; i < 50; ++i) {
    // A step of 10 with radius 4 leaves 2 between neighbours. The conversion to freeform surfaces
    // happens here, outside the timing.
    read.solids.push_back(cadkernel::support::nurbs_form(exchange_cylinder({double(i) * 10.0, 0, 0})));
    // Names run parallel to solids, so every solid needs an entry even when it has no name.
    read.names.emplace_back(std::nullopt);
  }
  // Argument 0 runs the pass for cylinders and argument 1 the one for flat faces, both over the
  // same 50 solids.
  const auto pass = st.range(0) == 0 ? ombric_part::import::CheckPass::Cylinders : ombric_part::import::CheckPass::FlatFaces;
  for (auto _ : st) {
    auto checked = read.check_with(pass, cadkernel::control::Control{});
    if (!checked) st.SkipWithError(checked.error().text().c_str());
    benchmark::DoNotOptimize(checked);
  }
}
BENCHMARK(BM_CheckPassOver50FreeformSolids)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 50 boxes with their upright edges rounded, taken as the built bodies of feature 1.
const ombric_part::part::Part& print_part() {
  // Built once and shared by the package benchmark and by print_meshes, so both work on the same
  // bodies.
  static const ombric_part::part::Part part = [] {
    auto p = ombric_part::part::Part::new_();
    p.add("Bodies", ombric_part::feature::FeatureKind::Import{});
    ombric_part::part::FeatureResult r;
    r.feature_id = 1;
    std::vector<Solid> bodies;
    for (std::uint32_t i = 0; i < 50; ++i) {
      // Boxes 60 long at a step of 70 leave gaps of 10; body 3 starts at x = 210.
      const Vec3 low{double(i) * 70.0, 0, 0};
      const Solid box = *cadkernel::ops::primitives::make_box(low, low + Vec3{60, 40, 20});
      std::vector<std::size_t> upright;
      // Only the four upright edges differ in z, by the box height of 20. The rest differ by 0 and
      // are passed over.
      for (std::size_t e = 0; e < box.edges.size(); ++e)
        if (std::abs((box.vertices[box.edges[e].v1] - box.vertices[box.edges[e].v0]).z) > 1.0) upright.push_back(e);
      std::vector<std::uint64_t> tags;
      bodies.push_back(ombric_part::part::stamp_new(1, {}, *cadkernel::ops::blend::fillet(box, upright, 5.0), i, tags));
      r.stamped.insert(r.stamped.end(), tags.begin(), tags.end());
      r.body_keys.push_back({1, i});
    }
    // The vector is handed over only when complete, because the result holds it as shared and
    // const.
    r.bodies = std::make_shared<const std::vector<Solid>>(std::move(bodies));
    p.results.push_back(std::move(r));
    // Equal to the number of features, so the result above counts as up to date.
    p.first_changed = 1;
    return p;
  }();
  return part;
}

void BM_PrintPackageOf50Bodies(benchmark::State& st) {
  const auto& part = print_part();
  // The keys of all 50 bodies, so the whole part goes into the package. Meshing is part of the
  // timed call, unlike in the two writing benchmarks below.
  const auto keys = part.results.back().body_keys;
  std::size_t bytes = 0;
  for (auto _ : st) {
    auto out = part.to_3mf_for_print(keys, 0.001, 256, 256);
    if (!out) st.SkipWithError(out.error().c_str());
    bytes = out->size();
    benchmark::DoNotOptimize(out);
  }
  st.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_PrintPackageOf50Bodies)->Unit(benchmark::kMillisecond);

// The meshes the print package writes, meshed once.
const std::vector<cadkernel::tess::Mesh>& print_meshes() {
  static const std::vector<cadkernel::tess::Mesh> meshes = [] {
    std::vector<cadkernel::tess::Mesh> out;
    // Meshes keep the order of the bodies, so mesh k belongs to body k.
    for (const auto& s : *print_part().results.back().bodies)
      out.push_back(cadkernel::tess::tessellate(s, {std::max(0.001 * s.size(), 1e-5), 0.35}));
    // The tolerance follows the size of the body, with a floor for tiny ones: size 100 gives 0.1,
    // while below size 0.01 the floor of 1e-5 takes over.
    return out;
  }();
  return meshes;
}

void BM_PrintPackageWriting(benchmark::State& st) {
  const auto& meshes = print_meshes();
  std::vector<cadkernel::io::threemf::Object3mf> objects;
  std::vector<cadkernel::io::threemf::Item3mf> items;
  for (std::size_t k = 0; k < meshes.size(); ++k) {
    objects.push_back({.slot = std::nullopt, .name = "Body", .mesh = meshes[k]});
    cadkernel::math::Transform t;
    t.t = {double(k), 0, 0};
    // Item k places object k, so the two lists must stay in step. The shift by k along x gives
    // every item a transform of its own.
    items.push_back({"Body", k, t});
  }
  cadkernel::io::threemf::Model3mf model;
  // Title and application match the metadata given to lib3mf below, so that both writers have the
  // same content to write.
  model.title = "part";
  model.application = "OMBRIC";
  for (auto _ : st) benchmark::DoNotOptimize(cadkernel::io::threemf::to_3mf_with(objects, items, model));
}
BENCHMARK(BM_PrintPackageWriting)->Unit(benchmark::kMillisecond);

void BM_Lib3mfWritingTheSameMeshes(benchmark::State& st) {
  cadkernel::lib3mf_peer::Model model;
  for (std::size_t k = 0; k < print_meshes().size(); ++k) {
    const auto& mesh = print_meshes()[k];
    cadkernel::lib3mf_peer::Object o;
    o.name = "Body";
    // Positions are narrowed to float while the model is set up, so that lib3mf is not charged for
    // the conversion in the timed loop.
    for (const auto& p : mesh.positions) o.positions.push_back({float(p.x), float(p.y), float(p.z)});
    for (const auto& t : mesh.triangles) o.triangles.push_back({t[0], t[1], t[2]});
    model.objects.push_back(std::move(o));
    // The same placement as in BM_PrintPackageWriting, here as three rows of four with the shift
    // along x at the end of the first row.
    model.items.push_back({.object = static_cast<std::uint32_t>(k),
                           .transform = {{{1, 0, 0, float(k)}, {0, 1, 0, 0}, {0, 0, 1, 0}}},
                           .partnumber = "Body"});
  }
  model.metadata = {{"Title", "part"}, {"Application", "OMBRIC"}};
  // Only the writing is timed, as in BM_PrintPackageWriting. For a fair comparison, any change to
  // the names, transforms or metadata of one has to be made in the other.
  for (auto _ : st) benchmark::DoNotOptimize(cadkernel::lib3mf_peer::write(model));
}
BENCHMARK(BM_Lib3mfWritingTheSameMeshes)->Unit(benchmark::kMillisecond);

}  // namespace
