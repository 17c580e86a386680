// Framed sweeps whose path is one straight line or one circular arc, or a chain of them meeting tangentially,
// built exactly: along a line the profile is extruded, round an arc it is revolved about the arc's axis, which is
// what rotation-minimising frames do there. Sides are then planes, cylinders, cones, spheres and tori (or exact
// revolutions of splines) instead of skins fitted through stations.
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "sweep_path.hpp"

namespace cadkernel::ops::freeform {

using geom::nurbs::curve::NurbsCurve;
using math::Vec3;

namespace {

// Samples per knot span checked against the line or circle.
constexpr std::size_t EXACT_SAMPLES_PER_SPAN = 8;
// How far a sample may lie from the line or circle taken for the path.
constexpr double EXACT_PATH_GAP = 0.01 * tol::LINEAR;
// The profile's normal must lie this close (as a sine) to the path's start tangent.
constexpr double EXACT_TILT_SIN = 1e-10;

std::vector<double> path_samples(const NurbsCurve& path) {
  const auto breaks = NurbsCurve::breaks_in(path.knots, path.t0(), path.t1());
  std::vector<double> out;
  out.reserve((breaks.size() - 1) * EXACT_SAMPLES_PER_SPAN + 1);
  for (std::size_t k = 0; k + 1 < breaks.size(); ++k)
    for (std::size_t i = 0; i < EXACT_SAMPLES_PER_SPAN; ++i)
      out.push_back(breaks[k] + (breaks[k + 1] - breaks[k]) * static_cast<double>(i) /
                                    static_cast<double>(EXACT_SAMPLES_PER_SPAN));
  out.push_back(path.t1());
  return out;
}

// The length of a path that runs straight and forward from its start along unit t, else none.
std::optional<double> straight_run(const NurbsCurve& path, std::span<const double> ts, Vec3 t) {
  const Vec3 p0 = path.point(ts.front());
  double reach = 0.0;
  for (const double s : ts.subspan(1)) {
    const Vec3 d = path.point(s) - p0;
    const double along = d.dot(t);
    if (!(along > reach) || !((d - t * along).length() <= EXACT_PATH_GAP)) return std::nullopt;
    reach = along;
  }
  return reach;
}

struct ArcRun {
  Vec3 centre;
  // The unit axis the path turns about positively.
  Vec3 axis;
  double angle = 0.0;
};

// The circle through the path's start, with its start tangent t, and its middle point, when every sample lies on
// it and the path goes round it one way.
std::optional<ArcRun> arc_run(const NurbsCurve& path, std::span<const double> ts, Vec3 t) {
  const Vec3 p0 = path.point(ts.front());
  const Vec3 d = path.point(0.5 * (path.t0() + path.t1())) - p0;
  const Vec3 n = t.cross(d);
  const double nl = n.length();
  if (!(nl > tol::LINEAR)) return std::nullopt;
  ArcRun arc;
  arc.axis = n / nl;
  const Vec3 inward = arc.axis.cross(t);
  const double r = d.dot(d) / (2.0 * d.dot(inward));
  if (!std::isfinite(r) || !(r > tol::LINEAR)) return std::nullopt;
  arc.centre = p0 + inward * r;
  Vec3 prev = p0 - arc.centre;
  for (const double s : ts.subspan(1)) {
    const Vec3 q = path.point(s) - arc.centre;
    if (!(std::fabs(q.dot(arc.axis)) <= EXACT_PATH_GAP) || !(std::fabs(q.length() - r) <= EXACT_PATH_GAP))
      return std::nullopt;
    const double step = std::atan2(arc.axis.dot(prev.cross(q)), prev.dot(q));
    if (!(step > 0.0)) return std::nullopt;
    arc.angle += step;
    prev = q;
  }
  return arc;
}

}  // namespace

std::optional<Result<topo::Solid>> exact_sweep(const profile::Profile& profile, const NurbsCurve& path) {
  const math::Frame& f = profile.frame;
  const auto t = path.tangent(path.t0());
  if (!t || !(f.o.distance(path.point(path.t0())) <= tol::SECOND) || !(t->dot(f.z) > 0.0) ||
      !(t->cross(f.z).length() <= EXACT_TILT_SIN))
    return std::nullopt;
  const auto ts = path_samples(path);
  if (const auto length = straight_run(path, ts, *t)) {
    if (is_closed(path)) return std::nullopt;
    auto body = sweep::extrude(profile, *length);
    if (body) return body;
    return std::nullopt;
  }
  const auto arc = arc_run(path, ts, *t);
  if (!arc) return std::nullopt;
  const Vec3 c = arc->centre - f.o;
  // A closed path turns a whole round and makes no caps, as the revolution does.
  const double angle = is_closed(path) ? 2.0 * math::PI : arc->angle;
  auto body = sweep::revolve(profile, c.dot(f.x), c.dot(f.y), arc->axis.dot(f.x), arc->axis.dot(f.y), angle);
  if (body) return body;
  return std::nullopt;
}

std::optional<Result<topo::Solid>> exact_chain_sweep(const profile::Profile& profile,
                                                     std::span<const NurbsCurve> pieces) {
  if (pieces.size() < 2) return std::nullopt;
  // The profile's frame carried along exactly: moved along a line, turned about an arc's axis.
  math::Frame f = profile.frame;
  std::vector<topo::Solid> parts;
  parts.reserve(pieces.size());
  for (const NurbsCurve& piece : pieces) {
    const auto t = piece.tangent(piece.t0());
    if (!t || !(f.o.distance(piece.point(piece.t0())) <= tol::SECOND) || !(t->dot(f.z) > 0.0) ||
        !(t->cross(f.z).length() <= EXACT_TILT_SIN))
      return std::nullopt;
    const auto ts = path_samples(piece);
    if (const auto length = straight_run(piece, ts, *t)) {
      auto body = sweep::extrude(profile.on_plane(f), *length);
      if (!body) return std::nullopt;
      parts.push_back(std::move(*body));
      f.o += f.z * *length;
      continue;
    }
    const auto arc = arc_run(piece, ts, *t);
    if (!arc) return std::nullopt;
    const Vec3 c = arc->centre - f.o;
    auto body = sweep::revolve(profile.on_plane(f), c.dot(f.x), c.dot(f.y), arc->axis.dot(f.x), arc->axis.dot(f.y),
                               arc->angle);
    if (!body) return std::nullopt;
    parts.push_back(std::move(*body));
    f = f.transform(math::Transform::rotation(arc->centre, arc->axis, arc->angle));
  }
  // The pieces meet on their caps: without the inner caps (all of them round a closed path), their faces sew into
  // one closed body. A closed path whose frame comes back turned leaves edges unpaired.
  const bool closed = pieces.front().point(pieces.front().t0()).distance(pieces.back().point(pieces.back().t1())) <
                      tol::LINEAR;
  double gap = 0.0;
  for (std::size_t k = 0; k < parts.size(); ++k) {
    gap = std::fmax(gap, parts[k].gap);
    std::erase_if(parts[k].faces, [&](const topo::Face& face) {
      return ((k > 0 || closed) && face.tag == profile.start_cap_tag) ||
             ((k + 1 < parts.size() || closed) && face.tag == profile.end_cap_tag);
    });
  }
  auto whole = bodies::sew(parts);
  if (!whole || !topo::validate::check(*whole, false).empty()) return std::nullopt;
  whole->gap = std::fmax(whole->gap, gap);
  // The sides first, then the start and end caps, as a skinned sweep lists them.
  const auto rank = [&](const topo::Face& face) {
    return face.tag == profile.start_cap_tag ? 1 : face.tag == profile.end_cap_tag ? 2 : 0;
  };
  std::stable_sort(whole->faces.begin(), whole->faces.end(),
                   [&](const topo::Face& a, const topo::Face& b) { return rank(a) < rank(b); });
  return whole;
}

}  // namespace cadkernel::ops::freeform
