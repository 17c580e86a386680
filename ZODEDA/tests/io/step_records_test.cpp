// STEP writer records: the real form against a brute-force shortest search, knot runs, names, shared
// points, the entities of every curve and surface kind, and the frame of a file without products.
#include <gtest/gtest.h>

#include <bit>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/step.hpp"

namespace {

using namespace cadkernel;
using geom::curve::Curve;
using geom::curve::PolyCurve;
using geom::nurbs::curve::NurbsCurve;
using geom::nurbs::surface::NurbsSurface;
using geom::surface::Surface;
using io::step::Writer;
using math::Frame;
using math::Vec3;

// Pins the text form on values where it could go astray. The point stays even when no digit
// follows it (10.0 gives 1.E1), the exponent is always written and has neither plus sign nor
// padding, and negative zero keeps its sign. The last rows are the smallest subnormal and the
// lowest finite double.
TEST(StepReal, Table) {
  const std::vector<std::pair<double, std::string>> cases = {
      {1e-6, "1.E-6"},
      {25.4, "2.54E1"},
      {0.0, "0.E0"},
      {-0.0, "-0.E0"},
      {123456789, "1.23456789E8"},
      {1.0, "1.E0"},
      {10.0, "1.E1"},
      {0.1, "1.E-1"},
      {-2.5, "-2.5E0"},
      {0.5, "5.E-1"},
      {1e300, "1.E300"},
      {5e-324, "5.E-324"},
      {-1.7976931348623157e308, "-1.7976931348623157E308"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(io::step::real(v), text) << text;
}

// Against an independent answer: the fewest significant digits with which printf's %e form reads back to
// the same bits, found by trying every precision.
TEST(StepReal, ShortestRoundTripAgainstPrintf) {
  // The seed is fixed and the standard defines this generator's sequence exactly, so a failing
  // value comes up again on every run.
  std::mt19937_64 rng(108);
  for (int i = 0; i < 4000; ++i) {
    // Random bits spread the values over all binary exponents, subnormals included. Patterns with
    // all exponent bits set are infinities or NaNs, which have no decimal form to compare.
    double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    // Random bits nearly always need 16 or 17 digits, so every fourth value is a multiple of 0.001
    // between -1000 and 1000 to exercise short forms: a remainder of 1000500 becomes 500, then
    // 0.5. The cast to a signed type comes before the subtraction, which would otherwise wrap for
    // remainders below 1000000.
    if (i % 4 == 0) v = static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000) / 1000.0;
    const std::string ours = io::step::real(v);
    const std::size_t e = ours.find('E');
    ASSERT_NE(e, std::string::npos) << ours;
    ASSERT_NE(ours.find('.'), std::string::npos) << ours;
    ASSERT_LT(ours.find('.'), e) << ours;
    // Compared as bits because == takes 0.0 and -0.0 for equal and would let a lost sign through.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(std::strtod(ours.c_str(), nullptr)), std::bit_cast<std::uint64_t>(v))
        << ours;
    std::size_t shortest = 0;
    // The precision counts digits after the point, so precision p means p + 1 significant digits:
    // 0.5 already reads back from "5e-01" at precision 0 and needs one digit. Seventeen digits
    // identify any double, which bounds the search.
    for (int prec = 0; prec < 17; ++prec) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.*e", prec, v);
      if (std::strtod(buf, nullptr) == v) {
        shortest = static_cast<std::size_t>(prec) + 1;
        break;
      }
    }
    if (shortest == 0) shortest = 17;
    std::string digits;
    // Only digits before the E count, so the exponent does not enter. 1.E0 has one digit, while a
    // padded 1.0E0 would have two and fail against the shortest count.
    for (std::size_t k = 0; k < e; ++k)
      if (ours[k] >= '0' && ours[k] <= '9') digits += ours[k];
    EXPECT_EQ(digits.size(), shortest) << ours;
  }
}

TEST(StepKnots, RunsAndValues) {
  struct Case {
    std::vector<double> knots;
    std::string multiplicities;
    std::string values;
  };
  // The rows bracket the width of a run: a knot 1e-13 or 1e-12 above the run's first value joins
  // it, one 1.5e-12 or 1e-11 above starts a new run. In the fourth row the last two knots are only
  // 5e-13 apart, so measuring from the previous knot would give a single run of three.
  const std::vector<Case> cases = {
      {{0, 0, 0, 0.5, 1, 1, 1}, "3,1,3", "0.E0,5.E-1,1.E0"},
      {{0, 0, 0.5, 0.5 + 1e-13, 1, 1}, "2,2,2", "0.E0,5.E-1,1.E0"},  // the run keeps its first value
      {{0, 0, 0.5, 0.5 + 1e-11, 1, 1}, "2,1,1,2", "0.E0,5.E-1,5.0000000001E-1,1.E0"},
      {{0, 1e-12, 1.5e-12}, "2,1", "0.E0,1.5E-12"},  // measured from the run's value, not the previous knot
      {{-2, -2, 3, 3}, "2,2", "-2.E0,3.E0"},
      {{}, "", ""},
  };
  for (const auto& c : cases) {
    const auto k = io::step::compress_knots(c.knots);
    EXPECT_EQ(k.multiplicities, c.multiplicities) << c.values;
    EXPECT_EQ(k.values, c.values) << c.values;
  }
}

TEST(StepNames, QuotedWithEscapes) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "'plain'"},
      {"it's", "'it''s'"},
      {"a\\X\\E9", "'a\\\\X\\\\E9'"},  // would otherwise read back as "aé"
      {"line\nbreak\t", "'line\\X2\\000A\\X0\\break\\X2\\0009\\X0\\'"},
      {std::string("nul\0del\x7f", 8), "'nul\\X2\\0000\\X0\\del\\X2\\007F\\X0\\'"},
      {"h\xC3\xA9llo \xE2\x82\xAC", "'h\xC3\xA9llo \xE2\x82\xAC'"},  // UTF-8 bytes pass unchanged
      {"", "''"},
  };
  for (const auto& [name, text] : cases) EXPECT_EQ(io::step::quoted(name), text) << text;
}

