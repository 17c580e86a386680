// The offset of a skin through equal circular arcs each placed square to a path (a tube swept on
// rotation-minimising frames): every column of its net (a section's control points) is one affine image of the
// arc's, its conic's centre the image of the arc's centre, so scaling each column about that centre skins the
// concentric arcs at the same parameters.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <optional>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::nurbs::surface::Net;
using geom::nurbs::surface::NurbsSurface;
using math::Vec3;

namespace {

// Centres of one column's spans agree, and the end columns' radii, to this share of the radius; weights across
// the sections to this share.
constexpr double SAME_CENTRE = 1e-10;
constexpr double TUBE_SAME_WEIGHT = 1e-12;
// Points per direction where the scaled net is checked against the exact offset.
constexpr int CHECKS = 9;

// The centre of the circle through a rational quadratic arc's control points (the middle one's weight w
// relative to the ends'): the chord's midpoint moved away from the middle point by w² / (1 − w²) of their gap.
Vec3 arc_centre(Vec3 q0, Vec3 q1, Vec3 q2, double w) {
  const Vec3 mid = (q0 + q2) * 0.5;
  return mid + (mid - q1) * (w * w / (1.0 - w * w));
}

// The centre shared by the spans of column j of the net (row index i along the arc), if they agree.
std::optional<Vec3> column_centre(const NurbsSurface& s, std::size_t j, double scale) {
  const Net& q = s.ctrl();
  const auto& w = s.weights();
  std::optional<Vec3> centre;
  for (std::size_t i = 0; i + 2 < q.size(); i += 2) {
    if (w[i][j] != w[i + 2][j]) return std::nullopt;
    const double m = w[i + 1][j] / w[i][j];
    if (!(m > 0.0 && m < 1.0)) return std::nullopt;
    const Vec3 c = arc_centre(q[i][j], q[i + 1][j], q[i + 2][j], m);
    if (centre && !(centre->distance(c) <= SAME_CENTRE * scale)) return std::nullopt;
    if (!centre) centre = c;
  }
  return centre;
}

// The radius of column j when it is a true circular arc about c (its end points on one circle), else none.
std::optional<double> column_radius(const NurbsSurface& s, std::size_t j, Vec3 c) {
  const Net& q = s.ctrl();
  const double r = q[0][j].distance(c);
  for (std::size_t i = 2; i < q.size(); i += 2)
    if (!(std::abs(q[i][j].distance(c) - r) <= SAME_CENTRE * r)) return std::nullopt;
  return r;
}

// Whether `moved` lies |a| off s on the side of its normal that a's sign picks, at a grid of points: a skin
// whose sections lean against the path, or differ, does not.
bool lies_off(const NurbsSurface& s, const NurbsSurface& moved, double a) {
  const auto dom = s.domain();
  for (int iu = 0; iu < CHECKS; ++iu)
    for (int iv = 0; iv < CHECKS; ++iv) {
      const double u = dom.u.first + (dom.u.second - dom.u.first) * (iu + 0.5) / CHECKS;
      const double v = dom.v.first + (dom.v.second - dom.v.first) * (iv + 0.5) / CHECKS;
      const auto nn = s.normal(u, v);
      if (!nn) return false;
      const Vec3 p = s.eval(u, v), m = moved.eval(u, v);
      const auto [cu, cv] = s.closest_point_from(m, u, v);
      if (!(std::abs(s.eval(cu, cv).distance(m) - std::abs(a)) <= tol::LINEAR) ||
          !((m - p).cross(*nn).length() <= tol::SECOND) || (a != 0.0 && !((m - p).dot(*nn) * a > 0.0)))
        return false;
    }
  return true;
}

}  // namespace

bool weights_kept(const NurbsSurface& s) {
  for (const auto& row : s.weights())
    for (const double x : row)
      if (!(std::abs(x - row[0]) <= TUBE_SAME_WEIGHT * row[0])) return false;
  return true;
}

std::optional<NurbsSurface> tubular_offset(const NurbsSurface& s, double a) {
  const Net& q = s.ctrl();
  const auto& w = s.weights();
  if (s.degree_u() != 2 || q.size() < 3 || q.size() % 2 == 0 || q[0].size() < 2) return std::nullopt;
  // Double inner knots: every span a separate arc of three points.
  const auto& ku = s.knots_u();
  if (ku.size() != q.size() + 3) return std::nullopt;
  for (std::size_t i = 3; i + 3 < ku.size(); i += 2)
    if (ku[i] != ku[i + 1]) return std::nullopt;
  if (!weights_kept(s)) return std::nullopt;
  const std::size_t last = q[0].size() - 1;
  const double scale = q[0][0].distance(q[1][0]);
  const auto c0 = column_centre(s, 0, scale), c1 = column_centre(s, last, scale);
  if (!c0 || !c1) return std::nullopt;
  const auto r0 = column_radius(s, 0, *c0), r1 = column_radius(s, last, *c1);
  if (!r0 || !r1 || !(std::abs(*r0 - *r1) <= SAME_CENTRE * *r0) || !(*r0 > tol::LINEAR)) return std::nullopt;
  // Which way the normal points from the centre decides whether the arcs grow or shrink.
  const auto dom = s.domain();
  const double um = 0.5 * (dom.u.first + dom.u.second);
  const auto n = s.normal(um, dom.v.first);
  if (!n) return std::nullopt;
  const double out = n->dot(s.eval(um, dom.v.first) - *c0) > 0.0 ? 1.0 : -1.0;
  const double k = (*r0 + out * a) / *r0;
  if (!(k * *r0 > tol::LINEAR)) return std::nullopt;
  Net net = q;
  for (std::size_t j = 0; j <= last; ++j) {
    const auto c = column_centre(s, j, *r0);
    if (!c) return std::nullopt;
    for (std::size_t i = 0; i < q.size(); ++i) net[i][j] = *c + (q[i][j] - *c) * k;
  }
  auto moved = NurbsSurface::new_(2, s.degree_v(), ku, s.knots_v(), std::move(net), w);
  if (!moved) return std::nullopt;
  if (!lies_off(s, *moved, a)) return std::nullopt;
  return std::move(*moved);
}

}  // namespace cadkernel::ops::offset
