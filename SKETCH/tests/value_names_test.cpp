// Names read by dimension formulas.
#include "ombric_sketch/value/names.hpp"

#include <gtest/gtest.h>

namespace ombric_sketch::value {
namespace {

TEST(ValueNames, ReadingOrderDuplicatesAndFailures) {
  using Names = std::vector<std::string>;
  EXPECT_EQ(names("2*a + 5"), (Names{"a"}));
  EXPECT_EQ(names("w/2 + max(w, h) + 3 mm"), (Names{"w", "w", "h"}));
  EXPECT_EQ(names("10 mm"), Names{});
  EXPECT_EQ(names("(a +"), Names{});  // does not parse
  EXPECT_EQ(names(""), Names{});
}

}  // namespace
}  // namespace ombric_sketch::value
