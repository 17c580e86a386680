#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "ombric_assembly/linalg.hpp"
#include "ombric_assembly/solver.hpp"
#include "support/numpy_rank.hpp"

namespace {

using ombric_assembly::linalg::Dense;
using ombric_assembly::linalg::pivoted_rank_null;
using ombric_assembly::linalg::rank_null_raw;
using ombric_assembly::linalg::Sparse;
using ombric_assembly::linalg::svd;

struct RankDiagCase {
  const char* name;
  std::vector<double> a;
  std::size_t n;
  std::size_t rank;
  std::vector<std::vector<double>> basis;  // expected with want_null
};

TEST(LinalgRank, SmallMatricesGiveTheirRankAndBasis) {
  const std::vector<RankDiagCase> cases = {
      {"empty", {}, 0, 0, {}},
      {"zero", {0, 0, 0, 0}, 2, 0, {{1, 0}, {0, 1}}},
      {"negative diagonal", {-1, 0, 0, -2}, 2, 0, {{1, 0}, {0, 1}}},
      {"tiny second pivot", {1, 0, 0, 1e-20}, 2, 1, {{0, 1}}},
      {"small but kept", {1, 0, 0, 1e-6}, 2, 2, {}},
      {"all ones", {1, 1, 1, 1}, 2, 1, {{1, -1}}},
  };
  for (const auto& c : cases) {
    const auto with = rank_null_raw(c.a, c.n, true);
    EXPECT_EQ(with.rank, c.rank) << c.name;
    ASSERT_EQ(with.basis.size(), c.basis.size()) << c.name;
    for (std::size_t i = 0; i < c.basis.size(); ++i) {
      for (std::size_t j = 0; j < c.n; ++j) EXPECT_NEAR(with.basis[i][j], c.basis[i][j], 1e-15) << c.name;
    }
    EXPECT_EQ(rank_null_raw(c.a, c.n, false).rank, c.rank) << c.name;
  }
  // A zero matrix gives its unit vectors even when no basis was asked for.
  EXPECT_EQ(rank_null_raw(std::vector<double>(9, 0.0), 3, false).basis.size(), 3U);
}

TEST(LinalgRank, AWeakPivotIsDecidedOnTheSchurComplement) {
  // Columns 0 and 2 are equal and column 1 nearly so: one pivot fails and one keeps a ten-thousandth of its
  // size, so the suspect block decides the rank.
  const std::vector<double> a = {1, 1, 1, 1, 1 + 1e-4, 1, 1, 1, 1};
  const auto r = rank_null_raw(a, 3, false);
  EXPECT_EQ(r.rank, 2U);
  ASSERT_EQ(r.basis.size(), 1U);
  const auto& v = r.basis[0];
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_NEAR(a[3 * i] * v[0] + a[3 * i + 1] * v[1] + a[3 * i + 2] * v[2], 0.0, 1e-12);
  }
  EXPECT_NEAR(v[1], 0.0, 1e-12);
  EXPECT_NEAR(v[0] + v[2], 0.0, 1e-12);
  EXPECT_GT(std::fabs(v[0]), 0.5);
  // Alone, the nearly equal pair is still of full rank.
  EXPECT_EQ(rank_null_raw(std::vector<double>{1, 1, 1, 1 + 1e-4}, 2, true).rank, 2U);
}

TEST(LinalgRank, PivotedFactorPicksTheLastLargestAndLeavesTheInput) {
  const std::vector<double> a = {2, 0, 0, 0, 1, 0, 0, 0, 2};
  const auto r = pivoted_rank_null(a, 3, 1.5);
  // Variable 2 is taken first, then 0; variable 1 is left and the basis is e₁.
  EXPECT_EQ(r.rank, 2U);
  ASSERT_EQ(r.basis.size(), 1U);
  EXPECT_EQ(r.basis[0], (std::vector<double>{0, 1, 0}));
  EXPECT_EQ(a, (std::vector<double>{2, 0, 0, 0, 1, 0, 0, 0, 2}));
}

std::vector<double> rank_product(const Dense& a, const ombric_assembly::linalg::Svd& d) {
  // U·diag(s)·Vᵀ over the first min(m, n) values.
  std::vector<double> out(a.rows * a.cols, 0.0);
  for (std::size_t k = 0; k < d.s.size(); ++k) {
    for (std::size_t i = 0; i < a.rows; ++i) {
      for (std::size_t j = 0; j < a.cols; ++j) out[i * a.cols + j] += d.u[k][i] * d.s[k] * d.v[k][j];
    }
  }
  return out;
}

