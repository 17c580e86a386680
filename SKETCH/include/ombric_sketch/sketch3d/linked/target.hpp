// What a 3D sketch link points at: the sketch point, curve, or plane or curved-face id that mirrors one
// model vertex, edge or face.
#pragma once

#include <cstdint>
#include <variant>

namespace ombric_sketch::sketch3d::linked {

struct LinkTarget3 {
  struct Vertex {
    std::uint64_t point = 0;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Edge {
    std::uint64_t entity = 0;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  // A reference plane id, or a curved-face id.
  struct Face {
    std::uint64_t id = 0;
    friend bool operator==(const Face&, const Face&) = default;
  };

  using Kind = std::variant<Vertex, Edge, Face>;
  Kind kind;

  LinkTarget3(Vertex v) : kind(v) {}  // NOLINT: a target is one of its kinds
  LinkTarget3(Edge v) : kind(v) {}    // NOLINT
  LinkTarget3(Face v) : kind(v) {}    // NOLINT

  friend bool operator==(const LinkTarget3&, const LinkTarget3&) = default;
};

}  // namespace ombric_sketch::sketch3d::linked