TEST(StepWriter, PointsAreSharedByBitsAndDirectionsNever) {
  // The order of calls matters, as each entity takes the next number. The first placement writes a
  // point, two directions and itself, 1 to 4; the second reuses point 1 but writes its directions
  // again, 5 to 7. A negative zero differs in bits and gets point 8, while plain zeros find point
  // 1 and write nothing.
  Writer w;
  EXPECT_EQ(w.axis(Frame{}), 4u);
  EXPECT_EQ(w.axis(Frame{}), 7u);
  EXPECT_EQ(w.point({0, -0.0, 0}), 8u);
  EXPECT_EQ(w.point({0, 0, 0}), 1u);
  EXPECT_EQ(w.out,
            "#1=CARTESIAN_POINT('',(0.E0,0.E0,0.E0));\n"
            "#2=DIRECTION('',(0.E0,0.E0,1.E0));\n"
            "#3=DIRECTION('',(1.E0,0.E0,0.E0));\n"
            "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n"
            "#5=DIRECTION('',(0.E0,0.E0,1.E0));\n"
            "#6=DIRECTION('',(1.E0,0.E0,0.E0));\n"
            "#7=AXIS2_PLACEMENT_3D('',#1,#5,#6);\n"
            "#8=CARTESIAN_POINT('',(0.E0,-0.E0,0.E0));\n");
  // The counter holds the last number given out, not the next free one.
  EXPECT_EQ(w.next, 8u);
}

// The last line a writer holds after one call.
std::string last_entity(const Writer& w) {
  const std::string& s = w.out;
  // The text ends in a newline, so the search starts one character before it; starting at the end
  // would find that newline and return an empty line. For "a\nbc\n" it finds index 1 and returns
  // "bc". If there is no earlier newline, the line starts at 0.
  const std::size_t start = s.rfind('\n', s.size() - 2);
  return s.substr(start == std::string::npos ? 0 : start + 1,
                  s.size() - (start == std::string::npos ? 0 : start + 1) - 1);
}

