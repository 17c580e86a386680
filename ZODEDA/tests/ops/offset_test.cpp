// Offset surfaces against the geometry of their kinds, bodies offset face by face and shells against
// closed-form volumes, and every refusal with its sentence.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/offset.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "support/numbers.hpp"

namespace {

using cadkernel::Error;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::nurbs::surface::NurbsSurface;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::offset::offset_faces;
using cadkernel::ops::offset::offset_surface;
using cadkernel::ops::offset::shell;
using cadkernel::topo::Solid;
namespace support = cadkernel::support;
using cadkernel::math::PI;

using cadkernel::support::NaN;
const double INF = std::numeric_limits<double>::infinity();
// Shared by the single-surface, whole-body and shell tests: a surface that cannot be offset has to
// be reported in the same words whether it was asked for directly or reached through offset_faces
// or shell.
const std::string COLLAPSE = "operation failed: offset: a curved face collapses at this distance";

using cadkernel::support::unwrap;

using cadkernel::support::expect_volume;

// The rule ignores the face index and holds its own copy of d, so it stays valid after this call
// returns and can be stored in the case tables below.
cadkernel::ops::offset::DistanceRule everywhere(double d) {
  return [d](std::size_t) { return d; };
}

// A quarter of the cylinder of radius 1 about z, from z = 0 to 1, as a NURBS patch with its normal outward.
std::shared_ptr<const NurbsSurface> nurbs_quarter() {
  // The profile is a vertical line at distance 1 from the axis, so each point of the patch has
  // radius 1 and an offset by a has to land at radius 1 + a. The radius checks below rest on this.
  auto s = NurbsSurface::revolve(NurbsCurve::from_line({1, 0, 0}, {1, 0, 1}), {0, 0, 0}, {0, 0, 1}, PI / 2);
  EXPECT_TRUE(s.has_value()) << s.error();
  return std::make_shared<const NurbsSurface>(std::move(*s));
}

// Height is ignored, which is enough for the patch from nurbs_quarter because its axis is the z
// axis through the origin.
double radius_about_z(Vec3 p) { return std::hypot(p.x, p.y); }

TEST(OffsetSurface, AnalyticKindsFollowTheirNormals) {
  const Frame tilted = Frame::new_({1, 2, 3}, Vec3{1, 1, 2}.unit(), {1, 0, 0});
  // Plane: the origin moves along the normal, the sign turning it over.
  const auto plane = offset_surface(Surface::Plane{tilted}, 2.0, -1.0);
  ASSERT_TRUE(plane.has_value());
  // Distance 2 with sign -1 gives a shift of -2 along the frame's z. The z axis itself must come
  // back unturned: the sign steers the movement and does not reorient the surface.
  EXPECT_LT(plane->as<Surface::Plane>()->f.o.distance(tilted.o - tilted.z * 2.0), 1e-15);
  EXPECT_EQ(plane->as<Surface::Plane>()->f.z, tilted.z);

  // A radius of 5 - 4.999 = 0.001 is still a valid cylinder. Small is no reason to refuse; the
  // refusal starts where the radius reaches zero, as tested further down.
  const auto thin = offset_surface(Surface::Cylinder{tilted, 5}, -4.999, 1.0);
  ASSERT_TRUE(thin.has_value());
  EXPECT_NEAR(thin->as<Surface::Cylinder>()->r, 0.001, 1e-15);
  EXPECT_EQ(thin->as<Surface::Cylinder>()->f, tilted);

  // A reversed spherical face (a cavity) offset outward, away from the material, moves towards its centre.
  const auto cavity = offset_surface(Surface::Sphere{tilted, 3}, 1.0, -1.0);
  ASSERT_TRUE(cavity.has_value());
  // 3 + 1.0 * (-1.0) = 2, exact in floating point, so plain equality holds.
  EXPECT_EQ(cavity->as<Surface::Sphere>()->r, 2.0);

  // The normal of a torus points away from the centre circle of its tube, so only the tube radius
  // grows, 1 + 0.5 = 1.5, while the centre circle keeps its radius of 5.
  const auto torus = offset_surface(Surface::Torus{tilted, 5, 1}, 0.5, 1.0);
  ASSERT_TRUE(torus.has_value());
  EXPECT_EQ(torus->as<Surface::Torus>()->major, 5.0);
  EXPECT_EQ(torus->as<Surface::Torus>()->minor, 1.5);
}

TEST(OffsetSurface, ConePointsMoveAlongTheNormal) {
  // Every point of the cone moves by a along its unit normal onto the new cone.
  for (const double half : {0.3, -0.4}) {
    const Surface cone = Surface::Cone{Frame::new_({1, -2, 0.5}, Vec3{0, 1, 1}.unit(), {1, 0, 0}), 4, half};
    for (const double a : {1.5, -0.75}) {
      const auto moved = offset_surface(cone, a, 1.0);
      ASSERT_TRUE(moved.has_value());
      // A parallel cone opens just as wide as the old one, so this value is passed through and
      // compared exactly.
      EXPECT_EQ(moved->as<Surface::Cone>()->a, half);
      for (const double u : {0.0, 1.0, 2.5})
        for (const double v : {-1.0, 0.0, 2.0}) {
          const Vec3 p = cone.eval(u, v) + cone.normal(u, v) * a;
          // The check is distance to the new surface, not equality of parameters: the same cone
          // can be described with its origin shifted along the axis and a matching radius, and
          // either description is right.
          EXPECT_LT(std::abs(moved->sdf(p)), 1e-12) << half << " " << a << " " << u << " " << v;
        }
    }
  }
}

TEST(OffsetSurface, RadiiThatVanishAreRefused) {
  const Frame f{};
  // The results are 5 - 5 = 0, 5 - 6 = -1 and, for the tube of the torus, 1 - 1 = 0, so zero is
  // refused as well as negative. NaN compares false with everything, so a test written only as
  // "radius <= 0" would let the last case through.
  const std::pair<Surface, double> cases[] = {
      {Surface::Cylinder{f, 5}, -5.0},
      {Surface::Sphere{f, 5}, -6.0},
      {Surface::Torus{f, 5, 1}, -1.0},
      {Surface::Cylinder{f, 5}, NaN},
  };
  for (const auto& [s, a] : cases) {
    const auto out = offset_surface(s, a, 1.0);
    ASSERT_FALSE(out.has_value()) << a;
    EXPECT_EQ(out.error().kind(), Error::Kind::Failed);
    EXPECT_EQ(out.error().display(), COLLAPSE) << a;
  }
}

TEST(OffsetSurface, NurbsOffsetLiesAtTheOffsetRadius) {
  const Surface quarter = Surface::Nurbs{nurbs_quarter()};
  // The expected radii are 2, 0.5 and 1.
  for (const double a : {1.0, -0.5, 0.0}) {
    const auto moved = offset_surface(quarter, a, 1.0);
    ASSERT_TRUE(moved.has_value()) << a << ": " << moved.error();
    const auto* n = moved->as<Surface::Nurbs>();
    ASSERT_TRUE(n);
    // Even at a = 0 the surface is approximated afresh.
    EXPECT_NE(n->s, quarter.as<Surface::Nurbs>()->s);
    // The grid of 21 by 21 samples includes the borders and corners of the patch. The tolerance of
    // 1e-5 is far wider than for the analytic kinds because the offset is a fitted approximation.
    for (int i = 0; i <= 20; ++i)
      for (int j = 0; j <= 20; ++j) {
        const Vec3 p = n->s->eval(i / 20.0, j / 20.0);
        EXPECT_NEAR(radius_about_z(p), 1.0 + a, 1e-5) << a << " " << i << " " << j;
      }
  }
}

TEST(OffsetSurface, NurbsOffsetPastItsCurvatureIsRefused) {
  // Inward past the axis the offset rows would come back turned over on the far side; the sign flips the
  // outward normal of a reversed face.
  const Surface quarter = Surface::Nurbs{nurbs_quarter()};
  // The first two pairs both come to a signed distance of -1.5, which would put the patch at 1 -
  // 1.5 = -0.5, beyond the axis. The third lands exactly on the axis, where the patch shrinks to a
  // line, and is refused too.
  for (const auto& [d, sign] : {std::pair{-1.5, 1.0}, std::pair{1.5, -1.0}, std::pair{-1.0, 1.0}}) {
    const auto out = offset_surface(quarter, d, sign);
    ASSERT_FALSE(out.has_value()) << d;
    EXPECT_EQ(out.error().display(), COLLAPSE) << d;
  }
  // Outward the same patch may move as far as it likes.
  EXPECT_TRUE(offset_surface(quarter, 20.0, 1.0).has_value());
}

TEST(OffsetFaces, WholeBodiesAgainstTheirClosedForms) {
  struct Case {
    std::string name;
    Solid body;
    double d;
    double volume;
  };
  // Growing by d adds 2d to each dimension: 12 * 22 * 32 = 8448, and shrinking gives 8 * 18 * 28 =
  // 4032. The torus follows 2π²Rr² with its tube at 0.5. In the shrunk plate the material recedes
  // from the hole as well, so the hole widens from 0.5 to 0.75 while the plate becomes 3.5 by 2.5
  // by 0.5.
  const Case cases[] = {
      {"box grown", support::box({0, 0, 0}, {10, 20, 30}), 1.0, 8448},
      {"box shrunk", support::box({0, 0, 0}, {10, 20, 30}), -1.0, 4032},
      {"cylinder grown", support::cylinder(5, 10), 1.0, PI * 36 * 12},
      {"sphere grown", support::sphere(10), 2.0, 4.0 / 3.0 * PI * 1728},
      {"torus thinned", support::torus(3, 1), -0.5, 2 * PI * PI * 3 * 0.25},
      {"plate with hole shrunk", support::plate_with_hole(4, 3, 1, 0.5), -0.25,
       3.5 * 2.5 * 0.5 - PI * 0.75 * 0.75 * 0.5},
  };
  for (const auto& c : cases) {
    const auto out = offset_faces(c.body, everywhere(c.d));
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    expect_volume(*out, c.volume, c.name);
    // Tags are compared index by index, so this also requires the faces to keep their order.
    for (std::size_t f = 0; f < c.body.faces.size(); ++f) EXPECT_EQ(out->faces[f].tag, c.body.faces[f].tag);
  }
}

TEST(OffsetFaces, ChosenFacesOnly) {
  // The box's top up by 3 and its -x side in by 2, each face asked once, in order.
  const Solid box = support::box({0, 0, 0}, {10, 20, 30});  // faces -x, +x, -y, +y, -z, +z
  // The rule records its calls, so the exact comparison below catches a face that is skipped,
  // asked twice or asked out of order. A rule with state of its own depends on that.
  std::vector<std::size_t> asked;
  const auto out = offset_faces(box, [&](std::size_t f) {
    asked.push_back(f);
    return f == 5 ? 3.0 : f == 0 ? -2.0 : 0.0;
  });
  ASSERT_TRUE(out.has_value()) << out.error();
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 2, 3, 4, 5}));
  // x runs from 2 to 10, y is untouched and z runs from 0 to 33.
  expect_volume(*out, 8 * 20 * 33, "top and side");
}

