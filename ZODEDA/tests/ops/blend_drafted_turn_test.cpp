// Blends round the foot of a drafted boss, whose upright edges lean: chamfers meet in hips under both chamfer
// planes, beside walls leaning in or out, against a closed form by slicing the boss and the chamfers' planes
// level by level. Fillets of the foot, whose ball turns round a leaning edge on an ellipse, against the rolling
// ball's closed form section by section. The top rim's rounds meet in miters round the same edges, against the
// same slicing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/geom/nurbs/surface.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/convex.hpp"
#include "support/placement.hpp"
#include "support/random.hpp"
#include "support/stored_bodies.hpp"

namespace {

namespace drafted_turn {

using namespace cadkernel::math;
using cadkernel::geom::surface::Surface;
using cadkernel::profile::Profile;
using cadkernel::profile::Seg2;
using cadkernel::topo::Solid;

// The plate 60 × 50 with its top at z = 20; the boss from z = 12 to z = 45, drafted about the plate's top.
constexpr double PLATE_X = 60, PLATE_Y = 50, FLOOR = 20, TOP = 45;

struct Drafted {
  Solid body;
  std::vector<std::size_t> feet;      // the boss's edges on the plate's top
  std::vector<std::size_t> uprights;  // its edges rising from them
};

// The plate joined by the prism on the convex polygon (anticlockwise), its sides drafted by `leans` (one a side
// from the side starting at poly[i]; positive: narrowing upwards, zero: upright).
Drafted drafted_boss(const std::vector<Vec2>& poly, const std::vector<double>& leans) {
  std::vector<Seg2> outline;
  for (std::size_t i = 0; i < poly.size(); ++i) outline.push_back(Seg2::line(poly[i], poly[(i + 1) % poly.size()]));
  Solid boss = *cadkernel::ops::sweep::extrude(*Profile::new_(Frame{{0, 0, 12}}, outline, {}), TOP - 12);
  for (std::size_t i = 0; i < poly.size(); ++i) {
    if (leans[i] == 0) continue;
    // The side's face by its outward normal in plan.
    const Vec2 t = (poly[(i + 1) % poly.size()] - poly[i]) / (poly[(i + 1) % poly.size()] - poly[i]).length();
    std::vector<std::size_t> side;
    for (std::size_t f = 0; f < boss.faces.size(); ++f) {
      const auto* pl = boss.faces[f].surface.as<Surface::Plane>();
      const Vec3 n = pl ? (boss.faces[f].reversed ? -pl->f.z : pl->f.z) : Vec3{};
      if (pl && n.distance(Vec3{t.y, -t.x, 0}) < 1e-9) side.push_back(f);
    }
    EXPECT_EQ(side.size(), 1u);
    const auto drafted = cadkernel::ops::edit::draft(boss, side, {0, 0, 1}, {0, 0, FLOOR}, leans[i]);
    EXPECT_TRUE(drafted.has_value()) << drafted.error().display();
    boss = *drafted;
  }
  Drafted out{*cadkernel::ops::boolean::union_(blend_fixture::box({0, 0, 0}, {PLATE_X, PLATE_Y, FLOOR}), boss), {}, {}};
  const auto inner = [](Vec3 p) { return p.x > 1e-6 && p.x < PLATE_X - 1e-6 && p.y > 1e-6 && p.y < PLATE_Y - 1e-6; };
  const auto on_floor = [&](Vec3 p) { return std::abs(p.z - FLOOR) < 1e-9 && inner(p); };
  for (std::size_t i = 0; i < out.body.edges.size(); ++i) {
    const Vec3 a = out.body.vertices[out.body.edges[i].v0], b = out.body.vertices[out.body.edges[i].v1];
    if (on_floor(a) && on_floor(b)) out.feet.push_back(i);
    else if ((on_floor(a) && b.z > FLOOR + 1) || (on_floor(b) && a.z > FLOOR + 1)) out.uprights.push_back(i);
  }
  EXPECT_EQ(out.feet.size(), poly.size());
  EXPECT_EQ(out.uprights.size(), poly.size());
  return out;
}

Drafted drafted_boss(const std::vector<Vec2>& poly, double lean) {
  return drafted_boss(poly, std::vector<double>(poly.size(), lean));
}

// A boss side: at the floor m·x ≤ c (m the unit outward normal in plan), at height h above it
// m·x ≤ c − h·tan(lean).
struct Side {
  Vec2 m;
  double c, lean;
};

// The two polygons clipped_area passes between, kept by a caller that clips many sections.
struct ClipBuffers {
  std::vector<Vec2> poly, next;
};

// The convex polygon m·x ≤ c over all half-planes (a square 1000 across clipped by each), and its area.
double clipped_area(const std::vector<std::pair<Vec2, double>>& halves, ClipBuffers& buffers) {
  std::vector<Vec2>& poly = buffers.poly;
  std::vector<Vec2>& next = buffers.next;
  poly.assign({{-500, -500}, {500, -500}, {500, 500}, {-500, 500}});
  for (const auto& [m, c] : halves) {
    next.clear();
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
      const double fa = a.dot(m) - c, fb = b.dot(m) - c;
      if (fa <= 0) next.push_back(a);
      if ((fa < 0) != (fb < 0) && fa != fb) next.push_back(a + (b - a) * (fa / (fa - fb)));
    }
    poly.swap(next);
    if (poly.size() < 3) return 0;
  }
  double area = 0;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    area += (a.x * b.y - b.x * a.y) / 2;
  }
  return area;
}

// Composite Simpson over [a, b]: piecewise quadratic areas with a few kinks, to far below 1e-9 of the volumes.
template <class F>
double integral(F f, double a, double b, int n = 20000) {
  const double h = (b - a) / n;
  double sum = f(a) + f(b);
  for (int i = 1; i < n; ++i) sum += f(a + i * h) * (i % 2 ? 4 : 2);
  return sum * h / 3;
}

// The plate, the boss above it and what a chamfer of distance d of every foot edge adds: at each level the
// sides' chamfer planes (through the line d off the wall on the floor and the line d up the wall) bound a
// polygon, less the boss's own section; round each turn the two chamfer planes run on until they meet.
double chamfered_stand(const std::vector<Side>& sides, double d, int n = 20000) {
  // Each side's slopes, and the half-planes and polygons of one level at a time.
  std::vector<double> wall_slope, chamfer_rise, chamfer_run;
  for (const Side& s : sides) {
    wall_slope.push_back(std::tan(s.lean));
    chamfer_rise.push_back(1 + std::sin(s.lean));
    chamfer_run.push_back(std::cos(s.lean));
  }
  std::vector<std::pair<Vec2, double>> level;
  ClipBuffers buffers;
  const auto add_walls = [&](double h) {
    for (std::size_t i = 0; i < sides.size(); ++i) level.push_back({sides[i].m, sides[i].c - h * wall_slope[i]});
  };
  const auto add_chamfers = [&](double h) {
    for (std::size_t i = 0; i < sides.size(); ++i)
      level.push_back({sides[i].m, sides[i].c + d - h * chamfer_rise[i] / chamfer_run[i]});
  };
  const double boss = integral(
      [&](double h) {
        level.clear();
        add_walls(h);
        return clipped_area(level, buffers);
      },
      0, TOP - FLOOR);
  double reach = 0;
  for (const Side& s : sides) reach = std::max(reach, d * std::cos(s.lean));
  const double added = integral(
      [&](double h) {
        level.clear();
        add_chamfers(h);
        const double q = clipped_area(level, buffers);
        add_walls(h);
        return q - clipped_area(level, buffers);
      },
      0, reach, n);
  return PLATE_X * PLATE_Y * FLOOR + boss + added;
}

// The polygon's sides drafted by leans, one a side.
std::vector<Side> drafted_sides(const std::vector<Vec2>& poly, const std::vector<double>& leans) {
  std::vector<Side> out;
  for (std::size_t i = 0; i < poly.size(); ++i) {
    const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
    const Vec2 t = (b - a) / (b - a).length();
    const Vec2 m{t.y, -t.x};
    out.push_back({m, m.dot(a), leans[i]});
  }
  return out;
}

std::vector<Side> drafted_sides(const std::vector<Vec2>& poly, double lean) {
  return drafted_sides(poly, std::vector<double>(poly.size(), lean));
}

const std::vector<Vec2> RECT{{20, 19}, {40, 19}, {40, 31}, {20, 31}};
const std::vector<Vec2> PENTAGON{{22, 16}, {38, 15}, {42, 27}, {30, 35}, {18, 28}};
const std::vector<Vec2> TRIANGLE{{18, 15}, {44, 18}, {27, 36}};

std::vector<Vec2> turned(std::vector<Vec2> poly, double angle) {
  const Vec2 c{30, 25};
  for (Vec2& p : poly) {
    const Vec2 q = p - c;
    p = c + Vec2{q.x * std::cos(angle) - q.y * std::sin(angle), q.x * std::sin(angle) + q.y * std::cos(angle)};
  }
  return poly;
}

// A rectangle about (30, 25) of random width and height in the ranges, turned by a random angle.
struct Drawn {
  double w, h;
  std::vector<Vec2> poly;
};
Drawn random_rectangle(std::mt19937_64& rng, std::pair<double, double> ws, std::pair<double, double> hs) {
  using cadkernel::support::random_uniform;
  const double w = random_uniform(rng, ws.first, ws.second), h = random_uniform(rng, hs.first, hs.second);
  return {w, h,
          turned({{30 - w / 2, 25 - h / 2}, {30 + w / 2, 25 - h / 2}, {30 + w / 2, 25 + h / 2}, {30 - w / 2, 25 + h / 2}},
                 random_uniform(rng, -PI, PI))};
}

struct Case {
  std::string name;
  std::vector<Vec2> poly;
  double lean, d;
};

