// The system's 8-bit sRGB colour with straight alpha, its conversions to and from CIE L*a*b* (D65), and the
// sRGB curve shared by everything that hands colours to the GPU.
#pragma once

#include <cstdint>

namespace ombric_core::tokens {

// CIE 1976 L*a*b* with the D65 reference white.
struct Lab {
  double l = 0.0;
  double a = 0.0;
  double b = 0.0;
};

// Channels in byte order red, green, blue, alpha; the colour channels are sRGB-encoded.
struct Rgba8 {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  // Alpha is ignored.
  Lab lab() const;
  // The nearest colour with that alpha; out-of-gamut channels are clamped one by one, NaN counts as 0.
  static Rgba8 from_lab(Lab lab, std::uint8_t alpha);

  friend bool operator==(Rgba8, Rgba8) = default;
};

// Linear value of an sRGB byte (the sRGB decoding curve).
double linear_of(std::uint8_t v);
// sRGB byte of a linear value: clamped to [0, 1] (NaN counts as 0), encoded, rounded half away from zero.
std::uint8_t srgb_byte(double linear);

}  // namespace ombric_core::tokens
