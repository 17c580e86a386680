// The sketch editor's own panels: the value dialog, the grid panel and its typed spacings, and the
// dimension list, laid out on the canvas and hit by presses.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "base/utf8.hpp"
#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/panels.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::must;

// The first match wins, and null means no such label, so callers assert before they dereference.
// The pointer goes into the caller's vector and is valid only while that vector lives unchanged.
const Button* panel_labelled(const std::vector<Button>& buttons, std::string_view label) {
  for (const Button& b : buttons)
    if (b.label == label) return &b;
  return nullptr;
}
// A pointer into a list that dies at the end of the statement.
const Button* panel_labelled(std::vector<Button>&& buttons, std::string_view label) = delete;

TEST(EditorPanels, ValueDialogButtons) {
  Sketch s;
  const std::uint64_t a = s.add_point(0, 0);
  const std::uint64_t b = s.add_point(10, 0);
  Editor e = editor_over(std::move(s));
  // Opening the entry adds no constraint yet; the sketch gets one only when the value is applied.
  e.start_dimension(Constraint::Distance{a, b, 10.0}, false, 0);
  const std::vector<Button> buttons = e.panel_buttons();
  // While the value dialog is open its three buttons are the whole list, with no side panel or
  // dimension rows beside them.
  ASSERT_EQ(buttons.size(), 3U);
  // The buttons stand 118 pixels apart, 104 of width and a gap of 14.
  const std::vector<std::pair<std::string, double>> expected = {
      {"Apply / Enter", 430}, {"Driven", 548}, {"Cancel / Esc", 666}};
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[i].label, expected[i].first);
    EXPECT_EQ(buttons[i].x, expected[i].second);
    EXPECT_EQ(buttons[i].y, 443.0);
    EXPECT_EQ(buttons[i].width, 104.0);
    EXPECT_EQ(buttons[i].height, 34.0);
  }
  EXPECT_TRUE(buttons[0].checked);
  EXPECT_FALSE(buttons[1].checked);

  // Outside every button nothing runs; the edge past the width is outside.
  EXPECT_FALSE(e.panel_press({534, 450}));
  // A false return means the press was not used, so the entry must still be open afterwards.
  EXPECT_TRUE(e.value_edit);
  // Apply commits the shown value as a new dimension.
  e.insert_dimension_text("25");
  // This is the exact top left corner of Apply. The left and top edges belong to a button, while
  // its right edge at 430 + 104 = 534 does not.
  ASSERT_TRUE(e.panel_press({430, 443}));
  EXPECT_FALSE(e.value_edit);
  ASSERT_EQ(e.sketch.constraints.size(), 1U);
  // The solver moves the points to meet the new dimension, so the distance is checked with a
  // tolerance.
  EXPECT_NEAR(e.sketch.point(b)->distance(*e.sketch.point(a)), 25.0, 1e-6);

  // Cancel closes the entry with nothing changed.
  e.start_dimension(Constraint::Distance{a, b, 25.0}, false, 0);
  // A full copy of the sketch is compared, so a moved point would be noticed as well as an added
  // constraint.
  const Sketch before = e.sketch;
  ASSERT_TRUE(e.panel_press({700, 460}));
  EXPECT_FALSE(e.value_edit);
  EXPECT_EQ(e.sketch, before);
  EXPECT_EQ(e.status, "Dimension cancelled.");

  // Without the editor's own panels no press is the panels'.
  e.start_dimension(Constraint::Distance{a, b, 25.0}, false, 0);
  // The entry itself stays open with the panels off; only the drawing and hit testing of the
  // editor's own buttons stop.
  e.panels = false;
  EXPECT_FALSE(e.panel_press({430, 443}));
  EXPECT_TRUE(e.value_edit);
}

