// STEP export of the geometry other readers evaluate for themselves: edges where two curved faces meet go out
// as cubics on both faces to the linear tolerance with the meeting's own tangents (also through points where the
// faces touch), and the rounded corners of a filleted box as spheres whose poles stay off the corner patch; every
// analytic surface goes out in its own frame. Checked by reading the file back, by the written geometry's own
// distance to its faces, by closed forms and by the knot rules a B-spline entity must keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/step.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "io/step_bodies.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace step_meeting {

using namespace cadkernel;
using geom::curve::Curve;
using geom::curve::PolyCurve;
using geom::surface::Surface;
using io::step::StepAssembly;
using math::Frame;
using math::Vec3;

// The body written and read back, valid and of the same volume.
topo::Solid round_trip(const topo::Solid& body, const std::string& name) {
  const StepAssembly a = step_test::imported(step_test::exported(StepAssembly::part(name, {body})));
  EXPECT_EQ(a.products.size(), 1u) << name;
  EXPECT_EQ(a.products.empty() ? 0 : a.products[0].solids.size(), 1u) << name;
  if (a.products.size() != 1 || a.products[0].solids.size() != 1) return {};
  const topo::Solid& s = a.products[0].solids[0];
  EXPECT_EQ(topo::validate::check(s, false), std::vector<std::string>{}) << name;
  const double v0 = support::volume(body);
  EXPECT_NEAR(support::volume(s), v0, 1e-9 * v0) << name;
  return s;
}

// How far a written intersection edge may lie from either of its faces: well inside the linear tolerance.
constexpr double WRITTEN_GAP = 1e-2 * tol::LINEAR;

// The curve as the file has it: the reader gives a polyline between two faces their intersection to project
// onto, which another reader does not; here it runs straight between its points.
Curve as_written(const Curve& c) {
  const auto* poly = c.as<Curve::Poly>();
  if (!poly || !poly->c->on) return c;
  PolyCurve bare = *poly->c;
  bare.on.reset();
  return Curve::Poly{std::make_shared<const PolyCurve>(std::move(bare))};
}

// The largest distance of every written edge from either face it bounds, by the surfaces' own projection at 257
// parameters of each edge, and of the edges' end tangents (as a sine) from the line where those faces meet.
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
    const Curve curve = as_written(edge.curve);
    const Surface& a = s.faces[uses[e][0].face].surface;
    const Surface& b = s.faces[uses[e][1].face].surface;
    for (int i = 0; i <= 256; ++i) {
      const Vec3 q = curve.eval(edge.t0 + (edge.t1 - edge.t0) * i / 256.0);
      g.point = std::max({g.point, q.distance(a.project(q)), q.distance(b.project(q))});
    }
    for (const double t : {edge.t0, edge.t1}) {
      const Vec3 q = curve.eval(t);
      const auto na = a.grad(q), nb = b.grad(q);
      const Vec3 meet = na && nb ? na->cross(*nb) : Vec3{};
      if (meet.length() < 1e-3) continue;
      g.tangent = std::max(g.tangent, curve.deriv(t).unit().cross(meet.unit()).length());
    }
  }
  return g;
}

// The numbers of a parenthesised list "(a,b,c)" starting at text[at], and the position after it.
std::vector<std::string> items_at(const std::string& text, std::size_t& at) {
  std::vector<std::string> out;
  const std::size_t open = text.find('(', at), close = text.find(')', open);
  std::stringstream list(text.substr(open + 1, close - open - 1));
  for (std::string item; std::getline(list, item, ',');) out.push_back(item);
  at = close + 1;
  return out;
}

