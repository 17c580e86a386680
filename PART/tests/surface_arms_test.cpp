// Sheets from sketches, sewing and thickening sheets, and derived bodies: the arms' refusals, where the
// sewn body lands in the body list, the sheets' face tags, the sides an extrude goes to, and revolved and
// lofted sheets measured against their closed forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/naming.hpp"
#include "named_box.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/part/naming.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::testing {
namespace {

using feature::FeatureKind;
using ombric_sketch::model::Sketch;

// Tags are listed in face order, so two equal lists mean the same faces in the same order. The
// tests use this to recognise a body in a result list without comparing geometry.
std::vector<std::uint64_t> surface_tags(const Solid& body) {
  std::vector<std::uint64_t> tags;
  for (const auto& f : body.faces) tags.push_back(f.tag);
  return tags;
}

// Evaluates one feature directly through compute, without adding it to the part or running a
// rebuild. Whatever the feature needs from earlier ones must therefore already be in the part's
// results, and the bodies it works on are passed in by the caller. The id matters where tags are
// derived from it, as in thickening.
std::expected<part::Eval, std::string> surface_eval(const part::Part& p, std::size_t index, FeatureKind kind,
                                                    const std::vector<Solid>& bodies = {}, std::uint64_t id = 40) {
  feature::Feature f;
  f.id = id;
  f.kind = std::move(kind);
  return p.compute(index, f, bodies, {}, cadkernel::control::Control{});
}

// A part whose first feature is a sketch on z = 0 holding a 4 by 3 rectangle (or nothing), built.
struct SurfaceSketchPart {
  part::Part part = part::Part::new_();
  std::uint64_t sketch = 0;
  // Ids of the four sides in drawing order; empty when nothing was drawn.
  std::vector<std::uint64_t> lines;

  // Computes only the sketch and stores its result by hand, so that a test can evaluate a
  // following feature at index 1 in isolation. The fields copied here stand for what a rebuild
  // would have left behind.
  explicit SurfaceSketchPart(bool drawn = true) {
    Sketch s;
    if (drawn) {
      // The lines run end to end and the last returns to the origin, which closes the loop and
      // gives the sketch its region.
      lines = {s.add_line(0, 0, 4, 0), s.add_line(4, 0, 4, 3), s.add_line(4, 3, 0, 3), s.add_line(0, 3, 0, 0)};
    }
    sketch = part.add("Sketch 1", FeatureKind::Sketch(s));
    const auto built = part.compute(0, part.state.features[0], {}, {}, cadkernel::control::Control{});
    part::FeatureResult r;
    r.feature_id = sketch;
    // A sketch makes no bodies, but the result still gets a real empty list, not a null pointer.
    r.bodies = std::make_shared<const std::vector<Solid>>();
    r.plane = bridge::frame_of(*built->plane);
    r.regions = built->regions;
    r.profile_edges = built->profile_edges;
    r.profile_problem = built->profile_problem;
    // Results are looked up by feature index, so this must be the first entry, matching
    // features[0].
    part.results.push_back(std::move(r));
  }
};

// A missing distance and missing curves share one message, so each cause is tried with the other
// input valid.
TEST(SurfaceExtrude, NeedsCurvesAndADistance) {
  const SurfaceSketchPart drawn;
  const std::string want = "a surface extrude needs curves and a non-zero distance";
  // 1e-7 of either sign already counts as zero. NaN and infinity are listed because a plain
  // "smaller than the tolerance" test would let both through.
  for (const double d : {0.0, 1e-7, -1e-7, std::numeric_limits<double>::quiet_NaN(),
                         std::numeric_limits<double>::infinity()}) {
    const auto got = surface_eval(drawn.part, 1, FeatureKind::SurfaceExtrude{drawn.sketch, d});
    ASSERT_FALSE(got) << d;
    EXPECT_EQ(got.error(), want) << d;
  }
  // The sketch exists and 5 is a usable distance, so only the lack of curves can cause this
  // refusal.
  const SurfaceSketchPart empty(false);
  const auto nothing = surface_eval(empty.part, 1, FeatureKind::SurfaceExtrude{empty.sketch, 5.0});
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error(), want);
}

