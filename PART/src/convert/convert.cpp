// Converted sketch curves: model curve pieces of a face or an edge, projected into the sketch plane,
// added as linked entities and refreshed from the model on every rebuild.
#include "ombric_part/convert.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <set>

#include <fmt/format.h>

#include "cadkernel/topo.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::convert {

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Vec3;
using ombric_sketch::model::Sketch;
using ombric_sketch::profile::Vec2;
using SketchPlane = ombric_sketch::plane::SketchPlane;
using LG = ombric_sketch::linked::LinkedGeometry;

// Points coincide within ten times the sketch tolerance, taken as that product.
constexpr double CONVERT_COINCIDE = 10.0 * 1e-6;
// Largest sine of the angle between two axes that still count as parallel.
constexpr double CONVERT_PARALLEL = 1e-9;
// Least cosine between two tangents for a smooth joint, which allows an angle of about 4.5e-5
// radians.
constexpr double CONVERT_TANGENT = 0.999999999;
constexpr double CONVERT_TURN = 2.0 * std::numbers::pi;
// Works in both directions: a sweep may fall this far short of a turn and still be a full circle,
// and two joined spans may exceed a turn by this much.
constexpr double CONVERT_TURN_SLACK = 1e-9;
// Bounds both ends of the cosine between a circle's axis and the sketch normal: near 0 the circle
// is edge-on, near 1 in size it faces the plane.
constexpr double CONVERT_EDGE_ON = 1e-9;
constexpr double CONVERT_STRAIGHT = 1e-6;
// Guards the division by the chord length in convert_run; a closed spline has no chord direction
// to test against.
constexpr double CONVERT_ZERO_LENGTH = 1e-300;
constexpr std::size_t SKETCH_MAX_DEGREE = 3;

Vec3 convert_kernel_vec(ombric_sketch::plane::Vec3 v) { return {v.x, v.y, v.z}; }

// Drops the part of the offset that lies along the normal. With the origin at (0, 0, 5) and the
// plane axes along x and y, the point (3, 4, 9) becomes (3, 4). Sizes are kept only if the plane's
// axes are perpendicular unit vectors.
Vec2 projected(const SketchPlane& plane, Vec3 p) {
  const Vec3 d = p - convert_kernel_vec(plane.origin);
  return {d.dot(convert_kernel_vec(plane.x_axis)), d.dot(convert_kernel_vec(plane.y_axis))};
}

bool coincide(Vec3 a, Vec3 b) { return a.distance(b) <= CONVERT_COINCIDE; }

// The cross product of two unit vectors has the sine of their angle as its length, so opposite
// axes pass too. Callers that care about the sense look at the sign of the dot product.
bool parallel_axes(Vec3 a, Vec3 b) { return a.unit().cross(b.unit()).length() <= CONVERT_PARALLEL; }

// Joins the end of a to the start of b, and only where the direction carries on: a corner, a gap
// or a missing tangent gives no result. Neither piece is reversed to make them fit.
std::optional<Run> nurbs_then(const Run& a, const NurbsCurve& ca, const Run& b, const NurbsCurve& cb) {
  const auto ta = ca.tangent(a.t1);
  const auto tb = cb.tangent(b.t0);
  if (!ta || !tb || ta->dot(*tb) < CONVERT_TANGENT) return std::nullopt;
  if (!coincide(ca.point(a.t1), cb.point(b.t0))) return std::nullopt;
  // A run may use just part of its curve, so both are trimmed to their own ranges before joining.
  const NurbsCurve pieces[] = {ca.trimmed(a.t0, a.t1), cb.trimmed(b.t0, b.t1)};
  auto joined = NurbsCurve::join(pieces);
  if (!joined) return std::nullopt;
  // The joined curve has its own parameter range, so the new run takes its limits from there and
  // not from a or b.
  const double t0 = joined->t0();
  const double t1 = joined->t1();
  return Run{Curve::Nurbs{std::make_shared<const NurbsCurve>(std::move(*joined))}, t0, t1};
}

