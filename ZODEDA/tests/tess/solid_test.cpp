// Whole-solid meshing of the kernel's test bodies and a cone. Checks
// watertightness, shared edge runs, volume and chord against the exact shapes, order independence of the
// parallel map, cancellation, progress and face selection.
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cmath>
#include <map>
#include <mutex>
#include <numbers>
#include <random>
#include <set>
#include <stdexcept>
#include <string>

#include "cadkernel/control.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/par.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"
#include "support/hand_built.hpp"

namespace {

using namespace cadkernel::tess;
using cadkernel::geom::surface::Surface;
using cadkernel::math::Vec3;
using cadkernel::topo::Solid;
using cadkernel::math::Frame;
using cadkernel::math::PI;
namespace support = cadkernel::support;

// Every directed side once, each with its reverse.
void expect_watertight(const Mesh& m) {
  std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
  for (const auto& t : m.triangles) {
    EXPECT_TRUE(t[0] != t[1] && t[1] != t[2] && t[0] != t[2]);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(sides.insert({t[i], t[(i + 1) % 3]}).second) << t[i] << "," << t[(i + 1) % 3];
  }
  for (const auto& [a, b] : sides) EXPECT_TRUE(sides.count({b, a})) << a << "," << b;
}

// Every edge chain starts and ends at its edge's vertices, and each face meshed again against the shared
// prefix (vertices and edge samples) holds every step of the chains of its edges in its coedge's direction,
// so the two faces of an edge run along it in opposite order (the seam repair may flip such steps later).
void expect_shared_runs(const Solid& s, const Mesh& m, TessParams params) {
  Mesh prefix;
  prefix.edges = m.edges;
  std::size_t base = s.vertices.size();
  for (const auto& c : m.edges) base += c.size() - 2;
  prefix.positions.assign(m.positions.begin(), m.positions.begin() + static_cast<std::ptrdiff_t>(base));
  params = TessParams::sanitized(params, s);
  const double tol = model_tolerance(s.vertices);
  for (std::size_t e = 0; e < m.edges.size(); ++e) {
    ASSERT_GE(m.edges[e].size(), 2u);
    EXPECT_EQ(m.edges[e].front(), s.edges[e].v0);
    EXPECT_EQ(m.edges[e].back(), s.edges[e].v1);
  }
  for (std::size_t f = 0; f < s.faces.size(); ++f) {
    const FaceMesh fm = tessellate_face(s.faces, f, params, prefix, tol);
    std::set<std::pair<std::uint32_t, std::uint32_t>> sides;
    for (const auto& t : fm.triangles)
      for (int k = 0; k < 3; ++k) sides.insert({t[k], t[(k + 1) % 3]});
    for (const auto& loop : s.faces[f].loops)
      for (const auto& ce : loop) {
        const auto& c = m.edges[ce.edge];
        for (std::size_t i = 0; i + 1 < c.size(); ++i)
          EXPECT_TRUE(sides.count(ce.fwd ? std::pair{c[i], c[i + 1]} : std::pair{c[i + 1], c[i]}))
              << "face " << f << " edge " << ce.edge << " step " << i;
      }
  }
}

TEST(Tessellate, CubeStartsWithCornersAndMeasuresExactly) {
  const Solid s = support::unit_cube();
  const Mesh m = tessellate(s, {0.01, 0.2});
  ASSERT_GE(m.positions.size(), 8u);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(m.positions[i], s.vertices[i]);
  ASSERT_EQ(m.edges.size(), 12u);
  for (std::size_t e = 0; e < 12; ++e)
    EXPECT_EQ(m.edges[e], (std::vector<std::uint32_t>{std::uint32_t(s.edges[e].v0), std::uint32_t(s.edges[e].v1)}));
  EXPECT_EQ(m.positions.size(), 8u);
  EXPECT_EQ(m.triangles.size(), 12u);
  EXPECT_EQ(m.volume(), 1.0);
  EXPECT_EQ(m.area(), 6.0);
  expect_watertight(m);
  expect_shared_runs(s, m, {0.01, 0.2});
  ASSERT_EQ(m.normals.size(), m.triangles.size());
  ASSERT_EQ(m.face_of.size(), m.triangles.size());
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& t = m.triangles[i];
    const Vec3 n = (m.positions[t[1]] - m.positions[t[0]]).cross(m.positions[t[2]] - m.positions[t[0]]);
    for (const Vec3& c : m.normals[i]) EXPECT_EQ(c, n.unit());
    if (i) {
      EXPECT_LE(m.face_of[i - 1], m.face_of[i]);
    }
  }
}

