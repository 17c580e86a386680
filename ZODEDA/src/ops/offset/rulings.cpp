// Freeform faces carried on past their ends: ruled ones along their rulings, any other past the ends that
// meet open faces by its end spans' own polynomials, so that their offsets reach past their old ends.
#include <algorithm>
#include <cmath>
#include <array>
#include <cstdint>
#include <map>
#include <utility>
#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "openings.hpp"

namespace cadkernel::ops::offset {

using geom::curve::Curve;
using geom::nurbs::Hp;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::Net;
using geom::nurbs::surface::NurbsSurface;
using geom::nurbs::surface::WeightNet;
using geom::surface::Surface;
using math::Vec3;

namespace {

// Rulings longer than this many times the reach are carried on by the reach; shorter ones by this share.
constexpr double MOST = 0.25;
// The mesh a body from carried rulings must close up in before it is returned.
constexpr double SOUND_CHORD = 0.01;
constexpr double SOUND_ANGLE = 0.3;
// An end span is carried on by at most this share of the width of the last spans, no more than this many.
constexpr double SPAN_SHARE = 0.5;
constexpr std::size_t RUN_SPANS = 6;
// Points of an edge probed for lying on a boundary of its face's parameters, and how near, as a share of the
// domain's width, they must come to it.
constexpr int BOUNDARY_PROBES = 3;
constexpr double ON_BOUNDARY = 1e-7;
// Points across an end where its speed is measured.
constexpr int SPEED_PROBES = 9;
// Faces meeting an open face at a cosine of their normals above this are carried on as if they met at this.
constexpr double MOST_COSINE = 0.95;
// Where a face leans out over an opening it runs on by this many reaches per wall thickness it needs: a fifth
// more than it needs for the shell's reach of three thicknesses.
constexpr double KEPT_MARGIN = 0.4;
// A face of revolution runs on till its inner face stands this many times the open face's move past it.
constexpr double PAST_SHARE = 1.5;
// A face whose tangent across its end leans off an open plane's normal by a sine below this meets it square.
constexpr double RULING_SQUARE = 1e-6;

// s carried on by reach past both ends of its two-row direction (v, or u when `across_u`), with the knots
// moved out so the old parameters keep their points.
std::optional<NurbsSurface> carried(const NurbsSurface& s, double reach, bool across_u) {
  const NurbsSurface t = across_u ? s.transposed() : s;
  if (t.degree_v() != 1 || t.knots_v().size() != 4) return std::nullopt;
  const Net& ctrl = t.ctrl();
  const WeightNet& w = t.weights();
  double shortest = INFINITY;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    if (ctrl[i].size() != 2 || w[i][0] != w[i][1]) return std::nullopt;
    shortest = std::min(shortest, ctrl[i][0].distance(ctrl[i][1]));
  }
  if (!(shortest > tol::LINEAR)) return std::nullopt;
  const double v0 = t.knots_v()[0], v1 = t.knots_v()[3], span = v1 - v0;
  const double e = std::min(MOST, reach / shortest);  // share of the span added at each end
  Net moved = ctrl;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    const Vec3 d = ctrl[i][1] - ctrl[i][0];
    moved[i][0] = ctrl[i][0] - d * e;
    moved[i][1] = ctrl[i][1] + d * e;
  }
  const double a = v0 - e * span, b = v1 + e * span;
  auto out = NurbsSurface::new_(t.degree_u(), 1, t.knots_u(), {a, a, b, b}, std::move(moved), w);
  if (!out) return std::nullopt;
  return across_u ? out->transposed() : *out;
}

// The surface carried on past the chosen ends of its v parameters (by `before` and `after` in v), each row of
// control points as a curve in v: the rows share the knots, so their knots and Bezier pieces agree.
std::optional<NurbsSurface> carried_on_v(const NurbsSurface& s, double before, double after) {
  const Net& ctrl = s.ctrl();
  const WeightNet& w = s.weights();
  Net net;
  WeightNet weights;
  std::vector<double> knots;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    auto row = NurbsCurve::new_(s.degree_v(), s.knots_v(), ctrl[i], w[i]);
    if (!row) return std::nullopt;
    auto longer = carried_on(*row, before, after);
    if (!longer) return std::nullopt;
    knots = longer->knots;
    net.push_back(std::move(longer->ctrl));
    weights.push_back(std::move(longer->weights));
  }
  auto out = NurbsSurface::new_(s.degree_u(), s.degree_v(), s.knots_u(), std::move(knots), std::move(net),
                                std::move(weights));
  if (!out) return std::nullopt;
  return std::move(*out);
}

