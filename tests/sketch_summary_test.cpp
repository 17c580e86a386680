// The sketch's words for the inspector: definition chips, dimension names and rows (stored names kept or
// regenerated, the one being placed), kinds and the finished sketch summary, the degrees of freedom of the
// open sketch, motion words and the open sketch's subject (hints, chips, moves and relations) in a window.
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/sketch/subject.hpp"
#include "tarnel_fe/sketch/summary.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"

namespace sketch_summary_test {

namespace sk = tarnel_fe::sketch;
namespace sp = tarnel_fe::sketch::props;
namespace freedom = ombric_sketch::freedom;
using C = ombric_sketch::model::Constraint;
using D = ombric_sketch::solver::Definition;
using ombric_core::form::StandardPlane;
using ombric_part::part::Part;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Tool;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::OverlayWindow;

// Each row pairs one solver outcome with the chip expected for it. An empty sketch gets no chip at
// all, and an under-defined one with a count of zero drops the number, so "0 DOF" is not shown.
// "conflict" takes a plural from two on, while "DOF" stays the same for 1 and 3.
TEST(SketchSummary, ChipsByDefinition) {
  struct Row {
    D definition;
    std::optional<sp::Chip> chip;
  };
  const std::vector<Row> rows{
      {D::Empty{}, std::nullopt},
      {D::FullyDefined{}, sp::Chip{sp::Tone::Defined, "Fully defined"}},
      {D::UnderDefined{3}, sp::Chip{sp::Tone::Under, "Under-defined \u00b7 3 DOF"}},
      {D::UnderDefined{1}, sp::Chip{sp::Tone::Under, "Under-defined \u00b7 1 DOF"}},
      {D::UnderDefined{0}, sp::Chip{sp::Tone::Under, "Under-defined"}},
      {D::Conflicting{{7}}, sp::Chip{sp::Tone::Over, "Over-defined \u00b7 1 conflict"}},
      {D::Conflicting{{7, 9}}, sp::Chip{sp::Tone::Over, "Over-defined \u00b7 2 conflicts"}},
      {D::Unsolved{"no"}, sp::Chip{sp::Tone::Over, "Doesn't solve"}},
  };
  // The definition's own label goes into the failure message, because all rows share this one
  // expectation.
  for (const Row& row : rows) EXPECT_EQ(sp::chip(row.definition), row.chip) << row.definition.label();
}

// Three horizontal lines and a vertical one, each with a length dimension: widths, widths, height.
struct Dimensioned {
  Editor editor = Editor::new_();
  // Ids of the Length constraints: a sits on line la, b on lb and h on lh.
  std::uint64_t a = 0, b = 0, h = 0, spare = 0;
  // Ids of the lines. lspare carries no dimension, which leaves it free for a test that places a
  // new one.
  std::uint64_t la = 0, lb = 0, lh = 0, lspare = 0;

  // The order of the add_constraint calls matters, since automatic names are numbered in that
  // order: a becomes "Width", b "Width 2". Each length equals the drawn one (la runs from 0 to 10
  // and gets 10), so the sketch already satisfies its dimensions without being solved.
  Dimensioned() {
    Sketch& s = editor.sketch;
    la = s.add_line(0, 0, 10, 0);
    lb = s.add_line(0, 5, 20, 5);
    lh = s.add_line(30, 0, 30, 15);
    lspare = s.add_line(0, 40, 7, 40);
    a = *s.add_constraint(C::Length{la, 10});
    b = *s.add_constraint(C::Length{lb, 20});
    h = *s.add_constraint(C::Length{lh, 15});
  }
  // Drops the ids and keeps the order of dimension_names, so that a test can compare plain lists.
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& [id, name] : sp::dimension_names(editor)) out.push_back(name);
    return out;
  }
};

