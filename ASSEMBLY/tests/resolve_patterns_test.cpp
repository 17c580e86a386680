// Component patterns expanded during the walk: copy numbering and skips, placements by kind, copies driven by
// a part's pattern feature, sketch points and edge chains, and the sentences of patterns that cannot expand.
#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "../src/resolve/steps.hpp"
#include "ombric_sketch/model.hpp"
#include "resolve_fixture.hpp"

namespace ombric_assembly {
namespace {

using namespace resolve_fixture;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using resolve::Path;
using resolve::Resolved;
namespace pf = ombric_part::feature;

// Absolute tolerance, applied to each coordinate on its own.
constexpr double PAT_TOL = 1e-9;

void expect_near_vec(Vec3 got, Vec3 want, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, PAT_TOL) << what;
  EXPECT_NEAR(got.y, want.y, PAT_TOL) << what;
  EXPECT_NEAR(got.z, want.z, PAT_TOL) << what;
}

// Every test here resolves through the fixture's library, with the bracket file written before the
// test body runs.
struct PatternFiles : OnMemFiles {
  ombric_part::part::Part bracket = boxes_design("Bracket", 1);

  void SetUp() override { files->put("/w/bracket.part", bracket.text(true)); }

  // Brackets 1 and 2 (at x 10 and 0) and the pattern with id 4.
  assembly::Assembly with_pattern(model::PatternKind kind, std::vector<std::uint64_t> seeds = {1},
                                  std::vector<std::uint64_t> skip = {}) {
    // Bracket 1 stands 10 away from the origin so that turning about z moves it visibly. Bracket 2
    // keeps the default placement and serves as a seed on the axis or plane itself.
    auto a = assembly::Assembly::new_();
    a.state.instances.push_back(part_instance(1, bracket, "bracket.part", 1));
    a.state.instances[0].placement = moved_by(10, 0, 0);
    a.state.instances.push_back(part_instance(2, bracket, "bracket.part", 2));
    // The pattern's id 4 becomes the first number in the path of each copy it makes.
    a.state.patterns.push_back({4, "", std::move(seeds), std::move(kind), std::move(skip)});
    return a;
  }

