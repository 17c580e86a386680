// Fillet and chamfer of a list of edges: each edge's tool swept from its section and combined with the
// solid in list order, then the spherical corners cut.
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "base/numtext.hpp"
#include "base/try.hpp"
#include "cadkernel/bvh.hpp"
#include "cadkernel/control.hpp"
#include "cadkernel/ops/analytic.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"
#include "cadkernel/ops/blend/over_edge.hpp"
#include "cadkernel/ops/blend/rest_pivot.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/naming.hpp"
#include "cadkernel/topo/validate.hpp"
#include "common.hpp"
#include "marched.hpp"
#include "resting_wall.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// How far inside a waiting tool an edge's midpoint must lie to be taken as cut away with it.
constexpr double CLEAR_OF_TOOL = 100.0 * tol::SECOND;
// Largest sine between a listed edge and an edge of the body through its middle for the two to run along each
// other.
constexpr double ALONG_SINE = 1e-6;
// How far past its edge's box, in blend sizes, a tool is taken to reach before it is made.
constexpr double TOOL_REACH = 3.0;
// A turn's sweep short of half a turn by this much (radians) is held by the wedge of its walls' normals.
constexpr double WEDGE_MARGIN = 1e-6;
// Booleans on bodies of at most this many faces keep their maps on the thread that runs them: their items
// take a few microseconds, and a short list costs less in place than in waking the workers.
constexpr std::size_t LIGHT_FACES = 64;

// Whether the corner tools' boxes are pairwise separated by a clear gap.
bool apart(const std::vector<Corner>& corners) {
  std::vector<math::BBox> boxes;
  boxes.reserve(corners.size());
  for (const Corner& c : corners) boxes.push_back(c.tool->bbox());
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size(); ++j)
      if (bvh::boxes_meet(boxes[i], boxes[j], tol::SECOND)) return false;
  return true;
}

// Whether the bodies' boxes are pairwise separated by a clear gap: swept along x, each box checked against those
// that start before it ends.
bool pieces_apart(const std::vector<topo::Solid>& bodies) {
  std::vector<math::BBox> boxes;
  boxes.reserve(bodies.size());
  for (const auto& b : bodies) boxes.push_back(b.bbox());
  std::sort(boxes.begin(), boxes.end(), [](const math::BBox& a, const math::BBox& b) { return a.min.x < b.min.x; });
  for (std::size_t i = 0; i < boxes.size(); ++i)
    for (std::size_t j = i + 1; j < boxes.size() && boxes[j].min.x <= boxes[i].max.x + tol::SECOND; ++j)
      if (bvh::boxes_meet(boxes[i], boxes[j], tol::SECOND)) return false;
  return true;
}

// The bodies in batches whose boxes lie pairwise apart, each body in the first batch it keeps apart, in order:
// one union per batch. Where all lie apart, one batch.
std::vector<std::vector<std::size_t>> apart_batches(const std::vector<topo::Solid>& bodies) {
  std::vector<math::BBox> boxes;
  boxes.reserve(bodies.size());
  for (const auto& b : bodies) boxes.push_back(b.bbox());
  std::vector<std::vector<std::size_t>> out;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    const auto fits = [&](const std::vector<std::size_t>& batch) {
      return std::none_of(batch.begin(), batch.end(),
                          [&](std::size_t j) { return bvh::boxes_meet(boxes[i], boxes[j], tol::SECOND); });
    };
    const auto found = std::find_if(out.begin(), out.end(), fits);
    if (found == out.end()) out.push_back({i}); else found->push_back(i);
  }
  return out;
}

// The most of (p - o) · n over the body: at its vertices and at the control points of its spline faces and edges,
// whose hull holds it (a plane face lies in the hull of its edges); none when a face or edge is of another kind.
std::optional<double> reach_along(const topo::Solid& body, Vec3 o, Vec3 n) {
  double most = -INFINITY;
  const auto take = [&](Vec3 p) { most = std::max(most, (p - o).dot(n)); };
  for (const Vec3 v : body.vertices) take(v);
  for (const topo::Edge& e : body.edges) {
    if (e.curve.as<geom::curve::Curve::Line>()) continue;
    const auto* spline = e.curve.as<geom::curve::Curve::Nurbs>();
    if (!spline) return std::nullopt;
    for (const double w : spline->c->weights)
      if (!(w > 0.0)) return std::nullopt;
    for (const Vec3 p : spline->c->ctrl) take(p);
  }
  for (const topo::Face& f : body.faces) {
    if (f.surface.as<geom::surface::Surface::Plane>()) continue;
    const auto* patch = f.surface.as<geom::surface::Surface::Nurbs>();
    if (!patch) return std::nullopt;
    for (const auto& row : patch->s->weights())
      for (const double w : row)
        if (!(w > 0.0)) return std::nullopt;
    for (const auto& row : patch->s->ctrl())
      for (const Vec3 p : row) take(p);
  }
  return most;
}

// The half-spaces (a point and the inward normal) that hold a turn's piece as turn_tool builds it: its section
// swept about the corner's axis from one wall's normal to the other's, so inside the wedge between the planes
// through the axis and either normal. None when the sweep takes half a turn or more, or a vertex of the piece lies
// outside.
std::optional<std::array<std::pair<Vec3, Vec3>, 2>> turn_wedge(const TurnPlace& t, const topo::Solid& piece) {
  if (!(t.angle > 0.0 && t.angle < math::PI - WEDGE_MARGIN)) return std::nullopt;
  const auto towards = [&](Vec3 side, Vec3 other) {
    const Vec3 across = side - t.up * side.dot(t.up);
    const Vec3 q = other - t.up * other.dot(t.up);
    const Vec3 m = q - across.unit() * q.dot(across.unit());
    return m.unit();
  };
  const std::array wedge{std::pair{t.vertex, towards(t.from, t.to)}, std::pair{t.vertex, towards(t.to, t.from)}};
  for (const auto& [o, inward] : wedge)
    for (const Vec3 v : piece.vertices)
      if ((v - o).dot(inward) < -tol::SECOND) return std::nullopt;
  return wedge;
}

// The pivots' pieces and the turns' pieces stand clear of each other: pairs whose boxes meet only where a turn's
// piece (wedge known) and a pivot's piece lie either side of a plane of the wedge, the pivot's piece a clear gap
// beyond it.
bool pivots_clear_of_turns(const std::vector<topo::Solid>& pivoted, const std::vector<topo::Solid>& pieces,
                           const std::vector<std::optional<std::array<std::pair<Vec3, Vec3>, 2>>>& wedges) {
  if (!pieces_apart(pivoted) || !pieces_apart(pieces)) return false;
  std::vector<math::BBox> boxes;
  boxes.reserve(pieces.size());
  for (const topo::Solid& piece : pieces) boxes.push_back(piece.bbox());
  for (const topo::Solid& p : pivoted) {
    const math::BBox pb = p.bbox();
    for (std::size_t j = 0; j < pieces.size(); ++j) {
      if (!bvh::boxes_meet(pb, boxes[j], tol::SECOND)) continue;
      if (!wedges[j]) return false;
      bool beyond = false;
      for (const auto& [o, inward] : *wedges[j]) {
        const auto reach = reach_along(p, o, inward);
        beyond = beyond || (reach && *reach < -tol::SECOND);
      }
      if (!beyond) return false;
    }
  }
  return true;
}

// Whether p lies inside one of the waiting tools, clear of its boundary: no edge of the cut body passes there.
bool consumed_by_waiting(const std::vector<topo::Solid>& tools, const std::vector<math::BBox>& boxes, Vec3 p,
                         std::span<const Vec3> ends = {}) {
  for (std::size_t j = 0; j < tools.size(); ++j) {
    if (!bvh::boxes_meet(boxes[j], math::BBox{p, p}, 0.0)) continue;
    const auto index = query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &tools[j]));
    if (index.classify(p) != topo::facepoly::Loc::In || !(index.closest_point(p).distance > CLEAR_OF_TOOL)) continue;
    if (std::all_of(ends.begin(), ends.end(), [&](Vec3 q) { return index.classify(q) != topo::facepoly::Loc::Out; }))
      return true;
  }
  return false;
}

// The edge of body through p running along edge was there, a line for a line and a circle for a circle: the
// listed edge as it is left by the tools before it, not a new edge of their faces through the same point (one
// touching it there where a tool's face just reaches it).
std::optional<std::size_t> edge_along(const topo::Solid& body, Vec3 p, const topo::Edge& was) {
  using geom::curve::Curve;
  const Vec3 d = was.curve.deriv(was.curve.param_of(p));
  for (std::size_t i = 0; i < body.edges.size(); ++i) {
    const topo::Edge& e = body.edges[i];
    if (!(e.dist(p) < tol::SECOND)) continue;
    if ((was.curve.as<Curve::Line>() && !e.curve.as<Curve::Line>()) ||
        (was.curve.as<Curve::Circle>() && !e.curve.as<Curve::Circle>()))
      continue;
    const Vec3 there = e.curve.deriv(e.curve.param_of(p));
    if (there.cross(d).length() <= ALONG_SINE * there.length() * d.length()) return i;
  }
  return std::nullopt;
}

}  // namespace

Error edge_error(std::size_t e, std::string_view reason) {
  return Error::invalid_input(fmt::format("cannot blend edge {}: {}", e, reason));
}

namespace {

// An edge's refusal found on the body as cut so far, where the edge has another index: it names the edge as given.
Error named_as_given(Error error, std::size_t found, std::size_t given) {
  const std::string was = fmt::format("cannot blend edge {}: ", found);
  if (found == given || !error.message().starts_with(was)) return error;
  std::string message = fmt::format("cannot blend edge {}: ", given) + error.message().substr(was.size());
  switch (error.kind()) {
    case Error::Kind::InvalidProfile: return Error::invalid_profile(std::move(message));
    case Error::Kind::InvalidInput: return Error::invalid_input(std::move(message));
    case Error::Kind::Failed: return Error::failed(std::move(message));
    case Error::Kind::NonManifold: return Error::non_manifold(std::move(message));
    case Error::Kind::Cancelled: break;
  }
  return error;
}

}  // namespace

