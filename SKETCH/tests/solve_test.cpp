// Whole-sketch solves and drags: the report table with its exact sentences, refusals and failures that
// leave the sketch as it was, a rectangle solved to its corners, re-solves that need no iteration, the
// drag's own verdicts, and what runs after a solve (driven values, texts following lines).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver_fixture.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::solver {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using ::support::INF;
using ::support::NOT_A_NUMBER;
using C = Constraint;
using testing::line_on;
using testing::relate;

SolveReport solve_default(Sketch& s) { return solve(s, 100, 1e-7); }

// A chain of lines sharing end points, each with a length dimension.
Sketch length_chain(int lines, double drawn, double wanted) {
  Sketch s;
  std::uint64_t prev = s.add_point(0, 0);
  for (int i = 0; i < lines; ++i) {
    const auto next = s.add_point(drawn * (i + 1), 0);
    relate(s, C::Length{line_on(s, prev, next), wanted});
    prev = next;
  }
  return s;
}

TEST(Solve, ReportTable) {
  struct Case {
    const char* what;
    Sketch sketch;
    std::size_t iterations;
    double tolerance;
    SolveStatus status;
    std::string message;
    bool changed;  // whether the sketch is replaced
  };
  std::vector<Case> cases;
  cases.push_back({"empty", Sketch{}, 100, 1e-7, SolveStatus::FullyConstrained, "Fully constrained", true});
  {
    Sketch s;
    s.add_point(3, 4);
    cases.push_back({"free point", s, 100, 1e-7, SolveStatus::UnderConstrained, "2 degrees of freedom", true});
    for (const auto& [n, tol] : std::vector<std::pair<std::size_t, double>>{{100, 0.0}, {100, INF}, {100, NOT_A_NUMBER},
                                                                              {100, -1e-7}, {0, 1e-7}}) {
      cases.push_back({"bad options", s, n, tol, SolveStatus::Invalid, "Invalid solver options", false});
    }
  }
  {
    Sketch s;
    const auto p = s.add_point(0, 0);
    relate(s, C::Fixed{p, 0, 0});
    relate(s, C::Fixed{p, 1, 0});
    cases.push_back({"two fixed", s, 100, 1e-7, SolveStatus::Inconsistent,
                     "Conflicting constraints: they cannot all be met", false});
  }
  {
    Sketch s;
    relate(s, C::Length{s.add_line(0, 0, 10, 0), 0.000001});
    cases.push_back({"collapse", s, 100, 1e-7, SolveStatus::Inconsistent,
                     "Conflicting constraints: they would shrink a curve to nothing", false});
  }
  {
    Sketch s;
    s.add_line(1, 1, 1, 1);
    cases.push_back({"zero-length line", s, 100, 1e-7, SolveStatus::Invalid,
                     "Zero-length line or zero-radius geometry", false});
  }
  {
    Sketch s;
    relate(s, C::Length{999, 1});
    const auto v = s.validate();
    ASSERT_FALSE(v);
    cases.push_back({"invalid sketch", s, 100, 1e-7, SolveStatus::Invalid, v.error(), false});
  }
  {
    // The distance between the two points overflows before any step.
    Sketch s;
    relate(s, C::Distance{s.add_point(1e308, 0), s.add_point(-1e308, 0), 1});
    cases.push_back({"overflowing row", s, 100, 1e-7, SolveStatus::Invalid,
                     "Constraint arithmetic exceeded finite numeric range", false});
  }
  {
    Sketch s = length_chain(3, 10, 12);
    cases.push_back({"one iteration", s, 1, 1e-7, SolveStatus::DidNotConverge,
                     "Solver did not converge; geometry preserved", false});
  }
  {
    // Two points of host geometry that lie apart: no unknowns, the relation is still evaluated.
    Sketch s;
    const auto a = s.add_line(0, 0, 5, 0), b = s.add_line(0, 3, 5, 3);
    s.linked = {a, b};
    relate(s, C::Coincident{s.entities[a].as<Entity::Line>()->start, s.entities[b].as<Entity::Line>()->start});
    cases.push_back({"linked apart", s, 100, 1e-7, SolveStatus::Inconsistent,
                     "Conflicting constraints: they cannot all be met", false});
  }
  cases.push_back({"chain over the limit", length_chain(10000, 1, 1), 100, 1e-7, SolveStatus::Invalid,
                   "Dense solver limit exceeded: a connected cluster of 20002 parameters and 10000 equations "
                   "(maximum 20000 and 40000)",
                   false});

  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Sketch before = c.sketch;
    const SolveReport r = solve(c.sketch, c.iterations, c.tolerance);
    EXPECT_EQ(r.status, c.status) << status_name(r.status);
    EXPECT_EQ(r.message, c.message);
    if (!c.changed) {
      EXPECT_EQ(c.sketch, before);
      EXPECT_EQ(c.sketch.next_id, before.next_id);
    }
    if (r.status == SolveStatus::Invalid) {
      EXPECT_EQ(r.degrees_of_freedom, 0u);
      EXPECT_EQ(r.redundant, 0u);
      EXPECT_EQ(r.iterations, 0u);
      EXPECT_EQ(r.max_residual, INF);
      EXPECT_TRUE(r.conflicting.empty());
    }
    if (r.status == SolveStatus::Invalid || r.status == SolveStatus::Inconsistent ||
        r.status == SolveStatus::DidNotConverge) {
      // Freedom is unknown for every point and entity, for the report's own reason.
      EXPECT_EQ(r.analysis.message, c.message);
      for (const auto id : before.points.ids) EXPECT_EQ(r.analysis.points[id].state, freedom::FreedomState::Unknown);
      for (const auto id : before.entities.ids)
        EXPECT_EQ(r.analysis.entities[id].state, freedom::FreedomState::Unknown);
      EXPECT_EQ(r.analysis.points[0], (freedom::GeometryFreedom{0, freedom::FreedomState::Fixed}));
    } else {
      EXPECT_FALSE(r.analysis.message);
    }
  }
}

