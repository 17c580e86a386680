// Sheet metal: the sheet numbers' check, the bend allowance, base and edge flanges, hems, sketched bends and
// jogs, with volumes against the closed forms of their plates and bends and every refusal's sentence.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/validate.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_part/sheet_metal.hpp"
#include "ombric_sketch/model.hpp"
#include "sheet_edges.hpp"

namespace ombric_part::sheet_tests {
namespace {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using feature::FeatureKind;
using K = FeatureKind;
// Each geometry test starts from a SheetPart, which sketches an outline, rebuilds to learn its
// region's key and puts a base flange on it. A test then picks an edge or draws a line on the
// latest result, passes one feature to add, and reads the result of the rebuild that follows.
// built_volume validates the new body and measures it, extent gives its box, and both are held
// against figures worked out from T, R and KF. Edges and lines have to be taken before the feature
// that uses them, since they refer to the part as last rebuilt. The stop test goes round add and
// calls compute itself, so that it can pass its own control.
constexpr double PI = std::numbers::pi;
constexpr double T = 1.5;
constexpr double R = 1.5;
// With T = R = 1.5 the neutral arc has radius 1.5 + 0.44 × 1.5 = 2.16, while the bend's volume
// follows the middle radius 2.25. Because the two differ, folding a flat sheet changes its volume
// a little, and the bend and jog tests measure that change.
constexpr double KF = 0.44;
constexpr double WIDTH = 30.0;

// The integrals are taken about the origin, but the volume of a closed body doesn't depend on that
// point.
double volume(const Solid& s) { return cadkernel::integrate::solid_integrals_about(s, Vec3{}).volume; }

// Closed forms: a bend of the angle over the width, a plate of the length.
double bend_volume(double angle, double radius, double width = WIDTH) { return angle * (radius + T / 2) * T * width; }
// Together with bend_volume this gives the flange figures: a quarter bend is π/2 × 2.25 × 1.5 × 30
// = 159.0431 and a 10 mm plate is 10 × 1.5 × 30 = 450.
double plate_volume(double length, double width = WIDTH) { return length * T * width; }

// The box of the body's edges sampled finely: exact at vertices, within the chord on arcs.
cadkernel::math::BBox extent(const Solid& body) {
  // Only vertices and edges are measured, which is enough here because a bend's outermost line
  // ends on the arcs at its two sides.
  cadkernel::math::BBox box;
  for (const Vec3 v : body.vertices) box.grow(v);
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    // The hem needs these samples: its largest x is reached halfway round the arc, where there
    // need not be a vertex.
    for (const Vec3 p : body.edge_points(e, 1e-4)) box.grow(p);
  }
  return box;
}
// Ten times the 1e-4 used to sample arcs in extent, so the sampling error can't fail a box check.
constexpr double NEAR = 1e-3;

// Gives a readable text in both cases, so a test that expects a refusal shows "(built)" when the
// feature succeeds, instead of reading an error that isn't there.
std::string failure(const part::FeatureResult& r) { return r.error ? r.error->message : std::string("(built)"); }

// A part whose first features are a sketch drawn by the closure and a base flange of its first region.
struct SheetPart {
  // The one part that all the methods work on. Its results change with each rebuild, so a
  // reference returned by add should be used before the next add or lines call.
  part::Part part = part::Part::new_();
  std::uint64_t base = 0;
  std::uint64_t last = 0;

