// The open sketch's named steps and its own undo history, on a window whose front tab has a sketch open
// on the Top plane of a 40 × 30 × 10 block: step names worded from what changed, the hold on nudges, the
// cap on steps, landings said on the status note, and ⌘Z and ⇧⌘Z stepping whole steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/keys.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/steps.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"

namespace sketch_history_test {

namespace sk = tarnel_fe::sketch;
namespace document = tarnel_fe::state::document;
namespace ac = tarnel_fe::state::action;
using C = ombric_sketch::model::Constraint;
using ombric_core::form::StandardPlane;
using ombric_core::sketch_mode::SketchSession;
using ombric_part::part::Part;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::OverlayWindow;
using Table = std::map<std::uint64_t, std::string>;

// "Sketch 2" open on the Top plane over the block, installed as the program installs sketch mode.
struct OpenSketch {
  std::unique_ptr<OverlayWindow> w;

  OpenSketch() {
    Part part = Part::new_();
    static_cast<void>(command_support::add_block(part, 0, 0, 40, 30, 10));
    part.undo.clear();
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(std::move(part), std::move(engine), true);
    sk::install(w->s.seams);
    auto session = SketchSession::start(w->part(), StandardPlane::placement(1));
    EXPECT_TRUE(session.has_value());
    EXPECT_TRUE(sk::host(w->s, std::move(*session)).has_value());
    w->doc().mode = document::Mode::Sketch;
    w->doc().sketch_count = 2;
  }

