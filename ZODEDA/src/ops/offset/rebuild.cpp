// Closing a body again after its faces got new surfaces: new vertex positions where the new surfaces meet,
// new edge curves between changed faces, the same faces, loops and tags, and the checks of the result.
// Notation: a face's distance d moves it along its outward normal n; P0, P1 are an edge's new end points.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/validate.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Vec3;
using topo::Coedge;
using topo::Solid;

namespace {

// Correction steps of a vertex before the looser acceptance test.
constexpr int MAX_STEPS = 50;
// A row is independent of the rows picked before it when the cross product (or triple product) of the
// unit gradients (a unitless sine) exceeds this.
constexpr double INDEPENDENT = 1e-6;
// Faces whose unit normals cross by less than this (a unitless sine) meet tangentially.
constexpr double TANGENT = 1e-6;
// Points probed along a freeform edge to find it straight, and how many times the refinement tolerance
// they may stray from its chord.
constexpr int STRAIGHT_PROBES = 8;
constexpr double STRAIGHT_SLACK = 1e3;
// Points of a carried edge that is neither a line nor a circle, interpolated by a cubic.
constexpr int CARRIED_POINTS = 17;
// The most points of a carried curve that is not straight, doubled from CARRIED_POINTS while the cubic strays.
constexpr int MOST_CARRIED_POINTS = 257;
// Share of the face box diagonal used as the chord of the loop polygons in the crossing check, as the
// validation samples them.
constexpr double LOOP_TOL_RATIO = 0.001;
// Snapping distance of the new end points onto a marched edge polyline, relative to its search box's diagonal.
constexpr double SNAP_FRACTION = 1e-5;

std::string invalid_result(std::string_view problems) {
  return fmt::format("result is invalid (distance too large for this part?): {}", problems);
}

// For every vertex, the distinct faces met through its edges, in order of first meeting.
std::vector<std::vector<std::size_t>> vertex_faces(const Solid& solid,
                                                   const std::vector<std::vector<topo::EdgeUse>>& uses) {
  std::vector<std::vector<std::size_t>> out(solid.vertices.size());
  const auto add = [&](std::size_t v, std::size_t f) {
    if (v >= out.size()) base::panic("rebuild: edge names a missing vertex");
    auto& list = out[v];
    if (std::find(list.begin(), list.end(), f) == list.end()) list.push_back(f);
  };
  for (std::size_t e = 0; e < solid.edges.size(); ++e)
    for (const topo::EdgeUse& use : uses[e]) {
      add(solid.edges[e].v0, use.face);
      add(solid.edges[e].v1, use.face);
    }
  return out;
}

struct Row {
  Vec3 g;
  double s = 0.0;
};

// The point where the new surfaces of the vertex's faces meet, started from the old position; `loose` tells
// whether fewer than three of them cross there, so that they leave the point free along a curve.
Result<Vec3> vertex_position(const Solid& solid, std::span<const Surface> surfaces, std::span<const double> distances,
                             Vec3 old, const std::vector<std::size_t>& faces, bool& loose) {
  loose = false;
  std::vector<std::size_t> kept;
  kept.reserve(faces.size());
  for (std::size_t f : faces) {
    const bool repeat = std::any_of(kept.begin(), kept.end(),
                                    [&](std::size_t k) { return surfaces[k].same_as(surfaces[f]).has_value(); });
    if (!repeat) kept.push_back(f);
  }
  loose = kept.size() < 3;
  if (kept.empty()) return old;
  Vec3 shift;
  for (std::size_t f : kept) shift += solid.faces[f].normal_at(old) * distances[f];
  Vec3 p = old + shift / static_cast<double>(kept.size());

  std::vector<Row> rows;
  rows.reserve(kept.size());
  for (int step = 0; step < MAX_STEPS; ++step) {
    rows.clear();
    for (std::size_t f : kept)
      if (const auto g = surfaces[f].grad(p)) rows.push_back({*g, surfaces[f].sdf(p)});
    const Row* pick[3] = {&rows[0], nullptr, nullptr};
    std::size_t n = 1;
    for (std::size_t i = 1; i < rows.size() && n < 3; ++i) {
      const Vec3 g = rows[i].g;
      if (n == 1 && g.cross(pick[0]->g).length() > INDEPENDENT) {
        pick[n++] = &rows[i];
      } else if (n == 2 && std::abs(pick[0]->g.cross(pick[1]->g).dot(g)) > INDEPENDENT) {
        pick[n++] = &rows[i];
      }
    }
    loose = n < 3;
    const double stop = tol::REFINE * std::max(p.length(), 1.0);
    if (std::all_of(rows.begin(), rows.end(), [&](const Row& r) { return std::abs(r.s) < stop; })) return p;
    if (n == 1) {
      p -= pick[0]->g * pick[0]->s;
    } else if (n == 2) {
      // δ = a·g1 + b·g2 with g1·δ = −s1, g2·δ = −s2.
      const Vec3 g1 = pick[0]->g, g2 = pick[1]->g;
      const double a11 = g1.dot(g1), a12 = g1.dot(g2), a22 = g2.dot(g2);
      const double det = a11 * a22 - a12 * a12;
      const double r1 = -pick[0]->s, r2 = -pick[1]->s;
      const double a = (r1 * a22 - a12 * r2) / det;
      const double b = (a11 * r2 - a12 * r1) / det;
      p += g1 * a + g2 * b;
    } else {
      const Vec3 g1 = pick[0]->g, g2 = pick[1]->g, g3 = pick[2]->g;
      const double det = g1.dot(g2.cross(g3));
      if (!(std::abs(det) >= tol::DIVISOR_FLOOR)) return std::unexpected(fail("singular vertex"));
      // Cramer's rule on the rows g1, g2, g3 with right-hand side r.
      const Vec3 r{-pick[0]->s, -pick[1]->s, -pick[2]->s};
      const Vec3 c1{g1.x, g2.x, g3.x}, c2{g1.y, g2.y, g3.y}, c3{g1.z, g2.z, g3.z};
      p += Vec3{r.dot(c2.cross(c3)), c1.dot(r.cross(c3)), c1.dot(c2.cross(r))} / det;
    }
  }
  const bool close =
      std::all_of(kept.begin(), kept.end(), [&](std::size_t f) { return std::abs(surfaces[f].sdf(p)) < tol::SECOND; });
  if (!close) return std::unexpected(fail("a vertex does not converge"));
  return p;
}

Curve shared(geom::nurbs::curve::NurbsCurve c) {
  return Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(c))};
}

