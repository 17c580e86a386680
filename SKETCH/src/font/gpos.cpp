// Pair kerning from the GPOS "kern" feature or the format-0 `kern` table, and the layout of one line.
#include <algorithm>
#include <bit>

#include "base/try.hpp"
#include "base/utf8.hpp"
#include "font/outline.hpp"

namespace ombric_sketch::font {

namespace {

using read::fail;
using read::Result;

// Subtables looked at while reading the lookups of the "kern" feature, pair or not.
constexpr std::size_t MAX_EXAMINED_SUBTABLES = 65536;

// Coverage index of a glyph in the coverage table at `table`; none when not covered.
Result<std::optional<std::size_t>> coverage(Bytes d, std::size_t table, std::uint16_t glyph) {
  BASE_ASSIGN_OR_RETURN(const std::uint16_t format, read::u16(d, table));
  BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(d, table + 2));
  if (format == 1) {
    // Glyphs are listed in ascending order, and the position found is itself the coverage index.
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
      const std::size_t m = (lo + hi) / 2;
      BASE_ASSIGN_OR_RETURN(const std::uint16_t g, read::u16(d, table + 4 + 2 * m));
      if (g == glyph) return std::optional<std::size_t>(m);
      if (g < glyph) {
        lo = m + 1;
      } else {
        hi = m;
      }
    }
    return std::optional<std::size_t>();
  }
  if (format == 2) {
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t r = table + 4 + 6 * i;
      BASE_TRY(read::check(d, r, 6));
      const std::uint16_t start = read::be16(d.data() + r);
      const std::uint16_t end = read::be16(d.data() + r + 2);
      // The index is the range's starting index plus the distance into it: for glyphs 10 to 20
      // starting at index 5, glyph 12 has index 7.
      if (start <= glyph && glyph <= end)
        return std::optional<std::size_t>(std::size_t{read::be16(d.data() + r + 4)} + (glyph - start));
    }
    return std::optional<std::size_t>();
  }
  return fail("GPOS coverage format");
}

// X advance of a pair-adjustment subtable for (left, right); none when it does not apply.
Result<std::optional<std::int16_t>> pair_adjustment(Bytes d, std::size_t s, std::uint16_t left, std::uint16_t right) {
  BASE_TRY(read::check(d, s, 8));
  const std::uint16_t format = read::be16(d.data() + s);
  const std::uint16_t coverage_offset = read::be16(d.data() + s + 2);
  const std::uint16_t format1 = read::be16(d.data() + s + 4);
  const std::uint16_t format2 = read::be16(d.data() + s + 6);
  // Each bit set in a value format stands for one 2-byte field. Formats 0x0005 and 0 therefore
  // make 4 bytes of values per pair.
  const std::size_t record = 2 * static_cast<std::size_t>(std::popcount(format1) + std::popcount(format2));
  BASE_ASSIGN_OR_RETURN(const auto index, coverage(d, s + coverage_offset, left));
  // Coverage speaks only for the left glyph. An empty result tells kerning() to try the lookup's
  // next subtable.
  if (!index) return std::optional<std::int16_t>();
  if (format == 1) {
    BASE_ASSIGN_OR_RETURN(const std::uint16_t sets, read::u16(d, s + 8));
    if (*index >= sets) return std::optional<std::int16_t>();
    BASE_ASSIGN_OR_RETURN(const std::uint16_t set_offset, read::u16(d, s + 10 + 2 * *index));
    const std::size_t set = s + set_offset;
    BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(d, set));
    std::size_t lo = 0, hi = count;
    while (lo < hi) {
      const std::size_t m = (lo + hi) / 2;
      // A pair is the 2-byte second glyph followed by its values, sorted by that glyph. With
      // 2-byte values, pair 3 starts at set + 2 + 12.
      const std::size_t at = set + 2 + m * (2 + record);
      BASE_ASSIGN_OR_RETURN(const std::uint16_t second, read::u16(d, at));
      if (second == right) {
        BASE_ASSIGN_OR_RETURN(const std::int16_t v, Font::pair_value(format1, d, at + 2));
        return std::optional<std::int16_t>(v);
      }
      if (second < right) {
        lo = m + 1;
      } else {
        hi = m;
      }
    }
    return std::optional<std::int16_t>();
  }
  if (format == 2) {
    BASE_TRY(read::check(d, s + 8, 8));
    const std::uint16_t class_def1 = read::be16(d.data() + s + 8);
    const std::uint16_t class_def2 = read::be16(d.data() + s + 10);
    BASE_ASSIGN_OR_RETURN(const std::uint16_t class1, Font::class_(d, s + class_def1, left));
    BASE_ASSIGN_OR_RETURN(const std::uint16_t class2, Font::class_(d, s + class_def2, right));
    const std::uint16_t class1_count = read::be16(d.data() + s + 12);
    const std::uint16_t class2_count = read::be16(d.data() + s + 14);
    // Inside the matrix a subtable applies even when its value is 0, and kerning() then stops
    // searching that lookup. Only classes outside the matrix let the search go on.
    if (class1 >= class1_count || class2 >= class2_count) return std::optional<std::int16_t>();
    // Rows are left classes and columns are right classes. With class1 2, class2 3, five columns
    // and 2-byte records, the value is at s + 16 + 13 * 2 = s + 42.
    const std::size_t at = s + 16 + (std::size_t{class1} * class2_count + class2) * record;
    BASE_ASSIGN_OR_RETURN(const std::int16_t v, Font::pair_value(format1, d, at));
    return std::optional<std::int16_t>(v);
  }
  return fail("GPOS pair format");
}