TEST(SketchSummary, DimensionNamesCountTheirWordsAndKeepUserNames) {
  {
    Dimensioned d;
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Width", "Width 2", "Height"}));
    // With true the id picks a stored dimension, and an unknown id gives nullopt. With false the
    // question is about the dimension being placed, so the result depends on whether an entry is
    // open.
    EXPECT_EQ(sp::dimension_name(d.editor, true, d.b), "Width 2");
    EXPECT_EQ(sp::dimension_name(d.editor, true, 4242), std::nullopt);
    EXPECT_EQ(sp::dimension_name(d.editor, false, 0), std::nullopt);  // nothing being placed
  }
  {
    // A user's name is kept and does not count: the next width is plain "Width".
    Dimensioned d;
    d.editor.sketch.dimension_names.insert(d.a, "Flange");
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Flange", "Width", "Height"}));
  }
  {
    // A stored automatic name is made again for its place; a name with a blank is the user's.
    Dimensioned d;
    d.editor.sketch.dimension_names.insert(d.a, "Width3");
    d.editor.sketch.dimension_names.insert(d.h, "Width 2");
    // "Width3" has no blank, so it counts as automatic and a is named "Width" again. "Width 2" on
    // the vertical line has one and is kept as it stands, even though b is given the same words.
    // Names are therefore not unique, and ids must be used to tell dimensions apart.
    EXPECT_EQ(d.names(), (std::vector<std::string>{"Width", "Width 2", "Width 2"}));
  }
}

TEST(SketchSummary, RowsWithTheDimensionBeingPlacedLast) {
  Dimensioned d;
  // Each stored dimension gets a different trait: b a formula, h the driven mark, and a stays
  // plain for comparison.
  d.editor.sketch.expressions.insert(d.b, "gap * 2");
  d.editor.sketch.driven.insert(d.h);
  d.editor.start_dimension(C::Length{d.lspare, 7}, false, 0);
  ASSERT_TRUE(d.editor.dimension_entry());
  // The second argument is the id of the focused dimension, so only the row of b reports focused.
  const auto rows = sp::dimensions(d.editor, d.b);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(rows[0].id, d.a);
  EXPECT_EQ(rows[0].name, "Width");
  EXPECT_EQ(rows[0].value_text, "10");
  EXPECT_EQ(rows[0].unit, "mm");
  EXPECT_FALSE(rows[0].focused);
  EXPECT_EQ(rows[1].formula, "gap * 2");
  EXPECT_TRUE(rows[1].focused);
  EXPECT_TRUE(rows[2].driven);
  // The row being placed has no id because its constraint is not in the sketch yet. Its name still
  // counts on from the stored ones: two widths exist and the spare line is horizontal, hence
  // "Width 3".
  EXPECT_EQ(rows[3].id, std::nullopt);
  EXPECT_EQ(rows[3].name, "Width 3");
  EXPECT_EQ(rows[3].value_text, "editing\u2026");
  EXPECT_TRUE(rows[3].editing);
  // While a row is being edited its value is 0 and its text is a placeholder, although the pending
  // constraint holds 7. Readers must check editing before using the value.
  EXPECT_EQ(rows[3].value, 0.0);
  EXPECT_EQ(sp::dimension_name(d.editor, false, 0), "Width 3");

  // Reopening an existing one marks that row instead, with no extra row.
  Dimensioned again;
  again.editor.start_dimension(*again.editor.sketch.constraints.get(again.b), true, again.b);
  const auto reopened = sp::dimensions(again.editor, std::nullopt);
  ASSERT_EQ(reopened.size(), 3u);
  EXPECT_TRUE(reopened[1].editing);
  EXPECT_EQ(reopened[1].value_text, "editing\u2026");
  EXPECT_FALSE(reopened[0].editing);
}

TEST(SketchSummary, AnglesReadInDegrees) {
  Editor editor = Editor::new_();
  const auto x = editor.sketch.add_line(0, 0, 10, 0);
  const auto slant = editor.sketch.add_line(0, 0, 10, 10);
  // Constraints hold angles in radians and rows show degrees: 0.7853981633974483 is a quarter of
  // pi, which reads as 45. The slanted line to (10, 10) already lies at that angle.
  editor.sketch.add_constraint(C::Angle{x, slant, 0.7853981633974483}).value();
  const auto rows = sp::dimensions(editor, std::nullopt);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].unit, "\u00b0");
  EXPECT_EQ(rows[0].value_text, "45");
}

