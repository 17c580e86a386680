// The command flow: arming commands from verbs and keys, the Sketch verb, tool bars and their re-press
// cycles, schema-driven commands, picks fed into the armed command through the selection, and setting a
// command aside and reopening it, on the feature command engine over scripted cubes, or over the kernel's filleted
// box where a command needs real faces; Mate and the 3D sketch mode, which sit above the flow, are stood in for by
// recorders.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "ombric_core/form.hpp"
#include "ombric_core/schema_form.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/design_script.hpp"
#include "support/settle.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/generic.hpp"
#include "tarnel_fe/state/readout.hpp"

namespace shell_command_test {

namespace state = tarnel_fe::state;
namespace command = tarnel_fe::state::command;
namespace design = tarnel_fe::state::design;
namespace document = tarnel_fe::state::document;
namespace engine = tarnel_fe::engine;
namespace ac = tarnel_fe::state::action;
using document::Item;
using ombric_core::selection::item::ItemKind;
using ombric_core::slots::Fill;
using ombric_part::feature::FeatureKind;
using ombric_part::part::Part;
using state::AppState;

// An edge is identified by the two faces it lies between, both on body 0 here: edge_item(1) joins
// faces 1 and 101, edge_item(2) faces 2 and 102. Different tags therefore give different edges,
// and the same tag built twice gives equal items, which the selection comparisons below depend on.
Item edge_item(std::uint64_t tag) {
  ombric_part::feature::EdgeRef e;
  e.faces[0] = {0, tag, std::nullopt};
  e.faces[1] = {0, tag + 100, std::nullopt};
  return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{e}}}};
}
// The first number is the body index and the second the face tag. Several rules are decided by the
// body alone, as when face_item(2, 4) is refused in a design of two bodies.
Item face_item(std::uint64_t body, std::uint64_t tag) {
  return Item{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Face{{body, tag, std::nullopt}}}}};
}
Item standard_plane(ombric_core::form::StandardPlane p) {
  return Item{Item::Plane{ombric_core::selection::item::PlaneItem::Standard{p}}};
}
// The key holds a single pair, so two regions of one sketch differ by `part` alone. A test that
// writes regions into a build result takes their keys from here, so that they match the picks.
Item region_item(std::uint64_t sketch, std::uint64_t part) {
  ombric_part::region::RegionKey key;
  key.pairs = {{part, 0}};
  return Item{Item::Region{sketch, key}};
}

// A slot of edges; `most` bounds it.
ombric_core::slots::Slot edge_slot(std::optional<std::uint8_t> most) {
  ombric_core::slots::Slot slot;
  slot.need.kind.tag = ombric_core::commands::NeedKind::Tag::Pick;
  slot.need.kind.pick = ombric_part::schema::PickType::Edge;
  // nullopt leaves the slot with no upper bound on its picks.
  slot.need.count.max = most;
  return slot;
}

bool is_edge(const Item& item) { return item.kind() == ItemKind::Edge; }

// What the flow asked of the services above it: the Mate command opened with picks, the 3D sketch mode opened.
struct Script {
  // One entry per opening, holding the picks handed over, so a test can check both how often Mate
  // was opened and with what.
  std::vector<std::vector<Item>> mate_opened;
  int sketch3_opened = 0;
};

// The hooks capture the shared pointer by value, so the recorder lives as long as the engine that
// writes to it. A test that needs further hooks copies the installed engine, sets them on the copy
// and puts that into the seams, which keeps these two.
std::shared_ptr<command::Engine> scripted(const std::shared_ptr<Script>& script) {
  auto e = std::make_shared<command::Engine>();
  e->open_mate = [script](AppState&, std::vector<Item> picks) { script->mate_opened.push_back(std::move(picks)); };
  e->sketch3_open = [script](AppState&) { ++script->sketch3_opened; };
  return e;
}

// One application state with a single Part tab and, under that tab's id, the design document
// behind it. Tests drive it with run() and read the outcome from the document, the notices, the
// flash prompt and the undo stack.
struct Window {
  // Member initialisers run before the constructor's body, so both recorders exist by the time the
  // engine and the design services take them.
  std::shared_ptr<tarnel_fe::testing::DesignScript> rebuilds = std::make_shared<tarnel_fe::testing::DesignScript>();
  std::shared_ptr<Script> script = std::make_shared<Script>();
  AppState s;

  // A part tab with a design engine over the part, built unless `build` is false: by the scripted cubes, or by
  // the kernel when `kernel`.
  explicit Window(Part part = Part::new_(), bool build = true, bool kernel = false) {
    // The engine goes in first, so every action a test runs already reaches the recorders.
    command::install(s.seams, scripted(script));
    // The tab's own model builds to nothing and so has no bodies. Tests of rules that read
    // model.parts resize that list by hand, separately from the bodies in the design.
    auto builder = [](const tarnel_fe::model::Model&) { return tarnel_fe::model::Built{}; };
    s.tabs.push_back(document::Document::new_(
        "Part", tarnel_fe::model::Model::new_(tarnel_fe::model::ModelKind::Design, {}, {}, builder)));
    // The id is read back from the stored document because it is the key that ties the design to
    // its tab.
    const auto id = s.tabs.back().id;
    // An unstarted document has no build result until rebuild() is called. With `build` false it
    // stays that way, which is how a test sees a command answer that the design is still
    // rebuilding.
    s.designs[id] = std::make_shared<engine::design::DesignDoc>(engine::design::DesignDoc::unstarted(
        std::move(part), kernel ? engine::design::part_services() : tarnel_fe::testing::design_services(rebuilds)));
    if (build) {
      // rebuild() starts the work and settle() waits for it to land; reading the part's results
      // between the two would be too early.
      s.designs[id]->rebuild();
      settle();
    }
  }
  // The display unit is set through a free function and is not part of `s`, so it would carry over
  // into the next test. Each window puts millimetres back as it goes.
  ~Window() { design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter); }
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  void settle() {
    // Twenty seconds is the limit, not a fixed wait. FAIL records a fatal failure and returns from
    // this function alone, so the calling test body runs on after a timeout.
    if (!tarnel_fe::testing::settle_designs(s, std::chrono::seconds(20))) FAIL() << "the design did not settle";
  }
  document::Document& doc() { return *s.front_doc(); }
  // Valid while a command is armed. Tests assert doc().armed first wherever the arming itself is
  // in question.
  document::Armed& armed() { return *doc().armed; }
  // Takes the first design, which is the window's one design. It must not be called after a test
  // has cleared `designs`.
  Part& part() { return s.designs.begin()->second->doc.part; }
  void run(ac::Action a) { s.run(std::move(a)); }
  // An empty string stands for no notice at all, so a table row can expect silence by comparing
  // with "".
  std::string last_notice() const { return s.notices.empty() ? std::string() : s.notices.back().text; }
};

// A part whose last build holds one body, as the scripted rebuild makes for one feature.
Part one_body_part() {
  // The single feature gets id 1, which later tests use directly as Item::Feature{1}. Clearing the
  // undo list removes the step that adding it left, so the part starts with no history.
  Part part = Part::new_();
  part.add("Base", FeatureKind(FeatureKind::Datum{}));
  part.undo.clear();
  return part;
}

std::vector<std::string> labels_on(const document::Armed& armed) { return command::option_labels(armed); }

// The command must have a tool bar, since its pointer is not checked. Labels are optional and an
// empty one equals no text, so blank slots are passed over. The result refers into the bar's own
// slots, and an unknown label throws, which fails the test at the lookup.
const tarnel_fe::commands::VerbDef& verb_labelled(std::string_view command, std::string_view label) {
  for (const auto& v : command::tool_bar(command)->slots) {
    if (v.label == label) return v;
  }
  throw std::runtime_error("no such verb");
}

// ---- small tables ----

TEST(CommandTables, DefaultDepthIsTwentyMillimetresRoundedInTheUnit) {
  // 20 mm converts exactly to 2 cm and 0.02 m. In inches it would be about 0.787, and the table
  // expects 1.0, so the default is a round number in the unit shown and not a plain conversion.
  struct DepthCase {
    ombric_part::feature::LengthUnit unit;
    double depth;
  } const cases[] = {{ombric_part::feature::LengthUnit::Millimeter, 20.0},
                     {ombric_part::feature::LengthUnit::Centimeter, 2.0},
                     {ombric_part::feature::LengthUnit::Meter, 0.02},
                     {ombric_part::feature::LengthUnit::Inch, 1.0}};
  for (const auto& c : cases) {
    // default_depth is given the unit, but with_depth takes none and goes by the display unit, so
    // that has to be set before either is compared.
    design::set_display_unit(c.unit);
    EXPECT_DOUBLE_EQ(command::default_depth(c.unit), c.depth) << int(c.unit);
    const auto values = command::with_depth("Cut", {});
    ASSERT_EQ(values.size(), 1u);
    EXPECT_EQ(values[0].first, "Depth");
    EXPECT_DOUBLE_EQ(values[0].second, c.depth);
  }
  // No Window exists in this test to restore the unit in its destructor, so it is put back here.
  design::set_display_unit(ombric_part::feature::LengthUnit::Millimeter);
  // A depth already there stays; other commands get none.
  EXPECT_EQ(command::with_depth("Extrude", {{"Depth", 7.0}}), (std::vector<std::pair<std::string, double>>{{"Depth", 7.0}}));
  EXPECT_TRUE(command::with_depth("Fillet", {}).empty());
}

// The sentence is kept up to its first separator and the rest is replaced by the count: "Nope · a
// · b" becomes "Nope · 2 items not taken". Items of one kind are named by it, singular for one,
// while an edge together with a face are just "items".
TEST(CommandTables, NotTakenCountsTheItemsByKind) {
  const std::vector<Item> edges = {edge_item(1), edge_item(2)};
  EXPECT_EQ(command::not_taken("No profile \u00b7 pick a sketch", edges), "No profile \u00b7 2 edges not taken");
  EXPECT_EQ(command::not_taken("No profile", std::span(edges).first(1)), "No profile \u00b7 1 edge not taken");
  const std::vector<Item> mixed = {edge_item(1), face_item(0, 3)};
  EXPECT_EQ(command::not_taken("Nope \u00b7 a \u00b7 b", mixed), "Nope \u00b7 2 items not taken");
}

