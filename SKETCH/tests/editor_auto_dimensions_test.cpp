// Automatic dimensions in the sketch editor: Fully Define on the sketch or the selection with its
// counts and the freedom left, previews that leave the sketch alone, accepting one, and chains and
// baselines that refuse to over-define; SolveSpace's solver agrees nothing is left free afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "ombric_sketch/fully_define.hpp"
#include "sketch_support.hpp"
#include "solver_fixture.hpp"

#include "support/slvs_lines.hpp"

namespace ombric_sketch::editor {
namespace {

using fully_define::DefineOptions;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::must;

const DefineOptions auto_whole{std::nullopt, true, true};

const Entity::Line& auto_line(const Sketch& s, std::uint64_t id) { return *s.entities.get(id)->as<Entity::Line>(); }

// A closed 40 × 20 rectangle from the origin, held by relations and dimensions.
Sketch auto_defined_rectangle() {
  Sketch s;
  const auto sides = s.add_rectangle({0, 0}, {40, 20}).value();
  must(s.add_constraint(Constraint::Coincident{auto_line(s, sides[0]).start, 0}));
  must(s.add_constraint(Constraint::Length{sides[0], 40.0}));
  must(s.add_constraint(Constraint::Length{sides[1], 20.0}));
  return s;
}

TEST(EditorFullyDefine, DefinedSketchAddsNothingAndKeepsTheSelection) {
  Editor e = editor_over(auto_defined_rectangle());
  ASSERT_EQ(e.report.degrees_of_freedom, 0u);
  const std::uint64_t side = e.sketch.entities.ids[0];
  e.selection = {Selection::entity(side)};
  const Sketch start = e.sketch;
  e.fully_define_with(auto_whole);
  EXPECT_EQ(e.status, "Fully Define added 0 relations and 0 dimensions.");
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(side)}));
  EXPECT_EQ(e.sketch, start);
  EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EditorFullyDefine, CountsAndTheFreedomLeft) {
  // A level line from the origin: one relation (horizontal) and one dimension (its length).
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  must(s.add_constraint(Constraint::Coincident{auto_line(s, line).start, 0}));
  Editor e = editor_over(s);
  const Sketch start = e.sketch;
  e.fully_define_with(auto_whole);
  EXPECT_EQ(e.status, "Fully Define added 1 relation and 1 dimension.");
  EXPECT_EQ(e.report.degrees_of_freedom, 0u);
  ASSERT_EQ(e.undo_stack.size(), 1u);
  EXPECT_EQ(e.undo_stack.back(), start);
  EXPECT_EQ(e.sketch.points, start.points) << "nothing moves";
  e.undo();
  EXPECT_EQ(e.sketch, start);

  // Only the line is chosen: the free circle beside it keeps its 3 degrees of freedom, and they are
  // no part of the selected geometry.
  Sketch two = s;
  const std::uint64_t circle = two.add_circle(30, 0, 4);
  Editor chosen = editor_over(two, {Selection::entity(line)});
  chosen.fully_define_with(DefineOptions{std::vector<std::uint64_t>{line}, true, true});
  EXPECT_EQ(chosen.status, "Fully Define added 1 relation and 1 dimension.");
  EXPECT_EQ(chosen.report.degrees_of_freedom, 3u);

  (void)circle;
}

TEST(EditorFullyDefine, FreedomLeftIsCountedInTheChosenGeometry) {
  // Relations only: nothing holds a free circle's place or size.
  Sketch s;
  const std::uint64_t circle = s.add_circle(30, 0, 4);
  Editor e = editor_over(s);
  e.fully_define_with(DefineOptions{std::nullopt, true, false});
  EXPECT_EQ(e.status, "Fully Define added 0 relations and 0 dimensions; 3 degrees of freedom remain in the selected "
                      "geometry.");
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(circle)}));

  // A sloped line chosen beside the circle: its 4 count, the circle's 3 do not, and only it is selected.
  const std::uint64_t line = s.add_line(0, 0, 10, 3);
  Editor chosen = editor_over(s, {Selection::entity(line)});
  ASSERT_EQ(chosen.report.degrees_of_freedom, 7u);
  chosen.fully_define_with(DefineOptions{std::vector<std::uint64_t>{line}, true, false});
  EXPECT_EQ(chosen.status,
            "Fully Define added 0 relations and 0 dimensions; 4 degrees of freedom remain in the selected geometry.");
  EXPECT_EQ(chosen.selection, (std::vector<Selection>{Selection::entity(line)}));

  // Fully defining the chosen line leaves nothing in it, whatever the circle keeps.
  Editor both = editor_over(s, {Selection::entity(line)});
  both.fully_define_with(DefineOptions{std::vector<std::uint64_t>{line}, true, true});
  EXPECT_EQ(both.report.degrees_of_freedom, 3u);
  EXPECT_TRUE(both.status.starts_with("Fully Define added ")) << both.status;
  EXPECT_EQ(both.status.find("remain"), std::string::npos) << both.status;
}

