// White space against ICU's White_Space property, and trimming at both ends of UTF-8 texts.
#include <gtest/gtest.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <string>
#include <string_view>

#include "base/utf8.hpp"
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
    // A trimmed text is shorter exactly when white space sat at an end.
    if (c.both.size() < c.in.size()) {
      EXPECT_TRUE(base::has_white_space(c.in)) << c.in;
    }
  }
}

TEST(WhiteSpace, FoundAnywhereInTheText) {
  // Every white-space character found at the start, the middle and the end; every other one not.
  for (char32_t cp = 0; cp <= 0x3000; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string one;
    base::utf8_append(one, cp);
    for (const std::string& text : {one, "a" + one + "b", "ab" + one}) {
      ASSERT_EQ(base::has_white_space(text), base::is_white_space(cp)) << std::hex << static_cast<std::uint32_t>(cp);
    }
  }
  EXPECT_FALSE(base::has_white_space(""));
  // Bytes of a cut or stray sequence are not white space.
  EXPECT_FALSE(base::has_white_space("a\xC2"));
  EXPECT_FALSE(base::has_white_space("\x85\xA0"));
}

// Every text of one or two bytes trims its start as ICU's decoder and White_Space property say: single
// bytes, valid pairs, and stray or cut sequences alike.
TEST(WhiteSpace, TrimsEveryShortTextLikeIcu) {
  const auto icu_trim_start = [](std::string_view text) {
    std::int32_t at = 0;
    const auto size = static_cast<std::int32_t>(text.size());
    while (at < size) {
      std::int32_t next = at;
      UChar32 cp = 0;
      U8_NEXT(reinterpret_cast<const std::uint8_t*>(text.data()), next, size, cp);
      if (cp < 0 || !u_hasBinaryProperty(cp, UCHAR_WHITE_SPACE)) break;
      at = next;
    }
    return text.substr(static_cast<std::size_t>(at));
  };
  for (int a = 0; a < 256; ++a) {
    const std::string one(1, static_cast<char>(a));
    ASSERT_EQ(base::trim_start(one), icu_trim_start(one)) << a;
    for (int b = 0; b < 256; ++b) {
      const std::string two{static_cast<char>(a), static_cast<char>(b)};
      ASSERT_EQ(base::trim_start(two), icu_trim_start(two)) << a << " " << b;
      ASSERT_EQ(base::has_white_space(two), icu_trim_start(two).size() < 2 || icu_trim_start(two.substr(1)).empty())
          << a << " " << b;
    }
  }
}

}  // namespace
