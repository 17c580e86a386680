// A concave fillet whose ball, rolling along one face, meets the straight edge ending the other face before it can
// touch that face: the wall past the edge is shorter than the fillet's reach, and the ball rests on its edge.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Meridian;
using math::Vec2;
using math::Vec3;

namespace {

// Least |cos| between a face's edge and the blend edge for the two to run side by side.
constexpr double ALONG = 1.0 - 1e-9;
// How far short of the blend edge's ends, in fillet reaches, the resting line may end.
constexpr double COVER_SLACK = 1e-3;

// The nearest line of straight edges of face f running along the blend edge (the frame's z) over the edge's whole
// length [lo, hi] (measured along z from the frame's origin), on the face's trace between the blend edge and the
// contact: its point in the section and the face beyond it. An earlier tool may have split the line's edge.
struct Rest {
  Vec2 at;
  std::size_t beyond = 0;
  double lo = INFINITY;
  double hi = -INFINITY;
};
std::optional<Rest> resting_edge(const topo::Solid& solid, const std::vector<std::vector<topo::EdgeUse>>& uses,
                                 const EdgeSection& sec, std::size_t f, const Section& s, Vec2 contact, double lo,
                                 double hi) {
  const auto* line = std::get_if<Meridian::Line>(&s.shape.kind);
  if (!line) return std::nullopt;
  const math::Frame& g = sec.frame;
  const double reach = contact.dot(s.w);
  std::vector<Rest> lines;
  for (const auto& loop : solid.faces[f].loops)
    for (const topo::Coedge c : loop) {
      const topo::Edge& edge = solid.edges[c.edge];
      const auto* l = edge.curve.as<Curve::Line>();
      if (!l || std::abs(l->d.unit().dot(g.z)) < ALONG || uses[c.edge].size() != 2) continue;
      const Vec3 a = edge.curve.eval(edge.t0), b = edge.curve.eval(edge.t1);
      const Vec2 p = to_section(g, a);
      const double along = p.dot(s.w);
      if (std::abs((p - line->p).dot(s.n)) > tol::LINEAR || !(along > tol::LINEAR) || !(along < reach)) continue;
      const double za = (a - g.o).dot(g.z), zb = (b - g.o).dot(g.z);
      auto same = std::find_if(lines.begin(), lines.end(), [&](const Rest& r) { return (r.at - p).length() < tol::LINEAR; });
      if (same == lines.end()) {
        const std::size_t beyond = uses[c.edge][0].face == f ? uses[c.edge][1].face : uses[c.edge][0].face;
        lines.push_back({p, beyond});
        same = lines.end() - 1;
      }
      same->lo = std::min({same->lo, za, zb});
      same->hi = std::max({same->hi, za, zb});
    }
  // An earlier tool ending flush against the face may have moved the line's end by a sliver.
  const double slack = COVER_SLACK * std::abs(reach);
  std::optional<Rest> best;
  for (const Rest& r : lines)
    if (r.lo <= lo + slack && r.hi >= hi - slack && (!best || r.at.dot(s.w) < best->at.dot(s.w))) best = r;
  return best;
}

// The section across the middle of the span of a straight concave fillet between plane faces (none for another),
// and whether a point of it lies off face f.
struct Middle {
  const topo::Solid& solid;
  const query::SolidIndex& index;
  math::Frame at;
  bool off_face(std::size_t f, Vec2 q) const {
    return topo::facepoly::locate_in_face(solid, solid.faces[f], index.polys[f], at.o + at.x * q.x + at.y * q.y,
                                          tol::LINEAR) == topo::facepoly::Loc::Out;
  }
};
std::optional<Middle> plane_middle(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e,
                                   const EdgeSection& sec, std::array<Vec3, 2> span) {
  if (sec.convex || !std::holds_alternative<Meridian::Line>(sec.s0.shape.kind) ||
      !std::holds_alternative<Meridian::Line>(sec.s1.shape.kind))
    return std::nullopt;
  const topo::Edge& edge = solid.edges[e];
  if (!edge.curve.as<Curve::Line>()) return std::nullopt;
  return Middle{solid, index, placement(edge, sec.frame, given_middle(edge, span).value_or(0.5 * (edge.t0 + edge.t1)))};
}

}  // namespace

