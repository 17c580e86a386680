// Paths and loft sections read from a part: sketches chained into paths and planes normal to them, stored path
// curves turned towards a point, and loft sections aligned and cut to matching edge counts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/query.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::part_paths_tests {
namespace {

using cadkernel::math::Vec3;
using feature::FeatureKind;
using ombric_sketch::plane::SketchPlane;
constexpr double PI = std::numbers::pi;

// The normal is +z and the x axis is the world's, so a sketch point (x, y) lies at (x, y, z) in
// space. The expected points below rely on this.
SketchPlane paths_at_height(double z) { return *SketchPlane::new_({0, 0, z}, {0, 0, 1}, {1, 0, 0}); }

// The callback draws into an empty sketch, which is then placed on the fixed plane at height z.
// Nothing is rebuilt explicitly here; callers do that before they read results.
std::uint64_t paths_sketch(part::Part& p, double z, const std::function<void(ombric_sketch::model::Sketch&)>& draw) {
  ombric_sketch::model::Sketch s;
  draw(s);
  return p.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{paths_at_height(z)}});
}

// A square with sides of 2 * half around the origin, turned by the given angle in radians. Its
// corners lie at half * sqrt(2) from the centre, the first at 45 degrees: half = 1 without a turn
// gives (1, 1), (-1, 1), (-1, -1), (1, -1), anticlockwise.
void paths_square(ombric_sketch::model::Sketch& s, double half, double turn = 0.0) {
  std::vector<std::pair<double, double>> c;
  for (int i = 0; i < 4; ++i) {
    const double a = turn + PI / 4 + i * PI / 2;
    c.emplace_back(half * std::sqrt(2.0) * std::cos(a), half * std::sqrt(2.0) * std::sin(a));
  }
  // The remainder joins the last corner to the first again, closing the outline.
  for (int i = 0; i < 4; ++i) s.add_line(c[i].first, c[i].second, c[(i + 1) % 4].first, c[(i + 1) % 4].second);
}

// Results are stored by position, not id, so the id is looked up first; it must belong to a
// feature of the part. The reference points into the part's own results, so fetch it again after a
// rebuild.
const part::FeatureResult& paths_result(const part::Part& p, std::uint64_t id) {
  return p.results[*p.index(id)];
}