std::vector<Case> cases() {
  return {{"rectangle, 3°", RECT, 3 * PI / 180, 2},
          {"turned rectangle, 10°", turned(RECT, PI / 6), 10 * PI / 180, 1.5},
          {"undercut rectangle, −5°", RECT, -5 * PI / 180, 2},
          {"pentagon, 7°", PENTAGON, 7 * PI / 180, 1},
          {"triangle, 4°", TRIANGLE, 4 * PI / 180, 2.5}};
}

TEST(DraftedBoss, TheSlicedClosedFormIsTheKnownHipOfAnUprightBoss) {
  // Upright walls: each corner's hip holds tan(φ/2)·d³/3 besides the bevel's d²/2 per length.
  const double d = 2, want = PLATE_X * PLATE_Y * FLOOR + 20 * 12 * 25 + 64 * d * d / 2 + 4 * d * d * d / 3;
  EXPECT_NEAR(chamfered_stand(drafted_sides(RECT, 0), d), want, 1e-9 * want);
}

// A boss whose walls lean by leans (one a side), and a blend size.
struct Walls {
  std::string name;
  std::vector<Vec2> poly;
  std::vector<double> leans;
  double d;
};

const std::string REFUSED = "the corner where they turn round a leaning edge is not supported";

// The blend refused with the sentence that says why.
void expect_refused(const cadkernel::Result<Solid>& f, const std::string& what) {
  ASSERT_FALSE(f.has_value()) << what << ": a body of " << cadkernel::support::volume(*f);
  EXPECT_NE(f.error().message().find(REFUSED), std::string::npos) << what << ": " << f.error().display();
  EXPECT_EQ(f.error().message().rfind("cannot blend edges ", 0), 0u) << what << ": " << f.error().message();
}

// Points sampled round the boss's foot that the body places otherwise than the walls' and the chamfer planes'
// half-spaces do: material under the plate's top, in the boss, or under every chamfer plane.
// How many of 20000 points sampled over the polygon's box (grown by margin) between heights lo and hi the body places
// otherwise than inside(p) does.
template <class Inside>
int misplaced_by(const Solid& body, const std::vector<Vec2>& poly, double margin, double lo, double hi,
                 std::uint64_t seed, Inside inside) {
  const auto index = cadkernel::query::SolidIndex::new_(body);
  std::mt19937_64 rng(seed);
  double lo_x = INFINITY, hi_x = -INFINITY, lo_y = INFINITY, hi_y = -INFINITY;
  for (const Vec2 p : poly) {
    lo_x = std::min(lo_x, p.x), hi_x = std::max(hi_x, p.x), lo_y = std::min(lo_y, p.y), hi_y = std::max(hi_y, p.y);
  }
  int wrong = 0;
  for (int i = 0; i < 20000; ++i) {
    const Vec3 p{cadkernel::support::random_uniform(rng, lo_x - margin, hi_x + margin),
                 cadkernel::support::random_uniform(rng, lo_y - margin, hi_y + margin),
                 cadkernel::support::random_uniform(rng, lo, hi)};
    const auto loc = index.classify(p);
    if (loc != cadkernel::topo::facepoly::Loc::On && (loc == cadkernel::topo::facepoly::Loc::In) != inside(p)) ++wrong;
  }
  return wrong;
}

// Points sampled round the boss's foot that the body places otherwise than the walls' and the chamfer planes'
// half-spaces do: material under the plate's top, in the boss, or under every chamfer plane.
int misplaced(const Solid& body, const std::vector<Vec2>& poly, const std::vector<Side>& sides, double d) {
  return misplaced_by(body, poly, d + 1, FLOOR - 0.5, FLOOR + d + 0.5, 31, [&](Vec3 p) {
    const double h = p.z - FLOOR;
    bool boss = true, chamfered = true;
    for (const Side& sd : sides) {
      const double at = sd.m.dot(Vec2{p.x, p.y});
      boss = boss && at <= sd.c - h * std::tan(sd.lean);
      chamfered = chamfered && at <= sd.c + d - h * (1 + std::sin(sd.lean)) / std::cos(sd.lean);
    }
    return h <= 0 || boss || chamfered;
  });
}

// A count of misplaced points kept with the body it was taken of: a body the same to the bit (the chain blended
// again in another order) places every point alike, so it is not counted again.
struct MisplacedOnce {
  std::string text;
  int wrong = -1;
  template <class Count>
  int operator()(const Solid& body, Count count) {
    std::string now = cadkernel::io::native::write(body);
    if (wrong < 0 || now != text) wrong = count(), text = std::move(now);
    return wrong;
  }
};

// Walls leaning in, or out over the plate (undercut): the chamfer planes meet in hips.
TEST(DraftedBoss, ChamferedFeetMeetInHipsRoundTheLeaningEdges) {
  const Transform tilt = Transform::rotation({30, 25, 20}, Vec3{1, 2, 0.5}.unit(), 0.7);
  for (const Case& c : cases()) {
    const Drafted s = drafted_boss(c.poly, c.lean);
    const double want = chamfered_stand(drafted_sides(c.poly, c.lean), c.d);
    ASSERT_NEAR(cadkernel::support::volume(s.body), chamfered_stand(drafted_sides(c.poly, c.lean), 1e-300), 1e-9 * want)
        << c.name << ": the stand itself";
    std::vector<std::size_t> back(s.feet.rbegin(), s.feet.rend());
    MisplacedOnce counted;
    for (const auto& [edges, how] : {std::pair{s.feet, "in order"}, std::pair{back, "reversed"}}) {
      const auto f = cadkernel::ops::blend::chamfer(s.body, edges, c.d);
      const std::string what = c.name + " " + how;
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      // Plate 6, boss top, and per wall the wall and its bevel, the hips in the bevels' planes.
      EXPECT_EQ(f->faces.size(), 7 + 2 * c.poly.size()) << what;
      EXPECT_EQ(counted(*f, [&] { return misplaced(*f, c.poly, drafted_sides(c.poly, c.lean), c.d); }), 0) << what;
    }
    const auto t = cadkernel::ops::blend::chamfer(s.body.transformed(tilt), s.feet, c.d);
    ASSERT_TRUE(t.has_value()) << c.name << " tilted: " << t.error().display();
    cadkernel::support::expect_volume(*t, want, c.name + " tilted");
  }
}

// Whether the fillet of the feet is refused: beside a wall leaning out, or where a wall's straight fillet runs on
// past the vertex (an obtuse corner beside a wall leaning less, the edge leaning along the other wall).
bool fillet_refused(const std::vector<Vec2>& poly, const std::vector<double>& leans, double r);
// Some wall leans out, none beside another leaning out: round such a corner the tube's fold may be trimmed along
// its crease with the undercut wall's round.
bool undercut(const std::vector<double>& leans) {
  bool any = false;
  for (std::size_t i = 0; i < leans.size(); ++i) {
    if (leans[i] < 0 && leans[(i + 1) % leans.size()] < 0) return false;
    any = any || leans[i] < 0;
  }
  return any;
}
// The fillet of the feet of the boss against the rolling ball's closed form (below).
void expect_filleted_feet(const Walls& c, bool tilted = false);
// The fillet of the feet of a boss with a wall leaning out beside walls that do not (below): built and right, or
// refused saying so. Whether it was built.
bool expect_undercut_feet(const Walls& c, int per_point = 30);

// Bosses with some walls drafted and the others upright: round each leaning edge between an upright wall and a
// drafted one (leaning in or out) the chamfer planes meet in a hip as between two drafted walls. Fillets beside a
// wall leaning out, or where a straight fillet would run on past a vertex, are refused; the others against the
// rolling ball's closed form. The table's bosses from first up to (not including) last.
void expect_feet_beside_some_drafted_walls(std::size_t first, std::size_t last) {
  constexpr double DEG = PI / 180;
  const Walls table[] = {
      {"rectangle, one wall 5°", RECT, {5 * DEG, 0, 0, 0}, 1.5},
      {"rectangle, two walls beside each other", RECT, {0, 6 * DEG, 6 * DEG, 0}, 2},
      {"rectangle, two walls facing", RECT, {0, 6 * DEG, 0, 6 * DEG}, 1},
      {"rectangle, three walls", RECT, {4 * DEG, 0, 4 * DEG, 4 * DEG}, 1.8},
      {"turned rectangle, three walls", turned(RECT, 0.4), {9 * DEG, 9 * DEG, 0, 9 * DEG}, 1.2},
      {"turned rectangle, one wall 10°", turned(RECT, PI / 6), {0, 0, 10 * DEG, 0}, 1.5},
      {"turned rectangle, one wall 12°", turned(RECT, 1.1), {0, 12 * DEG, 0, 0}, 2.2},
      {"pentagon, two walls", PENTAGON, {7 * DEG, 0, 0, 3 * DEG, 0}, 1},
      {"triangle, one wall", TRIANGLE, {0, 4 * DEG, 0}, 2.5},
      {"rectangle, one wall leaning out", RECT, {-5 * DEG, 0, 0, 0}, 1.5},
      {"pentagon, one wall out, one in", PENTAGON, {0, -3 * DEG, 0, 5 * DEG, 0}, 1},
      {"turned rectangle, two walls out 12°", turned(RECT, 0.8), {0, -12 * DEG, -12 * DEG, 0}, 2},
      {"triangle, one wall out 15°", TRIANGLE, {-15 * DEG, 0, 0}, 1.5},
  };
  const Transform tilt = Transform::rotation({30, 25, 20}, Vec3{-2, 1, 0.7}.unit(), 0.9);
  // The fillets built again tilted: one boss for each kind of corner (upright beside leaning, two leaning, both on
  // a turned boss, acute).
  const std::vector<std::string> tilted{"rectangle, one wall 5°", "rectangle, two walls beside each other",
                                        "turned rectangle, three walls", "triangle, one wall"};
  for (std::size_t k = first; k < last; ++k) {
    const Walls& c = table[k];
    const Drafted s = drafted_boss(c.poly, c.leans);
    const std::vector<Side> sides = drafted_sides(c.poly, c.leans);
    const double want = chamfered_stand(sides, c.d);
    ASSERT_NEAR(cadkernel::support::volume(s.body), chamfered_stand(sides, 1e-300), 1e-9 * want)
        << c.name << ": the stand itself";
    if (undercut(c.leans)) {
      const bool built = expect_undercut_feet(c);
      // Beside an undercut wall alone the tube's fold is trimmed along its crease.
      if (c.name == "rectangle, one wall leaning out") {
        EXPECT_TRUE(built) << c.name;
      }
    } else if (fillet_refused(c.poly, c.leans, c.d)) {
      expect_refused(cadkernel::ops::blend::fillet(s.body, s.feet, c.d), c.name + ", fillet");
    } else {
      expect_filleted_feet(c, std::find(tilted.begin(), tilted.end(), c.name) != tilted.end());
    }
    std::vector<std::size_t> back(s.feet.rbegin(), s.feet.rend());
    MisplacedOnce counted;
    for (const auto& [edges, how] : {std::pair{s.feet, "in order"}, std::pair{back, "reversed"}}) {
      const auto f = cadkernel::ops::blend::chamfer(s.body, edges, c.d);
      const std::string what = c.name + " " + how;
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      EXPECT_EQ(f->faces.size(), 7 + 2 * c.poly.size()) << what;
      EXPECT_EQ(counted(*f, [&] { return misplaced(*f, c.poly, sides, c.d); }), 0) << what;
    }
    const auto t = cadkernel::ops::blend::chamfer(s.body.transformed(tilt), s.feet, c.d);
    ASSERT_TRUE(t.has_value()) << c.name << " tilted: " << t.error().display();
    cadkernel::support::expect_volume(*t, want, c.name + " tilted");
  }
}

