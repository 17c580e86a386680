// The solid index on fixture bodies: point location against the analytic answer, ray hits, normals and
// closest boundary points.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/sweep/revolve.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/bodies.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::math::Vec3;
using cadkernel::query::SolidIndex;
using cadkernel::topo::Solid;
using cadkernel::topo::facepoly::Loc;

const char* name(Loc l) { return l == Loc::In ? "In" : l == Loc::On ? "On" : "Out"; }

TEST(SolidIndex, UnitCubeLocations) {
  const SolidIndex index = SolidIndex::new_(fx::unit_cube());
  struct Case {
    Vec3 p;
    Loc want;
  };
  const Case cases[] = {
      {{0.5, 0.5, 0.5}, Loc::In},     {{0.5, 0.5, 1.0}, Loc::On},      {{2, 2, 2}, Loc::Out},
      {{1, 1, 1}, Loc::On},           {{1, 0.5, 0}, Loc::On},          {{0.5, 0.5, 1 + 5e-7}, Loc::On},
      {{0.5, 0.5, 1 + 2e-6}, Loc::Out}, {{0.5, 0.5, -0.25}, Loc::Out}, {{0.999, 0.001, 0.5}, Loc::In},
      {{0.5, 1.5, 0.5}, Loc::Out},
  };
  for (const Case& c : cases) EXPECT_EQ(name(index.classify(c.p)), name(c.want)) << c.p.debug();
}

TEST(SolidIndex, NormalsOnFacesEdgesAndCorners) {
  const SolidIndex index = SolidIndex::new_(fx::unit_cube());
  EXPECT_EQ(index.normals_at({0.5, 0.5, 1}).size(), 1u);
  EXPECT_EQ(index.normals_at({0.5, 1, 1}).size(), 2u);
  EXPECT_EQ(index.normals_at({1, 1, 1}).size(), 3u);
  EXPECT_TRUE(index.normals_at({0.5, 0.5, 0.5}).empty());
  const auto top = index.normals_at({0.25, 0.75, 1});
  ASSERT_EQ(top.size(), 1u);
  EXPECT_NEAR(top[0].z, 1.0, 1e-12);
  EXPECT_FALSE(index.face_at({0.5, 0.5, 0.5}));
  ASSERT_TRUE(index.face_at({0.5, 0.5, 0}));
  EXPECT_EQ(index.point_in_face(*index.face_at({0.5, 0.5, 0}), {0.5, 0.5, 0}), Loc::In);
}

TEST(SolidIndex, RayHits) {
  const SolidIndex cube = SolidIndex::new_(fx::unit_cube());
  // From inside along a skew direction: one hit, on the far face.
  auto [hits, failed] = cube.ray_hits({0.5, 0.5, 0.5}, {0.2, 0.1, 1.0});
  EXPECT_FALSE(failed);
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].point.z, 1.0, 1e-12);
  EXPECT_NEAR(hits[0].normal.z, 1.0, 1e-12);
  // Starting on the bottom face: that face is not hit at t = 0; the direction need not be unit.
  std::tie(hits, failed) = cube.ray_hits({0.5, 0.5, 0}, {0, 0, 3});
  ASSERT_EQ(hits.size(), 1u);
  EXPECT_NEAR(hits[0].t, 1.0, 1e-12);
  // From outside through two faces, sorted by t.
  std::tie(hits, failed) = cube.ray_hits({0.3, 0.4, -2}, {0, 0, 1});
  ASSERT_EQ(hits.size(), 2u);
  EXPECT_NEAR(hits[0].t, 2.0, 1e-12);
  EXPECT_NEAR(hits[1].t, 3.0, 1e-12);
  EXPECT_FALSE(hits[0].on_edge);
  // Through an edge: one hit per face, both on the edge.
  std::tie(hits, failed) = cube.ray_hits({-1, 0.5, 2}, {1, 0, -1});
  ASSERT_GE(hits.size(), 2u);
  EXPECT_TRUE(hits[0].on_edge);
  EXPECT_TRUE(hits[1].on_edge);
  EXPECT_NE(hits[0].face, hits[1].face);

  // Tangent to the cylinder's side.
  const SolidIndex cyl = SolidIndex::new_(fx::cylinder(1.0, 2.0));
  std::tie(hits, failed) = cyl.ray_hits({1, -3, 1}, {0, 1, 0});
  ASSERT_FALSE(hits.empty());
  EXPECT_TRUE(std::any_of(hits.begin(), hits.end(), [](const auto& h) { return h.grazing; }));
}

