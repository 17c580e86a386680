// Linear and circular patterns of sketch geometry, and the entity copying with point mappers that
// patterns, mirrors and transformed copies share.
#include "ombric_sketch/pattern.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "base/panic.hpp"
#include "base/try.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/tolerance.hpp"

namespace ombric_sketch::pattern {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// Lists copies in instance order. The source geometry is not among them, because instances are
// counted from the first copy.
std::vector<std::uint64_t> Instances::members() const {
  std::vector<std::uint64_t> out;
  for (const auto& instance : instances) out.insert(out.end(), instance.begin(), instance.end());
  return out;
}

std::string count_refusal() { return fmt::format("A pattern needs {} to {} instances", MIN_INSTANCES, MAX_INSTANCES); }

// The offset is j whole steps from the source, not one step from the previous copy, so rounding
// does not build up: a step of (10, 0) gives (20, 0) for j = 2. The mapper keeps views of both id
// lists, which must outlive it. A direction that is not a line is a caller's mistake and panics.
PointMapper PointMapper::linear(const Sketch& sketch, std::uint64_t direction, std::size_t j,
                                std::span<const std::uint64_t> sources, std::span<const std::uint64_t> previous) {
  const auto* line = sketch.entities[direction].as<Entity::Line>();
  const auto ends = sketch.line(direction);
  if (line == nullptr || !ends) base::panic("a linear pattern's direction is a line");
  const Vec2 step = ends->second - ends->first;
  return {LinearStep{direction, line->start, line->end, j, step * static_cast<double>(j), sources, previous}, {}, {}};
}

PointMapper PointMapper::circular(const Sketch& sketch, std::uint64_t center, std::size_t j, std::size_t count,
                                  std::span<const std::uint64_t> sources, std::span<const std::uint64_t> previous) {
  const auto at = sketch.point(center);
  if (!at) base::panic("a circular pattern's centre is a point");
  // count includes the source, so four instances stand 90 degrees apart. The single step goes into
  // the relations, while the full turn of j steps places the points.
  const double step = 2.0 * std::numbers::pi / static_cast<double>(count);
  const double turn = static_cast<double>(j) * step;
  return {CircularStep{center, *at, step, std::cos(turn), std::sin(turn), sources, previous}, {}, {}};
}

// Gives nothing when the id is unknown, is not a line, or names a line too short to define an
// axis. Storing the unit direction keeps the later reflection free of divisions.
std::optional<PointMapper> PointMapper::mirror(const Sketch& sketch, std::uint64_t line) {
  const Entity* e = sketch.entities.get(line);
  const auto* l = e != nullptr ? e->as<Entity::Line>() : nullptr;
  const auto ends = sketch.line(line);
  if (l == nullptr || !ends) return std::nullopt;
  const Vec2 d = ends->second - ends->first;
  const double length = d.length();
  // A line without length has no direction to reflect across.
  if (!(length > tolerance::ZERO_LENGTH) || !std::isfinite(length)) return std::nullopt;
  return PointMapper{Mirror{line, l->start, l->end, ends->first, d / length}, {}, {}};
}

// Points are turned and scaled about the centre and then moved by the translation. The rule
// creates no relations, so the copies are independent of their sources.
PointMapper PointMapper::transform(Vec2 center, double angle, double scale, Vec2 translation) {
  return {Transform{center, std::cos(angle), std::sin(angle), scale, translation}, {}, {}};
}

namespace {

Vec2 turned(Vec2 v, double cos, double sin) { return {v.x * cos - v.y * sin, v.x * sin + v.y * cos}; }

// Three outcomes are possible: a new point, usually with a relation; an existing point reused as
// its own image; or an existing point with a relation that holds it in place.
struct Decision {
  std::optional<Vec2> at;              // where a new point goes; none keeps `same`
  std::uint64_t same = 0;              // the answer when no point is made
  std::optional<Constraint> relation;  // added after the new point (its id filled in by `tie`)
};

// What each rule decides for a point at `p`; relations name the new point as `new_point`.
struct Decide {
  const Sketch& sketch;
  std::uint64_t point;
  Vec2 p;