// Split so that the shards share them: rectangles upright or turned, other bosses, walls leaning out.
TEST(DraftedBoss, ChamferedFeetBesideSomeDraftedWallsOfRectangles) { expect_feet_beside_some_drafted_walls(0, 5); }
TEST(DraftedBoss, ChamferedFeetBesideSomeDraftedWallsTurnedOrNotFourSided) { expect_feet_beside_some_drafted_walls(5, 9); }
TEST(DraftedBoss, ChamferedFeetBesideSomeDraftedWallsLeaningOut) { expect_feet_beside_some_drafted_walls(9, 13); }

// Round a leaning edge blended first the foot's blend would meet the bevel or the rolled edge on a slant: refused.
// So are fillets of the feet beside walls leaning out.
TEST(DraftedBoss, BlendsNotBuiltRoundLeaningEdgesAreRefused) {
  for (const Case& c : cases()) {
    const Drafted s = drafted_boss(c.poly, c.lean);
    std::vector<std::size_t> all = s.uprights;
    all.insert(all.end(), s.feet.begin(), s.feet.end());
    const std::vector<std::size_t> two{s.feet[0], s.feet[1]};
    expect_refused(cadkernel::ops::blend::chamfer(s.body, all, c.d), c.name + ", chamfer of feet and uprights");
    expect_refused(cadkernel::ops::blend::fillet(s.body, all, c.d), c.name + ", fillet of feet and uprights");
    // Round walls leaning out the tube would fold over itself.
    if (c.lean < 0)
      for (const auto& [edges, what] : {std::pair{s.feet, "the feet"}, std::pair{two, "two feet"}})
        expect_refused(cadkernel::ops::blend::fillet(s.body, edges, c.d), c.name + ", fillet of " + what);
  }
  // Upright walls still turn round on the torus.
  const Drafted upright = drafted_boss(RECT, 0);
  EXPECT_TRUE(cadkernel::ops::blend::fillet(upright.body, upright.feet, 2).has_value());
}

// Seeded: turned rectangles of any size, each wall upright or leaning in or out by 1°–15°, any chamfer distance:
// the body against the sliced closed form and the sampled half-spaces. The fillet of the same size of the same
// feet is refused wherever a wall leans out beside another, built about the crease or refused beside one alone,
// else against the rolling ball's closed form. The draws from first up to (not including) last are checked.
void expect_random_drafted_bosses(int first, int last) {
  using cadkernel::support::random_uniform;
  constexpr double DEG = PI / 180;
  std::mt19937_64 rng(20270117);
  for (int i = 0; i < 24; ++i) {
    const auto [w, h, poly] = random_rectangle(rng, {16, 26}, {14, 22});
    std::vector<double> leans(4);
    bool leaning = false;
    for (double& a : leans) {
      const double pick = random_uniform(rng, 0, 3);
      a = pick < 1 ? 0.0 : random_uniform(rng, 1, 15) * DEG * (pick < 2 ? 1 : -1);
      leaning = leaning || a != 0;
    }
    const double d = random_uniform(rng, 0.5, 2.5);
    if (i < first || i >= last) continue;
    const std::string what = fmt::format("case {}: {:.3f} × {:.3f}, leans {:.2f}° {:.2f}° {:.2f}° {:.2f}°, d {:.3f}",
                                         i, w, h, leans[0] / DEG, leans[1] / DEG, leans[2] / DEG, leans[3] / DEG, d);
    const Drafted s = drafted_boss(poly, leans);
    const std::vector<Side> sides = drafted_sides(poly, leans);
    const auto f = cadkernel::ops::blend::chamfer(s.body, s.feet, d);
    ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
    cadkernel::support::expect_volume(*f, chamfered_stand(sides, d), what);
    EXPECT_EQ(f->faces.size(), 15u) << what;
    EXPECT_EQ(misplaced(*f, poly, sides, d), 0) << what;
    if (undercut(leans))
      expect_undercut_feet({what, poly, leans, d}, 10);
    else if (fillet_refused(poly, leans, d))
      expect_refused(cadkernel::ops::blend::fillet(s.body, s.feet, d), what + ", fillet");
    else if (leaning)
      expect_filleted_feet({what, poly, leans, d});
  }
}

TEST(DraftedBoss, ChamferedFeetOfRandomDraftedBosses) { expect_random_drafted_bosses(0, 12); }
TEST(DraftedBoss, ChamferedFeetOfMoreRandomDraftedBosses) { expect_random_drafted_bosses(12, 18); }
TEST(DraftedBoss, ChamferedFeetOfStillMoreRandomDraftedBosses) { expect_random_drafted_bosses(18, 24); }

// The seeded boss whose foot fillet once meshed with sides not shared by its faces (two upright walls, two leaning
// in): the fillet closes at the default chord and at a coarse one. Its corner tubes pinch against the leaning
// edges, where they bend without bound: they are meshed at the chord asked, refined where they bend, and no face
// stops at the point limit (read into the patches' chords, the pinch once meshed them with over a million
// triangles, and the seam repair's flips between the two patches of one corner opened the mesh).
TEST(DraftedBoss, FilletedFeetOfALeaningPairMeshWatertight) {
  using cadkernel::support::random_uniform;
  constexpr double DEG = PI / 180;
  std::mt19937_64 rng(20270117);
  for (int i = 0; i <= 11; ++i) {
    const auto [w, h, poly] = random_rectangle(rng, {16, 26}, {14, 22});
    std::vector<double> leans(4);
    for (double& a : leans) {
      const double pick = random_uniform(rng, 0, 3);
      a = pick < 1 ? 0.0 : random_uniform(rng, 1, 15) * DEG * (pick < 2 ? 1 : -1);
    }
    const double d = random_uniform(rng, 0.5, 2.5);
    if (i < 11) continue;
    const Drafted s = drafted_boss(poly, leans);
    const auto f = cadkernel::ops::blend::fillet(s.body, s.feet, d);
    ASSERT_TRUE(f.has_value()) << f.error().display();
    const double volume = cadkernel::support::volume(*f);
    for (const double chord : {0.01, 0.2}) {
      const auto mesh = cadkernel::tess::tessellate(*f, {chord, 0.3});
      EXPECT_TRUE(cadkernel::support::watertight(mesh)) << "chord " << chord;
      // Within the chord of the body all over: its volume within its area times the chord.
      EXPECT_NEAR(mesh.volume(), volume, mesh.area() * chord) << "chord " << chord;
      EXPECT_TRUE(mesh.capped_faces.empty()) << "chord " << chord;
      EXPECT_LT(mesh.triangles.size(), 50000u) << "chord " << chord;
    }
  }
}

// A wall undercut by only 2°, where the crease of the tube with that wall's round lies close to the end section:
// the fillet of the feet against the rolling ball.
TEST(DraftedBoss, FilletBesideAWallUndercutByTwoDegrees) {
  EXPECT_TRUE(expect_undercut_feet({"rectangle, one wall leaning out 2°", RECT, {0, 0, 0, -2 * PI / 180}, 1.5}, 10));
}

// A boss with an undercut wall between two leaning in: the chamfer tools' ends stop short of the leaning edges,
// where the wall beside them has drawn in; the backs of the tools lie as deep as elsewhere and the body is the
// sliced one.
TEST(DraftedBoss, ChamferedFeetBesideAnUndercutWallBetweenTwoLeaningIn) {
  const Vec2 a{24.917944282747577, 10.501128693515064}, b{44.37549763149709, 19.578779904662444};
  const Vec2 t = (b - a) / (b - a).length(), n{-t.y, t.x};
  const double h = 21.981312610269704, d = 0.54016615603474816;
  const std::vector<Vec2> poly{a, b, b + n * h, a + n * h};
  const std::vector<double> leans{0.07079813218201185, 0, -0.034679718354519606, 0.079218948402112715};
  const Drafted s = drafted_boss(poly, leans);
  const std::vector<Side> sides = drafted_sides(poly, leans);
  for (const double size : {d, 0.5, 1.0, 2.5}) {
    const std::string what = fmt::format("d {}", size);
    const auto f = cadkernel::ops::blend::chamfer(s.body, s.feet, size);
    ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
    cadkernel::support::expect_volume(*f, chamfered_stand(sides, size), what);
    EXPECT_EQ(f->faces.size(), 15u) << what;
    EXPECT_EQ(misplaced(*f, poly, sides, size), 0) << what;
  }
}