TEST(Solve, EmptyAndFreePoint) {
  Sketch empty;
  const auto r = solve_default(empty);
  EXPECT_EQ(r.degrees_of_freedom, 0u);
  EXPECT_EQ(r.max_residual, 0.0);
  EXPECT_EQ(r.definition().label(), "Fully defined");

  Sketch s;
  s.add_point(3, 4);
  const auto p = solve_default(s);
  EXPECT_EQ(p.degrees_of_freedom, 2u);
  EXPECT_EQ(p.definition(), Definition{Definition::UnderDefined{2}});
  EXPECT_EQ(p.definition().label(), "Under defined · 2 DOF");
}

TEST(Solve, ConflictsNameTheirRelations) {
  Sketch s;
  const auto p = s.add_point(0, 0);
  const auto a = relate(s, C::Fixed{p, 0, 0});
  const auto b = relate(s, C::Fixed{p, 1, 0});
  const auto r = solve_default(s);
  EXPECT_EQ(r.conflicting, (std::vector<std::uint64_t>{a, b}));
  EXPECT_EQ(r.definition().label(), "Conflicting · 2 relations");

  // Every relation naming the collapsed line is listed, held or not.
  Sketch c;
  const auto line = c.add_line(0, 0, 10, 0);
  const auto other = c.add_line(0, 5, 10, 5);
  const auto length = relate(c, C::Length{line, 0.000001});
  const auto parallel = relate(c, C::Parallel{line, other});
  relate(c, C::Horizontal{other});
  const Sketch before = c;
  const auto rc = solve_default(c);
  EXPECT_EQ(rc.status, SolveStatus::Inconsistent);
  EXPECT_EQ(rc.conflicting, (std::vector<std::uint64_t>{length, parallel}));
  EXPECT_EQ(c, before);
}

