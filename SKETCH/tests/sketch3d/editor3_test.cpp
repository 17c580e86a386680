// The 3D sketch editor's state, history and commands: loading, undo and redo, the shortcut table, tool
// switches and chains, Next Plane, Delete, Construction, finishing splines, Select Other, Fully Define, the
// entries Smart Dimension and Bend Radius open, refresh and the evaluation of typed values.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/sketch3d/editor.hpp"
#include "ombric_sketch/spline.hpp"
#include "editor3_support.hpp"

namespace sketch3d_editor_test {

using ombric_sketch::sketch3d::editor::Command3;
using ombric_sketch::sketch3d::editor::Editor3;
using ombric_sketch::sketch3d::editor::Evaluator3;
using ombric_sketch::sketch3d::editor::Selection;
using ombric_sketch::sketch3d::editor::Shortcut3;
using ombric_sketch::sketch3d::editor::Target3;
using ombric_sketch::sketch3d::editor::Tool3;
using ombric_sketch::sketch3d::model::Constraint3;
using ombric_sketch::sketch3d::model::Entity3;
using ombric_sketch::sketch3d::model::Sketch3;
using ombric_sketch::sketch3d::model::Vec3;
using ombric_sketch::sketch3d::tools::Relation3;

// Two lines meeting at a right angle in (10, 0, 0): a, b, c with lines ab and bc.
struct Corner3 {
  Sketch3 sketch;
  // The id fields hold what the sketch hands out, so a test can name a point or line without
  // knowing its number. Points are added first because a line is stored as the ids of its two
  // ends.
  std::uint64_t a = 0, b = 0, c = 0, ab = 0, bc = 0;
  Corner3() {
    a = sketch.add_point({0, 0, 0});
    b = sketch.add_point({10, 0, 0});
    c = sketch.add_point({10, 10, 0});
    ab = sketch.add_entity(Entity3::Line{a, b}).value();
    bc = sketch.add_entity(Entity3::Line{b, c}).value();
  }
};

// Loads through set_sketch, so the editor starts with empty undo and redo stacks and a revision
// that has already counted the load. The check is an EXPECT because the fatal ASSERT macros can't
// be used in a function that returns a value; a refused sketch is reported and the test runs on.
Editor3 loaded3(const Sketch3& s) {
  Editor3 e = Editor3::new_();
  EXPECT_TRUE(e.set_sketch(s));
  return e;
}

TEST(Editor3State, NewLoadAndCheckpoint) {
  Editor3 e = Editor3::new_();
  // A new editor already counts as solved, with nothing in it. Later tests lean on these defaults,
  // such as the unit of 1.0, and set a field only where they need another value.
  EXPECT_TRUE(e.report.solved());
  EXPECT_EQ(e.unit, 1.0);
  EXPECT_EQ(e.step, 5.0);
  EXPECT_EQ(e.tool, Tool3::Select);
  EXPECT_EQ(e.bend_radius, 5.0);
  EXPECT_EQ(e.revision, 0U);

  Sketch3 s;
  const auto a = s.add_point({0, 0, 0});
  const auto b = s.add_point({3, 4, 0});
  const auto line = s.add_entity(Entity3::Line{a, b}).value();
  // The points are 5 apart (3-4-5), while the constraint asks for 10. Loading therefore has to
  // solve and move points, not just copy the sketch.
  s.add_constraint(Constraint3::Length{line, 10.0}).value();
  // Each field is filled by hand, so that a field set_sketch forgets to clear shows up below.
  // Stale ids in the selection, hover or chain start could otherwise name geometry of the previous
  // sketch.
  e.undo.push_back(Sketch3{});
  e.redo.push_back(Sketch3{});
  e.selection.insert(Selection::point(a));
  e.hover = Selection::entity(line);
  e.start = Target3::Point{a};
  e.points.push_back(Target3::Position{{1, 2, 3}});
  e.tool = Tool3::Line;
  e.base_plane = 2;
  ASSERT_TRUE(e.set_sketch(s));
  EXPECT_TRUE(e.undo.empty());
  EXPECT_TRUE(e.redo.empty());
  EXPECT_TRUE(e.selection.empty());
  EXPECT_FALSE(e.hover);
  EXPECT_FALSE(e.start);
  EXPECT_TRUE(e.points.empty());
  // Tool and base plane stay; the paint list was taken.
  EXPECT_EQ(e.tool, Tool3::Line);
  EXPECT_EQ(e.base_plane, 2);
  EXPECT_EQ(e.revision, 1U);
  EXPECT_EQ(e.polylines.size(), 2U);
  // Loaded solved: the line takes its length.
  const auto ends = *e.sketch.line(line);
  EXPECT_NEAR((ends.second - ends.first).length(), 10.0, 1e-6);

  // A refused sketch leaves the editor as it was.
  Sketch3 broken;
  // Inserting straight into the entity table bypasses add_entity, which gives a sketch whose line
  // names points it doesn't hold. Loading has to detect that by itself.
  broken.entities.insert(broken.id(), Entity3::Line{a, 9999});
  // The copy is taken from the editor and not from s, because solving has already moved the line
  // from length 5 to 10.
  const Sketch3 kept = e.sketch;
  ASSERT_FALSE(e.set_sketch(broken));
  EXPECT_EQ(e.sketch, kept);

  // checkpoint takes the state before a change and compares it with the current sketch. Equal
  // states record nothing. The empty sketch passed next differs, so it goes onto the undo stack
  // and the redo stack is cleared, since its states no longer follow from the current one.
  e.checkpoint(e.sketch);
  EXPECT_TRUE(e.undo.empty());
  e.redo.push_back(Sketch3{});
  e.checkpoint(Sketch3{});
  EXPECT_EQ(e.undo, std::vector<Sketch3>{Sketch3{}});
  EXPECT_TRUE(e.redo.empty());
}

TEST(Editor3Commands, ShortcutTable) {
  struct ShortcutRow3 {
    char32_t key;
    bool shift, command, alt;
    std::optional<Command3> expected;
  };
  // Wraps the tool in the optional the table stores, so that rows with a command and rows with
  // nullopt share one type.
  const auto tool = [](Tool3 t) { return std::optional<Command3>{Command3::Tool{t}}; };
  // The key is matched in lower case with shift as a separate flag, so U'V' gives nothing even
  // without shift. A modifier that a row doesn't ask for blocks the shortcut: command with v, alt
  // with l, or alt added to command and z.
  const ShortcutRow3 rows[] = {
      {U'v', false, false, false, tool(Tool3::Select)},
      {U'l', false, false, false, tool(Tool3::Line)},
      {U'l', true, false, false, tool(Tool3::Centerline)},
      {U'a', false, false, false, tool(Tool3::CenterpointArc)},
      {U'a', true, false, false, tool(Tool3::TangentArc)},
      {U'n', false, false, false, tool(Tool3::Spline)},
      {U't', false, false, false, tool(Tool3::Trim)},
      {U'e', false, false, false, tool(Tool3::Extend)},
      {U'u', false, false, false, tool(Tool3::Fillet)},
      {U'd', false, false, false, Command3{Command3::SmartDimension{}}},
      {U'x', false, false, false, Command3{Command3::Construction{}}},
      {U'z', false, true, false, Command3{Command3::Undo{}}},
      {U'z', true, true, false, Command3{Command3::Redo{}}},
      // Keys that give nothing.
      {U'v', true, false, false, std::nullopt},
      {U'v', false, true, false, std::nullopt},
      {U'l', false, false, true, std::nullopt},
      {U'n', true, false, false, std::nullopt},
      {U'x', true, false, false, std::nullopt},
      {U'd', false, true, false, std::nullopt},
      {U'z', false, false, false, std::nullopt},
      {U'z', false, true, true, std::nullopt},
      {U'V', false, false, false, std::nullopt},
      {U'q', false, false, false, std::nullopt},
      {U'p', false, false, false, std::nullopt},
      {U's', false, false, false, std::nullopt},
  };
  for (const ShortcutRow3& row : rows) {
    // The key is traced as its code number, because a char32_t has no plain text output here. The
    // Redo row, for example, reads "122 shift command".
    SCOPED_TRACE(std::to_string(static_cast<unsigned>(row.key)) + (row.shift ? " shift" : "") +
                 (row.command ? " command" : "") + (row.alt ? " alt" : ""));
    EXPECT_EQ(Command3::from_shortcut(Shortcut3{row.key, row.shift, row.command, row.alt}), row.expected);
  }
}

TEST(Editor3Commands, Labels) {
  // For Tool and Relation the label depends on the value the command carries, so the rows vary
  // that value as well as the command: Along with axis Z gives "Along Z".
  const std::pair<Command3, std::string_view> rows[] = {
      {Command3::Tool{Tool3::ThreePointArc}, "3 Point Arc"},
      {Command3::Tool{Tool3::Trim}, "Trim Entities"},
      {Command3::Tool{Tool3::Fillet}, "Sketch Fillet"},
      {Command3::Redo{}, "Redo"},
      {Command3::NextPlane{}, "Next Plane (Tab)"},
      {Command3::Relation{Relation3::Along{ombric_sketch::sketch3d::model::Axis3::Z}}, "Along Z"},
      {Command3::Relation{Relation3::OnPlane{}}, "On Plane"},
      {Command3::FullyDefine{}, "Fully Define Sketch"},
  };
  for (const auto& [command, label] : rows) EXPECT_EQ(command.label(), label);
}

TEST(Editor3History, UndoAndRedoAroundALoadedSketch) {
  const Corner3 corner;
  Editor3 e = loaded3(corner.sketch);
  const Sketch3 loaded = e.sketch;
  // Undo on an empty stack must leave the redo stack empty too. Pushing the current sketch there
  // would offer a redo of a change that was never made.
  e.command(Command3::Undo{});
  EXPECT_EQ(e.sketch, loaded);
  EXPECT_TRUE(e.redo.empty());

  e.selection.insert(Selection::entity(corner.ab));
  e.command(Command3::Construction{});
  ASSERT_EQ(e.undo.size(), 1U);
  const Sketch3 changed = e.sketch;
  EXPECT_TRUE(changed.construction.contains(corner.ab));

  // A chain start is planted before the undo because it refers to a point by id, and the restored
  // sketch may not hold that point. Undo drops it even here, where the point survives.
  e.start = Target3::Point{corner.c};
  e.command(Command3::Undo{});
  EXPECT_EQ(e.sketch, loaded);
  EXPECT_FALSE(e.start);
  EXPECT_TRUE(e.report.solved());
  e.command(Command3::Redo{});
  EXPECT_EQ(e.sketch, changed);
  // Redo moves the step back, so the undo stack is at one entry again and the same change can be
  // undone once more.
  EXPECT_EQ(e.undo.size(), 1U);
  EXPECT_TRUE(e.redo.empty());
  // An empty redo stack does nothing.
  e.command(Command3::Redo{});
  EXPECT_EQ(e.sketch, changed);
}

TEST(Editor3History, CommandsThatChangeNothingRecordNothing) {
  const Corner3 corner;
  Editor3 e = loaded3(corner.sketch);
  // With an empty selection neither command has anything to act on, so neither may leave an undo
  // step that would appear to do nothing.
  e.command(Command3::Delete{});
  e.command(Command3::Construction{});
  // An id that names no curve takes no construction mark.
  e.selection.insert(Selection::entity(4242));
  e.command(Command3::Construction{});
  EXPECT_TRUE(e.undo.empty());

  // Toggled twice: back where it started, one step each.
  e.selection = {Selection::entity(corner.bc)};
  e.command(Command3::Construction{});
  e.command(Command3::Construction{});
  // The net change is zero, yet two steps are recorded: each command is compared with the state
  // just before it, not with the loaded one.
  EXPECT_EQ(e.sketch, corner.sketch);
  EXPECT_EQ(e.undo.size(), 2U);
}

TEST(Editor3History, DeleteTakesCurvesOnSelectedPointsAndSettlesUndo) {
  Corner3 corner;
  const auto plane = corner.sketch.add_plane({0, 0, 5}, {0, 0, 2}, "Top").value();
  // This point belongs to no line, so it outlives the delete below and shows that the selection is
  // filtered item by item.
  const auto free = corner.sketch.add_point({50, 50, 50});
  Editor3 e = loaded3(corner.sketch);
  e.selection = {Selection::entity(plane)};
  // Draw On Plane takes the plane from the selection and then empties the selection, so the next
  // command doesn't act on the plane by accident.
  e.command(Command3::DrawOnPlane{});
  EXPECT_EQ(e.drawing_plane, plane);
  EXPECT_TRUE(e.selection.empty());

  // The corner point takes both lines with it (and their other ends); the plane goes and drawing falls back to the base plane.
  e.selection = {Selection::point(corner.b), Selection::entity(plane)};
  e.command(Command3::Delete{});
  EXPECT_TRUE(e.sketch.entities.empty());
  EXPECT_FALSE(e.sketch.points.contains(corner.b));
  EXPECT_FALSE(e.sketch.planes.contains(plane));
  EXPECT_FALSE(e.drawing_plane);
  EXPECT_TRUE(e.selection.empty());
  // Two lines, their points and a plane go in one command and come back with one undo.
  ASSERT_EQ(e.undo.size(), 1U);

  e.command(Command3::Undo{});
  // The expected state passes through a fresh load, so that whatever loading does to a sketch has
  // been done on both sides of the comparison.
  EXPECT_EQ(e.sketch, loaded3(corner.sketch).sketch);
  // Redo drops selection items and a drawing plane whose geometry is gone again.
  e.selection = {Selection::point(corner.b), Selection::entity(corner.ab), Selection::point(free),
                 Selection::point(0)};
  // Set directly, since undo brought the plane back but the drawing plane was cleared by the
  // delete. Redo removes the plane again and must not leave its id behind.
  e.drawing_plane = plane;
  e.command(Command3::Redo{});
  EXPECT_FALSE(e.sketch.points.contains(corner.a));
  EXPECT_FALSE(e.drawing_plane);
  // The corner point and line ab are gone again and leave the selection. The free point and point
  // id 0 stay.
  EXPECT_EQ(e.selection,
            (ombric_sketch::sketch3d::editor::SelectionSet{Selection::point(0), Selection::point(free)}));
}

TEST(Editor3Commands, NextPlaneClearsADrawingPlaneFirst) {
  Sketch3 s;
  const auto plane = s.add_plane({0, 0, 0}, {1, 1, 0}, "Slant").value();
  Editor3 e = loaded3(s);
  e.drawing_plane = plane;
  // The first step only leaves the drawing plane, and base_plane stays 0. The steps after it cycle
  // 1, 2 and back to 0, so a user returns to the base plane used before and doesn't skip one.
  e.command(Command3::NextPlane{});
  EXPECT_FALSE(e.drawing_plane);
  EXPECT_EQ(e.base_plane, 0);
  for (const int expected : {1, 2, 0}) {
    e.command(Command3::NextPlane{});
    EXPECT_EQ(e.base_plane, expected);
  }
}

TEST(Editor3Commands, ToolSwitchesKeepLineChainsOnly) {
  const Corner3 corner;
  // A chain is kept when both tools are among Line, Centerline and TangentArc, which can continue
  // from the end of the last curve. Choosing Line while in Line also keeps it. The pending picks
  // and the message go in every row.
  struct SwitchRow3 {
    Tool3 from, to;
    bool kept;
  };
  const SwitchRow3 rows[] = {
      {Tool3::Line, Tool3::TangentArc, true}, {Tool3::TangentArc, Tool3::Centerline, true},
      {Tool3::Line, Tool3::Line, true},       {Tool3::Line, Tool3::Spline, false},
      {Tool3::Spline, Tool3::Line, false},    {Tool3::Line, Tool3::Select, false},
  };
  for (const SwitchRow3& row : rows) {
    // Packs both tools into one number, so that a failing row can be told apart: the last two
    // digits are the new tool, the digits before them the old one.
    SCOPED_TRACE(static_cast<int>(row.from) * 100 + static_cast<int>(row.to));
    Editor3 e = loaded3(corner.sketch);
    e.tool = row.from;
    e.start = Target3::Point{corner.c};
    e.last_curve = std::pair{corner.bc, corner.c};
    e.points.push_back(Target3::Position{{1, 1, 1}});
    e.message = "Earlier";
    e.command(Command3::Tool{row.to});
    EXPECT_EQ(e.tool, row.to);
    EXPECT_TRUE(e.points.empty());
    EXPECT_FALSE(e.message);
    EXPECT_EQ(e.start.has_value(), row.kept);
    EXPECT_EQ(e.last_curve.has_value(), row.kept);
  }
}

TEST(Editor3Commands, FinishingSplines) {
  const Corner3 corner;
  // One pick is dropped without adding anything.
  Editor3 e = loaded3(corner.sketch);
  e.tool = Tool3::Spline;
  // A single pick defines no curve. Finish still empties the list, so the next spline doesn't
  // begin with a forgotten point.
  e.points = {Target3::Position{{0, 5, 0}}};
  e.command(Command3::Finish{});
  EXPECT_TRUE(e.points.empty());
  EXPECT_EQ(e.sketch, loaded3(corner.sketch).sketch);
  EXPECT_TRUE(e.undo.empty());

  // Starting on an existing point reuses it.
  e.points = {Target3::Point{corner.c}, Target3::Position{{0, 20, 0}}, Target3::Position{{-10, 25, 3}}};
  const std::size_t before = e.sketch.points.size();
  e.command(Command3::Finish{});
  ASSERT_EQ(e.sketch.entities.size(), 3U);
  const auto* spline = std::get_if<Entity3::Spline>(&e.sketch.entities.values.back().kind);
  ASSERT_NE(spline, nullptr);
  EXPECT_EQ(spline->points.front(), corner.c);
  EXPECT_TRUE(spline->weights.empty());
  // The spline stores control points, whose number comes from the interpolation and not from the
  // picks. All of them are new except the first, which is the existing corner point, hence the
  // minus one.
  EXPECT_EQ(e.sketch.points.size(), before + spline->points.size() - 1);
  // One step in total: the dropped single pick before it recorded nothing.
  EXPECT_EQ(e.undo.size(), 1U);

  // Three new positions: as many new points as the interpolation has control points, each at its place.
  Editor3 fresh = Editor3::new_();
  const std::vector<Vec3> at = {{0, 0, 0}, {10, 5, 0}, {20, 0, 5}};
  // The expected curve comes from the same interpolation on the same positions, so knots can be
  // compared exactly, without a tolerance. What is tested is how the result is stored in the
  // sketch, not the interpolation itself.
  const auto expected = ombric_sketch::spline::interpolate(at).value();
  fresh.tool = Tool3::Spline;
  for (const Vec3& p : at) fresh.points.push_back(Target3::Position{p});
  fresh.finish_spline();
  EXPECT_TRUE(fresh.points.empty());
  ASSERT_EQ(fresh.sketch.entities.size(), 1U);
  const auto made = fresh.sketch.spline(fresh.sketch.entities.ids.front()).value();
  EXPECT_EQ(fresh.sketch.points.size(), expected.control_points.size());
  EXPECT_EQ(made.knots, expected.knots);
  EXPECT_EQ(made.degree, expected.degree);
  // The outer control points are the first and last picks themselves, because the curve begins and
  // ends there. Those between are not compared by position.
  EXPECT_EQ(made.control_points.front(), at.front());
  EXPECT_EQ(made.control_points.back(), at.back());
}

TEST(Editor3Commands, SelectOtherStepsThroughStackedCandidates) {
  Sketch3 s;
  // Three separate points share one place, so each is under the same pixel and position can't tell
  // them apart. In the top view (10, 10) lies at pixel (128 + 10, 128 − 10) = (138, 118).
  const auto p1 = s.add_point({10, 10, 0});
  const auto p2 = s.add_point({10, 10, 0});
  const auto p3 = s.add_point({10, 10, 0});
  Editor3 e = loaded3(s);
  e.view = editor3_support::top_view3();
  // Without a click, nothing.
  e.selection = {Selection::point(p2)};
  e.command(Command3::SelectOther{});
  EXPECT_EQ(e.selection, (ombric_sketch::sketch3d::editor::SelectionSet{Selection::point(p2)}));

  e.click = std::pair{138.0, 118.0};
  // The steps below depend on this order, so a different one stops the test here.
  ASSERT_EQ(e.candidates_at(138, 118),
            (std::vector<Selection>{Selection::point(p1), Selection::point(p2), Selection::point(p3)}));
  // From the selected candidate the command moves to the next one and wraps from the last to the
  // first. With nothing selected, it starts at the first.
  const std::pair<std::uint64_t, std::uint64_t> steps[] = {{p2, p3}, {p3, p1}, {p1, p2}};
  for (const auto& [from, to] : steps) {
    e.selection = {Selection::point(from)};
    e.command(Command3::SelectOther{});
    EXPECT_EQ(e.selection, (ombric_sketch::sketch3d::editor::SelectionSet{Selection::point(to)}));
  }
  e.selection.clear();
  e.command(Command3::SelectOther{});
  EXPECT_EQ(e.selection, (ombric_sketch::sketch3d::editor::SelectionSet{Selection::point(p1)}));
}

TEST(Editor3Commands, FullyDefineRecordsAndCountsWhatIsLeft) {
  const Corner3 corner;
  Editor3 e = loaded3(corner.sketch);
  e.command(Command3::FullyDefine{});
  // However many relations and dimensions the command adds, they form one undo step. No message
  // means nothing was left undefined.
  EXPECT_EQ(e.undo.size(), 1U);
  EXPECT_FALSE(e.message);
  EXPECT_EQ(e.report.degrees_of_freedom, 0U);

  // Two full circles: each normal may still turn about its radius, which no candidate removes.
  Sketch3 circles;
  for (const double x : {0.0, 50.0}) {
    const auto c = circles.add_point({x, 0, 0});
    // Start and end are two points in the same place, which makes the arc a full circle. Once
    // centre and start are fixed, the normal can still turn about the line between them: one
    // degree of freedom per circle, two in all.
    const auto a = circles.add_point({x + 5, 0, 0});
    const auto b = circles.add_point({x + 5, 0, 0});
    circles.add_entity(Entity3::Arc{c, a, b, {0, 0, 1}}).value();
  }
  Editor3 left = loaded3(circles);
  left.command(Command3::FullyDefine{});
  EXPECT_EQ(left.undo.size(), 1U);
  EXPECT_EQ(left.message, "2 degrees of freedom could not be defined");
}

TEST(Editor3Commands, SmartDimensionAndBendRadiusOpenEntries) {
  Corner3 corner;
  // Inserting under an existing id replaces the position, so line bc is now 12.5 long and still
  // joined to ab.
  corner.sketch.points.insert(corner.c, Vec3{10, 12.5, 0});
  Editor3 e = loaded3(corner.sketch);
  e.unit = 10.0;
  e.selection = {Selection::entity(corner.bc)};
  e.command(Command3::SmartDimension{});
  ASSERT_TRUE(e.dimension_entry);
  // The text is in the display unit, 12.5 / 10 = 1.25, while value and dimension stay in model
  // units. The entry sits at the middle of the line, at y = 12.5 / 2 = 6.25.
  EXPECT_EQ(e.dimension_entry->text, "1.25");
  EXPECT_EQ(e.dimension_entry->value, 12.5);
  EXPECT_EQ(e.dimension_entry->dimension, (Constraint3{Constraint3::Length{corner.bc, 12.5}}));
  EXPECT_EQ(e.dimension_entry->at, (Vec3{10, 6.25, 0}));
  EXPECT_TRUE(e.dimension_entry->fresh);
  EXPECT_FALSE(e.dimension_entry->angle);
  EXPECT_FALSE(e.dimension_entry->bend);

  e.selection = {Selection::entity(corner.ab), Selection::entity(corner.bc)};
  e.command(Command3::SmartDimension{});
  ASSERT_TRUE(e.dimension_entry);
  // Two lines give the angle between them. The unit doesn't apply to angles, so the text is 90 and
  // not 9.
  EXPECT_EQ(e.dimension_entry->text, "90");
  EXPECT_DOUBLE_EQ(*e.dimension_entry->value, 90.0);
  EXPECT_TRUE(e.dimension_entry->angle);

  // Bend Radius at the one sharp corner, in the display unit.
  e.dimension_entry.reset();
  e.selection.clear();
  e.bend_radius = 2.5;
  e.command(Command3::BendRadius{});
  ASSERT_TRUE(e.dimension_entry);
  EXPECT_TRUE(e.dimension_entry->bend);
  EXPECT_EQ(e.dimension_entry->text, "0.25");
  EXPECT_EQ(e.dimension_entry->value, 2.5);
  EXPECT_EQ(e.dimension_entry->at, (Vec3{10, 0, 0}));
  // The radius carries entity id 0, since the arc it will belong to doesn't exist yet.
  EXPECT_EQ(e.dimension_entry->dimension, (Constraint3{Constraint3::Radius{0, 2.5}}));

  // A selected point away from the corner leaves nothing to bend.
  e.dimension_entry.reset();
  e.selection = {Selection::point(corner.a)};
  e.command(Command3::BendRadius{});
  EXPECT_FALSE(e.dimension_entry);
}

TEST(Editor3Commands, RefreshCountsOnlyDrawnChanges) {
  const Corner3 corner;
  Editor3 e = loaded3(corner.sketch);
  const auto revision = e.revision;
  e.message = "Something";
  // A message alone is not part of what is drawn, so refresh leaves the revision as it was.
  e.refresh();
  e.command(Command3::Undo{});  // nothing to undo: only the message goes
  EXPECT_FALSE(e.message);
  EXPECT_EQ(e.revision, revision);
  e.selection = {Selection::entity(corner.ab)};
  e.refresh();
  EXPECT_EQ(e.revision, revision + 1);
  // Commands refresh by themselves, so the plane change counts without a separate call.
  e.command(Command3::NextPlane{});
  EXPECT_EQ(e.revision, revision + 2);
}

TEST(Editor3Values, DefaultEvaluationReadsBareLengthsInTheUnit) {
  using ombric_sketch::sketch3d::editor::evaluate_in;
  struct ValueRow3 {
    const char* text;
    bool angle;
    double unit;
    double expected;
  };
  // A bare length is scaled by the display unit, a written unit wins over it ("2 mm" stays 2 at
  // unit 10), and angles ignore it. An unfamiliar unit such as 3.0 leaves the number unscaled. In
  // the last row the whole expression is scaled once: 4 × 10 = 40.
  const ValueRow3 rows[] = {
      {"2", false, 1.0, 2.0},     {"2", false, 10.0, 20.0},     {"1.5", false, 1000.0, 1500.0},
      {"1", false, 25.4, 25.4},   {"2 mm", false, 10.0, 2.0},   {"1 in", false, 1.0, 25.4},
      {"90", true, 10.0, 90.0},   {"2", false, 3.0, 2.0},       {"(1 + 1) * 2", false, 10.0, 40.0},
  };
  for (const ValueRow3& row : rows) {
    SCOPED_TRACE(row.text);
    const auto got = evaluate_in(row.text, row.angle, row.unit);
    ASSERT_TRUE(got) << got.error();
    EXPECT_NEAR(*got, row.expected, 1e-12);
  }
  EXPECT_FALSE(evaluate_in("2 +", false, 1.0));
  EXPECT_FALSE(evaluate_in("width", false, 1.0));

  Editor3 e = Editor3::new_();
  e.unit = 10.0;
  EXPECT_EQ(e.evaluate("3", false), 30.0);
  e.evaluator = std::make_shared<const Evaluator3>(
      [](std::string_view text, bool angle) -> std::expected<double, std::string> {
        if (text == "width") return angle ? 1.0 : 42.0;
        return std::unexpected(std::string("Unknown"));
      });
  // A custom evaluator replaces the default entirely. Its 42 is taken as it is, not multiplied by
  // the unit of 10, and "3", which gave 30 before, now fails with the evaluator's own error and no
  // fallback.
  EXPECT_EQ(e.evaluate("width", false), 42.0);
  EXPECT_EQ(e.evaluate("3", false).error(), "Unknown");
}

}  // namespace sketch3d_editor_test