  tarnel_fe::state::AppState& s() { return w->s; }
  SketchSession& session() { return *sk::session_mut(w->s); }
  ombric_sketch::editor::Editor& editor() { return session().editor; }
  sk::Steps& steps() { return w->s.sketches.steps.at(w->doc().id); }
  std::vector<std::string> labels() {
    std::vector<std::string> out;
    for (const auto& step : steps().undo) out.push_back(step.label);
    return out;
  }
  // One editor change: the edit on the working copy, solved and recorded as the editor records it.
  template <class F>
  void change(F&& f) {
    auto done = editor().edit([&](Sketch& s) -> std::expected<int, std::string> {
      f(s);
      return 0;
    });
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  std::uint64_t line(double x1, double y1, double x2, double y2) {
    std::uint64_t id = 0;
    change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
    return id;
  }
  void arm(std::string tool) {
    w->doc().armed = document::Armed{};
    w->doc().armed->command = std::move(tool);
  }
};

// ---- step names ----

TEST(SketchStepNames, NewLabelsAndTheirWording) {
  // The acceptance case: sorted labels, groups in order of their first label.
  const Table drawn{{1, "Line 1"}, {2, "Line 2"}, {3, "Arc 3"}};
  const auto added = sk::Names::step::new_(drawn, {});
  EXPECT_EQ(added, (std::vector<std::string>{"Arc 3", "Line 1", "Line 2"}));
  EXPECT_EQ(sk::Names::step::words(added), "1 arc, 2 lines");
  EXPECT_TRUE(sk::Names::step::new_(drawn, drawn).empty());
  struct Row {
    std::vector<std::string> labels;
    std::string said;
  };
  for (const Row& row : {
           Row{{}, ""},
           Row{{"Line 1"}, "Line 1"},
           Row{{"Centre Rectangle 2"}, "Centre Rectangle 2"},
           Row{{"Line 1", "Line 4"}, "2 lines"},
           Row{{"Circle 1", "Circle 2", "Circle 3", "Line 5"}, "3 circles, 1 line"},
           // Kind words are everything before the last blank, in lower case; a label without one is its word.
           Row{{"Construction Line 1", "Construction Line 2", "Point"}, "2 construction lines, 1 point"},
           Row{{"Spline 1", "SPLINE 2"}, "2 splines"},
       }) {
    EXPECT_EQ(sk::Names::step::words(row.labels), row.said);
  }
}

TEST(SketchStepNames, NewLabelsAreTheSetDifferenceInByteOrder) {
  // Against a brute-force difference of random tables.
  std::mt19937 random(229);
  std::uniform_int_distribution<std::uint64_t> id(1, 40);
  std::uniform_int_distribution<int> letter('A', 'z');
  for (int round = 0; round < 200; ++round) {
    Table a, b;
    for (int i = 0; i < 15; ++i) a[id(random)] = std::string(1, static_cast<char>(letter(random))) + " " + std::to_string(i);
    for (int i = 0; i < 15; ++i) b[id(random)] = "x";
    std::vector<std::string> expected;
    for (const auto& [key, label] : a)
      if (!b.contains(key)) expected.push_back(label);
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(sk::Names::step::new_(a, b), expected);
  }
}

TEST(SketchStepNames, NamesOfAnEditorWordCurvesAndRelations) {
  OpenSketch o;
  const auto a = o.line(0, 0, 10, 0);
  const auto b = o.line(0, 5, 10, 8);
  std::uint64_t parallel = 0;
  o.change([&](Sketch& s) { parallel = *s.add_constraint(C::Parallel{a, b}); });
  const auto names = sk::Names::of(o.editor());
  EXPECT_EQ(names.curves, (Table{{a, "Line 1"}, {b, "Line 2"}}));
  ASSERT_TRUE(names.entries.contains(parallel));
  EXPECT_EQ(names.relations, std::set<std::uint64_t>{parallel});
}

// ---- note ----

TEST(SketchNote, NamesAStepFromWhatChanged) {
  OpenSketch o;
  // Curves added, worded by count.
  o.line(0, 0, 10, 0);
  o.line(10, 0, 10, 10);
  sk::note(o.s());
  // Removed curves.
  o.change([&](Sketch& s) {
    const std::vector<std::uint64_t> all = s.entities.ids;
    s.remove_entities(all);
  });
  sk::note(o.s());
  // A drag: a point moved, nothing appeared, vanished or changed its words.
  const auto moved = o.line(0, 0, 20, 0);
  sk::note(o.s());
  o.change([&](Sketch& s) { s.points.get_mut(s.entities.get(moved)->as<Entity::Line>()->end)->x = 25; });
  sk::note(o.s());
  EXPECT_EQ(o.labels(), (std::vector<std::string>{"2 lines", "Delete 2 lines", "Line 1", "Drag"}));
  // A given name wins over the wording, but not over a relation's own words.
  o.change([&](Sketch& s) { s.add_point(3, 3); });
  sk::note(o.s(), "Point at 3, 3");
  const auto other = o.line(0, 5, 20, 9);
  sk::note(o.s());
  std::uint64_t parallel = 0;
  o.change([&](Sketch& s) { parallel = *s.add_constraint(C::Parallel{moved, other}); });
  sk::note(o.s(), "Parallel");
  EXPECT_EQ(o.steps().undo.back().label, sk::Names::of(o.editor()).entries.at(parallel));
  EXPECT_NE(o.steps().undo.back().label, "Parallel");
  // A kept name keeps its word.
  o.change([&](Sketch& s) { static_cast<void>(s.add_constraint(C::Horizontal{moved})); });
  sk::note(o.s(), "Horizontal");
  EXPECT_EQ(o.steps().undo.back().label, "Horizontal");
  EXPECT_EQ(o.labels()[4], "Point at 3, 3");
}

TEST(SketchNote, ArmedToolTitlesNameTheirStep) {
  OpenSketch o;
  o.arm("Trim");
  o.line(0, 0, 10, 0);
  sk::note(o.s());
  o.line(0, 1, 10, 1);
  sk::note(o.s(), "Trim at the corner");
  // A tool without a title of its own leaves the wording.
  o.arm("Line");
  o.line(0, 2, 10, 2);
  sk::note(o.s());
  EXPECT_EQ(o.labels(), (std::vector<std::string>{"Trim", "Trim at the corner", "Line 3"}));
}

TEST(SketchNote, RecordsOnlyChangesAndOnlyNudgesWhileHeld) {
  OpenSketch o;
  sk::note(o.s(), "Nothing");
  EXPECT_TRUE(o.steps().undo.empty());
  // Two changes then two notes: one step covering both.
  o.line(0, 0, 10, 0);
  o.line(0, 5, 10, 5);
  sk::note(o.s());
  sk::note(o.s());
  ASSERT_EQ(o.steps().undo.size(), 1u);
  EXPECT_EQ(o.steps().undo[0].count, 2u);
  EXPECT_EQ(o.steps().base, o.editor().revision);
  // Held: anything but a nudge waits, and the nudge takes what waited with it.
  o.steps().hold = true;
  o.line(0, 9, 10, 9);
  sk::note(o.s());
  sk::note(o.s(), "Drag");
  EXPECT_EQ(o.steps().undo.size(), 1u);
  sk::note(o.s(), "Nudge");
  EXPECT_EQ(o.labels(), (std::vector<std::string>{"2 lines", "Nudge"}));
  // Outside Sketch mode nothing is noted.
  o.steps().hold = false;
  o.line(1, 1, 2, 2);
  o.w->doc().mode = document::Mode::Part;
  sk::note(o.s());
  EXPECT_EQ(o.steps().undo.size(), 2u);
}

TEST(SketchNote, KeepsTheLastHundredStepsAndANewStepClearsRedo) {
  OpenSketch o;
  for (int i = 1; i <= 101; ++i) {
    o.change([&](Sketch& s) { s.add_point(i, 0); });
    sk::note(o.s(), "Step " + std::to_string(i));
  }
  ASSERT_EQ(o.steps().undo.size(), sk::MAX_STEPS);
  EXPECT_EQ(o.steps().undo.front().label, "Step 2");
  EXPECT_EQ(o.steps().undo.back().label, "Step 101");
  sk::history(o.s(), false);
  ASSERT_EQ(o.steps().redo.size(), 1u);
  o.change([&](Sketch& s) { s.add_point(0, 7); });
  sk::note(o.s());
  EXPECT_TRUE(o.steps().redo.empty());
}

TEST(SketchNote, LandingsOnTheModelAreTiedAndSaid) {
  OpenSketch o;
  using T = ombric_sketch::editor::host::LandingTarget;
  // A model edge along x from (0, 0) to (10, 0), and a line ending on its middle.
  o.editor().host_snaps.curves = {ombric_sketch::profile::Curve2::Line{{0, 0}, {10, 0}}};
  o.session().host_sources = {*o.w->part().edge_ref(0, 0)};
  const auto id = o.line(5, 10, 5, 0);
  o.editor().landings.push_back({T{T::Curve{0}}, o.editor().sketch.entities.get(id)->as<Entity::Line>()->end});
  sk::note(o.s());
  EXPECT_EQ(o.w->note(), "Line 1 \u00b7 On the model's edge");
  ASSERT_EQ(o.steps().undo.size(), 1u);
  // The step covers the line; the tie made while noting is part of the boundary, not a step of its own.
  EXPECT_EQ(o.steps().undo[0].count, 1u);
  EXPECT_EQ(o.steps().base, o.editor().revision);
  EXPECT_EQ(o.steps().names, sk::Names::of(o.editor()));
  EXPECT_EQ(o.session().links.size(), 1u);
}

// ---- undo and redo ----

TEST(SketchHistory, AnUntouchedSketchHasNothingToStepAndLeavesTheWindowsHistory) {
  OpenSketch o;
  const auto window_steps = o.s().undo_stack.size();
  o.s().run(ac::Undo{});
  EXPECT_EQ(o.w->note(), "Nothing to undo in Sketch 2");
  o.s().run(ac::Redo{});
  EXPECT_EQ(o.w->note(), "Nothing to redo in Sketch 2");
  EXPECT_EQ(o.s().undo_stack.size(), window_steps);
  EXPECT_EQ(o.w->doc().mode, document::Mode::Sketch);
}

TEST(SketchHistory, AStepOfThreeChangesGoesBackAndForthAsOne) {
  OpenSketch o;
  o.line(0, 0, 40, 0);
  sk::note(o.s());
  const Sketch one = o.editor().sketch;
  o.arm("Trim");
  o.line(0, 5, 40, 5);
  o.line(0, 9, 40, 9);
  o.change([&](Sketch& s) { s.add_point(7, 7); });
  // ⌘Z notes the pending trim first, then takes all three changes back.
  o.s().run(ac::Undo{});
  EXPECT_EQ(o.editor().sketch, one);
  ASSERT_FALSE(o.s().notices.empty());
  EXPECT_EQ(o.s().notices.back().text, "Undid Trim");
  ASSERT_TRUE(o.s().notices.back().button);
  EXPECT_EQ(o.s().notices.back().button->first, "Redo \u21e7\u2318Z");
  EXPECT_EQ(o.s().notices.back().button->second, ac::Action{ac::Redo{}});
  EXPECT_EQ(o.steps().base, o.editor().revision);
  EXPECT_EQ(o.steps().names, sk::Names::of(o.editor()));
  // ⇧⌘Z puts the three back.
  o.s().run(ac::Redo{});
  EXPECT_EQ(o.editor().sketch.entities.size(), 3u);
  EXPECT_EQ(o.editor().sketch.points.size(), 7u);
  EXPECT_EQ(o.s().notices.back().text, "Redid Trim");
  EXPECT_EQ(o.s().notices.back().button->first, "Undo \u2318Z");
  EXPECT_EQ(o.labels(), (std::vector<std::string>{"Line 1", "Trim"}));
  EXPECT_TRUE(o.steps().redo.empty());
}

TEST(SketchHistory, AnUnfinishedGestureDoesNotSwallowTheStep) {
  OpenSketch o;
  o.line(0, 0, 10, 0);
  sk::note(o.s());
  // The Line tool with its first click placed and nothing typed.
  o.editor().tool = ombric_sketch::editor::Tool::Line;
  o.editor().clicks.push_back(ombric_sketch::editor::snaps::Anchor{.kind = {}, .at = {5, 5}});
  ASSERT_FALSE(sk::keys::Busy::of(o.editor()).drawing);
  sk::history(o.s(), false);
  EXPECT_EQ(o.editor().sketch.entities.size(), 0u);
  EXPECT_TRUE(o.editor().clicks.empty());
  ASSERT_EQ(o.steps().redo.size(), 1u);
  EXPECT_EQ(o.s().notices.back().text, "Undid Line 1");
}

TEST(SketchHistory, AStepWhoseReplayChangesNothingIsDropped) {
  OpenSketch o;
  o.line(0, 0, 10, 0);
  sk::note(o.s());
  // The editor lost its own record of the change.
  o.editor().undo_stack.clear();
  const auto notices = o.s().notices.size();
  sk::history(o.s(), false);
  EXPECT_TRUE(o.steps().undo.empty());
  EXPECT_TRUE(o.steps().redo.empty());
  EXPECT_EQ(o.s().notices.size(), notices);
}

TEST(SketchHistory, AnEmptyHistoryWhileTypingStepsInsideTheEntry) {
  OpenSketch o;
  // The Point tool's coordinates with a value typed into them.
  o.editor().tool = ombric_sketch::editor::Tool::Point;
  o.editor().draw_entry.text = "12";
  ASSERT_TRUE(sk::keys::Busy::of(o.editor()).typing);
  sk::history(o.s(), false);
  // The editor's own undo dropped the unfinished entry; no notice.
  EXPECT_FALSE(sk::keys::Busy::of(o.editor()).typing);
  EXPECT_NE(o.w->note(), "Nothing to undo in Sketch 2");
}

TEST(SketchHistory, AParameterStepTakesItsParameterWithIt) {
  OpenSketch o;
  ASSERT_TRUE(o.session().set_param(o.w->part(), "w", "12").has_value());
  o.line(0, 0, 10, 0);
  o.steps().undo.push_back(sk::Step{.label = "Added parameter w",
                                    .count = 1,
                                    .param = sk::ParamSet{.name = "w", .value = "12", .previous = std::nullopt}});
  o.steps().base = o.editor().revision;
  sk::history(o.s(), false);
  EXPECT_FALSE(o.session().params.contains("w"));
  sk::history(o.s(), true);
  EXPECT_EQ(o.session().params.at("w"), "12");
}

}  // namespace sketch_history_test
