// The window as the program sets it up: schema-driven commands armed and committed on a starter, Rebuild
// and Stop on the design engine, and a panicking action rolled back with the design's part.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/panic.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"
#include "support/lost_top_face.hpp"
#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/app.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace {

namespace ac = tarnel_fe::state::action;
namespace design = tarnel_fe::state::design;
namespace fk = ombric_part::feature;
using tarnel_fe::state::AppState;
using tarnel_fe::state::DocId;
using Item = tarnel_fe::state::document::Item;

// The starters' window with the program's seams, the Planter shelf in front and built.
struct ProgramWindow {
  // Built with the program's own seams, and as a member it is ready before the constructor body
  // calls `settle`, which polls its designs.
  AppState s = AppState::new_(tarnel_fe::app::program_seams());

  ProgramWindow() { settle(); }
  // The display unit is set without naming a window, so it outlives `s`. Putting millimetres back
  // keeps one test's unit from reaching the next.
  ~ProgramWindow() { design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
  ProgramWindow(const ProgramWindow&) = delete;
  ProgramWindow& operator=(const ProgramWindow&) = delete;

  // Has to return void because FAIL returns from the function it stands in. It ends only this
  // call, so a test that timed out here still runs on into its own checks.
  void settle() {
    if (!tarnel_fe::testing::settle_designs(s, std::chrono::seconds(120))) FAIL() << "the design did not settle";
  }
  // Looked up afresh on each call and dereferenced directly, so the window must have a design to
  // hand. A reference kept from an earlier call does not follow a change of `front`.
  tarnel_fe::engine::design::DesignDoc& engine() { return *design::design_mut(s); }
  const ombric_part::part::Part& part() { return engine().part(); }
};

TEST(ShellProgram, StarterTabsHaveTheirEnginesFromTheStart) {
  ProgramWindow w;
  ASSERT_GE(w.s.tabs.size(), 2u);
  // Covers the first two tabs only; the ASSERT_GE above keeps the indexing in range. No rebuild or
  // command runs in between, so the engines must come from setting up the window.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto* engine = design::design_of(w.s, w.s.tabs[i].id);
    ASSERT_NE(engine, nullptr) << w.s.tabs[i].name;
  }
  EXPECT_FALSE(w.part().state.features.empty());
}

// The first press only arms the command and opens no session. The second, with nothing picked in
// between, falls back to the Top plane and opens the session.
TEST(ShellProgram, TheSketchVerbTwiceHostsASessionOnTheDesign) {
  ProgramWindow w;
  tarnel_fe::state::command::start_verb(w.s, "Sketch");
  ASSERT_TRUE(w.s.front_doc()->armed.has_value());
  EXPECT_EQ(tarnel_fe::sketch::session(w.s), nullptr);
  tarnel_fe::state::command::start_verb(w.s, "Sketch");
  const auto* doc = w.s.front_doc();
  EXPECT_EQ(doc->mode, tarnel_fe::state::document::Mode::Sketch);
  EXPECT_EQ(doc->sketch_plane.name, "Top plane");
  const auto* open = tarnel_fe::sketch::session(w.s);
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->feature, std::nullopt);
  EXPECT_TRUE(open->editor.hosted);
  EXPECT_EQ(w.s.sketches.steps.count(doc->id), 1u);
  // Nothing drawn yet: saving leaves the sketch out.
  EXPECT_EQ(w.s.seams.sketch.drawn_sketch(w.s, doc->id), std::nullopt);
}

TEST(ShellProgram, SchemaKindsArmWithTheirSlots) {
  ProgramWindow w;
  // All the kinds go through one window in turn, so each discard must leave nothing armed before
  // the next name is tried.
  for (const char* name : {"Axis", "Sweep", "Loft", "Draft", "Rib", "Split", "Combine", "Move/Copy body"}) {
    SCOPED_TRACE(name);
    w.s.run(ac::Arm{name});
    const auto* doc = w.s.front_doc();
    ASSERT_TRUE(doc->armed.has_value());
    ASSERT_TRUE(doc->armed->generic.has_value());
    ASSERT_TRUE(doc->armed->generic->schema.has_value());
    const auto* info = doc->armed->generic->schema->info;
    ASSERT_NE(info, nullptr);
    EXPECT_FALSE(info->picks.empty());
    // The name used for arming and the label in the schema table must be the same text; renaming
    // one without the other fails here.
    EXPECT_EQ(doc->armed->command, std::string(info->label));
    EXPECT_TRUE(doc->armed->name.has_value());
    w.s.run(ac::DiscardCommand{});
    EXPECT_FALSE(w.s.front_doc()->armed.has_value());
  }
}

