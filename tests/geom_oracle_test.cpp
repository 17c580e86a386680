// The mesh toolkit against independent answers: GEOS (python3-shapely) measures polygons with holes and the
// union of their triangles; every closed solid and box, welded by position, uses each edge once each way
// and encloses the volume GEOS gives for its plan.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "support/command.hpp"
#include "support/fe_checks.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/model/geom.hpp"

namespace {

using namespace tarnel_fe::model::geom;
using tarnel_fe::support::Closure;
using tarnel_fe::support::closure_of;

// Each record: "P <rings>", every ring "<points> x y …", then "T <triangles> a b c …". Each answer line:
// polygon area, summed triangle areas, area of their union, area of the symmetric difference of polygon and
// union, 1 when the polygon is valid.
constexpr const char* kGeosMeasure = R"(
import sys
from shapely.geometry import Polygon
from shapely.ops import unary_union
tok = open(sys.argv[1]).read().split()
at = 0
def take():
    global at
    at += 1
    return tok[at - 1]
while at < len(tok):
    assert take() == "P"
    rings = []
    for _ in range(int(take())):
        n = int(take())
        rings.append([(float(take()), float(take())) for _ in range(n)])
    pts = [p for r in rings for p in r]
    assert take() == "T"
    tris = []
    for _ in range(int(take())):
        a, b, c = int(take()), int(take()), int(take())
        tris.append(Polygon([pts[a], pts[b], pts[c]]))
    poly = Polygon(rings[0], rings[1:])
    union = unary_union(tris) if tris else Polygon()
    valid = poly.is_valid
    apart = poly.symmetric_difference(union).area if valid else -1.0
    print(repr(poly.area), repr(sum(t.area for t in tris)), repr(union.area), repr(apart), 1 if valid else 0)
)";

struct Plan {
  std::vector<std::vector<P2>> rings;
  std::vector<Tri> tris;
};

struct Measure {
  double area = 0, triangles = 0, united = 0, apart = 0;
  int valid = 0;
};

std::vector<Measure> geos_measure(const std::vector<Plan>& plans) {
  std::string text;
  for (const Plan& p : plans) {
    text += "P " + std::to_string(p.rings.size()) + "\n";
    for (const auto& r : p.rings) {
      text += std::to_string(r.size());
      for (const P2& q : r) text += " " + base::display(q[0]) + " " + base::display(q[1]);
      text += "\n";
    }
    text += "T " + std::to_string(p.tris.size());
    for (const Tri& t : p.tris)
      for (const auto i : t) text += " " + std::to_string(i);
    text += "\n";
  }
  cadkernel::support::TempDir dir;
  std::ofstream(dir / "measure.py") << kGeosMeasure;
  std::ofstream(dir / "plans.txt") << text;
  std::istringstream out(
      cadkernel::support::command_output("/usr/bin/python3 " + (dir / "measure.py") + " " + (dir / "plans.txt")));
  std::vector<Measure> got;
  Measure m;
  while (out >> m.area >> m.triangles >> m.united >> m.apart >> m.valid) got.push_back(m);
  return got;
}

// Star-shaped ring round a centre: jittered even angles keep it simple. With at least 8 points between
// radii 60 and 100 it holds the disc of radius 50.
std::vector<P2> oracle_star(std::mt19937& rng, P2 centre, float r_lo, float r_hi, int n, bool ccw) {
  std::uniform_real_distribution<float> jitter(0, 0.45f), radius(r_lo, r_hi);
  std::vector<P2> out;
  for (int i = 0; i < n; ++i) {
    const float a = 2 * std::numbers::pi_v<float> * (static_cast<float>(i) + jitter(rng)) / static_cast<float>(n);
    const float r = radius(rng);
    out.push_back({centre[0] + r * std::cos(a), centre[1] + r * std::sin(a)});
  }
  if (!ccw) std::reverse(out.begin(), out.end());
  return out;
}

TEST(GeomOracle, TrianglesCoverRandomPolygonsWithHolesWithoutOverlap) {
  std::mt19937 rng(20261218);
  std::uniform_int_distribution<int> outer_n(8, 64), hole_n(3, 24), hole_count(0, 4);
  std::uniform_real_distribution<float> phase(0, 6.2f);
  std::vector<Plan> plans;
  for (int round = 0; round < 200; ++round) {
    Plan p;
    p.rings.push_back(oracle_star(rng, {0, 0}, 60, 100, outer_n(rng), true));
    const int k = hole_count(rng);
    const float ph = phase(rng);
    for (int j = 0; j < k; ++j) {
      const float a = ph + 2 * std::numbers::pi_v<float> * static_cast<float>(j) / static_cast<float>(k);
      const P2 c = k == 1 ? P2{0, 0} : P2{30 * std::cos(a), 30 * std::sin(a)};
      p.rings.push_back(oracle_star(rng, c, 5, 12, hole_n(rng), false));
    }
    const std::vector<std::span<const P2>> holes(p.rings.begin() + 1, p.rings.end());
    p.tris = triangulate_holes(p.rings[0], holes);
    plans.push_back(std::move(p));
  }
  const auto got = geos_measure(plans);
  ASSERT_EQ(got.size(), plans.size()) << "python3-shapely gave no answer";
  for (std::size_t i = 0; i < plans.size(); ++i) {
    const Measure& m = got[i];
    ASSERT_EQ(m.valid, 1) << i;
    EXPECT_NEAR(m.triangles, m.area, 1e-4 * m.area) << i;
    // No two triangles overlap: their areas add up to the area of their union.
    EXPECT_NEAR(m.united, m.triangles, 1e-6 * m.area) << i;
    EXPECT_LE(m.apart, 1e-4 * m.area) << i;
    std::size_t points = 0;
    for (const auto& r : plans[i].rings) points += r.size();
    // Every point stays a corner: points + 2 × holes − 2 triangles.
    EXPECT_EQ(plans[i].tris.size(), points + 2 * (plans[i].rings.size() - 1) - 2) << i;
  }
}

