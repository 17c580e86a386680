// Fillets of edges between freeform faces. The rolling ball's section at the edge's start (its centre r beneath
// both faces, in the plane square to the edge) is swept along the edge on rotation-minimising frames; where that
// sweep keeps its contact lines on both faces and tangent to them, its round face is the fillet. The round face
// takes the edge's place: the faces end at the contact lines, and each end's cap, a plane square to the edge, has
// its corner cut off by the round face's end arc. A chamfer sweeps the bevel between the points at its distance
// along the faces' sections in the same way.
#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "base/try.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "../freeform/sweep_path.hpp"
#include "cadkernel/ops/freeform/section.hpp"
#include "common.hpp"
#include "marched.hpp"
#include "net_round.hpp"

namespace cadkernel::ops::blend {

using geom::curve::Curve;
using geom::surface::Surface;
using math::Frame;
using math::Vec2;
using math::Vec3;
using topo::Coedge;
using topo::facepoly::Loc;

namespace {

// Newton steps for the ball's centre; it has settled when a step moves it less than this share of the radius.
constexpr int CENTRE_STEPS = 60;
constexpr double CENTRE_SETTLED = 1e-13;
// 1 − |cos| between the edge and a cap's normal for the cap to stand square on it.
constexpr double SQUARE_CAP = 1e-9;
// Stations along each contact line where the sweep is held to its face.
constexpr int STATIONS = 32;
// Points along each nearby edge held out of the blend's reach.
constexpr int REACH_CHECKS = 16;
// Points a side of the grid over a chamfer's bevel that must lie in the body.
constexpr int BEVEL_CHECKS = 12;
// Farthest a face's iso-line may pass from a contact line for the edge to be laid on that iso-line.
constexpr double ON_ISO_LINE = 0.1 * tol::LINEAR;
// Farthest a face laid on the faces' nets may be from the swept one.
constexpr double ON_SWEPT_FACE = 0.01 * tol::LINEAR;
// Largest angle (radians) between the round face's normal and a face's along their contact line.
constexpr double TANGENT_ANGLE = 1e-5;
constexpr std::string_view NOT_SQUARE_CAPS = "this edge does not end on a plane face square to it at both ends";
// The refusal of an edge whose faces change their section along it.
Error changing_section(std::size_t e, bool fillet) {
  return freeform_refusal(e, fmt::format("the faces beside this edge change their section along it: draw the {} into "
                                         "the profiles before they are lofted or swept",
                                         fillet ? "round" : "bevel"));
}

// Steps of the march along a face's section for a chamfer's foot.
constexpr int FOOT_STEPS = 64;

// The point of face f at arc length d from p along its section by the plane through p square to z, heading
// into the face (`into`): marched in even steps, each held to the face and the plane.
Vec3 foot_along(const topo::Face& f, Vec3 p, Vec3 z, Vec3 into, double d) {
  const double h = d / FOOT_STEPS;
  Vec3 x = p;
  Vec3 dir = into.unit();
  for (int i = 0; i < FOOT_STEPS; ++i) {
    Vec3 next = x + dir * h;
    for (int k = 0; k < 3; ++k) {
      next = f.surface.project(next);
      next = next - z * (next - p).dot(z);
    }
    const Vec3 along = f.normal_at(next).cross(z);
    dir = along.dot(dir) < 0.0 ? -along.unit() : along.unit();
    x = next;
  }
  return x;
}

// x with n1·x = d1, n2·x = d2 and n3·x = d3; none when the normals are dependent.
std::optional<Vec3> solve3(Vec3 n1, double d1, Vec3 n2, double d2, Vec3 n3, double d3) {
  const Vec3 c23 = n2.cross(n3);
  const Vec3 c31 = n3.cross(n1);
  const Vec3 c12 = n1.cross(n2);
  const double det = n1.dot(c23);
  if (!(std::abs(det) > tol::SLAB_PARALLEL)) return std::nullopt;
  return (c23 * d1 + c31 * d2 + c12 * d3) / det;
}

struct Ball {
  Vec3 centre;
  Vec3 q0;
  Vec3 q1;
};

// The ball of radius r beneath faces a and b, touching both, its centre in the plane through p square to t.
std::optional<Ball> ball_at(const topo::Face& a, const topo::Face& b, Vec3 p, Vec3 t, double r) {
  Vec3 c = p;
  Vec3 qa = p;
  Vec3 qb = p;
  for (int i = 0; i < CENTRE_STEPS; ++i) {
    const Vec3 na = a.normal_at(qa);
    const Vec3 nb = b.normal_at(qb);
    const auto next = solve3(na, na.dot(qa) - r, nb, nb.dot(qb) - r, t, t.dot(p));
    if (!next || !math::finite(*next)) return std::nullopt;
    const double moved = (*next - c).length();
    c = *next;
    qa = a.surface.project(c);
    qb = b.surface.project(c);
    if (i > 0 && moved <= CENTRE_SETTLED * std::max(r, 1.0)) break;
  }
  if (!(std::abs(c.distance(qa) - r) <= tol::LINEAR && std::abs(c.distance(qb) - r) <= tol::LINEAR)) return std::nullopt;
  return Ball{c, qa, qb};
}

// One end of the edge: its vertex, the plane cap there, and the cap's edges along the first and second face.
struct End {
  std::size_t vertex = 0;
  std::size_t cap = 0;
  std::array<std::size_t, 2> sides{};
};

// The face of an edge with two uses other than f; none for another count of uses or when f is not one of them.
std::optional<std::size_t> other_face(std::span<const topo::EdgeUse> uses, std::size_t f) {
  if (uses.size() != 2) return std::nullopt;
  if (uses[0].face == f) return uses[1].face;
  if (uses[1].face == f) return uses[0].face;
  return std::nullopt;
}

Result<End> end_at(const topo::Solid& s, std::span<const std::vector<topo::EdgeUse>> uses, std::size_t e,
                   std::size_t v, std::array<std::size_t, 2> faces, Vec3 tangent) {
  End out{v, 0, {}};
  std::array<int, 2> found{};
  std::optional<std::size_t> cap;
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    if (i == e || (s.edges[i].v0 != v && s.edges[i].v1 != v)) continue;
    bool placed = false;
    for (int k = 0; k < 2 && !placed; ++k) {
      const auto beyond = other_face(uses[i], faces[k]);
      if (!beyond || *beyond == faces[1 - k]) continue;
      if (cap && *cap != *beyond) return std::unexpected(freeform_refusal(e, NOT_SQUARE_CAPS));
      cap = *beyond;
      out.sides[k] = i;
      ++found[k];
      placed = true;
    }
    if (!placed) return std::unexpected(edge_error(e, "the blend's end meets more than one face beyond its faces"));
  }
  if (found[0] != 1 || found[1] != 1 || !cap) return std::unexpected(freeform_refusal(e, NOT_SQUARE_CAPS));
  const auto* plane = s.faces[*cap].surface.as<Surface::Plane>();
  if (!plane || !(std::abs(plane->f.z.unit().dot(tangent)) >= 1.0 - SQUARE_CAP))
    return std::unexpected(freeform_refusal(e, NOT_SQUARE_CAPS));
  out.cap = *cap;
  return out;
}

double angle_between(Vec3 a, Vec3 b) { return std::atan2(a.cross(b).length(), a.dot(b)); }

// The swept arc's face and, in the sheet's numbering, the edges of its loop: the contact lines on the first and
// second face (the arc's start and end swept), and the arcs at the start and end caps.
struct Round {
  std::array<std::size_t, 2> contacts{};
  std::array<std::size_t, 2> arcs{};
};

// The edges of the sheet's one face told apart by where they start and end: s0 and s1 are the arc's ends at the
// edge's start.
std::optional<Round> round_of(const topo::Solid& sheet, Vec3 s0, Vec3 s1) {
  if (sheet.faces.size() != 1 || sheet.faces[0].loops.size() != 1 || sheet.faces[0].loops[0].size() != 4)
    return std::nullopt;
  Round out;
  std::array<int, 4> count{};
  for (const Coedge c : sheet.faces[0].loops[0]) {
    const topo::Edge& edge = sheet.edges[c.edge];
    const std::array<Vec3, 2> ends{sheet.vertices[edge.v0], sheet.vertices[edge.v1]};
    const auto at = [&](Vec3 p) { return ends[0].distance(p) <= tol::SECOND || ends[1].distance(p) <= tol::SECOND; };
    const bool on0 = at(s0);
    const bool on1 = at(s1);
    const int k = on0 && on1 ? 2 : on0 ? 0 : on1 ? 1 : 3;
    if (k < 2) out.contacts[k] = c.edge;
    else out.arcs[k - 2] = c.edge;
    ++count[k];
  }
  if (count != std::array<int, 4>{1, 1, 1, 1}) return std::nullopt;
  return out;
}

// The arc swept along the path from the frame, on rotation-minimising frames, as a sheet of one face: the
// path's smooth pieces carry on one another, and the last section is turned into the plane of normal `last`
// (the end cap's, which the path's end tangent meets only to within its fit).
Result<topo::Solid> swept_arc(const Frame& frame, const geom::nurbs::curve::NurbsCurve& path, const profile::Seg2& arc,
                              Vec3 last) {
  const std::pair<profile::Seg2, std::uint64_t> segments[] = {{arc, 0}};
  BASE_ASSIGN_OR_RETURN(auto runs, freeform::sweep_sections(frame, path, segments));
  if (runs.empty() || runs.back().empty() || !runs.back().back().plane)
    return std::unexpected(Error::failed("the sweep has no end section"));
  for (std::size_t i = 1; i < runs.size(); ++i) {
    const auto core = std::find_if(runs[i].begin(), runs[i].end(), [](const freeform::Section& x) { return !x.margin; });
    if (core != runs[i].end()) core->continues = true;
  }
  freeform::Section& end = runs.back().back();
  const Frame& f = *end.plane;
  const auto turn = freeform::rotation_between(f.z, f.z.dot(last) < 0.0 ? -last : last);
  freeform::Section square = freeform::Section::on_frame(
      Frame{f.o, turn.apply_dir(f.x), turn.apply_dir(f.y), turn.apply_dir(f.z)}, end.segments);
  square.margin = end.margin;
  square.continues = end.continues;
  end = std::move(square);
  return freeform::loft_pieces_with(runs, std::nullopt, {}, {}, freeform::SWEEP_DEGREE);
}

// The iso-line of a freeform face along which a contact line runs, from the line's start to its end: the face's
// own curve there, which its boundary integrals and trims follow more closely than the sweep's. None where no
// iso-line through the line's middle keeps to it.
std::optional<topo::Edge> on_iso_line(const Surface& surface, const topo::Edge& line, Vec3 from, Vec3 to) {
  const auto* nurbs = surface.as<Surface::Nurbs>();
  if (!nurbs) return std::nullopt;
  const auto& net = *nurbs->s;
  const auto [u, v] = net.closest_point(line.curve.eval(0.5 * (line.t0 + line.t1)));
  for (const auto& iso : {net.iso_u(u), net.transposed().iso_u(v)}) {
    bool keeps = true;
    for (int i = 0; i <= STATIONS && keeps; ++i) {
      const Vec3 x = line.curve.eval(line.t0 + (line.t1 - line.t0) * i / STATIONS);
      keeps = iso.point(iso.closest_param(x)).distance(x) <= ON_ISO_LINE;
    }
    const double a = iso.closest_param(from);
    const double b = iso.closest_param(to);
    if (!keeps || !(std::abs(b - a) > tol::PARAM)) continue;
    const bool whole = std::min(a, b) <= iso.t0() + tol::PARAM && std::max(a, b) >= iso.t1() - tol::PARAM;
    auto piece = whole ? iso : iso.trimmed(std::min(a, b), std::max(a, b));
    if (a > b) piece = piece.reverse();
    topo::Edge out = line;
    out.curve = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(piece)};
    out.t0 = piece.t0();
    out.t1 = piece.t1();
    return out;
  }
  return std::nullopt;
}

