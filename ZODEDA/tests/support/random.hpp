// Seeded random draws shared by property tests.
#pragma once

#include <limits>
#include <random>

#include "cadkernel/math.hpp"

namespace cadkernel::support {

// A draw between lo and hi, taken in either order: the distribution's own formula, lo + (hi - lo) u for u in
// [0, 1), bit for bit, without its demand that lo not exceed hi (draws whose bounds cross, as a narrow plate's
// margins do, land between them).
inline double random_uniform(std::mt19937_64& rng, double lo, double hi) {
  return std::generate_canonical<double, std::numeric_limits<double>::digits>(rng) * (hi - lo) + lo;
}

// A unit vector in a random direction: a point drawn in the cube, kept when inside the shell 0.2–1.
inline math::Vec3 random_direction(std::mt19937_64& rng) {
  for (;;) {
    const math::Vec3 v{random_uniform(rng, -1, 1), random_uniform(rng, -1, 1), random_uniform(rng, -1, 1)};
    if (v.length() > 0.2 && v.length() < 1.0) return v / v.length();
  }
}

}  // namespace cadkernel::support
