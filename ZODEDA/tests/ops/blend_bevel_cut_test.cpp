// Chamfers of convex solids other than boxes (regular prisms, trapezoid prisms, frustums of squares) up to the
// size where a face between two chamfers closes or a chamfer reaches a far edge, and a hair past it: the solid cut
// by each edge's bevel half-space, its volume by brute force from the solid's corners alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/io/native.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/convex.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
using Halves = std::vector<std::pair<Vec3, double>>;

// A convex solid as the kernel built it, and as the hull of its corners: the face planes (unit n, n·x ≤ c), found
// by brute force over every three corners, and the edges where two of them share two corners.
struct Hull {
  std::string name;
  Solid solid;
  Halves planes;
  struct Edge {
    std::size_t f0, f1;
    Vec3 a, b;
  };
  std::vector<Edge> edges;
};

Hull hull_of(std::string name, Solid solid, const std::vector<Vec3>& corners) {
  Hull out{std::move(name), std::move(solid), {}, {}};
  const std::size_t k = corners.size();
  for (std::size_t i = 0; i < k; ++i)
    for (std::size_t j = i + 1; j < k; ++j)
      for (std::size_t l = j + 1; l < k; ++l) {
        const Vec3 n0 = (corners[j] - corners[i]).cross(corners[l] - corners[i]);
        if (n0.length() < 1e-9) continue;
        Vec3 n = n0.unit();
        double c = n.dot(corners[i]);
        double above = 0, below = 0;
        for (const Vec3 p : corners) {
          above = std::max(above, n.dot(p) - c);
          below = std::max(below, c - n.dot(p));
        }
        if (above > 1e-9 && below > 1e-9) continue;
        if (above > 1e-9) n = -n, c = -c;
        if (std::none_of(out.planes.begin(), out.planes.end(),
                         [&](const auto& q) { return q.first.distance(n) < 1e-9 && std::abs(q.second - c) < 1e-9; }))
          out.planes.push_back({n, c});
      }
  for (std::size_t f0 = 0; f0 < out.planes.size(); ++f0)
    for (std::size_t f1 = f0 + 1; f1 < out.planes.size(); ++f1) {
      std::vector<Vec3> on;
      for (const Vec3 p : corners)
        if (std::abs(out.planes[f0].first.dot(p) - out.planes[f0].second) < 1e-9 &&
            std::abs(out.planes[f1].first.dot(p) - out.planes[f1].second) < 1e-9)
          on.push_back(p);
      if (on.size() == 2) out.edges.push_back({f0, f1, on[0], on[1]});
    }
  return out;
}

// The hull cut by the bevel plane of each listed edge, d along both its faces from the edge (square to it).
Halves bevelled(const Hull& hull, const std::vector<std::size_t>& listed, double d) {
  Halves out = hull.planes;
  for (const std::size_t e : listed) {
    const auto& edge = hull.edges[e];
    const Vec3 n0 = hull.planes[edge.f0].first, n1 = hull.planes[edge.f1].first;
    // Into face 0, square to the edge: away from face 1's plane.
    const Vec3 into = (n1 - n0 * n0.dot(n1)).unit() * -1.0;
    const Vec3 n = (n0 + n1).unit();
    out.push_back({n, n.dot(edge.a + into * d)});
  }
  return out;
}

