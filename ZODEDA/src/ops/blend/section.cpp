// The blend section of one edge: the two faces cut by the plane across the edge at its start, convexity,
// and the closed profile (fillet arc or bevel, closed through a back point) swept into the tool.
//
// Section coordinates: (u, v) stands for F.o + u·F.x + v·F.y, F the frame at the edge's start.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "cadkernel/bvh.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "base/try.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Meridian;
using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;

namespace {

Vec2 dir_to_section(const Frame& f, Vec3 a) { return {a.dot(f.x), a.dot(f.y)}; }
Vec2 unit2(Vec2 a) { return a / a.length(); }

std::string meridian_debug(const Meridian& m) {
  if (const auto* l = std::get_if<Meridian::Line>(&m.kind)) return fmt::format("Line {{ p: {}, d: {} }}", l->p.debug(), l->d.debug());
  const auto& c = std::get<Meridian::Circle>(m.kind);
  return fmt::format("Circle {{ c: {}, r: {} }}", c.c.debug(), base::debug(c.r));
}

// What is known of edge e beside the face whose trace is taken, for the refusal where there is none.
struct Traced {
  std::size_t e;
  const Blend& blend;
  bool convex;
  bool swept;  // a freeform edge
};

// The trace of face f (edge direction d) in the section plane.
Result<Section> trace(const topo::Face& face, const Frame& f, Vec3 d, const Traced& of) {
  const std::size_t e = of.e;
  const Vec3 normal = face.normal_at(f.o);
  const Surface plane = Surface::Plane{f};
  if (face.surface.same_as(plane))
    return std::unexpected(edge_error(e,
                                      "a face beside it stands square to the edge where it starts, so it has no "
                                      "section across the edge there"));
  auto answer = geom::intersect::analytic_ssi(face.surface, plane);
  if (!answer.answered()) answer = geom::intersect::analytic_ssi(plane, face.surface);
  if (!answer.answered()) {
    if (face.surface.as<Surface::Nurbs>())
      return std::unexpected(freeform_face_error(e, of.blend, of.convex, of.swept));
    return std::unexpected(edge_error(e,
                                      "a face beside it cuts across the edge in a curve other than a line or "
                                      "circle, and only edges whose faces cut across them in lines and circles "
                                      "are blended"));
  }
  const auto& curves = *answer.curves;
  if (curves.empty()) return std::unexpected(edge_error(e, "empty section"));
  std::size_t best = 0;
  double best_d = INFINITY;
  for (std::size_t i = 0; i < curves.size(); ++i) {
    const double dist = (curves[i].eval(curves[i].param_of(f.o)) - f.o).length();
    if (i == 0 || dist < best_d) {
      best = i;
      best_d = dist;
    }
  }
  const Curve& c = curves[best];
  const Vec2 n = unit2(dir_to_section(f, normal));
  const Vec2 w = unit2(dir_to_section(f, normal.cross(d)));
  if (const auto* l = c.as<Curve::Line>())
    return Section{Meridian::Line{to_section(f, l->o), unit2(dir_to_section(f, l->d))}, n, w};
  if (const auto* ci = c.as<Curve::Circle>()) return Section{Meridian::Circle{to_section(f, ci->f.o), ci->r}, n, w};
  return std::unexpected(edge_error(e, "face section is not a line or circle"));
}

// The trace moved by r towards the ball centre (s = +1 convex, −1 concave).
Meridian offset(const Section& s, double sign, double r) {
  if (const auto* l = std::get_if<Meridian::Line>(&s.shape.kind)) return Meridian::Line{l->p - s.n * (sign * r), l->d};
  const auto& c = std::get<Meridian::Circle>(s.shape.kind);
  return Meridian::Circle{c.c, c.c.dot(s.n) < 0.0 ? c.r - sign * r : c.r + sign * r};
}

// The foot of p on the trace.
Vec2 foot(const Meridian& m, Vec2 p) {
  if (const auto* l = std::get_if<Meridian::Line>(&m.kind)) return l->p + l->d * (p - l->p).dot(l->d);
  const auto& c = std::get<Meridian::Circle>(m.kind);
  const Vec2 v = p - c.c;
  return c.c + v * (c.r / v.length());
}

// The point at arc length delta from the edge point along the trace, into the face.
Vec2 along(const Section& s, double delta) {
  if (std::holds_alternative<Meridian::Line>(s.shape.kind)) return s.w * delta;
  const auto& c = std::get<Meridian::Circle>(s.shape.kind);
  const double side = c.c.y * s.w.x - c.c.x * s.w.y;
  const double sigma = std::isnan(side) ? NAN : std::copysign(1.0, side);
  const double a = std::atan2(-c.c.y, -c.c.x) + sigma * delta / c.r;
  return c.c + Vec2{std::cos(a), std::sin(a)} * c.r;
}

// Largest 1 − |cos| between an edge and a face normal for the edge to stand square on the face.
constexpr double SQUARE_STANDING = 1e-9;

// Halvings of a back point's depth before it is left where it is.
constexpr int BACK_HALVINGS = 12;

// The path a section point p (placed at the edge's start) takes along a straight or circular edge, over the
// edge's parameter range; none for other edges and for a point on a circle's axis.
std::optional<geom::curve::Curve> back_trace(const topo::Edge& edge, Vec3 p) {
  if (const auto* l = edge.curve.as<Curve::Line>()) return Curve(Curve::Line{p - l->d.unit() * edge.t0, l->d.unit()});
  if (const auto* c = edge.curve.as<Curve::Circle>()) {
    const Vec3 z = c->f.z.unit();
    const Vec3 centre = c->f.o + z * (p - c->f.o).dot(z);
    const double r = (p - centre).length();
    if (!(r > tol::LINEAR)) return std::nullopt;
    // Turned back to parameter 0, so that the trace and the edge share parameters.
    const Vec3 x = math::Transform::rotation(centre, z, -edge.t0).apply(p) - centre;
    return Curve(Curve::Circle{Frame::new_(centre, z, x / r), r});
  }
  return std::nullopt;
}

// Whether face f has a coedge on vertex v0 or v1.
bool on_vertex(const topo::Solid& solid, std::size_t f, std::size_t v0, std::size_t v1) {
  for (const auto& loop : solid.faces[f].loops)
    for (const auto& c : loop) {
      const topo::Edge& edge = solid.edges[c.edge];
      if (edge.v0 == v0 || edge.v0 == v1 || edge.v1 == v0 || edge.v1 == v1) return true;
    }
  return false;
}

// The trace of a section point along edge e meets a face of the indexed solid other than the faces at the
// edge's ends (those the edge runs into, which the tool's trimming deals with).
bool crosses(const query::SolidIndex& index, std::size_t e, const Curve& trace) {
  const topo::Solid& solid = *index.solid;
  const topo::Edge& edge = solid.edges[e];
  math::BBox box;
  for (int i = 0; i <= 8; ++i) box.grow(trace.eval(edge.t0 + (edge.t1 - edge.t0) * i / 8.0));
  // Nine points of at most a full turn lie within 0.08·r of the arc between them.
  const double bulge = trace.as<Curve::Circle>() ? trace.as<Curve::Circle>()->r * 0.08 : 0.0;
  for (const std::size_t f : index.faces.overlapping(index.face_boxes, box, bulge + tol::LINEAR)) {
    const auto ts = geom::intersect::curve_surface(trace, solid.faces[f].surface, edge.t0, edge.t1);
    if (!ts || ts->empty() || on_vertex(solid, f, edge.v0, edge.v1)) continue;
    for (const double t : *ts)
      if (index.point_in_face(f, trace.eval(t)) != topo::facepoly::Loc::Out) return true;
  }
  return false;
}

// Whether a convex straight edge's contact p on the face, off the face at the middle of the edge, lies past the
// plane of a plane face at one of the edge's ends that the edge leaves the body through (a cap the edge leans
// across, as a steep loft's) while the same contact at one of the edge's ends lies on the face: the contact line
// crosses the face between the caps.
bool contact_between_ends(const topo::Solid& solid, const query::SolidIndex& index, const EdgeSection& sec,
                          std::size_t e, std::size_t face, Vec3 p) {
  using topo::facepoly::Loc;
  const topo::Edge& edge = solid.edges[e];
  const auto* line = edge.curve.as<Curve::Line>();
  if (!line) return false;
  bool past_cap = false;
  for (const std::size_t v : {edge.v0, edge.v1}) {
    const Vec3 at = solid.vertices[v];
    const Vec3 out = v == edge.v1 ? line->d : -line->d;
    for (const std::size_t f : index.faces.overlapping(index.face_boxes, math::BBox{at, at}, tol::SECOND)) {
      const topo::Face& cap = solid.faces[f];
      if (f == sec.f0 || f == sec.f1 || !cap.surface.as<Surface::Plane>() || !on_vertex(solid, f, v, v)) continue;
      const Vec3 n = cap.normal_at(at);
      past_cap = past_cap || (n.dot(out) > 0.0 && (p - at).dot(n) > tol::LINEAR);
    }
  }
  if (!past_cap) return false;
  const Vec2 q = to_section(placement(edge, sec.frame, 0.5 * (edge.t0 + edge.t1)), p);
  for (const double t : {edge.t0, edge.t1}) {
    const Frame g = placement(edge, sec.frame, t);
    if (topo::facepoly::locate_in_face(solid, solid.faces[face], index.polys[face], g.o + g.x * q.x + g.y * q.y,
                                       tol::LINEAR) != Loc::Out)
      return true;
  }
  return false;
}

}  // namespace

