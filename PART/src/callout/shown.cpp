/*
 * Prints a number to three decimals, then strips trailing zeros and a bare point: 2.5 gives "2.5",
 * and -0.0001 goes from "-0.000" through "-0" to "0".
 */
#include <cmath>
#include <cstdio>

#include "ombric_part/callout.hpp"

namespace ombric_part::callout {

std::string shown(double x) {
  if (std::isnan(x)) return "NaN";
  if (std::isinf(x)) return x > 0 ? "inf" : "-inf";
  // The largest double needs 309 digits before the point, so 400 characters hold any finite value.
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.3f", x);
  std::string s(buf, static_cast<std::size_t>(n));
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  if (s == "-0") s = "0";
  return s;
}

}  // namespace ombric_part::callout
