// The labs gate: which unfinished slots, verbs and actions are hidden with the switch off, and the demo tabs
// the switch closes.
#include "tarnel_fe/state/labs.hpp"

#include <array>
#include <span>
#include <variant>

#include "tarnel_fe/state.hpp"

namespace tarnel_fe::state {

namespace {

// In the order they are tested.
constexpr std::array<std::string_view, 11> kLaterPhrases = {
    "is coming in a later build",
    "Comes in a later build",
    "Coming after the first release",
    "Not on the kernel yet",
    "Not built yet \u00b7 comes in a later build",
    "Demo \u2014 not on the kernel yet",
    "Derived parts come in a later build",
    "Side by side comes in a later build \u00b7 the canvas lights the face to use",
    "Standard parts come with fasteners in a later build",
    "Change\u2026 in a browser comes in a later build \u00b7 its designs go in the assembly's folder",
    "Variable radius and setback come later",
};

// not_a_design_of answers with one of these two sentences, and hides_action passes the answer to
// is_later. Both must therefore stay covered by kLaterPhrases, or actions such as Repair and Print
// would show on a document without a design.
constexpr std::string_view kDemoWords = "Demo \u2014 not on the kernel yet";
constexpr std::string_view kLaterWords = "Comes in a later build";

// True as soon as one slot carrying the number is hidden by the predicate. A number found in no
// slot gives false, so an unknown press is not hidden.
bool labs_slot_in(std::span<const commands::VerbDef> slots, std::uint8_t number, const auto& hides) {
  for (const auto& slot : slots) {
    if (slot.slot == number && hides(slot)) return true;
  }
  return false;
}

}  // namespace

namespace labs {

// The phrase may stand anywhere in the text, but letter case counts: "comes in a later build"
// alone does not match "Comes in a later build". A reworded sentence that contains none of the
// phrases is no longer hidden by the gate.
bool is_later(std::string_view text) {
  for (const auto phrase : kLaterPhrases) {
    if (text.find(phrase) != std::string_view::npos) return true;
  }
  return false;
}

bool later_phase(const commands::VerbDef& slot) {
  if (slot.later == 0) return false;
  // The Mate row's Limits is flagged, yet never later.
  if (slot.label && *slot.label == "Limits") {
    // The label alone does not earn the exemption. The whole definition must equal a slot of the
    // Mate row, so a different "Limits" slot that is flagged still counts as later.
    if (const auto* mate = commands::command_row("Mate")) {
      for (const auto& row_slot : mate->slots) {
        if (row_slot == slot) return false;
      }
    }
  }
  return true;
}

bool waits_in_assembly(const commands::VerbDef& slot) {
  static constexpr std::array<std::string_view, 6> kWaiting = {"Move",    "Mates",   "Mirror",
                                                               "Pattern", "Explode", "Check fit"};
  // Both the membership in the assembly row and the label are needed. A "Mirror" or "Pattern" slot
  // that equals none of the assembly slots does not wait.
  bool in_row = false;
  for (const auto& row_slot : commands::assembly_slots()) in_row = in_row || row_slot == slot;
  if (!in_row || !slot.label) return false;
  for (const auto label : kWaiting) {
    if (*slot.label == label) return true;
  }
  return false;
}

}  // namespace labs

// A slot without a key is never hidden. The fixed tests come first, then the reason from the bar's
// seam. A reason that is not a "later" sentence leaves the slot visible, and so does a missing
// callback.
bool AppState::hides_slot(const commands::VerbDef& slot) const {
  if (labs || !slot.key) return false;
  if (labs::later_phase(slot) || labs::waits_in_assembly(slot)) return true;
  const auto why = seams.bar.unavailable ? seams.bar.unavailable(*this, slot) : std::nullopt;
  return why && labs::is_later(*why);
}

// The same test as hides_slot, except that the reason comes from verb_unavailable, so a definition
// can be hidden as a verb yet shown as a slot.
bool AppState::hides_verb(const commands::VerbDef& slot) const {
  if (labs || !slot.key) return false;
  if (labs::later_phase(slot) || labs::waits_in_assembly(slot)) return true;
  const auto why = seams.bar.verb_unavailable ? seams.bar.verb_unavailable(*this, slot) : std::nullopt;
  return why && labs::is_later(*why);
}

// The first test that matches the action's type decides, and an action that matches none is shown.
// With labs on, the answer is false for every type.
bool AppState::hides_action(const action::Action& a) const {
  namespace ac = action;
  if (ac::holds_alternative<ac::Terminal>(a) || ac::holds_alternative<ac::Bridge>(a)) return !labs;
  if (labs) return false;
  if (const auto* press = ac::get_if<ac::PressSlot>(&a)) {
    const auto hides = [&](const auto& s) { return hides_slot(s); };
    // When the seam supplies slots its answer is final: a number missing there is not looked up in
    // bar().
    if (seams.bar.bar_slots) return labs_slot_in(seams.bar.bar_slots(*this), press->slot, hides);
    const auto row = bar();
    return row && labs_slot_in(row->slots, press->slot, hides);
  }
  if (const auto* press = ac::get_if<ac::PressVerb>(&a)) {
    const auto* doc = front_doc();
    // The document's mode is the index into these names, so their order must follow the values of
    // Mode. A mode past the end hides nothing.
    static constexpr std::array<std::string_view, 4> kModeNames = {"Part", "Sketch", "Assembly", "Drawing"};
    const auto mode = std::to_underlying(doc != nullptr ? doc->mode : state::document::Mode::Part);
    if (doc == nullptr || mode >= kModeNames.size()) return false;
    const auto hides = [&](const auto& s) { return hides_verb(s); };
    if (seams.bar.mode_slots) return labs_slot_in(seams.bar.mode_slots(*this, kModeNames[mode]), press->slot, hides);
    const auto* row = commands::mode(kModeNames[mode]);
    return row != nullptr && labs_slot_in(row->slots, press->slot, hides);
  }
  if (ac::holds_alternative<ac::SetUnits>(a) || ac::holds_alternative<ac::NotYet>(a)) return true;
  if (const auto* seg = ac::get_if<ac::SetNavSegment>(&a)) return seg->segment == ac::NavSegment::Notes;
  // Exporting a sketch hides while an assembly is in front.
  if (const auto* file = ac::get_if<ac::File>(&a); file && std::holds_alternative<files::act::SketchOut>(file->action)) {
    const auto* doc = front_doc();
    return doc != nullptr && assemblies.contains(doc->id);
  }
  // A refusal for another reason stays visible; only one worded as "later" is hidden.
  if (const auto* refusal = ac::get_if<ac::Refuse>(&a)) return labs::is_later(refusal->text);
  if (ac::holds_alternative<ac::Repair>(a) || ac::holds_alternative<ac::Inspect>(a) ||
      ac::holds_alternative<ac::Section>(a) || ac::holds_alternative<ac::Print>(a) ||
      ac::holds_alternative<ac::Rebuild>(a)) {
    const auto* doc = front_doc();
    if (doc == nullptr) return false;
    // Both sentences not_a_design_of can give count as later, so these actions hide exactly when
    // the front document has no design.
    const auto why = not_a_design_of(doc->id);
    return why && labs::is_later(*why);
  }
  return false;
}

bool AppState::hides_verb_of_selection(std::string_view label, const action::Action& a) const {
  if (!labs) {
    if (const auto* refusal = action::get_if<action::Refuse>(&a); refusal && labs::is_later(refusal->text)) return true;
  }
  if (hides_action(a)) return true;
  // These labels are hidden whatever action they carry, and they are compared whole: "Group all"
  // would stay.
  return !labs && (label == "Group" || label == "Check fit (these)" || label == "Extrude face");
}

bool AppState::has_design(DocId id) const {
  // An id may be listed with a null design; that counts as having none.
  const auto it = designs.find(id);
  return it != designs.end() && it->second != nullptr;
}

// Empty means the document has a design. Otherwise only an assembly with a tab that is not among
// the demo documents gets the "later" sentence; an id without a tab gets the demo one.
std::optional<std::string> AppState::not_a_design_of(DocId id) const {
  if (has_design(id)) return std::nullopt;
  const auto tab = tab_of(id);
  if (!tab) return std::string(kDemoWords);
  if (tabs[*tab].model.kind != model::ModelKind::Assembly) return std::string(kDemoWords);
  return std::string(demo_documents.contains(id) ? kDemoWords : kLaterWords);
}

bool AppState::demo() const {
  const auto* doc = front_doc();
  return doc != nullptr && demo_documents.contains(doc->id);
}

void AppState::set_labs(bool on) {
  labs = on;
  // Demo tabs close in both directions of the switch, drawings only when it goes off. The last tab
  // stays even if it qualifies. Each close shifts the positions, so the search starts again from
  // 0: with demo, design, drawing and the switch going off, it closes 0, then 1, and the design is
  // left.
  while (tabs.size() > 1) {
    std::optional<std::size_t> closing;
    for (std::size_t i = 0; i < tabs.size() && !closing; ++i) {
      const bool is_demo = demo_documents.contains(tabs[i].id);
      if (is_demo || (!on && tabs[i].model.kind == model::ModelKind::Drawing)) closing = i;
    }
    if (!closing) break;
    close_tab(*closing);
  }
}

// Trailing ellipses go first, so "Loft…" gives "Loft is coming in a later build". The ending must
// stay one that is_later recognises.
std::string not_yet(std::string_view verb) {
  constexpr std::string_view kEllipsis = "\u2026";
  while (verb.ends_with(kEllipsis)) verb.remove_suffix(kEllipsis.size());
  std::string out(verb);
  out += " is coming in a later build";
  return out;
}

// NotYet carries just the verb, so its sentence is built here, while Refuse brings its own. Empty
// means the action is no refusal.
std::optional<std::string> refusal_words(const action::Action& a) {
  if (const auto* later = action::get_if<action::NotYet>(&a)) return not_yet(later->verb);
  if (const auto* refusal = action::get_if<action::Refuse>(&a)) return refusal->text;
  return std::nullopt;
}

}  // namespace tarnel_fe::state
