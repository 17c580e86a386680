// Point inversion and line hits on NURBS surfaces with collapsed sides (poles): points at every latitude of
// revolved profiles, down to 1e-9 of the pole, invert onto themselves; points off the surface find a point at
// least as near as a dense brute-force scan; refinement started off a pole never sticks on it; lines passing
// close to a pole find every crossing.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"

namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
namespace knot = cadkernel::geom::nurbs::knot;
using cadkernel::math::PI;

// A random profile in the plane of the axis (origin o, unit direction a, radial direction r) from the axis
// to the axis (or to a rim when `one_end`), rational, with interior knots; revolved through `angle`.
NurbsSurface random_revolution(std::mt19937_64& rng, bool one_end, double angle) {
  std::uniform_real_distribution<double> unit(-1, 1), x(0.3, 2.5), step(0.2, 1.0), w(0.7, 1.4);
  const Vec3 o{unit(rng), unit(rng), unit(rng)};
  const Frame f = Frame::new_(o, Vec3{unit(rng), unit(rng), 1.0 + unit(rng) * 0.5}, Vec3{1, unit(rng), 0});
  const std::size_t degree = 2 + rng() % 2, n = degree + 1 + rng() % 4;
  std::vector<Vec3> ctrl;
  std::vector<double> weights;
  double h = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const bool end = i == 0 || (i + 1 == n && !one_end);
    ctrl.push_back(f.o + (end ? 0.0 : x(rng)) * f.x + h * f.z);
    weights.push_back(end ? 1.0 : w(rng));
    h += step(rng);
  }
  std::vector<double> knots(degree + 1, 0.0);
  for (std::size_t i = 1; i + degree < n; ++i) knots.push_back(double(i) / double(n - degree));
  knots.resize(n + degree + 1, 1.0);
  const auto profile = NurbsCurve::new_(degree, knots, ctrl, weights);
  EXPECT_TRUE(profile.has_value());
  auto s = NurbsSurface::revolve(*profile, f.o, f.z, angle);
  EXPECT_TRUE(s.has_value());
  return *s;
}

NurbsSurface sphere(double r) {
  const auto half = NurbsCurve::from_circle_arc(Frame::new_({0, 0, 0}, {0, 1, 0}, {0, 0, -1}), r, 0, PI);
  return *NurbsSurface::revolve(*half, {0, 0, 0}, {0, 0, 1}, 2 * PI);
}

// Parameter offsets from the collapsed side, from the middle of the surface down to 1e-12.
constexpr double NEAR_POLE[] = {0.5, 0.2, 0.05, 1e-2, 1e-3, 1e-4, 1e-5, 1e-6, 1e-7, 1e-9, 1e-12};

TEST(NurbsSurfacePoles, PointsAtEveryLatitudeInvertOntoThemselves) {
  std::mt19937_64 rng(2024);
  std::uniform_real_distribution<double> unit(0, 1);
  int checked = 0;
  for (int round = 0; round < 16; ++round) {
    const double angle = round % 3 == 0 ? 2 * PI : 0.5 + 5 * unit(rng);
    const NurbsSurface s = random_revolution(rng, round % 4 == 3, angle);
    ASSERT_FALSE(s.poles().empty());
    const auto dom = s.domain();
    for (const double dv : NEAR_POLE) {
      for (const double v : {dom.v.first + dv, dom.v.second - dv}) {
        for (int k = 0; k < 4; ++k) {
          const double u = k == 0 ? dom.u.first : k == 1 ? dom.u.second : unit(rng);
          const Vec3 p = s.eval(u, v);
          const auto [fu, fv] = s.closest_point(p);
          EXPECT_LT(s.eval(fu, fv).distance(p), 1e-9) << "round " << round << " u " << u << " v " << v;
          ++checked;
        }
      }
    }
  }
  EXPECT_EQ(checked, 16 * 11 * 2 * 4);
}

