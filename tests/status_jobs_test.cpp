// The job readouts: clock readings as times (clamped), the words of a live job in a table, the parked line,
// the staged import task as a job, and first-seen times kept per tab while two designs rebuild.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/design_script.hpp"
#include "support/part_tab.hpp"
#include "support/temp_dir.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/import.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/status/jobs.hpp"

namespace status_jobs_testing {

namespace jb = tarnel_fe::status::jobs;
namespace fk = ombric_part::feature;
using namespace std::chrono_literals;
using tarnel_fe::state::AppState;

TEST(StatusJobs, ClockReadingsBecomeTimesWithinRange) {
  const double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
  EXPECT_EQ(jb::seconds(0), 0ns);
  EXPECT_EQ(jb::seconds(1.5), 1500ms);
  EXPECT_EQ(jb::seconds(2.0000000016), 2000000002ns);
  EXPECT_EQ(jb::seconds(nan), 0ns);
  EXPECT_EQ(jb::seconds(-3), 0ns);
  EXPECT_EQ(jb::seconds(-inf), 0ns);
  EXPECT_EQ(jb::seconds(1e300), jb::Time::max());
  EXPECT_EQ(jb::seconds(inf), jb::Time::max());
  // Just under the largest time still converts, and stays below it.
  EXPECT_LT(jb::seconds(9.2e9), jb::Time::max());
  EXPECT_GT(jb::seconds(9.2e9), jb::seconds(9.1e9));
}

jb::Live live_job(std::uint8_t kind, const char* name, const char* detail, std::optional<std::pair<std::uint64_t, std::uint64_t>> counts,
                  std::optional<std::string> step, double started, double at) {
  jb::Live l;
  l.job = ombric_core::jobs::Job::new_(kind, name, detail, jb::seconds(started), nullptr);
  if (counts) {
    l.reading.counts = true;
    l.reading.done = counts->first;
    l.reading.total = counts->second;
  }
  l.reading.step = std::move(step);
  l.at = jb::seconds(at);
  return l;
}

TEST(StatusJobs, LiveJobsAreWordedForTheChipTheTooltipAndTheBanner) {
  struct Case {
    jb::Live live;
    const char* title;
    const char* chip;
    const char* step;
    const char* meta;
  };
  const Case cases[] = {
      {live_job(0, "Rebuilding", "Bracket", std::pair{3, 12}, std::nullopt, 1, 4.4), "Rebuilding Bracket",
       "Rebuilding 3/12", "3 of 12", "25 % \u00b7 3.4 s"},
      {live_job(1, "Importing", "motor.step", std::pair{2928, 2930}, "Building faces", 0, 12.5),
       "Importing motor.step", "Importing 100 %", "Building faces 2,928 of 2,930", "100 % \u00b7 12 s"},
      {live_job(0, "Rebuilding", "", std::pair{3, 1234567}, "Building faces", 0, 9.96), "Rebuilding",
       "Rebuilding 3/1234567", "Building faces \u00b7 3 of 1,234,567", "0 % \u00b7 10.0 s"},
      {live_job(0, "Previewing", "Plate", std::nullopt, "Fillet 1", 0, 61), "Previewing Plate", "Previewing",
       "Fillet 1", "1 min 01 s"},
      {live_job(0, "Rebuilding", "Plate", std::nullopt, std::nullopt, 0, 75), "Rebuilding Plate", "Rebuilding", "",
       "1 min 15 s"},
      {live_job(0, "Rebuilding", "Plate", std::nullopt, std::nullopt, 5, 2), "Rebuilding Plate", "Rebuilding", "",
       "0.0 s"},
      {live_job(1, "Importing", "x", std::pair{42, 100}, std::nullopt, 0, 3.4), "Importing x", "Importing 42 %",
       "42 of 100", "42 % \u00b7 3.4 s"},
      {live_job(0, "Rebuilding", "Big", std::pair{5000000000ull, 6000000000ull}, std::string(""), 0, 3600),
       "Rebuilding Big", "Rebuilding 5000000000/6000000000", "4,294,967,295 of 4,294,967,295", "83 % \u00b7 60 min 00 s"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chip);
    EXPECT_EQ(c.live.title(), c.title);
    EXPECT_EQ(c.live.chip(), c.chip);
    EXPECT_EQ(c.live.step(), c.step);
    EXPECT_EQ(c.live.meta(), c.meta);
  }
  EXPECT_EQ(live_job(0, "A", "", std::nullopt, std::nullopt, 5, 2).elapsed(), 0ns);
}

TEST(StatusJobs, AParkedRebuildSaysAfterWhichFeatureAndHowManyWait) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  for (const char* name : {"A", "B", "C", "D", "Bolt circle", "F", "G", "H"})
    part.add(name, fk::FeatureKind(fk::FeatureKind::Datum{}));
  EXPECT_EQ(jb::parked_line(part, 5), "Stopped after Bolt circle \u00b7 3 not up to date");
  EXPECT_EQ(jb::parked_line(part, 0), "Stopped \u00b7 8 not up to date");
  EXPECT_EQ(jb::parked_line(part, 9), "Stopped \u00b7 0 not up to date");
  EXPECT_EQ(jb::parked_line(part, 8), "Stopped after H \u00b7 0 not up to date");
  part.set_rollback(6);
  EXPECT_EQ(jb::parked_line(part, 5), "Stopped after Bolt circle \u00b7 1 not up to date");
  EXPECT_EQ(jb::parked_line(part, 7), "Stopped after G \u00b7 0 not up to date");
}

