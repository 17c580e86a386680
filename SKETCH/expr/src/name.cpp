// Name checks and suggestions for parameter names.
#include "ombric_expr/name.hpp"

#include <algorithm>

#include "chars.hpp"
#include "ombric_expr/quantity.hpp"
#include "tolerance.hpp"

namespace ombric_expr::name {
namespace {

// Decides whether a word may name a parameter and finds a likely match for a misspelt one. check()
// tests the form first and then compares the word, ignoring ASCII case, with units, functions and
// constants. nearest() takes a candidate that differs only in case at once, and otherwise measures
// edit distance on lower-cased code points, reusing its buffers from one candidate to the next.
bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (chars::ascii_lower(a[i]) != chars::ascii_lower(b[i])) return false;
  return true;
}

// Scalar values of the ASCII-lower-cased text.
void lowered_chars(std::string_view text, std::u32string& out) {
  out.clear();
  for (std::size_t i = 0; i < text.size();) {
    const chars::Char c = chars::decode(text, i);
    out.push_back(c.cp < 0x80 ? static_cast<char32_t>(chars::ascii_lower(static_cast<char>(c.cp))) : c.cp);
    i += c.len;
  }
}

// Optimal-string-alignment distance, with three rolling rows as scratch.
std::size_t osa_distance(const std::u32string& a, const std::u32string& b, std::vector<std::size_t>& rows) {
  const std::size_t w = b.size() + 1;
  rows.assign(3 * w, 0);
  std::size_t* prev2 = rows.data();
  std::size_t* prev = prev2 + w;
  std::size_t* cur = prev + w;
  // Row 0: turning an empty text into the first j characters takes j insertions.
  for (std::size_t j = 0; j < w; ++j) prev[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    cur[0] = i;
    for (std::size_t j = 1; j < w; ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
      // Two swapped neighbours cost one step instead of two, so widht is 1 away from width; this
      // is what the third row is kept for.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1]) cur[j] = std::min(cur[j], prev2[j - 2] + 1);
    }
    std::swap(prev2, prev);
    std::swap(prev, cur);
  }
  // The last swap moved the finished row to prev; with an empty a this is still row 0.
  return prev[w - 1];
}

}  // namespace

bool is_identifier(std::string_view name) {
  // The limit counts bytes, which equals characters for a valid name because only ASCII passes
  // below.
  if (name.empty() || name.size() > MAX_NAME_BYTES) return false;
  const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; };
  if (!letter(name[0])) return false;
  return std::all_of(name.begin() + 1, name.end(), [&](char c) { return letter(c) || (c >= '0' && c <= '9'); });
}

// The phrases are string literals, so the returned view stays valid; check() puts it into its
// error.
std::optional<std::string_view> reserved(std::string_view name) {
  for (const auto& u : quantity::unit_words())
    if (equal_ignoring_case(u.word, name)) return "a unit";
  for (const auto& f : quantity::function_words())
    if (equal_ignoring_case(f, name)) return "a function";
  for (const auto& c : quantity::constant_words())
    if (equal_ignoring_case(c.word, name)) return "a constant";
  return std::nullopt;
}

std::expected<void, error::ErrorKind> check(std::string_view name) {
  if (!is_identifier(name)) return std::unexpected(error::ErrorKind::BadName{std::string(name)});
  if (const auto phrase = reserved(name))
    return std::unexpected(error::ErrorKind::Reserved{std::string(*phrase), std::string(name)});
  return {};
}

std::optional<std::string> nearest(std::string_view name, const std::vector<std::string>& candidates) {
  for (const auto& c : candidates)
    if (equal_ignoring_case(c, name)) return c;
  std::u32string target, other;
  std::vector<std::size_t> rows;
  lowered_chars(name, target);
  const std::string* best = nullptr;
  // Starting one past the limit lets a single strict comparison enforce the limit and keep the
  // first of equally near candidates.
  std::size_t best_distance = MAX_SUGGEST_DISTANCE + 1;
  for (const auto& c : candidates) {
    lowered_chars(c, other);
    const std::size_t gap = other.size() > target.size() ? other.size() - target.size() : target.size() - other.size();
    if (gap >= best_distance) continue;  // the distance is at least the difference in length
    const std::size_t d = osa_distance(target, other, rows);
    if (d < best_distance) {
      best = &c;
      best_distance = d;
    }
  }
  if (!best) return std::nullopt;
  return *best;
}

}  // namespace ombric_expr::name
