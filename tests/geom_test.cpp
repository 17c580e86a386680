// The mesh toolkit: contours, triangulation with holes, prisms, walls pierced by bores and their linings.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "base/panic.hpp"
#include "tarnel_fe/model/geom.hpp"

namespace {

using namespace tarnel_fe::model::geom;

// Signed area, positive when the corners run counter-clockwise: (0, 0), (4, 0), (0, 3) gives 0.5 ×
// (4 × 3 − 0 × 0) = 6, and swapping two corners gives −6. Callers rely on the sign to catch a
// flipped triangle.
double tri_area_2d(const std::vector<P2>& p, const Tri& t) {
  const P2 a = p[t[0]], b = p[t[1]], c = p[t[2]];
  // Widening the first operand of each difference makes the subtraction itself run in double, not
  // just its result.
  return 0.5 * ((static_cast<double>(b[0]) - a[0]) * (static_cast<double>(c[1]) - a[1]) -
                (static_cast<double>(b[1]) - a[1]) * (static_cast<double>(c[0]) - a[0]));
}

std::vector<P2> square_pts(float x, float y, float side, bool ccw) {
  std::vector<P2> p{{x, y}, {x + side, y}, {x + side, y + side}, {x, y + side}};
  // Swapping the second and fourth points turns the winding round while the list still starts at
  // (x, y).
  if (!ccw) std::swap(p[1], p[3]);
  return p;
}

// The triangles of the outline and holes as points of one list.
std::vector<P2> joined(const std::vector<P2>& outline, const std::vector<std::vector<P2>>& holes) {
  // A Tri indexes this list: outline first, then each hole in the order given. The order has to
  // match the one passed to triangulate, or the indices name other points.
  std::vector<P2> all = outline;
  for (const auto& h : holes) all.insert(all.end(), h.begin(), h.end());
  return all;
}

std::vector<Tri> triangulate(const std::vector<P2>& outline, const std::vector<std::vector<P2>>& holes) {
  // The spans only view the vectors in `holes`, which must stay alive and unresized until the call
  // returns.
  const std::vector<std::span<const P2>> spans(holes.begin(), holes.end());
  return triangulate_holes(outline, spans);
}

TEST(GeomContour, CircleHasRoundEightRPointsWithin32To64) {
  // Eight points per unit of radius, held to 32…64: 8 × 6 = 48 stands, 8 × 3 = 24 is raised to 32,
  // 8 × 10 = 80 is cut to 64. 8 × 5.06 = 40.48 must give 40, which rules out rounding up. For 1e30
  // and infinity the limit has to apply before any conversion to an integer, which would be
  // undefined.
  const struct {
    float radius;
    std::size_t points;
  } cases[] = {{3, 32}, {6, 48},  {10, 64},    {5.06f, 40},
               {0, 32}, {-4, 32}, {1e30f, 64}, {std::numeric_limits<float>::infinity(), 64}};
  for (const auto& c : cases) {
    const Contour k = Contour::circle({1, 2}, c.radius);
    EXPECT_EQ(k.points.size(), c.points) << c.radius;
    // The whole circle counts as one face, so every segment carries id 0.
    EXPECT_EQ(k.edge_ids, std::vector<std::uint32_t>(c.points, 0)) << c.radius;
  }
  const Contour k = Contour::circle({1, 2}, 6);
  // The first point lies at angle zero: 1 + 6 = 7.
  EXPECT_FLOAT_EQ(k.points[0][0], 7);
  EXPECT_FLOAT_EQ(k.points[0][1], 2);
  // Counter-clockwise: the second point lies above +x.
  EXPECT_GT(k.points[1][1], 2);
  for (const P2& p : k.points) EXPECT_NEAR(std::hypot(p[0] - 1, p[1] - 2), 6, 1e-5);
}

TEST(GeomContour, RightAngleFilletIsTwelveSegmentsAndRadiusZeroStaysSharp) {
  // The third component of each corner is its fillet radius, not a height.
  const P3 corners[] = {{0, 0, 2}, {10, 0, 0}, {10, 10, 2}, {0, 10, 2}};
  const Contour c = Contour::filleted(corners);
  // Three rounded corners of 13 points and one sharp corner.
  ASSERT_EQ(c.points.size(), 3 * 13 + 1);
  ASSERT_EQ(c.edge_ids.size(), c.points.size());
  // Corner (0, 0): tangent points (0, 2) and (2, 0), centre (2, 2).
  EXPECT_NEAR(c.points[0][0], 0, 1e-5);
  // The arc begins on the side arriving from (0, 10) and ends on the side leaving for (10, 0). At
  // a right angle the tangent length equals the radius, hence 2.
  EXPECT_NEAR(c.points[0][1], 2, 1e-5);
  EXPECT_NEAR(c.points[12][0], 2, 1e-5);
  EXPECT_NEAR(c.points[12][1], 0, 1e-5);
  for (int i = 0; i <= 12; ++i) EXPECT_NEAR(std::hypot(c.points[i][0] - 2, c.points[i][1] - 2), 2, 1e-5) << i;
  // The arc is face 0, the straight edge after it face 1; the sharp corner takes the next id alone.
  for (int i = 0; i < 12; ++i) EXPECT_EQ(c.edge_ids[i], 0u) << i;
  // An id belongs to the segment that starts at its point, so point 12, the end of the arc,
  // already carries the id of the straight edge.
  EXPECT_EQ(c.edge_ids[12], 1u);
  EXPECT_EQ(c.points[13], (P2{10, 0}));
  EXPECT_EQ(c.edge_ids[13], 2u);
  EXPECT_EQ(c.edge_ids[14], 3u);
  // Ids run 0 and 1 for the first corner, 2 for the sharp one, 3 and 4, then 5 and 6. The last
  // point's segment closes the ring back to point 0.
  EXPECT_EQ(c.edge_ids.back(), 6u);
}

TEST(GeomContour, FilletWiderThanHalfASideKeepsTangentsAt49Point9Percent) {
  // Radius 100 would need tangents of 100 on sides of 10. The cap makes them 0.499 × 10 = 4.99,
  // leaving 10 − 2 × 4.99 = 0.02 between neighbouring arcs.
  const P3 corners[] = {{0, 0, 100}, {10, 0, 100}, {10, 10, 100}, {0, 10, 100}};
  const Contour c = Contour::filleted(corners);
  ASSERT_EQ(c.points.size(), 4 * 13);
  for (int k = 0; k < 4; ++k) {
    const P3 corner = corners[k];
    // Each corner owns 13 consecutive points, so corner k's arc spans 13k to 13k + 12.
    const P2 first = c.points[13 * k], last = c.points[13 * k + 12];
    EXPECT_NEAR(std::hypot(first[0] - corner[0], first[1] - corner[1]), 4.99, 1e-4) << k;
    EXPECT_NEAR(std::hypot(last[0] - corner[0], last[1] - corner[1]), 4.99, 1e-4) << k;
    // Two arcs never meet: 0.2 % of the side lies between them.
    const P2 next = c.points[(13 * k + 13) % c.points.size()];
    EXPECT_NEAR(std::hypot(next[0] - last[0], next[1] - last[1]), 0.02, 1e-4) << k;
  }
}

TEST(GeomContour, FilletMergesPointsCloserThanATenThousandth) {
  // Tangent lengths of exactly half a side would meet: the 49.9 % cap keeps them apart, while a short
  // edge between two sharp corners collapses into one point.
  const P3 corners[] = {{0, 0, 0}, {10, 0, 0}, {10, 0.00005f, 0}, {10, 10, 0}, {0, 10, 0}};
  const Contour c = Contour::filleted(corners);
  ASSERT_EQ(c.points.size(), 4u);
  // Of the two merged points the later one survives, unmoved.
  EXPECT_EQ(c.points[1], (P2{10, 0.00005f}));
  // Id 1 belonged to the collapsed edge and goes with it; the later ids keep their numbers instead
  // of closing the gap.
  EXPECT_EQ(c.edge_ids, (std::vector<std::uint32_t>{0, 2, 3, 4}));
}

TEST(GeomContour, FilletOfNaNOrInfiniteCornersEnds) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const std::vector<std::vector<P3>> cases{{{0, 0, 2}, {nan, 0, 2}, {10, 10, 2}},
                                           {{0, 0, nan}, {10, 0, 2}, {10, 10, inf}},
                                           {{0, 0, 2}, {inf, 0, 2}, {10, 10, 2}, {0, 10, 2}},
                                           {{1, 1, 3}},
                                           {}};
  for (const auto& corners : cases) {
    const Contour c = Contour::filleted(corners);
    // At most 25 points a corner: a half-turn in 24 segments.
    EXPECT_LE(c.points.size(), 25 * corners.size());
    // Only the size limits and matching lengths are asked for, not coordinates. With no corners
    // the limit is 25 × 0, so that contour must be empty.
    EXPECT_EQ(c.edge_ids.size(), c.points.size());
  }
}

