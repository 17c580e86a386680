// Region extraction: a table of sketches with their regions, areas, holes and problems; the errors of the
// whole call; keys, orientation and repeatability; and random chord sketches against GEOS's polygonize.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "profile/steps.hpp"
#include "support/numbers.hpp"
#include "support/python.hpp"

namespace ombric_sketch::profile {
namespace {

using model::Sketch;
using sketch_testing::number;
using sketch_testing::run_python;

using ::support::PI;
// Join tolerance for the calls below. The plain nesting check passes it to contains as well, so it
// and the tested nesting judge points near a boundary by the same limit.
constexpr double TOL = 1e-6;

// Area of a wire of lines and arcs from its chords and circular segments, not by Green's integrals.
double chord_area(const ClosedWire& wire) {
  // Signed: counterclockwise wires count positive, clockwise ones negative. A curve that is
  // neither a line nor an arc adds only its chord, so the result is exact for lines and arcs
  // alone.
  double area = 0.0;
  for (const ProfileEdge& e : wire.edges) {
    const Vec2 s = e.curve.evaluate(0.0), t = e.curve.evaluate(1.0);
    area += 0.5 * s.cross(t);
    // A full circle starts and ends at one point, so its chord term is zero and this term gives
    // the whole disc: radius 5 gives 0.5 · 25 · 2π = 78.539816. The sign of the sweep carries the
    // direction.
    if (const auto* a = e.curve.as<Curve2::Arc>()) area += 0.5 * a->radius * a->radius * (a->sweep - std::sin(a->sweep));
  }
  return area;
}

// The hole areas are added, not subtracted, because holes run clockwise and their areas are
// already negative. A hole turned the wrong way would therefore show up as too large a net area.
double net_area(const Region& r) {
  double area = chord_area(r.outer);
  for (const ClosedWire& h : r.holes) area += chord_area(h);
  return area;
}

// Four lines through the corners in the given order.
std::vector<std::uint64_t> polygon(Sketch& s, const std::vector<Vec2>& corners) {
  // The ids come back in corner order, which lets a test address a given side or list the pairs of
  // a key. The modulo joins the last corner back to the first.
  std::vector<std::uint64_t> ids;
  for (std::size_t i = 0; i < corners.size(); ++i) {
    const Vec2 a = corners[i], b = corners[(i + 1) % corners.size()];
    ids.push_back(s.add_line(a.x, a.y, b.x, b.y));
  }
  return ids;
}

// Counterclockwise from the lower left corner, provided x0 < x1 and y0 < y1.
std::vector<std::uint64_t> square(Sketch& s, double x0, double y0, double x1, double y1) {
  return polygon(s, {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}});
}

// Cuts the message at its first space or bracket, so the table can list error kinds without their
// coordinates. A message with neither is kept whole, because substr accepts npos as the length.
std::string kind_of(const ProfileError& e) {
  const std::string text = e.display();
  return text.substr(0, text.find_first_of(" ("));
}

// The areas and holes lists run in parallel and must be equally long: the loop takes its count
// from areas and reads holes at the same index. Both follow the order of the returned regions.
struct RegionsCase {
  std::string name;
  std::function<void(Sketch&)> build;
  std::vector<double> areas;          // net areas, by region
  std::vector<std::size_t> holes;     // hole count, by region
  std::vector<std::string> problems;  // kinds, in order
};

TEST(ProfileRegions, TableOfSketches) {
  const std::vector<RegionsCase> cases = {
      {"empty", [](Sketch&) {}, {}, {}, {}},
      {"rectangle drawn clockwise", [](Sketch& s) { polygon(s, {{0, 0}, {0, 10}, {20, 10}, {20, 0}}); }, {200}, {0}, {}},
      {"rectangle around a circle",
       [](Sketch& s) {
         // The rectangle has 40 · 20 = 800 and the circle 25π = 78.539816, which leaves
         // 721.460184.
         square(s, 0, 0, 40, 20);
         s.add_circle(20, 10, 5);
       },
       {721.460184}, {1}, {}},
      {"circle in a circle in a rectangle",
       [](Sketch& s) {
         // Nesting alternates: the rectangle is a region, the circle of radius 5 is its hole, and
         // the circle of radius 2 inside that hole is a region again. The ring between the
         // circles, 21π, belongs to no region.
         square(s, 0, 0, 40, 20);
         s.add_circle(20, 10, 5);
         s.add_circle(21, 10, 2);
       },
       {721.460184, 4 * PI}, {1, 0}, {}},
      {"single line", [](Sketch& s) { s.add_line(0, 0, 5, 0); }, {}, {}, {"OpenVertex"}},
      {"three lines meeting in a Y",
       [](Sketch& s) {
         s.add_line(0, 0, 5, 0);
         s.add_line(0, 0, -3, 4);
         s.add_line(0, 0, -3, -4);
       },
       {}, {}, {"OpenVertex", "OpenVertex", "OpenVertex"}},
      {"two overlapping squares",
       [](Sketch& s) {
         // The overlap runs from (5,5) to (10,10), area 25, so 100 − 25 = 75 is left of each
         // square.
         square(s, 0, 0, 10, 10);
         square(s, 5, 5, 15, 15);
       },
       // The first square's rest, the second's, then the overlap: keys differ at the third and fourth pair.
       {75, 75, 25}, {0, 0, 0}, {}},
      {"two overlapping squares in a circle",
       [](Sketch& s) {
         // The squares now lie one level down, so all their faces together form one hole and none
         // is a region: 400π − (100 + 100 − 25) = 1081.637061.
         square(s, 0, 0, 10, 10);
         square(s, 5, 5, 15, 15);
         s.add_circle(7.5, 7.5, 20);
       },
       {1081.637061}, {1}, {}},
      {"circle cut by a diameter",
       [](Sketch& s) {
         s.add_circle(0, 0, 5);
         s.add_line(-5, 0, 5, 0);
       },
       {39.269908, 39.269908}, {0, 0}, {}},
      {"rectangle with a diagonal and a circle in one half",
       [](Sketch& s) {
         // The diagonal passes x = 15 at y = 7.5, so the circle around (15,3) lies wholly in the
         // lower half. That half holds the first two sides and is listed first, with the hole.
         square(s, 0, 0, 20, 10);
         s.add_line(0, 0, 20, 10);
         s.add_circle(15, 3, 1);
       },
       {100 - PI, 100}, {1, 0}, {}},
      {"square and an open chain",
       [](Sketch& s) {
         // The chain has two free ends, (20,0) and (30,10), but a single problem is expected for
         // it.
         square(s, 0, 0, 10, 10);
         s.add_line(20, 0, 30, 0);
         s.add_line(30, 0, 30, 10);
       },
       {100}, {0}, {"OpenVertex"}},
      {"square with a branch off a corner",
       [](Sketch& s) {
         // Three lines end at (10,10). The branch must not keep the square from closing around
         // that corner.
         square(s, 0, 0, 10, 10);
         s.add_line(10, 10, 15, 15);
       },
       {100}, {0}, {"OpenVertex"}},
      {"flat closed spline beside a square",
       [](Sketch& s) {
         // All control points have y = 0, so the spline closes without enclosing any area.
         square(s, 0, 0, 10, 10);
         // A failed ASSERT here leaves only this lambda; the loop below would carry on and check
         // the sketch without its spline.
         ASSERT_TRUE(s.add_closed_spline(2, {0, 0, 0, 1, 2, 3, 3, 3}, {{20, 0}, {25, 0}, {30, 0}, {25, 0}}));
       },
       {100}, {0}, {"DegenerateWire"}},
  };
  for (const RegionsCase& c : cases) {
    Sketch s;
    c.build(s);
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got) << c.name << ": " << got.error().display();
    // Must stop the test on a mismatch, since the loop indexes the regions by the table's length.
    ASSERT_EQ(got->regions.size(), c.areas.size()) << c.name;
    for (std::size_t i = 0; i < c.areas.size(); ++i) {
      const Region& r = got->regions[i];
      // The table's decimals are rounded to six places and so can be off by up to 5e-7. A much
      // tighter limit would reject correct areas.
      EXPECT_NEAR(net_area(r), c.areas[i], 1e-6) << c.name << " region " << i;
      EXPECT_EQ(r.holes.size(), c.holes[i]) << c.name << " region " << i;
      EXPECT_EQ(r.key, RegionKey::of(r.outer)) << c.name;
      EXPECT_GT(r.outer.signed_area(), 0.0) << c.name;
      for (const ClosedWire& h : r.holes) EXPECT_LT(h.signed_area(), 0.0) << c.name;
      if (i > 0) {
        // Strictly ascending keys show two things at once: no two regions of a sketch share a key,
        // and the order that the table relies on is fixed.
        EXPECT_LT(got->regions[i - 1].key, r.key) << c.name;
      }
    }
    std::vector<std::string> kinds;
    for (const ProfileError& p : got->problems) kinds.push_back(kind_of(p));
    EXPECT_EQ(kinds, c.problems) << c.name;
  }
}

