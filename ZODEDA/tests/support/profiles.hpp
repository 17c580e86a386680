// Planar profiles shared by the kernel's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/profile.hpp"

namespace cadkernel::support {

// The rectangle lo-hi on the frame, sides counter-clockwise from the bottom one, tagged in that order.
inline profile::Profile rectangle(const math::Frame& frame, math::Vec2 lo, math::Vec2 hi,
                                  std::vector<std::uint64_t> tags = {}) {
  using profile::Seg2;
  auto p = profile::Profile::new_(frame,
                                  {Seg2::line(lo, {hi.x, lo.y}), Seg2::line({hi.x, lo.y}, hi),
                                   Seg2::line(hi, {lo.x, hi.y}), Seg2::line({lo.x, hi.y}, lo)},
                                  {});
  EXPECT_TRUE(p.has_value()) << p.error();
  if (!tags.empty()) {
    p = std::move(*p).with_tags({std::move(tags)});
    EXPECT_TRUE(p.has_value()) << p.error();
  }
  return *p;
}

// The square of half side `half` centred on the origin, counter-clockwise from its bottom side.
inline std::vector<profile::Seg2> centred_square(double half) {
  using profile::Seg2;
  return {Seg2::line({-half, -half}, {half, -half}), Seg2::line({half, -half}, {half, half}),
          Seg2::line({half, half}, {-half, half}), Seg2::line({-half, half}, {-half, -half})};
}

// The whole circle of radius r about the origin as one arc.
inline std::vector<profile::Seg2> full_circle(double r) {
  return {profile::Seg2::arc({0, 0}, r, 0, 2 * std::numbers::pi)};
}

// The profile, which must be valid, on the frame.
inline profile::Profile profile_on(const math::Frame& f, std::vector<profile::Seg2> outer,
                                   std::vector<std::vector<profile::Seg2>> holes = {}) {
  auto p = profile::Profile::new_(f, std::move(outer), std::move(holes));
  EXPECT_TRUE(p.has_value()) << p.error().display();
  return *p;
}

}  // namespace cadkernel::support
