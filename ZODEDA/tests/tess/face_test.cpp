// Face meshing stages on analytic surfaces: strip stitching, point insertion, grid lines, and whole faces
// checked against the surface they stand for.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <set>

#include "../surface_fixture.hpp"
#include "cadkernel/tess/assemble.hpp"
#include "cadkernel/tess/earcut.hpp"
#include "cadkernel/tess/face.hpp"
#include "cadkernel/tess/trimesh.hpp"

namespace {

using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using namespace cadkernel::tess;
using namespace cadkernel::tess::face;
using trimesh::TriMesh;

double cross_area(std::span<const Vec2> p, const std::vector<std::size_t>& c, bool* all_ccw) {
  double s = 0;
  *all_ccw = true;
  for (std::size_t i = 0; i < c.size(); i += 3) {
    const double a = (p[c[i + 1]] - p[c[i]]).cross(p[c[i + 2]] - p[c[i]]) / 2;
    if (!(a > 0)) *all_ccw = false;
    s += a;
  }
  return s;
}

double polygon_area(std::span<const Vec2> p) {
  double s = 0;
  for (std::size_t i = 0; i < p.size(); ++i) s += p[i].cross(p[(i + 1) % p.size()]);
  return s / 2;
}

TEST(StripStitch, CoversConvexPolygonsCounterClockwise) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> unit(0, 1);
  for (int trial = 0; trial < 300; ++trial) {
    const std::size_t n = 3 + trial % 40;
    std::vector<double> angles(n);
    for (auto& a : angles) a = unit(rng) * 2 * std::numbers::pi;
    std::sort(angles.begin(), angles.end());
    const double rx = 0.1 + 10 * unit(rng), ry = 0.1 + 10 * unit(rng), tilt = unit(rng) * 3;
    std::vector<Vec2> p;
    for (double a : angles) {
      const Vec2 e{rx * std::cos(a), ry * std::sin(a)};
      p.push_back({e.x * std::cos(tilt) - e.y * std::sin(tilt) + 7, e.x * std::sin(tilt) + e.y * std::cos(tilt) - 3});
    }
    const double area = polygon_area(p);
    bool ccw = false;
    const auto tris = strip_stitch(p, false);
    EXPECT_EQ(tris.size(), 3 * (n - 2)) << trial;
    EXPECT_NEAR(cross_area(p, tris, &ccw), area, 1e-9 * area) << trial;
    EXPECT_TRUE(ccw) << trial;
    // The same loop clockwise on a reversed face.
    std::vector<Vec2> q(p.rbegin(), p.rend());
    const auto rtris = strip_stitch(q, true);
    EXPECT_NEAR(cross_area(q, rtris, &ccw), area, 1e-9 * area) << trial;
    EXPECT_TRUE(ccw) << trial;
  }
  EXPECT_TRUE(strip_stitch({}, false).empty());
  // Two points: every triangle repeats an index.
  const std::vector<Vec2> two{{0, 0}, {1, 1}};
  EXPECT_TRUE(strip_stitch(two, false).empty());
}

TriMesh unit_square() {
  return TriMesh({{0, 0}, {1, 0}, {1, 1}, {0, 1}}, std::vector<std::size_t>{0, 1, 2, 0, 2, 3});
}

double mesh_area(const TriMesh& m) {
  double s = 0;
  for (const auto& t : m.tris) s += (m.points[t[1]] - m.points[t[0]]).cross(m.points[t[2]] - m.points[t[0]]) / 2;
  return s;
}

TEST(PointInsertion, Cases) {
  struct Case {
    const char* name;
    Vec2 q;
    bool inserted;
    std::size_t tris;
  };
  const Case cases[] = {
      {"inside a triangle", {0.7, 0.2}, true, 4},
      {"on the interior diagonal", {0.5, 0.5}, true, 4},
      {"on a boundary side", {0.5, 0.0}, false, 2},
      {"near a corner", {0.9999, 0.0001}, false, 2},
      {"outside", {2, 2}, false, 2},
  };
  for (const auto& c : cases) {
    TriMesh m = unit_square();
    const auto [ok, next] = insert_point(m, c.q, 1);
    EXPECT_EQ(ok, c.inserted) << c.name;
    EXPECT_EQ(m.tris.size(), c.tris) << c.name;
    EXPECT_EQ(m.points.size(), c.inserted ? 5u : 4u) << c.name;
    if (!ok) {
      EXPECT_EQ(next, 1u) << c.name;
    }
    EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0})) << c.name;
    EXPECT_DOUBLE_EQ(mesh_area(m), 1.0) << c.name;
  }
}

