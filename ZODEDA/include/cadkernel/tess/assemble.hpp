// Steps of solid meshing that work on plain lists: edge sample thinning, the boundary crossing test and
// the refinement it asks for, appending face meshes, and the repair of slivers across face seams.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::tess {
struct Mesh;
struct FaceMesh;
}  // namespace cadkernel::tess

namespace cadkernel::tess::assemble {

// Parameters along one edge with the curve points at them.
struct EdgeSamples {
  std::vector<double> t;
  std::vector<math::Vec3> p;
};

// Keeps the first and last sample and every interior one farther than the linear tolerance from both the
// last kept point and the end point.
EdgeSamples thin_samples(std::span<const double> ts, std::span<const math::Vec3> points);
// The same on samples already in place.
void thin_in_place(EdgeSamples& samples);

// (edge index, segment index): the span between parameters s and s + 1 of an edge.
using Tag = std::pair<std::size_t, std::size_t>;

struct BoundarySample {
  math::Vec2 uv;
  std::optional<Tag> tag;
};

// Segments of a face's boundary loops (loop 0 outer) whose chords cross another boundary chord, then the
// segments of every loop wound the wrong way.
std::vector<Tag> crossing_tags(const std::vector<std::vector<BoundarySample>>& loops, bool reversed);

// Halves every tagged segment (duplicates count once), inserting from the highest tag down; returns the
// number of distinct tags.
std::size_t halve_segments(std::vector<EdgeSamples>& edges, std::vector<Tag> tags,
                           const std::function<math::Vec3(std::size_t edge, double t)>& eval);

// Appends a face mesh made against a shared prefix of base positions.
void append_face(Mesh& mesh, const FaceMesh& face, std::uint32_t face_index, std::size_t base);

// The corner of smallest height (first of equal heights) and that height.
std::pair<int, double> smallest_height(math::Vec3 a, math::Vec3 b, math::Vec3 c);

// True when smallest_height(a, b, c) is surely at least h: twice the area squared beats (2 h times the longest
// side) squared, in the normal range, without square roots. False says nothing.
inline bool heights_surely_at_least(math::Vec3 a, math::Vec3 b, math::Vec3 c, double h) {
  const math::Vec3 n = (b - a).cross(c - a);
  const math::Vec3 ab = b - a, bc = c - b, ca = a - c;
  const double longest = std::max({ab.dot(ab), bc.dot(bc), ca.dot(ca)});
  const double need = 4 * h * h * longest;
  const double twice = n.dot(n);
  return std::isnormal(need) && twice > need && twice < INFINITY;
}

// True when no triangle of the face (its indices below the size of shared name shared positions, the others
// its own from there on) that could lie on a seam is a sliver repair_seams would look at, in whatever corner
// order: every one with two shared corners is surely twice tol high. The others cannot be flipped: the face's
// own positions belong to no other face, so across any side through one of them lies this face again.
bool clear_of_slivers(const FaceMesh& face, std::span<const math::Vec3> shared, double tol);

// Flips slivers thinner than tol whose long side is a seam between two faces with the neighbour across it.
void repair_seams(Mesh& mesh, double tol);

// repair_seams when the slivers it could flip (those whose long side is a seam) can only be among the triangles
// in the given [begin, end) index ranges; it looks further only when one of those is a sliver.
void repair_seams(Mesh& mesh, double tol, std::span<const std::pair<std::size_t, std::size_t>> suspects);

}  // namespace cadkernel::tess::assemble
