// The raw boolean's context and first intersection steps: the rejection test, edge parameters, incidence,
// vertex contacts, edge hits, edge splitting and the face-pair sections.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <map>
#include <cmath>
#include <memory>
#include <mutex>
#include <limits>
#include <random>
#include <set>
#include <vector>

#include "../../src/ops/boolean/common.hpp"
#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/bvh.hpp"
#include "support/bodies.hpp"
#include "support/stored_bodies.hpp"

namespace {

namespace fx = cadkernel::support;
using cadkernel::Error;
using cadkernel::geom::curve::Curve;
using cadkernel::geom::surface::Surface;
using cadkernel::math::BBox;
using cadkernel::math::Frame;
using cadkernel::math::Transform;
using cadkernel::math::Vec3;
using cadkernel::ops::boolean::Ctx;
using cadkernel::ops::boolean::FacePair;
using cadkernel::ops::boolean::Hits;
using cadkernel::query::SolidIndex;
using cadkernel::topo::Solid;
using cadkernel::math::PI;

// The cube (0..10)³ and the cylinder r 2 about the vertical line through (5, 5), z from −1 to 11.
Solid cube10() { return fx::box({0, 0, 0}, {10, 10, 10}); }
Solid through_cylinder() { return fx::moved(fx::cylinder(2, 12), {5, 5, -1}); }

std::vector<Vec3> hit_points(const Hits& hits) {
  std::vector<Vec3> out;
  for (const auto& list : hits)
    for (const auto& h : list) out.push_back(h.p);
  return out;
}

// Context, vertex contacts, edge hits and edge splitting of both sides, then the sections.
Ctx sectioned(const Solid& a, const Solid& b, const cadkernel::control::Control& options = {}) {
  Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
  ctx.vertex_contacts(0);
  ctx.vertex_contacts(1);
  const Hits ha = ctx.edge_hits(0, nullptr).value();
  const Hits hb = ctx.edge_hits(1, nullptr).value();
  ctx.split_edges(0, ha, hit_points(hb));
  ctx.split_edges(1, hb, hit_points(ha));
  EXPECT_TRUE(ctx.sections(options).has_value());
  return ctx;
}

TEST(SurelyApart, CasesOfTheRejectionTest) {
  const BBox cube{{0, 0, 0}, {1, 1, 1}};
  const auto plane_at = [](double z) { return Surface{Surface::Plane{Frame{{0, 0, z}}}}; };
  const Surface sphere10{Surface::Sphere{Frame{}, 10}};
  const double c = 9.99 / std::sqrt(3.0);
  const double far = 9.999995 / std::sqrt(3.0);
  const Surface cyl{Surface::Cylinder{Frame{{0.5, 0.5, 0}}, 1}};
  const struct {
    const char* what;
    Surface surface;
    BBox box;
    bool apart;
  } cases[] = {
      {"plane through the box", plane_at(0.5), cube, false},
      {"plane 1 mm above", plane_at(2), cube, true},
      {"plane 1 mm below", plane_at(-1), cube, true},
      {"one corner 9e-6 below the plane", plane_at(1 + 9e-6), cube, false},
      {"one corner 1.1e-5 below the plane", plane_at(1 + 1.1e-5), cube, true},
      {"sphere r 10, corners within 9.99", sphere10, BBox{{-c, -c, -c}, {c, c, c}}, true},
      {"sphere r 10, one corner at 9.999995", sphere10, BBox{{0, 0, 0}, {far, far, far}}, false},
      {"cylinder holding the box", cyl, BBox{{0.2, 0.2, -5}, {0.8, 0.8, 5}}, true},
      {"cylinder crossing the box", cyl, BBox{{0, 0, 0}, {2, 2, 1}}, false},
      {"cone", Surface{Surface::Cone{Frame{}, 1, 0.3}}, BBox{{50, 50, 50}, {51, 51, 51}}, false},
      {"torus", Surface{Surface::Torus{Frame{}, 5, 1}}, BBox{{50, 50, 50}, {51, 51, 51}}, false},
      {"NaN corner", plane_at(5), BBox{{0, 0, 0}, {1, NAN, 1}}, false},
      {"NaN corner, sphere", sphere10, BBox{{0, 0, 0}, {1, NAN, 1}}, false},
  };
  for (const auto& k : cases) EXPECT_EQ(cadkernel::ops::boolean::surely_apart(k.surface, k.box), k.apart) << k.what;
}

TEST(EdgeParam, PeriodicCurvesReduceOrGoToTheNearerEndOthersClamp) {
  const Curve circle = Curve::Circle{Frame{}, 1};
  const auto on_circle = [](double a) { return Vec3{std::cos(a), std::sin(a), 0}; };
  const Curve line = Curve::Line{{0, 0, 0}, {1, 0, 0}};
  const struct {
    const char* what;
    cadkernel::topo::Edge edge;
    Vec3 q;
    double t;
  } cases[] = {
      {"arc 0..pi, angle -0.5", {circle, 0, PI, 0, 1}, on_circle(-0.5), 0},
      {"arc 0..pi, angle -2.5", {circle, 0, PI, 0, 1}, on_circle(-2.5), PI},
      {"arc 1.5..2.5, angle 2", {circle, 1.5, 2.5, 0, 1}, on_circle(2), 2},
      {"arc 5..7 across 2pi, angle 0.5", {circle, 5, 7, 0, 1}, on_circle(0.5), 0.5 + 2 * PI},
      {"line past its end", {line, 0, 3, 0, 1}, {4, 0.5, 0}, 3},
      {"line before its start", {line, 1, 3, 0, 1}, {-4, 0, 0}, 1},
  };
  for (const auto& k : cases) EXPECT_NEAR(cadkernel::ops::boolean::edge_param(k.edge, k.q), k.t, 1e-12) << k.what;
}

TEST(Incidence, CubeVerticesMeetThreeFacesAndEdgesTwoUses) {
  const Solid cube = fx::unit_cube();
  const auto inc = cadkernel::ops::boolean::Incidence::new_(cube);
  ASSERT_EQ(inc.vertex_count(), 8u);
  for (std::size_t v = 0; v < inc.vertex_count(); ++v) {
    const auto faces = inc.faces_of_vertex(v);
    ASSERT_EQ(faces.size(), 3u);
    EXPECT_TRUE(std::is_sorted(faces.begin(), faces.end()));
  }
  ASSERT_EQ(inc.edge_count(), 12u);
  for (std::size_t e = 0; e < inc.edge_count(); ++e) {
    const auto faces = inc.faces_of_edge(e);
    ASSERT_EQ(faces.size(), 2u);
    EXPECT_LT(faces[0], faces[1]);
  }
}

TEST(Incidence, ListsMatchAScanOfEveryFaceOfTheTestBodies) {
  // Against the plain definition: per vertex the faces touching it once each, ascending; per edge one entry
  // per use in face, loop and coedge order. The bodies include seams, poles and faces meeting a vertex twice.
  for (const Solid& body : {fx::unit_cube(), through_cylinder(), fx::sphere(3), fx::torus(5, 1), cube10()}) {
    const auto inc = cadkernel::ops::boolean::Incidence::new_(body);
    ASSERT_EQ(inc.vertex_count(), body.vertices.size());
    ASSERT_EQ(inc.edge_count(), body.edges.size());
    std::vector<std::vector<std::size_t>> of_vertex(body.vertices.size()), of_edge(body.edges.size());
    for (std::size_t f = 0; f < body.faces.size(); ++f)
      for (const auto& loop : body.faces[f].loops)
        for (const auto& c : loop) {
          of_edge[c.edge].push_back(f);
          for (std::size_t v : {body.edges[c.edge].v0, body.edges[c.edge].v1})
            if (std::find(of_vertex[v].begin(), of_vertex[v].end(), f) == of_vertex[v].end())
              of_vertex[v].push_back(f);
        }
    for (std::size_t v = 0; v < of_vertex.size(); ++v) {
      const auto got = inc.faces_of_vertex(v);
      EXPECT_EQ(std::vector<std::size_t>(got.begin(), got.end()), of_vertex[v]) << "vertex " << v;
    }
    for (std::size_t e = 0; e < of_edge.size(); ++e) {
      const auto got = inc.faces_of_edge(e);
      EXPECT_EQ(std::vector<std::size_t>(got.begin(), got.end()), of_edge[e]) << "edge " << e;
    }
  }
}

TEST(Context, SharedVerticesWeldAndTheToleranceFollowsTheJointBox) {
  const Solid a = fx::unit_cube();
  const Solid b = fx::box({1, 0, 0}, {2, 1, 1});
  const Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
  EXPECT_EQ(ctx.builder.solid.vertices.size(), 12u);
  for (std::size_t w = 0; w < b.vertices.size(); ++w) {
    if (b.vertices[w].x != 1.0) continue;
    const auto it = std::find(a.vertices.begin(), a.vertices.end(), b.vertices[w]);
    ASSERT_NE(it, a.vertices.end());
    EXPECT_EQ(ctx.vertex_map[1][w], ctx.vertex_map[0][static_cast<std::size_t>(it - a.vertices.begin())]);
  }
  // From the index boxes, which stand slightly off the faces.
  EXPECT_NEAR(ctx.tol, 1e-3 * std::sqrt(6.0), 1e-5);
  EXPECT_EQ(Ctx::new_(SolidIndex::new_(Solid{}), SolidIndex::new_(Solid{})).tol, 1e-6);
}

TEST(Context, VertexAtWithAHintGivesWhatTheWeldingSearchGives) {
  // Two equal contexts: one takes every point through the search, the other through vertex_at with hints: a
  // vertex at exactly the point or another one, or what the search gave for the point earlier with the vertex
  // count then. Points crowd a few centres at spacings about the linear tolerance, so that many weld.
  using cadkernel::ops::boolean::Hit;
  constexpr std::size_t NO_SCAN = static_cast<std::size_t>(-1);
  Ctx searched = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  Ctx hinted = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  std::mt19937_64 rng(12);
  std::uniform_real_distribution<double> u(-1, 1);
  const Vec3 centres[] = {{0, 0, 0}, {5, 5, 10}, {7.5, 2.5, 3}};
  std::vector<Hit> earlier;
  int exact = 0, scanned = 0;
  for (int i = 0; i < 4000; ++i) {
    std::size_t n = searched.builder.solid.vertices.size();
    Hit hit{0.0, centres[rng() % 3] + Vec3{u(rng), u(rng), u(rng)} * 1e-5, cadkernel::ops::boolean::NO_VERTEX, NO_SCAN};
    switch (rng() % 5) {
      case 4:  // a recent earlier point after a vertex made just within reach of it, on the side scanned first
        if (!earlier.empty()) {
          hit = earlier[earlier.size() - 1 - rng() % std::min<std::size_t>(earlier.size(), 8)];
          const Vec3 near = hit.p - Vec3{std::abs(u(rng)), std::abs(u(rng)), std::abs(u(rng))}.unit() * 0.95e-6;
          ASSERT_EQ(hinted.vertex_at(Hit{0.0, near}), searched.builder.vertex(near));
        }
        break;
      case 0:  // a vertex's own place, hinted by that vertex or by another
        hit.v = rng() % n;
        hit.p = searched.builder.solid.vertices[hit.v];
        if (rng() % 3 == 0) hit.v = rng() % n;
        break;
      case 1:  // an earlier point, often a recent one, hinted by what the search gave for it then
        if (!earlier.empty()) {
          const std::size_t back = std::min<std::size_t>(earlier.size(), rng() % 2 == 0 ? 40 : earlier.size());
          hit = earlier[earlier.size() - 1 - rng() % back];
        }
        break;
      case 2:
        hit.v = rng() % (n + 2);
        break;
      default:
        break;
    }
    n = searched.builder.solid.vertices.size();
    const std::size_t want = searched.builder.vertex(hit.p);
    if (hit.v < n) {
      const bool at = hinted.builder.solid.vertices[hit.v] == hit.p;
      exact += at ? 1 : 0;
      scanned += !at && hit.seen <= n && n - hit.seen <= 32 ? 1 : 0;
    }
    ASSERT_EQ(hinted.vertex_at(hit), want) << "point " << i;
    earlier.push_back(Hit{0.0, hit.p, want, searched.builder.solid.vertices.size()});
  }
  EXPECT_EQ(hinted.builder.solid.vertices, searched.builder.solid.vertices);
  EXPECT_GT(exact, 1000);
  EXPECT_GT(scanned, 40);
  EXPECT_GT(searched.builder.solid.vertices.size(), 800u);
}

TEST(Context, VertexAtOfANaNPointMakesANewVertexAsTheSearchDoes) {
  // A NaN point welds to nothing: the search makes a new vertex each time, hint or not.
  using cadkernel::ops::boolean::Hit;
  Ctx searched = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  Ctx hinted = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const Vec3 p{nan, 1, 2};
  const std::size_t first = searched.builder.vertex(p);
  ASSERT_EQ(hinted.builder.vertex(p), first);
  const Hit hit{0.0, p, first, hinted.builder.solid.vertices.size()};
  const std::size_t want = searched.builder.vertex(p);
  EXPECT_NE(want, first);
  EXPECT_EQ(hinted.vertex_at(hit), want);
  EXPECT_EQ(hinted.builder.solid.vertices.size(), searched.builder.solid.vertices.size());
}

TEST(VertexContacts, VerticesOnFacesBecomeCandidatePointsStoredOnce) {
  // B sits on A's top, overlapping a quarter of it: B's corner (1, 1, 2) lies inside A's top face and A's
  // corner (2, 2, 2) inside B's bottom face. Faces are -x, +x, -y, +y, -z, +z.
  const Solid a = fx::box({0, 0, 0}, {2, 2, 2});
  const Solid b = fx::box({1, 1, 2}, {3, 3, 4});
  Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
  ctx.vertex_contacts(0);
  ctx.vertex_contacts(1);
  const auto before = ctx.pair_pts;
  ctx.vertex_contacts(1);
  ctx.vertex_contacts(0);
  EXPECT_EQ(ctx.pair_pts, before);
  const auto vertex_of = [](const Solid& s, Vec3 p) {
    return static_cast<std::size_t>(std::find(s.vertices.begin(), s.vertices.end(), p) - s.vertices.begin());
  };
  const std::size_t vb = ctx.vertex_map[1][vertex_of(b, {1, 1, 2})];
  const std::size_t va = ctx.vertex_map[0][vertex_of(a, {2, 2, 2})];
  const std::map<FacePair, std::vector<std::size_t>> expected = {
      {{5, 0}, {vb}}, {{5, 2}, {vb}}, {{5, 4}, {va, vb}}, {{1, 4}, {va}}, {{3, 4}, {va}},
  };
  std::map<FacePair, std::vector<std::size_t>> got(ctx.pair_pts.begin(), ctx.pair_pts.end());
  // Within each pair the order is the order of discovery: side 0's vertices first.
  EXPECT_EQ(got, expected);
}

TEST(EdgeHits, SeamsOfACylinderThroughACubeHitTopAndBottom) {
  Ctx ctx = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  const Hits ha = ctx.edge_hits(0, nullptr).value();
  for (const auto& list : ha) EXPECT_TRUE(list.empty());
  const Hits hb = ctx.edge_hits(1, nullptr).value();
  const Solid& b = ctx.solid(1);
  std::size_t seams = 0;
  for (std::size_t j = 0; j < b.edges.size(); ++j) {
    if (!b.edges[j].curve.as<Curve::Line>()) {
      EXPECT_TRUE(hb[j].empty()) << "circle " << j;
      continue;
    }
    ++seams;
    ASSERT_EQ(hb[j].size(), 2u) << "seam " << j;
    std::set<double> zs;
    for (const auto& h : hb[j]) {
      zs.insert(h.p.z);
      EXPECT_LT(h.p.distance(b.edges[j].curve.eval(h.t)), 1e-12);
    }
    EXPECT_EQ(zs, (std::set<double>{0.0, 10.0}));
  }
  EXPECT_EQ(seams, 2u);
  // Both seams give candidates to the pairs of A's top and bottom with both half-cylinders.
  for (std::size_t face_a : {4u, 5u})
    for (std::size_t face_b : {0u, 1u}) EXPECT_EQ(ctx.pair_pts.at({face_a, face_b}).size(), 2u);
}

TEST(EdgeHits, VerticesOfTheOtherSideOnAnEdgeAreFoundLikeABruteForceScan) {
  // A box whose edges carry many vertices of a row of thin boxes standing on its top edge line.
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> x(0.0, 9.0);
  for (int round = 0; round < 5; ++round) {
    const Solid a = fx::box({0, 0, 0}, {10, 2, 2});
    Solid b;
    for (int i = 0; i < 12; ++i) {
      const double x0 = x(rng);
      b = b.merged(fx::box({x0, 2, 2}, {x0 + 0.3, 2.5, 2.5}));
    }
    Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
    const Hits ha = ctx.edge_hits(0, nullptr).value();
    for (std::size_t j = 0; j < a.edges.size(); ++j) {
      const auto& e = a.edges[j];
      std::vector<Vec3> expected;
      for (Vec3 q : b.vertices) {
        const double t = cadkernel::ops::boolean::edge_param(e, q);
        if (std::fmin(q.distance(e.curve.eval(t)), std::fmin(q.distance(e.curve.eval(e.t0)),
                                                              q.distance(e.curve.eval(e.t1)))) < 1e-6) {
          expected.push_back(q);
        }
      }
      std::vector<Vec3> got;
      for (const auto& h : ha[j]) {
        if (std::find(b.vertices.begin(), b.vertices.end(), h.p) != b.vertices.end()) got.push_back(h.p);
      }
      // Face crossings of the same points come first; the vertex hits are the tail in vertex order.
      ASSERT_GE(got.size(), expected.size()) << "edge " << j;
      EXPECT_EQ(std::vector<Vec3>(got.end() - static_cast<std::ptrdiff_t>(expected.size()), got.end()), expected)
          << "edge " << j;
    }
  }
}

TEST(PointSet, FindsThePointsOfAGrownBoxInOrder) {
  std::mt19937_64 rng(5);
  std::uniform_real_distribution<double> u(0.0, 1.0);
  std::vector<Vec3> pts;
  for (int i = 0; i < 3000; ++i) pts.push_back({u(rng), u(rng), u(rng)});
  // Points exactly on and just off the grown bounds of one box.
  const BBox box{{0.25, 0.25, 0.25}, {0.5, 0.5, 0.5}};
  const double h = 1e-6;
  for (double d : {0.0, 1e-12, -1e-12}) {
    pts.push_back({box.min.x - h + d, 0.3, 0.3});
    pts.push_back({0.3, box.max.y + h + d, 0.3});
  }
  const cadkernel::ops::boolean::detail::PointSet set(pts);
  for (int k = 0; k < 50; ++k) {
    BBox q{{u(rng), u(rng), u(rng)}, {}};
    q.max = q.min + Vec3{0.2 * u(rng), 0.2 * u(rng), 0.2 * u(rng)};
    if (k == 0) q = box;
    std::vector<std::size_t> brute;
    for (std::size_t i = 0; i < pts.size(); ++i)
      if (cadkernel::ops::boolean::detail::inside_grown(q, h, pts[i])) brute.push_back(i);
    EXPECT_EQ(set.inside(q, h), brute);
  }
}

// A resting wall's foot piece (a fitted pipe and planes) and the filleted body of a side-edge draw it was built
// for: the piece's edge between its pipes runs along the box's bottom plane within a hair, into the body's upright
// round, and crosses the arc where that round meets the plane at a small angle. Every hit of an edge on a face of the
// other side is a candidate point of the edge's faces with each face of the other side that holds it (a scan of all
// faces), so that the sections of the round and of the plane with the pipe end at the one point. Found on each face
// alone the two ends lay 9e-5 apart and the plane's section, with no point at that end, was lost. The union is still
// refused: by the box's upright edge the piece's pipes rise above its face at the corner's level, which runs on under
// them, so the piece is no valid body there.
TEST(EdgeHits, AHitOnAFacesBoundaryIsAPointOfEveryFaceMeetingThere) {
  const Solid a = fx::testdata_body("ops/resting-foot-body.txt").value_or(Solid{});
  const Solid b = fx::testdata_body("ops/resting-foot-tool.txt").value_or(Solid{});
  ASSERT_FALSE(a.faces.empty());
  ASSERT_FALSE(b.faces.empty());
  Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
  ctx.vertex_contacts(0);
  ctx.vertex_contacts(1);
  const std::array<Hits, 2> hits{ctx.edge_hits(0, nullptr).value(), ctx.edge_hits(1, nullptr).value()};
  int shared = 0;
  for (int s = 0; s < 2; ++s) {
    const SolidIndex& other = ctx.solid_index[1 - s];
    for (std::size_t j = 0; j < ctx.solid(s).edges.size(); ++j)
      for (const cadkernel::ops::boolean::Hit& h : hits[s][j]) {
        std::vector<std::size_t> holding;
        for (std::size_t g = 0; g < other.solid->faces.size(); ++g) {
          const cadkernel::topo::Face& face = other.solid->faces[g];
          if (std::fabs(face.surface.sdf(h.p)) < 1e-6 &&
              cadkernel::topo::facepoly::locate_in_face(*other.solid, face, other.polys[g], h.p, 1e-6) !=
                  cadkernel::topo::facepoly::Loc::Out)
            holding.push_back(g);
        }
        shared += holding.size() > 1 ? 1 : 0;
        for (const std::size_t g : holding)
          for (const std::size_t f : ctx.incidence[s].faces_of_edge(j)) {
            const auto found = ctx.pair_pts.find(s == 0 ? FacePair{f, g} : FacePair{g, f});
            EXPECT_TRUE(found != ctx.pair_pts.end() &&
                        std::find(found->second.begin(), found->second.end(), h.v) != found->second.end())
                << "side " << s << " edge " << j << " face " << f << " at " << h.p.debug() << " on face " << g;
          }
      }
  }
  EXPECT_GT(shared, 0);
  const auto joined = cadkernel::ops::boolean::union_(a, b);
  EXPECT_FALSE(joined.has_value());
}

TEST(EdgeHits, ARaisedFlagStopsBeforeTheFirstEdge) {
  Ctx ctx = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  const auto flag = std::make_shared<std::atomic<bool>>(true);
  const auto r = ctx.edge_hits(0, flag);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error(), Error::cancelled());
}

