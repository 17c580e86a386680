// Face integrals of NURBS sheets with a singular corner (one derivative, or both, vanishing there) or a collapsed
// side, against a dense tensor quadrature over the parameter square graded towards its corners, and against
// closed forms for rational cones, sphere octants and cones over space curves. Near a singular corner a boundary
// point's position no longer tells its parameters, which the integrals must not depend on.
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
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/topo.hpp"
#include "support/random.hpp"
#include "support/sheets.hpp"

namespace cadkernel::integrate {
namespace {

using geom::nurbs::surface::NurbsSurface;
using math::Vec3;

// 5-point Gauss–Legendre on [−1, 1].
constexpr double GAUSS5[5] = {-0.9061798459386640, -0.5384693101056831, 0.0, 0.5384693101056831, 0.9061798459386640};
constexpr double GAUSS5_WEIGHTS[5] = {0.2369268850561891, 0.4786286704993665, 0.5688888888888889, 0.4786286704993665,
                                      0.2369268850561891};

// Area, vector area ∫ n dA and the volume term ∫ n·(p − c)/3 dA over the whole parameter square, by 5-point
// Gauss–Legendre on a grid whose cells halve 30 times towards each side, in long double sums.
struct Dense {
  double area = 0, volume = 0;
  Vec3 normal;
};

// Over u from the domain's start to u_to only, when given.
Dense dense(const NurbsSurface& s, Vec3 c, std::optional<double> u_to = {}) {
  std::vector<double> b{0.0};
  for (int k = 30; k >= 6; --k) b.push_back(std::pow(0.5, k));
  for (int k = 1; k <= 16; ++k) b.push_back(0.5 * k / 16.0);
  for (std::size_t i = b.size() - 1; i-- > 0;) b.push_back(1.0 - b[i]);
  auto [du, dv] = s.domain();
  if (u_to) du.second = *u_to;
  long double area = 0, volume = 0, nx = 0, ny = 0, nz = 0;
  support::DerivsRun derivs(s);
  for (std::size_t i = 0; i + 1 < b.size(); ++i)
    for (std::size_t j = 0; j + 1 < b.size(); ++j)
      for (int p = 0; p < 5; ++p)
        for (int q = 0; q < 5; ++q) {
          const double hu = (b[i + 1] - b[i]) / 2, hv = (b[j + 1] - b[j]) / 2;
          const double x = (b[i] + b[i + 1]) / 2 + hu * GAUSS5[p], y = (b[j] + b[j + 1]) / 2 + hv * GAUSS5[q];
          const double u = du.first + (du.second - du.first) * x, v = dv.first + (dv.second - dv.first) * y;
          const double w =
              GAUSS5_WEIGHTS[p] * GAUSS5_WEIGHTS[q] * hu * hv * (du.second - du.first) * (dv.second - dv.first);
          const auto d = derivs(u, v);
          const Vec3 n = d.du.cross(d.dv);
          area += w * n.length();
          volume += w * n.dot(d.point - c) / 3;
          nx += w * n.x, ny += w * n.y, nz += w * n.z;
        }
  return {static_cast<double>(area),
          static_cast<double>(volume),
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

using support::unchecked_sheet;

// A sheet of s (over u up to u_to when given) against the dense quadrature: its area, and its volume term about
// two points, which differ by the vector area's share (c1 − c0)·N/3.
void expect_dense(const topo::Solid& sheet, const NurbsSurface& s, std::optional<double> u_to) {
  ASSERT_EQ(sheet.faces.size(), 1u);
  const Vec3 c0{0.3, -0.2, 0.5}, c1{5, 7, -3};
  const FaceIntegrals a = face_integrals_about(sheet, 0, c0), b = face_integrals_about(sheet, 0, c1);
  const Dense d = dense(s, c0, u_to);
  const double sign = sheet.faces[0].reversed ? -1.0 : 1.0;
  EXPECT_NEAR(a.area, d.area, 1e-9 * d.area);
  const double scale = d.area * (1 + (c1 - c0).length());
  EXPECT_NEAR(a.volume, sign * d.volume, 1e-9 * scale);
  EXPECT_NEAR(a.volume - b.volume, sign * (c1 - c0).dot(d.normal) / 3, 1e-9 * scale);
  EXPECT_EQ(solid_integrals_about(sheet, c0), a);
}

// The sheet of the whole surface against the dense quadrature.
void expect_sheet(const NurbsSurface& s, const std::string& what) {
  SCOPED_TRACE(what);
  const auto sheet = ops::bodies::sheet_from_surface(s);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().display();
  expect_dense(*sheet, s, {});
}

// Seeded bicubic patches, each with a corner whose v derivative vanishes (two control points coincide there;
// even n) or a collapsed last row (a point; odd n), in turn at every corner: u flipped, then v, by turns.
std::vector<NurbsSurface> seeded_patches() {
  std::mt19937_64 rng(191);
  const auto jitter = [&] { return support::random_uniform(rng, -0.35, 0.35); };
  std::vector<NurbsSurface> out;
  for (int n = 0; n < 24; ++n) {
    std::array<std::array<Vec3, 4>, 4> p;
    for (int i = 0; i < 4; ++i)
      for (int j = 0; j < 4; ++j) p[i][j] = Vec3{i + jitter(), j + jitter(), 3 * jitter()};
    if (n % 2 == 0) p[3][1] = p[3][0];
    if (n % 2 == 1)
      for (int j = 1; j < 4; ++j) p[3][j] = p[3][0];
    NurbsSurface s = bicubic(p);
    if (n % 4 >= 2) s = s.reversed_u();
    if (n % 2 == 1) s = s.transposed();
    out.push_back(std::move(s));
  }
  return out;
}

// Near a collapsed row the normal can swing round within a short stretch of the other parameter (patch 9: 2.2e-4
// off in area), and strongly curved patches need more than two inner pieces per knot span (patch 22: 6e-7); none
// of them folds.
TEST(IntegrateCorner, BicubicSheetsWithASingularCorner) {
  const std::vector<NurbsSurface> patches = seeded_patches();
  for (std::size_t n = 0; n < patches.size(); ++n)
    expect_sheet(patches[n], fmt::format("patch {} ({})", n, n % 2 == 0 ? "corner" : "row"));
}

// The collapsed-row patches, their rows now at v = 1 or v = 0, trimmed across u short of their far side: the
// trimming edge, an inner iso-line, runs into the collapsed row with boundary points found by inversion.
TEST(IntegrateCorner, TrimmedSheetsRunningIntoACollapsedRow) {
  const std::vector<NurbsSurface> patches = seeded_patches();
  for (std::size_t n = 1; n < patches.size(); n += 2)
    for (const double u_to : {0.35, 0.95}) {
      SCOPED_TRACE(fmt::format("patch {} up to u {}", n, u_to));
      expect_dense(unchecked_sheet(patches[n], u_to), patches[n], u_to);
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

// A sheet whose volume term about any point c is k·(about_a + (a − c)·N/3), N the vector area and k = ±1 as the
// face's normal runs along N or against it: a cone with apex a (there (p − a)·n vanishes, about_a = 0) or a
// sphere piece about its centre a (there (p − a)·n = r·|n|). Area and volume about a and two other points, and
// the solid path.
void expect_closed_form(const topo::Solid& sheet, const NurbsSurface& s, double area, Vec3 a, Vec3 vector_area,
                        double about_a) {
  ASSERT_EQ(sheet.faces.size(), 1u);
  // The side the face's normal takes, from a coarse sum of Su × Sv.
  Vec3 coarse;
  const auto [du, dv] = s.domain();
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      const auto d = s.derivs(du.first + (du.second - du.first) * (i + 0.5) / 8,
                              dv.first + (dv.second - dv.first) * (j + 0.5) / 8);
      coarse += d.du.cross(d.dv);
    }
  const double k = (sheet.faces[0].reversed ? -1.0 : 1.0) * (coarse.dot(vector_area) >= 0 ? 1.0 : -1.0);
  for (const Vec3 c : {a, Vec3{0.3, -0.2, 0.5}, Vec3{5, 7, -3}}) {
    const FaceIntegrals got = face_integrals_about(sheet, 0, c);
    EXPECT_NEAR(got.area, area, 1e-9 * area);
    EXPECT_NEAR(got.volume, k * (about_a + (a - c).dot(vector_area) / 3), 1e-9 * area * (1 + (a - c).length()));
    EXPECT_EQ(solid_integrals_about(sheet, c), got);
  }
}

void expect_closed_form(const NurbsSurface& s, double area, Vec3 a, Vec3 vector_area, double about_a,
                        const std::string& what) {
  SCOPED_TRACE(what);
  const auto sheet = ops::bodies::sheet_from_surface(s);
  ASSERT_TRUE(sheet.has_value()) << sheet.error().display();
  expect_closed_form(*sheet, s, area, a, vector_area, about_a);
}

// The same sheet with its parameters turned, so that a collapsed side lies on each side of the domain in turn.
std::vector<std::pair<NurbsSurface, std::string>> turned(const NurbsSurface& s) {
  return {{s, "as made"},
          {s.transposed(), "transposed"},
          {s.reversed_u(), "reversed in u"},
          {s.reversed_u().transposed(), "reversed, transposed"}};
}

// Rational quarter cones (a line revolved through 90° about an axis it meets) and rational sphere pieces (a
// circular arc revolved through 90°, with one pole or both): the cone's lateral area is θRL/2 with L the slant
// and its vector area that of its boundary, ½∮ p × dp.
TEST(IntegrateCorner, RationalConesAndSpherePieces) {
  struct Cone {
    double radius, height;
  };
  for (const Cone cone : {Cone{1, 1}, Cone{3, 0.2}, Cone{0.25, 4}, Cone{10, 7}}) {
    const double r = cone.radius, h = cone.height;
    const auto profile = geom::nurbs::curve::NurbsCurve::from_line({r, 0, 0}, {0, 0, h});
    const auto s = NurbsSurface::revolve(profile, {0, 0, 0}, {0, 0, 1}, math::PI / 2);
    ASSERT_TRUE(s.has_value()) << s.error();
    const double area = math::PI / 4 * r * std::hypot(r, h);
    // Boundary: apex → (r, 0, 0) → arc → (0, r, 0) → apex.
    const Vec3 vector_area{r * h / 2, r * h / 2, math::PI * r * r / 4};
    for (const auto& [t, how] : turned(*s))
      expect_closed_form(t, area, {0, 0, h}, vector_area, 0.0, fmt::format("cone r {} h {}, {}", r, h, how));
  }
  // Sphere pieces between two latitudes over 90° of longitude: area (π/2)r²(sin b − sin a); vector area r² times
  // (∫cos², ∫cos², (π/2)∫sin·cos) over the latitudes; the volume about the centre is r/3 of the area.
  struct Zone {
    double radius, from, to;
  };
  for (const Zone z :
       {Zone{1, 0, math::PI / 2}, Zone{0.05, -math::PI / 2, math::PI / 2}, Zone{20, -math::PI / 2, 0.3}}) {
    const double r = z.radius, a = z.from, b = z.to;
    const math::Frame xz{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const auto arc = geom::nurbs::curve::NurbsCurve::from_circle_arc(xz, r, a, b);
    ASSERT_TRUE(arc.has_value()) << arc.error();
    const auto s = NurbsSurface::revolve(*arc, {0, 0, 0}, {0, 0, 1}, math::PI / 2);
    ASSERT_TRUE(s.has_value()) << s.error();
    const double area = math::PI / 2 * r * r * (std::sin(b) - std::sin(a));
    const double cos2 = (b - a) / 2 + (std::sin(2 * b) - std::sin(2 * a)) / 4;
    const double sincos = (std::sin(b) * std::sin(b) - std::sin(a) * std::sin(a)) / 2;
    const Vec3 vector_area = Vec3{cos2, cos2, math::PI / 2 * sincos} * (r * r);
    for (const auto& [t, how] : turned(*s))
      expect_closed_form(t, area, {0, 0, 0}, vector_area, r * area / 3,
                         fmt::format("sphere r {} latitudes {:.2f} to {:.2f}, {}", r, a, b, how));
  }
}

// Cubic Bézier point and derivative by de Casteljau's rule.
std::pair<Vec3, Vec3> bezier3(const std::array<Vec3, 4>& p, double t) {
  const Vec3 a = p[0] + (p[1] - p[0]) * t, b = p[1] + (p[2] - p[1]) * t, c = p[2] + (p[3] - p[2]) * t;
  const Vec3 d = a + (b - a) * t, e = b + (c - b) * t;
  return {d + (e - d) * t, (e - d) * 3.0};
}

// ∫ f over [a, b] by 5-point Gauss–Legendre, halved until the halves agree with the whole to tol.
template <class F>
long double adaptive(const F& f, double a, double b, long double whole, long double tol, int depth) {
  const auto rule = [&](double lo, double hi) {
    long double sum = 0;
    for (int i = 0; i < 5; ++i) sum += GAUSS5_WEIGHTS[i] * (hi - lo) / 2 * f((lo + hi) / 2 + (hi - lo) / 2 * GAUSS5[i]);
    return sum;
  };
  if (std::isnan(static_cast<double>(whole))) whole = rule(a, b);
  const double m = (a + b) / 2;
  const long double left = rule(a, m), right = rule(m, b);
  if (depth == 0 || std::abs(static_cast<double>(left + right - whole)) <= tol) return left + right;
  return adaptive(f, a, m, left, tol / 2, depth - 1) + adaptive(f, m, b, right, tol / 2, depth - 1);
}

// Seeded cones over cubic space curves: the bicubic-by-linear net from the curve B (v = 0) to the apex a
// (v = 1), a loft to a point. Its area element is (1 − v)·|B′ × (a − B)|, so the area is ½∫|B′ × (a − B)| du
// (by adaptive quadrature) and the vector area ½∫ B′ × (a − B) du (a quintic: five Gauss points are exact).
// Where B′ comes near the line to the apex the normal swings round within a short stretch of u.
TEST(IntegrateCorner, ConesOverSpaceCurves) {
  std::mt19937_64 rng(2323);
  const auto draw = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  for (int n = 0; n < 24; ++n) {
    std::array<Vec3, 4> base;
    for (int i = 0; i < 4; ++i) base[i] = Vec3{i + draw(-0.6, 0.6), draw(-1.5, 1.5), draw(-1, 1)};
    const Vec3 apex{draw(0, 3), draw(-1, 1), draw(1, 3)};
    geom::nurbs::surface::Net net(4, std::vector<Vec3>{apex, apex});
    for (int i = 0; i < 4; ++i) net[i][0] = base[i];
    const auto s = NurbsSurface::new_(3, 1, {0, 0, 0, 0, 1, 1, 1, 1}, {0, 0, 1, 1}, net,
                                      geom::nurbs::surface::WeightNet(4, std::vector<double>(2, 1.0)));
    ASSERT_TRUE(s.has_value()) << s.error();
    const auto element = [&](double u) {
      const auto [b, db] = bezier3(base, u);
      return db.cross(apex - b);
    };
    const double area =
        static_cast<double>(adaptive([&](double u) { return element(u).length() / 2; }, 0, 1, NAN, 1e-15L, 50));
    Vec3 vector_area;
    for (int i = 0; i < 5; ++i) vector_area += element(0.5 + 0.5 * GAUSS5[i]) * (GAUSS5_WEIGHTS[i] / 4);
    for (const auto& [t, how] : turned(*s)) {
      SCOPED_TRACE(fmt::format("cone {}, {}", n, how));
      expect_closed_form(unchecked_sheet(t), t, area, apex, vector_area, 0.0);
    }
  }
}

}  // namespace
}  // namespace cadkernel::integrate
