// The ball of a concave fillet rolling over a convex edge: which points it leaves filled, against a search over
// every ball clear of the material, against the revolved section where the edge stands square on the plane, and
// the fitted envelope against the pipe about the centre's ellipse arc.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"

namespace {

namespace blend_over_edge {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::math::Frame;
using cadkernel::ops::blend::OverEdge;
using Cylinder = cadkernel::geom::surface::Surface::Cylinder;
using cadkernel::support::random_direction;
using cadkernel::support::random_uniform;

// A corner near the vertex x: the plane face (outward normal n) and a convex edge leaving it at the angle lean
// from n, its faces' outward normals turned by `turn` from each other, the first at `spin` about the edge.
struct Corner {
  Vec3 x, n, l, from, to;
  double r;
  std::string name() const {
    return fmt::format("vertex {} plane {} edge {} faces {} {} r {}", x.debug(), n.debug(), l.debug(), from.debug(),
                       to.debug(), r);
  }
};
Corner make_corner(Vec3 x, Vec3 n, double lean, double turn, double spin, double r) {
  const Vec3 p = n.any_perp().unit(), q = n.cross(p);
  const Vec3 l = n * std::cos(lean) + p * std::sin(lean);
  // Two unit vectors square to the edge.
  const Vec3 e0 = (q - l * q.dot(l)).unit(), e1 = l.cross(e0);
  const Vec3 from = e0 * std::cos(spin) + e1 * std::sin(spin);
  const Vec3 to = e0 * std::cos(spin + turn) + e1 * std::sin(spin + turn);
  return {x, n, l, from, to, r};
}
Corner random_corner(std::mt19937_64& rng) {
  return make_corner({random_uniform(rng, -5, 5), random_uniform(rng, -5, 5), random_uniform(rng, -5, 5)},
                     random_direction(rng), random_uniform(rng, 0.0, 1.1), random_uniform(rng, 0.6, 2.4),
                     random_uniform(rng, 0, 2 * PI), random_uniform(rng, 0.5, 2.0));
}

// Distance from p to the edge's material, the wedge inside both faces: in the section square to the edge the wedge
// is the cone between the two rays along the faces away from the edge; outside it the nearest point lies on one.
// Those two rays' unit directions, along the first face and the second.
std::array<Vec3, 2> wedge_rays(const Corner& k) {
  std::array<Vec3, 2> rays;
  for (int i = 0; i < 2; ++i) {
    const Vec3 n = i == 0 ? k.from : k.to, other = i == 0 ? k.to : k.from;
    Vec3 g = k.l.cross(n).unit();
    if (g.dot(other) > 0) g = -g;
    rays[static_cast<std::size_t>(i)] = g;
  }
  return rays;
}
double wedge_distance(const Corner& k, const std::array<Vec3, 2>& rays, Vec3 p) {
  const Vec3 d = p - k.x;
  if (k.from.dot(d) <= 0 && k.to.dot(d) <= 0) return 0.0;
  const Vec3 q = d - k.l * d.dot(k.l);
  double best = INFINITY;
  for (const Vec3 g : rays) best = std::min(best, q.distance(g * std::max(0.0, q.dot(g))));
  return best;
}
double wedge_distance(const Corner& k, Vec3 p) { return wedge_distance(k, wedge_rays(k), p); }
// How far the best ball of radius r holding p stays clear of the material: the most, over centres within r of p a
// radius or more above the plane, of the centre's distance to the wedge, less r. Non-negative: some ball clear of
// the material reaches p. That distance is convex, so its most over that convex set (a ball, cut by a plane) is on
// the set's rim: the sphere about p above the cut. Searched over a grid of that cap, the best few climbed.
double best_ball(const Corner& k, Vec3 p) {
  const double h = k.n.dot(p - k.x);
  if (h + k.r < k.r) return -INFINITY;
  const double top = std::acos(std::clamp((k.r - h) / k.r, -1.0, 1.0));
  const Vec3 e1 = k.n.any_perp().unit(), e2 = k.n.cross(e1);
  const std::array<Vec3, 2> rays = wedge_rays(k);
  // At the cosines and sines of the angle b from the normal (clamped to the cap) and of the turn g about it.
  const auto clear_at = [&](double cb, double sb, double cg, double sg) {
    return wedge_distance(k, rays, p + (k.n * cb + (e1 * cg + e2 * sg) * sb) * k.r) - k.r;
  };
  const auto clear = [&](double b, double g) {
    b = std::clamp(b, 0.0, top);
    return clear_at(std::cos(b), std::sin(b), std::cos(g), std::sin(g));
  };
  struct Start {
    double v, b, g;
  };
  constexpr int rows = 24;
  // The grid's turns about the normal, their cosines and sines worked out once.
  static const auto grid = [] {
    std::array<std::array<double, 3>, 4 * rows> out;
    for (int j = 0; j < 4 * rows; ++j) {
      const double g = PI * j / (2 * rows);
      out[static_cast<std::size_t>(j)] = {g, std::cos(g), std::sin(g)};
    }
    return out;
  }();
  std::vector<Start> starts;
  starts.reserve((rows + 1) * 4 * rows);
  for (int i = 0; i <= rows; ++i) {
    const double b = top * i / rows, on_cap = std::clamp(b, 0.0, top);
    const double cb = std::cos(on_cap), sb = std::sin(on_cap);
    for (const auto& [g, cg, sg] : grid) starts.push_back({clear_at(cb, sb, cg, sg), b, g});
  }
  std::partial_sort(starts.begin(), starts.begin() + 6, starts.end(),
                    [](const Start& a, const Start& b) { return a.v > b.v; });
  double best = -INFINITY;
  for (int s = 0; s < 6; ++s) {
    Start c = starts[s];
    for (double step = PI / rows; step > 1e-11; step *= 0.6) {
      bool moved = true;
      while (moved) {
        moved = false;
        for (const auto& [db, dg] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          const double b = std::clamp(c.b + db * step, 0.0, top), g = c.g + dg * step;
          const double v = clear(b, g);
          if (v > c.v) {
            c = {v, b, g};
            moved = true;
          }
        }
      }
    }
    best = std::max(best, c.v);
  }
  return best;
}

// The overhanging boss: a block 31.11 × 63.46 × 18.02 and a turned box whose wall leaves the block's side
// x = 31.11 at (31.11, 26.594, z); at the top the ball rolls along the top against the wall and over the side's
// top edge, at the bottom along the bottom.
Corner boss_corner(bool top) {
  const double t = 49.897 * PI / 180;
  const Vec3 wall{std::sin(t), -std::cos(t), 0};
  const Vec3 x{31.11, 26.594056206055555, top ? 18.02 : 0.0};
  return {x, wall, {0, -1, 0}, {0, 0, top ? 1.0 : -1.0}, {1, 0, 0}, 1.907};
}

// The points the search finds filled and open, and those the ball's own test gets wrong.
struct Tally {
  int filled = 0, open = 0, wrong = 0;
  void add(const OverEdge& ball, Vec3 p, double best, const std::string& name) {
    const bool want = best < 0;
    (want ? filled : open) += 1;
    if (ball.filled(p) != want) {
      ++wrong;
      ADD_FAILURE() << name << " at " << p.debug() << (want ? " left open" : " filled") << ", best ball " << best;
    }
  }
  void expect(const std::string& name, int least) const {
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GE(filled, least) << name;
    EXPECT_GE(open, least) << name;
  }
};

TEST(RollOverEdge, FilledWhereNoClearBallReaches) {
  std::mt19937_64 rng(0x0BE7ED6E);
  std::vector<Corner> corners{boss_corner(true), boss_corner(false)};
  // The edge square to the plane, and faces at a right angle.
  corners.push_back(make_corner({1, 2, 3}, {0, 0, 1}, 0.0, PI / 2, 0.3, 1.0));
  for (int k = 0; k < 6; ++k) corners.push_back(random_corner(rng));
  for (const Corner& k : corners) {
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    EXPECT_LT(ball->along.distance(k.l), 1e-12) << name;
    Tally tally;
    for (int i = 0; i < 400; ++i) {
      // Within 1.5 r of the vertex, in the air; points close to the ball's reach half the time.
      const Vec3 p =
          k.x +
          Vec3{random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5), random_uniform(rng, -1.5, 1.5)} * k.r;
      if (!(k.n.dot(p - k.x) > 0) || !(wedge_distance(k, p) > 0)) continue;
      const double best = best_ball(k, p);
      if (std::abs(best) < 1e-6 * k.r) continue;
      EXPECT_NEAR(ball->edge_distance(p), wedge_distance(k, p), 1e-12 * k.r) << name;
      tally.add(*ball, p, best, name);
    }
    tally.expect(name, 1);
  }
}

// Points near the turn's piece, where most are filled: within r of the vertex, beyond both faces' planes or close
// to the plane.
TEST(RollOverEdge, FilledNearTheTurnWhereNoClearBallReaches) {
  std::mt19937_64 rng(0x7E4A);
  std::vector<Corner> corners{boss_corner(true), boss_corner(false)};
  for (int k = 0; k < 4; ++k) corners.push_back(random_corner(rng));
  for (const Corner& k : corners) {
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    int filled = 0, wrong = 0;
    for (int tried = 0; tried < 8000 && filled < 60; ++tried) {
      const Vec3 p =
          k.x + Vec3{random_uniform(rng, -1, 1), random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)} * k.r;
      const double h = k.n.dot(p - k.x);
      if (!(h > 0) || h > 0.4 * k.r || !(wedge_distance(k, p) > 0) || wedge_distance(k, p) > 0.4 * k.r) continue;
      const double best = best_ball(k, p);
      if (std::abs(best) < 1e-6 * k.r) continue;
      filled += best < 0;
      if (ball->filled(p) != (best < 0)) {
        ++wrong;
        ADD_FAILURE() << name << " at " << p.debug() << (best < 0 ? " left open" : " filled") << ", best ball " << best;
      }
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GE(filled, 30) << name;
  }
}

// Where the edge stands square on the plane the faces stand square on it too, and every section across the edge
// is the same: a point at height h above the plane and distance δ from the wedge is filled exactly when it lies in
// the spandrel between the two lines and the quarter circle of radius r touching both, (r − δ)² + (r − h)² ≥ r²
// with δ, h < r. Over the turn that is the spandrel revolved about the edge.
TEST(RollOverEdge, SquareEdgeLeavesTheSpandrelEverySection) {
  std::mt19937_64 rng(0x5A0A7E);
  for (int c = 0; c < 6; ++c) {
    const Corner k =
        make_corner({random_uniform(rng, -5, 5), 0, 1}, random_direction(rng), 0.0, random_uniform(rng, 0.4, 2.6),
                    random_uniform(rng, 0, 2 * PI), random_uniform(rng, 0.5, 2));
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << k.name();
    int inside = 0;
    for (int i = 0; i < 4000; ++i) {
      const Vec3 p =
          k.x +
          Vec3{random_uniform(rng, -1.2, 1.2), random_uniform(rng, -1.2, 1.2), random_uniform(rng, -1.2, 1.2)} * k.r;
      const double h = k.n.dot(p - k.x), delta = wedge_distance(k, p);
      if (!(h > 0) || !(delta > 0)) continue;
      const double gap = std::pow(k.r - delta, 2) + std::pow(k.r - h, 2) - k.r * k.r;
      if (std::abs(gap) < 1e-9 * k.r * k.r) continue;
      const bool want = delta < k.r && h < k.r && gap > 0;
      inside += want;
      EXPECT_EQ(ball->filled(p), want) << k.name() << " at " << p.debug();
    }
    EXPECT_GT(inside, 10) << k.name();
  }
}

// The envelope is where the balls stop: each of its points lies on a clear ball and in none, it runs from the plane
// (t = 0) to the edge (t = 1), and at the turn's ends it is the straight fillets' circle, a radius from each face.
// Corners whose faces do not lean back over the plane.
Corner random_unfolded_corner(std::mt19937_64& rng) {
  for (;;) {
    const Corner k = random_corner(rng);
    if (k.n.dot(k.from) >= 0 && k.n.dot(k.to) >= 0) return k;
  }
}

TEST(RollOverEdge, EnvelopeIsWhereTheBallsStop) {
  std::mt19937_64 rng(0xE7E1);
  std::vector<Corner> corners{boss_corner(true), boss_corner(false)};
  for (int k = 0; k < 6; ++k) corners.push_back(random_unfolded_corner(rng));
  for (const Corner& k : corners) {
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    EXPECT_FALSE(ball->folds()) << name;
    const double turn = ball->turn();
    EXPECT_NEAR(turn, std::acos(k.from.dot(k.to)), 1e-12) << name;
    for (int i = 0; i <= 12; ++i) {
      const double a = turn * i / 12;
      EXPECT_NEAR(k.n.dot(ball->envelope(a, 0.0) - k.x), 0.0, 1e-12) << name;
      const Vec3 e = ball->envelope(a, 1.0) - k.x;
      EXPECT_NEAR((e - k.l * e.dot(k.l)).length(), 0.0, 1e-12) << name;
      EXPECT_GE(e.dot(k.l), -1e-12) << name;
      // On the ball at this turn, which is clear of the material, and inside no clear ball.
      const Vec3 c = ball->centre(a);
      EXPECT_NEAR(k.n.dot(c - k.x), k.r, 1e-12) << name;
      EXPECT_NEAR(wedge_distance(k, c), k.r, 1e-12) << name;
      for (int j = 1; j < 8; ++j) {
        const Vec3 p = ball->envelope(a, j / 8.0);
        EXPECT_NEAR(p.distance(c), k.r, 1e-12) << name;
        EXPECT_NEAR(best_ball(k, p), 0.0, 1e-7 * k.r) << name << " at turn " << a << ", " << j / 8.0;
      }
    }
    // At the ends the ball touches the plane and one face, its centre moving along their edge.
    for (const auto& [a, n] : {std::pair{0.0, k.from}, std::pair{turn, k.to}}) {
      const Vec3 c = ball->centre(a);
      EXPECT_NEAR(k.n.dot(c - k.x), k.r, 1e-12) << name;
      EXPECT_NEAR(n.dot(c - k.x), k.r, 1e-12) << name;
      EXPECT_NEAR(ball->tangent(a).unit().cross(k.n.cross(n).unit()).length(), 0.0, 1e-9) << name;
    }
  }
}

// The envelope fitted as a spline stays on the pipe: each point lies a radius from the nearest centre of the ellipse
// arc (the points a radius above the plane and a radius from the edge, between the faces' normals), within the
// tolerance asked, and its sides lie on the plane and on the edge. Its end sections are the straight fillets' end
// circles to rounding whatever the tolerance: a union with the fillets finds them on the rounds only when they keep
// well within its linear tolerance.
TEST(RollOverEdge, FittedEnvelopeStaysOnThePipe) {
  std::mt19937_64 rng(0xF17);
  std::vector<Corner> corners{boss_corner(true), boss_corner(false)};
  for (int k = 0; k < 4; ++k) corners.push_back(random_unfolded_corner(rng));
  // Each corner at a coarse tolerance, the linear one, and one a hundred times finer that takes many more sections.
  std::vector<std::pair<Corner, double>> cases;
  for (const double tol : {1e-4, 1e-6, 1e-8})
    for (const Corner& k : corners) cases.emplace_back(k, tol);
  for (const auto& [k, tol] : cases) {
    const std::string name = fmt::format("{} tol {}", k.name(), tol);
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    const auto surface = cadkernel::ops::blend::over_edge_surface(*ball, tol);
    ASSERT_TRUE(surface.has_value()) << name << ": " << surface.error().display();
    // The ellipse: turn the first face's normal towards the second's about the edge, and climb the edge until
    // the point a radius out that way stands a radius above the plane.
    const double turn = std::acos(k.from.dot(k.to));
    const Vec3 bend = (k.to - k.from * k.from.dot(k.to)).unit();
    const auto centre = [&](double a) {
      const Vec3 m = k.from * std::cos(a) + bend * std::sin(a);
      const double climb = (k.r - k.r * k.n.dot(m)) / k.n.dot(k.l);
      return k.x + k.l * climb + m * k.r;
    };
    const auto off_pipe = [&](Vec3 p) {
      double best = INFINITY;
      for (int i = 0; i <= 2000; ++i) best = std::min(best, p.distance(centre(turn * i / 2000)));
      // Refined about the nearest sample by halving steps.
      double a = 0, step = turn / 2000;
      for (int i = 0; i <= 2000; ++i)
        if (p.distance(centre(turn * i / 2000)) == best) a = turn * i / 2000;
      for (; step > 1e-14; step *= 0.5)
        for (const double b : {a - step, a + step})
          if (b >= 0 && b <= turn && p.distance(centre(b)) < best) {
            best = p.distance(centre(b));
            a = b;
          }
      return best - k.r;
    };
    double worst = 0;
    for (int i = 0; i < 300; ++i) {
      const double u = random_uniform(rng, 0, 1), v = random_uniform(rng, 0, 1);
      worst = std::max(worst, std::abs(off_pipe(surface->eval(u, v))));
    }
    EXPECT_LE(worst, tol) << name;
    const double rounding = 1e-13 * (k.r + k.x.length());
    for (int i = 0; i <= 20; ++i) {
      const double s = i / 20.0;
      EXPECT_NEAR(k.n.dot(surface->eval(s, 0) - k.x), 0.0, tol) << name;
      const Vec3 e = surface->eval(s, 1) - k.x;
      EXPECT_NEAR((e - k.l * e.dot(k.l)).length(), 0.0, tol) << name;
      for (const auto& [u, n] : {std::pair{0.0, k.from}, std::pair{1.0, k.to}}) {
        const Vec3 p = surface->eval(u, s);
        // A radius from the straight fillet's centre line, the line a radius above both the plane and the face.
        const Vec3 c = centre(u * turn), t = k.n.cross(n).unit();
        const Vec3 off = p - c;
        EXPECT_NEAR((off - t * off.dot(t)).length(), k.r, rounding) << name;
        EXPECT_NEAR(off.dot(t), 0.0, rounding) << name;
        // From the plane contact to the face contact.
        if (i == 0) {
          EXPECT_NEAR(p.distance(c - k.n * k.r), 0.0, rounding) << name;
        }
        if (i == 20) {
          EXPECT_NEAR(p.distance(c - n * k.r), 0.0, rounding) << name;
        }
      }
    }
  }
}

// The piece a ball leaves past both straight fillets' end sections: valid, and inside exactly where the ball leaves
// the point filled beyond both sections (points within a hair of a boundary left out), its volume that of the Monte
// Carlo count, and its pipe meeting each straight fillet's round tangentially.
void expect_piece_is_held(const OverEdge& ball, const cadkernel::topo::Solid& piece, const std::string& name,
                          std::mt19937_64& rng, int least = 5000, double tangency = 1e-6) {
  cadkernel::support::expect_valid(piece, name);
  const auto index = cadkernel::query::SolidIndex::new_(piece);
  const double r = ball.r;
  const Vec3 c0 = ball.centre(0), c1 = ball.centre(ball.turn());
  const Vec3 d0 = ball.run(false), d1 = ball.run(true);
  // About the points where the ball starts and ends its turn, and the vertex, a third of r wider.
  Vec3 lo = ball.vertex, hi = ball.vertex;
  for (const double a : {0.0, ball.turn()})
    for (const Vec3 q : {ball.centre(a), ball.plane_contact(a), ball.edge_contact(a)}) {
      lo = {std::min(lo.x, q.x), std::min(lo.y, q.y), std::min(lo.z, q.z)};
      hi = {std::max(hi.x, q.x), std::max(hi.y, q.y), std::max(hi.z, q.z)};
    }
  const Vec3 wider = Vec3{1, 1, 1} * (r / 3);
  lo = lo - wider;
  hi = hi + wider;
  const double box = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
  const auto held = [&](Vec3 p) { return std::max((p - c0).dot(d0), (p - c1).dot(d1)) < 0 && ball.filled(p); };
  const auto random_point = [&] {
    return Vec3{random_uniform(rng, lo.x, hi.x), random_uniform(rng, lo.y, hi.y), random_uniform(rng, lo.z, hi.z)};
  };
  int wrong = 0, counted = 0;
  for (int i = 0; i < 1500; ++i) {
    const Vec3 p = random_point();
    const double hair = 1e-6;
    if (std::abs(std::max((p - c0).dot(d0), (p - c1).dot(d1))) < hair || std::abs(ball.wall_distance(p)) < hair ||
        std::abs(ball.edge_distance(p)) < hair || std::abs(ball.clearance(p) - r) < hair)
      continue;
    ++counted;
    wrong += (index.classify(p) == cadkernel::topo::facepoly::Loc::In) != held(p);
  }
  EXPECT_EQ(wrong, 0) << name << " of " << counted;
  const int samples = 400000;
  int inside = 0;
  for (int i = 0; i < samples; ++i) inside += held(random_point());
  EXPECT_GT(inside, least) << name;
  const double f = static_cast<double>(inside) / samples;
  EXPECT_NEAR(cadkernel::support::volume(piece), f * box, 4 * box * std::sqrt(f * (1 - f) / samples)) << name;
  const auto surface = cadkernel::ops::blend::over_edge_surface(ball, 1e-7);
  ASSERT_TRUE(surface.has_value());
  for (int i = 1; i < 10; ++i) {
    const double v = i / 10.0;
    EXPECT_NEAR(surface->normal(0, v)->dot(d0), 0.0, tangency) << name;
    EXPECT_NEAR(surface->normal(1, v)->dot(d1), 0.0, tangency) << name;
  }
}

// The piece the ball leaves past both straight fillets' end sections, built as a body: valid, and inside exactly
// where the ball leaves the point filled beyond both sections (points within a hair of a boundary left out), its
// volume that of the Monte Carlo count, and its pipe meeting each straight fillet's round tangentially. Over a
// sharp edge the ball's contact runs back along the edge, and where a wall leans over an edge that is not square
// a straight fillet runs on past the vertex: those are refused, and say so.
TEST(RollOverEdge, PiecePastTheFilletsEndsIsWhatTheBallLeaves) {
  std::mt19937_64 rng(0x91EC3);
  struct Case {
    Corner corner;
    const char* refused;
  };
  std::vector<Case> cases{{boss_corner(true), nullptr}, {boss_corner(false), nullptr}};
  // A wall (normal at φ about z from x, leaning ψ towards z) over the edge along y between the top (normal z) and a
  // side turned θ from it.
  struct Wall {
    double theta, phi, psi;
    const char* refused;
  };
  // Upright walls over a square edge. A wall leaning towards the top has the contact run back along the edge, and so
  // has one over a sharp edge; over a blunt edge the fillet down the side runs on past the vertex.
  for (const Wall w : {Wall{PI / 2, -0.7, 0.0, nullptr}, Wall{PI / 2, 1.2, 0.0, nullptr}, Wall{PI / 2, -1.35, 0.0, nullptr},
                       Wall{PI / 2, 0.25, 0.0, nullptr}, Wall{PI / 2, -0.5, 0.1, "runs back along the edge"},
                       Wall{1.9, 0.6, 0.0, "runs back along the edge"}, Wall{1.2, -0.9, 0.0, "ends before the ball"},
                       Wall{0.8, 1.0, 0.0, "ends before the ball"}, Wall{1.2, -0.9, 0.1, "ends before the ball"}}) {
    const Vec3 n{std::cos(w.phi) * std::cos(w.psi), std::sin(w.phi) * std::cos(w.psi), std::sin(w.psi)};
    const Vec3 side{std::sin(w.theta), 0, std::cos(w.theta)};
    cases.push_back({{{1, 2, 3}, n, {0, w.phi < 0 ? -1.0 : 1.0, 0}, {0, 0, 1}, side, 1.3}, w.refused});
  }
  for (const Case& c : cases) {
    const Corner& k = c.corner;
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    const auto piece = cadkernel::ops::blend::over_edge_piece(*ball, 1e-7);
    if (c.refused) {
      ASSERT_FALSE(piece.has_value()) << name;
      EXPECT_NE(piece.error().display().find(c.refused), std::string::npos) << name << ": " << piece.error().display();
      continue;
    }
    ASSERT_TRUE(piece.has_value()) << name << ": " << piece.error().display();
    expect_piece_is_held(*ball, *piece, name, rng);
  }
}

// A plate's side x = 0 down to its bottom z = −h, and a boss standing out over the side whose bottom z = 0 meets an
// upright wall of outward normal (s, −√(1 − s²), 0): the fillet along the bottom of the boss, its ball r > h
// resting on the plate's bottom edge, comes to the boss's bottom edge and pivots there still resting on the plate's
// edge (its centre where the cylinders of radius r about both edges meet) until it comes high enough to touch the
// side. The piece past both straight fillets' end sections, built as a body: valid, and inside exactly where no
// ball of radius r clear of the plate and the boss holds the point beyond both sections (a search over the sphere
// about each point; points within a hair of a boundary, or whose best ball comes within r / 1000 of clear, left
// out). Where the resting ball's contact on the boss's edge runs out along it and back (the wall turned near the
// side's normal, h small) the piece is refused.
double quadrant_distance(double h, Vec3 p) { return std::hypot(std::max(p.x, 0.0), std::max(-h - p.z, 0.0)); }
// The most distance to the material over the sphere of radius r about p, stopping once it reaches enough: a spiral
// of even spread, then the best few climbed along 12 directions about each, the step shrinking.
template <class Distance>
double sphere_clearance(const Distance& sd, Vec3 p, double r, double enough) {
  std::vector<std::pair<double, Vec3>> starts;
  constexpr int DIRECTIONS = 1200;
  for (int i = 0; i < DIRECTIONS; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / DIRECTIONS, rho = std::sqrt(1.0 - z * z), a = i * PI * (3.0 - std::sqrt(5.0));
    const Vec3 w{rho * std::cos(a), rho * std::sin(a), z};
    const double v = sd(p + w * r);
    if (v >= enough) return v;
    starts.emplace_back(v, w);
  }
  std::partial_sort(starts.begin(), starts.begin() + 5, starts.end(),
                    [](const auto& x, const auto& y) { return x.first > y.first; });
  double most = -INFINITY;
  for (int k = 0; k < 5; ++k) {
    auto [best, w] = starts[k];
    const Vec3 e1 = w.any_perp().unit(), e2 = w.cross(e1).unit();
    for (double step = 0.1; step > 1e-9; step *= 0.7)
      for (bool moved = true; moved;) {
        moved = false;
        for (int j = 0; j < 12; ++j) {
          const Vec3 next = (w + (e1 * std::cos(j * PI / 6) + e2 * std::sin(j * PI / 6)) * step).unit();
          const double v = sd(p + next * r);
          if (v >= enough) return v;
          if (v > best) best = v, w = next, moved = true;
        }
      }
    most = std::max(most, best);
  }
  return most;
}
struct RestingCase {
  double h, s, r;
  const char* refused;
};
void expect_resting_piece(std::initializer_list<RestingCase> cases, std::uint64_t seed) {
  std::mt19937_64 rng(seed);
  for (const RestingCase& c : cases) {
    const Vec3 wall{c.s, -std::sqrt(1 - c.s * c.s), 0};
    const Corner k = {{0, 0, 0}, {1, 0, 0}, Vec3{0, 0, -1}.cross(wall).unit(), {0, 0, -1}, wall, c.r};
    const std::string name = fmt::format("{} plate bottom {} below", k.name(), c.h);
    const auto plain = OverEdge::new_(k.x, k.n, k.from, k.to, c.r);
    ASSERT_TRUE(plain.has_value()) << name;
    const auto ball = OverEdge::resting_on(*plain, {0, 0, -c.h}, plain->run(false));
    ASSERT_TRUE(ball.has_value()) << name;
    EXPECT_FALSE(ball->rest->second) << name;
    // It rests until its centre comes up to the plate's bottom: r from the side.
    EXPECT_NEAR(ball->centre(ball->rest->turn).z, -c.h, 1e-9) << name;
    EXPECT_NEAR(ball->centre(ball->rest->turn).x, c.r, 1e-9) << name;
    const auto piece = cadkernel::ops::blend::over_edge_piece(*ball, 1e-7);
    if (c.refused) {
      ASSERT_FALSE(piece.has_value()) << name;
      EXPECT_NE(piece.error().message().find(c.refused), std::string::npos) << name << ": " << piece.error().display();
      continue;
    }
    ASSERT_TRUE(piece.has_value()) << name << ": " << piece.error().display();
    cadkernel::support::expect_valid(*piece, name);
    const auto sd = [&](Vec3 q) { return std::min(wedge_distance(k, q), quadrant_distance(c.h, q)); };
    const Vec3 c0 = ball->centre(0), c1 = ball->centre(ball->turn()), d0 = ball->run(false), d1 = ball->run(true);
    const auto index = cadkernel::query::SolidIndex::new_(*piece);
    int wrong = 0, held = 0, counted = 0;
    for (int i = 0; i < 1200; ++i) {
      const Vec3 p{random_uniform(rng, -0.1, 1.1) * c.r, random_uniform(rng, -1.2, 1.2) * c.r,
                   random_uniform(rng, -c.h - 0.1 * c.r, 0.1 * c.r)};
      const double hair = 1e-6, beyond = std::max((p - c0).dot(d0), (p - c1).dot(d1));
      if (std::abs(beyond) < hair || sd(p) < hair) continue;
      const double clear = sd(p) >= c.r ? sd(p) : sphere_clearance(sd, p, c.r, c.r * (1 + 1e-3));
      if (std::abs(clear - c.r) < 1e-3 * c.r) continue;
      const bool want = beyond < 0 && clear < c.r;
      const auto got = index.classify(p);
      if (got == cadkernel::topo::facepoly::Loc::On) continue;
      ++counted;
      held += want;
      if ((got == cadkernel::topo::facepoly::Loc::In) != want && wrong++ < 3)
        ADD_FAILURE() << name << " at " << p.debug() << (want ? " left out" : " filled where a ball reaches");
    }
    EXPECT_EQ(wrong, 0) << name << " of " << counted;
    EXPECT_GT(held, 15) << name;
  }
}
// Two halves of one table, so that test shards can run them side by side.
TEST(RollOverEdge, ABallRestingOnTheFacesEndAsItPivotsLeavesThePiece) {
  expect_resting_piece({{0.5, 0.6, 1.0, nullptr}, {1.2, 0.9, 2.5, nullptr}, {0.2, 0.1, 1.0, "runs back along the edge"}},
                       0x4E57);
}
TEST(RollOverEdge, MoreBallsRestingOnTheFacesEndAsTheyPivotLeaveThePiece) {
  expect_resting_piece({{0.9, 0.5, 1.6, nullptr}, {1.9, 0.75, 2.2, nullptr}}, 0x4E58);
}

// An upright wall over a square edge between the top and a side, at any heading. Where the wall's normal points
// back over the side (the fillet along the top ends past the vertex, the one down the side on the top's plane) the
// envelope passes inside clear balls, by a good part of r: the pipe is not where the balls stop, and neither is the
// end circle of the fillet down the side, which a ball pivoting on the edge sweeps through. Such a corner folds and
// its piece is refused; turned the other way it is filled as the ball leaves it. Against the search over every
// clear ball.
TEST(RollOverEdge, AWallHeadingBackOverTheSideFoldsTheEnvelope) {
  struct Heading {
    double phi;   // the wall's normal, about z from the side's normal x
    double least; // how deep inside a clear ball the envelope passes, in radii, at the least (0: nowhere)
  };
  for (const Heading w : {Heading{0.4, 0}, Heading{-0.9, 0}, Heading{1.4, 0}, Heading{PI - 0.5, 0.1},
                          Heading{-(PI - 0.9), 0.03}, Heading{PI - 1.3, 0.005}}) {
    const Vec3 n{std::cos(w.phi), std::sin(w.phi), 0};
    const Corner k{{1, 2, 3}, n, {0, w.phi < 0 ? -1.0 : 1.0, 0}, {0, 0, 1}, {1, 0, 0}, 1.3};
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    double deepest = -INFINITY, at_end = -INFINITY;
    for (int i = 0; i <= 12; ++i)
      for (int j = 1; j < 8; ++j) {
        const double best = best_ball(k, ball->envelope(ball->turn() * i / 12, j / 8.0));
        deepest = std::max(deepest, best);
        if (i == 12) at_end = std::max(at_end, best);
      }
    EXPECT_EQ(ball->folds(), deepest > 1e-7 * k.r) << name << ", " << deepest << " inside";
    if (w.least > 0) {
      EXPECT_GT(deepest, w.least * k.r) << name;
      EXPECT_GT(at_end, 0.5 * w.least * k.r) << name << ": the end circle down the side";
      const auto piece = cadkernel::ops::blend::over_edge_piece(*ball, 1e-7);
      EXPECT_FALSE(piece.has_value()) << name;
    } else {
      EXPECT_LT(deepest, 1e-7 * k.r) << name;
      const auto piece = cadkernel::ops::blend::over_edge_piece(*ball, 1e-7);
      EXPECT_TRUE(piece.has_value()) << name << ": " << piece.error().display();
    }
  }
}

// Where the envelope folds, the pipe runs into the round of the fillet down the face leaning back over the plane:
// outside that round the pipe is where the clear balls stop, inside it they pass beyond the pipe, and the crease
// where the two cross is on the body's boundary, leaving the fillet's end circle and coming back to it. Between its
// ends the end circle lies inside clear balls, and so does the round past it within the pipe: that fillet does not
// end flush with its end section but on the pipe. Against the search over every clear ball, for upright walls
// heading back over the side of a square edge.
TEST(RollOverEdge, AFoldingPipeCreasesWithTheRoundOfTheFilletDownTheLeaningFace) {
  struct Drawn {
    Corner k;
    bool deep;  // the pipe passes well into the round (near a quarter turn the dip is slight)
  };
  std::vector<Drawn> corners;
  for (const double phi : {PI - 0.5, -(PI - 0.9), PI - 1.3})
    corners.push_back(
        {{{1, 2, 3}, {std::cos(phi), std::sin(phi), 0}, {0, phi < 0 ? -1.0 : 1.0, 0}, {0, 0, 1}, {1, 0, 0}, 1.3},
         true});
  // Upright walls at random headings back over the side.
  std::mt19937_64 rng(0xC4EA5E);
  for (int i = 0; i < 9; ++i) {
    const double phi = (i % 2 ? -1.0 : 1.0) * random_uniform(rng, 0.5 * PI + 0.05, PI - 0.05);
    const Vec3 x{random_uniform(rng, -5, 5), random_uniform(rng, -5, 5), random_uniform(rng, -5, 5)};
    corners.push_back({{x,
                        {std::cos(phi), std::sin(phi), 0},
                        {0, phi < 0 ? -1.0 : 1.0, 0},
                        {0, 0, 1},
                        {1, 0, 0},
                        random_uniform(rng, 0.3, 3.0)},
                       false});
  }
  for (const auto& [k, deep] : corners) {
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    const auto found = cadkernel::ops::blend::crease(*ball, 9);
    ASSERT_TRUE(found.has_value()) << name;
    const bool second = found->second;
    EXPECT_EQ(second, k.n.dot(ball->to) < 0) << name;
    const double end = second ? ball->turn() : 0.0;
    ASSERT_EQ(found->points.size(), 17u) << name;
    EXPECT_EQ(found->points.front().turn, end) << name;
    EXPECT_EQ(found->points.back().turn, end) << name;
    EXPECT_GT(std::abs(found->reach - end), 0.01 * ball->turn()) << name;
    for (const auto& q : found->points) {
      EXPECT_NEAR(cadkernel::ops::blend::round_gap(*ball, second, q.at), 0.0, 1e-9 * k.r) << name << " at " << q.turn;
      EXPECT_NEAR(best_ball(k, q.at), 0.0, 1e-6 * k.r) << name << " at " << q.turn << ", " << q.across;
    }
    // The pipe on either side of the round.
    int inside = 0;
    for (int i = 0; i <= 24; ++i)
      for (int j = 1; j < 16; ++j) {
        const Vec3 p = ball->envelope(ball->turn() * i / 24, j / 16.0);
        const double gap = cadkernel::ops::blend::round_gap(*ball, second, p), best = best_ball(k, p);
        if (gap > 1e-6 * k.r) {
          EXPECT_LT(best, 1e-7 * k.r) << name << " at " << i << ", " << j;
        }
        if (gap < -1e-3 * k.r) {
          EXPECT_GT(best, -0.1 * gap) << name << " at " << i << ", " << j;
          ++inside;
        }
      }
    if (deep) {
      EXPECT_GT(inside, 0) << name;
    }
    // The end circle: swept between the crease's ends, the body's boundary beyond them.
    const double t0 = found->points.front().across, t1 = found->points.back().across;
    ASSERT_LT(t0 + 0.02, t1) << name;
    EXPECT_GT(best_ball(k, ball->envelope(end, 0.5 * (t0 + t1))), 1e-4 * k.r) << name;
    for (const double t : {0.5 * t0, 0.5 * (1 + t1)}) {
      EXPECT_LT(best_ball(k, ball->envelope(end, t)), 1e-7 * k.r) << name;
    }
    // The round past its end section: swept inside the pipe's balls, where the balls stop outside them.
    const Vec3 o = ball->centre(end), d = ball->run(second), face = second ? ball->to : ball->from;
    const Vec3 u0 = -face, u1 = -ball->plane;
    const double w = std::acos(std::clamp(u0.dot(u1), -1.0, 1.0));
    int swept = 0;
    for (int i = 1; i <= 12; ++i)
      for (int j = 1; j < 12; ++j) {
        const double t = j / 12.0;
        const Vec3 p = o + d * (0.3 * k.r * i * i / 144.0) +
                       (u0 * std::sin((1 - t) * w) + u1 * std::sin(t * w)) * (k.r / std::sin(w));
        double in_pipe = INFINITY;
        for (int m = 0; m <= 400; ++m)
          in_pipe = std::min(in_pipe, p.distance(ball->centre(ball->turn() * m / 400)) - k.r);
        if (in_pipe > 1e-3 * k.r) {
          EXPECT_LT(best_ball(k, p), 1e-7 * k.r) << name << " on the round at " << i << ", " << j;
        } else if (in_pipe < -1e-3 * k.r) {
          EXPECT_GT(best_ball(k, p), 0.0) << name << " on the round at " << i << ", " << j;
          ++swept;
        }
      }
    if (deep) {
      EXPECT_GT(swept, 0) << name;
    }
  }
  // No crease where the envelope does not fold.
  for (const double phi : {0.4, -0.9, 1.4}) {
    const Corner k{{1, 2, 3}, {std::cos(phi), std::sin(phi), 0}, {0, phi < 0 ? -1.0 : 1.0, 0}, {0, 0, 1}, {1, 0, 0},
                   1.3};
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value());
    EXPECT_FALSE(cadkernel::ops::blend::crease(*ball, 9).has_value()) << k.name();
  }
}