std::string Section::debug() const {
  return fmt::format("Section {{ shape: {}, n: {}, w: {} }}", meridian_debug(shape), n.debug(), w.debug());
}

Result<EdgeSection> section(const topo::Solid& solid, std::size_t e, const Blend& blend) {
  const auto uses = solid.edge_faces();
  if (uses[e].size() != 2) return std::unexpected(edge_error(e, "not a manifold edge"));
  const topo::Edge& edge = solid.edges[e];
  EdgeSection out;
  out.f0 = uses[e][0].face;
  out.f1 = uses[e][1].face;

  const Vec3 p0 = edge.curve.eval(edge.t0);
  const Vec3 dt = edge.curve.deriv(edge.t0);
  // A freeform edge may have no tangent at its start; it could not be swept anyway.
  if (!math::finite(dt) || dt.length() <= tol::DIVISOR_FLOOR) {
    if (!edge.curve.as<Curve::Line>() && !edge.curve.as<Curve::Circle>())
      return std::unexpected(edge_error(e, "only straight and circular edges are supported"));
  }
  const Vec3 t = dt.unit();
  out.frame = Frame::new_(p0, t, t.any_perp());

  const Vec3 d0 = uses[e][0].fwd ? t : -t;
  // Convex where the second face turns away from the way into the first, as the traces tell below.
  const Traced of{e, blend, solid.faces[out.f0].normal_at(p0).cross(d0).dot(solid.faces[out.f1].normal_at(p0)) < 0.0,
                  edge.curve.as<Curve::Nurbs>() != nullptr};
  BASE_ASSIGN_OR_RETURN(out.s0, trace(solid.faces[out.f0], out.frame, d0, of));
  BASE_ASSIGN_OR_RETURN(out.s1, trace(solid.faces[out.f1], out.frame, -d0, of));
  out.convex = out.s0.w.dot(out.s1.n) < 0.0;
  const double s = out.convex ? 1.0 : -1.0;
  const double delta = blend.size();

  if (debug_enabled())
    std::fputs(fmt::format("blend edge {}: {} convex={} sections {} {}\n", e, blend.debug(), out.convex,
                           out.s0.debug(), out.s1.debug())
                   .c_str(),
               stderr);

  std::optional<profile::Seg2> blend_seg;
  if (blend.is_fillet()) {
    const Meridian o0 = offset(out.s0, s, delta);
    const Meridian o1 = offset(out.s1, s, delta);
    const auto pts = geom::intersect::meridian_points(o0, o1);
    if (pts.empty()) return std::unexpected(edge_error(e, "radius does not fit"));
    Vec2 c = pts[0];
    for (std::size_t i = 1; i < pts.size(); ++i)
      if (pts[i].length() < c.length()) c = pts[i];
    out.c = c;
    out.q0 = foot(out.s0.shape, c);
    out.q1 = foot(out.s1.shape, c);
    const Vec2 r0 = out.q0 - c;
    const Vec2 r1 = out.q1 - c;
    const double a0 = std::atan2(r0.y, r0.x);
    const double a1 = std::atan2(r1.y, r1.x);
    blend_seg = profile::Seg2::arc(c, delta, a0, math::unwrap_angle(a1 - a0, 0.0));
  } else {
    out.q0 = along(out.s0, delta);
    out.q1 = along(out.s1, delta);
    blend_seg = profile::Seg2::line(out.q0, out.q1);
  }
  out.k = unit2(out.s0.n + out.s1.n) * (delta * s);

  for (auto& seg : {*blend_seg, profile::Seg2::line(out.q1, out.k), profile::Seg2::line(out.k, out.q0)})
    if ((seg.eval(0.0) - seg.eval(1.0)).length() > tol::LINEAR) out.segments.push_back(seg);
  if (out.segments.empty()) return std::unexpected(edge_error(e, "degenerate blend section"));
  out.i = (out.segments.front().eval(0.5) + out.k) * 0.5;
  return out;
}