struct Curved {
  const char* name;
  Solid solid;
  double volume;
  // Distance from a point to the exact surface of the solid.
  std::function<double(Vec3)> dist;
};

// The unit cube with a NURBS top; distances to the top by projection onto its surface.
Curved pillow() {
  Solid s = support::pillow();
  std::shared_ptr<const Surface> top;
  for (const auto& f : s.faces)
    if (f.surface.as<Surface::Nurbs>()) top = std::make_shared<const Surface>(f.surface);
  return {"pillow", s, 1.0 + 1.0 / 18.0, [top](Vec3 p) {
            return std::min({std::fabs(p.x), std::fabs(p.x - 1), std::fabs(p.y), std::fabs(p.y - 1), std::fabs(p.z),
                             (top->project(p) - p).length()});
          }};
}

std::vector<Curved> curved() {
  const double r = 10, h = 25, R = 50;
  auto cyl = [=](Vec3 p) {
    return std::min({std::fabs(std::hypot(p.x, p.y) - r), std::fabs(p.z), std::fabs(p.z - h)});
  };
  return {
      {"cylinder", support::cylinder(r, h), PI * r * r * h, cyl},
      {"sphere", support::sphere(R), 4 * PI * R * R * R / 3, [=](Vec3 p) { return std::fabs(p.length() - R); }},
      {"cone", support::hand_cone(10, 20), PI * 100 * 20 / 3,
       [](Vec3 p) { return std::min(std::fabs(std::hypot(p.x, p.y) + p.z / 2 - 10) * 2 / std::sqrt(5.0), std::fabs(p.z)); }},
      {"torus", support::torus(30, 8), 2 * PI * PI * 30 * 8 * 8,
       [](Vec3 p) { return std::fabs(std::hypot(std::hypot(p.x, p.y) - 30, p.z) - 8); }},
      {"plate with hole", support::plate_with_hole(40, 30, 5, 8), 40 * 30 * 5 - PI * 8 * 8 * 5,
       [](Vec3 p) {
         return std::min({std::fabs(p.x), std::fabs(p.x - 40), std::fabs(p.y), std::fabs(p.y - 30), std::fabs(p.z),
                          std::fabs(p.z - 5), std::fabs(std::hypot(p.x - 20, p.y - 15) - 8)});
       }},
      pillow(),
  };
}

TEST(Tessellate, CurvedSolidsAreWatertightAndCloseToTheirShape) {
  for (const auto& c : curved()) {
    for (double chord : {0.5, 0.05}) {
      const Mesh m = tessellate(c.solid, {chord, 0.3});
      expect_watertight(m);
      expect_shared_runs(c.solid, m, {chord, 0.3});
      EXPECT_GT(m.volume(), 0) << c.name;
      // A chord of 0.5 % of the radius keeps the volume within 0.5 %.
      if (chord <= 0.05) {
        EXPECT_NEAR(m.volume(), c.volume, 0.005 * c.volume) << c.name << " at " << chord;
      }
      double worst = 0;
      for (const auto& t : m.triangles) {
        const Vec3 g = (m.positions[t[0]] + m.positions[t[1]] + m.positions[t[2]]) / 3;
        worst = std::max(worst, c.dist(g));
      }
      EXPECT_LE(worst, chord) << c.name << " at " << chord;
      for (const Vec3& p : m.positions) EXPECT_LT(c.dist(p), 1e-9) << c.name;
    }
  }
}

TEST(Tessellate, SmallCylinderFarFromTheOriginKeepsItsVolume) {
  const auto s = cadkernel::ops::primitives::make_cylinder(Frame::new_({2000, 1000, 1000}, {0, 0, 1}, {1, 0, 0}), 0.01, 0.02);
  ASSERT_TRUE(s.has_value());
  const Mesh m = tessellate(*s, {1e-5, 0.5});
  const double want = PI * 0.01 * 0.01 * 0.02;
  EXPECT_NEAR(m.volume(), want, 1e-3 * want);
}

std::vector<double> face_areas(const Mesh& m, std::size_t faces) {
  std::vector<double> out(faces);
  for (std::size_t i = 0; i < m.triangles.size(); ++i) {
    const auto& t = m.triangles[i];
    out[m.face_of[i]] += 0.5 * (m.positions[t[1]] - m.positions[t[0]]).cross(m.positions[t[2]] - m.positions[t[0]]).length();
  }
  return out;
}

