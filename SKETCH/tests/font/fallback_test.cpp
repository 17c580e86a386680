// The built-in font against fontTools reading the committed file: the code points it must map, the
// compiled-in bytes, kerning, the Noto symbols at the face's em, and one font for concurrent first calls.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <latch>
#include <map>
#include <thread>
#include <utility>
#include <vector>

#include "font/oracle.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using ombric_sketch::font::fallback;
using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;

// Font file on disk that the built-in font is held against. Its raw bytes must equal the
// compiled-in data, and the oracle's answers about it supply the expected glyph ids, advances and
// kerning.
const std::string committed = std::string(OMBRIC_SOURCE_DIR) + "/assets/fonts/Inter-Subset.ttf";

// The code points the built-in font must map, as ranges.
std::vector<std::uint32_t> required() {
  // Both ends of a range are included. The ranges must stay ascending and disjoint, because the
  // expanded list is later compared element by element with the mapped code points. U+00AD is left
  // out on purpose of the split between 0xAC and 0xAE, so mapping it would fail the test.
  const std::pair<std::uint32_t, std::uint32_t> ranges[] = {
      {0x20, 0x7E},     {0xA0, 0xAC},     {0xAE, 0xFF},     {0x131, 0x131},   {0x152, 0x153},   {0x160, 0x161},
      {0x178, 0x178},   {0x17D, 0x17E},   {0x192, 0x192},   {0x2C6, 0x2C6},   {0x2DA, 0x2DA},   {0x2DC, 0x2DC},
      {0x394, 0x394},   {0x3A9, 0x3A9},   {0x3BA, 0x3BA},   {0x3BC, 0x3BC},   {0x3C0, 0x3C0},   {0x2013, 0x2014},
      {0x2018, 0x201A}, {0x201C, 0x201E}, {0x2022, 0x2022}, {0x2026, 0x2026}, {0x2030, 0x2030}, {0x2032, 0x2033},
      {0x20AC, 0x20AC}, {0x2122, 0x2122}, {0x2190, 0x2194}, {0x21A7, 0x21A7}, {0x21BB, 0x21BB}, {0x21C9, 0x21C9},
      {0x21E7, 0x21E7}, {0x21F9, 0x21F9}, {0x2205, 0x2205}, {0x2208, 0x2208}, {0x2211, 0x2212}, {0x221A, 0x221A},
      {0x221E, 0x221E}, {0x2225, 0x2225}, {0x222A, 0x222A}, {0x2248, 0x2248}, {0x2260, 0x2260}, {0x2264, 0x2265},
      {0x229A, 0x229A}, {0x22A5, 0x22A5}, {0x22EF, 0x22EF}, {0x2300, 0x2300}, {0x2303, 0x2303}, {0x2312, 0x2312},
      {0x2318, 0x2318}, {0x2325, 0x2325}, {0x232B, 0x232B}, {0x2334, 0x2335}, {0x23CE, 0x23CE}, {0x23F4, 0x23F7},
      {0x253C, 0x253C}, {0x258F, 0x258F}, {0x25A3, 0x25A3}, {0x25B2, 0x25B2}, {0x25B6, 0x25B6}, {0x25B8, 0x25B8},
      {0x25BC, 0x25BC}, {0x25BE, 0x25BE}, {0x25C0, 0x25C0}, {0x25C6, 0x25C6}, {0x25CB, 0x25CB}, {0x25CE, 0x25CF},
      {0x25E0, 0x25E0}, {0x2693, 0x2693}, {0x26A0, 0x26A0}, {0x2713, 0x2713},
  };
  std::vector<std::uint32_t> out;
  // {0x2190, 0x2194} expands to five entries; a single code point is written with equal ends.
  for (const auto& [lo, hi] : ranges)
    for (std::uint32_t c = lo; c <= hi; ++c) out.push_back(c);
  return out;
}

