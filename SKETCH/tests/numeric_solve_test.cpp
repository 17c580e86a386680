// Damped least-squares cluster solve on small test problems and on grids of points.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <random>

#include "test_problem.hpp"

namespace {

using namespace ombric_sketch::testing;
namespace numeric = ombric_sketch::solver::numeric;

// Splits the problem afresh and solves its first cluster, moving the values in p.x. A problem
// without clusters throws at at(0).
numeric::ClusterSolution<TestBlock> solve_first(TestProblem& p, std::size_t max_iterations = 100,
                                                double tolerance = 1e-7) {
  const auto split = numeric::clusters(p);
  return numeric::solve_cluster(p, split.clusters.at(0), max_iterations, tolerance);
}

// The largest magnitude in v, 0 for an empty vector; the tests hold it against the solver's
// tolerance.
double max_abs(const std::vector<double>& v) {
  double m = 0.0;
  for (const double x : v) m = std::max(m, std::fabs(x));
  return m;
}

TEST(SolveCluster, StartWithinToleranceTakesNoIteration) {
  TestProblem p;
  // The points differ by (3, 4), so the distance is already 5 up to rounding.
  p.x = {0.1, 0.2, 3.1, 4.2};
  p.list = {distance(0, 1, 5.0)};
  const std::vector<double> before = p.x;
  const auto s = solve_first(p);
  EXPECT_EQ(s.iterations, 0u);
  EXPECT_FALSE(s.stalled);
  // Comparing bit patterns is stricter than ==, which would let 0.0 pass for -0.0: a solve without
  // iterations must not touch the values.
  for (std::size_t i = 0; i < before.size(); ++i)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(p.x[i]), std::bit_cast<std::uint64_t>(before[i]));
  // Residuals and Jacobian are filled in even though no step was taken.
  EXPECT_EQ(s.jacobian.size(), 1u);
  EXPECT_EQ(s.residuals.size(), 1u);
}

TEST(SolveCluster, ContradictoryRowsEndStalled) {
  TestProblem p;
  p.x = {0.0};
  // One unknown is asked to be 1 and 2 at once. Least squares settles at 1.5, where both residuals
  // are 0.5 in magnitude and no step can lower their squares, so the solve ends stalled instead of
  // using up its 100 iterations.
  p.list = {value(0, 1.0), value(0, 2.0)};
  const auto s = solve_first(p);
  EXPECT_TRUE(s.stalled);
  EXPECT_LT(s.iterations, 100u);
  EXPECT_NEAR(p.x[0], 1.5, 1e-9);
  EXPECT_NEAR(max_abs(s.residuals), 0.5, 1e-9);
  EXPECT_EQ(s.owners, p.list);
}

TEST(SolveCluster, RefusedStepsRaiseTheDampingToItsCap) {
  TestProblem p;
  p.x = {0.0, 0.0, 1.0, 0.0};
  p.list = {distance(0, 1, 2.0)};
  // One item owns all four unknowns, so its check, which refuses everything here, is asked about
  // each step of this cluster.
  p.owned = {{0, 1, 2, 3}};
  p.ok = [](std::size_t, const std::vector<double>&) { return false; };
  const std::vector<double> before = p.x;
  const auto s = solve_first(p);
  // Refused steps count as iterations too. The target itself could be reached, so the stall comes
  // from the refusals alone.
  EXPECT_EQ(s.iterations, 19u);
  EXPECT_TRUE(s.stalled);
  EXPECT_EQ(p.x, before);
  // With fewer iterations allowed the cap is not reached.
  const auto short_run = solve_first(p, 5);
  // This run can reuse p because the check above showed its values unchanged. Running out of
  // iterations is reported by the count, not as a stall.
  EXPECT_EQ(short_run.iterations, 5u);
  EXPECT_FALSE(short_run.stalled);
}

TEST(SolveCluster, DegenerateStepIsUndone) {
  // A target length of 0 pulls the points together; the item refuses lengths below 0.5.
  TestProblem p;
  p.x = {0.0, 0.0, 3.0, 4.0};
  p.list = {distance(0, 1, 0.0)};
  p.owned = {{0, 1, 2, 3}};
  p.ok = [](std::size_t, const std::vector<double>& x) { return std::hypot(x[2] - x[0], x[3] - x[1]) > 0.5; };
  const auto s = solve_first(p);
  EXPECT_TRUE(s.stalled);
  // The start length is 5. Staying above 0.5 shows that refused steps were taken back, and ending
  // below 1.0 shows that the accepted ones before them were kept.
  EXPECT_GT(std::hypot(p.x[2] - p.x[0], p.x[3] - p.x[1]), 0.5);
  EXPECT_LT(std::hypot(p.x[2] - p.x[0], p.x[3] - p.x[1]), 1.0);
}

