// Closed-form least-squares fits of planes, cylinders, cones, spheres and tori to sample points of a NURBS face.
// Notation: d the axis direction, (e1, e2) a perpendicular pair completing it, C the axis point, and for a
// sample z its axial and ρ its radial coordinate about the axis.
#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "base/order.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "detail.hpp"

namespace cadkernel::ops::analytic {

namespace {

using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;

// Jacobi sweeps; enough for 3 × 3 matrices to reach rounding level, so no convergence test is made.
constexpr int JACOBI_SWEEPS = 24;
// Samples per parameter direction of a face.
constexpr int GRID = 13;
// Fewer samples inside the face give no fit.
constexpr std::size_t MIN_SAMPLES = 4;
// Normals needed to place an axis.
constexpr std::size_t MIN_NORMALS = 3;
// A fit this close to every sample is taken without trying the later kinds.
constexpr double EXACT_FIT = tol::LINEAR;
// Normal components across the axis shorter than this say nothing about its position.
constexpr double MIN_ACROSS = tol::LINEAR;
// Torus radii beyond this many times the samples' extent are not taken.
constexpr double MAX_TORUS_REACH = 20.0;
// Cone slopes (radius change per axial length) below this are cylinders.
constexpr double MIN_SLOPE = tol::LINEAR;

void add_outer(Mat3& m, Vec3 a) {
  const double v[3] = {a.x, a.y, a.z};
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) m[i][j] += v[i] * v[j];
}

Vec3 mean_of(std::span<const Vec3> points) {
  Vec3 sum;
  for (const Vec3 p : points) sum += p;
  return sum / static_cast<double>(points.size());
}

double det3(const Mat3& m) {
  return m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) - m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
         m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
}

// Least-squares sphere: the centre offset a from the mean solves (2 Σ u uᵀ) a = Σ |u|² u.
std::optional<Surface> fit_sphere(std::span<const Vec3> points) {
  const Vec3 m = mean_of(points);
  Mat3 a{};
  Vec3 b;
  double sq = 0.0;
  for (const Vec3 p : points) {
    const Vec3 u = p - m;
    add_outer(a, u);
    b += u * u.dot(u);
    sq += u.dot(u);
  }
  for (auto& row : a)
    for (double& x : row) x *= 2.0;
  const double det = det3(a);
  if (!(std::abs(det) >= tol::DIVISOR_FLOOR)) return std::nullopt;
  // Cramer's rule: column k replaced by b.
  const double rhs[3] = {b.x, b.y, b.z};
  double c[3];
  for (int k = 0; k < 3; ++k) {
    Mat3 ak = a;
    for (int i = 0; i < 3; ++i) ak[i][k] = rhs[i];
    c[k] = det3(ak) / det;
  }
  const Vec3 off{c[0], c[1], c[2]};
  const double r2 = sq / static_cast<double>(points.size()) + off.dot(off);
  if (!(r2 > 0.0)) return std::nullopt;
  return Surface::Sphere{Frame::new_(m + off, off.any_perp(), -off), std::sqrt(r2)};
}

// The torus whose tube has the principal curvature κ: the tube's centres p + n/κ lie on the spine circle, whose
// plane and circle give the axis, centre and major radius.
std::optional<Surface> torus_of_curvature(double kappa, std::span<const Vec3> points,
                                          std::span<const std::optional<Vec3>> normals) {
  if (!(std::abs(kappa) > tol::DIVISOR_FLOOR)) return std::nullopt;
  std::vector<Vec3> spine;
  for (std::size_t i = 0; i < points.size() && i < normals.size(); ++i)
    if (normals[i]) spine.push_back(points[i] + *normals[i] / kappa);
  if (spine.size() < MIN_NORMALS) return std::nullopt;
  const Frame pf = fit_plane(spine).as<Surface::Plane>()->f;
  const auto circle = detail::plane_circle(spine, pf);
  if (!circle || !(circle->second > tol::LINEAR)) return std::nullopt;
  // A nearly flat saddle fits a torus of huge radii as well as any; such a face is left freeform.
  const math::BBox box = math::BBox::of_points(points);
  const double reach = MAX_TORUS_REACH * (box.max - box.min).length();
  if (!(circle->second <= reach && 1.0 / std::abs(kappa) <= reach)) return std::nullopt;
  return Surface::Torus{Frame::new_(circle->first, pf.z, pf.x), circle->second, 1.0 / std::abs(kappa)};
}