TEST(CommandTables, KindsPromptsAndWants) {
  EXPECT_EQ(command::feature_kind("Cut"), 2);
  EXPECT_EQ(command::feature_kind("Axis"), command::feature_kind("Plane"));
  EXPECT_EQ(command::feature_kind("Views"), 14);
  EXPECT_EQ(command::feature_kind("Sweep"), 15);
  EXPECT_EQ(command::sketch_tool_prompt("Slot"), "click the first end's centre");
  EXPECT_EQ(command::sketch_tool_prompt("Stretch entities"),
            "pick points or curves, then click a base point and where it goes");
  EXPECT_EQ(command::sketch_tool_prompt("Lasso"), "click to place it");
  ASSERT_NE(command::Want::of("Mate"), nullptr);
  EXPECT_EQ(command::Want::of("Mate")->count, 2);
  // Loft has no row in the want table, so the lookup gives null and a caller has to check before
  // reading `count`.
  EXPECT_EQ(command::Want::of("Loft"), nullptr);

  // want, rows, bodies, item -> counts
  using W = command::Wants;
  // Each case is asked with 3 rows and 2 bodies, so valid row indices are 0 to 2 and valid bodies
  // 0 and 1. Feature{3} and a face of body 2 are each one past the end and are refused.
  struct WantCase {
    W want;
    Item item;
    bool takes;
  };
  // Both faces carry tag 1 and differ in the body alone. That makes this the counterpart of
  // edge_item(5), whose two faces are both on body 0 and which the same want accepts.
  ombric_part::feature::EdgeRef across;
  across.faces[0] = {0, 1, std::nullopt};
  across.faces[1] = {1, 1, std::nullopt};
  const Item between{Item::Pick{ombric_core::selection::Pick{ombric_core::selection::Pick::Edge{across}}}};
  const WantCase cases[] = {
      {W::Face, face_item(1, 4), true},
      {W::Face, face_item(2, 4), false},  // body 2 of 2
      {W::Face, edge_item(1), false},
      {W::FaceOrPlane, standard_plane(ombric_core::form::StandardPlane::Top), true},
      {W::FaceOrFeature, Item{Item::Feature{2}}, true},
      {W::FaceOrFeature, Item{Item::Feature{3}}, false},  // 3 rows
      {W::FaceOrBody, Item{Item::Body{{1, 0}}}, true},
      {W::FaceEdgeOrBody, edge_item(5), true},
      {W::FaceEdgeOrBody, between, false},  // an edge between two bodies names neither
      {W::FeatureOrBody, face_item(0, 1), false},
      {W::Nothing, face_item(0, 1), false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(command::Want::takes(c.want, 3, 2, c.item), c.takes) << int(c.want);
  }
}

// ---- arming ----

TEST(CommandArm, ExtrudeOnAnEmptyDesignMakesANewPartTwentyDeep) {
  // With no body in the design there is nothing to add to, so the result option that comes on is
  // "New part". With a body it is "Add", as the next test shows.
  Window w;
  w.run(ac::PressVerb{2});  // the Part bar's E
  ASSERT_TRUE(w.doc().armed);
  EXPECT_EQ(w.armed().command, "Extrude");
  EXPECT_EQ(labels_on(w.armed()), std::vector<std::string>{"New part"});
  EXPECT_TRUE(document::Armed::on(w.armed(), "New part"));
  EXPECT_EQ(w.armed().values, (std::vector<std::pair<std::string, double>>{{"Depth", 20.0}}));
  EXPECT_EQ(w.armed().name, "Extrude 1");

  // Arming the new Extrude again changes nothing.
  w.armed().values[0].second = 35;
  // The depth of 35 set by hand is the marker. Arming afresh would bring back 20, and setting the
  // old command aside would post a notice, so the kept value and the empty notice list together
  // show that the record was left alone.
  w.run(ac::Arm{"Extrude"});
  EXPECT_DOUBLE_EQ(w.armed().values[0].second, 35);
  EXPECT_TRUE(w.s.notices.empty());
}

// Cut is not a command of its own while there is a design: it arms Extrude with "Remove" on, and
// the verb survives in the name "Cut 1". Code that looks for a cut must therefore go by the option
// and not by the command.
TEST(CommandArm, WithABodyAddIsOnAndCutRemoves) {
  Window w(one_body_part());
  w.run(ac::Arm{"Extrude"});
  EXPECT_EQ(labels_on(w.armed()), std::vector<std::string>{"Add"});
  // The first extrude is dropped by hand, so that arming Cut starts from nothing and does not meet
  // an Extrude that is already armed.
  w.doc().armed.reset();
  w.run(ac::Arm{"Cut"});
  EXPECT_EQ(w.armed().command, "Extrude");
  EXPECT_EQ(labels_on(w.armed()), std::vector<std::string>{"Remove"});
  EXPECT_EQ(w.armed().name, "Cut 1");
  // Without a design, Cut keeps its name and adds.
  w.s.designs.clear();
  w.doc().armed.reset();
  w.run(ac::Arm{"Cut"});
  EXPECT_EQ(w.armed().command, "Cut");
}

// Arming with a selection sorts it: items the command takes stay selected and fill its slots, and
// the others leave the selection. The reason goes into a notice, though rows and an empty sketch
// refused by Fillet go without a word.
TEST(CommandArm, RefusedPreselectedItemsLeaveTheSelection) {
  Part part = one_body_part();
  // This sketch has no geometry and so no closed region, which is why picking it whole gives
  // Extrude nothing to use.
  const std::uint64_t empty = part.add("Sketch 1", FeatureKind(FeatureKind::Sketch{}));
  part.undo.clear();
  // The kept item goes first in the selection and the refused ones after it. `notice` is the full
  // text expected, its count covering the refused items.
  struct RefusedCase {
    const char* command;
    Item kept;
    std::vector<Item> refused;
    std::string notice;  // empty: silent
  };
  const RefusedCase cases[] = {
      {"Fillet", edge_item(1), {Item{Item::Body{{0, 0}}}}, "Fillet needs edges or faces \u00b7 1 body not taken"},
      {"Fillet", edge_item(1), {Item{Item::Feature{1}}, Item{Item::Sketch{empty}}}, ""},
      {"Extrude", region_item(empty, 1), {Item{Item::Sketch{empty}}},
       "The sketch has no closed region \u00b7 1 sketch not taken"},
  };
  for (const auto& c : cases) {
    // Every case gets a window over its own copy of the part, so notices and selection from one
    // row cannot reach the next.
    Window w(part);
    w.doc().selection = {c.kept};
    w.doc().selection.insert(w.doc().selection.end(), c.refused.begin(), c.refused.end());
    w.run(ac::Arm{c.command});
    ASSERT_TRUE(w.doc().armed) << c.command << " " << c.notice;
    EXPECT_EQ(w.doc().selection, std::vector<Item>{c.kept}) << c.notice;
    // `preselected` counts what survived the sorting and not what was selected. The second Fillet
    // case starts with three items and still ends at 1.
    EXPECT_EQ(w.armed().preselected, 1u) << c.notice;
    EXPECT_TRUE(w.armed().inputs->notes.empty()) << c.notice;
    EXPECT_EQ(w.last_notice(), c.notice) << c.command;
  }
}

TEST(CommandArm, SketchGoesStraightToAPlaneOrWaitsForOne) {
  {
    Window w;
    // A plane that is already selected answers the question Sketch would ask, so the verb enters
    // the mode at once, arms nothing and uses up the selection.
    w.doc().selection = {standard_plane(ombric_core::form::StandardPlane::Front)};
    w.run(ac::PressVerb{1});  // S
    EXPECT_EQ(w.doc().mode, document::Mode::Sketch);
    EXPECT_FALSE(w.doc().armed);
    EXPECT_TRUE(w.doc().selection.empty());
    EXPECT_EQ(w.doc().sketch_plane, document::SketchPlane::of(w.doc().model, standard_plane(ombric_core::form::StandardPlane::Front)));
    EXPECT_EQ(w.doc().sketch_count, 1u);
  }
  // With nothing selected the first press arms Sketch and waits for a plane. The second press
  // stops waiting and goes ahead on the Top plane.
  Window w(one_body_part());
  w.run(ac::PressVerb{1});
  ASSERT_TRUE(w.doc().armed);
  EXPECT_EQ(w.armed().command, "Sketch");
  EXPECT_TRUE(command::picking_plane(w.s));
  // While Sketch waits, takes_picks is false although a plane is accepted. The two questions are
  // separate, and a caller that wants to know about one item has to ask takes_reference.
  EXPECT_FALSE(command::takes_picks(w.s));
  EXPECT_TRUE(command::takes_reference(w.s, standard_plane(ombric_core::form::StandardPlane::Top)));
  EXPECT_FALSE(command::takes_reference(w.s, face_item(0, 1)));
  w.run(ac::PressVerb{1});
  EXPECT_EQ(w.doc().mode, document::Mode::Sketch);
  EXPECT_EQ(w.doc().sketch_plane.name, "Top plane");
  EXPECT_EQ(w.doc().sketch_count, 1u);  // no sketch in the design yet
  // In Sketch mode the same tool pressed again is put down.
  document::Armed line;
  // The tool is armed by hand, so what follows checks just the press of a verb that is already
  // armed.
  line.command = "Line";
  w.doc().armed = line;
  command::start_verb(w.s, "Line");
  EXPECT_FALSE(w.doc().armed);
}

TEST(CommandArm, MateInAssemblyModeKeepsTheFirstTwoPartPicks) {
  Window w;
  // The model's kind and the document's mode are both set, since the window opens as a Part tab.
  w.doc().model.kind = tarnel_fe::model::ModelKind::Assembly;
  w.doc().mode = document::Mode::Assembly;
  std::vector<Item> picks;
  // Five picks are three more than Mate's count of 2 in the want table. The first two in selection
  // order are kept, and the same two are handed to the hook that opens Mate.
  for (std::uint64_t i = 1; i <= 5; ++i) {
    picks.push_back(Item{Item::OccurrencePick{{i}, {}}});
  }
  w.doc().selection = picks;
  command::start_verb(w.s, "Mate");
  const std::vector<Item> two(picks.begin(), picks.begin() + 2);
  EXPECT_EQ(w.doc().selection, two);
  ASSERT_EQ(w.script->mate_opened.size(), 1u);
  EXPECT_EQ(w.script->mate_opened[0], two);
}

TEST(CommandArm, AnUnavailableVerbSaysWhyAndArmsNothing) {
  Window w;
  // The hook returns a reason when the verb cannot be used and nullopt when it can. The flow puts
  // the verb's label in front of the reason and flashes it, without arming.
  w.s.seams.bar.verb_unavailable = [](const AppState&,
                                      const tarnel_fe::commands::VerbDef& v) -> std::optional<std::string> {
    if (v.label == "Extrude") return "the picks hold no profile";
    return std::nullopt;
  };
  w.run(ac::PressVerb{2});
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.s.flash_prompt, "Extrude \u00b7 the picks hold no profile");
  // Outside Part mode a verb on an item asks to finish first.
  w.doc().mode = document::Mode::Sketch;
  // The number in "Sketch 2" comes from this counter; no sketch has to exist in the design for the
  // prompt.
  w.doc().sketch_count = 2;
  w.run(ac::StartOn{"Fillet", edge_item(1)});
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.s.flash_prompt, "Finish Sketch 2 first");
}

