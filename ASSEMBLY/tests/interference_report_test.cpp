// Interference report of a resolved assembly, and meshes joined for export.
#include <cmath>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "base/hash.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "ombric_assembly/export_.hpp"
#include "ombric_assembly/query.hpp"
#include "ombric_assembly/query/clash.hpp"
#include "ombric_assembly/query/interference.hpp"
#include "ombric_assembly/resolve.hpp"
#include "preview_designs.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

namespace report_rig {

namespace fx = preview_fixture;
using cadkernel::math::BBox;
using cadkernel::math::Vec3;

// A small assembly under test. Call hold for each part file first, then place for its instances,
// then report. The library and the assembly are public so a test can change them between two
// reports.
struct Rig {
  resolve::Library lib = resolve::Library::new_();
  assembly::Assembly a = assembly::Assembly::new_();
  // Pairs of file name and part id, kept because an instance's source names both while place is
  // given the file name alone.
  std::vector<std::pair<std::string, std::string>> ids;

  void hold(const std::string& file, const ombric_part::part::Part& part) {
    lib.insert_part(file, part);
    ids.emplace_back(file, part.state.meta.id);
  }
  // Finds the part's id by file name among the held parts. If a file was held twice the later id
  // wins, and for a file that was not held the id stays empty. The returned instance id is the one
  // step of that instance's path in the resolved assembly.
  std::uint64_t place(const std::string& name, const std::string& file, Vec3 at) {
    std::string id;
    for (const auto& [f, i] : ids)
      if (f == file) id = i;
    return a.insert(name, model::Source::Part{id, file, std::nullopt}, fx::frame_at(at)).value();
  }
  // Resolves anew on each call, so a change to the assembly shows in the next report, while
  // whatever the library has cached carries over. The 0.01 is relative: it is multiplied by the
  // diagonal of the pair's common box to give the meshing chord.
  query::InterferenceReport report() { return query::interference_report(lib, lib.resolve(a), 0.01); }
};

// Ten boxes of 10 mm in a row, each overlapping the next by 5 mm, and a cube 4 mm through the first.
Rig row_of_boxes() {
  Rig rig;
  rig.hold("box.part", fx::one_body("Box", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()));
  rig.hold("cube.part", fx::one_body("Cube", cadkernel::ops::primitives::make_box({0, 0, 0}, {4, 4, 4}).value()));
  // Box i spans x from 5i to 5i + 10. It shares 5 × 10 × 10 = 500 mm³ with box i + 1 and merely
  // touches box i + 2 at x = 5i + 10, which gives no entry.
  for (int i = 0; i < 10; ++i) rig.place("Box" + std::to_string(i), "box.part", {5.0 * i, 0, 0});
  // Placed at 1 with a side of 4, the cube ends at x = 5, exactly where Box1 begins, so it
  // overlaps Box0 alone. It goes in last and so has index 10.
  rig.place("Cube", "cube.part", {1, 1, 1});
  return rig;
}

// Folds the report's paths, names, volumes and meshes into one number, in entry order, so a
// different order of pairs or points changes the result as much as a different value does.
std::uint64_t report_fingerprint() {
  auto rig = row_of_boxes();
  const auto report = rig.report();
  base::Hasher h;
  h.u64(report.entries.size());
  // Doubles are hashed by their bits, so even a difference in the last place, such as one from
  // adding in another order, shows.
  h.u64(std::bit_cast<std::uint64_t>(report.total));
  for (const auto& e : report.entries) {
    for (const auto id : e.first) h.u64(id);
    for (const auto id : e.second) h.u64(id);
    h.str(e.first_name);
    h.str(e.second_name);
    h.u64(std::bit_cast<std::uint64_t>(e.volume));
    for (const auto& p : e.mesh.positions) {
      h.u64(std::bit_cast<std::uint64_t>(p.x));
      h.u64(std::bit_cast<std::uint64_t>(p.y));
      h.u64(std::bit_cast<std::uint64_t>(p.z));
    }
    // Packs the three corner indices into one word, 20 bits apart: {1, 2, 3} becomes 1·2^40 +
    // 2·2^20 + 3. The fields stay apart as long as the indices are below 2^20.
    for (const auto& t : e.mesh.triangles) h.u64((std::uint64_t{t[0]} << 40) ^ (std::uint64_t{t[1]} << 20) ^ t[2]);
  }
  return h.finish();
}

}  // namespace report_rig

using namespace report_rig;

