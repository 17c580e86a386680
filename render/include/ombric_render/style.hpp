// The viewport's two colour schemes and what the renderer derives from them: the view palette and one style
// per highlight role. Every colour handed to the GPU is linear RGB with straight alpha.
#pragma once

#include <array>
#include <cstdint>

#include "ombric_core/tokens.hpp"

namespace ombric_render {

// Linear RGB and straight alpha, as the GPU reads it.
using Rgbaf = std::array<float, 4>;

// One colour scheme: sRGB-encoded bytes with straight alpha.
struct Scheme {
  using C = ombric_core::tokens::Rgba8;
  C surface;
  C ghost_fill;
  C preview_halo;
  C edge;
  C reference;
  C highlight_shadow;
  C highlight;
  C select_fill;
  C hover_fill;
  C xray_warm;
  C xray_warm_faint;
  C xray_cool;
  C preview_fill;
  C preview_line;
  C reference_fill;
};

extern const Scheme LIGHT;
extern const Scheme DARK;

// Linear colour of a scheme byte colour; alpha divided by 255, not converted.
Rgbaf linear(ombric_core::tokens::Rgba8 c);

// The eight view colours: 0 background, 1 edges, 2 and 3 reference (and first overlay) faces and edges,
// 4 and 5 second overlay faces and edges, 6 ghost face, 7 ghost edge.
struct ViewPalette {
  std::array<Rgbaf, 8> entries{};

  static ViewPalette canon(const Scheme& scheme);
  friend bool operator==(const ViewPalette&, const ViewPalette&) = default;
};

// Highlight roles: 0 hover, 1 selection, 2-4 x-ray, 5 preview (added material), 6 removed material.
inline constexpr std::size_t ROLE_COUNT = 7;

struct RoleStyle {
  // Tint of the role's faces (mixed in by its alpha); the flat colour of preview faces.
  Rgbaf fill{};
  // The outline's inner tone; the colour of preview edges.
  Rgbaf rail{};
  // The outline's outer tone; alpha 0 makes the outline one-toned.
  Rgbaf rail_outer{};
  // (on, off) in pixels at pixel scale 1 along x-ray silhouettes; (0, 0) is solid.
  std::array<float, 2> dash{};

  // A role above 5 gives the style of role 6.
  static RoleStyle canon(std::uint8_t role, const Scheme& scheme);
  friend bool operator==(const RoleStyle&, const RoleStyle&) = default;
};

}  // namespace ombric_render