TEST(ProfileRegions, KeysHolesAndProblemsInDetail) {
  {
    Sketch s;
    const auto sides = square(s, 0, 0, 40, 20);
    const auto circle = s.add_circle(20, 10, 5);
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got);
    // Holes do not enter the key.
    std::vector<std::pair<std::uint64_t, std::uint32_t>> key;
    // Each side is uncut, so it enters the key as its entity id with segment 0.
    for (const auto id : sides) key.emplace_back(id, 0);
    EXPECT_EQ(got->regions.at(0).key.pairs, key);
    EXPECT_EQ(got->regions.at(0).holes.at(0).edges.at(0).entity, circle);
  }
  {
    // A circle cut by a diameter: both halves would get (circle, diameter), so they keep piece numbers.
    Sketch s;
    const auto circle = s.add_circle(0, 0, 5);
    const auto diameter = s.add_line(0, -5, 0, 5);
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->regions.size(), 2u);
    for (const Region& r : got->regions) {
      EXPECT_NEAR(net_area(r), 39.269908, 1e-6);
      for (const auto& [entity, segment] : r.key.pairs) {
        EXPECT_TRUE(entity == circle || entity == diameter);
        // An uncut edge has segment 0, while here both the arcs and the diameter must carry
        // numbers of at least 65536. With those numbers dropped, the two halves would have equal
        // keys.
        EXPECT_GT(segment, 0xFFFFu);
      }
    }
  }
  {
    // Two overlapping squares inside a circle: the hole is their union outline, turned clockwise.
    Sketch s;
    square(s, 0, 0, 10, 10);
    square(s, 5, 5, 15, 15);
    const auto circle = s.add_circle(7.5, 7.5, 20);
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got);
    ASSERT_EQ(got->regions.size(), 1u);
    // The circle is not cut by anything, so its key is the single pair with segment 0, whatever
    // lies inside it.
    EXPECT_EQ(got->regions[0].key.pairs, (std::vector<std::pair<std::uint64_t, std::uint32_t>>{{circle, 0}}));
    ASSERT_EQ(got->regions[0].holes.size(), 1u);
    // Each square keeps two whole sides and the outer parts of its two cut sides, 4 + 4 = 8 edges.
    // The four pieces around the overlap are inside the union and must not appear.
    EXPECT_EQ(got->regions[0].holes[0].edges.size(), 8u);
    EXPECT_NEAR(chord_area(got->regions[0].holes[0]), -175, 1e-9);
  }
  {
    // A single line: the open vertex of its first end.
    Sketch s;
    const auto line = s.add_line(1, 2, 5, 2);
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got);
    // Compares the position and the entity id exactly, not just the kind as the table does.
    EXPECT_EQ(got->problems, (std::vector<ProfileError>{ProfileError::OpenVertex{{1, 2}, line}}));
  }
}

