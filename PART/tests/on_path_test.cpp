// A profile set on a path: fold-back at piece joints, where the path meets the profile's plane and which way
// it runs from there, and the profile's plane turned square to the path.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_part/part/on_path.hpp"

namespace ombric_part::on_path_tests {
namespace {

using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using ombric_sketch::plane::SketchPlane;
using part::check_fold_back;
using part::normal_to_path;
using part::path_from_plane;
constexpr double PI = std::numbers::pi;

NurbsCurve on_path_line(Vec3 a, Vec3 b) { return NurbsCurve::from_line(a, b); }

NurbsCurve on_path_joined(std::vector<NurbsCurve> pieces) { return *NurbsCurve::join(pieces); }

// Two lines of length 10 meeting at the origin, the second turned by `degrees` from the first's direction.
NurbsCurve on_path_corner(double degrees) {
  const double a = degrees * PI / 180.0;
  return on_path_joined({on_path_line({-10, 0, 0}, {0, 0, 0}), on_path_line({0, 0, 0}, {10 * std::cos(a), 10 * std::sin(a), 0})});
}

SketchPlane on_path_ground() { return *SketchPlane::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}); }

const char* const ON_PATH_FOLD =
    "the path doubles back on itself where two of its curves meet, so the sweep would run back into itself. "
    "Turn the path less sharply there, or round the corner with an arc";

TEST(OnPath, FoldBackAtSharpTurns) {
  EXPECT_EQ(check_fold_back(on_path_corner(179.5)).error(), ON_PATH_FOLD);
  EXPECT_TRUE(check_fold_back(on_path_corner(179.0)));
  EXPECT_TRUE(check_fold_back(on_path_corner(90.0)));
  // A closed triangle turns less than straight back at every joint, the closing one included.
  EXPECT_TRUE(check_fold_back(on_path_joined({on_path_line({0, 0, 0}, {10, 0, 0}), on_path_line({10, 0, 0}, {0, 10, 0}),
                                              on_path_line({0, 10, 0}, {0, 0, 0})})));
  // A closed path whose last piece runs straight back into its first; its other joints turn less.
  const NurbsCurve back = on_path_joined({on_path_line({0, 0, 0}, {10, 0, 0}), on_path_line({10, 0, 0}, {10, 10, 0}),
                                          on_path_line({10, 10, 0}, {3, 0.001, 0}), on_path_line({3, 0.001, 0}, {0, 0, 0})});
  const NurbsCurve open_back = on_path_joined({on_path_line({0, 0, 0}, {10, 0, 0}), on_path_line({10, 0, 0}, {10, 10, 0}),
                                               on_path_line({10, 10, 0}, {3, 0.001, 0}), on_path_line({3, 0.001, 0}, {0.5, 0, 0})});
  EXPECT_TRUE(check_fold_back(open_back));
  EXPECT_EQ(check_fold_back(back).error(), ON_PATH_FOLD);
}

TEST(OnPath, MeetingThePlane) {
  const SketchPlane ground = on_path_ground();
  const auto unit = feature::LengthUnit::Millimeter;
  // Starts on the plane: unchanged; ends on it: reversed.
  const NurbsCurve up = on_path_line({1, 2, 0}, {1, 2, 10});
  auto got = path_from_plane(ground, up, {0, 0, 0}, unit);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 1u);
  EXPECT_EQ(got->front().point(got->front().t0()).distance({1, 2, 0}), 0.0);
  got = path_from_plane(ground, on_path_line({1, 2, 10}, {1, 2, 0}), {0, 0, 0}, unit);
  ASSERT_TRUE(got);
  ASSERT_EQ(got->size(), 1u);
  EXPECT_LT(got->front().point(got->front().t0()).distance({1, 2, 0}), 1e-12);
  EXPECT_LT(got->front().point(got->front().t1()).distance({1, 2, 10}), 1e-12);

  // Crossing at a third of the way: two paths from the crossing, towards the end first.
  got = path_from_plane(ground, on_path_line({0, 0, -5}, {0, 0, 10}), {3, 0, 0}, unit);
  ASSERT_TRUE(got) << got.error();
  ASSERT_EQ(got->size(), 2u);
  for (const auto& half : *got) EXPECT_LT(half.point(half.t0()).length(), 1e-9);
  EXPECT_LT((*got)[0].point((*got)[0].t1()).distance({0, 0, 10}), 1e-9);
  EXPECT_LT((*got)[1].point((*got)[1].t1()).distance({0, 0, -5}), 1e-9);
}

