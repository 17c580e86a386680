// Sparse symmetric positive-definite solve against the dense solve and known solutions.
#include <gtest/gtest.h>

#include <map>
#include <random>

#include "ombric_sketch/solver/numeric.hpp"
#include "ombric_sketch/sparse.hpp"

namespace {

using ombric_sketch::sparse::Row;
using ombric_sketch::sparse::solve_spd;
namespace numeric = ombric_sketch::solver::numeric;

// An expected nullopt means the solve must refuse the system. Comparison is exact, with no
// tolerance, so the solvable cases use numbers that come out exactly in binary: the
// ignored-triangle case has pivots 2 and 1.5 and gives x = {1, 1}.
TEST(SolveSpd, Table) {
  struct Case {
    const char* name;
    std::vector<Row> a;
    std::vector<double> b;
    std::optional<std::vector<double>> x;
  };
  // In the vanishing pivot case the second diagonal becomes 1 - 1 * 1 = 0 once the first row is
  // eliminated. In the overflow case the pivot is accepted, but 1e300 / 1e-19 exceeds the largest
  // double.
  const std::vector<Case> cases{
      {"empty system", {}, {}, std::vector<double>{}},
      {"diagonal", {{{0, 2.0}}, {{1, 4.0}}}, {1.0, 1.0}, std::vector<double>{0.5, 0.25}},
      {"lower triangle ignored", {{{0, 2.0}, {1, 1.0}}, {{0, 99.0}, {1, 2.0}}}, {3.0, 3.0},
       std::vector<double>{1.0, 1.0}},
      {"first row lacks its diagonal", {{{1, 1.0}}, {{0, 1.0}, {1, 5.0}}}, {1.0, 1.0}, std::nullopt},
      {"uncoupled row lacks its diagonal", {{{0, 3.0}}, {}, {{2, 1.0}}}, {1.0, 1.0, 1.0}, std::nullopt},
      {"diagonal only left of itself", {{{0, 3.0}}, {{0, 1.0}}}, {1.0, 1.0}, std::nullopt},
      {"pivot below the floor", {{{0, 1e-21}}}, {1.0}, std::nullopt},
      {"pivot vanishing after elimination", {{{0, 1.0}, {1, 1.0}}, {{1, 1.0}}}, {1.0, 1.0}, std::nullopt},
      {"overflowing solution", {{{0, 1e-19}}}, {1e300}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(solve_spd(c.a, c.b), c.x) << c.name;
}

// Random sparse J: A = JᵀJ + I, both triangles for the dense solve, garbage below the diagonal
// for the sparse one.
struct System {
  std::vector<Row> sparse;
  numeric::DenseMatrix dense;
  std::vector<double> b;
};

// Each row of J adds its outer product to the identity, so the matrix stays symmetric with
// eigenvalues of at least about 1. A column drawn twice in one row is harmless: values a and b add
// (a + b)² to its diagonal, as if they had been summed first.
System random_spd(std::mt19937_64& rng, std::size_t n, std::size_t rows_of_j, std::size_t per_row) {
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::uniform_int_distribution<std::size_t> col(0, n - 1);
  System s;
  s.dense.assign(n, std::vector<double>(n, 0.0));
  for (std::size_t i = 0; i < n; ++i) s.dense[i][i] = 1.0;
  for (std::size_t m = 0; m < rows_of_j; ++m) {
    std::vector<std::pair<std::size_t, double>> row;
    for (std::size_t e = 0; e < per_row; ++e) row.emplace_back(col(rng), u(rng));
    for (const auto& [i, vi] : row)
      for (const auto& [j, vj] : row) s.dense[i][j] += vi * vj;
  }
  s.sparse.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = 0; j < n; ++j) {
      // About half of the positions left of the diagonal get noise of up to 1000 in size, so a
      // solve that read them would miss the dense result clearly. Columns are appended in
      // ascending order.
      if (j < i && u(rng) < 0.0) s.sparse[i].emplace_back(j, u(rng) * 1e3);
      if (j >= i && (s.dense[i][j] != 0.0 || j == i)) s.sparse[i].emplace_back(j, s.dense[i][j]);
    }
  }
  for (std::size_t i = 0; i < n; ++i) s.b.push_back(u(rng) * 10.0);
  return s;
}

TEST(SolveSpd, AgreesWithTheDenseSolveOnRandomSystems) {
  std::mt19937_64 rng(2024);
  for (int trial = 0; trial < 6; ++trial) {
    // The first trial has only 250 rows of J for 300 unknowns, so JᵀJ alone would be singular and
    // the added identity is what makes it solvable.
    const System s = random_spd(rng, 300, 250 + 50 * static_cast<std::size_t>(trial), 2 + trial % 4);
    const auto sparse = solve_spd(s.sparse, s.b);
    const auto dense = numeric::linear_solve(s.dense, s.b);
    ASSERT_TRUE(sparse.has_value()) << trial;
    ASSERT_TRUE(dense.has_value()) << trial;
    for (std::size_t i = 0; i < 300; ++i) EXPECT_NEAR((*sparse)[i], (*dense)[i], 1e-9) << trial << " " << i;
  }
}

// A hub unknown tied to thousands of others: solved correctly without a dense fill-in block.
TEST(SolveSpd, HubUnknownSolvesWithinTheMemoryBudget) {
  // Eliminating hub 0 first would couple the other 3000 unknowns to each other, about 4.5 million
  // upper entries. Hub 1500 in natural order would still couple the 1500 unknowns after it.
  for (const std::size_t hub : {std::size_t{0}, std::size_t{1500}}) {
    const std::size_t n = 3001;
    std::vector<Row> a(n);
    std::vector<double> x(n), b(n, 0.0);
    for (std::size_t i = 0; i < n; ++i) x[i] = std::sin(static_cast<double>(i));
    // Rows: hub coupled to every unknown, plus a chain between neighbours.
    std::vector<std::vector<std::pair<std::size_t, double>>> full(n);
    // Stores both triangles, but a diagonal entry only once, since a second copy would double it
    // in the right-hand side.
    auto add = [&](std::size_t i, std::size_t j, double v) {
      full[i].emplace_back(j, v);
      if (i != j) full[j].emplace_back(i, v);
    };
    // Keeps each row diagonally dominant: an ordinary row has 4 against at most 0.5 + 1 + 1, the
    // hub 3005 against 3000 * 0.5.
    for (std::size_t i = 0; i < n; ++i) add(i, i, 4.0 + (i == hub ? static_cast<double>(n) : 0.0));
    for (std::size_t i = 0; i < n; ++i)
      if (i != hub) add(std::min(i, hub), std::max(i, hub), -0.5);
    // Links touching the hub are skipped because the hub loop has already added those pairs;
    // repeating them would put duplicate columns in a row.
    for (std::size_t i = 0; i + 1 < n; ++i)
      if (i != hub && i + 1 != hub) add(i, i + 1, -1.0);
    for (std::size_t i = 0; i < n; ++i) {
      std::sort(full[i].begin(), full[i].end());
      // The right-hand side is built from the chosen x using the full symmetric row, so the
      // expected solution is known without another solver.
      for (const auto& [j, v] : full[i]) b[i] += v * x[j];
      a[i] = full[i];
    }
    const auto got = solve_spd(a, b);
    ASSERT_TRUE(got.has_value());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR((*got)[i], x[i], 1e-9) << hub << " " << i;
  }
}

TEST(SolveSpd, BudgetGrowsWithTheMatrix) {
  EXPECT_EQ(ombric_sketch::sparse::fill_budget(10), std::size_t{1} << 20);
  EXPECT_EQ(ombric_sketch::sparse::fill_budget(1'000'000), 8'000'000u);
}

}  // namespace