Sketch drawn_rectangle(std::uint64_t corners[4]) {
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(12, 0), c = s.add_point(12, 18), d = s.add_point(0, 18);
  const auto bottom = line_on(s, a, b), right = line_on(s, b, c), top = line_on(s, c, d), left = line_on(s, d, a);
  relate(s, C::Horizontal{bottom});
  relate(s, C::Horizontal{top});
  relate(s, C::Vertical{right});
  relate(s, C::Vertical{left});
  relate(s, C::Length{bottom, 10});
  relate(s, C::Length{left, 20});
  relate(s, C::Fixed{a, 0, 0});
  corners[0] = a;
  corners[1] = b;
  corners[2] = c;
  corners[3] = d;
  return s;
}

TEST(Solve, RectangleToItsCorners) {
  const Vec2 want[] = {{0, 0}, {10, 0}, {10, 20}, {0, 20}};
  // Each row may be off by the tolerance: the far corner by the fixed row, a length and a direction row.
  for (const auto& [tolerance, slack] : {std::pair{1e-7, 3e-7}, std::pair{1e-12, 3e-12}}) {
    std::uint64_t corners[4];
    Sketch s = drawn_rectangle(corners);
    const auto r = solve(s, 100, tolerance);
    ASSERT_EQ(r.status, SolveStatus::FullyConstrained) << r.message;
    EXPECT_EQ(r.message, "Fully constrained");
    EXPECT_EQ(r.degrees_of_freedom, 0u);
    EXPECT_LE(r.max_residual, tolerance);
    EXPECT_GT(r.iterations, 0u);
    for (int i = 0; i < 4; ++i) {
      EXPECT_NEAR(s.points[corners[i]].x, want[i].x, slack);
      EXPECT_NEAR(s.points[corners[i]].y, want[i].y, slack);
    }
    for (const auto id : s.points.ids) EXPECT_EQ(r.analysis.points[id].state, freedom::FreedomState::Fixed);

    // Solved already: no iteration, the same verdict.
    const Sketch solved = s;
    const auto again = solve(s, 100, tolerance);
    EXPECT_EQ(again.iterations, 0u);
    EXPECT_EQ(again.status, r.status);
    EXPECT_EQ(again.message, r.message);
    EXPECT_EQ(again.degrees_of_freedom, r.degrees_of_freedom);
    EXPECT_EQ(s, solved);
  }
}

TEST(Solve, RedundantRowsAreCounted) {
  // A fixed point held twice at the same place: 4 rows, rank 2.
  Sketch s;
  const auto p = s.add_point(1, 2);
  relate(s, C::Fixed{p, 1, 2});
  relate(s, C::Fixed{p, 1, 2});
  const auto r = solve_default(s);
  EXPECT_EQ(r.status, SolveStatus::FullyConstrained);
  EXPECT_EQ(r.redundant, 2u);
  EXPECT_EQ(r.degrees_of_freedom, 0u);
}

TEST(Solve, LabelsFollowTheirGeometry) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto length = relate(s, C::Length{line, 20});
  relate(s, C::Fixed{s.entities[line].as<Entity::Line>()->start, 0, 0});
  relate(s, C::Horizontal{line});
  s.dimension_positions.insert(length, {5, 3});
  ASSERT_EQ(solve_default(s).status, SolveStatus::FullyConstrained);
  // The label keeps its place relative to the line's midpoint, which moved from (5, 0) to (10, 0).
  EXPECT_NEAR(s.dimension_positions[length].x, 10, 1e-6);
  EXPECT_NEAR(s.dimension_positions[length].y, 3, 1e-6);
}

