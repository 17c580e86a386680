// The front design access and the design edit step: step labels in the past tense and for the history,
// origin planes, the display unit, one undo step per edit, refused edits leaving the part as it was; and
// the per-frame intake: what an edit broke, rebuild timing, commits taken back, engines of closed tabs, lost
// picks, what Repair left broken; and framing an imported part once it lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <thread>

#include "base/casemap.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "ombric_core/scene.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/sketch3d/model.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace shell_design_test {

namespace state = tarnel_fe::state;
namespace design = tarnel_fe::state::design;
namespace document = tarnel_fe::state::document;
namespace engine = tarnel_fe::engine;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;

// Scripted rebuild: cubes as the shared script makes them; a feature named "bad …" fails with its name's
// rest as the message, one named "warn …" builds with that rest as its warning.
ombric_core::rebuild::Services failing_services(const std::shared_ptr<tarnel_fe::testing::DesignScript>& script) {
  auto services = tarnel_fe::testing::design_services(script);
  auto inner = services.evaluate;
  services.evaluate = [inner](const Part& part, std::size_t i, const ombric_part::feature::Feature& f,
                              const auto& q, const auto& c) {
    auto r = inner(part, i, f, q, c);
    if (f.name.starts_with("bad ")) {
      r.status.value = ombric_part::part::Status::Error{f.name.substr(4)};
      ombric_part::part::FeatureError error;
      error.message = f.name.substr(4);
      r.error = std::move(error);
    } else if (f.name.starts_with("warn ")) {
      r.warnings.push_back(f.name.substr(5));
    }
    return r;
  };
  return services;
}

Part datums(std::initializer_list<const char*> names) {
  Part part = Part::new_();
  for (const char* name : names) part.add(name, FeatureKind(FeatureKind::Datum{}));
  part.undo.clear();
  return part;
}

struct Window {
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s;

  DocId add_tab(std::string name, std::optional<Part> part) {
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(document::Document::new_(
        std::move(name), tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    const DocId id = s.tabs.back().id;
    s.designs[id] = part ? std::make_shared<engine::design::DesignDoc>(
                               engine::design::DesignDoc::unstarted(std::move(*part), failing_services(script)))
                         : nullptr;
    if (s.designs[id]) s.designs[id]->rebuild();
    return id;
  }
  engine::design::DesignDoc& engine_of(DocId id) { return *s.designs.at(id); }
  // Polls the intake until every engine has settled and is fully built.
  bool settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      design::poll_designs(s);
      bool all = true;
      for (auto& [id, e] : s.designs) all = all && (!e || (design::settled(*e) && design::fully_built(*e)));
      if (all) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
};

design::Edit add_datum(std::string name) {
  return [name](Part& part) -> std::expected<void, std::string> {
    part.add(name, FeatureKind(FeatureKind::Datum{}));
    return {};
  };
}

TEST(DesignWords, PastAndHistoryFormsOfStepLabels) {
  struct Row {
    const char* label;
    const char* past;
    const char* undid;
  } const rows[] = {
      {"Show only 'Base'", "Showing only Base", "Undid showing only Base"},
      {"Show 'Base'", "Showed Base", "Undid showing Base"},
      {"Rename 'Fillet 1'", "Renamed Fillet 1", "Undid renaming Fillet 1"},
      {"Suppress 'Boss'", "Suppressed Boss", "Undid suppressing Boss"},
      {"Unsuppress 'Boss'", "Unsuppressed Boss", "Undid unsuppressing Boss"},
      {"Delete 'Sketch 2'", "Deleted Sketch 2", "Undid deleting Sketch 2"},
      {"Add configuration 'Long'", "Added configuration Long", "Undid adding configuration Long"},
      // No known verb: the notice keeps the label whole, the history loses its quote marks only.
      {"Flip 'Boss'", "Flip 'Boss'", "Undid Flip Boss"},
      {"Edit Bob's 'cut'", "Edited Bob's cut", "Undid editing Bob's cut"},
      {"", "", "Undid "},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(design::news(r.label), r.past) << r.label;
    EXPECT_EQ(design::said_with(design::design_list(), "Undid", r.label), r.undid) << r.label;
  }
  // The mixed list tries the assembly verbs first: "Add " is an assembly verb only.
  EXPECT_EQ(design::said_with(design::mixed_list(), "Redid", "Add 'Pin'"), "Redid adding Pin");
  EXPECT_EQ(design::said_with(design::design_list(), "Redid", "Add 'Pin'"), "Redid Add Pin");
  EXPECT_EQ(design::said_with(design::mixed_list(), "Undid", "Mate 'A' to 'B'"), "Undid adding the mate A to B");
}

TEST(DesignPlanes, ShowingAndHidingOriginPlanes) {
  Window w;
  w.add_tab("Box", datums({"A"}));
  auto& cam = w.s.tabs[0].camera;
  // Automatic mode with a feature: none drawn, so turning one on draws only it.
  cam.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Auto;
  cam.hidden_planes = 0;
  EXPECT_FALSE(design::plane_on(w.s, 0));
  design::show_plane(w.s, 1, true);
  EXPECT_EQ(cam.plane_mode, tarnel_fe::viewport::nav::PlaneMode::On);
  EXPECT_EQ(cam.hidden_planes, 0b101);
  EXPECT_TRUE(design::plane_on(w.s, 1));
  EXPECT_FALSE(design::plane_on(w.s, 0));
  // Turning the last drawn one off: mode 0, mask 0.
  design::show_plane(w.s, 1, false);
  EXPECT_EQ(cam.plane_mode, tarnel_fe::viewport::nav::PlaneMode::Off);
  EXPECT_EQ(cam.hidden_planes, 0);
  // Drawn planes: on clears just its bit; off of one leaves the others.
  cam.plane_mode = tarnel_fe::viewport::nav::PlaneMode::On;
  cam.hidden_planes = 0b001;
  design::show_plane(w.s, 0, true);
  EXPECT_EQ(cam.hidden_planes, 0);
  design::show_plane(w.s, 2, false);
  EXPECT_EQ(cam.plane_mode, tarnel_fe::viewport::nav::PlaneMode::On);
  EXPECT_EQ(cam.hidden_planes, 0b100);
  // Automatic mode on a design with no feature draws the planes.
  Window bare;
  bare.add_tab("Empty", Part::new_());
  bare.s.tabs[0].camera.plane_mode = tarnel_fe::viewport::nav::PlaneMode::Auto;
  EXPECT_TRUE(design::plane_on(bare.s, 2));
}

TEST(DesignOpen, ANewDesignTabStartsInFrontWithTheStartingCameraAndAutomaticPlanes) {
  Window w;
  w.add_tab("Other", std::nullopt);
  const DocId id = design::open_design(
      w.s, "Untitled",
      std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(Part::new_(), failing_services(w.script))));
  ASSERT_EQ(w.s.tabs.size(), 2u);
  EXPECT_EQ(w.s.front, 1u);
  EXPECT_EQ(w.s.tabs[1].id, id);
  EXPECT_EQ(w.s.tabs[1].name, "Untitled");
  const auto& cam = w.s.tabs[1].camera;
  EXPECT_EQ(cam.azimuth, 45.0f);
  EXPECT_EQ(cam.elevation, 35.26439f);
  EXPECT_EQ(cam.height, 300.0f);
  EXPECT_EQ(cam.target.x, 0.0f);
  EXPECT_EQ(cam.plane_mode, tarnel_fe::viewport::nav::PlaneMode::Auto);
  EXPECT_EQ(design::design(w.s), w.s.designs.at(id).get());
  // Planes are drawn until the design has a feature.
  EXPECT_TRUE(design::plane_on(w.s, 0));
  w.s.designs.at(id)->doc.part.add("A", FeatureKind(FeatureKind::Datum{}));
  EXPECT_FALSE(design::plane_on(w.s, 0));
}

TEST(DesignOpen, WithTheEngineInstalledTheStarterTabsOpenOnTheKernelAndBuildAScene) {
  state::Seams seams;
  design::install(seams);
  AppState s = AppState::new_(std::move(seams));
  s.set_labs(true);
  EXPECT_EQ(s.tabs.size(), 4u);  // no tab is a demo yet, so the labs switch closes none
  s.poll(0);
  // After the first frame every starter tab has its entry: the two part starters an engine, the others none.
  ASSERT_EQ(s.tabs.size(), 4u);
  for (const auto& tab : s.tabs) {
    ASSERT_TRUE(s.designs.contains(tab.id)) << tab.name;
    const bool kernel = tab.name == "Enclosure" || tab.name == "Planter shelf";
    EXPECT_EQ(s.designs.at(tab.id) != nullptr, kernel) << tab.name;
    EXPECT_EQ(s.demo_documents.contains(tab.id), tab.name == "Motor mount drawing") << tab.name;
  }
  const auto enclosure = std::ranges::find(s.tabs, std::string("Enclosure"), &document::Document::name);
  s.front = static_cast<std::size_t>(enclosure - s.tabs.begin());
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  double now = 0.016;
  while (design::busy(s) && std::chrono::steady_clock::now() < deadline) {
    s.poll(now += 0.016);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  s.poll(now + 0.016);
  const engine::design::DesignDoc* engine = design::design(s);
  ASSERT_NE(engine, nullptr);
  EXPECT_TRUE(design::settled(*engine) && design::fully_built(*engine));
  EXPECT_FALSE(engine->part().state.features.empty());
  EXPECT_TRUE(design::hurt(*engine).empty());
  ASSERT_NE(engine->scene, nullptr);
  EXPECT_FALSE(engine->scene->corner_positions.empty());
  const auto box = design::shown_bounds(s);
  ASSERT_TRUE(box);
  for (int k = 0; k < 3; ++k) EXPECT_LT(box->min[k], box->max[k]) << k;
}

TEST(DesignUnits, TheViewFollowsTheFrontDesignsUnit) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A"}));
  auto& cam = w.s.tabs[0].camera;
  cam.height = 300;
  cam.target = {254, 0, -25.4f};
  design::follow_units(w.s);
  EXPECT_EQ(design::display_unit(), ombric_part::feature::LengthUnit::Millimeter);
  EXPECT_EQ(cam.height, 300);  // the first unit seen only sets the tab's unit
  w.engine_of(id).doc.part.state.meta.units = ombric_part::feature::LengthUnit::Inch;
  design::follow_units(w.s);
  EXPECT_EQ(design::display_unit(), ombric_part::feature::LengthUnit::Inch);
  EXPECT_NEAR(cam.height, 11.811024f, 1e-5);
  EXPECT_NEAR(cam.target.x, 10.0f, 1e-5);
  EXPECT_NEAR(cam.target.z, -1.0f, 1e-6);
  // A tab that is not on the kernel shows millimetres.
  w.add_tab("Sheet", std::nullopt);
  w.s.front = 1;
  design::follow_units(w.s);
  EXPECT_EQ(design::display_unit(), ombric_part::feature::LengthUnit::Millimeter);
}

TEST(DesignEditStep, AnEditThatChangesNothingMakesNoStepButStillRebuilds) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A"}));
  ASSERT_TRUE(w.settle());
  auto& e = w.engine_of(id);
  const auto generation = e.doc.generation;
  const auto revision = e.doc.part.revision;
  auto done = design::edit_part(w.s, {.label = "Edit 'A'"}, [](Part&) -> std::expected<void, std::string> { return {}; });
  ASSERT_TRUE(done);
  EXPECT_TRUE(w.s.undo_stack.empty());
  EXPECT_TRUE(w.s.notices.empty());
  EXPECT_FALSE(w.s.design_records.baseline);
  EXPECT_EQ(e.doc.part.revision, revision);
  EXPECT_TRUE(e.doc.part.undo.empty());
  EXPECT_NE(e.doc.generation, generation);
  // A rebuild was asked: the engine works until the intake takes it.
  EXPECT_FALSE(design::settled(e));
  ASSERT_TRUE(w.settle());
  EXPECT_TRUE(e.adopted);
}

