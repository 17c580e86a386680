// Rank and null space of solved clusters, projected rank, eigen-decomposition and motion names.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "base/panic.hpp"
#include "ombric_sketch/freedom.hpp"
#include "test_problem.hpp"

namespace {

using namespace ombric_sketch::testing;
namespace numeric = ombric_sketch::solver::numeric;
namespace freedom = ombric_sketch::freedom;
using ombric_sketch::model::Vec2;

// Each case feeds a small matrix to echelon and compares the list of pivot columns, whose length
// is the numerical rank. The near-zero cases pin down the thresholds: a row of size 1e-13 is
// dropped, while one of 1e-11 still yields a pivot. In "small column entry is skipped",
// subtracting the rows leaves about 1e-7 in column 1, which must not become a second pivot.
TEST(Echelon, Table) {
  struct Case {
    const char* name;
    numeric::DenseMatrix m;
    std::size_t columns;
    std::vector<std::size_t> pivots;
  };
  const std::vector<Case> cases{
      {"empty", {}, 3, {}},
      {"identity", {{1, 0}, {0, 1}}, 2, {0, 1}},
      {"dependent rows", {{1, 2}, {2, 4}}, 2, {0}},
      {"tiny row counts for nothing", {{1e-13, 0}, {0, 0}}, 2, {}},
      {"small row is normalised", {{1e-11, 0}}, 2, {0}},
      {"small column entry is skipped", {{1, 5e-8}, {1, -5e-8}}, 2, {0}},
      {"zero first column", {{0, 3}, {0, 1}}, 2, {1}},
  };
  for (const auto& c : cases) EXPECT_EQ(numeric::echelon(c.m, c.columns).pivots, c.pivots) << c.name;
  // Equal magnitudes in the pivot column: the later row becomes the pivot row.
  const auto e = numeric::echelon({{1, 1}, {1, -1}}, 2);
  EXPECT_EQ(e.pivots, (std::vector<std::size_t>{0, 1}));
  // Had {1, 1} been chosen as pivot row, this entry would be +1. It would be 0 if echelon cleared
  // the entries above a later pivot, so the check also fixes that elimination only runs downwards.
  EXPECT_NEAR(e.reduced[0][1], -1.0, 1e-15);
}

// A product of a rows×inner and an inner×cols random matrix has rank min(rows, cols, inner) unless
// the draw is degenerate, so the expected pivot count is known without a second rank routine.
TEST(Echelon, RankOfRandomProducts) {
  std::mt19937_64 rng(3);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 60; ++trial) {
    // The sizes cycle at different speeds so that each of the three can be the limiting one. Trial
    // 10 gives 4 rows, 2 columns and inner size 3, hence rank 2.
    const std::size_t rows = 1 + trial % 7, cols = 1 + (trial / 7) % 6, inner = 1 + trial % 4;
    numeric::DenseMatrix a(rows, std::vector<double>(inner)), b(inner, std::vector<double>(cols));
    for (auto& r : a) for (auto& v : r) v = u(rng);
    for (auto& r : b) for (auto& v : r) v = u(rng);
    numeric::DenseMatrix m(rows, std::vector<double>(cols, 0.0));
    for (std::size_t i = 0; i < rows; ++i)
      for (std::size_t k = 0; k < inner; ++k)
        for (std::size_t j = 0; j < cols; ++j) m[i][j] += a[i][k] * b[k][j];
    EXPECT_EQ(numeric::echelon(m, cols).pivots.size(), std::min({rows, cols, inner})) << trial;
  }
}

// Checks that every basis column is a unit null vector of J, and that there are n - rank.
void expect_null_space(const numeric::Jacobian& j, std::size_t n, const numeric::ClusterFreedom& f) {
  // The basis is stored as basis[unknown][column], one row per unknown. A failed ASSERT leaves
  // only this helper, but it does so before the loops below index rows that may not exist.
  ASSERT_EQ(f.basis.size(), n);
  // With no unknowns there is no basis[0] to take the column count from.
  const std::size_t nullity = n == 0 ? 0 : f.basis[0].size();
  EXPECT_EQ(nullity, n - f.rank);
  for (std::size_t col = 0; col < nullity; ++col) {
    double len = 0.0;
    for (std::size_t u = 0; u < n; ++u) len += f.basis[u][col] * f.basis[u][col];
    // Only the unit length of each column is checked here; nothing tests that the columns are
    // orthogonal to one another.
    EXPECT_NEAR(len, 1.0, 1e-12);
    for (const auto& row : j) {
      double dot = 0.0;
      // A sparse row holds (column, value) pairs, so the product visits only the stored entries of
      // J and picks the matching basis rows.
      for (const auto& [c, v] : row) dot += v * f.basis[c][col];
      EXPECT_NEAR(dot, 0.0, 1e-9);
    }
  }
}

