// Fillets and chamfers of the leaning edges of a loft between two rectangles (its sides NURBS patches that lie in
// planes), held to the frustum less the four prisms the blends take away: a closed form for the volume, and a
// point-by-point inside test of that ideal body.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/par.hpp"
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

// The loft of rectangles, half sides a0 × b0 about the origin at z = 0 and a1 × b1 about (dx, dy) at z = h
// (squares when b0, b1 are not given), its sides sx·x < a0 + k·z and sy·y < b0 + k·z, k each side's slope.
struct Frustum {
  double a0, a1, h;
  double b0 = -1, b1 = -1;
  double dx = 0, dy = 0;
  double y0() const { return b0 < 0 ? a0 : b0; }
  double y1() const { return b1 < 0 ? a1 : b1; }
  // The slope of the side sign·x (axis 0) or sign·y (axis 1).
  double slope(int axis, double sign) const {
    return axis == 0 ? (a1 + sign * dx - a0) / h : (y1() + sign * dy - y0()) / h;
  }
  double start(int axis) const { return axis == 0 ? a0 : y0(); }
  // The width along the axis at height z.
  double width(int axis, double z) const { return 2 * start(axis) + (slope(axis, 1) + slope(axis, -1)) * z; }
  double volume() const {
    const auto area = [&](double z) { return width(0, z) * width(1, z); };
    return h / 6 * (area(0) + 4 * area(h / 2) + area(h));  // Simpson's rule is exact on a quadratic
  }
  bool inside(Vec3 p) const {
    if (!(p.z > 0 && p.z < h)) return false;
    for (const double sign : {1.0, -1.0})
      if (!(sign * p.x < a0 + slope(0, sign) * p.z && sign * p.y < y0() + slope(1, sign) * p.z)) return false;
    return true;
  }
};

// A leaning edge: from the corner o at z = 0 along d, between the sides of outward normals nx and ny.
struct LeaningEdge {
  Vec3 o, d, nx, ny;
  double length;
  // The angle inside the body between its sides.
  double theta() const { return PI - std::acos(nx.dot(ny)); }
  // Into the body, halfway between the sides, square to the edge.
  Vec3 inward() const { return -(nx + ny).unit(); }
  // Into side n's face from the edge, square to the edge.
  Vec3 into(Vec3 n) const {
    const Vec3 w = d.cross(n).unit();
    return w.dot(inward()) > 0 ? w : -w;
  }
};

// The edge at the corner (sx, sy).
LeaningEdge leaning_edge(const Frustum& f, double sx, double sy) {
  const double kx = f.slope(0, sx), ky = f.slope(1, sy);
  const Vec3 run{sx * kx, sy * ky, 1};
  return {{sx * f.a0, sy * f.y0(), 0}, run.unit(), Vec3{sx, 0, -kx}.unit(), Vec3{0, sy, -ky}.unit(), f.h * run.length()};
}

std::array<LeaningEdge, 4> leaning_edges(const Frustum& f) {
  return {leaning_edge(f, 1, 1), leaning_edge(f, 1, -1), leaning_edge(f, -1, 1), leaning_edge(f, -1, -1)};
}

// Whether p lies in what a fillet of radius r (chamfer: the distance along each side) takes away beside the edge:
// the kite between the edge, the two contacts and the ball's centre less the ball, or the chamfer's triangle.
bool taken(const LeaningEdge& e, Vec3 p, double size, bool fillet) {
  const Vec3 q = p - e.o;
  if (!(q.dot(e.nx) < 0 && q.dot(e.ny) < 0)) return false;
  const Vec3 b = e.inward();
  if (!fillet) return (q - e.into(e.nx) * size).dot(b) < 0;
  const Vec3 c = b * (size / std::sin(e.theta() / 2));
  for (const Vec3 n : {e.nx, e.ny}) {
    const Vec3 contact = c + n * size;
    if ((q - contact).dot(-contact) < 0) return false;
  }
  const Vec3 off = q - c;
  return (off - e.d * off.dot(e.d)).length() > size;
}