TEST(SolidIndex, RaysFromInsideCrossAnOddNumberOfFaces) {
  const SolidIndex torus = SolidIndex::new_(fx::torus(3.0, 1.0));
  std::mt19937_64 rng(17);
  std::uniform_real_distribution<double> u(-1, 1);
  int counted = 0;
  for (int k = 0; k < 60; ++k) {
    const Vec3 d{u(rng), u(rng), u(rng)};
    const auto [hits, failed] = torus.ray_hits({3.2, 0.1, 0.2}, d);
    if (failed || std::any_of(hits.begin(), hits.end(), [](const auto& h) { return h.on_edge || h.grazing; })) {
      continue;
    }
    ++counted;
    EXPECT_EQ(hits.size() % 2, 1u) << d.debug();
  }
  EXPECT_GT(counted, 40);
}

TEST(SolidIndex, ClosestPoints) {
  const SolidIndex cube = SolidIndex::new_(fx::unit_cube());
  auto c = cube.closest_point({0.25, 0.5, 3});
  EXPECT_NEAR(c.distance, 2.0, 1e-12);
  EXPECT_NEAR(c.point.x, 0.25, 1e-12);
  EXPECT_NEAR(c.point.z, 1.0, 1e-12);
  // Beyond the top face's trim: the nearest point of the edge.
  c = cube.closest_point({3, 0.5, 5});
  EXPECT_NEAR(c.point.x, 1.0, 1e-12);
  EXPECT_NEAR(c.point.y, 0.5, 1e-12);
  EXPECT_NEAR(c.point.z, 1.0, 1e-12);
  EXPECT_NEAR(c.distance, std::hypot(2.0, 4.0), 1e-12);
  // The centre is equally far from all six faces: the smallest index wins.
  EXPECT_EQ(cube.closest_point({0.5, 0.5, 0.5}).face, 0u);

  const SolidIndex sphere = SolidIndex::new_(fx::sphere(2.0));
  c = sphere.closest_point({3, 4, 0});
  EXPECT_NEAR(c.distance, 3.0, 1e-9);
}

TEST(SolidIndex, EmptySolid) {
  const SolidIndex empty = SolidIndex::new_(Solid{});
  EXPECT_EQ(empty.classify({0, 0, 0}), Loc::Out);
  EXPECT_TRUE(empty.ray_hits({0, 0, 0}, {1, 0, 0}).first.empty());
  const auto c = empty.closest_point({1, 2, 3});
  EXPECT_EQ(c.distance, INFINITY);
  EXPECT_EQ(c.point.y, 2.0);
  EXPECT_EQ(c.face, 0u);
}

std::uint64_t bits(double x) { return std::bit_cast<std::uint64_t>(x); }

bool same_box(const cadkernel::math::BBox& a, const cadkernel::math::BBox& b) {
  return bits(a.min.x) == bits(b.min.x) && bits(a.min.y) == bits(b.min.y) && bits(a.min.z) == bits(b.min.z) &&
         bits(a.max.x) == bits(b.max.x) && bits(a.max.y) == bits(b.max.y) && bits(a.max.z) == bits(b.max.z);
}

// A face's answer in full: its surface's foot point when that lies in the face, else the first nearest of its
// coedges' nearest points.
std::pair<double, Vec3> full_face_answer(const SolidIndex& index, std::size_t f, Vec3 p) {
  const cadkernel::topo::Face& face = index.solid->faces[f];
  const auto [u, v] = face.surface.uv(p);
  Vec3 q = face.surface.eval(u, v);
  if (index.point_in_face(f, q) == Loc::Out) {
    double nearest = INFINITY;
    bool any = false;
    for (const auto& loop : face.loops) {
      for (const cadkernel::topo::Coedge& ce : loop) {
        const cadkernel::topo::Edge& e = index.solid->edge(ce.edge);
        const Vec3 b = e.curve.eval(e.curve.param_in(p, e.t0, e.t1));
        if (!any || (b - p).length() < nearest) {
          nearest = (b - p).length();
          q = b;
          any = true;
        }
      }
    }
  }
  return {(q - p).length(), q};
}

