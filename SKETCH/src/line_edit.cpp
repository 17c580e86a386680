// Line trim, extend and join. A line is its start S, unit direction d and length L; every place on it is
// the coordinate s = (position - S)·d, and other geometry meets its infinite extension at crossings.
#include "ombric_sketch/line_edit.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <span>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "profile/common.hpp"

namespace ombric_sketch::line_edit {

namespace {

// Cuts a line back to, or lengthens it up to, the geometry that crosses it. An edit first turns
// the line into a start, direction and length, then gathers crossings with the other entities as
// sorted coordinates along it. From these it picks the stretches to keep, rewrites the line as
// those pieces, and ties each new end to the curve it stops at. Trim and extend work on a copy
// that replaces the sketch only after validation, so a refusal leaves the sketch untouched.
constexpr double TOL = tolerance::SAME_PLACE;
constexpr double ZERO = tolerance::ZERO_LENGTH;
// A segment is parallel to the line when |d × w| is at most 16 units in the last place of |w|.
constexpr double PARALLEL_RATIO = 16.0 * std::numeric_limits<double>::epsilon();

std::unexpected<std::string> refusal(const char* sentence) { return std::unexpected(std::string(sentence)); }

// Where the segment p→q meets the line, or the stretch it shares with it.
std::expected<void, std::string> segment_hits(const LineTarget& t, Vec2 p, Vec2 q, Boundaries& out) {
  const Vec2 w = q - p;
  const double g = w.length();
  if (!(g > ZERO) || !std::isfinite(g)) return refusal("Cutting line has invalid or zero length");
  const double r = t.direction.cross(w);
  // With a unit direction, u is the signed distance of p from the line, so it serves both the
  // overlap test below and the position along the segment.
  const double u = t.direction.cross(t.start - p);
  if (std::abs(r) <= g * PARALLEL_RATIO) {
    if (std::abs(u) <= TOL) {
      // A segment lying on the line has no single crossing, so it is recorded as a stretch, lower
      // coordinate first whichever way the segment runs. A parallel segment further away adds
      // nothing.
      const double a = t.coordinate(p), b = t.coordinate(q);
      out.overlaps.push_back({std::min(a, b), std::max(a, b)});
    }
    return {};
  }
  // u / r is how far along the segment the line passes; a little past either end still counts.
  const double along = u / r;
  // The tolerance is a length, so it is divided by the segment's length to compare with a
  // fraction. For a line from (0, 0) along (1, 0) and a segment from (3, -1) to (3, 1), r is 2 and
  // u is 1, so along is 0.5 and the crossing s is 6 / 2 = 3.
  if (along >= -TOL / g && along <= 1.0 + TOL / g) {
    const double s = (p - t.start).cross(w) / r;
    if (std::isfinite(s)) out.crossings.push_back(s);
  }
  return {};
}

// Drops every value within the same-place tolerance of the last one kept; the values are ascending.
void drop_repeats(std::vector<double>& values) {
  // Compaction is done in place, as the write index cannot pass the read position. Comparing with
  // the last kept value stops a chain of close values from collapsing into one: 0, 0.6 and 1.2
  // tolerances keep 0 and 1.2.
  std::size_t n = 0;
  for (const double v : values)
    if (n == 0 || !(v - values[n - 1] <= TOL)) values[n++] = v;
  values.resize(n);
}

}  // namespace

std::expected<void, std::string> circle_hits(const LineTarget& target, Vec2 centre, double radius,
                                             std::vector<double>& hits) {
  // The negated comparison refuses a NaN radius too. Hits are appended to the caller's list, which
  // may already hold crossings from other entities.
  if (!centre.is_finite() || !(radius > ZERO) || !std::isfinite(radius))
    return refusal("Invalid circular cutting boundary");
  const Vec2 v = centre - target.start;
  // m is the distance from the centre to the line, and a is the coordinate of the foot of that
  // perpendicular. The two hits lie at equal distances on either side of a.
  const double m = std::abs(v.cross(target.direction));
  const double a = v.dot(target.direction);
  if (!std::isfinite(m) || !std::isfinite(a)) return refusal("Cutting boundary exceeds finite coordinate range");
  if (m > radius + TOL) return {};
  // The clamp covers a line up to a tolerance outside the circle, where the product is negative;
  // it then counts as touching, and both hits equal a. For radius 5, m = 3 and a = 10, h2 is 2 * 8
  // = 16, so the hits are 6 and 14.
  const double h2 = std::max((radius - m) * (radius + m), 0.0);
  if (!std::isfinite(h2)) return refusal("Circular cutting boundary exceeds finite coordinate range");
  const double h = std::sqrt(h2);
  if (std::isfinite(a - h)) hits.push_back(a - h);
  if (std::isfinite(a + h)) hits.push_back(a + h);
  return {};
}

}  // namespace ombric_sketch::line_edit