TEST(DesignEditStep, SeveralPartStepsBecomeOnePartStepAndOneApplicationStep) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A"}));
  auto& part = w.engine_of(id).doc.part;
  const auto revision = part.revision;
  const auto model = part.state;
  auto done = design::edit_part(w.s, {.label = "Rename 'B'"}, [](Part& p) -> std::expected<void, std::string> {
    for (const char* name : {"B", "C", "D"}) p.add(name, FeatureKind(FeatureKind::Datum{}));
    return {};
  });
  ASSERT_TRUE(done);
  ASSERT_EQ(part.undo.size(), 1u);
  EXPECT_EQ(part.undo[0].state, model);
  EXPECT_EQ(part.undo[0].label, "Rename 'B'");
  EXPECT_EQ(part.undo[0].detail, "you");
  EXPECT_EQ(part.revision, revision + 1);
  ASSERT_EQ(w.s.undo_stack.size(), 1u);
  EXPECT_EQ(w.s.undo_stack[0].label, "Rename 'B'");
  EXPECT_EQ(w.s.undo_stack[0].detail, "Undid renaming B");
  EXPECT_EQ(w.s.undo_stack[0].doc, id);
  EXPECT_EQ(w.s.undo_stack[0].undo, (state::history::Undo{state::history::DesignStep{true}}));
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, "Renamed B");
  ASSERT_TRUE(w.s.notices[0].button);
  EXPECT_EQ(w.s.notices[0].button->first, "Undo \u2318Z");
  // A quiet step and one with a notice of its own.
  ASSERT_TRUE(design::edit_part(w.s, {.label = "Edit 'E'", .quiet = true}, add_datum("E")));
  ASSERT_TRUE(design::edit_part(w.s, {.label = "Edit 'F'", .notice = "F is key now"}, add_datum("F")));
  ASSERT_EQ(w.s.notices.size(), 2u);
  EXPECT_EQ(w.s.notices[1].text, "F is key now");
  EXPECT_EQ(w.s.undo_stack.size(), 3u);
  EXPECT_EQ(part.undo.size(), 3u);
}

