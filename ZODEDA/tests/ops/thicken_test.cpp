// Thickened sheets: volumes from the closed form, which side the solid grows on, the tags of its faces,
// and the refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/bodies.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"

#include "support/checks.hpp"
#include "support/profiles.hpp"

namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::bodies::thicken_sheet;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;
using cadkernel::topo::builder::Piece;
namespace support = cadkernel::support;
using cadkernel::math::PI;

using cadkernel::support::unwrap;

// The profile lies in the default frame, so the sheet sits in z = 0 with its normal along +z. A
// failed profile is reported here with its own message before it is used.
Solid sheet_of(std::vector<Seg2> outer, std::vector<std::vector<Seg2>> holes = {}) {
  auto p = cadkernel::profile::Profile::new_(Frame{}, std::move(outer), std::move(holes));
  EXPECT_TRUE(p.has_value()) << p.error();
  return unwrap(cadkernel::ops::bodies::sheet_from_profile(*p));
}

// One corner sits at the origin, so for side 10 the walls stand on x = 0, x = 10, y = 0 and y = 10
// and the centre is (5, 5), which the tests below count on.
Solid square(double side) {
  return unwrap(cadkernel::ops::bodies::sheet_from_profile(support::rectangle(Frame{}, {0, 0}, {side, side})));
}

// Centred on the middle of the side-10 square: with r = 2 it clears each side by 3, and cutting it
// out leaves an area of 100 - 4π. One arc makes the full turn, yet thickening yields two walls for
// it.
Seg2 circle(double r) { return Seg2::arc({5, 5}, r, 0, 2 * PI); }

// The half of the cylinder of radius r about z with y ≥ 0, from z = 0 to len, normal outward.
Solid half_cylinder(double r, double len) {
  // Both frames share their axes and differ only in origin, so angle π means x = -r on either
  // circle and the straight sides join the arcs exactly.
  const Frame low{}, high{{0, 0, len}};
  // Seen from outside, the pieces run counterclockwise: along the bottom from x = r to -r, up,
  // back along the top, then down. Each must start where the last ended, which is why the top
  // arc's parameters descend from π to 0 and the last line points along -z.
  const Piece loop[] = {
      {Curve::Circle{low, r}, 0, PI},
      {Curve::Line{{-r, 0, 0}, {0, 0, 1}}, 0, len},
      {Curve::Circle{high, r}, PI, 0},
      {Curve::Line{{r, 0, len}, {0, 0, -1}}, 0, len},
  };
  cadkernel::topo::builder::Builder b;
  const std::vector<std::vector<Piece>> loops{{std::begin(loop), std::end(loop)}};
  b.face_from_curves(Surface::Cylinder{low, r}, false, loops, 7);
  // The builder is moved from here, so it must have all its faces by now.
  return unwrap(cadkernel::ops::bodies::checked_sheet(unwrap(std::move(b).checked())));
}

Solid nurbs_sheet(cadkernel::geom::nurbs::surface::NurbsSurface s) {
  return unwrap(cadkernel::ops::bodies::sheet_from_surface(std::move(s)));
}

// The square [0, 10]² at z = 0 as a bilinear patch.
Solid flat_nurbs() {
  using cadkernel::geom::nurbs::surface::NurbsSurface;
  // With degree 1 both ways and unit weights the patch is exactly flat, so its thickened volume
  // can be held to 1e-9 like the plain square's.
  auto s = NurbsSurface::new_(1, 1, {0, 0, 1, 1}, {0, 0, 1, 1}, {{{0, 0, 0}, {0, 10, 0}}, {{10, 0, 0}, {10, 10, 0}}},
                              {{1, 1}, {1, 1}});
  EXPECT_TRUE(s.has_value()) << s.error();
  return nurbs_sheet(std::move(*s));
}

// A quarter of the cylinder of radius 1 about z, from z = 0 to 1, its normal outward.
Solid quarter_nurbs() {
  using cadkernel::geom::nurbs::curve::NurbsCurve;
  using cadkernel::geom::nurbs::surface::NurbsSurface;
  auto s = NurbsSurface::revolve(NurbsCurve::from_line({1, 0, 0}, {1, 0, 1}), {0, 0, 0}, {0, 0, 1}, PI / 2);
  EXPECT_TRUE(s.has_value()) << s.error();
  return nurbs_sheet(std::move(*s));
}