TEST(SplitEdges, SeamsAreCutInThreeAndEveryPieceJoinsItsEnds) {
  const Ctx ctx = sectioned(cube10(), through_cylinder());
  const Solid& b = ctx.solid(1);
  for (std::size_t j = 0; j < b.edges.size(); ++j) {
    const auto& pieces = ctx.edge_pieces[1][j];
    ASSERT_EQ(pieces.size(), b.edges[j].curve.as<Curve::Line>() ? 3u : 1u) << "edge " << j;
    // The pieces run from the edge's first vertex to its second, end to end.
    std::size_t at = ctx.vertex_map[1][b.edges[j].v0];
    for (const auto& c : pieces) {
      const auto& e = ctx.builder.solid.edges[c.edge];
      EXPECT_EQ(c.fwd ? e.v0 : e.v1, at);
      at = c.fwd ? e.v1 : e.v0;
    }
    EXPECT_EQ(at, ctx.vertex_map[1][b.edges[j].v1]);
  }
  // A's edges stay whole.
  for (const auto& pieces : ctx.edge_pieces[0]) EXPECT_EQ(pieces.size(), 1u);
}

TEST(SplitEdges, ANaNHitParameterLeavesTheOtherCutsInOrder) {
  // A's edge 0..10 along x at y = z = 0, cut at 3 and 1 with a NaN parameter between them.
  const Solid a = fx::box({0, 0, 0}, {10, 1, 1});
  Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(Solid{}));
  std::size_t j = 0;
  while (!(a.edges[j].curve.as<Curve::Line>() && a.vertices[a.edges[j].v0] == Vec3{0, 0, 0} &&
           a.vertices[a.edges[j].v1] == Vec3{10, 0, 0}))
    ++j;
  Hits hits(a.edges.size());
  const auto& line = *a.edges[j].curve.as<Curve::Line>();
  const auto t_of = [&](double x) { return (Vec3{x, 0, 0} - line.o).dot(line.d); };
  hits[j] = {{t_of(3), {3, 0, 0}}, {NAN, {5, 0.5, 0}}, {t_of(1), {1, 0, 0}}};
  ctx.split_edges(0, hits, {});
  const auto& pieces = ctx.edge_pieces[0][j];
  ASSERT_GE(pieces.size(), 3u);
  std::vector<double> xs;
  for (std::size_t k = 0; k < 3; ++k) {
    const auto& e = ctx.builder.solid.edges[pieces[k].edge];
    xs.push_back(ctx.builder.solid.vertices[pieces[k].fwd ? e.v0 : e.v1].x);
    if (k == 2) xs.push_back(ctx.builder.solid.vertices[pieces[k].fwd ? e.v1 : e.v0].x);
  }
  EXPECT_EQ(xs, (std::vector<double>{0, 1, 3, 10}));
}