TEST(PartPaths, SketchPathsAndPlanesNormalToThem) {
  auto p = part::Part::new_();
  // Drawn out of order: the open path runs (0,0) - (4,0) - (4,3) - (4,8).
  const auto path = paths_sketch(p, 1.0, [](auto& s) {
    s.add_line(4, 3, 4, 0);
    s.add_line(4, 8, 4, 3);
    s.add_line(0, 0, 4, 0);
  });
  const auto empty = paths_sketch(p, 0.0, [](auto&) {});
  const auto start = p.add("", FeatureKind::PathPlane{path, false});
  const auto end = p.add("", FeatureKind::PathPlane{path, true});
  p.rebuild();
  // The position just past the last feature, so that all the features added above come before it.
  const std::size_t at = p.state.features.size();

  // The path curve starts at the free end nearest the first curve's start: (4, 8), its far end.
  const auto curve = p.path_curve(at, path);
  // The first line drawn starts at (4, 3), which is 5 away from both free ends, so the expected
  // start (4, 8) also settles a tie.
  ASSERT_TRUE(curve) << curve.error();
  EXPECT_LT(curve->point(curve->t0()).distance({4, 8, 1}), 1e-12);
  EXPECT_LT(curve->point(curve->t1()).distance({0, 0, 1}), 1e-12);
  // A point given by the caller decides the direction instead: (0, 0, 0) is nearest the end at (0,
  // 0, 1), so the same path now runs the other way.
  const auto near_origin = p.path(at, path, {0, 0, 0});
  ASSERT_TRUE(near_origin);
  EXPECT_LT(near_origin->point(near_origin->t0()).distance({0, 0, 1}), 1e-12);

  const auto& s = paths_result(p, start);
  ASSERT_FALSE(s.error) << s.error->message;
  ASSERT_TRUE(s.plane);
  // The plane sits at the start of the path with its normal along the direction of travel: leaving
  // (4, 8) for (4, 3) gives -y.
  EXPECT_LT(s.plane->o.distance({4, 8, 1}), 1e-12);
  EXPECT_LT(s.plane->z.distance({0, -1, 0}), 1e-12);
  const auto& e = paths_result(p, end);
  ASSERT_FALSE(e.error) << e.error->message;
  EXPECT_LT(e.plane->o.distance({0, 0, 1}), 1e-12);
  // At the far end the normal still follows the travel, arriving at (0, 0) from (4, 0), hence -x
  // and not back into the path.
  EXPECT_LT(e.plane->z.distance({-1, 0, 0}), 1e-12);

  const auto chain = p.chain(at, path);
  ASSERT_TRUE(chain) << chain.error();
  EXPECT_EQ(chain->segments.size(), 3u);

  // The same empty sketch gives a different sentence from each of the three calls, and all three
  // are fixed here.
  const std::string label = p.feature_label(empty);
  EXPECT_EQ(p.path_curve(at, empty).error(), "sketch " + label + " has no curves; draw the path");
  EXPECT_EQ(p.path(at, empty, {}).error(), "path sketch " + label + ": the sketch has no curves");
  EXPECT_EQ(p.chain(at, empty).error(), "sketch " + label + ": the sketch has no curves");
  EXPECT_EQ(p.path_curve(at, start).error(), fmt::format("feature #{} is not a sketch", start));
}

// A feature such as a helix stores its own path curve. Asking for it near a point may reverse it
// but must not otherwise change it.
TEST(PartPaths, StoredPathCurvesTurnTowardsThePoint) {
  auto p = part::Part::new_();
  using A = feature::AxisRef;
  const feature::Placement xz{feature::Placement::Plane{*SketchPlane::new_({0, 0, 0}, {0, 1, 0}, {1, 0, 0})}};
  const feature::Placement yz{feature::Placement::Plane{*SketchPlane::new_({0, 0, 0}, {1, 0, 0}, {0, 1, 0})}};
  FeatureKind::Helix h;
  // The axis is the line where the two planes meet, here the z axis. Three turns at a pitch of 1
  // put the two ends 3 apart along it.
  h.axis = A{A::Planes{xz, yz}};
  h.radius = 2.0;
  h.pitch = 1.0;
  h.turns = 3.0;
  const auto helix = p.add("", h);
  p.rebuild();
  const auto& r = paths_result(p, helix);
  ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_TRUE(r.path);
  const Vec3 a = r.path->point(r.path->t0()), b = r.path->point(r.path->t1());
  const std::size_t at = p.state.features.size();
  const auto as_is = p.path(at, helix, a);
  ASSERT_TRUE(as_is);
  // Control points are compared exactly, because a path that already starts at the nearer end
  // should be returned without any arithmetic on it.
  EXPECT_EQ(as_is->ctrl, r.path->ctrl);
  const auto turned = p.path(at, helix, b);
  ASSERT_TRUE(turned);
  EXPECT_LT(turned->point(turned->t0()).distance(b), 1e-12);
  // Equally near both ends (halfway between them): the stored direction is kept.
  const Vec3 m = (a + b) / 2.0;
  // The tie must be exact for this case to mean anything; a rounding difference would make one end
  // nearer.
  ASSERT_EQ(a.distance(m), b.distance(m));
  EXPECT_EQ(p.path(at, helix, m)->ctrl, r.path->ctrl);
  EXPECT_EQ(p.path_curve(at, helix)->ctrl, r.path->ctrl);
}

