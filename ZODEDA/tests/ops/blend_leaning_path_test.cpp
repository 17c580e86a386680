// The ball of a foot fillet rolling round a leaning convex edge (a drafted boss's corner): its centre's path
// against the distances it must keep from the floor, the edge and the walls, found by brute force; the tube
// fitted about that path against the distance from the path, its bounds on the floor and the edge, its joins
// with the straight fillets and its area by quadrature of the exact tube.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "support/random.hpp"

namespace {

namespace leaning_path {

using cadkernel::math::PI;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::LeaningPath;
using cadkernel::support::random_uniform;

constexpr double DEG = PI / 180;

// A corner of a boss standing on the floor through the vertex: the floor's outward normal, the walls' plan
// normals turned from each other by the corner's outer angle, each wall leaning in (positive) or out.
struct Corner {
  std::string name;
  Vec3 vertex, up;
  Vec3 na, nb;        // the walls' outward normals
  Vec3 into_a;        // along the first wall's foot towards the vertex
  Vec3 away_b;        // along the second wall's foot away from the vertex
  Vec3 edge;          // a second point on the leaning edge, one unit over the floor
  double r;
};

// The corner in plan: the first wall's foot runs along +x into the origin, the boss on the side of −y; the second
// wall's foot leaves along the direction turned by the corner's outer angle. All of it placed by a rigid motion.
Corner corner(std::string name, double outer, double lean_a, double lean_b, double r, const Transform& place) {
  const Vec3 up{0, 0, 1};
  const Vec3 ma{0, 1, 0}, mb{std::sin(outer), std::cos(outer), 0};
  const Vec3 na = ma * std::cos(lean_a) + up * std::sin(lean_a), nb = mb * std::cos(lean_b) + up * std::sin(lean_b);
  // The edge's point at height 1: na·p = 0 and nb·p = 0 with p.z = 1, a 2 × 2 system in x and y.
  const double det = na.x * nb.y - na.y * nb.x;
  const double x = (-na.z * nb.y + nb.z * na.y) / det, y = (-na.x * nb.z + nb.x * na.z) / det;
  Corner c{std::move(name), {0, 0, 0}, up, na, nb, {1, 0, 0}, {std::cos(outer), -std::sin(outer), 0}, {x, y, 1}, r};
  c.vertex = place.apply(c.vertex);
  c.edge = place.apply(c.edge);
  for (Vec3* d : {&c.up, &c.na, &c.nb, &c.into_a, &c.away_b}) *d = place.apply_dir(*d);
  return c;
}

// Distance from q to the line through a and b.
double to_line(Vec3 q, Vec3 a, Vec3 b) {
  const Vec3 d = (b - a).unit();
  const Vec3 w = q - a;
  return (w - d * w.dot(d)).length();
}

// Distance from q to the boss's corner: the wedge under both walls (each plane through the vertex), the nearer of
// each wall's face (where the foot of q on its plane lies under the other wall) and the edge.
double to_wedge(const Corner& c, Vec3 q) {
  const Vec3 w = q - c.vertex;
  if (w.dot(c.na) <= 0 && w.dot(c.nb) <= 0) return 0;
  double best = to_line(q, c.vertex, c.edge);
  for (const auto& [n, m] : {std::pair{c.na, c.nb}, std::pair{c.nb, c.na}}) {
    const Vec3 foot = w - n * w.dot(n);
    if (foot.dot(m) <= 0) best = std::min(best, std::abs(w.dot(n)));
  }
  return best;
}

std::vector<Corner> corners() {
  std::vector<Corner> out{
      corner("square corner, both walls 5° in", PI / 2, 5 * DEG, 5 * DEG, 2, Transform::identity()),
      corner("square corner, both walls 10° out", PI / 2, -10 * DEG, -10 * DEG, 1.5, Transform::identity()),
      corner("square corner, one wall upright", PI / 2, 0, 8 * DEG, 2, Transform::identity()),
      corner("pentagon's corner, 7°", 2 * PI / 5, 7 * DEG, 7 * DEG, 1, Transform::identity()),
      corner("triangle's corner, 4° and 12° out", 2 * PI / 3, 4 * DEG, -12 * DEG, 2.5, Transform::identity()),
      corner("sharp corner, 15°", 2.6, 15 * DEG, 15 * DEG, 1.2, Transform::identity()),
      corner("blunt corner, 3°", 0.4, 3 * DEG, 3 * DEG, 2, Transform::identity()),
  };
  std::mt19937_64 rng(20270101);
  for (int i = 0; i < 24; ++i) {
    const auto lean = [&] {
      const double pick = random_uniform(rng, 0, 3);
      return pick < 0.5 ? 0.0 : random_uniform(rng, 1, 15) * DEG * (pick < 1.8 ? 1 : -1);
    };
    const double outer = random_uniform(rng, 0.3, 2.7);
    double la = lean(), lb = lean();
    if (la == 0 && lb == 0) la = 2 * DEG;
    const Transform place = Transform::rotation({random_uniform(rng, -50, 50), random_uniform(rng, -50, 50), 0},
                                                cadkernel::support::random_direction(rng),
                                                random_uniform(rng, -PI, PI));
    out.push_back(corner(fmt::format("seeded {}: outer {:.1f}°, leans {:.2f}° {:.2f}°", i, outer / DEG, la / DEG,
                                     lb / DEG),
                         outer, la, lb, random_uniform(rng, 0.5, 3), place));
  }
  return out;
}

// The ball all along the path rests on the floor and on the boss's corner (its nearest point there lies at r:
// touching, never cutting the walls); at its ends it sits on each straight fillet's centre line, running on
// along the wall's foot.
TEST(LeaningPath, TheBallTouchesTheFloorAndTheCornerAndJoinsBothWalls) {
  for (const Corner& c : corners()) {
    const auto p = cadkernel::ops::blend::leaning_path(c.vertex, c.up, c.na, c.nb, c.r);
    ASSERT_TRUE(p.has_value()) << c.name;
    ASSERT_LT(p->t0, p->t1) << c.name;
    for (int k = 0; k <= 200; ++k) {
      const double t = p->t0 + (p->t1 - p->t0) * k / 200.0;
      const Vec3 q = p->centre(t);
      EXPECT_NEAR((q - c.vertex).dot(c.up), c.r, 1e-12 * c.r + 1e-12) << c.name << " at " << t;
      EXPECT_NEAR(to_line(q, c.vertex, c.edge), c.r, 1e-9) << c.name << " at " << t;
      EXPECT_NEAR(to_wedge(c, q), c.r, 1e-9) << c.name << " at " << t;
      // The contacts: on the floor under the centre, on the edge's line, both r off.
      EXPECT_NEAR((p->on_floor(t) - c.vertex).dot(c.up), 0, 1e-9) << c.name;
      EXPECT_NEAR(p->on_floor(t).distance(q), c.r, 1e-9) << c.name;
      EXPECT_NEAR(to_line(p->on_edge(t), c.vertex, c.edge), 0, 1e-9) << c.name;
      EXPECT_NEAR(p->on_edge(t).distance(q), c.r, 1e-9) << c.name;
      EXPECT_GE((p->on_edge(t) - c.vertex).dot(c.up), -1e-12) << c.name << ": the contact under the floor";
      // The path's tangent is the centre's motion.
      const double h = 1e-6;
      const Vec3 moved = (p->centre(t + h) - p->centre(t - h)) / (2 * h);
      EXPECT_LT(moved.unit().distance(p->tangent(t)), 1e-7) << c.name;
    }
    // Each end on its wall's straight centre line (r over the floor, r off the wall), running on along its foot.
    const Vec3 a = p->centre(p->t0), b = p->centre(p->t1);
    EXPECT_NEAR((a - c.vertex).dot(c.na), c.r, 1e-9) << c.name;
    EXPECT_NEAR((b - c.vertex).dot(c.nb), c.r, 1e-9) << c.name;
    EXPECT_GT(p->tangent(p->t0).dot(c.into_a), 1 - 1e-12) << c.name;
    EXPECT_GT(p->tangent(p->t1).dot(c.away_b), 1 - 1e-12) << c.name;
    // Between them the ball has rolled past both walls' planes carried on beyond the edge, touching only the edge.
    const double mid = 0.5 * (p->t0 + p->t1);
    EXPECT_LT((p->centre(mid) - c.vertex).dot(c.na), c.r) << c.name;
    EXPECT_LT((p->centre(mid) - c.vertex).dot(c.nb), c.r) << c.name;
  }
}

// The contact on the edge runs along it one way and back: its height over the floor turns once at the fold and
// nowhere else, lowest there for an edge leaning into the boss, highest for one leaning out.
TEST(LeaningPath, TheContactOnTheEdgeTurnsBackOnlyAtTheFold) {
  for (const Corner& c : corners()) {
    const auto p = cadkernel::ops::blend::leaning_path(c.vertex, c.up, c.na, c.nb, c.r);
    ASSERT_TRUE(p.has_value()) << c.name;
    const auto height = [&](double t) { return (p->on_edge(t) - c.vertex).dot(c.up); };
    int turns = 0;
    double at = 0;
    const int n = 2000;
    for (int k = 1; k < n; ++k) {
      const double t0 = p->t0 + (p->t1 - p->t0) * (k - 1) / n, t1 = p->t0 + (p->t1 - p->t0) * k / n,
                   t2 = p->t0 + (p->t1 - p->t0) * (k + 1) / n;
      if ((height(t1) - height(t0)) * (height(t2) - height(t1)) < 0) ++turns, at = t1;
    }
    const auto fold = p->fold();
    EXPECT_EQ(turns, fold ? 1 : 0) << c.name;
    if (fold && turns == 1) {
      EXPECT_NEAR(*fold, at, 2 * (p->t1 - p->t0) / n) << c.name;
    }
    // A symmetric corner folds in its middle, at the edge's height r (1 − sin α), α its lean off upright.
    if (c.na.dot(c.up) == c.nb.dot(c.up) && fold) {
      const double sin_lean = to_line(c.vertex + c.up, c.vertex, c.edge);
      EXPECT_NEAR(height(*fold), c.r * (1 - std::copysign(sin_lean, c.na.dot(c.up))), 1e-9) << c.name;
      EXPECT_NEAR(*fold, 0.5 * (p->t0 + p->t1), 1e-9) << c.name;
    }
  }
}

TEST(LeaningPath, NoneWhereTheBallTurnsOnACircleOrNoCornerTurns) {
  const Vec3 up{0, 0, 1};
  // Upright walls: the edge stands square to the floor.
  EXPECT_FALSE(cadkernel::ops::blend::leaning_path({}, up, {0, 1, 0}, {1, 0, 0}, 2).has_value());
  // Parallel walls meet in no edge.
  const Vec3 n = Vec3{0, 1, 0.1}.unit();
  EXPECT_FALSE(cadkernel::ops::blend::leaning_path({}, up, n, n, 2).has_value());
  // No size.
  EXPECT_FALSE(cadkernel::ops::blend::leaning_path({}, up, Vec3{0, 1, 0.1}.unit(), {1, 0, 0}, 0).has_value());
  EXPECT_FALSE(cadkernel::ops::blend::leaning_path({}, up, Vec3{0, 1, 0.1}.unit(), {1, 0, 0}, NAN).has_value());
}

// The nearest distance from q to the path's centres, by a dense scan refined by bisection of the slope.
double to_path(const LeaningPath& p, Vec3 q) {
  const int n = 400;
  int best = 0;
  double dist = INFINITY;
  for (int k = 0; k <= n; ++k) {
    const double d = p.centre(p.t0 + (p.t1 - p.t0) * k / n).distance(q);
    if (d < dist) dist = d, best = k;
  }
  double lo = p.t0 + (p.t1 - p.t0) * std::max(best - 1, 0) / n, hi = p.t0 + (p.t1 - p.t0) * std::min(best + 1, n) / n;
  const auto slope = [&](double t) { return (q - p.centre(t)).dot(p.tangent(t)); };
  if (slope(lo) > 0 && slope(hi) < 0)
    for (int k = 0; k < 100; ++k) {
      const double mid = 0.5 * (lo + hi);
      (slope(mid) > 0 ? lo : hi) = mid;
    }
  return std::min(dist, p.centre(0.5 * (lo + hi)).distance(q));
}

// Composite Simpson of f over [a, b] with n (even) steps.
template <class F>
double simpson(F f, double a, double b, int n) {
  const double h = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += f(a + i * h) * (i % 2 ? 4 : 2);
  return sum * h / 3;
}

// The exact tube's area between the floor and the edge contact: at t the section's arc from straight down to the
// edge contact, each element's width along the path |c′| (1 − κ r cos φ) (the edge's side faces the ellipse's
// centre of curvature).
double tube_area(const Corner& c, const LeaningPath& p) {
  const double a = p.ellipse.a, b = p.ellipse.b;
  return simpson(
      [&](double t) {
        const double speed = std::sqrt(a * a * std::sin(t) * std::sin(t) + b * b * std::cos(t) * std::cos(t));
        const double kappa = a * b / (speed * speed * speed);
        const Vec3 q = p.centre(t);
        // The edge contact: the foot of the centre on the edge's line.
        const Vec3 d = (c.edge - c.vertex).unit();
        const Vec3 foot = c.vertex + d * (q - c.vertex).dot(d);
        const double top = std::asin(std::clamp((foot - q).dot(c.up) / c.r, -1.0, 1.0));
        return c.r * speed * ((top + PI / 2) - kappa * c.r * (std::sin(top) + 1));
      },
      p.t0, p.t1, 4000);
}

// Whether some point of the tube's sections lies nearer another centre of the path than r: the balls overlap
// there and the tube is not the fillet's face. Scanned over the path and each section's arc.
bool folds(const Corner& c, const LeaningPath& p) {
  const Vec3 d = (c.edge - c.vertex).unit();
  for (int k = 0; k <= 60; ++k) {
    const double t = p.t0 + (p.t1 - p.t0) * k / 60.0;
    const Vec3 q = p.centre(t);
    const Vec3 foot = c.vertex + d * (q - c.vertex).dot(d);
    const Vec3 side = (foot - q - c.up * (foot - q).dot(c.up)).unit();
    const double top = std::atan2((foot - q).dot(c.up), (foot - q).dot(side));
    for (int i = 0; i <= 40; ++i) {
      const double phi = -PI / 2 + (top + PI / 2) * i / 40.0;
      if (to_path(p, q + (side * std::cos(phi) + c.up * std::sin(phi)) * c.r) < c.r - 1e-7) return true;
    }
  }
  return false;
}

// The fitted tube: within its fit of the exact tube everywhere (not only where it was checked), on the floor
// along u = 0 and on the edge along u = 1, each end the straight fillet's section (a quarter-ish arc about the
// end centre square to the path) meeting it with the same normals, its normal along the floor the floor's, and
// its area the exact tube's.
TEST(LeaningPath, TheFittedTubeKeepsItsRadiusAndJoinsTheFloorAndTheStraightFillets) {
  std::mt19937_64 rng(7);
  int folded = 0, fitted = 0;
  for (const Corner& c : corners()) {
    const auto p = cadkernel::ops::blend::leaning_path(c.vertex, c.up, c.na, c.nb, c.r);
    ASSERT_TRUE(p.has_value()) << c.name;
    const auto s = cadkernel::ops::blend::leaning_surface(*p);
    if (folds(c, *p)) {
      EXPECT_FALSE(s.has_value()) << c.name << ": the tube folds over itself";
      if (!s) {
        EXPECT_NE(s.error().message().find("would fold over itself"), std::string::npos) << s.error().display();
      }
      ++folded;
      continue;
    }
    ASSERT_TRUE(s.has_value()) << c.name << ": " << s.error().display();
    ++fitted;
    ASSERT_EQ(s->patches.size(), p->fold() ? 2u : 1u) << c.name;
    ASSERT_EQ(s->breaks.size(), s->patches.size() + 1) << c.name;
    EXPECT_LE(s->error, 0.5e-6) << c.name;
    double area = 0;
    for (std::size_t k = 0; k < s->patches.size(); ++k) {
      const auto& f = *s->patches[k];
      for (int i = 0; i < 300; ++i) {
        const double u = random_uniform(rng, 0, 1), v = random_uniform(rng, 0, 1);
        EXPECT_NEAR(to_path(*p, f.eval(u, v)), c.r, 1e-6) << c.name << " at " << u << ", " << v;
        // The floor side on the floor, the top on the edge.
        EXPECT_NEAR((f.eval(0, v) - c.vertex).dot(c.up), 0, 1e-9) << c.name;
        EXPECT_LT(to_line(f.eval(1, v), c.vertex, c.edge), 1e-9) << c.name;
        // Along the floor the face is tangent to it.
        const auto n = f.normal(0, v);
        ASSERT_TRUE(n.has_value()) << c.name;
        EXPECT_GT(std::abs(n->dot(c.up)), 1 - 1e-9) << c.name;
      }
      area += simpson(
          [&](double v) {
            return simpson(
                [&](double u) {
                  const auto d = f.derivs(u, v);
                  return d.du.cross(d.dv).length();
                },
                0, 1, 60);
          },
          0, 1, 400);
    }
    EXPECT_NEAR(area, tube_area(c, *p), 2e-6 * area) << c.name;
    // The ends: the straight fillet's section there, its normal pointing from the centre line. The end patches'
    // outer sides are v = 0 of the first and v = 1 of the last.
    for (const auto& [f, v, t] : {std::tuple{s->patches.front(), 0.0, p->t0}, std::tuple{s->patches.back(), 1.0, p->t1}}) {
      const Vec3 q = p->centre(t), along = p->tangent(t);
      for (int i = 0; i <= 20; ++i) {
        const double u = i / 20.0;
        const Vec3 at = f->eval(u, v);
        EXPECT_NEAR(at.distance(q), c.r, 1e-12 * c.r + 1e-12) << c.name;
        EXPECT_NEAR((at - q).dot(along), 0, 1e-12) << c.name;
        if (i == 20) continue;  // the edge contact, where the ball rests on the edge
        const auto n = f->normal(u, v);
        ASSERT_TRUE(n.has_value()) << c.name;
        EXPECT_LT(n->cross((at - q).unit()).length(), 1e-6) << c.name << " at u " << u;
      }
    }
  }
  // Both kinds are met: corners leaning in fit, most leaning out fold.
  EXPECT_GT(fitted, 10);
  EXPECT_GT(folded, 3);
}

}  // namespace leaning_path

}  // namespace