  // Needs a closure that draws at least one closed region, as the first region's key is read
  // without a check.
  explicit SheetPart(const std::function<void(ombric_sketch::model::Sketch&)>& draw, bool reverse = false) {
    ombric_sketch::model::Sketch s;
    draw(s);
    const auto sketch = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{}});
    // Regions are found by evaluating the sketch, so this rebuild must come before the base flange
    // can name one.
    const auto key = part.rebuild().back().regions.front().key;
    base = part.add("", K::BaseFlange{sketch, key, T, R, KF, reverse});
    // Fills in the results that edge_near reads; without it the last result would still be the
    // sketch's, with no sheet to pick from.
    part.rebuild();
  }
  // The 50 × 30 blank.
  SheetPart() : SheetPart([](ombric_sketch::model::Sketch& s) { sheet_rectangle(s, 50.0, WIDTH); }) {}

  // Each line starts at the exact coordinates where the one before it ended, and the last returns
  // to the origin, so the outline closes.
  static void sheet_rectangle(ombric_sketch::model::Sketch& s, double w, double h) {
    s.add_line(0, 0, w, 0);
    s.add_line(w, 0, w, h);
    s.add_line(w, h, 0, h);
    s.add_line(0, h, 0, 0);
  }

  // Rebuilds at once and returns the new feature's own result, which holds either bodies or an
  // error. A refusal is therefore seen by the caller and not thrown.
  const part::FeatureResult& add(FeatureKind kind) {
    last = part.add("", std::move(kind));
    return part.rebuild().back();
  }

  // Measures to the middle of each edge, so a test passes the midpoint it expects, such as (50,
  // 15, 1.5) for the top edge at x = 50.
  feature::EdgeRef edge_near(Vec3 p) const { return sheet_edges::edge_near(part, p); }

  // A sketch of the given lines on the sheet's plane, added before the next feature.
  std::uint64_t lines(std::vector<std::array<double, 4>> segments) {
    ombric_sketch::model::Sketch s;
    for (const auto& l : segments) s.add_line(l[0], l[1], l[2], l[3]);
    const auto id = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{}});
    // Evaluates the sketch now, so that the last result is the sketch's own. edge_near and the
    // stop test still read bodies from that result, so it has to carry the sheet on.
    part.rebuild();
    return id;
  }
};

// Takes degrees and hands on radians. The order of the arguments differs from the feature's: here
// the measure comes before the inset, in EdgeFlange after it.
K::EdgeFlange flange_on(const feature::EdgeRef& edge, double angle_deg, double length,
                        feature::FlangeMeasure measure = feature::FlangeMeasure::Tangent, double inset = 0.0,
                        bool relief = false) {
  return K::EdgeFlange{edge, angle_deg * PI / 180.0, length, inset, measure, relief};
}

// The last body of a built result: it validates, and its volume.
double built_volume(const part::FeatureResult& r) {
  // EXPECT is used because gtest's ASSERT macros only work in functions that return void. The
  // early return below then gives 0, which fails the caller's volume check too.
  EXPECT_FALSE(r.error) << failure(r);
  if (r.error || !r.bodies || r.bodies->empty()) return 0.0;
  const Solid& body = r.bodies->back();
  // The validator returns a list of problems, so comparing with an empty list prints each problem
  // when the check fails.
  EXPECT_EQ(cadkernel::topo::validate::check(body, false), std::vector<std::string>{});
  return volume(body);
}

