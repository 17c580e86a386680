// What the editor shows beside its geometry: relation badges and the places of dimension labels.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ombric_sketch/editor/host.hpp"

namespace ombric_sketch::editor {

// Where a dimension's label sits, in canvas pixels.
struct DimensionLabel {
  std::uint64_t constraint = 0;
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const DimensionLabel&, const DimensionLabel&) = default;
};

// Pixels within which the pointer is over a label.
inline constexpr double LABEL_HIT_RADIUS = 25.0;

namespace annotations {

// One badge; its top-left corner and size in canvas pixels.
struct RelationshipMarker {
  std::string text;
  std::uint64_t constraint = 0;
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;  // 6 px per character and 10 more
  double height = 18.0;
  host::RelationSymbol symbol{};

  friend bool operator==(const RelationshipMarker&, const RelationshipMarker&) = default;
};

// The badge text of a symbol number: plain letters, or glyphs when the editor shows its own panels.
std::string_view badge_text(host::RelationSymbol symbol, bool glyphs);

}  // namespace annotations

}  // namespace ombric_sketch::editor