// Random sparse Jacobians of known rank: rows combine a few "source" rows.
numeric::Jacobian random_jacobian(std::mt19937_64& rng, std::size_t n, std::size_t sources, std::size_t rows) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Both ranges end at a size minus one in unsigned arithmetic, so n and sources must be at least
  // 1.
  std::uniform_int_distribution<std::size_t> col(0, n - 1), pick(0, sources - 1);
  std::vector<std::vector<double>> src(sources, std::vector<double>(n, 0.0));
  for (std::size_t s = 0; s < sources; ++s) {
    // The large entries sit n / sources columns apart, so each source has its own. With n = 256
    // and 100 sources the step is 2 and they occupy columns 0, 2, up to 198. This needs sources <=
    // n, otherwise the step is 0.
    src[s][s * (n / sources)] = 1.0 + u(rng) * 0.1;  // keeps the sources independent
    // The += matters because a random column may coincide with the large entry or with the other
    // draw.
    for (int e = 0; e < 2; ++e) src[s][col(rng)] += u(rng);
  }
  numeric::Jacobian j;
  for (std::size_t m = 0; m < rows; ++m) {
    std::vector<double> dense_row(n, 0.0);
    // The first rows are the sources themselves, so rows >= sources is needed for the rank to
    // reach the number of sources. Later rows combine two picked sources and add no rank.
    const std::size_t a = m < sources ? m : pick(rng), b = pick(rng);
    for (std::size_t c = 0; c < n; ++c) dense_row[c] = src[a][c] + (m < sources ? 0.0 : 0.5 * src[b][c]);
    // Only non-zero entries are stored, in ascending column order.
    numeric::SparseRow row;
    for (std::size_t c = 0; c < n; ++c)
      if (dense_row[c] != 0.0) row.emplace_back(c, dense_row[c]);
    j.push_back(row);
  }
  return j;
}

TEST(ClusterFreedom, NullSpaceOfRandomJacobians) {
  std::mt19937_64 rng(17);
  struct Case {
    std::size_t n, sources, rows;
  };
  // The sizes run from a handful of unknowns to several hundred. The last case has as many sources
  // as unknowns, so its null space is empty and expect_null_space checks just the counts.
  for (const Case c : {Case{6, 3, 5}, Case{40, 20, 30}, Case{256, 100, 150}, Case{300, 120, 200},
                       Case{300, 300, 320}}) {
    const auto j = random_jacobian(rng, c.n, c.sources, c.rows);
    const auto f = numeric::cluster_freedom(j, j.size(), c.n);
    EXPECT_EQ(f.rank, c.sources) << c.n;
    EXPECT_TRUE(f.unambiguous);
    expect_null_space(j, c.n, f);
  }
}

// The row count is passed separately from the Jacobian, and one case gives two rows but a count of
// 1 to show that the second is ignored. In the ambiguous case, subtracting the rows leaves entries
// of only 4e-8 and 3e-8, too small for a second pivot, so the rank is 1.
TEST(ClusterFreedom, Table) {
  struct Case {
    const char* name;
    numeric::Jacobian j;
    std::size_t rows, n, rank;
    bool unambiguous;
  };
  const std::vector<Case> cases{
      {"no rows: identity", {}, 0, 2, 0, true},
      {"full column rank: empty basis", {{{0, 1.0}}, {{1, 2.0}}}, 2, 2, 2, true},
      {"tiny row counts for nothing", {{{0, 1e-13}}, {}}, 2, 2, 0, true},
      {"only the given row count is read", {{{0, 1.0}}, {{1, 1.0}}}, 1, 2, 1, true},
      {"rank drops by two without the column", {{{0, 1.0}, {1, 4e-8}}, {{0, 1.0}, {2, 3e-8}}}, 2, 3, 1, false},
  };
  for (const auto& c : cases) {
    const auto f = numeric::cluster_freedom(c.j, c.rows, c.n);
    EXPECT_EQ(f.rank, c.rank) << c.name;
    EXPECT_EQ(f.unambiguous, c.unambiguous) << c.name;
    ASSERT_EQ(f.basis.size(), c.n) << c.name;
    // A full-rank cluster still has one basis row per unknown, each of them empty. Code that
    // indexes the basis by unknown can therefore do so without checking the nullity first.
    for (const auto& row : f.basis) EXPECT_EQ(row.size(), c.n - c.rank) << c.name;
  }
  const auto identity = numeric::cluster_freedom({}, 0, 2);
  // Exact comparison is intended: with no rows there is nothing to compute, and each unknown is
  // its own free direction.
  EXPECT_EQ(identity.basis, (numeric::DenseMatrix{{1.0, 0.0}, {0.0, 1.0}}));
}

