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

// One rank per matrix, or nothing when numpy cannot be run.
inline std::vector<std::size_t> numpy_ranks(const std::vector<RankMatrix>& mats) {
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/numpy_rank_input.txt";
  const std::string script = dir + "/numpy_rank.py";
  {
    std::ofstream in(input);
    for (const auto& m : mats) {
      in << m.rows << " " << m.cols;
      for (const double v : m.values) in << fmt::format(" {:.17g}", v);
      in << "\n";
    }
  }
  std::ofstream(script) << "import sys, numpy as np\n"
                           "for line in open(sys.argv[1]):\n"
                           "    v = line.split(); m, n = int(v[0]), int(v[1])\n"
                           "    a = np.array([float(t) for t in v[2:]]).reshape(m, n)\n"
                           "    print(np.linalg.matrix_rank(a) if m * n else 0)\n";
  std::vector<std::size_t> out;
  if (FILE* pipe = ::popen(fmt::format("/usr/bin/python3 {} {} 2>/dev/null", script, input).c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out.push_back(std::stoul(buf));
    ::pclose(pipe);
  }
  if (out.size() != mats.size()) out.clear();
  return out;
}

// Per matrix the number of numpy's singular values above `relative` times the largest, or nothing when
// numpy cannot be run.
inline std::vector<std::size_t> numpy_svd_counts(const std::vector<RankMatrix>& mats, double relative) {
  const std::string dir = ::testing::TempDir();
  const std::string input = dir + "/numpy_svd_input.txt";
  const std::string script = dir + "/numpy_svd.py";
  {
    std::ofstream in(input);
    for (const auto& m : mats) {
      in << m.rows << " " << m.cols;
      for (const double v : m.values) in << fmt::format(" {:.17g}", v);
      in << "\n";
    }
  }
  std::ofstream(script) << "import sys, numpy as np\n"
                           "for line in open(sys.argv[1]):\n"
                           "    v = line.split(); m, n = int(v[0]), int(v[1])\n"
                           "    a = np.array([float(t) for t in v[2:]]).reshape(m, n)\n"
                           "    s = np.linalg.svd(a, compute_uv=False) if m * n else np.zeros(0)\n"
                           "    print(int((s > float(sys.argv[2]) * s.max()).sum()) if s.size and s.max() > 0 else 0)\n";
  std::vector<std::size_t> out;
  const std::string command = fmt::format("/usr/bin/python3 {} {} {:.17g} 2>/dev/null", script, input, relative);
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buf[128];
    while (std::fgets(buf, sizeof buf, pipe) != nullptr) out.push_back(std::stoul(buf));
    ::pclose(pipe);
  }
  if (out.size() != mats.size()) out.clear();
  return out;
}

}  // namespace numpy_rank_support
