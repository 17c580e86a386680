// Chain and baseline dimensions over picked points: spans, their order, and all-or-none adding.
#include <gtest/gtest.h>

#include <vector>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::model {
namespace {

using Ids = std::vector<std::uint64_t>;

TEST(ChainDimensions, NeighboursAlongTheAxis) {
  Sketch s;
  const auto p30 = s.add_point(30, 1), p10 = s.add_point(10, 2), p20 = s.add_point(20, 3);
  const auto added = s.add_chain_dimensions(Ids{p30, p10, p20}, false);
  ASSERT_TRUE(added) << added.error();
  ASSERT_EQ(added->size(), 2u);
  EXPECT_EQ(s.constraints[(*added)[0]], Constraint(Constraint::HorizontalDistance{p10, p20, 10}));
  EXPECT_EQ(s.constraints[(*added)[1]], Constraint(Constraint::HorizontalDistance{p20, p30, 10}));
  EXPECT_LT((*added)[0], (*added)[1]);

  // Vertically, through the origin, with equal heights kept in the given order and their zero span dropped.
  Sketch t;
  const auto a = t.add_point(5, 4), b = t.add_point(9, -2), c = t.add_point(1, 4);
  const auto up = t.add_chain_dimensions(Ids{a, 0, c, b}, true);
  ASSERT_TRUE(up) << up.error();
  ASSERT_EQ(up->size(), 2u);
  EXPECT_EQ(t.constraints[(*up)[0]], Constraint(Constraint::VerticalDistance{b, 0, 2}));
  EXPECT_EQ(t.constraints[(*up)[1]], Constraint(Constraint::VerticalDistance{0, a, 4}));
}

TEST(ChainDimensions, Refusals) {
  Sketch s;
  const auto p = s.add_point(3, 0), q = s.add_point(3, 8), r = s.add_point(3 + 1e-7, 9);
  const auto along_x = "These points lie level, so there is no distance between them along X to dimension.";
  const auto along_y = "These points lie level, so there is no distance between them along Y to dimension.";
  struct Case {
    const char* name;
    Ids points;
    bool vertical;
    const char* sentence;
  };
  const Case cases[] = {
      {"no points", {}, false, along_x},
      {"one point", {p}, true, along_y},
      {"points that share x", {p, q, r}, false, along_x},
      {"a point that is not in the sketch", {p, q, 999}, true, "A point to dimension is not in the sketch."},
      {"an entity id", {p, s.add_line(0, 0, 1, 1)}, false, "A point to dimension is not in the sketch."},
  };
  for (const Case& c : cases) {
    const Sketch before = s;
    const auto added = s.add_chain_dimensions(c.points, c.vertical);
    ASSERT_FALSE(added) << c.name;
    EXPECT_EQ(added.error(), c.sentence) << c.name;
    EXPECT_EQ(s, before) << c.name;
  }
}

TEST(BaselineDimensions, EveryPointFromTheBase) {
  Sketch s;
  const auto up = s.add_point(1, 5), down = s.add_point(2, -5), close = s.add_point(3, 1e-7);
  const auto added = s.add_baseline_dimensions(0, Ids{up, 0, down, close}, true);
  ASSERT_TRUE(added) << added.error();
  ASSERT_EQ(added->size(), 2u) << "the base itself and a point level with it are skipped";
  EXPECT_EQ(s.constraints[(*added)[0]], Constraint(Constraint::VerticalDistance{0, up, 5}));
  EXPECT_EQ(s.constraints[(*added)[1]], Constraint(Constraint::VerticalDistance{0, down, 5}));

  const auto above = s.add_point(1 + 1e-7, 30);
  const Sketch before = s;
  EXPECT_EQ(s.add_baseline_dimensions(up, Ids{up, above}, false).error(),
            "These points lie level, so there is no distance between them along X to dimension.");
  EXPECT_EQ(s.add_baseline_dimensions(999, Ids{up}, false).error(), "A point to dimension is not in the sketch.");
  EXPECT_EQ(s.add_baseline_dimensions(up, Ids{999}, false).error(), "A point to dimension is not in the sketch.");
  EXPECT_EQ(s, before);
}

TEST(Spans, AllOrNone) {
  Sketch s;
  const auto p = s.add_point(0, 0), q = s.add_point(4, 0);
  const Sketch before = s;
  const auto refused = s.add_spans(std::vector<Span>{{p, q, 4}, {q, 999, 2}}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "Constraint references missing geometry");
  EXPECT_EQ(s, before) << "the first span is not kept";

  const auto added = s.add_spans(std::vector<Span>{{p, q, 1e-6}, {p, q, 4}}, false);
  ASSERT_TRUE(added) << added.error();
  EXPECT_EQ(*added, Ids{s.constraints.ids.back()});
}

}  // namespace
}  // namespace ombric_sketch::model
