// Shared body lists: copies share, and comparison writes solid texts only when it must, stopping at the
// first pair that differs.
#include "ombric_part/feature/bodies.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadkernel/io/native.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"

namespace ombric_part::feature {
namespace {

using cadkernel::topo::Solid;

// Shared by counted_text and the tests below. Nothing resets it on its own, so a test must zero it
// right before the comparison it measures.
int writes = 0;

// Returns the real native text, so the answer from Bodies::same stays genuine while the calls are
// counted.
std::string counted_text(const Solid& solid) {
  ++writes;
  return cadkernel::io::native::write(solid);
}

// The result is dereferenced unchecked, so pass a size that yields a box.
Solid box(double size) { return *cadkernel::ops::primitives::make_box({0, 0, 0}, {size, size, size}); }

TEST(Bodies, CopiesShareOneList) {
  const Bodies a = Bodies::from({box(1), box(2)});
  const Bodies b = a;  // NOLINT(performance-unnecessary-copy-initialization): the copy is the point
  EXPECT_TRUE(b.shares(a));
  EXPECT_EQ(&b.solids(), &a.solids());
  EXPECT_EQ(a.size(), 2u);
  EXPECT_EQ(Bodies().size(), 0u);
  EXPECT_TRUE(Bodies().shares(Bodies()));
}

TEST(Bodies, ComparesByTextOnlyWhenTheListsDiffer) {
  struct Case {
    const char* what;
    std::vector<Solid> left;
    std::vector<Solid> right;
    bool equal;
    // Two texts per pair compared. When the last pair differs, the first pair costs 2 and matches,
    // the second costs 2 more, giving 4. Lists of different length cost 0.
    int writes;  // texts written before the answer
  };
  const std::vector<Case> cases = {
      {"copies of the same solids", {box(1), box(2)}, {box(1), box(2)}, true, 4},
      {"both empty", {}, {}, true, 0},
      {"another count", {box(1), box(2)}, {box(1)}, false, 0},
      {"the first pair differs", {box(1), box(2)}, {box(3), box(2)}, false, 2},
      {"the last pair differs", {box(1), box(2)}, {box(1), box(3)}, false, 4},
      {"the order differs", {box(1), box(2)}, {box(2), box(1)}, false, 2},
  };
  for (const Case& c : cases) {
    const Bodies left = Bodies::from(c.left);
    const Bodies right = Bodies::from(c.right);
    // Zeroed after both lists exist and read before operator== runs, so neither can disturb the
    // count.
    writes = 0;
    EXPECT_EQ(Bodies::same(left, right, &counted_text), c.equal) << c.what;
    EXPECT_EQ(writes, c.writes) << c.what;
    EXPECT_EQ(left == right, c.equal) << c.what;
  }
}

TEST(Bodies, OneSharedListIsEqualWithoutWritingAnyText) {
  const Bodies a = Bodies::from({box(1), box(2), box(3)});
  const Bodies b = a;  // NOLINT(performance-unnecessary-copy-initialization)
  writes = 0;
  EXPECT_TRUE(Bodies::same(a, b, &counted_text));
  EXPECT_EQ(writes, 0);
}

}  // namespace
}  // namespace ombric_part::feature
