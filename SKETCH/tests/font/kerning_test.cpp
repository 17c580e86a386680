// Pair kerning from GPOS and `kern`, advances, and the layout of a line, on fonts built byte by byte.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "font/fixture.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using namespace font_fixture;
using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;

// Glyphs 1-4 are small triangles mapped from 'A', 'V', 'T', 'o'; advances 500, 600, 700, 800 (glyph 0: 400).
TrueType letters() {
  TrueType face;
  const Bytes tri = simple_glyph({{{0, 0}, {100, 0}, {50, 100}}});
  face.glyphs = {Bytes{}, tri, tri, tri, tri};
  face.advances = {400, 500, 600, 700, 800};
  // Format 4 adds the delta modulo 65536: 'A' is 65 and its delta 65472, giving 65537, or glyph 1.
  // Segments must be in ascending code order, which is why 'T' (glyph 3) comes before 'V' (glyph
  // 2).
  face.cmap_table = cmap({{3, 1,
                           cmap4({{'A', 'A', (1u - 'A') & 0xFFFF, {}},
                                  {'T', 'T', (3u - 'T') & 0xFFFF, {}},
                                  {'V', 'V', (2u - 'V') & 0xFFFF, {}},
                                  {'o', 'o', (4u - 'o') & 0xFFFF, {}}})}});
  return face;
}

// On a parse error the test is marked failed and an empty Font is returned, so callers need no
// check of their own.
Font parsed(const TrueType& face) {
  auto font = Font::parse(face.build(), 0);
  if (!font) ADD_FAILURE() << font.error();
  return font ? std::move(*font) : Font{};
}

// Font units of the kerning of a pair.
double units(const Font& font, unsigned left, unsigned right) {
  return font.kerning(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right)) * font.units_per_em;
}

// A format-1 subtable kerning (1, 2) by v and nothing else.
Bytes av(int v) { return pair_format1(coverage1({1}), 0x0004, 0, {{{2, {v}, {}}}}); }

TEST(Kerning, GposWinsOverKern) {
  TrueType face = letters();
  // The same pair has a different value in each table, so the result tells which one was read.
  face.extra = {{"GPOS", Gpos{.lookups = {{{av(-80)}}}}.build()}, {"kern", kern({{1, {{1, 2, -50}}}})}};
  const Font font = parsed(face);
  EXPECT_EQ(units(font, 1, 2), -80);
  // Pairs are ordered: kerning (1, 2) says nothing about (2, 1).
  EXPECT_EQ(units(font, 2, 1), 0);

  auto line = font.layout("AV");
  ASSERT_TRUE(line) << line.error();
  ASSERT_EQ(line->size(), 2u);
  const Outline v = *font.outline_at(2, 0);
  // Both letters are the same triangle, so the shift of the second contour is the advance of 'A',
  // 500, plus the kerning, -80, over 1000 units: 0.42.
  EXPECT_DOUBLE_EQ((*line)[1][0].x - v[0][0].x, 0.5 - 0.08);
  EXPECT_EQ((*line)[0], font.outline_at(1, 0)->front());

  face.extra = {{"kern", kern({{1, {{1, 2, -50}}}})}};
  EXPECT_EQ(units(parsed(face), 1, 2), -50);
}

