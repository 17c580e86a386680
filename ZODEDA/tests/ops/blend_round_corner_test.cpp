// Concave fillets round the foot of a prism standing on a plate: along each wall the ball leaves (1 − π/4)·r² per
// length; where the chain turns round one of the prism's upright edges it leaves the section revolved about that
// edge, a horn torus piece. Closed forms derived here, checked by sampling, against the kernel's bodies.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"

namespace {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
using cadkernel::topo::facepoly::Loc;

// The plate the prisms stand on: 60 × 50, its top at z = top.
constexpr double PLATE_X = 60, PLATE_Y = 50;
// The prisms run from z = 12 (inside the plate, when it is thick) to z = 45.
constexpr double PRISM_TOP = 45;

// Section of the fillet in the half-plane about the upright edge: radial distance ρ ≥ 0 from the edge, height h
// above the plate, the ball's centre at (r, r): the square [0, r]² less the disc. Its moment about the edge is
// ∫ρ dA = r³/2 (square) − (πr²/4)·(r − 4r/(3π)) (quarter disc, centroid 4r/(3π) from the centre) = r³(5/6 − π/4),
// so by Pappus the piece turned through φ holds φ·r³·(5/6 − π/4).
double turn_volume(double r, double phi) { return phi * r * r * r * (5.0 / 6.0 - PI / 4.0); }

// Whether a point at (ρ, h) of the half-plane lies in the fillet's section.
bool in_section(double rho, double h, double r) {
  return rho >= 0 && rho <= r && h >= 0 && h <= r && (rho - r) * (rho - r) + (h - r) * (h - r) >= r * r;
}

// A convex polygon's corners (anticlockwise) standing as a prism on the plate, every foot edge filleted by r: the
// plate, the prism above it, the straight pieces and the turns, whose angles sum to 2π round a convex polygon.
double prism_on_plate(const std::vector<Vec2>& poly, double top, double r) {
  double area = 0, perimeter = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    area += (a.x * b.y - b.x * a.y) / 2;
    perimeter += (b - a).length();
  }
  return PLATE_X * PLATE_Y * top + area * (PRISM_TOP - top) + perimeter * blend_fixture::spandrel(r) +
         turn_volume(r, 2 * PI);
}

struct Stand {
  Solid body;
  std::vector<std::size_t> feet;  // the prism's edges on the plate's top
};

// The plate (top at z = top) joined by the prism on the polygon.
Stand stand(const std::vector<Vec2>& poly, double top) {
  std::vector<Seg2> outline;
  for (std::size_t i = 0; i < poly.size(); ++i) outline.push_back(Seg2::line(poly[i], poly[(i + 1) % poly.size()]));
  const double bottom = std::min(12.0, top / 2);
  const auto prism =
      cadkernel::ops::sweep::extrude(*Profile::new_(Frame{{0, 0, bottom}}, outline, {}), PRISM_TOP - bottom);
  EXPECT_TRUE(prism.has_value());
  Stand s{*cadkernel::ops::boolean::union_(blend_fixture::box({0, 0, 0}, {PLATE_X, PLATE_Y, top}), *prism), {}};
  for (std::size_t i = 0; i < s.body.edges.size(); ++i) {
    const Vec3 a = s.body.vertices[s.body.edges[i].v0], b = s.body.vertices[s.body.edges[i].v1];
    const auto inner = [](Vec3 p) { return p.x > 1e-6 && p.x < PLATE_X - 1e-6 && p.y > 1e-6 && p.y < PLATE_Y - 1e-6; };
    if (std::abs(a.z - top) < 1e-9 && std::abs(b.z - top) < 1e-9 && inner(a) && inner(b)) s.feet.push_back(i);
  }
  EXPECT_EQ(s.feet.size(), poly.size());
  return s;
}

// The polygon turned by angle about its point c.
std::vector<Vec2> turned(std::vector<Vec2> poly, Vec2 c, double angle) {
  for (Vec2& p : poly) {
    const Vec2 d = p - c;
    p = c + Vec2{d.x * std::cos(angle) - d.y * std::sin(angle), d.x * std::sin(angle) + d.y * std::cos(angle)};
  }
  return poly;
}

// The rolling-ball fillet of the stand placed by `place`: valid, of the closed form's volume, one cylinder per
// wall and one horn torus per turn, each about its upright edge, and nothing else new.
void expect_rolled(const std::vector<Vec2>& poly, double top, double r, const std::string& what,
                   const Transform& place = Transform::identity()) {
  const Stand s = stand(poly, top);
  const auto f = cadkernel::ops::blend::fillet(s.body.transformed(place), s.feet, r);
  ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
  cadkernel::support::expect_volume(*f, prism_on_plate(poly, top, r), what);
  // Plate 6, prism walls and top, and per foot edge a cylinder and a torus.
  EXPECT_EQ(f->faces.size(), 7 + 3 * poly.size()) << what;
  std::size_t tori = 0;
  for (const auto& face : f->faces) {
    const auto* t = face.surface.as<Surface::Torus>();
    if (!t) continue;
    ++tori;
    EXPECT_NEAR(t->major, r, 1e-12) << what;
    EXPECT_NEAR(t->minor, r, 1e-12) << what;
    EXPECT_NEAR(std::abs(t->f.z.dot(place.apply_dir({0, 0, 1}))), 1, 1e-12) << what;
    double nearest = INFINITY;
    for (const Vec2 p : poly) nearest = std::min(nearest, t->f.o.distance(place.apply({p.x, p.y, top + r})));
    EXPECT_LT(nearest, 1e-9) << what << ": a torus off the prism's edges";
  }
  EXPECT_EQ(tori, poly.size()) << what;
}

