/*
 * Tells a bare decimal number from other text by dropping one sign and requiring std::from_chars
 * to read all the rest.
 */
#include "base/decimal.hpp"

#include "base/ascii.hpp"

namespace base {

bool is_plain_decimal(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  // Keeps out a second sign, and "inf" and "nan", which std::from_chars would accept.
  if (text.empty() || !(is_ascii_digit(text[0]) || text[0] == '.')) return false;
  double v = 0.0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  // Out of range still counts: "1e999" is written as a number although no double holds it.
  return end == text.data() + text.size() && (ec == std::errc() || ec == std::errc::result_out_of_range);
}

}  // namespace base
