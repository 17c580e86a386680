// The overlays of a part tab: the bar's mode, check marks, dimmed slots, pressed slots, Done and Esc, opening
// Inspect, storing a section, and the findings cache with the entity check.
#include "tarnel_fe/state/analysis.hpp"

#include <algorithm>

#include "base/panic.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/query.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::state::analysis {

// Enforces a single borrower at run time: a second borrow while the first is alive panics. A
// caller must therefore let one result of found go before it calls found again.
FoundCell::Borrow::Borrow(FoundCell& cell) : cell_(&cell) {
  if (cell.lent_) base::panic("the findings cache is already borrowed");
  cell.lent_ = true;
}

// A borrow with no cell has nothing to give back. Otherwise the cache becomes free for the next
// borrower here.
FoundCell::Borrow::~Borrow() {
  if (cell_ != nullptr) cell_->lent_ = false;
}

namespace {

using engine::design::DesignDoc;

// The front tab's overlays count: Part mode, nothing armed.
const document::Document* overlay_doc(const AppState& state) {
  // An armed command or Sketch mode hides the overlays without closing them; their state stays on
  // the document.
  const auto* doc = state.front_doc();
  if (doc == nullptr || doc->armed || doc->mode == document::Mode::Sketch) return nullptr;
  return doc;
}

bool among(const std::vector<std::string>& names, std::string_view name) {
  return std::ranges::find(names, name) != names.end();
}

// The Inspect state for change: a fresh copy the caller stores back.
Inspect inspect_copy(const document::Document& doc) { return doc.inspect ? *doc.inspect : Inspect{}; }
// The stored state is shared and const, so a change is made on a copy that then replaces it whole.
// A raw pointer taken earlier, such as the one from inspecting, must not be used after this.
void keep(document::Document& doc, Inspect value) { doc.inspect = std::make_shared<const Inspect>(std::move(value)); }

// The prompt line's passing note without the stamp.
void set_note(AppState& state, std::optional<std::string> text) {
  // Passing no text clears the note. The time is emptied in both cases.
  state.flash_prompt = std::move(text);
  state.ui.flash_time.reset();
}

// The order Front, Top, Right is that of the enum's values and is shared with kNormals in cut_by.
// A value past Right gets the Front label instead of reading beyond the table.
std::string_view standard_label(ombric_core::form::StandardPlane plane) {
  static constexpr std::string_view kNames[] = {"Front plane", "Top plane", "Right plane"};
  return plane.value < 3 ? kNames[plane.value] : kNames[0];
}

}  // namespace

// ---- queries ----

const Inspect* inspecting(const AppState& state) {
  // The document keeps ownership, so the pointer is good only until the Inspect state is next
  // stored or dropped.
  const auto* doc = state.front_doc();
  return doc != nullptr ? doc->inspect.get() : nullptr;
}

bool inspect_on(const AppState& state, std::string_view name) {
  const Inspect* open = inspecting(state);
  return open != nullptr && among(open->overlays, name);
}

// Repair wins over Print, and Print over Inspect. overlay_slot and overlay_done test them in the
// same order, so a press acts on the mode the bar shows.
std::optional<std::string> overlay_mode(const AppState& state) {
  const auto* doc = overlay_doc(state);
  if (doc == nullptr) return std::nullopt;
  if (doc->repairing) return std::string("Repair");
  if (doc->print.on) return std::string("Print");
  if (doc->inspect) return std::string("Inspect");
  return std::nullopt;
}

// Check marks come from several places: the repair, the print flags, the section and the list of
// overlay names. While Repair is open only Propagate can be marked. A section kept after Inspect
// closes shows no mark, since Section and Flip side need Inspect open.
bool overlay_on(const AppState& state, std::string_view name) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return false;
  if (doc->repairing) return name == "Propagate" && doc->repairing->propagate;
  const bool open = doc->inspect != nullptr;
  if (name == "Flip side") return open && doc->section && doc->section->flipped;
  if (name == "Overhangs" && doc->print.on) return doc->print.overhangs;
  if (name == "Down face" && doc->print.on) return doc->print.down_face;
  if (name == "Section") return open && doc->section.has_value();
  return open && among(doc->inspect->overlays, name);
}