TEST(StatusJobs, TheStagedImportTaskIsTheJobWhenNoDesignRuns) {
  AppState s;
  jb::Seen seen;
  EXPECT_FALSE(jb::current(seen, s));
  s.job = tarnel_fe::state::job::Job::demo(10);
  s.now = 17;
  std::optional<jb::Live> live = jb::current(seen, s);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->title(), "Importing motor_N20.step");
  EXPECT_EQ(live->chip(), "Importing 50 %");
  EXPECT_EQ(live->step(), "Building faces 1,464 of 2,930");
  EXPECT_EQ(live->meta(), "50 % \u00b7 7.0 s");
  EXPECT_FALSE(live->job.finished);
  // Stages: the text after " · " is the step; the stage reached counts.
  s.job = tarnel_fe::state::job::Job::rebuild("Bracket", {"Sketch \u00b7 Outline", "Extrude", "Fillet \u00b7 Edges"}, 10);
  s.now = 11.5;
  live = jb::current(seen, s);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->chip(), "Rebuilding 2/3");
  EXPECT_EQ(live->step(), "Extrude \u00b7 2 of 3");
  // Before it began, the first stage at 0.0 s; once ended, the last stage with the finish marker.
  s.now = 9;
  EXPECT_EQ(jb::current(seen, s)->chip(), "Rebuilding 1/3");
  EXPECT_EQ(jb::current(seen, s)->meta(), "33 % \u00b7 0.0 s");
  s.job->ended = 13;
  s.now = 20;
  live = jb::current(seen, s);
  EXPECT_EQ(live->chip(), "Rebuilding 3/3");
  EXPECT_TRUE(live->job.finished);
}