TEST(NurbsSurfacePoles, SphereNearItsPoles) {
  const NurbsSurface s = sphere(4);
  for (int i = 0; i < 120; ++i) {
    // Within 9 degrees of either pole, down to 1e-7 radians, at longitudes all around.
    const double off = 0.157 * std::pow(0.85, i / 2), lat = (i % 2 ? 1 : -1) * (PI / 2 - off), lon = 0.37 * i;
    const Vec3 p{4 * std::cos(lat) * std::cos(lon), 4 * std::cos(lat) * std::sin(lon), 4 * std::sin(lat)};
    const auto [u, v] = s.closest_point(p);
    EXPECT_LT(s.eval(u, v).distance(p), 1e-9) << "latitude " << lat << " longitude " << lon;
    // Off the sphere the nearest point lies on the ray from the centre (a minimum of the distance found to
    // about the square root of the rounding of the distance).
    const Vec3 q = p * 1.01;
    const auto [qu, qv] = s.closest_point(q);
    EXPECT_LT(s.eval(qu, qv).distance(p), 1e-7) << "outside at latitude " << lat;
  }
  // The pole itself and points on the axis beyond it answer the pole.
  for (const Vec3 p : {Vec3{0, 0, 4}, Vec3{0, 0, 4.5}, Vec3{0, 0, -4.01}}) {
    const auto [u, v] = s.closest_point(p);
    EXPECT_LT(s.eval(u, v).distance(Vec3{0, 0, p.z > 0 ? 4.0 : -4.0}), 1e-9) << p.debug();
  }
}

// The smallest distance from p to the surface sampled on a dense grid.
double brute_distance(const NurbsSurface& s, Vec3 p) {
  const auto dom = s.domain();
  double best = INFINITY;
  const int n = 300;
  for (int i = 0; i <= n; ++i) {
    for (int j = 0; j <= n; ++j) {
      const double u = dom.u.first + (dom.u.second - dom.u.first) * i / n;
      const double v = dom.v.first + (dom.v.second - dom.v.first) * j / n;
      best = std::min(best, s.eval(u, v).distance(p));
    }
  }
  return best;
}

TEST(NurbsSurfacePoles, PointsOffTheSurfaceNearAPoleFindTheNearestPoint) {
  std::mt19937_64 rng(77);
  std::uniform_real_distribution<double> unit(0, 1), off(-0.05, 0.05);
  for (int round = 0; round < 6; ++round) {
    const NurbsSurface s = random_revolution(rng, false, round % 2 ? 2 * PI : 2.5);
    const auto dom = s.domain();
    for (int k = 0; k < 3; ++k) {
      const double v = k % 2 ? dom.v.first + 0.02 * unit(rng) : dom.v.second - 0.02 * unit(rng);
      const double u = dom.u.first + unit(rng) * (dom.u.second - dom.u.first);
      const Vec3 p = s.eval(u, v) + Vec3{off(rng), off(rng), off(rng)};
      const auto [fu, fv] = s.closest_point(p);
      EXPECT_LE(s.eval(fu, fv).distance(p), brute_distance(s, p) + 1e-9) << "round " << round << " point " << k;
    }
  }
}

TEST(NurbsSurfacePoles, RefinementHeadingPastAPoleStaysOffIt) {
  // A flat-topped cubic dome: Newton from a ring sample overshoots past the pole; landing there would stop it.
  const auto profile =
      NurbsCurve::polynomial(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {3, 0, 0}, {3, 0, 4}, {0, 0, 4}});
  ASSERT_TRUE(profile.has_value());
  const auto s = NurbsSurface::revolve(*profile, {0, 0, 0}, {0, 0, 1}, PI);
  ASSERT_TRUE(s.has_value());
  for (const double v : {0.9, 0.955, 0.99, 0.999}) {
    const Vec3 p = s->eval(1, v);
    const auto [u, fv] = s->closest_point_from(p, 1, 5.0 / 6.0);
    EXPECT_LT(s->eval(u, fv).distance(p), 1e-9) << v;
  }
  // Started on the pole the refinement has no step: it answers the start.
  EXPECT_EQ(s->closest_point_from(s->eval(0.5, 0.9), 0.5, 1.0), std::make_pair(0.5, 1.0));
}