TEST(PointInsertion, RandomPointsKeepTheMeshValid) {
  std::mt19937_64 rng(9);
  std::uniform_real_distribution<double> coord(0.01, 0.99);
  TriMesh m = unit_square();
  std::size_t start = 0, inserted = 0;
  for (int i = 0; i < 800; ++i) {
    const auto r = insert_point(m, {coord(rng), coord(rng)}, start);
    start = r.second;
    inserted += r.first;
  }
  EXPECT_GT(inserted, 700u);
  EXPECT_EQ(m.points.size(), 4 + inserted);
  EXPECT_EQ(m.defects(), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_NEAR(mesh_area(m), 1.0, 1e-12);
  // Euler: a triangulated disc with n points, h on the hull, has 2n - h - 2 triangles.
  EXPECT_EQ(m.tris.size(), 2 * m.points.size() - 4 - 2);
}

TEST(GridLines, CleaningDropsMarginsAndNearDuplicates) {
  struct Case {
    std::vector<double> xs;
    std::vector<double> want;
  };
  const Case cases[] = {
      {{0, 0.0005, 0.5, 0.9995, 1}, {0.5}},
      {{0.7, 0.2, 0.2005, 0.4}, {0.2, 0.4, 0.7}},
      {{0.2, 0.201, 0.2015}, {0.2, 0.201}},
      {{}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(clean_grid_lines(c.xs, 0, 1), c.want);
  EXPECT_EQ(clean_grid_lines({10, 12, 19.995}, 10, 10), (std::vector<double>{12}));
}

// Analytic surfaces for the tests.
struct Plane final : SurfaceAccess {
  Vec3 eval(double u, double v) const override { return {u, v, 0}; }
  Vec3 normal(double, double) const override { return {0, 0, 1}; }
};

struct Cylinder final : SurfaceAccess {
  double r;
  explicit Cylinder(double radius) : r(radius) {}
  Vec3 eval(double u, double v) const override { return {r * std::cos(u), r * std::sin(u), v}; }
  Vec3 normal(double u, double) const override { return {std::cos(u), std::sin(u), 0}; }
};

struct Sphere final : SurfaceAccess {
  double r;
  explicit Sphere(double radius) : r(radius) {}
  Vec3 eval(double u, double v) const override { return normal(u, v) * r; }
  Vec3 normal(double u, double v) const override {
    return {std::cos(v) * std::cos(u), std::cos(v) * std::sin(u), std::sin(v)};
  }
};

// A face built from unscaled boundary loops; shared positions are the boundary points themselves.
struct Fixture {
  std::vector<Vec3> shared;
  Boundary boundary;
  std::vector<std::vector<Vec2>> scaled_loops;

  Fixture(const SurfaceAccess& s, const std::vector<std::vector<Vec2>>& loops, double su, double sv) {
    boundary.su = su;
    boundary.sv = sv;
    for (const auto& loop : loops) {
      if (!boundary.points.empty()) boundary.hole_starts.push_back(boundary.points.size());
      scaled_loops.emplace_back();
      for (Vec2 uv : loop) {
        const Vec2 p{uv.x * su, uv.y * sv};
        boundary.points.push_back(p);
        scaled_loops.back().push_back(p);
        boundary.mesh_index.push_back(static_cast<std::uint32_t>(shared.size()));
        shared.push_back(s.eval(uv.x, uv.y));
      }
    }
  }
};

// Points along the sides of a parameter rectangle, counter-clockwise, n per side.
std::vector<Vec2> rectangle(Vec2 lo, Vec2 hi, std::size_t nu, std::size_t nv) {
  std::vector<Vec2> out;
  for (std::size_t i = 0; i < nu; ++i) out.push_back({lo.x + (hi.x - lo.x) * double(i) / double(nu), lo.y});
  for (std::size_t i = 0; i < nv; ++i) out.push_back({hi.x, lo.y + (hi.y - lo.y) * double(i) / double(nv)});
  for (std::size_t i = 0; i < nu; ++i) out.push_back({hi.x - (hi.x - lo.x) * double(i) / double(nu), hi.y});
  for (std::size_t i = 0; i < nv; ++i) out.push_back({lo.x, hi.y - (hi.y - lo.y) * double(i) / double(nv)});
  return out;
}

Vec3 mesh_point(const Fixture& f, const FaceMesh& m, std::uint32_t k) {
  return k < f.shared.size() ? f.shared[k] : m.positions[k - f.shared.size()];
}

// Each directed side once; returns the sides without a reverse (the boundary).
std::set<std::pair<std::uint32_t, std::uint32_t>> open_sides(const FaceMesh& m) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
  for (const auto& t : m.triangles)
    for (int i = 0; i < 3; ++i) ++sides[{t[i], t[(i + 1) % 3]}];
  std::set<std::pair<std::uint32_t, std::uint32_t>> open;
  for (const auto& [s, n] : sides) {
    EXPECT_EQ(n, 1);
    if (!sides.count({s.second, s.first})) open.insert(s);
  }
  return open;
}

TEST(FaceMeshing, PlanarFaceWithHoleUsesBoundaryOnly) {
  const Plane plane;
  const std::vector<Vec2> outer{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, hole{{1, 1}, {1, 2}, {2, 2}, {2, 1}};
  // The ring between the loops, counter-clockwise.
  const std::vector<std::size_t> ring{0, 1, 7, 0, 7, 4, 1, 2, 6, 1, 6, 7, 2, 3, 5, 2, 5, 6, 3, 0, 4, 3, 4, 5};
  for (bool reversed : {false, true}) {
    Fixture f(plane, {outer, hole}, 1, 1);
    const FaceJob job{7, true, reversed, {0.01, 0.3}, 1e-6, f.shared};
    const FaceMesh m = mesh_face(job, f.boundary, ring, plane, nullptr);
    EXPECT_TRUE(m.positions.empty());
    ASSERT_EQ(m.triangles.size(), 8u);
    ASSERT_EQ(m.normals.size(), 8u);
    double area = 0;
    for (std::size_t i = 0; i < m.triangles.size(); ++i) {
      const auto& t = m.triangles[i];
      const Vec3 n = (f.shared[t[1]] - f.shared[t[0]]).cross(f.shared[t[2]] - f.shared[t[0]]);
      EXPECT_GT(n.z * (reversed ? -1 : 1), 0);
      area += n.length() / 2;
      for (const Vec3& cn : m.normals[i]) EXPECT_EQ(cn, (Vec3{0, 0, reversed ? -1.0 : 1.0}));
    }
    EXPECT_EQ(area, 8.0);
  }
}

struct Deviation {
  double chord = 0, angle = 0;
};

// Largest distance of triangle centroids and interior side midpoints from the surface (boundary sides are
// the caller's sampling), and the largest normal turn along a side.
template <class Dist>
Deviation deviation(const Fixture& f, const FaceMesh& m, Dist dist) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
  for (const auto& t : m.triangles)
    for (int k = 0; k < 3; ++k) sides.insert({t[k], t[(k + 1) % 3]});
  Deviation d;
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& t = m.triangles[i];
    const Vec3 a = mesh_point(f, m, t[0]), b = mesh_point(f, m, t[1]), c = mesh_point(f, m, t[2]);
    d.chord = std::max(d.chord, dist((a + b + c) / 3));
    for (int k = 0; k < 3; ++k) {
      const std::uint32_t x = t[k], y = t[(k + 1) % 3];
      if (sides.count({y, x})) d.chord = std::max(d.chord, dist((mesh_point(f, m, x) + mesh_point(f, m, y)) / 2));
      const double dot = std::clamp(m.normals[i][k].dot(m.normals[i][(k + 1) % 3]), -1.0, 1.0);
      d.angle = std::max(d.angle, std::acos(dot));
    }
  }
  return d;
}

// Checks a mesh of a face on the cylinder of radius r about the z axis: every position on the surface, centroids
// and interior side midpoints within the chord, normals turning within the angle, triangles wound about the
// outward normal and every corner normal the surface's (both flipped on a reversed face). Returns its area.
double checked_cylinder_area(const Fixture& f, const FaceMesh& m, double r, TessParams params, bool reversed) {
  for (const Vec3& p : m.positions) EXPECT_NEAR(std::hypot(p.x, p.y), r, 1e-9);
  const auto dev = deviation(f, m, [&](Vec3 p) { return std::fabs(std::hypot(p.x, p.y) - r); });
  EXPECT_LE(dev.chord, params.chord);
  EXPECT_LE(dev.angle, params.angle + 1e-9);
  const double out = reversed ? -1.0 : 1.0;
  double area = 0;
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& t = m.triangles[i];
    const Vec3 a = mesh_point(f, m, t[0]), b = mesh_point(f, m, t[1]), c = mesh_point(f, m, t[2]);
    const Vec3 n = (b - a).cross(c - a);
    area += n.length() / 2;
    EXPECT_GT(n.dot(Vec3{(a + b + c).x, (a + b + c).y, 0}.unit() * out), 0);
    for (int k = 0; k < 3; ++k) {
      const Vec3 p = mesh_point(f, m, t[k]);
      EXPECT_NEAR(m.normals[i][k].dot(Vec3{p.x, p.y, 0}.unit() * out), 1.0, 1e-12);
    }
  }
  return area;
}

