// Full lower-case mapping of whole texts against ICU's, one character at a time.
#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>
#include <string_view>

#include "base/casemap.hpp"
#include "base/utf8.hpp"

namespace {

// ICU's full lower case of one character (root locale), as UTF-8.
std::string icu_lower_of(char32_t cp) {
  UChar in[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, static_cast<UChar32>(cp));
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t m = u_strToLower(out, 8, in, n, "", &status);
  EXPECT_TRUE(U_SUCCESS(status));
  std::string text;
  for (int32_t i = 0; i < m;) {
    UChar32 c = 0;
    U16_NEXT(out, i, m, c);
    base::utf8_append(text, static_cast<char32_t>(c));
  }
  return text;
}

TEST(LowerCase, AgreesWithIcuOnEveryCodePoint) {
  int changed = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string one;
    base::utf8_append(one, cp);
    const std::string expected = icu_lower_of(cp);
    ASSERT_EQ(base::lower(one), expected) << std::hex << static_cast<std::uint32_t>(cp);
    // The first-character form agrees on a lone character.
    ASSERT_EQ(base::lower_first(one), expected) << std::hex << static_cast<std::uint32_t>(cp);
    changed += expected != one;
  }
  EXPECT_GT(changed, 1400);
}

TEST(LowerCase, MapsEveryCharacterOfAText) {
  struct LowerRow {
    std::string_view in, out;
  };
  const LowerRow rows[] = {
      {"", ""},
      {"Part 2", "part 2"},
      {"\xC3\x84RGER \xC3\x9F", "\xC3\xA4rger \xC3\x9F"},  // Ä to ä, ß stays
      {"\xC4\xB0stanbul", "i\xCC\x87stanbul"},             // İ to i and a combining dot
      // Each sigma on its own: no final form.
      {"\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3", "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x83"},
      // Bytes that are not UTF-8 pass through, and the rest is still mapped.
      {"A\xFF"
       "B\xC3",
       "a\xFF"
       "b\xC3"},
  };
  for (const auto& row : rows) EXPECT_EQ(base::lower(row.in), row.out) << row.in;
}

}  // namespace
