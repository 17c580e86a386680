// White space against ICU's White_Space property, and trimming at both ends of UTF-8 texts.
#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <string_view>

#include "base/white_space.hpp"

namespace {

TEST(WhiteSpace, AgreesWithIcuOnEveryCodePoint) {
  int spaces = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    const bool icu = u_hasBinaryProperty(static_cast<UChar32>(cp), UCHAR_WHITE_SPACE);
    ASSERT_EQ(base::is_white_space(cp), icu) << std::hex << static_cast<std::uint32_t>(cp);
    spaces += icu;
  }
  EXPECT_EQ(spaces, 25);
}

TEST(WhiteSpace, TrimsEitherEnd) {
  struct Case {
    std::string_view in, start, end, both;
  };
  const Case cases[] = {
      {"", "", "", ""},
      {" \t\n", "", "", ""},
      {"a", "a", "a", "a"},
      {" a b ", "a b ", " a b", "a b"},
      // U+00A0, U+3000 and U+2029 are white space; U+200B (zero width) is not.
      {"\xC2\xA0x\xE3\x80\x80", "x\xE3\x80\x80", "\xC2\xA0x", "x"},
      {"\xE2\x80\xA9y\xE2\x80\x8B", "y\xE2\x80\x8B", "\xE2\x80\xA9y\xE2\x80\x8B", "y\xE2\x80\x8B"},
      // A stray continuation byte of a space character is no space, nor is a cut sequence.
      {"\xA0z\xC2", "\xA0z\xC2", "\xA0z\xC2", "\xA0z\xC2"},
      {"z \x85", "z \x85", "z \x85", "z \x85"},
      {"z \xC2\x85", "z \xC2\x85", "z", "z"},  // U+0085 next line
  };
  for (const auto& c : cases) {
    EXPECT_EQ(base::trim_start(c.in), c.start) << c.in;
    EXPECT_EQ(base::trim_end(c.in), c.end) << c.in;
    EXPECT_EQ(base::trim(c.in), c.both) << c.in;
  }
}

}  // namespace