// The least speed of s along v across its end at v.
double end_speed(const NurbsSurface& s, double v) {
  const auto [u0, u1] = s.domain().u;
  double least = INFINITY;
  for (int k = 0; k < SPEED_PROBES; ++k) {
    const double u = u0 + (u1 - u0) * static_cast<double>(k) / (SPEED_PROBES - 1);
    least = std::min(least, s.derivs(u, v).dv.length());
  }
  return least;
}

// s run on straight past the ends of its v parameters, along `before` (a length and a direction out of the start)
// and `after`: each end column moved along it in a span of s's degree whose points are evenly spaced on the
// line, so that a profile swept square to its path runs on as its sweep along the path's tangent there.
std::optional<NurbsSurface> straight_on_v(const NurbsSurface& s, Vec3 before, Vec3 after) {
  const Net& ctrl = s.ctrl();
  const WeightNet& w = s.weights();
  const std::size_t q = s.degree_v();
  const auto [v0, v1] = s.domain().v;
  const double b = before.length(), a = after.length();
  // The parameters run on as far as the lengths: the same for every face of a sweep.
  const double pb = b, pa = a;
  std::vector<double> knots;
  if (pb > 0.0) knots.insert(knots.end(), q + 1, v0 - pb);
  knots.insert(knots.end(), s.knots_v().begin() + (pb > 0.0 ? 1 : 0), s.knots_v().end() - (pa > 0.0 ? 1 : 0));
  if (pa > 0.0) knots.insert(knots.end(), q + 1, v1 + pa);
  Net net;
  WeightNet weights;
  for (std::size_t i = 0; i < ctrl.size(); ++i) {
    std::vector<Vec3> row;
    std::vector<double> wr;
    const auto& c = ctrl[i];
    for (std::size_t m = 0; pb > 0.0 && m < q; ++m) {
      row.push_back(c.front() + before * (static_cast<double>(q - m) / static_cast<double>(q)));
      wr.push_back(w[i].front());
    }
    row.insert(row.end(), c.begin(), c.end());
    wr.insert(wr.end(), w[i].begin(), w[i].end());
    for (std::size_t m = 1; pa > 0.0 && m <= q; ++m) {
      row.push_back(c.back() + after * (static_cast<double>(m) / static_cast<double>(q)));
      wr.push_back(w[i].back());
    }
    net.push_back(std::move(row));
    weights.push_back(std::move(wr));
  }
  auto out = NurbsSurface::new_(s.degree_u(), q, s.knots_u(), std::move(knots), std::move(net), std::move(weights));
  if (!out) return std::nullopt;
  return std::move(*out);
}

// How far past each end of face f's parameters (u0, u1, v0, v1) it runs, in multiples of the reach, for its
// offset to meet the open face there moved out by `lift` wall thicknesses: zero where no edge to an open face
// runs along the end. Moved in by t where the two faces' normals make a cosine c, the offset stands t·c short
// of the open face, which moves out by lift·t, and it draws near it at the sine √(1 − c²) of the way along
// the face: it needs (c + lift) / √(1 − c²) wall thicknesses, lift where they stand square. Where a face
// leans out over the opening the reach grows to a fifth more than that need, no further: a face that narrows
// past its end would soon come within the wall of its axis.
struct OpenEnds {
  std::array<double, 4> reach{};
  std::array<std::optional<std::size_t>, 4> face;  // the open face met along each end
};

OpenEnds open_ends(const topo::Solid& solid, const std::vector<std::vector<topo::EdgeUse>>& uses, std::size_t f,
                   const NurbsSurface& s, const std::vector<bool>& open, double lift) {
  OpenEnds out;
  const auto dom = s.domain();
  const double wu = dom.u.second - dom.u.first, wv = dom.v.second - dom.v.first;
  for (const auto& loop : solid.faces[f].loops)
    for (const topo::Coedge ce : loop) {
      std::optional<std::size_t> other;
      for (const auto& use : uses[ce.edge])
        if (use.face != f && open[use.face]) other = use.face;
      if (!other) continue;
      const topo::Edge& e = solid.edges[ce.edge];
      std::array<bool, 4> all{true, true, true, true};
      double steepest = lift;
      for (int k = 0; k < BOUNDARY_PROBES; ++k) {
        const double t = e.t0 + (e.t1 - e.t0) * (static_cast<double>(k) + 0.5) / BOUNDARY_PROBES;
        const Vec3 p = e.curve.eval(t);
        const auto [u, v] = s.closest_point(p);
        all[0] = all[0] && std::abs(u - dom.u.first) < ON_BOUNDARY * wu;
        all[1] = all[1] && std::abs(u - dom.u.second) < ON_BOUNDARY * wu;
        all[2] = all[2] && std::abs(v - dom.v.first) < ON_BOUNDARY * wv;
        all[3] = all[3] && std::abs(v - dom.v.second) < ON_BOUNDARY * wv;
        const double c = std::min(solid.faces[f].normal_at(p).dot(solid.faces[*other].normal_at(p)), MOST_COSINE);
        if (c > 0.0) steepest = std::max(steepest, (c + lift) / std::sqrt(1.0 - c * c) * KEPT_MARGIN);
      }
      for (std::size_t k = 0; k < 4; ++k)
        if (all[k]) {
          out.reach[k] = std::max(out.reach[k], steepest);
          out.face[k] = other;
        }
    }
  return out;
}