TEST(SolveCluster, IterationMaximumStopsUnstalled) {
  TestProblem p;
  p.x = {0.0, 0.0, 1.0, 0.3};
  // The first point is held at the origin while the second, about 1.04 away, has to reach 100. One
  // step is not enough for that.
  p.list = {value(0, 0.0), value(1, 0.0), distance(0, 1, 100.0)};
  const auto s = solve_first(p, 1);
  EXPECT_EQ(s.iterations, 1u);
  // A solve that is not stalled has not necessarily converged, so callers have to look at the
  // residuals as well.
  EXPECT_FALSE(s.stalled);
  EXPECT_GT(max_abs(s.residuals), 1e-7);
}

TEST(SolveCluster, NumericAndAnalyticGradientsSolveAlike) {
  for (const bool analytic : {true, false}) {
    TestProblem p = grid(3, 3, 10.0, 0.8);
    // The flag is set on every block, so the whole Jacobian takes one route or the other. Both
    // must converge within the same bound on iterations.
    for (auto& b : p.list) b.analytic = analytic;
    const auto s = solve_first(p);
    EXPECT_FALSE(s.stalled) << analytic;
    EXPECT_LE(max_abs(s.residuals), 1e-7) << analytic;
    EXPECT_LT(s.iterations, 20u) << analytic;
  }
}

// Grids on both sides of the dense limit: 128 points (256 unknowns) and one more point.
TEST(SolveCluster, DenseAndSparseSidesConverge) {
  struct Case {
    std::size_t columns, rows, extra;
  };
  // Each point brings two unknowns: 16 x 8 points give 256, the extra point makes 258, and 20 x 15
  // points give 600.
  for (const Case c : {Case{16, 8, 0}, Case{16, 8, 1}, Case{20, 15, 0}}) {
    TestProblem p = grid(c.columns, c.rows, 5.0, 0.6);
    if (c.extra) {
      // One more point hanging off the last one.
      const std::size_t id = p.x.size() / 2;
      // Here id is the index of the new point, so 2 * id - 2 and 2 * id - 1 are the x and y of the
      // last grid point. With 128 points these are entries 254 and 255, and the new point takes
      // 256 and 257. It starts about 3.16 away, short of the target 4, which leaves the solver
      // something to do.
      p.x.push_back(p.x[2 * id - 2] + 3.0);
      p.x.push_back(p.x[2 * id - 1] + 1.0);
      p.list.push_back(distance(id - 1, id, 4.0));
      p.owned.push_back({2 * id, 2 * id + 1});
    }
    const auto split = numeric::clusters(p);
    // The extra distance ties the new point to the grid, so there is still a single cluster
    // holding all unknowns.
    ASSERT_EQ(split.clusters.size(), 1u);
    const std::size_t n = split.clusters[0].vars.size();
    EXPECT_EQ(n, 2 * c.columns * c.rows + 2 * c.extra);
    const auto s = numeric::solve_cluster(p, split.clusters[0], 100, 1e-7);
    EXPECT_FALSE(s.stalled) << n;
    EXPECT_LE(max_abs(s.residuals), 1e-7) << n;
  }
}

TEST(SolveCluster, KeptScratchGivesTheSameSolves) {
  // Drag-like steps on a large cluster (sparse path), and a switch to another cluster.
  TestProblem a = grid(15, 10, 5.0, 0.5), b = a;
  numeric::SolveScratch kept;
  // Both copies get the same nudge to the x of their last point and start each step from the
  // previous result, so a difference would carry over into later steps. Only b is solved with the
  // kept scratch, and the results must be equal exactly, not just close.
  for (int step = 0; step < 4; ++step) {
    a.x[a.x.size() - 2] += 0.3;
    b.x[b.x.size() - 2] += 0.3;
    const auto sa = solve_first(a);
    const auto split = numeric::clusters(b);
    const auto sb = numeric::solve_cluster(b, split.clusters[0], 100, 1e-7, kept);
    EXPECT_EQ(a.x, b.x) << step;
    EXPECT_EQ(sa.iterations, sb.iterations) << step;
    EXPECT_EQ(sa.residuals, sb.residuals) << step;
  }
  // This grid has 270 unknowns against 300 before. Whatever the scratch holds from the other
  // cluster must not leak into this solve.
  TestProblem c = grid(9, 15, 5.0, 0.5), d = c;
  const auto sc = solve_first(c);
  const auto sd = numeric::solve_cluster(d, numeric::clusters(d).clusters[0], 100, 1e-7, kept);
  EXPECT_EQ(c.x, d.x);
  EXPECT_EQ(sc.iterations, sd.iterations);
}