// Tori through the samples, one per principal curvature at the middle sample (uv its parameters); the tube's is
// the same at every sample.
std::array<std::optional<Surface>, 2> fit_torus(const geom::nurbs::surface::NurbsSurface& s, Vec2 uv,
                                                std::span<const Vec3> points,
                                                std::span<const std::optional<Vec3>> normals) {
  const auto d = s.derivs_n(2, uv.x, uv.y);
  const Vec3 su = d[1][0], sv = d[0][1];
  const Vec3 cross = su.cross(sv);
  if (!(cross.length() > tol::DIVISOR_FLOOR)) return {};
  const Vec3 n = cross.unit();
  const double e = su.dot(su), f = su.dot(sv), g = sv.dot(sv);
  const double l = d[2][0].dot(n), m = d[1][1].dot(n), nn = d[0][2].dot(n);
  const double den = e * g - f * f;
  const double k = (l * nn - m * m) / den, h = (e * nn - 2.0 * f * m + g * l) / (2.0 * den);
  const double root = std::sqrt(std::max(h * h - k, 0.0));
  return {torus_of_curvature(h + root, points, normals), torus_of_curvature(h - root, points, normals)};
}

double deviation(const Surface& s, std::span<const Vec3> points) {
  double worst = 0.0;
  for (const Vec3 p : points) {
    const double d = std::abs(s.sdf(p));
    if (!(d <= worst)) worst = d;  // NaN sticks
  }
  return worst;
}

}  // namespace

Eigen sym_eigen(const Mat3& m) {
  Mat3 a = m;
  Mat3 v{{{1.0, 0.0, 0.0}, {0.0, 1.0, 0.0}, {0.0, 0.0, 1.0}}};
  constexpr int PAIRS[3][2] = {{0, 1}, {0, 2}, {1, 2}};
  for (int sweep = 0; sweep < JACOBI_SWEEPS; ++sweep) {
    for (const auto& [p, q] : PAIRS) {
      if (!(std::abs(a[p][q]) > tol::DIVISOR_FLOOR)) continue;
      const double theta = (a[q][q] - a[p][p]) / (2.0 * a[p][q]);
      // sign(0) is +1: a pair with equal diagonal entries still turns by 45°.
      const double sign = theta < 0.0 ? -1.0 : 1.0;
      const double t = sign / (std::abs(theta) + std::sqrt(theta * theta + 1.0));
      const double c = 1.0 / std::sqrt(t * t + 1.0);
      const double s = t * c;
      for (int j = 0; j < 3; ++j) {
        const double ajp = a[j][p], ajq = a[j][q];
        a[j][p] = c * ajp - s * ajq;
        a[j][q] = s * ajp + c * ajq;
      }
      for (int j = 0; j < 3; ++j) {
        const double apj = a[p][j], aqj = a[q][j];
        a[p][j] = c * apj - s * aqj;
        a[q][j] = s * apj + c * aqj;
      }
      for (int j = 0; j < 3; ++j) {
        const double vjp = v[j][p], vjq = v[j][q];
        v[j][p] = c * vjp - s * vjq;
        v[j][q] = s * vjp + c * vjq;
      }
    }
  }
  std::array<int, 3> order{0, 1, 2};
  std::stable_sort(order.begin(), order.end(), [&](int i, int j) { return base::total_less(a[i][i], a[j][j]); });
  Eigen out;
  for (int k = 0; k < 3; ++k) {
    const int i = order[k];
    out.values[k] = a[i][i];
    out.vectors[k] = {v[0][i], v[1][i], v[2][i]};
  }
  return out;
}

Surface fit_plane(std::span<const Vec3> points) {
  const Vec3 c = mean_of(points);
  Mat3 scatter{};
  for (const Vec3 p : points) add_outer(scatter, p - c);
  const Vec3 z = sym_eigen(scatter).vectors[0];
  return Surface::Plane{Frame::new_(c, z, z.any_perp())};
}

