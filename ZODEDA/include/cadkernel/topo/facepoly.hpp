// A face's trimming loops as closed polygons in its (u, v) plane, with point location against the
// trimmed face, the nearest boundary edge, an interior point and the face's box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/geom/sample_trace.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::topo {
struct Solid;
struct Face;
struct Coedge;
}  // namespace cadkernel::topo

namespace cadkernel::topo::facepoly {

using Loop = std::vector<Coedge>;

// Location of a point against a face or a solid; declared order is part of the contract.
enum class Loc : std::uint8_t { In = 0, On = 1, Out = 2 };

// One boundary sample: its (u, v) and the 3-D point it came from.
struct LoopSample {
  math::Vec2 uv;
  math::Vec3 p;
};

// Boundary samples of one face kept coedge by coedge, so that sampling the same face again (at another
// tolerance) takes every coedge whose parameters come out the same from here instead of placing its points on
// the surface again. Bound to the first face it serves; another face starts it afresh.
struct SampleMemo {
  struct Entry {
    std::size_t edge = 0;
    bool fwd = true;
    std::vector<double> ts;
    std::vector<LoopSample> samples;
  };
  const Face* face = nullptr;
  std::vector<Entry> entries;
  // Where the next lookup starts: a second sampling visits the coedges in the same order.
  std::size_t next = 0;
  // The finest chord sampling of each NURBS edge met, by edge index, looked up the same way.
  std::vector<std::pair<std::size_t, geom::curve::SampleTrace>> traces;
  std::size_t next_trace = 0;
};

struct NearestBoundary {
  std::size_t edge = 0;
  bool fwd = true;
  double distance = 0.0;
  // Curve parameter of the nearest point.
  double t = 0.0;
};

// A coedge with the box of its edge.
struct CoedgeBox {
  math::BBox box;
  std::size_t edge = 0;
  bool fwd = true;
};

struct FacePoly {
  // Closed polygons in (u, v), one per input loop; the closing segment is implied.
  std::vector<std::vector<math::Vec2>> loops;
  // The 3-D points behind loops, same shape.
  std::vector<std::vector<math::Vec3>> pts;
  // Chord tolerance the loops were sampled with.
  double tol = 0.0;
  // Per loop, the lowest and highest v of its points (NaNs left out), set by span_loops: contains_uv passes over a
  // loop its row misses. Left empty, or of another length than loops, every loop is walked.
  std::vector<math::Vec2> v_spans{};
  // The boxes of the face's coedges in loop order, kept by an owner that outlives neither the solid nor its
  // sameness (the solid index): while the owner lives, locating a point on boxes_face of boxes_solid starts from
  // them.
  std::vector<CoedgeBox> coedge_boxes{};
  std::weak_ptr<const void> boxes_owner{};
  const Solid* boxes_solid = nullptr;
  const Face* boxes_face = nullptr;

  static FacePoly of_loops(const Solid& solid, const Face& face, std::span<const Loop> loops, double tol,
                           SampleMemo* memo = nullptr);
  // Sets v_spans from loops; of_loops does so.
  void span_loops();
  // Even-odd rule over all loops; no tolerance at the boundary.
  bool contains_uv(double u, double v) const;
  // Appends to rows[r] the u of every polygon edge crossing the row vs[r] (ascending), in polygon order: (u,
  // vs[r]) is inside when an odd number lie beyond u, the test of contains_uv. Each edge is visited once.
  void rows_crossings(std::span<const double> vs, std::span<std::vector<double>> rows) const;
  // Centroid of the largest ear-cut triangle; none when nothing can be cut.
  std::optional<math::Vec2> interior_uv() const;
};

// One loop sampled along its coedges, the shared vertex between coedges kept once (twice at a pole).
std::vector<LoopSample> loop_samples(const Solid& solid, const Face& face, std::span<const Coedge> loop, double tol,
                                     SampleMemo* memo = nullptr);
// All points in one list and the start of every loop after the first: the input of ear cutting.
std::pair<std::vector<math::Vec2>, std::vector<std::size_t>> flatten(std::span<const std::vector<math::Vec2>> loops);
// The coedge whose edge passes closest to p; coarse measures polyline edges against their vertex chain.
std::optional<NearestBoundary> nearest_boundary(const Solid& solid, std::span<const Loop> loops, math::Vec3 p,
                                                bool coarse);
Loc locate_in_face(const Solid& solid, const Face& face, const FacePoly& fp, math::Vec3 p, double tol);
// A point of the face bounded by loops, well away from that boundary.
std::optional<math::Vec3> interior_point(const Solid& solid, const Face& face, std::span<const Loop> loops,
                                         const FacePoly& fp);
math::BBox face_bbox(const Solid& solid, std::size_t face, SampleMemo* memo = nullptr);
// The box of a face not (or not yet) in the solid, bounded by the solid's edges and vertices.
math::BBox face_bbox(const Solid& solid, const Face& face, SampleMemo* memo = nullptr);

}  // namespace cadkernel::topo::facepoly
