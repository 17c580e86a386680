// Wrapping onto a cylinder: wrapped segments mapped back to the sketch plane, tool bodies against the
// volume of a wrapped region (area × (r_out² − r_in²) / 2R), embossed and debossed cylinders, wires, refusals.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/wrap.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/profiles.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::TWO_PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::wrap::wrap;
using cadkernel::ops::wrap::wrap_segment;
using cadkernel::ops::wrap::wrap_tool;
using cadkernel::ops::wrap::wrap_wire;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_valid;
using cadkernel::support::rectangle;
using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::topo::Solid;

namespace prim = cadkernel::ops::primitives;

// A frame with its axis tilted away from the world axes, for placements that hide no sign errors.
const Frame WRAP_TILTED = Frame::new_({3, -1, 2}, {1, 2, 2}, {0, 1, 0});

// The wrap map written out: sketch (x, y) on radius r.
Vec3 wrapped(const Frame& f, double big_r, double r, Vec2 p) {
  // The angle comes from big_r, not from r: x = 10 with big_r = 20 is 0.5 rad at any radius, so on
  // r = 21 the wrapped length is 10.5.
  const double a = p.x / big_r;
  return f.o + r * (std::cos(a) * f.x + std::sin(a) * f.y) + p.y * f.z;
}

// A space point back in the sketch plane as (angle × R, height) and its distance from the axis.
struct Unwrapped {
  // The x here is an arc length measured at big_r, whatever the point's own radius, so it compares
  // directly with sketch coordinates.
  Vec2 p;
  double radius;
};
// Inverse of wrapped() for sketch x within half a turn either way. atan2 yields angles from −π to
// π, so an x beyond ±π·big_r would come back one turn off; with big_r = 20 that limit is about
// 62.8.
Unwrapped wrap_back(const Frame& f, double big_r, Vec3 q) {
  const Vec3 d = q - f.o;
  const double x = d.dot(f.x), y = d.dot(f.y);
  return {{std::atan2(y, x) * big_r, d.dot(f.z)}, std::hypot(x, y)};
}

// Distance of a sketch point from a segment, measured on the segment's own geometry.
double off_segment(const Seg2& s, Vec2 p) {
  if (const auto* l = s.as<Seg2::Line>()) {
    const Vec2 d = l->end - l->start;
    // Clamping t measures points past either end to that end point, so a curve that overshoots its
    // segment is noticed. The segment must not have zero length, as d·d is the divisor.
    const double t = std::clamp((p - l->start).dot(d) / d.dot(d), 0.0, 1.0);
    return (l->start + t * d - p).length();
  }
  // This measures to the full circle and ignores the swept range; the end points are compared
  // separately in the segment test.
  if (const auto* a = s.as<Seg2::Arc>()) return std::fabs((p - a->centre).length() - a->radius);
  // Whatever is neither a line nor an arc has to be a spline, as the pointer is used directly. Its
  // curve lives in space, so the sketch point is lifted to z = 0.
  const auto& c = s.as<Seg2::Spline>()->s->curve;
  const Vec3 q{p.x, p.y, 0.0};
  return c.point(c.closest_param(q)).distance(q);
}

// A rational quadratic S-curve from (0, 0) to (12, 4).
Seg2 s_curve() {
  // Five control points of degree 2 take 5 + 2 + 1 = 8 knots. The triple end knots make the curve
  // start and end on the outer control points, and the unequal weights make it truly rational.
  const Vec2 ctrl[] = {{0, 0}, {4, -3}, {6, 2}, {8, 7}, {12, 4}};
  return Seg2::spline(*cadkernel::profile::Spline2::new_(2, {0, 0, 0, 0.4, 0.6, 1, 1, 1}, ctrl, {1, 2, 0.5, 1, 1}));
}

