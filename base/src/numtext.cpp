// Number texts: every form is built from the shortest round-trip digits that std::to_chars gives.
#include "base/numtext.hpp"
#include "base/fixed.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <iterator>

#include <fmt/format.h>

namespace base {
namespace {

// Shortest digits of |v| as "d1d2...dn" with the decimal exponent of d1 (v = 0.d1d2... x 10^(point)); held
// in place, so that appending a number allocates nothing but the text it grows.
struct Digits {
  // Ample for a double, whose shortest round-trip form has at most 17 significant digits.
  char digits[32];
  std::size_t count = 0;
  // May be negative or lie past the last digit: 12.5 is "125" with point 2, 100 is "1" with point
  // 3, and 0.001 is "1" with point -2.
  int point = 0;  // position of the decimal point counted from the left of digits

  std::string_view view() const { return {digits, count}; }
};

// Splits the scientific text of std::to_chars, such as "1.25e+01", into digits "125" and exponent
// 1. The value must be finite, since "inf" and "nan" have no exponent to find; callers run
// special() first. F stays the caller's type because a float has shorter round-trip digits than
// the same value widened to double.
template <class F>
Digits digits_of(F v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  auto e = s.find('e');
  Digits d;
  for (char c : s.substr(0, e))
    if (c != '.') d.digits[d.count++] = c;
  int exp10 = 0;
  std::string_view x = s.substr(e + 1);
  // std::from_chars accepts a minus but no leading plus, and would leave the exponent at 0.
  if (x.starts_with('+')) x.remove_prefix(1);
  std::from_chars(x.data(), x.data() + x.size(), exp10);
  while (d.count > 1 && d.digits[d.count - 1] == '0') --d.count;
  // Scientific form has one digit before its point, hence one more than the exponent.
  d.point = exp10 + 1;
  return d;
}

// Writes the values that have no digits and returns true when the text is finished. NaN is written
// without its sign.
template <class F>
bool special(F v, std::string& out) {
  if (std::isnan(v)) {
    out += "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out += v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

// Places the point by `d.point`: before the digits, after them or among them. `force_fraction`
// matters for whole values and zero, as the other layouts show a fraction anyway.
void plain(std::string& out, const Digits& d, bool neg, bool zero, bool force_fraction) {
  if (neg) out += '-';
  if (zero) {
    out += force_fraction ? "0.0" : "0";
    return;
  }
  const int n = static_cast<int>(d.count);
  const std::string_view digits = d.view();
  if (d.point <= 0) {
    out += "0.";
    // For 2.5e-5 the digits are "25" and the point is -4, so four zeros follow "0." and give
    // 0.000025.
    out.append(static_cast<size_t>(-d.point), '0');
    out += digits;
  } else if (d.point >= n) {
    out += digits;
    // The digits end before the units place: 100 is "1" with point 3 and needs two zeros.
    out.append(static_cast<size_t>(d.point - n), '0');
    if (force_fraction) out += ".0";
  } else {
    out += digits.substr(0, static_cast<size_t>(d.point));
    out += '.';
    out += digits.substr(static_cast<size_t>(d.point));
  }
}

// One digit, then the rest after a point if there are any. The exponent is `point - 1`, undoing
// the shift made in digits_of: 12.5 has point 2 and becomes "1.25e1".
void sci(std::string& out, const Digits& d, bool neg, bool zero) {
  if (neg) out += '-';
  if (zero) {
    out += "0e0";
    return;
  }
  out += d.digits[0];
  if (d.count > 1) {
    out += '.';
    out += d.view().substr(1);
  }
  out += 'e';
  out += std::to_string(d.point - 1);
}

template <class F>
void display_t(std::string& out, F v) {
  if (special(v, out)) return;
  // The sign comes from signbit, since -0.0 < 0 is false and the minus of "-0" would be lost.
  plain(out, digits_of(v), std::signbit(v), v == 0, false);
}

// Characters of the plain and exponent forms of nonzero digits, sign left out.
std::size_t plain_length(const Digits& d) {
  // The three cases mirror plain() without a forced fraction and must change with it. For 2.5e-5
  // that is 2 + 4 + 2 = 8, the length of "0.000025".
  const int n = static_cast<int>(d.count);
  if (d.point <= 0) return static_cast<std::size_t>(2 - d.point + n);
  if (d.point >= n) return static_cast<std::size_t>(d.point);
  return static_cast<std::size_t>(n + 1);
}
std::size_t sci_length(const Digits& d) {
  const int e = d.point - 1;
  // Starts with one digit, plus the minus if there is one; the loop adds one for each further
  // digit. An exponent of -324 counts 2, 3, 4.
  std::size_t digits_of_e = e < 0 ? 2 : 1;
  for (int a = e < 0 ? -e : e; a >= 10; a /= 10) ++digits_of_e;
  return (d.count > 1 ? d.count + 1 : 1) + 1 + digits_of_e;
}

void compact_t(std::string& out, double v) {
  if (special(v, out)) return;
  const Digits d = digits_of(v);
  const bool neg = std::signbit(v);
  if (v != 0) {
    const std::size_t plain_chars = plain_length(d) + (neg ? 1 : 0);
    // The sign counts towards the limit but not in the comparison, where both forms would carry
    // it. 1e24 has 25 characters and stays plain; -1e24 has 26 and becomes "-1e24".
    if (plain_chars > COMPACT_PLAIN_MOST && sci_length(d) < plain_length(d)) {
      sci(out, d, neg, false);
      return;
    }
  }
  plain(out, d, neg, v == 0, false);
}

template <class F>
std::string debug_t(F v) {
  std::string s;
  if (special(v, s)) return s;
  const F a = std::fabs(v);
  const bool zero = v == 0;
  // The limits are converted to F, so a float is compared with the nearest float to 1e-4. The
  // lower limit is plain, the upper one is not: 1e16 is written "1e16".
  if (zero || (a >= F(1e-4) && a < F(1e16))) {
    plain(s, digits_of(v), std::signbit(v), zero, true);
  } else {
    sci(s, digits_of(v), std::signbit(v), false);
  }
  return s;
}

template <class F>
std::string exponent_t(F v) {
  std::string s;
  if (special(v, s)) return s;
  sci(s, digits_of(v), std::signbit(v), v == 0);
  return s;
}

}  // namespace

std::string display(double v) {
  std::string s;
  display_t(s, v);
  return s;
}
std::string display(float v) {
  std::string s;
  display_t(s, v);
  return s;
}
void append_display(std::string& out, double v) { display_t(out, v); }
std::string compact(double v) {
  std::string s;
  compact_t(s, v);
  return s;
}
void append_compact(std::string& out, double v) { compact_t(out, v); }
void append_fixed(std::string& out, double v, std::uint32_t decimals) {
  // Handled before fmt so that NaN and the infinities are spelled as in the other forms.
  if (special(v, out)) return;
  fmt::format_to(std::back_inserter(out), "{:.{}f}", v, decimals);
}
std::string fixed(double v, std::uint32_t decimals) {
  std::string out;
  append_fixed(out, v, decimals);
  return out;
}
std::string debug(double v) { return debug_t(v); }
std::string debug(float v) { return debug_t(v); }
std::string exponent(double v) { return exponent_t(v); }
std::string exponent(float v) { return exponent_t(v); }

std::string debug_struct(std::string_view type, std::initializer_list<DebugField> fields) {
  std::string out(type);
  out += " {";
  bool first = true;
  for (const auto& f : fields) {
    out += first ? " " : ", ";
    first = false;
    out += f.name;
    out += ": ";
    out += debug(f.value);
  }
  // Without fields no space was written after the brace, so the result is "Empty {}".
  out += first ? "}" : " }";
  return out;
}

}  // namespace base
