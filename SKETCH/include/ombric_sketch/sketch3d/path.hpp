// 3D sketch curves resolved into space (line, arc, spline), their geometry and editing queries, and the
// ordered chains of them that a sweep follows.
#pragma once

#include <cstdint>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::sketch3d::path {

using plane::Vec3;

// Unit tangent in the direction of travel (or zero) and the curvature vector (towards the centre of
// curvature, length 1 / radius; zero for a line).
struct EndFrame {
  Vec3 tangent;
  Vec3 curvature;
  friend bool operator==(const EndFrame&, const EndFrame&) = default;
};

// A value: no ids. Queries use one parameter t in [0, 1] from start to end: the fraction of a line, of an
// arc's sweep, or of a spline's knot domain.
struct Curve3 {
  struct Line {
    Vec3 start;
    Vec3 end;
    friend bool operator==(const Line&, const Line&) = default;
  };
  // Counter-clockwise about the normal from start to end; the radius is centre to start, `end` gives only
  // the angle (flattening and conversion finish exactly at it). End on start is a full turn.
  struct Arc {
    Vec3 centre;
    Vec3 start;
    Vec3 end;
    Vec3 normal;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  using Spline = spline::BSplineN<Vec3>;

  using Kind = std::variant<Line, Arc, Spline>;
  Kind kind;

  Curve3(Line v) : kind(v) {}               // NOLINT: a curve is one of its kinds
  Curve3(Arc v) : kind(v) {}                // NOLINT
  Curve3(Spline v) : kind(std::move(v)) {}  // NOLINT

  friend bool operator==(const Curve3&, const Curve3&) = default;

  // The arc's sweep angle in (0, 2π]: an end on the start ray is a full turn; NaN stays NaN.
  static double sweep(const Vec3& centre, const Vec3& start, const Vec3& end, const Vec3& normal);
  double length() const;
  // Polyline from start to end; an arc gives at most 65,536 segments.
  std::vector<Vec3> flatten(double tolerance) const;
  EndFrame frame_at(bool at_end) const;
  // The same points traversed the other way.
  Curve3 reversed() const;
  // The exact B-spline: degree 1 for a line, quadratic rational pieces of at most a quarter turn for an arc.
  spline::BSplineN<Vec3> to_nurbs() const;

  Vec3 at(double t) const;
  // t of the curve point nearest to p, in [0, 1]; 0 for a line of zero length.
  double closest_parameter(Vec3 p) const;
  // Parameters on this curve where the other meets it, ascending, none within 1e-6 of another.
  std::vector<double> intersections(const Curve3& other) const;
};

// Closest points of segments p0p1 and q0q1 and their distance.
struct SegmentClosest {
  Vec3 on_p;
  Vec3 on_q;
  double distance = 0.0;
};
SegmentClosest segment_closest(Vec3 p0, Vec3 p1, Vec3 q0, Vec3 q1);

// Continuity where one curve of a path meets the next.
enum class Joint : std::uint8_t { Corner = 0, Tangent = 1, Smooth = 2 };

// Curves in traversal order, each turned to run the way of travel, so curve i ends where curve i + 1 starts.
struct Path3 {
  std::vector<Curve3> curves;
  // Joint i joins curve i to curve (i + 1) mod n: n − 1 of them on an open path, n on a closed one.
  std::vector<Joint> joints;
  std::vector<std::uint64_t> entities;  // entity id of each curve
  bool closed = false;
  friend bool operator==(const Path3&, const Path3&) = default;
};

// How the end frame of one curve meets the start frame of the next.
Joint joint_between(const EndFrame& a, const EndFrame& b);

}  // namespace ombric_sketch::sketch3d::path
