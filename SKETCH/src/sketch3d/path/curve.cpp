// 3D sketch curves in space: sweep angle, length, flattening, end frames, reversal and the exact B-spline.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/panic.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/sketch3d/path.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::path {

namespace {

// Largest sweep of one piece in to_nurbs, which keeps the middle weight cos(delta / 2) at about
// 0.707 or more.
constexpr double QUARTER_TURN = 1.5707963267948966;
// Most segments one arc flattens to: a full turn of radius 1e12 at 0.01 would ask for 2e7.
constexpr double MAX_ARC_SEGMENTS = 65536.0;

// Five-point Gauss–Legendre rule on [-1, 1].
constexpr std::array<double, 5> GAUSS_NODES = {0.0, -0.538469310105683, 0.538469310105683, -0.906179845938664,
                                               0.906179845938664};
// In the same order as the nodes. The weights add up to 2, the width of [-1, 1], hence the factor
// h in spline_length.
constexpr std::array<double, 5> GAUSS_WEIGHTS = {0.568888888888889, 0.478628670499366, 0.478628670499366,
                                                 0.236926885056189, 0.236926885056189};

// Integrates the speed |c'| numerically, knot span by knot span, so no piece straddles a knot,
// where the derivatives may jump.
double spline_length(const Curve3::Spline& s) {
  double total = 0.0;
  for (std::size_t i = 0; i + 1 < s.knots.size(); ++i) {
    const double a = s.knots[i], b = s.knots[i + 1];
    // Repeated knots form spans of zero width, which add no length.
    if (!(a < b)) continue;
    // Each span is cut into four pieces of width q and half width h: the span from 0 to 1 has q
    // 0.25, h 0.125 and midpoints 0.125, 0.375, 0.625 and 0.875.
    const double q = (b - a) * 0.25, h = q * 0.5;
    for (int j = 0; j < 4; ++j) {
      const double m = a + q * j + h;
      double sum = 0.0;
      for (std::size_t g = 0; g < GAUSS_NODES.size(); ++g)
        sum += GAUSS_WEIGHTS[g] * norm3(std::get<1>(s.derivatives(m + h * GAUSS_NODES[g])));
      total += h * sum;
    }
  }
  return total;
}

// û, ŵ and the radius of an arc's plane frame: û towards the start, ŵ = n̂ × û.
struct ArcFrame {
  Vec3 u;
  Vec3 w;
  double r = 0.0;
};

// In this frame the point at angle phi from the start is centre + r (u cos phi + w sin phi), with
// phi growing counterclockwise about the normal. flatten and to_nurbs both build on it.
ArcFrame arc_frame(const Curve3::Arc& a) {
  const Vec3 u = unit3(a.start - a.centre);
  return {u, unit3(a.normal).cross(u), norm3(a.start - a.centre)};
}

// Curvature (c″ − t(c″·t)) / |c′|², or zero when |c′|² is zero.
Vec3 curvature_of(Vec3 first, Vec3 second, Vec3 tangent) {
  const double speed2 = first.dot(first);
  // Written as a negation so that NaN also ends here.
  if (!(speed2 > 0.0)) return {};
  return (second - tangent * second.dot(tangent)) / speed2;
}

}  // namespace

// Angle from start to end, counterclockwise about the normal, above 0 and up to a full turn. An
// end a quarter turn clockwise gives -pi/2 from atan2 and comes out as 3 pi/2; equal start and end
// give a full turn, not zero.
double Curve3::sweep(const Vec3& centre, const Vec3& start, const Vec3& end, const Vec3& normal) {
  const Vec3 n = unit3(normal), u = start - centre, v = end - centre;
  const double theta = std::atan2(n.dot(u.cross(v)), u.dot(v));
  return theta > 0.0 ? theta : theta + FULL_TURN;
}

double Curve3::length() const {
  if (const auto* l = std::get_if<Line>(&kind)) return norm3(l->end - l->start);
  if (const auto* a = std::get_if<Arc>(&kind)) return norm3(a->start - a->centre) * sweep(a->centre, a->start, a->end, a->normal);
  return spline_length(std::get<Spline>(kind));
}

std::vector<Vec3> Curve3::flatten(double tolerance) const {
  if (const auto* l = std::get_if<Line>(&kind)) return {l->start, l->end};
  if (const auto* sp = std::get_if<Spline>(&kind)) return sp->flatten(tolerance);
  const Arc& a = std::get<Arc>(kind);
  const ArcFrame f = arc_frame(a);
  const double theta = sweep(a.centre, a.start, a.end, a.normal);
  // Alpha is the half angle at which a chord strays from the arc by the tolerance, so one segment
  // may span 2 alpha. Radius 1 and tolerance 0.01 give alpha about 0.1415 and 23 segments for a
  // full turn. The cap at 1 covers a tolerance larger than the radius.
  const double alpha = std::acos(1.0 - std::min(tolerance / f.r, 1.0));
  // The small floor avoids dividing by zero when the tolerance is 0; the segment limit then takes
  // over.
  double count = std::max(std::ceil(theta / std::max(2.0 * alpha, 2.220446049250313e-16)), 1.0);
  // Also catches NaN from a NaN tolerance or position.
  if (!(count <= MAX_ARC_SEGMENTS)) count = MAX_ARC_SEGMENTS;
  const auto s = static_cast<std::size_t>(count);
  std::vector<Vec3> out;
  out.reserve(s + 1);
  out.push_back(a.start);
  for (std::size_t i = 1; i < s; ++i) {
    const double phi = theta * static_cast<double>(i) / count;
    out.push_back(a.centre + f.r * (f.u * std::cos(phi) + f.w * std::sin(phi)));
  }
  // Both ends are the stored points, not computed ones, so neighbouring curves meet without
  // rounding gaps.
  out.push_back(a.end);
  return out;
}