TEST(Kerning, GposLookupRules) {
  const Bytes no_advance = pair_format1(coverage1({1}), 0x0001, 0, {{{2, {-7}, {}}}});  // x placement only
  const Bytes bad_format = Writer{}.u16(3).u16(8).u16(4).u16(0).b;
  // The kern table is present in each case with -50, which makes the outcomes distinct: -50 means
  // GPOS gave no pair lookups, 0 means it did but none moved the pair. Within a lookup the first
  // subtable that has the pair decides, and separate lookups add up: -10 (not -20) and -5 make
  // -15. An index listed twice counts once, so -80 does not become -160.
  const struct {
    const char* name;
    Gpos gpos;
    double want;
  } cases[] = {
      {"one lookup", {.lookups = {{{av(-80)}}}}, -80},
      {"feature listed twice", {.scripts = {{"latn", {0, 0}}}, .lookups = {{{av(-80)}}}}, -80},
      {"lookup listed twice", {.features = {{"kern", {0, 0}}}, .lookups = {{{av(-80)}}}}, -80},
      {"two kern features, one lookup", {{{"latn", {0, 1}}}, {{"kern", {0}}, {"kern", {0}}}, {{{av(-80)}}}}, -80},
      {"two lookups add up", {.features = {{"kern", {1, 0}}}, .lookups = {{{av(-10), av(-20)}}, {{av(-5)}}}}, -15},
      {"no x advance stops the lookup", {.features = {{"kern", {0}}}, .lookups = {{{no_advance, av(-20)}}}}, 0},
      {"faulty subtable passed over", {.lookups = {{{bad_format, av(-30)}}}}, -30},
      {"extension lookups", {.lookups = {{{av(-40), av(-99)}, 2, true}}}, -40},
      // No pair lookups at all: the kern table is read instead.
      {"other features ignored", {.features = {{"mark", {0}}}, .lookups = {{{av(-80)}}}}, -50},
      {"other lookup types ignored", {.lookups = {{{av(-80)}, 1}}}, -50},
      {"DFLT when no latn", {{{"cyrl", {}}, {"DFLT", {0}}}, {{"kern", {0}}}, {{{av(-60)}}}}, -60},
      {"latn before DFLT", {{{"DFLT", {}}, {"latn", {0}}}, {{"kern", {0}}}, {{{av(-60)}}}}, -60},
      {"first script otherwise", {{{"grek", {0}}, {"cyrl", {}}}, {{"kern", {0}}}, {{{av(-60)}}}}, -60},
      {"feature index out of range", {.scripts = {{"latn", {5, 0}}}, .lookups = {{{av(-80)}}}}, -80},
      {"lookup index out of range", {.features = {{"kern", {7, 0}}}, .lookups = {{{av(-80)}}}}, -80},
  };
  for (const auto& c : cases) {
    TrueType face = letters();
    face.extra = {{"GPOS", c.gpos.build()}, {"kern", kern({{1, {{1, 2, -50}}}})}};
    EXPECT_EQ(units(parsed(face), 1, 2), c.want) << c.name;
  }
}

TEST(Kerning, PairFormatsCoverageAndClasses) {
  // Format 2 with x placement and x advance (the advance is the second field), and a second value record.
  const Bytes classes1 = class_def1(1, {1, 2, 1});           // glyphs 1 and 3 class 1, glyph 2 class 2
  const Bytes classes2 = ranges(2, {{2, 2, 1}, {4, 4, 2}});  // V class 1, o class 2, others 0
  // Rows are classes of the first glyph, columns those of the second, and each cell is x
  // placement, then x advance. Pair (1, 2) is row 1, column 1, {9, -70}, so it kerns by -70 and
  // the 9 must be ignored.
  const Bytes by_class =
      pair_format2(ranges(2, {{1, 3, 0}}), 0x0005, 0x0004, classes1, classes2,
                   {{{0, 0}, {0, 0}, {0, 0}}, {{0, 0}, {9, -70}, {0, -15}}, {{0, 0}, {0, -25}, {0, 0}}}, 1);
  // Format 1 with coverage format 2 and two pair sets; second glyphs searched by halves.
  const Bytes by_glyph = pair_format1(ranges(2, {{3, 4, 0}}), 0x0004, 0,
                                      {{{1, {-11}, {}}, {2, {-12}, {}}, {4, {-14}, {}}}, {{4, {-44}, {}}}});
  TrueType face = letters();
  // One feature names both lookups, so pairs found in both add up: (3, 2) gets -12 by glyph and
  // -70 by class.
  face.extra = {{"GPOS", Gpos{.features = {{"kern", {0, 1}}}, .lookups = {{{by_glyph}}, {{by_class}}}}.build()}};
  const Font font = parsed(face);
  // Glyph 4 is outside the coverage of the class table, so (4, 4) has only its glyph value, -44.
  // The zeros cover a second glyph missing from its pair set, (4, 1), a first glyph in neither
  // coverage, (0, 2), and a glyph number past the end of the font, (5, 2).
  const struct {
    unsigned l, r;
    double want;
  } cases[] = {
      {1, 2, -70}, {3, 2, -70 - 12}, {1, 4, -15}, {2, 2, -25}, {2, 4, 0}, {3, 4, -14 - 15},
      {4, 4, -44}, {4, 1, 0},        {3, 3, 0},   {1, 1, 0},   {0, 2, 0}, {5, 2, 0},
  };
  for (const auto& c : cases) EXPECT_EQ(units(font, c.l, c.r), c.want) << c.l << " " << c.r;
}

