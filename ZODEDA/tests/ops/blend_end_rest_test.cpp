// The pivoting ball whose straight fillet rests on the end of the edge's face: the foot of a box wall leaning back
// over a plate's side and running past it for less than the fillet's reach. Its centre path and pipe against the
// distance to the two boxes themselves and a search over every ball clear of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/validate.hpp"

#include "support/checks.hpp"
#include "support/random.hpp"
#include "support/top_rest.hpp"

namespace {

namespace blend_end_rest {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::Crease;
using cadkernel::ops::blend::EndRest;
using cadkernel::ops::blend::OverEdge;
using cadkernel::ops::blend::TopRest;

// Distance to a box given by its centre, unit axes and half sides (negative inside).
struct Box {
  Vec3 c, a, b, n, half;
  double sdf(Vec3 p) const {
    const Vec3 d = p - c;
    const Vec3 q{std::abs(d.dot(a)) - half.x, std::abs(d.dot(b)) - half.y, std::abs(d.dot(n)) - half.z};
    const Vec3 out{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
    return out.length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0);
  }
};

// A plate x <= 0 (its side the plane x = 0, well clear top and bottom) and a box standing across its side, turned by
// `turn` about z: the box's bottom at z = 0, the wall facing back over the side (outward normal -sin, cos) and its
// corner beyond the side at x = h = r (1 + f sin(turn)), so that the wall runs h / cos(turn) past the side: for f in
// (0, 1) short of where the ball along it would touch it, the corner further from the side than a radius.
struct Foot {
  double turn, f, r;
  double h = r * (1 + f * std::sin(turn));
  Box plate() const { return {{-50, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 100, 100}}; }
  Vec3 along() const { return {std::cos(turn), std::sin(turn), 0}; }
  Vec3 wall() const { return {-std::sin(turn), std::cos(turn), 0}; }
  Vec3 corner() const { return {h, 3.0, 0.0}; }
  double run() const { return h / std::cos(turn); }
  Vec3 vertex() const { return corner() - along() * run(); }
  Box box() const {
    const double w = 30, d = 20, t = 30;
    return {corner() - along() * (w / 2) - wall() * (d / 2) + Vec3{0, 0, t / 2}, along(), wall(), {0, 0, 1}, {w / 2, d / 2, t / 2}};
  }
  double sdf(Vec3 p) const { return std::min(plate().sdf(p), box().sdf(p)); }
  std::string name() const { return fmt::format("turn {} f {} r {}", turn, f, r); }
  // The pivot over the box's bottom edge against the side, the wall first (or the bottom first, when second).
  std::optional<OverEdge> ball(bool second) const {
    const Vec3 down{0, 0, -1};
    return second ? OverEdge::new_(vertex(), {1, 0, 0}, down, wall(), r) : OverEdge::new_(vertex(), {1, 0, 0}, wall(), down, r);
  }
  std::optional<EndRest> rest(bool second) const {
    const auto b = ball(second);
    if (!b) return std::nullopt;
    return EndRest::new_(*b, second, corner(), {0, 0, 1});
  }
};

// Short leaning walls crossing the side 11° to 77° off square, the last few with the corner within a radius of the
// side.
const std::vector<Foot> FEET{{0.2, 0.5, 1.0},  {0.5, 0.1, 2.0},   {0.9, 0.9, 0.7},  {1.2, 0.3, 1.5},
                             {0.35, 0.99, 2.1}, {0.7, 0.01, 1.0},  {1.0, 0.6, 3.0},  {1.35, 0.75, 1.0},
                             {0.5, -0.5, 2.0},  {0.9, -0.05, 1.0}, {1.2, -0.2, 1.5}, {0.3, -1.5, 0.8}};

// The most any ball of radius r through a point strictly inside it (its centre within r (1 - 1e-6) of p) clears
// the material by: negative where no clear ball holds p. Directions spread over the sphere, the best few climbed.
template <class Bodies>
double best_inside(const Bodies& k, Vec3 p) {
  const double reach = k.r * (1 - 1e-6);
  const auto clear = [&](Vec3 u) { return k.sdf(p + u.unit() * reach) - k.r; };
  std::vector<std::pair<double, Vec3>> starts;
  const int n = 3000;
  for (int i = 0; i < n; ++i) {
    const double z = 1 - (2.0 * i + 1) / n, rho = std::sqrt(1 - z * z), phi = i * PI * (3 - std::sqrt(5.0));
    const Vec3 u{rho * std::cos(phi), rho * std::sin(phi), z};
    starts.emplace_back(clear(u), u);
  }
  std::partial_sort(starts.begin(), starts.begin() + 4, starts.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  double best = -INFINITY;
  for (int s = 0; s < 4; ++s) {
    auto [v, u] = starts[s];
    for (double step = 0.05; step > 1e-10; step *= 0.5) {
      for (bool moved = true; moved;) {
        moved = false;
        for (const Vec3 e : {Vec3{1, 0, 0}, Vec3{-1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, -1, 0}, Vec3{0, 0, 1}, Vec3{0, 0, -1}}) {
          const Vec3 w = (u + e * step).unit();
          const double f = clear(w);
          if (f > v) v = f, u = w, moved = true;
        }
      }
    }
    best = std::max(best, v);
  }
  return best;
}

// Along its whole path, resting on the end edge, round the corner and pivoting on (over the pivot edge, or with the
// corner within a radius of the side over the other bottom edge), the ball touches the side and the box and is
// clear of both; the path is smooth where its parts meet.
TEST(RestOnTheFacesEnd, TheCentreTouchesTheSideAndTheBoxAllAlong) {
  for (const Foot& k : FEET)
    for (const bool second : {false, true}) {
      const std::string name = k.name() + (second ? " bottom first" : " wall first");
      const auto rest = k.rest(second);
      ASSERT_TRUE(rest) << name;
      const double eps = 1e-9 * (1 + k.r);
      for (int i = 0; i <= 300; ++i) {
        const double s = -1.0 + 3.0 * i / 300;
        const Vec3 c = rest->centre(s);
        EXPECT_NEAR(k.plate().sdf(c), k.r, eps) << name << " s " << s;
        EXPECT_NEAR(k.box().sdf(c), k.r, eps) << name << " s " << s;
      }
      // Resting, the ball touches the end edge: its centre a radius from the upright through the corner.
      const Vec3 c = rest->rest_centre(0.7);
      EXPECT_NEAR(std::hypot(c.x - k.corner().x, c.y - k.corner().y), k.r, eps) << name;
      const auto unit = [](Vec3 v) { return v.unit(); };
      EXPECT_LT(rest->corner_centre(0).distance(rest->rest_centre(0)), eps) << name;
      EXPECT_LT(rest->corner_centre(1).distance(rest->pivot.centre(rest->leaves)), eps) << name;
      EXPECT_GT(unit(rest->corner_tangent(0)).dot({0, 0, -1}), 1 - 1e-9) << name;
      const Vec3 on = rest->pivot.tangent(rest->leaves) * (second ? -1.0 : 1.0);
      EXPECT_GT(unit(rest->corner_tangent(1)).dot(on.unit()), 1 - 1e-9) << name;
    }
}

// Over random feet, described exactly where the corner stands past the side by more than r (1 - cos) and less than
// r (1 + sin) of the wall's turn: nearer, the ball rolling round the corner touches the face beyond; further, the
// ball along the wall touches it short of its end. Where described, the ball touches the side and the box all along.
TEST(RestOnTheFacesEnd, DescribedJustWhereTheCornerStandsBetweenItsBounds) {
  std::mt19937_64 rng(0xF007E5D);
  int described = 0, refused = 0;
  for (int n = 0; n < 300; ++n) {
    const double turn = cadkernel::support::random_uniform(rng, 0.15, 1.4), r = cadkernel::support::random_uniform(rng, 0.5, 4.0);
    const double lo = r * (1 - std::cos(turn)), hi = r * (1 + std::sin(turn));
    const double h = cadkernel::support::random_uniform(rng, 0.02 * r, 1.1 * hi);
    if (std::abs(h - lo) < 1e-6 * r || std::abs(h - hi) < 1e-6 * r || std::abs(h - r) < 1e-6 * r) continue;
    const Foot k{turn, (h / r - 1) / std::sin(turn), r};
    const bool want = h > lo && h < hi;
    for (const bool second : {false, true}) {
      const auto rest = k.rest(second);
      ASSERT_EQ(rest.has_value(), want) << k.name() << " h " << h << " within " << lo << " " << hi;
      if (!rest) continue;
      for (int i = 0; i <= 30; ++i) {
        const Vec3 c = rest->centre(-0.5 * r + (2.0 + 0.5 * r) * i / 30);
        EXPECT_NEAR(k.plate().sdf(c), r, 1e-9 * (1 + r)) << k.name();
        EXPECT_NEAR(k.box().sdf(c), r, 1e-9 * (1 + r)) << k.name();
      }
    }
    (want ? described : refused) += 1;
  }
  EXPECT_GT(described, 50);
  EXPECT_GT(refused, 50);
}

// The path is all of the level set a radius from the box on the plane a radius off the side near the corner: rays
// in that plane from far inside the box's grown corner meet the level once, on the path.
TEST(RestOnTheFacesEnd, ThePathIsWhereTheBallsClearOfTheBoxStop) {
  for (const Foot& k : FEET)
    for (const bool second : {false, true}) {
      const std::string name = k.name() + (second ? " bottom first" : " wall first");
      const auto rest = k.rest(second);
      ASSERT_TRUE(rest) << name;
      std::vector<Vec3> path;
      for (int i = 0; i <= 20000; ++i) {
        const double u = 3.0 * i / 20000;
        path.push_back(u < 1 ? rest->rest_centre((1 - u) * k.r) : rest->centre(u - 1));
      }
      // From a point a radius inside the box's corner, on the plane.
      Vec3 o = k.corner() - k.along() * (0.5 * k.r) - k.wall() * (0.5 * k.r) + Vec3{0, 0, 0.5 * k.r};
      o.x = k.r;
      ASSERT_LT(k.box().sdf(o), k.r) << name;
      int met = 0;
      for (int j = 0; j < 90; ++j) {
        const double a = 2 * PI * j / 90;
        const Vec3 d{0, std::cos(a), std::sin(a)};
        double lo = 0, hi = 4 * k.r;
        if (!(k.box().sdf(o + d * hi) > k.r)) continue;
        for (int it = 0; it < 100; ++it) {
          const double m = 0.5 * (lo + hi);
          (k.box().sdf(o + d * m) > k.r ? hi : lo) = m;
        }
        const Vec3 q = o + d * lo;
        // Near the corner: the part of the level the pivot holds, short of the straight fillets' runs.
        const Vec3 g = q - k.corner();
        if (g.z > 0.8 * k.r || (q - rest->centre(2.0)).dot(second ? rest->pivot.run(false) : rest->pivot.run(true)) > 0) continue;
        double nearest = INFINITY;
        for (const Vec3& p : path) nearest = std::min(nearest, p.distance(q));
        EXPECT_LT(nearest, 1e-3 * k.r) << name << " ray " << j;
        ++met;
      }
      EXPECT_GE(met, 10) << name;
    }
}

// The turn where the ball comes onto the pivot edge: before it the plain pivot's ball stands off the box (its
// contact past the corner), after it touches it.
TEST(RestOnTheFacesEnd, TheBallLeavesTheCornerWhereThePlainBallReachesTheBox) {
  for (const Foot& k : FEET)
    for (const bool second : {false, true}) {
      const auto rest = k.rest(second);
      ASSERT_TRUE(rest) << k.name();
      const double span = rest->pivot.turn(), toward = second ? 1.0 : -1.0;
      for (const double off : {1e-4, 1e-2, 0.1})
        for (const double sign : {1.0, -1.0}) {
          const double a = rest->leaves + toward * sign * off * span;
          if (a < 0 || a > span) continue;
          const double gap = k.box().sdf(rest->pivot.centre(a)) - k.r;
          if (sign > 0) EXPECT_GT(gap, 1e-12) << k.name() << " off " << off;
          else EXPECT_NEAR(gap, 0.0, 1e-9) << k.name() << " off " << off;
        }
    }
}

// How deep p lies inside the balls along the whole path, resting, round the corner and pivoting on (negative where
// it lies outside them all), the path sampled finely.
double deepest_on_path(const EndRest& rest, Vec3 p) {
  double best = -INFINITY;
  for (int m = 0; m <= 3000; ++m) {
    const double u = 3.0 * m / 3000;
    const Vec3 c = u < 1 ? rest.rest_centre((1 - u) * rest.ball.r) : rest.centre(u - 1);
    best = std::max(best, rest.ball.r - p.distance(c));
  }
  return best;
}

// Points of the pipe round the corner lie on a clear ball's boundary; they lie inside another clear ball exactly
// where they lie inside a ball of the path: where the pipe pivoting on under a wall leaning back, or the round of
// the fillet down the side, crosses it. The walls leaning furthest back and resting nearest their end crease so.
TEST(RestOnTheFacesEnd, ThePipeRoundTheCornerIsWhereTheBallsStopOrCreases) {
  int creased = 0, clear = 0;
  for (const Foot& k : FEET) {
    const auto rest = k.rest(false);
    ASSERT_TRUE(rest) << k.name();
    for (int i = 0; i <= 6; ++i)
      for (int j = 1; j < 6; ++j) {
        const Vec3 p = rest->corner_envelope(i / 6.0, j / 6.0);
        EXPECT_NEAR(p.distance(rest->corner_centre(i / 6.0)), k.r, 1e-12 * (1 + k.r));
        const double held = deepest_on_path(*rest, p);
        if (std::abs(held) < 1e-4 * k.r && held > 1e-12 * k.r) continue;
        const bool inside = held > 1e-12 * k.r;
        EXPECT_EQ(best_inside(k, p) > 0.0, inside) << k.name() << " at " << i << " " << j << " held " << held;
        (inside ? creased : clear) += 1;
      }
  }
  EXPECT_GT(creased, 20);
  EXPECT_GT(clear, 100);
}

// Where the pipe round the corner and pivoting on runs into the round of the fillet down the side, the crease: its
// points lie on the round and on a clear ball's boundary, inside no clear ball; across each section the pipe between
// the crease's two sides lies inside clear balls and just outside them does not; past the crease's reach the
// section lies outside the round. The walls leaning furthest back crease so, the others not at all.
TEST(RestOnTheFacesEnd, ThePipeCreasesWithTheRoundDownTheSide) {
  int creased = 0;
  for (const Foot& k : FEET)
    for (const bool second : {false, true}) {
      const std::string name = k.name() + (second ? " bottom first" : " wall first");
      const auto rest = k.rest(second);
      ASSERT_TRUE(rest) << name;
      const auto found = cadkernel::ops::blend::crease(*rest, 9);
      // Without a crease no point of the pipe round the corner lies in a ball of the round's.
      const auto off_round = [&](Vec3 p) {
        const Vec3 o = rest->rest_centre(0.0);
        return std::hypot(p.x - o.x, p.y - o.y) - k.r;
      };
      if (!found) {
        for (int i = 1; i < 8; ++i)
          for (int j = 0; j <= 8; ++j) EXPECT_GT(off_round(rest->envelope(i / 8.0, j / 8.0)), -1e-9 * k.r) << name;
        continue;
      }
      ++creased;
      const std::vector<cadkernel::ops::blend::CreasePoint>& pts = found->points;
      ASSERT_EQ(pts.size(), 17u) << name;
      EXPECT_GT(found->reach, 0.0) << name;
      EXPECT_LT(found->reach, 2.0) << name;
      const double eps = 1e-7 * k.r;
      for (const auto& q : pts) {
        EXPECT_NEAR(off_round(q.at), 0.0, eps) << name << " turn " << q.turn;
        EXPECT_NEAR(q.at.distance(rest->centre(q.turn)), k.r, 1e-9 * k.r) << name;
        EXPECT_NEAR(k.sdf(rest->centre(q.turn)), k.r, 1e-9 * (1 + k.r)) << name;
        EXPECT_LT(best_inside(k, q.at), eps) << name << " turn " << q.turn << " across " << q.across;
      }
      // The two ends on the end circle, at the corner's level.
      EXPECT_EQ(pts.front().turn, 0.0);
      EXPECT_EQ(pts.back().turn, 0.0);
      for (std::size_t i = 2; i + 2 < 9; i += 2) {
        const auto& a = pts[i];
        const auto& b = pts[pts.size() - 1 - i];
        ASSERT_EQ(a.turn, b.turn);
        const double lo = std::min(a.across, b.across), hi = std::max(a.across, b.across), w = 0.05 * (hi - lo);
        EXPECT_GT(best_inside(k, rest->envelope(a.turn, 0.5 * (lo + hi))), 0.0) << name << " turn " << a.turn;
        if (lo - w > 0.0) {
          EXPECT_LT(best_inside(k, rest->envelope(a.turn, lo - w)), 1e-9 * k.r) << name;
        }
        if (hi + w < 1.0) {
          EXPECT_LT(best_inside(k, rest->envelope(a.turn, hi + w)), 1e-9 * k.r) << name;
        }
      }
      const double past = found->reach + 0.02 * (2.0 - found->reach);
      for (int j = 0; j <= 16; ++j) EXPECT_GT(off_round(rest->envelope(past, j / 16.0)), 0.0) << name;
    }
  EXPECT_GE(creased, 4);
}

// The piece under the corner's level where the pipe does not crease with the round: valid; a point near it, below
// that level beside the side and short of the far fillet's end section, lies in it exactly where no clear ball holds
// it; its curved faces lie on the boundaries of the path's balls (clear all along) and in no clear ball; every edge
// lies on both its faces. Where the pipe creases it is refused, and the piece raised past the crease
// (raised_end_rest_piece) is checked so up to its level, where the corner stands further than a radius from the side
// (its pipe's part inside the resting round left out of its face); it is refused where the ball's envelope rises above the
// corner's level short of the corner (as on both walls resting just short of their end and one foot each way). Besides the feet above, walls resting just short of
// their end, and corners within a radius of the side whose far fillet ends past the vertex (its end section under
// the box) or before it.
const std::vector<Foot> NEAR_THE_END{{0.3, 0.05, 1.5}, {1.1, 0.01, 1.5}};
const std::vector<Foot> LOW_CORNERS{{0.3, -0.5, 1.5}, {0.7, -0.9, 1.5}, {1.1, -0.5, 1.5}};

// How far the ball's envelope round the corner and over the pivot stands above the corner's level, on a grid finer
// close to the corner.
double highest_over_the_corner(const cadkernel::ops::blend::EndRest& rest) {
  double highest = -INFINITY;
  for (int a = 0; a <= 200; ++a)
    for (int b = 0; b <= 120; ++b) {
      const double t = b <= 20 ? b / 20.0 : 1.0 - (b - 20) / 1000.0;
      highest = std::max(highest, (rest.envelope(a / 100.0, t) - rest.corner).dot(rest.dir));
    }
  return highest;
}

// Whether the piece is refused for its pipes rising above the corner's level, checked against the ball's envelope.
bool refused_as_risen(const cadkernel::ops::blend::EndRest& rest, const cadkernel::Result<cadkernel::topo::Solid>& piece,
                      const std::string& name) {
  const bool risen = !piece && piece.error().message().find("rise above the corner's level") != std::string::npos;
  EXPECT_EQ(risen, highest_over_the_corner(rest) > cadkernel::tol::LINEAR) << name;
  return risen;
}

void expect_piece_filled(const std::vector<Foot>& feet, bool second, std::uint64_t seed, int least_built,
                         int least_raised = 0) {
  std::mt19937_64 rng(seed);
  int built = 0, raised = 0;
  for (const Foot& k : feet) {
    const std::string name = k.name() + (second ? " bottom first" : " wall first");
    const auto rest = k.rest(second);
    ASSERT_TRUE(rest) << name;
    auto piece = cadkernel::ops::blend::end_rest_piece(*rest, cadkernel::tol::LINEAR);
    const bool creased = cadkernel::ops::blend::crease(*rest, 9).has_value();
    // Where creased, the piece raised past the crease: up to its level.
    double top = 0.0;
    if (creased) {
      ASSERT_FALSE(piece) << name;
      EXPECT_NE(piece.error().display().find("creases"), std::string::npos) << name << ": " << piece.error().display();
      auto up = cadkernel::ops::blend::raised_end_rest_piece(*rest, {}, cadkernel::tol::LINEAR);
      if (!up) {
        // The ball round the corner comes onto the corner's other edge instead of the pivot edge.
        EXPECT_LE(rest->corner.x, k.r * (1.0 + 1e-9)) << name << ": " << up.error().display();
        continue;
      }
      ++raised;
      top = up->raise;
      piece = std::move(up->piece);
    } else if (refused_as_risen(*rest, piece, name)) {
      continue;
    }
    ASSERT_TRUE(piece) << name << ": " << piece.error().display();
    cadkernel::support::expect_valid(*piece, name);
    built += !creased;
    const double aF = second ? 0.0 : rest->pivot.turn();
    const Vec3 CF = rest->pivot.centre(aF), dF = rest->pivot.run(!second);
    const auto zone = [&](Vec3 p) { return p.z <= top && p.x >= 0 && (p - CF).dot(dF) <= 0; };
    const auto box = piece->bbox();
    const Vec3 lo = box.min - Vec3{1, 1, 1} * (0.2 * k.r), hi{box.max.x + 0.2 * k.r, box.max.y + 0.2 * k.r, top};
    const auto index = cadkernel::query::SolidIndex::new_(*piece);
    int wrong = 0, inside = 0;
    for (int i = 0; i < 300; ++i) {
      const Vec3 p{cadkernel::support::random_uniform(rng, lo.x, hi.x),
                   cadkernel::support::random_uniform(rng, lo.y, hi.y),
                   cadkernel::support::random_uniform(rng, lo.z, hi.z)};
      const double hair = 1e-6 * k.r;
      if (!zone(p) || std::abs(p.z - top) < hair || std::abs(p.x) < hair || std::abs((p - CF).dot(dF)) < hair ||
          k.sdf(p) < 0)
        continue;
      // A ball about p, or one of the path's, is clear: a point in one is not filled, whatever the search finds.
      double clear = std::max(k.sdf(p) - k.r, deepest_on_path(*rest, p));
      if (clear < hair) clear = std::max(clear, best_inside(k, p));
      if (std::abs(clear) < hair) continue;
      const bool want = clear < 0;
      inside += want;
      if ((index.classify(p) == cadkernel::topo::facepoly::Loc::In) != want && wrong++ < 3)
        ADD_FAILURE() << name << " at " << p.debug() << (want ? " left out" : " held");
    }
    EXPECT_EQ(wrong, 0) << name;
    EXPECT_GE(inside, 2) << name;
    int curved = 0;
    for (const auto& f : piece->faces) {
      const auto* sheet = std::get_if<cadkernel::geom::surface::Surface::Nurbs>(&f.surface.kind);
      if (!sheet) continue;
      ++curved;
      for (int i = 0; i <= 3; ++i)
        for (int j = 0; j <= 3; ++j) {
          const Vec3 p = sheet->s->eval(i / 3.0, j / 3.0);
          // Raised, the pivot's pipe inside the resting round is left out of its face.
          if (creased && cadkernel::ops::blend::round_gap(*rest, p) < 0.0) continue;
          EXPECT_NEAR(deepest_on_path(*rest, p), 0.0, cadkernel::tol::LINEAR) << name << " at " << p.debug();
          EXPECT_LT(best_inside(k, p), 1e-9 * k.r) << name << " at " << p.debug();
        }
    }
    EXPECT_EQ(curved, 2) << name;
    const auto uses = piece->edge_faces();
    for (std::size_t e = 0; e < piece->edges.size(); ++e) {
      ASSERT_EQ(uses[e].size(), 2u) << name;
      const auto& edge = piece->edges[e];
      for (int i = 0; i <= 8; ++i) {
        const Vec3 p = edge.curve.eval(edge.t0 + (edge.t1 - edge.t0) * i / 8.0);
        for (const auto& use : uses[e])
          EXPECT_LT(p.distance(piece->faces[use.face].surface.project(p)), cadkernel::tol::LINEAR)
              << name << " edge " << e;
      }
    }
  }
  EXPECT_GE(built, least_built);
  EXPECT_GE(raised, least_raised);
}

// Where the wall ends a little above the piece's lowest contact on it the ball rests on the wall's edge there and the
// piece is refused; where it ends a little below, the piece is the one built for an endless wall.
TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsRefusedWhereTheWallEndsAboveItsContacts) {
  int built = 0;
  for (const Foot& k : FEET)
    for (const bool second : {false, true}) {
      const std::string name = k.name() + (second ? " bottom first" : " wall first");
      const auto rest = k.rest(second);
      ASSERT_TRUE(rest) << name;
      const auto endless = cadkernel::ops::blend::end_rest_piece(*rest, cadkernel::tol::LINEAR);
      if (!cadkernel::ops::blend::crease(*rest, 9)) refused_as_risen(*rest, endless, name);
      if (!endless) continue;
      ++built;
      const double lowest = endless->bbox().min.z;
      const std::array<std::pair<Vec3, Vec3>, 1> below{{{{0, 0, lowest - 0.01 * k.r}, {0, 0, -1}}}},
          above{{{{0, 0, lowest + 0.05 * k.r}, {0, 0, -1}}}};
      const auto kept = cadkernel::ops::blend::end_rest_piece(*rest, below, cadkernel::tol::LINEAR);
      ASSERT_TRUE(kept) << name << ": " << kept.error().display();
      EXPECT_EQ(kept->faces.size(), endless->faces.size()) << name;
      EXPECT_LT(kept->bbox().min.distance(endless->bbox().min), 1e-12 * k.r) << name;
      const auto cut = cadkernel::ops::blend::end_rest_piece(*rest, above, cadkernel::tol::LINEAR);
      ASSERT_FALSE(cut) << name;
      EXPECT_NE(cut.error().display().find("past the wall's end"), std::string::npos) << name << ": " << cut.error().display();
    }
  EXPECT_GE(built, 8);
}

TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsWhatTheBallsLeaveFilledWallFirst) {
  expect_piece_filled(FEET, false, 0xF007B0D7, 4, 7);
}
TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsWhatTheBallsLeaveFilledBottomFirst) {
  expect_piece_filled(FEET, true, 0xF007B0D8, 4, 7);
}
TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsWhatTheBallsLeaveFilledNearTheEndWallFirst) {
  expect_piece_filled(NEAR_THE_END, false, 0xF007B0D9, 0);
}
TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsWhatTheBallsLeaveFilledNearTheEndBottomFirst) {
  expect_piece_filled(NEAR_THE_END, true, 0xF007B0DA, 0);
}
TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsWhatTheBallsLeaveFilledLowCornersWallFirst) {
  expect_piece_filled(LOW_CORNERS, false, 0xF007B0DB, 3);
}
TEST(RestOnTheFacesEnd, ThePieceUnderTheCornerIsWhatTheBallsLeaveFilledLowCornersBottomFirst) {
  expect_piece_filled(LOW_CORNERS, true, 0xF007B0DC, 3);
}

