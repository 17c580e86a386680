// Solving 3D sketches in full and while dragging: statuses, sentences and conflicting relations, the sketch
// left exactly as it was on every failure, freedom counts against the rank of a difference Jacobian, and
// drags that re-solve only the touched clusters.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/linked/geometry.hpp"
#include "ombric_sketch/sketch3d/solve.hpp"

namespace ombric_sketch::sketch3d::solve {
namespace {

using model::Constraint3;
using model::Entity3;
using C = Constraint3;
using solver::SolveReport;
using solver::SolveStatus;

// Passed to nearly every solve here, and also the bound that max_residual is held to once a solve
// succeeds.
constexpr double TOL3 = 1e-7;

// Answers every link number with a null surface. The lender is static, so the returned reference
// stays valid for as long as any Spatial built on it.
const Faces& no_faces_for_test() {
  static const Faces none = [](std::uint64_t) -> const linked::SurfaceRef* { return nullptr; };
  return none;
}

// Makes two fresh points for every segment, so two segments never share an end id and stay
// separate clusters until a relation joins them.
std::uint64_t segment3(Sketch3& s, Vec3 a, Vec3 b) {
  const auto p = s.add_point(a), q = s.add_point(b);
  return s.add_entity(Entity3::Line{p, q}).value();
}

// Returns the start id, then the end id. The entity must be a line: std::get throws for any other
// kind.
std::pair<std::uint64_t, std::uint64_t> ends3(const Sketch3& s, std::uint64_t line) {
  const auto& l = std::get<Entity3::Line>(s.entities[line].kind);
  return {l.start, l.end};
}

// A unit sphere about (0, 0, 10), lent by the host.
struct Ball3 final : linked::SurfaceRef {
  // Scales the offset from the centre to length 1, so the same vector serves as the outward normal
  // and as the step from the centre to the foot. For (0.5, 0.2, 8) the offset is (0.5, 0.2, -2),
  // about 2.07 long. The point must not be the centre itself, where the division has no direction
  // to give.
  linked::SurfacePoint closest(Vec3 p) const override {
    const Vec3 c{0, 0, 10}, d = p - c;
    const Vec3 n = d / std::hypot(std::hypot(d.x, d.y), d.z);
    return {c + n, n};
  }
};

// With no unknowns there is nothing left to move, so an empty sketch counts as fully constrained
// with a residual of exactly 0. A lone point keeps its three coordinates.
TEST(Solve3, EmptyAndFreeSketches) {
  Sketch3 empty;
  const auto r = solve3(empty, 100, TOL3);
  EXPECT_EQ(r.status, SolveStatus::FullyConstrained);
  EXPECT_EQ(r.message, "Fully constrained");
  EXPECT_EQ(r.max_residual, 0.0);

  Sketch3 one;
  const auto p = one.add_point({1, 2, 3});
  const auto f = solve3(one, 100, TOL3);
  EXPECT_EQ(f.status, SolveStatus::UnderConstrained);
  EXPECT_EQ(f.message, "3 degrees of freedom");
  EXPECT_EQ(f.degrees_of_freedom, 3U);
  EXPECT_EQ(f.analysis.points[p].dof, std::optional<std::size_t>{3});
  EXPECT_EQ(f.analysis.points[p].state, freedom::FreedomState::Free);

  // A free arc: centre, plane, radius and two end angles move; fixing its centre leaves it partly free.
  Sketch3 arc;
  // Three points give 9 coordinates and the plane normal 3 more, 12 unknowns in all. The arc's own
  // four rows take away 4, which leaves the 8 expected below.
  const auto c = arc.add_point({0, 0, 0}), a = arc.add_point({1, 0, 0}), b = arc.add_point({0, 1, 0});
  const auto e = arc.add_entity(Entity3::Arc{c, a, b, {0, 0, 1}}).value();
  const auto fa = solve3(arc, 100, TOL3);
  EXPECT_EQ(fa.degrees_of_freedom, 8U);
  EXPECT_EQ(fa.analysis.entities[e].dof, std::optional<std::size_t>{8});
  EXPECT_EQ(fa.analysis.entities[e].state, freedom::FreedomState::Free);
  // Fixing the centre adds three independent rows, so the arc drops from 8 to 5. The arc is then
  // Partial while the centre point alone is Fixed.
  arc.add_constraint(C::Fixed{c, {0, 0, 0}}).value();
  const auto fc = solve3(arc, 100, TOL3);
  EXPECT_EQ(fc.analysis.entities[e].dof, std::optional<std::size_t>{5});
  EXPECT_EQ(fc.analysis.entities[e].state, freedom::FreedomState::Partial);
  EXPECT_EQ(fc.analysis.points[c].state, freedom::FreedomState::Fixed);
}

// Each refusal must show in the status and message and also leave the sketch equal to a copy taken
// beforehand.
TEST(Solve3, RefusalsLeaveTheSketchAsItWas) {
  struct Refusal3 {
    const char* name;
    std::size_t iterations;
    double tolerance;
  };
  Sketch3 base;
  const auto l = segment3(base, {0, 0, 0}, {1, 1, 1});
  // The line is about 1.73 long and is asked to be 3, so a solve that ran would have to move a
  // point. Without that unmet relation the equality check below would prove little.
  base.add_constraint(C::Length{l, 3.0}).value();
  const double inf = std::numeric_limits<double>::infinity();
  for (const Refusal3& c : {Refusal3{"zero", 100, 0.0}, Refusal3{"negative", 100, -1.0},
                            Refusal3{"nan", 100, std::nan("")}, Refusal3{"infinite", 100, inf},
                            Refusal3{"no iterations", 0, TOL3}}) {
    // A new copy for each case keeps one refusal from affecting the next.
    Sketch3 s = base;
    const auto r = solve3(s, c.iterations, c.tolerance);
    EXPECT_EQ(r.status, SolveStatus::Invalid) << c.name;
    EXPECT_EQ(r.message, "Invalid solver options") << c.name;
    EXPECT_EQ(r.max_residual, inf) << c.name;
    EXPECT_EQ(s, base) << c.name;
  }
  // The smallest positive tolerance is an option like any other.
  Sketch3 sub = base;
  // Only the message is checked: the option must be accepted, but nothing is claimed about
  // reaching a residual that small.
  EXPECT_NE(solve3(sub, 100, std::numeric_limits<double>::denorm_min()).message, "Invalid solver options");

  Sketch3 zero;
  // Two different ids at the same position: add_entity accepts the line, and it is solve3 that
  // turns the zero length down.
  const auto a = zero.add_point({1, 1, 1}), b = zero.add_point({1, 1, 1});
  zero.add_entity(Entity3::Line{a, b}).value();
  const Sketch3 zero_before = zero;
  EXPECT_EQ(solve3(zero, 100, TOL3).message, "Zero-length line or zero-radius geometry");
  EXPECT_EQ(zero, zero_before);
}

TEST(Solve3, CurvedFacesComeFromTheHost) {
  Sketch3 s;
  // The first argument, 4, is the link number the host is asked for. The returned id is what
  // relations use, and the two need not agree.
  const auto face = s.set_linked(4, linked::LinkedGeometry3::Face{}).value();
  const auto p = s.add_point({0.5, 0.2, 8});
  s.add_constraint(C::PointOnFace{p, face}).value();
  const Sketch3 before = s;
  // solve3 takes no lender, so the face has no surface and the solve ends before the point moves.
  const auto r = solve3(s, 100, TOL3);
  EXPECT_EQ(r.status, SolveStatus::Invalid);
  EXPECT_EQ(r.message, "A linked curved face is not available from the host");
  EXPECT_EQ(s, before);

  const Ball3 ball;
  // Holds the ball by reference and hands out its address, so the ball must outlive every solve
  // that uses the lender.
  const Faces lend = [&](std::uint64_t link) -> const linked::SurfaceRef* { return link == 4 ? &ball : nullptr; };
  const auto ok = solve3_with(s, lend, 100, TOL3);
  EXPECT_EQ(ok.status, SolveStatus::UnderConstrained) << ok.message;
  // Three coordinates less the single row of the face leave 2: the point can still slide over the
  // sphere.
  EXPECT_EQ(ok.degrees_of_freedom, 2U);
  const Vec3 d = s.points[p] - Vec3{0, 0, 10};
  EXPECT_NEAR(std::hypot(std::hypot(d.x, d.y), d.z), 1.0, 1e-7);
}

TEST(Solve3, ConflictsAndCollapsesAreReported) {
  // Two different fixes on one point.
  Sketch3 s;
  const auto p = s.add_point({0, 0, 0});
  // The x of one point cannot be both 1 and 2. Both ids must be named, since dropping either one
  // would settle the conflict.
  const auto f1 = s.add_constraint(C::Fixed{p, {1, 0, 0}}).value();
  const auto f2 = s.add_constraint(C::Fixed{p, {2, 0, 0}}).value();
  const Sketch3 before = s;
  const auto r = solve3(s, 100, TOL3);
  EXPECT_EQ(r.status, SolveStatus::Inconsistent);
  EXPECT_EQ(r.message, "Conflicting constraints: they cannot all be met");
  EXPECT_EQ(r.conflicting, (std::vector<std::uint64_t>{f1, f2}));
  EXPECT_EQ(s, before);

  // An unmet distance between two linked points touches no unknown.
  Sketch3 linked2;
  // Linked vertices bring no unknowns, so the gap stays at 3 against the wanted 5 and no iteration
  // could change it. The relation must still be evaluated and named rather than skipped for having
  // nothing to solve.
  const auto a = linked2.set_linked(1, linked::LinkedGeometry3::Vertex{{0, 0, 0}}).value();
  const auto b = linked2.set_linked(2, linked::LinkedGeometry3::Vertex{{3, 0, 0}}).value();
  const auto d = linked2.add_constraint(C::Distance{a, b, 5.0}).value();
  const auto rl = solve3(linked2, 100, TOL3);
  EXPECT_EQ(rl.status, SolveStatus::Inconsistent);
  EXPECT_EQ(rl.conflicting, (std::vector<std::uint64_t>{d}));

  // A line driven from 5 to 1e-8 collapses; the relations on it are named.
  Sketch3 shrink;
  const auto l = segment3(shrink, {0, 0, 0}, {5, 0, 0});
  // The two relations agree with each other: a line of 1e-8 along X meets both. The refusal comes
  // from the collapsed line, which is why the message differs from the one for relations that
  // cannot all be met.
  const auto len = shrink.add_constraint(C::Length{l, 1e-8}).value();
  const auto al = shrink.add_constraint(C::Along{l, model::Axis3::X}).value();
  const Sketch3 shrink_before = shrink;
  const auto rc = solve3(shrink, 100, TOL3);
  EXPECT_EQ(rc.status, SolveStatus::Inconsistent);
  EXPECT_EQ(rc.message, "Conflicting constraints: they would shrink a curve to nothing");
  EXPECT_EQ(rc.conflicting, (std::vector<std::uint64_t>{len, al}));
  EXPECT_EQ(shrink, shrink_before);
}

// The chain has 6667 points, so 20001 unknowns, just one over the limit of 20000. Its 6666 length
// rows are far below 40000, so the parameter count alone causes the refusal. The small cluster has
// only 6 unknowns and must not be the one reported.
TEST(Solve3, DenseLimitNamesTheLargeCluster) {
  Sketch3 s;
  segment3(s, {0, 0, 0}, {1, 0, 0});  // a small free cluster first
  std::uint64_t prev = s.add_point({0, 0, 0});
  for (int i = 0; i < 6666; ++i) {
    const auto next = s.add_point({static_cast<double>(i + 1), 0.5, 0});
    const auto line = s.add_entity(Entity3::Line{prev, next}).value();
    // Goes straight into the map and so skips whatever add_constraint checks. The new id is taken
    // from the sketch, as every stored relation needs its own.
    s.constraints.insert(s.id(), C::Length{line, 1.0});
    prev = next;
  }
  const Sketch3 before = s;
  const auto r = solve3(s, 100, TOL3);
  EXPECT_EQ(r.status, SolveStatus::Invalid);
  EXPECT_EQ(r.message,
            "Dense solver limit exceeded: a connected cluster of 20001 parameters and 6666 equations (maximum 20000 "
            "and 40000)");
  EXPECT_EQ(s, before);
}

// Rank of a dense matrix by elimination with full pivoting, relative threshold.
std::size_t rank_of3(std::vector<std::vector<double>> m) {
  std::size_t rank = 0;
  const std::size_t cols = m.empty() ? 0 : m[0].size();
  double scale = 0.0;
  for (const auto& row : m)
    for (const double v : row) scale = std::max(scale, std::fabs(v));
  for (std::size_t c = 0; c < cols && rank < m.size(); ++c) {
    std::size_t best = rank;
    for (std::size_t r = rank; r < m.size(); ++r)
      if (std::fabs(m[r][c]) > std::fabs(m[best][c])) best = r;
    // The threshold has to stay above the noise of the differenced entries: rounding near 1e-16
    // divided by a step of 1e-6 is about 1e-10. A lower one could take noise for a pivot and
    // overstate the rank.
    if (std::fabs(m[best][c]) <= 1e-8 * std::max(scale, 1.0)) continue;
    std::swap(m[best], m[rank]);
    for (std::size_t r = rank + 1; r < m.size(); ++r) {
      const double f = m[r][c] / m[rank][c];
      for (std::size_t k = c; k < cols; ++k) m[r][k] -= f * m[rank][k];
    }
    ++rank;
  }
  return rank;
}

// Checks the reported freedom against a second count that uses only residuals, not the analytic
// gradients. Dependent rows must lower the freedom only once, so rows cannot simply be subtracted
// from unknowns.
TEST(Solve3, FreedomIsUnknownsMinusTheRankOfTheSolvedRows) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-4.0, 4.0);
  // Braces evaluate their elements from left to right, so the three draws always land in x, y, z
  // order.
  const auto v = [&] { return Vec3{u(rng), u(rng), u(rng)}; };
  int solved = 0;
  for (int round = 0; round < 30; ++round) {
    Sketch3 s;
    std::vector<std::uint64_t> lines;
    for (int i = 0; i < 3; ++i) lines.push_back(segment3(s, v(), v()));
    const auto plane = s.add_plane(v(), v(), "P").value();
    const auto [a0, a1] = ends3(s, lines[0]);
    const auto [b0, b1] = ends3(s, lines[1]);
    const auto [c0, c1] = ends3(s, lines[2]);
    s.add_constraint(C::Coincident{a1, b0}).value();
    s.add_constraint(C::Fixed{a0, v()}).value();
    // The remainders vary the mix of relations from round to round. Round 0 gets length,
    // perpendicular, parallel, point on plane and midpoint; round 7 gets distance, equal and
    // midpoint.
    if (round % 2 == 0) s.add_constraint(C::Length{lines[0], 3.0}).value();
    if (round % 3 == 0) s.add_constraint(C::Perpendicular{lines[0], lines[1]}).value();
    if (round % 4 == 0) s.add_constraint(C::Parallel{lines[1], lines[2]}).value();
    if (round % 5 == 0) s.add_constraint(C::PointOnPlane{c0, plane}).value();
    if (round % 2 == 1) s.add_constraint(C::Distance{b1, c1, 2.0}).value();
    if (round % 3 == 1) s.add_constraint(C::Equal{lines[0], lines[2]}).value();
    if (round % 7 == 0) s.add_constraint(C::Midpoint{c1, lines[0]}).value();
    const auto r = solve3(s, 100, TOL3);
    // Random relations may not be solvable, and then there is no solved position to count at. The
    // floor of 25 after the loop keeps such skips from emptying the test.
    if (!r.solved()) continue;
    ++solved;
    // An independent count at the solved positions: differences of every row over every unknown.
    Spatial sp = Spatial::new_(s, no_faces_for_test());
    const auto blocks = sp.blocks();
    std::vector<double> base;
    // residual appends to the vector, so one pass over the blocks stacks all rows. Passing over
    // the same blocks in the same order makes row i the same equation in base, plus and minus.
    for (const auto& b : blocks) sp.residual(b, base);
    std::vector<std::vector<double>> jac(base.size(), std::vector<double>(sp.unknown_count()));
    for (std::size_t k = 0; k < sp.unknown_count(); ++k) {
      const double x = sp.get(k), h = 1e-6;
      std::vector<double> plus, minus;
      sp.set(k, x + h);
      for (const auto& b : blocks) sp.residual(b, plus);
      sp.set(k, x - h);
      for (const auto& b : blocks) sp.residual(b, minus);
      // Puts the exact value back, so the next column again starts from the solved positions.
      sp.set(k, x);
      for (std::size_t i = 0; i < base.size(); ++i) jac[i][k] = (plus[i] - minus[i]) / (2 * h);
    }
    EXPECT_EQ(r.degrees_of_freedom, sp.unknown_count() - rank_of3(jac)) << "round " << round;
    EXPECT_LE(r.max_residual, TOL3);
  }
  EXPECT_GE(solved, 25);
}

