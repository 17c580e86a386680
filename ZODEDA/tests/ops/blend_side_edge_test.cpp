// Concave fillets of an intersection chain that runs on over a convex edge of one body and down its side: the
// fillets stop flush with the faces beyond that edge, against closed forms and the body's own inside test.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <map>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/blend/roll_over.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

#include "blend_fixture.hpp"
#include "support/checks.hpp"
#include "support/convex.hpp"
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

using blend_fixture::meeting_edges;
using blend_fixture::to_path;

// A block A × B × C and a w × d boss centred at c over its side x = A, from z = below to C + 8, turned about z:
// the chain where they meet runs down the side and over its top edge (and its bottom one when below < 0).
struct TurnedBoss {
  double A, B, C, w, d;
  Vec3 c;
  double below, turn, r;
  std::string name() const {
    return fmt::format("block {} {} {} boss {} {} at {} from {} turned {} r {}", A, B, C, w, d, c.debug(), below, turn, r);
  }
  // The boss's section corners, counter-clockwise.
  std::vector<Vec3> corners() const {
    const double cs = std::cos(turn), sn = std::sin(turn);
    std::vector<Vec3> out;
    for (const auto& [x, y] : {std::pair{-w / 2, -d / 2}, std::pair{w / 2, -d / 2}, std::pair{w / 2, d / 2}, std::pair{-w / 2, d / 2}})
      out.push_back({c.x + x * cs - y * sn, c.y + x * sn + y * cs, 0});
    return out;
  }
  Solid low() const { return *prim::make_box({0, 0, 0}, {A, B, C}); }
  Solid boss() const {
    return prim::make_box({c.x - w / 2, c.y - d / 2, below}, {c.x + w / 2, c.y + d / 2, C + 8})
        ->transformed(Transform::rotation(c, {0, 0, 1}, turn));
  }
};
// The block and boss united, the chain where they meet and its fillet of radius r in list order and reversed, each
// checked valid; none (after a failure) when one is refused.
struct ChainFillets {
  Solid united;
  std::vector<std::size_t> chain;
  Solid listed, reversed;
};
std::optional<ChainFillets> fillet_chain(const TurnedBoss& b, bool down_the_side = false) {
  const std::string name = b.name();
  const Solid low = b.low(), boss = b.boss();
  ChainFillets out{*cadkernel::ops::boolean::union_(low, boss), {}, {}, {}};
  out.chain = meeting_edges(out.united, low, boss);
  // Only the upright edges on the side: the chain then ends at the side's edges, where the fillets stop flush.
  if (down_the_side)
    std::erase_if(out.chain, [&](std::size_t e) {
      const Vec3 p = out.united.vertex(out.united.edges[e].v0), q = out.united.vertex(out.united.edges[e].v1);
      return !(std::abs(p.x - b.A) < 1e-9 && std::abs(q.x - b.A) < 1e-9 && std::abs(p.z - q.z) > 1e-9);
    });
  const std::vector<std::size_t> back(out.chain.rbegin(), out.chain.rend());
  const std::vector<std::size_t>* listed = &out.chain;
  for (const auto& [edges, into, how] : {std::tuple{listed, &out.listed, ""}, std::tuple{&back, &out.reversed, " reversed"}}) {
    auto made = fillet(out.united, *edges, b.r);
    if (!made) {
      ADD_FAILURE() << name << how << ": " << made.error().display();
      return std::nullopt;
    }
    cadkernel::support::expect_valid(*made, name + how);
    *into = std::move(*made);
  }
  return out;
}
// Where the ball rolling along a wall pivots on the side's edge and its path folds over itself (a wall leaning back
// over the side), or where it would pivot on a boss's round rim, the chain is refused: fillets cut flush there leave
// out what the ball fills past both faces of that edge.
const char* const FOLDS = "the rolling ball's path folds over itself";
const char* const ROLLS_OVER = "where the ball would roll over its edge";
// Or, with the piece of that corner built, where the ball along a short wall rests on its end.
const char* const RESTS = "the ball rolling along the other face rests on its end";
const char* const PIVOTS_ON_A_CURVE = "the rolling ball pivots on that edge, which is supported only for a straight edge";
// And where the wall stands square to that edge, the ball turning round it at one height.
const char* const SQUARE = "as it pivots on that edge could not be built (the plane stands square to the edge)";
template <class Made>
bool refused_for(const Made& made, const char* why) {
  return !made && made.error().display().find(why) != std::string::npos;
}
// A boss wall crossing the side leans back over it: its outward normal points against the side's.
bool leans_back(const TurnedBoss& b) {
  const auto poly = b.corners();
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec3 p = poly[i], q = poly[(i + 1) % 4];
    if ((p.x - b.A) * (q.x - b.A) < 0 && q.y - p.y < 0) return true;
  }
  return false;
}
// The radius under which the ball turning round each boss corner on the top keeps its contact there, the least over
// the corners: its contact sweeps the quarter circle between the corner's wall normals.
double radius_on_top(const TurnedBoss& b) {
  double least = INFINITY;
  const auto corners = b.corners();
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec3 at = corners[i], prev = corners[(i + 3) % 4], next = corners[(i + 1) % 4];
    if (!(at.x < b.A)) continue;
    // The walls' outward normals at the corner point away from the neighbouring corners.
    const Vec3 na = (at - next).unit(), nb = (at - prev).unit();
    const double most = na.x >= 0 && nb.x >= 0 ? std::hypot(na.x, nb.x) : std::max(na.x, nb.x);
    if (most > 0) least = std::min(least, (b.A - at.x) / most);
  }
  return least;
}
// The ball turning round a boss corner on the top would reach the side.
bool rolls_over_side(const TurnedBoss& b) { return b.r > radius_on_top(b); }
double material_distance(const TurnedBoss& b, Vec3 p);
// The distances to b's material with the turn's cosine and sine and the boss's box worked out once, for the
// searches that ask for many.
struct Material {
  const TurnedBoss& b;
  double cs, sn;
  Vec3 lo, hi;
  explicit Material(const TurnedBoss& of)
      : b(of), cs(std::cos(of.turn)), sn(std::sin(of.turn)), lo{of.c.x - of.w / 2, of.c.y - of.d / 2, of.below},
        hi{of.c.x + of.w / 2, of.c.y + of.d / 2, of.C + 8} {}
  double boss(Vec3 p) const;
  double operator()(Vec3 p) const;
};
template <class Distance>
std::optional<bool> ball_reaches_by(const Distance& sd, Vec3 p, double r);
// Other sentences a chain whose wall leans back over the side meets: the ball down the side past the wall's end,
// and the folding pivot's piece not joined to the body.
const char* const SIZE = "blend size exceeds the adjacent face";
const char* const UNBUILT = "the piece the rolling ball leaves as it pivots on that edge could not be built";
// Points about the vertex at where the body and the search over every clear ball of radius r (sd the distance to
// the material) disagree, out of n drawn within 1.5 r of it.
template <class Distance>
int disagree_about(const Solid& body, const Distance& sd, Vec3 at, double r, int n, std::mt19937_64& rng,
                   const std::string& name) {
  using cadkernel::support::random_uniform;
  const auto index = cadkernel::query::SolidIndex::new_(body);
  int wrong = 0;
  for (int i = 0; i < n; ++i) {
    const Vec3 p = at + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5)} * r;
    if (sd(p) < 1e-3 * r) continue;
    const auto reaches = ball_reaches_by(sd, p, r);
    if (!reaches) continue;
    const Loc got = index.classify(p);
    if (got == Loc::On || (got == Loc::In) != *reaches) continue;
    if (wrong++ < 3) ADD_FAILURE() << name << " at " << p.debug() << (*reaches ? " filled where a ball reaches" : " left where no ball reaches");
  }
  return wrong;
}
// The whole chain of b, a wall leaning back over the side, in either order: the same body to the bit, valid, and
// about each vertex where a wall crosses the side's top or bottom edge the rolling ball's region, against the
// search over every clear ball; or refused in both orders, for the ball down the side past the wall's end or the
// pivot's piece not joined. Whether it was made (and where body is given, the body made).
bool expect_leaning_chain(const TurnedBoss& b, Solid* body = nullptr) {
  const Solid low = b.low(), boss = b.boss();
  const Solid united = *cadkernel::ops::boolean::union_(low, boss);
  auto chain = meeting_edges(united, low, boss);
  const auto out = fillet(united, chain, b.r);
  std::reverse(chain.begin(), chain.end());
  const auto back = fillet(united, chain, b.r);
  EXPECT_EQ(out.has_value(), back.has_value()) << b.name();
  if (!out || !back) {
    for (const auto* made : {&out, &back})
      if (!*made) {
        EXPECT_TRUE(refused_for(*made, SIZE) || refused_for(*made, UNBUILT) || refused_for(*made, FOLDS))
            << b.name() << ": " << made->error().display();
      }
    return false;
  }
  cadkernel::support::expect_valid(*out, b.name());
  EXPECT_EQ(cadkernel::io::native::write(*out), cadkernel::io::native::write(*back)) << b.name();
  if (body) *body = *out;
  std::mt19937_64 rng(0x1EA4);
  const Material sd(b);
  const auto poly = b.corners();
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec3 p = poly[i], q = poly[(i + 1) % 4];
    if (!((p.x - b.A) * (q.x - b.A) < 0)) continue;
    const Vec3 X = p + (q - p) * ((b.A - p.x) / (q.x - p.x));
    for (const double z : {b.C, 0.0}) {
      if (z == 0.0 && b.below > 0) continue;
      EXPECT_EQ(disagree_about(*out, sd, {X.x, X.y, z}, b.r, 40, rng, b.name()), 0) << b.name() << " at " << X.debug();
    }
  }
  return true;
}

// The k-th draw: through the block's top alone on even k, through top and bottom on odd k; r from 0.5 to r_hi.
// A block's sides A, B and C.
std::array<double, 3> random_block(std::mt19937_64& rng) {
  using cadkernel::support::random_uniform;
  const double A = random_uniform(rng, 25, 40), B = random_uniform(rng, 40, 70);
  return {A, B, random_uniform(rng, 10, 20)};
}
TurnedBoss random_boss(std::mt19937_64& rng, int k, double r_hi) {
  using cadkernel::support::random_uniform;
  TurnedBoss b{};
  std::tie(b.A, b.B, b.C) = std::tuple_cat(random_block(rng));
  b.w = random_uniform(rng, 14, 20);
  b.d = random_uniform(rng, 10, 15);
  const double x = random_uniform(rng, -0.2, 0.2);
  b.c = {b.A + x * b.d, b.B / 2 + random_uniform(rng, -5, 5), b.C};
  b.below = k % 2 ? random_uniform(rng, -10, -3) : random_uniform(rng, 3, 6);
  b.turn = random_uniform(rng, 0.3, 1.2);
  b.r = random_uniform(rng, 0.5, r_hi);
  return b;
}
// The k-th draw moved along x so that its one corner furthest out stands over the side, by a fraction of the most
// that keeps the others in: the walls crossing the side are the two of that corner, neither leaning back over it.
TurnedBoss corner_over_side(std::mt19937_64& rng, int k, double r_hi) {
  using cadkernel::support::random_uniform;
  TurnedBoss b = random_boss(rng, k, r_hi);
  const double cs = std::cos(b.turn), sn = std::sin(b.turn);
  const double out = b.w / 2 * cs + b.d / 2 * sn, next = std::abs(b.w / 2 * cs - b.d / 2 * sn);
  b.c.x = b.A - out + random_uniform(rng, 0.3, 0.9) * (out - next);
  return b;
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
// top and bottom, flush against top and bottom along the two sides. A chamfer's planes also run on past the box's
// edges the wall crosses until they meet, filling the notch between the flush ends at each of the four corners.
double corner_fillets(const Corner& p, double r, bool chamfer = false) {
  const Vec3 u = Vec3{p.a - p.x1, p.y1, 0}.unit();
  const Vec3 wall{-u.y, u.x, 0};  // the wall's outward normal, into the box
  const Vec3 x{1, 0, 0}, y{0, 1, 0}, z{0, 0, 1};
  const Vec3 p0{p.x1, 0, 0}, p1{p.a, p.y1, 0}, up{0, 0, p.c};
  double notches = 0;
  if (chamfer)
    for (const auto& [v, a, b] : {std::tuple{p0 + up, z, -y}, std::tuple{p1 + up, z, x}, std::tuple{p0, -z, -y},
                                  std::tuple{p1, -z, x}})
      notches += cadkernel::support::convex_volume(blend_fixture::ChamferCorner{v, wall, a, b, r}.notch());
  return flush_fillet(p0 + up, p1 + up, z, wall, -y, x, r, chamfer) + flush_fillet(p0, p1, -z, wall, -y, x, r, chamfer) +
         flush_fillet(p0, p0 + up, -y, wall, -z, z, r, chamfer) + flush_fillet(p1, p1 + up, x, wall, -z, z, r, chamfer) +
         notches;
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

  // The edges in the other order give the same body, to the bit.
  const std::vector<std::size_t> back(chain.rbegin(), chain.rend());
  const auto again = fillet(united, back, r);
  ASSERT_TRUE(again.has_value()) << again.error().display();
  EXPECT_EQ(cadkernel::io::native::write(*again), cadkernel::io::native::write(*out));

  // Where the chain goes over the side's top edge (at the wall's corner (31.11, 26.594)): filled along the top,
  // down the side, and beyond both where the ball pivots on the edge against the wall (at the bottom likewise).
  const Vec3 a{31.11, 26.594056206055555, 18.02};
  const auto index = cadkernel::query::SolidIndex::new_(*out);
  EXPECT_EQ(index.classify(a + Vec3{-0.1, -0.2, 0.1}), Loc::In) << "the fillet along the top";
  EXPECT_EQ(index.classify(a + Vec3{0.05, -0.03, -0.1}), Loc::In) << "the fillet down the side";
  EXPECT_EQ(index.classify(a + Vec3{0.1, -0.05, 0.1}), Loc::In) << "beyond the side and above the top";
  EXPECT_EQ(index.classify(Vec3{a.x, a.y, 0} + Vec3{0.1, -0.05, -0.1}), Loc::In) << "beyond the side, below the bottom";
  EXPECT_EQ(index.classify(a + Vec3{0.6, -0.2, 0.6}), Loc::Out) << "clear of the wall beyond both";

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

// The same body about the four corners where the chain runs over the side's top and bottom edges: filled exactly
// where the rolling ball leaves it, the ball pivoting on the side's edge against the boss's wall. Today the fillets
// are cut flush with the side and the top or bottom instead: the one along the top or bottom fills 0.17 to 0.34 mm³
// a corner that the pivoting ball passes through, and the pivot's piece beyond both faces (0.02 to 0.06 mm³) is left
// out. Near the boss's upright edges, round which the chain turns, the ball meets other walls and is not checked:
// the second wall leaves the side 1.1 r from one, so that no point about that crossing is looked at.
TEST(FilletSideEdge, TheChainOverTheSideOfAnOverhangingBossRollsOverTheEdge) {
  const double A = 31.11, turn = 49.897 * PI / 180, r = 1.907;
  const Solid low = *prim::make_box({0, 0, 0}, {A, 63.46, 18.02});
  const Vec3 c{28.762, 34.145, 18.02};
  const Solid boss = prim::make_box({c.x - 17.935 / 2, c.y - 13.32 / 2, -12.694},
                                    {c.x + 17.935 / 2, c.y + 13.32 / 2, -12.694 + 32.648})
                         ->transformed(Transform::rotation(c, {0, 0, 1}, turn));
  const Solid united = *cadkernel::ops::boolean::union_(low, boss);
  const auto out = fillet(united, meeting_edges(united, low, boss), r);
  ASSERT_TRUE(out.has_value()) << out.error().display();
  const auto given = cadkernel::query::SolidIndex::new_(united);
  const auto filleted = cadkernel::query::SolidIndex::new_(*out);
  // The boss's two walls that leave the side: where, and their outward normals.
  const double cs = std::cos(turn), sn = std::sin(turn);
  const double s1 = (A - c.x - 13.32 / 2 * sn) / cs, s2 = (c.x + 17.935 / 2 * cs - A) / sn;
  const std::array<std::pair<Vec3, Vec3>, 2> walls{
      {{{A, c.y + s1 * sn - 13.32 / 2 * cs, 0}, {sn, -cs, 0}}, {{A, c.y + 17.935 / 2 * sn + s2 * cs, 0}, {cs, sn, 0}}}};
  const TurnedBoss shape{A, 63.46, 18.02, 17.935, 13.32, c, -12.694, turn, r};
  const std::vector<Vec3> corners = shape.corners();
  std::mt19937_64 rng(0x2011);
  using cadkernel::support::random_uniform;
  for (const auto& [at, wall] : walls)
    for (const double z : {0.0, 18.02}) {
      const Vec3 x{at.x, at.y, z};
      const auto ball = cadkernel::ops::blend::OverEdge::new_(x, wall, {0, 0, z > 0 ? 1.0 : -1.0}, {1, 0, 0}, r);
      ASSERT_TRUE(ball.has_value());
      int wrong = 0, filled = 0;
      for (int i = 0; i < 4000; ++i) {
        const Vec3 p = x + Vec3{random_uniform(rng, -1, 1), random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)} * r;
        // Clear of the boss's upright edges, round which the chain turns on the block's top and bottom.
        const bool near_turn = std::any_of(corners.begin(), corners.end(),
                                           [&](Vec3 q) { return std::hypot(p.x - q.x, p.y - q.y) < 1.5 * r; });
        if (near_turn || given.classify(p) != Loc::Out) continue;
        const bool want = ball->filled(p);
        filled += want;
        wrong += (filleted.classify(p) == Loc::In) != want;
      }
      EXPECT_EQ(wrong, 0) << "about " << x.debug() << ", of " << filled << " filled";
      const bool clear = std::none_of(corners.begin(), corners.end(),
                                      [&](Vec3 q) { return std::hypot(x.x - q.x, x.y - q.y) < 2 * r; });
      if (clear) {
        EXPECT_GT(filled, 0) << "about " << x.debug();
      }
    }
}

// Distance from p to the block, to the boss and to both of b (zero inside): the closed form for each box, the boss's
// in its own turned frame.
double box_gap(Vec3 q, Vec3 lo, Vec3 hi) {
  const Vec3 out{std::max({lo.x - q.x, 0.0, q.x - hi.x}), std::max({lo.y - q.y, 0.0, q.y - hi.y}),
                 std::max({lo.z - q.z, 0.0, q.z - hi.z})};
  return out.length();
}
double block_distance(const TurnedBoss& b, Vec3 p) { return box_gap(p, {0, 0, 0}, {b.A, b.B, b.C}); }
double Material::boss(Vec3 p) const {
  const Vec3 d = p - b.c;
  const Vec3 local{b.c.x + d.x * cs + d.y * sn, b.c.y - d.x * sn + d.y * cs, p.z};
  return box_gap(local, lo, hi);
}
double Material::operator()(Vec3 p) const { return std::min(block_distance(b, p), boss(p)); }
double boss_distance(const TurnedBoss& b, Vec3 p) { return Material(b).boss(p); }
double material_distance(const TurnedBoss& b, Vec3 p) { return Material(b)(p); }
constexpr int SPIRAL_DIRECTIONS = 1500;
// The spiral's directions, and their unit vectors, worked out once.
const std::array<std::pair<Vec3, Vec3>, SPIRAL_DIRECTIONS>& spiral_directions() {
  static const auto table = [] {
    std::array<std::pair<Vec3, Vec3>, SPIRAL_DIRECTIONS> out;
    for (int i = 0; i < SPIRAL_DIRECTIONS; ++i) {
      const double z = 1.0 - (2.0 * i + 1.0) / SPIRAL_DIRECTIONS, rho = std::sqrt(1.0 - z * z);
      const double a = i * PI * (3.0 - std::sqrt(5.0));
      const Vec3 w{rho * std::cos(a), rho * std::sin(a), z};
      out[static_cast<std::size_t>(i)] = {w, w.unit()};
    }
    return out;
  }();
  return table;
}
// The 12 turns about a direction the search climbs along: cosine and sine.
const std::array<std::pair<double, double>, 12>& climb_turns() {
  static const auto table = [] {
    std::array<std::pair<double, double>, 12> out;
    for (int j = 0; j < 12; ++j) {
      const double a = j * PI / 6;
      out[static_cast<std::size_t>(j)] = {std::cos(a), std::sin(a)};
    }
    return out;
  }();
  return table;
}
// The greatest clearance sd (the distance to the material) found over the sphere of radius r about p, stopping once
// it reaches enough: a spiral of even spread over the sphere, then a search along 12 directions about each of the
// best few, shrinking its step. Needs no gradient, so it neither stalls inside the material nor crawls along the
// ridge where two bodies are equally near, where the clear ball touches both.
template <class Distance>
double best_clearance(const Distance& sd, Vec3 p, double r, double enough) {
  const auto clear = [&](Vec3 w) { return sd(p + w.unit() * r); };
  std::vector<std::pair<double, Vec3>> starts;
  starts.reserve(SPIRAL_DIRECTIONS);
  for (const auto& [w, unit] : spiral_directions()) {
    const double v = sd(p + unit * r);
    if (v >= enough) return v;
    starts.emplace_back(v, w);
  }
  std::partial_sort(starts.begin(), starts.begin() + 5, starts.end(),
                    [](const auto& x, const auto& y) { return x.first > y.first; });
  double most = starts[0].first;
  for (int k = 0; k < 5; ++k) {
    auto [best, w] = starts[k];
    const Vec3 e1 = w.any_perp().unit(), e2 = w.cross(e1).unit();
    for (double step = 0.1; step > 1e-7; step *= 0.7)
      for (bool moved = true; moved;) {
        moved = false;
        for (const auto& [cosine, sine] : climb_turns()) {
          const Vec3 next = (w + (e1 * cosine + e2 * sine) * step).unit();
          const double v = clear(next);
          if (v >= enough) return v;
          if (v > best) {
            best = v;
            w = next;
            moved = true;
          }
        }
      }
    most = std::max(most, best);
  }
  return most;
}
// Whether a ball of radius r clear of b's material holds p: some centre within r of p lies r or more from the
// material. Such centres meet the sphere of radius r about p (those clear of the material reach out past any ball).
// A centre found is a proof; none found is trusted away from where the fillet's surface passes.
bool clear_ball_reaches(const TurnedBoss& b, Vec3 p) {
  return best_clearance(Material(b), p, b.r, b.r) >= b.r;
}

// About each boss corner on the top nearer the side than r, the body fills the points no clear ball reaches: n
// points over the box 1.5 r about it along the top and 1.2 r over it, those within a hair of either body's boundary
// left out.
void expect_filled_about_near_corners(const TurnedBoss& b, const Solid& united, const Solid& body, std::mt19937_64& rng,
                                      int n) {
  using cadkernel::support::random_uniform;
  const auto given = cadkernel::query::SolidIndex::new_(united);
  const auto filleted = cadkernel::query::SolidIndex::new_(body);
  int counted = 0, filled = 0, wrong = 0, corners = 0;
  for (const Vec3 v : b.corners()) {
    if (!(v.x < b.A) || !(v.x > b.A - b.r)) continue;
    ++corners;
    for (int i = 0; i < n; ++i) {
      const Vec3 p = Vec3{v.x, v.y, b.C} + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, 0, 1.2)} * b.r;
      if (material_distance(b, p) < 1e-3 * b.r || given.closest_point(p).distance < 1e-3 * b.r ||
          filleted.closest_point(p).distance < 1e-3 * b.r)
        continue;
      const bool want = !clear_ball_reaches(b, p);
      ++counted;
      filled += want;
      wrong += (filleted.classify(p) == Loc::In) != want;
    }
  }
  EXPECT_GT(counted, corners * n / 2) << b.name();
  EXPECT_GT(filled, corners * n / 100) << b.name();
  EXPECT_EQ(wrong, 0) << b.name() << ": of " << counted << ", " << filled << " filled";
}

// About the turns of the overhanging boss next to the side edge, where the pieces of the ball's turns round the boss's
// upright edges and of its pivots over the side's edges meet the straight fillets: the fillet fills the points no
// clear ball reaches, against a search over the balls about each point (points within a hair of either body's
// boundary left out).
TEST(FilletSideEdge, TheOverhangingBossFilletFillsWhatNoClearBallReachesAboutItsTurns) {
  const TurnedBoss b{31.11, 63.46, 18.02, 17.935, 13.32, {28.762, 34.145, 18.02}, -12.694, 49.897 * PI / 180, 1.907};
  const auto made = fillet_chain(b);
  ASSERT_TRUE(made.has_value());
  const auto given = cadkernel::query::SolidIndex::new_(made->united);
  std::mt19937_64 rng(0x7A12);
  using cadkernel::support::random_uniform;
  const double r = b.r;
  for (const auto& [body, how] : {std::pair{&made->listed, ""}, std::pair{&made->reversed, " reversed"}}) {
    const auto filleted = cadkernel::query::SolidIndex::new_(*body);
    int wrong = 0, filled = 0, counted = 0;
    // The corners on the block near its side, and where the boss's walls cross the side.
    const auto corners = b.corners();
    std::vector<Vec3> about;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vec3 p = corners[i], q = corners[(i + 1) % corners.size()];
      if (p.x <= b.A && p.x > b.A - 4 * r) about.push_back(p);
      if ((p.x - b.A) * (q.x - b.A) < 0) about.push_back(p + (q - p) * ((b.A - p.x) / (q.x - p.x)));
    }
    ASSERT_EQ(about.size(), 4u);
    for (const Vec3 place : about) {
      for (const double z : {0.0, b.C}) {
        const Vec3 at{place.x, place.y, z};
        for (int i = 0; i < 1500; ++i) {
          const Vec3 p =
              at + Vec3{random_uniform(rng, -2, 2), random_uniform(rng, -2, 2), random_uniform(rng, -1, 1)} * r;
          if (material_distance(b, p) < 1e-3 * r || given.closest_point(p).distance < 1e-3 * r ||
              filleted.closest_point(p).distance < 1e-3 * r)
            continue;
          const bool want = !clear_ball_reaches(b, p);
          ++counted;
          filled += want;
          wrong += (filleted.classify(p) == Loc::In) != want;
        }
      }
    }
    EXPECT_GT(counted, 3000) << how;
    EXPECT_GT(filled, 150) << how;
    EXPECT_EQ(wrong, 0) << how << ": of " << counted << ", " << filled << " filled";
  }
}

// Random turned bosses overhanging a block's side, through its top alone or through top and bottom, no wall
// leaning back over the side: the whole chain of their meeting edges filleted, in either order of its edges, is a
// valid body.
TEST(FilletSideEdge, RandomOverhangingBossesInEitherOrder) {
  std::mt19937_64 rng(0x0E4A);
  int made = 0;
  for (int k = 0; made < 6 && k < 400; ++k) {
    const TurnedBoss b = k % 4 < 2 ? corner_over_side(rng, k, 1.5) : random_boss(rng, k, 1.5);
    const double r = b.r;
    if (leans_back(b)) continue;
    // Each boss wall the side crosses reaches at least 3 r on both sides of it: a fillet down the side that
    // would run off the wall over the boss's corner is not what this covers.
    const auto corners = b.corners();
    bool reaches = true;
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec3 p = corners[i], q = corners[(i + 1) % 4];
      if ((p.x - b.A) * (q.x - b.A) >= 0) continue;
      const Vec3 cross = p + (q - p) * ((b.A - p.x) / (q.x - p.x));
      reaches = reaches && cross.distance(p) > 3 * r && cross.distance(q) > 3 * r;
    }
    if (!reaches) continue;
    ++made;
    const auto filleted = fillet_chain(b);
    ASSERT_TRUE(filleted.has_value());
    EXPECT_GT(cadkernel::support::volume(filleted->listed), cadkernel::support::volume(filleted->united)) << b.name();
  }
  EXPECT_EQ(made, 6);
}