TEST(FaceMeshing, CylinderPatchMeetsTolerances) {
  const double r = 10, h = 8;
  const Cylinder cyl(r);
  const TessParams params{0.01, 0.2};
  for (bool reversed : {false, true}) {
    auto loop = rectangle({0, 0}, {std::numbers::pi / 2, h}, 24, 1);
    if (reversed) std::reverse(loop.begin(), loop.end());
    Fixture f(cyl, {loop}, r, 1);
    const auto corners = strip_stitch(f.boundary.points, reversed);
    const FaceJob job{0, false, reversed, params, 1e-6, f.shared};
    const FaceMesh m = mesh_face(job, f.boundary, corners, cyl, nullptr);
    EXPECT_FALSE(m.positions.empty());
    EXPECT_NEAR(checked_cylinder_area(f, m, r, params, reversed), r * std::numbers::pi / 2 * h, 0.01 * r * h);
    // The boundary of the mesh is exactly the input loop, in loop order (a reversed face's loop runs the
    // other way in (u, v), and its triangles are turned over).
    const auto open = open_sides(m);
    EXPECT_EQ(open.size(), loop.size());
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const std::uint32_t a = static_cast<std::uint32_t>(i), b = static_cast<std::uint32_t>((i + 1) % loop.size());
      EXPECT_TRUE(open.count({a, b})) << i;
    }
  }
}

