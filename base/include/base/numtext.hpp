// Number texts shared by every library: shortest round-trip decimals in the plain, debug and exponent forms.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace base {

// Shortest round-trip decimal without exponent: "12.5", "0.000001", "-0", "1", "NaN", "inf", "-inf".
std::string display(double v);
std::string display(float v);
// The same text appended to out, for writers of many numbers.
void append_display(std::string& out, double v);

// Compact form for stored texts: the display form, or the exponent form where the display form would be
// longer than COMPACT_PLAIN_MOST characters and the exponent form is shorter ("1e300", not a 1 and 300
// zeros). Every number of ordinary size keeps its display form.
inline constexpr std::size_t COMPACT_PLAIN_MOST = 25;
std::string compact(double v);
void append_compact(std::string& out, double v);

// Debug form: always shows a fraction or an exponent: "1.0", "-2.5", "0.0001", "1e-7", "1e16", "-0.0".
std::string debug(double v);
std::string debug(float v);

// Exponent form: "2.5e-5", "0e0", "1e2", "-1.25e0", "NaN", "inf".
std::string exponent(double v);
std::string exponent(float v);

// Appends the debug form of a struct of doubles: "Vec3 { x: 0.0, y: 0.0, z: 5.0 }".
struct DebugField {
  std::string_view name;
  double value;
};
std::string debug_struct(std::string_view type, std::initializer_list<DebugField> fields);

}  // namespace base
