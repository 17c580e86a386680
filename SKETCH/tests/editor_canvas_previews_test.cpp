// The canvas's tool previews and cues: trim labels, corners, stretch, offset, snap cues, the typed-value
// label and reference pictures; none of them changes the editor.
#include <gtest/gtest.h>

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// Collects the strings in paint order; OffsetLabel prints them on failure, so a wrong label shows
// what was painted instead.
std::vector<std::string> preview_texts(const std::vector<Paint>& paints) {
  std::vector<std::string> out;
  for (const Paint& p : paints)
    if (const auto* t = p.as<Paint::Text>()) out.push_back(t->text);
  return out;
}

// Strokes of the preview width in the colour: what a tool's result is painted with.
std::size_t preview_strokes(const std::vector<Paint>& paints, const Colour& colour) {
  std::size_t n = 0;
  // The conditional binds loosest, so a line counts when both tests hold. The width matters
  // because the default palette gives the preview, selected, dimension and snap slots the same
  // colour, and a selected curve is 2.5 wide.
  for (const Paint& p : paints)
    if (const auto* l = p.as<Paint::Line>()) n += l->colour == colour && l->width == 1.5 ? 1 : 0;
  return n;
}

// Ignores the width. A dashed shape is painted as a separate line for each dash, so callers can
// tell dashed from solid by the count.
std::size_t preview_count(const std::vector<Paint>& paints, const Colour& colour) {
  std::size_t n = 0;
  for (const Paint& p : paints) {
    if (const auto* l = p.as<Paint::Line>()) n += l->colour == colour ? 1 : 0;
    if (const auto* c = p.as<Paint::Circle>()) n += c->colour == colour ? 1 : 0;
  }
  return n;
}

// The whole text must match. Without a position the place does not matter; with one it is compared
// by == without tolerance, so callers derive it from the pointer or to_screen rather than typing
// pixels.
bool preview_has_text(const std::vector<Paint>& paints, const std::string& text, std::optional<Vec2> at = {}) {
  for (const Paint& p : paints) {
    const auto* t = p.as<Paint::Text>();
    if (t != nullptr && t->text == text && (!at || t->pos == *at)) return true;
  }
  return false;
}

// The crossing lines at x = 20 and x = 40 bound the piece under the pointer at x = 30, so this
// trim has a middle to cut and an end to keep on both sides.
TEST(EditorCanvasPreview, TrimLabelAndCurves) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 60, 0);
  (void)s.add_line(20, -10, 20, 10);
  (void)s.add_line(40, -10, 40, 10);
  (void)testing::must(s.add_constraint(Constraint::Length{line, 60}));
  (void)testing::must(s.add_constraint(Constraint::Horizontal{line}));
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Trim);
  e.badges = BadgeMode::Off;
  e.pointer = e.to_screen({30, 0});
  // The trim runs on a copy: the number in the expected label comes from the real operation, while
  // e.sketch stays uncut for the painting below.
  Sketch copy = e.sketch;
  const auto trimmed = Editor::trim_or_extend(Tool::Trim, copy, line, {30, 0});
  ASSERT_TRUE(trimmed);
  const Editor before = e;
  const std::vector<Paint> paints = testing::painted(e);
  EXPECT_EQ(e, before);
  EXPECT_TRUE(preview_has_text(paints, fmt::format("Click to trim · {} constraints removed", trimmed->removed.size()),
                               e.pointer + Vec2{12, 12}));
  // Both colours must turn up at width 2.5. The crossing lines, painted at their ordinary width,
  // are passed over.
  bool removal = false, result = false;
  for (const Paint& p : paints) {
    const auto* l = p.as<Paint::Line>();
    if (l == nullptr || l->width != 2.5) continue;
    removal = removal || l->colour == e.style.removal_colour;
    result = result || l->colour == e.style.preview_colour;
  }
  EXPECT_TRUE(removal);
  EXPECT_TRUE(result);
}

