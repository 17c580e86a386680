// Mesh-level steps of solid meshing: fitted tolerances, area and volume, sample thinning, the boundary
// crossing test against a brute-force search, segment halving, face appending and seam repair.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <tuple>

#include "base/panic.hpp"
#include "cadkernel/tess.hpp"
#include "cadkernel/tess/assemble.hpp"

namespace {

using cadkernel::math::Vec2;
using cadkernel::math::Vec3;
using namespace cadkernel::tess;
using namespace cadkernel::tess::assemble;

TEST(TessParams, SanitizedFitsTheModel) {
  const std::vector<Vec3> model{{0, 0, 0}, {100, 0, 0}, {NAN, 0, 0}};
  struct Case {
    double chord, angle, want_chord, want_angle;
  };
  const double pi4 = 0.7853981633974483;
  const Case cases[] = {
      {0, 0, 1e-4, 0.01},
      {1000, 2, 100, pi4},
      {NAN, NAN, 1e-4, 0.35},
      {INFINITY, -INFINITY, 1e-4, 0.35},
      {-3, -1, 1e-4, 0.01},
      {0.5, 0.3, 0.5, 0.3},
  };
  for (const auto& c : cases) {
    const auto p = TessParams::sanitized({c.chord, c.angle}, model);
    EXPECT_EQ(p.chord, c.want_chord) << c.chord;
    EXPECT_EQ(p.angle, c.want_angle) << c.angle;
  }
  // Without vertices, or on a model below 1e-5, the chord floor wins.
  EXPECT_EQ(TessParams::sanitized({1, 1}, std::span<const Vec3>{}).chord, 9.999999999999999e-6);
  const std::vector<Vec3> tiny{{0, 0, 0}, {1e-7, 0, 0}};
  EXPECT_EQ(TessParams::sanitized({0, 1}, tiny).chord, 9.999999999999999e-6);
  const std::vector<Vec3> nan_only{{NAN, NAN, NAN}};
  EXPECT_EQ(TessParams::sanitized({0, 1}, nan_only).chord, 9.999999999999999e-6);
}

TEST(TessParams, ModelTolerance) {
  EXPECT_EQ(model_tolerance({}), 1e-6);
  const std::vector<Vec3> small{{1, -2, 3}};
  EXPECT_EQ(model_tolerance(small), 1e-6);
  const std::vector<Vec3> big{{1, -1024, 3}, {NAN, 0, 0}};
  EXPECT_EQ(model_tolerance(big), 1024 * 1.1920928955078125e-7);
}

Mesh unit_cube(Vec3 offset) {
  Mesh m;
  for (int i = 0; i < 8; ++i) m.positions.push_back(Vec3{double(i & 1), double((i >> 1) & 1), double((i >> 2) & 1)} + offset);
  // Outward-wound quads, two triangles each.
  const int quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  for (const auto& q : quads) {
    m.triangles.push_back({std::uint32_t(q[0]), std::uint32_t(q[1]), std::uint32_t(q[2])});
    m.triangles.push_back({std::uint32_t(q[0]), std::uint32_t(q[2]), std::uint32_t(q[3])});
  }
  return m;
}

TEST(MeshMeasures, CubeAreaAndVolume) {
  Mesh cube = unit_cube({0, 0, 0});
  EXPECT_EQ(cube.area(), 6.0);
  EXPECT_EQ(cube.volume(), 1.0);
  for (auto& t : cube.triangles) std::swap(t[1], t[2]);
  EXPECT_EQ(cube.volume(), -1.0);
  EXPECT_EQ(Mesh{}.area(), 0.0);
  EXPECT_EQ(Mesh{}.volume(), 0.0);
  // Volume does not depend on where the closed mesh sits.
  const Mesh moved = unit_cube({-37.5, 12.25, 3});
  EXPECT_NEAR(moved.volume(), 1.0, 1e-12);
}

TEST(MeshMeasures, OctahedronMatchesFormula) {
  // Regular octahedron of circumradius r: volume 4r³/3, area 4√3 r².
  const double r = 2.5;
  Mesh m;
  m.positions = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
  m.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  EXPECT_NEAR(m.volume(), 4 * r * r * r / 3, 1e-12);
  EXPECT_NEAR(m.area(), 4 * std::sqrt(3.0) * r * r, 1e-12);
}

// A small octahedron far from the origin: summing about the origin loses the volume to cancellation.
TEST(MeshMeasures, SmallMeshFarFromTheOriginKeepsItsVolume) {
  std::mt19937_64 rng(23);
  std::uniform_real_distribution<double> size(1e-3, 1.0), far(-5e3, 5e3);
  for (int i = 0; i < 200; ++i) {
    const double r = size(rng);
    const Vec3 c{far(rng), far(rng), far(rng)};
    Mesh m;
    m.positions = {{r, 0, 0}, {-r, 0, 0}, {0, r, 0}, {0, -r, 0}, {0, 0, r}, {0, 0, -r}};
    for (Vec3& p : m.positions) p = p + c;
    m.triangles = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4}, {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
    const double want = 4 * r * r * r / 3;
    EXPECT_NEAR(m.volume(), want, 1e-9 * want) << r << " at " << c.x << ", " << c.y << ", " << c.z;
  }
}

TEST(EdgeSamples, ThinningKeepsEndsAndDropsNearPoints) {
  struct Case {
    const char* name;
    std::vector<double> xs;
    std::vector<double> want;
  };
  const Case cases[] = {
      {"two samples", {0, 1}, {0, 1}},
      {"near the start", {0, 5e-7, 0.5, 1}, {0, 0.5, 1}},
      {"near the end", {0, 0.5, 1 - 5e-7, 1}, {0, 0.5, 1}},
      {"chain of close points", {0, 0.6e-6, 1.2e-6, 1.8e-6, 1}, {0, 1.2e-6, 1}},
      {"exactly the tolerance", {0, 1e-6, 1}, {0, 1}},
      {"everything near", {0, 1e-7, 2e-7}, {0, 2e-7}},
  };
  for (const auto& c : cases) {
    std::vector<Vec3> pts;
    for (double x : c.xs) pts.push_back({x, 0, 0});
    const auto got = thin_samples(c.xs, pts);
    EXPECT_EQ(got.t, c.want) << c.name;
    ASSERT_EQ(got.p.size(), got.t.size()) << c.name;
    for (std::size_t i = 0; i < got.t.size(); ++i) EXPECT_EQ(got.p[i].x, got.t[i]) << c.name;
  }
  EXPECT_THROW(thin_samples(std::vector<double>{0}, std::vector<Vec3>{{}}), base::InternalError);
}

std::vector<BoundarySample> loop_of(std::vector<Vec2> pts, std::size_t edge) {
  std::vector<BoundarySample> out;
  for (std::size_t i = 0; i < pts.size(); ++i) out.push_back({pts[i], Tag{edge, i}});
  return out;
}

TEST(CrossingTest, OrientationAndCrossings) {
  const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::vector<Vec2> hole{{1, 1}, {1, 3}, {3, 3}, {3, 1}};
  std::vector<Vec2> square_cw(square.rbegin(), square.rend());
  std::vector<Vec2> hole_ccw(hole.rbegin(), hole.rend());
  using Loops = std::vector<std::vector<BoundarySample>>;
  struct Case {
    const char* name;
    Loops loops;
    bool reversed;
    std::vector<Tag> want;
  };
  const std::vector<Tag> all_square{{0, 0}, {0, 1}, {0, 2}, {0, 3}};
  const std::vector<Tag> all_hole{{1, 0}, {1, 1}, {1, 2}, {1, 3}};
  const Case cases[] = {
      {"valid face with hole", {loop_of(square, 0), loop_of(hole, 1)}, false, {}},
      {"clockwise outer", {loop_of(square_cw, 0)}, false, all_square},
      {"clockwise outer of a reversed face", {loop_of(square_cw, 0)}, true, {}},
      {"counter-clockwise outer of a reversed face", {loop_of(square, 0)}, true, all_square},
      {"counter-clockwise hole", {loop_of(square, 0), loop_of(hole_ccw, 1)}, false, all_hole},
      {"degenerate hole counts as clockwise", {loop_of(square, 0), loop_of({{1, 1}, {2, 2}}, 1)}, false, {}},
      // The hole pokes through the right side: its segment 2 -> 3 ... crosses segments of the outer loop.
      {"hole crossing the outer loop",
       {loop_of(square, 0), loop_of({{1, 1}, {1, 3}, {5, 3}, {5, 1}}, 1)},
       false,
       {{0, 1}, {1, 1}, {0, 1}, {1, 3}}},
      {"hole touching at a corner", {loop_of(square, 0), loop_of({{1, 1}, {1, 3}, {4, 4}, {3, 1}}, 1)}, false, {}},
      {"bow tie", {loop_of({{0, 0}, {2, 2}, {2, 0}, {0, 3}}, 0)}, false, {{0, 0}, {0, 2}}},
  };
  for (const auto& c : cases) EXPECT_EQ(crossing_tags(c.loops, c.reversed), c.want) << c.name;
  // Untagged samples give nothing.
  auto bow = loop_of({{0, 0}, {2, 2}, {2, 0}, {0, 3}}, 0);
  bow[0].tag.reset();
  EXPECT_EQ(crossing_tags({bow}, false), (std::vector<Tag>{{0, 2}}));
}

TEST(CrossingTest, GridAgreesWithBruteForce) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> coord(0, 10);
  for (int trial = 0; trial < 200; ++trial) {
    const std::size_t nloops = 1 + trial % 3;
    std::vector<std::vector<BoundarySample>> loops;
    std::vector<std::pair<Vec2, Vec2>> segs;
    std::vector<Tag> tags;
    for (std::size_t l = 0; l < nloops; ++l) {
      const std::size_t n = 3 + rng() % 12;
      std::vector<Vec2> pts;
      // Points on a noisy circle, with an occasional wild point to make crossings.
      const Vec2 c{coord(rng), coord(rng)};
      for (std::size_t i = 0; i < n; ++i) {
        const double a = 6.283185307179586 * double(i) / double(n);
        const double r = rng() % 5 == 0 ? coord(rng) : 2.0;
        pts.push_back({c.x + r * std::cos(a), c.y + r * std::sin(a)});
      }
      loops.push_back(loop_of(pts, l));
      for (std::size_t i = 0; i < n; ++i) {
        segs.push_back({pts[i], pts[(i + 1) % n]});
        tags.push_back({l, i});
      }
    }
    auto orient = [](Vec2 p, Vec2 q, Vec2 r) { return (q - p).cross(r - p); };
    std::set<Tag> want;
    for (std::size_t i = 0; i < segs.size(); ++i)
      for (std::size_t j = i + 1; j < segs.size(); ++j) {
        const auto [a, b] = segs[i];
        const auto [c, d] = segs[j];
        if (orient(a, b, c) * orient(a, b, d) < 0 && orient(c, d, a) * orient(c, d, b) < 0) {
          want.insert(tags[i]);
          want.insert(tags[j]);
        }
      }
    // Drop the orientation tags by orienting every loop correctly for its role.
    auto got_all = crossing_tags(loops, false);
    std::set<Tag> got;
    for (const auto& loops_only : {loops}) {
      for (std::size_t l = 0; l < loops_only.size(); ++l) {
        double twice = 0;
        const auto& lp = loops_only[l];
        for (std::size_t i = 0; i < lp.size(); ++i) twice += lp[i].uv.cross(lp[(i + 1) % lp.size()].uv);
        const bool wrong = l == 0 ? !(twice > 0) : twice > 0;
        if (wrong) got_all.resize(got_all.size() - lp.size());
      }
    }
    got.insert(got_all.begin(), got_all.end());
    EXPECT_EQ(got, want) << "trial " << trial;
  }
}