std::optional<double> contacts_fit(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e,
                                   const EdgeSection& sec, double r, std::array<Vec3, 2> span) {
  const auto mid = plane_middle(solid, index, e, sec, span);
  if (!mid) return std::nullopt;
  // Between plane faces the contacts lie on the faces' traces from the edge, their reach growing with the radius:
  // the largest share of it that keeps each contact on its face, by halving. A point within the linear tolerance
  // past the face's end still counts as on it: that much is taken off, so that the share named is on the face.
  std::optional<double> most;
  for (const auto& [f, q] : {std::pair{sec.f0, sec.q0}, std::pair{sec.f1, sec.q1}}) {
    if (!mid->off_face(f, q)) continue;
    double in = 0.0, out = 1.0;
    for (int k = 0; k < 60; ++k) (mid->off_face(f, q * (0.5 * (in + out))) ? out : in) = 0.5 * (in + out);
    most = std::min(most.value_or(1.0), std::max(in - tol::LINEAR / q.length(), 0.0));
  }
  if (!most) return std::nullopt;
  return r * *most;
}

std::optional<EdgeSection> resting_section(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e,
                                           const EdgeSection& sec, double r, std::array<Vec3, 2> span) {
  const auto mid = plane_middle(solid, index, e, sec, span);
  if (!mid) return std::nullopt;
  const auto off_face = [&](std::size_t f, Vec2 q) { return mid->off_face(f, q); };
  const math::Frame& g = sec.frame;
  const double lo = (span[0] - g.o).dot(g.z), hi = (span[1] - g.o).dot(g.z);
  const auto uses = solid.edge_faces();
  const bool off0 = off_face(sec.f0, sec.q0), off1 = off_face(sec.f1, sec.q1);
  // The ball rests on one face's edge while it touches the other face.
  if (off0 == off1) return std::nullopt;
  const int j = off0 ? 0 : 1;
  const Section& sj = j == 0 ? sec.s0 : sec.s1;
  const Section& so = j == 0 ? sec.s1 : sec.s0;
  const std::size_t fj = j == 0 ? sec.f0 : sec.f1;
  const std::size_t fo = j == 0 ? sec.f1 : sec.f0;
  const auto rest = resting_edge(solid, uses, sec, fj, sj, j == 0 ? sec.q0 : sec.q1, std::min(lo, hi), std::max(lo, hi));
  if (!rest) return std::nullopt;
  // The centre: r off the other face into the air and r from the edge, the first such place the ball reaches as it
  // rolls along the other face towards the blend edge.
  const auto& ol = std::get<Meridian::Line>(so.shape.kind);
  const auto pts = geom::intersect::meridian_points(Meridian::Line{ol.p + so.n * r, ol.d}, Meridian::Circle{rest->at, r});
  if (pts.empty()) return std::nullopt;
  Vec2 c = pts[0];
  for (const Vec2 p : pts)
    if (p.dot(so.w) > c.dot(so.w)) c = p;
  // The ball touches the body at the edge alone: from the edge its centre lies past the resting face's end and on
  // the air side of the face beyond, which runs from the edge under the resting face.
  const Vec3 beyond = solid.faces[rest->beyond].normal_at(g.o + g.x * rest->at.x + g.y * rest->at.y);
  const Vec2 nb{beyond.dot(g.x), beyond.dot(g.y)};
  Vec2 down{-nb.y, nb.x};
  if (down.dot(sj.n) > 0.0) down = down * -1.0;
  const Vec2 v = c - rest->at;
  if (v.dot(sj.w) < -tol::LINEAR) return std::nullopt;
  Vec2 rest_at = rest->at;
  if (v.dot(down) > tol::LINEAR) {
    // Past the edge the ball would cut into the face beyond: it touches that face and the other one.
    const auto bl = Meridian::Line{rest->at + nb * r, down};
    const auto meet = geom::intersect::meridian_points(Meridian::Line{ol.p + so.n * r, ol.d}, bl);
    if (meet.empty()) return std::nullopt;
    c = meet[0];
    rest_at = rest->at + down * (c - rest->at).dot(down);
    if ((rest_at - rest->at).dot(down) < tol::LINEAR || off_face(rest->beyond, rest_at)) return std::nullopt;
  }
  const Vec2 touch = ol.p + ol.d * (c - ol.p).dot(ol.d);
  if (off_face(fo, touch)) return std::nullopt;

  EdgeSection out = sec;
  out.c = c;
  out.resting = true;
  (j == 0 ? out.q0 : out.q1) = rest_at;
  (j == 0 ? out.q1 : out.q0) = touch;
  const Vec2 r0 = out.q0 - c, r1 = out.q1 - c;
  const double a0 = std::atan2(r0.y, r0.x), a1 = std::atan2(r1.y, r1.x);
  out.segments.clear();
  for (const auto& seg : {profile::Seg2::arc(c, r, a0, math::unwrap_angle(a1 - a0, 0.0)),
                          profile::Seg2::line(out.q1, out.k), profile::Seg2::line(out.k, out.q0)})
    if ((seg.eval(0.0) - seg.eval(1.0)).length() > tol::LINEAR) out.segments.push_back(seg);
  out.i = (out.segments.front().eval(0.5) + out.k) * 0.5;
  return out;
}

