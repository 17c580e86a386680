// Every top edge of a prism over an uneven convex polygon (kites and other quadrilaterals with an incircle,
// trapezoids, irregular quadrilaterals, pentagons and a 24-gon) filleted or chamfered from half the size where the
// first edge of the top runs out up to the size where the top closes, against the body's closed form; past that
// refused naming the closing size.
//
// At height h over the plane s below the top the blend stands in by u from every side (u = s − √(s² − h²) for a
// fillet, u = h for a chamfer), so the section there is the top drawn in by u: the meet of the sides' half-planes
// each moved in by u. Its area A(u) is quadratic in u between the sizes where one of its edges runs out (the
// events of the polygon's straight skeleton), so the slab's volume is a sum of closed-form integrals over those
// pieces: of A(u) du for a chamfer and of A(s − w) dh, w = √(s² − h²), for a fillet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "blend_fixture.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/convex.hpp"

namespace convex_top {

using cadkernel::math::PI;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

namespace blend = cadkernel::ops::blend;

constexpr double HEIGHT = 10;

// A convex polygon, its corners counter-clockwise.
struct Top {
  std::string name;
  std::vector<Vec2> corners;

  std::size_t n() const { return corners.size(); }
  // Side k (corner k to k + 1): its outward normal and the constant of its line n·x = c.
  Vec2 normal(std::size_t k) const {
    const Vec2 d = corners[(k + 1) % n()] - corners[k];
    return Vec2{d.y, -d.x} / d.length();
  }
  double constant(std::size_t k) const { return normal(k).dot(corners[k]); }

  // The top drawn in by u: the polygon clipped by every side's half-plane moved in by u.
  std::vector<Vec2> drawn_in(double u) const {
    std::vector<Vec2> poly = corners;
    for (std::size_t k = 0; k < n() && !poly.empty(); ++k) {
      const Vec2 nk = normal(k);
      const double c = constant(k) - u;
      std::vector<Vec2> out;
      for (std::size_t i = 0; i < poly.size(); ++i) {
        const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
        const double da = nk.dot(a) - c, db = nk.dot(b) - c;
        if (da <= 0) out.push_back(a);
        if ((da < 0) != (db < 0) && da != db) out.push_back(a + (b - a) * (da / (da - db)));
      }
      poly = std::move(out);
    }
    return poly;
  }
  double area_at(double u) const {
    const auto p = drawn_in(u);
    double a = 0;
    for (std::size_t i = 0; i < p.size(); ++i) a += p[i].cross(p[(i + 1) % p.size()]) / 2;
    return std::max(a, 0.0);
  }

  // The sizes at which edges of the drawn-in top run out, the last where the top closes: the sides' lines move in
  // at unit speed, so while the edges stay the same each edge's ends (where its line meets its neighbours')
  // move linearly and its length falls linearly to its run-out; there the edge leaves and its neighbours meet.
  std::vector<double> events() const {
    std::vector<std::size_t> live(n());
    for (std::size_t k = 0; k < n(); ++k) live[k] = k;
    const auto meet = [&](std::size_t i, std::size_t j, double u) {
      const Vec2 a = normal(i), b = normal(j);
      const double ca = constant(i) - u, cb = constant(j) - u, det = a.cross(b);
      return Vec2{(ca * b.y - cb * a.y) / det, (a.x * cb - b.x * ca) / det};
    };
    std::vector<double> out;
    double u = 0;
    while (live.size() >= 3) {
      const std::size_t m = live.size();
      std::vector<double> end(m, INFINITY);
      for (std::size_t p = 0; p < m; ++p) {
        const std::size_t a = live[(p + m - 1) % m], i = live[p], b = live[(p + 1) % m];
        const Vec2 d{-normal(i).y, normal(i).x};
        const double l0 = (meet(i, b, u) - meet(a, i, u)).dot(d);
        const double l1 = (meet(i, b, u + 1) - meet(a, i, u + 1)).dot(d);
        if (l1 < l0) end[p] = u + l0 / (l0 - l1);
      }
      const double next = *std::min_element(end.begin(), end.end());
      std::vector<std::size_t> kept;
      for (std::size_t p = 0; p < m; ++p)
        if (!(end[p] <= next * (1 + 1e-12))) kept.push_back(live[p]);
      out.push_back(next);
      u = next;
      live = std::move(kept);
    }
    return out;
  }