TEST(ProfileRegions, ConstructionAndRefusals) {
  Sketch s;
  // With every side marked as construction, the first argument of regions decides: false leaves
  // nothing to trace, true finds the square.
  for (const auto id : square(s, 0, 0, 10, 10)) s.construction.insert(id);
  EXPECT_TRUE(s.regions(false, TOL)->regions.empty());
  EXPECT_EQ(s.regions(true, TOL)->regions.size(), 1u);
  // NaN needs its own case because it fails every comparison, so a check written as tolerance <= 0
  // would let it through.
  for (const double bad : {0.0, -1.0, std::numeric_limits<double>::quiet_NaN()}) {
    EXPECT_EQ(s.regions(true, bad),
              std::unexpected(ProfileError{ProfileError::Invalid{"Join tolerance must be positive and finite"}}));
  }
  // A horizontal relation on a sloping side: not solved.
  Sketch sloped;
  const auto sides = polygon(sloped, {{0, 0}, {10, 1}, {10, 10}, {0, 10}});
  // The constraint is accepted while the side still rises from (0,0) to (10,1). No solve follows,
  // so regions must refuse instead of tracing geometry that breaks its own relation.
  ASSERT_TRUE(sloped.add_constraint(model::Constraint::Horizontal{sides[0]}));
  EXPECT_EQ(sloped.regions(false, TOL), std::unexpected(ProfileError{ProfileError::Unsolved{}}));
  // Arranged pieces that cannot be traced fail the whole call.
  std::vector<ProfileEdge> tiny{{Curve2::Line{{0, 0}, {10, 0}}, 1, 0},
                                {Curve2::Line{{10, 0}, {0, 1e-13}}, 2, 0},
                                {Curve2::Line{{0, 1e-13}, {0, 0}}, 3, 0},
                                {Curve2::Line{{0, 0}, {-1, 0}}, 4, 0}};
  // The points (0,0) and (0,1e-13) lie far closer than TOL, so the third line starts and ends at
  // what counts as one vertex. The result is an error for the call, not an entry in a problem
  // list.
  EXPECT_EQ(regions_of_edges(tiny, {}, TOL), std::unexpected(ProfileError{ProfileError::IntersectingBoundaries{{}}}));
}

