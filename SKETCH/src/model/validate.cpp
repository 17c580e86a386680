// Well-formedness of the sketch document: side tables, groups, pictures, names, points, entities and
// constraints, checked in a fixed order so that one broken sketch always gives the same sentence.
#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <span>

#include "base/try.hpp"
#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/spline.hpp"
#include "ombric_sketch/text.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::model {

namespace {

using Check = std::expected<void, std::string>;

// Wraps the sentence as a std::string error, so a check can return it directly as its result.
std::unexpected<std::string> validate_refuse(const char* sentence) { return std::unexpected(std::string(sentence)); }

// Greater than 0 and less than infinity; NaN is neither.
bool positive_finite(double v) { return v > 0.0 && v < std::numeric_limits<double>::infinity(); }

// The geometry words of the kind rules. Once every entity's points are known to be present (inside
// `validate`, after the entity checks), a kind test alone answers whether the lookup would.
struct Lookups {
  const Sketch& s;
  // While false, the geometry tests below also have to establish that the points exist. validate
  // sets it only for its last pass, over the constraints.
  bool points_present = false;
  // Id -> position in the points', entities' or relations' list, where one of them holds the id there; ids it
  // does not answer for are searched.
  std::span<const std::uint32_t> table = {};

  // The table is shared by three lists, so its answer is only a hint and is confirmed against the
  // id in this map. If table[7] is 2 because of a constraint, but the third point has id 9, a
  // lookup of point 7 falls through to the search. Unused slots hold the largest uint32 value,
  // which fails the size test.
  template <class T>
  const T* find_in(const idmap::IdMap<T>& map, std::uint64_t id) const {
    if (id < table.size()) {
      const std::size_t at = table[id];
      if (at < map.ids.size() && map.ids[at] == id) return &map.values[at];
    }
    return map.get(id);
  }
  // Id 0 is the origin, which counts as present although it is not stored among the points.
  bool point(std::uint64_t id) const { return id == 0 || find_in(s.points, id) != nullptr; }
  bool entity(std::uint64_t id) const { return find_in(s.entities, id) != nullptr; }
  bool dimension(std::uint64_t id) const {
    const Constraint* c = find_in(s.constraints, id);
    return c != nullptr && c->is_dimension();
  }
  // True if the entity exists and is one of the listed kinds; the fold tries them in turn.
  template <class... Kinds>
  bool kind(std::uint64_t id) const {
    const Entity* e = find_in(s.entities, id);
    return e != nullptr && (std::holds_alternative<Kinds>(e->kind) || ...);
  }
  bool line(std::uint64_t id) const { return points_present ? kind<Entity::Line>(id) : s.line(id).has_value(); }
  bool round(std::uint64_t id) const {
    return points_present ? kind<Entity::Circle, Entity::Arc>(id) : s.round(id).has_value();
  }
  bool ellipse(std::uint64_t id) const {
    return points_present ? kind<Entity::Ellipse>(id) : s.ellipse(id).has_value();
  }
  // Whether `Sketch::spline` answers, without building the curve.
  bool spline(std::uint64_t id) const {
    const Entity* e = find_in(s.entities, id);
    const auto* sp = e != nullptr ? e->as<Entity::Spline>() : nullptr;
    if (sp == nullptr) return false;
    if (points_present) return true;
    // A single missing control point makes Sketch::spline answer nothing, so it has to give false
    // here too.
    for (const std::uint64_t p : sp->points)
      if (!point(p)) return false;
    return true;
  }
  // The same id twice is refused, so a line cannot be constrained against itself.
  bool two_lines(std::uint64_t a, std::uint64_t b) const { return a != b && line(a) && line(b); }
  bool two_rounds(std::uint64_t a, std::uint64_t b) const { return a != b && round(a) && round(b); }
};

// The kind rule of each constraint; true when it holds.
struct KindRule {
  // check_constraint visits these overloads after it has found all referenced points and entities,
  // so the rules test only kinds, distinct ids and values. std::visit needs an overload for each
  // kind, so a new constraint kind without a rule does not compile.
  Lookups l;
  using C = Constraint;