// Run::then tests whether its second run continues its first, so a neighbour that comes before a
// is found only with the arguments swapped.
std::optional<Run> joined_either_way(const Run& a, const Run& b) {
  if (auto r = Run::then(a, b)) return r;
  return Run::then(b, a);
}

std::string convert_source_text(const feature::Link& link) { return link.source.display(); }

// The entity's point for matching: a line's or arc's middle of its ends, a circle's centre, a spline's
// middle of its first and last control points.
std::optional<Vec2> entity_anchor(const Sketch& sketch, const ombric_sketch::model::Entity& entity) {
  using E = ombric_sketch::model::Entity;
  // Gives nothing when either point id is missing from the sketch; matched_curves then falls back
  // to the first fitting curve.
  const auto middle = [&](std::uint64_t p, std::uint64_t q) -> std::optional<Vec2> {
    const auto a = sketch.point(p);
    const auto b = sketch.point(q);
    if (!a || !b) return std::nullopt;
    return (*a + *b) * 0.5;
  };
  if (const auto* l = entity.as<E::Line>()) return middle(l->start, l->end);
  if (const auto* c = entity.as<E::Circle>()) return sketch.point(c->center);
  if (const auto* a = entity.as<E::Arc>()) return middle(a->start, a->end);
  if (const auto* s = entity.as<E::Spline>()) {
    if (s->points.empty()) return std::nullopt;
    return middle(s->points.front(), s->points.back());
  }
  return std::nullopt;
}

// The size of the sweep decides, not its sign. A sweep of 6.283185307 is within the slack and is a
// circle; 6.2831853 is about 7e-9 short and stays an arc.
bool full_turn(const Curve2::Arc& arc) { return std::fabs(arc.sweep) >= CONVERT_TURN - CONVERT_TURN_SLACK; }

// Decides whether an entity can take a curve without changing its kind. Circles accept full turns,
// arcs the rest, and a spline must agree in degree and number of control points.
bool fits_entity(const ombric_sketch::model::Entity& entity, const Curve2& curve) {
  using E = ombric_sketch::model::Entity;
  if (entity.as<E::Line>() != nullptr) return curve.as<Curve2::Line>() != nullptr;
  if (entity.as<E::Circle>() != nullptr) {
    const auto* arc = curve.as<Curve2::Arc>();
    return arc != nullptr && full_turn(*arc);
  }
  if (entity.as<E::Arc>() != nullptr) {
    const auto* arc = curve.as<Curve2::Arc>();
    return arc != nullptr && !full_turn(*arc);
  }
  if (const auto* s = entity.as<E::Spline>()) {
    const auto* c = curve.as<Curve2::Spline>();
    return c != nullptr && c->spline.degree == s->degree && c->spline.control_points.size() == s->points.size();
  }
  return false;
}

// The counterpart of entity_anchor, and the two must pick corresponding points or the matching
// would compare unrelated places. A full turn uses its centre, since its two ends meet at one
// arbitrary point on the rim.
Vec2 curve_anchor(const Curve2& curve) {
  if (const auto* arc = curve.as<Curve2::Arc>(); arc != nullptr && full_turn(*arc)) return arc->centre;
  return (curve.evaluate(0.0) + curve.evaluate(1.0)) * 0.5;
}

