// Sketch curves: the six entity kinds and the point ids each one uses.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::model {

struct Entity {
  struct Line {
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const Line&, const Line&) = default;
  };
  struct Circle {
    std::uint64_t center = 0;
    double radius = 0.0;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  // Radius is the distance from the centre to the start point.
  struct Arc {
    std::uint64_t center = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  // A closed spline repeats its first control point id as its last.
  struct Spline {
    std::vector<double> knots;
    std::vector<std::uint64_t> points;
    std::vector<double> weights;  // empty when not rational
    std::size_t degree = 0;
    friend bool operator==(const Spline&, const Spline&) = default;
  };
  struct Ellipse {
    std::uint64_t center = 0;
    std::uint64_t major = 0;  // end of the major semi-axis
    double minor = 0.0;       // semi-minor length
    std::optional<std::pair<std::uint64_t, std::uint64_t>> ends;  // (start, end) of a partial ellipse
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };
  // Glyph outlines in ems, placed by anchor, angle (radians) and height (mm).
  struct Text {
    std::string text;
    std::string font;
    std::vector<std::vector<Vec2>> contours;
    std::uint64_t anchor = 0;
    double angle = 0.0;
    double height = 0.0;
    friend bool operator==(const Text&, const Text&) = default;
  };

  using Kind = std::variant<Line, Circle, Arc, Spline, Ellipse, Text>;
  Kind kind;

  Entity(Line v) : kind(std::move(v)) {}     // NOLINT: an entity is one of its kinds
  Entity(Circle v) : kind(std::move(v)) {}   // NOLINT
  Entity(Arc v) : kind(std::move(v)) {}      // NOLINT
  Entity(Spline v) : kind(std::move(v)) {}   // NOLINT
  Entity(Ellipse v) : kind(std::move(v)) {}  // NOLINT
  Entity(Text v) : kind(std::move(v)) {}     // NOLINT

  friend bool operator==(const Entity&, const Entity&) = default;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  template <class K>
  K* as() {
    return std::get_if<K>(&kind);
  }

  // The point ids the entity uses, in a fixed order per kind; 0 is the origin.
  std::vector<std::uint64_t> points() const;
  // The same list written over `out`, which allocates only when it has to grow.
  void points_into(std::vector<std::uint64_t>& out) const;
  // Replaces every point id by what the function answers for it.
  void map_points(const std::function<std::uint64_t(std::uint64_t)>& point);
};

}  // namespace ombric_sketch::model