// The boss's top rim rounded with r (its edges convex, the leaning edges left sharp): at each level the section is
// the polygon under each side's wall and, above where its round meets the wall, under the round's arc; the rounds
// of two sides meet in the miter of their cylinders round a leaning edge. The side's bound at height h over the
// plate.
double rim_bound(const Side& s, double r, double h) {
  const double axis = TOP - FLOOR - r;
  // Where the round meets the wall: r sin(lean) over its axis (a wall leaning in faces up).
  if (!(h > axis + r * std::sin(s.lean))) return s.c - h * std::tan(s.lean);
  // The round's axis: r under the top, r in from the wall (measured square to the wall).
  const double centre = s.c - axis * std::tan(s.lean) - r / std::cos(s.lean);
  return centre + std::sqrt(std::max(0.0, r * r - (h - axis) * (h - axis)));
}

double rounded_top(const std::vector<Side>& sides, double r) {
  const double top = TOP - FLOOR, axis = top - r;
  double lowest = top;
  for (const Side& s : sides) lowest = std::min(lowest, axis + r * std::sin(s.lean));
  std::vector<std::pair<Vec2, double>> out;
  ClipBuffers buffers;
  const auto section = [&](double h) {
    out.clear();
    for (const Side& s : sides) out.push_back({s.m, rim_bound(s, r, h)});
    return clipped_area(out, buffers);
  };
  // Below the rounds a polygon's area is quadratic in h; over them, taken by the angle round the axes.
  const double below = integral(section, 0, lowest);
  const double above = integral([&](double t) { return section(axis + r * std::sin(t)) * r * std::cos(t); },
                                std::asin((lowest - axis) / r), PI / 2);
  return PLATE_X * PLATE_Y * FLOOR + below + above;
}

// Points sampled round the rounded rim that the body places otherwise than the sides' bounds do (walls leaning out
// reach past the foot by up to 25 tan 15° at the top).
int misplaced_rim(const Solid& body, const std::vector<Vec2>& poly, const std::vector<Side>& sides, double r) {
  return misplaced_by(body, poly, 8, TOP - r - 0.5, TOP + 0.5, 37, [&](Vec3 p) {
    bool in = p.z <= TOP;
    for (const Side& sd : sides) in = in && sd.m.dot(Vec2{p.x, p.y}) <= rim_bound(sd, r, p.z - FLOOR);
    return in;
  });
}

// The top rim of a boss with walls drafted in or out, rounded: the rounds of two walls meet in a miter round the
// leaning edge between them.
TEST(DraftedBoss, FilletedTopRimRoundTheLeaningEdges) {
  constexpr double DEG = PI / 180;
  const Walls table[] = {
      {"upright rectangle", RECT, {0, 0, 0, 0}, 2},
      {"rectangle, all walls 5°", RECT, {5 * DEG, 5 * DEG, 5 * DEG, 5 * DEG}, 2},
      {"rectangle, one wall 10°", RECT, {10 * DEG, 0, 0, 0}, 1.5},
      {"turned rectangle, walls in and out", turned(RECT, 0.5), {0, -6 * DEG, 8 * DEG, 0}, 1},
      {"pentagon, 7°", PENTAGON, {7 * DEG, 7 * DEG, 7 * DEG, 7 * DEG, 7 * DEG}, 1.2},
      {"triangle, walls out 15° and in 12°", TRIANGLE, {-15 * DEG, 12 * DEG, 0}, 2},
      {"undercut rectangle, 4°", RECT, {-4 * DEG, -4 * DEG, -4 * DEG, -4 * DEG}, 1.5},
  };
  for (const Walls& c : table) {
    const Drafted s = drafted_boss(c.poly, c.leans);
    std::vector<std::size_t> rim;
    for (std::size_t i = 0; i < s.body.edges.size(); ++i) {
      const Vec3 a = s.body.vertices[s.body.edges[i].v0], b = s.body.vertices[s.body.edges[i].v1];
      if (std::abs(a.z - TOP) < 1e-9 && std::abs(b.z - TOP) < 1e-9) rim.push_back(i);
    }
    ASSERT_EQ(rim.size(), c.poly.size()) << c.name;
    const std::vector<Side> sides = drafted_sides(c.poly, c.leans);
    const double want = rounded_top(sides, c.d);
    ASSERT_NEAR(rounded_top(sides, 1e-300), chamfered_stand(sides, 1e-300), 1e-9 * want) << c.name;
    const auto f = cadkernel::ops::blend::fillet(s.body, rim, c.d);
    ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
    cadkernel::support::expect_volume(*f, want, c.name);
    // Plate 6, boss top, and per wall the wall and its round.
    EXPECT_EQ(f->faces.size(), 7 + 2 * c.poly.size()) << c.name;
    EXPECT_EQ(misplaced_rim(*f, c.poly, sides, c.d), 0) << c.name;
  }
}


// The fillet of r round the foot of a boss whose walls lean in or stand upright, no two upright ones side by side:
// the stand plus, along each wall, the fillet's section (the kite between the foot, the contacts and the ball's
// centre, less the ball's sector) over the straight run between the corners' joins, plus round each leaning edge
// the material under the ball's tube, integrated section by section along the ball's path.
namespace foot {

// The leaning edge at the vertex between walls with outward normals na and nb, unit, upwards.
Vec3 leaning_edge(Vec3 na, Vec3 nb) {
  Vec3 d = na.cross(nb).unit();
  return d.z < 0 ? -d : d;
}

// Where the ball leaves the straight run of the wall with outward normal n at the vertex v: r over the floor and
// r off the wall, touching the edge.
Vec3 join(Vec3 v, Vec3 d, Vec3 n, double r) { return v + d * (r * (1 - n.z) / d.z) + n * r; }

// The wall's outward normal: its plan normal tipped up by the lean.
Vec3 wall_normal(const Side& s) {
  return Vec3{s.m.x * std::cos(s.lean), s.m.y * std::cos(s.lean), std::sin(s.lean)};
}

// The ball's centre round the corner at v between walls na and nb: r over the floor and r from the edge's line, so
// on the ellipse where that plane cuts the cylinder about the line (a circle round an upright edge), from the join
// on one wall to the join on the other, the way round that faces out of the corner.
struct Round {
  Vec3 o, e1, e2;
  double a, b, t0, t1;
  Vec3 centre(double t) const { return o + e1 * (a * std::cos(t)) + e2 * (b * std::sin(t)); }
};

Round round_path(Vec3 v, Vec3 na, Vec3 nb, double r) {
  const Vec3 up{0, 0, 1}, d = leaning_edge(na, nb);
  const Vec3 lean{d.x, d.y, 0};
  Round p;
  p.o = v + d * (r / d.z);
  p.e1 = lean.length() > 1e-12 ? lean.unit() : Vec3{na.x, na.y, 0}.unit();
  p.e2 = up.cross(p.e1);
  p.a = r / d.z, p.b = r;
  const auto param = [&](Vec3 q) { return std::atan2((q - p.o).dot(p.e2) / p.b, (q - p.o).dot(p.e1) / p.a); };
  p.t0 = param(join(v, d, na, r));
  p.t1 = param(join(v, d, nb, r));
  // Of the two arcs between the joins, the one whose middle lies off the edge towards both walls' outsides.
  const auto outward = [&](double t0, double t1) {
    const Vec3 c = p.centre((t0 + t1) / 2);
    return (c - (v + d * (c - v).dot(d))).dot(na + nb) > 0;
  };
  while (p.t1 < p.t0) p.t1 += 2 * PI;
  if (!outward(p.t0, p.t1)) p.t1 -= 2 * PI;
  EXPECT_TRUE(outward(p.t0, p.t1));
  return p;
}

// The material under the ball's tube round the corner: at each point of the path the section square to it holds
// the region between the ball's circle, the floor and the corner of the boss (up to where the ball touches the
// edge), each element weighted by 1 − κρ for its reach ρ towards the path's centre of curvature.
double corner(Vec3 v, Vec3 na, Vec3 nb, double r) {
  const Vec3 up{0, 0, 1};
  const Round path = round_path(v, na, nb, r);
  const Vec3 d = leaning_edge(na, nb);
  const double a = path.a, b = path.b;
  const double lo_t = std::min(path.t0, path.t1), hi_t = std::max(path.t0, path.t1);
  // Along the arc by t = lo + (hi − lo)(1 − cos πs)/2: where the edge contact turns back at an end of the arc the
  // section's area changes there like a root of the distance from it, which steps crowding at the ends follow.
  const auto section = [&](double t) {
        const double speed = std::sqrt(a * a * std::sin(t) * std::sin(t) + b * b * std::cos(t) * std::cos(t));
        const double kappa = a * b / (speed * speed * speed);
        const Vec3 c = path.centre(t);
        const Vec3 foot = v + d * (c - v).dot(d);
        const Vec3 tangent = path.e1 * (-a * std::sin(t)) + path.e2 * (b * std::cos(t));
        Vec3 h = up.cross(tangent).unit();
        if (h.dot(foot - c) < 0) h = -h;
        // Height of the edge contact over the floor, as the angle θ of z = r (1 − cos θ).
        const double top = std::acos(std::clamp(1 - (foot - v).z / r, -1.0, 1.0));
        const auto weighted = [&](double rho) { return rho - kappa * rho * rho / 2; };
        const double across = integral(
            [&](double theta) {
              const double z = r * (1 - std::cos(theta));
              // The boss along the section's line at height z, n·(x − v) ≤ 0 for both walls: a wall facing the
              // ball (n·h < 0) bounds ρ from below, one facing away from above, one along the line not at all.
              double lo = -INFINITY, hi = INFINITY;
              for (const Vec3 n : {na, nb}) {
                const double k = n.dot(h), rhs = -n.dot(c - v + up * (z - r));
                if (k < -1e-12) lo = std::max(lo, rhs / k);
                if (k > 1e-12) hi = std::min(hi, rhs / k);
              }
              EXPECT_LE(lo, hi + 1e-9);
              return (weighted(lo) - weighted(r * std::sin(theta))) * r * std::sin(theta);
            },
            0, top, 200);
        return speed * across;
  };
  return integral(
      [&](double u) {
        const double t = lo_t + (hi_t - lo_t) * (1 - std::cos(PI * u)) / 2;
        return section(t) * (hi_t - lo_t) * PI * std::sin(PI * u) / 2;
      },
      0, 1, 400);
}

double filleted_stand(const std::vector<Vec2>& poly, const std::vector<Side>& sides, double r) {
  double out = chamfered_stand(sides, 1e-300);
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Side& s = sides[i];
    // The section: the kite from the foot to both contacts and the centre, less the ball's sector between them.
    const double reach = r * (1 - std::sin(s.lean)) / std::cos(s.lean);
    const double area = reach * r - r * r * (PI / 2 - s.lean) / 2;
    // The straight run: from the join at its first vertex to the one at its second, along the foot.
    const Vec3 v0{poly[i].x, poly[i].y, FLOOR}, v1{poly[(i + 1) % n].x, poly[(i + 1) % n].y, FLOOR};
    const Vec3 e = (v1 - v0).unit();
    const Vec3 prev = wall_normal(sides[(i + n - 1) % n]), here = wall_normal(s), next = wall_normal(sides[(i + 1) % n]);
    const double from = (join(v0, leaning_edge(prev, here), here, r) - v0).dot(e);
    const double to = (join(v1, leaning_edge(here, next), here, r) - v0).dot(e);
    out += area * (to - from);
    out += corner(v1, here, next, r);
  }
  return out;
}


