// Inspect shading of a display scene: faces recoloured by their class in the draft analysis for moulding or
// the overhang map for printing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

#include "ombric_core/scene.hpp"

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

// The linear colour of a class; SelfSupporting has none and reads as black.
scene::F3 class_colour(Class c);

// A copy of the scene in which every corner of each listed face (an index into its face ranges) takes the
// colour of its class. An index outside the scene is a program fault.
scene::Scene shade(const scene::Scene& scene, std::span<const std::pair<std::size_t, Class>> faces);

}  // namespace ombric_core::analysis
