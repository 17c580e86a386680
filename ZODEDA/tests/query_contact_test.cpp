// Contact, interference, minimum distance and the part of a solid below a plane, against closed forms
// and random boxes and spheres with exact gaps and common volumes.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>

#include "cadkernel/control.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"

namespace cadkernel::query {
namespace {

using math::Frame;
using math::Vec3;
using cadkernel::math::PI;

// The frame's signed height of every vertex of the solid, largest first.
double highest_above(const topo::Solid& s, const Frame& f) {
  // Starts at minus infinity, so a solid without vertices gives that value and passes an upper
  // bound. Only vertices are looked at, which is enough for flat faces but would miss a curved
  // face bulging between them.
  double top = -INFINITY;
  for (const Vec3& v : s.vertices) top = std::fmax(top, (v - f.o).dot(f.z));
  return top;
}

// The vector must not be zero, since it is divided by its own length.
Vec3 unit(Vec3 v) { return v / v.length(); }

// Returns a pointer into the given contact, valid only as long as that contact lives, and null for
// both kinds of overlap.
const Distance* distance_of(const Contact& c) {
  if (const auto* a = c.as<Contact::Apart>()) return &a->distance;
  if (const auto* t = c.as<Contact::Touching>()) return &t->distance;
  return nullptr;
}

TEST(Contact, CubesTouchingOverlappingAndApart) {
  const topo::Solid a = support::unit_cube();
  const control::Control none;

  // The answer has two layers: the outer one tells whether the query worked, the inner one whether
  // there is a contact within the given limit. Both are checked before the kind is read.
  const auto touching = contact_of(a, support::box({1, 0, 0}, {2, 1, 1}), none, INFINITY);
  ASSERT_TRUE(touching.has_value()) << touching.error();
  ASSERT_TRUE(touching->has_value());
  const auto* t = (*touching)->as<Contact::Touching>();
  ASSERT_TRUE(t) << (*touching)->kind.index();
  EXPECT_LE(t->distance.distance, 1e-5);

  const auto half = contact_of(a, support::box({0.5, 0, 0}, {1.5, 1, 1}), none, INFINITY);
  ASSERT_TRUE(half.has_value()) << half.error();
  ASSERT_TRUE(half->has_value());
  const auto* o = (*half)->as<Contact::Overlap>();
  ASSERT_TRUE(o) << (*half)->kind.index();
  // The cubes share x from 0.5 to 1 over a full unit square, so the volume is 0.5. The box check
  // below makes sure that it is this half and not the other one.
  EXPECT_NEAR(mass_props(o->solid).volume, 0.5, 1e-9);
  EXPECT_NEAR(math::BBox::of_points(o->solid.vertices).min.x, 0.5, 1e-9);

  const topo::Solid one_apart = support::box({2, 0, 0}, {3, 1, 1});
  // The gap is 1, so a limit of 0.5 gives an empty answer, not an error. The same pair with a
  // limit of 2 is reported as apart.
  const auto far = contact_of(a, one_apart, none, 0.5);
  ASSERT_TRUE(far.has_value()) << far.error();
  EXPECT_FALSE(far->has_value());
  const auto near = contact_of(a, one_apart, none, 2.0);
  ASSERT_TRUE(near.has_value()) << near.error();
  ASSERT_TRUE(near->has_value());
  const auto* ap = (*near)->as<Contact::Apart>();
  ASSERT_TRUE(ap) << (*near)->kind.index();
  EXPECT_NEAR(ap->distance.distance, 1.0, 1e-9);
}

// A box cap resting on the peak (0.5, 0.5, 1.125) of the curved top: no face-crossing proof, so the
// common volume decides; the pillow without its first face is a sheet, which the boolean refuses.
TEST(Contact, UnprovedTouchIsSettledByTheCommonVolume) {
  const topo::Solid pillow = support::pillow();
  const topo::Solid cap = support::box({0.4, 0.4, 1.125}, {0.6, 0.6, 1.5});
  // Confirms first that this pair really takes the unproved path; otherwise the contact check
  // below could pass without settling anything by volume.
  const auto p = proximity(pillow, cap, true, control::Control{}, INFINITY);
  ASSERT_TRUE(p.has_value()) << p.error();
  ASSERT_TRUE(p->as<Proximity::TouchingUnproved>()) << p->kind.index();

  const auto touching = contact_of(pillow, cap, control::Control{}, INFINITY);
  ASSERT_TRUE(touching.has_value()) << touching.error();
  ASSERT_TRUE(touching->has_value());
  EXPECT_TRUE((*touching)->as<Contact::Touching>()) << (*touching)->kind.index();

  topo::Solid sheet = pillow;
  // Changes the copy only. Removing one face opens the shell, so no common volume can be built.
  sheet.faces.erase(sheet.faces.begin());
  // Here the failed boolean is an error of the query, because nothing else could decide between
  // touching and overlapping. The message has to carry the meeting point and the boolean's own
  // reason.
  const auto failed = contact_of(sheet, cap, control::Control{}, INFINITY);
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().kind(), Error::Kind::Failed);
  EXPECT_EQ(failed.error().message(),
            "could not tell whether the solids touch or overlap where they meet at (0.500000, 0.500000, 1.125000): "
            "their common volume could not be built (invalid input: boolean Intersect: the first body is a sheet, "
            "not a closed solid)");
}

// An open box overlapping a closed one: the overlap is found, the boolean refuses the sheet.
TEST(Contact, OverlapWithoutACommonVolumeCarriesTheReason) {
  topo::Solid open = support::unit_cube();
  open.faces.pop_back();
  const topo::Solid b = support::box({0.5, 0.25, 0.25}, {1.5, 0.75, 0.75});
  const auto c = contact_of(open, b, control::Control{}, INFINITY);
  ASSERT_TRUE(c.has_value()) << c.error();
  ASSERT_TRUE(c->has_value());
  // Unlike the unproved touch, the overlap itself is already known here, so contact_of succeeds
  // and hands the reason over inside its answer.
  const auto* u = (*c)->as<Contact::OverlapUnbuilt>();
  ASSERT_TRUE(u) << (*c)->kind.index();
  EXPECT_EQ(u->error.display(), "invalid input: boolean Intersect: the first body is a sheet, not a closed solid");
  // The point must lie in the region both boxes cover, x from 0.5 to 1 and y and z from 0.25 to
  // 0.75, up to 1e-6.
  EXPECT_LE(box_distance({{0.5, 0.25, 0.25}, {1, 0.75, 0.75}}, u->point), 1e-6) << u->point.debug();

  // The same pair is a failure for this call, since its answer is the common solid and there is
  // none to give.
  const auto r = interference(open, b);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().kind(), Error::Kind::Failed);
  // Builds the expected text from the reported point at six decimals, so the test does not depend
  // on which common point was found.
  const std::string at = "(" + fmt::format("{:.6f}, {:.6f}, {:.6f}", u->point.x, u->point.y, u->point.z) + ")";
  EXPECT_EQ(r.error().message(), "the solids overlap at " + at +
                                     " but their common volume could not be built (invalid input: boolean Intersect: "
                                     "the first body is a sheet, not a closed solid)");
}