// Random turned bosses overhanging a block's side by any amount, their corners as near the side as they fall, the
// fillet up to 2 mm: the whole chain is filleted, valid and in one piece, and the same body to the bit whether its
// edges are listed in order, reversed, shuffled or with one twice. Among the cases, a boss corner short of the side
// by less than the fillet leaves a wall shorter than its reach between corner and side. Half the draws stand one
// corner over the side; where a wall crossing the side leans back over it the chain is filleted as the rolling
// ball leaves it, the same body in either order, or refused in both.
// Where the ball turning round a boss corner on the top would reach the side (its contact sweeping the quarter
// circle between the corner's wall normals), the chain is refused too, and only there.
// Draws `last` bosses of one seeded run and fillets those from `first` on; how many of them were refused.
int random_overhangs(int first, int last) {
  std::mt19937_64 rng(0x0E4A);
  int refused = 0;
  for (int k = 0; k < last; ++k) {
    const TurnedBoss bosses = k % 4 < 2 ? corner_over_side(rng, k, 2.0) : random_boss(rng, k, 2.0);
    if (k < first) continue;
    const double r = bosses.r;
    const std::string name = bosses.name();
    const Solid low = bosses.low(), boss = bosses.boss();
    if (leans_back(bosses) && !rolls_over_side(bosses)) {
      refused += !expect_leaning_chain(bosses);
      continue;
    }
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto chain = meeting_edges(united, low, boss);
    const auto out = fillet(united, chain, r);
    if (rolls_over_side(bosses)) {
      if (out) {
        // The piece where the ball sinks over the side and pivots joined: as the ball leaves it, in either order.
        cadkernel::support::expect_valid(*out, name);
        const auto back = fillet(united, std::vector<std::size_t>(chain.rbegin(), chain.rend()), r);
        EXPECT_TRUE(back.has_value()) << name << ": " << back.error().display();
        if (back) {
          EXPECT_EQ(cadkernel::io::native::write(*back), cadkernel::io::native::write(*out)) << name;
        }
        std::mt19937_64 points(static_cast<std::uint64_t>(k));
        expect_filled_about_near_corners(bosses, united, *out, points, 200);
        continue;
      }
      ++refused;
      const std::string text = out.error().display();
      EXPECT_TRUE(text.find(ROLLS_OVER) != std::string::npos || text.find(RESTS) != std::string::npos) << name << ": " << text;
      continue;
    }
    EXPECT_TRUE(out.has_value()) << name << ": " << out.error().display();
    if (!out) continue;
    cadkernel::support::expect_valid(*out, name);
    EXPECT_EQ(out->shells().size(), 1u) << name;
    EXPECT_GT(cadkernel::support::volume(*out), cadkernel::support::volume(united)) << name;
    const std::string text = cadkernel::io::native::write(*out);
    std::vector<std::size_t> shuffled = chain;
    std::mt19937_64 order(static_cast<std::uint64_t>(k));
    std::shuffle(shuffled.begin(), shuffled.end(), order);
    std::vector<std::size_t> twice = chain;
    twice.push_back(chain[k % chain.size()]);
    const std::pair<const char*, std::vector<std::size_t>> orders[] = {
        {"reversed", {chain.rbegin(), chain.rend()}}, {"shuffled", shuffled}, {"one twice", twice}};
    for (const auto& [how, edges] : orders) {
      const auto again = fillet(united, edges, r);
      EXPECT_TRUE(again.has_value()) << name << " " << how << ": " << again.error().display();
      if (again) {
        EXPECT_EQ(cadkernel::io::native::write(*again), text) << name << " " << how;
      }
    }
  }
  return refused;
}

// Two halves of one run: in each not every chain is refused, in the second some are.
TEST(FilletSideEdge, RandomOverhangsTheSameBodyWhateverTheOrder) {
  const int refused = random_overhangs(0, 12);
  EXPECT_LT(refused, 12);
}

TEST(FilletSideEdge, MoreRandomOverhangsTheSameBodyWhateverTheOrder) {
  const int refused = random_overhangs(12, 24);
  EXPECT_GT(refused, 0);
  EXPECT_LT(refused, 12);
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

// Distance to the material of the box and the wall across its corner (zero inside either).
double corner_distance(const Corner& p, Vec3 q) {
  using cadkernel::support::distance_to_convex;
  const Vec3 u = Vec3{p.a - p.x1, p.y1, 0}.unit(), n{-u.y, u.x, 0};
  const std::vector<std::pair<Vec3, double>> box{{{1, 0, 0}, p.a}, {{-1, 0, 0}, 0}, {{0, 1, 0}, p.b},
                                                 {{0, -1, 0}, 0}, {{0, 0, 1}, p.c}, {{0, 0, -1}, 0}};
  // The wall's body: behind its plane through (x1, 0) (n its outward normal), from h below to h above.
  const std::vector<std::pair<Vec3, double>> wall{{n, n.dot({p.x1, 0, 0})}, {{0, 0, 1}, p.c + p.h}, {{0, 0, -1}, p.h}};
  return std::max(0.0, std::min(distance_to_convex(q, box), distance_to_convex(q, wall)));
}
// The fillet of the chain of a wall across a box's corner, where the ball's pipe folds at all four vertices the
// chain runs over the box's edges: the rolling ball's region about them, against the search over every clear ball,
// or refused where a pivot's piece is not joined.
void expect_corner_rolled(const Corner& p, const cadkernel::Result<Solid>& out, double r, const std::string& name,
                          std::uint64_t seed) {
  if (!out) {
    EXPECT_TRUE(refused_for(out, UNBUILT)) << name << ": " << out.error().display();
    return;
  }
  cadkernel::support::expect_valid(*out, name);
  std::mt19937_64 points(seed);
  const auto sd = [&](Vec3 q) { return corner_distance(p, q); };
  for (const Vec3 at : {Vec3{p.x1, 0, p.c}, Vec3{p.a, p.y1, p.c}, Vec3{p.x1, 0, 0}, Vec3{p.a, p.y1, 0}})
    EXPECT_EQ(disagree_about(*out, sd, at, r, 40, points, name), 0) << name << " at " << at.debug();
}

// A wall crossing a box's corner at random angles, chamfered every third case against the closed form, the fillets
// of the others against the rolling ball: cases first to last − 1 of one seeded run (two tests share it, so that
// test shards can run them side by side).
void random_walls_across_a_box_corner(int first, int last) {
  std::mt19937_64 rng(0xC0E1EF);
  using cadkernel::support::random_uniform;
  for (int k = 0; k < last; ++k) {
    const double a = random_uniform(rng, 20, 40), b = random_uniform(rng, 20, 40), c = random_uniform(rng, 8, 20);
    const double r = random_uniform(rng, 0.5, 2.5);
    const Corner p{a, b, c, random_uniform(rng, 0.3, 0.7) * a, random_uniform(rng, 0.3, 0.7) * b,
                   r + random_uniform(rng, 1, 4)};
    if (k < first) continue;
    const std::string name = fmt::format("box {} {} {} wall {} {} r {}{}", a, b, c, p.x1, p.y1, r, k % 3 == 2 ? " chamfer" : "");
    const CornerBodies bodies = corner_bodies(p);
    ASSERT_NEAR(cadkernel::support::volume(bodies.united), bodies.united_volume, 1e-9 * bodies.united_volume) << name;
    const auto chain = meeting_edges(bodies.united, bodies.box, bodies.wall);
    ASSERT_EQ(chain.size(), 4u) << name;
    const bool bevelled = k % 3 == 2;
    const auto out = bevelled ? cadkernel::ops::blend::chamfer(bodies.united, chain, r) : fillet(bodies.united, chain, r);
    // The wall leans back over both sides it crosses, the air between them acute: the ball rolling along the wall
    // pivots on the box's edges there and its path folds over itself into the round of the fillet down the side.
    // Filleted as the ball leaves it (against the search over every clear ball about the four vertices where the
    // chain runs over the box's edges), or refused where the pivot's piece is not joined.
    if (!bevelled) {
      expect_corner_rolled(p, out, r, name, static_cast<std::uint64_t>(k));
      continue;
    }
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    const double want = corner_fillets(p, r, bevelled);
    EXPECT_NEAR(cadkernel::support::volume(*out) - cadkernel::support::volume(bodies.united), want, 1e-9 * want) << name;
  }
}

TEST(FilletSideEdge, RandomWallsAcrossABoxCornerAgainstTheClosedForm) { random_walls_across_a_box_corner(0, 4); }
TEST(FilletSideEdge, MoreRandomWallsAcrossABoxCornerAgainstTheClosedForm) { random_walls_across_a_box_corner(4, 8); }

// A wall past the side shorter than the fillet's reach: the ball rolling down the side meets the wall's far edge,
// or the face beyond it, first. Against the region of that ball found by a search in the test.

// Plane geometry on z = 0.
double cross2(Vec3 a, Vec3 b) { return a.x * b.y - a.y * b.x; }
double to_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  const double s = std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
  return p.distance(a + d * s);
}
Vec3 nearest_on_segment(Vec3 p, Vec3 a, Vec3 b) {
  const Vec3 d = b - a;
  return a + d * std::clamp((p - a).dot(d) / d.dot(d), 0.0, 1.0);
}

// The block [0, A] × [0, B] × [0, C] and a boss whose wall W crosses the side x = A at X = (A, yX) heading
// (cos φ, sin φ) out over the side and ends L past it at the corner P; the boss lies below W (against W's air
// normal e = (−sin φ, cos φ)), Lw long and d deep, from z = −h to C + h, so the concave edge where the side meets
// W runs over the side's top and bottom edges.
struct Overhang {
  double A, B, C, yX, phi, L, Lw, d, h;
  Vec3 X() const { return {A, yX, 0}; }
  Vec3 u() const { return {std::cos(phi), std::sin(phi), 0}; }
  Vec3 e() const { return {-std::sin(phi), std::cos(phi), 0}; }
  Vec3 P() const { return X() + u() * L; }
  // The boss's section, counter-clockwise from P.
  std::array<Vec3, 4> boss() const {
    const Vec3 p = P();
    return {p, p - e() * d, p - e() * d - u() * Lw, p - u() * Lw};
  }
};

Solid boss_of(const Overhang& o) {
  Transform place = Transform::rotation({0, 0, 0}, {0, 0, 1}, o.phi);
  place.t = o.P();
  return prim::make_box({-o.Lw, -o.d, -o.h}, {0, 0, o.C + o.h})->transformed(place);
}

// The section of what the rolling ball leaves between the side and the boss: the ball, centred r off the side,
// comes down the side from +y until it first touches the boss (found by marching and bisection on the distance
// to the boss's outline). The region runs from X up the side to the ball's touching point T, round the ball to
// where it touches the boss (Q), and back along the boss's outline to X.
bool in_polygon(Vec3 p, const std::vector<Vec3>& poly) {
  bool in = false;
  for (std::size_t i = 0, j = poly.size() - 1; i < poly.size(); j = i++)
    if ((poly[i].y > p.y) != (poly[j].y > p.y) &&
        p.x < (poly[j].x - poly[i].x) * (p.y - poly[i].y) / (poly[j].y - poly[i].y) + poly[i].x)
      in = !in;
  return in;
}

struct Region {
  Vec3 c, T, Q;
  std::vector<Vec3> back;  // the boss's outline from Q to X, Q excluded
  double area = 0;
  bool on_wall = false, on_corner = false, beyond = false;
  bool holds(Vec3 p, double r) const {
    // Inside the polygon X, T, c, Q, back… and outside the ball's sector between T and Q.
    std::vector<Vec3> poly{back.back(), T, c, Q};
    poly.insert(poly.end(), back.begin(), back.end() - 1);
    if (!in_polygon(p, poly)) return false;
    const Vec3 v = p - c;
    if (v.length() >= r) return true;
    // In the sector: on the ball's side of both radii, within the turn from T to Q.
    const Vec3 a = T - c, b = Q - c;
    return !(cross2(a, v) * cross2(a, b) >= 0 && cross2(v, b) * cross2(a, b) >= 0);
  }
};

// The ball comes down the side x = A towards X from the side s (±1 along y) where the side face runs on; the boss's
// section is the polygon poly, its wall leaving the side at X ending at P.
Region rolling_region(double A, Vec3 X, Vec3 P, const std::vector<Vec3>& poly, double s, double r) {
  const std::size_t n = poly.size();
  const auto gap = [&](double y) {
    const Vec3 c{A + r, y, 0};
    double best = INFINITY;
    for (std::size_t i = 0; i < n; ++i) best = std::min(best, to_segment(c, poly[i], poly[(i + 1) % n]));
    return best - r;
  };
  // March from well up the side until the ball first meets the boss, then bisect.
  double far = X.y + s * 20 * r, near = far;
  while (gap(near) > 0) near -= s * r / 64;
  for (int i = 0; i < 200; ++i) {
    const double m = 0.5 * (near + far);
    (gap(m) > 0 ? far : near) = m;
  }
  Region out;
  out.c = {A + r, far, 0};
  out.T = {A, far, 0};
  double best = INFINITY;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec3 q = nearest_on_segment(out.c, poly[i], poly[(i + 1) % n]);
    if (q.distance(out.c) < best) {
      best = q.distance(out.c);
      out.Q = q;
    }
  }
  if (out.Q.distance(P) < 1e-9) {
    out.on_corner = true;
    out.back = {X};
  } else if (to_segment(out.Q, X, P) < 1e-9) {
    out.on_wall = true;
    out.back = {X};
  } else {
    out.beyond = true;  // on the face under P
    out.back = {P, X};
  }
  // Green's theorem round X → T → arc → Q → back.
  const auto line = [](Vec3 a, Vec3 b) { return 0.5 * (a.x * b.y - b.x * a.y); };
  double area = line(X, out.T);
  const Vec3 a = out.T - out.c, b = out.Q - out.c;
  const double a0 = std::atan2(a.y, a.x);
  double sweep = std::atan2(b.y, b.x) - a0;
  while (sweep > PI) sweep -= 2 * PI;
  while (sweep <= -PI) sweep += 2 * PI;
  const double a1 = a0 + sweep;
  area += 0.5 * (r * out.c.x * (std::sin(a1) - std::sin(a0)) - r * out.c.y * (std::cos(a1) - std::cos(a0)) + r * r * sweep);
  Vec3 at = out.Q;
  for (const Vec3 m : out.back) {
    area += line(at, m);
    at = m;
  }
  out.area = std::abs(area);
  return out;
}

Region rolling_region(const Overhang& o, double r) {
  const auto poly = o.boss();
  return rolling_region(o.A, o.X(), o.P(), std::vector<Vec3>(poly.begin(), poly.end()), 1.0, r);
}

// The fillet of the one edge down the side, for walls past the side shorter than its reach: the ball rests on
// the wall's corner or, further out, touches the face beyond it. It stops flush with the block's top and bottom.
TEST(FilletSideEdge, AFilletDownTheSideAgainstAShortWall) {
  struct Case {
    double phi_deg, L_per_r, r;
  };
  const Case cases[] = {{30, 0.3, 1.2}, {30, 1.0, 1.0}, {45, 0.5, 1.5}, {20, 1.5, 0.8}, {60, 0.2, 1.1},
                        {40, 0.05, 1.3}, {25, 0.9, 2.0}, {50, 0.8, 0.9}, {35, 3.0, 1.0}};
  int corner = 0, beyond = 0, wall = 0;
  for (const Case& k : cases) {
    const Overhang o{30, 60, 15, 25, k.phi_deg * PI / 180, k.L_per_r * k.r, 14, 10, 4};
    const std::string name = fmt::format("wall at {}° reaching {} past the side, r {}", k.phi_deg, o.L, k.r);
    const Solid low = *prim::make_box({0, 0, 0}, {o.A, o.B, o.C});
    const Solid united = *cadkernel::ops::boolean::union_(low, boss_of(o));
    const auto edge = united.edge_at(o.X() + Vec3{0, 0, o.C / 2});
    ASSERT_TRUE(edge.has_value()) << name;
    const std::vector<std::size_t> one{*edge};
    const auto out = fillet(united, one, k.r);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    const Region region = rolling_region(o, k.r);
    corner += region.on_corner;
    beyond += region.beyond;
    wall += region.on_wall;
    const double want = region.area * o.C;
    EXPECT_NEAR(cadkernel::support::volume(*out) - cadkernel::support::volume(united), want, 1e-9 * want) << name;
  }
  // Every way the ball can stop is among the cases.
  EXPECT_GT(corner, 0);
  EXPECT_GT(beyond, 0);
  EXPECT_GT(wall, 0);
}


// Random turned bosses overhanging a block's side with a wall past the side shorter than the fillet down the side
// reaches: the whole chain of their meeting edges filleted (where a wall leans back over the side, the chain is
// refused and the edges down the side alone are), in both orders, is valid, the same body either way, and across
// the middle of each edge down the side the body's inside test matches the region the rolling ball leaves.
TEST(FilletSideEdge, RandomShortWallsPastTheSideAgainstTheRollingBall) {
  std::mt19937_64 rng(0x5E57);
  using cadkernel::support::random_uniform;
  int made = 0, resting = 0, refused = 0;
  for (int k = 0; made < 8 && k < 400; ++k) {
    const TurnedBoss b = random_boss(rng, k, 1.5);
    const double A = b.A, r = b.r;
    const std::vector<Vec3> poly = b.corners();
    // Each wall the side crosses: where, its corner past the side, and the ball's region down the side.
    struct Crossing {
      Vec3 X;
      Region region;
    };
    std::vector<Crossing> crossings;
    bool fits = true, short_wall = false;
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec3 p = poly[i], q = poly[(i + 1) % 4];
      if ((p.x - A) * (q.x - A) >= 0) continue;
      const Vec3 X = p + (q - p) * ((A - p.x) / (q.x - p.x));
      const Vec3 P = p.x > A ? p : q, in = p.x > A ? q : p;
      // The wall runs well into the block and at least 0.7 r past the side.
      fits = fits && X.distance(in) > 1.5 * r && X.distance(P) > 0.7 * r;
      const double s = in_polygon(X + Vec3{0, 1e-6, 0}, poly) ? -1.0 : 1.0;
      Crossing x{X, rolling_region(A, X, P, poly, s, r)};
      short_wall = short_wall || !x.region.on_wall;
      crossings.push_back(x);
    }
    if (!fits || !short_wall) continue;
    ++made;
    const std::string name = b.name();
    // A wall leaning back over the side folds the ball's path over the side's edges: the whole chain is built as
    // the rolling ball leaves it or (the ball down the side resting on the wall's far edge) refused, and the edges
    // down the side are filleted alone.
    const bool leans = leans_back(b);
    if (leans) refused += !expect_leaning_chain(b);
    const auto fillets = fillet_chain(b, leans);
    ASSERT_TRUE(fillets.has_value());
    const double before = cadkernel::support::volume(fillets->united);
    const double added = cadkernel::support::volume(fillets->listed) - before;
    EXPECT_GT(added, 0.0) << name;
    EXPECT_EQ(cadkernel::support::volume(fillets->reversed) - before, added) << name;

    const auto given = cadkernel::query::SolidIndex::new_(fillets->united);
    const auto filleted = cadkernel::query::SolidIndex::new_(fillets->listed);
    const double z = 0.5 * (std::max(b.below, 0.0) + b.C);
    for (const Crossing& x : crossings) {
      resting += !x.region.on_wall;
      // Points about the region: the box of X, the touching points and the wall's corner, a quarter r wider.
      Vec3 lo = x.X, hi = x.X;
      for (const Vec3 q : {x.region.T, x.region.Q, x.region.back.front()}) {
        lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), 0};
        hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), 0};
      }
      int wrong = 0, inside = 0;
      for (int i = 0; i < 800; ++i) {
        const Vec3 p{random_uniform(rng, lo.x - r / 4, hi.x + r / 4), random_uniform(rng, lo.y - r / 4, hi.y + r / 4), 0};
        const Vec3 at{p.x, p.y, z + random_uniform(rng, -r / 4, r / 4)};
        const bool want = given.classify(at) == Loc::In || x.region.holds(p, r);
        wrong += (filleted.classify(at) == Loc::In) != want;
        inside += x.region.holds(p, r);
      }
      EXPECT_EQ(wrong, 0) << name << " down the side at " << x.X.debug();
      EXPECT_GT(inside, 0) << name;
    }
  }
  EXPECT_EQ(made, 8);
  EXPECT_GT(resting, 0);
  EXPECT_GT(refused, 0);
}

// A boss standing in the block's side with its bottom less than r above the block's bottom: the ball along the
// edge where the boss's bottom meets the side cannot reach down the side and rests on the block's bottom edge. Alone
// that edge is filleted so, and across its middle the body holds what that ball leaves (in the section, with c the
// ball's centre r below the boss's bottom and r from the block's bottom edge: the rectangle between the side, the
// block's bottom, the boss's bottom and c, outside the ball). With the chain it runs on round the boss's walls
// over the boss's bottom edge: where one of them leans back over the side, the ball pivoting there while it rests
// on the block's edge is not supported and the chain is refused (the second case's chain is built, and held to the
// clear balls below).
TEST(FilletSideEdge, ABallRestingOnTheBlocksBottomEdgeUnderTheBoss) {
  struct Case {
    double below, r, turn;
    bool refused;
  };
  const Case cases[] = {{2.47, 3.17, 0.418, true}, {1.2, 2.5, 0.7, false}, {2.0, 2.2, 1.0, true}};
  std::mt19937_64 rng(0xB0770);
  using cadkernel::support::random_uniform;
  for (const Case& k : cases) {
    const TurnedBoss b{41.5, 54.5, 11, 16.8, 19.5, {39.24, 26.65, 11}, k.below, k.turn, k.r};
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto chain = meeting_edges(united, low, boss);
    std::optional<std::size_t> bottom;
    for (const std::size_t e : chain) {
      const auto& edge = united.edges[e];
      const Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
      if (std::abs(m.x - b.A) < 1e-9 && std::abs(m.z - k.below) < 1e-9) bottom = e;
    }
    ASSERT_TRUE(bottom.has_value()) << name;
    for (const bool reversed : {false, true}) {
      if (!k.refused) break;
      std::vector<std::size_t> listed = chain;
      if (reversed) std::reverse(listed.begin(), listed.end());
      const auto made = fillet(united, listed, k.r);
      ASSERT_FALSE(made.has_value()) << name;
      // Where a wall crossing the side also leans back over it, its folding pivot may be refused first.
      const std::string& why = made.error().message();
      EXPECT_TRUE(why.find("blend size exceeds the adjacent face") != std::string::npos ||
                  (leans_back(b) && why.find(FOLDS) != std::string::npos))
          << name << ": " << made.error().display();
    }
    const auto alone = fillet(united, std::vector<std::size_t>{*bottom}, k.r);
    ASSERT_TRUE(alone.has_value()) << name << ": " << alone.error().display();
    cadkernel::support::expect_valid(*alone, name);
    const auto& edge = united.edges[*bottom];
    const Vec3 mid = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    const double cx = b.A + std::sqrt(k.r * k.r - (k.r - k.below) * (k.r - k.below)), cz = k.below - k.r;
    const auto index = cadkernel::query::SolidIndex::new_(*alone);
    int wrong = 0, filled = 0;
    for (int i = 0; i < 600; ++i) {
      const double x = random_uniform(rng, b.A - 0.2 * k.r, cx + 0.2 * k.r),
                   z = random_uniform(rng, -0.5 * k.r, k.below + 0.2 * k.r);
      const Vec3 p{x, mid.y + random_uniform(rng, -0.5, 0.5), z};
      const bool body = (x <= b.A && z >= 0) || z >= k.below;
      const bool fill = x > b.A && x < cx && z > 0 && z < k.below && std::hypot(x - cx, z - cz) > k.r;
      const Loc got = index.classify(p);
      if (got == Loc::On) continue;
      wrong += (got == Loc::In) != (body || fill);
      filled += fill;
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GT(filled, 10) << name;
  }
}

// As ABallRestingOnTheBlocksBottomEdgeUnderTheBoss's first case with only a corner of the boss past the side: the
// pivots' pieces at both ends start so far back along the edge that its middle lies past one's start. The ball where
// that pivot starts touches the side below its bottom edge: refused, as built the fillet along the boss's bottom
// overfilled there (13 of 60000 points near it disagreed with the rolling ball).
TEST(FilletSideEdge, ABallRestingUnderABossCornerIsRefused) {
  const TurnedBoss b{41.5, 54.5, 11, 16.8, 19.5, {34, 26.65, 11}, 2.47, 0.418, 3.17};
  const Solid low = b.low(), boss = b.boss();
  const Solid united = *cadkernel::ops::boolean::union_(low, boss);
  const auto made = fillet(united, meeting_edges(united, low, boss), b.r);
  ASSERT_FALSE(made.has_value()) << b.name();
  EXPECT_NE(made.error().message().find("blend size exceeds the adjacent face"), std::string::npos);
}

// Where a boss wall crossing the side meets the boss's bottom, a ball resting on the block's bottom edge under the
// boss pivots on the boss's bottom edge while it still rests there: its centre runs where the cylinders of radius r
// about the two edges meet, until it comes high enough to touch the side, then pivots on against the side until it
// touches the wall. Bosses whose walls crossing the side do not lean back over it (a corner out past the side),
// their bottom less than r above the block's: the whole chain filleted, in either order, is
// the same valid body, and about each vertex where a wall crosses the side at the boss's bottom it fills exactly what
// no clear ball reaches (against the search over the balls about each point, points within a hair of the material
// or of the body's boundary left out).
void expect_resting_pivots_against_the_clear_balls(std::initializer_list<TurnedBoss> cases) {
  using cadkernel::support::random_uniform;
  for (const TurnedBoss& b : cases) {
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    auto chain = meeting_edges(united, low, boss);
    const auto made = fillet(united, chain, b.r);
    std::reverse(chain.begin(), chain.end());
    const auto back = fillet(united, chain, b.r);
    ASSERT_TRUE(made.has_value()) << name << ": " << made.error().display();
    ASSERT_TRUE(back.has_value()) << name << ": " << back.error().display();
    cadkernel::support::expect_valid(*made, name);
    EXPECT_EQ(cadkernel::io::native::write(*made), cadkernel::io::native::write(*back)) << name;
    const Material sd(b);
    const auto index = cadkernel::query::SolidIndex::new_(*made);
    std::mt19937_64 at(0x5E57);
    const auto poly = b.corners();
    int vertices = 0;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Vec3 p = poly[i], q = poly[(i + 1) % poly.size()];
      if (!((p.x - b.A) * (q.x - b.A) < 0)) continue;
      const Vec3 X = p + (q - p) * ((b.A - p.x) / (q.x - p.x));
      const Vec3 V{X.x, X.y, b.below};
      ++vertices;
      int wrong = 0, filled = 0;
      for (int k = 0; k < 500; ++k) {
        // Past the side, from a little under the block's bottom to a little over the boss's: where the ball pivots.
        const Vec3 pt{V.x + random_uniform(at, 0.0, 1.0) * b.r, V.y + random_uniform(at, -1.0, 1.0) * b.r,
                      random_uniform(at, -0.2 * b.r, b.below + 0.1 * b.r)};
        if (sd(pt) < 1e-3 * b.r || index.closest_point(pt).distance < 1e-3 * b.r) continue;
        const auto reaches = ball_reaches_by(sd, pt, b.r);
        if (!reaches) continue;
        filled += !*reaches;
        if ((index.classify(pt) == Loc::In) != !*reaches && wrong++ < 3)
          ADD_FAILURE() << name << " at " << pt.debug() << (*reaches ? " filled where a ball reaches" : " left where no ball reaches");
      }
      EXPECT_EQ(wrong, 0) << name << " about " << V.debug();
      EXPECT_GT(filled, 5) << name << " about " << V.debug();
    }
    EXPECT_EQ(vertices, 2) << name;
  }
}
// Two halves of one table, so that test shards can run them side by side.
TEST(FilletSideEdge, ABallRestingOnTheBlocksBottomEdgePivotsUnderTheBossAgainstTheClearBalls) {
  expect_resting_pivots_against_the_clear_balls({{41.5, 54.5, 11, 16.8, 19.5, {39.24, 26.65, 11}, 1.2, 0.7, 2.5},
                                                 {41.5, 54.5, 11, 16.8, 19.5, {34.9, 26.65, 11}, 1.6, 0.5, 2.4},
                                                 {36, 50, 12, 15, 12, {31.66, 24, 12}, 2.1, 0.9, 2.8},
                                                 {30, 60, 14, 18, 11, {23.26, 31, 14}, 1.3, 0.7, 1.9}});
}
TEST(FilletSideEdge, MoreBallsRestingOnTheBlocksBottomEdgePivotUnderTheBossAgainstTheClearBalls) {
  expect_resting_pivots_against_the_clear_balls({{40, 48, 10, 14, 14, {35.2, 22, 10}, 2.4, 0.785, 3.3},
                                                 {40, 48, 10, 14, 14, {35.2, 22, 10}, 1.0, 0.785, 3.3},
                                                 {40, 48, 10, 20, 10, {34.81, 22, 10}, 1.5, 1.0, 2.5}});
}

