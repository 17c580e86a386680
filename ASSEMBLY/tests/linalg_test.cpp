#include "ombric_assembly/linalg.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include <fmt/format.h>

#include "ombric_sketch/sparse.hpp"

namespace linalg_tests {

using ombric_assembly::linalg::Envelope;
using ombric_assembly::linalg::Ordering;
using ombric_assembly::linalg::Sparse;
using Sizes = std::vector<std::size_t>;

TEST(LinalgOrdering, ReverseCuthillMcKeeTable) {
  struct OrderingCase {
    const char* name;
    std::vector<Sizes> adjacency;
    Sizes perm;
    Sizes first;
  };
  const std::vector<OrderingCase> cases = {
      {"empty", {}, {}, {}},
      {"path 0-1-2", {{1}, {0, 2}, {1}}, {2, 1, 0}, {0, 0, 1}},
      {"lone variable", {{}}, {0}, {0}},
      // Pieces {0, 1, 2} (a path through 2) and {3, 4}: 0 has the least degree and lowest index, so its piece
      // is reached first and pivoted last.
      {"two pieces", {{2}, {2}, {0, 1}, {4}, {3}}, {4, 3, 1, 2, 0}, {0, 0, 2, 2, 3}},
      // A star around 0: the leaves are reached by degree and index, the hub is the only one linked to all.
      {"star", {{1, 2, 3}, {0}, {0}, {0}}, {3, 2, 0, 1}, {0, 1, 0, 2}},
      // The lone 3 goes first; 1's neighbours of equal degree keep their list order (4 before 2).
      {"ties keep list order", {{1}, {0, 4, 2}, {1}, {}, {1}}, {2, 4, 1, 0, 3}, {0, 1, 0, 2, 4}},
  };
  for (const auto& c : cases) {
    const Ordering o = Ordering::from_adjacency(c.adjacency);
    EXPECT_EQ(o.perm, c.perm) << c.name;
    EXPECT_EQ(o.first, c.first) << c.name;
  }
}

TEST(LinalgFactor, FailedPivotsAreKeptAndRefuseTheSolve) {
  // All ones: the second pivot has d = 0 and fails at any tolerance ≥ 0.
  const std::vector<double> ones = {1, 1, 1, 1};
  for (const double tol : {0.0, 0.5}) {
    const Envelope e = Envelope::factor(ones, 2, tol);
    EXPECT_EQ(e.perm, (Sizes{1, 0}));
    EXPECT_EQ(e.first, (Sizes{0, 0}));
    EXPECT_EQ(e.failed, (std::vector<bool>{false, true}));
    EXPECT_EQ(e.row(0)[0], 1.0);
    EXPECT_EQ(e.row(1)[0], 1.0);
    EXPECT_EQ(e.row(1)[1], 0.0);
    EXPECT_FALSE(e.solve(std::vector<double>{1, 1}).has_value());
  }
  // A zero matrix fails every pivot; a pivot equal to the tolerance fails too.
  const Envelope zero = Envelope::factor(std::vector<double>(9, 0.0), 3, 0.0);
  EXPECT_EQ(zero.failed, (std::vector<bool>{true, true, true}));
  EXPECT_FALSE(zero.solve(std::vector<double>{1, 2, 3}).has_value());
  EXPECT_EQ(Envelope::factor(std::vector<double>{4.0}, 1, 4.0).failed, std::vector<bool>{true});
  EXPECT_EQ(Envelope::factor(std::vector<double>{4.0}, 1, 3.999).failed, std::vector<bool>{false});
  EXPECT_EQ(Envelope::factor(std::vector<double>{NAN}, 1, 0.0).failed, std::vector<bool>{true});
  EXPECT_EQ(Envelope::factor(std::vector<double>{INFINITY}, 1, 0.0).failed, std::vector<bool>{true});

  // A failed middle pivot zeroes its column in every later row: [[1,1,0],[1,1,1],[0,1,2]] in natural order.
  const std::vector<double> chain = {1, 1, 0, 1, 1, 1, 0, 1, 2};
  const Envelope c = Envelope::factor(chain, 3, 0.0);
  for (std::size_t k = 0; k < 3; ++k) {
    for (std::size_t j = c.first[k]; j <= k; ++j) {
      if (c.failed[j]) {
        EXPECT_EQ(c.row(k)[j - c.first[k]], 0.0) << k << "," << j;
      }
    }
  }
  EXPECT_EQ(std::count(c.failed.begin(), c.failed.end(), true), 1);

  const Envelope empty = Envelope::factor({}, 0, 0.0);
  EXPECT_EQ(empty.n, 0u);
  ASSERT_TRUE(empty.solve({}).has_value());
  EXPECT_TRUE(empty.solve({})->empty());
}

// A random symmetric positive definite matrix of half-bandwidth `band`, its rows in a shuffled variable order
// so that the ordering has work to do.
std::vector<double> banded_spd(std::size_t n, std::size_t band, std::mt19937_64& rng) {
  std::uniform_real_distribution<double> unit(-1.0, 1.0);
  std::vector<std::size_t> shuffle(n);
  for (std::size_t i = 0; i < n; ++i) shuffle[i] = i;
  std::shuffle(shuffle.begin(), shuffle.end(), rng);
  std::vector<double> a(n * n, 0.0);
  for (std::size_t i = 0; i < n; ++i) {
    for (std::size_t j = i + 1; j < n && j <= i + band; ++j) {
      const double v = unit(rng);
      a[shuffle[i] * n + shuffle[j]] = a[shuffle[j] * n + shuffle[i]] = v;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    double sum = 0.0;
    for (std::size_t j = 0; j < n; ++j) sum += std::fabs(a[i * n + j]);
    a[i * n + i] = sum + 0.5 + 0.5 * (unit(rng) + 1.0);
  }
  return a;
}

std::string numpy_solve(const std::vector<double>& a, const std::vector<double>& b, std::size_t n) {
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/linalg_numpy_input.txt";
  const std::string script = dir + "/linalg_numpy_solve.py";
  {
    std::ofstream in(input);
    in << n << "\n";
    for (const double v : a) in << fmt::format("{:.17g}\n", v);
    for (const double v : b) in << fmt::format("{:.17g}\n", v);
  }
  std::ofstream(script) << "import sys, numpy as np\n"
                           "v = [float(t) for t in open(sys.argv[1]).read().split()]\n"
                           "n = int(v[0]); a = np.array(v[1:1 + n * n]).reshape(n, n); b = np.array(v[1 + n * n:])\n"
                           "print(' '.join(repr(float(x)) for x in np.linalg.solve(a, b)))\n";
  std::string out;
  if (FILE* pipe = ::popen(fmt::format("/usr/bin/python3 {} {} 2>/dev/null", script, input).c_str(), "r")) {
    char buf[512];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out += buf;
    ::pclose(pipe);
  }
  return out;
}

TEST(LinalgFactor, BandedSystemsSolveLikeNumpyAndTheSketchSolver) {
  std::mt19937_64 rng(130);
  const std::size_t n = 30;
  for (int trial = 0; trial < 6; ++trial) {
    const std::size_t band = 1 + static_cast<std::size_t>(trial);
    const std::vector<double> a = banded_spd(n, band, rng);
    std::vector<double> b(n);
    std::uniform_real_distribution<double> unit(-5.0, 5.0);
    for (double& v : b) v = unit(rng);

    const Envelope e = Envelope::factor(a, n, 0.0);
    ASSERT_EQ(std::count(e.failed.begin(), e.failed.end(), true), 0);
    const auto x = e.solve(b);
    ASSERT_TRUE(x.has_value());

    // The envelope holds the whole factor: L·Lᵀ gives back the ordered matrix.
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j <= i; ++j) {
        double s = 0.0;
        for (std::size_t k = std::max(e.first[i], e.first[j]); k <= j; ++k) {
          s += e.row(i)[k - e.first[i]] * e.row(j)[k - e.first[j]];
        }
        EXPECT_NEAR(s, a[e.perm[i] * n + e.perm[j]], 1e-12) << i << "," << j;
      }
    }

    std::vector<ombric_sketch::sparse::Row> rows(n);
    for (std::size_t i = 0; i < n; ++i) {
      for (std::size_t j = 0; j < n; ++j) {
        if (a[i * n + j] != 0.0) rows[i].emplace_back(j, a[i * n + j]);
      }
    }
    const auto sketch = ombric_sketch::sparse::solve_spd(rows, b);
    ASSERT_TRUE(sketch.has_value());
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR((*x)[i], (*sketch)[i], 1e-10) << i;

    const std::string oracle = numpy_solve(a, b, n);
    if (oracle.empty()) GTEST_SKIP() << "numpy not available";
    std::istringstream in(oracle);
    for (std::size_t i = 0; i < n; ++i) {
      double v = 0.0;
      ASSERT_TRUE(in >> v);
      EXPECT_NEAR((*x)[i], v, 1e-10) << "band " << band << " entry " << i;
    }
  }
}