// The closest boundary point, bit for bit, is the least (distance, face) of every face's full answer: points
// all around each test body, turned, and points on its edges and faces and just off them, where faces tie.
TEST(SolidIndex, ClosestPointIsTheLeastOfEveryFacesFullAnswer) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  int checked = 0, on_boundary = 0;
  for (const auto& [label, plain] : fx::named()) {
    const auto box = plain.bbox();
    const Vec3 centre = (box.min + box.max) * 0.5;
    const Solid solid = plain.transformed(cadkernel::math::Transform::rotation(centre, {0.3, -0.5, 0.8}, 0.7));
    const SolidIndex index = SolidIndex::new_(solid);
    const Vec3 lo = index.bbox.min, hi = index.bbox.max, span = hi - lo;
    std::vector<Vec3> points;
    for (int k = 0; k < 150; ++k) {
      points.push_back({lo.x + span.x * (0.5 + 0.7 * unit(rng)), lo.y + span.y * (0.5 + 0.7 * unit(rng)),
                        lo.z + span.z * (0.5 + 0.7 * unit(rng))});
    }
    for (std::size_t f = 0; f < solid.faces.size(); ++f) {
      const auto& loops = index.polys[f].pts;
      for (const auto& loop : loops) {
        for (std::size_t k = 0; k < loop.size(); k += 3) {
          const double off = k % 2 == 0 ? 0.0 : 1e-7 * solid.size() * unit(rng);
          points.push_back(loop[k] + Vec3{unit(rng), unit(rng), unit(rng)} * off);
        }
      }
      // Points on the face and beside it.
      for (int k = 0; k < 4; ++k) {
        const Vec3 p = points[static_cast<std::size_t>(k) * 7 % 150];
        const auto [u, v] = solid.faces[f].surface.uv(p);
        const Vec3 on = solid.faces[f].surface.eval(u, v);
        points.push_back(on);
        points.push_back(on + Vec3{unit(rng), unit(rng), unit(rng)} * (1e-3 * solid.size()));
      }
    }
    for (const Vec3& p : points) {
      double best = INFINITY;
      Vec3 point = p;
      std::size_t face = 0;
      bool found = false;
      for (std::size_t f = 0; f < solid.faces.size(); ++f) {
        const auto [d, q] = full_face_answer(index, f, p);
        if (!found || d < best) {
          best = d;
          point = q;
          face = f;
          found = true;
        }
      }
      const auto got = index.closest_point(p);
      ASSERT_TRUE(bits(got.distance) == bits(best) && got.face == face && bits(got.point.x) == bits(point.x) &&
                  bits(got.point.y) == bits(point.y) && bits(got.point.z) == bits(point.z))
          << label << " at " << p.debug() << ": face " << got.face << " at " << got.distance << ", want face "
          << face << " at " << best;
      ++checked;
      on_boundary += best < 1e-9 * solid.size();
    }
  }
  EXPECT_GT(checked, 2000);
  EXPECT_GT(on_boundary, 300);
}

// The index's polygons and boxes, bit for bit, against each face and edge sampled on its own.
TEST(SolidIndex, PolygonsAndBoxesAsEachFaceAndEdgeAlone) {
  namespace fp = cadkernel::topo::facepoly;
  for (const auto& [label, solid] : fx::named()) {
    const SolidIndex index = SolidIndex::new_(solid);
    const double tol = std::fmax(1e-3 * solid.size(), 1e-6);
    ASSERT_EQ(index.polys.size(), solid.faces.size()) << label;
    for (std::size_t i = 0; i < solid.faces.size(); ++i) {
      const fp::FacePoly alone = fp::FacePoly::of_loops(solid, solid.faces[i], solid.faces[i].loops, tol);
      const fp::FacePoly& got = index.polys[i];
      EXPECT_EQ(bits(got.tol), bits(alone.tol)) << label << " face " << i;
      ASSERT_EQ(got.loops.size(), alone.loops.size()) << label << " face " << i;
      for (std::size_t l = 0; l < alone.loops.size(); ++l) {
        ASSERT_EQ(got.loops[l].size(), alone.loops[l].size()) << label << " face " << i;
        for (std::size_t k = 0; k < alone.loops[l].size(); ++k) {
          EXPECT_TRUE(bits(got.loops[l][k].x) == bits(alone.loops[l][k].x) &&
                      bits(got.loops[l][k].y) == bits(alone.loops[l][k].y) &&
                      bits(got.pts[l][k].x) == bits(alone.pts[l][k].x) &&
                      bits(got.pts[l][k].y) == bits(alone.pts[l][k].y) &&
                      bits(got.pts[l][k].z) == bits(alone.pts[l][k].z))
              << label << " face " << i << " loop " << l << " sample " << k;
        }
      }
      EXPECT_TRUE(same_box(index.face_boxes[i], fp::face_bbox(solid, i))) << label << " face " << i;
    }
    ASSERT_EQ(index.edge_boxes.size(), solid.edges.size()) << label;
    for (std::size_t e = 0; e < solid.edges.size(); ++e)
      EXPECT_TRUE(same_box(index.edge_boxes[e], solid.edge_bbox(e))) << label << " edge " << e;
  }
}

