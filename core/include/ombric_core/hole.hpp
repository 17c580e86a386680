// The settings of a hole form: type, standard and size row, fit, diameter, depth and the extras a hole may
// carry, in the part's length unit.
#pragma once

#include <cstdint>
#include <optional>
#include <utility>

#include "ombric_part/feature/named.hpp"
#include "ombric_part/hole_presets.hpp"

namespace ombric_core::hole {

enum class HoleType : std::uint8_t {
  Simple = 0,
  Clearance = 1,
  Counterbore = 2,
  Countersink = 3,
  Tapped = 4,
  Insert = 5
};
enum class Standard : std::uint8_t { IsoMetric = 0, AnsiInch = 1 };

// A blank form's settings are the defaults.
struct HoleSettings {
  HoleType kind = HoleType::Clearance;
  Standard standard = Standard::IsoMetric;
  std::uint64_t size = 2;       // row of the standard's size list; past the end reads as the last row
  std::optional<double> pitch;  // millimetres whatever `units` is; none: the size's coarse pitch
  ombric_part::hole_presets::Fit fit = ombric_part::hole_presets::Fit::Normal;
  double diameter = 5.0;        // Simple holes only
  std::optional<double> depth;  // none: through all; a tapped hole's thread depth
  bool drill_point = false;     // a blind hole ends in a 118° point
  bool modelled = false;        // carries modelled thread features
  bool teardrop = false;        // carries a printing teardrop feature
  // Replaces the preset seat: (diameter, depth) of a counterbore, (diameter, angle in degrees) of a
  // countersink.
  std::optional<std::pair<double, double>> seat_size;
  ombric_part::feature::LengthUnit units = ombric_part::feature::LengthUnit::Millimeter;

  friend bool operator==(const HoleSettings&, const HoleSettings&) = default;
};

}  // namespace ombric_core::hole
