// The operation bar's verbs of the picks, the sentences of verbs and slots that can't run, the ⇧ twins'
// actions and the prompt and readout texts, on part designs built by the kernel, model-only tabs and
// assemblies told through the assembly seam.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_part/part.hpp"
#include "support/command_part.hpp"
#include "support/overlay_window.hpp"
#include "tarnel_fe/keys.hpp"
#include "tarnel_fe/opbar.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/analysis.hpp"

namespace shell_verbs_test {

namespace ac = tarnel_fe::state::action;
namespace document = tarnel_fe::state::document;
namespace model = tarnel_fe::model;
namespace verbs = tarnel_fe::opbar::verbs;
namespace fk = ombric_part::feature;
using command_support::FilletedBox;
using document::Item;
using ombric_part::part::Part;
using tarnel_fe::commands::VerbDef;
using tarnel_fe::state::AppState;
using tarnel_fe::testing::OverlayWindow;

// A part window on the kernel with the feature command engine and the operation bar installed.
struct VerbsWindow : OverlayWindow {
  // Lives in the window because install fills it once, in the constructor body. routed() later
  // copies it into its own KeyState, so replacing the run hook there leaves this set as it was.
  tarnel_fe::keys::Hooks hooks;
  // The part is taken by value. A caller passing box.part hands over a copy and can still read
  // face and edge references from its own box. The engine is likewise a fresh copy of the one
  // feature_engine() points at, so windows don't share one Engine object.
  explicit VerbsWindow(Part part = Part::new_())
      : OverlayWindow(std::move(part),
                      std::make_shared<tarnel_fe::state::command::Engine>(*tarnel_fe::state::command::feature_engine()),
                      true) {
    // Runs after the base class has built s, since it writes into s.seams. Tests that need a
    // different answer replace single seams after construction.
    tarnel_fe::opbar::install(s.seams, hooks);
    // Labs stay on so that refused verbs are still listed with their sentence. With labs off they
    // drop out of the selection verbs, and a later twin yields NotYet instead of Refuse.
    s.labs = true;
  }
};

// Finds a slot by its own label or by its ⇧ twin's, so "Detail view" leads to the slot whose twin
// carries that name. The mode must exist, because the lookup is dereferenced before the search. A
// label that matches nothing throws, which fails the test at once. The result refers to the
// command table's entry and isn't a copy.
const VerbDef& mode_slot(std::string_view mode, std::string_view label) {
  for (const auto& slot : tarnel_fe::commands::mode(mode)->slots) {
    if (slot.label == label || slot.twin_label == label) return slot;
  }
  throw std::runtime_error("no such slot");
}

// Turns the optional sentence into plain text, so tables can list runnable verbs as "(none)". That
// keeps a missing reason distinct from an empty one.
std::string reason_or_none(const AppState& s, std::string_view label) {
  return verbs::reason(s, label).value_or("(none)");
}

// (key, name) of each verb, and its refusal text or "" when it acts.
struct Shown {
  // Holds "" for a verb without a key, so the optional never shows up in the expected lists.
  std::string key;
  std::string name;
  std::string refusal;
  // Compares member by member, which lets whole vectors of verbs be checked in order with one
  // EXPECT_EQ.
  friend bool operator==(const Shown&, const Shown&) = default;
};
// GoogleTest finds this operator by the argument's type and uses it to print the rows of a failed
// comparison.
std::ostream& operator<<(std::ostream& out, const Shown& v) {
  return out << "{" << v.key << ", " << v.name << ", " << v.refusal << "}";
}
// Keeps the order selection_verbs returns, so a test on this list also pins the order in the bar.
std::vector<Shown> shown(const AppState& s) {
  std::vector<Shown> out;
  for (const auto& v : verbs::selection_verbs(s)) {
    // The action is optional and is only looked into when set. A verb with no action therefore
    // reads as "" too, just like one that acts.
    const auto* refusal = v.action ? ac::get_if<ac::Refuse>(&*v.action) : nullptr;
    out.push_back({v.key.value_or(""), v.name, refusal != nullptr ? refusal->text : ""});
  }
  return out;
}

Item standard_plane(ombric_core::form::StandardPlane::Value p) {
  return Item{Item::Plane{ombric_core::selection::item::PlaneItem::Standard{p}}};
}
// Builds a path of a single instance. The number matches the ids placed() hands out, which start
// at 1.
Item occurrence(std::uint64_t instance) { return Item{Item::Occurrence{{instance}}}; }

// A sketch alone: a closed rectangle on the top plane, no body.
Part sketch_only() {
  Part part = Part::new_();
  part.add_sketch("", command_support::rectangle(0, 0, 10, 10), ombric_core::form::StandardPlane::placement(1));
  part.rebuild();
  return part;
}

// A model-only tab (no design engine) of a starter design with one sketch row and, when `solid`, one body.
AppState model_tab(bool solid, model::ModelKind kind = model::ModelKind::Design) {
  AppState s;
  // The builder returns an empty result, so the model gets no body from it. The only body such a
  // tab can hold is the one appended by hand below.
  auto builder = [](const model::Model&) { return model::Built{}; };
  // This single row is enough for Extrude and Mirror to pass on a bare tab. Tests that need no
  // rows clear the list afterwards.
  std::vector<model::Feature> rows = {model::Feature::new_(model::FeatureKind::Sketch, "Sketch 1", {})};
  auto m = model::Model::new_(kind, {}, std::move(rows), builder);
  if (solid) {
    model::Part body;
    body.name = "Shelf";
    // The smallest mesh that counts as a solid here: three corners, one triangle and one face id
    // for that triangle. It isn't closed, which shows that the model-only checks go by the body
    // being present and not by its shape.
    body.mesh.positions = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    body.mesh.triangles = {{0, 1, 2}};
    body.mesh.face_ids = {1};
    m.parts.push_back(body);
  }
  s.tabs.push_back(document::Document::new_("Shelf", std::move(m)));
  s.ui.start_card = false;
  s.labs = true;
  // These hooks are dropped on return. Tabs made here are read through the verbs functions and the
  // seams, while key routing goes through VerbsWindow, which keeps its hooks.
  tarnel_fe::keys::Hooks hooks;
  tarnel_fe::opbar::install(s.seams, hooks);
  return s;
}

// An assembly tab whose assembly is told through the seam.
AppState assembly_tab(verbs::AsmFacts facts) {
  // Reuses the model tab, so one sketch row is present but no placed part. That matters once the
  // seam is removed and the model's rows are counted instead.
  AppState s = model_tab(false, model::ModelKind::Assembly);
  s.tabs.back().mode = document::Mode::Assembly;
  // The lambda owns a copy of the facts and ignores the state it is given. Changing the caller's
  // facts afterwards has no effect on this tab, which is why tests build a new tab after each
  // change.
  s.seams.assembly.asm_facts = [facts](const AppState&) { return std::optional(facts); };
  return s;
}
// Makes a ready assembly named "Robot". The name turns up in the sentence for an assembly that is
// still opening.
verbs::AsmFacts placed(std::size_t parts, std::string design = "Bracket") {
  verbs::AsmFacts f;
  f.name = "Robot";
  f.ready = true;
  // Instance ids run from 1: placed(2) yields parts 1 and 2, the ones occurrence(1) and
  // occurrence(2) pick. The parts share one design until a test changes it.
  for (std::size_t i = 0; i < parts; ++i) f.parts.push_back({{i + 1}, design, false, 6});
  return f;
}

// ---- why a verb can't run ----

TEST(OpbarReasons, AcceptedInputsDecideOnAnOpenDesign) {
  struct Case {
    const char* what;
    // A factory and not a finished part, so each case builds its design only when its turn comes
    // and hands it straight to its own window.
    std::function<Part()> part;
    std::vector<std::pair<std::string_view, std::string>> said;
  };
  const std::vector<Case> cases = {
      // The accepted inputs decide before the solid check: "Fillet" names its own inputs.
      {"fresh design", [] { return Part::new_(); },
       {{"Fillet", "Needs edges or faces \u00b7 none yet"},
        {"Extrude", "Needs closed region(s) or sketch or planar face \u00b7 none yet"},
        {"Mirror", "Needs features or bodies, then a plane \u00b7 none yet"},
        {"Shell", "Needs faces to leave open or a body \u00b7 none yet"},
        {"Sketch", "(none)"},
        {"Plane", "(none)"}}},
      // A closed sketch meets Extrude's and Hole's sketch ways; nothing gives Shell a face or a body.
      {"sketch without body", sketch_only,
       {{"Extrude", "(none)"},
        {"Cut", "(none)"},
        {"Hole", "(none)"},
        {"Shell", "Needs faces to leave open or a body \u00b7 none yet"},
        {"Revolve", "(none)"}}},
      {"design with a body", [] { return FilletedBox().part; },
       {{"Fillet", "(none)"}, {"Shell", "(none)"}, {"Hole", "(none)"}, {"Mirror", "(none)"}}},
  };
  // Each design gets its own window with nothing picked. The sentences therefore speak of what the
  // design holds, not of a selection.
  for (const auto& c : cases) {
    VerbsWindow w(c.part());
    for (const auto& [label, sentence] : c.said) EXPECT_EQ(reason_or_none(w.s, label), sentence) << c.what << ": " << label;
  }
}

TEST(OpbarReasons, ModelOnlyTabsCountWhatTheirModelHolds) {
  // The bare tab has one sketch row and no body. Extrude and Mirror are content with the row,
  // while Fillet and Cut miss the body.
  const AppState bare = model_tab(false);
  EXPECT_EQ(reason_or_none(bare, "Revolve"), "Needs a sketch region and an axis \u00b7 none yet");
  EXPECT_EQ(reason_or_none(bare, "Fillet"), "Needs a solid \u00b7 none yet");
  EXPECT_EQ(reason_or_none(bare, "Cut"), "Nothing to cut yet");
  EXPECT_EQ(reason_or_none(bare, "Extrude"), "(none)");
  EXPECT_EQ(reason_or_none(bare, "Mirror"), "(none)");
  const AppState solid = model_tab(true);
  // Adding a body clears Fillet and Cut, but Revolve keeps its refusal, because it asks for a
  // region and an axis and the body supplies neither.
  EXPECT_EQ(reason_or_none(solid, "Revolve"), "Needs a sketch region and an axis \u00b7 none yet");
  EXPECT_EQ(reason_or_none(solid, "Fillet"), "(none)");
  EXPECT_EQ(reason_or_none(solid, "Cut"), "(none)");
  AppState empty = model_tab(false);
  // With the sketch row gone too, Cut changes from "Nothing to cut yet" to the profile sentence.
  // The profile is thus checked before the body, and Cut shares that sentence with Extrude.
  empty.tabs.back().model.features.clear();
  EXPECT_EQ(reason_or_none(empty, "Extrude"), "Needs a closed sketch region or a flat face \u00b7 none yet");
  EXPECT_EQ(reason_or_none(empty, "Cut"), "Needs a closed sketch region or a flat face \u00b7 none yet");
  EXPECT_EQ(reason_or_none(empty, "Pattern"), "Needs a feature or body to repeat \u00b7 none yet");
}

TEST(OpbarReasons, EveryKeyedSlotOfADemoButMoreIsDemoOnly) {
  AppState s = model_tab(true);
  // A demo is marked by its tab's id in this set; the document itself is unchanged. The tab has a
  // body, so the demo sentence can't be mistaken for a missing solid.
  s.demo_documents.insert(s.tabs.back().id);
  for (const char* mode : {"Part", "Assembly", "Drawing"}) {
    for (const auto& slot : tarnel_fe::commands::mode(mode)->slots) {
      const auto why = verbs::verb_unavailable(s, slot);
      // Slots without a key give no reason even in a demo. The "/" slot may have a reason of its
      // own or none, as long as it isn't the demo sentence.
      if (!slot.key) {
        EXPECT_FALSE(why) << mode << " " << int(slot.slot);
      } else if (*slot.key == "/") {
        EXPECT_NE(why.value_or(""), "Demo \u2014 not on the kernel yet") << mode;
      } else {
        EXPECT_EQ(why.value_or(""), "Demo \u2014 not on the kernel yet") << mode << " " << *slot.key;
        // The slot check has to agree with the verb check, or the bar could show a different
        // sentence from the one the verb is refused with.
        EXPECT_EQ(verbs::unavailable(s, slot).value_or(""), "Demo \u2014 not on the kernel yet");
      }
    }
  }
}

TEST(OpbarReasons, ExtrudeAndItsCutTwinTakeASketchNotFaces) {
  FilletedBox box;
  // The window works on a copy of box.part. References taken from box still resolve in it because
  // both hold the same design.
  VerbsWindow w(box.part);
  const auto& extrude = mode_slot("Part", "Extrude");
  constexpr const char* kFaces = "Extrude takes a sketch \u00b7 sketch on the face (S), then extrude it";
  // The part holds a sketch, yet two picked faces give the face sentence.
  w.doc().selection = {box.top_face(), command_support::face_item(*box.part.face_ref(0, 0))};
  // The picks outrank what the design holds: the same part would allow Extrude with nothing
  // picked.
  EXPECT_EQ(verbs::verb_unavailable(w.s, extrude).value_or(""), kFaces);
  EXPECT_EQ(verbs::unavailable_shift(w.s, extrude).value_or(""), kFaces);
  // The two reason functions return the bare sentence. shift_action puts the twin's label in
  // front, so the user reads "Cut · " and then why.
  EXPECT_EQ(verbs::shift_action(w.s, extrude), ac::Action(ac::Refuse{std::string("Cut \u00b7 ") + kFaces}));
  // The box's own sketch can be extruded; an edge among the picks is no face pick.
  w.doc().selection = {Item{Item::Sketch{box.sketch}}};
  // No reason here means the twin's action becomes Arm with the twin's own name, "Cut", and not
  // the slot's main label.
  EXPECT_FALSE(verbs::verb_unavailable(w.s, extrude));
  EXPECT_EQ(verbs::shift_action(w.s, extrude), ac::Action(ac::Arm{"Cut"}));
  w.doc().selection = {box.top_face(), box.top_edge(0)};
  EXPECT_FALSE(verbs::profile_reason(w.s));
}

TEST(OpbarReasons, ASketchThatDoesNotSolveOrHasNoRegionIsNamed) {
  Part part = Part::new_();
  // The rectangle itself is closed, but its placement names datum 999, which this part doesn't
  // have. The sketch fails on its plane and not on its curves, which separates this case from the
  // open line below.
  const auto broken = part.add_sketch("", command_support::rectangle(0, 0, 5, 5), fk::Placement{fk::Placement::Datum{999}});
  ombric_sketch::model::Sketch open;
  // A single segment encloses nothing. This sketch sits on a valid plane, so the missing region is
  // the only thing left to report.
  open.add_line(0, 0, 5, 0);
  const auto line = part.add_sketch("", std::move(open), ombric_core::form::StandardPlane::placement(1));
  part.rebuild();
  // The part is moved away here, so it must not be read again. The two sketch ids were taken
  // beforehand and stay good in the window.
  VerbsWindow w(std::move(part));
  const auto& extrude = mode_slot("Part", "Extrude");
  w.doc().selection = {Item{Item::Sketch{broken}}};
  EXPECT_EQ(verbs::verb_unavailable(w.s, extrude).value_or(""), "The sketch doesn't solve \u00b7 \u23ce opens it to fix it");
  EXPECT_EQ(verbs::unavailable_shift(w.s, extrude).value_or(""), "The sketch doesn't solve \u00b7 \u23ce opens it to fix it");
  // This pick is a Feature item while the one above was a Sketch item. Both kinds must lead to the
  // sketch they name.
  w.doc().selection = {Item{Item::Feature{line}}};
  EXPECT_EQ(verbs::verb_unavailable(w.s, extrude).value_or(""),
            "The sketch has no closed region \u00b7 draw a closed profile in it, or Trim curves where they cross");
}

TEST(OpbarReasons, AnOpenAssemblySaysWhatItLacks) {
  // One part is enough for Insert but not for a pair. Mate and Check fit word the same lack
  // differently, so the two sentences can't be merged.
  const AppState one = assembly_tab(placed(1));
  EXPECT_EQ(reason_or_none(one, "Mate"), "Needs two parts to mate");
  EXPECT_EQ(reason_or_none(one, "Check fit"), "Needs two parts");
  // Fix needs a picked part, and none is picked. With no parts at all the sentence changes to "No
  // parts yet", since asking for a pick would lead nowhere.
  EXPECT_EQ(reason_or_none(one, "Fix"), "Pick a part first \u00b7 K fixes it, Y hides it, \u232b deletes it");
  EXPECT_EQ(reason_or_none(one, "Insert"), "(none)");
  EXPECT_EQ(reason_or_none(one, "Mates"), "No mates yet");
  EXPECT_EQ(reason_or_none(one, "Move"), "Comes in a later build");
  EXPECT_EQ(reason_or_none(one, "Explode"), "Comes in a later build");
  // Explode's own need comes before the "later build" sentence: with its only part fixed, nothing
  // can move, and that is what gets reported.
  auto still = placed(1);
  still.parts[0].fixed = true;
  EXPECT_EQ(reason_or_none(assembly_tab(still), "Explode"), "Needs parts that move");
  const AppState two = assembly_tab(placed(2));
  EXPECT_EQ(reason_or_none(two, "Mate"), "(none)");
  // The same order holds for Check fit. With one part it names the missing part, and only with two
  // does it say that it comes later.
  EXPECT_EQ(reason_or_none(two, "Check fit"), "Comes in a later build");
  EXPECT_EQ(reason_or_none(assembly_tab(placed(0)), "Fix"), "No parts yet");
  auto opening = placed(0);
  // An assembly that isn't ready answers with its opening state before parts are counted. There
  // are none here, yet Mate doesn't ask for two.
  opening.ready = false;
  EXPECT_EQ(reason_or_none(assembly_tab(opening), "Mate"), "Robot is still opening \u00b7 try again in a moment");
  // A failure replaces the "still opening" sentence although ready is still false, so the user
  // isn't told to wait for a file that won't open.
  opening.failure = "Robot.asm is not an assembly file";
  EXPECT_EQ(reason_or_none(assembly_tab(opening), "BOM"), "Robot.asm is not an assembly file");
  // Without the assembly engine the tab's model rows count.
  AppState model_only = assembly_tab(placed(0));
  // An empty std::function stands for the absent engine. The tab then counts the part rows of its
  // model, of which there are none, and Mate uses the shorter "Needs two parts".
  model_only.seams.assembly.asm_facts = nullptr;
  EXPECT_EQ(reason_or_none(model_only, "Mate"), "Needs two parts");
  EXPECT_EQ(reason_or_none(model_only, "Fix"), "No parts yet");
}

// ---- slot reasons and ⇧ twins ----

TEST(OpbarTwins, ReverseOnMidPlaneAndTheLaterTwins) {
  VerbsWindow w(FilletedBox().part);
  const auto* row = tarnel_fe::state::command::tool_bar("Extrude");
  // Has to come before slot_of is used, because the lambda dereferences row.
  ASSERT_NE(row, nullptr);
  // Assumes the label is in the row: the result of the search is dereferenced without comparing it
  // to the end. It returns a reference into the row.
  const auto slot_of = [&](std::string_view label) -> const VerbDef& {
    return *std::ranges::find_if(row->slots, [&](const VerbDef& d) { return d.label == label; });
  };
  document::Armed armed;
  armed.command = "Extrude";
  w.doc().armed = armed;
  EXPECT_FALSE(verbs::unavailable(w.s, slot_of("Reverse")));
  // Armed options hold slot numbers, not labels, so the number is looked up by label. This keeps
  // the test independent of where Mid-plane sits in the row.
  w.doc().armed->options = {slot_of("Mid-plane").slot};
  EXPECT_EQ(verbs::unavailable(w.s, slot_of("Reverse")).value_or(""), "Mid-plane runs both ways \u00b7 nothing to reverse");
  // A later slot of the command's own row.
  VerbDef later = slot_of("Thin wall");
  // Marks a copy of the slot as later, which leaves the row itself unchanged for the other tests.
  later.later = 1;
  EXPECT_EQ(verbs::unavailable(w.s, later).value_or(""), "Coming after the first release");

  // ⇧V in Drawing: the unfinished-feature action with the labs off, the refusal with them on.
  const auto& views = mode_slot("Drawing", "Detail view");
  // The same twin is tried with labs off and on. Off, its action is NotYet, which hides_action
  // reports as hidden; on, it is a refusal that carries the label and the reason.
  w.s.labs = false;
  EXPECT_EQ(verbs::shift_action(w.s, views), ac::Action(ac::NotYet{"Detail view"}));
  EXPECT_TRUE(w.s.hides_action(verbs::shift_action(w.s, views)));
  w.s.labs = true;
  EXPECT_EQ(verbs::shift_action(w.s, views), ac::Action(ac::Refuse{"Detail view \u00b7 Coming after the first release"}));
}

TEST(OpbarTwins, SuggestDimensionsNeedsASketchWithSomethingFree) {
  VerbsWindow w;
  // A hand-made slot with nothing but the twin's label, since the twin's reason is looked up by
  // that name.
  VerbDef suggest;
  suggest.twin_label = "Suggest dimensions";
  // Outside Sketch mode the twin falls back to the general sentence. Only once the mode changes is
  // the drawing looked at.
  EXPECT_EQ(verbs::unavailable_shift(w.s, suggest).value_or(""), "Coming after the first release");
  w.doc().mode = document::Mode::Sketch;
  // Creates the session if the document has none yet. The reference points into the map, so
  // loading the example below is seen by the next call without storing anything back.
  auto& session = w.s.sketches.sessions[w.doc().id];
  EXPECT_EQ(verbs::unavailable_shift(w.s, suggest).value_or(""), "Draw something first");
  // The example sketch's free arc can still move.
  session.editor = ombric_sketch::editor::Editor::new_();
  session.editor.load_demo();
  EXPECT_FALSE(verbs::unavailable_shift(w.s, suggest));
}

TEST(OpbarTwins, InsertAndMateSlotsSayWhatTheyWaitFor) {
  const auto* insert = tarnel_fe::state::command::tool_bar("Insert");
  const auto* mate = tarnel_fe::state::command::tool_bar("Mate");
  ASSERT_NE(insert, nullptr);
  ASSERT_NE(mate, nullptr);
  const auto slot = [](const tarnel_fe::commands::CommandRow* row, std::string_view label) -> const VerbDef& {
    return *std::ranges::find_if(row->slots, [&](const VerbDef& d) { return d.label == label; });
  };
  // Takes the facts by value and builds a new tab each time. A state made earlier keeps the facts
  // it was given, so loose stays unsnapped after snap is set below.
  const auto armed_as = [](verbs::AsmFacts facts, std::string command) {
    AppState s = assembly_tab(std::move(facts));
    document::Armed armed;
    armed.command = std::move(command);
    s.tabs.back().armed = armed;
    return s;
  };
  auto facts = placed(2);
  // No copies inserted yet and no snap. Flip asks for the snap first, while More is refused with
  // its own sentence for something not built.
  facts.insert = verbs::AsmFacts::Insert{0, false};
  AppState loose = armed_as(facts, "Insert");
  EXPECT_EQ(verbs::unavailable(loose, slot(insert, "Flip")).value_or(""), "Snap to a round edge first");
  EXPECT_EQ(verbs::unavailable(loose, slot(insert, "More")).value_or(""), "Not built yet \u00b7 comes in a later build");
  facts.insert->snap = true;
  AppState snapped = armed_as(facts, "Insert");
  snapped.seams.assembly.insert_sentence = [](const AppState&) {
    return std::optional<std::string>("Snaps to the hole");
  };
  EXPECT_FALSE(verbs::unavailable(snapped, slot(insert, "Flip")));

  // A mate with no reading yet: both slots wait for the two picks, whatever each would need later.
  facts.mate = verbs::AsmFacts::Mating{};
  AppState none = armed_as(facts, "Mate");
  EXPECT_EQ(verbs::unavailable(none, slot(mate, "Flip alignment")).value_or(""), "Pick two to see the readings");
  EXPECT_EQ(verbs::unavailable(none, slot(mate, "Limits")).value_or(""), "Pick two to see the readings");
  // Flip alignment and Limits part ways once there is a reading. Flips is set, so flipping is
  // free, but limits is still false, and the refusal names the reading: "Revolute leaves nothing
  // to limit".
  facts.mate->reading = "Revolute";
  facts.mate->flips = true;
  AppState read = armed_as(facts, "Mate");
  EXPECT_FALSE(verbs::unavailable(read, slot(mate, "Flip alignment")));
  EXPECT_EQ(verbs::unavailable(read, slot(mate, "Limits")).value_or(""), "Revolute leaves nothing to limit");
  facts.mate->limits = true;
  EXPECT_FALSE(verbs::unavailable(armed_as(facts, "Mate"), slot(mate, "Limits")));
}

// ---- selection verbs ----

TEST(OpbarVerbs, PartPicksOfferTheirPickGroups) {
  FilletedBox box;
  VerbsWindow w(box.part);
  // With nothing picked there are no verbs at all, not a list of refusals.
  EXPECT_TRUE(verbs::selection_verbs(w.s).empty());
  // An origin plane.
  w.doc().selection = {standard_plane(ombric_core::form::StandardPlane::Top)};
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"S", "Sketch on it", ""}, {"A", "Offset plane", ""}, {"Y", "Hide", ""}}));
  // Two planar faces: S, E (refused: Extrude takes a sketch), W, A.
  const Item bottom = command_support::face_item(
      *box.part.face_ref(0, *box.face_where([](cadkernel::math::Vec3 p) { return command_support::near(p.z, 0); })));
  w.doc().selection = {box.top_face(), bottom};
  const std::string refused = "Extrude \u00b7 Extrude takes a sketch \u00b7 sketch on the face (S), then extrude it";
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"S", "Sketch on it", ""},
                                            {"E", "Extrude face", refused},
                                            {"W", "Shell, open this face", ""},
                                            {"A", "Offset plane", ""}}));
  const auto list = verbs::selection_verbs(w.s);
  // Index 2 is the W verb; the refused Extrude still holds its place at index 1. Shell acts by
  // pressing its numbered verb and not through an Arm action.
  EXPECT_EQ(list[2].action, ac::Action(ac::PressVerb{7}));
  // Labs off removes the refused E row and leaves the order of the other three as it was.
  w.s.labs = false;
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"S", "Sketch on it", ""},
                                            {"W", "Shell, open this face", ""},
                                            {"A", "Offset plane", ""}}));
  // With a curved face among them: the edge verbs, named without " n edges".
  std::optional<Item> curved;
  // Stops at the first face that isn't flat. Faces without a reference are skipped, and the
  // assertion after the loop catches a box on which no curved face was found.
  for (std::size_t f = 0; f < box.body().faces.size() && !curved; ++f) {
    const auto ref = box.part.face_ref(0, f);
    if (ref && !tarnel_fe::engine::command::flat(box.part, *ref)) curved = command_support::face_item(*ref);
  }
  ASSERT_TRUE(curved);
  w.doc().selection = {box.top_face(), *curved};
  const auto edges = verbs::selection_verbs(w.s);
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"L", "Fillet", ""}, {"C", "Chamfer", ""}}));
  // The label keeps its placeholder for the count, while the name shown in the bar has " n edges"
  // cut off. Code that looks a verb up by label has to use the long form.
  EXPECT_EQ(edges[0].label, "Fillet n edges");
}

