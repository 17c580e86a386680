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

void check_truetype(const std::string& path) {
  const Loaded l = load(path);
  const auto& a = l.answers;
  if (!a.error.empty() || l.font.data.empty()) return;
  ASSERT_EQ(l.font.units_per_em, a.units_per_em);
  ASSERT_GT(a.cmap.size(), 1000u);
  int wrong = 0;
  for (const auto& [code, glyph] : a.cmap)
    if (l.font.glyph_index(code) != glyph && ++wrong < 10) ADD_FAILURE() << "U+" << std::hex << code;
  EXPECT_EQ(wrong, 0);

  std::size_t composites_seen = 0;
  for (const auto& [glyph, contours] : a.quadratic) {
    auto o = l.font.outline_at(static_cast<std::uint16_t>(glyph), 0);
    ASSERT_TRUE(o) << glyph << ": " << o.error();
    ASSERT_EQ(o->size(), contours.size()) << "glyph " << glyph;
    for (std::size_t k = 0; k < contours.size(); ++k)
      if (!same_contour((*o)[k], contours[k], a.units_per_em) && ++wrong < 10)
        ADD_FAILURE() << "glyph " << glyph << " contour " << k;
    composites_seen += contours.size();
  }
  EXPECT_EQ(wrong, 0);
  EXPECT_GT(composites_seen, 1000u);
}

TEST(FontOracle, DejaVuSansTrueType) { check_truetype(dejavu); }
TEST(FontOracle, NotoSansTrueType) { check_truetype(noto); }

}  // namespace