TEST(EditorPanels, GridPanelLayout) {
  Editor e = Editor::new_();
  e.run_panel_action({PanelAction::OpenGrid{}});
  EXPECT_TRUE(e.grid_panel);
  EXPECT_EQ(e.status, "Grid preferences affect this view; Snap to grid places points on it.");
  std::vector<Button> buttons = e.panel_buttons();
  ASSERT_EQ(buttons.size(), 8U);
  // The tick and the circle carry the on and off state inside the label, so these strings also fix
  // the defaults: everything on except snapping.
  const std::vector<std::string> rows = {"\u2713  Show grid", "\u2713  Show axes", "\u25cb  Snap to grid  G",
                                         "\u2713  Adaptive display"};
  for (std::size_t n = 0; n < 4; ++n) {
    EXPECT_EQ(buttons[n].label, rows[n]);
    EXPECT_EQ(buttons[n].x, 398.0);
    // Rows are 42 pixels apart, at 237, 279, 321 and 363, and the two spacing fields continue the
    // same pitch at 405 and 447.
    EXPECT_EQ(buttons[n].y, 237.0 + 42.0 * static_cast<double>(n));
    EXPECT_TRUE(buttons[n].enabled);
  }
  EXPECT_EQ(buttons[4].label, "10 mm");
  EXPECT_EQ(buttons[5].label, "5 mm");
  EXPECT_EQ(buttons[4].x, 548.0);
  EXPECT_EQ(buttons[4].y, 405.0);
  EXPECT_EQ(buttons[5].y, 447.0);
  EXPECT_EQ(buttons[6].label, "Reset defaults");
  EXPECT_EQ(buttons[7].label, "Done / Esc");

  ASSERT_TRUE(e.panel_press({399, 238}));
  EXPECT_FALSE(e.grid.show_grid);
  // y = 321 is the top edge of the third row, 237 + 2 · 42, and the edge counts as inside.
  ASSERT_TRUE(e.panel_press({399, 321}));
  // Snapping is held in two places, on the editor and in the grid settings, and a toggle has to
  // change both together.
  EXPECT_TRUE(e.grid_snap);
  EXPECT_TRUE(e.grid.snap_to_grid);
  const std::vector<Button> snapping = e.panel_buttons();
  EXPECT_NE(panel_labelled(snapping, "\u2713  Snap to grid  G"), nullptr);

  // While a spacing is typed, the rows and the other field are disabled: a press on them hits nothing.
  ASSERT_TRUE(e.panel_press({548, 447}));
  ASSERT_TRUE(e.grid_entry);
  EXPECT_TRUE(e.grid_entry->snap);
  // The entry starts with the bare number and not the "5 mm" of the idle label, since this text is
  // what gets edited and evaluated.
  EXPECT_EQ(e.grid_entry->text, "5");
  EXPECT_EQ(e.status, "Type spacing in mm, cm or in; arithmetic is supported.");
  buttons = e.panel_buttons();
  EXPECT_FALSE(buttons[0].enabled);
  EXPECT_FALSE(buttons[4].enabled);
  EXPECT_TRUE(buttons[5].enabled);
  EXPECT_TRUE(buttons[5].checked);
  // No cursor bar is shown while the offered text is still untouched; it appears after the first
  // typed character, as in "7 |" below.
  EXPECT_EQ(buttons[5].label, "5");
  EXPECT_EQ(buttons[6].label, "Apply / Enter");
  EXPECT_EQ(buttons[7].label, "Cancel / Esc");
  EXPECT_FALSE(e.panel_press({399, 238}));
  // The grid was switched off by the earlier press, so a value of false shows that this press did
  // not toggle it back on.
  EXPECT_FALSE(e.grid.show_grid);
  EXPECT_FALSE(e.panel_press({548, 405}));
  e.insert_grid_text("7");
  EXPECT_EQ(e.panel_buttons()[5].label, "7 |");
  // The last button keeps its place while its meaning changes. The first press drops the typed 7
  // and leaves the panel open, and the second press at the same spot closes the panel.
  ASSERT_TRUE(e.panel_press({600, 560}));  // Cancel
  EXPECT_FALSE(e.grid_entry);
  EXPECT_EQ(e.grid.snap_spacing, 5.0);
  ASSERT_TRUE(e.panel_press({600, 560}));  // Done
  EXPECT_FALSE(e.grid_panel);
}

