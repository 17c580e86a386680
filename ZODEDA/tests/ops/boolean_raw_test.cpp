// The raw boolean end to end: volumes against closed forms, topology counts, the selection of coincident
// fragments, tags, the box shortcut, cancel, progress and diagnostics.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "cadkernel/ops/boolean.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::Error;
using cadkernel::control::Control;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::boolean::BoolOp;
using cadkernel::ops::boolean::boolean_raw_with;
using cadkernel::topo::Solid;
using cadkernel::math::PI;

// Rotates about an axis through the origin, so callers turn a body where it was built and move it
// afterwards; the other order would swing the offset round too.
Solid turned(const Solid& s, Vec3 axis, double angle) {
  return s.transformed(Transform::rotation({0, 0, 0}, axis, angle));
}

// Runs with default controls. A failure is recorded without ending the test and gives back an
// empty Solid; since an empty result is also a legitimate Intersect, the expectation here is what
// tells the two apart.
Solid raw(const Solid& a, const Solid& b, BoolOp op) {
  auto r = boolean_raw_with(a, b, op, {});
  EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().display());
  return r ? *r : Solid{};
}

struct Counts {
  std::size_t faces, edges, vertices;
};

struct BooleanRawCase {
  const char* what;
  Solid a, b;
  // Multiplied by the expected volume before use, so an expected volume of 0 would leave no slack
  // at all.
  double tol;  // relative volume tolerance
  // The order must match the ops array in the test's loop, because both are indexed by the same k;
  // the same holds for counts.
  double v[3];  // Union, Intersect, Subtract
  // An empty optional skips the count check for that operation.
  std::optional<Counts> counts[3];
};

TEST(BooleanRaw, VolumesAndCountsOfTheReferencePairs) {
  // The quarter turn about y carries the cylinder's +z axis to +x, and the shift by -5 centres its
  // length of 10 on the origin. cyl_y gets the same along y, so the two axes cross at right angles
  // at the origin.
  const Solid cyl_x = fx::moved(turned(fx::cylinder(2, 10), {0, 1, 0}, PI / 2), {-5, 0, 0});
  const Solid cyl_y = fx::moved(turned(fx::cylinder(2, 10), {1, 0, 0}, -PI / 2), {0, -5, 0});
  // Volumes follow from the common part. For the drilled cube it is 4π·10 = 125.66, the cylinder
  // sticks out by 4π·2, so Union is 1025.13 and Subtract 874.34. The drilled cube has 6 + 2 faces,
  // 12 + 4 arcs + 2 seams = 18 edges and 8 + 4 = 12 vertices. The cubes' union keeps 7 corners of
  // each and gains a ring of 6 section edges and 6 vertices: 20 vertices, 30 edges. Equal crossing
  // cylinders of radius r share 16r³/3.
  const BooleanRawCase cases[] = {
      {"cube minus a through cylinder",
       fx::box({0, 0, 0}, {10, 10, 10}),
       fx::moved(fx::cylinder(2, 12), {5, 5, -1}),
       1e-9,
       {1025.132741228718, 125.66370614359172, 874.3362938564083},
       {std::nullopt, std::nullopt, Counts{8, 18, 12}}},
      {"overlapping cubes",
       fx::box({0, 0, 0}, {2, 2, 2}),
       fx::box({1, 1, 1}, {3, 3, 3}),
       1e-9,
       {15, 1, 7},
       {Counts{12, 30, 20}, std::nullopt, std::nullopt}},
      {"crossing cylinders", cyl_x, cyl_y, 1e-4, {208.660746, 16.0 * 8 / 3, 82.997039}, {}},
      {"block with a block inside", fx::box({0, 0, 0}, {4, 4, 4}), fx::box({1, 1, 1}, {3, 3, 3}), 1e-9, {64, 8, 56}, {}},
  };
  const BoolOp ops[] = {BoolOp::Union, BoolOp::Intersect, BoolOp::Subtract};
  for (const BooleanRawCase& c : cases) {
    for (int k = 0; k < 3; ++k) {
      const std::string what = std::string(c.what) + " " + std::string(op_name(ops[k]));
      const Solid r = raw(c.a, c.b, ops[k]);
      cadkernel::support::expect_valid(r, what);
      EXPECT_NEAR(cadkernel::support::volume(r), c.v[k], c.tol * c.v[k]) << what;
      if (c.counts[k]) {
        EXPECT_EQ(r.faces.size(), c.counts[k]->faces) << what;
        EXPECT_EQ(r.edges.size(), c.counts[k]->edges) << what;
        EXPECT_EQ(r.vertices.size(), c.counts[k]->vertices) << what;
      }
    }
  }
}

