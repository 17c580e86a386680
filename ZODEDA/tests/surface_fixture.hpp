// Surfaces shared by the surface and curve tests: one tilted, off-origin example of every kind.
#pragma once

#include <cmath>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/knot.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"

namespace surface_fixture {

using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using NurbsSurface = cadkernel::geom::nurbs::surface::NurbsSurface;

// The direction arguments are neither unit length nor perpendicular (their dot product is 0.38),
// so Frame::new_ has to build the axes from them.
inline Frame tilted() { return Frame::new_({1.0, -2.0, 0.5}, {0.3, 0.4, 1.0}, {1.0, 0.2, 0.0}); }

// A rational bicubic bump over about [0, 4] × [0, 3].
inline std::shared_ptr<const NurbsSurface> bump(double lift = 0.0) {
  const std::size_t nu = 5, nv = 4;
  cadkernel::geom::nurbs::surface::Net ctrl(nu, std::vector<Vec3>(nv));
  cadkernel::geom::nurbs::surface::WeightNet w(nu, std::vector<double>(nv, 1.0));
  for (std::size_t i = 0; i < nu; ++i) {
    for (std::size_t j = 0; j < nv; ++j) {
      // Adding lift to each control point's z shifts the whole surface by that amount, so a tiny
      // lift gives a near copy for comparisons.
      ctrl[i][j] = {double(i), double(j), 0.4 * std::sin(1.3 * double(i) + 0.7 * double(j)) + lift};
      // Weights cycle through 1.0, 1.1 and 1.2, so the surface is truly rational: i = 1, j = 2
      // gives 5 % 3 = 2, hence 1.2.
      w[i][j] = 1.0 + 0.1 * double((i + 2 * j) % 3);
    }
  }
  namespace knot = cadkernel::geom::nurbs::knot;
  auto s = NurbsSurface::new_(3, 3, knot::clamped_uniform(3, nu), knot::clamped_uniform(3, nv), ctrl, w);
  if (!s) throw std::runtime_error(s.error());
  // Each call allocates a new payload, so two bumps with equal lift are equal in data but not in
  // pointer.
  return std::make_shared<const NurbsSurface>(std::move(*s));
}

// Tests branch on name, so renaming an entry changes which checks it gets.
struct Named {
  std::string name;
  Surface s;
  // A parameter box inside which inversion is unique and the surface is smooth.
  double u0, u1, v0, v1;
};

inline std::vector<Named> analytic() {
  const Frame f = tilted();
  // Angles stop at ±3, short of the seam at ±π, and the sphere's v at ±1.4, short of the poles.
  // The cone's apex lies at v = -2 / tan(0.4), about -4.73, well below its box.
  return {
      {"plane", Surface::Plane{f}, -5.0, 5.0, -5.0, 5.0},
      {"cylinder", Surface::Cylinder{f, 2.0}, -3.0, 3.0, -4.0, 4.0},
      {"cone", Surface::Cone{f, 2.0, 0.4}, -3.0, 3.0, -2.0, 4.0},
      {"sphere", Surface::Sphere{f, 2.5}, -3.0, 3.0, -1.4, 1.4},
      {"torus", Surface::Torus{f, 3.0, 1.0}, -3.0, 3.0, -3.0, 3.0},
  };
}

inline std::vector<Named> all() {
  auto out = analytic();
  // The margin keeps finite-difference steps inside the [0, 1] domain.
  out.push_back({"nurbs", Surface::Nurbs{bump()}, 0.05, 0.95, 0.05, 0.95});
  return out;
}

}  // namespace surface_fixture