TEST(OffsetFaces, ZeroRuleKeepsAnalyticBodiesAndRefitsNurbs) {
  const Solid cyl = support::cylinder(5, 10);
  const Solid same = unwrap(offset_faces(cyl, everywhere(0.0)));
  // Exact equality, with no tolerance: at distance zero the vertices of an analytic body must not
  // be recomputed with rounding.
  EXPECT_EQ(same.vertices, cyl.vertices);
  for (std::size_t f = 0; f < cyl.faces.size(); ++f) EXPECT_TRUE(same.faces[f].surface == cyl.faces[f].surface);

  // The pillow's top is approximated again and its four edges found by intersection.
  const Solid pillow = support::pillow();
  const Solid refit = unwrap(offset_faces(pillow, everywhere(0.0)));
  support::expect_valid(refit, "pillow");
  // Distance zero must leave the volume at 1 + 1/18, about 1.0556; the tolerance leaves room for
  // the fitting error of the new top.
  EXPECT_NEAR(support::volume(refit), 1.0 + 1.0 / 18.0, 1e-4);
  std::size_t changed = 0;
  for (std::size_t f = 0; f < pillow.faces.size(); ++f) changed += !(refit.faces[f].surface == pillow.faces[f].surface);
  // Just the one NURBS face may differ; the planar faces come back equal.
  EXPECT_EQ(changed, 1u);
}