// A closed mesh and its volume from plan areas: the sum of each plan's area times its height, less `less`.
struct ClosedCase {
  std::string what;
  Mesh3 mesh;
  std::vector<std::pair<std::vector<std::vector<P2>>, double>> plans;
  // Volume taken out beside the plans' (bores).
  double less = 0;
};

std::vector<Contour> oracle_holes(std::mt19937& rng, Rect r, int count) {
  std::uniform_real_distribution<float> radius(1, 4);
  std::vector<Contour> out;
  for (int i = 0; i < count; ++i) {
    const float x = r.x + r.width * static_cast<float>(i + 1) / static_cast<float>(count + 1);
    out.push_back(Contour::circle({x, r.y + r.height / 2}, radius(rng)));
  }
  return out;
}

std::vector<P2> oracle_rounded(Rect r, float radius) {
  const P3 corners[] = {{r.x, r.y, radius},
                        {r.x + r.width, r.y, radius},
                        {r.x + r.width, r.y + r.height, radius},
                        {r.x, r.y + r.height, radius}};
  return Contour::filleted(corners).points;
}

TEST(GeomOracle, SolidsAndBoxesAreClosedWithTheVolumeOfTheirPlan) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> size(30, 80), corner(0, 12), rise(3, 20);
  std::uniform_int_distribution<int> holes_n(0, 3);
  std::vector<ClosedCase> cases;
  const Frame frames[] = {Frame{}, Frame{{5, -3, 2}, {0, 1, 0}, {0, 0, 1}},
                          Frame{{0, 0, 0}, {0.6f, 0.8f, 0}, {-0.8f, 0.6f, 0}}};
  for (int round = 0; round < 12; ++round) {
    const Rect r{-10, 5, size(rng), size(rng) / 2};
    const float rad = corner(rng), h = rise(rng) * (round % 3 == 2 ? -1.0f : 1.0f), wall = 1.5f, up = std::abs(h);
    const auto holes = oracle_holes(rng, r, holes_n(rng));
    const std::string n = std::to_string(round);
    // Both windings of the outline and of the holes.
    Contour outline = Contour::filleted(std::vector<P3>{
        {r.x, r.y, rad}, {r.x + r.width, r.y, rad}, {r.x + r.width, r.y + r.height, rad}, {r.x, r.y + r.height, rad}});
    std::vector<Contour> turned = holes;
    if (round % 2) {
      outline = outline.oriented(false);
      for (Contour& c : turned) c = c.oriented(true);
    }
    std::vector<std::vector<P2>> with_holes{outline.points}, outer{outline.points};
    for (const Contour& c : holes) with_holes.push_back(c.points);
    const std::vector<std::vector<P2>> inner{
        oracle_rounded({r.x + wall, r.y + wall, r.width - 2 * wall, r.height - 2 * wall}, std::max(rad - wall, 0.0f))};
    cases.push_back({"solid " + n, solid(outline, turned, frames[round % 3], {}, h), {{with_holes, up}}});
    cases.push_back({"closed cup " + n, cup(r, false, turned, rad, 4, up, wall), {{with_holes, up}}});
    // Open: the floor with its holes, then the rim round the inside.
    cases.push_back({"open cup " + n,
                     cup(r, true, turned, rad, 4, up + wall, wall),
                     {{with_holes, wall}, {outer, up}, {inner, -up}}});
  }
  // Two bores across a 40 × 20 × 20 bar along y: 32-gons of radius 3, with a countersink from radius 5 to 3
  // over 2 at each head.
  const std::vector<P3> bar{{0, 0, 0}, {40, 0, 0}, {40, 20, 0}, {0, 20, 0}};
  const double gon = 0.5 * 32 * std::sin(2 * std::numbers::pi / 32);
  for (const bool head : {false, true}) {
    BoreSpec b;
    b.origin = {12, 10, 10};
    b.axis = {0, 1, 0};
    b.radius = 3;
    b.has_head = head;
    b.head_radius = 5;
    b.head_dir = {0, 1, 0};
    BoreSpec second = b;
    second.origin = {28, 10, 9};
    second.axis = {0, -1, 0};
    const BoreSpec bores[] = {b, second};
    const double sink = head ? 2 * gon * (2.0 / 3.0 * (25 + 15 + 9) - 9 * 2) : 0;
    const Contour outline = Contour::filleted(bar);
    cases.push_back({head ? "headed bores" : "bores",
                     solid(outline, {}, Frame{}, bores, 20),
                     {{{outline.points}, 20}},
                     2 * gon * 9 * 20 + sink});
  }

  std::vector<Plan> plans;
  for (const ClosedCase& c : cases)
    for (const auto& [rings, height] : c.plans) plans.push_back({rings, {}});
  const auto got = geos_measure(plans);
  ASSERT_EQ(got.size(), plans.size()) << "python3-shapely gave no answer";
  std::size_t at = 0;
  for (const ClosedCase& c : cases) {
    double want = -c.less;
    for (const auto& [rings, height] : c.plans) want += got[at++].area * height;
    const Closure k = closure_of(c.mesh);
    EXPECT_EQ(k.open_edges, 0u) << c.what;
    EXPECT_GT(k.volume, 0) << c.what;
    EXPECT_NEAR(k.volume, want, 1e-5 * want) << c.what;
  }
}

}  // namespace
