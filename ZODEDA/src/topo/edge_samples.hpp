// Boundary samples of a solid's edges taken once for all the faces they bound, for the solid index.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo/facepoly.hpp"

namespace cadkernel::topo::facepoly {

// The samples of a solid's edges: per edge its parameters and points in its own direction
// and, where two of its faces share an analytic surface bit for bit, their (u, v) on it before unwrapping.
// Sampling a face at an edge's tolerance takes them over unchanged.
struct EdgeSamples {
  struct Entry {
    bool taken = false;
    // The chord the edge was sampled with: the tolerance of its first face.
    double tol = 0.0;
    std::vector<double> ts;
    std::vector<math::Vec3> points;
    // Empty unless uv_face names the face whose surface they are on.
    std::vector<math::Vec2> uv;
    std::size_t uv_face = 0;
  };
  std::vector<Entry> edges;  // by edge index

  // At the chords of the faces' boxes, but for the edges whose parameters come out as in known (if given): a
  // face's sample memo hands those over from its polygon.
  static EdgeSamples of_boxes(const Solid& solid, const EdgeSamples* known = nullptr);
  // At tols[f] for face f: an edge at the chord of its first face, its (u, v) shared only with faces of that
  // chord; none for the edges sampled alike in known (if given).
  static EdgeSamples of_faces(const Solid& solid, std::span<const double> tols, const EdgeSamples* known = nullptr);
};

// The sampling chord of a face's box.
double box_chord(const Solid& solid, const Face& face);

// face_bbox with the edges sampled at the box's chord in shared (if given) taken from it.
math::BBox face_bbox_sharing(const Solid& solid, const Face& face, SampleMemo* memo, const EdgeSamples* shared);

// Keeps in fp the boxes of face's coedges, face being one of solid's, for as long as owner lives.
void keep_coedge_boxes(FacePoly& fp, std::weak_ptr<const void> owner, const Solid& solid, const Face& face);

// How far from m the projection of m + dir·s' can lie, for every step s' up to s, when the surface's projection
// (eval of uv) is its closest point: a plane, or a cylinder or sphere of positive radius, on an orthonormal frame.
// The projection then lies within |x − m| + dist(m, surface) of x = m + dir·s'. Infinity on other surfaces.
struct ProbeReach {
  bool valid = false;
  // The magnitudes the projections' rounding grows with, and |project(m) − m|.
  double scale = 0.0;
  double e0 = 0.0;

  static ProbeReach of(const geom::surface::Surface& s, math::Vec3 m);
  double bound(double s, double dir_len) const;
};

// The inline count of a map over the solid's face boxes: all of them when their work is too light to hand to
// the workers, else 1.
std::size_t box_inline_items(const Solid& solid);

}  // namespace cadkernel::topo::facepoly