// Six coordinates meet six independent rows: three from the fixed start, two from the direction
// and one from the length. The start goes to (1, 2, 3), and a length of 4 along Z allows z = 7 or
// z = -1.
TEST(Solve3, FullyConstrainedLineLandsWhereTheRelationsSay) {
  Sketch3 s;
  const auto l = segment3(s, {1, 1, 1}, {2, 3, 4});
  const auto [a, b] = ends3(s, l);
  s.add_constraint(C::Fixed{a, {1, 2, 3}}).value();
  s.add_constraint(C::Along{l, model::Axis3::Z}).value();
  s.add_constraint(C::Length{l, 4.0}).value();
  const auto r = solve3(s, 100, TOL3);
  EXPECT_EQ(r.status, SolveStatus::FullyConstrained) << r.message;
  EXPECT_NEAR(s.points[b].x, 1.0, 1e-9);
  EXPECT_NEAR(s.points[b].y, 2.0, 1e-9);
  EXPECT_NEAR(s.points[b].z, 7.0, 1e-9);  // the end stays on its side of the start
  EXPECT_EQ(r.analysis.entities[l].state, freedom::FreedomState::Fixed);
}

// ---- drags ----

SolveReport last_full(Sketch3& s) { return solve3(s, 100, TOL3); }

TEST(Solve3Drag, TouchedClustersFollowAndOthersAreLeftAlone) {
  Sketch3 s;
  const auto l = segment3(s, {0, 0, 0}, {3, 0, 0});
  const auto [a, b] = ends3(s, l);
  s.add_constraint(C::Length{l, 3.0}).value();
  // An unrelated cluster that does not hold: a drag elsewhere does not look at it.
  const auto m = segment3(s, {0, 5, 0}, {1, 5, 0});
  // The line is 1 long but is asked for 2, so any solve that included this cluster would have to
  // move it or report a residual.
  s.constraints.insert(s.id(), C::Length{m, 2.0});
  const auto free_point = s.add_point({7, 7, 7});
  const auto linked_point = s.set_linked(9, linked::LinkedGeometry3::Vertex{{-1, -1, -1}}).value();
  SolveReport previous;
  // The 8 is not this sketch's own count, which would be 5 for each constrained line and 3 for the
  // free point, 13 in all. Equal values below therefore show that the drag carries the earlier
  // report over instead of counting again.
  previous.status = SolveStatus::UnderConstrained;
  previous.message = "8 degrees of freedom";
  previous.degrees_of_freedom = 8;

  // The end is now at (3, 2, 0), about 3.61 from the start, so the length relation has to be
  // solved again.
  s.points.get_mut(b)->y = 2.0;  // the editor moved the end
  const auto r = solve3_moved_with(s, std::vector<std::uint64_t>{b}, no_faces_for_test(), 40, previous, TOL3);
  EXPECT_EQ(r.status, previous.status);
  EXPECT_EQ(r.message, previous.message);
  EXPECT_LE(r.max_residual, TOL3);
  EXPECT_NEAR(s.points[a].distance(s.points[b]), 3.0, 1e-6);
  const auto [m0, m1] = ends3(s, m);
  // Compared exactly, not within a tolerance: an untouched cluster must not be written at all.
  EXPECT_EQ(s.points[m1], (Vec3{1, 5, 0}));

  // No relation reaches the free point and the linked point has no unknowns, so neither drag has
  // anything to iterate on. The free point must keep the 8 it was dragged to.
  for (const auto id : {free_point, linked_point}) {
    Sketch3 t = s;
    if (id == free_point) t.points.get_mut(id)->x = 8.0;
    const auto rr = solve3_moved_with(t, std::vector<std::uint64_t>{id}, no_faces_for_test(), 40, previous, TOL3);
    EXPECT_EQ(rr.status, previous.status);
    EXPECT_EQ(rr.iterations, 0U);
    if (id == free_point) {
      EXPECT_EQ(t.points[id].x, 8.0);
    }
  }

  // A fixed point is pulled back.
  Sketch3 fixed;
  const auto q = fixed.add_point({1, 1, 1});
  fixed.add_constraint(C::Fixed{q, {1, 1, 1}}).value();
  fixed.points.get_mut(q)->z = 4.0;
  const auto rf = solve3_moved_with(fixed, std::vector<std::uint64_t>{q}, no_faces_for_test(), 40, previous, TOL3);
  EXPECT_LE(rf.max_residual, TOL3);
  EXPECT_NEAR(fixed.points[q].z, 1.0, 1e-7);
}