// No value means the slot is not dimmed; a text is the reason it is. With neither Inspect nor
// Print open, nothing is dimmed.
std::optional<std::string> overlay_why(const AppState& state, std::string_view name) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  if (doc->repairing) return repair::repair_why(state, name);
  if (!doc->inspect && !doc->print.on) return std::nullopt;
  // Slots named here are never dimmed in Inspect or Print. Any other slot needs a rule of its own
  // below, or it falls through to the "later build" reason at the end.
  static constexpr std::string_view kFree[] = {"More",     "Section",   "Measure",   "Mass & CG",
                                               "Overhangs", "Down face", "Next issue"};
  if (std::ranges::find(kFree, name) != std::end(kFree)) return std::nullopt;
  if (name == "Flip side") {
    if (doc->section) return std::nullopt;
    return std::string("Needs a section \u00b7 X cuts one");
  }
  if (name == "Check fit") {
    const DesignDoc* dd = design::design(state);
    // A tab without a design gets the same reason as a design with fewer than two parts.
    if (dd == nullptr || dd->part().parts().size() < 2) return std::string("Needs two or more parts");
    return std::nullopt;
  }
  return std::string("Comes in a later build");
}

// Tells why Inspect can't be opened now, or gives nothing when it can. An unfinished command or
// sketch is reported before an open Repair, and both before the kind of tab. open_inspect puts
// this text into its refusal.
std::optional<std::string> overlay_blocked(const AppState& state) {
  const auto* doc = state.front_doc();
  if (doc == nullptr) return std::nullopt;
  if (doc->armed || doc->mode == document::Mode::Sketch) return command::finish_first(state);
  if (doc->repairing) return std::string("Finish Repair first \u00b7 Done applies its choices, Cancel leaves");
  if (const auto why = state.not_a_design_of(doc->id)) {
    // The reason is recognised by its exact wording. If that text were changed at its source but
    // not here, the answer would turn into the one about a demo tab.
    if (*why == "Comes in a later build") return *why;
    return std::string("Inspect reads a design \u00b7 this tab is a demo");
  }
  return std::nullopt;
}

bool picking_down_face(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->print.on && doc->print.down_face;
}

bool print_on(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->print.on;
}

// Gives the selected bodies in the order of the selection, and an empty list without a design.
std::vector<ombric_part::feature::BodyKey> picked_parts(const AppState& state) {
  std::vector<ombric_part::feature::BodyKey> out;
  const auto* doc = state.front_doc();
  const DesignDoc* dd = design::design(state);
  if (doc == nullptr || dd == nullptr) return out;
  const auto parts = dd->part().parts();
  for (const auto& item : doc->selection) {
    const auto* body = std::get_if<document::Item::Body>(&item.value);
    if (body == nullptr) continue;
    // A selected body whose key is not among the design's current parts is left out.
    if (std::ranges::any_of(parts, [&](const auto& p) { return p.key == body->key; })) out.push_back(body->key);
  }
  return out;
}

// Takes at most count names and gives no sign of those left out. With the names A, B and C, a
// count of 3 gives "A, B and C", 2 gives "A and B", 1 gives "A", and 0 gives an empty text.
std::string listed(std::span<const std::string> names, std::size_t count) {
  const std::size_t n = std::min(count, names.size());
  if (n == 0) return {};
  if (n == 1) return names[0];
  std::string out;
  for (std::size_t i = 0; i + 1 < n; ++i) {
    if (i > 0) out += ", ";
    out += names[i];
  }
  return out + " and " + names[n - 1];
}

// ---- operations ----