TEST(StatusJobs, TwoRebuildingTabsKeepTheirOwnFirstSeenTimes) {
  AppState s;
  std::vector<std::shared_ptr<tarnel_fe::testing::DesignScript>> scripts;
  std::vector<std::shared_ptr<tarnel_fe::testing::DesignGate>> gates;
  std::vector<tarnel_fe::engine::design::DesignDoc*> engines;
  for (const char* name : {"Left", "Right"}) {
    auto script = std::make_shared<tarnel_fe::testing::DesignScript>();
    ombric_part::part::Part part = ombric_part::part::Part::new_();
    for (const char* f : {"A", "B", "C"}) part.add(f, fk::FeatureKind(fk::FeatureKind::Datum{}));
    const auto id = tarnel_fe::support::add_part_tab(s, script, name, std::move(part), std::nullopt);
    gates.push_back(script->hold("B"));
    scripts.push_back(script);
    engines.push_back(s.designs[id].get());
  }
  jb::Seen seen;
  s.front = 0;
  s.now = 1;
  EXPECT_FALSE(jb::current(seen, s));
  engines[0]->rebuild();
  s.now = 2;
  std::optional<jb::Live> live = jb::current(seen, s);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->title(), "Rebuilding Left");
  EXPECT_EQ(live->job.started, 2s);
  engines[1]->rebuild();
  s.now = 4;
  EXPECT_EQ(jb::current(seen, s)->elapsed(), 2s);
  // Switching tabs restarts neither.
  s.front = 1;
  s.now = 7;
  live = jb::current(seen, s);
  EXPECT_EQ(live->title(), "Rebuilding Right");
  EXPECT_EQ(live->elapsed(), 3s);
  s.front = 0;
  s.now = 8;
  EXPECT_EQ(jb::current(seen, s)->elapsed(), 6s);
  // Released, each engine is idle once nothing runs or waits in it: its rebuild, results not taken in, the
  // queued rebuild, or the finer scene that a finished rebuild may start.
  const auto idle = [](const tarnel_fe::engine::design::DesignDoc& e) {
    return !e.rebuild_worker.busy && e.rebuild_worker.pending() == 0 && !e.queued && !e.refining &&
           !(e.refine_worker && e.refine_worker->busy);
  };
  for (std::size_t i = 0; i < 2; ++i) gates[i]->release();
  for (std::size_t i = 0; i < 2; ++i)
    ASSERT_TRUE(tarnel_fe::testing::poll_until(*engines[i], [&] { return idle(*engines[i]); }));
  ASSERT_TRUE(tarnel_fe::testing::poll_until(*engines[0], [&] {
    engines[1]->poll();
    return idle(*engines[0]) && idle(*engines[1]);
  }));
  // Both done: no job and no record left.
  EXPECT_FALSE(jb::current(seen, s));
  EXPECT_TRUE(seen.tabs.empty());
}


// An assembly whose worker runs a job shows it under the engine's word and the tab's name, read as a percentage.
TEST(StatusJobs, AnAssemblysRunningJobIsTheFrontTabsJob) {
  AppState s;
  cadkernel::support::TempDir dir;
  auto engine = std::make_shared<tarnel_fe::engine::asm_::AsmDoc>(
      tarnel_fe::engine::asm_::AsmDoc::new_(dir.path().string(), "Gearbox"));
  s.tabs.push_back(tarnel_fe::state::document::Document::new_(
      "Gearbox", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Assembly, {}, {},
                                               tarnel_fe::model::build_nothing)));
  s.front = 0;
  s.assemblies[s.tabs[0].id] = engine;
  jb::Seen seen;
  s.now = 1;
  EXPECT_FALSE(jb::current(seen, s));
  engine->worker.busy = 7;
  engine->state = "Opening";
  engine->worker.shared->progress->set("Reading parts", 1, 4);
  s.now = 2;
  std::optional<jb::Live> live = jb::current(seen, s);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->title(), "Opening Gearbox");
  EXPECT_EQ(live->chip(), "Opening 25 %");
  EXPECT_EQ(live->job.started, 2s);
  s.now = 5;
  EXPECT_EQ(jb::current(seen, s)->elapsed(), 3s);
  // Another job of the same worker starts its own time; none running, none shown.
  engine->worker.busy = 8;
  s.now = 6;
  EXPECT_EQ(jb::current(seen, s)->elapsed(), 0s);
  engine->worker.busy.reset();
  EXPECT_FALSE(jb::current(seen, s));
  EXPECT_TRUE(seen.tabs.empty());
  // No job of its own: the STEP import check of a file being inserted into it is the tab's job.
  auto importing = std::make_shared<tarnel_fe::state::asm_import::Importing>();
  importing->doc = s.tabs[0].id;
  importing->path = "/parts/Bracket.step";
  importing->check.pass = tarnel_fe::engine::import::Pass::FlatFaces;
  importing->check.worker.shared->progress->set("Flat faces", 3, 4);
  s.importing = importing;
  s.now = 7;
  live = jb::current(seen, s);
  ASSERT_TRUE(live);
  EXPECT_EQ(live->title(), "Importing Bracket.step");
  EXPECT_EQ(live->chip(), "Importing 75 %");
  EXPECT_EQ(live->job.started, 7s);
  // Another tab's check, or a finished one, is no job here. Ids count from 0, so the first tab made in the
  // process may hold the default one: the other tab's id is a fresh one.
  importing->doc = tarnel_fe::state::DocId::next();
  EXPECT_FALSE(jb::current(seen, s));
  importing->doc = s.tabs[0].id;
  importing->check.pass = tarnel_fe::engine::import::Pass::Finished;
  EXPECT_FALSE(jb::current(seen, s));
}

}  // namespace status_jobs_testing
