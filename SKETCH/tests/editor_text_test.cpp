// Text entities through the sketch editor: each change one checked undo step, refusals that leave the
// sketch, selection and history alone, and the text-and-line selection.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/font.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Entity;
using model::Sketch;
using testing::editor_over;

// Runs add_text, set_text and text_and_line on an editor whose sketch is already solved and whose
// history is empty. A change that succeeds must add one undo step, and one that alters nothing
// must add none. Refused calls return a message and are checked by comparing the whole editor with
// a copy made beforehand. The last test sets selections directly and asks which text and line they
// pair up.
const std::string text_invalid = "Text needs a finite angle, positive height and closed contours";

const font::Font& text_font() { return font::fallback(); }

TEST(EditorText, AddAndChangeAreUndoSteps) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 30, 0);
  Editor e = editor_over(s, {Selection::entity(line)});
  e.status = "kept";
  // Copied after editor_over has solved the sketch, so it equals what the first undo step must
  // hold.
  const Sketch start = e.sketch;
  const auto id = e.add_text("Hi", "Inter", text_font(), 5, 5, 0.0, 4.0);
  ASSERT_TRUE(id) << id.error();
  // This pointer leads into the sketch and is read before set_text changes it; the later checks
  // look the entity up again.
  const auto* text = e.sketch.entities.get(*id)->as<Entity::Text>();
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text->text, "Hi");
  EXPECT_EQ(e.selection, (std::vector<Selection>{Selection::entity(*id)}));
  EXPECT_EQ(e.status, "kept") << "the host words its own confirmation";
  ASSERT_EQ(e.undo_stack.size(), 1u);
  EXPECT_EQ(e.undo_stack.back(), start);

  ASSERT_TRUE(e.set_text(*id, "Hello", "Inter", text_font(), 6.0));
  EXPECT_EQ(e.sketch.entities.get(*id)->as<Entity::Text>()->text, "Hello");
  EXPECT_EQ(e.sketch.entities.get(*id)->as<Entity::Text>()->height, 6.0);
  EXPECT_EQ(e.undo_stack.size(), 2u);
  // The very same content and font again: nothing to record.
  ASSERT_TRUE(e.set_text(*id, "Hello", "Inter", text_font(), 6.0));
  EXPECT_EQ(e.undo_stack.size(), 2u);
  // The repeated call added no step, so a single undo takes "Hello" back to "Hi"; with an extra
  // entry it would stop at "Hello".
  e.undo();
  EXPECT_EQ(e.sketch.entities.get(*id)->as<Entity::Text>()->text, "Hi");
}

TEST(EditorText, RefusalsChangeNothing) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 30, 0);
  Editor e = editor_over(s, {Selection::entity(line)});
  const auto id = e.add_text("Hi", "Inter", text_font(), 5, 5, 0.0, 4.0);
  ASSERT_TRUE(id);
  // add_text has just selected the text, so the line is selected again: a refused call that moved
  // the selection to a text would then differ from the copy.
  e.selection = {Selection::entity(line)};
  const Editor before = e;
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  struct TextAddRow {
    const char* what;
    double angle;
    double height;
  };
  // 1e-9 is positive and still refused, so the height limit lies above plain zero.
  const std::vector<TextAddRow> adds = {
      {"zero height", 0.0, 0.0},         {"height 1e-9", 0.0, 1e-9},  {"negative height", 0.0, -2.0},
      {"infinite height", 0.0, inf},     {"infinite angle", inf, 4.0}, {"NaN angle", nan, 4.0},
  };
  for (const TextAddRow& row : adds) {
    const auto refused = e.add_text("Hi", "Inter", text_font(), 0, 0, row.angle, row.height);
    ASSERT_FALSE(refused) << row.what;
    EXPECT_EQ(refused.error(), text_invalid) << row.what;
    EXPECT_TRUE(e == before) << row.what;
  }
  for (const double height : {0.0, 1e-9}) {
    // "Hey" differs from the stored "Hi", so a call that wrote the text before checking the height
    // would show up in the comparison.
    const auto refused = e.set_text(*id, "Hey", "Inter", text_font(), height);
    ASSERT_FALSE(refused) << height;
    EXPECT_EQ(refused.error(), text_invalid);
    EXPECT_TRUE(e == before);
  }
  const auto not_text = e.set_text(line, "Hey", "Inter", text_font(), 3.0);
  ASSERT_FALSE(not_text);
  EXPECT_EQ(not_text.error(), "Not a text entity");
  EXPECT_TRUE(e == before);
  // The font data is the same as before and just the name differs, which is enough for a refusal.
  const auto other_font = e.set_text(*id, "Hey", "Other", text_font(), 3.0);
  ASSERT_FALSE(other_font);
  EXPECT_TRUE(other_font.error().starts_with("Text uses font ")) << other_font.error();
  EXPECT_TRUE(e == before);
}

TEST(EditorText, TextAndLineSelection) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 30, 0);
  const std::uint64_t circle = s.add_circle(50, 0, 3);
  const std::uint64_t other = s.add_line(0, 10, 30, 10);
  Editor e = editor_over(s);
  const std::uint64_t text = e.add_text("Hi", "Inter", text_font(), 5, 5, 0.0, 4.0).value();
  const std::uint64_t anchor = e.sketch.entities.get(text)->as<Entity::Text>()->anchor;

  using TextPair = std::optional<std::pair<std::uint64_t, std::uint64_t>>;
  struct TextLineRow {
    const char* what;
    std::vector<Selection> selected;
    TextPair want;
  };
  // The pair comes back text first, whichever was picked first. It needs one text and one line: a
  // third entity cancels it, a selected point does not.
  const std::vector<TextLineRow> rows = {
      {"text then line", {Selection::entity(text), Selection::entity(line)}, std::pair{text, line}},
      {"line then text", {Selection::entity(line), Selection::entity(text)}, std::pair{text, line}},
      {"with a point too", {Selection::point(anchor), Selection::entity(line), Selection::entity(text)},
       std::pair{text, line}},
      {"text and circle", {Selection::entity(text), Selection::entity(circle)}, std::nullopt},
      {"two lines", {Selection::entity(line), Selection::entity(other)}, std::nullopt},
      {"three entities", {Selection::entity(text), Selection::entity(line), Selection::entity(other)}, std::nullopt},
      {"text alone", {Selection::entity(text)}, std::nullopt},
  };
  for (const TextLineRow& row : rows) {
    // This also replaces the selection that add_text left behind.
    e.selection = row.selected;
    EXPECT_EQ(e.text_and_line(), row.want) << row.what;
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
