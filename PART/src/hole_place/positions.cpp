// Hole positions: the model-space centres of a hole feature, the standalone points of a position sketch
// with the axes each may still move along, moving and removing one as an undo step, snapping a click to
// a face's centre or edge midpoints, and turning clicked positions into a position sketch.
#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/hole_place.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_part {

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;

// A fixed coordinate may be asked for again within this.
constexpr double POSITION_KEPT = 1e-9;
// A single slide this close to an axis runs along it.
constexpr double SLIDE_ALONG_AXIS = 1e-6;

// A Fixed constraint on a position doesn't count as holding it: free_axes ignores it, and
// set_hole_position rewrites it to the new coordinates.
bool is_fixed(const Constraint& c) { return c.as<Constraint::Fixed>() != nullptr; }

bool refers_to(const Constraint& c, std::uint64_t point) {
  const auto refs = c.point_refs();
  return std::find(refs.begin(), refs.end(), point) != refs.end();
}

// Plane coordinates to model space. The project lambda in hole_snap goes the other way.
Vec3 on_plane(const Frame& plane, Vec2 p) { return plane.o + plane.x * p.x + plane.y * p.y; }

// A linear search for the result of one feature, null when there is none. The pointer aims into
// the span, so it must not outlive the results it was found in.
const part::FeatureResult* built(std::span<const part::FeatureResult> results, std::uint64_t id) {
  for (const auto& r : results) {
    if (r.feature_id == id) return &r;
  }
  return nullptr;
}

std::string no_feature_text(std::uint64_t id) { return "no feature #" + std::to_string(id); }
std::string not_a_sketch(std::uint64_t id) { return fmt::format("feature #{} is not a sketch", id); }
constexpr std::string_view REBUILD_SKETCH = "rebuild the position sketch first";

}  // namespace

