// The typed value fields each drawing tool offers at its current step.
#include <vector>

#include "ombric_sketch/editor.hpp"

namespace ombric_sketch::editor {

std::vector<draw_input::DrawValue> Editor::draw_values() const {
  using enum draw_input::DrawValue;
  const std::size_t placed = clicks.size();
  switch (tool) {
    case Tool::Point:
      if (placed == 0) return {X, Y};
      break;
    case Tool::Line:
    case Tool::Centerline:
      if (placed == 1) return {Length, Angle};
      break;
    case Tool::Circle:
      if (placed == 1) return {Diameter};
      break;
    case Tool::CenterpointArc:
      if (placed == 1) return {Radius};
      if (placed == 2) return {Sweep};
      break;
    case Tool::Polygon:
      if (placed == 1) return {Radius};
      break;
    case Tool::Rectangle:
      if (placed == 1) return {Width, Height};
      break;
    case Tool::CalibratePicture:
      if (placed == 2) return {Length};
      break;
    case Tool::Offset:
      if (!selected_entities(selection).empty() && !offset_repick(pointer.x, pointer.y)) return {Distance};
      break;
    default:
      break;
  }
  return {};
}

// Until the typed-text evaluation lands no field holds a value beyond its locked one, which callers read
// from `draw_entry` themselves.
std::vector<std::optional<double>> Editor::held_values(std::span<const draw_input::DrawValue> fields) const {
  return std::vector<std::optional<double>>(fields.size());
}

}  // namespace ombric_sketch::editor
