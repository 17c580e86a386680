// The builders the starter designs share, and the steps of their common procedure.
#include <cmath>
#include <utility>

#include <fmt/format.h>

#include "base/panic.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_part/region.hpp"
#include "ombric_part/starters.hpp"
#include "ombric_sketch/model.hpp"
#include "starters/steps.hpp"

namespace ombric_part::starters {

using ombric_sketch::model::Constraint;

// Addresses the feature's body with index 0 and stops at the first setting that fails, leaving the
// earlier ones in place.
std::expected<void, std::string> finish_part(part::Part& part, std::uint64_t feature, std::string_view name,
                                             parts::Make make, const parts::Material& material, part::Rgb colour) {
  const feature::BodyKey key{feature, 0};
  if (auto done = part.set_part_name(key, name); !done) return done;
  if (auto done = part.set_part_make(key, make); !done) return done;
  if (auto done = part.set_part_material(key, material); !done) return done;
  return part.set_body_color(key, colour);
}

// The points come as two columns: p0 and p1 share an x, p2 lies level with p0 and p3 with p1.
// Those three relations and the five distances make eight conditions for the eight coordinates.
// Each distance goes in as a number and is returned with its expression, so the caller can bind it
// once the sketch is a feature.
std::expected<std::array<BoundDimension, 5>, std::string> four_centres(ombric_sketch::model::Sketch& sketch,
                                                                       std::array<std::uint64_t, 4> points,
                                                                       std::array<Vec2, 4> at) {
  const auto [p0, p1, p2, p3] = points;
  for (const Constraint& relation : {Constraint{Constraint::VerticalPoints{p0, p1}},
                                    Constraint{Constraint::HorizontalPoints{p0, p2}},
                                    Constraint{Constraint::HorizontalPoints{p1, p3}}}) {
    if (auto added = sketch.add_constraint(relation); !added) return std::unexpected(std::move(added.error()));
  }
  using steps::axis_distance;
  const Vec2 origin{};
  // Point 0 stands for the sketch origin, which is why it is paired with zero coordinates.
  const std::array<std::pair<Constraint, std::string_view>, 5> dimensions = {{
      {axis_distance(true, 0, origin, p0, at[0]), "LeftHolesX"},
      {axis_distance(false, 0, origin, p0, at[0]), "HoleSpacingY / 2"},
      {axis_distance(false, p0, at[0], p1, at[1]), "HoleSpacingY"},
      {axis_distance(true, p0, at[0], p2, at[2]), "HoleSpacingX"},
      {axis_distance(true, p1, at[1], p3, at[3]), "HoleSpacingX"},
  }};
  std::array<BoundDimension, 5> out;
  for (std::size_t i = 0; i < dimensions.size(); ++i) {
    auto added = sketch.add_constraint(dimensions[i].first);
    if (!added) return std::unexpected(std::move(added.error()));
    out[i] = {*added, std::string(dimensions[i].second)};
  }
  return out;
}

std::expected<PolygonIds, std::string> polygon(ombric_sketch::model::Sketch& sketch, std::span<const Vec2> corners) {
  PolygonIds out;
  out.points.reserve(corners.size());
  out.lines.reserve(corners.size());
  for (const Vec2 c : corners) out.points.push_back(sketch.add_point(c.x, c.y));
  for (std::size_t i = 0; i < out.points.size(); ++i) {
    auto line = sketch.add_line_between(out.points[i], out.points[(i + 1) % out.points.size()]);
    if (!line) return std::unexpected(std::move(line.error()));
    out.lines.push_back(*line);
  }
  return out;
}

}  // namespace ombric_part::starters

