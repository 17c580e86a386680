// Room checks of a sweep: a profile's reach into a bend against its radius, and the path a corner's mitre
// takes against the length beside it; straight and non-planar paths are not checked.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_part/sweep_room.hpp"

namespace ombric_part::sweep_room_tests {
namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using feature::LengthUnit;
using ombric_sketch::plane::SketchPlane;
using ombric_sketch::profile::Curve2;
constexpr double PI = std::numbers::pi;

// A rectangle from (u0, v0) to (u1, v1) in plane coordinates.
region::Region room_rectangle(double u0, double v0, double u1, double v1) {
  const ombric_sketch::profile::Vec2 c[] = {{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}};
  region::Region r;
  for (int i = 0; i < 4; ++i) r.outer.edges.push_back({Curve2::Line{c[i], c[(i + 1) % 4]}, 1u + i, 0});
  return r;
}

// The plane at the path's start, square to it, its x axis along `x`.
SketchPlane room_plane(const NurbsCurve& path, Vec3 x) {
  const Vec3 o = path.point(path.t0()), n = *path.tangent(path.t0());
  return *SketchPlane::new_({o.x, o.y, o.z}, {n.x, n.y, n.z}, {x.x, x.y, x.z});
}

NurbsCurve room_lines(std::initializer_list<Vec3> points) {
  std::vector<NurbsCurve> pieces;
  const std::vector<Vec3> p(points);
  for (std::size_t i = 0; i + 1 < p.size(); ++i) pieces.push_back(NurbsCurve::from_line(p[i], p[i + 1]));
  return *NurbsCurve::join(pieces);
}

// A quarter circle of radius r about the origin in the x-y plane from (r, 0, 0), turning left or right; its
// centre is on the -u side of the plane room_plane gives it.
NurbsCurve room_quarter(double r, bool left) {
  const Frame f = Frame::new_({0, 0, 0}, {0, 0, left ? 1.0 : -1.0}, {1, 0, 0});
  return *NurbsCurve::from_circle_arc(f, r, 0.0, PI / 2);
}

std::string room_result(const region::Region& r, const NurbsCurve& path, LengthUnit unit = LengthUnit::Millimeter) {
  const auto got = sweep_room::check(r, room_plane(path, {1, 0, 0}), path, unit);
  return got ? "fits" : got.error();
}

std::string room_bend(const char* reach, const char* radius, const char* unit = "mm") {
  return std::string("the profile is too big for the path's tightest bend: it reaches ") + reach + " " + unit +
         " to the inside of a bend of " + radius + " " + unit +
         " radius, so the sweep would run into itself. Make the bend wider or the profile smaller";
}

std::string room_corner(const char* turn, const char* need, const char* has) {
  return std::string("the profile is too big for a corner of the path: turning ") + turn + " there, the sweep needs " +
         need + " mm of path beside the corner and has " + has +
         " mm, so it would run back into itself. Turn the path less sharply there, lengthen that part of the path, "
         "or make the profile smaller";
}

TEST(SweepRoom, BendsAgainstTheReachToTheirInside) {
  struct BendCase {
    double radius;
    bool left;
    double u0, u1;  // the profile's extent across the bend; the centre is towards -u
    std::string want;
  };
  const BendCase cases[] = {
      {10.0, true, -10, 10, room_bend("10", "10")},
      {10.1, true, -10, 10, "fits"},
      // Only the reach to the inside counts: far out to the other side does not matter.
      {8.0, true, -7, 50, "fits"},
      {7.0, true, -7, 50, room_bend("7", "7")},
      // Turning right round a centre that is on the plane's -u side too.
      {10.0, false, -10, 10, room_bend("10", "10")},
      {5.0, false, -4, 50, "fits"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(room_result(room_rectangle(c.u0, -1, c.u1, 1), room_quarter(c.radius, c.left)), c.want)
        << c.radius << " " << c.left << " " << c.u0;
  }
  // Sizes are shown in the part's unit as they are drawn.
  EXPECT_EQ(room_result(room_rectangle(-1, -1, 1, 1), room_quarter(1, true), LengthUnit::Centimeter),
            room_bend("1", "1", "cm"));
}

TEST(SweepRoom, AnSBendChecksEachSideAgainstItsOwnBend) {
  // Left round a radius of 20, then right round a radius of 5.
  const auto first = room_quarter(20, true);
  const Vec3 end = first.point(first.t1());  // (0, 20, 0), heading -x
  const Frame f = Frame::new_(end + Vec3{0, 5, 0}, {0, 0, -1}, {0, -1, 0});
  const auto second = *NurbsCurve::from_circle_arc(f, 5.0, 0.0, PI / 2);
  ASSERT_LT(second.point(second.t0()).distance(end), 1e-12);
  const NurbsCurve pieces[] = {first, second};
  const auto s = *NurbsCurve::join(pieces);
  // The first bend's inside is -u, the second's +u.
  EXPECT_EQ(room_result(room_rectangle(-3, -1, 6, 1), s), room_bend("6", "5"));
  EXPECT_EQ(room_result(room_rectangle(-19, -1, 4.9, 1), s), "fits");
}

TEST(SweepRoom, CornersAgainstThePathBesideThem) {
  struct CornerCase {
    double length;
    Vec3 turn;  // the second line's direction
    double u0;  // the profile reaches -u0 to the left
    std::string want;
  };
  const CornerCase cases[] = {
      {11.9, {-1, 0, 0}, -12, room_corner("90°", "12", "11.9")},
      {12.0, {-1, 0, 0}, -12, "fits"},
      // Turning right the inside is the profile's short side.
      {11.9, {1, 0, 0}, -12, "fits"},
      // 45°: 12 × tan 22.5° = 4.97 from each line.
      {4.9, {-std::sqrt(0.5), std::sqrt(0.5), 0}, -12, room_corner("45°", "4.971", "4.9")},
      {5.0, {-std::sqrt(0.5), std::sqrt(0.5), 0}, -12, "fits"},
  };
  for (const auto& c : cases) {
    const Vec3 corner{0, c.length, 0};
    const auto path = room_lines({{0, 0, 0}, corner, corner + c.turn * c.length});
    EXPECT_EQ(room_result(room_rectangle(c.u0, -1, 1, 1), path), c.want) << c.length << " " << c.turn.x;
  }
  // A corner turning by less than 0.001 radians takes nothing; one just over it does.
  for (const double angle : {0.0009, 0.0011}) {
    const Vec3 corner{0, 1, 0};
    const auto path = room_lines({{0, 0, 0}, corner, corner + Vec3{-std::sin(angle), std::cos(angle), 0}});
    const auto got = room_result(room_rectangle(-5000, -1, 1, 1), path);
    EXPECT_EQ(got == "fits", angle < 0.001) << got;
  }
  // Three lines: the middle one gives room to both of its corners.
  const auto zig = room_lines({{0, 0, 0}, {0, 20, 0}, {-20, 20, 0}, {-20, 40, 0}});
  EXPECT_EQ(room_result(room_rectangle(-10, -1, 10, 1), zig), "fits");
  EXPECT_EQ(room_result(room_rectangle(-10.01, -1, 10, 1), zig), room_corner("90°", "20.01", "20"));
}

TEST(SweepRoom, StraightAndSpacePathsAreNotChecked) {
  const auto huge = room_rectangle(-1000, -1000, 1000, 1000);
  EXPECT_EQ(room_result(huge, NurbsCurve::from_line({0, 0, 0}, {0, 30, 0})), "fits");
  EXPECT_EQ(room_result(huge, room_lines({{0, 0, 0}, {0, 10, 0}, {0, 30, 0}})), "fits");
  const auto helix = *NurbsCurve::helix(Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), false, 2.0, 1.0, 3.0);
  EXPECT_EQ(room_result(huge, helix), "fits");
  // Two lines at a corner out of one plane with a third.
  EXPECT_EQ(room_result(huge, room_lines({{0, 0, 0}, {0, 1, 0}, {-1, 1, 0}, {-1, 1, 1}})), "fits");
}

}  // namespace
}  // namespace ombric_part::sweep_room_tests