using cadkernel::support::distance_to_convex;

// Whether the rolling ball leaves p as fillet material round the foot of the boss of the sides: p over the floor,
// outside the boss, and in no ball of radius r resting on the floor clear of the boss. The distance to the boss is
// convex, so its largest over the disc of centres reaching p lies on the disc's rim: searched round the rim.
bool in_fillet(Vec3 p, const std::vector<Side>& sides, double r) {
  std::vector<std::pair<Vec3, double>> boss;
  for (const Side& s : sides) {
    const Vec3 n{s.m.x * std::cos(s.lean), s.m.y * std::cos(s.lean), std::sin(s.lean)};
    boss.push_back({n, std::cos(s.lean) * s.c + std::sin(s.lean) * FLOOR});
  }
  boss.push_back({Vec3{0, 0, -1}, -FLOOR});
  const double h = p.z - FLOOR;
  if (h <= 0 || h >= 2 * r || distance_to_convex(p, boss) == 0) return false;
  const double reach = std::sqrt(std::max(0.0, r * r - (h - r) * (h - r)));
  const Vec3 q{p.x, p.y, FLOOR + r};
  const auto clear = [&](double phi) { return distance_to_convex(q + Vec3{std::cos(phi), std::sin(phi), 0} * reach, boss); };
  constexpr int STEPS = 720;
  // The best only grows: one sample clear by r settles it. Every 45th sample first: off the boss most are clear.
  for (int i = 0; i < STEPS; i += 45)
    if (clear(2 * PI * i / STEPS) >= r) return false;
  double best = -INFINITY, at = 0;
  for (int i = 0; i < STEPS; ++i) {
    const double phi = 2 * PI * i / STEPS, c = clear(phi);
    if (c >= r) return false;
    if (c > best) best = c, at = phi;
  }
  // Golden-section refinement about the best sample.
  double lo = at - 2 * PI / STEPS, hi = at + 2 * PI / STEPS;
  const double g = (std::sqrt(5.0) - 1) / 2;
  for (int i = 0; i < 40; ++i) {
    const double x1 = hi - g * (hi - lo), x2 = lo + g * (hi - lo);
    if (clear(x1) > clear(x2)) hi = x2; else lo = x1;
  }
  best = std::max(best, clear((lo + hi) / 2));
  return best < r;
}

}  // namespace foot

bool fillet_refused(const std::vector<Vec2>& poly, const std::vector<double>& leans, double r) {
  if (std::any_of(leans.begin(), leans.end(), [](double a) { return a < 0; })) return true;
  const std::vector<Side> sides = drafted_sides(poly, leans);
  const std::size_t n = poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 p0 = poly[i], v2 = poly[(i + 1) % n], p2 = poly[(i + 2) % n];
    const Vec3 v{v2.x, v2.y, FLOOR}, na = foot::wall_normal(sides[i]), nb = foot::wall_normal(sides[(i + 1) % n]);
    const Vec3 d = foot::leaning_edge(na, nb);
    if (d.z > 1 - 1e-12) continue;
    const Vec2 ua = (v2 - p0) / (v2 - p0).length(), ub = (p2 - v2) / (p2 - v2).length();
    const Vec3 ja = foot::join(v, d, na, r) - v, jb = foot::join(v, d, nb, r) - v;
    if (ja.x * ua.x + ja.y * ua.y > 1e-6 || jb.x * ub.x + jb.y * ub.y < -1e-6) return true;
  }
  return false;
}

// The fillet's faces round the corner: the tube in two patches where the edge contact runs down and up again
// (it lies lowest inside the arc), else one; a torus round an upright edge.
std::size_t corner_faces(Vec3 v, Vec3 na, Vec3 nb, double r) {
  const foot::Round path = foot::round_path(v, na, nb, r);
  const Vec3 d = foot::leaning_edge(na, nb);
  constexpr int N = 1000;
  int lowest = 0;
  double least = INFINITY;
  for (int i = 0; i <= N; ++i) {
    const double along = (path.centre(path.t0 + (path.t1 - path.t0) * i / N) - v).dot(d);
    if (along < least) least = along, lowest = i;
  }
  return lowest > 0 && lowest < N && d.z < 1 - 1e-12 ? 2 : 1;
}

// How many points sampled round the foot of the boss (within 2r of it, below half r over the floor, where no ball
// clear of the floor can reach) the body places otherwise than the rolling ball does; near: only within 2r of it.
// Round the whole foot, whose volume the closed form checks besides, fewer points a side than round one corner.
int misplaced_fillet(const Solid& body, const std::vector<Vec2>& poly, const std::vector<Side>& sides, double r,
                     const Vec2* near = nullptr) {
  const auto index = cadkernel::query::SolidIndex::new_(body);
  std::mt19937_64 rng(53);
  int wrong = 0;
  for (std::size_t k = 0; k < poly.size(); ++k) {
    const Vec2 a = near ? *near : poly[k], b = near ? *near : poly[(k + 1) % poly.size()];
    for (int i = 0; i < (near ? 400 : 160); ++i) {
      const Vec2 at = a + (b - a) * cadkernel::support::random_uniform(rng, 0, 1);
      const Vec3 p{at.x + cadkernel::support::random_uniform(rng, -2 * r, 2 * r),
                   at.y + cadkernel::support::random_uniform(rng, -2 * r, 2 * r),
                   FLOOR + cadkernel::support::random_uniform(rng, 0, 0.5 * r)};
      const auto loc = index.classify(p);
      if (loc == cadkernel::topo::facepoly::Loc::On) continue;
      bool in = foot::in_fillet(p, sides, r);
      bool boss = true;
      for (const Side& sd : sides) boss = boss && sd.m.dot(Vec2{p.x, p.y}) <= sd.c - (p.z - FLOOR) * std::tan(sd.lean);
      if ((loc == cadkernel::topo::facepoly::Loc::In) != (in || boss)) ++wrong;
    }
  }
  return wrong;
}

bool expect_undercut_feet(const Walls& c, int per_point) {
  const Drafted s = drafted_boss(c.poly, c.leans);
  const std::vector<Side> sides = drafted_sides(c.poly, c.leans);
  const auto f = cadkernel::ops::blend::fillet(s.body, s.feet, c.d);
  if (!f) {
    expect_refused(f, c.name + ", fillet");
    return false;
  }
  cadkernel::support::expect_valid(*f, c.name);
  EXPECT_EQ(misplaced_fillet(*f, c.poly, sides, c.d), 0) << c.name;
  std::vector<std::pair<Vec3, double>> boss;
  for (const Side& sd : sides) {
    const Vec3 n{sd.m.x * std::cos(sd.lean), sd.m.y * std::cos(sd.lean), std::sin(sd.lean)};
    boss.push_back({n, std::cos(sd.lean) * sd.c + std::sin(sd.lean) * FLOOR});
  }
  const auto distance = [&](Vec3 p) {
    return std::min(std::max(p.z - FLOOR, 0.0), cadkernel::support::distance_to_convex(p, boss));
  };
  // Material where no ball resting on the floor holds it, undecided where a ball a ten-thousandth smaller would.
  const auto material = [&](Vec3 p) -> std::optional<bool> {
    const bool in = foot::in_fillet(p, sides, c.d);
    if (in != foot::in_fillet(p, sides, c.d * (1 - 1e-4))) return std::nullopt;
    return in;
  };
  const std::size_t n = c.poly.size();
  for (std::size_t i = 0; i < n; ++i) {
    const Side &a = sides[i], &b = sides[(i + 1) % n];
    if (!((a.lean < 0) != (b.lean < 0))) continue;
    const Vec2 at = c.poly[(i + 1) % n];
    EXPECT_EQ(misplaced_fillet(*f, c.poly, sides, c.d, &at), 0) << c.name << " near " << at.x << ", " << at.y;
    const auto sample = blend_fixture::sample_crease(*f, {at.x, at.y, FLOOR}, {0, 0, 1}, foot::wall_normal(a),
                                                     foot::wall_normal(b), c.d, 0.01 * c.d, per_point, distance, material, 0xD2AF7);
    EXPECT_EQ(sample.wrong, 0) << c.name << " about the crease near " << at.x << ", " << at.y;
    // The notch is found by the samples where the crease reaches past a tenth of their spread behind the end section
    // (a wall leaning back a few degrees creases only a few ten-thousandths of r behind it).
    if (sample.reach > 0.1 * 0.01) {
      EXPECT_GT(sample.notch, 0) << c.name << " near " << at.x << ", " << at.y << ", the crease reaching " << sample.reach
                                 << " r";
    }
  }
  return true;
}