TEST(GeomContour, ReversingKeepsEachIdWithItsSegment) {
  const P3 corners[] = {{0, 0, 0}, {20, 0, 3}, {20, 10, 0}, {8, 14, 2}, {0, 10, 1}};
  const Contour c = Contour::filleted(corners);
  // The corners run counter-clockwise, so asking for the other winding really reverses the ring.
  const Contour r = c.oriented(false);
  ASSERT_EQ(r.points.size(), c.points.size());
  const std::size_t n = c.points.size();
  for (std::size_t j = 0; j < n; ++j) {
    // Segment r[j] → r[j+1] is the old segment r[j+1] → r[j].
    const P2 from = r.points[(j + 1) % n], to = r.points[j];
    // The search compares coordinates exactly, so reversing must copy points untouched. Reaching n
    // means the segment does not exist in the old contour.
    std::size_t i = 0;
    while (i < n && !(c.points[i] == from && c.points[(i + 1) % n] == to)) ++i;
    ASSERT_LT(i, n) << j;
    // Reversing both lists alike would shift the ids by one. With n = 4, a new first segment from
    // old point 3 to old point 2 is old segment 2, while a reversed id list would start with the
    // id of segment 3.
    EXPECT_EQ(r.edge_ids[j], c.edge_ids[i]) << j;
  }
  EXPECT_EQ(c.oriented(true), c);
  EXPECT_EQ(r.oriented(false), r);
  // Turning twice must restore the original, starting point included.
  EXPECT_EQ(r.oriented(true), c);
}

