// Unions with a thin tool whose faces lie a few 1e-4 rad off the body's faces and whose end planes hold the
// body's edges and touch its cylinder: the section edges meet the tool's boundary tangentially there.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <random>
#include <string>
#include <utility>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/placement.hpp"
#include "support/stored_bodies.hpp"

namespace {

namespace fx = cadkernel::support;
namespace prim = cadkernel::ops::primitives;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
namespace boolean = cadkernel::ops::boolean;

Solid read_body(const std::string& name) {
  auto body = fx::testdata_body(std::filesystem::path("ops") / name);
  EXPECT_TRUE(body.has_value()) << name;
  return body ? *body : Solid{};
}

// The union is valid and holds the tool and the body less their common part: vol(a − b) + vol(b).
void expect_union_identity(const Solid& a, const Solid& b, const std::string& what) {
  const auto joined = boolean::union_(a, b);
  ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
  const auto rest = boolean::subtract(a, b);
  ASSERT_TRUE(rest.has_value()) << what << ": " << rest.error().display();
  fx::expect_valid(*joined, what);
  const double want = fx::volume(*rest) + fx::volume(b);
  EXPECT_NEAR(fx::volume(*joined), want, 1e-9 * want) << what;
  EXPECT_GE(fx::volume(*joined), fx::volume(a)) << what;
  EXPECT_LE(fx::volume(*joined), fx::volume(a) + fx::volume(b) + 1e-9 * want) << what;
}

// A block with a round boss half out of its side, filleted along the boss's vertical edge on one side, and
// the fillet tool under the boss's foot: its end planes hold the block's vertical edges, its top lies
// 1.7e-4 rad off the boss's bottom.
TEST(BooleanTangentTool, FilletToolUnderABossFootJoinsTheBody) {
  const Solid body = read_body("boss-foot-body.txt");
  const Solid tool = read_body("boss-foot-fillet-tool.txt");
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(tool.faces.empty());
  expect_union_identity(body, tool, "boss foot");
  // The common part lies in the two wedges of 1.726e-4 rad and width 1.2 between the tool's faces and the
  // block's side and the boss's bottom, along the tool's 15.112; nearly all of them is under the boss.
  const auto joined = boolean::union_(body, tool);
  ASSERT_TRUE(joined.has_value());
  const double common = fx::volume(body) + fx::volume(tool) - fx::volume(*joined);
  const double wedges = 2 * 0.5 * 1.2 * 1.2 * std::tan(1.726036917509986e-4) * 15.11172095180143;
  EXPECT_LT(common, wedges);
  EXPECT_GT(common, 0.9 * wedges);
  const auto common_part = boolean::intersect(body, tool);
  ASSERT_TRUE(common_part.has_value()) << common_part.error().display();
  fx::expect_valid(*common_part, "common part");
  EXPECT_NEAR(fx::volume(*common_part), common, 1e-9 * fx::volume(*joined));
}

// Block [0,30]×[0,60]×[0,15] with a boss of radius R whose axis lies d outside the block's side x = 30, from z 4
// to 23; a slab under the boss's foot, x from 30 − inside to 30 + w, z from 4 − h to 4, whose end planes go
// through the block's edges at y = 30 ± √(R² − d²) and touch the boss, turned by `turn` about the foot's edge
// (x 30, z 4, along y). A negative turn tips its top into the boss, a positive one leaves a wedge of air under it.
struct TippedSlab {
  double R, d, turn, w, h, inside;

  double half() const { return std::sqrt(R * R - d * d); }

