#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace {

TEST(Utf8, ErrorPositionAndLossyText) {
  struct Case {
    std::string_view in;
    std::optional<std::size_t> error;
    std::string_view lossy;
  };
  const Case cases[] = {
      {"", std::nullopt, ""},
      {"plain", std::nullopt, "plain"},
      {"\xC3\xA9t\xC3\xA9", std::nullopt, "\xC3\xA9t\xC3\xA9"},
      {"\xF0\x9F\x98\x80", std::nullopt, "\xF0\x9F\x98\x80"},
      {"\xEF\xBF\xBD", std::nullopt, "\xEF\xBF\xBD"},
      {"a\xFF" "b", 1, "a\xEF\xBF\xBD" "b"},
      {"\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},
      {"\xC0\xAF", 0, "\xEF\xBF\xBD\xEF\xBF\xBD"},                   // overlong
      {"\xE0\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // overlong three-byte
      {"\xED\xA0\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},   // surrogate
      {"\xF4\x90\x80\x80", 0, "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // above U+10FFFF
      {"x\xE2\x82", 1, "x\xEF\xBF\xBD"},                              // cut sequence: one replacement
      {"\xF0\x9F\x98" "A", 0, "\xEF\xBF\xBD" "A"},
      {"\xE2\x82\xAC\xE2", 3, "\xE2\x82\xAC\xEF\xBF\xBD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(base::utf8_error(c.in), c.error) << c.in;
    EXPECT_EQ(base::utf8_lossy(c.in), c.lossy) << c.in;
  }
}

}  // namespace