// ---- tool bars ----

TEST(CommandToolBar, ExtrudeOptionsAsATable) {
  // Extrude has two independent groups of options. The result, such as Add or Remove, has one
  // member on after every press below. The extent may have none on, which means Blind. Reverse
  // belongs to neither group and stays on beside them.
  Window w(one_body_part());
  w.run(ac::Arm{"Extrude"});
  // Re-pressing E from Blind.
  std::vector<std::vector<std::string>> seen;
  // Four presses go once round the extents: Mid-plane, Through all, Up to…, and back to Blind,
  // which has no label and so shows as an empty list.
  for (int i = 0; i < 4; ++i) {
    w.run(ac::Repress{});
    auto labels = labels_on(w.armed());
    // "Add" is on throughout, because re-pressing moves the extent and leaves the result alone.
    // Taking it out leaves just the extent to compare.
    std::erase(labels, "Add");
    seen.push_back(labels);
  }
  EXPECT_EQ(seen, (std::vector<std::vector<std::string>>{{"Mid-plane"}, {"Through all"}, {"Up to\u2026"}, {}}));

  // The rows run in order on one window, each starting from what the row before left, so moving or
  // adding a row changes what the later ones must expect. The loop above ends at Blind with "Add"
  // on.
  struct PressCase {
    const char* press;
    std::vector<std::string> after;
  } const presses[] = {
      {"Add", {"Add"}},                                  // a result pressed while on stays on
      {"Remove", {"Remove"}},                            // another result replaces it
      {"Through all", {"Remove", "Through all"}},
      {"Through all", {"Remove"}},                       // an extent pressed again: Blind
      {"Through all", {"Through all", "Remove"}},
      {"Up to\u2026", {"Up to\u2026", "Remove"}},        // another extent replaces it
      {"Reverse", {"Up to\u2026", "Reverse", "Remove"}},
  };
  for (const auto& p : presses) {
    command::toggle_option(w.s, verb_labelled("Extrude", p.press));
    auto want = p.after;
    std::vector<std::string> got = labels_on(w.armed());
    // Both lists are sorted because the table fixes which options are on and not the order in
    // which the labels come.
    std::ranges::sort(want);
    std::ranges::sort(got);
    EXPECT_EQ(got, want) << p.press;
  }
  // The name follows Remove.
  EXPECT_EQ(w.armed().name, "Cut 1");
  // With Through all on, one re-press gives Up to….
  command::toggle_option(w.s, verb_labelled("Extrude", "Through all"));
  w.run(ac::Repress{});
  EXPECT_TRUE(document::Armed::on(w.armed(), "Up to\u2026"));
  EXPECT_FALSE(document::Armed::on(w.armed(), "Through all"));
}

TEST(CommandToolBar, BarsDefaultsAndPressesThroughTheShownBar) {
  const auto* hole = command::tool_bar("Hole");
  ASSERT_NE(hole, nullptr);
  const auto six = std::ranges::find_if(hole->slots, [](const auto& v) { return v.slot == 6; });
  // Hole's bar has a slot 6 with neither key nor label. Code that walks the slots has to allow for
  // such blanks.
  ASSERT_NE(six, hole->slots.end());
  EXPECT_FALSE(six->key);
  EXPECT_FALSE(six->label);
  EXPECT_EQ(command::tool_bar("Loft"), nullptr);
  document::Armed loft;
  loft.command = "Loft";
  // Options are stored as numbers and get their labels from the command's bar. Loft has no bar, so
  // even with two options set there is nothing to show.
  loft.options = {1, 2};
  EXPECT_TRUE(command::option_labels(loft).empty());

  Window w;
  w.run(ac::Arm{"Fillet"});
  EXPECT_EQ(labels_on(w.armed()), std::vector<std::string>{"Tangent chain"});
  // F1 on the shown Fillet bar switches it off, again on.
  w.run(ac::PressSlot{1});
  EXPECT_TRUE(labels_on(w.armed()).empty());
  w.run(ac::PressSlot{1});
  EXPECT_EQ(labels_on(w.armed()), std::vector<std::string>{"Tangent chain"});
  // More: the all-tools sheet from a bar key, the palette from a tool bar or in Drawing mode.
  EXPECT_TRUE(ac::holds_alternative<ac::ToggleAllTools>(command::more_action(w.s, false)));
  EXPECT_TRUE(ac::holds_alternative<ac::OpenMore>(command::more_action(w.s, true)));
  w.doc().mode = document::Mode::Drawing;
  EXPECT_TRUE(ac::holds_alternative<ac::OpenMore>(command::more_action(w.s, false)));
}

// A re-press steps the type by one, wraps from 3 to 0 and skips any type that the other choices
// rule out.
TEST(CommandToolBar, HoleRepressMovesToTheNextAcceptedType) {
  // Types 0 simple, 1 clearance, 2 tapped, 3 heat-set insert; inch sizes (standard 1) take no insert.
  struct HoleCase {
    // With standard 1 and type 2, the next type would be 3, the insert. Inch sizes refuse it, so
    // the step goes on to 0.
    std::vector<std::pair<std::string, std::uint64_t>> choices;
    std::uint64_t recorded;
  } const cases[] = {
      {{{"type", 0}}, 1},
      {{{"type", 3}}, 0},                   // wraps round
      {{{"type", 1}}, 2},
      {{{"standard", 1}, {"type", 2}}, 0},  // the next one refused: the one after it
  };
  for (const auto& c : cases) {
    Window w;
    w.run(ac::Arm{"Hole"});
    ASSERT_TRUE(w.doc().armed);
    w.armed().choices = c.choices;
    w.run(ac::Repress{});
    ASSERT_FALSE(w.armed().choices.empty());
    // The change is recorded at the end of the list, so back() is the newest choice. The message
    // on failure prints the type the case started from.
    EXPECT_EQ(w.armed().choices.back(), (std::pair<std::string, std::uint64_t>{"type", c.recorded}))
        << c.choices.back().second;
  }
  // The repeat key is the Part bar's H while a Hole is armed.
  Window w;
  w.run(ac::Arm{"Hole"});
  EXPECT_EQ(command::repress_key(w.s), "H");
  // A refused Choose says why and records nothing.
  w.armed().choices = {{"standard", 1}};
  // The refusal depends on the inch standard already among the choices. The same insert type is
  // valid under the metric standard, as the row that starts from type 3 shows.
  w.run(ac::Choose{"type", 3});
  EXPECT_EQ(w.last_notice(),
            "Hole \u00b7 Heat-set inserts come in metric sizes (M2 to M10) \u00b7 choose ISO metric for an insert");
  EXPECT_EQ(w.armed().choices, (std::vector<std::pair<std::string, std::uint64_t>>{{"standard", 1}}));
}

TEST(CommandToolBar, MoreEntriesOfRepairAndInspect) {
  Window w;
  // An empty repair record is enough here: the list is headed by the repair as soon as the
  // document has one. Labs mode adds a second entry to it.
  w.doc().repairing = std::make_shared<const state::repair::Repairing>();
  auto repair = command::command_more(w.s);
  ASSERT_TRUE(repair);
  EXPECT_EQ(repair->first, "Repair");
  ASSERT_EQ(repair->second.size(), 1u);
  EXPECT_EQ(repair->second[0].first, "Undo the breaking edit \u2318Z");
  w.s.labs = true;
  EXPECT_EQ(command::command_more(w.s)->second.size(), 2u);
  w.doc().repairing.reset();

  // The hook names the overlay that is open. It takes the place of a real Inspect session, and its
  // text comes back as the heading of the list.
  w.s.seams.part.overlay_mode = [](const AppState&) -> std::optional<std::string> { return "Inspect"; };
  auto inspect = command::command_more(w.s);
  ASSERT_TRUE(inspect);
  EXPECT_EQ(inspect->first, "Inspect");
  // Three entries are looked up by name, so others may be added or moved without touching this
  // test.
  for (const char* must : {"Draft analysis", "Check entity", "Twins"}) {
    const auto it = std::ranges::find_if(inspect->second, [&](const auto& e) { return e.first == must; });
    ASSERT_NE(it, inspect->second.end()) << must;
    // An entry can hold an action or just a sentence saying why there is none, so the kind is
    // checked before the two are compared.
    const auto* a = std::get_if<ac::Action>(&it->second);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(*a, ac::Action{ac::Inspect{std::string(must)}});
  }
}

