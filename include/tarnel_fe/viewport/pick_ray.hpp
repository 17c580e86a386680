// Where an orthographic viewing ray starts so that the whole scene lies ahead of it.
#pragma once

#include "tarnel_fe/viewport/nav.hpp"
#include "tarnel_fe/viewport/scene.hpp"

namespace tarnel_fe::viewport::pick {

// How far behind the target's plane an orthographic ray must start for every point of the box to lie ahead of it
// (at least 0; a margin of 1 beyond the farthest corner; 0 for a box that is not finite).
float ray_back(const nav::Camera& camera, const scene::Box& box);

}  // namespace tarnel_fe::viewport::pick
