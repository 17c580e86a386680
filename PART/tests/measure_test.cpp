// Measurement of one or two picks: the rows of each kind of item, distances, angles and their flags,
// centre distances, refusals, and the readout lines to six significant digits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "built_part.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/measure.hpp"
#include "ombric_part/part.hpp"
#include "support/python.hpp"

namespace ombric_part {
namespace {

using cadkernel::geom::curve::Curve;
using cadkernel::math::PI;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using measure::Measurement;
using measure::MeasurePick;
using measure::RowKind;
using measure::SolidItem;
using testing::NX;
using testing::NY;
using testing::NZ;
using testing::PX;
using testing::PY;
using testing::PZ;

// Tells the measurement what unit the coordinates are drawn in. It matters for mass, as densities
// here work out as grams per cubic centimetre: 1000 mm³ at 7.85 gives 7.85 g.
constexpr auto MEASURE_MM = feature::LengthUnit::Millimeter;

// Keeps the rows in their order, so comparing the result with a list checks which rows exist, that
// there are no extra ones, and their sequence.
std::vector<std::string> measure_labels(const Measurement& m) {
  std::vector<std::string> out;
  for (const auto& r : m.rows) out.push_back(r.label);
  return out;
}

// A missing label records a failure without stopping the test. The NAN it returns then fails the
// EXPECT_NEAR of the caller too, because no comparison with NaN holds.
double measure_row(const Measurement& m, std::string_view label) {
  for (const auto& r : m.rows) {
    if (r.label == label) return r.value;
  }
  ADD_FAILURE() << "no row " << label;
  return NAN;
}

// For picks that must succeed: an error panics with its message. The items hold plain pointers to
// their solids, so the caller's solids have to outlive the call.
Measurement measured(std::vector<SolidItem> items) {
  auto m = measure::measure_solids(items, MEASURE_MM);
  if (!m) base::panic(m.error());
  return std::move(*m);
}

// Only the origin of the frame is moved, so the axis stays along z and the body spans origin.z to
// origin.z + h.
Solid measure_cylinder(Vec3 origin, double r, double h) {
  cadkernel::math::Frame f;
  f.o = origin;
  return *cadkernel::ops::primitives::make_cylinder(f, r, h);
}

// Returns the first plane whose outward normal lies within about 2.6 degrees of the given unit
// vector (cosine above 0.999). Using the outward side tells the top of a box from its bottom.
std::size_t measure_face_of(const Solid& body, Vec3 normal) {
  for (std::size_t i = 0; i < body.faces.size(); ++i) {
    const auto* p = body.faces[i].surface.as<cadkernel::geom::surface::Surface::Plane>();
    if (p != nullptr && testing::outward(body.faces[i]).dot(normal) > 0.999) return i;
  }
  base::panic("no such face");
}

// The first match is enough when the side is split, since all its pieces share one axis and
// radius.
std::size_t measure_cylinder_face(const Solid& body) {
  for (std::size_t i = 0; i < body.faces.size(); ++i) {
    if (body.faces[i].surface.as<cadkernel::geom::surface::Surface::Cylinder>() != nullptr) return i;
  }
  base::panic("no cylinder face");
}

TEST(MeasureOne, StraightEdgeAndHalfCircle) {
  const Solid long_box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {25, 4, 3});
  // The box edges are 25, 4 or 3 long, so only those along x pass the 24 limit. Four of them do
  // and the last one wins; they all have the same length.
  std::size_t along_x = 0;
  for (std::size_t i = 0; i < long_box.edges.size(); ++i) {
    const auto& e = long_box.edges[i];
    if (long_box.vertices[e.v0].distance(long_box.vertices[e.v1]) > 24.0) along_x = i;
  }
  const auto line = measured({{SolidItem::Edge{along_x, &long_box}}});
  ASSERT_EQ(line.rows.size(), 1u);
  EXPECT_EQ(line.rows[0].label, "Length");
  EXPECT_EQ(line.rows[0].kind, RowKind::Length);
  EXPECT_NEAR(line.rows[0].value, 25.0, 1e-12);
  EXPECT_EQ(line.describe("mm"), std::vector<std::string>{"Length: 25 mm"});
  EXPECT_TRUE(line.points.empty());