TEST(EditorCanvasPreview, CornersOnlyNearACorner) {
  Sketch s;
  const std::uint64_t corner = s.add_point(0, 0);
  (void)testing::add(s, Entity::Line{corner, s.add_point(40, 0)});
  (void)testing::add(s, Entity::Line{corner, s.add_point(0, 40)});
  Editor e = testing::editor_over(s);
  e.set_tool(Tool::Fillet);
  e.badges = BadgeMode::Off;
  // The offset (3, -2) lies about 3.6 px from the corner, within the 9 px reach; the (9.5, 0) used
  // next lies half a pixel outside it.
  e.pointer = e.to_screen({0, 0}) + Vec2{3, -2};
  EXPECT_GT(preview_strokes(testing::painted(e), e.style.preview_colour), 0U);
  e.pointer = e.to_screen({0, 0}) + Vec2{9.5, 0};
  EXPECT_EQ(preview_strokes(testing::painted(e), e.style.preview_colour), 0U) << "over 9 px from the corner";
  EXPECT_EQ(e.sketch, s);
}

// The end point goes from the click at (20, 0) to the pointer at (25, 5). The start of the line is
// not selected and stays put, so the preview runs from (0, 0) to (25, 5).
TEST(EditorCanvasPreview, StretchRepaintsOnlyChangedCurves) {
  Sketch s;
  const std::uint64_t moving = s.add_line(0, 0, 20, 0);
  (void)s.add_line(50, 50, 70, 50);
  // The selection takes the id of the end point, not that of the line, so that one end moves and
  // the other holds.
  const std::uint64_t end = s.entities[moving].as<Entity::Line>()->end;
  Editor e = testing::editor_over(s, {Selection::point(end)});
  e.tool = Tool::Stretch;
  e.badges = BadgeMode::Off;
  e.clicks = {Anchor{Anchor::Free{}, {20, 0}}};
  e.cmd = true;
  e.pointer = e.to_screen({25, 5});
  std::vector<Paint::Line> shown;
  for (const Paint& p : testing::painted(e))
    if (const auto* l = p.as<Paint::Line>(); l != nullptr && l->colour == e.style.preview_colour && l->width == 1.5)
      shown.push_back(*l);
  ASSERT_EQ(shown.size(), 1U) << "the untouched line is not repainted";
  EXPECT_EQ(shown[0].from, e.to_screen({0, 0}));
  EXPECT_EQ(shown[0].to, e.to_screen({25, 5}));
}

TEST(EditorCanvasPreview, OffsetLabel) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 40, 0);
  Editor e = testing::editor_over(s, {Selection::entity(line)});
  e.tool = Tool::Offset;
  e.badges = BadgeMode::Off;
  // The pointer is 2 units above the line, and the label gives that distance with two decimals.
  e.pointer = e.to_screen({20, 2});
  const std::vector<Paint> paints = testing::painted(e);
  EXPECT_TRUE(preview_has_text(paints, "Offset 2.00 mm · click to place", e.pointer + Vec2{12, 12}))
      << ::testing::PrintToString(preview_texts(paints));
}

