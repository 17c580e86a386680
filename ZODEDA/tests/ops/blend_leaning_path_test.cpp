// The ball of a foot fillet rolling round a leaning convex edge (a drafted boss's corner): its centre's path
// against the distances it must keep from the floor, the edge and the walls, found by brute force; the tube
// fitted about that path against the distance from the path, its bounds on the floor and the edge, its joins
// with the straight fillets and its area by quadrature of the exact tube; where a wall leans back, the crease of
// the tube with that wall's round against the balls clear of the corner.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/leaning_crease.hpp"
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


// Where one wall leans back over the floor the tube folds near that wall's end. Which balls bound the body there is
// found by brute force: a point is left in the air when it lies within r of some centre of a ball clear of the
// floor's solid and of the boss's corner, centres at least r over the floor and r off the corner. The nearest such
// centre lies where neither, one or both of those bounds hold with equality: the corner being convex, its distance
// grows at the rate of the step straight away from it, and in the plane r over the floor the nearest point r off
// the corner is sought round the point over q, each way out to where the distance reaches r.
double to_clear_centres(const Corner& c, Vec3 q) {
  const double r = c.r;
  const auto h = [&](Vec3 x) { return (x - c.vertex).dot(c.up); };
  const auto w = [&](Vec3 x) { return to_wedge(c, x); };
  if (h(q) >= r && w(q) >= r) return 0;
  double best = INFINITY;
  if (h(q) < r && w(q + c.up * (r - h(q))) >= r) best = r - h(q);
  if (w(q) < r && w(q) > 0) {
    const double e = 1e-7;
    const Vec3 g = Vec3{w(q + Vec3{e, 0, 0}) - w(q - Vec3{e, 0, 0}), w(q + Vec3{0, e, 0}) - w(q - Vec3{0, e, 0}),
                        w(q + Vec3{0, 0, e}) - w(q - Vec3{0, 0, e})}
                       .unit();
    if (h(q + g * (r - w(q))) >= r) best = std::min(best, r - w(q));
  }
  const Vec3 foot = q + c.up * (r - h(q));
  if (w(foot) < r) {
    const Vec3 ex = c.up.any_perp().unit(), ey = c.up.cross(ex);
    const auto out_to = [&](double a) {
      const Vec3 d = ex * std::cos(a) + ey * std::sin(a);
      double lo = 0, hi = r;
      while (w(foot + d * hi) < r) hi *= 2;
      for (int i = 0; i < 50; ++i) ((w(foot + d * (0.5 * (lo + hi))) < r) ? lo : hi) = 0.5 * (lo + hi);
      return 0.5 * (lo + hi);
    };
    // Round the point by 3° steps, the least refined by golden sections.
    const int n = 120;
    int at = 0;
    double least = INFINITY;
    for (int i = 0; i < n; ++i)
      if (const double s = out_to(2 * PI * i / n); s < least) least = s, at = i;
    const double g = 0.5 * (std::sqrt(5.0) - 1);
    double lo = 2 * PI * (at - 1) / n, hi = 2 * PI * (at + 1) / n;
    double m1 = hi - g * (hi - lo), m2 = lo + g * (hi - lo), f1 = out_to(m1), f2 = out_to(m2);
    for (int i = 0; i < 50; ++i) {
      if (f1 < f2) {
        hi = m2, m2 = m1, f2 = f1, m1 = hi - g * (hi - lo), f1 = out_to(m1);
      } else {
        lo = m1, m1 = m2, f1 = f2, m2 = lo + g * (hi - lo), f2 = out_to(m2);
      }
    }
    least = std::min({least, f1, f2});
    best = std::min(best, std::hypot(r - h(q), least));
  }
  return best;
}