TEST(Contact, RaisedFlagCancels) {
  control::Control c;
  // The flag is up before the query starts, so the call has to notice it without help from another
  // thread.
  c.cancel = std::make_shared<std::atomic<bool>>(true);
  const auto r = contact_of(support::unit_cube(), support::box({0.5, 0, 0}, {1.5, 1, 1}), c, INFINITY);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_cancelled());
}

TEST(Interference, NoneUnlessTheCubesShareVolume) {
  const topo::Solid a = support::unit_cube();
  struct Case {
    const char* name;
    Vec3 lo, hi;
    // The zero is written as a literal in the table and not computed, so the exact comparison
    // below is sound.
    double volume;  // 0: none
  };
  const Case cases[] = {
      {"touching face", {1, 0, 0}, {2, 1, 1}, 0.0},
      {"touching edge", {1, 1, 0}, {2, 2, 1}, 0.0},
      {"disjoint", {3, 0.5, 0}, {4, 1.5, 1}, 0.0},
      {"overlapping corner", {0.5, 0.5, 0.5}, {1.5, 1.5, 1.5}, 0.125},
      {"inside", {0.25, 0.25, 0.25}, {0.75, 0.75, 0.75}, 0.125},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const auto r = interference(a, support::box(c.lo, c.hi));
    ASSERT_TRUE(r.has_value()) << r.error();
    // Sharing a face or an edge has no volume and must give an empty answer, just like bodies that
    // are apart; a solid of zero volume would be wrong.
    if (c.volume == 0.0) {
      EXPECT_FALSE(r->has_value());
    } else {
      ASSERT_TRUE(r->has_value());
      EXPECT_NEAR(mass_props(**r).volume, c.volume, 1e-9);
    }
  }
}

