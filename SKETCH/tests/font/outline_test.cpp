// TrueType glyph outlines: the closed quadratic contour form, composites and their limits.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <random>

#include "font/fixture.hpp"
#include "ombric_sketch/font.hpp"

namespace {

using namespace font_fixture;
using ombric_sketch::font::Contour;
using ombric_sketch::font::Font;
using ombric_sketch::font::Outline;
using ombric_sketch::model::Vec2;

constexpr std::string_view PREFIX = "Unsupported or corrupt font: ";

Font parsed_font(const TrueType& face) {
  auto font = Font::parse(face.build(), 0);
  if (!font) ADD_FAILURE() << font.error();
  return font ? std::move(*font) : Font{};
}

Outline outline(const Font& font, unsigned glyph) {
  auto o = font.outline_at(static_cast<std::uint16_t>(glyph), 0);
  if (!o) ADD_FAILURE() << o.error();
  return o ? std::move(*o) : Outline{};
}

std::string error_of(const Font& font, unsigned glyph) {
  auto o = font.outline_at(static_cast<std::uint16_t>(glyph), 0);
  return o ? "outline" : o.error();
}

// The TrueType reading of a contour, spelled out: consecutive on-curve points get the midpoint as
// control, consecutive off-curve points the midpoint as on-curve point; the result alternates.
std::vector<std::pair<Vec2, bool>> explicit_form(const std::vector<Pt>& pts, double units) {
  std::vector<std::pair<Vec2, bool>> e;
  for (std::size_t i = 0; i < pts.size(); ++i) {
    const Pt& p = pts[i];
    const Pt& q = pts[(i + 1) % pts.size()];
    const Vec2 a{p.x / units, p.y / units};
    const Vec2 b{q.x / units, q.y / units};
    e.push_back({a, p.on});
    if (p.on == q.on) e.push_back({(a + b) * 0.5, !p.on});
  }
  return e;
}

bool near(Vec2 a, Vec2 b) { return std::abs(a.x - b.x) <= 1e-12 && std::abs(a.y - b.y) <= 1e-12; }

// Whether the contour is the explicit form, closed, started at some on-curve point of it.
bool matches(const Contour& c, const std::vector<std::pair<Vec2, bool>>& e) {
  if (c.size() != e.size() + 1 || c.front() != c.back()) return false;
  for (std::size_t r = 0; r < e.size(); ++r) {
    if (!e[r].second) continue;
    bool all = true;
    for (std::size_t i = 0; i < e.size() && all; ++i) all = near(c[i], e[(r + i) % e.size()].first);
    if (all) return true;
  }
  return false;
}

TEST(GlyphOutline, SpecialContours) {
  TrueType face;
  face.glyphs = {
      Bytes{},
      simple_glyph({{{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}}}),                          // square
      simple_glyph({{{0, 0, false}, {100, 0, false}, {100, 100, false}, {0, 100, false}}}),  // all off
      simple_glyph({{{0, 0, false}, {100, 0}, {100, 100}}}),                                 // starts off
      simple_glyph({{{5, 5}}, {{0, 0}, {10, 0}}}),  // one-point contour, then a two-point one
  };
  face.advances.assign(face.glyphs.size(), 500);
  const Font font = parsed_font(face);

  EXPECT_TRUE(outline(font, 0).empty());

  const Outline square = outline(font, 1);
  ASSERT_EQ(square.size(), 1u);
  const Contour want{{0, 0}, {0.5, 0}, {1, 0}, {1, 0.5}, {1, 1}, {0.5, 1}, {0, 1}, {0, 0.5}, {0, 0}};
  EXPECT_EQ(square[0], want);

  const Outline off = outline(font, 2);
  ASSERT_EQ(off.size(), 1u);
  ASSERT_EQ(off[0].size(), 9u);
  EXPECT_EQ(off[0].front(), (Vec2{0.05, 0}));
  EXPECT_EQ(off[0][1], (Vec2{0.1, 0}));
  EXPECT_EQ(off[0].back(), off[0].front());

  const Outline starts_off = outline(font, 3);
  ASSERT_EQ(starts_off.size(), 1u);
  EXPECT_EQ(starts_off[0].front(), (Vec2{0.1, 0}));
  EXPECT_EQ(starts_off[0].size(), 5u);

  const Outline dropped = outline(font, 4);
  ASSERT_EQ(dropped.size(), 1u);
  EXPECT_EQ(dropped[0], (Contour{{0, 0}, {0.005, 0}, {0.01, 0}, {0.005, 0}, {0, 0}}));
}

// Random contours (short, long and repeated coordinates, all on/off mixes) through both loca forms
// and several em sizes against the explicit form.
TEST(GlyphOutline, RandomContoursMatchTheExplicitForm) {
  std::mt19937 rng(57);
  for (int round = 0; round < 60; ++round) {
    std::vector<std::vector<Pt>> contours(1 + rng() % 4);
    for (auto& c : contours) {
      c.resize(2 + rng() % 14);
      Pt prev;
      for (Pt& p : c) {
        const int mode = static_cast<int>(rng() % 4);
        const int span = mode == 0 ? 0 : mode == 1 ? 200 : 3000;
        p.x = prev.x + (span ? static_cast<int>(rng() % (2 * span + 1)) - span : 0);
        p.y = prev.y + (mode == 3 ? 0 : static_cast<int>(rng() % 601) - 300);
        p.on = rng() % 3 != 0 || round % 7 == 0;
        if (round % 11 == 0) p.on = false;
        prev = p;
      }
    }
    TrueType face;
    face.units_per_em = round % 2 ? 1000 : 2048;
    face.long_loca = round % 3 != 0;
    face.glyphs = {Bytes{}, simple_glyph(contours)};
    face.advances = {500, 600};
    const Font font = parsed_font(face);
    const Outline o = outline(font, 1);
    ASSERT_EQ(o.size(), contours.size()) << round;
    for (std::size_t k = 0; k < contours.size(); ++k)
      EXPECT_TRUE(matches(o[k], explicit_form(contours[k], face.units_per_em))) << round << " contour " << k;
  }
}

TEST(GlyphOutline, Errors) {
  TrueType face;
  Bytes bad_ends = simple_glyph({{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}}});
  Writer w{bad_ends};
  w.put16(10, 3);  // first contour ends past the second: the point count is 5 and 3 < 5, but 4 < 4 fails
  w.put16(12, 2);
  Bytes huge = simple_glyph({{{0, 0}, {10, 0}}});
  Writer h{huge};
  h.put16(10, 60000);  // 60001 points: the flags run off the end of the file
  face.glyphs = {Bytes{}, w.b, h.b, composite_glyph({{1, 0, 0, {}, true, false}})};
  face.advances = {500};
  const Font font = parsed_font(face);
  EXPECT_EQ(error_of(font, 1), std::string(PREFIX) + "contour end points");
  EXPECT_EQ(error_of(font, 2), "Unsupported or corrupt font: read past the end");
  EXPECT_EQ(error_of(font, 3), std::string(PREFIX) + "point-matched composite glyphs");
  EXPECT_EQ(error_of(font, 4), std::string(PREFIX) + "glyph index or composite depth");
  EXPECT_EQ(error_of(font, 0xFFFF), std::string(PREFIX) + "glyph index or composite depth");
  EXPECT_EQ(font.outline_at(0, 9).error(), std::string(PREFIX) + "glyph index or composite depth");
}