  // A copy's path is pattern id, copy number, seed id, so length 3 separates copies from the plain
  // instances, whose paths have length 1. Leaf order is kept, and tests rely on it.
  static std::vector<Path> copy_paths(const Resolved& r) {
    std::vector<Path> out;
    for (const auto& leaf : r.leaves)
      if (leaf.path.size() == 3) out.push_back(leaf.path);
    return out;
  }
};

// A full turn is divided by the count, 360 / 4 = 90 degrees, since a copy at 360 would land on the
// seed. An open angle is divided by one less, 180 / 3 = 60, so that the last copy sits at the end
// of the angle.
TEST_F(PatternFiles, CircularStepsOverAFullTurnAndAnOpenAngle) {
  const struct {
    double angle;
    std::vector<double> degrees;
  } rows[] = {{2.0 * std::numbers::pi, {90, 180, 270}}, {std::numbers::pi, {60, 120, 180}}};
  for (const auto& row : rows) {
    // The count of 4 includes the seed, leaving three copies.
    const auto r = lib.resolve(with_pattern(model::PatternKind::Circular{{}, {0, 0, 1}, row.angle, 4}));
    ASSERT_TRUE(r.problems.empty());
    ASSERT_EQ(copy_paths(r).size(), row.degrees.size());
    for (std::size_t k = 0; k < row.degrees.size(); ++k) {
      // Copies are numbered from 1, so index k belongs to copy k + 1.
      const auto* leaf = r.leaf(Path{4, k + 1, 1});
      ASSERT_NE(leaf, nullptr);
      const double a = row.degrees[k] * std::numbers::pi / 180.0;
      // The seed starts at radius 10 on the x axis, so the copy at 90 degrees belongs at (0, 10,
      // 0).
      expect_near_vec(leaf->placement.o, {10 * std::cos(a), 10 * std::sin(a), 0}, fmt::format("copy {}", k + 1));
      expect_near_vec(leaf->placement.x, {std::cos(a), std::sin(a), 0}, "x axis turns with it");
    }
  }
}

// The count includes the seed, so both 0 and 1 give no copies and no problem. Skipping copy 1 of a
// count of 3 leaves copy 2 under its own number.
TEST_F(PatternFiles, LinearCountsAndSkips) {
  const struct {
    std::uint64_t count;
    std::vector<std::uint64_t> skip;
    std::vector<Path> copies;
  } rows[] = {
      {0, {}, {}},
      {1, {}, {}},
      {3, {1}, {{4, 2, 1}}},
      {3, {}, {{4, 1, 1}, {4, 2, 1}}},
  };
  for (const auto& row : rows) {
    const auto r = lib.resolve(with_pattern(model::PatternKind::Linear{{0, 2, 0}, 5.0, row.count}, {1}, row.skip));
    EXPECT_TRUE(r.problems.empty());
    EXPECT_EQ(copy_paths(r), row.copies) << "count " << row.count;
  }
  // The direction has length 2 on purpose. Used as it is, copy 2 would sit at y 20, but normalised
  // first it sits at 2 * 5 = 10.
  const auto r = lib.resolve(with_pattern(model::PatternKind::Linear{{0, 2, 0}, 5.0, 3}, {1}, {1}));
  expect_near_vec(r.leaf(Path{4, 2, 1})->placement.o, {10, 10, 0}, "unit direction times spacing times 2");
  // The label is held by the node and not the leaf, so the node is looked up by the same path.
  const auto* node = &*std::ranges::find(r.nodes, Path{4, 2, 1}, &resolve::Node::path);
  EXPECT_EQ(node->label, "bracket:1 copy 2");
}

TEST_F(PatternFiles, CopiesVisitTheSeedsCopyByCopy) {
  // Seed 9 names nothing and is dropped without a sentence.
  const auto r = lib.resolve(with_pattern(model::PatternKind::Linear{{1, 0, 0}, 1.0, 4}, {2, 9, 1}));
  EXPECT_TRUE(r.problems.empty());
  const std::vector<Path> want{{4, 1, 2}, {4, 1, 1}, {4, 2, 2}, {4, 2, 1}, {4, 3, 2}, {4, 3, 1}};
  EXPECT_EQ(copy_paths(r), want);
}

TEST_F(PatternFiles, MirrorKeepsTheFrameRightHanded) {
  // The normal has length 3, so this also needs it to be normalised. Seed 2 sits at the origin
  // with the default axes.
  auto a = with_pattern(model::PatternKind::Mirror{{}, {3, 0, 0}}, {2});
  a.state.envelopes = {2};
  const auto r = lib.resolve(a);
  const auto* leaf = r.leaf(Path{4, 1, 2});
  ASSERT_NE(leaf, nullptr);
  expect_near_vec(leaf->placement.x, {-1, 0, 0}, "x");
  // Reflecting in x alone turns only the x axis round and leaves a left-handed frame. The y axis
  // is turned as well, which restores x cross y = z.
  expect_near_vec(leaf->placement.y, {0, -1, 0}, "y");
  expect_near_vec(leaf->placement.z, {0, 0, 1}, "z");
  EXPECT_TRUE(leaf->envelope) << "a copy of an envelope seed is an envelope";

  // Against the formula: a seed off the plane, turned, reflected in a slanted plane.
  Frame seed = Frame::new_({3, -2, 7}, Vec3{1, 2, 2}.unit(), {0, 0, 1});
  const resolve::MirrorPlane plane{{1, 1, 1}, Vec3{1, -1, 3}.unit()};
  const Frame m = resolve::mirrored(seed, plane);
  // Reflection keeps the distance to the plane and changes its sign.
  EXPECT_NEAR((m.o - plane.point).dot(plane.normal), -(seed.o - plane.point).dot(plane.normal), PAT_TOL);
  // Projecting the midpoint onto the plane must leave it where it is. Together with the sign check
  // above, this fixes the position of the mirrored origin.
  expect_near_vec((m.o + seed.o) * 0.5 - plane.normal * ((m.o + seed.o) * 0.5 - plane.point).dot(plane.normal),
                  (m.o + seed.o) * 0.5, "the midpoint lies on the plane");
  expect_near_vec(m.x.cross(m.y), m.z, "right-handed");
}

// Each bad pattern yields one sentence, filed under the pattern's own path {4}, and does not
// disturb the two instances beside it.
TEST_F(PatternFiles, BadParametersAndUnboundedCountsFailThePatternOnly) {
  const double nan = std::nan("");
  const struct {
    model::PatternKind kind;
    std::string sentence;
  } rows[] = {
      {model::PatternKind::Linear{{0, 0, 0}, 5.0, 3}, "pattern 4: invalid parameters"},
      {model::PatternKind::Linear{{1, 0, 0}, nan, 3}, "pattern 4: invalid parameters"},
      {model::PatternKind::Circular{{}, {nan, 0, 1}, 1.0, 3}, "pattern 4: invalid parameters"},
      {model::PatternKind::Mirror{{}, {0, 0, 0}}, "pattern 4: invalid parameters"},
      {model::PatternKind::Linear{{1, 0, 0}, 5.0, 1000000000000}, "pattern 4: too many copies (at most 100000)"},
      {model::PatternKind::Circular{{}, {0, 0, 1}, 1.0, 100002}, "pattern 4: too many copies (at most 100000)"},
  };
  for (const auto& row : rows) {
    const auto r = lib.resolve(with_pattern(row.kind));
    ASSERT_EQ(r.problems.size(), 1u) << row.sentence;
    EXPECT_EQ(r.problems[0], (std::pair<Path, std::string>{{4}, row.sentence}));
    EXPECT_EQ(r.leaves.size(), 2u) << "the instances still resolve";
  }
  // Exactly the limit is allowed.
  const auto r = lib.resolve(with_pattern(model::PatternKind::Linear{{1, 0, 0}, 5.0, 100001}, {}));
  EXPECT_TRUE(r.problems.empty());
}

// A bracket design with a linear pattern feature (x, 7 mm, 3 copies, copy 2 skipped), a sketch holding a lone
// point and two circle centres, and a plain feature.
struct DrivenFiles : PatternFiles {
  ombric_part::part::Part driver = boxes_design("Driver", 1);
  std::uint64_t pattern_feature = 0;
  std::uint64_t sketch_feature = 0;