TEST(OpbarVerbs, TheInspectOverlayOffersOnlyWhatCanRunAndIsNotOnYet) {
  FilletedBox box;
  VerbsWindow w(box.part);
  // A fresh Inspect has no overlay switched on. Its mere presence swaps the usual face and edge
  // verbs for the inspect ones.
  w.doc().inspect = std::make_shared<tarnel_fe::state::analysis::Inspect>();
  // Two picks: Measure; Keep as check can't run yet and is left out, not refused.
  w.doc().selection = {box.top_face(), box.top_edge(0)};
  const auto list = verbs::selection_verbs(w.s);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0], (verbs::Verb{"Measure", "M", ac::PressSlot{4}, "Measure"}));
  // Already measuring: nothing more to offer.
  tarnel_fe::state::analysis::Inspect on;
  // The whole Inspect object is replaced, not edited in place. With Measure among its overlays,
  // the one verb offered before disappears although the two picks are unchanged.
  on.overlays = {"Measure"};
  w.doc().inspect = std::make_shared<tarnel_fe::state::analysis::Inspect>(on);
  EXPECT_TRUE(verbs::selection_verbs(w.s).empty());
  // One pick offers none.
  w.doc().inspect = std::make_shared<tarnel_fe::state::analysis::Inspect>();
  w.doc().selection = {box.top_face()};
  EXPECT_TRUE(verbs::selection_verbs(w.s).empty());
}

