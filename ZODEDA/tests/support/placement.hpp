// Mass properties of a body turned and carried far off, against the body's own where it was built.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>

#include "cadkernel/integrate.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/random.hpp"

namespace cadkernel::support {

// Some ulps of the faces' area times a distance: what rounding may move the volume by when the faces lie that far
// from the point integrated about (each inner line sums terms that large), or from the origin (their coordinates
// then round that coarsely).
inline double volume_rounding(const query::MassProps& m, double lever) {
  return 32.0 * std::numeric_limits<double>::epsilon() * m.area * lever;
}

// The body turned about a random axis through its box's centre and carried `reach` off, `moves` times from the
// seed: its volume by the mass properties agrees with the body's own to 1e-12 relative plus the rounding of its
// coordinates there, its area to 1e-12 relative, its centroid, carried along, to 1e-12 of the distance plus the
// volume's error over its size; with `about_far`, also its volume about the origin and about a point `reach`
// further off.
inline void expect_props_kept_when_moved(const topo::Solid& s, std::uint64_t seed, double reach,
                                         const std::string& what, bool about_far = true, int moves = 3) {
  const query::MassProps own = query::mass_props(s);
  const math::BBox box = s.bbox();
  const math::Vec3 mid = (box.min + box.max) * 0.5;
  const double size = box.min.distance(box.max);
  std::mt19937_64 rng(seed);
  for (int k = 0; k < moves; ++k) {
    const math::Transform turn = math::Transform::rotation(mid, random_direction(rng), random_uniform(rng, 0.5, 6));
    math::Transform move = turn;
    move.t += random_direction(rng) * reach;
    const topo::Solid moved = s.transformed(move);
    const double lever = reach + size;
    const double tol = 1e-12 * std::abs(own.volume) + volume_rounding(own, lever);
    const std::string at = what + ", move " + std::to_string(k);
    const query::MassProps m = query::mass_props(moved);
    EXPECT_NEAR(m.volume, own.volume, tol) << at << ": by the mass properties";
    EXPECT_NEAR(m.area, own.area, 1e-12 * own.area) << at;
    EXPECT_LE(m.centroid.distance(move.apply(own.centroid)), 1e-12 * lever + tol / std::abs(own.volume) * size)
        << at << ": centroid";
    if (!about_far) continue;
    EXPECT_NEAR(integrate::solid_integrals_about(moved, {}).volume, own.volume, tol) << at << ": about the origin";
    const math::Vec3 far = m.centroid + random_direction(rng) * reach;
    EXPECT_NEAR(integrate::solid_integrals_about(moved, far).volume, own.volume, 2 * tol)
        << at << ": about a far point";
  }
}

}  // namespace cadkernel::support
