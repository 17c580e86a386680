// Revolution: side values against the axis, full-turn detection, faces per angular interval welded through
// one builder, planar discs for full turns, and caps for partial turns.
#include "cadkernel/ops/sweep/revolve.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

namespace cadkernel::ops::sweep {

namespace {

using geom::curve::Curve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using math::Frame;
using math::Transform;
using math::Vec2;
using math::Vec3;
using topo::Coedge;
using topo::builder::Builder;

using math::PI;
using math::TWO_PI;
// Largest accepted turn: a full turn plus the parameter tolerance (6.283185307180586).
constexpr double MAX_ANGLE = TWO_PI + tol::PARAM;
// Halvings of a spline whose control hull straddles the axis before the profile is refused.
constexpr int HULL_DEPTH = 10;
// Parameters at which lines and arcs are tested against the axis.
constexpr double SIDE_SAMPLES[] = {0.0, 0.25, 0.5, 0.75};

const char* const CROSSES_AXIS = "profile crosses the revolution axis";
// The arc would sweep the inner, self-crossing part of a torus, which the torus surface does not describe.
const char* const ARC_CENTRE_ACROSS = "an arc's centre lies across the revolution axis";

Vec3 on_plane(const Frame& f, Vec2 p) { return f.o + p.x * f.x + p.y * f.y; }

// Foot of X on the axis and the unit radial direction of X (the perpendicular rule when X is on the axis
// within `floor`).
struct Radial {
  Vec3 foot;
  Vec3 dir;
  double dist;
};

Radial radial_of(Vec3 X, Vec3 P, Vec3 D, double floor) {
  const Vec3 foot = P + (X - P).dot(D) * D;
  Vec3 r = X - foot;
  r = r - r.dot(D) * D;
  const double len = r.length();
  return {foot, len > floor ? r / len : D.any_perp(), len};
}

// The circle about the axis through X, angle 0 at X.
Curve axis_circle(Vec3 X, Vec3 P, Vec3 D) {
  const Radial r = radial_of(X, P, D, tol::LINEAR);
  return Curve::Circle{Frame{r.foot, r.dir, D.cross(r.dir), D}, r.dist};
}

double axis_distance(Vec3 X, Vec3 P, Vec3 D) {
  const Vec3 v = X - P;
  return (v - v.dot(D) * D).length();
}

Coedge circle_edge(Builder& b, const Curve& c, double from, double to) {
  return b.edge_between(c, b.vertex(c.eval(from)), b.vertex(c.eval(to)), from, to);
}

// The two half circles of a full turn through X; forward runs 0 → π → 2π.
std::vector<Coedge> full_circle_loop(Builder& b, Vec3 X, Vec3 P, Vec3 D, bool forward) {
  const Radial r = radial_of(X, P, D, tol::DIVISOR_FLOOR);
  const Frame f = Frame::new_(r.foot, D, r.dir);
  const Curve c = Curve::Circle{f, r.dist};
  if (forward) return {circle_edge(b, c, 0.0, PI), circle_edge(b, c, PI, TWO_PI)};
  return {circle_edge(b, c, TWO_PI, PI), circle_edge(b, c, PI, 0.0)};
}

void reverse_loop(std::vector<Coedge>& loop) {
  std::reverse(loop.begin(), loop.end());
  for (auto& c : loop) c.fwd = !c.fwd;
}

Result<void> check_turn(double ax, double ay, double dx, double dy, double angle) {
  const bool finite = std::isfinite(ax) && std::isfinite(ay) && std::isfinite(dx) && std::isfinite(dy);
  if (!finite || !(std::sqrt(dx * dx + dy * dy) > tol::PARAM))
    return std::unexpected(Error::invalid_input("revolve axis must be finite with a non-zero direction"));
  if (!(angle > tol::LINEAR && angle <= MAX_ANGLE))
    return std::unexpected(Error::invalid_input("revolve angle " + base::display(angle) + " outside (0, 2π]"));
  return {};
}

// The largest |side value| of all pieces and whether they lie on its positive side, or the crossing error.
struct Sides {
  double most = 0.0;
  bool above = false;
};

Result<Sides> side_extent(const std::vector<std::vector<TaggedPiece>>& loops, double ax, double ay, double dx, double dy) {
  double most = 0.0;
  double farthest = 0.0;
  bool above = false;
  bool below = false;
  const auto take = [&](double s) {
    above = above || s > tol::LINEAR;
    below = below || s < -tol::LINEAR;
    if (std::abs(s) > most) farthest = s;
    most = std::max(most, std::abs(s));
  };
  for (const auto& loop : loops)
    for (const auto& [seg, tag] : loop) {
      if (const auto* sp = seg.as<profile::Seg2::Spline>()) {
        const auto sides = hull_sides(sp->s->curve, {ax, ay}, {dx, dy}, HULL_DEPTH);
        if (!sides) return std::unexpected(Error::invalid_profile(CROSSES_AXIS));
        for (double s : *sides) take(s);
      } else {
        for (double t : SIDE_SAMPLES) {
          const Vec2 q = seg.eval(t);
          take(dx * (q.y - ay) - dy * (q.x - ax));
        }
      }
    }
  if (above && below) return std::unexpected(Error::invalid_profile(CROSSES_AXIS));
  for (const auto& loop : loops)
    for (const auto& piece : loop)
      if (const auto* arc = piece.first.as<profile::Seg2::Arc>()) {
        const double s = dx * (arc->centre.y - ay) - dy * (arc->centre.x - ax);
        if ((above && s < -tol::LINEAR) || (below && s > tol::LINEAR))
          return std::unexpected(Error::invalid_profile(ARC_CENTRE_ACROSS));
      }
  return Sides{most, farthest > 0.0};
}

// How far a line snapped to a plane or cylinder leaves it: the difference of its ends' heights or radii.
double snap_gap(const Surface& surface, Vec3 p0, Vec3 p1, Vec3 P, Vec3 D) {
  if (surface.as<Surface::Plane>()) return std::abs((p1 - p0).dot(D));
  if (surface.as<Surface::Cylinder>()) return std::abs(axis_distance(p1, P, D) - axis_distance(p0, P, D));
  return 0.0;
}

// The loops with every arc that touches the axis inside it cut at the touching point, so that a swept face's
// boundary meets the axis only at its corners.
std::vector<std::vector<TaggedPiece>> cut_at_axis_touches(const std::vector<std::vector<TaggedPiece>>& loops,
                                                          double ax, double ay, double dx, double dy) {
  const double len = std::sqrt(dx * dx + dy * dy);
  const Vec2 normal{-dy / len, dx / len};
  std::vector<std::vector<TaggedPiece>> out;
  for (const auto& loop : loops) {
    std::vector<TaggedPiece> cut;
    for (const auto& [seg, tag] : loop) {
      const auto* arc = seg.as<profile::Seg2::Arc>();
      const double side = arc ? normal.x * (arc->centre.x - ax) + normal.y * (arc->centre.y - ay) : 0.0;
      if (!arc || !(std::abs(std::abs(side) - arc->radius) < tol::LINEAR)) {
        cut.emplace_back(seg, tag);
        continue;
      }
      const double towards = std::atan2(side > 0.0 ? -normal.y : normal.y, side > 0.0 ? -normal.x : normal.x);
      double turned = arc->sweep > 0.0 ? towards - arc->start : arc->start - towards;
      turned -= TWO_PI * std::floor(turned / TWO_PI);
      const double k = turned / std::abs(arc->sweep);
      if (!(k > tol::PARAM && k < 1.0 - tol::PARAM)) {
        cut.emplace_back(seg, tag);
        continue;
      }
      const double first = k * arc->sweep;
      cut.emplace_back(profile::Seg2::arc(arc->centre, arc->radius, arc->start, first), tag);
      cut.emplace_back(profile::Seg2::arc(arc->centre, arc->radius, arc->start + first, arc->sweep - first), tag);
    }
    out.push_back(std::move(cut));
  }
  return out;
}

struct Turn {
  Vec3 P;
  Vec3 D;
  std::vector<double> stops;
  bool full = false;
  // The profile lies where D × (X − P) runs along the frame's normal.
  bool above = false;
};

std::optional<Surface> swept_surface(const profile::Seg2& seg, const profile::PlacedCurve& sc, Vec3 p0, Vec3 p1,
                                     const Turn& turn) {
  if (seg.as<profile::Seg2::Arc>()) {
    const auto& c = std::get<Curve::Circle>(sc.curve.kind);
    return circle_revolution(c, turn.P, turn.D, c.r);
  }
  if (seg.as<profile::Seg2::Line>()) return line_revolution(p0, p1, turn.P, turn.D);
  const auto& nc = *std::get<Curve::Nurbs>(sc.curve.kind).c;
  auto s = NurbsSurface::revolve(nc, turn.P, turn.D, turn.stops[1] - turn.stops[0]);
  if (!s) return std::nullopt;
  return Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))};
}

