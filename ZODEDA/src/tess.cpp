// Tessellation requests fitted to the model, and the area and volume of a mesh.
#include "cadkernel/tess.hpp"

#include <algorithm>
#include <cmath>

#include "cadkernel/tess/limits.hpp"
#include "cadkernel/tolerance.hpp"

namespace cadkernel::tess {

using math::Vec3;

TessParams TessParams::sanitized(TessParams params, std::span<const Vec3> vertices) {
  const math::BBox box = math::BBox::of_points(vertices);
  double d = limits::DIAGONAL_FLOOR;
  if (!vertices.empty() && !(box.min.x > box.max.x)) d = std::max((box.max - box.min).length(), limits::DIAGONAL_FLOOR);
  const double finest = d / limits::CHORD_DIVISOR;
  double chord = std::isfinite(params.chord) ? std::clamp(params.chord, finest, d) : finest;
  chord = std::max(chord, tol::SECOND);
  const double angle = std::isfinite(params.angle) ? std::clamp(params.angle, limits::ANGLE_MIN, limits::ANGLE_MAX)
                                                   : limits::ANGLE_DEFAULT;
  return {chord, angle};
}

double model_tolerance(std::span<const Vec3> vertices) {
  double m = 0.0;
  for (const Vec3& v : vertices) m = std::fmax(m, std::fmax(std::fabs(v.x), std::fmax(std::fabs(v.y), std::fabs(v.z))));
  return std::max(tol::LINEAR, m * limits::MODEL_TOL_REL);
}

double Mesh::area() const {
  double sum = 0.0;
  for (const Triangle& t : triangles) {
    const Vec3 a = positions[t[0]], b = positions[t[1]], c = positions[t[2]];
    sum += 0.5 * (b - a).cross(c - a).length();
  }
  return sum;
}

double Mesh::volume() const {
  double sum = 0.0;
  for (const Triangle& t : triangles) sum += positions[t[0]].dot(positions[t[1]].cross(positions[t[2]]));
  return sum / 6.0;
}

}  // namespace cadkernel::tess
