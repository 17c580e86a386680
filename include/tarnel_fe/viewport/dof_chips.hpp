// Freedom plates over the parts of an assembly-like model, as the 3D frame's overlays paint them.
#pragma once

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::renderer {

// The model's Part rows not in state 3, counted from 0: a row whose first part has geometry in the scene gets
// a plate with its freedom words over its box's top centre; row 0 gets the pin plate without words, over its
// box's (min x, min y, max z); later rows without words get nothing.
void dof_chips(Painter& painter, const layout::Rect& rect, const nav::Camera& camera, const scene::Scene& scene,
               const state::document::Document& document, const Palette& palette);

}  // namespace tarnel_fe::viewport::renderer