// The direction of a straight edge: a line, or a freeform curve whose points lie on its chord (a loft's ruling).
std::optional<Vec3> straight(const topo::Edge& e) {
  if (const auto* line = e.curve.as<Curve::Line>()) return line->d;
  if (!e.curve.as<Curve::Nurbs>()) return std::nullopt;
  const Vec3 a = e.curve.eval(e.t0), b = e.curve.eval(e.t1);
  const double len = a.distance(b);
  if (!(len > tol::LINEAR)) return std::nullopt;
  const Vec3 d = (b - a) / len;
  for (int k = 1; k < STRAIGHT_PROBES; ++k) {
    const Vec3 q = e.curve.eval(e.t0 + (e.t1 - e.t0) * static_cast<double>(k) / STRAIGHT_PROBES) - a;
    if ((q - d * q.dot(d)).length() > tol::REFINE * std::max(len, 1.0) * STRAIGHT_SLACK) return std::nullopt;
  }
  return d;
}

// A point of an edge between tangent faces moved along face A's normal by dA.
Vec3 carried_point(const topo::Edge& e, const topo::Face& face_a, double da, double t) {
  const Vec3 q = e.curve.eval(t);
  return q + face_a.normal_at(q) * da;
}

// The parameters of a freeform curve: its own domain, which may run on past the edge's ends.
std::pair<double, double> curve_span(const topo::Edge& e) {
  if (const auto* n = e.curve.as<Curve::Nurbs>()) return {n->c->t0(), n->c->t1()};
  return {std::min(e.t0, e.t1), std::max(e.t0, e.t1)};
}

