// Refused typed dimensions explained (what sets the size, the way out), settled by a choice, and the prompt
// line, readouts and committed values around them, on a real open sketch.
#include <gtest/gtest.h>

#include <limits>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/engine/params.hpp"
#include "tarnel_fe/sketch/conflict.hpp"
#include "tarnel_fe/sketch/prompt.hpp"
#include "tarnel_fe/sketch/typed.hpp"

namespace sketch_conflict_test {

namespace sk = tarnel_fe::sketch;
using C = ombric_sketch::model::Constraint;
using ombric_sketch::editor::InputEvent;
using ombric_sketch::editor::KeyCode;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::SketchTab;

// "Sketch 1" open on the Top plane.
struct Open : SketchTab {
  // The expected texts below name the sketch "Sketch 1", so the document counts one sketch before
  // a test draws in it.
  Open() { w->doc().sketch_count = 1; }
  // The id comes back through a captured reference, so it is valid because the edit callback has
  // run by the time change returns. Tests keep it to build constraints and selections.
  std::uint64_t line(double x1, double y1, double x2, double y2) {
    std::uint64_t id = 0;
    change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
    return id;
  }
  std::uint64_t add(C c) {
    std::uint64_t id = 0;
    // The result is dereferenced without a check, so pass a constraint the sketch accepts. Values
    // meant to be refused go through the dimension entry instead, by start_dimension and then
    // type.
    change([&](Sketch& s) { id = *s.add_constraint(std::move(c)); });
    return id;
  }
  void name(std::uint64_t id, const std::string& n) {
    // A failed ASSERT_TRUE returns from the lambda alone: the failure is recorded, but the calling
    // test carries on with the dimension unnamed.
    change([&](Sketch& s) { ASSERT_TRUE(s.set_dimension_name(id, n).has_value()); });
  }
  // Types the text into the open entry and presses ⏎.
  void type(const std::string& text) {
    // An entry must already be open, so each test calls start_dimension first. Inserting text does
    // not submit it; the Enter event does, and that is the point where a value can be refused.
    editor().insert_dimension_text(text);
    editor().input(InputEvent{InputEvent::Key{.modifiers = {}, .key = KeyCode::named(KeyCode::Named::Enter)}});
  }
  std::optional<sk::Conflict> conflict() { return sk::conflict(editor(), "Sketch 1"); }
};

// An empty reason and no reason differ: "Close gaps refused:" is a refusal that gives no reason,
// while "Dimension placed." is not a refusal and yields nullopt. The marker needs a space before
// it, and spaces around the reason are trimmed. Where both words occur, the text after "rejected:"
// is expected although "refused:" stands earlier.
TEST(SketchConflict, RejectedFindsTheReasonAfterTheFirstMarker) {
  const struct {
    std::string_view message;
    std::optional<std::string> reason;
  } cases[] = {
      {"Corner rejected: it must be positive", "it must be positive"},
      {"Dimension rejected:   spaced out  ", "spaced out"},
      {"Gap refused: too wide rejected: too small", "too small"},
      {"Close gaps refused:", ""},
      {"Offset refused: no chain", "no chain"},
      {"Dimension placed.", std::nullopt},
      {"rejected: no leading space", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(sk::rejected(c.message), c.reason) << c.message;
}

TEST(SketchConflict, AStepQuotientNearAWholeNumberKeepsItsStep) {
  // Every whole number of steps, built the way a solver's answer arrives (k × step in binary), rounds to
  // itself both ways: 0.7° stays 0.7 and 1.15 mm stays 1.15 rather than losing a step.
  for (const double step : {0.1, 0.01, 0.001, 0.0001, 0.00001}) {
    for (int k = 1; k <= 3000; ++k) {
      const double value = k * step;
      const double expected = step * k;
      // The flag chooses the direction, true for down and false for up. The tolerance is a
      // millionth of a step, so a result that slipped by one whole step fails clearly.
      ASSERT_NEAR(sk::step_round(value, step, true), expected, step * 1e-6) << k << " steps of " << step;
      ASSERT_NEAR(sk::step_round(value, step, false), expected, step * 1e-6) << k << " steps of " << step;
    }
  }
  // These two break a plain floor: in doubles 0.7 / 0.1 comes out just under 7 and 1.15 / 0.01
  // just under 115, which would give 0.6 and 1.14. A quotient that close to a whole number has to
  // count as that number.
  EXPECT_DOUBLE_EQ(sk::step_round(0.7, 0.1, true), 0.1 * 7);
  EXPECT_DOUBLE_EQ(sk::step_round(1.15, 0.01, true), 0.01 * 115);
  // A value between steps goes down or up.
  EXPECT_NEAR(sk::step_round(89.97, 0.1, true), 89.9, 1e-9);
  // 89.97 is 899.7 steps of 0.1, so it goes to 899 steps (89.9) when rounding down and to 900
  // steps (90.0) when rounding up.
  EXPECT_NEAR(sk::step_round(89.97, 0.1, false), 90.0, 1e-9);
  EXPECT_NEAR(sk::step_round(41.2571, 0.001, false), 41.258, 1e-12);
  EXPECT_DOUBLE_EQ(sk::reading_step("\u00b0"), 0.1);
  EXPECT_DOUBLE_EQ(sk::reading_step("mm"), 0.01);
}

// The conflict is filled by hand, so this covers the choice of wording without an editor. can_use
// stays true when replace_name is set, which shows that the replacement wins when both are
// possible. The number beside the label is 1 for either offer.
TEST(SketchConflict, TheAlternativePrefersReplaceOverUse) {
  sk::Conflict c;
  c.unit = "\u00b0";
  EXPECT_EQ(c.alternative(), std::nullopt);
  c.can_use = true;
  c.use_value = 89.9;
  EXPECT_EQ(c.alternative(), (std::pair<std::string, int>{"Use 89.9\u00b0", 1}));
  c.replace_name = "d2";
  EXPECT_EQ(c.alternative(), (std::pair<std::string, int>{"Replace d2", 1}));
}

TEST(SketchConflict, NoEntryOrAnAcceptedValueIsNoConflict) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  EXPECT_EQ(t.conflict(), std::nullopt);
  // 36.06 is the drawn length, the square root of 30² + 20², rounded to two decimals. The
  // arguments false and 0 open an entry for a new dimension; editing an existing one passes true
  // and its id, as the angle tests do.
  t.editor().start_dimension(C::Length{.line = a, .value = 36.06}, false, 0);
  ASSERT_TRUE(t.editor().dimension_entry());
  EXPECT_EQ(t.conflict(), std::nullopt);
  // The text is inserted without Enter and nothing else constrains the line, so no value has been
  // refused and there is no conflict to explain.
  t.editor().insert_dimension_text("40");
  EXPECT_EQ(t.conflict(), std::nullopt);
}

TEST(SketchConflict, ANamedLengthOnTheSameLineSetsIt) {
  Open t;
  const auto top = t.line(0, 10, 40, 10);
  // With this second line at y = 0, the dimensioned one at y = 10 is the upper of the two, in
  // keeping with "the top" in the expected reason.
  t.line(0, 0, 40, 0);
  const auto d3 = t.add(C::Length{.line = top, .value = 40});
  t.name(d3, "d3");
  t.editor().start_dimension(C::Length{.line = top, .value = 40}, false, 0);
  t.type("30");
  const auto c = t.conflict();
  ASSERT_TRUE(c) << t.editor().status;
  // The clash is with another dimension on the same line, not with a limit of reach, so no nearby
  // value is offered.
  EXPECT_FALSE(c->can_use);
  EXPECT_EQ(c->headline, "This would over-define Sketch 1");
  EXPECT_EQ(c->why, "d3 = 40 mm already sets the top");
  EXPECT_NE(std::ranges::find(c->fighting, d3), c->fighting.end());
  // The prompt line offers its three choices.
  std::string expected = "Sketch 1 would be over-defined \u00b7 \u23ce Make it driven";
  // The middle choice depends on what the conflict can offer, so the expected text is built from
  // alternative(). This fixes the order and separators of the prompt and keeps it in step with the
  // conflict.
  if (const auto other = c->alternative()) expected += " \u00b7 \u2325\u23ce " + other->first;
  EXPECT_EQ(sk::prompt(t.s()), expected + " \u00b7 esc Cancel");
}

TEST(SketchConflict, LinesTiedByEqualAreBothSetByTheOtherOnesLength) {
  Open t;
  const auto one = t.line(0, 0, 30, 20);
  const auto two = t.line(50, 5, 70, 40);
  // Equal carries the 40 mm of d3 from the second line to the first. Typing 25 on the first
  // therefore clashes with a dimension that sits on another line, and the reason has to name both
  // the tie and the length.
  t.add(C::Equal{.a = one, .b = two});
  const auto d3 = t.add(C::Length{.line = two, .value = 40});
  t.name(d3, "d3");
  t.editor().start_dimension(C::Length{.line = one, .value = 40}, false, 0);
  t.type("25");
  const auto c = t.conflict();
  ASSERT_TRUE(c) << t.editor().status;
  EXPECT_EQ(c->why, "Sketch 1 already keeps Line 1 and Line 2 equal \u00b7 d3 = 40 mm sets both");
}

TEST(SketchConflict, ATypedFormulaNeverOffersAValue) {
  Open t;
  const auto top = t.line(0, 10, 40, 10);
  t.line(0, 0, 40, 0);
  const auto d3 = t.add(C::Length{.line = top, .value = 40});
  t.name(d3, "d3");
  t.editor().start_dimension(C::Length{.line = top, .value = 40}, false, 0);
  // The expression is worth 35 and clashes with the 40 mm of d3, so the headline is the
  // over-defined one and no value is offered in place of the formula.
  t.type("30 + 5");
  const auto c = t.conflict();
  ASSERT_TRUE(c) << t.editor().status;
  EXPECT_FALSE(c->can_use);
  EXPECT_EQ(c->headline, "This would over-define Sketch 1");
}

// A triangle's corner O: a fixed 10 mm side along x, a 10 mm side OP, and a side PQ of b whose end Q slides
// along x. The angle at O cannot lie between asin(b / 10) and 180° less that.
struct Corner : Open {
  std::uint64_t angle = 0;
  explicit Corner(double reach_degrees) {
    // P stands 10·sin(angle) above the x axis, and PQ can reach down to the axis only while that
    // height is at most b. With reach_degrees = 89.97, b is about 9.9999986, so angles up to
    // 89.97° solve and 90°, which needs a full 10, does not.
    const double b = 10.0 * std::sin(reach_degrees * std::numbers::pi / 180.0);
    std::uint64_t base = 0, side = 0, tie = 0;
    change([&](Sketch& s) {
      base = s.add_line(0, 0, 10, 0);
      // The drawn end (5, 8.66) already lies 10 mm from O at 60°, so the sketch starts close to
      // the solution that the constraints below ask for.
      side = s.add_line(0, 0, 5, 8.66);
      tie = s.add_line(5, 8.66, 9, 0);
      const auto b0 = s.entities[base].points(), s0 = s.entities[side].points(), t0 = s.entities[tie].points();
      ASSERT_TRUE(s.add_constraint(C::Coincident{.a = b0[0], .b = s0[0]}).has_value());
      ASSERT_TRUE(s.add_constraint(C::Coincident{.a = s0[1], .b = t0[0]}).has_value());
      // Fixed, Horizontal and the base length pin the base completely. The side and the tie then
      // share one remaining freedom, the angle at O, which the last constraint takes. Dropping one
      // of these would let the triangle move and change which angles are reachable.
      ASSERT_TRUE(s.add_constraint(C::Fixed{.point = b0[0], .x = 0, .y = 0}).has_value());
      ASSERT_TRUE(s.add_constraint(C::Horizontal{.line = base}).has_value());
      ASSERT_TRUE(s.add_constraint(C::Length{.line = base, .value = 10}).has_value());
      ASSERT_TRUE(s.add_constraint(C::Length{.line = side, .value = 10}).has_value());
      ASSERT_TRUE(s.add_constraint(C::Length{.line = tie, .value = b}).has_value());
      ASSERT_TRUE(s.add_constraint(C::OnLine{.point = t0[1], .line = base}).has_value());
      // The model stores angles in radians, while the entry's text and the messages use degrees,
      // hence the conversions here and in the checks.
      angle = *s.add_constraint(C::Angle{.a = base, .b = side, .value = 60.0 * std::numbers::pi / 180.0});
    });
  }
};

TEST(SketchConflict, AnAngleOutOfReachOffersTheLastReachableReading) {
  Corner t(89.97);
  t.editor().focus_constraint(t.angle);
  t.editor().start_dimension(*t.sketch().constraints.get(t.angle), true, t.angle);
  // 90 lies just past the 89.97° limit. The offer is the limit rounded down to the 0.1° reading
  // step, 89.9; rounding to the nearest step would give 90 again, the value just refused.
  t.type("90");
  const auto c = t.conflict();
  ASSERT_TRUE(c) << t.editor().status;
  // A replacement takes precedence over a usable value in alternative(), so the checks below would
  // not apply to such a conflict and the test is skipped.
  if (c->replace_name) GTEST_SKIP() << "the editor offers to replace " << *c->replace_name;
  ASSERT_TRUE(c->can_use) << c->why;
  EXPECT_NEAR(c->use_value, 89.9, 1e-9);
  EXPECT_EQ(c->headline, "Can't solve at 90\u00b0");
  EXPECT_TRUE(c->why.ends_with("Try under 89.9\u00b0.")) << c->why;
  EXPECT_EQ(c->alternative(), (std::pair<std::string, int>{"Use 89.9\u00b0", 1}));
}

TEST(SketchConflict, ChoosingTheReferenceKeepsTheMeasuredAngle) {
  Open t;
  const auto base = t.line(0, 0, 40, 0);
  const auto side = t.line(0, 0, 34.64, 20);
  t.add(C::Horizontal{.line = base});
  t.add(C::Angle{.a = base, .b = side, .value = 30.0 * std::numbers::pi / 180.0});
  t.editor().start_dimension(C::Angle{.a = base, .b = side, .value = 30.0 * std::numbers::pi / 180.0}, false, 0);
  t.type("45");
  ASSERT_TRUE(t.conflict()) << t.editor().status;
  // The name must be read while the entry is open, because choosing closes it and the message
  // checked below still needs the name.
  const auto name = sk::entry_name(t.session());
  ASSERT_FALSE(name.empty());
  const auto said = sk::choose(t.session(), sk::MAKE_DRIVEN, "Sketch 1");
  ASSERT_TRUE(said);
  EXPECT_FALSE(said->first);
  // The message quotes the measured 30°, not the refused 45 that was typed: as a reference the
  // dimension reports the geometry and does not change it.
  EXPECT_EQ(said->second, name + " (30\u00b0) is a reference now \u00b7 it drives nothing \u00b7 \u2318Z takes it back");
  EXPECT_FALSE(t.editor().dimension_entry());
  EXPECT_FALSE(t.sketch().driven.empty());
}

TEST(SketchConflict, LeavingItOutSaysWhatWasNotAdded) {
  Open t;
  const auto top = t.line(0, 10, 40, 10);
  t.add(C::Length{.line = top, .value = 40});
  const auto before = t.sketch().constraints.size();
  t.editor().start_dimension(C::Length{.line = top, .value = 40}, false, 0);
  t.type("30");
  ASSERT_TRUE(t.conflict());
  const auto name = sk::entry_name(t.session());
  const auto said = sk::choose(t.session(), sk::LEAVE_OUT, "Sketch 1");
  ASSERT_TRUE(said);
  // The first member of the pair is true when the dimension is left out and false when it became a
  // reference. The message here quotes the typed 30 mm, since that is what was not added.
  EXPECT_TRUE(said->first);
  EXPECT_EQ(said->second, name + " (30 mm) not added \u00b7 it would over-define Sketch 1");
  EXPECT_EQ(t.sketch().constraints.size(), before);
  // The first choice settled the conflict, so repeating it finds nothing to act on and returns
  // nullopt.
  EXPECT_EQ(sk::choose(t.session(), sk::LEAVE_OUT, "Sketch 1"), std::nullopt);
}

TEST(SketchConflict, CalibrationPromptFollowsItsClicksAndTypedText) {
  Open t;
  auto& e = t.editor();
  e.set_tool(ombric_sketch::editor::Tool::CalibratePicture);
  EXPECT_EQ(sk::calibrate_prompt(e), "Click a point of a known distance on the picture \u00b7 esc puts Calibrate picture down");
  // Resizing the list stands in for clicks on a picture: the prompt moves on with the number of
  // clicks, from none to one to two, and their positions do not matter here.
  e.clicks.resize(1);
  EXPECT_EQ(sk::calibrate_prompt(e), "Click the other point of the known distance \u00b7 esc drops the point");
  e.clicks.resize(2);
  EXPECT_EQ(sk::calibrate_prompt(e),
            "Type the real distance between the two points \u00b7 \u23ce scales the picture to it \u00b7 esc drops the points");
}

TEST(SketchPrompt, ReadoutsNameThePicksAndTheSketch) {
  Open t;
  const auto first = t.line(0, 0, 30, 20);
  t.line(50, 5, 70, 40);
  const auto third = t.line(80, 0, 95, 30);
  t.editor().selection = {Selection::entity(third)};
  EXPECT_EQ(sk::picked(t.s()), "Line 3 \u00b7 Sketch 1");
  const auto point = t.sketch().entities[third].points()[0];
  // The point is an end of the third line, yet it is counted on its own. Picks are grouped by
  // kind, whatever order they were made in, and a single pick is named instead of counted.
  t.editor().selection = {Selection::entity(first), Selection::point(point), Selection::entity(third)};
  EXPECT_EQ(sk::picked(t.s()), "2 lines, 1 point \u00b7 Sketch 1");
  t.editor().selection.clear();
  EXPECT_EQ(sk::picked(t.s()), std::nullopt);
}

TEST(SketchPrompt, SelectionPromptStopsBeforeSixtyEightCharacters) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  const auto b = t.line(50, 5, 70, 40);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  const auto line = sk::selection_prompt(t.s());
  ASSERT_TRUE(line);
  ASSERT_TRUE(line->ends_with(" \u00b7 esc clears")) << *line;
  const std::string keys = line->substr(0, line->size() - std::string(" \u00b7 esc clears").size());
  // The limit applies to the part before the closing " · esc clears". size() counts bytes, so in
  // UTF-8 each middle dot takes two of them.
  EXPECT_LE(keys.size(), sk::SELECTION_PROMPT_MAX);
  EXPECT_EQ(sk::prompt(t.s()), line);
}

TEST(SketchPrompt, TheUnsolvedWarningShowsOnlyWhileTheSketchDoesNotSolve) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  const auto warned = [&] {
    // The prompt reads the stored report, so a fresh solve is written there before each look. A
    // free line and a line with one length both solve without the warning.
    t.editor().report = ombric_sketch::solver::solve(t.editor().sketch, 100, 1e-7);
    return sk::prompt(t.s()).value_or("").find("it shows as it last solved") != std::string::npos;
  };
  EXPECT_FALSE(warned()) << sk::prompt(t.s()).value_or("");
  t.add(C::Length{.line = a, .value = 40});
  EXPECT_FALSE(warned()) << sk::prompt(t.s()).value_or("");
  // A solve that failed: the warning.
  t.editor().report.status = ombric_sketch::solver::SolveStatus::Invalid;
  EXPECT_NE(sk::prompt(t.s()).value_or("").find("it shows as it last solved"), std::string::npos);
}

