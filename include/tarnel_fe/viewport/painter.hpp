// The painter the 3D view's overlays and the chrome paint through, its mesh and the viewport's palette: the
// types alone, for headers that take a painter or a palette without the scene painter itself.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <typeinfo>
#include <utility>
#include <vector>

#include "ombric_core/tokens.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"

namespace tarnel_fe::viewport::renderer {

using ombric_core::tokens::Rgba8;
using V2 = std::array<float, 2>;

// A colour before premultiplication, as the palette writes it.
struct Colour {
  std::uint8_t r = 0, g = 0, b = 0, a = 255;
  friend bool operator==(Colour, Colour) = default;
};
// Channels times alpha / 255, rounded.
Rgba8 premultiplied(Colour c);
// Back to straight channels (times 255 / alpha, rounded, at most 255); alpha 0 gives transparent black.
Colour straight(Rgba8 premultiplied);

// The viewport's palette entries; see `palette_of` for their slots in the theme.
struct Palette {
  Colour ink, ink_muted, on_accent, handle_accent, accent_ink, accent_wash, chip_fill, overlay_card, pivot_ring,
      pivot_shadow, mark_ink, mark_halo, hot_rim, hot, picked_tint, lit_tint, canvas, grid_minor, grid_major,
      sketch_backdrop, plane_edge, plane_fill, plane_label, sample_fill, sample_line, axis_x, axis_y, axis_z;
  // The drawing sheet: paper and its ink, the fill of a selected view, the zoom pill and a hovered chip; the
  // window's dividers.
  Colour paper, paper_ink, view_fill, pill, chip_hover, divider;
  // The canvas furniture: faint ink, pop-up and field fills, quiet edges, the mode frame's line, the hover
  // wash and the accent fill.
  Colour ink_faint, popup_fill, field_tint, quiet_edge, frame_line, hover_wash, accent_fill;
  // The view cube's colours, premultiplied as the theme writes them.
  struct CubeColours {
    Rgba8 body, face_base, face_shade, face_label, hover, snap, outline, light_on_colour;
  } cube;
  // One layer of a shadow list: offset, blur, spread and premultiplied colour.
  struct ShadowLayer {
    float dx = 0, dy = 0, blur = 0, spread = 0;
    Rgba8 colour;
  };
  // The view cube's shadow (elevation level 2).
  std::vector<ShadowLayer> cube_shadow;
  // (face, edge) for part kinds 1 to 5, then any other kind.
  std::array<std::pair<Colour, Colour>, 6> feature_colours;
  // The inspector's field widgets: the halo, fill and edge of controls, accents, status colours, the sheen of
  // raised controls and a selected value box.
  Colour field_halo, field_fill, control_edge, accent, accent_tint, focus_ring, error, error_tint, error_edge,
      warning, warning_tint, warning_line, ok, sheen_tint, field_active;
  // The theme palette the entries come from: its elevations and keycap colours.
  const theme::Palette* theme = nullptr;
};

// The palette of the light or the dark theme, until the theme's own record lands.
const Palette& palette_of(bool dark);

using TypeStyle = theme::TypeStyle;

inline constexpr TypeStyle CHIP_VALUE{13, 16, 600, theme::Face::Numeric};
inline constexpr TypeStyle CHIP_NAME{13, 16, 500, theme::Face::Numeric};
inline constexpr TypeStyle SMALL{11, 14, 400, theme::Face::Numeric};
inline constexpr TypeStyle SMALL_MEDIUM{11, 14, 500, theme::Face::Numeric};
inline constexpr TypeStyle PLANE_CHIP{10, 12, 500, theme::Face::Sans};

// One vertex of the painter's mesh: points, the texture coordinate of the white pixel, premultiplied colour.
struct Vertex {
  float x = 0, y = 0;
  float u = 0, v = 0;
  Rgba8 colour;
};

// Vertices and index triples, with the first vertex of each appended piece so a painter can cut the mesh into
// batches its index width can address.
struct Mesh {
  std::vector<Vertex> vertices;
  std::vector<std::uint32_t> indices;
  // (first vertex, first index) of each piece; a piece's indices name only its own vertices.
  std::vector<std::pair<std::uint32_t, std::uint32_t>> pieces;

  void clear();
  // Starts a piece; its indices are counted from the vertex count at this point.
  void begin_piece();
};

// Depth of a type style's font above and below the baseline of a line laid out in it.
struct FontMetrics {
  float ascent = 0;
  float descent = 0;
};

// The GUI toolkit's painter as the overlays need it; colours are premultiplied.
class Painter {
 public:
  virtual ~Painter() = default;
  virtual float pixels_per_point() const = 0;
  // Who measures text: painters with the same key lay a text out alike (layouts are cached by it).
  virtual std::uintptr_t font_key() const { return reinterpret_cast<std::uintptr_t>(&typeid(*this)); }
  // The whole mesh as one shape.
  virtual void mesh(const Mesh& mesh) = 0;
  // Width and height of the text laid out on one line.
  virtual V2 text_size(std::string_view text, const TypeStyle& style) = 0;
  // The text with its top-left corner at (x, y).
  virtual void text(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) = 0;
  // The text turned a quarter turn counter-clockwise (reading upward); (x, y) is where the unturned text's
  // top-left corner lands, so it covers x … x + height and y − width … y.
  virtual void text_up(float x, float y, std::string_view text, const TypeStyle& style, Rgba8 colour) = 0;
  // The baseline lies `ascent` below the top of a laid-out line.
  virtual FontMetrics metrics(const TypeStyle& style) = 0;
  virtual void fill_rect(const layout::Rect& rect, float radius, Rgba8 colour) = 0;
  virtual void stroke_rect(const layout::Rect& rect, float radius, float width, Rgba8 colour) = 0;
  // The palette's n-th shadow list under a rounded rectangle.
  virtual void elevation(const layout::Rect& rect, int level, float radius) = 0;
  virtual void disc(float x, float y, float radius, Rgba8 colour) = 0;
  virtual void ring(float x, float y, float radius, float width, Rgba8 colour) = 0;
  virtual void polyline(std::span<const V2> points, bool closed, float width, Rgba8 colour) = 0;
  virtual void convex(std::span<const V2> points, Rgba8 colour) = 0;
  // A named icon tinted with the colour, the second colour behind cut-outs.
  virtual void icon(std::string_view name, const layout::Rect& rect, Rgba8 colour, Rgba8 background) = 0;
  // The text's glyph quads with every corner moved by `map`, from coordinates relative to the centre of the
  // text laid out on one line. Here: the text unwarped, centred on where the centre maps to.
  virtual void text_mapped(std::string_view text, const TypeStyle& style, Rgba8 colour,
                           const std::function<V2(V2)>& map);
};

}  // namespace tarnel_fe::viewport::renderer