TEST(RoundCorner, TheBallTurnsRoundATurnedBoss) {
  // 60 × 50 × 20 ∪ 20 × 12 boss (z 12 to 45) turned 30° about z at (30, 25), its four foot edges r2.
  const std::vector<Vec2> boss = turned({{20, 19}, {40, 19}, {40, 31}, {20, 31}}, {30, 25}, PI / 6);
  const Stand s = stand(boss, 20);
  const auto f = cadkernel::ops::blend::fillet(s.body, s.feet, 2);
  ASSERT_TRUE(f.has_value()) << f.error().display();
  cadkernel::support::expect_valid(*f);
  EXPECT_NEAR(cadkernel::support::volume(*f), 66057.347555, 1e-6);
  EXPECT_NEAR(prism_on_plate(boss, 20, 2), 66057.347555, 1e-6);
  EXPECT_EQ(f->faces.size(), 19u);
  // The edges in the other order meet the turns' pieces the same way.
  std::vector<std::size_t> back(s.feet.rbegin(), s.feet.rend());
  const auto g = cadkernel::ops::blend::fillet(s.body, back, 2);
  ASSERT_TRUE(g.has_value()) << g.error().display();
  EXPECT_NEAR(cadkernel::support::volume(*g), 66057.347555, 1e-6);
  EXPECT_EQ(g->faces.size(), 19u);

  // Shape, not only volume: near each corner a point is in the body exactly when the plate, the boss or the
  // revolved section holds it.
  const auto index = cadkernel::query::SolidIndex::new_(*f);
  std::mt19937_64 rng(71);
  std::uniform_real_distribution<double> u(-1, 1);
  int wrong = 0, checked = 0;
  for (std::size_t k = 0; k < boss.size(); ++k) {
    const Vec2 c = boss[k], prev = boss[(k + boss.size() - 1) % boss.size()], next = boss[(k + 1) % boss.size()];
    const Vec2 a = (c - prev) / (c - prev).length(), b = (next - c) / (next - c).length();
    // Outward normals of the walls before and after the corner (anticlockwise polygon).
    const Vec2 na{a.y, -a.x}, nb{b.y, -b.x};
    for (int i = 0; i < 400; ++i) {
      const Vec3 p{c.x + 2.5 * u(rng), c.y + 2.5 * u(rng), 20 + 1.25 + 1.25 * u(rng)};
      const Vec2 d{p.x - c.x, p.y - c.y};
      const double h = p.z - 20, rho = d.length();
      // Inside the boss: behind both walls at a convex corner.
      const bool in_boss = d.dot(na) < 0 && d.dot(nb) < 0;
      bool want;
      if (h < 0 || in_boss)
        want = true;
      else if (d.dot(na) >= 0 && d.dot(a) < 0)
        want = in_section(d.dot(na), h, 2);  // beside the first wall
      else if (d.dot(nb) >= 0 && d.dot(b) > 0)
        want = in_section(d.dot(nb), h, 2);  // beside the second wall
      else
        want = in_section(rho, h, 2);  // in the turn's sector
      // Points within 1e-6 of a surface or of a region's border are left out.
      double margin = std::min({std::abs(h), std::abs(h - 2), std::abs(d.dot(na)), std::abs(d.dot(nb))});
      for (const double w : {d.dot(na), d.dot(nb), rho})
        margin = std::min({margin, std::abs(w - 2), std::abs(std::hypot(w - 2, h - 2) - 2)});
      if (margin < 1e-6) continue;
      const Loc loc = index.classify(p);
      if (loc == Loc::On) continue;
      ++checked;
      if ((loc == Loc::In) != want) ++wrong;
    }
  }
  EXPECT_GT(checked, 1200);
  EXPECT_EQ(wrong, 0);
}

// The turn's closed form against sampling its section's point test through the sector round the edge.
TEST(RoundCorner, TheTurnsClosedFormMatchesSampling) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 6; ++trial) {
    const double r = 0.5 + 3 * u(rng), phi = 0.2 + (PI - 0.3) * u(rng);
    // Uniform over the cylinder sector ρ ≤ r, 0 ≤ θ ≤ φ, 0 ≤ h ≤ r (ρ = r·√s keeps it uniform), of volume φr³/2.
    const int n = 400000;
    int hits = 0;
    for (int i = 0; i < n; ++i) {
      const double rho = r * std::sqrt(u(rng)), h = r * u(rng);
      if (in_section(rho, h, r)) ++hits;
    }
    const double whole = phi * r * r * r / 2, frac = static_cast<double>(hits) / n;
    const double estimate = frac * whole, se = whole * std::sqrt(frac * (1 - frac) / n);
    EXPECT_NEAR(turn_volume(r, phi), estimate, 4 * se) << fmt::format("r {} phi {}", r, phi);
  }
}

// Prisms of every corner angle, from a 30° tip to obtuse ones, on thick and thin plates.
TEST(RoundCorner, PrismsOfEveryCornerAngle) {
  struct Case {
    std::string name;
    std::vector<Vec2> poly;
    double top, r;
  };
  const std::vector<Case> cases{
      // Right triangle with a 30° tip at (14, 15).
      {"30-60-90 triangle", {{14, 15}, {14 + 20, 15}, {14 + 20, 15 + 20 / std::sqrt(3.0)}}, 20, 1.5},
      {"square", {{20, 15}, {35, 15}, {35, 30}, {20, 30}}, 20, 3},
      {"hexagon, 120° corners",
       turned({{40, 25}, {35, 33.660254}, {25, 33.660254}, {20, 25}, {25, 16.339746}, {35, 16.339746}}, {30, 25}, 0.3),
       20, 2},
      {"pentagon, an obtuse 150° corner", {{15, 15}, {40, 15}, {45, 23.660254}, {30, 35}, {15, 30}}, 20, 1},
      // The ball's corner piece must stay within a plate thinner than the straight tools' backs.
      {"square on a 1 mm plate", {{20, 15}, {35, 15}, {35, 30}, {20, 30}}, 1, 2},
      {"square on a 0.5 mm plate", {{20, 15}, {35, 15}, {35, 30}, {20, 30}}, 0.5, 2},
  };
  for (const auto& c : cases) expect_rolled(c.poly, c.top, c.r, c.name);
}

// Random convex prisms (corners on a circle at random angles), turned and sized at random, random radii.
TEST(RoundCorner, RandomPrismsAgainstTheClosedForm) {
  std::mt19937_64 rng(20261231);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 12; ++trial) {
    const int n = 3 + static_cast<int>(u(rng) * 4);
    const double radius = 6 + 9 * u(rng), r = 0.4 + 2.6 * u(rng);
    const Vec2 centre{30 + 4 * (u(rng) - 0.5), 25 + 4 * (u(rng) - 0.5)};
    // Angles with gaps of at least 0.35 rad between neighbours, so every wall is well longer than nothing.
    std::vector<double> gaps(n);
    double sum = 0;
    for (double& g : gaps) sum += (g = 0.35 + u(rng));
    std::vector<Vec2> poly;
    double at = 2 * PI * u(rng);
    for (const double g : gaps) {
      poly.push_back(centre + Vec2{std::cos(at), std::sin(at)} * radius);
      at += g / sum * 2 * PI;
    }
    // A gap of π or more leaves the centre outside; the polygon is convex either way.
    const double top = u(rng) < 0.25 ? 2 + 3 * u(rng) : 20;
    const std::string what = fmt::format("trial {}: {} corners, radius {}, r {}, top {}", trial, n, radius, r, top);
    // Every third stand tilted about a random axis: the plane of the chain is then square to no world axis.
    const Vec3 axis{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
    const double angle = 2 * PI * u(rng);
    const Transform place = trial % 3 != 2 ? Transform::identity() : Transform::rotation({30, 25, 10}, axis, angle);
    expect_rolled(poly, top, r, what, place);
  }
}

