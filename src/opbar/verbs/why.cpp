// Why a verb or a bar slot can't run now, in one sentence, and what a ⇧ twin's press queues.
#include <algorithm>
#include <array>

#include "ombric_core/commands.hpp"
#include "ombric_core/commands/invoke.hpp"
#include "ombric_core/sketch_mode/session.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "ombric_sketch/editor/view.hpp"
#include "reads.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/hole.hpp"
#include "tarnel_fe/sketch/sessions.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/analysis.hpp"
#include "tarnel_fe/state/labs.hpp"

namespace tarnel_fe::opbar::verbs {

namespace {

using namespace reads;
namespace ac = state::action;
using NeedTag = ombric_core::commands::NeedKind::Tag;
using ombric_part::schema::PickType;

// The verbs whose accepted inputs decide, by label: the command id and whether a planar face needs a body.
struct KernelLabel {
  std::string_view label;
  std::string_view id;
  // When set, a need for a plane is met by a body in the part; planes alone don't count.
  bool solid = false;
};
// Labels that share a command id share its accepted inputs, so Extrude and Cut get the same answer
// from inputs_reason.
constexpr std::array<KernelLabel, 12> kKernelLabels = {{
    {"Sketch", "part.sketch", false},
    {"Extrude", "part.extrude", true},
    {"Cut", "part.extrude", true},
    {"Revolve", "part.revolve", false},
    {"Revolve cut", "part.revolve", false},
    {"Hole", "part.hole", true},
    {"Fillet", "part.fillet", false},
    {"Chamfer", "part.chamfer", false},
    {"Shell", "part.shell", false},
    {"Pattern", "part.pattern", false},
    {"Mirror", "part.pattern.mirror", false},
    {"Plane", "part.plane", false},
}};

// Null means that the command's inputs don't decide for this label, and reason() goes on to its
// later rules.
const KernelLabel* kernel_label(std::string_view label) {
  const auto at = std::ranges::find(kKernelLabels, label, &KernelLabel::label);
  return at != kKernelLabels.end() ? &*at : nullptr;
}

bool sketch_open(const state::AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return false;
  return sketch::session(state) != nullptr;
}

// Counts by the item's own kind and not by kind_of, so a feature row that names a sketch doesn't
// count as one.
std::size_t count_kind(const state::document::Document& doc, ItemKind kind) {
  return static_cast<std::size_t>(
      std::ranges::count_if(doc.selection, [&](const Item& item) { return item.kind() == kind; }));
}

// Gives a sentence in either case, so a verb answered through here is never available: with a
// count of 0 it says what is lacking, otherwise that it comes later.
std::string later_of(std::size_t parts, std::string_view none) {
  return std::string(parts == 0 ? none : kLater);
}

// Rule A: the open assembly's own sentences.
std::optional<std::string> assembly_reason(const state::document::Document& doc, const AsmFacts& facts,
                                           std::string_view label) {
  // Until the assembly is ready this answers for all labels, even those in kFree, with the failure
  // if there is one.
  if (!facts.ready) return facts.failure ? *facts.failure : facts.name + " is still opening \u00b7 try again in a moment";
  const std::size_t parts = facts.parts.size();
  static constexpr std::array<std::string_view, 4> kFree = {"BOM", "More", "Insert", "Measure"};
  if (std::ranges::find(kFree, label) != kFree.end()) return std::nullopt;
  if (label == "Fix") {
    if (parts == 0) return std::string("No parts yet");
    // Fix needs a part in the selection as well as in the assembly. One is enough, whatever else
    // is picked with it.
    if (count_kind(doc, ItemKind::Part) == 0) {
      return std::string("Pick a part first \u00b7 K fixes it, Y hides it, \u232b deletes it");
    }
    return std::nullopt;
  }
  // Counts the parts in the assembly, not the picks, so Mate can start with nothing selected.
  if (label == "Mate") return parts < 2 ? std::optional<std::string>("Needs two parts to mate") : std::nullopt;
  if (label == "Move" || label == "Pattern") return later_of(parts, "No parts yet");
  if (label == "Mates") return later_of(facts.mates, "No mates yet");
  if (label == "Explode") {
    if (parts == 0) return std::string("No parts yet");
    // A part counts as movable if it isn't fixed and has some freedom left. This only picks the
    // sentence; Explode is refused both ways.
    const bool moves = std::ranges::any_of(facts.parts, [](const AsmFacts::Placed& p) { return !p.fixed && p.free > 0; });
    return std::string(moves ? kLater : "Needs parts that move");
  }
  if (label == "Check fit") return std::string(parts < 2 ? "Needs two parts" : kLater);
  // A label without a rule of its own is refused, so a new assembly verb stays unavailable until
  // it is added above.
  return std::string(kLater);
}

// Rule C: none of the command's ways has what it takes in the part.
std::optional<std::string> inputs_reason(const ombric_part::part::Part& part, const KernelLabel& row) {
  // A command id that has no listed inputs gives no reason, which leaves the verb available.
  const auto takes = ombric_core::commands::takes(row.id);
  if (!takes) return std::nullopt;
  namespace invoke = ombric_core::commands::invoke;
  const bool sketches = invoke::part_has(part, {NeedTag::Pick, PickType::Sketch});
  const bool body = invoke::part_has(part, {NeedTag::Pick, PickType::Body});
  const auto met = [&](const ombric_core::commands::Need& need) {
    const auto tag = need.kind.tag;
    // Points, entities and loops of a sketch aren't looked for one by one; one sketch in the part
    // is taken as enough for them.
    if (tag == NeedTag::SketchPoint || tag == NeedTag::SketchEntity || tag == NeedTag::SketchLoop) return sketches;
    // A part can have planes without having a body. With this line, Extrude in such a part isn't
    // offered on the strength of a plane.
    if (row.solid && tag == NeedTag::Pick && need.kind.pick == PickType::Plane) return body;
    return invoke::part_has(part, need.kind);
  };
  for (const auto& alternative : takes->needs) {
    // The alternatives are joined by "or" and the needs inside one by "and", so the first
    // alternative that is met in full makes the verb available.
    if (std::ranges::all_of(alternative, met)) return std::nullopt;
  }
  std::string out = "Needs ";
  std::string_view text = takes->text;
  // Rewrites the separators of the command's text for reading: "a sketch | a face" becomes "Needs
  // a sketch or a face · none yet".
  for (std::size_t at = text.find(" | "); at != std::string_view::npos; at = text.find(" | ")) {
    out += text.substr(0, at);
    out += " or ";
    text.remove_prefix(at + 3);
  }
  out += text;
  out += kNoneYet;
  return out;
}

// Rule F: what the tab's design or model holds.
std::optional<std::string> count_reason(const state::AppState& state, const state::document::Document& doc,
                                        std::string_view label) {
  // The mode isn't checked here, so the design is used wherever the tab has one. Without it the
  // counts come from the tab's model.
  const auto* dd = state::design::design(state);
  bool solid = false;
  std::size_t features = 0, sketches = 0, part_rows = 0, mate_rows = 0, view_rows = 0;
  if (dd != nullptr) {
    const auto& part = dd->part();
    solid = ombric_core::commands::invoke::part_has(part, {NeedTag::Pick, PickType::Body});
    features = part.state.features.size();
    for (const auto& f : part.state.features) {
      if (f.kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr) ++sketches;
    }
  } else {
    // Without a design, a part with at least one triangle in its mesh stands for a solid.
    solid = std::ranges::any_of(doc.model.parts, [](const model::Part& p) { return !p.mesh.triangles.empty(); });
    features = doc.model.features.size();
  }
  for (const auto& row : doc.model.features) {
    // Model rows add to the sketch count only without a design; with one, the loop over its
    // features has already counted them.
    if (dd == nullptr && row.kind == model::FeatureKind::Sketch) ++sketches;
    part_rows += row.kind == model::FeatureKind::Part ? 1 : 0;
    mate_rows += row.kind == model::FeatureKind::Mate ? 1 : 0;
    view_rows += row.kind == model::FeatureKind::View ? 1 : 0;
  }
  const auto is = [&](std::initializer_list<std::string_view> labels) {
    return std::ranges::find(labels, label) != labels.end();
  };
  const auto say = [](std::string_view text) { return std::optional<std::string>(std::string(text)); };
  constexpr std::string_view kRegionOrFace = "Needs a closed sketch region or a flat face \u00b7 none yet";
  switch (doc.mode) {
    case state::document::Mode::Part:
      // The labels of this case are all in kKernelLabels, so in a tab with a part design rule C
      // has answered before. These sentences speak for a Part tab without a design.
      if (label == "Cut" && !solid) return say(sketches > 0 ? "Nothing to cut yet" : kRegionOrFace);
      if (is({"Hole", "Shell", "Fillet", "Chamfer"}) && !solid) return say("Needs a solid \u00b7 none yet");
      if (is({"Mirror", "Pattern"}) && features == 0) return say("Needs a feature or body to repeat \u00b7 none yet");
      if (is({"Revolve", "Revolve cut"})) return say("Needs a sketch region and an axis \u00b7 none yet");
      if (label == "Extrude" && sketches == 0 && !solid) return say(kRegionOrFace);
      return std::nullopt;
    case state::document::Mode::Sketch:
      // While a sketch is open, rule E answers for the labels in its catalogue, so these fixed
      // sentences serve only labels it didn't find.
      if (is({"Trim", "Extend"})) return say("Needs segments to trim \u00b7 none yet");
      if (label == "Offset") return say("Needs entities or a loop to offset \u00b7 none yet");
      if (label == "Dimension") return say("Needs 1\u20132 sketch entities \u00b7 none yet");
      // With a command armed, Construction has a tool to switch and needs no picked entities.
      if (label == "Construction" && !doc.armed) return say("Needs entities, or a tool to switch \u00b7 none yet");
      return std::nullopt;
    case state::document::Mode::Assembly:
      // These counts come from model rows and are used when there are no open assembly facts; with
      // facts, rule A has answered.
      if (is({"Fix", "Move", "Mirror", "Pattern"}) && part_rows == 0) return say("No parts yet");
      if (is({"Mate", "Check fit"}) && part_rows < 2) return say("Needs two parts");
      if (label == "Mates" && mate_rows == 0) return say("No mates yet");
      return std::nullopt;
    case state::document::Mode::Drawing:
      if (is({"Section", "Projected", "Dimension", "Model dims"}) && view_rows == 0) return say("Needs a view \u00b7 none yet");
      return std::nullopt;
    default:
      return std::nullopt;
  }
}

}  // namespace

// Gives a value only when each pick is a face; a single other pick gives nullopt. The value can be
// an empty list if the faces carry no set reference, so test the optional and not the size.
std::optional<std::vector<ombric_part::feature::FaceRef>> design_faces(const state::AppState& state) {
  const auto* doc = state.front_doc();
  // part_design is asked first because it is null when there is no front tab, which keeps doc from
  // being dereferenced then.
  if (part_design(state) == nullptr || doc->selection.empty()) return std::nullopt;
  std::vector<ombric_part::feature::FaceRef> out;
  for (const Item& item : doc->selection) {
    const auto* pick = std::get_if<Item::Pick>(&item.value);
    const auto* face = pick != nullptr ? std::get_if<ombric_core::selection::Pick::Face>(&pick->pick.value) : nullptr;
    if (face == nullptr) return std::nullopt;
    // A reference never set names no face: it is passed over.
    if (face->face == ombric_part::feature::FaceRef{}) continue;
    out.push_back(face->face);
  }
  return out;
}

// Answers only from what is picked, and callers follow it with reason(). The sentences are
// literals, so the returned view doesn't depend on the state.
std::optional<std::string_view> profile_reason(const state::AppState& state) {
  // Tests only that a value came back, so a selection of faces without a set reference is told the
  // same.
  if (design_faces(state)) return "Extrude takes a sketch \u00b7 sketch on the face (S), then extrude it";
  const auto* dd = part_design(state);
  const auto* doc = state.front_doc();
  if (dd == nullptr || doc->selection.size() != 1) return std::nullopt;
  const Item& only = doc->selection.front();
  // A sketch can be picked as a Sketch item or as a Feature item; the second counts only if the
  // part holds that id as a sketch.
  std::optional<std::uint64_t> sketch;
  if (const auto* s = std::get_if<Item::Sketch>(&only.value)) sketch = s->id;
  if (const auto* f = std::get_if<Item::Feature>(&only.value)) {
    const auto& features = dd->part().state;
    const auto at = features.find(f->id);
    if (at && features.features[*at].kind.as<ombric_part::feature::FeatureKind::Sketch>() != nullptr) sketch = f->id;
  }
  if (!sketch) return std::nullopt;
  const auto& part = dd->part();
  // Asked before the regions, so a sketch that doesn't solve is reported as such even when it has
  // no closed region.
  if (engine::command::unsolved(part, *sketch)) return "The sketch doesn't solve \u00b7 \u23ce opens it to fix it";
  const ombric_part::part::FeatureResult* latest = nullptr;
  // The loop runs to the end without stopping, so of several results for the sketch the last one
  // counts. With none, latest stays null and no reason is given.
  for (const auto& result : part.results) {
    if (result.feature_id == *sketch) latest = &result;
  }
  if (latest != nullptr && latest->regions.empty()) {
    return "The sketch has no closed region \u00b7 draw a closed profile in it, or Trim curves where they cross";
  }
  return std::nullopt;
}

// The two optionals mean different things. An empty outer one says that the open sketch has
// nothing on this label and other rules may answer; a set outer one with an empty inner one says
// the verb can run.
std::optional<std::optional<std::string>> sketch_reason(const state::AppState& state, std::string_view label) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  const auto* session = sketch::session(state);
  if (session == nullptr) return std::nullopt;
  const auto catalogue = session->editor.catalog();
  if (catalogue == nullptr) return std::nullopt;
  for (const auto& entry : *catalogue) {
    if (entry.label != label) continue;
    using ombric_sketch::editor::catalog::Availability;
    // A state of Holds or beyond blocks the verb only if the entry also has a reason; otherwise it
    // is reported as available.
    if (entry.state >= Availability::Holds && entry.reason) return std::optional<std::string>(*entry.reason);
    return std::optional<std::string>();
  }
  return std::nullopt;
}

