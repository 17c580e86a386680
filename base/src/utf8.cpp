// UTF-8 validation after the Unicode well-formedness table, replacing maximal invalid subparts.
#include "base/utf8.hpp"

#include <cstdint>

namespace base {
namespace {

constexpr std::string_view REPLACEMENT = "\xEF\xBF\xBD";

// Length of the well-formed sequence starting at i, or 0 with `bad` set to the length of the maximal
// invalid subpart there (at least 1).
std::size_t sequence(std::string_view s, std::size_t i, std::size_t& bad) {
  const auto b0 = static_cast<std::uint8_t>(s[i]);
  if (b0 < 0x80) return 1;
  std::size_t need = 0;
  // Range allowed for the second byte. Some lead bytes narrow it: E0 and F0 to exclude overlong
  // forms, ED to exclude surrogates, and F4 to stay within U+10FFFF.
  std::uint8_t lo = 0x80;
  std::uint8_t hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
  } else if (b0 == 0xE0) {
    need = 2, lo = 0xA0;
  } else if ((b0 >= 0xE1 && b0 <= 0xEC) || b0 == 0xEE || b0 == 0xEF) {
    need = 2;
  } else if (b0 == 0xED) {
    need = 2, hi = 0x9F;
  } else if (b0 == 0xF0) {
    need = 3, lo = 0x90;
  } else if (b0 >= 0xF1 && b0 <= 0xF3) {
    need = 3;
  } else if (b0 == 0xF4) {
    need = 3, hi = 0x8F;
  } else {
    // Continuation bytes, C0, C1 and F5 to FF cannot start a sequence, so the byte is invalid
    // alone.
    bad = 1;
    return 0;
  }
  for (std::size_t k = 1; k <= need; ++k) {
    if (i + k >= s.size()) {
      // The text ends inside the sequence; the k bytes accepted so far form one invalid subpart.
      bad = k;
      return 0;
    }
    const auto c = static_cast<std::uint8_t>(s[i + k]);
    if (c < lo || c > hi) {
      // The offending byte is left out of the subpart because it may start a character itself: in
      // E2 41 one byte is bad and 'A' is kept.
      bad = k;
      return 0;
    }
    // The narrowed range holds for the second byte; later ones take the full continuation range.
    lo = 0x80, hi = 0xBF;
  }
  return need + 1;
}

}  // namespace

std::optional<std::size_t> utf8_error(std::string_view bytes) {
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence(bytes, i, bad);
    if (n == 0) return i;
    i += n;
  }
  return std::nullopt;
}

std::string utf8_lossy(std::string_view bytes) {
  std::string out;
  // A starting size, not a bound: one invalid byte grows into the three of U+FFFD.
  out.reserve(bytes.size());
  std::size_t bad = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t n = sequence(bytes, i, bad);
    if (n == 0) {
      out += REPLACEMENT;
      // At least 1 whenever sequence() returns 0, so the loop moves on.
      i += bad;
    } else {
      out.append(bytes, i, n);
      i += n;
    }
  }
  return out;
}

// An offset past the end or in the middle of a character gives none, as a continuation byte starts
// no sequence.
std::optional<Utf8Char> utf8_decode(std::string_view bytes, std::size_t at) {
  if (at >= bytes.size()) return std::nullopt;
  std::size_t bad = 0;
  const std::size_t n = sequence(bytes, at, bad);
  if (n == 0) return std::nullopt;
  const auto b0 = static_cast<std::uint8_t>(bytes[at]);
  // Payload bits of the lead byte for sequences of 1 to 4 bytes.
  constexpr std::uint8_t LEAD_MASK[] = {0x7F, 0x1F, 0x0F, 0x07};
  char32_t cp = b0 & LEAD_MASK[n - 1];
  // Each continuation byte adds six bits: for C3 84, the lead leaves 3, and (3 << 6) | 4 is 0xC4.
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<std::uint8_t>(bytes[at + k]) & 0x3F);
  return Utf8Char{cp, n};
}

void utf8_append(std::string& out, char32_t cp) {
  // Replaced before the length is chosen, so the branches below meet scalar values alone.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
  const auto byte = [&](std::uint32_t v) { out.push_back(static_cast<char>(v)); };
  if (cp < 0x80) {
    byte(cp);
  } else if (cp < 0x800) {
    // U+00E9 becomes 0xC0 | 3 = C3, then 0x80 | 0x29 = A9.
    byte(0xC0 | (cp >> 6));
    byte(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    byte(0xE0 | (cp >> 12));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  } else {
    byte(0xF0 | (cp >> 18));
    byte(0x80 | ((cp >> 12) & 0x3F));
    byte(0x80 | ((cp >> 6) & 0x3F));
    byte(0x80 | (cp & 0x3F));
  }
}

}  // namespace base