// Bosses like that one standing partly or wholly past the side, their bottom a little above the block's, turned by
// any amount, the fillet reaching below the side's bottom edge or not: the whole chain filleted is refused with one
// of the sentences for a ball that cannot roll there, or built valid, and about the boss's bottom edge on the side it
// fills exactly what no clear ball reaches (points within a hair of either body's boundary left out). Boss corners
// just past the side put both pivots' starts near one end of that edge, the straight tool between them cut away.
TEST(FilletSideEdge, RandomBallsUnderABossAgainstTheClearBalls) {
  std::mt19937_64 rng(0xB0771);
  using cadkernel::support::random_uniform;
  int built = 0, too_big = 0;
  for (int k = 0; k < 40; ++k) {
    const double below = random_uniform(rng, 1.0, 2.8);
    const TurnedBoss b{41.5, 54.5, 11, 16.8, 19.5, {random_uniform(rng, 32, 41), 26.65, 11}, below,
                       random_uniform(rng, 0.2, 1.2), below + random_uniform(rng, -0.8, 1.2)};
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto made = fillet(united, meeting_edges(united, low, boss), b.r);
    if (!made) {
      const bool size = made.error().message().find("blend size exceeds the adjacent face") != std::string::npos;
      too_big += size;
      EXPECT_TRUE(size || refused_for(made, FOLDS) || refused_for(made, ROLLS_OVER) ||
                  refused_for(made, "the corner where they turn round a leaning edge is not supported"))
          << name << ": " << made.error().display();
      continue;
    }
    ++built;
    cadkernel::support::expect_valid(*made, name);
    // Where the boss's walls cross the side.
    const auto corners = b.corners();
    std::vector<double> ys;
    for (std::size_t i = 0; i < corners.size(); ++i) {
      const Vec3 p = corners[i], q = corners[(i + 1) % corners.size()];
      if ((p.x - b.A) * (q.x - b.A) < 0) ys.push_back(p.y + (q.y - p.y) * ((b.A - p.x) / (q.x - p.x)));
    }
    ASSERT_EQ(ys.size(), 2u) << name;
    const auto given = cadkernel::query::SolidIndex::new_(united);
    const auto filleted = cadkernel::query::SolidIndex::new_(*made);
    int wrong = 0, filled = 0;
    std::mt19937_64 at(static_cast<std::uint64_t>(k));
    for (int i = 0; i < 3000; ++i) {
      const Vec3 p{b.A + random_uniform(at, -0.5, 1.5) * b.r,
                   random_uniform(at, std::min(ys[0], ys[1]), std::max(ys[0], ys[1])),
                   random_uniform(at, -0.5 * b.r, below + 0.3 * b.r)};
      if (material_distance(b, p) < 1e-3 * b.r || given.closest_point(p).distance < 1e-3 * b.r ||
          filleted.closest_point(p).distance < 1e-3 * b.r)
        continue;
      const bool want = !clear_ball_reaches(b, p);
      filled += want;
      wrong += (filleted.classify(p) == Loc::In) != want;
    }
    EXPECT_EQ(wrong, 0) << name << ": " << filled << " filled";
    EXPECT_GT(filled, 20) << name;
  }
  EXPECT_GT(built, 3);
  EXPECT_GT(too_big, 3);
}

// A round boss of radius R standing over the block's side x = A, its axis at (A + x R, y), from z = below to C + 8:
// the chain where they meet has arcs and runs over the side's top edge (and its bottom one when below < 0).
struct RoundBoss {
  double A, B, C, R, x, y, below, r;
  std::string name() const { return fmt::format("block {} {} {} round boss R {} at {} {} from {} r {}", A, B, C, R, x, y, below, r); }
  Solid low() const { return *prim::make_box({0, 0, 0}, {A, B, C}); }
  Solid boss() const {
    return *prim::make_cylinder(cadkernel::math::Frame{{A + x * R, y, below}}, R, C + 8 - below);
  }
};
RoundBoss random_round_boss(std::mt19937_64& rng, int k) {
  using cadkernel::support::random_uniform;
  RoundBoss b{};
  std::tie(b.A, b.B, b.C) = std::tuple_cat(random_block(rng));
  b.R = random_uniform(rng, 5, 9);
  b.x = random_uniform(rng, -0.6, 0.6);
  b.y = b.B / 2 + random_uniform(rng, -5, 5);
  b.below = k % 2 ? random_uniform(rng, -10, -3) : random_uniform(rng, 3, 6);
  b.r = random_uniform(rng, 0.5, 2.0);
  return b;
}

// The block with its side's top edge chamfered by t, and a turned box boss over that side.
struct ChamferedSide {
  TurnedBoss boss;
  double t;
  std::string name() const { return fmt::format("{} side chamfered {}", boss.name(), t); }
  Solid low() const {
    const Solid block = boss.low();
    const std::vector<std::size_t> top{block.edge_at({boss.A, boss.B / 2, boss.C}).value()};
    return *cadkernel::ops::blend::chamfer(block, top, t);
  }
};

// Signed distances to an axis-aligned box and to an upright cylinder, and to the block united with the round boss.
double box_distance(Vec3 p, Vec3 lo, Vec3 hi) {
  const Vec3 m = (lo + hi) * 0.5, h = (hi - lo) * 0.5;
  const double dx = std::abs(p.x - m.x) - h.x, dy = std::abs(p.y - m.y) - h.y, dz = std::abs(p.z - m.z) - h.z;
  return std::sqrt(std::pow(std::max(dx, 0.0), 2) + std::pow(std::max(dy, 0.0), 2) + std::pow(std::max(dz, 0.0), 2)) +
         std::min(std::max({dx, dy, dz}), 0.0);
}
double cylinder_distance(Vec3 p, Vec3 base, double R, double height) {
  const double radial = std::hypot(p.x - base.x, p.y - base.y) - R;
  const double dz = std::abs(p.z - base.z - height / 2) - height / 2;
  return std::hypot(std::max(radial, 0.0), std::max(dz, 0.0)) + std::min(std::max(radial, dz), 0.0);
}
double block_distance(const RoundBoss& b, Vec3 p) { return box_distance(p, {0, 0, 0}, {b.A, b.B, b.C}); }
double signed_distance(const RoundBoss& b, Vec3 p) {
  return std::min(block_distance(b, p), cylinder_distance(p, {b.A + b.x * b.R, b.y, b.below}, b.R, b.C + 8 - b.below));
}

// A point outside the bodies is left in the air by the rolling ball when some ball of radius r holding it lies in
// the air: the greatest distance to the material over the sphere of radius r about it reaches r (the material being
// two convex bodies, no centre inside that sphere does better than one on it). The answer within a band of r / 1000
// about r is left undecided.
template <class Distance>
std::optional<bool> ball_reaches_by(const Distance& sd, Vec3 p, double r) {
  if (sd(p) >= r) return true;
  const double best = best_clearance(sd, p, r, r * (1 + 1e-3));
  if (std::abs(best - r) < 1e-3 * r) return std::nullopt;
  return best > r;
}
std::optional<bool> ball_reaches(const RoundBoss& b, Vec3 p, double r) {
  return ball_reaches_by([&](Vec3 q) { return signed_distance(b, q); }, p, r);
}

// Round bosses over a block's side, through its top alone or through top and bottom: the chain where they meet has
// arcs and runs over the side's top edge, where the ball rolling along the top against the boss pivots on that
// edge until it touches the side. Filleted whole, in either order, the body is valid, in one piece, and about the
// chain its inside test matches the rolling ball's region, beyond both faces of the side's edges too; about each
// vertex where the chain runs over them, it matches the pivoting ball's own filled test. Where the pipe would fold
// (the side leaning back over the wall: the axis beyond the side, or all but on it) and where the ball would pivot
// on the boss's round rim (its bottom above the block's) the chain is refused in either order: the fillets cut
// flush there left out what the ball fills past both faces. Blocks with that side's top edge chamfered and a turned
// box boss over it are refused with the one sentence for a chain turning round a leaning edge, never a wrong body.
TEST(FilletSideEdge, RoundBossesAndChamferedSidesAgainstTheRollingBall) {
  std::mt19937_64 rng(0x50E9);
  using cadkernel::support::random_uniform;
  using cadkernel::math::Frame;
  using cadkernel::ops::blend::OverEdge;
  using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
  int built = 0, pivoted = 0, refused = 0;
  for (int k = 0; k < 20; ++k) {
    const RoundBoss b = random_round_boss(rng, k);
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss();
    const auto united = cadkernel::ops::boolean::union_(low, boss);
    // A union the boolean itself refuses is no fillet case.
    if (!united) {
      EXPECT_NE(united.error().display().find("produced an invalid solid"), std::string::npos) << name << ": " << united.error().display();
      continue;
    }
    const auto chain = meeting_edges(*united, low, boss);
    // Where the chain runs over the side's top (and bottom) edge: the rolling ball there, and whether it pivots.
    const Vec3 axis{b.A + b.x * b.R, b.y, 0};
    struct Over {
      Vec3 at;
      std::optional<OverEdge> ball;
      bool pivots = false;
    };
    std::vector<Over> overs;
    bool folds = false;
    const double half = b.R * std::sqrt(1 - b.x * b.x);
    for (const double z : {b.C, 0.0}) {
      if (z == 0.0 && b.below >= 0) continue;
      for (const double s : {-1.0, 1.0}) {
        const Vec3 at{b.A, b.y + s * half, z};
        const Cylinder wall{Frame::new_(axis, {0, 0, 1}, {1, 0, 0}), b.R};
        auto ball = OverEdge::new_round(at, wall, (at - Vec3{axis.x, axis.y, z}) / b.R, {0, 0, z > 0 ? 1.0 : -1.0},
                                        {1, 0, 0}, b.r);
        folds = folds || (ball && ball->folds());
        const bool pivots = ball && !ball->folds() && over_edge_piece(*ball, cadkernel::tol::LINEAR).has_value();
        overs.push_back({at, std::move(ball), pivots});
      }
    }
    const std::vector<std::size_t> back(chain.rbegin(), chain.rend());
    const auto out = fillet(*united, chain, b.r);
    const auto again = fillet(*united, back, b.r);
    // Refused where the ball's path folds over the side's edge (the axis beyond the side or all but on it) or
    // where the ball would pivot on the boss's round rim (its bottom above the block's).
    if (folds || b.below > 0) {
      for (const auto* made : {&out, &again})
        EXPECT_TRUE((folds && refused_for(*made, FOLDS)) || (b.below > 0 && refused_for(*made, PIVOTS_ON_A_CURVE)))
            << name << (*made ? ": made" : ": " + made->error().display());
      ++refused;
      continue;
    }
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    EXPECT_EQ(out->shells().size(), 1u) << name;
    ASSERT_TRUE(again.has_value()) << name << " reversed: " << again.error().display();
    EXPECT_EQ(cadkernel::io::native::write(*again), cadkernel::io::native::write(*out)) << name;
    ++built;
    const auto nearest = [&](Vec3 p) -> const Over& {
      return *std::min_element(overs.begin(), overs.end(),
                               [&](const Over& u, const Over& v) { return p.distance(u.at) < p.distance(v.at); });
    };

    // Points within 1.5 r of both bodies, outside them: added exactly where no ball in the air holds them.
    const auto given = cadkernel::query::SolidIndex::new_(*united);
    const auto filleted = cadkernel::query::SolidIndex::new_(*out);
    int tried = 0, wrong = 0, added = 0;
    while (tried < 600) {
      const Vec3 p{random_uniform(rng, axis.x - b.R - 2 * b.r, b.A + 2 * b.r), random_uniform(rng, axis.y - b.R - 2 * b.r, axis.y + b.R + 2 * b.r),
                   random_uniform(rng, std::min(b.below, 0.0) - 2 * b.r, b.C + 2 * b.r)};
      const double sd = signed_distance(b, p);
      if (sd <= 1e-6 || sd > 1.5 * b.r) continue;
      if (block_distance(b, p) > 1.5 * b.r) continue;
      const bool in = filleted.classify(p) == Loc::In;
      // The fillets stop flush with the faces beyond a convex edge the chain runs over where the ball does not
      // pivot on it: the block's side and its top or bottom, and the boss's wall and its bottom when that is above
      // the block's.
      const bool beyond_side = p.x > b.A && (p.z > b.C || p.z < 0) && !nearest(p).pivots;
      const bool beyond_rim = b.below > 0 && p.z < b.below && std::hypot(p.x - axis.x, p.y - axis.y) > b.R;
      if (beyond_side || beyond_rim) {
        EXPECT_FALSE(in) << name << " at " << p.debug() << " beyond a convex edge";
        continue;
      }
      const auto reaches = ball_reaches(b, p, b.r);
      if (!reaches) continue;
      ++tried;
      EXPECT_NE(given.classify(p), Loc::In) << name;
      added += !*reaches;
      if (in == *reaches) {
        ++wrong;
        ADD_FAILURE() << name << " at " << p.debug() << (in ? " filled where a ball reaches" : " left where no ball reaches");
      }
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GT(added, 0) << name;

    // About each vertex the ball pivots at: filled exactly where that ball leaves it, beyond both faces too.
    for (const Over& o : overs) {
      if (!o.pivots) continue;
      ++pivoted;
      int missed = 0, filled = 0, beyond = 0;
      for (int i = 0; i < 3000; ++i) {
        const Vec3 p = o.at + Vec3{random_uniform(rng, -1, 1), random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)} * b.r;
        if (given.classify(p) != Loc::Out) continue;
        const bool want = o.ball->filled(p);
        filled += want;
        beyond += want && p.x > b.A && (p.z > b.C || p.z < 0);
        missed += (filleted.classify(p) == Loc::In) != want;
      }
      EXPECT_EQ(missed, 0) << name << " about " << o.at.debug() << ", of " << filled << " filled";
      EXPECT_GT(beyond, 0) << name << " about " << o.at.debug();
    }
  }
  EXPECT_GE(built, 4);
  EXPECT_GE(pivoted, 16);
  EXPECT_GT(refused, 0);
  for (int k = 0; k < 20; ++k) {
    const ChamferedSide b{random_boss(rng, k, 2.0), random_uniform(rng, 1, 3)};
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto chain = meeting_edges(united, low, boss);
    const auto out = fillet(united, chain, b.boss.r);
    if (out) {
      cadkernel::support::expect_valid(*out, name);
      continue;
    }
    // Or the chamfer's face ends within the radius of the corner, where the ball rolls over its edge.
    const std::string text = out.error().display();
    EXPECT_TRUE(text.find("the corner where they turn round a leaning edge is not supported") != std::string::npos ||
                text.find("the face they lie on ends within the radius of the corner where they turn") != std::string::npos)
        << name << ": " << text;
  }
}

// The block with its side's top edge chamfered by t and a box boss turned so that one corner stands out over the
// side, the others over the top: where the walls of that corner cross the chamfer's lower edge the chain turns
// round it, on the boss's wall, the side and the chamfer both leaning in from it. Valid, the same in either order,
// and about each turn filled exactly where no ball of radius r in the air reaches, against the distances to the
// chamfered block and to the boss as bodies of planes.
struct CornerCase {
  double turn, below, r, t;
};
void expect_turned_round_beside_the_corner(std::initializer_list<CornerCase> table, std::uint64_t seed) {
  using cadkernel::support::distance_to_convex;
  using cadkernel::support::random_uniform;
  std::mt19937_64 rng(seed);
  for (const CornerCase& c : table) {
    const double A = 30, B = 50, C = 12, w = 16, d = 12;
    const ChamferedSide b{TurnedBoss{A, B, C, w, d, Vec3{A - 6, 25, C}, c.below, c.turn, c.r}, c.t};
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto chain = meeting_edges(united, low, boss);
    const auto out = fillet(united, chain, c.r);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    const std::vector<std::size_t> back(chain.rbegin(), chain.rend());
    const auto again = fillet(united, back, c.r);
    ASSERT_TRUE(again.has_value()) << name << " reversed: " << again.error().display();
    EXPECT_EQ(cadkernel::io::native::write(*again), cadkernel::io::native::write(*out)) << name;

    const double s2 = std::sqrt(0.5);
    const std::vector<std::pair<Vec3, double>> block{
        {{1, 0, 0}, A}, {{-1, 0, 0}, 0}, {{0, 1, 0}, B}, {{0, -1, 0}, 0}, {{0, 0, 1}, C}, {{0, 0, -1}, 0},
        {{s2, 0, s2}, s2 * (A + C - c.t)}};
    const Vec3 u{std::cos(c.turn), std::sin(c.turn), 0}, v{-u.y, u.x, 0}, o = b.boss.c;
    const std::vector<std::pair<Vec3, double>> box{{u, u.dot(o) + w / 2}, {-u, -u.dot(o) + w / 2},
                                                   {v, v.dot(o) + d / 2}, {-v, -v.dot(o) + d / 2},
                                                   {{0, 0, 1}, C + 8}, {{0, 0, -1}, -c.below}};
    const auto sd = [&](Vec3 q) { return std::min(distance_to_convex(q, block), distance_to_convex(q, box)); };
    // Where the corner's walls cross the chamfer's lower edge (the turns) and its upper one.
    const std::vector<Vec3> poly = b.boss.corners();
    std::vector<Vec3> turns, tops;
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec3 p = poly[i], q = poly[(i + 1) % 4];
      for (const auto& [x, z, into] : {std::tuple{A, C - c.t, &turns}, std::tuple{A - c.t, C, &tops}})
        if ((p.x - x) * (q.x - x) < 0) {
          const Vec3 at = p + (q - p) * ((x - p.x) / (q.x - p.x));
          into->push_back({at.x, at.y, z});
        }
    }
    ASSERT_EQ(turns.size(), 2u) << name;
    const auto filleted = cadkernel::query::SolidIndex::new_(*out);
    int added = 0;
    for (const Vec3 X : turns) {
      int tried = 0, wrong = 0;
      for (int i = 0; i < 20000 && tried < 100; ++i) {
        const Vec3 p = X + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5),
                                random_uniform(rng, -1.5, 1.5)} * c.r;
        // Near the bodies, where the thin fillets of the open corners lie; below the top and clear of the balls
        // rolling over the chamfer's upper edge, where the fillets along the top stop flush.
        const double at = sd(p);
        if (at <= 1e-6 || at > 0.1 * c.r || p.z > C) continue;
        if (std::any_of(tops.begin(), tops.end(), [&](Vec3 y) { return y.distance(p) < 1.2 * c.r; })) continue;
        const auto reaches = ball_reaches_by(sd, p, c.r);
        if (!reaches) continue;
        ++tried;
        const bool in = filleted.classify(p) == Loc::In;
        added += !*reaches;
        if (in == *reaches) {
          ++wrong;
          ADD_FAILURE() << name << " at " << p.debug() << (in ? " filled where a ball reaches" : " left where no ball reaches");
        }
      }
      EXPECT_EQ(tried, 100) << name << " about " << X.debug();
      EXPECT_EQ(wrong, 0) << name << " about " << X.debug();
    }
    EXPECT_GT(added, 0) << name;
  }
}
TEST(FilletSideEdge, ChamferedSideTurnedRoundBesideABossCorner) {
  expect_turned_round_beside_the_corner({{0.6, 4, 1.5, 1.5}, {0.9, -5, 2, 1.5}, {0.75, 4, 0.7, 2.5}, {0.7, -4, 1.2, 1}},
                                        0xC4A5);
}
// Turned further, the wall of one of the corner's sides meets the block's side at more than 135 degrees: at the
// full depth the turn's piece would reach down through the side's plane under its floor contact.
TEST(FilletSideEdge, ChamferedSideTurnedRoundWhereTheBossMeetsTheSideWide) {
  expect_turned_round_beside_the_corner(
      {{1.0, 4, 1.5, 1.5}, {1.1, -5, 2, 1.5}, {1.1, -4, 1.2, 1}, {1.05, 4, 0.7, 2.5}, {1.18, 4, 1.5, 1.5}}, 0x51DE);
}

// A round boss of radius R over the block's side from z = below above the block's bottom: the fillet of the one
// edge where the side meets the boss's bottom ends flush with the boss's wall, its section swept along y over
// the wall's chord at each x: with u = r (1 − cos θ) from the side, the section is r − r sin θ high, and the
// volume is the integral of that height times the chord 2 √(R² − (A + u − a)²) over u (Simpson's rule in θ).
double under_boss(const RoundBoss& b) {
  const double a = b.A + b.x * b.R, r = b.r;
  const auto f = [&](double t) {
    const double u = r * (1 - std::cos(t));
    return (r - r * std::sin(t)) * 2 * std::sqrt(b.R * b.R - std::pow(b.A + u - a, 2)) * r * std::sin(t);
  };
  const int n = 4000;
  const double h = PI / 2 / n;
  double sum = f(0) + f(PI / 2);
  for (int i = 1; i < n; ++i) sum += f(i * h) * (i % 2 ? 4 : 2);
  return sum * h / 3;
}

TEST(FilletSideEdge, AFilletUnderARoundBossEndsFlushWithItsWall) {
  struct Case {
    double R, x, below, r;
  };
  for (const Case k : {Case{7, 0.3, 4, 1.2}, Case{6, -0.4, 5, 0.8}, Case{8, 0.55, 3.5, 1.9}, Case{5.5, -0.05, 4.5, 1.5}}) {
    const RoundBoss b{30, 60, 15, k.R, k.x, 30, k.below, k.r};
    const std::string name = b.name();
    const Solid united = *cadkernel::ops::boolean::union_(b.low(), b.boss());
    const auto edge = united.edge_at({b.A, b.y, b.below});
    ASSERT_TRUE(edge.has_value()) << name;
    const std::vector<std::size_t> one{*edge};
    const auto out = fillet(united, one, b.r);
    ASSERT_TRUE(out.has_value()) << name << ": " << out.error().display();
    cadkernel::support::expect_valid(*out, name);
    const double want = under_boss(b);
    EXPECT_NEAR(cadkernel::support::volume(*out) - cadkernel::support::volume(united), want, 1e-9 * want) << name;
  }
}

// A round boss whose axis lies in the block's side plane, half of it over the side: the chain's edges run over
// the side's edges (and the boss's rim) square to the boss's wall. The ball pivoting on the side's edges there
// turns round them at one height, or its path folds, and the chain is refused; off that plane by more than the
// tolerance the body is held to the pivoting ball about those edges, or to the closed form where it does not pivot. Along each arc on top (and on the bottom) the right spandrel turns
// half round the axis (Pappus); down the side the section between the side's line and the wall's circle under
// the ball touching both runs the side's height, or from the boss's bottom, under which the fillet along the
// side ends flush with the wall.
TEST(FilletSideEdge, ARoundBossCentredOnTheSideAgainstTheClosedForm) {
  std::mt19937_64 rng(0xA515);
  using cadkernel::support::random_uniform;
  using cadkernel::math::Frame;
  using cadkernel::ops::blend::OverEdge;
  using cadkernel::ops::blend::over_edge_piece;
  using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
  using cadkernel::math::Frame;
  using cadkernel::ops::blend::OverEdge;
  using cadkernel::ops::blend::over_edge_piece;
  using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
  struct Case {
    double R, below, r;
  };
  for (const Case k : {Case{7, -5, 1.2}, Case{5.5, -4, 1.9}, Case{8, -6, 0.6}, Case{7, 4, 1.2}, Case{6, 5, 1.7}, Case{8.5, 3, 0.8}}) {
    const RoundBoss b{30, 60, 15, k.R, 0, 30, k.below, k.r};
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    const auto chain = meeting_edges(united, low, boss);
    // With the axis on the side the ball's path folds where it pivots on the side's edges: refused, as is the
    // ball pivoting on the rim.
    const auto out = fillet(united, chain, b.r);
    if (!out) {
      EXPECT_TRUE(refused_for(out, FOLDS) || refused_for(out, SQUARE) || (b.below > 0 && refused_for(out, PIVOTS_ON_A_CURVE)))
          << name << ": " << out.error().display();
    } else {
      cadkernel::support::expect_valid(*out, name);
      EXPECT_EQ(out->shells().size(), 1u) << name;
    }

    const double R = b.R, r = b.r;
    // The right spandrel's centroid lies (10 − 3π)/(12 − 3π)·r from the wall.
    const double arc = PI * (R + r * (10 - 3 * PI) / (12 - 3 * PI)) * (1 - PI / 4) * r * r;
    // Down the side, about the axis: from X = (0, R) up the side's line to the ball's touching point (0, s),
    // round the ball (centre (r, s)) to where it touches the wall, and back along the wall to X (Green's theorem).
    const double s = std::sqrt((R + r) * (R + r) - r * r);
    const auto round = [](double cx, double cy, double rho, double a0, double a1) {
      return 0.5 * (rho * cx * (std::sin(a1) - std::sin(a0)) - rho * cy * (std::cos(a1) - std::cos(a0)) + rho * rho * (a1 - a0));
    };
    const double touch = std::atan2(s, r);
    const double side = std::abs(round(r, s, r, -PI, touch - PI) + round(0, 0, R, touch, PI / 2));
    const double height = b.C - std::max(b.below, 0.0);
    const double want = (b.below < 0 ? 2 * arc : arc + under_boss(b)) + 2 * side * height;
    if (out) {
      EXPECT_NEAR(cadkernel::support::volume(*out) - cadkernel::support::volume(united), want, 1e-9 * want) << name;
    }

    // The axis up to 0.1 mm off the side plane, either way, down to 10 nm and right at the linear tolerance:
    // the edges stand all but square to the wall and the body differs from the one on the plane by no more than
    // that offset's share.
    for (const double off : {1e-4, 3e-5, 1e-5, 3e-6, 1e-6, 3e-7, 1e-7, 1e-8, -1e-8, -1e-7, -3e-7, -1e-6, -3e-6,
                             -1e-5, -3e-5, -1e-4}) {
      const double x = off / b.R;
      RoundBoss near = b;
      near.x = x;
      const Solid joined = *cadkernel::ops::boolean::union_(near.low(), near.boss());
      const auto edges = meeting_edges(joined, near.low(), near.boss());
      const auto made = fillet(joined, edges, near.r);
      // With the axis inside the block the ball may pivot on the side's edge: about such a vertex the body is
      // filled exactly where that ball leaves it; elsewhere the fillets stop flush as on the plane. Where the
      // ball's path folds, or the ball would pivot on the rim, the chain is refused.
      const Vec3 axis{near.A + near.x * near.R, near.y, 0};
      const double half = near.R * std::sqrt(1 - near.x * near.x);
      std::vector<std::pair<Vec3, OverEdge>> balls;
      bool folds = false;
      for (const double z : {near.C, 0.0}) {
        if (z == 0.0 && near.below >= 0) continue;
        for (const double side_sign : {-1.0, 1.0}) {
          const Vec3 at{near.A, near.y + side_sign * half, z};
          const Cylinder wall{Frame::new_(axis, {0, 0, 1}, {1, 0, 0}), near.R};
          const auto ball = OverEdge::new_round(at, wall, (at - Vec3{axis.x, axis.y, z}) / near.R,
                                                {0, 0, z > 0 ? 1.0 : -1.0}, {1, 0, 0}, near.r);
          folds = folds || (ball && ball->folds());
          if (ball) balls.emplace_back(at, *ball);
        }
      }
      // Within 10 µm of the side plane the wall stands square to the edges within the tolerance.
      const bool square = std::abs(off) <= 1e-5;
      if (folds || near.below > 0 || (square && !made)) {
        EXPECT_TRUE((folds && refused_for(made, FOLDS)) || (near.below > 0 && refused_for(made, PIVOTS_ON_A_CURVE)) ||
                    (square && refused_for(made, SQUARE)))
            << near.name() << (made ? ": made" : ": " + made.error().display());
        continue;
      }
      if (!made) {
        ADD_FAILURE() << near.name() << ": " << made.error().display();
        continue;
      }
      cadkernel::support::expect_valid(*made, near.name());
      const auto given = cadkernel::query::SolidIndex::new_(joined);
      const auto filleted = cadkernel::query::SolidIndex::new_(*made);
      bool pivots = false;
      for (const auto& [at, ball] : balls) {
        {
          if (!over_edge_piece(ball, cadkernel::tol::LINEAR)) continue;
          pivots = true;
          int missed = 0;
          for (int i = 0; i < 2000; ++i) {
            const Vec3 p = at + Vec3{random_uniform(rng, -1, 1), random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)} * near.r;
            if (given.classify(p) != Loc::Out) continue;
            missed += (filleted.classify(p) == Loc::In) != ball.filled(p);
          }
          EXPECT_EQ(missed, 0) << near.name() << " about " << at.debug();
        }
      }
      if (!pivots) {
        EXPECT_NEAR(cadkernel::support::volume(*made) - cadkernel::support::volume(joined), want, 1e-4 * want) << near.name();
      }
    }
  }
}