// ---- schema-driven commands ----

TEST(CommandGeneric, DraftWaitsForTheRebuildAnd3DSketchOpensItsMode) {
  // Passing false for `build` leaves the design without a build result. Draft then flashes a
  // prompt and arms nothing.
  Window w(one_body_part(), false);
  w.run(ac::Arm{"Draft"});
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.s.flash_prompt, "Draft \u00b7 the design is still rebuilding \u00b7 try again when it lands");
  w.s.designs.begin()->second->rebuild();
  w.settle();
  // The 3D sketch is asked for like the other schema-driven features but opens a mode through the
  // engine's hook. That is why nothing is armed and the recorder's counter goes up instead.
  w.run(ac::Feature{"sketch3d"});
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.script->sketch3_opened, 1);
  // Outside Part mode: finish first.
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 2;
  w.run(ac::Feature{"draft"});
  EXPECT_EQ(w.s.flash_prompt, "Finish Sketch 2 first");
}

TEST(CommandGeneric, MethodRenamesTheCommandAndTheActiveSlotIsNoChange) {
  // Draft's form holds a real face, so this test uses the kernel's box and not the scripted cubes.
  const command_support::FilletedBox box;
  Window w(box.part, true, true);
  w.doc().selection = {box.top_face()};
  w.run(ac::Arm{"Draft"});
  ASSERT_TRUE(w.doc().armed);
  ASSERT_TRUE(w.armed().generic);
  EXPECT_EQ(w.armed().command, "Draft");
  EXPECT_EQ(w.armed().name, "Draft 1");
  // The selection is what the form holds.
  EXPECT_EQ(w.doc().selection, engine::generic::held(w.part(), *w.armed().generic));
  EXPECT_TRUE(command::takes_picks(w.s));

  w.run(ac::FeatureSlot{1});
  // `opened` keeps the form as it was when the command opened, and comparing it with `generic`
  // tells whether anything was changed. Activating the slot that is already active must leave the
  // two equal.
  EXPECT_EQ(w.armed().generic, w.armed().opened);

  // The other method of the family retitles the command and gives its values.
  w.run(ac::Choose{"method", 1});
  EXPECT_EQ(w.armed().command, "Draft (parting line)");
  EXPECT_EQ(w.armed().name, "Draft (parting line) 1");
  // The armed record carries a title and values of its own, copied from the command the form
  // builds. Changing the form without refreshing them would leave the two telling different
  // things.
  const auto built = engine::generic::command(w.part(), *w.armed().generic);
  ASSERT_TRUE(built);
  EXPECT_EQ(w.armed().command, built->title);
  EXPECT_EQ(w.armed().values, built->values);
  EXPECT_NE(w.armed().generic, w.armed().opened);
  EXPECT_EQ(w.doc().selection, engine::generic::held(w.part(), *w.armed().generic));

  // Setting an edit aside leaves the edited feature selected.
  const std::uint64_t edited = box.box;
  // Giving the record a feature id turns it into an edit. That changes the notice from "discarded"
  // to "changes discarded" and leaves the edited feature selected.
  w.armed().feature = edited;
  w.armed().edit = 0;
  command::set_aside(w.s);
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.s.notices.back().text, "Draft (parting line) 1 changes discarded");
  EXPECT_EQ(w.doc().selection, std::vector<Item>{Item{Item::Feature{edited}}});
}

// ---- picks ----

TEST(CommandFeed, ClickingAHeldEdgeTakesItOutWithTheWellsName) {
  // With a command armed, a click toggles: an item already held is taken out, a new one is added
  // at the end.
  Window w(one_body_part());
  w.doc().selection = {edge_item(1), edge_item(2)};
  w.run(ac::Arm{"Fillet"});
  w.run(ac::Select{edge_item(2)});
  EXPECT_EQ(w.doc().selection, std::vector<Item>{edge_item(1)});
  // Both edges were selected before arming, so the count was 2. Taking one of them out must lower
  // it, or a later Esc would treat a new pick as one that was there before.
  EXPECT_EQ(w.armed().preselected, 1u);
  // The notice uses the design's name for the edge if it has one and falls back to "1 edge". The
  // test works out the same text, so it does not depend on which applies.
  const std::string label = design::pick_label(w.s, edge_item(2)).value_or("1 edge");
  EXPECT_EQ(w.last_notice(), label + " taken out of Edges \u00b7 click it again to put it back");
  // Clicking it again puts it back, at the end.
  w.run(ac::Select{edge_item(2)});
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{edge_item(1), edge_item(2)}));
  // The document's selection and the command's slots are two records of the same picks, and every
  // pick has to update both.
  EXPECT_EQ(w.armed().inputs->slots[0].items.size(), 2u);
  // A refused pick leaves again and says why.
  w.run(ac::Select{Item{Item::Body{{0, 0}}}});
  EXPECT_EQ(w.doc().selection.size(), 2u);
  EXPECT_EQ(w.last_notice(), "Fillet needs edges or faces \u00b7 1 body not taken");
}

TEST(CommandFeed, ARegionOfAWholeSketchLeavesTheOtherRegionsInItsPlace) {
  Window w(one_body_part());
  // This refers into the part's build result, which the test edits in place, so it is good only as
  // long as that result is not replaced by a rebuild.
  auto& result = w.part().results.at(0);
  // The id is that of the Base feature. The regions written below need just some feature id to
  // belong to.
  const std::uint64_t sketch = w.part().state.features[0].id;
  for (std::uint64_t k : {11, 12, 13}) {
    ombric_part::region::Region region;
    region.key = std::get<Item::Region>(region_item(sketch, k).value).key;
    result.regions.push_back(region);
  }
  w.doc().selection = {Item{Item::Sketch{sketch}}};
  w.run(ac::Arm{"Extrude"});
  ASSERT_EQ(w.doc().selection, std::vector<Item>{Item{Item::Sketch{sketch}}});
  // Holding the sketch means holding all its regions, 11, 12 and 13. Clicking 12 takes that one
  // out, so the sketch entry is replaced by 11 and 13. Both still count as selected beforehand,
  // which raises the count from 1 to 2.
  w.run(ac::Select{region_item(sketch, 12)});
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{region_item(sketch, 11), region_item(sketch, 13)}));
  EXPECT_EQ(w.armed().preselected, 2u);
  EXPECT_TRUE(command::holds(w.s, region_item(sketch, 13)));
  EXPECT_FALSE(command::holds(w.s, region_item(sketch, 12)));
  // With one region only, the sketch entry goes and nothing comes in.
  result.regions.resize(1);
  // The state is set up by hand and pick_into_command is called directly. Region 11 is the one
  // region left, so taking it out of the sketch leaves nothing, and the count falls from 1 to 0.
  w.doc().selection = {Item{Item::Sketch{sketch}}};
  w.armed().preselected = 1;
  command::pick_into_command(w.s, region_item(sketch, 11));
  EXPECT_TRUE(w.doc().selection.empty());
  EXPECT_EQ(w.armed().preselected, 0u);
}

// The box's top face and its bottom face: flat, in two planes.
std::pair<Item, Item> top_and_bottom(const command_support::FilletedBox& box) {
  // The bottom face is found by where it lies, at z = 0, and not by a fixed tag, which the kernel
  // is free to choose.
  const auto bottom = box.face_where([](cadkernel::math::Vec3 p) { return command_support::near(p.z, 0); });
  return {box.top_face(), command_support::face_item(*box.part.face_ref(0, *bottom))};
}

// Hole takes one flat face.
TEST(CommandFeed, AFullSinglePickSlotTakesTheNewPick) {
  const command_support::FilletedBox box;
  Window w(box.part, true, true);
  const auto [first, second] = top_and_bottom(box);
  w.doc().selection = {first};
  w.run(ac::Arm{"Hole"});
  ASSERT_EQ(w.armed().inputs->slots[0].items.size(), 1u);
  // The slot has room for one face and is full. A slot with a limit of one swaps its pick for the
  // new one, leaving neither a refusal nor a note behind.
  w.run(ac::Select{second});
  EXPECT_EQ(w.doc().selection, std::vector<Item>{second});
  EXPECT_EQ(w.armed().inputs->slots[0].items.front().first, second);
  EXPECT_TRUE(w.armed().inputs->notes.empty());
}

TEST(CommandFeed, HolePlacesStayInThePlaneOfTheirFace) {
  const command_support::FilletedBox box;
  Window w(box.part, true, true);
  const auto [first, second] = top_and_bottom(box);
  w.doc().selection = {first};
  w.run(ac::Arm{"Hole"});
  // `centres` and `points` go together: a placed hole has an entry in each, and both are emptied
  // at once. The test adds one blank hole to make the command count as placed.
  w.armed().centres.push_back({});
  w.armed().points.push_back({});
  // Another face off that plane is refused while holes are placed.
  w.run(ac::Select{second});
  // The same click replaced the face in the test above. What differs here is the placed hole,
  // whose position belongs to the first face's plane.
  EXPECT_EQ(w.doc().selection, std::vector<Item>{first});
  EXPECT_EQ(w.armed().centres.size(), 1u);
  const std::string face = design::pick_label(w.s, first).value_or("1 face");
  EXPECT_EQ(w.last_notice(), "Hole · its holes stay in the plane of " + face + " · Done first, or esc takes them out");
  // Taking the face out drops the places made on it.
  w.run(ac::Select{first});
  // Taking out the face itself is allowed although holes are placed, and it has to clear their
  // positions, which would otherwise refer to a face no longer held.
  EXPECT_TRUE(w.doc().selection.empty());
  EXPECT_TRUE(w.armed().centres.empty());
  EXPECT_TRUE(w.armed().points.empty());
}

