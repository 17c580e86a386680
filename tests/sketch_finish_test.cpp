// Finishing sketches into a kernel-built design: "Sketch 1", a 40 × 30 rectangle on the Top plane that
// "Extrude 1" makes a block of. Joins on a part (refusals leave it as it was, regions its users lose are
// kept, parameters apply in name order), the finish through Done with its messages, receipt and one window
// step, what holds Done back, the sketch just finished, and the design saved with its open sketch.
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/rebind.hpp"
#include "ombric_sketch/solver.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/sketch/finish.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/install.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/sketch/start.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files.hpp"

namespace sketch_finish_test {

namespace sk = tarnel_fe::sketch;
namespace fk = ombric_part::feature;
namespace document = tarnel_fe::state::document;
namespace ac = tarnel_fe::state::action;
using C = ombric_sketch::model::Constraint;
using ombric_core::form::StandardPlane;
using ombric_core::sketch_mode::SketchSession;
using ombric_part::part::Part;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using tarnel_fe::testing::OverlayWindow;

// The closing words expected after a finish that leaves a closed region. The view is wrapped in
// std::string where it is used, because the finished sentence is put together with string
// addition.
constexpr std::string_view kExtrudeIt = "\u23ce or E Extrude it \u00b7 \u21e7E Cut it \u00b7 esc closes";

// The rectangle sketch and the block extruded from its one region.
struct Block {
  Part part = Part::new_();
  std::uint64_t sketch = 0;
  std::uint64_t extrude = 0;

  // The order matters: region keys exist only in the result of a rebuild, so the sketch is added
  // and rebuilt first, its keys are copied out, and only then can the extrude name them. The
  // second rebuild gives the block itself its result.
  Block() {
    sketch = part.add_sketch("Sketch 1", command_support::rectangle(0, 0, 40, 30), StandardPlane::placement(1));
    const auto& built = part.rebuild();
    std::vector<ombric_part::region::RegionKey> keys;
    for (const auto& region : built.back().regions) keys.push_back(region.key);
    extrude = part.add("Extrude 1", fk::FeatureKind::Extrude{sketch, keys, 10.0, fk::Mode::NewBody});
    part.rebuild();
    // Building the block leaves no undo steps behind, so a test can expect exactly one step, or
    // none, after what it does.
    part.undo.clear();
  }
  // Looks the sketch up by id and dereferences without a check, so it holds only while that
  // feature is there and is a sketch. Tests that change the sketch take a copy of it first.
  const Sketch& stored() const {
    return *part.state.features[*part.state.find(sketch)].kind.as<fk::FeatureKind::Sketch>()->sketch;
  }
};

// The block's window with sketch mode installed as the program installs it.
struct Window {
  Block block;
  std::unique_ptr<OverlayWindow> w;

