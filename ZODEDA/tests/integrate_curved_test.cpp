// Face integrals of strongly curved NURBS sheets without any degeneracy (bicubic, multi-span, rational; curvature
// high beside their size) against a dense tensor quadrature over their knot spans.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/topo.hpp"
#include "support/gauss.hpp"
#include "support/random.hpp"
#include "support/sheets.hpp"

namespace cadkernel::integrate {
namespace {
// Apart from the other integral tests' helpers, which share a unit with these.
namespace curved {

using geom::nurbs::surface::NurbsSurface;
using math::Vec3;

using support::GAUSS10;
using support::GAUSS10_WEIGHTS;

struct Dense {
  long double area = 0, volume = 0, moment_x = 0;
};

// Breaks of one parameter direction: the distinct knots in the domain, each span cut into `cells` equal cells.
std::vector<double> cell_breaks(const std::vector<double>& knots, std::pair<double, double> dom, int cells) {
  std::vector<double> distinct{dom.first};
  for (const double k : knots)
    if (k > distinct.back() && k < dom.second) distinct.push_back(k);
  distinct.push_back(dom.second);
  std::vector<double> out{dom.first};
  for (std::size_t i = 0; i + 1 < distinct.size(); ++i)
    for (int c = 1; c <= cells; ++c)
      out.push_back(c == cells ? distinct[i + 1] : distinct[i] + (distinct[i + 1] - distinct[i]) * c / cells);
  return out;
}

// Area, the volume term ∫ n·(p − c)/3 dA and the area moment ∫ (x − c.x) dA, by 10-point Gauss–Legendre on a
// grid of `cells` by `cells` cells in each knot span, in long double sums; over u up to u_to when given.
Dense dense(const NurbsSurface& s, Vec3 c, int cells, std::optional<double> u_to = {}) {
  auto [du, dv] = s.domain();
  if (u_to) du.second = *u_to;
  const std::vector<double> bu = cell_breaks(s.knots_u(), du, cells), bv = cell_breaks(s.knots_v(), dv, cells);
  Dense d;
  support::DerivsRun derivs(s);
  for (std::size_t i = 0; i + 1 < bu.size(); ++i)
    for (std::size_t j = 0; j + 1 < bv.size(); ++j)
      for (std::size_t p = 0; p < GAUSS10.size(); ++p)
        for (std::size_t q = 0; q < GAUSS10.size(); ++q) {
          const double hu = (bu[i + 1] - bu[i]) / 2, hv = (bv[j + 1] - bv[j]) / 2;
          const double u = (bu[i] + bu[i + 1]) / 2 + hu * GAUSS10[p], v = (bv[j] + bv[j + 1]) / 2 + hv * GAUSS10[q];
          const long double w = static_cast<long double>(GAUSS10_WEIGHTS[p]) * GAUSS10_WEIGHTS[q] * hu * hv;
          const auto e = derivs(u, v);
          const Vec3 n = e.du.cross(e.dv);
          d.area += w * n.length();
          d.volume += w * n.dot(e.point - c) / 3;
          d.moment_x += w * n.length() * (e.point.x - c.x);
        }
  return d;
}

NurbsSurface patch(std::size_t degree, std::size_t n, const std::vector<std::vector<Vec3>>& net,
                   const std::vector<std::vector<double>>& weights) {
  std::vector<double> knots(degree + 1, 0.0);
  for (std::size_t k = 1; k + degree < n; ++k) knots.push_back(static_cast<double>(k));
  knots.insert(knots.end(), degree + 1, static_cast<double>(n - degree));
  return NurbsSurface::new_(degree, degree, knots, knots, net, weights).value();
}

// Seeded sheets: single-span bicubics, 6 by 6 bicubic nets and rational ones with weights from 0.2 to 5, whose
// height swings by two to six times their control spacing (the normal turns through large angles within one knot
// span; these were up to 2.3e-4 off in area), then by up to once; last gently waved polynomial ones, most of
// which take the plain rule.
std::vector<std::pair<NurbsSurface, std::string>> curved_sheets() {
  std::mt19937_64 rng(3636);
  const auto draw = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  std::vector<std::pair<NurbsSurface, std::string>> out;
  for (int k = 0; k < 64; ++k) {
    const std::size_t n = k % 3 == 1 ? 6 : 4;
    const bool mild = k >= 48, rational = !mild && k % 3 == 2;
    const double swing = k < 24 ? draw(2, 6) : mild ? draw(0.01, 0.1) : draw(0.02, 1.0);
    const double shift = mild ? 0.05 : 0.3;
    std::vector<std::vector<Vec3>> net(n, std::vector<Vec3>(n));
    std::vector<std::vector<double>> w(n, std::vector<double>(n, 1.0));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) {
        net[i][j] = Vec3{i + draw(-shift, shift), j + draw(-shift, shift), swing * draw(-1, 1)};
        if (rational) w[i][j] = std::exp(draw(std::log(0.2), std::log(5.0)));
      }
    out.emplace_back(patch(3, n, net, w), fmt::format("sheet {} ({}, {} by {}, swing {:.2f})", k,
                                                      rational ? "rational" : "polynomial", n, n, swing));
  }
  return out;
}

// A one-face sheet of s (over u up to u_to when given) against the dense quadrature: area, volume term and area
// moment to 1e-11 of the area, and the solid path alike.
void expect_dense(const topo::Solid& sheet, const NurbsSurface& s, std::optional<double> u_to = {}) {
  ASSERT_EQ(sheet.faces.size(), 1u);
  const Vec3 c{0.3, -0.2, 0.5};
  const FaceIntegrals got = face_integrals_about(sheet, 0, c);
  const Dense d = dense(s, c, 24, u_to);
  const double sign = sheet.faces[0].reversed ? -1.0 : 1.0;
  const double area = static_cast<double>(d.area);
  EXPECT_NEAR(got.area, area, 1e-11 * area);
  EXPECT_NEAR(got.volume, sign * static_cast<double>(d.volume), 1e-11 * area * (1 + c.length()));
  EXPECT_NEAR(got.area_moment.x, static_cast<double>(d.moment_x), 1e-11 * area * (1 + c.length()));
  EXPECT_EQ(solid_integrals_about(sheet, c), got);
}

TEST(IntegrateCurved, StronglyCurvedSheetsAgainstADenseQuadrature) {
  for (const auto& [s, what] : curved_sheets()) {
    SCOPED_TRACE(what);
    const auto sheet = ops::bodies::sheet_from_surface(s);
    ASSERT_TRUE(sheet.has_value()) << sheet.error().display();
    expect_dense(*sheet, s);
  }
}

// The strongly curved sheets trimmed across u short of their far side: the trimming edge, an inner iso-line,
// has its boundary points found by inversion and sampled by its own turning, not the surface's.
TEST(IntegrateCurved, TrimmedStronglyCurvedSheets) {
  const auto sheets = curved_sheets();
  for (std::size_t k = 0; k < 24; ++k) {
    const auto& [s, what] = sheets[k];
    const auto [du, dv] = s.domain();
    for (const double f : {0.37, 0.81}) {
      const double u_to = du.first + f * (du.second - du.first);
      SCOPED_TRACE(fmt::format("{} up to u {:.3f}", what, u_to));
      expect_dense(support::unchecked_sheet(s, u_to), s, u_to);
    }
  }
}

// Closed bodies of rational patches: a torus (a full circle revolved through a full turn, cut into open
// patches) and a sphere (a half circle revolved, with its poles), in several sizes and placed off the origin;
// their volume, area and centroid against the closed forms.
TEST(IntegrateCurved, RationalToriAndSpheresHaveTheirClosedForms) {
  struct Case {
    double major, minor;  // a sphere when major is 0
    Vec3 at;
  };
  for (const Case k : {Case{3, 1, {0, 0, 0}}, Case{10, 0.5, {4, -2, 7}}, Case{1.2, 1, {-3, 1, 2}},
                       Case{0, 2, {0, 0, 0}}, Case{0, 0.3, {5, 5, -1}}, Case{0, 40, {1, 2, 3}}}) {
    const double R = k.major, r = k.minor;
    SCOPED_TRACE(fmt::format("major {} minor {}", R, r));
    const math::Frame xz{{R, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const auto arc = R > 0 ? geom::nurbs::curve::NurbsCurve::from_circle_arc(xz, r, 0, 2 * math::PI)
                           : geom::nurbs::curve::NurbsCurve::from_circle_arc(xz, r, -math::PI / 2, math::PI / 2);
    ASSERT_TRUE(arc.has_value()) << arc.error();
    const auto s = NurbsSurface::revolve(*arc, {0, 0, 0}, {0, 0, 1}, 2 * math::PI);
    ASSERT_TRUE(s.has_value()) << s.error();
    math::Transform move;
    move.t = k.at;
    const auto body = ops::bodies::sheet_from_surface(s->transform(move));
    ASSERT_TRUE(body.has_value()) << body.error().display();
    const double volume = R > 0 ? 2 * math::PI * math::PI * R * r * r : 4.0 / 3.0 * math::PI * r * r * r;
    const double area = R > 0 ? 4 * math::PI * math::PI * R * r : 4 * math::PI * r * r;
    const Vec3 c{0.3, -0.2, 0.5};
    const FaceIntegrals got = solid_integrals_about(*body, c);
    const double sign = got.volume < 0 ? -1.0 : 1.0;  // the patches' normals may all point in
    EXPECT_NEAR(sign * got.volume, volume, 1e-12 * volume);
    EXPECT_NEAR(got.area, area, 1e-12 * area);
    const Vec3 centroid = got.volume_moment / got.volume + c, want = k.at;
    EXPECT_NEAR(centroid.distance(want), 0.0, 1e-12 * (R + r + want.length()));
  }
}

}  // namespace curved
}  // namespace
}  // namespace cadkernel::integrate
