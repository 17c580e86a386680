// Trim and extend of arcs, circles, splines and ellipses: the edited curve as a shape with a parameter,
// the parameters where other curves cut it, the plan of what a trim keeps, and the rebuild of the entity
// from the kept intervals. Lines are handed to the line edits. Also flipping arcs and lines made arcs.
#include "ombric_sketch/curve_edit.hpp"

#include <algorithm>
#include <cmath>

#include "base/try.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/line_edit.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "profile/common.hpp"

namespace ombric_sketch::curve_edit {

namespace {

// Parameters of a spline this close are one parameter.
constexpr double PARAMETER_STEP = 2.220446049250313e-16;  // 2^-52

}  // namespace

// Arc and ellipse parameters are angles counted from the curve's own start, a circle's is the
// plain angle from the x axis, and a spline's is its own knot parameter. On an arc starting at
// 90°, t = 30° gives the point at 120°. What is not one of the first three kinds is read as an
// ellipse without a test.
Vec2 Shape::point(double t) const {
  if (const auto* a = as<Arc>()) return a->centre + a->radius * Vec2{std::cos(a->start + t), std::sin(a->start + t)};
  if (const auto* c = as<Circle>()) return c->centre + c->radius * Vec2{std::cos(t), std::sin(t)};
  if (const auto* s = as<Spline>()) return s->curve.point(t);
  const auto& e = *as<Ellipse>();
  return ellipse::point_at(e.centre, e.axis, e.minor, e.start + t);
}

// Inverse of point for positions on the curve. A position off an arc or circle is taken by its
// direction from the centre, one off a spline by the closest point. The start is subtracted before
// wrapping, so on an arc starting at 350° a position at 10° gives 20°, not -340°.
double Shape::parameter(Vec2 position) const {
  if (const auto* a = as<Arc>()) {
    const Vec2 v = position - a->centre;
    return profile::wrap_angle(std::atan2(v.y, v.x) - a->start);
  }
  if (const auto* c = as<Circle>()) {
    const Vec2 v = position - c->centre;
    return profile::wrap_angle(std::atan2(v.y, v.x));
  }
  if (const auto* s = as<Spline>()) return s->curve.closest_parameter(position);
  const auto& e = *as<Ellipse>();
  return profile::wrap_angle(ellipse::parameter(e.centre, e.axis, e.minor, position) - e.start);
}

// The gap between two parameters as a length in the sketch, so callers can compare it with TOL
// whatever the kind of curve. An arc is not wrapped: on the full-turn arc that extend builds, 0
// and a full turn stay a whole circumference apart.
double Shape::distance(double a, double b) const {
  if (const auto* arc = as<Arc>()) return std::abs(a - b) * arc->radius;
  if (const auto* c = as<Circle>()) {
    const double f = profile::wrap_angle(a - b);
    // The shorter way round, so that places on both sides of the seam count as neighbours: 1° and
    // 359° differ by 2° here, not by 358°.
    return std::min(f, profile::FULL_TURN - f) * c->radius;
  }
  if (as<Spline>() != nullptr) {
    if (std::abs(a - b) <= PARAMETER_STEP) return 0.0;
    // The chord, not the length along the spline. Different parameters whose points coincide, as
    // where a spline crosses itself, still report ZERO_LENGTH rather than 0.
    return std::max(point(a).distance(point(b)), tolerance::ZERO_LENGTH);
  }
  return point(a).distance(point(b));
}

// Expects a before b. On a circle b may pass a full turn, as the removed span of trim_plan does:
// 300° to 400° becomes one arc with a sweep of 100° across the seam.
std::optional<profile::Curve2> Shape::span(double a, double b) const {
  using profile::Curve2;
  if (const auto* arc = as<Arc>()) return Curve2::Arc{arc->centre, arc->radius, arc->start + a, b - a};
  if (const auto* c = as<Circle>()) return Curve2::Arc{c->centre, c->radius, a, b - a};
  if (const auto* s = as<Spline>()) {
    spline::BSplineN<Vec2> piece = s->curve;
    // Split just where the bound lies inside the curve; a piece that reaches an end keeps that end
    // untouched.
    if (a > piece.knots.front()) {
      auto parts = piece.split(a);
      if (!parts) return std::nullopt;
      piece = std::move(parts->second);
    }
    // b is still a parameter of the whole curve although piece may already be its later part, so
    // this relies on split keeping the knot values.
    if (b < piece.knots.back()) {
      auto parts = piece.split(b);
      if (!parts) return std::nullopt;
      piece = std::move(parts->first);
    }
    return Curve2::Spline{std::move(piece)};
  }
  // A part of an ellipse has no profile curve of its own here, so a spline is fitted to it within
  // SAME_PLACE; a failed fit gives nothing.
  const spline::CurveFunction at = [this](double t) { return point(t); };
  auto fit = spline::approximate(at, a, b, tolerance::SAME_PLACE);
  if (!fit) return std::nullopt;
  return Curve2::Spline{std::move(*fit)};
}

// An arc sweeping a full turn and a spline whose ends meet count as open, so trim_plan gives them
// a first and a last parameter.
bool Shape::closed() const {
  const auto* e = as<Ellipse>();
  return as<Circle>() != nullptr || (e != nullptr && e->full);
}

std::pair<double, double> Shape::domain() const {
  if (const auto* a = as<Arc>()) return {0.0, a->sweep};
  if (as<Circle>() != nullptr) return {0.0, profile::FULL_TURN};
  if (const auto* s = as<Spline>()) return {s->curve.knots.front(), s->curve.knots.back()};
  return {0.0, as<Ellipse>()->sweep};
}

}  // namespace ombric_sketch::curve_edit