// Turns one model run into a sketch curve. Lines stay lines, a circle depends on its tilt, an
// ellipse becomes a spline, and a spline becomes a line if its control points are in a row.
std::expected<Curve2, std::string> convert_run(const Run& run, const SketchPlane& plane) {
  const Vec3 normal = convert_kernel_vec(plane.normal);
  if (run.curve.as<Curve::Line>() != nullptr)
    return Curve2::Line{projected(plane, run.curve.eval(run.t0)), projected(plane, run.curve.eval(run.t1))};
  if (const auto* circle = run.curve.as<Curve::Circle>()) {
    // Cosine of the tilt: 0 is edge-on, 1 or -1 is facing. A circle tilted by 60 degrees gives
    // 0.5, fails both tests below and goes on as a spline.
    const double c = circle->f.z.dot(normal);
    if (std::fabs(c) <= CONVERT_EDGE_ON)
      return std::unexpected(
          std::string("a circle seen edge-on from the sketch plane would be a line; convert it in a sketch facing it"));
    if (1.0 - std::fabs(c) <= CONVERT_EDGE_ON) {
      const Vec2 centre = projected(plane, circle->f.o);
      // When the circle's axis points against the sketch normal, growing parameters run clockwise
      // in the sketch. Starting from the t1 end lets the sweep t1 - t0 be kept as it is: a quarter
      // from 0 to pi/2 then begins at the point for pi/2 and turns back to the point for 0.
      const Vec2 from = projected(plane, run.curve.eval(c > 0.0 ? run.t0 : run.t1)) - centre;
      // The start angle is measured from the projected point, because the circle's own x axis need
      // not line up with the sketch's.
      return Curve2::Arc{centre, circle->r, std::atan2(from.y, from.x), run.t1 - run.t0};
    }
    auto arc = NurbsCurve::from_circle_arc(circle->f, circle->r, run.t0, run.t1);
    if (!arc) return std::unexpected(std::move(arc.error()));
    return spline(*arc, plane, arc->t0(), arc->t1());
  }
  if (const auto* ellipse = run.curve.as<Curve::Ellipse>()) {
    // The ellipse is built as an arc of a unit circle and then stretched. Scaling and moving
    // control points does the same to the whole rational curve, so knots and weights stay valid.
    // With a = 4 and b = 2, (1, 0) lands 4 along f.x and (0, 1) lands 2 along f.y.
    auto unit = NurbsCurve::from_circle_arc(cadkernel::math::Frame{}, 1.0, run.t0, run.t1);
    if (!unit) return std::unexpected(std::move(unit.error()));
    const auto& f = ellipse->f;
    const NurbsCurve placed =
        unit->map_points([&](Vec3 p) { return f.o + f.x * (p.x * ellipse->a) + f.y * (p.y * ellipse->b); });
    return spline(placed, plane, placed.t0(), placed.t1());
  }
  if (const auto* n = run.curve.as<Curve::Nurbs>()) {
    const NurbsCurve& curve = *n->c;
    if (!curve.ctrl.empty()) {
      const Vec3 first = curve.ctrl.front();
      const Vec3 chord = curve.ctrl.back() - first;
      const double length = chord.length();
      if (length > CONVERT_ZERO_LENGTH) {
        const Vec3 along = chord / length;
        // The cross product with the unit chord gives a control point's distance from the line
        // through the first and last ones. When no point is further off than the tolerance, the
        // run is replaced by a line between its projected ends.
        const bool straight = std::ranges::all_of(
            curve.ctrl, [&](Vec3 p) { return (p - first).cross(along).length() <= CONVERT_STRAIGHT; });
        if (straight)
          return Curve2::Line{projected(plane, run.curve.eval(run.t0)), projected(plane, run.curve.eval(run.t1))};
      }
    }
    // The run's own limits are passed on, so the part of the curve outside t0 to t1 is cut away.
    return spline(curve, plane, run.t0, run.t1);
  }
  return std::unexpected(std::string("only lines, arcs, circles, ellipses and splines can be converted"));
}

// Which curve each linked id takes: matched first so that nothing changes when one has no match.
std::expected<std::vector<std::pair<std::uint64_t, std::size_t>>, std::string> matched_curves(
    const Sketch& sketch, std::span<const std::uint64_t> ids, std::span<const Curve2> curves, const feature::Link& link) {
  std::vector<std::pair<std::uint64_t, std::size_t>> out;
  std::vector<bool> used(curves.size(), false);
  for (const std::uint64_t id : ids) {
    // Ids that are no longer linked are passed over without claiming a curve, so their entities
    // are not touched by a refresh.
    if (!sketch.linked.contains(id)) continue;
    const auto* entity = sketch.entities.get(id);
    if (entity == nullptr) return std::unexpected(fmt::format("converted entity {} was deleted from the sketch", id));
    const auto anchor = entity_anchor(sketch, *entity);
    std::optional<std::size_t> best;
    double best_distance = std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < curves.size(); ++i) {
      if (used[i] || !fits_entity(*entity, curves[i])) continue;
      // Without an anchor every candidate is at distance 0, so the first unused curve that fits is
      // taken. Otherwise the nearest wins: an entity anchored at (9, 0) prefers a curve at (10, 0)
      // to one at (0, 0).
      const double d = anchor ? anchor->distance(curve_anchor(curves[i])) : 0.0;
      // The test for no best yet matters when a distance is infinite, as it would never be less
      // than the starting value. On a tie the earlier curve stays.
      if (!best || d < best_distance) {
        best = i;
        best_distance = d;
      }
    }
    if (!best)
      return std::unexpected(
          fmt::format("converted {}: no curve of the right kind for entity {}", convert_source_text(link), id));
    // A curve serves one entity. Choices are greedy in the order of ids, so an earlier id can take
    // the curve that a later one is nearer to.
    used[*best] = true;
    out.emplace_back(id, *best);
  }
  return out;
}

}  // namespace