Frame placement(const topo::Edge& edge, const Frame& f, double t) {
  if (const auto* c = edge.curve.as<Curve::Circle>()) {
    const auto rot = math::Transform::rotation(c->f.o, c->f.z.unit(), t - edge.t0);
    return f.transform(rot);
  }
  Frame g = f;
  g.o = edge.curve.eval(t);
  return g;
}

void keep_back_clear(const topo::Solid& solid, const query::SolidIndex& index, std::size_t e, EdgeSection& sec,
                     std::span<const CornerStop> stops) {
  using topo::facepoly::Loc;
  const topo::Edge& edge = solid.edges[e];
  // The tool's own ends: an end cut by the other edge's chamfer plane stops short of the vertex, where a wall
  // leaning in over the vertex no longer stands beside the tool's back.
  double ends[2] = {0.0, 1.0};
  for (const CornerStop& stop : stops) {
    if (!stop.cut || !(edge.t1 > edge.t0)) continue;
    const double t = edge.curve.param_of(stop.centre);
    if (!std::isfinite(t)) continue;
    const double at = std::clamp((t - edge.t0) / (edge.t1 - edge.t0), 0.0, 1.0);
    if (stop.vertex.distance(solid.vertices[edge.v0]) < tol::SECOND) ends[0] = std::min(at, 0.5);
    else if (stop.vertex.distance(solid.vertices[edge.v1]) < tol::SECOND) ends[1] = std::max(at, 0.5);
  }
  const double ends_and_middle[] = {ends[0], 0.5, ends[1]};
  // Where the back must lie: in the air beside a convex edge, whose tool is cut away; in the material beside
  // a concave one, whose tool is added.
  const Loc wrong = sec.convex ? Loc::In : Loc::Out;
  const auto clear = [&](Vec2 k) {
    // Stations: the ends and the middle beside a concave edge; the middle alone beside a convex one, whose
    // ends may stand against a wall the tool runs into.
    static constexpr double MIDDLE[] = {0.5};
    for (const double at : sec.convex ? std::span<const double>(MIDDLE) : std::span<const double>(ends_and_middle)) {
      const Frame g = placement(edge, sec.frame, edge.t0 + (edge.t1 - edge.t0) * at);
      for (const Vec2 p : {k, (k + sec.q0) * 0.5, (k + sec.q1) * 0.5})
        if (index.classify(g.o + g.x * p.x + g.y * p.y) == wrong) return false;
    }
    // Between the stations the traces of those points along the edge must not cross a face.
    const Frame g0 = placement(edge, sec.frame, edge.t0);
    for (const Vec2 p : {k, (k + sec.q0) * 0.5, (k + sec.q1) * 0.5})
      if (const auto trace = back_trace(edge, g0.o + g0.x * p.x + g0.y * p.y); trace && crosses(index, e, *trace))
        return false;
    return true;
  };
  if (clear(sec.k)) return;
  Vec2 k = sec.k;
  bool found = false;
  for (int i = 0; i < BACK_HALVINGS && !found; ++i) {
    k = k * 0.5;
    found = clear(k);
  }
  // A convex tool whose back finds no clear place keeps its section: the cut past it is left to the walls.
  if (!found && sec.convex) return;
  const auto& first = sec.segments.front();
  const bool arc = (first.eval(0.0) - sec.q0).length() <= tol::LINEAR && (first.eval(1.0) - sec.q1).length() <= tol::LINEAR;
  std::vector<profile::Seg2> segs;
  if (arc) segs.push_back(first);
  for (auto& seg : {profile::Seg2::line(sec.q1, k), profile::Seg2::line(k, sec.q0)})
    if ((seg.eval(0.0) - seg.eval(1.0)).length() > tol::LINEAR) segs.push_back(seg);
  sec.k = k;
  sec.segments = std::move(segs);
  sec.i = (sec.segments.front().eval(0.5) + k) * 0.5;
}