  bool operator()(const C::Coincident& k) const { return k.a != k.b; }
  bool operator()(const C::Horizontal& k) const { return l.line(k.line); }
  bool operator()(const C::Vertical& k) const { return l.line(k.line); }
  // Zero is refused as well as negative, infinite and NaN values, here and in the other distances
  // and sizes.
  bool operator()(const C::Distance& k) const { return k.a != k.b && positive_finite(k.value); }
  bool operator()(const C::HorizontalDistance& k) const { return k.a != k.b && positive_finite(k.value); }
  bool operator()(const C::VerticalDistance& k) const { return k.a != k.b && positive_finite(k.value); }
  bool operator()(const C::LineDistance& k) const { return l.two_lines(k.a, k.b) && positive_finite(k.value); }
  bool operator()(const C::PointLineDistance& k) const { return l.line(k.line) && positive_finite(k.value); }
  bool operator()(const C::PointRoundDistance& k) const { return positive_finite(k.value) && l.round(k.round); }
  bool operator()(const C::LineRoundDistance& k) const {
    return l.line(k.line) && l.round(k.round) && positive_finite(k.value);
  }
  bool operator()(const C::RoundRoundDistance& k) const { return l.two_rounds(k.a, k.b) && positive_finite(k.value); }
  // Each pair must be two different lines or two different rounds. A line paired with a circle
  // refuses the whole constraint, as does an empty list.
  bool operator()(const C::Offset& k) const {
    if (k.pairs.empty() || !positive_finite(k.value)) return false;
    for (const auto& [a, b] : k.pairs)
      if (!l.two_lines(a, b) && !l.two_rounds(a, b)) return false;
    return true;
  }
  bool operator()(const C::Length& k) const { return l.line(k.line) && positive_finite(k.value); }
  // Accepts an ellipse too, whereas Diameter takes only circles and arcs.
  bool operator()(const C::Radius& k) const {
    return (l.round(k.entity) || l.ellipse(k.entity)) && positive_finite(k.value);
  }
  bool operator()(const C::Diameter& k) const { return l.round(k.round) && positive_finite(k.value); }
  // Looks at the entity itself because round would let a full circle through.
  bool operator()(const C::ArcLength& k) const {
    const Entity* e = l.s.entities.get(k.arc);
    return e != nullptr && e->as<Entity::Arc>() != nullptr && positive_finite(k.value);
  }
  // Zero and negative angles are allowed, unlike distances; only infinities and NaN are refused.
  bool operator()(const C::Angle& k) const { return l.two_lines(k.a, k.b) && std::isfinite(k.value); }
  bool operator()(const C::Parallel& k) const { return l.two_lines(k.a, k.b); }
  bool operator()(const C::Perpendicular& k) const { return l.two_lines(k.a, k.b); }
  bool operator()(const C::Collinear& k) const { return l.two_lines(k.a, k.b); }
  // Both sides must be of like kind: two lines, two rounds or two ellipses. The ellipse case
  // spells out the test for distinct ids that the other two get from their helpers.
  bool operator()(const C::Equal& k) const {
    return l.two_lines(k.a, k.b) || l.two_rounds(k.a, k.b) || (k.a != k.b && l.ellipse(k.a) && l.ellipse(k.b));
  }
  // With a spline on either side, spline_contact decides. Otherwise at least one side must be
  // round, so two lines are refused.
  bool operator()(const C::Tangent& k) const {
    if (k.a == k.b) return false;
    if (l.spline(k.a) || l.spline(k.b)) return l.s.spline_contact(k.a, k.b).has_value();
    return (l.line(k.a) && l.round(k.b)) || (l.round(k.a) && l.line(k.b)) || (l.round(k.a) && l.round(k.b));
  }
  bool operator()(const C::InternalTangent& k) const { return l.two_rounds(k.a, k.b); }
  bool operator()(const C::Coradial& k) const { return l.two_rounds(k.a, k.b); }
  bool operator()(const C::Concentric& k) const { return l.two_rounds(k.a, k.b); }
  bool operator()(const C::EqualCurvature& k) const {
    return k.a != k.b && l.s.spline_contact(k.a, k.b).has_value();
  }
  bool operator()(const C::HorizontalPoints& k) const { return k.a != k.b; }
  bool operator()(const C::VerticalPoints& k) const { return k.a != k.b; }
  // The origin passes the reference check as a present point, so it has to be excluded here.
  bool operator()(const C::Fixed& k) const { return k.point != 0 && std::isfinite(k.x) && std::isfinite(k.y); }
  bool operator()(const C::OnLine& k) const { return l.line(k.line); }
  bool operator()(const C::OnCircle& k) const { return l.round(k.curve) || l.ellipse(k.curve); }
  bool operator()(const C::OnSpline& k) const { return l.spline(k.spline); }
  // The line test has to stand first: end_of dereferences the line without a check, and the short
  // circuit keeps other entities away from it. An end of the line cannot be its midpoint.
  bool operator()(const C::Midpoint& k) const { return l.line(k.line) && !end_of(k.line, k.point); }
  // Neither mirrored point may be an end of the axis; as in Midpoint, line comes before end_of.
  bool operator()(const C::Symmetric& k) const {
    return k.a != k.b && l.line(k.line) && !end_of(k.line, k.a) && !end_of(k.line, k.b);
  }
  bool operator()(const C::Translated& k) const { return k.a != k.b && l.line(k.line); }
  // All three ids must differ, so a point is never rotated about itself.
  bool operator()(const C::Rotated& k) const {
    return k.a != k.b && k.b != k.center && k.a != k.center && std::isfinite(k.angle);
  }
  // a and c may be the same point only if x exceeds ZERO_LENGTH. Ids 4, 5, 6 pass with any finite
  // x and y, while 4, 5, 4 also need that larger x.
  bool operator()(const C::Rigid& k) const {
    return k.a != k.b && k.b != k.c && std::isfinite(k.x) && std::isfinite(k.y) &&
           (k.a != k.c || k.x > tolerance::ZERO_LENGTH);
  }

