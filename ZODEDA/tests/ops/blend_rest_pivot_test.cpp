// The ball resting on a short wall's end edge as it pivots over the plate's top side edge, from seeded draws of the
// survey's side-edge family: its path against the distances to the plate and the turned box, and where its pipe
// past the fold crosses the pipe before it against a brute-force search over both paths' centres.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/rest_pivot.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"

namespace {

namespace blend_rest_pivot {

using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::ops::blend::pivot_sheets;
using cadkernel::ops::blend::RestPivot;

double box_sdf(Vec3 p, Vec3 half) {
  const Vec3 q{std::abs(p.x) - half.x, std::abs(p.y) - half.y, std::abs(p.z) - half.z};
  const Vec3 out{std::max(q.x, 0.0), std::max(q.y, 0.0), std::max(q.z, 0.0)};
  return out.length() + std::min(std::max(q.x, std::max(q.y, q.z)), 0.0);
}

// A plate [0, X] × [0, Y] × [0, T] and a w × d box from z0 to top turned by angle about the upright through (cx, cy),
// a wall of the box crossing the plate's side x = X and running past it to its end U for less than the reach, and
// the radius.
struct Draw {
  double X, Y, T, w, d, z0, top, angle, cx, cy, r;
  double plate(Vec3 p) const { return box_sdf(p - Vec3{X / 2, Y / 2, T / 2}, {X / 2, Y / 2, T / 2}); }
  double tool(Vec3 p) const {
    const double ca = std::cos(angle), sa = std::sin(angle);
    const Vec3 q = p - Vec3{cx, cy, (z0 + top) / 2};
    return box_sdf({ca * q.x + sa * q.y, -sa * q.x + ca * q.y, q.z}, {w / 2, d / 2, (top - z0) / 2});
  }
  // The short walls' ends past the side and the walls' outward normals.
  struct Short {
    Vec3 U, n;
  };
  std::vector<Short> shorts() const {
    const Vec3 ex{std::cos(angle), std::sin(angle), 0}, ey{-std::sin(angle), std::cos(angle), 0};
    std::vector<Short> out;
    for (const auto& [n2, along, half, reach] : {std::tuple{ex, ey, w / 2, d / 2}, std::tuple{ey, ex, d / 2, w / 2}})
      for (const double s : {-1.0, 1.0}) {
        const Vec3 n = n2 * s, mid = Vec3{cx, cy, 0} + n * half, p = mid - along * reach, q = mid + along * reach;
        if (!((p.x - X) * (q.x - X) < 0) || !(n.x < 0)) continue;
        const Vec3 at = p + (q - p) * ((X - p.x) / (q.x - p.x)), U = p.x > X ? p : q;
        const double cot = 1 / std::tan((PI - std::acos(std::clamp(n.x, -1.0, 1.0))) / 2);
        if ((U - at).length() < r * cot) out.push_back({U, n});
      }
    return out;
  }
  std::optional<RestPivot> pivot(const Short& k) const {
    // The ball lies on the side of U away from the wall's crossing, along L.
    return RestPivot::new_({X, 0, T}, {0, 1, 0}, {1, 0, 0}, {0, 0, 1}, k.U, k.n, {0, k.n.y > 0 ? 1.0 : -1.0, 0}, r);
  }
};

// Draws refused today as the ball down the corner would rest on U (the survey's short-corner draws): one with both
// walls short, one where the ball down the side touches the box's end face past U, one where over the top it touches
// the wall until it comes onto L, and one with U nearly a radius past the side, where the nearest ball before the
// fold to a point of the crease is not the nearest of the path's samples.
const Draw DRAWS[] = {
    {67.284052102687383, 45.363838560865972, 13.372255681756659, 22.629991096639767, 22.140945392187973,
     5.9682889652500961, 19.43772765845285, 0.78712798658016148, 69.026208618765267, 23.854355387427283,
     3.3475647717658177},
    {54.747229888414708, 56.871762032502076, 22.52736445913386, 19.153438995926969, 17.454085669746878,
     12.472705715827418, 41.549160152815446, 0.48109011684778386, 59.58014609699957, 30.085230844344,
     1.5471902323168845},
    {66.91307300422207, 41.231889654277069, 23.96253250644239, 22.834389096831675, 13.40409316988484,
     6.4860902438714305, 38.708640716935477, 1.1205505716219355, 68.028697696929839, 19.257933084687934,
     3.4139175016221506},
    {56.09880362891154, 77.28400732197787, 19.83369558692475, 22.481959938089155, 21.382962301116805, 15.82827087619963,
     25.514571287099375, 0.4653122782600552, 62.22080487578298, 37.717396139631106, 0.8947564849349665},
};

// The least distance from p to the path's centres over [t0, t1], by a dense scan (the path's length is a few radii:
// the scan's error is under 1e-7 radii).
double nearest(const RestPivot& pivot, Vec3 p, double t0, double t1) {
  constexpr int N = 8000;
  double least = INFINITY;
  for (int i = 0; i <= N; ++i) least = std::min(least, pivot.centre(t0 + (t1 - t0) * i / N).distance(p));
  return least;
}

// The distance from p to the path's centres over [t0, t1] where it is stationary along the path nearest t, by a
// dense scan.
double stationary(const RestPivot& pivot, Vec3 p, double t0, double t1, double t) {
  constexpr int N = 2000;
  std::vector<double> d(N + 1);
  for (int i = 0; i <= N; ++i) d[i] = pivot.centre(t0 + (t1 - t0) * i / N).distance(p);
  double found = INFINITY, at = INFINITY;
  for (int i = 1; i < N; ++i) {
    const double ti = t0 + (t1 - t0) * i / N;
    if ((d[i] - d[i - 1]) * (d[i + 1] - d[i]) <= 0.0 && std::abs(ti - t) < std::abs(at - t)) at = ti, found = d[i];
  }
  return found;
}

// The distance from p to the pipe of the path's balls over [t0, t1]: the least over its sections' circles (each about
// its centre in the plane of its two contacts; a sheet's sides may run along them a little past the contacts, as the
// balls' contact lines are interpolated) of p's distance to the circle, by a dense scan over the path with every well
// refined by golden section.
double pipe_distance(const RestPivot& pivot, Vec3 p, double t0, double t1) {
  const auto arc = [&](double t) {
    const auto [a, b] = pivot.contacts(t);
    const Vec3 c = pivot.centre(t), d = p - c, n = a.cross(b).unit(), in = d - n * d.dot(n);
    return (c + in.unit() * pivot.r).distance(p);
  };
  constexpr int N = 300;
  std::vector<double> d(N + 1);
  for (int i = 0; i <= N; ++i) d[i] = arc(t0 + (t1 - t0) * i / N);
  double least = INFINITY;
  for (int i = 0; i <= N; ++i) {
    least = std::min(least, d[i]);
    if ((i > 0 && d[i] > d[i - 1]) || (i < N && d[i] > d[i + 1])) continue;
    double x = t0 + (t1 - t0) * std::max(i - 1, 0) / N, y = t0 + (t1 - t0) * std::min(i + 1, N) / N;
    for (int k = 0; k < 100 && y - x > 1e-15; ++k) {
      const double m = x + (y - x) * 0.381966011250105, n = y - (y - x) * 0.381966011250105;
      (arc(m) < arc(n) ? y : x) = arc(m) < arc(n) ? n : m;
    }
    least = std::min(least, arc(0.5 * (x + y)));
  }
  return least;
}

// Each short corner of the draws [from, to) with its pivot, traced; how many.
template <class F>
int each_pivot(const F& f, std::size_t from = 0, std::size_t to = std::size(DRAWS)) {
  int seen = 0;
  for (std::size_t d = from; d < to; ++d)
    for (const auto& k : DRAWS[d].shorts()) {
      const Draw& dr = DRAWS[d];
      SCOPED_TRACE(fmt::format("draw r {} U ({}, {})", dr.r, k.U.x, k.U.y));
      const auto pivot = dr.pivot(k);
      if (!pivot) continue;
      ++seen;
      f(dr, k, *pivot);
    }
  return seen;
}

TEST(RestPivot, TheCentreRestsOnTheEndEdgeClearOfBothBoxesAllAlong) {
  const int seen = each_pivot([](const Draw& dr, const Draw::Short& k, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r;
    for (int i = 0; i <= 300; ++i) {
      const double t = pivot->end() * i / 300;
      const Vec3 c = pivot->centre(t);
      // r from the box and from the plate's face or edge it touches; clear of both boxes.
      EXPECT_NEAR(dr.tool(c), r, 1e-9 * r) << t;
      const double on = t <= 1 ? c.z - dr.T : t <= 2 ? std::hypot(c.x - dr.X, c.z - dr.T) : c.x - dr.X;
      EXPECT_NEAR(on, r, 1e-9 * r) << t;
      EXPECT_GE(std::min(dr.plate(c), dr.tool(c)), r * (1 - 1e-9)) << t;
      // Each contact lies on the body, the path's tangent square to it.
      const auto [a, b] = pivot->contacts(t);
      for (const Vec3 q : {c + a * r, c + b * r}) EXPECT_NEAR(std::min(dr.plate(q), dr.tool(q)), 0.0, 1e-9 * r) << t;
      const double h = 1e-6;
      const Vec3 tangent = (pivot->centre(std::min(t + h, pivot->end())) - pivot->centre(std::max(t - h, 0.0))).unit();
      if (std::abs(t - 1) > 2 * h && std::abs(t - 2) > 2 * h) {
        for (const Vec3 u : {a, b}) EXPECT_NEAR(u.dot(tangent), 0.0, 1e-6) << t;
      }
    }
    // At the handover the ball touches the wall as well, the straight fillet's ball.
    EXPECT_NEAR((pivot->centre(0.0) - k.U).dot(k.n), r, 1e-9 * r);
    // The place along L turns back once, at the fold.
    const auto along = [&](double t) { return (pivot->centre(t) - pivot->o).dot(pivot->along); };
    const double f = pivot->fold();
    EXPECT_GT(f, 1.0);
    EXPECT_LT(f, 2.0);
    for (int i = 1; i < 100; ++i) {
      const double t = 1 + i / 100.0;
      if (std::abs(t - f) > 0.01) {
        EXPECT_EQ(along(t + 1e-3) > along(t), t < f) << t;
      }
    }
  });
  EXPECT_EQ(seen, 6);
}

TEST(RestPivot, PipesBeforeAndAfterTheFoldCrossWhereBothPathsLieARadiusAway) {
  const int seen = each_pivot([](const Draw& dr, const Draw::Short&, const RestPivot& at) {
    const RestPivot* pivot = &at;
    constexpr std::size_t samples = 8;
    const auto found = crease(*pivot, samples);
    ASSERT_TRUE(found.has_value());
    const double r = dr.r, fold = pivot->fold();
    ASSERT_EQ(found->points.size(), 2 * samples - 1);
    EXPECT_GT(found->closes, fold);
    EXPECT_LT(found->closes, pivot->end());
    // From the fold's section where the dip's side by the box leaves it to the close and back to its contact on L.
    // That side, just past the fold, against a halving of the section by the scan's balls before the fold: it leaves
    // the section short of the box contact, where the section comes out of those balls.
    const auto [to_l, to_box] = pivot->contacts(fold);
    const auto& front = found->points.front();
    EXPECT_EQ(front.turn, fold);
    EXPECT_LT(front.at.distance(pivot->envelope(fold, front.across)), 1e-12 * r);
    EXPECT_LT(found->points.back().at.distance(pivot->centre(fold) + to_l * r), 1e-9 * r);
    const double just = fold + 1e-4 * (found->closes - fold);
    double in = std::min(0.9 * front.across, 0.5), out = 1.0;
    EXPECT_LT(nearest(*pivot, pivot->envelope(just, in), 0.0, fold), r * (1 - 1e-9));
    for (int i = 0; i < 30; ++i) {
      const double m = 0.5 * (in + out);
      (nearest(*pivot, pivot->envelope(just, m), 0.0, fold) < r * (1 - 1e-9) ? in : out) = m;
    }
    EXPECT_NEAR(front.across, 0.5 * (in + out), 2e-4);
    EXPECT_EQ(found->points[samples - 1].turn, found->closes);
    for (const auto& p : found->points) {
      EXPECT_NEAR(nearest(*pivot, p.at, 0.0, fold), r, 1e-6 * r) << p.turn << " " << p.across;
      EXPECT_NEAR(nearest(*pivot, p.at, fold, pivot->end()), r, 1e-6 * r) << p.turn << " " << p.across;
      EXPECT_GE(std::min(dr.plate(p.at), dr.tool(p.at)), -1e-9 * r);
    }
    // Where the dip closes, against a scan of the sections just short of it and just past it.
    const auto deepest = [&](double t) {
      double least = INFINITY;
      for (int i = 0; i <= 100; ++i) least = std::min(least, nearest(*pivot, pivot->envelope(t, i / 100.0), 0.0, fold));
      return least - r;
    };
    const double step = 0.02 * (found->closes - fold);
    EXPECT_LT(deepest(found->closes - step), -1e-7 * r);
    EXPECT_GT(deepest(found->closes + step), -1e-9 * r);
  });
  EXPECT_EQ(seen, 6);
}

// Both pipes fitted in sheets over the whole path: every sheet a radius from the path's centres over its span (by the
// scan), its ends the exact sections there, the sheets meeting end to end; the crease placed on each pipe within the
// tolerance, its points on L on the sheets' side along L.
TEST(RestPivot, PipesFittedInSheetsAndTrimmedOnTheCrease) {
  const int seen = each_pivot([](const Draw& dr, const Draw::Short&, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r, tol = 1e-6 * r;
    constexpr std::size_t samples = 8;
    const auto sheets = pivot_sheets(*pivot, samples, tol);
    ASSERT_TRUE(sheets.has_value()) << sheets.error().message();
    const double fold = pivot->fold();
    for (const auto* pipe : {&sheets->before, &sheets->after}) {
      ASSERT_FALSE(pipe->empty());
      EXPECT_EQ(pipe->front().t0, pipe == &sheets->before ? 0.0 : fold);
      EXPECT_EQ(pipe->back().t1, pipe == &sheets->before ? fold : pivot->end());
      for (std::size_t i = 0; i < pipe->size(); ++i) {
        const auto& sh = (*pipe)[i];
        if (i > 0) {
          EXPECT_EQ(sh.t0, (*pipe)[i - 1].t1);
        }
        for (const auto& [u, t] : {std::pair{0.0, sh.t0}, std::pair{1.0, sh.t1}}) {
          const auto [a, b] = pivot->contacts(t);
          EXPECT_LT(sh.surface.eval(u, 0.0).distance(pivot->centre(t) + a * r), 1e-9 * r);
          EXPECT_LT(sh.surface.eval(u, 1.0).distance(pivot->centre(t) + b * r), 1e-9 * r);
        }
        for (int iu = 0; iu <= 12; ++iu)
          for (int iv = 0; iv <= 4; ++iv) {
            const Vec3 q = sh.surface.eval((iu + 0.5) / 13.5, iv / 4.0);
            // A radius from the centre about the sheet's place where q's distance is stationary along the path:
            // past the fold the section's middle lies inside nearby balls, its distance there a largest one.
            const double t = sh.t0 + (sh.t1 - sh.t0) * (iu + 0.5) / 13.5, w = 0.08 * (sh.t1 - sh.t0);
            const double lo = std::max(0.0, t - w), hi = std::min(pivot->end(), t + w);
            EXPECT_NEAR(stationary(*pivot, q, lo, hi, t), r, tol + 1e-7 * r) << sh.t0 << " " << iu << " " << iv;
            // Within the tolerance of the pipe itself, its sections searched apart from the path's distances.
            EXPECT_LE(pipe_distance(*pivot, q, lo, hi), tol + 1e-9 * r) << sh.t0 << " " << iu << " " << iv;
          }
      }
    }
    const auto found = crease(*pivot, samples);
    ASSERT_TRUE(found.has_value());
    ASSERT_EQ(sheets->on_before.size(), found->points.size());
    ASSERT_EQ(sheets->on_after.size(), found->points.size());
    for (std::size_t i = 0; i < found->points.size(); ++i) {
      const auto& c = found->points[i];
      for (const auto& [pipe, on] :
           {std::pair{&sheets->before, sheets->on_before[i]}, std::pair{&sheets->after, sheets->on_after[i]}}) {
        ASSERT_LT(on.sheet, pipe->size());
        EXPECT_LT((*pipe)[on.sheet].surface.eval(on.u, on.v).distance(c.at), tol) << i;
        if (c.across == 0.0) {
          EXPECT_EQ(on.v, 0.0) << i;
        }
      }
      // On L: a point of the line through o along L.
      if (c.across == 0.0) {
        const Vec3 off = c.at - pivot->o;
        EXPECT_LT((off - pivot->along * off.dot(pivot->along)).length(), 1e-9 * r) << i;
      }
    }
    // The trim past the fold leaves the fold's section and comes back to it at L.
    EXPECT_EQ(sheets->on_after.front().sheet, 0u);
    EXPECT_NEAR(sheets->on_after.front().u, 0.0, 1e-9);
    EXPECT_NEAR(sheets->on_after.back().u, 0.0, 1e-9);
    EXPECT_EQ(sheets->on_after.back().v, 0.0);
  });
  EXPECT_EQ(seen, 6);
}

// How far a point lies off the pipe, against the dense search of its sections: points a little off the pipe on
// either side and along L, about the fold, where the centres at which a point's distance to the path is stationary
// merge and leave the path (there those centres alone name a farther circle, here by up to 3e-4 radii).
TEST(RestPivot, OffThePipeAsItsSectionsSearchedDensely) {
  const int seen = each_pivot([](const Draw& dr, const Draw::Short&, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r, fold = pivot->fold();
    for (int i = -6; i <= 6; ++i)
      for (const double across : {0.125, 0.375, 0.625, 0.875}) {
        const double t = fold + 0.05 * i, lo = std::max(t - 0.1, 0.0), hi = std::min(t + 0.1, pivot->end());
        const Vec3 on = pivot->envelope(t, across), out = (on - pivot->centre(t)).unit();
        for (const Vec3 off : {out * (1e-3 * r), out * (-1e-3 * r), pivot->along * (1e-3 * r),
                               (out + pivot->along) * (2e-3 * r)}) {
          const Vec3 q = on + off;
          const double want = pipe_distance(*pivot, q, lo, hi), got = cadkernel::ops::blend::pipe_off(*pivot, q, lo, hi);
          EXPECT_NEAR(got, want, 1e-9 * r) << t << " " << across << " " << off.debug();
        }
      }
  });
  EXPECT_EQ(seen, 6);
}

// What bounds the balls before the fold where their pipe on the pivot lies inside its own earlier balls: along each
// hidden point's ray from its centre, the union's boundary by a dense scan of the centres lies a radius from one
// centre alone, at a well of its distance along the path, within that section's arc. It is the same pipe's earlier
// sections (over the top and early on the pivot, spread as the point moves), not the sphere of one ball: the sheet
// before the fold crosses itself. Near the box and the fold that crossing is the body's face; towards L the balls
// past the fold cover it.
TEST(RestPivot, WhereThePipeBeforeTheFoldIsHiddenItsEarlierPipeBoundsTheBalls) {
  int hidden = 0, bare = 0, covered = 0;
  double spread = 0.0, deepest = 0.0;
  const int seen = each_pivot([&](const Draw& dr, const Draw::Short&, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r, fold = pivot->fold();
    // The centres over the top and over the pivot to the fold, each scanned at N.
    constexpr int N = 1000;
    std::vector<double> ts(2 * N + 1);
    std::vector<Vec3> cs(2 * N + 1);
    for (int i = 0; i <= 2 * N; ++i) {
      ts[i] = i <= N ? static_cast<double>(i) / N : 1.0 + (fold - 1.0) * (i - N) / N;
      cs[i] = pivot->centre(ts[i]);
    }
    double lowest = INFINITY, highest = -INFINITY;
    for (int it = 1; it <= 16; ++it) {
      // The balls short of the section's own neighbours.
      const int before = N + N * it / 16 - 2;
      const double t = ts[before + 2];
      for (int ia = 1; ia < 8; ++ia) {
        const Vec3 q = pivot->envelope(t, ia / 8.0);
        double least = INFINITY;
        for (int i = 0; i <= before; ++i) least = std::min(least, cs[i].distance(q));
        if (!(least < r * (1 - 1e-7))) continue;
        ++hidden;
        deepest = std::max(deepest, 1 - least / r);
        const Vec3 c = pivot->centre(t), dir = (q - c).unit();
        const auto inside = [&](double s) {
          const Vec3 p = c + dir * s;
          for (int i = 0; i <= before; ++i)
            if (cs[i].distance(p) < r) return true;
          return false;
        };
        double lo = r, hi = 1.5 * r;
        ASSERT_FALSE(inside(hi));
        for (int k = 0; k < 40; ++k) (inside(0.5 * (lo + hi)) ? lo : hi) = 0.5 * (lo + hi);
        const Vec3 p = c + dir * hi;
        // Where no ball past the fold covers it, that is the body's face there.
        (nearest(*pivot, p, fold, pivot->end()) > r * (1 + 1e-7) ? bare : covered) += 1;
        // The wells of p's distance along the path within 1e-4 r of a radius: one, inside the scan.
        std::vector<double> d(before + 1);
        for (int i = 0; i <= before; ++i) d[i] = cs[i].distance(p);
        int wells = 0, w = 0;
        for (int i = 1; i < before; ++i)
          if (d[i] <= d[i - 1] && d[i] <= d[i + 1] && d[i] < r * (1 + 1e-4)) ++wells, w = i;
        EXPECT_EQ(wells, 1) << t << " " << ia;
        EXPECT_GT(std::min(d[0], d[before]), r * (1 + 1e-7)) << t << " " << ia;
        if (wells != 1) continue;
        lowest = std::min(lowest, ts[w]), highest = std::max(highest, ts[w]);
        // On that section's circle (square to the path there) between its contacts.
        const Vec3 to = (p - cs[w]).unit(), tangent = (cs[w + 1] - cs[w - 1]).unit();
        EXPECT_LT(std::abs(to.dot(tangent)), 2e-3) << t << " " << ia;
        const auto [ca, cb] = pivot->contacts(ts[w]);
        const double arc = std::acos(std::clamp(ca.dot(cb), -1.0, 1.0));
        const double from_a = std::acos(std::clamp(to.dot(ca), -1.0, 1.0));
        const double from_b = std::acos(std::clamp(to.dot(cb), -1.0, 1.0));
        EXPECT_NEAR(from_a + from_b, arc, 2e-3) << t << " " << ia;
      }
    }
    if (highest >= lowest) spread = std::max(spread, highest - lowest);
  });
  EXPECT_EQ(seen, 6);
  // Hidden by hundredths of a radius near the fold, the bounding sections spread over the top and the pivot.
  EXPECT_GT(hidden, 100);
  EXPECT_GT(deepest, 0.01);
  EXPECT_GT(spread, 0.2);
  // Some of that pipe is the body's face, some lies in the balls past the fold.
  EXPECT_GT(bare, 20);
  EXPECT_GT(covered, 20);
}

// Where the ball comes onto U over the top, the pipe before the fold crosses itself by the box: each crossing point a
// radius from both the centres over the top and those on the pivot and no nearer to any centre (the dense scan), the
// section on the pivot inside the earlier balls short of it and the earlier section inside the pivot's balls short
// of it, both clear past it towards the box; its cubic on the balls' boundary
// and on both sheets between the points too; the points placed on the sheets before the fold. Refused where the ball
// touching the wall comes onto L before it rests on U.
TEST(RestPivot, ThePipeBeforeTheFoldCrossesItselfByTheBox) {
  int found = 0, refused = 0;
  const int seen = each_pivot([&](const Draw& dr, const Draw::Short&, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r, tol = 1e-6 * r, fold = pivot->fold(), scan = 1e-7 * r;
    const auto crossing = cadkernel::ops::blend::own_crossing(*pivot, tol);
    if (pivot->from == -r) {
      EXPECT_FALSE(crossing.has_value());
      ++refused;
      return;
    }
    ASSERT_TRUE(crossing.has_value());
    ++found;
    const auto& pts = crossing->points;
    ASSERT_GE(pts.size(), 9u);
    EXPECT_EQ(pts.front().turn, 1.0);
    EXPECT_EQ(pts.back().turn, fold);
    EXPECT_LT(pts.front().at.distance(pivot->envelope(1.0, 1.0)), 1e-12 * r);
    EXPECT_LE(crossing->error, tol);
    // It runs on past the fold as the crease's side by the box.
    const auto crease_found = crease(*pivot, 8);
    ASSERT_TRUE(crease_found.has_value());
    EXPECT_LT(crease_found->points.front().at.distance(pts.back().at), 1e-9 * r);
    for (std::size_t k = 0; k < pts.size(); ++k) {
      const auto& c = pts[k];
      SCOPED_TRACE(fmt::format("point {} at {} {}", k, c.turn, c.across));
      EXPECT_NEAR(nearest(*pivot, c.at, 0.0, fold), r, scan);
      EXPECT_NEAR(nearest(*pivot, c.at, 0.0, 1.0), r, scan);
      EXPECT_NEAR(nearest(*pivot, c.at, 1.0, fold), r, scan);
      EXPECT_LT(pivot->centre(c.earlier).distance(c.at) - r, 1e-9 * r);
      EXPECT_LT(c.earlier, 1.0);
      if (k == 0) continue;
      EXPECT_LT(c.across, 1.0);
      EXPECT_GE(nearest(*pivot, pivot->envelope(c.turn, 0.5 * (c.across + 1.0)), 0.0, fold), r - scan);
      if (c.turn > 1.0 + 0.25 * (fold - 1.0)) {
        EXPECT_LT(nearest(*pivot, pivot->envelope(c.turn, c.across - 0.05 * c.across), 0.0, fold), r - 10 * scan);
        // The earlier section inside the pivot's balls short of it, clear past it towards the box.
        const double e = c.earlier_across, s = c.earlier;
        EXPECT_GE(nearest(*pivot, pivot->envelope(s, e + 0.5 * (1.0 - e)), 0.0, fold), r - scan);
        if (1.0 - e > 1e-3) {
          EXPECT_LT(nearest(*pivot, pivot->envelope(s, e - 0.5 * (1.0 - e)), 1.0, fold), r - 10 * scan);
        }
      }
    }
    for (int i = 0; i <= 40; ++i) {
      const Vec3 q = crossing->curve.point(i / 40.0);
      EXPECT_GE(nearest(*pivot, q, 0.0, fold), r - tol - scan) << i;
      EXPECT_NEAR(nearest(*pivot, q, 0.0, 1.0), r, tol + scan) << i;
      EXPECT_NEAR(nearest(*pivot, q, 1.0, fold), r, tol + scan) << i;
    }
    const auto sheets = pivot_sheets(*pivot, 8, tol);
    ASSERT_TRUE(sheets.has_value()) << sheets.error().message();
    const auto on = cadkernel::ops::blend::crossing_on_sheets(*sheets, *crossing, tol);
    ASSERT_TRUE(on.has_value()) << on.error().message();
    ASSERT_EQ(on->later.size(), pts.size());
    ASSERT_EQ(on->earlier.size(), pts.size());
    for (std::size_t k = 0; k < pts.size(); ++k) {
      for (const auto& p : {on->later[k], on->earlier[k]}) {
        ASSERT_LT(p.sheet, sheets->before.size());
        EXPECT_LT(sheets->before[p.sheet].surface.eval(p.u, p.v).distance(pts[k].at), tol) << k;
      }
      // On a sheet over the pivot, and on one over the top.
      EXPECT_GE(sheets->before[on->later[k].sheet].t0, 1.0) << k;
      EXPECT_LE(sheets->before[on->earlier[k].sheet].t1, 1.0) << k;
    }
  });
  EXPECT_EQ(seen, 6);
  EXPECT_EQ(found, 4);
  EXPECT_EQ(refused, 2);
}

// The crease fitted in pieces end to end, from the crossing's end at the fold round by the close and back along L:
// every point and every curve point a radius from the nearest centres before and past the fold by the dense scan,
// within the tolerance; no piece straddling t = 2 or a change of the ball's box contact between the wall, U and the
// end face; the side by L on L up to where, by the scan, L's point leaves the balls before the fold.
TEST(RestPivot, TheCreaseFittedInPiecesSplitWhereItBends) {
  int leaving = 0, down = 0, handed = 0;
  const int seen = each_pivot([&](const Draw& dr, const Draw::Short& k, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r, tol = 1e-6 * r, fold = pivot->fold(), scan = 1e-7 * r;
    const auto curves = cadkernel::ops::blend::crease_curves(*pivot, tol);
    ASSERT_TRUE(curves.has_value());
    const auto& pieces = curves->pieces;
    ASSERT_GE(pieces.size(), 2u);
    EXPECT_EQ(pieces.front().t0, fold);
    EXPECT_FALSE(pieces.front().by_l);
    EXPECT_EQ(pieces.back().t1, fold);
    EXPECT_TRUE(pieces.back().by_l);
    const auto crease_found = crease(*pivot, 8);
    ASSERT_TRUE(crease_found.has_value());
    EXPECT_EQ(curves->closes, crease_found->closes);
    EXPECT_LT(pieces.front().points.front().at.distance(crease_found->points.front().at), 1e-12 * r);
    if (const auto crossing = cadkernel::ops::blend::own_crossing(*pivot, tol)) {
      EXPECT_LT(pieces.front().points.front().at.distance(crossing->points.back().at), 1e-12 * r);
    }
    // Which of the box's wall, U and end face the ball touches at t.
    const auto touches = [&](double t) {
      const Vec3 q = pivot->centre(t) + pivot->contacts(t).second * r;
      if (std::hypot(q.x - k.U.x, q.y - k.U.y) < 1e-9 * r) return 1;
      return pivot->contacts(t).second.dot(k.n) < -1 + 1e-9 ? 0 : 2;
    };
    for (std::size_t i = 0; i < pieces.size(); ++i) {
      const auto& pc = pieces[i];
      SCOPED_TRACE(fmt::format("piece {} over {} {}", i, pc.t0, pc.t1));
      ASSERT_GE(pc.points.size(), 2u);
      EXPECT_LE(pc.error, tol);
      EXPECT_EQ(pc.points.front().turn, pc.t0);
      EXPECT_EQ(pc.points.back().turn, pc.t1);
      EXPECT_LT(pc.curve.point(0.0).distance(pc.points.front().at), 1e-9 * r);
      EXPECT_LT(pc.curve.point(1.0).distance(pc.points.back().at), 1e-9 * r);
      if (i > 0) {
        EXPECT_EQ(pc.t0, pieces[i - 1].t1);
        EXPECT_LT(pc.points.front().at.distance(pieces[i - 1].points.back().at), 1e-12 * r);
      }
      // Round the close once, from the side by the box to the side by L.
      EXPECT_EQ(pc.round, !pc.by_l && i + 1 < pieces.size() && pieces[i + 1].by_l);
      const double lo = std::min(pc.t0, pc.t1), hi = pc.round ? curves->closes : std::max(pc.t0, pc.t1);
      EXPECT_FALSE(lo < 2.0 && 2.0 < hi);
      const int kind = touches(0.5 * (lo + hi));
      for (int j = 1; j < 20; ++j) EXPECT_EQ(touches(lo + (hi - lo) * j / 20), kind) << j;
      for (const auto& c : pc.points) {
        EXPECT_NEAR(nearest(*pivot, c.at, 0.0, fold), r, scan) << c.turn;
        EXPECT_NEAR(nearest(*pivot, c.at, fold, pivot->end()), r, scan) << c.turn;
      }
      for (int j = 0; j <= 16; ++j) {
        const Vec3 q = pc.curve.point(j / 16.0);
        EXPECT_NEAR(nearest(*pivot, q, 0.0, fold), r, tol + scan) << j;
        EXPECT_NEAR(nearest(*pivot, q, fold, pivot->end()), r, tol + scan) << j;
      }
      if (pc.by_l && hi <= curves->leaves) {
        for (const auto& c : pc.points) {
          const Vec3 off = c.at - pivot->o;
          EXPECT_LT((off - pivot->along * off.dot(pivot->along)).length(), 1e-9 * r) << c.turn;
        }
      }
    }
    if (curves->closes > 2.0) ++down;
    if (touches(fold) != touches(curves->closes)) ++handed;
    // Where the side by L leaves L, against the scan of L's point on the sections either side.
    if (curves->leaves < curves->closes) {
      ++leaving;
      EXPECT_TRUE(std::ranges::any_of(pieces, [&](const auto& pc) { return pc.by_l && pc.t0 == curves->leaves; }));
      const double step = 1e-3 * (curves->closes - fold);
      const auto on_l = [&](double t) { return pivot->envelope(t, 0.0); };
      EXPECT_LE(curves->leaves, 2.0);
      EXPECT_LT(nearest(*pivot, on_l(curves->leaves - step), 0.0, fold), r + scan);
      // Its end comes out of them slowly at first, the distance growing about as the square.
      const double past = curves->leaves + 0.3 * (curves->closes - curves->leaves);
      EXPECT_GT(nearest(*pivot, on_l(past), 0.0, fold), r + 10 * scan);
    }
  });
  EXPECT_EQ(seen, 6);
  EXPECT_GT(leaving, 0);
  EXPECT_GT(down, 0);
  EXPECT_GT(handed, 0);
}

// Vertices less edges plus faces: 1 for a disc, 2 for a sphere.
long euler(const cadkernel::topo::Solid& s) {
  return static_cast<long>(s.vertices.size()) - static_cast<long>(s.edges.size()) + static_cast<long>(s.faces.size());
}

// The faces by the box, between the ball's box contact and the crossing or the crease from U's point towards the
// close, the pipe past the fold's other faces and the pipe before the fold's over the top, made into one valid open
// piece without holes: its mesh against the balls of the whole path by the dense scan. Every mesh point a radius from
// the nearest centre and in no ball; every point of a section bare (in no ball of the path) from the box contact to
// where the section first dips into a ball, from the pivot's start to where the faces by the box end, on the mesh,
// and past the fold and over the top every bare point; every point of those sections a hundredth of a radius inside
// the balls off it. Refused where the ball touching the wall comes onto L before it rests on U (no crossing).
// Over the draws [from, to): how many corners' faces are built, and how many refused.
std::pair<int, int> faces_bound_the_bare_balls(std::size_t from, std::size_t to) {
  using cadkernel::ops::blend::PivotFaces;
  int built = 0, refused = 0;
  each_pivot([&](const Draw& dr, const Draw::Short&, const RestPivot& at) {
    const RestPivot* pivot = &at;
    const double r = dr.r, tol = 1e-6 * r, fold = pivot->fold();
    const PivotFaces made = cadkernel::ops::blend::pivot_faces(*pivot, tol, 7);
    if (pivot->from == -r) {
      EXPECT_EQ(made.stage, PivotFaces::Stage::no_crossing);
      ++refused;
      return;
    }
    ASSERT_TRUE(made.open_valid()) << made.why;
    ++built;
    const auto& sheet = made.sheet;
    ASSERT_EQ(sheet.faces.size(), made.faces.size());
    ASSERT_GE(sheet.faces.size(), 2u);
    // The faces meet along the sections where their sheets meet and along the crossing and the crease, each edge
    // between two at most, into one piece without holes: a disc, V - E + F = 1.
    const auto uses = sheet.edge_faces();
    std::size_t shared = 0, sides = 0;
    for (const auto& f : sheet.faces) sides += f.loops.front().size();
    for (const auto& u : uses) {
      EXPECT_LE(u.size(), 2u);
      shared += u.size() == 2;
    }
    EXPECT_EQ(sheet.edges.size(), sides - shared);
    EXPECT_EQ(euler(sheet), 1);
    // Its rim, where the body's faces close it: each free edge on the plate or the box (the contacts), or on the
    // path's first or last section (where the straight fillets take over).
    int on_body = 0, on_ends = 0;
    for (std::size_t i = 0; i < sheet.edges.size(); ++i) {
      if (uses[i].size() != 1) continue;
      const auto& e = sheet.edges[i];
      bool body = true, ends = true;
      for (int j = 1; j < 6; ++j) {
        const Vec3 q = e.curve.eval(e.t0 + (e.t1 - e.t0) * j / 6.0);
        const double near = 2 * tol + 1e-7 * r;
        body = body && std::min(std::abs(dr.plate(q)), std::abs(dr.tool(q))) < near;
        const auto section = [&](double t) {
          const auto [a, b] = pivot->contacts(t);
          const Vec3 d = q - pivot->centre(t);
          return std::abs(d.length() - r) < near && std::abs(d.dot(a.cross(b).unit())) < near;
        };
        ends = ends && (section(0.0) || section(pivot->end()));
      }
      EXPECT_TRUE(body || ends) << e.curve.eval(e.t0).debug() << " " << e.curve.eval(e.t1).debug();
      on_body += body, on_ends += ends;
    }
    EXPECT_GE(on_body, 4);
    EXPECT_EQ(on_ends, 2);
    // Capped there: still a disc, one face more at each end, its whole rim now on the plate or the box (where the
    // ball rests on U the cap's side from it runs along the wall); each cap's corner on both, and its outward normal
    // leaving the path.
    // Uncapped only where the box's outline on an end section turns round U (and, down the side, a ball clear of
    // the box and the side empties the region there).
    if (made.stage < PivotFaces::Stage::capped) {
      EXPECT_EQ(made.stage, PivotFaces::Stage::no_caps);
      EXPECT_NE(made.why.find("turns round U"), std::string::npos) << made.why;
    } else {
      const auto& capped = made.capped;
      EXPECT_TRUE(cadkernel::topo::validate::check(capped, true).empty());
      EXPECT_EQ(capped.faces.size(), sheet.faces.size() + 2);
      EXPECT_EQ(euler(capped), 1);
      const auto capped_uses = capped.edge_faces();
      int rim = 0;
      for (std::size_t i = 0; i < capped.edges.size(); ++i) {
        if (capped_uses[i].size() != 1) continue;
        const auto& e = capped.edges[i];
        for (int j = 0; j <= 6; ++j) {
          const Vec3 q = e.curve.eval(e.t0 + (e.t1 - e.t0) * j / 6.0);
          EXPECT_LT(std::min(std::abs(dr.plate(q)), std::abs(dr.tool(q))), 2 * tol + 1e-7 * r) << q.debug();
        }
        ++rim;
      }
      ASSERT_EQ(made.caps.size(), 2u);
      // The pipes' rim on the body and the caps' straight sides, two each, three where the outline turns round U.
      int straight = 0;
      for (const auto& cap : made.caps) {
        int own = 0;
        for (const auto& side : cap.loop) own += side.curve.as<cadkernel::geom::curve::Curve::Line>() != nullptr;
        EXPECT_TRUE(own == 2 || own == 3) << own;
        straight += own;
      }
      EXPECT_EQ(rim, on_body + straight);
      for (int k = 0; k < 2; ++k) {
        const double t = k == 0 ? 0.0 : pivot->end();
        const auto [a, b] = pivot->contacts(t);
        const Vec3 c = pivot->centre(t);
        // Its points off the section's arc: on the box, and one, the corner, on the first contact's face of the
        // plate too; all in the section's plane.
        int corners = 0, off = 0;
        for (const auto& side : made.caps[k].loop) {
          const Vec3 q = side.curve.eval(side.t1);
          if (q.distance(c) < r * 1.01) continue;
          ++off;
          EXPECT_NEAR(dr.tool(q), 0.0, 1e-9 * r) << q.debug();
          EXPECT_NEAR((q - c).dot(a.cross(b).unit()), 0.0, 1e-9 * r);
          corners += std::abs(dr.plate(q)) < 1e-9 * r && std::abs((q - c).dot(a) - r) < 1e-9 * r;
        }
        EXPECT_EQ(corners, 1);
        EXPECT_GE(off, 1);
        const auto* plane = made.caps[k].surface.as<cadkernel::geom::surface::Surface::Plane>();
        ASSERT_NE(plane, nullptr);
        const Vec3 way =
            pivot->centre(k == 0 ? 1e-3 : pivot->end()) - pivot->centre(k == 0 ? 0.0 : pivot->end() - 1e-3);
        EXPECT_GT(plane->f.z.dot(way) * (k == 0 ? -1.0 : 1.0), 0.0);
      }
      // Closed on the top, the side and the wall (and the end face, where a cap's outline turns round U): a valid
      // closed body, a sphere's, three faces more (four). Drawn in its box,
      // clear of the plate and the box, on the path's side of both caps' planes and a twentieth of a radius from the
      // piece's sides: inside it, in no ball of the path and in no ball clear of both by a sweep of centres on a grid a
      // twelfth of a radius fine over the ball about it; outside, in a ball of the path or, the sweep a grid step
      // looser, some ball clear of both.
      ASSERT_EQ(made.stage, PivotFaces::Stage::closed) << made.why;
      const auto& closed = made.closed;
      EXPECT_TRUE(cadkernel::topo::validate::check(closed, false).empty());
      EXPECT_EQ(closed.faces.size(), capped.faces.size() + (straight > 4 ? 4 : 3));
      EXPECT_EQ(euler(closed), 2);
      const auto index = cadkernel::query::SolidIndex::new_(closed);
      const auto box = closed.bbox();
      std::vector<Vec3> centres;
      for (int i = 0; i <= 3000; ++i) centres.push_back(pivot->centre(pivot->end() * i / 3000));
      const auto held = [&](Vec3 q, double slack) {
        constexpr int n = 12;
        for (int i = -n; i <= n; ++i)
          for (int j = -n; j <= n; ++j)
            for (int k = -n; k <= n; ++k) {
              const Vec3 c = q + Vec3{double(i), double(j), double(k)} * (r / n);
              if (c.distance(q) <= r + slack && std::min(dr.plate(c), dr.tool(c)) >= r - slack) return true;
            }
        return false;
      };
      std::uint64_t seed = 0x5EED;
      const auto draw = [&](double lo, double hi) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        return lo + (hi - lo) * static_cast<double>(seed >> 11) / 9007199254740992.0;
      };
      int in = 0, out = 0, differ = 0;
      for (int i = 0; i < 1000; ++i) {
        const Vec3 q{draw(box.min.x, box.max.x), draw(box.min.y, box.max.y), draw(box.min.z, box.max.z)};
        if (std::min(dr.plate(q), dr.tool(q)) <= 0.0) continue;
        bool past = false;
        for (const auto& cap : made.caps) {
          const auto* plane = cap.surface.as<cadkernel::geom::surface::Surface::Plane>();
          past = past || (q - plane->f.o).dot(plane->f.z) > -0.1 * r;
        }
        if (past) continue;
        bool near = false;
        for (const Vec3 d : {Vec3{1, 0, 0}, Vec3{0, 1, 0}, Vec3{0, 0, 1}})
          for (const double s : {-0.05, 0.05}) near = near || index.classify(q + d * (s * r)) != index.classify(q);
        const auto got = index.classify(q);
        if (near || got == cadkernel::topo::facepoly::Loc::On) continue;
        const bool inside = got == cadkernel::topo::facepoly::Loc::In;
        (inside ? in : out) += 1;
        double least = INFINITY;
        for (const Vec3& c : centres) least = std::min(least, c.distance(q));
        if (inside ? held(q, 0.0) || !(least > r) : !(least < r) && !held(q, r / 12)) ++differ;
      }
      EXPECT_GT(in, 5);
      EXPECT_GT(out, 5);
      EXPECT_EQ(differ, 0) << "of " << in + out;
    }
    // Every fitted side of a face is a trim where the balls cross, a radius from the centres both sides of it and
    // nearer to none (the crossing: before and on the pivot; the crease: before and past the fold), or the box
    // contact, on the box.
    int crossings = 0, creases = 0, contacts = 0, sections = 0;
    for (const auto& f : made.faces)
      for (const auto& side : f.loop) {
        if (!side.curve.as<cadkernel::geom::curve::Curve::Nurbs>()) continue;
        bool crossing = true, creased = true, contact = true, section = true;
        for (int i = 1; i < 6; ++i) {
          const Vec3 q = side.curve.eval(side.t0 + (side.t1 - side.t0) * i / 6.0);
          const double top = nearest(*pivot, q, 0.0, 1.0), on = nearest(*pivot, q, 1.0, fold);
          const double past = nearest(*pivot, q, fold, pivot->end()), near = 2 * tol + 1e-7 * r;
          crossing = crossing && std::abs(top - r) < near && std::abs(on - r) < near && past > r - near;
          creased = creased && std::abs(std::min(top, on) - r) < near && std::abs(past - r) < near;
          contact = contact && std::abs(dr.tool(q)) < near && std::min(top, std::min(on, past)) > r - near;
          // Up a section where the sheets over the top meet, from the first contact to the crease.
          section = section && std::abs(std::min(top, on) - r) < near && past > r - near;
        }
        EXPECT_TRUE(crossing || creased || contact || section) << side.curve.eval(side.t0).debug();
        crossings += crossing, creases += creased, contacts += contact, sections += section && !crossing;
      }
    EXPECT_GE(sections, 1);
    EXPECT_GE(crossings, 1);
    EXPECT_GE(creases, 2);
    EXPECT_GE(crossings + creases + contacts, 3);
    // The faces end on a section past the fold short of the close.
    const double ends = made.ends;
    EXPECT_GT(ends, fold);
    EXPECT_LT(ends, cadkernel::ops::blend::crease_curves(*pivot, tol)->closes);
    // The mesh's points on the sheets, within its chord of the trims in their (u, v): inside the balls by no more.
    const double chord = 1e-4 * r;
    const auto mesh = cadkernel::tess::tessellate(sheet, {chord, 0.1});
    ASSERT_FALSE(mesh.triangles.empty());
    // Every mesh point, or an even spread of 400 of them.
    const std::size_t stride = std::max<std::size_t>(1, mesh.positions.size() / 400);
    for (std::size_t i = 0; i < mesh.positions.size(); i += stride) {
      const Vec3 q = mesh.positions[i];
      const double d = nearest(*pivot, q, 0.0, pivot->end());
      EXPECT_LT(d, r + 2 * tol) << q.debug();
      EXPECT_GT(d, r - chord - 2 * tol) << q.debug();
    }
    const auto off_mesh = [&](Vec3 q) {
      double least = INFINITY;
      for (const auto& t : mesh.triangles)
        least = std::min(least, cadkernel::query::closest_on_triangle(q, mesh.positions[t[0]], mesh.positions[t[1]],
                                                                       mesh.positions[t[2]]).distance(q));
      return least;
    };
    int on = 0, off = 0;
    for (int i = 1; i < 8; ++i) {
      const double t = 1.0 + (ends - 1.0) * i / 8.0;
      if (std::abs(t - fold) < 1e-3) continue;
      const auto depth = [&](double across) {
        return r - nearest(*pivot, pivot->envelope(t, across), 0.0, pivot->end());
      };
      // The bare stretch from the box contact, by steps of a hundredth across.
      double bare = 1.0;
      while (bare > 0.0 && depth(bare - 0.01) < 1e-7 * r) bare -= 0.01;
      for (int j = 0; j <= 100; ++j) {
        const double across = j / 100.0;
        const Vec3 q = pivot->envelope(t, across);
        if (across > bare + 0.005) {
          EXPECT_LT(off_mesh(q), 1e-3 * r) << t << " " << across;
          ++on;
        } else if (depth(across) > 1e-2 * r) {
          EXPECT_GT(off_mesh(q), 1e-3 * r) << t << " " << across;
          ++off;
        }
      }
    }
    EXPECT_GT(on, 10);
    EXPECT_GT(off, 50);
    // Past the fold the pipe's faces hold every bare point of the sections to the pipe's end, and none a hundredth of
    // a radius inside the balls (the dip).
    int past_on = 0, past_off = 0;
    for (int i = 1; i < 8; ++i) {
      const double t = fold + (pivot->end() - fold) * i / 8.0;
      for (int j = 0; j <= 24; ++j) {
        const Vec3 q = pivot->envelope(t, j / 24.0);
        const double depth = r - nearest(*pivot, q, 0.0, pivot->end());
        if (depth < 1e-7 * r) {
          // Within a few hundredths across of a trim the mesh may lie a chord off: bare points well inside only.
          const auto sunk = [&](double across) {
            return r - nearest(*pivot, pivot->envelope(t, across), 0.0, pivot->end());
          };
          const double in = std::max(sunk(std::max(j / 24.0 - 0.02, 0.0)), sunk(std::min(j / 24.0 + 0.02, 1.0)));
          if (std::max(in, depth) < 1e-7 * r) {
            EXPECT_LT(off_mesh(q), 1e-3 * r) << t << " " << j / 24.0;
            ++past_on;
          }
        } else if (depth > 1e-2 * r) {
          EXPECT_GT(off_mesh(q), 1e-3 * r) << t << " " << j / 24.0;
          ++past_off;
        }
      }
    }
    EXPECT_GT(past_on, 50);
    EXPECT_GT(past_off, 5);
    // Over the top the pipe's faces hold every bare point of its sections from the path's start, and none a hundredth
    // of a radius inside the balls (past the fold, or on the pivot by the box).
    int top_on = 0, top_off = 0;
    for (int i = 0; i < 8; ++i) {
      const double t = i / 8.0 + 1.0 / 16.0;
      const auto sunk = [&](double across) {
        return r - nearest(*pivot, pivot->envelope(t, std::clamp(across, 0.0, 1.0)), 0.0, pivot->end());
      };
      for (int j = 0; j <= 16; ++j) {
        const double across = j / 16.0, depth = sunk(across);
        const Vec3 q = pivot->envelope(t, across);
        if (std::max({depth, sunk(across - 0.02), sunk(across + 0.02)}) < 1e-7 * r) {
          EXPECT_LT(off_mesh(q), 1e-3 * r) << t << " " << across;
          ++top_on;
        } else if (depth > 1e-2 * r) {
          EXPECT_GT(off_mesh(q), 1e-3 * r) << t << " " << across;
          ++top_off;
        }
      }
    }
    EXPECT_GT(top_on, 80);
    EXPECT_GT(top_off, 2);
  }, from, to);
  return {built, refused};
}
TEST(RestPivot, TheFacesByTheBoxAndPastTheFoldBoundTheBareBallsA) {
  EXPECT_EQ(faces_bound_the_bare_balls(0, 1), std::pair(2, 0));
}
TEST(RestPivot, TheFacesByTheBoxAndPastTheFoldBoundTheBareBallsB) {
  EXPECT_EQ(faces_bound_the_bare_balls(1, 2), std::pair(1, 0));
}
TEST(RestPivot, TheFacesByTheBoxAndPastTheFoldBoundTheBareBallsC) {
  EXPECT_EQ(faces_bound_the_bare_balls(2, 4), std::pair(1, 2));
}

// A draw of the survey's side-edge family whose box contact past the fold, a cubic through nine of its points, kept
// within the tolerance of the pipe but ran 3e-5 along it, off its sheet's side, near the end: the piece is closed,
// valid, and every side of its faces lies on its face's surface within the body's tolerance by a scan of 400 points.
TEST(RestPivot, EverySideOfThePieceLiesOnItsSurface) {
  using cadkernel::ops::blend::PivotFaces;
  const Draw dr{45.068718305404403, 76.067017709638435, 19.797170058470265, 19.528606113393387, 21.330910560666773,
                4.8738940265695021, 41.091219520030549, 0.49228894895181174, 48.812257772246099, 37.948683012471911,
                3.1553164685834694};
  int closed = 0;
  for (const auto& k : dr.shorts()) {
    const auto pivot = dr.pivot(k);
    if (!pivot) continue;
    const PivotFaces made = cadkernel::ops::blend::pivot_faces(*pivot, 1e-6, 7);
    ASSERT_EQ(made.stage, PivotFaces::Stage::closed) << made.why;
    ++closed;
    const auto& body = made.closed;
    EXPECT_TRUE(cadkernel::topo::validate::check(body, false).empty());
    for (std::size_t f = 0; f < body.faces.size(); ++f)
      for (const auto& loop : body.faces[f].loops)
        for (const auto& use : loop) {
          const auto& e = body.edges[use.edge];
          double worst = 0.0;
          for (int i = 1; i < 400; ++i)
            worst = std::max(worst, std::abs(body.faces[f].surface.sdf(e.curve.eval(e.t0 + (e.t1 - e.t0) * i / 400.0))));
          EXPECT_LT(worst, 1e-5) << "face " << f << " edge " << use.edge;
        }
  }
  EXPECT_EQ(closed, 1);
}

// Refused where the corner is not the short wall's: U off the side by a radius or more or not past it, the wall not
// leaning back over the plate, faces not square, no radius.
TEST(RestPivot, RefusedOutsideTheCorner) {
  const Vec3 l{10, 0, 5}, dir{0, 1, 0}, side{1, 0, 0}, top{0, 0, 1}, towards{0, -1, 0};
  const Vec3 lean = Vec3{-0.7, -0.7, 0}.unit();
  ASSERT_TRUE(RestPivot::new_(l, dir, side, top, {11, 8, 0}, lean, towards, 2.0).has_value());
  struct Case {
    const char* why;
    Vec3 u, wall, side;
    double r;
  };
  const Case cases[] = {
      {"U a radius past the side", {12, 8, 0}, lean, side, 2.0},
      {"U on the side", {10, 8, 0}, lean, side, 2.0},
      {"U over the plate", {9, 8, 0}, lean, side, 2.0},
      {"wall square to the side", {11, 8, 0}, {0, -1, 0}, side, 2.0},
      {"wall leaning out", {11, 8, 0}, Vec3{0.7, -0.7, 0}.unit(), side, 2.0},
      {"side not square to the top", {11, 8, 0}, lean, Vec3{1, 0, 0.1}, 2.0},
      {"no radius", {11, 8, 0}, lean, side, 0.0},
  };
  for (const Case& c : cases) EXPECT_FALSE(RestPivot::new_(l, dir, c.side, top, c.u, c.wall, towards, c.r)) << c.why;
}

}  // namespace blend_rest_pivot

}  // namespace