TEST(GlyphOutline, LargestCoordinateSums) {
  // 65,536 points whose flags overshoot to 65,792, each moving x by +32,767: the running sum passes 2^31.
  Writer w;
  w.i16(1).zeros(8).u16(65535).u16(0);
  // On curve, word x delta, same y: 255 flags, then 256 runs of 256 (the last one overshoots).
  w.u8(0x01 | 0x08 | 0x20).u8(254);
  for (int i = 0; i < 256; ++i) w.u8(0x01 | 0x08 | 0x20).u8(255);
  for (int i = 0; i < 255 + 256 * 256; ++i) w.i16(32767);
  TrueType face;
  face.glyphs = {Bytes{}, w.b};
  EXPECT_EQ(error_of(parsed_font(face), 1), std::string(PREFIX) + "glyph too complex");
}

TEST(GlyphOutline, ContourEndPointsBelowTheirStart) {
  TrueType face;
  Bytes g = simple_glyph({{{0, 0}, {10, 0}, {10, 10}}, {{0, 0}, {10, 0}}});
  Writer w{g};
  w.put16(10, 2);  // ends 2, 1, 4 with three contours declared
  w.put16(12, 1);
  face.glyphs = {Bytes{}, w.b};
  EXPECT_EQ(error_of(parsed_font(face), 1), std::string(PREFIX) + "contour end points");
}

