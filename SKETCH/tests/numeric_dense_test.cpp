// Dense helpers of the solver core: sparse-to-dense rows and the pivoting linear solve.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "ombric_sketch/solver/numeric.hpp"

namespace {

using ombric_sketch::solver::numeric::dense;
using ombric_sketch::solver::numeric::DenseMatrix;
using ombric_sketch::solver::numeric::linear_solve;
using ombric_sketch::solver::numeric::SparseRow;

// Each SparseRow lists (column, value) pairs. The middle row is empty and must still come out as a
// full row of zeros, and the width is passed in because the rows alone cannot tell it.
TEST(Dense, FillsZerosWhereColumnsAreAbsent) {
  const std::vector<SparseRow> rows{{{0, 1.5}, {2, -2.0}}, {}, {{1, 3.0}}};
  const DenseMatrix expected{{1.5, 0.0, -2.0}, {0.0, 0.0, 0.0}, {0.0, 3.0, 0.0}};
  EXPECT_EQ(dense(rows, 3), expected);
  EXPECT_TRUE(dense({}, 4).empty());
}

TEST(LinearSolve, Table) {
  struct Case {
    const char* name;
    DenseMatrix a;
    std::vector<double> b;
    // std::nullopt means linear_solve must refuse the system. The empty system is a different
    // matter: it is solved, by an empty vector.
    std::optional<std::vector<double>> x;
  };
  const double inf = INFINITY, nan = NAN;
  const std::vector<Case> cases{
      {"empty system", {}, {}, std::vector<double>{}},
      {"one by one", {{4.0}}, {2.0}, std::vector<double>{0.5}},
      {"needs a row swap", {{0.0, 1.0}, {2.0, 0.0}}, {3.0, 4.0}, std::vector<double>{2.0, 3.0}},
      {"upper triangular", {{2.0, 1.0, 0.0}, {0.0, 1.0, 1.0}, {0.0, 0.0, 4.0}}, {5.0, 5.0, 8.0},
       std::vector<double>{1.0, 3.0, 2.0}},
      {"zero column", {{1.0, 0.0, 2.0}, {3.0, 0.0, 1.0}, {1.0, 0.0, 1.0}}, {1.0, 2.0, 3.0}, std::nullopt},
      {"zero matrix", {{0.0, 0.0}, {0.0, 0.0}}, {0.0, 0.0}, std::nullopt},
      {"pivot below the floor", {{1e-21}}, {1.0}, std::nullopt},
      {"pivot at the floor", {{1e-20}}, {1e-20}, std::vector<double>{1.0}},
      {"dependent rows", {{1.0, 2.0}, {2.0, 4.0}}, {1.0, 2.0}, std::nullopt},
      {"overflowing solution", {{1e-19}}, {1e300}, std::nullopt},
      {"infinite right-hand side", {{1.0}}, {inf}, std::nullopt},
      {"not-a-number entry", {{nan, 1.0}, {1.0, 1.0}}, {1.0, 1.0}, std::nullopt},
  };
  for (const auto& c : cases) {
    // The comparison is exact, so the solvable cases use numbers that leave no rounding: the upper
    // triangular one gives 8 / 4 = 2, then (5 - 2) / 1 = 3, then (5 - 3) / 2 = 1. In the
    // overflowing case 1e300 / 1e-19 leaves the range of a double, and that must count as a
    // refusal.
    EXPECT_EQ(linear_solve(c.a, c.b), c.x) << c.name;
  }
}

// Elimination written out for the 3 x 3 case below, pivoting on row 2 (the later of the tied rows).
TEST(LinearSolve, EqualPivotMagnitudesTakeTheLaterRow) {
  const DenseMatrix a{{1.0, 0.1, 0.7}, {2.0, 0.3, 1.0 / 3.0}, {-2.0, 1.0 / 7.0, 0.9}};
  const std::vector<double> b{0.2, 1.1, 0.35};
  // Column 0: rows 1 and 2 tie at magnitude 2; row 2 becomes the pivot row.
  std::vector<std::vector<double>> m{a[2], a[1], a[0]};
  std::vector<double> r{b[2], b[1], b[0]};
  for (int i = 1; i < 3; ++i) {
    const double f = m[i][0] / m[0][0];
    for (int j = 1; j < 3; ++j) m[i][j] -= f * m[0][j];
    r[i] -= f * r[0];
  }
  // The tie rule again, for column 1. Here the candidates are about 0.3 + 1/7 = 0.443 and 0.1 +
  // 0.5/7 = 0.171, so the rows stay put.
  if (std::fabs(m[2][1]) >= std::fabs(m[1][1])) {
    std::swap(m[1], m[2]);
    std::swap(r[1], r[2]);
  }
  const double f = m[2][1] / m[1][1];
  m[2][2] -= f * m[1][2];
  r[2] -= f * r[1];
  std::vector<double> x(3);
  x[2] = r[2] / m[2][2];
  x[1] = (r[1] - m[1][2] * x[2]) / m[1][1];
  // The products are summed before the subtraction. The grouping decides the last bits, and the
  // result is compared exactly.
  x[0] = (r[0] - (m[0][1] * x[1] + m[0][2] * x[2])) / m[0][0];
  const auto got = linear_solve(a, b);
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(*got, x);
}

TEST(LinearSolve, RandomSystemsReproduceTheRightHandSide) {
  std::mt19937_64 rng(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int trial = 0; trial < 40; ++trial) {
    // Forty trials run through the sizes 1 to 23, the first 17 of them twice.
    const std::size_t n = 1 + static_cast<std::size_t>(trial) % 23;
    DenseMatrix a(n, std::vector<double>(n));
    std::vector<double> x(n), b(n, 0.0);
    for (auto& row : a)
      for (auto& v : row) v = u(rng);
    // Shifting each diagonal entry by 3 with a random sign keeps its magnitude at 2 or more, with
    // pivots of both signs.
    for (std::size_t i = 0; i < n; ++i) a[i][i] += 3.0 * (u(rng) < 0 ? -1.0 : 1.0);
    for (auto& v : x) v = u(rng) * 10.0;
    for (std::size_t i = 0; i < n; ++i)
      for (std::size_t j = 0; j < n; ++j) b[i] += a[i][j] * x[j];
    const auto got = linear_solve(a, b);
    ASSERT_TRUE(got.has_value());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR((*got)[i], x[i], 1e-9) << "n=" << n;
  }
}

}  // namespace
