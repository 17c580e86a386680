// Painting and picking the 3D viewport through the shared GPU renderer.
#pragma once

#include <optional>

#include "ombric_core/camera.hpp"
#include "tarnel_fe/viewport/nav.hpp"

namespace tarnel_fe::viewport::gpu {

// The renderer's camera for the orbit camera on a w × h point view; with bounds, the scene box and sphere
// are theirs (non-finite bounds count as none), else the default camera's.
ombric_core::camera::Camera core_camera(const nav::Camera& camera, float w, float h,
                                        const std::optional<nav::Box3f>& bounds);

}  // namespace tarnel_fe::viewport::gpu