// Polygons and edge boxes are made on first read: threads reading them at once, each in its own order, and a
// copy made before any read must all see the very polygons and boxes of each face and edge alone.
TEST(SolidIndex, FirstReadsFromManyThreadsAndCopiesSeeOnePolygonPerFace) {
  namespace fp = cadkernel::topo::facepoly;
  for (const auto& [label, solid] : fx::named()) {
    const SolidIndex index = SolidIndex::new_(solid);
    const SolidIndex copy = index;
    const std::size_t faces = solid.faces.size();
    constexpr std::size_t THREADS = 6;
    std::vector<std::vector<const fp::FacePoly*>> seen(THREADS, std::vector<const fp::FacePoly*>(faces));
    std::vector<std::size_t> edges_seen(THREADS);
    {
      std::vector<std::jthread> readers;
      for (std::size_t t = 0; t < THREADS; ++t)
        readers.emplace_back([&, t] {
          const SolidIndex& from = t % 2 ? copy : index;
          for (std::size_t k = 0; k < faces; ++k) {
            const std::size_t f = t % 3 == 0 ? (k + t) % faces : faces - 1 - (k * 7 + t) % faces;
            seen[t][f] = &from.polys[f];
          }
          for (const auto& box : from.edge_boxes) edges_seen[t] += box.is_empty() ? 0 : 1;
        });
    }
    const double tol = std::fmax(1e-3 * solid.size(), 1e-6);
    for (std::size_t f = 0; f < faces; ++f) {
      for (std::size_t t = 0; t < THREADS; ++t) {
        ASSERT_NE(seen[t][f], nullptr) << label << " face " << f;
        EXPECT_EQ(seen[t][f], seen[0][f]) << label << " face " << f << " thread " << t;
      }
      const fp::FacePoly alone = fp::FacePoly::of_loops(solid, solid.faces[f], solid.faces[f].loops, tol);
      ASSERT_EQ(seen[0][f]->pts.size(), alone.pts.size()) << label << " face " << f;
      for (std::size_t l = 0; l < alone.pts.size(); ++l) {
        ASSERT_EQ(seen[0][f]->pts[l].size(), alone.pts[l].size()) << label << " face " << f;
        for (std::size_t k = 0; k < alone.pts[l].size(); ++k)
          EXPECT_TRUE(bits(seen[0][f]->loops[l][k].x) == bits(alone.loops[l][k].x) &&
                      bits(seen[0][f]->loops[l][k].y) == bits(alone.loops[l][k].y) &&
                      bits(seen[0][f]->pts[l][k].z) == bits(alone.pts[l][k].z))
              << label << " face " << f << " sample " << k;
      }
    }
    for (std::size_t t = 0; t < THREADS; ++t) EXPECT_EQ(edges_seen[t], solid.edges.size()) << label;
    EXPECT_EQ(&copy.edge_boxes[0], &index.edge_boxes[0]) << label;
    EXPECT_THROW((void)index.polys.at(faces), std::out_of_range) << label;
  }
}