TEST(Solve, AfterSolveDrivenValuesAndTexts) {
  // A line held at both ends along 30°, drawn flat; a driven distance over it and a text following it.
  Sketch s;
  const double c30 = 10 * std::cos(std::numbers::pi / 6), s30 = 10 * std::sin(std::numbers::pi / 6);
  const auto a = s.add_point(0, 0), b = s.add_point(10, 0);
  const auto line = line_on(s, a, b);
  relate(s, C::Fixed{a, 0, 0});
  relate(s, C::Fixed{b, c30, s30});
  const auto driven = relate(s, C::Distance{a, b, 1});
  s.driven.insert(driven);
  const auto anchor = s.add_point(2, 5);
  const auto text = s.id();
  s.entities.insert(text, Entity::Text{"", "Inter", {}, anchor, 0.0, 3.0});
  s.text_along.insert(text, line);
  ASSERT_TRUE(s.validate()) << s.validate().error();

  // A failed solve runs nothing of it.
  Sketch failing = s;
  relate(failing, C::Length{line, 20});
  const Sketch before = failing;
  EXPECT_EQ(solve_default(failing).status, SolveStatus::Inconsistent);
  EXPECT_EQ(failing, before);

  const auto r = solve_default(s);
  ASSERT_EQ(r.status, SolveStatus::UnderConstrained) << r.message;
  EXPECT_NEAR(s.constraints[driven].as<C::Distance>()->value, 10, 1e-6);
  EXPECT_NEAR(s.entities[text].as<Entity::Text>()->angle, std::numbers::pi / 6, 1e-7);
  EXPECT_EQ(s.points[anchor], (Vec2{2, 5}));
}

TEST(SolveMoved, DragVerdicts) {
  // A line of length 10 from a fixed point, its far end dragged.
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(10, 0);
  const auto line = line_on(s, a, b);
  relate(s, C::Fixed{a, 0, 0});
  relate(s, C::Length{line, 10});
  const auto lone = s.add_point(50, 50);
  const SolveReport full = solve_default(s);
  ASSERT_EQ(full.status, SolveStatus::UnderConstrained);
  ASSERT_EQ(full.degrees_of_freedom, 3u);

  const std::uint64_t moved[] = {b};
  {
    // Dragged towards (0, 20): the end follows on the circle of radius 10.
    Sketch d = s;
    d.points.insert(b, {0, 20});
    const auto r = solve_moved(d, moved, 40, full, 1e-7);
    EXPECT_EQ(r.status, full.status);
    EXPECT_EQ(r.message, full.message);
    EXPECT_EQ(r.analysis, full.analysis);
    EXPECT_EQ(r.degrees_of_freedom, full.degrees_of_freedom);
    EXPECT_GT(r.iterations, 0u);
    EXPECT_LE(r.max_residual, 1e-7);
    EXPECT_NEAR(d.points[b].length(), 10, 1e-7);
    EXPECT_NEAR(d.points[b].x, 0, 1e-6);
  }
  {
    // Dragged onto the fixed end: the line has no direction to grow back along.
    Sketch d = s;
    d.points.insert(b, {0, 0});
    const Sketch before = d;
    const auto r = solve_moved(d, moved, 40, full, 1e-7);
    EXPECT_EQ(r.message, "Geometry preserved: the drag cannot be satisfied");
    EXPECT_TRUE(r.status == SolveStatus::Inconsistent || r.status == SolveStatus::DidNotConverge);
    EXPECT_EQ(d, before);
    EXPECT_EQ(r.degrees_of_freedom, full.degrees_of_freedom);
    EXPECT_EQ(r.analysis.message, "Geometry preserved: the drag cannot be satisfied");
  }
  {
    // One iteration is not enough to follow a long drag, and nothing stalled.
    Sketch d = s;
    d.points.insert(b, {-300, 400});
    const Sketch before = d;
    const auto r = solve_moved(d, moved, 1, full, 1e-7);
    EXPECT_EQ(r.status, SolveStatus::DidNotConverge);
    EXPECT_EQ(r.message, "Geometry preserved: the drag cannot be satisfied");
    EXPECT_EQ(r.iterations, 1u);
    EXPECT_FALSE(r.conflicting.empty());
    EXPECT_EQ(d, before);
  }
  {
    // A point in no relation stays where it was put, without iterations; ids without unknowns are ignored.
    Sketch d = s;
    d.points.insert(lone, {60, 70});
    const std::uint64_t ids[] = {lone, 0, 12345};
    const auto r = solve_moved(d, ids, 40, full, 1e-7);
    EXPECT_EQ(r.iterations, 0u);
    EXPECT_EQ(r.status, full.status);
    EXPECT_EQ(d.points[lone], (Vec2{60, 70}));
  }
  {
    // Refusals keep the last counts.
    Sketch d = s;
    const auto r = solve_moved(d, moved, 0, full, 1e-7);
    EXPECT_EQ(r.status, SolveStatus::Invalid);
    EXPECT_EQ(r.message, "Invalid solver options");
    EXPECT_EQ(r.degrees_of_freedom, full.degrees_of_freedom);
    EXPECT_EQ(r.max_residual, INF);
    EXPECT_EQ(d, s);
  }
}