  // Closed form of the common part's volume. In the frame X = x − 30, Z = z − 4 the slab's own (u, v) map to
  // X = u cos θ + v sin θ, Z = −u sin θ + v cos θ (θ the turn). All of the slab with X ≤ 0 lies in the block; with
  // X > 0 only the triangle of its top above Z = 0 (tipped into the boss) can lie in the boss, over its disc.
  double common_volume() const {
    const double hf = half(), t = std::abs(turn), tn = std::tan(t);
    // The slab's section with X ≤ 0.
    double left = 0;
    if (turn > 0) {
      left = inside * h + h * h * tn / 2;
    } else {
      left = inside >= h * tn ? inside * h - h * h * tn / 2 : inside * inside / (2 * tn);
    }
    double wedge = 0;
    if (turn < 0) {
      // The triangle (0, 0), (w cos θ, w sin θ), (w / cos θ, 0) in X, Z over the width of the disc at X: 2·half up
      // to X = 2d and 2·√(R² − (X − d)²) beyond.
      const auto S = [&](double s) { return std::sqrt(R * R - s * s); };
      const auto I0 = [&](double X) {
        const double s = X - d;
        return (s * S(s) + R * R * std::asin(s / R)) / 2;
      };
      const auto I1 = [&](double X) { return -std::pow(S(X - d), 3) / 3; };
      const double top = w * std::cos(t), end = w / std::cos(t);
      const auto rising = [&](double X) { return I1(X) + d * I0(X); };  // ∫ X·√(R² − (X − d)²)
      // ∫ (end − X)·√(R² − (X − d)²) over the foot of the far end, end − top = w sin²θ / cos θ wide: differences
      // of antiderivatives lose all of it to rounding for small turns, Simpson's rule in s = end − X does not.
      const double foot = w * std::sin(t) * std::sin(t) / std::cos(t);
      constexpr int PANELS = 16;
      double falling = 0;
      for (int k = 0; k <= PANELS; ++k) {
        const double s = foot * k / PANELS;
        falling += (k == 0 || k == PANELS ? 1 : k % 2 == 1 ? 4 : 2) * s * S(end - s - d);
      }
      falling *= foot / PANELS / 3;
      wedge = hf * tn * (2 * d) * (2 * d) + 2 * tn * (rising(top) - rising(2 * d)) + 2 / tn * falling;
    }
    return 2 * hf * left + wedge;
  }

  // Closed form of the union's volume: the body's and the slab's less their common part.
  double union_volume() const {
    const double pi = std::numbers::pi, hf = half();
    const double disc_out = pi * R * R / 2 + d * hf + R * R * std::asin(d / R);
    const double body = 30.0 * 60 * 15 + 11 * disc_out + 8 * pi * R * R;
    const double slab = (inside + w) * h * 2 * hf;
    return body + slab - common_volume();
  }

  // Faces of the union: the body's 10 and the slab's two ends, far end, bottom and top out of the block; tipped
  // into the boss, its top is left only beside the boss's disc at either end, and its inner end when that leans out.
  std::size_t union_faces() const { return turn > 0 ? 15 : (inside == 0 ? 17 : 16); }