TEST(GeomContour, OrientingNeedsOneIdPerPoint) {
  Contour c = Contour::circle({0, 0}, 3);
  // Radius 3 gives 32 points, so 31 and 33 miss by one either way and 0 is a list never filled.
  for (const std::size_t ids : {0u, 31u, 33u}) {
    Contour bad = c;
    bad.edge_ids.assign(ids, 0);
    EXPECT_THROW((void)bad.oriented(false), base::InternalError) << ids;
    // The circle already has this winding and nothing needs turning, yet the count is still
    // checked.
    EXPECT_THROW((void)bad.oriented(true), base::InternalError) << ids;
  }
}

TEST(GeomTriangulate, SquareWithSquareHoleIsEightTrianglesCoveringTheRing) {
  const auto outline = square_pts(0, 0, 10, true);
  const std::vector<std::vector<P2>> holes{square_pts(3, 3, 4, false)};
  const auto tris = triangulate(outline, holes);
  // Joining a hole to the outline repeats two points, so 4 + 4 + 2 = 10 ring points give 10 − 2 =
  // 8 triangles.
  ASSERT_EQ(tris.size(), 8u);
  const auto all = joined(outline, holes);
  double area = 0;
  for (const Tri& t : tris) {
    // Checked one by one because in the sum a flipped triangle could cancel out an overlap.
    EXPECT_GT(tri_area_2d(all, t), 0);
    area += tri_area_2d(all, t);
  }
  EXPECT_DOUBLE_EQ(area, 100 - 16);
}