TEST(OnPath, ClosedPathsRestartAtTheNearestCrossing) {
  const SketchPlane wall = *SketchPlane::new_({0, 0, 0}, {0, 1, 0}, {1, 0, 0});  // y = 0
  // A circle of radius 4 about (0, 1, 0) in z = 0, starting at (4, 1, 0): it crosses y = 0 twice.
  Frame f;
  f.o = {0, 1, 0};
  f.x = {1, 0, 0};
  f.y = {0, 1, 0};
  f.z = {0, 0, 1};
  const NurbsCurve circle = *NurbsCurve::from_circle_arc(f, 4.0, 0.0, 2 * PI);
  const double cx = std::sqrt(15.0);
  for (const double side : {1.0, -1.0}) {
    const auto got = path_from_plane(wall, circle, {side * 5, -1, 0}, feature::LengthUnit::Millimeter);
    ASSERT_TRUE(got) << got.error();
    ASSERT_EQ(got->size(), 1u);
    const auto& c = got->front();
    EXPECT_LT(c.point(c.t0()).distance({side * cx, 0, 0}), 1e-9);
    EXPECT_LT(c.point(c.t1()).distance({side * cx, 0, 0}), 1e-9);
    // Still the same circle, same way round.
    EXPECT_NEAR(c.point(0.5 * (c.t0() + c.t1())).distance({0, 1, 0}), 4.0, 1e-9);
  }
  // Crossing exactly at its start keeps it unchanged.
  Frame g = f;
  g.o = {0, 0, 0};
  const NurbsCurve through = *NurbsCurve::from_circle_arc(g, 4.0, 0.0, 2 * PI);
  const auto kept = path_from_plane(wall, through, {5, 0, 0}, feature::LengthUnit::Millimeter);
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->front().ctrl, through.ctrl);
}

TEST(OnPath, NeverMeetingIsToldInTheDocumentUnit) {
  const SketchPlane ground = on_path_ground();
  EXPECT_EQ(path_from_plane(ground, on_path_line({0, 0, 5}, {10, 0, 5}), {0, 0, 0}, feature::LengthUnit::Millimeter)
                .error(),
            "the path never meets the profile's plane: it stays 5 mm from it. Draw the path from the profile, or "
            "sketch the profile on a plane the path starts on");
  // 5 mm in a centimetre part is 0.5 of its units.
  EXPECT_EQ(path_from_plane(ground, on_path_line({0, 0, -0.5}, {1, 0, -0.7}), {0, 0, 0},
                            feature::LengthUnit::Centimeter)
                .error(),
            "the path never meets the profile's plane: it stays 0.5 cm from it. Draw the path from the profile, or "
            "sketch the profile on a plane the path starts on");
}

TEST(OnPath, ProfileTurnedSquareToThePath) {
  const SketchPlane ground = on_path_ground();
  // Square already: no turn, same axes, offsets to the path's start.
  auto placed = normal_to_path(ground, on_path_line({2, 3, 0}, {2, 3, 10}));
  ASSERT_TRUE(placed) << placed.error();
  EXPECT_FALSE(placed->flipped);
  EXPECT_EQ(placed->plane.x_axis.x, 1.0);
  EXPECT_EQ(placed->plane.normal.z, 1.0);
  EXPECT_EQ(placed->du, -2.0);
  EXPECT_EQ(placed->dv, -3.0);
  // Against the path: flipped, the normal is the path's direction, and y is the mirror of the plane's y.
  placed = normal_to_path(ground, on_path_line({0, 0, 0}, {0, 0, -10}));
  ASSERT_TRUE(placed);
  EXPECT_TRUE(placed->flipped);
  EXPECT_NEAR(placed->plane.normal.z, -1.0, 1e-15);
  EXPECT_NEAR(placed->plane.y_axis.y, -1.0, 1e-15);
  // Tilted path: the turned plane's normal is the tangent and its x axis stays square to it.
  const Vec3 d = Vec3{1, 0, 2}.unit();
  placed = normal_to_path(ground, on_path_line({0, 0, 0}, d * 10.0));
  ASSERT_TRUE(placed);
  const Vec3 n{placed->plane.normal.x, placed->plane.normal.y, placed->plane.normal.z};
  const Vec3 x{placed->plane.x_axis.x, placed->plane.x_axis.y, placed->plane.x_axis.z};
  EXPECT_LT(n.distance(d), 1e-12);
  EXPECT_NEAR(x.dot(n), 0.0, 1e-12);
  EXPECT_NEAR(x.y, 0.0, 1e-12);  // turned about the y axis only
  EXPECT_EQ(normal_to_path(ground, on_path_line({0, 0, 0}, {5, 5, 0})).error(),
            "the profile's plane runs along the path; sketch the profile across the path");
}

}  // namespace
}  // namespace ombric_part::on_path_tests
