// Lines placed with the Line tool: alignment guides kept as relations where they hold, the records of
// what was kept, the recent points feeding the guides, and chains of segments.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

const std::string CHAIN_PROMPT =
    "Click the next point · double-click, Esc or right-click > End Chain to finish · click the first point to close "
    "the loop.";

Anchor chain_free(double x, double y) { return Anchor{Anchor::Free{}, {x, y}}; }
Anchor chain_aligned(Vec2 at, std::optional<Vec2> horizontal, std::optional<Vec2> vertical) {
  return Anchor{Anchor::Aligned{horizontal, vertical}, at};
}

// The newest line's (start, end).
std::pair<std::uint64_t, std::uint64_t> chain_last_line(const Sketch& s) {
  const auto* l = s.entities.values.back().as<Entity::Line>();
  EXPECT_NE(l, nullptr);
  return l == nullptr ? std::pair<std::uint64_t, std::uint64_t>{} : std::pair{l->start, l->end};
}

bool chain_holds(const Sketch& s, const Constraint& c) {
  return std::ranges::find(s.constraints.values, c) != s.constraints.values.end();
}

TEST(EditorLineRelations, OwnStartAlignmentMakesTheLineHorizontal) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.place(chain_free(10, 10));
  e.place(chain_aligned({30, 10}, Vec2{10, 10}, std::nullopt));
  ASSERT_EQ(e.sketch.entities.size(), 1U);
  const std::uint64_t line = e.sketch.entities.ids.front();
  ASSERT_EQ(e.auto_relations.size(), 1U);
  const AutoRelation& kept = e.auto_relations.front();
  ASSERT_TRUE(kept.constraint);
  EXPECT_EQ(e.sketch.constraints[*kept.constraint], Constraint(Constraint::Horizontal{line}));
  EXPECT_EQ(kept.relation, 1);
  EXPECT_FALSE(kept.refused);
  EXPECT_EQ(kept.revision, e.revision) << "stamped with the placement's undo step";
  EXPECT_EQ(e.sketch.constraints.size(), 1U) << "no horizontal_points besides";

  // The vertical guide of the start: vertical, family 2.
  e.end_chain();
  e.place(chain_free(50, 10));
  e.place(chain_aligned({50, 40}, std::nullopt, Vec2{50, 10}));
  ASSERT_EQ(e.auto_relations.size(), 1U);
  EXPECT_EQ(e.sketch.constraints[*e.auto_relations[0].constraint],
            Constraint(Constraint::Vertical{e.sketch.entities.ids.back()}));
  EXPECT_EQ(e.auto_relations[0].relation, 2);
}

TEST(EditorLineRelations, RecentPointsAndTheOrigin) {
  Sketch s;
  const std::uint64_t q = s.add_point(0, 30);
  const std::uint64_t gone = 777;  // not in the sketch: passed over
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Line);
  e.recent_points = {gone, q};
  // Start level with q, end level with the origin (never among the recent points).
  e.place(chain_aligned({20, 30}, Vec2{0, 30}, std::nullopt));
  e.place(chain_aligned({40, 0}, Vec2{0, 0}, std::nullopt));
  const auto [start, end] = chain_last_line(e.sketch);
  std::vector<Constraint> added;
  for (const AutoRelation& r : e.auto_relations) {
    ASSERT_TRUE(r.constraint);
    EXPECT_EQ(r.relation, 1);
    added.push_back(e.sketch.constraints[*r.constraint]);
  }
  EXPECT_EQ(added, (std::vector<Constraint>{Constraint::HorizontalPoints{start, q}, Constraint::HorizontalPoints{end, 0}}));
}

