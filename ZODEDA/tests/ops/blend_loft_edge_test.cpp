// Fillets and chamfers of the leaning edges of a loft between two squares (its sides NURBS patches that lie in
// planes), held to the frustum less the four prisms the blends take away: a closed form for the volume, and a
// point-by-point inside test of that ideal body.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/profiles.hpp"
#include "support/random.hpp"

namespace {

namespace loft_edge {

using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::topo::Solid;
using Loc = cadkernel::topo::facepoly::Loc;
using Surface = cadkernel::geom::surface::Surface;

// The loft of squares of half sides a0 at z = 0 and a1 at z = h, and one leaning edge of it: through the corner
// (sx·a0, sy·a0, 0) along d, between the sides x = sx·a(z) and y = sy·a(z) of outward normals nx and ny.
struct Frustum {
  double a0, a1, h;
  double k() const { return (a1 - a0) / h; }
  double half(double z) const { return a0 + k() * z; }
  // The angle inside the body between two sides meeting at a leaning edge.
  double theta() const { return PI - std::acos(k() * k() / (1 + k() * k())); }
  double edge_length() const { return h * std::sqrt(1 + 2 * k() * k()); }
  double volume() const { return h / 3 * 4 * (a0 * a0 + a0 * a1 + a1 * a1); }
  bool inside(Vec3 p) const {
    return p.z > 0 && p.z < h && std::abs(p.x) < half(p.z) && std::abs(p.y) < half(p.z);
  }
};

struct LeaningEdge {
  Vec3 o, d, nx, ny;
  // Into the body, halfway between the sides, square to the edge.
  Vec3 inward() const { return -(nx + ny).unit(); }
  // Into side n's face from the edge, square to the edge.
  Vec3 into(Vec3 n) const {
    const Vec3 w = d.cross(n).unit();
    return w.dot(inward()) > 0 ? w : -w;
  }
};

std::array<LeaningEdge, 4> leaning_edges(const Frustum& f) {
  std::array<LeaningEdge, 4> out;
  int i = 0;
  for (const double sx : {1.0, -1.0})
    for (const double sy : {1.0, -1.0}) {
      const double k = f.k();
      out[i++] = {{sx * f.a0, sy * f.a0, 0}, Vec3{sx * k, sy * k, 1}.unit(), Vec3{sx, 0, -k}.unit(), Vec3{0, sy, -k}.unit()};
    }
  return out;
}

// Whether p lies in what a fillet of radius r (chamfer: the distance along each side) takes away beside the edge:
// the kite between the edge, the two contacts and the ball's centre less the ball, or the chamfer's triangle.
bool taken(const LeaningEdge& e, Vec3 p, double size, bool fillet, double theta) {
  const Vec3 q = p - e.o;
  if (!(q.dot(e.nx) < 0 && q.dot(e.ny) < 0)) return false;
  const Vec3 b = e.inward();
  if (!fillet) return (q - e.into(e.nx) * size).dot(b) < 0;
  const Vec3 c = b * (size / std::sin(theta / 2));
  for (const Vec3 n : {e.nx, e.ny}) {
    const Vec3 contact = c + n * size;
    if ((q - contact).dot(-contact) < 0) return false;
  }
  const Vec3 off = q - c;
  return (off - e.d * off.dot(e.d)).length() > size;
}

// The frustum with its four leaning edges blended, as the rolling ball or the chamfer's planes leave it.
struct Ideal {
  Frustum f;
  double size;
  bool fillet;
  std::optional<bool> inside(Vec3 p) const {
    if (!f.inside(p)) return false;
    for (const LeaningEdge& e : leaning_edges(f))
      if (taken(e, p, size, fillet, f.theta())) return false;
    return true;
  }
  // The area of one blend's section across its edge.
  double section() const {
    const double t = f.theta();
    if (!fillet) return size * size * std::sin(t) / 2;
    return size * size / std::tan(t / 2) - size * size * (PI - t) / 2;
  }
  double volume() const { return f.volume() - 4 * section() * f.edge_length(); }
};

// Sizes for which the four blends stay apart: the contacts on a side, parallel to its leaning edges, cross the
// narrow end's edge that far from each corner; they are kept within `share` of its half length.
double largest_size(const Frustum& f, bool fillet, double share) {
  const double k = f.k(), t = f.theta();
  // The sine of the angle between a leaning edge and the end's edge on one side.
  const double sine = std::sqrt((1 + k * k) / (1 + 2 * k * k));
  const double reach = share * std::min(f.a0, f.a1) * sine;  // from the edge, square to it, on a side
  return fillet ? reach * std::tan(t / 2) : reach;
}

Profile square(double half, double z) { return *Profile::new_(Frame{{0, 0, z}}, cadkernel::support::centred_square(half), {}); }

cadkernel::Result<Solid> loft(const Frustum& f) {
  return cadkernel::ops::freeform::loft(std::vector<Profile>{square(f.a0, 0), square(f.a1, f.h)});
}

std::vector<std::size_t> leaning_edge_ids(const Solid& body, const Frustum& f) {
  std::vector<std::size_t> out;
  const double m = f.half(f.h / 2);
  for (const double sx : {1.0, -1.0})
    for (const double sy : {1.0, -1.0})
      if (const auto e = body.edge_at({sx * m, sy * m, f.h / 2})) out.push_back(*e);
  return out;
}

// Points drawn near the leaning edges where the body and the ideal one disagree, and the first of them.
struct Misses {
  int count = 0;
  Vec3 first{};
  bool body_inside = false;
};

Misses compare(const Solid& body, const Ideal& ideal, int n, std::mt19937_64& rng) {
  const auto index = cadkernel::query::SolidIndex::new_(body);
  Misses out;
  const auto edges = leaning_edges(ideal.f);
  const double reach = 2 * ideal.size / std::sin(ideal.f.theta() / 2) + 0.1;
  for (int i = 0; i < n; ++i) {
    const LeaningEdge& e = edges[static_cast<std::size_t>(i) % 4];
    const double t = cadkernel::support::random_uniform(rng, -0.05, 1.05) * ideal.f.edge_length();
    const Vec3 p = e.o + e.d * t + e.nx * cadkernel::support::random_uniform(rng, -reach, 0.1) +
                   e.ny * cadkernel::support::random_uniform(rng, -reach, 0.1);
    const auto want = ideal.inside(p);
    const Loc got = index.classify(p);
    if (!want || got == Loc::On) continue;
    if ((got == Loc::In) != *want && ++out.count == 1) {
      out.first = p;
      out.body_inside = got == Loc::In;
    }
  }
  return out;
}

std::string text(const Frustum& f, bool fillet, double size) {
  return fmt::format("loft of squares {} at z0 to {} at z{}, {} {}", f.a0, f.a1, f.h, fillet ? "fillet" : "chamfer", size);
}

// The blend of the four leaning edges matches the ideal body: valid, its volume to 1e-9 of what it takes away,
// ten faces (four of them the blends': cylinders for a fillet) and no point near the edges on the wrong side.
void expect_ideal(const Frustum& f, bool fillet, double size, int points) {
  const std::string what = text(f, fillet, size);
  const auto body = loft(f);
  ASSERT_TRUE(body.has_value()) << what << ": " << body.error().display();
  const auto edges = leaning_edge_ids(*body, f);
  ASSERT_EQ(edges.size(), 4u) << what;
  const auto made = fillet ? cadkernel::ops::blend::fillet(*body, edges, size) : cadkernel::ops::blend::chamfer(*body, edges, size);
  ASSERT_TRUE(made.has_value()) << what << ": " << made.error().display();
  const Ideal ideal{f, size, fillet};
  cadkernel::support::expect_valid(*made, what);
  const double removed = 4 * ideal.section() * f.edge_length();
  EXPECT_NEAR(cadkernel::support::volume(*made), ideal.volume(), 1e-9 * std::max(removed, 1.0)) << what;
  EXPECT_EQ(made->faces.size(), 10u) << what;
  std::size_t round = 0;
  for (const auto& face : made->faces) round += face.surface.as<Surface::Cylinder>() ? 1 : 0;
  EXPECT_EQ(round, fillet ? 4u : 0u) << what;
  std::mt19937_64 rng(11);
  const Misses miss = compare(*made, ideal, points, rng);
  EXPECT_EQ(miss.count, 0) << what << ": first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
}

// The reference: what the ideal body's inside test takes from the frustum, found by 400 000 seeded points in its
// box, agrees with the closed form of the four prisms (to four standard deviations).
TEST(LoftLeaningEdges, IdealBodyAgreesWithItsVolume) {
  for (const bool fillet : {true, false}) {
    const Ideal ideal{{10, 6, 20}, 4, fillet};
    std::mt19937_64 rng(5);
    const int n = 400000;
    int hits = 0;
    for (int i = 0; i < n; ++i) {
      using cadkernel::support::random_uniform;
      const Vec3 p{random_uniform(rng, -10, 10), random_uniform(rng, -10, 10), random_uniform(rng, 0, 20)};
      hits += ideal.f.inside(p) && !*ideal.inside(p) ? 1 : 0;
    }
    const double want = ideal.f.volume() - ideal.volume(), share = want / 8000;
    EXPECT_NEAR(hits * 8000.0 / n, want, 4 * 8000 * std::sqrt(share * (1 - share) / n)) << fillet;
  }
}

// Seeded draws over everyday lofts (half sides 3 to 15, heights 5 to 30, widening or narrowing, up to 67° of
// lean) and blend sizes up to where the blends would meet on the narrow end.
TEST(LoftLeaningEdges, FilletsAndChamfersMatchTheIdealBody) {
  std::mt19937_64 rng(0x10F7);
  for (int i = 0; i < 30; ++i) {
    using cadkernel::support::random_uniform;
    const Frustum f{random_uniform(rng, 4, 15), random_uniform(rng, 3, 15), random_uniform(rng, 5, 30)};
    const bool fillet = i % 3 != 2;
    const double size = random_uniform(rng, 0.3, largest_size(f, fillet, 0.95));
    expect_ideal(f, fillet, size, 800);
  }
}

// Lofts whose blends once came out wrong or were refused: a steep narrow end, where the tool was kept behind the
// cap as if the edge ran into a wall (14 faces, material left at the corners); and a low wide loft with a large
// radius, whose contact across the middle of the edge lies past a cap though the contact line crosses the side
// ("blend size exceeds the adjacent face").
TEST(LoftLeaningEdges, SteepAndLowLoftsAtLargeSizes) {
  struct Row {
    Frustum f;
    bool fillet;
    double size;
  };
  const Row rows[] = {
      {{11.5, 3.3, 9.9}, true, 1.27},   // narrowing, 50° of lean
      {{4.3, 14.7, 12.5}, true, 4.66},  // widening
      {{13.6, 5.9, 8.1}, true, 5.9},
      {{15, 3, 5}, true, 7},            // 67° of lean
      {{11.5, 3.3, 9.9}, false, 2.5},
      {{15, 10.5, 6.2}, true, 11.6},   // the contact at the middle past the bottom cap
      {{9.2, 14.5, 5}, true, 13},      // past the top cap
      {{15, 10.5, 6.2}, false, 8},
  };
  for (const Row& row : rows) expect_ideal(row.f, row.fillet, row.size, 4000);
}

// A twisted loft's sides are not planes (nor any analytic surface): its leaning edges are refused, not blended
// into a body that is not the rolling ball's.
TEST(LoftLeaningEdges, TwistedLoftIsRefused) {
  const auto twisted = *Profile::new_(Frame::new_({0, 0, 20}, {0, 0, 1}, {std::cos(0.3), std::sin(0.3), 0}),
                                      cadkernel::support::centred_square(6), {});
  const auto body = cadkernel::ops::freeform::loft(std::vector<Profile>{square(10, 0), twisted});
  ASSERT_TRUE(body.has_value()) << body.error().display();
  std::vector<std::size_t> leaning;
  for (std::size_t e = 0; e < body->edges.size(); ++e) {
    const auto& edge = body->edges[e];
    if (std::abs(body->vertex(edge.v0).z - body->vertex(edge.v1).z) > 1) leaning.push_back(e);
  }
  ASSERT_EQ(leaning.size(), 4u);
  for (const bool fillet : {true, false}) {
    const auto made = fillet ? cadkernel::ops::blend::fillet(*body, leaning, 1) : cadkernel::ops::blend::chamfer(*body, leaning, 1);
    ASSERT_FALSE(made.has_value()) << fillet;
    EXPECT_NE(made.error().message().find("cannot blend edge"), std::string::npos) << made.error().display();
  }
}

// The exact forms asked for beside some edges: the loft's flat sides become planes and its leaning edges lines,
// every index kept; none where those edges and their faces are analytic already.
TEST(LoftLeaningEdges, ExactFacesBesideTheEdges) {
  const Frustum f{10, 6, 20};
  const Solid body = *loft(f);
  const auto leaning = leaning_edge_ids(body, f);
  ASSERT_EQ(leaning.size(), 4u);
  const auto exact = cadkernel::ops::analytic::exact_faces_beside(body, leaning);
  ASSERT_TRUE(exact.has_value());
  ASSERT_EQ(exact->faces.size(), body.faces.size());
  ASSERT_EQ(exact->edges.size(), body.edges.size());
  const auto uses = exact->edge_faces();
  for (const std::size_t e : leaning) {
    const auto* line = exact->edges[e].curve.as<cadkernel::geom::curve::Curve::Line>();
    ASSERT_NE(line, nullptr) << e;
    for (const double t : {exact->edges[e].t0, exact->edges[e].t1}) {
      const Vec3 p = exact->edges[e].curve.eval(t);
      EXPECT_TRUE(p.distance(body.vertex(body.edges[e].v0)) < 1e-9 || p.distance(body.vertex(body.edges[e].v1)) < 1e-9);
    }
    for (const auto& use : uses[e]) {
      const auto* plane = exact->faces[use.face].surface.as<Surface::Plane>();
      ASSERT_NE(plane, nullptr) << use.face;
      // The side x = a(z) (or its like), its outward normal kept.
      const Vec3 mid = exact->edges[e].curve.eval((exact->edges[e].t0 + exact->edges[e].t1) / 2);
      EXPECT_GT(exact->faces[use.face].normal_at(mid).dot(Vec3{mid.x, mid.y, 0}), 0) << use.face;
    }
  }
  EXPECT_NEAR(cadkernel::support::volume(*exact), f.volume(), 1e-9 * f.volume());
  EXPECT_FALSE(cadkernel::ops::analytic::exact_faces_beside(*exact, leaning).has_value());
  EXPECT_FALSE(cadkernel::ops::analytic::exact_faces_beside(*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}),
                                                            std::vector<std::size_t>{0, 1})
                   .has_value());
}

}  // namespace loft_edge

}  // namespace
