// Host events into the 2D sketch editor: latched modifiers, guarded positions, the selection pruned of
// gone geometry, abandoning a gesture, typed text by where it goes, dwell, the wheel, and the keys an
// open grid panel or value entry takes.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::key_event;
using testing::char_event;
using E = InputEvent;
using Named = KeyCode::Named;


TEST(EditorInputEvents, KeyCodesAndTags) {
  EXPECT_EQ(KeyCode::named(Named::Escape).code, 0x110000U);
  EXPECT_EQ(KeyCode::named(Named::Down).index(), 9);
  EXPECT_EQ(KeyCode::character(U'a').index(), 10);
  EXPECT_FALSE(KeyCode::character(U'\u00e9').as_named().has_value());
  EXPECT_EQ((InputEvent{E::Press{}}).tag(), 0);
  EXPECT_EQ((InputEvent{E::Key{}}).tag(), 8);
}

TEST(EditorInputEvents, GuardsLatchesAndPrunes) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  Editor e = editor_over(s, {Selection::entity(line), Selection::point(0), Selection::entity(999), Selection::point(77)});
  e.pointer_away = true;
  const Editor before = e;
  // A press that is not finite latches its modifiers and does nothing else.
  e.input({E::Press{{true, false, true}, {NAN, 10.0}}});
  EXPECT_TRUE(e.shift);
  EXPECT_TRUE(e.alt);
  EXPECT_TRUE(e.pointer_away);
  EXPECT_EQ(e.selection, before.selection);
  e.input({E::Move{{1.0, INFINITY}}});
  EXPECT_TRUE(e.pointer_away);
  // A finite move comes back from the leave and prunes the selection, keeping the origin.
  e.input({E::Move{{5.0, 5.0}}});
  EXPECT_FALSE(e.pointer_away);
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(line), Selection::point(0)}));
  e.input({E::Leave{}});
  EXPECT_TRUE(e.pointer_away);
  e.input({E::Scroll{NAN, {5.0, 5.0}}});
  EXPECT_EQ(e.scale, before.scale);
}

TEST(EditorInputEvents, AbandonKeepsTheTypedDimension) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  Editor e = editor_over(s);
  e.start_dimension(Constraint::Length{line, 10.0}, false, 0);
  e.input({E::Text{"12"}});
  const auto typing = e.value_edit;
  e.input({E::Abandon{}});
  EXPECT_EQ(e.value_edit, typing);
}

TEST(EditorInputEvents, TextGoesToTheGridPanelFirst) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  Editor e = editor_over(s);
  e.start_dimension(Constraint::Length{line, 10.0}, false, 0);
  e.grid_panel = true;
  e.grid_entry = GridEntry{"5", false, true};
  e.input({E::Text{"7"}});
  EXPECT_EQ(e.grid_entry->text, "7");
  EXPECT_EQ(e.value_edit->text, "10");
  // Enter closes the grid panel's entry, never the value.
  e.grid_entry.reset();
  e.input(key_event(Named::Enter));
  EXPECT_FALSE(e.grid_panel);
  ASSERT_TRUE(e.value_edit.has_value());
  e.input({E::Text{"8"}});
  EXPECT_EQ(e.value_edit->text, "8");
}

TEST(EditorInputEvents, ValueEntryKeys) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  Editor e = editor_over(s);
  e.start_dimension(Constraint::Length{line, 10.0}, false, 0);
  e.input({E::Text{"12"}});
  // Cmd+A, then 7: the whole text becomes 7.
  e.input(char_event(U'a', {false, true, false}));
  e.input(char_event(U'7'));
  EXPECT_EQ(e.value_edit->text, "7");
  e.input(char_event(U'5'));
  e.input(key_event(Named::Backspace));
  EXPECT_EQ(e.value_edit->text, "7");
  // Arrows and tabs do nothing to the entry.
  e.input(key_event(Named::Left));
  e.input(key_event(Named::Tab));
  EXPECT_EQ(e.value_edit->text, "7");
  e.input(key_event(Named::Enter));
  EXPECT_FALSE(e.value_edit.has_value());
  const auto* length = e.sketch.constraints.get(e.sketch.constraints.ids.back());
  ASSERT_NE(length, nullptr);
  EXPECT_EQ(length->as<Constraint::Length>()->value, 7.0);

  e.start_dimension(*length, true, e.sketch.constraints.ids.back());
  e.input(key_event(Named::Escape));
  EXPECT_FALSE(e.value_edit.has_value());
  EXPECT_EQ(e.status, "Dimension cancelled.");
}

TEST(EditorInputEvents, ArrowLocksOfTheLineTools) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.clicks.push_back(e.anchor(100.0, 100.0));
  e.input(key_event(Named::Left));
  EXPECT_EQ(e.axis_lock, 1);
  e.input(key_event(Named::Left));
  EXPECT_EQ(e.axis_lock, 2);
  e.input(key_event(Named::Left));
  e.input(key_event(Named::Up));
  EXPECT_EQ(e.axis_lock, 0);
}

TEST(EditorInputEvents, DwellKeepsTheLastThreePoints) {
  Sketch s;
  std::vector<std::uint64_t> points;
  for (int i = 1; i <= 4; ++i) points.push_back(s.add_point(10.0 * i, 0.0));
  Editor e = editor_over(s);
  const auto dwell = [&](std::uint64_t id) { e.input({E::Dwell{e.to_screen(*e.sketch.point(id))}}); };
  dwell(points[0]);
  dwell(points[1]);
  dwell(points[0]);
  EXPECT_EQ(e.recent_points, (std::vector<std::uint64_t>{points[1], points[0]}));
  dwell(points[2]);
  dwell(points[3]);
  EXPECT_EQ(e.recent_points, (std::vector<std::uint64_t>{points[0], points[2], points[3]}));
  // Near the origin with nothing else under the pointer: the origin, id 0.
  e.input({E::Dwell{e.to_screen({0.0, 0.0}) + Vec2{5.0, 0.0}}});
  EXPECT_EQ(e.recent_points.back(), 0U);
  // Far from everything: nothing.
  const auto kept = e.recent_points;
  e.input({E::Dwell{e.to_screen({500.0, 500.0})}});
  EXPECT_EQ(e.recent_points, kept);
}

TEST(EditorInputEvents, WheelZoomsAboutThePointerWithinLimits) {
  Editor e = Editor::new_();
  e.panels = false;
  const Vec2 at{400.0, 300.0};
  const Vec2 under = e.to_model(at);
  e.input({E::Scroll{0.0, at}});
  EXPECT_EQ(e.scale, 4.0);
  for (int i = 0; i < 200; ++i) {
    e.input({E::Scroll{30.0, at}});
    const Vec2 still = e.to_model(at);
    ASSERT_NEAR(still.x, under.x, 1e-9);
    ASSERT_NEAR(still.y, under.y, 1e-9);
  }
  EXPECT_EQ(e.scale, 80.0);
  for (int i = 0; i < 200; ++i) e.input({E::Scroll{-30.0, at}});
  EXPECT_EQ(e.scale, 0.1);
  // One step: the factor is exp(delta × 0.04), clamped to e^±1.
  e.scale = 4.0;
  e.input({E::Scroll{5.0, at}});
  EXPECT_NEAR(e.scale, 4.0 * std::exp(0.2), 1e-12);
  // A hosted editor leaves zooming to its host.
  e.hosted = true;
  e.input({E::Scroll{5.0, at}});
  EXPECT_NEAR(e.scale, 4.0 * std::exp(0.2), 1e-12);
}

}  // namespace
}  // namespace ombric_sketch::editor