// The turned boss tilted off the world axes, by a hair and by random turns: the pieces still join the chain, and
// the corners stay the rolling ball's.
TEST(RoundCorner, ATiltedBossKeepsTheRollingBallsCorners) {
  const std::vector<Vec2> boss = turned({{20, 19}, {40, 19}, {40, 31}, {20, 31}}, {30, 25}, PI / 6);
  std::mt19937_64 rng(4242);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 10; ++trial) {
    const Vec3 axis{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
    // Tilts from 1e-9 rad to a whole turn.
    const double angle = trial < 5 ? std::pow(10.0, -9.0 + 1.5 * trial) : 2 * PI * u(rng);
    expect_rolled(boss, 20, 2, fmt::format("tilt {} about {}", angle, axis.debug()),
                  Transform::rotation({30, 25, 10}, axis, angle));
  }
}

// Bosses with reflex corners (air wedges of 90° and 115°): at a reflex corner the two walls' fillets meet where
// their cylinders cross (in the plane halving the corner; the ball there touches both walls and the plate and rolls
// no further), at each convex corner the ball turns. Along a wall the section's first moment about the wall is
// M = r³(5/6 − π/4) (as about the upright edge), so a fillet that runs to the halving plane of a corner whose air
// wedge is α loses M·cot(α/2) from its straight prism at that end.
// The stand on an anticlockwise polygon with reflex corners, its foot filleted by r: along each wall the
// spandrel, at each convex corner the turned piece, and at each reflex corner of air wedge α the fillets of the two
// walls cross on its bisector, each wall's end losing M·cot(α/2) (M the section's moment, as for the turn).
struct Cornered {
  double volume = 0;
  std::size_t convex = 0;
};
Cornered cornered(const std::vector<Vec2>& poly, double r) {
  const std::size_t n = poly.size();
  double area = 0, perimeter = 0, turning = 0, reflex = 0;
  std::size_t convex = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = poly[(i + n - 1) % n], b = poly[i], d = poly[(i + 1) % n];
    area += (b.x * d.y - d.x * b.y) / 2;
    perimeter += (d - b).length();
    // The turn at b, positive at a convex corner of the anticlockwise polygon.
    const Vec2 e = b - a, g = d - b;
    const double turn = std::atan2(e.x * g.y - e.y * g.x, e.x * g.x + e.y * g.y);
    if (turn > 0) {
      turning += turn;
      ++convex;
    } else {
      reflex += 2 / std::tan((PI + turn) / 2);  // air wedge α = π − |turn|
    }
  }
  const double m = r * r * r * (5.0 / 6.0 - PI / 4.0);
  return {PLATE_X * PLATE_Y * 20 + area * (PRISM_TOP - 20) + perimeter * blend_fixture::spandrel(r) +
              m * (turning - reflex),
          convex};
}

TEST(RoundCorner, ReflexCornersMeetWhereTheFilletsCross) {
  struct Case {
    std::string name;
    std::vector<Vec2> poly;
    double r;
  };
  const std::vector<Case> cases{
      {"L", {{15, 15}, {45, 15}, {45, 25}, {28, 25}, {28, 38}, {15, 38}}, 2},
      {"T", {{12, 12}, {48, 12}, {48, 20}, {34, 20}, {34, 40}, {26, 40}, {26, 20}, {12, 20}}, 1.5},
      {"arrow", {{15, 20}, {40, 15}, {45, 30}, {30, 26}, {20, 38}}, 1.2},
  };
  for (const auto& c : cases) {
    const Stand s = stand(c.poly, 20);
    const auto f = cadkernel::ops::blend::fillet(s.body, s.feet, c.r);
    ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
    const Cornered want = cornered(c.poly, c.r);
    cadkernel::support::expect_volume(*f, want.volume, c.name);
    std::size_t tori = 0;
    for (const auto& face : f->faces) tori += face.surface.as<Surface::Torus>() ? 1 : 0;
    // One torus per convex corner, none at the reflex ones.
    EXPECT_EQ(tori, want.convex) << c.name;
  }
}

// A notch of random width cut into a block's side, its tip a reflex corner of air wedge α from 20° to 170°, the
// block turned in the plate's plane by a random angle; the foot chain filleted in list order and reversed. Near an
// acute tip the fillet of the wall taken second must still run on into the corner the first has filled.
TEST(RoundCorner, NotchesOfEveryReflexAngle) {
  std::mt19937_64 rng(20270101);
  std::uniform_real_distribution<double> u(0, 1);
  for (int trial = 0; trial < 16; ++trial) {
    const double alpha = (20 + 150 * trial / 15.0 + 4 * (u(rng) - 0.5)) * PI / 180;
    const double half = std::min(12.0, 17 * std::tan(alpha / 2)) * (0.55 + 0.45 * u(rng));
    const double depth = half / std::tan(alpha / 2), r = 0.5 + 1.5 * u(rng);
    const std::vector<Vec2> poly = turned(
        {{15, 15}, {45, 15}, {45, 35}, {30 + half, 35}, {30, 35 - depth}, {30 - half, 35}, {15, 35}}, {30, 25},
        0.3 * (u(rng) - 0.5));
    const Stand s = stand(poly, 20);
    const Cornered want = cornered(poly, r);
    for (const bool reversed : {false, true}) {
      const std::string what = fmt::format("trial {}: wedge {:.2f}°, half width {:.3f}, r {:.3f}{}", trial,
                                           alpha * 180 / PI, half, r, reversed ? ", reversed" : "");
      std::vector<std::size_t> feet = s.feet;
      if (reversed) std::reverse(feet.begin(), feet.end());
      const auto f = cadkernel::ops::blend::fillet(s.body, feet, r);
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want.volume, what);
    }
  }
}