namespace ombric_part::starters::steps {

StarterBuild::StarterBuild(std::string_view what, std::string_view id, std::string_view name)
    : what_(what), part_(part::Part::new_()) {
  part_.state.meta.id = std::string(id);
  part_.state.meta.name = std::string(name);
}

// Stops the program with the build's description in front of the reason. The value method
// dereferences right after calling this, so it must not return.
void StarterBuild::fail(std::string_view sentence) const { base::panic(fmt::format("{}: {}", what_, sentence)); }

// Sets the whole list before evaluating, then keeps the results in values_. The value method reads
// that copy, so a parameter changed later by another route would not show there.
void StarterBuild::params(std::initializer_list<StarterParam> list) {
  for (const auto& p : list) need(part_.set_param(p.name, p.text));
  for (const auto& p : list) {
    if (p.key) need(part_.set_param_key(p.name, true));
  }
  for (const auto& p : list) {
    auto q = part_.eval_quantity(p.name);
    if (!q) fail(q.error());
    values_[std::string(p.name)] = q->value;
  }
}

double StarterBuild::value(std::string_view name) const {
  const auto found = values_.find(name);
  if (found == values_.end() || !found->second) fail(fmt::format("the parameter {} has a value", name));
  return *found->second;
}

// The sketch must be added first, since binding needs the feature's id. Each dimension is
// addressed as "d" and its constraint id, so constraint 7 is bound as "d7". The expression then
// drives the number it was drawn with.
std::uint64_t StarterBuild::sketch(std::string name, Sketch sketch, feature::Placement placement,
                                   const std::vector<DimensionBinding>& dimensions) {
  const std::uint64_t id =
      part_.add(std::move(name), feature::FeatureKind::Sketch(std::move(sketch), std::move(placement)));
  for (const auto& [dimension, text] : dimensions) need(part_.bind(id, fmt::format("d{}", dimension), text));
  return id;
}

std::uint64_t StarterBuild::feature(std::string name, feature::FeatureKind kind,
                                    std::initializer_list<SlotBinding> slots) {
  const std::uint64_t id = part_.add(std::move(name), std::move(kind));
  for (const auto& [slot, text] : slots) need(part_.bind(id, slot, text));
  return id;
}

// Edits a copy of the state and commits it whole. The feature's position is looked up from its id,
// and any scope it had is replaced by the one body.
void StarterBuild::scope(std::uint64_t id, feature::BodyKey body) {
  const auto at = need(part_.index(id));
  part::State next = part_.state;
  next.features.edit(at).scope = {body};
  part_.commit(std::move(next));
}

void StarterBuild::rebuild() { part_.rebuild_with({}); }

// Reads the bodies of the last rebuild, so call rebuild after adding the feature that makes the
// face.
SketchPlane StarterBuild::face_plane(const feature::FaceRef& face) const {
  return need(refs::face_plane(bodies(), face));
}

// Gives an empty span before the first rebuild or when the last feature has no bodies. The span
// looks into part_.results, so do not keep it across a rebuild.
std::span<const cadkernel::topo::Solid> StarterBuild::bodies() const {
  if (part_.results.empty() || !part_.results.back().bodies) return {};
  return *part_.results.back().bodies;
}

// Hands over the state and the id counter but not the computed results. Passing the counter on
// keeps ids already used from being given out again.
part::Part StarterBuild::finish() const { return part::Part::from_state(part_.state, part_.next_id); }

SketchPlane StarterBuild::plane(PlaneVec origin, PlaneVec normal, PlaneVec x_direction) const {
  return need(SketchPlane::new_(origin, normal, x_direction));
}

feature::Placement on_plane(const SketchPlane& plane) { return feature::Placement::Plane{plane}; }

// The offset along the plane's normal is dropped, so a point off the plane lands at its foot on
// it.
Vec2 project(const SketchPlane& plane, PlaneVec point) {
  const PlaneVec d = point - plane.origin;
  return {d.dot(plane.x_axis), d.dot(plane.y_axis)};
}

// All the entities go into one key and so name one region. Separate regions need a key each, as
// the chassis does for its circles.
feature::FeatureKind::Regions regions_of(std::span<const std::uint64_t> entities) {
  return {region::key_of_entities(entities)};
}

feature::FeatureKind::ExtrudeEnds blind_extrude(std::uint64_t sketch, feature::FeatureKind::Regions regions,
                                                double distance, feature::Mode mode) {
  feature::FeatureKind::ExtrudeEnds e;
  e.sketch = sketch;
  e.regions = std::move(regions);
  e.mode = mode;
  e.forward = feature::Extent::Blind{distance};
  return e;
}

// Orders the two points so that the distance is never negative: a at 10 and b at 4 become b to a
// with 6. The coordinates must be where the points are drawn, or the order comes out wrong.
ombric_sketch::model::Constraint axis_distance(bool horizontal, std::uint64_t a, Vec2 at_a, std::uint64_t b,
                                               Vec2 at_b) {
  using ombric_sketch::model::Constraint;
  const double from = horizontal ? at_a.x : at_a.y, to = horizontal ? at_b.x : at_b.y;
  if (to < from) std::swap(a, b);
  const double value = std::abs(to - from);
  if (horizontal) return Constraint::HorizontalDistance{a, b, value};
  return Constraint::VerticalDistance{a, b, value};
}

// A point the sketch does not have is treated as lying at the origin, which gives two distances of
// zero.
std::pair<ombric_sketch::model::Constraint, ombric_sketch::model::Constraint> origin_distances(const Sketch& sketch,
                                                                                              std::uint64_t point) {
  const Vec2 at = sketch.point(point).value_or(Vec2{});
  return {axis_distance(true, 0, Vec2{}, point, at), axis_distance(false, 0, Vec2{}, point, at)};
}

// An id that is missing or not a line gives 0, the same number that axis_distance's callers use
// for the origin.
std::uint64_t line_start(const Sketch& sketch, std::uint64_t line) {
  const auto* entity = sketch.entities.get(line);
  const auto* l = entity != nullptr ? entity->as<ombric_sketch::model::Entity::Line>() : nullptr;
  return l != nullptr ? l->start : 0;
}

std::optional<std::uint64_t> circle_centre(const Sketch& sketch, std::uint64_t circle) {
  const auto* entity = sketch.entities.get(circle);
  const auto* c = entity != nullptr ? entity->as<ombric_sketch::model::Entity::Circle>() : nullptr;
  if (c == nullptr) return std::nullopt;
  return c->center;
}

feature::FaceRef side_face(std::uint64_t extrude, std::uint64_t line) { return {extrude, line + 10, {}}; }

// Names each upright edge by the two side faces that meet there and pairs the last side with the
// first. Four sides give four edges. The lines must be listed in order around the outline, or a
// pair would name faces that do not touch.
feature::FeatureKind::Blend corner_fillet(std::uint64_t extrude, std::span<const std::uint64_t> side_lines,
                                          double size) {
  feature::FeatureKind::Blend b;
  b.kind = feature::BlendKind::Fillet;
  b.size = size;
  for (std::size_t i = 0; i < side_lines.size(); ++i) {
    const std::uint64_t next = side_lines[(i + 1) % side_lines.size()];
    b.edges.push_back({{side_face(extrude, side_lines[i]), side_face(extrude, next)}, {}});
  }
  return b;
}

}  // namespace ombric_part::starters::steps