TEST(SketchSummary, KindsCountedInFirstSeenOrder) {
  Editor editor = Editor::new_();
  editor.sketch.add_line(0, 0, 1, 0);
  editor.sketch.add_circle(5, 5, 1);
  editor.sketch.add_line(0, 1, 1, 1);
  editor.sketch.add_line(0, 2, 1, 2);
  // Three lines come first although the circle was drawn before two of them, because a kind keeps
  // the place of its first entity. The lines' end points and the circle's centre are not listed.
  EXPECT_EQ(sp::kinds(editor), (std::vector<std::string>{"3 lines", "1 circle"}));
  EXPECT_TRUE(sp::kinds(Editor::new_()).empty());
}

// The wording depends on the first word of the label, the count of free directions and the motions
// found. When the count exceeds the motions, the remainder is told as a change of shape: a line
// with 3 free and two motions also "stretches", an arc "reshapes". With nothing free and no motion
// the text falls back to "can move".
TEST(SketchSummary, MotionWordsByWhatCanMove) {
  // A translation carries its direction, which is what separates "left and right" for (1, 0) from
  // "up and down" for (0, 1).
  const freedom::Motion slide = freedom::Translate{{1, 0}};
  const freedom::Motion up = freedom::Translate{{0, 1}};
  const freedom::Motion turn = freedom::Rotate{};
  const freedom::Motion size = freedom::Resize{};
  struct Row {
    std::string label;
    std::size_t free;
    std::vector<freedom::Motion> motions;
    std::string text;
  };
  const std::vector<Row> rows{
      {"Line 1", 3, {slide, turn}, "slides, turns and stretches"},
      {"Arc 1", 3, {slide, turn}, "slides, turns and reshapes"},
      {"Circle 1", 3, {slide, up, size}, "moves and resizes"},
      {"Line 2", 1, {slide}, "moves left and right"},
      {"Line 2", 1, {up}, "moves up and down"},
      {"Line 3", 2, {slide}, "slides and stretches"},
      {"Point 1", 0, {}, "can move"},
      {"Spline 1", 2, {}, "changes shape"},
      {"Line 4", 1, {turn}, "turns"},
  };
  for (const Row& row : rows) EXPECT_EQ(sp::motion_text(row.label, row.free, row.motions), row.text) << row.label;
  EXPECT_EQ(sp::move_icon("Line 3"), "i02-line");
  EXPECT_EQ(sp::move_icon("Parabola 1"), "i07-spline");
  // Labels without an icon of their own share one general icon with relation numbers that have
  // none, such as 12 below.
  EXPECT_EQ(sp::move_icon("Ellipse 1"), "i14-relation");
  EXPECT_EQ(sp::relation_icon(5), "rel-perpendicular");
  EXPECT_EQ(sp::relation_icon(12), "i14-relation");
  EXPECT_EQ(sp::relation_icon(14), "rel-symmetric");
}

// placed is the number of points already set, so the text describes the click that comes next. A
// tool and count without words of their own, such as a rectangle with 3, get "click the next
// point".
TEST(SketchSummary, StepTextsOfTheDrawingTools) {
  struct Row {
    Tool tool;
    std::size_t placed;
    std::string_view text;
  };
  for (const Row& row : {Row{Tool::CenterpointArc, 1, "click where the arc starts"},
                         Row{Tool::CenterpointArc, 2, "click where the arc ends"},
                         Row{Tool::ThreePointArc, 1, "click the arc's other end"},
                         Row{Tool::ThreePointArc, 2, "click a point the arc passes through"},
                         Row{Tool::CenterSlot, 1, "click the other end's centre"},
                         Row{Tool::StraightSlot, 2, "click to set the width"},
                         Row{Tool::ArcSlot, 1, "click to set the width"},
                         Row{Tool::Rectangle, 3, "click the next point"}})
    EXPECT_EQ(sp::tool_step(row.tool, row.placed), row.text) << static_cast<int>(row.tool) << " " << row.placed;
}

// Sets only the command name and leaves the other fields at their defaults.
tarnel_fe::state::document::Armed armed(std::string verb) {
  tarnel_fe::state::document::Armed out;
  out.command = std::move(verb);
  return out;
}

// A kernel-built window over a design with "Sketch 1": two lines and an arc closing one region on Top.
struct Window {
  // Owns the window and with it the application state. References from s() and editor() must not
  // outlive it.
  std::unique_ptr<OverlayWindow> w;
  std::uint64_t closed = 0;

