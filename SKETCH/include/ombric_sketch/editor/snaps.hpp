// The result of snapping a pointer position: what it snapped to and the snapped model point.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_sketch::editor::snaps {

struct Anchor {
  struct Origin {
    friend bool operator==(const Origin&, const Origin&) = default;
  };
  struct Point {
    std::uint64_t id = 0;
    friend bool operator==(const Point&, const Point&) = default;
  };
  // A point that is the centre of a circle, arc or ellipse.
  struct Center {
    std::uint64_t id = 0;
    friend bool operator==(const Center&, const Center&) = default;
  };
  struct Midpoint {
    std::uint64_t line = 0;
    friend bool operator==(const Midpoint&, const Midpoint&) = default;
  };
  struct OnCurve {
    std::uint64_t entity = 0;
    friend bool operator==(const OnCurve&, const OnCurve&) = default;
  };
  struct Intersection {
    std::uint64_t a = 0;
    std::uint64_t b = 0;
    friend bool operator==(const Intersection&, const Intersection&) = default;
  };
  // Shares its y with the horizontal reference and/or its x with the vertical one.
  struct Aligned {
    std::optional<model::Vec2> horizontal;
    std::optional<model::Vec2> vertical;
    friend bool operator==(const Aligned&, const Aligned&) = default;
  };
  struct HostPoint {
    friend bool operator==(const HostPoint&, const HostPoint&) = default;
  };
  struct HostCurve {
    friend bool operator==(const HostCurve&, const HostCurve&) = default;
  };
  struct Grid {
    friend bool operator==(const Grid&, const Grid&) = default;
  };
  struct Free {
    friend bool operator==(const Free&, const Free&) = default;
  };

  using Kind =
      std::variant<Origin, Point, Center, Midpoint, OnCurve, Intersection, Aligned, HostPoint, HostCurve, Grid, Free>;
  Kind kind = Free{};
  model::Vec2 at;  // the snapped model point, mm

  friend bool operator==(const Anchor&, const Anchor&) = default;
};

// The sketch point the anchor snapped to: a point or a centre, or the origin (id 0).
std::optional<std::uint64_t> snapped_point(const Anchor& anchor);

// Adds the relation the anchor implies for a point just placed there: nothing when the point is gone or
// was moved after snapping; a refused relation's sentence stops it, keeping those added before.
std::expected<void, std::string> infer(model::Sketch& sketch, std::uint64_t point, const Anchor& anchor);

}  // namespace ombric_sketch::editor::snaps

namespace ombric_sketch::editor {
using snaps::Anchor;
}