// A body only a few model tolerances (max |coordinate| × 2^-23) across is meshed about its own centre: its
// face areas match those of the same body meshed at the origin (the meshes may differ by rounding).
TEST(Tessellate, SmallBodiesFarFromTheOriginMeshLikeAtTheOrigin) {
  namespace prim = cadkernel::ops::primitives;
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> u(0, 1);
  for (int i = 0; i < 9; ++i) {
    const double r = 1e-3 * (0.5 + u(rng));
    const Vec3 far{4000 * u(rng) - 2000, 4000 * u(rng) - 2000, 2000 + 1000 * u(rng)};
    const auto make = [&](Vec3 at) {
      const Frame f = Frame::new_(at, {0, 0, 1}, {1, 0, 0});
      return i % 3 == 0 ? prim::make_cylinder(f, r, 2 * r) : i % 3 == 1 ? prim::make_sphere(at, r) : prim::make_torus(f, 2 * r, r);
    };
    const auto near = make({}), away = make(far);
    ASSERT_TRUE(near.has_value() && away.has_value());
    const TessParams params{r / 50, 0.3};
    const Mesh a = tessellate(*near, params), b = tessellate(*away, params);
    expect_watertight(b);
    const auto fa = face_areas(a, near->faces.size()), fb = face_areas(b, away->faces.size());
    for (std::size_t f = 0; f < fa.size(); ++f) EXPECT_NEAR(fb[f], fa[f], 1e-3 * fa[f]) << i << " face " << f;
    EXPECT_NEAR(b.volume(), a.volume(), 1e-3 * a.volume()) << i;
  }
}

// Runs the items in reverse order on the calling thread.
class ReversePool final : public cadkernel::par::Pool {
 public:
  void run(std::size_t n, const std::function<void(std::size_t)>& item) const override {
    for (std::size_t i = n; i-- > 0;) item(i);
  }
};

TEST(Tessellate, SameBitsWhateverTheOrderOfWork) {
  for (const auto& c : curved()) {
    const Mesh plain = tessellate(c.solid, {0.1, 0.3});
    Mesh reversed;
    cadkernel::par::set_pool(std::make_shared<ReversePool>());
    reversed = tessellate(c.solid, {0.1, 0.3});
    cadkernel::par::set_pool(nullptr);
    EXPECT_EQ(plain.positions, reversed.positions) << c.name;
    EXPECT_EQ(plain.triangles, reversed.triangles) << c.name;
    EXPECT_EQ(plain.normals, reversed.normals) << c.name;
    EXPECT_EQ(plain.face_of, reversed.face_of) << c.name;
    EXPECT_EQ(plain.edges, reversed.edges) << c.name;
  }
}

FaceFilter filter(std::function<bool(std::size_t)> f) { return std::make_shared<const std::function<bool(std::size_t)>>(std::move(f)); }

TEST(Tessellate, CancelAndProgress) {
  const Solid s = support::cylinder(10, 25);
  cadkernel::control::Control raised;
  raised.cancel = std::make_shared<std::atomic<bool>>(true);
  int calls = 0;
  const auto r = tessellate_faces_with(s, {0.1, 0.3}, filter([&](std::size_t) { return ++calls, true; }), raised);
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_cancelled());
  EXPECT_EQ(calls, 0);

  // Raised while the faces are meshed.
  cadkernel::control::Control midway;
  midway.cancel = std::make_shared<std::atomic<bool>>(false);
  auto flag = midway.cancel;
  midway.progress = std::make_shared<const cadkernel::control::ProgressFn>(
      [flag](const cadkernel::control::Progress&) { flag->store(true); });
  const auto m = tessellate_faces_with(s, {0.1, 0.3}, filter([](std::size_t) { return true; }), midway);
  ASSERT_FALSE(m.has_value());
  EXPECT_TRUE(m.error().is_cancelled());

  cadkernel::control::Control watched;
  std::mutex lock;
  std::vector<cadkernel::control::Progress> seen;
  watched.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress& p) {
    const std::lock_guard guard(lock);
    seen.push_back(p);
  });
  const auto ok = tessellate_faces_with(s, {0.1, 0.3}, filter([](std::size_t f) { return f != 2; }), watched);
  ASSERT_TRUE(ok.has_value());
  ASSERT_EQ(seen.size(), 3u);
  std::set<std::uint64_t> done;
  for (const auto& p : seen) {
    EXPECT_EQ(p.total, 3u);
    EXPECT_EQ(p.stage, 2u);
    done.insert(p.done);
  }
  EXPECT_EQ(done, (std::set<std::uint64_t>{1, 2, 3}));
  for (auto f : ok->face_of) EXPECT_NE(f, 2u);
}