TEST(SolveCluster, RandomStartsConvergeOrStallWithinBounds) {
  std::mt19937_64 rng(99);
  std::uniform_real_distribution<double> u(-0.5, 0.5);
  int converged = 0;
  for (int trial = 0; trial < 30; ++trial) {
    TestProblem p = grid(4, 4, 10.0, 0.0);
    for (auto& v : p.x) v += u(rng) * 3.0;
    // The last two blocks are aimed at the disturbed x[1] and x[0]. This relies on grid putting
    // the blocks for those two values at the end of its list.
    p.list.back().target = p.x[1];
    p.list[p.list.size() - 2].target = p.x[0];
    const auto s = solve_first(p);
    EXPECT_LE(s.iterations, 100u);
    // Convergence takes both conditions, since a run that used up its iterations is not stalled
    // either.
    if (!s.stalled && max_abs(s.residuals) <= 1e-7) ++converged;
    for (const double v : p.x) EXPECT_TRUE(std::isfinite(v));
  }
  // Two of the thirty starts may fail to converge; the bound on iterations and the finite values
  // are required of them all.
  EXPECT_GE(converged, 28);
}

// The Jacobian handed back belongs to the final values even when the last steps were refused (it is then
// kept from before them); a solve asked for no final Jacobian moves the same way bit for bit.
TEST(SolveCluster, FinalJacobianIsTheOneAtTheFinalValues) {
  std::vector<TestProblem> problems;
  {
    TestProblem p;  // steps refused by the item check, then stalled
    p.x = {0.0, 0.0, 3.0, 4.0};
    p.list = {distance(0, 1, 0.0)};
    p.owned = {{0, 1, 2, 3}};
    p.ok = [](std::size_t, const std::vector<double>& x) { return std::hypot(x[2] - x[0], x[3] - x[1]) > 0.5; };
    problems.push_back(p);
  }
  {
    TestProblem p;  // stopped by the iteration maximum
    p.x = {0.0, 0.0, 1.0, 0.3};
    p.list = {value(0, 0.0), value(1, 0.0), distance(0, 1, 100.0)};
    problems.push_back(p);
  }
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.5, 1.5);
  for (int trial = 0; trial < 6; ++trial) {  // random starts, numeric rows too, dense and sparse sides
    // 4 x 4 points give 32 unknowns and 12 x 12 give 288, one on each side of the dense limit of
    // 256.
    TestProblem p = grid(trial < 3 ? 4 : 12, trial < 3 ? 4 : 12, 10.0, 0.0);
    for (auto& v : p.x) v += u(rng);
    // Every third block has its analytic flag turned off, so one Jacobian mixes both kinds of row.
    for (std::size_t b = 0; b < p.list.size(); b += 3) p.list[b].analytic = false;
    problems.push_back(p);
  }
  for (std::size_t i = 0; i < problems.size(); ++i) {
    TestProblem built = problems[i], omitted = problems[i];
    // Index 1 is the problem meant to stop at the iteration maximum, so the order in which the
    // problems were pushed matters.
    const std::size_t most = i == 1 ? 1 : 100;
    // One split serves both copies, as they have the same blocks. It is taken before either of
    // them moves.
    const auto cluster = numeric::clusters(built).clusters.at(0);
    numeric::SolveScratch scratch;
    const auto a = numeric::solve_cluster(built, cluster, most, 1e-7, scratch);
    // The second solve reuses the scratch the first one has just filled, so leftovers in it would
    // show up as a difference too.
    const auto b = numeric::solve_cluster(omitted, cluster, most, 1e-7, scratch, numeric::FinalJacobian::omit);
    // Evaluated after the solve, when built.x holds the final values; the residual offsets place
    // each block's rows.
    const auto fresh = numeric::cluster_jacobian(built, cluster, numeric::cluster_residuals(built, cluster.blocks).offsets);
    ASSERT_EQ(a.jacobian.size(), fresh.size()) << i;
    for (std::size_t r = 0; r < fresh.size(); ++r) {
      ASSERT_EQ(a.jacobian[r].size(), fresh[r].size()) << i << " row " << r;
      for (std::size_t e = 0; e < fresh[r].size(); ++e) {
        EXPECT_EQ(a.jacobian[r][e].first, fresh[r][e].first) << i << " row " << r;
        EXPECT_EQ(std::bit_cast<std::uint64_t>(a.jacobian[r][e].second), std::bit_cast<std::uint64_t>(fresh[r][e].second))
            << i << " row " << r;
      }
    }
    EXPECT_TRUE(b.jacobian.empty()) << i;
    EXPECT_EQ(a.iterations, b.iterations) << i;
    EXPECT_EQ(a.stalled, b.stalled) << i;
    for (std::size_t k = 0; k < built.x.size(); ++k)
      EXPECT_EQ(std::bit_cast<std::uint64_t>(built.x[k]), std::bit_cast<std::uint64_t>(omitted.x[k])) << i;
    EXPECT_EQ(a.residuals, b.residuals) << i;
  }
}

}  // namespace