// The fillet of the feet of a boss whose walls lean in or stand upright: against the closed form, valid, plate 6,
// boss top, per wall the wall and its fillet, and round each corner its faces; the sampled inside.
void expect_filleted_feet(const Walls& c, bool tilted) {
  const Drafted s = drafted_boss(c.poly, c.leans);
  const std::vector<Side> sides = drafted_sides(c.poly, c.leans);
  const double want = foot::filleted_stand(c.poly, sides, c.d);
  const auto f = cadkernel::ops::blend::fillet(s.body, s.feet, c.d);
  ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
  cadkernel::support::expect_valid(*f, c.name);
  EXPECT_NEAR(cadkernel::support::volume(*f), want, 1e-9 * want) << c.name;
  std::size_t faces = 7 + 2 * c.poly.size();
  const std::size_t n = c.poly.size();
  for (std::size_t i = 0; i < n; ++i)
    faces += corner_faces({c.poly[(i + 1) % n].x, c.poly[(i + 1) % n].y, FLOOR}, foot::wall_normal(sides[i]),
                          foot::wall_normal(sides[(i + 1) % n]), c.d);
  EXPECT_EQ(f->faces.size(), faces) << c.name;
  EXPECT_EQ(misplaced_fillet(*f, c.poly, sides, c.d), 0) << c.name;
  if (!tilted) return;
  // Turned about the boss's middle: the upright walls are no longer square to the axes.
  const Transform tilt = Transform::rotation({30, 25, FLOOR}, Vec3{1, 2, 0.5}.unit(), 0.7);
  const auto t = cadkernel::ops::blend::fillet(s.body.transformed(tilt), s.feet, c.d);
  ASSERT_TRUE(t.has_value()) << c.name << " tilted: " << t.error().display();
  cadkernel::support::expect_valid(*t, c.name + " tilted");
  EXPECT_NEAR(cadkernel::support::volume(*t), want, 1e-9 * want) << c.name << " tilted";
  EXPECT_EQ(t->faces.size(), faces) << c.name << " tilted";
}

// Fillets of the feet of bosses whose walls all lean in: round each leaning edge the ball rolls on an ellipse and
// leaves a tube, in two patches where it pinches against the edge. The closed form is the known torus corner's
// round an upright boss. Bosses with some walls upright are among the chamfered ones above.
TEST(DraftedBoss, FilletedFeetRoundTheLeaningEdges) {
  constexpr double DEG = PI / 180;
  const Walls table[] = {
      {"upright rectangle", RECT, {0, 0, 0, 0}, 2},
      {"rectangle, 3°", RECT, {3 * DEG, 3 * DEG, 3 * DEG, 3 * DEG}, 2},
      {"turned rectangle, 3°", turned(RECT, PI / 6), {3 * DEG, 3 * DEG, 3 * DEG, 3 * DEG}, 2},
      {"turned rectangle, 10°", turned(RECT, PI / 6), {10 * DEG, 10 * DEG, 10 * DEG, 10 * DEG}, 1.5},
      {"pentagon, 7°", PENTAGON, {7 * DEG, 7 * DEG, 7 * DEG, 7 * DEG, 7 * DEG}, 1},
      {"triangle, 4°", TRIANGLE, {4 * DEG, 4 * DEG, 4 * DEG}, 2.5},
  };
  for (const Walls& c : table) expect_filleted_feet(c);
}

// Two feet meeting at a leaning edge: round it the ball's tube as on the whole foot, sampled there.
TEST(DraftedBoss, FilletOfTwoFeetTurnsRoundTheLeaningEdge) {
  for (const Case& c : cases()) {
    if (c.lean < 0) continue;
    const Drafted s = drafted_boss(c.poly, c.lean);
    const std::vector<Side> sides = drafted_sides(c.poly, c.lean);
    const auto f = cadkernel::ops::blend::fillet(s.body, std::vector<std::size_t>{s.feet[0], s.feet[1]}, c.d);
    ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
    cadkernel::support::expect_valid(*f, c.name);
    // The turn lies at the vertex the two feet share.
    const auto& e0 = s.body.edges[s.feet[0]];
    const auto& e1 = s.body.edges[s.feet[1]];
    const std::size_t shared = e0.v0 == e1.v0 || e0.v0 == e1.v1 ? e0.v0 : e0.v1;
    const Vec2 at{s.body.vertices[shared].x, s.body.vertices[shared].y};
    EXPECT_EQ(misplaced_fillet(*f, {at}, sides, c.d, &at), 0) << c.name;
  }
}

// Round the leaning edges the tube's fitted trimming curves end 1.6e-7 to 7.5e-7 off the next edges (on the plate's
// top, and the upright edge's round or the other patch): turned and carried 10^3 off, the filleted body measures
// as where it was built, about its middle, the origin or a point as far off, and keeps the closed form's volume.
// One boss of that table: built (tilted, or not), measured against the closed form and carried off.
void expect_filleted_feet_measure_alike(const Walls& c, bool tilted, std::uint64_t seed) {
  const Transform tilt = Transform::rotation({30, 25, FLOOR}, Vec3{1, 2, 0.5}.unit(), 0.7);
  const Drafted s = drafted_boss(c.poly, c.leans);
  const auto f = cadkernel::ops::blend::fillet(tilted ? s.body.transformed(tilt) : s.body, s.feet, c.d);
  ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
  const double want = foot::filleted_stand(c.poly, drafted_sides(c.poly, c.leans), c.d);
  EXPECT_NEAR(cadkernel::query::mass_props(*f).volume, want, 1e-10 * want) << c.name;
  cadkernel::support::expect_props_kept_when_moved(*f, seed, 1e3, c.name + (tilted ? " tilted" : ""), true, 1);
}

// Each boss its own test, so that the shards share them.
TEST(DraftedBoss, FilletedFeetMeasureAlikeWhereverTheyLie) {
  constexpr double DEG = PI / 180;
  expect_filleted_feet_measure_alike({"turned rectangle, 3°", turned(RECT, PI / 6), {3 * DEG, 3 * DEG, 3 * DEG, 3 * DEG}, 2},
                                     false, 71);
}

TEST(DraftedBoss, FilletedFeetMeasureAlikeWhereverTheyLieTilted) {
  constexpr double DEG = PI / 180;
  expect_filleted_feet_measure_alike(
      {"turned rectangle, 10°", turned(RECT, PI / 6), {10 * DEG, 10 * DEG, 10 * DEG, 10 * DEG}, 1.5}, true, 72);
}

// Where an upright wall meets one leaning past a boss's draft (15°), the chain's tools end flush with the other
// wall, and beyond both walls the chamfer planes run on until they meet. Elsewhere the planes meet in hips.
constexpr double BOSS_DRAFT = 15 * PI / 180;
bool flush_corner(const Side& a, const Side& b) {
  return (a.lean == 0 && std::abs(b.lean) > BOSS_DRAFT) || (b.lean == 0 && std::abs(a.lean) > BOSS_DRAFT);
}

// The convex polygons (half-planes m·x ≤ c) a chamfer of distance d of every foot edge fills at height h over the
// floor, apart from each other: along each side the strip beyond its wall under its chamfer plane, behind its
// neighbours' walls and, where they meet in a hip, under their chamfer planes; at each corner the kite beyond both
// walls under both chamfer planes.
// Written into out, whose polygons keep their room from one level to the next.
void chamfer_polygons(const std::vector<Side>& sides, double d, double h,
                      std::vector<std::vector<std::pair<Vec2, double>>>& out) {
  const std::size_t n = sides.size();
  const auto wall = [&](std::size_t i) {
    return std::pair{sides[i].m, sides[i].c - h * std::tan(sides[i].lean)};
  };
  const auto beyond = [&](std::size_t i) { return std::pair{-sides[i].m, -wall(i).second}; };
  const auto bevel = [&](std::size_t i) {
    return std::pair{sides[i].m, sides[i].c + d - h * (1 + std::sin(sides[i].lean)) / std::cos(sides[i].lean)};
  };
  out.resize(2 * n);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t prev = (i + n - 1) % n, next = (i + 1) % n;
    auto& strip = out[2 * i];
    strip.assign({beyond(i), bevel(i), wall(prev), wall(next)});
    if (!flush_corner(sides[prev], sides[i])) strip.push_back(bevel(prev));
    if (!flush_corner(sides[i], sides[next])) strip.push_back(bevel(next));
    out[2 * i + 1].assign({beyond(i), beyond(next), bevel(i), bevel(next)});
  }
}

// The plate, the boss and what the chamfer of every foot edge adds, the polygons' areas summed level by level;
// stand: the plate and the boss, chamfered_stand(sides, 1e-300).
double chamfered_with_flush_corners(const std::vector<Side>& sides, double d, double stand) {
  double reach = 0;
  for (const Side& s : sides) reach = std::max(reach, d * std::cos(s.lean));
  ClipBuffers buffers;
  std::vector<std::vector<std::pair<Vec2, double>>> polys;
  const double added = integral(
      [&](double h) {
        double area = 0;
        chamfer_polygons(sides, d, h, polys);
        for (const auto& poly : polys) area += clipped_area(poly, buffers);
        return area;
      },
      0, reach);
  return stand + added;
}

double chamfered_with_flush_corners(const std::vector<Side>& sides, double d) {
  return chamfered_with_flush_corners(sides, d, chamfered_stand(sides, 1e-300));
}