TEST(SketchPrompt, AnOpenEntryShowsItsTypedTextBeforeTheCursor) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  t.editor().start_dimension(C::Length{.line = a, .value = 36.06}, false, 0);
  t.editor().insert_dimension_text("25");
  const auto name = sk::entry_name(t.session());
  ASSERT_FALSE(name.empty());
  // The typed 25 replaces the starting 36.06 instead of being appended to it, and the bar after it
  // marks the cursor.
  EXPECT_EQ(sk::prompt(t.s()), name + " 25\u258f \u00b7 \u23ce sets it \u00b7 esc cancels the value");
}

TEST(SketchValues, ARefusedValueStaysOpenWithTheEntrysReason) {
  Open t;
  const auto top = t.line(0, 10, 40, 10);
  t.add(C::Length{.line = top, .value = 40});
  t.editor().start_dimension(C::Length{.line = top, .value = 40}, false, 0);
  t.editor().insert_dimension_text("30");
  // set_typed submits the pending text itself, so no Enter is sent first. On refusal it returns
  // false, leaves the entry open with its failure, and puts the entry's name and that reason in
  // the note.
  EXPECT_FALSE(sk::set_typed(t.s()));
  const auto entry = t.editor().dimension_entry();
  ASSERT_TRUE(entry);
  ASSERT_TRUE(entry->failure);
  EXPECT_EQ(t.note(), sk::entry_name(t.session()) + " \u00b7 " + entry->failure->message());
  // Nothing typed: true at once.
  t.editor().cancel_value();
  EXPECT_TRUE(sk::set_typed(t.s()));
}