// The top of the same wall: a plate x <= 0, z <= 0 and the box standing through its top across its side, the box's
// upright edge at x = h = r (1 + f sin(turn)) past the side. The ball pivoting over the plate's top edge from the
// top onto the side rests on the upright edge towards the side's end of the turn, where the wall leans back over the
// side.
struct Top {
  double turn, f, r;
  double h = r * (1 + f * std::sin(turn));
  Box plate() const { return {{-50, 0, -50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 100, 50}}; }
  Vec3 along() const { return {std::cos(turn), std::sin(turn), 0}; }
  Vec3 wall() const { return {-std::sin(turn), std::cos(turn), 0}; }
  Vec3 corner() const { return {h, 3.0, 0.0}; }
  Vec3 vertex() const { return {0.0, 3.0 - h * std::tan(turn), 0.0}; }
  Box box() const {
    const double w = 30, d = 20;
    return {corner() - along() * (w / 2) - wall() * (d / 2), along(), wall(), {0, 0, 1}, {w / 2, d / 2, 30}};
  }
  double sdf(Vec3 p) const { return std::min(plate().sdf(p), box().sdf(p)); }
  std::string name() const { return fmt::format("top: turn {} f {} r {}", turn, f, r); }
  std::optional<OverEdge> rest() const {
    const auto b = OverEdge::new_(vertex(), wall(), {0, 0, 1}, {1, 0, 0}, r);
    if (!b) return std::nullopt;
    return OverEdge::resting_on(*b, corner(), {0, 0, 1});
  }
};