// The cut body's shape: by corner (those nearer than 1e-11 taken as one), the planes through it.
std::vector<std::vector<std::size_t>> shape(const Halves& halves) {
  std::vector<std::vector<std::size_t>> out;
  for (const Vec3 c : cadkernel::support::convex_corners(halves, 1e-11)) {
    std::vector<std::size_t> through;
    for (std::size_t h = 0; h < halves.size(); ++h)
      if (std::abs(halves[h].first.dot(c) - halves[h].second) < 1e-11) through.push_back(h);
    out.push_back(std::move(through));
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The sizes up to top where the cut body's shape changes (bevels meeting on a face, a bevel reaching a far edge):
// a scan, each change bisected to the last bits.
std::vector<double> changes(const Hull& hull, const std::vector<std::size_t>& listed, double top) {
  const auto at = [&](double d) { return shape(bevelled(hull, listed, d)); };
  std::vector<double> out;
  constexpr int STEPS = 400;
  double lo = top / STEPS / 10;
  auto was = at(lo);
  for (int s = 1; s <= STEPS; ++s) {
    const double d = top * s / STEPS;
    auto here = at(d);
    if (here == was) {
      lo = d;
      continue;
    }
    double a = lo, b = d;
    for (int k = 0; k < 80 && b - a > 1e-14 * b; ++k) {
      const double m = 0.5 * (a + b);
      (at(m) == was ? a : b) = m;
    }
    out.push_back(a);
    lo = d;
    was = std::move(here);
  }
  return out;
}

Solid extruded(const std::vector<Vec2>& poly, double h) {
  std::vector<Seg2> sides;
  for (std::size_t i = 0; i < poly.size(); ++i) sides.push_back(Seg2::line(poly[i], poly[(i + 1) % poly.size()]));
  return *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{}, sides, {}), h);
}

Hull prism_hull(std::string name, const std::vector<Vec2>& poly, double h, const Transform& turn) {
  std::vector<Vec3> corners;
  for (const double z : {0.0, h})
    for (const Vec2 p : poly) corners.push_back(turn.apply({p.x, p.y, z}));
  return hull_of(std::move(name), extruded(poly, h).transformed(turn), corners);
}

Hull regular_prism(int n, double radius, double h, const Transform& turn) {
  std::vector<Vec2> poly;
  for (int k = 0; k < n; ++k) poly.push_back({radius * std::cos(2 * PI * k / n), radius * std::sin(2 * PI * k / n)});
  return prism_hull(fmt::format("{}-gon prism r {} h {}", n, radius, h), poly, h, turn);
}

Profile square(double half, double z) {
  return *Profile::new_(Frame{Vec3{0, 0, z}},
                        {Seg2::line({-half, -half}, {half, -half}), Seg2::line({half, -half}, {half, half}),
                         Seg2::line({half, half}, {-half, half}), Seg2::line({-half, half}, {-half, -half})},
                        {});
}

Hull frustum(double a0, double a1, double h, const Transform& turn) {
  std::vector<Vec3> corners;
  for (const auto& [a, z] : {std::pair{a0, 0.0}, std::pair{a1, h}})
    for (const Vec2 p : {Vec2{-a, -a}, Vec2{a, -a}, Vec2{a, a}, Vec2{-a, a}}) corners.push_back(turn.apply({p.x, p.y, z}));
  const auto body = cadkernel::ops::freeform::loft(std::vector<Profile>{square(a0, 0), square(a1, h)});
  return hull_of(fmt::format("frustum {} to {} h {}", a0, a1, h), body->transformed(turn), corners);
}

std::vector<Hull> solids() {
  const Transform turn = Transform::rotation({1, 2, 3}, Vec3{1, 2, 3}.unit(), 0.7);
  std::vector<Hull> out;
  for (int n = 3; n <= 8; ++n) out.push_back(regular_prism(n, 10, 4 + n, n % 2 ? turn : Transform::identity()));
  out.push_back(prism_hull("trapezoid prism", {{-10, 0}, {10, 0}, {6, 8}, {-6, 8}}, 12, turn));
  out.push_back(prism_hull("wedge", {{0, 0}, {16, 0}, {0, 6}}, 10, Transform::identity()));
  out.push_back(frustum(10, 6, 9, Transform::identity()));
  out.push_back(frustum(8, 5, 7, turn));
  return out;
}

// The size a refusal names as keeping a face ("a size of X or less") and as closing it ("one of Y closes it").
double named(const std::string& message, const std::string& before) {
  const auto at = message.find(before);
  if (at == std::string::npos) return NAN;
  return std::strtod(message.c_str() + at + before.size(), nullptr);
}

std::size_t kernel_edge(const Hull& hull, std::size_t e) {
  const auto id = hull.solid.edge_at((hull.edges[e].a + hull.edges[e].b) * 0.5);
  EXPECT_TRUE(id.has_value()) << hull.name << " edge " << e;
  return id.value_or(0);
}