namespace {

// The damped normal equations written out plainly, on ordered maps holding both triangles.
std::vector<numeric::SparseRow> reference_normal(const numeric::Jacobian& j, const std::vector<double>& r,
                                                 std::size_t n, double damping, std::vector<double>& g) {
  // Builds JᵀJ in a and -Jᵀr in g. The maps keep the columns sorted, so the rows copied out of
  // them are in ascending column order.
  std::vector<std::map<std::size_t, double>> a(n);
  g.assign(n, 0.0);
  for (std::size_t m = 0; m < j.size(); ++m) {
    for (const auto& [i, vi] : j[m]) {
      g[i] -= r[m] * vi;
      for (const auto& [k, vk] : j[m]) a[i][k] += vi * vk;
    }
  }
  // Damping scales with the diagonal plus one: an entry of 4 with damping 0.01 becomes 4 + 0.01 *
  // 5 = 4.05. The added one keeps an unknown that no row mentions from having a zero pivot, and
  // indexing the map creates its entry.
  for (std::size_t i = 0; i < n; ++i) a[i][i] += damping * (a[i][i] + 1.0);
  std::vector<numeric::SparseRow> rows(n);
  for (std::size_t i = 0; i < n; ++i) rows[i].assign(a[i].begin(), a[i].end());
  return rows;
}

TEST(SolveCluster, StepUsesTheDenseSolveUpTo256UnknownsAndTheSparseOneAbove) {
  std::mt19937_64 rng(256);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (const std::size_t n : {std::size_t{255}, std::size_t{256}, std::size_t{257}, std::size_t{300}}) {
    numeric::Jacobian j;
    std::vector<double> r;
    // Small own entries and large couplings, so that the dense solve swaps rows.
    for (std::size_t m = 0; m + 1 < n; ++m) {
      j.push_back({{m, 0.1 + 0.05 * u(rng)}, {m + 1, 3.0 + u(rng)}});
      r.push_back(u(rng));
    }
    std::vector<double> g;
    const auto rows = reference_normal(j, r, n, 0.01, g);
    const auto by_dense = numeric::linear_solve(numeric::dense(rows, n), g);
    const auto by_sparse = ombric_sketch::sparse::solve_spd(rows, g);
    ASSERT_TRUE(by_dense.has_value());
    ASSERT_TRUE(by_sparse.has_value());
    // This has to hold for the test to mean anything: were the two results equal, the exact
    // comparison below could not tell which solve produced the step.
    ASSERT_NE(*by_dense, *by_sparse) << "the two solves must differ in their last bits";
    numeric::detail::SolveScratch scratch;
    std::vector<double> step;
    ASSERT_EQ(numeric::detail::damped_step(j, r, n, 0.01, 0.0, step, scratch), numeric::detail::Step::found);
    EXPECT_EQ(step, n <= 256 ? *by_dense : *by_sparse) << n;
  }
}

}  // namespace