void cut_at(AppState& state, Section section, bool picked) {
  // Both the standard planes and the picked ones end here. An armed pick survives only a cut that
  // didn't come from a pick, and the note's wording follows from that.
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const bool asking = !picked && doc->inspect && doc->inspect->section_pick;
  const std::string suffix = asking ? ", or pick a plane or face to cut by" : " \u00b7 Pick\u2026 cuts by a face";
  // The note reads the label, so it has to be made before the section is moved into the document.
  set_note(state, "Section at " + section.label + " \u00b7 type an Offset" + suffix + " \u00b7 R flips it \u00b7 \u23ce keeps it");
  doc->section = std::move(section);
  // The pick stays armed only while the section is not from a pick.
  if (doc->inspect && doc->inspect->section_pick != asking) {
    // The asking flag can be true only if the pick was already armed, so this step can disarm the
    // pick but never arm it.
    Inspect open = *doc->inspect;
    open.section_pick = asking;
    keep(*doc, std::move(open));
  }
}

void cut_by(AppState& state, ombric_core::form::StandardPlane plane) {
  auto* doc = state.front_doc();
  // A value past Right has no row in kNormals, so it is turned away before the lookup.
  if (doc == nullptr || plane.value > ombric_core::form::StandardPlane::Right) return;
  static constexpr std::array<std::array<double, 3>, 3> kNormals = {{{0, -1, 0}, {0, 0, 1}, {1, 0, 0}}};
  Section s;
  s.label = std::string(standard_label(plane));
  s.normal = kNormals[plane.value];
  // The cut goes through the middle of what is shown: the offset gains the normal times the
  // centre, axis by axis. For Top and a box from z 0 to 20 that is 10; for Front, whose normal
  // points to minus y, and a box from y 0 to 40 it is -20. Without bounds nothing is added.
  if (const auto box = design::shown_bounds(state)) {
    for (std::size_t i = 0; i < 3; ++i) {
      const double centre = (static_cast<double>(box->min[i]) + static_cast<double>(box->max[i])) * 0.5;
      s.offset += s.normal[i] * centre;
    }
  }
  // A new cut keeps the side the previous section was flipped to.
  s.flipped = doc->section && doc->section->flipped;
  cut_at(state, std::move(s), false);
}

void open_inspect(AppState& state, std::optional<std::string> name) {
  // 1.
  if (auto why = overlay_blocked(state)) {
    state.refuse("Inspect \u00b7 " + *why);
    return;
  }
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // 2.
  if (!name) name = picked_parts(state).empty() ? "Measure" : "Mass & CG";
  // 3.
  doc->print.on = false;
  // Print has to be off before Inspect opens, because the mode, the slots, Done and Esc all test
  // Print first.
  doc->print.down_face = false;
  // 4.
  if (!doc->inspect) {
    Inspect fresh;
    // The section is remembered only when Inspect first opens, so that Esc can bring it back.
    // Opening a further overlay later doesn't overwrite it.
    fresh.kept = doc->section;
    keep(*doc, std::move(fresh));
  }
  Inspect open = inspect_copy(*doc);
  const bool section = *name == "Section";
  // 5-6.
  if (among(open.overlays, *name)) {
    // Asking again for one of these three takes it off, while any other overlay stays on. Opening
    // "Twins" twice removes it; opening "Measure" twice leaves it.
    if (*name == "Twins" || *name == "Check entity" || *name == "Draft analysis") std::erase(open.overlays, *name);
    keep(*doc, std::move(open));
    if (!section) return;
  } else {
    // Section never joins the list of overlays: its state is the document's section itself, which
    // is also what overlay_on reads.
    if (!section) open.overlays.push_back(*name);
    keep(*doc, std::move(open));
    if (!section) return;
  }
  // 7.
  if (design::design(state) != nullptr && state.seams.part.cut_through) {
    // The loop walks a copy of the selection, so nothing called with the state can change the list
    // under it.
    const auto selection = doc->selection;
    // The first selected item that yields a plane decides the cut, and the items after it are not
    // tried.
    for (const auto& item : selection) {
      const auto plane = state.seams.part.cut_through(state, item);
      if (!plane) continue;
      Section s;
      if (const auto* p = std::get_if<document::Item::Plane>(&item.value)) {
        if (const auto* standard = std::get_if<ombric_core::selection::item::PlaneItem::Standard>(&p->plane.value)) {
          s.label = std::string(standard_label(standard->plane));
        }
      }
      // Only a standard plane has its label by now. Other items take the label of the pick, or an
      // empty one if they have none.
      if (s.label.empty()) s.label = design::pick_label(state, item).value_or("");
      s.origin = plane->first;
      s.normal = plane->second;
      s.flipped = doc->section && doc->section->flipped;
      cut_at(state, std::move(s), true);
      return;
    }
  }
  // Nothing selected can cut, so the Front plane serves as a start and the pick is armed for a
  // better choice.
  cut_by(state, ombric_core::form::StandardPlane::Front);
  doc = state.front_doc();
  // The copy is taken after the cut, since cut_at may have stored a new Inspect state. An older
  // copy would undo that.
  Inspect asking = inspect_copy(*doc);
  asking.section_pick = true;
  keep(*doc, std::move(asking));
  // This has to come last, because cut_by has just set a note of its own.
  set_note(state, "Pick a plane or face to cut by \u00b7 or choose Front, Top or Right");
}

