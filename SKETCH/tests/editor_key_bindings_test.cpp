// Keys past the entries in the 2D sketch editor: typed draw values of the drawing tools, then the
// editor's bindings (Escape, Enter, deletion, shortcuts and the group count keys).
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/shapes.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::key_event;
using testing::char_event;
using BindEvent = InputEvent;
using Named = KeyCode::Named;

// Modifiers lists shift, command, alt in that order, so this is command alone.
constexpr Modifiers BIND_CMD{false, true, false};

// Each row runs on its own new editor: setup prepares it, the keys go through input() one after
// another, and check reads the result. Rows share no state, so their order is free.
TEST(EditorKeyBindings, KeyTable) {
  struct KeyCase {
    std::string name;
    // Takes the editor by reference because several rows assign a whole new one; such an
    // assignment must come first in a setup, as it discards whatever was set before it.
    std::function<void(Editor&)> setup;
    std::vector<InputEvent> keys;
    std::function<void(const Editor&)> check;
  };
  const auto one_line = [] {
    Sketch s;
    s.add_line(10, 10, 30, 10);
    return s;
  };
  const std::vector<KeyCase> cases = {
      {"Enter with the grid panel over a value closes the panel only",
       [&](Editor& e) {
         e = editor_over(one_line());
         const std::uint64_t line = e.sketch.entities.ids.front();
         // The false flag and id 0 start a new dimension rather than editing a stored one. Nothing
         // enters the sketch until the value is accepted, which is why the check can expect no
         // constraints.
         e.start_dimension(Constraint::Length{line, 20.0}, false, 0);
         e.grid_panel = true;
       },
       {key_event(Named::Enter)},
       [](const Editor& e) {
         EXPECT_FALSE(e.grid_panel);
         EXPECT_TRUE(e.value_edit);
         EXPECT_TRUE(e.sketch.constraints.empty());
       }},
      {"Backspace in the value removes whole characters",
       [&](Editor& e) {
         e = editor_over(one_line());
         e.start_dimension(Constraint::Length{e.sketch.entities.ids.front(), 20.0}, false, 0);
         // The insertion replaces the prefilled 20. In UTF-8 the multiplication sign takes two
         // bytes and the minus sign three, so the text is seven bytes but four characters. Two
         // Backspaces drop the minus and the 2; removing single bytes would leave a broken minus
         // sign.
         e.insert_dimension_text("3\u00d72\u2212");
       },
       {key_event(Named::Backspace), key_event(Named::Backspace)},
       [](const Editor& e) { EXPECT_EQ(e.value_edit->text, "3\u00d7"); }},
      {"Delete in the grid spacing removes the degree sign whole",
       [](Editor& e) {
         e.grid_panel = true;
         // Delete works from the end here, just like Backspace. The last flag is false so that the
         // 2 stays; where it is true, typed text replaces the whole entry.
         e.grid_entry = GridEntry{"2\u00b0", false, false};
       },
       {key_event(Named::Delete)},
       [](const Editor& e) { EXPECT_EQ(e.grid_entry->text, "2"); }},
      {"Backspace in the draw text removes its last character",
       [](Editor& e) {
         e.set_tool(Tool::Point);
         e.draw_entry.text = "12\u2212";
       },
       {key_event(Named::Backspace), key_event(Named::Backspace)},
       [](const Editor& e) { EXPECT_EQ(e.draw_entry.text, "1"); }},
      {"Backspace with no draw text deletes the selection",
       [&](Editor& e) {
         // The id comes from a second one_line() sketch. That works because both are built by the
         // same calls and so number their line alike.
         e = editor_over(one_line(), {Selection::entity(one_line().entities.ids.front())});
         // The tool change keeps the selection. With the draw text empty, Backspace passes the
         // draw entry by and reaches the deletion binding.
         e.set_tool(Tool::Point);
       },
       {key_event(Named::Backspace)},
       [](const Editor& e) { EXPECT_TRUE(e.sketch.entities.empty()); }},
      {"Escape clears the typed draw values first",
       [](Editor& e) {
         e.set_tool(Tool::Point);
         e.draw_entry.text = "4";
         e.draw_entry.typed = {3.0, std::nullopt};
         e.draw_entry.field = 1;
       },
       {key_event(Named::Escape)},
       [](const Editor& e) {
         EXPECT_EQ(e.tool, Tool::Point);
         EXPECT_TRUE(e.draw_entry.text.empty());
         // The slots are emptied, not removed: the Point tool still has two values to type, both
         // unset.
         EXPECT_EQ(e.draw_entry.typed, (std::vector<std::optional<double>>{std::nullopt, std::nullopt}));
         EXPECT_EQ(e.draw_entry.field, 0U);
       }},
      {"Escape with nothing typed cancels the tool",
       [](Editor& e) { e.set_tool(Tool::Point); },
       {key_event(Named::Escape)},
       [](const Editor& e) { EXPECT_EQ(e.tool, Tool::Select); }},
      {"Tab locks the typed value and moves on; BackTab comes back",
       [](Editor& e) { e.set_tool(Tool::Point); },
       {char_event(U'5'), key_event(Named::Tab), key_event(Named::BackTab)},
       [](const Editor& e) {
         // Guards the index below. Tab turned the text "5" into the locked number 5.0 in slot 0,
         // and BackTab moved the field back from 1 to 0 without unlocking it.
         ASSERT_GE(e.draw_entry.typed.size(), 1U);
         EXPECT_EQ(e.draw_entry.typed[0], std::optional<double>(5.0));
         EXPECT_EQ(e.draw_entry.field, 0U);
       }},
      {"a letter the draw input refuses is a shortcut",
       [](Editor& e) { e.set_tool(Tool::Point); },
       {char_event(U'l')},
       [](const Editor& e) { EXPECT_EQ(e.tool, Tool::Line); }},
      {"Delete removes the selection",
       [&](Editor& e) { e = editor_over(one_line(), {Selection::entity(one_line().entities.ids.front())}); },
       {key_event(Named::Delete)},
       [](const Editor& e) { EXPECT_TRUE(e.sketch.entities.empty()); }},
      {"Cmd+Z undoes",
       [&](Editor& e) {
         e.load_demo();
         // Loading the demo is a single undo step, so one Cmd+Z must bring back the empty sketch.
         ASSERT_EQ(e.undo_stack.size(), 1U);
       },
       {char_event(U'z', BIND_CMD)},
       [](const Editor& e) {
         EXPECT_TRUE(e.undo_stack.empty());
         EXPECT_TRUE(e.sketch.entities.empty());
       }},
      {"host keys leave characters to the host",
       [](Editor& e) { e.host_keys = true; },
       {char_event(U'l'), char_event(U'z', BIND_CMD)},
       [](const Editor& e) { EXPECT_EQ(e.tool, Tool::Select); }},
  };
  for (const KeyCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e = Editor::new_();
    c.setup(e);
    for (const InputEvent& k : c.keys) e.input(k);
    c.check(e);
  }
}

