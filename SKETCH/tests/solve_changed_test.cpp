// The solve that starts from a solved sketch and solves again only the clusters a change touches, against
// the whole solve of the same sketch; and the drag solve against a whole solve of a sketch solved but for
// the dragged cluster.
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "solver/split.hpp"
#include "solver_fixture.hpp"

namespace {

namespace freedom = ombric_sketch::freedom;
namespace model = ombric_sketch::model;
namespace solver = ombric_sketch::solver;
using model::Sketch;
using model::Vec2;
using solver::SolveReport;
using ombric_sketch::testing::line_on;
using ombric_sketch::testing::relate;
using C = model::Constraint;

constexpr double CHANGED_TOL = 1e-7;

// Many small clusters of different kinds on a grid: dimensioned rectangles, triangles held by an angle (a
// row weighed by the length scale), a circle with a tangent line, parallel lines at a distance, an arc with
// its radius, a rectangle fixed in place, a free point and a free line whose ends are clusters of their own.
struct ChangedScene {
  Sketch sketch;
  std::vector<std::uint64_t> lines;
};

ChangedScene changed_scene(std::mt19937_64& rng, int clusters) {
  ChangedScene out;
  Sketch& s = out.sketch;
  std::uniform_real_distribution<double> jitter(-0.3, 0.3);
  for (int k = 0; k < clusters; ++k) {
    const double x = 40.0 * (k % 8), y = 40.0 * (k / 8);
    const auto j = [&] { return jitter(rng); };
    switch (rng() % 8) {
      case 0: {
        const auto sides = s.add_rectangle({x, y}, {x + 6.0 + j(), y + 4.0 + j()});
        relate(s, C::Length{(*sides)[0], 6.0});
        relate(s, C::Length{(*sides)[1], 4.0});
        out.lines.insert(out.lines.end(), sides->begin(), sides->end());
        break;
      }
      case 1: {
        const auto a = s.add_point(x, y), b = s.add_point(x + 8 + j(), y + j()), c = s.add_point(x + 3, y + 5 + j());
        const auto ab = line_on(s, a, b), bc = line_on(s, b, c), ca = line_on(s, c, a);
        relate(s, C::Horizontal{ab});
        relate(s, C::Length{ab, 8.0});
        relate(s, C::Angle{ab, ca, std::numbers::pi / 3});
        out.lines.insert(out.lines.end(), {ab, bc, ca});
        break;
      }
      case 2: {
        const auto circle = s.add_circle(x, y, 3.0 + j());
        relate(s, C::Radius{circle, 3.0});
        const auto l = s.add_line(x - 5, y + 3.2 + j(), x + 5, y + 3.1 + j());
        relate(s, C::Tangent{l, circle});
        out.lines.push_back(l);
        break;
      }
      case 3: {
        const auto l = s.add_line(x, y, x + 10, y + j());
        const auto m = s.add_line(x, y + 4 + j(), x + 10, y + 4 + j());
        relate(s, C::Parallel{l, m});
        relate(s, C::LineDistance{l, m, 4.0});
        out.lines.insert(out.lines.end(), {l, m});
        break;
      }
      case 4: {
        const auto arc = s.add_arc(x, y, x + 5 + j(), y, x, y + 5 + j());
        relate(s, C::Radius{arc, 5.0});
        break;
      }
      case 5: {
        const auto sides = s.add_rectangle({x, y}, {x + 5.0 + j(), y + 3.0 + j()});
        const auto corner = s.entities[(*sides)[0]].points()[0];
        relate(s, C::Fixed{corner, x, y});
        relate(s, C::Length{(*sides)[0], 5.0});
        relate(s, C::Length{(*sides)[1], 3.0});
        out.lines.insert(out.lines.end(), sides->begin(), sides->end());
        break;
      }
      case 6:
        s.add_point(x + j(), y + j());
        break;
      default:
        out.lines.push_back(s.add_line(x, y, x + 7 + j(), y + 2 + j()));
        break;
    }
  }
  return out;
}

// One change of the kinds an editor makes: relations added (joining clusters, or clashing), removed or
// retuned, points moved, curves added (a long one changes the length scale) or removed.
void change_scene(std::mt19937_64& rng, ChangedScene& scene) {
  Sketch& s = scene.sketch;
  const auto pick = [&](const auto& ids) { return ids[rng() % ids.size()]; };
  switch (rng() % 9) {
    case 0: {
      const auto a = pick(s.points.ids), b = pick(s.points.ids);
      if (a != b) relate(s, C::HorizontalPoints{a, b});
      break;
    }
    case 1:
      if (!s.constraints.empty()) s.remove_constraint(pick(s.constraints.ids));
      break;
    case 2: {
      const auto p = pick(s.points.ids);
      s.points.insert(p, s.points[p] + Vec2{0.7, -0.4});
      break;
    }
    case 3:
      scene.lines.push_back(s.add_line(-50, -50, 400, -60));
      break;
    case 4:
      for (const auto [id, c] : s.constraints) {
        if (const auto* k = c.as<C::Length>(); k != nullptr && rng() % 3 == 0) {
          s.constraints.insert(id, C::Length{k->line, k->value + 0.5});
          break;
        }
      }
      break;
    case 5: {
      const auto gone = pick(s.entities.ids);
      s.remove_entities(std::span(&gone, 1));
      break;
    }
    case 6: {
      const auto sides = s.add_rectangle({-30, 20}, {-24, 24});
      relate(s, C::Length{(*sides)[0], 6.0});
      break;
    }
    case 7: {
      // A second length on a dimensioned side: a clash unless it repeats the first.
      for (const auto [id, c] : s.constraints) {
        if (const auto* k = c.as<C::Length>()) {
          relate(s, C::Length{k->line, k->value + (rng() % 2 == 0 ? 0.0 : 1.0)});
          break;
        }
      }
      break;
    }
    default: {
      // Two clusters joined through a new relation between their lines.
      const auto a = pick(scene.lines), b = pick(scene.lines);
      if (a != b && s.entities.contains(a) && s.entities.contains(b)) relate(s, C::Perpendicular{a, b});
      break;
    }
  }
}

void expect_same_solve(const SolveReport& whole, const SolveReport& partial, const Sketch& a, const Sketch& b,
                       const std::string& where) {
  SCOPED_TRACE(where);
  EXPECT_EQ(whole.status, partial.status);
  EXPECT_EQ(whole.message, partial.message);
  EXPECT_EQ(whole.conflicting, partial.conflicting);
  EXPECT_EQ(whole.degrees_of_freedom, partial.degrees_of_freedom);
  EXPECT_EQ(whole.redundant, partial.redundant);
  EXPECT_EQ(whole.iterations, partial.iterations);
  EXPECT_EQ(whole.max_residual, partial.max_residual);
  EXPECT_TRUE(whole.analysis == partial.analysis);
  EXPECT_TRUE(a == b);
}

TEST(SolveChanged, SameAsTheWholeSolveOverChainsOfChanges) {
  // Each step changes the last solved sketch, solves it whole and again from the last solve; the results
  // must agree bit for bit, and the next step starts from them.
  for (std::uint64_t seed = 1; seed <= 40; ++seed) {
    std::mt19937_64 rng(seed);
    ChangedScene scene = changed_scene(rng, 24);
    SolveReport report = solver::solve(scene.sketch, 100, CHANGED_TOL);
    ASSERT_TRUE(report.solved()) << report.message;
    for (int step = 0; step < 6; ++step) {
      const Sketch base = scene.sketch;
      const int changes = 1 + static_cast<int>(rng() % 3);
      for (int k = 0; k < changes; ++k) change_scene(rng, scene);
      Sketch whole = scene.sketch, partial = scene.sketch;
      const SolveReport a = solver::solve(whole, 100, CHANGED_TOL);
      const SolveReport b = solver::solve_changed(partial, base, report, 100, CHANGED_TOL);
      expect_same_solve(a, b, whole, partial, "seed " + std::to_string(seed) + " step " + std::to_string(step));
      if (::testing::Test::HasFailure()) return;
      // A refused change is taken back, as the editor does.
      if (a.solved()) {
        scene.sketch = std::move(whole);
        report = a;
      } else {
        scene.sketch = base;
      }
    }
  }
}

TEST(SolveChanged, TakesNothingFromAReportItCannotUse) {
  std::mt19937_64 rng(7);
  ChangedScene scene = changed_scene(rng, 12);
  const Sketch base = scene.sketch;  // never solved
  Sketch solved = base;
  const SolveReport report = solver::solve(solved, 100, CHANGED_TOL);
  ASSERT_TRUE(report.solved());
  SolveReport ambiguous = report;
  ambiguous.analysis = freedom::ConstraintAnalysis::unknown(base.points.ids, base.entities.ids,
                                                            "Numerical rank is ambiguous for local mobility");
  SolveReport failed = report;
  failed.status = solver::SolveStatus::Inconsistent;
  Sketch driven = solved;
  driven.driven.insert(driven.constraints.ids.front());
  struct Unusable {
    const char* why;
    const Sketch* base;
    const SolveReport* report;
    const Sketch* changed;
  };
  const Unusable cases[] = {
      {"a failed report", &solved, &failed, &solved},
      {"an unknown analysis", &solved, &ambiguous, &solved},
      {"a report of another sketch", &base, &report, &solved},
      {"a relation turned into a reference", &solved, &report, &driven},
  };
  for (const Unusable& c : cases) {
    Sketch whole = *c.changed, partial = *c.changed;
    const SolveReport a = solver::solve(whole, 100, CHANGED_TOL);
    const SolveReport b = solver::solve_changed(partial, *c.base, *c.report, 100, CHANGED_TOL);
    expect_same_solve(a, b, whole, partial, c.why);
  }
}

TEST(SolveChanged, RefusesAsTheWholeSolveDoes) {
  std::mt19937_64 rng(11);
  ChangedScene scene = changed_scene(rng, 10);
  const SolveReport report = solver::solve(scene.sketch, 100, CHANGED_TOL);
  ASSERT_TRUE(report.solved());
  const Sketch& base = scene.sketch;
  Sketch collapsed = base;
  const auto line = scene.lines.front();
  const auto ends = collapsed.entities[line].points();
  collapsed.points.insert(ends[1], collapsed.points[ends[0]]);
  Sketch dangling = base;
  relate(dangling, C::Length{999999, 1.0});
  struct Refused {
    const char* why;
    const Sketch* changed;
    std::size_t iterations;
  };
  const Refused cases[] = {
      {"a zero-length line", &collapsed, 100},
      {"a relation on a missing line", &dangling, 100},
      {"no iterations allowed", &base, 0},
  };
  for (const Refused& c : cases) {
    Sketch whole = *c.changed, partial = *c.changed;
    const SolveReport a = solver::solve(whole, c.iterations, CHANGED_TOL);
    const SolveReport b = solver::solve_changed(partial, base, report, c.iterations, CHANGED_TOL);
    EXPECT_EQ(a.status, solver::SolveStatus::Invalid) << c.why;
    expect_same_solve(a, b, whole, partial, c.why);
  }
}

TEST(SolveMoved, FollowsTheWholeSolveOfTheDraggedCluster) {
  // With every other cluster solved, a whole solve moves only the dragged one, from the same start and
  // with the same steps: the drag solve must land on the same values.
  for (std::uint64_t seed = 1; seed <= 20; ++seed) {
    std::mt19937_64 rng(100 + seed);
    ChangedScene scene = changed_scene(rng, 24);
    // Solved again until the length scale of the solved sketch leaves nothing to do.
    SolveReport report;
    for (int again = 0; again < 4 && (again == 0 || report.iterations > 0); ++again)
      report = solver::solve(scene.sketch, 100, CHANGED_TOL);
    ASSERT_TRUE(report.solved());
    ASSERT_EQ(report.iterations, 0u);
    const std::uint64_t moved = scene.sketch.points.ids[rng() % scene.sketch.points.size()];
    const double scale = solver::length_scale(scene.sketch);
    scene.sketch.points.insert(moved, scene.sketch.points[moved] + Vec2{0.5, 0.25});
    // A new length scale would move the clusters whose direction rows it weighs, which a drag leaves alone.
    if (solver::length_scale(scene.sketch) != scale) continue;
    Sketch whole = scene.sketch, dragged = scene.sketch;
    const SolveReport a = solver::solve(whole, 40, CHANGED_TOL);
    const SolveReport b = solver::solve_moved(dragged, std::span(&moved, 1), 40, report, CHANGED_TOL);
    SCOPED_TRACE("seed " + std::to_string(seed));
    ASSERT_EQ(a.solved(), b.solved());
    EXPECT_EQ(a.iterations, b.iterations);
    if (a.solved()) {
      EXPECT_TRUE(whole.points == dragged.points);
      EXPECT_TRUE(whole.entities == dragged.entities);
      EXPECT_EQ(b.analysis, report.analysis);
    } else {
      EXPECT_TRUE(dragged == scene.sketch);
    }
  }
}

}  // namespace