// Smallest and largest x and y of an outline, in ems.
std::array<double, 4> box(const Outline& outline) {
  // The order is min x, min y, max x, max y. Starting from inverted infinities lets the first
  // point set all four values; an outline without points returns the infinities unchanged.
  std::array<double, 4> b{INFINITY, INFINITY, -INFINITY, -INFINITY};
  // The stored points are used as they are, with no curve evaluated, so two boxes compare well
  // only when both outlines have the same point structure.
  for (const auto& contour : outline)
    for (const auto& p : contour) b = {std::min(b[0], p.x), std::min(b[1], p.y), std::max(b[2], p.x), std::max(b[3], p.y)};
  return b;
}

TEST(BuiltInFont, IsTheCommittedFileAndMapsEveryRequiredCodePoint) {
  const Font& font = fallback();
  // Byte equality ties the embedded copy to the file, so replacing one without the other fails
  // here.
  EXPECT_EQ(font.data, font_oracle::file_bytes(committed));
  EXPECT_EQ(font.units_per_em, 2048.0);
  EXPECT_FALSE(font.cff);
  EXPECT_TRUE(font.outline_at(0, 0)->empty()) << ".notdef has no outline";

  const auto wanted = required();
  // Pins the size of the expanded list, so an accidental edit to the ranges shows up before the
  // font is judged by them.
  ASSERT_EQ(wanted.size(), 277u);
  const auto answers = font_oracle::ask(committed);
  ASSERT_TRUE(answers.error.empty()) << answers.error;
  std::vector<std::uint32_t> mapped;
  for (const auto& [code, glyph] : answers.cmap) {
    mapped.push_back(code);
    EXPECT_EQ(font.glyph_index(code), glyph) << std::hex << code;
  }
  // Vector equality works in both directions: a code point missing from the font fails, and so
  // does an extra one.
  EXPECT_EQ(mapped, wanted) << "exactly the required code points";
  for (const std::uint32_t code : wanted) {
    const std::uint16_t g = font.glyph_index(code);
    EXPECT_NE(g, 0) << std::hex << code;
    const auto outline = font.outline_at(g, 0);
    ASSERT_TRUE(outline) << std::hex << code << ": " << outline.error();
    // Space and no-break space must map to a real glyph that has no contours; a blank outline for
    // another code point means a lost glyph.
    const bool blank = code == 0x20 || code == 0xA0;
    EXPECT_EQ(outline->empty(), blank) << std::hex << code;
  }
  // U+4E00 lies outside the ranges, so the lookup must fall back to glyph 0.
  EXPECT_EQ(font.glyph_index(0x4E00), 0);
}

TEST(BuiltInFont, KerningIsWhatFontToolsReads) {
  // Sixteen characters, which gives 16 * 16 = 256 ordered pairs, each character with itself
  // included.
  const std::string letters = "AVTWYLPFoaeyvw.,";
  const auto answers = font_oracle::ask(committed, letters);
  ASSERT_TRUE(answers.error.empty()) << answers.error;
  const Font& font = fallback();
  int kerned = 0;
  for (const auto& [pair, units] : answers.kern) {
    const auto [left, right] = pair;
    // kerning() answers in ems. Scaling by 2048, a power of two, adds no rounding in binary
    // floating point, so exact equality with the whole font units is possible.
    EXPECT_EQ(font.kerning(static_cast<std::uint16_t>(left), static_cast<std::uint16_t>(right)) * 2048, units)
        << left << " " << right;
    // The comparison adds 1 for a nonzero pair, so this counts pairs and does not sum their units.
    kerned += units != 0;
  }
  EXPECT_EQ(answers.kern.size(), letters.size() * letters.size());
  // Without this, a font and an oracle that both reported only zeros would pass the loop above.
  EXPECT_GT(kerned, 20);
  // Keyed by (left, right) glyph ids for the lookups below; at() throws if a pair is absent, where
  // operator[] would quietly yield 0.
  const std::map<std::pair<unsigned, unsigned>, int> kern(answers.kern.begin(), answers.kern.end());
  EXPECT_LT(kern.at({font.glyph_index('A'), font.glyph_index('V')}), 0);

  // Through the layout: V starts at A's advance plus the pair's kerning.
  const auto line = font.layout("AV"), v = font.layout("V");
  ASSERT_TRUE(line && v);
  // Compares the first point of the line's last contour with the first point of V's first contour.
  // They are the same point of the glyph only while V is drawn as a single contour.
  const double shift = (*line).back()[0].x - (*v).front()[0].x;
  const double want = (answers.advances.at(font.glyph_index('A')) + kern.at({font.glyph_index('A'), font.glyph_index('V')})) / 2048.0;
  EXPECT_NEAR(shift, want, 1e-15);
}

