// How a plane is given to a feature: outright, as an earlier feature's plane, as a flat face, or through a
// vertex parallel to an earlier feature's plane.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "ombric_part/refs_mut.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::feature {

struct Placement {
  struct Plane {
    ombric_sketch::plane::SketchPlane plane;
    friend bool operator==(const Plane&, const Plane&) = default;
  };
  // The plane of a plane-making feature.
  struct Datum {
    std::uint64_t feature = 0;
    friend bool operator==(const Datum&, const Datum&) = default;
  };
  // A flat face.
  struct Face {
    FaceRef face;
    friend bool operator==(const Face&, const Face&) = default;
  };
  // Through the vertex, parallel to the plane of feature `parallel_to`.
  struct Vertex {
    VertexRef vertex;
    std::uint64_t parallel_to = 0;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };

  using Kind = std::variant<Plane, Datum, Face, Vertex>;
  Kind kind;

  Placement() = default;
  Placement(Plane v) : kind(v) {}              // NOLINT: a placement is one of its kinds
  Placement(Datum v) : kind(v) {}              // NOLINT
  Placement(Face v) : kind(std::move(v)) {}    // NOLINT
  Placement(Vertex v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const Placement&, const Placement&) = default;

  // Its face or vertex, then the feature it names.
  std::vector<::ombric_part::refs_mut::RefMut> refs_mut();
};

}  // namespace ombric_part::feature