TEST(EditorLineRelations, RepeatsAndConflictsAreLeftOut) {
  // Q and R fixed; the start takes both coordinates of Q and the end is aligned with its own start and
  // with R's x. With a typed length of 20 the last guide only repeats what is held; with 25 it conflicts.
  for (const double length : {20.0, 25.0}) {
    Sketch s;
    const std::uint64_t q = s.add_point(10, 10);
    const std::uint64_t r = s.add_point(30, -5);
    (void)testing::must(s.add_constraint(Constraint::Fixed{q, 10, 10}));
    (void)testing::must(s.add_constraint(Constraint::Fixed{r, 30, -5}));
    Editor e = testing::editor_over(s);
    e.set_tool(Tool::Line);
    e.recent_points = {q, r};
    e.place(chain_aligned({10, 10}, Vec2{10, 10}, Vec2{10, 10}));
    e.draw_entry.typed = {length, std::nullopt};
    e.place(chain_aligned({30, 10}, Vec2{10, 10}, Vec2{30, -5}));
    SCOPED_TRACE(length);
    ASSERT_EQ(e.status, CHAIN_PROMPT);
    const auto [start, end] = chain_last_line(e.sketch);
    const std::uint64_t line = e.sketch.entities.ids.back();
    std::vector<std::optional<Constraint>> got;
    for (const AutoRelation& a : e.auto_relations) {
      EXPECT_EQ(a.refused, !a.constraint.has_value());
      got.push_back(a.constraint ? std::optional<Constraint>(e.sketch.constraints[*a.constraint]) : std::nullopt);
    }
    std::vector<std::optional<Constraint>> want = {Constraint::HorizontalPoints{start, q},
                                                   Constraint::VerticalPoints{start, q}, Constraint::Horizontal{line}};
    if (length == 25.0) want.push_back(std::nullopt);
    EXPECT_EQ(got, want);
    if (length == 25.0) {
      EXPECT_EQ(e.auto_relations.back().relation, 2);
    }
    EXPECT_FALSE(chain_holds(e.sketch, Constraint::VerticalPoints{end, r})) << "left out either way";
    EXPECT_NEAR(*e.sketch.measure(line), length, 1e-7);
  }
}

TEST(EditorLineRelations, OtherShapesClearTheRecords) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.place(chain_free(10, 10));
  e.place(chain_aligned({30, 10}, Vec2{10, 10}, std::nullopt));
  ASSERT_EQ(e.auto_relations.size(), 1U);
  const std::vector<AutoRelation> kept = e.auto_relations;
  // A composite shape leaves them; a circle replaces them with nothing.
  e.set_tool(Tool::Rectangle);
  e.place(chain_free(50, 50));
  e.place(chain_free(60, 60));
  EXPECT_EQ(e.auto_relations, kept);
  e.set_tool(Tool::Circle);
  e.place(chain_free(80, 80));
  e.place(chain_free(85, 80));
  EXPECT_TRUE(e.auto_relations.empty());
}

TEST(EditorLineChain, ClosesOnItsFirstPoint) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.axis_lock = 1;
  e.place(chain_free(10, 10));
  e.place(chain_free(40, 10));
  EXPECT_EQ(e.axis_lock, 2);
  const std::uint64_t first = chain_last_line(e.sketch).first;
  const std::vector<Vec2> corners = {{40, 30}, {10, 30}};
  for (const Vec2 c : corners) {
    EXPECT_EQ(e.status, CHAIN_PROMPT);
    ASSERT_EQ(e.clicks.size(), 1U);
    const std::uint64_t last = chain_last_line(e.sketch).second;
    EXPECT_EQ(e.clicks[0], (Anchor{Anchor::Point{last}, *e.sketch.point(last)})) << "the next segment starts there";
    e.place(chain_free(c.x, c.y));
  }
  ASSERT_TRUE(e.chain);
  EXPECT_EQ(e.chain->first, first);
  EXPECT_EQ(e.chain->segments, 3U);
  e.place(Anchor{Anchor::Point{first}, {10, 10}});
  EXPECT_EQ(e.status, "Closed loop; chain ended. Click to start a new line.");
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_FALSE(e.chain);
  EXPECT_EQ(e.sketch.entities.size(), 4U);
  EXPECT_EQ(e.undo_stack.size(), 4U) << "one undo step per segment";
  // Every corner is held: each segment's start on the last end, the loop's end on its first point.
  std::size_t coincident = 0;
  for (const Constraint& c : e.sketch.constraints.values) coincident += c.as<Constraint::Coincident>() != nullptr ? 1 : 0;
  EXPECT_EQ(coincident, 4U);
  // The loop is closed: every point sits where a point of the next segment does.
  EXPECT_TRUE(e.sketch.open_ends().empty());
}