// The parameter near `start` whose point of the curve carried along face A's normal by dA is p, by Newton
// steps along the curve within its span; `start` when they do not get there.
double carried_param(const topo::Edge& e, const topo::Face& face_a, double da, Vec3 p, double start) {
  const auto [lo, hi] = curve_span(e);
  double t = start;
  for (int step = 0; step < MAX_STEPS; ++step) {
    const Vec3 miss = carried_point(e, face_a, da, t) - p;
    if (miss.length() < tol::REFINE * std::max(p.length(), 1.0)) return t;
    const Vec3 d = e.curve.deriv(t);
    const double dd = d.dot(d);
    if (!(dd > tol::DIVISOR_FLOOR)) break;
    t = std::clamp(t - miss.dot(d) / dd, lo, hi);
  }
  return carried_point(e, face_a, da, t).distance(p) < tol::SECOND ? t : start;
}

// A circular edge between tangent faces carried along face A's offset by dA: the circle through three moved points.
Result<Curve> carried_circle(const topo::Edge& e, const Curve::Circle& circle, const topo::Face& face_a, double da) {
  const Vec3 q0 = carried_point(e, face_a, da, e.t0), qm = carried_point(e, face_a, da, (e.t0 + e.t1) * 0.5),
             q1 = carried_point(e, face_a, da, e.t1);
  const Vec3 u = qm - q0, v = q1 - q0;
  const Vec3 w = u.cross(v);
  const double wl = w.length();
  if (!(wl > tol::DIVISOR_FLOOR)) return std::unexpected(fail("degenerate offset circle"));
  Vec3 axis = w / wl;
  if (axis.dot(circle.f.z) < 0.0) axis = -axis;
  const Vec3 centre = q0 + (v * u.dot(u) - u * v.dot(v)).cross(w) / (2.0 * wl * wl);
  const double r = q0.distance(centre);
  return Curve{Curve::Circle{math::Frame::new_(centre, axis, q0 - centre), r}};
}

// The point at s along the line through a of direction `along` (an edge's line carried on past its ends),
// moved along face A's normal there by dA. The normal is square to the line, so s is also the moved point's.
Vec3 carried_on_line(Vec3 a, Vec3 along, const topo::Face& face_a, double da, double s) {
  const Vec3 q = a + along * s;
  return q + face_a.normal_at(q) * da;
}

