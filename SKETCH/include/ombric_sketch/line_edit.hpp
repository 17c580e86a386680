// Trimming and extending straight lines: places on a line are coordinates along it, 0 at its start and
// its length at its end, negative behind the start.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::line_edit {

using model::Vec2;

// The entities that carry the edited curve, in order along it (the edited id first when it survives),
// and the relations and dimensions the edit removed, ascending.
struct LineEditOutcome {
  std::vector<std::uint64_t> entities;
  std::vector<std::uint64_t> removed;

  friend bool operator==(const LineEditOutcome&, const LineEditOutcome&) = default;
};

// The line being edited.
struct LineTarget {
  Vec2 start;
  Vec2 direction;  // unit, from start to end
  std::uint64_t start_point = 0;
  std::uint64_t end_point = 0;
  double length = 0.0;

  friend bool operator==(const LineTarget&, const LineTarget&) = default;

  // The coordinate of a position's foot on the line, and the position at a coordinate.
  double coordinate(Vec2 position) const { return (position - start).dot(direction); }
  Vec2 at(double s) const { return start + s * direction; }
};

// An interval of coordinates along the line.
struct Stretch {
  double from = 0.0;
  double to = 0.0;

  friend bool operator==(const Stretch&, const Stretch&) = default;
};

// Where other geometry meets the line: crossings ascending, no two within the same-place tolerance, and
// the stretches along which other straight segments lie on it, in the order found.
struct Boundaries {
  std::vector<double> crossings;
  std::vector<Stretch> overlaps;

  friend bool operator==(const Boundaries&, const Boundaries&) = default;
};

// What a trim keeps (none, one or two stretches, in order) and removes.
struct LinePlan {
  std::vector<Stretch> kept;
  LineTarget target;
  Stretch removed;

  friend bool operator==(const LinePlan&, const LinePlan&) = default;
};

enum class LineEnd : std::uint8_t { Start, End };

// Appends the coordinates where the line meets the circle: two, the same one twice for a touch, or none.
std::expected<void, std::string> circle_hits(const LineTarget& target, Vec2 centre, double radius,
                                             std::vector<double>& hits);

}  // namespace ombric_sketch::line_edit
