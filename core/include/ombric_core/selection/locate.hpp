// Finding a viewport pick again in the display scene, and the picks one GPU id hit stands for.
#pragma once

#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_core/selection.hpp"

namespace ombric_part::part {
struct Part;
}
namespace ombric_core::camera {
struct Camera;
}
namespace ombric_core::scene {
struct Scene;
}

namespace ombric_core::selection {

// Where a pick lies in a scene: a face record, an edge line record, a vertex position, or nowhere.
struct Located {
  struct Nothing {
    friend bool operator==(Nothing, Nothing) = default;
  };
  struct Face {
    std::size_t index = 0;
    friend bool operator==(Face, Face) = default;
  };
  struct Edge {
    std::size_t index = 0;
    friend bool operator==(Edge, Edge) = default;
  };
  struct Vertex {
    cadkernel::math::Vec3 position;
    friend bool operator==(Vertex, Vertex) = default;
  };
  std::variant<Nothing, Face, Edge, Vertex> value;
  friend bool operator==(const Located&, const Located&) = default;
};

// The pick's reference resolved on the part's last bodies (or, for a scene of the bodies before a feature, on
// those) and found in the scene's display mesh: the first record with that body and index.
Located locate(const Pick& pick, const ombric_part::part::Part& part, const ombric_core::scene::Scene& scene);

// The picks of one renderer hit (edge or face, with the record index in the scene's display mesh) at pointer
// (x, y) in view pixels: a face pick; or an end vertex of the edge within 8 pixels (the nearer, the start on a
// tie) ahead of the edge pick. Empty when the index matches nothing or the record carries no reference.
std::vector<Pick> candidates(const ombric_part::part::Part& part, const ombric_core::scene::Scene& scene,
                             const ombric_core::camera::Camera& camera, bool edge, std::size_t index, double x,
                             double y);

}  // namespace ombric_core::selection