// Whether p is filled: under the plate's top, in the boss, or in one of the chamfer's polygons at its height;
// polys: room for them.
bool filled_with_flush_corners(const std::vector<Side>& sides, double d, Vec3 p,
                               std::vector<std::vector<std::pair<Vec2, double>>>& polys) {
  const double h = p.z - FLOOR;
  if (h <= 0) return true;
  bool boss = true;
  for (const Side& s : sides) boss = boss && s.m.dot(Vec2{p.x, p.y}) <= s.c - h * std::tan(s.lean);
  if (boss) return true;
  chamfer_polygons(sides, d, h, polys);
  for (const auto& poly : polys) {
    bool in = true;
    for (const auto& [m, c] : poly) in = in && m.dot(Vec2{p.x, p.y}) <= c;
    if (in) return true;
  }
  return false;
}

// The chamfer of the boss's feet in the given order, then reversed and shuffled: the same body to the bit, its
// volume against the closed form, its faces (plate 6, boss top, per wall the wall and its bevel) and the points
// sampled round the foot against the planes.
void expect_flush_corners_chamfered(const Walls& c, std::uint64_t seed) {
  SCOPED_TRACE(c.name);
  const Drafted s = drafted_boss(c.poly, c.leans);
  const std::vector<Side> sides = drafted_sides(c.poly, c.leans);
  const double stand = chamfered_stand(sides, 1e-300);
  ASSERT_NEAR(cadkernel::support::volume(s.body), stand, 1e-9 * stand) << c.name << ": the stand itself";
  const auto f = cadkernel::ops::blend::chamfer(s.body, s.feet, c.d);
  ASSERT_TRUE(f.has_value()) << c.name << ": " << f.error().display();
  const std::string text = cadkernel::io::native::write(*f);
  std::vector<std::size_t> shuffled = s.feet;
  std::mt19937_64 order(seed);
  std::shuffle(shuffled.begin(), shuffled.end(), order);
  for (const auto& edges : {std::vector<std::size_t>(s.feet.rbegin(), s.feet.rend()), shuffled}) {
    const auto again = cadkernel::ops::blend::chamfer(s.body, edges, c.d);
    ASSERT_TRUE(again.has_value()) << c.name << ": " << again.error().display();
    EXPECT_EQ(cadkernel::io::native::write(*again), text) << c.name << ": another order";
  }
  cadkernel::support::expect_valid(*f, c.name);
  cadkernel::support::expect_volume(*f, chamfered_with_flush_corners(sides, c.d, stand), c.name);
  EXPECT_EQ(f->faces.size(), 7 + 2 * c.poly.size()) << c.name;
  std::vector<std::vector<std::pair<Vec2, double>>> polys;
  EXPECT_EQ(misplaced_by(*f, c.poly, c.d + 1, FLOOR - 0.5, FLOOR + c.d + 0.5, seed,
                         [&](Vec3 p) { return filled_with_flush_corners(sides, c.d, p, polys); }),
            0)
      << c.name;
}

const std::vector<Vec2> WIDE{{4, 19}, {48, 19}, {48, 31}, {4, 31}};

// Where every corner is a hip the strips and kites give the sliced closed form of the hips. The kite round an
// upright corner whose walls' normals lie φ apart holds d³/(3 sin φ) (the cube corner u, w, z ≥ 0, u + z ≤ d,
// w + z ≤ d of volume d³/3, its plan sheared by 1 / sin φ), as the polytope of its five planes does.
TEST(DraftedBoss, TheStripsAndKitesAddUpToTheHipsWhereEveryCornerIsOne) {
  for (const Case& c : cases()) {
    const std::vector<Side> sides = drafted_sides(c.poly, c.lean);
    const double want = chamfered_stand(sides, c.d);
    EXPECT_NEAR(chamfered_with_flush_corners(sides, c.d), want, 1e-9 * want) << c.name;
  }
  for (const double turn : {PI / 2, 1.0, 2.2}) {
    const double d = 1.7;
    const blend_fixture::ChamferCorner corner{{3, 4, 5}, {0, 0, 1}, {1, 0, 0}, {std::cos(turn), std::sin(turn), 0}, d};
    EXPECT_NEAR(cadkernel::support::convex_volume(corner.notch()), d * d * d / (3 * std::sin(turn)), 1e-12) << turn;
  }
}

// An upright wall beside one leaning 16° to 55°, in or out (a sloped end, a wall crossing a chamfer's edge at a
// shallow angle): the tools were cut flush with the walls and left a V-shaped notch between their ends, 2.2 short
// at 16°, with two faces more. The planes now run on past both walls until they meet.
TEST(DraftedBoss, ChamferedFeetBesideWallsLeaningPastADraft) {
  constexpr double DEG = PI / 180;
  const Walls table[] = {
      {"rectangle, one wall 16°", RECT, {16 * DEG, 0, 0, 0}, 1.5},
      {"rectangle, one wall 20° out", RECT, {-20 * DEG, 0, 0, 0}, 1.5},
      {"rectangle, two facing walls 18°", RECT, {0, 18 * DEG, 0, 18 * DEG}, 2},
      {"rectangle, a steep wall beside a drafted one", RECT, {20 * DEG, 5 * DEG, 0, 0}, 1.2},
      {"turned rectangle, one wall 24°", turned(RECT, 0.5), {0, 24 * DEG, 0, 0}, 1.2},
      {"pentagon, one wall 18° in, one 25° out", PENTAGON, {0, 18 * DEG, 0, -25 * DEG, 0}, 1},
      {"triangle, one wall 20°", TRIANGLE, {0, 20 * DEG, 0}, 2.5},
      {"wide rectangle, one end 45°", WIDE, {0, 45 * DEG, 0, 0}, 1.5},
      {"wide rectangle, one end 55°", WIDE, {0, 55 * DEG, 0, 0}, 0.8},
      {"wide rectangle, one end 55° out", WIDE, {0, -55 * DEG, 0, 0}, 1},
  };
  std::uint64_t seed = 91;
  for (const Walls& c : table) expect_flush_corners_chamfered(c, seed++);
}

// Seeded: turned rectangles whose walls stand upright or lean 16° to 22° in or out, any chamfer distance.
TEST(DraftedBoss, ChamferedFeetOfRandomBossesWithWallsLeaningPastADraft) {
  using cadkernel::support::random_uniform;
  constexpr double DEG = PI / 180;
  std::mt19937_64 rng(20270102);
  for (int i = 0; i < 10; ++i) {
    const auto [w, h, poly] = random_rectangle(rng, {22, 30}, {22, 28});
    std::vector<double> leans(4);
    for (double& a : leans) {
      const double pick = random_uniform(rng, 0, 3);
      a = pick < 1.5 ? 0.0 : random_uniform(rng, 16, 22) * DEG * (pick < 2.4 ? 1 : -1);
    }
    const double d = random_uniform(rng, 0.5, 2.5);
    const std::string what = fmt::format("case {}: {:.3f} × {:.3f}, leans {:.2f}° {:.2f}° {:.2f}° {:.2f}°, d {:.3f}",
                                         i, w, h, leans[0] / DEG, leans[1] / DEG, leans[2] / DEG, leans[3] / DEG, d);
    expect_flush_corners_chamfered({what, poly, leans, d}, 500 + i);
  }
}

// A block on the plate from x = 10 to its sloped end, whose foot runs along y at x = 50 from y = 19 to 31, rising at
// the slope to its top 6 over the floor; under the floor it runs on down the slope to 2 under it, then straight.
// Returns the block and the stand.
std::pair<Solid, Solid> sloped_end_stand(double slope) {
  const double foot = 50, top = FLOOR + 6;
  const double x_top = foot - (top - FLOOR) / std::tan(slope), x_low = foot + 2 / std::tan(slope);
  // Section coordinates (u, v) = (-x, z) on the plane y = 19, extruded along y.
  const Frame f = Frame::new_({0, 19, 0}, {0, 1, 0}, {-1, 0, 0});
  const std::vector<Vec2> pts{{-10, 12}, {-10, top}, {-x_top, top}, {-foot, FLOOR}, {-x_low, FLOOR - 2}, {-x_low, 12}};
  std::vector<Seg2> outline;
  for (std::size_t i = 0; i < pts.size(); ++i) outline.push_back(Seg2::line(pts[i], pts[(i + 1) % pts.size()]));
  const Solid block = *cadkernel::ops::sweep::extrude(*Profile::new_(f, outline, {}), 12);
  return {block, *cadkernel::ops::boolean::union_(blend_fixture::box({0, 0, 0}, {PLATE_X, PLATE_Y, FLOOR}), block)};
}