// The frustum with the leaning edges of the mask (bit i for leaning_edges(f)[i]) blended, as the rolling ball or
// the chamfer's planes leave it.
struct Ideal {
  Frustum f;
  double size;
  bool fillet;
  unsigned mask = 15;
  bool inside(Vec3 p) const {
    if (!f.inside(p)) return false;
    const auto edges = leaning_edges(f);
    for (std::size_t i = 0; i < edges.size(); ++i)
      if ((mask >> i & 1) && taken(edges[i], p, size, fillet)) return false;
    return true;
  }
  // The area of a blend's section across its edge: the corner's spandrel, or the chamfer's triangle.
  double section(const LeaningEdge& e) const {
    const double t = e.theta();
    if (!fillet) return size * size * std::sin(t) / 2;
    return size * size / std::tan(t / 2) - size * size * (PI - t) / 2;
  }
  // What the blends take away: each section along its edge (the prism between the two parallel caps).
  double removed() const {
    double out = 0;
    const auto edges = leaning_edges(f);
    for (std::size_t i = 0; i < edges.size(); ++i)
      if (mask >> i & 1) out += section(edges[i]) * edges[i].length;
    return out;
  }
  double volume() const { return f.volume() - removed(); }
};

// Sizes for which the four blends stay apart: on each side, the contacts of its two edges, parallel to them and
// c = r/tan(θ/2) (a chamfer's distance) from them square to them, cross each end's edge c/sin φ from the corners,
// φ between the leaning edge and the end's edge; they are kept within `share` of that edge's length.
double largest_size(const Frustum& f, bool fillet, double share) {
  double best = INFINITY;
  for (const int axis : {0, 1})
    for (const double sign : {1.0, -1.0}) {
      double per_size = 0;  // the two crossings for a size of 1
      for (const double other : {1.0, -1.0}) {
        const LeaningEdge e = axis == 0 ? leaning_edge(f, sign, other) : leaning_edge(f, other, sign);
        const double k = f.slope(axis, sign), sine = std::sqrt(1 + k * k) / (e.length / f.h);
        per_size += (fillet ? 1 / std::tan(e.theta() / 2) : 1.0) / sine;
      }
      for (const double z : {0.0, f.h}) best = std::min(best, share * f.width(1 - axis, z) / per_size);
    }
  return best;
}

Profile rectangle(double a, double b, Vec3 at) {
  using cadkernel::profile::Seg2;
  return *Profile::new_(Frame{at}, {Seg2::line({-a, -b}, {a, -b}), Seg2::line({a, -b}, {a, b}), Seg2::line({a, b}, {-a, b}),
                                   Seg2::line({-a, b}, {-a, -b})},
                        {});
}

Profile square(double half, double z) { return rectangle(half, half, {0, 0, z}); }

cadkernel::Result<Solid> loft(const Frustum& f) {
  return cadkernel::ops::freeform::loft(
      std::vector<Profile>{rectangle(f.a0, f.y0(), {0, 0, 0}), rectangle(f.a1, f.y1(), {f.dx, f.dy, f.h})});
}

std::vector<std::size_t> leaning_edge_ids(const Solid& body, const Frustum& f) {
  std::vector<std::size_t> out;
  for (const LeaningEdge& e : leaning_edges(f))
    if (const auto id = body.edge_at(e.o + e.d * (e.length / 2))) out.push_back(*id);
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
  for (int i = 0; i < n; ++i) {
    const LeaningEdge& e = edges[static_cast<std::size_t>(i) % 4];
    const double t = cadkernel::support::random_uniform(rng, -0.05, 1.05) * e.length;
    const double reach = 2 * ideal.size / std::sin(e.theta() / 2) + 0.1;
    const Vec3 p = e.o + e.d * t + e.nx * cadkernel::support::random_uniform(rng, -reach, 0.1) +
                   e.ny * cadkernel::support::random_uniform(rng, -reach, 0.1);
    const bool want = ideal.inside(p);
    const Loc got = index.classify(p);
    if (got == Loc::On) continue;
    if ((got == Loc::In) != want && ++out.count == 1) {
      out.first = p;
      out.body_inside = got == Loc::In;
    }
  }
  return out;
}

std::string text(const Frustum& f, bool fillet, double size, unsigned mask = 15) {
  return fmt::format("loft of rectangles {} x {} at z0 to {} x {} about ({}, {}) at z{}, {} {} of edges {}", f.a0, f.y0(), f.a1,
                     f.y1(), f.dx, f.dy, f.h, fillet ? "fillet" : "chamfer", size, mask);
}

// The loft with the masked leaning edges blended, listed in leaning_edges order or backwards.
cadkernel::Result<Solid> blended(const Frustum& f, bool fillet, double size, unsigned mask, bool reversed) {
  const auto body = loft(f);
  if (!body) return body;
  const auto all = leaning_edge_ids(*body, f);
  if (all.size() != 4) return std::unexpected(cadkernel::Error::failed("the loft's leaning edges were not found"));
  std::vector<std::size_t> edges;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (mask >> i & 1) edges.push_back(all[i]);
  if (reversed) std::reverse(edges.begin(), edges.end());
  return fillet ? cadkernel::ops::blend::fillet(*body, edges, size)
                : cadkernel::ops::blend::chamfer(*body, edges, size);
}