Error freeform_face_error(std::size_t e, const Blend& blend, bool convex, bool swept) {
  std::string why = "this edge is straight or circular, not one swept along a path";
  if (!convex)
    why = fmt::format("this edge is concave: draw the {} into the profile before it is swept or lofted",
                      blend.is_fillet() ? "round" : "bevel");
  else if (swept)
    why = "this edge is not such a one";
  return freeform_refusal(e, why);
}

Error freeform_refusal(std::size_t e, std::string_view why) {
  return edge_error(e, fmt::format("{}; {}", FREEFORM_FACE, why));
}

Error folded_pivot_error(std::size_t e, Vec3 at) {
  return Error::failed(fmt::format(
      "cannot fillet edge {}: where the chain runs on over the convex edge at ({}, {}, {}) a face of that edge leans "
      "back over the face the fillet rolls along, or the radius is large for the turn, so the rolling ball's path "
      "folds over itself; rounding over such an edge is not supported: lean that face away or use a smaller radius",
      e, base::compact(at.x), base::compact(at.y), base::compact(at.z)));
}

Error unbuilt_pivot_error(std::size_t e, Vec3 at, const Error& why) {
  if (why.kind() == Error::Kind::Cancelled) return why;
  return Error::failed(fmt::format(
      "cannot fillet edge {}: where the chain runs on over the convex edge at ({}, {}, {}) the piece the rolling ball "
      "leaves as it pivots on that edge could not be built ({})",
      e, base::compact(at.x), base::compact(at.y), base::compact(at.z), why.message()));
}

Error unrolled_edge_error(std::size_t e, Vec3 at) {
  return Error::failed(fmt::format(
      "cannot fillet edge {}: where the chain runs on over the convex edge at ({}, {}, {}) the rolling ball pivots "
      "on that edge, which is supported only for a straight edge between plane faces beside a plane or round wall",
      e, base::compact(at.x), base::compact(at.y), base::compact(at.z)));
}

namespace {

// meets_smoothly with the faces of every edge found once.
bool smooth_edge(const topo::Solid& solid, std::span<const std::vector<topo::EdgeUse>> uses, std::size_t e,
                 const Blend& blend) {
  if (e >= solid.edges.size() || e >= uses.size() || uses[e].size() != 2) return false;
  const topo::Edge& edge = solid.edges[e];
  const topo::Face& a = solid.faces[uses[e][0].face];
  const topo::Face& b = solid.faces[uses[e][1].face];
  for (const double t : {edge.t0, 0.5 * (edge.t0 + edge.t1), edge.t1}) {
    const Vec3 p = edge.curve.eval(t);
    const Vec3 na = a.normal_at(p);
    const Vec3 nb = b.normal_at(p);
    // The turn of the outward normals across the edge, and how far the sharp edge stands off the blend: off the
    // fillet's arc, or off the chamfer's line.
    const double turn = std::atan2(na.cross(nb).length(), na.dot(nb));
    const double proud = blend.is_fillet() ? blend.size() * (1.0 / std::cos(0.5 * turn) - 1.0)
                                           : blend.size() * std::sin(0.5 * turn);
    if (!(proud <= tol::LINEAR)) return false;
  }
  return true;
}

}  // namespace

bool meets_smoothly(const topo::Solid& solid, std::size_t e, const Blend& blend) {
  return smooth_edge(solid, solid.edge_faces(), e, blend);
}

std::vector<std::size_t> smooth_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend) {
  const auto uses = solid.edge_faces();
  std::vector<std::size_t> out;
  for (const std::size_t e : edges)
    if (smooth_edge(solid, uses, e, blend)) out.push_back(e);
  return out;
}

double Blend::size() const {
  if (const auto* f = std::get_if<Fillet>(&kind)) return f->radius;
  return std::get<Chamfer>(kind).distance;
}

std::string Blend::debug() const {
  return fmt::format("{}({})", is_fillet() ? "Fillet" : "Chamfer", base::debug(size()));
}

Result<topo::Solid> fillet(const topo::Solid& solid, std::span<const std::size_t> edges, double radius) {
  return blend_edges(solid, edges, Blend::Fillet{radius});
}

Result<topo::Solid> chamfer(const topo::Solid& solid, std::span<const std::size_t> edges, double distance) {
  return blend_edges(solid, edges, Blend::Chamfer{distance});
}