TEST(ProfileRegions, SameBitsOnEveryRun) {
  Sketch s;
  square(s, 0, 0, 10, 10);
  square(s, 5, 5, 15, 15);
  s.add_circle(40, 40, 3);
  s.add_arc(30, 0, 35, 0, 25, 0);
  s.add_line(25, 0, 35, 0);
  s.add_line(20, 20, 21, 21);
  const auto first = s.regions(false, TOL);
  ASSERT_TRUE(first);
  // Three faces from the overlapping squares, one circle, and the half disc that the arc around
  // (30,0) forms with the line below it. The line from (20,20) to (21,21) is the one problem.
  EXPECT_EQ(first->regions.size(), 5u);
  EXPECT_EQ(first->problems.size(), 1u);
  // Equality has no tolerance here, so a change in the order of regions, edges or floating-point
  // sums between runs would fail.
  for (int run = 0; run < 3; ++run) EXPECT_EQ(s.regions(false, TOL), first);
}

// Nesting as plainly defined: every wire against every other.
std::vector<std::optional<std::size_t>> plain_parents(const std::vector<ClosedWire>& wires) {
  std::vector<std::optional<std::size_t>> parent(wires.size());
  for (std::size_t i = 0; i < wires.size(); ++i) {
    // Wires may run either way, so sizes are compared by magnitude.
    const double ai = std::fabs(wires[i].signed_area());
    for (std::size_t j = 0; j < wires.size(); ++j) {
      const double aj = std::fabs(wires[j].signed_area());
      // A parent must be strictly larger, which keeps two equal wires from becoming each other's
      // parent. Only the start of the first edge is tested, so crossing wires also get a definite
      // answer.
      if (j == i || !(aj > ai) || !contains(wires[i].edges[0].curve.evaluate(0), wires[j].edges, TOL)) continue;
      // Keeps the smallest container. Between containers of equal area the strict comparison keeps
      // the one with the lower index, and the tested function must break ties the same way.
      if (!parent[i] || aj < std::fabs(wires[*parent[i]].signed_area())) parent[i] = j;
    }
  }
  return parent;
}

