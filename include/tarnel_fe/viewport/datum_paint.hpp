// The scene painter with the design's datum planes among the model's faces: each plane is cut through the
// scene's partition tree and its pieces painted in their place back to front, so that faces in front of a plane
// cover it and a plane in front of faces tints them.
#pragma once

#include <array>
#include <span>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/renderer.hpp"

namespace tarnel_fe::viewport::renderer {

// One datum plane: its corners in model space (a planar convex quadrilateral), its fill and its outline.
struct DatumQuad {
  std::array<std::array<double, 3>, 4> corners{};
  Colour fill;
  Colour edge;
  float edge_width = 1.0f;
};

// `paint_mesh` with the planes placed among the scene's polygons.
void paint_mesh(Mesh& mesh, float pixels_per_point, const layout::Rect& rect, const PaintInputs& inputs,
                std::span<const DatumQuad> datums);
// `paint` with the planes placed among the scene's polygons.
void paint(Painter& painter, const layout::Rect& rect, const PaintInputs& inputs, std::span<const DatumQuad> datums);

}  // namespace tarnel_fe::viewport::renderer