// Where the ball rolling along a wall pivots on the side's edge and its path folds (a wall leaning back over the
// side: a turned boss across the side, a wall across a box's corner) the chain is filleted as the rolling ball
// leaves it, against the search over every clear ball, or refused where the pivot's piece is not joined; where the
// pipe folds against a round boss whose axis stands beyond the side, where the wall stands square to that edge, or
// where the ball would pivot on a boss's round rim, the chain is refused in either order. Never left with fillets
// cut flush with the faces beyond that edge: about each such vertex, points beyond both faces that no clear ball
// reaches (found by the search over balls) show what those flush ends left out.
// Points beyond both faces about a vertex: the unit directions away from it spanning the corner beyond both faces,
// and the third one across.
struct Place {
  Vec3 at;
  Vec3 u, v, w;
};

// Points beyond both faces about the vertex, within r of it, that no clear ball of radius r reaches.
template <class Sd>
int left_out(std::mt19937_64& rng, const Sd& sd, const Place& p, double r) {
  using cadkernel::support::random_uniform;
  int found = 0;
  for (int i = 0; i < 300; ++i) {
    const Vec3 q = p.at + (p.u * random_uniform(rng, 0, 0.5) + p.v * random_uniform(rng, 0, 0.5) +
                           p.w * random_uniform(rng, -0.5, 0.5)) * r;
    if (sd(q) < 1e-3 * r) continue;
    const auto reaches = ball_reaches_by(sd, q, r);
    found += reaches && !*reaches;
  }
  return found;
}

// Refused for `why` in either order.
void refused_both_ways(const Solid& united, std::vector<std::size_t> chain, double r, const char* why,
                       const std::string& name) {
  for (int pass = 0; pass < 2; ++pass) {
    const auto out = fillet(united, chain, r);
    EXPECT_TRUE(refused_for(out, why)) << name << (out ? ": made" : ": " + out.error().display());
    std::reverse(chain.begin(), chain.end());
  }
}

TEST(FilletSideEdge, WhereTheBallPivotsOverTheSideTheChainIsRolledOrRefused) {
  std::mt19937_64 rng(0xF01D);
  // A turned boss whose opposite walls cross the side: the one facing back over it leans.
  for (const double turn : {0.4, 0.9}) {
    const TurnedBoss b{30, 60, 15, 16, 12, {30, 30, 15}, -5, turn, 1.2};
    ASSERT_TRUE(leans_back(b)) << b.name();
    const Solid united = *cadkernel::ops::boolean::union_(b.low(), b.boss());
    // At 0.9 a corner on the top also stands within the ball's reach of the side: refused in either order for
    // that corner or, where its rolled piece is built, for the ball resting on a wall's end, or, where the walls'
    // pieces are built too (the top's upright edge standing so near the side that the ball goes onto the boss's
    // other wall over the turn), made: valid, and about each vertex where a wall crosses the side's top edge the
    // rolling ball's region, against the search over every clear ball, and so about the boss's corners on the top
    // (its top the pivot over the side's edge resting on the wall's end, where that is joined). At 0.4 the chain is filleted as the rolling
    // ball leaves it, or refused where the pivot's piece is not joined.
    if (rolls_over_side(b)) {
      auto chain = meeting_edges(united, b.low(), b.boss());
      const Material sd(b);
      for (int pass = 0; pass < 2; ++pass) {
        const auto out = fillet(united, chain, b.r);
        std::reverse(chain.begin(), chain.end());
        if (!out) {
          EXPECT_TRUE(refused_for(out, ROLLS_OVER) || refused_for(out, RESTS)) << b.name() << ": " << out.error().display();
          continue;
        }
        cadkernel::support::expect_valid(*out, b.name());
        const auto poly = b.corners();
        for (std::size_t i = 0; i < 4; ++i) {
          const Vec3 p = poly[i], q = poly[(i + 1) % 4];
          if (!((p.x - b.A) * (q.x - b.A) < 0)) continue;
          const Vec3 X = p + (q - p) * ((b.A - p.x) / (q.x - p.x));
          EXPECT_EQ(disagree_about(*out, sd, {X.x, X.y, b.C}, b.r, 40, rng, b.name()), 0) << b.name() << " at " << X.debug();
        }
        for (const Vec3 p : poly) {
          if (p.x < b.A) {
            EXPECT_EQ(disagree_about(*out, sd, {p.x, p.y, b.C}, b.r, 40, rng, b.name()), 0) << p.debug();
          }
        }
      }
    } else {
      expect_leaning_chain(b);
    }
    const auto poly = b.corners();
    for (std::size_t i = 0; i < 4; ++i) {
      const Vec3 p = poly[i], q = poly[(i + 1) % 4];
      if (!((p.x - b.A) * (q.x - b.A) < 0 && q.y - p.y < 0)) continue;
      const Vec3 X = p + (q - p) * ((b.A - p.x) / (q.x - p.x));
      const Material sd(b);
      EXPECT_GT(left_out(rng, sd, {{X.x, X.y, b.C}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, b.r), 0) << b.name() << " at " << X.debug();
    }
  }
}

// Round bosses over the side: refused in either order, and never cut flush beyond the side.
TEST(FilletSideEdge, WhereTheBallWouldPivotOnARoundBossTheChainIsRefused) {
  std::mt19937_64 rng(0xF01E);
  // Round bosses: the axis beyond the side (top and bottom edges), one well inside with its bottom above the
  // block's, where the ball would pivot on the rim, and one on the side, its wall square to the side's edges, the
  // ball turning round them.
  for (const auto& [R, x, below, r, why] : {std::tuple{7.0, 0.3, -5.0, 1.2, FOLDS}, std::tuple{7.0, -0.5, 4.0, 1.2, PIVOTS_ON_A_CURVE},
                                            std::tuple{8.0, 0.0, -6.0, 0.6, SQUARE}}) {
    const RoundBoss b{30, 60, 15, R, x, 30, below, r};
    const Solid united = *cadkernel::ops::boolean::union_(b.low(), b.boss());
    refused_both_ways(united, meeting_edges(united, b.low(), b.boss()), b.r, why, b.name());
    const Vec3 axis{b.A + b.x * b.R, b.y, 0};
    const double half = b.R * std::sqrt(1 - b.x * b.x);
    const auto sd = [&](Vec3 q) { return signed_distance(b, q); };
    for (const double s : {-1.0, 1.0}) {
      const Vec3 at{b.A, b.y + s * half, below > 0 ? below : b.C};
      // Beyond the side and above the top; or beyond the boss's wall and under its bottom.
      const Vec3 out = Vec3{at.x - axis.x, at.y - axis.y, 0}.unit();
      const Place place = below > 0 ? Place{at, out, {0, 0, -1}, Vec3{0, 0, 1}.cross(out)} : Place{at, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}};
      EXPECT_GT(left_out(rng, sd, place, b.r), 0) << b.name() << " at " << at.debug();
    }
  }
}

// A wall across a box's corner: rolled as the ball leaves it, the same either way, never cut flush.
TEST(FilletSideEdge, WhereTheBallPivotsOverABoxCornerTheChainIsRolled) {
  std::mt19937_64 rng(0xF01F);
  // A wall across a box's corner: the air between it and each side it crosses is acute.
  {
    const Corner p{30, 25, 12, 18, 15, 4};
    const double r = 1.5;
    const CornerBodies bodies = corner_bodies(p);
    const std::string name = "wall across a box corner";
    auto chain = meeting_edges(bodies.united, bodies.box, bodies.wall);
    const auto out = fillet(bodies.united, chain, r);
    expect_corner_rolled(p, out, r, name, 0xC0);
    std::reverse(chain.begin(), chain.end());
    const auto back = fillet(bodies.united, chain, r);
    ASSERT_EQ(back.has_value(), out.has_value()) << name;
    if (out) {
      EXPECT_EQ(cadkernel::io::native::write(*back), cadkernel::io::native::write(*out)) << name;
    }
    const auto sd = [&](Vec3 q) { return corner_distance(p, q); };
    EXPECT_GT(left_out(rng, sd, {{p.x1, 0, p.c}, {0, -1, 0}, {0, 0, 1}, {1, 0, 0}}, r), 0) << name;
    EXPECT_GT(left_out(rng, sd, {{p.a, p.y1, p.c}, {1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, r), 0) << name;
  }
}

// Bosses over the side whose ball, turning round a corner on the top, would roll over the side's top edge.
const TurnedBoss ROLLING_OVER[] = {
    {54.641564498112984, 74.35148621242774, 10.366204733654335, 10.707215874672539, 14.078542990954155,
     {57.8439567058385, 36.07568232171837, 10.366204733654335}, 4.171262100805883, 1.1002291632355758, 2.938859417341227},
    {42.963893709481, 50.23110168860086, 19.84827567327471, 14.918572187461939, 16.129152123501925,
     {40.10968040813431, 25.034796054902593, 19.84827567327471}, 6.678553272869721, 0.6348099399736876, 2.1746874826767666},
    {51.14257379758904, 47.40797549471644, 18.863755908435543, 20.78980561675984, 17.88954416356465,
     {49.76744253082995, 24.38093927820281, 18.863755908435543}, 4.6737692186036, 0.9471579929485949, 3.4354687652444835},
    {50.776151940409804, 63.87675329175257, 14.890139567248529, 14.628867224089483, 24.871604535885222,
     {50.29581522831371, 37.33110261274098, 14.890139567248529}, 3.506351609488504, 0.5031805472992387, 2.268595166912954},
};
// Survey chains whose ball turning round a boss corner on the top sinks over the side's top edge.
const TurnedBoss ROLLS_OVER_SURVEYED[] = {
    {48.294962598415594, 76.703140878841424, 19.303665668985282, 9.8864621552581884, 17.61218048333771, {46.35000542599866, 49.645575078981167, 19.303665668985282}, 5.820158707562614, 0.62727453093669638, 2.7164019159929751},
    {62.271739488533278, 76.79893085454087, 16.156562726511368, 23.922485696478702, 8.9005021757986018, {60.01778181637377, 36.935954869422034, 16.156562726511368}, 2.5351662984616556, 1.0887762557493659, 2.4344093769049868},
    {66.802072817110954, 77.991578266099054, 10.097779963274185, 14.794294914386095, 16.108648039860597, {66.423001366002666, 31.238467416882973, 10.097779963274185}, 3.676795776452404, 0.81989267858731218, 2.3427118723811127},
    {52.113100961061505, 76.632580073072603, 17.505112378046356, 15.755565345068284, 23.906527203307164, {48.025385658483607, 43.184789205096976, 17.505112378046356}, 5.2148981618674144, 0.3892652535748945, 1.903489601923638},
    {45.953912507008738, 76.055907456242778, 14.946791935720285, 10.794569390832411, 22.852381576332593, {49.153386500636202, 46.617812372527553, 14.946791935720285}, 3.6650847178097141, 0.73478102702338943, 3.2636097585481405},
    {45.386664205755551, 40.264625166514563, 10.854634866436927, 21.743397731637309, 16.03118976702056, {45.772444068620224, 24.487333414654504, 10.854634866436927}, 1.8071112510160621, 1.0100245816656865, 1.3465756333682486},
};
// Survey chains whose ball rolls over the side edge at a turn whose first section is whole, the pivot's pipe crossing
// the round on the sections after.
const TurnedBoss PIVOT_CROSSED_SURVEYED[] = {
    {45.449271461464903, 54.20823615196543, 17.587522966702974, 12.146218356983759, 10.157344526482428, {47.822180425821799, 28.891918630812761, 17.587522966702974}, 6.8264365063599399, 1.2770847355413861, 2.8175421781894752},
    {49.633057132392437, 61.601056374246056, 17.69526167082849, 8.1520631711458442, 9.0345685243322205, {51.639952075752298, 30.488738333195791, 17.69526167082849}, 1.3344102565633111, 1.1428006706442919, 1.0691678551344093},
    {44.694686024015638, 59.095355253133782, 14.043035825996299, 22.344001071772659, 12.115088243340905, {44.36828321522362, 27.113681985126178, 14.043035825996299}, 2.5341247449514595, 1.1655814582185924, 3.9825711880145218},
    // The crease's tip near the end of the turn, 5.8e-7 off the edge (within the tolerance of it and of the first
    // section, with no sliver of the fillet there).
    {65.090241174965286, 64.957964187906327, 23.227527854373385, 23.184254910315197, 13.500867736271999, {61.643630251994402, 26.632075034937316, 23.227527854373385}, 5.0440638732649319, 1.0822986243996995, 3.3274314818412765},
    // The sinking short (a 2e-3 of its turn): its balls by the handover lie nearer the turning ones through the crease
    // than a thousandth of r.
    {45.420854090725484, 53.44261042806842, 11.697193393350986, 11.171261461175051, 21.3702355446399, {43.175212504160243, 27.352680312041446, 11.697193393350986}, 6.1197085761019245, 0.6276037743182189, 0.84278181845053646},
};
// Bosses standing over the side with a corner on the top nearer the side than the radius, where the ball turning
// round it sinks over the side's top edge: filleted as the ball leaves it, the same body in either order, or refused
// in either order, naming a radius that keeps every corner's ball on the top (one case has two such corners, the
// nearer one named second). That radius fillets the chain, the same body in either order, filled where no clear ball
// reaches about the corners.
TEST(FilletSideEdge, ABallTurningOverTheSideIsJoinedOrRefusedNamingARadiusThatFits) {
  std::mt19937_64 rng(0x5EA7);
  using cadkernel::support::random_uniform;
  int joined_cases = 0;
  for (const TurnedBoss& b : ROLLING_OVER) {
    const std::string name = b.name();
    const Solid low = b.low(), boss = b.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    auto chain = meeting_edges(united, low, boss);
    const double fits = radius_on_top(b);
    ASSERT_LT(fits, b.r) << name;
    const std::string under = "a radius under ";
    int built = 0;
    if (fillet(united, chain, b.r)) {
      const auto joined = fillet_chain(b);
      ASSERT_TRUE(joined.has_value()) << name;
      EXPECT_EQ(cadkernel::io::native::write(joined->listed), cadkernel::io::native::write(joined->reversed)) << name;
      expect_filled_about_near_corners(b, united, joined->listed, rng, 600);
      ++built;
      ++joined_cases;
    }
    for (int order = 0; order < 2 && built == 0; ++order) {
      const auto out = fillet(united, chain, b.r);
      ASSERT_TRUE(refused_for(out, ROLLS_OVER)) << name << ": " << (out ? "made" : out.error().display());
      const std::string text = out.error().display();
      const auto at = text.find(under);
      ASSERT_NE(at, std::string::npos) << text;
      const double named = std::strtod(text.c_str() + at + under.size(), nullptr);
      EXPECT_LT(named, fits) << text;
      EXPECT_GT(named, fits - 1.001e-3) << text;
      std::reverse(chain.begin(), chain.end());
    }
    TurnedBoss f = b;
    f.r = std::floor(fits * 1000) / 1000;
    const auto made = fillet_chain(f);
    ASSERT_TRUE(made.has_value()) << f.name();
    EXPECT_EQ(cadkernel::io::native::write(made->listed), cadkernel::io::native::write(made->reversed)) << f.name();
    const auto given = cadkernel::query::SolidIndex::new_(united);
    const auto filleted = cadkernel::query::SolidIndex::new_(made->listed);
    int counted = 0, filled = 0, wrong = 0;
    for (const Vec3 v : b.corners()) {
      if (!(v.x < b.A) || !(v.x > b.A - b.r)) continue;
      for (int i = 0; i < 600; ++i) {
        const Vec3 p = Vec3{v.x, v.y, b.C} + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, 0, 1.2)} * f.r;
        if (material_distance(f, p) < 1e-3 * f.r || given.closest_point(p).distance < 1e-3 * f.r ||
            filleted.closest_point(p).distance < 1e-3 * f.r)
          continue;
        const bool want = !clear_ball_reaches(f, p);
        ++counted;
        filled += want;
        wrong += (filleted.classify(p) == Loc::In) != want;
      }
    }
    EXPECT_GT(counted, 300) << f.name();
    EXPECT_GT(filled, 20) << f.name();
    EXPECT_EQ(wrong, 0) << f.name() << ": of " << counted << ", " << filled << " filled";
  }
  EXPECT_GT(joined_cases, 0);
}

// Whether some ball of radius r clear of the material holds p, over every centre within r of p: best first over the
// cubes bisecting the one of side 2r about p, sd being 1-Lipschitz, so a cube's centre distance plus its half
// diagonal bounds every centre in it. A centre 1e-3 r past r found is a proof; all bounds 1e-3 r short of r are one;
// the greatest clearance within that band of r is left undecided.
template <class Distance>
std::optional<bool> every_centre_reaches(const Distance& sd, Vec3 p, double r) {
  const double band = 1e-3 * r, root3 = std::sqrt(3.0);
  struct Cube {
    Vec3 c;
    double half, bound;
    bool operator<(const Cube& o) const { return bound < o.bound; }
  };
  std::vector<Cube> heap;
  const auto push = [&](Vec3 c, double half) {
    // Cubes wholly farther than r from p hold no centre.
    const Vec3 d{std::max(std::abs(c.x - p.x) - half, 0.0), std::max(std::abs(c.y - p.y) - half, 0.0),
                 std::max(std::abs(c.z - p.z) - half, 0.0)};
    if (d.length() > r) return;
    heap.push_back({c, half, sd(c) + half * root3});
    std::push_heap(heap.begin(), heap.end());
  };
  double least = -INFINITY;
  push(p, r);
  while (!heap.empty()) {
    std::pop_heap(heap.begin(), heap.end());
    const Cube k = heap.back();
    heap.pop_back();
    if (k.bound < r - band) return false;
    if (k.c.distance(p) <= r) least = std::max(least, k.bound - k.half * root3);
    if (least >= r + band) return true;
    if (k.bound < r + band && least > r - band) return std::nullopt;
    if (k.half * root3 < band / 8) continue;
    const double h = k.half / 2;
    for (int i = 0; i < 8; ++i) push(k.c + Vec3{i & 1 ? h : -h, i & 2 ? h : -h, i & 4 ? h : -h}, h);
  }
  return least > r - band ? std::nullopt : std::optional<bool>{false};
}

// The search over the sphere about a point, which the other tests trust as the rolling ball's region, against every
// centre within r: 2500 points near the fillets about the boss corners on the top of five chains at the radius
// that keeps each corner's ball on the top (the first from a survey case whose point 0.0025 from the fillet was
// once judged filled, the climb along the gradient stalling where the block and the boss are equally near).
TEST(FilletSideEdge, TheBallSearchAgreesWithEveryCentreNearTheFilletsAboutTheCorners) {
  std::vector<TurnedBoss> cases{{64.876027581134565, 64.147607897589751, 24.335482371576681, 21.279050159492449,
                                 9.0756521654360967, {65.844196766695603, 38.541019766996449, 24.335482371576681},
                                 9.1282241917190401, 1.0208981973083515, 2.644267635686079}};
  cases.insert(cases.end(), std::begin(ROLLING_OVER), std::end(ROLLING_OVER));
  for (TurnedBoss& f : cases) f.r = std::floor(radius_on_top(f) * 1000) / 1000;
  std::mt19937_64 rng(0x5EA7);
  using cadkernel::support::random_uniform;
  for (const TurnedBoss& f : cases) {
    const auto made = fillet_chain(f);
    ASSERT_TRUE(made.has_value()) << f.name();
    const auto filleted = cadkernel::query::SolidIndex::new_(made->listed);
    const Material sd(f);
    int counted = 0, filled = 0, wrong = 0;
    for (const Vec3 v : f.corners()) {
      if (!(v.x < f.A)) continue;
      for (int i = 0; i < 20000 && counted < 500; ++i) {
        const Vec3 p = Vec3{v.x, v.y, f.C} + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, 0, 1.5)} * f.r;
        if (sd(p) < 1e-2 * f.r || filleted.closest_point(p).distance > 0.05 * f.r) continue;
        const auto want = every_centre_reaches(sd, p, f.r);
        if (!want) continue;
        ++counted;
        filled += !*want;
        const auto got = ball_reaches_by(sd, p, f.r);
        if (got && *got != *want && wrong++ < 3)
          ADD_FAILURE() << f.name() << " at " << p.debug() << (*got ? ": a ball found where none reaches" : ": no ball found where one reaches");
      }
    }
    EXPECT_EQ(counted, 500) << f.name();
    EXPECT_GT(filled, 100) << f.name();
    EXPECT_EQ(wrong, 0) << f.name();
  }
}


// The ball turning round each boss corner on the top that stands nearer the side than the corner's wall normal
// reaches, at the radius of b: from the corner's walls, the one running on over the side last.
std::vector<cadkernel::ops::blend::RollOver> rolls_over_at(const TurnedBoss& b) {
  using cadkernel::ops::blend::RollOver;
  std::vector<RollOver> out;
  const auto poly = b.corners();
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec3 at = poly[i];
    if (!(at.x < b.A)) continue;
    const Vec3 na = (at - poly[(i + 1) % 4]).unit(), nb = (at - poly[(i + 3) % 4]).unit();
    const Vec3 v{at.x, at.y, b.C};
    const auto one = RollOver::new_(v, {0, 0, 1}, na, nb, {1, 0, 0}, b.A - at.x, b.r);
    const auto other = RollOver::new_(v, {0, 0, 1}, nb, na, {1, 0, 0}, b.A - at.x, b.r);
    EXPECT_FALSE(one && other) << b.name();
    if (one || other) out.push_back(one ? *one : *other);
  }
  return out;
}

// Where a boss corner on the top stands so near the side that the turning ball's contact passes over the side's
// edge, the ball sinks over that edge and then pivots on it against the wall crossing the side. Over the corners
// of cases that roll so: every centre of the turn and the pivot lies a radius from the block and from the boss
// (their closed forms), the sinking starts where the contact reaches the edge and ends at the pivot's start along
// the same tangent; and about the corner and where the wall crosses the side, the points the ball leaves filled
// are those no clear ball reaches, against the search over the sphere about each point. How many corners roll so.
template <std::size_t N>
int expect_sinking_balls(const TurnedBoss (&cases)[N], std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  using cadkernel::support::random_uniform;
  int corners = 0;
  for (const TurnedBoss& b : cases) {
    const std::string name = b.name();
    const auto turns = rolls_over_at(b);
    EXPECT_FALSE(turns.empty()) << name;
    for (const auto& ball : turns) {
      ++corners;
      SCOPED_TRACE(name + " about " + ball.vertex.debug());
      const double r = b.r, span = ball.turn();
      const auto off = [&](Vec3 c) {
        return std::max(std::abs(block_distance(b, c) - r), std::abs(boss_distance(b, c) - r));
      };
      const auto pivot = ball.pivot();
      for (int k = 0; k <= 32; ++k) {
        EXPECT_LT(off(ball.centre(span * k / 32)), 1e-9 * r) << "turning at " << k;
        const double a = ball.pivot_start() + (pivot.turn() - ball.pivot_start()) * k / 32;
        EXPECT_LT(off(pivot.centre(a)), 1e-9 * r) << "pivoting at " << k;
      }
      const Vec3 edge_contact = ball.plane_contact(ball.sinks());
      EXPECT_NEAR(edge_contact.x, b.A, 1e-9 * r);
      EXPECT_NEAR(edge_contact.z, b.C, 1e-9 * r);
      EXPECT_LT(ball.centre(span).distance(pivot.centre(ball.pivot_start())), 1e-9 * r);
      EXPECT_LT(ball.tangent(span).unit().cross(pivot.tangent(ball.pivot_start()).unit()).length(), 1e-9);
      EXPECT_GT(ball.tangent(span).dot(pivot.tangent(ball.pivot_start())), 0.0);
      // From half a radius under the top up, clear of the boss's bottom.
      const Material sd(b);
      const Vec3 cross = pivot.vertex;
      int counted = 0, filled = 0, wrong = 0;
      for (const Vec3 about : {ball.vertex, cross})
        for (int i = 0; i < 600; ++i) {
          const Vec3 p = about + Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, -0.5, 1.5)} * r;
          if (sd(p) < 1e-3 * r) continue;
          const auto reaches = ball_reaches_by(sd, p, r);
          if (!reaches) continue;
          ++counted;
          filled += !*reaches;
          if (ball.filled(p) == *reaches && wrong++ < 3)
            ADD_FAILURE() << p.debug() << (*reaches ? " filled where a ball reaches" : " left where no ball reaches");
        }
      EXPECT_GT(counted, 600);
      EXPECT_GT(filled, 20);
      EXPECT_EQ(wrong, 0) << "of " << counted << ", " << filled << " filled";
    }
  }
  return corners;
}

// The bosses that roll so, and six survey chains.
TEST(FilletSideEdge, TheBallSinkingOverTheSideAsItTurnsFillsWhatNoClearBallReaches) {
  EXPECT_EQ(expect_sinking_balls(ROLLING_OVER, 0x5141C), 5);
}
TEST(FilletSideEdge, TheBallSinkingOverTheSideAsItTurnsInSurveyChainsFillsWhatNoClearBallReaches) {
  EXPECT_EQ(expect_sinking_balls(ROLLS_OVER_SURVEYED, 0x5141D), 6);
}

