// The debugging form of texts.
#include <gtest/gtest.h>

#include <string_view>

#include "base/quote.hpp"

namespace {

TEST(Quote, EscapesQuotesBackslashesAndControls) {
  using namespace std::string_literals;
  // The inputs are std::string because one of them contains a NUL: its s suffix keeps all five
  // characters, where a plain literal would end at the third. Outputs are raw strings wherever no
  // byte escapes are needed.
  const std::pair<std::string, std::string_view> cases[] = {
      {"", R"("")"},
      {"Bracket\n", R"("Bracket\n")"},
      {"say \"hi\" \\ \r\t", R"("say \"hi\" \\ \r\t")"},
      {"nul\0x"s, R"("nul\0x")"},
      {"\x01\x1f\x7f", R"("\u{1}\u{1f}\u{7f}")"},
      {"\xc2\x85 and \xc2\xa0", "\"\\u{85} and \xc2\xa0\""},  // NEL escaped, no-break space kept
      {"\xe2\x80\x98quoted\xe2\x80\x99", "\"\xe2\x80\x98quoted\xe2\x80\x99\""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(base::debug_quoted(in), out) << in;
}

}  // namespace