TEST(OpbarVerbs, FeatureSketchAndParameterPicks) {
  FilletedBox box;
  // The parameters must be set before the window is made, because the window copies the part. The
  // expression of h reads w, so w is in use while nothing reads h.
  ASSERT_TRUE(box.part.set_param("w", "10 mm"));
  ASSERT_TRUE(box.part.set_param("h", "w * 2"));
  VerbsWindow w(box.part);
  // A feature row: ⏎ only because the fillet can be reopened.
  w.doc().selection = {Item{Item::Feature{box.fillet}}};
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"\u23ce", "Edit", ""}, {"\u232b", "Delete", ""}}));
  EXPECT_EQ(verbs::selection_verbs(w.s)[0].action, ac::Action(ac::Edit{box.fillet}));
  // A sketch: Edit, its region verbs, Delete, then Hide (a sketch is a datum of the part).
  w.doc().selection = {Item{Item::Sketch{box.sketch}}};
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"\u23ce", "Edit", ""},
                                            {"E", "Extrude", ""},
                                            {"\u21e7E", "Cut", ""},
                                            {"R", "Revolve", ""},
                                            {"\u232b", "Delete", ""},
                                            {"Y", "Hide", ""}}));
  // Index 2 is the ⇧E row. On a picked sketch Cut is listed as a verb of its own, and it arms the
  // same command as the ⇧ twin of Extrude.
  EXPECT_EQ(verbs::selection_verbs(w.s)[2].action, ac::Action(ac::Arm{"Cut"}));
  // Deleting a parameter another one reads is refused with the reason; an unread one is deleted.
  w.doc().selection = {Item{Item::Parameter{"w"}}};
  EXPECT_EQ(shown(w.s), (std::vector<Shown>{{"\u23ce", "Edit", ""},
                                            {"\u232b", "Delete", "w \u00b7 In use \u00b7 delete what uses it first"}}));
  // Nothing reads h, so its Delete acts. The action carries no name, so it works on the current
  // picks, whereas Edit names the parameter it opens.
  w.doc().selection = {Item{Item::Parameter{"h"}}};
  EXPECT_EQ(verbs::selection_verbs(w.s)[1].action, ac::Action(ac::Delete{}));
  EXPECT_EQ(verbs::selection_verbs(w.s)[0].action, ac::Action(ac::EditParam{"h"}));
}

