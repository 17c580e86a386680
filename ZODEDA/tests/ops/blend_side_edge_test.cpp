// Concave fillets of an intersection chain that runs on over a convex edge of one body and down its side: the
// fillets stop flush with the faces beyond that edge, against closed forms and the body's own inside test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace blend_side_edge {

using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::fillet;
using cadkernel::topo::Solid;
using cadkernel::topo::facepoly::Loc;
namespace prim = cadkernel::ops::primitives;

// The edges of u lying on the boundaries of both a and b: where the two bodies meet.
std::vector<std::size_t> meeting_edges(const Solid& u, const Solid& a, const Solid& b) {
  const auto ia = cadkernel::query::SolidIndex::new_(a);
  const auto ib = cadkernel::query::SolidIndex::new_(b);
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < u.edges.size(); ++e) {
    const auto& edge = u.edges[e];
    const Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    if (ia.closest_point(m).distance < 1e-9 && ib.closest_point(m).distance < 1e-9) out.push_back(e);
  }
  return out;
}

// The area between the sides of a wedge of opening a and the arc of radius r touching both, and its centroid's
// distance from the wedge's vertex (on the bisector): the kite of the vertex, the two touching points and the
// arc's centre, less the arc's sector.
struct Spandrel {
  double area;
  double centroid;
};
Spandrel spandrel(double a, double r) {
  const double half = a / 2, centre = r / std::sin(half), touch = r / std::tan(half);
  const double kite = r * touch, kite_at = (touch * std::cos(half) + centre) / 3;
  const double beta = PI - a;
  const double sector = r * r * beta / 2, sector_at = centre - 4 * r * std::sin(beta / 2) / (3 * beta);
  const double area = kite - sector;
  return {area, (kite * kite_at - sector * sector_at) / area};
}

// The triangle a chamfer of distance d cuts across a wedge of opening a, and its centroid's distance from
// the vertex.
Spandrel bevel(double a, double d) { return {d * d * std::sin(a) / 2, 2 * d * std::cos(a / 2) / 3}; }

// The volume a concave fillet of radius r (a chamfer of distance r) adds along the edge from v0 to v1 between
// faces of outward normals n0 and n1, cut flush with the planes through v0 and v1 of outward normals m0 and
// m1: the section's area times the length of its centroid's line between the planes.
double flush_fillet(Vec3 v0, Vec3 v1, Vec3 n0, Vec3 n1, Vec3 m0, Vec3 m1, double r, bool chamfer = false) {
  const double a = PI - std::acos(n0.dot(n1));
  const Spandrel s = chamfer ? bevel(a, r) : spandrel(a, r);
  const Vec3 g = (n0 + n1).unit() * s.centroid;
  const Vec3 t = (v1 - v0).unit();
  const double s0 = -g.dot(m0) / t.dot(m0);
  const double s1 = ((v1 - v0).dot(m1) - g.dot(m1)) / t.dot(m1);
  return s.area * (s1 - s0);
}

// The box [0, a] × [0, b] × [0, c] and a large box standing on the far side of the wall plane through
// (x1, 0) and (a, y1), reaching h below and h above it: the chain of their meeting edges runs over the four
// edges of the box that the wall crosses, along its top, down its two sides and along its bottom.
struct Corner {
  double a, b, c, x1, y1, h;
};
struct CornerBodies {
  Solid box, wall, united;
  double united_volume;
};
CornerBodies corner_bodies(const Corner& p) {
  const Vec3 u = Vec3{p.a - p.x1, p.y1, 0}.unit();
  const double m = 1.5 * (p.a + p.b);
  // Local x along the wall, local y < 0 on the corner's side of it.
  Transform place = Transform::rotation({0, 0, 0}, {0, 0, 1}, std::atan2(u.y, u.x));
  place.t = Vec3{p.x1, 0, 0};
  CornerBodies out;
  out.box = *prim::make_box({0, 0, 0}, {p.a, p.b, p.c});
  out.wall = prim::make_box({-m, -m, -p.h}, {m, 0, p.c + p.h})->transformed(place);
  out.united = *cadkernel::ops::boolean::union_(out.box, out.wall);
  // The box's corner beyond the wall is a triangular prism inside the large box.
  out.united_volume = p.a * p.b * p.c + 2 * m * m * (p.c + 2 * p.h) - (p.a - p.x1) * p.y1 / 2 * p.c;
  return out;
}

