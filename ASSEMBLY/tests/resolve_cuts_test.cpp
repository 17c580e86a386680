// Assembly cuts applied during the walk: removed volumes, targets through sub-assemblies, chains of cuts,
// open bodies, failing tools and the caches that keep a second resolve from building anything again.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "cadkernel/query.hpp"
#include "ombric_sketch/model.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using resolve::Path;
using resolve::Resolved;

// An empty span gives 0, so a leaf that lost its bodies shows up as a wrong volume and not as a
// crash.
double volume_of(std::span<const cadkernel::topo::Solid> bodies) {
  double v = 0.0;
  for (const auto& b : bodies) v += cadkernel::query::mass_props(b).volume;
  return v;
}

// A cut through the rectangle from (x0, y0) to (x1, y1) on the plane z = −1 of the level, 7 deep upwards.
model::AsmCut rect_cut(std::uint64_t id, double x0, double x1, std::vector<std::uint64_t> targets, double y0 = -1,
                       double y1 = 6) {
  ombric_sketch::model::Sketch s;
  // A non-fatal expectation, because a helper that returns a value cannot use ASSERT. A rejected
  // rectangle is reported and the test goes on.
  EXPECT_TRUE(s.add_rectangle({x0, y0}, {x1, y1}).has_value());
  model::AsmCut cut;
  cut.id = id;
  cut.sketch = std::make_shared<const ombric_sketch::model::Sketch>(std::move(s));
  // The prism spans z −1 to 6, and y −1 to 6 by default, so it overshoots a 5 mm cube by 1 on both
  // sides. No tool face lies in a cube face, and only x decides what is removed.
  cut.plane = moved_by(0, 0, -1);
  cut.distance = 7.0;
  cut.targets = std::move(targets);
  return cut;
}

// Puts one cube design into the in-memory folder and builds assemblies that refer to it. Volumes
// are read back through the library, so the checks see bodies after the cuts.
struct CutFiles : OnMemFiles {
  // A 5 mm cube from the origin.
  ombric_part::part::Part cube = boxes_design("Cube", 1);

  // The library's folder is /w, so the instances can name this file simply as cube.part.
  void SetUp() override { files->put("/w/cube.part", cube.text(true)); }

  // Cubes 1 at x 20 and 2 at x 40.
  assembly::Assembly two_cubes() {
    auto a = assembly::Assembly::new_();
    a.state.instances.push_back(part_instance(1, cube, "cube.part", 1));
    a.state.instances[0].placement = moved_by(20, 0, 0);
    a.state.instances.push_back(part_instance(2, cube, "cube.part", 2));
    a.state.instances[1].placement = moved_by(40, 0, 0);
    return a;
  }

  // The path must lead to a leaf of this result, since the lookup is dereferenced directly.
  double leaf_volume(const Resolved& r, const Path& path) { return volume_of(lib.bodies(r, *r.leaf(path))); }
  static const resolve::Node& node_at(const Resolved& r, const Path& path) {
    // The path must belong to a node, as the search result is dereferenced directly. The reference
    // lives as long as the resolved result.
    return *std::ranges::find(r.nodes, path, &resolve::Node::path);
  }
};

TEST_F(CutFiles, ACutRemovesExactlyThePrismFromItsTargets) {
  auto a = two_cubes();
  // Cube 1 spans x 20 to 25, so the slab from 21 to 22 takes 1 × 5 × 5 = 25 out of 125.
  a.state.cuts.push_back(rect_cut(6, 21, 22, {1}));
  const auto r = lib.resolve(a);
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  EXPECT_NEAR(leaf_volume(r, {1}), 125.0 - 25.0, 1e-6);
  EXPECT_NEAR(leaf_volume(r, {2}), 125.0, 1e-6);
  EXPECT_TRUE(node_at(r, {1}).cut);
  EXPECT_FALSE(node_at(r, {2}).cut);
  // Uncut leaves have no entry at all, so code reading this map must expect a missing path.
  EXPECT_FALSE(r.leaf_cuts.contains(Path{2}));

  // A cut with no targets changes nothing; a suppressed one is not even built.
  auto b = two_cubes();
  b.state.cuts.push_back(rect_cut(6, 21, 22, {}));
  auto quiet = rect_cut(7, 21, 22, {1});
  // This one does have a target, so only the suppression keeps it from cutting.
  quiet.suppressed = true;
  b.state.cuts.push_back(quiet);
  const auto untouched = lib.resolve(b);
  EXPECT_TRUE(untouched.problems.empty());
  EXPECT_TRUE(untouched.leaf_cuts.empty());
}