// Each ball's arc between its contacts bounds the body only where no other clear ball reaches it. Over nine
// sections of each stage (turning on the top, sinking over the side's edge, pivoting on it) at each corner of cases
// that roll so: a point a little outside the ball off a kept stretch is filled, and a point of the rest lies in some
// clear ball, against the search over the sphere about each point (points within a thirtieth of a stretch's end, in
// the material or in another ball by less than the search tells left out). The contact on the side's edge bounds the
// body over the sinking; there every corner's sections are creased. Every stage has points of both kinds.
template <std::size_t N>
void expect_arcs_kept(const TurnedBoss (&cases)[N]) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  // Points checked kept and in other balls, by stage.
  std::array<int, 3> bounding{}, eaten{};
  int wrong = 0;
  for (const TurnedBoss& b : cases) {
    const std::string name = b.name();
    const Material sd(b);
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(name + " about " + ball.vertex.debug());
      const double r = b.r;
      const auto pivot = ball.pivot();
      int creased = 0;
      for (const auto& [stage, lo, hi] : {std::tuple{Stage::turning, 0.0, ball.sinks()},
                                          std::tuple{Stage::sinking, ball.sinks(), ball.turn()},
                                          std::tuple{Stage::pivoting, ball.pivot_start(), pivot.turn()}})
        for (int k = 0; k <= 8; ++k) {
          const double s = lo + (hi - lo) * k / 8;
          const auto kept = ball.kept(stage, s);
          SCOPED_TRACE(fmt::format("stage {} at {}", static_cast<int>(stage), k));
          if (stage == Stage::sinking) {
            ASSERT_FALSE(kept.empty());
            EXPECT_EQ(kept.back().second, 1.0);
            creased += kept.size() > 1 || kept.front().first > 0.0 || kept.front().second < 1.0;
          }
          const Vec3 c = stage == Stage::pivoting ? pivot.centre(s) : ball.centre(s);
          for (int i = 1; i < 24; ++i) {
            const double t = i / 24.0;
            bool in = false, near = false;
            for (const auto& [t0, t1] : kept) {
              in = in || (t >= t0 && t <= t1);
              near = near || std::abs(t - t0) < 1.0 / 30 || std::abs(t - t1) < 1.0 / 30;
            }
            if (near) continue;
            // Kept: just outside the ball; else on the arc, where some other ball holds it.
            const Vec3 p = c + (ball.arc(stage, s, t) - c) * (in ? 1.002 : 1.0);
            if (sd(p) < 1e-3 * r || (!in && ball.clearance(p) > 0.995 * r)) continue;
            const auto reaches = ball_reaches_by(sd, p, r);
            if (!reaches) continue;
            ++(in ? bounding : eaten)[static_cast<int>(stage)];
            if (*reaches == in && wrong++ < 3)
              ADD_FAILURE() << t << (in ? ": kept where a ball reaches" : ": left out where none reaches");
          }
        }
      EXPECT_GT(creased, 4);
    }
  }
  for (int j = 0; j < 3; ++j) {
    EXPECT_GT(bounding[j], 10) << "stage " << j;
    EXPECT_GT(eaten[j], 10) << "stage " << j;
  }
  EXPECT_EQ(wrong, 0);
}

TEST(FilletSideEdge, EachRollingBallsArcBoundsTheBodyWhereNoOtherBallReachesIt) { expect_arcs_kept(ROLLING_OVER); }
TEST(FilletSideEdge, EachRollingBallsArcInSurveyChainsBoundsTheBodyWhereNoOtherBallReachesIt) {
  expect_arcs_kept(ROLLS_OVER_SURVEYED);
}

// Which balls hold the points of each stage's arcs that bound no body, over the corners of cases that roll so (their
// centres in closed form): by the arc's stage, how many such points turning, sinking and pivoting balls hold (a ball
// of the arc's own stage other than its own counted); and of the straight fillet's sections along the first wall
// `back` hundredths of r back from the turn's start, by corner, the furthest back with a point a clear ball reaches
// (the closed form and the search over the sphere about the point agreeing), -1 where none.
struct Cutters {
  std::array<std::array<int, 3>, 3> held{};
  std::vector<int> reaches_back;
  // Points of the straight fillet down the side, as far below the pivot's end, that a clear ball reaches.
  int reached_down = 0;
};
template <std::size_t N>
Cutters cutters(const TurnedBoss (&cases)[N], std::initializer_list<int> back) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr int SECTIONS = 12, ACROSS = 24, ALONG = 800;
  Cutters out;
  for (const TurnedBoss& b : cases) {
    const Material sd(b);
    for (const auto& ball : rolls_over_at(b)) {
      const double r = b.r;
      const auto pivot = ball.pivot();
      const std::array<std::pair<double, double>, 3> spans{
          std::pair{0.0, ball.sinks()}, std::pair{ball.sinks(), ball.turn()}, std::pair{ball.pivot_start(), pivot.turn()}};
      const auto centre = [&](int stage, double s) { return stage == 2 ? pivot.centre(s) : ball.centre(s); };
      for (int stage = 0; stage < 3; ++stage)
        for (int k = 0; k <= SECTIONS; ++k) {
          const double s = spans[stage].first + (spans[stage].second - spans[stage].first) * k / SECTIONS;
          for (int i = 1; i < ACROSS; ++i) {
            const Vec3 p = ball.arc(static_cast<Stage>(stage), s, static_cast<double>(i) / ACROSS);
            if (!(ball.clearance(p) < r * (1 - 1e-6))) continue;
            for (int by = 0; by < 3; ++by) {
              bool in = false;
              for (int j = 0; j <= ALONG && !in; ++j)
                in = p.distance(centre(by, spans[by].first + (spans[by].second - spans[by].first) * j / ALONG)) < r * (1 - 1e-7);
              out.held[stage][by] += in;
            }
          }
        }
      // The straight fillet's sections along the first wall, back from the turn's start.
      const Vec3 k = (ball.to - ball.from * ball.from.dot(ball.to)).unit();
      Vec3 away = ball.up.cross(ball.from).unit();
      if (away.dot(k) > 0.0) away = -away;
      const auto reached_at = [&](int j) {
        const Vec3 c = ball.centre(0.0) + away * (0.01 * j * r);
        for (int i = 1; i < 4 * ACROSS; ++i) {
          const double t = static_cast<double>(i) / (4 * ACROSS), w = cadkernel::math::PI / 2;
          const Vec3 p = c - (ball.from * std::sin((1 - t) * w) + ball.up * std::sin(t * w)) * r;
          // Only where the closed form puts it in a clear ball, the search deciding.
          if (ball.clearance(p) < r * (1 - 1e-3) && ball_reaches_by(sd, p, r).value_or(false)) return true;
        }
        return false;
      };
      int reached = -1;
      for (const int j : back)
        if (reached_at(j)) reached = std::max(reached, j);
      out.reaches_back.push_back(reached);
      // And the straight fillet down the side, below the pivot's end.
      for (const int j : back)
        for (int i = 1; i < 4 * ACROSS; ++i) {
          const Vec3 p = pivot.envelope(pivot.turn(), static_cast<double>(i) / (4 * ACROSS)) + pivot.run(true) * (0.01 * j * r);
          out.reached_down += ball.clearance(p) < r * (1 - 1e-3) && ball_reaches_by(sd, p, r).value_or(false);
        }
    }
  }
  return out;
}

// Where the ball rolls over the side's edge, which balls take the parts of the stages' arcs that bound no body
// shapes the corner's faces. No turning ball holds a point of another turning ball's arc, nor a pivoting ball one of
// another pivoting ball's: the round of the turn and the pivot's pipe each bound the body as one sheet, creased
// where the other pipe (or the sinking one) crosses it. Sinking balls do hold points of other sinking balls' arcs:
// that pipe folds over itself. And the crease crosses the turn's first section into the straight fillet along the
// first wall, by less than a tenth of r: a clear ball reaches points of that fillet's sections there, so that a
// piece for the corner trims that fillet too. The straight fillet down the side below the pivot's end stays whole.
template <std::size_t N>
void expect_crossing_pipes(const TurnedBoss (&cases)[N], bool reaches_back) {
  const Cutters c = cutters(cases, {1, 2, 10});
  EXPECT_EQ(c.held[0][0], 0) << "turning arcs held by turning balls";
  EXPECT_EQ(c.held[2][2], 0) << "pivoting arcs held by pivoting balls";
  EXPECT_GT(c.held[0][1] + c.held[0][2], 100) << "turning arcs held by the others";
  EXPECT_GT(c.held[2][0] + c.held[2][1], 10) << "pivoting arcs held by the others";
  EXPECT_GT(c.held[1][1], 100) << "sinking arcs held by sinking balls";
  // Past a tenth of r back no clear ball reaches the straight fillet; just back from the turn's start one does in
  // some corner.
  EXPECT_TRUE(std::all_of(c.reaches_back.begin(), c.reaches_back.end(), [](int j) { return j < 10; }));
  EXPECT_EQ(std::any_of(c.reaches_back.begin(), c.reaches_back.end(), [](int j) { return j >= 1; }), reaches_back);
  EXPECT_EQ(c.reached_down, 0);
}

TEST(FilletSideEdge, RollingOverTheSideTheTurnsRoundAndThePivotsPipeCrossWithoutFoldingAndTheSinkingPipeFolds) {
  expect_crossing_pipes(ROLLING_OVER, true);
}
TEST(FilletSideEdge, RollingOverTheSideInSurveyChainsTheTurnsRoundAndThePivotsPipeCrossWithoutFoldingAndTheSinkingPipeFolds) {
  expect_crossing_pipes(ROLLS_OVER_SURVEYED, false);
}

// A point's clearance is no more than its distance to the nearest of dense samples of the turn's and the pivot's
// centres, over points of every stage's arcs at each corner of cases that roll so (the nearest centre of a path may
// lie in a well other than the one beside the nearest of a few samples: once, a point of a turning arc 2e-5 r inside
// a sinking ball was taken as bounding the body).
template <std::size_t N>
void expect_clearance_within_sampled_centres(const TurnedBoss (&cases)[N]) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr int SECTIONS = 24, ACROSS = 24, ALONG = 2000;
  int wrong = 0;
  for (const TurnedBoss& b : cases)
    for (const auto& ball : rolls_over_at(b)) {
      const double r = b.r;
      std::vector<Vec3> centres;
      for (const Stage stage : {Stage::turning, Stage::sinking, Stage::pivoting}) {
        const auto [lo, hi] = ball.stage_span(stage);
        for (int j = 0; j <= ALONG; ++j) centres.push_back(ball.stage_centre(stage, lo + (hi - lo) * j / ALONG));
      }
      for (const Stage stage : {Stage::turning, Stage::sinking, Stage::pivoting}) {
        const auto [lo, hi] = ball.stage_span(stage);
        for (int k = 0; k <= SECTIONS; ++k)
          for (int i = 1; i < ACROSS; ++i) {
            const Vec3 p = ball.arc(stage, lo + (hi - lo) * k / SECTIONS, static_cast<double>(i) / ACROSS);
            double nearest = INFINITY;
            for (const Vec3 c : centres) nearest = std::min(nearest, p.distance(c));
            if (ball.clearance(p) > nearest + 1e-9 * r && wrong++ < 3)
              ADD_FAILURE() << b.name() << " about " << ball.vertex.debug() << " stage " << static_cast<int>(stage) << " at "
                            << k << ", " << i << ": clearance " << ball.clearance(p) / r << " r, a centre " << nearest / r << " r off";
          }
      }
    }
  EXPECT_EQ(wrong, 0);
}

TEST(FilletSideEdge, RollingOverTheSideEachArcPointsClearanceIsWithinTheNearestSampledCentre) {
  expect_clearance_within_sampled_centres(ROLLING_OVER);
}
TEST(FilletSideEdge, RollingOverTheSideInSurveyChainsEachArcPointsClearanceIsWithinTheNearestSampledCentre) {
  expect_clearance_within_sampled_centres(ROLLS_OVER_SURVEYED);
}

// Stopped at a distance, the clearance is the whole search's answer, to the bit, unless that lies below the stop; then
// it is some free centre's distance between the two. Over points of each stage's arcs and points pushed off them
// toward the vertex and away, about every corner of both case tables.
TEST(FilletSideEdge, RollingOverTheSideClearanceStoppedShortAgreesWithTheWholeSearch) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr int SECTIONS = 6, ACROSS = 6;
  int points = 0, stopped = 0;
  const auto check = [&](const auto& cases) {
    for (const TurnedBoss& b : cases)
      for (const auto& ball : rolls_over_at(b))
        for (const Stage stage : {Stage::turning, Stage::sinking, Stage::pivoting}) {
          const auto [lo, hi] = ball.stage_span(stage);
          for (int k = 0; k <= SECTIONS; ++k)
            for (int i = 0; i <= ACROSS; ++i)
              for (const double push : {-0.3, 0.0, 0.3}) {
                const Vec3 on = ball.arc(stage, lo + (hi - lo) * k / SECTIONS, static_cast<double>(i) / ACROSS);
                const Vec3 p = on + (on - ball.vertex) * push;
                const double whole = ball.clearance(p);
                ++points;
                for (const double stop : {0.25 * b.r, 0.9 * b.r, b.r * (1 - 1e-9), b.r, 2.0 * b.r}) {
                  const double got = ball.clearance(p, stop);
                  if (whole < stop) {
                    ++stopped;
                    EXPECT_TRUE(got < stop && got >= whole) << b.name() << " stop " << stop << ": " << got << " whole " << whole;
                  } else {
                    EXPECT_EQ(got, whole) << b.name() << " stop " << stop;
                  }
                }
              }
        }
  };
  check(ROLLING_OVER);
  check(ROLLS_OVER_SURVEYED);
  EXPECT_GT(points, 0);
  EXPECT_GT(stopped, 0);
}

// Where a turning or a pivoting ball's arc stops bounding the body inside the arc, another stage's pipe crosses it:
// the crease point found from that stretch's end lies on both balls (each clear of the block and the boss, their
// closed forms), next to where the stretch ends, and just outside both balls lies what no clear ball reaches (the
// search over the sphere about the point). Over fifteen sections inside each of the two stages at each corner of
// cases that roll so, every stretch's end a thousandth or more inside its arc: short of the pinch at the upright
// edge and of where the stages hand over, where the crossing pipes meet at a vanishing angle.
template <std::size_t N>
void expect_creases_found(const TurnedBoss (&cases)[N]) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr int CELLS = 64, SECTIONS = 16;
  int ends = 0, decided = 0;
  for (const TurnedBoss& b : cases) {
    const Material sd(b);
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const double r = b.r;
      const auto clear = [&](Vec3 c) { return std::min(block_distance(b, c), boss_distance(b, c)) > r * (1 - 1e-9); };
      for (const Stage stage : {Stage::turning, Stage::pivoting}) {
        const auto [lo, hi] = ball.stage_span(stage);
        for (int k = 1; k < SECTIONS; ++k) {
          const double s = lo + (hi - lo) * k / SECTIONS;
          for (const auto& [t0, t1] : ball.kept(stage, s, CELLS))
            for (const double t : {t0, t1}) {
              if (t < 1e-3 || t > 1.0 - 1e-3) continue;
              ++ends;
              const auto found = ball.crease(stage, s, t);
              if (!found) {
                ADD_FAILURE() << "stage " << static_cast<int>(stage) << " at " << k << ": no crease near " << t;
                continue;
              }
              EXPECT_NEAR(found->ta, t, 2.0 / CELLS);
              const Vec3 ca = ball.stage_centre(stage, s), cb = ball.stage_centre(found->b, found->sb);
              EXPECT_NEAR(found->at.distance(ca), r, 1e-9 * r);
              EXPECT_NEAR(found->at.distance(cb), r, 1e-9 * r);
              EXPECT_LT(found->at.distance(ball.arc(found->b, found->sb, found->tb)), 1e-9 * r);
              EXPECT_TRUE(clear(ca) && clear(cb));
              const Vec3 out = ((found->at - ca) + (found->at - cb)).unit();
              const auto reaches = ball_reaches_by(sd, found->at + out * (2e-3 * r), r);
              if (!reaches) continue;
              ++decided;
              EXPECT_FALSE(*reaches) << "a clear ball reaches past the crease at " << found->at.debug();
            }
        }
      }
    }
  }
  EXPECT_GT(ends, 50);
  EXPECT_GT(decided, ends / 2) << "of " << ends;
}

TEST(FilletSideEdge, RollingOverTheSideThePipesCreaseWhereEachArcStopsBoundingTheBody) {
  expect_creases_found(ROLLING_OVER);
}
TEST(FilletSideEdge, RollingOverTheSideInSurveyChainsThePipesCreaseWhereEachArcStopsBoundingTheBody) {
  expect_creases_found(ROLLS_OVER_SURVEYED);
}

// Bosses whose ball turning round a corner on the top sinks over the side early in the turn, so that the sinking
// pipe crosses the turn's round on every section of the turn and the pivot's pipe stays whole: two rolling-over
// cases and three with the boss moved back from the side.
const TurnedBoss CREASED_TURNS[] = {
    {51.14257379758904, 47.40797549471644, 18.863755908435543, 20.78980561675984, 17.88954416356465,
     {49.76744253082995, 24.38093927820281, 18.863755908435543}, 4.6737692186036, 0.9471579929485949, 3.4354687652444835},
    {51.14257379758904, 47.40797549471644, 18.863755908435543, 20.78980561675984, 17.88954416356465,
     {49.56744253082995, 24.38093927820281, 18.863755908435543}, 4.6737692186036, 0.9471579929485949, 3.4354687652444835},
    {50.776151940409804, 63.87675329175257, 14.890139567248529, 14.628867224089483, 24.871604535885222,
     {50.29581522831371, 37.33110261274098, 14.890139567248529}, 3.506351609488504, 0.5031805472992387, 2.268595166912954},
    {50.776151940409804, 63.87675329175257, 14.890139567248529, 14.628867224089483, 24.871604535885222,
     {50.09581522831371, 37.33110261274098, 14.890139567248529}, 3.506351609488504, 0.5031805472992387, 2.268595166912954},
    {50.776151940409804, 63.87675329175257, 14.890139567248529, 14.628867224089483, 24.871604535885222,
     {49.89581522831371, 37.33110261274098, 14.890139567248529}, 3.506351609488504, 0.5031805472992387, 2.268595166912954},
};

// The turn in [lo, hi] whose ball's centre is nearest p, of 2,001 even samples (the first of equals).
double nearest_turn(const cadkernel::ops::blend::RollOver& ball, Vec3 p, double lo, double hi) {
  double nearest = lo;
  for (int k = 0; k <= 2000; ++k) {
    const double at = lo + (hi - lo) * k / 2000;
    if (p.distance(ball.centre(at)) < p.distance(ball.centre(nearest))) nearest = at;
  }
  return nearest;
}

// Where the sinking pipe crosses the turn's round on every section of the turn: each crease point lies on a turning
// and a sinking ball, both clear of the block and the boss (their closed forms), what lies just outside both is what
// no clear ball reaches (the search over the sphere about the point), and along the turning arc the body is bounded
// from there to the plane contact while half way back to the pinch a clear ball holds the arc. The crease runs from
// the turn's first section to the arc where the turn hands over, ending where the closed form puts it: on that arc,
// of dense samples of the sinking balls, one holds the point a fiftieth of the arc short of it, none the point as far
// past it. Elsewhere, where another pipe crosses the round (or none does on the first sections), there is none.
TEST(FilletSideEdge, RollingOverTheSideTheSinkingPipeCreasesTheTurnsRoundFromItsFirstSectionToTheHandover) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  int corners = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    const auto clear = [&](Vec3 c) { return std::min(block_distance(b, c), boss_distance(b, c)) > r * (1 - 1e-9); };
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      // The second corner of the last three rolls over too, its round creased by the pivot's pipe.
      const auto found = ball.turn_crease(17);
      if (!found) continue;
      ++corners;
      ASSERT_EQ(found->size(), 17u);
      EXPECT_EQ(found->front().sa, 0.0);
      EXPECT_EQ(found->back().sa, ball.sinks());
      EXPECT_EQ(found->back().ta, ball.handover_crease());
      for (const auto& c : *found) {
        const Vec3 ca = ball.centre(c.sa), cb = ball.centre(c.sb);
        EXPECT_TRUE(c.a == Stage::turning && c.b == Stage::sinking);
        EXPECT_NEAR(c.at.distance(ca), r, 1e-9 * r);
        EXPECT_NEAR(c.at.distance(cb), r, 1e-9 * r);
        EXPECT_TRUE(clear(ca) && clear(cb));
        if (&c == &found->back()) continue;
        const Vec3 out = ((c.at - ca) + (c.at - cb)).unit();
        // Just outside the balls past the crease and on the arc, and on the arc between the pinch and the crease.
        std::vector<std::pair<Vec3, bool>> points{{c.at + out * (2e-3 * r), false}};
        for (const double f : {0.3, 0.7}) {
          const Vec3 q = ball.arc(Stage::turning, c.sa, c.ta + (1 - c.ta) * f);
          points.push_back({ca + (q - ca) * 1.002, false});
        }
        points.push_back({ball.arc(Stage::turning, c.sa, 0.5 * c.ta), true});
        for (const auto& [p, in_ball] : points) {
          const auto reaches = ball_reaches_by(sd, p, r);
          ++checked;
          if (!reaches) continue;
          ++decided;
          EXPECT_EQ(*reaches, in_ball) << "at " << p.debug() << " on the section at " << c.sa;
        }
      }
      // The handover arc either side of its crease point.
      const double t = ball.handover_crease(), s = ball.sinks();
      const auto deepest = [&](double at) {
        const Vec3 p = ball.arc(Stage::turning, s, at);
        double least = INFINITY;
        for (int j = 1; j <= 4000; ++j) least = std::min(least, p.distance(ball.centre(s + (ball.turn() - s) * j / 4000)) - r);
        return least;
      };
      EXPECT_LT(deepest(t - 0.02), -1e-7 * r);
      if (t + 0.02 < 1) {
        EXPECT_GT(deepest(t + 0.02), -1e-12 * r);
      }
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
  // Where another pipe crosses the round, or the first sections are whole.
  int none = 0;
  const auto others = [&](const auto& cases) {
    for (const TurnedBoss& b : cases)
      for (const auto& ball : rolls_over_at(b)) {
        if (ball.turn_crease(17)) continue;
        ++none;
        bool other = false;
        for (int k = 0; k < 16 && !other; ++k) {
          const double s = ball.sinks() * k / 16;
          const auto kept = ball.kept(Stage::turning, s);
          const auto c = kept.empty() || !(kept.back().first > 0.0) ? std::nullopt : ball.crease(Stage::turning, s, kept.back().first);
          other = !c || c->b != Stage::sinking;
        }
        EXPECT_TRUE(other) << b.name() << " about " << ball.vertex.debug();
      }
  };
  others(ROLLING_OVER);
  others(ROLLS_OVER_SURVEYED);
  others(CREASED_TURNS);
  EXPECT_GT(none, 5);
}

// Where the turn's first section is whole and the pivot's pipe crosses the round on the sections after: against the
// dense search of each stage's centre path, each section's crease lies a radius from the nearest turning and pivoting
// centres and no nearer any centre, the arc just short of it lies in a pivoting ball and the arc past it in none;
// against the search over the sphere about each point, just outside both balls there no clear ball reaches. The
// crease moves away from the edge contact as the sections run on. Elsewhere (the first section crossed) there is
// none. Where the sinking pipe takes the crease over before the handover, the last section's crease
// lies on a sinking ball too, and the crease carries on from beside it to the handover, checked alike. The first
// section is whole by the dense search too, close to the pinch; where the arc's samples find it whole but the search
// finds it dipping into the sinking balls near the pinch (by far less than the samples' width), there is none.
TEST(FilletSideEdge, RollingOverTheSideThePivotsPipeCreasesTheTurnsRoundFromItsTip) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  int corners = 0, met = 0, none = 0, narrow = 0, decided = 0, checked = 0;
  const auto all = [&](const auto& cases) {
    for (const TurnedBoss& b : cases) {
      const Material sd(b);
      const double r = b.r;
      for (const auto& ball : rolls_over_at(b)) {
        SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
        const auto found = ball.pivot_crossing(9);
        const auto first = ball.kept(Stage::turning, 0.0);
        // How deep the first section dips into the sinking and pivoting balls at its deepest, by the dense search,
        // at shares halving towards the pinch and at even shares.
        const bool whole = first.size() == 1 && first.front() == (std::pair{0.0, 1.0});
        double dip = 0.0;
        for (int j = 1; j <= 40 && whole; ++j)
          for (const double t : {std::exp2(-j / 4.0), j / 40.0}) {
            const Vec3 p = ball.arc(Stage::turning, 0.0, t);
            dip = std::max(dip, r - std::min(to_path(ball, Stage::sinking, p), to_path(ball, Stage::pivoting, p)));
          }
        if (!found) {
          // Whole to the arc's samples but crossed between them, near the pinch: not whole.
          if (whole && dip > 1e-8 * r) ++narrow;
          ++none;
          continue;
        }
        ++corners;
        EXPECT_TRUE(first.size() == 1 && first.front() == (std::pair{0.0, 1.0}));
        EXPECT_LT(dip, 1e-8 * r);
        ASSERT_EQ(found->sides.size(), 9u);
        EXPECT_GT(found->tip, 0.0);
        EXPECT_LE(found->end, ball.sinks());
        EXPECT_LT(found->tip, found->end);
        EXPECT_EQ(found->sides.back().sa, found->end);
        const auto near_all = [&](Vec3 p) {
          return std::min({to_path(ball, Stage::turning, p), to_path(ball, Stage::sinking, p), to_path(ball, Stage::pivoting, p)});
        };
        // Each crease point with its other stage's ball, checked alike.
        const auto check = [&](const cadkernel::ops::blend::RollOver::Crease& c, Stage other) {
          EXPECT_TRUE(c.a == Stage::turning && c.b == other);
          EXPECT_NEAR(to_path(ball, Stage::turning, c.at), r, 1e-7 * r);
          EXPECT_NEAR(to_path(ball, other, c.at), r, 1e-7 * r);
          EXPECT_GT(near_all(c.at), r * (1 - 1e-7));
          EXPECT_LT(to_path(ball, other, ball.arc(Stage::turning, c.sa, c.ta - 1e-5)), r) << "at " << c.sa;
          for (const double f : {0.25, 0.5, 0.75})
            EXPECT_GT(near_all(ball.arc(Stage::turning, c.sa, c.ta + (1 - c.ta) * f)), r * (1 - 1e-7)) << "at " << c.sa;
          const Vec3 ca = ball.centre(c.sa), cb = ball.stage_centre(other, c.sb);
          const Vec3 out = ((c.at - ca) + (c.at - cb)).unit();
          const auto reaches = ball_reaches_by(sd, c.at + out * (2e-3 * r), r);
          ++checked;
          if (reaches) {
            ++decided;
            EXPECT_FALSE(*reaches) << "beside " << c.at.debug();
          }
        };
        double before = 0.0, last = found->tip;
        EXPECT_EQ(found->sides.front().sa, found->tip);
        for (const auto& c : found->sides) {
          EXPECT_GE(c.sa, last);
          EXPECT_GT(c.ta, before) << "at " << c.sa;
          last = c.sa, before = c.ta;
          check(c, Stage::pivoting);
        }
        // On from the meet, on all three balls, to the handover.
        if (found->end < ball.sinks()) {
          ++met;
          EXPECT_NEAR(to_path(ball, Stage::sinking, found->sides.back().at), r, 1e-7 * r);
          ASSERT_EQ(found->rest.size(), 9u);
          EXPECT_EQ(found->rest.front().sa, found->end);
          EXPECT_EQ(found->rest.back().sa, ball.sinks());
          EXPECT_EQ(found->rest.back().ta, ball.handover_crease());
          EXPECT_LT(found->rest.front().at.distance(found->sides.back().at), 1e-6 * r);
          for (const auto& c : found->rest) {
            EXPECT_GE(c.sa, last);
            last = c.sa;
            if (&c != &found->rest.back()) check(c, Stage::sinking);
          }
        }
      }
    }
  };
  all(ROLLING_OVER);
  all(ROLLS_OVER_SURVEYED);
  all(CREASED_TURNS);
  all(PIVOT_CROSSED_SURVEYED);
  EXPECT_GT(corners, 0);
  EXPECT_GT(met, 0);
  EXPECT_GT(none, 0);
  EXPECT_GT(narrow, 0);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// Past the handover a single span of each sinking ball's arc lies in other clear balls, and it closes before the