TEST(MinDistance, OverlappingSolidsAreZeroAtACommonPoint) {
  const topo::Solid a = support::unit_cube();
  const topo::Solid b = support::box({0.5, 0.25, 0.5}, {1.5, 0.75, 1.5});
  const Distance d = min_distance(a, b);
  // Zero is expected exactly, with one and the same point reported for both solids, not two points
  // that are merely close.
  EXPECT_EQ(d.distance, 0.0);
  EXPECT_EQ(d.on_a, d.on_b);
  const math::BBox common{{0.5, 0.25, 0.5}, {1, 0.75, 1}};
  EXPECT_LE(box_distance(common, d.on_a), 1e-6) << d.on_a.debug();
}

// Equal spheres 1 apart along random directions: the facing surfaces are nearly parallel, where refining on
// first derivatives alone stalls well short of the gap.
TEST(MinDistance, FacingSpheresAcrossASmallGap) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (const double r : {1.0, 5.0, 20.0, 50.0}) {
    Vec3 dir{unit(rng), unit(rng), unit(rng)};
    dir = dir / dir.length();
    SCOPED_TRACE(r);
    // The centres are 2r + 1 apart, which leaves a gap of exactly 1 between the surfaces along
    // dir.
    const Distance d = min_distance(support::sphere(r), support::moved(support::sphere(r), dir * (2 * r + 1)));
    EXPECT_NEAR(d.distance, 1.0, 1e-9);
    EXPECT_NEAR(d.on_a.length(), r, 1e-9);
    // The position gets a looser bound than the distance because the gap is flat around its
    // minimum: for r = 1, sliding the point sideways by 1e-5 changes the gap by less than 1e-10.
    EXPECT_NEAR((d.on_a - dir * r).length(), 0.0, 1e-5);
  }
}

// Two links of a chain: tori R 20, r 5 about z at the origin and about y at (20, 0, 0). Every point of the
// first core circle lies 20 from the second, so the tubes are 10 apart along a whole curve.
TEST(MinDistance, ChainLinksOfTori) {
  const topo::Solid a = support::torus(20, 5);
  math::Transform t = math::Transform::rotation({0, 0, 0}, {1, 0, 0}, PI / 2);
  // The turn about x lays the ring's axis along y, and the offset then puts its centre at (20, 0,
  // 0).
  t.t = {20, 0, 0};
  const topo::Solid b = support::torus(20, 5).transformed(t);
  const Distance d = min_distance(a, b);
  // The core circles are 20 apart, and each tube takes 5 of that: 20 - 5 - 5 = 10.
  EXPECT_NEAR(d.distance, 10.0, 1e-6);
  // A whole curve of point pairs is equally near, so no position is expected; the two points only
  // have to be as far apart as the reported distance.
  EXPECT_NEAR((d.on_a - d.on_b).length(), d.distance, 1e-9);
}

