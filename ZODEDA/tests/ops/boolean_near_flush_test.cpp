// Booleans where a face of one body and a face of the other touch along a line and part only to second order
// beside it: a piece of a face narrower than about √(2r · 1e-6) beside that line lies within the tolerance of a
// round of radius r at its middle while leaving it by more at its far side.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include <fmt/format.h>

#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "support/checks.hpp"

namespace {

namespace fx = cadkernel::support;
namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// ∫₀ʷ √(r² − x²) dx.
double under_circle(double w, double r) { return 0.5 * w * std::sqrt(r * r - w * w) + 0.5 * r * r * std::asin(w / r); }

// A block from x = −1 to w, 10 high, less the tool outside a cylinder of radius 3 along y whose top runs across
// the block's top at x = 0, z = 10: the tool's edge there splits the top, and the block past x = 0 is taken down
// to the cylinder. The piece of the top past the line (and the slivers of the block's sides under it) lies within
// 1e-6 of the cylinder at its middle up to w ≈ 5e-3 and leaves it by w²/6 at its far side: once it was kept as
// lying on the tool while the cylinder under it was kept too, and the result had edges used one way; the sides'
// sections under the top's edges, within 1e-6 of those edges at their middles, were dropped. Up to w ≈ 2.4e-3
// the whole cut lies within 1e-6 of the top and the block is left as it is, within the volume's rounding.
TEST(BooleanNearFlush, ATopSplitBesideATangentRoundIsCarved) {
  const double r = 3;
  const Frame axis = Frame::new_({0, -1, 10 - r}, {0, 1, 0}, {1, 0, 0});
  const Solid round_tool =
      *boolean::subtract(*prim::make_box({0, -1, 10 - r}, {r, 2, 11}), *prim::make_cylinder(axis, r, 3));
  for (const double w : {2e-3, 3e-3, 3.5e-3, 4e-3, 4.5e-3, 6e-3, 1e-2, 0.1}) {
    const std::string what = fmt::format("past the line by {}", w);
    const Solid block = *prim::make_box({-1, 0, 0}, {w, 1, 10});
    // Past x = 0 the block keeps 10 − r under the axis and the circle's part above it.
    const double kept = 10 + (10 - r) * w + under_circle(w, r);
    const auto cut = boolean::subtract(block, round_tool);
    ASSERT_TRUE(cut.has_value()) << what << ": " << cut.error().display();
    fx::expect_valid(*cut, what);
    fx::expect_volume(*cut, kept, what);
    // The union is the tool and what the cut keeps.
    const auto joined = boolean::union_(block, round_tool);
    ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
    fx::expect_valid(*joined, what + " joined");
    fx::expect_volume(*joined, kept + fx::volume(round_tool), what + " joined");
  }
}

}  // namespace