TEST(EditorPanels, TypedSpacings) {
  // One typed text and the complete state expected after applying it. Both spacings are listed in
  // each case, so a value written to the wrong field shows up.
  struct SpacingCase {
    std::string name;
    bool snap;
    std::string typed;
    double spacing;
    double snap_spacing;
    bool kept;  // the entry stays for correction
    std::string status;
  };
  const std::string updated = "Grid preferences updated. Sketch geometry is unchanged.";
  const std::vector<SpacingCase> cases = {
      {"centimetres", false, "2.5 cm", 25.0, 5.0, false, updated},
      {"arithmetic", true, "(1+2)*2", 10.0, 6.0, false, updated},
      {"inches", false, "1 in", 25.4, 5.0, false, updated},
      {"zero", false, "0", 10.0, 5.0, true, "Grid spacing must be between 0.000001 and 1000000 mm"},
      {"too big snap", true, "2e6", 10.0, 5.0, true, "Snap spacing must be between 0.000001 and 1000000 mm"},
      {"smallest", false, "1e-6", 1e-6, 5.0, false, updated},
  };
  for (const SpacingCase& c : cases) {
    SCOPED_TRACE(c.name);
    Editor e = Editor::new_();
    e.run_panel_action({PanelAction::OpenGrid{}});
    // The flag chooses the field: true edits the snap spacing, which starts at 5, and false the
    // grid spacing, which starts at 10.
    e.run_panel_action({PanelAction::EditSpacing{c.snap}});
    e.insert_grid_text(c.typed);
    e.run_panel_action({PanelAction::ApplySpacing{}});
    // Exact comparison covers the unit conversion too: 2.5 cm must give 25 and 1 in must give
    // 25.4. The smallest case sits right on the lower limit, which is therefore allowed.
    EXPECT_EQ(e.grid.spacing, c.spacing);
    EXPECT_EQ(e.grid.snap_spacing, c.snap_spacing);
    EXPECT_EQ(e.status, c.status);
    // A refused value leaves the entry open with its text, whereas an accepted one closes it.
    EXPECT_EQ(e.grid_entry.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(e.grid_entry->text, c.typed);
    }
  }

  // An evaluator refusal keeps the text and reports the evaluator's sentence.
  Editor e = Editor::new_();
  // The entry works without the grid panel being open, and the commit is called directly here, not
  // through the apply action.
  e.run_panel_action({PanelAction::EditSpacing{false}});
  e.insert_grid_text("2*(");
  e.commit_grid_value();
  ASSERT_TRUE(e.grid_entry);
  EXPECT_EQ(e.grid_entry->text, "2*(");
  // The wording belongs to the evaluator, so only the presence of a message is checked.
  EXPECT_FALSE(e.status.empty());
  EXPECT_EQ(e.grid.spacing, 10.0);
  e.grid_entry.reset();
  e.commit_grid_value();  // nothing typed: nothing happens
  EXPECT_EQ(e.grid.spacing, 10.0);
}

TEST(EditorPanels, GridTextAcceptance) {
  Editor e = Editor::new_();
  e.insert_grid_text("5");  // no entry
  EXPECT_FALSE(e.grid_entry);
  e.run_panel_action({PanelAction::EditSpacing{false}});
  e.insert_grid_text("1x");  // 'x' is no spacing character: dropped without a word
  // One unacceptable character rejects the whole insertion: the valid "1" before the x is lost
  // too, and the entry still offers its original 10.
  EXPECT_EQ(e.grid_entry->text, "10");
  EXPECT_TRUE(e.grid_entry->fresh);
  EXPECT_EQ(e.status, "Type spacing in mm, cm or in; arithmetic is supported.");
  // Acceptance goes by character and not by meaning, so a unit outside the prompt's list can be
  // typed. This insertion replaces the fresh text and the next one is appended.
  e.insert_grid_text("3 ft");
  e.insert_grid_text(" + 2\u00b0");
  EXPECT_EQ(e.grid_entry->text, "3 ft + 2\u00b0");
  EXPECT_FALSE(e.grid_entry->fresh);
  // The limit is 128 bytes, not characters. The degree sign takes two bytes in UTF-8, so 127 + 2
  // is refused as a whole, while a single digit still fits.
  e.grid_entry->text = std::string(127, '1');
  e.insert_grid_text("\u00b0");
  EXPECT_EQ(e.status, "Spacing expression is too long.");
  EXPECT_EQ(e.grid_entry->text.size(), 127U);
  e.insert_grid_text("2");
  EXPECT_EQ(e.grid_entry->text.size(), 128U);
  // In a fresh entry the new text replaces the old, so the limit applies to the insertion alone.
  // 129 bytes are refused and the "1" stays; 128 bytes fit, although appending them would have
  // made 129.
  e.grid_entry = GridEntry{"1", false, true};
  e.insert_grid_text(std::string(129, '2'));
  EXPECT_EQ(e.grid_entry->text, "1");
  e.insert_grid_text(std::string(128, '2'));
  EXPECT_EQ(e.grid_entry->text, std::string(128, '2'));
}