TEST(StepWriter, AnalyticCurvesAndSurfaces) {
  // The axes are turned away from the global ones so that a swap shows. The file gets the last
  // vector as the axis and the second entry as the reference direction; the third entry, (-1,0,0),
  // is their cross product and is not written.
  const Frame f{{1, 2, 3}, {0, 1, 0}, {-1, 0, 0}, {0, 0, 1}};
  const std::string placement = "#4=AXIS2_PLACEMENT_3D('',#1,#2,#3);\n";
  const std::string frame_lines =
      "#1=CARTESIAN_POINT('',(1.E0,2.E0,3.E0));\n#2=DIRECTION('',(0.E0,0.E0,1.E0));\n"
      "#3=DIRECTION('',(0.E0,1.E0,0.E0));\n" +
      placement;
  struct Case {
    std::string what;
    std::string expected;
    // A plain function pointer suffices since the lambdas capture nothing; the frame comes in as
    // an argument.
    std::size_t (*write)(Writer&, const Frame&);
  };
  const std::vector<Case> cases = {
      {"circle", "#5=CIRCLE('',#4,2.5E0);\n",
       [](Writer& w, const Frame& fr) {
         return w.curve(Curve::Circle{fr, 2.5}, 0, 1, 1e-6);
       }},
      {"ellipse", "#5=ELLIPSE('',#4,3.E0,1.E-1);\n",
       [](Writer& w, const Frame& fr) {
         return w.curve(Curve::Ellipse{fr, 3, 0.1}, 0, 1, 1e-6);
       }},
      {"plane", "#5=PLANE('',#4);\n", [](Writer& w, const Frame& fr) { return w.surface(Surface::Plane{fr}); }},
      {"cylinder", "#5=CYLINDRICAL_SURFACE('',#4,4.E0);\n",
       [](Writer& w, const Frame& fr) {
         return w.surface(Surface::Cylinder{fr, 4});
       }},
      {"cone", "#5=CONICAL_SURFACE('',#4,2.E0,7.853981633974483E-1);\n",
       [](Writer& w, const Frame& fr) {
         return w.surface(Surface::Cone{fr, 2, math::PI / 4});
       }},
      {"sphere", "#5=SPHERICAL_SURFACE('',#4,5.E0);\n",
       [](Writer& w, const Frame& fr) {
         return w.surface(Surface::Sphere{fr, 5});
       }},
      {"torus", "#5=TOROIDAL_SURFACE('',#4,2.E1,5.E0);\n",
       [](Writer& w, const Frame& fr) {
         return w.surface(Surface::Torus{fr, 20, 5});
       }},
  };
  // A fresh writer for each case restarts the numbering, so the placement is always 4 and the
  // entity 5.
  for (const auto& c : cases) {
    Writer w;
    EXPECT_EQ(c.write(w, f), 5u) << c.what;
    EXPECT_EQ(w.out, frame_lines + c.expected) << c.what;
  }
  Writer w;
  EXPECT_EQ(w.curve(Curve::Line{{1, 2, 3}, {0, 0.6, 0.8}}, 0, 1, 1e-6), 4u);
  EXPECT_EQ(w.out,
            "#1=CARTESIAN_POINT('',(1.E0,2.E0,3.E0));\n#2=DIRECTION('',(0.E0,6.E-1,8.E-1));\n"
            "#3=VECTOR('',#2,1.);\n#4=LINE('',#1,#3);\n");
}

TEST(StepWriter, PolylineEdgeAsDegreeOneSplineOverArcLength) {
  // The segments are 3 and 4 long, so the vertices lie at arc lengths 0, 3 and 7. These become the
  // knots, with the end ones doubled: 2 + 1 + 2 equals three points plus degree plus one.
  auto p = std::make_shared<const PolyCurve>(PolyCurve::new_({{0, 0, 0}, {3, 0, 0}, {3, 4, 0}}, false, std::nullopt));
  Writer w;
  // A chord tolerance this coarse keeps the samples at the vertices.
  EXPECT_EQ(w.curve(Curve::Poly{p}, 0.0, 7.0, 10.0), 4u);
  EXPECT_EQ(last_entity(w),
            "#4=B_SPLINE_CURVE_WITH_KNOTS('',1,(#1,#2,#3),.POLYLINE_FORM.,.F.,.F.,(2,1,2),(0.E0,3.E0,7.E0),"
            ".UNSPECIFIED.);");
}

TEST(StepWriter, NurbsCurvesRationalOnlyWithUnequalWeights) {
  const std::vector<Vec3> ctrl{{0, 0, 0}, {1, 1, 0}, {2, 0, 0}};
  const std::vector<double> knots{0, 0, 0, 1, 1, 1};
  // Equal weights cancel out of a rational curve, so a common weight of 2 still goes out as the
  // plain entity.
  const auto uniform = NurbsCurve::new_(2, knots, ctrl, {2, 2, 2});
  ASSERT_TRUE(uniform.has_value());
  Writer w;
  EXPECT_EQ(w.bspline_curve(*uniform), 4u);
  EXPECT_EQ(last_entity(w),
            "#4=B_SPLINE_CURVE_WITH_KNOTS('',2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.,(3,3),(0.E0,1.E0),.UNSPECIFIED.);");
  const auto rational = NurbsCurve::new_(2, knots, ctrl, {1, 0.5, 1});
  ASSERT_TRUE(rational.has_value());
  EXPECT_EQ(w.bspline_curve(*rational), 5u);  // control points shared with the first curve
  EXPECT_EQ(last_entity(w),
            "#5=( BOUNDED_CURVE() B_SPLINE_CURVE(2,(#1,#2,#3),.UNSPECIFIED.,.F.,.F.) "
            "B_SPLINE_CURVE_WITH_KNOTS((3,3),(0.E0,1.E0),.UNSPECIFIED.) CURVE() GEOMETRIC_REPRESENTATION_ITEM() "
            "RATIONAL_B_SPLINE_CURVE((1.E0,5.E-1,1.E0)) REPRESENTATION_ITEM('') );");
}

