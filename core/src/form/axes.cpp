// A form's axes and planes: the revolve axis in its sketch and the choice that reproduces a line, axes
// taken from picks and read back from features, the axis reference a form stands for, the axis and
// standard planes, and the sketch plane of a placement.
#include <array>
#include <span>
#include <string>
#include <variant>

#include "cadkernel/topo.hpp"
#include "internal.hpp"
#include "ombric_core/form.hpp"
#include "ombric_core/form/values.hpp"
#include "ombric_part/bridge.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_core::form {
namespace {

namespace fk = ombric_part::feature;
namespace pp = ombric_part::part;
using Connector = ombric_part::interface::Connector;
using ombric_sketch::plane::SketchPlane;
using SV = ombric_sketch::plane::Vec3;

using detail::final_bodies;
using detail::sketch_named;

// Turns an axis choice into origin and direction in sketch coordinates. The sketch id matters for
// a Line choice alone; the other three give an axis even when no sketch is chosen.
std::expected<fk::Axis, std::string> line_of(const AxisChoice& choice, std::optional<std::uint64_t> sketch_id,
                                             const pp::FeatureList& features) {
  if (std::holds_alternative<AxisChoice::SketchX>(choice.value)) return fk::Axis{{0.0, 0.0}, {1.0, 0.0}};
  if (std::holds_alternative<AxisChoice::SketchY>(choice.value)) return fk::Axis{{0.0, 0.0}, {0.0, 1.0}};
  if (const auto* custom = std::get_if<AxisChoice::Custom>(&choice.value))
    return fk::Axis{custom->point, custom->direction};
  const std::uint64_t id = std::get<AxisChoice::Line>(choice.value).id;
  const auto* sketch = sketch_named(features, sketch_id);
  if (sketch == nullptr) return std::unexpected(std::string("choose a sketch"));
  const auto ends = sketch->line(id);
  if (!ends) return std::unexpected("line #" + std::to_string(id) + " is not in the sketch");
  // The direction is end minus start and is not normalised: a line from (2, 0) to (2, 3) gives
  // origin (2, 0) and direction (0, 3). axis_choice compares with exactly this form, so scaling it
  // here would stop stored axes from matching their lines.
  return fk::Axis{ends->first, ends->second - ends->first};
}

// Origin and Z of the frame of a face or edge connector, with the pick it stands for.
std::optional<PickedAxis> resolved_axis(const pp::Part& part, const selection::Pick& pick) {
  // Picks other than a face or an edge give none, as does a connector that does not resolve on the
  // part's final bodies.
  Connector connector;
  if (const auto* face = std::get_if<selection::Pick::Face>(&pick.value))
    connector = Connector::Face{face->face};
  else if (const auto* edge = std::get_if<selection::Pick::Edge>(&pick.value))
    connector = Connector::Edge{edge->edge};
  else
    return std::nullopt;
  const auto frame = part.resolve_connector(final_bodies(part), connector);
  if (!frame) return std::nullopt;
  return PickedAxis{pick, frame->o, frame->z};
}

// The plane of the first result of the feature; none when it has no result or no plane.
std::optional<SketchPlane> result_plane(const pp::Part& part, std::uint64_t feature) {
  // A feature can be in the part's list and still have no result or no plane, so both cases are
  // tested before the plane is converted.
  const auto* result = detail::result_of(part, feature);
  if (result == nullptr || !result->plane) return std::nullopt;
  return ombric_part::bridge::plane_of(*result->plane);
}

// An index past the end takes the last row: with three rows, 7 is read as 2.
fk::Placement plane_placement(std::size_t index, const std::array<std::array<SV, 2>, 3>& table) {
  const auto& [normal, x] = table[index < table.size() ? index : table.size() - 1];
  // These planes always build; the XY frame through the origin stands in should one not.
  const auto plane = SketchPlane::new_(SV{}, normal, x);
  return fk::Placement::Plane{plane ? *plane : SketchPlane{}};
}

// (normal, x direction) of each table's planes.
constexpr std::array<std::array<SV, 2>, 3> STANDARD_PLANES{{
    {SV{0.0, -1.0, 0.0}, SV{1.0, 0.0, 0.0}},  // Front
    {SV{0.0, 0.0, 1.0}, SV{1.0, 0.0, 0.0}},   // Top
    {SV{1.0, 0.0, 0.0}, SV{0.0, 1.0, 0.0}},   // Right
}};
// Indexed by WorldAxis value, in the order X, Y, Z. The normals are in part coordinates: the row
// for Y has (0, 0, 1) and the row for Z has (0, -1, 0), the same normals as Top and Front above.
// read_axis recognises stored axes by comparing with these planes, so changing a row changes how
// existing parts are read.
constexpr std::array<std::array<SV, 2>, 3> AXIS_PLANES{{
    {SV{1.0, 0.0, 0.0}, SV{0.0, 1.0, 0.0}},   // square to X
    {SV{0.0, 0.0, 1.0}, SV{1.0, 0.0, 0.0}},   // square to Y
    {SV{0.0, -1.0, 0.0}, SV{1.0, 0.0, 0.0}},  // square to Z
}};
// Must keep the order of STANDARD_PLANES, since plane_name uses one index for both.
constexpr std::array<std::string_view, 3> STANDARD_PLANE_NAMES{"Front Plane", "Top Plane", "Right Plane"};

}  // namespace