// Gives the single run that covers a followed by b, or nothing. Both must lie on the same kind of
// curve; lines have no case here and so are never merged.
std::optional<Run> Run::then(const Run& a, const Run& b) {
  if (const auto* ca = a.curve.as<Curve::Circle>()) {
    const auto* cb = b.curve.as<Curve::Circle>();
    if (cb == nullptr) return std::nullopt;
    if (std::fabs(ca->r - cb->r) > CONVERT_COINCIDE || !coincide(ca->f.o, cb->f.o) || !parallel_axes(ca->f.z, cb->f.z))
      return std::nullopt;
    // The axes are parallel by now, so the sign of the dot product just tells whether both circles
    // turn the same way.
    return turning_on(a, b, ca->f.z.dot(cb->f.z) > 0.0);
  }
  if (const auto* ea = a.curve.as<Curve::Ellipse>()) {
    const auto* eb = b.curve.as<Curve::Ellipse>();
    if (eb == nullptr) return std::nullopt;
    // Unlike a circle, an ellipse has distinguished directions, so its x axes must be parallel as
    // well. An opposite x axis is accepted, as half a turn leaves the shape unchanged.
    if (std::fabs(ea->a - eb->a) > CONVERT_COINCIDE || std::fabs(ea->b - eb->b) > CONVERT_COINCIDE ||
        !coincide(ea->f.o, eb->f.o) || !parallel_axes(ea->f.x, eb->f.x) || !parallel_axes(ea->f.z, eb->f.z))
      return std::nullopt;
    return turning_on(a, b, ea->f.z.dot(eb->f.z) > 0.0);
  }
  if (const auto* na = a.curve.as<Curve::Nurbs>()) {
    const auto* nb = b.curve.as<Curve::Nurbs>();
    if (nb == nullptr) return std::nullopt;
    return nurbs_then(a, *na->c, b, *nb->c);
  }
  return std::nullopt;
}

// Expects a and b to lie on the same circle or ellipse, as then has checked. The result keeps the
// curve and start of a and lengthens it by the span of b: 0 to pi/2 followed by another quarter
// gives 0 to pi.
std::optional<Run> Run::turning_on(const Run& a, const Run& b, bool same_way) {
  const double spans = (a.t1 - a.t0) + (b.t1 - b.t0);
  // Spans adding up to more than a turn would overlap. Written as a negated comparison so that a
  // NaN span is refused too.
  if (!(spans <= CONVERT_TURN + CONVERT_TURN_SLACK)) return std::nullopt;
  // If b turns the other way, its far end is the one that meets the end of a.
  const Vec3 connecting = b.curve.eval(same_way ? b.t0 : b.t1);
  if (!coincide(a.curve.eval(a.t1), connecting)) return std::nullopt;
  return Run{a.curve, a.t0, a.t0 + spans};
}

