/*
 * Makes keys that sort between two given ones, written as lowercase hex so that comparing strings
 * compares bytes. between reads a key as a fraction with missing bytes as zero, copies the lower
 * key's bytes while there is no room and ends with a midpoint at the first gap. Malformed groups
 * read as zero instead of failing.
 */
#include "ombric_sync/frac.hpp"

#include <cstddef>

namespace ombric_sync::frac {

namespace {

int frac_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// One group of one or two characters: an optional "+" and at least one hex digit, else 0.
unsigned char frac_group(std::string_view g) {
  if (!g.empty() && g.front() == '+') g.remove_prefix(1);
  if (g.empty()) return 0;
  unsigned value = 0;
  for (char c : g) {
    int d = frac_digit(c);
    if (d < 0) return 0;
    value = value * 16 + static_cast<unsigned>(d);
  }
  return static_cast<unsigned char>(value);
}

}  // namespace

std::string hex(const std::vector<unsigned char>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char b : bytes) {
    out.push_back(digits[b >> 4]);
    out.push_back(digits[b & 15]);
  }
  return out;
}

std::vector<unsigned char> unhex(std::string_view key) {
  std::vector<unsigned char> out;
  out.reserve((key.size() + 1) / 2);
  for (std::size_t i = 0; i < key.size(); i += 2) out.push_back(frac_group(key.substr(i, 2)));
  return out;
}

std::string between(std::optional<std::string_view> lower, std::optional<std::string_view> upper) {
  const std::vector<unsigned char> a = lower ? unhex(*lower) : std::vector<unsigned char>{};
  std::vector<unsigned char> out;
  if (!upper) {
    for (std::size_t i = 0;; ++i) {
      if (i >= a.size()) {
        out.push_back(0x80);
        break;
      }
      unsigned d = a[i];
      if (d != 0xFF) {
        // Lower 80 gives c0; fe still has room and gives ff.
        out.push_back(static_cast<unsigned char>((d + 256) / 2));
        break;
      }
      out.push_back(0xFF);
    }
    return hex(out);
  }
  const std::vector<unsigned char> b = unhex(*upper);
  const std::size_t limit = a.size() + b.size() + 2;
  bool bounded = true;
  for (std::size_t i = 0;; ++i) {
    unsigned d = i < a.size() ? a[i] : 0;
    unsigned u = 256;
    if (bounded) {
      u = i < b.size() ? b[i] : 0;
      if (u < d) u = 256;
    }
    if (d + 1 < u) {
      out.push_back(static_cast<unsigned char>((d + u) / 2));
      break;
    }
    out.push_back(static_cast<unsigned char>(d));
    // With the bytes one apart, the copied one already sorts below the upper key, so later bytes
    // only need to pass the lower: 80 and 81 give 8080.
    if (u == d + 1) bounded = false;
    // Equal keys never open a gap, so the walk ends with an 80 byte once it is past both lengths.
    if (i > limit) {
      out.push_back(0x80);
      break;
    }
  }
  return hex(out);
}

}  // namespace ombric_sync::frac