  // p inside the block, the boss or the slab, and how near it lies to any of their sides.
  std::pair<bool, double> contains(Vec3 p) const {
    const double block = std::min({p.x, 30 - p.x, p.y, 60 - p.y, p.z, 15 - p.z});
    const double boss = std::min({R - std::hypot(p.x - 30 - d, p.y - 30), p.z - 4, 23 - p.z});
    // The slab's own u, v: the turn undone.
    const double X = p.x - 30, Z = p.z - 4, c = std::cos(turn), sn = std::sin(turn);
    const double u = X * c - Z * sn, v = X * sn + Z * c;
    const double slab = std::min({u + inside, w - u, v + h, -v, half() - std::abs(p.y - 30)});
    const double nearest = std::min({std::abs(block), std::abs(boss), std::abs(slab)});
    return {block > 0 || boss > 0 || slab > 0, nearest};
  }
};

// The union of the body with the slab: valid, of the closed-form volume and face count, and inside exactly where
// the block, the boss or the slab is at points drawn around the slab.
void expect_tipped_union(const Solid& body, const TippedSlab& c, std::mt19937_64& rng, const std::string& what) {
  const auto slab = prim::make_box({30 - c.inside, 30 - c.half(), 4 - c.h}, {30 + c.w, 30 + c.half(), 4});
  ASSERT_TRUE(slab.has_value());
  const Solid tool = slab->transformed(Transform::rotation({30, 0, 4}, {0, 1, 0}, c.turn));
  const auto joined = boolean::union_(body, tool);
  ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
  fx::expect_valid(*joined, what);
  const double want = c.union_volume();
  EXPECT_NEAR(fx::volume(*joined), want, 1e-9 * want) << what;
  EXPECT_EQ(joined->faces.size(), c.union_faces()) << what;
  // The common part on its own: tipped out of the boss it lies in the block, between flat faces; tipped into it,
  // it meets the boss's side at a tangent at the slab's ends, and is held to a layer 1e-7 thick over the top.
  const double common = fx::volume(body) + fx::volume(tool) - fx::volume(*joined);
  const double closed_common = fx::volume(body) + fx::volume(tool) - want;
  EXPECT_NEAR(common, closed_common, c.turn > 0 ? 1e-8 * closed_common + 1e-10 : 1e-7 * c.w * 2 * c.half()) << what;
  // The common part built by the kernel. Tipped into the boss with part of the slab inside the block, its two
  // pieces (in the block, and the wedge in the boss) meet only along the foot's edge and it may be refused.
  // Tipped into the boss its ends hold corners where four faces meet within far less than the tolerance but not
  // at one point, on ellipse arcs a hundred-millionth of a turn long.
  const auto part = boolean::intersect(body, tool);
  const bool manifold = c.turn > 0 || c.inside == 0;
  if (manifold) {
    ASSERT_TRUE(part.has_value()) << what << ": " << part.error().display();
  }
  if (part) {
    fx::expect_valid(*part, what + " common part");
    EXPECT_NEAR(fx::volume(*part), c.common_volume(), 1e-9 * c.common_volume()) << what;
  }
  const auto index = cadkernel::query::SolidIndex::new_(*joined);
  std::uniform_real_distribution<double> u(0, 1);
  int told = 0;
  for (int k = 0; k < 400; ++k) {
    // Every other point near one end of the slab, where the boss's side meets the end planes.
    const double y = k % 2 == 0 ? 30 + (u(rng) < 0.5 ? -1 : 1) * (c.half() + 0.02 * (u(rng) - 0.5))
                                : 30 + (c.half() + 0.2) * (2 * u(rng) - 1);
    const Vec3 p{30 - c.inside - 0.2 + (c.inside + c.w + 0.4) * u(rng), y, 4 - c.h - 0.2 + (c.h + 0.4) * u(rng)};
    const auto [in, nearest] = c.contains(p);
    if (nearest < 1e-5) continue;
    ++told;
    EXPECT_EQ(index.classify(p) != cadkernel::topo::facepoly::Loc::Out, in)
        << what << " at (" << p.x << ", " << p.y << ", " << p.z << ")";
  }
  EXPECT_GT(told, 350) << what;
}

Solid boss_body(double R, double d) {
  const auto block = prim::make_box({0, 0, 0}, {30, 60, 15});
  const auto boss = prim::make_cylinder(Frame{{30 + d, 30, 4}}, R, 19);
  EXPECT_TRUE(block.has_value() && boss.has_value());
  if (!block || !boss) return Solid{};
  const auto body = boolean::union_(*block, *boss);
  EXPECT_TRUE(body.has_value()) << body.error().display();
  return body ? *body : Solid{};
}

// A boss of radius 5 to 9 whose axis lies 1e-6 to 1e-5 outside the block, and a slab 0.8 to 1.8 long and thick
// turned by 1e-4 to 5e-4 (positive), its side in the block's.
TippedSlab random_slab(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(0, 1);
  const double R = 5 + 4 * u(rng), d = 1e-6 * (1 + 9 * u(rng)), turn = 1e-4 * (1 + 4 * u(rng));
  const double w = 0.8 + u(rng), h = 0.8 + u(rng);
  return {R, d, turn, w, h, 0.0};
}

// The slab's side lies well inside the block, has its bottom edge in the block's side, or leans out of it
// (i % 3 = 0, 1, 2); tipped either way, the union holds the tool and the body less their common part. Tipped out
// of the boss, the wedge of air under the boss's foot is thinner than the tolerance where the slab's end planes
// cross the boss's bottom, and closes there.
TEST(BooleanTangentToolProperty, SlightlyTurnedSlabsUnderABossFootJoinTheBody) {
  std::mt19937_64 rng(191);
  for (int i = 0; i < 12; ++i) {
    const TippedSlab drawn = random_slab(rng);
    const double R = drawn.R, d = drawn.d, turn = drawn.turn, w = drawn.w, h = drawn.h;
    const Solid body = boss_body(R, d);
    const double inside = i % 3 == 0 ? 0.5 * w : (i % 3 == 1 ? h * std::sin(turn) : 0.0);
    const TippedSlab into{R, d, -turn, w, h, inside};
    const auto slab = prim::make_box({30 - inside, 30 - into.half(), 4 - h}, {30 + w, 30 + into.half(), 4});
    ASSERT_TRUE(slab.has_value());
    for (const double tip : {-turn, turn}) {
      const std::string what = (tip < 0 ? "slab " : "slab tipped the other way ") + std::to_string(i);
      expect_union_identity(body, slab->transformed(Transform::rotation({30, 0, 4}, {0, 1, 0}, tip)), what);
      expect_tipped_union(body, TippedSlab{R, d, tip, w, h, inside}, rng, what);
    }
  }
}

// A block filleted where a turned boss meets it, and the piece a ball of radius 0.68 leaves rolling over the block's
// lower side edge: the piece's pipe ends on the fillets' rounds and the boss's wall at small angles, so its edges
// cross those faces a few 1e-6 from the vertices the two bodies share. The union uses those vertices; the piece
// lies outside the body, touching it, so the union holds both whole.
TEST(BooleanTangentTool, APieceEndingAtSmallAnglesOnSharedVerticesJoinsTheBody) {
  const Solid body = read_body("pivot-corner-body.txt");
  const Solid piece = read_body("pivot-corner-fill.txt");
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(piece.faces.empty());
  const auto joined = boolean::union_(body, piece);
  ASSERT_TRUE(joined.has_value()) << joined.error().display();
  fx::expect_valid(*joined, "pivot corner");
  const double want = fx::volume(body) + fx::volume(piece);
  EXPECT_NEAR(fx::volume(*joined), want, 1e-9 * want);
}

// Turns from 2e-5 to 2e-2 rad either way, log-uniform: where the end planes cross the boss's bottom the wedge
// stays below the tolerance, and the union is built.
TEST(BooleanTangentToolProperty, WiderTurnsEitherWayJoinTheBody) {
  std::mt19937_64 rng(22);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 18; ++i) {
    const double R = 5 + 4 * u(rng), d = 1e-6 * (1 + 9 * u(rng)), turn = 2e-5 * std::pow(1e3, u(rng));
    const double w = 0.8 + u(rng), h = 0.8 + u(rng);
    const double inside = i % 3 == 0 ? 0.5 * w : (i % 3 == 1 ? h * std::sin(turn) : 0.0);
    const Solid body = boss_body(R, d);
    for (const double tip : {-turn, turn})
      expect_tipped_union(body, TippedSlab{R, d, tip, w, h, inside}, rng,
                          "case " + std::to_string(i) + " turn " + std::to_string(tip));
  }
}

