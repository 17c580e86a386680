// The tool body of one edge: how far the section is swept (open ends, walls, spherical corners, arcs of
// one circle merged), the sweep itself, and the pieces behind walls that the cut must leave in place.
#include <algorithm>
#include <cmath>

#include "base/try.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "common.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using math::Frame;
using math::Vec2;
using math::Vec3;
using topo::facepoly::Loc;

namespace {

// 2π less the parameter tolerance: a range at least this long is a whole turn.
constexpr double FULL_TURN = math::TWO_PI - tol::PARAM;
// Normals closer than this (dot product) make an end open.
constexpr double PARALLEL_DOT = 0.999999;
// Least lean (a unit dot product) of a wall beyond a concave end back over the fillet for the end to be cut by it.
constexpr double LEANS_BACK = 1e-9;
// Least lean (a unit dot product) of an edge out through a plane face at its end for it to leave into the air.
constexpr double LEANS_OUT = 1e-9;

enum class EndKind { Inside, Flush, Open };


struct Sweeper {
  const topo::Solid& current;
  const topo::Edge& edge;
  const EdgeSection& sec;
  const Curve::Circle* circle;

  Result<topo::Solid> profile_sweep(const Frame& g, double angle_or_length) const {
    BASE_ASSIGN_OR_RETURN(auto profile, profile::Profile::new_(g, sec.segments, {}));
    if (!circle) return sweep::extrude(profile, angle_or_length);
    const Vec2 ap = to_section(g, circle->f.o);
    const Vec3 a = circle->f.z;
    return sweep::revolve(profile, ap.x, ap.y, a.dot(g.x), a.dot(g.y), angle_or_length);
  }

  // The section swept over [a, b] of the edge's parameter.
  Result<topo::Solid> over(double a, double b) const {
    if (!circle) return profile_sweep(placement(edge, sec.frame, a), b - a);
    const double angle = std::min(b - a, math::TWO_PI);
    BASE_ASSIGN_OR_RETURN(auto tool, profile_sweep(placement(edge, sec.frame, a), angle));
    const Frame mid = placement(edge, sec.frame, 0.5 * (a + b));
    const auto index = query::SolidIndex::new_(tool);
    if (index.classify(mid.o + mid.x * sec.i.x + mid.y * sec.i.y) == Loc::In) return tool;
    return profile_sweep(placement(edge, sec.frame, b), angle);
  }
};

// The tool cut flush with the cylinder beyond a convex edge: kept inside it where that face is a boss's outside,
// outside it where it is a hole's wall.
Result<topo::Solid> inside_round(const topo::Solid& tool, const FlushCut& cut) {
  const auto& round = *cut.round;
  const math::BBox box = tool.bbox();
  double lo = INFINITY, hi = -INFINITY;
  for (const double x : {box.min.x, box.max.x})
    for (const double y : {box.min.y, box.max.y})
      for (const double z : {box.min.z, box.max.z}) {
        const double s = (Vec3{x, y, z} - round.f.o).dot(round.f.z);
        lo = std::min(lo, s);
        hi = std::max(hi, s);
      }
  const double margin = (box.max - box.min).length();
  Frame base = round.f;
  base.o = round.f.o + round.f.z * (lo - margin);
  BASE_ASSIGN_OR_RETURN(const auto body, primitives::make_cylinder(base, round.r, hi - lo + 2.0 * margin));
  const Vec3 axis = round.f.o + round.f.z * (cut.at - round.f.o).dot(round.f.z);
  const bool boss = (cut.at - axis).dot(cut.normal) > 0.0;
  return boolean::boolean_with(tool, body, boss ? boolean::BoolOp::Intersect : boolean::BoolOp::Subtract,
                               control::Control{});
}

}  // namespace

bool same_circle(const Curve::Circle& a, const Curve::Circle& b) {
  return std::abs(a.r - b.r) < tol::LINEAR && (a.f.o - b.f.o).length() < tol::LINEAR && a.f.z.is_parallel(b.f.z);
}