TEST(ProfileRegions, NestingMatchesAllPairs) {
  std::mt19937 rng(57);
  std::uniform_int_distribution<int> lattice(0, 12), size(1, 12);
  std::size_t nested = 0;
  for (int round = 0; round < 40; ++round) {
    // Squares and circles on a lattice: nested, disjoint, crossing, sharing sides and equal.
    std::vector<ClosedWire> wires;
    // Between 2 and 15 wires a round.
    for (int k = 0; k < 2 + round % 14; ++k) {
      const double x = lattice(rng), y = lattice(rng), d = size(rng);
      ClosedWire w;
      if (rng() % 3 == 0) {
        w.edges.push_back({Curve2::Arc{{x, y}, d / 2, 0, FULL_TURN}, 1, 0});
      } else {
        const std::vector<Vec2> c{{x, y}, {x + d, y}, {x + d, y + d}, {x, y + d}};
        for (std::size_t e = 0; e < 4; ++e) w.edges.push_back({Curve2::Line{c[e], c[(e + 1) % 4]}, e, 0});
        // Gives some squares a negative area. The signed areas go into nesting_parents unchanged,
        // so it has to cope with both directions.
        if (rng() % 2 == 0) w = w.reversed();
      }
      wires.push_back(w);
    }
    std::vector<double> areas;
    for (const auto& w : wires) areas.push_back(w.signed_area());
    const auto want = plain_parents(wires);
    EXPECT_EQ(steps::nesting_parents(wires, areas, TOL), want) << round;
    nested += static_cast<std::size_t>(std::count_if(want.begin(), want.end(), [](const auto& p) { return p.has_value(); }));
  }
  // Guards against an empty success: if hardly any wire had a parent, two lists of empty values
  // would agree without testing much.
  EXPECT_GT(nested, 50u);
}

// Per round (the first number of each line): the face count, then the sorted face areas.
const char* polygonize_oracle = R"(
import sys
from collections import defaultdict
from shapely.geometry import LineString
from shapely.ops import polygonize, unary_union
rounds = defaultdict(list)
for line in open(sys.argv[1]):
    v = line.split()
    rounds[int(v[0])].append(LineString([(float(v[1]), float(v[2])), (float(v[3]), float(v[4]))]))
for r in sorted(rounds):
    faces = list(polygonize(unary_union(rounds[r])))
    print(len(faces), ' '.join(repr(a) for a in sorted(f.area for f in faces)))
)";

// A square's sides on the lattice, so points on them are exact.
Vec2 on_side(std::mt19937& rng, int side) {
  // Stays 0.5 away from the corners, so a chord cannot end at or almost at one.
  std::uniform_real_distribution<double> u(0.5, 9.5);
  const double t = u(rng);
  switch (side) {
    case 0: return {t, 0};
    case 1: return {10, t};
    case 2: return {t, 10};
    default: return {0, t};
  }
}

TEST(ProfileRegions, ChordsOfASquareAgreeWithPolygonize) {
  std::mt19937 rng(58);
  constexpr int ROUNDS = 12;
  std::string input;
  std::vector<std::vector<double>> ours;
  for (int round = 0; round < ROUNDS; ++round) {
    Sketch s;
    // Feeds the same segment to the sketch and to the Python input, so both sides work on the same
    // drawing.
    const auto add = [&](Vec2 a, Vec2 b) {
      s.add_line(a.x, a.y, b.x, b.y);
      input += std::to_string(round) + " " + number(a.x) + " " + number(a.y) + " " + number(b.x) + " " + number(b.y) + "\n";
    };
    const std::vector<Vec2> corners{{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    for (std::size_t k = 0; k < 4; ++k) add(corners[k], corners[(k + 1) % 4]);
    for (int k = 0; k < 1 + round % 7; ++k) {
      // The offset of 1 to 3 keeps b different from a, for example a = 3 with offset 2 gives 5 % 4
      // = 1. Two points on one side would make a chord lying along that side.
      const int a = static_cast<int>(rng() % 4), b = (a + 1 + static_cast<int>(rng() % 3)) % 4;
      add(on_side(rng, a), on_side(rng, b));
    }
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got) << round << ": " << got.error().display();
    // Every chord ends on a side of the square, so no end may be left open.
    EXPECT_TRUE(got->problems.empty()) << round;
    std::vector<double> areas;
    for (const Region& r : got->regions) areas.push_back(net_area(r));
    // Regions come in key order, while the oracle prints its areas sorted by size.
    std::sort(areas.begin(), areas.end());
    ours.push_back(areas);
  }
  // One Python run serves all rounds; it prints them in ascending order, which is the order they
  // are read back in.
  std::istringstream oracle(run_python(polygonize_oracle, input));
  for (int round = 0; round < ROUNDS; ++round) {
    std::size_t count = 0;
    ASSERT_TRUE(oracle >> count) << "python3-shapely gave no answer";
    const auto& areas = ours[static_cast<std::size_t>(round)];
    // Has to stop on a mismatch: reading a different number of areas than were printed would shift
    // every later round.
    ASSERT_EQ(areas.size(), count) << round;
    for (const double a : areas) {
      double want = 0;
      oracle >> want;
      EXPECT_NEAR(a, want, 1e-9 * want) << round;
    }
  }
}

// Per round (the first number of each line): the area covered an odd number of times.
const char* even_odd_oracle = R"(
import sys
from collections import defaultdict
from functools import reduce
from shapely.geometry import box
rounds = defaultdict(list)
for line in open(sys.argv[1]):
    v = line.split()
    rounds[int(v[0])].append(box(*[float(x) for x in v[1:]]))
for r in sorted(rounds):
    print(repr(reduce(lambda a, b: a.symmetric_difference(b), rounds[r]).area))
)";