TEST(WrapSegment, StraightArcAndFittedCurvesLieOnTheirSegments) {
  // The two radii differ so that using one in place of the other shows up.
  const double big_r = 20.0, r = 23.0;
  const struct {
    const char* what;
    // The expected form depends on the segment. Along the axis it stays a straight line of degree
    // 1; around the axis it is a circular arc, exact as a rational quadratic. A slanted line
    // becomes a helix, which no rational curve represents exactly, so it is fitted with a plain
    // cubic, as are the arcs and the spline.
    Seg2 seg;
    std::size_t degree;  // 0: not checked
    bool rational;
  } cases[] = {
      {"along the axis", Seg2::line({4, 1}, {4, 9}), 1, false},
      {"around the axis", Seg2::line({-3, 2}, {11, 2}), 2, true},
      {"around the axis, backwards", Seg2::line({11, 2}, {-3, 2}), 2, true},
      {"slanted", Seg2::line({0, 0}, {10, 5}), 3, false},
      {"steep slant over most of a turn", Seg2::line({-50, -3}, {60, 40}), 3, false},
      {"arc", Seg2::arc({5, 5}, 4, 0.3, 2.5), 3, false},
      {"clockwise arc", Seg2::arc({-5, 0}, 2, 1.0, -3.0), 3, false},
      {"rational spline", s_curve(), 3, false},
  };
  for (const Frame& f : {Frame{}, WRAP_TILTED}) {
    for (const auto& c : cases) {
      const auto curve = wrap_segment(c.seg, f, big_r, r);
      ASSERT_TRUE(curve.has_value()) << c.what << ": " << curve.error();
      EXPECT_EQ(curve->degree, c.degree) << c.what;
      // Weights within 1e-12 of 1 count as non-rational.
      const bool rational = std::any_of(curve->weights.begin(), curve->weights.end(),
                                        [](double w) { return std::fabs(w - 1.0) > 1e-12; });
      EXPECT_EQ(rational, c.rational) << c.what;
      // The ends are held to 1e-9, tighter than the 1e-6 allowed along a fitted curve, because
      // neighbouring segments of a loop meet there.
      EXPECT_LT(curve->point(curve->t0()).distance(wrapped(f, big_r, r, c.seg.eval(0))), 1e-9) << c.what;
      EXPECT_LT(curve->point(curve->t1()).distance(wrapped(f, big_r, r, c.seg.eval(1))), 1e-9) << c.what;
      // Every point of the curve, unwrapped, lies on the segment at radius r; every point of the helix (the
      // wrapped segment) lies on the curve.
      for (int i = 0; i <= 200; ++i) {
        // The same s need not give the same point on the curve and on the segment, so both
        // directions go by nearest distance. The first catches a curve that strays, the second one
        // that leaves out part of the segment.
        const double s = i / 200.0;
        const auto back = wrap_back(f, big_r, curve->point(curve->t0() + s * (curve->t1() - curve->t0())));
        EXPECT_NEAR(back.radius, r, 1e-6) << c.what << " at " << s;
        EXPECT_LT(off_segment(c.seg, back.p), 1e-6) << c.what << " at " << s;
        const Vec3 q = wrapped(f, big_r, r, c.seg.eval(s));
        EXPECT_LT(curve->point(curve->closest_param(q)).distance(q), 1e-6) << c.what << " at " << s;
      }
    }
  }
  const auto refused = wrap_segment(Seg2::line({0, 0}, {1, 1}), Frame{{0, NAN, 0}}, big_r, r);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::invalid_input("placement frame is not finite"));
}

