// The starter designs, built by code through the part interface, and the builders they share. A starter is
// returned unbuilt and without history; a step that fails stops the program's internal-error way.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_part/part/rgb.hpp"
#include "ombric_part/parts.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::model {
struct Sketch;
}
namespace ombric_part::part {
struct Part;
}

namespace ombric_part::starters {

using ombric_sketch::model::Vec2;

// A dimension of a sketch with the expression it is to be bound to.
struct BoundDimension {
  std::uint64_t id = 0;
  std::string expression;
  friend bool operator==(const BoundDimension&, const BoundDimension&) = default;
};

// The corners of a closed polygon and its sides, side i running from corner i to corner i + 1.
struct PolygonIds {
  std::vector<std::uint64_t> points;
  std::vector<std::uint64_t> lines;
  friend bool operator==(const PolygonIds&, const PolygonIds&) = default;
};

// The body's part record: name, way of making, material, then its colour; the first refusal, nothing after it.
std::expected<void, std::string> finish_part(part::Part& part, std::uint64_t feature, std::string_view name,
                                             parts::Make make, const parts::Material& material, part::Rgb colour);

// Pins four hole centres on a rectangle (p0 under p1, p2 under p3, p0 and p2 on the left and right): the
// relations, then the distances origin–p0 across and up, p0–p1, p0–p2 and p1–p3, with the expressions
// "LeftHolesX", "HoleSpacingY / 2", "HoleSpacingY", "HoleSpacingX", "HoleSpacingX".
std::expected<std::array<BoundDimension, 5>, std::string> four_centres(ombric_sketch::model::Sketch& sketch,
                                                                       std::array<std::uint64_t, 4> points,
                                                                       std::array<Vec2, 4> at);

// One free point per corner, then a line from each corner to the next, the last closing on the first.
std::expected<PolygonIds, std::string> polygon(ombric_sketch::model::Sketch& sketch, std::span<const Vec2> corners);

// "Planter shelf": a board on two mirrored brackets with a planter box standing on it.
part::Part planter_shelf();
// "Chassis": a printed plate with two machined motor mounts hanging under it.
part::Part chassis();
// "Enclosure": a shelled box with standoffs, split into a base and a lid, with a probe slot.
part::Part enclosure();

}  // namespace ombric_part::starters
