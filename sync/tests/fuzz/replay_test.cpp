// Replays the committed fuzz corpus of the sync frame decoder through its driver.
#include <gtest/gtest.h>

#include "driver.hpp"
#include "fuzz/corpus_files.hpp"
#include "ombric_sync/wire.hpp"

namespace {

TEST(FuzzCorpus, SyncFrames) {
  const auto files = fuzz::corpus_files(std::filesystem::path(OMBRIC_SOURCE_DIR) / "sync/tests/fuzz/corpus");
  ASSERT_FALSE(files.empty());
  for (const auto& [name, bytes] : files) {
    // The seeds are the encoder's own frames.
    auto frame = ombric_sync::wire::decode(bytes);
    ASSERT_TRUE(frame.has_value()) << name << ": " << frame.error();
    EXPECT_EQ(ombric_sync::wire::encode(*frame), bytes) << name;
    EXPECT_EQ(fuzz::sync_frame(bytes), "") << name;
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      EXPECT_EQ(fuzz::sync_frame({bytes.data(), cut}), "") << name << " cut at " << cut;
      // Every byte value at one position, a few positions per seed.
      if (cut % 7 == 0) {
        std::vector<std::uint8_t> damaged = bytes;
        for (int v = 0; v < 256; ++v) {
          damaged[cut] = static_cast<std::uint8_t>(v);
          EXPECT_EQ(fuzz::sync_frame(damaged), "") << name << " byte " << cut << " = " << v;
        }
      }
    }
  }
}

}  // namespace
