// Case mappings looked up in tables generated from the Unicode Character Database: multi-character
// mappings first, then one-to-one mappings stored as offsets.
#include "base/casemap.hpp"

#include <algorithm>
#include <cstdint>
#include <span>

#include "base/utf8.hpp"

namespace base {
namespace {

// One row of the one-to-many tables. A place holding 0 is skipped on output, so a row may stand
// for one, two or three characters.
struct Special {
  char32_t from;
  char32_t to[3];  // unused places are 0
};

// The target is stored as a signed distance from the source: U+00C4 to U+00E4 is an offset of 32,
// and the way back is -32.
struct Simple {
  char32_t from;
  std::int32_t offset;
};

#include "casemap_table.inc"

// Binary search, so the rows must ascend by `from`; in an unsorted table existing rows would be
// missed. The pointer returned refers into the table itself, and null means the character has no
// row.
template <class Row>
const Row* find(std::span<const Row> rows, char32_t cp) {
  const auto it = std::ranges::lower_bound(rows, cp, {}, &Row::from);
  return it != rows.end() && it->from == cp ? &*it : nullptr;
}

// The multi-character table is asked first, so its row wins where a character is in both. A
// character in neither table is appended unchanged.
void append_mapped(std::string& out, char32_t cp, std::span<const Special> special, std::span<const Simple> simple) {
  if (const Special* many = find(special, cp)) {
    for (const char32_t c : many->to)
      if (c != 0) utf8_append(out, c);
  } else if (const Simple* one = find(simple, cp)) {
    utf8_append(out, static_cast<char32_t>(static_cast<std::int32_t>(cp) + one->offset));
  } else {
    utf8_append(out, cp);
  }
}

std::string mapped_first(std::string_view text, std::span<const Special> special, std::span<const Simple> simple) {
  const auto first = utf8_decode(text, 0);
  // An empty text, or one that starts with an invalid sequence, has no first character to map and
  // goes back as it came.
  if (!first) return std::string(text);
  std::string out;
  // Spare room for a first character that grows when mapped, as one character can become three.
  out.reserve(text.size() + 8);
  append_mapped(out, first->cp, special, simple);
  out.append(text.substr(first->length));
  return out;
}

}  // namespace

std::string upper_first(std::string_view text) { return mapped_first(text, upper_special, upper_simple); }

std::string lower_first(std::string_view text) { return mapped_first(text, lower_special, lower_simple); }

namespace {

// Every character mapped on its own; ASCII without the tables.
std::string mapped_all(std::string_view text, std::span<const Special> special, std::span<const Simple> simple,
                       char from, char to) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto c = utf8_decode(text, at);
    if (!c) {
      // An invalid byte is copied and the scan resumes at the next one, so "A\xFFB" in lower case
      // becomes "a\xFFb".
      out.push_back(text[at]);
      at += 1;
      continue;
    }
    if (c->cp < 0x80) {
      // `from` and `to` are the first letters of the two ASCII alphabets, 25 being the distance to
      // the last. For lower case, 'D' (0x44) gives 0x44 - 0x41 + 0x61 = 0x64, 'd'.
      const bool cased = c->cp >= static_cast<char32_t>(from) && c->cp <= static_cast<char32_t>(from + 25);
      out.push_back(cased ? static_cast<char>(c->cp - from + to) : static_cast<char>(c->cp));
    } else {
      append_mapped(out, c->cp, special, simple);
    }
    at += c->length;
  }
  return out;
}

}  // namespace

std::string lower(std::string_view text) { return mapped_all(text, lower_special, lower_simple, 'A', 'a'); }

std::string upper(std::string_view text) { return mapped_all(text, upper_special, upper_simple, 'a', 'A'); }

}  // namespace base
