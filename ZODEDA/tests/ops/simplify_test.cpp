// Face merging: small hand-built bodies whose faces must merge or stay, with counts, tags and measures
// against closed forms, and every landed test body kept valid with its volume.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "support/bodies.hpp"
#include "support/checks.hpp"
#include "cadkernel/debug_enabled.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/integrate.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/ops/simplify.hpp"
#include "cadkernel/topo.hpp"
#include "cadkernel/topo/builder.hpp"
#include "cadkernel/topo/validate.hpp"

namespace {

using cadkernel::support::tags_of;
using cadkernel::support::volume;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec3;
using cadkernel::ops::simplify::simplify;
using cadkernel::topo::Solid;
using cadkernel::topo::builder::Builder;
using cadkernel::topo::builder::Piece;
namespace fx = cadkernel::support;
namespace prim = cadkernel::ops::primitives;
using cadkernel::math::PI;
const Vec3 X{1, 0, 0}, Y{0, 1, 0}, Z{0, 0, 1};

Piece piece_line(Vec3 a, Vec3 b) { return {Curve::Line{a, (b - a).unit()}, 0.0, a.distance(b)}; }
Piece piece_arc(Frame f, double r, double t0, double t1) { return {Curve::Circle{f, r}, t0, t1}; }

// A planar face through corners counter-clockwise about n, on the plane with normal n (or -n, reversed).
void flat(Builder& b, const std::vector<Vec3>& corners, std::uint64_t tag, Vec3 n = Z, bool flipped = false,
          bool reversed = false, std::vector<std::vector<Piece>> holes = {}) {
  std::vector<std::vector<Piece>> loops(1);
  for (std::size_t i = 0; i < corners.size(); ++i)
    loops[0].push_back(piece_line(corners[i], corners[(i + 1) % corners.size()]));
  for (auto& h : holes) loops.push_back(std::move(h));
  const Frame f = Frame::new_(corners[0], flipped ? -n : n, corners[1] - corners[0]);
  b.face_from_curves(Surface::Plane{f}, reversed, loops, tag);
}

Solid built(Builder&& b) { return std::move(b).checked().value(); }

// The unit cube with its top cut at x = 0.5 into faces tagged 9 (x < 0.5) and 6.
Solid box_with_split_top() {
  Builder b;
  const Vec3 p000{0, 0, 0}, p100{1, 0, 0}, p110{1, 1, 0}, p010{0, 1, 0};
  const Vec3 p001{0, 0, 1}, p101{1, 0, 1}, p111{1, 1, 1}, p011{0, 1, 1}, m0{0.5, 0, 1}, m1{0.5, 1, 1};
  flat(b, {p000, p001, p011, p010}, 1, -X);
  flat(b, {p100, p110, p111, p101}, 2, X);
  flat(b, {p000, p100, p101, m0, p001}, 3, -Y);
  flat(b, {p010, p011, m1, p111, p110}, 4, Y);
  flat(b, {p000, p010, p110, p100}, 5, -Z);
  flat(b, {p001, m0, m1, p011}, 9);
  flat(b, {m0, p101, p111, m1}, 6);
  return built(std::move(b));
}

// Two unit squares side by side on z = 0; the second on a plane turned over and/or marked reversed.
Solid side_by_side(bool flipped, bool reversed) {
  Builder b;
  flat(b, {{-1, 0, 0}, {0, 0, 0}, {0, 1, 0}, {-1, 1, 0}}, 1);
  flat(b, {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, 2, Z, flipped, reversed);
  return built(std::move(b));
}

// Faces of the unit cylinder side between z = 0 and 1, one per angle interval.
Solid cylinder_strip(const std::vector<double>& cuts) {
  Builder b;
  const Frame bottom{}, top{{0, 0, 1}};
  const Surface side = Surface::Cylinder{bottom, 1.0};
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) {
    const double a = cuts[i], c = cuts[i + 1];
    const Vec3 pa{std::cos(a), std::sin(a), 0}, pc{std::cos(c), std::sin(c), 0};
    b.face_from_curves(
        side, false,
        std::vector<std::vector<Piece>>{{piece_arc(bottom, 1, a, c), piece_line(pc, pc + Z), piece_arc(top, 1, c, a), piece_line(pa + Z, pa)}},
        10 - i);
  }
  return built(std::move(b));
}

// The square [0, 3]² on z = 0 around the opening [1, 2]², in four strips.
Solid ring_of_strips() {
  Builder b;
  const auto p = [](double x, double y) { return Vec3{x, y, 0}; };
  flat(b, {p(0, 0), p(3, 0), p(3, 1), p(2, 1), p(1, 1), p(0, 1)}, 4);
  flat(b, {p(0, 2), p(1, 2), p(2, 2), p(3, 2), p(3, 3), p(0, 3)}, 3);
  flat(b, {p(0, 1), p(1, 1), p(1, 2), p(0, 2)}, 2);
  flat(b, {p(2, 1), p(3, 1), p(3, 2), p(2, 2)}, 7);
  return built(std::move(b));
}

// The unit disk on z = 0 bounded by arcs between the given angles; the first wraps through angle 0.
Solid disk(const std::vector<double>& cuts) {
  Builder b;
  std::vector<std::vector<Piece>> loops(1);
  for (std::size_t i = 0; i + 1 < cuts.size(); ++i) loops[0].push_back(piece_arc(Frame{}, 1.0, cuts[i], cuts[i + 1]));
  b.face_from_curves(Surface::Plane{Frame{}}, false, loops, 1);
  return built(std::move(b));
}

double area(const Solid& s) {
  double a = 0.0;
  for (std::size_t f = 0; f < s.faces.size(); ++f) a += cadkernel::integrate::face_integrals_about(s, f, {}).area;
  return a;
}

TEST(Simplify, MergesOrKeepsFaces) {
  struct Case {
    std::string name;
    std::function<Solid()> make;
    std::size_t faces, edges, vertices;
    std::vector<std::uint64_t> tags;
    std::vector<std::size_t> loops;  // per face
    bool closed;                     // then the measure is the volume, else the signed area
    double measure;
    bool valid = true;
  };
  const std::vector<Case> cases = {
      {"box top cut in two", box_with_split_top, 6, 12, 8, {1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1}, true, 1.0},
      {"side by side", [] { return side_by_side(false, false); }, 1, 4, 4, {1}, {1}, false, 2.0},
      {"side by side on a turned plane marked reversed", [] { return side_by_side(true, true); }, 1, 4, 4, {1}, {1},
       false, 2.0},
      {"back to back", [] { return side_by_side(false, true); }, 2, 7, 6, {1, 2}, {1, 1}, false, 0.0, false},
      {"back to back on a turned plane", [] { return side_by_side(true, false); }, 2, 7, 6, {1, 2}, {1, 1}, false,
       0.0, false},
      {"cylinder of two half faces", [] { return fx::cylinder(1.0, 2.0); }, 4, 6, 4, {1, 2, 3, 4}, {1, 1, 1, 1}, true,
       2.0 * PI},
      {"two quarter cylinder faces", [] { return cylinder_strip({0, PI / 2, PI}); }, 1, 4, 4, {9}, {1}, false, PI},
      {"strip over 5/4 of a half turn", [] { return cylinder_strip({0, PI / 2, PI, 1.25 * PI}); }, 1, 4, 4, {8}, {1},
       false, 1.25 * PI},
      {"strip wider than 3/2 of a half turn", [] { return cylinder_strip({0, PI / 2, PI, 1.5 * PI, 1.75 * PI}); }, 4,
       13, 10, {10, 9, 8, 7}, {1, 1, 1, 1}, false, 1.75 * PI},
      // Two side faces share both lines to the apex, which would vanish.
      {"faces meeting at a cone apex", [] { return prim::make_cone(Frame{}, 1.0, 0.0, 1.0).value(); }, 3, 4, 3,
       {10, 11, 11}, {1, 1, 1}, true, PI / 3},
      {"ring around an opening", ring_of_strips, 1, 8, 8, {2}, {2}, false, 8.0},
      {"three arcs of a circle", [] { return disk({-1.0, 0.5, 2.0, 2 * PI - 1.0}); }, 1, 2, 2, {1}, {1}, false, PI},
      {"two half circles", [] { return disk({0.0, PI, 2 * PI}); }, 1, 2, 2, {1}, {1}, false, PI},
  };
  for (const Case& c : cases) {
    const Solid in = c.make();
    const Solid s = simplify(in);
    EXPECT_EQ(s.faces.size(), c.faces) << c.name;
    EXPECT_EQ(s.edges.size(), c.edges) << c.name;
    EXPECT_EQ(s.vertices.size(), c.vertices) << c.name;
    EXPECT_EQ(tags_of(s), c.tags) << c.name;
    std::vector<std::size_t> loops;
    for (const auto& f : s.faces) loops.push_back(f.loops.size());
    EXPECT_EQ(loops, c.loops) << c.name;
    if (c.valid) {
      const auto problems = cadkernel::topo::validate::check(s, !c.closed);
      EXPECT_TRUE(problems.empty()) << c.name << ": " << problems.front();
    }
    const double m = c.closed ? volume(s) : area(s);
    EXPECT_NEAR(m, c.measure, 1e-9 * std::max(c.measure, 1.0)) << c.name;
  }
}

// Arcs at -1..0.5, 0.5..2 and 2..2π-1: the lowest vertex qualifying first is the one at angle -1, where the
// first arc takes over the third and then runs once across the wrap from angle 2 - 2π; after that both
// vertices left have arcs whose far ends meet, so nothing else joins.
TEST(Simplify, JoinsInVertexOrderAcrossTheWrap) {
  const Solid s = simplify(disk({-1.0, 0.5, 2.0, 2 * PI - 1.0}));
  ASSERT_EQ(s.edges.size(), 2u);
  std::vector<std::pair<double, double>> ranges;
  for (const auto& e : s.edges) {
    EXPECT_LT(e.curve.eval(e.t0).distance(s.vertices[e.v0]), 1e-12);
    EXPECT_LT(e.curve.eval(e.t1).distance(s.vertices[e.v1]), 1e-12);
    ranges.push_back({e.t0, e.t1});
  }
  std::sort(ranges.begin(), ranges.end());
  EXPECT_NEAR(ranges[0].first, 2.0 - 2 * PI, 1e-12);
  EXPECT_EQ(ranges[0].second, 0.5);
  EXPECT_EQ(ranges[1], (std::pair{0.5, 2.0}));
}

TEST(Simplify, KeepsBodiesWithNothingToMergeAsTheyWere) {
  for (const Solid& in : {fx::unit_cube(), fx::plate_with_hole(4, 3, 1, 0.5)}) {
    const Solid s = simplify(in);
    ASSERT_EQ(s.faces.size(), in.faces.size());
    for (std::size_t f = 0; f < s.faces.size(); ++f) {
      EXPECT_EQ(s.faces[f].tag, in.faces[f].tag);
      EXPECT_TRUE(s.faces[f].surface == in.faces[f].surface);
      EXPECT_EQ(s.faces[f].loops.size(), in.faces[f].loops.size());
    }
    EXPECT_EQ(s.edges.size(), in.edges.size());
    EXPECT_EQ(s.vertices, in.vertices);
  }
}

TEST(Simplify, LandedBodiesStayValidWithTheirVolume) {
  auto bodies = fx::named();
  bodies.emplace_back("box", prim::make_box({-1, 0, 2}, {3, 1, 5}).value());
  bodies.emplace_back("primitive cylinder", prim::make_cylinder(Frame::new_({1, 2, 3}, {1, 1, 1}, X), 2, 3).value());
  bodies.emplace_back("cone", prim::make_cone(Frame{}, 2, 0, 3).value());
  bodies.emplace_back("frustum", prim::make_cone(Frame{}, 2, 1, 3).value());
  bodies.emplace_back("sphere primitive", prim::make_sphere({1, 1, 1}, 2).value());
  bodies.emplace_back("torus primitive", prim::make_torus(Frame{}, 4, 1).value());
  for (const auto& [name, in] : bodies) {
    const Solid s = simplify(in);
    const auto problems = cadkernel::topo::validate::check(s, false);
    EXPECT_TRUE(problems.empty()) << name << ": " << problems.front();
    const double v0 = volume(in);
    EXPECT_NEAR(volume(s), v0, 1e-12 * std::abs(v0)) << name;
  }
}

// The switch is read once per process, so the line is checked in a fresh child that sees the variable.
TEST(SimplifyDeathTest, DiagnosticLineOnlyWithTheSwitch) {
  if (!cadkernel::debug_enabled()) {
    testing::internal::CaptureStderr();
    simplify(box_with_split_top());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("CADKERNEL_DEBUG", "1", 1);
  EXPECT_EXIT(
      {
        simplify(box_with_split_top());
        std::exit(0);
      },
      testing::ExitedWithCode(0), "^simplify: faces 7 -> 6, problems after face merge: \\[.*\\]\n$");
  unsetenv("CADKERNEL_DEBUG");
}

}  // namespace