// Collects loft sections for the tests: each added sketch is recorded with the key of its first
// region, in the order in which the loft runs through them.
struct LoftedPart {
  part::Part part = part::Part::new_();
  std::vector<feature::Section> sections;

  void add(double z, const std::function<void(ombric_sketch::model::Sketch&)>& draw) {
    const auto id = paths_sketch(part, z, draw);
    // Regions are found by the rebuild, so there is no key to read before it.
    part.rebuild();
    const auto& r = paths_result(part, id);
    EXPECT_FALSE(r.regions.empty());
    // The empty key stands in when there is no region, which avoids calling front() on an empty
    // list; the check above has already failed the test by then.
    sections.push_back({id, r.regions.empty() ? region::RegionKey{} : r.regions.front().key});
  }
  std::expected<std::vector<cadkernel::profile::Profile>, std::string> profiles() const {
    return part.loft_profiles(part.state.features.size(), sections);
  }
};

// The start of the first outer edge in sketch coordinates. The default frame leaves the section's
// height out, so starts from different heights can be compared directly.
cadkernel::math::Vec2 paths_first_start(const cadkernel::profile::Profile& p) {
  const auto c = p.outer.front().to_curve(cadkernel::math::Frame{});
  const Vec3 s = c.curve.eval(c.t0);
  return {s.x, s.y};
}

// Lofting needs sections with matching edges. The circle has no corners, so its start is moved to
// the direction of the square's first corner and both outlines are cut until their edge counts
// agree.
TEST(LoftSections, CircleToSquareStartsAtTheCornerAndMatchesEdges) {
  LoftedPart loft;
  loft.add(0.0, [](auto& s) { paths_square(s, 1.0); });
  loft.add(5.0, [](auto& s) { s.add_circle(0, 0, 1.5); });
  const auto got = loft.profiles();
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  EXPECT_EQ((*got)[0].outer.size(), (*got)[1].outer.size());
  // The circle's own start (angle 0) falls inside a side of the square: one more cut each.
  EXPECT_EQ((*got)[0].outer.size(), 5u);
  const auto corner = paths_first_start((*got)[0]);
  const auto cut = paths_first_start((*got)[1]);
  // The plain difference of two angles can be almost a full turn for nearly equal directions: 359
  // degrees apart really means 1. Taking the smaller way round corrects that.
  double turn = std::fabs(std::atan2(corner.y, corner.x) - std::atan2(cut.y, cut.x));
  turn = std::min(turn, 2 * PI - turn);
  // The circle's start may miss the corner's direction by up to half a degree, 2 * PI / 720, and
  // still pass.
  EXPECT_LE(turn, 2 * PI / 720 + 1e-12);
  EXPECT_NEAR(std::hypot(cut.x, cut.y), 1.5, 1e-9);

  // The loft feature skins them into one new body.
  loft.part.add("", FeatureKind::Loft{loft.sections, feature::Mode::NewBody});
  const auto& r = loft.part.rebuild().back();
  ASSERT_FALSE(r.error) << r.error->message;
  ASSERT_EQ(r.bodies->size(), 1u);
  EXPECT_GT(cadkernel::query::mass_props(r.bodies->front()).volume, 0.0);
}

// Sections that already agree must not be cut or turned: four edges each and the same starts as in
// the sketches.
TEST(LoftSections, EqualSquaresMakeAPrismAndKeepTheirStarts) {
  LoftedPart loft;
  loft.add(0.0, [](auto& s) { paths_square(s, 1.0); });
  loft.add(5.0, [](auto& s) { paths_square(s, 1.0); });
  const auto got = loft.profiles();
  ASSERT_TRUE(got) << got.error();
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& region = paths_result(loft.part, loft.sections[i].sketch).regions.front();
    // Parameter 0 is the start of the region's first edge, taken before any aligning.
    const auto s = region.outer.edges.front().curve.evaluate(0.0);
    const auto f = paths_first_start((*got)[i]);
    EXPECT_NEAR(f.x, s.x, 1e-12);
    EXPECT_NEAR(f.y, s.y, 1e-12);
    EXPECT_EQ((*got)[i].outer.size(), 4u);
  }
  loft.part.add("", FeatureKind::Loft{loft.sections, feature::Mode::NewBody});
  const auto& r = loft.part.rebuild().back();
  ASSERT_FALSE(r.error) << r.error->message;
  // The sides are 2 long, so the area is 4, and the height of 5 makes the volume 20.
  EXPECT_NEAR(cadkernel::query::mass_props(r.bodies->front()).volume, 4.0 * 5.0, 1e-6);
}