TEST(FaceMeshing, SpherePatchRefinesToChord) {
  const double r = 50;
  const Sphere sphere(r);
  for (double chord : {1.0, 0.05}) {
    const TessParams params{chord, 0.5};
    // Sides sampled to the chord, as the shared edge chains would be.
    const auto n = static_cast<std::size_t>(std::ceil(1.3 / std::sqrt(8 * chord / r))) + 1;
    auto loop = rectangle({0.3, -0.6}, {1.5, 0.7}, n, n);
    const Vec2 mid{0.9, 0.05};
    Fixture f(sphere, {loop}, r * std::cos(mid.y), r);
    const FaceJob job{0, false, false, params, 1e-6, f.shared};
    const FaceMesh m = mesh_face(job, f.boundary, strip_stitch(f.boundary.points, false), sphere, nullptr);
    const auto dev = deviation(f, m, [&](Vec3 p) { return std::fabs(p.length() - r); });
    EXPECT_LE(dev.chord, chord) << chord;
    EXPECT_LE(dev.angle, params.angle + 1e-9) << chord;
    EXPECT_EQ(open_sides(m).size(), loop.size());
  }
}

// A cone about the x axis with its apex at the origin, opening by slope k: its normal is the same all along each
// ruling (v), so that the points about the apex take every normal of the rulings however near they are. At the
// apex itself, where the surface has no tangent plane, the normal given is the axis, as far from every ruling's.
struct Apex final : SurfaceAccess {
  double k;
  explicit Apex(double slope) : k(slope) {}
  Vec3 eval(double u, double v) const override { return {u, k * u * std::cos(v), k * u * std::sin(v)}; }
  Vec3 normal(double u, double v) const override {
    return u == 0 ? Vec3{1, 0, 0} : Vec3{k, -std::cos(v), -std::sin(v)}.unit();
  }
  Vec3 ruling_normal(Vec3 p) const { return normal(1, std::atan2(p.z, p.y)); }
};