// Every pair of chords tested, in pair order: the tags crossing_tags must give, in the same order.
std::vector<Tag> crossing_tags_by_all_pairs(const std::vector<std::vector<BoundarySample>>& loops, bool reversed,
                                            std::size_t& crossing_pairs) {
  struct Seg {
    Vec2 a, b;
    std::optional<Tag> tag;
  };
  std::vector<Seg> segs;
  std::vector<Tag> orientation;
  for (std::size_t l = 0; l < loops.size(); ++l) {
    const auto& lp = loops[l];
    double twice = 0;
    for (std::size_t i = 0; i < lp.size(); ++i) {
      const auto& q = lp[(i + 1) % lp.size()];
      twice += lp[i].uv.cross(q.uv);
      segs.push_back({lp[i].uv, q.uv, lp[i].tag});
    }
    const double area = reversed ? -twice / 2 : twice / 2;
    if (l == 0 ? !(area > 0) : area > 0)
      for (const auto& s : lp)
        if (s.tag) orientation.push_back(*s.tag);
  }
  auto orient = [](Vec2 p, Vec2 q, Vec2 r) { return (q - p).cross(r - p); };
  auto overlap = [](const Seg& s, const Seg& t) {
    return std::min(s.a.x, s.b.x) <= std::max(t.a.x, t.b.x) && std::min(t.a.x, t.b.x) <= std::max(s.a.x, s.b.x) &&
           std::min(s.a.y, s.b.y) <= std::max(t.a.y, t.b.y) && std::min(t.a.y, t.b.y) <= std::max(s.a.y, s.b.y);
  };
  std::vector<Tag> out;
  for (std::size_t i = 0; i < segs.size(); ++i)
    for (std::size_t j = i + 1; j < segs.size(); ++j) {
      const Seg &s = segs[i], &t = segs[j];
      if (!overlap(s, t) || !(orient(s.a, s.b, t.a) * orient(s.a, s.b, t.b) < 0) ||
          !(orient(t.a, t.b, s.a) * orient(t.a, t.b, s.b) < 0))
        continue;
      ++crossing_pairs;
      if (s.tag) out.push_back(*s.tag);
      if (t.tag) out.push_back(*t.tag);
    }
  out.insert(out.end(), orientation.begin(), orientation.end());
  return out;
}