TEST(DesignEditStep, ARefusedEditLeavesThePartExactlyAsItWas) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A", "B"}));
  auto& part = w.engine_of(id).doc.part;
  // Something to redo, so that the redo list is not trivially empty.
  part.add("C", FeatureKind(FeatureKind::Datum{}));
  ASSERT_TRUE(part.step(false));
  const auto model = part.state;
  const auto next_id = part.next_id;
  const auto redo = part.redo;
  const auto revision = part.revision;
  const auto undo_length = part.undo.size();
  auto done = design::edit_part(w.s, {.label = "Edit 'A'"}, [](Part& p) -> std::expected<void, std::string> {
    p.add("X", FeatureKind(FeatureKind::Datum{}));
    p.add("Y", FeatureKind(FeatureKind::Datum{}));
    return std::unexpected(std::string("the edit can't go in"));
  });
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "the edit can't go in");
  EXPECT_TRUE(part.state == model);
  EXPECT_EQ(part.next_id, next_id);
  EXPECT_TRUE(part.redo == redo);
  EXPECT_EQ(part.revision, revision);
  EXPECT_EQ(part.undo.size(), undo_length);
  EXPECT_TRUE(w.s.undo_stack.empty());
  EXPECT_TRUE(w.s.notices.empty());
  EXPECT_FALSE(w.s.design_records.baseline);
  // No engine: the refusal says so.
  const DocId sheet = w.add_tab("Sheet", std::nullopt);
  auto none = design::edit_part(w.s, {.doc = sheet, .label = "Edit 'A'"}, add_datum("Z"));
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), design::NOT_ON_KERNEL);
}

TEST(DesignEditStep, TheBaselineKeepsTheFirstEditsListsUntilAnotherTabEdits) {
  Window w;
  const DocId one = w.add_tab("One", datums({"A", "B"}));
  const DocId two = w.add_tab("Two", datums({"P"}));
  ASSERT_TRUE(w.settle());
  // Feature A reads as broken before the first edit.
  auto& rows = w.engine_of(one).facts.rows;
  ASSERT_FALSE(rows.empty());
  rows[0].state = ombric_core::browser::RowState::Broken{"gone"};
  const std::uint64_t a = rows[0].id;
  ASSERT_TRUE(design::edit_part(w.s, {.doc = one, .label = "Edit 'C'"}, add_datum("C")));
  ASSERT_TRUE(w.s.design_records.baseline);
  EXPECT_EQ(w.s.design_records.baseline->doc, one);
  EXPECT_EQ(w.s.design_records.baseline->hurt, std::vector<std::uint64_t>{a});
  // The edit's rebuild facts no longer hold the failure; a second edit keeps the first lists.
  ASSERT_TRUE(design::edit_part(w.s, {.doc = one, .label = "Edit 'D'"}, add_datum("D")));
  EXPECT_EQ(w.s.design_records.baseline->hurt, std::vector<std::uint64_t>{a});
  ASSERT_TRUE(design::edit_part(w.s, {.doc = two, .label = "Edit 'Q'"}, add_datum("Q")));
  EXPECT_EQ(w.s.design_records.baseline->doc, two);
  EXPECT_TRUE(w.s.design_records.baseline->hurt.empty());
}

TEST(DesignIntake, WhatAnEditBrokeIsToldOnceItLands) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A"}));
  ASSERT_TRUE(w.settle());
  ASSERT_TRUE(design::edit_part(w.s, {.doc = id, .label = "Edit 'A'"}, [](Part& p) -> std::expected<void, std::string> {
    p.add("bad no face to cut", FeatureKind(FeatureKind::Datum{}));
    p.add("bad too thin", FeatureKind(FeatureKind::Datum{}));
    return {};
  }));
  w.s.notices.clear();
  ASSERT_TRUE(w.settle());
  EXPECT_FALSE(w.s.design_records.baseline);
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, "2 features broke: bad no face to cut, bad too thin");
  ASSERT_TRUE(w.s.notices[0].button);
  EXPECT_EQ(w.s.notices[0].button->first, "Undo \u2318Z");
  // An edit that breaks nothing new says nothing more.
  w.s.notices.clear();
  ASSERT_TRUE(design::edit_part(w.s, {.doc = id, .label = "Edit 'B'"}, add_datum("B")));
  w.s.notices.clear();
  ASSERT_TRUE(w.settle());
  EXPECT_TRUE(w.s.notices.empty());
}

TEST(DesignIntake, HealthNewsWordsFailuresAndWarnings) {
  Part part = datums({"A", "B", "C"});
  part.results.resize(3);
  part.results[1].warnings = {"the cut removes nothing here \u00b7 R flips it"};
  part.results[2].warnings = {"the shell is thin"};
  const auto ids = [&] {
    std::vector<std::uint64_t> out;
    for (std::size_t i = 0; i < part.state.features.size(); ++i) out.push_back(part.state.features[i].id);
    return out;
  }();
  using RowState = ombric_core::browser::RowState;
  const auto row = [&](std::size_t i, RowState st) { return engine::facts::FeatureRow{std::move(st), "", ids[i]}; };
  const std::vector<engine::facts::FeatureRow> one_fail = {row(0, RowState::Broken{"x"}), row(1, RowState::Built{}),
                                                           row(2, RowState::BrokenUpstream{ids[0]})};
  EXPECT_EQ(design::health_news(part, one_fail, {}), "2 features broke: A, C");
  EXPECT_EQ(design::health_news(part, one_fail, std::vector<std::uint64_t>{ids[2]}), "1 feature broke: A");
  const std::vector<engine::facts::FeatureRow> warned = {row(0, RowState::Built{}), row(1, RowState::Check{}),
                                                         row(2, RowState::Check{})};
  EXPECT_EQ(design::health_news(part, warned, {}), "2 features built with a warning: B, C");
  EXPECT_EQ(design::health_news(part, warned, std::vector<std::uint64_t>{ids[2]}),
            "B removes nothing here \u00b7 R flips it");
  EXPECT_EQ(design::health_news(part, warned, std::vector<std::uint64_t>{ids[1]}),
            "C built with a warning \u00b7 the shell is thin");
  EXPECT_EQ(design::health_news(part, warned, ids), "");
  EXPECT_EQ(design::waiting_news(part, std::vector<std::uint64_t>{ids[0], ids[2]}),
            "A, C \u00b7 faces it picks changed shape \u00b7 \u2325\u2318E repairs");
}

TEST(DesignIntake, RebuildTimingCompletesItsNotice) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A"}));
  ASSERT_TRUE(w.settle());
  w.s.now = 10.0;
  ASSERT_TRUE(design::edit_part(w.s, {.doc = id, .label = "Edit 'w'", .quiet = true}, add_datum("B")));
  w.s.toast("Set w");
  w.s.design_records.timing = design::Timing{"Set w", id, 9.58};
  ASSERT_TRUE(w.settle());
  EXPECT_FALSE(w.s.design_records.timing);
  const auto& report = w.engine_of(id).part().report;
  ASSERT_EQ(w.s.notices.size(), 1u);
  const std::size_t n = report.rebuilt.size();
  const std::size_t parts = w.engine_of(id).facts.parts.size();
  EXPECT_EQ(w.s.notices[0].text, "Set w \u00b7 rebuilt " + std::to_string(n) + (n == 1 ? " feature" : " features") +
                                     " in " + std::to_string(parts) + (parts == 1 ? " part" : " parts") +
                                     " \u00b7 0.42\u00a0s");
  // A notice already replaced by another text: nothing shown, the record dropped.
  w.s.notices.clear();
  w.s.toast("Other");
  w.s.design_records.timing = design::Timing{"Set w", id, 9.0};
  design::poll_designs(w.s);
  EXPECT_FALSE(w.s.design_records.timing);
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, "Other");
}