TEST(CompositeGlyph, Transforms) {
  const Bytes square = simple_glyph({{{200, 200}, {400, 200}, {400, 500}, {200, 500}}});
  const struct {
    Component c;
    double a, b, cc, d;
  } cases[] = {
      {{1, 100, 0, {8192}}, 0.5, 0, 0, 0.5},
      {{1, -30, -20, {}, false}, 1, 0, 0, 1},
      {{1, 0, 70, {-16384, 8192}}, -1, 0, 0, 0.5},
      {{1, 250, -300, {16384, 4096, -8192, 12288}}, 1, 0.25, -0.5, 0.75},
  };
  for (const auto& k : cases) {
    TrueType face;
    face.glyphs = {Bytes{}, square, composite_glyph({k.c, {1, 0, 0, {}}})};
    const Font font = parsed_font(face);
    const Outline part = outline(font, 1);
    const Outline whole = outline(font, 2);
    ASSERT_EQ(whole.size(), 2u);
    EXPECT_EQ(whole[1], part[0]);
    ASSERT_EQ(whole[0].size(), part[0].size());
    const double dx = k.c.dx / 1000.0, dy = k.c.dy / 1000.0;
    for (std::size_t i = 0; i < part[0].size(); ++i) {
      const Vec2 p = part[0][i];
      EXPECT_TRUE(near(whole[0][i], {dx + k.a * p.x + k.cc * p.y, dy + k.b * p.x + k.d * p.y})) << i;
    }
  }
  // The example of a half-size component moved 100 units right.
  TrueType face;
  face.glyphs = {Bytes{}, square, composite_glyph({{1, 100, 0, {8192}}})};
  EXPECT_EQ(outline(parsed_font(face), 2)[0][0], (Vec2{0.2, 0.1}));
}

TEST(CompositeGlyph, NestingDepth) {
  // Glyph 1 is a square; glyph k + 1 holds glyph k moved one unit right.
  TrueType face;
  face.glyphs = {Bytes{}, simple_glyph({{{0, 0}, {10, 0}, {10, 10}}})};
  for (unsigned k = 1; k <= 9; ++k) face.glyphs.push_back(composite_glyph({{k, 1, 0, {}}}));
  const Font font = parsed_font(face);
  const Outline eight = outline(font, 9);
  ASSERT_EQ(eight.size(), 1u);
  EXPECT_DOUBLE_EQ(eight[0][0].x, 0.008);
  EXPECT_EQ(error_of(font, 10), std::string(PREFIX) + "glyph index or composite depth");
}

TEST(CompositeGlyph, WorkLimits) {
  // Glyph 1 is empty; glyph k + 1 (k = 1..3) holds 1000 copies of glyph k, so glyph 4 would visit 10^9.
  TrueType face;
  face.glyphs = {Bytes{}, Bytes{}};
  for (unsigned k = 1; k <= 3; ++k) face.glyphs.push_back(composite_glyph(std::vector<Component>(1000, {k, 0, 0, {}})));
  // 4096 and 4097 component visits.
  face.glyphs.push_back(composite_glyph(std::vector<Component>(4096, {1, 0, 0, {}})));
  face.glyphs.push_back(composite_glyph(std::vector<Component>(4097, {1, 0, 0, {}})));
  // Copies of a contour of 1000 points (2001 points each): 32 fit in 65,536 points, 33 do not.
  std::vector<Pt> ring;
  for (int i = 0; i < 1000; ++i) ring.push_back({i, i % 2, true});
  face.glyphs.push_back(simple_glyph({ring}));
  face.glyphs.push_back(composite_glyph(std::vector<Component>(32, {7, 0, 0, {}})));
  face.glyphs.push_back(composite_glyph(std::vector<Component>(33, {7, 0, 0, {}})));
  const Font font = parsed_font(face);
  const std::string too_complex = std::string(PREFIX) + "glyph too complex";
  EXPECT_TRUE(outline(font, 2).empty());
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(error_of(font, 3), too_complex);
  EXPECT_EQ(error_of(font, 4), too_complex);
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_TRUE(outline(font, 5).empty());
  EXPECT_EQ(error_of(font, 6), too_complex);
  EXPECT_EQ(outline(font, 8).size(), 32u);
  EXPECT_EQ(error_of(font, 9), too_complex);
}

}  // namespace
