// Numbers and near-point checks the tests share.
#pragma once

#include <gtest/gtest.h>

#include <limits>

#include "cadkernel/math.hpp"

namespace cadkernel::support {

inline constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// Coordinates within `tol` of each other.
inline void expect_near(math::Vec3 a, math::Vec3 b, double tol = 1e-12) {
  EXPECT_NEAR(a.x, b.x, tol) << a << " vs " << b;
  EXPECT_NEAR(a.y, b.y, tol) << a << " vs " << b;
  EXPECT_NEAR(a.z, b.z, tol) << a << " vs " << b;
}

}  // namespace cadkernel::support