namespace {

// The far vertex w of the convex edge `side` of `face` and the outward normal of the one plane face other than
// those two edges' faces that meets face at w.
std::optional<std::array<Vec3, 2>> far_end(const query::SolidIndex& index, const topo::Face& face, std::size_t side,
                                           std::size_t w) {
  const topo::Solid& solid = *index.solid;
  const Vec3 at = solid.vertices[w];
  std::optional<std::array<Vec3, 2>> out;
  for (const std::size_t g : index.faces.overlapping(index.face_boxes, math::BBox{at, at}, tol::SECOND)) {
    const topo::Face& end = solid.faces[g];
    if (&end == &face || !end.surface.as<Surface::Plane>()) continue;
    bool shares = false, meets = false;
    for (const auto& l : end.loops)
      for (const topo::Coedge bc : l) {
        shares = shares || bc.edge == side;
        meets = meets || solid.edges[bc.edge].v0 == w || solid.edges[bc.edge].v1 == w;
      }
    if (shares || !meets) continue;
    if (out) return std::nullopt;
    out = std::array{at, end.normal_at(at)};
  }
  return out;
}

}  // namespace

std::vector<FlushCut> flush_cuts(const query::SolidIndex& index, const EdgeSection& sec, std::size_t e,
                                 std::span<const std::uint8_t> runs_on) {
  std::vector<FlushCut> out;
  if (sec.convex) return out;
  const topo::Solid& solid = *index.solid;
  const topo::Edge& edge = solid.edges[e];
  for (const std::size_t f : {sec.f0, sec.f1}) {
    const topo::Face& face = solid.faces[f];
    const topo::Face& other = solid.faces[f == sec.f0 ? sec.f1 : sec.f0];
    for (const auto& loop : face.loops)
      for (const topo::Coedge c : loop) {
        const topo::Edge& side = solid.edges[c.edge];
        if (c.edge == e) continue;
        for (const std::size_t v : {edge.v0, edge.v1}) {
          if (side.v0 != v && side.v1 != v) continue;
          const Vec3 at = solid.vertices[v];
          const Vec3 along = side.curve.deriv(side.v0 == v ? side.t0 : side.t1);
          // An edge standing square on the other face is a corner the chain turns round, not one it runs over,
          // unless the chain runs on there with no turn's piece: as when it leans by any amount.
          if (!(along.length() > tol::DIVISOR_FLOOR)) continue;
          const bool runs = v < runs_on.size() && runs_on[v] != 0;
          if (!runs && std::abs(along.unit().dot(other.normal_at(at))) > 1.0 - SQUARE_STANDING) continue;
          // Into f, square to the side edge: its loop runs counter-clockwise about the outward normal.
          const Vec3 into = face.normal_at(at).cross(along * (c.fwd ? 1.0 : -1.0));
          for (const std::size_t g : index.faces.overlapping(index.face_boxes, math::BBox{at, at}, tol::SECOND)) {
            const topo::Face& beyond = solid.faces[g];
            const auto* round = beyond.surface.as<Surface::Cylinder>();
            if (g == sec.f0 || g == sec.f1 || !(beyond.surface.as<Surface::Plane>() || round)) continue;
            bool shares = false;
            for (const auto& l : beyond.loops)
              for (const topo::Coedge bc : l) shares = shares || bc.edge == c.edge;
            const Vec3 n = beyond.normal_at(at);
            if (!shares || !(into.dot(n) < 0.0)) continue;
            std::optional<std::array<Vec3, 2>> over;
            const auto* wall = other.surface.as<Surface::Cylinder>();
            if (!round && side.curve.as<Curve::Line>() && face.surface.as<Surface::Plane>() &&
                (other.surface.as<Surface::Plane>() || wall))
              over = std::array{other.normal_at(at), face.normal_at(at)};
            out.push_back({at, n, round ? std::optional<Surface::Cylinder>{*round} : std::nullopt, over,
                           over && wall ? std::optional<Surface::Cylinder>{*wall} : std::nullopt,
                           over ? far_end(index, face, c.edge, side.v0 == v ? side.v1 : side.v0) : std::nullopt});
          }
        }
      }
  }
  return out;
}