// The triangle has three edges and both squares four, so the first square sets the start direction
// for the rest, although it is the second section.
TEST(LoftSections, TheFirstSectionWithMostEdgesIsTheReference) {
  LoftedPart loft;
  loft.add(0.0, [](auto& s) {
    s.add_line(0, 2, -1.7, -1);
    s.add_line(-1.7, -1, 1.7, -1);
    s.add_line(1.7, -1, 0, 2);
  });
  loft.add(4.0, [](auto& s) { paths_square(s, 1.0, 0.3); });
  // The squares are turned 0.7 radians apart. That is just under an eighth of a turn (0.785), so
  // the nearest corner is clear: 0.7 away one way against 0.87 the other.
  loft.add(8.0, [](auto& s) { paths_square(s, 1.0, -0.4); });
  const auto got = loft.profiles();
  ASSERT_TRUE(got) << got.error();
  // The second section keeps its start; the third starts at its corner nearest in direction to it.
  const auto& second = paths_result(loft.part, loft.sections[1].sketch).regions.front().outer.edges;
  const auto r0 = second.front().curve.evaluate(0.0);
  const auto s1 = paths_first_start((*got)[1]);
  EXPECT_NEAR(s1.x, r0.x, 1e-12);
  EXPECT_NEAR(s1.y, r0.y, 1e-12);
  const double reference = std::atan2(r0.y, r0.x);
  const auto& third = paths_result(loft.part, loft.sections[2].sketch).regions.front().outer.edges;
  // Larger than any angle difference possible here, which is at most PI, so the first corner is
  // taken at once.
  double best = 10.0;
  cadkernel::math::Vec2 expected{};
  for (const auto& e : third) {
    const auto c = e.curve.evaluate(0.0);
    // remainder brings the difference into -PI to PI, so corners on either side of the jump in
    // atan2 are compared correctly.
    double d = std::fabs(std::remainder(std::atan2(c.y, c.x) - reference, 2 * PI));
    if (d < best) {
      best = d;
      expected = {c.x, c.y};
    }
  }
  const auto s2 = paths_first_start((*got)[2]);
  EXPECT_NEAR(s2.x, expected.x, 1e-12);
  EXPECT_NEAR(s2.y, expected.y, 1e-12);
  // The triangle has to be cut as well, so that all three sections end with the same number of
  // edges.
  EXPECT_EQ((*got)[0].outer.size(), (*got)[1].outer.size());
  EXPECT_EQ((*got)[1].outer.size(), (*got)[2].outer.size());
}

// Swapping the keys leaves each section pointing at its own sketch but with the other's region.
// The square and the circle are too different for one to take the other's place, so the call must
// fail rather than pick the one region there is.
TEST(LoftSections, AKeyThatMatchesNoRegionIsLost) {
  LoftedPart loft;
  loft.add(0.0, [](auto& s) { paths_square(s, 1.0); });
  loft.add(5.0, [](auto& s) { s.add_circle(0, 0, 1.0); });
  std::swap(loft.sections[0].region, loft.sections[1].region);
  EXPECT_EQ(loft.profiles().error(),
            "reference lost: the sketch profile this feature used is gone, and no profile in the sketch clearly "
            "takes its place");
}

}  // namespace
}  // namespace ombric_part::part_paths_tests