// A pressed slot goes to the open mode: Repair, then Print, then Inspect. Section and Flip side
// are handled before the test for Inspect, so they also work on a section when Inspect is closed.
void overlay_slot(AppState& state, std::string_view name) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  if (doc->repairing) {
    repair::repair_verb(state, name);
    return;
  }
  if (doc->print.on) {
    print_slot(state, name);
    return;
  }
  if (name == "Section") {
    section_key(state);
    return;
  }
  if (name == "Flip side") {
    if (doc->section) doc->section->flipped = !doc->section->flipped;
    return;
  }
  if (!doc->inspect) return;
  Inspect open = inspect_copy(*doc);
  if (among(open.overlays, name)) {
    std::erase(open.overlays, std::string(name));
  } else {
    open.overlays.emplace_back(name);
    // Turning on one of these three disarms a waiting section pick. Turning one off leaves the
    // pick as it was.
    if (name == "Draft analysis" || name == "Mass & CG" || name == "Measure") open.section_pick = false;
  }
  keep(*doc, std::move(open));
}

// True means the press was used up; false leaves it to the caller. One press ends one mode.
bool overlay_done(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr || doc->armed) return false;
  if (doc->repairing) {
    if (design::design(state) == nullptr) return false;
    return repair::repair_enter(state);
  }
  if (doc->print.on) {
    // The print flags are cleared before the save is called, so the save already sees Print
    // closed. The hook may be empty, and Print then simply closes.
    doc->print.on = false;
    doc->print.down_face = false;
    if (state.seams.files.print_save) state.seams.files.print_save(state);
    return true;
  }
  if (doc->inspect) {
    // This also drops the remembered section, so after Done the earlier one can't be brought back
    // by Esc. The current section stays on the document.
    doc->inspect.reset();
    if (doc->section) set_note(state, "Section kept \u00b7 click the chip to change it \u00b7 \u21e7X takes it off");
    return true;
  }
  return false;
}

// Steps back one level for each press and returns true when it used the press. In Print with the
// down face being picked, the first press ends the pick and the second closes Print. Unlike Done,
// it doesn't call print_save.
bool overlay_cancel(AppState& state) {
  auto* doc = state.front_doc();
  if (doc == nullptr) return false;
  // 1.
  if (doc->repairing) {
    state.run(action::FlashPrompt{"Repair stays open \u00b7 Done applies the choices \u00b7 Cancel (a click) leaves without them"});
    return true;
  }
  // 2.
  if (doc->print.on) {
    if (doc->print.down_face) {
      doc->print.down_face = false;
      set_note(state, std::nullopt);
    } else {
      doc->print.on = false;
    }
    return true;
  }
  // 3.
  if (!doc->inspect) return false;
  if (doc->inspect->section_pick) {
    Inspect open = inspect_copy(*doc);
    open.section_pick = false;
    keep(*doc, std::move(open));
    set_note(state, std::nullopt);
    return true;
  }
  // The remembered section lives inside the Inspect state, so it must be copied out before the
  // reset. If there was none when Inspect opened, a section made since then goes away.
  doc->section = doc->inspect->kept;
  doc->inspect.reset();
  return true;
}

