// Geometry read from picks and stored features: a revolve axis in its sketch, flat faces, edges along a
// direction, tangent chains and whether a stored edge list is one, a built revolve's axis, and the item
// that picks a stored placement again.
#include <algorithm>
#include <cmath>
#include <limits>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_geometry {

namespace fk = ombric_part::feature;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_core::selection::Pick;
using ombric_part::interface::Connector;
using ombric_part::part::Part;

constexpr std::string_view NEEDS_AXIS = "Needs an axis: a sketch line, an edge or an axis";
constexpr std::string_view OFF_PLANE = "The axis must lie in the sketch's plane";
// Largest distance from the sketch plane, in model units, at which a point still counts as lying
// in it.
constexpr double IN_PLANE = 1e-6;
// Limit on the length of the cross product of two unit vectors, which is the sine of the angle
// between them: 1e-6 is about 0.00006 degrees.
constexpr double PARALLEL = 1e-6;
// Largest distance between a point and an edge's line, in model units, for the line to count as
// passing through the point.
constexpr double THROUGH = 1e-4;
// Far below any real derivative, so it screens out a zero tangent without rejecting a very short
// one.
constexpr double SHORTEST_TANGENT = 1e-300;
using reads::DEGREES_PER_RADIAN;
using reads::result_of;
using reads::current_bodies;

// The plane of a built 2D sketch; none for any other feature.
std::optional<Frame> sketch_frame(const Part& part, std::optional<std::uint64_t> sketch) {
  if (!sketch) return std::nullopt;
  const auto at = part.index(*sketch);
  // The kind is checked before the result, so another feature whose result happens to carry a
  // plane isn't taken for a sketch.
  if (!at || part.state.features[*at].kind.as<fk::FeatureKind::Sketch>() == nullptr) return std::nullopt;
  const auto* result = result_of(part, *sketch);
  if (result == nullptr || !result->plane) return std::nullopt;
  return *result->plane;
}

// The line an item names in space: an origin axis, an edge connector, or a feature's axis line.
std::optional<std::pair<Vec3, Vec3>> line_of(const Part& part, const Item& item) {
  // An origin axis passes through the zero point, so its line is that point and the unit
  // direction.
  if (const auto* axis = std::get_if<Item::Axis>(&item.value)) return std::pair{Vec3{}, axis->axis.unit()};
  if (const auto* pick = std::get_if<Item::Pick>(&item.value)) {
    const auto* edge = std::get_if<Pick::Edge>(&pick->pick.value);
    if (edge == nullptr) return std::nullopt;
    // The edge is resolved on the current bodies; one that no longer resolves there gives no line.
    const auto frame = part.resolve_connector(current_bodies(part), Connector::Edge{edge->edge});
    if (!frame) return std::nullopt;
    return std::pair{frame->o, frame->z};
  }
  if (const auto* feature = std::get_if<Item::Feature>(&item.value)) {
    const auto* result = result_of(part, feature->id);
    if (result == nullptr || !result->axis) return std::nullopt;
    return std::pair{result->axis->o, result->axis->z};
  }
  return std::nullopt;
}

// The unit vector, or none for one too short to normalise.
std::optional<Vec3> unit_of(Vec3 v, double shortest) {
  const double length = v.length();
  // Written as a negated comparison so that a NaN length fails as well; an infinite one is caught
  // by isfinite.
  if (!(length >= shortest) || !std::isfinite(length)) return std::nullopt;
  return v / length;
}

// Whether the second edge end continues the first smoothly: opposite outward senses on one line.
bool continues(Vec3 outward, Vec3 other) {
  const auto a = unit_of(outward, SHORTEST_TANGENT);
  const auto b = unit_of(other, SHORTEST_TANGENT);
  // Parallel alone isn't enough: with (1,0,0) and (1,0,0) the second edge doubles back over the
  // first. (1,0,0) and (-1,0,0) pass, with a dot product of -1 and no cross product, while (0,1,0)
  // fails on its dot product of 0.
  return a && b && a->dot(*b) < 0.0 && a->cross(*b).length() < PARALLEL;
}

}  // namespace command_geometry

// Tests two points of the line, its origin and the origin plus the direction, since a line that
// merely crosses the plane has one point in it. The result is in sketch coordinates: for a sketch
// on the world XY plane, origin (5,2,0) and direction (0,1,0) give {5,2} and {0,1}. The direction
// keeps its length.
std::expected<ombric_core::form::AxisChoice, std::string> in_plane(const cadkernel::math::Frame& sketch,
                                                                   cadkernel::math::Vec3 origin,
                                                                   cadkernel::math::Vec3 direction) {
  using namespace command_geometry;
  const Vec3 from = origin - sketch.o;
  const Vec3 to = origin + direction - sketch.o;
  if (std::abs(from.dot(sketch.z)) > IN_PLANE || std::abs(to.dot(sketch.z)) > IN_PLANE)
    return std::unexpected(std::string(OFF_PLANE));
  return ombric_core::form::AxisChoice::Custom{{from.dot(sketch.x), from.dot(sketch.y)},
                                               {direction.dot(sketch.x), direction.dot(sketch.y)}};
}

