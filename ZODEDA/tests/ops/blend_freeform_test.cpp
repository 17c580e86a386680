// Fillets of the swept edges of a square swept along a planar cubic: the faces beside each edge are freeform,
// and the round face must lie on the rolling ball's pipe, worked out here from the path itself (its centre runs
// at the corner moved in by r on both sides, square to the path), meet both faces tangentially, and leave a valid
// body; where it cannot be built the refusal says why.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <numbers>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"
#include "support/spline_path.hpp"

namespace {

using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Seg2;
using cadkernel::support::random_uniform;
using cadkernel::support::SplinePath;
using cadkernel::topo::Solid;
using Nurbs = cadkernel::geom::surface::Surface::Nurbs;

// The path's point, unit tangent and right at the parameter whose square plane holds x (Newton from the
// closest point).
struct Station {
  Vec3 o, right;
};
Station station(const SplinePath& p, Vec3 x) {
  double t = p.path->closest_param(x);
  for (int i = 0; i < 30; ++i) {
    const auto d = p.path->derivs(2, t);
    t -= (x - d[0]).dot(d[1]) / ((x - d[0]).dot(d[2]) - d[1].dot(d[1]));
  }
  const auto d = p.path->derivs(1, t);
  return {d[0], Vec3{d[1].y, -d[1].x, 0} / std::hypot(d[1].x, d[1].y)};
}

// The profile's corner (right, up) = (dy, dz) of the square swept along p.
struct Corner {
  double dy, dz;
};

// The swept edge at the corner, found at the path's middle.
std::size_t edge_at_corner(const SplinePath& p, const Solid& body, Corner c) {
  const double mid = (p.path->t0() + p.path->t1()) / 2;
  const auto d = p.path->derivs(1, mid);
  const Vec3 right = Vec3{d[1].y, -d[1].x, 0} / std::hypot(d[1].x, d[1].y);
  const auto e = body.edge_at(d[0] + right * c.dy + Vec3{0, 0, c.dz});
  EXPECT_TRUE(e.has_value());
  return e.value_or(0);
}

// Points spread over each face the blend added to the body (those past its faces).
std::vector<Vec3> new_face_points(const Solid& body, const Solid& out) {
  std::vector<Vec3> points;
  for (std::size_t f = body.faces.size(); f < out.faces.size(); ++f) {
    const auto* nb = out.faces[f].surface.as<Nurbs>();
    if (!nb) {
      ADD_FAILURE() << "new face " << f << " is not freeform";
      continue;
    }
    const auto dom = nb->s->domain();
    for (int i = 0; i <= 120; ++i)
      for (int j = 0; j <= 6; ++j)
        points.push_back(nb->s->eval(dom.u.first + (dom.u.second - dom.u.first) * i / 120.0,
                                     dom.v.first + (dom.v.second - dom.v.first) * j / 6.0));
  }
  return points;
}

// A path of the survey's kind: through (0, 0) and four points 10 apart at random offsets within ±3.
SplinePath seeded_path(std::mt19937_64& rng) {
  std::vector<Vec3> through;
  for (int i = 0; i < 5; ++i) through.push_back({10.0 * i, i == 0 ? 0.0 : random_uniform(rng, -3, 3), 0});
  return SplinePath(through);
}

// The n-th corner set of the square of half side s: two corners on one face, then the two across from each
// other, then one.
std::vector<Corner> corner_set(int n, double s) {
  return n == 0   ? std::vector<Corner>{{s, -s}, {-s, -s}}
         : n == 1 ? std::vector<Corner>{{s, s}, {-s, -s}}
                  : std::vector<Corner>{{-s, s}};
}

// The new faces meet the old ones along their own curves, leaving no slivers: the body's volume comes out the
// same taken about the path's start and a point off its end, above and aside.
void expect_closed(const SplinePath& p, const Solid& out) {
  const double a = cadkernel::integrate::solid_integrals_about(out, p.points.front()).volume;
  const double b = cadkernel::integrate::solid_integrals_about(out, p.points.back() + Vec3{0, 5, 5}).volume;
  EXPECT_NEAR(a, b, 2e-11) << "slivers between the faces";
}

// Checks the filleted body against the pipes of the rounded corners: every new face lies within `near` of one
// pipe, and along every edge between a new face and an old one their normals agree.
void expect_rolled(const SplinePath& p, const Solid& body, const Solid& out, std::vector<Corner> corners, double r,
                   double near) {
  EXPECT_TRUE(cadkernel::topo::validate::check(out, false).empty());
  EXPECT_EQ(out.faces.size(), body.faces.size() + corners.size());
  double worst = 0;
  for (const Vec3 x : new_face_points(body, out)) {
    const Station st = station(p, x);
    const double y = (x - st.o).dot(st.right);
    double best = INFINITY;
    for (const Corner c : corners)
      best = std::min(
          best, std::abs(std::hypot(y - (c.dy - std::copysign(r, c.dy)), x.z - (c.dz - std::copysign(r, c.dz))) - r));
    worst = std::max(worst, best);
  }
  EXPECT_LE(worst, near) << "off the rolling ball's pipe";
  const auto uses = out.edge_faces();
  double turn = 0;
  for (std::size_t e = 0; e < out.edges.size(); ++e) {
    if (uses[e].size() != 2 || (uses[e][0].face < body.faces.size()) == (uses[e][1].face < body.faces.size())) continue;
    const auto& edge = out.edges[e];
    for (int i = 1; i < 16; ++i) {
      const Vec3 x = edge.curve.eval(edge.t0 + (edge.t1 - edge.t0) * i / 16.0);
      const Vec3 a = out.faces[uses[e][0].face].normal_at(x), b = out.faces[uses[e][1].face].normal_at(x);
      // A cap meets the round face square, not tangentially.
      if (std::abs(a.dot(b)) < 0.5) continue;
      turn = std::max(turn, std::atan2(a.cross(b).length(), a.dot(b)));
    }
  }
  EXPECT_LE(turn, 1e-6) << "the round face does not meet the faces tangentially";
}

// Seeded paths, sizes and corner sets: each filleted body lies on the pipes the path gives.
TEST(FreeformFillet, SweptSquareEdgesRollTheBall) {
  std::mt19937_64 rng(0xF11E7);
  for (int n = 0; n < 3; ++n) {
    const SplinePath p = seeded_path(rng);
    ASSERT_TRUE(p.path.has_value());
    const double s = random_uniform(rng, 1.5, std::clamp(p.bend / 3, 1.6, 3.0));
    // The last one wider than half the face: the ball stands out through the opposite faces, the fillet not.
    const double r = n < 2 ? random_uniform(rng, 0.3, 0.9 * s) : 1.6 * s;
    const auto body = p.sweep(cadkernel::support::centred_square(s));
    ASSERT_TRUE(body.has_value());
    const std::vector<Corner> corners = corner_set(n, s);
    std::vector<std::size_t> edges;
    for (const Corner c : corners) edges.push_back(edge_at_corner(p, *body, c));
    const auto out = cadkernel::ops::blend::fillet(*body, edges, r);
    ASSERT_TRUE(out.has_value()) << out.error().display();
    expect_rolled(p, *body, *out, corners, r, 2e-7);
    expect_closed(p, *out);
  }
}

// Chamfers of the same edges: every point of each new face lies on the bevel across its corner in the square
// plane through it, sy·(dy − y) + sz·(dz − z) = d between the faces (s· the corner's signs), and the body stays
// valid with one new face per edge.
TEST(FreeformChamfer, SweptSquareEdgesBevelEvenly) {
  std::mt19937_64 rng(0xC4A3F);
  for (int n = 0; n < 3; ++n) {
    const SplinePath p = seeded_path(rng);
    ASSERT_TRUE(p.path.has_value());
    const double s = random_uniform(rng, 1.5, std::clamp(p.bend / 3, 1.6, 3.0));
    const double d = random_uniform(rng, 0.2, 0.9 * s);
    const auto body = p.sweep(cadkernel::support::centred_square(s));
    ASSERT_TRUE(body.has_value());
    const std::vector<Corner> corners = corner_set(n, s);
    std::vector<std::size_t> edges;
    for (const Corner c : corners) edges.push_back(edge_at_corner(p, *body, c));
    const auto out = cadkernel::ops::blend::chamfer(*body, edges, d);
    ASSERT_TRUE(out.has_value()) << out.error().display();
    EXPECT_TRUE(cadkernel::topo::validate::check(*out, false).empty());
    ASSERT_EQ(out->faces.size(), body->faces.size() + corners.size());
    double worst = 0, outside = 0;
    for (const Vec3 x : new_face_points(*body, *out)) {
      const Station st = station(p, x);
      const double y = (x - st.o).dot(st.right);
      double best = INFINITY, past = INFINITY;
      for (const Corner c : corners) {
        const double a = std::copysign(1.0, c.dy) * (c.dy - y), b = std::copysign(1.0, c.dz) * (c.dz - x.z);
        if (std::abs(a + b - d) < best) best = std::abs(a + b - d), past = std::max({-a, -b, 0.0});
      }
      worst = std::max(worst, best);
      outside = std::max(outside, past);
    }
    EXPECT_LE(worst, 2e-7) << "off the bevel";
    EXPECT_LE(outside, 2e-7) << "past the faces beside the edge";
    expect_closed(p, *out);
  }
  // Two bevels crossing on the face they share are refused in the chamfer's words.
  std::mt19937_64 again(0xC4A3F);
  const SplinePath p = seeded_path(again);
  const auto body = p.sweep(cadkernel::support::centred_square(2));
  ASSERT_TRUE(body.has_value());
  const std::vector<std::size_t> edges{edge_at_corner(p, *body, {2, -2}), edge_at_corner(p, *body, {-2, -2})};
  const auto out = cadkernel::ops::blend::chamfer(*body, edges, 2.4);
  ASSERT_FALSE(out.has_value());
  EXPECT_NE(out.error().message().find("distance does not fit: the chamfer runs off a face beside the edge"),
            std::string::npos)
      << out.error().message();
}

// A tunnel swept along the path under the top face, which the bevel of a top edge would cut through or take whole:
// refused, not left with the tunnel's walls standing in what the blend took away.
TEST(FreeformChamfer, RefusedWhereTheBevelWouldCutAnotherFace) {
  std::mt19937_64 rng(0xC4A3F);
  const SplinePath p = seeded_path(rng);
  const auto bar = p.sweep(cadkernel::support::centred_square(2));
  const auto tunnel = p.sweep({Seg2::arc({1.25, 1.25}, 0.15, 0, 2 * std::numbers::pi)});
  ASSERT_TRUE(bar.has_value() && tunnel.has_value());
  const auto body = cadkernel::ops::boolean::subtract(*bar, *tunnel);
  ASSERT_TRUE(body.has_value()) << body.error().display();
  // Both top edges, the tunnel under one of their bevels (its centre 0.75 from both faces, the bevel 1.5 along them).
  const std::vector<std::size_t> edges{edge_at_corner(p, *body, {2, 2}), edge_at_corner(p, *body, {-2, 2})};
  const auto out = cadkernel::ops::blend::chamfer(*body, edges, 1.5);
  ASSERT_FALSE(out.has_value());
  EXPECT_NE(out.error().message().find("the chamfer would cut another face"), std::string::npos) << out.error().message();
  // Clear of the tunnel the same bevels are made.
  EXPECT_TRUE(cadkernel::ops::blend::chamfer(*body, edges, 0.4).has_value());
  // A tunnel wholly in what the bevel takes away.
  const auto deep = p.sweep({Seg2::arc({1.6, 1.6}, 0.15, 0, 2 * std::numbers::pi)});
  ASSERT_TRUE(deep.has_value());
  const auto hollow = cadkernel::ops::boolean::subtract(*bar, *deep);
  ASSERT_TRUE(hollow.has_value()) << hollow.error().display();
  const std::vector<std::size_t> over{edge_at_corner(p, *hollow, {2, 2}), edge_at_corner(p, *hollow, {-2, 2})};
  const auto cut = cadkernel::ops::blend::chamfer(*hollow, over, 1.5);
  ASSERT_FALSE(cut.has_value());
  EXPECT_NE(cut.error().message().find("the chamfer would cut another face"), std::string::npos) << cut.error().message();
  // And a fillet of the same edges.
  const auto rounded = cadkernel::ops::blend::fillet(*hollow, over, 1.5);
  ASSERT_FALSE(rounded.has_value());
  EXPECT_NE(rounded.error().message().find("the fillet would cut another face"), std::string::npos)
      << rounded.error().message();
}

const SplinePath& gentle() {
  static const SplinePath p({{0, 0, 0}, {10, -1.2, 0}, {20, 0.8, 0}, {30, -0.5, 0}, {40, 1.1, 0}});
  return p;
}

// The edges and radius the designer asked for, and the start of the sentence the refusal must hold.
struct Refusal {
  const char* what;
  std::vector<Seg2> profile;
  std::vector<Vec2> corners;  // (right, up) of the listed swept edges, or of a cap edge's middle
  double r;
  std::string says;
};

TEST(FreeformFillet, RefusesWhatItCannotRoll) {
  const double s = 2;
  // An L: the square with its upper right quarter cut away, whose inner corner at (0, 0) is concave.
  const std::vector<Seg2> ell{Seg2::line({-s, -s}, {s, -s}), Seg2::line({s, -s}, {s, 0}), Seg2::line({s, 0}, {0, 0}),
                              Seg2::line({0, 0}, {0, s}),   Seg2::line({0, s}, {-s, s}), Seg2::line({-s, s}, {-s, -s})};
  const auto square = cadkernel::support::centred_square(s);
  const std::vector<Refusal> cases{
      {"concave edge", ell, {{0, 0}}, 0.5, "this edge is concave: draw the round into the profile"},
      {"ball wider than the face", square, {{s, s}}, 2.5 * s, "radius does not fit"},
      {"two rounds crossing on one face", square, {{s, -s}, {-s, -s}}, 1.2 * s, "radius does not fit: the fillet runs off"},
  };
  for (const Refusal& c : cases) {
    const auto body = gentle().sweep(c.profile);
    ASSERT_TRUE(body.has_value()) << c.what;
    std::vector<std::size_t> edges;
    for (const Vec2 q : c.corners) edges.push_back(edge_at_corner(gentle(), *body, {q.x, q.y}));
    const auto out = cadkernel::ops::blend::fillet(*body, edges, c.r);
    ASSERT_FALSE(out.has_value()) << c.what;
    EXPECT_NE(out.error().message().find(c.says), std::string::npos) << c.what << ": " << out.error().message();
  }
}

// A swept edge listed with a cap edge at its corner is refused rather than rounded twice over one corner.
TEST(FreeformFillet, RefusesEdgesMeetingAtACorner) {
  const double s = 2;
  const auto body = gentle().sweep(cadkernel::support::centred_square(s));
  ASSERT_TRUE(body.has_value());
  const std::size_t swept = edge_at_corner(gentle(), *body, {s, s});
  const auto& e = body->edges[swept];
  // The other edges at its start vertex: on the start cap.
  std::vector<std::size_t> edges{swept};
  for (std::size_t i = 0; i < body->edges.size(); ++i)
    if (i != swept && (body->edges[i].v0 == e.v0 || body->edges[i].v1 == e.v0)) edges.push_back(i);
  ASSERT_EQ(edges.size(), 3u);
  const auto out = cadkernel::ops::blend::fillet(*body, std::vector<std::size_t>{edges[0], edges[1]}, 0.5);
  ASSERT_FALSE(out.has_value());
  EXPECT_NE(out.error().message().find("meeting at a corner"), std::string::npos) << out.error().message();
}

}  // namespace