// sinking ends. The crease seen from the turn's round outlines it on the sinking pipe: from the turn's first section
// along the span's side next to the edge contact out to where it closes (the crease's sinking turn greatest there),
// and back along its side next to the face's edge to the handover, its place on the sinking arcs and the span's
// sides (found apart, from the arcs alone) agreeing. Against the search over the sphere about each point: on the
// sections short of the close the span's middle lies in a clear ball and the arc beside it bounds the body; past the
// close the whole arc does.
TEST(FilletSideEdge, RollingOverTheSideTheSinkingPipesDipIsOutlinedByTheTurnsCreaseAndClosesBeforeThePivot) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  int corners = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto found = ball.turn_crease(33);
      if (!found) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const auto close = ball.sinking_dip_close();
      ASSERT_TRUE(close.has_value());
      EXPECT_GT(*close, ball.sinks());
      EXPECT_LT(*close, ball.turn());
      // The crease's point furthest along the sinking.
      std::size_t far = 0;
      for (std::size_t k = 0; k < found->size(); ++k)
        if ((*found)[k].sb > (*found)[far].sb) far = k;
      EXPECT_LE((*found)[far].sb, *close + 1e-9);
      EXPECT_LT(*close - (*found)[far].sb, 1e-2 * (ball.turn() - ball.sinks()));
      const auto decide = [&](Vec3 p, bool in_ball) {
        ++checked;
        const auto reaches = ball_reaches_by(sd, p, r);
        if (!reaches) return;
        ++decided;
        EXPECT_EQ(*reaches, in_ball) << "at " << p.debug();
      };
      for (std::size_t k = 0; k + 1 < found->size(); ++k) {
        const auto& c = (*found)[k];
        const auto dip = ball.sinking_dip(c.sb);
        ASSERT_TRUE(dip.has_value()) << "at " << c.sb;
        const bool first = std::abs(dip->first - c.tb) < 1e-9, second = std::abs(dip->second - c.tb) < 1e-9;
        EXPECT_TRUE(first || second) << c.tb << " not at " << dip->first << " or " << dip->second;
        if (k + 2 < far) {
          EXPECT_TRUE(first) << k;
        }
        if (k > far + 1) {
          EXPECT_TRUE(second) << k;
        }
        if (k % 4 != 1) continue;
        const Vec3 cb = ball.centre(c.sb);
        decide(ball.arc(Stage::sinking, c.sb, 0.5 * (dip->first + dip->second)), true);
        for (const double t : {0.5 * dip->first, 0.5 * (dip->second + 1)})
          decide(cb + (ball.arc(Stage::sinking, c.sb, t) - cb) * 1.002, false);
      }
      for (const double f : {0.25, 0.75}) {
        const double s = *close + (ball.turn() - *close) * f;
        EXPECT_FALSE(ball.sinking_dip(s).has_value()) << s;
        const Vec3 cb = ball.centre(s);
        for (int i = 1; i < 8; ++i) decide(cb + (ball.arc(Stage::sinking, s, i / 8.0) - cb) * 1.002, false);
      }
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// From the handover to where the turn's crease leaves the turn's first section, the dip's side next to the edge
// contact is where the round of the straight fillet along the first wall crosses the sinking arcs: the crossing
// found on that round (a radius from its centre line, behind the turn's first section by under a thirtieth of r,
// the fillet trimmed that far) is the dip's side found from the arcs' clearance, and just outside both what no
// clear ball reaches (the search over the sphere about the point). Past there the turn's first ball takes the arcs
// first and the fillet's round crosses none.
TEST(FilletSideEdge, RollingOverTheSideTheFirstWallsFilletCreasesTheSinkingPipeBehindTheTurnsFirstSection) {
  int corners = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto found = ball.turn_crease(17);
      if (!found) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks(), leaves = found->front().sb, close = *ball.sinking_dip_close();
      // The fillet's centre line, back along the first wall from the turn's first centre.
      const Vec3 o = ball.centre(0.0);
      Vec3 away = Vec3{0, 0, 1}.cross(ball.from).unit();
      if (away.dot(ball.to) > 0) away = -away;
      for (int k = 1; k < 8; ++k) {
        const double phi = s + (leaves - s) * k / 8;
        const auto wall = ball.first_wall_crease(phi);
        ASSERT_TRUE(wall.has_value()) << phi;
        const auto dip = ball.sinking_dip(phi);
        ASSERT_TRUE(dip.has_value()) << phi;
        EXPECT_NEAR(wall->t, dip->first, 1e-7) << phi;
        EXPECT_GT(wall->back, 0.0);
        EXPECT_LT(wall->back, r / 30);
        const Vec3 axis = o + away * (wall->at - o).dot(away), cb = ball.centre(phi);
        EXPECT_NEAR(wall->at.distance(axis), r, 1e-9 * r);
        EXPECT_NEAR(wall->at.distance(cb), r, 1e-9 * r);
        const Vec3 out = wall->at + ((wall->at - axis).unit() + (wall->at - cb).unit()).unit() * (2e-3 * r);
        ++checked;
        if (const auto reaches = ball_reaches_by(sd, out, r)) {
          ++decided;
          EXPECT_FALSE(*reaches) << "a clear ball reaches past the crease at " << out.debug();
        }
      }
      for (const double f : {0.25, 0.75}) EXPECT_FALSE(ball.first_wall_crease(leaves + (close - leaves) * f).has_value());
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// The sinking pipe's strip beside the dip along the side's edge, lofted from the handover to seven tenths of the way
// to the dip's close: its points lie on the sinking pipe and in no turning or pivoting ball (each path's nearest
// centre over dense samples), and just outside it lies what no clear ball reaches (the search over the sphere about
// the point); its side along the crease lies on the turn's round, the far side on the side's edge, its end at the
// handover on that arc from the crease's end there, within the linear tolerance.
TEST(FilletSideEdge, RollingOverTheSideTheSinkingStripBesideTheDipLiesOnThePipeAndBoundsTheBody) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6;
  int corners = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks();
      EXPECT_FALSE(ball.sinking_strip(*close + 1e-3, TOL).has_value());
      const auto strip = ball.sinking_strip(s + 0.7 * (*close - s), TOL);
      ASSERT_TRUE(strip.has_value());
      for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 4; ++j) {
          const Vec3 q = strip->eval(i / 12.0, j / 4.0);
          EXPECT_NEAR(to_path(ball, Stage::sinking, q), r, TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::turning, q), r - TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::pivoting, q), r - TOL) << i << ", " << j;
          if (j == 0) {
            EXPECT_NEAR(to_path(ball, Stage::turning, q), r, TOL) << i;
          }
          if (j == 4) {
            EXPECT_LT(std::hypot(q.x - b.A, q.z - b.C), TOL) << i;
          }
          if (i == 0) {
            EXPECT_NEAR(q.distance(ball.centre(s)), r, TOL) << j;
          }
          if (j == 0 || j == 4 || i % 3 != 1) continue;
          // Out along the normal of the sinking ball nearest the point.
          const double nearest = nearest_turn(ball, q, s, ball.turn());
          const Vec3 out = q + (q - ball.centre(nearest)).unit() * (2e-3 * r);
          ++checked;
          const auto reaches = ball_reaches_by(sd, out, r);
          if (!reaches) continue;
          ++decided;
          EXPECT_FALSE(*reaches) << "a clear ball reaches past the strip at " << out.debug();
        }
      EXPECT_LT(strip->eval(0, 0).distance(ball.arc(Stage::turning, s, ball.handover_crease())), TOL);
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// The sinking pipe's strip on the dip's other side, from the handover (a point there, the sinking ball's contact on
// the boss's upright edge) to seven tenths of the way to the dip's close, between the crease with the first wall's
// fillet and the upright edge: its points lie on the sinking pipe and in no turning or pivoting ball (each path's
// nearest centre over dense samples), just outside it lies what no clear ball reaches (the search over the sphere
// about the point), its crease side lies a radius from the first wall's fillet's axis (the ray back along the wall
// from the turn's first centre) and its far side on the upright edge, within the linear tolerance.
TEST(FilletSideEdge, RollingOverTheSideTheSinkingStripAlongTheUprightEdgeLiesOnThePipeAndBoundsTheBody) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6;
  int corners = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks();
      EXPECT_FALSE(ball.sinking_edge_strip(*close + 1e-3, TOL).has_value());
      const auto strip = ball.sinking_edge_strip(s + 0.7 * (*close - s), TOL);
      ASSERT_TRUE(strip.has_value());
      // The first wall's fillet: centres on the ray from the turn's first one along the wall, away from the second.
      Vec3 away = Vec3{0, 0, 1}.cross(ball.from).unit();
      if (away.dot(ball.to) > 0) away = -away;
      const Vec3 o = ball.centre(0.0);
      for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 4; ++j) {
          const Vec3 q = strip->eval(i / 12.0, j / 4.0);
          EXPECT_NEAR(to_path(ball, Stage::sinking, q), r, TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::turning, q), r - TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::pivoting, q), r - TOL) << i << ", " << j;
          if (j == 0) {
            const Vec3 d = q - o;
            EXPECT_GT(d.dot(away), -1e-9 * r) << i;
            EXPECT_NEAR((d - away * d.dot(away)).length(), r, TOL) << i;
          }
          if (j == 4) {
            EXPECT_LT(std::hypot(q.x - ball.vertex.x, q.y - ball.vertex.y), TOL) << i;
          }
          if (i == 0) {
            EXPECT_LT(q.distance(ball.vertex + Vec3{0, 0, r}), TOL) << j;
          }
          if (j == 0 || j == 4 || i % 3 != 1) continue;
          const double nearest = nearest_turn(ball, q, s, ball.turn());
          const Vec3 out = q + (q - ball.centre(nearest)).unit() * (2e-3 * r);
          ++checked;
          const auto reaches = ball_reaches_by(sd, out, r);
          if (!reaches) continue;
          ++decided;
          EXPECT_FALSE(*reaches) << "a clear ball reaches past the strip at " << out.debug();
        }
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// The dip's tip from the strips' end at seven tenths of the way to the close: the crease round the close, on the
// sinking pipe all along, first on the first wall's round (a radius off its centre line) and then, past a corner
// where all three meet, on the turn's round; nowhere inside a turning, pivoting or first-wall ball; starting at the
// edge strip's crease end and ending at the other strip's, within the linear tolerance. Just outside both faces at
// each point lies what no clear ball reaches (the search over the sphere about the point). Past the close there is
// no tip.
TEST(FilletSideEdge, RollingOverTheSideTheDipsTipRoundTheCloseLiesOnTheSinkingPipeAndTheBallsItMeets) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int corners = 0, cornered = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks(), split = s + 0.7 * (*close - s);
      EXPECT_FALSE(ball.dip_tip(*close + 1e-3, TOL).has_value());
      const auto tip = ball.dip_tip(split, TOL);
      ASSERT_TRUE(tip.has_value());
      ASSERT_FALSE(tip->curves.empty());
      ASSERT_EQ(tip->across.size(), tip->curves.size() + 1);
      EXPECT_LE(tip->error, 0.5 * TOL);
      cornered += tip->curves.size() == 2;
      Vec3 away = Vec3{0, 0, 1}.cross(ball.from).unit();
      if (away.dot(ball.to) > 0) away = -away;
      const Vec3 o = ball.centre(0.0);
      // Off the first wall's fillet: its balls' centres on the ray back along the wall from the turn's first one.
      const auto to_wall = [&](Vec3 q) { return q.distance(o + away * std::max(0.0, (q - o).dot(away))); };
      const auto edge_strip = ball.sinking_edge_strip(split, TOL);
      const auto strip = ball.sinking_strip(split, TOL);
      ASSERT_TRUE(edge_strip.has_value());
      ASSERT_TRUE(strip.has_value());
      const auto& first = tip->curves.front();
      const auto& last = tip->curves.back();
      EXPECT_LT(first.point(first.t0()).distance(edge_strip->eval(1, 0)), LIN);
      EXPECT_LT(last.point(last.t1()).distance(strip->eval(1, 0)), LIN);
      for (std::size_t c = 0; c < tip->curves.size(); ++c) {
        const auto& curve = tip->curves[c];
        const bool on_wall = c + 1 < tip->curves.size();
        if (c > 0) {
          const auto& before = tip->curves[c - 1];
          const Vec3 q = curve.point(curve.t0());
          EXPECT_LT(q.distance(before.point(before.t1())), 1e-12 * r);
          // The corner: on all three.
          EXPECT_NEAR(to_wall(q), r, LIN);
          EXPECT_NEAR(to_path(ball, Stage::turning, q), r, LIN);
        }
        for (int i = 0; i <= 16; ++i) {
          const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * i / 16);
          const double sinking = to_path(ball, Stage::sinking, q), turning = to_path(ball, Stage::turning, q);
          EXPECT_NEAR(sinking, r, LIN) << c << ", " << i;
          EXPECT_NEAR(on_wall ? to_wall(q) : turning, r, LIN) << c << ", " << i;
          EXPECT_GT(turning, r - LIN) << c << ", " << i;
          EXPECT_GT(to_wall(q), r - LIN) << c << ", " << i;
          EXPECT_GT(to_path(ball, Stage::pivoting, q), r - LIN) << c << ", " << i;
          if (i == 0 || i == 16 || i % 3 != 1) continue;
          // Out from the sinking ball nearest the point and from the ball on the other side.
          const double nearest = nearest_turn(ball, q, s, ball.turn());
          Vec3 other = o + away * std::max(0.0, (q - o).dot(away));
          if (!on_wall) {
            other = ball.centre(nearest_turn(ball, q, 0.0, s));
          }
          const Vec3 out = q + ((q - ball.centre(nearest)).unit() + (q - other).unit()).unit() * (2e-3 * r);
          ++checked;
          const auto reaches = ball_reaches_by(sd, out, r);
          if (!reaches) continue;
          ++decided;
          EXPECT_FALSE(*reaches) << "a clear ball reaches past the tip at " << out.debug();
        }
      }
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(cornered, 0);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// The sinking pipe past the strips, from seven tenths of the way to the dip's close to the pivot: its points lie on
// the sinking balls near their section, and outside the dip on the sinking pipe; outside the dip (past the close,
// and short of it beyond the dip's sides found from the arcs) in no turning, pivoting or first-wall ball, and just
// outside them lies what no clear ball reaches (the search over the sphere about the point), while inside the dip
// a clear ball holds the point. Its first section is the strips' last ones with the tip between them, its last the
// pivot's first, and the dip's tip lies on it, within the linear tolerance.
TEST(FilletSideEdge, RollingOverTheSideTheSinkingPipePastTheStripsLiesOnThePipeAndHoldsTheDipsTip) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int corners = 0, decided = 0, checked = 0, inside = 0;
  for (const TurnedBoss& b : CREASED_TURNS) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks(), split = s + 0.7 * (*close - s), end = ball.turn();
      EXPECT_FALSE(ball.sinking_rest(*close + 1e-3, TOL).has_value());
      const auto rest = ball.sinking_rest(split, TOL);
      const auto tip = ball.dip_tip(split, TOL);
      const auto strip = ball.sinking_strip(split, TOL);
      const auto edge_strip = ball.sinking_edge_strip(split, TOL);
      ASSERT_TRUE(rest && tip && strip && edge_strip);
      Vec3 away = Vec3{0, 0, 1}.cross(ball.from).unit();
      if (away.dot(ball.to) > 0) away = -away;
      const Vec3 o = ball.centre(0.0);
      const auto to_wall = [&](Vec3 q) { return q.distance(o + away * std::max(0.0, (q - o).dot(away))); };
      for (int i = 0; i <= 12; ++i) {
        // The sinking turn of the section at u = i / 12: the loft's sections are at even turns.
        const double phi = split + (end - split) * i / 12;
        const auto dip = ball.sinking_dip(phi);
        for (int j = 0; j <= 8; ++j) {
          const Vec3 q = rest->eval(i / 12.0, j / 8.0);
          // On the sinking balls near its section (inside the dip the pipe folds into the sinking balls further on).
          double own = INFINITY;
          for (int k = -1000; k <= 1000; ++k)
            own = std::min(own, q.distance(ball.centre(std::clamp(phi + (end - split) / 12 * k / 1000, s, end))));
          EXPECT_NEAR(own, r, TOL) << i << ", " << j;
          const double t = j / 8.0;
          const bool in_dip = dip && t > dip->first + 1e-3 && t < dip->second - 1e-3;
          const bool out_dip = !dip || t < dip->first - 1e-3 || t > dip->second + 1e-3;
          if (out_dip) {
            EXPECT_NEAR(to_path(ball, Stage::sinking, q), r, TOL) << i << ", " << j;
            EXPECT_GT(to_path(ball, Stage::turning, q), r - TOL) << i << ", " << j;
            EXPECT_GT(to_path(ball, Stage::pivoting, q), r - TOL) << i << ", " << j;
            EXPECT_GT(to_wall(q), r - TOL) << i << ", " << j;
          }
          if (j == 0 || j == 8 || (!in_dip && !out_dip)) continue;
          // Outside the dip just past the point, inside it the point itself.
          const Vec3 c = ball.centre(phi);
          const Vec3 out = in_dip ? q : q + (q - c).unit() * (2e-3 * r);
          ++checked;
          inside += in_dip;
          const auto reaches = ball_reaches_by(sd, out, r);
          if (!reaches) continue;
          ++decided;
          EXPECT_EQ(*reaches, in_dip) << "at " << out.debug();
        }
      }
      // The first section: the edge strip's last one, the tip's ends, then the other strip's.
      for (int j = 0; j <= 4; ++j) {
        const double v = j / 4.0;
        const Vec3 a = edge_strip->eval(1, v), bb = strip->eval(1, v);
        EXPECT_LT(a.distance(rest->eval(0, rest->closest_point(a).second)), LIN);
        EXPECT_LT(bb.distance(rest->eval(0, rest->closest_point(bb).second)), LIN);
      }
      const auto pivot = ball.pivot();
      for (int j = 0; j <= 4; ++j) {
        const Vec3 q = rest->eval(1, j / 4.0);
        EXPECT_NEAR(q.distance(pivot.centre(ball.pivot_start())), r, LIN) << j;
      }
      for (const auto& curve : tip->curves)
        for (int i = 0; i <= 8; ++i) {
          const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * i / 8);
          const auto [u, v] = rest->closest_point(q);
          EXPECT_LT(q.distance(rest->eval(u, v)), LIN) << i;
        }
    }
  }
  EXPECT_EQ(corners, 5);
  EXPECT_GT(inside, 0);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// The pivot's pipe, where no other clear ball takes any of it: its points lie on the pivot's pipe and in no turning,
// sinking or first-wall ball, and just outside them lies what no clear ball reaches (the search over the sphere
// about the point); its first section is the sinking pipe's last, within the linear tolerance. Where it is not built
// some clear ball takes a point of its arcs (by the search, or inside a ball of the turn's or the sinking's dense
// samples where that is too shallow for the search: the pivot's first arc, at the handover). Over the creased turns (each built) and the other cases
// that roll over.
TEST(FilletSideEdge, RollingOverTheSideThePivotsPipeWhereNoOtherBallCutsItBoundsTheBody) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int creased = 0, built = 0, refused = 0, decided = 0, checked = 0;
  std::vector<TurnedBoss> all(std::begin(CREASED_TURNS), std::end(CREASED_TURNS));
  const std::size_t creased_cases = all.size();
  all.insert(all.end(), std::begin(ROLLS_OVER_SURVEYED), std::end(ROLLS_OVER_SURVEYED));
  all.insert(all.end(), std::begin(ROLLING_OVER), std::end(ROLLING_OVER));
  for (std::size_t n = 0; n < all.size(); ++n) {
    const TurnedBoss& b = all[n];
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const auto pipe = ball.pivot_pipe(TOL);
      const auto pivot = ball.pivot();
      const double a0 = ball.pivot_start(), a1 = pivot.turn();
      if (n < creased_cases && ball.sinking_dip_close()) {
        ++creased;
        EXPECT_TRUE(pipe.has_value());
      }
      if (!pipe) {
        // By the search, or (too shallow for it) inside a ball of the turn's or the sinking's dense samples.
        int reached = 0;
        for (int i = 0; i <= 16 && reached == 0; ++i)
          for (int j = 1; j < 32 && reached == 0; ++j) {
            const double a = a0 + (a1 - a0) * i / 16;
            const Vec3 c = pivot.centre(a), q = ball.arc(Stage::pivoting, a, j / 32.0);
            reached += ball_reaches_by(sd, c + (q - c) * 1.0005, r).value_or(false) ||
                       std::min(to_path(ball, Stage::turning, q), to_path(ball, Stage::sinking, q)) < r * (1 - 1e-9);
          }
        EXPECT_GT(reached, 0);
        ++refused;
        continue;
      }
      ++built;
      Vec3 away = Vec3{0, 0, 1}.cross(ball.from).unit();
      if (away.dot(ball.to) > 0) away = -away;
      const Vec3 o = ball.centre(0.0);
      const auto to_wall = [&](Vec3 q) { return q.distance(o + away * std::max(0.0, (q - o).dot(away))); };
      for (int i = 0; i <= 12; ++i)
        for (int j = 0; j <= 6; ++j) {
          const Vec3 q = pipe->eval(i / 12.0, j / 6.0);
          EXPECT_NEAR(to_path(ball, Stage::pivoting, q), r, TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::turning, q), r - TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::sinking, q), r - TOL) << i << ", " << j;
          EXPECT_GT(to_wall(q), r - TOL) << i << ", " << j;
          if (j == 0 || j == 6 || i % 2 != 1) continue;
          const Vec3 out = q + (q - pivot.centre(a0 + (a1 - a0) * i / 12)).unit() * (2e-3 * r);
          ++checked;
          const auto reaches = ball_reaches_by(sd, out, r);
          if (!reaches) continue;
          ++decided;
          EXPECT_FALSE(*reaches) << "a clear ball reaches past the pivot's pipe at " << out.debug();
        }
      if (n >= creased_cases || !ball.sinking_dip_close()) continue;
      const double s = ball.sinks(), close = *ball.sinking_dip_close();
      const auto rest = ball.sinking_rest(s + 0.7 * (close - s), TOL);
      ASSERT_TRUE(rest.has_value());
      for (int j = 0; j <= 4; ++j) {
        const Vec3 q = rest->eval(1, j / 4.0);
        EXPECT_LT(q.distance(pipe->eval(0, pipe->closest_point(q).second)), LIN) << j;
      }
    }
  }
  EXPECT_EQ(creased, 5);
  EXPECT_GT(refused, 0);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// A fitted crease between the turn's round and another stage's pipe: its own gap within tol / 2, its ends at its
// first and last points, and within tol of both pipes all along (the nearest centre of each path sought over dense
// samples of it).
void expect_crease_fit(const cadkernel::ops::blend::RollOver& ball, const cadkernel::ops::blend::RollOver::CreaseFit& fit,
                       cadkernel::ops::blend::RollOver::Stage other, double tol) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  EXPECT_LE(fit.error, 0.5 * tol);
  const auto& curve = fit.curve;
  const double u0 = curve.t0(), u1 = curve.t1();
  EXPECT_LT(curve.point(u0).distance(fit.points.front().at), 1e-12 * ball.r);
  EXPECT_LT(curve.point(u1).distance(fit.points.back().at), 1e-12 * ball.r);
  double worst = 0;
  for (int i = 0; i <= 64; ++i) {
    const Vec3 q = curve.point(u0 + (u1 - u0) * i / 64);
    worst = std::max({worst, std::abs(to_path(ball, Stage::turning, q) - ball.r), std::abs(to_path(ball, other, q) - ball.r)});
  }
  EXPECT_LT(worst, tol);
}

// That crease fitted as one spline, from its point on the turn's first section to the one on the handover arc.
TEST(FilletSideEdge, RollingOverTheSideTheTurnsCreaseIsFittedWithinTheTolerance) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6;
  int corners = 0;
  for (const TurnedBoss& b : CREASED_TURNS)
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const auto fit = ball.turn_crease_curve(TOL);
      EXPECT_EQ(fit.has_value(), ball.turn_crease(17).has_value());
      if (!fit) continue;
      ++corners;
      expect_crease_fit(ball, *fit, Stage::sinking, TOL);
      EXPECT_EQ(fit->points.back().ta, ball.handover_crease());
    }
  EXPECT_EQ(corners, 5);
}

// The pivot's crease on the round fitted as splines, where the fit holds: within the linear tolerance of both its
// pipes all along (the nearest centre of each path sought over dense samples of it), the pivot's from its tip to the
// meet, the sinking pipe's on from there to the handover arc, the two ending together. Over the survey chains that
// cross so, some of them with the first section whole. Fitted where the first section is whole only to the
// tolerance too: the dense search finds it dipping into the sinking and pivoting balls near the pinch by no more than
// half of it.
TEST(FilletSideEdge, RollingOverTheSideThePivotsCreaseIsFittedWithinTheTolerance) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6;
  std::vector<cadkernel::ops::blend::RollOver> balls;
  std::vector<TurnedBoss> cases(std::begin(ROLLS_OVER_SURVEYED), std::end(ROLLS_OVER_SURVEYED));
  cases.insert(cases.end(), std::begin(PIVOT_CROSSED_SURVEYED), std::end(PIVOT_CROSSED_SURVEYED));
  for (const TurnedBoss& b : cases)
    for (const auto& ball : rolls_over_at(b)) balls.push_back(ball);
  int corners = 0, crossings = 0, narrow = 0;
  for (const auto& ball : balls) {
    SCOPED_TRACE("about " + ball.vertex.debug());
    const auto crossing = ball.pivot_crossing(9);
    const auto fits = ball.pivot_crease_curves(TOL);
    if (fits && !crossing) {
      double dip = 0.0;
      for (int j = 1; j <= 400; ++j)
        for (const double t : {std::exp2(-j / 40.0), j / 400.0}) {
          const Vec3 p = ball.arc(Stage::turning, 0.0, t);
          dip = std::max(dip, ball.r - std::min(to_path(ball, Stage::sinking, p), to_path(ball, Stage::pivoting, p)));
        }
      EXPECT_LE(dip, 0.5 * TOL);
      ++narrow;
    }
    crossings += crossing.has_value();
    if (!fits) continue;
    ++corners;
    if (crossing) {
      ASSERT_EQ(fits->size(), crossing->rest.empty() ? 1u : 2u);
    }
    for (std::size_t k = 0; k < fits->size(); ++k) expect_crease_fit(ball, (*fits)[k], k == 0 ? Stage::pivoting : Stage::sinking, TOL);
    if (fits->size() == 2) {
      const auto &one = fits->front().curve, &two = fits->back().curve;
      EXPECT_LT(one.point(one.t1()).distance(two.point(two.t0())), 1e-6 * ball.r);
      EXPECT_EQ(fits->back().points.back().ta, ball.handover_crease());
    }
  }
  EXPECT_GT(crossings, 0);
  EXPECT_GT(corners, 0);
  EXPECT_GT(narrow, 0);
}

// How far q lies off a horn torus (its tube's radius its major radius): from the tube's centre circle, less the
// tube's radius; on the axis, from the pinch.
double off_horn_torus(const cadkernel::geom::surface::Surface::Torus& torus, Vec3 q) {
  const Vec3 d = q - torus.f.o;
  const Vec3 level = d - torus.f.z * d.dot(torus.f.z);
  return level.length() > 0 ? std::abs(q.distance(torus.f.o + level.unit() * torus.major) - torus.minor) : d.length();
}

// Each point of a round's face at (turn, angle) on the grid: a radius from its turning centre, which lies a radius
// from the block and the boss, the face's outward normal at that centre, and just past the point no clear ball by the
// search over the sphere about it. Those the search decides are counted into `decided`; none may be reached.
void expect_round_points(const TurnedBoss& b, const Material& sd, const cadkernel::ops::blend::RollOver& ball,
                         const cadkernel::geom::surface::Surface& surface, double with,
                         const std::vector<std::pair<double, double>>& grid, int& decided) {
  const double r = b.r;
  int wrong = 0;
  for (const auto& [u, v] : grid) {
    const Vec3 p = surface.eval(with * u, v), c = ball.centre(u);
    EXPECT_NEAR(p.distance(c), r, 1e-9 * r);
    EXPECT_NEAR(block_distance(b, c), r, 1e-9 * r);
    EXPECT_NEAR(boss_distance(b, c), r, 1e-9 * r);
    EXPECT_GT(-surface.normal(with * u, v).dot((c - p).unit()), 1 - 1e-9);
    const auto reaches = ball_reaches_by(sd, c + (p - c) * 1.002, r);
    decided += reaches.has_value();
    if (reaches && *reaches && wrong++ < 3) ADD_FAILURE() << "in a clear ball at " << u << ", " << v;
  }
  EXPECT_EQ(wrong, 0);
}