TEST(EditorFullyDefine, RefusalsChangeNothing) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const auto& l = auto_line(s, line);
  must(s.add_constraint(Constraint::Fixed{l.start, 0, 0}));
  must(s.add_constraint(Constraint::Fixed{l.end, 10, 0}));
  must(s.add_constraint(Constraint::Length{line, 20.0}));
  Editor e = editor_over(s);
  ASSERT_FALSE(e.report.solved());
  const Sketch start = e.sketch;
  e.fully_define_with(auto_whole);
  EXPECT_TRUE(e.status.starts_with("Fully Define: Solve the sketch first: ")) << e.status;
  EXPECT_EQ(e.sketch, start);
  EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EditorSuggestedDimensions, PreviewsLeaveTheSketchAlone) {
  Sketch s;
  const auto sides = s.add_rectangle({0, 0}, {40, 20}).value();
  const std::uint64_t circle = s.add_circle(60, 10, 5);
  Editor e = editor_over(s);
  const Editor before = e;
  const std::vector<view::DimensionPreview> all = e.suggested_dimensions();
  EXPECT_TRUE(e == before);
  ASSERT_FALSE(all.empty());
  // Each row measures what the geometry has, and is one that Fully Define adds.
  Sketch defined = s;
  const auto outcome = defined.fully_define(auto_whole);
  ASSERT_TRUE(outcome);
  // The outcome's dimension list also holds the points put on the origin, which are no dimensions.
  std::vector<std::uint64_t> dimensions;
  for (const std::uint64_t id : outcome->dimensions) {
    if (defined.constraints[id].is_dimension()) dimensions.push_back(id);
  }
  ASSERT_EQ(all.size(), dimensions.size());
  for (std::size_t i = 0; i < all.size(); ++i) {
    const Constraint& c = defined.constraints[dimensions[i]];
    EXPECT_EQ(all[i].constraint, c);
    EXPECT_EQ(all[i].angle, c.as<Constraint::Angle>() != nullptr);
    const double measured = s.measured_value(c).value();
    EXPECT_NEAR(all[i].value, all[i].angle ? std::abs(measured) : measured, 1e-9);
  }
  // With a selection only its geometry is dimensioned.
  e.selection = {Selection::entity(circle)};
  const Editor selected = e;
  const auto some = e.suggested_dimensions();
  EXPECT_TRUE(e == selected);
  ASSERT_FALSE(some.empty());
  EXPECT_LT(some.size(), all.size());
  for (const auto& row : some) {
    const auto refs = row.constraint.entity_refs();
    const auto points = row.constraint.point_refs();
    const auto own = s.entities[circle].points();
    const bool on_circle = std::ranges::find(refs, circle) != refs.end() ||
                           std::ranges::any_of(points, [&](std::uint64_t p) {
                             return std::ranges::find(own, p) != own.end();
                           });
    EXPECT_TRUE(on_circle);
  }
  (void)sides;
}

TEST(EditorSuggestedDimensions, SketchStaysWhenNoLabelCanBePlaced) {
  Sketch s;
  s.add_rectangle({0, 0}, {40, 20}).value();
  Editor e = editor_over(s);
  // An origin out at infinity spoils every label position.
  e.origin = {std::numeric_limits<double>::infinity(), 0};
  const Editor before = e;
  (void)e.suggested_dimensions();
  EXPECT_TRUE(e == before);
}

TEST(EditorAcceptSuggestion, AddsOnceThenAnswersAlreadySet) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  Editor e = editor_over(s);
  const Constraint length = Constraint::Length{line, 10.0};
  const auto id = e.accept_suggestion(length);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(e.sketch.constraints[*id], length);
  EXPECT_EQ(e.status, "Added " + e.sketch.default_dimension_name(*id).value() + ".");
  EXPECT_EQ(e.status, "Added Width.");
  EXPECT_EQ(e.undo_stack.size(), 1u);
  const Editor before = e;
  const auto again = e.accept_suggestion(length);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error(), "The sketch already sets this; nothing to add.");
  EXPECT_TRUE(e == before);
  // A refused add comes back as it is.
  const auto bad = e.accept_suggestion(Constraint::Length{9999, 1.0});
  ASSERT_FALSE(bad);
  Sketch probe = e.sketch;
  EXPECT_EQ(bad.error(), probe.add_constraint(Constraint::Length{9999, 1.0}).error());
  EXPECT_TRUE(e == before);
}

