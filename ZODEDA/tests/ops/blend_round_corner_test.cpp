// Concave fillets round the foot of a prism standing on a plate: along each wall the ball leaves (1 − π/4)·r² per
// length; where the chain turns round one of the prism's upright edges it leaves the section revolved about that
// edge, a horn torus piece. Closed forms derived here, checked by sampling, against the kernel's bodies.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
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

// The rolling-ball fillet of the stand: valid, of the closed form's volume, one cylinder per wall and one horn
// torus per turn, each about its upright edge, and nothing else new.
void expect_rolled(const std::vector<Vec2>& poly, double top, double r, const std::string& what) {
  const Stand s = stand(poly, top);
  const auto f = cadkernel::ops::blend::fillet(s.body, s.feet, r);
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
    EXPECT_NEAR(std::abs(t->f.z.z), 1, 1e-12) << what;
    double nearest = INFINITY;
    for (const Vec2 p : poly) nearest = std::min(nearest, t->f.o.distance({p.x, p.y, top + r}));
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
    if (trial % 3 != 2) {
      expect_rolled(poly, top, r, what);
      continue;
    }
    // Every third stand tilted about a random axis: where the turns' pieces do not join there, the fillet is
    // still made, valid, with the straight tools run past the turns.
    const Transform place =
        Transform::rotation({30, 25, 10}, {u(rng) - 0.5, u(rng) - 0.5, u(rng) - 0.5}, 2 * PI * u(rng));
    const Stand s = stand(poly, top);
    const auto f = cadkernel::ops::blend::fillet(s.body.transformed(place), s.feet, r);
    ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
    cadkernel::support::expect_valid(*f, what);
  }
}

}  // namespace