TEST(EditorCanvasPreview, SnapCues) {
  // The first three fields choose the set-up, the last two say what must be painted. Of kind, only
  // the alternative is looked at, so the coordinates in the Aligned row merely record the
  // references made further down.
  struct CueRow {
    Tool tool;
    bool hide;
    Anchor::Kind kind;
    std::size_t rings;
    std::string glyph;
  };
  Sketch s;
  const std::uint64_t p = s.add_point(30, 30);
  const std::vector<CueRow> rows = {
      {Tool::Pan, false, Anchor::Free{}, 0, ""},
      {Tool::Line, true, Anchor::Free{}, 0, ""},
      {Tool::Line, false, Anchor::Free{}, 1, ""},
      {Tool::Line, false, Anchor::Point{p}, 1, "●"},
      {Tool::Line, false, Anchor::Aligned{Vec2{10, 50}, Vec2{50, 10}}, 1, "┼"},
  };
  for (const CueRow& row : rows) {
    Editor e = testing::editor_over(s);
    e.set_tool(row.tool);
    e.badges = BadgeMode::Off;
    e.hide_snap_cues = row.hide;
    e.recent_points.clear();
    if (std::holds_alternative<Anchor::Point>(row.kind)) {
      e.pointer = e.to_screen({30, 30});
    } else if (std::holds_alternative<Anchor::Aligned>(row.kind)) {
      e.recent_points = {};
      e.clicks.clear();
      // Two references through the recent points: one level with the pointer, one straight above it.
      const std::uint64_t a = e.sketch.add_point(10, 50);
      const std::uint64_t b = e.sketch.add_point(50, 10);
      // These are ids, so the two points had to be added to the editor's own sketch and not to s.
      e.recent_points = {a, b};
      // (50, 50) shares its y with a at (10, 50) and its x with b at (50, 10), so the two guides
      // cross at the pointer.
      e.pointer = e.to_screen({50, 50});
    } else {
      // Well away from the point at (30, 30) and level with neither of its coordinates, so the
      // anchor stays free.
      e.pointer = e.to_screen({80, 40});
    }
    const std::vector<Paint> paints = testing::painted(e);
    // Radius 6 singles out the snap ring: sketch points are painted at 3.2, or 5 when selected,
    // and the origin circle at 5.
    std::size_t rings = 0;
    for (const Paint& item : paints)
      if (const auto* c = item.as<Paint::Circle>(); c != nullptr && c->radius == 6.0) ++rings;
    EXPECT_EQ(rings, row.rings) << static_cast<int>(row.tool) << row.hide;
    // All four glyphs are tried for each row, so an empty glyph demands that none is painted, and
    // a set one that no other joins it.
    for (const std::string glyph : {"●", "┼", "H", "V"}) {
      EXPECT_EQ(preview_has_text(paints, glyph), glyph == row.glyph) << glyph << " for row " << row.glyph;
    }
    if (row.glyph == "┼") {
      EXPECT_EQ(preview_count(paints, e.style.handle_colour), 2U) << "a guide from each reference";
    }
  }
}

TEST(EditorCanvasPreview, TypedValueLabel) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  e.clicks = {Anchor{Anchor::Free{}, {0, 0}}};
  // The length is already entered and the angle is not. Field 1 is the angle being typed: its raw
  // text goes in brackets with a cursor mark, while the finished length is formatted with two
  // decimals.
  e.draw_entry.typed = {30.0, std::nullopt};
  e.draw_entry.field = 1;
  e.draw_entry.text = "12.5";
  e.pointer = e.to_screen({20, 20});
  EXPECT_TRUE(preview_has_text(testing::painted(e), "Length=30.00 mm  [Angle 12.5▏]"));
  e.panels = false;
  EXPECT_FALSE(preview_has_text(testing::painted(e), "Length=30.00 mm  [Angle 12.5▏]")) << "only with own panels";
}

TEST(EditorCanvasPreview, DimensionAndGesture) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 30, 0);
  Editor e = testing::editor_over(s, {Selection::entity(line)});
  e.tool = Tool::SmartDimension;
  e.badges = BadgeMode::Off;
  e.pointer = e.to_screen({15, 10});
  // Asking the editor for the constraint lets the expected label follow whichever dimension it
  // picks; the test pins the wording, place, size and colour, not the choice.
  const std::optional<view::DimensionPreview> preview = e.dimension_preview();
  ASSERT_TRUE(preview);
  const std::string label = std::string(preview->constraint.name()) + " · click to place";
  bool found = false;
  for (const Paint& p : testing::painted(e)) {
    const auto* t = p.as<Paint::Text>();
    found = found || (t != nullptr && t->text == label && t->pos == e.pointer + Vec2{12, 12} && t->size == 12.0 &&
                      t->colour == e.style.dimension_colour);
  }
  EXPECT_TRUE(found) << label;

  // A control point spline being drawn: its control polygon in the handle colour, then the curve.
  Editor g = Editor::new_();
  g.set_tool(Tool::ControlPointSpline);
  g.badges = BadgeMode::Off;
  // Two clicks and the pointer give three control points, (0, 0), (20, 10) and (40, 0), so the
  // control polygon has two sides.
  g.clicks = {Anchor{Anchor::Free{}, {0, 0}}, Anchor{Anchor::Free{}, {20, 10}}};
  g.cmd = true;
  g.pointer = g.to_screen({40, 0});
  const std::vector<Paint> paints = testing::painted(g);
  std::vector<Paint::Line> guides;
  // first_curve starts past the end, so a list without a curve passes the order check but fails
  // the final one. last_guide means something only once a guide is found, which the count of two
  // ensures.
  std::size_t first_curve = paints.size(), last_guide = 0;
  for (std::size_t k = 0; k < paints.size(); ++k) {
    const auto* l = paints[k].as<Paint::Line>();
    if (l == nullptr) continue;
    if (l->colour == g.style.handle_colour && l->width == 1.0) {
      guides.push_back(*l);
      last_guide = k;
    } else if (l->colour == g.style.preview_colour && l->width == 1.5) {
      first_curve = std::min(first_curve, k);
    }
  }
  EXPECT_EQ(guides.size(), 2U);
  EXPECT_LT(last_guide, first_curve) << "helper lines under the shape";
  EXPECT_LT(first_curve, paints.size());
}