TEST(ClusterFreedom, NarrowFreedomOfAnIndependentColumnIsZeroed) {
  // Unknown 0's null-space weight is 5e-8, but without its column the rank drops by one.
  const numeric::Jacobian j{{{0, 1.0}, {1, 5e-8}, {2, 1.0}}, {{2, 1.0}}};
  // The second row forces unknown 2 to zero, and the first then gives x0 = -5e-8 · x1. The raw
  // null vector is therefore (-5e-8, 1, 0).
  const auto f = numeric::cluster_freedom(j, 2, 3);
  EXPECT_EQ(f.rank, 2u);
  EXPECT_TRUE(f.unambiguous);
  ASSERT_EQ(f.basis[0].size(), 1u);
  // Compared exactly, since the small weight must be replaced by zero and not merely be close to
  // it.
  EXPECT_EQ(f.basis[0][0], 0.0);
  EXPECT_NEAR(f.basis[1][0], 1.0, 1e-12);
}

TEST(ClusterFreedom, LargeClustersAreAlwaysUnambiguous) {
  // The narrow-band case above padded to 300 unknowns with fixed ones.
  numeric::Jacobian j{{{0, 1.0}, {1, 4e-8}}, {{0, 1.0}, {2, 3e-8}}};
  // Each of the unknowns 3 to 299 gets a row of its own, which adds 297 to the rank.
  for (std::size_t u = 3; u < 300; ++u) j.push_back({{u, 1.0}});
  const auto f = numeric::cluster_freedom(j, j.size(), 300);
  EXPECT_TRUE(f.unambiguous);
  // The two nearly equal rows contribute 1 and the fixed unknowns 297, so two freedoms remain.
  EXPECT_EQ(f.rank, 298u);
}

// Solves and analyses every cluster the way the solve drivers gather them.
numeric::Solved<TestBlock> analyse(TestProblem& p) {
  // The problem is split into clusters that are solved separately. The result keeps one null space
  // per cluster, plus a table that leads from a global unknown to its place in one of them.
  const auto split = numeric::clusters(p);
  numeric::Solved<TestBlock> out;
  out.locations.resize(p.x.size());
  for (std::size_t c = 0; c < split.clusters.size(); ++c) {
    const auto& cl = split.clusters[c];
    const std::size_t n = cl.vars.size();
    // Each global unknown maps to its cluster index and its row in that cluster's basis.
    // projected_rank and motions_of depend on this table to find null-space rows.
    for (std::size_t l = 0; l < n; ++l) out.locations[cl.vars[l]] = {c, l};
    // A cluster without blocks has no equations, so its null space is the identity and it adds
    // nothing to the rank.
    if (cl.blocks.empty()) {
      // Rows built one by one: GCC 12 misreads the inlined copies of a vector of vectors at -O3.
      numeric::DenseMatrix id(n);
      for (std::size_t i = 0; i < n; ++i) {
        id[i].assign(n, 0.0);
        id[i][i] = 1.0;
      }
      // Both branches push exactly one entry per cluster, which keeps the position in freedom
      // equal to the cluster index stored in locations.
      out.freedom.push_back({std::move(id), n});
      continue;
    }
    const auto s = numeric::solve_cluster(p, cl, 100, 1e-7);
    // The number of residuals is given as the row count, because cluster_freedom reads only as
    // many Jacobian rows as it is told.
    const auto f = numeric::cluster_freedom(s.jacobian, s.residuals.size(), n);
    out.freedom.push_back({f.basis, n - f.rank});
    out.rank += f.rank;
    // One ambiguous cluster makes the whole result ambiguous.
    out.unambiguous = out.unambiguous && f.unambiguous;
  }
  return out;
}