TEST(Kerning, ClassAndValueReaders) {
  // Format 1 lists classes from a start glyph: 10 has class 3 and 11 class 4. Glyphs on either
  // side of the list fall into class 0 and are not errors.
  const Bytes f1 = class_def1(10, {3, 4});
  // The ranges overlap on purpose at glyphs 7 to 9, so the lookup of glyph 8 shows which one wins.
  const Bytes f2 = ranges(2, {{5, 9, 2}, {7, 12, 6}});
  const Bytes f3 = Writer{}.u16(3).u16(0).b;
  const std::string prefix = "Unsupported or corrupt font: ";
  EXPECT_EQ(*Font::class_(f1, 0, 10), 3);
  EXPECT_EQ(*Font::class_(f1, 0, 11), 4);
  EXPECT_EQ(*Font::class_(f1, 0, 12), 0);
  EXPECT_EQ(*Font::class_(f1, 0, 9), 0);
  EXPECT_EQ(*Font::class_(f2, 0, 8), 2);  // the first range holding the glyph
  EXPECT_EQ(*Font::class_(f2, 0, 12), 6);
  EXPECT_EQ(*Font::class_(f2, 0, 4), 0);
  EXPECT_EQ(Font::class_(f3, 0, 1).error(), prefix + "GPOS class format");

  // A value record stores only the fields whose format bits are set, in bit order. The x advance
  // is bit 0x0004, so its position is the number of lower bits set: field 0 for 0x0004, field 1
  // for 0x0005 and 0x0006, field 2 for 0x0007. Without that bit, as in 0x0003, the value is 0.
  const Bytes record = Writer{}.i16(-1).i16(-2).i16(-3).i16(-4).b;
  EXPECT_EQ(*Font::pair_value(0x0004, record, 0), -1);
  EXPECT_EQ(*Font::pair_value(0x0005, record, 0), -2);
  EXPECT_EQ(*Font::pair_value(0x0006, record, 0), -2);
  EXPECT_EQ(*Font::pair_value(0x0007, record, 0), -3);
  EXPECT_EQ(*Font::pair_value(0x0003, record, 0), 0);
  // From offset 4 the advance would be at 4 + 2 * 2 = 8, just past the 8 bytes of the record.
  EXPECT_EQ(Font::pair_value(0x0007, record, 4).error(), prefix + "read past the end");
}

// In the coverage word the low bit marks a horizontal subtable and the high byte is the format, so
// 0x0201 is horizontal but format 2 and gets skipped.
TEST(Kerning, KernTable) {
  const struct {
    const char* name;
    Bytes table;
    double want;
  } cases[] = {
      {"vertical then horizontal", kern({{0x0000, {{1, 2, -30}}}, {0x0001, {{1, 2, -50}}}}), -50},
      {"format 2 then format 0", kern({{0x0201, {{1, 2, -30}}}, {0x0001, {{1, 2, -50}}}}), -50},
      {"cross-stream bits not examined", kern({{0x0005, {{1, 2, -50}}}}), -50},
      {"version 1", kern({{0x0001, {{1, 2, -50}}}}, 1), 0},
      {"no horizontal subtable", kern({{0x0000, {{1, 2, -30}}}}), 0},
  };
  for (const auto& c : cases) {
    TrueType face = letters();
    face.extra = {{"kern", c.table}};
    // A table the reader refuses, such as version 1, does not fail the parse; the pair simply has
    // no kerning.
    EXPECT_EQ(units(parsed(face), 1, 2), c.want) << c.name;
  }
  const std::string prefix = "Unsupported or corrupt font: ";
  // Calling the table reader directly shows the error texts, which parsing the whole font does not
  // pass on.
  EXPECT_EQ(Font::kern_table(kern({}, 1), 0).error(), prefix + "kern version");
  EXPECT_EQ(Font::kern_table(kern({{0x0000, {}}}), 0).error(), prefix + "no horizontal kern pairs");
  Bytes cut = kern({{0x0001, {{1, 2, -50}, {1, 3, -60}}}});
  // One byte less leaves the value of the last pair incomplete.
  cut.resize(cut.size() - 1);
  EXPECT_EQ(Font::kern_table(cut, 0).error(), prefix + "read past the end");
}

