// Small lists the 3D view draws beside the model: the GPU key of a reference picture, and a markup stroke's
// canvas points laid on the plane that faces the viewer through an anchor.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "ombric_core/camera.hpp"
#include "tarnel_fe/layout.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::viewport {

// "DocId(3)/Photo": the picture's identity on the GPU.
std::string picture_key(state::document::DocId doc, std::string_view name);

namespace markup {

// Each stroke point (window points) on the plane through `anchor` normal to the ray through the canvas
// centre; a point whose ray runs parallel to that plane is dropped.
std::vector<std::array<double, 3>> on_model(const ombric_core::camera::Camera& camera, const layout::Rect& rect,
                                            std::span<const std::array<float, 2>> stroke,
                                            const std::array<double, 3>& anchor);

}  // namespace markup
}  // namespace tarnel_fe::viewport