// The parameter added past the end at v of s for it to run on by about `reach`, within the share of its end
// spans: the end span's polynomial runs on by at most half the width of the last few spans, each counted no
// wider than the end span, so that a skin fitted closely in many short spans still runs on by the reach while
// a wide end span beside narrow ones does not swing far out.
double added(const NurbsSurface& s, bool at_end, double reach) {
  if (!(reach > 0.0)) return 0.0;
  const auto [v0, v1] = s.domain().v;
  // The distinct knots, the end one last.
  std::vector<double> kv;
  for (const double k : s.knots_v())
    if (k >= v0 && k <= v1 && (kv.empty() || k != kv.back())) kv.push_back(k);
  if (!at_end) std::reverse(kv.begin(), kv.end());
  if (kv.size() < 2) return 0.0;
  const double end = kv.back();
  const double span = std::abs(end - kv[kv.size() - 2]);
  double stretch = 0.0;
  for (std::size_t i = kv.size() - 1, n = 0; i > 0 && n < RUN_SPANS; --i, ++n)
    stretch += std::min(span, std::abs(kv[i] - kv[i - 1]));
  const double speed = end_speed(s, at_end ? v1 : v0);
  if (!(speed > tol::LINEAR)) return 0.0;
  return std::min(reach / speed, SPAN_SHARE * stretch);
}

}  // namespace

// Each end span run on by its own polynomial (in homogeneous coordinates): the end knot raised to the degree's
// multiplicity so that the span is a Bezier piece, whose points over the longer interval come from de
// Casteljau's steps at a parameter past 1.
std::optional<NurbsCurve> carried_on(const NurbsCurve& c, double before, double after) {
  NurbsCurve out = c;
  for (const bool at_end : {true, false}) {
    const double by = at_end ? after : before;
    if (!(by > 0.0)) continue;
    const std::vector<double> kept = out.knots;
    NurbsCurve d = at_end ? out : out.reverse();
    const std::size_t p = d.degree;
    const double end = d.t1();
    double inner = d.t0();  // the last distinct knot before the end
    for (const double k : d.knots)
      if (k < end) inner = std::max(inner, k);
    if (inner > d.t0()) d = d.insert_knot(p, inner);
    const std::size_t n = d.ctrl.size();
    if (n < p + 1) return std::nullopt;
    const double lambda = (end + by - inner) / (end - inner);
    std::vector<Hp> level(p + 1), ends(p + 1);
    for (std::size_t i = 0; i <= p; ++i) level[i] = Hp::of(d.ctrl[n - p - 1 + i], d.weights[n - p - 1 + i]);
    ends[0] = level[0];
    for (std::size_t k = 1; k <= p; ++k) {
      for (std::size_t i = 0; i + k <= p; ++i) level[i] = level[i] * (1.0 - lambda) + level[i + 1] * lambda;
      ends[k] = level[0];
    }
    std::vector<Hp> pts;
    pts.reserve(n);
    for (std::size_t i = 0; i + p + 1 < n; ++i) pts.push_back(Hp::of(d.ctrl[i], d.weights[i]));
    for (const Hp& h : ends) {
      if (!(h.w >= geom::nurbs::MIN_WEIGHT)) return std::nullopt;
      pts.push_back(h);
    }
    std::vector<double> knots = d.knots;
    for (std::size_t i = knots.size() - p - 1; i < knots.size(); ++i) knots[i] = end + by;
    d = NurbsCurve::from_h(p, std::move(knots), pts);
    if (at_end) {
      out = std::move(d);
    } else {
      // Back to the old direction, the old parameters keeping their points.
      out = d.reverse();
      for (double& k : out.knots) k -= by;
      // Reversing twice and shifting back rounds: the knots past the new start are old knots, taken exactly, so
      // that the old end stays inside the curve's span.
      for (std::size_t i = p + 1; i < out.knots.size(); ++i) {
        double& k = out.knots[i];
        const auto above = std::lower_bound(kept.begin(), kept.end(), k);
        if (above == kept.end() || (above != kept.begin() && k - above[-1] < *above - k)) {
          k = above[-1];
        } else {
          k = *above;
        }
      }
    }
  }
  return out;
}

