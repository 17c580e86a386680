// The named vector icons: strokes and fills on a 24 × 24 grid (y down), found by name, glyph or word, tinted
// and optionally badged when painted.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/theme.hpp"
#include "tarnel_fe/viewport/painter.hpp"

namespace tarnel_fe::icons {

using Rgba8 = theme::Rgba8;
using V2 = viewport::renderer::V2;

enum class PaintKind : std::uint8_t { Tint = 0, KnockOut = 1, Palette = 2 };

struct Paint {
  PaintKind kind = PaintKind::Tint;
  std::uint8_t slot = 0;
  float opacity = 1;
};

enum class ItemKind : std::uint8_t { Stroke = 0, Fill = 1 };

// One stroke or fill, in grid units.
struct DrawItem {
  ItemKind kind = ItemKind::Stroke;
  // Bit 0 a round cap at the first point, bit 1 at the last.
  std::uint8_t caps = 0;
  bool closed = false;
  float width = 2;
  std::span<const float> dashes;
  Paint paint;
  std::span<const V2> points;
  // Index triples of a fill that is not convex; empty otherwise.
  std::span<const std::uint16_t> triangles;
};

struct IconRow {
  std::string_view name;
  std::string_view label;
  std::span<const DrawItem> drawing;
};

// All rows, sorted by name bytewise.
std::span<const IconRow> table();
// The glyph and word aliases, in their search order.
std::span<const std::pair<std::string_view, std::string_view>> glyph_aliases();
std::span<const std::pair<std::string_view, std::string_view>> word_aliases();

// The row of a name, glyph or word; none when it is in no table.
std::optional<IconRow> glyph(std::string_view name);

// Marks drawn over an icon.
enum class Mark : std::uint8_t { Error = 0, Warning = 1, Slash = 2, Dimmed = 3, None = 4 };

// The placement and colours of one painting.
struct Pen {
  viewport::renderer::Painter& painter;
  const theme::Palette& palette;
  std::optional<Rgba8> backing;
  V2 origin{0, 0};
  // Points per grid unit.
  float unit = 1;
  Rgba8 tint;

  // Paints one drawing.
  void glyph(std::span<const DrawItem> drawing) const;
};

// What a caller asks to paint: a name (or alias), an optional badge word, a mark.
struct Icon {
  std::string_view name;
  std::optional<std::string_view> badge{};
  Mark mark = Mark::None;

  // Paints into the square centred in the rectangle; false (and nothing painted) when the name is unknown.
  bool paint(viewport::renderer::Painter& painter, const layout::Rect& rect, Rgba8 tint, std::optional<Rgba8> backing,
             const theme::Palette& palette) const;
};

// A filled polygon with its triangles as a mesh with a soft rim `feather` wide: inner vertices half the
// feather inside (in the colour), outer ones half outside (transparent), two triangles per edge.
viewport::renderer::Mesh feathered_mesh(std::span<const V2> points, std::span<const std::uint16_t> triangles,
                                        Rgba8 colour, float feather);
// The same appended to a mesh as one piece.
void append_feathered(std::span<const V2> points, std::span<const std::uint16_t> triangles, Rgba8 colour,
                      float feather, viewport::renderer::Mesh& out);

}  // namespace tarnel_fe::icons
