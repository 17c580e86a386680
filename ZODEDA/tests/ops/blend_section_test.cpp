// Blend sections of single edges (traces, convexity, fillet centre and contact points, chamfer points,
// refusals) and the part of a tool behind a planar or cylindrical wall, against closed-form answers.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "blend_fixture.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::Blend;
using cadkernel::ops::blend::EdgeSection;
using cadkernel::ops::blend::behind_wall;
using cadkernel::ops::blend::section;
using cadkernel::profile::Seg2;
using cadkernel::support::expect_valid;
using cadkernel::support::volume;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;

namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;

using blend_fixture::box;
using blend_fixture::l_block;
using blend_fixture::edge_near;

Vec3 in_space(const EdgeSection& sec, Vec2 p) { return sec.frame.o + sec.frame.x * p.x + sec.frame.y * p.y; }

void expect_near3(Vec3 a, Vec3 b, const std::string& what) {
  EXPECT_LT((a - b).length(), 1e-9) << what << ": " << a.debug() << " vs " << b.debug();
}

// The 30 mm edge at x = 10, y = 20 of the box (0,0,0)-(10,20,30): the fillet's centre sits r inside both
// faces, the contact points r along each face, the back point r out along the bisector.
TEST(BlendSection, ConvexBoxEdgeFilletAndChamfer) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const std::size_t e = edge_near(b, {10, 20, 15});
  for (const double r : {0.5, 2.0, 4.0}) {
    const auto f = section(b, e, Blend::Fillet{r});
    ASSERT_TRUE(f.has_value()) << f.error().message();
    EXPECT_TRUE(f->convex);
    const double z = f->frame.o.z;
    expect_near3(in_space(*f, f->c), {10 - r, 20 - r, z}, "centre");
    // Which face is f0 is the solid's business; the contact points are the two feet, one on each face.
    const Vec3 q0 = in_space(*f, f->q0), q1 = in_space(*f, f->q1);
    const Vec3 on_x{10, 20 - r, z}, on_y{10 - r, 20, z};
    const bool x_first = (q0 - on_x).length() < 1e-9;
    expect_near3(q0, x_first ? on_x : on_y, "Q0");
    expect_near3(q1, x_first ? on_y : on_x, "Q1");
    expect_near3(in_space(*f, f->k), Vec3{10, 20, z} + Vec3{1, 1, 0} * (r / std::sqrt(2.0)), "K");
    ASSERT_EQ(f->segments.size(), 3u);
    const auto* arc = f->segments[0].as<Seg2::Arc>();
    ASSERT_NE(arc, nullptr);
    EXPECT_NEAR(std::abs(arc->sweep), PI / 2, 1e-12);
    // The arc bulges towards the edge: its middle lies r/√2 from the centre towards the corner.
    expect_near3(in_space(*f, f->segments[0].eval(0.5)),
                 Vec3{10 - r, 20 - r, z} + Vec3{1, 1, 0} * (r / std::sqrt(2.0)), "arc middle");

    const auto c = section(b, e, Blend::Chamfer{r});
    ASSERT_TRUE(c.has_value());
    EXPECT_TRUE(c->convex);
    const Vec3 c0 = in_space(*c, c->q0), c1 = in_space(*c, c->q1);
    expect_near3(c0, x_first ? on_x : on_y, "chamfer Q0");
    expect_near3(c1, x_first ? on_y : on_x, "chamfer Q1");
    ASSERT_NE(c->segments[0].as<Seg2::Line>(), nullptr);
  }
}