TEST(InterferenceReport, OnePartGivesAnEmptyReport) {
  Rig rig;
  rig.hold("box.part", fx::one_body("Box", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()));
  rig.place("Only", "box.part", {});
  const auto report = rig.report();
  EXPECT_TRUE(report.entries.empty());
  EXPECT_EQ(report.total, 0);
}

TEST(InterferenceReport, TwoOverlappingBoxesGiveOneMeshedEntry) {
  Rig rig;
  rig.hold("box.part", fx::one_body("Box", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()));
  const auto left = rig.place("Left", "box.part", {});
  const auto right = rig.place("Right", "box.part", {5, 0, 0});
  const auto report = rig.report();
  ASSERT_EQ(report.entries.size(), 1u);
  const auto& e = report.entries[0];
  // Both boxes sit directly in the top assembly, so each path has a single step. The instance
  // placed first is the first of the pair.
  EXPECT_EQ(e.first, (resolve::Path{left}));
  EXPECT_EQ(e.second, (resolve::Path{right}));
  EXPECT_EQ(e.first_name, "Left");
  EXPECT_EQ(e.second_name, "Right");
  EXPECT_NEAR(e.volume, 500, 1e-6);
  // With one entry the total is that entry's volume, so exact equality is right here where the
  // volume itself needs a tolerance.
  EXPECT_EQ(report.total, e.volume);
  EXPECT_FALSE(e.message);
  // The common box [5, 10] × [0, 10]², meshed closed: at least two triangles a side, every point on it.
  EXPECT_GE(e.mesh.triangles.size(), 12u);
  EXPECT_NEAR(e.mesh.volume(), 500, 1e-6);
  const auto box = BBox::of_points(e.mesh.positions);
  EXPECT_NEAR(box.min.x, 5, 1e-9);
  EXPECT_NEAR(box.max.x, 10, 1e-9);
  EXPECT_NEAR(box.max.y, 10, 1e-9);
  // Meshed at 0.01 of the common box's diagonal.
  const auto clashes = query::clashes_among(rig.lib, query::placed(rig.lib, rig.lib.resolve(rig.a)),
                                            std::vector<query::PlacedPair>{{0, 1}});
  // The same pair is intersected directly, by its indices among the placed bodies, to get the
  // solid that the report meshed.
  ASSERT_EQ(clashes.size(), 1u);
  // The common box measures 5 × 10 × 10, so its diagonal is √225 = 15 and the chord is 0.15.
  const double chord = 0.01 * std::sqrt(5.0 * 5 + 100 + 100);
  // Points are compared exactly: the same solid at the same chord must tessellate to the same
  // positions, and another chord rule could go unnoticed on flat faces only if it gave the same
  // points.
  EXPECT_EQ(e.mesh.positions, cadkernel::tess::tessellate(clashes[0].solids[0], {chord, 0.35}).positions);

  // Marked as an envelope, the right box takes no part.
  rig.a.state.envelopes.insert(right);
  EXPECT_TRUE(rig.report().entries.empty());
}

TEST(InterferenceReport, MessagesTravelWithTheirVolumes) {
  Rig rig;
  rig.hold("box.part", fx::one_body("Box", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value()));
  rig.place("Left", "box.part", {});
  rig.place("Right", "box.part", {5, 0, 0});
  // This pair lies 100 mm away, so its boxes meet each other's but not those of Left and Right. It
  // has indices 2 and 3.
  rig.place("Far", "box.part", {100, 0, 0});
  rig.place("Beside", "box.part", {100, 5, 0});
  const auto placed = query::placed(rig.lib, rig.lib.resolve(rig.a));
  // One body pair built and another failed; and a pair with nothing but its failure.
  (void)query::clashes_among(rig.lib, placed, std::vector<query::PlacedPair>{{0, 1}, {2, 3}});
  // The call above has filled the library's cache for both pairs, so at() finds them. Editing the
  // cached result stands in for a failing intersection, since the report takes its results from
  // the same cache.
  auto& both = rig.lib.interference.at(query::Placed::pair_key(placed[0], placed[1]));
  both.message = "could not intersect";
  auto& alone = rig.lib.interference.at(query::Placed::pair_key(placed[2], placed[3]));
  // Replaces the whole cached result: no volume and no solids, just a message. Such a pair must
  // still be listed, or the failure would be lost.
  alone = query::Common{0, {}, "nothing built"};
  const auto report = rig.report();
  ASSERT_EQ(report.entries.size(), 2u);
  EXPECT_NEAR(report.entries[0].volume, 500, 1e-6);
  EXPECT_EQ(report.entries[0].message, "could not intersect");
  EXPECT_FALSE(report.entries[0].mesh.triangles.empty());
  EXPECT_EQ(report.entries[1].volume, 0);
  EXPECT_EQ(report.entries[1].message, "nothing built");
  EXPECT_TRUE(report.entries[1].mesh.positions.empty());
  // The failed pair adds exactly 0, so the total equals the first volume without a tolerance.
  EXPECT_EQ(report.total, report.entries[0].volume);
}