namespace {

// The radius named under fits: rounded down to a thousandth or, under a thousandth (a face ending a hair past the
// edge), to three figures, so that it keeps the balls on the faces; none where no blend size fits.
std::optional<double> named_under(double fits) {
  if (!(fits > tol::LINEAR)) return std::nullopt;
  double scale = 1000.0;
  if (std::floor(fits * scale) < 1.0)
    while (std::floor(fits * scale) < 100.0) scale *= 10.0;
  const double under = std::floor(fits * scale) / scale;
  if (!(under > tol::LINEAR)) return std::nullopt;
  return under;
}

Error short_face_error(std::size_t e, std::string_view why, double fits) {
  const auto under = named_under(fits);
  const std::string named = under ? "; a radius under " + base::display(*under) + " keeps the balls on the faces"
                                  : "; no radius keeps the balls on the faces";
  return edge_error(e, fmt::format("blend size exceeds the adjacent face: it ends nearer the edge than the fillet's "
                                   "reach, {}{}",
                                   why, named));
}

}  // namespace

double least_fits(const topo::Solid& solid, const query::SolidIndex& index, std::span<const std::size_t> edges,
                  const Blend& blend, double fits) {
  for (const std::size_t e : edges) {
    const auto sec = section(solid, e, blend);
    if (!sec) continue;
    const topo::Edge& edge = solid.edges[e];
    const std::array<Vec3, 2> ends{solid.vertices[edge.v0], solid.vertices[edge.v1]};
    if (const auto own = contacts_fit(solid, index, e, *sec, blend.size(), ends)) fits = std::min(fits, *own);
  }
  return fits;
}

Error resting_pivot_error(std::size_t e, double fits) {
  return short_face_error(e,
                          "so the ball rolling along the other face rests on its end, and where the chain runs on "
                          "over an edge at this edge's end such a ball is not supported",
                          fits);
}

Error resting_turn_error(std::size_t e, double fits) {
  return short_face_error(e,
                          "so the ball rolling along the other face rests on its end, and where the chain turns round "
                          "a leaning edge at this edge's end such a ball leaves that edge at the corner past the face "
                          "and pivots about it; such a turn is not supported",
                          fits);
}

Error unrested_error(std::size_t e, double fits) {
  return short_face_error(e, "and no place where the ball rolling along the other face rests on its end is supported",
                          fits);
}

}  // namespace cadkernel::ops::blend
