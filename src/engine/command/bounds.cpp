// End conditions of a command's "Up to…", the single depth of holes drilled up to a flat face, and the
// formulas a reopened feature binds to its numbers.
#include <algorithm>
#include <array>
#include <cmath>

#include "base/numtext.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/refs.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::command {

namespace command_bounds {

using ombric_core::form::EndCondition;
using ombric_core::selection::Pick;

// Holes square to a target within this much of its normal are parallel to it; places this much apart in
// depth need different holes.
constexpr double PARALLEL = 1e-6;
constexpr double SAME_DEPTH = 1e-4;

using BoundRow = BoundField;

// Read whatever the kind holds; the fields bound after a commit are read only when the kind has them.
constexpr std::array<BoundRow, 10> DIRECT{{{"Extrude", "Depth", "distance"},
                                           {"Extrude", "Wall", "thickness"},
                                           {"Extrude", "Depth 2", "distance2"},
                                           {"Extrude", "Offset", "offset"},
                                           {"Revolve", "Wall", "thickness"},
                                           {"Fillet", "Radius", "size"},
                                           {"Shell", "Thickness", "thickness"},
                                           {"Plane", "Offset", "offset"},
                                           {"Pattern", "Count", "count"},
                                           {"Pattern", "Spacing", "spacing"}}};

// The bare expression of a negated, parenthesised one: "-(h)" → "h", only when the "(" after "-" closes
// at the last character; any other text as it is.
std::string unnegated(const std::string& text) {
  // The shortest text that can pass is "-()", so the substr() below never gets a negative length.
  if (text.size() < 3 || !text.starts_with("-(") || !text.ends_with(")")) return text;
  std::size_t depth = 0;
  for (std::size_t i = 1; i < text.size(); ++i) {
    // The first return to depth 0 decides. In "-(a)+(b)" that is at index 3 of 8 characters, so
    // the text stays whole; in "-(h)" it is the last character, and "h" is returned.
    if (text[i] == '(') ++depth;
    else if (text[i] == ')' && --depth == 0) return i + 1 == text.size() ? text.substr(2, text.size() - 3) : text;
  }
  // Reached when the opening bracket is never closed, as in "-((a)".
  return text;
}

double dot(ombric_sketch::plane::Vec3 a, ombric_sketch::plane::Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

}  // namespace command_bounds

// Picks the end condition from the target and writes what it needs into `built`: a face, a vertex
// or a distance. An error carries a sentence for the user.
std::expected<ombric_core::form::EndCondition, std::string> Command::up_to_end(const ombric_part::part::Part& part,
                                                                              ombric_core::form::Form& built) const {
  using command_bounds::EndCondition;
  using Out = std::expected<EndCondition, std::string>;
  const auto offset = value("Offset");
  // An offset of 0 counts as none, so it also works with a curved face.
  const bool offset_set = offset && *offset != 0.0;
  // Without a target the extrude simply ends at the next thing it meets.
  if (!target) return EndCondition::UpToNext;
  if (const auto* pick = reads::pick_in(*target)) {
    if (const auto* face = std::get_if<ombric_core::selection::Pick::Face>(&pick->value)) {
      built.face = face->face;
      if (!offset_set) return EndCondition::UpToFace;
      if (!flat(part, face->face))
        return Out(std::unexpect, "An offset stops short of a flat face · pick a flat face, or clear the offset");
      // A typed formula goes into the form as text and wins over the number, so the distance stays
      // bound to it.
      const auto typed = formula();
      built.distance = typed ? *typed : base::display(*offset);
      return EndCondition::OffsetFrom;
    }
    if (const auto* vertex = std::get_if<ombric_core::selection::Pick::Vertex>(&pick->value)) {
      built.vertex = vertex->vertex;
      return EndCondition::UpToVertex;
    }
  }
  if (const auto* body = std::get_if<Item::Body>(&target->value)) {
    const auto at = part.body_index(body->key);
    // A body is passed on by its first face. The key is looked up in the part as it is now, so a
    // body that has gone, or one without a face, ends in the error below.
    const auto first = at ? part.face_ref(*at, 0) : std::nullopt;
    if (!first) return Out(std::unexpect, "The part to extrude up to is gone · pick another");
    built.face = *first;
    return EndCondition::UpToBody;
  }
  return Out(std::unexpect, "Pick the face, vertex or part to extrude up to");
}

// One depth that takes every hole to the target face, or nullopt when there is none: no flat face,
// a plane that cannot be read, or places that need different depths.
std::optional<double> up_to_depth(const ombric_part::part::Part& part, const Command& command) {
  using command_bounds::dot;
  if (command.title != "Hole" || !command.target || !command.on("Up to…") || command.places.empty())
    return std::nullopt;
  const auto* pick = reads::pick_in(*command.target);
  const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->value) : nullptr;
  if (face == nullptr) return std::nullopt;
  const auto holes = places_plane(part, command.fill);
  if (!holes) return std::nullopt;
  const auto target = ombric_part::refs::face_plane(reads::current_bodies(part), face->face);
  if (!target) return std::nullopt;
  const auto n = holes->normal;
  const auto m = target->normal;
  const double facing = dot(n, m);
  // The holes run against the normal of their plane. If that direction lies in the target plane
  // they never reach it, and the division below would be by nearly zero.
  if (std::abs(facing) <= command_bounds::PARALLEL) return std::nullopt;
  const auto depth_at = [&](const Place& place) {
    // Turns the place's two coordinates into a point in space on the plane of the holes.
    const ombric_sketch::plane::Vec3 q{holes->origin.x + place.first * holes->x_axis.x + place.second * holes->y_axis.x,
                                       holes->origin.y + place.first * holes->x_axis.y + place.second * holes->y_axis.y,
                                       holes->origin.z + place.first * holes->x_axis.z + place.second * holes->y_axis.z};
    const ombric_sketch::plane::Vec3 gap{target->origin.x - q.x, target->origin.y - q.y, target->origin.z - q.z};
    // Distance along -n from q to the target plane. With holes at z = 10 facing up and a target at
    // z = 4 facing up, it is -6 / -1 = 6. If the target faces down, it is 6 / 1, again 6.
    return dot(gap, m) / -facing;
  };
  const double first = depth_at(command.places.front());
  // Refuses a target behind the start or level with it. Written as a negation so that NaN is
  // refused as well.
  if (!(first > 0.0)) return std::nullopt;
  // One feature has one depth, so each place must agree with the first. On a tilted target the
  // depths differ from place to place, and the result is nullopt.
  for (const auto& place : command.places)
    if (!(std::abs(depth_at(place) - first) < command_bounds::SAME_DEPTH)) return std::nullopt;
  return first;
}