// The reported acute notch: 60° at its tip, r 1, filled to the corner.
TEST(RoundCorner, ASixtyDegreeNotchIsFilledToItsTip) {
  const std::vector<Vec2> poly{{15, 15}, {45, 15}, {45, 35}, {36, 35}, {30, 24.607695}, {24, 35}, {15, 35}};
  const Stand s = stand(poly, 20);
  for (const bool reversed : {false, true}) {
    std::vector<std::size_t> feet = s.feet;
    if (reversed) std::reverse(feet.begin(), feet.end());
    const auto f = cadkernel::ops::blend::fillet(s.body, feet, 1.0);
    ASSERT_TRUE(f.has_value()) << f.error().display();
    cadkernel::support::expect_volume(*f, cornered(poly, 1.0).volume, reversed ? "reversed" : "in order");
    // Sampled beside the tip, where the fillets of the two walls cross: filled exactly where either wall's
    // section reaches, the notch's air elsewhere.
    const auto index = cadkernel::query::SolidIndex::new_(*f);
    const Vec2 tip = poly[4];
    std::mt19937_64 rng(60);
    std::uniform_real_distribution<double> ux(28, 32), uy(24.3, 28), uz(20.001, 21.2);
    int wrong = 0;
    for (int i = 0; i < 4000; ++i) {
      const Vec3 p{ux(rng), uy(rng), uz(rng)};
      bool air = true, filled = false;
      for (const Vec2 q : {poly[3], poly[5]}) {
        const Vec2 d = (q - tip) / (q - tip).length();
        const double off = d.cross(Vec2{p.x, p.y} - tip) * (q.x > tip.x ? 1 : -1);  // > 0 on the notch's side
        air = air && off > 0;
        filled = filled || in_section(std::abs(off), p.z - 20, 1.0);
      }
      const bool solid = index.classify(p) != Loc::Out;
      if (solid != (!air || filled)) ++wrong;
    }
    EXPECT_EQ(wrong, 0) << (reversed ? "reversed" : "in order");
  }
}

// The stand on the polygon placed, its boss's upright edges rounded by r2 first, then the foot chain (walls and
// the arcs at the foot of the rounded edges) filleted by r; in the list order given or reversed. Returns the
// foot fillet (or the failure) and its edge count.
struct RoundedFoot {
  cadkernel::Result<Solid> body;
  std::size_t feet = 0;
};
RoundedFoot rounded_foot(const std::vector<Vec2>& poly, double r2, double r, bool reversed, const Transform& place) {
  const Stand s = stand(poly, 20);
  std::vector<std::size_t> ups;
  for (std::size_t i = 0; i < s.body.edges.size(); ++i) {
    const Vec3 a = s.body.vertices[s.body.edges[i].v0], b = s.body.vertices[s.body.edges[i].v1];
    if (std::hypot(a.x - b.x, a.y - b.y) < 1e-9 && std::min(a.z, b.z) > 19 && std::max(a.z, b.z) > PRISM_TOP - 1e-9)
      ups.push_back(i);
  }
  EXPECT_EQ(ups.size(), poly.size());
  const auto rounded = cadkernel::ops::blend::fillet(s.body.transformed(place), ups, r2);
  if (!rounded) return {std::unexpected(rounded.error()), 0};
  // The foot chain: every edge on the plate's top (placed), inside its border.
  const Transform back = place.inverse();
  std::vector<std::size_t> feet;
  for (std::size_t i = 0; i < rounded->edges.size(); ++i) {
    const auto& e = rounded->edges[i];
    bool on = true;
    for (const double t : {e.t0, 0.5 * (e.t0 + e.t1), e.t1}) {
      const Vec3 p = back.apply(e.curve.eval(t));
      on = on && std::abs(p.z - 20) < 1e-7 && p.x > 1e-6 && p.x < PLATE_X - 1e-6 && p.y > 1e-6 && p.y < PLATE_Y - 1e-6;
    }
    if (on) feet.push_back(i);
  }
  if (reversed) std::reverse(feet.begin(), feet.end());
  return {cadkernel::ops::blend::fillet(*rounded, feet, r), feet.size()};
}

// A convex boss with rounded upright edges: the foot fillet runs along each wall and round each rounded edge, where
// its section (the spandrel, standing r2 off the axis) is turned about the edge's axis: by Pappus each corner of
// turn φ adds φ·(r2·S + M), S the spandrel's area and M its first moment about its own inner side.
double rounded_foot_volume(const std::vector<Vec2>& poly, double r2, double r) {
  double area = 0, perimeter = 0, cut = 0;
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = poly[(i + n - 1) % n], b = poly[i], d = poly[(i + 1) % n];
    area += (b.x * d.y - d.x * b.y) / 2;
    perimeter += (d - b).length();
    const Vec2 e = (b - a) / (b - a).length(), g = (d - b) / (d - b).length();
    const double phi = std::atan2(e.x * g.y - e.y * g.x, e.x * g.x + e.y * g.y);
    // The corner rounded by r2 loses r2²(tan(φ/2) − φ/2) of its area and 2·r2·tan(φ/2) of its outline gives way to
    // an arc of r2·φ.
    cut += r2 * r2 * (std::tan(phi / 2) - phi / 2);
    perimeter += r2 * phi - 2 * r2 * std::tan(phi / 2);
  }
  const double s = blend_fixture::spandrel(r), m = r * r * r * (5.0 / 6.0 - PI / 4.0);
  // The turns sum to 2π round a convex polygon; the straight runs are the outline less the arcs.
  return PLATE_X * PLATE_Y * 20 + (area - cut) * (PRISM_TOP - 20) + (perimeter - 2 * PI * r2) * s +
         2 * PI * (r2 * s + m);
}