// The sheet's face laid on the nets of the edge's faces f0 and f1 (feet q0 and q1 at the edge's start) where
// they allow it and that face keeps to the swept one: its surface and its edges' curves are replaced, each edge
// keeping its direction and the face its side. False, the sheet untouched, where it is not laid.
bool lay_on_nets(topo::Solid& sheet, const Round& round, const topo::Face& f0, const topo::Face& f1, Vec3 q0, Vec3 q1,
                 const Blend& blend) {
  const auto net = net_round(f0, f1, q0, q1, blend.size(), blend.is_fillet());
  if (!net) return false;
  topo::Solid laid = sheet;
  topo::Face& face = laid.faces[0];
  auto surface = *net->surface;
  const auto dom = surface.domain();
  const double um = 0.5 * (dom.u.first + dom.u.second), vm = 0.5 * (dom.v.first + dom.v.second);
  const auto normal = surface.normal(um, vm);
  if (!normal) return false;
  if ((face.reversed ? -*normal : *normal).dot(face.normal_at(surface.eval(um, vm))) < 0.0)
    surface = surface.reversed_u();
  for (int i = 0; i <= STATIONS; ++i)
    for (const double w : {0.25, 0.5, 0.75}) {
      const Vec3 x = surface.eval(dom.u.first + (dom.u.second - dom.u.first) * w,
                                  dom.v.first + (dom.v.second - dom.v.first) * i / STATIONS);
      if (!(face.surface.project(x).distance(x) <= ON_SWEPT_FACE)) return false;
    }
  // Each curve onto its edge, run from the edge's first vertex.
  const auto place = [&](std::size_t e, geom::nurbs::curve::NurbsCurve c) {
    topo::Edge& edge = laid.edges[e];
    const Vec3 a = laid.vertices[edge.v0], b = laid.vertices[edge.v1];
    if (c.point(c.t0()).distance(a) > c.point(c.t1()).distance(a)) c = c.reverse();
    if (!(c.point(c.t0()).distance(a) <= tol::SECOND) || !(c.point(c.t1()).distance(b) <= tol::SECOND)) return false;
    laid.vertices[edge.v0] = c.point(c.t0());
    laid.vertices[edge.v1] = c.point(c.t1());
    edge.t0 = c.t0();
    edge.t1 = c.t1();
    edge.curve = Curve::Nurbs{std::make_shared<const geom::nurbs::curve::NurbsCurve>(std::move(c))};
    return true;
  };
  // The net's first end is the sheet's start arc when it meets that arc's first vertex.
  const topo::Edge& start = sheet.edges[round.arcs[0]];
  const Vec3 s = sheet.vertices[start.v0];
  const auto& e0 = net->ends[0];
  const bool first = std::fmin(e0.point(e0.t0()).distance(s), e0.point(e0.t1()).distance(s)) <= tol::SECOND;
  if (!place(round.contacts[0], net->sides[0]) || !place(round.contacts[1], net->sides[1]) ||
      !place(round.arcs[0], net->ends[first ? 0 : 1]) || !place(round.arcs[1], net->ends[first ? 1 : 0]))
    return false;
  // In place: the caller holds the sheet's face and edges.
  sheet.faces[0].surface =
      Surface::Nurbs{std::make_shared<const geom::nurbs::surface::NurbsSurface>(std::move(surface))};
  for (const std::size_t e : {round.contacts[0], round.contacts[1], round.arcs[0], round.arcs[1]}) {
    sheet.edges[e] = laid.edges[e];
    sheet.vertices[laid.edges[e].v0] = laid.vertices[laid.edges[e].v0];
    sheet.vertices[laid.edges[e].v1] = laid.vertices[laid.edges[e].v1];
  }
  return true;
}