TEST(NurbsSurfacePoles, SphereLineHitsMatchTheQuadratic) {
  const NurbsSurface s = sphere(4);
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(-1, 1);
  for (int k = 0; k < 400; ++k) {
    // Every other line starts near a pole.
    const Vec3 o = k % 2 ? Vec3{0.3 * unit(rng), 0.3 * unit(rng), (k % 4 == 1 ? 4 : -4) + 0.2 * unit(rng)}
                         : Vec3{3 * unit(rng), 3 * unit(rng), 3 * unit(rng)};
    const Vec3 d{unit(rng), unit(rng), unit(rng)};
    const double a = d.dot(d), b = 2 * o.dot(d), c = o.dot(o) - 16, disc = b * b - 4 * a * c;
    if (std::abs(disc) < 1e-6) continue;  // nearly tangent
    std::vector<double> want;
    if (disc > 0) want = {(-b - std::sqrt(disc)) / (2 * a), (-b + std::sqrt(disc)) / (2 * a)};
    const auto got = s.line_hits(o, d);
    ASSERT_EQ(got.size(), want.size()) << "line " << k << " from " << o.debug();
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-6 / std::sqrt(a)) << "line " << k;
  }
}

TEST(NurbsSurfacePoles, LinesNearAPoleFindBothCrossings) {
  // A sharp spire: the profile leaves the top pole nearly along the axis.
  const auto profile =
      NurbsCurve::polynomial(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0, 0}, {3, 0, 1}, {0.05, 0, 3}, {0, 0, 4}});
  ASSERT_TRUE(profile.has_value());
  const auto s = NurbsSurface::revolve(*profile, {0, 0, 0}, {0, 0, 1}, 2 * PI);
  ASSERT_TRUE(s.has_value());
  // The spire's radius at height z, by bisection along the profile.
  const auto radius = [&](double z) {
    double a = 0, b = 1;
    for (int i = 0; i < 60; ++i) (profile->point((a + b) / 2).z < z ? a : b) = (a + b) / 2;
    return profile->point(a).x;
  };
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int k = 0; k < 60; ++k) {
    // A line through a point inside the spire, off the axis, across it: it crosses the wall once each way.
    const double z = 4 - std::pow(10.0, -1 - 2.5 * unit(rng)), phi = 2 * PI * unit(rng);
    const double rho = radius(z) * (0.2 + 0.7 * unit(rng));
    const Vec3 radial{std::cos(phi), std::sin(phi), 0};
    const Vec3 o = Vec3{0, 0, z} + rho * radial;
    const Vec3 d = Vec3{-radial.y, radial.x, 0} + Vec3{0, 0, 2 * unit(rng) - 1};
    const auto hits = s->line_hits(o, d);
    int before = 0, after = 0;
    for (const double t : hits) (t < 0 ? before : after) += 1;
    EXPECT_EQ(before, 1) << "line " << k << " at height " << z;
    EXPECT_EQ(after, 1) << "line " << k << " at height " << z;
  }
}

// The net with every point of its collapsed sides moved by up to `jitter` each way: a side that closes only to
// within rounding, as fitted corner patches and lofts to a point leave it.
NurbsSurface jittered(const NurbsSurface& s, double jitter, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> d(-jitter, jitter);
  auto ctrl = s.ctrl();
  const std::size_t nu = ctrl.size(), nv = ctrl[0].size();
  const bool sides[4] = {s.side_collapsed(true, false), s.side_collapsed(true, true), s.side_collapsed(false, false),
                         s.side_collapsed(false, true)};
  for (std::size_t i = 0; i < nu; ++i)
    for (std::size_t j = 0; j < nv; ++j)
      if ((sides[0] && i == 0) || (sides[1] && i + 1 == nu) || (sides[2] && j == 0) || (sides[3] && j + 1 == nv))
        ctrl[i][j] = ctrl[i][j] + Vec3{d(rng), d(rng), d(rng)};
  auto out = NurbsSurface::new_(s.degree_u(), s.degree_v(), s.knots_u(), s.knots_v(), std::move(ctrl), s.weights());
  EXPECT_TRUE(out.has_value());
  return *out;
}