  Solid rod = measure_cylinder({0, 0, 0}, 5.0, 8.0);
  // Starts one past the last edge to mean "not found", which the ASSERT_LT below catches before
  // the index is used.
  std::size_t half = rod.edges.size();
  for (std::size_t i = 0; i < rod.edges.size(); ++i) {
    if (rod.edges[i].curve.as<Curve::Circle>() != nullptr) half = i;
  }
  ASSERT_LT(half, rod.edges.size());
  // The checks below need an arc of exactly PI. A circle kept as one closed edge is cut half way
  // round, while one already in halves is left alone; the 1e-9 keeps rounding from splitting a
  // half again.
  if (rod.edges[half].t1 - rod.edges[half].t0 > PI + 1e-9) {
    rod.split_edge(half, rod.edges[half].t0 + PI);
  }
  const auto arc = measured({{SolidItem::Edge{half, &rod}}});
  EXPECT_EQ(measure_labels(arc), (std::vector<std::string>{"Length", "Radius", "Diameter", "Arc angle"}));
  // Radius times angle: 5 × PI = 15.70796, which the readout below rounds to 15.708.
  EXPECT_NEAR(measure_row(arc, "Length"), 5.0 * PI, 1e-9);
  EXPECT_NEAR(measure_row(arc, "Arc angle"), PI, 1e-12);
  EXPECT_EQ(arc.rows[3].kind, RowKind::Angle);
  // Looked up after the possible split, because a pointer taken earlier could dangle once an edge
  // is added.
  const auto* circle = rod.edges[half].curve.as<Curve::Circle>();
  EXPECT_EQ(arc.points, std::vector<Vec3>{circle->f.o});
  // The angle row holds radians (PI) and only the readout turns it into degrees.
  EXPECT_EQ(arc.describe("mm"),
            (std::vector<std::string>{"Length: 15.708 mm", "Radius: 5 mm", "Diameter: 10 mm", "Arc angle: 180°"}));
}

TEST(MeasureOne, FacesVerticesAndBodies) {
  // The kernel may keep the side in several faces: together they make the whole side.
  const Solid rod = measure_cylinder({0, 0, 0}, 2.0, 7.0);
  double area = 0.0, perimeter = 0.0;
  std::size_t sides = 0;
  for (std::size_t f = 0; f < rod.faces.size(); ++f) {
    // Skips the flat caps, so the sums cover the side alone.
    if (rod.faces[f].surface.as<cadkernel::geom::surface::Surface::Cylinder>() == nullptr) continue;
    const auto side = measured({{SolidItem::Face{f, &rod}}});
    EXPECT_EQ(measure_labels(side), (std::vector<std::string>{"Area", "Perimeter", "Radius", "Diameter"}));
    EXPECT_NEAR(measure_row(side, "Diameter"), 4.0, 1e-12);
    area += measure_row(side, "Area");
    perimeter += measure_row(side, "Perimeter");
    // The straight edges add up by face: one face gives 8 PI + 14 in all, two give 8 PI + 28, so
    // the expected perimeter depends on this count.
    ++sides;
  }
  EXPECT_NEAR(area, 2.0 * PI * 2.0 * 7.0, 1e-6);
  // Both circles once over all the sides, and one straight edge each side of every face.
  EXPECT_NEAR(perimeter, 2.0 * 2.0 * PI * 2.0 + 2.0 * 7.0 * static_cast<double>(sides), 1e-6);

  const Solid box = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 20, 30});
  const auto top = measured({{SolidItem::Face{measure_face_of(box, PZ), &box}}});
  EXPECT_EQ(measure_labels(top), (std::vector<std::string>{"Area", "Perimeter"}));
  // The argument of describe is only a label. The 10 by 20 face was measured in millimetres and
  // still reads 200 in², with no conversion.
  EXPECT_EQ(top.describe("in"), (std::vector<std::string>{"Area: 200 in²", "Perimeter: 60 in"}));
  ASSERT_EQ(top.points.size(), 1u);
  EXPECT_NEAR(top.points[0].distance({5, 10, 30}), 0.0, 1e-9);

  // A vertex item carries just its position, with no solid behind it, and that position comes back
  // as the measurement's point.
  const auto corner = measured({{SolidItem::Vertex{Vec3{1.5, -2, 0.25}}}});
  EXPECT_EQ(corner.describe("mm"), (std::vector<std::string>{"X: 1.5 mm", "Y: -2 mm", "Z: 0.25 mm"}));
  EXPECT_EQ(corner.points, (std::vector<Vec3>{Vec3{1.5, -2, 0.25}}));

  // A 10 mm steel cube weighs 7.85 g.
  const Solid cube = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
  // A body item is a list of solids, each paired with its density. With a known mass, the centre
  // of mass becomes the point checked below.
  const auto steel = measured({{SolidItem::Body{{{&cube, 7.85}}}}});
  EXPECT_EQ(measure_labels(steel), (std::vector<std::string>{"Volume", "Surface area", "Mass"}));
  EXPECT_NEAR(measure_row(steel, "Mass"), 7.85, 1e-12);
  EXPECT_EQ(steel.describe("mm"), (std::vector<std::string>{"Volume: 1000 mm³", "Surface area: 600 mm²", "Mass: 7.85"}));
  ASSERT_EQ(steel.points.size(), 1u);
  EXPECT_NEAR(steel.points[0].distance({5, 5, 5}), 0.0, 1e-9);
  // The same cube drawn in centimetres is a 10 cm cube.
  const auto in_cm = measure::measure_solids(std::vector<SolidItem>{{SolidItem::Body{{{&cube, 7.85}}}}},
                                             feature::LengthUnit::Centimeter);
  // In centimetres the volume is 1000 cm³, so the mass is 1000 × 7.85 = 7850 g. The dimensions are
  // the same; only the unit differs.
  EXPECT_NEAR(measure_row(*in_cm, "Mass"), 7850.0, 1e-9);

  // Zero density means the mass is unknown: the Mass row is left out rather than shown as 0, and
  // the centre point goes with it.
  const auto weightless = measured({{SolidItem::Body{{{&cube, 0.0}}}}});
  EXPECT_EQ(measure_labels(weightless), (std::vector<std::string>{"Volume", "Surface area"}));
  EXPECT_TRUE(weightless.points.empty());
  // Dropping a face leaves an open shell of five faces. Together with the whole cube and a solid
  // with no faces the area is 500 + 600 + 0 = 1100, and no Mass row appears although two of the
  // three have a density.
  Solid sheet = cube;
  sheet.faces.pop_back();
  const Solid none;
  const auto open = measured({{SolidItem::Body{{{&sheet, 7.85}, {&cube, 0.0}, {&none, 1.0}}}}});
  EXPECT_EQ(measure_labels(open), (std::vector<std::string>{"Volume", "Surface area"}));
  EXPECT_NEAR(measure_row(open, "Surface area"), 1100.0, 1e-9);
}