TEST(ProjectedRank, PointsOnLinesAndFixed) {
  TestProblem p;
  // Points: 0 free, 1 on the line y = x, 2 fixed, 3 at distance 5 from the fixed point 2.
  p.x = {1.0, 2.0, 3.0, 2.0, -1.0, 4.0, 2.0, 8.0};
  // The difference and value entries name unknowns, while distance names points: point 1 owns
  // unknowns 2 and 3. The start values already satisfy the list, as (-1, 4) to (2, 8) is a 3-4-5
  // triangle.
  p.list = {{Kind::difference, {2, 3}, 0.0, true}, value(4, -1.0), value(5, 4.0), distance(2, 3, 5.0)};
  auto solved = analyse(p);
  struct Case {
    std::vector<std::size_t> unknowns;
    std::size_t rank;
  };
  // The projected rank is the number of independent ways the chosen unknowns can move. Points 0
  // and 1 together give 2 + 1 = 3, the fixed point adds 0 to point 3's single freedom, and an
  // empty choice gives 0.
  for (const Case& c : {Case{{0, 1}, 2}, Case{{2, 3}, 1}, Case{{4, 5}, 0}, Case{{6, 7}, 1}, Case{{4, 5, 6, 7}, 1},
                       Case{{0, 1, 2, 3}, 3}, Case{{}, 0}}) {
    EXPECT_EQ(solved.projected_rank(c.unknowns), c.rank) << c.unknowns.size();
  }
}

// A chain of 3D points with fixed lengths and its first point fixed: a sparse cluster whose null-space
// rows are zero over a leading band of columns.
numeric::ClusterFreedom chain_freedom(std::mt19937_64& rng, std::size_t points) {
  std::uniform_real_distribution<double> step(-1.0, 1.0);
  const std::size_t n = 3 * points;
  numeric::Jacobian j;
  // Three rows with a single entry pin the x, y and z of the first point.
  for (std::size_t a = 0; a < 3; ++a) j.push_back({{a, 1.0}});
  // Written as k + 1 < points so that the unsigned count is not decremented. It yields points - 1
  // links.
  for (std::size_t k = 0; k + 1 < points; ++k) {
    numeric::SparseRow row;
    const double d[3] = {step(rng), step(rng), step(rng)};
    // The row is -d on one end and +d on the next, so it forbids relative motion along the link
    // direction d, which is the linear form of a fixed length.
    for (std::size_t a = 0; a < 3; ++a) row.emplace_back(3 * k + a, -d[a]);
    for (std::size_t a = 0; a < 3; ++a) row.emplace_back(3 * (k + 1) + a, d[a]);
    j.push_back(row);
  }
  auto f = numeric::cluster_freedom(j, j.size(), n);
  expect_null_space(j, n, f);
  return f;
}

// The rank of the requested rows, each scaled to unit length, reduced over every column.
std::size_t full_row_rank(const numeric::DenseMatrix& basis, const std::vector<std::size_t>& unknowns,
                          std::size_t columns) {
  // This is the slow reference for projected_rank: it takes no shortcut over leading zero columns.
  // The rows are copied, so the basis passed in stays as it was.
  numeric::DenseMatrix rows;
  for (const std::size_t u : unknowns) {
    std::vector<double> row = basis[u];
    double sum = 0.0;
    for (const double x : row) sum += x * x;
    // A zero row stays as it is instead of being divided by zero. The test is also false when the
    // sum is NaN, so such a row goes to echelon unscaled.
    if (sum > 0.0) {
      for (double& x : row) x /= std::sqrt(sum);
    }
    rows.push_back(std::move(row));
  }
  return numeric::echelon(std::move(rows), columns).pivots.size();
}

