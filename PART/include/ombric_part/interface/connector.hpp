// A named reference to a face, edge, vertex or plane of the part, which assemblies mate to and which
// axis picks follow.
#pragma once

#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature/placement.hpp"
#include "ombric_part/feature/refs.hpp"

namespace ombric_part::interface {

struct Connector {
  struct Face {
    feature::FaceRef face;
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct Edge {
    feature::EdgeRef edge;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Vertex {
    feature::VertexRef vertex;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Plane {
    feature::Placement plane;
    friend bool operator==(const Plane&, const Plane&) = default;
  };

  using Kind = std::variant<Face, Edge, Vertex, Plane>;
  Kind kind;

  Connector() = default;
  Connector(Face v) : kind(std::move(v)) {}    // NOLINT: a connector is one of its kinds
  Connector(Edge v) : kind(std::move(v)) {}    // NOLINT
  Connector(Vertex v) : kind(std::move(v)) {}  // NOLINT
  Connector(Plane v) : kind(std::move(v)) {}   // NOLINT

  friend bool operator==(const Connector&, const Connector&) = default;

  std::vector<::ombric_part::refs_mut::RefMut> refs_mut();
};

}  // namespace ombric_part::interface