// The answer does not depend on where the query runs: alone, or inside the items of another map, where its own
// maps stay on the item's thread.
TEST(MinDistance, SameBitsInsideAnotherMap) {
  std::vector<std::pair<topo::Solid, topo::Solid>> pairs;
  math::Transform t = math::Transform::rotation({0, 0, 0}, {1, 0, 0}, PI / 2);
  t.t = {20, 0, 0};
  pairs.emplace_back(support::torus(20, 5), support::torus(20, 5).transformed(t));
  pairs.emplace_back(support::sphere(5), support::moved(support::torus(20, 5), {0, 0, 11}));
  // The centres are √9950 ≈ 99.75 apart, less than 50 + 50, so this pair overlaps and the path
  // that finds a common point is compared as well.
  pairs.emplace_back(support::sphere(50), support::moved(support::sphere(50), {70, 71, 3}));
  std::vector<Distance> alone;
  // These reference answers are computed one after another, outside any map.
  for (const auto& [a, b] : pairs) alone.push_back(min_distance(a, b));
  // Twice as many items as pairs, so each pair is run by two items: with 3 pairs, items 0 and 3
  // ask the same question.
  const auto inside = par::par_map(2 * pairs.size(), [&](std::size_t i) {
    const auto& [a, b] = pairs[i % pairs.size()];
    return min_distance(a, b);
  });
  for (std::size_t i = 0; i < inside.size(); ++i) {
    const Distance& want = alone[i % pairs.size()];
    // Comparing the bits is stricter than comparing the values, as it also tells 0.0 from -0.0.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(inside[i].distance), std::bit_cast<std::uint64_t>(want.distance)) << i;
    EXPECT_EQ(inside[i].on_a, want.on_a) << i;
    EXPECT_EQ(inside[i].on_b, want.on_b) << i;
  }
}

// Random pairs against the exact answer: the gap (zero when overlapping) and the common volume, with the
// depth of overlap (largest ball inside both) or the gap deciding which contact answers are wrong.
struct Exact {
  double gap = 0.0;    // 0 when they overlap
  double depth = 0.0;  // 0 when apart
  double volume = 0.0;
};

struct Pair {
  topo::Solid a, b;
  Exact exact;
  // The functions hold copies of the sizes and centres they need, so they stay usable after the
  // loop that made them has ended.
  std::function<double(Vec3)> off_a, off_b;  // distance from a point to each boundary
};

double comp(Vec3 v, int i) { return i == 0 ? v.x : i == 1 ? v.y : v.z; }

// Intersects the two intervals on each axis. Boxes (0, 0, 0) to (1, 1, 1) and (0.5, 0.25, 0.5) to
// (1.5, 0.75, 1.5) share 0.5 on each axis, which gives a gap of 0, a depth of 0.25 and a volume of
// 0.125.
Exact boxes_exact(Vec3 alo, Vec3 ahi, Vec3 blo, Vec3 bhi) {
  Exact e;
  double gap2 = 0.0, depth = INFINITY, volume = 1.0;
  for (int i = 0; i < 3; ++i) {
    const double lo = std::fmax(comp(alo, i), comp(blo, i)), hi = std::fmin(comp(ahi, i), comp(bhi, i));
    // The intervals miss each other here by lo - hi. The squares add up over the axes, so
    // separations of 3 and 4 on two axes make a gap of 5.
    if (lo > hi) gap2 += (lo - hi) * (lo - hi);
    depth = std::fmin(depth, hi - lo);
    // Clamping matters when the boxes are apart on two axes: two negative lengths would otherwise
    // multiply to a positive volume.
    volume *= std::fmax(hi - lo, 0.0);
  }
  e.gap = std::sqrt(gap2);
  // The largest ball in the common box has its shortest side as diameter, hence the half.
  e.depth = std::fmax(depth, 0.0) / 2.0;
  e.volume = volume;
  return e;
}

