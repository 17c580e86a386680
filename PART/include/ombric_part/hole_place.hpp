// Hole placement: the positions of a position sketch with the axes each may still move along, and the tool
// bodies of rounded slots.
#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/features.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_part::hole_place {

// One standalone point of a position sketch.
struct HolePosition {
  ombric_sketch::model::Vec2 at;  // sketch-plane coordinates
  std::uint64_t point = 0;        // the sketch point id
  cadkernel::math::Vec3 position;  // model coordinates
  bool x_free = false;
  bool y_free = false;
  bool free = false;  // both axes
  friend bool operator==(const HolePosition&, const HolePosition&) = default;
};

// (x free, y free): whether the point may still move along the sketch's x and y axes with the rest of the
// sketch held; a point held by Fixed relations only is free both ways, a diagonal slide frees neither.
std::pair<bool, bool> free_axes(const ombric_sketch::model::Sketch& sketch, std::uint64_t point);

// The largest distance between two of the points (0 for fewer than two), from their convex hull: the snap
// radius of a face with many edges comes without comparing every pair.
double widest_apart(std::span<const ombric_sketch::model::Vec2> points);

using Tools = std::vector<std::pair<cadkernel::topo::Solid, feature::Mode>>;

// Rounded slots of the hole's diameter and `length` (centre to centre) at `angle` radians from the
// plane's x axis, one per centre (key 2k) with a counterbore slot after it (key 2k + 1); `reach` is the
// depth of a through slot.
std::expected<Tools, std::string> slot_cutters(std::span<const cadkernel::topo::Solid> bodies,
                                               const ombric_sketch::plane::SketchPlane& plane,
                                               std::span<const ombric_sketch::model::Vec2> centres,
                                               const cadkernel::ops::features::HoleSpec& spec, double length,
                                               double angle, double reach);

}  // namespace ombric_part::hole_place
