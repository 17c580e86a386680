// A profile set on a path: whether the path doubles back where its smooth pieces meet, where it meets the
// profile's plane and which way the sweep runs from there, and the profile's plane turned square to the path.
// Also the path of a 3D sketch.
#pragma once

#include <expected>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::sketch3d::model {
struct Sketch3;
}

namespace ombric_part::part {

// The profile's place on a path: `plane` starts at the path's start, square to it; the profile's sketch
// coordinates move by (du, dv) and, when `flipped`, have their v mirrored before they are read in `plane`.
struct PathPlacement {
  ombric_sketch::plane::SketchPlane plane;
  double du = 0.0;
  double dv = 0.0;
  bool flipped = false;
};

// Nothing, or the sentence saying the path turns straight back where two of its pieces meet.
std::expected<void, std::string> check_fold_back(const cadkernel::geom::nurbs::curve::NurbsCurve& path);

// The path from where it meets the plane nearest `near`: the path itself, reversed, restarted there when it
// closes, or the two runs from there (towards the end first). Distances in sentences are in `unit`, the
// unit the geometry is drawn in.
std::expected<std::vector<cadkernel::geom::nurbs::curve::NurbsCurve>, std::string> path_from_plane(
    const ombric_sketch::plane::SketchPlane& plane, const cadkernel::geom::nurbs::curve::NurbsCurve& path,
    const cadkernel::math::Vec3& near, feature::LengthUnit unit);

// The profile's plane turned to stand square to the path at its start.
std::expected<PathPlacement, std::string> normal_to_path(const ombric_sketch::plane::SketchPlane& plane,
                                                         const cadkernel::geom::nurbs::curve::NurbsCurve& path);

// The one path of a 3D sketch as one curve.
std::expected<cadkernel::geom::nurbs::curve::NurbsCurve, std::string> sketch3d_path(
    const ombric_sketch::sketch3d::model::Sketch3& sketch);

}  // namespace ombric_part::part