// A face of the cone running into its apex (a single boundary point) from an arc a quarter turn round: refinement
// holds the edges at the apex to the chord alone and ends with a few hundred triangles, as on an analytic cone,
// keeping the chord and, away from the apex, the angle; every triangle faces the way the surface does.
TEST(FaceMeshing, AnApexOfManyNormalsIsMeshedToTheChord) {
  const double k = 0.6, length = 2.0, quarter = std::numbers::pi / 2;
  const Apex cone(k);
  const TessParams params{0.01, 0.3};
  for (const std::size_t n : {8u, 24u}) {
    // Apex, then a short way out to the ruling v = 0, along it to the arc at u = length, up the arc, back along
    // the ruling v = quarter and in to the apex: a wide corner there, so that the apex meets the face's inside.
    const Vec2 ends[] = {{0, quarter / 2}, {length / 8, 0}, {length, 0}, {length, quarter}, {length / 8, quarter}};
    std::vector<Vec2> loop;
    for (std::size_t side = 0; side < 5; ++side)
      for (std::size_t i = 0; i < n; ++i)
        loop.push_back(ends[side] + (ends[(side + 1) % 5] - ends[side]) * (double(i) / double(n)));
    Fixture f(cone, {loop}, std::sqrt(1 + k * k), k * length / 2);
    const FaceJob job{0, false, false, params, 1e-6, f.shared};
    const FaceMesh m = mesh_face(job, f.boundary, strip_stitch(f.boundary.points, false), cone, nullptr);
    EXPECT_LT(m.triangles.size(), 2000u) << n;
    EXPECT_EQ(open_sides(m).size(), loop.size()) << n;
    auto on = [&](Vec3 p) { return std::fabs(k * p.x - std::hypot(p.y, p.z)) / std::sqrt(1 + k * k); };
    EXPECT_LE(deviation(f, m, on).chord, params.chord) << n;
    for (std::size_t i = 0; i < m.triangles.size(); ++i) {
      const auto& t = m.triangles[i];
      const Vec3 a = mesh_point(f, m, t[0]), b = mesh_point(f, m, t[1]), c = mesh_point(f, m, t[2]);
      const Vec3 g = (a + b + c) / 3;
      EXPECT_GT((b - a).cross(c - a).dot(cone.ruling_normal(g)), 0) << n << " triangle " << i;
      if (t[0] == 0 || t[1] == 0 || t[2] == 0) continue;
      for (int j = 0; j < 3; ++j)
        EXPECT_LE(std::acos(std::clamp(m.normals[i][j].dot(m.normals[i][(j + 1) % 3]), -1.0, 1.0)), params.angle + 1e-9)
            << n << " triangle " << i;
    }
  }
}

// Refinement that reaches the working point limit says so and never leaves the face coarser than a mesh at a larger
// chord that fits the limit: the face is meshed at the smallest such chord found instead.
TEST(FaceMeshing, PointLimitMeshesAtTheSmallestChordThatFits) {
  const double r = 50;
  const Sphere sphere(r);
  // Sides sampled finely enough for the finest chord below.
  auto loop = rectangle({0.3, -0.6}, {1.5, 0.7}, 48, 48);
  Fixture f(sphere, {loop}, r * std::cos(0.05), r);
  const auto dist = [&](Vec3 p) { return std::fabs(p.length() - r); };
  const auto mesh = [&](double chord, std::size_t limit) {
    FaceJob job{0, false, false, {chord, 0.5}, 1e-6, f.shared};
    job.max_points = limit;
    return mesh_face(job, f.boundary, strip_stitch(f.boundary.points, false), sphere, nullptr);
  };
  const FaceMesh free = mesh(0.01, 0);
  EXPECT_EQ(free.capped_chord, 0.0);
  EXPECT_LE(deviation(f, free, dist).chord, 0.01);
  const std::size_t limit = (free.positions.size() + f.shared.size()) / 3;
  for (const double chord : {0.01, 0.005}) {
    const FaceMesh capped = mesh(chord, limit);
    ASSERT_GT(capped.capped_chord, chord) << chord;
    EXPECT_LE(capped.positions.size() + f.shared.size(), limit) << chord;
    const double dev = deviation(f, capped, dist).chord;
    EXPECT_LE(dev, capped.capped_chord) << chord;
    // Against every larger chord on a ladder whose mesh fits the limit.
    for (double larger = chord * 1.25; larger < 2.0; larger *= 1.25) {
      const FaceMesh m = mesh(larger, limit);
      if (m.capped_chord > 0) continue;
      EXPECT_LE(dev, deviation(f, m, dist).chord) << chord << " against " << larger;
    }
  }
}

