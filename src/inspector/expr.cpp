// Value kinds and the value texts of the inspector.
#include "tarnel_fe/inspector/expr.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string_view>
#include <vector>

#include <fmt/core.h>

#include "base/utf8.hpp"
#include "ombric_core/commands/host.hpp"
#include "ombric_core/sketch_mode.hpp"

namespace tarnel_fe::inspector::expr {

namespace {

struct LengthUnit {
  std::uint32_t decimals;
  std::string_view suffix;
};
// Indexed by the stored length unit, so the order must match that setting's values. The three
// metric rows all resolve to 0.01 mm: 0.01 mm, 0.001 cm and 0.00001 m.
constexpr LengthUnit kLengthUnits[4] = {{2, "mm"}, {3, "cm"}, {5, "m"}, {4, "in"}};

// Widens the decimals so that a small non-zero value shows two significant digits, at most 12.
std::uint32_t widened(std::uint32_t decimals, double x) {
  // Zero and non-finite values have no usable logarithm and keep the given decimals.
  if (x == 0 || !std::isfinite(x)) return decimals;
  // A value that still rounds to a non-zero last digit is left alone. With 2 decimals 0.006 stays
  // and shows 0.01, while 0.00437 falls below the half: the floor of its logarithm is -3, so 4
  // decimals are used and it shows 0.0044.
  if (std::abs(x) * std::pow(10.0, decimals) >= 0.5) return decimals;
  const double wanted = 1 - std::floor(std::log10(std::abs(x)));
  return std::max(decimals, static_cast<std::uint32_t>(std::min(12.0, wanted)));
}

bool ascii_digit(char c) { return c >= '0' && c <= '9'; }

// The character ending just before byte `at`; none at the start or after a broken sequence.
std::optional<char32_t> char_before(std::string_view text, std::size_t at) {
  if (at == 0) return std::nullopt;
  std::size_t from = at - 1;
  while (from > 0 && at - from < 4 && (static_cast<unsigned char>(text[from]) & 0xC0) == 0x80) --from;
  const auto c = base::utf8_decode(text, from);
  // The decoded character must end exactly at `at`. For "é'" and at 2, the walk goes back from
  // byte 1 to byte 0, and the two-byte length fits.
  if (!c || from + c->length != at) return std::nullopt;
  return c->cp;
}

bool letter_or_digit_at(std::string_view text, std::size_t at) {
  if (at >= text.size()) return false;
  const auto c = base::utf8_decode(text, at);
  return c && ombric_core::commands::host::letter_or_digit(c->cp);
}

// A character that belongs to a word or a number written before a comma.
bool joins_comma(char32_t c) {
  return c == '_' || c == ')' || c == ',' || c == '.' || ombric_core::commands::host::letter_or_digit(c);
}

// Views into the searched sentence or into literals, so a Quoted must not outlive that sentence.
struct Quoted {
  std::string_view open;
  std::string_view body;
  std::string_view close;
};

// The quoted fragments of a sentence: between ASCII apostrophes standing outside words, and between ‘ and ’.
std::vector<Quoted> quoted_in(std::string_view s) {
  std::vector<Quoted> out;
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] != '\'') continue;
    // An apostrophe after a letter or digit, as in "don't", opens nothing.
    if (const auto before = char_before(s, i); before && ombric_core::commands::host::letter_or_digit(*before)) continue;
    for (std::size_t j = i + 1; j < s.size(); ++j) {
      // A closing apostrophe must not be followed by a letter or digit, so 'it's' yields the body
      // "it's".
      if (s[j] != '\'' || letter_or_digit_at(s, j + 1)) continue;
      out.push_back({s.substr(i, 1), s.substr(i + 1, j - i - 1), s.substr(j, 1)});
      // Resumes after the closing mark, which would otherwise be tried as the next opening one.
      i = j;
      break;
    }
  }
  // These are appended after the ASCII ones, so the result is not in sentence order.
  constexpr std::string_view LEFT = "\u2018", RIGHT = "\u2019";
  for (std::size_t i = s.find(LEFT); i != std::string_view::npos; i = s.find(LEFT, i + LEFT.size())) {
    const std::size_t from = i + LEFT.size();
    const std::size_t j = s.find(RIGHT, from);
    if (j == std::string_view::npos) break;
    out.push_back({LEFT, s.substr(from, j - from), RIGHT});
    i = j;
  }
  return out;
}

}  // namespace

Kind of_name(std::string_view name) {
  // Tested first and with its exact capital, so "CountAngle" is a Count. The angle test below
  // ignores ASCII case, and every other name is a Length.
  if (name.starts_with("Count")) return Kind::Count;
  std::string lower(name);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (lower.find("angle") != std::string::npos) return Kind::Angle;
  return Kind::Length;
}