std::optional<Surface> fit_revolution(std::span<const Vec3> points, std::span<const std::optional<Vec3>> normals,
                                      bool cylinder) {
  const std::size_t n = std::min(points.size(), normals.size());
  std::size_t with_normal = 0;
  Vec3 normal_sum;
  for (std::size_t i = 0; i < n; ++i)
    if (normals[i]) {
      ++with_normal;
      normal_sum += *normals[i];
    }
  if (with_normal < MIN_NORMALS) return std::nullopt;

  // Cylinder normals are perpendicular to the axis, cone normals at a fixed angle to it: either way the
  // axis is the direction in which the normals (about the origin or their mean) spread least.
  const Vec3 about = cylinder ? Vec3{} : normal_sum / static_cast<double>(with_normal);
  Mat3 scatter{};
  for (std::size_t i = 0; i < n; ++i)
    if (normals[i]) add_outer(scatter, *normals[i] - about);
  const Vec3 d = sym_eigen(scatter).vectors[0];
  const Vec3 e1 = d.any_perp();
  const Vec3 e2 = d.cross(e1).unit();

  // The axis point across d: every normal line, projected onto (e1, e2), passes through it.
  double m00 = 0.0, m01 = 0.0, m11 = 0.0, r0 = 0.0, r1 = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    if (!normals[i]) continue;
    Vec2 m{normals[i]->dot(e1), normals[i]->dot(e2)};
    const double len = m.length();
    if (!(len > MIN_ACROSS)) continue;
    m = m / len;
    const double p00 = 1.0 - m.x * m.x, p01 = -m.x * m.y, p11 = 1.0 - m.y * m.y;
    const Vec2 q{points[i].dot(e1), points[i].dot(e2)};
    m00 += p00;
    m01 += p01;
    m11 += p11;
    r0 += p00 * q.x + p01 * q.y;
    r1 += p01 * q.x + p11 * q.y;
  }
  const double det = m00 * m11 - m01 * m01;
  if (!(std::abs(det) > tol::DIVISOR_FLOOR)) return std::nullopt;
  const double c1 = (r0 * m11 - r1 * m01) / det;
  const double c2 = (r1 * m00 - r0 * m01) / det;
  double h = 0.0;
  for (const Vec3 p : points) h += p.dot(d);
  const double count = static_cast<double>(points.size());
  const Vec3 axis_point = c1 * e1 + c2 * e2 + (h / count) * d;

  double sz = 0.0, sr = 0.0, szr = 0.0, szz = 0.0;
  for (const Vec3 p : points) {
    const Vec3 w = p - axis_point;
    const double z = w.dot(d);
    const double rho = (w - z * d).length();
    sz += z;
    sr += rho;
    szr += z * rho;
    szz += z * z;
  }
  double k = 0.0;
  if (!cylinder) {
    const double den = szz - sz * sz / count;
    if (den > tol::DIVISOR_FLOOR) k = (szr - sz * sr / count) / den;
  }
  const double r = (sr - k * sz) / count;
  const Vec3 hint = mean_of(points) - axis_point;
  if (cylinder) {
    if (!(r > 0.0)) return std::nullopt;
    return Surface::Cylinder{Frame::new_(axis_point, d, hint), r};
  }
  if (!(std::abs(k) >= MIN_SLOPE) || !(r > 0.0)) return std::nullopt;
  return Surface::Cone{Frame::new_(axis_point, k > 0.0 ? d : -d, hint), r, std::atan(std::abs(k))};
}

std::optional<AnalyticFit> best_fit(const topo::Solid& solid, std::size_t face) {
  return detail::fit_face(solid, face, topo::facepoly::face_bbox(solid, face));
}