// The common part of a slab tipped into the boss, wholly out of the block: at its ends the boss's side meets the
// end planes in ellipse arcs a hundred-millionth of a turn long, whose ends lie up to 1e-11 off the next edges'.
// Its volume is the closed form's, and turned and carried 10^3 off it measures as where it was built.
TEST(BooleanTangentToolProperty, TheTippedCommonPartMeasuresAlikeWhereverItLies) {
  std::mt19937_64 rng(57);
  for (int i = 0; i < 4; ++i) {
    TippedSlab c = random_slab(rng);
    c.turn = -c.turn;
    const auto slab = prim::make_box({30, 30 - c.half(), 4 - c.h}, {30 + c.w, 30 + c.half(), 4});
    ASSERT_TRUE(slab.has_value());
    const Solid tool = slab->transformed(Transform::rotation({30, 0, 4}, {0, 1, 0}, c.turn));
    const auto part = boolean::intersect(boss_body(c.R, c.d), tool);
    ASSERT_TRUE(part.has_value()) << part.error().display();
    const std::string what = "slab " + std::to_string(i);
    const cadkernel::query::MassProps own = cadkernel::query::mass_props(*part);
    EXPECT_NEAR(own.volume, c.common_volume(), 1e-12 * c.common_volume()) << what;
    // Where it was built, about the origin some 40 off.
    EXPECT_NEAR(fx::volume(*part), own.volume, 1e-12 * own.volume + fx::volume_rounding(own, 40)) << what;
    fx::expect_props_kept_when_moved(*part, 100 + i, 1e3, what, false);
  }
}

