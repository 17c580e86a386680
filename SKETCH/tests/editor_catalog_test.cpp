// The sketch editor's command catalogue: the 28 entries with their stable ids, their states and reasons
// for the tool, selection, focus and sketch, the relation entries' labels, and the shared cached list.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using catalog::Availability;
using catalog::CommandGroup;
using catalog::CommandSpec;
using host::Command;
using host::ConstraintKind;
using model::Constraint;
using model::Sketch;
using testing::must;

using testing::editor_over;

// Looks an entry up by id and returns a reference into the list passed in, so that list must
// outlive the result. Callers that pass a temporary catalogue either read a field in the same
// expression or copy the whole CommandSpec.
const CommandSpec& catalog_entry(const std::vector<CommandSpec>& list, std::string_view id) {
  const auto at = std::ranges::find(list, id, &CommandSpec::id);
  EXPECT_NE(at, list.end()) << id;
  return *at;
}

// Pins the whole table by position: ids, labels, groups and twins. Moving, renaming or inserting
// an entry in the catalogue means changing the same row here, and the numeric indexes further down
// with it.
TEST(EditorCatalog, EntriesInOrderWithStableIds) {
  struct CatalogIdRow {
    std::string_view id;
    std::string_view label;
    CommandGroup group;
    // The id of a paired entry. The pairing runs one way: "sketch.arc" names "sketch.arc.tangent",
    // while the tangent entry itself names no twin.
    std::optional<std::string_view> twin;
  };
  using G = CommandGroup;
  // Sized by COMMAND_COUNT, so too many rows do not compile. Too few would leave empty rows at the
  // end, and their empty ids then fail the comparison in the loop.
  const std::array<CatalogIdRow, catalog::COMMAND_COUNT> want = {{
      {"sketch.line", "Line", G::Draw, std::nullopt},
      {"sketch.rectangle", "Rectangle", G::Draw, "sketch.rectangle.centre"},
      {"sketch.rectangle.centre", "Centre rectangle", G::Draw, std::nullopt},
      {"sketch.circle", "Circle", G::Draw, std::nullopt},
      {"sketch.arc", "Arc", G::Draw, "sketch.arc.tangent"},
      {"sketch.arc.tangent", "Tangent arc", G::Draw, std::nullopt},
      {"sketch.point", "Point", G::Draw, std::nullopt},
      {"sketch.dimension", "Dimension", G::Dimension, "sketch.dimension.suggest"},
      {"sketch.trim", "Trim", G::Modify, "sketch.trim.extend"},
      {"sketch.trim.extend", "Extend", G::Modify, std::nullopt},
      {"sketch.offset", "Offset", G::Modify, std::nullopt},
      {"sketch.mirror_symmetric", "Mirror", G::Modify, std::nullopt},
      {"sketch.horizontal", "Horizontal", G::Relation, std::nullopt},
      {"sketch.vertical", "Vertical", G::Relation, std::nullopt},
      {"sketch.parallel", "Parallel", G::Relation, std::nullopt},
      {"sketch.perpendicular", "Perpendicular", G::Relation, std::nullopt},
      {"sketch.coincident", "Coincident", G::Relation, std::nullopt},
      {"sketch.midpoint", "Midpoint", G::Relation, std::nullopt},
      {"sketch.tangent", "Tangent", G::Relation, std::nullopt},
      {"sketch.equal", "Equal", G::Relation, std::nullopt},
      {"sketch.fix", "Fix", G::Relation, std::nullopt},
      {"sketch.construction", "Construction", G::Modify, std::nullopt},
      {"sketch.delete", "Delete", G::Modify, std::nullopt},
      {"sketch.constraint_badges", "Constraint badges", G::View, std::nullopt},
      {"sketch.driven_driving", "Driven ↔ driving", G::Dimension, std::nullopt},
      {"sketch.project", "Project", G::Modify, std::nullopt},
      {"sketch.unlink", "Unlink", G::Modify, std::nullopt},
      {"sketch.dimension.suggest", "Suggest dimensions", G::Dimension, std::nullopt},
  }};
  const Editor e = Editor::new_();
  const auto list = e.catalog();
  // Stops the test on a size mismatch, because the loop and the checks after it index the list
  // directly.
  ASSERT_EQ(list->size(), want.size());
  for (std::size_t i = 0; i < want.size(); ++i) {
    const CommandSpec& got = (*list)[i];
    EXPECT_EQ(got.id, want[i].id) << i;
    EXPECT_EQ(got.label, want[i].label) << i;
    EXPECT_EQ(got.group, want[i].group) << i;
    EXPECT_EQ(got.twin, want[i].twin) << i;
    // Only entries that can run come without a reason.
    const bool runs = got.state == Availability::Ready || got.state == Availability::Adds;
    // Checks both directions at once: an entry that can't run must give a reason, and an entry
    // that runs must not. Holds and Conflicts therefore count as not running, just like
    // Unavailable.
    EXPECT_EQ(got.reason.has_value(), !runs) << got.id;
  }
  // Commands of the tools and relations.
  EXPECT_EQ((*list)[1].command, (Command{Command::Tool{Tool::Rectangle}}));
  // The plain Arc entry starts the three-point tool; the ids and labels alone don't tell which arc
  // tool it is.
  EXPECT_EQ((*list)[4].command, (Command{Command::Tool{Tool::ThreePointArc}}));
  EXPECT_EQ((*list)[11].command, (Command{Command::Tool{Tool::Mirror}}));
  EXPECT_EQ((*list)[16].command, (Command{Command::Relation{ConstraintKind::Coincident}}));
  EXPECT_EQ((*list)[20].command, (Command{Command::Relation{ConstraintKind::Fix}}));
  EXPECT_EQ((*list)[21].command, (Command{Command::Construction{}}));
  EXPECT_EQ((*list)[22].command, (Command{Command::Delete{}}));
  EXPECT_EQ((*list)[23].command, (Command{Command::CycleBadges{}}));
  // Project (index 25) and Suggest dimensions (index 27) carry no command. Having none doesn't
  // follow from being unavailable: Project is Ready in a new editor, so callers must test the
  // command itself before using it.
  EXPECT_FALSE((*list)[25].command);
  EXPECT_FALSE((*list)[27].command);
}

