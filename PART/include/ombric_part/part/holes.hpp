// Tool bodies of the hole-like features: one revolved cutter per hole centre, and pointed roofs that make
// sideways round holes print without sagging. Each tool's faces are re-tagged for its instance.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::part {

// Every face tag t of the tool becomes mix((t + 0x9E3779B97F4A7C15) ^ rotl(key, 29)).
void retag_instance(cadkernel::topo::Solid& tool, std::uint64_t key);

// One (cutter, Cut) per centre, in centre order, keyed by the centre's index; centres are (u, v) on the
// plane and the holes drill along -normal, or +normal reversed (then without lead-in). An up-to face must be
// flat and ahead of every hole; it sets the blind depth and clips the thread length.
std::expected<Eval, std::string> hole_cutters(std::span<const cadkernel::topo::Solid> bodies,
                                              const ombric_sketch::plane::SketchPlane& plane,
                                              std::span<const ombric_sketch::model::Vec2> centres,
                                              const cadkernel::ops::features::HoleSpec& spec,
                                              const std::optional<feature::FaceRef>& up_to, bool reverse);

// One (roof, Cut) per picked hole wall, keyed by the wall's index: a prism on the wall's axis whose flanks
// lean `angle` (radians, up to 80°) from `up` and meet the circle tangentially, cut flat `clearance` below
// the material above the hole when the full point would break through.
std::expected<Eval, std::string> teardrops(std::span<const cadkernel::topo::Solid> bodies,
                                           std::span<const feature::FaceRef> walls, cadkernel::math::Vec3 up,
                                           double angle, double clearance);

}  // namespace ombric_part::part