TEST(GeomTriangulate, HoleNoEdgeCrossesToItsRightIsLeftOut) {
  const auto outline = square_pts(0, 0, 10, true);
  // Beyond the outline's right side: the ray from its rightmost point meets nothing.
  const std::vector<std::vector<P2>> holes{square_pts(20, 3, 4, false), square_pts(3, 3, 4, false)};
  const auto tris = triangulate(outline, holes);
  // Only the second hole counts: 4 + 4 + 2 − 2 = 8.
  EXPECT_EQ(tris.size(), 8u);
  // The dropped hole still occupies indices 4 to 7, and the kept one stays at 8 to 11. Skipping a
  // hole must not renumber those after it.
  for (const Tri& t : tris)
    for (const auto i : t) EXPECT_TRUE(i < 4 || i >= 8) << i;
}

TEST(GeomTriangulate, DegenerateOutlinesEnd) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* what;
    std::vector<P2> outline;
    std::vector<std::vector<P2>> holes;
  } cases[] = {
      {"all in a line", {{0, 0}, {1, 0}, {2, 0}, {3, 0}, {4, 0}, {5, 0}}, {}},
      {"a NaN point", {{0, 0}, {10, 0}, {nan, 5}, {10, 10}, {0, 10}}, {}},
      {"all NaN", {{nan, nan}, {nan, nan}, {nan, nan}, {nan, nan}}, {}},
      {"a NaN in a hole", square_pts(0, 0, 10, true), {{{3, 3}, {3, 7}, {nan, 7}, {7, 3}}}},
      {"one point again and again", {{1, 1}, {1, 1}, {1, 1}, {1, 1}, {1, 1}}, {}},
      {"two points", {{0, 0}, {1, 0}}, {}},
  };
  for (const auto& c : cases) {
    std::size_t ring = c.outline.size();
    // Each hole can add its own points plus the two repeated where it is joined to the ring.
    for (const auto& h : c.holes) ring += h.size() + 2;
    const auto tris = triangulate(c.outline, c.holes);
    // The sizes are unsigned, so `ring - 2` would wrap to a huge limit for fewer than two points.
    // Fewer triangles than the limit are accepted, since degenerate input has no single right
    // answer.
    EXPECT_LE(tris.size(), ring < 2 ? 0 : ring - 2) << c.what;
    for (const Tri& t : tris)
      for (const auto i : t) EXPECT_LT(i, joined(c.outline, c.holes).size()) << c.what;
  }
}

TEST(GeomMesh, PushWindsAlongTheNormalAndChecksIndices) {
  Mesh3 m;
  const P3 pts[] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const Tri tri[] = {{0, 1, 2}};
  // The points run counter-clockwise seen from +z, so a normal along −z makes push swap two
  // indices: {0, 1, 2} becomes {0, 2, 1}.
  m.push(pts, tri, 7, {0, 0, -1});
  m.push(pts, tri, 8, {0, 0, 1});
  EXPECT_EQ(m.triangles, (std::vector<Tri>{{0, 2, 1}, {3, 4, 5}}));
  EXPECT_EQ(m.face_ids, (std::vector<std::uint32_t>{7, 8}));
  // push records the id it is handed but leaves the face count alone.
  EXPECT_EQ(m.faces, 0u);
  // With three points, 3 is the first index out of range.
  const Tri bad[] = {{0, 1, 3}};
  EXPECT_THROW(m.push(pts, bad, 0, {0, 0, 1}), base::InternalError);
  EXPECT_THROW(m.add_face(pts, bad), base::InternalError);
  // Still the two good pushes of three points each: the indices are checked before anything is
  // stored.
  EXPECT_EQ(m.positions.size(), 6u);
}

