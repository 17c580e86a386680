// The field forms of the assembly text: numbers written and read, ranges, id lists, paths, end references,
// frames, field splitting, and connector texts against the part text they are taken from.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "../src/text_fields.hpp"
#include "ombric_assembly/storage.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly {
namespace {

namespace st = storage;
using ombric_part::interface::Connector;

// Hands put_real a new empty string for each value, so the tests compare the text of that one
// number and nothing left from an earlier one.
std::string real_text(double v) {
  std::string out;
  st::put_real(out, v);
  return out;
}

TEST(StorageReals, WrittenShortestWithoutExponent) {
  struct RealRow {
    double value;
    std::string_view text;
  };
  // The sum 0.1 + 0.2 is not the double nearest 0.3, so it needs 17 significant digits to read
  // back. 1e21 is written as a 1 with 21 zeros because the text form holds no exponent, and
  // negative zero keeps its sign.
  const RealRow rows[] = {{1.0, "1"},
                          {25.0, "25"},
                          {0.5, "0.5"},
                          {1e-7, "0.0000001"},
                          {0.1 + 0.2, "0.30000000000000004"},
                          {-0.0, "-0"},
                          {-2.5, "-2.5"},
                          {1e21, "1000000000000000000000"}};
  for (const auto& row : rows) EXPECT_EQ(real_text(row.value), row.text) << row.text;
}

// Any finite double, written, reads back to the same bits and never holds an exponent.
TEST(StorageReals, EveryFiniteDoubleReadsBackExactly) {
  // The fixed seed makes a failing value come up again on the next run.
  std::mt19937_64 rng(11);
  for (int k = 0; k < 20000; ++k) {
    // Random bits rather than random reals spread the values over the whole exponent range,
    // subnormals included. About one pattern in 2048 is an infinity or a NaN, which the next line
    // skips.
    const double v = std::bit_cast<double>(rng());
    if (!std::isfinite(v)) continue;
    const auto text = real_text(v);
    ASSERT_EQ(text.find_first_of("eE"), std::string::npos) << text;
    const auto back = st::finite(text);
    ASSERT_TRUE(back) << text;
    // Bits are compared because == holds -0.0 and 0.0 equal and would let a lost sign pass.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(*back), std::bit_cast<std::uint64_t>(v)) << text;
  }
}

TEST(StorageReals, ReadsStandardDecimalsOnlyWhenFinite) {
  struct ReadRow {
    std::string_view text;
    std::optional<double> value;
  };
  // An empty optional marks text that must be refused. Reading takes more than the writer
  // produces, such as exponents, a leading plus and a missing leading zero, but the whole text has
  // to be one number: "1.5 " fails on its trailing space, and 1e400 fails because it overflows a
  // double.
  const ReadRow rows[] = {{"1E3", 1000.0},  {"1e3", 1000.0}, {"+7", 7.0},     {"-0.25", -0.25}, {".5", 0.5},
                          {"NaN", {}},      {"nan", {}},     {"inf", {}},     {"-inf", {}},     {"1e400", {}},
                          {"", {}},         {"1,5", {}},     {"+-1", {}},     {"++1", {}},      {"0x10", {}},
                          {"1.5 ", {}},     {"12mm", {}}};
  for (const auto& row : rows) EXPECT_EQ(st::finite(row.text), row.value) << row.text;
}

TEST(StorageWholes, IdsOrdinalsAndChannels) {
  EXPECT_EQ(st::parse<std::uint64_t>("+7"), 7u);
  // The largest 64-bit value must read, while the bad list below holds 18446744073709551616, one
  // more, which has to be refused rather than wrap to 0.
  EXPECT_EQ(st::parse<std::uint64_t>("18446744073709551615"), std::numeric_limits<std::uint64_t>::max());
  for (const std::string_view bad : {"-7", "7.0", "", "+", "18446744073709551616", "7 ", "0x7", "+-7"})
    EXPECT_FALSE(st::parse<std::uint64_t>(bad)) << bad;
  // The template argument sets the range: 4294967295 and 255 are the last values that fit 32 and 8
  // bits, and one more is refused, not truncated.
  EXPECT_EQ(st::parse<std::uint32_t>("4294967295"), 4294967295u);
  EXPECT_FALSE(st::parse<std::uint32_t>("4294967296"));
  EXPECT_EQ(st::parse<std::uint8_t>("255"), 255u);
  EXPECT_FALSE(st::parse<std::uint8_t>("256"));
}

TEST(StorageLists, RangesIdListsAndPaths) {
  EXPECT_EQ(st::parse_range("0..1.5"), std::pair(0.0, 1.5));
  EXPECT_EQ(st::parse_range("-3..-4"), std::pair(-3.0, -4.0));  // order is the check's business
  EXPECT_EQ(st::parse_range("1...5"), std::pair(1.0, 0.5));      // split at the first ".."
  for (const std::string_view bad : {"5", "1..", "..2", "1..NaN", "1.2"}) EXPECT_FALSE(st::parse_range(bad)) << bad;

  // Ids keep the order of the text. An empty text and an empty item are both refused, so "3," does
  // not read as the one id 3.
  EXPECT_EQ(st::ids_of("3,4,7"), (std::vector<std::uint64_t>{3, 4, 7}));
  EXPECT_EQ(st::ids_of("+3"), (std::vector<std::uint64_t>{3}));
  for (const std::string_view bad : {"", "3,,4", "3,", ",3", "3;4", "3,-4"}) EXPECT_FALSE(st::ids_of(bad)) << bad;
  // The second argument replaces the comma as separator, so "12/3" reads as a path of two ids, and
  // a comma is then as wrong as any other stray character.
  EXPECT_EQ(st::ids_of("12/3", '/'), (std::vector<std::uint64_t>{12, 3}));
  EXPECT_FALSE(st::ids_of("12,3", '/'));
  const std::uint64_t list[] = {3, 4, 7};
  EXPECT_EQ(st::ids_text(list), "3,4,7");

  const auto end = st::conn_ref("4/9:c1");
  ASSERT_TRUE(end);
  EXPECT_EQ(end->path, (model::Path{4, 9}));
  EXPECT_EQ(end->target, model::Target(model::Target::Named{"c1"}));
  // The path ends at the first colon, so a connector's name may hold colons itself: "4:a:b" is
  // path 4 and name "a:b".
  EXPECT_EQ(st::conn_ref("4:a:b")->target, model::Target(model::Target::Named{"a:b"}));
  for (const std::string_view bad : {"4", ":c", "4,9:c", "x:c"}) EXPECT_FALSE(st::conn_ref(bad)) << bad;
}

TEST(StorageFrames, NineNumbersWithYFromZCrossX) {
  model::Frame f;
  f.o = {1, -2, 0.5};
  f.z = {0, 0, 2};  // not normalised: kept as written
  f.x = {3, 0, 0};
  // The text carries o, z and x, and y is derived on reading. It has to be set the same way here,
  // or the comparison of whole frames below would fail: (0,0,2) cross (3,0,0) is (0,6,0).
  f.y = f.z.cross(f.x);
  EXPECT_EQ(st::frame_text(f), "1 -2 0.5 0 0 2 3 0 0");
  // The text is kept in a named string because the words taken from it are views into it and must
  // not outlive it.
  const auto written = st::frame_text(f);
  const auto words = text::fields(written);
  const auto back = st::frame_of(words);
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, f);
  EXPECT_EQ(back->y, (model::Vec3{0, 6, 0}));
  auto eight = words;
  eight.pop_back();
  EXPECT_FALSE(st::frame_of(eight));
  auto with_nan = words;
  // Word 4 is the middle component of z: words 0 to 2 are o, 3 to 5 are z and 6 to 8 are x.
  with_nan[4] = "NaN";
  EXPECT_FALSE(st::frame_of(with_nan));
}