// Every plain B-spline curve entity keeps the knot rules: multiplicities summing to the control points plus the
// degree plus one, at most degree + 1 at the ends and degree inside, knots strictly increasing. Returns the
// largest degree met.
std::size_t expect_lawful_splines(const std::string& text) {
  const std::string key = "B_SPLINE_CURVE_WITH_KNOTS('',";
  std::size_t most = 0;
  for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at)) {
    at += key.size();
    const std::size_t degree = std::stoul(text.substr(at, text.find(',', at) - at));
    const auto points = items_at(text, at);
    const auto mults = items_at(text, at);
    const auto knots = items_at(text, at);
    most = std::max(most, degree);
    EXPECT_EQ(mults.size(), knots.size());
    if (mults.size() != knots.size()) continue;
    std::size_t sum = 0;
    for (std::size_t i = 0; i < mults.size(); ++i) {
      const std::size_t m = std::stoul(mults[i]);
      sum += m;
      EXPECT_LE(m, i == 0 || i + 1 == mults.size() ? degree + 1 : degree);
      if (i) {
        EXPECT_LT(std::stod(knots[i - 1]), std::stod(knots[i]));
      }
    }
    EXPECT_EQ(sum, points.size() + degree + 1);
    EXPECT_GT(points.size(), degree);
  }
  return most;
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
    const auto upright =
        support::unwrap(ops::primitives::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}), big, 20));
    const auto across = support::unwrap(
        ops::primitives::make_cylinder(Frame::new_(Vec3{0, off, 1} - axis * 15, axis, {0, 0, 1}), small, 30));
    const auto body = support::unwrap(ops::boolean::union_(upright, across));
    const std::string text = step_test::exported(StepAssembly::part("pipes", {body}));
    EXPECT_EQ(text.find("POLYLINE_FORM"), std::string::npos) << name;
    EXPECT_NE(text.find("B_SPLINE_CURVE_WITH_KNOTS('',3,"), std::string::npos) << name;
    EXPECT_EQ(expect_lawful_splines(text), 3u) << name;
    const topo::Solid back = round_trip(body, name);
    const Gaps g = edge_gaps(back);
    EXPECT_LE(g.point, WRITTEN_GAP) << name;
    EXPECT_LE(g.tangent, 1e-8) << name;
  }
}

// Files written before intersection edges went out as cubics have them as degree-1 chains through the marching
// points; the reader puts both faces' meeting back under such a chain, so the body reads back whole.
TEST(StepMeeting, EarlierChainsThroughTheMarchingPointsStillReadBack) {
  const auto upright =
      support::unwrap(ops::primitives::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}), 6, 20));
  const Vec3 axis = Vec3{1, 0.2, 0.1}.unit();
  const auto across =
      support::unwrap(ops::primitives::make_cylinder(Frame::new_(Vec3{0, 1.5, 1} - axis * 15, axis, {0, 0, 1}), 3, 30));
  const auto body = support::unwrap(ops::boolean::union_(upright, across));
  topo::Solid earlier = body;
  std::size_t chains = 0;
  for (topo::Edge& e : earlier.edges) {
    const auto* poly = e.curve.as<Curve::Poly>();
    if (!poly || !poly->c->on) continue;
    ++chains;
    std::vector<Vec3> pts;
    for (const double t : e.curve.sample(e.t0, e.t1, std::numeric_limits<double>::infinity(), topo::EDGE_SAMPLE_ANGLE))
      pts.push_back(e.curve.eval(t));
    auto bare = std::make_shared<const PolyCurve>(PolyCurve::new_(std::move(pts), false, std::nullopt));
    e.curve = Curve::Poly{bare};
    e.t0 = 0.0;
    e.t1 = bare->total();
  }
  EXPECT_GT(chains, 0u);
  const std::string text = step_test::exported(StepAssembly::part("earlier", {earlier}));
  EXPECT_NE(text.find("POLYLINE_FORM"), std::string::npos);
  const StepAssembly a = step_test::imported(text);
  ASSERT_EQ(a.products.size(), 1u);
  ASSERT_EQ(a.products[0].solids.size(), 1u);
  const topo::Solid& back = a.products[0].solids[0];
  EXPECT_EQ(topo::validate::check(back, false), std::vector<std::string>{});
  const double v0 = support::volume(body);
  EXPECT_NEAR(support::volume(back), v0, 1e-9 * v0);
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
  EXPECT_LE(edge_gaps(back).point, WRITTEN_GAP);
}

