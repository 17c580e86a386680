// Font container, table directory, character maps and the bounds-checked reads, on fonts built byte by byte.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

#include "font/fixture.hpp"
#include "font/oracle.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using namespace font_fixture;
using ombric_sketch::font::Font;

constexpr std::string_view CORRUPT = "Unsupported or corrupt font: ";

// Success returns the word "parsed", so a font that was wrongly accepted shows up as a readable
// mismatch with the expected message.
std::string parse_error(const Bytes& bytes, std::uint32_t index = 0) {
  auto font = Font::parse(bytes, index);
  return font ? "parsed" : font.error();
}

// Takes the tables by value, so the caller's list keeps the table that is removed here.
Tables without(Tables t, std::string_view tag) {
  std::erase_if(t, [&](const auto& e) { return e.first == tag; });
  return t;
}

// The same tables with one of them moved to the end of the file, so that reads past it leave the data.
Tables last(Tables t, std::string_view tag) {
  // The partition is stable, so the remaining tables keep their order and only the chosen one
  // moves.
  std::stable_partition(t.begin(), t.end(), [&](const auto& e) { return e.first != tag; });
  return t;
}

// A two-face collection whose faces share one table directory right after the header.
Bytes collection(const TrueType& face, std::uint32_t faces) {
  Writer w;
  w.tag("ttcf").u32(0x00010000).u32(faces);
  // The collection header is 12 bytes plus one 4-byte offset for each face, so with two faces the
  // shared directory starts at byte 20.
  const std::size_t dir = 12 + 4 * std::size_t{faces};
  for (std::uint32_t i = 0; i < faces; ++i) w.u32(static_cast<std::uint32_t>(dir));
  // The version gets an explicit length because it begins with a zero byte and would otherwise
  // read as an empty string. Table offsets in a collection count from the start of the file, which
  // is why dir is passed along.
  w.bytes(sfnt(face.tables(), std::string_view("\0\1\0\0", 4), dir));
  return w.b;
}

TEST(FontParse, ContainerAndTableErrors) {
  const TrueType face;
  // The glyf table stays in place, so the case shows that CFF2 is refused even where TrueType
  // outlines exist.
  Tables cff2 = face.tables();
  cff2.push_back({"CFF2", Bytes(8, 0)});
  Tables no_units = face.tables();
  for (auto& [tag, data] : no_units)
    if (tag == "head") data = head(0, true);
  // The units per em are the two bytes at offset 18 of head, so 19 bytes cut the value in half.
  // The table must also be last in the file, or the read would go on into the bytes behind it.
  Tables short_head = face.tables();
  for (auto& [tag, data] : short_head)
    if (tag == "head") data.resize(19);

  const struct {
    const char* name;
    Bytes bytes;
    std::string error;
  } cases[] = {
      {"three bytes", Bytes{0, 1, 0}, "Unsupported or corrupt font: read past the end"},
      {"woff", sfnt(face.tables(), "wOFF"), std::string(CORRUPT) + "not a TrueType or OpenType font"},
      {"short collection", Bytes{'t', 't', 'c', 'f', 0, 1, 0, 0}, "Unsupported or corrupt font: read past the end"},
      {"no glyf", sfnt(without(face.tables(), "glyf")), std::string(CORRUPT) + "missing glyf table"},
      {"no head", sfnt(without(face.tables(), "head")), std::string(CORRUPT) + "missing head table"},
      {"no cmap", sfnt(without(face.tables(), "cmap")), std::string(CORRUPT) + "missing cmap table"},
      {"no hmtx", sfnt(without(face.tables(), "hmtx")), std::string(CORRUPT) + "missing hmtx table"},
      {"CFF2 beside glyf", sfnt(cff2), std::string(CORRUPT) + "CFF2 (variable OpenType) outlines"},
      {"zero units per em", sfnt(no_units), std::string(CORRUPT) + "empty metrics"},
      {"head cut short", sfnt(last(short_head, "head")), "Unsupported or corrupt font: read past the end"},
  };
  // Whole messages are compared, so a font refused for another reason than the one named fails the
  // case.
  for (const auto& c : cases) EXPECT_EQ(parse_error(c.bytes), c.error) << c.name;
}