// An edge between tangent faces carried along face A's offset by dA. A straight one (a line, or a loft's
// ruling) is carried point by point over its line between the new ends, which may lie past the old ends: the
// line through them where the normal holds along it or the ends are not carried points, else a cubic through
// the carried points.
Result<Curve> carried_curve(const topo::Edge& e, const topo::Face& face_a, double da, Vec3 p0, Vec3 p1) {
  std::vector<Vec3> pts;
  pts.reserve(CARRIED_POINTS);
  if (const std::optional<Vec3> along = straight(e)) {
    const Vec3 chord = p1 - p0;
    const double len = chord.length();
    const Vec3 a = e.curve.eval(e.t0);
    const double s0 = (p0 - a).dot(*along), s1 = (p1 - a).dot(*along);
    const double slack = tol::REFINE * std::max(len, 1.0) * STRAIGHT_SLACK;
    bool on_chord = len > tol::DIVISOR_FLOOR;
    for (int i = 0; i < CARRIED_POINTS; ++i) {
      const double k = static_cast<double>(i) / static_cast<double>(CARRIED_POINTS - 1);
      pts.push_back(carried_on_line(a, *along, face_a, da, s0 + (s1 - s0) * k));
      const Vec3 q = pts.back() - p0;
      if (on_chord && (q - chord * (q.dot(chord) / (len * len))).length() > slack) on_chord = false;
    }
    // New ends off the carried line (faces given other surfaces, not moved) take the line through them.
    const bool carried_ends = pts.front().distance(p0) < tol::SECOND && pts.back().distance(p1) < tol::SECOND;
    if (on_chord || !carried_ends || !(len > tol::DIVISOR_FLOOR))
      return Curve{Curve::Line{p0, len > tol::DIVISOR_FLOOR ? chord / len : *along}};
  } else if (const auto* circle = e.curve.as<Curve::Circle>()) {
    return carried_circle(e, *circle, face_a, da);
  } else {
    // Between the parameters whose carried points are the new ends, which lie past the old ends where the
    // curve runs on past them (a face carried on past an opening).
    // Twice the points until the cubic through them passes the carried points between them within the
    // refinement tolerance, or the most points are reached.
    const double a = carried_param(e, face_a, da, p0, e.t0), b = carried_param(e, face_a, da, p1, e.t1);
    const double fine = tol::REFINE * STRAIGHT_SLACK * std::max({p0.length(), p1.length(), 1.0});
    for (int n = CARRIED_POINTS;; n = 2 * n - 1) {
      pts.clear();
      for (int i = 0; i < n; ++i)
        pts.push_back(carried_point(e, face_a, da, a + (b - a) * (static_cast<double>(i) / static_cast<double>(n - 1))));
      pts.front() = p0;
      pts.back() = p1;
      auto c = geom::nurbs::curve::NurbsCurve::interpolate(pts, 3);
      if (!c) return std::unexpected(fail(c.error()));
      bool close = n >= MOST_CARRIED_POINTS;
      if (!close) {
        close = true;
        for (int i = 0; i + 1 < n && close; ++i) {
          const Vec3 q = carried_point(e, face_a, da, a + (b - a) * ((static_cast<double>(i) + 0.5) / static_cast<double>(n - 1)));
          close = c->point(c->closest_param(q)).distance(q) < fine;
        }
      }
      if (close) return shared(std::move(*c));
    }
  }
  pts.front() = p0;
  pts.back() = p1;
  auto c = geom::nurbs::curve::NurbsCurve::interpolate(pts, 3);
  if (!c) return std::unexpected(fail(c.error()));
  return shared(std::move(*c));
}

// Two tangent faces at a vertex leave it free along their common offset; the edge between them, carried by
// their distance, fixes it where it meets the new surface of one of the vertex's other faces.
// None when the vertex has no such edge and face or the search along the edge does not converge.
std::optional<Vec3> on_carried_edge(const Solid& solid, std::span<const Surface> surfaces,
                                    std::span<const double> distances,
                                    const std::vector<std::vector<topo::EdgeUse>>& uses,
                                    std::span<const std::size_t> edges, std::size_t v,
                                    const std::vector<std::size_t>& faces) {
  const Vec3 old = solid.vertices[v];
  for (const std::size_t i : edges) {
    const topo::Edge& e = solid.edges[i];
    const std::optional<Vec3> along = straight(e);
    const bool curved = !along && !e.curve.as<Curve::Circle>();
    if (uses[i].size() != 2 || (curved && !e.curve.as<Curve::Nurbs>())) continue;
    const std::size_t fa = uses[i][0].face, fb = uses[i][1].face;
    const Vec3 na = solid.faces[fa].normal_at(old), nb = solid.faces[fb].normal_at(old);
    if (!(na.cross(nb).length() < TANGENT || surfaces[fa].same_as(surfaces[fb]))) continue;
    if (std::abs(distances[fa] - distances[fb]) > tol::SECOND) continue;
    const double end = e.v0 == v ? e.t0 : e.t1;
    // The carried edge at t, and its direction there: over the edge's line a straight edge moved point by
    // point along the normal (which may turn along a twisted ruled face), a circle as the carried circle, any
    // other curve moved point by point within its own span.
    std::optional<Curve> circle;
    if (!along && !curved) {
      auto c = carried_circle(e, *e.curve.as<Curve::Circle>(), solid.faces[fa], distances[fa]);
      if (!c) continue;
      circle = std::move(*c);
    }
    const Vec3 a = e.curve.eval(end);
    const auto at = [&](double t) {
      if (along) return carried_on_line(a, *along, solid.faces[fa], distances[fa], t);
      return curved ? carried_point(e, solid.faces[fa], distances[fa], t) : circle->eval(t);
    };
    const auto direction = [&](double t) { return along ? *along : curved ? e.curve.deriv(t) : circle->deriv(t); };
    const auto [lo, hi] = curve_span(e);
    for (const std::size_t f : faces) {
      if (surfaces[f].same_as(surfaces[fa]) || surfaces[f].same_as(surfaces[fb])) continue;
      // Past the curve's ends its carried points are not its faces' offsets: a curved edge's steps stay within
      // its span, and stop where they would leave it.
      double t = along    ? 0.0
                 : curved ? std::clamp(end, lo, hi)
                          : circle->param_of(carried_point(e, solid.faces[fa], distances[fa], end));
      for (int step = 0; step < MAX_STEPS; ++step) {
        const Vec3 q = at(t);
        const double s = surfaces[f].sdf(q);
        const double stop = tol::REFINE * std::max(q.length(), 1.0);
        if (std::abs(s) < stop) {
          const bool on_all = std::all_of(faces.begin(), faces.end(),
                                          [&](std::size_t k) { return std::abs(surfaces[k].sdf(q)) < tol::LINEAR; });
          if (on_all) return q;
          break;
        }
        const auto g = surfaces[f].grad(q);
        const double slope = g ? g->dot(direction(t)) : 0.0;
        if (!(std::abs(slope) > INDEPENDENT)) break;
        const double next = curved ? std::clamp(t - s / slope, lo, hi) : t - s / slope;
        if (next == t) break;
        t = next;
      }
    }
  }
  return std::nullopt;
}