  // Sketch mode goes in by two halves. The engine gets its part before it is moved into the
  // window, and the state's seams get theirs afterwards, since the state exists only once the
  // window is built. That is also why the window is a pointer filled in here.
  Window() {
    auto engine = std::make_shared<tarnel_fe::state::command::Engine>();
    sk::install(*engine);
    w = std::make_unique<OverlayWindow>(block.part, std::move(engine), true);
    sk::install(w->s.seams);
  }
  tarnel_fe::state::AppState& s() { return w->s; }
  Part& part() { return w->part(); }
  // Valid only between opening a sketch and finishing it: the pointer is dereferenced unchecked.
  SketchSession& session() { return *sk::session_mut(w->s); }
  Sketch& drawn() { return session().editor.sketch; }
  // A new sketch on the Top plane (nothing picked), as the command flow enters it.
  void start_new() {
    tarnel_fe::state::command::enter_sketch(w->s);
    // A fatal assertion in a helper leaves only the helper. The test runs on, so a later use of
    // session() would then meet a null pointer.
    ASSERT_NE(sk::session(w->s), nullptr) << w->note();
  }
  // Re-opens the block's sketch.
  void reopen() { ASSERT_TRUE(sk::edit(w->s, block.sketch)); }
  // One change of the open sketch, as the editor records it.
  template <class F>
  void change(F&& f) {
    // The editor wants a callable that can fail. The 0 stands for success and carries no meaning,
    // and whatever f returns is dropped.
    auto done = session().editor.edit([&](Sketch& s) -> std::expected<int, std::string> {
      f(s);
      return 0;
    });
    ASSERT_TRUE(done.has_value()) << done.error();
  }
  void rectangle(double x0, double y0, double x1, double y1) {
    // Each side starts where the one before ended and the last returns to the first corner, so the
    // outline closes. All four go through one edit and count as one change.
    change([&](Sketch& s) {
      s.add_line(x0, y0, x1, y0);
      s.add_line(x1, y0, x1, y1);
      s.add_line(x1, y1, x0, y1);
      s.add_line(x0, y1, x0, y0);
    });
  }
  void settle() { w->settle(); }
};

// ---- join ----

TEST(SketchJoin, RefusalsLeaveThePartAsItWas) {
  Block b;
  // "a" starts at 5 so that the rows setting it to 7 can show it going back. The undo list is then
  // cleared, because each row expects it to be empty after the refusal.
  b.part.set_param("a", "5").value();
  b.part.undo.clear();
  // Over-defined: a horizontal line held 10 long whose ends lie 12 apart.
  Sketch fighting = b.stored();
  const auto line = fighting.add_line(0, 40, 10, 40);
  const auto& ends = *fighting.entities.get(line)->as<Entity::Line>();
  // Each relation is accepted by itself here, since value() would throw otherwise. The
  // contradiction, 10 against 12 along the same horizontal line, is left for the join to meet when
  // it solves.
  fighting.add_constraint(C::Horizontal{line}).value();
  fighting.add_constraint(C::Length{line, 10.0}).value();
  fighting.add_constraint(C::HorizontalDistance{ends.start, ends.end, 12.0}).value();
  // The part's own sentence for a parameter it refuses.
  Part probe = b.part;
  // Asking a copy keeps the failed attempt away from the block's part, and taking the sentence
  // from the part keeps its wording out of this test.
  const std::string refused = probe.set_param("b", "a +").error();
  struct Row {
    std::optional<std::uint64_t> edited;
    Sketch sketch;
    ombric_part::params::Params params;
    std::string sentence;
  };
  // The rows fail for different reasons: a parameter, the solve, an id no feature has, and a
  // feature of another kind. The last two hand in the stored sketch as it is, so only the id can
  // be to blame.
  const std::vector<Row> rows{
      // The parameter before it, "a", is taken back too.
      {std::nullopt, command_support::rectangle(0, 0, 5, 5), {{"a", "7"}, {"b", "a +"}}, refused},
      {b.sketch, fighting, {{"a", "7"}}, "sketch does not solve: Inconsistent"},
      {99, b.stored(), {}, "no feature #99"},
      {b.extrude, b.stored(), {}, "feature #" + std::to_string(b.extrude) + " is not a sketch"},
  };
  for (const Row& row : rows) {
    Part part = b.part;
    // A planted redo step: with an empty list, a refused join that cleared redo would go
    // unnoticed.
    part.redo.push_back(ombric_part::part::Step{part.state, "Kept", std::nullopt});
    const auto state = part.state;
    const auto revision = part.revision;
    // Compared as well because a join that took an id for its new feature before failing would
    // leave a gap, even with the state put back.
    const auto next_id = part.next_id;
    const auto redo = part.redo;
    const auto joined = sk::join(part, sk::Joined{.edited = row.edited,
                                                  .name = "Sketch 2",
                                                  .sketch = row.sketch,
                                                  .placement = StandardPlane::placement(1),
                                                  .links = {},
                                                  .params = row.params});
    // Fatal on purpose: reading error() from a result that holds a value is undefined.
    ASSERT_FALSE(joined.has_value()) << row.sentence;
    EXPECT_EQ(joined.error(), row.sentence);
    EXPECT_EQ(part.state, state) << row.sentence;
    EXPECT_EQ(part.revision, revision);
    EXPECT_EQ(part.next_id, next_id);
    EXPECT_EQ(part.redo, redo);
    EXPECT_TRUE(part.undo.empty());
  }
}

TEST(SketchJoin, LinkedGeometryThatVanishedFromTheOldSketchIsRefused) {
  Block b;
  // The stored sketch flags an id as linked that is none of its entities.
  {
    // The flag is put into a copy of the state and committed, so the part copied from b.part below
    // already holds it.
    auto next = b.part.state;
    next.features.edit(*b.part.state.find(b.sketch)).kind.as<fk::FeatureKind::Sketch>()->sketch->linked.insert(999);
    b.part.commit(std::move(next));
  }
  Part part = b.part;
  Sketch edited = b.stored();
  // The edited sketch carries no flag at all, so the refusal can only come from looking at the old
  // sketch.
  edited.linked.clear();
  const auto joined = sk::join(part, sk::Joined{.edited = b.sketch, .name = "Sketch 1", .sketch = edited,
                                                .placement = StandardPlane::placement(1), .links = {}, .params = {}});
  ASSERT_FALSE(joined.has_value());
  EXPECT_EQ(joined.error(), "Linked flag references missing geometry");
  EXPECT_EQ(part.state, b.part.state);
}

TEST(SketchJoin, ANewSketchIsOneStepWithItsParametersInNameOrder) {
  Block b;
  Part part = b.part;
  const auto revision = part.revision;
  // "b" reads "a": set in the other order, "b" would be refused.
  const auto joined = sk::join(part, sk::Joined{.edited = std::nullopt,
                                                .name = "Sketch 2",
                                                .sketch = command_support::rectangle(50, 0, 60, 10),
                                                .placement = StandardPlane::placement(1),
                                                .links = {},
                                                .params = {{"b", "a * 3"}, {"a", "2 mm"}}});
  ASSERT_TRUE(joined.has_value()) << joined.error();
  // Two parameters and a sketch share a single step, and that step holds the state from before all
  // three. The revision also moves by one, not three.
  ASSERT_EQ(part.undo.size(), 1u);
  EXPECT_EQ(part.undo.back().state, b.part.state);
  EXPECT_EQ(part.revision, revision + 1);
  EXPECT_EQ(part.state.params->at("a"), "2 mm");
  EXPECT_EQ(part.state.params->at("b"), "a * 3");
  const auto& added = part.state.features[*part.state.find(*joined)];
  EXPECT_EQ(added.name, "Sketch 2");
  EXPECT_EQ(added.kind.as<fk::FeatureKind::Sketch>()->sketch->entities.size(), 4u);
}

TEST(SketchJoin, ARegionItsUserLosesIsKeptUnderTheSketchAndKey) {
  Block b;
  // Copied before the join, to compare with what the edited part keeps. The index that find gives
  // serves both the features and their results.
  const auto old_region = b.part.results[*b.part.state.find(b.sketch)].regions.at(0);
  const auto uses = ombric_part::rebind::region_uses(b.part.state.features[*b.part.state.find(b.extrude)]);
  // The premise of the test: the extrude uses exactly this region. Without a user, losing the
  // region would prove nothing.
  ASSERT_EQ(uses.size(), 1u);
  ASSERT_EQ(*uses[0].key, old_region.key);
  // The bottom line replaced by a new one: the same outline under a new key.
  Sketch edited = b.stored();
  // Counts on the first entity being the side from 0,0 to 40,0. Were another side first, the new
  // line would double the bottom one and the outline would stay open.
  edited.remove_entities(std::vector<std::uint64_t>{edited.entities.ids.front()});
  edited.add_line(0, 0, 40, 0);
  Part part = b.part;
  const auto joined = sk::join(part, sk::Joined{.edited = b.sketch, .name = "Sketch 1", .sketch = edited,
                                                .placement = StandardPlane::placement(1), .links = {}, .params = {}});
  ASSERT_TRUE(joined.has_value()) << joined.error();
  // An edited sketch keeps its feature id, so what refers to it by id still finds it.
  EXPECT_EQ(*joined, b.sketch);
  EXPECT_EQ(part.state.sketch_regions->at({b.sketch, old_region.key}), old_region);
  EXPECT_EQ(part.undo.size(), 1u);
  // A sketch whose regions all survive records nothing.
  Part again = b.part;
  Sketch moved = b.stored();
  // The point lies outside the 40 × 30 outline, so the sketch changes while its region does not.
  moved.add_point(70, 70);
  ASSERT_TRUE(sk::join(again, sk::Joined{.edited = b.sketch, .name = "Sketch 1", .sketch = moved,
                                         .placement = StandardPlane::placement(1), .links = {}, .params = {}}));
  EXPECT_TRUE(again.state.sketch_regions->empty());
}

TEST(SketchJoin, RegionsCountedInASketch) {
  const Sketch square = command_support::rectangle(0, 0, 10, 10);
  Sketch two = square;
  // A triangle from x = 20 to 30, clear of the square that ends at x = 10, so the two outlines
  // count as two regions.
  two.add_line(20, 0, 30, 0);
  two.add_line(30, 0, 30, 10);
  two.add_line(30, 10, 20, 0);
  Sketch open;
  open.add_line(0, 0, 10, 0);
  EXPECT_EQ(sk::regions_in(square), 1u);
  EXPECT_EQ(sk::regions_in(two), 2u);
  EXPECT_EQ(sk::regions_in(open), 0u);
  EXPECT_EQ(sk::regions_in(Sketch{}), 0u);
}

// ---- finish ----

TEST(SketchFinish, ANewClosedProfileFinishesAndEnterExtrudesIt) {
  Window w;
  w.start_new();
  w.rectangle(50, 0, 60, 10);
  // Counted after the drawing, so the one step expected below is the finish alone.
  const auto steps = w.s().undo_stack.size();
  const auto revision = w.part().revision;
  w.w->run(ac::Done{});
  EXPECT_EQ(w.w->note(), "Sketch 2 finished \u00b7 " + std::string(kExtrudeIt));
  EXPECT_EQ(w.s().undo_stack.size(), steps + 1);
  EXPECT_EQ(w.part().revision, revision + 1);
  EXPECT_EQ(w.part().undo.size(), 1u);
  // The block's sketch and extrude, then the new sketch, which therefore sits at index 2.
  EXPECT_EQ(w.part().state.features.size(), 3u);
  const auto added = w.part().state.features[2].id;
  EXPECT_EQ(w.w->doc().mode, document::Mode::Part);
  EXPECT_EQ(w.w->doc().selection, (std::vector<document::Item>{document::Item{document::Item::Sketch{added}}}));
  EXPECT_TRUE(w.s().sketches.sessions.empty());
  EXPECT_TRUE(w.s().sketches.steps.empty());
  EXPECT_FALSE(w.s().sketches.receipt);
  // ⏎ right after arms Extrude on it.
  w.w->run(ac::Done{});
  ASSERT_TRUE(w.w->doc().armed);
  EXPECT_EQ(w.w->doc().armed->command, "Extrude");
}

TEST(SketchFinish, AStepTakenAfterTheFinishMakesEnterReopenTheSketch) {
  Window w;
  w.start_new();
  w.rectangle(50, 0, 60, 10);
  w.w->run(ac::Done{});
  const auto added = w.part().state.features[2].id;
  // Any step between the finish and Enter will do; setting a parameter leaves the sketch itself
  // alone.
  ASSERT_TRUE(tarnel_fe::state::design::edit_part(w.s(), {.label = "Set 'a'"}, [](Part& p) {
    return p.set_param("a", "3");
  }));
  // Picked again by hand, so that Enter has the sketch to act on whatever the edit did to the
  // selection.
  w.w->doc().selection = {document::Item{document::Item::Sketch{added}}};
  w.w->run(ac::Done{});
  EXPECT_EQ(w.w->doc().mode, document::Mode::Sketch);
  ASSERT_NE(sk::session(w.s()), nullptr);
  EXPECT_EQ(sk::session(w.s())->feature, added);
  // The record is used up by the question.
  EXPECT_FALSE(w.s().sketches.finished);
}

TEST(SketchFinish, MessagesByWhatTheSketchHolds) {
  // The rows show which content decides the message: points alone offer holes, a line alone has no
  // region, and a closed triangle wins over the loose point beside it.
  struct Row {
    const char* what;
    std::vector<std::pair<double, double>> points;
    std::vector<std::array<double, 4>> lines;
    std::string next;
  };
  for (const Row& row : {
           Row{"points", {{5, 40}, {15, 40}}, {}, "H drills a hole at each point \u00b7 \u23ce edits it"},
           Row{"an open line", {}, {{{0, 40, 10, 40}}},
               "no closed region \u00b7 Show open ends below finds the gaps \u00b7 \u23ce edits it"},
           Row{"a closed profile and a point", {{5, 40}}, {{{50, 0, 60, 0}}, {{60, 0, 60, 9}}, {{60, 9, 50, 0}}},
               std::string(kExtrudeIt)},
       }) {
    // A fresh window for each row, so the new sketch is "Sketch 2" every time.
    Window w;
    w.start_new();
    w.change([&](Sketch& s) {
      for (const auto& [x, y] : row.points) s.add_point(x, y);
      for (const auto& l : row.lines) s.add_line(l[0], l[1], l[2], l[3]);
    });
    EXPECT_TRUE(sk::finish(w.s()));
    EXPECT_EQ(w.w->note(), "Sketch 2 finished \u00b7 " + row.next) << row.what;
  }
}

TEST(SketchFinish, AReopenedSketchUntouchedIsUnchangedAndMakesNoStep) {
  Window w;
  w.reopen();
  const auto steps = w.s().undo_stack.size();
  const auto revision = w.part().revision;
  // True says that a sketch was open, not that the design changed: the refusals below answer true
  // as well, and only the window with nothing open answers false.
  EXPECT_TRUE(sk::finish(w.s()));
  EXPECT_EQ(w.w->note(), "Sketch 1 unchanged \u00b7 \u23ce edits it again");
  EXPECT_EQ(w.s().undo_stack.size(), steps);
  EXPECT_EQ(w.part().revision, revision);
  EXPECT_FALSE(w.s().sketches.finished);
  EXPECT_FALSE(w.s().sketches.receipt);
  EXPECT_EQ(w.w->doc().mode, document::Mode::Part);
}

TEST(SketchFinish, AUsedSketchChangedIsOneStepThatUndoesToTheSameText) {
  Window w;
  const std::string before = w.part().text(true);
  w.reopen();
  // A loose point outside the outline: enough to count as a change, while the region the block is
  // extruded from stays.
  w.change([](Sketch& s) { s.add_point(70, 70); });
  ASSERT_TRUE(sk::finish(w.s()));
  const std::string message = "Sketch 1 updated \u00b7 \u2318Z undoes";
  EXPECT_EQ(w.w->note(), message);
  ASSERT_TRUE(w.s().sketches.receipt);
  EXPECT_EQ(w.s().sketches.receipt->title, "Sketch 1");
  EXPECT_EQ(w.s().sketches.receipt->text, message);
  EXPECT_EQ(w.s().sketches.receipt->doc, w.w->doc().id);
  // The length is taken with the finish's own step already on the stack.
  EXPECT_EQ(w.s().sketches.receipt->undo_length, w.s().undo_stack.size());
  EXPECT_FALSE(w.s().sketches.finished);
  ASSERT_FALSE(w.s().undo_stack.empty());
  EXPECT_EQ(w.s().undo_stack.back().label, "Edit 'Sketch 1'");
  EXPECT_EQ(w.part().undo.size(), 1u);
  EXPECT_NE(w.part().text(true), before);
  // One window ⌘Z gives the design back byte for byte.
  w.settle();
  w.w->run(ac::Undo{});
  EXPECT_EQ(w.part().text(true), before);
}

TEST(SketchFinish, RefusalsKeepTheSketchOpenAndThePartAsItWas) {
  // A join the part refuses: a pending parameter it cannot take.
  {
    Window w;
    w.reopen();
    w.change([](Sketch& s) { s.add_point(70, 70); });
    // Written straight into the session's pending parameters, where the unfinished expression goes
    // unjudged until the join sets it on the part.
    w.session().params["b"] = "1 +";
    const auto state = w.part().state;
    const auto steps = w.s().undo_stack.size();
    ASSERT_TRUE(sk::finish(w.s()));
    EXPECT_NE(sk::session(w.s()), nullptr);
    EXPECT_EQ(w.w->doc().mode, document::Mode::Sketch);
    EXPECT_EQ(w.part().state, state);
    EXPECT_EQ(w.s().undo_stack.size(), steps);
    EXPECT_FALSE(w.w->note().empty());
    // The step noted on the way stays in the sketch's history.
    EXPECT_EQ(w.s().sketches.steps.at(w.w->doc().id).undo.size(), 1u);
  }
  // No design engine: not on the kernel yet.
  {
    Window w;
    w.start_new();
    w.rectangle(50, 0, 60, 10);
    // The engine goes only after the sketch is opened and drawn, so the finish is the first to
    // find none. The session must survive that, or the drawing would be lost.
    w.s().designs[w.w->doc().id] = nullptr;
    ASSERT_TRUE(sk::finish(w.s()));
    EXPECT_EQ(w.w->note(), "This document isn't on the kernel yet");
    EXPECT_EQ(w.w->doc().mode, document::Mode::Sketch);
    EXPECT_EQ(w.s().sketches.sessions.size(), 1u);
  }
  // Nothing open: nothing to finish.
  {
    Window w;
    EXPECT_FALSE(sk::finish(w.s()));
  }
}

// ---- blocked ----

TEST(SketchBlocked, DoneIsHeldBackByConflictsFailuresAndEmptiness) {
  using Status = ombric_sketch::solver::SolveStatus;
  {
    Window w;
    // With no sketch open the answer equals a default-built Blocked.
    EXPECT_EQ(sk::blocked(w.s()), sk::Blocked{});
  }
  struct Row {
    const char* what;
    bool drawn;
    bool picture;
    std::optional<Status> status;
    sk::Blocked answer;
  };
  for (const Row& row : {
           Row{"drawn", true, false, std::nullopt, {sk::Blocked::Is::Free, ""}},
           Row{"conflicting", true, false, Status::Inconsistent,
               {sk::Blocked::Is::Held, "Sketch 2 has relations that conflict \u00b7 \u2318Z takes the last one back"}},
           Row{"not converging", true, false, Status::DidNotConverge,
               {sk::Blocked::Is::Held, "Sketch 2 doesn't solve \u00b7 \u2318Z takes the last change back"}},
           Row{"empty", false, false, std::nullopt,
               {sk::Blocked::Is::Held, "Sketch 2 is empty \u00b7 draw a profile, or click Cancel"}},
           Row{"a picture alone", false, true, std::nullopt, {sk::Blocked::Is::Free, ""}},
       }) {
    Window w;
    w.start_new();
    if (row.drawn) w.rectangle(50, 0, 60, 10);
    if (row.picture) {
      ombric_sketch::picture::Picture picture;
      // A picture is content too: the row without any lines is free to finish because of it.
      picture.image = "trace";
      w.drawn().pictures.insert(w.drawn().id(), picture);
    }
    // Planted in the report after the drawing. The rectangle itself has no conflict, so the answer
    // must come from the reported status.
    if (row.status) w.session().editor.report.status = *row.status;
    EXPECT_EQ(sk::blocked(w.s()), row.answer) << row.what;
  }
}

TEST(SketchBlocked, DoneAndEscOnAnEmptySketchSayItIsEmpty) {
  Window w;
  w.start_new();
  w.w->run(ac::Done{});
  EXPECT_EQ(w.w->note(), "Sketch 2 is empty \u00b7 draw a profile, or click Cancel");
  EXPECT_EQ(w.w->doc().mode, document::Mode::Sketch);
  // Cancel as an action does not discard the empty sketch. It gets the same sentence as Done, and
  // the part keeps its two features.
  w.w->run(ac::Cancel{});
  EXPECT_EQ(w.w->note(), "Sketch 2 is empty \u00b7 draw a profile, or click Cancel");
  EXPECT_EQ(w.part().state.features.size(), 2u);
}

// ---- the design saved with its open sketch ----

TEST(SketchSaved, ACopyJoinsTheOpenSketchAndLeavesTheDesign) {
  Window w;
  w.start_new();
  const auto id = w.w->doc().id;
  // Nothing drawn yet: the design as it is.
  EXPECT_EQ(tarnel_fe::state::files::current(w.s(), id).get(), &w.part());
  w.rectangle(50, 0, 60, 10);
  // Records the drawing as a step of the sketch's history, which the undo at the end needs in
  // order to take it back.
  sk::note(w.s());
  const std::string live = w.part().design_text();
  const auto saved = tarnel_fe::state::files::current(w.s(), id);
  ASSERT_NE(saved.get(), &w.part());
  EXPECT_EQ(saved->state.features.size(), 3u);
  // The third feature is in the saved copy only: the live design's text is unchanged and its
  // sketch is still open.
  EXPECT_EQ(w.part().design_text(), live);
  EXPECT_NE(sk::session(w.s()), nullptr);
  // Drawn and taken back: an empty new sketch stays out.
  sk::history(w.s(), false);
  // Null means there is nothing to join.
  EXPECT_EQ(sk::with_drawn(w.s(), id), nullptr);
}

}  // namespace sketch_finish_test
