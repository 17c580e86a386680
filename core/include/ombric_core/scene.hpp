// What the interactive side draws and picks for one part design: the display mesh of the shown bodies beside
// flat single-precision buffers for the GPU (one entry per triangle corner and per edge-segment end), all
// relative to one origin. Scenes are shared read-only once built; changing what is shown builds a new one.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_part/display.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::scene {

namespace math = cadkernel::math;

using F3 = std::array<float, 3>;

// Entries [first, end) of a buffer.
struct Range {
  std::uint32_t first = 0;
  std::uint32_t end = 0;
  friend bool operator==(Range, Range) = default;
};

// A face a ray passes through, at `distance` multiples of the ray's direction from its origin.
struct Hit {
  double distance = 0.0;
  std::size_t face = 0;
  friend bool operator==(Hit, Hit) = default;
};

// Chord tolerance of the normal display, mm.
inline constexpr double NORMAL_TOLERANCE = 0.001;

// The part library's display mesh of a part's bodies at a chord tolerance, checking the stop flag when one
// is given; none when it was stopped or failed. Handed in by the caller until the part library meshes
// parts itself.
using DisplayMeshFn = std::function<std::optional<ombric_part::display::DisplayMesh>(
    const ombric_part::part::Part& part, double tolerance, const std::atomic<bool>* stop)>;

struct Finer;

// One flag per edge of the solid: true for a seam, an edge between two uses of one face or of two faces on
// the same surface (whichever way their normals point).
std::vector<bool> seams(const cadkernel::topo::Solid& solid);

struct Scene {
  // Empty in every scene made here; copied with the scene.
  std::optional<std::uint64_t> aux;
  ombric_part::display::DisplayMesh mesh;
  // Per triangle corner: model position minus origin, the mesh's corner normal, the face's linear colour.
  std::vector<F3> corner_positions;
  std::vector<F3> corner_normals;
  std::vector<F3> corner_colours;
  // Two per edge segment: model position minus origin.
  std::vector<F3> edge_points;
  // Per mesh face, in mesh order: its corners.
  std::vector<Range> face_ranges;
  // Per mesh edge line, in mesh order: its points; an empty range hides the edge.
  std::vector<Range> edge_ranges;
  math::Vec3 origin;
  // Radius of the bounding sphere about the scene's box centre.
  double radius = 50.0;

  // The scene of a mesh, relative to `origin` or, without one, to the centre of the mesh's box. Indices out
  // of range in the mesh raise base::InternalError.
  static Scene from_mesh_at(ombric_part::display::DisplayMesh mesh, std::optional<math::Vec3> origin);
  // Tessellates the solids (solid i is body i) and returns their scene with seams hidden.
  static Scene from_solids(std::span<const cadkernel::topo::Solid> solids, math::Vec3 origin);

  // The scene of the part's visible bodies at the normal tolerance, seams hidden. When the mesher fails the
  // part meshes what it can; each body left out adds its sentence to `problems` when given.
  static Scene shown(const ombric_part::part::Part& part, const DisplayMeshFn& mesh,
                     std::vector<std::string>* problems = nullptr);
  // The same at a finer tolerance, refused whole when the mesh has more triangles than the budget.
  static Finer shown_finer(const ombric_part::part::Part& part, std::size_t budget, const std::atomic<bool>& stop,
                           double tolerance, const DisplayMeshFn& mesh);
  // The scene restricted to the part's visible bodies; the scene itself when none is hidden.
  static Scene shown_of(const ombric_part::part::Part& part, Scene scene);
  // Indices of the last result's bodies not hidden by the part's body visibility, ascending.
  static std::vector<std::size_t> visible_bodies(const ombric_part::part::Part& part);

  // Empties the edge ranges of the seams of the given solids (solid i is body i).
  void hide_seams(std::span<const cadkernel::topo::Solid> solids);
  // A new scene holding only the faces, edge lines and vertices of those bodies.
  Scene only_bodies(std::span<const std::size_t> bodies) const;
  // Box of the corners of all face triangles; none without any.
  std::optional<math::BBox> bbox() const;
  // Every face the ray passes through, nearest first, faces at equal distances in face order. Distances
  // are in multiples of |dir|.
  std::vector<Hit> hits_along(math::Vec3 origin, math::Vec3 dir) const;

  friend bool operator==(const Scene&, const Scene&) = default;
};

// A finer scene, or why there is none.
struct Finer {
  struct TooMany {
    std::size_t triangles = 0;
    friend bool operator==(TooMany, TooMany) = default;
  };
  struct Stopped {
    friend bool operator==(Stopped, Stopped) = default;
  };
  std::variant<Scene, TooMany, Stopped> value;
};

}  // namespace ombric_core::scene