// What the fillet of the four meeting edges adds: flush against the side at x = a and the side at y = 0 along
// top and bottom, flush against top and bottom along the two sides.
double corner_fillets(const Corner& p, double r, bool chamfer = false) {
  const Vec3 u = Vec3{p.a - p.x1, p.y1, 0}.unit();
  const Vec3 wall{-u.y, u.x, 0};  // the wall's outward normal, into the box
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  const Vec3 p0{p.x1, 0, 0}, p1{p.a, p.y1, 0}, up{0, 0, p.c};
  return flush_fillet(p0 + up, p1 + up, z, wall, -y, x, r, chamfer) + flush_fillet(p0, p1, -z, wall, -y, x, r, chamfer) +
         flush_fillet(p0, p0 + up, -y, wall, -z, z, r, chamfer) + flush_fillet(p1, p1 + up, x, wall, -z, z, r, chamfer);
}

TEST(FilletSideEdge, SpandrelOfARightAngleIsTheKnownOne) {
  const Spandrel s = spandrel(PI / 2, 2);
  EXPECT_NEAR(s.area, (1 - PI / 4) * 4, 1e-12);
  // The centroid of the right spandrel lies (10 − 3π)/(12 − 3π)·r from each side.
  EXPECT_NEAR(s.centroid, std::sqrt(2.0) * 2 * (10 - 3 * PI) / (12 - 3 * PI), 1e-12);
}

// A box 31.11 × 63.46 × 18.02 and a box 17.935 × 13.32 × 32.648 from z = −12.694 turned 49.897° about z at
// (28.762, 34.145): the boss overhangs the side x = 31.11 and both faces of z, so the chain of their meeting
// edges runs over the side's top and bottom edges.
TEST(FilletSideEdge, TheChainOverTheSideOfAnOverhangingBoss) {
  const Solid low = *prim::make_box({0, 0, 0}, {31.11, 63.46, 18.02});
  const Vec3 c{28.762, 34.145, 18.02};
  const Solid boss = prim::make_box({c.x - 17.935 / 2, c.y - 13.32 / 2, -12.694},
                                    {c.x + 17.935 / 2, c.y + 13.32 / 2, -12.694 + 32.648})
                         ->transformed(Transform::rotation(c, {0, 0, 1}, 49.897 * PI / 180));
  const Solid united = *cadkernel::ops::boolean::union_(low, boss);
  const auto chain = meeting_edges(united, low, boss);
  ASSERT_EQ(chain.size(), 10u);
  const double r = 1.907;
  const auto out = fillet(united, chain, r);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  cadkernel::support::expect_valid(*out, "the whole chain");
  EXPECT_EQ(out->shells().size(), 1u);
  const double added = cadkernel::support::volume(*out) - cadkernel::support::volume(united);

  // The edges in the other order give the same body.
  const std::vector<std::size_t> back(chain.rbegin(), chain.rend());
  const auto again = fillet(united, back, r);
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_NEAR(cadkernel::support::volume(*again), cadkernel::support::volume(*out), 1e-9 * added);

  // Where the chain goes over the side's top edge (at the wall's corner (31.11, 26.594)): the fillet along the
  // top stops at the side's plane and the one down the side at the top's plane; nothing stands out into the air
  // beyond both.
  const Vec3 a{31.11, 26.594056206055555, 18.02};
  const auto index = cadkernel::query::SolidIndex::new_(*out);
  EXPECT_EQ(index.classify(a + Vec3{-0.1, -0.2, 0.1}), Loc::In) << "the fillet along the top";
  EXPECT_EQ(index.classify(a + Vec3{0.05, -0.03, -0.1}), Loc::In) << "the fillet down the side";
  EXPECT_EQ(index.classify(a + Vec3{0.1, -0.05, 0.1}), Loc::Out) << "beyond the side and above the top";
  EXPECT_EQ(index.classify(Vec3{a.x, a.y, 0} + Vec3{0.1, -0.05, -0.1}), Loc::Out) << "beyond the side, below the bottom";

  // The body's own inside test agrees with its volume over boxes along the chain's edges, reaching 1.5 r
  // across them and r past their ends (each point counted in the first box that holds it).
  const auto before = cadkernel::query::SolidIndex::new_(united);
  struct Along {
    Vec3 o, t, x, y;
    double length;
    bool holds(Vec3 p, double reach) const {
      const Vec3 d = p - o;
      const double s = d.dot(t);
      return s >= -reach && s <= length + reach && std::abs(d.dot(x)) <= 1.5 * reach && std::abs(d.dot(y)) <= 1.5 * reach;
    }
  };
  std::vector<Along> boxes;
  for (const std::size_t e : chain) {
    const Vec3 v0 = united.vertex(united.edges[e].v0), v1 = united.vertex(united.edges[e].v1);
    const Vec3 t = (v1 - v0).unit(), x = t.any_perp().unit();
    boxes.push_back({v0, t, x, t.cross(x), v0.distance(v1)});
  }
  std::mt19937_64 rng(0x51DE);
  using cadkernel::support::random_uniform;
  double estimate = 0, variance = 0;
  const int per_edge = 6000;
  for (std::size_t k = 0; k < boxes.size(); ++k) {
    const Along& box = boxes[k];
    int hits = 0;
    for (int i = 0; i < per_edge; ++i) {
      const Vec3 p = box.o + box.t * random_uniform(rng, -r, box.length + r) + box.x * random_uniform(rng, -1.5 * r, 1.5 * r) +
                     box.y * random_uniform(rng, -1.5 * r, 1.5 * r);
      const bool first = std::none_of(boxes.begin(), boxes.begin() + static_cast<std::ptrdiff_t>(k),
                                      [&](const Along& b) { return b.holds(p, r); });
      if (first && index.classify(p) == Loc::In && before.classify(p) != Loc::In) ++hits;
    }
    const double whole = (box.length + 2 * r) * 9 * r * r, f = static_cast<double>(hits) / per_edge;
    estimate += f * whole;
    variance += whole * whole * std::max(f * (1 - f), 1.0 / per_edge) / per_edge;
  }
  EXPECT_NEAR(added, estimate, 4 * std::sqrt(variance));
}