std::optional<SoundMesh> sound(const topo::Solid& solid) {
  if (!topo::validate::check(solid, false).empty()) return std::nullopt;
  const tess::TessParams asked{SOUND_CHORD, SOUND_ANGLE};
  SoundMesh out{tess::tessellate(solid, asked), tess::TessParams::sanitized(asked, solid).chord};
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
  for (const auto& t : out.mesh.triangles)
    for (int k = 0; k < 3; ++k) ++sides[{t[k], t[(k + 1) % 3]}];
  for (const auto& [side, n] : sides) {
    const auto back = sides.find({side.second, side.first});
    if (n != 1 || back == sides.end() || back->second != 1) return std::nullopt;
  }
  if (out.mesh.triangles.empty()) return std::nullopt;
  return out;
}

std::optional<topo::Solid> carried_rulings(const topo::Solid& solid, double reach) {
  std::optional<topo::Solid> out;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto* n = solid.faces[f].surface.as<Surface::Nurbs>();
    if (!n) continue;
    auto c = carried(*n->s, reach, false);
    if (!c) c = carried(*n->s, reach, true);
    if (!c) continue;
    if (!out) out = solid;
    out->faces[f].surface = Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*c))}};
  }
  return out;
}

std::optional<topo::Solid> carried_past_openings(const topo::Solid& solid, std::span<const std::size_t> open_faces,
                                                 double reach, double thickness, double lift, bool straight_tubes) {
  std::vector<bool> open(solid.faces.size(), false);
  for (const std::size_t f : open_faces)
    if (f < open.size()) open[f] = true;
  const auto uses = solid.edge_faces();
  std::optional<topo::Solid> out;
  bool any_straight = false;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto* n = solid.faces[f].surface.as<Surface::Nurbs>();
    if (!n || open[f]) continue;
    const auto ends = open_ends(solid, uses, f, *n->s, open, lift);
    // The parameter added past end k of s (v1 when `at_end`), s the face's surface or its transpose: a face of
    // revolution ending on an open plane runs on till its inner face stands half as far again past the plane
    // moved out, any other face by its share of the reach.
    const auto run_on = [&](const NurbsSurface& s, bool across, bool at_end, std::size_t k) {
      if (!(ends.reach[k] > 0.0)) return 0.0;
      const auto* plane = ends.face[k] ? solid.faces[*ends.face[k]].surface.as<Surface::Plane>() : nullptr;
      const double a = (across ? thickness : -thickness) * (solid.faces[f].reversed ? -1.0 : 1.0);
      if (plane) {
        const auto past = turned_past(s, a, at_end, plane->f, PAST_SHARE * lift * thickness);
        if (past && past->added) return *past->added;
      }
      return added(s, at_end, ends.reach[k] * reach);
    };
    std::optional<NurbsSurface> longer;
    if (ends.reach[0] > 0.0 || ends.reach[1] > 0.0) {
      const NurbsSurface t = n->s->transposed();
      if (auto c = carried_on_v(t, run_on(t, true, false, 0), run_on(t, true, true, 1))) longer = c->transposed();
    }
    // A tube meeting its open planes square along its ends in v (a circle swept square to its path) runs on
    // straight out through them.
    const auto square_to = [&](const NurbsSurface& s, std::size_t k) {
      const auto* plane = ends.face[k] ? solid.faces[*ends.face[k]].surface.as<Surface::Plane>() : nullptr;
      if (!plane) return false;
      const auto dom = s.domain();
      const double v = k == 2 ? dom.v.first : dom.v.second;
      for (int i = 0; i < SPEED_PROBES; ++i) {
        const double u = dom.u.first + (dom.u.second - dom.u.first) * static_cast<double>(i) / (SPEED_PROBES - 1);
        const Vec3 dv = s.derivs(u, v).dv;
        if (!(dv.cross(plane->f.z).length() <= RULING_SQUARE * dv.length())) return false;
      }
      return true;
    };
    const bool along_v = !(ends.reach[0] > 0.0 || ends.reach[1] > 0.0) && (ends.reach[2] > 0.0 || ends.reach[3] > 0.0);
    const bool straight = straight_tubes && along_v && (!(ends.reach[2] > 0.0) || square_to(*n->s, 2)) &&
                          (!(ends.reach[3] > 0.0) || square_to(*n->s, 3)) && tubular_offset(*n->s, 0.0).has_value();
    if (straight) {
      any_straight = true;
      const NurbsSurface& s = *n->s;
      const auto dom = s.domain();
      const double um = 0.5 * (dom.u.first + dom.u.second);
      const auto out_of = [&](std::size_t k, double v) {
        if (!(ends.reach[k] > 0.0) || !ends.face[k]) return Vec3{};
        const Vec3 p = s.eval(um, v);
        return solid.faces[*ends.face[k]].normal_at(p) * (ends.reach[k] * reach);
      };
      if (auto c = straight_on_v(s, out_of(2, dom.v.first), out_of(3, dom.v.second))) longer = std::move(*c);
    } else if (ends.reach[2] > 0.0 || ends.reach[3] > 0.0) {
      const NurbsSurface& s = longer ? *longer : *n->s;
      if (auto c = carried_on_v(s, run_on(s, false, false, 2), run_on(s, false, true, 3))) longer = std::move(*c);
    }
    if (!longer) continue;
    if (!out) out = solid;
    const auto shared = std::make_shared<const NurbsSurface>(std::move(*longer));
    out->faces[f].surface = Surface{Surface::Nurbs{shared}};
    // Its edges along the other parameter's ends (seams to tangent neighbours) become the carried surface's
    // iso-curves there, so that they run on as far.
    const auto dom = shared->domain();
    const auto old = n->s->domain();
    for (const auto& loop : solid.faces[f].loops)
      for (const topo::Coedge ce : loop) {
        topo::Edge& e = out->edges[ce.edge];
        if (!e.curve.as<Curve::Nurbs>()) continue;
        std::optional<double> at;
        for (const double u : {old.u.first, old.u.second}) {
          bool along = true;
          for (int k = 0; k < BOUNDARY_PROBES && along; ++k) {
            const double t = e.t0 + (e.t1 - e.t0) * (static_cast<double>(k) + 0.5) / BOUNDARY_PROBES;
            const auto [pu, pv] = n->s->closest_point(e.curve.eval(t));
            along = std::abs(pu - u) < ON_BOUNDARY * (old.u.second - old.u.first) && pv > old.v.first &&
                    pv < old.v.second;
          }
          if (along) at = u;
        }
        if (!at || (dom.v.first == old.v.first && dom.v.second == old.v.second)) continue;
        NurbsCurve iso = shared->iso_u(*at);
        double a = n->s->closest_point(out->vertices[e.v0]).second, b = n->s->closest_point(out->vertices[e.v1]).second;
        if (a > b) {
          iso = iso.reverse();
          a = dom.v.first + dom.v.second - a;
          b = dom.v.first + dom.v.second - b;
        }
        e.curve = Curve{Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(iso))}};
        e.t0 = a;
        e.t1 = b;
      }
  }
  if (straight_tubes && !any_straight) return std::nullopt;
  return out;
}

std::optional<double> opening_room(const topo::Solid& solid, std::span<const std::size_t> open_faces,
                                   double thickness) {
  std::vector<bool> open(solid.faces.size(), false);
  for (const std::size_t f : open_faces)
    if (f < open.size()) open[f] = true;
  const auto uses = solid.edge_faces();
  std::optional<double> least;
  for (std::size_t f = 0; f < solid.faces.size(); ++f) {
    const auto* n = solid.faces[f].surface.as<Surface::Nurbs>();
    if (!n || open[f]) continue;
    const auto ends = open_ends(solid, uses, f, *n->s, open, 1.0);
    for (std::size_t k = 0; k < 4; ++k) {
      const auto* plane = ends.face[k] ? solid.faces[*ends.face[k]].surface.as<Surface::Plane>() : nullptr;
      if (!plane) continue;
      const bool across = k < 2;
      const double a = (across ? thickness : -thickness) * (solid.faces[f].reversed ? -1.0 : 1.0);
      const auto past = turned_past(across ? n->s->transposed() : *n->s, a, k % 2 == 1, plane->f, INFINITY);
      if (past) least = std::min(least.value_or(INFINITY), past->room);
    }
  }
  return least;
}

}  // namespace cadkernel::ops::offset
