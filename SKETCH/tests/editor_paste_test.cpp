// The editor's clipboard: copying, arming and previewing a paste, placing it centred on the snapped
// pointer, placing block instances, and deleting the selection or the focused dimension.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/group.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

using PasteIds = std::vector<std::uint64_t>;

// The lone point lies far from the rectangle, which spans (0, 0) to (30, 20), so a pointer near
// (100, 50) cannot be caught by a rectangle corner or side. Tests hand the sketch to an editor and
// keep using these ids, which stay valid there.
struct PasteScene {
  Sketch s;
  std::array<std::uint64_t, 4> rectangle{};
  std::uint64_t target = 0;  // a lone point the paste snaps to
};

PasteScene paste_scene() {
  PasteScene f;
  // The order of the four ids matters to the tests: index 0 is the bottom line and index 1 the
  // right one, which starts where the bottom line ends.
  f.rectangle = *f.s.add_rectangle({0, 0}, {30, 20});
  f.target = f.s.add_point(100, 50);
  return f;
}

std::vector<Selection> paste_items(const std::array<std::uint64_t, 4>& ids) {
  return {Selection::entity(ids[0]), Selection::entity(ids[1]), Selection::entity(ids[2]), Selection::entity(ids[3])};
}

// The centre of the box around the selected lines' end points.
Vec2 paste_box_centre(const Editor& e) {
  // Needs at least one selected line, because taking the minimum of an empty list is undefined.
  // The caller asserts four selected entities first. For a 30 by 20 rectangle with x from 85 to
  // 115 and y from 40 to 60, the result is (100, 50).
  std::vector<double> xs, ys;
  for (const Selection& item : e.selection) {
    const auto ends = e.sketch.line(item.id);
    if (!ends) continue;
    for (const Vec2 p : {ends->first, ends->second}) {
      xs.push_back(p.x);
      ys.push_back(p.y);
    }
  }
  return {(std::ranges::min(xs) + std::ranges::max(xs)) / 2, (std::ranges::min(ys) + std::ranges::max(ys)) / 2};
}

TEST(EditorPaste, CopyReportsTheFragmentOrKeepsTheClipboard) {
  const PasteScene f = paste_scene();
  Editor e = testing::editor_over(f.s, {Selection::entity(f.rectangle[0])});
  EXPECT_TRUE(e.copy_selection());
  EXPECT_EQ(e.status, "Copied 1 entities. Cmd+V pastes at the pointer.");
  ASSERT_TRUE(e.clipboard);
  EXPECT_EQ(e.clipboard->entities.ids, PasteIds{f.rectangle[0]});
  // A copy by value, so the last check compares the clipboard's contents and not merely whether it
  // is still filled.
  const Sketch held = *e.clipboard;
  // A point selected without any entity does not count as geometry to copy. The refused copy must
  // leave the earlier fragment in place, ready to paste.
  e.selection = {Selection::point(f.target)};
  EXPECT_FALSE(e.copy_selection());
  EXPECT_EQ(e.status, "Select geometry to copy");
  EXPECT_EQ(e.clipboard, held);
}

TEST(EditorPaste, NothingToPasteDoesNotArm) {
  Editor e = Editor::new_();
  e.start_paste();
  EXPECT_EQ(e.status, "Nothing to paste: copy geometry first.");
  EXPECT_FALSE(e.pasting);
  // Placing without an armed paste must be harmless, since a click can arrive when nothing is
  // pending: no undo step may appear.
  e.place_paste(300, 300);
  EXPECT_TRUE(e.undo_stack.empty());
}