// Random sorted pair arrays against a map of the same pairs.
TEST(Kerning, KernPairSearchMatchesAMap) {
  std::mt19937 rng(122);
  for (int round = 0; round < 20; ++round) {
    // The map keeps its keys sorted by left and then right glyph, the order a binary search of the
    // table needs, and holds each pair once, with the last value drawn.
    std::map<std::pair<unsigned, unsigned>, int> pairs;
    const int n = static_cast<int>(rng() % 300);
    for (int i = 0; i < n; ++i) pairs[{rng() % 12, rng() % 12}] = static_cast<int>(rng() % 400) - 200;
    KernSubtable sub;
    for (const auto& [k, v] : pairs) sub.pairs.push_back({k.first, k.second, v});
    TrueType face = letters();
    // Pairs use glyph numbers up to 11, so the font is padded with empty glyphs to have them all.
    face.glyphs.resize(12);
    face.extra = {{"kern", kern({sub})}};
    const Font font = parsed(face);
    for (unsigned l = 0; l < 12; ++l)
      for (unsigned r = 0; r < 12; ++r) {
        const auto it = pairs.find({l, r});
        // All 144 pairs are asked for, so the search is checked on misses as well as hits.
        ASSERT_EQ(units(font, l, r), it == pairs.end() ? 0 : it->second) << round << ": " << l << " " << r;
      }
  }
}

TEST(Kerning, DamagedTablesLeaveAUsableFont) {
  TrueType face = letters();
  Bytes gpos = Gpos{.lookups = {{{av(-80)}}}}.build();
  gpos.resize(20);  // cut inside the script list
  face.extra = {{"GPOS", gpos}, {"kern", kern({{0x0001, {{1, 2, -50}}}})}};
  const Font font = parsed(face);
  // The cut table leaves no lookups behind, which is the condition for falling back to the kern
  // table.
  EXPECT_TRUE(font.gpos_lookups.empty());
  EXPECT_EQ(units(font, 1, 2), -50);  // the kern table takes over
  Bytes k = kern({{0x0001, {{1, 2, -50}}}});
  // Eight bytes hold the table header and only part of the subtable header, so the coverage word
  // is gone.
  k.resize(8);
  face.extra = {{"GPOS", gpos}, {"kern", k}};
  const Font none = parsed(face);
  EXPECT_EQ(units(none, 1, 2), 0);
  // With both tables unreadable a line can still be laid out, just without kerning.
  EXPECT_TRUE(none.layout("AV").has_value());
}

TEST(Kerning, PairSubtableLimit) {
  // Lookup list entries that all name one lookup of 64 pair subtables: 64 entries keep 4096 subtables,
  // 65 entries are too many and drop the whole table.
  for (const unsigned entries : {64u, 65u}) {
    Lookup many;
    for (int k = 0; k < 64; ++k) many.subtables.push_back(av(-1));
    Gpos gpos{.lookups = {many}};
    gpos.features = {{"kern", {}}};
    // The indices differ although they lead to the same lookup, so they are not merged as a
    // repeated index would be.
    for (unsigned i = 0; i < entries; ++i) gpos.features[0].indices.push_back(i);
    TrueType face = letters();
    face.extra = {{"GPOS", gpos.build(std::vector<unsigned>(entries, 0))}};
    const Font font = parsed(face);
    // Each of the 64 lookups adds -1 from its first matching subtable, not -64 from all of its
    // subtables. With 65 entries the count would be 65 * 64 = 4160, and as this font has no kern
    // table the pair falls to 0.
    EXPECT_EQ(units(font, 1, 2), entries == 64 ? -64 : 0) << entries;
  }
}

