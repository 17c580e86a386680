// Body validation: every fixture is valid; each kind of damage gives its sentence; warnings and the gap.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"
#include "support/bodies.hpp"
#include "support/random.hpp"

namespace cadkernel::topo::validate {
namespace {

using geom::curve::Curve;
using geom::curve::PolyCurve;
using geom::nurbs::curve::NurbsCurve;
using geom::surface::Surface;
using math::Vec3;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using cadkernel::math::PI;

struct Named {
  const char* name;
  Solid solid;
};

std::vector<Named> all_fixtures() {
  return {{"unit cube", support::unit_cube()},
          {"box", support::box({-1, 2, -3}, {4, 2.5, 7})},
          {"cylinder", support::cylinder(2.0, 3.0)},
          {"sphere", support::sphere(2.0)},
          {"torus", support::torus(5.0, 1.0)},
          {"plate with hole", support::plate_with_hole(4.0, 3.0, 0.5, 1.0)},
          {"pillow", support::pillow()}};
}

std::vector<std::string> matching(const std::vector<std::string>& all, const std::string& part) {
  std::vector<std::string> out;
  std::copy_if(all.begin(), all.end(), std::back_inserter(out),
               [&](const std::string& s) { return s.find(part) != std::string::npos; });
  return out;
}

TEST(Validate, EveryFixtureIsAValidClosedSolidWithoutWarnings) {
  for (const auto& [name, s] : all_fixtures()) {
    EXPECT_THAT(check(s, false), ElementsAre()) << name;
    EXPECT_THAT(check(s, true), ElementsAre()) << name;
    EXPECT_THAT(validate_warnings(s), ElementsAre()) << name;
    EXPECT_LT(measure_gap(s), 1e-9) << name;
    EXPECT_EQ(s.kind(), BodyKind::Solid) << name;
  }
}

TEST(Validate, OpenBoxReportsItsBoundaryEdgesUnlessOpenIsAllowed) {
  Solid s = support::unit_cube();
  const Face top = s.faces.back();
  s.faces.pop_back();
  std::vector<std::pair<std::size_t, bool>> rim;
  for (const Coedge c : top.loops[0]) rim.emplace_back(c.edge, c.fwd);
  std::sort(rim.begin(), rim.end());
  std::vector<std::string> expected;
  // The remaining face uses each rim edge the other way round.
  for (const auto& [e, fwd] : rim)
    expected.push_back("edge " + std::to_string(e) + ": used " + (fwd ? "0" : "1") + " forward / " +
                       (fwd ? "1" : "0") + " backward (expected 1/1)");
  EXPECT_EQ(check(s, false), expected);
  EXPECT_THAT(check(s, true), ElementsAre());
}

TEST(Validate, EdgeUseCountsBeyondOneEachWay) {
  Solid s = support::unit_cube();
  // An edge used twice in one direction, and an edge nothing uses: problems in both modes.
  s.faces.push_back(s.faces[0]);
  s.edges.push_back(Edge{Curve::Line{{0, 0, 0}, {0, 0, 1}}, 0.0, 1.0, 0, s.edges[0].v1});
  s.edges.back().v1 = s.edges.back().v0 == 0 ? 1 : 0;
  s.edges.back().curve = Curve::Line{s.vertices[s.edges.back().v0],
                                     (s.vertices[s.edges.back().v1] - s.vertices[s.edges.back().v0]).unit()};
  const std::string unused = "edge 12: used 0 forward / 0 backward (expected 1/1)";
  for (const bool open : {false, true}) {
    const auto problems = check(s, open);
    EXPECT_EQ(matching(problems, "backward (expected 1/1)").size(), 5u) << open;
    EXPECT_THAT(problems, ::testing::Contains(unused)) << open;
  }
}

TEST(Validate, EdgeRangeAndEndsAgainstTheGap) {
  Solid s = support::unit_cube();
  // Slide edge 0 along itself by 2^-15: both ends off their vertices, still on both faces.
  Edge& e = s.edges[0];
  const auto* l = e.curve.as<Curve::Line>();
  ASSERT_NE(l, nullptr);
  const double shift = std::ldexp(1.0, -15);
  e.curve = Curve::Line{l->o + shift * l->d, l->d};
  EXPECT_THAT(check(s, false),
              ElementsAre("edge 0: end off vertex " + std::to_string(e.v0) + " by 3.0517578125e-5",
                          "edge 0: end off vertex " + std::to_string(e.v1) + " by 3.0517578125e-5"));
  EXPECT_EQ(measure_gap(s), shift);
  s.gap = 1e-4;
  EXPECT_THAT(check(s, false), ElementsAre());
  s.gap = measure_gap(s);
  EXPECT_THAT(check(s, false), ElementsAre()) << "a body is valid within its own measured gap";

  Solid flat = support::unit_cube();
  flat.edges[3].t1 = flat.edges[3].t0;
  EXPECT_THAT(check(flat, false), ::testing::Contains("edge 3: empty parameter range"));
}

TEST(Validate, OffSurfaceClosedEdgeAndBrokenLoops) {
  Solid s = support::unit_cube();
  // Lifting one face's plane off its edges.
  auto plane = *s.faces[5].surface.as<Surface::Plane>();
  plane.f.o = plane.f.o + 0.25 * plane.f.z;
  s.faces[5].surface = plane;
  const auto problems = check(s, false);
  EXPECT_EQ(matching(problems, "face 5: edge").size(), 4u);
  EXPECT_THAT(problems, ::testing::Contains(HasSubstr("off surface by 2.5e-1")));

  // Coedges out of order: one break per coedge whose successor does not start where it ends.
  Solid t = support::unit_cube();
  auto& loop = t.faces[2].loops[0];
  std::swap(loop[1], loop[2]);
  EXPECT_THAT(matching(check(t, false), "not closed"),
              ElementsAre("face 2 loop 0: not closed at coedge 0", "face 2 loop 0: not closed at coedge 1",
                          "face 2 loop 0: not closed at coedge 2"));

  Solid c = support::unit_cube();
  c.edges[1].v1 = c.edges[1].v0;
  EXPECT_THAT(check(c, true), ::testing::Contains("edge 1: closed edge"));
}

// The edge of the box from (0, 0, 0) to (1, 0, 0) and the index of its face on the plane z = 0.
std::pair<std::size_t, std::size_t> bottom_front_edge(const Solid& s) {
  for (std::size_t i = 0; i < s.edges.size(); ++i) {
    const Vec3 a = s.vertices[s.edges[i].v0], b = s.vertices[s.edges[i].v1];
    if (a.y == 0.0 && a.z == 0.0 && b.y == 0.0 && b.z == 0.0)
      for (std::size_t f = 0; f < s.faces.size(); ++f)
        for (const Coedge c : s.faces[f].loops[0])
          if (c.edge == i && s.faces[f].surface.sdf({0.5, 0.5, 0.0}) == 0.0) return {i, f};
  }
  return {s.edges.size(), s.faces.size()};
}

// Edges that lie on their surface at the quarters of their range and leave it between them: a spline whose spans
// bulge off the box's bottom by h within its front face, and a polyline through nine points of the cylinder's
// bottom circle, whose chords cut inside the side. Sampled where the curve needs it, each is off by the most any
// quarter of a span or segment is.
TEST(CurveOffSurface, SeesWhatLeavesTheSurfaceWithinASpan) {
  const double h = 1e-4;
  Solid cube = support::unit_cube();
  const auto [bump, bottom] = bottom_front_edge(cube);
  ASSERT_LT(bump, cube.edges.size());
  {
    // Quadratic pieces meeting at double knots on the quarters, each rising to h at its middle.
    Edge& e = cube.edges[bump];
    const Vec3 a = cube.vertices[e.v0], b = cube.vertices[e.v1];
    std::vector<Vec3> ctrl;
    for (int k = 0; k <= 8; ++k) ctrl.push_back(a + (b - a) * (k / 8.0) + Vec3{0, 0, k % 2 ? 2 * h : 0.0});
    const auto c = NurbsCurve::polynomial(2, {0, 0, 0, 0.25, 0.25, 0.5, 0.5, 0.75, 0.75, 1, 1, 1}, ctrl);
    ASSERT_TRUE(c.has_value()) << c.error();
    e = Edge{Curve::Nurbs{std::make_shared<const NurbsCurve>(*c)}, 0.0, 1.0, e.v0, e.v1};
  }
  Solid cyl = support::cylinder(2.0, 3.0);
  std::size_t chorded = 0, side = 0;
  for (std::size_t i = 0; i < cyl.edges.size(); ++i)
    if (cyl.edges[i].curve.as<Curve::Circle>()) {
      chorded = i;
      break;
    }
  {
    Edge& e = cyl.edges[chorded];
    std::vector<Vec3> pts;
    for (int k = 0; k <= 8; ++k) pts.push_back(e.curve.eval(e.t0 + (e.t1 - e.t0) * (k / 8.0)));
    pts.front() = cyl.vertices[e.v0];
    pts.back() = cyl.vertices[e.v1];
    const auto poly = std::make_shared<const PolyCurve>(PolyCurve::new_(pts, false, {}));
    e = Edge{Curve::Poly{poly}, 0.0, poly->total(), e.v0, e.v1};
    for (std::size_t f = 0; f < cyl.faces.size(); ++f)
      if (cyl.faces[f].surface.as<Surface::Cylinder>())
        for (const Coedge c : cyl.faces[f].loops[0])
          if (c.edge == chorded) side = f;
  }
  struct Case {
    const char* name;
    const Solid& solid;
    std::size_t edge, face;
    double off;
  };
  const double arc = 2.0 * (1.0 - std::cos(PI / 16.0));
  for (const Case& c : {Case{"spline", cube, bump, bottom, h}, Case{"polyline", cyl, chorded, side, arc}}) {
    const Edge& e = c.solid.edges[c.edge];
    const Surface& s = c.solid.faces[c.face].surface;
    for (const double q : {0.25, 0.5, 0.75})
      ASSERT_LT(std::abs(s.sdf(e.curve.eval(e.t0 + (e.t1 - e.t0) * q))), 1e-15) << c.name << " at " << q;
    EXPECT_NEAR(curve_off_surface(e.curve, e.t0, e.t1, s), c.off, 1e-12 * c.off) << c.name;
    EXPECT_EQ(curve_off_surface(e.curve, e.t1, e.t0, s), curve_off_surface(e.curve, e.t0, e.t1, s)) << c.name;
  }
}

// Random polynomial splines of degree 1 to 4 on the box's bottom edge, bulging off the bottom, their ends on the
// vertices. On each span the height is a polynomial of degree at most 4, fixed by the span's ends and quarters, so
// the largest height is at most the Lebesgue constant of five equally spaced nodes (2.2078) times the largest
// sampled: the distance found lies between a brute-force maximum (1001 points of each span, its ends included)
// divided by that constant and the maximum itself.
TEST(CurveOffSurface, RandomSplinesAgainstABruteForceMaximum) {
  std::mt19937_64 rng(0x7A1D5);
  const double lebesgue = 2.2078;
  double worst_ratio = 1.0;
  const Surface bottom = Surface::Plane{math::Frame{}};
  for (int draw = 0; draw < 100; ++draw) {
    const std::size_t degree = 1 + static_cast<std::size_t>(draw % 4);
    const int spans = 1 + static_cast<int>(support::random_uniform(rng, 0.0, 6.0));
    std::vector<double> knots(degree + 1, 0.0);
    for (int k = 1; k < spans; ++k) knots.push_back((k + support::random_uniform(rng, -0.4, 0.4)) / spans);
    knots.insert(knots.end(), degree + 1, 1.0);
    const std::size_t n = knots.size() - degree - 1;
    std::vector<Vec3> ctrl;
    for (std::size_t k = 0; k < n; ++k) {
      const double z = k == 0 || k + 1 == n ? 0.0 : support::random_uniform(rng, -1e-3, 1e-3);
      ctrl.push_back(Vec3{static_cast<double>(k) / static_cast<double>(n - 1), 0, z});
    }
    const auto c = NurbsCurve::polynomial(degree, knots, ctrl);
    ASSERT_TRUE(c.has_value()) << c.error();
    const Curve curve = Curve::Nurbs{std::make_shared<const NurbsCurve>(*c)};
    double brute = 0.0;
    for (std::size_t k = degree; k + degree + 1 < knots.size(); ++k)
      for (int j = 0; j <= 1000; ++j)
        brute = std::max(brute, std::abs(curve.eval(knots[k] + (knots[k + 1] - knots[k]) * (j / 1000.0)).z));
    const double found = curve_off_surface(curve, 0.0, 1.0, bottom);
    EXPECT_LE(found, brute * (1.0 + 1e-6) + 1e-15) << draw;
    EXPECT_GE(found * lebesgue, brute) << draw << ": degree " << degree << ", " << spans << " spans";
    if (brute > 0.0) worst_ratio = std::min(worst_ratio, found / brute);
  }
  EXPECT_GT(worst_ratio, 1.0 / lebesgue);
}

TEST(Validate, FaceWithoutLoopsGivesOneSentence) {
  Solid s;
  s.faces.push_back(Face{Surface::Plane{math::Frame{}}, {}, {}, 0, false});
  EXPECT_THAT(check(s, false), ElementsAre("face 0: no loops"));
  EXPECT_THAT(check(Solid{}, false), ElementsAre());
}

TEST(Validate, IndicesOutOfRangeAreReportedNotFollowed) {
  Solid s = support::unit_cube();
  s.edges[4].v1 = 99;
  s.faces[1].loops[0][2].edge = 77;
  const auto problems = check(s, false);
  EXPECT_THAT(problems, ::testing::Contains("edge 4: vertex 99 does not exist"));
  EXPECT_THAT(problems, ::testing::Contains("face 1 loop 0: coedge 2 names missing edge 77"));
}

TEST(Validate, WrongOrientationReportsTheSignedArea) {
  Solid s = support::unit_cube();
  s.faces[0].reversed = true;
  EXPECT_THAT(check(s, false), ElementsAre("face 0 loop 0: wrong orientation (area -1e0)"));

  // A hole running the same way as its outer loop.
  Solid p = support::plate_with_hole(4.0, 3.0, 0.5, 1.0);
  const std::size_t top = p.faces.size() - 1;
  auto& hole = p.faces[top].loops[1];
  std::reverse(hole.begin(), hole.end());
  for (auto& c : hole) c.fwd = !c.fwd;
  const auto problems = window_errors(p, top, 1e-3);
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_THAT(problems[0], HasSubstr("face 7 loop 1: wrong orientation (area 3.1"));
}

// Faces are checked side by side; the sentences still come edge by edge, then face by face (each face's loops,
// surfaces and window in that order), then the use counts: a plate with two holes (10 faces) damaged on
// several faces.
TEST(Validate, SentencesOfManyFacesComeInFaceOrder) {
  Solid s = support::plate_with_holes(6.0, 3.0, 0.5, 0.5, 2, 1);
  ASSERT_EQ(s.faces.size(), 10u);
  // Face 9 (top): its hole loops turned to run like the outer loop.
  for (std::size_t l = 1; l < s.faces[9].loops.size(); ++l) {
    auto& hole = s.faces[9].loops[l];
    std::reverse(hole.begin(), hole.end());
    for (auto& c : hole) c.fwd = !c.fwd;
  }
  // Face 1 (+x) out of order; face 8 (bottom) lifted off its edges; face 3 (+y) names a missing edge.
  std::swap(s.faces[1].loops[0][1], s.faces[1].loops[0][2]);
  auto plane = *s.faces[8].surface.as<Surface::Plane>();
  plane.f.o = plane.f.o + 0.25 * plane.f.z;
  s.faces[8].surface = plane;
  const std::size_t missing = s.edges.size() + 5;
  const Coedge dropped = s.faces[3].loops[0].front(), before = s.faces[3].loops[0].back();
  s.faces[3].loops[0][0].edge = missing;
  // Edge 0 ends off its vertices.
  const auto* l = s.edges[0].curve.as<Curve::Line>();
  ASSERT_NE(l, nullptr);
  s.edges[0].curve = Curve::Line{l->o + 0.5 * l->d, l->d};

  const auto problems = check(s, false);
  const auto face_of = [](const std::string& p) -> int {
    if (p.rfind("face ", 0) != 0) return -1;
    return std::stoi(p.substr(5));
  };
  // Edge sentences first, then faces in ascending order, then use counts.
  std::size_t k = 0;
  while (k < problems.size() && problems[k].rfind("edge 0: end off", 0) == 0) ++k;
  EXPECT_EQ(k, 2u) << ::testing::PrintToString(problems);
  int last = -1;
  for (; k < problems.size() && face_of(problems[k]) >= 0; ++k) {
    EXPECT_GE(face_of(problems[k]), last) << problems[k];
    last = face_of(problems[k]);
  }
  for (; k < problems.size(); ++k) EXPECT_THAT(problems[k], HasSubstr("backward (expected 1/1)"));
  EXPECT_THAT(matching(problems, "face 1 loop 0: not closed"), ::testing::SizeIs(3));
  EXPECT_THAT(matching(problems, "face 3 loop 0: coedge 0 names missing edge " + std::to_string(missing)),
              ::testing::SizeIs(1));
  std::size_t bottom_coedges = 0;
  for (const auto& loop : s.faces[8].loops) bottom_coedges += loop.size();
  EXPECT_THAT(matching(problems, "face 8: edge"), ::testing::SizeIs(bottom_coedges));
  EXPECT_THAT(matching(problems, "face 9 loop"), ::testing::SizeIs(2));
  EXPECT_THAT(matching(problems, "face 9 loop 1: wrong orientation (area "), ::testing::SizeIs(1));
  // Neither the coedge naming the missing edge nor the one before it (whose successor is missing) is counted:
  // their edges lose face 3's use.
  for (const Coedge c : {dropped, before})
    EXPECT_THAT(problems, ::testing::Contains("edge " + std::to_string(c.edge) + ": used " + (c.fwd ? "0" : "1") +
                                              " forward / " + (c.fwd ? "1" : "0") + " backward (expected 1/1)"));
  // Faces without damage add nothing, and the same body checks the same in any run.
  for (const int f : {0, 2, 4, 5, 6, 7}) EXPECT_THAT(matching(problems, "face " + std::to_string(f)), ElementsAre()) << f;
  EXPECT_EQ(check(s, false), problems);
}

TEST(Validate, FacesMarkedCleanSkipOnlyTheirWindowErrors) {
  // Marking every face whose window errors are none changes nothing.
  for (const auto& [name, s] : all_fixtures()) {
    const double tol = std::max(1e-3 * s.size(), 1e-6);
    std::vector<std::uint8_t> clean(s.faces.size());
    for (std::size_t f = 0; f < s.faces.size(); ++f) clean[f] = window_errors(s, f, tol).empty() ? 1 : 0;
    EXPECT_EQ(check(s, false, clean), check(s, false)) << name;
  }
  // A turned face and a broken loop elsewhere: marking the turned face drops its orientation error alone, a
  // short list marks only the faces it reaches, and a marked face still reports what is not about its window.
  Solid s = support::unit_cube();
  s.faces[0].reversed = true;
  s.faces[1].loops[0].pop_back();
  const auto all = check(s, false);
  ASSERT_EQ(matching(all, "face 0 loop 0: wrong orientation").size(), 1u);
  ASSERT_FALSE(matching(all, "face 1 loop 0: not closed").empty());
  const std::uint8_t first[] = {1};
  const auto skipped = check(s, false, first);
  EXPECT_TRUE(matching(skipped, "face 0 loop 0").empty());
  EXPECT_EQ(skipped.size() + 1, all.size());
  const std::uint8_t second[] = {0, 1};
  const auto kept = check(s, false, second);
  EXPECT_EQ(matching(kept, "face 0 loop 0: wrong orientation").size(), 1u);
  EXPECT_EQ(matching(kept, "face 1 loop 0: not closed"), matching(all, "face 1 loop 0: not closed"));
}

TEST(Validate, PeriodicWindowProblems) {
  // A band bounded by two full circles goes all the way round, so it cannot lie inside one window
  // (closed edges: made by hand, the builder refuses them).
  const math::Frame lo{}, hi{{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  Solid band;
  band.vertices = {{1, 0, 0}, {1, 0, 1}};
  band.edges = {Edge{Curve::Circle{lo, 1.0}, 0, 2 * PI, 0, 0}, Edge{Curve::Circle{hi, 1.0}, 0, 2 * PI, 1, 1},
                Edge{Curve::Line{{1, 0, 0}, {0, 0, 1}}, 0, 1, 0, 1}};
  const std::vector<std::vector<Coedge>> loops{{{0, true}, {2, true}, {1, false}, {2, false}}};
  band.faces.push_back(Face{Surface::Cylinder{lo, 1.0}, loops,
                            builder::uv_center(band.edges, Surface::Cylinder{lo, 1.0}, loops), 0, false});
  EXPECT_THAT(window_errors(band, 0, 1e-3),
              ::testing::Contains("face 0: its boundary reaches the edge of its parameter window"));

  // The same band with its seam leaning across u = ±π: its two vertices fall on opposite ends of the
  // window, so the polygon spans the whole period.
  const double lean = 1e-13;
  const Vec3 p0 = Vec3{-1, -lean, 0}.unit(), p1 = Vec3{-1, lean, 0}.unit() + Vec3{0, 0, 1};
  const Vec3 z{0, 0, 1};
  const math::Frame f0{{0, 0, 0}, p0, z.cross(p0), z}, f1{{0, 0, 1}, p1 - z, z.cross(p1 - z), z};
  Solid full;
  full.vertices = {p0, p1};
  full.edges = {Edge{Curve::Circle{f0, 1.0}, 0, 2 * PI, 0, 0}, Edge{Curve::Circle{f1, 1.0}, 0, 2 * PI, 1, 1},
                Edge{Curve::Line{p0, (p1 - p0).unit()}, 0, (p1 - p0).length(), 0, 1}};
  full.faces.push_back(Face{Surface::Cylinder{lo, 1.0}, loops, {0.0, 0.0}, 0, false});
  EXPECT_THAT(window_errors(full, 0, 1e-3), ::testing::Contains("face 0: spans a full period"));
  EXPECT_THAT(window_errors(band, 0, 1e-3), ::testing::Not(::testing::Contains("face 0: spans a full period")));

  // A half cylinder whose centre sits 0.005 from one side: the other side is within 0.01 of the window edge.
  Solid s = support::cylinder(1.0, 1.0);
  s.faces[0].uv_center.x = 0.005;
  EXPECT_THAT(window_errors(s, 0, 1e-3),
              ::testing::Contains("face 0: its boundary reaches the edge of its parameter window"));
  s.faces[0].uv_center.x = 0.02;
  EXPECT_THAT(window_errors(s, 0, 1e-3), ElementsAre());
}

TEST(ValidateWarnings, TinyBodiesAndShortEdges) {
  const auto tiny = validate_warnings(support::box({0, 0, 0}, {0.0005, 0.0005, 0.0005}));
  ASSERT_EQ(tiny.size(), 1u);
  EXPECT_THAT(tiny[0], ::testing::StartsWith("body size 8.66025403784438"));
  EXPECT_THAT(tiny[0], ::testing::EndsWith("e-4 is below 1000 × the kernel tolerance 1e-6; scale the model up"));

  const double h = std::ldexp(1.0, -18);
  const Solid thin = support::box({0, 0, 0}, {1, 1, h});
  EXPECT_THAT(check(thin, false), ElementsAre());
  const auto warnings = validate_warnings(thin);
  EXPECT_EQ(warnings.size(), 4u);
  for (const auto& w : warnings) EXPECT_THAT(w, ::testing::MatchesRegex("edge [0-9]+: length 3.814697265625e-6 is below the tolerance"));

  EXPECT_THAT(validate_warnings(Solid{}), ElementsAre());
  EXPECT_EQ(measure_gap(Solid{}), 0.0);
}

}  // namespace
}  // namespace cadkernel::topo::validate
