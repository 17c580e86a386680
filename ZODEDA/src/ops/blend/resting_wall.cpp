// The pivots at the ends of a fillet resting on a short wall's end edge, found on the solid as given, and where
// their pieces take over from the straight tools.
#include "resting_wall.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "cadkernel/geom/intersect.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/tolerance.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/facepoly.hpp"
#include "cadkernel/topo/naming.hpp"
#include "corner_quarters.hpp"

namespace cadkernel::ops::blend {

using math::Vec3;

namespace {

// How far from the vertex, in radii, a wall's edge is taken as one the ball's contacts may reach past.
constexpr double WALL_REACH = 4.0;
// How far off the pivot edge, in radii or its distance from the vertex, it is probed for the material beside it.
constexpr double PROBE = 1e-2;

// The plane faces of the solid through p whose outward normal is n.
template <class Each>
void plane_faces_at(const query::SolidIndex& given, Vec3 p, Vec3 n, const Each& each) {
  for (const std::size_t g : given.faces.overlapping(given.face_boxes, math::BBox{p, p}, tol::SECOND)) {
    const topo::Face& face = given.solid->faces[g];
    const auto normal = plane_normal(face);
    if (normal && normal->dot(n) > 1.0 - tol::LINEAR) each(face);
  }
}

// Each straight edge of face: its ends and the coedge's direction of travel.
template <class Each>
void straight_edges(const topo::Solid& solid, const topo::Face& face, const Each& each) {
  for (const auto& loop : face.loops)
    for (const topo::Coedge c : loop) {
      const topo::Edge& edge = solid.edges[c.edge];
      if (!edge.curve.as<geom::curve::Curve::Line>() || edge.v0 == edge.v1) continue;
      const Vec3 a = solid.vertices[edge.v0], b = solid.vertices[edge.v1];
      each(c.edge, a, b, c.fwd);
    }
}

// The pivot edge is convex at `along` from the vertex: stepping off it over either face's plane, against the other
// face's normal, lies in the air.
bool convex_at(const query::SolidIndex& given, const OverEdge& ball, double along) {
  const Vec3 on = ball.vertex + ball.along * along, off = (ball.from - ball.to) * (PROBE * std::min(along, ball.r));
  return given.classify(on + off) == topo::facepoly::Loc::Out && given.classify(on - off) == topo::facepoly::Loc::Out;
}

// The nearest corner of the faces at the ball's vertex along its pivot edge where make(second, corner, end edge)
// describes the ball.
template <class Make>
auto nearest_corner(const query::SolidIndex& given, const OverEdge& ball, const Make& make) {
  decltype(make(false, Vec3{}, Vec3{})) best;
  double nearest = INFINITY;
  if (ball.round || ball.rest) return best;
  const topo::Solid& solid = *given.solid;
  for (const bool second : {false, true})
    plane_faces_at(given, ball.vertex, second ? ball.to : ball.from, [&](const topo::Face& face) {
      straight_edges(solid, face, [&](std::size_t, Vec3 a, Vec3 b, bool) {
        for (const auto& [corner, far] : {std::pair{a, b}, std::pair{b, a}}) {
          const double reach = (corner - ball.vertex).dot(ball.along);
          if (!(reach > tol::LINEAR) || (corner - ball.vertex - ball.along * reach).length() > tol::LINEAR) continue;
          if (!(reach < nearest)) continue;
          if (auto found = make(second, corner, far - corner)) {
            best = std::move(found);
            nearest = reach;
          }
        }
      });
    });
  return best;
}

// The face beyond the gap foot's corner has the edge its pivot runs over, from the corner past the furthest contact.
bool beyond_edge_there(const query::SolidIndex& given, const GapFoot& gap) {
  const Vec3 run = -(gap.end.second ? gap.ball.to : gap.ball.from);
  double furthest = 0.0;
  for (const double a : {0.0, gap.pivot.turn()})
    furthest = std::max(furthest, (gap.pivot.edge_contact(a) - gap.end.corner).dot(run));
  bool there = false;
  plane_faces_at(given, gap.end.corner, gap.ball.along, [&](const topo::Face& face) {
    straight_edges(*given.solid, face, [&](std::size_t, Vec3 a, Vec3 b, bool) {
      for (const auto& [from, to] : {std::pair{a, b}, std::pair{b, a}})
        there = there || (from.distance(gap.end.corner) < tol::LINEAR &&
                          (to - from).unit().dot(run) > 1.0 - tol::LINEAR && (to - from).dot(run) > furthest);
    });
  });
  return there;
}

}  // namespace

std::optional<EndRest> foot_at(const query::SolidIndex& given, const OverEdge& ball) {
  return nearest_corner(given, ball,
                        [&](bool second, Vec3 corner, Vec3 dir) { return EndRest::new_(ball, second, corner, dir); });
}

std::optional<GapFoot> gap_foot_at(const query::SolidIndex& given, const OverEdge& ball) {
  auto gap = nearest_corner(
      given, ball, [&](bool second, Vec3 corner, Vec3 dir) { return GapFoot::new_(ball, second, corner, dir); });
  if (gap && !beyond_edge_there(given, *gap)) return std::nullopt;
  return gap;
}

namespace {

// The nearest straight edge along the first face's normal of the wall's faces at the vertex that make(a, d) takes.
template <class Make>
auto nearest_top(const query::SolidIndex& given, const OverEdge& ball, const Make& make) {
  const topo::Solid& solid = *given.solid;
  decltype(make(Vec3{}, Vec3{})) best;
  double nearest = INFINITY;
  plane_faces_at(given, ball.vertex, ball.plane, [&](const topo::Face& face) {
    straight_edges(solid, face, [&](std::size_t, Vec3 a, Vec3 b, bool) {
      const Vec3 d = (b - a).unit();
      if (!(std::abs(d.dot(ball.from)) > 1.0 - tol::LINEAR)) return;
      const double across = (a - ball.vertex - d * (a - ball.vertex).dot(d)).length();
      if (!(across < nearest)) return;
      if (auto top = make(a, d)) {
        best = std::move(top);
        nearest = across;
      }
    });
  });
  return best;
}

}  // namespace

std::optional<TopRest> top_at(const query::SolidIndex& given, const OverEdge& ball) {
  if (ball.round || ball.rest) return std::nullopt;
  return nearest_top(given, ball, [&](Vec3 a, Vec3 d) { return TopRest::new_(ball, a, d); });
}

std::optional<TopPartRest> part_top_at(const query::SolidIndex& given, const OverEdge& ball) {
  if (ball.round || ball.rest) return std::nullopt;
  return nearest_top(given, ball, [&](Vec3 a, Vec3 d) { return TopPartRest::new_(ball, a, d); });
}

std::optional<TopRest> gap_top_at(const query::SolidIndex& given, const OverEdge& ball) {
  if (ball.round || ball.rest) return std::nullopt;
  auto top = nearest_top(given, ball, [&](Vec3 a, Vec3 d) { return gap_top(ball, a, d); });
  if (!top) return top;
  // The face beyond stands on the end edge, behind it the box.
  bool beyond = false;
  plane_faces_at(given, top->foot, top->e2, [&](const topo::Face&) { beyond = true; });
  const double in = PROBE * top->ball.r;
  if (!beyond || given.classify(top->foot + (top->dir - top->e1 - top->e2) * in) != topo::facepoly::Loc::In)
    return std::nullopt;
  return top;
}

std::vector<std::pair<Vec3, Vec3>> wall_ends_near(const query::SolidIndex& given, const OverEdge& ball,
                                                  std::span<const std::size_t> listed) {
  const topo::Solid& solid = *given.solid;
  std::vector<std::pair<Vec3, Vec3>> out;
  plane_faces_at(given, ball.vertex, ball.plane, [&](const topo::Face& face) {
    straight_edges(solid, face, [&](std::size_t e, Vec3 a, Vec3 b, bool fwd) {
      if (std::binary_search(listed.begin(), listed.end(), e)) return;
      const Vec3 d = (b - a).unit();
      const double t = std::clamp((ball.vertex - a).dot(d), 0.0, a.distance(b));
      if (!(ball.vertex.distance(a + d * t) < WALL_REACH * ball.r)) return;
      // The face lies left of its loops' coedges about its outward normal.
      out.emplace_back(a, -ball.plane.cross(fwd ? d : -d));
    });
  });
  return out;
}

FlushCut foot_stop(const EndRest& foot, bool resting, double raise) {
  FlushCut stop{};
  if (resting) {
    stop = FlushCut{foot.corner + foot.dir * raise, -foot.dir};
  } else {
    const double far = foot.second ? 0.0 : foot.pivot.turn();
    stop = FlushCut{foot.pivot.centre(far), -foot.pivot.run(!foot.second)};
    // The pivot resting on the wall's end there, the far fillet rests on it too.
    resting = foot.pivot.resting(far);
  }
  stop.section = true;
  stop.rests = resting;
  return stop;
}

FlushCut gap_stop(const GapFoot& gap, bool resting) {
  FlushCut stop = resting ? FlushCut{gap.pivot.centre(gap.round_end()), -gap.pivot.run(gap.end.second)}
                          : FlushCut{gap.pivot.centre(gap.far_end()), -gap.pivot.run(!gap.end.second)};
  stop.section = true;
  stop.rests = resting;
  return stop;
}

FlushCut top_stop(const TopRest& top, bool along_first) {
  const double reach = TOP_REACH * top.ball.r;
  FlushCut stop = along_first ? FlushCut{top.foot - top.e2 * reach, top.e2} : FlushCut{top.foot - top.dir * reach, top.dir};
  stop.section = true;
  // The fillet down the side rests on the end edge up to there.
  stop.rests = !along_first;
  return stop;
}

std::vector<std::pair<Vec3, Vec3>> top_planes(const TopRest& top) {
  std::vector<std::pair<Vec3, Vec3>> out;
  for (const bool along_first : {true, false}) {
    const FlushCut stop = top_stop(top, along_first);
    out.emplace_back(stop.at, -stop.normal);
  }
  return out;
}

namespace {

// The wall's outward normal at the pivot's U, and the end face's beyond it, a right angle further on about U.
Vec3 rest_pivot_wall(const RestPivot& p) { return p.along * std::cos(p.handover) + p.side * std::sin(p.handover); }
Vec3 rest_pivot_end(const RestPivot& p) { return p.side * std::cos(p.handover) - p.along * std::sin(p.handover); }

// The plate's quarter about L and the box's about U.
Quarters rest_pivot_quarters(const RestPivot& p) {
  return {p.o, p.side, p.top, p.along, p.o + p.side * p.past, rest_pivot_wall(p), rest_pivot_end(p), p.r};
}

}  // namespace

FlushCut rest_pivot_stop(const RestPivot& pivot, bool over_top) {
  // Over the top the centre runs along the wall towards L; down the side, down U.
  Vec3 run = pivot.top.cross(rest_pivot_wall(pivot)).unit();
  if (run.dot(pivot.side) < 0.0) run = -run;
  FlushCut stop = over_top ? FlushCut{pivot.centre(0.0), run} : FlushCut{pivot.centre(pivot.end()), pivot.top};
  stop.section = true;
  stop.rests = !over_top;
  return stop;
}

namespace {

// The short wall's pivot at the ball's vertex: the corner at a listed edge ending there whose faces are the ball's.
std::optional<RestPivot> rest_pivot_at(const query::SolidIndex& given, const OverEdge& ball,
                                       std::span<const std::size_t> listed) {
  const topo::Solid& solid = *given.solid;
  const auto same = [](Vec3 a, Vec3 b) { return a.dot(b) > 1.0 - tol::LINEAR; };
  for (const std::size_t e : listed) {
    if (e >= solid.edges.size()) continue;
    const topo::Edge& edge = solid.edges[e];
    if (!(solid.vertices[edge.v0].distance(ball.vertex) < tol::SECOND) &&
        !(solid.vertices[edge.v1].distance(ball.vertex) < tol::SECOND))
      continue;
    const auto corner = pivot_corner(solid, e, ball.r, ball.vertex);
    if (!corner) continue;
    const RestPivot& p = corner->pivot;
    const bool faces =
        (same(p.top, ball.from) && same(p.side, ball.to)) || (same(p.top, ball.to) && same(p.side, ball.from));
    if (faces && same(rest_pivot_wall(p), ball.plane)) return p;
  }
  return std::nullopt;
}

// The ball as a resting wall's foot (or gap foot) or top, its piece not built: neither where it is neither or the pivot
// edge is not convex beside the vertex.
RestingPivot wall_at(const query::SolidIndex& given, const OverEdge& ball, std::span<const std::size_t> listed) {
  RestingPivot out;
  auto foot = foot_at(given, ball);
  // At a short wall's top whose ball rests on the wall's end, a corner of the plate further along the pivot edge is no
  // foot: the pivot's piece, checked against the solid about it, tells where that corner lies too near.
  if (foot && convex_at(given, ball, ball.r) && !top_at(given, ball) && !part_top_at(given, ball))
    if (auto pivot = rest_pivot_at(given, ball, listed)) {
      out.pivot = std::move(pivot);
      return out;
    }
  if (foot) {
    if (!convex_at(given, ball, 0.5 * foot->reach)) return out;
    // Past the corner the pivot's contact may run off the wall over its end along the far fillet: it rests there.
    if (auto low = foot_resting_on_end(*foot, wall_ends_near(given, ball, listed), tol::LINEAR)) foot = std::move(low);
    out.foot = std::move(foot);
    return out;
  }
  if (auto gap = gap_foot_at(given, ball)) {
    if (convex_at(given, ball, 0.5 * gap->end.reach)) out.gap = std::move(gap);
    return out;
  }
  if (!convex_at(given, ball, ball.r)) return out;
  if (auto top = top_at(given, ball)) {
    out.top = std::move(top);
  } else if (auto part = part_top_at(given, ball)) {
    // Its straight tools stop as the fully resting top's about the same corner.
    out.top = whole_top_frame(*part);
    if (out.top) out.part = std::move(part);
  } else if (auto gap = gap_top_at(given, ball)) {
    out.top = std::move(gap);
    // A short wall's top may be the pivot over the side's edge resting on the wall's end instead: taken where the
    // gap top's piece is not built.
    out.pivot = rest_pivot_at(given, ball, listed);
  } else {
    out.pivot = rest_pivot_at(given, ball, listed);
  }
  return out;
}

// The foot's piece within the wall's ends, raised past the crease where the pipe creases with the resting round.
std::optional<RaisedFoot> foot_piece(const query::SolidIndex& given, const EndRest& foot, const OverEdge& ball,
                                     std::span<const std::size_t> listed, double fit, std::uint64_t tag) {
  const auto ends = wall_ends_near(given, ball, listed);
  if (crease(foot, 2)) {
    auto raised = raised_end_rest_piece(foot, ends, fit, tag);
    if (!raised) return std::nullopt;
    return std::move(*raised);
  }
  auto piece = end_rest_piece(foot, ends, fit, tag);
  if (!piece) return std::nullopt;
  return RaisedFoot{std::move(*piece), 0.0};
}

// The gap foot's piece within the wall's ends.
std::optional<topo::Solid> gap_piece(const query::SolidIndex& given, const GapFoot& gap, const OverEdge& ball,
                                     std::span<const std::size_t> listed, double fit, std::uint64_t tag) {
  auto piece = gap_foot_piece(gap, wall_ends_near(given, ball, listed), fit, tag);
  if (!piece) return std::nullopt;
  return std::move(*piece);
}

// The top's piece where it agrees with the rolling ball's fill between the planes where the straight tools take over.
std::optional<topo::Solid> checked_top_piece(const TopRest& top, std::uint64_t tag, bool at_sample = false) {
  const double reach = TOP_REACH * top.ball.r;
  auto piece = top_piece(top, reach, reach, at_sample);
  if (!piece || !top.check_fill(*piece, top_planes(top)).agrees()) return std::nullopt;
  return topo::naming::tag_solid(*piece, tag);
}

// The partly resting top's piece, checked by part_top_piece between the same planes.
std::optional<topo::Solid> checked_part_top_piece(const TopPartRest& top, std::uint64_t tag) {
  const double reach = TOP_REACH * top.ball.r;
  auto piece = part_top_piece(top, reach, reach);
  if (!piece) return std::nullopt;
  return topo::naming::tag_solid(*piece, tag);
}

// How far inside the quarter behind the planes through o with outward normals a and b p lies (negative outside).
double quarter_depth(Vec3 o, Vec3 a, Vec3 b, Vec3 p) {
  const double x = a.dot(p - o), y = b.dot(p - o);
  return x > 0.0 || y > 0.0 ? -Quarters::off(x, y) : -std::max(x, y);
}

// The quarters are the solid as given about the piece, where a difference could change the fill at a point of it.
// A ball holding a point of the piece reaches no further than two radii from it. Solid the quarters lack matters only
// where some ball clear of them holds it (not where they leave it filled). Quarter the solid lacks matters only where
// a ball clear of the solid meets that quarter: its centre's nearest point of the quarter (the quarter is a prism) is
// such a point, level with the centre along the quarter's edge, so within a radius along that edge of the piece.
bool quarters_hold(const query::SolidIndex& given, const Quarters& k, const query::SolidIndex& index) {
  constexpr int CELLS = 10, HALTON = 2048;
  const math::BBox box = index.bbox;
  const Vec3 grow{2.0 * k.r, 2.0 * k.r, 2.0 * k.r}, lo = box.min - grow, d = box.max + grow - lo;
  const double margin = 1e-3 * k.r;
  // Along each quarter's edge, the stretch of the piece's box grown by a radius (and the margin).
  const auto stretch = [&](Vec3 axis) {
    std::pair<double, double> s{INFINITY, -INFINITY};
    for (int c = 0; c < 8; ++c) {
      const double at = axis.dot({c & 1 ? box.max.x : box.min.x, c & 2 ? box.max.y : box.min.y,
                                  c & 4 ? box.max.z : box.min.z});
      s = {std::min(s.first, at), std::max(s.second, at)};
    }
    return std::pair{s.first - k.r - margin, s.second + k.r + margin};
  };
  const Vec3 plate_axis = k.x.cross(k.z).unit(), wall_axis = k.u.cross(k.v).unit();
  const auto plate_along = stretch(plate_axis), wall_along = stretch(wall_axis);
  const auto level = [](Vec3 axis, std::pair<double, double> s, Vec3 p) {
    const double at = axis.dot(p);
    return !(at < s.first) && !(at > s.second);
  };
  const auto holds = [&](Vec3 p) {
    const double plate = quarter_depth(k.vertex, k.x, k.z, p), wall = quarter_depth(k.foot, k.u, k.v, p);
    if (std::abs(plate) < margin || std::abs(wall) < margin) return true;
    const topo::facepoly::Loc got = given.classify(p);
    if (got == topo::facepoly::Loc::On || (got == topo::facepoly::Loc::In) == (plate > 0.0 || wall > 0.0)) return true;
    if (!(index.closest_point(p).distance < 2.0 * k.r) && index.classify(p) == topo::facepoly::Loc::Out) return true;
    if (got == topo::facepoly::Loc::In) return !(quarter_clearance(k, p) < k.r + margin);
    return !(plate > 0.0 && level(plate_axis, plate_along, p)) && !(wall > 0.0 && level(wall_axis, wall_along, p));
  };
  const auto at = [](int i) { return (i + 0.5) / CELLS; };
  for (int i = 0; i < CELLS; ++i)
    for (int j = 0; j < CELLS; ++j)
      for (int l = 0; l < CELLS; ++l)
        if (!holds(lo + Vec3{d.x * at(i), d.y * at(j), d.z * at(l)})) return false;
  for (int i = 1; i <= HALTON; ++i)
    if (!holds(lo + Vec3{d.x * radical_inverse(i, 2), d.y * radical_inverse(i, 3), d.z * radical_inverse(i, 5)}))
      return false;
  return true;
}

// The short wall's pivot's piece where it is closed, no ball of its path comes nearer it than a radius (to the fit),
// the quarters about its corner are the solid as given about it, and it agrees with the rolling ball's fill there
// between its stops.
std::optional<topo::Solid> checked_rest_pivot_piece(const query::SolidIndex& given, const RestPivot& pivot, double fit,
                                                    std::uint64_t tag) {
  PivotFaces made = pivot_faces(pivot, fit, tag);
  if (made.stage != PivotFaces::Stage::closed) return std::nullopt;
  const topo::Solid& piece = made.closed;
  const query::SolidIndex index =
      query::SolidIndex::new_(std::shared_ptr<const topo::Solid>(std::shared_ptr<const void>(), &piece));
  const auto room = [&](double t) {
    const Vec3 c = pivot.centre(t);
    const double d = index.closest_point(c).distance;
    return index.classify(c) == topo::facepoly::Loc::Out ? d : -d;
  };
  // The room is a radius all along but for a dip where the piece reaches in: sampled, and refined about the least.
  for (const auto& [t0, t1] : {std::pair{0.0, 1.0}, std::pair{1.0, 2.0}, std::pair{2.0, pivot.end()}}) {
    const double step = (t1 - t0) / LEAST_SAMPLES;
    std::pair<double, double> least{t0, room(t0)};
    for (int i = 1; i <= LEAST_SAMPLES; ++i)
      if (const double at = room(t0 + step * i); at < least.second) least = {t0 + step * i, at};
    const double lo = std::max(t0, least.first - step), hi = std::min(t1, least.first + step);
    if (std::min(least.second, geom::intersect::golden_min(room, lo, hi).second) < pivot.r - fit - tol::LINEAR)
      return std::nullopt;
  }
  const Quarters k = rest_pivot_quarters(pivot);
  if (!quarters_hold(given, k, index)) return std::nullopt;
  std::vector<std::pair<Vec3, Vec3>> within;
  for (const bool over_top : {true, false}) {
    const FlushCut stop = rest_pivot_stop(pivot, over_top);
    within.emplace_back(stop.at, -stop.normal);
  }
  if (!quarter_check_fill(k, piece, within, 8, PIECE_HALTON).agrees()) return std::nullopt;
  return std::move(made.closed);
}

// The top's piece, whichever way it rests.
std::optional<topo::Solid> wall_top_piece(const RestingPivot& w, std::uint64_t tag, bool at_sample = false) {
  if (w.part) return at_sample ? std::nullopt : checked_part_top_piece(*w.part, tag);
  return checked_top_piece(*w.top, tag, at_sample);
}

}  // namespace

RestingPivot resting_pivot(const query::SolidIndex& given, const OverEdge& ball, std::span<const std::size_t> listed,
                           double fit, std::uint64_t tag, bool with_top, bool at_sample) {
  RestingPivot out = wall_at(given, ball, listed);
  if (out.foot) {
    if (auto made = foot_piece(given, *out.foot, ball, listed, fit, tag)) {
      out.piece = std::move(made->piece);
      out.raise = made->raise;
    } else {
      out.foot.reset();
    }
  } else if (out.gap) {
    out.piece = gap_piece(given, *out.gap, ball, listed, fit, tag);
    if (!out.piece) out.gap.reset();
  } else if (with_top && (out.top || out.pivot)) {
    if (out.top) {
      out.piece = wall_top_piece(out, tag, at_sample);
      if (!out.piece) out.top.reset(), out.part.reset();
    }
    if (out.piece) {
      out.pivot.reset();
    } else if (out.pivot) {
      if (!at_sample) out.piece = checked_rest_pivot_piece(given, *out.pivot, fit, tag);
      if (!out.piece) out.pivot.reset();
    }
  } else if (out.top) {
    out.pivot.reset();
  }
  return out;
}

const RestingPivot& MadeWalls::at(const query::SolidIndex& given, const OverEdge& ball,
                                  std::span<const std::size_t> listed, double fit, std::uint64_t tag, bool with_top,
                                  bool at_sample) {
  Key key{};
  std::size_t i = 0;
  for (const Vec3 v : {ball.vertex, ball.plane, ball.from, ball.to})
    for (const double x : {v.x, v.y, v.z}) key[i++] = std::bit_cast<std::uint64_t>(x);
  key[i++] = std::bit_cast<std::uint64_t>(ball.r);
  key[i] = (with_top ? 1u : 0u) | (at_sample ? 2u : 0u);
  if (const auto found = made_.find(key); found != made_.end()) return found->second;
  return made_.emplace(key, resting_pivot(given, ball, listed, fit, tag, with_top, at_sample)).first->second;
}

bool resting_pieces_built(const query::SolidIndex& given, std::span<const OverEdge> balls,
                          std::span<const std::size_t> listed, double fit, std::uint64_t tag, MadeWalls& made) {
  std::vector<RestingPivot> walls;
  walls.reserve(balls.size());
  for (const OverEdge& ball : balls) walls.push_back(wall_at(given, ball, listed));
  if (!std::any_of(walls.begin(), walls.end(), [](const RestingPivot& w) { return w.top || w.pivot; })) return false;
  // The feet first: a top's band costs hundreds of times a foot's piece.
  for (const bool feet : {true, false})
    for (std::size_t i = 0; i < walls.size(); ++i) {
      const RestingPivot& w = walls[i];
      if ((feet ? (w.foot || w.gap) : (w.top || w.pivot)) && !made.at(given, balls[i], listed, fit, tag, true).piece)
        return false;
    }
  return true;
}

}  // namespace cadkernel::ops::blend