namespace {

TEST(SolveChanged, ASolvedSketchSolvesToItself) {
  // Solved rectangles (no direction rows) and a scene with them: solving the solved sketch again, whole or
  // from its own report, moves nothing and gives the same report.
  struct ItselfCase {
    const char* what;
    bool rectangles_only;
  };
  for (const ItselfCase& c : {ItselfCase{"rectangles", true}, ItselfCase{"mixed clusters", false}}) {
    Sketch s;
    if (c.rectangles_only) {
      for (int k = 0; k < 30; ++k) {
        const double x = 10.0 * k;
        const auto sides = s.add_rectangle({x, 0}, {x + 6.0, 4.5});
        relate(s, C::Length{(*sides)[0], 6.0});
        relate(s, C::Length{(*sides)[1], 4.0});
      }
    } else {
      std::mt19937_64 rng(5);
      s = changed_scene(rng, 20).sketch;
    }
    const SolveReport report = solver::solve(s, 100, CHANGED_TOL);
    ASSERT_TRUE(report.solved());
    Sketch whole = s, partial = s;
    const SolveReport a = solver::solve(whole, 100, CHANGED_TOL);
    const SolveReport b = solver::solve_changed(partial, s, report, 100, CHANGED_TOL);
    expect_same_solve(a, b, whole, partial, c.what);
    if (c.rectangles_only) {
      EXPECT_EQ(b.iterations, 0u);
      EXPECT_TRUE(partial == s);
    }
    // Handing the report over gives the same answer.
    Sketch handed = s;
    SolveReport given = report;
    const SolveReport d = solver::solve_changed(handed, s, std::move(given), 100, CHANGED_TOL);
    expect_same_solve(a, d, whole, handed, std::string(c.what) + ", report handed over");
  }
}

}  // namespace

