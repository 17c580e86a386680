// Names of sketch dimensions: the rule a name must follow, and the default names given by what a
// dimension measures in the sketch's shape.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::dimension_names {

// Longest name, in bytes.
inline constexpr std::size_t MAX_NAME_LENGTH = 64;
// Distance (mm) within which a dimension spans the profile's width or height; also the tolerance of
// the regions and containment tests that tell a wall from a gap.
inline constexpr double ROLE_TOLERANCE = 1e-6;

// An ASCII letter or "_", then letters, digits or "_", at most MAX_NAME_LENGTH bytes, and no unit
// word (m, mm, cm, in, ft, deg, rad) in any case.
std::expected<void, std::string> check_name(std::string_view name);

// The name with ASCII letters lowered: names compare equal without regard to case when these are.
std::string fold_case(std::string_view name);

// What naming needs of the sketch's shape.
struct Profile {
  // Around every curve of the entities that are not construction geometry; nothing without such a curve.
  std::optional<profile::Box> bounds;
  // The closed regions with their holes; nothing when they cannot be built.
  std::optional<std::vector<profile::Region>> regions;
  // Per region, the box of its outer wire, then of each hole, grown by ROLE_TOLERANCE: containment tests
  // skip a wire whose box misses the point. Empty (or not matching the regions): every wire is tested.
  std::vector<std::vector<profile::Box>> wire_boxes;

  friend bool operator==(const Profile&, const Profile&) = default;
};

// What a dimension measures, in the order defaults are listed.
enum class Role : std::uint8_t { Width, Height, Thickness, Gap, Diameter, Radius, Angle, Length, Distance };

// "Width", "Height", "Thickness", "Gap", "Diameter", "Radius", "Angle", "Length", "Distance".
std::string_view base_word(Role role);

}  // namespace ombric_sketch::dimension_names