// The sign of the distance picks the side of the sketch plane: 5 gives walls from z = 0 to 5, and
// -2 gives walls from z = -2 to 0.
TEST(SurfaceExtrude, WallsCarryTheirCurvesTagsOnTheSideOfTheDistance) {
  const SurfaceSketchPart p;
  for (const double d : {5.0, -2.0}) {
    const auto got = surface_eval(p.part, 1, FeatureKind::SurfaceExtrude{p.sketch, d});
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->tools.size(), 1u);
    EXPECT_EQ(got->tools[0].second, feature::Mode::NewBody);
    const Solid& sheet = got->tools[0].first;
    EXPECT_EQ(sheet.kind(), cadkernel::topo::BodyKind::Sheet);
    std::vector<std::uint64_t> tags;
    for (const auto& f : sheet.faces) tags.push_back(f.tag);
    // Sorting and removing repeats makes the comparison independent of face order and of how many
    // faces one curve yields.
    std::ranges::sort(tags);
    tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
    std::vector<std::uint64_t> want;
    // A wall's tag is its curve's id plus 10. The ids rise in drawing order, so this list is
    // already sorted like the other.
    for (const auto id : p.lines) want.push_back(id + 10);
    EXPECT_EQ(tags, want);
    // Starting from the infinities lets the first vertex set both bounds.
    double low = INFINITY;
    double high = -INFINITY;
    for (const auto& v : sheet.vertices) {
      low = std::min(low, v.z);
      high = std::max(high, v.z);
    }
    EXPECT_NEAR(low, std::min(0.0, d), 1e-9) << d;
    EXPECT_NEAR(high, std::max(0.0, d), 1e-9) << d;
    // The four walls are sewn along their shared vertical edges into one open tube.
    EXPECT_EQ(sheet.lumps().size(), 1u);
  }
}

// Regions are picked by key, so the test covers no key, a key taken from the built sketch, and a
// key that matches nothing.
TEST(PlanarSurface, PickedRegionsBecomeSheets) {
  const SurfaceSketchPart p;
  const auto none = surface_eval(p.part, 1, FeatureKind::PlanarSurface{p.sketch, {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), "no sketch region selected");

  const auto key = p.part.results[0].regions.at(0).key;
  const auto got = surface_eval(p.part, 1, FeatureKind::PlanarSurface{p.sketch, {key}});
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 1u);
  EXPECT_EQ(got->tools[0].first.faces.size(), 1u);
  EXPECT_EQ(got->tools[0].first.kind(), cadkernel::topo::BodyKind::Sheet);

  // No region answers to 999. The rectangle is the only region left, yet it isn't taken as a
  // substitute; the feature reports the lost reference.
  const auto gone = surface_eval(p.part, 1, FeatureKind::PlanarSurface{p.sketch, {region::RegionKey{{{999, 0}}}}});
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(),
            "reference lost: the sketch profile this feature used is gone, and no profile in the sketch clearly takes "
            "its place; pick the profile again");
}

// A unit square sheet at x..x+1 stamped by the feature, and the name of its face.
struct SurfaceSquare {
  Solid body;
  feature::FaceRef face;
};

// Builds the square from a closed chain of sides, then stamps it as if the given feature had made
// it, so that the returned face reference can be resolved on the returned body.
SurfaceSquare surface_square(double x, std::uint64_t feature) {
  const std::vector<cadkernel::profile::Seg2> sides{
      cadkernel::profile::Seg2::line({x, 0}, {x + 1, 0}), cadkernel::profile::Seg2::line({x + 1, 0}, {x + 1, 1}),
      cadkernel::profile::Seg2::line({x + 1, 1}, {x, 1}), cadkernel::profile::Seg2::line({x, 1}, {x, 0})};
  auto sheet = *cadkernel::ops::bodies::sheet_from_profile(
      *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, sides, {}));
  std::vector<std::uint64_t> local;
  SurfaceSquare out;
  out.body = part::stamp_new(feature, {}, std::move(sheet), 0, local);
  // The local tag can be read only after stamping, which fills the list. The reference pairs the
  // feature's id with this local tag, not with the tag the stamped face carries.
  out.face = {feature, local.at(0), {}};
  return out;
}

