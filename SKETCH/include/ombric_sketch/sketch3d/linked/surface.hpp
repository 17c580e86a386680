// A curved model face lent to the 3D solver by the host, one per linked curved face.
#pragma once

#include "ombric_sketch/plane.hpp"

namespace ombric_sketch::sketch3d::linked {

// The face's point nearest to a query and its unit normal there, pointing out of the solid.
struct SurfacePoint {
  plane::Vec3 point;
  plane::Vec3 normal;
};

class SurfaceRef {
 public:
  virtual ~SurfaceRef() = default;
  virtual SurfacePoint closest(plane::Vec3 p) const = 0;

 protected:
  SurfaceRef() = default;
  SurfaceRef(const SurfaceRef&) = default;
  SurfaceRef& operator=(const SurfaceRef&) = default;
};

}  // namespace ombric_sketch::sketch3d::linked