// The candidate nearest q when it runs through both new end points.
std::optional<Curve> through_ends(std::vector<Curve> candidates, Vec3 q, Vec3 p0, Vec3 p1) {
  const Curve* best = nullptr;
  double best_d = INFINITY;
  for (const Curve& c : candidates) {
    const double d = c.eval(c.param_of(q)).distance(q);
    if (d < best_d || (!best && !std::isnan(d))) {
      best = &c;
      best_d = d;
    }
  }
  const auto through = [&](Vec3 p) { return best->eval(best->param_of(p)).distance(p) < tol::SECOND; };
  if (!best || !through(p0) || !through(p1)) return std::nullopt;
  return *best;
}

// Where a plane cuts a ruled freeform surface, one point on each ruling.
std::optional<Curve> ruled_section(const Surface& sa, const Surface& sb) {
  const auto* plane = sa.as<Surface::Plane>();
  const auto* ruled = sb.as<Surface::Nurbs>();
  if (!plane || !ruled) {
    plane = sb.as<Surface::Plane>();
    ruled = sa.as<Surface::Nurbs>();
  }
  if (!plane || !ruled) return std::nullopt;
  auto c = plane_ruled_section(plane->f, *ruled->s);
  if (!c) return std::nullopt;
  return shared(std::move(*c));
}

// The curve where the new surfaces of faces A and B meet, through both new end points.
Result<Curve> meeting_curve(const Surface& sa, const Surface& sb, const topo::Edge& e, Vec3 r, Vec3 p0, Vec3 p1) {
  const auto q = geom::surface::project_to_intersection(sa, sb, r);
  if (!q) return std::unexpected(fail("offset faces do not meet"));
  if (auto section = ruled_section(sa, sb)) {
    std::vector<Curve> one;
    one.push_back(std::move(*section));
    if (auto c = through_ends(std::move(one), *q, p0, p1)) return std::move(*c);
  }
  std::vector<Curve> candidates;
  auto answer = geom::intersect::analytic_ssi(sa, sb);
  if (!answer.answered()) answer = geom::intersect::analytic_ssi(sb, sa);
  if (answer.answered()) {
    candidates = std::move(*answer.curves);
  } else {
    math::BBox box = math::BBox::of_points(std::vector<Vec3>{p0, p1, *q});
    const double grow = p1.distance(p0) + e.curve.length(e.t0, e.t1);
    box.min -= Vec3{grow, grow, grow};
    box.max += Vec3{grow, grow, grow};
    const Vec3 seeds[] = {*q, p0, p1};
    candidates = geom::intersect::march(sa, sb, seeds, box);
    // A marched polyline may end short of a new end point by more than the tolerance (where it meets the end
    // of a fitted face): it is passed through the end points it misses by less than the snapping distance.
    const double snap = SNAP_FRACTION * (box.max - box.min).length();
    for (Curve& c : candidates) {
      const auto* poly = c.as<Curve::Poly>();
      if (!poly) continue;
      std::vector<Vec3> near;
      for (const Vec3 p : {p0, p1}) {
        const double miss = c.eval(c.param_of(p)).distance(p);
        if (miss >= tol::SECOND && miss < snap) near.push_back(p);
      }
      if (!near.empty()) c = Curve{Curve::Poly{std::make_shared<const geom::curve::PolyCurve>(poly->c->through(near))}};
    }
  }
  auto c = through_ends(std::move(candidates), *q, p0, p1);
  if (!c) return std::unexpected(fail("no offset edge curve through its vertices"));
  return std::move(*c);
}

