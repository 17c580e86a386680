// Blends refused beside freeform faces: each says which edge, that blends are made there only along convex swept
// edges ending square on plane faces, and what this edge is instead.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/math.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "support/profiles.hpp"
#include "support/spline_path.hpp"

namespace {

using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::support::SplinePath;
using cadkernel::topo::Solid;

constexpr const char* ONLY =
    "a face beside it is a freeform surface, and blends are made there only along a convex edge swept along its "
    "path, ending square on plane faces at both ends; ";
constexpr const char* CONCAVE_ROUND =
    "this edge is concave: draw the round into the profile before it is swept or lofted";
constexpr const char* CONCAVE_BEVEL =
    "this edge is concave: draw the bevel into the profile before it is swept or lofted";
constexpr const char* ACROSS = "this edge is straight or circular, not one swept along a path";
constexpr const char* ENDS = "this edge does not end on a plane face square to it at both ends";
constexpr const char* CHANGING_ROUND =
    "the faces beside this edge change their section along it: draw the round into the profiles before they are "
    "lofted or swept";
constexpr const char* CHANGING_BEVEL =
    "the faces beside this edge change their section along it: draw the bevel into the profiles before they are "
    "lofted or swept";

const SplinePath& path() {
  static const SplinePath p({{0, 0, 0}, {10, -1.2, 0}, {20, 0.8, 0}, {30, -0.5, 0}, {40, 1.1, 0}});
  return p;
}

// The point (right, up) off the path at parameter share `at` of its range.
Vec3 off_path(double at, double right, double up) {
  const auto& c = *path().path;
  const auto d = c.derivs(1, c.t0() + (c.t1() - c.t0()) * at);
  return d[0] + Vec3{d[1].y, -d[1].x, 0} / std::hypot(d[1].x, d[1].y) * right + Vec3{0, 0, up};
}

// A square of half side 10 at z = 0 lofted to one of half side 6 at z = 20 turned by 0.3 rad.
Solid twisted_loft() {
  const auto base = *Profile::new_(Frame{Vec3{0, 0, 0}}, cadkernel::support::centred_square(10), {});
  const auto top = *Profile::new_(Frame::new_({0, 0, 20}, {0, 0, 1}, {std::cos(0.3), std::sin(0.3), 0}),
                                  cadkernel::support::centred_square(6), {});
  return *cadkernel::ops::freeform::loft(std::vector<Profile>{base, top});
}

// The same squares lofted straight, leaving both ends along their planes' normal: its leaning edges end square
// on the caps, and its section shrinks along them.
Solid tapering_loft() {
  const auto base = *Profile::new_(Frame{Vec3{0, 0, 0}}, cadkernel::support::centred_square(10), {});
  const auto top = *Profile::new_(Frame{Vec3{0, 0, 20}}, cadkernel::support::centred_square(6), {});
  cadkernel::ops::freeform::LoftOptions square;
  square.start = cadkernel::ops::freeform::LoftEnd::Normal{1.0};
  square.end = cadkernel::ops::freeform::LoftEnd::Normal{1.0};
  return *cadkernel::ops::freeform::loft_with(std::vector<Profile>{base, top}, square);
}

TEST(FreeformBlendRefusal, SaysWhatIsMadeThereAndWhatToDo) {
  const double s = 2;
  // An L: the square with its upper right quarter cut away, whose inner corner at (0, 0) is concave.
  const std::vector<Seg2> ell{Seg2::line({-s, -s}, {s, -s}), Seg2::line({s, -s}, {s, 0}),
                              Seg2::line({s, 0}, {0, 0}),    Seg2::line({0, 0}, {0, s}),
                              Seg2::line({0, s}, {-s, s}),   Seg2::line({-s, s}, {-s, -s})};
  const Solid square = *path().sweep(cadkernel::support::centred_square(s));
  const Solid l_shape = *path().sweep(ell);
  const Solid loft = twisted_loft();
  const Solid tapering = tapering_loft();
  struct Case {
    const char* what;
    const Solid& body;
    Vec3 on;  // a point of the edge
    bool fillet;
    const char* why;
  };
  const Case cases[] = {
      {"chamfer of a concave swept edge", l_shape, off_path(0.5, 0, 0), false, CONCAVE_BEVEL},
      {"fillet of a concave swept edge", l_shape, off_path(0.5, 0, 0), true, CONCAVE_ROUND},
      {"fillet of a straight edge across the path", square, off_path(0, s, 0), true, ACROSS},
      {"chamfer of a straight edge across the path", square, off_path(0, s, 0), false, ACROSS},
      {"chamfer of a twisted loft's leaning edge", loft, {8, -8, 10}, false, ENDS},
      {"fillet of a twisted loft's leaning edge", loft, {8, -8, 10}, true, ENDS},
      {"fillet of a twisted loft's bottom edge", loft, {0, -10, 0}, true, ACROSS},
      {"chamfer of a twisted loft's bottom edge", loft, {0, -10, 0}, false, ACROSS},
      {"fillet of a tapering loft's leaning edge", tapering, {8, -8, 10}, true, CHANGING_ROUND},
      {"chamfer of a tapering loft's leaning edge", tapering, {8, -8, 10}, false, CHANGING_BEVEL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::optional<std::size_t> e = c.body.edge_at(c.on);
    if (!e) {
      // A leaning edge of the loft is not straight: the one passing nearest.
      double best = INFINITY;
      for (std::size_t i = 0; i < c.body.edges.size(); ++i)
        if (const double d = c.body.edges[i].dist(c.on); d < best) best = d, e = i;
    }
    ASSERT_TRUE(e.has_value());
    const std::vector<std::size_t> one{*e};
    const auto made =
        c.fillet ? cadkernel::ops::blend::fillet(c.body, one, 0.5) : cadkernel::ops::blend::chamfer(c.body, one, 0.5);
    ASSERT_FALSE(made.has_value());
    EXPECT_EQ(made.error().message(), "cannot blend edge " + std::to_string(*e) + ": " + ONLY + c.why);
  }
}

}  // namespace
