// Editing 3D sketch curves: bending sharp corners, splitting, trimming and extending.
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include "ombric_sketch/sketch3d/model.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch3d/refs.hpp"
#include "sketch3d/unit3.hpp"

namespace ombric_sketch::sketch3d::model {

namespace {

// Edits the curves of a 3D sketch in ways that leave it untouched on refusal. Splitting and
// trimming change a copy that replaces the sketch only on success, while bending works in place,
// settles its geometry before the first change and puts back what it touched if a later step is
// refused. Trimming is built on splitting: it cuts the curve at the crossings around the pick and
// removes the piece between them. Extending moves one stored end point after its checks pass. The
// band below is in curve parameter, 0 to 1, and keeps cuts off the very ends.
constexpr double END_BAND = 1e-6;

bool is_line3(const Sketch3& s, std::uint64_t id) {
  const Entity3* e = s.entities.get(id);
  return e != nullptr && std::holds_alternative<Entity3::Line>(e->kind);
}

bool uses_point3(const Entity3& e, std::uint64_t p) {
  return any_point_of(e, [p](std::uint64_t q) { return q == p; });
}

// The direction from a to b, when it has one.
std::optional<Vec3> direction3(Vec3 a, Vec3 b) {
  // unit3 answers with the zero vector when the points give no direction, which is what the next
  // test catches.
  const Vec3 d = unit3(b - a);
  if (d == Vec3{}) return std::nullopt;
  return d;
}

// The non-construction lines with an end at the point, ascending.
std::vector<std::uint64_t> lines_at3(const Sketch3& s, std::uint64_t p) {
  std::vector<std::uint64_t> out;
  for (const auto& [id, e] : s.entities) {
    const auto* l = std::get_if<Entity3::Line>(&e.kind);
    // A line with both ends on the point is listed once, so the size of the result counts lines,
    // not ends.
    if (l != nullptr && !s.construction.contains(id) && (l->start == p || l->end == p)) out.push_back(id);
  }
  return out;
}

// Runs the edit on a copy and keeps it only when it succeeds.
template <class Edit>
auto on_copy3(Sketch3& s, Edit&& edit) {
  // The edits may add points or rewrite an entity before they find a reason to refuse, so a failed
  // one is dropped along with its copy.
  Sketch3 work = s;
  auto out = edit(work);
  if (out) s = std::move(work);
  return out;
}

// Cuts the curve at its nearest point to the given position. The old id keeps the part from the
// start to the cut, a new entity takes the part from the cut to the far end, and both share the
// new point. Refusals can come after changes, so callers run this through on_copy3.
std::expected<Sketch3::Split, std::string> split_in(Sketch3& s, std::uint64_t id, Vec3 at) {
  if (s.is_linked(id)) return std::unexpected("Linked geometry cannot be split; unlink it first");
  const auto curve = s.curve(id);
  if (!curve) return std::unexpected("No such curve");
  const double t = curve->closest_parameter(at);
  // Written as a negated test so that a NaN parameter is refused too.
  if (!(t > END_BAND && t < 1.0 - END_BAND)) return std::unexpected("Split inside the curve, not at an end");

  // A copy, because the stored entity is rewritten below while the old ends and spline points are
  // still needed.
  const Entity3 entity = s.entities[id];
  const std::uint64_t far = entity.ends().second;
  // Huge coordinates can overflow on the way; the model holds finite points only.
  const Vec3 split_at = curve->at(t);
  if (!finite3(split_at)) return std::unexpected("Non-finite point");
  const std::uint64_t n = s.add_point(split_at);
  std::optional<Entity3> piece;
  if (std::holds_alternative<Entity3::Line>(entity.kind)) {
    piece = Entity3{Entity3::Line{n, far}};
    std::get<Entity3::Line>(s.entities.get_mut(id)->kind).end = n;
  } else if (const auto* arc = std::get_if<Entity3::Arc>(&entity.kind)) {
    // Both parts keep the centre and normal, so they stay on one circle and run the same way
    // round.
    piece = Entity3{Entity3::Arc{arc->centre, n, far, arc->normal}};
    std::get<Entity3::Arc>(s.entities.get_mut(id)->kind).end = n;
  } else {
    const auto& stored = std::get<Entity3::Spline>(entity.kind);
    auto b = s.spline(id);
    // The knot counting and slicing below index by degree and control point count, so inconsistent
    // data has to stop here.
    if (!b || b->knots.empty() || stored.points.size() < 2 ||
        !spline::validate_knots(b->degree, b->knots, b->control_points.size()) ||
        !spline::validate_weights(b->weights, b->control_points.size()))
      return std::unexpected("No such spline");
    const double first = b->knots.front(), last = b->knots.back();
    // Maps 0 to 1 onto the knot range: with knots from 2 to 6, t = 0.25 gives u = 3.
    const double u = first + t * (last - first);
    // A cut close to an end can round onto the first or last knot even though t passed the band
    // test.
    if (!(first < u && u < last)) return std::unexpected("Spline split parameter must lie inside the domain");
    // Repeating u until it occurs p + 1 times separates the spline into two independent ones at u.
    // A cubic with knots 0,0,0,0,1,1,1,1 cut at 0.5 ends up with 12 knots and 8 control points,
    // and i = 4: the left part takes knots 0 to 7 and points 0 to 3, the right part knots 4 to 11
    // and points 4 to 7.
    const std::size_t p = b->degree;
    while (static_cast<std::size_t>(std::count(b->knots.begin(), b->knots.end(), u)) < p + 1) b->insert_knot(u);
    const auto i = static_cast<std::size_t>(std::find(b->knots.begin(), b->knots.end(), u) - b->knots.begin());
    const std::size_t count = b->control_points.size();
    for (const Vec3& q : b->control_points) {
      if (!finite3(q)) return std::unexpected("Non-finite point");
    }
    const auto slice = [](const auto& v, std::size_t from, std::size_t to) {
      return std::decay_t<decltype(v)>(v.begin() + static_cast<std::ptrdiff_t>(from),
                                      v.begin() + static_cast<std::ptrdiff_t>(to));
    };
    Entity3::Spline left{slice(b->knots, 0, i + p + 1), {}, {}, p};
    Entity3::Spline right{slice(b->knots, i, b->knots.size()), {}, {}, p};
    if (!b->weights.empty()) {
      left.weights = slice(b->weights, 0, i);
      right.weights = slice(b->weights, i, count);
    }
    // The outer ends reuse the stored point ids, so neighbours joined there stay joined. Control
    // points i - 1 and i both lie at the cut, and the single point n stands for the two of them.
    left.points.push_back(stored.points.front());
    for (std::size_t k = 1; k + 1 < i; ++k) left.points.push_back(s.add_point(b->control_points[k]));
    left.points.push_back(n);
    right.points.push_back(n);
    for (std::size_t k = i + 1; k + 1 < count; ++k) right.points.push_back(s.add_point(b->control_points[k]));
    right.points.push_back(stored.points.back());
    s.entities.get_mut(id)->kind = std::move(left);
    // The old interior points go only once the entity has stopped referring to them; its first and
    // last points live on in the two parts.
    for (std::size_t k = 1; k + 1 < stored.points.size(); ++k) s.remove_point(stored.points[k]);
    piece = Entity3{std::move(right)};
  }

  const auto added = s.add_entity(std::move(*piece));
  if (!added) return std::unexpected(added.error());
  const std::uint64_t fresh = *added;
  if (s.construction.contains(id)) s.construction.insert(fresh);

  // Sizes and pairings of the whole curve no longer hold for a part of it.
  s.constraints.retain([&](std::uint64_t, const Constraint3& c) {
    // A length of 10 on a line cut at 4 fits neither the part of 4 nor the part of 6.
    if (const auto* k = std::get_if<Constraint3::Length>(&c.kind)) return k->line != id;
    if (const auto* k = std::get_if<Constraint3::Equal>(&c.kind)) return k->a != id && k->b != id;
    if (const auto* k = std::get_if<Constraint3::Midpoint>(&c.kind)) return k->line != id;
    return true;
  });
  const auto swap_in = [&](std::uint64_t ref) { return ref == id ? fresh : ref; };
  // An end at the far point, or joined to it by a coincident relation.
  const auto ends_at_far = [&](std::uint64_t other) { return s.partner_end(other, far).has_value(); };
  // Collected first and inserted after the loop, since inserting would change the container being
  // walked.
  std::vector<Constraint3> copies;
  for (auto [cid, c] : s.constraints) {
    std::visit(
        [&](auto& k) {
          using K = std::decay_t<decltype(k)>;
          if constexpr (std::is_same_v<K, Constraint3::Along>) {
            if (k.line == id) copies.push_back(Constraint3::Along{fresh, k.axis});
          } else if constexpr (std::is_same_v<K, Constraint3::Radius>) {
            if (k.arc == id) copies.push_back(Constraint3::Radius{fresh, k.value});
          } else if constexpr (std::is_same_v<K, Constraint3::Parallel> ||
                               std::is_same_v<K, Constraint3::Perpendicular>) {
            // The old id keeps its own relation, and the copy names the new piece in its place
            // with the partner unchanged.
            if (k.a == id || k.b == id) copies.push_back(K{swap_in(k.a), swap_in(k.b)});
          } else if constexpr (std::is_same_v<K, Constraint3::CurveOnPlane>) {
            if (k.curve == id) copies.push_back(K{fresh, k.plane});
          } else if constexpr (std::is_same_v<K, Constraint3::ParallelPlane> ||
                               std::is_same_v<K, Constraint3::PerpendicularPlane>) {
            if (k.line == id) copies.push_back(K{fresh, k.plane});
          } else if constexpr (std::is_same_v<K, Constraint3::Tangent> ||
                               std::is_same_v<K, Constraint3::EqualCurvature>) {
            // The pairing sat at the far end, which now belongs to the new piece.
            if (k.a == id && k.b != id && ends_at_far(k.b)) k.a = fresh;
            else if (k.b == id && k.a != id && ends_at_far(k.a)) k.b = fresh;
          }
        },
        c.kind);
  }
  for (auto& c : copies) {
    // One refused copy fails the whole split, so no piece is left without a relation that the
    // whole curve had.
    if (auto ok = s.validate_constraint(c); !ok) return std::unexpected(std::move(ok.error()));
    s.constraints.insert(s.id(), std::move(c));
  }
  return Sketch3::Split{fresh, n};
}

// Removes the stretch of the curve around the pick, bounded by the nearest crossings with other
// curves on either side. Without any crossing the whole curve goes; with one on a single side,
// everything from there to the end on the pick's side goes.
std::expected<void, std::string> trim_in(Sketch3& s, std::uint64_t id, Vec3 pick) {
  if (s.is_linked(id)) return std::unexpected("Linked geometry cannot be trimmed; unlink it first");
  const auto curve = s.curve(id);
  if (!curve) return std::unexpected("No such curve");
  const double t = curve->closest_parameter(pick);
  std::vector<double> cuts;
  for (const auto& [other, e] : s.entities) {
    // Crossings of the curve with itself do not count as cuts. Construction curves are not
    // filtered out, so they do cut.
    if (other == id) continue;
    const auto c = s.curve(other);
    if (!c) continue;
    for (const double u : curve->intersections(*c)) {
      // split_in would refuse a cut this close to an end.
      if (u > END_BAND && u < 1.0 - END_BAND) cuts.push_back(u);
    }
  }
  std::sort(cuts.begin(), cuts.end());
  std::vector<double> kept;
  for (const double u : cuts) {
    // Curves meeting at one place give nearly equal parameters: 0.3, 0.3000005 and 0.7 become 0.3
    // and 0.7. Without the merge, the sliver between the first two could be taken for the stretch
    // to trim.
    if (kept.empty() || u - kept.back() > END_BAND) kept.push_back(u);
  }
  std::optional<double> lo, hi;
  // The cuts ascend, so lo ends as the last one below the pick and hi stays the first one above.
  // Cuts 0.2, 0.5, 0.8 with the pick at 0.6 give lo = 0.5 and hi = 0.8.
  for (const double u : kept) {
    if (u < t) lo = u;
    if (u > t && !hi) hi = u;
  }
  const auto remove = [&](std::uint64_t e) { s.remove_entities(std::span<const std::uint64_t>(&e, 1)); };
  if (!lo && !hi) {
    remove(id);
    return {};
  }
  if (lo && !hi) {
    const auto cut = split_in(s, id, curve->at(*lo));
    if (!cut) return std::unexpected(cut.error());
    remove(cut->piece);
    return {};
  }
  // The upper cut comes first, since it leaves the old id with the part from the start to hi,
  // where the lower cut also lies.
  const auto upper = split_in(s, id, curve->at(*hi));
  if (!upper) return std::unexpected(upper.error());
  if (!lo) {
    remove(id);
    return {};
  }
  // The lower cut is passed as a position and split_in finds its parameter afresh, so it does not
  // matter that the curve is now shorter. The piece returned is the stretch from lo to hi.
  const auto middle = split_in(s, id, curve->at(*lo));
  if (!middle) return std::unexpected(middle.error());
  remove(middle->piece);
  return {};
}

}  // namespace

// Replaces the corner of two lines by an arc tangent to both and returns the arc's id. The lines
// are shortened to the tangent points, and the corner point stays in the model as the virtual
// sharp.
std::expected<std::uint64_t, std::string> Sketch3::bend_corner_in(std::uint64_t corner, double radius,
                                                                   double unit) {
  if (!(radius > 0.0 && radius < std::numeric_limits<double>::infinity()))
    return std::unexpected("The bend radius must be positive");
  const auto lines = lines_at3(*this, corner);
  if (lines.size() != 2) return std::unexpected("A bend needs exactly two lines meeting at the corner");
  std::size_t users = 0;
  // The two lines account for two users, so anything more, a construction line included, refuses
  // the bend.
  for (const auto& [id, e] : entities) users += uses_point3(e, corner) ? 1 : 0;
  if (corner == 0 || users != 2) return std::unexpected("Other geometry uses the corner point; bend a free corner");
  const auto at = point(corner);
  if (!at) return std::unexpected("Missing corner");
  const Vec3 p = *at;

  std::array<std::uint64_t, 2> far{};
  std::array<Vec3, 2> u{}, far_at{};
  for (std::size_t k = 0; k < 2; ++k) {
    const auto& l = std::get<Entity3::Line>(entities[lines[k]].kind);
    // A line with both ends on the corner yields the corner itself here and is refused for having
    // no length.
    far[k] = l.start != corner ? l.start : l.end;
    const auto f = point(far[k]);
    const auto d = f ? direction3(p, *f) : std::nullopt;
    if (!d) return std::unexpected("A line at the corner has no length");
    far_at[k] = *f;
    u[k] = *d;
  }
  // Rounding can push the dot product of two unit vectors just past 1, where acos gives NaN.
  const double theta = std::acos(std::clamp(u[0].dot(u[1]), -1.0, 1.0));
  const double s = std::sin(theta / 2.0);
  const double tan_half = std::tan(theta / 2.0);
  // A vanishing sine means the lines fold back on each other; a huge tangent means they run
  // straight on.
  if (s <= 1e-12 || tan_half >= 1e12) return std::unexpected("The lines are collinear: there is no corner to bend");
  const double reach = radius / tan_half;
  if (!(reach < norm3(far_at[0] - p) && reach < norm3(far_at[1] - p)))
    return std::unexpected("The lines are too short for a " + value::length_label(radius, unit) + " bend");

  // The arc's frame first, so that no refusal comes after a change.
  const Vec3 t1 = p + u[0] * reach, t2 = p + u[1] * reach;
  const auto bisector = (u[0] + u[1]).normalized();
  if (!bisector) return std::unexpected("No corner");
  const Vec3 centre = p + *bisector * (radius / s);
  // By the right-hand rule the turn from t1 to t2 about this normal is the shorter one, which is
  // the side the bend needs.
  const auto normal = (t1 - centre).cross(t2 - centre).normalized();
  if (!normal) return std::unexpected("No corner");

  // What the changes touch, to put back should the model refuse a part of the bend.
  const std::uint64_t watermark = next_id;
  const std::array<Entity3, 2> lines_before{entities[lines[0]], entities[lines[1]]};
  std::vector<std::pair<std::uint64_t, Constraint3>> lengths_before;
  std::vector<std::uint64_t> made;
  const auto undo = [&](std::string why) -> std::expected<std::uint64_t, std::string> {
    // The list mixes point, entity and constraint ids, so each is looked for in all three stores.
    for (const std::uint64_t id : made) {
      erase_id3(points, id);
      erase_id3(entities, id);
      erase_id3(constraints, id);
    }
    for (std::size_t k = 0; k < 2; ++k) *entities.get_mut(lines[k]) = lines_before[k];
    for (auto& [id, c] : lengths_before) *constraints.get_mut(id) = std::move(c);
    next_id = watermark;
    return std::unexpected(std::move(why));
  };

  // A length on a bent line keeps measuring to the virtual sharp.
  for (auto [cid, c] : constraints) {
    const auto* len = std::get_if<Constraint3::Length>(&c.kind);
    if (len == nullptr) continue;
    for (std::size_t k = 0; k < 2; ++k) {
      if (len->line == lines[k]) {
        lengths_before.emplace_back(cid, c);
        // A line of 30 shortened by 5 keeps 30 between its far end and the corner point, although
        // the line itself is now 25.
        c.kind = Constraint3::Distance{far[k], corner, len->value};
        break;
      }
    }
  }
  const std::array<std::uint64_t, 2> tangent_points{add_point(t1), add_point(t2)};
  made.assign(tangent_points.begin(), tangent_points.end());
  // The corner point is left in place for the Distance and Sharp relations that name it.
  for (std::size_t k = 0; k < 2; ++k) {
    auto& l = std::get<Entity3::Line>(entities.get_mut(lines[k])->kind);
    if (l.start == corner) l.start = tangent_points[k];
    if (l.end == corner) l.end = tangent_points[k];
  }
  const std::uint64_t c = add_point(centre);
  made.push_back(c);
  const auto arc = add_entity(Entity3::Arc{c, tangent_points[0], tangent_points[1], *normal});
  if (!arc) return undo(arc.error());
  made.push_back(*arc);
  for (Constraint3 r : {Constraint3{Constraint3::Tangent{lines[0], *arc}}, Constraint3{Constraint3::Tangent{*arc, lines[1]}},
                        Constraint3{Constraint3::Radius{*arc, radius}},
                        Constraint3{Constraint3::Sharp{corner, lines[0], lines[1]}}}) {
    const auto added = add_constraint(std::move(r));
    if (!added) return undo(added.error());
    made.push_back(*added);
  }
  return arc;
}

Sketch3::Bends Sketch3::bend_all_corners_in(double radius, double unit) {
  std::vector<std::uint64_t> corners;
  // The corners are gathered first because each bend adds points to the store walked here.
  for (const auto& [id, at] : points) {
    if (lines_at3(*this, id).size() == 2) corners.push_back(id);
  }
  Bends out;
  // A refused bend leaves the sketch as it was.
  for (const std::uint64_t corner : corners) {
    // Each bend sees the lines as earlier ones left them: on a line of 10, two bends that each
    // need 6 get only the first, as 4 remains for the second.
    auto arc = bend_corner_in(corner, radius, unit);
    if (arc) {
      out.arcs.push_back(*arc);
    } else if (arc.error().find("collinear") == std::string::npos) {
      // Straight joints are skipped silently. They are recognised by the word collinear in the
      // message, so bend_corner_in has to keep that word.
      out.refusals.push_back(std::move(arc.error()));
    }
  }
  return out;
}

std::expected<Sketch3::Split, std::string> Sketch3::split_curve(std::uint64_t entity, Vec3 at) {
  return on_copy3(*this, [&](Sketch3& s) { return split_in(s, entity, at); });
}

std::expected<void, std::string> Sketch3::trim_curve(std::uint64_t entity, Vec3 pick) {
  return on_copy3(*this, [&](Sketch3& s) { return trim_in(s, entity, pick); });
}

// Casts a ray from the chosen end away from the line and moves that end's point to the first curve
// it meets, returning the new position.
std::expected<Vec3, std::string> Sketch3::extend_line(std::uint64_t id, std::uint64_t end) {
  const auto ends = is_line3(*this, id) ? line(id) : std::nullopt;
  if (!ends) return std::unexpected("Extend needs a line");
  const auto& l = std::get<Entity3::Line>(entities[id].kind);
  if (end != l.start && end != l.end) return std::unexpected("Pick an end of the line");
  bool joined = is_linked(id);
  // The end is moved by changing its stored point, which would drag along any other entity using
  // it.
  for (const auto& [other, e] : entities) joined = joined || (other != id && uses_point3(e, end));
  if (joined) return std::unexpected("That end is joined to other geometry");

  const bool at_end = end == l.end;
  const Vec3 origin = at_end ? ends->second : ends->first;
  const Vec3 d = unit3(at_end ? ends->second - ends->first : ends->first - ends->second);
  double farthest = 0.0;
  for (const auto& [pid, q] : points) farthest = std::max(farthest, norm3(q - origin));
  // With the farthest point 40 away the ray is 81 long; the added 1 keeps it from having no length
  // when all points coincide.
  const double reach = points.empty() ? 1.0 : 2.0 * farthest + 1.0;
  const path::Curve3 ray{path::Curve3::Line{origin, origin + d * reach}};
  std::optional<double> hit;
  for (const auto& [other, e] : entities) {
    if (other == id) continue;
    const auto c = curve(other);
    if (!c) continue;
    for (const double s : ray.intersections(*c)) {
      // Hits are fractions of the ray, so they are scaled to a distance before testing. Curves
      // already touching the end are passed over, and the nearest remaining hit wins.
      if (reach * s > 1e-6 && (!hit || s < *hit)) hit = s;
    }
  }
  if (!hit) return std::unexpected("Nothing to extend to");
  const Vec3 moved = ray.at(*hit);
  if (Vec3* stored = points.get_mut(end)) *stored = moved;
  return moved;
}

}  // namespace ombric_sketch::sketch3d::model