TEST(CrossingTest, SameTagsInTheSameOrderAsTestingEveryPair) {
  // Long chords across many cells, chords along one line (rounding decides), repeated and lattice points on
  // cell sides, zero-width loops, untagged samples and reversed faces.
  std::mt19937_64 rng(11);
  std::uniform_real_distribution<double> coord(-5, 5);
  std::size_t crossing_pairs = 0, long_rounds = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int kind = trial % 5;
    const std::size_t nloops = 1 + rng() % 4;
    std::vector<std::vector<BoundarySample>> loops;
    for (std::size_t l = 0; l < nloops; ++l) {
      const std::size_t n = 1 + rng() % 40;
      std::vector<BoundarySample> lp;
      for (std::size_t i = 0; i < n; ++i) {
        Vec2 p{coord(rng), coord(rng)};
        if (kind == 1) p = {std::round(p.x), std::round(p.y)};
        // Along one line, a rounding's width off it.
        const double t = 0.1 * double(i) + 0.3 * double(l);
        if (kind == 2) p = {t, 0.3 * t + 1e-17 * coord(rng)};
        if (kind == 3) p.x = 2.0;
        if (kind == 4 && i % 3 == 0 && !lp.empty()) p = lp.back().uv;
        std::optional<Tag> tag;
        if (rng() % 6 != 0) tag = Tag{l, i};
        lp.push_back({p, tag});
      }
      loops.push_back(std::move(lp));
    }
    const bool reversed = rng() % 2 == 0;
    const std::size_t before = crossing_pairs;
    EXPECT_EQ(crossing_tags(loops, reversed), crossing_tags_by_all_pairs(loops, reversed, crossing_pairs))
        << "trial " << trial;
    if (crossing_pairs - before > 20) ++long_rounds;
  }
  // Most random loops cross themselves many times over.
  EXPECT_GT(long_rounds, 200u);
}