// Random turned bosses overhanging a block's side, through its top alone or through top and bottom: the whole
// chain of their meeting edges filleted, in either order of its edges, is a valid body.
TEST(FilletSideEdge, RandomOverhangingBossesInEitherOrder) {
  std::mt19937_64 rng(0x0E4A);
  using cadkernel::support::random_uniform;
  int made = 0;
  for (int k = 0; made < 6 && k < 40; ++k) {
    const double A = random_uniform(rng, 25, 40), B = random_uniform(rng, 40, 70), C = random_uniform(rng, 10, 20);
    const double w = random_uniform(rng, 14, 20), d = random_uniform(rng, 10, 15);
    const Vec3 c{A + random_uniform(rng, -0.2, 0.2) * d, B / 2 + random_uniform(rng, -5, 5), C};
    const double below = k % 2 ? random_uniform(rng, -10, -3) : random_uniform(rng, 3, 6);
    const double turn = random_uniform(rng, 0.3, 1.2), r = random_uniform(rng, 0.5, 1.5);
    // Each boss wall the side crosses reaches at least 3 r on both sides of it: a fillet down the side that
    // would run off the wall over the boss's corner is not what this covers.
    const double cs = std::cos(turn), sn = std::sin(turn);
    std::vector<Vec3> corners;
    for (const auto& [x, y] : {std::pair{-w / 2, -d / 2}, std::pair{w / 2, -d / 2}, std::pair{w / 2, d / 2}, std::pair{-w / 2, d / 2}})
      corners.push_back({c.x + x * cs - y * sn, c.y + x * sn + y * cs, 0});
    bool reaches = true;
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec3 p = corners[i], q = corners[(i + 1) % 4];
      if ((p.x - A) * (q.x - A) >= 0) continue;
      const Vec3 cross = p + (q - p) * ((A - p.x) / (q.x - p.x));
      reaches = reaches && cross.distance(p) > 3 * r && cross.distance(q) > 3 * r;
    }
    if (!reaches) continue;
    ++made;
    const std::string name = fmt::format("block {} {} {} boss {} {} at {} from {} turned {} r {}", A, B, C, w, d,
                                         c.debug(), below, turn, r);
    const Solid low = *prim::make_box({0, 0, 0}, {A, B, C});
    const Solid boss = prim::make_box({c.x - w / 2, c.y - d / 2, below}, {c.x + w / 2, c.y + d / 2, C + 8})
                           ->transformed(Transform::rotation(c, {0, 0, 1}, turn));
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto chain = meeting_edges(united, low, boss);
    const auto out = fillet(united, chain, r);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    const std::vector<std::size_t> back(chain.rbegin(), chain.rend());
    const auto again = fillet(united, back, r);
    ASSERT_TRUE(again.has_value()) << name << ": " << again.error().display();
    cadkernel::support::expect_valid(*again, name + " reversed");
    EXPECT_GT(cadkernel::support::volume(*out), cadkernel::support::volume(united)) << name;
  }
  EXPECT_EQ(made, 6);
}