TEST(SplitEdges, AnEdgeLyingInAFaceOfTheOtherSideIsRecordedOnIt) {
  // B's bottom edges at z = 2 lie inside A's top face.
  const Solid a = fx::box({0, 0, 0}, {4, 4, 2});
  const Solid b = fx::box({1, 1, 2}, {3, 3, 3});
  const Ctx ctx = sectioned(a, b);
  const auto& on_top = ctx.face_edges[0][5];
  std::set<std::size_t> edges;
  for (const auto& c : on_top) edges.insert(c.edge);
  EXPECT_EQ(edges.size(), 4u);
  for (std::size_t e : edges) {
    const auto& edge = ctx.builder.solid.edges[e];
    EXPECT_EQ(edge.curve.eval(0.5 * (edge.t0 + edge.t1)).z, 2.0);
  }
}

TEST(Sections, ACylinderThroughACubeLeavesHalfCirclesOnBothSides) {
  std::vector<cadkernel::control::Progress> reports;
  std::mutex lock;
  cadkernel::control::Control options;
  options.progress = std::make_shared<const cadkernel::control::ProgressFn>([&](const cadkernel::control::Progress& p) {
    std::lock_guard g(lock);
    reports.push_back(p);
  });
  const Ctx ctx = sectioned(cube10(), through_cylinder(), options);
  std::set<std::size_t> on_a, on_b;
  for (std::size_t f : {4u, 5u}) {
    ASSERT_EQ(ctx.face_edges[0][f].size(), 2u) << "face " << f;
    for (const auto& c : ctx.face_edges[0][f]) on_a.insert(c.edge);
  }
  for (std::size_t f : {0u, 1u}) {
    ASSERT_EQ(ctx.face_edges[1][f].size(), 2u) << "face " << f;
    for (const auto& c : ctx.face_edges[1][f]) on_b.insert(c.edge);
  }
  EXPECT_EQ(on_a, on_b);
  ASSERT_EQ(on_a.size(), 4u);
  const Surface cyl = ctx.solid(1).faces[0].surface;
  double length = 0;
  for (std::size_t e : on_a) {
    const auto& edge = ctx.builder.solid.edges[e];
    ASSERT_TRUE(edge.curve.as<Curve::Circle>());
    length += edge.curve.length(edge.t0, edge.t1);
    const Vec3 mid = edge.curve.eval(0.5 * (edge.t0 + edge.t1));
    EXPECT_LT(std::fabs(cyl.sdf(mid)), 1e-9);
    EXPECT_TRUE(mid.z == 0.0 || mid.z == 10.0);
  }
  EXPECT_NEAR(length, 2 * 2 * PI * 2, 1e-9);
  // Other faces of A get no section edges.
  for (std::size_t f : {0u, 1u, 2u, 3u}) EXPECT_TRUE(ctx.face_edges[0][f].empty());
  // One report per candidate pair, stage 0, the last reaching the total.
  ASSERT_FALSE(reports.empty());
  std::uint64_t most = 0;
  for (const auto& p : reports) {
    EXPECT_EQ(p.stage, 0);
    EXPECT_EQ(p.total, reports.size());
    most = std::max(most, p.done);
  }
  EXPECT_EQ(most, reports.size());
}

