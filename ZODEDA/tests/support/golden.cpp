#include "support/golden.hpp"

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>

namespace cadkernel::support {

namespace {

std::optional<std::string> read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Shell word in single quotes.
std::string quoted(const std::string& s) {
  std::string out = "'";
  for (const char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

// First differing byte and its line, for the failure message.
std::string first_difference(std::string_view want, std::string_view got) {
  std::size_t i = 0, line = 1;
  while (i < want.size() && i < got.size() && want[i] == got[i]) {
    if (want[i] == '\n') ++line;
    ++i;
  }
  return "first difference at byte " + std::to_string(i) + " (line " + std::to_string(line) + "), golden " +
         std::to_string(want.size()) + " bytes, output " + std::to_string(got.size()) + " bytes";
}

}  // namespace

std::filesystem::path testdata_dir() { return std::filesystem::path(OMBRIC_SOURCE_DIR) / "ZODEDA/tests/testdata"; }

::testing::AssertionResult matches_golden(const std::filesystem::path& golden, std::string_view actual) {
  const std::filesystem::path path = golden.is_absolute() ? golden : testdata_dir() / golden;
  std::filesystem::path fresh = path;
  fresh += ".new";
  const auto want = read_file(path);
  if (want && *want == actual) {
    std::error_code ec;
    std::filesystem::remove(fresh, ec);
    return ::testing::AssertionSuccess();
  }
  std::error_code ec;
  std::filesystem::create_directories(fresh.parent_path(), ec);
  std::ofstream out(fresh, std::ios::binary | std::ios::trunc);
  out.write(actual.data(), static_cast<std::streamsize>(actual.size()));
  out.close();
  auto failure = ::testing::AssertionFailure();
  failure << (want ? "output differs from " : "no golden file ") << path.string();
  if (want) failure << ": " << first_difference(*want, actual);
  if (!out) return failure << "; writing " << fresh.string() << " failed too";
  return failure << "\nnew output written to " << fresh.string() << "; to accept it:\n  mv "
                 << quoted(fresh.string()) << " " << quoted(path.string());
}

}  // namespace cadkernel::support