namespace {

// A turn's corner piece that could not be made or joined: the chain is refused rather than left with corners
// that are not the rolling ball's.
Error turn_error(std::span<const std::size_t, 2> edges, const Error& why) {
  if (why.kind() == Error::Kind::Cancelled) return why;
  return Error::failed(fmt::format("cannot blend edges {} and {}: the corner where they turn round an edge could "
                                   "not be rounded ({})",
                                   edges[0], edges[1], why.message()));
}

constexpr const char* CROSSING_TURN =
    "its piece reaches across a face beside the corner that it is built to meet only along its edges, past where the "
    "rolling ball goes; such a corner is not supported";

// Largest length of the sum of two unit tangents out of a vertex for the chain to run on smoothly there.
constexpr double SMOOTH_RUN = 1e-9;

// By vertex: whether exactly two listed edges meet there, the chain kinked (not running on along one tangent),
// and no turn's piece is built there.
std::vector<std::uint8_t> chain_runs_on(const topo::Solid& solid, std::span<const std::size_t> edges,
                                        std::span<const TurnPlace> turns) {
  std::vector<std::uint8_t> meeting(solid.vertices.size(), 0);
  std::vector<Vec3> first(solid.vertices.size());
  std::vector<std::uint8_t> out(solid.vertices.size(), 0);
  for (const std::size_t e : edges) {
    const topo::Edge& edge = solid.edges[e];
    // A closed edge meets only itself at its one vertex.
    if (edge.v0 == edge.v1) continue;
    for (const bool last : {false, true}) {
      const std::size_t v = last ? edge.v1 : edge.v0;
      const Vec3 d = edge.curve.deriv(last ? edge.t1 : edge.t0);
      const Vec3 away = (last ? -d : d).unit();
      if (meeting[v] == 0) first[v] = away;
      if (meeting[v] == 1) out[v] = !((first[v] + away).length() <= SMOOTH_RUN);
      if (meeting[v] == 2) out[v] = 0;
      if (meeting[v] < 3) ++meeting[v];
    }
  }
  for (const TurnPlace& t : turns)
    for (const std::size_t e : t.edges)
      for (const std::size_t v : {solid.edges[e].v0, solid.edges[e].v1})
        if (solid.vertices[v].distance(t.vertex) < tol::SECOND) out[v] = 0;
  return out;
}

// Where the chain runs on over a straight convex edge between planes from one listed edge into the next, the ball
// pivots on that edge: the piece it leaves past both straight fillets' ends, made once for the vertex.
struct Pivot {
  Vec3 vertex, wall, from, to;
  std::optional<topo::Solid> piece;
  // Where the ball rests on the end of the face it rolls along over part of the turn.
  std::optional<OverEdge::Rest> rest{};
  // The listed edge that found it.
  std::size_t edge = 0;
  // Where the pipe folds into the round of the fillet along a face leaning back over the wall: whether that face
  // is `to`'s. That fillet stops FOLD_STOP radii past its end section, its piece reaching down to there.
  std::optional<bool> leaning{};
  // At the foot of a short wall the fillet along which rests on the wall's end edge, the ball resting round its
  // corner; at its top, resting on that edge all over the turn. Such a pivot's piece not joined, or the body it
  // leaves not valid, refuses the chain so.
  std::optional<EndRest> foot{};
  // Or at a foot whose corner stands so near the wall that the ball meets the face beyond first.
  std::optional<GapFoot> gap{};
  std::optional<TopRest> top{};
  // Or at the top of a short wall whose ball down the side touches the box past the wall's end.
  std::optional<RestPivot> rest_pivot{};
  // How far above the foot's corner level its piece reaches: the resting fillet stops there.
  double raise = 0.0;
  std::optional<Error> refusal{};
  // With the walls refused, the plain ball where it pivots on a straight edge: what finds whether the walls at a
  // resting fillet's ends could be joined.
  std::optional<OverEdge> ball{};
};

// How the walls whose fillet rests on their end edge from a foot to a top are joined: not at all, the refusal
// standing; the foot's piece and the top's both, each built and checked, or the refusal; or the foot's alone, the
// top left as the straight tools leave it (for checking the foot); or joined again, the tops' pieces split the other
// way (top_piece's at_sample) where the first join fails.
enum class Walls { Refused, Joined, FeetOnly, JoinedAgain };

// A pivot's place as stop_at_pivots finds it: the vertex, the wall and the two faces' normals.
struct PivotPlace {
  Vec3 vertex, wall, from, to;
  friend bool operator==(const PivotPlace&, const PivotPlace&) = default;
};

// How a blend joins resting walls, and whether, refused so, the walls at the ends of the fillet refused as resting
// have all their pieces built: only then is it worth making again with them joined. The walls found not built, by
// their pivots' places: the second run of the cuts, on the body as it stands, meets them again. The walls made so
// far, with their pieces, go on from one way of joining to the next.
struct WallJoin {
  Walls mode = Walls::Refused;
  bool built = false;
  std::vector<std::vector<PivotPlace>> unbuilt{};
  MadeWalls made{};
  // The vertices of leaning turns at a resting fillet's end: made again, the ball there pivots over the leaning edge
  // as where the chain runs on over any edge, with no turn's piece.
  std::vector<Vec3> unturned{};
};

// How far past its end section, in radii, the fillet along a face leaning back over the wall stops, the folding
// pivot's piece filling past there (the pipe dips under that section by at most a third of the radius).
constexpr double FOLD_STOP = 0.5;

// The fit of the pivot's pipe.
constexpr double PIVOT_FIT = tol::LINEAR;

// The wall stands square to the edge: both straight fillets' end sections meet their faces at the vertex and the
// ball turns round the edge at one height, a pivot no piece is built for.
bool square_to_wall(const OverEdge& ball) {
  return ball.run_stop(false).distance(ball.vertex) < tol::LINEAR &&
         ball.run_stop(true).distance(ball.vertex) < tol::LINEAR;
}

bool before(Vec3 a, Vec3 b) { return a.x != b.x ? a.x < b.x : a.y != b.y ? a.y < b.y : a.z < b.z; }

// The piece of a pivot whose pipe folds over a plane wall, and whether the face leaning back over the wall is the
// ball's `to`; none where it is not built or the straight edge along the wall and that face, from the vertex, is
// shorter than the leaning fillet's stop and a radius.
std::optional<std::pair<topo::Solid, bool>> folded_piece(const topo::Solid& solid, const OverEdge& ball, double r) {
  if (ball.round) return std::nullopt;
  const auto found = crease(ball, 2);
  if (!found) return std::nullopt;
  const Vec3 run = ball.run(found->second);
  bool long_enough = false;
  for (const topo::Edge& edge : solid.edges) {
    const auto* line = edge.curve.as<geom::curve::Curve::Line>();
    if (!line) continue;
    const Vec3 a = solid.vertices[edge.v0], b = solid.vertices[edge.v1];
    const Vec3 near = a.distance(ball.vertex) < tol::SECOND ? a : b, far = near == a ? b : a;
    if (near.distance(ball.vertex) >= tol::SECOND || !((far - near).unit().dot(run) > 1.0 - tol::LINEAR)) continue;
    long_enough = long_enough || far.distance(near) > (FOLD_STOP + 1.0) * r;
  }
  if (!long_enough) return std::nullopt;
  auto piece = folded_pivot_piece(ball, FOLD_STOP * r, PIVOT_FIT, CORNER_KIND);
  if (!piece) return std::nullopt;
  return std::pair{std::move(*piece), found->second};
}

// The ball pivoting at a plane wall beside the listed edge e (uses: the solid's faces by edge) whose face ends,
// past the vertex, in a straight edge along the fillet of one of the edge's faces, nearer than the ball's contact
// reaches at that face's end of the turn: the ball resting on that end over part of the turn. The face beyond the
// end lies parallel to that edge face, so that the ball resting there touches nothing else, and the end runs on
// past the resting ball's contacts. The nearest such end; none where the ball stays on the wall's face.
std::optional<OverEdge> resting_ball(const topo::Solid& solid, std::span<const std::vector<topo::EdgeUse>> uses,
                                     std::size_t e, const OverEdge& ball) {
  if (ball.round || e >= uses.size()) return std::nullopt;
  std::optional<OverEdge> best;
  double nearest = INFINITY;
  for (const topo::EdgeUse& use : uses[e]) {
    const std::size_t f = use.face;
    const auto n = plane_normal(solid.faces[f]);
    if (!n || !(n->dot(ball.plane) > 1.0 - tol::LINEAR)) continue;
    for (const auto& loop : solid.faces[f].loops)
      for (const topo::Coedge c : loop) {
        const topo::Edge& edge = solid.edges[c.edge];
        if (!edge.curve.as<geom::curve::Curve::Line>() || uses[c.edge].size() != 2) continue;
        const std::size_t beyond = uses[c.edge][0].face == f ? uses[c.edge][1].face : uses[c.edge][0].face;
        const auto nb = plane_normal(solid.faces[beyond]);
        if (!nb) continue;
        const Vec3 a = solid.vertices[edge.v0], b = solid.vertices[edge.v1];
        for (const bool second : {false, true}) {
          const Vec3 face = second ? ball.to : ball.from;
          const Vec3 dir = ball.run(second);
          if (!(nb->dot(face) > 1.0 - tol::LINEAR) || !(std::abs((b - a).unit().dot(dir)) > 1.0 - tol::LINEAR)) continue;
          const auto resting = OverEdge::resting_on(ball, a, dir);
          if (!resting || resting->rest->second != second) continue;
          // The contacts on the end, from the turn's end to where the ball leaves it, lie on the edge.
          const double lo = std::min((a - ball.vertex).dot(dir), (b - ball.vertex).dot(dir)),
                       hi = std::max((a - ball.vertex).dot(dir), (b - ball.vertex).dot(dir));
          bool on = true;
          for (const double t : {second ? ball.turn() : 0.0, resting->rest->turn}) {
            const double along = (resting->plane_contact(t) - ball.vertex).dot(dir);
            on = on && along > lo + tol::LINEAR && along < hi - tol::LINEAR;
          }
          const double across = (a - ball.vertex - dir * (a - ball.vertex).dot(dir)).length();
          if (on && across < nearest) {
            nearest = across;
            best = resting;
          }
        }
      }
  }
  return best;
}

// The edge's flush cuts at such vertices (marked in runs_on) replaced by the plane where the ball starts to pivot,
// square to the edge through the centre: the pivot's piece fills past it. Left flush where no piece is made;
// refused where the ball's path folds, the edge run over is not a straight one between planes or stands square to
// the wall, where the flush ends would leave out what the ball fills past them.
Result<void> stop_at_pivots(std::vector<FlushCut>& cuts, const query::SolidIndex& given,
                            std::span<const std::vector<topo::EdgeUse>> uses, std::span<const std::size_t> listed,
                            std::size_t e, std::span<const std::uint8_t> runs_on, double r, std::vector<Pivot>& pivots,
                            Walls joins, MadeWalls& walls) {
  const topo::Solid& solid = *given.solid;
  const topo::Edge& edge = solid.edges[e];
  std::vector<FlushCut> out;
  std::vector<std::pair<Vec3, Vec3>> replaced;
  for (const FlushCut& c : cuts) {
    bool runs = false;
    for (const std::size_t v : {edge.v0, edge.v1})
      runs = runs || (v < runs_on.size() && runs_on[v] != 0 && solid.vertices[v].distance(c.at) < tol::SECOND);
    if (!runs) continue;
    if (!c.over) return std::unexpected(unrolled_edge_error(e, c.at));
    const auto [wall, face] = *c.over;
    // The same piece whichever of the two edges finds it first.
    const bool second = before(c.normal, face);
    const Vec3 from = second ? c.normal : face, to = second ? face : c.normal;
    const auto plain = [&] {
      return c.over_round ? OverEdge::new_round(c.at, *c.over_round, wall, from, to, r)
                          : OverEdge::new_(c.at, wall, from, to, r);
    };
    auto found = std::find_if(pivots.begin(), pivots.end(), [&](const Pivot& p) {
      return p.vertex.distance(c.at) < tol::SECOND && p.wall == wall && p.from == from && p.to == to;
    });
    const auto rolling = [&] {
      auto ball = plain();
      if (ball && found != pivots.end() && found->rest) ball->rest = found->rest;
      return ball;
    };
    if (found == pivots.end()) {
      Pivot made{c.at, wall, from, to, std::nullopt};
      const auto ball = plain();
      if (ball && !c.over_round && joins != Walls::Refused) {
        RestingPivot ends = walls.at(given, *ball, listed, PIVOT_FIT, CORNER_KIND,
                                     joins == Walls::Joined || joins == Walls::JoinedAgain, joins == Walls::JoinedAgain);
        made.piece = std::move(ends.piece);
        made.foot = std::move(ends.foot);
        made.gap = std::move(ends.gap);
        made.top = std::move(ends.top);
        made.rest_pivot = std::move(ends.pivot);
        made.raise = ends.raise;
      }
      if (ball && !c.over_round && joins == Walls::Refused) made.ball = ball;
      const bool plain_wall = !made.foot && !made.gap && !made.top && !made.rest_pivot;
      // Resting on the face's end over part of the turn: its piece where one is built, else the plain ball's, whose
      // piece keeps the ball on the face and so refuses the resting fillet.
      if (const auto resting = plain_wall && ball && !ball->folds() ? resting_ball(solid, uses, e, *ball) : std::nullopt) {
        if (auto piece = over_edge_piece(*resting, PIVOT_FIT, CORNER_KIND)) {
          made.piece = std::move(*piece);
          made.rest = resting->rest;
        }
      }
      // Folding, and resting on the end of the plane's face at the other end of the turn: its creased piece where
      // one is built.
      if (const auto resting = plain_wall && ball && ball->folds() ? resting_ball(solid, uses, e, *ball) : std::nullopt) {
        if (auto folded = folded_piece(solid, *resting, r)) {
          made.piece = std::move(folded->first);
          made.leaning = folded->second;
          made.edge = e;
          made.rest = resting->rest;
        }
      }
      if (plain_wall && !made.piece && ball) {
        if (ball->folds()) {
          auto folded = folded_piece(solid, *ball, r);
          if (!folded) return std::unexpected(folded_pivot_error(e, c.at));
          made.piece = std::move(folded->first);
          made.leaning = folded->second;
          made.edge = e;
        } else if (auto piece = over_edge_piece(*ball, PIVOT_FIT, CORNER_KIND)) {
          made.piece = std::move(*piece);
        } else if (square_to_wall(*ball)) {
          return std::unexpected(unbuilt_pivot_error(e, c.at, piece.error()));
        }
      }
      pivots.push_back(std::move(made));
      found = pivots.end() - 1;
    }
    if (found->foot || found->gap || found->top || found->rest_pivot) {
      out.push_back(found->foot         ? foot_stop(*found->foot, second == found->foot->second, found->raise)
                    : found->gap        ? gap_stop(*found->gap, second == found->gap->end.second)
                    : found->rest_pivot ? rest_pivot_stop(*found->rest_pivot, face.dot(found->rest_pivot->top) > 0.5)
                                        : top_stop(*found->top, !second));
      replaced.emplace_back(c.at, c.normal);
      continue;
    }
    if (!found->piece) continue;
    const auto ball = rolling();
    FlushCut stop{ball->centre(second ? ball->turn() : 0.0), -ball->run(second)};
    if (found->leaning == second) stop.at = stop.at + ball->run(second) * (FOLD_STOP * r);
    stop.section = true;
    stop.rests = ball->resting(second ? ball->turn() : 0.0);
    out.push_back(stop);
    replaced.emplace_back(c.at, c.normal);
  }
  if (replaced.empty()) return {};
  for (const FlushCut& c : cuts) {
    const bool gone = std::any_of(replaced.begin(), replaced.end(), [&](const std::pair<Vec3, Vec3>& p) {
      return p.first.distance(c.at) < tol::SECOND && p.second.dot(c.normal) > 1.0 - tol::LINEAR && !c.round;
    });
    if (!gone) out.push_back(c);
  }
  cuts = std::move(out);
  return {};
}

// The listed edges on e's circle reached from e through their shared vertices, e left out; none when e is not
// circular.
std::vector<std::size_t> arcs_running_on(const topo::Solid& solid, std::span<const std::size_t> edges, std::size_t e,
                                         const std::vector<std::vector<std::size_t>>& listed_at) {
  using geom::curve::Curve;
  std::vector<std::size_t> out;
  const auto* circle = solid.edges[e].curve.as<Curve::Circle>();
  if (!circle || edges.size() < 2) return out;
  std::vector<std::size_t> todo{e}, seen{e};
  while (!todo.empty()) {
    const std::size_t at = todo.back();
    todo.pop_back();
    for (const std::size_t v : {solid.edges[at].v0, solid.edges[at].v1})
      for (const std::size_t next : listed_at[v]) {
        const auto* c = solid.edges[next].curve.as<Curve::Circle>();
        if (!c || !same_circle(*c, *circle) || std::find(seen.begin(), seen.end(), next) != seen.end()) continue;
        seen.push_back(next);
        todo.push_back(next);
        out.push_back(next);
      }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// The tags of the faces using edge e.
std::vector<std::uint64_t> tags_beside(const topo::Solid& solid, std::size_t e) {
  std::vector<std::uint64_t> out;
  for (const topo::Face& face : solid.faces)
    for (const auto& loop : face.loops)
      for (const topo::Coedge& c : loop)
        if (c.edge == e) out.push_back(face.tag);
  std::sort(out.begin(), out.end());
  return out;
}

Error cut_past_middle_error(std::size_t e) {
  return edge_error(e, "the blend of another edge cuts past this edge's middle and would leave the rest of it "
                       "unblended; a smaller size keeps its middle");
}

// Skipped straight convex edges whose own blend would take the point halfway between the middle of the edge and the
// blend's face, square to the edge, still on the body: the other edges' tools cut the edge away but leave its blend
// unmade (a hexagon's top edges each cut away by the rounds of the two beside it).
Result<void> spandrel_left(const topo::Solid& solid, std::span<const std::size_t> skipped, const Blend& blend,
                           const topo::Solid& body) {
  if (skipped.empty()) return {};
  const auto uses = solid.edge_faces();
  std::optional<query::SolidIndex> given, made;
  for (const std::size_t e : skipped) {
    // Arcs are swept over by the tool of another arc of their circle, which blends them.
    if (e >= uses.size() || uses[e].size() != 2 || !solid.edges[e].curve.as<geom::curve::Curve::Line>()) continue;
    if (const auto sec = section(solid, e, blend); !sec || !sec->convex) continue;
    const topo::Edge& edge = solid.edges[e];
    const Vec3 m = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    const Vec3 n0 = solid.faces[uses[e][0].face].normal_at(m), n1 = solid.faces[uses[e][1].face].normal_at(m);
    const Vec3 sum = n0 + n1;
    if (!(sum.length() > tol::LINEAR)) continue;
    // Half the interior angle's sine: the cosine of half the normals' angle.
    const double half = 0.5 * sum.length();
    const double reach =
        blend.is_fillet() ? blend.size() * (1.0 / half - 1.0) : blend.size() * std::sqrt(1.0 - half * half);
    const Vec3 q = m - sum.unit() * (0.5 * reach);
    const auto indexed = [](const topo::Solid& s) {
      return query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &s));
    };
    if (!given) given = indexed(solid);
    if (given->classify(q) != topo::facepoly::Loc::In) continue;
    if (!made) made = indexed(body);
    if (made->classify(q) != topo::facepoly::Loc::Out) return std::unexpected(cut_past_middle_error(e));
  }
  return {};
}

// Listed straight edges whose middle an earlier edge's tool cut away, skipped as consumed: the refusal where a
// piece of one is left on the body between its faces, unblended.
Result<void> left_unblended(const topo::Solid& solid, std::span<const std::size_t> skipped, const Blend& blend,
                            const topo::Solid& body) {
  for (const std::size_t e : skipped) {
    const topo::Edge& edge = solid.edges[e];
    if (!edge.curve.as<geom::curve::Curve::Line>()) continue;
    const Vec3 a = solid.vertices[edge.v0], b = solid.vertices[edge.v1];
    const double length = a.distance(b);
    if (!(length > tol::LINEAR)) continue;
    const Vec3 d = (b - a) / length;
    const auto on = [&](Vec3 p) {
      const double t = (p - a).dot(d);
      return t >= -tol::LINEAR && t <= length + tol::LINEAR && (p - a - d * t).length() <= tol::LINEAR;
    };
    std::vector<std::uint64_t> tags;
    for (std::size_t k = 0; k < body.edges.size(); ++k) {
      const topo::Edge& piece = body.edges[k];
      const Vec3 p = body.vertices[piece.v0], q = body.vertices[piece.v1];
      if (!piece.curve.as<geom::curve::Curve::Line>() || !(p.distance(q) > tol::LINEAR) || !on(p) || !on(q)) continue;
      if (tags.empty()) tags = tags_beside(solid, e);
      if (tags_beside(body, k) == tags) return std::unexpected(cut_past_middle_error(e));
    }
  }
  return spandrel_left(solid, skipped, blend, body);
}

// For the foot alone: where the resting fillet's foot is joined at one of its ends, its stops at the other end's
// pivot moved back by the top's reach and that pivot's piece left out, so that the top is left as the straight
// tools leave it. False where no end is such a foot.
bool leave_tops(std::vector<FlushCut>& cuts, std::vector<Pivot>& pivots, std::array<Vec3, 2> ends, double r) {
  const auto at = [&](Vec3 end) {
    return std::find_if(pivots.begin(), pivots.end(), [&](const Pivot& p) { return p.vertex.distance(end) < tol::SECOND; });
  };
  for (int j = 0; j < 2; ++j) {
    const auto foot = at(ends[static_cast<std::size_t>(j)]);
    if (foot == pivots.end() || (!foot->foot && !foot->gap)) continue;
    const Vec3 top = ends[static_cast<std::size_t>(1 - j)];
    for (FlushCut& c : cuts) {
      if (!c.section || c.rests) continue;
      if (!(top.distance(c.at) < ends[static_cast<std::size_t>(j)].distance(c.at))) return false;
      c.at = c.at - c.normal * (TOP_REACH * r);
      c.rests = true;
    }
    for (Pivot& p : pivots)
      if (p.vertex.distance(top) < tol::SECOND) p.piece.reset();
    return true;
  }
  return false;
}

// The edges cut from the solid in list order: each edge's tool, those of convex edges with nothing to put back
// gathered while they stay clear of each other. stops[k] holds the corners edges[k] stops at.
Result<topo::Solid> cut_edges(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend,
                              std::span<const Vec3> midpoints, std::span<const std::vector<CornerStop>> stops,
                              std::span<const TurnPlace> turns, std::span<const std::optional<LeaningTurn>> leaning,
                              std::span<const std::optional<RolledTurn>> rolled, std::vector<std::size_t>& skipped,
                              bool take_given, WallJoin& walled) {
  const Walls joins = walled.mode;
  const double size = blend.size();
  const control::Control plain{};
  topo::Solid current = solid;
  // Tools of convex edges with nothing to put back wait while they stay clear of each other, then go in one
  // subtraction, which gives the same body as one subtraction each.
  std::vector<topo::Solid> waiting;
  std::vector<math::BBox> waiting_boxes;
  // The index of the current body, made when first asked for; the next boolean on the body takes it over.
  std::optional<query::SolidIndex> indexed;
  // The index of the solid as given, made when a concave edge first asks for it, and its vertices where the
  // chain runs on from one listed edge into another with no turn's piece built.
  std::optional<query::SolidIndex> original;
  // The index of the solid as given for the tools of convex edges made on it.
  std::optional<query::SolidIndex> given_index;
  std::vector<std::uint8_t> runs_on;
  // The solid's faces by edge, made with runs_on.
  std::vector<std::vector<topo::EdgeUse>> given_uses;
  std::vector<Pivot> pivots;
  // With the walls refused, where an edge is refused as resting: whether the walls at its ends could be joined.
  const auto note_walls = [&](const topo::Edge& was) {
    if (joins != Walls::Refused || walled.built || !original) return;
    std::vector<OverEdge> balls;
    std::vector<PivotPlace> places;
    for (const Pivot& p : pivots)
      if (p.ball && (p.vertex.distance(solid.vertices[was.v0]) < tol::SECOND ||
                     p.vertex.distance(solid.vertices[was.v1]) < tol::SECOND)) {
        balls.push_back(*p.ball);
        places.push_back({p.vertex, p.wall, p.from, p.to});
      }
    if (std::find(walled.unbuilt.begin(), walled.unbuilt.end(), places) != walled.unbuilt.end()) return;
    walled.built = resting_pieces_built(*original, balls, edges, PIVOT_FIT, CORNER_KIND, walled.made);
    if (!walled.built) walled.unbuilt.push_back(std::move(places));
  };
  // The refusal a rolled turn keeps where its piece does not join.
  const auto rolled_refusal = [&](std::size_t j) {
    double keeps = INFINITY;
    for (const TurnPlace& t : turns) keeps = std::min(keeps, t.on_face);
    return rolls_over_error(turns[j], blend, keeps).value_or(unbuilt_turn_error(turns[j]));
  };
  // By turn: the tags of the faces a leaning turn's piece is built to meet only along its edges and at its
  // vertices (the plane, the walls, the straight tools beside it and its own other pieces).
  std::vector<std::vector<std::uint64_t>> meets(turns.size());
  for (std::size_t i = 0; i < turns.size(); ++i)
    if (turns[i].leaning && blend.is_fillet()) meets[i].assign(turns[i].faces.begin(), turns[i].faces.end());
  // The listed edges at each vertex, made with runs_on.
  std::vector<std::vector<std::size_t>> listed_at;
  const auto index_of_current = [&]() -> const query::SolidIndex& {
    if (!indexed)
      indexed = query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &current));
    return *indexed;
  };
  const auto apply = [&](const topo::Solid& tool, boolean::BoolOp op,
                         const boolean::KnownMeeting* known = nullptr) -> Result<void> {
    if (known) index_of_current();
    auto r = known     ? boolean::boolean_with(std::move(*indexed), tool, op, plain, *known)
             : indexed ? boolean::boolean_with(std::move(*indexed), tool, op, plain)
                       : boolean::boolean_with(current, tool, op, plain);
    indexed.reset();
    if (!r) return std::unexpected(r.error());
    current = std::move(*r);
    return {};
  };
  const auto cut_waiting = [&]() -> Result<void> {
    if (waiting.empty()) return {};
    auto tools = std::move(waiting);
    waiting.clear();
    waiting_boxes.clear();
    if (tools.size() > 1) {
      topo::Solid merged = tools.front();
      for (std::size_t j = 1; j < tools.size(); ++j) merged = merged.merged(tools[j]);
      if (apply(merged, boolean::BoolOp::Subtract)) return {};
    }
    // One at a time when a lone tool or the joint cut fails, so that the failure is the one of its own tool.
    for (const auto& tool : tools) BASE_TRY(apply(tool, boolean::BoolOp::Subtract));
    return {};
  };
  const auto near_waiting = [&](const math::BBox& box) {
    return std::any_of(waiting_boxes.begin(), waiting_boxes.end(),
                       [&](const math::BBox& w) { return bvh::boxes_meet(w, box, tol::SECOND); });
  };
  const auto convex_on = [&](std::size_t k) {
    const auto given = section(solid, edges[k], blend);
    return given && given->convex;
  };
  for (std::size_t k = 0; k < edges.size(); ++k) {
    // The edge on the plane past a rolled turn is the corner piece's.
    if (std::any_of(rolled.begin(), rolled.end(), [&](const auto& t) { return t && t->second == edges[k]; })) continue;
    std::optional<par::OnCallingThread> here;
    if (current.faces.size() <= LIGHT_FACES) here.emplace();
    // A convex edge whose middle the tools before it took away has its tool made on the solid as given: that
    // tool takes what is still there of the edge's blend.
    bool from_given = false;
    if (near_waiting(math::BBox{midpoints[k], midpoints[k]})) {
      // An edge deep inside a waiting tool, its ends too, is cut away with it, as it would be by that tool's own
      // cut.
      const topo::Edge& was = solid.edges[edges[k]];
      const Vec3 ends[] = {solid.vertices[was.v0], solid.vertices[was.v1]};
      if (consumed_by_waiting(waiting, waiting_boxes, midpoints[k], ends)) {
        skipped.push_back(edges[k]);
        continue;
      }
      from_given = take_given && consumed_by_waiting(waiting, waiting_boxes, midpoints[k]) && convex_on(k);
      if (!from_given) BASE_TRY(cut_waiting());
    }
    const auto found = from_given ? std::nullopt
                       : take_given ? edge_along(current, midpoints[k], solid.edges[edges[k]])
                                    : current.edge_at(midpoints[k]);
    // A concave edge's middle is gone where the tool of another arc of its circle was swept on over it.
    from_given = from_given || (take_given && !found && convex_on(k));
    if (!found && !from_given) {
      skipped.push_back(edges[k]);
      continue;
    }
    const topo::Solid& on = from_given ? solid : current;
    const std::size_t e = from_given ? edges[k] : *found;
    const auto index_on = [&]() -> const query::SolidIndex& {
      if (!from_given) return index_of_current();
      if (!given_index)
        given_index =
            query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &solid));
      return *given_index;
    };
    if (!waiting.empty()) {
      // A tool stays within a few sizes of its edge: an edge near a waiting tool has its cut made first.
      const topo::Edge& edge = on.edges[e];
      const math::BBox near = edge.curve.bound(edge.t0, edge.t1);
      const Vec3 reach{TOOL_REACH * size, TOOL_REACH * size, TOOL_REACH * size};
      if (near_waiting(math::BBox{near.min - reach, near.max + reach})) {
        BASE_TRY(cut_waiting());
        --k;
        continue;
      }
    }
    auto sec = section(on, e, blend);
    if (!sec && !waiting.empty()) {
      BASE_TRY(cut_waiting());
      --k;
      continue;
    }
    if (!sec) return std::unexpected(named_as_given(std::move(sec.error()), e, edges[k]));
    std::vector<FlushCut> cuts;
    std::optional<GivenEdge> given;
    // Where a contact of the ball lies off its face: the radius under which the contacts stay on the faces.
    double rest_fits = 0.0;
    if (!sec->convex) {
      // Found on the solid as given, so that edges blended before do not change where the chain runs over.
      if (!original) {
        original = query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &solid));
        runs_on = chain_runs_on(solid, edges, turns);
        for (const auto& t : rolled)
          if (t) runs_on[t->far_vertex] = 0;
        given_uses = solid.edge_faces();
        listed_at.resize(solid.vertices.size());
        for (const std::size_t listed : edges)
          for (const std::size_t v : {solid.edges[listed].v0, solid.edges[listed].v1}) listed_at[v].push_back(listed);
      }
      if (const auto first = section(solid, edges[k], blend)) cuts = flush_cuts(*original, *first, edges[k], runs_on);
      // A rolled turn's corner piece takes over from the first wall's fillet and the one down the face beyond.
      for (const auto& t : rolled) {
        if (!t || (edges[k] != t->first && edges[k] != t->down)) continue;
        const bool first = edges[k] == t->first;
        const Vec3 at = first ? t->vertex : t->far;
        std::erase_if(cuts, [&](const FlushCut& c) { return c.at.distance(at) < tol::SECOND; });
        cuts.push_back(first ? t->first_stop : t->side_stop);
      }
      if (blend.is_fillet()) {
        BASE_TRY(stop_at_pivots(cuts, *original, given_uses, edges, edges[k], runs_on, size, pivots, joins, walled.made));
        // A tool along a circle is swept over the listed arcs of its circle that run on from it: it stops where
        // the ball starts to pivot at their far ends too.
        for (const std::size_t other : arcs_running_on(solid, edges, edges[k], listed_at)) {
          const auto further = section(solid, other, blend);
          if (!further) continue;
          auto more = flush_cuts(*original, *further, other, runs_on);
          BASE_TRY(stop_at_pivots(more, *original, given_uses, edges, other, runs_on, size, pivots, joins, walled.made));
          for (const FlushCut& c : more)
            if (c.section) cuts.push_back(c);
        }
      }
      // At a chamfer's leaning turn the tool is cut by the other edge's chamfer plane, not the other wall.
      // At a fillet's leaning turn the piece takes the corner: the tool is not run on over the leaning edge.
      for (const CornerStop& stop : stops[k]) {
        if (!stop.cut && !stop.leaning) continue;
        std::erase_if(cuts, [&](const FlushCut& c) { return c.at.distance(stop.vertex) < tol::SECOND; });
        if (stop.cut) cuts.push_back({stop.cut_at, stop.cut_normal});
      }
      const topo::Edge& was = solid.edges[edges[k]];
      given = GivenEdge{&*original, {solid.vertices[was.v0], solid.vertices[was.v1]}};
      // A leaning turn's piece takes the edge on from its stop's section: the contacts are checked over the
      // stretch the straight tool keeps, whose middle lies short of the given edge's where the edge is short.
      for (const CornerStop& stop : stops[k]) {
        if (!stop.leaning || !was.curve.as<geom::curve::Curve::Line>()) continue;
        for (int j = 0; j < 2; ++j) {
          const Vec3 from = given->ends[1 - j], to = given->ends[j];
          const double length = from.distance(to);
          if (!(to.distance(stop.vertex) < tol::SECOND) || !(length > tol::LINEAR)) continue;
          const double foot = (stop.centre - from).dot((to - from) / length);
          if (foot > tol::LINEAR && foot < length) given->ends[j] = from + (to - from) * (foot / length);
        }
      }
      // A wall shorter than the fillet's reach: the ball rests on its edge.
      if (blend.is_fillet() &&
          !fit_check(current, index_of_current(), *sec, e, cuts, given_middle(current.edges[e], given->ends))) {
        rest_fits = contacts_fit(current, index_of_current(), e, *sec, size, given->ends).value_or(0.0);
        if (auto rest = resting_section(current, index_of_current(), e, *sec, size, given->ends)) {
          // A pivot's piece at an end keeps the ball on the face it no longer touches here.
          const auto refusal = [&] {
            return resting_pivot_error(edges[k], least_fits(solid, *original, edges, blend, rest_fits));
          };
          if (std::any_of(cuts.begin(), cuts.end(), [](const FlushCut& c) { return c.section && !c.rests; })) {
            if (joins != Walls::FeetOnly || !leave_tops(cuts, pivots, {solid.vertices[was.v0], solid.vertices[was.v1]}, size)) {
              note_walls(was);
              return std::unexpected(refusal());
            }
          }
          // A resting wall's pivots: a foot is taken only with its top's piece, and where their pieces do not join
          // the chain is refused so.
          std::vector<Pivot*> walls;
          for (Pivot& p : pivots)
            if ((p.foot || p.gap || p.top || p.rest_pivot) &&
                (p.vertex.distance(solid.vertices[was.v0]) < tol::SECOND ||
                 p.vertex.distance(solid.vertices[was.v1]) < tol::SECOND))
              walls.push_back(&p);
          const bool topped =
              std::any_of(walls.begin(), walls.end(), [](const Pivot* p) { return p->top || p->rest_pivot; });
          // A low foot's far fillet rests on the wall's end as its pivot does: it is no resting wall of its own.
          const Vec3 run = (solid.vertices[was.v1] - solid.vertices[was.v0]).unit();
          const bool far_fillet = std::all_of(walls.begin(), walls.end(), [&](const Pivot* p) {
            return p->foot && p->foot->pivot.rest &&
                   std::abs(p->foot->pivot.run(!p->foot->second).dot(run)) > 1.0 - tol::LINEAR;
          });
          if (joins != Walls::FeetOnly && !topped && !walls.empty() && !far_fillet) return std::unexpected(refusal());
          if (!walls.empty()) {
            const Error refused = refusal();
            for (Pivot* p : walls) p->refusal = refused;
          }
          // So does a leaning turn's piece: resting, the ball leaves the edge turned round at its end and pivots
          // about the corner there.
          if (std::any_of(stops[k].begin(), stops[k].end(), [](const CornerStop& s) { return s.leaning; })) {
            for (const CornerStop& s : stops[k])
              if (s.leaning) walled.unturned.push_back(s.vertex);
            return std::unexpected(resting_turn_error(edges[k], least_fits(solid, *original, edges, blend, rest_fits)));
          }
          *sec = std::move(*rest);
        }
      }
      // A pivot whose ball rests on the end of the face at this edge's end: this edge's ball rests there too.
      if (!sec->resting && std::any_of(cuts.begin(), cuts.end(), [](const FlushCut& c) { return c.rests; })) {
        // Where that is a resting wall's foot or top, no place where this edge's ball rests was found.
        const bool wall = std::any_of(pivots.begin(), pivots.end(), [&](const Pivot& p) {
          return (p.foot || p.gap || p.top || p.rest_pivot) &&
                 (p.vertex.distance(solid.vertices[was.v0]) < tol::SECOND ||
                  p.vertex.distance(solid.vertices[was.v1]) < tol::SECOND);
        });
        if (wall && rest_fits > 0.0)
          return std::unexpected(unrested_error(edges[k], least_fits(solid, *original, edges, blend, rest_fits)));
        note_walls(was);
        return std::unexpected(resting_pivot_error(edges[k], least_fits(solid, *original, edges, blend, size)));
      }
    }
    for (const CornerStop& stop : stops[k])
      if (stop.turn) back_under_plane(*sec, stop.back);
    keep_back_clear(on, index_on(), e, *sec, stops[k]);
    auto made = edge_tool(on, index_on(), e, *sec, blend, midpoints, stops[k], cuts, given ? &*given : nullptr);
    if (!made && !waiting.empty()) {
      BASE_TRY(cut_waiting());
      --k;
      continue;
    }
    // Too big for a face ending within the ball's reach where no resting ball was built: the refusal names the
    // radius that keeps the balls on the faces. A resting wall's pieces at its ends, where all are built, may give
    // the ball its rest: the foot's piece keeps the foot's tool off the wall's end edge.
    if (!made && rest_fits > 0.0 && made.error() == edge_error(e, "blend size exceeds the adjacent face")) {
      note_walls(solid.edges[edges[k]]);
      return std::unexpected(unrested_error(edges[k], least_fits(solid, *original, edges, blend, rest_fits)));
    }
    if (!made) return std::unexpected(named_as_given(std::move(made.error()), e, edges[k]));

    const std::uint64_t a = on.faces[sec->f0].tag;
    const std::uint64_t b = on.faces[sec->f1].tag;
    const std::uint64_t m = topo::naming::salted_tag(blend.is_fillet() ? FILLET_KIND : CHAMFER_KIND,
                                                     topo::naming::salted_tag(std::max(a, b), std::min(a, b)));
    topo::Solid tool = topo::naming::tag_solid(made->tool, m);
    for (std::size_t i = 0; i < turns.size(); ++i)
      if (!meets[i].empty() && (turns[i].edges[0] == edges[k] || turns[i].edges[1] == edges[k]))
        for (const topo::Face& f : tool.faces) meets[i].push_back(f.tag);
    const bool alone = sec->convex && made->kept.empty();
    const math::BBox box = alone ? tool.bbox() : math::BBox{};
    if (!waiting.empty() && (!alone || near_waiting(box))) {
      // The tool was made before the waiting cuts: make it again after them.
      BASE_TRY(cut_waiting());
      --k;
      continue;
    }
    if (alone) {
      waiting.push_back(std::move(tool));
      waiting_boxes.push_back(box);
    } else if (sec->convex) {
      BASE_TRY(apply(tool, boolean::BoolOp::Subtract));
      for (const auto& piece : made->kept) BASE_TRY(apply(piece, boolean::BoolOp::Union));
    } else {
      BASE_TRY(apply(tool, boolean::BoolOp::Union));
    }
  }
  std::optional<par::OnCallingThread> here;
  if (current.faces.size() <= LIGHT_FACES) here.emplace();
  BASE_TRY(cut_waiting());
  // The pieces where the concave chains turn, joined to the straight tools' ends: in one union while they lie
  // apart, else (or when the joint union fails) one at a time.
  std::vector<topo::Solid> pieces;
  std::vector<std::size_t> owners;
  pieces.reserve(turns.size());
  owners.reserve(turns.size());
  for (std::size_t j = 0; j < turns.size(); ++j) {
    const TurnPlace& t = turns[j];
    const auto one = [](Result<topo::Solid> s) -> Result<std::vector<topo::Solid>> {
      if (!s) return std::unexpected(s.error());
      return std::vector<topo::Solid>{std::move(*s)};
    };
    Result<std::vector<topo::Solid>> made = std::unexpected(unbuilt_turn_error(t));
    if (rolled[j]) {
      // A piece taking in a block of the walls' wedge joins only where the body holds that block whole.
      if (!holds_block(current, *rolled[j])) return std::unexpected(rolled_refusal(j));
      made = std::vector<topo::Solid>{rolled[j]->piece};
    } else if (!blend.is_fillet()) {
      made = one(chamfer_turn_tool(t, size));
    } else if (!t.leaning) {
      made = one(turn_tool(t, size));
    } else if (leaning[j]) {
      made = leaning_turn_tool(*leaning[j], t.tag);
    }
    if (!made) return std::unexpected(turn_error(t.edges, made.error()));
    for (auto& piece : *made) {
      if (!meets[j].empty())
        for (const topo::Face& f : piece.faces) meets[j].push_back(f.tag);
      pieces.push_back(std::move(piece));
      owners.push_back(j);
    }
  }
  for (auto& m : meets) {
    std::sort(m.begin(), m.end());
    m.erase(std::unique(m.begin(), m.end()), m.end());
  }
  // A batch's pieces of leaning turns meet the body only so: the faces of the pieces against those they meet.
  const auto known_of = [&](std::span<const std::size_t> batch) {
    boolean::KnownMeeting known;
    for (const std::size_t j : batch) {
      if (meets[owners[j]].empty()) continue;
      known.a.insert(known.a.end(), meets[owners[j]].begin(), meets[owners[j]].end());
      for (const topo::Face& f : pieces[j].faces) known.b.push_back(f.tag);
    }
    for (auto* list : {&known.a, &known.b}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
    }
    return known;
  };
  std::vector<topo::Solid> pivoted;
  for (const Pivot& p : pivots)
    if (p.piece) pivoted.push_back(*p.piece);
  // A body joined with a resting wall's pieces is taken only where it is valid, else the chain is refused so.
  const auto wall_refusal = [&]() -> std::optional<Error> {
    const auto walls = std::find_if(pivots.begin(), pivots.end(), [](const Pivot& p) { return p.refusal && p.piece; });
    if (walls != pivots.end() && !topo::validate::check(current, false).empty()) return *walls->refusal;
    return std::nullopt;
  };
  // Pivots' pieces clear of the turns' pieces go in with them in one union: the pipes and the turns' rounds are
  // then never intersected with each other.
  if (!pivoted.empty() && !pieces.empty()) {
    std::vector<std::optional<std::array<std::pair<Vec3, Vec3>, 2>>> wedges(pieces.size());
    for (std::size_t j = 0; j < pieces.size(); ++j)
      if (blend.is_fillet() && !turns[owners[j]].leaning) wedges[j] = turn_wedge(turns[owners[j]], pieces[j]);
    if (pivots_clear_of_turns(pivoted, pieces, wedges)) {
      topo::Solid joint = pivoted.front();
      for (std::size_t j = 1; j < pivoted.size(); ++j) joint = joint.merged(pivoted[j]);
      for (const topo::Solid& piece : pieces) joint = joint.merged(piece);
      std::vector<std::size_t> all(pieces.size());
      for (std::size_t j = 0; j < all.size(); ++j) all[j] = j;
      const boolean::KnownMeeting known = known_of(all);
      if (apply(joint, boolean::BoolOp::Union, known.b.empty() ? nullptr : &known)) {
        if (auto no = wall_refusal()) return std::unexpected(std::move(*no));
        return current;
      }
    }
  }
  // The pivots' pieces in one union while they lie apart, else (or where a folding pivot's piece is among them
  // and the joint union fails) one at a time.
  bool in_one = false;
  if (pivoted.size() > 1 && pieces_apart(pivoted)) {
    topo::Solid joint = pivoted.front();
    for (std::size_t j = 1; j < pivoted.size(); ++j) joint = joint.merged(pivoted[j]);
    auto all = apply(joint, boolean::BoolOp::Union);
    const bool folding =
        std::any_of(pivots.begin(), pivots.end(), [](const Pivot& p) { return p.leaning.has_value() || p.refusal; });
    if (!all && !folding) return std::unexpected(all.error());
    in_one = all.has_value();
  }
  if (!in_one)
    for (const Pivot& p : pivots) {
      if (!p.piece) continue;
      auto one = apply(*p.piece, boolean::BoolOp::Union);
      // A resting wall's piece is tried the other way round too, the piece taking in the body, which meets some
      // tops' seams where the body taking in the piece leaves them open; the body is checked valid below.
      if (!one && p.refusal) {
        if (auto taken = boolean::boolean_with(*p.piece, current, boolean::BoolOp::Union, plain)) {
          indexed.reset();
          current = std::move(*taken);
          continue;
        }
      }
      if (!one)
        return std::unexpected(p.refusal   ? *p.refusal
                               : p.leaning ? unbuilt_pivot_error(p.edge, p.vertex, one.error())
                                           : one.error());
    }
  for (const auto& batch : apart_batches(pieces)) {
    const boolean::KnownMeeting known = known_of(batch);
    const boolean::KnownMeeting* hint = known.b.empty() ? nullptr : &known;
    if (batch.size() > 1) {
      topo::Solid joint = pieces[batch.front()];
      for (std::size_t j = 1; j < batch.size(); ++j) joint = joint.merged(pieces[batch[j]]);
      if (apply(joint, boolean::BoolOp::Union, hint)) continue;
    }
    for (const std::size_t j : batch) {
      const boolean::KnownMeeting one = known_of(std::span(&j, 1));
      auto joined = apply(pieces[j], boolean::BoolOp::Union, one.b.empty() ? nullptr : &one);
      if (joined) continue;
      // A rolled turn's piece that does not join leaves the turn refused as a roll over the face's end. The union
      // is first tried the other way round, the piece taking in the body, which meets some of these pieces' seams
      // where the body taking in the piece leaves them open; its result is checked valid the same way.
      if (rolled[owners[j]]) {
        auto taken = boolean::boolean_with(pieces[j], current, boolean::BoolOp::Union, plain);
        if (!taken) return std::unexpected(rolled_refusal(owners[j]));
        indexed.reset();
        current = std::move(*taken);
        continue;
      }
      // A piece that joins once its sections with the faces it was built to meet only along its edges are
      // worked out reaches across one of those faces: it is not the rolling ball's there.
      if (!one.b.empty() && boolean::boolean_with(current, pieces[j], boolean::BoolOp::Union, plain))
        return std::unexpected(turn_error(turns[owners[j]].edges, Error::failed(CROSSING_TURN)));
      return std::unexpected(turn_error(turns[owners[j]].edges, joined.error()));
    }
  }
  if (auto no = wall_refusal()) return std::unexpected(std::move(*no));
  return current;
}