namespace {

// The elimination written plainly on ordered maps, row by row pushing updates into later rows.
std::optional<std::vector<double>> reference_spd(const std::vector<Row>& rows, std::vector<double> b) {
  const std::size_t n = rows.size();
  std::vector<std::map<std::size_t, double>> a(n);
  for (std::size_t i = 0; i < n; ++i)
    for (const auto& [c, v] : rows[i])
      if (c >= i) a[i][c] = v;
  for (std::size_t i = 0; i < n; ++i) {
    const auto d = a[i].find(i);
    // The lookup happens after earlier rows have pushed their updates, so a diagonal absent from
    // the input may exist by now through fill-in. Only the magnitude is tested, so negative pivots
    // pass.
    if (d == a[i].end() || std::fabs(d->second) < 1e-20) return std::nullopt;
    // Row i holds no column below i, so everything after the diagonal is a later unknown. The copy
    // stays fixed while later rows change.
    std::vector<std::pair<std::size_t, double>> right(std::next(d), a[i].end());
    for (std::size_t p = 0; p < right.size(); ++p) {
      const auto [k, aik] = right[p];
      const double f = aik / d->second;
      // Starting at p updates only the upper triangle of row k; symmetry covers the rest.
      for (std::size_t q = p; q < right.size(); ++q) {
        // A missing entry starts at zero, which is how fill-in appears.
        auto [it, fresh] = a[k].try_emplace(right[q].first, 0.0);
        it->second = it->second - f * right[q].second;
      }
      b[k] -= f * b[i];
    }
  }
  std::vector<double> x(n);
  // Back substitution from the last unknown, whose row has nothing right of the diagonal. The
  // test-then-decrement form lets the unsigned index stop after 0.
  for (std::size_t i = n; i-- > 0;) {
    double sum = 0.0;
    for (auto it = std::next(a[i].find(i)); it != a[i].end(); ++it) sum += it->second * x[it->first];
    x[i] = (b[i] - sum) / a[i].at(i);
    if (!std::isfinite(x[i])) return std::nullopt;
  }
  return x;
}

TEST(SolveSpd, NaturalOrderMatchesThePlainEliminationBitForBit) {
  std::mt19937_64 rng(77);
  for (int trial = 0; trial < 20; ++trial) {
    const std::size_t n = 5 + static_cast<std::size_t>(trial) * 7;
    System s = random_spd(rng, n, n, 2 + trial % 3);
    // Earlier rows may still refer to this unknown and recreate its diagonal, so failure is not
    // certain and the reference decides.
    if (trial % 4 == 1) s.sparse[n / 2].clear();                            // missing pivot
    if (trial % 4 == 2) {
      // Unlike the cleared row, the entry stays stored as zero. An earlier row with pivot 2 and
      // coupling 1 would turn it into 0 - 0.5 * 1 = -0.5, which is usable.
      for (auto& [c, v] : s.sparse[n / 3])
        if (c == n / 3) v = 0.0;  // a pivot that only fill-in can rescue
    }
    const auto got = solve_spd(s.sparse, s.b);
    const auto want = reference_spd(s.sparse, s.b);
    // Once both agree on success, checking one is enough to dereference both.
    ASSERT_EQ(got.has_value(), want.has_value()) << trial;
    if (got) {
      EXPECT_EQ(*got, *want) << trial;
    }
  }
}

// Banded systems (stored as dense spans inside the solve) and repeated solves sharing a scratch.
TEST(SolveSpd, BandedSystemsAndReusedScratchMatchThePlainElimination) {
  std::mt19937_64 rng(31);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  // Shared across trials whose band and gaps differ, so an analysis kept from one structure must
  // not be applied to the next.
  ombric_sketch::sparse::Scratch scratch;
  for (int trial = 0; trial < 12; ++trial) {
    const std::size_t n = 300, band = 1 + static_cast<std::size_t>(trial % 3) * 9;
    std::vector<Row> a(n);
    for (std::size_t i = 0; i < n; ++i) {
      // The diagonal is at least 2 * band, while a row has at most band neighbours on each side,
      // none larger than 1 in size. This supports the assertion that the reference succeeds.
      a[i].emplace_back(i, 2.0 * static_cast<double>(band) + 1.0 + u(rng));
      for (std::size_t j = i + 1; j < std::min(n, i + band + 1); ++j) {
        if (u(rng) < 0.4) a[i].emplace_back(j, u(rng));  // gaps inside the band
      }
    }
    std::vector<double> b(n);
    for (auto& v : b) v = u(rng);
    const auto want = reference_spd(a, b);
    ASSERT_TRUE(want.has_value());
    const auto got = solve_spd(a, b, scratch);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, *want) << trial;
    // Same structure, new values: the kept analysis serves again.
    for (auto& row : a)
      for (auto& [c, v] : row) v *= 1.25;
    EXPECT_EQ(solve_spd(a, b, scratch), reference_spd(a, b)) << trial;
    // Only the matrix is scaled, not b, so the solution changes and leftover values from the
    // previous solve would show.
    for (auto& row : a)
      for (auto& [c, v] : row) v *= 1.5;
    EXPECT_EQ(solve_spd(a, b, scratch), reference_spd(a, b)) << trial;
  }
}