TEST(EditorPaste, ARectangleLandsCentredOnTheSnappedPoint) {
  const PasteScene f = paste_scene();
  Editor e = testing::editor_over(f.s, paste_items(f.rectangle));
  ASSERT_TRUE(e.copy_selection());
  EXPECT_EQ(e.status, "Copied 4 entities. Cmd+V pastes at the pointer.");
  // Two pastes, each armed by its own command and each one undo step.
  for (const Vec2 at : {Vec2{100, 50}, Vec2{-80, 10}}) {
    e.start_paste();
    EXPECT_EQ(e.status, "Click to place the pasted geometry. Esc cancels.");
    EXPECT_TRUE(e.pasting);
    // The offset of (2, -1) is applied in screen units, after the conversion. Without it, a paste
    // that ignored snapping and used the raw pointer would also land on the point, and the test
    // would prove nothing.
    const Vec2 near = e.to_screen(at) + Vec2{2, -1};
    // The preview takes no position and so depends on the stored pointer, while place_paste gets
    // its position as arguments. Both must be the same spot for the comparison at the end of the
    // loop to hold.
    e.pointer = near;
    // Has to be taken before placing, because placing ends the pending paste and the preview is
    // empty from then on.
    const std::vector<profile::Curve2> preview = e.paste_preview();
    EXPECT_EQ(preview.size(), 4u);
    e.place_paste(near.x, near.y);
    EXPECT_FALSE(e.pasting);
    EXPECT_EQ(e.status, "Pasted. Cmd+V pastes another copy.");
    ASSERT_EQ(e.selection.size(), 4u);
    for (const Selection& item : e.selection) {
      EXPECT_TRUE(item.is_entity());
      // The selection moves to the copies, so none of the original rectangle's ids may remain in
      // it.
      EXPECT_FALSE(std::ranges::find(f.rectangle, item.id) != f.rectangle.end());
    }
    const Vec2 snapped = e.anchor(near.x, near.y).at;
    const Vec2 centre = paste_box_centre(e);
    // Only the first target has a point to snap to, so it allows an exact comparison. The second
    // is compared with whatever position the anchor gives, within rounding.
    if (at.x == 100) {
      EXPECT_EQ(snapped, (Vec2{100, 50})) << "the pointer snapped to the lone point";
      EXPECT_EQ(centre, (Vec2{100, 50}));
    } else {
      EXPECT_NEAR(centre.distance(snapped), 0, 1e-9);
    }
    // The preview showed exactly what landed.
    std::vector<profile::Curve2> placed;
    // The curves are collected in selection order and compared element by element, so the preview
    // must list them in that same order.
    for (const Selection& item : e.selection) placed.push_back(*e.sketch.curve(item.id));
    EXPECT_EQ(preview, placed);
  }
  EXPECT_EQ(e.undo_stack.size(), 2u);
  // Four original lines plus four from each of the two pastes.
  EXPECT_EQ(e.sketch.entities.size(), 12u);
  EXPECT_TRUE(e.paste_preview().empty()) << "no paste pending";
}

TEST(EditorPaste, ARefusedPasteEndsThePendingPasteAndChangesNothing) {
  PasteScene f = paste_scene();
  // Two lengths for one line: no paste solves.
  (void)testing::put(f.s, Constraint::Length{f.rectangle[0], 30});
  (void)testing::put(f.s, Constraint::Length{f.rectangle[0], 31});
  Editor e = testing::editor_over(f.s, paste_items(f.rectangle));
  ASSERT_TRUE(e.copy_selection());
  e.start_paste();
  // Taken after arming, so it is the state just before the click. Status and the pending flag are
  // meant to change, which is why the fields are compared one by one and not the whole editor.
  const Editor before = e;
  e.place_paste(600, 200);
  // Searching backwards from position 0 can only match at the very start, so this is a prefix
  // test. The next check makes sure that a reason follows the prefix.
  EXPECT_EQ(e.status.rfind("Paste rejected: ", 0), 0u) << e.status;
  EXPECT_GT(e.status.size(), std::string("Paste rejected: ").size());
  EXPECT_FALSE(e.pasting);
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
  EXPECT_EQ(e.selection, before.selection);
}

TEST(EditorPaste, ABlockInstanceIsSelectedAlone) {
  const PasteScene f = paste_scene();
  Sketch s = f.s;
  const std::uint64_t block = *s.make_block(PasteIds(f.rectangle.begin(), f.rectangle.end()), "Block1");
  Editor e = testing::editor_over(s);
  const Vec2 at = e.to_screen({100, 50});
  e.place_block(block, at.x, at.y);
  EXPECT_EQ(e.status, "Block inserted.");
  EXPECT_EQ(e.undo_stack.size(), 1u);
  std::vector<std::uint64_t> made;
  // The instance is found as the block group whose id differs from the source block's. If none was
  // made, the list stays empty and the size check stops the test.
  for (const auto& [id, g] : e.sketch.groups) {
    if (id != block && std::holds_alternative<group::GroupKind::Block>(g.kind.kind)) made = g.members;
  }
  ASSERT_EQ(made.size(), 4u);
  std::vector<Selection> want;
  for (const std::uint64_t id : made) want.push_back(Selection::entity(id));
  // Order counts here: the selection must follow the member order of the new group.
  EXPECT_EQ(e.selection, want);

  const Editor before = e;
  // No group has this id. The refusal may change the status, but the single undo step from the
  // successful insertion must stay the only one.
  e.place_block(9999, at.x, at.y);
  EXPECT_EQ(e.status.rfind("Insert Block: ", 0), 0u) << e.status;
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.undo_stack.size(), 1u);
}

TEST(EditorPaste, DeleteTakesTheLinesOfADeletedPoint) {
  const PasteScene f = paste_scene();
  const std::uint64_t corner = f.s.entities[f.rectangle[0]].as<Entity::Line>()->end;
  Editor e = testing::editor_over(f.s, {Selection::point(corner)});
  e.delete_selection();
  // The corner ends the bottom line and starts the right one.
  EXPECT_EQ(e.sketch.entities.ids, (PasteIds{f.rectangle[2], f.rectangle[3]}));
  EXPECT_FALSE(e.sketch.points.contains(corner));
  EXPECT_TRUE(e.selection.empty());
  EXPECT_EQ(e.undo_stack.size(), 1u);
  EXPECT_TRUE(e.report.solved());
}