// The typed field shows the last 26 characters, never part of one.
TEST(EditorPanels, TypedSpacingLabelCutsWholeCharacters) {
  Editor e = Editor::new_();
  e.grid_panel = true;
  // The lengths run from below the 26-character window to well above it. Every third character has
  // two bytes, so the cut falls on different spots of the pattern, and a cut counted in bytes
  // would sometimes split a degree sign.
  for (std::size_t n = 20; n <= 40; ++n) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += (i % 3 == 0) ? "\u00b0" : "1";
    e.grid_entry = GridEntry{text, false, false};
    const std::string label = e.panel_buttons()[4].label;
    ASSERT_GE(label.size(), 2U);
    // The entry is not fresh, so the label ends in a space and the cursor bar; those two bytes are
    // removed before the text is examined.
    const std::string shown = label.substr(0, label.size() - 2);
    EXPECT_EQ(label.substr(label.size() - 2), " |");
    EXPECT_FALSE(base::utf8_error(shown)) << n;
    EXPECT_TRUE(text.ends_with(shown));
    std::size_t chars = 0;
    // Stepping by the decoded length counts characters. At n = 40 the text holds 14 degree signs
    // and 54 bytes, yet 26 characters are expected.
    for (std::size_t at = 0; at < shown.size(); at += base::utf8_decode(shown, at)->length) ++chars;
    EXPECT_EQ(chars, std::min<std::size_t>(n, 26));
  }
}

TEST(EditorPanels, TogglesAndReset) {
  Editor e = Editor::new_();
  e.grid_panel = true;
  // Each switch is flipped once, so the result is the exact inverse of the defaults: on, on, off,
  // on.
  for (std::uint8_t n = 0; n < 4; ++n) e.run_panel_action({PanelAction::Toggle{n}});
  EXPECT_EQ((std::array{e.grid.show_grid, e.grid.show_axes, e.grid_snap, e.grid.adaptive}),
            (std::array{false, false, true, false}));
  EXPECT_TRUE(e.grid.snap_to_grid);

  // A stored spacing out of range blocks every toggle.
  e.grid.snap_spacing = 0.0;
  e.run_panel_action({PanelAction::Toggle{0}});
  // A toggle that went through would have turned the grid back on, so false means it was blocked.
  EXPECT_FALSE(e.grid.show_grid);
  EXPECT_EQ(e.status, "Snap spacing must be between 0.000001 and 1000000 mm");
  // The snap spacing is still 0 here, so both values are out of range; the message shows that the
  // grid spacing is checked first. NaN must count as out of range even though it is neither below
  // nor above a limit.
  e.grid.spacing = std::numeric_limits<double>::quiet_NaN();
  e.run_panel_action({PanelAction::Toggle{1}});
  EXPECT_FALSE(e.grid.show_axes);
  EXPECT_EQ(e.status, "Grid spacing must be between 0.000001 and 1000000 mm");

  // An entry left open on purpose: the reset must discard it along with the bad spacings, or a
  // later commit could write the typed 3 over the defaults.
  e.grid_entry = GridEntry{"3", true, false};
  e.run_panel_action({PanelAction::ResetGrid{}});
  EXPECT_EQ((std::array{e.grid.show_grid, e.grid.show_axes, e.grid.snap_to_grid, e.grid.adaptive}),
            (std::array{true, true, false, true}));
  EXPECT_FALSE(e.grid_snap);
  EXPECT_EQ(e.grid.spacing, 10.0);
  EXPECT_EQ(e.grid.snap_spacing, 5.0);
  EXPECT_FALSE(e.grid_entry);
  EXPECT_EQ(e.status, "Default grid settings restored.");
}