TEST(EditorCanvasPreview, MoveAndPasteGhosts) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  // Width 1.5 leaves out the selected original, which by default has the same colour but is 2.5
  // wide.
  const auto ghost_lines = [](const Editor& e, const Colour& colour) {
    std::vector<Paint::Line> out;
    for (const Paint& p : testing::painted(e))
      if (const auto* l = p.as<Paint::Line>(); l != nullptr && l->colour == colour && l->width == 1.5) out.push_back(*l);
    return out;
  };
  {
    // Move: a copy of the selection from the first click to the pointer.
    Editor e = testing::editor_over(s, {Selection::entity(line)});
    e.tool = Tool::Move;
    e.clicks = {Anchor{Anchor::Free{}, {0, 0}}};
    e.cmd = true;
    // The shift is the pointer minus the first click, (10, 5), which takes the line from (0,
    // 0)–(10, 0) to (10, 5)–(20, 5).
    e.pointer = e.to_screen({10, 5});
    const Editor before = e;
    const auto moved = ghost_lines(e, e.style.preview_colour);
    ASSERT_EQ(moved.size(), 1U);
    EXPECT_EQ(moved[0].from, e.to_screen({10, 5}));
    EXPECT_EQ(moved[0].to, e.to_screen({20, 5}));
    EXPECT_EQ(e, before);
  }
  {
    // Paste: the clipboard centred on the pointer.
    Editor e = Editor::new_();
    // The clipboard is a whole sketch. Its middle (5, 0) goes to the pointer at (50, 40), a shift
    // of (45, 40), so the ends land on (45, 40) and (55, 40).
    e.clipboard = s;
    e.pasting = true;
    e.cmd = true;
    e.pointer = e.to_screen({50, 40});
    const auto pasted = ghost_lines(e, {0.34, 0.85, 0.7, 1.0});
    ASSERT_EQ(pasted.size(), 1U);
    EXPECT_EQ(pasted[0].from, e.to_screen({45, 40}));
    EXPECT_EQ(pasted[0].to, e.to_screen({55, 40}));
    EXPECT_TRUE(e.sketch.entities.empty());
  }
}

TEST(EditorCanvasPreview, MissingPicture) {
  Sketch s;
  (void)testing::must(s.add_picture("plan.png", 200, 100, 10, 10, 40));
  Editor e = testing::editor_over(s);
  e.pointer_away = true;
  const std::size_t shown = preview_count(testing::painted(e), {0.48, 0.55, 0.64, 1.0});
  // Four solid sides would take four lines, so more than four means dashes. In the same way the
  // cross below would take two.
  EXPECT_GT(shown, 4U) << "a dashed outline";
  EXPECT_EQ(preview_count(testing::painted(e), {1.0, 0.52, 0.39, 1.0}), 0U);
  e.missing_pictures.insert("plan.png");
  const std::vector<Paint> paints = testing::painted(e);
  EXPECT_GT(preview_count(paints, {1.0, 0.52, 0.39, 1.0}), 2U) << "a dashed cross";
  // A 200 by 100 picture shown 40 wide is 20 high, so from (10, 10) its top left corner is at (10,
  // 30). The label sits 4 px right of and below that corner.
  EXPECT_TRUE(preview_has_text(paints, "Missing picture: plan.png", e.to_screen({10, 30}) + Vec2{4, 4}));
}

}  // namespace
}  // namespace ombric_sketch::editor
