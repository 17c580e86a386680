// Marching: tracing the intersection curves of any two surfaces from seed points inside a box, with a
// step that adapts to the turning of the curve.
#include <algorithm>
#include <cmath>
#include <optional>
#include <span>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/tolerance.hpp"
#include "consts.hpp"
#include "common.hpp"

namespace cadkernel::geom::intersect {

using curve::Curve;
using math::BBox;
using math::Vec3;
using surface::Surface;

namespace {

constexpr double SEED_NUDGE = 0.01;      // seed perturbation, a fraction of the box diagonal
constexpr double SAME_CURVE = 0.002;     // a seed this near (× diagonal) to a found curve is on it
constexpr double MIN_TANGENT = 1e-7;     // crossed unit gradients (a sine) shorter than this: the surfaces touch
constexpr double FIRST_STEP = 0.25;      // initial step, a fraction of the full step
constexpr double MIN_STEP = 1e-5;        // smallest step, a fraction of the full step
constexpr double GROW = 1.5;             // step growth after an accepted point
constexpr double SHORT_CHORD = 0.3;      // accepted chord length range, in steps
constexpr double LONG_CHORD = 2.0;
constexpr double BISECTOR_SLACK = 0.001; // allowed deviation from the tangent bisector beyond the turn
constexpr double CLOSE_RADIUS = 1.5;     // closing distance to the start, in steps
constexpr double CLOSE_ARC = 3.0;        // arc length, in steps, before a loop may close
constexpr int MAX_STEPS = 20000;
constexpr double STOP_REACH = 0.05;    // a step passing this near (in steps) to a touching point ends there
constexpr double BRANCH_RADIUS = 0.1;  // probe circle around a touching point, in full steps
constexpr int BRANCH_SAMPLES = 64;     // probe directions over half a turn
constexpr int BRANCH_BISECTIONS = 40;

bool strictly_inside(const BBox& b, Vec3 p) {
  return p.x > b.min.x && p.x < b.max.x && p.y > b.min.y && p.y < b.max.y && p.z > b.min.z && p.z < b.max.z;
}

bool within_grown(const BBox& b, Vec3 p, double g) {
  return p.x >= b.min.x - g && p.x <= b.max.x + g && p.y >= b.min.y - g && p.y <= b.max.y + g &&
         p.z >= b.min.z - g && p.z <= b.max.z + g;
}

// The unit direction of the intersection at p, or none where a gradient is missing or they are parallel.
std::optional<Vec3> tangent_at(const Surface& a, const Surface& b, Vec3 p) {
  const auto ga = a.grad(p);
  if (!ga) return std::nullopt;
  const auto gb = b.grad(p);
  if (!gb) return std::nullopt;
  const Vec3 t = ga->cross(*gb);
  const double len = t.length();
  if (!(len > MIN_TANGENT)) return std::nullopt;
  return t / len;
}

// Distance from u to the segment [p, q].
double to_segment(Vec3 u, Vec3 p, Vec3 q) {
  const Vec3 d = q - p;
  const double len2 = d.dot(d);
  const double s = len2 > 0.0 ? std::clamp((u - p).dot(d) / len2, 0.0, 1.0) : 0.0;
  return u.distance(p + d * s);
}

// trace, ending at the first of the stops that a step passes (the stop becomes the last point).
Trace trace_until(const Surface& a, const Surface& b, Vec3 p0, Vec3 t0, const BBox& box, double step,
                  std::span<const Vec3> stops);

}  // namespace

Trace trace(const Surface& a, const Surface& b, Vec3 p0, Vec3 t0, const BBox& box, double step) {
  return trace_until(a, b, p0, t0, box, step, {});
}

namespace {

Trace trace_until(const Surface& a, const Surface& b, Vec3 p0, Vec3 t0, const BBox& box, double step,
                  std::span<const Vec3> stops) {
  Trace out{{p0}, false};
  Vec3 p = p0;
  Vec3 t = t0;
  double h = FIRST_STEP * step;
  const double h_min = MIN_STEP * step;
  double arc = 0.0;
  for (int round = 0; round < MAX_STEPS; ++round) {
    if (h < h_min) return out;
    Vec3 q;
    Vec3 tq;
    double chord = 0.0;
    for (;;) {
      bool ok = false;
      if (const auto proj = surface::project_to_intersection(a, b, p + t * h)) {
        q = *proj;
        if (const auto tn = tangent_at(a, b, q)) {
          tq = tn->dot(t) < 0.0 ? -*tn : *tn;
          const double cos_turn = t.dot(tq);
          const Vec3 dq = q - p;
          chord = dq.length();
          if (cos_turn >= k::COS_4_DEG && chord > SHORT_CHORD * h && chord < LONG_CHORD * h && t.dot(dq) > 0.0) {
            const Vec3 bis = (t + tq).unit();
            const double dev = dq.cross(bis).length() / chord;
            ok = dev <= std::acos(std::min(cos_turn, 1.0)) + BISECTOR_SLACK + tol::SECOND / chord;
          }
        }
      }
      if (ok) break;
      h *= 0.5;
      if (h < h_min) return out;
    }
    arc += chord;
    const double reach = STOP_REACH * h + tol::SECOND;
    if (const auto hit = std::find_if(stops.begin(), stops.end(), [&](Vec3 u) { return to_segment(u, p, q) < reach; });
        hit != stops.end() && hit->distance(p0) > reach) {
      out.points.push_back(*hit);
      return out;
    }
    if (out.points.size() >= 4 && q.distance(p0) < CLOSE_RADIUS * h && arc > CLOSE_ARC * h &&
        t.dot(p0 - p) > 0.0) {
      out.closed = true;
      return out;
    }
    out.points.push_back(q);
    if (!strictly_inside(box, q)) return out;
    p = q;
    t = tq;
    h = std::min(GROW * h, step);
  }
  return out;
}

// Where the surfaces touch at t (common normal n), the directions in which their intersection leaves t: the
// sign changes, around t in its tangent plane, of the difference of their heights over it.
std::vector<Vec3> branches(const Surface& a, const Surface& b, Vec3 t, Vec3 n, bool same_side, double r) {
  const Vec3 e1 = n.any_perp().unit();
  const Vec3 e2 = n.cross(e1);
  const auto dir = [&](double phi) { return e1 * std::cos(phi) + e2 * std::sin(phi); };
  const auto gap = [&](double phi) {
    const Vec3 q = t + dir(phi) * r;
    return same_side ? a.sdf(q) - b.sdf(q) : a.sdf(q) + b.sdf(q);
  };
  std::vector<Vec3> out;
  double lo = 0.0, g_lo = gap(lo);
  for (int k = 1; k <= BRANCH_SAMPLES; ++k) {
    double hi = k::PI * k / BRANCH_SAMPLES;
    const double g_hi = gap(hi);
    if ((g_lo < 0.0) != (g_hi < 0.0)) {
      double x0 = lo, g0 = g_lo, x1 = hi;
      for (int it = 0; it < BRANCH_BISECTIONS; ++it) {
        const double m = 0.5 * (x0 + x1);
        const double gm = gap(m);
        if ((gm < 0.0) == (g0 < 0.0)) {
          x0 = m;
          g0 = gm;
        } else {
          x1 = m;
        }
      }
      out.push_back(dir(0.5 * (x0 + x1)));
      out.push_back(-dir(0.5 * (x0 + x1)));
    }
    lo = hi;
    g_lo = g_hi;
  }
  return out;
}

}  // namespace

std::vector<Curve> march(const Surface& a, const Surface& b, std::span<const Vec3> seeds, const BBox& box) {
  const double diag = box_scale(box);
  const double step = diag / k::STEPS_PER_DIAGONAL;
  const double nudge = SEED_NUDGE * diag;
  const Vec3 offsets[] = {{0, 0, 0},      {nudge, 0, 0}, {-nudge, 0, 0}, {0, nudge, 0},
                          {0, -nudge, 0}, {0, 0, nudge}, {0, 0, -nudge}};
  std::vector<Curve> curves;
  const auto known = [&](Vec3 p) {
    return std::any_of(curves.begin(), curves.end(),
                       [&](const Curve& c) { return c.eval(c.param_of(p)).distance(p) < SAME_CURVE * diag; });
  };
  // Seeds where two cones, or a cone and a cylinder, touch (on both, normals parallel) are where branches of
  // their intersection may cross: every branch is traced from there on its own, and every trace ends when it
  // reaches one. Other pairs are traced through such points as they come.
  std::vector<Vec3> touches;
  const auto ruled = [](const Surface& s) { return s.as<Surface::Cone>() || s.as<Surface::Cylinder>(); };
  const bool cones = (a.as<Surface::Cone>() || b.as<Surface::Cone>()) && ruled(a) && ruled(b);
  for (const Vec3 s : seeds) {
    if (!cones) break;
    if (!(std::abs(a.sdf(s)) < tol::LINEAR && std::abs(b.sdf(s)) < tol::LINEAR) || !within_grown(box, s, step))
      continue;
    if (!a.grad(s) || !b.grad(s) || tangent_at(a, b, s)) continue;
    if (std::none_of(touches.begin(), touches.end(), [&](Vec3 u) { return u.distance(s) < tol::SECOND; }))
      touches.push_back(s);
  }
  for (const Vec3 t : touches) {
    const Vec3 n = *a.grad(t);
    for (const Vec3 d : branches(a, b, t, n, n.dot(*b.grad(t)) > 0.0, BRANCH_RADIUS * step)) {
      const auto start = surface::project_to_intersection(a, b, t + d * (BRANCH_RADIUS * step));
      if (!start || known(*start)) continue;
      const auto tan = tangent_at(a, b, *start);
      if (!tan) continue;
      Trace out = trace_until(a, b, *start, tan->dot(d) < 0.0 ? -*tan : *tan, box, step, touches);
      out.points.insert(out.points.begin(), t);
      curves.push_back(poly_on(std::move(out.points), false, a, b));
    }
  }
  for (const Vec3 s : seeds) {
    std::optional<Vec3> start;
    for (const Vec3 off : offsets) {
      start = surface::project_to_intersection(a, b, s + off);
      if (start) break;
    }
    if (!start) continue;
    const Vec3 p = *start;
    if (!within_grown(box, p, step)) continue;
    if (known(p)) continue;
    const auto t = tangent_at(a, b, p);
    if (!t) continue;
    Trace fwd = trace_until(a, b, p, *t, box, step, touches);
    std::vector<Vec3> pts;
    if (fwd.closed) {
      pts = std::move(fwd.points);
    } else {
      const Trace back = trace_until(a, b, p, -*t, box, step, touches);
      pts.reserve(back.points.size() + fwd.points.size() - 1);
      pts.assign(back.points.rbegin(), back.points.rend() - 1);
      pts.insert(pts.end(), fwd.points.begin(), fwd.points.end());
    }
    if (pts.size() > 1) curves.push_back(poly_on(std::move(pts), fwd.closed, a, b));
  }
  return curves;
}

}  // namespace cadkernel::geom::intersect