TEST(OpbarVerbs, AModelOnlyFeatureKeepsEditWithoutTheReopenCheck) {
  AppState s = model_tab(true);
  // Becomes row 1 and takes row 0, the sketch, as its input. In a model-only tab a Feature item
  // holds this row number.
  s.tabs.back().model.features.push_back(model::Feature::new_(model::FeatureKind::Extrude, "Extrude 1", {0}));
  s.tabs.back().selection = {Item{Item::Feature{1}}};
  EXPECT_EQ(shown(s), (std::vector<Shown>{{"\u23ce", "Edit", ""}, {"\u232b", "Delete", ""}}));
  EXPECT_EQ(verbs::selection_verbs(s)[0].action, ac::Action(ac::Edit{1}));
  // The model's sketch row counts as a sketch: its region verbs too, Revolve refused by the model's counts.
  s.tabs.back().selection = {Item{Item::Feature{0}}};
  // Extrude and Cut act because the tab has a sketch row and a body. Unlike the kernel sketch
  // above, this row gets no Hide.
  EXPECT_EQ(shown(s), (std::vector<Shown>{{"\u23ce", "Edit", ""},
                                          {"E", "Extrude", ""},
                                          {"\u21e7E", "Cut", ""},
                                          {"R", "Revolve", "Revolve \u00b7 Needs a sketch region and an axis \u00b7 none yet"},
                                          {"\u232b", "Delete", ""}}));
}

