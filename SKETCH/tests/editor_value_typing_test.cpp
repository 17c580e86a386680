// Typing a dimension value in the sketch editor: opening the entry, what text it takes, stepping a new
// distance between its axes, grabbing labels and the ordinate tools.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using model::Constraint;
using model::Sketch;
using model::Vec2;
using testing::editor_over;
using testing::must;

// Two free points 10 mm apart along x, and an editor over them.
struct EntryPair {
  // The ids below name points of this editor's own sketch, so a test can build constraints on them
  // directly.
  Editor editor;
  std::uint64_t a = 0;
  std::uint64_t b = 0;
};

// Both ids are taken before the sketch is moved into the editor and name the same points there.
// The two points stay separate even when p and q coincide, which the axis tests rely on.
EntryPair entry_pair(Vec2 p = {0, 0}, Vec2 q = {10, 0}) {
  Sketch s;
  const std::uint64_t a = s.add_point(p.x, p.y);
  const std::uint64_t b = s.add_point(q.x, q.y);
  return {editor_over(std::move(s)), a, b};
}

// Appends the piece n times, and gives an empty string for n of zero or less. It takes a whole
// string because the minus sign it repeats is several bytes long, which the fill constructor of
// std::string cannot repeat.
std::string entry_repeat(std::string_view piece, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += piece;
  return out;
}

TEST(EditorValueEntry, OpeningANewOrAStoredDimension) {
  EntryPair p = entry_pair();
  Editor& e = p.editor;
  e.start_dimension(Constraint::Distance{p.a, p.b, 10.0}, false, 0);
  ASSERT_TRUE(e.value_edit);
  EXPECT_EQ(e.value_edit->text, "10");
  // For a new dimension, committed holds the text first shown. It is empty for a reopened one, and
  // typing empties it.
  EXPECT_EQ(e.value_edit->committed, std::optional<std::string>("10"));
  EXPECT_FALSE(e.value_edit->existing);
  EXPECT_FALSE(e.value_edit->label_at);
  EXPECT_TRUE(e.value_edit->fresh);
  EXPECT_EQ(e.status, "Type a new value, then Enter. Angle dimensions use degrees.");

  // Reopening shows the shortest decimal, or the formula, and brings the stored label along.
  const std::uint64_t d = must(e.sketch.add_constraint(Constraint::Distance{p.a, p.b, 12.5}));
  // The label is stored before the reopening, as label_at is expected to be filled by
  // start_dimension itself.
  e.sketch.dimension_positions.insert(d, {3.0, 4.0});
  e.start_dimension(*e.sketch.constraints.get(d), true, d);
  EXPECT_EQ(e.value_edit->text, "12.5");
  EXPECT_EQ(e.value_edit->existing, std::optional<std::uint64_t>(d));
  EXPECT_EQ(e.value_edit->label_at, std::optional<Vec2>(Vec2{3.0, 4.0}));
  EXPECT_FALSE(e.value_edit->committed);
  // The formula is added between two openings of the same dimension, so the text changes from 12.5
  // to the formula as written. Nothing here defines w, so showing it cannot depend on its value.
  e.sketch.expressions.insert(d, "w / 2");
  e.start_dimension(*e.sketch.constraints.get(d), true, d);
  EXPECT_EQ(e.value_edit->text, "w / 2");

  Sketch lines;
  const std::uint64_t l1 = lines.add_line(0, 0, 10, 0);
  const std::uint64_t l2 = lines.add_line(0, 0, 0, 10);
  Editor angled = editor_over(std::move(lines));
  // The constraint holds radians and the entry degrees, without the sign: -π/2 opens as 90. The id
  // 99 belongs to no constraint of this sketch, and the entry opens all the same.
  angled.start_dimension(Constraint::Angle{l1, l2, -std::numbers::pi / 2}, true, 99);
  EXPECT_EQ(angled.value_edit->text, "90");
  EXPECT_DOUBLE_EQ(angled.value_edit->value, 90.0);
}

