// Settings of the design in front that the interactive side reads on every call, one per thread.
#pragma once

#include <cstdint>
#include <string_view>

#include "ombric_part/feature/named.hpp"

namespace ombric_sketch::model {
struct Sketch;
struct Constraint;
}  // namespace ombric_sketch::model

namespace ombric_core::sketch_mode {

// Length unit of the design in front on this thread; millimetres when none is in front.
inline thread_local ombric_part::feature::LengthUnit LENGTH = ombric_part::feature::LengthUnit::Millimeter;

// x rounded on a logarithmic scale to the nearest of 1, 2, 2.5, 5 and 10 times the power of ten at or
// below it, the smaller on a tie; zero, infinities, negative values and NaN come back as they are.
double nice_step(double x);

// The scrub and nudge steps in the unit of the design in front (`LENGTH`).
struct LengthSteps {
  double normal = 1.0;
  double large = 10.0;
  double fine = 0.1;

  friend bool operator==(const LengthSteps&, const LengthSteps&) = default;
};
LengthSteps length_steps();

// The starting length in the unit for a length given in millimetres: unchanged in millimetres, else the
// converted length rounded by `nice_step`.
double starting_length_in(ombric_part::feature::LengthUnit unit, double mm);

// What a dimension measures, as a word: "Horizontal distance", "Vertical distance", "Offset", "Radius",
// "Diameter", "Angle"; a length "Width" along x, "Height" along y, else "Length"; a line or point-line
// distance "Height" (or "Width") when its line lies along x (or y) and it spans the whole sketch that way,
// else "Distance"; every other dimension "Distance".
std::string_view quantity(const ombric_sketch::model::Sketch& sketch, const ombric_sketch::model::Constraint& dimension);

}  // namespace ombric_core::sketch_mode