TEST(MeasureTwo, PlaneFacesParallelAndPerpendicular) {
  const Solid low = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
  // The picked face is the top at z = 25, not the bottom at 20, so it lies 15 above the top of the
  // lower box. It also overlaps that face in x and y, which makes the shortest line run straight
  // up.
  const Solid high = *cadkernel::ops::primitives::make_box({2, 2, 20}, {8, 8, 25});
  const auto apart = measured({{SolidItem::Face{measure_face_of(low, PZ), &low}},
                               {SolidItem::Face{measure_face_of(high, PZ), &high}}});
  EXPECT_EQ(measure_labels(apart),
            (std::vector<std::string>{"Distance", "ΔX", "ΔY", "ΔZ", "Angle", "Normal distance"}));
  EXPECT_NEAR(measure_row(apart, "Distance"), 15.0, 1e-9);
  EXPECT_NEAR(measure_row(apart, "ΔZ"), 15.0, 1e-9);
  EXPECT_NEAR(measure_row(apart, "Angle"), 0.0, 1e-12);
  EXPECT_NEAR(measure_row(apart, "Normal distance"), 15.0, 1e-9);
  EXPECT_EQ(apart.parallel, true);
  EXPECT_EQ(apart.perpendicular, false);
  EXPECT_EQ(apart.points.size(), 2u);
  EXPECT_EQ(apart.describe("mm").back(), "Parallel");

  // Opposite faces of one box 10 apart: facing away from each other is parallel too.
  const auto across = measured({{SolidItem::Face{measure_face_of(low, PZ), &low}},
                                {SolidItem::Face{measure_face_of(low, NZ), &low}}});
  EXPECT_NEAR(measure_row(across, "Normal distance"), 10.0, 1e-9);
  EXPECT_NEAR(measure_row(across, "Distance"), 10.0, 1e-9);
  // The angle is taken between outward normals, so opposite faces give PI rather than 0. Both
  // values count as parallel.
  EXPECT_NEAR(measure_row(across, "Angle"), PI, 1e-12);
  EXPECT_EQ(across.parallel, true);

  // These two faces share an edge of the box, hence distance 0 at a right angle.
  const auto corner = measured({{SolidItem::Face{measure_face_of(low, PZ), &low}},
                                {SolidItem::Face{measure_face_of(low, NX), &low}}});
  EXPECT_NEAR(measure_row(corner, "Angle"), PI / 2, 1e-12);
  EXPECT_NEAR(measure_row(corner, "Distance"), 0.0, 1e-9);
  EXPECT_EQ(corner.parallel, false);
  EXPECT_EQ(corner.perpendicular, true);
  const auto lines = corner.describe("mm");
  EXPECT_EQ(lines.back(), "Perpendicular");
  // The flag adds its own line at the end and must not bring a second angle line with it.
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "Angle: 90°"), 1);
  // A normal distance has meaning only between parallel planes, so the row must be absent here.
  for (const auto& row : corner.rows) EXPECT_NE(row.label, "Normal distance");
}