TEST(OpbarVerbs, AssemblyPicksSortRefusalsLastAndNameTheSuggestedMate) {
  AppState two = assembly_tab(placed(2));
  // The picked instances are the two that placed(2) created.
  two.tabs.back().selection = {occurrence(1), occurrence(2)};
  // Verbs that act come first and refused ones follow, each with its own name in front of the
  // reason.
  EXPECT_EQ(shown(two), (std::vector<Shown>{{"Y", "Hide", ""},
                                            {"\u232b", "Delete", ""},
                                            {"C", "Check fit (these)", "Check fit (these) \u00b7 Comes in a later build"},
                                            {"\u2325\u2318G", "Group", "Group \u00b7 Comes in a later build"}}));
  // Switching labs off drops the two refused verbs and leaves just the two that act.
  two.labs = false;
  EXPECT_EQ(shown(two), (std::vector<Shown>{{"Y", "Hide", ""}, {"\u232b", "Delete", ""}}));
  // Already one group.
  auto grouped = placed(2);
  // The group fact changes why Group is refused: being grouped already is named in place of the
  // "later build" sentence.
  grouped.group = "Arm";
  AppState g = assembly_tab(grouped);
  g.tabs.back().selection = {occurrence(1), occurrence(2)};
  EXPECT_EQ(shown(g).back(), (Shown{"\u2325\u2318G", "Group", "Group \u00b7 Already grouped as designed"}));

  // A face and an edge with a suggested mate.
  auto suggested = placed(2);
  suggested.suggested = "Slider";
  AppState m = assembly_tab(suggested);
  m.tabs.back().selection = {command_support::face_item({1, 2, std::nullopt}),
                             command_support::edge_item(tarnel_fe::testing::tagged_edge(3))};
  ASSERT_EQ(verbs::selection_verbs(m).size(), 1u);
  EXPECT_EQ(verbs::selection_verbs(m)[0].label, "Mate \u00b7 Slider (suggested)");
  // The name keeps the suggestion in full, unlike the fillet verb, whose name loses its count
  // placeholder.
  EXPECT_EQ(verbs::selection_verbs(m)[0].name, "Mate \u00b7 Slider (suggested)");
  // With "Gear" as the suggestion the verb reads Revolute, so the suggested text isn't copied
  // blindly into the label.
  suggested.suggested = "Gear";
  AppState other = assembly_tab(suggested);
  other.tabs.back().selection = m.tabs.back().selection;
  EXPECT_EQ(verbs::selection_verbs(other)[0].label, "Mate \u00b7 Revolute (suggested)");

  // One placed part opens its design by its path's first instance.
  AppState one = assembly_tab(placed(1));
  // The path has two levels, 7 and then 8. The action below must carry 7, the instance placed in
  // this assembly, and not 8, which lies inside it.
  one.tabs.back().selection = {Item{Item::Occurrence{{7, 8}}}};
  const auto list = verbs::selection_verbs(one);
  ASSERT_FALSE(list.empty());
  EXPECT_EQ(list[0].key, "\u23ce");
  EXPECT_EQ(list[0].action, ac::Action(ac::AsmPart{7, {tarnel_fe::state::asm_::PartAction::Open{}}}));
  EXPECT_TRUE(std::ranges::any_of(list, [](const verbs::Verb& v) { return v.name == "Open design"; }));
}