TEST(RoundCorner, TheFootOfARoundedBossRollsRoundItsArcs) {
  const std::vector<Vec2> square{{20, 15}, {35, 15}, {35, 30}, {20, 30}};
  const std::vector<Vec2> boss = turned({{20, 19}, {40, 19}, {40, 31}, {20, 31}}, {30, 25}, PI / 6);
  const std::vector<Vec2> triangle{{14, 15}, {34, 15}, {34, 15 + 20 / std::sqrt(3.0)}};
  struct Case {
    std::string name;
    const std::vector<Vec2>& poly;
    double r2, r;
  };
  const std::vector<Case> cases{
      {"square, r2 = r", square, 2, 2},        {"square, r2 > r", square, 3, 1},
      {"square, r2 < r", square, 0.5, 2},      {"turned boss", boss, 2, 2},
      {"30-60-90 triangle", triangle, 1, 1.5},
  };
  std::mt19937_64 rng(808);
  std::uniform_real_distribution<double> u(0, 1);
  for (const auto& c : cases)
    for (const bool reversed : {false, true}) {
      const std::string what = fmt::format("{}{}", c.name, reversed ? ", reversed" : "");
      const auto f = rounded_foot(c.poly, c.r2, c.r, reversed, Transform::identity());
      ASSERT_TRUE(f.body.has_value()) << what << ": " << f.body.error().display();
      EXPECT_EQ(f.feet, 2 * c.poly.size()) << what;
      cadkernel::support::expect_volume(*f.body, rounded_foot_volume(c.poly, c.r2, c.r), what);
      // Tilted off the world axes.
      const Vec3 axis{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
      const Transform place = Transform::rotation({30, 25, 10}, axis, 2 * PI * u(rng));
      const auto g = rounded_foot(c.poly, c.r2, c.r, reversed, place);
      ASSERT_TRUE(g.body.has_value()) << what << ", tilted: " << g.body.error().display();
      cadkernel::support::expect_volume(*g.body, rounded_foot_volume(c.poly, c.r2, c.r), what + ", tilted");
    }
}
// The upright edges listed with the foot in one call: they are rounded by the same radius and the ball rolls
// round them, as when they are rounded first; the edges in any order, the stand tilted or not.
TEST(RoundCorner, UprightEdgesFilletedWithTheFootAreRolledRound) {
  const std::vector<Vec2> square{{20, 15}, {35, 15}, {35, 30}, {20, 30}};
  const std::vector<Vec2> boss = turned({{20, 19}, {40, 19}, {40, 31}, {20, 31}}, {30, 25}, PI / 6);
  const std::vector<Vec2> pentagon{{15, 15}, {40, 15}, {45, 23.660254}, {30, 35}, {15, 30}};
  std::mt19937_64 rng(1717);
  std::uniform_real_distribution<double> u(0, 1);
  for (const auto& [name, poly, r] : {std::tuple{"square", square, 2.0}, std::tuple{"turned boss", boss, 2.0},
                                      std::tuple{"pentagon", pentagon, 1.25}}) {
    const Stand s = stand(poly, 20);
    std::vector<std::size_t> ups;
    for (std::size_t i = 0; i < s.body.edges.size(); ++i) {
      const Vec3 a = s.body.vertices[s.body.edges[i].v0], b = s.body.vertices[s.body.edges[i].v1];
      if (std::hypot(a.x - b.x, a.y - b.y) < 1e-9 && std::min(a.z, b.z) > 19) ups.push_back(i);
    }
    ASSERT_EQ(ups.size(), poly.size()) << name;
    for (int order = 0; order < 3; ++order) {
      std::vector<std::size_t> all = order == 1 ? ups : s.feet;
      all.insert(all.end(), order == 1 ? s.feet.begin() : ups.begin(), order == 1 ? s.feet.end() : ups.end());
      if (order == 2) std::shuffle(all.begin(), all.end(), rng);
      const Transform place = order == 2 ? Transform::rotation({30, 25, 10}, {u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5},
                                                               2 * PI * u(rng))
                                         : Transform::identity();
      const std::string what = fmt::format("{}, order {}", name, order);
      const auto f = cadkernel::ops::blend::fillet(s.body.transformed(place), all, r);
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, rounded_foot_volume(poly, r, r), what);
      // Per corner a cylinder up the edge and a torus round its foot, per wall a cylinder.
      std::size_t tori = 0, cylinders = 0;
      for (const auto& face : f->faces) {
        tori += face.surface.as<Surface::Torus>() ? 1 : 0;
        cylinders += face.surface.as<Surface::Cylinder>() ? 1 : 0;
      }
      EXPECT_EQ(tori, poly.size()) << what;
      EXPECT_EQ(cylinders, 2 * poly.size()) << what;
    }
  }
}
// Chamfers of the feet: along each wall a triangle of legs d, d²/2 per length; at a convex corner of turn φ the two
// chamfer planes run on past the vertex until they meet over the bisector, a pyramid on the kite between the
// walls' normals whose section at height h has area (d − h)²·tan(φ/2), so d³·tan(φ/2)/3.
TEST(RoundCorner, ChamferedFeetMeetInHipsRoundTheCorners) {
  struct Case {
    std::string name;
    std::vector<Vec2> poly;
    double top, d;
  };
  const std::vector<Case> cases{
      {"square", {{20, 15}, {35, 15}, {35, 30}, {20, 30}}, 20, 2},
      {"turned boss", turned({{20, 19}, {40, 19}, {40, 31}, {20, 31}}, {30, 25}, PI / 6), 20, 2},
      {"30-60-90 triangle", {{14, 15}, {14 + 20, 15}, {14 + 20, 15 + 20 / std::sqrt(3.0)}}, 20, 1.5},
      {"hexagon", turned({{40, 25}, {35, 33.660254}, {25, 33.660254}, {20, 25}, {25, 16.339746}, {35, 16.339746}},
                         {30, 25}, 0.3),
       20, 2},
      {"pentagon", {{15, 15}, {40, 15}, {45, 23.660254}, {30, 35}, {15, 30}}, 20, 1},
      {"square on a 1 mm plate", {{20, 15}, {35, 15}, {35, 30}, {20, 30}}, 1, 2},
  };
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(0, 1);
  for (const auto& c : cases) {
    const std::size_t n = c.poly.size();
    double area = 0, perimeter = 0, hips = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = c.poly[(i + n - 1) % n], b = c.poly[i], e = c.poly[(i + 1) % n];
      area += (b.x * e.y - e.x * b.y) / 2;
      perimeter += (e - b).length();
      const Vec2 g = b - a, k = e - b;
      hips += std::tan(std::atan2(g.x * k.y - g.y * k.x, g.x * k.x + g.y * k.y) / 2);
    }
    const double want = PLATE_X * PLATE_Y * c.top + area * (PRISM_TOP - c.top) + perimeter * c.d * c.d / 2 +
                        hips * c.d * c.d * c.d / 3;
    const Stand s = stand(c.poly, c.top);
    for (const bool tilted : {false, true}) {
      const std::string what = fmt::format("{}{}", c.name, tilted ? ", tilted" : "");
      const Vec3 axis{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
      const double angle = 2 * PI * u(rng);
      const Transform place = tilted ? Transform::rotation({30, 25, 10}, axis, angle) : Transform::identity();
      const auto f = cadkernel::ops::blend::chamfer(s.body.transformed(place), s.feet, c.d);
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      // The plate's six faces, the walls and top, and one chamfer face per wall running on into both hips.
      EXPECT_EQ(f->faces.size(), 7 + 2 * n) << what;
    }
  }
}
// The upright edges chamfered with the foot in one call: each corner (interior angle β, turn φ = π − β) loses the
// triangle d²·sin β / 2 of the boss's section and 2d − 2d·sin(β/2) of its outline, and becomes two corners turning
// φ/2 each, where the foot's chamfer planes meet in hips of d³·tan(φ/4)/3.
TEST(RoundCorner, UprightEdgesChamferedWithTheFootMeetInHips) {
  const std::vector<Vec2> square{{20, 15}, {35, 15}, {35, 30}, {20, 30}};
  const std::vector<Vec2> boss = turned({{20, 19}, {40, 19}, {40, 31}, {20, 31}}, {30, 25}, PI / 6);
  const std::vector<Vec2> pentagon{{15, 15}, {40, 15}, {45, 23.660254}, {30, 35}, {15, 30}};
  std::mt19937_64 rng(2323);
  std::uniform_real_distribution<double> u(0, 1);
  for (const auto& [name, poly, d] : {std::tuple{"square", square, 2.0}, std::tuple{"turned boss", boss, 1.5},
                                      std::tuple{"pentagon", pentagon, 1.0}}) {
    const std::size_t n = poly.size();
    double area = 0, perimeter = 0, hips = 0;
    for (std::size_t i = 0; i < n; ++i) {
      const Vec2 a = poly[(i + n - 1) % n], b = poly[i], e = poly[(i + 1) % n];
      area += (b.x * e.y - e.x * b.y) / 2;
      perimeter += (e - b).length();
      const Vec2 g = b - a, k = e - b;
      const double phi = std::atan2(g.x * k.y - g.y * k.x, g.x * k.x + g.y * k.y), beta = PI - phi;
      area -= d * d * std::sin(beta) / 2;
      perimeter -= 2 * d - 2 * d * std::sin(beta / 2);
      hips += 2 * std::tan(phi / 4);
    }
    const double want = PLATE_X * PLATE_Y * 20 + area * (PRISM_TOP - 20) + perimeter * d * d / 2 + hips * d * d * d / 3;
    const Stand s = stand(poly, 20);
    std::vector<std::size_t> all = s.feet;
    for (std::size_t i = 0; i < s.body.edges.size(); ++i) {
      const Vec3 a = s.body.vertices[s.body.edges[i].v0], b = s.body.vertices[s.body.edges[i].v1];
      if (std::hypot(a.x - b.x, a.y - b.y) < 1e-9 && std::min(a.z, b.z) > 19) all.push_back(i);
    }
    ASSERT_EQ(all.size(), 2 * n) << name;
    for (int order = 0; order < 2; ++order) {
      if (order == 1) std::shuffle(all.begin(), all.end(), rng);
      const Vec3 axis{u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5};
      const Transform place =
          order == 1 ? Transform::rotation({30, 25, 10}, axis, 2 * PI * u(rng)) : Transform::identity();
      const std::string what = fmt::format("{}, order {}", name, order);
      const auto f = cadkernel::ops::blend::chamfer(s.body.transformed(place), all, d);
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      // The plate's six faces, the boss's top, its n walls and n bevels, and a chamfer face along each.
      EXPECT_EQ(f->faces.size(), 7 + 4 * n) << what;
    }
  }
}
}  // namespace


