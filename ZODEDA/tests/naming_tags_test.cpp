// Face tag mappings: fixed values of the salted and inside-offset tags, and their one-to-one property.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "cadkernel/topo/naming.hpp"

namespace {

using namespace cadkernel::topo::naming;

TEST(FaceTags, SaltedTagValues) {
  // Reference values computed independently from the splitmix64 finaliser.
  const struct {
    std::uint64_t tag, salt, want;
  } cases[] = {
      {0, 0, 0xE220A8397B1DCDAFull},
      {0, 1, 0xC5F6502BAEC035BEull},
      {5, 7, 0x6F7C656659816457ull},
      {~0ull, ~0ull, 0x336503C6B835BEC0ull},
      {0x0123456789ABCDEFull, 0xFEDCBA9876543210ull, 0xFE0420598299189Dull},
  };
  for (const auto& c : cases) EXPECT_EQ(salted_tag(c.tag, c.salt), c.want) << c.tag << " " << c.salt;
}

TEST(FaceTags, InsideTagValues) {
  const struct {
    std::uint64_t tag, want;
  } cases[] = {
      {0, 0xDC0FB80C8F67B1D7ull},
      {1, 0xFDA35E9C3DD53812ull},
      {~0ull, 0x3F473B11836E2F6Eull},
      {0x0123456789ABCDEFull, 0x5C216A2CDDEA2E7Dull},
  };
  for (const auto& c : cases) EXPECT_EQ(inside_tag(c.tag), c.want) << c.tag;
}

TEST(FaceTags, MappingsAreOneToOneAndSaltsSeparate) {
  std::mt19937_64 rng(7);
  std::vector<std::uint64_t> tags(4000);
  // The first hundred are small consecutive values and the rest are spread over 64 bits, so close
  // and distant inputs are both tried.
  for (std::size_t i = 0; i < tags.size(); ++i) tags[i] = i < 100 ? i : rng();
  std::sort(tags.begin(), tags.end());
  // Repeated inputs must go first, or their equal outputs would look like a collision in the
  // mapping.
  tags.erase(std::unique(tags.begin(), tags.end()), tags.end());
  // The unary plus turns each lambda into a plain function pointer. Without it the two have
  // different types and the braced list cannot be deduced.
  for (const auto map : {+[](std::uint64_t t) { return inside_tag(t); },
                         +[](std::uint64_t t) { return salted_tag(t, 42); }}) {
    std::vector<std::uint64_t> out;
    for (const auto t : tags) out.push_back(map(t));
    // Sorting brings equal outputs side by side, so one pass over neighbours finds any collision.
    std::sort(out.begin(), out.end());
    EXPECT_EQ(std::adjacent_find(out.begin(), out.end()), out.end());
  }
  // Changing the salt by one must be enough to change the result for the same tag.
  for (std::uint64_t salt = 0; salt < 64; ++salt) EXPECT_NE(salted_tag(9, salt), salted_tag(9, salt + 1)) << salt;
}

}  // namespace