double box_boundary_distance(Vec3 p, Vec3 lo, Vec3 hi) {
  const math::BBox box{lo, hi};
  const double out = box_distance(box, p);
  // A point inside the box has no outer distance, so it goes on to the nearest wall: in the unit
  // cube (0.5, 0.5, 0.9) gives 0.1.
  if (out > 0.0) return out;
  double in = INFINITY;
  for (int i = 0; i < 3; ++i) in = std::fmin(in, std::fmin(comp(p, i) - comp(lo, i), comp(hi, i) - comp(p, i)));
  return in;
}

// Sphere lens: π(r1 + r2 − d)²(d² + 2d(r1 + r2) − 3(r1 − r2)²)/(12d).
double lens_volume(double r1, double r2, double d) {
  if (d >= r1 + r2) return 0.0;
  // The smaller ball lies wholly inside the larger one. This also catches d = 0, so the division
  // by 12d below has a positive d.
  if (d <= std::fabs(r1 - r2)) return 4.0 / 3.0 * PI * std::pow(std::fmin(r1, r2), 3);
  // For two unit spheres 1 apart s is 1, and the volume is π · (1 + 4) / 12 ≈ 1.309.
  const double s = r1 + r2 - d;
  return PI * s * s * (d * d + 2 * d * (r1 + r2) - 3 * (r1 - r2) * (r1 - r2)) / (12 * d);
}

std::vector<Pair> random_pairs() {
  std::vector<Pair> out;
  std::mt19937_64 rng(2816);
  std::uniform_real_distribution<double> pos(-1.5, 1.5), size(0.5, 2.0);
  for (int i = 0; i < 16; ++i) {
    const Vec3 alo{pos(rng), pos(rng), pos(rng)};
    const Vec3 ahi = alo + Vec3{size(rng), size(rng), size(rng)};
    const Vec3 blo{pos(rng), pos(rng), pos(rng)};
    const Vec3 bhi = blo + Vec3{size(rng), size(rng), size(rng)};
    out.push_back({support::box(alo, ahi), support::box(blo, bhi), boxes_exact(alo, ahi, blo, bhi),
                   [=](Vec3 p) { return box_boundary_distance(p, alo, ahi); },
                   [=](Vec3 p) { return box_boundary_distance(p, blo, bhi); }});
  }
  // Spheres of very different sizes along a random direction: apart by a gap small beside large radii (nearly
  // parallel surfaces), or overlapping by part of the smaller radius.
  std::uniform_real_distribution<double> unit(-1.0, 1.0), log_radius(std::log(0.5), std::log(60.0)), gap(0.05, 2.0),
      depth(0.05, 0.6);
  for (int i = 0; i < 10; ++i) {
    // Drawn evenly in the logarithm, so small radii turn up as often as large ones between 0.5 and
    // 60.
    const double ra = std::exp(log_radius(rng)), rb = std::exp(log_radius(rng));
    const Vec3 ca{unit(rng), unit(rng), unit(rng)};
    Vec3 dir{unit(rng), unit(rng), unit(rng)};
    dir = dir / dir.length();
    // Even cases are apart by 0.05 to 2, odd ones overlap by 5 to 60 percent of the smaller
    // radius. The ten spheres thus supply five pairs of each sort, whatever the random boxes do.
    const double d = i % 2 == 0 ? ra + rb + gap(rng) : ra + rb - depth(rng) * std::fmin(ra, rb);
    const Vec3 cb = ca + dir * d;
    Exact e;
    e.gap = std::fmax(d - ra - rb, 0.0);
    // The largest ball in the lens has a diameter of ra + rb - d, but no more than that of the
    // smaller sphere.
    e.depth = std::fmax(std::fmin(ra + rb - d, 2 * std::fmin(ra, rb)), 0.0) / 2.0;
    e.volume = lens_volume(ra, rb, d);
    out.push_back({support::moved(support::sphere(ra), ca), support::moved(support::sphere(rb), cb), e,
                   [=](Vec3 p) { return std::fabs((p - ca).length() - ra); },
                   [=](Vec3 p) { return std::fabs((p - cb).length() - rb); }});
  }
  return out;
}

