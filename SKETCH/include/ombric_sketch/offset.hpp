// Offsets of sketch curves: chains of lines and arcs joined end to end, walked in a fixed direction.
#pragma once

#include <cstdint>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::offset {

// One entity of a chain; reversed when the chain runs through it from its end to its start.
struct Step {
  std::uint64_t entity = 0;
  bool reversed = false;

  friend bool operator==(const Step&, const Step&) = default;
};

// Steps in chain order; closed when the last step ends where the first starts.
struct Chain {
  std::vector<Step> steps;
  bool closed = false;

  friend bool operator==(const Chain&, const Chain&) = default;
};

// What an offset made: new entities in creation order, new relations (the offset relations), and the base
// curves whose offset collapsed or was swallowed by its neighbours.
struct OffsetOutcome {
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> relations;
  std::vector<std::uint64_t> dropped;

  friend bool operator==(const OffsetOutcome&, const OffsetOutcome&) = default;
};

// The line through a and b against the circle: the foot of the centre's perpendicular plus, then minus,
// the half chord along the line; two equal points when tangent, none when it misses.
std::vector<model::Vec2> line_circle(model::Vec2 a, model::Vec2 b, model::Vec2 center, double radius);

enum class Sides : std::uint8_t { One, Both };
// End caps close the two offsets of an open chain (both sides only).
enum class Caps : std::uint8_t { None, Lines, Arcs };
enum class Base : std::uint8_t { Keep, Construction };

struct OffsetOptions {
  Sides sides = Sides::One;
  Caps caps = Caps::None;
  Base base = Base::Keep;
};

}  // namespace ombric_sketch::offset