namespace hole_place {

namespace {

double apart_distance(Vec2 a, Vec2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// Twice the signed area of (o, a, b): positive when b lies left of o → a.
double apart_turn(Vec2 o, Vec2 a, Vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Hulls up to this size compare every pair of their corners, as a plain search over all points would.
constexpr std::size_t APART_ALL_PAIRS = 64;

}  // namespace

// The two points farthest apart are corners of the convex hull, so only hull corners are compared.
// Repeated points are dropped first, and fewer than two distinct points give 0. For (0,0), (1,0),
// (2,0) the hull shrinks to the two ends and the answer is 2.
double widest_apart(std::span<const Vec2> points) {
  std::vector<Vec2> sorted(points.begin(), points.end());
  const auto before = [](Vec2 a, Vec2 b) { return a.x < b.x || (a.x == b.x && a.y < b.y); };
  std::sort(sorted.begin(), sorted.end(), before);
  sorted.erase(std::unique(sorted.begin(), sorted.end(), [](Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }),
               sorted.end());
  if (sorted.size() < 2) return 0.0;
  // Andrew's monotone chain, counter-clockwise, points on an edge left out.
  std::vector<Vec2> hull(2 * sorted.size());
  // k counts the corners in use; a pop only lowers it and the next push overwrites the slot. Both
  // chains together push fewer than twice the number of points, which is why the buffer has that
  // size.
  std::size_t k = 0;
  for (const Vec2 p : sorted) {
    while (k >= 2 && apart_turn(hull[k - 2], hull[k - 1], p) <= 0.0) --k;
    hull[k++] = p;
  }
  // The upper chain may pop only corners it has added itself. With this bound the last corner of
  // the lower chain stays, as both chains share it.
  const std::size_t lower = k + 1;
  // Starts at the last point but one, because the last is already on the lower chain, and runs
  // down to index 0, which closes the loop.
  for (std::size_t i = sorted.size() - 1; i-- > 0;) {
    while (k >= lower && apart_turn(hull[k - 2], hull[k - 1], sorted[i]) <= 0.0) --k;
    hull[k++] = sorted[i];
  }
  hull.resize(k - 1);  // the last point is the first again
  const std::size_t n = hull.size();
  double widest = 0.0;
  // The shortcut also takes the hull of two points, which has no area for the calipers to turn
  // around.
  if (n <= APART_ALL_PAIRS) {
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = i + 1; j < n; ++j) widest = std::max(widest, apart_distance(hull[i], hull[j]));
    return widest;
  }
  // Rotating calipers: the corner farthest from each edge moves forward with the edge.
  std::size_t j = 1;
  for (std::size_t i = 0; i < n; ++i) {
    // The modulo closes the hull, joining the last corner to the first. j is kept from edge to
    // edge rather than reset, so the whole sweep takes a number of steps in proportion to the
    // corners and not to their square.
    const Vec2 a = hull[i], b = hull[(i + 1) % n];
    while (apart_turn(a, b, hull[(j + 1) % n]) > apart_turn(a, b, hull[j])) j = (j + 1) % n;
    widest = std::max({widest, apart_distance(a, hull[j]), apart_distance(b, hull[j])});
  }
  return widest;
}

// Tells whether the point may move along the sketch's x and along its y. A point that no
// constraint other than Fixed refers to is free both ways without a solve. Otherwise a copy of the
// sketch gets everything else pinned, and the solver's motion analysis shows what movement is left
// to this one point. Whenever that can't be worked out, the answer is neither axis, so callers
// refuse a move rather than break a constraint.
std::pair<bool, bool> free_axes(const Sketch& sketch, std::uint64_t point) {
  const bool held = std::any_of(sketch.constraints.values.begin(), sketch.constraints.values.end(),
                                [&](const Constraint& c) { return !is_fixed(c) && refers_to(c, point); });
  if (!held) return {true, true};

  Sketch copy = sketch;
  // The point's own Fixed constraints have to go from the copy, or they would pin it and hide the
  // freedom that the other constraints leave it.
  copy.constraints.retain([&](std::uint64_t, const Constraint& c) {
    const auto* fixed = c.as<Constraint::Fixed>();
    return fixed == nullptr || fixed->point != point;
  });
  // The other points are pinned where they stand, so a motion found below belongs to this point
  // alone and doesn't drag a neighbour along. Linked points are skipped.
  for (const auto& [id, at] : sketch.points) {
    if (id == point || sketch.is_linked_point(id)) continue;
    if (!copy.add_constraint(Constraint::Fixed{id, at.x, at.y})) return {false, false};
  }
  // A circle's size is a freedom of its own: with the centre pinned but the radius loose, a point
  // held on the circle could still move outwards by growing it. The present radius is therefore
  // pinned too.
  for (const auto& [id, entity] : sketch.entities) {
    if (entity.as<ombric_sketch::model::Entity::Circle>() == nullptr || sketch.linked.contains(id)) continue;
    const auto radius = sketch.radius_of(id);
    if (!radius || !copy.add_constraint(Constraint::Radius{id, *radius})) return {false, false};
  }
  const auto report = ombric_sketch::solver::solve(copy, 100, 1e-7);
  using ombric_sketch::solver::SolveStatus;
  if (report.status == SolveStatus::Inconsistent || report.status == SolveStatus::DidNotConverge ||
      report.status == SolveStatus::Invalid)
    return {false, false};
  const auto* motions = report.analysis.point_motions.get(point);
  if (motions == nullptr) return {false, false};
  // Only translations are collected; a point whose motions are all of another kind counts as held
  // on both axes.
  std::vector<Vec2> slides;
  for (const auto& m : *motions) {
    if (const auto* t = std::get_if<ombric_sketch::freedom::Translate>(&m)) slides.push_back(t->direction);
  }
  if (slides.empty()) return {false, false};
  if (slides.size() > 1) return {true, true};
  // One direction frees an axis only if it runs along it. A slide of (1, 0) gives x free and y
  // held. A slanted one such as (0.7, 0.7) gives neither, since changing x alone would leave the
  // line the point is held to.
  return {std::abs(slides[0].y) <= SLIDE_ALONG_AXIS, std::abs(slides[0].x) <= SLIDE_ALONG_AXIS};
}

}  // namespace hole_place

namespace part {

// Works from the kind passed in, not from a feature id, and reads the built results for planes and
// points. A clicked hole carries its centres and placement itself; a sketch hole takes both from
// its sketch's result, so that sketch has to be built first. Any other kind is refused.
std::expected<std::vector<Vec3>, std::string> Part::hole_centres(const feature::FeatureKind& kind) const {
  std::vector<Vec3> out;
  if (const auto* hole = kind.as<feature::FeatureKind::Hole>()) {
    // The span stays empty when nothing is built yet or the last result has no bodies; the
    // placement is then resolved against no bodies.
    std::span<const cadkernel::topo::Solid> bodies;
    if (!results.empty() && results.back().bodies) bodies = *results.back().bodies;
    const auto plane = this->plane(results.size(), bodies, hole->placement);
    if (!plane) return std::unexpected(plane.error());
    const Frame frame = bridge::frame_of(*plane);
    for (const Vec2 c : hole->centers) out.push_back(on_plane(frame, c));
    return out;
  }
  if (const auto* holes = kind.as<feature::FeatureKind::SketchHole>()) {
    const FeatureResult* sketch = built(results, holes->sketch);
    if (sketch == nullptr) return std::unexpected(std::string(REBUILD_SKETCH));
    std::vector<Vec2> points = sketch->free_points;
    // With a row set, the sketch's points are only its input: the centres it computes from them
    // replace the list, and its error is passed on as it is.
    if (holes->row) {
      auto row = holes->row->centres(points);
      if (!row) return std::unexpected(row.error());
      points = std::move(*row);
    }
    if (!sketch->plane) return std::unexpected(std::string("the position sketch has no plane"));
    for (const Vec2 c : points) out.push_back(on_plane(*sketch->plane, c));
    return out;
  }
  return std::unexpected(std::string("not a hole"));
}

// Lists the sketch points that no entity uses, each with its model-space place and free axes.
// Coordinates come from the sketch in the state, the plane from the built result, so both have to
// be there. free_axes may run a solve for each constrained point, so the cost grows with their
// number.
std::expected<std::vector<hole_place::HolePosition>, std::string> Part::hole_positions(std::uint64_t id) const {
  const auto at = state.find(id);
  const auto* kind = at ? state.features[*at].kind.as<feature::FeatureKind::Sketch>() : nullptr;
  if (kind == nullptr) return std::unexpected(std::string("pick a position sketch"));
  const FeatureResult* result = built(results, id);
  if (result == nullptr || !result->plane) return std::unexpected(std::string(REBUILD_SKETCH));
  const Sketch& sketch = *kind->sketch;
  // Points that belong to an entity, such as the ends of a line, shape the sketch and are not hole
  // positions. One scratch vector serves every entity; the set absorbs repeats.
  std::set<std::uint64_t> used;
  std::vector<std::uint64_t> scratch;
  for (const auto& [entity_id, entity] : sketch.entities) {
    entity.points_into(scratch);
    used.insert(scratch.begin(), scratch.end());
  }
  std::vector<hole_place::HolePosition> out;
  for (const auto& [point, xy] : sketch.points) {
    if (used.contains(point)) continue;
    hole_place::HolePosition p;
    p.at = xy;
    p.point = point;
    p.position = on_plane(*result->plane, xy);
    std::tie(p.x_free, p.y_free) = hole_place::free_axes(sketch, point);
    // True only with both axes free. A point that can slide along x alone has x_free set but free
    // unset.
    p.free = p.x_free && p.y_free;
    out.push_back(p);
  }
  return out;
}

namespace {

// The sketch of the feature with the id, for an edit: its index, or the refusal.
std::expected<std::size_t, std::string> sketch_index(const State& state, std::uint64_t id) {
  const auto at = state.find(id);
  if (!at) return std::unexpected(no_feature_text(id));
  if (state.features[*at].kind.as<feature::FeatureKind::Sketch>() == nullptr)
    return std::unexpected(not_a_sketch(id));
  return *at;
}

}  // namespace

// Checks everything before touching anything: the sketch, the point, finite numbers, then the
// axes. Only then is a copied state edited and committed once, so a refusal commits nothing.
Done Part::set_hole_position(std::uint64_t id, std::uint64_t point, double x, double y) {
  const auto at = sketch_index(state, id);
  if (!at) return std::unexpected(at.error());
  const Sketch& sketch = *state.features[*at].kind.as<feature::FeatureKind::Sketch>()->sketch;
  const Vec2* now = sketch.points.get(point);
  if (now == nullptr) return std::unexpected("the sketch has no point " + std::to_string(point));
  // A point at a coordinate that is not finite would leave a sketch whose text no longer reads.
  if (!std::isfinite(x) || !std::isfinite(y))
    return std::unexpected(std::string("a hole position needs finite coordinates"));
  const auto [x_free, y_free] = hole_place::free_axes(sketch, point);
  // A held axis may still be named at its present value, as a caller sends both numbers even to
  // change one. With y held at 5, a request for (12, 5) passes and one for (12, 5.1) is refused.
  if ((!x_free && std::abs(x - now->x) > POSITION_KEPT) || (!y_free && std::abs(y - now->y) > POSITION_KEPT)) {
    const auto names = sketch.named_dimensions();
    // Gathers the constraints to blame, by dimension name where there is one and by kind
    // otherwise. It can't end up empty: an axis is held only if some constraint other than Fixed
    // refers to the point, the same test that free_axes begins with.
    std::string held;
    for (const auto& [cid, c] : sketch.constraints) {
      if (is_fixed(c) || !refers_to(c, point)) continue;
      if (!held.empty()) held += " and ";
      const std::string* name = names.get(cid);
      held += name != nullptr ? std::string_view(*name) : c.name();
    }
    return std::unexpected(held + " sets this position that way; edit it in the position sketch");
  }
  // A held axis takes its old value exactly, so a difference within the tolerance is not written
  // and can't add up over repeated moves.
  const Vec2 to{x_free ? x : now->x, y_free ? y : now->y};
  State next = state;
  Sketch& edited = *next.features.edit(*at).kind.as<feature::FeatureKind::Sketch>()->sketch;
  *edited.points.get_mut(point) = to;
  // Fixed constraints store coordinates of their own. Left at the old ones they would contradict
  // the moved point and pull it back at the next solve, so each one on this point is updated.
  for (std::size_t c = 0; c < edited.constraints.values.size(); ++c) {
    auto* fixed = edited.constraints.values[c].as<Constraint::Fixed>();
    if (fixed == nullptr || fixed->point != point) continue;
    fixed->x = to.x;
    fixed->y = to.y;
  }
  commit(std::move(next));
  return {};
}

// The removal is tried on a copied state; if remove_point refuses, the copy is dropped and nothing
// is committed.
Done Part::remove_hole_position(std::uint64_t id, std::uint64_t point) {
  const auto at = sketch_index(state, id);
  if (!at) return std::unexpected(at.error());
  State next = state;
  Sketch& edited = *next.features.edit(*at).kind.as<feature::FeatureKind::Sketch>()->sketch;
  if (!edited.remove_point(point))
    return std::unexpected("point " + std::to_string(point) + " is not a hole position");
  commit(std::move(next));
  return {};
}

// Takes the click in the sketch plane's coordinates and answers in the same. The candidates are
// the face's centre and the middles of its straight edges; the nearest wins if it is close enough,
// and otherwise the click comes back unchanged, which is not an error.
std::expected<Vec2, std::string> Part::hole_snap(std::uint64_t id, const feature::FaceRef& face, double u,
                                                 double v) const {
  const FeatureResult* sketch = built(results, id);
  if (sketch == nullptr || !sketch->plane) return std::unexpected(std::string(REBUILD_SKETCH));
  std::span<const cadkernel::topo::Solid> bodies;
  if (!results.empty() && results.back().bodies) bodies = *results.back().bodies;
  const auto found = refs::resolve_face(bodies, face);
  if (!found) return std::unexpected(found.error());
  const auto& body = bodies[found->body];
  const auto& loops = body.faces[found->index].loops;
  const Frame& plane = *sketch->plane;
  // Drops the height above the plane, so a face that lies off the sketch plane is compared as seen
  // along the plane's normal.
  const auto project = [&](Vec3 p) { return Vec2{plane.x.dot(p - plane.o), plane.y.dot(p - plane.o)}; };

  std::vector<Vec2> corners;
  for (const auto& loop : loops) {
    for (const auto& c : loop) {
      const auto& e = body.edges[c.edge];
      corners.push_back(project(body.vertices[e.v0]));
      corners.push_back(project(body.vertices[e.v1]));
    }
  }
  // The catch distance scales with the face: 3% of the widest gap between its projected corners. A
  // 40 by 30 rectangle is 50 across its diagonal and catches within 1.5.
  const double radius = 0.03 * hole_place::widest_apart(corners);

  const Vec2 click{u, v};
  const auto distance = [&](Vec2 p) { return std::hypot(p.x - click.x, p.y - click.y); };
  // The centre is the first candidate, and an edge middle has to be strictly nearer to replace it,
  // so a tie goes to the centre.
  Vec2 best = project(refs::face_centre(body, found->index));
  double nearest = distance(best);
  for (const auto& loop : loops) {
    for (const auto& c : loop) {
      const auto& e = body.edges[c.edge];
      if (e.curve.as<cadkernel::geom::curve::Curve::Line>() == nullptr) continue;
      // On a line, halfway between the end parameters is also halfway along the edge. Curved edges
      // are passed over above.
      const Vec2 middle = project(e.curve.eval((e.t0 + e.t1) / 2));
      if (const double d = distance(middle); d < nearest) {
        nearest = d;
        best = middle;
      }
    }
  }
  return nearest <= radius ? best : click;
}

// Turns a hole with clicked centres into one driven by a new sketch, and returns that sketch's id.
// The sketch is placed ahead of the hole in the feature list, because the hole reads the sketch's
// result. The hole keeps its feature id; only its kind is swapped.
std::expected<std::uint64_t, std::string> Part::hole_to_sketch(std::uint64_t id) {
  const auto at = state.find(id);
  const auto* hole = at ? state.features[*at].kind.as<feature::FeatureKind::Hole>() : nullptr;
  if (hole == nullptr) return std::unexpected(std::string("pick a hole with clicked positions"));
  // Centres, placement and index are taken out now because hole points into the state, which the
  // steps below change.
  Sketch positions;
  for (const Vec2 c : hole->centers) positions.add_point(c.x, c.y);
  const feature::Placement placement = hole->placement;
  const std::size_t hole_at = *at;
  return transaction([&](Part& part) -> std::expected<std::uint64_t, std::string> {
    const auto bar = part.state.rollback;
    // The rollback bar is moved to the hole's own index so that the new sketch goes in directly
    // before it.
    part.set_rollback(hole_at);
    const std::uint64_t sketch = part.add_sketch("Hole positions", std::move(positions), placement);
    if (!bar) {
      part.set_rollback(std::nullopt);
    } else {
      // The insertion pushes the hole and all after it one place down, so a bar behind the hole
      // moves too. With the hole at 4, a bar at 6 becomes 7, while a bar at 3 or 4 stays.
      part.set_rollback(*bar > hole_at ? *bar + 1 : *bar);
    }
    // The hole's index has changed, so it is looked up again by id; the index found before the
    // transaction now belongs to the sketch.
    const auto again = part.state.find(id);
    const auto* clicked = again ? part.state.features[*again].kind.as<feature::FeatureKind::Hole>() : nullptr;
    if (clicked == nullptr) return std::unexpected(no_feature_text(id));
    // Size, end and direction carry over. The centres and placement don't, as the sketch now
    // supplies them.
    feature::FeatureKind::SketchHole holes;
    holes.sketch = sketch;
    holes.spec = clicked->spec;
    holes.up_to = clicked->up_to;
    holes.reverse = clicked->reverse;
    State next = part.state;
    next.features.edit(*again).kind = std::move(holes);
    part.commit(std::move(next));
    return sketch;
  });
}

}  // namespace part

}  // namespace ombric_part