// A commit of a feature that fails, recorded as Done does it.
struct Committed {
  Window w;
  DocId id;
  std::uint64_t feature = 0;
  Committed() : id(w.add_tab("Box", datums({"A"}))) {
    auto made = design::edit_part_with<std::uint64_t>(w.s, {.doc = id, .label = "Extrude 'bad'"}, [](Part& p) {
      return std::expected<std::uint64_t, std::string>(p.add("bad no profile\nsecond line", FeatureKind(FeatureKind::Datum{})));
    });
    feature = made.value();
    document::Armed armed;
    armed.command = "Extrude";
    design::store_committing(
        w.s, design::Committing{armed, {}, "Extrude 'bad'", id, feature, w.s.undo_stack.back().serial, "Extrude"});
  }
};

TEST(DesignIntake, AFailedCommitIsTakenBackOnlyWhileTheUserStaysOnIt) {
  {
    Committed c;
    ASSERT_TRUE(c.w.settle());
    EXPECT_TRUE(c.w.s.undo_stack.empty());
    ASSERT_TRUE(c.w.s.tabs[0].armed);
    EXPECT_EQ(c.w.s.tabs[0].armed->command, "Extrude");
    EXPECT_EQ(c.w.s.flash_prompt, "Extrude can't be made \u00b7 no profile");
    EXPECT_FALSE(c.w.s.design_records.committing);
    EXPECT_EQ(c.w.s.changes, 1u);
  }
  {
    // Another command armed since: nothing is taken back.
    Committed c;
    c.w.s.tabs[0].armed = document::Armed{};
    c.w.s.tabs[0].armed->command = "Fillet";
    ASSERT_TRUE(c.w.settle());
    EXPECT_EQ(c.w.s.undo_stack.size(), 1u);
    EXPECT_EQ(c.w.s.tabs[0].armed->command, "Fillet");
    EXPECT_FALSE(c.w.s.design_records.committing);
    EXPECT_EQ(c.w.s.changes, 0u);
  }
  {
    // Another step with the same label on top: the commit's own step is not the latest, so it stays.
    Committed c;
    c.w.s.record_for(c.id, state::history::DesignStep{true}, "Extrude 'bad'", "Undid extruding bad");
    ASSERT_TRUE(c.w.settle());
    EXPECT_EQ(c.w.s.undo_stack.size(), 2u);
    EXPECT_FALSE(c.w.s.tabs[0].armed);
  }
}

TEST(DesignIntake, ASecondCommitLandsOrDropsTheFirst) {
  Committed c;
  ASSERT_TRUE(c.w.s.design_records.committing);
  // The first has not landed: it is dropped, not overwritten in place by a record of another step.
  document::Armed armed;
  armed.command = "Hole";
  design::store_committing(c.w.s, design::Committing{armed, {}, "Hole", c.id, 999, 12345, "Hole"});
  ASSERT_TRUE(c.w.s.design_records.committing);
  EXPECT_EQ(c.w.s.design_records.committing->step, 12345u);
  // Once the design is ready a waiting first commit lands before the next is stored.
  Committed d;
  ASSERT_TRUE(d.w.settle());
  EXPECT_TRUE(d.w.s.undo_stack.empty());
}

TEST(DesignIntake, AClosedTabsEngineGoesNextFrameWithoutANotice) {
  Window w;
  design::install(w.s.seams);
  w.add_tab("One", datums({"A"}));
  const DocId two = w.add_tab("Two", datums({"B"}));
  w.s.tabs.pop_back();
  w.s.notices.clear();
  w.s.poll(1.0);
  EXPECT_FALSE(w.s.designs.contains(two));
  EXPECT_EQ(w.s.designs.size(), 1u);
  EXPECT_TRUE(w.s.notices.empty());
  // A new tab gets an entry: a starter's engine or none.
  w.add_tab("Drawing", std::nullopt);
  w.s.designs.erase(w.s.tabs.back().id);
  design::poll_designs(w.s);
  ASSERT_TRUE(w.s.designs.contains(w.s.tabs.back().id));
  EXPECT_EQ(w.s.designs.at(w.s.tabs.back().id), nullptr);
}

// A tab whose engine uses the part's own evaluation and has no scene yet.
DocId own_engine_tab(Window& w, std::string name, Part part) {
  const DocId id = w.add_tab(std::move(name), std::nullopt);
  w.s.designs[id] = std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(std::move(part)));
  return id;
}

void expect_box(const std::optional<tarnel_fe::model::Box>& box, std::array<float, 3> lo, std::array<float, 3> hi,
                float within) {
  ASSERT_TRUE(box);
  for (int k = 0; k < 3; ++k) {
    EXPECT_NEAR(box->min[k], lo[k], within) << "min " << k;
    EXPECT_NEAR(box->max[k], hi[k], within) << "max " << k;
  }
}

TEST(DesignBounds, BeforeTheFirstSceneTheShownSketchesOutlinesCount) {
  Window w;
  Part part = Part::new_();
  // A circle of radius 2 at (10, 0) on a plane through (0, 0, 5) whose axes are +Y and +Z: in space it spans
  // y 8..12 and z 3..7 at x = 0.
  ombric_sketch::model::Sketch side;
  side.add_circle(10, 0, 2);
  const auto plane = ombric_sketch::plane::SketchPlane::from_basis({0, 0, 5}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0});
  ASSERT_TRUE(plane);
  const auto loose = part.add_sketch("Loose", side, ombric_part::feature::Placement{
                                                        ombric_part::feature::Placement::Plane{*plane}});
  // A circle far away that an extrude uses.
  ombric_sketch::model::Sketch far;
  far.add_circle(100, 100, 1);
  const auto used = part.add_sketch("Used", far, {});
  part.rebuild();
  ASSERT_FALSE(part.results.at(1).regions.empty());
  FeatureKind::Extrude extrude;
  extrude.sketch = used;
  extrude.regions = {part.results.at(1).regions[0].key};
  extrude.distance = 5;
  part.add("Boss", FeatureKind(extrude));
  part.rebuild();
  const DocId id = own_engine_tab(w, "Box", std::move(part));
  auto& e = w.engine_of(id);
  ASSERT_FALSE(e.scene);
  // The used sketch and the extrude add nothing.
  expect_box(design::shown_bounds(w.s), {0, 8, 3}, {0, 12, 7}, 0.01f);
  // Shown explicitly, the used sketch counts; hidden explicitly, the loose one does not.
  ASSERT_TRUE(e.doc.part.set_visible_many(std::vector<std::pair<std::uint64_t, bool>>{{used, true}, {loose, false}}));
  expect_box(design::shown_bounds(w.s), {99, 99, 0}, {101, 101, 0}, 0.01f);
  ASSERT_TRUE(e.doc.part.set_visible_many(std::vector<std::pair<std::uint64_t, bool>>{{loose, true}}));
  expect_box(design::shown_bounds(w.s), {0, 8, 0}, {101, 101, 7}, 0.01f);
  // Once a scene exists its box is the answer.
  std::vector<cadkernel::topo::Solid> solids;
  solids.push_back(cadkernel::ops::primitives::make_box({-1, -2, -3}, {4, 5, 6}).value());
  e.scene = std::make_shared<const ombric_core::scene::Scene>(ombric_core::scene::Scene::from_solids(solids, {0, 0, 0}));
  expect_box(design::shown_bounds(w.s), {-1, -2, -3}, {4, 5, 6}, 1e-5f);
  EXPECT_EQ(design::bounds(w.s), *design::shown_bounds(w.s));
}