// The rules run in order and the first that covers the label ends the search, even when its answer
// is that nothing stands in the way.
std::optional<std::string> reason(const state::AppState& state, std::string_view label) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  // A.
  if (const auto facts = open_assembly(state)) return assembly_reason(*doc, *facts, label);
  const auto* dd = part_design(state);
  // B.
  static constexpr std::array<std::string_view, 9> kOnKernel = {"Cut",   "Revolve cut", "Hole",    "Shell",  "Plane",
                                                                "Extrude", "Revolve",   "Chamfer", "Pattern"};
  if (dd != nullptr && std::ranges::find(kOnKernel, label) != kOnKernel.end()) {
    // Cut and Revolve cut have no lookup of their own; they depend on the Extrude and Revolve
    // commands being there.
    const std::string_view verb = label == "Cut" ? "Extrude" : label == "Revolve cut" ? "Revolve" : label;
    if (engine::command::verb(verb) == nullptr) return std::string("Not on the kernel yet");
  }
  // C.
  if (const auto* row = kernel_label(label); row != nullptr && dd != nullptr) return inputs_reason(dd->part(), *row);
  // D.
  if (label == "Project" && sketch_open(state)) {
    const auto facts = state.seams.sketch.sketch_facts ? state.seams.sketch.sketch_facts(state) : std::nullopt;
    // Project is settled here while a sketch is open, so the sketch catalogue isn't asked about
    // it. Without facts it counts as available.
    return facts ? facts->project : std::nullopt;
  }
  // E.
  if (auto said = sketch_reason(state, label)) return *said;
  // F.
  return count_reason(state, *doc, label);
}

