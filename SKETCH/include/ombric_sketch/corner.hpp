// Corners where two sketch curves meet: how each curve looks from the corner, the curves parallel to it,
// where a fillet of a radius touches both, and what fillets and chamfers add to the sketch.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::corner {

using model::Vec2;

// A curve running at a fixed distance beside a support.
struct Shape {
  // The infinite line through `point`; `direction` is a unit vector.
  struct Line {
    Vec2 point;
    Vec2 direction;
  };
  struct Circle {
    Vec2 center;
    double radius = 0.0;
  };
  // The points at signed distance `offset` from the curve, positive on the left of increasing parameter.
  struct Spline {
    spline::BSplineN<Vec2> curve;
    double offset = 0.0;
  };

  std::variant<Line, Circle, Spline> kind;
};

// One curve of a corner as seen from the corner.
struct Support {
  // The line runs from `corner` to `far`.
  struct Line {
    Vec2 corner;
    Vec2 far;
  };
  // Counter-clockwise from `start` to `end`; `radius` is the centre's distance to `start`.
  struct Arc {
    Vec2 center;
    Vec2 start;
    Vec2 end;
    double radius = 0.0;
  };
  // `at_start` when the corner is at the first control point.
  struct Spline {
    spline::BSplineN<Vec2> curve;
    bool at_start = true;
  };

  std::variant<Line, Arc, Spline> kind;

  // The shapes at distance r (> 0): a line's left then right parallel, an arc's outer then inner circle
  // (the inner one only while its radius stays above zero), a spline's left then right offset.
  std::vector<Shape> offsets(double r) const;
  // Whether p lies on the curve piece: strictly inside a line, within an arc's sweep, anywhere on a
  // spline; never within the zero length of the corner.
  bool holds(Vec2 p, Vec2 corner) const;
  // The foot of p on the whole carrier: infinite line, full circle, whole spline.
  Vec2 closest(Vec2 p) const;
  // The point of the curve at distance d from the corner: a line's point is not range-checked.
  std::optional<Vec2> at_distance(Vec2 corner, double d) const;
};

// Two curves meeting at an end. The point ids are equal when the curves share the end, different when a
// coincident relation joins them; `position` is the first curve's corner point.
struct Corner {
  Support first;
  Support second;
  std::uint64_t first_entity = 0;
  std::uint64_t second_entity = 0;
  std::uint64_t first_point = 0;
  std::uint64_t second_point = 0;
  Vec2 position;
};

// Where a fillet arc's centre lies and where it touches the first and the second curve.
struct FilletFit {
  Vec2 center;
  Vec2 on_first;
  Vec2 on_second;

  friend bool operator==(const FilletFit&, const FilletFit&) = default;
};

// Zero, one or two points; nothing for parallel lines, missed circles or any spline shape.
std::vector<Vec2> intersect(const Shape& a, const Shape& b);

// A fillet touching the spline support (`on_first`) and the other one, or nothing.
std::optional<FilletFit> spline_fillet(const Support& spline, const Support& other, Vec2 corner, double radius);

// What a fillet or chamfer added: its dimensions, the points left at the old corner, its arc or line.
struct CornerOutcome {
  std::vector<std::uint64_t> dimensions;
  std::vector<std::uint64_t> corner_points;
  std::uint64_t entity = 0;

  friend bool operator==(const CornerOutcome&, const CornerOutcome&) = default;
};

// How far a chamfer cuts. Distances in mm, the angle in radians between the chamfer and the first curve.
struct ChamferSizes {
  struct EqualDistance {
    double distance = 0.0;
  };
  struct DistanceDistance {
    double first = 0.0;
    double second = 0.0;
  };
  struct AngleDistance {
    double distance = 0.0;
    double angle = 0.0;
  };

  std::variant<EqualDistance, DistanceDistance, AngleDistance> kind;
};

// A fillet made earlier between two curves: its arc and the points held on both curves.
struct ExistingFillet {
  std::uint64_t arc = 0;
  std::vector<std::uint64_t> points;

  friend bool operator==(const ExistingFillet&, const ExistingFillet&) = default;
};

// [p] when p = q, else [p, q].
std::vector<std::uint64_t> dedup(std::uint64_t p, std::uint64_t q);

}  // namespace ombric_sketch::corner