// Upright walls heading back over the side of a square edge (the top's normal z, the side's x), with the faces
// taken in either order: the pipe folds into the round of the fillet down the side.
std::vector<Corner> folding_corners(std::initializer_list<double> headings = {PI - 0.5, -(PI - 0.9), PI - 1.3, 1.9, 2.2}) {
  std::vector<Corner> out;
  for (const double phi : headings)
    for (const bool swapped : {false, true}) {
      const Vec3 top{0, 0, 1}, side{1, 0, 0};
      out.push_back({{1, 2, 3}, {std::cos(phi), std::sin(phi), 0}, {0, phi < 0 ? -1.0 : 1.0, 0}, swapped ? side : top,
                     swapped ? top : side, 1.3});
    }
  return out;
}

// About a folding pivot the fillet along the top runs on past the vertex up to its end section, over the side's
// air, and loses nothing there; the fillet down the side, from the top's plane down, loses exactly what the
// pivoting balls sweep through. Against the search over every clear ball.
TEST(RollOverEdge, AtAFoldingPivotTheFilletsLoseOnlyWhatThePivotingBallsSweep) {
  std::mt19937_64 rng(0xF01DED);
  for (const Corner& k : folding_corners()) {
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    const bool second = k.n.dot(ball->to) < 0;
    const Vec3 lean = second ? ball->to : ball->from, other = second ? ball->from : ball->to;
    const double span = ball->turn();
    const Vec3 CL = ball->centre(second ? span : 0.0), CO = ball->centre(second ? 0.0 : span);
    const Vec3 dL = ball->run(second), dO = ball->run(!second);
    // The spandrels' corners: where the wall meets the face under each fillet, on its end section.
    const Vec3 cornerL = CL - k.n * k.r - lean * k.r, cornerO = CO - k.n * k.r - other * k.r;
    const auto in_pivot = [&](Vec3 p) {
      for (int i = 0; i <= 2000; ++i)
        if (p.distance(ball->centre(span * i / 2000)) < k.r) return true;
      return false;
    };
    int top = 0, side = 0, swept = 0;
    for (int i = 0; i < 40000 && (top < 40 || side < 60); ++i) {
      const Vec3 p = k.x + Vec3{random_uniform(rng, -1, 3), random_uniform(rng, -1, 4), random_uniform(rng, -1, 3)} * k.r;
      const double wall = ball->wall_distance(p);
      if (!(wall > 1e-6 * k.r && wall < k.r)) continue;
      const auto section_gap = [&](Vec3 c, Vec3 d) {
        const Vec3 q = p - c;
        return (q - d * q.dot(d)).length() - k.r;
      };
      const double hO = other.dot(p - k.x), hL = lean.dot(p - k.x);
      if (hO > 1e-6 * k.r && hO < k.r && (p - CO).dot(dO) > 0 && (p - CO).dot(dO) < 2 * k.r &&
          section_gap(CO, dO) > 1e-6 * k.r && (p - CO).dot(cornerO - CO) > 0) {
        // Behind the top fillet's end section, in its spandrel.
        const double best = best_ball(k, p);
        if (std::abs(best) < 1e-6 * k.r) continue;
        ++top;
        EXPECT_LT(best, 0) << name << ": the fillet along the top at " << p.debug();
      } else if (hO < -1e-6 * k.r && hO > -k.r && hL > 1e-6 * k.r && hL < k.r && section_gap(CL, dL) > 1e-6 * k.r &&
                 (p - CL).dot(cornerL - CL) > 0) {
        // Under the top's plane in the spandrel of the fillet down the side.
        const double best = best_ball(k, p);
        if (std::abs(best) < 1e-6 * k.r) continue;
        ++side;
        const bool gone = in_pivot(p);
        swept += gone;
        EXPECT_EQ(best < 0, !gone) << name << ": the fillet down the side at " << p.debug() << ", best ball " << best;
      }
    }
    EXPECT_GE(top, 40) << name;
    EXPECT_GE(side, 60) << name;
  }
}

