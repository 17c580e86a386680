// Geometry held by the host: the edit guard, refreshing, replacing, lost marks, unlinking, attaching,
// and the queries on held points.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "ombric_sketch/linked.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::model {
namespace {

using Ids = std::vector<std::uint64_t>;

TEST(Linked, HeldPointsAreTheOriginAndPointsOfLinkedEntities) {
  Sketch s;
  const auto held = s.add_line(0, 0, 1, 0);   // points 1, 2
  const auto free = s.add_line(1, 0, 2, 2);   // points 4, 5
  const auto circle = s.add_circle(5, 5, 1);  // point 7
  s.linked = {held, circle, 99};              // a flag without an entity is passed over
  EXPECT_TRUE(s.is_linked_point(0));
  EXPECT_TRUE(s.is_linked_point(1));
  EXPECT_TRUE(s.is_linked_point(2));
  EXPECT_TRUE(s.is_linked_point(7));
  EXPECT_FALSE(s.is_linked_point(4));
  EXPECT_FALSE(s.is_linked_point(5));
  EXPECT_FALSE(s.is_linked_point(free));
  EXPECT_FALSE(s.is_linked_point(1234));
  // A point shared with a free line is held all the same.
  s.entities.insert(free, Entity::Line{2, 5});
  EXPECT_TRUE(s.is_linked_point(2));
}

}  // namespace
}  // namespace ombric_sketch::model