// A segment square to the axis in a full turn: one ring or disc bounded by full circles.
void add_disc(Builder& b, Vec3 p0, Vec3 p1, Vec3 n, const Turn& turn, std::uint64_t tag) {
  const double d0 = axis_distance(p0, turn.P, turn.D);
  const double d1 = axis_distance(p1, turn.P, turn.D);
  const bool p1_rim = d1 >= d0;
  const Vec3 rim = p1_rim ? p1 : p0;
  const Vec3 hub = p1_rim ? p0 : p1;
  const double hub_dist = p1_rim ? d0 : d1;
  const bool reversed = !(n.dot(turn.D) > 0.0);
  std::vector<std::vector<Coedge>> loops;
  loops.push_back(full_circle_loop(b, rim, turn.P, turn.D, !reversed));
  if (hub_dist > tol::LINEAR) loops.push_back(full_circle_loop(b, hub, turn.P, turn.D, reversed));
  const Radial r = radial_of(rim, turn.P, turn.D, tol::DIVISOR_FLOOR);
  b.face(Surface::Plane{Frame::new_(r.foot, turn.D, r.dir)}, reversed, std::move(loops), tag);
}

// One face per interval between consecutive stops; m is the piece's middle, n its outward normal at q.
void add_swept_faces(Builder& b, const Surface& surface, const profile::PlacedCurve& sc, Vec3 p0, Vec3 p1, Vec3 m,
                     Vec3 q, Vec3 n, const Turn& turn, std::uint64_t tag) {
  const bool rim1 = axis_distance(p1, turn.P, turn.D) > tol::LINEAR;
  const bool rim0 = axis_distance(p0, turn.P, turn.D) > tol::LINEAR;
  const std::optional<Curve> c1 = rim1 ? std::optional(axis_circle(p1, turn.P, turn.D)) : std::nullopt;
  const std::optional<Curve> c0 = rim0 ? std::optional(axis_circle(p0, turn.P, turn.D)) : std::nullopt;
  for (std::size_t k = 0; k + 1 < turn.stops.size(); ++k) {
    const double a = turn.stops[k];
    const double bb = turn.stops[k + 1];
    const Transform ra = Transform::rotation(turn.P, turn.D, a);
    const Transform rb = Transform::rotation(turn.P, turn.D, bb);
    std::vector<Coedge> loop;
    loop.push_back(b.edge_between(sc.curve.transform(ra), b.vertex(ra.apply(p0)), b.vertex(ra.apply(p1)), sc.t0, sc.t1));
    if (c1) loop.push_back(circle_edge(b, *c1, a, bb));
    loop.push_back(b.edge_between(sc.curve.transform(rb), b.vertex(rb.apply(p1)), b.vertex(rb.apply(p0)), sc.t1, sc.t0));
    if (c0) loop.push_back(circle_edge(b, *c0, bb, a));
    if (!turn.above) reverse_loop(loop);
    const Surface face_surface = surface.as<Surface::Nurbs>() ? surface.transform(ra) : surface;
    const Vec3 na = ra.apply_dir(n);
    const auto g = face_surface.grad(ra.apply(q));
    const bool reversed = g && na.dot(*g) < 0.0;
    const Vec3 mid = Transform::rotation(turn.P, turn.D, 0.5 * (a + bb)).apply(m);
    const auto [u, v] = face_surface.uv(mid);
    b.face_with_center(face_surface, reversed, {std::move(loop)}, tag, u, v);
  }
}