std::optional<std::string> verb_unavailable(const state::AppState& state, const commands::VerbDef& slot) {
  // A slot without a key gets no reason, so callers that offer slots must test the key themselves.
  if (!slot.key) return std::nullopt;
  if (state.demo() && *slot.key != "/") return std::string(kDemo);
  const std::string_view label = slot.label ? std::string_view(*slot.label) : std::string_view();
  if (label == "Extrude") {
    // The picks are checked before the part's contents: a picked sketch that doesn't solve is
    // reported even if the part holds others that could be extruded.
    if (const auto why = profile_reason(state)) return std::string(*why);
  }
  return reason(state, label);
}

// Chooses the rules by what is armed and by whether the bar shows its own command row. With an
// ordinary bar and neither Insert nor Mate armed, verb_unavailable answers.
std::optional<std::string> unavailable(const state::AppState& state, const commands::VerbDef& slot) {
  if (!slot.key) return std::nullopt;
  if (state.demo() && *slot.key != "/") return std::string(kDemo);
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  const std::string_view label = slot.label ? std::string_view(*slot.label) : std::string_view();
  const auto bar = state.bar();
  const bool own_slots = bar && bar->command_row;
  // 3.
  if (!doc->armed && own_slots) return state::analysis::overlay_why(state, label);
  const auto facts = state.seams.assembly.asm_facts ? state.seams.assembly.asm_facts(state) : std::nullopt;
  constexpr std::string_view kMoreLater = "Not built yet \u00b7 comes in a later build";
  // 4.
  if (doc->armed && doc->armed->command == "Insert") {
    if (label == "Flip") {
      // Flip needs both a snap in the insert facts and a set answer from the sentence hook. If
      // either is absent, or the hook isn't installed, it asks for a snap.
      const bool snapped = facts && facts->insert && facts->insert->snap && state.seams.assembly.insert_sentence &&
                           state.seams.assembly.insert_sentence(state);
      return snapped ? std::nullopt : std::optional<std::string>("Snap to a round edge first");
    }
    if (label == "More") return std::string(kMoreLater);
    return std::nullopt;
  }
  // 5.
  if (doc->armed && doc->armed->command == "Mate") {
    // Null when there are no assembly facts or no mating under way; the checks below treat both as
    // nothing picked yet.
    const AsmFacts::Mating* mate = facts && facts->mate ? &*facts->mate : nullptr;
    constexpr std::string_view kPickTwo = "Pick two to see the readings";
    if (label == "Flip alignment" && (mate == nullptr || !mate->flips)) return std::string(kPickTwo);
    if (label == "Limits" && (mate == nullptr || !mate->limits)) {
      // Without a reading two picks are still wanted. With one, the sentence starts with it: the
      // reading "Planar" would give "Planar leaves nothing to limit".
      if (mate == nullptr || !mate->reading) return std::string(kPickTwo);
      return *mate->reading + " leaves nothing to limit";
    }
    if (label == "More") return std::string(kMoreLater);
    return std::nullopt;
  }
  // 6.
  if (!own_slots) return verb_unavailable(state, slot);
  // 7.
  if (!doc->armed) return std::nullopt;
  const auto& armed = *doc->armed;
  if (armed.command == "Fillet" && label == "More" && state::design::design(state) != nullptr) {
    return std::string("Variable radius and setback come later");
  }
  if (armed.command == "Hole" && label == "Seat") {
    const auto* dd = state::design::design(state);
    // armed_command may give nothing, for example without a design. Seat is then not refused by
    // this check.
    const auto command = dd != nullptr ? state::command::armed_command(armed) : std::nullopt;
    // Kind 1 is the clearance hole.
    if (command && command->hole_in(state::design::display_unit()).kind != 1) {
      return std::string("Only a clearance hole takes a seat");
    }
  }
  // This depends on the option set on the armed command and not on its name, so it covers each
  // command with a Mid-plane option.
  if (label == "Reverse" && state::document::Armed::on(armed, "Mid-plane")) {
    return std::string("Mid-plane runs both ways \u00b7 nothing to reverse");
  }
  // Checked after the more exact sentences, so those win on a slot that is also marked for later.
  if (slot.later != 0) return std::string(kAfterRelease);
  return std::nullopt;
}

