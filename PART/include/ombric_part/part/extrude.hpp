// The pieces of extrusions and revolutions that other builders share: how far "through all" reaches, the far
// side of the parts along a direction, the draft of extruded sides, thin walls, the cap tags of extruded
// regions and solids made of a region's outline less its holes.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/region.hpp"

namespace ombric_part::part {

using SolidOrSentence = std::expected<cadkernel::topo::Solid, std::string>;

// The cap tags of a feature's only or first extruded region.
inline constexpr std::array<std::uint64_t, 2> DEFAULT_CAPS{1, 2};

// 4 × max(1, diagonal of the bodies' face box + distance of its centre from the point); 4 with no bodies.
double through_all(std::span<const cadkernel::topo::Solid> bodies, cadkernel::math::Vec3 point);

// How far the parts reach past the origin along dir ("forward"), against it ("backward") or the farther of
// both, doubled ("mid-plane"); the far-side sentence when nothing lies more than 1e-6 that way. Curved faces
// are meshed under the control, so a raised stop flag ends it with "stopped".
std::expected<double, std::string> far_side(std::span<const cadkernel::topo::Solid> bodies,
                                            cadkernel::math::Vec3 origin, cadkernel::math::Vec3 dir,
                                            std::string_view word, const cadkernel::control::Control& control);

// The start and end cap tags of the faces an extrusion of the picked regions makes, in pick order: 1 and 2
// for the first region, tags mixed from the key for the others.
std::vector<std::uint64_t> cap_tags(std::span<const region::RegionKey> regions);

// The solid's sides leaned by the draft angle (radians, 0 < angle ≤ 44°) about their lines on the plane through
// origin square to dir; faces tagged as caps keep their surfaces.
SolidOrSentence taper_sides(const cadkernel::topo::Solid& solid, cadkernel::math::Vec3 dir,
                            cadkernel::math::Vec3 origin, bool outward, double angle,
                            std::span<const std::uint64_t> caps = DEFAULT_CAPS);

// A wall of the thickness along the sides of an extruded or revolved solid, open at the faces tagged as caps.
SolidOrSentence thin_wall(const cadkernel::topo::Solid& solid, feature::ThinSide side, double thickness,
                          std::span<const std::uint64_t> caps = DEFAULT_CAPS,
                          const cadkernel::control::Control& control = {});

// The solid of the region's outline, less the solids of regions bounded by each of its holes.
using RegionSolid = std::function<SolidOrSentence(const region::Region&)>;
SolidOrSentence outline_less_holes(const region::Region& region, const RegionSolid& make,
                                   const cadkernel::control::Control& control = {});

// Sections of a twisted extrusion less one: a step for every 15° of the twist or part of it, at least one.
std::size_t twist_steps(double twist);

}  // namespace ombric_part::part