  // The blended prism's volume.
  double volume(double s, bool fillet) const {
    std::vector<double> cuts{0};
    for (const double e : events())
      if (e < s) cuts.push_back(e);
    cuts.push_back(s);
    double slab = 0;
    for (std::size_t j = 0; j + 1 < cuts.size(); ++j) {
      const double a = cuts[j], b = cuts[j + 1];
      if (!(b - a > 1e-12)) continue;
      // A(u) = α + βu + γu² on the piece, from three of its sections.
      const double m = (a + b) / 2, d = (b - a) / 4;
      const double am = area_at(m), lo = area_at(m - d), hi = area_at(m + d);
      const double g = (hi - 2 * am + lo) / (2 * d * d), bb = (hi - lo) / (2 * d) - 2 * g * m;
      const double al = am - bb * m - g * m * m;
      if (!fillet) {
        slab += al * (b - a) + bb * (b * b - a * a) / 2 + g * (b * b * b - a * a * a) / 3;
        continue;
      }
      // u = s − w runs from a to b as h runs over [ha, hb]; A(s − w) = (α + βs + γs²) − (β + 2γs)w + γw².
      const auto h_of = [&](double uu) { return std::sqrt(std::max(s * s - (s - uu) * (s - uu), 0.0)); };
      const double ha = h_of(a), hb = h_of(b);
      const auto int_w = [&](double h) {
        return (h * std::sqrt(std::max(s * s - h * h, 0.0)) + s * s * std::asin(std::min(h / s, 1.0))) / 2;
      };
      const auto int_w2 = [&](double h) { return s * s * h - h * h * h / 3; };
      slab += (al + bb * s + g * s * s) * (hb - ha) - (bb + 2 * g * s) * (int_w(hb) - int_w(ha)) +
              g * (int_w2(hb) - int_w2(ha));
    }
    return area_at(0) * (HEIGHT - s) + slab;
  }

  Solid prism() const {
    std::vector<cadkernel::profile::Seg2> segs;
    for (std::size_t i = 0; i < n(); ++i) segs.push_back(cadkernel::profile::Seg2::line(corners[i], corners[(i + 1) % n()]));
    return *cadkernel::ops::sweep::extrude(
        *cadkernel::profile::Profile::new_(cadkernel::math::Frame{}, std::move(segs), {}), HEIGHT);
  }
  std::vector<std::size_t> top_edges(const Solid& prism) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < n(); ++i) {
      const Vec2 m = (corners[i] + corners[(i + 1) % n()]) * 0.5;
      out.push_back(blend_fixture::edge_near(prism, {m.x, m.y, HEIGHT}));
    }
    return out;
  }
  std::string describe() const {
    std::string out = name;
    for (const Vec2 c : corners) out += fmt::format(" ({}, {})", c.x, c.y);
    return out;
  }
};

using Rng = std::mt19937_64;
double uniform(Rng& rng, double lo, double hi) { return lo + (hi - lo) * ((rng() >> 11) * 0x1p-53); }

bool convex(const std::vector<Vec2>& c) {
  for (std::size_t i = 0; i < c.size(); ++i) {
    const Vec2 a = c[i], b = c[(i + 1) % c.size()], d = c[(i + 2) % c.size()];
    if (!((b - a).cross(d - b) > 0.05 * (b - a).length() * (d - b).length())) return false;
  }
  return true;
}

// Corners where the tangents to a circle of radius rho at the given directions meet in turn.
std::vector<Vec2> tangential(const std::vector<double>& angles, double rho) {
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < angles.size(); ++i) {
    const double a = angles[i], b = angles[(i + 1) % angles.size()];
    const double half = (b - a + (b < a ? 2 * PI : 0)) / 2;
    const double mid = a + half, out_r = rho / std::cos(half);
    out.push_back({out_r * std::cos(mid), out_r * std::sin(mid)});
  }
  return out;
}