TEST(SegmentHalving, InsertsMidpointsFromTheTopDown) {
  std::vector<EdgeSamples> edges(2);
  edges[0].t = {0, 1, 2, 3};
  edges[1].t = {0, 4};
  for (auto& e : edges) e.p.resize(e.t.size());
  auto eval = [](std::size_t e, double t) { return Vec3{double(e), t, 0}; };
  EXPECT_EQ(halve_segments(edges, {{0, 0}, {0, 2}, {1, 0}, {0, 0}}, eval), 3u);
  EXPECT_EQ(edges[0].t, (std::vector<double>{0, 0.5, 1, 2, 2.5, 3}));
  EXPECT_EQ(edges[1].t, (std::vector<double>{0, 2, 4}));
  EXPECT_EQ(edges[0].p[4], (Vec3{0, 2.5, 0}));
  EXPECT_EQ(edges[1].p[1], (Vec3{1, 2, 0}));
  EXPECT_THROW(halve_segments(edges, {{1, 2}}, eval), base::InternalError);
}

TEST(FaceAppend, RemapsFaceOwnIndices) {
  Mesh m;
  m.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  const std::size_t base = 3;
  FaceMesh f1{{{5, 5, 5}}, {{0, 1, 3}}, {{Vec3{0, 0, 1}, Vec3{0, 0, 1}, Vec3{0, 0, 1}}}};
  FaceMesh f2{{{6, 6, 6}, {7, 7, 7}}, {{3, 4, 2}, {0, 4, 3}}, {CornerNormals{}, CornerNormals{}}};
  append_face(m, f1, 4, base);
  append_face(m, f2, 9, base);
  EXPECT_EQ(m.triangles, (std::vector<Triangle>{{0, 1, 3}, {4, 5, 2}, {0, 5, 4}}));
  EXPECT_EQ(m.face_of, (std::vector<std::uint32_t>{4, 9, 9}));
  EXPECT_EQ(m.positions.size(), 6u);
  EXPECT_EQ(m.positions[4], (Vec3{6, 6, 6}));
  EXPECT_EQ(m.normals.size(), 3u);
}