TEST(EditorKeyBindings, EscapeDropsAPendingPress) {
  Sketch s;
  const std::uint64_t line = s.add_line(10, 10, 30, 10);
  Editor e = editor_over(s, {Selection::entity(line)});
  // Input positions are in screen space, hence to_screen. The point (60, 60) lies well off the
  // line, so a completed click there would not pick it again.
  e.input({BindEvent::Press{{}, e.to_screen({60, 60})}});
  ASSERT_TRUE(e.press);
  // Escape is spent on the press alone; the selection outlives it, and the later Release finds
  // nothing to finish.
  e.input(key_event(Named::Escape));
  EXPECT_FALSE(e.press);
  e.input({BindEvent::Release{}});
  EXPECT_EQ(e.selection, std::vector<Selection>{Selection::entity(line)});  // no click, no box
  e.set_tool(Tool::Line);
  // With no press pending and nothing typed, the same key now leaves the tool.
  e.input(key_event(Named::Escape));
  EXPECT_EQ(e.tool, Tool::Select);
}

// '+' and '-' step a polygon's sides and a pattern's instances; counts as the group holds them.
TEST(EditorKeyBindings, GroupCountKeys) {
  Sketch s;
  const auto polygon = s.add_polygon({0, 0}, 20, 4, false, 0);
  ASSERT_TRUE(polygon);
  // Any one side is enough to select by, since the count keys act on the group the selected entity
  // belongs to.
  const std::uint64_t side = s.entities.ids.back();
  Editor e = editor_over(s, {Selection::entity(side)});
  ASSERT_TRUE(e.selected_group());
  e.input(char_event(U'-'));
  EXPECT_EQ(e.status, "Group count 3. + / - change it again.");
  // '=' counts up just as '+' does, so the count runs 4, 3, 4, 5. Each step also needs the
  // selection to still lead to the group after the previous change.
  e.input(char_event(U'='));
  EXPECT_EQ(e.status, "Group count 4. + / - change it again.");
  e.input(char_event(U'+'));
  EXPECT_EQ(e.status, "Group count 5. + / - change it again.");

  // A linear pattern of five instances of one line: four copies over one source.
  Sketch p;
  const std::uint64_t source = p.add_line(0, 0, 0, 10);
  const std::vector<std::uint64_t> sources{source};
  ASSERT_TRUE(p.linear_pattern(sources, 5, 20, 0));
  const std::uint64_t gid = *p.group_of(p.entities.ids.back());
  // The group's members are the copies only, without the source. The count shown is 4 + 1 = 5
  // instances, so '-' reports 4; counting members alone would give 3.
  ASSERT_EQ(p.groups.get(gid)->members.size(), 4U);
  Editor q = editor_over(p, {Selection::entity(p.groups.get(gid)->members.back())});
  q.input(char_event(U'-'));
  EXPECT_EQ(q.status, "Group count 4. + / - change it again.");

  // Outside Select, or in a group without a count, the keys do nothing.
  Sketch r;
  ASSERT_TRUE(r.add_rectangle({0, 0}, {10, 5}));
  Editor rect = editor_over(r, {Selection::entity(r.entities.ids.front())});
  const std::string before = rect.status;
  // The status could stay the same while geometry changed, so the whole sketch is compared too.
  const Sketch unchanged = rect.sketch;
  rect.input(char_event(U'+'));
  EXPECT_EQ(rect.status, before);
  EXPECT_EQ(rect.sketch, unchanged);
  // The pattern does have a count, so only the tool can stop the key here. The status must still
  // be the Line tool's hint, not a group count.
  q.set_tool(Tool::Line);
  q.input(char_event(U'-'));
  EXPECT_EQ(q.status, q.hint());
}

}  // namespace
}  // namespace ombric_sketch::editor