// An index's polygons keep their coedges' boxes for its own solid and face only: asked about another face or a
// copy of the solid, point location must answer as a polygon sampled alone does.
TEST(SolidIndex, PolygonBoxesServeOnlyTheirOwnFaceOfTheIndexedSolid) {
  namespace fp = cadkernel::topo::facepoly;
  std::mt19937_64 rng(80);
  for (const auto& [label, solid] : fx::named()) {
    const auto owned = std::make_shared<const Solid>(solid);
    const SolidIndex index = SolidIndex::new_(owned);
    const double tol = std::fmax(1e-3 * solid.size(), 1e-6);
    const auto box = index.bbox;
    std::uniform_real_distribution<double> ux(box.min.x, box.max.x), uy(box.min.y, box.max.y), uz(box.min.z, box.max.z);
    const std::size_t faces = std::min<std::size_t>(solid.faces.size(), 6);
    for (std::size_t f = 0; f < faces; ++f) {
      const fp::FacePoly alone = fp::FacePoly::of_loops(solid, solid.faces[f], solid.faces[f].loops, tol);
      for (std::size_t g = 0; g < faces; ++g) {
        for (int k = 0; k < 20; ++k) {
          // Points on face g's surface near random spots, where the boundary decides.
          const Vec3 q = owned->faces[g].surface.project({ux(rng), uy(rng), uz(rng)});
          const Loc want = fp::locate_in_face(*owned, owned->faces[g], alone, q, 1e-6);
          EXPECT_EQ(name(fp::locate_in_face(*owned, owned->faces[g], index.polys[f], q, 1e-6)), name(want))
              << label << " poly " << f << " face " << g;
          EXPECT_EQ(name(fp::locate_in_face(solid, solid.faces[g], index.polys[f], q, 1e-6)), name(want))
              << label << " poly " << f << " face " << g << " of the copy";
        }
      }
    }
  }
}

TEST(SolidIndex, OutlivesTheSolidItWasBuiltFrom) {
  std::optional<SolidIndex> index;
  {
    auto solid = std::make_shared<const Solid>(fx::unit_cube());
    index = SolidIndex::new_(solid);
  }
  EXPECT_EQ(index->classify({0.5, 0.5, 0.5}), Loc::In);
  EXPECT_EQ(index->normals_at({1, 1, 1}).size(), 3u);
}

struct Body {
  const char* label;
  std::function<Solid()> make;
  // Signed distance to the boundary: negative inside.
  std::function<double(Vec3)> sdf;
  Vec3 lo, hi;  // sampling box
};

double box_sdf(Vec3 p, Vec3 lo, Vec3 hi) {
  const Vec3 c = (lo + hi) * 0.5;
  const Vec3 h = (hi - lo) * 0.5;
  const Vec3 q{std::fabs(p.x - c.x) - h.x, std::fabs(p.y - c.y) - h.y, std::fabs(p.z - c.z) - h.z};
  const Vec3 out{std::fmax(q.x, 0), std::fmax(q.y, 0), std::fmax(q.z, 0)};
  return out.length() + std::fmin(std::fmax(q.x, std::fmax(q.y, q.z)), 0.0);
}

// Not a true distance but zero on the boundary with the right sign; points near it are skipped by the
// caller's margin through a scale that keeps it below the true distance.
double pillow_sdf(Vec3 p) {
  const double top = 1.0 + 2.0 * p.x * (1 - p.x) * p.y * (1 - p.y);
  const double s = std::fmax(std::fmax(-p.x, p.x - 1), std::fmax(-p.y, p.y - 1));
  return std::fmax(std::fmax(s, -p.z), (p.z - top) * 0.5);
}

TEST(SolidIndex, ClassificationAgreesWithTheAnalyticAnswer) {
  const double r = 1.5, h = 2.0, big = 3.0, small = 1.0, w = 4.0, d = 3.0, t = 1.0, hole = 0.75;
  const Body bodies[] = {
      {"box", [] { return fx::box({-1, 0, 2}, {2, 1, 4}); }, [](Vec3 p) { return box_sdf(p, {-1, 0, 2}, {2, 1, 4}); },
       {-2, -1, 1}, {3, 2, 5}},
      {"cylinder", [&] { return fx::cylinder(r, h); },
       [&](Vec3 p) {
         return std::fmax(std::hypot(p.x, p.y) - r, std::fabs(p.z - h / 2) - h / 2);
       },
       {-2, -2, -0.5}, {2, 2, 2.5}},
      {"sphere", [] { return fx::sphere(2.0); }, [](Vec3 p) { return p.length() - 2.0; }, {-2.5, -2.5, -2.5},
       {2.5, 2.5, 2.5}},
      {"torus", [&] { return fx::torus(big, small); },
       [&](Vec3 p) { return std::hypot(std::hypot(p.x, p.y) - big, p.z) - small; }, {-4.5, -4.5, -1.5},
       {4.5, 4.5, 1.5}},
      {"plate", [&] { return fx::plate_with_hole(w, d, t, hole); },
       [&](Vec3 p) {
         return std::fmax(box_sdf(p, {0, 0, 0}, {w, d, t}), hole - std::hypot(p.x - w / 2, p.y - d / 2));
       },
       {-0.5, -0.5, -0.5}, {4.5, 3.5, 1.5}},
      {"pillow", [] { return fx::pillow(); }, pillow_sdf, {-0.25, -0.25, -0.25}, {1.25, 1.25, 1.75}},
  };
  for (const Body& b : bodies) {
    const SolidIndex index = SolidIndex::new_(b.make());
    std::mt19937_64 rng(99);
    std::uniform_real_distribution<double> ux(b.lo.x, b.hi.x), uy(b.lo.y, b.hi.y), uz(b.lo.z, b.hi.z);
    int checked = 0, inside = 0;
    for (int k = 0; k < 2000; ++k) {
      const Vec3 p{ux(rng), uy(rng), uz(rng)};
      const double s = b.sdf(p);
      if (std::fabs(s) < 1e-5) continue;
      const Loc want = s < 0 ? Loc::In : Loc::Out;
      ++checked;
      inside += want == Loc::In;
      ASSERT_EQ(name(index.classify(p)), name(want)) << b.label << " " << p.debug();
    }
    EXPECT_GT(checked, 1900) << b.label;
    EXPECT_GT(inside, 100) << b.label;
  }
}

}  // namespace