  // The steps depend on each other. The part is rebuilt and its undo history emptied before the
  // window takes it over. The engine gets its sketch commands before the pointer is moved away,
  // and the seams can only be installed once the window's state exists.
  Window() {
    Part part = Part::new_();
    Sketch s;
    s.add_line(0, 0, 20, 0);
    s.add_line(20, 0, 20, 10);
    // The centre (15, -5) is equally far from both ends: 25 + 225 to (20, 10) and 225 + 25 to (0,
    // 0). The arc therefore runs from the end of the second line back to the start of the first
    // and closes the loop.
    s.add_arc(15, -5, 20, 10, 0, 0);
    closed = part.add_sketch("Sketch 1", s, StandardPlane::placement(1));
    part.rebuild();
    part.undo.clear();
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sk::install(w->s.seams);
  }
  tarnel_fe::state::AppState& s() { return w->s; }
  // Dereferences the open session without a check, so start_new() or sk::edit must have succeeded
  // first.
  Editor& editor() { return sk::session_mut(w->s)->editor; }
  void start_new() {
    tarnel_fe::state::command::enter_sketch(w->s);
    // The fatal assertion requires a void function and leaves only this helper, not the test that
    // called it. The window's note is added to the message to tell why no sketch opened.
    ASSERT_NE(sk::session(w->s), nullptr) << w->note();
  }
  // Solves the open sketch as an edit does.
  void solve() { editor().report = ombric_sketch::solver::solve(editor().sketch, 100, 1e-7); }
  // Builds the subject afresh on each call, so changes to the editor or document show up in the
  // next one. If there is none, the failure is recorded and an empty subject lets the test run on.
  sp::Subject subject() {
    auto out = sp::subject(w->s);
    EXPECT_TRUE(out.has_value());
    return out.value_or(sp::Subject{});
  }
};

TEST(SketchSummary, FinishedSketchInWords) {
  Window w;
  const auto done = sp::finished(w.s(), w.closed);
  ASSERT_TRUE(done);
  EXPECT_EQ(done->summary, "2 lines \u00b7 1 arc \u00b7 1 region");
  EXPECT_FALSE(done->plane.empty());
  EXPECT_TRUE(done->dimensions.empty());
  ASSERT_TRUE(done->chip);
  // Nothing constrains the two lines and the arc, so the closed outline still counts as
  // under-defined.
  EXPECT_EQ(done->chip->tone, sp::Tone::Under);
  EXPECT_EQ(sp::finished(w.s(), 4242), std::nullopt);
  // Nothing was opened for it.
  EXPECT_EQ(sk::session(w.s()), nullptr);
}

TEST(SketchSummary, TheModelTreeShowsTheOpenSketchsFreedom) {
  Window w;
  ASSERT_TRUE(sk::edit(w.s(), w.closed));
  const auto dof = sp::degrees_of_freedom(w.s());
  ASSERT_TRUE(dof);
  // The exact count is left open here; what matters is that the tree below repeats the same
  // number.
  EXPECT_GT(*dof, 0u);
  const auto source = tarnel_fe::navigator::tree::source(w.s());
  ASSERT_TRUE(source);
  EXPECT_EQ(source->editing, w.closed);
  EXPECT_EQ(source->dof, dof);
  const auto rows = tarnel_fe::navigator::tree::rows(*source, {});
  // Both conditions are needed: the row must belong to this sketch and also be marked as the one
  // being edited.
  const auto row = std::ranges::find_if(rows, [&](const auto& r) { return r.id == w.closed && r.editing; });
  ASSERT_NE(row, rows.end());
  EXPECT_EQ(row->meta, tarnel_fe::navigator::tree::Meta{tarnel_fe::navigator::tree::Meta::Chip{std::to_string(*dof) + " DOF"}});
}

TEST(SketchSummary, EmptySketchSaysWhatToDrawAndCountsNothing) {
  Window w;
  w.start_new();
  const auto subject = w.subject();
  EXPECT_EQ(subject.hint, "Draw a profile \u00b7 **L R C**");
  EXPECT_EQ(subject.chip, std::nullopt);
  EXPECT_TRUE(subject.moves.empty());
  EXPECT_TRUE(subject.dimensions.empty());
  EXPECT_TRUE(subject.relations.empty());
  // The subject reports a plain 0 for an empty sketch, while degrees_of_freedom gives nullopt. A
  // zero here does not mean fully defined, which is why the flag is checked separately.
  EXPECT_EQ(subject.degrees_of_freedom, 0u);
  EXPECT_FALSE(subject.fully_defined);
  EXPECT_EQ(sp::degrees_of_freedom(w.s()), std::nullopt);
}