TEST(FontParse, AcceptedVersionsAndCopy) {
  TrueType face;
  face.glyphs.assign(2, Bytes{});  // 'A' maps to glyph 1
  for (std::string_view version : {std::string_view("\0\1\0\0", 4), std::string_view("true")}) {
    Bytes bytes = sfnt(face.tables(), version);
    auto font = Font::parse(bytes, 7);  // the index only matters for collections
    ASSERT_TRUE(font) << font.error();
    // Clearing the source before the lookups makes a font that still pointed into it give wrong
    // answers.
    bytes.assign(bytes.size(), 0);  // the font keeps its own copy
    EXPECT_EQ(font->glyph_index('A'), 1);
    EXPECT_EQ(font->units_per_em, 1000.0);
    EXPECT_EQ(font->glyph_count, 2);
  }
}

TEST(FontParse, CollectionFaceIndex) {
  TrueType face;
  face.glyphs.assign(2, Bytes{});
  const Bytes ttc = collection(face, 2);
  // With two faces the valid indexes are 0 and 1, so 2 is the first one refused. The largest
  // 32-bit value checks that arithmetic on the index does not wrap into range.
  EXPECT_EQ(parse_error(ttc, 2), std::string(CORRUPT) + "collection index out of range");
  EXPECT_EQ(parse_error(ttc, 0xFFFFFFFF), std::string(CORRUPT) + "collection index out of range");
  auto font = Font::parse(ttc, 1);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->glyph_index('A'), 1);
  EXPECT_EQ(font->glyph_count, 2);
  // A face offset that points past the data.
  Bytes broken = ttc;
  Writer w{broken};
  // The face offsets lie at bytes 12 and 16, so this changes face 1 alone. Its new offset leaves
  // two bytes, fewer than the four of a version tag.
  w.put32(16, static_cast<std::uint32_t>(ttc.size() - 2));
  EXPECT_EQ(parse_error(w.b, 1), "Unsupported or corrupt font: read past the end");
}

TEST(FontParse, DirectoryRecordsPastTheEnd) {
  // The directory claims more tables than it holds: looking up an absent table reads past the end.
  Bytes bytes = TrueType{}.build();
  Writer w{bytes};
  // The table count is at offset 4 of the header. At 16 bytes a record, 400 records would take
  // 6400 bytes.
  w.put16(4, 400);
  EXPECT_EQ(parse_error(w.b), "Unsupported or corrupt font: read past the end");
}

TEST(FontCmap, ChoiceOfSubtable) {
  // The delta is added modulo 65536: 1 - 0x41 becomes 0xFFC0, and 0x41 + 0xFFC0 = 0x10001 leaves
  // glyph 1.
  const Bytes to_1 = cmap4({{0x41, 0x41, (1u - 0x41) & 0xFFFF, {}}});
  const Bytes to_2 = cmap4({{0x41, 0x41, (2u - 0x41) & 0xFFFF, {}}});
  const Bytes long_to_3 = cmap12({{0x41, 0x41, 3}});
  // This subtable would send 'A' to glyph 1, while its case expects 2, so using it by mistake
  // would show.
  const Bytes format6 = Writer{}.u16(6).u16(10).u16(0).u16(0x41).u16(1).u16(1).b;
  // Within a case the subtables send 'A' to different glyphs, so the glyph found tells which one
  // was chosen. Format 12 wins over format 4 even when listed later; between two of format 4 the
  // first wins.
  const struct {
    const char* name;
    std::vector<Encoding> records;
    int glyph;  // -1: refused
  } cases[] = {
      {"format 12 after format 4", {{3, 1, to_1}, {0, 4, long_to_3}}, 3},
      {"first of two format 4", {{0, 3, to_2}, {3, 1, to_1}}, 2},
      {"3,10 format 12", {{3, 1, to_1}, {3, 10, long_to_3}}, 3},
      {"symbol subtable passed over", {{3, 0, to_2}, {3, 1, to_1}}, 1},
      {"format 6 passed over", {{3, 1, format6}, {0, 3, to_2}}, 2},
      {"Macintosh passed over", {{1, 0, long_to_3}, {3, 1, to_1}}, 1},
      {"symbol subtable alone", {{3, 0, to_1}}, -1},
      {"no records", {}, -1},
  };
  for (const auto& c : cases) {
    TrueType face;
    // Four glyphs keep 1, 2 and 3 below the glyph count; a glyph past it reads as 0 and would hide
    // which subtable was used.
    face.glyphs.assign(4, Bytes{});
    face.cmap_table = cmap(c.records);
    auto font = Font::parse(face.build(), 0);
    if (c.glyph < 0) {
      ASSERT_FALSE(font) << c.name;
      EXPECT_EQ(font.error(), "Unsupported or corrupt font: no Unicode cmap") << c.name;
    } else {
      ASSERT_TRUE(font) << c.name << ": " << font.error();
      EXPECT_EQ(font->glyph_index('A'), c.glyph) << c.name;
    }
  }
}