// Every directed side used once, and each has its reverse.
void expect_closed(const Mesh& m) {
  std::map<std::pair<std::uint32_t, std::uint32_t>, int> sides;
  for (const auto& t : m.triangles)
    for (int i = 0; i < 3; ++i) ++sides[{t[i], t[(i + 1) % 3]}];
  for (const auto& [s, n] : sides) {
    EXPECT_EQ(n, 1);
    EXPECT_EQ(sides.count({s.second, s.first}), 1u);
  }
}

TEST(SeamRepair, FlipsSliverAcrossSeamOnly) {
  // Top of a pyramid: a sliver (a, v, w) of face 0 whose apex a lies 1e-8 beside the seam v-w shared with
  // the triangle (w, v, d) of face 1; four sides of face 2 close the shell below.
  enum : std::uint32_t { a, v, w, d, e };
  Mesh m;
  m.positions = {{0.5, 1e-8, 0}, {0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, -0.5, -1}};
  m.triangles = {{a, v, w}, {w, v, d}, {v, a, e}, {a, w, e}, {d, v, e}, {w, d, e}};
  m.face_of = {0, 1, 2, 2, 2, 2};
  const Vec3 nv{1, 0, 0}, nw{0, 1, 0}, nd{0, 0, 1};
  m.normals = {CornerNormals{}, {nw, nv, nd}, {}, {}, {}, {}};
  expect_closed(m);
  const double area = m.area(), volume = m.volume();
  Mesh same = m;
  same.face_of[1] = 0;
  repair_seams(same, 1e-6);
  EXPECT_EQ(same.triangles, m.triangles);
  Mesh thick = m;
  repair_seams(thick, 1e-9);
  EXPECT_EQ(thick.triangles, m.triangles);

  repair_seams(m, 1e-6);
  EXPECT_EQ(m.triangles[0], (Triangle{a, v, d}));
  EXPECT_EQ(m.triangles[1], (Triangle{d, w, a}));
  EXPECT_EQ(m.face_of, (std::vector<std::uint32_t>{1, 1, 2, 2, 2, 2}));
  // The apex normal blends the neighbour's seam-end normals at the apex's foot (halfway).
  const Vec3 n = Vec3{0.5, 0.5, 0} / Vec3{0.5, 0.5, 0}.length();
  EXPECT_EQ(m.normals[0], (CornerNormals{n, nv, nd}));
  EXPECT_EQ(m.normals[1], (CornerNormals{nd, nw, n}));
  expect_closed(m);
  EXPECT_NEAR(m.area(), area, 1e-12);
  EXPECT_NEAR(m.volume(), volume, 1e-12);
}