void expect_same_mesh(const Mesh& got, const Mesh& want, const std::string& what) {
  EXPECT_EQ(got.positions, want.positions) << what;
  EXPECT_EQ(got.triangles, want.triangles) << what;
  EXPECT_EQ(got.normals, want.normals) << what;
  EXPECT_EQ(got.face_of, want.face_of) << what;
  EXPECT_EQ(got.edges, want.edges) << what;
  EXPECT_EQ(got.capped_faces, want.capped_faces) << what;
}

// Two solids meshed together give, bit for bit, the meshes each gives alone: curved pairs (one map over the
// faces of both), planar pairs (each solid's own map), a body far from the origin and face filters.
TEST(Tessellate, TwoSolidsMeshLikeEachAlone) {
  namespace prim = cadkernel::ops::primitives;
  const auto far_torus = prim::make_torus(Frame::new_({-300, 40, 7.5}, {0, 1, 0}, {1, 0, 0}), 2e-3, 1e-3);
  ASSERT_TRUE(far_torus.has_value());
  const FaceFilter all = filter([](std::size_t) { return true; });
  const FaceFilter odd = filter([](std::size_t f) { return f % 2 == 1; });
  struct Case {
    std::string name;
    Solid a;
    TessParams pa;
    FaceFilter fa;
    Solid b;
    TessParams pb;
    FaceFilter fb;
  };
  const std::vector<Case> cases = {
      {"spheres", support::sphere(50), {1, 0.35}, all, support::moved(support::sphere(50), {101, 0, 0}), {1, 0.35}, all},
      {"boxes", support::box({0, 0, 0}, {10, 10, 10}), {0.17, 0.35}, all, support::box({10.5, 2, -3}, {20.5, 12, 7}),
       {0.17, 0.35}, all},
      {"torus and far torus", support::torus(20, 5), {0.5, 0.35}, all, *far_torus, {1e-4, 0.3}, all},
      {"cylinder and cube, filtered", support::cylinder(10, 25), {0.1, 0.3}, odd, support::unit_cube(), {0.01, 0.3}, odd},
      {"cube and cone", support::unit_cube(), {0.01, 0.3}, all, support::hand_cone(10, 20), {0.2, 0.3}, odd},
  };
  for (const auto& c : cases) {
    // The caller's items beside the faces run once each, on whatever path the faces take.
    std::array<std::atomic<int>, 3> ran{};
    const auto both = tessellate_two_with(c.a, c.pa, c.fa, c.b, c.pb, c.fb, cadkernel::control::Control{}, ran.size(),
                                          [&ran](std::size_t k) { ran.at(k).fetch_add(1); });
    ASSERT_TRUE(both.has_value()) << c.name;
    for (const auto& r : ran) EXPECT_EQ(r.load(), 1) << c.name;
    const auto a = tessellate_faces_with(c.a, c.pa, c.fa, cadkernel::control::Control{});
    const auto b = tessellate_faces_with(c.b, c.pb, c.fb, cadkernel::control::Control{});
    ASSERT_TRUE(a.has_value() && b.has_value()) << c.name;
    EXPECT_FALSE(both->first.triangles.empty()) << c.name;
    expect_same_mesh(both->first, *a, c.name + ", first");
    expect_same_mesh(both->second, *b, c.name + ", second");
  }
}