namespace ombric_sketch::model {

using line_edit::Boundaries;
using line_edit::LineEditOutcome;
using line_edit::LineEnd;
using line_edit::LinePlan;
using line_edit::LineTarget;
using line_edit::Stretch;

namespace {

constexpr double TOL = tolerance::SAME_PLACE;
constexpr double ZERO = tolerance::ZERO_LENGTH;

std::unexpected<std::string> refusal(const char* sentence) { return std::unexpected(std::string(sentence)); }

std::expected<Vec2, std::string> position(const Sketch& s, std::uint64_t id, const char* missing) {
  if (const auto p = s.point(id)) return *p;
  return refusal(missing);
}

// Relations that still mean the same on each collinear piece of a line.
bool follows_pieces(const Constraint& c) {
  using K = Constraint;
  // Relations not listed here are dropped by replace_line_spans when they mention the edited line,
  // since its length or ends no longer mean what they did.
  return c.as<K::Horizontal>() || c.as<K::Vertical>() || c.as<K::LineDistance>() || c.as<K::PointLineDistance>() ||
         c.as<K::Angle>() || c.as<K::Parallel>() || c.as<K::Perpendicular>() || c.as<K::Tangent>() ||
         c.as<K::Collinear>() || c.as<K::OnLine>() || c.as<K::Symmetric>();
}

// The ids of `before` (ascending) that the sketch no longer holds as relations.
std::vector<std::uint64_t> gone_relations(const std::vector<std::uint64_t>& before, const Sketch& s) {
  std::vector<std::uint64_t> gone;
  // Comparing ids before and after also catches relations that vanished along with a removed point
  // or entity, not just those removed by name.
  for (const std::uint64_t id : before)
    if (!s.constraints.contains(id)) gone.push_back(id);
  return gone;
}

std::expected<void, std::string> arc_hits(const LineTarget& t, Vec2 centre, Vec2 start, Vec2 end,
                                          std::vector<double>& scratch, std::vector<double>& hits) {
  const double w = start.distance(centre);
  if (!(w > ZERO) || !std::isfinite(w) || std::abs(w - end.distance(centre)) > TOL)
    return refusal("Cutting arc must have finite equal endpoint radii");
  const double from = std::atan2(start.y - centre.y, start.x - centre.x);
  // The arc runs counter-clockwise from start to end, and wrapping handles the jump of atan2 at
  // half a turn: from 170 to -170 degrees the raw difference is -340, which wraps to a sweep of
  // 20.
  const double sweep = profile::wrap_angle(std::atan2(end.y - centre.y, end.x - centre.x) - from);
  // Radius times sweep is the arc's length, so ends that coincide are refused instead of being
  // taken for a full circle.
  if (!(w * sweep > TOL)) return refusal("Cutting arc has an ambiguous or zero extent");
  scratch.clear();
  BASE_TRY(line_edit::circle_hits(t, centre, w, scratch));
  // Hits within the tolerance (as an angle at this radius) before the start or past the end still count.
  const double slack = TOL / w;
  for (const double s : scratch) {
    const Vec2 v = t.at(s) - centre;
    const double z = profile::wrap_angle(std::atan2(v.y, v.x) - from);
    // A hit a hair before the start wraps to almost a full turn, so the first test alone would
    // lose it; the second measures the gap back to the start.
    if (z <= sweep + slack || profile::FULL_TURN - z <= slack) hits.push_back(s);
  }
  return {};
}

// Whether all control points lie well to one side of the line's extension. The curve, and so its
// flattened polyline, stays inside their hull: no segment can then come within the same-place tolerance
// of the line (segments count a tolerance past their ends), so flattening it would add nothing.
bool one_side(const LineTarget& t, std::span<const Vec2> control) {
  // Both sides start possible, and each point rules out at least one. A point within the margin
  // rules out both, which sends the curve on to be flattened.
  bool left = true, right = true;
  for (const Vec2 p : control) {
    if (!p.is_finite()) return false;
    // Room for the rounding of the side test at these magnitudes.
    const double margin = 4.0 * TOL + tolerance::ROUNDING_SHARE * (std::abs(p.x - t.start.x) + std::abs(p.y - t.start.y));
    const double side = t.direction.cross(p - t.start);
    left = left && side > margin;
    right = right && side < -margin;
    if (!left && !right) return false;
  }
  return true;
}

}  // namespace

std::expected<LineTarget, std::string> Sketch::line_edit_target(std::uint64_t id, Vec2 pick) const {
  BASE_TRY(validate());
  if (!pick.is_finite()) return refusal("Pick coordinates must be finite");
  // Linked lines are refused before any geometry is worked out, because their shape belongs to the
  // host.
  if (linked.contains(id))
    return refusal("This follows the part it was projected from; unlink it (⌥U) to trim or extend it");
  const Entity* e = entities.get(id);
  const auto* l = e != nullptr ? e->as<Entity::Line>() : nullptr;
  if (l == nullptr) return refusal("Trim and Extend currently require a line target");
  BASE_ASSIGN_OR_RETURN(const Vec2 start, position(*this, l->start, "Missing line start"));
  BASE_ASSIGN_OR_RETURN(const Vec2 end, position(*this, l->end, "Missing line end"));
  const Vec2 v = end - start;
  const double length = v.length();
  // The length check also protects the division that makes the direction a unit vector, on which
  // every coordinate and distance in these edits depends.
  if (!(length > TOL) || !std::isfinite(length)) return refusal("Target line is too short to edit");
  return LineTarget{start, v / length, l->start, l->end, length};
}

std::expected<Boundaries, std::string> Sketch::line_boundaries(std::uint64_t id, const LineTarget& target) const {
  Boundaries out;
  std::vector<double> scratch;
  for (const auto& [other, e] : entities) {
    if (other == id) continue;
    if (const auto* l = e.as<Entity::Line>()) {
      BASE_ASSIGN_OR_RETURN(const Vec2 p, position(*this, l->start, "Missing boundary point"));
      BASE_ASSIGN_OR_RETURN(const Vec2 q, position(*this, l->end, "Missing boundary point"));
      BASE_TRY(line_edit::segment_hits(target, p, q, out));
    } else if (const auto* c = e.as<Entity::Circle>()) {
      BASE_ASSIGN_OR_RETURN(const Vec2 centre, position(*this, c->center, "Missing circle center"));
      BASE_TRY(line_edit::circle_hits(target, centre, c->radius, out.crossings));
    } else if (const auto* a = e.as<Entity::Arc>()) {
      BASE_ASSIGN_OR_RETURN(const Vec2 centre, position(*this, a->center, "Missing arc center"));
      BASE_ASSIGN_OR_RETURN(const Vec2 start, position(*this, a->start, "Missing arc start"));
      BASE_ASSIGN_OR_RETURN(const Vec2 end, position(*this, a->end, "Missing arc end"));
      BASE_TRY(arc_hits(target, centre, start, end, scratch, out.crossings));
    } else if (e.as<Entity::Spline>() != nullptr || e.as<Entity::Ellipse>() != nullptr) {
      // Splines and ellipses share one path: curve() has to give a spline for either, which is
      // then cut into segments and treated like boundary lines.
      const auto flat = curve(other);
      const auto* s = flat ? flat->as<profile::Curve2::Spline>() : nullptr;
      if (s == nullptr) return refusal("Missing spline or ellipse point");
      if (one_side(target, s->spline.control_points)) continue;
      const std::vector<Vec2> polyline = s->spline.flatten(TOL);
      // Zero-length steps of the polyline are skipped because segment_hits refuses them, and one
      // repeated point would otherwise fail the whole edit.
      for (std::size_t i = 1; i < polyline.size(); ++i)
        if (polyline[i - 1].distance(polyline[i]) > ZERO)
          BASE_TRY(line_edit::segment_hits(target, polyline[i - 1], polyline[i], out));
    }
  }
  // Sorting has to come first: drop_repeats compares neighbours only, and extend_line relies on
  // ascending order to find the nearest crossing. Repeats are normal, for instance where two
  // boundary lines share a corner on this line.
  std::ranges::stable_sort(out.crossings);
  line_edit::drop_repeats(out.crossings);
  return out;
}

std::expected<std::optional<LinePlan>, std::string> Sketch::trim_line_plan(std::uint64_t id, Vec2 pick) const {
  BASE_ASSIGN_OR_RETURN(const LineTarget target, line_edit_target(id, pick));
  BASE_ASSIGN_OR_RETURN(const Boundaries found, line_boundaries(id, target));
  const double length = target.length;
  // Only the part of an overlap inside the line itself matters here. With length 10, an overlap
  // from 8 to 15 covers 10 - 8 = 2 and is refused, while one from 12 to 15 gives -2 and is
  // ignored.
  for (const Stretch& o : found.overlaps)
    if (std::min(o.to, length) - std::max(o.from, 0.0) > TOL)
      return refusal("Trim can't cut at a line lying along this one; pick a line that crosses it");
  // Crossings near either end are left out, so the first and last stops stay exactly 0.0 and
  // length. replace_line_spans compares with those exact values to decide which original points to
  // keep.
  std::vector<double> stops{0.0};
  for (const double c : found.crossings)
    if (c > TOL && c < length - TOL) stops.push_back(c);
  stops.push_back(length);
  line_edit::drop_repeats(stops);
  // Two stops are just the line's own ends. An empty plan means there is nothing to cut at, which
  // is kept apart from the errors so that the caller can word it.
  if (stops.size() <= 2) return std::nullopt;

  // The pick counts by its projection onto the line; how far off to the side it lies is not looked
  // at.
  const double k = target.coordinate(pick);
  if (k < -TOL || k > length + TOL) return refusal("Pick a span on the line to trim");
  for (std::size_t i = 1; i + 1 < stops.size(); ++i)
    if (std::abs(stops[i] - k) <= TOL)
      return refusal("Pick inside the span to remove, away from a cutting intersection");
  // Finds the span holding the pick, falling back to the last one. With stops 0, 3, 7, 10, a pick
  // at 5 removes 3 to 7 and keeps 0 to 3 and 7 to 10; a pick at 9 removes 7 to 10 and keeps 0 to
  // 7.
  std::size_t i = 0;
  while (i + 2 < stops.size() && !(k <= stops[i + 1])) ++i;
  LinePlan plan{{}, target, {stops[i], stops[i + 1]}};
  if (stops[i] > TOL) plan.kept.push_back({0.0, stops[i]});
  if (length - stops[i + 1] > TOL) plan.kept.push_back({stops[i + 1], length});
  return plan;
}

std::expected<LineEditOutcome, std::string> Sketch::replace_line_spans(std::uint64_t id, const LineTarget& target,
                                                                       std::span<const Stretch> stretches) {
  Sketch w = *this;
  const bool is_construction = construction.contains(id);
  const std::vector<std::uint64_t> before = constraints.ids;
  std::vector<std::uint64_t> stale, refs;
  for (const auto& [cid, c] : w.constraints) {
    c.entity_refs_into(refs);
    if (std::ranges::find(refs, id) != refs.end() && !follows_pieces(c)) stale.push_back(cid);
  }
  // Removal waits until the scan is over, because it changes the very table being walked.
  for (const std::uint64_t cid : stale) w.remove_constraint(cid);

  LineEditOutcome out;
  for (const Stretch& st : stretches) {
    const Vec2 a = target.at(st.from), b = target.at(st.to);
    if (!std::isfinite(st.from) || !std::isfinite(st.to) || !(st.to - st.from > TOL) || !a.is_finite() ||
        !b.is_finite())
      return refusal("Edited line would be degenerate or non-finite");
    // Exact ends keep the line's own points.
    const std::uint64_t start = st.from == 0.0 ? target.start_point : w.add_point(a.x, a.y);
    const std::uint64_t end = st.to == target.length ? target.end_point : w.add_point(b.x, b.y);
    // The first piece takes over the line's id, so the relations that were kept still refer to an
    // existing line. Further pieces get fresh ids and need the construction mark copied.
    const std::uint64_t piece = out.entities.empty() ? id : w.id();
    w.entities.insert(piece, Entity::Line{start, end});
    if (piece != id && is_construction) w.construction.insert(piece);
    out.entities.push_back(piece);
  }
  if (stretches.empty()) w.remove_entities(std::span<const std::uint64_t>(&id, 1));
  // Ends that a piece no longer uses would be left behind as loose points. Id 0 is the origin and
  // is left alone.
  for (const std::uint64_t p : {target.start_point, target.end_point})
    if (p != 0) w.remove_point(p);  // kept while other geometry uses it
  BASE_TRY(w.validate());
  out.removed = gone_relations(before, w);
  *this = std::move(w);
  return out;
}

std::expected<LineEditOutcome, std::string> Sketch::trim_line(std::uint64_t id, Vec2 pick) {
  BASE_ASSIGN_OR_RETURN(const auto plan, trim_line_plan(id, pick));
  if (!plan) return refusal("Nothing crosses it here, so there is no place to trim it at; draw a line across it first");
  Sketch w = *this;
  BASE_ASSIGN_OR_RETURN(LineEditOutcome out, w.replace_line_spans(id, plan->target, plan->kept));
  // Once split, the two pieces share no point, so this relation is what keeps them on one line.
  if (out.entities.size() == 2) BASE_TRY(w.add_constraint(Constraint::Collinear{out.entities[0], out.entities[1]}));
  // Pieces come back in the order of the kept stretches, so index i names the same one in both
  // lists. Only cut ends are joined; an original end still has its own point and relations.
  for (std::size_t i = 0; i < plan->kept.size(); ++i) {
    const Stretch& st = plan->kept[i];
    if (st.from != 0.0) BASE_TRY(w.join_boundary(out.entities[i], LineEnd::Start));
    if (st.to != plan->target.length) BASE_TRY(w.join_boundary(out.entities[i], LineEnd::End));
  }
  BASE_TRY(w.validate());
  *this = std::move(w);
  return out;
}

std::expected<LineEditOutcome, std::string> Sketch::extend_line(std::uint64_t id, Vec2 pick) {
  BASE_ASSIGN_OR_RETURN(const LineTarget target, line_edit_target(id, pick));
  BASE_ASSIGN_OR_RETURN(const Boundaries found, line_boundaries(id, target));
  const double length = target.length;
  // The nearer end is the one extended, and a tie goes to the end point.
  const bool at_start = pick.distance(target.start) < pick.distance(*point(target.end_point));
  for (const Stretch& o : found.overlaps) {
    const bool ahead = at_start ? o.from < -TOL : o.to > length + TOL;
    if (ahead && o.to - o.from > TOL)
      return refusal("Extend can't stop at a line lying along this one; pick a line that crosses it");
  }
  // Picks the nearest crossing beyond the chosen end. With length 10 and crossings at -5, -2, 14
  // and 20, the start extends to -2 and the end to 14.
  std::optional<double> stop;
  for (const double c : found.crossings) {
    if (at_start && c < -TOL) stop = c;  // ascending: the last one is the largest
    if (!at_start && c > length + TOL) {
      stop = c;
      break;
    }
  }
  if (!stop)
    return refusal("Nothing lies ahead of this end for Extend to reach; draw a line across its path first");
  Sketch w = *this;
  const Stretch st = at_start ? Stretch{*stop, length} : Stretch{0.0, *stop};
  BASE_ASSIGN_OR_RETURN(LineEditOutcome out, w.replace_line_spans(id, target, std::span<const Stretch>(&st, 1)));
  BASE_TRY(w.join_boundary(id, at_start ? LineEnd::Start : LineEnd::End));
  BASE_TRY(w.validate());
  *this = std::move(w);
  return out;
}

std::expected<void, std::string> Sketch::join_boundary(std::uint64_t id, LineEnd end) {
  const Entity* e = entities.get(id);
  const auto* l = e != nullptr ? e->as<Entity::Line>() : nullptr;
  if (l == nullptr) return {};
  const std::uint64_t p = end == LineEnd::Start ? l->start : l->end;
  BASE_ASSIGN_OR_RETURN(const Vec2 at, position(*this, p, "Missing line end"));

  // The first entity in table order that passes within the tolerance is taken, even when several
  // meet at this place.
  std::optional<std::uint64_t> boundary;
  for (const auto& [other, oe] : entities) {
    if (other == id) continue;
    const auto c = curve(other);
    if (c && c->closest_point(at, TOL).distance(at) <= TOL) {
      boundary = other;
      break;
    }
  }
  if (!boundary) return {};
  const Entity& b = entities[*boundary];
  // A point the boundary already has at this place is shared, which needs no relation at all.
  // Otherwise the end stays its own point and is held on the line, circle or arc; other kinds of
  // boundary get no relation.
  for (const std::uint64_t q : b.points()) {
    const auto there = point(q);
    if (q == p || !there || there->distance(at) > TOL) continue;
    auto& ends = *entities.get_mut(id)->as<Entity::Line>();
    (end == LineEnd::Start ? ends.start : ends.end) = q;
    remove_point(p);  // kept while other geometry still uses it
    return {};
  }
  if (b.as<Entity::Line>() != nullptr) BASE_TRY(add_constraint(Constraint::OnLine{p, *boundary}));
  if (b.as<Entity::Circle>() != nullptr || b.as<Entity::Arc>() != nullptr)
    BASE_TRY(add_constraint(Constraint::OnCircle{p, *boundary}));
  return {};
}

}  // namespace ombric_sketch::model
