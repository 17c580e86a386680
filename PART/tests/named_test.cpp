// The WORDS of the small enumerations: every value reads back from its word, WORDS are distinct and
// exact (case counts), and the few WORDS that differ from the value's name.
#include "ombric_part/feature/named.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace ombric_part::feature {
namespace {

template <NamedEnum E>
void expect_words_read_back(const char* what) {
  std::set<std::string_view> seen;
  for (const auto& [value, word] : Named<E>::WORDS) {
    EXPECT_FALSE(word.empty()) << what;
    EXPECT_TRUE(seen.insert(word).second) << what << " repeats " << word;
    EXPECT_EQ(name(value), word) << what;
    EXPECT_EQ(parse<E>(name(value)), value) << what << " " << word;
    // Words are exact: a capitalised or padded word is no value.
    std::string upper(word);
    upper[0] = static_cast<char>(upper[0] - 'a' + 'A');
    EXPECT_EQ(parse<E>(upper), std::nullopt) << what << " " << upper;
    EXPECT_EQ(parse<E>(std::string(word) + " "), std::nullopt) << what;
  }
  EXPECT_EQ(parse<E>(""), std::nullopt) << what;
}

TEST(NamedWords, EveryValueReadsBackFromItsWord) {
  expect_words_read_back<Mode>("Mode");
  expect_words_read_back<ThinSide>("ThinSide");
  expect_words_read_back<WrapKind>("WrapKind");
  expect_words_read_back<FillLayout>("FillLayout");
  expect_words_read_back<Keep>("Keep");
  expect_words_read_back<BlendKind>("BlendKind");
  expect_words_read_back<FlangeMeasure>("FlangeMeasure");
  expect_words_read_back<GapClose>("GapClose");
  expect_words_read_back<Joint>("Joint");
  expect_words_read_back<ScaleCentre>("ScaleCentre");
  expect_words_read_back<LengthUnit>("LengthUnit");
}

TEST(NamedWords, WordsThatAreNotTheValueName) {
  EXPECT_EQ(parse<Mode>("Cut"), std::nullopt);
  EXPECT_EQ(parse<Mode>("cut"), Mode::Cut);
  EXPECT_EQ(parse<Mode>("new"), Mode::NewBody);
  EXPECT_EQ(parse<Mode>("newbody"), std::nullopt);
  EXPECT_EQ(parse<GapClose>("fill"), GapClose::Cap);
  EXPECT_EQ(parse<GapClose>("cap"), std::nullopt);
  EXPECT_EQ(name(FlangeMeasure::OuterVirtualSharp), "outer-sharp");
  EXPECT_EQ(name(LengthUnit::Millimeter), "mm");
  EXPECT_EQ(name(LengthUnit::Inch), "in");
  EXPECT_EQ(parse<Joint>("none"), Joint::None);
}

}  // namespace
}  // namespace ombric_part::feature