TEST(CommandFeed, HoveredReferencesFollowTheSlotsElseTheWantTable) {
  Window w(one_body_part());
  EXPECT_TRUE(command::takes_reference(w.s, face_item(0, 1)));  // nothing armed
  w.run(ac::Arm{"Fillet"});
  EXPECT_TRUE(command::takes_reference(w.s, edge_item(1)));
  EXPECT_TRUE(command::takes_reference(w.s, face_item(0, 1)));
  EXPECT_FALSE(command::takes_reference(w.s, Item{Item::Body{{0, 0}}}));
  EXPECT_EQ(command::command_takes(w.s, edge_item(1)), command::Takes::Yes);
  EXPECT_EQ(command::command_takes(w.s, Item{Item::Body{{0, 0}}}), command::Takes::No);
  // Without slots the want table decides: a Fillet wants a face, an edge or a body of the tab's own.
  w.armed().inputs.reset();
  // Dropping the slots makes the command answer from the want table, as one without slots does.
  EXPECT_FALSE(command::takes_picks(w.s));
  EXPECT_FALSE(command::takes_reference(w.s, face_item(0, 1)));  // the tab's record has no bodies
  // One part makes body index 0 valid, so the face refused a line earlier is now accepted. The
  // bound comes from the tab's model here, not from the design.
  w.doc().model.parts.resize(1);
  EXPECT_TRUE(command::takes_reference(w.s, face_item(0, 1)));
  EXPECT_FALSE(command::takes_reference(w.s, Item{Item::Feature{0}}));
}

TEST(CommandFeed, DropLastPickNeverDropsWhatWasSelectedBefore) {
  Window w(one_body_part());
  // Two edges are selected before arming, so `preselected` is 2 and marks the point below which
  // picks are not dropped. Two more picks can be dropped, and the third call returns false with
  // the first two edges still there.
  w.doc().selection = {edge_item(1), edge_item(2)};
  w.run(ac::Arm{"Fillet"});
  EXPECT_FALSE(command::drop_last_pick(w.s));
  w.run(ac::Select{edge_item(3)});
  w.run(ac::Select{edge_item(4)});
  EXPECT_TRUE(command::drop_last_pick(w.s));
  EXPECT_TRUE(command::drop_last_pick(w.s));
  EXPECT_FALSE(command::drop_last_pick(w.s));
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{edge_item(1), edge_item(2)}));
  EXPECT_EQ(w.armed().inputs->slots[0].items.size(), 2u);
}

// The flag in BoxSelect says whether to add. Adding skips items already selected and does not
// switch them off, so face 3 stays. Without it the box replaces the selection, and an empty box
// clears it.
TEST(CommandFeed, BoxSelectionFeedsOnlyNewItemsOrReplacesTheSelection) {
  Window w(one_body_part());
  w.doc().selection = {face_item(0, 1)};
  w.run(ac::BoxSelect{{face_item(0, 2), face_item(0, 3)}, false});
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{face_item(0, 2), face_item(0, 3)}));
  w.run(ac::BoxSelect{{face_item(0, 3), face_item(0, 4)}, true});
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{face_item(0, 2), face_item(0, 3), face_item(0, 4)}));
  w.run(ac::BoxSelect{{}, false});
  EXPECT_TRUE(w.doc().selection.empty());
  EXPECT_EQ(command::box_kind(w.s), ItemKind::Face);

  w.doc().selection = {edge_item(1)};
  w.run(ac::Arm{"Fillet"});
  EXPECT_EQ(command::box_kind(w.s), ItemKind::Edge);
  // With a command armed the box feeds the command even though the flag is false. Edge 1 is
  // already held and stays where it is, whereas a single click would take it out. The new edges
  // follow in the box's order, 3 and then 2.
  w.run(ac::BoxSelect{{edge_item(1), edge_item(3), edge_item(2)}, false});
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{edge_item(1), edge_item(3), edge_item(2)}));
}

TEST(CommandAside, ArmingOverANewExtrudeDiscardsItAndReopenBringsItBack) {
  const command_support::FilletedBox box;
  Window w(box.part, true, true);
  // A real region of the box's sketch is used, so that the reopened Extrude has a pick it can hold
  // again.
  const Item region = box.region(box.sketch);
  w.doc().selection = {region};
  w.run(ac::Arm{"Extrude"});
  w.run(ac::Arm{"Fillet"});
  // The Extrude's region is no Fillet pick: it leaves the selection with the reason.
  ASSERT_EQ(w.s.notices.size(), 2u);
  // The order of the notices is fixed: first the one for the command set aside, with its button,
  // then the new command's refusal of the picks it inherited.
  EXPECT_EQ(w.s.notices[0].text, "Extrude discarded");
  ASSERT_TRUE(w.s.notices[0].button);
  EXPECT_EQ(w.s.notices[0].button->first, "Reopen");
  EXPECT_EQ(w.s.notices[1].text, "Fillet needs edges or faces \u00b7 1 region not taken");
  EXPECT_TRUE(w.doc().selection.empty());
  EXPECT_EQ(w.armed().command, "Fillet");
  // The selection is written directly, so refill is needed to bring Fillet's slots into line with
  // it before the command is set aside.
  w.doc().selection = {box.top_edge(2), box.top_edge(3)};
  command::refill(w.s);

  // The button's action carries the command that was set aside together with its picks. Running it
  // while Fillet is armed sets Fillet aside in turn, so the two can be swapped back and forth.
  // run() takes the action by value, so the notice list may grow while it runs.
  w.run(w.s.notices[0].button->second);
  EXPECT_EQ(w.armed().command, "Extrude");
  EXPECT_EQ(w.doc().selection, std::vector<Item>{region});
  EXPECT_EQ(w.armed().inputs->slots[0].items.size(), 1u);
  EXPECT_EQ(w.last_notice(), "Fillet discarded");
  // And that one comes back with its own picks.
  w.run(w.s.notices.back().button->second);
  EXPECT_EQ(w.armed().command, "Fillet");
  EXPECT_EQ(w.doc().selection, (std::vector<Item>{box.top_edge(2), box.top_edge(3)}));

  // An edit of a named feature: its changes are what is discarded.
  w.armed().feature = 9;
  w.armed().name = "Fillet 1";
  w.doc().selection.clear();  // edges are no Shell picks
  w.run(ac::Arm{"Shell"});
  EXPECT_EQ(w.last_notice(), "Fillet 1 changes discarded");
}

TEST(CommandAside, ReopeningIntoATabOutsidePartModeKeepsTheCommandReachable) {
  Window w(one_body_part());
  w.run(ac::Arm{"Fillet"});
  w.run(ac::Arm{"Shell"});
  // The action is copied out because the notices are cleared before it is run.
  const auto reopen = w.s.notices.back().button->second;
  // The armed command is removed by hand, so that the Sketch mode alone stands in the way of
  // reopening.
  w.doc().armed.reset();
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 2;
  w.s.notices.clear();
  w.run(reopen);
  // A reopen that is refused must post the notice and its button again. The set-aside command
  // lives in that action, and using the button up without a new one would lose it.
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.s.flash_prompt, "Finish Sketch 2 first");
  ASSERT_FALSE(w.s.notices.empty());
  EXPECT_EQ(w.s.notices.back().text, "Fillet discarded");
  ASSERT_TRUE(w.s.notices.back().button);
  // Once the sketch is finished the same button brings it back.
  w.doc().mode = document::Mode::Part;
  w.run(w.s.notices.back().button->second);
  ASSERT_TRUE(w.doc().armed);
  EXPECT_EQ(w.armed().command, "Fillet");
}

TEST(CommandAside, FinishFirstNamesWhatIsOpen) {
  Window w;
  EXPECT_EQ(command::finish_first(w.s), "Finish what is open first");
  w.run(ac::Arm{"Hole"});
  // Without a name the command's own title is used.
  w.armed().name.reset();
  EXPECT_EQ(command::finish_first(w.s), "Finish Hole first");
  w.armed().name = "Hole 3";
  EXPECT_EQ(command::finish_first(w.s), "Finish Hole 3 first");
  // Hole 3 is still armed, so this also fixes the precedence: in Sketch mode the sketch is named,
  // not the command. A name given to the new sketch in turn goes before its number.
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 2;
  EXPECT_EQ(command::finish_first(w.s), "Finish Sketch 2 first");
  w.doc().new_sketch_name = "Bracket outline";
  EXPECT_EQ(command::finish_first(w.s), "Finish Bracket outline first");
}

TEST(CommandAside, ClickedHolePositionsBecomeAPositionSketchAsOneStep) {
  Part part = one_body_part();
  FeatureKind::Hole hole;
  // Centres stored on the hole itself are what "clicked positions" means here, and they are what
  // the command moves into a sketch.
  hole.centers = {{5.0, 5.0}, {15.0, 5.0}};
  const std::uint64_t id = part.add("Bolt holes", FeatureKind(hole));
  part.undo.clear();
  Window w(std::move(part));
  const std::size_t features = w.part().state.features.size();
  // As the feature panel's "Dimension positions" link sends it.
  w.s.run(ac::DimensionPositions{id});
  ASSERT_FALSE(w.s.undo_stack.empty());
  // The step is labelled with the hole's own name. The sketch is one feature more, added under
  // that single step.
  EXPECT_EQ(w.s.undo_stack.back().label, "Hole positions for 'Bolt holes'");
  EXPECT_EQ(w.part().state.features.size(), features + 1);
  // Anything but a hole placed by clicks: the part's sentence, and the design as it was.
  const auto steps = w.s.undo_stack.size();
  // The first feature is the Base datum and no hole. The refusal must leave no undo step and no
  // half-added sketch.
  command::dimension_positions(w.s, w.part().state.features[0].id);
  EXPECT_EQ(w.last_notice(), "pick a hole with clicked positions");
  EXPECT_EQ(w.s.undo_stack.size(), steps);
  EXPECT_EQ(w.part().state.features.size(), features + 1);
}


// ---- Done, Esc, discarding and the commit control ----