TEST(ProjectedRank, AgreesWithTheFullRowReductionOnSparseClusters) {
  std::mt19937_64 rng(29);
  auto f = chain_freedom(rng, 120);
  const std::size_t n = f.basis.size(), nullity = n - f.rank;
  // 120 points have 360 unknowns. The pinned point takes 3 and the links 119, leaving 238
  // freedoms.
  ASSERT_EQ(nullity, n - 3 - 119);
  std::vector<numeric::Location> locations(n);
  for (std::size_t u = 0; u < n; ++u) locations[u] = {0, u};
  // The basis is copied here, so the changes made to freedom[0] further down do not reach f.basis.
  std::vector<numeric::NullSpace> freedom{{f.basis, nullity}};
  // One scratch object serves all the calls, with differing numbers of unknowns, so anything left
  // over from an earlier call would show up as a mismatch.
  numeric::RankScratch scratch;
  std::uniform_int_distribution<std::size_t> pick(0, n - 1), size(1, 7);
  for (int trial = 0; trial < 300; ++trial) {
    // One trial in three asks for the three coordinates of a point. The others take 1 to 7 random
    // unknowns, where a repeated unknown is possible and must not raise the rank.
    std::vector<std::size_t> unknowns;
    if (trial % 3 == 0) {
      const std::size_t point = pick(rng) / 3;
      unknowns = {3 * point, 3 * point + 1, 3 * point + 2};
    } else {
      for (std::size_t k = size(rng); k-- > 0;) unknowns.push_back(pick(rng));
    }
    EXPECT_EQ(numeric::projected_rank(locations, freedom, unknowns, scratch),
              full_row_rank(f.basis, unknowns, nullity))
        << trial;
  }
  // The fixed point has no freedom; the last point moves in the two directions its link allows.
  EXPECT_EQ(numeric::projected_rank(locations, freedom, std::vector<std::size_t>{0, 1, 2}, scratch), 0u);
  // The rank is 3 because the neighbouring point can move as well: the link restrains only
  // relative motion, and the freedoms of the earlier links add up to all three directions.
  EXPECT_EQ(numeric::projected_rank(locations, freedom, std::vector<std::size_t>{n - 3, n - 2, n - 1}, scratch),
            3u);
  // A value that is not finite makes the reduction read every column, as the full form does.
  freedom[0].basis[5][nullity - 1] = std::numeric_limits<double>::quiet_NaN();
  // Row 7 becomes an unknown without any freedom. It is tried alone and beside the NaN row, and
  // the expected rank is now taken from the changed basis.
  freedom[0].basis[7].assign(nullity, 0.0);
  for (const auto& unknowns : {std::vector<std::size_t>{5, 7}, std::vector<std::size_t>{5, 300},
                                                  std::vector<std::size_t>{7}}) {
    EXPECT_EQ(numeric::projected_rank(locations, freedom, unknowns, scratch),
              full_row_rank(freedom[0].basis, unknowns, nullity));
  }
}

// When the analysis cannot decide, geometry is reported with no count and the state Unknown. Point
// 0, the origin, is the exception: it is Fixed with 0 freedoms whether or not the caller lists it.
TEST(ConstraintAnalysis, UnknownKeepsTheOriginFixed) {
  const auto none = freedom::ConstraintAnalysis::unknown({}, {}, "Numerical rank is ambiguous for local mobility");
  EXPECT_EQ(none.message, "Numerical rank is ambiguous for local mobility");
  ASSERT_EQ(none.points.size(), 1u);
  EXPECT_EQ(none.points[0], (freedom::GeometryFreedom{0, freedom::FreedomState::Fixed}));
  EXPECT_TRUE(none.entities.empty());
  const auto some = freedom::ConstraintAnalysis::unknown({0, 4, 7}, {9}, "x");
  EXPECT_EQ(some.points[0], (freedom::GeometryFreedom{0, freedom::FreedomState::Fixed}));
  EXPECT_EQ(some.points[4], (freedom::GeometryFreedom{std::nullopt, freedom::FreedomState::Unknown}));
  EXPECT_EQ(some.entities[9], (freedom::GeometryFreedom{std::nullopt, freedom::FreedomState::Unknown}));
  EXPECT_TRUE(some.point_motions.empty());
  EXPECT_TRUE(some.entity_motions.empty());
}