  Decision operator()(const PointMapper::LinearStep& r) const {
    // The end of the direction line already is the first copy of its start, so it is reused
    // instead of placing a second point on top of it. Later copies find it through the previous
    // instance.
    if (r.j == 1 && point == r.direction_start) return {std::nullopt, r.direction_end, std::nullopt};
    // The relation links to the matching point of the copy before, which for the first copy is the
    // source point itself. Position comes from the source and the relation from the neighbour, so
    // the two describe the same place.
    const std::uint64_t from = corresponding(sketch, r.sources, r.previous, point);
    return {p + r.offset, 0, Constraint::Translated{from, 0, r.direction}};
  }
  Decision operator()(const PointMapper::CircularStep& r) const {
    // The centre does not move when turned, so every copy shares it.
    if (point == r.center) return {std::nullopt, point, std::nullopt};
    const std::uint64_t from = corresponding(sketch, r.sources, r.previous, point);
    return {r.at + turned(p - r.at, r.cos, r.sin), 0, Constraint::Rotated{from, 0, r.center, r.step}};
  }
  Decision operator()(const PointMapper::Mirror& r) const {
    // Ends of the axis are their own images; making symmetric copies would stack points on the
    // axis line.
    if (point == r.start || point == r.end) return {std::nullopt, point, std::nullopt};
    const Vec2 d = p - r.origin;
    // Twice the part along the axis minus the whole vector. With the origin at zero, an axis along
    // +x and d = (3, 2), this is (6, 0) - (3, 2) = (3, -2).
    const Vec2 image = r.origin + r.unit * (2.0 * d.dot(r.unit)) - d;
    // A point on the axis is shared by the original and its mirror image. The OnLine relation
    // keeps it there, since leaving the axis would break the symmetry.
    if (image.distance(p) <= tolerance::SAME_PLACE)
      return {std::nullopt, point, Constraint::OnLine{point, r.line}};
    return {image, 0, Constraint::Symmetric{point, 0, r.line}};
  }
  Decision operator()(const PointMapper::Transform& r) const {
    return {r.center + turned(p - r.center, r.cos, r.sin) * r.scale + r.translation, 0, std::nullopt};
  }
};

// Names the new point in the relation a rule made for it.
void tie(Constraint& c, std::uint64_t new_point) {
  if (auto* t = c.as<Constraint::Translated>()) t->b = new_point;
  if (auto* t = c.as<Constraint::Rotated>()) t->b = new_point;
  if (auto* t = c.as<Constraint::Symmetric>()) t->b = new_point;
}

}  // namespace

// Each source point is mapped once and remembered, so two lines sharing a corner get copies that
// share the copied corner. On an error a point just added stays in the sketch, which is why the
// pattern functions work on a copy.
std::expected<std::uint64_t, std::string> PointMapper::map_point(Sketch& sketch, std::uint64_t point) {
  if (const std::uint64_t* known = map.get(point)) return *known;
  const auto p = sketch.point(point);
  if (!p) return std::unexpected("Entity references missing point");
  // The rule looks at the sketch as it is before the new point is added. The point then has to
  // exist before the relation that names it.
  Decision d = std::visit(Decide{sketch, point, *p}, rule);
  std::uint64_t answer = d.same;
  if (d.at) answer = sketch.add_point(d.at->x, d.at->y);
  if (d.relation) {
    if (d.at) tie(*d.relation, answer);
    BASE_ASSIGN_OR_RETURN(const std::uint64_t relation, sketch.add_constraint(std::move(*d.relation)));
    relations.push_back(relation);
  }
  map.insert(point, answer);
  return answer;
}

namespace {

// The entity's point ids in `Entity::points` order, without allocating: spline points are read in
// place, the others written into `buffer`.
std::span<const std::uint64_t> points_of(const Entity& e, std::array<std::uint64_t, 4>& buffer) {
  if (const auto* s = e.as<Entity::Spline>()) return s->points;
  std::size_t n = 0;
  const auto put = [&](std::uint64_t p) { buffer[n++] = p; };
  if (const auto* l = e.as<Entity::Line>()) {
    put(l->start);
    put(l->end);
  } else if (const auto* c = e.as<Entity::Circle>()) {
    put(c->center);
  } else if (const auto* a = e.as<Entity::Arc>()) {
    put(a->center);
    put(a->start);
    put(a->end);
  } else if (const auto* el = e.as<Entity::Ellipse>()) {
    put(el->center);
    put(el->major);
    if (el->ends) {
      put(el->ends->first);
      put(el->ends->second);
    }
  } else if (const auto* t = e.as<Entity::Text>()) {
    put(t->anchor);
  }
  return std::span<const std::uint64_t>(buffer.data(), n);
}

}  // namespace

// Matches by position: the source at index i and the k-th of its points lead to the k-th point of
// the instance's entity i. If a line with points 4 and 5 was copied to 9 and 10, point 5 gives 10.
// It therefore depends on copies keeping the order of their sources.
std::uint64_t corresponding(const Sketch& sketch, std::span<const std::uint64_t> sources,
                            std::span<const std::uint64_t> instance, std::uint64_t point) {
  // Two buffers are needed because both point lists are in use at once.
  std::array<std::uint64_t, 4> a{}, b{};
  const std::size_t n = std::min(sources.size(), instance.size());
  for (std::size_t i = 0; i < n; ++i) {
    const Entity* source = sketch.entities.get(sources[i]);
    const Entity* copy = sketch.entities.get(instance[i]);
    if (source == nullptr || copy == nullptr) continue;
    const auto from = points_of(*source, a);
    const auto at = std::ranges::find(from, point);
    // A point shared by several sources is answered by the first one that has it; the mapper gave
    // all of them the same copy.
    if (at == from.end()) continue;
    const auto k = static_cast<std::size_t>(at - from.begin());
    const auto to = points_of(*copy, b);
    if (k < to.size()) return to[k];
  }
  base::panic("a pattern point belongs to one of its sources");
}

}  // namespace ombric_sketch::pattern

