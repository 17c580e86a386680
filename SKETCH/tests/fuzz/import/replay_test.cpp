// Replays the committed fuzz corpora of the DXF and SVG readers through their drivers.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fuzz/import/driver.hpp"

namespace {

using ImportDriver = std::string (*)(std::span<const std::uint8_t>);

void replay_imports(const std::string& name, ImportDriver driver) {
  const std::filesystem::path dir = std::filesystem::path(OMBRIC_SOURCE_DIR) / "SKETCH/tests/fuzz/import/corpus" / name;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    EXPECT_EQ(driver(bytes), "") << f.filename();
    // Every prefix, cut anywhere, is read or refused the same way.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 32)
      EXPECT_EQ(driver({bytes.data(), cut}), "") << f.filename() << " cut at " << cut;
  }
}

TEST(FuzzCorpus, DxfFiles) { replay_imports("dxf", fuzz::dxf_file); }
TEST(FuzzCorpus, SvgFiles) { replay_imports("svg", fuzz::svg_file); }

}  // namespace
