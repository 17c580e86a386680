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

TEST(LinalgRank, AWeakPivotIsDecidedByCompletePivoting) {
  // Columns 0 and 2 are equal and column 1 nearly so: one pivot fails and one keeps a ten-thousandth of its
  // size, so the fully pivoted factor decides the rank.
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

// The Jacobian of two free boxes joined by one revolute: its singular values are 1.45 … 1.38 and 6e-17,
// so rank 5, and its envelope factor keeps a pivot of about 1e-11 that the earlier small pivots' rounding
// left; the freedom is 12 − 5 = 7.
TEST(SolverRankNull, ARevoluteBetweenTwoFreeBoxesLeavesSeven) {
  const double rows[6][12] = {
      {0, 0, 0, 6.8275239133247184e-18, -0.11360661059760338, 0.99352581145560803, 0, 0, 0, 6.8275239133247184e-18,
       0.11360661059760338, -0.99352581145560803},
      {0, 0, 0, -0.60941258716342595, -0.7877201827134821, -0.090073372050890166, 0, 0, 0, 0.60941258716342606,
       0.78772018271348199, 0.090073372050890166},
      {0, 0, 0, -6.8275239133247184e-18, -6.8275239133247184e-18, 0, 0, 0, 0, -6.8275239133247184e-18,
       -6.8275239133247184e-18, 0},
      {-0.60941258716342595, -0.7877201827134821, -0.09007337205089018, -0.10329580400129294, 0.045131856796486972,
       0.30417967101472471, 0.60941258716342595, 0.7877201827134821, 0.09007337205089018, 0.0065674973837404737,
       0.0068163884452253094, -0.10404542552307658},
      {6.9388939039072284e-18, 0.11360661059760338, -0.99352581145560803, -0.13473479235394356, -0.2693842937118302,
       -0.030803262687250005, -6.9388939039072284e-18, -0.11360661059760338, 0.99352581145560803,
       0.088545551348626378, 0.06288744891247583, 0.0071909857174309961},
      {-0.79285326423417068, 0.60546713517280437, 0.069233298483153377, 0.079396486082904963, 0.10926292641775948,
       -0.046297777939665968, 0.79285326423417068, -0.60546713517280437, -0.069233298483153377,
       -0.005047990280623001, -0.0029316589876521811, -0.032170826062821678}};
  Sparse j;
  j.cols = 12;
  numpy_rank_support::RankMatrix d{{}, 6, 12};
  for (const auto& row : rows) {
    j.rows.emplace_back();
    for (std::size_t c = 0; c < 12; ++c) {
      d.values.push_back(row[c]);
      if (row[c] != 0.0) j.rows.back().emplace_back(c, row[c]);
    }
  }
  const auto got = ombric_assembly::solver::rank_null(j);
  EXPECT_EQ(got.rank, 5U);
  EXPECT_EQ(got.basis.size(), 7U);
  EXPECT_EQ(ombric_assembly::solver::System::redundancy(j)(std::vector<std::size_t>{0, 1, 2, 3, 4, 5}), 5U);
  const auto zero = std::vector<double>(6, 0.0);
  EXPECT_EQ(rank_null_raw(j.normal(zero).first, 12, false).rank, 5U);
  const auto numpy = numpy_rank_support::numpy_svd_counts({d}, 1e-8);
  if (!numpy.empty()) {
    EXPECT_EQ(numpy[0], 5U);
  }
}

// A random orthogonal n × n matrix, row by row: a product of n Householder reflections.
std::vector<double> rank_orthogonal(std::size_t n, std::mt19937_64& rng) {
  std::normal_distribution<double> normal;
  std::vector<double> q(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) q[i * n + i] = 1.0;
  std::vector<double> v(n);
  for (std::size_t h = 0; h < n; ++h) {
    double vv = 0.0;
    for (double& x : v) {
      x = normal(rng);
      vv += x * x;
    }
    for (std::size_t i = 0; i < n; ++i) {  // Q ← Q·(I − 2vvᵀ/vᵀv)
      double qv = 0.0;
      for (std::size_t k = 0; k < n; ++k) qv += q[i * n + k] * v[k];
      for (std::size_t k = 0; k < n; ++k) q[i * n + k] -= 2.0 * qv / vv * v[k];
    }
  }
  return q;
}

// Groups built with a known rank, U·diag(s)·Vᵀ: the kept singular values down to a gap of 1e-3 below the
// largest, the others from 1e-14 of it down to 0. numpy's SVD counts the kept ones.
TEST(SolverRankNull, GroupsOfKnownRankMatchNumpysSvd) {
  std::mt19937_64 rng(1901);
  std::vector<numpy_rank_support::RankMatrix> mats;
  std::vector<Sparse> jacobians;
  std::vector<std::size_t> known;
  const double kept_floor[] = {1.0, 1e-1, 1e-2, 1e-3};
  const double lost_level[] = {1e-14, 1e-15, 1e-16, 0.0};
  for (int trial = 0; trial < 800; ++trial) {
    const std::size_t n = 6 * (1 + rng() % 2);
    const std::size_t m = 1 + rng() % (n + 4);
    const std::size_t k = std::min(m, n);
    const std::size_t r = 1 + rng() % k;
    const double floor = kept_floor[rng() % std::size(kept_floor)];
    const double lost = lost_level[rng() % std::size(lost_level)];
    std::vector<double> s(k, 0.0);
    std::uniform_real_distribution<double> spread(std::log(floor), std::log(1.5));
    for (std::size_t i = 0; i < r; ++i) s[i] = i == 0 ? 1.5 : (i == 1 ? floor * 1.5 : 1.5 * std::exp(spread(rng) - std::log(1.5)));
    for (std::size_t i = r; i < k; ++i) s[i] = lost * 1.5 * (1.0 + static_cast<double>(i));
    const auto u = rank_orthogonal(m, rng);
    const auto v = rank_orthogonal(n, rng);
    std::vector<double> a(m * n, 0.0);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t c = 0; c < n; ++c) {
        for (std::size_t l = 0; l < k; ++l) a[i * n + c] += u[i * m + l] * s[l] * v[c * n + l];
      }
    }
    // Every other group is two bodies' worth: the columns of the first turned and negated for the second,
    // as a joint's rows are, which leaves the rank alone.
    const bool pair = trial % 2 == 1;
    const std::size_t cols = pair ? 2 * n : n;
    const auto turn = rank_orthogonal(n, rng);
    // Columns of unequal sizes (a rotation's lever against a slide) keep the rank and give small pivots.
    const double column_scale[] = {1.0, 1.0, 0.3, 0.1, 0.03, 0.01};
    std::vector<double> scale(2 * n);
    for (double& x : scale) x = trial % 3 == 0 ? 1.0 : column_scale[rng() % std::size(column_scale)];
    numpy_rank_support::RankMatrix d{std::vector<double>(m * cols, 0.0), m, cols};
    Sparse j;
    j.cols = cols;
    j.rows.resize(m);
    for (std::size_t i = 0; i < m; ++i) {
      for (std::size_t c = 0; c < cols; ++c) {
        double x = 0.0;
        if (c < n) {
          x = a[i * n + c];
        } else {
          for (std::size_t l = 0; l < n; ++l) x -= a[i * n + l] * turn[l * n + (c - n)];
        }
        x *= scale[c];
        d.values[i * cols + c] = x;
        if (x != 0.0) j.rows[i].emplace_back(c, x);
      }
    }
    mats.push_back(d);
    jacobians.push_back(j);
    known.push_back(r);
  }
  const auto counts = numpy_rank_support::numpy_svd_counts(mats, 1e-8);
  if (counts.empty()) GTEST_SKIP() << "numpy not available";
  for (std::size_t t = 0; t < mats.size(); ++t) {
    ASSERT_EQ(counts[t], known[t]) << t;  // the construction, as numpy sees it
    const auto got = ombric_assembly::solver::rank_null(jacobians[t]);
    EXPECT_EQ(got.rank, known[t]) << "group " << t << ", " << mats[t].rows << " x " << mats[t].cols;
    EXPECT_EQ(got.basis.size(), mats[t].cols - known[t]) << t;
    std::vector<std::size_t> all(jacobians[t].rows.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    EXPECT_EQ(ombric_assembly::solver::System::redundancy(jacobians[t])(all), known[t]) << t;
    // The basis is null: J·b vanishes for every vector.
    for (const auto& b : got.basis) {
      for (const auto& row : jacobians[t].rows) {
        double x = 0.0;
        for (const auto& [c, y] : row) x += y * b[c];
        EXPECT_NEAR(x, 0.0, 1e-9) << t;
      }
    }
    if (HasFailure()) return;
  }
}

}  // namespace