// Lists the model curves of a face's loops or of one edge. With chain set, pieces of one smooth
// curve are merged, so the number of runs can be smaller than the number of edges.
std::expected<std::vector<Run>, std::string> source_runs(std::span<const cadkernel::topo::Solid> bodies,
                                                         const feature::LinkSource& source, bool chain) {
  std::vector<Run> runs;
  if (const auto* face = std::get_if<feature::LinkSource::Face>(&source.kind)) {
    const auto at = refs::resolve_face(bodies, face->face);
    if (!at) return std::unexpected(at.error());
    const auto& body = bodies[at->body];
    for (const auto& loop : body.face(at->index).loops) {
      // Remembers where this loop begins, so that merging never reaches back into the previous
      // loop.
      const std::size_t first = runs.size();
      for (const auto& coedge : loop) {
        const auto& e = body.edge(coedge.edge);
        Run run{e.curve, e.t0, e.t1};
        if (chain && runs.size() > first) {
          if (auto merged = joined_either_way(runs.back(), run)) {
            runs.back() = std::move(*merged);
            continue;
          }
        }
        runs.push_back(std::move(run));
      }
      // A loop may begin in the middle of a curve. For runs arc, line, arc with both arcs on one
      // circle, the last is merged into the first and two runs remain. At least two runs are
      // required, or a run would be tested against itself.
      if (chain && runs.size() > first + 1) {
        if (auto merged = joined_either_way(runs.back(), runs[first])) {
          runs[first] = std::move(*merged);
          runs.pop_back();
        }
      }
    }
    return runs;
  }
  const auto& edge = std::get<feature::LinkSource::Edge>(source.kind);
  const auto at = refs::resolve_edge(bodies, edge.edge);
  if (!at) return std::unexpected(at.error());
  const auto& body = bodies[at->body];
  const auto& picked = body.edge(at->index);
  Run run{picked.curve, picked.t0, picked.t1};
  if (chain) {
    std::vector<bool> taken(body.edges.size(), false);
    // The picked edge is already in the run and must not be joined to itself.
    taken[at->index] = true;
    bool grew = true;
    // The scan restarts after each merge, since an edge refused earlier may touch the longer run.
    // A pass either takes an edge or ends the loop, so it finishes.
    while (grew) {
      grew = false;
      for (std::size_t i = 0; i < body.edges.size(); ++i) {
        if (taken[i]) continue;
        const auto& e = body.edges[i];
        if (auto merged = joined_either_way(run, Run{e.curve, e.t0, e.t1})) {
          run = std::move(*merged);
          taken[i] = true;
          grew = true;
          break;
        }
      }
    }
  }
  runs.push_back(std::move(run));
  return runs;
}

// One run that cannot be converted fails the whole source, so callers never receive a partial
// boundary. The curves keep the order of the runs.
std::expected<std::vector<Curve2>, std::string> curves_of(std::span<const cadkernel::topo::Solid> bodies,
                                                          const feature::LinkSource& source,
                                                          const SketchPlane& plane, bool chain) {
  const auto runs = source_runs(bodies, source, chain);
  if (!runs) return std::unexpected(runs.error());
  std::vector<Curve2> out;
  out.reserve(runs->size());
  for (const auto& run : *runs) {
    auto c = convert_run(run, plane);
    if (!c) return std::unexpected(std::move(c.error()));
    out.push_back(std::move(*c));
  }
  return out;
}

// Projects a spline and cuts it to the range from a to b. Passing a greater than b asks for the
// same piece in the opposite direction.
std::expected<Curve2, std::string> spline(const NurbsCurve& curve, const SketchPlane& plane, double a, double b) {
  if (curve.degree > SKETCH_MAX_DEGREE)
    return std::unexpected(fmt::format(
        "a spline edge of degree {} cannot be converted: sketch splines go up to degree {}", curve.degree,
        SKETCH_MAX_DEGREE));
  std::vector<Vec2> ctrl;
  ctrl.reserve(curve.ctrl.size());
  // The projection is linear apart from the shift of origin, so projecting the control points
  // projects the curve, and knots and weights carry over unchanged.
  for (const Vec3 p : curve.ctrl) ctrl.push_back(projected(plane, p));
  auto whole = ombric_sketch::spline::BSplineN<Vec2>::rational(curve.degree, curve.knots, std::move(ctrl),
                                                               curve.weights);
  if (!whole) return std::unexpected(std::move(whole.error()));
  if (a <= b) {
    auto piece = whole->subcurve(a, b);
    if (!piece) return std::unexpected(std::move(piece.error()));
    return Curve2::Spline{std::move(*piece)};
  }
  auto piece = whole->subcurve(b, a);
  if (!piece) return std::unexpected(std::move(piece.error()));
  auto& s = *piece;
  // Reversal mirrors the knots within their own range, so they ascend again: 0 0 1 3 3 is turned
  // to 3 3 1 0 0 and, taken from the sum 3, becomes 0 0 2 3 3.
  const double ends = s.knots.front() + s.knots.back();
  std::ranges::reverse(s.knots);
  for (double& k : s.knots) k = ends - k;
  // Points and weights are reversed together so that each weight stays with its point.
  std::ranges::reverse(s.control_points);
  std::ranges::reverse(s.weights);
  return Curve2::Spline{std::move(s)};
}