TEST_F(CutFiles, ChainsOfCutsCarryEveryRemovalInOrder) {
  auto a = two_cubes();
  // Both slabs lie inside cube 1 without touching, at 1 to 2 and 3 to 4 from its near side, so 25
  // goes twice and 75 remains.
  a.state.cuts = {rect_cut(6, 21, 22, {1}), rect_cut(7, 23, 24, {1})};
  const auto r = lib.resolve(a);
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  EXPECT_NEAR(leaf_volume(r, {1}), 125.0 - 50.0, 1e-6);

  std::swap(a.state.cuts[0], a.state.cuts[1]);
  const auto swapped = lib.resolve(a);
  EXPECT_NEAR(leaf_volume(swapped, {1}), 125.0 - 50.0, 1e-6);
  // The volume is the same either way, but the key of the cut bodies depends on the order, so one
  // order never answers for the other.
  EXPECT_NE(r.leaf_cuts.at(Path{1}).first, swapped.leaf_cuts.at(Path{1}).first);
}

TEST_F(CutFiles, ATargetedSubAssemblyIsCutPartByPartInItsOwnCoordinates) {
  auto sub = assembly::Assembly::new_();
  sub.state.instances.push_back(part_instance(10, cube, "cube.part", 1));
  sub.state.instances.push_back(part_instance(11, cube, "cube.part", 2));
  sub.state.instances[1].placement = moved_by(7, 0, 0);
  // Handed straight to the library, so the sub-assembly needs no file in /w.
  lib.insert_assembly("frame.asm", sub);
  auto top = two_cubes();
  top.state.instances.push_back(sub_instance(3, sub, "frame.asm"));
  // The sub-assembly's cubes now span x 50 to 55 and 57 to 62 in the top level.
  top.state.instances.back().placement = moved_by(50, 0, 0);
  // x 54 … 58 takes 1 mm off the first cube's far side and 1 mm off the second's near side.
  top.state.cuts.push_back(rect_cut(6, 54, 58, {3}));
  const auto r = lib.resolve(top);
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  EXPECT_NEAR(leaf_volume(r, {3, 10}), 100.0, 1e-6);
  EXPECT_NEAR(leaf_volume(r, {3, 11}), 100.0, 1e-6);
  // Seen from each cube, the tool removes x 4 to 5 from the first and 0 to 1 from the second. The
  // same part under the same cut therefore needs two separate results.
  EXPECT_NE(r.leaf_cuts.at(Path{3, 10}).first, r.leaf_cuts.at(Path{3, 11}).first) << "each in its own coordinates";
  const auto* kept = lib.bodies(r, *r.leaf(Path{3, 11})).data();
  // The middle of 1 to 5 is 3. Bodies already moved into the top level would give 60 here.
  EXPECT_NEAR(cadkernel::query::mass_props(*kept).centroid.x, 3.0, 1e-6) << "the second cube keeps x 1 … 5";
}