const std::vector<Top> TOPS{{0.2, 0.5, 1.0}, {0.5, 0.1, 2.0},   {0.9, 0.9, 0.7}, {1.2, 0.3, 1.5},
                            {0.35, 0.99, 2.1}, {0.7, 0.01, 1.0}, {1.0, 0.6, 3.0}, {1.35, 0.75, 1.0}};

// The ball over the top touches the plate and the box all along its turn, resting on the upright edge from its
// rest turn to the side. Unlike the foot's, its pipe folds over itself beyond the round of the fillet resting down
// the side, from the end circle on: points of the end circle lie in clear balls further back over the turn, so a
// crease with the round alone does not bound the body, and none is given.
TEST(RestOnTheFacesEnd, ThePivotOverTheTopRestsOnTheEdgeButFoldsBeyondTheRoundDownTheSide) {
  for (const Top& k : TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    ASSERT_TRUE(rest->rest->second) << k.name();
    const double span = rest->turn();
    for (int i = 0; i <= 60; ++i) {
      const Vec3 c = rest->centre(span * i / 60);
      EXPECT_NEAR(k.plate().sdf(c), k.r, 1e-9 * (1 + k.r)) << k.name() << " at " << i;
      EXPECT_NEAR(k.box().sdf(c), k.r, 1e-9 * (1 + k.r)) << k.name() << " at " << i;
    }
    const Vec3 o = rest->centre(span);
    EXPECT_NEAR(std::hypot(o.x - k.corner().x, o.y - k.corner().y), k.r, 1e-9 * (1 + k.r)) << k.name();
    const auto off_round = [&](Vec3 p) { return std::hypot(p.x - o.x, p.y - o.y) - k.r; };
    // The end section, the round's end circle, partly lies in clear balls further back over the turn.
    double held = -INFINITY;
    for (int j = 1; j < 16; ++j) {
      const Vec3 p = rest->envelope(span, j / 16.0);
      EXPECT_NEAR(off_round(p), 0.0, 1e-9 * k.r) << k.name();
      held = std::max(held, best_inside(k, p));
    }
    EXPECT_GT(held, 1e-5 * k.r) << k.name();
    EXPECT_FALSE(cadkernel::ops::blend::crease(*rest, 9)) << k.name();
  }
}

// Refused: the corner on the side, behind it or so near it that the ball would touch the face beyond, the end edge not along the side, a wall long enough that the ball touches it, and the ball already resting on
// the side's end.
TEST(RestOnTheFacesEnd, RefusesWhatItDoesNotDescribe) {
  for (const double f : {-1.0 / std::sin(0.5) - 0.1, -1.0 / std::sin(0.5), 1.0, 1.5})
    EXPECT_FALSE((Foot{0.5, f, 2.0}.rest(false))) << f;
  // The corner so near the side that the ball rolling round it would touch the face beyond.
  EXPECT_FALSE((Foot{1.2, -0.8, 1.5}.rest(false)));
  EXPECT_FALSE((Foot{1.2, -0.8, 1.5}.rest(true)));
  const Foot k{0.5, 0.5, 1.0};
  const auto ball = k.ball(false);
  ASSERT_TRUE(ball);
  EXPECT_FALSE(EndRest::new_(*ball, false, k.corner(), {0, 1, 0})) << "across the side";
  EXPECT_FALSE(EndRest::new_(*ball, true, k.corner(), {0, 0, 1})) << "the other face's end";
  EXPECT_FALSE(EndRest::new_(*ball, false, k.corner() + Vec3{0, 0.1, 0}, {0, 0, 1})) << "off the edge";
  auto resting = *ball;
  resting.rest = OverEdge::Rest{k.vertex(), {0, 0, 1}, 0.1, false};
  EXPECT_FALSE(EndRest::new_(resting, false, k.corner(), {0, 0, 1}));
}