TEST(DesignIntake, PicksTheRebuiltPartNoLongerHoldsLeaveTheSelection) {
  using ombric_core::selection::Pick;
  struct Row {
    const char* what;
    bool armed;
    document::Mode mode;
    bool dropped;
  } const rows[] = {
      {"nothing armed, Part mode", false, document::Mode::Part, true},
      {"a command armed", true, document::Mode::Part, false},
      {"Sketch mode", false, document::Mode::Sketch, false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Window w;
    const DocId id = own_engine_tab(w, "Enclosure", *engine::starter("Enclosure"));
    w.engine_of(id).rebuild();
    ASSERT_TRUE(w.settle());
    const Part& part = w.engine_of(id).part();
    const auto face = part.face_ref(0, 0);
    ASSERT_TRUE(face);
    const document::Item held = document::Item::Pick{Pick{Pick::Face{*face}}};
    const document::Item lost = document::Item::Pick{Pick{Pick::Face{{face->feature, 424242, std::nullopt}}}};
    const document::Item feature = document::Item::Feature{part.state.features[0].id};
    auto& tab = w.s.tabs[0];
    tab.selection = {lost, held, feature};
    if (r.armed) tab.armed = document::Armed{};
    tab.mode = r.mode;
    // Nothing landed yet: the selection is not looked at.
    design::poll_designs(w.s);
    EXPECT_EQ(tab.selection.size(), 3u);
    // A landed rebuild checks the picks.
    ASSERT_TRUE(design::edit_part(w.s, {.doc = id, .label = "Edit 'Z'"}, add_datum("Z")));
    ASSERT_TRUE(w.settle());
    const std::vector<document::Item> expected =
        r.dropped ? std::vector<document::Item>{held, feature} : std::vector<document::Item>{lost, held, feature};
    EXPECT_EQ(tab.selection, expected);
  }
}

TEST(DesignIntake, WhatRepairLeftBrokenIsToldOnceItLands) {
  {
    Window w;
    const DocId id = w.add_tab("Box", datums({"A", "bad no face to cut", "bad too thin"}));
    w.s.design_records.after_repair = id;
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.s.design_records.after_repair);
    ASSERT_EQ(w.s.notices.size(), 1u);
    EXPECT_EQ(w.s.notices[0].text,
              "bad no face to cut, bad too thin is still broken after Repair \u00b7 no face to cut");
    ASSERT_TRUE(w.s.notices[0].button);
    EXPECT_EQ(w.s.notices[0].button->first, "Undo \u2318Z");
  }
  {
    // Nothing broken: the check goes without a word; a tab without an engine drops it too.
    Window w;
    const DocId id = w.add_tab("Box", datums({"A"}));
    const DocId sheet = w.add_tab("Sheet", std::nullopt);
    w.s.design_records.after_repair = id;
    ASSERT_TRUE(w.settle());
    EXPECT_FALSE(w.s.design_records.after_repair);
    w.s.design_records.after_repair = sheet;
    design::poll_designs(w.s);
    EXPECT_FALSE(w.s.design_records.after_repair);
    EXPECT_TRUE(w.s.notices.empty());
  }
}

TEST(DesignIntake, APreviewEndsOnceNothingIsArmed) {
  Window w;
  const DocId id = w.add_tab("Box", datums({"A"}));
  ASSERT_TRUE(w.settle());
  w.s.tabs[0].armed = document::Armed{};
  w.engine_of(id).problem = "no profile";
  design::poll_designs(w.s);
  EXPECT_EQ(w.engine_of(id).problem, "no profile");
  w.s.tabs[0].armed.reset();
  design::poll_designs(w.s);
  EXPECT_FALSE(w.engine_of(id).problem);
}

TEST(DesignBounds, NothingShownFallsBackToTheDesignRecord) {
  Window w;
  const DocId id = own_engine_tab(w, "Plain", datums({"A"}));
  EXPECT_FALSE(design::shown_bounds(w.s));
  tarnel_fe::model::Part shown;
  shown.mesh.positions = {{1, 2, 3}, {-4, 5, 0.5f}};
  w.s.tabs[0].model.parts.push_back(shown);
  EXPECT_EQ(design::bounds(w.s), (tarnel_fe::model::Box{{-4, 2, 0.5f}, {1, 5, 3}}));
  // A tab with no engine shows nothing of its own either.
  w.s.designs.erase(id);
  EXPECT_FALSE(design::shown_bounds(w.s));
  EXPECT_EQ(design::bounds(w.s), (tarnel_fe::model::Box{{-4, 2, 0.5f}, {1, 5, 3}}));
}

TEST(DesignPickLabel, ItemsAreNamedFromTheFrontDesign) {
  namespace it = ombric_core::selection::item;
  Window w;
  Part part = datums({"Base"});
  const auto base = part.state.features[0].id;
  const auto unnamed = part.add("", FeatureKind(FeatureKind::Datum{}));
  const DocId id = own_engine_tab(w, "Box", std::move(part));
  const auto& p = w.engine_of(id).part();
  struct LabelRow {
    it::Item item;
    std::optional<std::string> label;
  } const rows[] = {
      {it::Item::Feature{base}, "Base"},
      {it::Item::Sketch{base}, "Base"},
      {it::Item::Plane{it::PlaneItem::Datum{base}}, "Base"},
      // An unnamed feature reads as its kind with its ordinal, as the tree shows it.
      {it::Item::Feature{unnamed}, p.row_name(unnamed)},
      // Gone features have no label (not "deleted …").
      {it::Item::Feature{9999}, std::nullopt},
      {it::Item::Plane{it::PlaneItem::Datum{9999}}, std::nullopt},
      // Others are the engine's labels.
      {it::Item::Parameter{"width"}, "width"},
      {it::Item::Plane{it::PlaneItem::Standard{}}, std::nullopt},
      // Placed parts and mates need an assembly engine.
      {it::Item::Mate{1}, std::nullopt},
  };
  for (const auto& r : rows) EXPECT_EQ(design::pick_label(w.s, r.item), r.label) << (r.label ? *r.label : "none");
  EXPECT_NE(p.row_name(unnamed), p.feature_label(unnamed));
  // The shell reads it through its seam.
  design::install(w.s.seams);
  ASSERT_TRUE(w.s.seams.part.pick_label);
  EXPECT_EQ(w.s.seams.part.pick_label(w.s, it::Item::Feature{base}), std::optional<std::string>("Base"));
  // No engine in front: nothing.
  w.add_tab("Sheet", std::nullopt);
  w.s.front = 1;
  EXPECT_EQ(design::pick_label(w.s, it::Item::Feature{base}), std::nullopt);
}