// The pieces where convex chains turn round concave edges, cut from the body after the straight tools: in one
// subtraction while they lie apart, else one at a time. A piece that cannot be made or cut refuses the chain.
Result<topo::Solid> cut_rim_turns(topo::Solid current, std::span<const RimTurn> rims, double size) {
  if (rims.empty()) return current;
  const control::Control plain{};
  std::vector<topo::Solid> pieces;
  pieces.reserve(rims.size());
  for (const RimTurn& t : rims) {
    auto piece = rim_turn_tool(t, size);
    if (!piece) return std::unexpected(turn_error(t.edges, piece.error()));
    pieces.push_back(std::move(*piece));
  }
  for (const auto& batch : apart_batches(pieces)) {
    if (batch.size() > 1) {
      topo::Solid joint = pieces[batch.front()];
      for (std::size_t j = 1; j < batch.size(); ++j) joint = joint.merged(pieces[batch[j]]);
      if (auto cut = boolean::boolean_with(current, joint, boolean::BoolOp::Subtract, plain)) {
        current = std::move(*cut);
        continue;
      }
    }
    for (const std::size_t j : batch) {
      auto cut = boolean::boolean_with(current, pieces[j], boolean::BoolOp::Subtract, plain);
      if (!cut) return std::unexpected(turn_error(rims[j].edges, cut.error()));
      current = std::move(*cut);
    }
  }
  return current;
}