namespace detail {

// Shared by axis_ref, which stores these planes, and read_axis, which recognises them.
fk::Placement axis_plane(std::size_t index) { return plane_placement(index, AXIS_PLANES); }

// Null has three causes: no id, no feature with that id, or a feature that is not a sketch. The
// search ends at the first feature with the id, and the returned pointer is not owned by the
// caller.
const ombric_sketch::model::Sketch* sketch_named(const pp::FeatureList& features, std::optional<std::uint64_t> id) {
  if (!id) return nullptr;
  for (const auto& feature : features) {
    if (feature.id != *id) continue;
    const auto* sketch = feature.kind.as<fk::FeatureKind::Sketch>();
    return sketch != nullptr ? sketch->sketch.get() : nullptr;
  }
  return nullptr;
}

// The bodies after the last feature result, or an empty span if there are none. The span only
// views storage held elsewhere, so it must not be used after the part's results change.
std::span<const cadkernel::topo::Solid> final_bodies(const pp::Part& part) {
  if (part.results.empty() || !part.results.back().bodies) return {};
  return *part.results.back().bodies;
}

const pp::FeatureResult* result_of(const pp::Part& part, std::uint64_t feature) {
  for (const auto& result : part.results)
    if (result.feature_id == feature) return &result;
  return nullptr;
}

}  // namespace detail

fk::Placement StandardPlane::placement(std::size_t index) { return plane_placement(index, STANDARD_PLANES); }

// Ids come in the order of the sketch's entities, which decides the line axis_choice settles on
// when several give the same axis. ids and values are parallel arrays read with one index.
std::vector<std::uint64_t> Form::lines(const pp::Part& part) const {
  std::vector<std::uint64_t> ids;
  const auto* sketch_model = sketch_named(part.state.features, sketch);
  if (sketch_model == nullptr) return ids;
  const auto& entities = sketch_model->entities;
  for (std::size_t i = 0; i < entities.ids.size(); ++i)
    if (entities.values[i].as<ombric_sketch::model::Entity::Line>() != nullptr) ids.push_back(entities.ids[i]);
  return ids;
}

std::expected<fk::Axis, std::string> Form::axis_line(const pp::FeatureList& part_features) const {
  return line_of(axis, sketch, part_features);
}

// The inverse of line_of, found by trying each choice and comparing the result exactly. Origin (0,
// 0) with direction (1, 0) gives SketchX, while (0, 0) with (5, 0) does not, though a sketch line
// drawn between those points would match.
AxisChoice Form::axis_choice(const pp::Part& part, const fk::Axis& line) const {
  const auto gives = [&](const AxisChoice& choice) {
    const auto got = line_of(choice, sketch, part.state.features);
    return got && *got == line;
  };
  // The sketch axes go first, so a line from (0, 0) to (1, 0) is reported as SketchX and not as
  // that line.
  if (gives(AxisChoice::SketchX{})) return AxisChoice::SketchX{};
  if (gives(AxisChoice::SketchY{})) return AxisChoice::SketchY{};
  for (const std::uint64_t id : lines(part))
    if (gives(AxisChoice::Line{id})) return AxisChoice::Line{id};
  // Nothing matched, so the raw origin and direction are kept and the axis is still reproduced
  // exactly.
  return AxisChoice::Custom{line.origin, line.dir};
}

