// Full lower-case mapping of whole texts against ICU's, one character at a time.
#include <gtest/gtest.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include <string>
#include <string_view>

#include "base/casemap.hpp"
#include "base/utf8.hpp"

namespace {

// ICU's full lower or upper case of one character (root locale), as UTF-8.
std::string icu_case_of(char32_t cp, bool up) {
  UChar in[2];
  int32_t n = 0;
  U16_APPEND_UNSAFE(in, n, static_cast<UChar32>(cp));
  UChar out[8];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t m = up ? u_strToUpper(out, 8, in, n, "", &status) : u_strToLower(out, 8, in, n, "", &status);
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
    const std::string expected = icu_case_of(cp, false);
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

TEST(UpperCase, AgreesWithIcuOnEveryCodePoint) {
  int changed = 0;
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string one;
    base::utf8_append(one, cp);
    const std::string expected = icu_case_of(cp, true);
    ASSERT_EQ(base::upper(one), expected) << std::hex << static_cast<std::uint32_t>(cp);
    ASSERT_EQ(base::upper_first(one), expected) << std::hex << static_cast<std::uint32_t>(cp);
    changed += expected != one;
  }
  EXPECT_GT(changed, 1400);
}

TEST(UpperCase, MapsEveryCharacterOfAText) {
  struct UpperRow {
    std::string_view in, out;
  };
  const UpperRow rows[] = {
      {"", ""},
      {"Depth 2 \xC3\xA4", "DEPTH 2 \xC3\x84"},            // ä to Ä
      {"stra\xC3\x9F" "e", "STRASSE"},                    // ß to SS
      {"\xEF\xAC\x81le", "FILE"},                         // the ligature ﬁ to FI
      {"a\xFF" "b\xC3", "A\xFF" "B\xC3"},                  // bytes that are not UTF-8 pass through
  };
  for (const auto& row : rows) EXPECT_EQ(base::upper(row.in), row.out) << row.in;
}

}  // namespace
