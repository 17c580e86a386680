// Field forms of the sketch text, the text-field codec and the tokens of a line.
#include "storage/fields.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

#include "base/ascii.hpp"
#include "base/decimal.hpp"
#include "base/numtext.hpp"
#include "base/utf8.hpp"
#include "ombric_sketch/storage.hpp"

namespace ombric_sketch::storage {

namespace {

// A fixed ASCII set, so the split does not depend on the locale and bytes of multi-byte characters
// never separate tokens.
bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// For a decimal spelling whose value is out of range: whether it lies below 1 in magnitude (an
// underflow, read as zero) rather than above the largest double.
bool underflows(std::string_view t) {
  std::size_t i = 0;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) ++i;
  // Digits of the integer part from its first non-zero one, or zeros after the point before one.
  std::int64_t int_digits = 0, frac_zeros = 0;
  bool in_fraction = false, seen = false;
  for (; i < t.size() && (base::is_ascii_digit(t[i]) || t[i] == '.'); ++i) {
    if (t[i] == '.') {
      in_fraction = true;
    } else if (!in_fraction) {
      seen = seen || t[i] != '0';
      if (seen) ++int_digits;
    } else if (!seen) {
      seen = t[i] != '0';
      if (!seen) ++frac_zeros;
    }
  }
  // The power of ten of the first non-zero digit: "123.4" has three integer digits and gives 2,
  // "0.05" has one zero after the point and gives -2.
  const std::int64_t lead = int_digits > 0 ? int_digits - 1 : -(frac_zeros + 1);
  // The exponent is capped at 2^40 in the loop below, so a spelling with any number of exponent
  // digits cannot overflow the sum.
  std::int64_t exponent = 0, sign = 1;
  if (i < t.size() && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < t.size() && (t[i] == '+' || t[i] == '-')) sign = t[i++] == '-' ? -1 : 1;
    for (; i < t.size() && base::is_ascii_digit(t[i]); ++i)
      exponent = std::min<std::int64_t>(exponent * 10 + (t[i] - '0'), std::int64_t{1} << 40);
  }
  // The value is already known to be out of range, so the sign of its decimal exponent is enough:
  // "1e-400" gives -400 and underflows, "1e400" gives 400 and does not.
  return lead + sign * exponent < 0;
}

}  // namespace

std::optional<std::uint64_t> read_u64(std::string_view token) { return base::parse_whole<std::uint64_t>(token); }

std::optional<std::uint64_t> read_id(std::string_view token) {
  const auto v = read_u64(token);
  if (!v || *v >= ID_LIMIT) return std::nullopt;
  return v;
}

std::optional<std::uint32_t> read_u32(std::string_view token) {
  const auto v = read_u64(token);
  // Read at full width first, so 4294967296 is refused instead of wrapping to 0.
  if (!v || *v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*v);
}

std::optional<double> read_number(std::string_view token) {
  // std::from_chars takes no leading plus, so it is dropped here. A second sign must be refused,
  // or "+-1" would read as -1.
  if (!token.empty() && token.front() == '+') {
    token.remove_prefix(1);
    if (!token.empty() && (token.front() == '-' || token.front() == '+')) return std::nullopt;
  }
  if (token.empty()) return std::nullopt;
  double v = 0.0;
  const char* end = token.data() + token.size();
  const auto [ptr, ec] = std::from_chars(token.data(), end, v, std::chars_format::general);
  // Trailing characters, as in "1.5x", make the token invalid; so does a token with no number,
  // where the pointer stays at the start.
  if (ptr != end) return std::nullopt;
  if (ec == std::errc::result_out_of_range) {
    if (!underflows(token)) return std::nullopt;
    // An underflow keeps its sign.
    return token.front() == '-' ? -0.0 : 0.0;
  }
  // std::from_chars also accepts spellings of infinity and NaN, which are turned down here.
  if (ec != std::errc{} || !std::isfinite(v)) return std::nullopt;
  return v;
}

void append_u64(std::string& out, std::uint64_t v) {
  // The largest value, 2^64 - 1, has 20 digits, so the conversion cannot run out of room.
  char buf[24];
  const auto r = std::to_chars(buf, buf + sizeof buf, v);
  out.append(buf, r.ptr);
}

void append_number(std::string& out, double v) { base::append_compact(out, v); }

std::string hex(std::string_view bytes) {
  // An empty string needs a visible mark, since split_tokens never yields an empty token and the
  // fields after it would move up.
  if (bytes.empty()) return "-";
  static constexpr char DIGITS[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (const char c : bytes) {
    // A plain char may be negative; without the cast the shift would index before the table.
    const auto b = static_cast<unsigned char>(c);
    out += DIGITS[b >> 4];
    out += DIGITS[b & 15];
  }
  return out;
}

std::optional<std::string> unhex(std::string_view field) {
  if (field == "-") return std::string();
  if (field.size() % 2 != 0) return std::nullopt;
  std::string out;
  out.reserve(field.size() / 2);
  for (std::size_t i = 0; i < field.size(); i += 2) {
    const int hi = hex_value(field[i]), lo = hex_value(field[i + 1]);
    if (hi < 0 || lo < 0) return std::nullopt;
    out += static_cast<char>(hi * 16 + lo);
  }
  // The bytes must form UTF-8: "c3a9" is accepted, while "c3" alone is a cut-off character and is
  // refused.
  if (base::utf8_error(out)) return std::nullopt;
  return out;
}

// The tokens are views into the line, so its text must outlive them. The vector is cleared and
// filled again, which lets a caller keep its storage from line to line.
void split_tokens(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && is_space(line[i])) ++i;
    const std::size_t start = i;
    while (i < line.size() && !is_space(line[i])) ++i;
    // Blanks at the end of the line leave start at the line's end, and no empty token is added.
    if (i > start) out.push_back(line.substr(start, i - start));
  }
}

}  // namespace ombric_sketch::storage