// Seeded shapes of one kind.
std::vector<Top> kites(Rng& rng, int count) {
  std::vector<Top> out;
  while (static_cast<int>(out.size()) < count) {
    const double w = uniform(rng, 2, 5), lo = uniform(rng, 1.5, 6), hi = uniform(rng, 2, 8);
    std::vector<Vec2> c{{0, -lo}, {w, 0}, {0, hi}, {-w, 0}};
    if (convex(c)) out.push_back({"kite", c});
  }
  return out;
}

std::vector<Top> incircled_quads(Rng& rng, int count) {
  std::vector<Top> out;
  while (static_cast<int>(out.size()) < count) {
    std::vector<double> a{uniform(rng, 0, 0.3)};
    for (int k = 1; k < 4; ++k) a.push_back(a.back() + uniform(rng, 0.6, 2.4));
    if (!(a.back() - a.front() < 2 * PI - 0.6 && a.back() - a.front() > PI + 0.6)) continue;
    const auto c = tangential(a, uniform(rng, 1.5, 3.5));
    if (convex(c)) out.push_back({"quad with an incircle", c});
  }
  return out;
}

std::vector<Top> trapezoids(Rng& rng, int count) {
  std::vector<Top> out;
  while (static_cast<int>(out.size()) < count) {
    const double base = uniform(rng, 6, 12), height = uniform(rng, 3, 8), top = uniform(rng, 2, base - 1),
                 shift = uniform(rng, -1.5, 1.5);
    std::vector<Vec2> c{{0, 0}, {base, 0}, {(base + top) / 2 + shift, height}, {(base - top) / 2 + shift, height}};
    if (convex(c)) out.push_back({"trapezoid", c});
  }
  return out;
}

std::vector<Top> irregular(Rng& rng, int count, int sides, double near = 2.5, double far = 6) {
  std::vector<Top> out;
  while (static_cast<int>(out.size()) < count) {
    std::vector<Vec2> c;
    const double start = uniform(rng, 0, 1), step = 2 * PI / sides;
    for (int k = 0; k < sides; ++k) {
      const double r = uniform(rng, near, far), at = start + step * (k + uniform(rng, -0.35, 0.35));
      c.push_back({r * std::cos(at), r * std::sin(at)});
    }
    if (convex(c))
      out.push_back({sides == 4 ? "irregular quad" : sides == 5 ? "irregular pentagon" : "irregular polygon", c});
  }
  return out;
}

cadkernel::Result<Solid> made(const Solid& prism, const std::vector<std::size_t>& edges, double s, bool fillet) {
  return fillet ? blend::fillet(prism, edges, s) : blend::chamfer(prism, edges, s);
}

// The size a refusal names: "a size of X or less".
double named_size(const std::string& message) {
  const auto at = message.find("a size of ");
  if (at == std::string::npos) return NAN;
  return std::strtod(message.c_str() + at + 10, nullptr);
}