TEST(EditorLineChain, SecondSegmentClosesThroughACoincidence) {
  // The chain's first point was snapped onto x; ending on x closes it after one segment.
  Sketch s;
  const std::uint64_t x = s.add_point(10, 10);
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Line);
  e.place(Anchor{Anchor::Point{x}, {10, 10}});
  e.place(chain_free(40, 10));
  ASSERT_EQ(e.chain->segments, 1U);
  e.place(Anchor{Anchor::Point{x}, {10, 10}});
  EXPECT_EQ(e.status, "Closed loop; chain ended. Click to start a new line.");
  EXPECT_FALSE(e.chain);
  EXPECT_TRUE(e.clicks.empty());
}

TEST(EditorLineChain, EndingTheChain) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.place(chain_free(10, 10));
  e.place(chain_free(40, 10));
  const Editor chained = e;
  // A second click on the chain's end is a zero-size line: the chain ends, nothing is added.
  e.place(e.clicks.front());
  EXPECT_EQ(e.status, "Chain ended. Click to start a new line.");
  EXPECT_FALSE(e.chain);
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_EQ(e.sketch, chained.sketch);
  EXPECT_EQ(e.undo_stack, chained.undo_stack);

  Editor ended = chained;
  ended.end_chain();
  EXPECT_EQ(ended.status, "Chain ended. Click to start a new line.");
  EXPECT_FALSE(ended.chain);
  EXPECT_TRUE(ended.clicks.empty());
  EXPECT_EQ(ended.sketch, chained.sketch);
}

TEST(EditorLineChain, ASegmentTheSolverRefusesEndsTheChain) {
  // Both ends on fixed points 10 mm apart and a typed length of 20.
  Sketch s;
  const std::uint64_t a = s.add_point(10, 10);
  const std::uint64_t b = s.add_point(20, 10);
  (void)testing::must(s.add_constraint(Constraint::Fixed{a, 10, 10}));
  (void)testing::must(s.add_constraint(Constraint::Fixed{b, 20, 10}));
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Line);
  e.place(chain_free(0, 30));
  e.place(Anchor{Anchor::Point{a}, {10, 10}});
  ASSERT_TRUE(e.chain);
  const Editor chained = e;
  e.draw_entry.typed = {20.0, std::nullopt};
  e.place(Anchor{Anchor::Point{b}, {20, 10}});
  EXPECT_EQ(e.sketch, chained.sketch);
  EXPECT_EQ(e.undo_stack, chained.undo_stack);
  EXPECT_EQ(e.recent_points, chained.recent_points);
  EXPECT_FALSE(e.chain);
  EXPECT_TRUE(e.clicks.empty());
  EXPECT_NE(e.status, CHAIN_PROMPT);
}

TEST(EditorLineChain, RecentPointsKeepTheNewestThree) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  std::vector<std::uint64_t> placed;
  const std::vector<Vec2> at = {{10, 10}, {40, 10}, {40, 30}, {10, 35}};
  e.place(chain_free(at[0].x, at[0].y));
  for (std::size_t k = 1; k < at.size(); ++k) {
    e.place(chain_free(at[k].x, at[k].y));
    const auto [start, end] = chain_last_line(e.sketch);
    placed.push_back(start);
    placed.push_back(end);
    const std::size_t keep = std::min<std::size_t>(placed.size(), 3);
    EXPECT_EQ(e.recent_points, std::vector<std::uint64_t>(placed.end() - static_cast<std::ptrdiff_t>(keep), placed.end()));
  }
  // The guides run through them: the last point of each of the last lines.
  EXPECT_EQ(e.alignment_references().size(), 4U);
}

}  // namespace
}  // namespace ombric_sketch::editor