// The tube is the body's face exactly outside the straight fillet's round at the wall leaning back, and that round
// exactly outside the tube's balls: a point a little under the tube (on the material's side) is reached by a clear
// ball where the section lies in the round's dip and by none elsewhere. The crease lies on both, closes into the
// end circle at both ends, and the tube folds over itself (its normal turns over) only inside the dip.
TEST(LeaningPath, WhereAWallLeansBackTheTubeCreasesWithThatWallsRound) {
  std::vector<Corner> cases{
      corner("square corner, first wall 14° back", PI / 2, -14 * DEG, 0, 1, Transform::identity()),
      corner("square corner, second wall 3° back", PI / 2, 0, -3 * DEG, 2, Transform::identity()),
      corner("square corner, 34° back", PI / 2, -34 * DEG, 0, 1.5, Transform::identity()),
      corner("obtuse corner, 10° back and 5° in", 1.0, -10 * DEG, 5 * DEG, 1, Transform::identity()),
  };
  std::mt19937_64 rng(20270102);
  for (int i = 0; i < 6; ++i) {
    const double back = -random_uniform(rng, 2, 30) * DEG, other = random_uniform(rng, 0, 10) * DEG;
    const bool first = random_uniform(rng, 0, 1) < 0.5;
    const double outer = random_uniform(rng, 0.6, 2.0);
    const Transform place = Transform::rotation({random_uniform(rng, -50, 50), random_uniform(rng, -50, 50), 0},
                                                cadkernel::support::random_direction(rng),
                                                random_uniform(rng, -PI, PI));
    cases.push_back(corner(fmt::format("seeded {}: outer {:.1f}°, leans {:.2f}° {:.2f}°", i, outer / DEG,
                                       (first ? back : other) / DEG, (first ? other : back) / DEG),
                           outer, first ? back : other, first ? other : back, random_uniform(rng, 0.5, 3), place));
  }
  int creased = 0, whole = 0, tangled = 0;
  for (const Corner& c : cases) {
    const auto p = cadkernel::ops::blend::leaning_path(c.vertex, c.up, c.na, c.nb, c.r);
    ASSERT_TRUE(p.has_value()) << c.name;
    const bool second = c.nb.dot(c.up) < 0;
    // The straight fillet's centre line along the wall leaning back, and the distance off its round.
    const Vec3 end = p->centre(second ? p->t1 : p->t0);
    const Vec3 along = second ? c.away_b : c.into_a;
    const auto off_round = [&](Vec3 q) { return to_line(q, end, end + along) - c.r; };
    const auto crease = cadkernel::ops::blend::leaning_crease(*p, second, 12);
    const double from = second ? p->t1 : p->t0;
    // No crease where the tube does not dip into the round at all, or where it also folds over itself outside it
    // (then left alone here).
    if (!crease && cadkernel::ops::blend::crease_span(*p, second, from + (p->t0 + p->t1 - 2 * from) * 1e-2)) {
      ++tangled;
      continue;
    }
    ++(crease ? creased : whole);
    if (crease) {
      ASSERT_EQ(crease->points.size(), 23u) << c.name;
      for (const auto& q : crease->points) {
        EXPECT_NEAR(to_path(*p, q.at), c.r, 1e-9 * c.r) << c.name << " crease at " << q.turn << ", " << q.across;
        EXPECT_NEAR(off_round(q.at), 0, 1e-9 * c.r) << c.name;
      }
      // Both ends on the end circle, the first on the floor's side of its arc.
      for (const auto& q : {crease->points.front(), crease->points.back()}) {
        EXPECT_NEAR(q.at.distance(end), c.r, 1e-9 * c.r) << c.name;
        EXPECT_NEAR((q.at - end).dot(along), 0, 1e-12 * c.r) << c.name;
      }
      EXPECT_GT(crease->points.front().across, 0.05) << c.name;
      // The crease as one curve: on both the tube (no ball of the path nearer) and the round all along, from the
      // crease's first point to its last.
      const auto curve = cadkernel::ops::blend::leaning_crease_curve(*p, second);
      ASSERT_TRUE(curve.has_value()) << c.name;
      EXPECT_LE(curve->error, 0.5e-6) << c.name;
      const auto [c0, c1] = std::pair{curve->curve.t0(), curve->curve.t1()};
      EXPECT_LT(curve->curve.point(c0).distance(crease->points.front().at), 1e-9 * c.r) << c.name;
      EXPECT_LT(curve->curve.point(c1).distance(crease->points.back().at), 1e-9 * c.r) << c.name;
      for (int i = 0; i <= 200; ++i) {
        const Vec3 q = curve->curve.point(c0 + (c1 - c0) * i / 200.0);
        EXPECT_NEAR(to_path(*p, q), c.r, 1e-6) << c.name << " along the crease at " << i;
        EXPECT_NEAR(off_round(q), 0, 1e-6) << c.name << " along the crease at " << i;
      }
      // The tube fitted through its fold, for the face the crease trims: each point on the circle of the section it
      // lies on, the centre where the point's offset turns square to the path, found by bisection near the patch's
      // place along it (inside the fold a ball farther than the nearest).
      const auto folded = cadkernel::ops::blend::folded_leaning_surface(*p);
      ASSERT_TRUE(folded.has_value()) << c.name << ": " << folded.error().display();
      EXPECT_LE(folded->error, 0.5e-6) << c.name;
      std::mt19937_64 pick(11);
      for (std::size_t k = 0; k < folded->patches.size(); ++k) {
        const double ta = folded->breaks[k], tb = folded->breaks[k + 1];
        for (int i = 0; i < 200; ++i) {
          const double u = random_uniform(pick, 0, 1), v = random_uniform(pick, 0, 1);
          const Vec3 q = folded->patches[k]->eval(u, v);
          const auto slope = [&](double t) { return (q - p->centre(t)).dot(p->tangent(t)); };
          const double guess = ta + (tb - ta) * v, h = 0.02 * (tb - ta);
          double lo = std::max(p->t0, guess - h), hi = std::min(p->t1, guess + h);
          if (!(slope(lo) * slope(hi) <= 0)) continue;
          for (int j = 0; j < 100; ++j) ((slope(lo) * slope(0.5 * (lo + hi)) <= 0) ? hi : lo) = 0.5 * (lo + hi);
          EXPECT_NEAR(p->centre(0.5 * (lo + hi)).distance(q), c.r, 1e-6) << c.name << " at " << u << ", " << v;
        }
      }
      // There the end circle passes from outside the tube's other balls into them (the end circle's part over
      // the dip lies inside the balls just past the end).
      for (const auto& [q, into] : {std::pair{crease->points.front(), 1.0}, std::pair{crease->points.back(), -1.0}}) {
        if (q.across > 1 - 1e-3) continue;
        const auto on_end = [&](double u) { return cadkernel::ops::blend::tube_point(*p, from, u); };
        EXPECT_NEAR(to_path(*p, on_end(q.across - into * 1e-3)), c.r, 1e-12 * c.r) << c.name << " before " << q.across;
        EXPECT_LT(to_path(*p, on_end(q.across + into * 1e-3)), c.r * (1 - 1e-9)) << c.name << " past " << q.across;
      }
    }
    // Over the tube (up to a little past the reach, where no section dips any more) the ball search agrees with
    // the dip; without a crease no ball reaches under the tube anywhere.
    const double span = crease ? 1.35 * (crease->reach - from) : p->t0 + p->t1 - 2 * from;
    int inside = 0, outside = 0;
    const auto at = [&](double t, double u) { return cadkernel::ops::blend::tube_point(*p, t, u); };
    const auto turned = [&](double t, double u) {
      const double h = 1e-6;
      const Vec3 du = (at(t, u + h) - at(t, u - h)) * (0.5 / h), dt = (at(t + h, u) - at(t - h, u)) * (0.5 / h);
      return du.cross(dt).dot(at(t, u) - p->centre(t)) > 0;
    };
    // The tube's orientation (its normal against the way out from the centre) at the path's other end.
    const bool facing = turned(second ? p->t0 + 1e-3 : p->t1 - 1e-3, 0.5);
    for (int k = 1; k <= 9; ++k) {
      const double t = from + span * (k - 0.5 * (k == 9 && !crease)) / 9.0;
      if ((t - p->t0) * (t - p->t1) > 0) continue;
      const auto dip = cadkernel::ops::blend::crease_span(*p, second, t);
      EXPECT_EQ(dip.has_value(), crease && k * 1.35 < 9.0) << c.name << " at " << t;
      std::vector<double> across;
      for (int j = 1; j < 12; ++j) across.push_back(j / 12.0);
      if (dip)
        for (const double f : {0.25, 0.5, 0.75}) across.push_back(dip->first + (dip->second - dip->first) * f);
      for (const double u : across) {
        const Vec3 q = at(t, u);
        const double gap = off_round(q);
        if (std::abs(gap) < 2e-5 * c.r) continue;
        const bool in_dip = dip && u > dip->first && u < dip->second;
        EXPECT_EQ(in_dip, gap < 0) << c.name << " at " << t << ", " << u;
        if (!in_dip) {
          // No other ball of the path comes nearer, and the tube does not turn over.
          EXPECT_NEAR(to_path(*p, q), c.r, 1e-9 * c.r) << c.name << " at " << t << ", " << u;
          EXPECT_EQ(turned(t, u), facing) << c.name << " folds outside the dip at " << t << ", " << u;
        }
        const double nearest = to_clear_centres(c, q + (q - p->centre(t)).unit() * (2e-6 * c.r));
        if (std::abs(nearest - c.r) < 2e-7 * c.r) continue;
        EXPECT_EQ(nearest < c.r, in_dip) << c.name << " at " << t << ", " << u << ": " << nearest / c.r;
        ++(in_dip ? inside : outside);
      }
    }
    if (crease) {
      EXPECT_GT(inside, 3) << c.name;
    }
    EXPECT_GT(outside, 20) << c.name;
  }
  // Square corners crease; at an obtuse one a wall leaning back a little leaves the tube whole.
  EXPECT_GE(creased, 3);
  EXPECT_GE(whole, 1);
  EXPECT_LE(tangled, 2);
}

}  // namespace leaning_path

}  // namespace