std::vector<std::size_t> kernel_edges(const Hull& hull, const std::vector<std::size_t>& listed, bool reversed) {
  std::vector<std::size_t> ids;
  for (const std::size_t e : listed) ids.push_back(kernel_edge(hull, e));
  if (reversed) std::reverse(ids.begin(), ids.end());
  return ids;
}

// The chamfer at d is the bevel half-spaces' body to 1e-9, or a refusal naming sizes that build that body (or,
// where the bevels' bands would meet on a face, the fit check's at the edge's middle).
void expect_bevelled(const Hull& hull, const std::vector<std::size_t>& listed, double d, bool reversed,
                     const std::string& what) {
  const std::vector<std::size_t> ids = kernel_edges(hull, listed, reversed);
  const auto body = cadkernel::ops::blend::chamfer(hull.solid, ids, d);
  std::vector<double> sizes{d};
  if (!body) {
    const std::string message = body.error().message();
    sizes = {named(message, "a size of "), named(message, "one of ")};
    EXPECT_TRUE(!(std::isnan(sizes[0]) && std::isnan(sizes[1])) ||
                message.find("blend size exceeds the adjacent face") != std::string::npos)
        << what << ": " << message;
  }
  for (const double size : sizes) {
    if (std::isnan(size)) continue;
    EXPECT_LE(size, d + 1e-3) << what;
    const auto made = size == d ? body : cadkernel::ops::blend::chamfer(hull.solid, ids, size);
    const std::string at = what + fmt::format(" at {}", size) + (body ? "" : " named by: " + body.error().message());
    ASSERT_TRUE(made.has_value()) << at << ": " << made.error().message();
    cadkernel::support::expect_volume(*made, cadkernel::support::convex_volume(bevelled(hull, listed, size)), at);
  }
}

// Random subsets of each solid's edges chamfered about the first size where the cut body changes (a face closing,
// a bevel reaching a far edge): well under it, from 1e-3 under down to 1e-9, exactly there and 1e-9 past, in
// either order.
TEST(BevelCut, ChamferNearWhereTheBodyChangesIsTheBevelHalfSpaces) {
  std::mt19937_64 rng(83);
  for (const Hull& hull : solids()) {
    ASSERT_EQ(hull.edges.size(), hull.solid.edges.size()) << hull.name;
    double top = 0;
    for (const auto& e : hull.edges) top = std::max(top, e.a.distance(e.b));
    for (int k = 0; k < 6; ++k) {
      std::vector<std::size_t> listed;
      for (std::size_t e = 0; e < hull.edges.size(); ++e)
        if (k == 0 || rng() % 3 == 0) listed.push_back(e);
      if (listed.empty()) continue;
      const std::vector<double> sizes = changes(hull, listed, top);
      ASSERT_FALSE(sizes.empty()) << hull.name;
      std::uint64_t mask = 0;
      for (const std::size_t e : listed) mask |= std::uint64_t{1} << e;
      for (const double off : {-0.3, -1e-3, -1e-5, -1e-7, -1e-9, 0.0, 1e-9})
        for (const bool reversed : {false, true}) {
          const double d = sizes[0] + off;
          expect_bevelled(hull, listed, d, reversed,
                          fmt::format("{} edges {:x} at {} ({:+}){}", hull.name, mask, d, off,
                                      reversed ? " reversed" : ""));
        }
    }
  }
}