Result<void> fit_check(const topo::Solid& solid, const query::SolidIndex& index, const EdgeSection& sec,
                       std::size_t e) {
  return fit_check(solid, index, sec, e, {});
}

Result<void> fit_check(const topo::Solid& solid, const query::SolidIndex& index, const EdgeSection& sec,
                       std::size_t e, std::span<const FlushCut> cuts, std::optional<double> at) {
  const topo::Edge& edge = solid.edges[e];
  const auto& first = sec.segments.front();
  const std::pair<std::size_t, Vec2> contacts[] = {{sec.f0, first.eval(0.0)}, {sec.f1, first.eval(1.0)}};
  const auto contact = [&](double t, Vec2 q) {
    const Frame g = placement(edge, sec.frame, t);
    return g.o + g.x * q.x + g.y * q.y;
  };
  // A contact fits on its face, or past a cut's plane where the tool is cut off.
  const auto fits = [&](std::size_t face, Vec3 p, bool flush_only = false) {
    const auto past = [&](const FlushCut& c) {
      return !(flush_only && c.section) && (p - c.at).dot(c.normal) > tol::LINEAR;
    };
    return topo::facepoly::locate_in_face(solid, solid.faces[face], index.polys[face], p, tol::LINEAR) !=
               topo::facepoly::Loc::Out ||
           std::any_of(cuts.begin(), cuts.end(), past);
  };
  const auto too_big = [&] { return std::unexpected(edge_error(e, "blend size exceeds the adjacent face")); };
  const double middle = at.value_or(0.5 * (edge.t0 + edge.t1));
  for (const auto& [face, q] : contacts) {
    const Vec3 p = contact(middle, q);
    if (fits(face, p) || (sec.convex && !at && contact_between_ends(solid, index, sec, e, face, p))) continue;
    return too_big();
  }
  // The ball where a pivot starts rests on both faces, its piece built from it even where the middle lies past that
  // start or another pivot's plane cuts the straight tool away: its contacts lie on the faces, or past a flush cut.
  if (!edge.curve.as<Curve::Line>()) return {};
  const Vec3 along = edge.curve.deriv(middle);
  for (const FlushCut& c : cuts) {
    if (!c.section || !(std::abs(along.dot(c.normal)) > tol::DIVISOR_FLOOR)) continue;
    for (const auto& [face, q] : contacts) {
      const Vec3 from = contact(middle, q);
      // The contact moves along the straight edge with its parameter: t puts it on the pivot's plane.
      const double t = middle - (from - c.at).dot(c.normal) / along.dot(c.normal);
      if (t >= edge.t0 && t <= edge.t1 && !fits(face, contact(t, q), true)) return too_big();
    }
  }
  return {};
}