// Each shape blended at sizes from half the first run-out to just short of the top's closing, and on either side
// of every run-out, upright and turned: the closed form's body with every round or bevel, every side, the bottom
// and the top; only within a sliver of a run-out may a size be refused, and then it names a size that builds.
void sweep_sizes(const std::vector<Top>& shapes) {
  const cadkernel::math::Transform turn = cadkernel::math::Transform::rotation({1, 2, 3}, Vec3{1, 2, 3}.unit(), 0.7);
  for (std::size_t index = 0; index < shapes.size(); ++index) {
    const Top& shape = shapes[index];
    const auto ev = shape.events();
    ASSERT_FALSE(ev.empty()) << shape.describe();
    const double first = ev.front(), closes = ev.back();
    std::vector<double> sizes;
    for (const double f : {0.5, 0.8, 0.95, 0.99, 0.999, 0.9999, 1 - 1e-6}) sizes.push_back(f * first);
    if (closes > first * (1 + 1e-6))
      for (const double f : {1e-6, 1e-3, 0.3, 0.7, 0.99, 0.9999}) sizes.push_back(first + f * (closes - first));
    for (std::size_t j = 1; j + 1 < ev.size(); ++j)
      for (const double f : {-1e-3, -1e-5, 1e-5, 1e-3}) sizes.push_back(ev[j] * (1 + f));
    // Every other shape turned off the axes.
    const bool turned = index % 2 == 1;
    Solid prism = shape.prism();
    const auto edges = shape.top_edges(prism);
    if (turned) prism = prism.transformed(turn);
    for (const bool fillet : {true, false})
      for (const double s : sizes) {
        if (!(s < closes)) continue;
        const std::string what = fmt::format("{}{} {} {} (run-outs {})", shape.describe(), turned ? " turned" : "",
                                             fillet ? "fillet" : "chamfer", s, fmt::join(ev, ", "));
        const auto body = made(prism, edges, s, fillet);
        if (!body) {
          double nearest = INFINITY;
          for (const double e : ev) nearest = std::min(nearest, std::abs(s - e) / e);
          EXPECT_LT(nearest, 1e-4) << what << ": refused: " << body.error().message();
          const double named = named_size(body.error().message());
          if (!(named < s && named > 0.99 * s)) {
            ADD_FAILURE() << what << ": names no size that builds: " << body.error().message();
            continue;
          }
          const auto smaller = made(prism, edges, named, fillet);
          if (!smaller) {
            ADD_FAILURE() << what << " at " << named << ": " << smaller.error().message();
            continue;
          }
          cadkernel::support::expect_volume(*smaller, shape.volume(named, fillet), fmt::format("{} at {}", what, named));
          continue;
        }
        cadkernel::support::expect_volume(*body, shape.volume(s, fillet), what);
        EXPECT_EQ(body->faces.size(), 2 * shape.n() + 2) << what;
      }
    // At the closing, and within rounding of it, the top is gone: closed to a point, or to a ridge between two
    // parallel sides.
    for (const bool fillet : {true, false})
      for (const double s : {closes * (1 - 1e-11), closes, closes * (1 + 1e-12)}) {
        const std::string what = fmt::format("{}{} {} at the closing {}", shape.describe(), turned ? " turned" : "",
                                             fillet ? "fillet" : "chamfer", s);
        const auto body = made(prism, edges, s, fillet);
        ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
        cadkernel::support::expect_volume(*body, shape.volume(closes, fillet), what);
        EXPECT_EQ(body->faces.size(), 2 * shape.n() + 1) << what;
      }
    // Past it the top is gone and no blend of its edges is left: refused, naming a size that builds.
    for (const bool fillet : {true, false})
      for (const double s : {closes * 1.02, closes * 1.2}) {
        const std::string what = fmt::format("{}{} {} past the closing {}", shape.describe(), turned ? " turned" : "",
                                             fillet ? "fillet" : "chamfer", s);
        const auto body = made(prism, edges, s, fillet);
        ASSERT_FALSE(body.has_value()) << what << ": volume " << cadkernel::support::volume(*body);
        const double named = named_size(body.error().message());
        ASSERT_TRUE(named <= closes * (1 + 1e-9) && named > 0.99 * closes) << what << ": " << body.error().message();
        const auto smaller = made(prism, edges, named, fillet);
        ASSERT_TRUE(smaller.has_value()) << what << " at " << named << ": " << smaller.error().message();
        cadkernel::support::expect_volume(*smaller, shape.volume(named, fillet), fmt::format("{} at {}", what, named));
      }
  }
}