namespace ombric_sketch::model {

using curve_edit::Interval;
using curve_edit::Shape;
using curve_edit::TrimPlan;
using curve_edit::TrimPreview;
using line_edit::LineEditOutcome;
using profile::Curve2;

namespace {

// Two places closer than this are one cut, or one end, in the edits below.
constexpr double TOL = tolerance::SAME_PLACE;
// The shortest line or arc that extend_to leaves when the target would shrink it to nothing.
constexpr double ZERO = tolerance::ZERO_LENGTH;

using Outcome = std::expected<LineEditOutcome, std::string>;

std::unexpected<std::string> refuse(const char* sentence) { return std::unexpected(std::string(sentence)); }

// A pick that is no position would give no parameter, and every comparison with it would fail quietly.
std::expected<void, std::string> finite_pick(Vec2 pick) {
  if (!pick.is_finite()) return refuse("Pick coordinates must be finite");
  return {};
}

// The edited shape as a profile curve; an ellipse is approximated.
std::optional<Curve2> whole_curve(const Shape& shape) {
  if (const auto* a = shape.as<Shape::Arc>()) return Curve2::Arc{a->centre, a->radius, a->start, a->sweep};
  if (const auto* c = shape.as<Shape::Circle>()) return Curve2::Arc{c->centre, c->radius, 0.0, profile::FULL_TURN};
  if (const auto* s = shape.as<Shape::Spline>()) return Curve2::Spline{s->curve};
  return shape.span(0.0, shape.as<Shape::Ellipse>()->sweep);
}

// Compares ids before and after an edit, so it also finds relations that went as a side effect of
// removing a point, not just those removed by name.
std::vector<std::uint64_t> gone_relations(const std::vector<std::uint64_t>& before, const Sketch& s) {
  std::vector<std::uint64_t> gone;
  for (const std::uint64_t id : before)
    if (!s.constraints.contains(id)) gone.push_back(id);
  return gone;
}

// The start and end point ids of arcs, partial ellipses and splines; closed curves have none.
std::optional<std::pair<std::uint64_t, std::uint64_t>> known_ends(const Entity& e) {
  if (const auto* a = e.as<Entity::Arc>()) return std::pair{a->start, a->end};
  if (const auto* el = e.as<Entity::Ellipse>()) return el->ends;
  if (const auto* s = e.as<Entity::Spline>()) return std::pair{s->points.front(), s->points.back()};
  return std::nullopt;
}

}  // namespace

// An empty optional means a line, which the callers pass to the line edits; errors are refusals.
// The sketch is validated first, so the edits start from consistent geometry.
std::expected<std::optional<Shape>, std::string> Sketch::curve_target(std::uint64_t id) const {
  BASE_TRY(validate());
  if (linked.contains(id))
    return refuse("This follows the part it was projected from; unlink it (⌥U) to trim or extend it");
  const Entity* e = entities.get(id);
  if (e == nullptr) return refuse("Unknown entity");
  if (e->as<Entity::Line>() != nullptr) return std::nullopt;
  if (const auto* c = e->as<Entity::Circle>()) {
    const auto centre = point(c->center);
    if (!centre) return refuse("Missing point");
    return Shape::Circle{c->center, c->radius, *centre};
  }
  if (const auto* a = e->as<Entity::Arc>()) {
    // The entity stores point ids alone, so radius, start angle and sweep come from the evaluated
    // curve.
    const auto c = curve(id);
    const auto* arc = c ? c->as<Curve2::Arc>() : nullptr;
    if (arc == nullptr) return refuse("Invalid arc");
    const auto centre = point(a->center);
    if (!centre) return refuse("Missing point");
    return Shape::Arc{a->center, arc->radius, arc->start_angle, arc->sweep, *centre};
  }
  if (e->as<Entity::Spline>() != nullptr) {
    auto s = spline(id);
    if (!s) return refuse("Invalid spline");
    return Shape::Spline{std::move(*s)};
  }
  if (const auto* el = e->as<Entity::Ellipse>()) {
    const auto params = ellipse_of(*e);
    const auto range = ellipse_range(*e);
    if (!params || !range) return refuse("Invalid ellipse");
    // An ellipse without end points is a full one, which closed() reads from this first field.
    return Shape::Ellipse{!el->ends, el->center, el->major, el->minor, params->center, params->axis, range->first,
                          range->second - range->first};
  }
  return refuse("Text cannot be trimmed");
}

std::expected<std::vector<double>, std::string> Sketch::cuts(std::uint64_t id, const Shape& shape) const {
  const auto target = whole_curve(shape);
  // Among the shapes an ellipse alone can fail to convert, since it has to be approximated; hence
  // the wording.
  if (!target) return refuse("Invalid ellipse");
  std::vector<double> found;
  for (const auto& [other, e] : entities) {
    if (other == id) continue;
    const auto c = curve(other);
    if (!c) continue;
    const profile::Intersections meet = profile::intersections(*target, *c, TOL);
    if (meet.overlap)
      return refuse(
          "Another curve lies along this one, so there is no single place to stop; pick a line that crosses it");
    // The crossing is turned into a parameter of the edited shape. It is computed on the profile
    // curve, which for an ellipse is a fitted spline with a different parameter.
    for (const Vec2 p : meet.points) found.push_back(shape.parameter(p));
  }
  std::ranges::stable_sort(found);
  // Compacts in place: a cut is kept if it is more than TOL from the last one kept. Three curves
  // through one point thus give one cut. The list must be sorted first, because just neighbours
  // are compared.
  std::size_t n = 0;
  for (const double t : found)
    if (n == 0 || shape.distance(t, found[n - 1]) > TOL) found[n++] = t;
  found.resize(n);
  return found;
}

// An empty optional means that there is no place to stop. Otherwise the plan holds the one span
// around the pick that goes and the one or two intervals that stay.
std::expected<std::optional<TrimPlan>, std::string> Sketch::trim_plan(std::uint64_t id, const Shape& shape,
                                                                      Vec2 pick) const {
  BASE_ASSIGN_OR_RETURN(std::vector<double> at, cuts(id, shape));
  const double p = shape.parameter(pick);
  const auto [first, last] = shape.domain();
  for (const double c : at)
    if (shape.distance(c, p) <= TOL) return refuse("Pick inside the span to remove, away from a cutting intersection");

  if (shape.closed()) {
    if (at.size() < 2) return std::nullopt;
    // The first and the last cut may be one place seen from both sides of the seam.
    if (shape.distance(at.front(), at.back()) <= TOL) {
      // The two cuts are one place, and a closed curve needs two to be divided.
      if (at.size() == 2) return std::nullopt;
      at.pop_back();
    }
    // Looks for the next cut after the pick and the last one before it, going round the seam when
    // a side has none. The pick equals no cut here, as that was refused above.
    const auto above = std::ranges::find_if(at, [&](double c) { return c > p; });
    const double next = above != at.end() ? *above : at.front();
    const auto below = std::find_if(at.rbegin(), at.rend(), [&](double c) { return c < p; });
    const double prev = below != at.rend() ? *below : at.back();
    // With cuts at 1 and 4, a pick at 2 removes {1, 4} and keeps {4, 1}, running over the seam. A
    // pick at 5 finds next = 1 and prev = 4, so the removed end is raised by a full turn to about
    // 7.28, giving span a positive sweep.
    return TrimPlan{{{next, prev}}, {prev, next <= prev ? next + profile::FULL_TURN : next}};
  }

  if (at.empty()) return std::nullopt;
  // A curve touching an end divides nothing; kept as a cut, it would produce a piece of no length.
  std::erase_if(at, [&](double c) { return shape.distance(c, first) <= TOL || shape.distance(c, last) <= TOL; });
  if (at.empty()) return std::nullopt;
  const auto below = std::find_if(at.rbegin(), at.rend(), [&](double c) { return c < p; });
  const double from = below != at.rend() ? *below : first;
  const auto above = std::ranges::find_if(at, [&](double c) { return c > p; });
  const double to = above != at.end() ? *above : last;
  // For a domain of 0 to 3 with cuts at 1 and 2, a pick at 1.5 keeps {0, 1} and {2, 3}, while a
  // pick at 0.5 removes {0, 1} and keeps {1, 3}. Since a cut remains, at least one interval is
  // kept.
  TrimPlan plan{{}, {from, to}};
  if (shape.distance(from, first) > TOL) {
    plan.kept.push_back({first, from});
    if (shape.distance(to, last) > TOL) plan.kept.push_back({to, last});
  } else {
    plan.kept.push_back({to, last});
  }
  return plan;
}

Outcome Sketch::rebuild(std::uint64_t id, const Shape& shape, std::span<const Interval> kept) {
  // The edit runs on a copy that replaces the sketch after validation, so a failure on the way
  // leaves the sketch as it was.
  Sketch w = *this;
  const std::vector<std::uint64_t> before = constraints.ids;
  const Entity entity = entities[id];
  std::vector<std::uint64_t> old_points = entity.points();
  const auto ends = known_ends(entity);
  const auto [first, last] = shape.domain();
  const bool is_construction = construction.contains(id);

  LineEditOutcome out;
  for (const Interval& piece : kept) {
    // The first piece takes over the old id, so relations and references to the curve can stay
    // with it; a second piece gets a new id.
    const std::uint64_t piece_id = out.entities.empty() ? id : w.id();
    // A piece that still reaches an old end reuses that end's point id, which keeps joins to
    // neighbouring curves. Closed curves have no ends, so both points are new.
    const bool at_start = ends && shape.distance(piece.from, first) <= TOL;
    const bool at_end = ends && shape.distance(piece.to, last) <= TOL;
    const auto new_point = [&](Vec2 p) { return w.add_point(p.x, p.y); };
    if (const auto* sp = shape.as<Shape::Spline>()) {
      spline::BSplineN<Vec2> c = sp->curve;
      if (!at_start) {
        BASE_ASSIGN_OR_RETURN(auto parts, c.split(piece.from));
        c = std::move(parts.second);
      }
      if (!at_end) {
        BASE_ASSIGN_OR_RETURN(auto parts, c.split(piece.to));
        c = std::move(parts.first);
      }
      std::vector<std::uint64_t> ids;
      const std::size_t n = c.control_points.size();
      for (std::size_t i = 0; i < n; ++i) {
        // The first and last control points are the spline's ends, so the old ids may stand there;
        // the inner ones get new points even if the split left them in place.
        if (i == 0 && at_start) ids.push_back(ends->first);
        else if (i + 1 == n && at_end) ids.push_back(ends->second);
        else ids.push_back(new_point(c.control_points[i]));
      }
      w.entities.insert(piece_id, Entity::Spline{std::move(c.knots), std::move(ids), std::move(c.weights), c.degree});
    } else {
      const std::uint64_t s = at_start ? ends->first : new_point(shape.point(piece.from));
      const std::uint64_t e = at_end ? ends->second : new_point(shape.point(piece.to));
      if (const auto* el = shape.as<Shape::Ellipse>()) {
        w.entities.insert(piece_id, Entity::Ellipse{el->center, el->major, el->minor, std::pair{s, e}});
      } else {
        const auto* a = shape.as<Shape::Arc>();
        w.entities.insert(piece_id, Entity::Arc{a ? a->center : shape.as<Shape::Circle>()->center, s, e});
      }
    }
    if (piece_id != id && is_construction) w.construction.insert(piece_id);
    out.entities.push_back(piece_id);
  }
  // Both pieces share the centre point, but nothing else would hold them to one size once they are
  // separate entities.
  if (out.entities.size() == 2 && (shape.as<Shape::Arc>() != nullptr || shape.as<Shape::Ellipse>() != nullptr))
    BASE_TRY(w.add_constraint(Constraint::Equal{out.entities[0], out.entities[1]}));
  if (shape.as<Shape::Spline>() != nullptr) {
    // A spline's relations were written for the whole curve.
    std::vector<std::uint64_t> stale, refs;
    // Ids are collected first, because removing a relation inside the loop would change the
    // container being walked.
    for (const auto& [cid, c] : w.constraints) {
      c.entity_refs_into(refs);
      if (std::ranges::find(refs, id) != refs.end()) stale.push_back(cid);
    }
    for (const std::uint64_t cid : stale) w.remove_constraint(cid);
  }
  std::ranges::sort(old_points);
  old_points.erase(std::unique(old_points.begin(), old_points.end()), old_points.end());
  for (const std::uint64_t p : old_points)
    if (p != 0) w.remove_point(p);  // kept while other geometry uses it
  BASE_TRY(w.validate());
  out.removed = gone_relations(before, w);
  *this = std::move(w);
  return out;
}

Outcome Sketch::trim(std::uint64_t id, Vec2 pick) {
  // An overlap or a pick on a cut comes back as an error from trim_plan; an empty plan is worded
  // below, by whether the curve is closed.
  BASE_ASSIGN_OR_RETURN(const auto target, curve_target(id));
  if (!target) return trim_line(id, pick);
  BASE_TRY(finite_pick(pick));
  BASE_ASSIGN_OR_RETURN(const auto plan, trim_plan(id, *target, pick));
  if (!plan) {
    if (target->closed())
      return refuse("A closed curve is trimmed between two places where others cross it; draw another line across it");
    return refuse("Nothing crosses it here, so there is no place to trim it at; draw a line across it first");
  }
  return rebuild(id, *target, plan->kept);
}

Outcome Sketch::extend(std::uint64_t id, Vec2 pick) {
  BASE_ASSIGN_OR_RETURN(const auto target, curve_target(id));
  if (!target) return extend_line(id, pick);
  const auto* arc = target->as<Shape::Arc>();
  if (arc == nullptr) return refuse("Only lines and arcs can be extended");
  BASE_TRY(finite_pick(pick));
  // The same arc carried on to a full turn. Parameters still count from the arc's start, so what
  // lies beyond its end falls between sweep and a full turn.
  const Shape circle = Shape::Arc{arc->center, arc->radius, arc->start, profile::FULL_TURN, arc->centre};
  BASE_ASSIGN_OR_RETURN(const std::vector<double> at, cuts(id, circle));
  // TOL as an angle, so curves that meet the arc at its own ends are not taken as something to
  // reach.
  const double slack = TOL / arc->radius;
  std::optional<double> smallest, largest;
  for (const double c : at) {
    if (!(arc->sweep + slack < c && c < profile::FULL_TURN - slack)) continue;
    if (!smallest) smallest = c;
    largest = c;
  }
  if (!smallest)
    return refuse("Nothing lies ahead of this end for Extend to reach; draw a line across its path first");
  // The nearer end moves, and on a tie the end point. For a sweep of 90° with cuts at 120° and
  // 300°, the end goes on to {0°, 120°}, and the start goes back to {-60°, 90°}, since the largest
  // cut is the first one met backwards.
  const bool at_end = pick.distance(target->point(arc->sweep)) <= pick.distance(target->point(0.0));
  const Interval piece = at_end ? Interval{0.0, *smallest} : Interval{*largest - profile::FULL_TURN, arc->sweep};
  // Passes the original arc, not the full circle, so rebuild recognises the end that stays.
  return rebuild(id, *target, std::span<const Interval>(&piece, 1));
}

Outcome Sketch::extend_to(std::uint64_t id, Vec2 pick, Vec2 target_position) {
  BASE_ASSIGN_OR_RETURN(const auto target, curve_target(id));
  if (!target) {
    BASE_ASSIGN_OR_RETURN(const line_edit::LineTarget line, line_edit_target(id, pick));
    const double c = line.coordinate(target_position);
    // Distances to both ends choose the moving one. The bounds in the stretch keep it at least
    // ZERO long if the target lies beyond the fixed end.
    const bool at_start = pick.distance(line.start) < pick.distance(*point(line.end_point));
    const line_edit::Stretch st = at_start ? line_edit::Stretch{std::min(c, line.length - ZERO), line.length}
                                           : line_edit::Stretch{0.0, std::max(c, ZERO)};
    return replace_line_spans(id, line, std::span<const line_edit::Stretch>(&st, 1));
  }
  const auto* arc = target->as<Shape::Arc>();
  if (arc == nullptr) return refuse("Only lines and arcs can be extended");
  BASE_TRY(finite_pick(pick));
  const double eps = ZERO / arc->radius;
  const double q = target->parameter(target_position);
  // Moves the end point by default, and may shorten as well as lengthen. For a sweep of 90°, a
  // target at 30° gives {0°, 30°}; with the start picked it gives {30°, 90°}, and a target at 300°
  // gives {-60°, 90°}.
  Interval piece{0.0, std::max(q, eps)};
  if (pick.distance(target->point(arc->sweep)) > pick.distance(target->point(0.0)))
    piece = q < arc->sweep - eps ? Interval{q, arc->sweep} : Interval{q - profile::FULL_TURN, arc->sweep};
  return rebuild(id, *target, std::span<const Interval>(&piece, 1));
}

std::expected<TrimPreview, std::string> Sketch::trim_preview(std::uint64_t id, Vec2 pick) const {
  BASE_ASSIGN_OR_RETURN(const auto target, curve_target(id));
  std::optional<Curve2> piece;
  if (!target) {
    BASE_ASSIGN_OR_RETURN(const auto plan, trim_line_plan(id, pick));
    if (plan) piece = Curve2::Line{plan->target.at(plan->removed.from), plan->target.at(plan->removed.to)};
  } else {
    BASE_TRY(finite_pick(pick));
    BASE_ASSIGN_OR_RETURN(const auto plan, trim_plan(id, *target, pick));
    if (plan) piece = target->span(plan->removed.from, plan->removed.to);
  }
  const bool whole = !piece;
  // Without a piece to remove, the whole curve is shown and marked as such.
  if (whole) {
    piece = curve(id);
    if (!piece) return refuse("This entity cannot be trimmed");
  }
  // Must be read before piece is moved into the result.
  const Vec2 middle = piece->evaluate(0.5);
  return TrimPreview{std::move(*piece), id, middle, whole};
}

// Runs the real extend on a copy and returns the added part, so the preview follows the same
// choices and refusals as the edit.
std::expected<Curve2, std::string> Sketch::extend_preview(std::uint64_t id, Vec2 pick) const {
  const auto before = curve(id);
  if (!before) return refuse("Unknown entity");
  Sketch w = *this;
  BASE_TRY(w.extend(id, pick));
  const auto after = w.curve(id);
  if (!after) return refuse("Unknown entity");
  // Decides which end grew. An arc from 0° over 90° extended to 120° shows 30° from 90°; extended
  // backwards to 330°, it shows 30° from 330°.
  const bool start_moved = before->evaluate(0.0).distance(after->evaluate(0.0)) > TOL;
  const auto* b = before->as<Curve2::Arc>();
  const auto* a = after->as<Curve2::Arc>();
  if (a != nullptr && b != nullptr)
    return Curve2::Arc{a->centre, a->radius, start_moved ? a->start_angle : b->start_angle + b->sweep,
                       a->sweep - b->sweep};
  if (start_moved) return Curve2::Line{after->evaluate(0.0), before->evaluate(0.0)};
  return Curve2::Line{before->evaluate(1.0), after->evaluate(1.0)};
}

std::expected<void, std::string> Sketch::flip_arc(std::uint64_t id) {
  Entity* e = entities.get_mut(id);
  if (e == nullptr) return std::unexpected("Unknown entity #" + std::to_string(id));
  if (auto* a = e->as<Entity::Arc>()) {
    // An arc stores no direction, just the order of its ends, so the swap selects the rest of the
    // same circle: a quarter becomes three quarters.
    std::swap(a->start, a->end);
    return {};
  }
  if (auto* el = e->as<Entity::Ellipse>(); el != nullptr && el->ends) {
    std::swap(el->ends->first, el->ends->second);
    return {};
  }
  return refuse("Only arcs and partial ellipses can be flipped");
}

Outcome Sketch::replace_line_with_arc(std::uint64_t id) {
  const Entity* e = entities.get(id);
  const auto* l = e != nullptr ? e->as<Entity::Line>() : nullptr;
  if (l == nullptr) return refuse("Only a line can become an arc");
  if (linked.contains(id)) return refuse("Linked geometry cannot be replaced; unlink it first");
  const auto ends = line(id);
  if (!ends) return refuse("Invalid line");
  const auto [start, end] = *l;
  Sketch w = *this;
  const std::vector<std::uint64_t> before = constraints.ids;
  const auto [s, t] = *ends;
  const Vec2 u = (t - s) / (t - s).length();
  // tan(π/4) in double precision: the centre sits half the chord away, the arc turns a quarter.
  const double h = (s.distance(t) / 2.0) / 0.9999999999999999;
  // The centre lies to the left of the line. From (0, 0) to (2, 0), h is 1 and the centre (1, 1),
  // so the arc bulges to the right, below the line.
  const Vec2 centre = (s + t) / 2.0 + h * Vec2{-u.y, u.x};
  const std::uint64_t c = w.add_point(centre.x, centre.y);
  // The id and both end points are kept, so curves joined at the ends stay joined.
  w.entities.insert(id, Entity::Arc{c, start, end});
  std::vector<std::uint64_t> stale, refs;
  for (const auto& [cid, constraint] : w.constraints) {
    constraint.entity_refs_into(refs);
    // Drops the relations on this entity that are not valid for an arc; the others stay.
    if (std::ranges::find(refs, id) != refs.end() && !w.validate_constraint(constraint)) stale.push_back(cid);
  }
  for (const std::uint64_t cid : stale) w.remove_constraint(cid);
  BASE_TRY(w.validate());
  LineEditOutcome out{{id}, gone_relations(before, w)};
  *this = std::move(w);
  return out;
}

}  // namespace ombric_sketch::model