TEST(OffsetFaces, RefusalsLeaveNothingBuilt) {
  const Solid box = support::box({0, 0, 0}, {10, 20, 30});
  const Solid cyl = support::cylinder(5, 10);
  struct Case {
    std::string name;
    const Solid* body;
    cadkernel::ops::offset::DistanceRule rule;
    std::string display;
  };
  // In the last case the sides at x = 0 and x = 10 both arrive at x = 5, so vertices meet although
  // the box still has extent left in y and z. The cylinder ends at radius 5 - 5 = 0 and is refused
  // for its surface, with the sentence offset_surface gives.
  const Case cases[] = {
      // NaN on a face whose surface could be moved, and infinity after it.
      {"NaN", &box, [](std::size_t f) { return f == 2 ? NaN : 1.0; }, "invalid input: offset distances must be finite"},
      {"infinite", &box, everywhere(INF), "invalid input: offset distances must be finite"},
      {"cylinder to its axis", &cyl, everywhere(-5.0), COLLAPSE},
      {"box through itself", &box, everywhere(-5.0),
       "operation failed: offset: vertices merge: the distance exceeds a feature of the part"},
  };
  for (const auto& c : cases) {
    const auto out = offset_faces(*c.body, c.rule);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error().display(), c.display) << c.name;
  }
}

