// Document metadata: the exact written form, lenient members and what is not metadata.
#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "ombric_bridge/doc.hpp"

namespace {

using ombric_bridge::doc::Meta;
using ombric_bridge::wire::Bytes;

// Builds a metadata message: the tag byte 1, then the JSON text. The braces make one element of
// value 1; parentheses would make one zero byte.
Bytes doc_t_msg(std::string_view json) {
  Bytes b{1};
  b.insert(b.end(), json.begin(), json.end());
  return b;
}

// Drops the tag byte. The message must not be empty, as begin() + 1 would then pass the end.
std::string doc_t_json(const Bytes& b) { return std::string(b.begin() + 1, b.end()); }

TEST(BridgeDoc, Tagged) {
  EXPECT_EQ(ombric_bridge::doc::tagged(5, {}), Bytes{5});
  const Bytes frame{'A', 'S', 1};
  EXPECT_EQ(ombric_bridge::doc::tagged(2, frame), (Bytes{2, 'A', 'S', 1}));
}

TEST(BridgeDoc, WrittenFormsAndRoundTrip) {
  // Without a doc the base isn't kept: 9 goes in, "base":0 is written and 0 is read back. The
  // missing doc itself is written as an empty string.
  const Bytes ended = Meta::encode(Meta{"", "part", false, {}, std::nullopt, 9});
  ASSERT_EQ(ended[0], 1);
  EXPECT_EQ(doc_t_json(ended), R"({"title":"","kind":"part","shared":false,"slots":[],"doc":"","base":0})");
  EXPECT_EQ(Meta::decode(ended), (Meta{"", "part", false, {}, std::nullopt, 0}));

  // Slot number, slot value and base sit at their largest values, 2^32-1, 255 and 2^64-1.
  const Meta full{"Bracket \"v2\" \xC3\xA9",
                  "part",
                  true,
                  {{7, 1}, {std::numeric_limits<std::uint32_t>::max(), 255}},
                  "d12",
                  std::numeric_limits<std::uint64_t>::max()};
  const Bytes b = Meta::encode(full);
  // The expected text is split because a raw literal would keep \xC3 as four characters. The
  // quotes are escaped in the output, the UTF-8 bytes are not.
  EXPECT_EQ(doc_t_json(b), R"({"title":"Bracket \"v2\" )"
                           "\xC3\xA9"
                           R"(","kind":"part","shared":true,"slots":[[7,1],[4294967295,255]],"doc":"d12",)"
                           R"("base":18446744073709551615})");
  EXPECT_EQ(Meta::decode(b), full);
}

TEST(BridgeDoc, LenientMembers) {
  // Two slots survive: [7,1], and [10,2,99] with its third number ignored. The rest are dropped
  // one by one: 300 is over 255, [9] is too short, "x" is no pair, and -1 and 4294967296 are out
  // of range.
  auto slots = Meta::decode(doc_t_msg(R"({"slots":[[7,1],[8,300],[9],[10,2,99],"x",[-1,0],[4294967296,1],[1,-1]]})"));
  ASSERT_TRUE(slots);
  EXPECT_EQ(slots->slots, (std::vector<std::pair<std::uint32_t, std::uint8_t>>{{7, 1}, {10, 2}}));

  struct Case {
    std::string json;
    Meta want;
  };
  // Any JSON value counts as metadata, so "[1]" gives an empty Meta. Of two equal keys the first
  // wins. An empty doc reads as none but keeps its base of 4, which encoding would then write as
  // 0, so decoding and encoding again may change the text once.
  const Case cases[] = {
      {"[1]", Meta{}},
      {R"({"base":-3,"doc":"d1"})", Meta{"", "", false, {}, "d1", 0}},
      {R"({"base":2.5})", Meta{}},
      {R"({"shared":1})", Meta{}},
      {R"({"shared":true,"shared":false})", Meta{"", "", true, {}, std::nullopt, 0}},
      {R"({"doc":"","base":4})", Meta{"", "", false, {}, std::nullopt, 4}},
      {R"({"doc":5,"title":7,"kind":null,"slots":{}})", Meta{}},
      {R"({"title":"T","kind":"part","extra":[1,2]})", Meta{"T", "part", false, {}, std::nullopt, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(Meta::decode(doc_t_msg(c.json)), c.want) << c.json;
}

TEST(BridgeDoc, NotMetadata) {
  // In order: no tag, a tag without text, another tag, an unclosed object, invalid UTF-8, and text
  // after the value.
  for (const Bytes& b :
       {Bytes{}, Bytes{1}, Bytes{2, '{', '}'}, doc_t_msg("{"), doc_t_msg("{\"title\":\"\xC3\"}"), doc_t_msg("{} x")})
    EXPECT_EQ(Meta::decode(b), std::nullopt) << b.size();
}

}  // namespace