// Su × Sv from central differences of points alone, unit.
Vec3 difference_normal(const NurbsSurface& s, double u, double v) {
  const auto dom = s.domain();
  const double hu = 1e-5 * (dom.u.second - dom.u.first), hv = 1e-5 * (dom.v.second - dom.v.first);
  const Vec3 su = (s.eval(u + hu, v) - s.eval(u - hu, v)) / (2 * hu);
  const Vec3 sv = (s.eval(u, v + hv) - s.eval(u, v - hv)) / (2 * hv);
  const Vec3 n = su.cross(sv);
  return n / n.length();
}

// A loft through shrinking circles about a random axis to a point, the last section's points all at the tip.
NurbsSurface loft_to_point(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(-1, 1), radius(0.5, 2.0);
  const Vec3 o{unit(rng), unit(rng), unit(rng)}, axis{unit(rng), unit(rng), 1.5};
  std::vector<NurbsCurve> sections;
  const double r0 = radius(rng);
  for (int k = 0; k < 3; ++k) {
    const Frame f = Frame::new_(o + axis * (0.7 * k), axis, Vec3{1, 0, unit(rng) * 0.3});
    sections.push_back(*NurbsCurve::from_circle_arc(f, r0 * (1.0 - 0.3 * k), 0, 2 * PI));
  }
  NurbsCurve tip = sections.back();
  for (Vec3& p : tip.ctrl) p = o + axis * 2.6;
  sections.push_back(tip);
  const double params[] = {0, 0.3, 0.65, 1};
  auto s = NurbsSurface::loft_with_params(sections, params);
  EXPECT_TRUE(s.has_value());
  return *s;
}

// At a side that closes to within rounding (revolved profiles meeting their axis, lofts to a point, corner
// patches of a rolled ball, placed far from the origin or with the side's points scattered by up to 1e-8 of
// the patch), the derivative along the side is rounding and its cross product with the other points anywhere:
// the normal there and just off it is the one a little inside, read from points alone. The whole sheet away
// from such sides keeps Su × Sv to the bit.
TEST(NurbsSurfacePoles, NormalsOnSidesClosedToWithinRoundingFaceAsJustInside) {
  std::mt19937_64 rng(0x5EA1ED);
  std::uniform_real_distribution<double> unit(0, 1), spread(-1, 1);
  int checked = 0;
  for (int round = 0; round < 48; ++round) {
    NurbsSurface s = round % 4 == 3   ? loft_to_point(rng)
                     : round % 4 == 2 ? *NurbsSurface::revolve(*NurbsCurve::from_circle_arc(
                                                               Frame::new_({0, 0, 0}, {0, 1, 0}, {0, 0, 1}),
                                                               0.5 + 3 * unit(rng), 0, PI / 2),
                                                           {0, 0, 0}, {0, 0, 1}, PI / 2)
                                      : random_revolution(rng, round % 8 == 1, round % 3 == 0 ? 2 * PI : 0.5 + 5 * unit(rng));
    ASSERT_FALSE(s.poles().empty()) << round;
    // Far from the origin, or the collapsed side's points scattered.
    const double far = round % 3 == 1 ? std::pow(10.0, 3 + 2 * unit(rng)) : 0.0;
    const Vec3 shift = far * Vec3{spread(rng), spread(rng), spread(rng)};
    s = s.transform(cadkernel::math::Transform::rotation({}, Vec3{spread(rng), spread(rng), 1}, 6 * unit(rng)));
    {
      cadkernel::math::Transform move;
      move.t = shift;
      s = s.transform(move);
    }
    if (round % 3 != 1) {
      const auto dom = s.domain();
      const double size = s.eval(dom.u.first, dom.v.first).distance(s.eval(dom.u.second, dom.v.second)) + 1.0;
      s = jittered(s, size * std::pow(10.0, -13 + 5 * unit(rng)), rng);
    }
    if (round % 2) s = s.transposed();
    const auto dom = s.domain();
    const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
    for (int side = 0; side < 4; ++side) {
      const bool row = side < 2, last = side % 2 == 1;
      if (!s.side_collapsed(row, last)) continue;
      for (int k = 0; k < 12; ++k) {
        // Along the side, clear of the ends of its run so that the differences stay inside.
        const double along = 0.02 + 0.96 * unit(rng);
        for (const double off : {0.0, 1e-9, 1e-8}) {
          const double inside = 1e-4;
          double u = dom.u.first + along * wu, v = dom.v.first + along * wv;
          double ur = u, vr = v;
          if (row) {
            u = last ? dom.u.second - off * wu : dom.u.first + off * wu;
            ur = last ? dom.u.second - inside * wu : dom.u.first + inside * wu;
          } else {
            v = last ? dom.v.second - off * wv : dom.v.first + off * wv;
            vr = last ? dom.v.second - inside * wv : dom.v.first + inside * wv;
          }
          const auto n = s.normal(u, v);
          ASSERT_TRUE(n.has_value()) << round;
          const Vec3 want = difference_normal(s, ur, vr);
          EXPECT_GT(n->dot(want), std::cos(0.01))
              << "round " << round << " side " << side << " at " << along << " off " << off << ": " << n->debug()
              << " against " << want.debug();
          ++checked;
        }
      }
    }
    // Away from the sides: Su × Sv as it is.
    for (int k = 0; k < 8; ++k) {
      const double u = dom.u.first + (0.1 + 0.8 * unit(rng)) * wu, v = dom.v.first + (0.1 + 0.8 * unit(rng)) * wv;
      const auto d = s.derivs(u, v);
      const Vec3 c = d.du.cross(d.dv);
      const auto n = s.normal(u, v);
      ASSERT_TRUE(n.has_value());
      const Vec3 want = c / c.length();
      EXPECT_TRUE(n->x == want.x && n->y == want.y && n->z == want.z) << "round " << round;
    }
  }
  EXPECT_GT(checked, 48 * 36);
}

}  // namespace