TEST(Shell, HollowedBodiesAgainstTheirClosedForms) {
  struct Case {
    std::string name;
    Solid body;
    std::vector<Vec3> open;  // outward normals of the open faces
    double volume;
    std::size_t faces;
    std::size_t shells;
  };
  const Solid cube = support::box({0, 0, 0}, {10, 10, 10});
  const Solid box = support::box({0, 0, 0}, {10, 20, 30});
  // The hollow is inset by 1 at each closed wall and runs right through an open one: 6000 - 8 * 18
  // * 29 = 1824 with the top open, 6000 - 8 * 19 * 29 = 1592 with the front open too. Five outer
  // faces, five inner ones and the rim make 11. A closed body keeps its hollow as a second,
  // separate shell; an opening joins the two into one. A face count of 0 means it is not checked.
  const Case cases[] = {
      {"cube top open", cube, {{0, 0, 1}}, 1000 - 8 * 8 * 9, 11, 1},
      {"box top open", box, {{0, 0, 1}}, 1824, 11, 1},
      {"box top and front open", box, {{0, 0, 1}, {0, -1, 0}}, 1592, 0, 1},
      {"box closed", box, {}, 1968, 12, 2},
      {"cylinder top open", support::cylinder(5, 10), {{0, 0, 1}}, PI * 106, 0, 1},
      {"sphere closed", support::sphere(10), {}, 4.0 / 3.0 * PI * 271, 0, 2},
  };
  for (const auto& c : cases) {
    std::vector<std::size_t> open;
    // Open faces are found by their normals, so the table does not depend on how each body numbers
    // its faces. Curved faces drop out because they have no plane.
    for (std::size_t f = 0; f < c.body.faces.size(); ++f)
      for (const Vec3 n : c.open)
        if (const auto* p = c.body.faces[f].surface.as<Surface::Plane>();
            p && c.body.faces[f].normal_at(p->f.o).distance(n) < 1e-12)
          open.push_back(f);
    // Without this a normal that matched no face would go unnoticed here and shell would be given
    // fewer openings than the case describes.
    ASSERT_EQ(open.size(), c.open.size()) << c.name;
    const auto out = shell(c.body, open, 1.0);
    ASSERT_TRUE(out.has_value()) << c.name << ": " << out.error();
    expect_volume(*out, c.volume, c.name);
    if (c.faces) {
      EXPECT_EQ(out->faces.size(), c.faces) << c.name;
    }
    EXPECT_EQ(out->shells().size(), c.shells) << c.name;
  }
}

TEST(Shell, InnerWallsGetTheirOwnNames) {
  // The primitive box's bottom cap is tagged 1; the wall the hollow shows above it is its inside name.
  const auto box = cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30});
  ASSERT_TRUE(box.has_value());
  std::vector<std::size_t> top;
  for (std::size_t f = 0; f < box->faces.size(); ++f)
    if (box->faces[f].tag == 2) top.push_back(f);
  ASSERT_EQ(top.size(), 1u);
  const Solid out = unwrap(shell(*box, top, 1.0));
  // The tag is pinned as a literal, so a change in how inner walls are named fails here even if it
  // is consistent within one run.
  const auto inner = out.faces_with_tag(0xfda35e9c3dd53812);
  ASSERT_EQ(inner.size(), 1u);
  const auto& face = out.faces[inner[0]];
  const auto* plane = face.surface.as<Surface::Plane>();
  ASSERT_TRUE(plane);
  // The inner bottom lies one wall thickness above z = 0, and its outward normal points up, out of
  // the material and into the hollow.
  EXPECT_NEAR(plane->f.o.z, 1.0, 1e-12);
  EXPECT_LT(face.normal_at(plane->f.o).distance({0, 0, 1}), 1e-12);
  // The outer bottom keeps tag 1 and the inner wall must not carry it as well, or a lookup by tag
  // would become ambiguous.
  EXPECT_EQ(out.faces_with_tag(1).size(), 1u);
}