// A short wall corner's top piece (the ball resting on the wall's upright edge, its pipes, and faces on the body's
// own) and the filleted body it joins: by the box's upright corner edge the piece's pipe crosses the crease where
// the body's wall meets the top's round, and its section with them was traced 1.7e-5 along that crease, a spur of
// the pipe's face out and straight back on an edge the wall and the round bound. The spur bounds nothing: dropped,
// the union is valid and holds what either body holds. The piece taking in the body leaves a whole face of spurs
// there, a section gone astray (dropped, the union would hold points neither holds): still refused.
TEST(BooleanTangentTool, APipesSpurAlongTheCreaseItCrossesIsDropped) {
  const Solid body = read_body("short-wall-top-body.txt");
  const Solid piece = read_body("short-wall-top-tool.txt");
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(piece.faces.empty());
  const auto joined = boolean::union_(body, piece);
  ASSERT_TRUE(joined.has_value()) << joined.error().display();
  fx::expect_valid(*joined, "body with piece");
  EXPECT_GE(fx::volume(*joined), fx::volume(body));
  const auto other_way = boolean::union_(piece, body);
  ASSERT_FALSE(other_way.has_value());
  EXPECT_NE(other_way.error().message().find("a section was lost"), std::string::npos) << other_way.error().display();
  using cadkernel::topo::facepoly::Loc;
  const auto in_body = cadkernel::query::SolidIndex::new_(body);
  const auto in_piece = cadkernel::query::SolidIndex::new_(piece);
  const auto in_joined = cadkernel::query::SolidIndex::new_(*joined);
  // Round the corner where the spur was, and over the whole piece.
  const Vec3 spur{33.1214011, 25.3290324, 15.7078446};
  const cadkernel::math::BBox box = piece.bbox();
  std::mt19937_64 rng(203);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int checked = 0;
  for (int i = 0; i < 4000; ++i) {
    const bool near = i % 2 != 0;
    const Vec3 lo = near ? spur - Vec3{0.05, 0.05, 0.05} : box.min, hi = near ? spur + Vec3{0.05, 0.05, 0.05} : box.max;
    const Vec3 p{lo.x + (hi.x - lo.x) * unit(rng), lo.y + (hi.y - lo.y) * unit(rng), lo.z + (hi.z - lo.z) * unit(rng)};
    const Loc a = in_body.classify(p), b = in_piece.classify(p), got = in_joined.classify(p);
    if (a == Loc::On || b == Loc::On || got == Loc::On) continue;
    EXPECT_EQ(got == Loc::In, a == Loc::In || b == Loc::In) << p.debug();
    ++checked;
  }
  EXPECT_GT(checked, 3000);
}