// Normal matrices of points joined by distances: 2 x 2 blocks, the shape the solve takes rows of
// in pairs for.
TEST(SolveSpd, PointBlocksMatchThePlainElimination) {
  std::mt19937_64 rng(41);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  ombric_sketch::sparse::Scratch scratch;
  for (int trial = 0; trial < 8; ++trial) {
    const std::size_t points = 150 + static_cast<std::size_t>(trial) * 7, n = 2 * points;
    const std::size_t reach = 1 + static_cast<std::size_t>(trial) % 6;
    std::vector<std::map<std::size_t, double>> full(n);
    for (std::size_t p = 0; p < points; ++p) {
      for (std::size_t q = p + 1; q < std::min(points, p + reach + 1); ++q) {
        // Neighbouring points are always joined, which keeps the chain connected; longer links
        // within reach are kept about half the time.
        if (q != p + 1 && u(rng) < 0.0) continue;
        const double jx = u(rng), jy = u(rng);
        const std::size_t idx[4] = {2 * p, 2 * p + 1, 2 * q, 2 * q + 1};
        // Opposite signs for the two points mean that shifting all points equally contributes
        // nothing, so the summed matrix is singular on its own.
        const double val[4] = {-jx, -jy, jx, jy};
        for (int s1 = 0; s1 < 4; ++s1)
          for (int s2 = 0; s2 < 4; ++s2) full[idx[s1]][idx[s2]] += val[s1] * val[s2];
      }
    }
    std::vector<Row> a(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Removes that singularity by raising the diagonal: an entry of 2 becomes 2.03, and an entry
      // of 0 would become 0.01.
      full[i][i] += 0.01 * (full[i][i] + 1.0);
      a[i].assign(full[i].begin(), full[i].end());
    }
    std::vector<double> b(n);
    for (auto& v : b) v = u(rng);
    const auto want = reference_spd(a, b);
    ASSERT_TRUE(want.has_value()) << trial;
    // The matrix size changes every trial, so the shared scratch must adapt; the call without one
    // must give the same doubles.
    EXPECT_EQ(solve_spd(a, b, scratch), want) << trial;
    EXPECT_EQ(solve_spd(a, b), want) << trial;
  }
}

}  // namespace