TEST(Sections, APairWithoutCandidatesThatIsSurelyApartIsNotIntersected) {
  // A's top face z = 1 against B's side x = 0.2 of a box floating 0.01 above it.
  const Solid a = fx::unit_cube();
  const Solid b = fx::box({0.2, 0.2, 1.01}, {0.8, 0.8, 2});
  Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
  const FacePair pair{5, 0};
  EXPECT_TRUE(ctx.pair_curves(pair, {})->curves.empty());
  // The same pair with a candidate point is intersected: the planes meet along a line.
  ctx.add_pair_pt(0, 5, 0, ctx.builder.vertex({0.2, 0.5, 1}));
  const auto r = ctx.pair_curves(pair, {});
  ASSERT_EQ(r->curves.size(), 1u);
  EXPECT_TRUE(r->curves[0].as<Curve::Line>());
  ASSERT_EQ(r->cands.size(), 1u);
  // And a raised flag gives the stop marker.
  cadkernel::control::Control stop;
  stop.cancel = std::make_shared<std::atomic<bool>>(true);
  EXPECT_FALSE(ctx.pair_curves(pair, stop).has_value());
  Ctx crossing = Ctx::new_(SolidIndex::new_(cube10()), SolidIndex::new_(through_cylinder()));
  const auto r2 = crossing.sections(stop);
  ASSERT_FALSE(r2.has_value());
  EXPECT_EQ(r2.error(), Error::cancelled());
}