// A sliver whose apex is already joined to the far corner across the seam (a tetrahedron, as where a fine seam
// meets a fan of a face's own points): the flip would enter a-d a second time and open the mesh, so it is left.
TEST(SeamRepair, LeavesASliverWhoseFlipWouldTakeASideTwice) {
  enum : std::uint32_t { a, v, w, d };
  Mesh m;
  m.positions = {{0.5, 1e-8, 0}, {0, 0, 0}, {1, 0, 0}, {0.5, -0.5, -1}};
  m.triangles = {{a, v, w}, {w, v, d}, {a, d, v}, {a, w, d}};
  m.face_of = {0, 1, 2, 2};
  m.normals = {CornerNormals{}, {Vec3{0, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}}, {}, {}};
  expect_closed(m);
  for (const bool ranged : {false, true}) {
    Mesh got = m;
    const std::pair<std::size_t, std::size_t> all{0, 4};
    if (ranged)
      repair_seams(got, 1e-6, {&all, 1});
    else
      repair_seams(got, 1e-6);
    EXPECT_EQ(got.triangles, m.triangles) << ranged;
    EXPECT_EQ(got.face_of, m.face_of) << ranged;
    expect_closed(got);
  }
}

// The repair looks only at the given triangle ranges: the pyramid's sliver is flipped when its range is listed,
// exactly as by the full repair, and left alone when it is not.
TEST(SeamRepair, ScansOnlyTheSuspectRanges) {
  enum : std::uint32_t { a, v, w, d, e };
  Mesh m;
  m.positions = {{0.5, 1e-8, 0}, {0, 0, 0}, {1, 0, 0}, {0.5, -1, 0}, {0.5, -0.5, -1}};
  m.triangles = {{a, v, w}, {w, v, d}, {v, a, e}, {a, w, e}, {d, v, e}, {w, d, e}};
  m.face_of = {0, 1, 2, 2, 2, 2};
  m.normals = {CornerNormals{}, {Vec3{0, 1, 0}, Vec3{1, 0, 0}, Vec3{0, 0, 1}}, {}, {}, {}, {}};
  Mesh full = m;
  repair_seams(full, 1e-6);
  ASSERT_NE(full.triangles, m.triangles);
  using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;
  for (const auto& [ranges, repaired] : {std::pair{Ranges{}, false}, {Ranges{{1, 6}}, false},
                                         {Ranges{{0, 1}}, true}, {Ranges{{2, 6}, {0, 2}}, true}, {Ranges{{0, 99}}, true}}) {
    Mesh got = m;
    repair_seams(got, 1e-6, ranges);
    EXPECT_EQ(got.triangles, repaired ? full.triangles : m.triangles) << ranges.size();
    EXPECT_EQ(got.face_of, repaired ? full.face_of : m.face_of);
  }
}