// Cones over cubic space curves (a net from the curve at v = 0 to the apex at v = 1) whose sheet comes back near
// one of its side lines: the nearest seed of a point on that line lies on the other part of the sheet, where the
// refinement stops on a local minimum of the distance 1e-2 to 0.2 away; the point is found on the line itself.
TEST(NurbsSurfacePoles, SideLinesOfConesOverSpaceCurvesInvertOntoThemselves) {
  struct Cone {
    std::array<Vec3, 4> base;
    Vec3 apex;
  };
  const Cone cones[] = {
      {{{{-0.078873352933609753, 0.73885814338543598, 0.58571690612411476},
         {1.9802727995397884, -0.92268238662952917, 0.16259887471576362},
         {3.195262593121845, 0.18844986089717142, 0.55244786109433619},
         {4.0278127198791909, -0.03112108796743962, 0.076544230476361386}}},
       {0.80736233700880811, 0.29819034091967755, 1.3368796792512183}},
      {{{{0.46953745827308679, 0.74709472310358827, -0.91335025845927376},
         {0.55770866583750511, -1.2590568028617977, -0.6726814391612963},
         {1.6147050582915128, 1.134063437584989, 0.13286901445617461},
         {2.4126990362730329, 0.97415528356174219, 0.02215292488661591}}},
       {1.0788619580737262, -0.3485748679998244, 2.685142284274002}},
  };
  for (const Cone& c : cones) {
    std::vector<std::vector<Vec3>> net(4, std::vector<Vec3>{c.apex, c.apex});
    for (int i = 0; i < 4; ++i) net[i][0] = c.base[i];
    const auto s = NurbsSurface::new_(3, 1, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1}, net,
                                      std::vector<std::vector<double>>(4, std::vector<double>(2, 1.0)));
    ASSERT_TRUE(s.has_value()) << s.error();
    for (const double u : {0.0, 1.0})
      for (int k = 0; k < 200; ++k) {
        const double v = k / 200.0;
        const Vec3 p = s->eval(u, v);
        const auto [fu, fv] = s->closest_point(p);
        EXPECT_LT(s->eval(fu, fv).distance(p), 1e-9) << "u " << u << " v " << v;
      }
  }
}