// The top of such a wall: the plate x <= 0, z <= 0, and the box standing from below the plate's top across its side,
// turned as the foot's, its corner beyond the side at x = h = g r sin(turn). For g in (0, 1) the ball pivoting over
// the plate's top edge against the wall finds the wall ended short of its contact all over the turn: it rests on the
// box's upright edge instead, and so does the fillet along the top before the turn.
struct WallTop {
  double turn, g, r;
  double h = g * r * std::sin(turn);
  Box plate() const { return {{-50, 0, -50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {50, 100, 50}}; }
  Vec3 along() const { return {std::cos(turn), std::sin(turn), 0}; }
  Vec3 wall() const { return {-std::sin(turn), std::cos(turn), 0}; }
  Vec3 corner() const { return {h, 3.0, 0.0}; }
  Vec3 vertex() const { return corner() - along() * (h / std::cos(turn)); }
  Box box() const {
    const double w = 30, d = 20;
    return {corner() - along() * (w / 2) - wall() * (d / 2) + Vec3{0, 0, 5}, along(), wall(), {0, 0, 1}, {w / 2, d / 2, 25}};
  }
  double sdf(Vec3 p) const { return std::min(plate().sdf(p), box().sdf(p)); }
  std::string name() const { return fmt::format("turn {} g {} r {}", turn, g, r); }
  std::optional<OverEdge> ball() const { return OverEdge::new_(vertex(), wall(), {0, 0, 1}, {1, 0, 0}, r); }
  std::optional<TopRest> rest() const {
    const auto b = ball();
    if (!b) return std::nullopt;
    return TopRest::new_(*b, corner(), {0, 0, 1});
  }
};

// Walls 11° to 74° off square.
const std::vector<WallTop> WALL_TOPS{{0.2, 0.95, 0.7}, {0.35, 0.4, 1.5}, {0.5, 0.6, 1.5}, {0.5, 0.95, 3.0},
                                     {0.7, 0.8, 0.7},  {0.9, 0.8, 1.5},  {1.1, 0.95, 3.0}, {1.3, 0.8, 1.5}};

// All along its path, along the top, round the upright edge and over the turn, the ball touches the plate and the
// box and is clear of both, its centre a radius from the upright edge but along the top; the path is smooth where
// its parts meet. Where the wall's contact comes back onto the wall somewhere over the turn (the corner further out,
// as at the foot) it is refused.
TEST(RestOnTheFacesEnd, TheTopRestingAllOverTouchesThePlateAndTheBoxAllAlong) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double eps = 1e-9 * (1 + k.r);
    for (int i = 0; i <= 300; ++i) {
      const double s = -0.5 * k.r + (2.0 + 0.5 * k.r) * i / 300;
      const Vec3 c = rest->centre(s);
      EXPECT_NEAR(k.plate().sdf(c), k.r, eps) << k.name() << " s " << s;
      EXPECT_NEAR(k.box().sdf(c), k.r, eps) << k.name() << " s " << s;
      if (s >= 0) {
        EXPECT_NEAR(std::hypot(c.x - k.h, c.y - 3.0), k.r, eps) << k.name() << " s " << s;
      }
    }
    for (const double s : {0.0, 1.0}) {
      const double d = 1e-6;
      const Vec3 a = (rest->centre(s) - rest->centre(s - d)).unit(), b = (rest->centre(s + d) - rest->centre(s)).unit();
      EXPECT_GT(a.dot(b), 1 - 1e-4) << k.name() << " at " << s;
    }
    // Round the upright edge the envelope lies on the ball, from the top to the edge.
    for (int i = 0; i <= 4; ++i) {
      EXPECT_NEAR(rest->round_envelope(i / 4.0, 1.0).z, 0.0, eps) << k.name();
      EXPECT_NEAR(std::hypot(rest->round_envelope(i / 4.0, 0.0).x - k.h, rest->round_envelope(i / 4.0, 0.0).y - 3.0), 0.0,
                  eps)
          << k.name();
      EXPECT_NEAR(rest->round_envelope(i / 4.0, 0.4).distance(rest->round_centre(i / 4.0)), k.r, eps) << k.name();
    }
  }
  // The corner further out than the contact at the turn's start; so near the side that the ball down the side
  // touches the wall, not the upright edge.
  EXPECT_FALSE((WallTop{0.6, 1.5, 1.0}.rest()));
  EXPECT_FALSE((WallTop{0.6, 0.1, 2.0}.rest()));
  const WallTop k{0.6, 0.5, 1.0};
  const auto ball = k.ball();
  ASSERT_TRUE(ball);
  EXPECT_FALSE(TopRest::new_(*ball, k.corner(), {0, 1, 0})) << "across the wall";
  EXPECT_FALSE(TopRest::new_(*ball, k.vertex() - k.along() * 0.1, {0, 0, 1})) << "behind the vertex";
}

// Unlike the foot's, the top's balls do not leave the fillet along the top bounded by its end section and the pipe
// beyond: a point of that section near the upright edge, the pipe round the edge and the pipe early over the turn
// all lie in clear balls (further on over the turn, and down the side), so more than a crease with the fillet's
// round bounds the body there.
TEST(RestOnTheFacesEnd, TheTopFilletsEndAndThePipeRoundTheEdgeLieInClearBalls) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const Vec3 near = k.corner() + k.wall() * (0.05 * k.r) + Vec3{0, 0, 0.3 * k.r};
    EXPECT_NEAR((near - rest->foot).dot(rest->e2), 0.0, 1e-12 * k.r) << k.name();
    EXPECT_GT(best_inside(k, near), 1e-3 * k.r) << k.name();
    for (const double w : {0.5, 1.25}) {
      double held = -INFINITY;
      for (int j = 1; j < 16; ++j) held = std::max(held, best_inside(k, rest->envelope(w, j / 16.0)));
      EXPECT_GT(held, 1e-3 * k.r) << k.name() << " at " << w;
    }
  }
}

// How deep p lies inside the balls of the top's path before its turn, along the top and round the upright edge
// (negative outside them all), the path sampled finely.
double deepest_before_turn(const TopRest& top, Vec3 p) {
  double best = -INFINITY;
  for (int m = 0; m <= 4000; ++m) best = std::max(best, top.ball.r - p.distance(top.centre(-2.0 * top.ball.r + (2.0 * top.ball.r + 1.0) * m / 4000)));
  return best;
}

// Where the pipe over the turn comes out of the balls along the top and round the upright edge, the crease: its
// points lie on the pipe and on those balls' boundary, on a clear ball's boundary and inside no clear ball. Off each
// point into the dip the pipe lies in those balls, and off it the other way in no clear ball. Past the reach the
// section lies outside those balls. A dip running on to the turn's end is refused.
TEST(RestOnTheFacesEnd, TheTopsPipeOverTheTurnCreasesWithTheBallsBeforeIt) {
  int built = 0, refused = 0;
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const auto found = cadkernel::ops::blend::crease(*rest, 9);
    // Refused where the dip runs on to the turn's end.
    double late = -INFINITY;
    for (int j = 1; j < 40; ++j) late = std::max(late, deepest_before_turn(*rest, rest->envelope(1.99, j / 40.0)));
    if (!found) {
      EXPECT_GT(late, 0.0) << k.name();
      EXPECT_FALSE(found) << k.name();
      ++refused;
      continue;
    }
    const auto& pts = found->points;
    ASSERT_EQ(pts.size(), found->past_reach ? 17u : 9u) << k.name();
    EXPECT_GT(found->reach, 1.0) << k.name();
    EXPECT_LT(found->reach, 2.0) << k.name();
    EXPECT_GT(found->meets, 1.0) << k.name();
    EXPECT_LE(found->meets, found->reach) << k.name();
    const double eps = 1e-7 * k.r;
    for (const auto& q : pts) {
      EXPECT_NEAR(deepest_before_turn(*rest, q.at), 0.0, 1e-6 * k.r) << k.name() << " turn " << q.turn;
      EXPECT_NEAR(q.at.distance(rest->centre(q.turn)), k.r, 1e-9 * k.r) << k.name();
      EXPECT_LT(best_inside(k, q.at), eps) << k.name() << " turn " << q.turn << " across " << q.across;
    }
    EXPECT_EQ(pts.front().turn, 1.0);
    EXPECT_EQ(pts.front().across, 0.0);
    EXPECT_EQ(pts.back().turn, found->meets);
    // Stepping off a side by a share of its way to the section's deepest point, or 0.02 across.
    const auto step = [&](const cadkernel::ops::blend::CreasePoint& q) {
      double deep = 0.0, most = INFINITY;
      for (int j = 0; j <= 4000; ++j) {
        const double v = cadkernel::ops::blend::round_gap(*rest, rest->envelope(q.turn, j / 4000.0));
        if (v < most) most = v, deep = j / 4000.0;
      }
      return std::copysign(std::min(0.02, 0.3 * std::abs(deep - q.across)), deep - q.across);
    };
    for (std::size_t i = 1; i + 1 < pts.size(); ++i) {
      if (i == 8) continue;
      const auto& a = pts[i];
      const double w = step(a);
      EXPECT_GT(deepest_before_turn(*rest, rest->envelope(a.turn, a.across + w)), 0.0) << k.name() << " turn " << a.turn;
      if (a.across - w > 0.0 && a.across - w < 1.0) {
        EXPECT_LT(best_inside(k, rest->envelope(a.turn, a.across - w)), 1e-9 * k.r) << k.name() << " turn " << a.turn;
      }
    }
    const double past = found->reach + 0.02 * (2.0 - found->reach);
    for (int j = 0; j <= 16; ++j) EXPECT_LT(deepest_before_turn(*rest, rest->envelope(past, j / 16.0)), 0.0) << k.name() << " " << j;
    ++built;
  }
  EXPECT_GE(built, 6);
  EXPECT_LE(refused, 2);
}

// What the rolling ball leaves filled near the top's corner, from the two quarters alone, against a search over
// every ball clear of the plate and the box themselves: at points off the pipe either way, round the upright edge
// and over the turn, both filled and not. Points within a thousandth of a radius of being held by a clear ball, or
// of the bodies, are left out.
TEST(RestOnTheFacesEnd, TheTopsFillAgreesWithEveryClearBall) {
  std::mt19937_64 rng(0x70F111);
  const auto uniform = [&](double lo, double hi) { return cadkernel::support::random_uniform(rng, lo, hi); };
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    int filled = 0, clear = 0;
    for (int i = 0; i < 100; ++i) {
      // Off the ball's great arc between its contacts, either side of the pipe.
      const double w = uniform(0.0, 2.0);
      const Vec3 c = rest->centre(w), p = c + (rest->envelope(w, uniform(0.0, 1.0)) - c) * uniform(0.7, 1.4);
      if (k.sdf(p) < 1e-3 * k.r) continue;
      const double held = best_inside(k, p);
      if (std::abs(held) < 1e-3 * k.r) continue;
      const bool want = held < 0;
      EXPECT_EQ(rest->filled(p), want) << k.name() << " at " << p.x << " " << p.y << " " << p.z << " held " << held
                                       << " clearance " << rest->clearance(p);
      ++(want ? filled : clear);
    }
    EXPECT_GE(filled, 5) << k.name();
    EXPECT_GE(clear, 20) << k.name();
    // A clear centre is its own nearest; one a little inside the plate's grown quarter lies that far from one.
    const Vec3 c = rest->centre(0.5);
    EXPECT_EQ(rest->clearance(c + Vec3{0, 0, 0.1}), 0.0) << k.name();
    EXPECT_NEAR(rest->clearance(c - Vec3{0, 0, 1e-3 * k.r}), 1e-3 * k.r, 1e-9 * k.r) << k.name();
    // Half a radius from the plate's top edge well clear of the box, and from the upright edge well above the top:
    // the nearest clear centres lie a radius out from those edges.
    const Vec3 slant = Vec3{1, 0, 1}.unit() * (0.5 * k.r);
    EXPECT_NEAR(rest->clearance(k.vertex() + Vec3{0, 4 * k.r, 0} + slant), 0.5 * k.r, 1e-9 * k.r) << k.name();
    const Vec3 off = (k.wall() + k.along()).unit() * (0.5 * k.r);
    EXPECT_NEAR(rest->clearance(k.corner() + Vec3{0, 0, 3 * k.r} + off), 0.5 * k.r, 1e-9 * k.r) << k.name();
  }
}