namespace {

// A thin tilted torus: points just beside the tube along a line that crosses it along a short chord.
TEST(SolidIndexClassify, PointsJustBesideAThinTube) {
  const auto torus = cadkernel::ops::primitives::make_torus(
      cadkernel::math::Frame::new_({3, -2, 5}, {1, 2, 3}, {1, 0, 0}), 10, 0.1);
  ASSERT_TRUE(torus.has_value());
  const SolidIndex index = SolidIndex::new_(*torus);
  const auto& s = torus->faces.front().surface;
  const Vec3 o{11.54148907587915, -7.3387082600307725, 5.6729518235563008};
  const Vec3 d = Vec3{0.5773, 0.5211, 0.6285}.unit();
  int checked = 0;
  for (int i = 0; i <= 400; ++i) {
    const Vec3 p = o + d * (2.875 * i / 400);
    const double dist = s.sdf(p);
    if (std::abs(dist) < 1e-5) continue;
    ++checked;
    EXPECT_EQ(index.classify(p) == Loc::In, dist < 0) << i << " at distance " << dist;
  }
  EXPECT_GT(checked, 390);
}

}  // namespace


namespace {

cadkernel::profile::Profile circle_at(double z, double r) {
  using cadkernel::profile::Seg2;
  return *cadkernel::profile::Profile::new_(cadkernel::math::Frame{{0, 0, z}},
                                            {Seg2::arc({0, 0}, r, 0, cadkernel::math::PI), Seg2::arc({0, 0}, r, cadkernel::math::PI, cadkernel::math::PI)}, {});
}

// The loft through circles of radii 5, 14.2 and 10 at z = 0, 10 and 20: its side a surface of revolution about
// z whose meridian leans out steeply from the bottom rim, so lines passing just below the rim cross it twice at
// a glancing angle close together.
struct LeaningLoft {
  Solid solid;
  const cadkernel::geom::nurbs::curve::NurbsCurve* seam = nullptr;