// A face found clear holds no triangle the repair's own test calls a sliver, in any of the six corner orders;
// and a face with a triangle lower than tol by smallest_height is never clear. Corners are drawn from both the
// shared positions and the face's own.
TEST(SeamRepair, ClearFacesHoldNoSliverInAnyCornerOrder) {
  std::mt19937_64 rng(29);
  std::uniform_real_distribution<double> unit(-1, 1), exponent(-3, 3), thin(-9, 1);
  const double tol = 1e-4;
  auto sliver = [&](Vec3 p, Vec3 q, Vec3 r) {
    return !heights_surely_at_least(p, q, r, tol) && smallest_height(p, q, r).second < tol;
  };
  std::size_t clear = 0, low = 0;
  for (int i = 0; i < 20000; ++i) {
    const double s = std::pow(10.0, exponent(rng));
    const Vec3 p{unit(rng) * s, unit(rng) * s, unit(rng) * s}, q{unit(rng) * s, unit(rng) * s, unit(rng) * s};
    const Vec3 r = p + (q - p) * unit(rng) + Vec3{unit(rng), unit(rng), unit(rng)} * (s * std::pow(10.0, thin(rng)));
    const std::vector<Vec3> shared{{9, 9, 9}, p, q};
    FaceMesh face;
    face.positions = {{7, 7, 7}, r};
    face.triangles = {i % 2 ? Triangle{1, 2, 4} : Triangle{4, 2, 1}};
    const bool is_clear = clear_of_slivers(face, shared, tol);
    const bool is_low = smallest_height(p, q, r).second < tol;
    if (is_low) {
      EXPECT_FALSE(is_clear) << i;
    }
    if (is_clear) {
      for (const auto& [x, y, z] : {std::tuple{p, q, r}, {p, r, q}, {q, p, r}, {q, r, p}, {r, p, q}, {r, q, p}})
        EXPECT_FALSE(sliver(x, y, z)) << i;
    }
    clear += is_clear, low += is_low;
  }
  // Both kinds are well represented.
  EXPECT_GT(clear, 4000u);
  EXPECT_GT(low, 4000u);
  FaceMesh none;
  EXPECT_TRUE(clear_of_slivers(none, {}, tol));
}