// Early over the turn, for the walls leaning 40° or more off square, the top's pipe by the pivot edge lies inside
// the turn's later balls (found by a search over the turn's centres), a hundredth of a radius deep or more: the pipe
// folds there and is no face of the body. The clearance finds a clear ball at least as deep.
TEST(RestOnTheFacesEnd, TheTopsPipeFoldsIntoLaterBallsByThePivotEdge) {
  for (const WallTop& k : WALL_TOPS) {
    if (k.turn < 0.7) continue;
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r;
    for (const double w : {1.1, 1.2, 1.3}) {
      const Vec3 by_edge = rest->envelope(w, 0.9);
      double later = INFINITY;
      for (int m = 0; m <= 1000; ++m) {
        const double s = w + (2.0 - w) * m / 1000.0;
        if (s > w) later = std::min(later, by_edge.distance(rest->centre(s)));
      }
      EXPECT_LT(later, 0.99 * r) << k.name() << " w " << w;
      EXPECT_LE(rest->clearance(by_edge), later + 1e-9 * r) << k.name() << " w " << w;
    }
  }
}

// Early over the turn, just outside the top's pipe by the pivot edge where it folds, the body reaches out to the
// round of the fillet resting down the side, continued above the top (side_gap), or to the pipe's other sheets and
// the rounds before the turn: where the rolling ball's fill (TopRest::filled) starts along each ball's radius, the
// point lies on one of those, and for each wall on the side round alone at several. A search over the turn's
// centres stands for the pipe.
TEST(RestOnTheFacesEnd, TheTopsBodyWhereThePipeFoldsReachesTheSideRound) {
  for (const WallTop& k : WALL_TOPS) {
    if (k.turn < 0.7) continue;
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r, tol = 1e-6 * r;
    int on_side = 0;
    for (const double w : {1.15, 1.2, 1.25})
      for (const double t : {0.65, 0.7, 0.75, 0.8, 0.85, 0.9}) {
        const auto b = cadkernel::support::fill_start(*rest, w, t, [&](Vec3 p) { return k.sdf(p); });
        if (!b) continue;
        const auto gaps = cadkernel::support::top_bound_gaps(*rest, *b);
        EXPECT_LT(*std::min_element(gaps.begin(), gaps.end()), tol) << k.name() << " w " << w << " t " << t;
        on_side += gaps[2] < tol && gaps[0] > 1e-3 * r && gaps[1] > 1e-3 * r;
      }
    EXPECT_GE(on_side, 3) << k.name();
  }
}

// The stretches of the top's pipe that bound the body, against the search over every clear ball: across each
// section, round the upright edge and over the turn, a point well inside a stretch lies in no clear ball, one well
// outside all of them lies in one. Over the turn a stretch ends at each point of the crease with the balls before it
// (but its deepest, where the dip closes), and the pipe by the pivot edge, early over the turn, is left out.
TEST(RestOnTheFacesEnd, TheTopsPipeBoundsTheBodyOverItsKeptStretches) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r;
    int bounding = 0, held_off = 0;
    for (const double w : {0.5, 1.15, 1.5, 1.8}) {
      const auto kept = rest->kept(w);
      for (const double t : {0.05, 0.3, 0.55, 0.8, 0.95}) {
        double off = INFINITY;
        bool in = false;
        for (const auto& [a, b] : kept) {
          in = in || (t > a && t < b);
          off = std::min({off, std::abs(t - a), std::abs(t - b)});
        }
        if (off < 0.02) continue;
        const double held = best_inside(k, rest->envelope(w, t));
        if (in) {
          EXPECT_LT(held, 1e-9 * r) << k.name() << " w " << w << " t " << t;
          ++bounding;
        } else {
          EXPECT_GT(held, 1e-6 * r) << k.name() << " w " << w << " t " << t;
          ++held_off;
        }
      }
    }
    EXPECT_GE(bounding, 3) << k.name();
    EXPECT_GE(held_off, 10) << k.name();
    for (const auto& [a, b] : rest->kept(1.2)) EXPECT_FALSE(a < 0.9 && b > 0.9) << k.name() << " " << a << " " << b;
    const auto found = cadkernel::ops::blend::crease(*rest, 9);
    if (!found) continue;
    for (std::size_t i = 1; i < found->points.size(); ++i) {
      const auto& q = found->points[i];
      if (found->past_reach && i == 8) continue;
      double nearest = INFINITY;
      for (const auto& [a, b] : rest->kept(q.turn)) nearest = std::min({nearest, std::abs(q.across - a), std::abs(q.across - b)});
      EXPECT_LT(nearest, 1e-6) << k.name() << " turn " << q.turn << " across " << q.across;
    }
  }
}

// The seam where the top's pipe passes into its later balls or the side round, against independent searches. Along
// each cubic a point lies a radius from the path's nearest balls (the least distances to a brute-force sampling of
// its centres): on the later balls' seam from two of them a fiftieth of the turn or more apart (over the turn the
// seam ends near the fold's tip, where they come that near), on the side round's also a radius from the upright line
// the fillet down the side runs on (a radius off the plate's side and from the upright edge); the last
// cubic, over the turn, lies on the pivot edge; every point lies inside no clear ball (the search over every clear
// ball). The cubics run on from one another, the walls 40 degrees or more off square through the side round, and
// round the upright edge the seam is where the pipe starts to bound the body: a little short of it the pipe lies in
// a clear ball, a little past it in none.
// Those checks on one wall: how many of its seam's cubics lie on the side round (-1 where it is not found).
int expect_seam_bounds(const WallTop& k) {
  const auto rest = k.rest();
  if (!rest) {
    ADD_FAILURE() << k.name();
    return -1;
  }
  const double r = k.r, tol = 1e-6;
  const auto seam = cadkernel::ops::blend::own_seam(*rest, tol);
  if (!seam) {
    ADD_FAILURE() << k.name() << ": " << seam.error().display();
    return -1;
  }
  EXPECT_EQ(seam->from, 0.0) << k.name();
  EXPECT_GT(seam->to, 1.0) << k.name();
  const auto& curves = seam->curves;
  EXPECT_EQ(curves.size(), seam->sides.size()) << k.name();
  EXPECT_GE(curves.size(), 2u) << k.name();
  if (curves.size() != seam->sides.size() || curves.size() < 2) return -1;
  EXPECT_FALSE(seam->sides.back()) << k.name();
  // The fillet down the side: its centres a radius off the plate's side (x = r) and from the upright edge.
  const double across = std::sqrt(k.r * k.r - (k.r - k.h) * (k.r - k.h));
  const Vec3 end = rest->centre(2.0);
  const double y = std::abs(3.0 + across - end.y) < std::abs(3.0 - across - end.y) ? 3.0 + across : 3.0 - across;
  for (std::size_t c = 0; c < curves.size(); ++c) {
    if (c > 0) {
      EXPECT_LT(curves[c - 1].point(1.0).distance(curves[c].point(0.0)), 10 * tol) << k.name() << " curve " << c;
    }
    for (int i = 0; i <= 8; ++i) {
      const Vec3 p = curves[c].point(i / 8.0);
      // Distances to 4001 centres over the path, and the local least ones refined by ternary search.
      constexpr int N = 4000;
      const auto to = [&](double s) { return p.distance(rest->centre(s)); };
      std::vector<std::pair<double, double>> lows;
      for (int m = 0; m <= N; ++m) {
        const double s = 2.0 * m / N;
        if (m > 0 && m < N && !(to(s) <= to(s - 2.0 / N) && to(s) <= to(s + 2.0 / N))) continue;
        double a = std::max(s - 2.0 / N, 0.0), b = std::min(s + 2.0 / N, 2.0);
        for (int q = 0; q < 100; ++q) {
          const double u = a + (b - a) / 3, v = b - (b - a) / 3;
          (to(u) < to(v) ? b : a) = to(u) < to(v) ? v : u;
        }
        lows.emplace_back(0.5 * (a + b), to(0.5 * (a + b)));
      }
      double least = INFINITY;
      for (const auto& l : lows) least = std::min(least, l.second);
      EXPECT_NEAR(least, r, 4 * tol) << k.name() << " curve " << c << " at " << i;
      if (seam->sides[c]) {
        EXPECT_NEAR(std::hypot(p.x - k.r, p.y - y), r, 4 * tol) << k.name() << " curve " << c << " at " << i;
      } else {
        double first = -1, apart = 0;
        for (const auto& [s, d] : lows)
          if (std::abs(d - r) < 4 * tol) first < 0 ? first = s : apart = std::max(apart, std::abs(s - first));
        // A fiftieth of the turn, less the search's step: over the turn the seam ends where they come that near.
        EXPECT_GT(apart, 0.02 - 2.0 / N) << k.name() << " curve " << c << " at " << i;
      }
      if (c + 1 == curves.size()) {
        EXPECT_NEAR(p.x, 0.0, 4 * tol) << k.name() << " at " << i;
        EXPECT_NEAR(p.z, 0.0, 4 * tol) << k.name() << " at " << i;
      }
      EXPECT_LT(best_inside(k, p), 1e-9 * r) << k.name() << " curve " << c << " at " << i;
    }
  }
  for (const auto& q : seam->points) {
    if (!(q.turn > 0.1 && q.turn < 0.9) || q.side) continue;
    EXPECT_GT(best_inside(k, rest->envelope(q.turn, q.across - 0.02)), 1e-6 * r) << k.name() << " turn " << q.turn;
    EXPECT_LT(best_inside(k, rest->envelope(q.turn, q.across + 0.5 * (1.0 - q.across))), 1e-9 * r)
        << k.name() << " turn " << q.turn;
  }

  return static_cast<int>(std::count(seam->sides.begin(), seam->sides.end(), true));
}

TEST(RestOnTheFacesEnd, TheTopsPipeMeetsItsLaterBallsAndTheSideRoundAlongASeam) {
  for (const WallTop& k : WALL_TOPS) EXPECT_EQ(expect_seam_bounds(k), k.turn >= 0.7 ? 1 : 0) << k.name();
}

// Walls of the side-edge family's draws where the well of the seam's nearest other ball closes, or another ball
// holds the place first, so that the seam is found afresh across the section, near the turn's start or over it: at
// the turn's start itself, where the contact there lies on a later ball, or a hair past it, where the piece from the
// turn's start is found afresh at its end (those two mirrored: their walls turn the other way); and one (draw 896 of
// the side-edge family's default seed) where the ball the seam passes to a little past the turn's start is found
// only a hair after the old one's last turn, which its span once started at and lost it: the band is outlined. On
// one more the seam found afresh a few tolerances past the turn's start does not meet the piece before: refused.
TEST(RestOnTheFacesEnd, TheTopsSeamIsFoundAfreshWhereItsOtherBallChanges) {
  const std::vector<WallTop> walls{{0.8129498116680034, 0.6841748384687526, 3.6178284051936092},
                                   {0.92490574828796612, 0.69159894023583812, 2.2280514014460122},
                                   {1.0530060686846376, 0.94861490022127937, 0.6846979501208027},
                                   {0.3048089482532263, 0.25688963354152583, 1.5255799590031913},
                                   {0.79303630870717571, 0.70139741631204888, 1.2656697312372471},
                                   {0.65850484960383899, 0.81975197146258072, 1.4646825038698663},
                                   {0.67599433113637575, 0.82569629532658828, 3.3432929698087741}};
  for (const WallTop& k : walls) EXPECT_GE(expect_seam_bounds(k), 0) << k.name();
  const auto outlined = walls.back().rest();
  ASSERT_TRUE(outlined);
  const auto band = cadkernel::ops::blend::top_band(*outlined, 1e-6);
  EXPECT_TRUE(band) << band.error().display();
  const WallTop broken{0.8619320078490369, 0.66142386440503176, 2.6920616587168271};
  const auto rest = broken.rest();
  ASSERT_TRUE(rest);
  const auto seam = cadkernel::ops::blend::own_seam(*rest, 1e-6);
  ASSERT_FALSE(seam);
  EXPECT_NE(seam.error().display().find("the seam breaks at turn 1.0000"), std::string::npos) << seam.error().display();
}