// Decodes well-formed UTF-8 (as utf8_lossy leaves it) one scalar value at a time.
std::uint32_t next_scalar(std::string_view s, std::size_t& i) {
  // `i` must be below s.size() on entry, and ends up after the character.
  const auto b0 = static_cast<std::uint8_t>(s[i++]);
  if (b0 < 0x80) return b0;
  const std::size_t extra = b0 >= 0xF0 ? 3 : b0 >= 0xE0 ? 2 : 1;
  // The shift leaves just the payload bits of the lead byte: 0x1F, 0x0F or 0x07 for one, two or
  // three further bytes. C3 A9 becomes 3 << 6 | 0x29 = 0xE9.
  std::uint32_t c = b0 & (0x3F >> extra);
  for (std::size_t k = 0; k < extra && i < s.size(); ++k) c = c << 6 | (static_cast<std::uint8_t>(s[i++]) & 0x3F);
  return c;
}

}  // namespace

std::expected<std::int16_t, std::string> Font::pair_value(std::uint16_t format, Bytes data, std::size_t record) {
  // Without an X advance field the pair still applies, with a value of 0.
  if (!(format & 0x0004)) return std::int16_t{0};
  // Fields are stored in bit order, so the X and Y placements, where present, come before the
  // advance: format 0x0007 skips 4 bytes.
  const std::size_t skip = 2 * static_cast<std::size_t>((format & 0x0001 ? 1 : 0) + (format & 0x0002 ? 1 : 0));
  return read::i16(data, record + skip);
}

std::expected<std::uint16_t, std::string> Font::class_(Bytes data, std::size_t table, std::uint16_t glyph) {
  BASE_ASSIGN_OR_RETURN(const std::uint16_t format, read::u16(data, table));
  if (format == 1) {
    BASE_ASSIGN_OR_RETURN(const std::uint16_t start, read::u16(data, table + 2));
    BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(data, table + 4));
    // Glyphs the table does not list belong to class 0, in both formats. The first comparison also
    // keeps the subtraction from going negative.
    if (glyph < start || glyph - start >= count) return std::uint16_t{0};
    return read::u16(data, table + 6 + 2 * std::size_t(glyph - start));
  }
  if (format == 2) {
    BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(data, table + 2));
    for (std::size_t i = 0; i < count; ++i) {
      const std::size_t r = table + 4 + 6 * i;
      BASE_TRY(read::check(data, r, 6));
      if (read::be16(data.data() + r) <= glyph && glyph <= read::be16(data.data() + r + 2))
        return read::be16(data.data() + r + 4);
    }
    return std::uint16_t{0};
  }
  return fail("GPOS class format");
}