// Fixes the states for an empty sketch with nothing selected. The reasons fall into two families:
// "Nothing to ... yet." where the sketch lacks material, and "Select ... first." where the
// selection or focus does.
TEST(EditorCatalog, NewEditorStates) {
  const Editor e = Editor::new_();
  const auto list = e.catalog();
  struct CatalogStateRow {
    std::string_view id;
    Availability state;
    std::optional<std::string_view> reason;
  };
  // Rows are found by id rather than position, so this list can cover just part of the catalogue
  // and doesn't depend on its order.
  const std::vector<CatalogStateRow> rows = {
      {"sketch.line", Availability::Ready, std::nullopt},
      {"sketch.dimension", Availability::Unavailable, "Nothing to dimension yet."},
      {"sketch.trim", Availability::Unavailable, "Nothing to trim yet."},
      {"sketch.trim.extend", Availability::Unavailable, "Nothing to extend yet."},
      {"sketch.offset", Availability::Unavailable, "Nothing to offset yet."},
      {"sketch.mirror_symmetric", Availability::Ready, std::nullopt},
      {"sketch.horizontal", Availability::Unavailable, "Select geometry first."},
      {"sketch.fix", Availability::Unavailable, "Select geometry first."},
      {"sketch.construction", Availability::Unavailable, "Select geometry first."},
      {"sketch.delete", Availability::Unavailable, "Select geometry first."},
      {"sketch.constraint_badges", Availability::Ready, std::nullopt},
      {"sketch.driven_driving", Availability::Unavailable, "Select a dimension first."},
      {"sketch.project", Availability::Ready, std::nullopt},
      {"sketch.unlink", Availability::Unavailable, "Select projected geometry first."},
      {"sketch.dimension.suggest", Availability::Unavailable, "Suggest dimensions comes later."},
  };
  for (const CatalogStateRow& row : rows) {
    const CommandSpec& spec = catalog_entry(*list, row.id);
    EXPECT_EQ(spec.state, row.state) << row.id;
    // A nullopt in the row demands that no reason is given, so Ready rows are checked for a stray
    // reason too.
    EXPECT_EQ(spec.reason, row.reason) << row.id;
  }
  // Driven/driving has no command here because ToggleDriven carries the id of a dimension, and a
  // new editor has none in focus.
  EXPECT_FALSE(catalog_entry(*list, "sketch.driven_driving").command);
}

