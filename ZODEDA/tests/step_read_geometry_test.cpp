// STEP geometry reading: points, placements, curves, B-splines, surfaces, swept surfaces with their flip
// test, and parabola and hyperbola arcs, checked against analytic forms with lengths scaled by the factor.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/io/step_read.hpp"
#include "support/numbers.hpp"

namespace {

using namespace cadkernel::io::step_read;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::nurbs::curve::NurbsCurve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::PI;
using cadkernel::math::Vec3;

// Length factor for reading a model drawn in inches into millimetres. Coordinates and radii are
// expected to grow by 25.4, while unit directions and angles must not.
constexpr double INCH = 25.4;

// Wraps the instances in a bare DATA section, since the fixtures carry no header. A failed scan is
// recorded without stopping the test, and an empty Reader comes back, so the calls after it run
// against a model with no instances.
Reader read(const std::string& body) {
  auto r = Reader::scan("DATA;\n" + body + "\nENDSEC;", cadkernel::control::Control{});
  EXPECT_TRUE(r) << r.error().message();
  return r ? std::move(*r) : Reader{};
}

// Flattens a result to text so that a table can compare failures by their exact message. A read
// that succeeds where an error was expected shows up as "ok" in the mismatch instead of being
// dereferenced.
template <class T>
std::string msg(const cadkernel::Result<T>& r) {
  return r ? std::string("ok") : r.error().message();
}

using cadkernel::support::expect_near;

// Placements and points shared by the curve and surface fixtures: #1 origin, #2 +z, #3 +x, #4 the world
// frame at the origin, #5 (1, 0, 0), #6 (0, 1, 0), #7 -z.
const std::string BASIS =
    "#1=CARTESIAN_POINT('',(0.,0.,0.));#2=DIRECTION('',(0.,0.,1.));#3=DIRECTION('',(1.,0.,0.));"
    "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);#5=CARTESIAN_POINT('',(1.,0.,0.));#6=CARTESIAN_POINT('',(0.,1.,0.));"
    "#7=DIRECTION('',(0.,0.,-1.));\n";

// Fixture for the lowest readers, on which the curve and surface tests build. It mixes well-formed
// instances with short, empty, oversized and null arguments, so the defaults and the refusals are
// checked on one model.
TEST(StepGeometry, PointsAndPlacements) {
  const Reader r = read(
      "#1=CARTESIAN_POINT('',(1.,2.));#2=CARTESIAN_POINT('',(1.,2.,3.,4.));#3=DIRECTION('',(3.,4.,0.));"
      "#4=DIRECTION('',(0.,0.,0.));#5=DIRECTION('',(1.E200,0.,1.E200));#6=CARTESIAN_POINT('',(1.E300,0.,0.));"
      "#7=CARTESIAN_POINT('',(LENGTH_MEASURE(2.),3));#8=CARTESIAN_POINT('',());"
      "#10=AXIS2_PLACEMENT_3D('',#2,$,$);#11=DIRECTION('',(1.,0.,0.));#12=AXIS2_PLACEMENT_3D('',#2,#11,$);"
      "#13=DIRECTION('',(0.,0.,2.));#14=DIRECTION('',(1.,1.,5.));#15=AXIS2_PLACEMENT_3D('',#2,#13,#14);"
      "#16=AXIS2_PLACEMENT_3D('',#2);#17=AXIS2_PLACEMENT_3D('');#18=AXIS2_PLACEMENT_3D('',$,#13,#14);"
      "#20=AXIS1_PLACEMENT('',#2,#3);#21=AXIS1_PLACEMENT('',#2);#22=AXIS1_PLACEMENT('',#2,#4);"
      "#30=VERTEX_POINT('',#1);#31=VERTEX_POINT('');#32=PLANE('',#15);#33=CARTESIAN_POINT('',(0.,1.7E308,0.));");
  // The missing third coordinate counts as 0: (1, 2) times 2 gives (2, 4, 0).
  expect_near(r.vec3(1, 2.0).value(), {2.0, 4.0, 0.0});
  // A fourth coordinate is dropped, and the first three are multiplied by 25.4.
  expect_near(r.vec3(2, INCH).value(), {25.4, 50.8, 76.2});
  expect_near(r.vec3(3, 7.0).value(), {21.0, 28.0, 0.0});  // DIRECTION reads as a point too
  // The typed value LENGTH_MEASURE(2.) is unwrapped, and the plain integer 3 passes as a real.
  expect_near(r.vec3(7, 1.0).value(), {2.0, 3.0, 0.0});
  // An empty coordinate list is the extreme case of missing coordinates and gives the origin, not
  // an error.
  expect_near(r.vec3(8, 1.0).value(), {0.0, 0.0, 0.0});
  // Directions come back with unit length: (3, 4, 0) has length 5, hence (0.6, 0.8, 0).
  expect_near(r.dir(3).value(), {0.6, 0.8, 0.0});
  // Squaring 1e200 gives 1e400, beyond the range of a double, so a length taken from plain squares
  // would be infinite. The expected √0.5 needs a normalisation that survives such components.
  expect_near(r.dir(5).value(), {std::sqrt(0.5), 0.0, std::sqrt(0.5)});

  // With $ for both directions the frame falls back to the world axes. Only the origin takes the
  // length factor.
  const Frame world = r.axis(10, INCH).value();
  expect_near(world.o, {25.4, 50.8, 76.2});
  expect_near(world.x, {1, 0, 0});
  expect_near(world.y, {0, 1, 0});
  expect_near(world.z, {0, 0, 1});
  // Axis along x without a reference direction: the hint is x × (0, 1, 0) = z.
  const Frame ax = r.axis(12, 1.0).value();
  expect_near(ax.z, {1, 0, 0});
  expect_near(ax.x, {0, 0, 1});
  // The third axis completes a right-handed frame as z × x: (1, 0, 0) × (0, 0, 1) = (0, -1, 0).
  expect_near(ax.y, {0, -1, 0});
  // The reference direction is made perpendicular to the axis.
  const Frame full = r.axis(15, 1.0).value();
  expect_near(full.z, {0, 0, 1});
  // Removing the part of (1, 1, 5) along z leaves (1, 1, 0), which is then brought to unit length.
  // The component 5 must leave no trace.
  expect_near(full.x, {std::sqrt(0.5), std::sqrt(0.5), 0});
  // Here the two directions are absent from the argument list altogether, not written as $. Both
  // spellings must give the same default.
  expect_near(r.axis(16, 1.0).value().z, {0, 0, 1});
  // Reaches the placement through the first argument after the name of another entity: #32 leads
  // to #15, whose location #2 is scaled by 2.
  expect_near(r.position(32, 2.0).value().o, {2.0, 4.0, 6.0});

  const auto a1 = r.axis1(20, 2.0).value();
  // The location is scaled by the factor and the direction is only normalised, so the two halves
  // of the pair behave differently under the same call.
  expect_near(a1.first, {2.0, 4.0, 6.0});
  expect_near(a1.second, {0.6, 0.8, 0});
  expect_near(r.axis1(21, 1.0).value().second, {0, 0, 1});
  // Takes an argument holding a reference, not an id, and goes through the vertex to its point:
  // #30, then #1, then (1, 2, 0) times 3. The table below passes an integer and a vertex with no
  // point to the same call.
  expect_near(r.vertex(Arg{Arg::Ref{30}}, 3.0).value(), {3.0, 6.0, 0.0});

  // The wording is compared in full, including the id to blame: #22 fails because of its
  // direction, so the message names #4. Range errors quote the number as written in the file,
  // 1e+300, although the factor 1e10 would take it past a double's range. A location given as $ is
  // an error, unlike a direction given as $.
  const std::pair<std::string, std::string> cases[] = {
      {msg(r.dir(4)), "STEP: #4: zero direction"},
      {msg(r.vec3(6, 1e10)), "STEP: #6: number out of range: 1e+300 lies beyond the model's range of ±1e30"},
      {msg(r.vec3(33, 1.0)), "STEP: #33: number out of range: 1.7e+308 lies beyond the model's range of ±1e30"},
      {msg(r.axis(17, 1.0)), "STEP: #17: missing argument 1"},
      {msg(r.axis(18, 1.0)), "STEP: expected a reference, found Null"},
      {msg(r.axis1(22, 1.0)), "STEP: #4: zero direction"},
      {msg(r.vec3(99, 1.0)), "STEP: missing instance #99"},
      {msg(r.vertex(Arg{Arg::Int{30}}, 1.0)), "STEP: expected a reference, found Int(30)"},
      {msg(r.vertex(Arg{Arg::Ref{31}}, 1.0)), "STEP: #31: missing argument 1"},
      {msg(r.position(2, 1.0)), "STEP: expected a reference, found List([Real(1.0), Real(2.0), Real(3.0), Real(4.0)])"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Fixture for curves that have a direct kernel form, followed by the wrappers that lead to one and
// the entities that are refused.
TEST(StepGeometry, ElementaryCurves) {
  const Reader r = read(BASIS +
                        "#10=VECTOR('',#3,7.5);#11=LINE('',#6,#10);#12=CIRCLE('',#4,2.);#13=ELLIPSE('',#4,3.,1.);"
                        "#14=POLYLINE('',(#1,#5));#15=POLYLINE('',(#1,#5,#6));#16=POLYLINE('',(#1));"
                        "#17=POLYLINE('',(#5,#5));#18=SURFACE_CURVE('',#12,(#1),.CURVE_3D.);"
                        "#19=SEAM_CURVE('',#18,(),.PCURVE_S1.);#20=SURFACE_CURVE('',#20,(),.CURVE_3D.);"
                        "#21=PARABOLA('',#4,1.);#22=HYPERBOLA('',#4,1.,1.);#23=TRIMMED_CURVE('',#12,(),(),.T.,"
                        ".PARAMETER.);#24=OFFSET_CURVE_3D('',#12,1.,.F.,#2);#25=COMPOSITE_CURVE('',(),.F.);"
                        "#26=LINE('',#6);#27=CIRCLE('',#4);#28=POLYLINE('',(#1,3));#29=CIRCLE('',#4,1.E300);"
                        "#30=();#31=POLYLINE('',());");
  const Curve line = r.curve(11, INCH).value();
  ASSERT_TRUE(line.as<Curve::Line>());
  expect_near(line.as<Curve::Line>()->o, {0, INCH, 0});
  expect_near(line.as<Curve::Line>()->d, {1, 0, 0});  // the vector's magnitude is ignored

  const Curve circle = r.curve(12, INCH).value();
  ASSERT_TRUE(circle.as<Curve::Circle>());
  // Radius 2 in the file times 25.4, that is 50.8.
  EXPECT_DOUBLE_EQ(circle.as<Curve::Circle>()->r, 2 * INCH);
  const Curve ellipse = r.curve(13, 2.0).value();
  ASSERT_TRUE(ellipse.as<Curve::Ellipse>());
  EXPECT_EQ(ellipse.as<Curve::Ellipse>()->a, 6.0);
  EXPECT_EQ(ellipse.as<Curve::Ellipse>()->b, 2.0);

  // A polyline of just two points comes back as a Line, not a Poly. That is why #17, with the same
  // point twice, fails further down with a zero direction.
  const Curve two = r.curve(14, 1.0).value();
  ASSERT_TRUE(two.as<Curve::Line>());
  expect_near(two.as<Curve::Line>()->d, {1, 0, 0});
  // The points (0, 0), (1, 0) and (0, 1) are doubled, so the sides measure 2 and 2√2. The last
  // point differs from the first, so the polyline is open.
  const Curve three = r.curve(15, 2.0).value();
  ASSERT_TRUE(three.as<Curve::Poly>());
  EXPECT_EQ(three.as<Curve::Poly>()->c->pts.size(), 3u);
  EXPECT_NEAR(three.as<Curve::Poly>()->c->total(), 2.0 + 2.0 * std::sqrt(2.0), 1e-12);
  EXPECT_FALSE(three.as<Curve::Poly>()->c->closed);

  // The 3-D curve of a surface curve, through a seam curve.
  const Curve through = r.curve(19, 1.0).value();
  // Two steps lead to the circle: #19 to #18 to #12. The associated geometry in #18 lists a plain
  // point, #1, and the read still succeeds, so that list has no say in the result.
  ASSERT_TRUE(through.as<Curve::Circle>());
  EXPECT_EQ(through.as<Curve::Circle>()->r, 2.0);

  // #20 refers to itself and has to end in an error, not an endless walk. The parabola and the
  // hyperbola are sound entities but have no ends of their own, so they are refused here;
  // conic_arc, tested below, reads them together with two end points. #30 has no record at all, so
  // even its argument 0 is missing.
  const std::pair<std::string, std::string> cases[] = {
      {msg(r.curve(16, 1.0)), "STEP: #16: polyline needs two points"},
      {msg(r.curve(31, 1.0)), "STEP: #31: polyline needs two points"},
      {msg(r.curve(17, 1.0)), "STEP: #17: zero direction"},
      {msg(r.curve(20, 1.0)), "STEP: #20: reference chain too long or cyclic"},
      {msg(r.curve(21, 1.0)), "STEP: #21: an unbounded conic is read with its edge"},
      {msg(r.curve(22, 1.0)), "STEP: #22: an unbounded conic is read with its edge"},
      {msg(r.curve(23, 1.0)), "STEP: unsupported curve TRIMMED_CURVE (#23)"},
      {msg(r.curve(24, 1.0)), "STEP: unsupported curve OFFSET_CURVE_3D (#24)"},
      {msg(r.curve(25, 1.0)), "STEP: unsupported curve COMPOSITE_CURVE (#25)"},
      {msg(r.curve(26, 1.0)), "STEP: #26: missing argument 2"},
      {msg(r.curve(27, 1.0)), "STEP: #27: missing argument 2"},
      {msg(r.curve(28, 1.0)), "STEP: expected a reference, found Int(3)"},
      {msg(r.curve(29, 1e10)), "STEP: #29: number out of range: 1e+300 lies beyond the model's range of ±1e30"},
      {msg(r.curve(30, 1.0)), "STEP: #30: missing argument 0"},
      {msg(r.curve(5, 1.0)), "STEP: unsupported curve CARTESIAN_POINT (#5)"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Pins the exact length at which following surface curves gives up, because a cycle can only be
// told from a long chain by that limit.
TEST(StepGeometry, SurfaceCurveChains) {
  // A chain of 64 surface curves reaches its circle; one more link is refused, and so is a cycle of two.
  std::string text = BASIS + "#100=CIRCLE('',#4,1.);";
  // Each instance points to the one before it, so #(100 + k) lies k links from the circle #100.
  // The loop ends at 165 to have one instance just past the limit.
  for (int i = 101; i <= 165; ++i) text += fmt::format("#{}=SURFACE_CURVE('',#{},(),.CURVE_3D.);", i, i - 1);
  text += "#200=SEAM_CURVE('',#201,(),.CURVE_3D.);#201=SURFACE_CURVE('',#200,(),.CURVE_3D.);";
  const Reader r = read(text);
  EXPECT_TRUE(r.curve(164, 1.0).value().as<Curve::Circle>());
  // The message names the instance reached when the links ran out: 65 steps from #165 end at #100,
  // even though that is the circle itself. In the cycle below, an odd number of steps from #200
  // likewise ends at #201.
  EXPECT_EQ(msg(r.curve(165, 1.0)), "STEP: #100: reference chain too long or cyclic");
  EXPECT_EQ(msg(r.curve(200, 1.0)), "STEP: #201: reference chain too long or cyclic");
}

// Control points #11.. along a helix-free zig-zag for the B-spline fixtures.
std::string control_points(int n) {
  // Point i lies at (i, i² mod 5, i mod 2), so #14 is (3, 4, 1) and #15 is (4, 1, 0). Ids begin at
  // #11 to leave #1 to #10 for curves, and the next curve is #30, so n must not exceed 19.
  std::string s;
  for (int i = 0; i < n; ++i)
    s += fmt::format("#{}=CARTESIAN_POINT('',({}.,{}.,{}.));", 11 + i, i, (i * i) % 5, i % 2);
  return s;
}
std::string refs(int n) {
  // Gives "#11,#12,#13" for 3, without the surrounding parentheses, which the caller adds. n must
  // not exceed the number of points the fixture defines.
  std::string s;
  for (int i = 0; i < n; ++i) s += fmt::format("{}#{}", i ? "," : "", 11 + i);
  return s;
}

// Covers the two ways of writing a B-spline, as a single record or split over several, and the two
// sources of knots, listed with multiplicities or implied by the entity's name.
TEST(StepGeometry, BSplineCurves) {
  const std::string pts = control_points(7);
  const Reader r = read(
      pts +
      // Explicit knots, simple and complex rational.
      "#1=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.UNSPECIFIED.,.F.,.F.,(4,4),(0.,2.),.UNSPECIFIED.);"
      "#2=(BOUNDED_CURVE()B_SPLINE_CURVE(1,(" + refs(3) + "),.UNSPECIFIED.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((2,1,2),"
      "(0.,0.5,1.),.UNSPECIFIED.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,2.,1.))"
      "REPRESENTATION_ITEM(''));"
      // Degree 1: a polyline, a short knot vector, and a rational one.
      "#3=B_SPLINE_CURVE_WITH_KNOTS('',1,(" + refs(5) + "),.UNSPECIFIED.,.F.,.F.,(2,1,1,1,2),(0.,1.,2.,3.,4.),"
      ".UNSPECIFIED.);"
      "#4=B_SPLINE_CURVE_WITH_KNOTS('',1,(" + refs(5) + "),.UNSPECIFIED.,.F.,.F.,(2,1,1,2),(0.,1.,2.,3.),"
      ".UNSPECIFIED.);"
      "#5=(B_SPLINE_CURVE(1,(" + refs(5) + "),.UNSPECIFIED.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((2,1,1,1,2),"
      "(0.,1.,2.,3.,4.),.UNSPECIFIED.)RATIONAL_B_SPLINE_CURVE((1.,1.,2.,1.,1.)));"
      // Implicit knots.
      "#6=(BEZIER_CURVE()B_SPLINE_CURVE(3,(" + refs(7) + "),.UNSPECIFIED.,.F.,.F.)BOUNDED_CURVE());"
      "#7=(BEZIER_CURVE()B_SPLINE_CURVE(3,(" + refs(6) + "),.UNSPECIFIED.,.F.,.F.));"
      "#8=BEZIER_CURVE('',2,(" + refs(5) + "),.UNSPECIFIED.,.F.,.F.);"
      "#9=UNIFORM_CURVE('',2,(" + refs(4) + "),.UNSPECIFIED.,.F.,.F.);"
      "#10=(QUASI_UNIFORM_CURVE()B_SPLINE_CURVE(2,(" + refs(5) + "),.UNSPECIFIED.,.F.,.F.));"
      "#30=(UNIFORM_CURVE()B_SPLINE_CURVE(4,(" + refs(4) + "),.UNSPECIFIED.,.F.,.F.));"
      "#31=(BEZIER_CURVE()B_SPLINE_CURVE(0,(" + refs(4) + "),.UNSPECIFIED.,.F.,.F.));"
      "#32=(QUASI_UNIFORM_CURVE()B_SPLINE_CURVE(40,(" + refs(4) + "),.UNSPECIFIED.,.F.,.F.));"
      // Wrong counts, hostile multiplicities and degrees.
      "#40=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.U.,.F.,.F.,(4,3),(0.,1.),.U.);"
      "#41=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.U.,.F.,.F.,(1000000000000000000,4),(0.,1.),.U.);"
      "#42=B_SPLINE_CURVE_WITH_KNOTS('',1.E20,(" + refs(4) + "),.U.,.F.,.F.,(4,4),(0.,1.),.U.);"
      "#43=B_SPLINE_CURVE_WITH_KNOTS('',-3,(" + refs(4) + "),.U.,.F.,.F.,(4,4),(0.,1.),.U.);"
      "#44=B_SPLINE_CURVE_WITH_KNOTS('',5,(" + refs(4) + "),.U.,.F.,.F.,(6,6),(0.,1.),.U.);"
      "#45=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.U.,.F.,.F.,(4,4),(1.,0.),.U.);"
      "#46=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.U.,.F.,.F.,(4,4));"
      "#47=B_SPLINE_CURVE_WITH_KNOTS('',1,(#11),.U.,.F.,.F.,(2,1),(0.,1.),.U.);"
      "#48=(B_SPLINE_CURVE(2,(" + refs(3) + "),.U.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.,1.),.U.)"
      "RATIONAL_B_SPLINE_CURVE((1.,1.)));"
      "#49=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.U.,.F.,.F.,(4,4,1,1,1),(0.,1.),.U.);"
      "#50=B_SPLINE_CURVE_WITH_KNOTS('',3,(" + refs(4) + "),.U.,.F.,.F.,(4,4),(0.,1.,7.,8.),.U.);"
      "#51=B_SPLINE_CURVE_WITH_KNOTS('',1,(" + refs(3) + "),.U.,.F.,.F.,(99999999999999,1),(0.,1.),.U.);");

  // Reads a curve that must come out as NURBS and returns a copy, as the result that owns it ends
  // with the call. On failure it records the id and returns an empty curve, so the comparisons
  // that follow fail without touching a null pointer.
  const auto nurbs = [&](std::uint64_t id, double factor = 1.0) -> NurbsCurve {
    const auto c = r.curve(id, factor);
    EXPECT_TRUE(c) << id << ": " << msg(c);
    // A successful read is not enough: a non-rational curve of degree 1 comes back as a polyline
    // and would give null here.
    if (!c || !c->as<Curve::Nurbs>()) {
      ADD_FAILURE() << id << " is no NURBS curve";
      return {};
    }
    return *c->as<Curve::Nurbs>()->c;
  };

  // A cubic Bezier segment on [0, 2]: the Bernstein form at the halfway point, with the factor.
  const NurbsCurve cubic = nurbs(1, INCH);
  // The multiplicities (4, 4) repeat 0 and 2 four times each. That makes 8 knots, as 4 control
  // points of degree 3 need: 4 + 3 + 1.
  EXPECT_EQ(cubic.knots, (std::vector<double>{0, 0, 0, 0, 2, 2, 2, 2}));
  const Vec3 p[4] = {{0, 0, 0}, {1, 1, 1}, {2, 4, 0}, {3, 4, 1}};
  // Parameter 1 is halfway through [0, 2], where the cubic Bernstein weights are 1/8, 3/8, 3/8 and
  // 1/8. For x this gives (0 + 3 + 6 + 3) / 8 = 1.5, or 38.1 after the factor.
  expect_near(cubic.point(1.0), (p[0] + 3.0 * p[1] + 3.0 * p[2] + p[3]) * (INCH / 8.0), 1e-12);

  const NurbsCurve rational = nurbs(2);
  // The degree, the knots and the weights come from three separate records of one instance. The
  // curve has degree 1 but is rational, so it stays NURBS.
  EXPECT_EQ(rational.knots, (std::vector<double>{0, 0, 0.5, 1, 1}));
  EXPECT_EQ(rational.weights, (std::vector<double>{1, 2, 1}));

  // Degree 1 without weights: the control points become the vertices of a polyline, and the last
  // one, (4, 1, 0), is doubled.
  const Curve poly = r.curve(3, 2.0).value();
  ASSERT_TRUE(poly.as<Curve::Poly>());
  EXPECT_EQ(poly.as<Curve::Poly>()->c->pts.size(), 5u);
  expect_near(poly.as<Curve::Poly>()->c->pts[4], {8, 2, 0});
  // Same points and knots as #3, but with weights. A polyline could not carry the weight 2, so the
  // curve must stay NURBS.
  EXPECT_EQ(nurbs(5).weights, (std::vector<double>{1, 1, 2, 1, 1}));

  // Implicit Bezier knots: 7 points of degree 3 make (7 - 1) / 3 = 2 segments. The inner knot 1
  // appears 3 times and each end 4 times, 11 knots in all, or 7 + 3 + 1.
  EXPECT_EQ(nurbs(6).knots, (std::vector<double>{0, 0, 0, 0, 1, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(nurbs(8).knots, (std::vector<double>{0, 0, 0, 1, 1, 2, 2, 2}));
  // Uniform knots step by 1 starting from minus the degree. Four points of degree 2 need 7 knots,
  // from -2 to 4, and no end knot is repeated.
  EXPECT_EQ(nurbs(9).knots, (std::vector<double>{-2, -1, 0, 1, 2, 3, 4}));
  // Quasi-uniform knots repeat each end degree + 1 times and split [0, 1] evenly between them: 5
  // points of degree 2 leave 3 spans, so the inner knots are 1/3 and 2/3.
  EXPECT_EQ(nurbs(10).knots, (std::vector<double>{0, 0, 0, 1.0 / 3.0, 2.0 / 3.0, 1, 1, 1}));

  // #4 and #51 have degree 1 and no weights, so their bad knot counts are reported in different
  // words from #40's. #7 has 6 points of degree 3, and 5 / 3 is not a whole number of segments.
  // For #41 the total 10^18 + 4 is reported, so the count must be checked before any knot list of
  // that size is built. In #49 and #50 values and multiplicities are paired up to the shorter
  // list.
  const std::pair<std::string, std::string> cases[] = {
      {msg(r.curve(4, 1.0)), "STEP: inconsistent B-spline knot vector"},
      {msg(r.curve(7, 1.0)), "STEP: #7: inconsistent BEZIER_CURVE"},
      {msg(r.curve(30, 1.0)), "STEP: #30: inconsistent UNIFORM_CURVE"},
      {msg(r.curve(31, 1.0)), "STEP: #31: inconsistent BEZIER_CURVE"},
      {msg(r.curve(32, 1.0)), "STEP: #32: inconsistent QUASI_UNIFORM_CURVE"},
      {msg(r.curve(40, 1.0)), "STEP: B-spline curve: expected 8 knots, got 7"},
      {msg(r.curve(41, 1.0)), "STEP: B-spline curve: expected 8 knots, got 1000000000000000004"},
      {msg(r.curve(42, 1.0)), "STEP: B-spline curve: degree must be at most 32"},
      {msg(r.curve(43, 1.0)), "STEP: B-spline curve: degree must be at least 1"},
      {msg(r.curve(44, 1.0)), "STEP: B-spline curve: degree 5 needs at least 6 control points, got 4"},
      {msg(r.curve(45, 1.0)), "STEP: B-spline curve: knots must be non-decreasing"},
      {msg(r.curve(46, 1.0)), "STEP: #46: missing argument 7"},
      {msg(r.curve(47, 1.0)), "STEP: #47: polyline needs two points"},
      {msg(r.curve(48, 1.0)), "STEP: B-spline curve: 2 weights for 3 control points"},
      // The longer list's surplus is ignored.
      {msg(r.curve(49, 1.0)), "ok"},
      {msg(r.curve(50, 1.0)), "ok"},
      {msg(r.curve(51, 1.0)), "STEP: inconsistent B-spline knot vector"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Checks that the weights reach the evaluation. With all weights equal the middle point would be
// (1.5, 1.5), at distance 2.12 from the centre; with √0.5 in the middle it is (√2, √2), at
// distance 2.
TEST(StepGeometry, RationalQuarterCircleIsExact) {
  // A rational quadratic quarter circle of radius 2, read in inches: every point at 2 in from the centre.
  const double h = std::sqrt(0.5);
  // The weight is inserted with the default format, which prints enough digits to read back as the
  // same double. A rounded weight would spoil the 1e-12 checks.
  const Reader r = read(fmt::format(
      "#1=CARTESIAN_POINT('',(2.,0.,1.));#2=CARTESIAN_POINT('',(2.,2.,1.));#3=CARTESIAN_POINT('',(0.,2.,1.));"
      "#4=(BOUNDED_CURVE()B_SPLINE_CURVE(2,(#1,#2,#3),.CIRCULAR_ARC.,.F.,.F.)B_SPLINE_CURVE_WITH_KNOTS((3,3),"
      "(0.,1.),.PIECEWISE_BEZIER_KNOTS.)CURVE()GEOMETRIC_REPRESENTATION_ITEM()RATIONAL_B_SPLINE_CURVE((1.,{},1.))"
      "REPRESENTATION_ITEM(''));",
      h));
  const Curve c = r.curve(4, INCH).value();
  for (int i = 0; i <= 16; ++i) {
    const Vec3 q = c.eval(i / 16.0);
    EXPECT_NEAR(std::hypot(q.x, q.y), 2 * INCH, 1e-12);
    EXPECT_NEAR(q.z, INCH, 1e-12);
  }
}

// Fixture for surfaces that are read from a placement and a few numbers, and for the types that
// are refused.
TEST(StepGeometry, ElementarySurfaces) {
  const Reader r = read(BASIS +
                        "#10=PLANE('',#4);#11=CYLINDRICAL_SURFACE('',#4,2.);#12=CONICAL_SURFACE('',#4,3.,30.);"
                        "#13=SPHERICAL_SURFACE('',#4,4.);#14=TOROIDAL_SURFACE('',#4,20.,5.);"
                        "#15=DEGENERATE_TOROIDAL_SURFACE('',#4,5.,20.,.T.);#16=OFFSET_SURFACE('',#10,1.,.F.);"
                        "#17=(BOUNDED_SURFACE()SURFACE());#18=CYLINDRICAL_SURFACE('',#4);#19=PLANE('',#1);"
                        "#20=CYLINDRICAL_SURFACE('',#4,-1.);#21=();#22=SPHERICAL_SURFACE('',#4,1.E300);");
  // The length factor comes first and the angle factor second, so this stands for a file in inches
  // and degrees.
  const Units deg{INCH, PI / 180.0};
  // Reads without a boundary callback, which these surfaces do not need, and requires the second
  // part of the result, the flip flag, to be false for each of them.
  const auto get = [&](std::uint64_t id) {
    auto s = r.surface(id, deg, nullptr);
    EXPECT_TRUE(s) << msg(s);
    EXPECT_FALSE(s && s->second);
    return s ? s->first : Surface{Surface::Plane{}};
  };
  EXPECT_TRUE(get(10).as<Surface::Plane>());
  EXPECT_DOUBLE_EQ(get(11).as<Surface::Cylinder>()->r, 2 * INCH);
  EXPECT_DOUBLE_EQ(get(12).as<Surface::Cone>()->r, 3 * INCH);
  // 30 degrees times π/180, compared exactly. The cone's radius on the line before takes the
  // length factor and its angle must not.
  EXPECT_EQ(get(12).as<Surface::Cone>()->a, 0.5235987755982988);
  EXPECT_DOUBLE_EQ(get(13).as<Surface::Sphere>()->r, 4 * INCH);
  EXPECT_DOUBLE_EQ(get(14).as<Surface::Torus>()->major, 20 * INCH);
  EXPECT_DOUBLE_EQ(get(14).as<Surface::Torus>()->minor, 5 * INCH);
  // Radii are taken as read.
  EXPECT_DOUBLE_EQ(get(20).as<Surface::Cylinder>()->r, -INCH);
  // Radians leave angles alone.
  EXPECT_EQ(r.surface(12, Units{}, nullptr).value().first.as<Surface::Cone>()->a, 30.0);

  // The degenerate torus is refused by name, although its leading arguments look like a torus's.
  // An instance made of several records is reported under its first record, BOUNDED_SURFACE. #19
  // points to a point where a placement belongs, so the coordinate list turns up where a reference
  // is expected.
  const std::pair<std::string, std::string> cases[] = {
      {msg(r.surface(15, deg, nullptr)), "STEP: unsupported surface DEGENERATE_TOROIDAL_SURFACE (#15)"},
      {msg(r.surface(16, deg, nullptr)), "STEP: unsupported surface OFFSET_SURFACE (#16)"},
      {msg(r.surface(17, deg, nullptr)), "STEP: unsupported surface BOUNDED_SURFACE (#17)"},
      {msg(r.surface(18, deg, nullptr)), "STEP: #18: missing argument 2"},
      {msg(r.surface(19, deg, nullptr)), "STEP: expected a reference, found List([Real(0.0), Real(0.0), Real(0.0)])"},
      {msg(r.surface(21, deg, nullptr)), "STEP: #21: missing argument 0"},
      {msg(r.surface(22, {1e10, 1.0}, nullptr)), "STEP: #22: number out of range: 1e+300 lies beyond the model's range of ±1e30"},
      {msg(r.surface(98, deg, nullptr)), "STEP: missing instance #98"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Grid points #100 + 10 i + j at (i, j, z) for a B-spline surface fixture.
std::string grid(int rows, int cols, double z = 0.0) {
  // A row holds at most 10 points: with 11, the point at i = 0, j = 10 would take id #110, which
  // belongs to i = 1, j = 0.
  std::string s;
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < cols; ++j) s += fmt::format("#{}=CARTESIAN_POINT('',({}.,{}.,{}));", 100 + 10 * i + j, i, j, z);
  return s;
}
std::string grid_refs(int rows, int cols) {
  // Gives "(#100,#101),(#110,#111)" for 2 rows of 2. Each inner list runs along v and the rows
  // follow u; the caller adds the outer parentheses.
  std::string s;
  for (int i = 0; i < rows; ++i) {
    s += i ? ",(" : "(";
    for (int j = 0; j < cols; ++j) s += fmt::format("{}#{}", j ? "," : "", 100 + 10 * i + j);
    s += ")";
  }
  return s;
}

// Uses a grid of 3 by 2 points, with degree 2 along u and 1 along v. The unequal sizes make any
// swap of the two directions show up as a wrong knot count.
TEST(StepGeometry, BSplineSurfaces) {
  const std::string g = grid_refs(3, 2);
  // All variants share the grid at z = 1.5. In #10 the middle row is cut to one point, and
  // g.substr(g.rfind('(')) supplies the intact last row, "(#120,#121)".
  const Reader r = read(
      grid(3, 2, 1.5) + "#1=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,(" + g +
      "),.UNSPECIFIED.,.F.,.F.,.F.,(3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.);"
      "#2=(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,(" + g + "),.UNSPECIFIED.,.F.,.F.,.F.)"
      "B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),.UNSPECIFIED.)GEOMETRIC_REPRESENTATION_ITEM()"
      "RATIONAL_B_SPLINE_SURFACE(((1.,1.),(2.,2.),(1.,1.)))REPRESENTATION_ITEM('')SURFACE());"
      "#3=(BOUNDED_SURFACE()B_SPLINE_SURFACE(2,1,(" + g + "),.U.,.F.,.F.,.F.)B_SPLINE_SURFACE_WITH_KNOTS((3,3),"
      "(2,2),(0.,1.),(0.,1.),.U.)RATIONAL_B_SPLINE_SURFACE(((1.,1.),(2.,2.))));"
      "#4=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,(" + g + "),.U.,.F.,.F.,.F.,(1000000000000000000,3),(2,2),(0.,1.),"
      "(0.,1.),.U.);"
      "#5=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,(" + g + "),.U.,.F.,.F.,.F.,(3,3),(2,1),(0.,1.),(0.,1.),.U.);"
      "#6=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,(" + g + "),.U.,.F.,.F.,.F.,(3,3),(2,2),(0.,1.),(0.,1.));"
      "#7=(BOUNDED_SURFACE()B_SPLINE_SURFACE_WITH_KNOTS((3,3),(2,2),(0.,1.),(0.,1.),.U.)SURFACE());"
      "#8=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,(" + g + "),.U.,.F.,.F.,.F.,(3,3),(2,2),(1.,0.),(0.,1.),.U.);"
      "#9=B_SPLINE_SURFACE_WITH_KNOTS('',40,1,(" + g + "),.U.,.F.,.F.,.F.,(3,3),(2,2),(0.,1.),(0.,1.),.U.);"
      "#10=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,((#100,#101),(#110)," + g.substr(g.rfind('(')) +
      "),.U.,.F.,.F.,.F.,(3,3),(2,2),(0.,1.),(0.,1.),.U.);"
      "#11=B_SPLINE_SURFACE_WITH_KNOTS('',2,1,(" + g + "),.U.,.F.,.F.,.F.,(3,3),(1.E20,2),(0.,1.),(0.,1.),.U.);");
  const auto surf = [&](std::uint64_t id, double factor) {
    auto s = r.surface(id, {factor, 1.0}, nullptr);
    EXPECT_TRUE(s) << msg(s);
    EXPECT_FALSE(s && s->second);
    return s ? s->first : Surface{Surface::Plane{}};
  };
  // Simple form: unit weights, so the surface is the tensor Bernstein polynomial of the grid.
  const Surface plain = surf(1, 2.0);
  ASSERT_TRUE(plain.as<Surface::Nurbs>());
  const auto& ns = *plain.as<Surface::Nurbs>()->s;
  // Three rows of degree 2 need 3 + 2 + 1 = 6 knots along u, and two columns of degree 1 need 2 +
  // 1 + 1 = 4 along v.
  EXPECT_EQ(ns.knots_u(), (std::vector<double>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(ns.knots_v(), (std::vector<double>{0, 0, 1, 1}));
  for (const auto& row : ns.weights())
    for (double w : row) EXPECT_EQ(w, 1.0);
  // x = 2 (2u) with control x 0, 1, 2 (times 2), y = 2v, z = 3.
  expect_near(plain.eval(0.25, 0.75), {1.0, 1.5, 3.0}, 1e-12);

  // Complex rational form: weights (1, 2, 1) along u.
  const Surface rational = surf(2, 1.0);
  ASSERT_TRUE(rational.as<Surface::Nurbs>());
  const auto& rs = *rational.as<Surface::Nurbs>()->s;
  // The first index follows u, so the middle row holds the weight 2.
  EXPECT_EQ(rs.weights()[1][0], 2.0);
  // x(u) = (2·2u(1−u)·1 + u²·2) / ((1−u)² + 4u(1−u) + u²) at u = 1/2: (1 + 0.5) / 1.5 = 1.
  expect_near(rational.eval(0.5, 0.0), {1.0, 0.0, 1.5}, 1e-12);

  // #3 has two rows of weights for three rows of points. A missing last argument makes #6
  // unsupported, where the curve #46 reported the argument itself. In #11 the multiplicity 1e20
  // exceeds 64 bits and the total stays at 2^64 - 1; a sum that wrapped round would come out
  // small.
  const std::pair<std::string, std::string> cases[] = {
      {msg(r.surface(3, {}, nullptr)),
       "STEP: B-spline surface: control points and weights must form matching rectangular grids"},
      {msg(r.surface(4, {}, nullptr)), "STEP: B-spline surface: u: expected 6 knots, got 1000000000000000003"},
      {msg(r.surface(5, {}, nullptr)), "STEP: B-spline surface: v: expected 4 knots, got 3"},
      {msg(r.surface(6, {}, nullptr)), "STEP: unsupported surface B_SPLINE_SURFACE_WITH_KNOTS (#6)"},
      {msg(r.surface(7, {}, nullptr)), "STEP: unsupported surface BOUNDED_SURFACE (#7)"},
      {msg(r.surface(8, {}, nullptr)), "STEP: B-spline surface: u: knots must be non-decreasing"},
      {msg(r.surface(9, {}, nullptr)), "STEP: B-spline surface: u: degree must be at most 32"},
      {msg(r.surface(10, {}, nullptr)),
       "STEP: B-spline surface: control points and weights must form matching rectangular grids"},
      {msg(r.surface(11, {}, nullptr)), "STEP: B-spline surface: v: expected 4 knots, got 18446744073709551615"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// Extrusions and revolutions are replaced by the plane, cylinder, torus or sphere they describe.
// The kernel's normal on that surface may run against the one STEP derives from the sweep, and the
// flag returned beside the surface records it.
TEST(StepGeometry, SweptSurfaces) {
  const Reader r = read(
      BASIS +
      // Curves: a line along y through (1, 0, 0); a circle of radius 2 about z; an ellipse; a line along z
      // at x = 3; a line skew to z; a circle of radius 1 at (5, 0, 0) in the x-z plane; one at the origin.
      "#10=VECTOR('',#2,1.);#11=VECTOR('',#3,4.);#12=DIRECTION('',(0.,1.,0.));#13=VECTOR('',#12,1.);"
      "#14=VECTOR('',#7,1.);#15=DIRECTION('',(1.,0.,1.));#16=VECTOR('',#15,1.);"
      "#20=LINE('',#5,#13);#21=CIRCLE('',#4,2.);#22=ELLIPSE('',#4,2.,1.);"
      "#23=CARTESIAN_POINT('',(3.,0.,0.));#24=LINE('',#23,#10);#25=LINE('',#23,#13);"
      "#26=CARTESIAN_POINT('',(5.,0.,0.));#27=AXIS2_PLACEMENT_3D('',#26,#12,#3);#28=CIRCLE('',#27,1.);"
      "#29=AXIS2_PLACEMENT_3D('',#1,#12,#3);#30=CIRCLE('',#29,1.);#31=LINE('',#23,#14);"
      "#40=AXIS1_PLACEMENT('',#1,#2);"
      // Extrusions.
      "#50=SURFACE_OF_LINEAR_EXTRUSION('',#20,#10);#51=SURFACE_OF_LINEAR_EXTRUSION('',#21,#10);"
      "#52=SURFACE_OF_LINEAR_EXTRUSION('',#21,#16);#53=SURFACE_OF_LINEAR_EXTRUSION('',#22,#10);"
      "#54=SURFACE_OF_LINEAR_EXTRUSION('',#20,#13);#55=SURFACE_OF_LINEAR_EXTRUSION('',#21,#14);"
      // Revolutions about z.
      "#60=SURFACE_OF_REVOLUTION('',#24,#40);#61=SURFACE_OF_REVOLUTION('',#25,#40);"
      "#62=SURFACE_OF_REVOLUTION('',#28,#40);#63=SURFACE_OF_REVOLUTION('',#30,#40);"
      "#64=SURFACE_OF_REVOLUTION('',#31,#40);#65=SURFACE_OF_REVOLUTION('',#21,#40);");
  // Length factor 2 and angles as they are, so each expected size below is twice the number in the
  // fixture.
  const auto read_surface = [&](std::uint64_t id) { return r.surface(id, {2.0, 1.0}, nullptr); };

  // A line along y extruded along z: the plane x = 2 (in mm), normal ±x.
  const auto plane = read_surface(50).value();
  ASSERT_TRUE(plane.first.as<Surface::Plane>());
  // Either sign of the normal describes the same plane, so only its direction is pinned here.
  EXPECT_NEAR(std::abs(plane.first.as<Surface::Plane>()->f.z.x), 1.0, 1e-15);
  EXPECT_NEAR(plane.first.sdf({2.0, 7.0, -3.0}), 0.0, 1e-12);
  EXPECT_FALSE(plane.second);  // the kernel normal y × z = x agrees with C′ × V

  // A circle extruded along its normal is a cylinder; the other way its normal runs against STEP's.
  const auto cyl = read_surface(51).value();
  ASSERT_TRUE(cyl.first.as<Surface::Cylinder>());
  EXPECT_EQ(cyl.first.as<Surface::Cylinder>()->r, 4.0);
  EXPECT_FALSE(cyl.second);
  const auto down = read_surface(55).value();
  ASSERT_TRUE(down.first.as<Surface::Cylinder>());
  // At (4, 0, 0) the circle runs along +y, and y × (-z) = -x points into the cylinder. With the
  // sweep along +z in #51 the same product points outwards.
  EXPECT_TRUE(down.second);

  // Lines parallel to the axis revolve into cylinders; the profile running down flips.
  const auto rev = read_surface(60).value();
  ASSERT_TRUE(rev.first.as<Surface::Cylinder>());
  // The profile line stands at x = 3, which the factor 2 takes to 6.
  EXPECT_NEAR(rev.first.as<Surface::Cylinder>()->r, 6.0, 1e-12);
  EXPECT_FALSE(rev.second);
  const auto rev_down = read_surface(64).value();
  ASSERT_TRUE(rev_down.first.as<Surface::Cylinder>());
  EXPECT_TRUE(rev_down.second);
  // A circle in a plane through the axis: a torus off the axis, a sphere on it.
  const auto torus = read_surface(62).value();
  ASSERT_TRUE(torus.first.as<Surface::Torus>());
  // The circle's centre lies 5 from the axis and its radius is 1; doubled, these are the major
  // radius 10 and the minor radius 2.
  EXPECT_NEAR(torus.first.as<Surface::Torus>()->major, 10.0, 1e-12);
  EXPECT_NEAR(torus.first.as<Surface::Torus>()->minor, 2.0, 1e-12);
  ASSERT_TRUE(read_surface(63).value().first.as<Surface::Sphere>());
  // Called directly, the revolution returns the surface without the flip flag. With factor 1 the
  // radius stays 1.
  EXPECT_EQ(r.revolution(63, 1.0).value().as<Surface::Sphere>()->r, 1.0);

  // #52 sweeps a circle at a slant to its normal and #53 sweeps an ellipse, so neither gives a
  // circular cylinder. #54 moves a line along itself and sweeps no area. #65 turns a circle about
  // its own axis, which only maps it onto itself. The extrusion of #51 needs nothing from the
  // face, so an empty boundary argument is enough.
  const std::pair<std::string, std::string> cases[] = {
      {msg(read_surface(52)), "STEP: #52: unsupported extruded curve"},
      {msg(read_surface(53)), "STEP: #53: unsupported extruded curve"},
      {msg(read_surface(54)), "STEP: #54: extrusion along its line"},
      {msg(read_surface(61)), "STEP: #61: unsupported surface of revolution"},
      {msg(read_surface(65)), "STEP: #65: unsupported surface of revolution"},
      {msg(r.extrusion(51, {}, 1.0)), "ok"},
  };
  for (const auto& [got, want] : cases) EXPECT_EQ(got, want);
}

// An extrusion has no end of its own in STEP, while a NURBS surface has a bounded domain. The
// height to cover therefore has to come from the boundary of the face that uses the surface.
TEST(StepGeometry, ExtrudedFreeFormCoversItsFace) {
  // A quadratic B-spline and a polyline in the x-y plane extruded along z; the face spans z from -4 to 9.
  const Reader r = read(
      BASIS +
      "#10=VECTOR('',#2,1.);#11=CARTESIAN_POINT('',(0.,0.,1.));#12=CARTESIAN_POINT('',(1.,2.,1.));"
      "#13=CARTESIAN_POINT('',(3.,0.,1.));#14=B_SPLINE_CURVE_WITH_KNOTS('',2,(#11,#12,#13),.U.,.F.,.F.,(3,3),"
      "(0.,1.),.U.);#15=POLYLINE('',(#11,#12,#13));"
      "#20=SURFACE_OF_LINEAR_EXTRUSION('',#14,#10);#21=SURFACE_OF_LINEAR_EXTRUSION('',#15,#10);");
  // The B-spline #14 is extruded in #20 and the polyline #15 in #21. Both must give a NURBS
  // surface.
  for (const std::uint64_t id : {20u, 21u}) {
    const Curve c = r.curve(id == 20 ? 14 : 15, 1.0).value();
    const auto d = c.domain().value();
    // Stands in for the face's edges: the curve's own samples copied to heights -4 and 9. The
    // curve itself lies at z = 1, so the surface has to reach out to both sides of it.
    std::vector<Vec3> boundary;
    for (const double z : {-4.0, 9.0}) {
      std::vector<Vec3> edge;
      sample_edge(c, d.first, d.second, edge);
      for (Vec3 p : edge) boundary.push_back({p.x, p.y, z});
    }
    // Without a callback there is no height to cover, and the read is refused.
    EXPECT_EQ(msg(r.surface(id, {}, nullptr)), fmt::format("STEP: #{}: an extruded NURBS surface is read with its face", id));
    int asked = 0;
    const auto s = r.surface(id, {}, [&] {
      ++asked;
      return boundary;
    });
    ASSERT_TRUE(s) << msg(s);
    // The boundary is asked for once per read, so a caller may do costly sampling inside the
    // callback.
    EXPECT_EQ(asked, 1);
    ASSERT_TRUE(s->first.as<Surface::Nurbs>());
    const auto& ns = *s->first.as<Surface::Nurbs>()->s;
    // Every point of the curve at any height of the face lies on the surface, inside its domain.
    for (int i = 0; i <= 8; ++i) {
      const Vec3 q = c.eval(d.first + (d.second - d.first) * i / 8.0);
      for (const double z : {-4.0, 0.0, 9.0}) {
        const Vec3 p{q.x, q.y, z};
        const auto [u, v] = ns.closest_point(p);
        // Evaluating at the parameters found must return to the point itself. A surface too short
        // for the face would leave a gap here at z = -4 or 9.
        EXPECT_LT(ns.eval(u, v).distance(p), 1e-9) << id << " " << i << " " << z;
        const auto dom = ns.domain();
        // The comparisons are strict, so the domain must reach past both ends of the face, not
        // stop exactly at its boundary.
        EXPECT_GT(v, dom.v.first);
        EXPECT_LT(v, dom.v.second);
      }
    }
    // C′ × z agrees with the kernel's normal or not; either way the flag says which.
    const Vec3 mid = c.eval(0.5 * (d.first + d.second));
    // STEP's normal is the curve's tangent crossed with the extrusion direction. For the B-spline
    // the tangent at the middle is (3, 0, 0), and (3, 0, 0) × (0, 0, 1) = (0, -3, 0).
    const Vec3 step_normal = c.deriv(0.5 * (d.first + d.second)).cross({0, 0, 1});
    const auto g = s->first.grad(mid);
    ASSERT_TRUE(g);
    EXPECT_EQ(s->second, step_normal.dot(*g) < 0.0);
  }
}

// Turns a hyperbola or parabola and two end points into one rational quadratic segment, checked by
// its control points and then against the implicit equation.
TEST(StepConicArc, HyperbolaAndParabola) {
  // A frame moved off the origin and turned a quarter about z, so that a result left in world
  // axes, or with x and y swapped, cannot pass by chance.
  const Frame f{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const Vec3 o = f.o, x = f.x, y = f.y;
  const auto nurbs = [](const cadkernel::Result<Curve>& c) -> NurbsCurve {
    EXPECT_TRUE(c) << msg(c);
    return c ? *c->as<Curve::Nurbs>()->c : NurbsCurve{};
  };

  // a = 2, b = 1 from t = −1 to 1, end points given off the conic: only their y components count.
  const auto hc = conic_arc("HYPERBOLA", f, o + 9.0 * x + std::sinh(-1.0) * y, o + std::sinh(1.0) * y, 2.0, 1.0);
  const NurbsCurve h = nurbs(hc);
  // In local axes the ends are (2 cosh 1, ±sinh 1), so the offset 9x of the first end point leaves
  // no trace. Their tangents meet at x = 2 / cosh 1 = 1.2961085. The values carry seven decimals,
  // hence the tolerance of 1e-7.
  const Vec3 want[3] = {{3.0861613, -1.1752012, 0}, {1.2961085, 0, 0}, {3.0861613, 1.1752012, 0}};
  for (int i = 0; i < 3; ++i) expect_near(f.to_local(h.ctrl[i]), want[i], 1e-7);
  // The middle weight is cosh of half the parameter range, here cosh 1. The end weights are 1.
  EXPECT_NEAR(h.weights[1], 1.5430806348, 1e-10);
  EXPECT_EQ(h.weights[0], 1.0);
  expect_near(h.point(0.5), o + 2.0 * x, 1e-12);
  // Every point lies on (X/a)² − (Y/b)² = 1.
  for (int i = 0; i <= 20; ++i) {
    const Vec3 l = f.to_local(h.point(i / 20.0));
    EXPECT_NEAR(l.x * l.x / 4.0 - l.y * l.y, 1.0, 1e-12);
    EXPECT_NEAR(l.z, 0.0, 1e-12);
  }

  // f = 0.5 from t = −2 to 2: y from −2 to 2; the middle control point is o − 2x and the arc passes o.
  const NurbsCurve p = nurbs(conic_arc("PARABOLA", f, o - 2.0 * y, o + 2.0 * y, 0.5, 0.0));
  // With f = 0.5 the parabola is X = Y²/2, so y = ±2 gives ends at X = 2. Their tangents cross at
  // X = -2, which is the middle control point.
  expect_near(p.ctrl[1], o - 2.0 * x);
  expect_near(p.point(0.5), o, 1e-12);
  // The end point was passed as o - 2y, on the line X = 0, and X = 2 is worked out from its y
  // component.
  expect_near(p.point(0.0), o + 2.0 * x - 2.0 * y, 1e-12);
  // An asymmetric arc stays on Y² = 4fX.
  const NurbsCurve q = nurbs(conic_arc("PARABOLA", f, o - 1.0 * y, o + 3.0 * y, 0.5, 0.0));
  for (int i = 0; i <= 20; ++i) {
    const Vec3 l = f.to_local(q.point(i / 20.0));
    EXPECT_NEAR(l.y * l.y, 2.0 * l.x, 1e-12);
  }

  // Degenerate conics: the constructor's refusal under the entity's name.
  const auto flat = conic_arc("HYPERBOLA", f, o - y, o + y, 2.0, 0.0);
  ASSERT_FALSE(flat);
  // rfind with position 0 tests only the start of the message, so the wording after the entity's
  // name is left open. The zero passed as the last size is refused for the hyperbola, while the
  // parabolas above succeed with it.
  EXPECT_EQ(flat.error().message().rfind("STEP: HYPERBOLA: ", 0), 0u) << flat.error().message();
  const auto none = conic_arc("PARABOLA", f, o - y, o + y, 0.0, 0.0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message().rfind("STEP: PARABOLA: ", 0), 0u) << none.error().message();
}

// Brackets the tolerance for a point beside a curve: 0.9e-6 is accepted and 1.1e-6 is not, so the
// limit lies between the two.
TEST(StepGeometry, OnCurve) {
  const Curve c = Curve::Line{{0, 0, 0}, {1, 0, 0}};
  EXPECT_TRUE(on_curve(c, 2.0, {2.0, 0.9e-6, 0}));
  EXPECT_FALSE(on_curve(c, 2.0, {2.0, 1.1e-6, 0}));
}

}  // namespace