// Faces appended to shared positions and repaired only where clear_of_slivers finds them suspect give the bits of
// the repair that scans every triangle. The faces hold slivers on seams (two shared corners, an own or shared
// apex beside their side) and slivers inside (an own corner on the long side), which alone never need a flip.
TEST(SeamRepair, SuspectFacesGiveTheRepairOfEveryTriangle) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> unit(-1, 1), thin(-9, -5);
  const double tol = 1e-6;
  auto beside = [&](Vec3 p, Vec3 q) {
    return p + (q - p) * (0.5 + 0.4 * unit(rng)) + Vec3{unit(rng), unit(rng), unit(rng)} * std::pow(10.0, thin(rng));
  };
  std::size_t flipped = 0, skipped_inner = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    std::vector<Vec3> shared;
    for (int k = 0; k < 6; ++k) shared.push_back({unit(rng), unit(rng), unit(rng)});
    for (int k = 0; k < 3; ++k) shared.push_back(beside(shared[rng() % 6], shared[rng() % 6]));
    const auto base = static_cast<std::uint32_t>(shared.size());
    Mesh mesh;
    mesh.positions = shared;
    std::vector<std::pair<std::size_t, std::size_t>> suspects;
    for (std::uint32_t f = 0; f < 4; ++f) {
      FaceMesh face;
      for (int k = 0; k < 3; ++k) {
        const Vec3 p = shared[rng() % base], q = rng() % 2 ? shared[rng() % base] : Vec3{unit(rng), unit(rng), 0};
        face.positions.push_back(rng() % 3 ? beside(p, q) : Vec3{unit(rng), unit(rng), unit(rng)});
      }
      const auto own = [&](std::size_t k) { return base + static_cast<std::uint32_t>(k); };
      bool inner_sliver = false;
      for (int t = 0; t < 6; ++t) {
        Triangle tri;
        switch (rng() % 3) {
          case 0:  // two shared corners and an own one
            tri = {static_cast<std::uint32_t>(rng() % base), static_cast<std::uint32_t>(rng() % base), own(rng() % 3)};
            break;
          case 1:  // all shared
            tri = {static_cast<std::uint32_t>(rng() % base), static_cast<std::uint32_t>(rng() % base),
                   static_cast<std::uint32_t>(rng() % base)};
            break;
          default:  // one shared corner at most
            tri = {static_cast<std::uint32_t>(rng() % base), own(rng() % 3), own(rng() % 3)};
            break;
        }
        if (tri[0] == tri[1] || tri[1] == tri[2] || tri[0] == tri[2]) continue;
        if (rng() % 2) std::swap(tri[1], tri[2]);
        face.triangles.push_back(tri);
        face.normals.push_back({Vec3{unit(rng), 0, 1}, Vec3{0, unit(rng), 1}, Vec3{1, 0, unit(rng)}});
        const auto at = [&](std::uint32_t k) { return k < base ? shared[k] : face.positions[k - base]; };
        const int on_seams = int{tri[0] < base} + int{tri[1] < base} + int{tri[2] < base};
        inner_sliver |= on_seams < 2 && smallest_height(at(tri[0]), at(tri[1]), at(tri[2])).second < tol;
      }
      const std::size_t first = mesh.triangles.size();
      append_face(mesh, face, f, base);
      if (!clear_of_slivers(face, shared, tol)) suspects.emplace_back(first, mesh.triangles.size());
      else skipped_inner += inner_sliver;
    }
    Mesh full = mesh, got = mesh;
    repair_seams(full, tol);
    repair_seams(got, tol, suspects);
    ASSERT_EQ(got.triangles, full.triangles) << "trial " << trial;
    ASSERT_EQ(got.face_of, full.face_of) << "trial " << trial;
    for (std::size_t t = 0; t < full.normals.size(); ++t)
      for (int c = 0; c < 3; ++c) ASSERT_EQ(got.normals[t][c], full.normals[t][c]) << "trial " << trial;
    flipped += full.triangles != mesh.triangles;
  }
  // Seam slivers were flipped, and faces whose slivers lay inside were passed over.
  EXPECT_GT(flipped, 100u);
  EXPECT_GT(skipped_inner, 100u);
}

// The quick test never claims a height that smallest_height denies: random triangles from needles to fat ones
// at scales from 1e-150 to 1e150, against thresholds just below and above their smallest height.
TEST(SeamRepair, QuickHeightTestNeverOverclaims) {
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> unit(-1, 1), exponent(-150, 150), thin(-12, 0);
  std::size_t claimed = 0;
  for (int i = 0; i < 20000; ++i) {
    const double s = std::pow(10.0, exponent(rng));
    const Vec3 a{unit(rng) * s, unit(rng) * s, unit(rng) * s}, b{unit(rng) * s, unit(rng) * s, unit(rng) * s};
    // The third corner near the line a-b by a factor down to 1e-12.
    const double off = std::pow(10.0, thin(rng));
    const Vec3 c = a + (b - a) * unit(rng) + Vec3{unit(rng), unit(rng), unit(rng)} * (s * off);
    const double h = smallest_height(a, b, c).second;
    for (const double f : {0.25, 0.5, 0.999, 1.0, 1.001, 4.0}) {
      const bool quick = heights_surely_at_least(a, b, c, h * f);
      if (quick) {
        EXPECT_GE(h, h * f) << "triangle " << i << " factor " << f;
      }
      claimed += quick;
    }
  }
  // Most fat triangles pass the quick test at a quarter of their height.
  EXPECT_GT(claimed, 5000u);
  EXPECT_FALSE(heights_surely_at_least({0, 0, 0}, {1, 0, 0}, {0.5, 1e-9, 0}, 1e-6));
  EXPECT_FALSE(heights_surely_at_least({0, 0, 0}, {0, 0, 0}, {0, 0, 0}, 0.0));
  EXPECT_FALSE(heights_surely_at_least({0, 0, 0}, {1e300, 0, 0}, {0, 1e300, 0}, 1.0));
}

}  // namespace