TEST(ShellProgram, ASchemaCommandCommitsAFeatureThatRebuilds) {
  // Axis through the origin's Z axis.
  ProgramWindow w;
  const std::size_t before = w.part().state.features.size();
  w.s.run(ac::Arm{"Axis"});
  ASSERT_TRUE(w.s.front_doc()->armed.has_value());
  // The command is already armed, so this selection serves as its pick, and Done has an axis to
  // commit with.
  w.s.run(ac::Select{Item{Item::Axis{ombric_core::form::WorldAxis::Z}}});
  w.s.run(ac::Done{});
  EXPECT_FALSE(w.s.front_doc()->armed.has_value());
  // Done only commits. The new feature's row and the built state are read after the rebuild has
  // ended, or they could still describe the design before it.
  w.settle();
  ASSERT_EQ(w.part().state.features.size(), before + 1);
  EXPECT_TRUE(std::holds_alternative<fk::FeatureKind::Axis>(w.part().state.features.back().kind.value));
  EXPECT_TRUE(tarnel_fe::engine::facts::fully_built(w.part()));
  // The new feature was appended, so the last row is its own row.
  EXPECT_FALSE(w.engine().facts.rows.back().failed());
}

// Volume of the last build's bodies in cubic millimetres.
double program_volume(const ombric_part::part::Part& part) {
  double v = 0;
  if (part.results.empty() || !part.results.back().bodies) return v;
  for (const auto& body : *part.results.back().bodies)
    v += ombric_part::query::PartMass::of(body, 1.0, fk::LengthUnit::Millimeter).volume;
  return v;
}

// An edge of body 0 along the top of the part: both ends at the highest z of the body's vertices.
std::optional<Item> program_top_edge(const ombric_part::part::Part& part) {
  const auto& body = part.results.back().bodies->at(0);
  double top = -1e300;
  for (const auto& v : body.vertices) top = std::max(top, v.z);
  for (std::size_t e = 0; e < body.edges.size(); ++e) {
    const auto& edge = body.edges[e];
    // Straight edges only: a curve can have both ends at the top and still dip or rise between
    // them, which the end check below would not notice.
    if (!edge.curve.as<cadkernel::geom::curve::Curve::Line>()) continue;
    // Both ends must be within 1e-6 of the top. With the top at 40, an upright edge from 0 to 40
    // is skipped because its lower end is 40 away.
    if (std::abs(body.vertices[edge.v0].z - top) > 1e-6 || std::abs(body.vertices[edge.v1].z - top) > 1e-6) continue;
    // An edge the part can't give a reference for is passed over and the search goes on.
    if (const auto ref = part.edge_ref(0, e))
      return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{*ref}}}};
  }
  return std::nullopt;
}

TEST(ShellProgram, AFilletOnTheEnclosureCommitsAndTheVolumeShrinks) {
  ProgramWindow w;
  w.s.front = 1;
  // The tab is chosen by position, so this stops the test early if the order of the starters
  // changes.
  ASSERT_EQ(w.s.front_doc()->name, "Enclosure");
  ASSERT_TRUE(tarnel_fe::testing::settle_designs(w.s, std::chrono::seconds(120)));
  auto* engine = design::design_mut(w.s);
  // The volume and the edge below are read from the last build, so it must be both finished and
  // complete by then.
  ASSERT_TRUE(tarnel_fe::testing::poll_until(*engine, [&] { return design::settled(*engine) && design::fully_built(*engine); }));
  const std::size_t before = engine->part().state.features.size();
  const double volume = program_volume(engine->part());
  const auto edge = program_top_edge(engine->part());
  ASSERT_TRUE(edge.has_value());
  w.s.run(ac::Arm{"Fillet"});
  ASSERT_TRUE(w.s.front_doc()->armed.has_value());
  w.s.run(ac::Select{*edge});
  w.s.run(ac::Done{});
  EXPECT_FALSE(w.s.front_doc()->armed.has_value()) << (w.s.notices.empty() ? "" : w.s.notices.back().text);
  ASSERT_TRUE(tarnel_fe::testing::poll_until(*engine, [&] {
    // `poll_until` is handed only the engine, so the window's own polling of its designs is done
    // here, on each turn of the wait.
    design::poll_designs(w.s);
    return design::settled(*engine) && design::fully_built(*engine);
  }));
  ASSERT_EQ(engine->part().state.features.size(), before + 1);
  EXPECT_FALSE(engine->facts.rows.back().failed());
  // Together with the next line this brackets the result: from a volume of 1000 it must end
  // between 900 and 999.999. Material must go, but a fillet that ate a large share of the body
  // fails too.
  EXPECT_LT(program_volume(engine->part()), volume - 1e-3);
  EXPECT_GT(program_volume(engine->part()), 0.9 * volume);
}