TEST(EditorValueEntry, TypingReplacesFirstThenAppends) {
  EntryPair p = entry_pair();
  Editor& e = p.editor;
  // Typing with no entry open is ignored and does not open one.
  e.insert_dimension_text("5");  // nothing open
  EXPECT_FALSE(e.value_edit);

  e.start_dimension(Constraint::Distance{p.a, p.b, 10.0}, false, 0);
  // The failure is planted by hand, with an item id that need not exist, to show that typing
  // clears both the failure and its items.
  e.value_edit->failure = host::DimensionFailure{host::DimensionFailure::AlreadySet{}};
  e.value_edit->failure_items = {7};
  // Each character is its own call. The fresh entry's 10 is replaced by 1, and the rest is
  // appended: 12, then 12. with its point, then 12.5.
  for (const char* c : {"1", "2", ".", "5"}) e.insert_dimension_text(c);
  EXPECT_EQ(e.value_edit->text, "12.5");
  EXPECT_FALSE(e.value_edit->fresh);
  EXPECT_FALSE(e.value_edit->failure);
  EXPECT_TRUE(e.value_edit->failure_items.empty());
  EXPECT_FALSE(e.value_edit->committed);
}

TEST(EditorValueEntry, AcceptedTextsAndLimits) {
  // U+2212 takes three bytes in UTF-8, which the length rows below count on.
  const std::string minus = "\u2212";
  struct EntryCase {
    std::string name;
    std::string shown;  // text before; empty: a fresh entry showing 10
    std::string typed;
    std::string text;  // text after
    std::string status;
  };
  // Accepted text writes no status, so the sentence from opening the entry is still there. The
  // loop below uses it to tell accepted rows from refused ones.
  const std::string opened = "Type a new value, then Enter. Angle dimensions use degrees.";
  const std::string not_pasted = "Not pasted: a dimension takes numbers, units and arithmetic.";
  const std::string too_long = "Dimension expression is too long.";
  // The limit is 128 bytes, not characters: 42 minus signs and "12" make 42 * 3 + 2 = 128 and fit,
  // while 43 make 129 and do not. What counts is the resulting text, so a fresh entry's 10 adds
  // nothing, but 127 digits and a two-byte degree sign come to 129. A refusal takes nothing at
  // all: "1\t2" does not leave its 1 behind. The broken row ends after two bytes of a three-byte
  // character.
  const std::vector<EntryCase> cases = {
      {"letters and a space", "", "10 mm", "10 mm", opened},
      {"every operator", "", "a_1.,;-+\u2212*\u00d7/\u00f7^()=!<>\u2260\u2264\u2265#'\"\u2032\u2033\u00b0\u00b5\u03bc ",
       "a_1.,;-+\u2212*\u00d7/\u00f7^()=!<>\u2260\u2264\u2265#'\"\u2032\u2033\u00b0\u00b5\u03bc ", opened},
      {"euro sign", "", "12\u20ac", "10", not_pasted},
      {"tab", "", "1\t2", "10", not_pasted},
      {"broken UTF-8", "", "1\xe2\x88", "10", not_pasted},
      {"128 bytes fresh", "", std::string(128, '7'), std::string(128, '7'), opened},
      {"129 bytes fresh", "", std::string(129, '7'), "10", too_long},
      {"42 minus signs and 12", "", entry_repeat(minus, 42) + "12", entry_repeat(minus, 42) + "12", opened},
      {"43 minus signs", "", entry_repeat(minus, 43), "10", too_long},
      {"append to 128", std::string(127, '1'), "2", std::string(127, '1') + "2", opened},
      {"append past 128", std::string(127, '1'), "\u00b0", std::string(127, '1'), too_long},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    EntryPair p = entry_pair();
    Editor& e = p.editor;
    e.start_dimension(Constraint::Distance{p.a, p.b, 10.0}, false, 0);
    // Clearing fresh makes the typed text append to the shown one instead of replacing it.
    if (!c.shown.empty()) {
      e.value_edit->text = c.shown;
      e.value_edit->fresh = false;
    }
    // Read before the insertion, because accepted text clears the flag.
    const bool fresh = e.value_edit->fresh;
    e.insert_dimension_text(c.typed);
    EXPECT_EQ(e.value_edit->text, c.text);
    EXPECT_EQ(e.status, c.status);
    // Refused text must leave fresh alone. Otherwise the next good key would append to the shown
    // 10 instead of replacing it.
    if (c.status != opened) {
      EXPECT_EQ(e.value_edit->fresh, fresh);
    }
  }
}

