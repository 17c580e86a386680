// Replays the committed fuzz corpus of the sketch text reader through its driver.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "driver.hpp"

namespace {

TEST(FuzzCorpus, SketchTexts) {
  const std::filesystem::path dir = std::filesystem::path(OMBRIC_SOURCE_DIR) / "SKETCH/tests/fuzz/corpus";
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(fuzz::sketch_text(bytes), "") << f.filename();
    // Every prefix of a corpus text, cut anywhere, is read or refused the same way.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64)
      EXPECT_EQ(fuzz::sketch_text({bytes.data(), cut}), "") << f.filename() << " cut at " << cut;
  }
}

}  // namespace