TEST(ShellProgram, AnArmedCommandPreviewsOnTheDesign) {
  ProgramWindow w;
  w.s.front = 1;
  ASSERT_TRUE(tarnel_fe::testing::settle_designs(w.s, std::chrono::seconds(120)));
  auto& engine = *design::design_mut(w.s);
  ASSERT_TRUE(tarnel_fe::testing::poll_until(engine, [&] { return design::settled(engine) && design::fully_built(engine); }));
  const auto edge = program_top_edge(engine.part());
  ASSERT_TRUE(edge.has_value());
  w.s.run(ac::Arm{"Fillet"});
  w.s.run(ac::Select{*edge});
  // Waits for both values, since the comparison after it dereferences both.
  ASSERT_TRUE(tarnel_fe::testing::poll_until(engine, [&] {
    design::poll_designs(w.s);
    return engine.preview_feature.has_value() && engine.shown.has_value();
  })) << engine.problem.value_or("");
  EXPECT_EQ(engine.shown->feature, *engine.preview_feature);
  // Nothing armed: the preview ends.
  w.s.run(ac::DiscardCommand{});
  // A single poll, with no waiting loop: ending the preview must not depend on a worker finishing
  // first.
  design::poll_designs(w.s);
  EXPECT_FALSE(engine.preview_feature.has_value());
  EXPECT_FALSE(engine.shown.has_value());
}

TEST(ShellProgram, WaitingNamesTheFeaturesWithPicksToRepair) {
  lost_top_face::LostTopFace lost;
  // This engine is never started, so no build fills in its facts; the next line works them out
  // from the part directly.
  auto engine = tarnel_fe::engine::design::DesignDoc::unstarted(lost.current);
  engine.facts = tarnel_fe::engine::facts::Facts::of(engine.part());
  // Without a healthy design to compare with nothing waits.
  EXPECT_TRUE(design::waiting(engine).empty());
  engine.healthy = lost.healthy;
  // Only the fillet's id may come back, so a feature that is merely present in both designs must
  // not be listed.
  EXPECT_EQ(design::waiting(engine), std::vector<std::uint64_t>{lost.fillet});
}

TEST(ShellProgram, RebuildGoesToTheDesignEngine) {
  ProgramWindow w;
  // The engine answers that the design is up to date and builds it again; no demo job starts.
  const std::uint64_t generation = w.engine().doc.generation;
  w.s.run(ac::Rebuild{});
  EXPECT_FALSE(w.s.job.has_value());
  EXPECT_EQ(w.s.flash_prompt, std::optional<std::string>("Planter shelf was up to date \u00b7 rebuilt as it is"));
  w.settle();
  EXPECT_EQ(w.engine().doc.generation, generation);
  EXPECT_TRUE(tarnel_fe::engine::facts::fully_built(w.part()));
}

// Uses a scripted engine instead of a starter, so the rebuild can be held at a known feature and
// Stop always arrives while it is running.
TEST(ShellProgram, StopStopsTheDesignsRebuild) {
  AppState s = AppState::new_(tarnel_fe::app::program_seams());
  auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  for (const char* name : {"A", "B", "C"}) part.add(name, fk::FeatureKind(fk::FeatureKind::Datum{}));
  const DocId id = tarnel_fe::support::add_part_tab(s, script, "Slow", std::move(part), std::nullopt);
  auto& engine = *design::design_of(s, id);
  // The gate has to be in place before Rebuild, or the worker could run past B before the test
  // gets to Stop.
  auto gate = script->hold("B");
  s.run(ac::Rebuild{});
  ASSERT_TRUE(gate->await_reached(1));
  ASSERT_TRUE(engine.rebuild_worker.busy.has_value());
  s.run(ac::StopJob{});
  // Stop frees the worker slot at once, while `stopping` stays set because the held build has not
  // ended yet.
  EXPECT_FALSE(engine.rebuild_worker.busy.has_value());
  EXPECT_TRUE(engine.stopping.has_value());
  EXPECT_FALSE(s.job.has_value());
  // Without the release the build would stay held at B and the wait below would run out.
  gate->release();
  ASSERT_TRUE(tarnel_fe::testing::poll_until(engine, [&] { return !engine.stopping; }));
  // Counted from zero, A is 0, B is 1 and C is 2, so the stop is recorded at the feature the gate
  // held.
  EXPECT_EQ(engine.stopped_at, std::optional<std::size_t>(1));
  // Nothing runs now: Stop says so.
  s.run(ac::StopJob{});
  EXPECT_EQ(s.flash_prompt, std::optional<std::string>("Nothing is running"));
}