  // Whether the point id is one of the two end point ids of the line entity.
  bool end_of(std::uint64_t line, std::uint64_t p) const {
    // Holds only for a line entity; the pointer is not tested.
    const auto* e = l.s.entities[line].as<Entity::Line>();
    return e->start == p || e->end == p;
  }
};

// The kind rule of each entity, its points being present.
struct EntityRule {
  // Compares ids, not positions: two different points at the same place pass.
  Check operator()(const Entity::Line& e) const {
    if (e.start == e.end) return validate_refuse("Line needs distinct endpoint IDs");
    return {};
  }
  Check operator()(const Entity::Circle& e) const {
    if (!positive_finite(e.radius)) return validate_refuse("Radius must be positive and finite");
    return {};
  }
  Check operator()(const Entity::Arc& e) const {
    if (e.center == e.start || e.center == e.end || e.start == e.end) return validate_refuse("Arc needs distinct point IDs");
    return {};
  }
  // Ids are not tested for repeats, since a closed spline holds its first point id again at the
  // end.
  Check operator()(const Entity::Spline& e) const {
    BASE_TRY(spline::validate_knots(e.degree, e.knots, e.points.size()));
    return spline::validate_weights(e.weights, e.points.size());
  }
  Check operator()(const Entity::Ellipse& e) const {
    bool ok = e.center != e.major && positive_finite(e.minor);
    // ends is optional. If set, its two points must differ from each other and from the center.
    if (e.ends) ok = ok && e.ends->first != e.ends->second && e.center != e.ends->first && e.center != e.ends->second;
    if (!ok) return validate_refuse("Ellipse needs distinct points and a positive minor axis");
    return {};
  }
  Check operator()(const Entity::Text& e) const { return text::validate(e.contours, e.angle, e.height); }
};

// Both limits are included: 3 and 128 members pass, 2 and 129 do not.
bool polygon_size(std::size_t members) { return members >= 3 && members <= 128; }

// Members and references must all exist before the rule of the group's kind is asked. Kinds
// without a rule of their own need nothing more.
bool group_ok(const Sketch& s, const group::Group& g) {
  const Lookups l{s};
  if (g.members.empty()) return false;
  for (const std::uint64_t m : g.members)
    if (!l.entity(m)) return false;
  for (const std::uint64_t r : g.references())
    if (!l.entity(r)) return false;
  const auto& kind = g.kind.kind;
  if (std::holds_alternative<group::GroupKind::Polygon>(kind)) return polygon_size(g.members.size());
  // The direction has to be a line entity and at least one source is needed.
  if (const auto* p = std::get_if<group::GroupKind::LinearPattern>(&kind)) {
    const Entity* d = s.entities.get(p->direction);
    return d != nullptr && d->as<Entity::Line>() != nullptr && !p->sources.empty();
  }
  // The center may be the origin, because point accepts id 0. The insertion of a Block is looked
  // up among the stored points instead.
  if (const auto* p = std::get_if<group::GroupKind::CircularPattern>(&kind))
    return l.point(p->center) && !p->sources.empty();
  if (const auto* p = std::get_if<group::GroupKind::Block>(&kind)) return s.points.contains(p->insertion);
  return true;
}

// `refs` is scratch space, kept by the caller across constraints.
Check check_constraint(const Lookups& l, const Constraint& constraint, std::vector<std::uint64_t>& refs) {
  constraint.point_refs_into(refs);
  for (const std::uint64_t p : refs)
    if (!l.point(p)) return validate_refuse("Constraint references missing geometry");
  constraint.entity_refs_into(refs);
  for (const std::uint64_t e : refs)
    if (!l.entity(e)) return validate_refuse("Constraint references missing geometry");
  if (!std::visit(KindRule{l}, constraint.kind))
    return std::unexpected("Invalid geometry or value for " + std::string(constraint.name()));
  return {};
}

}  // namespace