// The closed form itself: a square's run-outs all at half its side, and at that size the slab's volume is the
// box's closed form (section (12 − 2(s − w))², w = √(s² − h²) or s − h); a 12 × 20 rectangle's short edges run out
// at 6, where the top closes to a ridge.
TEST(ConvexTopBlends, ClosedFormAgreesWithTheBox) {
  const Top square{"square", {{0, 0}, {12, 0}, {12, 12}, {0, 12}}};
  const auto ev = square.events();
  ASSERT_EQ(ev.size(), 1u);
  EXPECT_NEAR(ev[0], 6, 1e-12);
  const Top oblong{"oblong", {{0, 0}, {20, 0}, {20, 12}, {0, 12}}};
  ASSERT_EQ(oblong.events().size(), 1u);
  EXPECT_NEAR(oblong.events()[0], 6, 1e-12);
  for (const double s : {1.0, 3.5, 6.0}) {
    const double c = 12 - 2 * s;
    const double fillet = 144 * (HEIGHT - s) + c * c * s + 4 * c * PI * s * s / 4 + 4 * 2 * s * s * s / 3;
    const double chamfer = 144 * (HEIGHT - s) + c * c * s + 4 * c * s * s / 2 + 4 * s * s * s / 3;
    EXPECT_NEAR(square.volume(s, true), fillet, 1e-9 * fillet) << s;
    EXPECT_NEAR(square.volume(s, false), chamfer, 1e-9 * chamfer) << s;
  }
}

// The chamfer's closed form past run-outs against the polytope of the prism's and the bevels' half-spaces.
TEST(ConvexTopBlends, ChamferClosedFormIsThePolytope) {
  Rng rng(100);
  for (const Top& shape : irregular(rng, 3, 5)) {
    const auto ev = shape.events();
    for (const double s : {0.5 * ev.front(), 0.5 * (ev.front() + ev.back()), 0.99 * ev.back()}) {
      std::vector<std::pair<Vec3, double>> halves{{{0, 0, 1}, HEIGHT}, {{0, 0, -1}, 0}};
      for (std::size_t k = 0; k < shape.n(); ++k) {
        const Vec3 n{shape.normal(k).x, shape.normal(k).y, 0};
        halves.push_back({n, shape.constant(k)});
        // Through the side's line s below the top and the top's line s in.
        halves.push_back({(n + Vec3{0, 0, 1}).unit(), (shape.constant(k) + HEIGHT - s) / std::sqrt(2.0)});
      }
      const double want = cadkernel::support::convex_volume(halves);
      EXPECT_NEAR(shape.volume(s, false), want, 1e-9 * want) << shape.describe() << " at " << s;
    }
  }
}

TEST(ConvexTopBlends, KitesAndQuadsWithAnIncircle) {
  Rng rng(101);
  auto shapes = kites(rng, 3);
  for (auto& q : incircled_quads(rng, 3)) shapes.push_back(std::move(q));
  sweep_sizes(shapes);
}

TEST(ConvexTopBlends, Trapezoids) {
  Rng rng(102);
  sweep_sizes(trapezoids(rng, 4));
}

TEST(ConvexTopBlends, IrregularQuads) {
  Rng rng(103);
  sweep_sizes(irregular(rng, 4, 4));
}

TEST(ConvexTopBlends, IrregularPentagons) {
  Rng rng(104);
  sweep_sizes(irregular(rng, 4, 5));
}

}  // namespace convex_top

namespace convex_top {

// A top of 24 uneven sides, its edges running out one after another: the closed form's body between run-outs.
TEST(ConvexTopBlends, ManySidedTop) {
  Rng rng(105);
  const Top shape = irregular(rng, 1, 24, 5, 5.4).front();
  const auto ev = shape.events();
  ASSERT_GT(ev.size(), 4u);
  const Solid prism = shape.prism();
  const auto edges = shape.top_edges(prism);
  for (const bool fillet : {true, false})
    for (const double s : {0.5 * ev[0], 0.5 * (ev[1] + ev[2]), 0.5 * (ev[ev.size() - 3] + ev[ev.size() - 2]), ev.back()}) {
      const std::string what = fmt::format("{} {} {}", shape.describe(), fillet ? "fillet" : "chamfer", s);
      const auto body = made(prism, edges, s, fillet);
      ASSERT_TRUE(body.has_value()) << what << ": " << body.error().message();
      cadkernel::support::expect_volume(*body, shape.volume(s, fillet), what);
      EXPECT_EQ(body->faces.size(), 2 * shape.n() + (s == ev.back() ? 1 : 2)) << what;
    }
}

}  // namespace convex_top