// Searches by what a button does, so it still finds one whose label changes with the state.
// Buttons that carry a panel action hold another variant alternative and are skipped. Lifetime and
// null follow the same rule as the search by label.
const Button* panel_running(const std::vector<Button>& buttons, const host::Command& command) {
  for (const Button& b : buttons) {
    const auto* c = std::get_if<host::Command>(&b.action);
    if (c != nullptr && *c == command) return &b;
  }
  return nullptr;
}
const Button* panel_running(std::vector<Button>&& buttons, const host::Command& command) = delete;

host::Command panel_tool(Tool t) { return host::Command{host::Command::Tool{t}}; }

TEST(EditorPanels, SidePanelLayout) {
  using C = host::Command;
  Editor e = Editor::new_();
  // All the positions below assume this canvas size, so a different default stops the test here
  // and not in a long run of wrong coordinates.
  ASSERT_EQ(e.canvas, (Vec2{1200, 800}));
  const std::vector<Button> buttons = e.panel_buttons();
  // Expected place of the button that runs a command. The height is left out because every button
  // in the table is 30 pixels high.
  struct SidePlace {
    C command;
    std::string label;
    double x, y, width;
  };
  // The caption follows the current badge setting, so it is built from the editor and not written
  // out.
  const std::string badges = std::string(badge_caption(e.badges)) + "  B";
  // Tool buttons are 74 pixels apart, 66 of width and a gap of 8. The side panel has two columns
  // of 119 with a gap of 10, which gives 934 + 129 = 1063.
  const std::vector<SidePlace> places = {
      {panel_tool(Tool::Trim), "Trim  T", 130, 14, 66},
      {panel_tool(Tool::Extend), "Extend  E", 204, 14, 66},
      {panel_tool(Tool::Select), "Select  V", 20, 58, 66},
      {panel_tool(Tool::Line), "Line  L", 94, 58, 66},
      {panel_tool(Tool::Pan), "Pan  P", 612, 58, 66},
      {panel_tool(Tool::SmartDimension), "Dim  D", 686, 58, 66},
      {C{C::Undo{}}, "Undo", 774, 58, 58},  // 14 extra pixels before undo
      {C{C::Redo{}}, "Redo", 840, 58, 58},
      {C{C::Fit{}}, "Fit  F", 906, 58, 56},
      {C{C::LoadExample{}}, "Example", 934, 174, 119},
      {C{C::NewSketch{}}, "New sketch", 1063, 174, 119},
      {C{C::CycleBadges{}}, badges, 1063, 672, 119},
  };
  for (const SidePlace& p : places) {
    SCOPED_TRACE(p.label);
    const Button* b = panel_running(buttons, p.command);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->label, p.label);
    EXPECT_EQ((std::array{b->x, b->y, b->width, b->height}), (std::array{p.x, p.y, p.width, 30.0}));
  }
  // "Grid..." follows Fit; Smart Dimension of group 5 spans the panel.
  const auto grid_at = std::ranges::find_if(buttons, [](const Button& b) { return b.label == "Grid..."; });
  ASSERT_NE(grid_at, buttons.end());
  // Stepping back one place checks the order in the list. The position agrees with it: 906 + 56 +
  // 8 = 970.
  EXPECT_EQ(std::get<host::Command>((grid_at - 1)->action), (C{C::Fit{}}));
  EXPECT_EQ((std::array{grid_at->x, grid_at->y, grid_at->width}), (std::array{970.0, 58.0, 86.0}));
  EXPECT_FALSE(grid_at->checked);
  // Smart Dimension appears twice, as "Dim  D" in the toolbar and with its full name here. A
  // search by command would stop at the toolbar button, so this one is found by label. Its width
  // is both columns and the gap, 119 + 10 + 119 = 248.
  const Button* wide = panel_labelled(buttons, "Smart Dimension  D");
  ASSERT_NE(wide, nullptr);
  EXPECT_EQ((std::array{wide->x, wide->y, wide->width}), (std::array{934.0, 238.0, 248.0}));

  // Relations fill two columns; clipboard, tool actions and whole-sketch commands are not laid out.
  std::vector<const Button*> relations;
  for (const Button& b : buttons) {
    const auto* c = std::get_if<C>(&b.action);
    if (c != nullptr && (std::holds_alternative<C::Relation>(c->kind) || *c == C{C::Construction{}} ||
                         *c == C{C::TextAlongLine{}}))
      relations.push_back(&b);
    if (c != nullptr) {
      EXPECT_FALSE(*c == C{C::Copy{}} || *c == C{C::GridSnap{}} || *c == C{C::FullyDefine{}} ||
                   *c == C{C::EndChain{}})
          << b.label;
    }
  }
  // The odd count leaves the eleventh row with a button in the left column only.
  ASSERT_EQ(relations.size(), 21U);
  for (std::size_t k = 0; k < relations.size(); ++k) {
    EXPECT_EQ(relations[k]->x, k % 2 == 0 ? 934.0 : 1063.0);
    // Integer division puts each pair on one row: k = 0 and 1 at 278, k = 2 and 3 at 314, and k =
    // 20 alone at 638.
    EXPECT_EQ(relations[k]->y, 278.0 + 36.0 * static_cast<double>(k / 2));
  }
  // No side button reaches into the list below.
  for (const Button& b : buttons) EXPECT_LE(b.y + b.height, 706.0) << b.label;
}