// The piece the ball leaves about a folding pivot, beyond the top fillet's end section and down the side to the
// stop of the fillet there: valid, inside exactly where the ball leaves the point filled there, points within a
// hair of a boundary left out; its volume that of the Monte Carlo count; its
// crease, in three edges (its tip and its sides on to the end circle), on the crease the search over every clear
// ball finds.
// Refused, and saying so, where the pipe does not fold or the dip reaches the stop.
TEST(RollOverEdge, AFoldingPivotsPieceHoldsWhatTheBallLeaves) {
  std::mt19937_64 rng(0xD1BB1E);
  const double depth = 0.5;
  for (const Corner& k : folding_corners()) {
    const std::string name = k.name();
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value()) << name;
    const auto piece = cadkernel::ops::blend::folded_pivot_piece(*ball, depth * k.r, 1e-6);
    ASSERT_TRUE(piece.has_value()) << name << ": " << piece.error().display();
    cadkernel::support::expect_valid(*piece, name);
    EXPECT_EQ(piece->faces.size(), 9u) << name;
    const bool second = k.n.dot(ball->to) < 0;
    const Vec3 lean = second ? ball->to : ball->from, other = second ? ball->from : ball->to;
    const double span = ball->turn();
    const Vec3 CL = ball->centre(second ? span : 0.0), CO = ball->centre(second ? 0.0 : span);
    const Vec3 dL = ball->run(second), dO = ball->run(!second);
    // Beyond the top fillet's end section over the top's plane, or beside the side down to the stop.
    const auto zone = [&](Vec3 p) {
      const double hO = other.dot(p - k.x);
      return (hO >= 0 && (p - CO).dot(dO) <= 0) || (hO <= 0 && lean.dot(p - k.x) >= 0 && (p - CL).dot(dL) <= depth * k.r);
    };
    const auto held = [&](Vec3 p) { return zone(p) && ball->filled(p); };
    const auto box = piece->bbox();
    const Vec3 lo = box.min - Vec3{1, 1, 1} * (0.1 * k.r), hi = box.max + Vec3{1, 1, 1} * (0.1 * k.r);
    const auto random_point = [&] {
      return Vec3{random_uniform(rng, lo.x, hi.x), random_uniform(rng, lo.y, hi.y), random_uniform(rng, lo.z, hi.z)};
    };
    const auto index = cadkernel::query::SolidIndex::new_(*piece);
    int wrong = 0, counted = 0, inside = 0;
    for (int i = 0; i < 1500; ++i) {
      const Vec3 p = random_point();
      const double hair = 1e-6 * k.r;
      if (std::abs(other.dot(p - k.x)) < hair || std::abs((p - CO).dot(dO)) < hair || std::abs(lean.dot(p - k.x)) < hair ||
          std::abs((p - CL).dot(dL) - depth * k.r) < hair || std::abs(ball->wall_distance(p)) < hair ||
          std::abs(ball->clearance(p) - k.r) < hair)
        continue;
      ++counted;
      const bool want = held(p);
      inside += want;
      if ((index.classify(p) == cadkernel::topo::facepoly::Loc::In) != want && wrong++ < 3) ADD_FAILURE() << name << " at " << p.debug() << (want ? " left out" : " held");
    }
    EXPECT_EQ(wrong, 0) << name << " of " << counted;
    EXPECT_GT(inside, 10) << name;
    const double volume = (hi.x - lo.x) * (hi.y - lo.y) * (hi.z - lo.z);
    const int samples = 120000;
    int held_count = 0;
    for (int i = 0; i < samples; ++i) held_count += held(random_point());
    const double f = static_cast<double>(held_count) / samples;
    EXPECT_NEAR(cadkernel::support::volume(*piece), f * volume, 4 * volume * std::sqrt(f * (1 - f) / samples)) << name;
    // The crease: the spline edges on the round, where the balls stop on both it and the pipe.
    int on_crease = 0;
    for (const auto& e : piece->edges) {
      const Vec3 mid = e.curve.eval(0.5 * (e.t0 + e.t1));
      if (!e.curve.as<cadkernel::geom::curve::Curve::Nurbs>() ||
          std::abs(cadkernel::ops::blend::round_gap(*ball, second, mid)) > 1e-6 * k.r)
        continue;
      ++on_crease;
      for (int i = 0; i <= 16; ++i) {
        const Vec3 p = e.curve.eval(e.t0 + (e.t1 - e.t0) * i / 16.0);
        EXPECT_NEAR(cadkernel::ops::blend::round_gap(*ball, second, p), 0.0, 1e-6) << name << " at " << p.debug();
        EXPECT_NEAR(best_ball(k, p), 0.0, 2e-6) << name << " at " << p.debug();
      }
    }
    EXPECT_EQ(on_crease, 3) << name;
  }
  // A dip deeper than the stop, and a wall that does not lean back.
  for (const auto& [phi, stop, why] : {std::tuple{PI - 0.5, 0.1, "the crease reaches below"},
                                       std::tuple{0.4, 0.5, "does not crease"}}) {
    const Corner k{{1, 2, 3}, {std::cos(phi), std::sin(phi), 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}, 1.3};
    const auto ball = OverEdge::new_(k.x, k.n, k.from, k.to, k.r);
    ASSERT_TRUE(ball.has_value());
    const auto piece = cadkernel::ops::blend::folded_pivot_piece(*ball, stop * k.r, 1e-6);
    ASSERT_FALSE(piece.has_value()) << k.name();
    EXPECT_NE(piece.error().display().find(why), std::string::npos) << piece.error().display();
  }
}