TEST(BooleanRaw, APlateLosesEveryHoleOfAMergedToolBody) {
  Solid holes;
  // Centres are 10 apart and the radius is 2, so the cylinders stay disjoint and merging them
  // gives one tool of six separate pieces.
  for (int i = 0; i < 6; ++i) holes = holes.merged(fx::moved(fx::cylinder(2, 4), {10.0 * i + 5, 5, -1}));
  const Solid plate = fx::box({0, 0, 0}, {60, 10, 2});
  const Solid r = raw(plate, holes, BoolOp::Subtract);
  cadkernel::support::expect_valid(r, "plate");
  EXPECT_NEAR(cadkernel::support::volume(r), 1200 - 6 * PI * 4 * 2, 1e-9 * 1200);
  // Top and bottom keep one face each with six holes; each hole keeps its two half-cylinders.
  EXPECT_EQ(r.faces.size(), 6u + 12u);
  // Relies on the box's face order and on the result listing the plate's faces first. Seven loops
  // are the outer boundary and six holes.
  EXPECT_EQ(r.faces[4].loops.size(), 7u);
}

TEST(BooleanRaw, AVoidIsBoundedByTheInnerBlockTurnedInwards) {
  const Solid a = fx::box({0, 0, 0}, {4, 4, 4});
  const Solid b = fx::box({1, 1, 1}, {3, 3, 3});
  const Solid r = raw(a, b, BoolOp::Subtract);
  ASSERT_EQ(r.faces.size(), 12u);
  EXPECT_EQ(r.shells().size(), 2u);
  // The result lists A's six faces first, then B's in their own order, which is why f - 6 finds
  // the source face. The flag flips because material now lies on the other side of B's faces,
  // while the tag stays.
  for (std::size_t f = 6; f < 12; ++f) {
    EXPECT_EQ(r.faces[f].reversed, !b.faces[f - 6].reversed);
    EXPECT_EQ(r.faces[f].tag, b.faces[f - 6].tag);
  }
}

TEST(BooleanRaw, CoincidentFragmentsFollowTheSelectionTable) {
  const Solid a = fx::box({0, 0, 0}, {2, 2, 2});
  const struct {
    const char* what;
    Solid b;
    double v[3];
    // A 0 here means the count is not checked, whereas a 0 in v demands a result without faces.
    // Stacked Union gives 6 + 6 - 2 = 10: coplanar side faces of the two boxes stay separate.
    std::size_t faces[3];
  } cases[] = {
      // Stacked: the touching areas face each other; Union drops both, Subtract keeps A's.
      {"stacked", fx::box({0, 0, 2}, {2, 2, 4}), {16, 0, 8}, {10, 0, 6}},
      // Flush tops: A's fragment of the shared top is kept once.
      {"flush top", fx::box({1, 0, 0}, {3, 2, 2}), {12, 4, 4}, {0, 0, 0}},
      // An edge of B lying in A's top face cuts it.
      {"edge in face", fx::box({0.5, 0.5, 2}, {1.5, 1.5, 3}), {9, 0, 8}, {0, 0, 0}},
  };
  const BoolOp ops[] = {BoolOp::Union, BoolOp::Intersect, BoolOp::Subtract};
  for (const auto& c : cases) {
    for (int k = 0; k < 3; ++k) {
      const std::string what = std::string(c.what) + " " + std::string(op_name(ops[k]));
      const Solid r = raw(a, c.b, ops[k]);
      // An empty result is checked by its faces alone, as a relative tolerance on volume 0 would
      // be 0.
      if (c.v[k] == 0) {
        EXPECT_TRUE(r.faces.empty()) << what;
        continue;
      }
      cadkernel::support::expect_valid(r, what);
      EXPECT_NEAR(cadkernel::support::volume(r), c.v[k], 1e-9 * c.v[k]) << what;
      if (c.faces[k]) {
        EXPECT_EQ(r.faces.size(), c.faces[k]) << what;
      }
    }
  }
}

TEST(BooleanRaw, ASlotThroughAPlateLeavesTwoTopFacesWithOneTag) {
  const Solid plate = fx::box({0, 0, 0}, {10, 4, 1});
  const Solid slot = fx::box({4, -1, -1}, {6, 5, 2});
  const Solid r = raw(plate, slot, BoolOp::Subtract);
  cadkernel::support::expect_valid(r, "slot");
  // The plate's 40 less the 2 × 4 × 1 the slot removes.
  EXPECT_NEAR(cadkernel::support::volume(r), 32, 1e-9 * 32);
  for (std::size_t f : {4u, 5u}) {  // bottom and top
    const std::uint64_t tag = plate.faces[f].tag;
    EXPECT_EQ(r.faces_with_tag(tag).size(), 2u) << "face " << f;
  }
  // The slot overshoots the plate in y and z, so it leaves two unconnected pieces, x 0 to 4 and 6
  // to 10.
  EXPECT_EQ(r.shells().size(), 2u);
}