// Rounds edge e of s in place: new vertices, edges and the round face are added, the edge and its two vertices
// are left unused.
Result<void> round_edge(topo::Solid& s, std::size_t e, const Blend& blend) {
  const double r = blend.size();
  const bool fillet = blend.is_fillet();
  const std::string_view what = fillet ? "fillet" : "chamfer";
  const std::string_view size = fillet ? "radius" : "distance";
  const auto uses = s.edge_faces();
  if (uses[e].size() != 2) return std::unexpected(edge_error(e, "not a manifold edge"));
  const topo::Edge edge = s.edges[e];
  const auto* nurbs = edge.curve.as<Curve::Nurbs>();
  if (!nurbs) return std::unexpected(freeform_face_error(e, blend, true, false));
  const std::array<std::size_t, 2> faces{uses[e][0].face, uses[e][1].face};
  const std::array<bool, 2> fwd{uses[e][0].fwd, uses[e][1].fwd};
  const topo::Face& f0 = s.faces[faces[0]];
  const topo::Face& f1 = s.faces[faces[1]];

  const Vec3 p0 = edge.curve.eval(edge.t0);
  const Vec3 p1 = edge.curve.eval(edge.t1);
  const Vec3 dt0 = edge.curve.deriv(edge.t0);
  const Vec3 dt1 = edge.curve.deriv(edge.t1);
  if (!(dt0.length() > tol::DIVISOR_FLOOR) || !(dt1.length() > tol::DIVISOR_FLOOR) || !math::finite(dt0) ||
      !math::finite(dt1))
    return std::unexpected(edge_error(e, "the edge has no direction at an end"));
  const Vec3 t0 = dt0.unit();
  BASE_ASSIGN_OR_RETURN(const End start, end_at(s, uses, e, edge.v0, faces, t0));
  BASE_ASSIGN_OR_RETURN(const End finish, end_at(s, uses, e, edge.v1, faces, dt1.unit()));
  if (start.cap == finish.cap) return std::unexpected(freeform_refusal(e, NOT_SQUARE_CAPS));

  // Into the first face, square to the edge: a convex edge's second face turns away from it.
  const Vec3 n0 = f0.normal_at(p0);
  const Vec3 n1 = f1.normal_at(p0);
  const Vec3 into0 = n0.cross(fwd[0] ? t0 : -t0);
  if (!(into0.dot(n1) < 0.0)) return std::unexpected(freeform_face_error(e, blend, false, true));
  // Square to the cap at the start, which the edge's tangent meets only to within its fit.
  const Vec3 cap0 = s.faces[start.cap].surface.as<Surface::Plane>()->f.z.unit();
  const Vec3 z0 = cap0.dot(t0) < 0.0 ? -cap0 : cap0;
  // A chamfer's feet lie at its distance along the faces' sections from the edge; the "ball" is then unused.
  std::optional<Ball> ball;
  if (fillet) {
    ball = ball_at(f0, f1, p0, z0, r);
    if (!ball) return std::unexpected(edge_error(e, "radius does not fit"));
  } else {
    const Vec3 into1 = n1.cross(fwd[1] ? t0 : -t0);
    ball = Ball{p0, foot_along(f0, p0, z0, into0, r), foot_along(f1, p0, z0, into1, r)};
  }

  // The section: the arc from the first face to the second, in the plane (the feet, found on faces that may meet
  // the cap a little off square, are taken into it: the contact lines are held to the faces below).
  const Frame frame = Frame::new_(p0, z0, z0.any_perp());
  const Vec2 cc = to_section(frame, ball->centre);
  const Vec2 q0 = to_section(frame, ball->q0);
  const Vec2 q1 = to_section(frame, ball->q1);
  const double a0 = std::atan2(q0.y - cc.y, q0.x - cc.x);
  const double a1 = std::atan2(q1.y - cc.y, q1.x - cc.x);
  const auto& path = *nurbs->c;
  const bool whole = std::abs(edge.t0 - path.t0()) <= tol::PARAM && std::abs(edge.t1 - path.t1()) <= tol::PARAM;
  auto tool =
      swept_arc(frame, whole ? path : path.trimmed(edge.t0, edge.t1),
                fillet ? profile::Seg2::arc(cc, r, a0, math::unwrap_angle(a1 - a0, 0.0)) : profile::Seg2::line(q0, q1),
                s.faces[finish.cap].surface.as<Surface::Plane>()->f.z.unit());
  if (!tool) return std::unexpected(edge_error(e, fmt::format("the {} could not be swept along the edge: {}", what, tool.error().message())));
  const auto round = round_of(*tool, frame.o + frame.x * q0.x + frame.y * q0.y, frame.o + frame.x * q1.x + frame.y * q1.y);
  if (!round) return std::unexpected(edge_error(e, fmt::format("the {} swept along the edge has no single face", what)));
  const topo::Face& rf = tool->faces[0];
  // The sheet's face as the body's: its outward normal away from the ball.
  const topo::Edge& probe = tool->edges[round->contacts[0]];
  const Vec3 mid = probe.curve.eval(0.5 * (probe.t0 + probe.t1));
  const bool kept = rf.normal_at(mid).dot(f0.normal_at(mid)) > 0.0;

  // The contact lines stay on their faces, inside them and tangent to the round face (a chamfer's at its distance
  // from the edge).
  const double reach = ball->q0.distance(p0);
  const auto index = query::SolidIndex::new_(s);
  double gap = std::max(s.gap, tool->gap);
  for (int side = 0; side < 2; ++side) {
    const topo::Face& face = side == 0 ? f0 : f1;
    const topo::Edge& line = tool->edges[round->contacts[side]];
    for (int i = 0; i <= STATIONS; ++i) {
      const Vec3 x = line.curve.eval(line.t0 + (line.t1 - line.t0) * i / STATIONS);
      const Vec3 foot = face.surface.project(x);
      const double off = foot.distance(x);
      const Vec3 n = face.normal_at(foot);
      const bool held = fillet ? angle_between(n, rf.normal_at(x) * (kept ? 1.0 : -1.0)) <= TANGENT_ANGLE
                               : std::abs(edge.dist(foot) - (side == 0 ? reach : ball->q1.distance(p0))) <= tol::LINEAR;
      if (!(off <= tol::LINEAR) || !held) return std::unexpected(changing_section(e, fillet));
      gap = std::max(gap, off);
      if (i > 0 && i < STATIONS && index.point_in_face(faces[side], foot) == Loc::Out)
        return std::unexpected(edge_error(e, fmt::format("{} does not fit: the {} runs off a face beside the edge", size, what)));
      // The arc's middle, between the edge and the ball's centre, is still in the body: no other face reaches
      // into what the fillet takes away.
      if (!fillet || i == 0 || i == STATIONS) continue;
      const Vec3 centre = foot - n * r;
      const Vec3 corner = edge.curve.eval(edge.curve.param_in(centre, edge.t0, edge.t1));
      const Vec3 towards = corner - centre;
      if (!(towards.length() > tol::LINEAR) || index.classify(centre + towards.unit() * r) != Loc::In)
        return std::unexpected(edge_error(e, "radius does not fit: the fillet would cut another face"));
    }
  }

  // No other part of the body comes within the blend's reach of the edge: there it would be left standing in what
  // the blend takes away (a tunnel under the edge's faces).
  {
    const double most = std::max(reach, ball->q1.distance(p0));
    const math::BBox around = edge.curve.bound(edge.t0, edge.t1);
    const auto apart = [&](const math::BBox& b) {
      return b.max.x < around.min.x - most || b.min.x > around.max.x + most || b.max.y < around.min.y - most ||
             b.min.y > around.max.y + most || b.max.z < around.min.z - most || b.min.z > around.max.z + most;
    };
    for (std::size_t k = 0; k < s.edges.size(); ++k) {
      const bool beside = std::any_of(uses[k].begin(), uses[k].end(),
                                      [&](const topo::EdgeUse& u) { return u.face == faces[0] || u.face == faces[1]; });
      if (k == e || beside || uses[k].empty()) continue;
      const topo::Edge& other = s.edges[k];
      if (apart(other.curve.bound(other.t0, other.t1))) continue;
      for (int i = 0; i <= REACH_CHECKS; ++i)
        if (edge.dist(other.curve.eval(other.t0 + (other.t1 - other.t0) * i / REACH_CHECKS)) < most - tol::LINEAR)
          return std::unexpected(edge_error(e, fmt::format("{} does not fit: the {} would cut another face", size, what)));
    }
  }

  // A chamfer's bevel lies in the body across its whole face: no other face reaches into what it takes away.
  if (!fillet)
    if (const auto* sheet = rf.surface.as<Surface::Nurbs>()) {
      const auto dom = sheet->s->domain();
      for (int i = 0; i < BEVEL_CHECKS; ++i)
        for (int j = 0; j < BEVEL_CHECKS; ++j) {
          const double u = dom.u.first + (dom.u.second - dom.u.first) * (i + 0.5) / BEVEL_CHECKS;
          const double v = dom.v.first + (dom.v.second - dom.v.first) * (j + 0.5) / BEVEL_CHECKS;
          if (index.classify(sheet->s->eval(u, v)) == Loc::Out)
            return std::unexpected(edge_error(e, "distance does not fit: the chamfer would cut another face"));
        }
    }

  // On ruled skins that share their net along the edge the face is laid on the nets, meeting the faces along
  // their own iso-lines (the swept one meets them only to within the skins' fit, leaving slivers the integrals
  // count).
  const bool on_nets = lay_on_nets(*tool, *round, f0, f1, ball->q0, ball->q1, blend);

  // The round face's vertices and edges join the body.
  std::vector<std::size_t> vertex_of(tool->vertices.size(), SIZE_MAX);
  const auto add_edge = [&](std::size_t i) {
    topo::Edge copy = tool->edges[i];
    for (std::size_t* v : {&copy.v0, &copy.v1}) {
      if (vertex_of[*v] == SIZE_MAX) {
        vertex_of[*v] = s.vertices.size();
        s.vertices.push_back(tool->vertices[*v]);
      }
      *v = vertex_of[*v];
    }
    s.edges.push_back(std::move(copy));
    return s.edges.size() - 1;
  };
  std::vector<std::pair<std::size_t, std::size_t>> edge_of;  // tool edge → body edge
  for (const Coedge c : rf.loops[0]) edge_of.emplace_back(c.edge, add_edge(c.edge));
  const auto body_edge = [&](std::size_t i) {
    return std::find_if(edge_of.begin(), edge_of.end(), [&](const auto& m) { return m.first == i; })->second;
  };
  // A contact line along an iso-line of its face is laid on it.
  for (int side = 0; side < 2 && !on_nets; ++side) {
    topo::Edge& line = s.edges[body_edge(round->contacts[side])];
    if (auto iso = on_iso_line(s.faces[faces[side]].surface, line, s.vertices[line.v0], s.vertices[line.v1]))
      line = std::move(*iso);
  }
  // The round face's loop in the body; the faces it meets run each of its edges the other way.
  std::vector<Coedge> ring;
  if (kept)
    for (const Coedge c : rf.loops[0]) ring.push_back(Coedge{body_edge(c.edge), c.fwd});
  else
    for (auto it = rf.loops[0].rbegin(); it != rf.loops[0].rend(); ++it) ring.push_back(Coedge{body_edge(it->edge), !it->fwd});
  const auto tool_use = [&](std::size_t i) {
    const std::size_t b = body_edge(i);
    return !std::find_if(ring.begin(), ring.end(), [&](Coedge c) { return c.edge == b; })->fwd;
  };

  for (int side = 0; side < 2; ++side)
    for (auto& loop : s.faces[faces[side]].loops)
      for (Coedge& c : loop)
        if (c.edge == e) c = Coedge{body_edge(round->contacts[side]), tool_use(round->contacts[side])};

  for (int j = 0; j < 2; ++j) {
    const End& end = j == 0 ? start : finish;
    // The cap's side edges end where the contact lines meet the cap.
    std::array<std::size_t, 2> meet{};
    for (int side = 0; side < 2; ++side) {
      const topo::Edge& line = s.edges[body_edge(round->contacts[side])];
      const Vec3 at = j == 0 ? p0 : p1;
      const std::size_t v = s.vertices[line.v0].distance(at) <= s.vertices[line.v1].distance(at) ? line.v0 : line.v1;
      meet[side] = v;
      topo::Edge& cap_edge = s.edges[end.sides[side]];
      const double t = cap_edge.curve.param_in(s.vertices[v], cap_edge.t0, cap_edge.t1);
      const double off = cap_edge.curve.eval(t).distance(s.vertices[v]);
      if (!(off <= tol::LINEAR)) return std::unexpected(changing_section(e, fillet));
      gap = std::max(gap, off);
      if (cap_edge.v0 == end.vertex) {
        cap_edge.t0 = t;
        cap_edge.v0 = v;
      } else {
        cap_edge.t1 = t;
        cap_edge.v1 = v;
      }
      if (!(cap_edge.t1 - cap_edge.t0 > tol::PARAM) || cap_edge.v0 == cap_edge.v1)
        return std::unexpected(edge_error(e, fmt::format("{} does not fit: the {} takes a whole edge of its cap", size, what)));
    }
    // The cap's corner is cut by the round face's end arc, between its two side edges.
    const std::size_t arc = body_edge(round->arcs[j]);
    const Coedge cut{arc, tool_use(round->arcs[j])};
    bool placed = false;
    for (auto& loop : s.faces[end.cap].loops)
      for (std::size_t i = 0; i < loop.size() && !placed; ++i) {
        const std::size_t a = loop[i].edge;
        const std::size_t b = loop[(i + 1) % loop.size()].edge;
        if (!((a == end.sides[0] && b == end.sides[1]) || (a == end.sides[1] && b == end.sides[0]))) continue;
        loop.insert(loop.begin() + static_cast<std::ptrdiff_t>(i + 1), cut);
        placed = true;
      }
    if (!placed) return std::unexpected(freeform_refusal(e, NOT_SQUARE_CAPS));
  }

  topo::Face face = rf;
  if (!kept) face.reversed = !rf.reversed;
  face.loops = {std::move(ring)};
  const std::uint64_t a = f0.tag;
  const std::uint64_t b = f1.tag;
  face.tag = topo::naming::salted_tag(fillet ? FILLET_KIND : CHAMFER_KIND,
                                      topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
  s.faces.push_back(std::move(face));
  s.gap = gap;
  return {};
}

}  // namespace

