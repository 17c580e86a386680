// Parameter names: identifiers, reserved words and suggestions.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "ombric_expr/name.hpp"

namespace {

using namespace ombric_expr;

// Covers what is asked of a parameter name: whether it is spelled as an identifier, whether
// check() accepts it or says why not, and which existing name nearest() suggests for a misspelt
// one. Spelling allows 1 to 64 ASCII letters, digits and underscores with no leading digit.
// nearest() is tested on a hand-written table and then on random words against osa(), a separate
// distance computation.
TEST(Name, Identifiers) {
  const std::string sixty_four(64, 'a');
  struct Case {
    std::string name;
    bool ok;
  };
  const Case cases[] = {
      {"width", true}, {"_", true},        {"a1_b2", true}, {"_9", true},  {sixty_four, true},
      {sixty_four + "a", false}, {"", false}, {"2x", false}, {"a-b", false}, {"é", false},
      {"µm", false},   {"a b", false},     {"a.b", false},
  };
  for (const auto& c : cases) EXPECT_EQ(name::is_identifier(c.name), c.ok) << c.name;
}

TEST(Name, CheckSentences) {
  struct Case {
    const char* name;
    const char* want;  // nullptr: accepted
  };
  // Reserved words match whatever their case, but only as whole words, so MM is refused while mm2
  // and pie pass. µm is a unit as well, yet it gets the spelling sentence: the identifier rule
  // takes precedence.
  const Case cases[] = {
      {"width", nullptr},
      {"mm", "‘mm’ is a unit, so it can’t be a parameter name."},
      {"MM", "‘MM’ is a unit, so it can’t be a parameter name."},
      {"Inches", "‘Inches’ is a unit, so it can’t be a parameter name."},
      {"Sin", "‘Sin’ is a function, so it can’t be a parameter name."},
      {"ATAN2", "‘ATAN2’ is a function, so it can’t be a parameter name."},
      {"PI", "‘PI’ is a constant, so it can’t be a parameter name."},
      {"Yes", "‘Yes’ is a constant, so it can’t be a parameter name."},
      {"µm", "‘µm’ can’t be a name. Start with a letter, then use letters, digits and _."},
      {"2x", "‘2x’ can’t be a name. Start with a letter, then use letters, digits and _."},
      {"a-b", "‘a-b’ can’t be a name. Start with a letter, then use letters, digits and _."},
      {"mm2", nullptr},
      {"pie", nullptr},
  };
  for (const auto& c : cases) {
    const auto r = name::check(c.name);
    if (!c.want) {
      EXPECT_TRUE(r) << c.name;
    } else {
      // ASSERT leaves the test on an accepted name, because the next line reads an error that
      // would not exist.
      ASSERT_FALSE(r) << c.name;
      EXPECT_EQ(r.error().display(), c.want);
    }
  }
  EXPECT_EQ(name::reserved("DEG"), "a unit");
  EXPECT_EQ(name::reserved("If"), "a function");
  EXPECT_EQ(name::reserved("False"), "a constant");
  EXPECT_FALSE(name::reserved("width"));
}

TEST(Name, Nearest) {
  using V = std::vector<std::string>;
  struct Case {
    const char* name;
    V candidates;
    std::optional<std::string> want;
  };
  // A suggestion may be at most two edits away, and swapping two neighbours counts as one edit, so
  // widht is 1 from width. Among equally close candidates the first stays.
  const Case cases[] = {
      {"Width", {"width"}, "width"},
      {"widht", {"width"}, "width"},
      {"wdth", {"width"}, "width"},
      {"length", {"width"}, std::nullopt},
      {"a", {"ab", "ac"}, "ab"},
      {"x", {}, std::nullopt},
      {"abcd", {"abxy", "abcx"}, "abcx"},   // a later candidate wins only when strictly closer
      {"abcd", {"abcx", "abcy"}, "abcx"},
      {"HEIGHT", {"heigth", "height"}, "height"},  // a same-length match ignoring case comes first
      {"ca", {"abc"}, std::nullopt},  // 3 in this alignment: a swapped pair is not edited again
      {"ab", {"µab"}, "µab"},                     // distances count characters, not bytes
  };
  for (const auto& c : cases) EXPECT_EQ(name::nearest(c.name, c.candidates), c.want) << c.name;
}

// Optimal-string-alignment distance by the textbook full table, used as the independent answer.
std::size_t osa(const std::string& a, const std::string& b) {
  // d[i][j] is the distance between the first i bytes of a and the first j of b. Bytes can stand
  // for characters because the random words are plain ASCII.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i)
    for (std::size_t j = 1; j <= b.size(); ++j) {
      const std::size_t cost = a[i - 1] == b[j - 1] ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      // A swap costs one on top of the prefixes before the pair: ab to ba is 1, where two
      // substitutions would make 2.
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

TEST(Name, NearestAgreesWithFullTable) {
  std::mt19937 rng(3);
  // Four letters and short words make exact matches, ties and small distances frequent; a count of
  // 0 covers the empty candidate list.
  std::uniform_int_distribution<int> len(1, 6), letter(0, 3), count(0, 5);
  const auto word = [&] {
    std::string s(len(rng), 'a');
    for (auto& ch : s) ch = static_cast<char>('a' + letter(rng));
    return s;
  };
  for (int i = 0; i < 2000; ++i) {
    const std::string target = word();
    std::vector<std::string> candidates(count(rng));
    for (auto& c : candidates) c = word();
    std::optional<std::string> want;
    // Starting at 3 with a strict comparison accepts distances up to 2 and keeps the earliest of
    // equally close candidates.
    std::size_t best = 3;
    // An equal word wins wherever it stands in the list. The words are lower case throughout, so
    // matching without regard to case comes down to equality here.
    for (const auto& c : candidates)
      if (c == target) {
        want = c;
        best = 0;
        break;
      }
    if (!want)
      for (const auto& c : candidates)
        if (const std::size_t d = osa(target, c); d < best) {
          best = d;
          want = c;
        }
    EXPECT_EQ(name::nearest(target, candidates), want) << target;
  }
}

}  // namespace
