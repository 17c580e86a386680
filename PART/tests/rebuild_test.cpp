/*
 * Checks how a part brings its stored results up to date, with a scripted evaluator standing in
 * for the real feature building. A part keeps its features in `state` and their results in
 * `results`; `first_changed` marks where stale results begin, and `rebuild_with` works from there
 * to the rollback bar, then leaves a report that `rebuild_summary` puts into words. Edits move the
 * mark back, and some tests set it by hand to force work. Later tests take results from elsewhere:
 * from previews in the memo store, which a part shares with its detached copies, and from a worker
 * through `adopt`. The last ones cover how failure texts are sorted and worded.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <latch>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "cadkernel/control.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/memos.hpp"
#include "part_fixture.hpp"
#include "scripted_eval.hpp"

namespace {

using namespace ombric_part;
using ombric_part::testing::result_ids;
using ombric_part::testing::LockedElsewhere;
using ombric_part::testing::Script;
using part::Part;
using part::RebuildOptions;
using part::RebuildOutcome;

// Sketch 1, extrude 2, fillet 3, then planes 4 and 5.
Part five_features() {
  // Ids run one ahead of positions: id 4 sits at index 3. `script.calls`, `first_changed` and the
  // rollback count go by position, while `script.failures`, `modify` and the report's lists go by
  // id.
  auto p = ombric_part::testing::sketch_extrude_fillet();
  p.add("", ombric_part::testing::datum(0));
  p.add("", ombric_part::testing::datum(4));
  return p;
}

TEST(Rebuild, BuildsOnlyFromTheFirstStaleResultToTheActiveCount) {
  auto p = five_features();
  Script script;
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(script.calls, (std::vector<std::size_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(result_ids(p), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  // A mark equal to the number of features means that nothing is stale.
  EXPECT_EQ(p.first_changed, 5u);
  EXPECT_EQ(p.evaluated, 5u);

  // Fully built: nothing evaluated, the report emptied, "0 features" plural.
  script.calls.clear();
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_TRUE(script.calls.empty());
  EXPECT_EQ(p.report, part::RebuildReport{});
  EXPECT_EQ(p.rebuild_summary(), "Rebuilt 0 features");

  // An edit of feature 3 rebuilds 3 and 4 only.
  ASSERT_TRUE(p.modify(4, [](feature::Feature& f) { f.kind = ombric_part::testing::datum(0, 7.0); }));
  // Id 4 is at index 3, so the mark falls from 5 to 3 and the results at 0 to 2 stay as they are.
  EXPECT_EQ(p.first_changed, 3u);
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(script.calls, (std::vector<std::size_t>{3, 4}));
  EXPECT_EQ(p.report.rebuilt, (std::vector<std::uint64_t>{4, 5}));
  // This count runs on over rebuilds: 5 from the first, 0 from the second and 2 from this one.
  EXPECT_EQ(p.evaluated, 7u);

  // A recolour keeps every result.
  ASSERT_TRUE(p.modify(2, [](feature::Feature& f) { f.colour = part::Rgb{1, 2, 3}; }));
  script.calls.clear();
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_TRUE(script.calls.empty());
}

TEST(Rebuild, RollbackBarLimitsTheResults) {
  auto p = five_features();
  p.set_rollback(3);
  Script script;
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(p.results.size(), 3u);
  // The mark goes to the end of the feature list, 5, although only three results exist, so it
  // cannot be used as the number of results.
  EXPECT_EQ(p.first_changed, 5u);

  // Moving the bar back up builds the two left; moving it down drops results at the next rebuild.
  p.set_rollback(std::nullopt);
  // After the rolled-back rebuild the mark stood at 5, past the three results held. Setting it to
  // 3 makes the next rebuild go on right behind them.
  p.first_changed = 3;
  script.calls.clear();
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(script.calls, (std::vector<std::size_t>{3, 4}));
  // The bar is written straight into the state here, so the extra results are still stored until
  // the rebuild cuts them off.
  p.state.rollback = 1;
  EXPECT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(result_ids(p), (std::vector<std::uint64_t>{1}));
}

TEST(Rebuild, ReportAndSummaryFollowFailuresAcrossRebuilds) {
  auto p = ombric_part::testing::sketch_extrude_fillet();
  Script script;
  script.failures[2] = "extrude needs a closed profile";
  // A failing feature does not end the rebuild: the outcome is still done, and the fillet after
  // the failed extrude is evaluated too, hence "Rebuilt 3 features".
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(p.report.newly_failed, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(p.report.failing, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(p.rebuild_summary(), "Rebuilt 3 features; Extrude failed");

  // The whole map is replaced, so feature 2 now succeeds and feature 3 fails. Both lists in the
  // report come from comparing the new results with the ones they replace, so the earlier rebuild
  // has to run first.
  script.failures = {{3, "fillet too large"}};
  p.first_changed = 0;
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(p.report.works_again, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(p.report.newly_failed, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(p.rebuild_summary(), "Rebuilt 3 features; Fillet failed; Extrude works again");

  // Still failing: in `failing` only; the summary names nothing.
  p.first_changed = 1;
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(p.report.rebuilt, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_TRUE(p.report.newly_failed.empty());
  EXPECT_TRUE(p.report.works_again.empty());
  // The fillet failed before and fails again, so it is no news; only this list still shows that
  // the part has a broken feature.
  EXPECT_EQ(p.report.failing, (std::vector<std::uint64_t>{3}));
  EXPECT_EQ(p.rebuild_summary(), "Rebuilt 2 features");
}

TEST(Rebuild, SummaryTexts) {
  // The summary names features by looking up the report's ids in the part, so a part with ids 1 to
  // 3 is needed even though nothing is built.
  auto p = ombric_part::testing::sketch_extrude_fillet();
  struct Case {
    part::RebuildReport report;
    const char* text;
  };
  // The lists stand in this order: rebuilt, newly failed, works again, failing, and features that
  // found their profile again. The last case has an id under failing only, which the summary
  // leaves out.
  const Case cases[] = {
      {{}, "Rebuilt 0 features"},
      {{{1}, {}, {}, {}, {}}, "Rebuilt 1 feature"},
      {{{1, 2, 3}, {2, 3}, {}, {2, 3}, {}}, "Rebuilt 3 features; Extrude, Fillet failed"},
      {{{1, 2}, {}, {}, {}, {1}}, "Rebuilt 2 features; Sketch found its profile again: check it"},
      {{{1, 2, 3}, {3}, {2}, {3}, {1}},
       "Rebuilt 3 features; Fillet failed; Extrude works again; Sketch found its profile again: check it"},
      {{{1}, {}, {}, {1}, {}}, "Rebuilt 1 feature"},
  };
  for (const auto& c : cases) {
    p.report = c.report;
    EXPECT_EQ(p.rebuild_summary(), c.text);
  }
}

TEST(Rebuild, ProgressIsToldBeforeAndAfterEachFeature) {
  auto p = ombric_part::testing::sketch_extrude_fillet();
  p.first_changed = 0;
  Script script;
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  // The first, silent rebuild leaves everything built, so this one starts at the extrude. The
  // index is the zero-based place in the whole tree and the total counts all active features,
  // hence 1/3 and 2/3 and not 1/2 and 2/2.
  p.first_changed = 1;
  std::vector<std::string> told;
  const part::ProgressFn progress = [&](const part::FeatureProgress& f) {
    told.push_back(f.label + " " + std::to_string(f.index) + "/" + std::to_string(f.total) + " #" +
                   std::to_string(f.feature_id) + (f.after ? " after" : " before"));
  };
  RebuildOptions options;
  // The options hold only a pointer, so the function object must live until the rebuild returns.
  options.progress = &progress;
  ASSERT_TRUE(p.rebuild_with(options, script.evaluate()).done());
  EXPECT_EQ(told, (std::vector<std::string>{"Extrude 1/3 #2 before", "Extrude 1/3 #2 after", "Fillet 2/3 #3 before",
                                            "Fillet 2/3 #3 after"}));
}

TEST(Rebuild, ElapsedTimeComesFromTheClockAndNeverGoesNegative) {
  auto p = ombric_part::testing::sketch_extrude_fillet();
  // Readings: 100, 130 | 500, 420 (backwards) | 0, 7.
  std::vector<long> readings{100, 130, 500, 420, 0, 7};
  std::size_t next = 0;
  // The clock is read once before and once after each feature, six times for three features; `at`
  // throws if there is a seventh reading. The middle pair gives 420 − 500 = −80, which is stored
  // as 0.
  const part::ClockFn clock = [&] { return std::chrono::nanoseconds(readings.at(next++)); };
  RebuildOptions options;
  options.clock = &clock;
  Script script;
  ASSERT_TRUE(p.rebuild_with(options, script.evaluate()).done());
  EXPECT_EQ(p.results[0].elapsed.count(), 30);
  EXPECT_EQ(p.results[1].elapsed.count(), 0);
  EXPECT_EQ(p.results[2].elapsed.count(), 7);
}

TEST(Rebuild, StopFlagRaisedBeforeTheCallKeepsEverything) {
  auto p = five_features();
  Script script;
  script.failures[2] = "bad";
  // A full build with one failure comes first, so there are results to lose and a non-empty report
  // to compare with afterwards.
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  const auto report = p.report;
  p.first_changed = 2;
  RebuildOptions options;
  options.stop = std::make_shared<std::atomic<bool>>(true);
  script.calls.clear();
  EXPECT_EQ(p.rebuild_with(options, script.evaluate()), (RebuildOutcome{RebuildOutcome::Stopped{2}}));
  EXPECT_TRUE(script.calls.empty());
  // Nothing is evaluated, yet the stale results from index 2 on are gone; what is kept is the part
  // before the mark. The mark and the `Stopped` index both name the place to resume.
  EXPECT_EQ(result_ids(p), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(p.first_changed, 2u);
  EXPECT_EQ(p.report, report);
}

// The flag is raised by another thread while feature k is being evaluated; the rebuild drops that result,
// keeps those before, and the next rebuild ends as an uninterrupted one would.
TEST(Rebuild, StopFlagFromAnotherThreadAtARandomFeature) {
  // The fixed seed makes the rounds repeat from run to run, so a failing position can be
  // reproduced.
  std::mt19937 random(62);
  for (int round = 0; round < 20; ++round) {
    auto p = five_features();
    p.add("", ombric_part::testing::datum(5));
    p.add("", ombric_part::testing::datum(6));
    const std::size_t n = p.state.features.size();
    const std::size_t k = std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
    Script script;
    script.failures[3] = "fillet too large";
    auto stop = std::make_shared<std::atomic<bool>>(false);
    script.during = [&](std::size_t i) {
      if (i != k) return;
      // Joining at once means the flag is already up when the evaluation of feature k goes on, so
      // the outcome does not depend on thread timing.
      std::thread([stop] { stop->store(true); }).join();
    };
    RebuildOptions options;
    options.stop = stop;
    EXPECT_EQ(p.rebuild_with(options, script.evaluate()), (RebuildOutcome{RebuildOutcome::Stopped{k}}));
    EXPECT_EQ(p.results.size(), k);
    EXPECT_EQ(p.first_changed, k);
    // Feature k was evaluated but its result was dropped, so it is not counted: the total is k,
    // not k + 1.
    EXPECT_EQ(p.evaluated, k);

    script.during = nullptr;
    // The options still hold this same flag, so it must be lowered or the second rebuild would
    // stop at once.
    stop->store(false);
    ASSERT_TRUE(p.rebuild_with(options, script.evaluate()).done());
    auto whole = five_features();
    whole.add("", ombric_part::testing::datum(5));
    whole.add("", ombric_part::testing::datum(6));
    Script plain;
    plain.failures = script.failures;
    ASSERT_TRUE(whole.rebuild_with({}, plain.evaluate()).done());
    EXPECT_EQ(result_ids(p), result_ids(whole));
    EXPECT_EQ(p.first_changed, whole.first_changed);
    for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(p.results[i].error, whole.results[i].error) << i;
    // The report covers the resumed part only.
    const std::vector<std::uint64_t> fillet = k <= 2 ? std::vector<std::uint64_t>{3} : std::vector<std::uint64_t>{};
    EXPECT_EQ(p.report.rebuilt, std::vector<std::uint64_t>(whole.report.rebuilt.begin() + k, whole.report.rebuilt.end()));
    EXPECT_EQ(p.report.failing, fillet);
    EXPECT_EQ(p.report.newly_failed, fillet);
  }
}

TEST(Rebuild, ContextCarriesTheStopFlagAndNoProgress) {
  auto p = ombric_part::testing::sketch_extrude_fillet();
  RebuildOptions options;
  options.stop = std::make_shared<std::atomic<bool>>(false);
  const part::ProgressFn progress = [](const part::FeatureProgress&) {};
  options.progress = &progress;
  int seen = 0;
  ASSERT_TRUE(p.rebuild_with(options, [&](const Part&, std::size_t, const feature::Feature& f, const params::Quantities&,
                                          const cadkernel::control::Control& c) {
                 // This compares shared pointers, so the evaluator must get the very flag the
                 // caller holds; a copy of its value would never show a later stop.
                 EXPECT_EQ(c.cancel, options.stop);
                 // The caller's progress function is told about whole features by the rebuild
                 // itself and is not passed down through the control.
                 EXPECT_EQ(c.progress, nullptr);
                 ++seen;
                 part::FeatureResult r;
                 r.feature_id = f.id;
                 return r;
               }).done());
  EXPECT_EQ(seen, 3);
}

TEST(Rebuild, ParameterQuantitiesAreHandedToEveryEvaluation) {
  auto p = ombric_part::testing::sketch_extrude_fillet();
  p.state.params["d"] = "2 cm";
  std::vector<double> seen;
  ASSERT_TRUE(p.rebuild_with({}, [&](const Part&, std::size_t, const feature::Feature& f, const params::Quantities& q,
                                     const cadkernel::control::Control&) {
                 // Lengths arrive in millimetres, so "2 cm" is seen as 20. The −1 marks a
                 // parameter that is missing, which keeps the failure readable instead of reading
                 // through null.
                 seen.push_back(q.at("d") ? q.at("d")->value : -1.0);
                 part::FeatureResult r;
                 r.feature_id = f.id;
                 return r;
               }).done());
  EXPECT_EQ(seen, (std::vector<double>{20, 20, 20}));
}

// Makes a stored preview as if feature `index` had been built from the part's present state. The
// note is what lets a test tell this result from one the script made. `index` must be a valid
// position in the feature list.
part::Previewed preview_of(const Part& p, std::size_t index, std::chrono::nanoseconds took) {
  part::Previewed entry;
  entry.state = p.state;
  entry.index = index;
  entry.result.feature_id = p.state.features[index].id;
  entry.result.notes = {"from the preview"};
  entry.result.elapsed = took;
  return entry;
}

TEST(RebuildMemo, PreviewEntriesStandInForEvaluation) {
  auto p = five_features();
  ASSERT_TRUE(p.memos->add_preview(preview_of(p, 3, std::chrono::nanoseconds(4242))));
  Script script;
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(script.calls, (std::vector<std::size_t>{0, 1, 2, 4}));
  EXPECT_EQ(p.results[3].notes, (std::vector<std::string>{"from the preview"}));
  EXPECT_EQ(p.results[3].elapsed.count(), 4242);
  EXPECT_EQ(p.evaluated, 4u);
  EXPECT_EQ(p.report.rebuilt, (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
}

TEST(RebuildMemo, EntriesThatDoNotMatchAreMissed) {
  struct Case {
    const char* name;
    std::function<void(part::State&)> edit_entry;  // applied to the entry's State
    bool hit;
  };
  // An entry is used when its features up to and including the index match the part's in what
  // shapes the result. Colours, later features and the added parameter "x" do not spoil a match.
  // The state cut to three features has nothing at index 3 and so must miss without being read
  // past its end.
  const Case cases[] = {
      {"same State", [](part::State&) {}, true},
      {"a later feature differs", [](part::State& s) { s.features.edit(4).kind = ombric_part::testing::datum(0, 1); },
       true},
      {"a recolour before", [](part::State& s) { s.features.edit(1).colour = part::Rgb{9, 9, 9}; }, true},
      {"the feature itself differs", [](part::State& s) { s.features.edit(3).kind = ombric_part::testing::datum(0, 1); },
       false},
      {"an earlier feature differs", [](part::State& s) { s.features.edit(1).kind = ombric_part::testing::extrude(1, 3); },
       false},
      {"a parameter used before", [](part::State& s) { s.params["x"] = "1"; }, true},
      {"too short", [](part::State& s) { s.features.resize(3); }, false},
  };
  for (const auto& c : cases) {
    // Each case gets a fresh part and so a fresh store; otherwise an entry from an earlier case
    // could give the hit.
    auto p = five_features();
    auto entry = preview_of(p, 3, {});
    c.edit_entry(entry.state);
    ASSERT_TRUE(p.memos->add_preview(std::move(entry)));
    Script script;
    ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
    // A hit saves one of the five evaluations, so 4 calls mean the entry was used and 5 that it
    // was not.
    EXPECT_EQ(script.calls.size(), c.hit ? 4u : 5u) << c.name;
  }
}

TEST(RebuildMemo, NewestEntryWinsAndAThirdDropsTheFirst) {
  auto p = five_features();
  auto first = preview_of(p, 1, {});
  first.result.notes = {"first"};
  auto second = preview_of(p, 1, {});
  second.result.notes = {"second"};
  auto third = preview_of(p, 2, {});
  ASSERT_TRUE(p.memos->add_preview(first));
  ASSERT_TRUE(p.memos->add_preview(second));
  {
    // The detached copy looks in the same store but keeps its own results, so the lookup can be
    // tried while `p` stays unbuilt. Both entries match index 1 and the later one must win.
    auto copy = p.detached();
    Script script;
    ASSERT_TRUE(copy.rebuild_with({}, script.evaluate()).done());
    EXPECT_EQ(copy.results[1].notes, (std::vector<std::string>{"second"}));
  }
  ASSERT_TRUE(p.memos->add_preview(third));
  // The store holds two previews in the order they came. The third pushes out the oldest, even
  // though that one was for another index.
  ASSERT_EQ(p.memos->memos.previews.size(), 2u);
  EXPECT_EQ(p.memos->memos.previews[0].result.notes, (std::vector<std::string>{"second"}));
  EXPECT_EQ(p.memos->memos.previews[1].index, 2u);
}

TEST(RebuildMemo, ALockedStoreGivesMissesAndNoError) {
  auto p = five_features();
  ASSERT_TRUE(p.memos->add_preview(preview_of(p, 3, {})));
  Script script;
  {
    // While this object lives the store cannot be used: adding returns false, and the rebuild
    // carries on without it instead of waiting or failing. The inner scope ends the hold before
    // the checks below read the store.
    LockedElsewhere held(*p.memos);
    EXPECT_FALSE(p.memos->add_preview(preview_of(p, 4, {})));
    ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  }
  EXPECT_EQ(script.calls.size(), 5u);
  // Index 3 has a matching preview, so an empty note list shows that it really was evaluated and
  // the entry passed over.
  EXPECT_TRUE(p.results[3].notes.empty());
  // The entry from before the hold is still there and the refused one was not added late.
  EXPECT_EQ(p.memos->memos.previews.size(), 1u);
}

TEST(Adopt, WorkerResultsAreTakenWhereBothStatesAgree) {
  auto p = five_features();
  auto worker = p.detached();
  // Both parts point at one store, so what the worker's previews leave there serves the live part
  // too. The undo history stays behind.
  EXPECT_EQ(worker.memos, p.memos);
  EXPECT_TRUE(worker.undo.empty());
  Script script;
  ASSERT_TRUE(worker.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(worker.evaluated, 5u);

  // Unedited: fully built.
  auto same = p;
  EXPECT_TRUE(same.adopt(worker));
  EXPECT_EQ(result_ids(same), (std::vector<std::uint64_t>{1, 2, 3, 4, 5}));
  EXPECT_EQ(same.first_changed, 5u);
  EXPECT_EQ(same.evaluated, 5u);
  EXPECT_EQ(same.report, worker.report);

  // Edited at feature 2 meanwhile: at most results 0 and 1.
  ASSERT_TRUE(p.modify(3, [](feature::Feature& f) { f.kind = ombric_part::testing::fillet(2, 2, 5.0); }));
  // False means that work is left, not that nothing was taken: the mark stands at 2 and the next
  // rebuild completes the part.
  EXPECT_FALSE(p.adopt(worker));
  EXPECT_EQ(result_ids(p), (std::vector<std::uint64_t>{1, 2}));
  EXPECT_EQ(p.first_changed, 2u);
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  EXPECT_EQ(p.results.size(), 5u);

  // A live part already built further keeps its own results; the worker's report still replaces.
  auto old_worker = five_features().detached();
  // The states must agree here, so that the live part keeps its results because it is further on
  // and not because of a mismatch.
  old_worker.state = p.state;
  part::FeatureResult marked;
  marked.feature_id = 1;
  marked.notes = {"worker"};
  old_worker.results = {marked};
  old_worker.report.rebuilt = {1};
  EXPECT_TRUE(p.adopt(old_worker));
  // The worker's only result carries a note, so an empty list shows that the live part's own
  // result at index 0 was not overwritten.
  EXPECT_TRUE(p.results[0].notes.empty());
  EXPECT_EQ(p.report.rebuilt, (std::vector<std::uint64_t>{1}));
}

TEST(Adopt, ResultsPastTheActiveCountAreDropped) {
  auto p = five_features();
  Script script;
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  auto worker = p.detached();
  // The bar moves after the worker was split off, so the worker still holds five results. Adopting
  // must cut to the live part's count, and it returns true because two results are all that are
  // active.
  p.state.rollback = 2;
  EXPECT_TRUE(p.adopt(worker));
  EXPECT_EQ(p.results.size(), 2u);
}

TEST(FailureText, InternalKernelTexts) {
  struct Case {
    const char* text;
    bool internal;
  };
  // A text counts as internal when a lower-case kernel word is followed by exactly one space and a
  // digit, anywhere in the text. "edge x then edge 4" shows that the search goes on after a first
  // word that does not fit, and "edge " that it must not look past the end.
  const Case cases[] = {
      {"edge 12 has no faces", true},   {"face 0 is open", true},   {"vertex 7", true},
      {"loop 3 crosses itself", true},  {"lump 1", true},           {"the edge is too short", false},
      {"edge x then edge 4", true},     {"edge  4", false},         {"edge 12", true},
      {"an edge", false},               {"surface 3", true},        {"Edge 3", false},
      {"", false},                      {"edge ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(part::is_internal(c.text), c.internal) << c.text;
}

TEST(FailureText, FromMessage) {
  using K = part::FailureKind;
  const std::string cannot = "this feature cannot be built with these values; try other values or pick other references";
  const std::string invalid =
      "the result would not be a valid solid; change the values so the shapes overlap clearly or stay clearly apart";
  struct Case {
    std::string text;
    std::string message;
    std::optional<std::string> detail;
    K kind;
  };
  // The text is split at the first line break: the head is the message and the rest the detail,
  // which may be present but empty, as for "a\n". Without a break, an internal text moves into the
  // detail and general advice takes its place. The kind comes from the original text, so
  // "reference lost: edge 3" stays `ReferenceLost` under the replaced message. With a break, the
  // head is kept even if it looks internal.
  const Case cases[] = {
      {"edge 12 has no faces", cannot, "edge 12 has no faces", K::Failed},
      {"invalid solid: face 3 is open", invalid, "invalid solid: face 3 is open", K::InvalidSolid},
      {"non-manifold result: edge 4 has three faces", invalid, "non-manifold result: edge 4 has three faces",
       K::InvalidSolid},
      {"fillet too large\nedge 12 has no faces", "fillet too large", "edge 12 has no faces", K::Failed},
      {"edge 12 has no faces\nmore", "edge 12 has no faces", "more", K::Failed},
      {"a\nb\nc", "a", "b\nc", K::Failed},
      {"a\n", "a", "", K::Failed},
      {"sketch dimension d1 is not a number; reference lost", "sketch dimension d1 is not a number; reference lost",
       std::nullopt, K::BadValue},
      {"reference lost: face of Extrude", "reference lost: face of Extrude", std::nullopt, K::ReferenceLost},
      {"reference ambiguous: two faces", "reference ambiguous: two faces", std::nullopt, K::ReferenceAmbiguous},
      {"sketch profile: open ends", "sketch profile: open ends", std::nullopt, K::SketchProblem},
      {"sketch does not solve", "sketch does not solve", std::nullopt, K::SketchProblem},
      {"reference lost: edge 3", cannot, "reference lost: edge 3", K::ReferenceLost},
      {"nothing to cut", "nothing to cut", std::nullopt, K::Failed},
  };
  for (const auto& c : cases) {
    const auto e = part::FeatureError::from_message(c.text);
    EXPECT_EQ(e.message, c.message) << c.text;
    EXPECT_EQ(e.detail, c.detail) << c.text;
    EXPECT_EQ(e.kind, c.kind) << c.text;
    // Text alone cannot tell which other features are involved, so these stay unset;
    // `upstream_detail`, tested next, is what fills in `upstream`.
    EXPECT_FALSE(e.upstream || e.largest || e.note);
    EXPECT_TRUE(e.dependents.empty() && e.culprits.empty());
  }
}

TEST(FailureText, UpstreamDetail) {
  auto p = five_features();  // ids 1..5
  // The names of deleted features are kept by id. Id 8 has one and id 9 does not, which gives the
  // two wordings for a deleted feature below.
  p.state.deleted_names[8] = "Cut-Extrude";
  Script script;
  script.failures[1] = "sketch does not solve";
  p.state.features.edit(2).suppressed = true;
  ASSERT_TRUE(p.rebuild_with({}, script.evaluate()).done());
  using K = part::FailureKind;
  struct Case {
    std::size_t position;
    std::uint64_t id;
    const char* message;  // empty: the result is returned
    K kind;
  };
  // `position` is the index of the feature that asks and `id` the feature it needs. Asking for id
  // 3 from index 2 means asking for itself, which counts as out of order. Id 3 is also suppressed,
  // so this case pins that order is checked before suppression.
  const Case cases[] = {
      {4, 2, "", K::Failed},
      {4, 1, "depends on Sketch, which failed; fix that first", K::UpstreamFailed},
      {4, 3, "reference lost: Fillet is suppressed", K::UpstreamSuppressed},
      {2, 3, "Fillet comes after this feature; move one of them in the tree", K::OutOfOrder},
      {1, 2, "Extrude comes after this feature; move one of them in the tree", K::OutOfOrder},
      {4, 8, "reference lost: Cut-Extrude was deleted; pick the reference again", K::ReferenceLost},
      {4, 9, "reference lost: a feature was deleted; pick the reference again", K::ReferenceLost},
  };
  for (const auto& c : cases) {
    const auto got = p.upstream_detail(c.position, c.id);
    if (*c.message == '\0') {
      ASSERT_TRUE(got.has_value());
      // Success gives a pointer to the stored result itself, not a copy, so it is only good until
      // the part's results change.
      EXPECT_EQ(*got, &p.results[1]);
      continue;
    }
    ASSERT_FALSE(got.has_value()) << c.message;
    EXPECT_EQ(got.error().message, c.message);
    EXPECT_EQ(got.error().kind, c.kind) << c.message;
    // The id is handed back even when no such feature exists any more, as with 8 and 9.
    EXPECT_EQ(got.error().upstream, c.id);
    EXPECT_FALSE(got.error().detail.has_value());
  }
}

}  // namespace