TEST(OpbarVerbs, SketchVerbsKeepTheFirstOfAKeyAndDropKeylessRelations) {
  VerbsWindow w;
  w.doc().mode = document::Mode::Sketch;
  // Gives the document an empty session, so what the bar offers comes from the facts seam alone.
  w.s.sketches.sessions[w.doc().id] = {};
  verbs::SketchFacts facts;
  facts.verbs = {{"", "Tangent", std::nullopt},       // a keyless relation: left out
                 {"", "Construction", std::nullopt},  // the first keyless verb
                 {"", "Split", std::nullopt},         // a second keyless verb: left out
                 {"G", "Tangent", std::nullopt},
                 {"H", "Horizontal", std::string("Needs a line")},
                 {"G", "Coradial", std::nullopt}};
  w.s.seams.sketch.sketch_facts = [facts](const AppState&) { return std::optional(facts); };
  const auto list = verbs::selection_verbs(w.s);
  // Six verbs go in and two come out. Horizontal is dropped because it carries a reason, and
  // Coradial because Tangent already holds G.
  ASSERT_EQ(list.size(), 2u);
  // Construction has no key and still comes first, so the result follows the order of the facts.
  // The keyed Tangent stays, although the keyless one was left out.
  EXPECT_EQ(list[0], (verbs::Verb{"Construction", std::nullopt, ac::SketchCommand{"Construction"}, "Construction"}));
  EXPECT_EQ(list[1], (verbs::Verb{"Tangent", "G", ac::SketchCommand{"Tangent"}, "Tangent"}));
}