TEST(Sew, TheSewnBodyTakesThePlaceOfTheLowestPickedBody) {
  // Five squares of features 1 to 5; bodies 1 and 3 touch along x = 10, the others lie apart.
  const double at[] = {0.0, 9.0, 30.0, 10.0, 50.0};
  std::vector<SurfaceSquare> squares;
  std::vector<Solid> bodies;
  for (std::uint64_t b = 0; b < 5; ++b) {
    squares.push_back(surface_square(at[b], b + 1));
    bodies.push_back(squares.back().body);
  }
  const part::Part p = part::Part::new_();
  // The higher body is picked first on purpose: the result must land at index 1 because that is
  // the lowest index, not because of the picking order.
  const auto got = surface_eval(p, 0, FeatureKind::Sew{{squares[3].face, squares[1].face}}, bodies);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->bodies);
  const auto& out = *got->bodies;
  // Two of the five bodies become one, which leaves four. The last body moves from index 4 to 3,
  // since the hole at index 3 closes up.
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(surface_tags(out[0]), surface_tags(bodies[0]));
  // Sewing joins the squares along their edge but keeps them as two faces; the single lump shows
  // that they are connected.
  EXPECT_EQ(out[1].faces.size(), 2u);
  EXPECT_EQ(out[1].lumps().size(), 1u);
  EXPECT_EQ(surface_tags(out[2]), surface_tags(bodies[2]));
  EXPECT_EQ(surface_tags(out[3]), surface_tags(bodies[4]));
  // The sewn faces existed before, so none is reported as new.
  EXPECT_TRUE(got->new_tags.empty());

  // Two picks aren't enough if they lie on one body: it's the bodies that are counted, not the
  // faces.
  const auto same = surface_eval(p, 0, FeatureKind::Sew{{squares[3].face, squares[3].face}}, bodies);
  ASSERT_FALSE(same);
  EXPECT_EQ(same.error(), "sew needs faces on at least two different bodies");
}

// The sheet's body is replaced at its own index by the thickened solid, while other bodies pass
// through unchanged.
TEST(Thicken, OnlySheetsThickenAndAllTheirFacesAreNew) {
  const part::Part p = part::Part::new_();
  const auto box = named_box(1, {0, 0, 0}, {2, 2, 2});
  const auto solid = surface_eval(p, 0, FeatureKind::ThickenSheet{box.face(PZ), 1.0}, {box.body});
  ASSERT_FALSE(solid);
  EXPECT_EQ(solid.error(), box.face(PZ).display() + " is not on a sheet body");

  const auto square = surface_square(0.0, 7);
  const Solid& sheet = square.body;
  // The box comes first, so the sheet sits at index 1 and a result written to the wrong slot would
  // show.
  const std::vector<Solid> bodies{box.body, sheet};
  const auto got = surface_eval(p, 0, FeatureKind::ThickenSheet{square.face, 0.5}, bodies, 12);
  ASSERT_TRUE(got) << got.error();
  const auto& out = *got->bodies;
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(surface_tags(out[0]), surface_tags(box.body));
  EXPECT_EQ(out[1].kind(), cadkernel::topo::BodyKind::Solid);
  // The kernel's own result for the same sheet and thickness serves as the reference for face
  // count, order and tags.
  const auto thick = *cadkernel::ops::bodies::thicken_sheet(sheet, 0.5);
  ASSERT_EQ(got->new_tags.size(), thick.faces.size());
  for (std::size_t f = 0; f < thick.faces.size(); ++f) {
    // new_tags holds the kernel's plain tags, while the body's faces carry those tags salted with
    // the feature's id 12. The two lists run in the same face order.
    EXPECT_EQ(got->new_tags[f], thick.faces[f].tag);
    EXPECT_EQ(out[1].faces[f].tag, cadkernel::topo::naming::salted_tag(thick.faces[f].tag, 12));
  }
}

// The bodies come out as tools in their stored order, with their face tags unsalted.
TEST(Derived, TheSourceBodiesAreNewBodies) {
  const part::Part p = part::Part::new_();
  FeatureKind::Derived d;
  d.bodies = feature::Bodies::from({named_box(1, {0, 0, 0}, {1, 1, 1}).body, named_box(2, {2, 0, 0}, {3, 1, 1}).body});
  const auto got = surface_eval(p, 0, d);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->tools.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(surface_tags(got->tools[i].first), surface_tags(d.bodies.solids()[i]));
    EXPECT_EQ(got->tools[i].second, feature::Mode::NewBody);
  }
}


// A part of sketches built by its rebuild, each a polyline (closed when its first and last points meet) on the
// plane z = height.
struct SurfaceSections {
  part::Part part = part::Part::new_();
  std::vector<std::uint64_t> sketches;

