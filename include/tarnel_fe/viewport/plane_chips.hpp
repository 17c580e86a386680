// The standard planes' name chips, which the scene painter and the frame's overlays both paint.
#pragma once

#include <span>

#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/renderer.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::renderer {

// Each plane's chip at its label corner, outlined in `hot_rim` and `hot` when picked or hovered.
void plane_chips(Painter& painter, const layout::Rect& rect, const Projector& view,
                 std::span<const scene::PlaneRect> planes, const Marks& marks, const Palette& palette);

}  // namespace tarnel_fe::viewport::renderer
