// Value kinds of the inspector's fields and the house style of numbers with their unit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tarnel_fe::inspector::expr {

enum class Kind : std::uint8_t { Length = 0, Angle = 1, Count = 2, Number = 3 };

// The kind a field's name implies: "Count…" a count, a name holding "angle" in any case an angle, else a length.
Kind of_name(std::string_view name);

// Fixed-point with `decimals` digits, correctly rounded, trailing zeros and point dropped, "−" for minus,
// never "−0".
std::string trimmed(std::uint32_t decimals, double value);

// The value with its unit: lengths in the length unit of the design in front (the thread's), degrees for
// angles, plain counts and numbers; a value that would show as 0 gets two significant digits.
std::string with_unit(Kind kind, double value);

}  // namespace tarnel_fe::inspector::expr