// Runs without a table and with points_present false, so it can judge a constraint that is not yet
// in a sketch that has not been validated.
std::expected<void, std::string> Sketch::validate_constraint(const Constraint& constraint) const {
  std::vector<std::uint64_t> refs;
  return check_constraint(Lookups{*this}, constraint, refs);
}

// Validation comes before the id is drawn, so a refused constraint changes nothing.
std::expected<std::uint64_t, std::string> Sketch::add_constraint(Constraint constraint) {
  BASE_TRY(validate_constraint(constraint));
  const std::uint64_t c = id();
  constraints.insert(c, std::move(constraint));
  return c;
}

std::expected<void, std::string> Sketch::validate_groups() const {
  for (const group::Group& g : groups.values)
    if (!group_ok(*this, g)) return validate_refuse("Group references missing or invalid geometry");
  return {};
}

std::expected<void, std::string> Sketch::validate() const {
  // Positions by id for the many lookups, when the ids are dense enough for a table.
  std::vector<std::uint32_t> table;
  {
    // The ids of each map are ascending, so the last one is its largest.
    std::uint64_t top = 0;
    for (const auto* ids : {&points.ids, &entities.ids, &constraints.ids})
      if (!ids->empty()) top = std::max(top, ids->back());
    const std::size_t count = points.size() + entities.size() + constraints.size();
    // Keeps the table in proportion to the sketch. With 100 items the limit is 1424: a largest id
    // of 1424 still gets a table, 1425 leaves it empty and find_in searches. The bound on count
    // keeps every position clear of the marker for unused slots.
    if (top <= 4 * count + 1024 && count < std::numeric_limits<std::uint32_t>::max() / 4) {
      // One slot more than the largest id, so that id can be an index itself.
      table.assign(top + 1, std::numeric_limits<std::uint32_t>::max());
      // If an id occurs in two lists, the later list wins the slot; find_in notices and searches
      // the other.
      for (const auto* ids : {&points.ids, &entities.ids, &constraints.ids})
        for (std::size_t i = 0; i < ids->size(); ++i) table[(*ids)[i]] = static_cast<std::uint32_t>(i);
    }
  }
  // Holds a view of the table, which must not be resized from here on.
  const Lookups l{*this, false, table};
  for (const std::uint64_t id : linked)
    if (!l.entity(id)) return validate_refuse("Linked flag references missing geometry");
  // Linked ids were checked just above, so this also proves that each lost entity exists.
  for (const std::uint64_t id : lost)
    if (!linked.contains(id)) return validate_refuse("Only linked geometry can be lost");
  if (points.contains(0) || entities.contains(0) || constraints.contains(0))
    return validate_refuse("ID zero is reserved for the immutable origin");
  for (const std::uint64_t id : construction)
    if (!l.entity(id)) return validate_refuse("Construction flag references missing geometry");
  for (const std::uint64_t id : conic_kinds.ids)
    if (!l.entity(id)) return validate_refuse("A conic's kind references missing geometry");
  {
    std::set<std::pair<std::string_view, std::uint64_t>> names;
    for (const auto& [id, name] : kept_names)
      if (!l.entity(id) || !names.emplace(name.noun, name.number).second)
        return validate_refuse("An entity's name references missing geometry or another's name");
  }
  for (const auto& [id, at] : dimension_positions)
    if (!at.is_finite() || !l.dimension(id))
      return validate_refuse("Dimension label references a missing dimension or has invalid coordinates");
  BASE_TRY(validate_groups());
  for (const std::uint64_t id : driven)
    if (!l.dimension(id)) return validate_refuse("Driven flag references a missing dimension");
  // Stricter than the driven check: being a dimension is not enough, so a radius is refused.
  for (const std::uint64_t id : ordinate) {
    const Constraint* c = constraints.get(id);
    if (c == nullptr || (c->as<Constraint::HorizontalDistance>() == nullptr &&
                         c->as<Constraint::VerticalDistance>() == nullptr))
      return validate_refuse("An ordinate dimension must be a horizontal or vertical distance");
  }
  for (const picture::Picture& p : pictures.values) BASE_TRY(p.validate());
  for (const auto& [id, along] : text_along) {
    const Entity* e = entities.get(id);
    if (e == nullptr || e->as<Entity::Text>() == nullptr || !l.line(along))
      return validate_refuse("Text alignment needs a text and a line");
  }
  // A driven dimension cannot keep a formula, which is why set_driven drops it. A text of exactly
  // MAX_EXPRESSION_BYTES still passes.
  for (const auto& [id, text] : expressions)
    if (driven.contains(id) || text.size() > MAX_EXPRESSION_BYTES || !l.dimension(id))
      return validate_refuse("Expression references a missing or driven dimension");
  BASE_TRY(validate_dimension_names());
  for (const Vec2& p : points.values)
    if (!p.is_finite()) return validate_refuse("Non-finite point");
  std::vector<std::uint64_t> refs;
  // An entity's points are looked up before its own rule runs, since EntityRule compares ids
  // without asking whether they exist.
  for (const Entity& e : entities.values) {
    e.points_into(refs);
    for (const std::uint64_t p : refs)
      if (!l.point(p)) return validate_refuse("Entity references missing point");
    BASE_TRY(std::visit(EntityRule{}, e.kind));
  }
  // The loop above has found every entity's points, so from here a kind test replaces the fuller
  // lookup. Moving the constraint pass ahead of that loop would break this.
  const Lookups trusted{*this, true, table};
  for (const Constraint& c : constraints.values) BASE_TRY(check_constraint(trusted, c, refs));
  return {};
}

}  // namespace ombric_sketch::model