// Where no larger chord fits the limit either (the angle, not the chord, asks for the points), the face keeps its
// first mesh, coarse where refinement stopped, and says how far off that mesh lies: it once reported the chord
// asked for a mesh hundreds of times farther off.
TEST(FaceMeshing, PointLimitWithNoChordThatFitsTellsHowFarOffTheMeshLies) {
  const double r = 50;
  const Sphere sphere(r);
  auto loop = rectangle({0.3, -0.6}, {1.5, 0.7}, 48, 48);
  Fixture f(sphere, {loop}, r * std::cos(0.05), r);
  const auto dist = [&](Vec3 p) { return std::fabs(p.length() - r); };
  for (const std::size_t extra : {std::size_t{50}, std::size_t{400}, std::size_t{2000}}) {
    const double chord = 0.01;
    FaceJob job{0, false, false, {chord, 0.01}, 1e-6, f.shared};
    job.max_points = f.boundary.points.size() + extra;
    const FaceMesh m = mesh_face(job, f.boundary, strip_stitch(f.boundary.points, false), sphere, nullptr);
    const double dev = deviation(f, m, dist).chord;
    ASSERT_GT(m.capped_chord, 0.0) << extra;
    EXPECT_GT(dev, 10 * chord) << extra;
    // The reported distance is measured at the surface's points of the parameter centroids and midpoints, the
    // deviation here at the nearest surface points of the centroids and interior midpoints in space.
    EXPECT_GE(m.capped_chord, dev) << extra;
    EXPECT_LE(m.capped_chord, 1.5 * dev) << extra;
  }
}

TEST(FaceMeshing, AreaMismatchFallsBackToStrip) {
  const double r = 10;
  const Cylinder cyl(r);
  auto loop = rectangle({0, 0}, {1, 5}, 8, 2);
  Fixture f(cyl, {loop}, r, 1);
  auto corners = strip_stitch(f.boundary.points, false);
  corners.resize(corners.size() - 3);
  const FaceJob job{3, false, false, {0.01, 0.2}, 1e-6, f.shared};
  const FaceMesh m = mesh_face(job, f.boundary, corners, cyl, nullptr);
  EXPECT_TRUE(m.positions.empty());
  EXPECT_EQ(m.triangles.size(), loop.size() - 2);
}

TEST(FaceMeshing, PoleCopiesNeverShareATriangle) {
  // A cone-like face: the apex appears twice in a row in the polygon with different (u, v).
  const Plane plane;
  std::vector<Vec2> loop{{0, 0}, {1, 0}, {2, 0}, {2, 1}, {0, 1}};
  Fixture f(plane, {loop}, 1, 1);
  f.boundary.mesh_index[4] = f.boundary.mesh_index[3];
  const FaceJob job{0, true, false, {0.01, 0.2}, 1e-6, f.shared};
  const FaceMesh m = mesh_face(job, f.boundary, strip_stitch(f.boundary.points, false), plane, nullptr);
  EXPECT_FALSE(m.triangles.empty());
  for (const auto& t : m.triangles) EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
}

TEST(FaceMeshing, GridSeedingPlacesPointsOnTheLines) {
  const Cylinder cyl(5);
  auto loop = rectangle({0, 0}, {1, 2}, 4, 4);
  Fixture f(cyl, {loop}, 5, 1);
  const FaceJob job{0, false, false, {0.5, 0.7}, 1e-6, f.shared};
  std::vector<double> us{0.0, 0.25, 0.5, 0.50001, 0.75, 1.0}, vs{1.0};
  GridLines grid = [&](double ua, double ub, double va, double vb, double chord, double angle) {
    EXPECT_DOUBLE_EQ(ua, 0);
    EXPECT_DOUBLE_EQ(ub, 1);
    EXPECT_DOUBLE_EQ(va, 0);
    EXPECT_DOUBLE_EQ(vb, 2);
    EXPECT_EQ(chord, 0.25);
    EXPECT_EQ(angle, 0.7 * 0.7071067811865476);
    return std::pair{us, vs};
  };
  // Planar so that no refinement adds further points.
  FaceJob flat = job;
  flat.planar = true;
  const FaceMesh m = mesh_face(flat, f.boundary, strip_stitch(f.boundary.points, false), cyl, &grid);
  ASSERT_EQ(m.positions.size(), 3u);
  for (const Vec3& p : m.positions) EXPECT_NEAR(p.z, 1.0, 1e-12);
  // Too many points: refused.
  us.assign(201, 0);
  vs.assign(201, 0);
  for (int i = 0; i < 201; ++i) us[i] = vs[i] = 0.005 + 0.99 * i / 200.0;
  const FaceMesh none = mesh_face(flat, f.boundary, strip_stitch(f.boundary.points, false), cyl, &grid);
  EXPECT_TRUE(none.positions.empty());
}

