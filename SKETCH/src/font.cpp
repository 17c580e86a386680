// Font container: collection face, table directory, required tables, the Unicode character map.
#include "ombric_sketch/font.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <limits>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "font/read.hpp"

namespace ombric_sketch::font {

namespace read {

// Opens a TrueType or OpenType font from bytes and maps characters to glyph numbers. Parsing
// copies the bytes, finds the requested face and its table directory, then records metrics, the
// outline source, a Unicode character map and optional kerning. Tables are kept as offsets from
// the start of the whole data, also in a collection, and later lookups read through them. Reads
// are checked against the data's end: during parsing a failure becomes an error, while a character
// lookup answers glyph 0.
std::string corrupt(std::string_view short_text) {
  std::string s(PREFIX);
  s += short_text;
  return s;
}
std::string past_end() { return corrupt("read past the end"); }
std::string overflow() { return "overflow"; }

}  // namespace read

namespace {

using read::fail;
using read::Result;

constexpr std::string_view NO_UNICODE_CMAP = "no Unicode cmap";

// Table directory of one face.
struct Directory {
  Bytes data;
  // Where this face's directory starts; it is not 0 for a face inside a collection.
  std::size_t at = 0;
  std::uint16_t count = 0;

  // Offset of the first table with this tag, none when absent.
  Result<std::optional<std::size_t>> find(std::string_view tag) const {
    for (std::size_t i = 0; i < count; ++i) {
      // Records of 16 bytes follow a 12-byte header, with the tag first and the offset 8 bytes in.
      const std::size_t record = at + 12 + 16 * i;
      BASE_ASSIGN_OR_RETURN(const std::size_t t, read::check(data, record, 4));
      // Compares exactly four bytes, so shorter tags must be padded, as in "CFF ".
      if (std::memcmp(data.data() + t, tag.data(), 4) != 0) continue;
      BASE_ASSIGN_OR_RETURN(const std::uint32_t offset, read::u32(data, record + 8));
      // The offset is not checked here; whoever reads the table must check its bounds.
      return std::optional<std::size_t>(offset);
    }
    return std::optional<std::size_t>();
  }