// Follows script, language system, features and lookups down to the pair subtables. The result has
// one list per lookup, holding absolute subtable offsets, because kerning() treats lookups and the
// subtables within them differently. An empty result makes kerning() use the pairs of the `kern`
// table instead.
std::expected<std::vector<std::vector<std::size_t>>, std::string> Font::gpos_kern(Bytes data, std::size_t gpos) {
  std::vector<std::vector<std::size_t>> lookups;
  BASE_TRY(read::check(data, gpos + 4, 6));
  const std::size_t script_list = gpos + read::be16(data.data() + gpos + 4);
  const std::size_t feature_list = gpos + read::be16(data.data() + gpos + 6);
  const std::size_t lookup_list = gpos + read::be16(data.data() + gpos + 8);

  // Script: latn, else DFLT, else the first.
  BASE_ASSIGN_OR_RETURN(const std::uint16_t script_count, read::u16(data, script_list));
  if (script_count == 0) return lookups;
  std::optional<std::size_t> latn, dflt;
  // The search stops at the first latn, while the first DFLT seen on the way is only remembered.
  for (std::size_t i = 0; i < script_count && !latn; ++i) {
    const std::size_t r = script_list + 2 + 6 * i;
    BASE_TRY(read::check(data, r, 6));
    const std::size_t script = script_list + read::be16(data.data() + r + 4);
    if (std::equal(data.begin() + static_cast<std::ptrdiff_t>(r), data.begin() + static_cast<std::ptrdiff_t>(r + 4),
                   "latn")) {
      latn = script;
    } else if (!dflt && std::equal(data.begin() + static_cast<std::ptrdiff_t>(r),
                                   data.begin() + static_cast<std::ptrdiff_t>(r + 4), "DFLT")) {
      dflt = script;
    }
  }
  std::size_t script = 0;
  if (latn) {
    script = *latn;
  } else if (dflt) {
    script = *dflt;
  } else {
    // Skips the script count and the first record's 4-byte tag to reach its offset.
    BASE_ASSIGN_OR_RETURN(const std::uint16_t first, read::u16(data, script_list + 2 + 4));
    script = script_list + first;
  }

  // Language system: the default, else the first listed.
  BASE_ASSIGN_OR_RETURN(const std::uint16_t default_lang, read::u16(data, script));
  std::size_t lang = 0;
  // An offset of 0 means that the script has no default language system.
  if (default_lang != 0) {
    lang = script + default_lang;
  } else {
    BASE_ASSIGN_OR_RETURN(const std::uint16_t lang_count, read::u16(data, script + 2));
    if (lang_count == 0) return lookups;
    // Skips the default offset, the count and the first record's tag.
    BASE_ASSIGN_OR_RETURN(const std::uint16_t first, read::u16(data, script + 4 + 4));
    lang = script + first;
  }

  // Lookups of the "kern" features, ascending, each once.
  BASE_ASSIGN_OR_RETURN(const std::uint16_t feature_count, read::u16(data, feature_list));
  BASE_ASSIGN_OR_RETURN(const std::uint16_t lang_features, read::u16(data, lang + 4));
  std::vector<std::uint16_t> indices;
  for (std::size_t i = 0; i < lang_features; ++i) {
    BASE_ASSIGN_OR_RETURN(const std::uint16_t f, read::u16(data, lang + 6 + 2 * i));
    // Feature and lookup numbers beyond their lists are passed over, so one bad entry does not
    // cost the font its other kerning.
    if (f >= feature_count) continue;
    const std::size_t r = feature_list + 2 + 6 * std::size_t{f};
    BASE_TRY(read::check(data, r, 6));
    if (!std::equal(data.begin() + static_cast<std::ptrdiff_t>(r), data.begin() + static_cast<std::ptrdiff_t>(r + 4),
                    "kern"))
      continue;
    const std::size_t feature = feature_list + read::be16(data.data() + r + 4);
    BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(data, feature + 2));
    for (std::size_t k = 0; k < count; ++k) {
      BASE_ASSIGN_OR_RETURN(const std::uint16_t l, read::u16(data, feature + 4 + 2 * k));
      indices.push_back(l);
    }
  }
  // Lookups apply in lookup-list order, whichever feature names them. One named twice would have
  // its kerning added twice if duplicates stayed in.
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());

  BASE_ASSIGN_OR_RETURN(const std::uint16_t lookup_count, read::u16(data, lookup_list));
  std::size_t kept = 0;
  std::size_t examined = 0;
  for (const std::uint16_t index : indices) {
    if (index >= lookup_count) continue;
    BASE_ASSIGN_OR_RETURN(const std::uint16_t offset, read::u16(data, lookup_list + 2 + 2 * std::size_t{index}));
    const std::size_t lookup = lookup_list + offset;
    BASE_TRY(read::check(data, lookup, 6));
    const std::uint16_t type = read::be16(data.data() + lookup);
    const std::uint16_t count = read::be16(data.data() + lookup + 4);
    BASE_TRY(read::check(data, lookup + 6, 2 * std::size_t{count}));
    if (type != 2 && type != 9) continue;  // no pair adjustments in it
    std::vector<std::size_t> pairs;
    for (std::size_t k = 0; k < count; ++k) {
      // Counted before the type is known, so extension subtables that turn out to hold something
      // else still use up the limit. `kept` counts pair subtables only.
      if (++examined > MAX_EXAMINED_SUBTABLES) return fail("GPOS too many subtables");
      std::size_t sub = lookup + read::be16(data.data() + lookup + 6 + 2 * k);
      std::uint16_t sub_type = type;
      // Type 9 wraps another type: the real type is at +2, and a 32-bit offset at +4 counts from
      // the wrapper itself.
      if (type == 9) {
        BASE_ASSIGN_OR_RETURN(sub_type, read::u16(data, sub + 2));
        BASE_ASSIGN_OR_RETURN(const std::uint32_t extension, read::u32(data, sub + 4));
        sub += extension;
      }
      if (sub_type != 2) continue;
      if (++kept > read::MAX_PAIR_SUBTABLES) return fail("GPOS too many subtables");
      pairs.push_back(sub);
    }
    // Lookups without pair subtables are left out, so kerning() can tell from an empty list that
    // GPOS has nothing to offer.
    if (!pairs.empty()) lookups.push_back(std::move(pairs));
  }
  return lookups;
}