TEST(EditorPaste, DeleteRemovesAFocusedDimensionAlone) {
  PasteScene f = paste_scene();
  const std::uint64_t length = testing::must(f.s.add_constraint(Constraint::Length{f.rectangle[0], 30}));
  Editor e = testing::editor_over(f.s, {Selection::entity(f.rectangle[0])});
  // A line is selected and a dimension focused at the same time. The focus wins: the dimension
  // goes, the selected line survives, and both focus and selection are cleared.
  e.focus = length;
  e.delete_selection();
  EXPECT_FALSE(e.sketch.constraints.contains(length));
  EXPECT_EQ(e.sketch.entities, f.s.entities);
  EXPECT_FALSE(e.focus);
  EXPECT_TRUE(e.selection.empty());
  EXPECT_EQ(e.undo_stack.size(), 1u);
}

TEST(EditorPaste, DeleteWithNothingToDeleteRecordsNoStep) {
  const PasteScene f = paste_scene();
  for (const std::vector<Selection>& selected :
       {std::vector<Selection>{}, std::vector<Selection>{Selection::point(0)}, {Selection::entity(9999)}}) {
    Editor e = testing::editor_over(f.s, selected);
    e.delete_selection();
    // Both sides go through editor_over, so anything it does to a sketch on loading cancels out
    // and only the deletion is judged.
    EXPECT_EQ(e.sketch, testing::editor_over(f.s).sketch);
    EXPECT_TRUE(e.undo_stack.empty());
    EXPECT_TRUE(e.selection.empty());
  }
}

// Random line webs with random points and entities selected, against the rule read directly: an entity
// goes when it is selected or built on a selected point other than the origin; a point goes when it is
// selected or only gone entities used it.
TEST(EditorPaste, DeleteAgainstTheRuleOnRandomWebs) {
  std::mt19937 rng(99);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    // Id 0 is the origin. Listing it lets lines be built on it and lets it be selected, which are
    // the cases where the rule makes an exception.
    std::vector<std::uint64_t> points{0};
    for (int k = 0; k < 12; ++k) points.push_back(s.add_point(static_cast<double>(k), static_cast<double>(k * k % 7)));
    std::uniform_int_distribution<std::size_t> pick(0, points.size() - 1);
    std::vector<std::uint64_t> lines;
    for (int k = 0; k < 14; ++k) {
      // Equal picks are skipped, so a round may have fewer than 14 lines. Two lines may share the
      // same pair of ends.
      const std::uint64_t a = points[pick(rng)], b = points[pick(rng)];
      if (a != b) lines.push_back(testing::add(s, Entity::Line{a, b}));
    }
    std::vector<Selection> selected;
    std::set<std::uint64_t> chosen_points, chosen_lines;
    std::bernoulli_distribution take(0.15);
    for (const std::uint64_t p : points)
      if (take(rng)) {
        selected.push_back(Selection::point(p));
        chosen_points.insert(p);
      }
    for (const std::uint64_t l : lines)
      if (take(rng)) {
        selected.push_back(Selection::entity(l));
        chosen_lines.insert(l);
      }
    // Points were added before lines; shuffling mixes them, as the outcome must not depend on the
    // order of selection.
    std::ranges::shuffle(selected, rng);

    std::set<std::uint64_t> want_lines, want_points;
    std::set<std::uint64_t> used_before;
    for (const std::uint64_t l : lines) {
      const auto* line = s.entities[l].as<Entity::Line>();
      // Records ends of lines that will go as well as of those that stay. This separates a point
      // orphaned by the deletion, which goes, from one that never carried a line, which stays.
      used_before.insert({line->start, line->end});
      // With the origin selected, a line from 0 to 5 stays; with point 5 selected, it goes.
      const bool on_chosen = (line->start != 0 && chosen_points.contains(line->start)) ||
                             (line->end != 0 && chosen_points.contains(line->end));
      if (!chosen_lines.contains(l) && !on_chosen) {
        want_lines.insert(l);
        want_points.insert({line->start, line->end});
      }
    }
    for (const std::uint64_t p : points)
      if (p != 0 && !used_before.contains(p) && !chosen_points.contains(p)) want_points.insert(p);
    // The sketch's point list does not hold the origin, though surviving lines may have added it
    // here.
    want_points.erase(0);

    Editor e = testing::editor_over(s, selected);
    e.delete_selection();
    EXPECT_EQ(std::set<std::uint64_t>(e.sketch.entities.ids.begin(), e.sketch.entities.ids.end()), want_lines) << round;
    EXPECT_EQ(std::set<std::uint64_t>(e.sketch.points.ids.begin(), e.sketch.points.ids.end()), want_points) << round;
    // The local list counts the origin, hence the minus one: with 12 added points it has 13
    // entries, and 12 kept points mean that none was lost. A step is recorded only if a line or
    // point went.
    EXPECT_EQ(e.undo_stack.size(), want_lines.size() == lines.size() && want_points.size() == points.size() - 1 ? 0u : 1u);
  }
}

}  // namespace
}  // namespace ombric_sketch::editor