TEST(BuiltInFont, NotoSymbolsAreScaledToTheEm) {
  // Each symbol's box and advance are the source glyph's (1000 units an em) at 2048 units, within the
  // rounding of the scaled coordinates.
  const std::pair<const char*, std::u32string> sources[] = {
      {"NotoSansMath-Regular.ttf", U"\u21A7\u21C9\u21F9\u2208\u2225\u222A\u229A\u22A5\u22EF"},
      {"NotoSansSymbols-Regular.ttf", U"\u2300\u2312\u2334\u2335\u2693"},
      {"NotoSansSymbols2-Regular.ttf", U"\u23F4\u23F5\u23F6\u23F7\u25A3\u25B8\u25BE\u25CE\u25E0"},
      {"NotoSansMono-Regular.ttf", U"\u253C\u258F"},
  };
  const Font& font = fallback();
  const auto here = font_oracle::ask(committed);
  ASSERT_TRUE(here.error.empty()) << here.error;
  std::size_t checked = 0;
  for (const auto& [file, symbols] : sources) {
    // The source fonts are read from the system's font directory, so the Noto files have to be
    // installed there for the test to pass.
    const std::string path = std::string("/usr/share/fonts/truetype/noto/") + file;
    const auto source = Font::parse(font_oracle::file_bytes(path), 0);
    ASSERT_TRUE(source) << path << ": " << source.error();
    const auto answers = font_oracle::ask(path);
    ASSERT_TRUE(answers.error.empty()) << answers.error;
    // The factor 2.048 used for the advances below is 2048 / 1000 and holds only for this em size.
    ASSERT_EQ(source->units_per_em, 1000.0);
    for (const char32_t c : symbols) {
      const auto ours = font.outline_at(font.glyph_index(c), 0), theirs = source->outline_at(source->glyph_index(c), 0);
      ASSERT_TRUE(ours && theirs) << file << " " << std::hex << static_cast<std::uint32_t>(c);
      const auto a = box(*ours), b = box(*theirs);
      // Rounding a scaled coordinate to a whole unit moves it by at most half a unit: 333 source
      // units become 681.984, stored as 682.
      for (std::size_t k = 0; k < 4; ++k)
        EXPECT_NEAR(a[k] * 2048, b[k] * 2048, 0.5) << file << " " << std::hex << static_cast<std::uint32_t>(c) << " " << k;
      // Advances are whole units, so the expected value is rounded as well: 600 becomes 1228.8,
      // then 1229.
      EXPECT_EQ(here.advances.at(font.glyph_index(c)),
                std::lround(answers.advances.at(source->glyph_index(c)) * 2.048));
      ++checked;
    }
  }
  // 9 + 5 + 9 + 2 symbols; the count proves that no list was cut short.
  EXPECT_EQ(checked, 25u);
}

TEST(BuiltInFont, ConcurrentFirstCallsShareOneFont) {
  constexpr int THREADS = 8;
  // Holds each thread until all eight have arrived, so that the calls to fallback() overlap as
  // closely as possible.
  std::latch start(THREADS);
  // Sized before the threads start: each one writes only its own slot, so no lock is needed and
  // the vector does not reallocate under them.
  std::vector<const Font*> seen(THREADS);
  std::vector<std::thread> threads;
  for (int i = 0; i < THREADS; ++i)
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &fallback();
    });
  // Joining first makes the threads' writes visible here and ends their use of the captured
  // locals.
  for (auto& t : threads) t.join();
  for (const Font* f : seen) EXPECT_EQ(f, &fallback());
  EXPECT_GT(fallback().glyph_count, 277);
}

}  // namespace