// The blend of the masked leaning edges matches the ideal body: valid, its volume to 1e-9 of what it takes away,
// six faces and one per blend (cylinders for a fillet) and no point near the edges on the wrong side.
void expect_ideal(const Frustum& f, bool fillet, double size, int points, unsigned mask = 15, bool reversed = false) {
  const std::string what = text(f, fillet, size, mask) + (reversed ? " listed backwards" : "");
  const auto made = blended(f, fillet, size, mask, reversed);
  ASSERT_TRUE(made.has_value()) << what << ": " << made.error().display();
  const std::size_t listed = static_cast<std::size_t>(std::popcount(mask));
  const Ideal ideal{f, size, fillet, mask};
  cadkernel::support::expect_valid(*made, what);
  EXPECT_NEAR(cadkernel::support::volume(*made), ideal.volume(), 1e-9 * std::max(ideal.removed(), 1.0)) << what;
  EXPECT_EQ(made->faces.size(), 6 + listed) << what;
  std::size_t round = 0;
  for (const auto& face : made->faces) round += face.surface.as<Surface::Cylinder>() ? 1 : 0;
  EXPECT_EQ(round, fillet ? listed : 0u) << what;
  std::mt19937_64 rng(11);
  const Misses miss = compare(*made, ideal, points, rng);
  EXPECT_EQ(miss.count, 0) << what << ": first at " << miss.first.debug() << (miss.body_inside ? " inside" : " outside");
}

// The reference: what the ideal body's inside test takes from the frustum, found by 400 000 seeded points in its
// box, agrees with the closed form of the four prisms (to four standard deviations).
TEST(LoftLeaningEdges, IdealBodyAgreesWithItsVolume) {
  const Frustum frusta[] = {{10, 6, 20}, {10, 6, 20, 7, 9, 2, -1.5}};
  for (const Frustum& f : frusta)
    for (const bool fillet : {true, false}) {
      const Ideal ideal{f, 3.5, fillet};
      const Vec3 lo{std::min(-f.a0, f.dx - f.a1), std::min(-f.y0(), f.dy - f.y1()), 0};
      const Vec3 hi{std::max(f.a0, f.dx + f.a1), std::max(f.y0(), f.dy + f.y1()), f.h};
      const double box = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
      std::mt19937_64 rng(5);
      const int n = 400000;
      int hits = 0;
      for (int i = 0; i < n; ++i) {
        using cadkernel::support::random_uniform;
        const Vec3 p{random_uniform(rng, lo.x, hi.x), random_uniform(rng, lo.y, hi.y), random_uniform(rng, lo.z, hi.z)};
        hits += ideal.f.inside(p) && !ideal.inside(p) ? 1 : 0;
      }
      const double share = ideal.removed() / box;
      EXPECT_NEAR(hits * box / n, ideal.removed(), 4 * box * std::sqrt(share * (1 - share) / n)) << text(f, fillet, 3.5);
    }
}

// Seeded draws over everyday lofts (half sides 3 to 15, heights 5 to 30, widening or narrowing, up to 67° of
// lean): squares, and rectangles whose top stands up to 3 off the axis; blend sizes up to where the blends would
// meet on an end; all four edges, or some of them.
TEST(LoftLeaningEdges, FilletsAndChamfersMatchTheIdealBody) {
  std::mt19937_64 rng(0x10F7);
  for (int i = 0; i < 30; ++i) {
    using cadkernel::support::random_uniform;
    Frustum f{random_uniform(rng, 4, 15), random_uniform(rng, 3, 15), random_uniform(rng, 5, 30)};
    if (i % 2 == 1) {
      f.b0 = random_uniform(rng, 4, 15), f.b1 = random_uniform(rng, 3, 15);
      f.dx = random_uniform(rng, -3, 3), f.dy = random_uniform(rng, -3, 3);
    }
    const bool fillet = i % 3 != 2;
    const double size = random_uniform(rng, 0.3, largest_size(f, fillet, 0.95));
    // Every fourth case blends some of the edges only.
    const unsigned mask = i % 4 == 3 ? 1 + static_cast<unsigned>(random_uniform(rng, 0, 14)) : 15;
    expect_ideal(f, fillet, size, 800, mask);
  }
}