TEST(IsoSeeds, SignChangesAlongIsoLinesLieOnBothSurfaces) {
  // The top face z = 2 of a 4 mm cube about the origin against a sphere r 3: the circle of radius √5 meets
  // the face only where |x| ≥ 1 (or |y| ≥ 1), so 6 of the 9 lines in each direction cross it twice.
  const Solid a = fx::box({-2, -2, -2}, {2, 2, 2});
  const Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(Solid{}));
  const Surface sphere{Surface::Sphere{Frame{}, 3}};
  const auto seeds = ctx.iso_seeds(0, 5, sphere, BBox{{-5, -5, -5}, {5, 5, 5}});
  ASSERT_EQ(seeds.size(), 24u);
  for (Vec3 p : seeds) {
    EXPECT_EQ(p.z, 2.0);
    EXPECT_NEAR(std::hypot(p.x, p.y), std::sqrt(5.0), 1e-12);
  }
  // Samples outside the box are not used: a box around the half x > 0 keeps only crossings there.
  const auto half = ctx.iso_seeds(0, 5, sphere, BBox{{0.1, -5, -5}, {5, 5, 5}});
  EXPECT_FALSE(half.empty());
  for (Vec3 p : half) EXPECT_GT(p.x, 0.1);
}

// A flat NURBS sheet z = c over [-3, 3]², of 12 × 3 quadratic spans.
Surface flat_sheet(double c) {
  namespace ns = cadkernel::geom::nurbs::surface;
  using ns::NurbsSurface;
  const auto knots = [](int spans) {
    std::vector<double> k{0, 0};
    for (int i = 0; i <= spans; ++i) k.push_back(static_cast<double>(i) / spans);
    k.insert(k.end(), {1, 1});
    return k;
  };
  const int rows = 14, columns = 5;
  ns::Net net(rows, std::vector<Vec3>(columns));
  ns::WeightNet weights(rows, std::vector<double>(columns, 1.0));
  for (int i = 0; i < rows; ++i)
    for (int j = 0; j < columns; ++j) net[i][j] = {-3.0 + 6.0 * i / (rows - 1), -3.0 + 6.0 * j / (columns - 1), c};
  auto s = NurbsSurface::new_(2, 2, knots(12), knots(3), net, weights);
  EXPECT_TRUE(s.has_value()) << s.error();
  return Surface{Surface::Nurbs{std::make_shared<const NurbsSurface>(std::move(*s))}};
}