TEST(DesignEditIn, AnImportNamesItsNewPartsUnlessTakenAndRecordsItsAuthor) {
  Window w;
  Part part = Part::from_named_bodies("Lid", {{*cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}), "Lid"}});
  const auto later = part.add("Later", FeatureKind(FeatureKind::Datum{}));
  part.set_rollback(1);
  part.rebuild();
  part.undo.clear();
  const DocId id = own_engine_tab(w, "Box", std::move(part));
  auto& p = w.engine_of(id).doc.part;
  const auto revision = p.revision;
  std::vector<cadkernel::topo::Solid> solids;
  for (double x : {5.0, 8.0, 11.0}) solids.push_back(cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}).value());
  design::Imported imported{"parts", FeatureKind::import("parts", solids), {}, {"LID", "Hinge", std::nullopt}};
  auto made = design::edit_part_in(w.s, id, "Import 'parts'", "Claude", "Import parts", "parts came in", imported);
  ASSERT_TRUE(made) << made.error();
  // Placed at the rollback position, before the later feature.
  ASSERT_EQ(p.state.find(*made), std::optional<std::size_t>(1));
  EXPECT_EQ(p.state.find(later), std::optional<std::size_t>(2));
  const auto& keys = p.results.at(1).new_keys;
  ASSERT_EQ(keys.size(), 3u);
  // "LID" is taken by the first part whatever the case; the third has no name of its own.
  EXPECT_NE(base::lower(p.part_name(keys[0])), "lid");
  EXPECT_EQ(p.part_name(keys[1]), "Hinge");
  EXPECT_NE(p.part_name(keys[2]), "Hinge");
  ASSERT_TRUE(p.state.provenance->contains(*made));
  EXPECT_EQ(p.state.provenance->at(*made).made_by, "Claude");
  // One part step by the author under the part-step label; the application step under the history label.
  ASSERT_EQ(p.undo.size(), 1u);
  EXPECT_EQ(p.undo[0].label, "Import 'parts'");
  EXPECT_EQ(p.undo[0].detail, "Claude");
  EXPECT_EQ(p.revision, revision + 1);
  ASSERT_EQ(w.s.undo_stack.size(), 1u);
  EXPECT_EQ(w.s.undo_stack[0].label, "Import parts");
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, "parts came in");
  // Without a notice text nothing is shown.
  ASSERT_TRUE(design::edit_part_in(w.s, id, "Import 'more'", "Claude", "Import more", std::nullopt,
                                   {"more", FeatureKind::import("more", solids), {}, {}}));
  EXPECT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.undo_stack.size(), 2u);
}

TEST(DesignEditIn, ARefusedNameOrAMissingEngineLeavesThePartAsItWas) {
  Window w;
  const DocId id = own_engine_tab(w, "Box", datums({"A"}));
  auto& p = w.engine_of(id).doc.part;
  const auto model = p.state;
  const auto next_id = p.next_id;
  std::vector<cadkernel::topo::Solid> solids;
  solids.push_back(cadkernel::ops::primitives::make_box({0, 0, 0}, {1, 1, 1}).value());
  auto refused = design::edit_part_in(w.s, id, "Import 'x'", "Claude", "Import x", "x came in",
                                      {"x", FeatureKind::import("x", solids), {}, {"two\nlines"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "a part's name must be a single line");
  EXPECT_TRUE(p.state == model);
  EXPECT_EQ(p.next_id, next_id);
  EXPECT_TRUE(p.undo.empty());
  EXPECT_TRUE(w.s.undo_stack.empty());
  EXPECT_TRUE(w.s.notices.empty());
  const DocId sheet = w.add_tab("Sheet", std::nullopt);
  auto none = design::edit_part_in(w.s, sheet, "Import 'x'", "Claude", "Import x", std::nullopt,
                                   {"x", FeatureKind::import("x", solids), {}, {}});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), design::NOT_ON_KERNEL);
}

TEST(DesignEditQuietly, AFinished3DSketchGoesInWithoutANoticeAndShowsItsOutline) {
  Window w;
  const DocId id = own_engine_tab(w, "Box", Part::new_());
  ombric_sketch::sketch3d::model::Sketch3 sketch;
  const auto a = sketch.add_point({1, 2, 3});
  const auto b = sketch.add_point({4, -5, 6});
  ASSERT_TRUE(sketch.add_entity(ombric_sketch::sketch3d::model::Entity3::Line{a, b}));
  auto made = design::edit_part_quietly(w.s, "Add '3D Sketch'", sketch);
  ASSERT_TRUE(made) << made.error();
  const auto& p = w.engine_of(id).part();
  ASSERT_TRUE(p.state.find(*made));
  EXPECT_TRUE(p.state.features[0].kind.as<FeatureKind::Sketch3D>());
  EXPECT_EQ(p.undo.size(), 1u);
  EXPECT_EQ(p.undo[0].detail, "you");
  EXPECT_EQ(w.s.undo_stack.size(), 1u);
  EXPECT_TRUE(w.s.notices.empty());
  // A 3D sketch is always on show: before any scene its curves are the box.
  expect_box(design::shown_bounds(w.s), {1, -5, 3}, {4, 2, 6}, 1e-5f);
  // A tab not on the kernel: the refusal is answered and shown as a plain notice.
  w.add_tab("Sheet", std::nullopt);
  w.s.front = 1;
  auto refused = design::edit_part_quietly(w.s, "Add '3D Sketch'", sketch);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), design::NOT_ON_KERNEL);
  ASSERT_EQ(w.s.notices.size(), 1u);
  EXPECT_EQ(w.s.notices[0].text, design::NOT_ON_KERNEL);
  EXPECT_FALSE(w.s.notices[0].button);
}

}  // namespace shell_design_test

namespace shell_design_framing_test {

namespace framing = tarnel_fe::state::design::framing;

// Visibility scripted per direction: which of the nine sample points each azimuth sees.
TEST(DesignFraming, TheViewTurnsToTheFirstDirectionSeeingTheCentreAndMostPoints) {
  const framing::Box box{{0, 0, 0}, {4, 4, 4}};
  const auto points = framing::samples(box);
  EXPECT_EQ(points[0], (std::array<double, 3>{2, 2, 2}));
  EXPECT_EQ(points[1], (std::array<double, 3>{0.5, 0.5, 0.5}));
  EXPECT_EQ(points[8], (std::array<double, 3>{3.5, 3.5, 3.5}));
  // The current view (10, 10) sees every point but the centre; 45 sees only the centre; 135 sees all.
  const framing::Sees sees = [&](const std::array<double, 3>& p, float az, float) {
    const bool centre = p == points[0];
    if (az == 10.0f) return !centre;
    if (az == 45.0f) return centre;
    return az == 135.0f;
  };
  EXPECT_EQ(framing::direction(box, 10, 10, sees), (std::pair<float, float>{135, 35.26439f}));
  // The current view seeing the centre is kept however few points it sees.
  const framing::Sees centre_only = [&](const std::array<double, 3>& p, float, float) { return p == points[0]; };
  EXPECT_EQ(framing::direction(box, 10, 10, centre_only), (std::pair<float, float>{10, 10}));
  // None accepted: the best tested (centre seen beats more points without it); nothing seen keeps the view.
  const framing::Sees few = [&](const std::array<double, 3>& p, float az, float) {
    if (az == 180.0f) return p == points[0] || p == points[1];
    return az == 90.0f && p != points[0];
  };
  EXPECT_EQ(framing::direction(box, 10, 10, few), (std::pair<float, float>{180, 0}));
  const framing::Sees none = [](const std::array<double, 3>&, float, float) { return false; };
  EXPECT_EQ(framing::direction(box, 10, 10, none), (std::pair<float, float>{10, 10}));
}

TEST(DesignFraming, OverlapIsStrictOnEveryAxis) {
  const framing::Box other{{0, 0, 0}, {10, 10, 10}};
  EXPECT_EQ(framing::overlap({{1, 1, 1}, {2, 2, 2}}, other), 2);
  EXPECT_EQ(framing::overlap({{5, 5, 5}, {12, 6, 6}}, other), 1);
  EXPECT_EQ(framing::overlap({{10, 0, 0}, {12, 5, 5}}, other), 0);  // touching faces only
  EXPECT_EQ(framing::overlap({{20, 20, 20}, {21, 21, 21}}, other), 0);
}

}  // namespace shell_design_framing_test