// One free point is enough to make Dimension ready, while Trim, Extend and Offset stay
// unavailable. The states thus depend on what the sketch contains, not just on whether it is
// empty.
TEST(EditorCatalog, PointsAloneCanBeDimensioned) {
  Sketch s;
  s.add_point(3, 4);
  const Editor e = editor_over(s);
  const auto list = e.catalog();
  EXPECT_EQ(catalog_entry(*list, "sketch.dimension").state, Availability::Ready);
  EXPECT_EQ(catalog_entry(*list, "sketch.trim").state, Availability::Unavailable);
  EXPECT_EQ(catalog_entry(*list, "sketch.trim.extend").state, Availability::Unavailable);
  EXPECT_EQ(catalog_entry(*list, "sketch.offset").state, Availability::Unavailable);
}

// Construction has two ways to be ready: selected geometry, or a drawing tool that is on. Here
// nothing is selected, so the Line tool alone makes it ready, and Delete, which has no such second
// way, stays unavailable.
TEST(EditorCatalog, ConstructionInADrawingTool) {
  Editor e = Editor::new_();
  e.set_tool(Tool::Line);
  const auto list = e.catalog();
  EXPECT_EQ(catalog_entry(*list, "sketch.construction").state, Availability::Ready);
  EXPECT_EQ(catalog_entry(*list, "sketch.delete").state, Availability::Unavailable);
  // Pan is a tool as well but draws nothing, so Construction falls back to needing a selection.
  // The catalogue is fetched again because the earlier list belongs to the Line tool.
  e.set_tool(Tool::Pan);
  EXPECT_EQ(catalog_entry(*e.catalog(), "sketch.construction").state, Availability::Unavailable);
}