namespace {

// A band: the face's side of the edge's line within reach of it, the face clipped to it and that part's box.
struct Band {
  Vec3 at, inward;
  double reach;
  std::size_t edge;
  std::vector<Vec3> part;
  math::BBox box;
  double depth(Vec3 p) const { return reach - (p - at).dot(inward); }
};

// Below this width (the diagonal of its box) the part of a face left between its edges' blends is taken as
// closed: the blends meet at a point or along a sliver the booleans cannot hold apart.
constexpr double LEAST_LEFT = 4.0 * tol::SECOND;
// The width left at the size a refusal names, well clear of LEAST_LEFT.
constexpr double NAMED_LEFT = 100.0 * tol::SECOND;

// Fillets that close a face are made as the common part of others' only within this of the size at which they
// meet at one point, or where they leave a face at least KEPT across, which the booleans keep: between, the
// booleans close the face to a point where the rounds meet almost flat and move the body by more than its
// volume's rounding.
constexpr double AT_POINT = 3e-3 * tol::LINEAR;
constexpr double KEPT = 2.0 * tol::LINEAR;
// Fillets of every edge of a face where the lines of the edges beside one edge meet past it: the rounds cut in
// turn leave a sliver beyond that edge's round, which meets it almost flat, along the face's tangent lines. The
// booleans hold it while the face left is at least this across (a hexagon's top was lost at under half of it).
constexpr double HELD_FLAT = 10.0 * LEAST_LEFT;

// The box diagonal of what is left of the convex face (its corners) outside every band with the bands' reaches
// scaled by scale and less slack, by default bands overlapping by less than rounding taken as touching; -1 when
// nothing is left.
double width_left(std::span<const Vec3> corners, std::span<const Band> bands, double scale,
                  double slack = tol::LINEAR) {
  std::vector<Vec3> left(corners.begin(), corners.end()), next;
  for (const Band& b : bands) {
    next.clear();
    const auto depth = [&](Vec3 p) { return b.reach * scale - slack - (p - b.at).dot(b.inward); };
    for (std::size_t k = 0; k < left.size(); ++k) {
      const Vec3 p = left[k], q = left[(k + 1) % left.size()];
      const double dp = depth(p), dq = depth(q);
      if (dp <= 0.0) next.push_back(p);
      if ((dp < 0.0 && dq > 0.0) || (dp > 0.0 && dq < 0.0)) next.push_back(p + (q - p) * (dp / (dp - dq)));
    }
    std::swap(left, next);
    if (left.empty()) return -1.0;
  }
  const math::BBox box = math::BBox::of_points(left);
  return (box.max - box.min).length();
}

// Where the blends of the face's listed edges (bands) leave none of it or only a point or a sliver of it under
// least across, the refusal of the latest of those edges, naming a size that leaves a face between them.
std::optional<Error> blends_close_face(
    std::span<const Vec3> corners, std::span<const Band> bands, double size, double least = LEAST_LEFT,
    const char* reason = "the blends close over the face between them, meeting at a point or along a sliver") {
  if (bands.size() < 2) return std::nullopt;
  // Linear in the face's edges where its middle stands clear of every band.
  Vec3 centre{};
  for (const Vec3 p : corners) centre = centre + p / static_cast<double>(corners.size());
  if (std::all_of(bands.begin(), bands.end(), [&](const Band& b) { return b.depth(centre) < -least; }))
    return std::nullopt;
  const math::BBox face = math::BBox::of_points(corners);
  if (!((face.max - face.min).length() > 2.0 * NAMED_LEFT) || !(width_left(corners, bands, 1.0) < least))
    return std::nullopt;
  std::size_t latest = 0;
  for (const Band& b : bands) latest = std::max(latest, b.edge);
  // Sizes further and further under the given one: the first to leave a face clear of the booleans' reach,
  // rounded down at the decimal of its step.
  std::string named;
  for (double step = tol::SECOND; step < size; step *= 2.0) {
    const double smaller = size - step;
    if (!(width_left(corners, bands, smaller / size) >= NAMED_LEFT)) continue;
    const double unit = std::pow(10.0, std::floor(std::log10(step)));
    named = unit < 1.0 ? base::display(std::floor(smaller / unit) / std::round(1.0 / unit))
                       : base::display(std::floor(smaller / unit) * unit);
    break;
  }
  if (named.empty()) return edge_error(latest, reason);
  return edge_error(latest, fmt::format("{}; a size of {} or less keeps a face between them", reason, named));
}

}  // namespace