// The smooth stops at the ends of listed edges whose wall there is a hole's round wall, marked hollow.
void mark_hollow_stops(const topo::Solid& solid, std::span<const std::size_t> edges,
                       std::span<std::vector<CornerStop>> stops) {
  using geom::surface::Surface;
  const auto uses = solid.edge_faces();
  std::vector<Vec3> hollow;
  for (const std::size_t e : edges) {
    const topo::Edge& edge = solid.edges[e];
    if (edge.v0 == edge.v1) continue;
    for (const auto& use : uses[e]) {
      const topo::Face& face = solid.faces[use.face];
      const auto* cy = face.surface.as<Surface::Cylinder>();
      if (!cy) continue;
      for (const std::size_t v : {edge.v0, edge.v1}) {
        const Vec3 p = solid.vertices[v];
        const Vec3 d = p - cy->f.o;
        if (face.normal_at(p).dot(d - cy->f.z * d.dot(cy->f.z)) < 0.0) hollow.push_back(p);
      }
    }
  }
  if (hollow.empty()) return;
  // Sorted along x, each stop matched against those within reach.
  std::sort(hollow.begin(), hollow.end(), [](Vec3 a, Vec3 b) { return a.x < b.x; });
  for (auto& list : stops)
    for (CornerStop& stop : list) {
      if (!stop.smooth) continue;
      const auto from = std::lower_bound(hollow.begin(), hollow.end(), stop.vertex.x - tol::SECOND,
                                         [](Vec3 a, double x) { return a.x < x; });
      for (auto it = from; it != hollow.end() && it->x <= stop.vertex.x + tol::SECOND && !stop.hollow; ++it)
        stop.hollow = stop.vertex.distance(*it) < tol::SECOND;
    }
}