// Curve parameters of the new end points; a periodic curve runs forward or backward, whichever passes the
// reference point more closely at its middle.
std::pair<double, double> edge_range(const Curve& c, Vec3 p0, Vec3 p1, Vec3 r) {
  const double s0 = c.param_of(p0), s1 = c.param_of(p1);
  const auto period = c.period();
  if (!period) return {s0, s1};
  double w = std::fmod(s1 - s0, *period);
  if (w < 0.0) w += *period;
  if (w >= *period) w = 0.0;
  const double fwd = s0 + w, back = s0 + w - *period;
  const double d_fwd = c.eval((s0 + fwd) * 0.5).distance(r);
  const double d_back = c.eval((s0 + back) * 0.5).distance(r);
  return {s0, d_back < d_fwd ? back : fwd};
}

// The first face whose loops cross one another or whose holes leave the outer loop, in its face polygon.
std::optional<std::size_t> crossing_loops(const Solid& solid) {
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const topo::Face& face = solid.faces[f];
    if (face.loops.size() < 2) continue;
    const math::BBox box = topo::facepoly::face_bbox(solid, f);
    const double chord =
        box.is_empty() ? tol::LINEAR : std::max(LOOP_TOL_RATIO * (box.max - box.min).length(), tol::LINEAR);
    const auto fp = topo::facepoly::FacePoly::of_loops(solid, face, face.loops, chord);
    const auto& loops = fp.loops;
    for (std::size_t i = 0; i < loops.size(); ++i) {
      if (loops[i].empty()) continue;
      if (i > 0 && !profile::point_in_polygon(loops[i][0], loops[0])) return f;
      for (std::size_t j = i + 1; j < loops.size(); ++j)
        if (profile::polygons_cross(loops[i], loops[j], false)) return f;
    }
  }
  return std::nullopt;
}

}  // namespace

Error fail(std::string_view reason) { return Error::failed(fmt::format("offset: {}", reason)); }

