// Display meshes of the starter designs, built without the kernel: closed planar contours (circles, polygons
// with rounded corners), their triangulation with holes, prisms with face ids and outline edges, round holes
// cut through side walls and lined with tubes and countersinks, and open or closed boxes. Single-precision
// millimetres, model coordinates with Z up. Every routine returns some mesh for any input.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace tarnel_fe::model::geom {

using P2 = std::array<float, 2>;
using P3 = std::array<float, 3>;
using Tri = std::array<std::uint32_t, 3>;

// The mesh of one display part. Faces do not share vertices: each face appends its own copies.
struct Mesh3 {
  std::vector<P3> positions;
  // Counter-clockwise seen from the outside.
  std::vector<Tri> triangles;
  // One per triangle; triangles with the same id form one face.
  std::vector<std::uint32_t> face_ids;
  // Vertex pairs drawn as outline lines.
  std::vector<std::array<std::uint32_t, 2>> edges;
  // Face ids handed out so far; the next face takes this id.
  std::uint32_t faces = 0;

  // Appends the points and the triangles (indices into `points`) with the given face id, each triangle wound
  // to face along `normal`. Does not change `faces`. An index past the points raises base::InternalError.
  void push(std::span<const P3> points, std::span<const Tri> tris, std::uint32_t face, P3 normal);
  // Appends the points and triangles, windings as given, as one new face.
  void add_face(std::span<const P3> points, std::span<const Tri> tris);
  // Appends another mesh whole, renumbering its vertices and face ids.
  void append(const Mesh3& other);

  friend bool operator==(const Mesh3&, const Mesh3&) = default;
};

// A closed planar polygon; `edge_ids[i]` names the segment leaving point i. Segments with one id become one
// face when walled.
struct Contour {
  std::vector<P2> points;
  std::vector<std::uint32_t> edge_ids;

  // Counter-clockwise from +x, round(8 × radius) points kept within 32..64, one edge id.
  static Contour circle(P2 centre, float radius);
  // The closed polygon through the corners (x, y, radius), each corner rounded by an arc of its radius; a
  // straight edge and each arc are faces of their own.
  static Contour filleted(std::span<const P3> corners);
  // A copy turned counter-clockwise or clockwise; reversing keeps each id with its segment. A contour
  // without one id per point raises base::InternalError.
  Contour oriented(bool counter_clockwise) const;

  friend bool operator==(const Contour&, const Contour&) = default;
};

// A placement: contour point (x, y) at height z lands on origin + x·x_axis + y·y_axis + z·(x_axis × y_axis).
struct Frame {
  P3 origin{0, 0, 0};
  P3 x_axis{1, 0, 0};
  P3 y_axis{0, 1, 0};

  P3 normal() const;
  P3 at(float x, float y, float z) const;
  // A direction (no origin added).
  P3 along(float x, float y, float z) const;

  friend bool operator==(const Frame&, const Frame&) = default;
};

// A round hole asked for by a caller, model coordinates.
struct BoreSpec {
  // A countersunk head on the side `head_dir` points out of, `head_radius` at that wall's surface.
  bool has_head = false;
  float head_radius = 0;
  P3 head_dir{0, 0, 0};
  // A point on the axis.
  P3 origin{0, 0, 0};
  P3 axis{0, 0, 1};
  float radius = 0;
};

// A hole while a solid is built, in the solid's frame coordinates.
struct Bore {
  struct Hit {
    // Distance along the axis from `origin`.
    float depth = 0;
    // Opening radius there.
    float radius = 0;
    // That wall was the head side.
    bool head = false;
    friend bool operator==(const Hit&, const Hit&) = default;
  };
  std::vector<Hit> hits;
  // Points per ring.
  std::uint32_t segments = 32;
  bool has_head = false;
  float head_radius = 0;
  P3 head_dir{0, 0, 0};
  P3 origin{0, 0, 0};
  P3 axis{0, 0, 1};
  float radius = 0;

  // The requested bore in the frame's coordinates (axes taken as unit and perpendicular), no hits yet.
  static Bore in_frame(const BoreSpec& spec, const Frame& frame);
  // The ring of `segments` points round the axis at `depth`, model coordinates.
  std::vector<P3> ring(const Frame& frame, float depth, float ring_radius) const;
};

// Ear clipping with hole bridging. The outline counter-clockwise, holes clockwise; the triangles index the
// outline points followed by each hole's points in order. A hole no outline edge to its right crosses is
// left out.
std::vector<Tri> triangulate_holes(std::span<const P2> outline, std::span<const std::span<const P2>> holes);

// A closed prism over the polygon between `base` and `base + height`, every side its own face, with the
// top and bottom rings and the sharp vertical corners as outline edges.
Mesh3 extrude(std::span<const P2> points, float base, float height);

// Adds one flat face at height z: the outline (counter-clockwise) less the holes (clockwise), facing along
// the frame's normal when `up`, against it otherwise.
void cap(Mesh3& mesh, std::span<const P2> outline, std::span<const Contour> holes, const Frame& frame, float z,
         bool up);

// Adds the walls of a contour between z0 and z1, facing away from the material of a counter-clockwise
// outline or a clockwise hole; bores square to a wall cut round openings in it and record their hits.
void sides(Mesh3& mesh, const Contour& contour, const Frame& frame, std::span<Bore> bores, float z0, float z1);

// A closed prism of the outline less the holes, `thickness` along the frame's normal (a negative one grows
// the other way), with the bores cut through its walls and lined between their first and last walls.
Mesh3 solid(const Contour& outline, std::span<const Contour> holes, const Frame& frame, std::span<const BoreSpec> bores,
            float thickness);

struct Rect {
  float x = 0;
  float y = 0;
  float width = 0;
  float height = 0;
};

// A box over the rectangle with rounded vertical corners from `base` up `height`; open, a tray with walls
// and floor `wall` thick. The holes go through the floor.
Mesh3 cup(Rect rect, bool open, std::span<const Contour> holes, float corner_radius, float base, float height,
          float wall);

}  // namespace tarnel_fe::model::geom