TEST(SymmetricEigen, Table) {
  const auto d = freedom::symmetric_eigen({{3, 0, 0}, {0, -1, 0}, {0, 0, 2}});
  // The eigenvalues come back unsorted, in the order of the diagonal. Exact comparison works
  // because a diagonal matrix needs no rotation.
  EXPECT_EQ(d.values, (std::vector<double>{3, -1, 2}));
  EXPECT_EQ(d.vectors, (freedom::Matrix{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}));
  const auto one = freedom::symmetric_eigen({{-4.5}});
  EXPECT_EQ(one.values, (std::vector<double>{-4.5}));
  EXPECT_EQ(one.vectors, (freedom::Matrix{{1}}));
  const auto empty = freedom::symmetric_eigen({});
  EXPECT_TRUE(empty.values.empty());
  EXPECT_TRUE(empty.vectors.empty());
  // Equal diagonal entries still rotate.
  auto equal = freedom::symmetric_eigen({{1, 1}, {1, 1}});
  // Sorted first, so that the test does not depend on which eigenvalue lands in which position.
  // Trace 2 and determinant 0 give the values 0 and 2.
  std::sort(equal.values.begin(), equal.values.end());
  EXPECT_NEAR(equal.values[0], 0.0, 1e-15);
  EXPECT_NEAR(equal.values[1], 2.0, 1e-15);
}

TEST(SymmetricEigen, NonSquareInputIsAnInternalError) {
  EXPECT_THROW(freedom::symmetric_eigen({{1, 2}}), base::InternalError);
}

TEST(SymmetricEigen, RandomMatricesDecompose) {
  std::mt19937_64 rng(8);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 100; ++trial) {
    const std::size_t n = 1 + trial % 7;
    freedom::Matrix a(n, std::vector<double>(n));
    // Only the lower triangle is drawn and then mirrored, which makes the matrix exactly
    // symmetric. In one trial of three all off-diagonal entries are 0.5, so equal entries are
    // covered too.
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j <= i; ++j) a[i][j] = a[j][i] = (trial % 3 == 0 && i != j) ? 0.5 : u(rng);
    const auto e = freedom::symmetric_eigen(a);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t k = 0; k < n; ++k) {
        double av = 0.0, vv = 0.0;
        for (std::size_t j = 0; j < n; ++j) {
          av += a[i][j] * e.vectors[j][k];
          vv += e.vectors[j][i] * e.vectors[j][k];
        }
        // Eigenvectors are the columns of vectors: column k must satisfy A·v = value[k]·v. The
        // next check requires the columns to be orthonormal.
        EXPECT_NEAR(av, e.values[k] * e.vectors[i][k], 1e-10);
        EXPECT_NEAR(vv, i == k ? 1.0 : 0.0, 1e-12);
      }
    }
  }
}

// Orthonormal basis of the span of the given slot vectors (Gram-Schmidt, for the tests).
freedom::Matrix span(std::vector<std::vector<double>> fields) {
  freedom::Matrix out;
  for (auto f : fields) {
    // Each projection is taken from the already reduced vector, which loses less accuracy than
    // projecting the original one each time.
    for (const auto& y : out) {
      double d = 0.0;
      for (std::size_t s = 0; s < f.size(); ++s) d += f[s] * y[s];
      for (std::size_t s = 0; s < f.size(); ++s) f[s] -= d * y[s];
    }
    double len = 0.0;
    for (const double v : f) len += v * v;
    len = std::sqrt(len);
    // A field that depends on earlier ones shrinks to almost nothing and is dropped, so the result
    // can have fewer rows than the input. Here a basis vector is a row, as freedom::motions takes
    // it.
    if (len < 1e-12) continue;
    for (auto& v : f) v /= len;
    out.push_back(f);
  }
  return out;
}

std::string describe(const std::vector<freedom::Motion>& ms) {
  std::string out;
  for (const auto& m : ms) {
    if (const auto* t = std::get_if<freedom::Translate>(&m)) out += "T(" + t->direction.debug() + ") ";
    if (const auto* r = std::get_if<freedom::Rotate>(&m)) out += "R(" + r->centre.debug() + ") ";
    if (std::holds_alternative<freedom::Resize>(m)) out += "S ";
  }
  return out;
}