TEST(ProfileRegions, NestedRectanglesGiveTheEvenOddArea) {
  std::mt19937 rng(59);
  std::uniform_real_distribution<double> u(0, 100);
  constexpr int ROUNDS = 6;
  std::string input;
  std::vector<double> totals;
  for (int round = 0; round < ROUNDS; ++round) {
    // Rectangles whose boundaries keep 0.5 apart: each pair nested or disjoint.
    struct Rect {
      double x0, y0, x1, y1;
    };
    std::vector<Rect> rects;
    const auto clear = [](const Rect& a, const Rect& b) {
      const double m = 0.5;
      // The margin applies both to rectangles side by side and to nested ones, so no two
      // boundaries touch or cross and each rectangle stays a whole wire.
      const bool apart = a.x1 + m < b.x0 || b.x1 + m < a.x0 || a.y1 + m < b.y0 || b.y1 + m < a.y0;
      const auto within = [&](const Rect& p, const Rect& q) {
        return q.x0 + m < p.x0 && p.x1 + m < q.x1 && q.y0 + m < p.y0 && p.y1 + m < q.y1;
      };
      return apart || within(a, b) || within(b, a);
    };
    // Random candidates are dropped when they do not fit. The limit on tries ends the loop even if
    // 25 rectangles never find room.
    for (int tries = 0; tries < 400 && rects.size() < 25; ++tries) {
      double x0 = u(rng), x1 = u(rng), y0 = u(rng), y1 = u(rng);
      // Ordered corners are needed by the margin tests above and by square, which expects them
      // that way.
      if (x1 < x0) std::swap(x0, x1);
      if (y1 < y0) std::swap(y0, y1);
      if (x1 - x0 < 1 || y1 - y0 < 1) continue;
      const Rect r{x0, y0, x1, y1};
      if (std::all_of(rects.begin(), rects.end(), [&](const Rect& o) { return clear(r, o); })) rects.push_back(r);
    }
    Sketch s;
    for (const Rect& r : rects) {
      square(s, r.x0, r.y0, r.x1, r.y1);
      input += std::to_string(round) + " " + number(r.x0) + " " + number(r.y0) + " " + number(r.x1) + " " +
               number(r.y1) + "\n";
    }
    const auto got = s.regions(false, TOL);
    ASSERT_TRUE(got);
    // Rectangles of area 10000, 2500 and 100, one inside the other, give the regions 10000 − 2500
    // and 100, in total 7600. Repeated symmetric difference in the oracle gives the same.
    double total = 0;
    for (const Region& r : got->regions) total += net_area(r);
    totals.push_back(total);
  }
  std::istringstream oracle(run_python(even_odd_oracle, input));
  for (int round = 0; round < ROUNDS; ++round) {
    // Without any output left, the read leaves −1; on text that is not a number it stores 0.
    // Either way the check below stops the test.
    double want = -1;
    oracle >> want;
    ASSERT_GT(want, 0) << "python3-shapely gave no answer";
    EXPECT_NEAR(totals[static_cast<std::size_t>(round)], want, 1e-9 * want) << round;
  }
}

}  // namespace
}  // namespace ombric_sketch::profile