// Turned over: the same face with its outward normal the other way.
Solid flipped(Solid s) {
  // The sheet is taken by value, so the caller's stays as it was. Surfaces, edges and vertices are
  // left alone; only the face's orientation and its loops change.
  for (auto& f : s.faces) {
    f.reversed = !f.reversed;
    for (auto& loop : f.loops) {
      // Order and direction must change together: edges a, b, c walked forwards become c, b, a
      // walked backwards. Doing just one would leave neighbouring edges not meeting end to end.
      std::reverse(loop.begin(), loop.end());
      for (auto& ce : loop) ce.fwd = !ce.fwd;
    }
  }
  return s;
}

TEST(ThickenSheet, VolumesAgainstTheirClosedForms) {
  struct Case {
    std::string name;
    Solid sheet;
    double t;
    double volume;
    double rel;
  };
  // The solid grows along the sheet's normal. The half cylinder of radius 5 thus spans radii 5 to
  // 6 outward, about 172.8 in volume, and 4 to 5 once flipped, about 141.4. The curved cases get
  // the looser 1e-5 because parts of them are approximated.
  const Case cases[] = {
      {"square", square(10), 2, 200, 1e-9},
      {"disc", sheet_of({circle(5)}), 2, PI * 25 * 2, 1e-9},
      {"square with a hole",
       sheet_of({Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {10, 10}), Seg2::line({10, 10}, {0, 10}),
                 Seg2::line({0, 10}, {0, 0})},
                {{circle(2)}}),
       1.5, (100 - PI * 4) * 1.5, 1e-9},
      {"square turned over", flipped(square(10)), 2, 200, 1e-9},
      // Its wall tops are cubics through points of the offset arcs, more than 25 until they lie on the outer face.
      {"half cylinder outward", half_cylinder(5, 10), 1, PI * (36 - 25) / 2 * 10, 1e-5},
      {"half cylinder inward", flipped(half_cylinder(5, 10)), 1, PI * (25 - 16) / 2 * 10, 1e-5},
      // NURBS faces: their edges trimmed as NURBS curves, their offsets approximated.
      {"flat NURBS patch", flat_nurbs(), 2, 200, 1e-9},
      {"NURBS quarter cylinder", quarter_nurbs(), 0.5, PI / 4 * (2.25 - 1), 1e-5},
      {"just above the tolerance", square(10), 1.000001e-6, 100 * 1.000001e-6, 1e-6},
  };
  for (const auto& c : cases) {
    const auto out = thicken_sheet(c.sheet, c.t);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    support::expect_valid(*out, c.name);
    EXPECT_NEAR(support::volume(*out), c.volume, c.rel * c.volume) << c.name;
    // Every side of every face on its surface within the tolerance, by a scan of 200 points.
    for (const auto& face : out->faces)
      for (const auto& loop : face.loops)
        for (const auto& use : loop) {
          // An edge between two faces comes up once from each, so its curve is measured against
          // both surfaces.
          const auto& e = out->edges[use.edge];
          double worst = 0.0;
          // The ends, i = 0 and i = 200, are left out; only points inside the edge are measured.
          for (int i = 1; i < 200; ++i)
            worst = std::max(worst, std::abs(face.surface.sdf(e.curve.eval(e.t0 + (e.t1 - e.t0) * i / 200.0))));
          EXPECT_LT(worst, 1e-5) << c.name << ": edge " << use.edge;
        }
  }
}

