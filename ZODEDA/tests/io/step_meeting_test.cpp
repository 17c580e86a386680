// STEP export of the geometry other readers evaluate for themselves: edges where two curved faces meet go out
// as cubics on both faces to the linear tolerance with the meeting's own tangents, and the rounded corners of a
// filleted box as spheres whose poles stay off the corner patch. Checked by reading the file back and by the
// read geometry's own distance to its faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "io/step_bodies.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace step_meeting {

using namespace cadkernel;
using geom::surface::Surface;
using io::step::StepAssembly;
using math::Frame;
using math::Vec3;

// The body written and read back, valid and of the same volume.
topo::Solid round_trip(const topo::Solid& body, const std::string& name) {
  const StepAssembly a = step_test::imported(step_test::exported(StepAssembly::part(name, {body})));
  EXPECT_EQ(a.products.size(), 1u) << name;
  if (a.products.size() != 1 || a.products[0].solids.size() != 1) return {};
  const topo::Solid& s = a.products[0].solids[0];
  EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{}) << name;
  const double v0 = support::volume(body);
  EXPECT_NEAR(support::volume(s), v0, 1e-9 * v0) << name;
  return s;
}

// The largest distance of 33 samples of every edge from either face it bounds, and of the edges' end tangents
// (as a sine) from the line where those faces meet.
struct Gaps {
  double point = 0.0;
  double tangent = 0.0;
};

Gaps edge_gaps(const topo::Solid& s) {
  Gaps g;
  const auto uses = s.edge_faces();
  for (std::size_t e = 0; e < s.edges.size(); ++e) {
    const topo::Edge& edge = s.edges[e];
    if (uses[e].size() != 2) continue;
    const Surface& a = s.faces[uses[e][0].face].surface;
    const Surface& b = s.faces[uses[e][1].face].surface;
    for (int i = 0; i <= 32; ++i) {
      const Vec3 q = edge.curve.eval(edge.t0 + (edge.t1 - edge.t0) * i / 32.0);
      g.point = std::max({g.point, std::abs(a.sdf(q)), std::abs(b.sdf(q))});
    }
    for (const double t : {edge.t0, edge.t1}) {
      const Vec3 q = edge.curve.eval(t);
      const auto na = a.grad(q), nb = b.grad(q);
      const Vec3 meet = na && nb ? na->cross(*nb) : Vec3{};
      if (meet.length() < 1e-3) continue;
      g.tangent = std::max(g.tangent, edge.curve.deriv(t).unit().cross(meet.unit()).length());
    }
  }
  return g;
}

// Two cylinders crossing off centre: their meeting is a quartic that a degree-1 chain through its marching
// points left up to 4e-6 off both faces.
TEST(StepMeeting, CrossingCylindersReadBackOnBothFaces) {
  std::mt19937_64 rng(0x57E9C0);
  for (int k = 0; k < 4; ++k) {
    const double big = support::random_uniform(rng, 4, 8), small = support::random_uniform(rng, 1, 0.8 * big);
    const double off = support::random_uniform(rng, 0, big - small - 0.2);
    const Vec3 axis = Vec3{1, support::random_uniform(rng, -0.3, 0.3), support::random_uniform(rng, -0.2, 0.2)}.unit();
    const std::string name = fmt::format("cylinders {} and {} off by {}", big, small, off);
    const auto upright = support::unwrap(ops::primitives::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}), big, 20));
    const auto across =
        support::unwrap(ops::primitives::make_cylinder(Frame::new_(Vec3{0, off, 1} - axis * 15, axis, {0, 0, 1}), small, 30));
    const auto body = support::unwrap(ops::boolean::union_(upright, across));
    const std::string text = step_test::exported(StepAssembly::part("pipes", {body}));
    EXPECT_EQ(text.find("POLYLINE_FORM"), std::string::npos) << name;
    EXPECT_NE(text.find("B_SPLINE_CURVE_WITH_KNOTS('',3,"), std::string::npos) << name;
    const topo::Solid back = round_trip(body, name);
    const Gaps g = edge_gaps(back);
    EXPECT_LE(g.point, 0.5 * tol::LINEAR) << name;
    EXPECT_LE(g.tangent, 1e-8) << name;
  }
}

// Every corner of a box filleted along all its edges is a ball patch about the direction out of the corner; the
// ball's poles lie at least 35° away from all of the patch's corners, so no pole sits on the patch.
TEST(StepMeeting, CornerBallsKeepTheirPolesOffThePatch) {
  const auto box = support::unwrap(ops::primitives::make_box({0, 0, 0}, {40, 30, 20}));
  std::vector<std::size_t> edges(box.edges.size());
  for (std::size_t e = 0; e < edges.size(); ++e) edges[e] = e;
  const auto body = support::unwrap(ops::blend::fillet(box, edges, 3));
  const topo::Solid back = round_trip(body, "rounded box");
  std::size_t balls = 0;
  for (const topo::Face& f : back.faces) {
    const auto* sphere = f.surface.as<Surface::Sphere>();
    if (!sphere) continue;
    ++balls;
    for (const auto& loop : f.loops)
      for (const topo::Coedge& c : loop) {
        const Vec3 v = (back.vertices[back.edges[c.edge].v0] - sphere->f.o).unit();
        EXPECT_LT(std::abs(v.dot(sphere->f.z)), std::cos(35 * math::PI / 180)) << "ball at " << sphere->f.o.debug();
      }
  }
  EXPECT_EQ(balls, 8u);
  EXPECT_LE(edge_gaps(back).point, 0.5 * tol::LINEAR);
}

}  // namespace step_meeting

}  // namespace
