// Schemes, the view palette and role styles against the sRGB formula computed here.
#include <gtest/gtest.h>

#include <cmath>

#include "ombric_core/tokens.hpp"
#include "ombric_render/style.hpp"

namespace ombric_render {
namespace {

using ombric_core::tokens::Rgba8;

// Expected colours are written as sRGB bytes, turned into linear values by a formula kept apart
// from the library's, and compared with the float entries of each palette and style. Alpha never
// goes through that formula: it is a plain fraction in every comparison. Colours that the palette
// derives by mixing bytes are checked the other way round, encoded back to bytes and compared
// exactly.
double decode(int byte) {
  const double s = byte / 255.0;
  // The curve is straight near black: byte 10 is 0.0392 and divides to about 0.0030, while byte 11
  // is 0.0431 and takes the power branch.
  return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

// The alpha byte in `bytes` is ignored; `alpha` alone is compared, so palette rows can write 0
// there and pass 0.4.
void expect_linear(const Rgbaf& got, Rgba8 bytes, double alpha, const char* what) {
  SCOPED_TRACE(what);
  EXPECT_NEAR(got[0], decode(bytes.r), 1e-7);
  EXPECT_NEAR(got[1], decode(bytes.g), 1e-7);
  EXPECT_NEAR(got[2], decode(bytes.b), 1e-7);
  EXPECT_NEAR(got[3], alpha, 1e-7);
}

TEST(Palette, LightAndDarkEntries) {
  const ViewPalette light = ViewPalette::canon(LIGHT);
  const std::array<float, 4> bg{0.8962694f, 0.9046612f, 0.9215819f, 1.0f};
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(light.entries[0][i], bg[i], 2e-7) << i;
  expect_linear(light.entries[1], {68, 71, 73, 255}, 1.0, "edge");
  expect_linear(light.entries[2], {226, 229, 233, 0}, 0.4, "reference faces");
  expect_linear(light.entries[3], {115, 125, 138, 0}, 0.6, "reference edges");
  // Both alphas of the second overlay are 0.35 of the first's: 0.4 × 0.35 = 0.14 for faces and 0.6
  // × 0.35 = 0.21 for edges.
  expect_linear(light.entries[4], {226, 229, 233, 0}, 0.14, "second overlay faces");
  expect_linear(light.entries[5], {115, 125, 138, 0}, 0.21, "second overlay edges");
  expect_linear(light.entries[6], {226, 229, 233, 0}, 1.0, "ghost");

  // The ghost edge is a byte mix of reference and surface, then decoded: read it back as bytes.
  const auto bytes = [](const Rgbaf& c) {
    using ombric_core::tokens::srgb_byte;
    // Alpha is linear already, so it is only scaled and rounded; encoding it like a colour would
    // change partial values.
    return Rgba8{srgb_byte(c[0]), srgb_byte(c[1]), srgb_byte(c[2]), static_cast<std::uint8_t>(std::lround(c[3] * 255))};
  };
  // In red, reference edge 115 and background 243 mix to (115 + 243) / 2 = 179. Averaging the
  // linear values instead would give a brighter byte.
  EXPECT_EQ(bytes(light.entries[7]), (Rgba8{179, 184, 192, 255}));
  const ViewPalette dark = ViewPalette::canon(DARK);
  EXPECT_EQ(bytes(dark.entries[7]), (Rgba8{92, 99, 109, 255}));
  EXPECT_EQ(bytes(dark.entries[0]), (Rgba8{30, 33, 38, 255}));
  EXPECT_NE(light, dark);
}

TEST(RoleStyles, CanonicalStylesPerRole) {
  struct Case {
    std::uint8_t role;
    Rgba8 fill, rail, outer;  // alpha byte 0 with zero colour: none
    std::array<float, 2> dash;
  };
  const Rgba8 none{0, 0, 0, 0};
  const Case cases[] = {
      {0, {255, 191, 46, 38}, {255, 194, 51, 255}, {61, 42, 0, 255}, {0, 0}},
      {1, {255, 191, 46, 115}, {255, 194, 51, 255}, {61, 42, 0, 255}, {0, 0}},
      {2, none, {201, 58, 12, 255}, none, {6, 4}},
      {3, none, {201, 58, 12, 128}, none, {6, 4}},
      {4, none, {6, 87, 74, 255}, none, {4, 3}},
      {5, {11, 122, 104, 140}, {6, 87, 74, 255}, {255, 255, 255, 255}, {0, 0}},
      {6, {68, 71, 73, 255}, {68, 71, 73, 255}, none, {4, 3}},
      // Anything above 5 is removed material.
      {7, {68, 71, 73, 255}, {68, 71, 73, 255}, none, {4, 3}},
      {255, {68, 71, 73, 255}, {68, 71, 73, 255}, none, {4, 3}},
  };
  for (const Case& c : cases) {
    // The cast prints the role as a number; a std::uint8_t would be streamed as a character.
    SCOPED_TRACE(int(c.role));
    const RoleStyle s = RoleStyle::canon(c.role, LIGHT);
    expect_linear(s.fill, c.fill, c.fill.a / 255.0, "fill");
    expect_linear(s.rail, c.rail, c.rail.a / 255.0, "rail");
    expect_linear(s.rail_outer, c.outer, c.outer.a / 255.0, "rail_outer");
    EXPECT_EQ(s.dash, c.dash);
  }
  // Byte 128 over 255 is about 0.50196, so a style that stored a plain 0.5 would fail.
  EXPECT_FLOAT_EQ(RoleStyle::canon(3, LIGHT).rail[3], 128.0f / 255.0f);
  // Dark x-ray and preview lines differ; the highlight tones are shared.
  EXPECT_NE(RoleStyle::canon(4, DARK), RoleStyle::canon(4, LIGHT));
  EXPECT_EQ(RoleStyle::canon(1, DARK), RoleStyle::canon(1, LIGHT));
  expect_linear(RoleStyle::canon(5, DARK).rail_outer, {22, 25, 30, 255}, 1.0, "dark halo");
}

}  // namespace
}  // namespace ombric_render
