// Booleans of pairs whose faces meet along an edge of one of them: a cylinder run on from the end circle of a quarter
// of a ring, touching it there (and running on into the ring), and a ball through that circle that also crosses the
// ring further on.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "support/checks.hpp"
#include "support/nurbs_forms.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"

namespace {

namespace fx = cadkernel::support;
namespace prim = cadkernel::ops::primitives;
namespace boolean = cadkernel::ops::boolean;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// A quarter of the ring of major radius big and tube radius small about z: the part with x >= 0 and y >= 0.
Solid known_edge_quarter_ring(double big, double small) {
  const auto ring = prim::make_torus(Frame{}, big, small);
  const double far = 2 * (big + small);
  const auto box = prim::make_box({0, 0, -far}, {far, far, far});
  EXPECT_TRUE(ring && box);
  const auto quarter = boolean::intersect(*ring, *box);
  EXPECT_TRUE(quarter.has_value()) << quarter.error().display();
  return quarter ? *quarter : Solid{};
}

// The cylinder of the ring's tube straight on from its end circle at y = 0, over y in [y0, y1].
Solid known_edge_straight_on(double big, double small, double y0, double y1) {
  const auto cyl = prim::make_cylinder(Frame::new_({big, y0, 0}, {0, 1, 0}, {1, 0, 0}), small, y1 - y0);
  EXPECT_TRUE(cyl.has_value());
  return cyl ? *cyl : Solid{};
}

// Volume the ball about (big, t, 0) of radius s shares with the quarter ring: at each (rho, z) of the tube's disc
// the ball holds the angles phi with big cos phi + t sin phi >= k, k = (rho^2 + big^2 + t^2 + z^2 - s^2) / (2 rho),
// a run about atan2(t, big) cut to [0, pi / 2]; midpoint sums of rho times its length over a fine grid of the disc.
double known_edge_shared_volume(double big, double small, double t, double s) {
  constexpr int N = 1600;
  const double h = 2 * small / N, a = std::hypot(big, t), mid = std::atan2(t, big);
  double sum = 0.0;
  for (int i = 0; i < N; ++i) {
    const double rho = big - small + (i + 0.5) * h;
    for (int j = 0; j < N; ++j) {
      const double z = -small + (j + 0.5) * h;
      if ((rho - big) * (rho - big) + z * z > small * small) continue;
      const double k = (rho * rho + big * big + t * t + z * z - s * s) / (2 * rho) / a;
      if (k > 1) continue;
      const double half = k < -1 ? std::numbers::pi : std::acos(k);
      const double lo = std::fmax(mid - half, 0.0), hi = std::fmin(mid + half, std::numbers::pi / 2);
      if (hi > lo) sum += rho * (hi - lo);
    }
  }
  return sum * h * h;
}

// The cylinder ends on the ring's end circle: the faces touch along it and nowhere else; the union is the bent
// tube, pi small^2 (length + big pi / 2).
TEST(BooleanKnownEdge, ACylinderMeetingARingTangentiallyAlongItsEndCircle) {
  struct Case {
    double big, small, length;
  };
  for (const Case c : {Case{10, 2, 8}, Case{6, 1.5, 3}, Case{25, 4, 12.5}}) {
    const std::string what = "ring " + std::to_string(c.big) + " tube " + std::to_string(c.small);
    const Solid ring = known_edge_quarter_ring(c.big, c.small);
    const Solid cyl = known_edge_straight_on(c.big, c.small, -c.length, 0);
    for (const bool swapped : {false, true}) {
      const auto joined = swapped ? boolean::union_(ring, cyl) : boolean::union_(cyl, ring);
      ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
      fx::expect_valid(*joined, what);
      const double want = std::numbers::pi * c.small * c.small * (c.length + c.big * std::numbers::pi / 2);
      EXPECT_NEAR(fx::volume(*joined), want, 1e-6 * want) << what << (swapped ? " swapped" : "");
    }
  }
}

// Volume the cylinder of the ring's tube over y in [0, y1] shares with the quarter ring. At height z of the tube's
// disc, w = sqrt(small^2 - z^2): the cylinder's chord is x in [big - w, big + w], and a point (x, y, z) with y >= 0
// lies in the ring when x^2 + y^2 <= (big + w)^2 (the inner bound holds since x >= big - w). So the shared length
// over x is min(y1, sqrt(A^2 - x^2)), A = big + w, integrated in closed form over x; then midpoint sums over z =
// small sin theta, which leave no square-root end to the integrand.
double known_edge_run_in_volume(double big, double small, double y1) {
  constexpr int N = 4000;
  // Integral of sqrt(a^2 - x^2) from 0 to x.
  const auto arc = [](double a, double x) { return 0.5 * (x * std::sqrt(std::fmax(a * a - x * x, 0.0)) +
                                                         a * a * std::asin(std::clamp(x / a, -1.0, 1.0))); };
  const double h = std::numbers::pi / N;
  double sum = 0.0;
  for (int i = 0; i < N; ++i) {
    const double th = -std::numbers::pi / 2 + (i + 0.5) * h;
    const double w = small * std::cos(th), a = big + w, lo = big - w, hi = big + w;
    // Past xk the ring's bound lies below y1.
    const double xk = y1 < a ? std::sqrt(a * a - y1 * y1) : 0.0;
    double area = 0.0;
    if (xk <= lo) {
      area = arc(a, hi) - arc(a, lo);
    } else {
      const double k = std::fmin(xk, hi);
      area = y1 * (k - lo) + arc(a, hi) - arc(a, k);
    }
    sum += area * small * std::cos(th);
  }
  return sum * h;
}

// The cylinder runs on from y0 < 0 into the ring up to y1 > 0: the faces touch along the end circle, and the
// crossing curves of the cylinder with the ring's face start on it at the tube's top and bottom and run on past the
// cylinder's end (or out of the ring, when y1 reaches past its inner side). Both orders, every operation. The
// cylinder less the ring keeps, over the outer half of the circle, a sliver thinning to nothing at y = 0 that meets
// the rest along that half circle only: refused as touching along edges.
TEST(BooleanKnownEdge, ACylinderRunOnFromTheEndCircleIntoTheRing) {
  constexpr double BIG = 10, SMALL = 2, Y0 = -8;
  // Sections found by marching hold the volumes to about 1e-6.
  constexpr double REL = 2e-6;
  const Solid ring = known_edge_quarter_ring(BIG, SMALL);
  const double ring_volume = std::numbers::pi * std::numbers::pi * SMALL * SMALL * BIG / 2;
  for (const double y1 : {0.5, 3.0, 6.0, 8.5, 9.5}) {
    const Solid cyl = known_edge_straight_on(BIG, SMALL, Y0, y1);
    const double cyl_volume = std::numbers::pi * SMALL * SMALL * (y1 - Y0);
    const double common = known_edge_run_in_volume(BIG, SMALL, y1);
    for (const bool swapped : {false, true}) {
      const Solid& a = swapped ? ring : cyl;
      const Solid& b = swapped ? cyl : ring;
      const std::string what = "to y " + std::to_string(y1) + (swapped ? " ring first" : " cylinder first");
      struct Op {
        const char* name;
        cadkernel::Result<Solid> got;
        double want;
      };
      const Op ops[] = {
          {"union", boolean::union_(a, b), ring_volume + cyl_volume - common},
          {"intersect", boolean::intersect(a, b), common},
          {"subtract", boolean::subtract(a, b), swapped ? ring_volume - common : NAN},
      };
      for (const Op& op : ops) {
        if (std::isnan(op.want)) {
          ASSERT_FALSE(op.got.has_value()) << what << " " << op.name;
          EXPECT_EQ(op.got.error().kind(), cadkernel::Error::Kind::NonManifold) << op.got.error().display();
          continue;
        }
        if (!op.got) {
          ADD_FAILURE() << what << " " << op.name << ": " << op.got.error().display();
          continue;
        }
        fx::expect_valid(*op.got, what + " " + op.name);
        EXPECT_NEAR(fx::volume(*op.got), op.want, REL * op.want) << what << " " << op.name;
      }
    }
  }
}

// A ball through the ring's end circle, centred t beyond it on the tube's line: the faces meet along the circle
// (across each other there), and the tube leaves the ball again along a loop inside the ring's face, which only
// the seeding over the faces finds. The union holds both less their common part.
TEST(BooleanKnownEdge, ABallThroughTheRingsEndCircleAlsoCrossesItFurtherOn) {
  struct Case {
    double big, small, t;
  };
  for (const Case c : {Case{10, 2, 1.5}, Case{6, 1.5, 0.8}}) {
    const std::string what = "ring " + std::to_string(c.big) + " ball beyond by " + std::to_string(c.t);
    const Solid ring = known_edge_quarter_ring(c.big, c.small);
    const double s = std::hypot(c.small, c.t);
    const auto ball = prim::make_sphere({c.big, c.t, 0}, s);
    ASSERT_TRUE(ball.has_value());
    const auto joined = boolean::union_(ring, *ball);
    ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
    fx::expect_valid(*joined, what);
    const double want = std::numbers::pi * std::numbers::pi * c.small * c.small * c.big / 2 +
                        4 * std::numbers::pi * s * s * s / 3 - known_edge_shared_volume(c.big, c.small, c.t, s);
    EXPECT_NEAR(fx::volume(*joined), want, 1e-5 * want) << what;
  }
}

// Told that the faces meet only along edges (the cylinder's end circle on the ring's), the boolean leaves those
// pairs unmarched and gives the same body as when it marches them, in every operation; pairs it is not told of
// are marched as ever: told only of the ring's faces against a face the cylinder does not have, nothing changes.
TEST(BooleanKnownEdge, ToldTheFacesMeetOnlyAlongTheEndCircleTheSameBody) {
  const auto tags = [](const Solid& s) {
    std::vector<std::uint64_t> out;
    for (const auto& f : s.faces) out.push_back(f.tag);
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
  };
  for (const double length : {8.0, 3.0}) {
    const Solid ring = known_edge_quarter_ring(10, 2);
    const Solid cyl = known_edge_straight_on(10, 2, -length, 0);
    const boolean::KnownMeeting told{tags(cyl), tags(ring)};
    const boolean::KnownMeeting elsewhere{{}, tags(ring)};
    for (const auto op : {boolean::BoolOp::Union, boolean::BoolOp::Intersect, boolean::BoolOp::Subtract}) {
      const std::string what = std::string(boolean::op_name(op)) + " length " + std::to_string(length);
      const auto plain = boolean::boolean_with(cyl, ring, op, {});
      ASSERT_TRUE(plain.has_value()) << what << ": " << plain.error().display();
      for (const auto* known : {&told, &elsewhere}) {
        const auto got = boolean::boolean_with(cadkernel::query::SolidIndex::new_(cyl), ring, op, {}, *known);
        ASSERT_TRUE(got.has_value()) << what << ": " << got.error().display();
        EXPECT_EQ(cadkernel::io::native::write(*got), cadkernel::io::native::write(*plain)) << what;
      }
    }
  }
}


// The unit cylinder about z from z = -2 up to the slanted plane z = x (which it meets along the ellipse E through
// (1, 0, 1) and (0, 1, 0)), and the unit cylinder about x from that plane out to x = 2, each solid keeping its own
// edge along E. The side faces meet along E and along the half of the other ellipse z = -x with x >= 0, which
// crosses E at (0, +-1, 0), where the two cylinders touch: the marched curve crosses both solids' edges along E at
// the same two points, and each must be cut there. Both solids lie on the side z <= x of their common plane face.
// The cylinder's axis is f.z, its flat end at f.o.
Solid seam_cylinder(const Frame& f) {
  using cadkernel::geom::curve::Curve;
  using cadkernel::geom::surface::Surface;
  using cadkernel::topo::builder::Piece;
  using cadkernel::math::PI;
  const Frame seam{{0, 0, 0}, Vec3{1, 0, 1}.unit(), {0, 1, 0}, Vec3{-1, 0, 1}.unit()};
  const Curve ellipse = Curve::Ellipse{seam, std::sqrt(2.0), 1.0};
  const auto top = [&](double t0, double t1) { return Piece{ellipse, t0, t1}; };
  const auto arc = [&](double t0, double t1) { return Piece{Curve::Circle{f, 1.0}, t0, t1}; };
  const auto line = [](Vec3 a, Vec3 b) { return Piece{Curve::Line{a, (b - a).unit()}, 0.0, (b - a).length()}; };
  const Vec3 at0 = f.o + f.x, atpi = f.o - f.x;
  const Vec3 up0 = ellipse.eval(0.0), uppi = ellipse.eval(PI);
  cadkernel::topo::builder::Builder b;
  const Surface side = Surface::Cylinder{f, 1.0};
  b.face_from_curves(side, false, std::vector<std::vector<Piece>>{{arc(0, PI), line(atpi, uppi), top(PI, 0),
                                                                   line(up0, at0)}}, 1);
  b.face_from_curves(side, false, std::vector<std::vector<Piece>>{{arc(PI, 2 * PI), line(at0, up0),
                                                                   top(2 * PI, PI), line(uppi, atpi)}}, 2);
  b.face_from_curves(Surface::Plane{f}, true, std::vector<std::vector<Piece>>{{arc(2 * PI, PI), arc(PI, 0)}}, 3);
  b.face_from_curves(Surface::Plane{seam}, false, std::vector<std::vector<Piece>>{{top(0, PI), top(PI, 2 * PI)}},
                     4);
  auto s = std::move(b).checked();
  EXPECT_TRUE(s.has_value()) << s.error().display();
  return s ? *s : Solid{};
}

// Each solid holds 2 pi; their common part is half the solid both cylinders share, 16 / 3. The second cylinder is
// taken in its exact NURBS form, so that the pair of side faces is marched, and as it is, so that the pair's
// sections come in closed form, leaving the seam's edges at the points where the cylinders touch.
TEST(BooleanKnownEdge, TwoCylindersSharingASlantedSeamTheyTouchAcross) {
  const Solid a = seam_cylinder(Frame{{0, 0, -2}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}});
  const Solid exact = seam_cylinder(Frame{{2, 0, 0}, {0, 0, 1}, {0, 1, 0}, {-1, 0, 0}});
  fx::expect_valid(a, "about z");
  fx::expect_valid(exact, "about x");
  EXPECT_NEAR(fx::volume(a), 2 * std::numbers::pi, 1e-9);
  EXPECT_NEAR(fx::volume(exact), 2 * std::numbers::pi, 1e-9);
  for (const bool marched : {true, false}) {
    const Solid b = marched ? fx::nurbs_form(exact) : exact;
    for (const bool swapped : {false, true}) {
      const std::string what = std::string(marched ? "nurbs " : "exact ") + (swapped ? "swapped" : "in order");
      const auto joined = swapped ? boolean::union_(b, a) : boolean::union_(a, b);
      ASSERT_TRUE(joined.has_value()) << what << ": " << joined.error().display();
      fx::expect_valid(*joined, "union " + what);
      const double want = 4 * std::numbers::pi - 8.0 / 3.0;
      EXPECT_NEAR(fx::volume(*joined), want, 1e-6 * want) << what;
      const auto common = swapped ? boolean::intersect(b, a) : boolean::intersect(a, b);
      ASSERT_TRUE(common.has_value()) << what << ": " << common.error().display();
      fx::expect_valid(*common, "common " + what);
      EXPECT_NEAR(fx::volume(*common), 8.0 / 3.0, 1e-6 * 8.0 / 3.0) << what;
    }
  }
}

}  // namespace