TEST(WrapTool, RectangleSpansItsAngleBetweenTheRadiiWithTaggedFaces) {
  const Profile rect = rectangle(Frame{}, {0, 5}, {10, 10}, {10, 11, 12, 13});
  for (const Frame& f : {Frame{}, WRAP_TILTED}) {
    const auto tool = wrap_tool(rect, f, 20.0, 19.9, 21.0);
    ASSERT_TRUE(tool.has_value()) << tool.error();
    expect_valid(*tool, "rectangle tool");
    // The area is 10 × 5 = 50, so the volume is 50 · (21² − 19.9²) / (2 · 20) = 50 · 44.99 / 40 =
    // 56.2375.
    EXPECT_NEAR(volume(*tool), 56.2375, 1e-9 * 56.2375);
    // Face order matters below: the four sides come first with the tags of their segments, then
    // the outer face with tag 2 and the inner one with tag 1.
    EXPECT_EQ(tags_of(*tool), (std::vector<std::uint64_t>{10, 11, 12, 13, 2, 1}));
    ASSERT_EQ(tool->vertices.size(), 8u);
    // The rectangle's x from 0 to 10 on radius 20 must span angles 0 to 0.5.
    double lo = INFINITY, hi = -INFINITY;
    for (const Vec3& v : tool->vertices) {
      const auto back = wrap_back(f, 20.0, v);
      EXPECT_TRUE(std::fabs(back.radius - 19.9) < 1e-9 || std::fabs(back.radius - 21.0) < 1e-9) << back.radius;
      EXPECT_TRUE(std::fabs(back.p.y - 5.0) < 1e-9 || std::fabs(back.p.y - 10.0) < 1e-9) << back.p.y;
      lo = std::min(lo, back.p.x / 20.0);
      hi = std::max(hi, back.p.x / 20.0);
    }
    EXPECT_NEAR(lo, 0.0, 1e-12);
    EXPECT_NEAR(hi, 0.5, 1e-12);
    const auto* outer = tool->faces[4].surface.as<Surface::Cylinder>();
    const auto* inner = tool->faces[5].surface.as<Surface::Cylinder>();
    ASSERT_TRUE(outer && inner);
    EXPECT_EQ(outer->r, 21.0);
    EXPECT_EQ(inner->r, 19.9);
    // A cylinder's own normal points away from its axis. That is outward on the outer face, but on
    // the inner face it points into the material, so that face is reversed.
    EXPECT_FALSE(tool->faces[4].reversed);
    EXPECT_TRUE(tool->faces[5].reversed);
  }
}

// Any region wraps into area × (r_out² − r_in²) / 2R: circles cut into half arcs, holes, slanted sides.
TEST(WrapTool, VolumeOfAnyWrappedRegion) {
  const auto make = [](std::vector<Seg2> outer, std::vector<std::vector<Seg2>> holes) {
    auto p = Profile::new_(Frame{}, std::move(outer), std::move(holes));
    EXPECT_TRUE(p.has_value()) << p.error();
    return *p;
  };
  const struct {
    const char* what;
    Profile p;
    // Worked out by hand: a disc of radius 3 less a 2 × 2 square; base 8 times height 5; a 10 × 2
    // rectangle plus two half discs of radius 1.
    double area;
  } cases[] = {
      {"disc with a square hole",
       make({Seg2::arc({5, 5}, 3, 0, TWO_PI)},
            {{Seg2::line({4, 4}, {4, 6}), Seg2::line({4, 6}, {6, 6}), Seg2::line({6, 6}, {6, 4}), Seg2::line({6, 4}, {4, 4})}}),
       9 * PI - 4},
      {"parallelogram", make({Seg2::line({0, 0}, {8, 0}), Seg2::line({8, 0}, {12, 5}), Seg2::line({12, 5}, {4, 5}),
                              Seg2::line({4, 5}, {0, 0})},
                             {}),
       40},
      {"slot", make({Seg2::line({0, 0}, {10, 0}), Seg2::arc({10, 1}, 1, -PI / 2, PI), Seg2::line({10, 2}, {0, 2}),
                     Seg2::arc({0, 1}, 1, PI / 2, PI)},
                    {}),
       20 + PI},
  };
  const double big_r = 15.0, r_in = 14.0, r_out = 16.5;
  // Cases alternate between frames: the NURBS side faces make each case slow to measure.
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    const auto& c = cases[i];
    const Frame f = i % 2 == 0 ? WRAP_TILTED : Frame{};
    const auto tool = wrap_tool(c.p, f, big_r, r_in, r_out);
    ASSERT_TRUE(tool.has_value()) << c.what << ": " << tool.error();
    expect_valid(*tool, c.what);
    // The radii give a factor of (272.25 − 196) / 30 ≈ 2.5417, so the parallelogram of area 40
    // wraps into about 101.67.
    const double v = c.area * (r_out * r_out - r_in * r_in) / (2.0 * big_r);
    // The tolerance is wider than for the rectangle because these regions have sides built on
    // fitted curves.
    EXPECT_NEAR(volume(*tool), v, 1e-6 * v) << c.what;
  }
}

