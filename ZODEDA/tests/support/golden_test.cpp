#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/golden.hpp"
#include "support/temp_dir.hpp"

namespace {

using cadkernel::support::matches_golden;
using cadkernel::support::TempDir;

std::string text_of(const std::filesystem::path& p) {
  const auto bytes = cadkernel::support::slurp(p.string());
  return {bytes.begin(), bytes.end()};
}

TEST(Golden, StoredFileUnderTestdataMatches) {
  EXPECT_TRUE(matches_golden("support/golden_check.txt", "first line\nsecond line\n"));
  EXPECT_FALSE(std::filesystem::exists(cadkernel::support::testdata_dir() / "support/golden_check.txt.new"));
}

TEST(Golden, MismatchWritesTheNewOutputAndTheAcceptCommand) {
  const TempDir dir;
  const auto golden = dir.path() / "sub" / "it's.txt";
  const auto fresh = dir.path() / "sub" / "it's.txt.new";

  // No golden yet: the output lands beside where it belongs.
  auto r = matches_golden(golden, "abc\ndef\n");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("no golden file"), std::string::npos) << r.message();
  EXPECT_EQ(text_of(fresh), "abc\ndef\n");

  // Running the printed command accepts it: the next run matches and leaves no .new behind.
  const std::string message = r.message();
  const auto at = message.find("  mv ");
  ASSERT_NE(at, std::string::npos) << message;
  ASSERT_EQ(std::system(message.substr(at + 2).c_str()), 0) << message.substr(at + 2);
  EXPECT_TRUE(matches_golden(golden, "abc\ndef\n"));
  EXPECT_FALSE(std::filesystem::exists(fresh));

  // A changed byte is reported with its place; the golden itself stays as it was.
  r = matches_golden(golden, "abc\ndxf\n");
  ASSERT_FALSE(r);
  EXPECT_NE(std::string(r.message()).find("byte 5 (line 2)"), std::string::npos) << r.message();
  EXPECT_EQ(text_of(golden), "abc\ndef\n");
  EXPECT_EQ(text_of(fresh), "abc\ndxf\n");

  // Output shorter than the golden is a mismatch too, and a later match removes the stale .new.
  EXPECT_FALSE(matches_golden(golden, "abc\n"));
  EXPECT_TRUE(matches_golden(golden, "abc\ndef\n"));
  EXPECT_FALSE(std::filesystem::exists(fresh));
}

}  // namespace