  Result<std::size_t> require(std::string_view tag) const {
    BASE_ASSIGN_OR_RETURN(const auto offset, find(tag));
    if (!offset) return fail("missing " + base::utf8_lossy(tag) + " table");
    return *offset;
  }
};

}  // namespace

std::expected<std::uint16_t, std::string> Font::u16(Bytes data, std::size_t offset) { return read::u16(data, offset); }
std::expected<std::uint32_t, std::string> Font::u32(Bytes data, std::size_t offset) { return read::u32(data, offset); }
std::expected<Bytes, std::string> Font::slice(Bytes data, std::size_t offset, std::size_t length) {
  // Must come first, since subspan does no checking of its own.
  BASE_TRY(read::check(data, offset, length));
  return data.subspan(offset, length);
}

std::expected<Font, std::string> Font::parse(Bytes bytes, std::uint32_t index) {
  Font font;
  // The font owns its copy, so the caller's buffer may go away after parsing.
  font.data.assign(bytes.begin(), bytes.end());
  const Bytes data(font.data);
  if (data.size() < 4) return std::unexpected(read::past_end());

  std::size_t directory = 0;
  if (std::memcmp(data.data(), "ttcf", 4) == 0) {
    if (data.size() < 12) return std::unexpected(read::past_end());
    BASE_ASSIGN_OR_RETURN(const std::uint32_t faces, read::u32(data, 8));
    // The index matters only for collections; a single-face file ignores it.
    if (index >= faces) return fail("collection index out of range");
    // Face offsets are 4 bytes each after a 12-byte header, so face 2 is read at byte 20.
    BASE_ASSIGN_OR_RETURN(directory, read::u32(data, 12 + std::size_t{4} * index));
    BASE_TRY(read::check(data, directory, 4));
  }

  BASE_TRY(read::check(data, directory, 4));
  const std::uint8_t* version = data.data() + directory;
  static constexpr std::array<std::uint8_t, 4> TRUETYPE{0, 1, 0, 0};
  if (std::memcmp(version, TRUETYPE.data(), 4) != 0 && std::memcmp(version, "OTTO", 4) != 0 &&
      std::memcmp(version, "true", 4) != 0)
    return fail("not a TrueType or OpenType font");

  BASE_TRY(read::check(data, directory, 6));
  BASE_ASSIGN_OR_RETURN(const std::uint16_t table_count, read::u16(data, directory + 4));
  const Directory dir{data, directory, table_count};

  BASE_ASSIGN_OR_RETURN(const std::size_t head, dir.require("head"));
  BASE_TRY(read::check(data, head, 20));
  BASE_ASSIGN_OR_RETURN(const std::uint16_t units_per_em, read::u16(data, head + 18));
  BASE_ASSIGN_OR_RETURN(const std::uint16_t loc_format, read::u16(data, head + 50));
  font.units_per_em = units_per_em;
  // Says whether the glyph location table holds 4-byte offsets or the 2-byte short form.
  font.long_loca = loc_format != 0;

  BASE_ASSIGN_OR_RETURN(const std::size_t maxp, dir.require("maxp"));
  BASE_ASSIGN_OR_RETURN(font.glyph_count, read::u16(data, maxp + 4));
  BASE_ASSIGN_OR_RETURN(const std::size_t hhea, dir.require("hhea"));
  BASE_ASSIGN_OR_RETURN(font.h_metric_count, read::u16(data, hhea + 34));
  BASE_ASSIGN_OR_RETURN(font.hmtx, dir.require("hmtx"));

  BASE_ASSIGN_OR_RETURN(const auto cff2, dir.find("CFF2"));
  // Refused before the outline choice below, which would otherwise report a missing loca table.
  if (cff2) return fail("CFF2 (variable OpenType) outlines");
  BASE_ASSIGN_OR_RETURN(const auto cff, dir.find("CFF "));
  // Compact outlines take precedence, and such a font needs neither loca nor glyf.
  if (cff) {
    BASE_ASSIGN_OR_RETURN(font.cff, parse_cff(data, *cff));
  } else {
    BASE_ASSIGN_OR_RETURN(font.loca, dir.require("loca"));
    BASE_ASSIGN_OR_RETURN(font.glyf, dir.require("glyf"));
  }

  BASE_ASSIGN_OR_RETURN(const std::size_t cmap, dir.require("cmap"));
  BASE_ASSIGN_OR_RETURN(font.cmap, pick_cmap(data, cmap));

  // Optional tables: a damaged one only means no kerning from it.
  BASE_ASSIGN_OR_RETURN(const auto gpos, dir.find("GPOS"));
  if (gpos) {
    if (auto lookups = gpos_kern(data, *gpos)) font.gpos_lookups = std::move(*lookups);
  }
  BASE_ASSIGN_OR_RETURN(const auto kern, dir.find("kern"));
  if (kern) {
    if (auto pairs = kern_table(data, *kern)) font.kern_pairs = *pairs;
  }

  if (font.units_per_em <= 0.0 || font.glyph_count == 0 || font.h_metric_count == 0) return fail("empty metrics");
  return font;
}

// Picks the best Unicode subtable and returns its offset in the whole data. A record pointing
// outside the data fails the whole font, even if another one is usable.
std::expected<std::size_t, std::string> Font::pick_cmap(Bytes data, std::size_t cmap_table) {
  BASE_TRY(read::check(data, cmap_table, 4));
  BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(data, cmap_table + 2));
  if (count == 0) return fail(NO_UNICODE_CMAP);
  std::optional<std::size_t> chosen;
  int chosen_rank = 0;
  for (std::size_t i = 0; i < count; ++i) {
    const std::size_t record = cmap_table + 4 + 8 * i;
    BASE_TRY(read::check(data, record, 8));
    const std::uint16_t platform = read::be16(data.data() + record);
    const std::uint16_t encoding = read::be16(data.data() + record + 2);
    BASE_ASSIGN_OR_RETURN(const std::size_t subtable, read::add(cmap_table, read::be32(data.data() + record + 4)));
    BASE_ASSIGN_OR_RETURN(const std::uint16_t format, read::u16(data, subtable));
    // Platform 0 is Unicode; platform 3 is Windows, where encoding 1 covers 16-bit characters and
    // 10 the full range.
    const bool unicode = platform == 0 || (platform == 3 && (encoding == 1 || encoding == 10));
    // Format 12 reaches characters above 0xFFFF, so it beats format 4; other formats rank 0 and
    // are not chosen.
    const int rank = format == 4 ? 1 : format == 12 ? 2 : 0;
    // The strict comparison keeps the first of several subtables of equal rank.
    if (unicode && rank > chosen_rank) {
      chosen = subtable;
      chosen_rank = rank;
    }
  }
  if (!chosen) return fail(NO_UNICODE_CMAP);
  return *chosen;
}