// Samples far from a NURBS sheet are not inverted onto it, which must lose no crossing: a level sheet halfway
// between two samples of every line up a half cylinder (heights 0.5 apart) or along the meridians of a half
// sphere (π/24 apart) is met once by each of the 9 lines, though both ends of the step it crosses lie half a step
// away; no line round the axis meets it.
TEST(IsoSeeds, EveryLineUpACurvedFaceMeetsALevelSheetBetweenTwoSamples) {
  struct Case {
    const char* name;
    Solid body;
    double height;
    double radius;
  };
  const double lat = -PI / 2 + 13.5 * PI / 24;
  const Case cases[] = {
      {"half cylinder", fx::cylinder(2, 12), 6.25, 2.0},
      {"half sphere", fx::sphere(2), 2.0 * std::sin(lat), 2.0},
  };
  for (const Case& c : cases) {
    const Ctx ctx = Ctx::new_(SolidIndex::new_(c.body), SolidIndex::new_(Solid{}));
    const Surface sheet = flat_sheet(c.height);
    std::size_t faces = 0;
    for (std::size_t f = 0; f < c.body.faces.size(); ++f) {
      const Surface& s = c.body.faces[f].surface;
      if (!s.as<Surface::Cylinder>() && !s.as<Surface::Sphere>()) continue;
      ++faces;
      const auto seeds = ctx.iso_seeds(0, f, sheet, BBox{{-5, -5, -5}, {5, 5, 15}});
      EXPECT_EQ(seeds.size(), 9u) << c.name << " face " << f;
      for (Vec3 p : seeds) {
        EXPECT_NEAR(p.z, c.height, 1e-9) << c.name;
        EXPECT_NEAR(std::hypot(p.x, p.y), std::sqrt(c.radius * c.radius - (s.as<Surface::Sphere>() ? p.z * p.z : 0.0)),
                    1e-9)
            << c.name;
      }
    }
    EXPECT_EQ(faces, 2u) << c.name;
  }
}