namespace {

TEST(SolveMoved, TakesThePreviousReportOnlyWhenTheDragHolds) {
  // A line of length 10 from a fixed point: its end follows a drag it can reach, not one onto the fixed end.
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(10, 0);
  const auto line = line_on(s, a, b);
  relate(s, C::Fixed{a, 0, 0});
  relate(s, C::Length{line, 10});
  const SolveReport full = solver::solve(s, 100, CHANGED_TOL);
  ASSERT_TRUE(full.solved());
  const std::uint64_t moved[] = {b};
  struct TakenCase {
    const char* what;
    Vec2 to;
    bool holds;
  };
  for (const TakenCase& c : {TakenCase{"reachable", {0, 20}, true}, TakenCase{"onto the fixed end", {0, 0}, false}}) {
    Sketch copied = s, taken = s;
    copied.points.insert(b, c.to);
    taken.points.insert(b, c.to);
    SolveReport previous = full;
    const SolveReport by_copy = solver::solve_moved(copied, moved, 40, full, CHANGED_TOL);
    const SolveReport by_move = solver::solve_moved(taken, moved, 40, std::move(previous), CHANGED_TOL);
    EXPECT_EQ(by_copy.solved(), c.holds) << c.what;
    EXPECT_EQ(by_copy, by_move) << c.what;
    EXPECT_TRUE(copied == taken) << c.what;
    // A refused drag leaves the report it was given.
    if (!c.holds) {
      EXPECT_EQ(previous, full) << c.what;  // NOLINT(bugprone-use-after-move)
    }
  }
}

}  // namespace