// Under a box's foot standing less than r above a plate's bottom, where the box's wall crosses the plate's side
// leaning back over it: the ball pivoting on the box's bottom edge against the side folds into the round down the
// wall, and from the turn's other end it rests on the plate's bottom edge on into the dip. Where the crease stays
// past the round's end section the resting part would hold the crease's tip, the strips starting where the ball
// leaves the edge; but there the path bends sharply, and the section there dips into the balls beyond the bend (by
// 4e-4 here, found over the path's balls one by one), so the piece is refused, in either order of the faces, saying
// the pipe folds over itself. Where the crease runs behind that section (the round would go on under the foot),
// refused saying so.
TEST(RollOverEdge, AFoldingPivotRestingOnIntoTheDip) {
  struct Foot {
    Vec3 vertex, wall;
    double r;
    const char* refused;
  };
  const Foot feet[] = {
      {{30.898630657106619, 33.726280232381974, 2.398909503011728}, {-0.56384139994284532, 0.8258830884032512, 0},
       3.2762653693007819, "the pipe folds over itself where the ball leaves the plane's end"},
      {{36.743336107856706, 45.802436020161664, 1.1666766234939365}, {-0.3556414216779587, 0.93462247950008159, 0},
       1.7895431934847652, "runs behind the leaning fillet's end section"},
  };
  const Vec3 side{1, 0, 0}, bottom{0, 0, -1};
  for (const Foot& f : feet)
    for (const bool swapped : {false, true}) {
      const std::string name = fmt::format("foot at {} wall {}{}", f.vertex.debug(), f.wall.debug(), swapped ? " swapped" : "");
      const auto ball = OverEdge::new_(f.vertex, side, swapped ? bottom : f.wall, swapped ? f.wall : bottom, f.r);
      ASSERT_TRUE(ball.has_value()) << name;
      ASSERT_TRUE(ball->folds()) << name;
      // The plate's bottom edge, along the foot.
      auto resting = OverEdge::resting_on(*ball, {f.vertex.x, 0, 0}, {0, 1, 0});
      if (!resting) resting = OverEdge::resting_on(*ball, {f.vertex.x, 0, 0}, {0, -1, 0});
      ASSERT_TRUE(resting.has_value()) << name;
      const auto found = cadkernel::ops::blend::crease(*resting, 9);
      ASSERT_TRUE(found.has_value()) << name;
      // Resting from the other end on past the crease's reach.
      EXPECT_NE(resting->rest->second, found->second) << name;
      EXPECT_LT(std::abs(resting->rest->turn - (found->second ? resting->turn() : 0.0)),
                std::abs(found->reach - (found->second ? resting->turn() : 0.0))) << name;
      const auto piece = cadkernel::ops::blend::folded_pivot_piece(*resting, 0.5 * f.r, cadkernel::tol::LINEAR);
      ASSERT_FALSE(piece.has_value()) << name;
      EXPECT_NE(piece.error().display().find(f.refused), std::string::npos) << name << ": " << piece.error().display();
      if (std::string_view(f.refused).find("folds over itself") == std::string_view::npos) continue;
      // The section where the ball leaves the edge, against the balls of the whole path one by one.
      const double a = resting->rest->turn, span = resting->turn();
      double deepest = 0.0;
      for (int i = 0; i <= 128; ++i) {
        const Vec3 p = resting->envelope(a, i / 128.0);
        double nearest = INFINITY;
        for (int j = 0; j <= 20000; ++j) nearest = std::min(nearest, p.distance(resting->centre(span * j / 20000.0)));
        deepest = std::max(deepest, f.r - nearest);
      }
      EXPECT_GT(deepest, 1e-4) << name;
      // Without the rest the ball stays on the foot's face, and its piece is built.
      const auto plain = cadkernel::ops::blend::folded_pivot_piece(*ball, 0.5 * f.r, cadkernel::tol::LINEAR);
      ASSERT_TRUE(plain.has_value()) << name << ": " << plain.error().display();
      cadkernel::support::expect_valid(*plain, name);
    }
}

