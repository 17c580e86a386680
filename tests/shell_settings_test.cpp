// Editing a design's parameters, configurations, design table, part settings, colours and units from the
// window: what each handler refuses, the one undo step and notice it makes, the editors it opens and
// closes, and scrubbing that rebuilds a copy while the document stays as it was.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <thread>

#include "ombric_part/feature.hpp"
#include "support/design_script.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/design/settings.hpp"
#include "tarnel_fe/state/analysis/materials.hpp"

namespace shell_settings_test {

namespace state = tarnel_fe::state;
namespace design = tarnel_fe::state::design;
namespace document = tarnel_fe::state::document;
namespace engine = tarnel_fe::engine;
namespace ac = tarnel_fe::state::action;
namespace fk = ombric_part::feature;
using ombric_core::selection::item::Item;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using ombric_part::part::Rgb;
using state::AppState;
using state::DocId;

// Puts one design tab into an application state without a window, so a test can send actions and
// read what they left behind. Control goes from the constructor through start(), which begins a
// rebuild, to settle(), which polls until the design is built; actions then go through run().
// Outcomes are read from three places: last_notice() for notices, flash() for the prompt line, and
// steps() for the depth of the undo stack.
struct Desk {
  // Shared with the design's services, so a test can still hold a build at a named feature after
  // the desk is made.
  std::shared_ptr<tarnel_fe::testing::DesignScript> script = std::make_shared<tarnel_fe::testing::DesignScript>();
  AppState s;
  DocId id;

