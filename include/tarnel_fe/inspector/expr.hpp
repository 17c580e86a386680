// Value kinds of the inspector's fields and the house style of numbers with their unit.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

namespace tarnel_fe::inspector::expr {

enum class Kind : std::uint8_t { Length = 0, Angle = 1, Count = 2, Number = 3 };

// The kind a field's name implies: "Count…" a count, a name holding "angle" in any case an angle, else a length.
Kind of_name(std::string_view name);

// Fixed-point with `decimals` digits, correctly rounded, trailing zeros and point dropped, "−" for minus,
// never "−0".
std::string trimmed(std::uint32_t decimals, double value);

// `trimmed` with a "," between groups of three whole digits; a value that shows as zero has no sign.
std::string grouped(std::uint32_t decimals, double value);

// The value with its unit: lengths in the length unit of the design in front (the thread's), degrees for
// angles, plain counts and numbers; a value that would show as 0 gets two significant digits.
std::string with_unit(Kind kind, double value);

// Decimal commas turned into points outside brackets ("1,5" is 1.5, "max(1,234)" keeps its separator);
// refused when a comma could be read two ways: "‘1,234’ could be 1.234 or 1234 · type the one you mean".
std::expected<std::string, std::string> decimal_points(std::string_view text);

// The sentence about the converted text with each quoted fragment ('…' or ‘…’) of the converted text
// replaced by the stretch of the typed text at the same place.
std::string as_typed(std::string_view sentence, std::string_view typed, std::string_view converted);

}  // namespace tarnel_fe::inspector::expr