// Where the pivot's pipe creases the round from its tip, the round's face: the horn torus, its points (on the surface,
// between the fitted crease and the contact circle, and on the whole sections short of the tip) each a radius from a
// centre clear of the block and the boss, with what lies just past them in no clear ball (the search over the sphere
// about each point), its outward normal at the balls' centres; its loop closed and taken by the builder, each side
// within the linear tolerance of the torus. Over the survey chains whose first section is whole and whose crease fits.
TEST(FilletSideEdge, RollingOverTheSideTheTurnsRoundCreasedByThePivotsPipeBoundsTheBody) {
  using cadkernel::geom::surface::Surface;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int built = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : PIVOT_CROSSED_SURVEYED) {
    const Material sd(b);
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const auto face = ball.pivot_round(TOL);
      EXPECT_EQ(face.has_value(), ball.pivot_crease_curves(TOL).has_value());
      if (!face) continue;
      ++built;
      const auto* torus = face->surface.as<Surface::Torus>();
      ASSERT_NE(torus, nullptr);
      EXPECT_TRUE(face->reversed);
      const Vec3 k = (ball.to - ball.from * ball.from.dot(ball.to)).unit();
      const double with = torus->f.y.dot(k) > 0 ? 1.0 : -1.0;
      // The turn and the angle round the section from the pinch of a point on the round.
      const auto place = [&](Vec3 q) {
        const Vec3 d = q - ball.vertex;
        const double phi = std::atan2(d.dot(k), d.dot(ball.from));
        const Vec3 w = q - ball.centre(phi);
        return std::pair{phi, std::atan2(-w.dot(ball.up), -w.dot(ball.level(phi)))};
      };
      std::vector<std::pair<double, double>> grid;
      for (const auto& fit : face->creases)
        for (int i = 0; i <= 12; ++i) {
          const auto [phi, a] = place(fit.curve.point(fit.curve.t0() + (fit.curve.t1() - fit.curve.t0()) * i / 12));
          for (int j = 1; j < 5; ++j) grid.emplace_back(phi, PI + a + (PI / 2 - a) * j / 5);
        }
      const double tip = face->creases.front().points.front().sa;
      for (int i = 0; i < 3; ++i)
        for (int j = 1; j < 5; ++j) grid.emplace_back(tip * i / 3, PI + PI / 2 * j / 5);
      checked += static_cast<int>(grid.size());
      expect_round_points(b, sd, ball, face->surface, with, grid, decided);
      const auto on_torus = [&](Vec3 q) { return off_horn_torus(*torus, q); };
      const std::size_t n = face->loop.size();
      EXPECT_EQ(n, face->creases.size() + 4);
      for (std::size_t i = 0; i < n; ++i) {
        const auto& piece = face->loop[i];
        const auto& next = face->loop[(i + 1) % n];
        EXPECT_LT(piece.curve.eval(piece.t1).distance(next.curve.eval(next.t0)), 0.1 * LIN);
        double worst = 0;
        for (int j = 0; j <= 16; ++j) worst = std::max(worst, on_torus(piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 16)));
        EXPECT_LT(worst, LIN) << "side " << i;
      }
      cadkernel::topo::builder::Builder builder;
      const std::vector<std::vector<cadkernel::topo::builder::Piece>> loops{face->loop};
      builder.face_from_curves(face->surface, face->reversed, loops, 1);
      EXPECT_FALSE(builder.problem.has_value()) << builder.problem.value_or("");
    }
  }
  EXPECT_GT(built, 0);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// The turn's round face inside that crease: an exact horn torus whose points (taken on the surface, between the
// fitted crease and the contact circle) each lie a radius from a centre clear of the block and the boss, with what
// lies just past them in no clear ball (the search over the sphere about each point), its outward normal at the
// balls' centres; its loop closed and taken by the builder, each side within the linear tolerance of the torus and
// of the face beyond it (the sinking pipe along the crease and the handover arc, the top along the contact circle,
// the first wall's straight fillet along the first section). Where the round inside the crease is not built some
// clear ball, by the search, takes a point of it. Over the creased turns and the other cases that roll over (seven
// corners so creased).
TEST(FilletSideEdge, RollingOverTheSideTheTurnsRoundInsideTheCreaseBoundsTheBody) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  using cadkernel::geom::surface::Surface;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int built = 0, refused = 0, decided = 0;
  std::vector<TurnedBoss> all(std::begin(CREASED_TURNS), std::end(CREASED_TURNS));
  all.insert(all.end(), std::begin(ROLLS_OVER_SURVEYED), std::end(ROLLS_OVER_SURVEYED));
  all.insert(all.end(), std::begin(ROLLING_OVER), std::end(ROLLING_OVER));
  for (const TurnedBoss& b : all) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const auto fit = ball.turn_crease_curve(TOL);
      if (!fit) continue;
      const auto face = ball.turn_round(TOL);
      const double handover = ball.sinks();
      // The round between the crease and the plane contact, by the turn of the crease point and the share of its arc.
      const auto& curve = fit->curve;
      std::vector<std::pair<double, double>> grid;
      for (int i = 0; i <= 24; ++i) {
        const Vec3 q = curve.point(curve.t0() + (curve.t1() - curve.t0()) * i / 24);
        const Vec3 d = q - ball.vertex;
        const Vec3 k = (ball.to - ball.from * ball.from.dot(ball.to)).unit();
        const double phi = std::atan2(d.dot(k), d.dot(ball.from));
        const Vec3 w = q - ball.centre(phi);
        const double a = std::atan2(-w.dot(ball.up), -w.dot(ball.level(phi)));
        for (int j = 1; j < 6; ++j) grid.emplace_back(phi, PI + a + (PI / 2 - a) * j / 6);
      }
      if (!face) {
        // Some point of it lies in another clear ball.
        int reached = 0;
        for (const auto& [u, v] : grid) {
          const Vec3 c = ball.centre(u);
          const Vec3 p = c + (ball.arc(Stage::turning, u, (v - PI) / (PI / 2)) - c) * 1.002;
          reached += ball_reaches_by(sd, p, r).value_or(false);
        }
        EXPECT_GT(reached, 0);
        ++refused;
        continue;
      }
      ++built;
      const auto* torus = face->surface.as<Surface::Torus>();
      ASSERT_NE(torus, nullptr);
      EXPECT_TRUE(face->reversed);
      EXPECT_NEAR(torus->major, r, 1e-12 * r);
      EXPECT_NEAR(torus->minor, r, 1e-12 * r);
      // The torus's u runs with the turn or against it, its frame right-handed about the plane's normal.
      const Vec3 k = (ball.to - ball.from * ball.from.dot(ball.to)).unit();
      const double with = torus->f.y.dot(k) > 0 ? 1.0 : -1.0;
      EXPECT_GT(torus->f.x.cross(torus->f.y).dot(torus->f.z), 1 - 1e-12);
      expect_round_points(b, sd, ball, face->surface, with, grid, decided);
      // Each side: on the torus and on the face beyond.
      const auto on_torus = [&](Vec3 q) { return off_horn_torus(*torus, q); };
      const Vec3 away = [&] {
        Vec3 a = ball.up.cross(ball.from).unit();
        return a.dot(ball.to) > 0 ? -a : a;
      }();
      const auto beyond = [&](int side, Vec3 q) {
        switch (side) {
          case 0:
          case 1: return std::abs(to_path(ball, Stage::sinking, q) - r);
          case 2: return std::abs(q.z - b.C) + std::max(0.0, q.x - b.A);
          default: {
            const Vec3 o = ball.centre(0.0), d = q - o;
            return std::abs((d - away * d.dot(away)).length() - r);
          }
        }
      };
      // Which side is which: the crease is the fitted curve, the contact circle is about the vertex, the handover
      // arc about the handover's centre and the first section about the first one.
      const auto side_of = [&](const cadkernel::topo::builder::Piece& piece) {
        const auto* circle = piece.curve.as<cadkernel::geom::curve::Curve::Circle>();
        if (!circle) return 0;
        if (circle->f.o.distance(ball.vertex) < LIN) return 2;
        return circle->f.o.distance(ball.centre(handover)) < LIN ? 1 : 3;
      };
      ASSERT_EQ(face->loop.size(), 4u);
      std::array<int, 4> seen{};
      for (std::size_t i = 0; i < 4; ++i) {
        const auto& piece = face->loop[i];
        const auto& next = face->loop[(i + 1) % 4];
        EXPECT_LT(piece.curve.eval(piece.t1).distance(next.curve.eval(next.t0)), 0.1 * LIN);
        const int side = side_of(piece);
        ++seen[side];
        double worst = 0;
        for (int j = 0; j <= 16; ++j) {
          const Vec3 q = piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 16);
          worst = std::max({worst, on_torus(q), beyond(side, q)});
        }
        EXPECT_LT(worst, LIN) << "side " << side;
      }
      EXPECT_EQ(seen, (std::array<int, 4>{1, 1, 1, 1}));
      cadkernel::topo::builder::Builder builder;
      const std::vector<std::vector<cadkernel::topo::builder::Piece>> loops{face->loop};
      builder.face_from_curves(face->surface, face->reversed, loops, 1);
      EXPECT_FALSE(builder.problem.has_value()) << builder.problem.value_or("");
      EXPECT_EQ(builder.solid.edges.size(), 4u);
    }
  }
  EXPECT_GT(built, 0);
  EXPECT_EQ(built + refused, 7);
  EXPECT_GT(decided, 60 * built);
}

// The first wall's fillet where the sinking pipe notches it, from the turn's first section a quarter radius back,
// the strips split seven tenths of the way to the dip's close. Its surface is the cylinder about the fillet's centre
// line, every centre of which lies a radius from the block and the boss (their closed forms). On a grid over it,
// denser over the notch, the points inside its loop (by winding in the fillet's own coordinates: back along the wall
// and angle round the section) lie in no sinking ball and those outside in one (each path's nearest centre over dense
// samples), and just outside a point in it no clear ball reaches, while one does in the notch (the search over the
// sphere about the point). Its loop closes; the crease lies on the sinking pipe, the first section and the corner on
// the turn's first ball, the contact lines on the top and the wall, within the linear tolerance; the builder takes
// the face. Where the tip has no part on the wall's round there is no face. Of the cases from `first` on, `count`
// of them; `built` and `decided` count the faces and the points the search decides.
void expect_wall_face_notched(std::size_t first, std::size_t count, int& built, int& decided) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  using cadkernel::geom::curve::Curve;
  using cadkernel::geom::surface::Surface;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int corners = 0, notched = 0;
  for (const TurnedBoss& b : std::span(CREASED_TURNS).subspan(first, count)) {
    const Material sd(b);
    const double r = b.r, depth = 0.25 * r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks(), split = s + 0.7 * (*close - s);
      const auto tip = ball.dip_tip(split, TOL);
      ASSERT_TRUE(tip.has_value());
      const auto face = ball.first_wall_round(split, depth, TOL);
      if (tip->curves.size() == 1) {
        EXPECT_FALSE(face.has_value());
        continue;
      }
      ASSERT_TRUE(face.has_value());
      ++built;
      EXPECT_FALSE(ball.first_wall_round(split, 0.5 * face->reach, TOL).has_value());
      // The fillet's own coordinates: its first centre, the wall's run away from the second wall, and the section's
      // axes from the wall contact towards the top.
      const Vec3 o = ball.centre(0.0);
      Vec3 away = Vec3{0, 0, 1}.cross(ball.from).unit();
      if (away.dot(ball.to) > 0) away = -away;
      const Vec3 x = -ball.from, y{0, 0, -1};
      const auto place = [&](Vec3 q) {
        const double back = (q - o).dot(away);
        const Vec3 w = q - o - away * back;
        return std::pair{back, std::atan2(w.dot(y), w.dot(x))};
      };
      const auto on = [&](double back, double angle) { return o + away * back + (x * std::cos(angle) + y * std::sin(angle)) * r; };
      const auto* cylinder = face->surface.as<Surface::Cylinder>();
      ASSERT_NE(cylinder, nullptr);
      EXPECT_TRUE(face->reversed);
      EXPECT_NEAR(cylinder->r, r, 1e-12 * r);
      EXPECT_LT(cylinder->f.z.cross(away).length(), 1e-12);
      for (const double back : {0.0, 0.5 * depth, depth}) {
        const Vec3 c = cylinder->f.o + away * back;
        EXPECT_NEAR(block_distance(b, c), r, 1e-9 * r);
        EXPECT_NEAR(boss_distance(b, c), r, 1e-9 * r);
      }
      // The loop as a polygon in the fillet's coordinates.
      std::vector<cadkernel::math::Vec2> poly;
      for (const auto& piece : face->loop)
        for (int j = 0; j < 64; ++j) {
          const auto [u, v] = place(piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 64));
          poly.push_back({u, v});
        }
      const auto inside = [&](double u, double v) { return cadkernel::profile::point_in_polygon({u, v}, poly); };
      std::vector<std::pair<double, double>> grid;
      for (int i = 1; i < 16; ++i)
        for (int j = 1; j < 16; ++j) grid.emplace_back(1.2 * face->reach * i / 16, (PI / 2) * j / 16);
      for (int i = 1; i <= 4; ++i)
        for (int j = 1; j < 8; ++j) grid.emplace_back(depth * (i - 0.5) / 4, (PI / 2) * j / 8);
      int wrong = 0;
      for (const auto& [u, v] : grid) {
        const Vec3 p = on(u, v), axis = o + away * u;
        EXPECT_NEAR(p.distance(cylinder->f.o + away * (p - cylinder->f.o).dot(away)), r, 1e-9 * r);
        const bool in = inside(u, v);
        const double sinking = to_path(ball, Stage::sinking, p);
        if (in ? sinking < r - LIN : sinking > r + LIN) {
          if (wrong++ < 3) ADD_FAILURE() << (in ? "in a sinking ball at " : "outside the sinking balls at ") << u << ", " << v;
          continue;
        }
        notched += !in;
        // Clear of the loop's sides, and outside the fillet's ball by twice as much as a sinking ball holds the point.
        if (std::abs(sinking - r) < 4e-3 * r) continue;
        const auto reaches = ball_reaches_by(sd, axis + (p - axis) * 1.002, r);
        if (!reaches) continue;
        ++decided;
        if (*reaches == in && wrong++ < 3)
          ADD_FAILURE() << (in ? "in a clear ball at " : "no clear ball in the notch at ") << u << ", " << v;
      }
      EXPECT_EQ(wrong, 0);
      // Each side on the fillet and on the face beyond.
      ASSERT_EQ(face->loop.size(), 6u);
      ASSERT_EQ(face->notch.size(), 2u);
      const Vec3 corner = face->notch.back().curve.eval(face->notch.back().t1);
      EXPECT_NEAR(place(corner).second, face->corner, 1e-9);
      EXPECT_NEAR(corner.distance(ball.centre(0.0)), r, LIN);
      EXPECT_NEAR(to_path(ball, Stage::sinking, corner), r, LIN);
      const auto on_fillet = [&](Vec3 q) { return std::abs(q.distance(o + away * (q - o).dot(away)) - r); };
      const auto is_notch = [&](const cadkernel::topo::builder::Piece& piece) {
        const Vec3 a = piece.curve.eval(piece.t0), e = piece.curve.eval(piece.t1);
        for (const auto& n : face->notch) {
          const Vec3 na = n.curve.eval(n.t0), ne = n.curve.eval(n.t1);
          if ((na.distance(a) < 0.1 * LIN && ne.distance(e) < 0.1 * LIN) || (na.distance(e) < 0.1 * LIN && ne.distance(a) < 0.1 * LIN))
            return true;
        }
        return false;
      };
      std::array<int, 5> seen{};
      for (std::size_t i = 0; i < face->loop.size(); ++i) {
        const auto& piece = face->loop[i];
        const auto& next = face->loop[(i + 1) % face->loop.size()];
        EXPECT_LT(piece.curve.eval(piece.t1).distance(next.curve.eval(next.t0)), 0.1 * LIN) << i;
        const Vec3 mid = piece.curve.eval(0.5 * (piece.t0 + piece.t1));
        const auto* circle = piece.curve.as<Curve::Circle>();
        const int side = is_notch(piece) ? 0 : circle ? (circle->f.o.distance(o) < LIN ? 1 : 2) : (std::abs(mid.z - b.C) < LIN ? 3 : 4);
        ++seen[side];
        double worst = 0;
        for (int j = 0; j <= 16; ++j) {
          const Vec3 q = piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 16);
          const double beyond = side == 0   ? std::abs(to_path(ball, Stage::sinking, q) - r)
                                : side == 1 ? std::abs(q.distance(ball.centre(0.0)) - r) + std::abs(place(q).first)
                                : side == 2 ? std::abs(place(q).first - depth)
                                : side == 3 ? std::abs(block_distance(b, q))
                                            : std::abs(boss_distance(b, q));
          worst = std::max({worst, on_fillet(q), beyond});
        }
        EXPECT_LT(worst, LIN) << "side " << side;
      }
      EXPECT_EQ(seen, (std::array<int, 5>{2, 1, 1, 1, 1}));
      cadkernel::topo::builder::Builder builder;
      const std::vector<std::vector<cadkernel::topo::builder::Piece>> loops{face->loop};
      builder.face_from_curves(face->surface, face->reversed, loops, 1);
      EXPECT_FALSE(builder.problem.has_value()) << builder.problem.value_or("");
      EXPECT_EQ(builder.solid.edges.size(), 6u);
    }
  }
  EXPECT_EQ(corners, static_cast<int>(count));
  EXPECT_GT(notched, 10 * built);
}
// Two chains, on a taller plate and a lower one.
TEST(FilletSideEdge, RollingOverTheSideTheFirstWallsFilletNotchedByTheSinkingPipeBoundsTheBody) {
  int built = 0, decided = 0;
  expect_wall_face_notched(0, 2, built, decided);
  EXPECT_GT(built, 0);
  EXPECT_GT(decided, 100 * built);
}
TEST(FilletSideEdge, RollingOverTheSideOnALowerPlateTheFirstWallsFilletNotchedByTheSinkingPipeBoundsTheBody) {
  int built = 0, decided = 0;
  expect_wall_face_notched(2, 3, built, decided);
  EXPECT_GT(built, 0);
  EXPECT_GT(decided, 100 * built);
}

// The turn's round with its crease split where the strips end (seven tenths of the way to the dip's close), beside
// the first wall's fillet notched there. Its crease sides lie on the torus, on the sinking pipe and in no turning
// ball (each path's nearest centre over dense samples), within the linear tolerance, and are the dip's tip and the
// sinking strip's crease side; its loop closes. Built together, the round and the fillet's face share the corner
// and the first section from there to the top, which they run along opposite ways: the builder takes both faces
// with one edge between them. Where the tip has no part on the wall's round there is no split round.
// Two chains, on a taller plate and a lower one: of the cases from `first` on, `count` of them; `built` counts the
// corners whose tips turn the corner, each with its round built.
void expect_split_round_meets_wall(std::size_t first, std::size_t count, int& built) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  using cadkernel::geom::curve::Curve;
  using cadkernel::geom::surface::Surface;
  using cadkernel::topo::builder::Piece;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int corners = 0;
  for (const TurnedBoss& b : std::span(CREASED_TURNS).subspan(first, count)) {
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks(), split = s + 0.7 * (*close - s);
      const auto tip = ball.dip_tip(split, TOL);
      ASSERT_TRUE(tip.has_value());
      const auto round = ball.turn_round_split(split, TOL);
      if (tip->curves.size() == 1) {
        EXPECT_FALSE(round.has_value());
        continue;
      }
      ASSERT_TRUE(round.has_value());
      const auto wall = ball.first_wall_round(split, 0.25 * r, TOL);
      ASSERT_TRUE(wall.has_value());
      ++built;
      const auto* torus = round->surface.as<Surface::Torus>();
      ASSERT_NE(torus, nullptr);
      const auto on_torus = [&](Vec3 q) { return off_horn_torus(*torus, q); };
      ASSERT_EQ(round->loop.size(), 5u);
      const auto strip = ball.sinking_strip(split, TOL);
      ASSERT_TRUE(strip.has_value());
      // The tip's last cubic and the strip's crease side, by their ends.
      const auto& last = tip->curves.back();
      const std::array<std::pair<Vec3, Vec3>, 2> crease{std::pair{last.point(last.t0()), last.point(last.t1())},
                                                        std::pair{strip->eval(0, 0), strip->eval(1, 0)}};
      int creased = 0;
      for (std::size_t i = 0; i < round->loop.size(); ++i) {
        const Piece& piece = round->loop[i];
        const Piece& next = round->loop[(i + 1) % round->loop.size()];
        const Vec3 a = piece.curve.eval(piece.t0), e = piece.curve.eval(piece.t1);
        EXPECT_LT(e.distance(next.curve.eval(next.t0)), 0.1 * LIN) << i;
        double worst = 0;
        for (int j = 0; j <= 16; ++j) worst = std::max(worst, on_torus(piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 16)));
        EXPECT_LT(worst, LIN) << i;
        if (!piece.curve.as<Curve::Nurbs>()) continue;
        ++creased;
        bool matched = false;
        for (const auto& [c0, c1] : crease)
          matched = matched || (c0.distance(a) < 0.1 * LIN && c1.distance(e) < 0.1 * LIN) ||
                    (c0.distance(e) < 0.1 * LIN && c1.distance(a) < 0.1 * LIN);
        EXPECT_TRUE(matched) << i;
        for (int j = 1; j < 16; ++j) {
          const Vec3 q = piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 16);
          EXPECT_NEAR(to_path(ball, Stage::sinking, q), r, LIN) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::turning, q), r - LIN) << i << ", " << j;
        }
      }
      EXPECT_EQ(creased, 2);
      // The two faces in one body: the corner and the first section shared, run opposite ways.
      cadkernel::topo::builder::Builder builder;
      const std::vector<std::vector<Piece>> round_loops{round->loop}, wall_loops{wall->loop};
      const std::size_t fr = builder.face_from_curves(round->surface, round->reversed, round_loops, 1);
      const std::size_t fw = builder.face_from_curves(wall->surface, wall->reversed, wall_loops, 2);
      ASSERT_FALSE(builder.problem.has_value()) << builder.problem.value_or("");
      EXPECT_EQ(builder.solid.edges.size(), 10u);
      int shared = 0;
      for (const auto& ca : builder.solid.faces[fr].loops[0])
        for (const auto& cb : builder.solid.faces[fw].loops[0])
          if (ca.edge == cb.edge) {
            ++shared;
            EXPECT_NE(ca.fwd, cb.fwd);
            const auto& edge = builder.solid.edges[ca.edge];
            const auto* circle = edge.curve.as<Curve::Circle>();
            ASSERT_NE(circle, nullptr);
            EXPECT_LT(circle->f.o.distance(ball.centre(0.0)), 1e-12 * r);
          }
      EXPECT_EQ(shared, 1);
    }
  }
  EXPECT_EQ(corners, static_cast<int>(count));
}
TEST(FilletSideEdge, RollingOverTheSideTheTurnsRoundSplitWhereTheStripsEndMeetsTheFirstWallsFillet) {
  int built = 0;
  expect_split_round_meets_wall(0, 2, built);
  EXPECT_GT(built, 0);
}
TEST(FilletSideEdge, RollingOverTheSideOnALowerPlateTheTurnsRoundSplitWhereTheStripsEndMeetsTheFirstWallsFillet) {
  int built = 0;
  expect_split_round_meets_wall(2, 3, built);
  EXPECT_GT(built, 0);
}

// The sinking pipe's three faces where the strips end (seven tenths of the way to the dip's close), built with the
// split round, the first wall's fillet and the pivot's pipe: each loop closes and lies on the sinking pipe (each path's nearest centre
// over dense samples) within the linear tolerance, and the builder takes the five faces with each side between two
// of them shared and run opposite ways: the strip meets the round along the crease and the handover arc, the rest
// meets the round, the fillet, both strips and the pivot, the edge strip the fillet. Just outside each face on a grid over it
// no clear ball reaches (the search over the sphere about the point), while one does in the dip's tip just past the
// split. Where the tip has no part on the wall's round there are no faces. Of the cases from `first` on, `count`
// of them; `built` and `decided` count the corners joined so and the points the search decides.
void expect_sinking_faces_join(std::size_t first, std::size_t count, int& built, int& decided) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  using cadkernel::topo::builder::Piece;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  int corners = 0;
  for (const TurnedBoss& b : std::span(CREASED_TURNS).subspan(first, count)) {
    const Material sd(b);
    const double r = b.r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      ++corners;
      const double s = ball.sinks(), split = s + 0.7 * (*close - s), span = ball.turn();
      const auto tip = ball.dip_tip(split, TOL);
      ASSERT_TRUE(tip.has_value());
      const auto faces = ball.sinking_faces(split, TOL);
      if (tip->curves.size() == 1) {
        EXPECT_FALSE(faces.has_value());
        continue;
      }
      ASSERT_TRUE(faces.has_value());
      const auto round = ball.turn_round_split(split, TOL);
      const auto wall = ball.first_wall_round(split, 0.25 * r, TOL);
      ASSERT_TRUE(round.has_value());
      ASSERT_TRUE(wall.has_value());
      const auto pivot = ball.pivot_face(TOL);
      ASSERT_TRUE(pivot.has_value());
      ++built;
      const std::array<const cadkernel::ops::blend::RollOver::PipeFace*, 3> pipes{&faces->strip, &faces->edge_strip,
                                                                                  &faces->rest};
      for (const auto* face : pipes)
        for (std::size_t i = 0; i < face->loop.size(); ++i) {
          const Piece& piece = face->loop[i];
          const Piece& next = face->loop[(i + 1) % face->loop.size()];
          EXPECT_LT(piece.curve.eval(piece.t1).distance(next.curve.eval(next.t0)), 0.1 * LIN) << i;
          for (int j = 0; j <= 8; ++j)
            EXPECT_NEAR(to_path(ball, Stage::sinking, piece.curve.eval(piece.t0 + (piece.t1 - piece.t0) * j / 8)), r, LIN)
                << i << ", " << j;
        }
      // The five faces in one body: each edge between two of them, run opposite ways, by the pairs they join.
      cadkernel::topo::builder::Builder builder;
      const auto add = [&](const auto& surface, bool reversed, const std::vector<Piece>& loop, std::uint64_t tag) {
        const std::vector<std::vector<Piece>> loops{loop};
        return builder.face_from_curves(surface, reversed, loops, tag);
      };
      const std::array<std::size_t, 6> f{add(round->surface, round->reversed, round->loop, 1),
                                         add(wall->surface, wall->reversed, wall->loop, 2),
                                         add(faces->strip.surface, faces->strip.reversed, faces->strip.loop, 3),
                                         add(faces->edge_strip.surface, faces->edge_strip.reversed, faces->edge_strip.loop, 4),
                                         add(faces->rest.surface, faces->rest.reversed, faces->rest.loop, 5),
                                         add(pivot->surface, pivot->reversed, pivot->loop, 6)};
      ASSERT_FALSE(builder.problem.has_value()) << builder.problem.value_or("");
      std::map<std::size_t, std::vector<std::pair<std::size_t, bool>>> uses;
      for (std::size_t k = 0; k < f.size(); ++k)
        for (const auto& ce : builder.solid.faces[f[k]].loops[0]) uses[ce.edge].emplace_back(k, ce.fwd);
      std::map<std::pair<std::size_t, std::size_t>, int> pairs;
      for (const auto& [edge, by] : uses) {
        ASSERT_LE(by.size(), 2u) << edge;
        if (by.size() < 2) continue;
        EXPECT_NE(by[0].second, by[1].second) << edge;
        ++pairs[{std::min(by[0].first, by[1].first), std::max(by[0].first, by[1].first)}];
      }
      // Round 0, fillet 1, strip 2, edge strip 3, rest 4, pivot 5.
      const std::map<std::pair<std::size_t, std::size_t>, int> joined{
          {{0, 1}, 1}, {{0, 2}, 2}, {{0, 4}, 1}, {{1, 3}, 1}, {{1, 4}, 1}, {{2, 4}, 1}, {{3, 4}, 1}, {{4, 5}, 1}};
      EXPECT_EQ(pairs, joined);
      // Just outside each face, on a grid over it: the rest's past the tip's reach.
      double reach = split;
      for (const auto& curve : tip->curves)
        for (int j = 0; j <= 16; ++j)
          reach = std::max(reach, nearest_turn(ball, curve.point(curve.t0() + (curve.t1() - curve.t0()) * j / 16), s, span));
      const double past = (reach - split) / (span - split);
      int wrong = 0;
      for (std::size_t k = 0; k < pipes.size(); ++k)
        for (int i = 1; i < 6; ++i)
          for (int j = 1; j < 6; ++j) {
            const double u = k == 2 ? past + (1 - past) * (0.1 + 0.9 * i / 6) : i / 6.0;
            const Vec3 q = pipes[k]->surface.eval(u, j / 6.0), c = ball.centre(nearest_turn(ball, q, s, span));
            const auto reaches = ball_reaches_by(sd, c + (q - c) * 1.002, r);
            decided += reaches.has_value();
            if (reaches && *reaches && wrong++ < 3) ADD_FAILURE() << "in a clear ball on face " << k << " at " << u << ", " << j / 6.0;
          }
      EXPECT_EQ(wrong, 0);
      // The pivot's: each point's nearest centre of dense samples.
      const auto hinge = ball.pivot();
      const double a0 = ball.pivot_start(), a1 = hinge.turn();
      for (int i = 1; i < 6; ++i)
        for (int j = 1; j < 6; ++j) {
          const Vec3 q = pivot->surface.eval(i / 6.0, j / 6.0);
          Vec3 c = hinge.centre(a0);
          for (int k = 1; k <= 2000; ++k)
            if (const Vec3 at = hinge.centre(a0 + (a1 - a0) * k / 2000); q.distance(at) < q.distance(c)) c = at;
          EXPECT_NEAR(q.distance(c), r, 1e-3 * r);
          const auto reaches = ball_reaches_by(sd, c + (q - c) * 1.002, r);
          decided += reaches.has_value();
          if (reaches && *reaches && wrong++ < 3) ADD_FAILURE() << "in a clear ball on the pivot at " << i / 6.0 << ", " << j / 6.0;
        }
      EXPECT_EQ(wrong, 0);
      const double t = 0.5 * (tip->across.front() + tip->across.back()), phi = split + 0.05 * (reach - split);
      const Vec3 c = ball.centre(phi);
      EXPECT_EQ(ball_reaches_by(sd, c + (ball.arc(Stage::sinking, phi, t) - c) * 1.002, r), std::optional<bool>(true));
    }
  }
  EXPECT_EQ(corners, static_cast<int>(count));
}
TEST(FilletSideEdge, RollingOverTheSideTheSinkingAndPivotingPipesFacesJoinTheSplitRoundAndTheFirstWallsFillet) {
  int built = 0, decided = 0;
  expect_sinking_faces_join(0, 2, built, decided);
  EXPECT_GT(built, 0);
  EXPECT_GT(decided, 50 * built);
}
TEST(FilletSideEdge, RollingOverTheSideOnALowerPlateTheSinkingAndPivotingPipesFacesJoinTheSplitRoundAndTheFirstWallsFillet) {
  int built = 0, decided = 0;
  expect_sinking_faces_join(2, 3, built, decided);
  EXPECT_GT(built, 0);
  EXPECT_GT(decided, 50 * built);
}

