// The 2D sketch editor's tools.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace ombric_sketch::editor {

enum class Tool : std::uint8_t {
  Select,
  Line,
  Centerline,
  Circle,
  CenterpointArc,
  Rectangle,
  Polygon,
  StraightSlot,
  Ellipse,
  CalibratePicture,
  PartialEllipse,
  Spline,
  ControlPointSpline,
  Trim,
  Extend,
  Offset,
  Fillet,
  Chamfer,
  Mirror,
  LinearPattern,
  CircularPattern,
  Move,
  Pan,
  SmartDimension,
  CenterRectangle,
  ThreePointRectangle,
  Parallelogram,
  ThreePointCenterRectangle,
  CenterSlot,
  ArcSlot,
  ThreePointArc,
  TangentArc,
  ThreePointCircle,
  Point,
  Stretch,
  HorizontalOrdinate,
  VerticalOrdinate,
};

inline constexpr std::size_t TOOL_COUNT = 37;

// The status-line hint shown when the tool is chosen.
std::string_view tool_hint(Tool tool);
// Offset, Mirror, the two patterns, Move and Stretch: tools that collect their inputs in pick slots.
bool is_slot_tool(Tool tool);
// The slot tools and Smart Dimension: the selection may be made before the tool is chosen.
bool is_selection_first(Tool tool);
// The next tool of the tool's family (lines and points, rectangles, circles, arcs, slots, ellipses,
// splines, moves, dimensions), wrapping round; a tool of no family is its own next.
Tool next_in_family(Tool tool);
// Clicks a drawing gesture of the tool takes before its shape is placed; 2 for the tools not drawing.
std::size_t clicks_needed(Tool tool);
// The tools whose shape is several curves built from the clicks at once (rectangles, slots, polygons,
// three-point arcs and circles, tangent arcs).
bool is_composite(Tool tool);

}  // namespace ombric_sketch::editor