// The last case has all three numbers wrong and expects the thickness sentence, which pins the
// order of the checks. The limits are pinned as well: a radius of -0.0 and K-factors of exactly 0
// and 1 are accepted, 1.0000001 is not.
TEST(SheetCheck, ThicknessRadiusAndKFactorInOrder) {
  struct Case {
    double t, r, k;
    std::string want;  // empty: accepted
  };
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string thick = "the sheet thickness must be positive, not ";
  const std::string radius = "the bend radius must be zero or more, not ";
  const std::string kf = "the K-factor is a fraction of the thickness from 0 to 1, not ";
  for (const Case& c : {Case{0, 1, 0.5, thick + "0"}, Case{-1, 1, 0.5, thick + "-1"}, Case{inf, 1, 0.5, thick + "inf"},
                        Case{nan, 1, 0.5, thick + "NaN"}, Case{1e-300, 1, 0.5, ""}, Case{1, -0.0, 0.5, ""},
                        Case{1, -1, 0.5, radius + "-1"}, Case{1, inf, 0.5, radius + "inf"}, Case{1, 1, 0, ""},
                        Case{1, 1, 1, ""}, Case{1, 1, 1.0000001, kf + "1.0000001"}, Case{1, 1, nan, kf + "NaN"},
                        Case{0, -1, 2, thick + "0"}}) {
    const auto got = sheet_metal::check_sheet(c.t, c.r, c.k);
    if (c.want.empty()) {
      EXPECT_TRUE(got) << c.t << " " << c.r << " " << c.k;
    } else {
      // Must stop the test here, since the next line reads the error, which exists only on a
      // refusal.
      ASSERT_FALSE(got) << c.want;
      EXPECT_EQ(got.error(), c.want);
    }
  }
  // The arguments are angle, radius, K-factor and thickness: π/2 × (1.5 + 0.44 × 1.5) = π/2 × 2.16
  // = 3.3929. The comparison is exact, so even a reordering of the arithmetic that changes the
  // last digit shows up.
  EXPECT_EQ(sheet_metal::bend_allowance(PI / 2, 1.5, 0.44, 1.5), 3.392920065876977);
}

// Reversing puts the sheet below the sketch plane, from z = -1.5 to 0. The record's normal still
// points up and its origin moves to the lower face, so origin and normal describe the sheet alike
// in both directions.
TEST(BaseFlange, TheBlankIsTheRegionTimesTheThicknessWithItsRecord) {
  for (const bool reverse : {false, true}) {
    SheetPart sheet([](ombric_sketch::model::Sketch& s) { SheetPart::sheet_rectangle(s, 50.0, WIDTH); }, reverse);
    const auto& r = sheet.part.results.back();
    EXPECT_NEAR(built_volume(r), 50.0 * WIDTH * T, 1e-9);
    const auto box = extent(r.bodies->back());
    // Exact comparison works because the extremes of a flat blank are vertices, which extent takes
    // as they are.
    EXPECT_EQ(box.min.z, reverse ? -T : 0.0);
    EXPECT_EQ(box.max.z, reverse ? 0.0 : T);
    ASSERT_TRUE(r.sheet);
    const auto* base = std::get_if<sheet_metal::SheetRecord::Base>(&r.sheet->value);
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(base->thickness, T);
    EXPECT_EQ(base->bend_radius, R);
    EXPECT_EQ(base->k_factor, KF);
    EXPECT_EQ(base->origin.z, reverse ? -T : 0.0);
    EXPECT_EQ(base->normal.z, 1.0);
  }
}

// Builds its part by hand because SheetPart has its thickness built in. The bad number is accepted
// by add and reported by the rebuild, as the feature's error.
TEST(BaseFlange, BadNumbersFailWithTheCheck) {
  auto part = part::Part::new_();
  ombric_sketch::model::Sketch s;
  SheetPart::sheet_rectangle(s, 10, 10);
  const auto sketch = part.add_sketch("", std::move(s), feature::Placement{feature::Placement::Plane{}});
  const auto key = part.rebuild().back().regions.front().key;
  part.add("", K::BaseFlange{sketch, key, 0.0, R, KF, false});
  const auto& r = part.rebuild().back();
  ASSERT_TRUE(r.error);
  EXPECT_EQ(r.error->message, "the sheet thickness must be positive, not 0");
}

