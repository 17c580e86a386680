// The design document on real worker threads polled to a deadline: generations and adoption, stopping,
// rebuilds held back by a matching preview, undo, a job that throws, refinement down to its floor, and
// committing while a rebuild is due; starter designs by name.
#include <gtest/gtest.h>

#include "ombric_core/preview.hpp"
#include "ombric_part/starters.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"

namespace engine_design_test {

namespace design = tarnel_fe::engine::design;
namespace command = tarnel_fe::engine::command;
namespace facts = tarnel_fe::engine::facts;
using design::DesignDoc;
using ombric_part::feature::Feature;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using tarnel_fe::testing::design_services;
using tarnel_fe::testing::DesignScript;
using tarnel_fe::testing::poll_until;

Part datums_named(std::initializer_list<const char*> names) {
  Part part = Part::new_();
  for (const char* name : names) part.add(name, FeatureKind(FeatureKind::Datum{}));
  return part;
}

// A command that always makes the same feature, or always refuses.
struct FixedMaker final : command::Maker {
  std::expected<Feature, std::string> made;
  explicit FixedMaker(std::expected<Feature, std::string> m) : made(std::move(m)) {}
  std::expected<Feature, std::string> feature(const Part&) const override { return made; }
  bool same(const command::Maker& other) const override {
    const auto* o = dynamic_cast<const FixedMaker*>(&other);
    return o != nullptr && o->made == made;
  }
};

command::Command fixed_command(std::expected<Feature, std::string> made) {
  return command::Command{.title = "Plane", .maker = std::make_shared<const FixedMaker>(std::move(made))};
}

// The feature `add` gives the next datum of that name.
Feature next_datum(const Part& part, const char* name) {
  Part copy = part;
  const auto id = copy.add(name, FeatureKind(FeatureKind::Datum{}));
  return copy.state.features[*copy.state.find(id)];
}

struct Built {
  std::shared_ptr<DesignScript> script = std::make_shared<DesignScript>();
  DesignDoc d;
  explicit Built(Part part) : d(DesignDoc::unstarted(std::move(part), design_services(script))) {}
  void edit_done() {
    d.doc.changed();
    d.changed();
  }
  bool settle() {
    return poll_until(d, [&] { return d.adopted; });
  }
};

TEST(DesignRebuild, OnlyTheNewestGenerationSetsAdopted) {
  Built b(datums_named({"A"}));
  auto first = b.script->hold("A");
  b.d.changed();
  ASSERT_TRUE(first->await_reached(1));
  // Two more edits while the first runs: the first is asked to stop, the second never starts.
  b.d.doc.part.add("B", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  b.d.doc.part.add("C", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  first->release();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.scene_revision, 1u);
  EXPECT_EQ(b.script->evaluated(), 4);  // A stopped, then A, B and C once
  EXPECT_EQ(b.d.facts.rows.size(), 3u);
  EXPECT_EQ(b.d.facts.parts.size(), 3u);  // feature 2 leaves three cubes
  EXPECT_FALSE(b.d.rebuild_worker.busy);
  ASSERT_TRUE(b.d.scene_box);
  EXPECT_DOUBLE_EQ(b.d.scene_box->max.x, 5.0);

  // A result of an older generation that arrives with a scene is shown, not adopted.
  b.d.doc.part.add("D", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (b.d.rebuild_worker.pending() != 0 && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  auto last = b.script->hold("E");
  b.d.doc.part.add("E", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  ASSERT_TRUE(poll_until(b.d, [&] { return b.d.scene_revision == 2; }));
  EXPECT_FALSE(b.d.adopted);
  EXPECT_TRUE(b.d.rebuild_worker.busy);  // still waiting for the newest generation
  last->release();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.scene_revision, 3u);
  EXPECT_EQ(b.d.facts.rows.size(), 5u);
}

TEST(DesignRebuild, StopClearsBusyAtOnceAndCountsWhatWasBuilt) {
  {
    // The stopped job answers: the features it built.
    Built b(datums_named({"A", "B", "C"}));
    auto gate = b.script->hold("B");
    b.d.changed();
    ASSERT_TRUE(gate->await_reached(1));
    const auto job = b.d.rebuild_worker.busy;
    b.d.stop();
    EXPECT_FALSE(b.d.rebuild_worker.busy);
    EXPECT_EQ(b.d.stopping, job);
    gate->release();
    ASSERT_TRUE(poll_until(b.d, [&] { return !b.d.stopping; }));
    EXPECT_EQ(b.d.stopped_at, std::optional<std::size_t>(1));  // B's result is dropped at the stop
    EXPECT_FALSE(b.d.scene);  // a stopped rebuild shows nothing new
  }
  {
    // The stopped job never runs: the part's built count.
    Built b(datums_named({"A", "B", "C"}));
    auto gate = b.script->hold("B");
    b.d.changed();
    ASSERT_TRUE(gate->await_reached(1));
    b.edit_done();  // a second job for the same design waits behind the first
    b.d.stop();
    gate->release();
    ASSERT_TRUE(poll_until(b.d, [&] { return !b.d.stopping; }));
    EXPECT_EQ(b.d.stopped_at, std::optional<std::size_t>(facts::built_count(b.d.part())));
    EXPECT_EQ(b.d.stopped_at, std::optional<std::size_t>(1));
    EXPECT_EQ(b.d.rebuild_worker.pending(), 0u);
  }
}

TEST(DesignRebuild, ACommittedFeatureEqualToThePreviewInFlightWaitsForIt) {
  Built b(datums_named({"A"}));
  b.d.changed();
  ASSERT_TRUE(b.settle());
  auto gate = std::make_shared<tarnel_fe::testing::DesignGate>();
  b.d.preview_worker = design::PreviewWorker::new_(
      "preview",
      [gate](std::uint64_t id, ombric_core::preview::Job job, std::atomic<bool>& stop) {
        gate->pass();
        return ombric_core::preview::run(id, std::move(job), stop);
      },
      ombric_core::worker::app_wake);
  const Feature plane = next_datum(b.d.part(), "P");
  const auto cmd = fixed_command(plane);
  b.d.preview(cmd);
  ASSERT_TRUE(gate->await_reached(1));
  EXPECT_EQ(b.d.preview_id, 1u);
  // Committing exactly the previewed feature submits nothing while the preview runs.
  EXPECT_EQ(b.d.feature_for(cmd), (std::expected<Feature, std::string>(plane)));
  b.d.doc.part.add("P", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  EXPECT_TRUE(b.d.preview_matches);
  EXPECT_FALSE(b.d.rebuild_worker.busy);
  b.d.poll();
  EXPECT_FALSE(b.d.rebuild_worker.busy);
  gate->release();
  ASSERT_TRUE(poll_until(b.d, [&] { return !b.d.preview_matches; }));
  EXPECT_EQ(b.d.rebuild_worker.busy, std::optional<std::uint64_t>(b.d.doc.generation));
  EXPECT_TRUE(b.d.shown);  // the preview's result was taken in the same frame
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.facts.rows.size(), 2u);
}

TEST(DesignRebuild, UndoAndRedoDrawAGenerationAndRebuildEvenWithNothingToStep) {
  Built b(datums_named({"A"}));
  b.d.doc.part.undo.back().label = "Add A";
  const auto g0 = b.d.doc.generation;
  EXPECT_EQ(b.d.undo(), std::optional<std::string>("Add A"));
  EXPECT_NE(b.d.doc.generation, g0);
  EXPECT_EQ(b.d.rebuild_worker.busy, std::optional<std::uint64_t>(b.d.doc.generation));
  EXPECT_TRUE(b.d.part().state.features.empty());
  const auto g1 = b.d.doc.generation;
  EXPECT_EQ(b.d.undo(), std::nullopt);
  EXPECT_NE(b.d.doc.generation, g1);
  EXPECT_EQ(b.d.rebuild_worker.busy, std::optional<std::uint64_t>(b.d.doc.generation));
  EXPECT_EQ(b.d.redo(), std::optional<std::string>("Add A"));
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.facts.rows.size(), 1u);
  // A step without a label says the empty text; restore puts a part back as a change.
  b.d.doc.part.add("B", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  EXPECT_EQ(b.d.undo(), std::optional<std::string>(""));
  b.d.restore(datums_named({"X", "Y", "Z"}));
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.facts.rows.size(), 3u);
}

TEST(DesignRebuild, AThrowingJobKeepsTheLastAdoptedPartAndTheNextChangeRunsAgain) {
  Built b(datums_named({"A"}));
  b.d.changed();
  ASSERT_TRUE(b.settle());
  const auto scene = b.d.scene;
  b.d.doc.part.add("boom", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  ASSERT_TRUE(poll_until(b.d, [&] { return b.d.notice.has_value(); }));
  EXPECT_EQ(*b.d.notice, design::KERNEL_STOP);
  EXPECT_EQ(b.d.scene, scene);
  EXPECT_FALSE(b.d.adopted);
  EXPECT_FALSE(b.d.rebuild_worker.busy);
  ASSERT_EQ(b.d.part().results.size(), 1u);  // the adopted results of A stay
  b.d.notice.reset();
  b.d.doc.part.step(false);
  b.edit_done();
  ASSERT_TRUE(b.settle());
  EXPECT_FALSE(b.d.notice);
  EXPECT_EQ(b.d.facts.rows.size(), 1u);
}

// Every refine job asked for until none is sent, each one landed before the next request.
std::vector<double> refine_down(Built& b, double t) {
  std::vector<double> asked;
  for (int i = 0; i < 10; ++i) {
    const auto count = b.d.refine_count;
    b.d.refine(t);
    if (b.d.refine_count == count) break;
    asked.push_back(b.d.refining_to);
    if (!poll_until(b.d, [&] { return !b.d.refining; })) break;
  }
  return asked;
}

TEST(DesignRefine, QuartersTheToleranceToItsFloorAndARebuiltSceneStartsAgain) {
  Built b(datums_named({"A"}));
  b.d.changed();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(refine_down(b, 1e-4), (std::vector<double>{2.5e-4}));  // 2.5e-4 is finer than 3 × 1e-4
  EXPECT_EQ(b.d.tolerance, 2.5e-4);
  EXPECT_EQ(refine_down(b, 1e-9), (std::vector<double>{6.25e-5, 1.5625e-5, 3.90625e-6}));
  EXPECT_EQ(b.d.tolerance, 3.90625e-6);
  EXPECT_EQ(b.d.scene_revision, 5u);
  EXPECT_TRUE(b.d.adopted);  // refined scenes keep the rebuild's adoption
  b.edit_done();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.tolerance, design::REBUILT_TOLERANCE);
  EXPECT_EQ(refine_down(b, 1e-9), (std::vector<double>{2.5e-4, 6.25e-5, 1.5625e-5, 3.90625e-6}));
}

TEST(DesignRefine, OverBudgetSetsAFloorNothingAtOrBelowItIsAskedAndARebuildClearsIt) {
  Built b(datums_named({"A"}));
  b.d.changed();
  ASSERT_TRUE(b.settle());
  b.script->over_budget(2e-5);
  EXPECT_EQ(refine_down(b, 1e-9), (std::vector<double>{2.5e-4, 6.25e-5, 1.5625e-5}));
  EXPECT_EQ(b.d.refine_floor, std::optional<double>(1.5625e-5));
  EXPECT_EQ(b.d.tolerance, 6.25e-5);
  b.script->over_budget(0.0);
  b.edit_done();
  ASSERT_TRUE(b.settle());
  EXPECT_FALSE(b.d.refine_floor);
  EXPECT_EQ(b.d.tolerance, design::REBUILT_TOLERANCE);
}

TEST(DesignRefine, ARefineThatLandsAfterAnEditIsDropped) {
  Built b(datums_named({"A"}));
  b.d.changed();
  ASSERT_TRUE(b.settle());
  b.d.refine(1e-9);
  ASSERT_TRUE(b.d.refining);
  b.d.doc.part.add("B", FeatureKind(FeatureKind::Datum{}));
  b.edit_done();
  ASSERT_TRUE(b.settle());
  ASSERT_TRUE(poll_until(b.d, [&] { return !b.d.refining; }));
  EXPECT_EQ(b.d.tolerance, design::REBUILT_TOLERANCE);
}

TEST(DesignCommands, FeatureForWaitsForTheRebuildAndProblemsComeFromTheCommand) {
  Built b(datums_named({"A"}));
  const Feature plane = next_datum(b.d.part(), "P");
  const auto cmd = fixed_command(plane);
  EXPECT_EQ(b.d.feature_for(cmd), std::unexpected(std::string(design::REBUILDING)));
  b.d.preview(cmd);  // not built yet: nothing happens
  EXPECT_EQ(b.d.preview_count, 0u);
  EXPECT_EQ(b.d.problem_of(cmd), std::nullopt);
  b.d.changed();
  ASSERT_TRUE(b.settle());
  EXPECT_EQ(b.d.feature_for(cmd), (std::expected<Feature, std::string>(plane)));
  const auto refusing = fixed_command(std::unexpected(std::string("pick a face to start from")));
  EXPECT_EQ(b.d.problem_of(refusing), std::optional<std::string>("pick a face to start from"));
  b.d.preview(refusing);
  EXPECT_EQ(b.d.problem, std::optional<std::string>("pick a face to start from"));
  EXPECT_EQ(b.d.preview_count, 0u);
  EXPECT_EQ(b.d.problem_of(refusing), std::optional<std::string>("pick a face to start from"));
  // The same command again at the same revision does nothing; a preview lands as shown.
  b.d.preview(cmd);
  b.d.preview(cmd);
  EXPECT_EQ(b.d.preview_count, 1u);
  ASSERT_TRUE(poll_until(b.d, [&] { return b.d.shown.has_value(); }));
  EXPECT_EQ(b.d.shown->feature, plane);
  b.d.end_preview();
  EXPECT_FALSE(b.d.shown);
  EXPECT_FALSE(b.d.previewed);
  EXPECT_FALSE(b.d.stop_preview());
}

TEST(DesignRebuild, WithoutThreadsJobsRunInPlaceAndTheNextPollTakesThem) {
  const ombric_core::worker::Starter refuse = [](const std::string&, ombric_core::worker::Body) { return false; };
  auto script = std::make_shared<DesignScript>();
  auto d = DesignDoc::unstarted(datums_named({"A", "B"}), design_services(script), refuse);
  d.changed();
  EXPECT_EQ(script->evaluated(), 2);  // ran before changed returned
  EXPECT_TRUE(d.poll());
  EXPECT_TRUE(d.adopted);
  EXPECT_FALSE(d.rebuild_worker.busy);
  d.refine(1e-9);
  EXPECT_TRUE(d.poll());
  EXPECT_EQ(d.tolerance, 2.5e-4);
  EXPECT_FALSE(d.notice);
}

TEST(DesignStarter, ExactNamesGiveCopiesWithTheirOwnDesignId) {
  EXPECT_FALSE(tarnel_fe::engine::starter("enclosure"));
  EXPECT_FALSE(tarnel_fe::engine::starter("Chassis "));
  const auto enclosure = tarnel_fe::engine::starter("Enclosure");
  ASSERT_TRUE(enclosure);
  const Part original = ombric_part::starters::enclosure();
  EXPECT_NE(enclosure->state.meta.id, original.state.meta.id);
  EXPECT_EQ(enclosure->state.features.size(), original.state.features.size());
  const auto shelf = tarnel_fe::engine::starter("Planter shelf");
  ASSERT_TRUE(shelf);
  EXPECT_NE(shelf->state.meta.id, ombric_part::starters::planter_shelf().state.meta.id);
}

}  // namespace engine_design_test