// One sketch serves all the cases; each editor differs in its selection or tool. The geometry is
// placed so that the relations tested don't already hold, apart from the Horizontal added on
// purpose.
TEST(EditorCatalog, RelationEntriesFollowTheSelection) {
  Sketch s;
  const std::uint64_t p1 = s.add_point(-3, 2);
  // The mirror image of (-3, 2) across the vertical axis line would be (3, 2). At (3, 5) this
  // point isn't symmetric yet, so Symmetric reads Adds further down and not Holds.
  const std::uint64_t p2 = s.add_point(3, 5);
  const std::uint64_t axis = s.add_line(0, -10, 0, 10);
  const std::uint64_t c1 = s.add_circle(20, 0, 5);
  // Its centre (21, 1) differs from the first circle's (20, 0), so the two circles don't start out
  // concentric.
  const std::uint64_t c2 = s.add_circle(21, 1, 2);
  const std::uint64_t flat = s.add_line(30, 0, 40, 0);
  // Rises by 1 over a length of 10 while the other line is level, so Parallel still has something
  // to add for this pair.
  const std::uint64_t other = s.add_line(30, 5, 40, 6);
  must(s.add_constraint(Constraint::Horizontal{flat}));

  // Two points and a line: Mirror turns into Symmetric, unless the Mirror tool is on.
  Editor e = editor_over(s, {Selection::point(p1), Selection::point(p2), Selection::entity(axis)});
  // Copied, not bound by reference: the list comes from a temporary pointer, and the editor moves
  // on to another catalogue once the tool changes.
  const CommandSpec symmetric = catalog_entry(*e.catalog(), "sketch.mirror_symmetric");
  EXPECT_EQ(symmetric.label, "Symmetric");
  EXPECT_EQ(symmetric.group, CommandGroup::Relation);
  // The entry keeps its id and its place in the list while its label, group, command and twin may
  // differ. Code that remembers an entry by id must read the command afresh each time.
  EXPECT_EQ(symmetric.command, (Command{Command::Relation{ConstraintKind::Symmetric}}));
  EXPECT_FALSE(symmetric.twin);
  EXPECT_EQ(symmetric.state, Availability::Adds);
  e.set_tool(Tool::Mirror);
  const CommandSpec mirror = catalog_entry(*e.catalog(), "sketch.mirror_symmetric");
  EXPECT_EQ(mirror.label, "Mirror");
  EXPECT_EQ(mirror.group, CommandGroup::Modify);

  // Two circles: Coincident reads Concentric; two lines: Collinear; the origin and a circle: Concentric.
  EXPECT_EQ(
      catalog_entry(*editor_over(s, {Selection::entity(c1), Selection::entity(c2)}).catalog(), "sketch.coincident")
          .label,
      "Concentric");
  EXPECT_EQ(
      catalog_entry(*editor_over(s, {Selection::entity(flat), Selection::entity(other)}).catalog(), "sketch.coincident")
          .label,
      "Collinear");
  // Point id 0 is the origin, which needs no add_point call. With a circle it reads Concentric, as
  // two circles do.
  EXPECT_EQ(
      catalog_entry(*editor_over(s, {Selection::point(0), Selection::entity(c1)}).catalog(), "sketch.coincident").label,
      "Concentric");
  // Two points get no special wording, so the label stays at its default.
  EXPECT_EQ(
      catalog_entry(*editor_over(s, {Selection::point(p1), Selection::point(p2)}).catalog(), "sketch.coincident").label,
      "Coincident");

  // States and reasons of the relation entries.
  const auto list = editor_over(s, {Selection::entity(flat)}).catalog();
  // The constraint added to this line during the setup makes the entry read Holds. A relation
  // already present is told apart from one that lacks a fitting selection, as Parallel does just
  // below with a single line.
  EXPECT_EQ(catalog_entry(*list, "sketch.horizontal").state, Availability::Holds);
  EXPECT_EQ(catalog_entry(*list, "sketch.horizontal").reason, "The sketch already holds this.");
  EXPECT_EQ(catalog_entry(*list, "sketch.parallel").state, Availability::Unavailable);
  EXPECT_EQ(catalog_entry(*list, "sketch.parallel").reason, "Parallel needs two lines.");
  const auto two = editor_over(s, {Selection::entity(flat), Selection::entity(other)}).catalog();
  EXPECT_EQ(catalog_entry(*two, "sketch.parallel").state, Availability::Adds);
  EXPECT_FALSE(catalog_entry(*two, "sketch.parallel").reason);
}

// Both ends are fixed, at x = 0 and x = 10. Vertical would need the two x values to be equal, so
// the selection fits the relation but the sketch can't satisfy it, which gives Conflicts rather
// than Unavailable.
TEST(EditorCatalog, ConflictingRelationSaysSo) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  // A line stores the ids of its end points, not coordinates, and Fixed takes a point id with a
  // position. That is why the line is looked up first.
  const auto* ends = s.entities.get(line)->as<model::Entity::Line>();
  must(s.add_constraint(Constraint::Fixed{ends->start, 0, 0}));
  must(s.add_constraint(Constraint::Fixed{ends->end, 10, 0}));
  const auto list = editor_over(s, {Selection::entity(line)}).catalog();
  EXPECT_EQ(catalog_entry(*list, "sketch.vertical").state, Availability::Conflicts);
  EXPECT_EQ(catalog_entry(*list, "sketch.vertical").reason, "It conflicts with the sketch's other relations.");
  // Both ends already fixed: Fix still runs.
  EXPECT_EQ(catalog_entry(*list, "sketch.fix").state, Availability::Adds);
}

