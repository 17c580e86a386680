// Inspect shading of a display scene: faces recoloured by their class in the draft analysis for moulding or
// the overhang map for printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_core/scene.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::analysis {

enum class Class : std::uint8_t {
  Positive = 0,        // drafts toward the pull everywhere
  Negative = 1,        // drafts away from the pull everywhere
  Shallow = 2,         // too little draft somewhere, not both ways
  BothWays = 3,        // needs a split line
  Overhang = 4,        // needs support
  OnPlate = 5,         // at the lowest level along the build direction
  SelfSupporting = 6,  // keeps its own colour
};

// A class for each face of the scene the part's draft analysis reaches, as (scene face, class), in the
// analysis's order. Draft analysis: `overhang` off, no body, the minimum draft in degrees. Overhang map:
// `overhang` on, the build direction as the pull, one body, the overhang limit in degrees from horizontal.
// The part library's refusal is passed on.
std::expected<std::vector<std::pair<std::size_t, Class>>, std::string> classify_in(
    const ombric_part::part::Part& part, const scene::Scene& scene, bool overhang, cadkernel::math::Vec3 pull,
    std::optional<std::size_t> body, double angle_degrees);

// The linear colour of a class; SelfSupporting has none and reads as black.
scene::F3 class_colour(Class c);

// A copy of the scene in which every corner of each listed face (an index into its face ranges) takes the
// colour of its class. An index outside the scene is a program fault.
scene::Scene shade(const scene::Scene& scene, std::span<const std::pair<std::size_t, Class>> faces);

}  // namespace ombric_core::analysis