// Lofts whose blends once came out wrong or were refused: a steep narrow end, where the tool was kept behind the
// cap as if the edge ran into a wall (14 faces, material left at the corners); a low wide loft with a large
// radius, whose contact across the middle of the edge lies past a cap though the contact line crosses the side
// ("blend size exceeds the adjacent face"); and a rectangle turning its long side, whose acute corner's section
// leans so far across the edge that the tool run 2r past the end left a sliver under the cap (11 faces).
TEST(LoftLeaningEdges, SteepLowAndTurningLofts) {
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
      {{11.27, 7.23, 5.2, 5.08, 11.49, -2.23, -1.71}, true, 0.406},
      {{7.6, 14.57, 6.25, 11.7, 4.15, 0.86, 1.77}, true, 1.58},
      {{7.6, 14.57, 6.25, 11.7, 4.15, 0.86, 1.77}, false, 1.58},
  };
  for (const Row& row : rows) expect_ideal(row.f, row.fillet, row.size, 4000);
}

// The blend is refused as too large for a face beside the edges.
void expect_meeting_refused(const Frustum& f, bool fillet, double size, unsigned mask, bool reversed) {
  const std::string what = text(f, fillet, size, mask) + (reversed ? " listed backwards" : "");
  const auto made = blended(f, fillet, size, mask, reversed);
  ASSERT_FALSE(made.has_value()) << what << ": volume " << cadkernel::support::volume(*made) << " for "
                                 << Ideal{f, size, fillet, mask}.volume() << " had they stayed apart";
  EXPECT_NE(made.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
      << what << ": " << made.error().display();
}

// Blends large enough that the two on a side would meet on it: past the size at which their contacts cross on
// the side's narrow end (the side's width there over the sum of each edge's c/sin φ, as in largest_size) the side
// is gone between them, which no rolling ball gives. Refused as a box's fillets wider than its face are, whichever
// order the edges come in; just short of that size the body is the ideal one. Blends of edges that share no side
// are not held to it.
TEST(LoftLeaningEdges, BlendsThatWouldMeetOnASideAreRefused) {
  struct Row {
    Frustum f;
    unsigned mask;
  };
  const Row rows[] = {
      {{10, 6, 20}, 15},                 // narrowing: the contacts cross at the top
      {{6, 10, 20}, 15},                 // widening: at the bottom
      {{10, 6, 20, 7, 9, 2, -1.5}, 15},  // rectangles, the top off the axis
      {{12, 5, 9, 7, 10, 1.5, -2}, 15},
      {{10, 6, 20}, 3},                  // the two edges of the side x = +a only
  };
  for (const Row& row : rows)
    for (const bool fillet : {true, false}) {
      const double limit = largest_size(row.f, fillet, 1.0);
      for (const bool reversed : {false, true}) {
        for (const double share : {0.99, 0.999}) expect_ideal(row.f, fillet, share * limit, 1500, row.mask, reversed);
        for (const double share : {1.001, 1.05, 1.2})
          expect_meeting_refused(row.f, fillet, share * limit, row.mask, reversed);
      }
    }
  // Two edges across from each other share no side: past that size they are still blended.
  const Frustum f{10, 6, 20};
  for (const bool fillet : {true, false}) expect_ideal(f, fillet, 1.05 * largest_size(f, fillet, 1.0), 1500, 1 | 8);
}

// Seeded draws over the everyday lofts of FilletsAndChamfersMatchTheIdealBody, blended all round just short of
// where the blends would meet on a side (the ideal body) and somewhere up to 30% past it (refused).
TEST(LoftLeaningEdges, SeededLoftsEitherSideOfWhereBlendsMeet) {
  std::mt19937_64 rng(0x3EE7);
  for (int i = 0; i < 24; ++i) {
    using cadkernel::support::random_uniform;
    Frustum f{random_uniform(rng, 4, 15), random_uniform(rng, 3, 15), random_uniform(rng, 5, 30)};
    if (i % 2 == 1) {
      f.b0 = random_uniform(rng, 4, 15), f.b1 = random_uniform(rng, 3, 15);
      f.dx = random_uniform(rng, -3, 3), f.dy = random_uniform(rng, -3, 3);
    }
    const bool fillet = i % 3 != 2, reversed = i % 4 == 1;
    const double limit = largest_size(f, fillet, 1.0);
    expect_ideal(f, fillet, 0.999 * limit, 800, 15, reversed);
    expect_meeting_refused(f, fillet, random_uniform(rng, 1.001, 1.3) * limit, 15, reversed);
  }
}

// The same on a prism built from planes: an extruded trapezoid whose two slanted edges on its top are blended;
// their contacts on the top, r (a chamfer's distance) from each edge, cross its short parallel side once r passes
// half that side times sin φ, φ between a slanted edge and that side. The volume below it: the prism less each
// blend's section along its edge. Beside it the rule for parallel edges, which meet all along at once.
TEST(LoftLeaningEdges, PrismBlendsThatWouldMeetOnItsTopAreRefused) {
  using cadkernel::profile::Seg2;
  const double height = 8;
  const auto trapezoid = Profile::new_(Frame{},
                                       {Seg2::line({-10, 0}, {10, 0}), Seg2::line({10, 0}, {6, 20}),
                                        Seg2::line({6, 20}, {-6, 20}), Seg2::line({-6, 20}, {-10, 0})},
                                       {});
  ASSERT_TRUE(trapezoid.has_value());
  const auto prism = cadkernel::ops::sweep::extrude(*trapezoid, height);
  ASSERT_TRUE(prism.has_value()) << prism.error().display();
  std::vector<std::size_t> edges;
  for (const Vec3 mid : {Vec3{8, 10, height}, Vec3{-8, 10, height}})
    if (const auto e = prism->edge_at(mid)) edges.push_back(*e);
  ASSERT_EQ(edges.size(), 2u);
  const double length = std::sqrt(4.0 * 4.0 + 20.0 * 20.0), limit = 6 * 20 / length;
  for (const bool fillet : {true, false})
    for (const bool reversed : {false, true}) {
      std::vector<std::size_t> listed = edges;
      if (reversed) std::reverse(listed.begin(), listed.end());
      for (const double share : {0.99, 0.999, 1.001, 1.05, 1.2}) {
        const double r = share * limit;
        const std::string what =
            fmt::format("{} {}{}", fillet ? "fillet" : "chamfer", r, reversed ? " listed backwards" : "");
        const auto made = fillet ? cadkernel::ops::blend::fillet(*prism, listed, r)
                                 : cadkernel::ops::blend::chamfer(*prism, listed, r);
        if (share > 1) {
          ASSERT_FALSE(made.has_value()) << what << ": volume " << cadkernel::support::volume(*made);
          EXPECT_NE(made.error().message().find("blend size exceeds the adjacent face"), std::string::npos)
              << what << ": " << made.error().display();
          continue;
        }
        ASSERT_TRUE(made.has_value()) << what << ": " << made.error().display();
        cadkernel::support::expect_valid(*made, what);
        const double section = fillet ? r * r * (1 - PI / 4) : r * r / 2;
        const double removed = 2 * section * length;
        EXPECT_NEAR(cadkernel::support::volume(*made), (20 + 12) / 2.0 * 20 * height - removed, 1e-9 * removed) << what;
        EXPECT_EQ(made->faces.size(), 8u) << what;
      }
    }
  // The rule they are held to: a box's two parallel edges of its top, 12 wide, are blended up to a full round at
  // half that width and refused past it.
  const auto box = cadkernel::ops::primitives::make_box({0, 0, 0}, {20, 12, 10});
  ASSERT_TRUE(box.has_value());
  std::vector<std::size_t> sides;
  for (const Vec3 mid : {Vec3{10, 0, 10}, Vec3{10, 12, 10}})
    if (const auto e = box->edge_at(mid)) sides.push_back(*e);
  ASSERT_EQ(sides.size(), 2u);
  for (const double r : {5.94, 6.0, 6.06}) {
    const auto made = cadkernel::ops::blend::fillet(*box, sides, r);
    if (r > 6) {
      ASSERT_FALSE(made.has_value()) << r;
      EXPECT_NE(made.error().message().find("blend size exceeds the adjacent face"), std::string::npos) << r;
      continue;
    }
    ASSERT_TRUE(made.has_value()) << r << ": " << made.error().display();
    const double removed = 2 * r * r * (1 - PI / 4) * 20;
    EXPECT_NEAR(cadkernel::support::volume(*made), 20 * 12 * 10 - removed, 1e-9 * removed) << r;
    // At half the width the two rounds are one half cylinder and the top is gone.
    EXPECT_EQ(made->faces.size(), r < 6 ? 8u : 6u) << r;
  }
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

// The blend of a loft's leaning edges is the same to the bit whether the work is spread over the workers or not.
TEST(LoftLeaningEdges, SameBitsOnOneWorker) {
  const Frustum f{12, 5, 9, 7, 10, 1.5, -2};
  const Solid body = *loft(f);
  const auto edges = leaning_edge_ids(body, f);
  ASSERT_EQ(edges.size(), 4u);
  const auto text_of = [&] {
    const auto made = cadkernel::ops::blend::fillet(body, edges, 1.5);
    EXPECT_TRUE(made.has_value()) << made.error().display();
    return made ? cadkernel::io::native::write(*made) : made.error().display();
  };
  const std::string spread = text_of();
  const cadkernel::par::OnCallingThread here;
  EXPECT_EQ(text_of(), spread);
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
