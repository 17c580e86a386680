// Chamfers built as tool bodies from the part's own geometry: unequal bevels of straight edges and round
// rims, and corner cuts where three straight edges meet.
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>

#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

namespace ombric_part::chamfer {

// How an unequal chamfer's second measure is given: a distance on the other face, or the angle between the
// chamfer face and the reference face.
enum class Type : std::uint8_t { Distances, Angle };

// The material to remove (fill clear) or, at an inside straight corner, to add (fill set).
struct Cutter {
  cadkernel::topo::Solid tool;
  bool fill = false;
};

// The tool of one edge with `distance` laid off on the reference face and the second measure `value`.
std::expected<Cutter, std::string> cutter(const cadkernel::topo::Solid& body, std::size_t edge, std::size_t reference,
                                          Type type, double distance, double value);

// The second distance of a round-rim chamfer: the value, or distance × tan(angle).
std::expected<double, std::string> second(Type type, double distance, double value);

// The closed straight-sided outline p1 → … → pn → p1 in the frame's plane (3 or 4 points).
std::expected<cadkernel::profile::Profile, std::string> polygon(const cadkernel::math::Frame& frame,
                                                                std::span<const cadkernel::math::Vec3> points);

// The body with the corner at the vertex cut off through the points at the distances along its three edges.
std::expected<cadkernel::topo::Solid, std::string> vertex_chamfer(const cadkernel::topo::Solid& body,
                                                                  std::size_t vertex,
                                                                  const std::array<double, 3>& distances);

}  // namespace ombric_part::chamfer
