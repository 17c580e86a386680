// Golden files: a test's output compared byte for byte with a stored file under tests/testdata/.
//
//   EXPECT_TRUE(support::matches_golden("zip/two_files.txt", text));
//
// On a mismatch (or a missing golden) the new output is written beside the golden as <name>.new and the
// failure message holds the command that accepts it; a match removes a stale <name>.new.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string_view>

namespace cadkernel::support {

// The kernel's test data folder in the source tree.
std::filesystem::path testdata_dir();

// golden is relative to testdata_dir() unless absolute.
::testing::AssertionResult matches_golden(const std::filesystem::path& golden, std::string_view actual);

}  // namespace cadkernel::support