TEST(EditorValueEntry, AxisSwitchSkipsZeroAndCycles) {
  EntryPair p = entry_pair();
  Editor& e = p.editor;
  e.start_dimension(Constraint::Distance{p.a, p.b, 10.0}, false, 0);
  // The forward order is distance, horizontal, vertical. Both points have y = 0, so the vertical
  // step is skipped and the second forward step is back at the distance.
  ASSERT_TRUE(e.switch_dimension_axis_by(false));
  EXPECT_EQ(e.value_edit->constraint, (Constraint{Constraint::HorizontalDistance{p.a, p.b, 10.0}}));
  EXPECT_EQ(e.value_edit->constraint.name(), "Horizontal distance");
  EXPECT_EQ(e.value_edit->text, "10");
  ASSERT_TRUE(e.switch_dimension_axis_by(false));
  EXPECT_EQ(e.value_edit->constraint.name(), "Distance");
  // Backwards from the distance the vertical comes first. It measures zero here, so the step lands
  // on the horizontal.
  ASSERT_TRUE(e.switch_dimension_axis_by(true));
  EXPECT_EQ(e.value_edit->constraint.name(), "Horizontal distance");

  // The shown text follows the value until the user types; after that only the kind changes.
  EntryPair slanted = entry_pair({0, 0}, {3, 4});
  Editor& f = slanted.editor;
  f.start_dimension(Constraint::Distance{slanted.a, slanted.b, 5.0}, false, 0);
  // A failure belongs to the kind and value it was found for, so the switch has to drop it.
  f.value_edit->failure = host::DimensionFailure{host::DimensionFailure::AlreadySet{}};
  // From (0, 0) to (3, 4) the distance is 5, the horizontal 3 and the vertical 4. A step back from
  // the distance gives the vertical, and the untouched text changes from 5 to 4 with it.
  ASSERT_TRUE(f.switch_dimension_axis_by(true));
  EXPECT_EQ(f.value_edit->constraint.name(), "Vertical distance");
  EXPECT_EQ(f.value_edit->text, "4");
  EXPECT_EQ(f.value_edit->committed, std::optional<std::string>("4"));
  EXPECT_DOUBLE_EQ(f.value_edit->value, 4.0);
  EXPECT_FALSE(f.value_edit->failure);
  // From here on the text is the user's. The next step changes the value to 3 but leaves the 7
  // standing.
  f.insert_dimension_text("7");
  ASSERT_TRUE(f.switch_dimension_axis_by(true));
  EXPECT_EQ(f.value_edit->constraint.name(), "Horizontal distance");
  EXPECT_DOUBLE_EQ(f.value_edit->value, 3.0);
  EXPECT_EQ(f.value_edit->text, "7");
  EXPECT_FALSE(f.value_edit->fresh);
}

TEST(EditorValueEntry, AxisSwitchRefusals) {
  EntryPair p = entry_pair();
  Editor& e = p.editor;
  EXPECT_FALSE(e.switch_dimension_axis_by(false));  // nothing open
  const std::uint64_t d = must(e.sketch.add_constraint(Constraint::Distance{p.a, p.b, 10.0}));
  e.start_dimension(*e.sketch.constraints.get(d), true, d);
  // A copy of the whole entry, so that the refused switch is shown to change no field of it. A
  // stored dimension keeps its kind.
  const ValueEdit reopened = *e.value_edit;
  EXPECT_FALSE(e.switch_dimension_axis_by(false));
  EXPECT_EQ(*e.value_edit, reopened);
  e.start_dimension(Constraint::Distance{p.a, 999, 10.0}, false, 0);  // a gone point
  EXPECT_FALSE(e.switch_dimension_axis_by(false));
  const std::uint64_t line = e.sketch.add_line(0, 0, 5, 0);
  // A length names a line rather than two points, so it has no axes to step through, although the
  // line has two ends.
  e.start_dimension(Constraint::Length{line, 5.0}, false, 0);
  EXPECT_FALSE(e.switch_dimension_axis_by(false));
  // Both points at one place: no other axis measures anything.
  EntryPair same = entry_pair({2, 2}, {2, 2});
  same.editor.start_dimension(Constraint::Distance{same.a, same.b, 0.0}, false, 0);
  EXPECT_FALSE(same.editor.switch_dimension_axis_by(false));
  // The origin counts as a point at (0, 0).
  EntryPair from_origin = entry_pair({0, 0}, {0, 6});
  // Id 0 is the origin, not the pair's first point, which lies at the same place. Both ends have x
  // = 0, so the forward step skips the horizontal and reaches the vertical, 6.
  from_origin.editor.start_dimension(Constraint::Distance{0, from_origin.b, 6.0}, false, 0);
  ASSERT_TRUE(from_origin.editor.switch_dimension_axis_by(false));
  EXPECT_EQ(from_origin.editor.value_edit->constraint.name(), "Vertical distance");
}

