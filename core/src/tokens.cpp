// sRGB ↔ linear ↔ XYZ (D65) ↔ L*a*b*.
#include "ombric_core/tokens.hpp"

#include <algorithm>
#include <cmath>

namespace ombric_core::tokens {
namespace {

// D65 reference white.
constexpr double XN = 0.95047;
// Y of the white point is 1, so the code uses y undivided.
constexpr double ZN = 1.08883;
// CIE constants: ε = 216/24389 and κ = 24389/27, kept as the quotients.
constexpr double EPSILON = 216.0 / 24389.0;
constexpr double KAPPA = 24389.0 / 27.0;
// sRGB curve: decoding threshold on the encoded value, encoding threshold on the linear one.
constexpr double DECODE_KNEE = 0.04045;
// This is 0.04045 / 12.92, so both directions switch branch at the same colour.
constexpr double ENCODE_KNEE = 0.0031308049535603713;

// The branches meet at the threshold: the cube root of EPSILON is 6/29, and KAPPA * EPSILON is 8,
// giving 24/116, the same value.
double f(double t) { return t > EPSILON ? std::cbrt(t) : (KAPPA * t + 16.0) / 116.0; }

double f_inv(double v) {
  // Testing the cube against EPSILON equals testing v against 6/29, so the branch mirrors the one
  // in f.
  const double cube = v * v * v;
  return cube > EPSILON ? cube : (116.0 * v - 16.0) / KAPPA;
}

}  // namespace

double linear_of(std::uint8_t v) {
  const double s = v / 255.0;
  return s <= DECODE_KNEE ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

std::uint8_t srgb_byte(double linear) {
  // NaN would pass through clamp, and converting it to an integer is undefined, so it becomes
  // black.
  const double c = std::isnan(linear) ? 0.0 : std::clamp(linear, 0.0, 1.0);
  const double s = c <= ENCODE_KNEE ? 12.92 * c : 1.055 * std::pow(c, 1.0 / 2.4) - 0.055;
  return static_cast<std::uint8_t>(std::min(std::round(s * 255.0), 255.0));
}

Lab Rgba8::lab() const {
  const double lr = linear_of(r), lg = linear_of(g), lb = linear_of(b);
  const double x = 0.4124564 * lr + 0.3575761 * lg + 0.1804375 * lb;
  const double y = 0.2126729 * lr + 0.7151522 * lg + 0.072175 * lb;
  const double z = 0.0193339 * lr + 0.119192 * lg + 0.9503041 * lb;
  const double fy = f(y);
  return {116.0 * fy - 16.0, 500.0 * (f(x / XN) - fy), 200.0 * (fy - f(z / ZN))};
}

Rgba8 Rgba8::from_lab(Lab lab, std::uint8_t alpha) {
  const double fy = (lab.l + 16.0) / 116.0;
  const double fx = fy + lab.a / 500.0;
  const double fz = fy - lab.b / 200.0;
  const double x = XN * f_inv(fx), y = f_inv(fy), z = ZN * f_inv(fz);
  const double lr = 3.2404542 * x - 1.5371385 * y - 0.4985314 * z;
  const double lg = -0.969266 * x + 1.8760108 * y + 0.041556 * z;
  const double lb = 0.0556434 * x - 0.2040259 * y + 1.0572252 * z;
  // Colours outside sRGB are clipped channel by channel, so converting back with lab() may give a
  // different Lab value.
  return {srgb_byte(lr), srgb_byte(lg), srgb_byte(lb), alpha};
}

}  // namespace ombric_core::tokens