  LeaningLoft() {
    auto l = cadkernel::ops::freeform::loft(std::vector{circle_at(0, 5), circle_at(10, 14.2), circle_at(20, 10)});
    EXPECT_TRUE(l.has_value()) << l.error().display();
    if (!l) return;
    solid = std::move(*l);
    // The freeform seam at angle 0: the meridian.
    for (const auto& edge : solid.edges) {
      const Vec3 m = edge.curve.eval((edge.t0 + edge.t1) / 2);
      const auto* n = edge.curve.as<cadkernel::geom::curve::Curve::Nurbs>();
      if (n && std::abs(m.y) < 1e-9 && m.x > 0 && m.z > 1 && m.z < 19) seam = n->c.get();
    }
  }
  // The meridian's radius at a height: Newton on the seam's height from the parameter s (updated), by
  // bisection where that strays (its height runs one way along it).
  double radius_near(double z, double& s) const {
    for (int k = 0; k < 8; ++k) {
      const auto d = seam->derivs(1, s);
      if (std::abs(d[0].z - z) < 1e-12) return d[0].x;
      s = std::clamp(s - (d[0].z - z) / d[1].z, seam->t0(), seam->t1());
    }
    const Vec3 m = seam->point(s);
    if (std::abs(m.z - z) < 1e-11) return m.x;
    s = seam->t0();
    return radius_at(z);
  }
  double radius_at(double z) const {
    const bool up = seam->point(seam->t1()).z > seam->point(seam->t0()).z;
    double a = seam->t0(), b = seam->t1();
    for (int k = 0; k < 100; ++k) ((seam->point((a + b) / 2).z < z) == up ? a : b) = (a + b) / 2;
    return seam->point((a + b) / 2).x;
  }
};

// The class of points near the rims against the exact answer from the meridian: inside iff between the ends
// and nearer the axis than the meridian at that height.
TEST(SolidIndexClassify, PointsNearTheRimsOfALoftLeaningOutSteeply) {
  const LeaningLoft loft;
  ASSERT_NE(loft.seam, nullptr);
  const SolidIndex index = SolidIndex::new_(loft.solid);
  const auto radius_at = [&](double z) { return loft.radius_at(z); };
  // A ray from this point crossed the side twice within 2.1 of height and the first crossing went unseen.
  EXPECT_STREQ(name(index.classify({-4.899, -0.627, -0.332})), "Out");
  std::mt19937_64 rng(0x51DE);
  std::uniform_real_distribution<double> angle(0, 2 * cadkernel::math::PI), off(-0.5, 0.5);
  int checked = 0, inside = 0;
  for (int k = 0; k < 4000; ++k) {
    const double rim = k % 2 == 0 ? 0.0 : 20.0, z = rim + off(rng), u = angle(rng);
    const double side = radius_at(std::clamp(z, 0.0, 20.0)), rho = side + 2 * off(rng);
    if (rho < 0) continue;
    const Vec3 p{rho * std::cos(u), rho * std::sin(u), z};
    if (std::abs(rho - side) < 1e-6 || std::abs(z) < 1e-6 || std::abs(z - 20) < 1e-6) continue;
    const bool want = z > 0 && z < 20 && rho < side;
    ++checked;
    inside += want;
    EXPECT_STREQ(name(index.classify(p)), want ? "In" : "Out") << p.debug();
  }
  EXPECT_GT(checked, 3900);
  EXPECT_GT(inside, 500);
}

// Lines through the loft's side near its rims meet its two freeform halves where the distance from the axis
// minus the meridian's radius changes sign between the ends, found by fine sampling along the line: as many
// crossings, each on the side.
TEST(SolidIndexClassify, LinesMeetASideOfRevolutionWhereTheMeridianSays) {
  const LeaningLoft loft;
  ASSERT_NE(loft.seam, nullptr);
  std::vector<const cadkernel::geom::nurbs::surface::NurbsSurface*> halves;
  for (const auto& face : loft.solid.faces)
    if (const auto* n = face.surface.as<cadkernel::geom::surface::Surface::Nurbs>()) halves.push_back(n->s.get());
  ASSERT_EQ(halves.size(), 2u);
  std::mt19937_64 rng(0x11E5);
  std::uniform_real_distribution<double> angle(0, 2 * cadkernel::math::PI), off(-0.6, 0.6), unit(-1, 1);
  int lines = 0, crossings = 0;
  for (int k = 0; k < 300; ++k) {
    // From just inside or outside a rim, steeply up (at the bottom) or down (at the top), or any way.
    const bool bottom = k % 2 == 0;
    const double z = (bottom ? 0.0 : 20.0) + off(rng), u = angle(rng), rho = loft.radius_at(bottom ? 0.0 : 20.0) + off(rng);
    const Vec3 o{rho * std::cos(u), rho * std::sin(u), z};
    Vec3 d{unit(rng), unit(rng), unit(rng)};
    if (k % 3 != 0) d.z = (bottom ? 1.0 : -1.0) * (0.2 + 0.5 * std::abs(d.z));
    d = d.unit();
    // Signs of the exact side function where the line lies between the ends.
    constexpr int n = 40000;
    constexpr double reach = 60;
    std::vector<double> want;
    double last_t = NAN, last_f = NAN, least = INFINITY, s = (loft.seam->t0() + loft.seam->t1()) / 2;
    for (int i = 0; i <= n; ++i) {
      const double t = -reach + 2 * reach * i / n;
      const Vec3 q = o + d * t;
      if (q.z < 0 || q.z > 20) {
        last_f = NAN;
        continue;
      }
      const double f = std::hypot(q.x, q.y) - loft.radius_near(q.z, s);
      least = std::min(least, std::abs(f));
      if ((last_f < 0) != (f < 0) && !std::isnan(last_f)) want.push_back((last_t + t) / 2);
      last_t = t, last_f = f;
    }
    if (least < 1e-6) continue;  // a touch or a crossing at a sample: no clean count
    std::vector<double> got;
    for (const auto* half : halves)
      for (double t : half->line_hits(o, d)) got.push_back(t);
    std::sort(got.begin(), got.end());
    ++lines;
    crossings += static_cast<int>(want.size());
    ASSERT_EQ(got.size(), want.size()) << "line " << k << " from " << o.debug() << " along " << d.debug();
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_NEAR(got[i], want[i], 2 * reach / n) << "line " << k << " crossing " << i;
      const Vec3 q = o + d * got[i];
      EXPECT_NEAR(std::hypot(q.x, q.y), loft.radius_at(q.z), 1e-6) << "line " << k << " crossing " << i;
    }
  }
  EXPECT_GT(lines, 280);
  EXPECT_GT(crossings, 300);
}