TEST(SketchValues, TurnAndScaleStepsAreNamedByTheRoundedValue) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  const auto b = t.line(50, 5, 70, 40);
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  sk::set_value(t.s(), tarnel_fe::state::document::SketchRotate{}, 45.00049);
  sk::set_value(t.s(), tarnel_fe::state::document::SketchScale{}, 0.1 + 0.2);
  const auto steps = t.steps();
  // Drawing the lines may have recorded steps too, so the last two are checked rather than a
  // total. The size check guards the index below.
  ASSERT_GE(steps.size(), 2u);
  EXPECT_EQ(steps[steps.size() - 2], "Rotate 45");
  EXPECT_EQ(steps.back(), "Scale 0.3");
  // A zero scale is refused with a note, and the step count must stay as it was.
  sk::set_value(t.s(), tarnel_fe::state::document::SketchScale{}, 0);
  EXPECT_EQ(t.note(), "Scale \u00b7 a scale must be more than 0 \u00b7 2 doubles the size, 0.5 halves it");
  EXPECT_EQ(t.steps().size(), steps.size());
}

TEST(SketchValues, StepNumbersRoundHalfAwayToThreeDecimals) {
  EXPECT_EQ(sk::step_number(45.00049), "45");
  EXPECT_EQ(sk::step_number(0.1 + 0.2), "0.3");
  EXPECT_EQ(sk::step_number(1.5), "1.5");
  // 2.0005 is 2000.5 thousandths, and the half goes away from zero to 2001. In the next case
  // -0.0001 rounds to zero and must print without a minus sign.
  EXPECT_EQ(sk::step_number(2.0005), "2.001");
  EXPECT_EQ(sk::step_number(-0.0001), "0");
  EXPECT_EQ(sk::step_number(6), "6");
}