// Grid points that fall outside the face (here in a notch cut from a corner) are refused; the points seeded and
// those refinement adds after them must each keep their own place on the surface.
TEST(FaceMeshing, GridSeedingAroundARefusedPointThenRefinementMeetsTolerances) {
  const double r = 5;
  const Cylinder cyl(r);
  std::vector<Vec2> loop;
  for (const Vec2 p : rectangle({0, 0}, {1, 2}, 16, 8))
    if (!(p.x > 0.9 && p.y > 1.8)) loop.push_back(p);
  // The notch, at the corner (1, 2): the loop runs up the side u = 1 and back along v = 2.
  const auto corner = std::find_if(loop.begin(), loop.end(), [](Vec2 p) { return p.x == 1.0 && p.y == 1.75; });
  ASSERT_NE(corner, loop.end());
  loop.insert(corner + 1, {{1, 1.9}, {0.95, 1.9}, {0.95, 2}});
  Fixture f(cyl, {loop}, r, 1);
  const std::vector<double> us{0.25, 0.5, 0.75, 0.97}, vs{0.5, 1.0, 1.5, 1.95};
  const std::size_t seeded = us.size() * vs.size() - 1;
  GridLines grid = [&](double, double, double, double, double, double) { return std::pair{us, vs}; };
  const TessParams params{0.01, 0.2};
  for (const bool planar : {true, false}) {
    const FaceJob job{0, planar, false, params, 1e-6, f.shared};
    const FaceMesh m = mesh_face(job, f.boundary, earcut::earcut(f.boundary.points, {}), cyl, &grid);
    if (planar) {
      // Only the grid points inside the face: (0.97, 1.95) lies in the notch.
      ASSERT_EQ(m.positions.size(), seeded);
      for (const Vec3& p : m.positions) EXPECT_FALSE(p.z > 1.9 && std::atan2(p.y, p.x) > 0.95);
      continue;
    }
    ASSERT_GT(m.positions.size(), seeded);
    EXPECT_NEAR(checked_cylinder_area(f, m, r, params, false), r * (2 - 0.05 * 0.1), 0.01 * r);
    EXPECT_EQ(open_sides(m).size(), loop.size());
  }
}

TEST(FaceMeshing, SliverInsideFaceIsFlipped) {
  // A thin triangle (apex 1e-9 above the diagonal of a planar quad) with its neighbour across the long side.
  const Plane plane;
  const std::vector<Vec2> loop{{0, 0}, {1, 0}, {1, 1}, {0.5, 0.5 + 1e-9}};
  Fixture f(plane, {loop}, 1, 1);
  const FaceJob job{0, true, false, {0.01, 0.2}, 1e-6, f.shared};
  // (0, 2, 3) is the sliver; the flip to the diagonal 1-3 makes both triangles fuller.
  const std::vector<std::size_t> corners{0, 1, 2, 0, 2, 3};
  const FaceMesh m = mesh_face(job, f.boundary, corners, plane, nullptr);
  ASSERT_EQ(m.triangles.size(), 2u);
  for (const auto& t : m.triangles) {
    EXPECT_NE(std::find(t.begin(), t.end(), 1u), t.end());
    EXPECT_NE(std::find(t.begin(), t.end(), 3u), t.end());
    EXPECT_GT(assemble::smallest_height(f.shared[t[0]], f.shared[t[1]], f.shared[t[2]]).second, 1e-6);
  }
}

}  // namespace

namespace {

TEST(FaceMeshing, NurbsGridLinesSeedAPatch) {
  using cadkernel::geom::surface::Surface;
  const auto bump = surface_fixture::bump();
  const auto grid = nurbs_grid_lines(*bump);
  // The tolerances face meshing passes for (chord, angle) = (0.01, 0.2).
  const auto [us, vs] = grid(0.0, 1.0, 0.0, 1.0, 0.005, 0.2 * 0.7071067811865476);
  for (const auto* xs : {&us, &vs}) {
    ASSERT_GE(xs->size(), 3u);
    EXPECT_EQ(xs->front(), 0.0);
    EXPECT_EQ(xs->back(), 1.0);
    EXPECT_TRUE(std::is_sorted(xs->begin(), xs->end()));
  }
  struct View final : SurfaceAccess {
    const cadkernel::geom::nurbs::surface::NurbsSurface& s;
    explicit View(const cadkernel::geom::nurbs::surface::NurbsSurface& surface) : s(surface) {}
    Vec3 eval(double u, double v) const override { return s.eval(u, v); }
    Vec3 normal(double u, double v) const override { return *s.normal(u, v); }
  } view(*bump);
  auto loop = rectangle({0, 0}, {1, 1}, 8, 8);
  const auto d = bump->derivs(0.5, 0.5);
  Fixture f(view, {loop}, d.du.length(), d.dv.length());
  FaceJob job{0, true, false, {0.01, 0.2}, 1e-6, f.shared};
  const FaceMesh m = mesh_face(job, f.boundary, strip_stitch(f.boundary.points, false), view, &grid);
  // Lines within the margin of the box sides are dropped.
  EXPECT_EQ(m.positions.size(), (us.size() - 2) * (vs.size() - 2));
  for (const Vec3& p : m.positions) {
    const auto [u, v] = bump->closest_point(p);
    EXPECT_LT((bump->eval(u, v) - p).length(), 1e-9);
  }
  EXPECT_EQ(open_sides(m).size(), loop.size());
}

}  // namespace

