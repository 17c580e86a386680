// Number texts: every form is built from the shortest round-trip digits that std::to_chars gives.
#include "base/numtext.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>

namespace base {
namespace {

// Shortest digits of |v| as "d1d2...dn" with the decimal exponent of d1 (v = 0.d1d2... x 10^(point)).
struct Digits {
  std::string digits;
  int point = 0;  // position of the decimal point counted from the left of digits
};

template <class F>
Digits digits_of(F v) {
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(v), std::chars_format::scientific);
  std::string_view s(buf, static_cast<size_t>(res.ptr - buf));
  auto e = s.find('e');
  Digits d;
  for (char c : s.substr(0, e))
    if (c != '.') d.digits.push_back(c);
  int exp10 = std::atoi(std::string(s.substr(e + 1)).c_str());
  while (d.digits.size() > 1 && d.digits.back() == '0') d.digits.pop_back();
  d.point = exp10 + 1;
  return d;
}

template <class F>
bool special(F v, std::string& out) {
  if (std::isnan(v)) {
    out = "NaN";
    return true;
  }
  if (std::isinf(v)) {
    out = v < 0 ? "-inf" : "inf";
    return true;
  }
  return false;
}

std::string plain(const Digits& d, bool neg, bool zero, bool force_fraction) {
  std::string out = neg ? "-" : "";
  if (zero) {
    out += force_fraction ? "0.0" : "0";
    return out;
  }
  const int n = static_cast<int>(d.digits.size());
  if (d.point <= 0) {
    out += "0.";
    out.append(static_cast<size_t>(-d.point), '0');
    out += d.digits;
  } else if (d.point >= n) {
    out += d.digits;
    out.append(static_cast<size_t>(d.point - n), '0');
    if (force_fraction) out += ".0";
  } else {
    out += d.digits.substr(0, static_cast<size_t>(d.point));
    out += '.';
    out += d.digits.substr(static_cast<size_t>(d.point));
  }
  return out;
}

std::string sci(const Digits& d, bool neg, bool zero) {
  std::string out = neg ? "-" : "";
  if (zero) return out + "0e0";
  out += d.digits[0];
  if (d.digits.size() > 1) {
    out += '.';
    out += d.digits.substr(1);
  }
  out += 'e';
  out += std::to_string(d.point - 1);
  return out;
}

template <class F>
std::string display_t(F v) {
  std::string s;
  if (special(v, s)) return s;
  return plain(digits_of(v), std::signbit(v), v == 0, false);
}

template <class F>
std::string debug_t(F v) {
  std::string s;
  if (special(v, s)) return s;
  const F a = std::fabs(v);
  const bool zero = v == 0;
  if (zero || (a >= F(1e-4) && a < F(1e16))) return plain(digits_of(v), std::signbit(v), zero, true);
  return sci(digits_of(v), std::signbit(v), false);
}

template <class F>
std::string exponent_t(F v) {
  std::string s;
  if (special(v, s)) return s;
  return sci(digits_of(v), std::signbit(v), v == 0);
}

}  // namespace

std::string display(double v) { return display_t(v); }
std::string display(float v) { return display_t(v); }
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
  out += first ? "}" : " }";
  return out;
}

}  // namespace base