TEST(WrapTool, Refusals) {
  const Profile rect = rectangle(Frame{}, {0, 5}, {10, 10});
  const std::string radii = "wrapping needs a positive radius and outer radius above the inner";
  const std::string wide = "the sketch is wider than the cylinder's circumference";
  // The width limit is 99 % of the circumference, about 124.41 for radius 20. A sketch of just
  // this width is refused, and one narrower by a factor of 1 − 1e-9 is accepted at the end of the
  // test.
  const double turn = 0.99 * TWO_PI * 20.0;
  // Radii and wall thickness are refused at 1e-6 already, not just at zero. The sketch from
  // −turn/2 to turn/2 shows that the limit applies to the full extent in x, not to the largest
  // distance from zero.
  const struct {
    Profile p;
    Frame f;
    double big_r, r_in, r_out;
    std::string text;
  } cases[] = {
      {rect, Frame{}, 1e-6, 19, 21, radii},
      {rect, Frame{}, NAN, 19, 21, radii},
      {rect, Frame{}, 20, 1e-6, 21, radii},
      {rect, Frame{}, 20, 19, 19 + 1e-6, radii},
      {rect, Frame{}, 20, 19, NAN, radii},
      {rect, Frame{{0, 0, INFINITY}}, 20, 19, 21, "placement frame is not finite"},
      {rectangle(Frame{}, {0, 0}, {turn, 5}), Frame{}, 20, 19, 21, wide},
      {rectangle(Frame{}, {-turn / 2, 0}, {turn / 2, 5}), Frame{}, 20, 19, 21, wide},
      {rectangle(Frame{}, {-turn, 0}, {turn, 5}), Frame{}, 20, 19, 21, wide},
  };
  for (const auto& c : cases) {
    const auto r = wrap_tool(c.p, c.f, c.big_r, c.r_in, c.r_out);
    ASSERT_FALSE(r.has_value()) << c.text;
    EXPECT_EQ(r.error(), Error::invalid_input(c.text));
  }
  const auto narrower = wrap_tool(rectangle(Frame{}, {0, 0}, {turn * (1 - 1e-9), 5}), Frame{}, 20, 19, 21);
  ASSERT_TRUE(narrower.has_value()) << narrower.error();
  expect_valid(*narrower, "just under the widest");
}

TEST(Wrap, EmbossAndDebossACylinder) {
  const Profile rect = rectangle(Frame{}, {0, 5}, {10, 10}, {10, 11, 12, 13});
  for (const Frame& f : {Frame{}, WRAP_TILTED}) {
    const auto can = prim::make_cylinder(f, 20.0, 20.0);
    ASSERT_TRUE(can.has_value());
    const double v = PI * 400.0 * 20.0;
    const auto embossed = wrap(*can, rect, f, false, 20.0, 1.0);
    ASSERT_TRUE(embossed.has_value()) << embossed.error();
    expect_valid(*embossed, "embossed");
    // Raising by 1 adds 50 · (21² − 20²) / 40 = 51.25.
    EXPECT_NEAR(volume(*embossed), v + 51.25, 1e-9 * v);
    // The literal total is independent of the formula for v, so a slip in v cannot hide.
    EXPECT_NEAR(volume(*embossed), 25183.991229, 1e-6);

    const auto debossed = wrap(*can, rect, f, true, 20.0, 2.0);
    ASSERT_TRUE(debossed.has_value()) << debossed.error();
    expect_valid(*debossed, "debossed");
    // Sinking by 2 removes 50 · (20² − 18²) / 40 = 95.
    EXPECT_NEAR(volume(*debossed), v - 95.0, 1e-9 * v);
    EXPECT_NEAR(volume(*debossed), 25037.741229, 1e-6);
    // The floor of the pocket has to lie at 20 − 2 = 18, with no vertex closer to the axis.
    double deepest = INFINITY;
    for (const Vec3& p : debossed->vertices) deepest = std::min(deepest, wrap_back(f, 20.0, p).radius);
    EXPECT_NEAR(deepest, 18.0, 1e-9);
  }
  for (const double h : {0.0, double(NAN), -1.0, 1e-6}) {
    // The body is empty, so the height has to be refused before the body plays a part.
    const auto r = wrap(Solid{}, rect, Frame{}, false, 20.0, h);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error(), Error::invalid_input("the wrap height must be positive"));
  }
}

