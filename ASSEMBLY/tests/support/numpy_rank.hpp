// numpy's rank of dense matrices, for tests that check ranks and freedom against it.
#pragma once

#include <gtest/gtest.h>
#include <fmt/format.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace numpy_rank_support {

struct RankMatrix {
  std::vector<double> values;  // row by row
  std::size_t rows = 0;
  std::size_t cols = 0;
};

// One count per matrix from a numpy script's loop over them (`a` the matrix, `arg` the extra argument),
// or nothing when numpy cannot be run.
inline std::vector<std::size_t> numpy_counts(const std::vector<RankMatrix>& mats, const std::string& name,
                                             const std::string& body, double arg) {
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/" + name + "_input.txt";
  const std::string script = dir + "/" + name + ".py";
  {
    std::ofstream in(input);
    for (const auto& m : mats) {
      in << m.rows << " " << m.cols;
      for (const double v : m.values) in << fmt::format(" {:.17g}", v);
      in << "\n";
    }
  }
  std::ofstream(script) << "import sys, numpy as np\n"
                           "arg = float(sys.argv[2])\n"
                           "for line in open(sys.argv[1]):\n"
                           "    v = line.split(); m, n = int(v[0]), int(v[1])\n"
                           "    a = np.array([float(t) for t in v[2:]]).reshape(m, n)\n"
                        << body;
  std::vector<std::size_t> out;
  const std::string command = fmt::format("/usr/bin/python3 {} {} {:.17g} 2>/dev/null", script, input, arg);
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out.push_back(std::stoul(buf));
    ::pclose(pipe);
  }
  if (out.size() != mats.size()) out.clear();
  return out;
}

// One rank per matrix (numpy's default tolerance), or nothing when numpy cannot be run.
inline std::vector<std::size_t> numpy_ranks(const std::vector<RankMatrix>& mats) {
  return numpy_counts(mats, "numpy_rank", "    print(np.linalg.matrix_rank(a) if m * n else 0)\n", 0.0);
}

// Per matrix the number of numpy's singular values above `relative` times the largest, or nothing when
// numpy cannot be run.
inline std::vector<std::size_t> numpy_svd_counts(const std::vector<RankMatrix>& mats, double relative) {
  return numpy_counts(mats, "numpy_svd",
                      "    s = np.linalg.svd(a, compute_uv=False) if m * n else np.zeros(0)\n"
                      "    print(int((s > arg * s.max()).sum()) if s.size and s.max() > 0 else 0)\n",
                      relative);
}

}  // namespace numpy_rank_support
