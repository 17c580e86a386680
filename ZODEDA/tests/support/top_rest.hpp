// Where the fill of a ball resting on a wall's top edge over its turn (TopRest) starts, and how far a point lies from
// the surfaces that may bound it there: shared by the kernel's tests of that fill.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend/crease.hpp"
#include "cadkernel/ops/blend/end_rest.hpp"

namespace cadkernel::support {

// Along the radius of the ball at turn w (TopRest::centre's s) through its pipe's point at t, out to 1.3 radii: the
// first point TopRest::filled holds, to 2^-40 of the search's step. None where none is found short of a body
// (inside(p) below zero).
template <class Inside>
std::optional<math::Vec3> fill_start(const ops::blend::TopRest& top, double w, double t, const Inside& inside) {
  const double r = top.ball.r;
  const math::Vec3 c = top.centre(w), u = (top.envelope(w, t) - c) / r;
  const auto ray = [&](double f) { return c + u * (r * f); };
  double lo = 1.0, hi = 0.0;
  for (int q = 1; q <= 30 && hi == 0.0; ++q) {
    const double f = 1.0 + 0.3 * q / 30;
    if (inside(ray(f)) < 0.0) break;
    (top.filled(ray(f)) ? hi : lo) = f;
  }
  if (hi == 0.0) return std::nullopt;
  for (int q = 0; q < 40; ++q) {
    const double f = 0.5 * (lo + hi);
    (top.filled(ray(f)) ? hi : lo) = f;
  }
  return ray(hi);
}

// How far p lies off the pipe over the turn (a search over a thousand of its centres), the rounds before the turn
// (round_gap) and the side round (side_gap), each as a distance.
inline std::array<double, 3> top_bound_gaps(const ops::blend::TopRest& top, math::Vec3 p) {
  double near = INFINITY;
  for (int m = 0; m <= 1000; ++m) near = std::min(near, p.distance(top.centre(1.0 + m / 1000.0)));
  return {std::abs(near - top.ball.r), std::abs(ops::blend::round_gap(top, p)), std::abs(ops::blend::side_gap(top, p))};
}

}  // namespace cadkernel::support