TEST(SketchSummary, AFreeLineMovesAndTheHintAsksForRelations) {
  Window w;
  w.start_new();
  const auto line = w.editor().sketch.add_line(0, 0, 10, 0);
  // Stores a new solver report after the last change to the sketch; adding a line directly does
  // not do so by itself.
  w.solve();
  const auto subject = w.subject();
  ASSERT_TRUE(subject.chip);
  // Each of the two end points can move in x and y, which makes 2 * 2 = 4.
  EXPECT_EQ(subject.chip->text, "Under-defined \u00b7 4 DOF");
  EXPECT_EQ(subject.degrees_of_freedom, 4u);
  EXPECT_EQ(sp::degrees_of_freedom(w.s()), 4u);
  EXPECT_EQ(subject.hint, "Select lines to constrain, or **D** to dimension");
  // The line is listed once with all 4 free directions; its end points get no entries of their
  // own.
  ASSERT_EQ(subject.moves.size(), 1u);
  EXPECT_EQ(subject.moves[0].entity, line);
  EXPECT_EQ(subject.moves[0].label, "Line 1");
  EXPECT_EQ(subject.moves[0].icon, "i02-line");
  EXPECT_EQ(subject.moves[0].free, 4u);
}

TEST(SketchSummary, RelationsOfThePicksOrOnlyWhenAskedFor) {
  Window w;
  w.start_new();
  auto& s = w.editor().sketch;
  const auto a = s.add_line(0, 0, 10, 0);
  const auto b = s.add_line(0, 5, 10, 6);
  const auto c = s.add_line(0, 9, 10, 12);
  // One constraint of each sort: flat ties only a, par ties b and c, and the length is a
  // dimension, which does not belong in the relations list.
  const auto flat = *s.add_constraint(C::Horizontal{a});
  const auto par = *s.add_constraint(C::Parallel{b, c});
  s.add_constraint(C::Length{a, 10}).value();
  w.solve();
  EXPECT_TRUE(w.subject().relations.empty());
  // Picking the second line lists only the relation that ties it, naming both lines.
  w.editor().selection = {ombric_sketch::editor::Selection::entity(b)};
  // Only par mentions b. Flat and the length both belong to the first line and stay out.
  auto relations = w.subject().relations;
  ASSERT_EQ(relations.size(), 1u);
  EXPECT_EQ(relations[0].id, par);
  EXPECT_EQ(relations[0].ties, "Line 2, Line 3");
  EXPECT_EQ(relations[0].icon, "rel-parallel");
  EXPECT_FALSE(relations[0].name.empty());
  // Nothing picked: every relation but the dimension once the user asked for the list.
  w.editor().selection.clear();
  // The request for the list is remembered per document, under its id.
  w.s().sketches.relations_shown.insert(w.w->doc().id);
  relations = w.subject().relations;
  // Two of the three constraints remain, in the order they were added.
  ASSERT_EQ(relations.size(), 2u);
  EXPECT_EQ(relations[0].id, flat);
  EXPECT_EQ(relations[0].ties, "Line 1");
  EXPECT_EQ(relations[0].icon, "rel-horizontal");
}