  // n points give n - 1 lines, so a closed loop must repeat its first point at the end: the
  // rectangle takes five points for four lines.
  void add(double height, const std::vector<std::pair<double, double>>& points) {
    Sketch s;
    for (std::size_t i = 0; i + 1 < points.size(); ++i)
      s.add_line(points[i].first, points[i].second, points[i + 1].first, points[i + 1].second);
    // With the normal along z and the first axis along x, a sketch point (x, y) lies at (x, y,
    // height) in space.
    const auto plane = *ombric_sketch::plane::SketchPlane::new_({0, 0, height}, {0, 0, 1}, {1, 0, 0});
    sketches.push_back(part.add_sketch("", std::move(s), feature::Placement::Plane{plane}));
  }
  // The last feature's one new sheet after a rebuild, or its error.
  std::expected<Solid, std::string> built(FeatureKind kind) {
    // The feature stays in the part after the call, so each feature under test gets a
    // SurfaceSections of its own.
    part.add("", std::move(kind));
    const auto& results = part.rebuild();
    // A failed feature doesn't make the rebuild fail; its error sits in the status of its result
    // and is turned into the returned error here.
    if (const auto* e = std::get_if<part::Status::Error>(&results.back().status.value))
      return std::unexpected(e->message);
    const auto& bodies = *results.back().bodies;
    // Sketches add no bodies, so exactly one body means that the surface feature made it.
    if (bodies.size() != 1) return std::unexpected(std::string("not one body"));
    return bodies.front();
  }
};

// Sums the face areas, the first of the two values face_props returns. Each face counts once, not
// once per side.
double surface_area_of(const Solid& sheet) {
  double area = 0.0;
  for (std::size_t f = 0; f < sheet.faces.size(); ++f) area += cadkernel::query::face_props(sheet, f).first;
  return area;
}

TEST(SurfaceRevolve, AnOpenChainSweepsItsSurfaceOfRevolution) {
  // A line at x = 1 from y = 0 to 3 and a step in to x = 0.5, about the sketch's y axis.
  struct Case {
    double angle;
    double area;
  };
  const double pi = 3.141592653589793;
  // Both areas are the angle times 3.375: the band gives 1·3 and the ring (1 − 0.25)/2 = 0.375.
  // That is about 21.21 for the full turn and 5.30 for the quarter.
  for (const Case c : {Case{2.0 * pi, 2.0 * pi * (3.0 + 0.75 * 0.5)}, Case{pi / 2.0, pi / 2.0 * (3.0 + 0.375)}}) {
    SurfaceSections p;
    p.add(0.0, {{1, 0}, {1, 3}, {0.5, 3}});
    const auto sheet = p.built(FeatureKind::SurfaceRevolve{p.sketches[0], {{0, 0}, {0, 1}}, c.angle});
    ASSERT_TRUE(sheet) << sheet.error();
    // Even the full turn stays a sheet, because the open chain leaves the surface unclosed.
    EXPECT_EQ(sheet->kind(), cadkernel::topo::BodyKind::Sheet);
    // Area of the band and of the ring: 2·angle/2π·π·(r·h) and angle/2·(r1² − r0²).
    EXPECT_NEAR(surface_area_of(*sheet), c.area, 1e-6 * c.area) << c.angle;
    for (const auto& v : sheet->vertices) {
      // The axis is y, so the distance from it is taken in x and z. The chain's points lie only at
      // radius 1 and 0.5, and turning can't change that.
      const double r = std::hypot(v.x, v.z);
      EXPECT_TRUE(std::fabs(r - 1.0) < 1e-9 || std::fabs(r - 0.5) < 1e-9) << r;
      EXPECT_GE(v.y, -1e-9);
      EXPECT_LE(v.y, 3.0 + 1e-9);
    }
  }

  // The sketch must be a sketch, and the axis a direction.
  SurfaceSections p;
  p.add(0.0, {{1, 0}, {1, 3}});
  // The part holds a valid sketch, but the feature asks for id 999, which no feature has.
  const auto not_sketch = p.built(FeatureKind::SurfaceRevolve{999, {{0, 0}, {0, 1}}, pi});
  EXPECT_FALSE(not_sketch);
  SurfaceSections q;
  q.add(0.0, {{1, 0}, {1, 3}});
  // Sketch and angle are valid here; the all-zero axis gives nothing to turn about.
  EXPECT_FALSE(q.built(FeatureKind::SurfaceRevolve{q.sketches[0], {{0, 0}, {0, 0}}, pi}));
}