TEST(Solve3Drag, RefusedDragsKeepTheSketch) {
  Sketch3 s;
  const auto p = s.add_point({0, 0, 0}), q = s.add_point({1, 0, 0});
  // One pair of points cannot be both 1 and 2 apart, so wherever the drag puts q there is no
  // solution.
  const auto d1 = s.add_constraint(C::Distance{p, q, 1.0}).value();
  const auto d2 = s.add_constraint(C::Distance{p, q, 2.0}).value();
  SolveReport previous = last_full(s);
  // Overwritten with a chosen value, so that the 4 expected later can only come from the earlier
  // report.
  previous.degrees_of_freedom = 4;
  s.points.get_mut(q)->y = 0.5;
  // Copied after the edit: a refused drag leaves q at the dragged (1, 0.5, 0) and does not take it
  // back to where it was before.
  const Sketch3 before = s;
  const auto r = solve3_moved_with(s, std::vector<std::uint64_t>{q}, no_faces_for_test(), 40, previous, TOL3);
  EXPECT_EQ(r.message, "Geometry preserved: the drag cannot be satisfied");
  EXPECT_NE(r.status, SolveStatus::UnderConstrained);
  EXPECT_EQ(r.conflicting, (std::vector<std::uint64_t>{d1, d2}));
  EXPECT_EQ(r.degrees_of_freedom, 4U);
  EXPECT_EQ(s, before);

  // A drag onto a zero length is spoiled by the collapse check.
  Sketch3 c;
  const auto l = segment3(c, {0, 0, 0}, {5, 0, 0});
  const auto [a, b] = ends3(c, l);
  // Both ends of one line are made to coincide, which only a zero length can satisfy. The rows can
  // be met, so it takes the separate collapse check to refuse the result.
  c.constraints.insert(c.id(), C::Coincident{a, b});
  const Sketch3 c_before = c;
  const auto rc = solve3_moved_with(c, std::vector<std::uint64_t>{b}, no_faces_for_test(), 40, previous, TOL3);
  EXPECT_EQ(rc.message, "Geometry preserved: the drag cannot be satisfied");
  EXPECT_EQ(c, c_before);

  Sketch3 o = before;
  // Zero iterations are refused as in a full solve, yet the report still carries the earlier
  // freedom count.
  const auto ro = solve3_moved_with(o, std::vector<std::uint64_t>{q}, no_faces_for_test(), 0, previous, TOL3);
  EXPECT_EQ(ro.message, "Invalid solver options");
  EXPECT_EQ(ro.degrees_of_freedom, 4U);
}

}  // namespace
}  // namespace ombric_sketch::sketch3d::solve
