// Faces of a STEP read that run all the way round their surface, loop centres across the parameter seam, the
// distinct edges of a face and the outer loop put first.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "cadkernel/io/step_read.hpp"

namespace {

using namespace cadkernel;
using geom::curve::Curve;
using geom::surface::Surface;
using io::step_read::Assembly;
using math::Frame;
using math::Vec3;
using topo::Coedge;
using Loop = std::vector<Coedge>;

using cadkernel::math::PI;

// A full circle as two half edges, run along (or against) its frame's turn.
Loop circle(Assembly& a, const Frame& f, double r, bool along = true) {
  const Curve c = Curve::Circle{f, r};
  const std::size_t v0 = a.vertex(c.eval(0)), v1 = a.vertex(c.eval(PI));
  Loop l{a.builder.edge_between(c, v0, v1, 0, PI), a.builder.edge_between(c, v1, v0, PI, 2 * PI)};
  if (!along) {
    std::reverse(l.begin(), l.end());
    for (auto& ce : l) ce.fwd = !ce.fwd;
  }
  return l;
}

Coedge line(Assembly& a, Vec3 p, Vec3 q) {
  const Vec3 d = (q - p).unit();
  return a.builder.edge_between(Curve::Line{p, d}, a.vertex(p), a.vertex(q), 0, (q - p).length());
}

Coedge arc(Assembly& a, const Frame& f, double r, double from, double to) {
  const Curve c = Curve::Circle{f, r};
  return a.builder.edge_between(c, a.vertex(c.eval(from)), a.vertex(c.eval(to)), from, to);
}

Frame at_height(double z) { return Frame{{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

topo::Face face(Surface s, std::vector<Loop> loops) { return topo::Face{std::move(s), std::move(loops), {0, 0}, 1, false}; }

TEST(StepPeriodicFaces, BandsAndTubeBands) {
  struct Case {
    std::string what;
    bool band;
    bool tube;
  };
  std::vector<std::pair<Case, topo::Face>> cases;
  Assembly a;
  const Surface cyl = Surface::Cylinder{Frame{}, 1};
  cases.push_back({{"cylinder between two circles", true, false},
                   face(cyl, {circle(a, at_height(0), 1), circle(a, at_height(1), 1, false)})});
  {
    Loop l = circle(a, at_height(0), 1);
    l.push_back(line(a, {1, 0, 0}, {1, 0, 1}));
    const Loop top = circle(a, at_height(1), 1, false);
    l.insert(l.end(), top.begin(), top.end());
    l.push_back({l[2].edge, false});
    cases.push_back({{"cylinder with a seam used both ways", false, false}, face(cyl, {l})});
  }
  cases.push_back({{"three winding loops", false, false},
                   face(cyl, {circle(a, at_height(0), 1), circle(a, at_height(0.5), 1), circle(a, at_height(1), 1)})});
  const Surface sphere = Surface::Sphere{Frame{}, 1};
  const double r5 = std::sqrt(0.75);
  cases.push_back({{"sphere cap", false, false}, face(sphere, {circle(a, at_height(0.5), r5)})});
  cases.push_back({{"sphere zone", true, false},
                   face(sphere, {circle(a, at_height(-0.5), r5), circle(a, at_height(0.5), r5, false)})});
  {
    // A lune through both poles: its samples at the poles have no angle.
    const Frame meridian{{0, 0, 0}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
    const Frame back{{0, 0, 0}, {0, 0, 1}, {0, 1, 0}, {1, 0, 0}};
    cases.push_back({{"sphere lune", false, false},
                     face(sphere, {{arc(a, meridian, 1, 0, PI), arc(a, back, 1, 0, PI)}})});
  }
  const Surface torus = Surface::Torus{Frame{}, 4, 1};
  {
    // Tube circles at u = 0 and u = π/2.
    const Frame t0{{4, 0, 0}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};
    const Frame t1{{0, 4, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    cases.push_back({{"torus ring cut across the tube", false, true},
                     face(torus, {circle(a, t0, 1), circle(a, t1, 1, false)})});
  }
  cases.push_back({{"torus band around the axis", true, false},
                   face(torus, {circle(a, at_height(-1), 4), circle(a, at_height(1), 4, false)})});
  cases.push_back({{"plane", false, false}, face(Surface::Plane{Frame{}}, {circle(a, at_height(0), 1)})});
  cases.push_back({{"no loops", false, false}, face(cyl, {})});
  for (const auto& [c, f] : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(io::step_read::is_band(a.builder.solid, f), c.band);
    EXPECT_EQ(io::step_read::is_tube_band(a.builder.solid, f), c.tube);
  }
}

TEST(StepPeriodicFaces, LoopCentreOfAPatchAcrossTheSeam) {
  // A patch of the unit cylinder from angle 3.0 to 3.4 (across ±π) and height 0 to 1, counter-clockwise in (u, v).
  Assembly a;
  const Coedge bottom = arc(a, at_height(0), 1, 3.0, 3.4);
  const Coedge right = line(a, {std::cos(3.4), std::sin(3.4), 0}, {std::cos(3.4), std::sin(3.4), 1});
  Coedge top = arc(a, at_height(1), 1, 3.0, 3.4);
  top.fwd = !top.fwd;
  Coedge left = line(a, {std::cos(3.0), std::sin(3.0), 0}, {std::cos(3.0), std::sin(3.0), 1});
  left.fwd = !left.fwd;
  const Loop loop{bottom, right, top, left};
  const topo::Face f = face(Surface::Cylinder{Frame{}, 1}, {loop});
  const math::Vec2 c = io::step_read::loop_center(a.builder.solid, f, loop, 1e-3);
  EXPECT_NEAR(std::remainder(c.x - 3.2, 2 * PI), 0.0, 1e-9);
  EXPECT_NEAR(c.y, 0.5, 1e-9);
  // A loop with nothing to sample keeps the face's centre.
  topo::Face centred = f;
  centred.uv_center = {0.25, 0.75};
  const math::Vec2 none = io::step_read::loop_center(a.builder.solid, centred, {}, 1e-3);
  EXPECT_EQ(none.x, 0.25);
  EXPECT_EQ(none.y, 0.75);
}

TEST(StepPeriodicFaces, FaceEdges) {
  struct Case {
    std::vector<Loop> loops;
    std::optional<std::size_t> skip;
    std::vector<std::size_t> edges;
  };
  const std::vector<Case> cases{
      {{{{3, true}, {1, true}, {3, false}}}, 1, {3}},
      {{{{3, true}, {1, true}, {3, false}}}, std::nullopt, {1, 3}},
      {{{{5, true}, {2, false}}, {{2, true}, {0, true}}}, 9, {0, 2, 5}},
      {{}, std::nullopt, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(io::step_read::face_edges(c.loops, c.skip), c.edges);
}

// A square loop in the z = 0 plane, counter-clockwise about +z unless turned.
Loop square(Assembly& a, double x0, double y0, double side, bool ccw = true) {
  const Vec3 p[4] = {{x0, y0, 0}, {x0 + side, y0, 0}, {x0 + side, y0 + side, 0}, {x0, y0 + side, 0}};
  Loop l;
  for (int i = 0; i < 4; ++i) l.push_back(line(a, p[i], p[(i + 1) % 4]));
  if (!ccw) {
    std::reverse(l.begin(), l.end());
    for (auto& ce : l) ce.fwd = !ce.fwd;
  }
  return l;
}

TEST(StepPeriodicFaces, OrderLoopsPutsTheOuterLoopFirst) {
  Assembly a;
  const Loop outer = square(a, 0, 0, 10), hole = square(a, 4, 4, 2, false), apart = square(a, 20, 0, 3);
  const topo::Face f = face(Surface::Plane{Frame{}}, {});
  EXPECT_EQ(io::step_read::order_loops(a, f, {hole, outer}), (std::vector<Loop>{outer, hole}));
  EXPECT_EQ(io::step_read::order_loops(a, f, {outer, hole}), (std::vector<Loop>{outer, hole}));
  // Two outer loops would make two faces: the loops stay as given.
  EXPECT_EQ(io::step_read::order_loops(a, f, {apart, outer}), (std::vector<Loop>{apart, outer}));
  // The box the tolerance comes from grew with every vertex.
  EXPECT_EQ(a.box, math::BBox::of_points(a.builder.solid.vertices));
}

}  // namespace