// Pappus: a segment of length L whose middle lies r from the axis sweeps θ·L·r when turned by θ. Random open
// polylines right of the sketch's y axis, turned by random angles.
TEST(SurfaceRevolve, SweptAreaFollowsPappusOverRandomPolylines) {
  // The fixed seed repeats the same polylines on every run with a given standard library.
  std::mt19937_64 rng(188);
  // x stays at 0.5 or more, so no point touches the axis, and the positive steps make y rise, so
  // the polyline can't cross itself. The angles stay below a full turn of about 6.283.
  std::uniform_real_distribution<double> x(0.5, 6.0), step(0.5, 3.0), turn(0.3, 6.2);
  for (int round = 0; round < 6; ++round) {
    std::vector<std::pair<double, double>> points;
    double y = 0.0;
    // Two, three or four points, thus one to three segments, each count coming up twice in the six
    // rounds.
    for (int k = 0; k < 2 + round % 3; ++k) {
      points.emplace_back(x(rng), y);
      y += step(rng);
    }
    const double angle = turn(rng);
    double want = 0.0;
    for (std::size_t k = 0; k + 1 < points.size(); ++k) {
      const auto [x0, y0] = points[k];
      const auto [x1, y1] = points[k + 1];
      // 0.5·(x0 + x1) is the middle's distance from the axis. A segment from (1, 0) to (3, 2) has
      // length 2.828 and middle radius 2, so it adds 5.657 times the angle.
      want += angle * std::hypot(x1 - x0, y1 - y0) * 0.5 * (x0 + x1);
    }
    SurfaceSections p;
    p.add(0.0, points);
    const auto sheet = p.built(FeatureKind::SurfaceRevolve{p.sketches[0], {{0, 0}, {0, 1}}, angle});
    ASSERT_TRUE(sheet) << round << ": " << sheet.error();
    EXPECT_NEAR(surface_area_of(*sheet), want, 1e-6 * want) << round;
  }
}

// Covers closed sections, open sections, a mix of both and a missing sketch. The sections are
// passed in the order they were added, which is also their order in height.
TEST(SurfaceLoft, SectionsAreSkinnedInOrder) {
  // Three equal 4 by 3 loops 5 apart: straight walls 10 high.
  SurfaceSections p;
  for (const double z : {0.0, 5.0, 10.0}) p.add(z, {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}});
  const auto tube = p.built(FeatureKind::SurfaceLoft{p.sketches});
  ASSERT_TRUE(tube) << tube.error();
  EXPECT_EQ(tube->kind(), cadkernel::topo::BodyKind::Sheet);
  // The loop is 14 around and the walls are 10 high. The total of 140 leaves no room for end caps,
  // which would add 12 each.
  EXPECT_NEAR(surface_area_of(*tube), 14.0 * 10.0, 1e-6 * 140.0);
  for (const auto& v : tube->vertices) {
    EXPECT_GE(v.z, -1e-9);
    EXPECT_LE(v.z, 10.0 + 1e-9);
  }

  // Two open lines 5 apart: a flat 4 by 5 strip.
  SurfaceSections strip;
  strip.add(0.0, {{0, 0}, {4, 0}});
  strip.add(5.0, {{0, 0}, {4, 0}});
  const auto flat = strip.built(FeatureKind::SurfaceLoft{strip.sketches});
  ASSERT_TRUE(flat) << flat.error();
  EXPECT_NEAR(surface_area_of(*flat), 20.0, 1e-9);

  // An open section among closed ones is the kernel's refusal; a section that is no sketch is named.
  SurfaceSections mixed;
  mixed.add(0.0, {{0, 0}, {4, 0}, {4, 3}, {0, 3}, {0, 0}});
  mixed.add(5.0, {{0, 0}, {4, 0}});
  const auto refused = mixed.built(FeatureKind::SurfaceLoft{mixed.sketches});
  ASSERT_FALSE(refused);
  // The kernel's words are searched for within the message, so text put around them doesn't
  // matter.
  EXPECT_NE(refused.error().find("loft chains must be all open or all closed"), std::string::npos) << refused.error();
  SurfaceSections missing;
  missing.add(0.0, {{0, 0}, {4, 0}});
  // One valid section doesn't make up for the other: id 999 belongs to no feature, so the whole
  // loft is refused.
  const auto no_sketch = missing.built(FeatureKind::SurfaceLoft{{missing.sketches[0], 999}});
  ASSERT_FALSE(no_sketch);
}

}  // namespace
}  // namespace ombric_part::testing
