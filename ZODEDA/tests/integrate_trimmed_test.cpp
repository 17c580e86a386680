// Face integrals of NURBS faces trimmed by curves that are not iso-lines of their surface: flat patches trimmed by
// circles and splines against Green's theorem in their plane, cylinders with such caps against their closed forms,
// and curved patches trimmed along a line of their parameter plane against a dense quadrature of the trimmed
// domain.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "support/bodies.hpp"
#include "support/gauss.hpp"
#include "support/random.hpp"

namespace cadkernel::integrate {
namespace {
// Apart from the other integral tests' helpers, which share a unit with these.
namespace trimmed {

using geom::curve::Curve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Frame;
using math::Vec3;
using topo::builder::Piece;

constexpr const auto& G10 = support::GAUSS10;
constexpr const auto& W10 = support::GAUSS10_WEIGHTS;

// The 14 integrals of a face record, in its order, summed in long double.
using Record = std::array<long double, 14>;

// The integrands of a face record at p with outward area vector n (its length the area element).
void add_terms(Record& s, long double w, Vec3 p, Vec3 n, Vec3 c) {
  const long double a = n.length(), x = p.x - c.x, y = p.y - c.y, z = p.z - c.z;
  const long double nx = n.x, ny = n.y, nz = n.z;
  const long double t[14] = {a,
                             x * a,
                             y * a,
                             z * a,
                             (nx * x + ny * y + nz * z) / 3,
                             nx * x * x / 2,
                             ny * y * y / 2,
                             nz * z * z / 2,
                             nx * x * x * x / 3,
                             ny * y * y * y / 3,
                             nz * z * z * z / 3,
                             nx * x * x * y / 2,
                             ny * y * y * z / 2,
                             nz * z * z * x / 2};
  for (std::size_t i = 0; i < 14; ++i) s[i] += w * t[i];
}

Record record_of(const FaceIntegrals& f) {
  return {f.area,
          f.area_moment.x,
          f.area_moment.y,
          f.area_moment.z,
          f.volume,
          f.volume_moment.x,
          f.volume_moment.y,
          f.volume_moment.z,
          f.second_moment[0],
          f.second_moment[1],
          f.second_moment[2],
          f.second_moment[3],
          f.second_moment[4],
          f.second_moment[5]};
}

// Every integral of got within rel of the face's area times the matching power of its size (distance terms
// scale with the size, second moments with its square, and so on).
void expect_record(const FaceIntegrals& got, const Record& want, double size, double rel) {
  const Record g = record_of(got);
  constexpr std::array<int, 14> power{0, 1, 1, 1, 1, 2, 2, 2, 3, 3, 3, 3, 3, 3};
  static const std::array<const char*, 14> names{"area", "mx",  "my",  "mz",  "volume", "vx",  "vy",
                                                 "vz",   "sxx", "syy", "szz", "sxy",    "syz", "szx"};
  const double area = static_cast<double>(want[0]);
  for (std::size_t i = 0; i < 14; ++i)
    EXPECT_NEAR(static_cast<double>(g[i]), static_cast<double>(want[i]), rel * area * std::pow(size, power[i]))
        << names[i];
}

// A piece's parameter ends with the distinct knots of a spline between.
std::vector<double> breaks_of(const Piece& p) {
  std::vector<double> out{p.t0};
  if (const auto* n = p.curve.as<Curve::Nurbs>())
    for (const double k : n->c->knots)
      if ((k - p.t0) * (p.t1 - k) > 0 && k != out.back()) out.push_back(k);
  out.push_back(p.t1);
  return out;
}

// The record of the plane region inside the loop (counter-clockwise about f.z, outward normal sigma·f.z) by
// Green's theorem in the plane's own coordinates: each term's region integral is ∮ F dη with F its integral
// along ξ from the frame's origin, taken exactly by Gauss (the terms are cubic in ξ).
Record plane_region(const Frame& f, double sigma, const std::vector<Piece>& loop, Vec3 c) {
  Record out{};
  const Vec3 n = f.z * sigma;
  for (const Piece& p : loop) {
    std::vector<double> br = breaks_of(p);
    if (!p.curve.as<Curve::Nurbs>()) {  // a circle: its turn in short pieces
      br.clear();
      for (int k = 0; k <= 64; ++k) br.push_back(p.t0 + (p.t1 - p.t0) * k / 64.0);
    }
    for (std::size_t i = 0; i + 1 < br.size(); ++i)
      for (int cell = 0; cell < 8; ++cell) {
        const double a = br[i] + (br[i + 1] - br[i]) * cell / 8.0, b = br[i] + (br[i + 1] - br[i]) * (cell + 1) / 8.0;
        const double h = (b - a) / 2, m = (a + b) / 2;
        for (std::size_t j = 0; j < G10.size(); ++j) {
          const double t = m + h * G10[j];
          const Vec3 q = p.curve.eval(t), d = p.curve.deriv(t);
          const double xi = (q - f.o).dot(f.x), deta = d.dot(f.y);
          const double eta = (q - f.o).dot(f.y);
          Record inner{};
          for (std::size_t k = 0; k < G10.size(); ++k) {
            const double s = xi / 2 + xi / 2 * G10[k];
            add_terms(inner, static_cast<long double>(W10[k]) * (xi / 2), f.o + f.x * s + f.y * eta, n, c);
          }
          for (std::size_t m2 = 0; m2 < 14; ++m2) out[m2] += static_cast<long double>(W10[j]) * h * deta * inner[m2];
        }
      }
  }
  return out;
}

NurbsSurface nurbs_patch(std::size_t n, const std::vector<std::vector<Vec3>>& net) {
  std::vector<double> knots(4, 0.0);
  for (std::size_t k = 1; k + 3 < n; ++k) knots.push_back(static_cast<double>(k));
  knots.insert(knots.end(), 4, static_cast<double>(n - 3));
  return NurbsSurface::new_(3, 3, knots, knots, net, std::vector<std::vector<double>>(n, std::vector<double>(n, 1.0)))
      .value();
}

Surface as_surface(const NurbsSurface& s) { return Surface::Nurbs{std::make_shared<const NurbsSurface>(s)}; }
Curve as_curve(const NurbsCurve& c) { return Curve::Nurbs{std::make_shared<const NurbsCurve>(c)}; }

topo::Solid one_face(const Surface& s, const std::vector<std::vector<Piece>>& loops) {
  topo::builder::Builder b;
  b.face_from_curves(s, false, loops, 1);
  auto solid = std::move(b).checked();
  EXPECT_TRUE(solid.has_value()) << solid.error().display();
  return solid ? std::move(*solid) : topo::Solid{};
}

Piece segment(Vec3 a, Vec3 b) { return {Curve::Line{a, (b - a).unit()}, 0.0, (b - a).length()}; }

enum class Trim { Circle, Ring, ArcStrip, SplineStrip };

// The loop of a trim on a flat patch spanning [0, w]² of the plane f, counter-clockwise about f.z: a circle or a
// spline ring inside, or the strip from the patch's first row up to a circle arc or a spline from side to side.
std::vector<Piece> flat_trim(const Frame& f, double w, Trim trim, std::mt19937_64& rng) {
  const auto at = [&](double x, double y) { return f.o + f.x * x + f.y * y; };
  const auto draw = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  std::vector<Piece> loop;
  switch (trim) {
    case Trim::Circle: {
      const Frame cf{at(draw(0.45, 0.55) * w, draw(0.45, 0.55) * w), f.x, f.y, f.z};
      const double r = draw(0.25, 0.4) * w;
      loop.push_back({Curve::Circle{cf, r}, 0.0, math::PI});
      loop.push_back({Curve::Circle{cf, r}, math::PI, 2 * math::PI});
      return loop;
    }
    case Trim::Ring: {
      std::vector<Vec3> pts;
      for (int k = 0; k < 7; ++k) {
        const double t = 2 * math::PI * k / 7, r = w * draw(0.28, 0.4);
        pts.push_back(at(w / 2 + r * std::cos(t), w / 2 + r * std::sin(t)));
      }
      pts.push_back(pts.front());
      const NurbsCurve ring = NurbsCurve::interpolate(pts, 3).value();
      const double mid = (ring.t0() + ring.t1()) / 2;
      loop.push_back({as_curve(ring), ring.t0(), mid});
      loop.push_back({as_curve(ring), mid, ring.t1()});
      return loop;
    }
    case Trim::ArcStrip:
    case Trim::SplineStrip: {
      Piece top{Curve::Line{f.o, f.x}, 0.0, 1.0};
      if (trim == Trim::ArcStrip) {
        // The lower arc of a circle whose lowest point lies across the strip's middle.
        const double cx = draw(0.3, 0.7) * w, r = draw(1.0, 2.5) * w, cy = draw(0.35, 0.5) * w + r;
        const Frame cf{at(cx, cy), f.x, f.y, f.z};
        top = {Curve::Circle{cf, r}, 2 * math::PI - std::acos((w - cx) / r), math::PI + std::acos(cx / r)};
      } else {
        // Control points running back across the patch: the curve's distance along f.x falls all the way.
        std::vector<Vec3> net;
        for (int k = 0; k <= 6; ++k) net.push_back(at(w * (1 - k / 6.0), w * draw(0.3, 0.7)));
        const NurbsCurve c = NurbsCurve::polynomial(3, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}, net).value();
        top = {as_curve(c), c.t0(), c.t1()};
      }
      const Vec3 right = top.curve.eval(top.t0), left = top.curve.eval(top.t1);
      loop.push_back(segment(at(0, 0), at(w, 0)));
      loop.push_back(segment(at(w, 0), right));
      loop.push_back(top);
      loop.push_back(segment(left, at(0, 0)));
      return loop;
    }
  }
  return loop;
}

// A flat patch over n by n control points in the plane of f, n − 1 units long along f.x, whose first row (a fan)
// or both end rows (a lens) collapse to a point; its inner control points shifted by up to `shift`. Its normal is
// f.z, and it holds the circle of radius (n − 1) / 5 about its middle.
NurbsSurface collapsed_flat_patch(const Frame& f, std::size_t n, double shift, bool lens, std::mt19937_64& rng) {
  const double w = static_cast<double>(n - 1);
  std::vector<std::vector<Vec3>> net(n, std::vector<Vec3>(n));
  for (std::size_t i = 0; i < n; ++i)
    for (std::size_t j = 0; j < n; ++j) {
      const double x = static_cast<double>(i), spread = lens ? 4 * x * (w - x) / (w * w) : x / w;
      const bool side = i == 0 || j == 0 || i + 1 == n || j + 1 == n;
      const double a = x + (side ? 0.0 : support::random_uniform(rng, -shift, shift));
      const double b = w / 2 + (static_cast<double>(j) - w / 2) * spread * (lens ? 1.2 : 1.0) +
                       (side ? 0.0 : support::random_uniform(rng, -shift, shift) * spread);
      net[i][j] = f.o + f.x * a + f.y * b;
    }
  return nurbs_patch(n, net);
}

// Flat freeform patches trimmed by curves across their knot spans, in a table of net sizes, shifts and trims:
// where the trimming curve crossed a knot line within one of its sample intervals, the outer rule ran across a
// jump in a higher derivative of its integrand (up to 7e-9 of the area off on the strips).
TEST(IntegrateTrimmed, FlatPatchesAgainstGreensTheoremInTheirPlane) {
  struct Case {
    std::size_t n;
    double shift;
    Trim trim;
  };
  const Case cases[] = {{4, 0.3, Trim::Circle},       {6, 0.3, Trim::Circle},      {7, 0.45, Trim::Circle},
                        {5, 0.3, Trim::Ring},         {7, 0.45, Trim::Ring},       {4, 0.3, Trim::ArcStrip},
                        {6, 0.45, Trim::ArcStrip},    {8, 0.45, Trim::ArcStrip},   {5, 0.3, Trim::SplineStrip},
                        {7, 0.45, Trim::SplineStrip}, {9, 0.45, Trim::SplineStrip}};
  std::mt19937_64 rng(6901);
  for (const Case& k : cases)
    for (int draw = 0; draw < 4; ++draw) {
      const Vec3 o{support::random_uniform(rng, -5, 5), support::random_uniform(rng, -5, 5),
                   support::random_uniform(rng, -5, 5)};
      const Frame f = Frame::new_(o, support::random_direction(rng), support::random_direction(rng));
      const double w = static_cast<double>(k.n - 1);
      const NurbsSurface s = support::flat_freeform_patch(f, k.n, k.shift, rng);
      const std::vector<Piece> loop = flat_trim(f, w, k.trim, rng);
      SCOPED_TRACE(
          fmt::format("{} by {}, shift {}, trim {}, draw {}", k.n, k.n, k.shift, static_cast<int>(k.trim), draw));
      const topo::Solid face = one_face(as_surface(s), {loop});
      const Vec3 c{0.3, -0.2, 0.5};
      const FaceIntegrals got = face_integrals_about(face, 0, c);
      const Record want = plane_region(f, 1.0, loop, c);
      expect_record(got, want, w + (o - c).length(), 1e-12);
      EXPECT_EQ(solid_integrals_about(face, c), got);
    }
  // Fans and lenses, whose inner integral starts from the far row or runs along v: circles about their middle.
  for (const bool lens : {false, true})
    for (const std::size_t n : {5, 6, 8}) {
      const Frame f = Frame::new_({1, -2, 3}, support::random_direction(rng), support::random_direction(rng));
      const double w = static_cast<double>(n - 1);
      const NurbsSurface s = collapsed_flat_patch(f, n, 0.3, lens, rng);
      const Frame cf{f.o + f.x * (lens ? w / 2 : 0.65 * w) + f.y * (w / 2), f.x, f.y, f.z};
      const std::vector<Piece> loop{{Curve::Circle{cf, w / 5}, 0.0, math::PI},
                                    {Curve::Circle{cf, w / 5}, math::PI, 2 * math::PI}};
      SCOPED_TRACE(fmt::format("{} over {} by {}", lens ? "lens" : "fan", n, n));
      const topo::Solid face = one_face(as_surface(s), {loop});
      const Vec3 c{0.3, -0.2, 0.5};
      const FaceIntegrals got = face_integrals_about(face, 0, c);
      expect_record(got, plane_region(f, 1.0, loop, c), w + (f.o - c).length(), 1e-12);
      EXPECT_EQ(solid_integrals_about(face, c), got);
    }
}

// Cylinders whose caps are flat freeform patches trimmed by circles across their knot spans, anywhere and turned
// any way: volume, area, centroid and inertia against the closed forms.
TEST(IntegrateTrimmed, CylindersWithFreeformCapsHaveTheirClosedForms) {
  std::mt19937_64 rng(6902);
  for (int k = 0; k < 12; ++k) {
    const std::size_t n = 5 + static_cast<std::size_t>(k % 4);
    const double shift = k % 2 == 0 ? 0.3 : 0.45;
    const double r = support::random_uniform(rng, 0.3, 0.45) * static_cast<double>(n - 1);
    const double h = support::random_uniform(rng, 0.5, 4.0);
    const Vec3 o{support::random_uniform(rng, -20, 20), support::random_uniform(rng, -20, 20),
                 support::random_uniform(rng, -20, 20)};
    const Frame f = Frame::new_(o, support::random_direction(rng), support::random_direction(rng));
    SCOPED_TRACE(fmt::format("case {}: {} by {} caps, shift {}, r {:.3f}, h {:.3f}", k, n, n, shift, r, h));
    const query::MassProps m = query::mass_props(support::capped_cylinder(f, r, h, n, shift, rng));
    const double volume = math::PI * r * r * h, area = 2 * math::PI * r * (r + h);
    EXPECT_NEAR(m.volume, volume, 1e-12 * volume);
    EXPECT_NEAR(m.area, area, 1e-12 * area);
    EXPECT_NEAR(m.centroid.distance(o + f.z * (h / 2)), 0.0, 1e-12 * (r + h));
    // About the centroid: V(r²/4 + h²/12) across the axis, V r²/2 along it.
    const double across = volume * (r * r / 4 + h * h / 12), along = volume * r * r / 2;
    const std::array<Vec3, 3> axes{f.x, f.y, f.z};
    const std::array<double, 3> moments{across, across, along};
    for (int i = 0; i < 3; ++i)
      for (int j = 0; j < 3; ++j) {
        double want = 0.0;
        for (int a = 0; a < 3; ++a) {
          const Vec3 e = axes[static_cast<std::size_t>(a)];
          const double ei[3] = {e.x, e.y, e.z};
          want += moments[static_cast<std::size_t>(a)] * ei[i] * ei[j];
        }
        EXPECT_NEAR(m.inertia[static_cast<std::size_t>(i)][static_cast<std::size_t>(j)], want,
                    1e-12 * std::max(across, along))
            << "inertia " << i << j;
      }
  }
}

// The curve of s along the straight line of its parameter plane from a to b over [0, 1], exact: a Bézier piece of
// degree degree_u + degree_v between the line's crossings of the knot lines, through that many points and one.
NurbsCurve line_on_surface(const NurbsSurface& s, math::Vec2 a, math::Vec2 b) {
  std::vector<double> breaks{0.0, 1.0};
  for (const bool u : {true, false}) {
    const double from = u ? a.x : a.y, to = u ? b.x : b.y;
    for (const double k : u ? s.knots_u() : s.knots_v()) {
      const double t = (k - from) / (to - from);
      if (t > 1e-9 && t < 1 - 1e-9) breaks.push_back(t);
    }
  }
  std::sort(breaks.begin(), breaks.end());
  breaks.erase(std::unique(breaks.begin(), breaks.end(), [](double x, double y) { return y - x < 1e-9; }),
               breaks.end());
  const std::size_t d = s.degree_u() + s.degree_v();
  const auto point = [&](double t) { return s.eval(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t); };
  const auto bernstein = [&](std::size_t j, double x) {
    double c = 1;
    for (std::size_t i = 0; i < j; ++i) c = c * static_cast<double>(d - i) / static_cast<double>(i + 1);
    return c * std::pow(x, static_cast<double>(j)) * std::pow(1 - x, static_cast<double>(d - j));
  };
  std::vector<double> knots(d + 1, 0.0);
  std::vector<Vec3> ctrl{point(0.0)};
  for (std::size_t piece = 0; piece + 1 < breaks.size(); ++piece) {
    const double t0 = breaks[piece], t1 = breaks[piece + 1];
    const Vec3 p0 = point(t0), pd = point(t1);
    // The inner control points through d − 1 points at Chebyshev nodes of the piece.
    const std::size_t m = d - 1;
    std::vector<std::vector<long double>> rows(m, std::vector<long double>(m + 3));
    for (std::size_t i = 0; i < m; ++i) {
      const double x = 0.5 - 0.5 * std::cos(math::PI * (static_cast<double>(i) + 0.5) / static_cast<double>(m));
      const Vec3 q = point(t0 + (t1 - t0) * x) - p0 * bernstein(0, x) - pd * bernstein(d, x);
      for (std::size_t j = 0; j < m; ++j) rows[i][j] = bernstein(j + 1, x);
      rows[i][m] = q.x, rows[i][m + 1] = q.y, rows[i][m + 2] = q.z;
    }
    for (std::size_t col = 0; col < m; ++col) {  // Gauss–Jordan with partial pivoting
      std::size_t best = col;
      for (std::size_t i = col + 1; i < m; ++i)
        if (std::abs(rows[i][col]) > std::abs(rows[best][col])) best = i;
      std::swap(rows[col], rows[best]);
      for (std::size_t i = 0; i < m; ++i) {
        if (i == col) continue;
        const long double f = rows[i][col] / rows[col][col];
        for (std::size_t j = col; j < m + 3; ++j) rows[i][j] -= f * rows[col][j];
      }
    }
    for (std::size_t i = 0; i < m; ++i)
      ctrl.push_back({static_cast<double>(rows[i][m] / rows[i][i]), static_cast<double>(rows[i][m + 1] / rows[i][i]),
                      static_cast<double>(rows[i][m + 2] / rows[i][i])});
    ctrl.push_back(pd);
    knots.insert(knots.end(), piece + 2 < breaks.size() ? d : d + 1, t1);
  }
  NurbsCurve c = NurbsCurve::polynomial(d, knots, ctrl).value();
  for (int k = 0; k <= 100; ++k) EXPECT_LT(c.point(k / 100.0).distance(point(k / 100.0)), 1e-12);
  return c;
}

// The record of s over the part of its domain below the line from (u0, va) to (u1, vb), by tensor Gauss on a
// grid of cells that never straddle a knot line, the line's cells mapped to the strip under it.
Record dense_below_line(const NurbsSurface& s, double va, double vb, Vec3 c, int cells) {
  const auto dom = s.domain();
  const double u0 = dom.u.first, u1 = dom.u.second, v0 = dom.v.first;
  const auto line = [&](double u) { return va + (vb - va) * (u - u0) / (u1 - u0); };
  std::vector<double> ub{u0, u1};
  for (const double k : s.knots_u())
    if (k > u0 && k < u1) ub.push_back(k);
  for (const double k : s.knots_v()) {
    const double u = u0 + (k - va) / (vb - va) * (u1 - u0);
    if (k > v0 && u > u0 && u < u1) ub.push_back(u);
  }
  std::sort(ub.begin(), ub.end());
  ub.erase(std::unique(ub.begin(), ub.end()), ub.end());
  std::vector<double> vk;
  for (const double k : s.knots_v())
    if (k > v0 && k < dom.v.second && (vk.empty() || k != vk.back())) vk.push_back(k);
  Record out{};
  for (std::size_t i = 0; i + 1 < ub.size(); ++i) {
    const double mid = line((ub[i] + ub[i + 1]) / 2);
    std::vector<double> vb2{v0};
    for (const double k : vk)
      if (k < mid) vb2.push_back(k);
    for (int cu = 0; cu < cells; ++cu) {
      const double ua = ub[i] + (ub[i + 1] - ub[i]) * cu / cells, ue = ub[i] + (ub[i + 1] - ub[i]) * (cu + 1) / cells;
      for (std::size_t p = 0; p < G10.size(); ++p) {
        const double hu = (ue - ua) / 2, u = (ua + ue) / 2 + hu * G10[p];
        for (std::size_t piece = 0; piece < vb2.size(); ++piece) {
          const double lo = vb2[piece], hi = piece + 1 < vb2.size() ? vb2[piece + 1] : line(u);
          for (int cv = 0; cv < cells; ++cv) {
            const double a = lo + (hi - lo) * cv / cells, e = lo + (hi - lo) * (cv + 1) / cells;
            for (std::size_t q = 0; q < G10.size(); ++q) {
              const double hv = (e - a) / 2, v = (a + e) / 2 + hv * G10[q];
              const auto d = s.derivs(u, v);
              add_terms(out, static_cast<long double>(W10[p]) * W10[q] * hu * hv, d.point, d.du.cross(d.dv), c);
            }
          }
        }
      }
    }
  }
  return out;
}

// Seeded curved bicubic patches, gently to strongly waved, single- and multi-span, trimmed along a slanted line of
// their parameter plane: every integral against a dense quadrature of the trimmed domain. On a strongly waved
// sheet the end of a side cut short was inverted from a probe far along it into a local minimum of the distance,
// and the side carried the outer parameter only part of its way (1.3e-3 of the area off).
TEST(IntegrateTrimmed, CurvedPatchesTrimmedAcrossTheirSpansAgainstADenseQuadrature) {
  std::mt19937_64 rng(6903);
  const auto draw = [&](double lo, double hi) { return support::random_uniform(rng, lo, hi); };
  for (int k = 0; k < 24; ++k) {
    const std::size_t n = 4 + static_cast<std::size_t>(k % 4);
    const double swing = k < 8 ? draw(0.02, 0.3) : draw(2.0, 6.0);
    std::vector<std::vector<Vec3>> net(n, std::vector<Vec3>(n));
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j)
        net[i][j] = Vec3{i + draw(-0.2, 0.2), j + draw(-0.2, 0.2), swing * draw(-1, 1)};
    const NurbsSurface s = nurbs_patch(n, net);
    const NurbsSurface across = s.transposed();
    const auto [du, dv] = s.domain();
    const double wv = dv.second - dv.first;
    const double va = dv.first + draw(0.25, 0.75) * wv, vb = dv.first + draw(0.25, 0.75) * wv;
    SCOPED_TRACE(fmt::format("patch {} ({} by {}, swing {:.2f}), cut from v {:.3f} to {:.3f}", k, n, n, swing, va, vb));
    const std::vector<Piece> loop{
        {as_curve(across.iso_u(dv.first)), du.first, du.second},
        {as_curve(s.iso_u(du.second)), dv.first, vb},
        {as_curve(line_on_surface(s, {du.second, vb}, {du.first, va})), 0.0, 1.0},
        {as_curve(s.iso_u(du.first)), va, dv.first},
    };
    const topo::Solid face = one_face(as_surface(s), {loop});
    const Vec3 c{0.3, -0.2, 0.5};
    const FaceIntegrals got = face_integrals_about(face, 0, c);
    expect_record(got, dense_below_line(s, va, vb, c, 10), static_cast<double>(n) + swing, 1e-11);
    EXPECT_EQ(solid_integrals_about(face, c), got);
  }
}

}  // namespace trimmed
}  // namespace
}  // namespace cadkernel::integrate