TEST(InterferenceReport, PairsFollowTheBoxesInIndexOrder) {
  auto rig = row_of_boxes();
  const auto report = rig.report();
  // Neighbours in the row, and the cube inside the first box only (the second starts at x 5).
  ASSERT_EQ(report.entries.size(), 10u);
  EXPECT_EQ(report.entries[0].second_name, "Box1");
  EXPECT_EQ(report.entries[1].second_name, "Cube");
  EXPECT_NEAR(report.entries[1].volume, 64, 1e-6);
  // The cube's pair takes position 1, so from there on entry i is the pair of boxes i - 1 and i.
  for (std::size_t i = 2; i < 10; ++i) {
    EXPECT_EQ(report.entries[i].first_name, "Box" + std::to_string(i - 1));
    EXPECT_EQ(report.entries[i].second_name, "Box" + std::to_string(i));
  }
  EXPECT_NEAR(report.total, 9 * 500 + 64, 1e-6);
}

// The fingerprint is computed here first, and the function is handed over as well so that it can
// be repeated with one worker. GoogleTest runs suites whose names end in DeathTest ahead of the
// others.
TEST(ReportThreadsDeathTest, OneWorkerGivesTheSameReport) {
  resolve_fixture::expect_one_worker_fingerprint(report_fingerprint(), report_fingerprint);
}

TEST(ExportAppend, TheSecondMeshIndicesStartAtTheFirstsPointCount) {
  const auto a = cadkernel::tess::tessellate(cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}).value(), {0.01, 0.35});
  const auto b = cadkernel::tess::tessellate(cadkernel::ops::primitives::make_cylinder({}, 1, 2).value(), {0.01, 0.35});
  // Without edge lines in the second mesh the edge loop below would check nothing.
  ASSERT_FALSE(b.edges.empty());
  auto joined = a;
  export_::append(joined, b);
  // Taken from the untouched first mesh, as append worked on a copy. It is the shift expected on
  // each index that came from the second mesh.
  const auto n = static_cast<std::uint32_t>(a.positions.size());
  // The sizes are asserted, not just expected, because the loops below index into the joined
  // arrays.
  ASSERT_EQ(joined.positions.size(), a.positions.size() + b.positions.size());
  ASSERT_EQ(joined.triangles.size(), a.triangles.size() + b.triangles.size());
  ASSERT_EQ(joined.edges.size(), a.edges.size() + b.edges.size());
  EXPECT_EQ(joined.face_of.size(), joined.triangles.size());
  EXPECT_EQ(joined.normals.size(), joined.triangles.size());
  for (std::size_t t = 0; t < b.triangles.size(); ++t) {
    const auto& got = joined.triangles[a.triangles.size() + t];
    for (int k = 0; k < 3; ++k) {
      // If the first mesh had 24 points, corner 0 of the second would become 24. The next check
      // follows the shifted index to make sure it lands on the same point.
      EXPECT_EQ(got[k], b.triangles[t][k] + n);
      EXPECT_EQ(joined.positions[got[k]], b.positions[b.triangles[t][k]]);
    }
    // Face numbers are carried over unshifted, unlike point indices.
    EXPECT_EQ(joined.face_of[a.triangles.size() + t], b.face_of[t]);
  }
  for (std::size_t e = 0; e < b.edges.size(); ++e) {
    ASSERT_EQ(joined.edges[a.edges.size() + e].size(), b.edges[e].size());
    for (std::size_t k = 0; k < b.edges[e].size(); ++k) EXPECT_EQ(joined.edges[a.edges.size() + e][k], b.edges[e][k] + n);
  }
  // Joined meshes of closed bodies enclose both volumes.
  EXPECT_NEAR(joined.volume(), a.volume() + b.volume(), 1e-6);
  // Into an empty target the mesh stays as it was.
  cadkernel::tess::Mesh empty;
  // With no points in the target the shift is 0, so triangles and edges must come out equal to the
  // source's.
  export_::append(empty, b);
  EXPECT_EQ(empty.triangles, b.triangles);
  EXPECT_EQ(empty.edges, b.edges);
}

}  // namespace
}  // namespace ombric_assembly