namespace {

// A fillet's edge whose faces, cut by a plane across it, give no lines or circles, one of them freeform.
bool freeform_edge(const topo::Solid& solid, std::span<const std::vector<topo::EdgeUse>> uses, std::size_t e,
                   const Blend& blend) {
  if (e >= solid.edges.size() || uses[e].size() != 2) return false;
  const bool freeform = std::any_of(uses[e].begin(), uses[e].end(), [&](const topo::EdgeUse& u) {
    return solid.faces[u.face].surface.as<Surface::Nurbs>() != nullptr;
  });
  return freeform && !section(solid, e, blend);
}

}  // namespace

bool freeform_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend) {
  const auto uses = solid.edge_faces();
  return std::any_of(edges.begin(), edges.end(), [&](std::size_t e) { return freeform_edge(solid, uses, e, blend); });
}

Result<topo::Solid> freeform_blend(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend) {
  // Each edge is rounded on its own: no two may share a corner.
  std::vector<std::pair<std::size_t, std::size_t>> corners;  // (vertex, edge)
  corners.reserve(2 * edges.size());
  for (const std::size_t e : edges) {
    corners.emplace_back(solid.edges[e].v0, e);
    corners.emplace_back(solid.edges[e].v1, e);
  }
  std::sort(corners.begin(), corners.end());
  for (std::size_t i = 0; i + 1 < corners.size(); ++i)
    if (corners[i].first == corners[i + 1].first && corners[i].second != corners[i + 1].second)
      return std::unexpected(edge_error(corners[i + 1].second,
                                        fmt::format("freeform edges meeting at a corner (with edge {}) are not "
                                                    "rounded together",
                                                    corners[i].second)));
  const auto uses = solid.edge_faces();
  for (const std::size_t e : edges)
    if (!freeform_edge(solid, uses, e, blend))
      return std::unexpected(
          edge_error(e, fmt::format("it is not between freeform faces like the other edges; {} it on its own",
                                    blend.is_fillet() ? "fillet" : "chamfer")));
  topo::Solid out = solid;
  for (const std::size_t e : edges) BASE_TRY(round_edge(out, e, blend));
  out.compact();
  if (const auto problems = topo::validate::check(out, false); !problems.empty())
    return std::unexpected(
        Error::failed("the filleted body does not close up: " + topo::validate::joined(problems)));
  return out;
}

}  // namespace cadkernel::ops::blend