// The inside edge of an L block: concave, the centre and back point on the material side.
TEST(BlendSection, ConcaveEdgeOfAnLBlock) {
  const Solid l = l_block();
  const std::size_t e = edge_near(l, {10, 5, 10});
  const auto f = section(l, e, Blend::Fillet{2});
  ASSERT_TRUE(f.has_value()) << f.error().message();
  EXPECT_FALSE(f->convex);
  const Vec3 c = in_space(*f, f->c);
  EXPECT_NEAR(c.x, 12, 1e-9);
  EXPECT_NEAR(c.z, 12, 1e-9);
  const Vec3 k = in_space(*f, f->k);
  EXPECT_NEAR(k.x, 10 - std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(k.z, 10 - std::sqrt(2.0), 1e-9);
}

// A D-shaped prism: the straight edge where the flat face meets the half cylinder has a circular trace; the
// fillet centre lies r from the plane and R - r from the axis, nearest the edge.
TEST(BlendSection, PlaneMeetingACylinderAlongARuling) {
  const double R = 5;
  auto profile = cadkernel::profile::Profile::new_(
      Frame{}, {Seg2::line({R, 0}, {-R, 0}), Seg2::arc({0, 0}, R, PI, PI)}, {});
  ASSERT_TRUE(profile.has_value());
  const Solid d = *cadkernel::ops::sweep::extrude(*profile, 10);
  const std::size_t e = edge_near(d, {R, 0, 5});
  for (const double r : {0.5, 1.0, 2.0}) {
    const auto f = section(d, e, Blend::Fillet{r});
    ASSERT_TRUE(f.has_value()) << f.error().message();
    EXPECT_TRUE(f->convex);
    const Vec3 c = in_space(*f, f->c);
    EXPECT_NEAR(c.y, -r, 1e-9);
    EXPECT_NEAR(std::hypot(c.x, c.y), R - r, 1e-9);
    EXPECT_GT(c.x, 0);
    // One contact point on the cylinder, one on the plane.
    const Vec3 q0 = in_space(*f, f->q0), q1 = in_space(*f, f->q1);
    const double on_cyl = std::min(std::abs(std::hypot(q0.x, q0.y) - R), std::abs(std::hypot(q1.x, q1.y) - R));
    const double on_plane = std::min(std::abs(q0.y), std::abs(q1.y));
    EXPECT_LT(on_cyl, 1e-9);
    EXPECT_LT(on_plane, 1e-9);
    // The chamfer point on the circle lies at arc length r from the edge, not at chord length.
    const auto ch = section(d, e, Blend::Chamfer{r});
    ASSERT_TRUE(ch.has_value());
    const Vec3 a = in_space(*ch, ch->q0), b2 = in_space(*ch, ch->q1);
    const Vec3 on_circle = std::abs(a.y) > 1e-9 ? a : b2;
    EXPECT_NEAR(std::atan2(-on_circle.y, on_circle.x), r / R, 1e-12);
    EXPECT_NEAR(std::hypot(on_circle.x, on_circle.y), R, 1e-9);
  }
}

// The top rim of a cylinder: both traces are lines (cap radius and side ruling).
TEST(BlendSection, CylinderRimTracesAreLines) {
  const Solid c = *prim::make_cylinder(Frame{}, 5, 10);
  const std::size_t e = edge_near(c, {5, 0, 10});
  const auto f = section(c, e, Blend::Fillet{1});
  ASSERT_TRUE(f.has_value()) << f.error().message();
  EXPECT_TRUE(f->convex);
  using Line = cadkernel::geom::surface::Meridian::Line;
  EXPECT_TRUE(std::holds_alternative<Line>(f->s0.shape.kind));
  EXPECT_TRUE(std::holds_alternative<Line>(f->s1.shape.kind));
  const Vec3 centre = in_space(*f, f->c);
  EXPECT_NEAR(centre.z, 9, 1e-9);
  EXPECT_NEAR(std::hypot(centre.x, centre.y), 4, 1e-9);
}

// Nurbs edge with a zero tangent at its start on a box: refused by kind, never a NaN frame.
Solid box_with_stalled_edge(std::size_t& e) {
  Solid b = box({0, 0, 0}, {10, 20, 30});
  e = edge_near(b, {10, 20, 15});
  auto& edge = b.edges[e];
  const Vec3 p = edge.curve.eval(edge.t0), q = edge.curve.eval(edge.t1);
  const std::vector<Vec3> pts{p, p, q};
  auto nc = cadkernel::geom::nurbs::curve::NurbsCurve::polynomial(2, {0, 0, 0, 1, 1, 1}, pts);
  EXPECT_TRUE(nc.has_value());
  edge.curve = Curve::Nurbs{std::make_shared<const cadkernel::geom::nurbs::curve::NurbsCurve>(*nc)};
  edge.t0 = 0;
  edge.t1 = 1;
  return b;
}

TEST(BlendSection, Refusals) {
  struct Case {
    std::string name;
    Solid solid;
    std::size_t edge;
    std::string reason;
  };
  std::vector<Case> cases;
  {
    std::size_t e = 0;
    Solid b = box_with_stalled_edge(e);
    cases.push_back({"stalled nurbs edge", b, e, "only straight and circular edges are supported"});
  }
  for (const auto& c : cases) {
    const auto r = section(c.solid, c.edge, Blend::Fillet{1});
    ASSERT_FALSE(r.has_value()) << c.name;
    EXPECT_EQ(r.error().kind(), cadkernel::Error::Kind::InvalidInput) << c.name;
    EXPECT_EQ(r.error().message(), "cannot blend edge " + std::to_string(c.edge) + ": " + c.reason) << c.name;
  }
}

// The fit check: a radius wider than the 10 mm face fails at the middle of the edge.
TEST(BlendSection, FitCheckAtTheMiddleOfTheEdge) {
  const Solid b = box({0, 0, 0}, {10, 20, 30});
  const std::size_t e = edge_near(b, {10, 20, 15});
  const auto index = cadkernel::query::SolidIndex::new_(b);
  for (const auto& [r, fits] : std::vector<std::pair<double, bool>>{{2, true}, {10, true}, {11, false}}) {
    const auto sec = section(b, e, Blend::Fillet{r});
    ASSERT_TRUE(sec.has_value());
    const auto fit = cadkernel::ops::blend::fit_check(b, index, *sec, e);
    EXPECT_EQ(fit.has_value(), fits) << r;
    if (!fits) {
      EXPECT_EQ(fit.error().message(), "cannot blend edge " + std::to_string(e) + ": blend size exceeds the adjacent face");
    }
  }
}

Face face_on(Surface s) { return Face{std::move(s), {}, {}, 0, false}; }

// Planar wall x = 1 with outward normal -x: the part of the tool with x >= 1 whichever way the plane's
// frame faces; a tool wholly in front gives the empty part.
TEST(BehindWall, PlanarWallKeepsTheMaterialSide) {
  const Solid tool = box({0, 0, 0}, {2, 1, 1});
  for (const Vec3 z : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}}) {
    const std::vector<Face> faces{face_on(Surface::Plane{Frame::new_({1, 0, 0}, z, {0, 1, 0})})};
    const auto part = behind_wall(faces, tool, 0, {1, 0.5, 0.5}, {-1, 0, 0}, 0.5);
    ASSERT_TRUE(part.has_value()) << part.error().message();
    expect_valid(*part);
    EXPECT_NEAR(volume(*part), 1.0, 1e-12);
    for (const Vec3& v : part->vertices) EXPECT_GE(v.x, 1 - 1e-12);
  }
  const std::vector<Face> far{face_on(Surface::Plane{Frame::new_({5, 0, 0}, {1, 0, 0}, {0, 1, 0})})};
  const auto none = behind_wall(far, tool, 0, {5, 0, 0}, {-1, 0, 0}, 0.5);
  ASSERT_TRUE(none.has_value());
  EXPECT_TRUE(none->faces.empty());
}