// A resting wall's top piece and the filleted body it joins, the piece's pipe split 0.026 of its turn on: past the
// split the pipe's face is a triangle 2.5e-3 long by the wall's upright edge, bounded by that edge, the split and
// the crease with the top's round, and lying at most 1.13e-6 off the wall, on which the piece's own face lies. The
// wall's face is cut by the same three edges, and its triangle lies within the tolerance of the pipe's and of the
// piece's face on the wall, the two sides of the piece's sliver between them. Classed apart, the wall's triangle as
// on the pipe and the pipe's as off the body, the union held both ("a section was lost"), which hung on where the
// pipe was split. The wall's triangle is on the piece's face on its own plane, the pipe's bounds the sliver outside
// the body: every operation's result is valid and holds what it should.
TEST(BooleanTangentTool, APipesSliverOnTheWallIsClassedOnce) {
  const Solid body = read_body("wall-top-sliver-body.txt");
  const Solid piece = read_body("wall-top-sliver-tool.txt");
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(piece.faces.empty());
  const auto joined = boolean::union_(body, piece);
  ASSERT_TRUE(joined.has_value()) << joined.error().display();
  const auto common = boolean::intersect(body, piece);
  ASSERT_TRUE(common.has_value()) << common.error().display();
  const auto rest = boolean::subtract(body, piece);
  ASSERT_TRUE(rest.has_value()) << rest.error().display();
  fx::expect_valid(*joined, "union");
  fx::expect_valid(*common, "common part");
  fx::expect_valid(*rest, "body less piece");
  EXPECT_GT(fx::volume(*common), 0.0);
  using cadkernel::topo::facepoly::Loc;
  const auto index = [](const Solid& s) { return cadkernel::query::SolidIndex::new_(s); };
  const auto in_body = index(body), in_piece = index(piece);
  // Each result against what the operands hold: joined, common, body less piece.
  const std::array results{index(*joined), index(*common), index(*rest)};
  const auto want = [](std::size_t k, bool a, bool b) { return k == 0 ? a || b : k == 1 ? a && b : a && !b; };
  // By the sliver's far corner, and over the whole piece.
  const Vec3 corner{37.11124284016833, 19.77284061827539, 17.18633808989956};
  const cadkernel::math::BBox box = piece.bbox();
  std::mt19937_64 rng(213);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  int checked = 0;
  for (int i = 0; i < 1000; ++i) {
    const bool near = i % 2 != 0;
    const Vec3 lo = near ? corner - Vec3{1e-3, 1e-3, 1e-3} : box.min,
               hi = near ? corner + Vec3{1e-3, 1e-3, 1e-3} : box.max;
    const Vec3 p{lo.x + (hi.x - lo.x) * unit(rng), lo.y + (hi.y - lo.y) * unit(rng), lo.z + (hi.z - lo.z) * unit(rng)};
    const Loc a = in_body.classify(p), b = in_piece.classify(p);
    if (a == Loc::On || b == Loc::On) continue;
    for (std::size_t k = 0; k < results.size(); ++k) {
      const Loc got = results[k].classify(p);
      if (got == Loc::On) continue;
      EXPECT_EQ(got == Loc::In, want(k, a == Loc::In, b == Loc::In)) << "result " << k << " at " << p.debug();
      ++checked;
    }
  }
  EXPECT_GT(checked, 2500);
}
// By the same corner the piece's crease with the cylinder starts at a speed of 4e-7 against 5e-3 at its end and
// hooks back 1.7e-11 first: the foot found on it there lies by the corner, where its tangent is no guide to the
// face's side. Points within 0.01 of the corner are located on the piece and on the union against the parity of a
// ray's crossings of a mesh of the piece (and the body's own location), away from the mesh by more than its chord.
TEST(BooleanTangentTool, PointsByACreasesSlowStartAreLocatedRight) {
  const Solid body = read_body("wall-top-sliver-body.txt");
  const Solid piece = read_body("wall-top-sliver-tool.txt");
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(piece.faces.empty());
  const auto joined = boolean::union_(body, piece);
  ASSERT_TRUE(joined.has_value()) << joined.error().display();
  const auto mesh = cadkernel::tess::tessellate(piece, {1e-3, 0.5});
  ASSERT_FALSE(mesh.triangles.empty());
  using cadkernel::topo::facepoly::Loc;
  const auto in_body = cadkernel::query::SolidIndex::new_(body), in_piece = cadkernel::query::SolidIndex::new_(piece),
             in_joined = cadkernel::query::SolidIndex::new_(*joined);
  const Vec3 corner{37.11124284016833, 19.77284061827539, 17.18633808989956};
  constexpr double reach = 0.01;
  // The triangles a ray along +x from the sample cube may cross, and those near enough to bound the gap.
  std::vector<std::array<Vec3, 3>> crossed, near_corner;
  for (const auto& tri : mesh.triangles) {
    const std::array<Vec3, 3> t{mesh.positions[tri[0]], mesh.positions[tri[1]], mesh.positions[tri[2]]};
    const auto [ylo, yhi] = std::minmax({t[0].y, t[1].y, t[2].y});
    const auto [zlo, zhi] = std::minmax({t[0].z, t[1].z, t[2].z});
    if (yhi < corner.y - reach || ylo > corner.y + reach || zhi < corner.z - reach || zlo > corner.z + reach) continue;
    crossed.push_back(t);
    if (std::max({t[0].x, t[1].x, t[2].x}) > corner.x - 2 * reach &&
        std::min({t[0].x, t[1].x, t[2].x}) < corner.x + 2 * reach)
      near_corner.push_back(t);
  }
  ASSERT_FALSE(near_corner.empty());
  // Whether the ray p + s·x, s > 0, passes through the triangle (Möller–Trumbore).
  const auto crosses = [](Vec3 p, const std::array<Vec3, 3>& t) {
    const Vec3 dir{1.0, 0.0, 0.0};
    const Vec3 e1 = t[1] - t[0], e2 = t[2] - t[0];
    const Vec3 h = dir.cross(e2);
    const double det = e1.dot(h);
    if (std::abs(det) < 1e-300) return false;
    const Vec3 o = p - t[0];
    const double u = o.dot(h) / det;
    if (u < 0.0 || u > 1.0) return false;
    const Vec3 q = o.cross(e1);
    const double v = dir.dot(q) / det;
    if (v < 0.0 || u + v > 1.0) return false;
    return e2.dot(q) / det > 0.0;
  };
  std::mt19937_64 rng(2132);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int checked = 0, wrong_piece = 0, wrong_joined = 0;
  for (int i = 0; i < 2000; ++i) {
    const Vec3 p = corner + Vec3{unit(rng), unit(rng), unit(rng)} * reach;
    double gap = 1e300;
    for (const auto& t : near_corner)
      gap = std::min(gap, cadkernel::query::closest_on_triangle(p, t[0], t[1], t[2]).distance(p));
    if (gap < 2e-3) continue;
    bool b = false;
    for (const auto& t : crossed) b ^= crosses(p, t);
    const Loc a = in_body.classify(p), got_b = in_piece.classify(p), got = in_joined.classify(p);
    if (a == Loc::On || got_b == Loc::On || got == Loc::On) continue;
    ++checked;
    wrong_piece += (got_b == Loc::In) != b;
    wrong_joined += (got == Loc::In) != (a == Loc::In || b);
    EXPECT_EQ(got_b == Loc::In, b) << "piece at " << p.debug();
    EXPECT_EQ(got == Loc::In, a == Loc::In || b) << "union at " << p.debug();
  }
  EXPECT_EQ(wrong_piece, 0);
  EXPECT_EQ(wrong_joined, 0);
  EXPECT_GT(checked, 1500);
}
}  // namespace
