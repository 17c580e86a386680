// Principal and normal curvatures of a NURBS patch at a grid of points, and the chord and plane stretch they ask.
#include "metric.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "limits.hpp"

namespace cadkernel::tess::metric {

using math::Vec3;

double circle_step(double rho, double chord, double angle) {
  if (!(rho > 0)) return angle;
  // 4·asin(sqrt(chord / (2·rho))) keeps its precision for short chords.
  return std::min(angle, 4 * std::asin(std::sqrt(std::min(chord / (2 * rho), 1.0))));
}

namespace {

// Parameters at which a direction is read: every knot break and the middle of every span, or evenly spaced
// ones when there are more than the grid allows.
std::vector<double> stations(const std::vector<double>& knots, double lo, double hi) {
  std::vector<double> breaks{lo};
  for (double k : knots)
    if (k > breaks.back() && k < hi) breaks.push_back(k);
  breaks.push_back(hi);
  std::vector<double> out;
  if (2 * breaks.size() - 1 > limits::METRIC_STATIONS) {
    const std::size_t n = limits::METRIC_STATIONS;
    for (std::size_t i = 0; i < n; ++i) out.push_back(lo + (hi - lo) * static_cast<double>(i) / static_cast<double>(n - 1));
    return out;
  }
  for (std::size_t i = 0; i + 1 < breaks.size(); ++i) out.push_back(breaks[i]), out.push_back((breaks[i] + breaks[i + 1]) / 2);
  out.push_back(hi);
  return out;
}

// The arc length of the longest step along a normal section of curvature k that keeps chord and angle;
// unbounded where it does not bend.
double step_length(double k, double chord, double angle) {
  if (!(k > 0)) return INFINITY;
  return circle_step(1 / k, chord, angle) / k;
}

}  // namespace

FaceSteps nurbs_steps(const geom::nurbs::surface::NurbsSurface& s, TessParams params) {
  FaceSteps out{params.chord, 1.0, 1.0};
  const double chord = params.chord, angle = params.angle;
  const auto d = s.domain();
  const auto us = stations(s.knots_u(), d.u.first, d.u.second);
  const auto vs = stations(s.knots_v(), d.v.first, d.v.second);
  const double span_u = d.u.second - d.u.first, span_v = d.v.second - d.v.first;
  // Per point: the principal curvatures' sizes k1 >= k2 and the normal curvatures along u and v.
  struct Bend {
    double k1, k2, ku, kv;
  };
  std::vector<Bend> bends;
  bends.reserve(us.size() * vs.size());
  math::BBox box = math::BBox::empty();
  // The derivatives at every point, and the longest reach of each derivative over the patch.
  std::vector<geom::nurbs::surface::DerivTable> tables;
  tables.reserve(us.size() * vs.size());
  double widest_u = 0.0, widest_v = 0.0;
  for (double u : us)
    for (double v : vs) {
      tables.push_back(s.derivs_n(2, u, v));
      const auto& t = tables.back();
      box.grow(t[0][0]);
      widest_u = std::fmax(widest_u, t[1][0].dot(t[1][0]) * span_u * span_u);
      widest_v = std::fmax(widest_v, t[0][1].dot(t[0][1]) * span_v * span_v);
    }
  for (const auto& t : tables) {
    const Vec3 su = t[1][0], sv = t[0][1];
    const double e = su.dot(su), f = su.dot(sv), g = sv.dot(sv);
    const double det = e * g - f * f;
    const Vec3 n = su.cross(sv);
    // Where the plane of the derivatives collapses (a pole or a cusp) the curvatures are not told. Beside a
    // cusp (a tube pinched against an edge along its side) the surface bends without bound in a strip that
    // refinement meets where it lies; read into the whole patch's chord it would mesh all of it that fine.
    // So is a point where one derivative vanishes (a pinched corner), told by the derivatives' lengths over
    // the patch's parameter ranges, and one where a side of the patch shrinks to a point (an apex, or the tip
    // of a crease where a rolled round runs out): there a derivative is far shorter than it is elsewhere on
    // the patch, and the round's radius shrinks to nothing, so that its bend holds over no step at all.
    const double reach_u = e * span_u * span_u, reach_v = g * span_v * span_v;
    if (!(det > limits::METRIC_SINGULAR * e * g) || !(n.length() > tol::DIVISOR_FLOOR) ||
        !(reach_u > limits::METRIC_DEGENERATE * reach_v && reach_v > limits::METRIC_DEGENERATE * reach_u) ||
        !(reach_u > limits::METRIC_PINCHED * widest_u && reach_v > limits::METRIC_PINCHED * widest_v))
      continue;
    const Vec3 unit = n / n.length();
    const double l = t[2][0].dot(unit), m = t[1][1].dot(unit), nn = t[0][2].dot(unit);
    const double h = (e * nn + g * l - 2 * f * m) / (2 * det), k = (l * nn - m * m) / det;
    const double root = std::sqrt(std::fmax(h * h - k, 0.0));
    bends.push_back({std::fabs(h) + root, std::fabs(std::fabs(h) - root), std::fabs(l) / e, std::fabs(nn) / g});
  }
  if (bends.empty()) return out;
  const double extent = (box.max - box.min).length();
  // A step along the lesser curvature sags by at most the chord, by what the angle lets it turn and by what
  // the patch's size lets it reach; the step across the greater is at most the angle's or the chord's.
  double capped = chord;
  for (const Bend& b : bends) {
    if (!(b.k1 > 0)) continue;
    const double sag = std::fmin(chord, std::fmin(angle * angle / (8 * b.k2), b.k2 * extent * extent / 8));
    const double across = std::fmin(angle / b.k1, std::sqrt(8 * chord / b.k1));
    if (sag > limits::TUBE_CHORD_SHARE * across) capped = std::fmin(capped, limits::TUBE_CHORD_SHARE * angle / b.k1);
  }
  if (!(capped < chord)) return out;
  out.chord = std::max(capped, tol::SECOND);
  if (capped < tol::SECOND) {
    // A tube: every point read bends round the same parameter, about as tightly as the tightest, and gently
    // along the other.
    double tightest = 0.0;
    for (const Bend& b : bends) tightest = std::fmax(tightest, b.k1);
    const bool round_u = bends.front().ku > bends.front().kv;
    bool tube = tightest > 0;
    for (const Bend& b : bends) {
      const double round = round_u ? b.ku : b.kv, along = round_u ? b.kv : b.ku;
      if (!(round >= limits::STRIP_TUBE_EVEN * tightest && along <= limits::STRIP_TUBE_ALONG * round)) tube = false;
    }
    if (tube) out.strip = true, out.around_u = round_u, out.tube = 1 / tightest;
  }
  double ku = 0.0, kv = 0.0;
  for (const Bend& b : bends) ku = std::fmax(ku, b.ku), kv = std::fmax(kv, b.kv);
  const double lu = step_length(ku, out.chord, angle), lv = step_length(kv, out.chord, angle);
  if (!(std::isfinite(lu) && std::isfinite(lv) && lu > 0 && lv > 0)) return out;
  const double ratio = std::fmin(std::fmax(lu, lv) / std::fmin(lu, lv), limits::METRIC_MAX_STRETCH);
  (lv < lu ? out.stretch_v : out.stretch_u) = ratio;
  return out;
}

}  // namespace cadkernel::tess::metric