namespace shell_design_import_test {

namespace state = tarnel_fe::state;
namespace design = tarnel_fe::state::design;
namespace document = tarnel_fe::state::document;
namespace engine = tarnel_fe::engine;
namespace nav = tarnel_fe::viewport::nav;
using ombric_part::feature::BodyKey;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;
using state::DocId;
using Corners = std::pair<std::array<double, 3>, std::array<double, 3>>;

// Features named in the table each make one box body at their corners; the others make none. Every result
// holds the boxes of all features up to it, so the last one holds them all.
ombric_core::rebuild::Services placed_boxes(std::map<std::string, Corners> boxes) {
  ombric_core::rebuild::Services services;
  services.evaluate = [boxes](const Part& part, std::size_t i, const ombric_part::feature::Feature& f, const auto&,
                              const auto&) {
    ombric_part::part::FeatureResult r;
    r.feature_id = f.id;
    std::vector<cadkernel::topo::Solid> bodies;
    for (std::size_t k = 0; k <= i && k < part.state.features.size(); ++k) {
      const auto& made = k == i ? f : part.state.features[k];
      const auto at = boxes.find(made.name);
      if (at == boxes.end()) continue;
      const auto& [lo, hi] = at->second;
      bodies.push_back(cadkernel::ops::primitives::make_box({lo[0], lo[1], lo[2]}, {hi[0], hi[1], hi[2]}).value());
      r.body_keys.push_back({made.id, 0});
    }
    r.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(bodies));
    return r;
  };
  services.mesh = [](const Part& part, double,
                     const std::atomic<bool>*) -> std::optional<ombric_part::display::DisplayMesh> {
    if (part.results.empty()) return ombric_part::display::DisplayMesh{};
    return ombric_core::scene::Scene::from_solids(*part.results.back().bodies, {0, 0, 0}).mesh;
  };
  return services;
}

struct Imported {
  AppState s;
  DocId id;
  std::uint64_t feature = 0;

  // A design of the named features in order; the last one is the import.
  Imported(std::map<std::string, Corners> boxes, std::vector<std::string> names, float azimuth = 45.0f,
           float elevation = 35.26439f,
           ombric_part::feature::LengthUnit unit = ombric_part::feature::LengthUnit::Millimeter) {
    Part part = Part::new_();
    part.state.meta.units = unit;
    for (const auto& name : names) part.add(name, FeatureKind(FeatureKind::Datum{}));
    part.undo.clear();
    feature = part.state.features.back().id;
    design::install(s.seams);
    id = design::open_design(s, "Import",
                             std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(
                                 std::move(part), placed_boxes(std::move(boxes)))));
    s.designs.at(id)->rebuild();
    s.tabs.back().camera.azimuth = azimuth;
    s.tabs.back().camera.elevation = elevation;
    s.tabs.back().frame_import = std::optional<std::uint64_t>(feature);
  }
  engine::design::DesignDoc& engine_of() { return *s.designs.at(id); }
  // Polls frames until the design has settled and a frame served the request.
  bool land() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    double now = 0;
    while (std::chrono::steady_clock::now() < deadline) {
      s.poll(now += 0.016);
      if (!s.tabs.back().frame_import) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  const nav::ViewRequest::FrameFrom* framed() const {
    const auto& request = s.tabs.back().view_request;
    return request ? std::get_if<nav::ViewRequest::FrameFrom>(&request->value) : nullptr;
  }
};

const Corners kBase{{0, 0, 0}, {100, 100, 100}};

TEST(DesignImport, WhereThePartCameInIsSaidAgainstTheOthers) {
  struct Row {
    const char* what;
    Corners import;
    std::string notice;
    bool show_only;
  } const rows[] = {
      {"away", {{200, 0, 0}, {210, 10, 20}}, "Bracket came in centred at 205 \u00b7 5 \u00b7 10 mm", false},
      {"inside",
       {{40, 40, 40}, {60, 60, 60}},
       "Bracket lies inside Base \u00b7 centred at 50 \u00b7 50 \u00b7 50 mm",
       true},
      {"partly inside",
       {{90, 40, 40}, {110, 60, 60}},
       "Bracket lies partly inside Base \u00b7 centred at 100 \u00b7 50 \u00b7 50 mm",
       true},
      // Touching the base's face is not inside it.
      {"touching", {{100, 0, 0}, {110, 10, 10}}, "Bracket came in centred at 105 \u00b7 5 \u00b7 5 mm", false},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Imported im({{"Base", kBase}, {"Bracket", r.import}}, {"Base", "Bracket"});
    ASSERT_TRUE(im.land());
    ASSERT_EQ(im.s.notices.size(), 1u);
    EXPECT_EQ(im.s.notices[0].text, r.notice);
    ASSERT_NE(im.framed(), nullptr);
    EXPECT_EQ(im.framed()->box.min.x, static_cast<float>(r.import.first[0]));
    EXPECT_EQ(im.framed()->box.max.z, static_cast<float>(r.import.second[2]));
    EXPECT_EQ(im.s.notices[0].button.has_value(), r.show_only);
    if (!r.show_only) continue;
    EXPECT_EQ(im.s.notices[0].button->first, "Show only it");
    // The button shows the imported part alone, as one undoable step.
    const state::action::Action press = im.s.notices[0].button->second;
    im.s.notices.clear();
    im.s.run(press);
    const Part& part = im.engine_of().part();
    EXPECT_TRUE(part.is_body_visible({im.feature, 0}));
    EXPECT_FALSE(part.is_body_visible({part.state.features[0].id, 0}));
    ASSERT_EQ(im.s.notices.size(), 1u);
    EXPECT_EQ(im.s.notices[0].text, "Showing only Bracket");
    ASSERT_EQ(im.s.undo_stack.size(), 1u);
    EXPECT_EQ(im.s.undo_stack.back().detail, "Undid showing only Bracket");
  }
}