TEST(StepWriter, NurbsSurfacesRationalWhenAWeightLeavesOne) {
  // The two knot ranges differ, 0 to 1 and 0 to 2, so exchanged directions would show in the text.
  // Points are numbered row by row.
  const geom::nurbs::surface::Net ctrl{{{0, 0, 0}, {0, 1, 0}}, {{1, 0, 0}, {1, 1, 1}}};
  auto surface = [&](double w00, double w) {
    auto s = NurbsSurface::new_(1, 1, {0, 0, 1, 1}, {0, 0, 2, 2}, ctrl, {{w00, w}, {w, w}});
    EXPECT_TRUE(s.has_value());
    return *s;
  };
  Writer w;
  // A weight within 1e-13 of one still counts as one. Unlike for curves, it is not enough that the
  // weights agree: the surface below, with 2 throughout, goes out as rational.
  w.bspline_surface(surface(1.0 + 1e-13, 1.0));
  EXPECT_EQ(last_entity(w),
            "#5=B_SPLINE_SURFACE_WITH_KNOTS('',1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.,(2,2),(2,2),(0.E0,1.E0),"
            "(0.E0,2.E0),.UNSPECIFIED.);");
  w.bspline_surface(surface(2, 2));
  EXPECT_EQ(last_entity(w),
            "#6=( BOUNDED_SURFACE() B_SPLINE_SURFACE(1,1,((#1,#2),(#3,#4)),.UNSPECIFIED.,.F.,.F.,.F.) "
            "B_SPLINE_SURFACE_WITH_KNOTS((2,2),(2,2),(0.E0,1.E0),(0.E0,2.E0),.UNSPECIFIED.) "
            "GEOMETRIC_REPRESENTATION_ITEM() RATIONAL_B_SPLINE_SURFACE(((2.E0,2.E0),(2.E0,2.E0))) "
            "REPRESENTATION_ITEM('') SURFACE() );");
}

TEST(StepWriter, FileWithoutProducts) {
  io::step::StepAssembly a;
  a.root = 0;
  const auto text = io::step::write_assembly_with(a, {});
  ASSERT_TRUE(text.has_value());
  // Comparing the whole text also pins the entity numbers and their references. The time stamp in
  // FILE_NAME is empty, so the output does not change from run to run.
  EXPECT_EQ(*text,
            "ISO-10303-21;\n"
            "HEADER;\n"
            "FILE_DESCRIPTION(('cadkernel export'),'2;1');\n"
            "FILE_NAME('assembly.step','',(''),(''),'cadkernel','cadkernel','');\n"
            "FILE_SCHEMA(('AUTOMOTIVE_DESIGN { 1 0 10303 214 1 1 1 1 }'));\n"
            "ENDSEC;\n"
            "DATA;\n"
            "#1=APPLICATION_CONTEXT('automotive design');\n"
            "#2=APPLICATION_PROTOCOL_DEFINITION('international standard','automotive_design',2000,#1);\n"
            "#3=PRODUCT_CONTEXT('',#1,'mechanical');\n"
            "#4=PRODUCT_DEFINITION_CONTEXT('part definition',#1,'design');\n"
            "#5=( LENGTH_UNIT() NAMED_UNIT(*) SI_UNIT(.MILLI.,.METRE.) );\n"
            "#6=( NAMED_UNIT(*) PLANE_ANGLE_UNIT() SI_UNIT($,.RADIAN.) );\n"
            "#7=( NAMED_UNIT(*) SI_UNIT($,.STERADIAN.) SOLID_ANGLE_UNIT() );\n"
            "#8=UNCERTAINTY_MEASURE_WITH_UNIT(LENGTH_MEASURE(1.E-6),#5,'distance_accuracy_value','');\n"
            "#9=( GEOMETRIC_REPRESENTATION_CONTEXT(3) GLOBAL_UNCERTAINTY_ASSIGNED_CONTEXT((#8)) "
            "GLOBAL_UNIT_ASSIGNED_CONTEXT((#5,#6,#7)) REPRESENTATION_CONTEXT('Context3D','3D Context') );\n"
            "ENDSEC;\n"
            "END-ISO-10303-21;\n");
}

}  // namespace