// Forward steps visit exactly the axes that measure more than 1e-6, each with its own measure.
TEST(EditorValueEntry, AxisSwitchVisitsTheNonzeroAxes) {
  std::mt19937_64 rng(108);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  std::bernoulli_distribution flat(0.3);
  for (int round = 0; round < 100; ++round) {
    Vec2 q{coord(rng), coord(rng)};
    // Each coordinate is zeroed on its own, so some rounds lose one axis and a few lose both.
    // Random coordinates alone would hardly ever give an exact zero.
    if (flat(rng)) q.y = 0.0;
    if (flat(rng)) q.x = 0.0;
    EntryPair p = entry_pair({0, 0}, q);
    Editor& e = p.editor;
    e.start_dimension(Constraint::Distance{p.a, p.b, std::hypot(q.x, q.y)}, false, 0);
    // The expected kinds stand in forward order from the distance, which comes last because the
    // walk starts on it. For (3, 0) that is horizontal, then distance. With both coordinates zero
    // the list stays empty and no step is made.
    std::vector<std::string> expected;
    if (std::abs(q.x) > 1e-6) expected.push_back("Horizontal distance");
    if (std::abs(q.y) > 1e-6) expected.push_back("Vertical distance");
    if (!expected.empty()) expected.push_back("Distance");
    std::vector<std::string> seen;
    for (std::size_t k = 0; k < expected.size(); ++k) {
      // A refused step ends the walk early, and the comparison after the loop then fails on the
      // shorter list.
      if (!e.switch_dimension_axis_by(false)) break;
      seen.push_back(std::string(e.value_edit->constraint.name()));
      const auto measured = e.sketch.measured_value(e.value_edit->constraint);
      ASSERT_TRUE(measured);
      EXPECT_NEAR(e.value_edit->value, *measured, 1e-12);
    }
    EXPECT_EQ(seen, expected) << q.x << ", " << q.y;
  }
}

TEST(EditorValueEntry, LabelGrabRadius) {
  EntryPair p = entry_pair();
  Editor& e = p.editor;
  const std::uint64_t d = must(e.sketch.add_constraint(Constraint::Distance{p.a, p.b, 10.0}));
  const std::vector<DimensionLabel> labels = e.dimension_labels();
  ASSERT_EQ(labels.size(), 1U);
  // Labels are given in screen coordinates, as is the position passed to begin_dimension_drag. The
  // drag itself keeps model coordinates, hence the to_model calls below.
  const Vec2 centre{labels[0].x, labels[0].y};
  // The radius is exclusive: a grab at exactly 25 misses, one at 24.9 takes hold.
  EXPECT_FALSE(e.begin_dimension_drag(centre + Vec2{25.0, 0.0}, false));
  EXPECT_FALSE(e.label_drag);
  const Vec2 at = centre + Vec2{0.0, -24.9};
  ASSERT_TRUE(e.begin_dimension_drag(at, false));
  ASSERT_TRUE(e.label_drag);
  EXPECT_EQ(e.label_drag->constraint, d);
  EXPECT_EQ(e.label_drag->before, e.sketch);
  EXPECT_EQ(e.label_drag->grab, e.to_model(at));
  EXPECT_EQ(e.label_drag->start, e.to_model(centre));
  EXPECT_FALSE(e.label_drag->moved);
  EXPECT_TRUE(e.label_drag->free);
  EXPECT_EQ(e.status, "Drag to move the dimension; click to edit its value.");
  // A new grab replaces the drag still open from the one above. The flag passed here turns free
  // off even with the panels on.
  ASSERT_TRUE(e.begin_dimension_drag(at, true));
  EXPECT_FALSE(e.label_drag->free);
  // Without panels free is off whatever the flag, and the status asks for a double-click instead
  // of a click.
  e.panels = false;
  ASSERT_TRUE(e.begin_dimension_drag(at, false));
  EXPECT_FALSE(e.label_drag->free);
  EXPECT_EQ(e.status, "Drag to move the dimension; double-click to edit its value.");
}