// The frame of every analytic surface of a, found with equal radii among those of b. Spheres whose poles sit
// elsewhere cover the same points, but another reader lays its seams and trims by the frame written.
void expect_frames_kept(const topo::Solid& a, const topo::Solid& b, const std::string& name) {
  auto same_frame = [](const Frame& f, const Frame& g, double size) {
    return f.o.distance(g.o) <= 1e-13 * size && f.z.distance(g.z) <= 1e-14 && f.x.distance(g.x) <= 1e-14;
  };
  auto same = [&](const Surface& s, const Surface& t) {
    if (s.kind.index() != t.kind.index()) return false;
    if (const auto* k = s.as<Surface::Cylinder>())
      return same_frame(k->f, t.as<Surface::Cylinder>()->f, 1 + k->f.o.length()) &&
             k->r == t.as<Surface::Cylinder>()->r;
    if (const auto* k = s.as<Surface::Cone>()) {
      const auto* m = t.as<Surface::Cone>();
      return same_frame(k->f, m->f, 1 + k->f.o.length()) && k->r == m->r && k->a == m->a;
    }
    if (const auto* k = s.as<Surface::Sphere>())
      return same_frame(k->f, t.as<Surface::Sphere>()->f, 1 + k->f.o.length()) && k->r == t.as<Surface::Sphere>()->r;
    if (const auto* k = s.as<Surface::Torus>()) {
      const auto* m = t.as<Surface::Torus>();
      return same_frame(k->f, m->f, 1 + k->f.o.length()) && k->major == m->major && k->minor == m->minor;
    }
    return true;
  };
  for (const topo::Face& f : a.faces) {
    if (f.surface.as<Surface::Plane>() || f.surface.as<Surface::Nurbs>()) continue;
    const bool found =
        std::any_of(b.faces.begin(), b.faces.end(), [&](const topo::Face& g) { return same(f.surface, g.surface); });
    EXPECT_TRUE(found) << name << ": no surface in the frame of face " << &f - a.faces.data();
  }
}

// Steiner's formula for a box whose edges and corners are all rounded by r: the inner box grown by a ball.
TEST(StepMeeting, RoundedBoxReadsBackWithItsBallsInTheirFrames) {
  std::mt19937_64 rng(0xB0C5);
  for (int k = 0; k < 3; ++k) {
    const Vec3 size{support::random_uniform(rng, 12, 40), support::random_uniform(rng, 12, 40),
                    support::random_uniform(rng, 12, 40)};
    const double r = support::random_uniform(rng, 0.5, 5);
    const std::string name = fmt::format("box {} rounded by {}", size.debug(), r);
    const auto box = support::unwrap(ops::primitives::make_box({0, 0, 0}, size));
    std::vector<std::size_t> edges(box.edges.size());
    for (std::size_t e = 0; e < edges.size(); ++e) edges[e] = e;
    const auto body = support::unwrap(ops::blend::fillet(box, edges, r));
    const double x = size.x - 2 * r, y = size.y - 2 * r, z = size.z - 2 * r;
    const double steiner =
        x * y * z + 2 * (x * y + y * z + z * x) * r + math::PI * (x + y + z) * r * r + 4.0 / 3.0 * math::PI * r * r * r;
    EXPECT_NEAR(support::volume(body), steiner, 1e-9 * steiner) << name;
    const std::string text = step_test::exported(StepAssembly::part("rounded", {body}));
    expect_lawful_splines(text);
    const topo::Solid back = round_trip(body, name);
    expect_frames_kept(body, back, name);
    expect_frames_kept(back, body, name);
    EXPECT_LE(edge_gaps(back).point, WRITTEN_GAP) << name;
  }
}

// Cylinders, cones, tori and balls turned every way: each surface reads back in the frame it was written in.
TEST(StepMeeting, AnalyticSurfacesKeepTheirFrames) {
  using profile::Seg2;
  std::mt19937_64 rng(0xF7A3E);
  for (int k = 0; k < 6; ++k) {
    const Vec3 o{support::random_uniform(rng, -50, 50), support::random_uniform(rng, -50, 50),
                 support::random_uniform(rng, -50, 50)};
    const Frame f = Frame::new_(o, support::random_direction(rng), support::random_direction(rng));
    const double r = support::random_uniform(rng, 1, 5);
    const std::vector<topo::Solid> bodies = {
        support::unwrap(ops::primitives::make_cylinder(f, r, 2 * r)),
        support::unwrap(ops::primitives::make_cone(f, r, 0.3 * r, 2 * r)),
        support::unwrap(ops::primitives::make_cone(f, 0.3 * r, r, 2 * r)),
        support::unwrap(ops::primitives::make_torus(f, 3 * r, r)),
        support::unwrap(ops::primitives::revolve_about_z(
            f, {Seg2::arc({0.0, 0.0}, r, -math::PI / 2, math::PI), Seg2::line({0.0, r}, {0.0, -r})})),
    };
    for (std::size_t b = 0; b < bodies.size(); ++b) {
      const std::string name = fmt::format("body {} in the frame about {}", b, f.z.debug());
      const topo::Solid back = round_trip(bodies[b], name);
      expect_frames_kept(bodies[b], back, name);
      expect_frames_kept(back, bodies[b], name);
    }
  }
}

