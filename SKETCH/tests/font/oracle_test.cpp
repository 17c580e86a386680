// Installed Debian fonts against fontTools: character maps, outlines, advances and kerning.
#include <gtest/gtest.h>

#include <cmath>

#include "font/oracle.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using ombric_sketch::font::Contour;
using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;
using ombric_sketch::model::Vec2;

const std::string dejavu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string noto = "/usr/share/fonts/truetype/noto/NotoSans-Regular.ttf";
const std::string ascii_letters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";

struct Loaded {
  Font font;
  font_oracle::Answers answers;
};

Loaded load(const std::string& path, const std::string& letters = "") {
  Loaded l;
  l.answers = font_oracle::ask(path, letters);
  if (!l.answers.error.empty()) {
    ADD_FAILURE() << l.answers.error;
    return l;
  }
  auto font = Font::parse(font_oracle::file_bytes(path), 0);
  if (!font) {
    ADD_FAILURE() << path << ": " << font.error();
    return l;
  }
  l.font = std::move(*font);
  return l;
}

// Whether a contour equals fontTools' contour (font units, 2k + 1 points) up to the choice of its first
// on-curve point, within 1e-12 em.
bool same_contour(const Contour& ours, const std::vector<double>& theirs, double units) {
  const std::size_t n = theirs.size() / 2;
  if (ours.size() != n || n % 2 == 0) return false;
  const std::size_t period = n - 1;
  auto near = [&](Vec2 p, std::size_t k) {
    return std::abs(p.x - theirs[2 * k] / units) <= 1e-12 && std::abs(p.y - theirs[2 * k + 1] / units) <= 1e-12;
  };
  for (std::size_t r = 0; r < period; r += 2) {
    bool all = true;
    for (std::size_t i = 0; i < period && all; ++i) all = near(ours[i], (r + i) % period);
    if (all) return true;
  }
  return false;
}

// Advances through layout: the glyph of each code point followed by "H" moves H by the glyph's advance
// plus the pair's kerning.
void check_advances(const Loaded& l) {
  const auto& a = l.answers;
  const std::uint16_t h = l.font.glyph_index('H');
  const Outline alone = *l.font.outline_at(h, 0);
  ASSERT_FALSE(alone.empty());
  int wrong = 0;
  for (const auto& [code, glyph] : a.cmap) {
    std::string text;
    if (code < 0x80) {
      text += static_cast<char>(code);
    } else if (code < 0x800) {
      text += {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    } else if (code < 0x10000) {
      text += {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
               static_cast<char>(0x80 | (code & 0x3F))};
    } else {
      text += {static_cast<char>(0xF0 | code >> 18), static_cast<char>(0x80 | (code >> 12 & 0x3F)),
               static_cast<char>(0x80 | (code >> 6 & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
    }
    if (code >= 0xD800 && code < 0xE000) continue;  // not scalar values
    text += 'H';
    auto line = l.font.layout(text);
    ASSERT_TRUE(line) << code << ": " << line.error();
    const double shift = (*line)[line->size() - alone.size()][0].x - alone[0][0].x;
    const double want = a.advances.at(glyph) / a.units_per_em + l.font.kerning(static_cast<std::uint16_t>(glyph), h);
    if (std::abs(shift - want) > 1e-12 && ++wrong < 10) ADD_FAILURE() << "U+" << std::hex << code;
  }
  EXPECT_EQ(wrong, 0);
}

// Kerning of every pair of ASCII letters against the GPOS walk of the oracle.
void check_kerning(const Loaded& l) {
  const auto& a = l.answers;
  ASSERT_EQ(a.kern.size(), ascii_letters.size() * ascii_letters.size());
  int kerned = 0;
  for (const auto& [pair, value] : a.kern) {
    EXPECT_DOUBLE_EQ(l.font.kerning(static_cast<std::uint16_t>(pair.first), static_cast<std::uint16_t>(pair.second)),
                     value / a.units_per_em)
        << pair.first << " " << pair.second;
    kerned += value != 0;
  }
  EXPECT_GT(kerned, 100);
}

void check_truetype(const std::string& path) {
  const Loaded l = load(path, ascii_letters);
  const auto& a = l.answers;
  if (!a.error.empty() || l.font.data.empty()) return;
  ASSERT_EQ(l.font.units_per_em, a.units_per_em);
  ASSERT_GT(a.cmap.size(), 1000u);
  int wrong = 0;
  for (const auto& [code, glyph] : a.cmap)
    if (l.font.glyph_index(code) != glyph && ++wrong < 10) ADD_FAILURE() << "U+" << std::hex << code;
  EXPECT_EQ(wrong, 0);

  std::size_t contours_seen = 0;
  for (const auto& [glyph, contours] : a.quadratic) {
    auto o = l.font.outline_at(static_cast<std::uint16_t>(glyph), 0);
    ASSERT_TRUE(o) << glyph << ": " << o.error();
    ASSERT_EQ(o->size(), contours.size()) << "glyph " << glyph;
    for (std::size_t k = 0; k < contours.size(); ++k)
      if (!same_contour((*o)[k], contours[k], a.units_per_em) && ++wrong < 10)
        ADD_FAILURE() << "glyph " << glyph << " contour " << k;
    contours_seen += contours.size();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(contours_seen, 1000u);
  EXPECT_FALSE(l.font.gpos_lookups.empty());
  check_kerning(l);
  check_advances(l);
}

TEST(FontOracle, DejaVuSansTrueType) { check_truetype(dejavu); }
TEST(FontOracle, NotoSansTrueType) { check_truetype(noto); }

}  // namespace