// The side face of a rectangle touching the can's end lies in the end plane: a ruled NURBS face on a plane
// face. Either answer is fine as long as it is a clean one.
TEST(Wrap, RectangleTouchingTheEndFace) {
  const auto can = prim::make_cylinder(Frame{}, 20.0, 20.0);
  ASSERT_TRUE(can.has_value());
  for (const bool deboss : {false, true}) {
    // The can is 20 high: a rectangle starting at 0 touches its lower end, and one starting at 15
    // reaches 20, its upper end.
    for (const double y0 : {0.0, 15.0}) {
      const auto r = wrap(*can, rectangle(Frame{}, {0, y0}, {10, y0 + 5}), Frame{}, deboss, 20.0, 1.0);
      const std::string what = std::string(deboss ? "deboss" : "emboss") + " at " + std::to_string(y0);
      if (!r) {
        // A refusal is accepted here, but nothing cancels the operation, so that kind would be
        // wrong.
        EXPECT_NE(r.error().kind(), Error::Kind::Cancelled) << what;
        continue;
      }
      expect_valid(*r, what);
      // Half the angle of 0.5 rad, times the difference of squared radii, times the height 5: 0.25
      // · 41 · 5 = 51.25 raised, or 0.25 · 39 · 5 = 48.75 sunk.
      const double step = 0.25 * (deboss ? 400.0 - 361.0 : 441.0 - 400.0) * 5.0;
      EXPECT_NEAR(volume(*r), PI * 400.0 * 20.0 + (deboss ? -step : step), 1e-6 * 25000) << what;
    }
  }
}

TEST(WrapWire, EdgesOfTheWrappedLoop) {
  const Profile rect = rectangle(Frame{}, {0, 5}, {10, 10});
  const auto wire = wrap_wire(rect, WRAP_TILTED, 20.0);
  ASSERT_TRUE(wire.has_value()) << wire.error();
  EXPECT_EQ(wire->kind(), cadkernel::topo::BodyKind::Wire);
  ASSERT_EQ(wire->edges.size(), 4u);
  // Four vertices for four edges means that neighbouring edges share their corner instead of each
  // holding a copy.
  ASSERT_EQ(wire->vertices.size(), 4u);
  for (const Vec2 corner : {Vec2{0, 5}, Vec2{10, 5}, Vec2{10, 10}, Vec2{0, 10}}) {
    // The wire lies on the cylinder of radius 20 itself, so both radii are the same here. Corners
    // are looked up by position, leaving the vertex order open.
    const Vec3 p = wrapped(WRAP_TILTED, 20.0, 20.0, corner);
    EXPECT_TRUE(std::any_of(wire->vertices.begin(), wire->vertices.end(), [&](Vec3 v) { return v.distance(p) < 1e-9; }));
  }
  const auto refused = wrap_wire(rect, Frame{{NAN, 0, 0}}, 20.0);
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error(), Error::invalid_input("placement frame is not finite"));
}

}  // namespace