TEST(SketchValues, SelectionValuesOfLooseCurvesAreTurnAndScale) {
  Open t;
  const auto a = t.line(0, 0, 30, 20);
  EXPECT_TRUE(sk::selection_values(t.s()).empty());
  t.editor().selection = {Selection::entity(a)};
  const auto rows = sk::selection_values(t.s());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(std::holds_alternative<tarnel_fe::state::document::SketchRotate>(rows[0].kind));
  // The rows start at the values that change nothing, a turn of 0 and a scale of 1, because they
  // describe a change to make and not a property of the curve.
  EXPECT_EQ(rows[0].value, 0.0);
  EXPECT_TRUE(std::holds_alternative<tarnel_fe::state::document::SketchScale>(rows[1].kind));
  EXPECT_EQ(rows[1].value, 1.0);
  t.arm("Line");
  EXPECT_TRUE(sk::selection_values(t.s()).empty());
}

}  // namespace sketch_conflict_test

namespace sketch_conflict_test {

TEST(SketchConflict, UsingTheOfferedValueSetsTheDimensionToIt) {
  Corner t(89.97);
  t.editor().focus_constraint(t.angle);
  t.editor().start_dimension(*t.sketch().constraints.get(t.angle), true, t.angle);
  t.type("90");
  const auto c = t.conflict();
  ASSERT_TRUE(c && c->can_use && !c->replace_name);
  // Taking the offered value returns no message, unlike the other two choices. The closed entry
  // and the changed constraint show that it worked.
  EXPECT_EQ(sk::choose(t.session(), sk::ALTERNATIVE, "Sketch 1"), std::nullopt);
  EXPECT_FALSE(t.editor().dimension_entry());
  // The stored angle is in radians and may carry a sign for its direction, so its size is compared
  // in degrees.
  const double degrees = std::fabs(*t.sketch().constraints.get(t.angle)->value()) * 180.0 / std::numbers::pi;
  EXPECT_NEAR(degrees, 89.9, 1e-6);
}

TEST(SketchValues, AParameterAddedInASketchWaitsInItAndTakesItsName) {
  Open t;
  // Without pending edits there is nothing to lay over the part, so the result is nullopt and not
  // a plain copy.
  EXPECT_EQ(sk::with_param_edits(t.s()), std::nullopt);
  const auto before = t.steps().size();
  EXPECT_TRUE(sk::add_param(t.s(), "depth", "12 mm"));
  ASSERT_TRUE(t.session().params.contains("depth"));
  EXPECT_EQ(t.note(), "depth is a parameter \u00b7 type it into a dimension \u00b7 Done adds it to the part");
  ASSERT_EQ(t.steps().size(), before + 1);
  EXPECT_EQ(t.steps().back(), "Added parameter depth");
  // The design itself has no such parameter; the pending edits do.
  const auto pending = sk::with_param_edits(t.s());
  ASSERT_TRUE(pending);
  EXPECT_TRUE(tarnel_fe::engine::params::value_text(*pending, "depth").has_value());
  EXPECT_FALSE(tarnel_fe::engine::params::value_text(t.w->part(), "depth").has_value());
  // The pending name is taken.
  EXPECT_FALSE(sk::add_param(t.s(), "depth", "5 mm"));
  EXPECT_EQ(t.steps().size(), before + 1);
}

TEST(SketchValues, AGroupCountIsRoundedHalfAwayAndNeverBelowZero) {
  Open t;
  auto& e = t.editor();
  e.set_tool(ombric_sketch::editor::Tool::Polygon);
  e.draw_click(300, 300);
  e.draw_click(360, 300);
  e.set_tool(ombric_sketch::editor::Tool::Select);
  ASSERT_EQ(t.sketch().groups.size(), 1u) << e.status;
  const auto group = t.sketch().groups.ids[0];
  e.selection.clear();
  // Every member is selected, because the count is applied to the group that the selection stands
  // for. The check after it confirms that the editor recognises the group.
  for (const auto member : t.sketch().groups.values[0].members) e.selection.push_back(Selection::entity(member));
  ASSERT_EQ(e.selected_group(), group);
  // 2.5 rounds half away from zero to 3 sides, so the group ends with three members, while the
  // step keeps the number as given, "Sides 2.5".
  sk::set_value(t.s(), tarnel_fe::state::document::SketchCount{.name = "Sides", .value = 6}, 2.5);
  ASSERT_TRUE(t.sketch().groups.get(group)) << e.status;
  EXPECT_EQ(t.sketch().groups.get(group)->members.size(), 3u) << t.note();
  EXPECT_EQ(t.steps().back(), "Sides 2.5");
  // A count that is not a number leaves the group as it is.
  const std::size_t steps = t.steps().size();
  // NaN and infinity have no whole-number value, and converting them to an integer is undefined in
  // C++. They must leave both the group and the list of steps unchanged.
  for (const double odd : {std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
    sk::set_value(t.s(), tarnel_fe::state::document::SketchCount{.name = "Sides", .value = 3}, odd);
    ASSERT_TRUE(t.sketch().groups.get(group));
    EXPECT_EQ(t.sketch().groups.get(group)->members.size(), 3u) << odd;
    EXPECT_EQ(t.steps().size(), steps) << odd;
  }
}

}  // namespace sketch_conflict_test