// ---- findings ----

FoundCell::Borrow found(AppState& state) {
  // Hands out the cache already matched to the front design, and the caller holds the borrow for
  // as long as it keeps the result.
  FoundCell::Borrow cache = state.found.borrow();
  const auto* doc = state.front_doc();
  const DesignDoc* dd = design::design(state);
  if (doc != nullptr && dd != nullptr) {
    // The key joins the document with its scene revision, so a rebuild or a change of tab empties
    // the whole cache. Going from one tab to another and back therefore computes the findings
    // again.
    const Found::Key key{true, doc->id, dd->scene_revision};
    if (!(cache->key == key)) {
      *cache = Found{};
      cache->key = key;
    }
  } else if (cache->key.valid) {
    *cache = Found{};
  }
  return cache;
}

std::vector<std::pair<std::string, std::vector<std::string>>> entity_check(AppState& state) {
  // The optional is copied out and the borrow ends with the initializer, so the move below takes
  // from the copy and the cache keeps its own.
  if (auto held = found(state)->entity_check) return std::move(*held);
  const DesignDoc* dd = design::design(state);
  if (dd == nullptr) return {};
  const auto& part = dd->part();
  std::vector<std::pair<std::string, std::vector<std::string>>> out;
  for (const auto& info : part.parts()) {
    const auto* body = part.part_body(info.key);
    if (body == nullptr) continue;
    // A part without issues still gets a row. Only a part with no body is passed over.
    out.emplace_back(info.name, ombric_part::query::body_issues(*body));
  }
  // The cache is borrowed again for the store instead of being held during the checks, where
  // another call to found would panic. A copy goes in, and the list itself is returned.
  found(state)->entity_check = out;
  return out;
}

namespace {

// The payload of the kind the switch picked.
template <class K>
const K& inspect_as(const action::Action& a) {
  // get_if gives null for another kind, and the result is dereferenced unchecked. Call this only
  // inside the case that has just matched the same kind.
  return *action::get_if<K>(&a);
}

}  // namespace

// Returns true for an action it has taken and false for one that belongs elsewhere. The CutBy,
// SectionOff and SectionOffset actions built by the agent's view command are among its cases.
bool handle(AppState& state, const action::Action& a) {
  switch (a.index()) {
    case action::kind_index<action::Inspect>:
      analysis::open_inspect(state, inspect_as<action::Inspect>(a).overlay);
      return true;
    case action::kind_index<action::Section>:
      analysis::section_key(state);
      return true;
    case action::kind_index<action::CutBy>:
      analysis::cut_by(state, inspect_as<action::CutBy>(a).plane);
      return true;
    case action::kind_index<action::ArmSectionPick>:
      analysis::arm_section_pick(state);
      return true;
    case action::kind_index<action::EditSection>:
      analysis::edit_section(state);
      return true;
    case action::kind_index<action::SectionOff>:
      analysis::section_off(state);
      return true;
    case action::kind_index<action::DraftAngle>:
      analysis::set_draft_deg(state, inspect_as<action::DraftAngle>(a).degrees);
      return true;
    case action::kind_index<action::SectionOffset>:
      analysis::section_offset(state, inspect_as<action::SectionOffset>(a).value);
      return true;
    default:
      return false;
  }
}

// Fills the hooks through which other code reaches the overlays. open_inspect itself goes through
// cut_through, and while that is empty it ignores the selection and cuts by the Front plane.
void install(Seams& seams) {
  seams.part.overlay_mode = [](const AppState& s) { return overlay_mode(s); };
  seams.part.cut_through = [](const AppState& s, const document::Item& item) { return cut_through(s, item); };
}

}  // namespace tarnel_fe::state::analysis