// A lone foot edge filleted, the boss's walls at each of its ends turning off at a convex corner by φ: the fillet
// is the straight piece, ending square at each corner and, where the next wall leans back over it (φ < 90°), cut
// flush with that wall, which takes M·cot φ off that end (M the section's moment about the wall, as for the turn);
// it never stands out past the boss's end. The edge runs from poly[0] to poly[1].
TEST(RoundCorner, ALoneFootFilletEndsAtTheBosssCorners) {
  struct Case {
    std::string name;
    std::vector<Vec2> poly;
    double r;
  };
  const std::vector<Case> cases{
      {"square", {{15, 15}, {45, 15}, {45, 35}, {15, 35}}, 2},
      {"narrowing", {{15, 15}, {45, 15}, {38, 35}, {22, 35}}, 1.5},
      {"widening", {{15, 15}, {45, 15}, {52, 35}, {8, 35}}, 1.5},
      {"mixed", {{15, 15}, {45, 15}, {50, 35}, {20, 35}}, 1.2},
  };
  for (const auto& c : cases) {
    const Stand s = stand(c.poly, 20);
    std::optional<std::size_t> lone;
    for (const std::size_t e : s.feet) {
      const Vec3 a = s.body.vertices[s.body.edges[e].v0], b = s.body.vertices[s.body.edges[e].v1];
      if (std::abs(a.y - 15) < 1e-9 && std::abs(b.y - 15) < 1e-9) lone = e;
    }
    ASSERT_TRUE(lone) << c.name;
    const auto f = cadkernel::ops::blend::fillet(s.body, std::vector<std::size_t>{*lone}, c.r);
    ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
    const std::size_t n = c.poly.size();
    double area = 0;
    for (std::size_t i = 0; i < n; ++i) area += c.poly[i].cross(c.poly[(i + 1) % n]) / 2;
    const double m = c.r * c.r * c.r * (5.0 / 6.0 - PI / 4.0);
    const Vec2 e = c.poly[1] - c.poly[0];
    double ends = 0;
    // The turn off the edge at each end: at poly[1] onto poly[2], at poly[0] from poly[n-1].
    for (const Vec2 g : {c.poly[2] - c.poly[1], c.poly[0] - c.poly[n - 1]}) {
      const double phi = std::atan2(std::abs(e.cross(g)), e.dot(g));
      ends += m * std::max(0.0, 1 / std::tan(phi));
    }
    const double want =
        PLATE_X * PLATE_Y * 20 + area * (PRISM_TOP - 20) + e.length() * blend_fixture::spandrel(c.r) - ends;
    cadkernel::support::expect_volume(*f, want, c.name);
    // Nothing of the fillet stands past the ends of the boss's wall: air just beyond each, within the section.
    const auto index = cadkernel::query::SolidIndex::new_(*f);
    for (const double x : {c.poly[0].x - 0.05 * c.r, c.poly[1].x + 0.05 * c.r})
      EXPECT_EQ(index.classify({x, 15 - c.r / 4, 20 + c.r / 8}), Loc::Out) << c.name << " past x " << x;
  }
}