void expect_motions(const std::vector<freedom::Motion>& got, const std::vector<freedom::Motion>& want,
                    const char* name) {
  // The lists are compared position by position, so the order of the motions is part of what is
  // tested.
  ASSERT_EQ(got.size(), want.size()) << name << ": " << describe(got);
  for (std::size_t i = 0; i < got.size(); ++i) {
    // The kinds must agree before the std::get calls below, which would throw on a different
    // alternative. ASSERT therefore stops the helper here.
    ASSERT_EQ(got[i].index(), want[i].index()) << name << ": " << describe(got);
    if (const auto* t = std::get_if<freedom::Translate>(&got[i])) {
      const auto w = std::get<freedom::Translate>(want[i]).direction;
      // Either sign of a direction.
      const double s = t->direction.x * w.x + t->direction.y * w.y < 0 ? -1.0 : 1.0;
      EXPECT_NEAR(s * t->direction.x, w.x, 1e-9) << name;
      EXPECT_NEAR(s * t->direction.y, w.y, 1e-9) << name;
    }
    if (const auto* r = std::get_if<freedom::Rotate>(&got[i])) {
      EXPECT_NEAR(r->centre.x, std::get<freedom::Rotate>(want[i]).centre.x, 1e-9) << name;
      EXPECT_NEAR(r->centre.y, std::get<freedom::Rotate>(want[i]).centre.y, 1e-9) << name;
    }
  }
}

