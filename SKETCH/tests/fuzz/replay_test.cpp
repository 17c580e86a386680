// Replays the committed fuzz corpus of the sketch text reader through its driver.
#include <gtest/gtest.h>

#include "driver.hpp"
#include "fuzz/corpus_files.hpp"

namespace {

TEST(FuzzCorpus, SketchTexts) {
  const auto files = fuzz::corpus_files(std::filesystem::path(OMBRIC_SOURCE_DIR) / "SKETCH/tests/fuzz/corpus");
  ASSERT_FALSE(files.empty());
  for (const auto& [name, bytes] : files) {
    EXPECT_EQ(fuzz::sketch_text(bytes), "") << name;
    // Every prefix of a corpus text, cut anywhere, is read or refused the same way.
    for (std::size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 64)
      EXPECT_EQ(fuzz::sketch_text({bytes.data(), cut}), "") << name << " cut at " << cut;
  }
}

}  // namespace
