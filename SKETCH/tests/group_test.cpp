// Tool groups in a sketch: adding, finding the group of an entity, and exploding.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {
namespace {

using group::Group;
using group::GroupKind;

TEST(Groups, GroupOf) {
  Sketch s;
  const auto guide = s.add_circle(0, 0, 10);
  const auto edge = s.add_line(0, 0, 1, 0);
  const auto source = s.add_line(0, 2, 1, 2), copy = s.add_line(3, 2, 4, 2);
  const auto direction = s.add_line(0, 5, 1, 5);
  const auto centre = s.add_point(9, 9);
  const auto spun = s.add_line(5, 5, 6, 6);
  const auto loose = s.add_line(7, 7, 8, 8);
  const auto before = s.next_id;
  s.add_group(Group{{edge}, GroupKind::Polygon{guide}});
  EXPECT_EQ(s.groups.ids, std::vector<std::uint64_t>{before}) << "a fresh id from the counter";
  s.add_group(Group{{copy}, GroupKind::LinearPattern{{source}, direction}});
  s.add_group(Group{{spun}, GroupKind::CircularPattern{{source}, centre}});
  s.add_group(Group{{spun, edge}, GroupKind::Rectangle{}});
  const auto polygon = s.groups.ids[0], linear = s.groups.ids[1], circular = s.groups.ids[2];

  struct Case {
    const char* name;
    std::uint64_t id;
    std::optional<std::uint64_t> group;
  };
  const Case cases[] = {
      {"a polygon edge", edge, polygon},
      {"the polygon's guide", guide, polygon},
      {"a pattern instance", copy, linear},
      {"the pattern's direction", direction, linear},
      {"a pattern's source is not matched", source, std::nullopt},
      {"a circular pattern's centre is not matched", centre, std::nullopt},
      {"the first group in id order", spun, circular},
      {"an entity in no group", loose, std::nullopt},
      {"the origin", 0, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(s.group_of(c.id), c.group) << c.name;
}

TEST(Groups, Explode) {
  Sketch s;
  const auto l1 = s.add_line(0, 0, 1, 0), l2 = s.add_line(1, 0, 1, 1);
  const auto horizontal = s.add_constraint(Constraint::Horizontal{l1});
  ASSERT_TRUE(horizontal);
  s.add_group(Group{{l1, l2}, GroupKind::Rectangle{}});
  const auto rectangle = s.groups.ids.back();
  s.add_group(Group{{l2}, GroupKind::Block{s.add_point(0, 0), {}, "b"}});
  const auto block = s.groups.ids.back();

  Sketch t = s;
  ASSERT_TRUE(t.explode_group(rectangle));
  Sketch want = s;
  want.groups.retain([&](std::uint64_t id, const Group&) { return id != rectangle; });
  EXPECT_EQ(t, want) << "only the record goes; lines and relations stay";

  EXPECT_EQ(t.explode_group(rectangle).error(), "Unknown group " + std::to_string(rectangle));
  EXPECT_EQ(t, want);
  EXPECT_FALSE(t.explode_group(block));
  EXPECT_EQ(t, want) << "a block is left to the block operations";
}

}  // namespace
}  // namespace ombric_sketch::model