namespace ombric_sketch::model {

namespace {

using pattern::PointMapper;

// Replaces the entity's point ids by their copies, in the order the mapper must meet them.
struct MapPoints {
  Sketch& sketch;
  PointMapper& mapper;

  using Result = std::expected<void, std::string>;

  Result map(std::uint64_t& p) const {
    BASE_ASSIGN_OR_RETURN(p, mapper.map_point(sketch, p));
    return {};
  }

  Result operator()(Entity::Line& e) const {
    BASE_TRY(map(e.start));
    return map(e.end);
  }
  Result operator()(Entity::Circle& e) const { return map(e.center); }
  Result operator()(Entity::Arc& e) const {
    BASE_TRY(map(e.center));
    if (mapper.reverses()) {
      // A mirrored arc still runs counter-clockwise: from the old end's image to the old start's.
      BASE_TRY(map(e.end));
      BASE_TRY(map(e.start));
      // With start 4 and end 5 mapped to 14 and 15, the copy starts at 15 and ends at 14.
      std::swap(e.start, e.end);
      return {};
    }
    BASE_TRY(map(e.start));
    return map(e.end);
  }
  Result operator()(Entity::Spline& e) const {
    // A closed spline repeats its first id at the end. The mapper answers the repeat with the same
    // copy, so the copied spline is closed too.
    for (std::uint64_t& p : e.points) BASE_TRY(map(p));
    return {};
  }
  Result operator()(Entity::Ellipse& e) const {
    BASE_TRY(map(e.center));
    BASE_TRY(map(e.major));
    if (!e.ends) return {};
    BASE_TRY(map(e.ends->first));
    BASE_TRY(map(e.ends->second));
    // Mirroring reverses the sense of travel, so the two ends trade places just as they do for an
    // arc.
    if (mapper.reverses()) std::swap(e.ends->first, e.ends->second);
    return {};
  }
  Result operator()(Entity::Text& e) const { return map(e.anchor); }
};

}  // namespace

// Copies are made straight in this sketch and nothing is undone on an error. One mapper serves all
// the sources, which keeps shared points shared among the copies.
std::expected<pattern::Copies, std::string> Sketch::copy_entities(std::span<const std::uint64_t> sources,
                                                                  PointMapper& mapper) {
  // Ids at or above the watermark were free when copying began: an entity found there is a copy.
  const std::uint64_t fresh = next_id;
  pattern::Copies out;
  out.entities.reserve(sources.size());
  // Room for the copies at once, still growing geometrically when patterns copy again and again.
  const std::size_t room = std::max(entities.size() + sources.size(), 2 * entities.values.capacity());
  if (entities.values.capacity() < entities.size() + sources.size()) {
    entities.ids.reserve(room);
    entities.values.reserve(room);
  }
  for (const std::uint64_t source : sources) {
    const Entity* found = entities.get(source);
    // Refuses a source id that did not exist at the start but was handed out to a copy meanwhile.
    // If the next free id were 12 and the list held 12, it could otherwise copy its own result.
    // Comparing with `fresh` first spares ordinary ids the search.
    if (found != nullptr && source >= fresh && std::ranges::find(out.entities, source) != out.entities.end())
      found = nullptr;
    if (found == nullptr) return std::unexpected(fmt::format("Unknown entity {}", source));
    // Taken by value, because inserting into the list may move its storage and leave `found`
    // pointing nowhere.
    Entity copy = *found;
    BASE_TRY(std::visit(MapPoints{*this, mapper}, copy.kind));
    // Asked before the move on insertion, after which `copy` can no longer be relied on.
    const bool circle = copy.as<Entity::Circle>() != nullptr;
    const std::uint64_t id = this->id();
    entities.insert(id, std::move(copy));
    if (construction.contains(source)) construction.insert(id);
    if (const conic::ConicKind* kind = conic_kinds.get(source)) conic_kinds.insert(id, *kind);
    // A circle's radius is a number of its own and is not carried by any copied point, so circles
    // are reported for the caller to tie.
    if (circle) out.circles.emplace_back(source, id);
    out.entities.push_back(id);
  }
  return out;
}

namespace {

// Copies 1 … count − 1, each tied to the one before; every copied circle is made equal to its source.
template <class MakeMapper>
std::expected<pattern::Instances, std::string> instances(Sketch& sketch, std::span<const std::uint64_t> sources,
                                                         std::size_t count, MakeMapper make) {
  pattern::Instances out;
  // For three instances j takes the values 1 and 2, which makes two copies beside the source. A
  // count of 0 or 1 makes none.
  for (std::size_t j = 1; j < count; ++j) {
    // A view of the last instance, or of the sources for the first copy. It stays valid through
    // the round because the new instance is appended after the mapper's last use.
    const std::span<const std::uint64_t> previous = j == 1 ? sources : out.instances.back();
    PointMapper mapper = make(j, previous);
    BASE_ASSIGN_OR_RETURN(pattern::Copies copies, sketch.copy_entities(sources, mapper));
    out.relations.insert(out.relations.end(), mapper.relations.begin(), mapper.relations.end());
    for (const auto& [source, copy] : copies.circles) {
      // Tied to the source circle rather than to the previous copy, so one radius sets them all.
      BASE_ASSIGN_OR_RETURN(const std::uint64_t equal, sketch.add_constraint(Constraint::Equal{source, copy}));
      out.relations.push_back(equal);
    }
    out.instances.push_back(std::move(copies.entities));
  }
  return out;
}

}  // namespace

// Uses a direction line that already exists. There is no lower limit on the count here, and fewer
// than two instances give an empty result. Changes are made in place, so a caller that needs all
// or nothing has to pass a copy, as linear_pattern does.
std::expected<pattern::Instances, std::string> Sketch::linear_instances(std::span<const std::uint64_t> sources,
                                                                        std::uint64_t direction, std::size_t count) {
  const Entity* d = entities.get(direction);
  if (d == nullptr || d->as<Entity::Line>() == nullptr || !line(direction))
    return std::unexpected("Linear pattern direction line is missing");
  if (count > pattern::MAX_INSTANCES) return std::unexpected(pattern::count_refusal());
  return instances(*this, sources, count, [&](std::size_t j, std::span<const std::uint64_t> previous) {
    return PointMapper::linear(*this, direction, j, sources, previous);
  });
}

// A count of at least two is required before the mapper divides the full turn by it.
std::expected<pattern::Instances, std::string> Sketch::circular_instances(std::span<const std::uint64_t> sources,
                                                                          std::uint64_t center, std::size_t count) {
  if (!point(center)) return std::unexpected("Unknown pattern center");
  if (sources.empty() || count < pattern::MIN_INSTANCES)
    return std::unexpected("A circular pattern needs geometry and 2+ instances");
  if (count > pattern::MAX_INSTANCES) return std::unexpected(pattern::count_refusal());
  return instances(*this, sources, count, [&](std::size_t j, std::span<const std::uint64_t> previous) {
    return PointMapper::circular(*this, center, j, count, sources, previous);
  });
}

std::expected<pattern::PatternOutcome, std::string> Sketch::linear_pattern(std::span<const std::uint64_t> sources,
                                                                           std::size_t count, double dx, double dy) {
  // The length becomes infinite or NaN when either component is, so one finite check covers both.
  const double spacing = Vec2{dx, dy}.length();
  const Entity* first = sources.empty() ? nullptr : entities.get(sources.front());
  std::vector<std::uint64_t> first_points;
  if (first != nullptr) first->points_into(first_points);
  // An empty point list stands for no sources, an unknown first entity or one without points.
  if (first_points.empty() || count < pattern::MIN_INSTANCES || !std::isfinite(spacing))
    return std::unexpected("A linear pattern needs geometry and 2+ instances");
  if (count > pattern::MAX_INSTANCES) return std::unexpected(pattern::count_refusal());
  if (spacing <= tolerance::ZERO_LENGTH) return std::unexpected("A linear pattern needs a nonzero spacing");

  Sketch copy = *this;
  // The direction line starts at a point of the geometry itself and ends one step away, at the
  // place of that point's first copy. Being construction, it guides the pattern without being part
  // of the shape.
  const std::uint64_t start = first_points.front();
  const auto from = copy.point(start);
  if (!from) return std::unexpected("Entity references missing point");
  const Vec2 at = *from + Vec2{dx, dy};
  const std::uint64_t end = copy.add_point(at.x, at.y);
  const std::uint64_t direction = copy.id();
  copy.entities.insert(direction, Entity::Line{start, end});
  copy.construction.insert(direction);

  pattern::PatternOutcome out;
  out.direction = direction;
  // The spacing is held by the length of the direction line. A step of (10, 0) also makes it
  // horizontal; (3, 4) gives a length of 5 and leaves its angle free.
  BASE_ASSIGN_OR_RETURN(const std::uint64_t length, copy.add_constraint(Constraint::Length{direction, spacing}));
  out.relations.push_back(length);
  if (std::abs(dy) <= tolerance::ZERO_LENGTH) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t flat, copy.add_constraint(Constraint::Horizontal{direction}));
    out.relations.push_back(flat);
  }
  if (std::abs(dx) <= tolerance::ZERO_LENGTH) {
    BASE_ASSIGN_OR_RETURN(const std::uint64_t upright, copy.add_constraint(Constraint::Vertical{direction}));
    out.relations.push_back(upright);
  }
  BASE_ASSIGN_OR_RETURN(pattern::Instances made, copy.linear_instances(sources, direction, count));
  const std::vector<std::uint64_t> sources_list(sources.begin(), sources.end());
  out.group = copy.id();
  // The group lists the copies as members, while the sources and the direction line are recorded
  // in its kind. Members must be read before the instances are moved out below.
  copy.groups.insert(out.group, {made.members(), group::GroupKind::LinearPattern{sources_list, direction}});
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  out.instances = std::move(made.instances);
  out.relations.insert(out.relations.end(), made.relations.begin(), made.relations.end());
  return out;
}

// Needs no helper line, as the centre is an existing point and the step follows from the count.
// Building on a copy means a refused constraint or a failed validation leaves the sketch
// unchanged.
std::expected<pattern::PatternOutcome, std::string> Sketch::circular_pattern(std::span<const std::uint64_t> sources,
                                                                             std::uint64_t center, std::size_t count) {
  BASE_TRY(reject_text(sources, "circular pattern"));
  Sketch copy = *this;
  BASE_ASSIGN_OR_RETURN(pattern::Instances made, copy.circular_instances(sources, center, count));
  const std::vector<std::uint64_t> sources_list(sources.begin(), sources.end());
  pattern::PatternOutcome out;
  out.group = copy.id();
  copy.groups.insert(out.group, {made.members(), group::GroupKind::CircularPattern{sources_list, center}});
  BASE_TRY(copy.validate());
  *this = std::move(copy);
  out.instances = std::move(made.instances);
  out.relations = std::move(made.relations);
  return out;
}

}  // namespace ombric_sketch::model
