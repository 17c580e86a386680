// The host's current geometry of one linked model element: a vertex position, an edge's curve, or a
// face's plane (absent for a curved face). Lengths mm.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/sketch3d/model.hpp"

namespace ombric_sketch::sketch3d::linked {

using plane::Vec3;

struct LinkedGeometry3 {
  struct Vertex {
    Vec3 position;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Edge {
    struct Line {
      Vec3 start;
      Vec3 end;
      friend bool operator==(const Line&, const Line&) = default;
    };
    // Counter-clockwise about the normal from start to end.
    struct Arc {
      Vec3 centre;
      Vec3 start;
      Vec3 end;
      Vec3 normal;
      friend bool operator==(const Arc&, const Arc&) = default;
    };
    struct Spline {
      std::vector<double> knots;
      std::vector<Vec3> points;
      std::vector<double> weights;  // empty when not rational
      std::uint64_t degree = 0;
      friend bool operator==(const Spline&, const Spline&) = default;
    };
    using Curve = std::variant<Line, Arc, Spline>;
    Curve curve;

    Edge(Line v) : curve(v) {}               // NOLINT: an edge is one of its curves
    Edge(Arc v) : curve(v) {}                // NOLINT
    Edge(Spline v) : curve(std::move(v)) {}  // NOLINT
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  // A planar face's plane; nothing for a curved face.
  struct Face {
    std::optional<model::Plane3> plane;
    friend bool operator==(const Face&, const Face&) = default;
  };

  // Same order as the kinds of LinkTarget3.
  using Kind = std::variant<Vertex, Edge, Face>;
  Kind kind;

  LinkedGeometry3(Vertex v) : kind(v) {}           // NOLINT: the geometry is one of its kinds
  LinkedGeometry3(Edge v) : kind(std::move(v)) {}  // NOLINT
  LinkedGeometry3(Face v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const LinkedGeometry3&, const LinkedGeometry3&) = default;
};

}  // namespace ombric_sketch::sketch3d::linked