// Round the upright edge, where each section of the top's pipe starts to bound the body by the contact on the top
// (TopRest::kept, from the distance to the nearest clear centre, TopRest::clearance), against the place found by
// halving on the distance to 801 centres over the turn (each local least one refined by ternary search) and to the
// side round's axis: the two agree to a ten-millionth of the section on every test wall. (The nearest clear
// centre's search once kept only its least sample's well and missed the deeper one, so that points up to a
// hundred-thousandth of the section inside later balls were taken as filled.)
TEST(RestOnTheFacesEnd, TheTopsPipeStartsToBoundTheBodyWhereTheNearestBallOfTheTurnReachesIt) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r;
    const Vec3 side = rest->centre(2.0);
    for (int i = 1; i < 20; ++i) {
      const double w = i / 20.0;
      const auto gap = [&](double t) {
        const Vec3 p = rest->envelope(w, t);
        const auto to = [&](double s) { return p.distance(rest->centre(s)); };
        constexpr int N = 800;
        double least = std::hypot(p.x - side.x, p.y - side.y);
        for (int m = 0; m <= N; ++m) {
          const double s = 1.0 + m / static_cast<double>(N), h = 1.0 / N;
          if (m > 0 && m < N && !(to(s) <= to(s - h) && to(s) <= to(s + h))) continue;
          double a = std::max(s - h, 1.0), b = std::min(s + h, 2.0);
          for (int q = 0; q < 60; ++q) {
            const double u = a + (b - a) / 3, v = b - (b - a) / 3;
            (to(u) < to(v) ? b : a) = to(u) < to(v) ? v : u;
          }
          least = std::min(least, to(0.5 * (a + b)));
        }
        return least - r;
      };
      const auto kept = rest->kept(w);
      ASSERT_FALSE(kept.empty()) << k.name() << " w " << w;
      const double t = kept.back().first;
      ASSERT_GT(t, 0.0) << k.name() << " w " << w;
      double in = t - 0.01, out = std::min(t + 0.01, 1.0);
      ASSERT_LT(gap(in), 0.0) << k.name() << " w " << w;
      ASSERT_GT(gap(out), 0.0) << k.name() << " w " << w;
      for (int h = 0; h < 40; ++h) {
        const double m = 0.5 * (in + out);
        (gap(m) < 0.0 ? in : out) = m;
      }
      EXPECT_NEAR(t, 0.5 * (in + out), 1e-7) << k.name() << " w " << w;
    }
  }
}

// The band of the top's pipe that bounds the body is outlined by its crease and seam (top_band) on every test wall.
// On those 40° off square or more the crease's side by the upright edge runs into an early ball of the turn short of
// its reach, at the seam's place on the turn's start section; from there to the turn's end the stretch from that
// edge ends on that ball: a search over the turn's centres finds the end a radius from a centre within a twentieth of
// the turn's start, and the seam (its piece over the turn from its start, where the later sections meet the first
// balls) runs through it. (The stretch's end there was once taken to lie on no piece, and the band refused.)
TEST(RestOnTheFacesEnd, TheTopsBandIsOutlinedByItsCreaseAndSeam) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r;
    const auto band = cadkernel::ops::blend::top_band(*rest, 1e-6);
    ASSERT_TRUE(band) << k.name() << ": " << band.error().display();
    EXPECT_GT(band->seam.to, 1.0) << k.name();
    const auto& crease = band->crease;
    EXPECT_EQ(crease.past_reach, k.turn < 0.7) << k.name();
    if (crease.past_reach) continue;
    const auto& seam = band->seam;
    ASSERT_GE(seam.curves.size(), 2u) << k.name();
    const auto& over = seam.curves[1];
    EXPECT_NEAR(over.point(over.knots.front()).distance(crease.points.back().at), 0.0, 2e-3 * r) << k.name();
    // From the turn of the ball the seam meets at the turn's start (the crease's end is found only to its slack).
    const auto first = std::find_if(seam.points.begin(), seam.points.end(), [](const auto& q) { return q.turn == 1.0; });
    ASSERT_NE(first, seam.points.end()) << k.name();
    const double from = std::max(crease.meets, first->other);
    if (2.0 - from < 1e-3) continue;
    for (const double f : {0.25, 0.5, 0.75}) {
      const double w = from + (2.0 - from) * f;
      const auto kept = rest->kept(w);
      ASSERT_FALSE(kept.empty()) << k.name();
      const Vec3 p = rest->envelope(w, kept.front().second);
      double least = INFINITY, at = 0.0;
      for (int m = 0; m <= 4000; ++m) {
        const double s = 1.0 + m / 4000.0;
        if (s < 1.9 && p.distance(rest->centre(s)) < least) least = p.distance(rest->centre(s)), at = s;
      }
      EXPECT_NEAR(least, r, 1e-4 * r) << k.name() << " at " << w;
      EXPECT_LT(at, 1.05) << k.name() << " at " << w;
      EXPECT_LT(p.distance(over.point(over.closest_param(p))), 1e-5 * r) << k.name() << " at " << w;
    }
  }
}

// Each point of a grid of n a side over the window of the face's outer loop that lies inside its loops.
template <class Each>
void for_window_points(const cadkernel::topo::Solid& solid, const cadkernel::topo::Face& face, int n, double tol,
                       const Each& each) {
  const auto fp = cadkernel::topo::facepoly::FacePoly::of_loops(solid, face, face.loops, tol);
  double u0 = INFINITY, u1 = -INFINITY, v0 = INFINITY, v1 = -INFINITY;
  for (const auto& q : fp.loops[0])
    u0 = std::min(u0, q.x), u1 = std::max(u1, q.x), v0 = std::min(v0, q.y), v1 = std::max(v1, q.y);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const double u = u0 + (u1 - u0) * (i + 0.5) / n, v = v0 + (v1 - v0) * (j + 0.5) / n;
      if (fp.contains_uv(u, v)) each(face.surface.eval(u, v));
    }
}

// The band's faces (top_band_faces) on the test walls (but the third, much like the fourth, and the sixth and seventh,
// much like the eighth): one valid open body whose faces bound the fill: at points over each face's window (off its
// sides) the point lies a radius from a centre round the upright edge or over the turn, in no clear ball of the boxes
// themselves, and a little nearer that centre in one. On the test walls turned 40° off square or more the crease ends
// short of its reach: there a fourth face, the sliver of the pipe over the turn between the pivot edge's contact and
// the seam, joins the pipe round the upright edge to the pipe's part from the upright edge's contact to the crease,
// and some rims lie on the side round. (The pipe over the turn was once one face from the turn's start, whose window
// crossed itself on three of them where the crease leaves the upright edge's contact: the sections there all leave
// that contact along the edge, which the contact runs down from the start as the square of the turn, so that points
// of the edge near the start were found on the turn's first section.)
const WallTop CREASE_BENT{0.78326967140043968, 0.56235746059899738, 3.3606877848224666};

TEST(RestOnTheFacesEnd, TheTopsBandFacesBoundTheFillWhereTheyAreMade) {
  using Stage = cadkernel::ops::blend::TopBandFaces::Stage;
  const std::vector<std::pair<WallTop, Stage>> walls{
      {WALL_TOPS[0], Stage::valid}, {WALL_TOPS[1], Stage::valid}, {WALL_TOPS[3], Stage::valid},
      {WALL_TOPS[4], Stage::valid}, {WALL_TOPS[7], Stage::valid},
      // The wall of draw 30 of the side-edge family's seed 0x5EED1234, 51° off square.
      {{0.88484911026006685, 0.59531180229657021, 1.8643797624996188}, Stage::valid},
      // The wall of draw 82 of the family's default seed, whose crease bends where the seam starts more than a
      // single cubic through it follows within the tolerance.
      {CREASE_BENT, Stage::valid}};
  for (const auto& [k, stage] : walls) {
    const auto top = k.rest();
    ASSERT_TRUE(top) << k.name();
    const double r = k.r;
    const auto faces = cadkernel::ops::blend::top_band_faces(*top, 1e-6);
    EXPECT_EQ(faces.stage, stage) << k.name() << ": " << faces.why;
    if (faces.stage != Stage::valid) {
      EXPECT_FALSE(faces.sheet) << k.name();
      continue;
    }
    ASSERT_TRUE(faces.sheet) << k.name();
    const auto& sheet = *faces.sheet;
    const auto problems = cadkernel::topo::validate::check(sheet, true);
    EXPECT_TRUE(problems.empty()) << k.name() << ": " << problems.front();
    const auto crease = cadkernel::ops::blend::crease(*top, 9);
    ASSERT_TRUE(crease) << k.name();
    const bool short_of_reach = !crease->past_reach;
    ASSERT_EQ(sheet.faces.size(), short_of_reach ? 4u : 3u) << k.name();
    // Its rims (the edges of one face) lie on the first face's plane, the wall's and the balls before the turn (and
    // short of the reach the side round), each of those holding some.
    const auto rims = cadkernel::ops::blend::top_band_rims(*top, sheet, 1e-6);
    ASSERT_TRUE(rims) << k.name() << ": " << rims.error().display();
    std::set<std::string_view> on;
    for (const auto& rim : *rims) on.insert(rim.on);
    const std::set<std::string_view> want{"the first face's plane", "the wall's plane", "the balls before the turn"};
    if (short_of_reach) on.erase("the side round");
    EXPECT_EQ(on, want) << k.name();
    // And on the top's prisms less the side round themselves (a radius and a half back and down), not only on the
    // surfaces of their faces.
    const auto parts = cadkernel::ops::blend::top_piece_parts(*top, 1.5 * r, 1.5 * r);
    ASSERT_TRUE(parts) << k.name();
    const auto less = cadkernel::ops::blend::top_piece_less_round(*parts);
    ASSERT_TRUE(less) << k.name();
    const auto index = cadkernel::query::SolidIndex::new_(*less);
    for (const auto& rim : *rims) {
      const auto& e = sheet.edge(rim.edge);
      for (int q = 0; q <= 4; ++q) {
        const Vec3 p = e.curve.eval(e.t0 + (e.t1 - e.t0) * q / 4);
        EXPECT_EQ(index.classify(p), cadkernel::topo::facepoly::Loc::On) << k.name() << " at " << p.debug();
      }
    }
    // Moved up off the first face a thousandth of a radius, some rim lies on none.
    cadkernel::math::Transform lift = cadkernel::math::Transform::identity();
    lift.t = top->dir * (1e-3 * r);
    const auto moved = cadkernel::ops::blend::top_band_rims(*top, sheet.transformed(lift), 1e-6);
    ASSERT_FALSE(moved) << k.name();
    EXPECT_NE(moved.error().display().find("lies on none of the parts' faces"), std::string::npos) << k.name();
    int checked = 0;
    for (const auto& face : sheet.faces)
      for_window_points(sheet, face, 9, 1e-4 * r, [&](Vec3 p) {
        if (k.sdf(p) < 1e-3 * r) return;
        double nearest = INFINITY, at = 0.0;
        for (int m = 0; m <= 2000; ++m)
          if (const double d = p.distance(top->centre(m / 1000.0)); d < nearest) nearest = d, at = m / 1000.0;
        const double h = 1e-3;
        for (int q = 0; q < 60; ++q) {
          const double a = std::max(at - h, 0.0), b = std::min(at + h, 2.0);
          const double x = a + (b - a) / 3, y = b - (b - a) / 3;
          const double dx = p.distance(top->centre(x)), dy = p.distance(top->centre(y));
          at = dx < dy ? 0.5 * (a + y) : 0.5 * (x + b);
          nearest = std::min({nearest, dx, dy});
        }
        EXPECT_NEAR(nearest, r, 1e-5 * r) << k.name() << " at " << p.debug();
        EXPECT_LT(best_inside(k, p), 1e-6 * r) << k.name() << " at " << p.debug();
        const Vec3 in = p + (top->centre(at) - p).unit() * (0.01 * r);
        EXPECT_GT(best_inside(k, in), 0.0) << k.name() << " at " << p.debug();
        ++checked;
      });
    EXPECT_GE(checked, 20) << k.name();
  }
}

