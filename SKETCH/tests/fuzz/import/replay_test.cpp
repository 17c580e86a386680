// Replays the committed fuzz corpora of the DXF and SVG readers through their drivers.
#include <gtest/gtest.h>

#include <string>

#include "fuzz/corpus_files.hpp"
#include "fuzz/import/driver.hpp"

namespace {

using ImportDriver = std::string (*)(std::span<const std::uint8_t>);

void replay_imports(const std::string& name, ImportDriver driver) {
  const auto files =
      fuzz::corpus_files(std::filesystem::path(OMBRIC_SOURCE_DIR) / "SKETCH/tests/fuzz/import/corpus" / name);
  ASSERT_FALSE(files.empty()) << name;
  for (const auto& [file, bytes] : files) {
    EXPECT_EQ(driver(bytes), "") << file;
    // Every prefix, cut anywhere, is read or refused the same way.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 32)
      EXPECT_EQ(driver({bytes.data(), cut}), "") << file << " cut at " << cut;
  }
}

TEST(FuzzCorpus, DxfFiles) { replay_imports("dxf", fuzz::dxf_file); }
TEST(FuzzCorpus, SvgFiles) { replay_imports("svg", fuzz::svg_file); }

}  // namespace