namespace done_flow {

// An extrude feature as the part holds one.
FeatureKind extrude_kind(double depth = 10.0) {
  // The part stores feature kinds in canonical form, so tests compare what was built with
  // extrude_kind(depth).canonical() and not with this value as it stands.
  return FeatureKind(FeatureKind::Extrude{0, {}, depth, ombric_part::feature::Mode::NewBody});
}

// The design's preview of the armed command has landed as an extrude of the depth, which Done commits: a new
// feature under the part's next id, an edit under its own; `stale`: under an id another feature took since.
void previewed(Window& w, double depth = 20.0, bool stale = false) {
  auto& dd = *w.s.designs.begin()->second;
  // A record without slots gives no command. The assertion then returns from this helper alone,
  // and the test that called it goes on without a preview.
  const auto command = command::armed_command(w.armed());
  ASSERT_TRUE(command);
  const Part& part = dd.part();
  ombric_part::feature::Feature f;
  // In a one-body part Base has id 1 and the next id is 2, so a new feature is previewed as 2.
  // `stale` gives 1, which is already taken. An edit keeps its own id, whatever `stale` says.
  f.id = w.armed().feature ? *w.armed().feature : stale ? part.next_id - 1 : part.next_id;
  f.name = "Extrude 1";
  f.kind = extrude_kind(depth);
  // The preview is stored with the command it was made for and the part's revision at that time.
  // Call this after the last change to the armed record and to the part, so that both describe
  // what Done will see.
  dd.previewed = *command;
  dd.previewed_at = part.revision;
  dd.preview_feature = std::move(f);
}

// Features reopen as the commands they were made by.
void reopen_as_made(Window& w) {
  w.s.designs.begin()->second->editing_as = [](const engine::design::DesignDoc&, std::uint64_t,
                                               const engine::command::Command* made) {
    // `made` is the command remembered for the feature, or null if there is none, in which case
    // the feature cannot be reopened. A test therefore calls remember() for a feature before it
    // edits one.
    return made != nullptr ? std::optional<engine::command::Command>(*made) : std::nullopt;
  };
}

// An armed record of the command, with empty slot fills when `filled`.
document::Armed armed_as(std::string command, std::optional<std::string> name = std::nullopt,
                         std::optional<std::uint64_t> feature = std::nullopt, bool filled = false) {
  // This goes around the arming flow, so the record has no default values, options or counted
  // picks beyond what the caller sets.
  document::Armed armed;
  armed.command = std::move(command);
  armed.name = std::move(name);
  armed.feature = feature;
  // Without a fill, armed_command reads no command from the record. A fill with no slots is enough
  // for it.
  if (filled) armed.inputs = std::make_shared<const Fill>();
  return armed;
}

}  // namespace done_flow

TEST(CommandDone, OutcomesAsATable) {
  // Model tab: the want table's prompt and the count, still armed, one refusal more.
  {
    Window w;
    // Removing the design leaves a plain model tab, where nothing can be built and Done answers
    // from the want table.
    w.s.designs.clear();
    w.doc().armed = done_flow::armed_as("Extrude");
    const auto refusals = w.s.refusals;
    w.run(ac::Done{});
    EXPECT_EQ(w.s.flash_prompt, "Pick a closed profile to extrude (0 selected)");
    EXPECT_TRUE(w.doc().armed);
    EXPECT_EQ(w.s.refusals, refusals + 1);
  }
  // A new extrude is built as one step; the command is gone and the feature selected.
  {
    Window w(one_body_part());
    w.doc().selection = {region_item(1, 1)};
    w.run(ac::Arm{"Extrude"});
    // The preview comes after arming, because it copies the armed command.
    done_flow::previewed(w);
    const auto steps = w.s.undo_stack.size();
    w.run(ac::Done{});
    EXPECT_EQ(w.s.flash_prompt, "Extrude 1 built \u00b7 \u23ce edits it \u00b7 \u2318Z takes it back");
    EXPECT_FALSE(w.doc().armed);
    ASSERT_EQ(w.s.undo_stack.size(), steps + 1);
    // The name already begins with the verb.
    EXPECT_EQ(w.s.undo_stack.back().label, "Extrude 1");
    EXPECT_EQ(w.s.undo_stack.back().detail, "Undid Extrude 1");
    const auto id = w.part().state.features.back().id;
    EXPECT_EQ(w.doc().selection, std::vector<Item>{Item{Item::Feature{id}}});
    // The commit record links the new feature to its undo step by serial number and keeps the
    // picks the command had. It has to hold its own copy, because Done has already replaced the
    // selection with the new feature.
    ASSERT_TRUE(w.s.design_records.committing);
    EXPECT_EQ(w.s.design_records.committing->feature, id);
    EXPECT_EQ(w.s.design_records.committing->step, w.s.undo_stack.back().serial);
    EXPECT_EQ(w.s.design_records.committing->selection, std::vector<Item>{region_item(1, 1)});
    EXPECT_EQ(w.part().state.features.back().kind, done_flow::extrude_kind(20.0).canonical());
  }
  // A commit refused (the preview's id was taken since) leaves the part exactly as it was and keeps the command.
  {
    Window w(one_body_part());
    w.doc().selection = {region_item(1, 1)};
    w.run(ac::Arm{"Extrude"});
    done_flow::previewed(w, 20.0, true);
    // The whole part is copied, so the comparison covers its complete state and would catch a
    // change that leaves the number of features the same.
    const Part before = w.part();
    const auto steps = w.s.undo_stack.size();
    w.run(ac::Done{});
    EXPECT_EQ(w.part().state, before.state);
    EXPECT_EQ(w.s.undo_stack.size(), steps);
    ASSERT_TRUE(w.doc().armed);
    EXPECT_EQ(w.armed().command, "Extrude");
    EXPECT_EQ(w.last_notice(), "The part changed since the preview \u00b7 press Done again");
    EXPECT_FALSE(w.s.design_records.committing);
  }
  // No design to build in: the command stays armed and says it comes later.
  {
    Window w(one_body_part());
    w.s.designs.clear();
    // A command of no want-table row, whose title ends in an ellipsis.
    w.doc().armed = done_flow::armed_as("Wrap", "Wrap\u2026", std::nullopt, true);
    const auto refusals = w.s.refusals;
    w.run(ac::Done{});
    // The closing ellipsis of "Wrap…" is dropped before the title goes into the sentence.
    EXPECT_EQ(w.s.flash_prompt, "Wrap is coming in a later build");
    EXPECT_TRUE(w.doc().armed);
    EXPECT_EQ(w.s.refusals, refusals + 1);
  }
}

TEST(CommandDone, AnUnchangedReopenedFeatureRecordsNothing) {
  Part part = one_body_part();
  // The feature is a datum by kind and a fillet by name. That works because reopening here goes by
  // the remembered command.
  const auto id = part.add("Fillet 1", FeatureKind(FeatureKind::Datum{}));
  part.undo.clear();
  Window w(std::move(part));
  done_flow::reopen_as_made(w);
  w.doc().armed = done_flow::armed_as("Fillet", "Fillet 1", id, true);
  // The remembered command is read from the very record that is armed, so the two are equal and
  // Done finds no change. It then records no step but still closes the command and selects the
  // feature.
  w.s.designs.begin()->second->remember(id, *command::armed_command(w.armed()));
  const auto steps = w.s.undo_stack.size();
  w.run(ac::Done{});
  EXPECT_EQ(w.s.flash_prompt, "Fillet 1 unchanged \u00b7 \u23ce edits it");
  EXPECT_EQ(w.s.undo_stack.size(), steps);
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(w.doc().selection, std::vector<Item>{Item{Item::Feature{id}}});
}

TEST(CommandDone, InsertLabels) {
  const std::vector<std::string> bolts(3, "Bolt");
  // Equal names are joined with a multiplier, different ones are just counted, and mates are
  // mentioned when there is at least one, in the singular for one.
  EXPECT_EQ(command::insert_label(bolts, 1), "Insert Bolt \u00d73 (1 mate)");
  EXPECT_EQ(command::insert_label(std::vector<std::string>{"Bolt"}, 0), "Insert Bolt");
  EXPECT_EQ(command::insert_label(std::vector<std::string>{"Bolt", "Nut"}, 2), "Insert 2 parts (2 mates)");
  EXPECT_EQ(command::step_label("Edit", "Edit 'A'"), "Edit 'A'");
  // The verb counts as present when it stands as a whole word. "Editor" begins with the same
  // letters but is another word, so it is quoted and the verb is put in front.
  EXPECT_EQ(command::step_label("Edit", "Editor"), "Edit 'Editor'");
}

TEST(CommandEsc, PicksGoNewestFirstThenTheCommandIsSetAside) {
  Window w(one_body_part());
  w.doc().selection = {edge_item(1)};
  w.run(ac::Arm{"Fillet"});
  // The three edges added after arming are what Esc may take back one at a time. Edge 1 was
  // selected beforehand and is not among them.
  for (std::uint64_t t = 2; t <= 4; ++t) w.run(ac::AddSelect{edge_item(t)});
  ASSERT_EQ(w.doc().selection.size(), 4u);
  // Tags match positions, so after each Esc the last item left is edge_item(left): 3, then 2, then
  // 1. The unsigned counter ends at 0 and does not wrap.
  for (std::size_t left = 3; left >= 1; --left) {
    w.run(ac::Cancel{});
    ASSERT_TRUE(w.doc().armed);
    EXPECT_EQ(w.doc().selection.size(), left);
    EXPECT_EQ(w.doc().selection.back(), edge_item(left));
  }
  EXPECT_TRUE(w.s.notices.empty());
  w.run(ac::Cancel{});
  EXPECT_FALSE(w.doc().armed);
  ASSERT_FALSE(w.s.notices.empty());
  EXPECT_EQ(w.last_notice(), "Fillet discarded");
  ASSERT_TRUE(w.s.notices.back().button);
  EXPECT_EQ(w.s.notices.back().button->first, "Reopen");
}