namespace detail {

std::optional<std::pair<Vec3, double>> plane_circle(std::span<const Vec3> points, const Frame& pf) {
  std::vector<Vec2> u(points.size());
  Vec2 centroid;
  for (std::size_t k = 0; k < points.size(); ++k) {
    u[k] = {(points[k] - pf.o).dot(pf.x), (points[k] - pf.o).dot(pf.y)};
    centroid = centroid + u[k];
  }
  centroid = centroid / static_cast<double>(u.size());
  // Σ u uᵀ · a = ½ Σ |u|² u about the centroid.
  double sxx = 0.0, syy = 0.0, sxy = 0.0, bx = 0.0, by = 0.0, sq = 0.0;
  for (auto& q : u) {
    q = q - centroid;
    const double l2 = q.dot(q);
    sxx += q.x * q.x;
    syy += q.y * q.y;
    sxy += q.x * q.y;
    bx += l2 * q.x;
    by += l2 * q.y;
    sq += l2;
  }
  const double det = sxx * syy - sxy * sxy;
  if (!(std::abs(2.0 * det) > tol::DIVISOR_FLOOR)) return std::nullopt;
  const Vec2 a{0.5 * (bx * syy - by * sxy) / det, 0.5 * (by * sxx - bx * sxy) / det};
  const double r2 = sq / static_cast<double>(u.size()) + a.dot(a);
  if (!(r2 > 0.0)) return std::nullopt;
  return std::pair{pf.o + (centroid.x + a.x) * pf.x + (centroid.y + a.y) * pf.y, std::sqrt(r2)};
}

double tolerance_of_box(const math::BBox& box) {
  return box.is_empty() ? tol::LINEAR : std::max(BOX_TOL_RATIO * (box.max - box.min).length(), tol::LINEAR);
}

std::optional<AnalyticFit> fit_face(const topo::Solid& solid, std::size_t f, const math::BBox& box,
                                    topo::facepoly::SampleMemo* memo) {
  const topo::Face& face = solid.face(f);
  const auto* nurbs = face.surface.as<Surface::Nurbs>();
  if (!nurbs) return std::nullopt;
  const auto& s = *nurbs->s;
  const auto fp = topo::facepoly::FacePoly::of_loops(solid, face, face.loops, tolerance_of_box(box), memo);
  double umin = INFINITY, umax = -INFINITY, vmin = INFINITY, vmax = -INFINITY;
  for (const auto& loop : fp.loops)
    for (const Vec2 q : loop) {
      umin = std::min(umin, q.x);
      umax = std::max(umax, q.x);
      vmin = std::min(vmin, q.y);
      vmax = std::max(vmax, q.y);
    }
  std::vector<Vec3> points;
  std::vector<std::optional<Vec3>> normals;
  std::vector<Vec2> params;
  points.reserve(GRID * GRID);
  params.reserve(GRID * GRID);
  normals.reserve(GRID * GRID);
  // The even-odd test of contains_uv, from each grid row's crossings.
  std::array<std::vector<double>, GRID> rows;
  std::array<double, GRID> vs;
  for (int j = 0; j < GRID; ++j) vs[j] = vmin + (vmax - vmin) * static_cast<double>(j) / (GRID - 1);
  fp.rows_crossings(vs, rows);
  for (int i = 0; i < GRID; ++i) {
    const double u = umin + (umax - umin) * static_cast<double>(i) / (GRID - 1);
    for (int j = 0; j < GRID; ++j) {
      const double v = vmin + (vmax - vmin) * static_cast<double>(j) / (GRID - 1);
      if (std::count_if(rows[j].begin(), rows[j].end(), [&](double x) { return u < x; }) % 2 == 0) continue;
      points.push_back(s.eval(u, v));
      normals.push_back(s.normal(u, v));
      params.push_back({u, v});
    }
  }
  if (points.size() < MIN_SAMPLES) return std::nullopt;

  std::optional<AnalyticFit> best;
  const auto consider = [&](std::optional<Surface> candidate, std::uint8_t kind) {
    if (!candidate) return false;
    const double dev = deviation(*candidate, points);
    if (std::isnan(dev)) return false;  // a fit placed at NaN measures nothing
    if (!best || dev < best->deviation) best = AnalyticFit{std::move(*candidate), dev, kind};
    return dev <= EXACT_FIT;
  };
  if (consider(fit_plane(points), 0)) return best;
  if (consider(fit_revolution(points, normals, true), 1)) return best;
  if (consider(fit_revolution(points, normals, false), 2)) return best;
  if (consider(fit_sphere(points), 3)) return best;
  for (auto& torus : fit_torus(s, params[params.size() / 2], points, normals))
    if (consider(std::move(torus), 4)) return best;
  return best;
}

}  // namespace detail

}  // namespace cadkernel::ops::analytic
