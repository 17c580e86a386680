// Lab conversions against published sRGB/D65 values and their own round trip; the sRGB curve's ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ombric_core/tokens.hpp"

namespace {

using ombric_core::tokens::Lab;
using ombric_core::tokens::linear_of;
using ombric_core::tokens::Rgba8;
using ombric_core::tokens::srgb_byte;

constexpr double QNAN = std::numeric_limits<double>::quiet_NaN();

// The rows mix alphas of 9, 255 and 0, and the expected Lab values take no account of them, so the
// conversion must ignore alpha.
TEST(Lab, KnownColours) {
  // Reference values of the sRGB primaries and greys under D65 (CIE 1976 L*a*b*).
  struct Case {
    Rgba8 c;
    Lab lab;
    // One tolerance serves L, a and b. The grey row needs the loosest: byte 119 gives an L of
    // about 50.03, because no 8-bit grey lands exactly on 50.
    double tol;
  };
  const std::vector<Case> cases{
      {{255, 255, 255, 9}, {100, 0, 0}, 1e-3},
      {{0, 0, 0, 255}, {0, 0, 0}, 1e-12},
      {{255, 0, 0, 255}, {53.2408, 80.0925, 67.2032}, 1e-2},
      {{0, 255, 0, 255}, {87.7347, -86.1827, 83.1793}, 1e-2},
      {{0, 0, 255, 255}, {32.2970, 79.1875, -107.8602}, 1e-2},
      {{119, 119, 119, 0}, {50.0, 0, 0}, 0.1},
  };
  for (const auto& c : cases) {
    const Lab l = c.c.lab();
    // The casts make a failure print numbers, since an 8-bit channel would stream as a character.
    EXPECT_NEAR(l.l, c.lab.l, c.tol) << int(c.c.r) << " " << int(c.c.g) << " " << int(c.c.b);
    EXPECT_NEAR(l.a, c.lab.a, c.tol) << int(c.c.r) << " " << int(c.c.g) << " " << int(c.c.b);
    EXPECT_NEAR(l.b, c.lab.b, c.tol) << int(c.c.r) << " " << int(c.c.g) << " " << int(c.c.b);
  }
}

TEST(Lab, RoundTripKeepsEveryColour) {
  for (int r = 0; r < 256; r += 5)
    for (int g = 0; g < 256; g += 5)
      for (int b = 0; b < 256; b += 5) {
        // Steps of 5 from 0 to 255 give 52 values a channel, 140608 colours in all. Lab holds no
        // alpha, so it is handed to from_lab separately; r ^ b varies it, for example 255 ^ 5 =
        // 250.
        const Rgba8 c{std::uint8_t(r), std::uint8_t(g), std::uint8_t(b), std::uint8_t(r ^ b)};
        ASSERT_EQ(Rgba8::from_lab(c.lab(), c.a), c) << r << " " << g << " " << b;
      }
  for (int v = 0; v < 256; ++v) {
    const Rgba8 grey{std::uint8_t(v), std::uint8_t(v), std::uint8_t(v), 255};
    ASSERT_EQ(Rgba8::from_lab(grey.lab(), 255), grey) << v;
  }
}

TEST(Lab, OutOfGamutAndBrokenNumbers) {
  // Clamped channel by channel, not desaturated.
  EXPECT_EQ(Rgba8::from_lab({50, 120, 0}, 77), (Rgba8{255, 0, 124, 77}));
  EXPECT_EQ(Rgba8::from_lab({200, 0, 0}, 1), (Rgba8{255, 255, 255, 1}));
  EXPECT_EQ(Rgba8::from_lab({-50, 0, 0}, 1), (Rgba8{0, 0, 0, 1}));
  // A NaN channel counts as 0.
  EXPECT_EQ(Rgba8::from_lab({QNAN, 0, 0}, 3), (Rgba8{0, 0, 0, 3}));
  // L 50 alone would give a mid grey, but a NaN in a spreads through the conversion into all three
  // channels, so the whole colour turns black while alpha stays.
  EXPECT_EQ(Rgba8::from_lab({50, QNAN, 0}, 3), (Rgba8{0, 0, 0, 3}));
  EXPECT_EQ(srgb_byte(QNAN), 0);
  EXPECT_EQ(srgb_byte(std::numeric_limits<double>::infinity()), 255);
  EXPECT_EQ(srgb_byte(-std::numeric_limits<double>::infinity()), 0);
}

TEST(Lab, SrgbCurve) {
  EXPECT_EQ(linear_of(0), 0.0);
  EXPECT_EQ(linear_of(255), 1.0);
  EXPECT_NEAR(linear_of(180), 0.45641103, 1e-8);
  EXPECT_NEAR(linear_of(185), 0.48514995, 1e-8);
  EXPECT_NEAR(linear_of(190), 0.5149177, 1e-7);
  for (int v = 0; v < 256; ++v) {
    EXPECT_EQ(srgb_byte(linear_of(std::uint8_t(v))), v);
    // Byte 0 has no predecessor: v - 1 would wrap to 255.
    if (v > 0) {
      EXPECT_LT(linear_of(std::uint8_t(v - 1)), linear_of(std::uint8_t(v)));
    }
  }
}

}  // namespace