// Judges the twin by its own label; the state of the slot's main verb plays no part.
std::optional<std::string> unavailable_shift(const state::AppState& state, const commands::VerbDef& slot) {
  if (state.demo()) return std::string(kDemo);
  const std::string_view twin = slot.twin_label ? std::string_view(*slot.twin_label) : std::string_view();
  if (twin == "Cut") {
    // Cut takes the same profile as Extrude, so it passes the same check of the picks before the
    // part is asked.
    if (const auto why = profile_reason(state)) return std::string(*why);
    return reason(state, "Cut");
  }
  if (twin == "Detail view" || twin == "Auto dimension") return std::string(kAfterRelease);
  if (twin == "Tangent arc") {
    // The open sketch's answer is final if it lists the tool, including the answer that it can
    // run. The fixed sentence is for when it doesn't.
    if (auto said = sketch_reason(state, twin)) return *said;
    return std::string("Needs an endpoint to start from \u00b7 none yet");
  }
  if (twin == "Suggest dimensions") {
    const auto* session = sketch::session(state);
    if (session == nullptr) return std::string(kAfterRelease);
    const auto& editor = session->editor;
    const auto& sketch = editor.sketch;
    // An empty sketch is caught first; otherwise it could be called fully defined because nothing
    // in it can move.
    if (sketch.points.empty() && sketch.entities.empty()) return std::string("Draw something first");
    const auto view = editor.sketch_view();
    // A view that isn't there is treated like one with no freedom left, so dimensions are
    // suggested only when something is known to move.
    if (view == nullptr || view->freedom.empty()) return std::string("Nothing can move \u00b7 the sketch is fully defined");
    return std::nullopt;
  }
  return reason(state, twin);
}

ac::Action shift_action(const state::AppState& state, const commands::VerbDef& slot) {
  // The twin's text goes into the queued action, so it is swapped for a lasting copy that doesn't
  // depend on the slot.
  const std::string_view twin = lasting(slot.twin_label.value_or(""));
  const auto why = unavailable_shift(state, slot);
  if (!why) return ac::Arm{twin};
  // Outside labs, a reason that only says the verb comes later queues NotYet with the name alone.
  // With labs on, the same reason is shown in a refusal.
  if (!state.labs && state::labs::is_later(*why)) return ac::NotYet{twin};
  return ac::Refuse{std::string(twin) + std::string(kSep) + *why};
}

}  // namespace tarnel_fe::opbar::verbs