// The corner tools and, when there are several lying well apart, all of them in one body.
struct CornerCut {
  std::vector<Corner> corners;
  std::optional<topo::Solid> joint;
};

Result<CornerCut> corner_cut(std::span<const CornerPlace> places, double size) {
  BASE_ASSIGN_OR_RETURN(auto made, corner_tools(places, size));
  CornerCut out{std::move(made), std::nullopt};
  if (out.corners.size() > 1 && apart(out.corners)) {
    topo::Solid tools = *out.corners.front().tool;
    for (std::size_t k = 1; k < out.corners.size(); ++k) tools = tools.merged(*out.corners[k].tool);
    out.joint = std::move(tools);
  }
  return out;
}

// The corner tools cut from the body: in one subtraction when they lie well apart, else one at a time.
Result<topo::Solid> cut_corners(topo::Solid current, const CornerCut& cut) {
  const control::Control plain{};
  if (cut.joint) return boolean::boolean_with(current, *cut.joint, boolean::BoolOp::Subtract, plain);
  for (const Corner& c : cut.corners) {
    BASE_ASSIGN_OR_RETURN(current, boolean::boolean_with(current, *c.tool, boolean::BoolOp::Subtract, plain));
  }
  return current;
}

}  // namespace

namespace {

// The blend, the turns of concave chains rounded by the rolling ball or carried round by the chamfer's planes.
Result<topo::Solid> blend_all(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend,
                              WallJoin& walls) {
  const double size = blend.size();
  if (!(size > tol::LINEAR) || !std::isfinite(size))
    return std::unexpected(Error::invalid_input("blend size must be positive and finite"));
  if (auto box = blend_box(solid, edges, blend)) return std::move(*box);
  if (auto top = fillet_triangle_top(solid, edges, blend)) return std::move(*top);
  if (auto top = blend_polygon_top(solid, edges, blend)) return std::move(*top);
  if (auto cut = chamfer_convex(solid, edges, blend)) return std::move(*cut);
  std::vector<std::size_t> split;
  bool each_alone = false;
  if (auto meet = blends_meet_on_faces(solid, edges, blend, &split, &each_alone))
    return split.empty() ? Result<topo::Solid>(std::unexpected(std::move(*meet)))
                         : blend_crossed(solid, edges, split, blend, *meet, each_alone);
  std::vector<Vec3> midpoints;
  midpoints.reserve(edges.size());
  for (const std::size_t e : edges) {
    if (e >= solid.edges.size()) return std::unexpected(Error::invalid_input(fmt::format("no edge {}", e)));
    const auto& edge = solid.edges[e];
    midpoints.push_back(edge.curve.eval(0.5 * (edge.t0 + edge.t1)));
  }
  std::vector<CornerPlace> places;
  if (blend.is_fillet()) places = corner_places(solid, edges, size);
  std::vector<TurnPlace> turns = turn_places(solid, edges, size);
  std::erase_if(turns, [&](const TurnPlace& t) {
    return std::any_of(walls.unturned.begin(), walls.unturned.end(),
                       [&](Vec3 v) { return v.distance(t.vertex) < tol::SECOND; });
  });
  if (!blend.is_fillet() && !turns.empty()) {
    // Indexed in place: the solid outlives the index.
    const query::SolidIndex index =
        query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &solid));
    for (TurnPlace& t : turns) t.depth = chamfer_turn_depth(index, t, size);
  }
  // A fillet's leaning turns, each made once (with its piece, built and checked) for the stops and the cuts.
  std::vector<std::optional<LeaningTurn>> leaning(turns.size());
  for (std::size_t j = 0; j < turns.size(); ++j) {
    const TurnPlace& t = turns[j];
    if (blend.is_fillet() && t.leaning) {
      auto round = leaning_turn(t, size);
      if (!round) return std::unexpected(std::move(round.error()));
      leaning[j] = std::move(*round);
    } else if (!blends_turn(t, blend)) {
      return std::unexpected(unbuilt_turn_error(t));
    }
  }
  // Where the ball rolls over the plane face's end its corner piece is built, else the turn is refused.
  std::vector<std::optional<RolledTurn>> rolled(turns.size());
  if (rolls_over_error(turns, blend)) {
    double keeps = INFINITY;
    for (const TurnPlace& t : turns) keeps = std::min(keeps, t.on_face);
    const auto listed = [&](std::size_t v) {
      std::vector<std::size_t> at;
      for (const std::size_t e : edges)
        if (solid.edges[e].v0 == v || solid.edges[e].v1 == v) at.push_back(e);
      return at;
    };
    for (std::size_t j = 0; j < turns.size(); ++j) {
      // A leaning turn has no such piece: it is refused below, unless a rolled turn's piece takes its corner.
      if (turns[j].leaning) continue;
      auto rolls = rolls_over_error(turns[j], blend, keeps);
      if (!rolls) continue;
      auto made = rolled_turn(turns[j], size);
      if (made) {
        // The second edge ends at the face's edge, where one straight listed edge runs on down the face beyond.
        const topo::Edge& second = solid.edges[made->second];
        const std::size_t w = second.v0 != second.v1 && solid.vertices[second.v0].distance(made->far) < tol::SECOND
                                  ? second.v0
                                  : second.v1;
        const auto at = listed(w);
        const std::size_t down = at.size() == 2 ? (at[0] == made->second ? at[1] : at[0]) : made->second;
        // The first wall's fillet is cut well inside its edge.
        const bool inside = made->first_stop.at.distance(made->vertex) < 0.5 * edge_length(solid, made->first);
        if (inside && solid.vertices[w].distance(made->far) < tol::SECOND && down != made->second &&
            solid.edges[down].curve.as<geom::curve::Curve::Line>()) {
          made->down = down;
          made->far_vertex = w;
          rolled[j] = std::move(*made);
        }
      }
      if (!rolled[j]) return std::unexpected(std::move(*rolls));
    }
  }
  // A leaning turn at a rolled turn's far end, along the rolled turn's second edge and the edge down the face beyond,
  // whose second edge is too short for it: the ball rounding the rolled turn's corner sinks over the face's edge
  // before it touches the leaning turn's wall, and then pivots on that edge against the wall, as the leaning turn's
  // ball does. The rolled turn's piece takes that corner.
  for (std::size_t j = turns.size(); j-- > 0;) {
    const TurnPlace& t = turns[j];
    if (!t.leaning || rolled[j] || size < t.run_fits) continue;
    const bool taken = std::any_of(rolled.begin(), rolled.end(), [&](const std::optional<RolledTurn>& r) {
      return r && r->second == t.short_edge && r->far.distance(t.vertex) < tol::SECOND &&
             ((t.edges[0] == r->second && t.edges[1] == r->down) || (t.edges[1] == r->second && t.edges[0] == r->down));
    });
    if (!taken) continue;
    turns.erase(turns.begin() + static_cast<std::ptrdiff_t>(j));
    leaning.erase(leaning.begin() + static_cast<std::ptrdiff_t>(j));
    rolled.erase(rolled.begin() + static_cast<std::ptrdiff_t>(j));
  }
  // A leaning turn left whose ball rolls over the face's end has no piece. The ball of a straight fillet beside it
  // mostly rests on that end too, refused as such with the radius that keeps every ball on its faces; where nothing
  // else refuses the chain, the turn is refused.
  std::optional<Error> leaning_rolls;
  {
    double keeps = INFINITY;
    for (const TurnPlace& t : turns) keeps = std::min(keeps, t.on_face);
    for (const TurnPlace& t : turns)
      if (t.leaning && !leaning_rolls) leaning_rolls = rolls_over_error(t, blend, keeps);
  }
  if (auto short_run = short_run_error(turns, blend)) return std::unexpected(std::move(*short_run));
  std::vector<std::array<CornerStop, 2>> turn_ends;
  turn_ends.reserve(turns.size());
  for (std::size_t j = 0; j < turns.size(); ++j) {
    const TurnPlace& t = turns[j];
    if (!blend.is_fillet()) {
      turn_ends.push_back(chamfer_turn_stops(t, size));
    } else if (!t.leaning) {
      turn_ends.push_back(turn_stops(t, size));
    } else {
      turn_ends.push_back(leaning_turn_stops(*leaning[j]));
    }
  }
  std::vector<RimTurn> rims;
  if (blend.is_fillet()) rims = rim_turns(solid, edges, size);
  std::vector<std::vector<CornerStop>> stops(edges.size());
  for (std::size_t k = 0; k < edges.size(); ++k) {
    for (const RimTurn& t : rims)
      for (int j = 0; j < 2; ++j)
        if (t.edges[j] == edges[k]) stops[k].push_back(rim_turn_stops(t, size)[j]);
    for (const CornerPlace& c : places)
      if (std::find(c.edges.begin(), c.edges.end(), edges[k]) != c.edges.end())
        stops[k].push_back({c.centre, c.vertex, false, {}});
    for (std::size_t i = 0; i < turns.size(); ++i)
      for (int j = 0; j < 2; ++j)
        if (!rolled[i] && turns[i].edges[j] == edges[k]) stops[k].push_back(turn_ends[i][j]);
  }
  smooth_stops(solid, edges, stops);
  mark_hollow_stops(solid, edges, stops);
  const auto cut_all = [&]() -> Result<topo::Solid> {
    std::vector<std::size_t> skipped;
    auto body = cut_edges(solid, edges, blend, midpoints, stops, turns, leaning, rolled, skipped, true, walls);
    if (!body) {
      // Where a tool made on the solid as given does not join, the edges whose middles earlier tools took away
      // are left to those tools, and refused below if a piece of one is left unblended.
      skipped.clear();
      auto again = cut_edges(solid, edges, blend, midpoints, stops, turns, leaning, rolled, skipped, false, walls);
      if (!again) return body;
      body = std::move(again);
    }
    if (leaning_rolls) return std::unexpected(*leaning_rolls);
    BASE_TRY(left_unblended(solid, skipped, blend, *body));
    return cut_rim_turns(std::move(*body), rims, size);
  };
  if (places.empty()) {
    if (blend.is_fillet()) return cut_all();
    BASE_ASSIGN_OR_RETURN(const auto notches, steep_chamfer_notches(solid, edges, size));
    BASE_ASSIGN_OR_RETURN(auto body, cut_all());
    return fill_steep_notches(std::move(body), notches);
  }

  // The corner tools need only the corners' places: they are made (and joined where they lie apart) beside the
  // edge cuts. The item of the cuts then cuts the corners too when the tools are ready, else this thread does,
  // so that the maps of every boolean run on one thread. The cuts are the first item: a worker still polling
  // from the last map, with the last blend in its caches, takes it. A failure to make a tool is reported before
  // anything the cuts give, as when the tools come first.
  std::optional<Result<CornerCut>> made;
  std::atomic<bool> tools_ready{false};
  std::optional<Result<topo::Solid>> cut;
  bool corners_cut = false;
  std::exception_ptr cut_failure;
  par::par_map_from(2, [&](std::size_t i) {
    if (i == 1) {
      made = corner_cut(places, size);
      tools_ready.store(true, std::memory_order_release);
      return i;
    }
    try {
      cut = cut_all();
      if (*cut && tools_ready.load(std::memory_order_acquire) && *made) {
        cut = cut_corners(std::move(**cut), **made);
        corners_cut = true;
      }
    } catch (...) {
      cut_failure = std::current_exception();
    }
    return i;
  });
  if (!*made) return std::unexpected(made->error());
  if (cut_failure) std::rethrow_exception(cut_failure);
  if (!*cut || corners_cut) return std::move(*cut);
  std::optional<par::OnCallingThread> here;
  if ((*cut)->faces.size() <= LIGHT_FACES) here.emplace();
  return cut_corners(std::move(**cut), **made);
}