TEST(StorageFields, SplitAtRunsOfUnicodeWhiteSpace) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(text::fields("C 1  part\t0"), (V{"C", "1", "part", "0"}));
  EXPECT_EQ(text::fields("  \t "), V{});
  // No-break space, ideographic space and line separator split; a letter beyond ASCII does not.
  EXPECT_EQ(text::fields("a\u00a0b\u3000c\u2028d"), (V{"a", "b", "c", "d"}));
  EXPECT_EQ(text::fields("\u00e9t\u00e9 x"), (V{"\u00e9t\u00e9", "x"}));
  // Bytes that are not UTF-8 are not white space.
  EXPECT_EQ(text::fields("a\xc2 b"), (V{"a\xc2", "b"}));
  // Skipping a field takes one white space character after it, and the rest stays as written. With
  // two spaces after NAME, the second one belongs to the value.
  EXPECT_EQ(text::rest_after("NAME  Base", 1), " Base");
  EXPECT_EQ(text::rest_after("N 5 Left bracket ", 2), "Left bracket ");
  // With nothing after the field there is no rest to give, which is told apart from an empty rest
  // by the empty result.
  EXPECT_FALSE(text::rest_after("NAME", 1));
}

// The connector text is what a part's own connector record holds after "J c ", and reads back through the
// part reader to the same connector.
TEST(StorageConnectors, SameAsThePartTextAndReadBack) {
  using ombric_part::feature::EdgeRef;
  using ombric_part::feature::FaceRef;
  const std::vector<Connector> connectors = {
      Connector::Face{FaceRef{12, 7, std::nullopt}},
      Connector::Face{FaceRef{3, 1, ombric_part::feature::Vec3{1.5, -2, 0}}},
      Connector::Edge{EdgeRef{}},
      Connector::Vertex{},
      Connector::Plane{},
  };
  for (const auto& c : connectors) {
    // A new part for each connector leaves one record named c in the text, so the search below
    // cannot hit that of an earlier round.
    auto part = ombric_part::part::Part::new_();
    ASSERT_TRUE(part.set_connector("c", c));
    const auto text = part.text(false);
    const auto at = text.find("\nJ c ");
    ASSERT_NE(at, std::string::npos) << text;
    // The search starts one past the match because the match itself begins with a line break,
    // which would otherwise be found again.
    const auto line_end = text.find('\n', at + 1);
    // The marker "\nJ c " is 5 characters long, so the connector's text starts at at + 5 and runs
    // up to the line break.
    const auto expected = text.substr(at + 5, line_end - at - 5);
    const auto written = st::connector_text(c);
    EXPECT_EQ(written, expected);
    EXPECT_EQ(st::parse_connector(written), c) << written;

    // This is the opposite direction: the text written here goes into a minimal part, whose own
    // reader must make the same connector of it.
    const auto through_part = ombric_part::part::Part::from_text("PART 2\nNEXT 1\nJ c " + written + "\n");
    ASSERT_TRUE(through_part) << through_part.error();
    EXPECT_EQ(through_part->state.connectors.at("c"), c);
  }
  for (const std::string_view bad : {"", "face", "face x 7", "body 1 2", "   "})
    EXPECT_FALSE(st::parse_connector(bad)) << bad;
}

}  // namespace
}  // namespace ombric_assembly