// The chamfer of the sloped-end block's feet, a box with a sloped face: along the sides the bevel's prisms from the
// back's hips to the slope's plane (cut where the side is lower than d: d³/(6 tan β) less each), along the back and
// the slope's foot flush between the sides (the slope's bevel of area d² sin β / 2), the back's two hips of d³/3,
// and past the slope's foot on each side the notch under both chamfer planes, by the polytope of its planes. Once
// the notches were left empty. Sampled points round the slope's foot against the planes, in either order the same
// body.
TEST(DraftedBoss, ChamferedFeetOfABlockWithASlopedEnd) {
  const struct {
    double slope, d;
  } table[] = {{15 * PI / 180, 1}, {25 * PI / 180, 1.5}, {40 * PI / 180, 0.7}};
  for (const auto& [slope, d] : table) {
    const std::string what = fmt::format("slope {}°, d {}", slope * 180 / PI, d);
    const auto [block, body] = sloped_end_stand(slope);
    auto feet = blend_fixture::meeting_edges(body, blend_fixture::box({0, 0, 0}, {PLATE_X, PLATE_Y, FLOOR}), block);
    std::erase_if(feet, [&](std::size_t e) {
      const auto& edge = body.edges[e];
      return std::abs(edge.curve.eval((edge.t0 + edge.t1) / 2).z - FLOOR) > 1e-9;
    });
    ASSERT_EQ(feet.size(), 4u) << what;
    const auto f = cadkernel::ops::blend::chamfer(body, feet, d);
    ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
    cadkernel::support::expect_valid(*f, what);
    const std::vector<std::size_t> back(feet.rbegin(), feet.rend());
    const auto again = cadkernel::ops::blend::chamfer(body, back, d);
    ASSERT_TRUE(again.has_value()) << what << ": " << again.error().display();
    EXPECT_EQ(cadkernel::io::native::write(*again), cadkernel::io::native::write(*f)) << what << " reversed";
    const Vec3 up{0, 0, 1}, slope_n{std::sin(slope), 0, std::cos(slope)};
    double notches = 0;
    std::vector<blend_fixture::ChamferCorner> corners;
    for (const auto& [y, side] : {std::pair{19.0, Vec3{0, -1, 0}}, std::pair{31.0, Vec3{0, 1, 0}}}) {
      corners.push_back({{50, y, FLOOR}, up, side, slope_n, d});
      notches += cadkernel::support::convex_volume(corners.back().notch());
    }
    const double added = 2 * (40 * d * d / 2 - d * d * d / (6 * std::tan(slope))) + 12 * d * d / 2 +
                         2 * d * d * d / 3 + 12 * d * d * std::sin(slope) / 2 + notches;
    cadkernel::support::expect_volume(*f, cadkernel::support::volume(body) + added, what);
    const auto index = cadkernel::query::SolidIndex::new_(*f);
    const auto was = cadkernel::query::SolidIndex::new_(body);
    std::mt19937_64 rng(static_cast<std::uint64_t>(d * 10));
    for (const auto& c : corners) {
      int wrong = 0;
      for (int i = 0; i < 4000; ++i) {
        const Vec3 p = c.v + Vec3{cadkernel::support::random_uniform(rng, -1, 1), cadkernel::support::random_uniform(rng, -1, 1),
                                  cadkernel::support::random_uniform(rng, -1, 1)} * (1.2 * d);
        const auto got = index.classify(p);
        if (got == cadkernel::topo::facepoly::Loc::On) continue;
        const bool want = was.classify(p) == cadkernel::topo::facepoly::Loc::In || c.filled(p);
        if (want != (got == cadkernel::topo::facepoly::Loc::In) && wrong++ == 0)
          ADD_FAILURE() << what << ": " << p.debug() << (want ? " left out" : " held");
      }
      EXPECT_EQ(wrong, 0) << what;
    }
  }
}

// Beside a wall undercut by 5° the fillet's tube meets the wall's round in thin cusps whose sheets nearly fold
// (their tangents almost in line) round the leaning edges. Rays from points beside the cusps, where one ray once
// classified them: crossings of each freeform sheet along the ray near its start where the sheet's signed
// distance changes sign (sampled finely, the sheet's own side only: no jump past its rim), and the points
// classified as the vote of many rays has them. One ray ran through a sheet twice within the tolerance of it, the
// two taken for one touch; two met a sheet where Newton from every seed ran off to the far side of the sheet.
struct CuspRay {
  Vec3 p, d;
};
const CuspRay CUSP_RAYS[] = {
    {{39.999558229576806, 18.859361388364675, 21.396571556032473}, {0.5773, 0.5211, 0.6285}},
    {{39.999613769544304, 18.8594459053461, 21.396568424953962}, {0.5773, 0.5211, 0.6285}},
    {{20.001347275842388, 18.863100507080674, 21.47669166804108}, {-0.3124, 0.8517, 0.4207}},
};

// The rectangle's boss with its first wall undercut by 5°, its feet filleted at radius 1.5 (as stored: the
// fillet takes minutes under the sanitisers).
Solid undercut_five_degrees() {
  const auto body = cadkernel::support::testdata_body("ops/undercut-wall-fillet-body.txt");
  EXPECT_TRUE(body.has_value());
  return body.value_or(Solid{});
}

// Whether the vote of many rays (a spiral over the sphere) finds p inside, where three in four clean rays agree.
std::optional<bool> voted(const cadkernel::query::SolidIndex& index, Vec3 p) {
  constexpr int RAYS = 17;
  int in = 0, out = 0;
  for (int i = 0; i < RAYS; ++i) {
    const double z = 1.0 - (2.0 * i + 1.0) / RAYS, rho = std::sqrt(1.0 - z * z), a = i * PI * (3.0 - std::sqrt(5.0));
    const auto [hits, failed] = index.ray_hits(p, Vec3{rho * std::cos(a), rho * std::sin(a), z});
    if (failed || std::any_of(hits.begin(), hits.end(), [](const auto& h) { return h.on_edge || h.grazing; })) continue;
    ++(hits.size() % 2 == 1 ? in : out);
  }
  if (4 * in >= 3 * (in + out) && in > 0) return true;
  if (4 * out >= 3 * (in + out) && out > 0) return false;
  return std::nullopt;
}

TEST(DraftedBoss, RaysBesideTheCuspsOfAnUndercutWallCrossTheirSheetsWhereTheDistanceChangesSign) {
  using cadkernel::geom::surface::Surface;
  const Solid body = undercut_five_degrees();
  ASSERT_FALSE(body.faces.empty());
  const auto index = cadkernel::query::SolidIndex::new_(body);
  constexpr double REACH = 0.001, STEP = 2e-6;
  int crossings = 0;
  for (const CuspRay& ray : CUSP_RAYS) {
    const Vec3 d = ray.d.unit();
    const cadkernel::math::BBox reach{ray.p - Vec3{REACH, REACH, REACH}, ray.p + Vec3{REACH, REACH, REACH}};
    for (std::size_t f : index.faces.overlapping(index.face_boxes, reach, 0.0)) {
      const auto* nu = body.faces[f].surface.as<Surface::Nurbs>();
      if (!nu) continue;
      // A sign change of a 1-Lipschitz distance is a crossing where both samples lie within a step of the sheet.
      std::vector<double> want;
      double last = body.faces[f].surface.sdf(ray.p);
      for (int i = 1; i * STEP <= REACH; ++i) {
        const double y = body.faces[f].surface.sdf(ray.p + d * (i * STEP));
        if ((y < 0) != (last < 0) && std::abs(y) < 2 * STEP && std::abs(last) < 2 * STEP) want.push_back((i - 0.5) * STEP);
        last = y;
      }
      std::vector<double> got;
      for (double t : nu->s->line_hits(ray.p, d))
        if (t > 2 * STEP && t < REACH - 2 * STEP) got.push_back(t);
      ASSERT_EQ(got.size(), want.size()) << "face " << f << " from " << ray.p.debug();
      for (std::size_t k = 0; k < got.size(); ++k) EXPECT_NEAR(got[k], want[k], STEP) << "face " << f << " crossing " << k;
      crossings += static_cast<int>(want.size());
      // Each crossing lies in the face: the ray's count of crossings of the body takes them all.
      for (double t : got) EXPECT_NE(index.point_in_face(f, ray.p + d * t), cadkernel::topo::facepoly::Loc::Out);
    }
    EXPECT_EQ(index.classify(ray.p), cadkernel::topo::facepoly::Loc::Out) << ray.p.debug();
  }
  EXPECT_GE(crossings, 4);
}

// Points about the crease beside both leaning edges of the wall undercut by 5°, within a hundredth to a
// ten-thousandth of the radius of it, where the tube's cusps lie: classified as a vote of many rays has them.
TEST(DraftedBoss, PointsByTheCuspsOfAnUndercutWallAreClassifiedAsManyRaysVote) {
  const Solid body = undercut_five_degrees();
  ASSERT_FALSE(body.faces.empty());
  const auto index = cadkernel::query::SolidIndex::new_(body);
  const std::vector<Side> sides = drafted_sides(RECT, {-5 * PI / 180, 0, 0, 0});
  std::mt19937_64 rng(0xC05B);
  int told = 0;
  for (const std::size_t i : {std::size_t{0}, std::size_t{3}}) {
    const Side &a = sides[i], &b = sides[(i + 1) % sides.size()];
    const Vec2 at = RECT[(i + 1) % RECT.size()];
    const auto path = cadkernel::ops::blend::leaning_path({at.x, at.y, FLOOR}, {0, 0, 1}, foot::wall_normal(a), foot::wall_normal(b), 1.5);
    ASSERT_TRUE(path.has_value());
    const auto crease = cadkernel::ops::blend::leaning_crease(*path, foot::wall_normal(b).z < 0, 12);
    ASSERT_TRUE(crease.has_value());
    for (int k = 0; k < 2; ++k) {
      const auto& q = crease->points[static_cast<std::size_t>(cadkernel::support::random_uniform(rng, 0, 1) * 0.999 * crease->points.size())];
      const double reach = 1.5 * std::pow(10.0, cadkernel::support::random_uniform(rng, -4, -2));
      const Vec3 p = q.at + cadkernel::support::random_direction(rng) * reach;
      const auto loc = index.classify(p);
      const auto vote = voted(index, p);
      if (loc == cadkernel::topo::facepoly::Loc::On || !vote) continue;
      ++told;
      EXPECT_EQ(loc == cadkernel::topo::facepoly::Loc::In, *vote) << p.debug() << " " << reach / 1.5 << " r off the crease";
    }
  }
  // And points once classified by a ray that missed a crossing.
  for (const Vec3 p : {Vec3{39.999558229576806, 18.859361388364675, 21.396571556032473},
                       Vec3{39.999613769544304, 18.8594459053461, 21.396568424953962},
                       Vec3{39.99962904582896, 18.859449882580158, 21.396555338139013},
                       Vec3{20.001347275842388, 18.863100507080674, 21.47669166804108},
                       Vec3{20.001522748296296, 18.862747514271472, 21.476526832613583}}) {
    EXPECT_EQ(voted(index, p), std::optional<bool>(false)) << p.debug();
    EXPECT_EQ(index.classify(p), cadkernel::topo::facepoly::Loc::Out) << p.debug();
    ++told;
  }
  EXPECT_GE(told, 7);
}

}  // namespace drafted_turn

}  // namespace