TEST(MeasureTwo, CentreDistancesOfHolesAndBodies) {
  const Solid a = measure_cylinder({0, 0, 0}, 3.0, 10.0);
  const Solid coaxial = measure_cylinder({0, 0, 15}, 2.0, 4.0);
  const Solid beside = measure_cylinder({30, 0, 7}, 3.0, 10.0);
  const SolidItem side_a{SolidItem::Face{measure_cylinder_face(a), &a}};
  // The axis origins are 15 apart along z, yet the result is 0: between parallel axes only the
  // offset across them counts.
  const auto same_axis = measured({side_a, {SolidItem::Face{measure_cylinder_face(coaxial), &coaxial}}});
  EXPECT_NEAR(measure_row(same_axis, "Centre distance"), 0.0, 1e-12);
  EXPECT_EQ(same_axis.parallel, true);
  const auto parallel = measured({side_a, {SolidItem::Face{measure_cylinder_face(beside), &beside}}});
  // The same rule with an offset: 30, not the 30.8 that the 7 difference in z would give. The gap
  // between the walls is 30 - 3 - 3 = 24.
  EXPECT_NEAR(measure_row(parallel, "Centre distance"), 30.0, 1e-12);
  EXPECT_NEAR(measure_row(parallel, "Distance"), 24.0, 1e-6);

  // A circle edge and a cylinder face: centre to axis origin, nothing taken off.
  std::size_t rim = 0;
  // Picks the top circle of the cylinder, at z = 7 + 10 = 17.
  for (std::size_t i = 0; i < beside.edges.size(); ++i) {
    const auto* c = beside.edges[i].curve.as<Curve::Circle>();
    if (c != nullptr && std::fabs(c->f.o.z - 17.0) < 1e-9) rim = i;
  }
  const auto rim_to_side = measured({side_a, {SolidItem::Edge{rim, &beside}}});
  // From the circle centre (30, 0, 17) to the axis origin (0, 0, 0). Unlike two cylinder faces,
  // the part along the axis stays in, giving about 34.5.
  EXPECT_NEAR(measure_row(rim_to_side, "Centre distance"), std::hypot(30.0, 17.0), 1e-9);

  const Solid cube = *cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10});
  const Solid far = *cadkernel::ops::primitives::make_box({20, 0, 0}, {30, 10, 10});
  const auto bodies = measured({{SolidItem::Body{{{&cube, 1.0}}}}, {SolidItem::Body{{{&far, 1.0}}}}});
  EXPECT_EQ(measure_labels(bodies), (std::vector<std::string>{"Distance", "ΔX", "ΔY", "ΔZ", "Centre distance"}));
  EXPECT_NEAR(measure_row(bodies, "Distance"), 10.0, 1e-9);
  EXPECT_NEAR(measure_row(bodies, "ΔX"), 10.0, 1e-9);
  // Between the centres (5, 5, 5) and (25, 5, 5), while Distance is the gap from x = 10 to x = 20.
  EXPECT_NEAR(measure_row(bodies, "Centre distance"), 20.0, 1e-9);
  // The flag is an optional, so this checks that it is unset, not that it holds false.
  EXPECT_FALSE(bodies.parallel);

  // A corner and a face: distance rows, no direction, no flags.
  const auto point = measured({{SolidItem::Vertex{Vec3{5, 5, 14}}}, {SolidItem::Face{measure_face_of(cube, PZ), &cube}}});
  EXPECT_EQ(measure_labels(point), (std::vector<std::string>{"Distance", "ΔX", "ΔY", "ΔZ"}));
  EXPECT_NEAR(measure_row(point, "Distance"), 4.0, 1e-9);
  // Deltas run from the first pick to the second: from z = 14 down to z = 10 is -4. Swapping the
  // picks would flip the sign.
  EXPECT_NEAR(measure_row(point, "ΔZ"), -4.0, 1e-9);
  EXPECT_EQ(point.parallel, std::nullopt);
  EXPECT_EQ(point.perpendicular, std::nullopt);
  const auto corners = measured({{SolidItem::Vertex{Vec3{0, 0, 0}}}, {SolidItem::Vertex{Vec3{3, 4, 0}}}});
  EXPECT_EQ(corners.describe("mm"),
            (std::vector<std::string>{"Distance: 5 mm", "ΔX: 3 mm", "ΔY: 4 mm", "ΔZ: 0 mm"}));
}

