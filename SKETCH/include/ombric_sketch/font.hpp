// TrueType and OpenType fonts (one face of a collection) for sketch lettering: the container and its
// tables, the Unicode character map, glyph outlines, advances, pair kerning and the layout of a line.
// Outlines are closed contours of 2k + 1 points P0, C1, P1, ..., Ck, Pk = P0 in ems, each
// (P(i-1), Ci, Pi) a quadratic Bezier span; straight spans carry their midpoint as control.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_sketch/font/cff.hpp"
#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::font {

using Contour = std::vector<model::Vec2>;
using Outline = std::vector<Contour>;
using Bytes = std::span<const std::uint8_t>;

// The pair array of the chosen `kern` subtable: 6-byte records from `offset`.
struct KernPairs {
  std::size_t offset = 0;
  std::size_t count = 0;
};

// A parsed face; immutable after parse. Offsets are absolute positions in `data`.
struct Font {
  std::vector<std::uint8_t> data;
  std::optional<cff::Cff> cff;
  std::size_t loca = 0;
  std::size_t glyf = 0;
  bool long_loca = false;
  std::size_t hmtx = 0;
  std::size_t cmap = 0;  // the chosen subtable
  double units_per_em = 0.0;
  std::uint16_t glyph_count = 0;
  std::uint16_t h_metric_count = 0;
  std::vector<std::vector<std::size_t>> gpos_lookups;  // pair-adjustment subtable offsets per lookup
  KernPairs kern_pairs;

  // Copies the bytes and reads face `index` (ignored unless the bytes are a collection).
  static std::expected<Font, std::string> parse(Bytes bytes, std::uint32_t index);

  // Glyph of a code point; 0 when unmapped or on a damaged table.
  std::uint16_t glyph_index(std::uint32_t code_point) const;
  // Offset of the Unicode subtable to use in the `cmap` table at `cmap_table`.
  static std::expected<std::size_t, std::string> pick_cmap(Bytes data, std::size_t cmap_table);

  // Bounds-checked big-endian reads: "overflow" when offset + size does not fit, else
  // "Unsupported or corrupt font: read past the end" when the range leaves the data.
  static std::expected<std::uint16_t, std::string> u16(Bytes data, std::size_t offset);
  static std::expected<std::uint32_t, std::string> u32(Bytes data, std::size_t offset);
  static std::expected<Bytes, std::string> slice(Bytes data, std::size_t offset, std::size_t length);

  // Outline of a glyph in ems; callers pass depth 0 (composites recurse with depth + 1).
  std::expected<Outline, std::string> outline_at(std::uint16_t glyph, unsigned depth) const;

  // One line of UTF-8 text: glyph outlines along the baseline, advanced and kerned, in ems.
  std::expected<Outline, std::string> layout(std::string_view text) const;
  // Pair adjustment in ems: GPOS "kern" lookups, else the `kern` table, else 0.
  double kerning(std::uint16_t left, std::uint16_t right) const;

  // Pair-adjustment subtables of the "kern" feature of the `GPOS` table at `gpos`, per lookup.
  static std::expected<std::vector<std::vector<std::size_t>>, std::string> gpos_kern(Bytes data, std::size_t gpos);
  // First horizontal format-0 subtable of the `kern` table at `kern`.
  static std::expected<KernPairs, std::string> kern_table(Bytes data, std::size_t kern);
  // Class of a glyph in the class definition table at `table`.
  static std::expected<std::uint16_t, std::string> class_(Bytes data, std::size_t table, std::uint16_t glyph);
  // X-advance adjustment (font units) of the value record at `record` with value format `format`.
  static std::expected<std::int16_t, std::string> pair_value(std::uint16_t format, Bytes data, std::size_t record);

  // The `CFF ` table at `table`.
  static std::expected<cff::Cff, std::string> parse_cff(Bytes data, std::size_t table);
  // The INDEX at `position` and the position after it.
  static std::expected<std::pair<cff::Index, std::size_t>, std::string> index(Bytes data, std::size_t position);
  // DICT entries of [start, end).
  static std::expected<std::vector<cff::DictEntry>, std::string> dict(Bytes data, std::size_t start, std::size_t end);
  // Local Subrs INDEX of the Private DICT named by a Top DICT or font DICT (empty when there is none).
  static std::expected<cff::Index, std::string> private_subrs(Bytes data, std::size_t table,
                                                              const std::vector<cff::DictEntry>& entries);
  // One- or two-byte number starting with byte b0 (the second byte at `next`): value and extra bytes.
  static std::expected<std::pair<double, std::size_t>, std::string> cff_number(Bytes data, std::uint8_t b0,
                                                                               std::size_t next);
};

// The built-in font (an Inter Regular subset with a few Noto symbols), parsed on first use; every call
// answers the same font.
const Font& fallback();

}  // namespace ombric_sketch::font