// The first foot of those, the body the rolling ball leaves about the bend where it leaves the plate's bottom edge,
// found over clear balls one by one: each ball of the path stands a radius from the plate and the box (their
// material here two wedges, about the side's bottom edge and the box's bottom edge). Just past the bend, resting on
// the edge, the path curves tighter than the radius, and before it less tightly: the pipe folds over itself. Its
// points inside balls of the path about the bend form a tongue 4e-4 deep at most over both its parts: growing from
// nothing at a point of the section where the ball leaves the edge, reaching some 0.04 of the turn on into the
// resting part and a little back before the bend, and across into the balls of the round down the wall. So the
// body there is bounded by the pipe's two sheets meeting along the fold's double curve, from the point where they
// come in tangent to where they cut the round, hundreds of tolerances off the pipe the piece would build:
// the piece refuses it.
TEST(RollOverEdge, AFoldingPivotRestingOnIntoTheDipFoldsOverItselfPastTheBend) {
  const Vec3 vertex{30.898630657106619, 33.726280232381974, 2.398909503011728};
  const Vec3 wall{-0.56384139994284532, 0.8258830884032512, 0}, side{1, 0, 0}, bottom{0, 0, -1};
  const double r = 3.2762653693007819;
  const auto ball = OverEdge::new_(vertex, side, wall, bottom, r);
  ASSERT_TRUE(ball.has_value());
  const auto resting = OverEdge::resting_on(*ball, {vertex.x, 0, 0}, {0, 1, 0});
  ASSERT_TRUE(resting.has_value());
  ASSERT_TRUE(resting->rest->second);
  // The crease with the round down the wall runs from the turn's start.
  const auto creased = cadkernel::ops::blend::crease(*resting, 9);
  ASSERT_TRUE(creased.has_value());
  ASSERT_FALSE(creased->second);
  // Distance to the wedge of points behind both planes through o of unit normals n1 and n2.
  const auto wedge = [](Vec3 p, Vec3 o, Vec3 n1, Vec3 n2) {
    const double h1 = (p - o).dot(n1), h2 = (p - o).dot(n2);
    if (h1 <= 0 && h2 <= 0) return 0.0;
    const Vec3 e = n1.cross(n2).unit(), q = p - o;
    double best = (q - e * q.dot(e)).length();
    if (h1 > 0 && (q - n1 * h1).dot(n2) <= 0) best = std::min(best, h1);
    if (h2 > 0 && (q - n2 * h2).dot(n1) <= 0) best = std::min(best, h2);
    return best;
  };
  const auto material = [&](Vec3 p) {
    return std::min(wedge(p, {vertex.x, 0, 0}, side, bottom), wedge(p, vertex, bottom, wall));
  };
  const double span = resting->turn(), bend = resting->rest->turn;
  constexpr int balls = 8000;
  std::vector<Vec3> centres;
  for (int j = 0; j <= balls; ++j) centres.push_back(resting->centre(span * j / balls));
  for (const Vec3& c : centres) ASSERT_NEAR(material(c), r, 1e-9 * r) << c.debug();
  // The path's curvature radius either side of the bend.
  const auto bending = [&](double a) {
    const double h = 1e-6 * span;
    return 2 * h * resting->tangent(a).length() / (resting->tangent(a + h).unit() - resting->tangent(a - h).unit()).length();
  };
  EXPECT_GT(bending(bend - 1e-3 * span), 1.1 * r);
  EXPECT_LT(bending(bend + 1e-3 * span), 0.95 * r);
  // Over the turns about the bend and across the pipe: how deep each point lies in a ball of the path about the
  // bend, and whether one of the round's balls (the path's a tenth of the turn from its leaning end) holds it.
  struct Held {
    double a, t, depth;
    bool round;
  };
  std::vector<Held> folded;
  double deepest = 0;
  for (int i = -8; i <= 40; ++i)
    for (int k = 0; k <= 64; ++k) {
      const double a = bend + 2e-3 * span * i, t = k / 64.0;
      const Vec3 p = resting->envelope(a, t);
      double fold = INFINITY, round = INFINITY;
      for (int j = 0; j <= balls; ++j) {
        const double b = span * j / balls, d = p.distance(centres[j]);
        if (b < 0.1 * span) round = std::min(round, d);
        else if (std::abs(b - bend) < 0.2 * span) fold = std::min(fold, d);
      }
      if (r - fold > 1e-9 * r) folded.push_back({a, t, r - fold, round < r * (1 - 1e-9)});
      deepest = std::max(deepest, r - fold);
    }
  EXPECT_GT(deepest, 3e-4);
  EXPECT_LT(deepest, 5e-4);
  ASSERT_FALSE(folded.empty());
  // A tongue over both parts of the pipe, closed within the turns looked at, met by the round.
  double before = 0, after = 0;
  const Held* narrow = &folded.front();
  int with_round = 0;
  for (const Held& h : folded) {
    before = std::max(before, bend - h.a), after = std::max(after, h.a - bend);
    if (h.t < narrow->t) narrow = &h;
    with_round += h.round;
  }
  EXPECT_GT(before, 0.0);
  EXPECT_LT(before, 0.01 * span);
  EXPECT_GT(after, 0.03 * span);
  EXPECT_LT(after, 0.05 * span);
  EXPECT_GT(with_round, 0);
  EXPECT_LT(with_round, static_cast<int>(folded.size()) / 2);
  // Its narrow end on the section at the bend, where it grows from nothing.
  EXPECT_NEAR(narrow->a, bend, 1e-12);
  EXPECT_LT(narrow->depth, 1e-6);
  EXPECT_GT(narrow->t, 0.3);
}