Result<EdgeTool> edge_tool(const topo::Solid& current, const query::SolidIndex& index, std::size_t e,
                           const EdgeSection& sec, const Blend& blend, std::span<const Vec3> midpoints,
                           std::span<const CornerStop> stops, std::span<const FlushCut> cuts,
                           const GivenEdge* given) {
  const topo::Edge& edge = current.edges[e];
  const auto* circle = edge.curve.as<Curve::Circle>();
  if (!circle && !edge.curve.as<Curve::Line>())
    return std::unexpected(edge_error(e, "only straight and circular edges are supported"));
  const double delta = blend.size();
  const bool convex = sec.convex;
  // Parameter per length along the edge.
  const double per_length = circle ? 1.0 / circle->r : 1.0;

  double lo = edge.t0;
  double hi = edge.t1;
  bool closed = false;
  if (circle) {
    // The edges on the same circle, by ascending index: those of the faces near the circle.
    std::vector<std::size_t> on_circle;
    const Vec3 reach{circle->r, circle->r, circle->r};
    for (const std::size_t f : index.faces.overlapping(
             index.face_boxes, math::BBox{circle->f.o - reach, circle->f.o + reach}, tol::SECOND))
      for (const auto& loop : current.faces[f].loops)
        for (const topo::Coedge c : loop)
          if (const auto* oc = current.edges[c.edge].curve.as<Curve::Circle>(); oc && same_circle(*oc, *circle))
            on_circle.push_back(c.edge);
    std::sort(on_circle.begin(), on_circle.end());
    on_circle.erase(std::unique(on_circle.begin(), on_circle.end()), on_circle.end());
    std::vector<std::size_t> arcs;
    double total = 0.0;
    for (const std::size_t i : on_circle) {
      const auto& other = current.edges[i];
      total += other.t1 - other.t0;
      for (const Vec3& m : midpoints) {
        const double on = other.curve.eval(other.curve.param_in(m, other.t0, other.t1)).distance(m);
        const double d = std::min({on, other.curve.eval(other.t0).distance(m), other.curve.eval(other.t1).distance(m)});
        if (d < tol::SECOND) {
          arcs.push_back(i);
          break;
        }
      }
    }
    closed = total >= FULL_TURN;
    const double near_angle = tol::SECOND / circle->r;
    // Each pass can only add arcs; a pass without change ends the growth.
    for (bool changed = hi - lo < FULL_TURN; changed && hi - lo < FULL_TURN;) {
      changed = false;
      for (const std::size_t i : arcs) {
        const auto& arc = current.edges[i];
        const Vec3 pa = current.vertices[arc.v0];
        const Vec3 pb = current.vertices[arc.v1];
        const double a = edge.curve.param_of(pa);
        const double b = edge.curve.param_of(pb);
        double span = math::unwrap_angle(b, a) - a;
        if (span <= 0.0) span += math::TWO_PI;
        if (std::abs(math::unwrap_angle(a, hi) - hi) < near_angle && edge.curve.eval(hi).distance(pa) < tol::SECOND) {
          hi += span;
          changed = true;
        } else if (std::abs(math::unwrap_angle(b, lo) - lo) < near_angle &&
                   edge.curve.eval(lo).distance(pb) < tol::SECOND) {
          lo -= span;
          changed = true;
        }
      }
    }
  }

  if (!sec.resting)
    BASE_TRY(fit_check(current, index, sec, e, cuts, given ? given_middle(edge, given->ends) : std::nullopt));
  const EdgeSection turned = circle ? off_the_axis(sec, *circle) : EdgeSection{};
  const Sweeper sweeper{current, edge, circle ? turned : sec, circle};
  if (closed) {
    BASE_ASSIGN_OR_RETURN(auto tool, sweeper.profile_sweep(sec.frame, math::TWO_PI));
    return EdgeTool{std::move(tool), {}};
  }

  // The faces whose boxes hold p, by ascending index (as a scan of all faces would meet them).
  std::vector<std::size_t> nearby, candidates;
  const auto near = [&](Vec3 p) -> const std::vector<std::size_t>& {
    index.faces.overlapping_into(index.face_boxes, math::BBox{p, p}, tol::SECOND, nearby);
    return nearby;
  };
  const auto& s0 = current.faces[sec.f0].surface;
  const auto& s1 = current.faces[sec.f1].surface;
  const auto other_surface = [&](const geom::surface::Surface& s) {
    return !s.same_as(s0).has_value() && !s.same_as(s1).has_value();
  };
  std::array<std::pair<double, double>, 2> ends{{{lo, -1.0}, {hi, 1.0}}};
  std::array<EndKind, 2> kinds{};
  std::array<Vec3, 2> airward{};
  // Where a tool blended before filled the corner between end j and the edge's first end (one wall's fillet
  // crossing the other's at a reflex corner), the tool runs on to that end as it would have first: short of it
  // the two fillets would leave a gap in the corner between their crossing and this end. m: into the air.
  const auto run_on = [&](int j, Vec3 m) {
    if (convex || circle || !given || !given->index) return;
    const auto [t, sign] = ends[j];
    const Vec3 p = edge.curve.eval(t);
    for (const Vec3& q : given->ends) {
      const double tq = edge.curve.param_of(q);
      if (!((tq - t) * sign > tol::SECOND) || edge.curve.eval(tq).distance(q) >= tol::SECOND) continue;
      const Vec3 filled = (p + q) * 0.5 + m * (delta / 8.0);
      const Vec3 first = q + edge.curve.deriv(tq).unit() * (sign * delta / 4.0) - m * (delta / 4.0);
      if (index.classify(filled) == Loc::In && given->index->classify(filled) == Loc::Out &&
          given->index->classify(first) == Loc::In) {
        ends[j].first = tq;
        kinds[j] = EndKind::Inside;
      }
      return;
    }
  };
  // The outward normals of the plane faces at end j (among faces) that the edge leaves the body through.
  std::array<std::vector<Vec3>, 2> caps;
  const auto caps_left = [&](int j, std::span<const std::size_t> faces) {
    const auto [t, sign] = ends[j];
    const Vec3 p = edge.curve.eval(t);
    const Vec3 out = edge.curve.deriv(t).unit() * sign;
    for (const std::size_t f : faces)
      if (const Vec3 n = current.faces[f].normal_at(p);
          current.faces[f].surface.as<geom::surface::Surface::Plane>() && n.dot(out) > LEANS_OUT)
        caps[j].push_back(n);
  };
  // Whether the edge leaves into the air at end j through such a cap: a steep edge ending on a cap it leans out
  // through (a loft's narrow end), whose probe drawn in from past the end dips under the cap.
  const auto leaves_through = [&](int j) {
    const auto [t, sign] = ends[j];
    const Vec3 out = edge.curve.deriv(t).unit() * sign;
    return !caps[j].empty() && index.classify(edge.curve.eval(t) + out * (delta / 4.0)) == Loc::Out;
  };
  // How far past end j a straight tool runs before its section clears the caps there: a section leaning across
  // the edge reaches back under a cap the edge leans out through.
  const auto under_caps = [&](int j) {
    double most = 0.0;
    if (circle) return most;
    const auto [t, sign] = ends[j];
    const Vec3 out = edge.curve.deriv(t).unit() * sign;
    for (const Vec3 n : caps[j]) {
      const Vec2 m{n.dot(sec.frame.x), n.dot(sec.frame.y)};
      // The profile lies in the hull of its corners and, for a fillet, the ball's disc.
      double deepest = blend.is_fillet() ? delta * m.length() - sec.c.dot(m) : 0.0;
      for (const Vec2 q : {sec.q0, sec.q1, sec.k}) deepest = std::max(deepest, -q.dot(m));
      most = std::max(most, deepest / n.dot(out));
    }
    return most;
  };
  for (int j = 0; j < 2; ++j) {
    const auto [t, sign] = ends[j];
    const Vec3 p = edge.curve.eval(t);
    // The faces of other surfaces with an edge ending at p.
    candidates.clear();
    const auto ends_at_p = [&](const topo::Face& face) {
      for (const auto& loop : face.loops)
        for (const topo::Coedge c : loop) {
          const auto& other = current.edges[c.edge];
          if (current.vertices[other.v0].distance(p) < tol::SECOND ||
              current.vertices[other.v1].distance(p) < tol::SECOND)
            return true;
        }
      return false;
    };
    for (const std::size_t f : near(p))
      if (other_surface(current.faces[f].surface) && ends_at_p(current.faces[f])) candidates.push_back(f);
    if (candidates.empty()) {
      kinds[j] = EndKind::Flush;
      continue;
    }
    const Vec3 n0 = current.faces[sec.f0].normal_at(p);
    const Vec3 n1 = current.faces[sec.f1].normal_at(p);
    bool open = false;
    for (const std::size_t f : candidates) {
      const Vec3 n = current.faces[f].normal_at(p);
      if (n.dot(n0) > PARALLEL_DOT || n.dot(n1) > PARALLEL_DOT) open = true;
    }
    const Vec3 sum = n0 + n1;
    const double len = sum.length();
    const Vec3 m = len > tol::DIVISOR_FLOOR ? sum / len : Vec3{};
    airward[j] = m;
    if (open) {
      kinds[j] = EndKind::Open;
      run_on(j, m);
      continue;
    }
    const Vec3 probe = edge.curve.eval(t + sign * delta / 4.0 * per_length) - m * (delta / 4.0);
    const Loc loc = index.classify(probe);
    kinds[j] = loc == Loc::In ? EndKind::Inside : loc == Loc::On ? EndKind::Flush : EndKind::Open;
    caps_left(j, candidates);
    if (kinds[j] == EndKind::Inside && convex && leaves_through(j)) kinds[j] = EndKind::Open;
    if (kinds[j] != EndKind::Inside) run_on(j, m);
  }

  // Where the chain runs on over a convex edge the tool is swept past the end and cut flush with the face
  // beyond; each cut belongs to the end nearer its vertex.
  std::array<std::vector<const FlushCut*>, 2> flush;
  for (const FlushCut& c : cuts) {
    const bool first = edge.curve.eval(lo).distance(c.at) <= edge.curve.eval(hi).distance(c.at);
    flush[first ? 0 : 1].push_back(&c);
  }

  // A concave tool ends where the chain runs on smoothly into another listed edge: the next tool goes on from
  // there, and one run past the end would stand out beside the next edge's curve.
  const auto smooth_end = [&](int j) {
    const Vec3 p = edge.curve.eval(ends[j].first);
    return std::any_of(stops.begin(), stops.end(),
                       [&](const CornerStop& s) { return s.smooth && s.vertex.distance(p) < tol::SECOND; });
  };
  // A convex tool ends where the chain runs on smoothly beside a hole's round wall: past the end the wall curves
  // away into the material, and a tool run on there would cut deeper than the ball.
  const auto hollow_end = [&](int j) {
    const Vec3 p = edge.curve.eval(ends[j].first);
    return std::any_of(stops.begin(), stops.end(), [&](const CornerStop& s) {
      return s.smooth && s.hollow && s.vertex.distance(p) < tol::SECOND;
    });
  };
  // A fillet of a straight edge stops at the ball centre of the corner at each end's own vertex (a chamfer at the
  // vertex of a turn, its stop's centre).
  std::array<std::optional<double>, 2> corner_at{};
  // A circular one stops at the vertex of its turn: the ball turns there about the upright edge, on the radius.
  if (circle)
    for (const CornerStop& stop : stops)
      for (int j = 0; j < 2; ++j)
        if (stop.turn && !corner_at[j] && edge.curve.eval(ends[j].first).distance(stop.vertex) < tol::SECOND)
          corner_at[j] = ends[j].first;
  if (!circle)
    for (const CornerStop& stop : stops) {
      if (stop.smooth) continue;
      if ((to_section(sec.frame, stop.centre) - sec.c).length() >= tol::SECOND) continue;
      const double p = edge.curve.param_of(stop.centre);
      const double reach = (stop.turn ? delta : 0.0) + tol::SECOND;
      // The stop belongs to the end nearer its vertex: an edge shorter than the reach has both ends within it. An
      // edge run on past the vertex by an earlier tool (a fillet's cap flush with its face) holds the vertex inside
      // it: the stop then ends the side of the vertex its centre lies on.
      const double d0 = edge.curve.eval(ends[0].first).distance(stop.vertex);
      const double d1 = edge.curve.eval(ends[1].first).distance(stop.vertex);
      int j = d1 < d0 ? 1 : 0;
      if (std::min(d0, d1) >= tol::SECOND) {
        const double pv = edge.curve.param_of(stop.vertex);
        if (std::abs(p - pv) >= tol::SECOND * per_length && pv > ends[0].first && pv < ends[1].first) j = p < pv ? 1 : 0;
      }
      if (!corner_at[j] && std::min(d0, d1) < reach) corner_at[j] = p;
    }

  // Where the wall ends at a convex corner of the body (air just past the end, off the wall) a concave tool ends
  // square there, not run on into the air: the outward normal of the planar face the chain's corner meets there.
  const auto end_wall = [&](int j) -> std::optional<Vec3> {
    const auto [t, sign] = ends[j];
    const Vec3 p = edge.curve.eval(t);
    const Vec3 out = edge.curve.deriv(t).unit() * sign;
    if (index.classify(p + out * (delta / 4.0) + airward[j] * (delta / 4.0)) != Loc::Out) return std::nullopt;
    std::optional<Vec3> best;
    double most = LEANS_BACK;
    for (const std::size_t f : near(p)) {
      const auto& face = current.faces[f];
      if (!face.surface.as<geom::surface::Surface::Plane>() || !other_surface(face.surface) ||
          !(std::abs(face.surface.sdf(p)) < tol::SECOND))
        continue;
      if (topo::facepoly::locate_in_face(current, face, index.polys[f], p, tol::LINEAR) == Loc::Out) continue;
      const Vec3 n = face.normal_at(p);
      if (n.dot(out) > most) {
        most = n.dot(out);
        best = n;
      }
    }
    return best ? best : std::optional<Vec3>{Vec3{}};
  };
  // A section through a circular edge's axis ends the sweep there.
  if (circle)
    for (int j = 0; j < 2; ++j)
      std::erase_if(flush[j], [&](const FlushCut* o) {
        const bool through_axis = std::abs(o->normal.dot(circle->f.z)) < tol::LINEAR &&
                                  std::abs((o->at - circle->f.o).dot(o->normal)) < tol::SECOND;
        if (!o->section || o->round || !through_axis) return false;
        corner_at[j] = math::unwrap_angle(edge.curve.param_of(o->at), ends[j].first);
        return true;
      });
  std::array<std::optional<FlushCut>, 2> own_cuts{};
  std::array<double, 2> extended{};
  for (int j = 0; j < 2; ++j) {
    double amount = 0.0;
    if (!flush[j].empty()) {
      const Vec3 tangent = edge.curve.deriv(ends[j].first).unit();
      for (const FlushCut* o : flush[j]) {
        const double c = std::clamp(std::abs(o->normal.dot(tangent)), MIN_WALL_SLOPE, 1.0);
        amount = std::max(amount, delta / 2.0 + 2.0 * delta * std::sqrt(1.0 - c * c) / c);
        // A section past the end (the fillet runs on beyond its face's edge before the ball pivots) is reached.
        if (o->section && !circle) {
          const double along = (tangent * ends[j].second).dot(o->normal);
          const double past = (o->at - edge.curve.eval(ends[j].first)).dot(o->normal);
          if (std::abs(along) > MIN_WALL_SLOPE && past / along > 0.0) amount = std::max(amount, past / along + delta / 2.0);
        }
      }
      extended[j] = ends[j].first + ends[j].second * amount * per_length;
      continue;
    }
    if (kinds[j] == EndKind::Inside && !convex && !smooth_end(j) && !corner_at[j]) {
      const auto wall = end_wall(j);
      if (!wall) {
        amount = delta / 2.0;
      } else if (wall->dot(airward[j]) > LEANS_BACK) {
        // The wall ends at a convex corner and the next leans back over the fillet: cut flush with it.
        own_cuts[j] = FlushCut{edge.curve.eval(ends[j].first), *wall};
        const Vec3 tangent = edge.curve.deriv(ends[j].first).unit();
        const double c = std::clamp(std::abs(wall->dot(tangent)), MIN_WALL_SLOPE, 1.0);
        amount = delta / 2.0 + 2.0 * delta * std::sqrt(1.0 - c * c) / c;
        flush[j].push_back(&*own_cuts[j]);
      }
    }
    if (kinds[j] == EndKind::Open && convex && !hollow_end(j)) amount = std::max(2.0 * delta, under_caps(j));
    extended[j] = ends[j].first + ends[j].second * amount * per_length;
  }

  std::vector<topo::Solid> kept;
  for (int j = 0; j < 2; ++j) {
    const auto [tj, sign] = ends[j];
    if (corner_at[j]) {
      extended[j] = *corner_at[j];
      continue;
    }
    if (!(kinds[j] == EndKind::Inside && convex)) continue;
    const Vec3 p = edge.curve.eval(tj);
    const Vec3 tangent = edge.curve.deriv(tj).unit();
    std::optional<std::size_t> wall;
    double best = -INFINITY;
    for (const std::size_t f : near(p)) {
      const auto& face = current.faces[f];
      if (!other_surface(face.surface) || !(std::abs(face.surface.sdf(p)) < tol::SECOND)) continue;
      if (topo::facepoly::locate_in_face(current, face, index.polys[f], p, tol::LINEAR) == Loc::Out) continue;
      const double slope = std::abs(face.normal_at(p).dot(tangent));
      if (slope >= best) {
        best = slope;
        wall = f;
      }
    }
    if (!wall) return std::unexpected(edge_error(e, "the blend's end meets no wall"));
    const Vec3 nw = current.faces[*wall].normal_at(p);
    // A unit dot product may round past 1, whose complement has no root.
    const double c = std::clamp(std::abs(nw.dot(tangent)), MIN_WALL_SLOPE, 1.0);
    const double ext = (delta / 2.0 + 2.0 * std::sqrt(2.0) * delta * std::sqrt(1.0 - c * c) / c) * per_length;
    extended[j] = tj + sign * ext;
    BASE_ASSIGN_OR_RETURN(const auto local, sweeper.over(tj - ext, tj + ext));
    BASE_ASSIGN_OR_RETURN(const auto behind, behind_wall(current.faces, local, *wall, p, nw, delta));
    BASE_ASSIGN_OR_RETURN(auto piece, boolean::boolean_with(current, behind, boolean::BoolOp::Intersect,
                                                            control::Control{}));
    kept.push_back(std::move(piece));
  }
  // A span within rounding of none (the corners' reaches back along a short edge meeting) is none.
  if (!(extended[1] - extended[0] > tol::LINEAR * per_length))
    return std::unexpected(edge_error(e, "the radius does not fit between the corners"));
  BASE_ASSIGN_OR_RETURN(auto tool, sweeper.over(extended[0], extended[1]));
  for (int j = 0; j < 2; ++j)
    for (const FlushCut* o : flush[j]) {
      if (o->round) {
        BASE_ASSIGN_OR_RETURN(tool, inside_round(tool, *o));
        continue;
      }
      BASE_ASSIGN_OR_RETURN(tool, below(tool, Frame::new_(o->at, o->normal, o->normal.any_perp())));
    }
  // Cut flush with a short wall, the tool runs on past the wall's far end, where the end face beyond it meets the
  // face the ball rolls along: there the ball's contact on that face leaves it across the end face's edge, short of
  // the wall, and past that section the tool holds air the ball lifted off the face reaches. It ends at that section.
  // (A resting section's ball already lies off one face.)
  if (!convex && !circle && !sec.resting && blend.is_fillet())
    for (int j = 0; j < 2; ++j)
      for (const FlushCut* o : flush[j]) {
        if (!o->over || !o->over_ends) continue;
        const auto [w, end] = *o->over_ends;
        const Vec3 face = (*o->over)[1];
        const auto& first = sec.segments.front();
        const Vec3 p = edge.curve.eval(ends[j].first);
        const bool on_f0 = current.faces[sec.f0].normal_at(p).dot(face) > PARALLEL_DOT;
        if (!on_f0 && !(current.faces[sec.f1].normal_at(p).dot(face) > PARALLEL_DOT)) continue;
        const Frame g = placement(edge, sec.frame, ends[j].first);
        const Vec2 q = first.eval(on_f0 ? 0.0 : 1.0);
        const Vec3 contact = g.o + g.x * q.x + g.y * q.y;
        const Vec3 out = edge.curve.deriv(ends[j].first).unit() * ends[j].second;
        // How far past the edge's end the contact meets a plane, moving out along the edge.
        const auto meets = [&](Vec3 at, Vec3 n) {
          const double along = out.dot(n);
          return along > LEANS_OUT ? (at - contact).dot(n) / along : INFINITY;
        };
        const double leaves = meets(w, end);
        if (!(leaves < meets(o->at, o->normal) - tol::LINEAR)) continue;
        const std::size_t on = on_f0 ? sec.f0 : sec.f1;
        if (topo::facepoly::locate_in_face(current, current.faces[on], index.polys[on], contact + out * leaves,
                                           tol::LINEAR) != Loc::On)
          continue;
        // Off the face before the edge's end: the ball there rests on the end face's edge, which no piece holds.
        if (!(leaves > tol::LINEAR)) return std::unexpected(edge_error(e, "blend size exceeds the adjacent face"));
        BASE_ASSIGN_OR_RETURN(tool, below(tool, Frame::new_(p + out * leaves, out, out.any_perp())));
      }
  return EdgeTool{std::move(tool), std::move(kept)};
}

}  // namespace cadkernel::ops::blend
