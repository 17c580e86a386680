// Blends round the foot of a drafted boss, whose upright edges lean: chamfers meet in hips under both chamfer
// planes, beside walls leaning in or out, against a closed form by slicing the boss and the chamfers' planes
// level by level; fillets of the foot, whose ball would turn round a leaning edge on an ellipse, are refused. The
// top rim's rounds meet in miters round the same edges, against the same slicing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "blend_fixture.hpp"
#include "cadkernel/geom/surface.hpp"
#include "cadkernel/ops/blend.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/edit.hpp"
#include "cadkernel/ops/sweep.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/query.hpp"
#include "cadkernel/topo.hpp"
#include "support/checks.hpp"
#include "support/random.hpp"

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

// The convex polygon m·x ≤ c over all half-planes (a square 1000 across clipped by each), and its area.
double clipped_area(const std::vector<std::pair<Vec2, double>>& halves) {
  std::vector<Vec2> poly{{-500, -500}, {500, -500}, {500, 500}, {-500, 500}};
  for (const auto& [m, c] : halves) {
    std::vector<Vec2> next;
    for (std::size_t i = 0; i < poly.size(); ++i) {
      const Vec2 a = poly[i], b = poly[(i + 1) % poly.size()];
      const double fa = a.dot(m) - c, fb = b.dot(m) - c;
      if (fa <= 0) next.push_back(a);
      if ((fa < 0) != (fb < 0) && fa != fb) next.push_back(a + (b - a) * (fa / (fa - fb)));
    }
    poly = std::move(next);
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
  const auto walls = [&](double h) {
    std::vector<std::pair<Vec2, double>> out;
    for (const Side& s : sides) out.push_back({s.m, s.c - h * std::tan(s.lean)});
    return out;
  };
  const auto chamfers = [&](double h) {
    std::vector<std::pair<Vec2, double>> out;
    for (const Side& s : sides) out.push_back({s.m, s.c + d - h * (1 + std::sin(s.lean)) / std::cos(s.lean)});
    return out;
  };
  const double boss = integral([&](double h) { return clipped_area(walls(h)); }, 0, TOP - FLOOR);
  double reach = 0;
  for (const Side& s : sides) reach = std::max(reach, d * std::cos(s.lean));
  const double added = integral(
      [&](double h) {
        auto both = chamfers(h);
        const double q = clipped_area(both);
        for (const auto& w : walls(h)) both.push_back(w);
        return q - clipped_area(both);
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

// Walls leaning in, or out over the plate (undercut): the chamfer planes meet in hips.
TEST(DraftedBoss, ChamferedFeetMeetInHipsRoundTheLeaningEdges) {
  const Transform tilt = Transform::rotation({30, 25, 20}, Vec3{1, 2, 0.5}.unit(), 0.7);
  for (const Case& c : cases()) {
    const Drafted s = drafted_boss(c.poly, c.lean);
    const double want = chamfered_stand(drafted_sides(c.poly, c.lean), c.d);
    ASSERT_NEAR(cadkernel::support::volume(s.body), chamfered_stand(drafted_sides(c.poly, c.lean), 1e-300), 1e-9 * want)
        << c.name << ": the stand itself";
    std::vector<std::size_t> back(s.feet.rbegin(), s.feet.rend());
    for (const auto& [edges, how] : {std::pair{s.feet, "in order"}, std::pair{back, "reversed"}}) {
      const auto f = cadkernel::ops::blend::chamfer(s.body, edges, c.d);
      const std::string what = c.name + " " + how;
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      // Plate 6, boss top, and per wall the wall and its bevel, the hips in the bevels' planes.
      EXPECT_EQ(f->faces.size(), 7 + 2 * c.poly.size()) << what;
      EXPECT_EQ(misplaced(*f, c.poly, drafted_sides(c.poly, c.lean), c.d), 0) << what;
    }
    const auto t = cadkernel::ops::blend::chamfer(s.body.transformed(tilt), s.feet, c.d);
    ASSERT_TRUE(t.has_value()) << c.name << " tilted: " << t.error().display();
    cadkernel::support::expect_volume(*t, want, c.name + " tilted");
  }
}

// Bosses with some walls drafted and the others upright: round each leaning edge between an upright wall and a
// drafted one (leaning in or out) the chamfer planes meet in a hip as between two drafted walls. Fillets there
// are refused.
TEST(DraftedBoss, ChamferedFeetBesideSomeDraftedWalls) {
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
  for (const Walls& c : table) {
    const Drafted s = drafted_boss(c.poly, c.leans);
    const std::vector<Side> sides = drafted_sides(c.poly, c.leans);
    const double want = chamfered_stand(sides, c.d);
    ASSERT_NEAR(cadkernel::support::volume(s.body), chamfered_stand(sides, 1e-300), 1e-9 * want)
        << c.name << ": the stand itself";
    expect_refused(cadkernel::ops::blend::fillet(s.body, s.feet, c.d), c.name + ", fillet");
    std::vector<std::size_t> back(s.feet.rbegin(), s.feet.rend());
    for (const auto& [edges, how] : {std::pair{s.feet, "in order"}, std::pair{back, "reversed"}}) {
      const auto f = cadkernel::ops::blend::chamfer(s.body, edges, c.d);
      const std::string what = c.name + " " + how;
      ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
      cadkernel::support::expect_volume(*f, want, what);
      EXPECT_EQ(f->faces.size(), 7 + 2 * c.poly.size()) << what;
      EXPECT_EQ(misplaced(*f, c.poly, sides, c.d), 0) << what;
    }
    const auto t = cadkernel::ops::blend::chamfer(s.body.transformed(tilt), s.feet, c.d);
    ASSERT_TRUE(t.has_value()) << c.name << " tilted: " << t.error().display();
    cadkernel::support::expect_volume(*t, want, c.name + " tilted");
  }
}

// Round a leaning edge blended first the foot's blend would meet the bevel or the rolled edge on a slant: refused.
// Fillets, whose ball would turn round a leaning edge on an ellipse, are refused, listed with the uprights or not.
TEST(DraftedBoss, BlendsNotBuiltRoundLeaningEdgesAreRefused) {
  for (const Case& c : cases()) {
    const Drafted s = drafted_boss(c.poly, c.lean);
    std::vector<std::size_t> all = s.uprights;
    all.insert(all.end(), s.feet.begin(), s.feet.end());
    const std::vector<std::size_t> two{s.feet[0], s.feet[1]};
    expect_refused(cadkernel::ops::blend::chamfer(s.body, all, c.d), c.name + ", chamfer of feet and uprights");
    for (const auto& [edges, what] : {std::pair{s.feet, "the feet"}, std::pair{all, "feet and uprights"},
                                      std::pair{two, "two feet"}})
      expect_refused(cadkernel::ops::blend::fillet(s.body, edges, c.d), c.name + ", fillet of " + what);
  }
  // Upright walls still turn round on the torus.
  const Drafted upright = drafted_boss(RECT, 0);
  EXPECT_TRUE(cadkernel::ops::blend::fillet(upright.body, upright.feet, 2).has_value());
}

// Seeded: turned rectangles of any size, each wall upright or leaning in or out by 1°–15°, any chamfer distance:
// the body against the sliced closed form and the sampled half-spaces. The fillet of the same feet is refused
// wherever a wall leans.
TEST(DraftedBoss, ChamferedFeetOfRandomDraftedBosses) {
  using cadkernel::support::random_uniform;
  constexpr double DEG = PI / 180;
  std::mt19937_64 rng(20270117);
  for (int i = 0; i < 24; ++i) {
    const double w = random_uniform(rng, 16, 26), h = random_uniform(rng, 14, 22);
    const std::vector<Vec2> poly = turned(
        {{30 - w / 2, 25 - h / 2}, {30 + w / 2, 25 - h / 2}, {30 + w / 2, 25 + h / 2}, {30 - w / 2, 25 + h / 2}},
        random_uniform(rng, -PI, PI));
    std::vector<double> leans(4);
    bool leaning = false;
    for (double& a : leans) {
      const double pick = random_uniform(rng, 0, 3);
      a = pick < 1 ? 0.0 : random_uniform(rng, 1, 15) * DEG * (pick < 2 ? 1 : -1);
      leaning = leaning || a != 0;
    }
    const double d = random_uniform(rng, 0.5, 2.5);
    const std::string what = fmt::format("case {}: {:.3f} × {:.3f}, leans {:.2f}° {:.2f}° {:.2f}° {:.2f}°, d {:.3f}",
                                         i, w, h, leans[0] / DEG, leans[1] / DEG, leans[2] / DEG, leans[3] / DEG, d);
    const Drafted s = drafted_boss(poly, leans);
    const std::vector<Side> sides = drafted_sides(poly, leans);
    const auto f = cadkernel::ops::blend::chamfer(s.body, s.feet, d);
    ASSERT_TRUE(f.has_value()) << what << ": " << f.error().display();
    cadkernel::support::expect_volume(*f, chamfered_stand(sides, d), what);
    EXPECT_EQ(f->faces.size(), 15u) << what;
    EXPECT_EQ(misplaced(*f, poly, sides, d), 0) << what;
    if (leaning) expect_refused(cadkernel::ops::blend::fillet(s.body, s.feet, d), what + ", fillet");
  }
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
  const auto section = [&](double h) {
    std::vector<std::pair<Vec2, double>> out;
    for (const Side& s : sides) out.push_back({s.m, rim_bound(s, r, h)});
    return clipped_area(out);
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

}  // namespace drafted_turn

}  // namespace