LG linked(const Curve2& curve) {
  if (const auto* line = curve.as<Curve2::Line>()) return LG::Line{line->start, line->end};
  if (const auto* arc = curve.as<Curve2::Arc>()) {
    if (full_turn(*arc)) return LG::Circle{arc->centre, arc->radius};
    const Vec2 start = curve.evaluate(0.0);
    const Vec2 end = curve.evaluate(1.0);
    // The linked arc has no sweep field, so the direction lies in the order of its ends; a
    // negative sweep is expressed by swapping them.
    if (arc->sweep < 0.0) return LG::Arc{arc->centre, end, start};
    return LG::Arc{arc->centre, start, end};
  }
  return LG::Spline{curve.as<Curve2::Spline>()->spline};
}

// Adds the curves as linked entities and returns their ids in the order of curves.
std::expected<std::vector<std::uint64_t>, std::string> add_curves(Sketch& sketch, std::span<const Curve2> curves) {
  // Work happens on a copy, so an error at a later curve leaves the caller's sketch without the
  // earlier ones.
  Sketch trial = sketch;
  std::vector<std::uint64_t> ids;
  ids.reserve(curves.size());
  for (const auto& curve : curves) {
    std::uint64_t id = 0;
    if (const auto* s = curve.as<Curve2::Spline>()) {
      auto added = trial.add_curve(s->spline);
      if (!added) return std::unexpected(std::move(added.error()));
      id = *added;
    } else if (const auto* line = curve.as<Curve2::Line>()) {
      id = trial.add_line(line->start.x, line->start.y, line->end.x, line->end.y);
    } else {
      const auto shape = linked(curve);
      if (const auto* circle = std::get_if<LG::Circle>(&shape.kind)) {
        // The centre is a sketch point with its own id, made before the circle that refers to it.
        const std::uint64_t centre = trial.id();
        trial.points.insert(centre, circle->center);
        id = trial.id();
        trial.entities.insert(id, ombric_sketch::model::Entity::Circle{centre, circle->radius});
      } else {
        const auto& arc = std::get<LG::Arc>(shape.kind);
        id = trial.add_arc(arc.center.x, arc.center.y, arc.start.x, arc.start.y, arc.end.x, arc.end.y);
      }
    }
    trial.linked.insert(id);
    if (!trial.entities.contains(id)) return std::unexpected(std::string("Linked flag references missing geometry"));
    ids.push_back(id);
  }
  sketch = std::move(trial);
  return ids;
}

// Returns nothing on success and a message on failure, the opposite sense of an expected. The
// counts must agree before any matching is tried.
std::optional<std::string> refresh(Sketch& sketch, std::span<const std::uint64_t> ids, std::span<const Curve2> curves,
                                   const feature::Link& link) {
  if (ids.size() != curves.size())
    return fmt::format("converted {}: boundary changed from {} to {} curves", convert_source_text(link), ids.size(),
                       curves.size());
  const auto matches = matched_curves(sketch, ids, curves, link);
  if (!matches) return matches.error();
  for (const auto& [id, at] : *matches) {
    if (auto done = sketch.refresh_linked_entity(id, linked(curves[at])); !done)
      return fmt::format("converted {}: entity {}: {}", convert_source_text(link), id, done.error());
    // An entity that has a source curve again loses the lost mark that follow may have set.
    if (auto found = sketch.set_lost(id, false); !found) return found.error();
  }
  return std::nullopt;
}