namespace {

// The curvature bounds that let refinement settle edges and triangles without evaluating the surface, against
// the surface itself: first derivatives, and the midpoints of random segments and centroids of random
// triangles (of every size up to a few whole ranges) against the means of their ends and corners. A frame with
// skewed, unequal axes checks the bounds are not written for orthonormal frames only.
TEST(SurfaceBends, BoundDerivativesMidpointsAndCentroidsOfAnalyticSurfaces) {
  using cadkernel::geom::surface::Surface;
  using cadkernel::math::Frame;
  auto surfaces = surface_fixture::analytic();
  const Frame skew{{0.5, 1.0, -2.0}, {1.02, 0.03, 0.0}, {0.05, 0.97, 0.02}, {0.01, -0.04, 1.01}};
  surfaces.push_back({"skewed cylinder", Surface::Cylinder{skew, -1.5}, -3.0, 3.0, -4.0, 4.0});
  surfaces.push_back({"skewed sphere", Surface::Sphere{skew, 2.0}, -3.0, 3.0, -1.4, 1.4});
  surfaces.push_back({"skewed torus", Surface::Torus{skew, 2.0, -0.7}, -3.0, 3.0, -3.0, 3.0});
  std::mt19937_64 rng(29);
  std::size_t bounded = 0;
  for (const auto& [name, s, u0, u1, v0, v1] : surfaces) {
    const auto bends = surface_bends(s);
    const bool has = s.as<Surface::Cylinder>() || s.as<Surface::Sphere>() || s.as<Surface::Torus>();
    ASSERT_EQ(bends.has_value(), has) << name;
    if (!bends) continue;
    ++bounded;
    std::uniform_real_distribution<double> uu(u0, u1), vv(v0, v1), scale(-7.0, 0.5);
    auto q = [&](Vec2 d) { return bends->uu * d.x * d.x + 2 * bends->uv * std::fabs(d.x * d.y) + bends->vv * d.y * d.y; };
    auto at = [&](Vec2 p) { return s.eval(p.x, p.y); };
    double worst = 0.0;
    for (int k = 0; k < 4000; ++k) {
      const Vec2 p{uu(rng), vv(rng)};
      const auto [su, sv] = s.derivs(p.x, p.y);
      EXPECT_LE(su.length(), bends->du * (1 + 1e-12)) << name;
      EXPECT_LE(sv.length(), bends->dv * (1 + 1e-12)) << name;
      // Segments and triangles from a few times the range down to a ten-millionth of it.
      const double h = std::pow(10.0, scale(rng));
      const Vec2 a = p + Vec2{uu(rng), vv(rng)} * h, b = p + Vec2{uu(rng), vv(rng)} * h;
      const Vec2 m = (p + a) / 2;
      const double edge = (at(m) - (at(p) + at(a)) / 2).length();
      EXPECT_LE(edge, q(a - p) / 8 * (1 + 1e-9) + 1e-13) << name;
      const Vec2 g = (p + a + b) / 3;
      const double tri = (at(g) - (at(p) + at(a) + at(b)) / 3).length();
      const double bound = (q(p - g) + q(a - g) + q(b - g)) / 6;
      EXPECT_LE(tri, bound * (1 + 1e-9) + 1e-13) << name;
      if (bound > 1e-6) worst = std::max(worst, tri / bound);
    }
    // The bound is of the right size, not merely true.
    EXPECT_GT(worst, 0.2) << name;
  }
  EXPECT_EQ(bounded, 6u);
}

}  // namespace