TEST(FontCmap, RecordPastTheEndFailsEvenAfterAUsableOne) {
  TrueType face;
  Bytes table = cmap({{3, 1, cmap4({})}, {0, 3, cmap4({})}});
  Writer w{table};
  // The offset is the sum of the 4-byte cmap header, the first 8-byte record and the 4 bytes of
  // platform and encoding in the second.
  w.put32(4 + 8 + 4, 0x7FFFFFF0);  // the second record's subtable lies far outside
  face.cmap_table = w.b;
  EXPECT_EQ(parse_error(face.build()), "Unsupported or corrupt font: read past the end");
}

TEST(FontCmap, Format4Mapping) {
  TrueType face;
  // The highest glyph mapped below is 0x41, so 0x50 glyphs keep the glyph count from turning any
  // expected value into 0.
  face.glyphs.assign(0x50, Bytes{});
  face.cmap_table = cmap({{3, 1,
                           cmap4({
                               {0x20, 0x20, 0, {}},                     // maps to 0x20 itself
                               {0x30, 0x39, (1u - 0x30) & 0xFFFF, {}},  // "0".."9" -> 1..10 (wraps modulo 65536)
                               {0x42, 0x42, 65535, {}},                 // idDelta -1: 'B' -> 0x41
                               {0x60, 0x62, 5, {7, 0, 9}},              // glyph array: 12, 0 (stays 0), 14
                           })}});
  auto font = Font::parse(face.build(), 0);
  ASSERT_TRUE(font) << font.error();
  const std::pair<std::uint32_t, int> cases[] = {
      {0x20, 0x20}, {0x30, 1}, {0x39, 10}, {0x42, 0x41}, {0x60, 12},  {0x61, 0},
      {0x62, 14},   {0x43, 0}, {0x1F, 0},  {0x1F600, 0}, {0xFFFF, 0},
  };
  // '9' gives 0x39 + 0xFFD1 = 0x1000A, so glyph 10. In the array segment the delta 5 is added to 7
  // and 9, but an entry of 0 means no glyph and stays 0. 0x1F and 0x43 lie outside the segments.
  for (const auto& [code, glyph] : cases) EXPECT_EQ(font->glyph_index(code), glyph) << std::hex << code;
}

TEST(FontCmap, Format12Mapping) {
  TrueType face;
  // With 0x40 glyphs the last valid one is 0x3F, which U+1F601 reaches exactly: 0x3E plus its
  // distance of 1 from the start of the group.
  face.glyphs.assign(0x40, Bytes{});
  face.cmap_table = cmap({{3, 10, cmap12({{0x41, 0x5A, 1}, {0x1F600, 0x1F601, 0x3E}, {0x10, 0x20, 0x1000F}})}});
  auto font = Font::parse(face.build(), 0);
  ASSERT_TRUE(font) << font.error();
  // Glyph 0x1000F is past the count (its low 16 bits, 0xF, would name another glyph).
  const std::pair<std::uint32_t, int> cases[] = {
      {0x41, 1}, {0x5A, 26}, {0x1F600, 0x3E}, {0x1F601, 0x3F}, {0x10, 0}, {0x5B, 0}, {0x110000, 0},
  };
  // 'Z' is 0x19 past the start of its group, so it gets 1 + 25 = 26; 0x5B is the first code after
  // that group.
  for (const auto& [code, glyph] : cases) EXPECT_EQ(font->glyph_index(code), glyph) << std::hex << code;
}