  void SetUp() override {
    // The base step writes bracket.part, which the assemblies from driven() also place.
    PatternFiles::SetUp();
    // The count of 4 includes the original, hence three copies at 7, 14 and 21 along x, with the
    // one at 14 skipped.
    pattern_feature = driver.add("Row", pf::FeatureKind::Pattern{{1}, pf::Pattern::Linear{{1, 0, 0}, 7.0, 4}, {2}});
    // The line is there as a distraction: its ends at (3, 3) and (4, 4) must not attract copies.
    ombric_sketch::model::Sketch s;
    (void)s.add_point(0, 0);
    (void)s.add_circle(10, 0, 1);
    (void)s.add_line(3, 3, 4, 4);
    (void)s.add_circle(0, 20, 2);
    sketch_feature = driver.add_sketch("Holes", std::move(s), pf::Placement{});
    // Written last so that the file holds both features. The library reads the file, not this
    // object, so later edits to the driver need another write.
    files->put("/w/driver.part", driver.text(true));
  }

  // Instance 3 places the driver turned a quarter about z and moved to (100, 0, 0); the seed sits at its origin.
  assembly::Assembly driven(model::PatternKind kind) {
    auto a = with_pattern(std::move(kind));
    auto d = part_instance(3, driver, "driver.part", 1);
    // With this frame the part's point (a, b) reads as (100 - b, a) in the level.
    d.placement = Frame{{100, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
    a.state.instances.push_back(d);
    // Replaces the x 10 placement from with_pattern, so that the seed coincides with the driver's
    // origin.
    a.state.instances[0].placement = moved_by(100, 0, 0);
    return a;
  }
};

TEST_F(DrivenFiles, FeatureCopiesFollowThePartFeatureInTheLevel) {
  const auto r = lib.resolve(driven(model::PatternKind::Feature{3, pattern_feature}));
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  // The part's x is the level's y; copy 2 is skipped by the part feature.
  EXPECT_EQ(copy_paths(r), (std::vector<Path>{{4, 1, 1}, {4, 3, 1}}));
  expect_near_vec(r.leaf(Path{4, 1, 1})->placement.o, {100, 7, 0}, "copy 1");
  expect_near_vec(r.leaf(Path{4, 3, 1})->placement.o, {100, 21, 0}, "copy 3");

  (void)driver.set_suppressed(pattern_feature, true);
  files->put("/w/driver.part", driver.text(true));
  // The first library already holds the driver as built before the change, so a new one is needed
  // to read the rewritten file.
  auto fresh = resolve::Library::new_();
  fresh.folder = "/w";
  const auto quiet = fresh.resolve(driven(model::PatternKind::Feature{3, pattern_feature}));
  EXPECT_TRUE(quiet.problems.empty());
  EXPECT_TRUE(copy_paths(quiet).empty()) << "a suppressed pattern feature makes no copies";
}

TEST_F(DrivenFiles, SketchCopiesGoFromTheNearestPointToTheCentres) {
  // The seed stands on the sketch's lone point (0, 0). That nearest point is the start and gets no
  // copy, and each other point gives one copy moved by its offset from the start.
  const auto r = lib.resolve(driven(model::PatternKind::Sketch{3, sketch_feature}));
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  ASSERT_EQ(copy_paths(r), (std::vector<Path>{{4, 1, 1}, {4, 2, 1}}));
  // Sketch (10, 0) and (0, 20) in the turned part read (100, 10) and (80, 0) in the level.
  expect_near_vec(r.leaf(Path{4, 1, 1})->placement.o, {100, 10, 0}, "first centre");
  expect_near_vec(r.leaf(Path{4, 2, 1})->placement.o, {80, 0, 0}, "second centre");
}

// Feature 1 exists in the driver but is neither a pattern nor a sketch, so it draws a different
// sentence from the missing feature 99.
TEST_F(DrivenFiles, DrivenPatternSentences) {
  const struct {
    model::PatternKind kind;
    std::string sentence;
  } rows[] = {
      {model::PatternKind::Feature{3, 99}, "pattern 4: no feature 99 in /w/driver.part"},
      {model::PatternKind::Sketch{3, 99}, "pattern 4: no feature 99 in /w/driver.part"},
      {model::PatternKind::Feature{3, 1}, "pattern 4: feature 1 is not a pattern"},
      {model::PatternKind::Sketch{3, 1}, "pattern 4: feature 1 is not a sketch"},
      {model::PatternKind::Feature{7, 1}, "pattern 4: instance 7 is not active"},
  };
  for (const auto& row : rows) {
    const auto r = lib.resolve(driven(row.kind));
    ASSERT_EQ(r.problems.size(), 1u) << row.sentence;
    EXPECT_EQ(r.problems[0], (std::pair<Path, std::string>{{4}, row.sentence}));
  }
  auto a = driven(model::PatternKind::Feature{3, pattern_feature});
  // Index 2 is instance 3, the driver, because with_pattern puts two brackets ahead of it.
  // Suppressing it gives the same wording as an instance id that does not exist.
  a.state.instances[2].suppressed = true;
  const auto r = lib.resolve(a);
  ASSERT_EQ(r.problems.size(), 1u);
  EXPECT_EQ(r.problems[0].second, "pattern 4: instance 3 is not active");
}

TEST(CurveCopies, ClosedChainsWrapAndOpenChainsStackAtTheirEnd) {
  // A 10 × 10 square from the origin, counter-clockwise; the start is the corner at the origin.
  const std::vector<Vec3> square{{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}};
  const resolve::ArcLength closed(square, true);
  // The closing side from (0, 10) back to the origin counts here. The open chain over the same
  // points is only 30 long.
  EXPECT_DOUBLE_EQ(closed.total(), 40.0);
  auto copies = resolve::curve_copies(closed, {}, 3, 25.0, false);
  ASSERT_EQ(copies.size(), 2u);
  // 25 along is two full sides and 5 of the third, which runs from (10, 10) towards (0, 10).
  expect_near_vec(copies[0].apply({}), {5, 10, 0}, "25 along");
  expect_near_vec(copies[1].apply({}), {10, 0, 0}, "50 along wraps to 10 along");

  // The first two copies at 12 and 24 fit within the length of 30. The third at 36 is past it and
  // is held at the last point instead of wrapping.
  const resolve::ArcLength open(square, false);
  copies = resolve::curve_copies(open, {}, 4, 12.0, false);
  ASSERT_EQ(copies.size(), 3u);
  expect_near_vec(copies[0].apply({}), {10, 2, 0}, "12 along");
  expect_near_vec(copies[1].apply({}), {6, 10, 0}, "24 along");
  expect_near_vec(copies[2].apply({}), {0, 10, 0}, "36 along stops at the end");

  // Aligned copies turn with the chain: a quarter turn on the second side.
  copies = resolve::curve_copies(closed, {}, 2, 15.0, true);
  expect_near_vec(copies[0].apply({1, 0, 0}), Vec3{10, 5, 0} + Vec3{0, 1, 0}, "turned about +z");
  // A count of 1 is the seed alone.
  EXPECT_TRUE(resolve::curve_copies(closed, {}, 1, 15.0, true).empty());
}

TEST(CurveCopies, PointAtLengthMatchesAWalkAlongTheSegments) {
  // An irregular open zig-zag; every sampled length lands where walking the segments says.
  std::vector<Vec3> pts;
  // Even points lie at y 0 while the odd ones rise further each time, so segment lengths differ
  // and an error in choosing the segment cannot cancel out.
  for (int i = 0; i < 40; ++i) pts.push_back({i * 1.5, (i % 2) * (1.0 + 0.1 * i), 0.25 * i});
  const resolve::ArcLength chain(pts, false);
  for (double t = 0.0; t <= chain.total(); t += chain.total() / 97.0) {
    // Reference result by plain subtraction: whole segments are taken off until the rest fits. The
    // last segment is never stepped over, so it takes whatever remains.
    double left = t;
    std::size_t i = 0;
    while (i + 2 < pts.size() && left > pts[i].distance(pts[i + 1])) left -= pts[i].distance(pts[i + 1]), ++i;
    const Vec3 d = pts[i + 1] - pts[i];
    // The cap keeps rounding at the far end from placing the expected point beyond the chain.
    const Vec3 want = pts[i] + d * std::min(1.0, left / d.length());
    expect_near_vec(chain.at(t).first, want, fmt::format("t {}", t));
  }
}

TEST_F(DrivenFiles, CurveCopiesStepAlongAnEdgeOfTheDrivingPart) {
  // The part is built ahead of the resolve because the pattern names its edge by a number that can
  // only be looked up on the finished body.
  auto built = lib.ensure(resolve::PartKey{"/w/driver.part", std::nullopt, std::nullopt});
  ASSERT_TRUE(built.has_value());
  const auto edge = edge_on<cadkernel::geom::curve::Curve::Line>(**built, 0, Vec3{0, 0, 0});
  // A count of 3 gives two copies, spaced 2 apart and not turned with the edge.
  auto a = driven(model::PatternKind::Curve{3, edge.edge, 3, 2.0, false});
  const auto r = lib.resolve(a);
  ASSERT_TRUE(r.problems.empty()) << r.problems[0].second;
  ASSERT_EQ(copy_paths(r).size(), 2u);
  // Every copy stays on the edge's line, 2 and then 4 mm from where the seed stands on it.
  const Vec3 seed = r.leaf(Path{1})->placement.o;
  // Distance from the seed is compared instead of coordinates, so the check does not depend on
  // which way the edge runs. The tolerance is wider than PAT_TOL.
  EXPECT_NEAR(r.leaf(Path{4, 1, 1})->placement.o.distance(seed), 2.0, 1e-6);
  EXPECT_NEAR(r.leaf(Path{4, 2, 1})->placement.o.distance(seed), 4.0, 1e-6);
}

}  // namespace
}  // namespace ombric_assembly