TEST(MeasureReadout, SixSignificantDigits) {
  // Covers trailing zeros dropped (25), places past the sixth digit filled with zeros (123457000),
  // tiny values written out without an exponent, and rounding that carries into a new digit
  // (999999.5 to 1000000).
  const struct {
    double value;
    const char* text;
  } rows[] = {{0.0, "0"},         {2.0 / 3.0, "0.666667"}, {0.000123456789, "0.000123457"}, {25.0, "25"},
              {-2.0 / 3.0, "-0.666667"}, {5.0 * PI, "15.708"},      {123456789.0, "123457000"},
              {1e-20 / 3.0, "0.00000000000000000000333333"}, {0.5, "0.5"},    {999999.5, "1000000"}};
  for (const auto& row : rows) EXPECT_EQ(measure::six_digits(row.value), row.text) << row.value;
  EXPECT_EQ(measure::six_digits(std::numeric_limits<double>::infinity()), "inf");
  // Too small for the power of ten: kept as it is rather than lost to NaN.
  const double tiny = std::numeric_limits<double>::denorm_min();
  // The smallest double is about 4.9e-324, so six digits of it would need a scale near 1e329,
  // beyond the largest double of about 1.8e308.
  EXPECT_EQ(measure::six_digits(tiny), base::display(tiny));
}

TEST(MeasurePart, PicksResolvedOnTheLastResult) {
  const auto box = testing::named_box(1, {0, 0, 0}, {10, 10, 10});
  auto part = part::Part::new_();
  part.add("Block", feature::FeatureKind());
  // Supplies the result directly, with no rebuild. The key {1, 0} given to the body is the one the
  // material and the body picks below refer to.
  testing::built_push(part, {box.body}, {{1, 0}}, box.local);
  ASSERT_TRUE(part.set_part_material({1, 0}, parts::Material{"Steel", 7.85}));

  const std::vector<MeasurePick> three{box.face(PZ), box.face(NZ), feature::BodyKey{1, 0}};
  EXPECT_EQ(part.measure(three).error(), "pick one or two items to measure, not 3");
  EXPECT_EQ(part.measure({}).error(), "pick one or two items to measure, not 0");
  EXPECT_EQ(part.measure(std::vector<MeasurePick>{feature::BodyKey{2, 0}}).error(), "body 2.0 no longer exists");
  // No feature 9 exists here. The error must be the very text resolve gives, so measure passes it
  // on unchanged, even when the other pick is good.
  const feature::FaceRef lost{9, 1, {}};
  EXPECT_EQ(part.measure(std::vector<MeasurePick>{box.face(PZ), lost}).error(), part.resolve(lost).error());

  const auto mass = part.measure(std::vector<MeasurePick>{feature::BodyKey{1, 0}});
  ASSERT_TRUE(mass) << mass.error();
  EXPECT_NEAR(measure_row(*mass, "Mass"), 7.85, 1e-12);

  const auto faces = part.measure(std::vector<MeasurePick>{box.face(PZ), box.face(NZ)});
  ASSERT_TRUE(faces) << faces.error();
  EXPECT_NEAR(measure_row(*faces, "Normal distance"), 10.0, 1e-9);
  // An edge is named by the two faces it joins: +x and +z meet along y, which is 10 long.
  const auto edge = part.measure(std::vector<MeasurePick>{box.edge(PX, PZ)});
  ASSERT_TRUE(edge) << edge.error();
  EXPECT_EQ(edge->describe("mm"), std::vector<std::string>{"Length: 10 mm"});
  // Names a vertex from the result and then measures it through that name, so the way there and
  // back must return exactly the stored position.
  const auto corner = part.vertex_ref(0, 0);
  ASSERT_TRUE(corner);
  const auto at = part.measure(std::vector<MeasurePick>{*corner});
  ASSERT_TRUE(at) << at.error();
  EXPECT_EQ(at->points, std::vector<Vec3>{box.body.vertices[0]});
}

