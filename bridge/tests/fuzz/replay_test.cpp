// Replays the committed fuzz corpus of the bridge readers through their driver, cut short and damaged.
#include <gtest/gtest.h>

#include "driver.hpp"
#include "fuzz/corpus_files.hpp"
#include "ombric_bridge/doc.hpp"
#include "ombric_bridge/json.hpp"
#include "ombric_bridge/wire.hpp"

namespace {

TEST(FuzzCorpus, BridgeJson) {
  const auto files = fuzz::corpus_files(std::filesystem::path(OMBRIC_SOURCE_DIR) / "bridge/tests/fuzz/corpus");
  // An empty or misplaced corpus would otherwise pass without testing anything.
  ASSERT_FALSE(files.empty());
  for (const auto& [name, bytes] : files) {
    // Seeds are JSON texts, frames ("frame_") or document metadata ("meta_").
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // The driver also returns an empty string for refused input, so a seed that no longer reads
    // would go unnoticed; the checks here make sure it does.
    if (name.starts_with("frame_")) {
      ASSERT_TRUE(ombric_bridge::wire::Envelope::decode(bytes)) << name;
    } else if (name.starts_with("meta_")) {
      ASSERT_TRUE(ombric_bridge::doc::Meta::decode(bytes)) << name;
    } else {
      auto v = ombric_bridge::json::Json::parse(text);
      ASSERT_TRUE(v.has_value()) << name << ": " << v.error();
    }
    EXPECT_EQ(fuzz::bridge_json(bytes), "") << name;
    // Tries each proper prefix, the empty one included.
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
      EXPECT_EQ(fuzz::bridge_json({bytes.data(), cut}), "") << name << " cut at " << cut;
      if (cut % 5 == 0) {
        // A fresh copy per position, so only one byte differs from the seed at a time. A 100-byte
        // seed means 20 positions of 256 values each.
        std::vector<std::uint8_t> damaged = bytes;
        for (int b = 0; b < 256; ++b) {
          damaged[cut] = static_cast<std::uint8_t>(b);
          EXPECT_EQ(fuzz::bridge_json(damaged), "") << name << " byte " << cut << " = " << b;
        }
      }
    }
  }
}

}  // namespace