// One button per family at the head's place; pressing it walks the whole family and back.
TEST(EditorPanels, ToolFamiliesCycle) {
  // The first tool of each family is its head, the one the button offers while no member is
  // active.
  const std::vector<std::vector<Tool>> families = {
      {Tool::Line, Tool::Point},
      {Tool::Rectangle, Tool::CenterRectangle, Tool::ThreePointRectangle, Tool::Parallelogram,
       Tool::ThreePointCenterRectangle},
      {Tool::StraightSlot, Tool::CenterSlot, Tool::ArcSlot},
      {Tool::CenterpointArc, Tool::ThreePointArc, Tool::TangentArc},
      {Tool::Circle, Tool::ThreePointCircle},
      {Tool::Ellipse, Tool::PartialEllipse},
      {Tool::Spline, Tool::ControlPointSpline},
      {Tool::Move, Tool::Stretch},
      {Tool::SmartDimension, Tool::HorizontalOrdinate, Tool::VerticalOrdinate},
  };
  Editor e = Editor::new_();
  const std::vector<Button> idle = e.panel_buttons();
  for (const auto& family : families) {
    const Button* head = panel_running(idle, panel_tool(family.front()));
    ASSERT_NE(head, nullptr);
    EXPECT_FALSE(head->checked);
    // The other members must have no button of their own while idle; they are reached only by
    // pressing the head's button again.
    for (std::size_t m = 1; m < family.size(); ++m) EXPECT_EQ(panel_running(idle, panel_tool(family[m])), nullptr);
    // The button keeps its place while its label and command change, so one point just inside it
    // serves the whole walk.
    const Vec2 at{head->x + 1, head->y + 1};
    std::vector<Tool> visited;
    // One press more than the family has members, so the walk has to return to its start: a family
    // of two is pressed three times.
    for (std::size_t n = 0; n <= family.size(); ++n) {
      ASSERT_TRUE(e.panel_press(at));
      visited.push_back(e.tool);
      const std::vector<Button> now = e.panel_buttons();
      const auto there = std::ranges::find_if(now, [&](const Button& b) { return b.contains(at); });
      ASSERT_NE(there, now.end());
      EXPECT_TRUE(there->checked);
      EXPECT_TRUE(there->label.ends_with(" >")) << there->label;
    }
    // The last visit repeats the first and is dropped. Both lists are then sorted, because the
    // test asks that each member is visited exactly once and not in which order.
    std::vector<Tool> once(visited.begin(), visited.end() - 1);
    std::ranges::sort(once);
    std::vector<Tool> members = family;
    std::ranges::sort(members);
    EXPECT_EQ(once, members);
    EXPECT_EQ(visited.front(), visited.back());  // round and back to the start
    // Going back to Select makes the next family idle again, which the idle list of buttons taken
    // before the loop relies on.
    e.command(panel_tool(Tool::Select));
  }
  // Current Point: the family button shows it with the press leading back to Line.
  e.command(panel_tool(Tool::Point));
  const std::vector<Button> pointing = e.panel_buttons();
  // The button's command is the next tool of the family, not the current one, so with Point active
  // it is found under Line while its label says Point.
  const Button* shown = panel_running(pointing, panel_tool(Tool::Line));
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->label, "Point >");
  EXPECT_EQ((std::array{shown->x, shown->y}), (std::array{94.0, 58.0}));
  // A tool standing alone keeps its own plain button.
  e.command(panel_tool(Tool::Centerline));
  const std::vector<Button> standing = e.panel_buttons();
  const Button* alone = panel_running(standing, panel_tool(Tool::Centerline));
  ASSERT_NE(alone, nullptr);
  EXPECT_EQ(alone->label, "Centerline");
  EXPECT_TRUE(alone->checked);
}