TEST(ContactOracle, RandomBoxesAndSpheresAgainstExactGapsAndVolumes) {
  int overlapping = 0, apart = 0;
  const auto pairs = random_pairs();
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    const Pair& p = pairs[i];
    SCOPED_TRACE(i);
    const Distance d = min_distance(p.a, p.b);
    EXPECT_NEAR(d.distance, p.exact.gap, 1e-6);
    if (p.exact.gap > 0.0) {
      ++apart;
      // Each reported point has to lie on its own boundary, and together they have to span the
      // reported distance; a right number with wrong points fails.
      EXPECT_LE(p.off_a(d.on_a), 1e-6) << d.on_a.debug();
      EXPECT_LE(p.off_b(d.on_b), 1e-6) << d.on_b.debug();
      EXPECT_NEAR((d.on_a - d.on_b).length(), d.distance, 1e-9);
    } else {
      ++overlapping;
      EXPECT_EQ(d.on_a, d.on_b);
    }

    const auto c = contact_of(p.a, p.b, control::Control{}, INFINITY);
    ASSERT_TRUE(c.has_value()) << c.error();
    ASSERT_TRUE(c->has_value()) << "an unlimited query answers";
    // A clear overlap must come back as a built solid. Shallower ones are left undecided, as the
    // answer may then also be a touch.
    if (p.exact.depth > 1e-4) {
      const auto* o = (*c)->as<Contact::Overlap>();
      ASSERT_TRUE(o) << (*c)->kind.index();
      // The tolerance scales with the volume, because the radii range from 0.5 to 60 and the
      // volumes differ by orders of magnitude.
      EXPECT_NEAR(mass_props(o->solid).volume, p.exact.volume, 1e-7 * p.exact.volume);
    }
    // The mirror case: with a clear gap neither kind of overlap is acceptable, and whichever kind
    // is given has to carry the right distance.
    if (p.exact.gap > 1e-5) {
      EXPECT_FALSE((*c)->as<Contact::Overlap>() || (*c)->as<Contact::OverlapUnbuilt>());
      const Distance* got = distance_of(**c);
      ASSERT_TRUE(got);
      EXPECT_NEAR(got->distance, p.exact.gap, 1e-6);
    }
  }
  EXPECT_GE(overlapping, 5);
  EXPECT_GE(apart, 5);
}

TEST(SolidBelowPlane, CubeAboutTheFrameKeepsTheLowerHalfWithTheCutFaceTagged) {
  const topo::Solid cube = support::box({-1, -1, -1}, {1, 1, 1});
  const auto r = half_space(cube, Frame{});
  ASSERT_TRUE(r.has_value()) << r.error();
  ASSERT_TRUE(r->has_value());
  const topo::Solid& lower = **r;
  EXPECT_TRUE(topo::validate::check(lower, false).empty());
  // The default frame cuts at z = 0 and the part below is kept: 2 · 2 · 1 = 4.
  EXPECT_NEAR(mass_props(lower).volume, 4.0, 1e-9);
  const math::BBox box = math::BBox::of_points(lower.vertices);
  EXPECT_NEAR(box.min.z, -1.0, 1e-9);
  EXPECT_NEAR(box.max.z, 0.0, 1e-9);
  const auto cut = lower.faces_with_tag(topo::naming::salted_tag(2, 0x5EC710));
  // The cut leaves one new face, found by its tag and not by its place in the list.
  ASSERT_EQ(cut.size(), 1u);
  const auto [area, centroid] = face_props(lower, cut[0]);
  EXPECT_NEAR(area, 4.0, 1e-9);
  EXPECT_NEAR(centroid.z, 0.0, 1e-9);
  // The normal of the cut face points up, out of the kept lower half.
  EXPECT_GT(lower.face(cut[0]).normal_at(centroid).z, 0.99);
}