// Whether every edge runs once each way round the faces (a sheet's border edges once only).
bool edges_paired(const topo::Solid& body, bool open) {
  std::vector<std::pair<int, int>> uses(body.edges.size());
  for (const auto& face : body.faces)
    for (const auto& loop : face.loops)
      for (const Coedge& ce : loop) {
        if (ce.edge >= uses.size()) return false;
        ++(ce.fwd ? uses[ce.edge].first : uses[ce.edge].second);
      }
  return std::all_of(uses.begin(), uses.end(), [open](std::pair<int, int> u) {
    return (u.first == 1 && u.second == 1) || (open && u.first + u.second == 1);
  });
}

}  // namespace

Result<topo::Solid> revolve_loops(const Frame& frame, const std::vector<std::vector<TaggedPiece>>& given,
                                  std::optional<std::pair<std::uint64_t, std::uint64_t>> caps, double ax, double ay,
                                  double dx, double dy, double angle) {
  BASE_TRY(check_turn(ax, ay, dx, dy, angle));
  const auto loops = cut_at_axis_touches(given, ax, ay, dx, dy);
  Turn turn;
  turn.P = on_plane(frame, {ax, ay});
  turn.D = (dx * frame.x + dy * frame.y).unit();
  const auto extent = side_extent(loops, ax, ay, dx, dy);
  BASE_TRY(extent);
  turn.above = extent->above;
  const double open = (TWO_PI - angle) * extent->most / std::sqrt(dx * dx + dy * dy);
  turn.full = open < tol::SECOND;
  if (turn.full) {
    turn.stops = {0.0, PI, TWO_PI};
  } else if (angle > PI) {
    turn.stops = {0.0, 0.5 * angle, angle};
  } else {
    turn.stops = {0.0, angle};
  }
  const bool with_caps = !turn.full && caps.has_value();

  Builder b;
  std::vector<std::vector<Coedge>> start_loops;
  double snapped = 0.0;
  for (const auto& loop : loops) {
    std::vector<Coedge> start_cap;
    for (const auto& [seg, tag] : loop) {
      const profile::PlacedCurve sc = seg.to_curve(frame);
      const Vec3 p0 = sc.curve.eval(sc.t0);
      const Vec3 p1 = sc.curve.eval(sc.t1);
      const double tm = 0.5 * (sc.t0 + sc.t1);
      const Vec3 m = sc.curve.eval(tm);
      // The outward normal where the piece lies farthest from the axis: at the axis a torus has no normal.
      double tq = tm;
      for (const double k : {0.25, 0.75})
        if (const double t = sc.t0 + k * (sc.t1 - sc.t0);
            axis_distance(sc.curve.eval(t), turn.P, turn.D) > axis_distance(sc.curve.eval(tq), turn.P, turn.D))
          tq = t;
      const Vec3 q = sc.curve.eval(tq);
      const Vec3 n = ((sc.t1 - sc.t0 < 0.0 ? -1.0 : 1.0) * sc.curve.deriv(tq)).cross(frame.z).unit();
      if (with_caps) start_cap.push_back(b.edge_between(sc.curve, b.vertex(p0), b.vertex(p1), sc.t0, sc.t1));
      const auto surface = swept_surface(seg, sc, p0, p1, turn);
      if (!surface) continue;
      if (seg.as<profile::Seg2::Line>()) snapped = std::fmax(snapped, snap_gap(*surface, p0, p1, turn.P, turn.D));
      if (turn.full && surface->as<Surface::Plane>()) {
        add_disc(b, p0, p1, n, turn, tag);
      } else {
        add_swept_faces(b, *surface, sc, p0, p1, m, q, n, turn, tag);
      }
    }
    if (with_caps) start_loops.push_back(std::move(start_cap));
  }

  if (with_caps) {
    const Transform re = Transform::rotation(turn.P, turn.D, angle);
    std::vector<std::vector<Coedge>> end_loops;
    for (const auto& loop : loops) {
      std::vector<Coedge> end_cap;
      for (const auto& [seg, tag] : loop) {
        const profile::PlacedCurve sc = seg.to_curve(frame);
        const Vec3 p0 = re.apply(sc.curve.eval(sc.t0));
        const Vec3 p1 = re.apply(sc.curve.eval(sc.t1));
        end_cap.push_back(b.edge_between(sc.curve.transform(re), b.vertex(p0), b.vertex(p1), sc.t0, sc.t1));
      }
      end_loops.push_back(std::move(end_cap));
    }
    // The start cap faces against the sweep: against the frame's normal when the profile lies above the axis.
    auto& turned = turn.above ? start_loops : end_loops;
    for (auto& l : turned) reverse_loop(l);
    b.face(Surface::Plane{frame}, turn.above, std::move(start_loops), caps->first);
    b.face(Surface::Plane{frame.transform(re)}, !turn.above, std::move(end_loops), caps->second);
  }
  auto body = std::move(b).checked();
  if (!body) return body;
  if (!edges_paired(*body, !caps.has_value()))
    return std::unexpected(Error::failed("the revolved faces do not close up"));
  body->gap = std::fmax(body->gap, snapped);
  return body;
}

Result<topo::Solid> revolve(const profile::Profile& profile, double ax, double ay, double dx, double dy,
                            double angle) {
  return revolve_loops(profile.frame, split_loops(profile),
                       std::pair{profile.start_cap_tag, profile.end_cap_tag}, ax, ay, dx, dy, angle);
}

Result<topo::Solid> revolve_sheet(const profile::Chain& chain, double ax, double ay, double dx, double dy,
                                  double angle) {
  auto body = revolve_loops(chain.frame, {chain.pieces()}, std::nullopt, ax, ay, dx, dy, angle);
  if (!body) return body;
  return bodies::checked_sheet(std::move(*body));
}

}  // namespace cadkernel::ops::sweep