TEST(EditorPanels, SidePanelPresses) {
  Editor e = Editor::new_();
  // Undo with nothing to undo is disabled: the press is not the panel's.
  EXPECT_FALSE(e.panel_press({780, 60}));
  // "Grid..." opens the grid panel; it shows as checked while snapping to the grid.
  e.grid_snap = true;
  const std::vector<Button> side = e.panel_buttons();
  const Button* grid = panel_labelled(side, "Grid...");
  ASSERT_NE(grid, nullptr);
  EXPECT_TRUE(grid->checked);
  ASSERT_TRUE(e.panel_press({971, 59}));
  EXPECT_TRUE(e.grid_panel);
  // With the grid panel open the side panel is gone.
  EXPECT_EQ(e.panel_buttons().size(), 8U);
  // This spot belongs to the Select tool in the side panel's layout, so the refusal shows that
  // hidden buttons are not hit either.
  EXPECT_FALSE(e.panel_press({21, 59}));
}

// Five constraints: a horizontal relation and lengths; on a canvas `height` pixels high.
Editor panel_list_editor(double height) {
  Sketch s;
  const std::uint64_t l = s.add_line(0, 0, 10, 0);
  must(s.add_constraint(Constraint::Horizontal{l}));
  must(s.add_constraint(Constraint::Length{l, 10.0}));
  const std::uint64_t m = s.add_line(0, 0, 0, 10);
  must(s.add_constraint(Constraint::Vertical{m}));
  // Ids follow the order of adding, and the list rows follow the ids: Horizontal, Length,
  // Vertical, Angle, Length. The row and scroll tests depend on this order.
  must(s.add_constraint(Constraint::Angle{l, m, std::numbers::pi / 2}));
  must(s.add_constraint(Constraint::Length{m, 10.0}));
  Editor e = editor_over(std::move(s));
  // The height decides how many rows fit below the side panel, so it is the one thing the tests
  // vary.
  e.canvas = {1200, height};
  return e;
}