// A line drawn in a sketch is stored by its id and must belong to the very sketch being revolved.
// Every other item is reduced to a line in space and projected by in_plane, which needs the sketch
// to be built.
std::expected<ombric_core::form::AxisChoice, std::string> axis(const ombric_part::part::Part& part,
                                                               std::optional<std::uint64_t> sketch, const Item& item) {
  using namespace command_geometry;
  if (const auto* entity = std::get_if<Item::SketchEntity>(&item.value)) {
    const auto* whole = std::get_if<ombric_core::selection::item::SketchWhat::Entity>(&entity->entity.what.value);
    if (sketch && entity->entity.sketch == *sketch && whole != nullptr &&
        ombric_core::slots::sketch_line(part, entity->entity))
      return ombric_core::form::AxisChoice::Line{whole->id};
    return std::unexpected(std::string(NEEDS_AXIS));
  }
  const auto line = line_of(part, item);
  const auto frame = sketch_frame(part, sketch);
  if (!line || !frame) return std::unexpected(std::string(NEEDS_AXIS));
  return in_plane(*frame, line->first, line->second);
}

// Also false for a face that no longer resolves, so the answer can't tell a curved face from a
// lost one. The body index is checked before it is used.
bool flat(const ombric_part::part::Part& part, const ombric_part::feature::FaceRef& face) {
  using namespace command_geometry;
  const auto found = part.resolve(face);
  const auto bodies = current_bodies(part);
  if (!found || found->body >= bodies.size()) return false;
  return bodies[found->body].face(found->index).surface.as<cadkernel::geom::surface::Surface::Plane>() != nullptr;
}

// Returns the first match in body and edge order, so when several edges are parallel the result
// depends on that order. Without through, any parallel edge will do; with it, the edge's line must
// also pass the point.
std::optional<Item> edge_along(const ombric_part::part::Part& part, cadkernel::math::Vec3 point,
                               cadkernel::math::Vec3 direction, bool through) {
  using namespace command_geometry;
  const auto along = unit_of(direction, std::numeric_limits<double>::min());
  if (!along) return std::nullopt;
  const auto bodies = current_bodies(part);
  for (std::size_t b = 0; b < bodies.size(); ++b) {
    for (std::size_t e = 0; e < bodies[b].edges.size(); ++e) {
      const auto ref = part.edge_ref(b, e);
      if (!ref) continue;
      const auto frame = part.resolve_connector(bodies, Connector::Edge{*ref});
      if (!frame) continue;
      const auto z = unit_of(frame->z, std::numeric_limits<double>::min());
      // The cross product ignores the sense, so an edge running the opposite way matches too.
      if (!z || along->cross(*z).length() >= PARALLEL) continue;
      // Crossing with a unit vector gives the distance from the line: for the point (3,4,0) and a
      // line through the origin along z it is 5.
      if (through && (point - frame->o).cross(*z).length() > THROUGH) continue;
      return Item{Item::Pick{Pick::Edge{*ref}}};
    }
  }
  return std::nullopt;
}

// A flood fill over vertices from the given edge, which must be a valid index into body.edges. The
// result starts with that edge and is otherwise in the order found, so callers that compare chains
// have to sort them.
std::vector<std::size_t> chain_of(const cadkernel::topo::Solid& body, std::size_t edge) {
  using namespace command_geometry;
  // The edges at each vertex, by index.
  std::vector<std::vector<std::size_t>> at_vertex(body.vertices.size());
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    const auto& ed = body.edges[e];
    if (ed.v0 < at_vertex.size()) at_vertex[ed.v0].push_back(e);
    // A closed edge has the same vertex at both ends and is listed there once.
    if (ed.v1 < at_vertex.size() && ed.v1 != ed.v0) at_vertex[ed.v1].push_back(e);
  }
  std::vector<std::size_t> chain{edge};
  std::vector<bool> in_chain(body.edges.size(), false);
  in_chain[edge] = true;
  std::vector<std::size_t> work{edge};
  while (!work.empty()) {
    const auto& current = body.edge(work.back());
    work.pop_back();
    // Tangents pointing out of the edge at both ends: the derivative at t1, and the reversed one
    // at t0. For a line from (0,0,0) to (1,0,0) they are (-1,0,0) at the start and (1,0,0) at the
    // end.
    const std::pair<std::size_t, Vec3> ends[2] = {{current.v0, -current.curve.deriv(current.t0)},
                                                 {current.v1, current.curve.deriv(current.t1)}};
    for (const auto& [vertex, outward] : ends) {
      if (vertex >= at_vertex.size()) continue;
      for (const std::size_t c : at_vertex[vertex]) {
        if (in_chain[c]) continue;
        const auto& other = body.edges[c];
        // Both ends of the neighbour are tried, because either may sit at this vertex, and for a
        // closed edge both do.
        const bool smooth = (other.v0 == vertex && continues(outward, -other.curve.deriv(other.t0))) ||
                            (other.v1 == vertex && continues(outward, other.curve.deriv(other.t1)));
        if (!smooth) continue;
        // Marked when queued, not when taken off the list, so an edge reached from two sides
        // enters the chain once and the loop comes to an end.
        in_chain[c] = true;
        chain.push_back(c);
        work.push_back(c);
      }
    }
  }
  return chain;
}