// A round wall over a right-angled convex edge, in a frame g: the edge runs along g.y through the vertex g.o
// between the top (normal ±g.z, square to the wall's axis) and the side (normal g.x, along it), the ball coming
// off the top first unless swapped; the axis runs along g.z through g.o + ax g.x + ay g.y. A boss holds the
// material inside the wall, a hole outside it.
struct RoundCorner {
  Corner k;
  Cylinder wall;
  bool boss;
  std::string name() const { return fmt::format("{} {} of radius {} about {}", k.name(), boss ? "boss" : "hole", wall.r, wall.f.o.debug()); }
  // Signed distance to the wall's material.
  double wall_distance(Vec3 p) const {
    const Vec3 d = p - wall.f.o;
    const double off = (d - wall.f.z * d.dot(wall.f.z)).length() - wall.r;
    return boss ? off : -off;
  }
  std::optional<OverEdge> ball() const { return OverEdge::new_round(k.x, wall, k.n, k.from, k.to, k.r); }
};
RoundCorner make_round_corner(const Frame& g, double ax, double ay, bool boss, bool bottom, bool swapped, double r) {
  const Vec3 axis = g.o + g.x * ax + g.y * ay;
  const Vec3 radial = (g.o - axis).unit(), n = boss ? radial : -radial;
  const Vec3 top = g.z * (bottom ? -1.0 : 1.0), side = g.x;
  const Vec3 l = g.y * (g.y.dot(n) > 0 ? 1.0 : -1.0);
  const Corner k{g.o, n, l, swapped ? side : top, swapped ? top : side, r};
  return {k, Cylinder{Frame::new_(axis, g.z, g.x), std::hypot(ax, ay)}, boss};
}
Frame random_frame(std::mt19937_64& rng) {
  const Vec3 z = random_direction(rng);
  return Frame::new_({random_uniform(rng, -5, 5), random_uniform(rng, -5, 5), random_uniform(rng, -5, 5)}, z,
                     random_direction(rng));
}
// Corners whose faces do not lean back over the wall: a boss whose axis stands over the top, a hole's beyond the
// side, both ways round, at the top or the bottom, in the block's frame and in random ones.
std::vector<RoundCorner> round_corners(std::mt19937_64& rng) {
  std::vector<RoundCorner> out;
  const Frame block = Frame::new_({31.11, 26.6, 18.02}, {0, 0, 1}, {1, 0, 0});
  out.push_back(make_round_corner(block, -2.6, 6.1, true, false, false, 1.3));
  out.push_back(make_round_corner(block, -2.6, 6.1, true, false, true, 1.3));
  out.push_back(make_round_corner(block, -0.4, -8.0, true, true, false, 1.9));
  // Random ones where the pivot holds: a hole's edge may leave its offset before the ball reaches the side, and
  // where it nearly does the centre runs off along the edge (left out: the difference quotient fails there).
  while (out.size() < 8) {
    const std::size_t i = out.size();
    const bool boss = i % 2 == 0;
    const double R = random_uniform(rng, 3, 9), phi = random_uniform(rng, 0.2, 1.4);
    const double ax = (boss ? -1 : 1) * R * std::cos(phi), ay = (i % 3 ? 1 : -1) * R * std::sin(phi);
    const RoundCorner c = make_round_corner(random_frame(rng), ax, ay, boss, i % 3 == 2, i % 2 == 1, random_uniform(rng, 0.5, 2));
    const auto ball = c.ball();
    if (ball && ball->tangent(0).length() < 4 * ball->r && ball->tangent(ball->turn()).length() < 4 * ball->r)
      out.push_back(c);
  }
  return out;
}