// Each solid's filter is asked as when meshed alone, the first solid's first; progress counts each solid's
// own faces; a raised flag cancels before any filter is asked or any item beside the faces runs.
TEST(Tessellate, TwoSolidsFiltersProgressAndCancel) {
  const Solid cyl = support::cylinder(10, 25), ball = support::sphere(20);
  std::vector<std::pair<char, std::size_t>> asked;
  const auto ask = [&](char who, std::function<bool(std::size_t)> keep) {
    return filter([&asked, who, keep](std::size_t f) { return asked.emplace_back(who, f), keep(f); });
  };
  cadkernel::control::Control watched;
  std::mutex lock;
  std::map<std::uint64_t, std::multiset<std::uint64_t>> done_by_total;
  watched.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress& p) {
    const std::lock_guard guard(lock);
    EXPECT_EQ(p.stage, 2u);
    done_by_total[p.total].insert(p.done);
  });
  const auto both = tessellate_two_with(cyl, {0.1, 0.3}, ask('a', [](std::size_t f) { return f != 2; }), ball, {0.1, 0.3},
                                        ask('b', [](std::size_t) { return true; }), watched);
  ASSERT_TRUE(both.has_value());
  const std::vector<std::pair<char, std::size_t>> order = {{'a', 0}, {'a', 1}, {'a', 2}, {'a', 3}, {'a', 0}, {'a', 1},
                                                           {'a', 2}, {'a', 3}, {'b', 0}, {'b', 1}, {'b', 0}, {'b', 1}};
  EXPECT_EQ(asked, order);
  EXPECT_EQ(done_by_total, (std::map<std::uint64_t, std::multiset<std::uint64_t>>{{3, {1, 2, 3}}, {2, {1, 2}}}));

  cadkernel::control::Control raised;
  raised.cancel = std::make_shared<std::atomic<bool>>(true);
  asked.clear();
  bool beside_ran = false;
  const auto r = tessellate_two_with(cyl, {0.1, 0.3}, ask('a', [](std::size_t) { return true; }), ball, {0.1, 0.3},
                                     ask('b', [](std::size_t) { return true; }), raised, 1,
                                     [&beside_ran](std::size_t) { beside_ran = true; });
  ASSERT_FALSE(r.has_value());
  EXPECT_TRUE(r.error().is_cancelled());
  EXPECT_TRUE(asked.empty());
  EXPECT_FALSE(beside_ran);
}

// The faces of a two-solid map run heaviest first, but a failure is reported as in place order: the first
// solid's faces, then the second's, then the caller's items. Here every report of the cube's plane faces fails,
// and so does the caller's item, which runs before those planes.
TEST(Tessellate, TwoSolidsRethrowTheFirstFailureInPlaceOrder) {
  const Solid cube = support::unit_cube(), ball = support::moved(support::sphere(2), {5, 0, 0});
  const FaceFilter all = filter([](std::size_t) { return true; });
  cadkernel::control::Control failing;
  failing.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress& p) {
    if (p.total == cube.faces.size()) throw std::runtime_error("cube face");
  });
  for (const bool cube_first : {true, false}) {
    try {
      const auto r = cube_first
                         ? tessellate_two_with(cube, {0.01, 0.3}, all, ball, {0.1, 0.3}, all, failing, 1,
                                               [](std::size_t) { throw std::runtime_error("beside"); })
                         : tessellate_two_with(ball, {0.1, 0.3}, all, cube, {0.01, 0.3}, all, failing, 1,
                                               [](std::size_t) { throw std::runtime_error("beside"); });
      ADD_FAILURE() << "no exception, " << r.has_value();
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "cube face") << (cube_first ? "cube first" : "ball first");
    }
  }
}

TEST(Tessellate, NoFaceSelected) {
  const Solid s = support::sphere(5);
  std::vector<std::size_t> asked;
  const auto m = tessellate_faces_with(s, {0.05, 0.3}, filter([&](std::size_t f) {
                                         asked.push_back(f);
                                         return false;
                                       }),
                                       cadkernel::control::Control{});
  ASSERT_TRUE(m.has_value());
  EXPECT_EQ(asked, (std::vector<std::size_t>{0, 1, 0, 1}));
  EXPECT_TRUE(m->triangles.empty());
  ASSERT_EQ(m->edges.size(), 2u);
  // Vertices, then the interior samples of both meridians in edge order.
  EXPECT_EQ(m->positions.size(), 2 + (m->edges[0].size() - 2) + (m->edges[1].size() - 2));
  EXPECT_EQ(m->edges[0][1], 2u);
  EXPECT_EQ(m->edges[1][1], m->edges[0].size());
}

TEST(Tessellate, SanitizedFromTheSolid) {
  Solid s = support::unit_cube();
  for (auto& v : s.vertices) v = v * (100 / std::sqrt(3.0));
  const auto p = TessParams::sanitized({0, 2}, s);
  EXPECT_NEAR(p.chord, 1e-4, 1e-18);
  EXPECT_EQ(p.angle, 0.7853981633974483);
}

}  // namespace