// True when the edges are exactly one full tangent chain on the bodies before the feature. Edges
// 2, 5 and 7 fail if their chain also holds 9.
bool made_as_chain(const ombric_part::part::Part& part, std::uint64_t feature,
                   std::span<const ombric_part::feature::EdgeRef> edges) {
  const auto before = part.bodies_before(feature);
  if (!before || !*before || edges.empty()) return false;
  const auto& bodies = **before;
  std::vector<std::size_t> indices;
  std::optional<std::size_t> body;
  for (const auto& ref : edges) {
    const auto found = ombric_part::refs::resolve_edge(bodies, ref);
    if (!found) return false;
    if (!body) body = found->body;
    // Edge indices count from zero in each body, so they can be compared with one another only
    // within a single body.
    if (found->body != *body) return false;
    indices.push_back(found->index);
  }
  // Any edge of the set would serve as the start, since smooth continuation holds in both
  // directions.
  const std::size_t first = indices.front();
  std::ranges::sort(indices);
  // chain_of lists an edge once, so two references to the same edge can't describe a chain.
  if (std::ranges::adjacent_find(indices) != indices.end()) return false;
  auto chain = chain_of(bodies[*body], first);
  std::ranges::sort(chain);
  return chain == indices;
}

std::optional<RevolveAxis> revolve_axis(const ombric_part::part::Part& part,
                                        const ombric_part::feature::FeatureKind& kind) {
  using namespace command_geometry;
  // Both revolve kinds are reduced to the same three values. line points into kind, which outlives
  // this call.
  std::uint64_t sketch = 0;
  const fk::Axis* line = nullptr;
  double angle = 0.0;
  if (const auto* revolve = kind.as<fk::FeatureKind::RevolveEnds>()) {
    sketch = revolve->sketch;
    line = &revolve->axis;
    angle = revolve->angle;
  } else if (const auto* plain = kind.as<fk::FeatureKind::Revolve>()) {
    sketch = plain->sketch;
    line = &plain->axis;
    angle = plain->angle;
  } else {
    return std::nullopt;
  }
  const auto frame = sketch_frame(part, sketch);
  if (!frame) return std::nullopt;
  // Takes the axis from sketch coordinates to space: with the sketch origin at (0,0,10) and x
  // along world x, a line origin of (3,0) lands at (3,0,10).
  const Vec3 origin = frame->o + frame->x * line->origin.x + frame->y * line->origin.y;
  const auto direction = unit_of(frame->x * line->dir.x + frame->y * line->dir.y, std::numeric_limits<double>::min());
  if (!direction) return std::nullopt;
  return RevolveAxis{origin, *direction, angle * DEGREES_PER_RADIAN};
}

std::optional<Item> placement_item(const ombric_part::feature::Placement& placement) {
  using namespace command_geometry;
  using ombric_core::selection::item::PlaneItem;
  if (const auto* face = std::get_if<fk::Placement::Face>(&placement.kind)) return Item{Item::Pick{Pick::Face{face->face}}};
  if (const auto* datum = std::get_if<fk::Placement::Datum>(&placement.kind))
    return Item{Item::Plane{PlaneItem{PlaneItem::Datum{datum->feature}}}};
  if (std::holds_alternative<fk::Placement::Plane>(placement.kind)) {
    // A plane placement holds no name, so it is compared with the three standard planes in turn.
    // One that equals none of them has no item to pick it by and gives none.
    for (const auto plane : {ombric_core::form::StandardPlane::Front, ombric_core::form::StandardPlane::Top,
                             ombric_core::form::StandardPlane::Right}) {
      if (ombric_core::form::StandardPlane::placement(plane) == placement)
        return Item{Item::Plane{PlaneItem{PlaneItem::Standard{plane}}}};
    }
  }
  return std::nullopt;
}

}  // namespace tarnel_fe::engine::command
