// One viewport pick on the part: a face, an edge or a vertex, named by its persistent reference (never a
// pointer into the current bodies), so that it survives rebuilds while the reference still resolves.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/feature/refs.hpp"

namespace ombric_part::part {
struct Part;
}
namespace ombric_core::scene {
struct Scene;
}
namespace ombric_core::camera {
struct Camera;
}

namespace ombric_core::selection {

// Where a pick is in a display scene: a face record or an edge line record of its mesh, a vertex's
// position, or nowhere.
struct Located {
  struct Face {
    std::size_t record = 0;
    friend bool operator==(const Face&, const Face&) = default;
  };
  struct Edge {
    std::size_t record = 0;
    friend bool operator==(const Edge&, const Edge&) = default;
  };
  struct Vertex {
    cadkernel::math::Vec3 position;
    friend bool operator==(const Vertex&, const Vertex&) = default;
  };
  struct Nothing {
    friend bool operator==(const Nothing&, const Nothing&) = default;
  };

  using Value = std::variant<Face, Edge, Vertex, Nothing>;
  Value value;

  Located() : value(Nothing{}) {}
  Located(Face v) : value(v) {}     // NOLINT: a place is one of its kinds
  Located(Edge v) : value(v) {}     // NOLINT
  Located(Vertex v) : value(v) {}   // NOLINT
  Located(Nothing v) : value(v) {}  // NOLINT

  friend bool operator==(const Located&, const Located&) = default;
};

// Pixels from the pointer within which an edge's end vertex is picked ahead of the edge.
inline constexpr double VERTEX_PICK_PX = 8.0;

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

  // The picks one GPU id hit stands for: hit kind 1 an edge line record, any other a face record, by index
  // in the scene's mesh; the pointer in pixels from the top left. An edge hit gives its nearer end vertex
  // within VERTEX_PICK_PX of the pointer (the start on a tie) ahead of the edge.
  static std::vector<Pick> candidates(const ombric_part::part::Part& part, const scene::Scene& scene,
                                      const camera::Camera& camera, std::uint32_t hit_kind, std::size_t index, double x,
                                      double y);
  // The first mesh record, or the vertex position, the pick resolves to in the bodies the scene shows.
  Located locate(const ombric_part::part::Part& part, const scene::Scene& scene) const;
  // "Face of {feature}", "Edge between {feature} and {feature}", "Vertex of {feature}"; "?" for a feature
  // no longer in the part.
  std::string label(const ombric_part::part::Part& part) const;
  // A model point to attach UI at: a face's mean corner, an edge's middle point, a vertex.
  std::optional<cadkernel::math::Vec3> anchor(const ombric_part::part::Part& part, const scene::Scene& scene) const;
  // The unit normal of a flat picked face; none for a curved one or any other pick.
  std::optional<cadkernel::math::Vec3> face_normal(const ombric_part::part::Part& part,
                                                   const scene::Scene& scene) const;
  // Whether the pick still names exactly what it named in the part's last bodies.
  bool holds(const ombric_part::part::Part& part) const;

  // What was hit: the same variant naming the same faces by (feature, tag); hints are ignored, an edge's
  // two faces and a vertex's three are compared as unordered.
  friend bool operator==(const Pick& a, const Pick& b);
};

}  // namespace ombric_core::selection