TEST(GeomMesh, AppendRenumbersVerticesAndFaces) {
  const P2 tri[] = {{0, 0}, {4, 0}, {0, 3}};
  Mesh3 a = extrude(tri, 0, 1);
  const Mesh3 b = extrude(tri, 5, 1);
  // Taken before the append, because this old vertex count is the offset added to every index of
  // b.
  const std::size_t n = a.positions.size();
  a.append(b);
  EXPECT_EQ(a.faces, 10u);
  EXPECT_EQ(a.positions.size(), 2 * n);
  EXPECT_EQ(a.edges.size(), 18u);
  // Both prisms have equally many triangles, so b's count is also the position of its first
  // triangle in a.
  EXPECT_EQ(a.triangles[b.triangles.size()],
            (Tri{b.triangles[0][0] + static_cast<std::uint32_t>(n), b.triangles[0][1] + static_cast<std::uint32_t>(n),
                 b.triangles[0][2] + static_cast<std::uint32_t>(n)}));
  EXPECT_EQ(a.face_ids.back(), b.face_ids.back() + 5);
}

TEST(GeomExtrude, TriangleIsFiveFacesAndNineEdges) {
  // Either winding gives the same prism.
  for (const bool ccw : {true, false}) {
    std::vector<P2> tri{{0, 0}, {4, 0}, {0, 3}};
    if (!ccw) std::swap(tri[1], tri[2]);
    const Mesh3 m = extrude(tri, 2, 5);
    EXPECT_EQ(m.faces, 5u);
    // One triangle for each cap and two for each of the three sides.
    EXPECT_EQ(m.triangles.size(), 8u);
    EXPECT_EQ(m.edges.size(), 9u);
    // The top faces up.
    const P3 a = m.positions[m.triangles[0][0]], b = m.positions[m.triangles[0][1]], c = m.positions[m.triangles[0][2]];
    // The top cap comes first in the mesh, at base 2 plus height 5.
    EXPECT_EQ(a[2], 7);
    EXPECT_GT((b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]), 0);
  }
}

TEST(GeomExtrude, VerticalEdgesOnlyAtCornersSharperThanThirtyDegrees) {
  // A 16-gon turns 22.5 degrees at each corner, a 10-gon 36.
  for (const auto& [sides_n, vertical] : {std::pair{16u, 0u}, std::pair{10u, 10u}, std::pair{4u, 4u}}) {
    std::vector<P2> p;
    for (unsigned i = 0; i < sides_n; ++i) {
      const double a = 2 * M_PI * i / sides_n;
      p.push_back({static_cast<float>(10 * std::cos(a)), static_cast<float>(10 * std::sin(a))});
    }
    const Mesh3 m = extrude(p, 0, 1);
    // Top and bottom outlines give two edges a side: 32 for the 16-gon, and 20 + 10 = 30 for the
    // 10-gon.
    EXPECT_EQ(m.edges.size(), 2 * sides_n + vertical) << sides_n;
    // Each side stays a face of its own even where no vertical edge is drawn between neighbours.
    EXPECT_EQ(m.faces, sides_n + 2) << sides_n;
  }
}

// A 40 × 20 bar, 20 high, with one bore across it along y at x = 20, z = 10.
struct BarBore {
  const char* what;
  BoreSpec bore;
  // Walls the bore opens, each adding one ring of points to the mesh.
  std::size_t hits;
  std::size_t lining_faces;
};

BoreSpec across(float radius, float tilt_degrees = 0) {
  BoreSpec b;
  const float t = tilt_degrees * static_cast<float>(M_PI) / 180;
  b.origin = {20, 10, 10};
  // The tilt turns the axis from +y towards +x and keeps it level, so the bore stays at z = 10.
  b.axis = {std::sin(t), std::cos(t), 0};
  b.radius = radius;
  return b;
}