// Volumes on the 50 × 30 × 1.5 base with T = R = 1.5, K = 0.44, on the 30 mm edge at x = 50.
TEST(EdgeFlange, VolumesAreTheBlankPlusBendAndPlate) {
  struct Case {
    const char* what;
    double angle;
    double length;
    feature::FlangeMeasure measure;
    double inset;
    bool relief;
    double want;
  };
  const auto tangent = feature::FlangeMeasure::Tangent;
  const auto sharp = feature::FlangeMeasure::OuterVirtualSharp;
  // Two relief slots, each T/2 = 0.75 wide, R + 1.5 T = 3.75 long and cut through the thickness: 2
  // × 0.75 × 3.75 × 1.5 = 8.4375.
  const double slots = 2 * (T / 2) * (R + 1.5 * T) * T;
  const double blank = 50 * WIDTH * T;
  // An inset of 5 applies at both ends and leaves 20 of the 30 mm: 2250 + 106.0288 + 300 =
  // 2656.0288, less 8.4375 for the slots, is 2647.5913. Measuring from the outer sharp takes (T +
  // R) × tan(angle / 2) off the plate: 3 mm at 90°, so 10 becomes 7, and 1.2426 mm at 45°.
  for (const Case& c : {
           Case{"90 from the tangent", 90, 10, tangent, 0, false, 2859.0431},
           Case{"90 from the outer sharp (plate 7)", 90, 10, sharp, 0, false, 2724.0431},
           Case{"inset 5 with reliefs", 90, 10, tangent, 5, true, 2647.5913},
           Case{"inset 5 without reliefs", 90, 10, tangent, 5, false, 2647.5913 + slots},
           Case{"relief without inset cuts nothing", 90, 10, tangent, 0, true, 2859.0431},
           Case{"45 from the outer sharp", 45, 10, sharp, 0, false,
                blank + bend_volume(PI / 4, R) + plate_volume(10 - (T + R) * std::tan(PI / 8))},
           Case{"180 from the tangent", 180, 10, tangent, 0, false, blank + bend_volume(PI, R) + plate_volume(10)},
       }) {
    SheetPart sheet;
    const auto edge = sheet.edge_near({50, 15, T});
    const auto& r = sheet.add(flange_on(edge, c.angle, c.length, c.measure, c.inset, c.relief));
    // The tolerance is relative, about 0.003 mm³ here, far below the 8.4375 that separates the
    // cases with and without slots.
    EXPECT_NEAR(built_volume(r), c.want, c.want * 1e-6) << c.what;
    // The closed form agrees with the figures above.
    if (c.inset == 0 && c.angle == 90 && c.measure == tangent) {
      EXPECT_NEAR(blank + bend_volume(PI / 2, R) + plate_volume(10), c.want, 1e-4);
    }
    ASSERT_TRUE(r.sheet) << c.what;
    const auto* f = std::get_if<sheet_metal::Flange>(&r.sheet->value);
    ASSERT_NE(f, nullptr);
    // The record says what was cut and not what was asked for: relief with no inset is recorded as
    // false.
    EXPECT_EQ(f->relief, c.relief && c.inset > 0) << c.what;
    EXPECT_FALSE(f->on_flange);
    // An edge on the top face bends up: the plate's free end lies above the sheet.
    if (c.angle == 90) {
      // The bend ends at z = T + R = 3, so the tangent case tops out at 13. The outer sharp lies
      // at z = 0, so that case tops out at 10, its full length.
      EXPECT_NEAR(extent(r.bodies->back()).max.z, T + R + (c.measure == sharp ? 7.0 : 10.0), NEAR) << c.what;
      EXPECT_NEAR(f->outward.z, 1.0, 1e-12);
    }
  }
}

TEST(EdgeFlange, AnEdgeOnTheBottomFaceBendsDown) {
  SheetPart sheet;
  const auto& r = sheet.add(flange_on(sheet.edge_near({50, 15, 0}), 90, 10));
  EXPECT_NEAR(built_volume(r), 2859.0431, 2859.0431 * 1e-6);
  // The bend's centre lies R below the bottom face, so the plate starts at z = -1.5 and ends at
  // -11.5; the thickness doesn't enter.
  EXPECT_NEAR(extent(r.bodies->back()).min.z, -(R + 10.0), NEAR);
}