// Two cylinders of one radius crossing at right angles meet in two ellipses in the planes x = ±z of their
// common frame, which cross where the cylinders touch: V = πR²(L1 + L2) − 16R³/3. The written edges stay in
// those planes, and end at the touching points along the ellipses' own tangents (x ± z)/√2. Near those points
// the faces cross at a vanishing angle, so a curve within WRITTEN_GAP of both may leave the ellipse by more: up
// to OFF_MEETING; the tangent there is a limit from further along.
constexpr double OFF_MEETING = 1e-1 * tol::LINEAR;

TEST(StepMeeting, EqualCylindersMeetThroughTheirTouchingPoints) {
  std::mt19937_64 rng(0x57E1A);
  for (int k = 0; k < 3; ++k) {
    const double R = support::random_uniform(rng, 2, 8);
    const double l1 = support::random_uniform(rng, 3 * R, 6 * R), l2 = support::random_uniform(rng, 3 * R, 6 * R);
    const Vec3 o{support::random_uniform(rng, -20, 20), support::random_uniform(rng, -20, 20),
                 support::random_uniform(rng, -20, 20)};
    const Vec3 z = support::random_direction(rng), x = support::random_direction(rng);
    const Frame f = k == 0 ? Frame{o} : Frame::new_(o, z, x);
    const std::string name = fmt::format("cylinders r{} crossing about {}", R, f.z.debug());
    const auto upright =
        support::unwrap(ops::primitives::make_cylinder(Frame::new_(o - f.z * (l1 / 2), f.z, f.x), R, l1));
    const auto across =
        support::unwrap(ops::primitives::make_cylinder(Frame::new_(o - f.x * (l2 / 2), f.x, f.z), R, l2));
    const auto body = support::unwrap(ops::boolean::union_(upright, across));
    const double want = math::PI * R * R * (l1 + l2) - 16.0 / 3.0 * R * R * R;
    EXPECT_NEAR(support::volume(body), want, 1e-9 * want) << name;
    const std::string text = step_test::exported(StepAssembly::part("cross", {body}));
    EXPECT_EQ(text.find("POLYLINE_FORM"), std::string::npos) << name;
    expect_lawful_splines(text);
    const topo::Solid back = round_trip(body, name);
    EXPECT_NEAR(support::volume(back), want, 1e-9 * want) << name;
    EXPECT_LE(edge_gaps(back).point, WRITTEN_GAP) << name;
    std::size_t meetings = 0, touching_ends = 0;
    const auto uses = back.edge_faces();
    for (std::size_t e = 0; e < back.edges.size(); ++e) {
      const topo::Edge& edge = back.edges[e];
      if (uses[e].size() != 2) continue;
      const auto* a = back.faces[uses[e][0].face].surface.as<Surface::Cylinder>();
      const auto* b = back.faces[uses[e][1].face].surface.as<Surface::Cylinder>();
      if (!a || !b || std::abs(a->f.z.dot(b->f.z)) > 0.5) continue;
      ++meetings;
      const Curve curve = as_written(edge.curve);
      double off_plane = 0.0;
      for (int i = 0; i <= 256; ++i) {
        const Vec3 q = curve.eval(edge.t0 + (edge.t1 - edge.t0) * i / 256.0) - o;
        off_plane = std::max(off_plane, std::abs(std::abs(q.dot(f.x)) - std::abs(q.dot(f.z))) / std::sqrt(2.0));
      }
      EXPECT_LE(off_plane, OFF_MEETING) << name << ", edge " << e;
      // The ellipse x = σz is (σR sin θ, R cos θ, R sin θ) with tangent (σ cos θ, −sin θ, cos θ).
      for (const double t : {edge.t0, edge.t1}) {
        const Vec3 q = f.to_local(curve.eval(t));
        const Vec3 d = f.to_local(o + curve.deriv(t).unit());
        const double sigma = d.x * d.z > 0.0 ? 1.0 : -1.0, theta = std::atan2(q.z, q.y);
        const Vec3 along = Vec3{sigma * std::cos(theta), -std::sin(theta), std::cos(theta)}.unit();
        const bool touching = std::abs(std::abs(q.y) - R) < 1e-6;
        touching_ends += touching;
        EXPECT_LE(d.cross(along).length(), 1e-9) << name << ", edge " << e << " at " << q.debug();
      }
    }
    EXPECT_GE(meetings, 4u) << name;
    EXPECT_EQ(touching_ends, 8u) << name;  // four branches out of each touching point
  }
}