TEST(LinalgSparse, NormalEquationsMatchTheDenseProduct) {
  // Row 1 repeats column 0; the residual is one short, so row 2 is left out.
  Sparse j;
  j.cols = 3;
  j.rows = {{{2, 1.5}, {0, -2.0}}, {{0, 1.0}, {1, 3.0}, {0, 0.5}}, {{1, 7.0}}};
  const std::vector<double> r = {0.25, -1.0};
  const double dense[2][3] = {{-2.0, 0.0, 1.5}, {1.5, 3.0, 0.0}};
  const auto [ata, atr] = j.normal(r);
  ASSERT_EQ(ata.size(), 9u);
  for (std::size_t p = 0; p < 3; ++p) {
    double g = 0.0;
    for (std::size_t i = 0; i < 2; ++i) g += dense[i][p] * r[i];
    EXPECT_DOUBLE_EQ(atr[p], g);
    for (std::size_t q = 0; q < 3; ++q) {
      double s = 0.0;
      for (std::size_t i = 0; i < 2; ++i) s += dense[i][p] * dense[i][q];
      EXPECT_DOUBLE_EQ(ata[p * 3 + q], s) << p << "," << q;
      EXPECT_EQ(ata[p * 3 + q], ata[q * 3 + p]);
    }
  }
}

}  // namespace linalg_tests