TEST(FontCmap, GlyphsPastTheCountReadAsZero) {
  // Five glyphs, the first a box: 'A' maps to glyph 4, 'B' to 5 and 'C' to 577 (both past the count), 'D'
  // to nothing. The ones past the count are laid out as the missing-glyph box, like 'D'.
  TrueType face;
  face.glyphs = {simple_glyph({{{0, 0}, {400, 0}, {400, 700}, {0, 700}}})};
  for (int g = 1; g < 5; ++g) face.glyphs.push_back(simple_glyph({{{0, 0}, {100, 0}, {50, 100}}}));
  face.advances = {500, 600};
  // Both formats go through the same checks. The low 16 bits of 0x10241 are 577, still past the
  // count, so 'C' must give 0 in either format.
  for (const bool twelve : {false, true}) {
    face.cmap_table = twelve ? cmap({{3, 10, cmap12({{0x41, 0x41, 4}, {0x42, 0x42, 5}, {0x43, 0x43, 0x10241}})}})
                             : cmap({{3, 1, cmap4({{0x41, 0x43, 0, {4, 5, 577}}})}});
    auto font = Font::parse(face.build(), 0);
    ASSERT_TRUE(font) << font.error();
    EXPECT_EQ(font->glyph_index('A'), 4) << twelve;
    EXPECT_EQ(font->glyph_index('B'), 0) << twelve;
    EXPECT_EQ(font->glyph_index('C'), 0) << twelve;
    // 'D' has no mapping and falls back to glyph 0, whose box is one contour, so two letters give
    // two contours.
    const auto box = font->layout("DD");
    ASSERT_TRUE(box) << box.error();
    EXPECT_EQ(box->size(), 2u);
    // The whole outlines are compared, so the positions and with them the advances must agree, not
    // just the shapes.
    EXPECT_EQ(font->layout("BC"), box) << twelve;
  }

  // The font the fuzzer found maps U+0000 onwards to glyphs 512 and up of 5.
  const Bytes found = font_oracle::file_bytes(OMBRIC_SOURCE_DIR "/SKETCH/tests/font/fuzz/corpus/cmap_glyph_past_count");
  // file_bytes gives an empty vector for a missing file, so the size check reports that before the
  // parse would fail less clearly.
  ASSERT_EQ(found.size(), 490u);
  auto font = Font::parse(found, 0);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->glyph_count, 5);
  // ASSERT stops at the first wrong code point, where EXPECT could print up to 65,536 failures.
  for (std::uint32_t c = 0; c < 0x10000; ++c) ASSERT_EQ(font->glyph_index(c), 0) << std::hex << c;
}

TEST(FontCmap, DamagedSubtableMapsToZero) {
  // Group count far beyond the data; segment arrays cut off: lookups give 0 and never fail.
  TrueType face;
  // After the group count the data holds only a start code, 4 of a group's 12 bytes. The parse
  // must still succeed, because the groups are read only at lookup.
  face.cmap_table = cmap({{3, 10, Writer{}.u16(12).u16(0).u32(0).u32(0).u32(0xFFFFFFFF).u32(0x41).b}});
  auto font = Font::parse(face.build(), 0);
  ASSERT_TRUE(font) << font.error();
  EXPECT_EQ(font->glyph_index('A'), 0);
  Bytes four = cmap4({{0x41, 0x41, 0, {}}});
  // Sixteen bytes keep the 14-byte header and the first end code; the start codes, deltas and
  // range offsets are gone.
  four.resize(16);
  face.cmap_table = cmap({{3, 1, four}});
  // With cmap last in the file, reads beyond the cut leave the data instead of finding bytes of
  // another table.
  auto cut = Font::parse(sfnt(last(face.tables(), "cmap")), 0);
  ASSERT_TRUE(cut) << cut.error();
  EXPECT_EQ(cut->glyph_index('A'), 0);
}

TEST(FontRead, BoundsChecks) {
  const std::vector<std::uint8_t> bytes{0x12, 0x34, 0x56, 0x78, 0x9A};
  const ombric_sketch::font::Bytes d(bytes);
  const std::string past = "Unsupported or corrupt font: read past the end";
  // The last valid positions: two bytes from 3 and four bytes from 1 both end exactly at byte 5.
  // One position further fails.
  EXPECT_EQ(*Font::u16(d, 3), 0x789A);
  EXPECT_EQ(*Font::u32(d, 1), 0x3456789Au);
  EXPECT_EQ(Font::u16(d, 4).error(), past);
  EXPECT_EQ(Font::u32(d, 2).error(), past);
  // An empty slice at the very end is allowed, since 5 + 0 does not pass the size.
  EXPECT_EQ(Font::slice(d, 5, 0)->size(), 0u);
  EXPECT_EQ(Font::slice(d, 2, 4).error(), past);
  constexpr std::size_t TOP = std::numeric_limits<std::size_t>::max();
  // TOP + 2 wraps around to 1, which a plain comparison with the size would accept; the sum has to
  // be checked for overflow first.
  EXPECT_EQ(Font::u16(d, TOP).error(), "overflow");
  EXPECT_EQ(Font::u32(d, TOP - 2).error(), "overflow");
  EXPECT_EQ(Font::slice(d, 1, TOP).error(), "overflow");
  // TOP - 2 + 2 is TOP and does not wrap, so this is an ordinary read past the end and not an
  // overflow.
  EXPECT_EQ(Font::u16(d, TOP - 2).error(), past);
}

}  // namespace