TEST(EdgeFlange, AFlangeOnAFlangesFreeEndTurnsTowardThatPlate) {
  SheetPart sheet;
  sheet.add(flange_on(sheet.edge_near({50, 15, T}), 90, 10));
  // Kept as a number before the next add, because that rebuild changes the results this is read
  // from.
  const double first = built_volume(sheet.part.results.back());
  // The free end of the plate is at z = T + R + 10; its outer edge is at x = 50 + R + T.
  const auto& r = sheet.add(flange_on(sheet.edge_near({50 + R + T, 15, T + R + 10}), 90, 5));
  EXPECT_NEAR(built_volume(r), first + bend_volume(PI / 2, R) + plate_volume(5), 1e-6 * first);
  const auto* f = std::get_if<sheet_metal::Flange>(&r.sheet->value);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->on_flange);
  // It turns toward the plate's outer face (+x), so the new plate reaches past it.
  EXPECT_NEAR(extent(r.bodies->back()).max.x, 50 + R + T + R + 5, NEAR);
}

// A hem is a half-turn bend whose inner radius is half its gap, here 0.5 in place of the sheet's
// own 1.5. The bend then holds π × 1.25 × 1.5 × 30 = 176.7146.
TEST(Hem, FoldsBackWithItsGap) {
  SheetPart sheet;
  const auto& r = sheet.add(K::Hem{sheet.edge_near({50, 15, T}), 10, 1});
  EXPECT_NEAR(built_volume(r), 2876.7146, 2876.7146 * 1e-6);
  EXPECT_NEAR(2250 + bend_volume(PI, 0.5) + plate_volume(10), 2876.7146, 1e-4);
  // The returned plate lies the gap above the sheet.
  const auto box = extent(r.bodies->back());
  EXPECT_NEAR(box.max.z, T + 1 + T, NEAR);
  EXPECT_NEAR(box.max.x, 50 + 0.5 + T, NEAR);
}

TEST(SketchedBend, AcrossTheMiddleTakesOutTheAllowanceAndAddsTheBend) {
  const double ba = sheet_metal::bend_allowance(PI / 2, R, KF, T);
  struct Case {
    bool up, flip;
  };
  for (const Case& c : {Case{true, false}, Case{true, true}, Case{false, false}}) {
    SheetPart sheet;
    // The line runs 5 mm past the sheet at both ends, which is allowed; the record checked below
    // holds it trimmed to the sheet, from y = 0 to 30.
    const auto line = sheet.lines({{25, -5, 25, 35}});
    const auto& r = sheet.add(K::SketchedBend{line, PI / 2, c.up, c.flip});
    const double v = built_volume(r);
    EXPECT_NEAR(v, 2256.3617, 2256.3617 * 1e-6);
    EXPECT_NEAR(2250 - ba * T * WIDTH + bend_volume(PI / 2, R), 2256.3617, 1e-4);
    const auto box = extent(r.bodies->back());
    // Equal sides: the side toward n × d (here -x) moves unless flipped.
    if (c.flip) {
      EXPECT_NEAR(box.min.x, 0.0, NEAR);
      EXPECT_LT(box.max.x, 30.0);
    } else {
      EXPECT_NEAR(box.max.x, 50.0, NEAR);
      // The flat part begins at 25 + BA/2 = 26.70 and the bend reaches 3 mm back from there, to
      // about 23.70.
      EXPECT_GT(box.min.x, 20.0);
    }
    // The developed length is kept: the moved side stands 25 - BA/2 beyond the bend's end.
    if (c.up) {
      // In numbers, 3 + 25 - 1.6965 = 26.30. Bending down mirrors this about the middle of the
      // thickness, which gives 1.5 - 26.30 = -24.80 below.
      EXPECT_NEAR(box.max.z, R + T + 25 - ba / 2, NEAR);
    } else {
      EXPECT_NEAR(box.min.z, T - (R + T + 25 - ba / 2), NEAR);
    }
    ASSERT_TRUE(r.sheet);
    const auto* bend = std::get_if<sheet_metal::SheetRecord::Bend>(&r.sheet->value);
    ASSERT_NE(bend, nullptr);
    EXPECT_EQ(bend->up, c.up);
    EXPECT_NEAR(bend->line[0].y, 0.0, 1e-12);
    EXPECT_NEAR(bend->line[1].y, WIDTH, 1e-12);
  }
}

