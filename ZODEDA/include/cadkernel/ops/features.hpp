// Tool bodies of the part's hole features: a solid of revolution drawn from a hole description
// (plain, counterbored or countersunk, flat or pointed bottom) reaching back past the entry by a lead-in.
#pragma once

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/math.hpp"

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

}  // namespace cadkernel::ops::features