TEST(Shell, RefusalsNameTheirReason) {
  const Solid cube = support::box({0, 0, 0}, {10, 10, 10});
  const Solid cyl = support::cylinder(5, 10);
  // Plate (0..20)² × (0..10) less a hole of radius 2 through (5, 10): walls of 2 grow the inner body's hole
  // to radius 4, across its side at x = 2.
  const Solid plate =
      unwrap(cadkernel::ops::boolean::subtract(*cadkernel::ops::primitives::make_box({0, 0, 0}, {20, 20, 10}),
                                               *cadkernel::ops::primitives::make_cylinder(Frame{{5, 10, -1}}, 2, 12)));
  // The face count doubles as "not found yet" and ends the search at the first face with two
  // loops, an outline plus the hole. The expected message also relies on the other cap coming
  // directly after it.
  std::size_t cap = plate.faces.size();
  for (std::size_t f = 0; f < plate.faces.size() && cap == plate.faces.size(); ++f)
    if (plate.faces[f].loops.size() == 2) cap = f;
  struct Case {
    std::string name;
    const Solid* body;
    double thickness;
    std::string display;
  };
  // The lower limit is itself refused: exactly 1e-6 is not enough. At 5 opposite walls of the cube
  // meet at the middle and vertices merge; at 6 they have passed each other, to 6 and 4, and the
  // message is a different one. For the plate, the circle of radius 4 about (5, 10) meets x = 2 at
  // y = 10 + √(16 - 9) = 12.6458, on the inner caps at z = 2 and z = 8.
  const Case cases[] = {
      {"zero", &cube, 0.0, "invalid input: shell thickness must be positive, got 0"},
      {"negative", &cube, -1.0, "invalid input: shell thickness must be positive, got -1"},
      {"NaN", &cube, NaN, "invalid input: shell thickness must be positive, got NaN"},
      {"infinite", &cube, INF, "invalid input: shell thickness must be positive, got inf"},
      {"the tolerance", &cube, 1e-6, "invalid input: shell thickness must be positive, got 0.000001"},
      {"cube by half", &cube, 5.0,
       "operation failed: offset: vertices merge: the distance exceeds a feature of the part"},
      {"cube past half", &cube, 6.0,
       "operation failed: offset: the distance exceeds a feature of the part (an edge collapses)"},
      {"cylinder by its radius", &cyl, 5.0, COLLAPSE},
      // Both caps: the hole's loop crosses the outer one where it passes the side x = 2.
      {"hole past a side", &plate, 2.0,
       "operation failed: offset: result is invalid (distance too large for this part?): face " + std::to_string(cap) +
           " loops 0 and 1: cross each other near (2, 12.645730860218665, 2); face " + std::to_string(cap + 1) +
           " loops 0 and 1: cross each other near (2, 12.645730860218665, 8)"},
  };
  for (const auto& c : cases) {
    // No face is opened, so each wall takes part in the inward offset and no refusal depends on an
    // opening.
    const auto out = shell(*c.body, {}, c.thickness);
    ASSERT_FALSE(out.has_value()) << c.name;
    EXPECT_EQ(out.error().display(), c.display) << c.name;
  }
}

TEST(Shell, OpenFacesBeyondTheBodyAreIgnored) {
  const Solid box = support::box({0, 0, 0}, {10, 20, 30});
  // The box has faces 0 to 5, so 6 is the first index past the end and 99 lies far beyond it; 6 is
  // also repeated.
  const std::size_t open[] = {6, 99, 6};
  const Solid out = unwrap(shell(box, open, 1.0));
  // 6000 - 8 * 18 * 28 = 1968, the same volume as when no open faces are given.
  expect_volume(out, 1968, "closed box");
}

}  // namespace