TEST(EditorChainDimensions, ChainsBaselinesAndRefusals) {
  Sketch s;
  const std::uint64_t a = s.add_point(0, 0);
  const std::uint64_t b = s.add_point(10, 3);
  const std::uint64_t c = s.add_point(25, 1);
  const std::uint64_t d = s.add_point(40, 7);
  Editor e = editor_over(s);
  const std::vector<std::uint64_t> picked = {c, a, d, b};
  const auto chain = e.add_chain_dimensions(picked, false);
  ASSERT_TRUE(chain) << chain.error();
  EXPECT_EQ(e.status, "Added 3 dimensions.");
  ASSERT_EQ(chain->size(), 3u);
  // Neighbours along x: a-b, b-c, c-d.
  EXPECT_EQ(e.sketch.constraints[(*chain)[0]], (Constraint{Constraint::HorizontalDistance{a, b, 10.0}}));
  EXPECT_EQ(e.sketch.constraints[(*chain)[1]], (Constraint{Constraint::HorizontalDistance{b, c, 15.0}}));
  EXPECT_EQ(e.sketch.constraints[(*chain)[2]], (Constraint{Constraint::HorizontalDistance{c, d, 15.0}}));
  EXPECT_EQ(e.undo_stack.size(), 1u);

  // The same distances again would over-define.
  const Editor chained = e;
  const auto twice = e.add_baseline_dimensions(std::vector<std::uint64_t>{a, b}, false);
  ASSERT_FALSE(twice);
  EXPECT_EQ(twice.error(), "These dimensions would over-define the sketch: it already sets those distances.");
  EXPECT_TRUE(e == chained);

  // A baseline from the first point, upright.
  const auto base = e.add_baseline_dimensions(std::vector<std::uint64_t>{a, b, c, d}, true);
  ASSERT_TRUE(base) << base.error();
  EXPECT_EQ(e.status, "Added 3 dimensions.");
  EXPECT_EQ(e.sketch.constraints[(*base)[0]], (Constraint{Constraint::VerticalDistance{a, b, 3.0}}));
  EXPECT_EQ(e.sketch.constraints[(*base)[1]], (Constraint{Constraint::VerticalDistance{a, c, 1.0}}));
  EXPECT_EQ(e.sketch.constraints[(*base)[2]], (Constraint{Constraint::VerticalDistance{a, d, 7.0}}));

  const Editor based = e;
  const auto missing = e.add_chain_dimensions(std::vector<std::uint64_t>{a, 9999}, false);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "A point to dimension is not in the sketch.");
  EXPECT_TRUE(e == based);
}

TEST(EditorChainDimensions, FixedDistancesAreNotDimensionedAgain) {
  Sketch s;
  const std::uint64_t a = s.add_point(0, 0);
  const std::uint64_t b = s.add_point(10, 3);
  must(s.add_constraint(Constraint::Fixed{a, 0, 0}));
  must(s.add_constraint(Constraint::Fixed{b, 10, 3}));
  Editor e = editor_over(s);
  const Editor before = e;
  const auto refused = e.add_chain_dimensions(std::vector<std::uint64_t>{a, b}, false);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "These dimensions would over-define the sketch: it already sets those distances.");
  EXPECT_TRUE(e == before);
}

// Random sketches of lines, some chained, some level or upright, one line sometimes selected: after
// Fully Define on the whole sketch, SolveSpace's solver finds no degree of freedom left and the status
// counts what was added.
TEST(EditorFullyDefine, ReferenceSolverFindsNothingFree) {
  std::mt19937_64 rng(102);
  std::uniform_real_distribution<double> coordinate(-20.0, 20.0);
  std::uniform_int_distribution<int> coin(0, 2);
  for (int round = 0; round < 30; ++round) {
    SCOPED_TRACE(round);
    Sketch s;
    const int count = std::uniform_int_distribution<int>(1, 4)(rng);
    Vec2 last{coordinate(rng), coordinate(rng)};
    std::uint64_t last_point = s.add_point(last.x, last.y);
    std::vector<std::uint64_t> lines;
    for (int i = 0; i < count; ++i) {
      std::uint64_t from = last_point;
      Vec2 start = last;
      if (coin(rng) == 0) {
        start = {coordinate(rng), coordinate(rng)};
        from = s.add_point(start.x, start.y);
      }
      Vec2 end{coordinate(rng), coordinate(rng)};
      if (coin(rng) == 0) {
        end.y = start.y;
      } else if (coin(rng) == 0) {
        end.x = start.x;
      }
      if (end.distance(start) < 1.0) end = start + Vec2{3.0, 2.0};
      const std::uint64_t to = s.add_point(end.x, end.y);
      lines.push_back(testing::line_on(s, from, to));
      last = end;
      last_point = to;
    }
    std::vector<Selection> picked;
    if (coin(rng) == 0) picked.push_back(Selection::entity(lines.front()));
    Editor e = editor_over(s, picked);
    const std::size_t before = e.sketch.constraints.size();
    e.fully_define_with(auto_whole);
    EXPECT_EQ(e.report.degrees_of_freedom, 0u) << e.status;
    EXPECT_TRUE(e.selection.empty() || e.selection == picked);
    const std::size_t added = e.sketch.constraints.size() - before;
    EXPECT_TRUE(e.status.starts_with("Fully Define added ")) << e.status;
    EXPECT_EQ(e.status.find("remain"), std::string::npos) << e.status;
    std::size_t r = 0, d = 0;
    ASSERT_EQ(std::sscanf(e.status.c_str(), "Fully Define added %zu relation%*[s] and %zu", &r, &d) == 2 ||
                  std::sscanf(e.status.c_str(), "Fully Define added %zu relation and %zu", &r, &d) == 2,
              true)
        << e.status;
    EXPECT_EQ(r + d, added) << e.status;
    const auto reference = sketch_testing::reference_freedom(e.sketch);
    EXPECT_EQ(reference.result, SLVS_RESULT_OKAY);
    EXPECT_EQ(reference.dof, 0);
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
