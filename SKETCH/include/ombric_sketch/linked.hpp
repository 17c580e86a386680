// Geometry the host (the part model) projects into a sketch: its new shapes and the failure of
// replacing a set of them.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::linked {

// The new shape of one linked entity; positions in mm.
struct LinkedGeometry {
  struct Line {
    model::Vec2 start;
    model::Vec2 end;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Circle {
    model::Vec2 center;
    double radius = 0.0;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  // Counter-clockwise from start to end.
  struct Arc {
    model::Vec2 center;
    model::Vec2 start;
    model::Vec2 end;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Spline {
    spline::BSplineN<model::Vec2> spline;
    friend bool operator==(const Spline&, const Spline&) = default;
  };

  using Kind = std::variant<Line, Circle, Arc, Spline>;
  Kind kind;

  LinkedGeometry(Line v) : kind(v) {}               // NOLINT: a shape is one of its kinds
  LinkedGeometry(Circle v) : kind(v) {}             // NOLINT
  LinkedGeometry(Arc v) : kind(v) {}                // NOLINT
  LinkedGeometry(Spline v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const LinkedGeometry&, const LinkedGeometry&) = default;
};

// Why a set of linked entities could not take their new curves, and the relations that depend on them.
struct LinkedMismatch {
  std::string message;
  std::vector<std::uint64_t> dependents;

  friend bool operator==(const LinkedMismatch&, const LinkedMismatch&) = default;
};

}  // namespace ombric_sketch::linked