// Keys as the program routes them with the operation bar's hooks: the twin of a slot and a verb of the picks.
std::vector<ac::Action> routed(VerbsWindow& w, std::string_view chord_text) {
  namespace keys = tarnel_fe::keys;
  keys::KeyState key_state;
  key_state.hooks = w.hooks;
  std::vector<ac::Action> ran;
  // Replaces the run hook on the copy, so actions are recorded and not carried out. The window's
  // design and picks stay as they were, which lets a test route several keys in a row.
  key_state.hooks.run = [&](keys::Gui&, AppState&, ac::Action a) { ran.push_back(std::move(a)); };
  keys::Gui gui;
  const auto chord = tarnel_fe::commands::Chord::parse(chord_text);
  keys::Mods m;
  m.shift = chord->shift;
  m.alt = chord->alt;
  gui.input.events.push_back(keys::Event::press(chord->key, m, false));
  const auto ch = keys::char_of(chord->key);
  // A letter key arrives as a press and as typed text, so both are queued. Keys without a
  // character, and chords with ⌥, send the press alone.
  if (!ch.empty() && !m.alt) gui.input.events.push_back(keys::Event::typed(std::string(ch)));
  gui.pass = 1;
  key_state.route(gui, w.s);
  return ran;
}

TEST(OpbarKeys, RoutingTakesTheTwinsAndTheVerbsOfThePicks) {
  FilletedBox box;
  VerbsWindow w(box.part);
  // ⇧E on the box's sketch arms Cut; on two faces it is refused with the face sentence.
  w.doc().selection = {Item{Item::Sketch{box.sketch}}};
  // Expecting exactly one action also shows that the press and the typed text of the same key
  // don't run the verb twice.
  EXPECT_EQ(routed(w, "\u21e7E"), (std::vector<ac::Action>{ac::Arm{"Cut"}}));
  w.doc().selection = {box.top_face(), command_support::face_item(*box.part.face_ref(0, 0))};
  EXPECT_EQ(routed(w, "\u21e7E"),
            (std::vector<ac::Action>{ac::Refuse{
                "Cut \u00b7 Extrude takes a sketch \u00b7 sketch on the face (S), then extrude it"}}));
  // Y on a sketch is its verb Hide; ⌫ its Delete.
  w.doc().selection = {Item{Item::Sketch{box.sketch}}};
  EXPECT_EQ(routed(w, "Y"), (std::vector<ac::Action>{ac::Hide{}}));
  // ⌫ is found among the verbs of the same picks and must give Delete, not Hide.
  EXPECT_EQ(routed(w, "\u232b"), (std::vector<ac::Action>{ac::Delete{}}));
}

// ---- prompts and pick readouts ----

TEST(OpbarReadouts, FilletArmedOnThreeEdges) {
  FilletedBox box;
  VerbsWindow w(box.part);
  // The edges are picked before arming, so Fillet starts with its input filled and the prompt
  // moves straight on to the radius.
  w.doc().selection = {box.top_edge(0), box.top_edge(1), box.top_edge(2)};
  w.run(ac::Arm{"Fillet"});
  ASSERT_TRUE(w.doc().armed);
  // The readout has two parts: the name of the input that is filled, then the phrase for the
  // picks.
  EXPECT_EQ(verbs::readout(w.s).value_or(""), "Edges \u00b7 3 edges");
  EXPECT_EQ(verbs::next_input(w.s).value_or(""), "Type a radius, or drag its label");
  // Armed with nothing picked: no prompt of its own.
  w.doc().selection.clear();
  EXPECT_FALSE(verbs::next_input(w.s));
}

TEST(OpbarReadouts, ExtrudePromptsByItsEndCondition) {
  FilletedBox box;
  VerbsWindow w(box.part);
  const auto* row = tarnel_fe::state::command::tool_bar("Extrude");
  // Looks up the slot number behind a label, because armed options are stored as numbers. The
  // label has to exist in the row.
  const auto number = [&](std::string_view label) {
    return std::ranges::find_if(row->slots, [&](const VerbDef& d) { return d.label == label; })->slot;
  };
  w.doc().selection = {Item{Item::Sketch{box.sketch}}};
  document::Armed armed;
  armed.command = "Extrude";
  // With both Through all and Up to… on, the Up to… prompt wins, so the last two cases share one
  // sentence.
  const std::vector<std::pair<std::vector<std::string_view>, std::string>> cases = {
      {{}, "Drag the arrow, or type a depth"},
      {{"Remove"}, "Drag the arrow, or type a depth to cut"},
      {{"Through all"}, "Through all \u00b7 type a depth for Blind"},
      {{"Up to\u2026"}, "Click the face, corner or part it stops at (none: the next face), or type a depth for Blind"},
      {{"Through all", "Up to\u2026"},
       "Click the face, corner or part it stops at (none: the next face), or type a depth for Blind"},
  };
  for (const auto& [options, prompt] : cases) {
    // One Armed object serves all the cases, so the options of the previous case must go before
    // the next are added.
    armed.options.clear();
    for (const auto option : options) armed.options.push_back(number(option));
    w.doc().armed = armed;
    EXPECT_EQ(verbs::next_input(w.s).value_or(""), prompt) << options.size();
  }
}