BoreSpec headed(float radius, float head_radius) {
  BoreSpec b = across(radius);
  b.has_head = true;
  b.head_radius = head_radius;
  // Points out of the bar at the headed end, here the wall at y = 0.
  b.head_dir = {0, -1, 0};
  return b;
}

BoreSpec moved(BoreSpec b, P3 origin) {
  b.origin = origin;
  return b;
}

TEST(GeomSolid, BoresPierceSquareWallsAndAreLinedBetweenTheFirstAndLast) {
  const P3 corners[] = {{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}};
  const Contour bar = Contour::filleted(corners);
  // A wall is opened only when the bore meets it nearly square and the ring fits inside it. The
  // last three miss by a little: 18 + 3 = 21 is above 20, 2.5 − 3 = −0.5 is below 0, and 38 + 3 =
  // 41 is past 40. Such a bore leaves the walls whole and gets no lining.
  const BarBore cases[] = {
      {"straight", across(3), 2, 1},
      {"2 degrees off the normal", across(3, 2), 2, 1},
      {"5 degrees off the normal", across(3, 5), 0, 0},
      {"headed", headed(3, 5), 2, 2},
      {"head no wider than the bore", headed(3, 3), 2, 1},
      {"cuts the top edge", moved(across(3), {20, 10, 18}), 0, 0},
      {"cuts the bottom edge", moved(across(3), {20, 10, 2.5f}), 0, 0},
      {"cuts a side end", moved(across(3), {38, 10, 10}), 0, 0},
  };
  for (const auto& c : cases) {
    const BoreSpec spec[] = {c.bore};
    const Mesh3 m = solid(bar, {}, Frame{}, spec, 20);
    // Two caps, four walls, the lining.
    EXPECT_EQ(m.faces, 6 + c.lining_faces) << c.what;
    // Radius 3 gives rings of 32 points; each lining face is 32 quads of four vertices.
    EXPECT_EQ(m.positions.size(), 8 + 16 + c.hits * 32 + c.lining_faces * 4 * 32) << c.what;
  }
}

// Distance of a point from the bore's axis, the line x = 20, z = 10.
float off_axis(P3 p) { return std::hypot(p[0] - 20, p[2] - 10); }

