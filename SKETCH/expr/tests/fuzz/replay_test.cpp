// Replays the committed fuzz corpus of the expression language through its driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver.hpp"

namespace {

// Runs the files of the corpus directory through fuzz::expr_entry and expects the empty string
// that means no problem. Paths are sorted because directory iteration has no fixed order, files
// are opened in binary so their bytes arrive unchanged, and an empty directory fails instead of
// passing with nothing checked.
TEST(FuzzCorpus, ExpressionEntries) {
  const std::filesystem::path dir = std::filesystem::path(OMBRIC_SOURCE_DIR) / "SKETCH/expr/tests/fuzz/corpus";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(fuzz::expr_entry(bytes), "") << f.filename();
  }
}

}  // namespace