TEST(SketchSummary, HintsWhileAToolIsArmedOrAValueIsTyped) {
  Window w;
  w.start_new();
  auto& editor = w.editor();
  auto& doc = w.w->doc();
  // This line is used only at the end, where a length dimension is started on it.
  const auto line = editor.sketch.add_line(0, 0, 10, 0);
  w.solve();

  // A line chain under way.
  doc.armed = armed("Line");
  editor.set_tool(Tool::Line);
  editor.chain = ombric_sketch::editor::Chain{1, 2, 1};
  EXPECT_EQ(w.subject().hint, "Click the next point, or type a value");
  EXPECT_EQ(w.subject().armed, "Line");

  // The 3 point arc with one point placed and no value fields.
  editor.chain.reset();
  // Only the name changes, and the document stays armed. The hint is built from this name, while
  // the step words follow from the editor's tool and its clicks, so the two are set together.
  doc.armed->command = "3 Point Arc";
  editor.set_tool(Tool::ThreePointArc);
  editor.clicks = {ombric_sketch::editor::Anchor{ombric_sketch::editor::Anchor::Free{}, {1, 1}}};
  // The step words are expected only without value fields, so this is settled before the hint is
  // compared.
  ASSERT_FALSE(editor.draw_input());
  EXPECT_EQ(w.subject().hint, "3 Point Arc \u00b7 click the arc's other end");
  // None placed: the command's first prompt.
  editor.clicks.clear();
  // The expected text is put together from the command's own prompt, so rewording the prompt does
  // not break this test.
  EXPECT_EQ(w.subject().hint,
            "3 Point Arc \u00b7 " + std::string(tarnel_fe::state::command::sketch_tool_prompt("3 Point Arc")));
  // A how-to line of the armed tool, once sketch mode gives one, comes first.
  sp::hint_sources().tool_how = [](const tarnel_fe::state::AppState&) { return std::optional<std::string>("How"); };
  EXPECT_EQ(w.subject().hint, "How");
  // The hint sources are shared by the whole program, not held by the window. Without this reset
  // "How" would also lead the hints in the checks below and in later tests of the same run.
  sp::hint_sources() = {};

  // A value typed for a new dimension; then refused because the sketch already sets it.
  doc.armed.reset();
  editor.set_tool(Tool::Select);
  editor.clicks.clear();
  editor.start_dimension(C::Length{line, 10}, false, 0);
  EXPECT_EQ(w.subject().hint, "Type a value \u00b7 **\u23ce** sets it \u00b7 **esc** cancels");
  // A default failure stands for a value the sketch already sets and changes the hint. A Rejected
  // one, below, keeps the typing hint.
  editor.value_edit->failure = ombric_sketch::editor::host::DimensionFailure{};
  EXPECT_EQ(w.subject().hint, "Would over-define \u00b7 choose on the card");
  editor.value_edit->failure =
      ombric_sketch::editor::host::DimensionFailure{ombric_sketch::editor::host::DimensionFailure::Rejected{"no"}};
  EXPECT_EQ(w.subject().hint, "Type a value \u00b7 **\u23ce** sets it \u00b7 **esc** cancels");
}

TEST(SketchSummary, FullyDefinedNamesTheSketchUnlessADrawingIsUnderWay) {
  Window w;
  w.start_new();
  auto& s = w.editor().sketch;
  const auto line = s.add_line(0, 0, 10, 0);
  // The Coincident constraint needs the id of a point, so the start point is read from the line
  // entity.
  const auto p = s.entities.get(line)->as<ombric_sketch::model::Entity::Line>()->start;
  // The three constraints use up the line's 4 degrees of freedom: the coincidence takes 2, the
  // horizontal 1 and the length 1, which leaves 0.
  s.add_constraint(C::Coincident{p, 0}).value();
  s.add_constraint(C::Horizontal{line}).value();
  s.add_constraint(C::Length{line, 10}).value();
  w.solve();
  auto subject = w.subject();
  ASSERT_TRUE(subject.chip);
  EXPECT_EQ(subject.chip->text, "Fully defined");
  EXPECT_TRUE(subject.fully_defined);
  EXPECT_EQ(subject.hint, "Fully defined \u00b7 **\u23ce** finishes " + w.w->doc().sketch_name());
  EXPECT_TRUE(subject.moves.empty());
  // A chain under way: the drawing chip, and not fully defined.
  w.w->doc().armed = armed("Line");
  w.editor().set_tool(Tool::Line);
  w.editor().chain = ombric_sketch::editor::Chain{1, 2, 1};
  // The sketch has not changed since it was solved, yet the chain under way replaces the "Fully
  // defined" chip and clears the flag.
  subject = w.subject();
  EXPECT_EQ(subject.chip, (sp::Chip{sp::Tone::Drawing, "Drawing \u00b7 counted once placed"}));
  EXPECT_FALSE(subject.fully_defined);
}

}  // namespace sketch_summary_test