TEST(EditorPanels, DimensionListRows) {
  Editor e = panel_list_editor(900);
  std::vector<Button> buttons = e.dimension_list_buttons();
  // (900 − 774) / 32 is about 3.9 and only whole rows are shown, so three of the five constraints
  // appear, each with an edit and a remove button.
  ASSERT_EQ(buttons.size(), 6U);  // three rows of two
  // The side panel comes first, then the rows.
  const std::vector<Button> all = e.panel_buttons();
  ASSERT_GT(all.size(), buttons.size());
  EXPECT_TRUE(std::equal(buttons.begin(), buttons.end(), all.end() - 6));
  std::vector<std::uint64_t> ids;
  // The rows use the iteration order of the constraint table, so these ids line up with the row
  // numbers.
  for (const auto& [id, c] : e.sketch.constraints) ids.push_back(id);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(buttons[2 * i].y, 706.0 + 32.0 * static_cast<double>(i));
    EXPECT_EQ(buttons[2 * i].x, 934.0);
    EXPECT_EQ(buttons[2 * i].width, 216.0);
    EXPECT_EQ(buttons[2 * i + 1].x, 1154.0);
    EXPECT_EQ(buttons[2 * i + 1].label, "\u00d7");
    EXPECT_EQ(std::get<host::Command>(buttons[2 * i].action), (host::Command{host::Command::EditConstraint{ids[i]}}));
    EXPECT_EQ(std::get<host::Command>(buttons[2 * i + 1].action),
              (host::Command{host::Command::RemoveConstraint{ids[i]}}));
  }
  // A relation has no value to show and is named by its id, whereas a dimension shows its value.
  EXPECT_EQ(buttons[0].label, "Horizontal  #" + std::to_string(ids[0]));
  EXPECT_EQ(buttons[2].label, "Length  10");
  EXPECT_EQ(panel_list_editor(800).dimension_list_buttons().size(), 0U);  // (800 − 774) / 32 < 1
  // Here 100 − 774 is negative. The count must stop at zero, since turning a negative number into
  // an unsigned one would ask for a huge number of rows.
  EXPECT_EQ(panel_list_editor(100).dimension_list_buttons().size(), 0U);

  // Scrolled by two rows the angle comes second, in degrees.
  e.list_scroll = 2;
  buttons = e.dimension_list_buttons();
  // The angle is stored as π/2 radians and shown as 90. With two rows scrolled away, Vertical is
  // first and the angle second, at index 2 because each row takes two buttons.
  EXPECT_EQ(buttons[2].label, "Angle  90\u00b0");
  EXPECT_EQ(buttons[0].y, 706.0);

  // The highlighted constraint's row is checked; a press on a dimension's row reopens it.
  e.list_scroll = 0;
  e.focus = ids[1];
  // The list is a snapshot, so it has to be requested again after focus or scroll has changed.
  buttons = e.dimension_list_buttons();
  EXPECT_FALSE(buttons[0].checked);
  EXPECT_TRUE(buttons[2].checked);
  ASSERT_TRUE(e.panel_press({940, 740}));
  ASSERT_TRUE(e.value_edit);
  // The entry refers to the existing constraint, so applying it would change that one and not add
  // another.
  EXPECT_EQ(e.value_edit->existing, std::optional<std::uint64_t>(ids[1]));
  EXPECT_EQ(e.value_edit->text, "10");
  // The value dialog hides the list while it is open, so it must be closed before the next press
  // can reach a row.
  e.value_edit.reset();
  ASSERT_TRUE(e.panel_press({940, 710}));  // a relation is focused only
  EXPECT_EQ(e.focus, std::optional<std::uint64_t>(ids[0]));
  EXPECT_FALSE(e.value_edit);
  ASSERT_TRUE(e.panel_press({1160, 710}));  // its remove button
  EXPECT_FALSE(e.sketch.constraints.contains(ids[0]));
  // Only the removal is recorded for undo; focusing a row and opening the value entry leave no
  // step.
  EXPECT_EQ(e.undo_stack.size(), 1U);
}

TEST(EditorPanels, ListWheelStaysInRange) {
  Editor e = panel_list_editor(900);
  EXPECT_FALSE(e.dimension_list_wheel({900, 700}, -1.0));  // left of the panel
  EXPECT_FALSE(e.dimension_list_wheel({1000, 679}, -1.0));  // above the list
  // The list's wheel area begins at 680, above its first row at 706. The wheel is taken even when
  // the list is already at the top and cannot move.
  EXPECT_TRUE(e.dimension_list_wheel({1000, 680}, 1.0));
  EXPECT_EQ(e.list_scroll, 0U);
  for (int i = 0; i < 10; ++i) e.dimension_list_wheel({1000, 800}, -1.0);
  // Ten notches down stop at 4, the index of the last of five constraints, so at least one row
  // stays in view.
  EXPECT_EQ(e.list_scroll, 4U);
  e.dimension_list_wheel({1000, 800}, 1.0);
  EXPECT_EQ(e.list_scroll, 3U);
  // NaN is not greater than zero, so it falls to the downward branch and moves the list from 3 to
  // 4.
  e.dimension_list_wheel({1000, 800}, std::numeric_limits<double>::quiet_NaN());  // not up
  EXPECT_EQ(e.list_scroll, 4U);
  Editor empty = Editor::new_();
  empty.dimension_list_wheel({1000, 800}, -1.0);
  // An empty list has no last index. Computing the size minus one in unsigned arithmetic would
  // wrap round, so the scroll has to stay at zero.
  EXPECT_EQ(empty.list_scroll, 0U);
}

}  // namespace
}  // namespace ombric_sketch::editor