TEST(MeasureTotals, VolumeAndCentroidAgreeWithAFineTriangulation) {
  const auto built = testing::fillet_shell();
  const Solid rod = measure_cylinder({40, 5, 0}, 4.0, 12.0);
  // Different densities make the centroid depend on the weighting: an unweighted mean of the two
  // bodies would not match the oracle.
  const std::vector<measure::Weighed> bodies{{&built.filleted, 2.7}, {&rod, 7.85}};
  const auto totals = measure::solids_props(bodies, MEASURE_MM);

  // Per body: volume and centroid from the triangles; the oracle weighs them with the densities in grams.
  std::ostringstream input;
  // Each body is written as a header of density and triangle count, followed by one triangle per
  // line. Counting newlines gives that number, and the script relies on it to find the next
  // header.
  for (const auto& [body, density] : bodies) {
    const std::string triangles = testing::oracle_triangles(*body);
    input << sketch_testing::number(density) << ' ' << std::count(triangles.begin(), triangles.end(), '\n') << '\n'
          << triangles;
  }
  // Each triangle forms a tetrahedron with the origin, of signed volume a · (b × c) / 6 and
  // centroid (a + b + c) / 4. Parts outside the body cancel by sign, which needs all triangles
  // wound the same way. Dividing the density by 1000 turns grams per cm³ into grams per mm³.
  const std::string script = R"(
import sys
import numpy as np
lines = open(sys.argv[1]).read().split('\n')
at, volume, mass, moment = 0, 0.0, 0.0, np.zeros(3)
while at < len(lines) and lines[at].strip():
    density, n = lines[at].split()
    t = np.array([[float(x) for x in l.split()] for l in lines[at + 1:at + 1 + int(n)]]).reshape(-1, 3, 3)
    at += 1 + int(n)
    a, b, c = t[:, 0], t[:, 1], t[:, 2]
    v = np.einsum('ij,ij->i', a, np.cross(b, c)) / 6.0
    grams = float(density) / 1000.0
    volume += v.sum()
    mass += v.sum() * grams
    moment += (v[:, None] * (a + b + c) / 4.0).sum(axis=0) * grams
print('%.17g %.17g %.17g %.17g %.17g' % ((volume, mass) + tuple(moment / mass)))
)";
  std::istringstream out(sketch_testing::run_python(script, input.str()));
  double volume = 0, mass = 0, x = 0, y = 0, z = 0;
  // If the script prints nothing usable the extraction fails and the test stops here, before the
  // zeros could be compared.
  ASSERT_TRUE(out >> volume >> mass >> x >> y >> z) << "python3 with numpy is needed";
  // The triangles cut the curved faces by their chord: about 1e-4 of the volume.
  EXPECT_NEAR(totals.volume, volume, 5e-4 * volume);
  // The tolerance is relative, as for the volume, while the centroid below is held to an absolute
  // 5e-3 mm.
  EXPECT_NEAR(totals.mass, mass, 5e-4 * mass);
  ASSERT_TRUE(totals.centroid);
  EXPECT_NEAR(totals.centroid->distance({x, y, z}), 0.0, 5e-3);
}

}  // namespace
}  // namespace ombric_part