// A jog is two opposite bends with a straight web between them. Each bend changes the volume as a
// single sketched bend does, by 6.3617, so the total is 2250 + 12.7235.
TEST(Jog, StepsTheFarSideByTheOffset) {
  SheetPart sheet;
  const auto line = sheet.lines({{25, -5, 25, 35}});
  const auto& r = sheet.add(K::Jog{line, 10, PI / 2, true, false});
  EXPECT_NEAR(built_volume(r), 2262.7235, 2262.7235 * 1e-6);
  const double ba = sheet_metal::bend_allowance(PI / 2, R, KF, T);
  // At 90° the two bends use up T + 2R = 4.5 of the offset and the web fills the rest. This is
  // also the least offset that the refusal for a 3 mm jog names.
  const double web = 10 - (T + 2 * R);
  EXPECT_NEAR(web, 5.5, 1e-12);
  EXPECT_NEAR(2250 + 2 * (bend_volume(PI / 2, R) - ba * T * WIDTH), 2262.7235, 1e-4);
  // The far side stays parallel to the sheet, offset above it.
  const auto box = extent(r.bodies->back());
  EXPECT_NEAR(box.max.z, 10 + T, NEAR);
  ASSERT_TRUE(r.sheet);
  const auto* jog = std::get_if<sheet_metal::SheetRecord::Jog>(&r.sheet->value);
  ASSERT_NE(jog, nullptr);
  // Measured on the flat sheet, the bend lines are an allowance plus the web apart: 3.3929 + 5.5 =
  // 8.8929. The absolute value leaves open on which side the second line lies.
  EXPECT_NEAR(std::fabs(jog->second[0].x - jog->first[0].x), ba + web, 1e-9);
}