// A chamfer whose bevel cuts past the middle of another listed edge on a face beside it: that edge's rest is still
// chamfered (the square prism's top edge at 5 of its height 8 cuts its side edge down to 3, under its middle).
TEST(BevelCut, EdgeWhoseMiddleAnotherBevelCutsAwayIsStillChamfered) {
  const Hull hull = regular_prism(4, 10, 8, Transform::identity());
  std::size_t side = 0, top = 0;
  for (std::size_t e = 0; e < hull.edges.size(); ++e) {
    const auto& edge = hull.edges[e];
    if (edge.a.distance(Vec3{10, 0, 0}) + edge.b.distance(Vec3{10, 0, 8}) < 1e-9) side = e;
    if (edge.a.distance(Vec3{10, 0, 8}) + edge.b.distance(Vec3{0, 10, 8}) < 1e-9) top = e;
  }
  for (const double d : {3.0, 5.0, 7.7})
    for (const bool reversed : {false, true})
      expect_bevelled(hull, {side, top}, d, reversed, fmt::format("side and top at {}{}", d, reversed ? " r" : ""));
  // Top and side edges of the cube-like prism: every listed edge's bevel is a face of the body.
  const auto body = cadkernel::ops::blend::chamfer(hull.solid, kernel_edges(hull, {side, top}, false), 5.0);
  ASSERT_TRUE(body.has_value()) << body.error().message();
  EXPECT_EQ(body->faces.size(), 8u);
}

// On a solid that is not convex the cuts still must not skip the rest of an edge whose middle another chamfer cut
// away: pairs of an L prism's outer side edge (its middle at 4 of the height 8) and an edge at its top or foot at 5,
// which cuts that side down to 3. The arm they are on is a box, the rest untouched: the box's bevelled polytope plus
// the other arm, or a refusal naming a smaller size.
TEST(BevelCut, LPrismEdgeWhoseMiddleAnotherChamferCutsAwayIsNotLeftUnblended) {
  const Solid l = extruded({{0, 0}, {20, 0}, {20, 10}, {10, 10}, {10, 20}, {0, 20}}, 8);
  const Hull arm = prism_hull("arm", {{0, 0}, {20, 0}, {20, 10}, {0, 10}}, 8, Transform::identity());
  for (const auto& [side, other] : {std::pair{Vec3{20, 0, 4}, Vec3{20, 5, 8}}, {Vec3{0, 0, 4}, Vec3{10, 0, 8}},
                                    {Vec3{20, 10, 4}, Vec3{20, 5, 0}}}) {
    std::vector<std::size_t> listed;
    for (const Vec3 m : {side, other})
      for (std::size_t e = 0; e < arm.edges.size(); ++e)
        if (((arm.edges[e].a + arm.edges[e].b) * 0.5).distance(m) < 1e-9) listed.push_back(e);
    ASSERT_EQ(listed.size(), 2u);
    const std::size_t a = *l.edge_at(side), b = *l.edge_at(other);
    for (const double d : {2.0, 5.0})
      for (const bool reversed : {false, true}) {
        const auto body = cadkernel::ops::blend::chamfer(l, reversed ? std::vector{b, a} : std::vector{a, b}, d);
        const std::string what = fmt::format("{} and {} at {}{}", side.debug(), other.debug(), d, reversed ? " r" : "");
        if (!body) {
          EXPECT_NE(body.error().message().find("a smaller size"), std::string::npos) << what << body.error().message();
          EXPECT_GT(d, 4.0) << what << ": " << body.error().message();
          continue;
        }
        cadkernel::support::expect_volume(*body, 800 + cadkernel::support::convex_volume(bevelled(arm, listed, d)),
                                          what);
      }
  }
}

// The body cut by the bevel planes is the same bits in either edge order and on one worker as spread.
TEST(BevelCut, SameBitsInEitherOrderAndOnOneWorker) {
  const Hull hull = regular_prism(6, 10, 10, Transform::rotation({1, 2, 3}, Vec3{1, 2, 3}.unit(), 0.7));
  std::vector<std::size_t> listed(hull.edges.size());
  for (std::size_t e = 0; e < listed.size(); ++e) listed[e] = e;
  const double d = changes(hull, listed, 20).front();
  for (const double s : {d - 1e-5, d, d - 0.3}) {
    const auto text_of = [&](bool reversed) {
      const auto body = cadkernel::ops::blend::chamfer(hull.solid, kernel_edges(hull, listed, reversed), s);
      return body ? cadkernel::io::native::write(*body) : body.error().display();
    };
    const std::string spread = text_of(false);
    EXPECT_EQ(text_of(true), spread) << s;
    const cadkernel::par::OnCallingThread here;
    EXPECT_EQ(text_of(false), spread) << s;
  }
}

}  // namespace
