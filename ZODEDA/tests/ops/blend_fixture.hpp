// Boxes, edges and faces picked by a point, shared by the blend tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <random>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/leaning_crease.hpp"
#include "cadkernel/ops/blend/roll_over.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/random.hpp"

namespace blend_fixture {

inline cadkernel::topo::Solid box(cadkernel::math::Vec3 lo, cadkernel::math::Vec3 hi) {
  return *cadkernel::ops::primitives::make_box(lo, hi);
}

// The L of a 20 × 10 × 10 box with a 10 × 10 × 10 box on its x < 10 half: a concave edge from (10, 0, 10)
// to (10, 10, 10).
inline cadkernel::topo::Solid l_block() {
  return *cadkernel::ops::boolean::union_(box({0, 0, 0}, {20, 10, 10}), box({0, 0, 10}, {10, 10, 20}));
}

// The edge passing through p (a failure when there is none).
inline std::size_t edge_near(const cadkernel::topo::Solid& s, cadkernel::math::Vec3 p) {
  const auto e = s.edge_at(p);
  EXPECT_TRUE(e.has_value()) << p.debug();
  return e.value_or(0);
}

// The edges of u lying on the boundaries of both a and b: where the two bodies meet.
inline std::vector<std::size_t> meeting_edges(const cadkernel::topo::Solid& u, const cadkernel::topo::Solid& a,
                                              const cadkernel::topo::Solid& b) {
  const auto ia = cadkernel::query::SolidIndex::new_(a);
  const auto ib = cadkernel::query::SolidIndex::new_(b);
  std::vector<std::size_t> out;
  for (std::size_t e = 0; e < u.edges.size(); ++e) {
    const auto& edge = u.edges[e];
    const cadkernel::math::Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    if (ia.closest_point(m).distance < 1e-9 && ib.closest_point(m).distance < 1e-9) out.push_back(e);
  }
  return out;
}

// Area between a 90° corner and the quarter circle of radius r tangent to both sides.
inline double spandrel(double r) { return (1 - cadkernel::math::PI / 4) * r * r; }

// Box a × b × c with every edge rounded by r (r = 0: sharp): core, face slabs, quarter cylinders and eighth
// spheres.
inline double rounded_box(double a, double b, double c, double r) {
  const double x = a - 2 * r, y = b - 2 * r, z = c - 2 * r;
  return x * y * z + 2 * r * (x * y + y * z + x * z) +
         cadkernel::math::PI * r * r * (x + y + z) + 4.0 / 3.0 * cadkernel::math::PI * r * r * r;
}

// The first face that p lies on (a failure when there is none).
inline std::size_t face_near(const cadkernel::topo::Solid& s, cadkernel::math::Vec3 p) {
  const auto f = cadkernel::query::SolidIndex::new_(s).face_at(p);
  EXPECT_TRUE(f.has_value()) << p.debug();
  return f.value_or(0);
}

// Where a chamfer of distance d of two concave edges on a plane (outward normal n_plane) turns round a convex edge
// at v between the walls of outward normals n_a and n_b: half-spaces n·x ≤ c. The chamfer's plane of each edge
// passes through the points d off the edge on the plane and on the wall, square to the edge, the edge under it.
struct ChamferCorner {
  using Halves = std::vector<std::pair<cadkernel::math::Vec3, double>>;
  cadkernel::math::Vec3 v, n_plane, n_a, n_b;
  double d;
  std::pair<cadkernel::math::Vec3, double> bevel(cadkernel::math::Vec3 n_wall) const {
    const cadkernel::math::Vec3 t = n_plane.cross(n_wall).unit();
    cadkernel::math::Vec3 on_plane = t.cross(n_plane), on_wall = t.cross(n_wall);
    if (on_plane.dot(n_wall) < 0) on_plane = -on_plane;
    if (on_wall.dot(n_plane) < 0) on_wall = -on_wall;
    const cadkernel::math::Vec3 p = v + on_plane * d, q = v + on_wall * d;
    cadkernel::math::Vec3 m = t.cross(q - p).unit();
    if (m.dot(p - v) < 0) m = -m;
    return {m, m.dot(p)};
  }
  // The notch past both walls' planes over the plane, under both chamfer planes: filled where the planes run on.
  Halves notch() const {
    return {{-n_a, -n_a.dot(v)}, {-n_b, -n_b.dot(v)}, {-n_plane, -n_plane.dot(v)}, bevel(n_a), bevel(n_b)};
  }
  // Near v, the bevel's prism along the first (or second) edge up to the other wall's plane.
  Halves prism(bool second) const {
    const cadkernel::math::Vec3 n = second ? n_b : n_a, other = second ? n_a : n_b;
    return {{-n, -n.dot(v)}, {other, other.dot(v)}, {-n_plane, -n_plane.dot(v)}, bevel(n)};
  }
  static bool holds(const Halves& halves, cadkernel::math::Vec3 p) {
    for (const auto& [n, c] : halves)
      if (n.dot(p) > c) return false;
    return true;
  }
  // Filled by the chamfer near v: in either prism or the notch.
  bool filled(cadkernel::math::Vec3 p) const { return holds(prism(false), p) || holds(prism(true), p) || holds(notch(), p); }
};

// Points about the crease where the tube round a leaning edge meets the round of the fillet along a wall leaning
// back over the floor (the corner at vertex, floor's outward normal up, walls' outward normals from and to, radius
// r): each of the crease's points moved by up to `reach` in random directions, `per_point` times. A point is out
// of the material where a ball clear of it holds the point: the ball at the nearest centre of the path or of the
// wall's fillet, or the one touching the material where it is nearest, when `distance` (to the material) finds it
// clear, else one `material` finds (a
// std::optional<bool>, none where it cannot tell). How many the body places otherwise, how many were told, and how
// many of those lie outside that wall's round and behind its end section yet out of the material: the notch the
// tube's balls cut into the straight fillet.
struct CreaseSample {
  int wrong = 0, told = 0, notch = 0;
  // How far the crease reaches behind the end section, in radii.
  double reach = 0.0;
};
template <class Distance, class Material>
CreaseSample sample_crease(const cadkernel::topo::Solid& body, cadkernel::math::Vec3 vertex, cadkernel::math::Vec3 up,
                           cadkernel::math::Vec3 from, cadkernel::math::Vec3 to, double r, double reach, int per_point,
                           const Distance& distance, const Material& material, std::uint64_t seed) {
  using cadkernel::math::Vec3;
  namespace blend = cadkernel::ops::blend;
  CreaseSample out;
  const auto path = blend::leaning_path(vertex, up, from, to, r);
  EXPECT_TRUE(path.has_value());
  if (!path) return out;
  const bool second = to.dot(up) < 0;
  const auto crease = blend::leaning_crease(*path, second, 12);
  EXPECT_TRUE(crease.has_value());
  if (!crease) return out;
  const double end_t = second ? path->t1 : path->t0;
  const Vec3 end = path->centre(end_t), run = second ? path->tangent(end_t) : -path->tangent(end_t);
  for (const auto& q : crease->points) out.reach = std::max(out.reach, (q.at - end).dot(run) / r);
  const auto index = cadkernel::query::SolidIndex::new_(body);
  std::mt19937_64 rng(seed);
  for (const auto& q : crease->points)
    for (int i = 0; i < per_point; ++i) {
      const Vec3 p = q.at + cadkernel::support::random_direction(rng) * (reach * cadkernel::support::random_uniform(rng, 0, 1));
      // The nearest centre of the path, by a fine scan refined by halving.
      const auto off = [&](double t) { return path->centre(t).distance(p); };
      double best = path->t0, step = (path->t1 - path->t0) / 2000;
      for (int k = 0; k <= 2000; ++k)
        if (off(path->t0 + step * k) < off(best)) best = path->t0 + step * k;
      for (; step > 1e-14; step *= 0.5)
        for (const double t : {best - step, best + step})
          if (t >= path->t0 && t <= path->t1 && off(t) < off(best)) best = t;
      const Vec3 on_axis = end + run * std::max(0.0, (p - end).dot(run));
      // Points within a ten-thousandth of r of the ball's sphere are left undecided: the faces keep to the tolerance.
      const auto holds = [&](Vec3 c, double slack) {
        return c.distance(p) < r * (1 + slack) && distance(c) > r * (1 - 1e-9);
      };
      // And the ball touching the material at its point nearest p.
      const double h = 1e-7 * r;
      const Vec3 away = Vec3{distance(p + Vec3{h, 0, 0}) - distance(p - Vec3{h, 0, 0}),
                             distance(p + Vec3{0, h, 0}) - distance(p - Vec3{0, h, 0}),
                             distance(p + Vec3{0, 0, h}) - distance(p - Vec3{0, 0, h})};
      const auto witness = [&](double slack) {
        return holds(path->centre(best), slack) || holds(on_axis, slack) ||
               (away.length() > 0 && holds(p + away.unit() * (r - distance(p)), slack));
      };
      std::optional<bool> want;
      if (distance(p) <= 0) want = true;
      else if (witness(-1e-4)) want = false;
      else if (!witness(1e-4)) want = material(p);
      const auto loc = index.classify(p);
      if (!want || loc == cadkernel::topo::facepoly::Loc::On) continue;
      const bool got = loc == cadkernel::topo::facepoly::Loc::In;
      ++out.told;
      if (got != *want && out.wrong++ < 3)
        ADD_FAILURE() << "at " << p.debug() << (*want ? " left out where no ball reaches" : " filled where a ball reaches")
                      << " (" << (p - end).dot(run) / r << " radii past the end section, " << blend::end_round_gap(*path, second, p) / r
                      << " off its round, " << (path->centre(best).distance(p) - r) / r << " off the tube, by the crease at "
                      << q.turn << ", " << q.across << " of " << path->t0 << ".." << path->t1 << ")";
      if (!*want && blend::end_round_gap(*path, second, p) > 0 && (p - end).dot(run) > 0) ++out.notch;
    }
  return out;
}

// The distance from p to the nearest centre of a stage's path: the nearest of dense samples, refined by thirds about
// it.
inline double to_path(const cadkernel::ops::blend::RollOver& ball, cadkernel::ops::blend::RollOver::Stage stage,
                      cadkernel::math::Vec3 p) {
  constexpr int SAMPLES = 2000;
  const auto [lo, hi] = ball.stage_span(stage);
  const auto far = [&](double s) { return p.distance(ball.stage_centre(stage, s)); };
  int best = 0;
  for (int j = 1; j <= SAMPLES; ++j)
    if (far(lo + (hi - lo) * j / SAMPLES) < far(lo + (hi - lo) * best / SAMPLES)) best = j;
  double a = lo + (hi - lo) * std::max(best - 1, 0) / SAMPLES, b = lo + (hi - lo) * std::min(best + 1, SAMPLES) / SAMPLES;
  for (int i = 0; i < 100; ++i) {
    const double m0 = a + (b - a) / 3, m1 = b - (b - a) / 3;
    (far(m0) < far(m1) ? b : a) = far(m0) < far(m1) ? m1 : m0;
  }
  return far(0.5 * (a + b));
}

}  // namespace blend_fixture
