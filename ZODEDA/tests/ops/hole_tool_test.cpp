// Hole tools: refusals in their fixed order with their sentences, depths and volumes of drilled,
// counterbored and countersunk cutters against their closed forms, tags of the faces, validity.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::features::hole_lead_ins;
using cadkernel::ops::features::hole_tool_led;
using cadkernel::ops::features::HoleDepth;
using cadkernel::ops::features::HoleSpec;
using cadkernel::topo::Solid;
using cadkernel::math::PI;

// A blind hole of diameter `d` with the other four members empty. Tests that need a counterbore, a
// countersink or a tip angle set it on the result.
HoleSpec blind(double d, double depth) { return HoleSpec{d, HoleDepth::Blind{depth}, {}, {}, {}, {}}; }

// The deepest point of the tool along the frame's z axis.
double deepest(const Solid& s, const Frame& f) {
  // Starts below every number so that the first vertex always counts. Only vertices are measured,
  // so a drill point shows up through the vertex at its apex.
  double z = -INFINITY;
  for (const Vec3& v : s.vertices) z = std::max(z, (v - f.o).dot(f.z));
  return z;
}

TEST(HoleTool, RefusalsInOrder) {
  struct Case {
    HoleSpec spec;
    double reach;
    double lead_in;
    std::string text;
  };
  // Takes the spec by value and hands back the edited copy, which lets each row of the table
  // describe its spec in one expression.
  const auto with = [](HoleSpec s, auto edit) {
    edit(s);
    return s;
  };
  // Together with 1e-6 this probes the ends of the angle range: both values are refused, so the
  // limits themselves are outside it.
  const double near_pi = PI - 1e-6;
  // Many rows carry several faults, and the sentence expected shows which is checked first. In the
  // first row diameter, depth, reach and lead-in are all bad, and only the diameter is named. A
  // depth of -1 likewise gives way to a bad reach or lead-in. The counterbore as deep as its hole
  // is reported only when no countersink is present as well. NaN has rows of its own because every
  // ordered comparison with it is false.
  const std::vector<Case> cases = {
      {blind(1e-6, -1), -1, -1, "hole diameter must be a finite value > 0.000001, got 0.000001"},
      {blind(NAN, 1), 10, 0, "hole diameter must be a finite value > 0.000001, got NaN"},
      {blind(6, -1), INFINITY, -1, "hole tool reach must be a finite value > 0.000001, got inf"},
      {blind(6, -1), 10, -1e-9, "hole lead-in -0.000000001 must be 0 or more"},
      {blind(6, -1), 10, INFINITY, "hole lead-in inf must be 0 or more"},
      {blind(6, -1), 10, NAN, "hole lead-in NaN must be 0 or more"},
      {blind(6, 0), 10, 0, "hole depth must be a finite value > 0.000001, got 0"},
      {with(blind(6, 6), [](HoleSpec& s) { s.counterbore = {{11, 6}}, s.countersink = {{12, 1}}; }), 10, 0,
       "a hole has either a counterbore or a countersink"},
      {with(blind(6, 6), [](HoleSpec& s) { s.counterbore = {{11, 6}}; }), 10, 0,
       "counterbore 11 x 6 must be wider than the hole and shallower than it"},
      {with(blind(6, 8), [](HoleSpec& s) { s.counterbore = {{6, 2}}; }), 10, 0,
       "counterbore 6 x 2 must be wider than the hole and shallower than it"},
      {with(blind(6, 8), [](HoleSpec& s) { s.counterbore = {{8, 1e-6}}; }), 10, 0,
       "counterbore 8 x 0.000001 must be wider than the hole and shallower than it"},
      {with(blind(6, 8), [&](HoleSpec& s) { s.countersink = {{12, near_pi}}; }), 10, 0,
       "countersink 12 at 3.141591653589793 rad must be wider than the hole"},
      {with(blind(6, 8), [](HoleSpec& s) { s.countersink = {{5, 1}}; }), 10, 0,
       "countersink 5 at 1 rad must be wider than the hole"},
      {with(blind(6, 8), [&](HoleSpec& s) { s.tip_angle = near_pi; }), 10, 0,
       "drill point angle 3.141591653589793 rad out of range"},
      {with(blind(6, 8), [](HoleSpec& s) { s.tip_angle = 1e-6; }), 10, 0,
       "drill point angle 0.000001 rad out of range"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const auto& c = cases[i];
    const auto r = hole_tool_led(Frame{}, c.spec, c.reach, c.lead_in);
    // Must stop here on success, since there would be no error to read below.
    ASSERT_FALSE(r.has_value()) << i;
    EXPECT_EQ(r.error().display(), "invalid input: " + c.text) << i;
  }
}

TEST(HoleTool, ShapesMatchTheirClosedForms) {
  const double tip = 118.0 * PI / 180.0;
  // Height of the drill cone: radius 3 over the tangent of half the tip angle, 3 / tan 59° =
  // 1.8026. It comes on top of the hole depth of 10.
  const double point = 3.0 / std::tan(tip / 2.0);
  HoleSpec drilled = blind(6, 10);
  drilled.tip_angle = tip;
  HoleSpec bored = blind(6, 6.5);
  // The counterbore takes 6 of the 6.5 depth, leaving 0.5 of the narrow hole and hence the term 9
  // * 0.5 in its volume.
  bored.counterbore = {{11, 6}};
  HoleSpec sunk = blind(6, 10);
  // A right-angled cone narrowing from radius 6 to 3 is 3 high. Its volume is π * 3/3 * (36 + 18 +
  // 9) = 63π, and the hole below it keeps 10 - 3 = 7 of its depth.
  sunk.countersink = {{12, PI / 2}};
  HoleSpec through{6, HoleDepth::ThroughAll{}, {}, {}, {}, {}};
  struct Case {
    const char* what;
    HoleSpec spec;
    double lead_in;
    double depth;
    double volume;
  };
  // A lead-in extends the tool backwards from the frame's origin, so it adds volume but no depth:
  // "flat led" holds 11.5 of cylinder and still ends at 10. On the countersunk tool it has the
  // countersink's radius 6, giving 36 * 2. The through hole takes its depth from the reach of 25.
  // The -0.0 row shows that a negative zero passes as "0 or more".
  const std::vector<Case> cases = {
      {"drilled", drilled, 0.0, 10 + point, PI * 9 * (10 + point / 3)},
      {"flat", blind(6, 10), 0.0, 10, PI * 9 * 10},
      {"flat led", blind(6, 10), 1.5, 10, PI * 9 * 11.5},
      {"counterbored", bored, -0.0, 6.5, PI * (5.5 * 5.5 * 6 + 9 * 0.5)},
      {"countersunk", sunk, 0.0, 10, PI * (63 + 9 * 7)},
      {"countersunk led", sunk, 2.0, 10, PI * (36 * 2 + 63 + 9 * 7)},
      {"through", through, 1.0, 25, PI * 9 * 26},
  };
  // The z direction is given with length √2. The depths below come out right only if the frame
  // holds it at unit length.
  const Frame tilted = Frame::new_({4, 5, -6}, {0, -1, -1}, {1, 0, 0});
  for (const auto& c : cases)
    for (const Frame& f : {Frame{}, tilted}) {
      const auto s = hole_tool_led(f, c.spec, 25, c.lead_in);
      ASSERT_TRUE(s.has_value()) << c.what << ": " << s.error().display();
      expect_valid(*s, c.what);
      EXPECT_NEAR(deepest(*s, f), c.depth, 1e-12) << c.what;
      EXPECT_NEAR(volume(*s), c.volume, 1e-9 * c.volume) << c.what;
    }
  // Pins the closed forms themselves to plain numbers, since a slip in `point` would otherwise
  // change only the expected values of the table.
  EXPECT_NEAR(10 + point, 11.8026, 5e-5);
  EXPECT_NEAR(PI * 9 * (10 + point / 3), 299.732, 5e-4);
}

TEST(HoleTool, CountersinkConeKeepsItsTagWithALeadIn) {
  HoleSpec sunk = blind(6, 10);
  sunk.countersink = {{12, PI / 2}};
  // A lead-in adds a cylinder above the cone. Whatever it adds, the cone must stay 11 and the hole
  // wall 12.
  for (double lead_in : {0.0, 2.0}) {
    const auto s = hole_tool_led(Frame{}, sunk, 25, lead_in);
    ASSERT_TRUE(s.has_value());
    for (const auto& f : s->faces) {
      if (f.surface.as<Surface::Cone>()) {
        EXPECT_EQ(f.tag, 11u) << lead_in;
      }
      if (const auto* c = f.surface.as<Surface::Cylinder>()) {
        // Radius 3 is exactly half of diameter 6, so comparing with == is enough to tell the hole
        // wall from the wider lead-in cylinder, which has tag 15.
        EXPECT_EQ(f.tag, c->r == 3.0 ? 12u : 15u) << lead_in;
      }
    }
  }
}

TEST(HoleTool, PlainHoleTags) {
  HoleSpec drilled = blind(6, 10);
  drilled.tip_angle = 2.0;
  const auto s = hole_tool_led(Frame{}, drilled, 25, 1.0);
  ASSERT_TRUE(s.has_value());
  std::vector<std::uint64_t> tags;
  for (const auto& f : s->faces) tags.push_back(f.tag);
  // Compares the tags in face order, repeats included: two faces carry 11 and two carry 12. The
  // lead-in of 1 brings no tag of its own to a plain hole.
  EXPECT_EQ(tags, (std::vector<std::uint64_t>{10, 11, 11, 12, 12}));
}

TEST(HoleLeadIns, WalkOutOfTheMaterialThenHalfwayToTheNextBody) {
  namespace prim = cadkernel::ops::primitives;
  const Solid plate = *prim::make_box({-20, -20, -10}, {20, 20, 0});
  // Leaves a gap of 1 above the plate, and covers only x and y from -5 to 5.
  const Solid hover = *prim::make_box({-5, -5, 1}, {5, 5, 2});
  // Rests directly on the plate at z = 0, so there is no gap between the two.
  const Solid stacked = *prim::make_box({-20, -20, 0}, {20, 20, 4});
  // The z axis points down into the plate, so the lead-in runs upwards. y is negated to keep the
  // frame right-handed.
  const Frame top{{0, 0, 0}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  const Frame sunk{{0, 0, -3}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  // A hole of diameter 6 here reaches from 7 to 13 in x and y, clear of the hovering body.
  const Frame aside{{10, 10, -3}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  struct Case {
    const char* what;
    std::vector<Solid> bodies;
    std::vector<Frame> frames;
    double d;
    std::vector<double> want;
  };
  // The expected value is the way out of the material plus a clearance. With room above, that is a
  // quarter of the diameter: 1.5 for 6. Under the hovering body half the gap of 1 is smaller, so
  // it is 0.5, while a hole of diameter 1 needs just 0.25 and keeps it. In the stacked case the
  // way out runs from z = -3 to 4, which is 7, because the touching faces at z = 0 leave no gap to
  // stop in.
  const std::vector<Case> cases = {
      {"no frames", {plate}, {}, 6, {}},
      {"no bodies", {}, {top, sunk}, 6, {1.5, 1.5}},
      {"on top", {plate}, {top}, 6, {1.5}},
      {"sunk", {plate}, {sunk}, 6, {3 + 1.5}},
      {"sunk below a hovering body", {plate, hover}, {sunk, aside}, 6, {3 + 0.5, 3 + 1.5}},
      {"small hole below a hovering body", {plate, hover}, {sunk}, 1, {3 + 0.25}},
      {"through two stacked bodies", {plate, stacked}, {sunk}, 6, {7 + 1.5}},
  };
  for (const auto& c : cases) {
    const auto got = hole_lead_ins(c.bodies, c.frames, c.d);
    ASSERT_EQ(got.size(), c.want.size()) << c.what;
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.want[i], 1e-9) << c.what << " " << i;
  }
}

}  // namespace