  explicit Desk(Part part) {
    // The handlers are installed before the tab and design exist, so they are in place for the
    // first action a test runs.
    design::install(s.seams);
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(document::Document::new_(
        "Box", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    // The tab must exist first: its id is the key under which the design is stored and later found
    // by engine().
    id = s.tabs.back().id;
    // Building the part may leave undo steps of its own. Clearing them lets steps() count from 0,
    // so a test can expect exactly 1 after its first change.
    part.undo.clear();
    s.designs[id] = std::make_shared<engine::design::DesignDoc>(
        engine::design::DesignDoc::unstarted(std::move(part), tarnel_fe::testing::design_services(script)));
  }
  // The display unit follows the front design's units process-wide: a later test starts from millimetres.
  ~Desk() { design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
  void start() { s.designs[id]->rebuild(); }
  engine::design::DesignDoc& engine() { return *s.designs.at(id); }
  const Part& part() { return engine().part(); }
  document::Document& tab() { return s.tabs[0]; }
  // Polls on the calling thread, since a finished build is taken in by poll_designs. Both
  // conditions must hold in the same pass. After 20 seconds it gives up and returns false, so a
  // build that hangs fails the test's ASSERT and does not block the run. The steady clock keeps
  // the limit independent of changes to the system time.
  bool settle() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      design::poll_designs(s);
      if (design::settled(engine()) && design::fully_built(engine())) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // With no notices yet this gives an empty string; calling back() on an empty list would be
  // undefined.
  std::string last_notice() const { return s.notices.empty() ? std::string() : s.notices.back().text; }
  std::string flash() const { return s.flash_prompt.value_or(""); }
  std::size_t steps() { return engine().part().undo.size(); }
  void run(ac::Action a) { s.run(std::move(a)); }
};

// Parameters are set in list order, so a formula such as "w * 2" must come after w. A rejected one
// is reported by name without stopping the helper. Datums are named D1, D2 and so on, which are
// the names a test passes to the script to hold a build.
Part with_params(std::initializer_list<std::pair<const char*, const char*>> params, int datums = 0) {
  Part part = Part::new_();
  for (const auto& [name, text] : params) EXPECT_TRUE(part.set_param(name, text)) << name;
  for (int k = 0; k < datums; ++k) part.add("D" + std::to_string(k + 1), FeatureKind(FeatureKind::Datum{}));
  return part;
}

Item param_item(std::string name) { return Item{Item::Parameter{std::move(name)}}; }

TEST(DesignParams, AddingSettingAndKeying) {
  Desk d(with_params({}));
  d.start();
  ASSERT_TRUE(d.settle());
  d.tab().selection = {param_item("x")};
  d.run(ac::NewParam{true});
  EXPECT_TRUE(d.s.design_editors.new_param);
  EXPECT_TRUE(d.tab().selection.empty());  // the part view empties the selection

  // The bare number takes the design's unit, so 20 becomes 20 mm. The notice has a no-break space
  // between number and unit, which the expected text must match.
  d.run(ac::AddPartParam{"w", "20"});
  EXPECT_EQ(d.last_notice(), "Added parameter w = 20\u00a0mm");
  EXPECT_FALSE(d.s.design_editors.new_param);
  // The new parameter replaces the emptied selection, and adding it is one undo step.
  EXPECT_EQ(d.tab().selection, std::vector<Item>{param_item("w")});
  EXPECT_EQ(d.steps(), 1u);

  // The value editor opens only on a parameter; a bad name leaves it where it was.
  d.run(ac::EditParam{"w"});
  EXPECT_EQ(d.s.design_editors.editing_param, "w");
  d.run(ac::EditParam{"nope"});
  EXPECT_EQ(d.s.design_editors.editing_param, "w");
  // The text it has: the editor closes, no step.
  d.run(ac::SetPartParam{"w", "20 mm"});
  EXPECT_FALSE(d.s.design_editors.editing_param);
  // The value was typed as "20" and is now given as "20 mm". The two count as the same, so the
  // undo depth stays at 1.
  EXPECT_EQ(d.steps(), 1u);

  d.run(ac::SetPartParam{"w", "30"});
  EXPECT_EQ(d.steps(), 2u);
  // A value change also leaves a timing record, and its text must be the same as the notice shown.
  ASSERT_TRUE(d.s.design_records.timing);
  EXPECT_EQ(d.s.design_records.timing->text, d.last_notice());
  EXPECT_TRUE(d.last_notice().starts_with("w ")) << d.last_notice();

  d.run(ac::SetParamKey{"w", true});
  EXPECT_EQ(d.last_notice(), "w is a key parameter");
  const std::size_t keyed = d.steps();
  // Setting a flag that is already set must not add an undo step.
  d.run(ac::SetParamKey{"w", true});
  EXPECT_EQ(d.steps(), keyed);
  EXPECT_EQ(design::key_label("w", false), "w is no longer a key parameter");
}

TEST(DesignParams, AConfigurationTakesTheValueAndNamesTheStep) {
  Desk d(with_params({{"w", "20 mm"}}));
  d.start();
  ASSERT_TRUE(d.settle());
  // Adding a configuration also makes it the active one, which is why the next value lands in it.
  d.run(ac::AddConfig{"Large"});
  d.run(ac::SetPartParam{"w", "30"});
  EXPECT_TRUE(d.last_notice().starts_with("Large: ")) << d.last_notice();
  // The base value is untouched: w stays 20 mm in the shared parameters, while Large holds its own
  // 30 mm.
  EXPECT_EQ(d.part().state.params->at("w"), "20 mm");
  EXPECT_EQ(d.part().state.configs->at("Large").at("w"), "30 mm");
}

TEST(DesignParams, DeletingUsedAndUnusedParameters) {
  Desk d(with_params({{"w", "20 mm"}, {"h", "w * 2"}, {"a", "1"}, {"b", "2"}}));
  d.start();
  ASSERT_TRUE(d.settle());
  // h is "w * 2", so w is in use. The refusal goes to the prompt line and leaves the undo stack
  // empty.
  d.run(ac::DeletePartParam{"w"});
  EXPECT_EQ(d.flash(), "w \u00b7 In use \u00b7 delete what uses it first");
  EXPECT_EQ(d.steps(), 0u);
  // Its own formula naming others does not count.
  d.tab().selection = {param_item("a"), param_item("h"), param_item("b")};
  // The open editor is on a, not on h, yet deleting h closes it too.
  d.s.design_editors.editing_param = "a";
  d.run(ac::DeletePartParam{"h"});
  EXPECT_EQ(d.last_notice(), "Deleted h");
  // The deleted parameter drops out of the selection; the others stay in their order.
  EXPECT_EQ(d.tab().selection, (std::vector<Item>{param_item("a"), param_item("b")}));
  EXPECT_FALSE(d.s.design_editors.editing_param);

  d.run(ac::DeleteUnusedParams{});
  // With h gone nothing uses w any more, so w, a and b all go. The three deletions share one undo
  // step, which brings the depth from 1 to 2.
  EXPECT_EQ(d.last_notice(), "Deleted 3 unused parameters");
  EXPECT_EQ(d.steps(), 2u);
  EXPECT_TRUE(d.part().state.params->empty());
  EXPECT_TRUE(d.tab().selection.empty());
  d.run(ac::DeleteUnusedParams{});
  EXPECT_EQ(d.flash(), "Every parameter is in use \u00b7 nothing to delete");
  EXPECT_EQ(d.steps(), 2u);
}

TEST(DesignParams, TheListToggleAndRefusals) {
  Desk d(with_params({{"w", "20 mm"}}));
  d.start();
  ASSERT_TRUE(d.settle());
  // The part has no features, so this reference names no built face. Having a face pick in the
  // selection is enough to keep the list shut.
  const ombric_part::feature::FaceRef face{1, 2, std::nullopt};
  d.tab().selection = {Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{face}}}}};
  d.run(ac::ToggleParams{});
  EXPECT_EQ(d.flash(), "= shows the parameters with nothing picked \u00b7 esc lets go of the pick");
  EXPECT_FALSE(d.s.design_editors.params_shown);
  EXPECT_EQ(d.s.refusals, 0u);  // a note, not a refusal
  // A selected parameter, unlike a picked face, does not stop the list from opening.
  d.tab().selection = {param_item("w")};
  d.run(ac::ToggleParams{});
  EXPECT_TRUE(d.s.design_editors.params_shown);
  // Sketching without a session: the field takes names, and a new parameter waits for the sketch.
  d.tab().mode = document::Mode::Sketch;
  d.tab().new_sketch_name = "Sketch 2";
  d.run(ac::ToggleParams{});
  EXPECT_EQ(d.flash(), "Type a parameter's name into the field");
  d.run(ac::NewParam{true});
  EXPECT_EQ(d.flash(), "Finish Sketch 2 first");
  EXPECT_FALSE(d.s.design_editors.new_param);
  // Opening the value editor is held back during a sketch as well, even though w exists.
  d.run(ac::EditParam{"w"});
  EXPECT_FALSE(d.s.design_editors.editing_param);
}

TEST(DesignParams, ScrubbingRebuildsTheNewestCopyAndPutsBack) {
  Part part = with_params({{"w", "20 mm"}}, 1);
  Desk d(std::move(part));
  // The hold has to be placed before start(), or the build could pass D1 before the gate is there.
  auto gate = d.script->hold("D1");
  d.start();
  // Once the build is waiting at D1, later rebuilds can only queue, which makes the checks below
  // independent of timing.
  ASSERT_TRUE(gate->await_reached(1));
  const auto before = d.part().state;
  const auto revision = d.part().revision;
  // Ten scrubs ask for 21 to 30. They do not pile up: the single queued entry ends up with the
  // newest value, 30 mm.
  for (int k = 1; k <= 10; ++k) d.run(ac::ScrubPartParam{"w", 20.0 + k});
  ASSERT_TRUE(d.engine().queued);
  EXPECT_TRUE(d.engine().scrubbing);
  // This refers into the queued entry, so it is good only until another scrub replaces or drops
  // it. The check after the NaN scrub therefore reads the queue afresh.
  const Part& held = std::get<2>(*d.engine().queued);
  EXPECT_EQ(held.state.params->at("w"), "30 mm");
  // Scrubbing changes a copy, so the document's state, revision and undo stack must all be as they
  // were before.
  EXPECT_EQ(d.part().state, before);
  EXPECT_EQ(d.part().revision, revision);
  EXPECT_EQ(d.steps(), 0u);
  // A value that is not a number is ignored.
  d.run(ac::ScrubPartParam{"w", std::numeric_limits<double>::quiet_NaN()});
  EXPECT_EQ(std::get<2>(*d.engine().queued).state.params->at("w"), "30 mm");

  // A scrub without a value ends the drag: the queued copy is dropped, and the notice gives the
  // value the document kept all along.
  d.run(ac::ScrubPartParam{"w", std::nullopt});
  EXPECT_FALSE(d.engine().queued);
  EXPECT_FALSE(d.engine().scrubbing);
  EXPECT_EQ(d.last_notice(), "Put back \u00b7 w stays 20\u00a0mm");
  // The first build is still waiting at D1, so without this release settle() would run to its time
  // limit.
  gate->release();
  ASSERT_TRUE(d.settle());
  EXPECT_EQ(d.part().state, before);
}

TEST(DesignConfigs, AddingRenamingActivatingAndTheTable) {
  Desk d(with_params({{"w", "20 mm"}}));
  d.start();
  ASSERT_TRUE(d.settle());
  d.tab().selection = {param_item("w")};
  d.run(ac::NewConfig{true});
  EXPECT_TRUE(d.s.design_editors.new_config);
  EXPECT_TRUE(d.tab().selection.empty());
  // Spaces around the name are trimmed before it is stored and shown.
  d.run(ac::AddConfig{" Large "});
  EXPECT_EQ(d.last_notice(), "Added configuration Large");
  EXPECT_EQ(d.part().state.active_config, "Large");
  EXPECT_FALSE(d.s.design_editors.new_config);
  EXPECT_EQ(d.steps(), 1u);
  // Adding and activating were one step, so a single undo takes back both the configuration and
  // its being active.
  d.run(ac::Undo{});
  EXPECT_FALSE(d.part().state.configs->contains("Large"));
  EXPECT_FALSE(d.part().state.active_config);
  d.run(ac::Redo{});
  ASSERT_EQ(d.part().state.active_config, "Large");

  // Default is what the window calls having no configuration active, so the name is taken even
  // though nobody added it.
  for (const char* taken : {"Default", "Large"}) {
    d.run(ac::AddConfig{taken});
    EXPECT_EQ(d.flash(), std::string(taken) + " is a configuration already \u00b7 pick another name");
  }
  d.run(ac::EditConfigName{"Large"});
  EXPECT_EQ(d.s.design_editors.renaming_config, "Large");
  const std::size_t steps = d.steps();
  // After trimming this is the name it already has, so the editor closes without an undo step.
  d.run(ac::RenameConfig{"Large", " Large"});
  EXPECT_FALSE(d.s.design_editors.renaming_config);
  EXPECT_EQ(d.steps(), steps);
  d.run(ac::RenameConfig{"Large", "Default"});
  EXPECT_EQ(d.flash(), "Default is a configuration already \u00b7 pick another name");
  d.run(ac::RenameConfig{"Large", "Big"});
  EXPECT_EQ(d.last_notice(), "Renamed configuration Large \u2192 Big");

  d.run(ac::ActivateConfig{std::nullopt});
  EXPECT_EQ(d.last_notice(), "Configuration \u00b7 Default");
  const std::size_t active_steps = d.steps();
  // Default is already active after the line above, so choosing it again makes no step.
  d.run(ac::ActivateConfig{std::nullopt});
  EXPECT_EQ(d.steps(), active_steps);

  // The table: unchanged makes no step; empty is refused and stays open; quoted cells come back.
  d.run(ac::OpenDesignTable{});
  ASSERT_TRUE(d.s.open_design_table);
  // Copied out because applying the table closes it and empties the optional that holds the text.
  const std::string table = *d.s.open_design_table;
  d.run(ac::ApplyDesignTable{table});
  EXPECT_FALSE(d.s.open_design_table);
  EXPECT_EQ(d.steps(), active_steps);
  d.run(ac::OpenDesignTable{});
  d.run(ac::ApplyDesignTable{""});
  EXPECT_TRUE(d.s.open_design_table);
  EXPECT_EQ(d.steps(), active_steps);
  // The formula has a comma inside max(1, 2). Without the quotes the cell would be split in two
  // there.
  const std::string quoted = "Configuration,w\nBig,\"max(1, 2) * 1 mm\"\n";
  d.run(ac::ApplyDesignTable{quoted});
  EXPECT_EQ(d.last_notice(), "Design table");
  // The quotes belong to the table text only: the stored formula has none, and writing the table
  // out puts them back.
  EXPECT_EQ(d.part().state.configs->at("Big").at("w"), "max(1, 2) * 1 mm");
  EXPECT_NE(d.part().design_table().find("\"max(1, 2) * 1 mm\""), std::string::npos) << d.part().design_table();
}

TEST(DesignSettings, PartNamesMaterialsAndMakes) {
  Desk d(with_params({}, 2));
  d.start();
  ASSERT_TRUE(d.settle());
  const auto parts = d.part().parts();
  ASSERT_GE(parts.size(), 2u);
  const auto first = parts[0].key, second = parts[1].key;
  d.run(ac::SetPart{second, ac::PartSet{ac::PartSet::Rename{"Base"}}});
  // Differs from the other part's new name only in case, which still counts as taken.
  d.run(ac::SetPart{first, ac::PartSet{ac::PartSet::Rename{"base"}}});
  EXPECT_EQ(d.last_notice(), "base is taken by another part \u00b7 pick another name");
  EXPECT_EQ(d.s.refusals, 0u);  // a notice, not a refusal
  // The default name is kept here to check that a blank rename returns to exactly this name.
  const std::string name = d.part().part_name(first);
  d.run(ac::SetPart{first, ac::PartSet{ac::PartSet::Rename{"Lid"}}});
  EXPECT_EQ(d.last_notice(), "Renamed " + name + " to Lid");
  d.run(ac::SetPart{first, ac::PartSet{ac::PartSet::Rename{"   "}}});
  EXPECT_EQ(d.last_notice(), "Renamed Lid to its default name");
  EXPECT_EQ(d.part().part_name(first), name);

  const std::size_t steps = d.steps();
  const auto pla = tarnel_fe::state::analysis::material("PLA", fk::LengthUnit::Millimeter, 1.24);
  d.run(ac::SetPart{first, ac::PartSet{ac::PartSet::Material{pla}}});
  // The material and the colour that comes with it are set together in one undo step.
  EXPECT_EQ(d.steps(), steps + 1);
  EXPECT_EQ(d.part().body_color(first), (Rgb{236, 230, 211}));
  EXPECT_EQ(d.last_notice(), "Material \u00b7 " + name + " \u00b7 PLA");
  // Oak has a density but no entry in the appearance table, so the part keeps the colour PLA gave
  // it.
  d.run(ac::SetPart{first, ac::PartSet{ac::PartSet::Material{ombric_part::parts::Material{"Oak", 0.7}}}});
  EXPECT_EQ(d.part().body_color(first), (Rgb{236, 230, 211}));  // no table colour: unchanged

  const auto words = design::part_set_words(d.part(), first, ac::PartSet{ac::PartSet::Make{ombric_part::parts::Make::Machine}});
  EXPECT_EQ(words.first, "Make \u00b7 " + name + " \u00b7 Machine");
  EXPECT_EQ(words.second, words.first);
}

TEST(DesignSettings, NamesFoldOnlyAsciiLetters) {
  Desk d(with_params({}, 2));
  d.start();
  ASSERT_TRUE(d.settle());
  const auto parts = d.part().parts();
  ASSERT_GE(parts.size(), 2u);
  d.run(ac::SetPart{parts[1].key, ac::PartSet{ac::PartSet::Rename{"Épée"}}});
  // Case is folded for p and e but not for accented letters. "éPÉE" differs from "Épée" in its
  // first letter and "ÉPÉE" in its third, so both are free. Surrounding spaces are trimmed, so "
  // Épée " is taken, and a mere prefix such as "Épé" is free.
  const struct {
    const char* name;
    bool taken;
  } rows[] = {{"Épée", true}, {"éPÉE", false}, {"ÉPÉE", false}, {" Épée ", true}, {"Épé", false}};
  for (const auto& r : rows) {
    // The result is the reason a name is refused, so an empty optional means the name is free.
    const auto why = design::name_free(d.part(), parts[0].key, ac::PartSet{ac::PartSet::Rename{r.name}});
    EXPECT_EQ(why.has_value(), r.taken) << r.name;
  }
  // Its own name in another case is not a clash.
  EXPECT_FALSE(design::name_free(d.part(), parts[1].key, ac::PartSet{ac::PartSet::Rename{"épée"}}));
}

TEST(DesignSettings, UnitsAndColours) {
  Desk one(with_params({}, 1));
  one.start();
  ASSERT_TRUE(one.settle());
  one.s.labs = true;
  // The one datum already counts as a feature, so the change is refused and the message gives the
  // count.
  one.run(ac::SetUnits{fk::LengthUnit::Inch});
  EXPECT_EQ(one.flash(),
            "Units are chosen before a design's first feature \u00b7 this one has 1, whose sizes would change with them");

  Desk empty(Part::new_());
  empty.start();
  ASSERT_TRUE(empty.settle());
  empty.s.labs = true;
  design::follow_units(empty.s);
  // Read before the change, because switching units rescales the camera.
  const float height = empty.tab().camera.height;
  empty.run(ac::SetUnits{static_cast<fk::LengthUnit>(7)});  // not a unit: nothing changes
  EXPECT_EQ(empty.steps(), 0u);
  EXPECT_EQ(empty.s.refusals, 0u);
  empty.run(ac::SetUnits{fk::LengthUnit::Inch});
  EXPECT_EQ(empty.last_notice(), "Units mm \u2192 in");
  EXPECT_EQ(empty.part().state.meta.units, ombric_part::feature::LengthUnit::Inch);
  // The same extent is now measured in inches: a view 254 mm high becomes 10 in high, so the
  // picture keeps its scale.
  EXPECT_NEAR(empty.tab().camera.height, height / 25.4f, 1e-3f);

  // Feature colours: a step with the navigator name; the same colour again makes none.
  one.run(ac::SetFeatureColour{one.part().state.features[0].id, ac::Rgba{10, 20, 30, 255}});
  EXPECT_EQ(one.last_notice(), "Colour \u00b7 " + one.part().row_name(one.part().state.features[0].id));
  const std::size_t steps = one.steps();
  one.run(ac::SetFeatureColour{one.part().state.features[0].id, ac::Rgba{10, 20, 30, 255}});
  EXPECT_EQ(one.steps(), steps);
  // No feature has this id, so the request is dropped without a step.
  one.run(ac::SetFeatureColour{999, ac::Rgba{1, 2, 3, 255}});
  EXPECT_EQ(one.steps(), steps);

  // Appearance: the item alone is picked, the card opens and a standing note shows.
  const Item body{Item::Body{one.part().parts()[0].key}};
  one.run(ac::Appearance{body});
  EXPECT_EQ(one.tab().selection, std::vector<Item>{body});
  EXPECT_TRUE(one.s.ui.card_open);
  EXPECT_EQ(one.flash(), "Appearance \u00b7 its colours are in its card");
  // No time is set for the note, so it is not one that runs out by itself.
  EXPECT_FALSE(one.s.ui.flash_time);
}

TEST(DesignSettings, FaceColoursOfABuiltPart) {
  auto starter = engine::starter("Enclosure");
  ASSERT_TRUE(starter);
  AppState s;
  design::install(s.seams);
  auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
  s.tabs.push_back(document::Document::new_(
      "Enclosure", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
  const DocId id = s.tabs.back().id;
  starter->undo.clear();
  // No scripted services are passed here, unlike in Desk, because the test needs a part with real
  // faces to colour.
  s.designs[id] = std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(std::move(*starter)));
  auto& e = *s.designs[id];
  e.rebuild();
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  // The loop can end by finishing or by running out of time, so the condition is checked again
  // after it.
  while (!(design::settled(e) && design::fully_built(e)) && std::chrono::steady_clock::now() < deadline) {
    design::poll_designs(s);
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  ASSERT_TRUE(design::settled(e) && design::fully_built(e));
  // The first face the first solid feature names.
  std::optional<ombric_part::feature::FaceRef> face;
  for (const auto& f : e.part().state.features) {
    // Face tags are not known in advance, so the first 64 of each feature are tried. A tag counts
    // when the pick has a label and the built part holds it; the inner condition stops at the
    // first match.
    for (std::uint64_t tag = 0; tag < 64 && !face; ++tag) {
      const ombric_part::feature::FaceRef ref{f.id, tag, std::nullopt};
      const ombric_core::selection::Pick pick{ombric_core::selection::Pick::Face{ref}};
      if (design::pick_label(s, Item{Item::Pick{pick}}) && pick.holds(e.part())) face = ref;
    }
    if (face) break;
  }
  ASSERT_TRUE(face);
  const auto steps = [&] { return e.part().undo.size(); };
  const auto last = [&] { return s.notices.empty() ? std::string() : s.notices.back().text; };
  s.run(ac::SetFaceColour{*face, ac::Rgba{200, 0, 0, 255}});
  ASSERT_EQ(steps(), 1u) << last();
  EXPECT_TRUE(last().starts_with("Colour \u00b7 ")) << last();
  // Colours are stored under the feature and tag of the face, and the alpha given in the action is
  // not part of the stored value.
  EXPECT_EQ(e.part().state.face_colours.at({face->feature, face->tag}), (Rgb{200, 0, 0}));
  // The same colour again, or clearing a face without one, takes no step.
  s.run(ac::SetFaceColour{*face, ac::Rgba{200, 0, 0, 255}});
  EXPECT_EQ(steps(), 1u);
  // An empty colour clears the face. That is a change the first time, making step 2, and no change
  // when repeated.
  s.run(ac::SetFaceColour{*face, std::nullopt});
  EXPECT_EQ(steps(), 2u);
  s.run(ac::SetFaceColour{*face, std::nullopt});
  EXPECT_EQ(steps(), 2u);
}

TEST(DesignSettings, TheMaterialTable) {
  const auto rows = tarnel_fe::state::analysis::materials();
  ASSERT_EQ(rows.size(), 13u);
  EXPECT_EQ(rows.front().name, "PLA");
  EXPECT_EQ(rows.back().name, "Copper");
  EXPECT_EQ(tarnel_fe::state::analysis::material_appearance("Brass"), (Rgb{200, 160, 72}));
  // Names are matched exactly: a different case or a trailing space finds no colour.
  EXPECT_FALSE(tarnel_fe::state::analysis::material_appearance("brass"));
  EXPECT_FALSE(tarnel_fe::state::analysis::material_appearance("Steel "));
  // Grams per cubic design unit: 1.24 g/cm³ is 0.00124 g/mm³ and 1.24 × 16.387064 g/in³.
  EXPECT_DOUBLE_EQ(tarnel_fe::state::analysis::material("PLA", fk::LengthUnit::Millimeter, 1.24).density, 0.00124);
  EXPECT_DOUBLE_EQ(tarnel_fe::state::analysis::material("PLA", fk::LengthUnit::Centimeter, 1.24).density, 1.24);
  // An inch is 2.54 cm, and 2.54 cubed is 16.387064, so PLA comes to about 20.32 g per cubic inch.
  EXPECT_NEAR(tarnel_fe::state::analysis::material("PLA", fk::LengthUnit::Inch, 1.24).density, 1.24 * 16.387064, 1e-12);
}

}  // namespace shell_settings_test