TEST(BooleanRaw, BoxesApartTakeTheShortcutWithoutCancelOrProgress) {
  const Solid a = fx::unit_cube();
  const Solid b = fx::box({1.1, 0, 0}, {2, 1, 1});
  Control options;
  // Raised before the call: had the work started, it would end in the cancelled error instead of a
  // value.
  options.cancel = std::make_shared<std::atomic<bool>>(true);
  std::atomic<int> reports{0};
  options.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [&](const cadkernel::control::Progress&) { ++reports; });
  const auto u = boolean_raw_with(a, b, BoolOp::Union, options);
  ASSERT_TRUE(u.has_value());
  EXPECT_EQ(u->faces.size(), 12u);
  const auto i = boolean_raw_with(a, b, BoolOp::Intersect, options);
  ASSERT_TRUE(i.has_value());
  EXPECT_TRUE(i->faces.empty() && i->vertices.empty() && i->edges.empty());
  const auto s = boolean_raw_with(a, b, BoolOp::Subtract, options);
  ASSERT_TRUE(s.has_value());
  EXPECT_EQ(s->faces.size(), 6u);
  // Equal vertices, not just an equal face count, show that A comes back unchanged.
  EXPECT_EQ(s->vertices, a.vertices);
  EXPECT_EQ(reports, 0);
}

TEST(BooleanRaw, OverlappingBoxesOfSolidsApartClassifyEverythingOut) {
  // The cube's corner (0.8, 0.8, 0.8) is 1.39 from the centre of the sphere of radius 1.
  const Solid a = fx::sphere(1);
  // The bounding boxes overlap between 0.8 and 1 on each axis, so the box test cannot settle this
  // pair and the faces have to be classified.
  const Solid b = fx::box({0.8, 0.8, 0.8}, {2, 2, 2});
  const Solid u = raw(a, b, BoolOp::Union);
  EXPECT_EQ(u.faces.size(), 8u);
  cadkernel::support::expect_valid(u, "union");
  EXPECT_TRUE(raw(a, b, BoolOp::Intersect).faces.empty());
  const Solid s = raw(a, b, BoolOp::Subtract);
  EXPECT_EQ(s.faces.size(), 2u);
  EXPECT_NEAR(cadkernel::support::volume(s), 4 * PI / 3, 1e-9);
}

TEST(BooleanRaw, ARaisedFlagStopsAndProgressCountsPairsThenFragments) {
  const Solid a = fx::box({0, 0, 0}, {2, 2, 2});
  const Solid b = fx::box({1, 1, 1}, {3, 3, 3});
  Control stop;
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto r = boolean_raw_with(a, b, BoolOp::Union, stop);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), Error::cancelled());

  // Guards the vector in case the callback runs on several threads at once; the vector's order is
  // then the order in which the callbacks got the lock.
  std::mutex lock;
  std::vector<cadkernel::control::Progress> reports;
  Control options;
  options.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress& p) {
    std::lock_guard g(lock);
    reports.push_back(p);
  });
  ASSERT_TRUE(boolean_raw_with(a, b, BoolOp::Union, options).has_value());
  std::uint64_t seen[2] = {0, 0}, total[2] = {0, 0}, most[2] = {0, 0};
  for (const auto& p : reports) {
    // Must stop the test on failure, since the stage indexes the two-element arrays below.
    ASSERT_LT(p.stage, 2);
    ++seen[p.stage];
    total[p.stage] = p.total;
    // The largest done is taken rather than the last, so reports within a stage may arrive out of
    // order. Together with seen equal to total, it shows one report per unit of work up to the
    // full count.
    most[p.stage] = std::max(most[p.stage], p.done);
  }
  EXPECT_GE(seen[1], 8u);
  for (int s = 0; s < 2; ++s) {
    EXPECT_GE(seen[s], 1u) << "stage " << s;
    EXPECT_EQ(seen[s], total[s]) << "stage " << s;
    EXPECT_EQ(most[s], total[s]) << "stage " << s;
  }
  // Stage 0 reports come before stage 1.
  EXPECT_EQ(reports.front().stage, 0);
  EXPECT_EQ(reports.back().stage, 1);
}

TEST(BooleanRawDeathTest, TracedFacesAndFragmentsWriteTheirLines) {
  // This style starts the test again in a new process for the death statement, so the variable set
  // next is in place before the boolean runs there.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("CADKERNEL_DEBUG", "1", 1);
  // The child must exit with 0 and its stderr must match the pattern, with the face line before
  // the fragment's lines; (.|\n)* spans whatever is written between them.
  EXPECT_EXIT(
      {
        (void)boolean_raw_with(fx::box({0, 0, 0}, {2, 2, 2}), fx::box({1, 1, 1}, {3, 3, 3}), BoolOp::Union, {});
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "face 0:1: [0-9]+ half-edges -> loops \\[[0-9]+, [0-9]+\\](.|\n)*fragment 0:1 probe Vec3 \\{ x: (.|\n)*"
      "fragment 0:1 loops \\[4\\] -> (In|Out)");
  // The variable was set in the parent too, and would otherwise stay set for later tests in this
  // process.
  unsetenv("CADKERNEL_DEBUG");
}

}  // namespace