// At 1500 seeded points over the piece's box (above the plane and short of the first wall's fillet `depth` back),
// points within a thousandth of r of a ball, the plate or the walls left out: inside the piece exactly where the
// closed form fills, some of them filled and some not; and where `sd` is given, the first 40 inside reached by no
// clear ball by the search. Where the piece takes in a block of the walls' wedge, inside it too (points within a
// thousandth of r of its faces left out).
void expect_piece_fills_as_the_ball(const cadkernel::ops::blend::RollOver& ball, const Solid& piece, double depth,
                                    std::mt19937_64& rng, const Material* sd,
                                    const cadkernel::ops::blend::RollOver::Block* block = nullptr) {
  using cadkernel::topo::facepoly::Loc;
  const double r = ball.r;
  const auto index = cadkernel::query::SolidIndex::new_(piece);
  Vec3 away = ball.up.cross(ball.from).unit();
  if (away.dot(ball.to) > 0) away = -away;
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  const auto& box = index.bbox;
  int in = 0, out = 0, wrong = 0, searched = 0;
  for (int i = 0; i < 1500; ++i) {
    const Vec3 p{box.min.x + (box.max.x - box.min.x) * unit(rng), box.min.y + (box.max.y - box.min.y) * unit(rng),
                 box.min.z + (box.max.z - box.min.z) * unit(rng)};
    const double plate = ball.plate_distance(p), walls = ball.wall_distance(p), clear = ball.clearance(p);
    if ((p - ball.vertex).dot(ball.up) < 1e-3 * r || (p - ball.vertex).dot(away) > depth - 1e-3 * r) continue;
    if (std::abs(plate) < 1e-3 * r || std::abs(walls) < 1e-3 * r || std::abs(clear - r) < 1e-3 * r) continue;
    if (block && std::abs(block->depth_in(p)) < 1e-3 * r) continue;
    const Loc got = index.classify(p);
    if (got == Loc::On) continue;
    const bool held = block && block->depth_in(p) < 0.0;
    const bool filled = ball.filled(p) || held;
    (filled ? in : out) += 1;
    if ((got == Loc::In) != filled && wrong++ < 3)
      ADD_FAILURE() << (filled ? "filled, outside the piece at " : "inside the piece, not filled at ") << p.debug();
    if (sd && got == Loc::In && !held && searched++ < 40 && ball_reaches_by(*sd, p, r).value_or(false) && wrong++ < 3)
      ADD_FAILURE() << "inside the piece, reached by a clear ball at " << p.debug();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(in, 50);
  EXPECT_GT(out, 50);
}

// The body the ball leaves about the corner, the strips split seven tenths of the way to the dip's close and the
// first wall's fillet a quarter radius back: a valid closed body, and at seeded points over its box (above the plane
// and short of the fillet's end) inside it exactly where the closed form fills, points within a thousandth of r of
// a ball, the plate or the walls left out. Where the tip has no part on the wall's round it is refused. Of the cases
// from `first` on, `count` of them; `built` counts the pieces.
void expect_corner_piece_fills(std::size_t first, std::size_t count, int& built) {
  constexpr double TOL = 1e-6;
  std::mt19937_64 rng(0x5EED0144);
  for (const TurnedBoss& b : std::span(CREASED_TURNS).subspan(first, count)) {
    const double r = b.r, depth = 0.25 * r;
    for (const auto& ball : rolls_over_at(b)) {
      const auto close = ball.sinking_dip_close();
      if (!close) continue;
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const double s = ball.sinks(), split = s + 0.7 * (*close - s);
      const auto tip = ball.dip_tip(split, TOL);
      ASSERT_TRUE(tip.has_value());
      const auto piece = ball.corner_piece(split, depth, TOL, 1);
      if (tip->curves.size() == 1) {
        EXPECT_FALSE(piece.has_value());
        continue;
      }
      ASSERT_TRUE(piece.has_value()) << piece.error().display();
      ++built;
      EXPECT_EQ(piece->faces.size(), 10u);
      expect_piece_fills_as_the_ball(ball, *piece, depth, rng, nullptr);
    }
  }
}
TEST(FilletSideEdge, RollingOverTheSideTheCornerPieceIsWhatTheBallLeavesFilled) {
  int built = 0;
  expect_corner_piece_fills(0, 2, built);
  EXPECT_GT(built, 0);
}
TEST(FilletSideEdge, RollingOverTheSideOnALowerPlateTheCornerPieceIsWhatTheBallLeavesFilled) {
  int built = 0;
  expect_corner_piece_fills(2, 3, built);
  EXPECT_GT(built, 0);
}

// Where the pivot's pipe creases the round from its tip and the sinking dip never closes, the faces beside the
// round: the sinking pipe's strip, its points a radius off the sinking path and its crease side on the round, and the
// pivot's pipe past the crease a radius off the pivot's path, with what lies just past each point in no clear ball
// (the search over the sphere about it); every loop closed and taken by the builder. The piece they close with the
// first wall's fillet and the planar faces: valid, and at seeded points over its box (above the plane and short of
// the fillet's end) inside it exactly where the closed form fills, and nowhere a clear ball reaches by the search.
// Over the survey chains whose first section is whole and whose crease fits.
TEST(FilletSideEdge, RollingOverTheSideTheCornerPieceCreasedByThePivotsPipeIsWhatTheBallLeavesFilled) {
  using Stage = cadkernel::ops::blend::RollOver::Stage;
  constexpr double TOL = 1e-6, LIN = cadkernel::tol::LINEAR;
  std::mt19937_64 rng(0x5EED0158);
  int built = 0, pieces = 0, decided = 0, checked = 0;
  for (const TurnedBoss& b : PIVOT_CROSSED_SURVEYED) {
    const Material sd(b);
    const double r = b.r, depth = 0.25 * r;
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const auto faces = ball.crossed_faces(TOL);
      if (!faces) continue;
      ++built;
      EXPECT_FALSE(ball.sinking_dip_close().has_value());
      // Just past a point of a pipe's face, outward from its ball's centre.
      const auto clear_past = [&](Vec3 q, Stage stage) {
        const auto [lo, hi] = ball.stage_span(stage);
        double best = lo;
        for (int j = 0; j <= 400; ++j) {
          const double s = lo + (hi - lo) * j / 400;
          if (q.distance(ball.stage_centre(stage, s)) < q.distance(ball.stage_centre(stage, best))) best = s;
        }
        const Vec3 c = ball.stage_centre(stage, best);
        ++checked;
        const auto reaches = ball_reaches_by(sd, c + (q - c) * 1.002, r);
        decided += reaches.has_value();
        EXPECT_FALSE(reaches.value_or(false)) << "a clear ball reaches past " << q.debug();
      };
      const auto& strip = *faces->strip.surface.as<cadkernel::geom::surface::Surface::Nurbs>()->s;
      const auto& pipe = *faces->pivot.surface.as<cadkernel::geom::surface::Surface::Nurbs>()->s;
      for (int i = 0; i <= 8; ++i) {
        EXPECT_NEAR(to_path(ball, Stage::turning, strip.eval(i / 8.0, 0.0)), r, TOL) << i;
        for (int j = 0; j <= 4; ++j) {
          const Vec3 q = strip.eval(i / 8.0, j / 4.0);
          EXPECT_NEAR(to_path(ball, Stage::sinking, q), r, TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::pivoting, q), r - TOL) << i << ", " << j;
          if (j > 0 && j < 4 && i % 2 == 1) clear_past(q, Stage::sinking);
        }
      }
      for (int i = 1; i <= 8; ++i)
        for (int j = 0; j <= 4; ++j) {
          const Vec3 q = pipe.eval(i / 8.0, j / 4.0);
          EXPECT_NEAR(to_path(ball, Stage::pivoting, q), r, TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::turning, q), r - TOL) << i << ", " << j;
          EXPECT_GT(to_path(ball, Stage::sinking, q), r - TOL) << i << ", " << j;
          if (j > 0 && j < 4 && i % 2 == 1) clear_past(q, Stage::pivoting);
        }
      for (const auto* face : {&faces->strip, &faces->pivot}) {
        const std::size_t n = face->loop.size();
        for (std::size_t i = 0; i < n; ++i) {
          const auto& piece = face->loop[i];
          const auto& next = face->loop[(i + 1) % n];
          EXPECT_LT(piece.curve.eval(piece.t1).distance(next.curve.eval(next.t0)), 0.1 * LIN) << "side " << i;
        }
        cadkernel::topo::builder::Builder builder;
        const std::vector<std::vector<cadkernel::topo::builder::Piece>> loops{face->loop};
        builder.face_from_curves(face->surface, face->reversed, loops, 1);
        EXPECT_FALSE(builder.problem.has_value()) << builder.problem.value_or("");
      }
      const auto piece = ball.crossed_piece(depth, TOL, 1);
      if (!piece) continue;
      ++pieces;
      EXPECT_EQ(piece->faces.size(), 9u);
      EXPECT_TRUE(cadkernel::topo::validate::check(*piece, false).empty());
      const auto block = ball.crossed_block(depth);
      expect_piece_fills_as_the_ball(ball, *piece, depth, rng, &sd, &block);
      // The block lies in the boss, and the piece joins the block and boss united.
      const Solid united = *cadkernel::ops::boolean::union_(b.low(), b.boss());
      const auto left = cadkernel::ops::boolean::subtract(*block.solid(1), united);
      ASSERT_TRUE(left.has_value()) << left.error().display();
      EXPECT_TRUE(left->faces.empty());
      const auto joined = cadkernel::ops::boolean::union_(united, *piece);
      ASSERT_TRUE(joined.has_value()) << joined.error().display();
      cadkernel::support::expect_valid(*joined, b.name());
    }
  }
  EXPECT_GE(built, 2);
  EXPECT_GE(pieces, 5);
  EXPECT_GT(decided, checked / 2) << "of " << checked;
}

// Where the pivot's crease starts near the end of the turn, off the edge turned round by less than the tolerance but
// more than half of it (as the square of its share of its section), with no sliver of the fillet there: the chain is
// filleted in either order, valid, and fills what no clear ball reaches about the corner. The second chain's sinking
// is short, its balls by the handover nearer the turning ones through the crease than a thousandth of r.
TEST(FilletSideEdge, RollingOverTheSideWithTheCreasesTipNearTheTurnsEndTheChainIsFilledAsTheBallLeavesIt) {
  std::mt19937_64 rng(0x5EED0224);
  for (const TurnedBoss* b : {&std::end(PIVOT_CROSSED_SURVEYED)[-2], &std::end(PIVOT_CROSSED_SURVEYED)[-1]}) {
    const auto made = fillet_chain(*b);
    ASSERT_TRUE(made.has_value());
    expect_filled_about_near_corners(*b, made->united, made->listed, rng, 300);
    expect_filled_about_near_corners(*b, made->united, made->reversed, rng, 300);
  }
}

// The block of the boss's wedge the creased corner's piece takes in: a valid prism on the plane up to the pinch, its
// corners on the walls, and at seeded points about it inside exactly where depth_in is negative, which outside is no
// more than the distance to it. Over the survey chains whose first section is whole.
TEST(FilletSideEdge, RollingOverTheSideTheCreasedPiecesBlockIsThePrismOfTheWedge) {
  std::mt19937_64 rng(0x5EED0164);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int blocks = 0;
  for (const TurnedBoss& b : PIVOT_CROSSED_SURVEYED) {
    for (const auto& ball : rolls_over_at(b)) {
      SCOPED_TRACE(b.name() + " about " + ball.vertex.debug());
      const auto block = ball.crossed_block(0.25 * b.r);
      EXPECT_NEAR((block.first - ball.vertex).dot(ball.from), 0.0, 1e-9);
      EXPECT_NEAR((block.second - ball.vertex).dot(ball.to), 0.0, 1e-6);
      EXPECT_NEAR((block.second - ball.vertex).dot(ball.up), 0.0, 1e-6);
      EXPECT_NEAR(block.height, b.r, 1e-12);
      const auto solid = block.solid(1);
      ASSERT_TRUE(solid.has_value()) << solid.error().display();
      EXPECT_EQ(solid->faces.size(), 5u);
      cadkernel::support::expect_valid(*solid, b.name());
      ++blocks;
      const auto index = cadkernel::query::SolidIndex::new_(*solid);
      const Vec3 lo = index.bbox.min - Vec3{0.2, 0.2, 0.2} * b.r, hi = index.bbox.max + Vec3{0.2, 0.2, 0.2} * b.r;
      for (int i = 0; i < 400; ++i) {
        const Vec3 p{lo.x + (hi.x - lo.x) * unit(rng), lo.y + (hi.y - lo.y) * unit(rng), lo.z + (hi.z - lo.z) * unit(rng)};
        const double in = block.depth_in(p);
        if (std::abs(in) < 1e-6 * b.r) continue;
        EXPECT_EQ(index.classify(p), in < 0.0 ? Loc::In : Loc::Out) << p.debug();
        if (in > 0.0) {
          EXPECT_LE(in, index.closest_point(p).distance + 1e-9) << p.debug();
        }
      }
    }
  }
  EXPECT_GE(blocks, 2);
}

// Down the side, where the boss's corner past it stands nearer the side than r, the ball in the corner of the side
// and the short wall rests on the boss's upright edge there or, nearer still, past it touches the next wall (the
// short wall leaning back over the side in every such survey chain). Over the side's top edge it would pivot resting
// so, its centre where the cylinder of radius r about the top edge meets the one about the upright edge (or the next
// wall's offset plane): those balls are clear of the body, yet points just past their envelope, between their two
// contacts, lie in other clear balls, so that pipe does not bound the body there (the body is creased where those
// balls cut into it); across the straight fillet down the side it does. No piece is built for such a pivot: the
// chain is refused in either order, naming a radius under r. Three survey chains whose ball so rests, the second
// about two corners, one of each kind.
TEST(FilletSideEdge, ABallRestingOnTheBossCornerAsItPivotsOverTheTopIsRefused) {
  const TurnedBoss cases[] = {
      {48.131388361225106, 66.999819933831503, 19.64061937071434, 23.75390208227472, 19.268009849232499,
       {47.07511101460566, 34.90993461739842, 19.64061937071434}, 3.6528836092450554, 1.0871321314571336,
       3.3877298544782053},
      {40.346659358955222, 66.652802272043303, 13.181516695920983, 11.642266135501167, 12.481643923487024,
       {41.614526887954227, 33.735261600037383, 13.181516695920983}, 5.658860281027426, 0.60937255055931816,
       3.5368168014736807},
      {48.667444334191472, 51.922931052195509, 23.579754527782718, 24.57162572623988, 9.8735711116136926,
       {48.370795637077599, 25.988519113309074, 23.579754527782718}, 16.793919806525075, 1.2683360432117421,
       1.6337037460972073}};
  int on_edge = 0, on_wall = 0;
  for (const TurnedBoss& b : cases) {
    const std::string name = b.name();
    const double r = b.r;
    const Solid low = b.low(), boss = b.boss();
    const Solid united = *cadkernel::ops::boolean::union_(low, boss);
    auto chain = meeting_edges(united, low, boss);
    for (int order = 0; order < 2; ++order) {
      const auto made = fillet(united, chain, r);
      ASSERT_FALSE(made.has_value()) << name;
      EXPECT_NE(made.error().message().find("the ball rolling along the other face rests on its end"), std::string::npos)
          << name << ": " << made.error().display();
      const std::string under = "a radius under ";
      const auto at = made.error().message().find(under);
      ASSERT_NE(at, std::string::npos) << made.error().display();
      EXPECT_LT(std::stod(made.error().message().substr(at + under.size())), r) << made.error().display();
      // It names a listed edge of the body as given (not its index in the body the earlier tools left).
      const std::string lead = "cannot blend edge ";
      ASSERT_EQ(made.error().message().rfind(lead, 0), 0u) << made.error().display();
      const std::size_t named = std::stoul(made.error().message().substr(lead.size()));
      EXPECT_NE(std::find(chain.begin(), chain.end(), named), chain.end()) << made.error().display();
      std::reverse(chain.begin(), chain.end());
    }
    const Material sd(b);
    // The points r (1 + 1/500) from the centre c along the great arc from its contact u on the corner edge to its
    // contact v on the other edge, at a quarter, a half and three quarters of the way, and how many a clear ball
    // reaches.
    const auto reached_past = [&](Vec3 c, Vec3 u, Vec3 v) {
      const Vec3 a = (u - c).unit(), e = (v - c).unit();
      const double w = std::acos(std::clamp(a.dot(e), -1.0, 1.0));
      int reached = 0;
      for (const double t : {0.25, 0.5, 0.75}) {
        const Vec3 d = (a * std::sin((1 - t) * w) + e * std::sin(t * w)) / std::sin(w);
        reached += ball_reaches_by(sd, c + d * (r * 1.002), r).value_or(false);
      }
      return reached;
    };
    int corners = 0;
    const auto poly = b.corners();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Vec3 B = poly[i];
      const double gap = B.x - b.A;
      if (!(gap > 0 && gap < r)) continue;
      SCOPED_TRACE(name + " about the corner " + B.debug());
      // The next wall runs on from the corner away from the side, its outward normal from the neighbour inside.
      const Vec3 inside = poly[(i + 1) % 4].x < b.A ? poly[(i + 1) % 4] : poly[(i + 3) % 4];
      const Vec3 n = (B - inside).unit();
      // The clear centre at (x, ·, z) r from the upright edge (or r off the next wall) and its contact there.
      const auto centre = [&](double x, double z, bool wall) -> std::optional<Vec3> {
        std::vector<double> ys;
        if (wall) {
          ys.push_back(B.y + (r - n.x * (x - B.x)) / n.y);
        } else if (const double across = r * r - (x - B.x) * (x - B.x); across > 0) {
          ys = {B.y - std::sqrt(across), B.y + std::sqrt(across)};
        }
        for (const double y : ys)
          if (sd({x, y, z}) >= r * (1 - 1e-9)) return Vec3{x, y, z};
        return std::nullopt;
      };
      const auto contact = [&](Vec3 c, bool wall) { return wall ? c - n * r : Vec3{B.x, B.y, c.z}; };
      // Down the side, the ball rests on the upright edge or, nearer still, past it touches the next wall.
      const double mid = 0.5 * (std::max(b.below, 0.0) + b.C);
      bool wall = false;
      auto down = centre(b.A + r, mid, wall);
      if (!down) down = centre(b.A + r, mid, wall = true);
      ASSERT_TRUE(down.has_value());
      ++corners;
      ++(wall ? on_wall : on_edge);
      EXPECT_EQ(reached_past(*down, contact(*down, wall), {b.A, down->y, mid}), 0);
      // Over the top's edge, pivoting through f from the top towards the side.
      int clear = 0, reached = 0;
      for (int k = 1; k < 24; ++k) {
        const double f = PI / 2 * k / 24;
        const auto c = centre(b.A + r * std::sin(f), b.C + r * std::cos(f), wall);
        if (!c) continue;
        ++clear;
        reached += reached_past(*c, contact(*c, wall), {b.A, c->y, b.C});
      }
      EXPECT_GT(clear, 10);
      EXPECT_GT(reached, 0);
    }
    EXPECT_GT(corners, 0) << name;
  }
  EXPECT_GT(on_edge, 0);
  EXPECT_GT(on_wall, 0);
}

// The rounds where the ball pivots over a box's corner end in points where the round shrinks to nothing, and their
// sides run into those points along the box's edges. Meshed at the tolerances the checks use, each face stays
// within a few thousand triangles where refinement once ran to its point limit on four of them; the mesh closes
// and encloses the body's volume to within what its chord sweeps over the body's area. Returns whether the
// fillet was made (else it is refused as unbuilt).
bool corner_rounds_mesh_within_a_bounded_count(const Corner& p, double r) {
  const std::string name = fmt::format("box {} {} {} wall {} {} h {} r {}", p.a, p.b, p.c, p.x1, p.y1, p.h, r);
  const CornerBodies bodies = corner_bodies(p);
  const auto out = fillet(bodies.united, meeting_edges(bodies.united, bodies.box, bodies.wall), r);
  if (!out) {
    EXPECT_TRUE(refused_for(out, UNBUILT)) << name << ": " << out.error().display();
    return false;
  }
  const cadkernel::tess::TessParams params{0.01, 0.3};
  const auto mesh = cadkernel::tess::tessellate(*out, params);
  EXPECT_TRUE(cadkernel::support::watertight(mesh)) << name;
  EXPECT_TRUE(mesh.capped_faces.empty()) << name;
  std::vector<std::size_t> per_face(out->faces.size(), 0);
  for (const std::uint32_t f : mesh.face_of) ++per_face.at(f);
  for (std::size_t f = 0; f < per_face.size(); ++f) EXPECT_LT(per_face[f], 20000u) << name << " face " << f;
  EXPECT_NEAR(mesh.volume(), cadkernel::support::volume(*out), params.chord * mesh.area()) << name;
  return true;
}

TEST(FilletSideEdge, TheRoundsAboutABoxCornerMeshWithinABoundedCount) {
  EXPECT_TRUE(corner_rounds_mesh_within_a_bounded_count({30, 25, 12, 18, 15, 4}, 1.5));
}

// The same of a seeded table of random walls across a box corner.
TEST(FilletSideEdge, TheRoundsAboutRandomBoxCornersMeshWithinABoundedCount) {
  std::mt19937_64 rng(0x3E5B0C);
  using cadkernel::support::random_uniform;
  int made = 0;
  for (int k = 0; k < 4; ++k) {
    const double a = random_uniform(rng, 20, 40), b = random_uniform(rng, 20, 40), c = random_uniform(rng, 8, 20);
    const double r = random_uniform(rng, 0.5, 2.5);
    const Corner p{a, b, c, random_uniform(rng, 0.3, 0.7) * a, random_uniform(rng, 0.3, 0.7) * b, r + random_uniform(rng, 1, 4)};
    made += corner_rounds_mesh_within_a_bounded_count(p, r) ? 1 : 0;
  }
  EXPECT_GE(made, 2);
}

// A wall of the boss crossing the side's top edge leans back over the side: round that edge the tube's fold lies
// in the round of the fillet down the side, and the piece is trimmed along their crease, that round taken on past
// its end section less the notch the tube's balls cut into it. The whole chain in either order (the same body,
// valid) against the search over every clear ball about the vertex, and about the crease, where points outside the
// round behind its end section are left out.
void expect_trimmed_along_the_crease(const TurnedBoss& b) {
  Solid body;
  ASSERT_TRUE(expect_leaning_chain(b, &body)) << b.name();
  const Material sd(b);
  const auto material = [&](Vec3 p) -> std::optional<bool> {
    if (sd(p) <= 0) return true;
    if (sd(p) < 1e-3 * b.r) return std::nullopt;
    const auto reaches = ball_reaches_by(sd, p, b.r);
    if (!reaches) return std::nullopt;
    return !*reaches;
  };
  const auto poly = b.corners();
  int walls = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const Vec3 p = poly[i], q = poly[(i + 1) % 4];
    if (!((p.x - b.A) * (q.x - b.A) < 0 && q.y - p.y < 0)) continue;
    ++walls;
    const Vec3 X = p + (q - p) * ((b.A - p.x) / (q.x - p.x));
    const Vec3 up = Vec3{q.y - p.y, p.x - q.x, 0}.unit();
    const auto s = blend_fixture::sample_crease(body, {X.x, X.y, b.C}, up, {1, 0, 0}, {0, 0, 1}, b.r, 0.01 * b.r, 30,
                                                sd, material, 0xC4EA5E);
    EXPECT_EQ(s.wrong, 0) << b.name();
    EXPECT_GT(s.told, 300) << b.name();
    EXPECT_GT(s.notch, 0) << b.name();
  }
  EXPECT_EQ(walls, 1) << b.name();
}

// The plate 40 × 60 × 20 and box 16 × 16 turned a few degrees off square to the side, and off along it.
TEST(FilletSideEdge, AWallLeaningBackOverTheSideIsTrimmedAlongTheCrease) {
  for (const double turn : {11.5, 13.7})
    expect_trimmed_along_the_crease({40, 60, 20, 16, 16, {40, 30, 0}, 10, turn * PI / 180, 2});
}
TEST(FilletSideEdge, AWallLeaningBackOverTheSideTurnedNearlyAlongItIsTrimmedAlongTheCrease) {
  for (const double turn : {76.0, 78.5})
    expect_trimmed_along_the_crease({40, 60, 20, 16, 16, {40, 30, 0}, 10, turn * PI / 180, 2});
}

// Two of the survey's random side-edge chains, one through a thin block.
TEST(FilletSideEdge, RandomWallsLeaningBackOverTheSideAreTrimmedAlongTheCrease) {
  expect_trimmed_along_the_crease({65.136741045061171, 51.076823864948025, 10.101583153930919, 10.880340709713874,
                                   21.636371244820644, {64.800949667309226, 25.82892737903088, 0}, 3.0216925877308549,
                                   1.3275721492802499, 0.85414809248653389});
  expect_trimmed_along_the_crease({33.362550551356151, 56.248427981894835, 20.737522176738874, 10.606930940081984,
                                   20.045699466917313, {34.008555709980172, 30.584081591368953, 0}, 7.5026327963878909,
                                   0.20035758826975256, 2.0461235530616921});
}

}  // namespace blend_side_edge

}  // namespace