TEST(Layout, AdvancesAndText) {
  TrueType face = letters();
  face.glyphs.push_back(simple_glyph({{{0, 0}, {10, 0}, {0, 10}}}));  // glyph 5 past the metrics: last advance
  face.cmap_table = cmap({{3, 1,
                           cmap4({{' ', ' ', (0u - ' ') & 0xFFFF, {}},
                                  {'A', 'A', (1u - 'A') & 0xFFFF, {}},
                                  {'V', 'V', (2u - 'V') & 0xFFFF, {}},
                                  {'o', 'o', (4u - 'o') & 0xFFFF, {}},
                                  {0xFFFD, 0xFFFD, (5u - 0xFFFD) & 0xFFFF, {}}})}});
  face.glyphs[0] = Bytes{};
  const Font font = parsed(face);
  EXPECT_TRUE(font.layout("")->empty());
  EXPECT_TRUE(font.layout("  ")->empty());  // the space is glyph 0 here, empty

  // Gives the x of the first point of each contour. Empty glyphs add no entry, so a space shows
  // only in how far it moves the next letter.
  const auto first_x = [&](std::string_view text) {
    auto o = font.layout(text);
    std::vector<double> xs;
    if (!o) ADD_FAILURE() << o.error();
    if (!o) return xs;
    for (const auto& c : *o) xs.push_back(c[0].x);
    return xs;
  };
  // Each triangle starts at its origin; a space advances by glyph 0's 400 units.
  EXPECT_EQ(first_x("AVo"), (std::vector<double>{0.0, 0.5, 1.1}));
  EXPECT_EQ(first_x("A A"), (std::vector<double>{0.0, 0.9}));
  // Invalid UTF-8 becomes U+FFFD (glyph 5, advanced by the last width, 800): a lone byte, a cut sequence.
  EXPECT_EQ(first_x("\xFF"
                    "A"),
            (std::vector<double>{0.0, 0.8}));
  // The two bytes of the cut sequence give one replacement glyph, not two.
  EXPECT_EQ(first_x("A\xE2\x82"), (std::vector<double>{0.0, 0.5}));
  // U+FFFD encoded properly takes the same glyph and width as a replaced byte.
  EXPECT_EQ(first_x("\xEF\xBF\xBD\xEF\xBF\xBD"), (std::vector<double>{0.0, 0.8}));
}

TEST(Layout, TotalPointLimit) {
  // Glyph 2 holds 32 copies of a 1000-point contour: 64,032 points; 65 fit in 4,194,304 points, 66 do not.
  std::vector<Pt> ring;
  // Each on-curve point becomes a segment of two points, plus one start point, so the ring yields
  // 2001 points and 32 copies 64,032. For 65 letters that is 4,162,080, for 66 it is 4,226,112.
  for (int i = 0; i < 1000; ++i) ring.push_back({i, i % 2, true});
  TrueType face = letters();
  face.glyphs = {Bytes{}, simple_glyph({ring}), composite_glyph(std::vector<Component>(32, {1, 0, 0, {}}))};
  // The single advance serves all glyphs, since those past the metrics reuse the last one.
  face.advances = {500};
  face.cmap_table = cmap({{3, 1, cmap4({{'A', 'A', (2u - 'A') & 0xFFFF, {}}})}});
  const Font font = parsed(face);
  auto fits = font.layout(std::string(65, 'A'));
  ASSERT_TRUE(fits) << fits.error();
  // Counting contours shows that no copy was dropped just below the limit.
  EXPECT_EQ(fits->size(), 65u * 32u);
  EXPECT_EQ(font.layout(std::string(66, 'A')).error(), "Text outline too large to lay out");
}

TEST(Layout, GlyphErrorEndsTheLayout) {
  TrueType face = letters();
  // The last flag makes the component attach by matching points instead of by an offset, which the
  // reader refuses. Parsing still succeeds: the error comes up only when the outline of this glyph
  // is asked for.
  face.glyphs[2] = composite_glyph({{1, 0, 0, {}, true, false}});
  const Font font = parsed(face);
  EXPECT_EQ(font.layout("AV").error(), "Unsupported or corrupt font: point-matched composite glyphs");
  // 'A' and 'o' are glyphs 1 and 4, so the bad glyph 2 is not touched.
  EXPECT_TRUE(font.layout("Ao").has_value());
}

}  // namespace
