// 3D solves checked against SolveSpace's solver library: random sketches of free points and lines with the
// relation kinds both know give the same degrees of freedom, and fully constrained ones the same positions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

#include "ombric_sketch/sketch3d/solve.hpp"
#include "support/slvs.hpp"

namespace ombric_sketch::sketch3d::solve {
namespace {

using model::Constraint3;
using model::Entity3;
using sketch_testing::SlvsSystem;

// Compares two solvers on the same random problems. A design is drawn whose points already meet
// its relations, and the reference solver then filters those relations down to independent ones.
// The free points are nudged, and both solvers start from the nudged positions. Degrees of freedom
// must agree whenever the reference succeeds, and positions are compared where no freedom is left
// and the reference is accurate enough. Relations are stored by point and line index, so that each
// side can translate them into its own handles or ids.
enum class Kind3 { Coincident, Distance, Length, Parallel, Perpendicular, Equal, Midpoint, OnPlane, PlaneDistance };

// The kind decides what a and b index. Both are points for Coincident and Distance, and both are
// lines for Parallel, Perpendicular and Equal. Midpoint has point a and line b, Length reads line
// a, and the two plane kinds read point a.
struct Relation3 {
  Kind3 kind;
  int a = 0, b = 0, c = 0;  // points or lines by index
  double value = 0.0;
};

// Also the number of freedoms an independent relation removes, which the test demands of each
// candidate. Parallel takes two because a direction in space has two freedoms.
int equations3(Kind3 k) {
  switch (k) {
    case Kind3::Coincident:
    case Kind3::Midpoint:
      return 3;
    case Kind3::Parallel:
      return 2;
    default:
      return 1;
  }
}

constexpr int POINTS3 = 6;
// The lines share no end points, so moving one end changes a single line.
constexpr int LINES3[3][2] = {{0, 1}, {2, 3}, {4, 5}};

// SolveSpace's answer for the drawn points (points 0 and 1 held); points are entities 10 + i, lines 30 + j, and
// the xy workplane (entity 3) is the plane z = 0.
struct SlvsAnswer3 {
  int result = -1;
  int dof = -1;
  std::vector<Vec3> points;
};

// Points are filled in even when the solve fails, so callers must look at result before using
// them.
SlvsAnswer3 slvs_solve3(const std::vector<Vec3>& drawn, const std::vector<Relation3>& rel) {
  SlvsSystem sys;
  std::vector<Slvs_hParam> first;
  for (int i = 0; i < POINTS3; ++i) {
    // The solver moves parameters of the solved group only; points 0 and 1 sit in another group
    // and stay where they were drawn.
    const Slvs_hGroup g = i < 2 ? SlvsSystem::HELD : SlvsSystem::free;
    const Slvs_hParam x = sys.param(g, drawn[i].x), y = sys.param(g, drawn[i].y), z = sys.param(g, drawn[i].z);
    sys.entities.push_back(Slvs_MakePoint3d(static_cast<Slvs_hEntity>(10 + i), g, x, y, z));
    // Only the handle of x is kept. The read-back below uses the next two handles for y and z, so
    // the three parameters must be created in this order with nothing in between.
    first.push_back(x);
  }
  for (int j = 0; j < 3; ++j)
    sys.entities.push_back(Slvs_MakeLineSegment(static_cast<Slvs_hEntity>(30 + j), SlvsSystem::free,
                                                SLVS_FREE_IN_3D, static_cast<Slvs_hEntity>(10 + LINES3[j][0]),
                                                static_cast<Slvs_hEntity>(10 + LINES3[j][1])));
  const auto pe = [](int i) { return static_cast<Slvs_hEntity>(10 + i); };
  const auto le = [](int j) { return static_cast<Slvs_hEntity>(30 + j); };
  for (const Relation3& r : rel) {
    // Handles count from 1 in the order the relations are added.
    const auto h = static_cast<Slvs_hConstraint>(sys.constraints.size() + 1);
    const auto add = [&](int type, double v, Slvs_hEntity pa, Slvs_hEntity pb, Slvs_hEntity ea, Slvs_hEntity eb,
                         Slvs_hEntity wp) {
      sys.constraints.push_back(Slvs_MakeConstraint(h, SlvsSystem::free, type, wp, v, pa, pb, ea, eb));
    };
    switch (r.kind) {
      case Kind3::Coincident:
        add(SLVS_C_POINTS_COINCIDENT, 0, pe(r.a), pe(r.b), 0, 0, SLVS_FREE_IN_3D);
        break;
      case Kind3::Distance:
        add(SLVS_C_PT_PT_DISTANCE, r.value, pe(r.a), pe(r.b), 0, 0, SLVS_FREE_IN_3D);
        break;
      case Kind3::Length:
        add(SLVS_C_PT_PT_DISTANCE, r.value, pe(LINES3[r.a][0]), pe(LINES3[r.a][1]), 0, 0, SLVS_FREE_IN_3D);
        break;
      case Kind3::Parallel:
        add(SLVS_C_PARALLEL, 0, 0, 0, le(r.a), le(r.b), SLVS_FREE_IN_3D);
        break;
      case Kind3::Perpendicular:
        add(SLVS_C_PERPENDICULAR, 0, 0, 0, le(r.a), le(r.b), SLVS_FREE_IN_3D);
        break;
      case Kind3::Equal:
        add(SLVS_C_EQUAL_LENGTH_LINES, 0, 0, 0, le(r.a), le(r.b), SLVS_FREE_IN_3D);
        break;
      case Kind3::Midpoint:
        add(SLVS_C_AT_MIDPOINT, 0, pe(r.a), 0, le(r.b), 0, SLVS_FREE_IN_3D);
        break;
      case Kind3::OnPlane:
        // The workplane is passed as the entity to lie on, while the last argument stays free in
        // 3D, so the relation is not projected into a plane.
        add(SLVS_C_PT_IN_PLANE, 0, pe(r.a), 0, SlvsSystem::WORKPLANE, 0, SLVS_FREE_IN_3D);
        break;
      case Kind3::PlaneDistance:
        add(SLVS_C_PT_PLANE_DISTANCE, r.value, pe(r.a), 0, SlvsSystem::WORKPLANE, 0, SLVS_FREE_IN_3D);
        break;
    }
  }
  const auto o = sys.solve();
  SlvsAnswer3 out{o.result, o.dof, {}};
  for (int i = 0; i < POINTS3; ++i)
    out.points.push_back({sys.value(first[i]), sys.value(first[i] + 1), sys.value(first[i] + 2)});
  return out;
}

// Our sketch of the same points, lines and relations; points 0 and 1 held by fixed relations.
struct Ours3 {
  Sketch3 sketch;
  // Sketch ids in the order of the drawn points and of LINES3, which is how a relation's index
  // becomes an id.
  std::vector<std::uint64_t> points, lines;
};

// The value() calls throw if the sketch refuses an operation, so a bad setup fails the test
// instead of silently dropping a relation.
Ours3 our_sketch3(const std::vector<Vec3>& drawn, const std::vector<Relation3>& rel) {
  Ours3 o;
  for (const Vec3& p : drawn) o.points.push_back(o.sketch.add_point(p));
  for (const auto& l : LINES3)
    o.lines.push_back(o.sketch.add_entity(Entity3::Line{o.points[l[0]], o.points[l[1]]}).value());
  const auto plane = o.sketch.add_plane({0, 0, 0}, {0, 0, 1}, "XY").value();
  // Matches the held group on the reference side; without these two relations the freedom counts
  // would differ by six.
  o.sketch.add_constraint(Constraint3::Fixed{o.points[0], drawn[0]}).value();
  o.sketch.add_constraint(Constraint3::Fixed{o.points[1], drawn[1]}).value();
  const auto P = [&](int i) { return o.points[i]; };
  const auto L = [&](int j) { return o.lines[j]; };
  for (const Relation3& r : rel) {
    // Starts as Coincident because the variable needs some value; that case below then has nothing
    // to do.
    Constraint3 c = Constraint3::Coincident{P(r.a), P(r.b)};
    switch (r.kind) {
      case Kind3::Coincident:
        break;
      case Kind3::Distance:
        c = Constraint3::Distance{P(r.a), P(r.b), r.value};
        break;
      case Kind3::Length:
        c = Constraint3::Length{L(r.a), r.value};
        break;
      case Kind3::Parallel:
        c = Constraint3::Parallel{L(r.a), L(r.b)};
        break;
      case Kind3::Perpendicular:
        c = Constraint3::Perpendicular{L(r.a), L(r.b)};
        break;
      case Kind3::Equal:
        c = Constraint3::Equal{L(r.a), L(r.b)};
        break;
      case Kind3::Midpoint:
        c = Constraint3::Midpoint{P(r.a), L(r.b)};
        break;
      case Kind3::OnPlane:
        c = Constraint3::PointOnPlane{P(r.a), plane};
        break;
      case Kind3::PlaneDistance:
        c = Constraint3::PlaneDistance{P(r.a), plane, r.value};
        break;
    }
    o.sketch.add_constraint(c).value();
  }
  return o;
}

double len3(Vec3 v) { return std::hypot(std::hypot(v.x, v.y), v.z); }

// The largest of our rows at the reference's points.
double reference_residual3(const std::vector<Vec3>& points, const std::vector<Relation3>& rel) {
  // Nothing is solved here: the sketch is built at the given points and its equations are
  // evaluated there. The fixed relations take their targets from these same points.
  const Ours3 at = our_sketch3(points, rel);
  // None of the relations used here refers to a linked surface, so the lookup has nothing to
  // return.
  const Faces none = [](std::uint64_t) -> const linked::SurfaceRef* { return nullptr; };
  const Spatial sp = Spatial::new_(at.sketch, none);
  std::vector<double> rows;
  for (const auto& b : sp.blocks()) sp.residual(b, rows);
  double worst = 0;
  for (const double v : rows) worst = std::max(worst, std::fabs(v));
  return worst;
}

// Random points, then relations that the points are moved to meet; a relation only moves points that no
// earlier relation names, so every relation holds at the end. Valued relations read the final points.
std::pair<std::vector<Vec3>, std::vector<Relation3>> random_design3(std::mt19937_64& rng) {
  std::uniform_real_distribution<double> u(-5.0, 5.0);
  std::uniform_int_distribution<int> kind(0, 8), pt(0, POINTS3 - 1), ln(0, 2), count(3, 10);
  std::vector<Vec3> p(POINTS3);
  for (auto& v : p) v = {u(rng), u(rng), u(rng)};
  std::vector<char> named(POINTS3, 0);
  named[0] = named[1] = 1;  // held
  std::vector<Relation3> out;
  const int n = count(rng);
  for (int k = 0; k < n; ++k) {
    Relation3 r{static_cast<Kind3>(kind(rng))};
    if (r.kind == Kind3::Parallel) continue;  // the library stops on 3D parallels (an internal assertion)
    // Picks one of the two other lines, so lb never equals la: la = 2 with an offset of 1 + 1
    // gives 4 % 3 = 1.
    const int la = ln(rng), lb = (la + 1 + ln(rng) % 2) % 3;
    const int a0 = LINES3[la][0], a1 = LINES3[la][1], b0 = LINES3[lb][0], b1 = LINES3[lb][1];
    const auto name = [&](std::initializer_list<int> ids) {
      for (const int i : ids) named[i] = 1;
    };
    switch (r.kind) {
      case Kind3::Coincident:
      case Kind3::Distance: {
        r.a = pt(rng);
        r.b = pt(rng);
        if (r.a == r.b) continue;
        if (r.kind == Kind3::Coincident) {
          // Only r.b is moved, so a named point is swapped into r.a. With a = 3 unnamed and b = 0
          // held, point 3 moves onto point 0. If both are named, the relation is dropped.
          if (named[r.b] != 0) std::swap(r.a, r.b);
          if (named[r.b] != 0) continue;
          p[r.b] = p[r.a];
        }
        name({r.a, r.b});
        break;
      }
      case Kind3::Length:
        r.a = la;
        name({a0, a1});
        break;
      case Kind3::Parallel:
      case Kind3::Perpendicular:
      case Kind3::Equal: {
        r.a = la;
        r.b = lb;
        // Only b1 moves, so b0 may already be named.
        if (named[b1] != 0) continue;
        const Vec3 da = p[a1] - p[a0], db = p[b1] - p[b0];
        if (r.kind == Kind3::Parallel) p[b1] = p[b0] + da * (0.5 + 0.1 * k);
        // Removes the part of db along da. For da = (2, 0, 0) and db = (3, 4, 0) the factor is 6 /
        // 4 = 1.5, which leaves (0, 4, 0).
        if (r.kind == Kind3::Perpendicular) p[b1] = p[b0] + (db - da * (da.dot(db) / da.dot(da)));
        // Keeps the direction of line b and gives it the length of line a: lengths 2 and 5 scale
        // db by 0.4.
        if (r.kind == Kind3::Equal) p[b1] = p[b0] + db * (len3(da) / len3(db));
        name({a0, a1, b0, b1});
        break;
      }
      case Kind3::Midpoint: {
        r.a = pt(rng);
        r.b = la;
        // An end of the line cannot be its own midpoint, and a named point must not move.
        if (r.a == a0 || r.a == a1 || named[r.a] != 0) continue;
        p[r.a] = (p[a0] + p[a1]) * 0.5;
        name({r.a, a0, a1});
        break;
      }
      case Kind3::OnPlane:
      case Kind3::PlaneDistance:
        r.a = pt(rng);
        // PlaneDistance moves nothing, as its value is read from the final height; OnPlane has to
        // put the point at z = 0.
        if (r.kind == Kind3::OnPlane) {
          if (named[r.a] != 0) continue;
          p[r.a].z = 0;
        }
        name({r.a});
        break;
    }
    out.push_back(r);
  }
  for (Relation3& r : out) {
    if (r.kind == Kind3::Distance) r.value = len3(p[r.a] - p[r.b]);
    if (r.kind == Kind3::Length) r.value = len3(p[LINES3[r.a][1]] - p[LINES3[r.a][0]]);
    // Signed: a point below the plane gets a negative distance.
    if (r.kind == Kind3::PlaneDistance) r.value = p[r.a].z;
  }
  return {p, out};
}

TEST(Solve3Oracle, SameFreedomAndPositionsAsSolveSpace) {
  std::mt19937_64 rng(112);
  std::normal_distribution<double> nudge(0.0, 1e-3);
  int compared = 0, fully = 0;
  for (int round = 0; round < 150; ++round) {
    auto [design, candidates] = random_design3(rng);
    bool short_line = false;
    // A very short line has no reliable direction. A coincidence between both ends of a line gives
    // length 0, so such a round is dropped here.
    for (const auto& l : LINES3) short_line = short_line || len3(design[l[1]] - design[l[0]]) < 0.05;
    if (short_line) continue;
    // Keep the relations the reference takes, each losing as many freedoms as it has equations.
    std::vector<Relation3> kept;
    // With no relations yet, the four free points give 12.
    int dof = slvs_solve3(design, kept).dof;
    for (const Relation3& r : candidates) {
      // The distance between two points has no derivative where they meet, so near-zero values are
      // left out; a coincident pair would give one.
      if (r.kind == Kind3::Distance && r.value < 1e-3) continue;
      if (r.kind == Kind3::Length && r.value < 1e-3) continue;
      kept.push_back(r);
      const auto a = slvs_solve3(design, kept);
      // A redundant relation may still solve but removes too few freedoms. From 12, a Coincident
      // must leave 9; a Distance between the two held points would leave 12 and is taken out
      // again.
      if (a.result != SLVS_RESULT_OKAY || a.dof != dof - equations3(r.kind)) {
        kept.pop_back();
        continue;
      }
      dof = a.dof;
    }
    // Every other round, distances and heights from the design until nothing moves.
    if (round % 2 == 0) {
      // Heights of the four free points come first, then all 15 point pairs. Each has one
      // equation, hence the dof - 1 check below.
      std::vector<Relation3> fill;
      for (int i = 2; i < POINTS3; ++i) fill.push_back({Kind3::PlaneDistance, i, 0, 0, design[i].z});
      for (int i = 0; i < POINTS3; ++i)
        for (int j = i + 1; j < POINTS3; ++j) fill.push_back({Kind3::Distance, i, j, 0, len3(design[i] - design[j])});
      for (const Relation3& r : fill) {
        if (dof == 0) break;
        if (r.kind == Kind3::Distance && r.value < 1e-3) continue;
        kept.push_back(r);
        const auto a = slvs_solve3(design, kept);
        if (a.result != SLVS_RESULT_OKAY || a.dof != dof - 1) {
          kept.pop_back();
          continue;
        }
        dof = a.dof;
      }
    }
    std::vector<Vec3> drawn = design;
    // Held points are not nudged, since both sides fix them where they are drawn. The nudge is
    // small because distances also admit mirrored solutions, and both solvers should settle on the
    // one near the design.
    for (int i = 2; i < POINTS3; ++i) drawn[i] = drawn[i] + Vec3{nudge(rng), nudge(rng), nudge(rng)};
    const auto ref = slvs_solve3(drawn, kept);
    if (ref.result != SLVS_RESULT_OKAY) continue;
    Ours3 ours = our_sketch3(drawn, kept);
    // Moves the points inside ours.sketch, which the position check below reads.
    const auto r = solve3(ours.sketch, 100, 1e-10);
    ASSERT_TRUE(r.solved()) << "round " << round << ": " << r.message;
    EXPECT_EQ(r.degrees_of_freedom, static_cast<std::size_t>(ref.dof)) << "round " << round;
    ++compared;
    // With freedom left, both solvers may stop at different valid positions, so only the count can
    // be compared.
    if (ref.dof != 0) continue;
    // The reference stops at a residual near 1e-8; on a badly conditioned design that leaves its points
    // 1e-5 off the exact answer, so positions are compared where its own rows are met to 1e-10.
    if (reference_residual3(ref.points, kept) > 1e-10) continue;
    ++fully;
    for (int i = 0; i < POINTS3; ++i) {
      const Vec3 d = ours.sketch.points[ours.points[i]] - ref.points[i];
      EXPECT_LT(len3(d), 1e-6) << "round " << round << " point " << i;
    }
  }
  // Many rounds can leave the loop early through continue. These minimums keep the test from
  // passing with hardly anything compared.
  EXPECT_GE(compared, 120);
  EXPECT_GE(fully, 20);
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::solve