namespace {

// The glyph the chosen subtable maps a code point to, whether or not the font has it; 0 when unmapped or
// on a damaged table.
std::uint32_t cmap_glyph_of(const Font& font, std::uint32_t c) {
  const Bytes d(font.data);
  const std::uint8_t* p = d.data();
  const std::size_t s = font.cmap;
  if (!read::check(d, s, 2)) return 0;
  if (read::be16(p + s) == 12) {
    if (!read::check(d, s, 16)) return 0;
    const std::uint32_t groups = read::be32(p + s + 12);
    for (std::size_t i = 0; i < groups; ++i) {
      const std::size_t g = s + 16 + 12 * i;
      // Checked for each group, so an inflated group count stops at the end of the data.
      if (!read::check(d, g, 12)) return 0;
      const std::uint32_t start = read::be32(p + g);
      const std::uint32_t end = read::be32(p + g + 4);
      if (start <= c && c <= end) {
        // Added in 64 bits so that a damaged start glyph cannot wrap round to a valid number; the
        // capped value is then rejected by glyph_index. With a group starting at 0x1F600 and glyph
        // 500, the character 0x1F602 gives 502.
        const std::uint64_t glyph = std::uint64_t{c - start} + read::be32(p + g + 8);
        return static_cast<std::uint32_t>(std::min<std::uint64_t>(glyph, std::numeric_limits<std::uint32_t>::max()));
      }
    }
    return 0;
  }
  // Format 4 stores 16-bit characters only.
  if (c > 0xFFFF) return 0;
  if (!read::check(d, s, 8)) return 0;
  // Four parallel arrays follow, of seg_x2 bytes each, with 2 bytes of padding after the first.
  // For 3 segments seg_x2 is 6: ends start at 14, starts at 22, deltas at 28 and range offsets at
  // 34.
  const std::size_t seg_x2 = read::be16(p + s + 6);
  const std::size_t segments = seg_x2 / 2;
  for (std::size_t i = 0; i < segments; ++i) {
    const std::size_t end_at = s + 14 + 2 * i;
    const std::size_t start_at = s + 16 + seg_x2 + 2 * i;
    if (!read::check(d, end_at, 2) || !read::check(d, start_at, 2)) return 0;
    if (read::be16(p + end_at) < c || read::be16(p + start_at) > c) continue;
    const std::uint32_t start = read::be16(p + start_at);
    const std::size_t delta_at = s + 16 + 2 * seg_x2 + 2 * i;
    const std::size_t range_at = s + 16 + 3 * seg_x2 + 2 * i;
    if (!read::check(d, delta_at, 2) || !read::check(d, range_at, 2)) return 0;
    const std::uint16_t delta = read::be16(p + delta_at);
    const std::uint16_t range_offset = read::be16(p + range_at);
    // The sum wraps at 65536, which lets a delta act as negative: 0x41 with delta 0xFFE0 gives
    // glyph 33.
    if (range_offset == 0) return static_cast<std::uint16_t>(c + delta);
    // The range offset counts from its own position in the table, then 2 bytes for each character
    // past the segment's start.
    const std::size_t g_at = range_at + range_offset + 2 * (c - start);
    if (!read::check(d, g_at, 2)) return 0;
    const std::uint16_t g = read::be16(p + g_at);
    // A stored 0 means no glyph and must stay 0, so the delta is not added to it.
    return g == 0 ? 0 : static_cast<std::uint16_t>(g + delta);
  }
  return 0;
}

}  // namespace

std::uint16_t Font::glyph_index(std::uint32_t c) const {
  // A map naming a glyph the font does not have is damaged: the character has no glyph.
  const std::uint32_t g = cmap_glyph_of(*this, c);
  // The glyph count comes from a 16-bit field, so a number below it survives the cast.
  return g < glyph_count ? static_cast<std::uint16_t>(g) : 0;
}

}  // namespace ombric_sketch::font