TEST(SolveMoved, OnlyTheDraggedClusterMoves) {
  // Two separate lines of length 10, both drawn 12 long: a drag of one leaves the other unsolved.
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(12, 0);
  const auto c = s.add_point(0, 5), d = s.add_point(12, 5);
  relate(s, C::Length{line_on(s, a, b), 10});
  relate(s, C::Length{line_on(s, c, d), 10});
  const SolveReport previous;
  const std::uint64_t moved[] = {b};
  const auto r = solve_moved(s, moved, 40, previous, 1e-7);
  EXPECT_LE(r.max_residual, 1e-7);
  EXPECT_NEAR(s.points[a].distance(s.points[b]), 10, 1e-7);
  EXPECT_EQ(s.points[c], (Vec2{0, 5}));
  EXPECT_EQ(s.points[d], (Vec2{12, 5}));
}

TEST(Definition, Labels) {
  const std::pair<Definition, std::string> cases[] = {
      {Definition::Empty{}, "Empty"},
      {Definition::FullyDefined{}, "Fully defined"},
      {Definition::UnderDefined{7}, "Under defined · 7 DOF"},
      {Definition::Conflicting{{4, 9, 12}}, "Conflicting · 3 relations"},
      {Definition::Unsolved{"Invalid solver options"}, "Unsolved · Invalid solver options"},
  };
  for (const auto& [d, text] : cases) EXPECT_EQ(d.label(), text);

  SolveReport r;
  r.message = "Solver did not converge; geometry preserved";
  r.status = SolveStatus::DidNotConverge;
  EXPECT_EQ(r.definition(), Definition{Definition::Unsolved{r.message}});
  r.status = SolveStatus::Invalid;
  EXPECT_EQ(r.definition(), Definition{Definition::Unsolved{r.message}});
  EXPECT_EQ(status_name(SolveStatus::DidNotConverge), "DidNotConverge");
}

// The verdict step sees only numbers and owners that name their relations.
struct SolveRow {
  std::uint64_t relation = 0;  // 0: a curve's own condition
};
std::optional<std::uint64_t> constraint_id(const SolveRow& r) {
  if (r.relation == 0) return std::nullopt;
  return r.relation;
}

TEST(Outcome, FromTheGatheredNumbers) {
  numeric::Solved<SolveRow> s;
  s.residuals = {0.0, 0.5, -0.3, 2.0, 1e-8};
  s.owners = {{7}, {9}, {0}, {4}, {5}};
  s.rank = 3;
  s.unmet = true;
  auto v = outcome(5, s, false, false, {}, 1e-7);
  EXPECT_EQ(v.status, SolveStatus::Inconsistent);
  EXPECT_EQ(v.conflicting, (std::vector<std::uint64_t>{4, 9}));
  v = outcome(5, s, false, true, {9, 1}, 1e-7);
  EXPECT_EQ(v.message, "Conflicting constraints: they would shrink a curve to nothing");
  EXPECT_EQ(v.conflicting, (std::vector<std::uint64_t>{1, 4, 9}));
  s.unmet = false;
  EXPECT_EQ(outcome(5, s, false, false, {}, 1e-7).status, SolveStatus::DidNotConverge);
  s.residuals = {0.0, 0.0, 0.0, 0.0, 0.0};
  v = outcome(5, s, true, false, {}, 1e-7);
  EXPECT_EQ(v.status, SolveStatus::UnderConstrained);
  EXPECT_EQ(v.message, "2 degrees of freedom");
  EXPECT_TRUE(v.conflicting.empty());
}

}  // namespace
}  // namespace ombric_sketch::solver