// Points at (10, 5), (30, 20) and (30, -40) away from the origin's caption.
struct OrdinateSetup {
  Editor editor;
  std::uint64_t zero = 0;
  std::uint64_t p = 0;
  std::uint64_t q = 0;
};

// Both targets have x = 30, so they share one horizontal ordinate, 20. The second lies below the
// zero point, so its vertical difference is negative.
OrdinateSetup ordinate_setup(Tool tool) {
  Sketch s;
  const std::uint64_t zero = s.add_point(10, 5);
  const std::uint64_t p = s.add_point(30, 20);
  const std::uint64_t q = s.add_point(30, -40);
  OrdinateSetup o{editor_over(std::move(s)), zero, p, q};
  o.editor.set_tool(tool);
  return o;
}

// Clicks are given in screen coordinates, so the point's model position is converted with the
// editor's current view. The point must exist.
Vec2 ordinate_at(const Editor& e, std::uint64_t point) { return e.to_screen(*e.sketch.point(point)); }

TEST(EditorOrdinate, ZeroThenPoints) {
  for (const Tool tool : {Tool::HorizontalOrdinate, Tool::VerticalOrdinate}) {
    const bool vertical = tool == Tool::VerticalOrdinate;
    SCOPED_TRACE(vertical ? "vertical" : "horizontal");
    OrdinateSetup o = ordinate_setup(tool);
    Editor& e = o.editor;
    // This position hits no point, so the click only prompts and sets no zero.
    e.ordinate_click({700, 20});
    EXPECT_EQ(e.status, "Ordinate: click a point.");
    EXPECT_FALSE(e.ordinate_origin);
    e.ordinate_click(ordinate_at(e, o.zero));
    EXPECT_EQ(e.ordinate_origin, std::optional<std::uint64_t>(o.zero));
    EXPECT_EQ(e.status, "Ordinate zero set. Click points to dimension from it.");
    const Sketch unchanged = e.sketch;
    // A marker text: a click that wrote any status, even the same sentence as before, would
    // overwrite it.
    e.status = "kept";
    e.ordinate_click(ordinate_at(e, o.zero));
    EXPECT_EQ(e.sketch, unchanged);
    EXPECT_EQ(e.status, "kept");
    EXPECT_TRUE(e.undo_stack.empty());

    for (const std::uint64_t target : {o.p, o.q}) {
      // Each ordinate is one undo step and setting the zero is none, so this is also the number of
      // ordinates so far: 0 for the first target, 1 for the second.
      const std::size_t steps = e.undo_stack.size();
      e.ordinate_click(ordinate_at(e, target));
      EXPECT_EQ(e.status, "Ordinate added. Click another point, or Esc.");
      EXPECT_EQ(e.undo_stack.size(), steps + 1);
      ASSERT_EQ(e.sketch.ordinate.size(), steps + 1);
      // The last id in the set is taken for the ordinate just added, which relies on later
      // constraints getting larger ids.
      const std::uint64_t id = *e.sketch.ordinate.rbegin();
      const Vec2 z = *e.sketch.point(o.zero), t = *e.sketch.point(target);
      // Sizes are stored without sign. The vertical ones are |20 - 5| = 15 and |-40 - 5| = 45, the
      // horizontal ones both |30 - 10| = 20.
      const Constraint expected = vertical ? Constraint{Constraint::VerticalDistance{o.zero, target, std::abs(t.y - z.y)}}
                                           : Constraint{Constraint::HorizontalDistance{o.zero, target, std::abs(t.x - z.x)}};
      EXPECT_EQ(*e.sketch.constraints.get(id), expected);
      // The label keeps a distance of 40 on the screen from the zero point, so it is divided by
      // the scale: at a scale of 4 that is 10 in the model. Along the other axis it lines up with
      // the target.
      const double off = 40.0 / e.scale;
      const Vec2 label = vertical ? Vec2{z.x - off, t.y} : Vec2{t.x, z.y - off};
      EXPECT_EQ(*e.sketch.dimension_positions.get(id), label);
      EXPECT_EQ(e.ordinate_origin, std::optional<std::uint64_t>(o.zero));
    }
    // Nothing moved.
    EXPECT_EQ(*e.sketch.point(o.p), (Vec2{30, 20}));
    EXPECT_EQ(*e.sketch.point(o.q), (Vec2{30, -40}));
  }
}