TEST(CommandEsc, UntouchedEditsAndSketchModeAsATable) {
  // Untouched: silent.
  {
    Window w(one_body_part());
    w.run(ac::Arm{"Fillet"});
    w.run(ac::Cancel{});
    EXPECT_FALSE(w.doc().armed);
    EXPECT_TRUE(w.s.notices.empty());
  }
  // An edit of an existing feature is dropped silently.
  {
    Window w(one_body_part());
    w.doc().armed = done_flow::armed_as("Fillet", std::nullopt, 1);
    w.doc().selection = {edge_item(1)};
    // The edge is counted as there before the edit began, so Esc has no pick of its own to take
    // back and drops the command at the first press.
    w.doc().armed->preselected = 1;
    w.run(ac::Cancel{});
    EXPECT_FALSE(w.doc().armed);
    EXPECT_TRUE(w.s.notices.empty());
  }
  // Sketch mode: Esc says what Done does and never discards the sketch (what holds Done back is the
  // sketch's own answer).
  {
    Window w(one_body_part());
    w.doc().mode = document::Mode::Sketch;
    w.doc().sketch_count = 2;
    // The installed engine is copied, so the recorder hooks stay in place while one more hook is
    // added.
    auto e = std::make_shared<command::Engine>(*w.s.seams.command.engine);
    std::optional<std::string> held = "Sketch 2 is empty \u00b7 draw a profile, or click Cancel";
    // `held` is captured by reference, so the test can change the answer after the engine is
    // installed. It has to outlive each action that may ask.
    e->sketch_blocked = [&held](const AppState&) { return held; };
    w.s.seams.command.engine = e;
    w.run(ac::Cancel{});
    EXPECT_EQ(w.doc().mode, document::Mode::Sketch);
    EXPECT_EQ(w.s.flash_prompt, "Sketch 2 is empty \u00b7 draw a profile, or click Cancel");
    held.reset();
    w.run(ac::Cancel{});
    EXPECT_EQ(w.s.flash_prompt, "\u23ce Done");
    EXPECT_EQ(w.doc().mode, document::Mode::Sketch);
  }
  // The parameter editors close before anything else.
  {
    Window w(one_body_part());
    // Esc closes one thing per press, innermost first: the new parameter's row, then the armed
    // command, then the parameter panel.
    w.s.design_editors.params_shown = true;
    w.s.design_editors.new_param = true;
    w.run(ac::Arm{"Fillet"});
    w.run(ac::Cancel{});
    EXPECT_FALSE(w.s.design_editors.new_param);
    EXPECT_TRUE(w.doc().armed);
    w.run(ac::Cancel{});
    EXPECT_FALSE(w.doc().armed);
    EXPECT_TRUE(w.s.design_editors.params_shown);
    w.run(ac::Cancel{});
    EXPECT_FALSE(w.s.design_editors.params_shown);
  }
}

TEST(CommandEsc, DiscardingASketchKeepsAWayBack) {
  Window w(one_body_part());
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 3;
  w.run(ac::DiscardSketch{});
  EXPECT_EQ(w.doc().mode, document::Mode::Part);
  EXPECT_EQ(w.last_notice(), "Sketch 3 discarded");
  ASSERT_TRUE(w.s.notices.back().button);
  EXPECT_EQ(w.s.notices.back().button->first, "Restore \u2318Z");
  // The discarded sketch can be brought back in two ways, by the notice's button and by an
  // ordinary undo step.
  ASSERT_FALSE(w.s.undo_stack.empty());
  EXPECT_EQ(w.s.undo_stack.back().detail, "Reopened Sketch 3");
  // Not in sketch mode: nothing.
  const auto steps = w.s.undo_stack.size();
  w.run(ac::DiscardSketch{});
  EXPECT_EQ(w.s.undo_stack.size(), steps);
}

TEST(CommandCommit, TheControlAsATable) {
  Window w(one_body_part());
  EXPECT_FALSE(tarnel_fe::state::readout::commit(w.s));
  w.run(ac::Arm{"Fillet"});
  auto c = tarnel_fe::state::readout::commit(w.s);
  ASSERT_TRUE(c);
  EXPECT_EQ(c->discard, "Discards Fillet 1 \u00b7 esc does the same from anywhere");
  EXPECT_EQ(c->discard_key, "esc");
  EXPECT_EQ(c->action, ac::Action{ac::DiscardCommand{}});
  // Fillet with nothing picked is blocked by its own question.
  auto e = std::make_shared<command::Engine>(*w.s.seams.command.engine);
  // These sessions make no difference to Fillet. They matter once the record is renamed to Insert
  // below.
  e->sessions = [](const AppState&) { return command::AsmSessions{.inserting = true, .placing = true}; };
  w.s.seams.command.engine = e;
  // The slots are filled afresh, so that the question about the empty slot is worked out before
  // the control is read.
  command::refill(w.s);
  c = tarnel_fe::state::readout::commit(w.s);
  // commit() returns a snapshot, so it is read again after every change. While blocked, the
  // control shows the open question in place of the text for Done and offers no key.
  EXPECT_EQ(c->blocked, "Pick edges or faces to round (0 selected)");
  EXPECT_EQ(c->done, "Pick edges or faces to round (0 selected)");
  EXPECT_FALSE(c->done_key);
  w.run(ac::AddSelect{edge_item(1)});
  c = tarnel_fe::state::readout::commit(w.s);
  EXPECT_FALSE(c->blocked);
  EXPECT_EQ(c->done, "Finishes Fillet 1 \u00b7 \u23ce, or a right-click on empty canvas, does the same");
  EXPECT_EQ(c->done_key, "\u23ce");
  // Insert while placing: Esc stops placing first, and the control shows no discard key.
  w.armed().command = "Insert";
  w.armed().name.reset();
  c = tarnel_fe::state::readout::commit(w.s);
  EXPECT_EQ(c->discard, "Discards Insert \u00b7 esc stops placing first");
  EXPECT_FALSE(c->discard_key);
  // Sketch mode with a tool armed.
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 1;
  w.armed().command = "Line";
  // The seams share this engine object, so setting a hook on it now takes effect without
  // installing it again.
  e->sketch_blocked = [](const AppState&) { return std::optional<std::string>(); };
  c = tarnel_fe::state::readout::commit(w.s);
  // In Sketch mode the control is about the sketch, even with a tool armed. Enter and Esc deal
  // with the tool first, which is why neither is shown as the key for finishing or discarding.
  EXPECT_EQ(c->discard, "Discards Sketch 1 \u00b7 \u2318Z restores it");
  EXPECT_EQ(c->done, "Finishes Sketch 1 \u00b7 \u23ce puts the tool down first");
  EXPECT_EQ(c->action, ac::Action{ac::DiscardSketch{}});
  EXPECT_FALSE(c->discard_key);
  EXPECT_FALSE(c->done_key);
}

TEST(CommandEdit, RefusalsSayWhyAnItemHasNothingToEdit) {
  Part part = one_body_part();
  FeatureKind::Import imported;
  imported.source = "bracket.step";
  const auto from_file = part.add("Bracket", FeatureKind(imported));
  FeatureKind::Derived derived;
  derived.source_path = "arm.part";
  const auto copied = part.add("Arm", FeatureKind(derived));
  const auto extrude = part.add("Extrude 1", done_flow::extrude_kind());
  part.undo.clear();
  Window w(std::move(part));
  // Gives the text of a refusal, or an empty string when there is no refusal or another action
  // comes back.
  const auto refusal = [&](const Item& item) {
    const auto a = command::edit_refusal(w.s, item);
    const auto* r = a ? ac::get_if<ac::Refuse>(&*a) : nullptr;
    return r != nullptr ? r->text : std::string();
  };
  EXPECT_EQ(refusal(Item{Item::Feature{from_file}}),
            "Bracket has nothing to edit \u00b7 it is a copy of the file it came from");
  EXPECT_EQ(refusal(Item{Item::Feature{copied}}), "Arm has nothing to edit here");
  EXPECT_EQ(refusal(edge_item(1)), "This feature has nothing to edit here");
  // An editable item is refused only outside Part mode: the extrude, and the datum as its offset Plane.
  EXPECT_FALSE(command::edit_refusal(w.s, Item{Item::Feature{extrude}}));
  EXPECT_FALSE(command::edit_refusal(w.s, Item{Item::Feature{1}}));
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 1;
  EXPECT_EQ(refusal(Item{Item::Feature{extrude}}), "Finish Sketch 1 first");
  // Without a design: the not-built-yet notice.
  w.s.designs.clear();
  // With no design there is no feature to explain, so the answer is a general one and not a
  // Refuse.
  EXPECT_EQ(command::no_edit(w.s, edge_item(1)), ac::Action{ac::NotYet{"Editing this feature"}});
}