TEST(Motions, Table) {
  using freedom::Resize, freedom::Rotate, freedom::Translate;
  const double h = std::sqrt(0.5);
  const std::vector<Vec2> line{{1, 2}, {5, 4}};
  // Rigid fields of the line: x, y, and the turn about its first end.
  const std::vector<double> lx{1, 0, 1, 0}, ly{0, 1, 0, 1}, lturn{0, 0, -2, 4}, lrot{1, -2, -1, 2};
  const std::vector<Vec2> circle_centre{{3, -1}};
  struct Case {
    const char* name;
    std::vector<Vec2> points;
    // Number of slots that follow the point coordinates. The circles use one, and their resize
    // field {0, 0, 1} changes that slot alone.
    std::size_t extra;
    freedom::Matrix basis;
    std::optional<std::vector<double>> resize;
    std::optional<Vec2> pivot;
    // Upper limit on the motions returned: the rigid line with dof 2 loses its rotation although
    // the basis contains it. The list can also be shorter, as the line with 4 freedoms yields
    // three motions.
    std::size_t dof;
    std::vector<freedom::Motion> want;
  };
  const std::vector<Case> cases{
      {"free point", {{2, 3}}, 0, span({{1, 0}, {0, 1}}), {}, {}, 2, {Translate{{1, 0}}, Translate{{0, 1}}}},
      {"point on a 45 degree line", {{2, 2}}, 0, span({{1, 1}}), {}, {}, 1, {Translate{{h, h}}}},
      {"point on a sloping line", {{2, 2}}, 0, span({{3, 1}}), {}, {}, 1,
       {Translate{{3 / std::sqrt(10.0), 1 / std::sqrt(10.0)}}}},
      {"fixed point", {{2, 2}}, 0, {}, {}, {}, 0, {}},
      {"rigid line", line, 0, span({lx, ly, lrot}), {}, {}, 3,
       {Translate{{1, 0}}, Translate{{0, 1}}, Rotate{{3, 3}}}},
      {"line free in length too", line, 0, span({{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}), {}, {}, 4,
       {Translate{{1, 0}}, Translate{{0, 1}}, Rotate{{3, 3}}}},
      {"line turning about its first end", line, 0, span({lturn}), {}, {}, 1, {Rotate{{1, 2}}}},
      {"rigid line truncated to two", line, 0, span({lx, ly, lrot}), {}, {}, 2,
       {Translate{{1, 0}}, Translate{{0, 1}}}},
      {"free circle", circle_centre, 1, span({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), std::vector<double>{0, 0, 1}, {}, 3,
       {Translate{{1, 0}}, Translate{{0, 1}}, Resize{}}},
      {"circle with a fixed centre", circle_centre, 1, span({{0, 0, 1}}), std::vector<double>{0, 0, 1}, {}, 1,
       {Resize{}}},
      {"circle of fixed size", circle_centre, 1, span({{1, 0, 0}, {0, 1, 0}}), std::vector<double>{0, 0, 1}, {}, 2,
       {Translate{{1, 0}}, Translate{{0, 1}}}},
  };
  for (const auto& c : cases) {
    expect_motions(freedom::motions(c.points, c.extra, c.basis, c.resize, c.pivot, c.dof), c.want, c.name);
  }
}

TEST(Motions, RotationCentreSlidesTowardsThePivot) {
  // A line that can slide along x and turn about its first end (1, 2): a turn about (1, y) is that
  // turn plus a slide along x, so the centre may lie anywhere on x = 1 and takes the pivot's height.
  const std::vector<Vec2> line{{1, 2}, {5, 4}};
  // A turn about (1, y) equals the turn about (1, 2) plus (y - 2) times the slide. For y = 9 the
  // ends move by (7, 0) and (5, 4), which is {0, 0, -2, 4} + 7 · {1, 0, 1, 0}.
  const auto basis = span({{1, 0, 1, 0}, {0, 0, -2, 4}});
  const auto got = freedom::motions(line, 0, basis, {}, Vec2{7, 9}, 2);
  expect_motions(got, {freedom::Translate{{1, 0}}, freedom::Rotate{{1, 9}}}, "pivot");
}

}  // namespace

namespace {

// From a solved problem to the motions of the points given: their null-space rows B, the
// eigenvectors of B·Bᵀ with non-negligible eigenvalues as motion basis.
std::vector<freedom::Motion> motions_of(TestProblem& p, const std::vector<std::size_t>& point_ids) {
  const auto solved = analyse(p);
  std::vector<std::size_t> unknowns;
  std::vector<Vec2> points;
  for (const auto id : point_ids) {
    unknowns.push_back(2 * id);
    unknowns.push_back(2 * id + 1);
    points.push_back({p.x[2 * id], p.x[2 * id + 1]});
  }
  const std::size_t slots = unknowns.size();
  freedom::Matrix bbt(slots, std::vector<double>(slots, 0.0));
  for (std::size_t a = 0; a < slots; ++a) {
    for (std::size_t b = 0; b < slots; ++b) {
      const auto la = solved.locations[unknowns[a]], lb = solved.locations[unknowns[b]];
      // Clusters do not share null-space columns, so the product of rows from two clusters is zero
      // and the entry stays 0.
      if (la.cluster != lb.cluster) continue;
      const auto& basis = solved.freedom[la.cluster].basis;
      for (std::size_t k = 0; k < basis[la.local].size(); ++k) bbt[a][b] += basis[la.local][k] * basis[lb.local][k];
    }
  }
  const auto e = freedom::symmetric_eigen(bbt);
  freedom::Matrix y;
  for (std::size_t k = 0; k < slots; ++k) {
    // An eigenvector with a vanishing eigenvalue is a direction in which the points cannot move.
    if (e.values[k] <= 1e-9) continue;
    std::vector<double> v(slots);
    // symmetric_eigen returns vectors as columns, while freedom::motions takes them as rows.
    for (std::size_t s = 0; s < slots; ++s) v[s] = e.vectors[s][k];
    y.push_back(v);
  }
  return freedom::motions(points, 0, y, {}, {}, solved.projected_rank(unknowns));
}

TEST(Motions, FromSolvedProblems) {
  // A line of fixed length: rigid, 3 degrees of freedom.
  TestProblem line;
  line.x = {1.0, 1.0, 4.0, 5.0};
  line.list = {distance(0, 1, 5.0)};
  // The rotation is expected at the midpoint of (1, 1) and (4, 5), since no pivot is passed.
  expect_motions(motions_of(line, {0, 1}), {freedom::Translate{{1, 0}}, freedom::Translate{{0, 1}},
                                            freedom::Rotate{{2.5, 3.0}}}, "rigid line");
  // A point held on the 45 degree line y = x.
  TestProblem slider;
  slider.x = {3.0, 3.0};
  slider.list = {{Kind::difference, {0, 1}, 0.0, true}};
  const double h = std::sqrt(0.5);
  expect_motions(motions_of(slider, {0}), {freedom::Translate{{h, h}}}, "slider");
  // The line with its first end fixed turns about it.
  line.list.push_back(value(0, 1.0));
  line.list.push_back(value(1, 1.0));
  // The same problem is reused with two values added: 4 unknowns less 3 equations leave one
  // freedom, the turn about the fixed end.
  expect_motions(motions_of(line, {0, 1}), {freedom::Rotate{{1.0, 1.0}}}, "hinged line");
}

}  // namespace