TEST(DesignImport, TheViewTurnsToADirectionThatSeesTheImport) {
  // A wall in front of the import, as seen from the current view (looking along +y) and from the first
  // listed direction; the second listed direction (135°) looks past it.
  const Corners wall{{-50, -30, -50}, {50, -20, 50}};
  const Corners nut{{-5, -5, -5}, {5, 5, 5}};
  {
    Imported im({{"Wall", wall}, {"Nut", nut}}, {"Wall", "Nut"}, 0.0f, 0.0f);
    ASSERT_TRUE(im.land());
    ASSERT_NE(im.framed(), nullptr);
    EXPECT_EQ(im.framed()->azimuth, 135.0f);
    EXPECT_EQ(im.framed()->elevation, 35.26439f);
    ASSERT_EQ(im.s.notices.size(), 1u);
    EXPECT_EQ(im.s.notices[0].text, "Nut came in centred at 0 \u00b7 0 \u00b7 0 mm");
  }
  {
    // Seen from the current view (looking along -y, from behind the nut): kept.
    Imported im({{"Wall", wall}, {"Nut", nut}}, {"Wall", "Nut"}, 180.0f, 10.0f);
    ASSERT_TRUE(im.land());
    ASSERT_NE(im.framed(), nullptr);
    EXPECT_EQ(im.framed()->azimuth, 180.0f);
    EXPECT_EQ(im.framed()->elevation, 10.0f);
  }
  {
    // Inside a closed part nothing sees it: the current view stays. (Off-centre, so that no sample ray runs
    // exactly along one of the base's edges.)
    Imported im({{"Base", {{0, 0, 0}, {100, 80, 60}}}, {"Pin", {{40, 30, 20}, {55, 45, 32}}}}, {"Base", "Pin"}, 20.0f,
                5.0f);
    ASSERT_TRUE(im.land());
    ASSERT_NE(im.framed(), nullptr);
    EXPECT_EQ(im.framed()->azimuth, 20.0f);
    EXPECT_EQ(im.framed()->elevation, 5.0f);
  }
}

TEST(DesignImport, NoBodyOrNoPartFitsEverythingWithoutANotice) {
  struct Row {
    const char* what;
    std::vector<std::string> names;
    bool fit_all_request;
  } const rows[] = {
      {"the import made no body", {"Base", "Empty"}, false},
      {"a request to fit everything", {"Base", "Bracket"}, true},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.what);
    Imported im({{"Base", kBase}, {"Bracket", {{200, 0, 0}, {210, 10, 10}}}}, r.names);
    if (r.fit_all_request) im.s.tabs.back().frame_import = std::optional<std::uint64_t>();
    ASSERT_TRUE(im.land());
    EXPECT_TRUE(im.s.notices.empty());
    ASSERT_TRUE(im.s.tabs.back().view_request);
    EXPECT_TRUE(std::holds_alternative<nav::ViewRequest::Fit>(im.s.tabs.back().view_request->value));
  }
}

TEST(DesignImport, ARequestWaitsForItsTabAndSpeaksTheDesignsUnit) {
  Imported im({{"Base", kBase}, {"Bracket", {{203.2, 0, 0}, {254, 25.4, 12.7}}}}, {"Base", "Bracket"}, 45.0f, 35.26439f,
              ombric_part::feature::LengthUnit::Inch);
  // Behind another tab the request waits.
  im.s.tabs.push_back(document::Document::new_(
      "Other",
      tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {},
                                    [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; })));
  im.s.front = im.s.tabs.size() - 1;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (design::busy(im.s) && std::chrono::steady_clock::now() < deadline) {
    im.s.poll(0.5);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  im.s.poll(0.6);
  const std::size_t tab = *im.s.tab_of(im.id);
  EXPECT_TRUE(im.s.tabs[tab].frame_import);
  EXPECT_TRUE(im.s.notices.empty());
  im.s.front = tab;
  im.s.poll(0.7);
  EXPECT_FALSE(im.s.tabs[tab].frame_import);
  ASSERT_EQ(im.s.notices.size(), 1u);
  EXPECT_EQ(im.s.notices[0].text, "Bracket came in centred at 9 \u00b7 0.5 \u00b7 0.25 in");
}

// The scene's ray test against the ray-box slab formula: a point of the import is seen exactly when the ray
// enters the import's box before the other box (or misses that one).
TEST(DesignImport, TheRayTestAgreesWithTheSlabFormula) {
  std::mt19937_64 random(169);
  std::uniform_real_distribution<double> place(-50.0, 50.0), size(1.0, 30.0), unit(0.0, 1.0);
  std::uniform_real_distribution<float> az(-180.0f, 180.0f), el(-89.0f, 89.0f);
  const auto slab = [](const Corners& box, const cadkernel::math::Vec3& o, const cadkernel::math::Vec3& d) {
    double enter = -1e300, leave = 1e300;
    const double oo[3] = {o.x, o.y, o.z}, dd[3] = {d.x, d.y, d.z};
    for (int a = 0; a < 3; ++a) {
      const double t0 = (box.first[a] - oo[a]) / dd[a], t1 = (box.second[a] - oo[a]) / dd[a];
      enter = std::max(enter, std::min(t0, t1));
      leave = std::min(leave, std::max(t0, t1));
    }
    return std::pair{enter, leave};
  };
  int checked = 0, seen = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const auto box_at = [&] {
      Corners c;
      for (int a = 0; a < 3; ++a) {
        c.first[a] = place(random);
        c.second[a] = c.first[a] + size(random);
      }
      return c;
    };
    const Corners other = box_at(), imported = box_at();
    if (tarnel_fe::state::design::framing::overlap({other.first, other.second}, {imported.first, imported.second}))
      continue;
    std::vector<cadkernel::topo::Solid> solids;
    for (const auto& c : {other, imported}) {
      solids.push_back(cadkernel::ops::primitives::make_box({c.first[0], c.first[1], c.first[2]},
                                                            {c.second[0], c.second[1], c.second[2]})
                           .value());
    }
    const auto scene = ombric_core::scene::Scene::from_solids(solids, {0, 0, 0});
    const std::vector<BodyKey> keys{{1, 0}, {2, 0}};
    std::array<double, 3> p{};
    for (int a = 0; a < 3; ++a) p[a] = imported.first[a] + unit(random) * (imported.second[a] - imported.first[a]);
    const float azimuth = az(random), elevation = el(random);
    const double ra = static_cast<double>(azimuth) * std::numbers::pi / 180.0;
    const double re = static_cast<double>(elevation) * std::numbers::pi / 180.0;
    const cadkernel::math::Vec3 d{-std::sin(ra) * std::cos(re), std::cos(ra) * std::cos(re), -std::sin(re)};
    const cadkernel::math::Vec3 o = cadkernel::math::Vec3{p[0], p[1], p[2]} - d * (4.0 * scene.radius);
    const auto [other_in, other_out] = slab(other, o, d);
    const auto [import_in, import_out] = slab(imported, o, d);
    const bool hits_other = other_in <= other_out && other_out > 0;
    // Near-ties (grazing an edge, entering both at once) are left out.
    if (std::abs(other_in - other_out) < 1e-3 || std::abs(other_in - import_in) < 1e-3) continue;
    const bool expected = !hits_other || import_in < other_in;
    EXPECT_EQ(tarnel_fe::state::design::framing::sees_feature(scene, keys, 2, p, azimuth, elevation), expected)
        << "trial " << trial;
    // Nothing else in the way: always seen.
    const auto alone = ombric_core::scene::Scene::from_solids(std::span(solids).subspan(1), {0, 0, 0});
    const std::vector<BodyKey> alone_keys{{2, 0}};
    EXPECT_TRUE(tarnel_fe::state::design::framing::sees_feature(alone, alone_keys, 2, p, azimuth, elevation));
    ++checked;
    seen += expected ? 1 : 0;
  }
  EXPECT_GT(checked, 150);
  EXPECT_GT(checked - seen, 5);  // some points were hidden
}

}  // namespace shell_design_import_test