std::expected<KernPairs, std::string> Font::kern_table(Bytes data, std::size_t kern) {
  BASE_ASSIGN_OR_RETURN(const std::uint16_t version, read::u16(data, kern));
  if (version != 0) return fail("kern version");
  BASE_ASSIGN_OR_RETURN(const std::uint16_t count, read::u16(data, kern + 2));
  std::size_t at = kern + 4;
  for (std::size_t i = 0; i < count; ++i) {
    BASE_TRY(read::check(data, at, 6));
    const std::uint16_t length = read::be16(data.data() + at + 2);
    const std::uint16_t cover = read::be16(data.data() + at + 4);
    // The high byte of the coverage field is the format and bit 0 means horizontal. The first
    // subtable that fits is used and later ones are ignored.
    if ((cover >> 8) == 0 && (cover & 0x01)) {
      BASE_ASSIGN_OR_RETURN(const std::uint16_t pairs, read::u16(data, at + 6));
      // The pairs follow a 6-byte subtable header and 8 bytes of counts and search values.
      // Checking all of them here means a truncated list is refused at once.
      BASE_TRY(read::check(data, at + 14, 6 * std::size_t{pairs}));
      return KernPairs{at + 14, pairs};
    }
    at += length;
  }
  return fail("no horizontal kern pairs");
}

// GPOS lookups, when there are any, replace the `kern` pairs entirely, even for glyph pairs they
// do not mention. The result is in em.
double Font::kerning(std::uint16_t left, std::uint16_t right) const {
  const Bytes d(data);
  if (!gpos_lookups.empty()) {
    std::int64_t sum = 0;
    for (const auto& lookup : gpos_lookups) {
      for (const std::size_t s : lookup) {
        const auto v = pair_adjustment(d, s, left, right);
        // The first subtable that applies settles its lookup, and the values of all lookups add
        // up. A subtable that fails to read is treated as one that does not apply, so kerning
        // never fails.
        if (v && *v) {
          sum += **v;
          break;
        }
      }
    }
    return static_cast<double>(sum) / units_per_em;
  }
  // Pairs are sorted by left and then right glyph, so both fit one 32-bit key: left 3 and right 5
  // give 0x00030005.
  const std::uint32_t key = std::uint32_t{left} << 16 | right;
  std::size_t lo = 0, hi = kern_pairs.count;
  while (lo < hi) {
    const std::size_t m = (lo + hi) / 2;
    const std::size_t at = kern_pairs.offset + 6 * m;
    if (!read::check(d, at, 6)) return 0.0;
    const std::uint32_t k = read::be32(d.data() + at);
    if (k == key) return static_cast<std::int16_t>(read::be16(d.data() + at + 4)) / units_per_em;
    if (k < key) {
      lo = m + 1;
    } else {
      hi = m;
    }
  }
  return 0.0;
}

// Places the glyphs along one baseline starting at x = 0, with positions in em.
std::expected<Outline, std::string> Font::layout(std::string_view text) const {
  const std::string clean = base::utf8_lossy(text);
  const Bytes d(data);
  Outline out;
  double x = 0.0;
  std::optional<std::uint16_t> previous;
  std::size_t points = 0;
  for (std::size_t i = 0; i < clean.size();) {
    const std::uint16_t g = glyph_index(next_scalar(clean, i));
    // Kerning moves the pen before the glyph is placed, and the first glyph has no left neighbour
    // to kern with.
    if (previous) x += kerning(*previous, g);
    const std::size_t first = out.size();
    // Each glyph has its own budget, so long text is limited only by the total in `points`.
    outline::Budget budget;
    BASE_TRY(outline::append(*this, g, 0, out, budget));
    for (std::size_t k = first; k < out.size(); ++k) {
      points += out[k].size();
      // Only the contours just added are shifted. Adding 0.0 turns a y of -0.0 into 0.0.
      for (model::Vec2& p : out[k]) p = {p.x + x, p.y + 0.0};
    }
    if (points > read::MAX_LAYOUT_POINTS) return std::unexpected("Text outline too large to lay out");
    // Glyphs beyond the metric records share the last record's advance: with 3 records, glyph 7
    // uses record 2. Records are 4 bytes, with the advance first.
    const std::size_t metric = g < h_metric_count ? g : h_metric_count - 1u;
    const auto advance = read::u16(d, hmtx + 4 * metric);
    // An advance that can't be read counts as 0 and does not fail the layout.
    x += (advance ? *advance : 0) / units_per_em;
    previous = g;
  }
  return out;
}

}  // namespace ombric_sketch::font
