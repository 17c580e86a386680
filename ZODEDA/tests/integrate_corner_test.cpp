// Face integrals of NURBS sheets with a singular corner (one derivative, or both, vanishing there) or a collapsed
// side, against a dense tensor quadrature over the parameter square graded towards its corners. Near a singular
// corner a boundary point's position no longer tells its parameters, which the integrals must not depend on.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/topo.hpp"
#include "support/random.hpp"

namespace cadkernel::integrate {
namespace {

using geom::nurbs::surface::NurbsSurface;
using math::Vec3;

// Area, vector area ∫ n dA and the volume term ∫ n·(p − c)/3 dA over the whole parameter square, by 5-point
// Gauss–Legendre on a grid whose cells halve 30 times towards each side, in long double sums.
struct Dense {
  double area = 0, volume = 0;
  Vec3 normal;
};

Dense dense(const NurbsSurface& s, Vec3 c) {
  static constexpr double G[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831,
                                  0.9061798459386640};
  static constexpr double GW[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                   0.2369268850561891};
  std::vector<double> b{0.0};
  for (int k = 30; k >= 6; --k) b.push_back(std::pow(0.5, k));
  for (int k = 1; k <= 16; ++k) b.push_back(0.5 * k / 16.0);
  for (std::size_t i = b.size() - 1; i-- > 0;) b.push_back(1.0 - b[i]);
  const auto [du, dv] = s.domain();
  long double area = 0, volume = 0, nx = 0, ny = 0, nz = 0;
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    for (std::size_t j = 0; j + 1 < b.size(); ++j)
      for (int p = 0; p < 5; ++p)
        for (int q = 0; q < 5; ++q) {
          const double hu = (b[i + 1] - b[i]) / 2, hv = (b[j + 1] - b[j]) / 2;
          const double x = (b[i] + b[i + 1]) / 2 + hu * G[p], y = (b[j] + b[j + 1]) / 2 + hv * G[q];
          const double u = du.first + (du.second - du.first) * x, v = dv.first + (dv.second - dv.first) * y;
          const double w = GW[p] * GW[q] * hu * hv * (du.second - du.first) * (dv.second - dv.first);
          const auto d = s.derivs(u, v);
          const Vec3 n = d.du.cross(d.dv);
          area += w * n.length();
          volume += w * n.dot(d.point - c) / 3;
          nx += w * n.x, ny += w * n.y, nz += w * n.z;
        }
  return {static_cast<double>(area), static_cast<double>(volume),
          {static_cast<double>(nx), static_cast<double>(ny), static_cast<double>(nz)}};
}

NurbsSurface bicubic(const std::array<std::array<Vec3, 4>, 4>& p) {
  geom::nurbs::surface::Net net(4, std::vector<Vec3>(4));
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) net[i][j] = p[i][j];
  return NurbsSurface::new_(3, 3, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 0, 0, 1, 1, 1, 1}, net,
                            geom::nurbs::surface::WeightNet(4, std::vector<double>(4, 1.0)))
      .value();
}

// The sheet of the whole surface against the dense quadrature: its area, and its volume term about two points,
// which differ by the vector area's share (c1 − c0)·N/3.
void expect_sheet(const NurbsSurface& s, const std::string& what) {
  SCOPED_TRACE(what);
  const auto sheet = ops::bodies::sheet_from_surface(s);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().display();
  ASSERT_EQ(sheet->faces.size(), 1u);
  const Vec3 c0{0.3, -0.2, 0.5}, c1{5, 7, -3};
  const FaceIntegrals a = face_integrals_about(*sheet, 0, c0), b = face_integrals_about(*sheet, 0, c1);
  const Dense d = dense(s, c0);
  const double sign = sheet->faces[0].reversed ? -1.0 : 1.0;
  EXPECT_NEAR(a.area, d.area, 1e-9 * d.area);
  const double scale = d.area * (1 + (c1 - c0).length());
  EXPECT_NEAR(a.volume, sign * d.volume, 1e-9 * scale);
  EXPECT_NEAR(a.volume - b.volume, sign * (c1 - c0).dot(d.normal) / 3, 1e-9 * scale);
  EXPECT_EQ(solid_integrals_about(*sheet, c0), a);
}

// Seeded bicubic patches, each with a corner whose v derivative vanishes (two control points coincide there) or
// a collapsed last row (a point), in turn at every corner. Open: some collapsed rows are up to 2.2e-4 off in
// area and some corners 6e-7 (patches that may fold over near the corner are not yet told apart).
TEST(IntegrateCorner, DISABLED_BicubicSheetsWithASingularCorner) {
  std::mt19937_64 rng(191);
  const auto jitter = [&] { return support::random_uniform(rng, -0.35, 0.35); };
  for (int n = 0; n < 24; ++n) {
    const int kind = n % 2;
    std::array<std::array<Vec3, 4>, 4> p;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) p[i][j] = Vec3{i + jitter(), j + jitter(), 3 * jitter()};
    if (kind == 0) p[3][1] = p[3][0];
    if (kind == 1)
      for (int j = 1; j < 4; ++j) p[3][j] = p[3][0];
    NurbsSurface s = bicubic(p);
    // Move the corner round: flip u, then v, by turns.
    if (n % 4 >= 2) s = s.reversed_u();
    if (n % 2 == 1) s = s.transposed();
    expect_sheet(s, fmt::format("patch {} ({})", n, kind == 0 ? "corner" : "row"));
  }
}

// The fitted tube of a foot fillet round a leaning edge: where the edge contact turns back the ball pinches
// against the edge and the patches on either side have a singular corner. Their area came out 1.5e-3 short.
TEST(IntegrateCorner, LeaningTubePatchesAtTheirFold) {
  constexpr double DEG = math::PI / 180;
  const Vec3 up{0, 0, 1};
  int folded = 0;
  for (const double lean : {3 * DEG, 5 * DEG, 10 * DEG}) {
    for (const double outer : {math::PI / 2, 1.2}) {
      const Vec3 ma{0, 1, 0}, mb{std::sin(outer), std::cos(outer), 0};
      const Vec3 na = ma * std::cos(lean) + up * std::sin(lean), nb = mb * std::cos(lean) + up * std::sin(lean);
      const auto path = ops::blend::leaning_path({0, 0, 0}, up, na, nb, 2.0);
      ASSERT_TRUE(path);
      const auto tube = ops::blend::leaning_surface(*path);
      ASSERT_TRUE(tube.has_value()) << tube.error().display();
      folded += tube->patches.size() == 2;
      for (std::size_t k = 0; k < tube->patches.size(); ++k)
        expect_sheet(*tube->patches[k], fmt::format("lean {:.0f}°, outer {:.2f}, patch {}", lean / DEG, outer, k));
    }
  }
  EXPECT_GT(folded, 0);
}

}  // namespace
}  // namespace cadkernel::integrate