// A cylinder inside another's radius touching its wall from within: their meeting passes through the point where
// they touch, and still goes out on both faces.
TEST(StepMeeting, CylinderTouchingFromWithinReadsBackOnBothFaces) {
  std::mt19937_64 rng(0x70C4);
  for (int k = 0; k < 3; ++k) {
    const double big = support::random_uniform(rng, 4, 8), small = support::random_uniform(rng, 1, 0.8 * big);
    const std::string name = fmt::format("cylinder {} touching {} from within", small, big);
    const auto upright =
        support::unwrap(ops::primitives::make_cylinder(Frame::new_({0, 0, -10}, {0, 0, 1}, {1, 0, 0}), big, 20));
    const auto across = support::unwrap(
        ops::primitives::make_cylinder(Frame::new_({-15, big - small, 0}, {1, 0, 0}, {0, 0, 1}), small, 30));
    const auto r = ops::boolean::union_(upright, across);
    ASSERT_TRUE(r.has_value()) << name << ": " << r.error().display();
    const std::string text = step_test::exported(StepAssembly::part("touch", {*r}));
    EXPECT_EQ(text.find("POLYLINE_FORM"), std::string::npos) << name;
    expect_lawful_splines(text);
    const topo::Solid back = round_trip(*r, name);
    const Gaps g = edge_gaps(back);
    EXPECT_LE(g.point, WRITTEN_GAP) << name;
    EXPECT_LE(g.tangent, 1e-8) << name;
  }
}

// A ball through a post, off its axis: the post meets the ball in two curves of degree four, written on both faces with
// its own tangents, and the ball keeps its frame.
TEST(StepMeeting, BallOffAPostReadsBackOnBothFaces) {
  std::mt19937_64 rng(0xBA11);
  for (int k = 0; k < 4; ++k) {
    const double post = support::random_uniform(rng, 1, 4), ball = support::random_uniform(rng, 1.2 * post, 2.5 * post);
    const Vec3 centre{support::random_uniform(rng, -0.7, 0.7) * (ball - post), support::random_uniform(rng, -0.5, 0.5),
                      support::random_uniform(rng, -2, 2)};
    const std::string name = fmt::format("ball {} at {} through a post {}", ball, centre.debug(), post);
    const auto cylinder =
        support::unwrap(ops::primitives::make_cylinder(Frame::new_({0, 0, -15}, {0, 0, 1}, {1, 0, 0}), post, 30));
    const auto sphere = support::unwrap(ops::primitives::make_sphere(centre, ball));
    const auto body = support::unwrap(ops::boolean::union_(cylinder, sphere));
    const std::string text = step_test::exported(StepAssembly::part("knob", {body}));
    EXPECT_EQ(text.find("POLYLINE_FORM"), std::string::npos) << name;
    expect_lawful_splines(text);
    const topo::Solid back = round_trip(body, name);
    expect_frames_kept(body, back, name);
    const Gaps g = edge_gaps(back);
    EXPECT_LE(g.point, WRITTEN_GAP) << name;
    EXPECT_LE(g.tangent, 1e-8) << name;
  }
}

}  // namespace step_meeting

}  // namespace