std::optional<Error> blends_meet_on_faces(const topo::Solid& solid, std::span<const std::size_t> edges,
                                          const Blend& blend, std::vector<std::size_t>* split, bool* each_alone) {
  std::vector<std::uint8_t> listed(solid.edges.size(), 0);
  for (const std::size_t e : edges)
    if (e < listed.size()) listed[e] = 1;
  const auto uses = solid.edge_faces();
  // By vertex: how many listed edges meet there.
  std::vector<std::size_t> listed_at(solid.vertices.size(), 0);
  for (std::size_t e = 0; e < listed.size(); ++e)
    if (listed[e]) {
      ++listed_at[solid.edges[e].v0];
      ++listed_at[solid.edges[e].v1];
    }
  std::vector<std::size_t> faces;
  for (const std::size_t e : edges)
    if (e < uses.size())
      for (const topo::EdgeUse& u : uses[e]) faces.push_back(u.face);
  std::sort(faces.begin(), faces.end());
  faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
  std::vector<Vec3> corners;
  // By face: the bands of its listed edges, those of the lone ones marked and copied with their parts.
  std::vector<Band> bands, lone_bands;
  std::vector<std::uint8_t> lone_band;
  for (const std::size_t f : faces) {
    const topo::Face& face = solid.faces[f];
    if (!face.surface.as<Surface::Plane>() || face.loops.size() != 1 || face.loops[0].size() < 3) continue;
    const auto& loop = face.loops[0];
    const std::size_t n = loop.size();
    // The listed edges with no listed edge beside them on the face: their blends run across it from cap to cap.
    const auto lone = [&](std::size_t i) {
      return listed[loop[i].edge] && !listed[loop[(i + 1) % n].edge] && !listed[loop[(i + n - 1) % n].edge] &&
             uses[loop[i].edge].size() == 2;
    };
    std::size_t on_face = 0;
    for (std::size_t i = 0; i < n; ++i) on_face += listed[loop[i].edge] && uses[loop[i].edge].size() == 2 ? 1 : 0;
    if (on_face < 2) continue;
    corners.clear();
    bool straight = true;
    for (const topo::Coedge c : loop) {
      const topo::Edge& edge = solid.edges[c.edge];
      straight = straight && edge.curve.as<Curve::Line>();
      corners.push_back(solid.vertices[c.fwd ? edge.v0 : edge.v1]);
    }
    if (!straight) continue;
    Vec3 centre{};
    for (const Vec3 p : corners) centre = centre + p / static_cast<double>(n);
    const Vec3 normal = face.normal_at(centre);
    // Convex: the loop turns the same way at every corner.
    double least = INFINITY, most = -INFINITY;
    // The turns at the corners, as angles: where two in a row sum to less than a half turn, the lines of the
    // edges beside the edge between them meet past it.
    std::vector<double> turns(n);
    for (std::size_t i = 0; i < n; ++i) {
      const Vec3 a = corners[(i + n - 1) % n], b = corners[i], c = corners[(i + 1) % n];
      const double turn = (b - a).unit().cross((c - b).unit()).dot(normal);
      turns[i] = std::abs(std::atan2(turn, (b - a).unit().dot((c - b).unit())));
      least = std::min(least, turn);
      most = std::max(most, turn);
    }
    if (least < -tol::LINEAR && most > tol::LINEAR) continue;
    bool meet_past = false;
    for (std::size_t i = 0; i < n; ++i) meet_past = meet_past || turns[i] + turns[(i + 1) % n] < math::PI - tol::LINEAR;
    bands.clear();
    lone_band.clear();
    for (std::size_t i = 0; i < n; ++i) {
      const std::size_t e = loop[i].edge;
      if (!listed[e] || uses[e].size() != 2) continue;
      const Vec3 a = corners[i], b = corners[(i + 1) % n];
      Vec3 inward = normal.cross(b - a).unit();
      if ((centre - a).dot(inward) < 0.0) inward = -inward;
      const topo::Face& other = solid.faces[uses[e][0].face == f ? uses[e][1].face : uses[e][0].face];
      if (!other.surface.as<Surface::Plane>()) continue;
      const Vec3 m = other.normal_at((a + b) * 0.5);
      if (!(m.dot(inward) < 0.0)) continue;
      const double turn = std::atan2(normal.cross(m).length(), normal.dot(m));
      Band band{a, inward, blend.is_fillet() ? blend.size() * std::tan(0.5 * turn) : blend.size(), e, {}, {}};
      lone_band.push_back(lone(i) ? 1 : 0);
      for (std::size_t k = 0; lone_band.back() && k < n; ++k) {
        const Vec3 p = corners[k], q = corners[(k + 1) % n];
        const double dp = band.depth(p), dq = band.depth(q);
        if (dp >= 0.0) band.part.push_back(p);
        if ((dp < 0.0) != (dq < 0.0)) band.part.push_back(p + (q - p) * (dp / (dp - dq)));
      }
      band.box = math::BBox::of_points(band.part);
      bands.push_back(std::move(band));
    }
    // Each pair of lone bands whose parts' boxes meet, swept along x: how deep one band's part reaches into the
    // other.
    lone_bands.clear();
    for (std::size_t i = 0; i < bands.size(); ++i)
      if (lone_band[i]) lone_bands.push_back(bands[i]);
    std::sort(lone_bands.begin(), lone_bands.end(),
              [](const Band& a, const Band& b) { return a.box.min.x < b.box.min.x; });
    std::optional<std::size_t> met;
    for (std::size_t i = 0; i < lone_bands.size(); ++i)
      for (std::size_t j = i + 1;
           j < lone_bands.size() && lone_bands[j].box.min.x <= lone_bands[i].box.max.x + tol::LINEAR; ++j) {
        if (!bvh::boxes_meet(lone_bands[i].box, lone_bands[j].box, tol::LINEAR)) continue;
        double deepest = -INFINITY;
        for (const Vec3 p : lone_bands[j].part) deepest = std::max(deepest, lone_bands[i].depth(p));
        if (deepest > tol::LINEAR)
          met = std::min(met.value_or(SIZE_MAX), std::max(lone_bands[i].edge, lone_bands[j].edge));
      }
    if (met) return edge_error(*met, "blend size exceeds the adjacent face");
    // Where a listed edge off the face meets one of its corners the corner's ball stops the blends of the face's
    // edges short of each other, refused when they cross.
    bool cornered = false;
    for (std::size_t i = 0; i < n; ++i) {
      const topo::Edge& edge = solid.edges[loop[i].edge];
      const std::size_t v = loop[i].fwd ? edge.v0 : edge.v1;
      cornered = cornered || listed_at[v] > listed[loop[i].edge] + listed[loop[(i + n - 1) % n].edge];
    }
    auto closed = blends_close_face(corners, bands, blend.size());
    if (!closed && blend.is_fillet() && meet_past && !cornered && bands.size() == n) {
      if (auto flat = blends_close_face(corners, bands, blend.size(), HELD_FLAT,
                                        "the rounds leave only a sliver of the face between them, which they meet "
                                        "almost flat"))
        return flat;
    }
    if (!closed) continue;
    // There the fillets are cut as they are; chamfers' planes meeting over the face are refused.
    if (cornered) {
      if (!blend.is_fillet()) return closed;
      continue;
    }
    if (!split || bands.size() != n) return closed;
    const bool at_point =
        width_left(corners, bands, 1.0, -AT_POINT) < 0.0 && width_left(corners, bands, 1.0, AT_POINT) >= 0.0;
    if (blend.is_fillet() && !at_point && !(width_left(corners, bands, 1.0, 0.0) >= KEPT)) return closed;
    // A four-sided face, each pair of opposite edges leaving a strip of it: the blend is the common part of the
    // two pairs' blends.
    if (n == 4) {
      const std::array<Band, 2> cross{bands[1], bands[3]};
      const std::array<Band, 2> along{bands[0], bands[2]};
      if (width_left(corners, cross, 1.0) >= NAMED_LEFT && width_left(corners, along, 1.0) >= NAMED_LEFT) {
        *split = {cross[0].edge, cross[1].edge};
        return closed;
      }
    }
    // Bands each leaving a face alone that together leave a point or sliver of it, none reaching past another by
    // more than rounding (fillets' bands meeting at one point): the blend is the common part of each edge's own
    // blend, meeting in a mitre at every corner of the face.
    const auto leaves_face = [&](const Band& b) { return width_left(corners, std::span(&b, 1), 1.0) >= NAMED_LEFT; };
    const bool meeting = blend.is_fillet() ? at_point : width_left(corners, bands, 1.0) >= 0.0;
    if (each_alone && meeting && std::all_of(bands.begin(), bands.end(), leaves_face)) {
      split->clear();
      for (const Band& b : bands) split->push_back(b.edge);
      *each_alone = true;
    }
    return closed;
  }
  return std::nullopt;
}

