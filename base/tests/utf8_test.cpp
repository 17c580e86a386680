/*
 * Checks that base's UTF-8 helpers find the first malformed byte, replace broken input predictably
 * and undo each other. A table gives each input its error offset and its repaired text, and a
 * sweep then sends every scalar value through appending, validation and decoding.
 */
#include <gtest/gtest.h>

#include "base/utf8.hpp"

namespace {

TEST(Utf8, ErrorPositionAndLossyText) {
  struct Case {
    std::string_view in;
    // Byte offset where the first malformed sequence starts, empty for well-formed text. In the
    // last case it is 3, just after a complete three-byte character.
    std::optional<std::size_t> error;
    // A valid beginning that is cut short becomes one U+FFFD, while bytes that cannot belong
    // together get one each: F0 9F 98 before "A" gives one, E0 80 80 gives three.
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

// Every scalar value survives appending and decoding, with the sequence length its value asks for;
// the validator finds every encoding well formed.
TEST(Utf8, DecodeAndAppendRoundTrip) {
  for (char32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // The leading letter makes the decoder start at offset 1 and shows that appending keeps what
    // is already there.
    std::string s = "a";
    base::utf8_append(s, cp);
    const std::size_t want = cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
    ASSERT_EQ(s.size(), 1 + want) << std::hex << std::uint32_t{cp};
    ASSERT_FALSE(base::utf8_error(s)) << std::hex << std::uint32_t{cp};
    const auto got = base::utf8_decode(s, 1);
    ASSERT_TRUE(got) << std::hex << std::uint32_t{cp};
    ASSERT_EQ(std::uint32_t{got->cp}, std::uint32_t{cp});
    ASSERT_EQ(got->length, want);
  }
  // Surrogates and values above U+10FFFF have no encoding, so appending one writes U+FFFD instead.
  for (const char32_t bad : {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}}) {
    std::string s;
    base::utf8_append(s, bad);
    EXPECT_EQ(s, "\xEF\xBF\xBD");
  }
  for (const std::string_view bad : {"", "\x80", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82"})
    EXPECT_FALSE(base::utf8_decode(bad, 0)) << bad;
  // An offset equal to the size yields no character.
  EXPECT_FALSE(base::utf8_decode("ab", 2));
  EXPECT_EQ(std::uint32_t{base::utf8_decode("a\xC3\xA9", 1)->cp}, 0xE9u);
}

}  // namespace
