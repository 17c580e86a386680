// Tool bodies of the part's features: hole cutters (solids of revolution drawn from a hole description,
// reaching back past the entry by a lead-in), half-space boxes that split a body by a plane, and
// extrusions trimmed where they meet a target body or surface.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::geom::surface {
struct Surface;
}
namespace cadkernel::profile {
struct Profile;
}
namespace cadkernel::topo {
struct Solid;
}

namespace cadkernel::ops::features {

struct HoleDepth {
  // The cylindrical part ends this far below the entry.
  struct Blind {
    double depth = 0.0;
    friend bool operator==(const Blind&, const Blind&) = default;
  };
  // The hole runs the whole tool reach.
  struct ThroughAll {
    friend bool operator==(const ThroughAll&, const ThroughAll&) = default;
  };
  std::variant<Blind, ThroughAll> kind;

  HoleDepth(Blind v) : kind(v) {}       // NOLINT: a depth is one of its cases
  HoleDepth(ThroughAll v) : kind(v) {}  // NOLINT
  friend bool operator==(const HoleDepth&, const HoleDepth&) = default;
};

// Lengths in model units, angles in radians.
struct HoleSpec {
  double diameter = 0.0;
  HoleDepth depth = HoleDepth::ThroughAll{};
  // Included angle of the drill point; none gives a flat bottom.
  std::optional<double> tip_angle;
  // (diameter, depth) at the entry.
  std::optional<std::pair<double, double>> counterbore;
  // (diameter, included angle) at the entry.
  std::optional<std::pair<double, double>> countersink;
  // Carried for the thread features; the tool shape does not read it.
  std::optional<std::array<double, 3>> thread;
  friend bool operator==(const HoleSpec&, const HoleSpec&) = default;
};

// The cutter for a hole whose frame has its origin at the entry and z pointing into the material; it
// starts lead_in above the entry and, through all, reaches reach below it.
Result<topo::Solid> hole_tool_led(const math::Frame& frame, const HoleSpec& spec, double reach, double lead_in);

// Per hole frame: how far out of the model bodies its tool must start, with a clearance of at most d/4
// that stops halfway to the next body above.
std::vector<double> hole_lead_ins(std::span<const topo::Solid> bodies, std::span<const math::Frame> frames,
                                  double d);

// The box 2s wide and s deep with one face on the frame's x-y plane, on the positive or negative side
// of its z axis.
Result<topo::Solid> half_space(const math::Frame& frame, bool positive, double s);
// The lumps of the solid having a face on the frame's x-y plane (either orientation), in their order.
topo::Solid lumps_on_plane(const topo::Solid& solid, const math::Frame& frame);
// (part on the negative side of the frame's z axis, part on the positive side).
Result<std::pair<topo::Solid, topo::Solid>> split(const topo::Solid& solid, const math::Frame& frame);
// One part of split alone, for callers that keep one side: the first (negative) part, or the second when
// positive is set.
Result<topo::Solid> split_part(const topo::Solid& solid, const math::Frame& frame, bool positive);
// The profile extruded along its normal and cut back to the pieces before the target body.
Result<topo::Solid> extrude_up_to(const profile::Profile& profile, const topo::Solid& target);
// The profile extruded along its normal up to a plane, a cylinder or a sphere.
Result<topo::Solid> extrude_up_to_surface(const profile::Profile& profile, const geom::surface::Surface& surface);

}  // namespace cadkernel::ops::features
