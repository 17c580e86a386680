// Golden files, shared by every library's tests: a text compared byte for byte with a stored file, a picture
// compared pixel by pixel with a stored PNG within a tolerance.
//
//   EXPECT_TRUE(support::matches_golden("zip/two_files.txt", text));
//   EXPECT_TRUE(support::matches_golden_picture(dir / "home_box.png", width, height, rgba));
//
// On a mismatch (or a missing golden) the output is written beside the golden as <stem>.actual<extension>, and for
// a picture of the golden's size <stem>.diff.png too (the pixels out of tolerance in red over the golden in grey);
// the failure message holds the command that accepts it, `bash scripts/accept-goldens.sh <file>` (without a file
// the script accepts every .actual file in the tree). A match removes stale .actual and .diff files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

namespace cadkernel::support {

// The kernel's test data folder in the source tree.
std::filesystem::path testdata_dir();

// golden is relative to testdata_dir() unless absolute.
::testing::AssertionResult matches_golden(const std::filesystem::path& golden, std::string_view actual);

// How far a picture may stray: a pixel is out when one of its four channels differs by more than `channel`; the
// picture matches while at most `share` of its pixels (rounded down) are out.
struct PictureTolerance {
  int channel = 2;
  double share = 0.005;
};

// rgba holds width × height pixels of red, green, blue and alpha bytes, rows from the top; golden is a PNG file.
::testing::AssertionResult matches_golden_picture(const std::filesystem::path& golden, std::uint32_t width,
                                                  std::uint32_t height, std::span<const std::uint8_t> rgba,
                                                  PictureTolerance tolerance = {});

// Where a failing comparison writes its output and its difference picture.
std::filesystem::path golden_actual_path(const std::filesystem::path& golden);
std::filesystem::path golden_diff_path(const std::filesystem::path& golden);

}  // namespace cadkernel::support
