// Model references: reading and writing body keys, and the text forms of faces, edges, vertices and link
// sources used in messages.
#include "ombric_part/feature/refs.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "ombric_part/feature/values.hpp"

namespace ombric_part::feature {
namespace {

// The largest feature id a body key can hold, 2^64 - 1; one more must fail to parse rather than
// wrap to zero.
constexpr std::uint64_t MAX_U64 = 18446744073709551615ull;

// A leading plus and leading zeros are accepted, blanks and minus signs are not. Splitting at the
// first full stop leaves "0.0" as the index of "2.0.0", which is no whole number. The index has 32
// bits, so 4294967295 fits and 4294967296 is refused.
TEST(BodyKeyParse, ReadsPlainUnsignedDecimalsAroundTheFirstFullStop) {
  struct Case {
    std::string text;
    std::optional<BodyKey> key;
  };
  const std::vector<Case> cases = {
      {"2.0", BodyKey{2, 0}},
      {"+2.+0", BodyKey{2, 0}},
      {"007.12", BodyKey{7, 12}},
      {"18446744073709551615.4294967295", BodyKey{MAX_U64, 4294967295u}},
      {"2", std::nullopt},
      {"", std::nullopt},
      {".", std::nullopt},
      {"2.", std::nullopt},
      {".0", std::nullopt},
      {"+.0", std::nullopt},
      {"2.+", std::nullopt},
      {"2.-0", std::nullopt},
      {"-2.0", std::nullopt},
      {"2. 0", std::nullopt},
      {" 2.0", std::nullopt},
      {"2.0 ", std::nullopt},
      {"2.0.0", std::nullopt},
      {"2.a", std::nullopt},
      {"0x2.0", std::nullopt},
      {"++2.0", std::nullopt},
      {"2.4294967296", std::nullopt},
      {"18446744073709551616.0", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(BodyKey::parse(c.text), c.key) << '"' << c.text << '"';
}

TEST(BodyKeyParse, DisplayReadsBack) {
  for (const BodyKey key : {BodyKey{2, 0}, BodyKey{0, 0}, BodyKey{MAX_U64, 4294967295u}, BodyKey{31, 7}}) {
    EXPECT_EQ(BodyKey::parse(key.display()), key) << key.display();
  }
  // Several spellings read as the same key, but only the plain one is written.
  EXPECT_EQ(BodyKey::parse("+2.+0")->display(), "2.0");
  EXPECT_EQ((BodyKey{18, 4}).display(), "18.4");
}

// Both parts compare as numbers, so feature 10 sorts after 3, where text order would put it first.
TEST(BodyKeyOrder, ByFeatureThenIndex) {
  std::vector<BodyKey> keys = {{3, 0}, {2, 5}, {10, 1}, {2, 1}, {3, 2}};
  std::sort(keys.begin(), keys.end());
  EXPECT_EQ(keys, (std::vector<BodyKey>{{2, 1}, {2, 5}, {3, 0}, {3, 2}, {10, 1}}));
}

TEST(ReferenceTexts, NameTheFeatureAndTagOfEveryFace) {
  // This face carries a hint and the next does not, yet their texts have the same form: hints stay
  // out of messages.
  const FaceRef a{3, 7, Vec3{1, 2, 3}};
  const FaceRef b{3, 8, std::nullopt};
  const FaceRef c{12, 1, std::nullopt};
  EXPECT_EQ(a.display(), "face (feature #3, tag 7)");
  const EdgeRef edge{{a, b}, Vec3{0, 0, 1}};
  EXPECT_EQ(edge.display(), "edge between face (feature #3, tag 7) and face (feature #3, tag 8)");
  EXPECT_EQ((VertexRef{{a, b, c}, std::nullopt}).display(),
            "vertex of face (feature #3, tag 7), face (feature #3, tag 8) and face (feature #12, tag 1)");

  EXPECT_EQ(LinkSource(LinkSource::Face{a}).display(), "face (feature #3, tag 7)");
  EXPECT_EQ(LinkSource(LinkSource::Edge{edge}).display(),
            "edge between face (feature #3, tag 7) and face (feature #3, tag 8)");
}

TEST(ReferenceEquality, HintsCountAndAreComparedExactly) {
  const FaceRef plain{3, 7, std::nullopt};
  FaceRef hinted = plain;
  // A hint at the origin still differs from having no hint.
  hinted.hint = Vec3{0, 0, 0};
  EXPECT_NE(plain, hinted);
  FaceRef nudged = hinted;
  // Even a change of 1e-300 makes two references unequal, as no tolerance applies.
  nudged.hint->z = 1e-300;
  EXPECT_NE(hinted, nudged);
  EXPECT_EQ(hinted, (FaceRef{3, 7, Vec3{0, 0, 0}}));
  // An edge names its faces in adjacency order.
  const FaceRef other{3, 8, std::nullopt};
  // Swapping the two faces therefore gives a different edge reference.
  EXPECT_NE((EdgeRef{{plain, other}, std::nullopt}), (EdgeRef{{other, plain}, std::nullopt}));
}

}  // namespace
}  // namespace ombric_part::feature