Result<Solid> rebuild(const Solid& solid, std::span<const Surface> surfaces, std::span<const double> distances,
                      const std::vector<bool>& recompute) {
  const std::size_t nf = solid.faces.size(), ne = solid.edges.size(), nv = solid.vertices.size();
  if (surfaces.size() != nf || distances.size() != nf || recompute.size() != ne)
    base::panic("rebuild: one surface and distance per face and one flag per edge");
  const auto uses = solid.edge_faces();
  std::vector<bool> unchanged(nf);
  for (std::size_t f = 0; f < nf; ++f) unchanged[f] = surfaces[f] == solid.faces[f].surface;

  // Vertices.
  const auto faces_of = vertex_faces(solid, uses);
  topo::builder::Builder b;
  std::vector<Vec3> moved(nv);
  std::vector<std::size_t> vmap(nv);
  // The edges at each vertex, vertex by vertex: edges_at[first[v]] up to edges_at[first[v + 1]].
  std::vector<std::size_t> first(nv + 1, 0), edges_at(2 * ne);
  for (const topo::Edge& e : solid.edges) ++first[e.v0 + 1], ++first[e.v1 + 1];
  for (std::size_t v = 0; v < nv; ++v) first[v + 1] += first[v];
  {
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < ne; ++i) edges_at[fill[solid.edges[i].v0]++] = i, edges_at[fill[solid.edges[i].v1]++] = i;
  }
  for (std::size_t v = 0; v < nv; ++v) {
    bool loose = false;
    auto p = vertex_position(solid, surfaces, distances, solid.vertices[v], faces_of[v], loose);
    const bool still = std::all_of(faces_of[v].begin(), faces_of[v].end(), [&](std::size_t f) { return unchanged[f]; });
    if ((!p || loose) && !still) {
      const std::span<const std::size_t> edges(edges_at.data() + first[v], first[v + 1] - first[v]);
      if (const auto q = on_carried_edge(solid, surfaces, distances, uses, edges, v, faces_of[v])) p = *q;
    }
    if (!p) return std::unexpected(std::move(p).error());
    moved[v] = *p;
  }
  for (std::size_t v = 0; v < nv; ++v) vmap[v] = b.vertex(moved[v]);
  if (b.solid.vertices.size() < nv)
    return std::unexpected(fail("vertices merge: the distance exceeds a feature of the part"));

  // Edges.
  std::vector<Coedge> emap(ne);
  for (std::size_t i = 0; i < ne; ++i) {
    const topo::Edge& e = solid.edges[i];
    if (uses[i].size() != 2) return std::unexpected(fail("non-manifold edge"));
    const std::size_t fa = uses[i][0].face, fb = uses[i][1].face;
    const topo::Face& face_a = solid.faces[fa];
    const double da = distances[fa], db = distances[fb];
    const Vec3 m = e.curve.eval((e.t0 + e.t1) * 0.5);
    const Vec3 na = face_a.normal_at(m), nb = solid.faces[fb].normal_at(m);
    const Vec3 r = m + (na * da + nb * db) / 2.0;
    const Vec3 p0 = moved[e.v0], p1 = moved[e.v1];
    std::optional<Curve> curve;
    if (!recompute[i] && unchanged[fa] && unchanged[fb]) {
      curve = e.curve;
    } else if (na.cross(nb).length() < TANGENT || surfaces[fa].same_as(surfaces[fb])) {
      if (std::abs(da - db) > tol::SECOND) return std::unexpected(fail("tangent faces offset by different distances"));
      auto c = carried_curve(e, face_a, da, p0, p1);
      if (!c) return std::unexpected(std::move(c).error());
      curve = std::move(*c);
    } else {
      auto c = meeting_curve(surfaces[fa], surfaces[fb], e, r, p0, p1);
      if (!c) return std::unexpected(std::move(c).error());
      curve = std::move(*c);
    }
    const Vec3 old_chord = solid.vertices[e.v1] - solid.vertices[e.v0];
    if (old_chord.length() > tol::SECOND && !(old_chord.dot(p1 - p0) > 0.0))
      return std::unexpected(fail("the distance exceeds a feature of the part (an edge collapses)"));
    const auto [s0, s1] = edge_range(*curve, p0, p1, r);
    emap[i] = b.edge_between(*curve, vmap[e.v0], vmap[e.v1], s0, s1);
  }

  // Faces.
  for (std::size_t f = 0; f < nf; ++f) {
    const topo::Face& face = solid.faces[f];
    std::vector<std::vector<Coedge>> loops;
    loops.reserve(face.loops.size());
    for (const auto& loop : face.loops) {
      auto& out = loops.emplace_back();
      out.reserve(loop.size());
      for (const Coedge ce : loop) out.push_back({emap[ce.edge].edge, emap[ce.edge].fwd ? ce.fwd : !ce.fwd});
    }
    b.face_with_center(surfaces[f], face.reversed, std::move(loops), face.tag, face.uv_center.x, face.uv_center.y);
  }

  auto result = std::move(b).checked();
  if (!result) return result;
  const auto problems = topo::validate::check(*result, false);
  if (!problems.empty()) return std::unexpected(fail(invalid_result(topo::validate::joined(problems))));
  if (const auto f = crossing_loops(*result))
    return std::unexpected(fail(invalid_result(fmt::format("face {}: its loops cross", *f))));
  return result;
}

}  // namespace cadkernel::ops::offset
