// Planar profiles shared by the kernel's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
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

}  // namespace cadkernel::support