// The top's piece (top_piece): where the band's faces are made, the prisms less the side round cut along its rims
// and sewn to it are one closed valid body, and every face of it bounds the fill: at points over each face's window
// (a twentieth of a radius off its sides, off the end planes) a point a ten-thousandth of a radius inside is filled and
// one as far outside is not (in the plate, the box or a clear ball). Where the band's rims meet the faces' edges
// near the upright edge's top they lie within the tolerance of two or three faces and of their edges: the walls are
// one where a rim is taken in one face of several (the first test wall, on which the band's faces lifted off the
// first face do not sew), one where a rim is taken along an edge its end lies off by more than the tolerance (the
// second), and one where it is, and the ends of a rim along another edge lie within the tolerance of it too (the wall
// of draw 30 of the side-edge family's seed 0x5EED1234).
void expect_top_piece_sewn(const WallTop& k) {
  const auto top = k.rest();
  ASSERT_TRUE(top) << k.name();
  const double r = k.r;
  const auto piece = cadkernel::ops::blend::top_piece(*top, 1.5 * r, 1.5 * r);
  ASSERT_TRUE(piece) << k.name() << ": " << piece.error().display();
  const auto problems = cadkernel::topo::validate::check(*piece, false);
  EXPECT_TRUE(problems.empty()) << k.name() << ": " << problems.front();
  const std::vector<std::pair<Vec3, Vec3>> within{{top->foot - top->e2 * (1.5 * r), -top->e2},
                                                  {top->foot - top->dir * (1.5 * r), -top->dir}};
  const auto fill = top->check_fill(*piece, within, 12);
  EXPECT_TRUE(fill.agrees()) << k.name() << ": " << fill.wrong << " wrong of " << fill.filled << " filled, "
                             << fill.clear << " clear";
  int checked = 0;
  for (const auto& face : piece->faces)
    for_window_points(*piece, face, 10, 1e-4 * r, [&](Vec3 p) {
      double side = INFINITY;
      for (const auto& c : face.loops[0]) {
        const auto& e = piece->edge(c.edge);
        side = std::min(side, p.distance(e.curve.eval(e.curve.param_in(p, e.t0, e.t1))));
      }
      if (side < 0.05 * r) return;
      if (std::any_of(within.begin(), within.end(),
                      [&](const auto& w) { return (p - w.first).dot(w.second) > -0.05 * r; }))
        return;
      const Vec3 n = face.normal_at(p);
      EXPECT_TRUE(top->filled(p - n * (1e-4 * r))) << k.name() << " inside at " << p.debug();
      EXPECT_FALSE(top->filled(p + n * (1e-4 * r))) << k.name() << " outside at " << p.debug();
      ++checked;
    });
  EXPECT_GE(checked, 100) << k.name();
  if (k.turn != 0.2) return;
  // Lifted off the first face, the band's rims there lie in no face.
  const auto faces = cadkernel::ops::blend::top_band_faces(*top, cadkernel::tol::LINEAR);
  ASSERT_TRUE(faces.sheet) << k.name();
  const auto parts = cadkernel::ops::blend::top_piece_parts(*top, 1.5 * r, 1.5 * r);
  ASSERT_TRUE(parts) << k.name();
  const auto less = cadkernel::ops::blend::top_piece_less_round(*parts);
  ASSERT_TRUE(less) << k.name();
  cadkernel::math::Transform lift = cadkernel::math::Transform::identity();
  lift.t = top->dir * (1e-3 * r);
  const auto lifted =
      cadkernel::ops::blend::top_piece_sewn(*top, *less, faces.sheet->transformed(lift), cadkernel::tol::LINEAR);
  ASSERT_FALSE(lifted) << k.name();
  EXPECT_NE(lifted.error().display().find("lies in no face of the prisms less the side round"), std::string::npos)
      << k.name() << ": " << lifted.error().display();
}

TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundARimInOneFaceOfSeveral) {
  expect_top_piece_sewn(WALL_TOPS[0]);
}
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundARimAlongAnEdge) {
  expect_top_piece_sewn(WALL_TOPS[1]);
}
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundARimAlongAnEdgeByTwoOthers) {
  expect_top_piece_sewn({0.88484911026006685, 0.59531180229657021, 1.8643797624996188});
}
// Walls where, a little short of the turn's start, the seam round the upright edge passes from one later ball to
// another (draws 109 and 260 of the side-edge family's default seed, 960 of 0x5EED1234): the seam's pieces meet end
// to end, two of them round the upright edge; every section's kept stretch by the contact (TopRest::kept, from the
// clear balls themselves) starts on them over the last fiftieth before the turn's start; and the band's faces, the
// pipe round the upright edge and the pipe over the turn meeting along both pieces, are sewn to the prisms.
void expect_top_seam_in_pieces_sewn(const WallTop& k) {
  const auto top = k.rest();
  ASSERT_TRUE(top) << k.name();
  const double tol = cadkernel::tol::LINEAR;
  const auto seam = cadkernel::ops::blend::own_seam(*top, tol);
  ASSERT_TRUE(seam) << k.name() << ": " << seam.error().display();
  std::size_t round = 0;
  for (std::size_t i = 0; i < seam->curves.size(); ++i) {
    const auto& c = seam->curves[i];
    const Vec3 end = c.point(c.knots.back());
    if (i + 1 < seam->curves.size()) {
      const auto& next = seam->curves[i + 1];
      EXPECT_LE(end.distance(next.point(next.knots.front())), tol) << k.name() << " piece " << i;
    }
    // A piece round the upright edge ends at a place of turn 1 or less.
    double nearest = INFINITY, turn = 0.0;
    for (const auto& q : seam->points)
      if (q.at.distance(end) < nearest) nearest = q.at.distance(end), turn = q.turn;
    round += turn <= 1.0;
  }
  EXPECT_EQ(round, 2u) << k.name();
  for (int i = 0; i <= 40; ++i) {
    const double w = 0.98 + 0.02 * i / 40;
    const auto kept = top->kept(w, 256);
    ASSERT_FALSE(kept.empty()) << k.name();
    const Vec3 p = top->envelope(w, kept.back().first);
    double off = INFINITY;
    for (const auto& c : seam->curves) off = std::min(off, p.distance(c.point(c.closest_param(p))));
    EXPECT_LE(off, tol) << k.name() << " at turn " << w;
  }
  expect_top_piece_sewn(k);
}
TEST(RestOnTheFacesEnd, TheTopsSeamRoundTheEdgePassingToAnotherBallIsSewnA) {
  expect_top_seam_in_pieces_sewn({0.8129498116680034, 0.6841748384687526, 3.6178284051936092});
}
TEST(RestOnTheFacesEnd, TheTopsSeamRoundTheEdgePassingToAnotherBallIsSewnB) {
  expect_top_seam_in_pieces_sewn({0.79303630870717571, 0.70139741631204888, 1.2656697312372471});
}
TEST(RestOnTheFacesEnd, TheTopsSeamRoundTheEdgePassingToAnotherBallIsSewnC) {
  expect_top_seam_in_pieces_sewn({0.77645121402969963, 0.70844836226325136, 3.5197810084666319});
}

// Where the crease ends short of its reach: the sliver's rim along the pivot edge runs along the edges of two faces
// of the prisms less the side round, and the rim round the upright edge touches the first face, whose side beyond it
// clear balls resting on that face take (the wall 40° off square, of the smallest radius); and where the seam comes
// onto the pivot edge from the side round, tangent to the edge there (the wall furthest off square).
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundShortOfTheReach) {
  expect_top_piece_sewn(WALL_TOPS[4]);
}
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundShortOfTheReachOntoTheEdge) {
  expect_top_piece_sewn(WALL_TOPS[7]);
}
// Where the crease bends where the seam starts, fitted in two parts joined there.
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundTheCreaseBent) {
  expect_top_piece_sewn(CREASE_BENT);
}
// The wall of draw 753 of the side-edge family's default seed, of a small radius: a fiftieth of the turn on, the strip
// between the end edge's contact and the crease is about what the builder tells apart across, and the band split
// there is not sewn; it is split further on, where the strip is some times wider.
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundTheStripSplitWideEnough) {
  expect_top_piece_sewn({1.0505591338320053, 0.78424252837405561, 0.60362787660739914});
}
// Walls of the side-edge family's default seed, 33° to 42° off square, where the contact round the upright edge on
// the first face leaves the straight fillet's contact line (the edge between the first face and the fillet's round)
// tangentially, a few hundred-thousandths of a radius from it by the pivot edge: the rim along it lies on the surfaces
// of both faces. Taken in the round with the rim beside it there, it cuts no loop (draws 795 and 984); taken in
// the first face, it cuts off a sliver of it too thin to find the fill beside, which is given up where the band's faces
// close the face against it (draw 9).
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundTheContactOffTheFilletsLine) {
  expect_top_piece_sewn({0.72351143085491754, 0.90254222587524846, 1.1414901859107696});
}
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundTheContactOffTheFilletsLineB) {
  expect_top_piece_sewn({0.63079781151427949, 0.90024239870589018, 3.2963150051608818});
}
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundTheContactsSliverGivenUp) {
  expect_top_piece_sewn({0.57601975407427197, 0.99100514304702714, 2.7345990952371899});
}
// The walls of draws 945 and 896 of that seed, 55° and 39° off square, where the depths and the fill beside the rims
// leave it open which side of a face the band closes: a stretch clear balls eat less than the fit's slack (3.7e-5),
// and a sliver of the first face past the side's plane, under the pivot edge's contact, that no rim cuts, the rim
// there running along the pivot edge over two faces' edges (the band takes that sliver's place). The band's faces'
// own sense along the rims settles both.
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundEatenWithinTheSlack) {
  expect_top_piece_sewn({0.95843503147839493, 0.70535415711164262, 2.0756912176015643});
}
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundTheSliverUnderTheContactLeftOut) {
  expect_top_piece_sewn({0.67599433113637575, 0.82569629532658828, 3.3432929698087741});
}
// The wall of draw 853 of that family's seed 0x5EED1234, 44° off square, where the side round (tangent to the side
// face) crosses the straight fillet's contact line on the top a millionth of a radius past the side: the crossing
// lies within the slack of the band's rim along the side face's edge there, but on no edge of the faces that rim
// meets, which are cut only where the edges it runs along end.
TEST(RestOnTheFacesEnd, TheTopsPieceIsItsBandSewnToThePrismsLessTheSideRoundCrossingTheContactLineByTheSide) {
  expect_top_piece_sewn({0.76756003248067606, 0.76055134346644193, 2.7466337300495622});
}
// Split at the crease's first sample past a fiftieth of the turn instead (the second piece a resting wall's join
// tries), the pieces are sewn too.
TEST(RestOnTheFacesEnd, TheTopsPieceSplitAtTheCreasesSampleIsSewnToo) {
  for (const WallTop& k : {WALL_TOPS[1], WALL_TOPS[4], CREASE_BENT}) {
    const auto top = k.rest();
    ASSERT_TRUE(top) << k.name();
    const auto piece = cadkernel::ops::blend::top_piece(*top, 1.5 * k.r, 1.5 * k.r, true);
    ASSERT_TRUE(piece) << k.name() << ": " << piece.error().display();
    EXPECT_TRUE(cadkernel::topo::validate::check(*piece, false).empty()) << k.name();
  }
}

