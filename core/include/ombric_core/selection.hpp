// One viewport pick on the part: a face, an edge or a vertex, named by its persistent reference (never a
// pointer into the current bodies), so that it survives rebuilds while the reference still resolves.
#pragma once

#include <utility>
#include <variant>

#include "ombric_part/feature/refs.hpp"

namespace ombric_core::selection {

struct Pick {
  struct Face {
    ombric_part::feature::FaceRef face;
  };
  struct Edge {
    ombric_part::feature::EdgeRef edge;
  };
  struct Vertex {
    ombric_part::feature::VertexRef vertex;
  };

  using Value = std::variant<Face, Edge, Vertex>;
  Value value;

  Pick() = default;
  Pick(Face v) : value(std::move(v)) {}    // NOLINT: a pick is one of its kinds
  Pick(Edge v) : value(std::move(v)) {}    // NOLINT
  Pick(Vertex v) : value(std::move(v)) {}  // NOLINT

  // What was hit: the same variant naming the same faces by (feature, tag); hints are ignored, an edge's
  // two faces and a vertex's three are compared as unordered.
  friend bool operator==(const Pick& a, const Pick& b);
};

}  // namespace ombric_core::selection
