// What the DXF and SVG readers hand to the sketch: neutral planar shapes in file coordinates, and the
// report an import returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::dxf {

// Distance (mm) within which the end points of imported shapes become one point.
inline constexpr double JOIN_DISTANCE = 1e-6;
// Most shapes one import adds to a sketch: far inside what the sketch's text may hold.
inline constexpr std::size_t MAX_IMPORT_SHAPES = 20000;

struct Shape {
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
  // At least two control points.
  struct Spline {
    spline::BSplineN<model::Vec2> curve;
    friend bool operator==(const Spline&, const Spline&) = default;
  };
  // `major` is the absolute end point of the major semi-axis; angles are parametric radians.
  struct Ellipse {
    bool partial = false;
    double start_angle = 0.0;
    double end_angle = 0.0;
    model::Vec2 center;
    model::Vec2 major;
    double minor = 0.0;
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };

  using Kind = std::variant<Line, Circle, Arc, Spline, Ellipse>;
  Kind kind;

  Shape(Line v) : kind(v) {}                 // NOLINT: a shape is one of its kinds
  Shape(Circle v) : kind(v) {}               // NOLINT
  Shape(Arc v) : kind(v) {}                  // NOLINT
  Shape(Spline v) : kind(std::move(v)) {}    // NOLINT
  Shape(Ellipse v) : kind(v) {}              // NOLINT

  friend bool operator==(const Shape&, const Shape&) = default;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }
  template <class K>
  K* as() {
    return std::get_if<K>(&kind);
  }
};

// Counts per source kind name, ordered by name; a present key counts at least 1.
using Tally = std::map<std::string, std::uint64_t, std::less<>>;

struct DxfImport {
  // Every entity the import created, in creation order.
  std::vector<std::uint64_t> entities;
  Tally imported;
  // Items that became shapes only by approximation.
  Tally approximated;
  // Items left out, and "degenerate" for zero-length lines.
  Tally skipped;
  // Millimetres per file unit.
  double scale = 1.0;

  friend bool operator==(const DxfImport&, const DxfImport&) = default;
};

// Adds one to the name's count, saturating.
void count(Tally& tally, std::string_view name, std::uint64_t n = 1);

}  // namespace ombric_sketch::dxf