TEST(SolidBelowPlane, FrameAboveKeepsAllAndBelowKeepsNothing) {
  const topo::Solid cube = support::box({-1, -1, -1}, {1, 1, 1});
  const auto above = half_space(cube, Frame{{0.3, -0.2, 5.0}});
  ASSERT_TRUE(above.has_value()) << above.error();
  ASSERT_TRUE(above->has_value());
  EXPECT_NEAR(mass_props(**above).volume, 8.0, 1e-9);

  const auto below = half_space(cube, Frame{{0.3, -0.2, -5.0}});
  ASSERT_TRUE(below.has_value()) << below.error();
  // Keeping nothing is a valid answer: the call succeeds and the solid is absent.
  EXPECT_FALSE(below->has_value());

  // A frame turned upside down keeps what lies above its origin.
  const auto flipped = half_space(cube, Frame::new_({0, 0, 0.5}, {0, 0, -1}, {1, 0, 0}));
  ASSERT_TRUE(flipped.has_value()) << flipped.error();
  ASSERT_TRUE(flipped->has_value());
  // With the frame's normal pointing down, the kept part runs from z = 0.5 to z = 1: 2 · 2 · 0.5 =
  // 2.
  EXPECT_NEAR(mass_props(**flipped).volume, 2.0, 1e-9);
  EXPECT_NEAR(math::BBox::of_points((**flipped).vertices).min.z, 0.5, 1e-9);
}

TEST(SolidBelowPlane, SolidWithoutFacesGivesNone) {
  const auto r = half_space(topo::Solid{}, Frame{});
  ASSERT_TRUE(r.has_value());
  // A solid with no faces is treated like one that lies wholly above the plane, not as bad input.
  EXPECT_FALSE(r->has_value());
}

// Any plane through a box's centre halves it; every kept vertex lies on the negative side.
TEST(SolidBelowPlane, RandomPlanesThroughTheCentreHalveABox) {
  std::mt19937_64 rng(28);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  const Vec3 lo{2, -3, 1}, hi{5, 1, 3};
  const topo::Solid box = support::box(lo, hi);
  for (int i = 0; i < 6; ++i) {
    const Vec3 z = unit({u(rng), u(rng), u(rng)});
    const Frame f = Frame::new_((lo + hi) * 0.5, z, {u(rng), u(rng), u(rng)});
    SCOPED_TRACE(z.debug());
    const auto r = half_space(box, f);
    ASSERT_TRUE(r.has_value()) << r.error();
    ASSERT_TRUE(r->has_value());
    // The box measures 3 by 4 by 2, so its volume is 24 and half of it is 12, whatever the
    // direction of the plane.
    EXPECT_NEAR(mass_props(**r).volume, 12.0, 1e-8);
    EXPECT_LE(highest_above(**r, f), 1e-6);
  }
}

// The part of a sphere below a plane at height h from its centre: π(r + h)²(2r − h)/3.
TEST(SolidBelowPlane, SphereCapsAgainstTheClosedForm) {
  const double r = 2.0;
  const topo::Solid ball = support::sphere(r);
  for (const double h : {-1.2, 0.0, 0.7}) {
    SCOPED_TRACE(h);
    // The plane's origin is moved by h along its own normal, so h is its signed height from the
    // centre; a negative h keeps less than half of the ball.
    const Frame f = Frame::new_(unit({1, 2, 2}) * h, unit({1, 2, 2}), {1, 0, 0});
    const auto got = half_space(ball, f);
    ASSERT_TRUE(got.has_value()) << got.error();
    ASSERT_TRUE(got->has_value());
    // At h = 0 this is π · 4 · 4 / 3 = 16π/3, half of the full ball's 32π/3.
    const double want = PI * (r + h) * (r + h) * (2 * r - h) / 3.0;
    EXPECT_NEAR(mass_props(**got).volume, want, 1e-6 * want);
  }
}

}  // namespace
}  // namespace cadkernel::query