// Also tries the axis turned round, as build_revolve stores a reversed direction when the form is
// flipped. For the line (2, 0) to (2, 3), a stored direction of (0, -3) matches nothing forward,
// but reversed it is (0, 3), and the answer is that line with true.
std::pair<AxisChoice, bool> Form::axis_choice_way(const pp::Part& part, const fk::Axis& line) const {
  auto forward = axis_choice(part, line);
  if (!std::holds_alternative<AxisChoice::Custom>(forward.value)) return {std::move(forward), false};
  auto backward = axis_choice(part, fk::Axis{line.origin, line.dir * -1.0});
  if (!std::holds_alternative<AxisChoice::Custom>(backward.value)) return {std::move(backward), true};
  // Neither way matched, so the custom axis keeps the direction it came with and is not marked as
  // reversed.
  return {std::move(forward), false};
}

std::optional<PickedAxis> PickedAxis::of(const pp::Part& part, const selection::Pick& pick) {
  return resolved_axis(part, pick);
}

// Works back from a stored reference to the form's fields: a face or edge connector fills
// picked_axis and a plane connector sets world_axis. References other than Along leave the form
// untouched.
void Form::read_axis(const pp::Part& part, const fk::AxisRef& axis_ref) {
  const auto* along = std::get_if<fk::AxisRef::Along>(&axis_ref.kind);
  if (along == nullptr) return;
  const auto& connector = along->connector.kind;
  if (const auto* on_face = std::get_if<Connector::Face>(&connector)) {
    picked_axis = resolved_axis(part, selection::Pick::Face{on_face->face});
  } else if (const auto* on_edge = std::get_if<Connector::Edge>(&connector)) {
    picked_axis = resolved_axis(part, selection::Pick::Edge{on_edge->edge});
  } else if (const auto* normal_to = std::get_if<Connector::Plane>(&connector)) {
    // Compared with the same planes axis_ref writes, so a world axis survives the round trip. A
    // plane equal to neither of the first two is read as Z.
    if (normal_to->plane == detail::axis_plane(0))
      world_axis = WorldAxis::X;
    else if (normal_to->plane == detail::axis_plane(1))
      world_axis = WorldAxis::Y;
    else
      world_axis = WorldAxis::Z;
  }
}

fk::AxisRef Form::axis_ref() const {
  // Both levels are tested because a picked axis may exist without the pick it came from. Then, or
  // if the pick is neither face nor edge, the world axis is used.
  if (picked_axis && picked_axis->pick) {
    const auto& pick = picked_axis->pick->value;
    if (const auto* on_face = std::get_if<selection::Pick::Face>(&pick))
      return fk::AxisRef::Along{Connector::Face{on_face->face}};
    if (const auto* on_edge = std::get_if<selection::Pick::Edge>(&pick))
      return fk::AxisRef::Along{Connector::Edge{on_edge->edge}};
  }
  return fk::AxisRef::Along{Connector::Plane{detail::axis_plane(world_axis.value)}};
}

// Standard planes are recognised by comparing whole placements, so they get their fixed names;
// other placements are labelled by the part.
std::string plane_name(const pp::Part& part, const fk::Placement& placement) {
  for (std::size_t i = 0; i < STANDARD_PLANE_NAMES.size(); ++i)
    if (placement == StandardPlane::placement(i)) return std::string(STANDARD_PLANE_NAMES[i]);
  return part.placement_label(placement);
}

std::optional<SketchPlane> placement_plane(const pp::Part& part, const fk::Placement& placement) {
  using P = fk::Placement;
  // A fixed plane is returned as stored. The other kinds are worked out from the part's current
  // bodies or results, so the answer can change with the part, or be none.
  if (const auto* fixed = std::get_if<P::Plane>(&placement.kind)) return fixed->plane;
  if (const auto* face = std::get_if<P::Face>(&placement.kind)) {
    auto plane = ombric_part::refs::face_plane(final_bodies(part), face->face);
    if (!plane) return std::nullopt;
    return *plane;
  }
  if (const auto* datum = std::get_if<P::Datum>(&placement.kind)) return result_plane(part, datum->feature);
  // The one kind left by now. std::get throws if the placement holds something else, so a new
  // placement kind needs its own branch above this line.
  const auto& through = std::get<P::Vertex>(placement.kind);
  const auto base = result_plane(part, through.parallel_to);
  if (!base) return std::nullopt;
  const auto bodies = final_bodies(part);
  const auto at = ombric_part::refs::resolve_vertex(bodies, through.vertex);
  if (!at) return std::nullopt;
  const auto p = bodies[at->body].vertex(at->index);
  // The plane passes through the vertex and borrows normal and x direction from the plane it is
  // parallel to, so sketch axes keep the same orientation.
  auto plane = SketchPlane::new_(SV{p.x, p.y, p.z}, base->normal, base->x_axis);
  if (!plane) return std::nullopt;
  return *plane;
}

}  // namespace ombric_core::form