TEST_F(CutFiles, FailingToolsAreReportedUnderTheLevelAndTheCutId) {
  // Two lines meeting at (10, 0) with nothing to close them, so there is no region to extrude.
  ombric_sketch::model::Sketch open;
  (void)open.add_line(0, 0, 10, 0);
  (void)open.add_line(10, 0, 10, 10);
  // Target 10 exists in the sub-assembly but not at the top. The tool fails before targets matter,
  // so both levels report the same message.
  auto bad = rect_cut(6, 0, 1, {10});
  bad.sketch = std::make_shared<const ombric_sketch::model::Sketch>(std::move(open));
  auto sub = assembly::Assembly::new_();
  sub.state.instances.push_back(part_instance(10, cube, "cube.part", 1));
  sub.state.cuts.push_back(bad);
  lib.insert_assembly("frame.asm", sub);
  auto top = two_cubes();
  top.state.instances.push_back(sub_instance(3, sub, "frame.asm"));
  top.state.cuts.push_back(bad);
  const auto r = lib.resolve(top);
  // Each path is the level's path followed by the cut's id: level 3 gives {3, 6}, the top gives
  // {6}. The inner level is walked first, so its problem leads.
  const std::vector<std::pair<Path, std::string>> want{{{3, 6}, "cut 6: its sketch has no closed region"},
                                                       {{6}, "cut 6: its sketch has no closed region"}};
  EXPECT_EQ(r.problems, want);
  // Cubes 1 and 2 and the sub-assembly's cube are all still there.
  EXPECT_EQ(r.leaves.size(), 3u) << "a failing cut removes nothing";
}

TEST_F(CutFiles, OpenBodiesPassThroughWhole) {
  auto sheet = box_from(0);
  // Without one face the box no longer encloses a volume, so there is nothing a boolean could
  // subtract from.
  sheet.faces.pop_back();
  auto design = ombric_part::part::Part::new_();
  design.add("Sheet", ombric_part::feature::FeatureKind::import("sheet.step", {sheet}));
  files->put("/w/sheet.part", design.text(true));
  auto a = assembly::Assembly::new_();
  a.state.instances.push_back(part_instance(1, design, "sheet.part"));
  // The slab at x 1 to 2 does cross the sheet, so the unchanged faces below are not down to a
  // miss.
  a.state.cuts.push_back(rect_cut(6, 1, 2, {1}));
  const auto r = lib.resolve(a);
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  const auto bodies = lib.bodies(r, r.leaves[0]);
  ASSERT_EQ(bodies.size(), 1u);
  EXPECT_EQ(bodies[0].faces.size(), sheet.faces.size());
}

TEST_F(CutFiles, ASecondResolveBuildsNoToolAndRunsNoBoolean) {
  auto a = two_cubes();
  // Cut 6 targets both cubes but reaches only cube 1; cube 2 starts at x 40.
  a.state.cuts.push_back(rect_cut(6, 21, 22, {1, 2}));
  a.state.cuts.push_back(rect_cut(7, 41, 42, {2}));
  const auto first = lib.resolve(a);
  ASSERT_TRUE(first.problems.empty());
  EXPECT_EQ(lib.cutters.size(), 2u);
  // One outcome for each cut and target tried: cut 6 on leaf 1, cut 6 on leaf 2 and cut 7 on leaf
  // 2. The miss is kept too, so it need not be computed again.
  EXPECT_EQ(lib.cut_bodies.size(), 3u);
  // Replace every kept outcome by a marker: a resolve that rebuilt anything would not answer with it.
  for (auto& [key, bodies] : lib.cut_bodies) bodies = std::unexpected(std::string("kept"));
  const auto second = lib.resolve(a);
  // A failed boolean is reported under the leaf's path, unlike a failed tool, which goes under the
  // cut's id.
  const std::vector<std::pair<Path, std::string>> want{{{1}, "cut 6: kept"}, {{2}, "cut 6: kept"}};
  EXPECT_EQ(second.problems, want);
  // Cut 6 left leaf 2 as it was, so cut 7 starts a new chain there, from the part's own body.
  EXPECT_NEAR(leaf_volume(second, {2}), 100.0, 1e-6);
  // Cut 7 applied directly to the plain part was never asked for before, so it adds a fourth
  // outcome: 125 − 25 = 100.
  EXPECT_EQ(lib.cut_bodies.size(), 4u);
  // The same marker trick for the tools: building either one again would lose the message expected
  // below.
  for (auto& [key, tool] : lib.cutters) tool = std::unexpected(std::string("kept tool"));
  const auto third = lib.resolve(a);
  ASSERT_EQ(third.problems.size(), 2u);
  EXPECT_EQ(third.problems[0], (std::pair<Path, std::string>{{6}, "cut 6: kept tool"}));
  EXPECT_EQ(lib.cutters.size(), 2u);
}

}  // namespace
}  // namespace ombric_assembly