// A filleted body and the piece of a ball rolling over its side edge, whose pipe is a NURBS patch: past the patch's
// border the side its closest point reports turns over, and the signed distance changes sign there without a
// zero. Such changes give no seed: every seed of every pair lies on the other surface.
TEST(IsoSeeds, WherePastANurbsBorderTheSideTurnsOverNoSeedIsGiven) {
  const Solid a = fx::testdata_body("ops/pivot-corner-body.txt").value_or(Solid{});
  const Solid b = fx::testdata_body("ops/pivot-corner-fill.txt").value_or(Solid{});
  ASSERT_FALSE(a.faces.empty());
  ASSERT_FALSE(b.faces.empty());
  const Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
  std::size_t seeds = 0;
  for (std::size_t fb = 0; fb < b.faces.size(); ++fb) {
    if (!b.faces[fb].surface.as<Surface::Nurbs>()) continue;
    for (std::size_t fa = 0; fa < a.faces.size(); ++fa) {
      const BBox& box_a = ctx.solid_index[0].face_boxes[fa];
      const BBox& box_b = ctx.solid_index[1].face_boxes[fb];
      if (!cadkernel::bvh::boxes_meet(box_a, box_b, 1e-6)) continue;
      BBox box = box_a;
      box.grow(box_b);
      for (Vec3 p : ctx.iso_seeds(0, fa, b.faces[fb].surface, box)) {
        ++seeds;
        EXPECT_LT(std::fabs(b.faces[fb].surface.sdf(p)), 1e-4) << "A" << fa << " B" << fb << " " << p.debug();
      }
    }
  }
  EXPECT_GT(seeds, 0u);
}