TEST(EditorOrdinate, RefusedRelationIsAddedDriven) {
  OrdinateSetup o = ordinate_setup(Tool::HorizontalOrdinate);
  Editor& e = o.editor;
  // With both points fixed their horizontal distance is already 30 - 10 = 20, so a driving
  // ordinate would be redundant.
  must(e.sketch.add_constraint(Constraint::Fixed{o.zero, 10, 5}));
  must(e.sketch.add_constraint(Constraint::Fixed{o.p, 30, 20}));
  // The constraints went straight into the sketch, past the editor's own edits, so its solver
  // report has to be renewed before the clicks.
  e.report = solver::solve(e.sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  e.ordinate_click(ordinate_at(e, o.zero));
  e.ordinate_click(ordinate_at(e, o.p));
  EXPECT_EQ(e.status, "Ordinate added. Click another point, or Esc.");
  // The refused driving attempt leaves no trace once the driven one is in: no refusal, and a
  // single undo step for both.
  EXPECT_FALSE(e.refusal);
  ASSERT_EQ(e.sketch.ordinate.size(), 1U);
  const std::uint64_t id = *e.sketch.ordinate.begin();
  EXPECT_TRUE(e.sketch.driven.contains(id));
  EXPECT_EQ(*e.sketch.constraints.get(id), (Constraint{Constraint::HorizontalDistance{o.zero, o.p, 20.0}}));
  EXPECT_EQ(e.undo_stack.size(), 1U);
}

TEST(EditorOrdinate, RefusedBothWaysLeavesNothing) {
  // A zero horizontal distance is no dimension the sketch takes, driving or driven.
  Sketch s;
  const std::uint64_t zero = s.add_point(10, 5);
  const std::uint64_t above = s.add_point(10, 30);
  Editor e = editor_over(std::move(s));
  e.set_tool(Tool::HorizontalOrdinate);
  e.ordinate_click(ordinate_at(e, zero));
  const Sketch before = e.sketch;
  // The copy applies the same relation directly, to obtain the sentence of a plain refusal without
  // touching the editor under test.
  Editor alone = e;
  EXPECT_FALSE(alone.apply_constraint(Constraint::HorizontalDistance{zero, above, 0.0}));
  e.ordinate_click(ordinate_at(e, above));
  EXPECT_EQ(e.sketch, before);
  EXPECT_TRUE(e.undo_stack.empty());
  EXPECT_EQ(e.status, alone.status);  // the first refusal's sentence stays
}

TEST(EditorOrdinate, AnExistingDimensionIsMarkedAsOneStep) {
  OrdinateSetup o = ordinate_setup(Tool::HorizontalOrdinate);
  Editor& e = o.editor;
  // Added directly to the sketch, this makes no undo step, so the stack below counts the marking
  // alone.
  const std::uint64_t id = must(e.sketch.add_constraint(Constraint::HorizontalDistance{o.zero, o.p, 20.0}));
  e.report = solver::solve(e.sketch, EDIT_ITERATIONS, EDIT_TOLERANCE);
  const Sketch plain = e.sketch;
  e.ordinate_click(ordinate_at(e, o.zero));
  e.ordinate_click(ordinate_at(e, o.p));
  EXPECT_EQ(e.status, "Ordinate added. Click another point, or Esc.");
  EXPECT_EQ(e.sketch.constraints.size(), 1U);
  EXPECT_TRUE(e.sketch.ordinate.contains(id));
  EXPECT_EQ(*e.sketch.dimension_positions.get(id), (Vec2{30, 5 - 40.0 / e.scale}));
  ASSERT_EQ(e.undo_stack.size(), 1U);
  EXPECT_EQ(e.ordinate_origin, std::optional<std::uint64_t>(o.zero));
  // One undo takes back both the ordinate mark and the label position, and the dimension itself
  // stays.
  e.undo();
  EXPECT_EQ(e.sketch, plain);
  // Marked again with nothing to change: no further step.
  e.redo();
  // The redo has put the one step back on the stack. The dimension is already marked and its label
  // already in place, so this click must not add a second.
  e.ordinate_click(ordinate_at(e, o.p));
  EXPECT_EQ(e.undo_stack.size(), 1U);
}

}  // namespace
}  // namespace ombric_sketch::editor