Result<topo::Solid> blend_crossed(const topo::Solid& solid, std::span<const std::size_t> edges,
                                  std::span<const std::size_t> split, const Blend& blend, const Error& refusal,
                                  bool each_alone) {
  std::vector<std::size_t> rest;
  for (const std::size_t e : edges)
    if (std::find(split.begin(), split.end(), e) == split.end()) rest.push_back(e);
  const auto failed = [&](const Error& why) { return std::unexpected(why.is_cancelled() ? why : refusal); };
  if (each_alone) {
    std::optional<topo::Solid> common;
    const auto meet = [&](std::span<const std::size_t> some) -> Result<void> {
      auto made = blend_edges(solid, some, blend);
      if (!made) return std::unexpected(made.error());
      if (!common) {
        common = std::move(*made);
        return {};
      }
      auto both = boolean::boolean_with(*common, *made, boolean::BoolOp::Intersect, control::Control{});
      if (!both) return std::unexpected(both.error());
      common = std::move(*both);
      return {};
    };
    if (!rest.empty())
      if (auto r = meet(rest); !r) return failed(r.error());
    for (const std::size_t e : split)
      if (auto r = meet(std::span(&e, 1)); !r) return failed(r.error());
    if (!common) return std::unexpected(refusal);
    return std::move(*common);
  }
  auto along = blend_edges(solid, rest, blend);
  if (!along) return failed(along.error());
  auto cross = blend_edges(solid, split, blend);
  if (!cross) return failed(cross.error());
  auto both = boolean::boolean_with(*along, *cross, boolean::BoolOp::Intersect, control::Control{});
  if (!both) return failed(both.error());
  return both;
}

std::optional<double> given_middle(const topo::Edge& edge, std::array<Vec3, 2> ends) {
  if (!edge.curve.as<Curve::Line>()) return std::nullopt;
  const Vec3 m = (ends[0] + ends[1]) * 0.5;
  const double t = edge.curve.param_of(m);
  if (!(t > edge.t0 && t < edge.t1) || edge.curve.eval(t).distance(m) > tol::LINEAR) return std::nullopt;
  return t;
}

}  // namespace cadkernel::ops::blend