TEST(ThickenSheet, SquareFacesAndTags) {
  const Solid out = unwrap(thicken_sheet(square(10), 2));
  ASSERT_EQ(out.faces.size(), 6u);
  // Walls come first, tagged from 10 in side order, then the back (1) and the front (2). The
  // indices used below rest on this order.
  EXPECT_EQ(support::tags_of(out), (std::vector<std::uint64_t>{10, 11, 12, 13, 1, 2}));
  const auto& back = out.faces[4];
  const auto& front = out.faces[5];
  // The back is the original square at z = 0, now facing away from the material, so its normal is
  // opposite to the sheet's. The front is the copy offset to z = 2.
  EXPECT_LT(back.normal_at({5, 5, 0}).distance({0, 0, -1}), 1e-12);
  EXPECT_LT(front.normal_at({5, 5, 2}).distance({0, 0, 1}), 1e-12);
  EXPECT_NEAR(front.surface.sdf({5, 5, 2}), 0.0, 1e-12);
  // Walls in the order of the square's sides: y = 0, x = 10, y = 10, x = 0, each facing out.
  const Vec3 mids[] = {{5, 0, 1}, {10, 5, 1}, {5, 10, 1}, {0, 5, 1}};
  const Vec3 outs[] = {{0, -1, 0}, {1, 0, 0}, {0, 1, 0}, {-1, 0, 0}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(out.faces[i].surface.sdf(mids[i]), 0.0, 1e-12) << i;
    EXPECT_LT(out.faces[i].normal_at(mids[i]).distance(outs[i]), 1e-9) << i;
  }
  // The turned-over square grows downwards.
  const auto below = unwrap(thicken_sheet(flipped(square(10)), 2)).vertices;
  ASSERT_EQ(below.size(), 8u);
  // The original corners must keep z = 0 exactly; only the offset ones, at z = -2, are allowed
  // rounding.
  for (const Vec3 v : below) EXPECT_TRUE(v.z == 0 || std::abs(v.z + 2) < 1e-12) << v;
}

TEST(ThickenSheet, HoleWallsFaceIntoTheHole) {
  const Solid out = unwrap(thicken_sheet(sheet_of({Seg2::line({0, 0}, {10, 0}), Seg2::line({10, 0}, {10, 10}),
                                                   Seg2::line({10, 10}, {0, 10}), Seg2::line({0, 10}, {0, 0})},
                                                  {{circle(2)}}),
                                         1));
  // Four outer walls first, then the hole's two halves.
  ASSERT_EQ(out.faces.size(), 8u);
  EXPECT_EQ(support::tags_of(out), (std::vector<std::uint64_t>{10, 11, 12, 13, 14, 15, 1, 2}));
  for (int i = 4; i < 6; ++i) {
    // The wall's first edge is taken to be its arc in the sheet's plane, so lifting its midpoint
    // by 0.5 lands halfway up the wall of thickness 1.
    const auto& e = out.edges[out.faces[i].loops[0][0].edge];
    const Vec3 p = e.curve.eval((e.t0 + e.t1) / 2) + Vec3{0, 0, 0.5};
    // The material surrounds the hole, so outward from the solid means towards the hole's axis: at
    // (7, 5) the normal is (-1, 0, 0). Using p's own z keeps the direction horizontal.
    const Vec3 towards_axis = (Vec3{5, 5, p.z} - p).unit();
    EXPECT_LT(out.faces[i].normal_at(p).distance(towards_axis), 1e-6) << i;
  }
}

TEST(ThickenSheet, Refusals) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The second square is shifted by its own width, so the two adjoin along x = 10. Even so they
  // count as two faces and are refused.
  Solid two = square(10).merged(square(10).transformed(cadkernel::math::Transform{{}, {10, 0, 0}}));
  struct Case {
    std::string name;
    Solid sheet;
    double t;
    std::string display;
  };
  // The thickness limit is strict: 1e-6 is refused here while 1.000001e-6 passes in the volume
  // test. NaN needs its own case because every ordered comparison with it is false. In the last
  // case radius 5 less thickness 5 leaves radius 0.
  const Case cases[] = {
      {"the tolerance", square(10), 1e-6, "invalid input: thickness must be positive, got 0.000001"},
      {"zero", square(10), 0, "invalid input: thickness must be positive, got 0"},
      {"NaN", square(10), nan, "invalid input: thickness must be positive, got NaN"},
      {"infinite", square(10), INFINITY, "invalid input: thickness must be positive, got inf"},
      {"two coplanar faces", two, 1, "invalid input: thicken_sheet expects a sheet with one face"},
      {"no face", Solid{}, 1, "invalid input: thicken_sheet expects a sheet with one face"},
      {"concave side past the axis", flipped(half_cylinder(5, 10)), 5,
       "operation failed: offset: a curved face collapses at this distance"},
  };
  for (const auto& c : cases) {
    const auto out = thicken_sheet(c.sheet, c.t);
    ASSERT_FALSE(out.has_value()) << c.name;
    // The whole text is compared, so rewording a message or changing how it prints numbers fails
    // this test.
    EXPECT_EQ(out.error().display(), c.display) << c.name;
  }
}

}  // namespace