// Driven/driving follows the focus, while Unlink and Delete follow the selection. The test changes
// one of the two at a time to keep these inputs apart.
TEST(EditorCatalog, DrivenToggleAndUnlink) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const std::uint64_t projected = s.add_line(0, 5, 10, 5);
  // Membership in linked is what makes this line count as projected geometry for Unlink.
  s.linked.insert(projected);
  const std::uint64_t flat = must(s.add_constraint(Constraint::Horizontal{line}));
  const std::uint64_t length = must(s.add_constraint(Constraint::Length{line, 10}));
  Editor e = editor_over(s, {Selection::entity(line)});
  // Focus may name any constraint. Horizontal is a relation without a value, so there is nothing
  // to toggle and the entry stays unavailable.
  e.focus = flat;
  EXPECT_EQ(catalog_entry(*e.catalog(), "sketch.driven_driving").state, Availability::Unavailable);
  e.focus = length;
  const CommandSpec driven = catalog_entry(*e.catalog(), "sketch.driven_driving");
  EXPECT_EQ(driven.state, Availability::Ready);
  // The command holds the id of the focused dimension, so a catalogue kept from an earlier focus
  // would toggle the wrong one.
  EXPECT_EQ(driven.command, (Command{Command::ToggleDriven{length}}));
  EXPECT_EQ(catalog_entry(*e.catalog(), "sketch.unlink").state, Availability::Unavailable);
  // The selection is now mixed: an ordinary line and a projected one. One projected curve is
  // enough to make Unlink ready.
  e.selection.push_back(Selection::entity(projected));
  EXPECT_EQ(catalog_entry(*e.catalog(), "sketch.unlink").state, Availability::Ready);
  EXPECT_EQ(catalog_entry(*e.catalog(), "sketch.delete").state, Availability::Ready);
}

// The catalogue is cached under a key. Comparing raw pointers shows whether the list was reused or
// rebuilt, which comparing contents couldn't, since two builds may be equal.
TEST(EditorCatalog, SharedUntilTheKeyChanges) {
  Sketch s;
  const std::uint64_t a = s.add_line(0, 0, 10, 1);
  const std::uint64_t b = s.add_line(0, 5, 10, 7);
  Editor e = editor_over(s, {Selection::entity(a)});
  const auto first = e.catalog();
  EXPECT_EQ(e.catalog().get(), first.get());
  // The pointer, hover and view are not part of the key.
  e.pointer = {300, 200};
  e.scale = 9.0;
  EXPECT_EQ(e.catalog().get(), first.get());
  // Runs one change and expects a new list, then the same new list on a second call, so the fresh
  // result must be cached too. The changes pile up on one editor, each starting from the state the
  // previous one left.
  const auto each_change = [&](const char* what, auto&& change) {
    // Held across the change on purpose. If the old list were freed, a new one could land at the
    // same address and look like a reuse.
    const auto before = e.catalog();
    change();
    const auto after = e.catalog();
    EXPECT_NE(after.get(), before.get()) << what;
    EXPECT_EQ(e.catalog().get(), after.get()) << what;
  };
  each_change("selection", [&] { e.selection.push_back(Selection::entity(b)); });
  // Written straight to the field, without set_tool. The key must be compared on each call, since
  // no setter gets the chance to drop the cached list.
  each_change("tool", [&] { e.tool = Tool::Line; });
  each_change("focus", [&] { e.focus = 7; });
  // Even a coordinate changed in place counts, so the key covers the contents of the sketch and
  // not just the number of items or their ids.
  each_change("a moved point", [&] { e.sketch.points.values.front().x += 1.0; });
  each_change("a relation", [&] { (void)e.sketch.add_constraint(Constraint::Horizontal{a}); });
  each_change("construction", [&] { e.sketch.construction.insert(b); });
  // A relation applied shows at once.
  Editor f = editor_over(s, {Selection::entity(a)});
  EXPECT_EQ(catalog_entry(*f.catalog(), "sketch.horizontal").state, Availability::Adds);
  ASSERT_TRUE(f.apply_constraint(Constraint::Horizontal{a}));
  EXPECT_EQ(catalog_entry(*f.catalog(), "sketch.horizontal").state, Availability::Holds);
}

}  // namespace
}  // namespace ombric_sketch::editor
