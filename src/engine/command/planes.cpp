// Reference planes built from a Plane command's picks: turned about an edge, square to an edge at a
// corner, through three corners, and midway between two planes or faces.
#include <cstring>

#include "ombric_part/part.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_planes {

namespace fk = ombric_part::feature;
using ombric_core::selection::Pick;
using ombric_core::selection::item::PlaneItem;

// Each of these four texts is both the refusal for missing picks and the last argument to plane_of
// in the method that uses it.
constexpr std::string_view ANGLED = "Pick a plane or a flat face, then an edge in it to turn about";
constexpr std::string_view SQUARE = "Pick an edge and a corner for the plane square to the edge there";
constexpr std::string_view THREE_POINT = "Pick three corners of the model for the plane through them";
constexpr std::string_view MID = "Pick two faces or planes for the plane midway between them";
using reads::DEGREES_PER_RADIAN;
using reads::pick_in;
// Used only when no angle is typed and no stored one is found.
constexpr double DEFAULT_DEGREES = 45.0;

// The plane an item names: a face, a standard plane, or a datum plane, feature or sketch by id.
std::optional<fk::Placement> placement_of(const Item& item) {
  // A model pick is settled here: a face gives a placement, while an edge or a corner gives none
  // and never reaches the tests below.
  if (const auto* pick = pick_in(item)) {
    if (const auto* face = std::get_if<Pick::Face>(&pick->value)) return fk::Placement::Face{face->face};
    return std::nullopt;
  }
  if (const auto* plane = std::get_if<Item::Plane>(&item.value)) {
    if (const auto* standard = std::get_if<PlaneItem::Standard>(&plane->plane.value))
      return ombric_core::form::StandardPlane::placement(standard->plane.value);
    // std::get throws if the value is not a Datum, so another alternative added to PlaneItem needs
    // its own branch before this line.
    return fk::Placement::Datum{std::get<PlaneItem::Datum>(plane->plane.value).feature};
  }
  // Features and sketches are named by id alone; what kind of feature the id stands for is not
  // looked at here.
  if (const auto* feature = std::get_if<Item::Feature>(&item.value)) return fk::Placement::Datum{feature->id};
  if (const auto* sketch = std::get_if<Item::Sketch>(&item.value)) return fk::Placement::Datum{sketch->id};
  return std::nullopt;
}

// Keeps the order of the picks and skips whatever is not a corner. The order matters to
// square_plane, which takes the first corner, and the count to three_point_plane.
std::vector<fk::VertexRef> vertices_in(std::span<const Item> items) {
  std::vector<fk::VertexRef> out;
  for (const auto& item : items) {
    const Pick* pick = pick_in(item);
    if (pick == nullptr) continue;
    if (const auto* vertex = std::get_if<Pick::Vertex>(&pick->value)) out.push_back(vertex->vertex);
  }
  return out;
}

// The stored angle of the reopened angled plane.
std::optional<double> stored_angle(const ombric_part::part::Part& part, std::optional<std::uint64_t> editing) {
  // No feature is being edited when a new plane is made, so there is no stored angle to keep.
  if (!editing) return std::nullopt;
  for (const auto& feature : part.state.features) {
    if (feature.id != *editing) continue;
    const auto* angled = feature.kind.as<fk::FeatureKind::PlaneAngled>();
    // The angle is in radians. A reopened feature of another kind gives none, and the search ends
    // there because the id has been found.
    return angled != nullptr ? std::optional<double>(angled->angle) : std::nullopt;
  }
  return std::nullopt;
}

// Stricter than ==: 0.0 and -0.0 differ here, so only an exactly unchanged value counts as
// untouched.
bool same_bits(double a, double b) { return std::memcmp(&a, &b, sizeof a) == 0; }

}  // namespace command_planes

std::expected<ombric_part::feature::Feature, std::string> Command::angled_plane(
    const ombric_part::part::Part& part) const {
  using namespace command_planes;
  // The hinge comes from the command's target and the base plane from its picks, so the two are
  // refused separately but with the same text.
  const Pick* hinge = target ? pick_in(*target) : nullptr;
  const auto* edge = hinge != nullptr ? std::get_if<Pick::Edge>(&hinge->value) : nullptr;
  if (edge == nullptr) return std::unexpected(std::string(ANGLED));
  std::optional<fk::Placement> base;
  // The first pick that names a plane is the base; picks that name none are passed over.
  for (const auto& item : picked()) {
    base = placement_of(item);
    if (base) break;
  }
  if (!base) return std::unexpected(std::string(ANGLED));
  const auto stored = stored_angle(part, editing);
  const auto typed = value("Angle");
  // A typed angle wins over the stored one, and the stored one over the default. Degrees are used
  // up to here, radians from the next step on: a typed 30 with nothing stored becomes about
  // 0.5236.
  const double degrees = typed ? *typed : stored ? *stored * DEGREES_PER_RADIAN : DEFAULT_DEGREES;
  // A reopened angle shown in degrees and left as it was keeps its radians: the round trip can move the
  // last bit.
  const double radians = stored && same_bits(degrees, *stored * DEGREES_PER_RADIAN)
                             ? *stored
                             : degrees * ombric_core::form::RADIANS_PER_DEGREE;
  fk::FeatureKind::PlaneAngled kind{*base, fk::AxisRef{fk::AxisRef::Along{ombric_part::interface::Connector::Edge{edge->edge}}},
                                    radians};
  return plane_of(editing, part, std::move(kind), ANGLED);
}

std::expected<ombric_part::feature::Feature, std::string> Command::square_plane(
    const ombric_part::part::Part& part) const {
  using namespace command_planes;
  // Held in a local because edge points into one of these items until the feature kind is built
  // from it.
  const auto items = picked();
  const fk::EdgeRef* edge = nullptr;
  for (const auto& item : items) {
    const Pick* pick = pick_in(item);
    if (pick == nullptr) continue;
    if (const auto* e = std::get_if<Pick::Edge>(&pick->value)) {
      edge = &e->edge;
      // The first edge wins. Edge and corner are looked for separately, so they may be picked in
      // either order.
      break;
    }
  }
  const auto corners = vertices_in(items);
  if (edge == nullptr || corners.empty()) return std::unexpected(std::string(SQUARE));
  return plane_of(editing, part, fk::FeatureKind::PlaneNormal{*edge, corners.front()}, SQUARE);
}

std::expected<ombric_part::feature::Feature, std::string> Command::three_point_plane(
    const ombric_part::part::Part& part) const {
  using namespace command_planes;
  const auto corners = vertices_in(picked());
  // Exactly three: a fourth corner is refused rather than dropped. Picked edges and faces do not
  // count, since vertices_in leaves them out.
  if (corners.size() != 3) return std::unexpected(std::string(THREE_POINT));
  return plane_of(editing, part, fk::FeatureKind::PlaneThrough{{corners[0], corners[1], corners[2]}}, THREE_POINT);
}

std::expected<ombric_part::feature::Feature, std::string> Command::mid_plane(const ombric_part::part::Part& part) const {
  using namespace command_planes;
  std::vector<fk::Placement> planes;
  // Only items that name a plane are counted. Two faces and an edge leave two placements and pass;
  // three faces are refused below.
  for (const auto& item : picked())
    if (auto placement = placement_of(item)) planes.push_back(std::move(*placement));
  if (planes.size() != 2) return std::unexpected(std::string(MID));
  return plane_of(editing, part, fk::FeatureKind::PlaneMid{planes[0], planes[1]}, MID);
}

}  // namespace tarnel_fe::engine::command