// The best ball about p (as best_ball) against a round wall: over the sphere about p, the centres a radius or more
// off the wall. The distance to the wedge is convex, so its most lies on the sphere where the offset wall does not
// cut it, or on the rim where it does: climbed over the first from a grid and the point farthest from the wall,
// scanned over the second (the rim's points at angle φ about the axis, a radius from p along it).
double best_round_ball(const RoundCorner& c, Vec3 p) {
  const Corner& k = c.k;
  const double r = k.r;
  const auto allowed = [&](Vec3 q) { return c.wall_distance(q) >= r; };
  const auto clear = [&](Vec3 q) { return wedge_distance(k, q) - r; };
  double best = -INFINITY;
  const Vec3 w = c.wall.f.z, o = c.wall.f.o, ex = c.wall.f.x, ey = c.wall.f.y;
  // On the sphere, from starts on a grid and the point farthest from the wall.
  const Vec3 e1 = k.n.any_perp().unit(), e2 = k.n.cross(e1);
  const auto dir = [&](double b, double g) { return k.n * std::cos(b) + (e1 * std::cos(g) + e2 * std::sin(g)) * std::sin(b); };
  std::vector<std::pair<double, double>> starts;
  const int rows = 24;
  for (int i = 0; i <= rows; ++i)
    for (int j = 0; j < 4 * rows; ++j) starts.emplace_back(PI * i / rows, PI * j / (2 * rows));
  const Vec3 off = p - o, radial = (off - w * off.dot(w)).unit() * (c.boss ? 1.0 : -1.0);
  starts.emplace_back(std::acos(std::clamp(radial.dot(k.n), -1.0, 1.0)), std::atan2(radial.dot(e2), radial.dot(e1)));
  std::vector<std::tuple<double, double, double>> found;
  for (const auto& [b, g] : starts)
    if (allowed(p + dir(b, g) * r)) found.emplace_back(clear(p + dir(b, g) * r), b, g);
  std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
  found.resize(std::min<std::size_t>(found.size(), 6));
  for (auto [v, b, g] : found) {
    for (double step = PI / rows; step > 1e-11; step *= 0.6) {
      bool moved = true;
      while (moved) {
        moved = false;
        for (const auto& [db, dg] : {std::pair{1, 0}, std::pair{-1, 0}, std::pair{0, 1}, std::pair{0, -1}}) {
          const Vec3 q = p + dir(b + db * step, g + dg * step) * r;
          if (!allowed(q) || !(clear(q) > v)) continue;
          std::tie(v, b, g) = std::tuple{clear(q), b + db * step, g + dg * step};
          moved = true;
        }
      }
    }
    best = std::max(best, v);
  }
  // On the rim: the offset wall's points at angle φ a radius from p, either way along the axis.
  const double rho = c.wall.r + (c.boss ? r : -r), hp = off.dot(w);
  const Vec3 flat = off - w * hp;
  const auto rim = [&](double phi, double way) -> double {
    const Vec3 at = (ex * std::cos(phi) + ey * std::sin(phi)) * rho;
    const double left = r * r - (at - flat).dot(at - flat);
    if (left < 0) return -double(INFINITY);
    return clear(o + at + w * (hp + way * std::sqrt(left)));
  };
  const int n = 20000;
  for (const double way : {-1.0, 1.0}) {
    int top = 0;
    double most = -INFINITY;
    for (int i = 0; i < n; ++i)
      if (const double v = rim(2 * PI * i / n, way); v > most) {
        most = v;
        top = i;
      }
    if (most == -double(INFINITY)) continue;
    // Zoomed in about the best sample: the rim may end there, where the scan steps off it.
    double at = 2 * PI * top / n, width = 2 * PI / n;
    for (int zoom = 0; zoom < 8; ++zoom) {
      const double from = at - width;
      for (int i = 0; i <= 200; ++i)
        if (const double v = rim(from + width * i / 100, way); v > most) {
          most = v;
          at = from + width * i / 100;
        }
      width /= 50;
    }
    best = std::max(best, most);
  }
  return best;
}