// For display only: the minus becomes U+2212, which number parsers do not generally read. With 2
// decimals 2.5 gives "2.5" and 3 gives "3".
std::string trimmed(std::uint32_t decimals, double value) {
  std::string text = fmt::format("{:.{}f}", value, std::min<std::uint32_t>(decimals, 65535));
  // Zeros are stripped only behind a point, otherwise "100" would become "1".
  if (text.find('.') != std::string::npos) {
    while (text.ends_with('0')) text.pop_back();
    if (text.ends_with('.')) text.pop_back();
  }
  // A small negative value can round to nothing: -0.001 with 2 decimals passes through "-0.00" to
  // "-0".
  if (text == "-0") return "0";
  std::string out;
  out.reserve(text.size() + 2);
  for (char c : text) {
    if (c == '-') {
      out += "\u2212";
    } else {
      out += c;
    }
  }
  return out;
}

std::string grouped(std::uint32_t decimals, double value) {
  // The sign is taken off first so that `point` counts digits alone. For 1234567.5 it is 7, commas
  // go in before digits 1 and 4, and the text is 1,234,567.5.
  const std::string text = trimmed(decimals, std::fabs(value));
  const std::size_t point = std::min(text.find('.'), text.size());
  std::string out;
  out.reserve(text.size() + point / 3 + 3);
  for (std::size_t i = 0; i < point; ++i) {
    if (i > 0 && (point - i) % 3 == 0) out += ',';
    out += text[i];
  }
  out.append(text, point);
  // Judged on the rounded text, so that -0.001 with 2 decimals shows "0" without a minus.
  const bool zero = out.find_first_not_of("0,.") == std::string::npos;
  return value < 0 && !zero ? "\u2212" + out : out;
}

std::string with_unit(Kind kind, double value) {
  // Read on each call, so the text follows the current setting. The value is printed as given,
  // without conversion.
  const auto unit = static_cast<std::uint8_t>(ombric_core::sketch_mode::LENGTH);
  switch (kind) {
    case Kind::Length: {
      const LengthUnit& u = kLengthUnits[std::min<std::uint8_t>(unit, 3)];
      return trimmed(widened(u.decimals, value), value) + " " + std::string(u.suffix);
    }
    case Kind::Angle:
      return trimmed(widened(1, value), value) + "\u00b0";
    case Kind::Count:
      return trimmed(widened(0, value), value);
    case Kind::Number:
      break;
  }
  return trimmed(widened(4, value), value);
}

// Turns a decimal comma into a point, one byte for one byte: "1,5" becomes "1.5". Commas inside
// parentheses stay, so "max(1,2)" is unchanged. Text that can be read two ways comes back as an
// error.
std::expected<std::string, std::string> decimal_points(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  int depth = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '(') ++depth;
    if (c == ')' && depth > 0) {
      --depth;
      out += c;
      continue;
    }
    if (depth > 0 || c != ',' || i + 1 >= text.size() || !ascii_digit(text[i + 1])) {
      out += c;
      continue;
    }
    const auto before = char_before(text, i);
    // A comma after a word, a closing parenthesis or another separator is kept; one after a digit,
    // or with nothing before it, goes on to the number test.
    if (before && joins_comma(*before) && !(*before >= '0' && *before <= '9')) {
      out += c;
      continue;
    }
    std::size_t lead = i;
    while (lead > 0 && ascii_digit(text[lead - 1])) --lead;
    std::size_t tail = i + 1;
    while (tail < text.size() && ascii_digit(text[tail])) ++tail;
    const std::string_view whole = text.substr(lead, i - lead);
    const std::string_view part = text.substr(i + 1, tail - i - 1);
    // One to three digits, a comma and exactly three digits could be a thousands group, so "1,500"
    // is refused. "0,125" and "1234,567" fit no such group and become 0.125 and 1234.567.
    if (!whole.empty() && whole.size() <= 3 && part.size() == 3 && whole.front() != '0') {
      return std::unexpected(fmt::format("\u2018{},{}\u2019 could be {}.{} or {}{} \u00b7 type the one you mean", whole,
                                         part, whole, part, whole, part));
    }
    out += '.';
  }
  return out;
}

// Puts the user's own spelling back into a message about the converted text. Offsets found in
// `converted` are used in `typed`, so both must line up byte for byte, as they do after
// `decimal_points`. With "1,5+x" typed, a quoted '1.5+x' becomes '1,5+x'.
std::string as_typed(std::string_view sentence, std::string_view typed, std::string_view converted) {
  std::string out(sentence);
  if (typed == converted) return out;
  for (const Quoted& q : quoted_in(sentence)) {
    const std::size_t at = converted.find(q.body);
    if (q.body.empty() || at == std::string_view::npos || at + q.body.size() > typed.size()) continue;
    const std::string from = std::string(q.open) + std::string(q.body) + std::string(q.close);
    const std::string to = std::string(q.open) + std::string(typed.substr(at, q.body.size())) + std::string(q.close);
    if (from == to) continue;
    // The search goes on behind the inserted text, so a replacement is never searched again.
    for (std::size_t p = out.find(from); p != std::string::npos; p = out.find(from, p + to.size())) out.replace(p, from.size(), to);
  }
  return out;
}

}  // namespace tarnel_fe::inspector::expr