// One fillet down the side of that boss, where the chain comes over the side's edges at both ends: the
// spandrel between the side and the boss's wall, exactly the side's height long.
TEST(FilletSideEdge, AFilletDownTheSideStopsFlushWithTopAndBottom) {
  const Solid low = *prim::make_box({0, 0, 0}, {31.11, 63.46, 18.02});
  const Vec3 c{28.762, 34.145, 18.02};
  const double turn = 49.897 * PI / 180;
  const Solid boss = prim::make_box({c.x - 17.935 / 2, c.y - 13.32 / 2, -12.694},
                                    {c.x + 17.935 / 2, c.y + 13.32 / 2, -12.694 + 32.648})
                         ->transformed(Transform::rotation(c, {0, 0, 1}, turn));
  const Solid united = *cadkernel::ops::boolean::union_(low, boss);
  const std::vector<std::size_t> side{united.edge_at({31.11, 26.594056206055555, 9}).value()};
  const auto out = fillet(united, side, 1.907);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  cadkernel::support::expect_valid(*out, "one side edge");
  // The outward normal of the boss's wall there.
  const Vec3 wall{std::sin(turn), -std::cos(turn), 0};
  const Vec3 v0{31.11, 26.594056206055555, 0}, v1{31.11, 26.594056206055555, 18.02};
  const double want = flush_fillet(v0, v1, {1, 0, 0}, wall, {0, 0, -1}, {0, 0, 1}, 1.907);
  EXPECT_NEAR(cadkernel::support::volume(*out) - cadkernel::support::volume(united), want, 1e-9 * want);
}

// A wall crossing a box's corner at random angles, filleted, and on every third case chamfered.
TEST(FilletSideEdge, RandomWallsAcrossABoxCornerAgainstTheClosedForm) {
  std::mt19937_64 rng(0xC0E1EF);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < 8; ++k) {
    const double a = random_uniform(rng, 20, 40), b = random_uniform(rng, 20, 40), c = random_uniform(rng, 8, 20);
    const double r = random_uniform(rng, 0.5, 2.5);
    const Corner p{a, b, c, random_uniform(rng, 0.3, 0.7) * a, random_uniform(rng, 0.3, 0.7) * b,
                   r + random_uniform(rng, 1, 4)};
    const std::string name = fmt::format("box {} {} {} wall {} {} r {}{}", a, b, c, p.x1, p.y1, r, k % 3 == 2 ? " chamfer" : "");
    const CornerBodies bodies = corner_bodies(p);
    ASSERT_NEAR(cadkernel::support::volume(bodies.united), bodies.united_volume, 1e-9 * bodies.united_volume) << name;
    const auto chain = meeting_edges(bodies.united, bodies.box, bodies.wall);
    ASSERT_EQ(chain.size(), 4u) << name;
    const bool bevelled = k % 3 == 2;
    const auto out = bevelled ? cadkernel::ops::blend::chamfer(bodies.united, chain, r) : fillet(bodies.united, chain, r);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    const double want = corner_fillets(p, r, bevelled);
    EXPECT_NEAR(cadkernel::support::volume(*out) - cadkernel::support::volume(bodies.united), want, 1e-9 * want) << name;
  }
}

}  // namespace blend_side_edge

}  // namespace