TEST(ShellProgram, APanickingActionRollsTheDesignsPartBack) {
  ProgramWindow w;
  const std::size_t before = w.part().state.features.size();
  const std::uint64_t revision = w.part().revision;
  // The replaced seam first makes a real edit and then panics, so there is a changed part to roll
  // back. StopJob is just the action that reaches it.
  w.s.seams.part.stop_design = [](AppState& s, DocId) -> tarnel_fe::state::Stopped {
    (void)design::edit_part(s, design::EditStep{.label = "Add 'Half way'"}, [](ombric_part::part::Part& part) {
      part.add("Half way", fk::FeatureKind(fk::FeatureKind::Datum{}));
      return std::expected<void, std::string>{};
    });
    base::panic("half way through");
  };
  // Goes through the queue because the panic has to be handled inside `flush`; the checks after it
  // run only if it does not escape.
  w.s.queue_action(ac::StopJob{});
  w.s.flush();
  EXPECT_EQ(w.part().state.features.size(), before);
  // The count alone would miss a rollback that removed the feature but left the revision raised.
  EXPECT_EQ(w.part().revision, revision);
  EXPECT_TRUE(w.s.undo_stack.empty());
  ASSERT_FALSE(w.s.notices.empty());
  EXPECT_NE(w.s.notices.back().text.find("your design is unchanged"), std::string::npos);
}

}  // namespace

namespace {

// The lowest and highest vertex of every body of the last build, in build order.
std::vector<std::array<double, 6>> program_body_boxes(const ombric_part::part::Part& part) {
  std::vector<std::array<double, 6>> out;
  for (const auto& body : *part.results.back().bodies) {
    // Lows start huge and highs hugely negative, so the first vertex replaces all six. Slots 0 to
    // 2 hold the lowest x, y, z and 3 to 5 the highest: vertices (0,0,0) and (4,2,1) give
    // {0,0,0,4,2,1}.
    std::array<double, 6> b{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
    for (const auto& v : body.vertices) {
      const std::array<double, 3> p{v.x, v.y, v.z};
      for (int k = 0; k < 3; ++k) b[k] = std::min(b[k], p[k]), b[k + 3] = std::max(b[k + 3], p[k]);
    }
    out.push_back(b);
  }
  return out;
}

// Move/Copy body with only its bodies picked, each way a body reaches the bodies slot: Done stays armed and says
// the direction is missing; with the Z axis picked it commits, and the body lies 10 mm (the default) higher.
TEST(ShellProgram, MoveBodyAsksForItsDirectionThenMovesTheBody) {
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way == 0 ? "the body picked after arming" : way == 1 ? "the body selected before" : "a face of it");
    ProgramWindow w;
    const auto boxes = program_body_boxes(w.part());
    // Way 2 picks a face instead of the body itself; the slot check below expects it to count as
    // one body all the same.
    const Item body = way == 2 ? Item{Item::Pick{ombric_core::selection::Pick{
                                     ombric_core::selection::Pick::Face{*w.part().face_ref(0, 0)}}}}
                               : Item{Item::Body{w.part().results.back().body_keys.at(0)}};
    if (way == 1) w.s.run(ac::Select{body});
    w.s.run(ac::Arm{"Move/Copy body"});
    if (way != 1) w.s.run(ac::Select{body});
    ASSERT_TRUE(w.s.front_doc()->armed.has_value());
    // A reference into the armed command, so it must not be used once Done has committed and
    // disarmed it.
    const auto& schema = *w.s.front_doc()->armed->generic->schema;
    ASSERT_EQ(schema.kind.picks("bodies").size(), 1u);
    EXPECT_TRUE(schema.kind.picks("direction").empty());
    const std::size_t before = w.part().state.features.size();
    // Taken before Done so that exactly one refusal is counted for the one press.
    const auto refusals = w.s.refusals;
    w.s.run(ac::Done{});
    EXPECT_TRUE(w.s.front_doc()->armed.has_value());
    EXPECT_EQ(w.s.refusals, refusals + 1);
    EXPECT_EQ(w.s.flash_prompt, std::optional<std::string>("Pick the direction: click Direction first"));
    EXPECT_EQ(w.part().state.features.size(), before);
    w.s.run(ac::Select{Item{Item::Axis{ombric_core::form::WorldAxis::Z}}});
    w.s.run(ac::Done{});
    EXPECT_FALSE(w.s.front_doc()->armed.has_value()) << w.s.flash_prompt.value_or("");
    w.settle();
    ASSERT_EQ(w.part().state.features.size(), before + 1);
    EXPECT_TRUE(tarnel_fe::engine::facts::fully_built(w.part()));
    const auto moved = program_body_boxes(w.part());
    // The same number of bodies means the body was moved and not copied; it also keeps the
    // indexing below in range.
    ASSERT_EQ(moved.size(), boxes.size());
    for (std::size_t b = 0; b < boxes.size(); ++b)
      for (int k = 0; k < 6; ++k)
        EXPECT_NEAR(moved[b][k], boxes[b][k] + (b == 0 && k % 3 == 2 ? 10.0 : 0.0), 1e-6) << "body " << b << " " << k;
  }
}

}  // namespace