TEST(GeomSolid, HeadedBoreIsACountersinkConeThenTheStraightBore) {
  const P3 corners[] = {{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}};
  const BoreSpec spec[] = {headed(3, 5)};
  const Mesh3 m = solid(Contour::filleted(corners), {}, Frame{}, spec, 20);
  ASSERT_EQ(m.faces, 8u);
  // Faces 6 and 7: the cone from radius 5 at y = 0 to radius 3 at y = 2, then radius 3 to y = 20.
  float cone_lo = 1e9f, cone_hi = 0, straight_lo = 1e9f, straight_hi = 0, cone_y = 0;
  for (std::size_t t = 0; t < m.triangles.size(); ++t) {
    // Faces 0 to 5 are the caps and walls; the linings follow them.
    if (m.face_ids[t] < 6) continue;
    for (const auto i : m.triangles[t]) {
      const float r = off_axis(m.positions[i]);
      if (m.face_ids[t] == 6) {
        cone_lo = std::min(cone_lo, r), cone_hi = std::max(cone_hi, r);
        cone_y = std::max(cone_y, m.positions[i][1]);
      } else {
        straight_lo = std::min(straight_lo, r), straight_hi = std::max(straight_hi, r);
      }
    }
    // Facing the axis: the normal points from the triangle towards the line.
    const P3 a = m.positions[m.triangles[t][0]], b = m.positions[m.triangles[t][1]], c = m.positions[m.triangles[t][2]];
    const P3 u{b[0] - a[0], b[1] - a[1], b[2] - a[2]}, v{c[0] - a[0], c[1] - a[1], c[2] - a[2]};
    const P3 n{u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    // The y term is left out because the axis runs along y. A negative product with the vector
    // from axis to corner means the normal points into the bore, which is outwards for the solid.
    EXPECT_LT(n[0] * (a[0] - 20) + n[2] * (a[2] - 10), 0) << t;
  }
  EXPECT_NEAR(cone_lo, 3, 1e-4);
  EXPECT_NEAR(cone_hi, 5, 1e-4);
  EXPECT_NEAR(cone_y, 2, 1e-4);
  EXPECT_NEAR(straight_lo, 3, 1e-4);
  EXPECT_NEAR(straight_hi, 3, 1e-4);
}

TEST(GeomSolid, BorePiercingOneWallIsNotLined) {
  // The far wall runs from x = 30 back to 10: a bore at x = 35 misses it.
  const P3 corners[] = {{0, 0, 0}, {40, 0, 0}, {30, 20, 0}, {10, 20, 0}};
  // The bore opens the wall at y = 0, where 32 to 38 fits within 0 to 40. It also meets the
  // slanted side at (35, 10), but about 63 degrees off that wall's normal, so no second ring is
  // cut.
  const BoreSpec spec[] = {moved(across(3), {35, 10, 10})};
  const Mesh3 m = solid(Contour::filleted(corners), {}, Frame{}, spec, 20);
  EXPECT_EQ(m.faces, 6u);
  // One ring of 32 and no lining quads: a lining needs a second opening to run to.
  EXPECT_EQ(m.positions.size(), 8u + 16 + 32);
}

TEST(GeomBore, SegmentsFromRadiusWithNaNAsThirtyTwo) {
  const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
  const struct {
    float radius;
    std::uint32_t segments;
  } cases[] = {{3, 32}, {5, 40}, {7.9f, 63}, {8, 64}, {1e30f, 64}, {inf, 64}, {nan, 32}, {-inf, 32}, {-2, 32}};
  // NaN fails every ordered comparison, so limits alone cannot be relied on to turn it into 32.
  for (const auto& c : cases) {
    BoreSpec spec = across(c.radius);
    EXPECT_EQ(Bore::in_frame(spec, Frame{}).segments, c.segments) << c.radius;
  }
  // A NaN radius still gives a closed count of vertices and ends.
  const P3 corners[] = {{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}};
  const BoreSpec spec[] = {across(nan)};
  const Mesh3 m = solid(Contour::filleted(corners), {}, Frame{}, spec, 20);
  // Just a lower limit, since whether a NaN bore opens a wall is left undecided; the indices must
  // be valid either way.
  EXPECT_GE(m.faces, 6u);
  for (const Tri& t : m.triangles)
    for (const auto i : t) EXPECT_LT(i, m.positions.size());
}

TEST(GeomBore, InFrameAndRingMapBackToModelCoordinates) {
  // A frame standing up: contour x along model y, contour y along model z, its normal along model x.
  const Frame frame{{100, 50, 7}, {0, 1, 0}, {0, 0, 1}};
  BoreSpec spec;
  spec.origin = {103, 52, 11};
  spec.axis = {0, 0, 2};
  spec.radius = 4;
  const Bore b = Bore::in_frame(spec, frame);
  // The offset from the frame's origin is (3, 2, 4). Its y becomes contour x, its z contour y, and
  // its x the distance along the normal: (2, 4, 3).
  EXPECT_EQ(b.origin, (P3{2, 4, 3}));
  // The axis of length 2 comes back as a unit vector.
  EXPECT_EQ(b.axis, (P3{0, 1, 0}));
  const auto ring = b.ring(frame, 1.5f, 4);
  ASSERT_EQ(ring.size(), 32u);
  for (const P3& p : ring) {
    // 1.5 is a distance along the unit axis from the bore's origin: 11 + 1.5 = 12.5. With the axis
    // left at length 2 it would be 14.
    EXPECT_NEAR(p[2], 12.5, 1e-5);
    EXPECT_NEAR(std::hypot(p[0] - 103, p[1] - 52), 4, 1e-5);
  }
}

}  // namespace