// How far back clear balls eat into the fillet along the top (TopRest::eaten_back), against the search over every
// clear ball: under a quarter radius on every wall, so that its tool may stop flush a quarter radius back; a
// fiftieth of a radius further back its section, just off the round between the wall and the top, lies in no clear
// ball. (The points eaten at the section found lie too near a clear ball's reach for the search to tell.)
TEST(RestOnTheFacesEnd, ClearBallsEatTheFilletAlongTheTopLessThanAQuarterRadiusBack) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r, back = rest->eaten_back(r);
    EXPECT_LT(back, 0.25 * r) << k.name();
    // How deep the section back by b lies in clear balls at most, over `count` - 1 points just off its round.
    const auto held = [&](double b, int count) {
      double most = -INFINITY;
      for (int j = 1; j < count; ++j) {
        const double a = 0.5 * PI * j / count;
        const Vec3 p = rest->centre(-b) - (k.wall() * std::cos(a) + Vec3{0, 0, 1} * std::sin(a)) * (1.001 * r);
        most = std::max(most, best_inside(k, p));
      }
      return most;
    };
    EXPECT_LT(held(back + 0.02 * r, 40), 1e-9 * r) << k.name();
  }
}

// The fillet along the top from a radius back along it to `to` (both along the wall from the upright edge), made
// with the kernel's booleans: the square a radius deep between the top and the wall, less the cylinder of the balls
// rolling along it, lifted by `lift` and that cylinder left out where `whole`. None where a boolean fails.
std::optional<cadkernel::topo::Solid> top_fillet_run(const WallTop& k, double to, double lift = 0.0, bool whole = false) {
  using cadkernel::math::Frame;
  using cadkernel::math::Transform;
  const double r = k.r, from = to - r;
  auto block = cadkernel::ops::primitives::make_box({from, 0, lift}, {to, r, r + lift});
  if (!block) return std::nullopt;
  Transform place = Transform::rotation({0, 0, 0}, {0, 0, 1}, k.turn);
  place.t = k.corner();
  cadkernel::topo::Solid out = block->transformed(place);
  if (whole) return out;
  const Vec3 o = k.corner() + k.wall() * r + Vec3{0, 0, r + lift} + k.along() * (from - r);
  const auto round = cadkernel::ops::primitives::make_cylinder(Frame::new_(o, k.along(), k.wall()), r, 3 * r);
  if (!round) return std::nullopt;
  auto cut = cadkernel::ops::boolean::subtract(out, *round);
  if (!cut) return std::nullopt;
  return std::move(*cut);
}

// A piece checked against what the ball leaves filled near the top's corner (TopRest::check_fill), on pieces made
// by the kernel's booleans: the fillet along the top far enough back that no ball near the corner reaches it agrees
// between its end planes; the same lifted off the top, without its round, or far above the fillet does not, and nor
// does the fillet run on to the upright edge, where clear balls round it and over the turn eat into it.
TEST(RestOnTheFacesEnd, APieceForTheTopIsCheckedAgainstTheFillOnAGrid) {
  for (const WallTop& k : WALL_TOPS) {
    const auto rest = k.rest();
    ASSERT_TRUE(rest) << k.name();
    const double r = k.r;
    // Its points all a radius and a half behind the plate's side.
    const double back = -(1.5 * r + k.h) / std::cos(k.turn);
    const auto ends = [&](double to) {
      return std::vector<std::pair<Vec3, Vec3>>{{k.corner() + k.along() * to, k.along()},
                                                {k.corner() + k.along() * (to - r), -k.along()}};
    };
    const auto run = top_fillet_run(k, back);
    ASSERT_TRUE(run) << k.name();
    const auto right = rest->check_fill(*run, ends(back));
    EXPECT_TRUE(right.agrees()) << k.name() << ": " << right.wrong << " wrong of " << right.filled << " filled, "
                                << right.clear << " clear";
    EXPECT_GE(right.filled, 20) << k.name();
    // Beyond its end planes the fillet carries on filled: checked there, the piece does not reach it.
    EXPECT_GT(rest->check_fill(*run, {}).wrong, 0) << k.name();
    for (const auto& [lift, whole, why] : {std::tuple{0.1 * r, false, "lifted"}, std::tuple{0.0, true, "whole square"},
                                           std::tuple{5.0 * r, true, "far above"}}) {
      const auto wrong = top_fillet_run(k, back, lift, whole);
      ASSERT_TRUE(wrong) << k.name() << " " << why;
      EXPECT_FALSE(rest->check_fill(*wrong, ends(back)).agrees()) << k.name() << " " << why;
    }
    const auto on_to_the_edge = top_fillet_run(k, 0.0);
    ASSERT_TRUE(on_to_the_edge) << k.name();
    EXPECT_GT(rest->check_fill(*on_to_the_edge, ends(0.0), 16).wrong, 0) << k.name();
  }
}

// How far inside the balls round the top's end edge and over its turn p lies (negative outside them all), two
// thousand and one centres.
double deepest_past_the_top(const TopRest& top, Vec3 p) {
  double best = -INFINITY;
  for (int m = 0; m <= 2000; ++m) best = std::max(best, top.ball.r - p.distance(top.centre(m / 1000.0)));
  return best;
}

// The top's corner by booleans: the prism of the fillet's section along the top less the side round (continued above
// the top), joined to the prism of the side round's section down the side, is a valid body, and at points over the
// corner (off the bodies and the clear balls' boundary) it holds every point the rolling ball leaves filled; the
// points it holds that are not filled all lie in balls round the upright edge or over the turn, and near the upright
// edge some do: those balls eat a thin layer of it, so without them it is no piece.
TEST(RestOnTheFacesEnd, TheTopsCornerFromPrismsLessTheSideRoundIsTheFillButForTheBallsPastTheTop) {
  int eaten = 0;
  for (const WallTop& k : WALL_TOPS) {
    const auto top = k.rest();
    ASSERT_TRUE(top) << k.name();
    const double r = k.r;
    const auto parts = cadkernel::ops::blend::top_piece_parts(*top, 1.5 * r, 1.5 * r);
    ASSERT_TRUE(parts) << k.name() << ": " << parts.error().display();
    const auto piece = cadkernel::ops::blend::top_piece_less_round(*parts);
    ASSERT_TRUE(piece) << k.name() << ": " << piece.error().display();
    cadkernel::support::expect_valid(*piece, k.name());
    const auto index = cadkernel::query::SolidIndex::new_(
        std::shared_ptr<const cadkernel::topo::Solid>(std::shared_ptr<const void>(), &*piece));
    const Vec3 c = k.corner(), n = k.wall(), a = k.along();
    int filled = 0, clear = 0;
    const auto check = [&](Vec3 p) {
      if (k.sdf(p) < 1e-3 * r || std::abs(top->clearance(p) - r) < 1e-3 * r) return;
      const auto got = index.classify(p);
      if (got == cadkernel::topo::facepoly::Loc::On) return;
      const bool in = got == cadkernel::topo::facepoly::Loc::In, want = top->filled(p);
      if (in && !want) {
        EXPECT_GT(deepest_past_the_top(*top, p), 0.0) << k.name() << " at " << p.debug();
        ++eaten;
      }
      EXPECT_FALSE(want && !in) << k.name() << " at " << p.debug();
      ++(want ? filled : clear);
    };
    constexpr int N = 14;
    for (int i = 0; i < N; ++i)
      for (int j = 0; j < N; ++j)
        for (int l = 0; l < N; ++l)
          check(c + n * (r * (-0.5 + 2.0 * (i + 0.5) / N)) + a * (r * (-1.4 + 2.4 * (j + 0.5) / N)) +
                Vec3{0, 0, r * (-1.4 + 2.6 * (l + 0.5) / N)});
    // Beside the upright edge, behind the end section, where the balls over the turn reach in.
    for (int i = 0; i < 8; ++i)
      for (int j = 0; j < 4; ++j)
        for (int l = 0; l < 8; ++l)
          check(c + n * (r * (0.02 + 0.6 * i / 8.0)) + a * (r * (-0.1 + 0.1 * (j + 0.5) / 4.0)) +
                Vec3{0, 0, r * (0.05 + 0.65 * l / 8.0)});
    EXPECT_GE(filled, 20) << k.name();
    EXPECT_GE(clear, 200) << k.name();
  }
  EXPECT_GE(eaten, 20);
}

// Over every test wall the centres over the top's turn bend tighter than a radius: the point of the circle swept
// square to the path on the inside of the bend lies within a radius of a neighbouring centre, so a pipe swept about
// them folds into itself and is not their balls' union (the band between the pipe's crease and seam bounds the fill).
TEST(RestOnTheFacesEnd, TheTopsTurnsCentresBendWithinARadius) {
  for (const WallTop& k : WALL_TOPS) {
    const auto top = k.rest();
    ASSERT_TRUE(top) << k.name();
    const double r = k.r;
    double deepest = -INFINITY;
    for (int i = 1; i < 100; ++i) {
      const double s = 1.0 + i / 100.0, h = 1e-3;
      const Vec3 o = top->centre(s), bend = top->centre(s + h) + top->centre(s - h) - o * 2.0;
      const Vec3 t = (top->centre(s + h) - top->centre(s - h)).unit();
      const Vec3 inner = o + (bend - t * bend.dot(t)).unit() * r;
      for (int m = 0; m <= 400; ++m) {
        const double q = s + 0.2 * (m - 200) / 400.0;
        if (std::abs(q - s) > 2e-3 && q >= 1.0 && q <= 2.0) deepest = std::max(deepest, r - inner.distance(top->centre(q)));
      }
    }
    EXPECT_GT(deepest, 1e-3 * r) << k.name();
    EXPECT_LT(cadkernel::ops::blend::turn_bend(*top), r) << k.name();
  }
}

}  // namespace blend_end_rest

}  // namespace