// The same piece against the body moved by small steps: where a NURBS patch's control points all lie more than
// twice a seed's residual to one side of a plane face, the patch lies in their hull and the plane's iso-lines find
// no seed, so that they need not be sampled; where the net reaches across the plane, they still find crossings.
TEST(IsoSeeds, APlaneClearOfAPatchsControlNetGivesNoSeeds) {
  const Solid body = fx::testdata_body("ops/pivot-corner-body.txt").value_or(Solid{});
  const Solid b = fx::testdata_body("ops/pivot-corner-fill.txt").value_or(Solid{});
  ASSERT_FALSE(body.faces.empty());
  ASSERT_FALSE(b.faces.empty());
  int clear = 0, across = 0;
  for (const Vec3 step : {Vec3{}, Vec3{0.05, 0, 0}, Vec3{0, -0.05, 0}, Vec3{0, 0, 0.05}, Vec3{-0.1, 0.1, -0.1}}) {
    Transform move = Transform::identity();
    move.t = step;
    const Solid a = body.transformed(move);
    const Ctx ctx = Ctx::new_(SolidIndex::new_(a), SolidIndex::new_(b));
    for (std::size_t fb = 0; fb < b.faces.size(); ++fb) {
      const auto* patch = b.faces[fb].surface.as<Surface::Nurbs>();
      if (!patch) continue;
      for (std::size_t fa = 0; fa < a.faces.size(); ++fa) {
        const Surface& plane = a.faces[fa].surface;
        const BBox& box_a = ctx.solid_index[0].face_boxes[fa];
        const BBox& box_b = ctx.solid_index[1].face_boxes[fb];
        if (!plane.as<Surface::Plane>() || !cadkernel::bvh::boxes_meet(box_a, box_b, 1e-6)) continue;
        double lo = INFINITY, hi = -INFINITY;
        for (const auto& row : patch->s->ctrl())
          for (const Vec3 q : row) {
            lo = std::fmin(lo, plane.sdf(q));
            hi = std::fmax(hi, plane.sdf(q));
          }
        BBox box = box_a;
        box.grow(box_b);
        const auto seeds = ctx.iso_seeds(0, fa, b.faces[fb].surface, box);
        if (lo > 2e-4 || hi < -2e-4) {
          ++clear;
          EXPECT_TRUE(seeds.empty()) << "A" << fa << " B" << fb << " moved " << step.debug();
        } else if (lo < -1e-3 && hi > 1e-3 && !seeds.empty()) {
          ++across;
        }
      }
    }
  }
  EXPECT_GT(clear, 0);
  EXPECT_GT(across, 0);
}

// Diagnostics are read once per process, so the lines are checked in a fresh child that sees the variable.
TEST(SectionsDeathTest, CoincidentFacesAndPiecesWriteTheirLines) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  setenv("CADKERNEL_DEBUG", "1", 1);
  EXPECT_EXIT(
      {
        sectioned(fx::unit_cube(), fx::box({0.5, 0, 0}, {1.5, 1, 1}));
        sectioned(cube10(), through_cylinder());
        std::exit(0);
      },
      testing::ExitedWithCode(0),
      "pair A4 B4: coincident(.|\n)*pair A5 B0: 1 curves, 2 candidate points\n   curve closed=true range "
      "\\[0.000,6.283\\] ends Vec3 \\{ [^}]* \\} Vec3 \\{ [^}]* \\}\n   cand v[0-9]+ "
      "Vec3 \\{ x: [37].0, y: 5.0, z: 10.0 \\} dist to curves [0-9]\\.[0-9][0-9]e-?[0-9]+\n(.|\n)*   A5 B0 interval \\[[0-9.]+, "
      "[0-9.]+\\] v[0-9]+->v[0-9]+ keep=true \\(mid in A: In, in B: In\\)");
  unsetenv("CADKERNEL_DEBUG");
}

}  // namespace