// Points inside a half ring of fillet stuff (the profile [R, R + r] × [0, r] less the disc of radius r about
// (R + r, r), turned half a turn about z), each on a line tangent to the concave round that passes by it `miss`
// inside the body, the round curving away from the line. The ring is turned so the line runs along one of the
// classifier's ray directions (the first skewed one, and an axis). Where the round is a spline face its crossing
// with such a line was found within the tolerance of it and counted: the ray left the body twice and the point,
// up to 2.5e-3 deep, came out outside. The torus twin is classified by its closed form.
TEST(SolidIndexClassify, PointsWhoseRayPassesByAConcaveRoundJustInsideAreIn) {
  using cadkernel::math::Frame;
  using cadkernel::math::PI;
  using cadkernel::math::Transform;
  using cadkernel::math::Vec2;
  using cadkernel::profile::Seg2;
  const double R = 2, r = 0.5;
  const Frame f = Frame::new_({0, 0, 0}, {0, -1, 0}, {1, 0, 0});
  const Vec2 ctrl[] = {{R + r, 0}, {R, 0}, {R, r}};
  const auto quarter = cadkernel::profile::Spline2::new_(2, {0, 0, 0, 1, 1, 1}, ctrl, {1, std::sqrt(0.5), 1});
  ASSERT_TRUE(quarter.has_value());
  const Vec3 rays[] = {Vec3{0.5773, 0.5211, 0.6285}.unit(), Vec3{1, 0, 0}};
  for (const bool spline : {false, true}) {
    const std::vector<Seg2> loop{
        Seg2::line(Vec2{R, 0}, Vec2{R + r, 0}),
        spline ? Seg2::spline(*quarter) : Seg2::arc(Vec2{R + r, r}, r, -PI / 2, -PI / 2),
        Seg2::line(Vec2{R, r}, Vec2{R, 0})};
    const auto profile = cadkernel::profile::Profile::new_(f, loop, {});
    ASSERT_TRUE(profile.has_value());
    const auto ring = cadkernel::ops::sweep::revolve(*profile, 0, 0, 0, 1, PI);
    ASSERT_TRUE(ring.has_value()) << ring.error().display();
    // The meridian half way round, its radial direction e.
    const Vec3 e{0, ring->bbox().max.y > r ? 1.0 : -1.0, 0}, z{0, 0, 1};
    for (const double miss : {3e-8, 3e-7, 9e-7})
      for (const double phi : {-0.6 * PI, -0.75 * PI, -0.9 * PI})
        for (const Vec3 d : rays)
          for (const double back : {0.02, 0.05}) {
            // q on the round, m across it into the body, t along it.
            const Vec3 q = e * (R + r + r * std::cos(phi)) + z * (r + r * std::sin(phi));
            const Vec3 m = e * std::cos(phi) + z * std::sin(phi), t = e * -std::sin(phi) + z * std::cos(phi);
            const Vec3 axis = t.cross(d);
            const Transform turn = Transform::rotation(q, axis.unit(), std::atan2(axis.length(), t.dot(d)));
            const SolidIndex index = SolidIndex::new_(ring->transformed(turn));
            const Vec3 p = turn.apply(q + m * miss - t * back);
            EXPECT_EQ(index.classify(p), Loc::In) << (spline ? "spline" : "torus") << " miss " << miss << " at "
                                                  << phi << " along " << d.debug() << " from " << back;
          }
  }
}

}  // namespace