TEST(OpbarReadouts, PickedPhrasesAndShortWords) {
  FilletedBox box;
  VerbsWindow w(box.part);
  // Sets the picks and reads the phrase in one step, so each line below stands on its own picks
  // and not on those of the line before.
  const auto phrase = [&](std::vector<Item> sel) {
    w.doc().selection = std::move(sel);
    return verbs::picked(w.s).value_or("(none)");
  };
  EXPECT_EQ(phrase({}), "(none)");
  // A face and an edge have no common kind, so the phrase falls back to "items".
  EXPECT_EQ(phrase({box.top_face(), box.top_edge(0)}), "2 items");
  EXPECT_EQ(phrase({box.top_edge(0), box.top_edge(1)}), "2 edges");
  // Sketches and features are one kind.
  EXPECT_EQ(phrase({Item{Item::Sketch{box.sketch}}, Item{Item::Feature{box.fillet}}}), "2 features");
  EXPECT_EQ(phrase({standard_plane(ombric_core::form::StandardPlane::Right)}), "Right plane");
  // Two parameters aren't counted: the phrase is the name of the first one picked.
  EXPECT_EQ(phrase({Item{Item::Parameter{"w"}}, Item{Item::Parameter{"h"}}}), "w");

  // The short word of a face is the end of its label, upper-cased in full.
  std::string label = "Base: top";
  // Captures label by reference, so assigning a new text below changes what the seam returns
  // without installing it again.
  w.s.seams.part.pick_label = [&](const AppState&, const Item&) { return std::optional(label); };
  const Item face = box.top_face();
  // "Base: top" is cut after the colon to "top", and its first letter is raised to give "Top".
  EXPECT_EQ(verbs::short_of(w.s, face).value_or(""), "Top");
  label = "Base: \u00dfig";
  // The capital of ß is the two letters SS, so "ßig" becomes "SSig". Raising a single byte or a
  // single character would get this wrong.
  EXPECT_EQ(verbs::short_of(w.s, face).value_or(""), "SSig");
  label = "Base: ";
  // Nothing follows the colon, so the whole label is returned in place of an empty word.
  EXPECT_EQ(verbs::short_of(w.s, face).value_or(""), "Base: ");
  // An edge gets a fixed word: the seam would answer "Base: " for it as well, yet the result is
  // "Edge".
  EXPECT_EQ(verbs::short_of(w.s, box.top_edge(0)).value_or(""), "Edge");
  EXPECT_FALSE(verbs::short_of(w.s, Item{Item::Sketch{box.sketch}}));
  w.s.seams.part.pick_label = [](const AppState&, const Item&) { return std::optional<std::string>(); };
  // A face whose label is missing has no short word, and no substitute is made up for it.
  EXPECT_FALSE(verbs::short_of(w.s, face));
}

TEST(OpbarReadouts, PlacedPartsNameTheirGroupOrTheirDesign) {
  AppState same = assembly_tab(placed(2, "Bracket"));
  same.tabs.back().selection = {occurrence(1), occurrence(2)};
  EXPECT_EQ(verbs::picked(same).value_or(""), "2 parts \u00b7 Bracket");
  auto mixed = placed(2);
  // Once the designs differ, no single name fits both parts and only the count is left.
  mixed.parts[1].design = "Arm";
  AppState differ = assembly_tab(mixed);
  differ.tabs.back().selection = {occurrence(1), occurrence(2)};
  EXPECT_EQ(verbs::picked(differ).value_or(""), "2 parts");
  // The group's name is used even though the two designs still differ, so a group outranks the
  // design.
  mixed.group = "Wrist";
  AppState grouped = assembly_tab(mixed);
  grouped.tabs.back().selection = {occurrence(1), occurrence(2)};
  EXPECT_EQ(verbs::picked(grouped).value_or(""), "2 parts \u00b7 Wrist");
}

TEST(OpbarReadouts, InsertMateAndSketchToolReadouts) {
  const auto armed_as = [](verbs::AsmFacts facts, std::string command, std::vector<Item> picks) {
    AppState s = assembly_tab(std::move(facts));
    document::Armed armed;
    armed.command = std::move(command);
    s.tabs.back().armed = armed;
    s.tabs.back().selection = std::move(picks);
    return s;
  };
  auto facts = placed(2);
  facts.insert = verbs::AsmFacts::Insert{3, false};
  EXPECT_EQ(verbs::readout(armed_as(facts, "Insert", {})).value_or(""), "Inserted 3");
  // The insert facts are still set here, yet the readout speaks of picks. The armed command
  // decides which facts are read.
  facts.mate = verbs::AsmFacts::Mating{};
  EXPECT_EQ(verbs::readout(armed_as(facts, "Mate", {})).value_or(""), "Picks \u00b7 none yet");
  // The count comes from the mate's own filled number: nothing is selected in the tab.
  facts.mate->filled = 1;
  EXPECT_EQ(verbs::readout(armed_as(facts, "Mate", {})).value_or(""), "1 pick");
  const Item face = command_support::face_item({1, 2, std::nullopt});
  // A reading alone changes nothing in the text. With shown still false, the readout describes the
  // selection, "2 faces".
  facts.mate->reading = "Revolute";
  EXPECT_EQ(verbs::readout(armed_as(facts, "Mate", {face, face})).value_or(""), "2 faces");
  // With shown set, the reading is added after the picks. A face and an edge are mixed kinds,
  // which the mate calls "picks" where other selections say "items".
  facts.mate->shown = true;
  EXPECT_EQ(verbs::readout(armed_as(facts, "Mate", {face, command_support::edge_item(tarnel_fe::testing::tagged_edge(1))}))
                .value_or(""),
            "2 picks \u00b7 Revolute");
  // Several readings take the place of the pick count: one face is selected, but the text says "3
  // mates".
  facts.mate->readings = 3;
  EXPECT_EQ(verbs::readout(armed_as(facts, "Mate", {face})).value_or(""), "3 mates \u00b7 Revolute");

  // A sketch tool's slots: the current one holding picks, else the last holding any, else the current one.
  AppState s = model_tab(false);
  verbs::SketchFacts sketch;
  // Installs the seam anew on each call with its own copy of the slots, then reads the bar once. A
  // slot is given as its name, its picks and whether it is the current one.
  const auto with_slots = [&](std::vector<verbs::SketchSlot> slots) {
    sketch.slots = std::move(slots);
    s.seams.sketch.sketch_facts = [sketch](const AppState&) { return std::optional(sketch); };
    return verbs::readout(s).value_or("(none)");
  };
  // Radius is current but empty, so the readout goes back to Centre, which holds one pick and
  // shows it by name. Two picks, as in the next case, are counted instead.
  EXPECT_EQ(with_slots({{"Centre", {"Point 1"}, false}, {"Radius", {}, true}}), "Centre \u00b7 Point 1");
  EXPECT_EQ(with_slots({{"Centre", {"Point 1"}, false}, {"Edge", {"Line 1", "Line 2"}, true}}), "Edge \u00b7 2 items");
  EXPECT_EQ(with_slots({{"Centre", {}, false}, {"Radius", {}, true}}), "Radius \u00b7 none yet");
  // An empty slot that isn't current gives no readout at all, so "none yet" is kept for the slot
  // the tool is waiting on.
  EXPECT_EQ(with_slots({{"Centre", {}, false}}), "(none)");
}

TEST(OpbarReadouts, SlotWords) {
  // Not every label has words of its own. Extrude has none, and callers have to expect an empty
  // result.
  EXPECT_EQ(verbs::slot_words("BOM").value_or(""), "Lists the parts and how many of each");
  EXPECT_FALSE(verbs::slot_words("Extrude"));
}

}  // namespace shell_verbs_test