// Each refusal leaves the bodies as they were before the feature.
TEST(SheetMetalRefusals, SayWhatToChange) {
  const auto tangent = feature::FlangeMeasure::Tangent;
  const auto sharp = feature::FlangeMeasure::OuterVirtualSharp;
  // make receives the part because some cases first add a flange or a sketch to it, and then
  // return the feature that must be refused.
  struct Case {
    const char* what;
    std::function<FeatureKind(SheetPart&)> make;
    std::string want;
  };
  const auto on_edge = [](SheetPart& s) { return s.edge_near({50, 15, T}); };
  // At 179.9° the setback from the sharp is 3 × tan(89.95°), over 3400 mm, so a 10 mm flange has
  // no plate left. An inset of 15 takes all 30 mm of the edge. An angle of 4.0 rad is 229.18°,
  // shown rounded with a ≈ sign.
  const std::vector<Case> cases{
      {"folded back from the sharp", [&](SheetPart& s) { return K{flange_on(on_edge(s), 180, 10, sharp)}; },
       "measure a folded-back (180°) flange from its tangent"},
      {"179.9 from the sharp", [&](SheetPart& s) { return K{flange_on(on_edge(s), 179.9, 10, sharp)}; },
       "the flange is shorter than its bend; make it longer"},
      {"inset of half the edge", [&](SheetPart& s) { return K{flange_on(on_edge(s), 90, 10, tangent, 15)}; },
       "an inset of 15 mm leaves nothing of this edge; make it smaller"},
      {"angle over 180", [&](SheetPart& s) { return K{flange_on(on_edge(s), 190, 10)}; },
       "a flange bends between 0° and 180°, not 190°"},
      {"no length", [&](SheetPart& s) { return K{flange_on(on_edge(s), 90, 0)}; },
       "a flange needs a positive length and an inset of zero or more"},
      {"an edge along the thickness", [&](SheetPart& s) { return K{flange_on(s.edge_near({50, 0, T / 2}), 90, 10)}; },
       "pick an edge along a face of the sheet, where it meets the sheet's thin side"},
      {"into the part",
       [&](SheetPart& s) {
         // Stands a 40 mm flange on the left edge. The refused flange leans back over the sheet at
         // 10° and would meet it about 13 mm up.
         s.add(flange_on(s.edge_near({0, 15, T}), 90, 40));
         return K{flange_on(s.edge_near({50, 15, T}), 170, 60)};
       },
       "the flange runs into the part; shorten it, inset it or change its angle"},
      {"two lines", [&](SheetPart& s) { return K{K::SketchedBend{s.lines({{25, -5, 25, 35}, {30, -5, 30, 35}}), PI / 2}}; },
       "sketch a single line across the sheet for the bend"},
      {"missing the sheet", [&](SheetPart& s) { return K{K::SketchedBend{s.lines({{80, -5, 80, 35}}), PI / 2}}; },
       "draw the bend line across the sheet from edge to edge, clear of holes and notches"},
      {"bend over 180", [&](SheetPart& s) { return K{K::SketchedBend{s.lines({{25, -5, 25, 35}}), 4.0}}; },
       "a bend is between 0° and 180°, not ≈229.2°"},
      {"jog too small", [&](SheetPart& s) { return K{K::Jog{s.lines({{25, -5, 25, 35}}), 3, PI / 2}}; },
       "a jog of 3 mm is too small for this bend radius and angle; make it at least 4.5 mm"},
      {"tiny jog angle", [&](SheetPart& s) { return K{K::Jog{s.lines({{25, -5, 25, 35}}), 10, 1e-320}}; },
       "a jog of 10 mm is too small for this bend radius and angle; make it at least 0 mm"},
      {"jog folded back", [&](SheetPart& s) { return K{K::Jog{s.lines({{25, -5, 25, 35}}), 10, PI}}; },
       "a jog's bends are under 180°; use a hem to fold right back"},
      {"second bend off the sheet", [&](SheetPart& s) { return K{K::Jog{s.lines({{45, -5, 45, 35}}), 10, PI / 2}}; },
       "the second bend doesn't cross the sheet; move the jog line or make the jog smaller"},
      {"bent side into the part",
       [&](SheetPart& s) {
         // Stands a flange on the right edge. The side folded back from x = 30 would reach to
         // about x = 59, through that upright at x = 50.
         s.add(flange_on(s.edge_near({50, 15, T}), 90, 30));
         return K{K::SketchedBend{s.lines({{30, -5, 30, 35}}), 170 * PI / 180, true, false}};
       },
       "the bent side runs into the rest of the part; bend the other side or change the angle"},
  };
  for (const Case& c : cases) {
    SheetPart sheet;
    auto kind = c.make(sheet);
    // Taken after make, which may itself add features, and held as its own pointer so that it
    // outlasts the next rebuild.
    const auto before = sheet.part.results.back().bodies;
    const auto& r = sheet.add(std::move(kind));
    ASSERT_TRUE(r.error) << c.what;
    EXPECT_EQ(r.error->message, c.want) << c.what;
    // Compares pointers and not contents: a refused feature passes on the very same body list, not
    // a rebuilt copy.
    EXPECT_EQ(r.bodies.get(), before.get()) << c.what;
  }
}

