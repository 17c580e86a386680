// Body model: kinds, edge uses, edge splitting, edge queries, normals, copies, shells, lumps, compaction
// and checked indices.
#include <gtest/gtest.h>

#include <numbers>
#include <set>

#include "base/panic.hpp"
#include "cadkernel/tolerance.hpp"
#include "support/hand_built.hpp"
#include "support/numbers.hpp"

namespace {

using namespace cadkernel::support;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Frame;
using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using cadkernel::topo::Coedge;
using cadkernel::topo::Edge;
using cadkernel::topo::Face;
using cadkernel::topo::Solid;
using cadkernel::topo::BodyKind;
using cadkernel::topo::EdgeUse;

using cadkernel::support::expect_near;

// Built on the first call and then shared by const reference, so a test that changes the cube
// takes its own copy first, as in Solid s = unit_cube().
const Solid& unit_cube() {
  static const Solid s = hand_box({0, 0, 0}, {1, 1, 1});
  return s;
}

// Two vertices on the x axis, one line edge [0, 10], used forward by face 0 and backward by face 1.
Solid one_edge_two_faces() {
  Solid s;
  s.vertices = {{0, 0, 0}, {10, 0, 0}};
  // The vertex list has to be filled before this call, which is given the solid and two indices
  // into that list.
  s.edges.push_back(line_edge(s, 0, 1));
  s.faces.push_back(plane_face({}, {{{0, true}}}));
  s.faces.push_back(plane_face({}, {{{0, false}}}));
  return s;
}

// The kind follows from faces and edge uses: edges without faces make a wire, and taking one face
// off the cube leaves four edges with a single use, which makes a sheet. More than two uses of an
// edge still count as a solid.
TEST(Solid, Kind) {
  Solid wire;
  wire.vertices = {{0, 0, 0}, {1, 0, 0}};
  wire.edges.push_back(line_edge(wire, 0, 1));
  Solid sheet = unit_cube();
  sheet.faces.pop_back();
  // With the extra face below, edge 0 has two forward uses and one backward.
  Solid three_uses = one_edge_two_faces();
  three_uses.faces.push_back(plane_face({}, {{{0, true}}}));
  const struct {
    const char* name;
    Solid body;
    BodyKind kind;
  } cases[] = {
      {"empty", Solid{}, BodyKind::Empty},
      {"wire", wire, BodyKind::Wire},
      {"cube", unit_cube(), BodyKind::Solid},
      {"cube without a face", sheet, BodyKind::Sheet},
      {"edge used three times", three_uses, BodyKind::Solid},
  };
  for (const auto& c : cases) EXPECT_EQ(c.body.kind(), c.kind) << c.name;
}

// The result has one entry per edge, and each entry lists the faces that use the edge with their
// direction.
TEST(Solid, EdgeFacesOfACubeUseEveryEdgeOnceEachWay) {
  const auto uses = unit_cube().edge_faces();
  ASSERT_EQ(uses.size(), 12u);
  for (const auto& u : uses) {
    ASSERT_EQ(u.size(), 2u);
    // The strict comparison checks ascending face order and also rules out one face using the same
    // edge twice.
    EXPECT_LT(u[0].face, u[1].face);
    EXPECT_NE(u[0].fwd, u[1].fwd);
  }
}

// Splitting [0, 10] at 4 appends the new vertex as index 2. Edge 0 keeps its index and the part
// [0, 4], while the part [4, 10] becomes edge 1 at the end of the list, so indices held elsewhere
// stay valid.
TEST(Solid, SplitEdgeRewritesBothUses) {
  Solid s = one_edge_two_faces();
  const std::size_t w = s.split_edge(0, 4.0);
  EXPECT_EQ(w, 2u);
  expect_near(s.vertices[w], {4, 0, 0});
  ASSERT_EQ(s.edges.size(), 2u);
  EXPECT_EQ(s.edges[0].t0, 0.0);
  EXPECT_EQ(s.edges[0].t1, 4.0);
  EXPECT_EQ(s.edges[0].v0, 0u);
  EXPECT_EQ(s.edges[0].v1, w);
  EXPECT_EQ(s.edges[1].t0, 4.0);
  EXPECT_EQ(s.edges[1].t1, 10.0);
  EXPECT_EQ(s.edges[1].v0, w);
  EXPECT_EQ(s.edges[1].v1, 1u);
  EXPECT_EQ(s.faces[0].loops[0], (std::vector<Coedge>{{0, true}, {1, true}}));
  // Face 1 walks from x = 10 down to 0, so it meets the new edge before the old one; its two
  // coedges come in the opposite order to those of face 0.
  EXPECT_EQ(s.faces[1].loops[0], (std::vector<Coedge>{{1, false}, {0, false}}));
}

TEST(Solid, SplitEdgeKeepsACubeClosed) {
  Solid s = unit_cube();
  s.split_edge(5, 0.25);
  EXPECT_EQ(s.kind(), BodyKind::Solid);
  for (const auto& u : s.edge_faces()) EXPECT_EQ(u.size(), 2u);
  // Consecutive coedges still meet at a shared vertex.
  for (const auto& f : s.faces) {
    const auto& loop = f.loops[0];
    for (std::size_t k = 0; k < loop.size(); ++k) {
      const auto& a = s.edges[loop[k].edge];
      const auto& b = s.edges[loop[(k + 1) % loop.size()].edge];
      // A forward coedge runs from v0 to v1 and a backward one from v1 to v0, so this compares the
      // end of one coedge with the start of the next. The modulo joins the last coedge to the
      // first.
      EXPECT_EQ(loop[k].fwd ? a.v1 : a.v0, loop[(k + 1) % loop.size()].fwd ? b.v0 : b.v1);
    }
  }
}

// The limit is exclusive: 9.9e-6 from the edge is a hit, 1e-5 is not. It holds past the ends too,
// so x = 10 + 9e-6 still finds the edge.
TEST(Solid, EdgeAtUsesTheSecondTolerance) {
  const Solid s = one_edge_two_faces();
  const struct {
    Vec3 p;
    bool found;
  } cases[] = {
      {{5, 9.9e-6, 0}, true},  {{5, 1e-5, 0}, false},  {{-9.9e-6, 0, 0}, true},
      {{10, 0, 1e-5}, false},  {{10 + 9e-6, 0, 0}, true}, {{3, 0, 0}, true},
  };
  for (const auto& c : cases) EXPECT_EQ(s.edge_at(c.p).has_value(), c.found) << c.p;
  // An empty optional does not compare equal to 0, so this checks both that an edge was found and
  // which one.
  EXPECT_EQ(s.edge_at({5, 0, 0}), 0u);
}

// All three distances are 3-4-5 triangles. The first point projects onto the inside of the edge at
// x = 5; the second lies 3 past the end and 4 to the side; the third lies 3 before the start and 4
// above.
TEST(Solid, EdgeDistanceIsToTheNearestInnerPointOrEnd) {
  const Solid s = one_edge_two_faces();
  const auto& e = s.edges[0];
  EXPECT_DOUBLE_EQ(e.dist({5, 3, 4}), 5.0);
  EXPECT_DOUBLE_EQ(e.dist({13, 4, 0}), 5.0);
  EXPECT_DOUBLE_EQ(e.dist({-3, 0, 4}), 5.0);
}

TEST(Solid, EdgePointsAndBox) {
  const Solid s = one_edge_two_faces();
  const auto pts = s.edge_points(0, 0.1);
  ASSERT_EQ(pts.size(), 2u);
  expect_near(pts[0], {0, 0, 0});
  expect_near(pts[1], {10, 0, 0});
  // h = 0.001 * 10, grown by h + 1e-6.
  const auto b = s.edge_bbox(0);
  const double m = 0.01 + cadkernel::tol::LINEAR;
  // The margin also applies in y and z, where the line has no extent, so the box of a straight
  // edge is not flat.
  expect_near(b.min, {-m, -m, -m}, 1e-15);
  expect_near(b.max, {10 + m, m, m}, 1e-15);
}

TEST(Solid, EdgeBoxOfACircleCoversItsArc) {
  Solid s;
  const Frame f = Frame::new_({1, 2, 3}, {0, 0, 1}, {1, 0, 0});
  // These are the ends of the quarter arc of radius 2 about (1, 2, 3): angle 0 gives (3, 2, 3) and
  // π/2 gives (1, 4, 3).
  s.vertices = {{3, 2, 3}, {1, 4, 3}};
  s.edges.push_back(Edge{Curve(Curve::Circle{f, 2.0}), 0.0, std::numbers::pi / 2, 0, 1});
  const auto b = s.edge_bbox(0);
  for (int i = 0; i <= 100; ++i) {
    const Vec3 p = s.edges[0].curve.eval(std::numbers::pi / 2 * i / 100.0);
    EXPECT_TRUE(p.x >= b.min.x && p.x <= b.max.x && p.y >= b.min.y && p.y <= b.max.y && p.z >= b.min.z &&
                p.z <= b.max.z)
        << p;
  }
  // The smallest x on the arc is 1, reached at its end. The box must go beyond that, but by less
  // than 0.01, so a box around the full circle, which reaches x = -1, would fail.
  EXPECT_LT(b.min.x, 1.0);
  EXPECT_GT(b.min.x, 0.99);
}

TEST(Face, NormalAt) {
  Face plane = plane_face(Frame::new_({0, 0, 2}, {0, 0, 1}, {1, 0, 0}), {});
  expect_near(plane.normal_at({5, 5, 2}), {0, 0, 1});
  plane.reversed = true;
  expect_near(plane.normal_at({5, 5, 2}), {0, 0, -1});

  // On the axis of a cylinder the distance has no gradient: the surface normal at the unwrapped u.
  const Surface cyl(Surface::Cylinder{Frame::new_({0, 0, 0}, {0, 0, 1}, {1, 0, 0}), 2.0});
  Face face{cyl, {}, Vec2{3.0, 0.0}, 0, false};
  const auto [u, v] = cyl.uv({0, 0, 1});
  const Vec2 w = face.unwrapped(u, v);
  // The window is one period wide around the centre's u of 3, open at the lower end and closed at
  // the upper.
  EXPECT_GT(w.x, 3.0 - std::numbers::pi);
  EXPECT_LE(w.x, 3.0 + std::numbers::pi);
  expect_near(face.normal_at({0, 0, 1}), cyl.normal(w.x, w.y));
  face.reversed = true;
  expect_near(face.normal_at({0, 0, 1}), -cyl.normal(w.x, w.y));
  // Off the axis the gradient answers.
  expect_near(face.normal_at({0, 3, 1}), {0, -1, 0});
}

// A torus wraps in both parameters, a cylinder in u alone and a plane in neither. For example, u =
// -π + 0.5 ≈ -2.64 is outside the window (-0.14, 6.14] around 3, so one period is added to give π
// + 0.5 ≈ 3.64. The last case sits exactly on the upper end and stays put.
TEST(Face, UnwrapBringsPeriodicParametersAroundTheCentre) {
  const double pi = std::numbers::pi;
  const Frame f;
  const Face torus{Surface(Surface::Torus{f, 5, 1}), {}, Vec2{3.0, -3.0}, 0, false};
  const Face cylinder{Surface(Surface::Cylinder{f, 1}), {}, Vec2{3.0, -3.0}, 0, false};
  const Face plane{Surface(Surface::Plane{f}), {}, Vec2{3.0, -3.0}, 0, false};
  const struct {
    const Face* face;
    Vec2 in, out;
  } cases[] = {
      {&torus, {-pi + 0.5, pi - 0.5}, {pi + 0.5, -pi - 0.5}},
      {&cylinder, {-pi + 0.5, pi - 0.5}, {pi + 0.5, pi - 0.5}},
      {&plane, {-pi + 0.5, pi - 0.5}, {-pi + 0.5, pi - 0.5}},
      {&cylinder, {3.0 + pi, 7.0}, {3.0 + pi, 7.0}},
  };
  for (const auto& c : cases) {
    const Vec2 w = c.face->unwrapped(c.in.x, c.in.y);
    EXPECT_NEAR(w.x, c.out.x, 1e-12) << c.in;
    EXPECT_NEAR(w.y, c.out.y, 1e-12) << c.in;
  }
}

TEST(Solid, SizeIsTheDiagonalOfTheVertexBox) {
  EXPECT_EQ(Solid{}.size(), 0.0);
  // The sides are 3, 4 and 12, so the diagonal is sqrt(9 + 16 + 144) = 13.
  EXPECT_DOUBLE_EQ(hand_box({1, 1, 1}, {4, 5, 13}).size(), 13.0);
}

TEST(Solid, TransformedMovesVerticesCurvesAndSurfaces) {
  const auto t = cadkernel::math::Transform::rotation({1, 0, 0}, {0, 0, 1}, std::numbers::pi / 2);
  Solid s = unit_cube();
  s.gap = 1e-7;
  const Solid m = s.transformed(t);
  EXPECT_EQ(m.gap, s.gap);
  for (std::size_t i = 0; i < 8; ++i) expect_near(m.vertices[i], t.apply(s.vertices[i]));
  for (const auto& e : m.edges) {
    // Parameter ranges must still fit after the move: a curve left behind, or moved differently
    // from the vertices, would miss them here.
    expect_near(e.curve.eval(e.t0), m.vertices[e.v0]);
    expect_near(e.curve.eval(e.t1), m.vertices[e.v1]);
  }
  for (std::size_t f = 0; f < 6; ++f) {
    EXPECT_EQ(m.faces[f].loops, s.faces[f].loops);
    // Vertex 0 lies on three of the six planes, but a plane has the same normal at every point, so
    // it serves for all faces.
    expect_near(m.faces[f].normal_at(m.vertices[0]), t.apply_dir(s.faces[f].normal_at(s.vertices[0])));
  }
}

// Merging appends without welding: coinciding vertices stay separate, giving 16 rather than 8.
// Indices of the second body are shifted by the counts of the first, 8 for vertices and 12 for
// edges.
TEST(Solid, MergedWithItselfDoublesEveryList) {
  Solid s = unit_cube();
  s.gap = 3e-6;
  Solid other = unit_cube();
  other.gap = 1e-6;
  const Solid m = s.merged(s);
  EXPECT_EQ(m.vertices.size(), 16u);
  EXPECT_EQ(m.edges.size(), 24u);
  EXPECT_EQ(m.faces.size(), 12u);
  EXPECT_EQ(m.gap, 3e-6);
  // Here the larger gap belongs to the argument, so the merged body must take the maximum, not the
  // gap of the body it is called on.
  EXPECT_EQ(other.merged(s).gap, 3e-6);
  EXPECT_EQ(m.edges[12].v0, s.edges[0].v0 + 8);
  EXPECT_EQ(m.faces[6].loops[0][0].edge, s.faces[0].loops[0][0].edge + 12);
}

TEST(Solid, ShellsAndLumpsOfTwoDisjointCubes) {
  const Solid b = hand_box({5, 0, 0}, {6, 2, 1});
  const Solid two = unit_cube().merged(b);
  const auto groups = two.shells();
  ASSERT_EQ(groups.size(), 2u);
  // Sets are compared because the order of faces within a shell is not what is being tested.
  EXPECT_EQ(std::set<std::size_t>(groups[0].begin(), groups[0].end()), (std::set<std::size_t>{0, 1, 2, 3, 4, 5}));
  EXPECT_EQ(std::set<std::size_t>(groups[1].begin(), groups[1].end()), (std::set<std::size_t>{6, 7, 8, 9, 10, 11}));
  EXPECT_EQ(groups[0][0], 0u);

  const auto lumps = two.lumps();
  ASSERT_EQ(lumps.size(), 2u);
  for (const auto& l : lumps) {
    EXPECT_EQ(l.vertices.size(), 8u);
    EXPECT_EQ(l.edges.size(), 12u);
    EXPECT_EQ(l.faces.size(), 6u);
    EXPECT_EQ(l.kind(), BodyKind::Solid);
    // Each lump is a body of its own, so its indices must refer to its own shorter lists and not
    // to those of the merged body.
    EXPECT_TRUE(l.check_indices().has_value());
    for (const auto& e : l.edges) {
      expect_near(e.curve.eval(e.t0), l.vertices[e.v0]);
      expect_near(e.curve.eval(e.t1), l.vertices[e.v1]);
    }
  }
  // Exact comparison works because extraction must carry coordinates over unchanged. It also fixes
  // the order: the second lump is the second box.
  for (const Vec3 v : b.vertices)
    EXPECT_NE(std::find(lumps[1].vertices.begin(), lumps[1].vertices.end(), v), lumps[1].vertices.end()) << v;
}

TEST(Solid, CompactDropsUnusedEdgesAndVertices) {
  Solid wire;
  wire.vertices = {{0, 0, 0}, {1, 0, 0}};
  wire.edges.push_back(line_edge(wire, 0, 1));
  // Only what a face reaches is kept, so a body without faces loses everything.
  wire.compact();
  EXPECT_TRUE(wire.vertices.empty());
  EXPECT_TRUE(wire.edges.empty());

  // A cube with a stray vertex and edge in front: both go, the rest is renumbered by first use.
  Solid s = unit_cube();
  Solid stray;
  stray.vertices = {{9, 9, 9}, {8, 8, 8}};
  stray.edges.push_back(line_edge(stray, 0, 1));
  // The stray body goes first so that the cube's indices start at vertex 2 and edge 1, and
  // compaction has to renumber them.
  Solid m = stray.merged(s);
  m.compact();
  EXPECT_EQ(m.vertices.size(), 8u);
  EXPECT_EQ(m.edges.size(), 12u);
  EXPECT_EQ(m.faces[0].loops[0][0].edge, 0u);
  EXPECT_EQ(m.edges[0].v0, 0u);
  for (const auto& e : m.edges) {
    expect_near(e.curve.eval(e.t0), m.vertices[e.v0]);
    expect_near(e.curve.eval(e.t1), m.vertices[e.v1]);
  }
  EXPECT_EQ(m.kind(), BodyKind::Solid);
}

TEST(Solid, IndicesOutOfRangeNeverCrash) {
  Solid bad_edge = unit_cube();
  bad_edge.faces[2].loops[0][1].edge = 40;
  Solid bad_vertex = unit_cube();
  // The cube has vertices 0 to 7, so 8 is the first index out of range.
  bad_vertex.edges[3].v1 = 8;

  EXPECT_EQ(bad_edge.check_indices().error(),
            cadkernel::Error::invalid_input("face 2: edge 40 out of range"));
  EXPECT_EQ(bad_vertex.check_indices().error(),
            cadkernel::Error::invalid_input("edge 3: vertex 8 out of range"));
  EXPECT_TRUE(unit_cube().check_indices().has_value());

  Solid s = unit_cube();
  // Edges run from 0 to 11 and faces from 0 to 5, so 12 here and 6 below probe the first index
  // past the end.
  EXPECT_THROW(s.split_edge(12, 0.5), base::InternalError);
  EXPECT_THROW((void)s.edge_points(12, 0.1), base::InternalError);
  EXPECT_THROW((void)s.edge_bbox(99), base::InternalError);
  EXPECT_THROW((void)s.face(6), base::InternalError);
  EXPECT_THROW((void)bad_edge.edge_faces(), base::InternalError);
  EXPECT_THROW((void)bad_edge.kind(), base::InternalError);
  EXPECT_THROW((void)bad_edge.shells(), base::InternalError);
  EXPECT_THROW(bad_edge.compact(), base::InternalError);
  EXPECT_THROW(bad_vertex.compact(), base::InternalError);
  // A refused compaction leaves the body as it was.
  EXPECT_EQ(bad_vertex.faces.size(), 6u);
  EXPECT_EQ(bad_vertex.edges.size(), 12u);
  // The bad index is still in place after the refused compaction, so extracting lumps is refused
  // as well.
  EXPECT_THROW((void)bad_vertex.lumps(), base::InternalError);
}

}  // namespace