// On a round wall the centre lies a radius off the wall and a radius from the edge, a radius along side(a) from its
// edge contact: against the point found by bisection along the edge. Its tangent against the difference quotient,
// the wall's normal against the radial there, and at the turn's ends the straight fillets' run along the centre's
// path, their stops on the wall, the face and the end section. The envelope lies on the clear ball and in none.
TEST(RollOverEdge, RoundWallCentreOnBothOffsets) {
  std::mt19937_64 rng(0x40D1);
  int folded = 0;
  for (const RoundCorner& c : round_corners(rng)) {
    const Corner& k = c.k;
    const std::string name = c.name();
    const auto ball = c.ball();
    ASSERT_TRUE(ball.has_value()) << name;
    EXPECT_NEAR(ball->turn(), PI / 2, 1e-12) << name;
    double deepest = -INFINITY;
    EXPECT_LT(ball->along.distance(k.l), 1e-12) << name;
    for (int i = 0; i <= 16; ++i) {
      const double a = ball->turn() * i / 16;
      const Vec3 m = k.from * std::cos(a) + k.to * std::sin(a);
      // Climb the edge until the point a radius out along m stands a radius off the wall.
      const auto gap = [&](double t) { return c.wall_distance(k.x + k.l * t + m * k.r) - k.r; };
      double lo = 0, hi = 0;
      while (gap(hi) < 0) hi += k.r / 64;
      if (hi > 0) lo = hi - k.r / 64;
      for (int j = 0; j < 200; ++j) (gap(0.5 * (lo + hi)) < 0 ? lo : hi) = 0.5 * (lo + hi);
      const Vec3 want = k.x + k.l * (0.5 * (lo + hi)) + m * k.r, got = ball->centre(a);
      EXPECT_LT(got.distance(want), 1e-9 * k.r) << name << " at turn " << a;
      EXPECT_NEAR(c.wall_distance(got), k.r, 1e-12 * c.wall.r) << name;
      EXPECT_NEAR(wedge_distance(k, got), k.r, 1e-12 * c.wall.r) << name;
      EXPECT_LT((ball->edge_contact(a) + m * k.r).distance(got), 1e-12 * c.wall.r) << name;
      EXPECT_NEAR(c.wall_distance(ball->plane_contact(a)), 0.0, 1e-12 * c.wall.r) << name;
      // Kept within the turn, past which the edge may leave the wall's offset: one-sided at its ends.
      const double h = i == 16 ? -1e-5 : 1e-5;
      const Vec3 quotient = i % 16 == 0 ? (ball->centre(a + 2 * h) * -1.0 + ball->centre(a + h) * 4.0 - ball->centre(a) * 3.0) / (2 * h)
                                       : (ball->centre(a + h) - ball->centre(a - h)) / (2 * h);
      EXPECT_LT(ball->tangent(a).distance(quotient), 1e-7 * k.r) << name << " at turn " << a;
      const Vec3 d = got - c.wall.f.o, radial = (d - c.wall.f.z * d.dot(c.wall.f.z)).unit();
      EXPECT_LT(ball->normal(a).distance(c.boss ? radial : -radial), 1e-12) << name;
      for (int j = 1; j < 8; ++j) {
        const Vec3 p = ball->envelope(a, j / 8.0);
        EXPECT_NEAR(p.distance(got), k.r, 1e-12 * c.wall.r) << name;
        const double best = best_round_ball(c, p);
        deepest = std::max(deepest, best);
        if (!ball->folds()) {
          EXPECT_NEAR(best, 0.0, 1e-7 * k.r) << name << " at turn " << a << ", " << j / 8.0;
        }
      }
    }
    // Folded exactly where the envelope passes inside a clear ball.
    EXPECT_EQ(ball->folds(), deepest > 1e-7 * k.r) << name << ", " << deepest << " inside";
    folded += ball->folds();
    for (const bool second : {false, true}) {
      const double a = second ? ball->turn() : 0.0;
      const Vec3 face = second ? k.to : k.from, centre = ball->centre(a), run = ball->run(second);
      EXPECT_NEAR(run.dot(ball->tangent(a).unit()), second ? 1.0 : -1.0, 1e-12) << name;
      const Vec3 q = ball->run_stop(second);
      EXPECT_NEAR(c.wall_distance(q), 0.0, 1e-12 * c.wall.r) << name;
      EXPECT_NEAR(face.dot(q - k.x), 0.0, 1e-12 * c.wall.r) << name;
      EXPECT_NEAR(run.dot(q - centre), 0.0, 1e-12 * c.wall.r) << name;
    }
  }
  // The wall nearly square to the edge, its contact moving along it as the wall turns under the ball.
  EXPECT_GE(folded, 1);
}

// Which points a round wall's ball leaves filled, against the search over every clear ball, near the vertex and
// close to the wall and the edge where most are filled.
TEST(RollOverEdge, RoundWallFilledWhereNoClearBallReaches) {
  std::mt19937_64 rng(0x40D2);
  for (const RoundCorner& c : round_corners(rng)) {
    const Corner& k = c.k;
    const std::string name = c.name();
    const auto ball = c.ball();
    ASSERT_TRUE(ball.has_value()) << name;
    Tally tally;
    for (int i = 0; i < 600; ++i) {
      const double reach = i % 2 ? 1.5 : 0.8;
      const Vec3 p = k.x + Vec3{random_uniform(rng, -reach, reach), random_uniform(rng, -reach, reach),
                                random_uniform(rng, -reach, reach)} * k.r;
      if (!(c.wall_distance(p) > 0) || !(wedge_distance(k, p) > 0)) continue;
      const double best = best_round_ball(c, p);
      if (std::abs(best) < 1e-6 * k.r) continue;
      EXPECT_NEAR(ball->wall_distance(p), c.wall_distance(p), 1e-12 * c.wall.r) << name;
      tally.add(*ball, p, best, name);
    }
    tally.expect(name, 5);
  }
}

// The round wall's piece past both straight fillets' end sections, as the plane's: what the ball leaves there, its
// volume the Monte Carlo count's, for the corners whose pipe does not fold.
TEST(RollOverEdge, RoundWallPieceIsWhatTheBallLeaves) {
  std::mt19937_64 rng(0x40D3);
  int built = 0;
  for (const RoundCorner& c : round_corners(rng)) {
    const std::string name = c.name();
    const auto ball = c.ball();
    ASSERT_TRUE(ball.has_value()) << name;
    if (ball->folds()) continue;
    const auto piece = cadkernel::ops::blend::over_edge_piece(*ball, 1e-7);
    // As over a plane, a contact running back along the edge is refused.
    if (!piece) {
      EXPECT_NE(piece.error().display().find("runs back along the edge"), std::string::npos)
          << name << ": " << piece.error().display();
      continue;
    }
    // The pipe turning with the wall, its fit leaves the rounds' tangent planes by a little more.
    expect_piece_is_held(*ball, *piece, name, rng, 2000, 1e-5);
    ++built;
  }
  EXPECT_GE(built, 4);
}

// Round walls the pivot is not built for, or whose faces lean back over the wall.
TEST(RollOverEdge, RoundWallsRefusedOrFolding) {
  const Frame block = Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0});
  // The axis beyond the side: the side leans back over the wall.
  const RoundCorner beyond = make_round_corner(block, 2.0, 6.0, true, false, false, 1.0);
  ASSERT_TRUE(beyond.ball().has_value());
  EXPECT_TRUE(beyond.ball()->folds());
  EXPECT_FALSE(make_round_corner(block, -2.0, 6.0, true, false, false, 1.0).ball()->folds());
  // A hole narrower than the ball.
  EXPECT_FALSE(make_round_corner(block, 0.3, 0.8, false, false, false, 1.0).ball().has_value());
  // An axis tilted off the top's normal.
  RoundCorner tilted = make_round_corner(block, -2.0, 6.0, true, false, false, 1.0);
  tilted.wall.f = Frame::new_(tilted.wall.f.o, {0.1, 0, 1}, {1, 0, 0});
  EXPECT_FALSE(tilted.ball().has_value());
  // The edge touching the wall at the vertex: it never leaves it.
  EXPECT_FALSE(make_round_corner(block, -3.0, 0.0, true, false, false, 1.0).ball().has_value());
}

TEST(RollOverEdge, RefusesDegenerateCorners) {
  EXPECT_FALSE(OverEdge::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {1, 0, 0}, 1).has_value()) << "parallel faces";
  EXPECT_FALSE(OverEdge::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 0, 1}, 1).has_value()) << "the edge along the plane";
  EXPECT_FALSE(OverEdge::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 0).has_value()) << "no radius";
  EXPECT_FALSE(OverEdge::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, INFINITY).has_value()) << "infinite radius";
  EXPECT_TRUE(OverEdge::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, {0, 1, 0}, 1).has_value());
}

}  // namespace blend_over_edge

}  // namespace