// Stop reaches the booleans of every sheet-metal feature: with the flag raised each one ends with "stopped"
// instead of building, and the same feature on the same bodies builds with the flag down.
TEST(SheetMetalStop, ARaisedFlagEndsEachFeatureWithStopped) {
  struct StopCase {
    const char* what;
    std::function<FeatureKind(SheetPart&)> make;
  };
  const std::vector<StopCase> cases{
      {"edge flange", [](SheetPart& s) { return K{flange_on(s.edge_near({50, 15, T}), 90, 10)}; }},
      {"inset flange with reliefs",
       [](SheetPart& s) {
         return K{flange_on(s.edge_near({50, 15, T}), 90, 10, feature::FlangeMeasure::Tangent, 5, true)};
       }},
      {"hem", [](SheetPart& s) { return K{K::Hem{s.edge_near({50, 15, T}), 10, 1}}; }},
      {"sketched bend", [](SheetPart& s) { return K{K::SketchedBend{s.lines({{25, -5, 25, 35}}), PI / 2}}; }},
      {"jog", [](SheetPart& s) { return K{K::Jog{s.lines({{25, -5, 25, 35}}), 10, PI / 2, true, false}}; }},
  };
  for (const StopCase& c : cases) {
    SCOPED_TRACE(c.what);
    SheetPart sheet;
    feature::Feature f;
    f.id = 900;
    // Runs before bodies is read below, because the sketches that make adds belong in the part.
    // The feature itself is never added, which is why its id is set by hand.
    f.kind = c.make(sheet);
    const auto& bodies = *sheet.part.results.back().bodies;
    cadkernel::control::Control control;
    // Raised before the call, so the result doesn't depend on timing.
    control.cancel = std::make_shared<std::atomic<bool>>(true);
    // The index is the number of features, the place the new one would take after all the others.
    const auto stopped = sheet.part.compute(sheet.part.state.features.size(), f, bodies, {}, control);
    ASSERT_FALSE(stopped);
    EXPECT_EQ(stopped.error(), "stopped");
    // Lowers the same flag in the same control, so the flag is the only difference between the two
    // calls.
    control.cancel->store(false);
    const auto built = sheet.part.compute(sheet.part.state.features.size(), f, bodies, {}, control);
    ASSERT_TRUE(built) << built.error();
    ASSERT_TRUE(built->bodies);
    // Each of these features adds volume to the 2250 blank; the sketched bend adds the least,
    // 6.36.
    EXPECT_GT(volume(built->bodies->back()), 50 * WIDTH * T);
  }
}

TEST(SheetMetalRefusals, NeedABaseAStraightEdgeAndASheetCrossing) {
  {
    auto part = part::Part::new_();
    // The box has the shape of a sheet, 10 × 10 × 1, but no base flange made it, so there is no
    // thickness or radius for a flange to take over.
    part.add("", K::import("box.step", {*cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 1})}));
    part.rebuild();
    const auto edge = *part.edge_ref(0, 0);
    part.add("", flange_on(edge, 90, 5));
    EXPECT_EQ(failure(part.rebuild().back()), "a flange needs a base flange before it");
  }
  {
    SheetPart disc([](ombric_sketch::model::Sketch& s) { s.add_circle(0, 0, 20); });
    // The top circle, not the seam line down the round side.
    const Solid& body = disc.part.results.back().bodies->back();
    std::size_t circle = 0;
    for (std::size_t e = 0; e < body.edges.size(); ++e) {
      const auto& edge = body.edges[e];
      // Chosen by the kind of curve and an exact height: not a line, and starting on the top face
      // at z = T.
      if (edge.curve.as<cadkernel::geom::curve::Curve::Line>() == nullptr && body.vertex(edge.v0).z == T) circle = e;
    }
    const auto& r = disc.add(flange_on(*disc.part.edge_ref(0, circle), 90, 5));
    EXPECT_EQ(failure(r), "a flange goes on a straight edge of the sheet");
  }
  {
    // The hole spans y = 11 to 19 on the bend line at x = 25, so the line crosses the sheet in two
    // pieces and not in one.
    SheetPart holed([](ombric_sketch::model::Sketch& s) {
      SheetPart::sheet_rectangle(s, 50, WIDTH);
      s.add_circle(25, 15, 4);
    });
    const auto& r = holed.add(K::SketchedBend{holed.lines({{25, -5, 25, 35}}), PI / 2});
    EXPECT_EQ(failure(r), "draw the bend line across the sheet from edge to edge, clear of holes and notches");
  }
}

}  // namespace
}  // namespace ombric_part::sheet_tests