namespace {

TEST(SolveChanged, RelationsWhoseRowsFollowTheScaleAreKnownAsSuch) {
  // Every relation below is far from held, so its rows are not zero; a row that changes with the length scale
  // belongs to a relation the changed solve treats as weighed by it.
  Sketch s;
  const auto p = s.add_point(1, 2), q = s.add_point(7, 3), r = s.add_point(-2, 5);
  const auto l = s.add_line(0, 0, 10, 1), m = s.add_line(2, 5, 9, 9), n = s.add_line(-4, 2, -3, 8);
  const auto circle = s.add_circle(3, -6, 2.5), other = s.add_circle(12, -4, 1.5);
  const auto arc = s.add_arc(20, 0, 24, 0, 20, 4);
  const C relations[] = {
      C::Coincident{p, q},
      C::Horizontal{m},
      C::Vertical{l},
      C::Distance{p, q, 3},
      C::HorizontalDistance{p, q, 2},
      C::VerticalDistance{p, r, 2},
      C::LineDistance{l, m, 3},
      C::PointLineDistance{r, l, 1},
      C::PointRoundDistance{p, circle, 1},
      C::LineRoundDistance{m, circle, 1},
      C::RoundRoundDistance{circle, other, 1},
      C::Length{l, 4},
      C::Radius{circle, 1},
      C::Diameter{other, 1},
      C::ArcLength{arc, 1},
      C::Angle{l, m, 1},
      C::Parallel{l, m},
      C::Perpendicular{m, n},
      C::Equal{l, n},
      C::Tangent{m, circle},
      C::InternalTangent{circle, other},
      C::HorizontalPoints{p, r},
      C::VerticalPoints{p, q},
      C::Collinear{l, n},
      C::Coradial{circle, other},
      C::Concentric{circle, arc},
      C::Fixed{p, 4, 4},
      C::OnLine{r, l},
      C::OnCircle{q, circle},
      C::Midpoint{r, m},
      C::Symmetric{p, q, n},
  };
  for (const C& c : relations) {
    Sketch one = s;
    const auto id = relate(one, c);
    std::vector<double> at_one, at_forty;
    solver::block_residual(one, solver::Setup::new_(one, 1.0), solver::Block::constraint(id), at_one);
    solver::block_residual(one, solver::Setup::new_(one, 40.0), solver::Block::constraint(id), at_forty);
    ASSERT_EQ(at_one.size(), at_forty.size()) << c.name();
    if (at_one != at_forty) {
      EXPECT_TRUE(solver::detail::weighs_by_scale(c)) << c.name();
    }
  }
}

}  // namespace
