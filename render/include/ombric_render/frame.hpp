// What a frame highlights: per role, the vertex spans of the uploaded items it lights.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace ombric_render {

// Vertices [first, end) of item `item`'s face or edge buffer.
struct ItemSpan {
  std::uint64_t item = 0;
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  friend bool operator==(const ItemSpan&, const ItemSpan&) = default;
};

struct RoleSpans {
  // Face spans to tint, fill and outline.
  std::vector<ItemSpan> faces;
  // Edge spans to outline.
  std::vector<ItemSpan> edges;
  // Edge spans drawn as picked edges with a band.
  std::vector<ItemSpan> bands;
};

// A role number (0 hover, 1 selection, 2-6 x-ray) and what it lights; later entries are drawn over earlier ones.
using RoleEntry = std::pair<std::uint8_t, RoleSpans>;

// A pixel rectangle, origin top left.
struct PixelRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

}  // namespace ombric_render