TEST(CommandEdit, EditReopensAFeatureAndDoneUpdatesIt) {
  Part part = one_body_part();
  const auto id = part.add("Extrude 1", done_flow::extrude_kind());
  part.undo.clear();
  Window w(std::move(part));
  done_flow::reopen_as_made(w);
  engine::command::Command made;
  made.title = "Extrude";
  made.options = {"Through all"};
  made.values = {{"Depth", 12.0}};
  // An edge slot under an Extrude title is enough here, since the test is about the remembered
  // picks coming back as they were.
  made.fill.slots.push_back(edge_slot(std::nullopt));
  made.fill.slots[0].items.emplace_back(edge_item(7), ombric_core::slots::By::Selected);
  w.s.designs.begin()->second->remember(id, made);
  w.run(ac::Edit{id});
  ASSERT_TRUE(w.doc().armed);
  EXPECT_EQ(w.armed().command, "Extrude");
  EXPECT_EQ(w.armed().name, "Extrude 1");
  EXPECT_EQ(w.armed().feature, id);
  EXPECT_EQ(labels_on(w.armed()), std::vector<std::string>{"Through all"});
  EXPECT_EQ(w.armed().values, made.values);
  EXPECT_EQ(w.doc().selection, std::vector<Item>{edge_item(7)});
  // Picks restored from the remembered command count as selected beforehand, so dropping the last
  // pick does not reach them.
  EXPECT_EQ(w.armed().preselected, 1u);
  // Done on the changed edit updates the feature in place.
  const auto features = w.part().state.features.size();
  w.armed().values = {{"Depth", 15.0}};
  // The preview is made after the depth changes to 15, because Done commits the previewed feature.
  // As an edit it keeps the feature's id, so the feature is replaced in place and the count stays
  // the same.
  done_flow::previewed(w, 15.0);
  w.run(ac::Done{});
  EXPECT_EQ(w.s.flash_prompt, "Extrude 1 updated \u00b7 \u23ce edits it \u00b7 \u2318Z takes it back");
  EXPECT_EQ(w.part().state.features.size(), features);
  const auto at = w.part().index(id);
  ASSERT_TRUE(at);
  EXPECT_EQ(w.part().state.features[*at].kind, done_flow::extrude_kind(15.0).canonical());
  ASSERT_FALSE(w.s.undo_stack.empty());
  EXPECT_EQ(w.s.undo_stack.back().label, "Edit 'Extrude 1'");
  // Two features selected: nothing.
  w.doc().armed.reset();
  w.doc().selection = {Item{Item::Feature{1}}, Item{Item::Feature{id}}};
  // Editing works on a single item. With two features selected neither is chosen, and nothing is
  // armed.
  command::edit_selection(w.s);
  EXPECT_FALSE(w.doc().armed);
  // Editing outside Part mode asks to finish first.
  w.doc().mode = document::Mode::Sketch;
  w.doc().sketch_count = 4;
  w.run(ac::EditItem{Item{Item::Feature{id}}});
  EXPECT_EQ(w.s.flash_prompt, "Finish Sketch 4 first");
}

TEST(CommandEdit, SketchesExtrudeWhenJustFinishedElseReopen) {
  Part part = one_body_part();
  const auto sketch = part.add("Sketch 1", FeatureKind(FeatureKind::Sketch{}));
  part.undo.clear();
  Window w(std::move(part));
  auto e = std::make_shared<command::Engine>(*w.s.seams.command.engine);
  // Both variables are captured by reference, so one engine serves both halves: with `fresh` true
  // a selected sketch goes on to Extrude, with false it is reopened through the hook.
  bool fresh = true;
  std::vector<std::uint64_t> opened;
  e->just_finished = [&fresh](const AppState&, std::uint64_t) { return fresh; };
  e->sketch_edit = [&opened](AppState&, std::uint64_t s) { opened.push_back(s); };
  w.s.seams.command.engine = e;
  w.doc().selection = {Item{Item::Sketch{sketch}}};
  command::edit_selection(w.s);
  ASSERT_TRUE(w.doc().armed);
  EXPECT_EQ(w.armed().command, "Extrude");
  w.doc().armed.reset();
  fresh = false;
  // The sketch has no closed region, so arming Extrude took it out of the selection. It has to be
  // selected again before the second half.
  w.doc().selection = {Item{Item::Sketch{sketch}}};
  command::edit_selection(w.s);
  EXPECT_FALSE(w.doc().armed);
  EXPECT_EQ(opened, std::vector<std::uint64_t>{sketch});
}

TEST(CommandHide, PlanesToggleAndBodiesHideAsOneStep) {
  Window w(one_body_part());
  using SP = ombric_core::form::StandardPlane;
  std::array<bool, 3> before{};
  // The state of each plane is read first, so the test checks that it flips and does not depend on
  // which planes start visible. Toggling planes leaves no undo step, unlike hiding bodies.
  for (std::size_t p = 0; p < 3; ++p) before[p] = design::plane_on(w.s, p);
  w.doc().selection = {standard_plane(SP::Front), standard_plane(SP::Top), standard_plane(SP::Right)};
  const auto steps = w.s.undo_stack.size();
  w.run(ac::Hide{});
  for (std::size_t p = 0; p < 3; ++p) EXPECT_EQ(design::plane_on(w.s, p), !before[p]) << p;
  EXPECT_EQ(w.s.undo_stack.size(), steps);
  // A face hides its body.
  w.doc().model.parts.resize(2);
  w.doc().model.parts[0].name = "Base";
  w.doc().model.parts[1].name = "Lid";
  // A face and an edge of the same body name one body, so it is hidden once and the notice gives
  // its name, not a count.
  w.doc().selection = {face_item(0, 3), edge_item(0)};
  w.run(ac::Hide{});
  EXPECT_FALSE(w.doc().model.parts[0].shown);
  EXPECT_TRUE(w.doc().model.parts[1].shown);
  EXPECT_EQ(w.last_notice(), "Hid Base");
  EXPECT_EQ(w.s.notices.back().button->first, "Undo \u2318Z");
  EXPECT_EQ(w.s.undo_stack.back().detail, "Base shown again");
  EXPECT_TRUE(w.doc().selection.empty());
  w.run(ac::Undo{});
  EXPECT_TRUE(w.doc().model.parts[0].shown);
  // Hidden bodies do not count; nothing visible selected records nothing.
  w.doc().model.parts[1].shown = false;
  // The body behind this face is already hidden, so there is nothing to hide and no step may be
  // recorded.
  w.doc().selection = {face_item(1, 3)};
  const auto now = w.s.undo_stack.size();
  w.run(ac::Hide{});
  EXPECT_EQ(w.s.undo_stack.size(), now);
  w.doc().model.parts[1].shown = true;
  w.doc().selection = {face_item(1, 3), face_item(0, 2)};
  w.run(ac::Hide{});
  EXPECT_EQ(w.last_notice(), "Hid 2 parts");
}

TEST(CommandDelete, RowsAndMateLabels) {
  EXPECT_EQ(command::delete_mates_label(std::vector<std::string>{"M1"}), "Delete mate 'M1'");
  EXPECT_EQ(command::delete_mates_label(std::vector<std::string>{"M1", "M2", "M3"}), "Delete 3 mates");
  // A model tab: selected rows go as one step, and Undo brings them back.
  Window w;
  // Without a design, Delete works on the rows of the tab's own model.
  w.s.designs.clear();
  auto& model = w.doc().model;
  for (const char* name : {"Sketch 1", "Extrude 1", "Fillet 1"}) {
    model.features.push_back(tarnel_fe::model::Feature::new_(tarnel_fe::model::FeatureKind::Extrude, name, {}));
  }
  // The rollback position is a row count and stands after the third row. Deleting one row on each
  // side of "Extrude 1" must bring it down to 1, or it would point past the end.
  model.rollback = 3;
  // The selection is out of order, names row 2 twice and includes a row 9 that does not exist.
  // Rows 0 and 2 are deleted once each, so the notice says 2 features.
  w.doc().selection = {Item{Item::Feature{2}}, Item{Item::Feature{0}}, Item{Item::Feature{2}}, Item{Item::Feature{9}}};
  w.run(ac::Delete{});
  ASSERT_EQ(model.features.size(), 1u);
  EXPECT_EQ(model.features[0].name, "Extrude 1");
  EXPECT_EQ(model.rollback, 1u);
  EXPECT_EQ(w.last_notice(), "Deleted 2 features");
  EXPECT_EQ(w.s.undo_stack.back().detail, "Restored 2 features");
  w.run(ac::Undo{});
  EXPECT_EQ(model.features.size(), 3u);
  w.doc().selection = {Item{Item::Feature{1}}};
  w.run(ac::Delete{});
  EXPECT_EQ(w.last_notice(), "Deleted Extrude 1");
}

}  // namespace shell_command_test

namespace shell_command_test {

// The feature command engine behind the flow: a choice that converts the hole applies every change.
TEST(CommandEngineSeams, TheFeatureEngineAnswersTheFlow) {
  Window w(one_body_part());
  // A command the armed record reads as needs its slots.
  document::Armed bare;
  bare.command = "Fillet";
  EXPECT_FALSE(command::armed_command(bare));
  // Arming names the feature the engine will make.
  w.run(ac::Arm{"Fillet"});
  // The name comes with the arming, before anything is built, and the number is the engine's.
  EXPECT_EQ(w.armed().name, "Fillet 1");

  engine::command::Command extrude;
  extrude.title = "Extrude";
  EXPECT_EQ(command::more_entry(extrude, "Start offset"), command::MoreEntry(ac::Action{ac::Choose{"start", 1}}));
  EXPECT_EQ(command::more_entry(extrude, "Thin"),
            command::MoreEntry(std::string("Not built yet · comes in a later build")));
  // The command has no slots, so asking about slot 3 gives a pair of empty strings and is not an
  // error.
  EXPECT_EQ(command::well_of(extrude, 3), (std::pair<std::string, std::string>{}));
  // A varying radius is the Variable Fillet's own form.
  engine::command::Command fillet;
  fillet.title = "Fillet";
  EXPECT_EQ(command::more_entry(fillet, "More"), command::MoreEntry(ac::Action{ac::Feature{"variable_fillet"}}));

  document::Armed hole;
  hole.command = "Hole";
  hole.choices = {{"type", 3}};
  hole.inputs = std::make_shared<const Fill>();
  w.doc().armed = hole;
  // Inch sizes have no heat-set insert, so choosing standard 1 also converts the type, from 3 to
  // clearance, 1. Both changes are appended after the old choice, which makes the list three
  // entries long.
  w.run(ac::Choose{"standard", 1});
  EXPECT_EQ(w.armed().choices, (std::vector<std::pair<std::string, std::uint64_t>>{
                                   {"type", 3}, {"standard", 1}, {"type", 1}}));
  // A refused choice leaves the choices as they were and says why.
  w.run(ac::Choose{"type", 3});
  EXPECT_EQ(w.armed().choices.size(), 3u);
  EXPECT_EQ(w.last_notice(), "Hole · Heat-set inserts come in metric sizes (M2 to M10) · choose ISO metric for an insert");
}

}  // namespace shell_command_test
