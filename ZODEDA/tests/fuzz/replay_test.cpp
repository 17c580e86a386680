// Replays the committed fuzz corpus through every driver: each file must pass its driver's checks.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drivers.hpp"

namespace {

using Driver = std::string (*)(std::span<const std::uint8_t>);

// Returns void because ASSERT_FALSE needs it. A missing folder throws from the directory iterator,
// which fails the test.
void replay(const std::string& name, Driver driver) {
  const std::filesystem::path dir = std::filesystem::path(OMBRIC_SOURCE_DIR) / "ZODEDA/tests/fuzz/corpus" / name;
  std::vector<std::filesystem::path> files;
  for (const auto& e : std::filesystem::directory_iterator(dir)) files.push_back(e.path());
  // Directory order is unspecified; sorting makes failures appear in the same order on each run.
  std::sort(files.begin(), files.end());
  // Without this, an empty folder would pass with nothing tested.
  ASSERT_FALSE(files.empty()) << dir;
  for (const auto& f : files) {
    std::ifstream in(f, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // EXPECT rather than ASSERT, so one failing seed does not hide the ones after it.
    EXPECT_EQ(driver(bytes), "") << f.filename();
  }
}

// The first argument is the folder under corpus, which can differ from the driver's name.
TEST(FuzzCorpus, Inflate) { replay("inflate", fuzz::inflate_bytes); }
TEST(FuzzCorpus, Unzip) { replay("unzip", fuzz::unzip_bytes); }
TEST(FuzzCorpus, Nurbs) { replay("nurbs", fuzz::nurbs_text); }
TEST(FuzzCorpus, ProfileExtrude) { replay("extrude", fuzz::extrude_text); }
TEST(FuzzCorpus, NativeText) { replay("native", fuzz::native_text); }
TEST(FuzzCorpus, StepText) { replay("step", fuzz::step_text); }
TEST(FuzzCorpus, ThreeMfModel) { replay("threemf", fuzz::threemf_model); }

}  // namespace
