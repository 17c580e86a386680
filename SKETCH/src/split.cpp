// Cutting one curve in two: a line, arc, partial ellipse or spline at a pick, a circle or whole ellipse
// between two picks. The first piece keeps the entity's id; the pieces share the new point.
#include "ombric_sketch/split.hpp"

#include <algorithm>
#include <cmath>

#include "base/try.hpp"
#include "builders.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/spline.hpp"
#include "ombric_sketch/tolerance.hpp"
#include "profile/common.hpp"

namespace ombric_sketch::model {

namespace {

using split::SplitOutcome;
using Result = std::expected<SplitOutcome, std::string>;

// Lengths (and, for arcs, arc lengths) at or below this leave no piece.
constexpr double GAP = tolerance::ZERO_LENGTH;

using builders::refuse;

// The sketch is checked only after the edit, so its points may be missing here.
std::expected<Vec2, std::string> position(const Sketch& s, std::uint64_t id) {
  if (const auto p = s.point(id)) return *p;
  return refuse("Entity references missing point");
}

double angle_of(Vec2 v) { return std::atan2(v.y, v.x); }

// Linked geometry, then the lookup; the entity is copied since the working copy's tables change under it.
std::expected<Entity, std::string> prelude(const Sketch& s, std::uint64_t id) {
  if (s.linked.contains(id)) return refuse("Linked geometry is owned by the host");
  const Entity* e = s.entities.get(id);
  if (e == nullptr) return refuse("Unknown entity");
  return *e;
}

Result split_line(Sketch& w, std::uint64_t id, const Entity::Line& line, Vec2 q) {
  BASE_ASSIGN_OR_RETURN(const Vec2 a, position(w, line.start));
  BASE_ASSIGN_OR_RETURN(const Vec2 b, position(w, line.end));
  const Vec2 ab = b - a;
  const double s = (q - a).dot(ab) / ab.dot(ab);
  const Vec2 p = a + s * ab;
  if (!(p.distance(a) > GAP && p.distance(b) > GAP && s >= 0.0 && s <= 1.0))
    return refuse("Split point must lie inside the line");
  const std::uint64_t cut = w.add_point(p.x, p.y);
  w.entities.insert(id, Entity::Line{line.start, cut});
  const std::uint64_t second = w.id();
  w.entities.insert(second, Entity::Line{cut, line.end});
  // The far end now belongs to the second piece; holding it on the first keeps the two in line.
  BASE_TRY(w.add_constraint(Constraint::OnLine{line.end, id}));
  return SplitOutcome{{}, id, second, cut};
}

Result split_arc(Sketch& w, std::uint64_t id, const Entity::Arc& arc, Vec2 q) {
  BASE_ASSIGN_OR_RETURN(const Vec2 c, position(w, arc.center));
  BASE_ASSIGN_OR_RETURN(const Vec2 s, position(w, arc.start));
  BASE_ASSIGN_OR_RETURN(const Vec2 e, position(w, arc.end));
  const double r = s.distance(c);
  const double from = angle_of(s - c);
  const double sweep = profile::wrap_angle(angle_of(e - c) - from);
  const double a = profile::wrap_angle(angle_of(q - c) - from);
  if (!(r * a > GAP && a < sweep && r * (sweep - a) > GAP)) return refuse("Split point must lie inside the arc");
  const Vec2 p = c + (q - c) * r / (q - c).length();
  const std::uint64_t cut = w.add_point(p.x, p.y);
  w.entities.insert(id, Entity::Arc{arc.center, arc.start, cut});
  const std::uint64_t second = w.id();
  w.entities.insert(second, Entity::Arc{arc.center, cut, arc.end});
  return SplitOutcome{{}, id, second, cut};
}

Result split_elliptical_arc(Sketch& w, std::uint64_t id, const Entity& entity, Vec2 q) {
  const auto& el = *entity.as<Entity::Ellipse>();
  const auto [from_id, to_id] = *el.ends;
  const auto params = w.ellipse_of(entity);
  const auto range = w.ellipse_range(entity);
  if (!params || !range) return refuse("Entity references missing point");
  BASE_ASSIGN_OR_RETURN(const Vec2 start, position(w, from_id));
  BASE_ASSIGN_OR_RETURN(const Vec2 end, position(w, to_id));
  const auto [t0, t1] = *range;
  const double t = ellipse::parameter(params->center, params->axis, params->minor, q);
  const double tc = t0 + profile::wrap_angle(t - t0);
  const Vec2 p = ellipse::point_at(params->center, params->axis, params->minor, tc);
  if (!(tc < t1 && p.distance(start) > GAP && p.distance(end) > GAP))
    return refuse("Split point must lie inside the elliptical arc");
  const std::uint64_t cut = w.add_point(p.x, p.y);
  w.entities.insert(id, Entity::Ellipse{el.center, el.major, el.minor, std::pair{from_id, cut}});
  const std::uint64_t second = w.id();
  w.entities.insert(second, Entity::Ellipse{el.center, el.major, el.minor, std::pair{cut, to_id}});
  BASE_TRY(w.add_constraint(Constraint::Equal{id, second}));
  return SplitOutcome{{}, id, second, cut};
}

// New points for the interior control points of a piece, in order, between the given end ids.
std::vector<std::uint64_t> piece_points(Sketch& w, std::uint64_t first, const std::vector<Vec2>& control,
                                        std::uint64_t last) {
  std::vector<std::uint64_t> ids{first};
  for (std::size_t i = 1; i + 1 < control.size(); ++i) ids.push_back(w.add_point(control[i].x, control[i].y));
  ids.push_back(last);
  return ids;
}

bool collapsed(const spline::BSplineN<Vec2>& piece) {
  const Vec2 first = piece.control_points.front();
  return std::ranges::all_of(piece.control_points, [&](Vec2 p) { return !(p.distance(first) > GAP); });
}

Result split_spline(Sketch& w, std::uint64_t id, const Entity::Spline& sp, Vec2 q) {
  auto curve = w.spline_curve(Entity{sp});
  if (!curve) return refuse("Entity references missing point");
  // The stored knots and weights are unchecked until the edit is validated; the curve needs them sound.
  BASE_TRY(spline::validate_knots(sp.degree, sp.knots, sp.points.size()));
  BASE_TRY(spline::validate_weights(sp.weights, sp.points.size()));
  BASE_ASSIGN_OR_RETURN(const auto pieces, curve->split(curve->closest_parameter(q)));
  const auto& [left, right] = pieces;
  // A pick past an end finds a parameter a rounding step inside the domain, which leaves a piece
  // collapsed to a point; that cut is no more inside than the end itself.
  if (collapsed(left) || collapsed(right)) return refuse("Spline split parameter must lie inside the domain");
  const Vec2 p = left.control_points.back();
  const std::uint64_t cut = w.add_point(p.x, p.y);
  auto first_points = piece_points(w, sp.points.front(), left.control_points, cut);
  auto second_points = piece_points(w, cut, right.control_points, sp.points.back());
  w.entities.insert(id, Entity::Spline{left.knots, std::move(first_points), left.weights, sp.degree});
  const std::uint64_t second = w.id();
  w.entities.insert(second, Entity::Spline{right.knots, std::move(second_points), right.weights, sp.degree});
  // The old interior control points go unless other geometry still uses them; their relations go in the
  // clean-up and are reported there.
  std::vector<std::uint64_t> interior(sp.points.begin() + 1, sp.points.end() - 1), refs;
  for (const auto& [eid, e] : w.entities) {
    e.points_into(refs);
    std::erase_if(interior, [&](std::uint64_t p_id) { return std::ranges::find(refs, p_id) != refs.end(); });
  }
  w.points.retain([&](std::uint64_t p_id, const Vec2&) { return std::ranges::find(interior, p_id) == interior.end(); });
  return SplitOutcome{{}, id, second, cut};
}

// Relations that cannot follow the first piece: lengths, midpoints and translations of the entity, line
// equalities, and anything on a point that is gone.
bool stale(const Sketch& w, std::uint64_t id, bool is_line, const Constraint& c, std::vector<std::uint64_t>& refs) {
  c.entity_refs_into(refs);
  if (std::ranges::find(refs, id) != refs.end()) {
    if (c.as<Constraint::Length>() || c.as<Constraint::Midpoint>() || c.as<Constraint::Translated>()) return true;
    if (c.as<Constraint::Equal>() && is_line) return true;
  }
  c.point_refs_into(refs);
  return std::ranges::any_of(refs, [&](std::uint64_t p) { return p != 0 && !w.points.contains(p); });
}

}  // namespace

Result Sketch::split(std::uint64_t id, Vec2 pick) {
  BASE_ASSIGN_OR_RETURN(const Entity entity, prelude(*this, id));
  Sketch w = *this;
  Result cut = refuse("Text cannot be split");
  if (const auto* l = entity.as<Entity::Line>()) {
    cut = split_line(w, id, *l, pick);
  } else if (const auto* a = entity.as<Entity::Arc>()) {
    cut = split_arc(w, id, *a, pick);
  } else if (const auto* el = entity.as<Entity::Ellipse>()) {
    if (!el->ends) return refuse("Split an ellipse at two points (trim it instead)");
    cut = split_elliptical_arc(w, id, entity, pick);
  } else if (const auto* sp = entity.as<Entity::Spline>()) {
    cut = split_spline(w, id, *sp, pick);
  } else if (entity.as<Entity::Circle>() != nullptr) {
    return refuse("Split a circle at two points (split_closed)");
  }
  if (!cut) return cut;
  if (construction.contains(id)) w.construction.insert(cut->second);

  const bool is_line = entity.as<Entity::Line>() != nullptr;
  std::vector<std::uint64_t> gone, refs;
  for (const auto& [cid, c] : w.constraints)
    if (stale(w, id, is_line, c, refs)) gone.push_back(cid);
  for (const std::uint64_t cid : gone) w.remove_constraint(cid);
  cut->removed = std::move(gone);

  BASE_TRY(w.validate());
  *this = std::move(w);
  return cut;
}

Result Sketch::split_closed(std::uint64_t id, Vec2 first, Vec2 second) {
  BASE_ASSIGN_OR_RETURN(const Entity entity, prelude(*this, id));
  Sketch w = *this;
  Vec2 p1, p2;
  Entity piece1 = entity, piece2 = entity;
  if (const auto* c = entity.as<Entity::Circle>()) {
    BASE_ASSIGN_OR_RETURN(const Vec2 centre, position(w, c->center));
    p1 = centre + (first - centre) * c->radius / (first - centre).length();
    p2 = centre + (second - centre) * c->radius / (second - centre).length();
    if (!p1.is_finite() || !p2.is_finite() || !(p1.distance(p2) > GAP))
      return refuse("Split a circle at two distinct points");
  } else if (const auto* el = entity.as<Entity::Ellipse>(); el != nullptr && !el->ends) {
    const auto params = w.ellipse_of(entity);
    if (!params) return refuse("Entity references missing point");
    const Vec2 m = params->axis;
    const double a = m.length(), b = params->minor;
    const Vec2 across{-m.y, m.x};
    const auto on_ellipse = [&](Vec2 q) {
      const double x = (q - params->center).dot(m) / a;
      const double y = (q - params->center).dot(across) / a;
      const double t = profile::wrap_angle(std::atan2(y / b, x / a));
      return params->center + std::cos(t) * m + std::sin(t) * (b / a) * across;
    };
    p1 = on_ellipse(first);
    p2 = on_ellipse(second);
    // Picks that are not finite give no distinct points either.
    if (!(p1.distance(p2) > GAP)) return refuse("Split an ellipse at two distinct points");
  } else {
    return refuse("Split at two points needs a circle or a full ellipse");
  }
  const std::uint64_t a = w.add_point(p1.x, p1.y);
  const std::uint64_t b = w.add_point(p2.x, p2.y);
  if (const auto* c = entity.as<Entity::Circle>()) {
    piece1 = Entity::Arc{c->center, a, b};
    piece2 = Entity::Arc{c->center, b, a};
  } else {
    const auto& el = *entity.as<Entity::Ellipse>();
    piece1 = Entity::Ellipse{el.center, el.major, el.minor, std::pair{a, b}};
    piece2 = Entity::Ellipse{el.center, el.major, el.minor, std::pair{b, a}};
  }
  w.entities.insert(id, std::move(piece1));
  const std::uint64_t other = w.id();
  w.entities.insert(other, std::move(piece2));
  if (construction.contains(id)) w.construction.insert(other);
  BASE_TRY(w.add_constraint(Constraint::Equal{id, other}));
  BASE_TRY(w.validate());
  *this = std::move(w);
  return SplitOutcome{{}, id, other, a};
}

}  // namespace ombric_sketch::model