// Turns the formulas stored under field keys into pairs of label and text for the command's number
// fields. Without bindings the list is empty.
std::vector<std::pair<std::string, std::string>> bound_of(std::string_view title,
                                                          const ombric_part::feature::FeatureKind& kind,
                                                          const std::map<std::string, std::string>* bindings) {
  std::vector<std::pair<std::string, std::string>> out;
  if (bindings == nullptr) return out;
  const auto fields = kind.fields();
  const auto has = [&](std::string_view key) {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.name == key; });
  };
  const auto add = [&](const command_bounds::BoundRow& row) {
    if (row.verb != title) return;
    const auto found = bindings->find(std::string(row.key));
    if (found == bindings->end()) return;
    // The first row to give a label wins, so a label found through DIRECT is not added again by
    // bound_fields().
    if (std::any_of(out.begin(), out.end(), [&](const auto& o) { return o.first == row.label; })) return;
    // A formula stored as "-(h)" is shown as "h".
    out.emplace_back(std::string(row.label), command_bounds::unnegated(found->second));
  };
  for (const auto& row : command_bounds::DIRECT) add(row);
  // These rows are filtered by the fields the kind really has, while the DIRECT rows need only a
  // matching title and a stored binding.
  for (const auto& row : bound_fields())
    if (has(row.key)) add(row);
  return out;
}

}  // namespace tarnel_fe::engine::command