// Has three outcomes: an empty inner optional when the entities follow the model, an inner message
// when the source was not found, and an error when it was found but its curves cannot be used.
std::expected<std::optional<std::string>, std::string> follow(Sketch& sketch, const feature::Link& link,
                                                              std::span<const cadkernel::topo::Solid> bodies,
                                                              const SketchPlane& plane) {
  // This first pass just asks whether the source still resolves. If not, the linked entities keep
  // their shape and are marked lost, and the reason is returned as a value, not an error.
  if (auto runs = source_runs(bodies, link.source, false); !runs) {
    for (const std::uint64_t id : link.entities) {
      if (!sketch.linked.contains(id)) continue;
      if (auto lost = sketch.set_lost(id, true); !lost) return std::unexpected(std::move(lost.error()));
    }
    return std::optional<std::string>(std::move(runs.error()));
  }
  const auto source = [&] { return convert_source_text(link); };
  // The entities may correspond to merged curves or to one curve per edge, so both are tried. A
  // rim of two half circles yields one curve merged and two unmerged; a link with two entities
  // passes only the second attempt.
  const auto chained = curves_of(bodies, link.source, plane, true);
  if (!chained) return std::unexpected(fmt::format("converted {}: {}", source(), chained.error()));
  auto first = refresh(sketch, link.entities, *chained, link);
  if (!first) return std::optional<std::string>();
  const auto single = curves_of(bodies, link.source, plane, false);
  if (!single) return std::unexpected(fmt::format("converted {}: {}", source(), single.error()));
  // If merging changed nothing, a second attempt would repeat the first failure, so that message
  // is returned at once. It is also the one reported when both attempts fail.
  if (*single == *chained) return std::unexpected(std::move(*first));
  if (!refresh(sketch, link.entities, *single, link)) return std::optional<std::string>();
  return std::unexpected(std::move(*first));
}

// Skips the nearest-curve matching of refresh and hands ids and curves to replace_linked in the
// order given. Returns nothing on success.
std::optional<std::string> refresh_in_order(Sketch& sketch, std::span<const std::uint64_t> ids,
                                            const std::vector<Curve2>& curves) {
  auto done = sketch.replace_linked(ids, curves);
  if (done) return std::nullopt;
  auto& mismatch = done.error();
  if (mismatch.dependents.empty()) return std::move(mismatch.message);
  return fmt::format("{} ({} sketch relations depend on the linked geometry)", mismatch.message,
                     mismatch.dependents.size());
}

// Turns entities without the linked flag into linked ones and drops the radius and fixed
// constraints that held them.
void migrate_legacy(Sketch& sketch, std::span<const std::uint64_t> ids) {
  if (ids.empty()) return;
  // One id already linked means the conversion was done before, so constraints added since then
  // are left alone.
  if (std::ranges::any_of(ids, [&](std::uint64_t id) { return sketch.linked.contains(id); })) return;
  std::set<std::uint64_t> removed;
  for (const std::uint64_t id : ids) {
    const auto* entity = sketch.entities.get(id);
    // Skips deleted entities, and the insert result also skips an id that is listed twice.
    if (entity == nullptr || !sketch.linked.insert(id).second) continue;
    const auto points = entity->points();
    for (const auto& [cid, c] : sketch.constraints) {
      using C = ombric_sketch::model::Constraint;
      const auto* radius = c.as<C::Radius>();
      const auto* fixed = c.as<C::Fixed>();
      if ((radius != nullptr && radius->entity == id) ||
          (fixed != nullptr && std::ranges::find(points, fixed->point) != points.end()))
        removed.insert(cid);
    }
  }
  if (removed.empty()) return;
  // Expressions, positions, names and the driven set are keyed by constraint id too, so they are
  // cleared with the same ids and no entry outlives its constraint.
  const auto kept = [&](std::uint64_t cid, const auto&) { return !removed.contains(cid); };
  sketch.constraints.retain(kept);
  sketch.expressions.retain(kept);
  sketch.dimension_positions.retain(kept);
  sketch.dimension_names.retain(kept);
  for (const std::uint64_t cid : removed) sketch.driven.erase(cid);
}

}  // namespace ombric_part::convert