// A box straddling a cylinder of radius 5 about z: inside for a boss wall, outside for a hole wall.
TEST(BehindWall, CylindricalWallBossAndHole) {
  const Solid tool = box({3, -1, 0}, {7, 1, 2});
  // ∫_{-1}^{1} (√(25 − y²) − 3) dy, times the height 2.
  const double inside = 2 * (std::sqrt(24.0) + 25 * std::asin(0.2) - 6);
  const std::vector<Face> faces{face_on(Surface::Cylinder{Frame{}, 5})};
  const auto boss = behind_wall(faces, tool, 0, {5, 0, 1}, {1, 0, 0}, 0.5);
  ASSERT_TRUE(boss.has_value()) << boss.error().message();
  expect_valid(*boss);
  EXPECT_NEAR(volume(*boss), inside, 1e-9 * inside);
  const auto hole = behind_wall(faces, tool, 0, {5, 0, 1}, {-1, 0, 0}, 0.5);
  ASSERT_TRUE(hole.has_value()) << hole.error().message();
  expect_valid(*hole);
  EXPECT_NEAR(volume(*hole), 16 - inside, 1e-9 * 16);
}

TEST(BehindWall, OtherSurfacesAreRefused) {
  const Solid tool = box({0, 0, 0}, {1, 1, 1});
  const std::vector<Face> faces{face_on(Surface::Cone{Frame{}, 1, 0.3}), face_on(Surface::Sphere{Frame{}, 2}),
                                face_on(Surface::Torus{Frame{}, 3, 1})};
  for (std::size_t i = 0; i < faces.size(); ++i) {
    const auto r = behind_wall(faces, tool, i, {1, 0, 0}, {1, 0, 0}, 0.5);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().message(), "the blend runs into a wall that is neither planar nor cylindrical");
  }
}

}  // namespace
