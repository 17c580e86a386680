// The settings of a hole form: type, standard and size row, fit, diameter, depth and the extras a hole may
// carry, in the part's length unit.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/features.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/hole_presets.hpp"

namespace ombric_part::part {
struct Part;
}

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

  // The hole description in `units`, from the millimetre presets of the standard's size row; a preset that
  // cannot be made gives a plain hole of the typed diameter.
  cadkernel::ops::features::HoleSpec spec() const;
  // The settings a stored description reads back as, in the part's unit; `modelled` and `teardrop` false.
  static HoleSettings of(const cadkernel::ops::features::HoleSpec& spec, ombric_part::feature::LengthUnit unit);

  friend bool operator==(const HoleSettings&, const HoleSettings&) = default;
};

// The modelled thread features started on a rim of the hole feature, in feature order.
std::vector<std::uint64_t> threads_of(const ombric_part::part::Part& part, std::uint64_t hole);
// Adds one thread feature per rim where the hole meets its drilled face, or removes the hole's threads;
// nothing when they are already so.
std::expected<void, std::string> set_threads(ombric_part::part::Part& part, std::uint64_t hole, bool on);
// The teardrop features on walls of the hole feature, in feature order.
std::vector<std::uint64_t> teardrops_of(const ombric_part::part::Part& part, std::uint64_t hole);
// Adds a teardrop feature reshaping the hole's sideways walls (overhang angle in radians, none: 45°), or
// removes the hole's teardrops; nothing when they are already so.
std::expected<void, std::string> set_teardrop_for(ombric_part::part::Part& part, std::uint64_t hole, bool on,
                                                  std::optional<double> angle);
// "⌀6.6 THRU", "⌀3.4 ↧10 ⌴ ⌀6 ↧3.4", "⌀5 ⌵ ⌀10 × 90°"; a thread's designation for a threaded hole.
std::string callout(const cadkernel::ops::features::HoleSpec& spec, ombric_part::feature::LengthUnit unit);

}  // namespace ombric_core::hole
