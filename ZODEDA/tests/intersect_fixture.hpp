// Shared pieces of the intersection tests: surfaces placed by frames and random rigid poses.
#pragma once

#include <cmath>
#include <random>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"

namespace ixtest {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;

// The x axis is whichever perpendicular any_perp returns, so use world instead where a test
// depends on the angle about z.
inline Frame frame(Vec3 o, Vec3 z) { return Frame::new_(o, z, z.any_perp()); }
inline Frame world(Vec3 o = {}) { return Frame::new_(o, {0, 0, 1}, {1, 0, 0}); }

inline Surface plane(const Frame& f) { return Surface{Surface::Plane{f}}; }
inline Surface cylinder(const Frame& f, double r) { return Surface{Surface::Cylinder{f, r}}; }
// The radius is r at the frame's origin and changes by tan(a) per unit along z: r = 1 with a = π/4
// puts the apex at z = -1.
inline Surface cone(const Frame& f, double r, double a) { return Surface{Surface::Cone{f, r, a}}; }
inline Surface sphere(const Frame& f, double r) { return Surface{Surface::Sphere{f, r}}; }
inline Surface torus(const Frame& f, double major, double minor) { return Surface{Surface::Torus{f, major, minor}}; }

inline Vec3 random_unit(std::mt19937_64& rng) {
  // Independent normal components favour no direction, whereas normalised points of a cube would
  // crowd towards its corners.
  std::normal_distribution<double> n(0.0, 1.0);
  for (;;) {
    const Vec3 v{n(rng), n(rng), n(rng)};
    // Near-zero draws are redrawn, since their length is a poor divisor.
    if (v.length() > 1e-3) return v.unit();
  }
}

inline Vec3 random_point(std::mt19937_64& rng, double extent) {
  std::uniform_real_distribution<double> u(-extent, extent);
  return {u(rng), u(rng), u(rng)};
}

inline Frame random_frame(std::mt19937_64& rng, double extent) {
  // The two directions are drawn independently, so the third argument is generally not
  // perpendicular to the second.
  return Frame::new_(random_point(rng, extent), random_unit(rng), random_unit(rng));
}

}  // namespace ixtest
