// Standard holes as the Hole command offers them: the ISO metric and ANSI inch tables with their types,
// sizes, fits and thread pitches, typed sizes and their completion, the form's "more" rows, the switch to
// the inch table, the hole a command describes and its settings, and world coordinates typed for a place.
#pragma once

#include <array>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_core/hole.hpp"
#include "ombric_sketch/plane.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::hole {

// (choice name, index), as a command keeps its choices.
using Choice = std::pair<std::string, std::uint64_t>;
using Choices = std::vector<Choice>;

// ISO metric sizes M2 to M12 by their nominal diameter in millimetres.
struct MetricSize {
  double nominal;
};
inline constexpr std::array<MetricSize, 9> METRIC_SIZES{{{2}, {2.5}, {3}, {4}, {5}, {6}, {8}, {10}, {12}}};

// ANSI inch sizes #2 to 1/2 with the threads per inch of their coarse and fine series.
struct InchSize {
  std::string_view name;
  double unc;
  double unf;
};
inline constexpr std::array<InchSize, 9> INCH_SIZES{{{"#2", 56, 64},
                                                     {"#4", 40, 48},
                                                     {"#6", 32, 40},
                                                     {"#8", 32, 36},
                                                     {"#10", 24, 32},
                                                     {"1/4", 20, 28},
                                                     {"5/16", 18, 24},
                                                     {"3/8", 16, 24},
                                                     {"1/2", 13, 20}}};

// The hole a Hole command describes. Indices as the command's choices hold them: `standard` 0 ISO metric
// and anything else ANSI inch; `kind` 0 Simple, 1 Clearance, 2 Tapped, 3 Insert; `seat` 1 countersink,
// 2 counterbore, 0 none, present while the option "Seat" is on; `fit` 0 Close, 1 Normal, 2 Loose.
struct Chosen {
  std::uint64_t standard = 0;
  std::uint64_t kind = 1;
  std::uint64_t size = 3;
  std::optional<std::uint64_t> seat;
  std::uint64_t fit = 1;
  std::uint64_t pitch = 0;  // ISO: position in the size's pitches, 0 coarse; ANSI: 0 UNC, 1 UNF
  bool tip = false;
  bool thread = false;
  bool teardrop = false;
  std::optional<double> depth;  // none: through everything
  double diameter = 5.0;        // a simple hole's
  // (seat diameter, seat depth) of a counterbore or (diameter, angle in degrees) of a countersink, when typed.
  std::optional<std::pair<double, double>> seat_size;
  ombric_part::feature::LengthUnit units = ombric_part::feature::LengthUnit::Millimeter;

  // The settings of the hole form and the hole feature; sizes and fits past their table read as its last.
  ombric_core::hole::HoleSettings settings() const;

  friend bool operator==(const Chosen&, const Chosen&) = default;
};

// "ISO metric", "ANSI inch".
std::span<const std::string_view> standards();
// "Simple", "Clearance", "Tapped", and "Insert" in ISO metric only.
std::span<const std::string_view> types(std::uint64_t standard);
// "Close", "Normal", and "Loose" in ISO metric only.
std::span<const std::string_view> fits(std::uint64_t standard);
// The nine size names: "M2" … "M12", or "#2" … "1/2".
std::vector<std::string> sizes(std::uint64_t standard);
// The thread pitches offered for the size (past the table: its last row): "0.5 mm · coarse", "0.35 mm";
// "UNC · 20 per inch", "UNF · 28 per inch".
std::vector<std::string> pitches(std::uint64_t standard, std::uint64_t size);

// The size index a typed text names ("6", "M6"; "10", "#10", "1/4"), or why none.
std::expected<std::uint64_t, std::string> size_typed(std::uint64_t standard, std::string_view typed);
// Whether the text typed so far can still grow into a size name.
bool size_begins(std::uint64_t standard, std::string_view typed);

// What a "more" row of the hole form does to the command's choices: "Standard", "Fit", "Tip angle".
std::expected<Choice, std::string> more_action(const command::Command& command, std::string_view row);

// The changes the ANSI inch table asks of the chosen hole, with the note saying what changed; nothing for
// ISO metric or when the table has everything that was chosen.
struct Conversion {
  Choices changes;
  std::optional<std::string> note;
  friend bool operator==(const Conversion&, const Conversion&) = default;
};
Conversion to_standard(const Chosen& chosen);

// The choices that give back the settings: standard, type, size, seat (seated holes only), fit, tip,
// teardrop, thread, pitch.
Choices choices_of(const ombric_core::hole::HoleSettings& settings);
// The kept table choices with the fresh drill point, thread and teardrop; the fresh list without kept ones.
Choices kept_over(const std::optional<Choices>& kept, const Choices& fresh);

// A place (plane coordinates) moved so that its world coordinate along the axis takes the value while the
// companion in-plane axis keeps its coordinate; none when the plane holds no line along the axis.
std::optional<std::pair<double, double>> with_coordinate(const ombric_sketch::plane::SketchPlane& plane,
                                                         ombric_core::form::WorldAxis axis,
                                                         std::pair<double, double> place, double value);
// Whether that coordinate may be typed for a place free to move along the plane's x and y as flagged.
bool typeable(const ombric_sketch::plane::SketchPlane& plane, ombric_core::form::WorldAxis axis,
              std::pair<bool, bool> free, std::pair<double, double> place);

}  // namespace tarnel_fe::engine::hole
