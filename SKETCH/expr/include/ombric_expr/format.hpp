// Display text of values held in internal units (mm, degrees): fixed decimals, grouping, true minus,
// an approximation mark, decorations and units; and metric thread callouts.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombric_expr/quantity.hpp"

namespace ombric_expr::format {

// Declared order is part of the contract; never reorder. Length and 4..7 are the length kinds.
enum class Kind : std::uint8_t {
  Length = 0,
  Angle = 1,
  Count = 2,
  Plain = 3,
  Diameter = 4,
  Radius = 5,
  SphereDiameter = 6,
  SphereRadius = 7,
};

// Style codes 0..7; code 1 is the drawing style, messages use 5 and hole callouts 4.
inline constexpr std::uint8_t DRAWING_STYLE = 1;
inline constexpr std::uint8_t MESSAGE_STYLE = 5;
inline constexpr std::uint8_t CALLOUT_STYLE = 4;

struct Parts {
  std::string text;  // number with sign, grouping, decimals and decoration
  std::optional<std::string_view> unit;  // "mm", "cm", "m", "in", "ft" or "°"
  bool approx = false;  // the shown digits do not give the value back

  // "≈" when approximate, the text, then "°" directly or a no-break space and the unit.
  std::string display() const;
  friend bool operator==(const Parts&, const Parts&) = default;
};

// `style` is 0..7 and `unit` a display unit 0..4; other codes panic.
Parts parts(Kind kind, std::uint8_t style, std::uint8_t unit, double value);
std::string fmt(Kind kind, std::uint8_t style, std::uint8_t unit, double value);
// A value of any dimension (millimetres and degrees to the powers of `dim`) in the display unit, written so
// that it reads back: "12.5 mm", "30°", "100 mm²", "2 in³", "4 mm^-1", "3".
Parts dimensioned(std::uint8_t style, std::uint8_t unit, quantity::Dim dim, double value);

// Fixed-point text with `places` decimals, correctly rounded (exact ties to even); unless `keep`,
// trailing zeros and a bare point are trimmed; never a negative zero.
std::string decimal(double value, std::size_t places, bool keep);

// Thread callout such as "4× M6×1-6H ↧12" or "M8×1.25 THRU"; sizes in mm whatever the display unit.
std::string thread(std::uint32_t count, std::string_view thread_class, std::optional<double> depth,
                   std::uint8_t style, std::uint8_t unit, double major, double pitch);

}  // namespace ombric_expr::format