// The blend of edges sorted by index, each once.
Result<topo::Solid> blend_sorted(const topo::Solid& solid, std::span<const std::size_t> edges, const Blend& blend) {
  if (std::isfinite(blend.size()) && blend.size() > tol::LINEAR) {
    if (const auto smooth = smooth_edges(solid, edges, blend); !smooth.empty())
      return std::unexpected(edge_error(smooth.front(), SMOOTH_EDGE));
    if (freeform_edges(solid, edges, blend)) return freeform_blend(solid, edges, blend);
    // Where the chain turns round an edge of the same call, that edge is blended first and the chain's blend
    // goes round it.
    const auto rounded = rounded_turns(solid, edges, blend.size());
    if (!rounded.empty()) return blend_round_turns(solid, edges, blend, rounded);
  }
  WallJoin walls{};
  auto made = blend_all(solid, edges, blend, walls);
  // Refused where a resting fillet ends at a leaning turn: made again with the ball there pivoting over the leaning
  // edge as where the chain runs on over any edge (a resting wall's foot among them), the body taken where it is
  // valid; else the refusal stands. Each run may meet another such turn, taken so in the next.
  const auto valid = [](const Result<topo::Solid>& body) {
    return body && topo::validate::check(*body, false).empty();
  };
  for (std::size_t found = 0; !made && walls.unturned.size() > found;) {
    found = walls.unturned.size();
    WallJoin pivoted{};
    pivoted.unturned = std::move(walls.unturned);
    auto again = blend_all(solid, edges, blend, pivoted);
    if (valid(again)) return again;
    walls = std::move(pivoted);
  }
  // Refused where a fillet rests on a short wall's end edge whose walls' pieces are all built: made again with
  // them joined, and taken where that joins and checks out; else the refusal stands.
  if (!made && walls.built) {
    WallJoin joined_walls{Walls::Joined};
    joined_walls.made = std::move(walls.made);
    joined_walls.unturned = walls.unturned;
    auto joined = blend_all(solid, edges, blend, joined_walls);
    if (joined && (joined_walls.unturned.empty() || valid(joined))) return joined;
    // The tops' pieces split where the other way splits them: the union with the body meets one or the other.
    WallJoin again{Walls::JoinedAgain};
    again.made = std::move(joined_walls.made);
    again.unturned = std::move(joined_walls.unturned);
    joined = blend_all(solid, edges, blend, again);
    if (joined && (again.unturned.empty() || valid(joined))) return joined;
  }
  return made;
}

}  // namespace

Result<topo::Solid> fillet_resting_feet(const topo::Solid& solid, std::span<const std::size_t> listed, double radius) {
  std::vector<std::size_t> edges(listed.begin(), listed.end());
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  WallJoin walls{Walls::FeetOnly};
  return blend_all(solid, edges, Blend::Fillet{radius}, walls);
}

Result<topo::Solid> blend_edges(const topo::Solid& solid, std::span<const std::size_t> listed, const Blend& blend) {
  // The edges are taken by index, each once: the same set gives the same body however it is listed.
  std::vector<std::size_t> edges(listed.begin(), listed.end());
  std::sort(edges.begin(), edges.end());
  edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
  auto made = blend_sorted(solid, edges, blend);
  if (made || made.error().is_cancelled()) return made;
  // Freeform faces that are in fact planes or other analytic surfaces (a loft's flat sides) are blended as those.
  if (const auto exact = analytic::exact_faces_beside(solid, edges)) return blend_sorted(*exact, edges, blend);
  return made;
}

}  // namespace cadkernel::ops::blend
