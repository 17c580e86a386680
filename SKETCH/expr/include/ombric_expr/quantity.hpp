// Values with a physical dimension, and the fixed vocabulary (units, functions, constants, display units)
// shared by the lexer, parser, evaluator, formatter and name checks of the expression language.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ombric_expr::quantity {

// Exponents of length (millimetres) and angle (degrees).
struct Dim {
  std::int8_t length = 0;
  std::int8_t angle = 0;

  // The dimension raised to the power p; none when an exponent would not be whole or leave -127..127.
  std::optional<Dim> pow(double p) const;
  // The English phrase naming the dimension inside messages: "a length", "a value in mm^-1·°".
  static std::string describe(std::int8_t length, std::int8_t angle);
  std::string describe() const { return describe(length, angle); }

  bool is_plain() const { return length == 0 && angle == 0; }
  friend bool operator==(Dim, Dim) = default;
};

inline constexpr Dim PLAIN{0, 0};
inline constexpr Dim LENGTH{1, 0};
inline constexpr Dim ANGLE{0, 1};
inline constexpr Dim AREA{2, 0};
inline constexpr Dim VOLUME{3, 0};

// Lengths are held in millimetres and angles in degrees, raised to the dimension's exponents.
struct Quantity {
  double value = 0;
  Dim dim;
  friend bool operator==(const Quantity&, const Quantity&) = default;
};

// Declared order is part of the contract; never reorder.
enum class UnitKind : std::uint8_t { Length = 0, Angle = 1, FootMark = 2, InchMark = 3 };

struct UnitWord {
  std::string_view word;
  UnitKind kind;
  // Millimetres or degrees per unit; 0 for the marks, whose meaning depends on what they follow.
  double factor;
};

// Factors of the marks: feet and inches after a length, arc minutes and seconds after an angle.
inline constexpr double FOOT_FACTOR = 304.8;
inline constexpr double INCH_FACTOR = 25.4;
inline constexpr double ARC_MINUTE_FACTOR = 1.0 / 60.0;
inline constexpr double ARC_SECOND_FACTOR = 1.0 / 3600.0;
// Degrees per radian (180/pi) and radians per degree (pi/180).
inline constexpr double DEGREES_PER_RADIAN = 57.29577951308232;
inline constexpr double RADIANS_PER_DEGREE = 0.017453292519943295;

// The 41 unit words in search order.
std::span<const UnitWord> unit_words();
// Exact, case-sensitive lookup; the first match in table order wins.
std::optional<UnitWord> unit(std::string_view word);

// Function words by index: the index is what a call stores and what evaluation dispatches on.
inline constexpr std::uint8_t FUNCTION_COUNT = 15;
std::optional<std::uint8_t> function_index(std::string_view word);
// Panics on an index of 15 or more.
std::string_view function_word(std::uint8_t index);
std::span<const std::string_view> function_words();

struct ConstWord {
  std::string_view word;
  double value;
};
std::span<const ConstWord> constant_words();
std::optional<ConstWord> constant(std::string_view word);

struct DisplayUnit {
  std::string_view name;
  double factor;  // millimetres per unit
};
inline constexpr std::uint8_t DISPLAY_UNIT_COUNT = 5;
// Display units 0..4: mm, cm, m, in, ft. Panics on another index.
DisplayUnit display_unit(std::uint8_t index);

struct Options {
  // "," inside a number is a decimal mark.
  bool decimal_comma = false;
  // Display unit (0..4) a bare number takes where a length is expected.
  std::uint8_t length_unit = 0;
};

// Declared order is part of the contract; never reorder.
// Any takes a value of whatever dimension it has (an area stays an area).
enum class Expect : std::uint8_t { Length = 0, Angle = 1, Whole = 2, Plain = 3, YesNo = 4, Any = 5 };
// "a length", "an angle", "a whole number", "a plain number", "yes or no", "a value".
std::string_view label(Expect expect);

}  // namespace ombric_expr::quantity