// Part of the foot chain filleted: the listed walls poly[0] → poly[k] roll round the corners between them and end
// at the boss's corners as a lone fillet does; tilted stands keep the volume.
TEST(RoundCorner, APartOfTheFootChainEndsAtTheBosssCorners) {
  struct Case {
    std::string name;
    std::vector<Vec2> poly;
    std::size_t listed;
    double r;
    bool tilted;
  };
  const std::vector<Case> cases{
      {"two of a square", {{15, 15}, {45, 15}, {45, 35}, {15, 35}}, 2, 2, false},
      {"three of a pentagon", {{18, 14}, {42, 16}, {48, 30}, {30, 40}, {12, 30}}, 3, 1.5, false},
      {"two of a trapezoid, tilted", {{15, 15}, {45, 15}, {38, 35}, {8, 35}}, 2, 1.2, true},
      {"one of a pentagon, tilted", {{18, 14}, {42, 16}, {48, 30}, {30, 40}, {12, 30}}, 1, 1.5, true},
  };
  const auto angle = [](Vec2 e, Vec2 g) { return std::atan2(std::abs(e.cross(g)), e.dot(g)); };
  for (const auto& c : cases) {
    const Stand s = stand(c.poly, 20);
    const std::size_t n = c.poly.size();
    std::vector<std::size_t> listed;
    for (std::size_t i = 0; i < c.listed; ++i)
      for (const std::size_t e : s.feet) {
        const Vec3 a = s.body.vertices[s.body.edges[e].v0], b = s.body.vertices[s.body.edges[e].v1];
        const Vec2 p = c.poly[i], q = c.poly[i + 1];
        const auto at = [](Vec3 v, Vec2 w) { return std::hypot(v.x - w.x, v.y - w.y) < 1e-9; };
        if ((at(a, p) && at(b, q)) || (at(a, q) && at(b, p))) listed.push_back(e);
      }
    ASSERT_EQ(listed.size(), c.listed) << c.name;
    const Transform place =
        c.tilted ? Transform::rotation({30, 25, 10}, Vec3{0.3, -0.7, 0.2}, 0.9) : Transform::identity();
    const auto f = cadkernel::ops::blend::fillet(s.body.transformed(place), listed, c.r);
    ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
    double area = 0, length = 0, turning = 0;
    for (std::size_t i = 0; i < n; ++i) area += c.poly[i].cross(c.poly[(i + 1) % n]) / 2;
    for (std::size_t i = 0; i < c.listed; ++i) length += (c.poly[i + 1] - c.poly[i]).length();
    for (std::size_t i = 1; i < c.listed; ++i) turning += angle(c.poly[i] - c.poly[i - 1], c.poly[i + 1] - c.poly[i]);
    const double m = c.r * c.r * c.r * (5.0 / 6.0 - PI / 4.0);
    const double first = angle(c.poly[1] - c.poly[0], c.poly[0] - c.poly[n - 1]);
    const double last = angle(c.poly[c.listed] - c.poly[c.listed - 1], c.poly[(c.listed + 1) % n] - c.poly[c.listed]);
    const double ends = m * (std::max(0.0, 1 / std::tan(first)) + std::max(0.0, 1 / std::tan(last)));
    const double want = PLATE_X * PLATE_Y * 20 + area * (PRISM_TOP - 20) + length * blend_fixture::spandrel(c.r) +
                        m * turning - ends;
    cadkernel::support::expect_volume(*f, want, c.name);
  }
}