TEST(LinalgSvd, RandomMatricesRebuildAndWideOnesGiveRowCountValues) {
  std::mt19937_64 rng(113);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  for (int trial = 0; trial < 10; ++trial) {
    Dense a{{}, 6, 6};
    for (int i = 0; i < 36; ++i) a.values.push_back(unit(rng));
    const auto d = svd(a);
    ASSERT_EQ(d.s.size(), 6U);
    for (std::size_t k = 1; k < 6; ++k) EXPECT_GE(d.s[k - 1], d.s[k]);
    const auto back = rank_product(a, d);
    for (std::size_t i = 0; i < 36; ++i) EXPECT_NEAR(back[i], a.values[i], 1e-12);
    // V is orthonormal.
    for (std::size_t p = 0; p < 6; ++p) {
      for (std::size_t q = 0; q < 6; ++q) {
        double s = 0.0;
        for (std::size_t i = 0; i < 6; ++i) s += d.v[p][i] * d.v[q][i];
        EXPECT_NEAR(s, p == q ? 1.0 : 0.0, 1e-12);
      }
    }
  }
  // Two rows, four columns, one of them zero and two equal: two values, four right vectors.
  const Dense wide{{1, 0, 1, 0, 2, 0, 2, 0}, 2, 4};
  const auto d = svd(wide);
  ASSERT_EQ(d.s.size(), 2U);
  ASSERT_EQ(d.u.size(), 2U);
  ASSERT_EQ(d.v.size(), 4U);
  EXPECT_NEAR(d.s[0], std::sqrt(10.0), 1e-14);
  EXPECT_EQ(d.s[1], 0.0);
  EXPECT_EQ(d.u[1], (std::vector<double>{0, 0}));
  const auto back = rank_product(wide, d);
  for (std::size_t i = 0; i < 8; ++i) EXPECT_NEAR(back[i], wide.values[i], 1e-14);
}

TEST(SolverRankNull, NoRowsGiveUnitVectorsAndNoChosenRowsRankZero) {
  Sparse j;
  j.cols = 4;
  const auto r = ombric_assembly::solver::rank_null(j);
  EXPECT_EQ(r.rank, 0U);
  ASSERT_EQ(r.basis.size(), 4U);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(r.basis[i][i], 1.0);
  j.rows = {{{0, 1.0}}, {{0, 2.0}, {1, 1.0}}};
  const auto rank = ombric_assembly::solver::System::redundancy(j);
  EXPECT_EQ(rank(std::vector<std::size_t>{}), 0U);
  EXPECT_EQ(rank(std::vector<std::size_t>{0}), 1U);
  EXPECT_EQ(rank(std::vector<std::size_t>{0, 1}), 2U);
}

TEST(SolverRankNull, RankDeficientJacobiansMatchNumpyAndTheirBasisIsNull) {
  std::mt19937_64 rng(2113);
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<numpy_rank_support::RankMatrix> mats;
  std::vector<Sparse> jacobians;
  for (int trial = 0; trial < 40; ++trial) {
    const std::size_t n = 4 + static_cast<std::size_t>(trial % 9);
    const std::size_t r = 1 + static_cast<std::size_t>(trial) % (n - 1);
    const std::size_t m = n + 2;
    // J = B·C with B m × r and C r × n, so rank r; every other trial nudges two columns nearly together.
    std::vector<double> b(m * r), c(r * n);
    for (double& x : b) x = unit(rng);
    for (double& x : c) x = unit(rng);
    if (trial % 2 == 1) {
      for (std::size_t i = 0; i < r; ++i) c[i * n + 1] = c[i * n + 0] * (1.0 + 1e-9);
    }
    numpy_rank_support::RankMatrix d{std::vector<double>(m * n, 0.0), m, n};
    Sparse j;
    j.cols = n;
    j.rows.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t k = 0; k < n; ++k) {
        double s = 0.0;
        for (std::size_t l = 0; l < r; ++l) s += b[i * r + l] * c[l * n + k];
        d.values[i * n + k] = s;
        j.rows[i].emplace_back(k, s);
      }
    }
    mats.push_back(d);
    jacobians.push_back(j);
  }
  const auto ranks = numpy_rank_support::numpy_ranks(mats);
  if (ranks.empty()) GTEST_SKIP() << "numpy not available";
  ASSERT_EQ(ranks.size(), mats.size());
  for (std::size_t t = 0; t < mats.size(); ++t) {
    const auto got = ombric_assembly::solver::rank_null(jacobians[t]);
    EXPECT_EQ(got.rank, ranks[t]) << t;
    EXPECT_EQ(got.basis.size(), mats[t].cols - ranks[t]) << t;
    for (std::size_t p = 0; p < got.basis.size(); ++p) {
      for (std::size_t q = 0; q < got.basis.size(); ++q) {
        double s = 0.0;
        for (std::size_t i = 0; i < mats[t].cols; ++i) s += got.basis[p][i] * got.basis[q][i];
        EXPECT_NEAR(s, p == q ? 1.0 : 0.0, 1e-10) << t;
      }
      for (std::size_t i = 0; i < mats[t].rows; ++i) {
        double s = 0.0;
        for (std::size_t k = 0; k < mats[t].cols; ++k) s += mats[t].values[i * mats[t].cols + k] * got.basis[p][k];
        EXPECT_NEAR(s, 0.0, 1e-7) << t;
      }
    }
    const auto rank = ombric_assembly::solver::System::redundancy(jacobians[t]);
    std::vector<std::size_t> all(mats[t].rows);
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_EQ(rank(all), ranks[t]) << t;
  }
}

}  // namespace