// The tangent points along the travel at both ends. The curvature is a vector towards the centre
// of bending with length 1/radius, and zero for a line.
EndFrame Curve3::frame_at(bool at_end) const {
  if (const auto* l = std::get_if<Line>(&kind)) return {unit3(l->end - l->start), {}};
  if (const auto* a = std::get_if<Arc>(&kind)) {
    const Vec3 p = at_end ? a->end : a->start, d = p - a->centre;
    const double d2 = d.dot(d);
    // Dividing the vector to the centre by the squared radius leaves length 1/r: radius 2 gives
    // 0.5.
    return {unit3(unit3(a->normal).cross(d)), d2 > 0.0 ? (a->centre - p) / d2 : Vec3{}};
  }
  const Spline& s = std::get<Spline>(kind);
  if (s.knots.empty()) return {};
  const auto [point, first, second] = s.derivatives(at_end ? s.knots.back() : s.knots.front());
  const Vec3 tangent = unit3(first);
  return {tangent, curvature_of(first, second, tangent)};
}

Curve3 Curve3::reversed() const {
  if (const auto* l = std::get_if<Line>(&kind)) return Line{l->end, l->start};
  // The normal flips along with the ends. Swapping the ends alone would select the rest of the
  // circle, turning a quarter turn into three quarters.
  if (const auto* a = std::get_if<Arc>(&kind)) return Arc{a->centre, a->end, a->start, a->normal * -1.0};
  return std::get<Spline>(kind).reversed();
}

// Exact, not an approximation: a line becomes degree 1, and an arc a rational quadratic with one
// piece per quarter turn or part of it. A sweep of pi gives 2 pieces, 5 points, middle weights of
// about 0.707 and knots 0, 0, 0, 0.5, 0.5, 1, 1, 1.
spline::BSplineN<Vec3> Curve3::to_nurbs() const {
  if (const auto* sp = std::get_if<Spline>(&kind)) return *sp;
  if (const auto* l = std::get_if<Line>(&kind)) return {{0.0, 0.0, 1.0, 1.0}, {l->start, l->end}, {}, 1};
  const Arc& a = std::get<Arc>(kind);
  const ArcFrame f = arc_frame(a);
  const double theta = sweep(a.centre, a.start, a.end, a.normal);
  const double pieces = std::max(std::ceil(theta / QUARTER_TURN), 1.0);
  // A NaN sweep gives one piece; its NaN weight is refused below.
  const std::size_t n = pieces <= 4.0 ? static_cast<std::size_t>(pieces) : 1;
  const double delta = theta / pieces, w = std::cos(delta / 2.0);
  const auto on_circle = [&](double phi, double radius) {
    return a.centre + radius * (f.u * std::cos(phi) + f.w * std::sin(phi));
  };
  std::vector<Vec3> points{a.start};
  std::vector<double> weights{1.0};
  std::vector<double> knots{0.0, 0.0, 0.0};
  for (std::size_t k = 0; k < n; ++k) {
    const double dk = static_cast<double>(k);
    // The middle control point lies off the circle, where the tangents at the two ends of the
    // piece meet, at distance r / cos(delta / 2).
    points.push_back(on_circle(delta * (dk + 0.5), f.r / w));
    points.push_back(k + 1 == n ? a.end : on_circle(delta * (dk + 1.0), f.r));
    weights.push_back(w);
    weights.push_back(1.0);
    // An inner knot appears twice, so the curve passes through the control point shared by two
    // pieces.
    if (k + 1 < n) knots.insert(knots.end(), 2, (dk + 1.0) / static_cast<double>(n));
  }
  knots.insert(knots.end(), 3, 1.0);
  auto out = spline::BSplineN<Vec3>::rational(2, std::move(knots), std::move(points), std::move(weights));
  if (!out) base::panic("arc conversion to a B-spline failed: " + out.error());
  return *std::move(out);
}

// Takes the frame leaving one curve and the frame entering the next, both along the travel.
// Directions are compared first, since curvature matters only when they agree.
Joint joint_between(const EndFrame& a, const EndFrame& b) {
  constexpr double agree = 1e-6;  // tangent difference and relative curvature difference
  if (norm3(a.tangent - b.tangent) > agree) return Joint::Corner;
  const double ca = norm3(a.curvature), cb = norm3(b.curvature);
  // The added constant keeps two near-zero curvatures equal, so two lines in one direction are
  // Smooth. A line running into an arc of radius 10 differs by 0.1 and is Tangent.
  if (norm3(a.curvature - b.curvature) > agree * std::max(ca, cb) + agree) return Joint::Tangent;
  return Joint::Smooth;
}

}  // namespace ombric_sketch::sketch3d::path

namespace ombric_sketch::sketch3d::model {

// Turns an entity's point ids into a curve with its own positions; empty when the entity or one of
// its points is missing, which path_curves takes as a reason to skip it.
std::optional<path::Curve3> Sketch3::curve(std::uint64_t id) const {
  const Entity3* e = entities.get(id);
  if (e == nullptr) return std::nullopt;
  if (std::holds_alternative<Entity3::Line>(e->kind)) {
    const auto l = line(id);
    if (!l) return std::nullopt;
    return path::Curve3::Line{l->first, l->second};
  }
  if (std::holds_alternative<Entity3::Arc>(e->kind)) {
    const auto a = arc(id);
    if (!a) return std::nullopt;
    return path::Curve3::Arc{a->centre, a->start, a->end, unit3(a->normal)};
  }
  auto s = spline(id);
  if (!s) return std::nullopt;
  return path::Curve3{*std::move(s)};
}

}  // namespace ombric_sketch::sketch3d::model