// Any of the boss's upright edges listed with its whole foot, and a round boss's foot and rim beside it: each
// listed upright is blended first and the foot's blend goes round it, each unlisted one is turned round. Fillets
// of r: along a wall S per length, a listed right-angled corner loses S of the boss's section and 2r of its
// outline and adds π/2·(r·S + M) (its arc turned), an unlisted one π/2·M (the horn torus); the round boss's foot
// adds 2π·(R·S + M), its rim loses 2π·(R·S − M). Chamfers of d: d²/2 per length, a listed corner loses d²/2 of the
// section and (2 − √2)·d of the outline and adds two hips of tan(π/8)·d³/3, an unlisted one a hip of d³/3; the
// foot's cone adds 2π·(R + d/3)·d²/2, the rim's takes 2π·(R − d/3)·d²/2. The edges in list order, reversed and
// shuffled.
TEST(RoundCorner, AnyUprightsListedWithTheFootAreBlendedFirst) {
  const std::vector<Vec2> square{{20, 15}, {35, 15}, {35, 30}, {20, 30}};
  // The round boss: radius R about (48, 38), from the plate's top to z = 30.
  const double R = 5, rim = 30;
  struct Case {
    std::string name;
    std::vector<bool> rounded;  // per corner of the square
    bool foot, rim;             // the round boss's foot and rim listed
  };
  const std::vector<Case> cases{
      {"one upright", {true, false, false, false}, false, false},
      {"two adjacent", {true, true, false, false}, false, false},
      {"two opposite", {true, false, true, false}, false, false},
      {"three", {false, true, true, true}, false, false},
      {"all four and the round foot", {true, true, true, true}, true, false},
      {"one, the round foot and rim", {false, false, true, false}, true, true},
      {"none, the round rim", {false, false, false, false}, false, true},
  };
  const Stand st = stand(square, 20);
  const auto round_boss = cadkernel::ops::primitives::make_cylinder(Frame{{48, 38, 12}}, R, rim - 12);
  ASSERT_TRUE(round_boss.has_value());
  const auto body = cadkernel::ops::boolean::union_(st.body, *round_boss);
  ASSERT_TRUE(body.has_value());
  std::mt19937_64 rng(4141);
  for (const bool fillet : {true, false}) {
    const double r = fillet ? 2 : 1.5;
    const double s = fillet ? blend_fixture::spandrel(r) : r * r / 2, m = r * r * r * (5.0 / 6.0 - PI / 4.0);
    for (const auto& c : cases) {
      std::vector<std::size_t> listed;
      double want = PLATE_X * PLATE_Y * 20 + 15.0 * 15.0 * (PRISM_TOP - 20) + PI * R * R * (rim - 20);
      double perimeter = 60;
      for (std::size_t i = 0; i < 4; ++i) {
        const Vec2 p = square[i];
        if (!c.rounded[i]) {
          want += fillet ? PI / 2 * m : r * r * r / 3;
          continue;
        }
        for (std::size_t e = 0; e < body->edges.size(); ++e) {
          const Vec3 a = body->vertices[body->edges[e].v0], b = body->vertices[body->edges[e].v1];
          if (std::hypot(a.x - p.x, a.y - p.y) < 1e-9 && std::hypot(b.x - p.x, b.y - p.y) < 1e-9) listed.push_back(e);
        }
        want -= s * (PRISM_TOP - 20);
        perimeter -= fillet ? 2 * r : (2 - std::sqrt(2.0)) * r;
        want += fillet ? PI / 2 * (r * s + m) : 2 * std::tan(PI / 8) * r * r * r / 3;
      }
      want += perimeter * s;
      for (std::size_t e = 0; e < body->edges.size(); ++e) {
        const Vec3 a = body->vertices[body->edges[e].v0];
        const bool round = std::abs(std::hypot(a.x - 48, a.y - 38) - R) < 1e-9 &&
                           body->edges[e].curve.as<cadkernel::geom::curve::Curve::Circle>();
        if (round && c.foot && std::abs(a.z - 20) < 1e-9) listed.push_back(e);
        if (round && c.rim && std::abs(a.z - rim) < 1e-9) listed.push_back(e);
      }
      if (c.foot) want += fillet ? 2 * PI * (R * s + m) : 2 * PI * (R + r / 3) * s;
      if (c.rim) want -= fillet ? 2 * PI * (R * s - m) : 2 * PI * (R - r / 3) * s;
      listed.insert(listed.end(), st.feet.begin(), st.feet.end());
      std::vector<std::size_t> back(listed.rbegin(), listed.rend()), mixed = listed;
      std::shuffle(mixed.begin(), mixed.end(), rng);
      for (const auto& [edges, how] : {std::pair{listed, "in order"}, std::pair{back, "reversed"},
                                       std::pair{mixed, "shuffled"}}) {
        const std::string what = fmt::format("{} of {}, {}", fillet ? "fillet" : "chamfer", c.name, how);
        const auto f = fillet ? cadkernel::ops::blend::fillet(*body, edges, r)
                              : cadkernel::ops::blend::chamfer(*body, edges, r);
        ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
        cadkernel::support::expect_volume(*f, want, what);
      }
    }
  }
}
// A square boss whose +x side bulges out as an arc about (cx, 22.5): the ball rolls along the line walls (S per
// length), round the arc (2α·(ρ·S + M), ρ its radius and 2α its angle) and turns about each upright edge by the
// angle φ between the walls' normals there (φ·M), line to arc included. Blends this turn is not built for are
// refused with the sentence that says why.
TEST(RoundCorner, TheBallTurnsWhereALineWallMeetsAnArcWall) {
  const double r = 1.5, s = blend_fixture::spandrel(r), m = r * r * r * (5.0 / 6.0 - PI / 4.0);
  const std::string refused = "the corner where they turn round an edge beside a curved wall is not supported";
  for (const double cx : {30.0, 25.0}) {
    const double rho = std::hypot(35 - cx, 7.5), alpha = std::atan2(7.5, 35 - cx);
    std::vector<Seg2> outline{Seg2::line({20, 15}, {35, 15}), Seg2::arc({cx, 22.5}, rho, -alpha, 2 * alpha),
                              Seg2::line({35, 30}, {20, 30}), Seg2::line({20, 30}, {20, 15})};
    const auto prism = cadkernel::ops::sweep::extrude(*Profile::new_(Frame{{0, 0, 12}}, outline, {}), PRISM_TOP - 12);
    ASSERT_TRUE(prism.has_value()) << prism.error().display();
    const Solid body = *cadkernel::ops::boolean::union_(blend_fixture::box({0, 0, 0}, {PLATE_X, PLATE_Y, 20}), *prism);
    std::vector<std::size_t> feet, ups;
    for (std::size_t i = 0; i < body.edges.size(); ++i) {
      const auto& e = body.edges[i];
      const Vec3 a = body.vertices[e.v0], b = body.vertices[e.v1], mid = e.curve.eval(0.5 * (e.t0 + e.t1));
      const bool inner = mid.x > 1e-6 && mid.x < PLATE_X - 1e-6 && mid.y > 1e-6 && mid.y < PLATE_Y - 1e-6;
      if (std::abs(a.z - 20) < 1e-9 && std::abs(mid.z - 20) < 1e-9 && inner) feet.push_back(i);
      if (std::hypot(a.x - b.x, a.y - b.y) < 1e-9 && std::min(a.z, b.z) > 19 && a.z != b.z) ups.push_back(i);
    }
    ASSERT_EQ(feet.size(), 4u);
    ASSERT_EQ(ups.size(), 4u);
    // At each end of the arc the walls' normals turn by the arc's tangent off the line's.
    const double phi = PI / 2 - alpha;
    const double area = 225 + rho * rho * (2 * alpha - std::sin(2 * alpha)) / 2;
    const double want = PLATE_X * PLATE_Y * 20 + area * (PRISM_TOP - 20) + 45 * s + 2 * alpha * (rho * s + m) +
                        (PI + 2 * phi) * m;
    const std::string what = fmt::format("arc about x = {}", cx);
    std::vector<std::size_t> back(feet.rbegin(), feet.rend());
    for (const auto& edges : {feet, back}) {
      const auto f = cadkernel::ops::blend::fillet(body, edges, r);
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      // Plate 6, the boss's top and 4 walls, per foot edge its fillet and per corner its torus.
      EXPECT_EQ(f->faces.size(), 11 + 8) << what;
    }
    const Transform place = Transform::rotation({30, 25, 10}, Vec3{0.4, -0.2, 0.9}, 1.1);
    const auto t = cadkernel::ops::blend::fillet(body.transformed(place), feet, r);
    ASSERT_TRUE(t.has_value()) << what << ", tilted: " << t.error().display();
    cadkernel::support::expect_volume(*t, want, what + ", tilted");
    std::vector<std::size_t> all = feet;
    all.insert(all.end(), ups.begin(), ups.end());
    for (const auto& f : {cadkernel::ops::blend::fillet(body, all, r), cadkernel::ops::blend::chamfer(body, feet, r)}) {
      ASSERT_FALSE(f.has_value()) << what << ": a body of " << cadkernel::support::volume(*f);
      EXPECT_NE(f.error().message().find(refused), std::string::npos) << what << ": " << f.error().display();
    }
  }
}
