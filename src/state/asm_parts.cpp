// The part edits of the front assembly through its edit step: typed moves and drags, copy, paste, duplicate
// and delete, fix, hide, show and ungroup; the dispatch of their actions and the seams they answer.
#include <algorithm>
#include <utility>

#include "ombric_assembly/assembly.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::asm_ {

namespace {

namespace oa = ombric_assembly::assembly;
using document::Item;

constexpr std::string_view kPartsUndoButton = "Undo \u2318Z";
constexpr std::string_view kPickFirst = "Pick a part first \u00b7 K fixes it, Y hides it, \u232b deletes it";
constexpr std::string_view kNothingToPaste = "Nothing to paste \u00b7 pick parts and press \u2318C first";

cadkernel::math::Vec3 vec(const action::P3& p) { return {p[0], p[1], p[2]}; }

// Scans the parts one by one and returns null for an id that has no fact. The pointer leads into
// the engine's own list, so don't keep it across an edit that may rebuild the facts.
const engine::asm_::PartFact* fact_of(const AsmDoc& engine, std::uint64_t id) {
  const auto& parts = engine.facts.parts;
  const auto at = std::ranges::find(parts, id, &engine::asm_::PartFact::id);
  return at == parts.end() ? nullptr : &*at;
}

// The Mate command is open on the front tab.
bool mating_here(const AppState& state) {
  const auto* doc = state.front_doc();
  // The seam may not be installed; the panel then counts as closed.
  if (doc == nullptr || !state.seams.assembly.mate_open) return false;
  const auto open = state.seams.assembly.mate_open(state);
  // The open mate must belong to the front tab and that tab's armed command must be "Mate"; a
  // panel left open on another tab doesn't count.
  return open && open->first == doc->id && doc->armed && doc->armed->command == "Mate";
}

// " with the mate between them", " · 1 mate to parts not copied stays behind" and their plurals.
std::string mates_words(std::size_t copied, std::uint64_t behind) {
  // Both counts at zero give an empty string. With 2 copied and 1 behind it reads " with the 2
  // mates among them · 1 mate to parts not copied stays behind".
  std::string out;
  if (copied == 1) out += " with the mate between them";
  if (copied > 1) out += " with the " + std::to_string(copied) + " mates among them";
  if (behind == 1) out += " \u00b7 1 mate to parts not copied stays behind";
  if (behind > 1) out += " \u00b7 " + std::to_string(behind) + " mates to parts not copied stay behind";
  return out;
}

// Each part in order through the setter; the first refusal stops it.
template <class Set>
Operation each_part(std::vector<std::uint64_t> parts, Set set) {
  // The closure owns its list of ids, so it doesn't depend on the caller's storage. When a part is
  // refused, the parts before it have already been changed in `working`; the returned reason tells
  // the edit step that the edit failed, and nullopt means all went through.
  return [parts = std::move(parts), set](oa::Assembly& working) -> std::optional<std::string> {
    for (const std::uint64_t part : parts) {
      if (auto done = set(working, part); !done) return std::move(done.error());
    }
    return std::nullopt;
  };
}

// Callers hand in spans, and the copy keeps the edit closure from pointing into memory it doesn't
// own.
std::vector<std::uint64_t> owned(std::span<const std::uint64_t> parts) { return {parts.begin(), parts.end()}; }

}  // namespace

// ---- moving ----

void place_part(AppState& state, std::uint64_t part, std::uint8_t coordinate, double value) {
  // Coordinates 0 to 2 are labelled as moves and higher ones as turns, so coordinate 1 gives "Move
  // …" and 4 gives "Turn …".
  if (asm_(state) == nullptr) return;
  const std::uint64_t one[] = {part};
  auto label = std::string(coordinate <= 2 ? "Move " : "Turn ") + named(state, one);
  edit_asm(state, std::move(label), [=](oa::Assembly& working) -> std::optional<std::string> {
    const auto& instances = working.state.instances;
    // The placement is read from the working assembly, not from the facts, so `with_place` changes
    // one coordinate of the state being edited and the result is set as a whole.
    const auto at = std::ranges::find(instances, part, &ombric_assembly::model::Instance::id);
    if (at == instances.end()) return std::string("no such part");
    const auto placement = engine::asm_::with_place(at->placement, coordinate, value);
    if (auto set = working.set_placement(part, placement); !set) return std::move(set.error());
    return std::nullopt;
  });
}

// Runs one phase of a drag; the drag itself lives in the engine between calls. Start opens it, To
// feeds it the pointer's ray, Drop ends it, and the remaining phase cancels it. An undo step is
// recorded on Drop alone, so a long drag is undone in one go.
void part_drag(AppState& state, const action::PartDragStep& phase) {
  auto* engine = asm_mut(state);
  if (engine == nullptr) return;
  using Step = action::PartDragStep;
  if (const auto* start = std::get_if<Step::Start>(&phase.what)) {
    const std::uint64_t one[] = {start->id};
    auto label = "Move " + named(state, one);
    // The label is handed over at the start and comes back with the `Moved` result, which names
    // the undo step.
    if (auto refused = engine->drag_start(start->id, vec(start->grab), vec(start->toward), std::move(label));
        !refused) {
      state.toast_with(std::move(refused.error()), std::nullopt);
    }
  } else if (const auto* to = std::get_if<Step::To>(&phase.what)) {
    engine->drag_to(vec(to->origin), vec(to->dir));
  } else if (std::holds_alternative<Step::Drop>(phase.what)) {
    // A drop that is neither `Moved` nor `Refused` needs no word to the user and falls through.
    auto dropped = engine->drag_drop();
    if (auto* moved = std::get_if<engine::asm_::dropped::Moved>(&dropped)) {
      prune_asm_selection(state);
      // A drop solved back onto where it started keeps no step: none is recorded for it.
      if (!moved->stepped) return;
      auto undo = design::said_with(design::mixed_list(), "Undid", moved->label);
      state.record(history::AssemblyStep{true}, std::move(moved->label), std::move(undo));
    } else if (auto* refused = std::get_if<engine::asm_::dropped::Refused>(&dropped)) {
      state.run(action::Refuse{std::move(refused->why)});
    }
  } else {
    // Cancelling drops the drag without recording anything in the history.
    engine->dragging.reset();
  }
}

// ---- copies and deletes ----

void copy_parts(AppState& state) {
  // Keeps the document's id and the part ids, not the parts themselves. A later paste therefore
  // duplicates the parts as they are at that moment, edits since the copy included.
  auto parts = picked_occurrences(state);
  if (parts.empty()) {
    state.run(action::Refuse{"Pick the parts to copy \u00b7 \u2318V then places copies beside them"});
    return;
  }
  // The text is made before `parts` is moved into the state, since `named` still needs the ids.
  auto text = "Copied " + named(state, parts) + " \u00b7 \u2318V places copies beside them, with the mates among them";
  state.copied_parts = std::pair{state.front_doc()->id, std::move(parts)};
  state.toast_with(std::move(text), std::nullopt);
}

void paste_parts(AppState& state) {
  if (!state.copied_parts) {
    state.run(action::Refuse{std::string(kNothingToPaste)});
    return;
  }
  const auto& [from, parts] = *state.copied_parts;
  const auto* doc = state.front_doc();
  if (doc == nullptr) return;
  // Part ids mean something only inside their own assembly, so a paste elsewhere is refused. If
  // the source tab is still open the message names it; if it has been closed, there is nothing
  // left to paste.
  if (from != doc->id) {
    const auto tab = state.tab_of(from);
    if (!tab) {
      state.run(action::Refuse{std::string(kNothingToPaste)});
      return;
    }
    state.run(action::Refuse{"The parts copied are in " + state.tabs[*tab].name +
                             " \u00b7 paste them there, or Insert their design here"});
    return;
  }
  // Parts deleted since the copy are dropped from the list: of three copied parts with one
  // deleted, two are pasted. The paste is refused when none remain.
  std::vector<std::uint64_t> kept;
  if (const auto* engine = asm_(state)) {
    for (const std::uint64_t part : parts) {
      if (fact_of(*engine, part) != nullptr) kept.push_back(part);
    }
  }
  if (kept.empty()) {
    state.run(action::Refuse{"The parts copied aren't in this assembly any more \u00b7 pick parts and press \u2318C"});
    return;
  }
  // From here a paste is a duplicate, with the same Mate check, selection change and undo step.
  duplicate_parts(state, std::move(kept));
}

// Reached from the Duplicate action and from paste. The copies are made by the engine, and this
// records the step and tells the user which mates came along.
void duplicate_parts(AppState& state, std::vector<std::uint64_t> parts) {
  if (mating_here(state)) {
    state.run(action::Refuse{"Duplicate waits for the Mate panel \u00b7 Done or esc, then Duplicate"});
    return;
  }
  if (parts.empty()) {
    state.run(action::Refuse{"Pick the parts to duplicate \u00b7 \u2318C then \u2318V does it too"});
    return;
  }
  auto label = "Duplicate " + named(state, parts);
  auto* engine = asm_mut(state);
  if (engine == nullptr) return;
  auto done = engine->duplicate(parts, label);
  if (!done) {
    state.run(action::Refuse{std::move(done.error())});
    return;
  }
  auto* doc = state.front_doc();
  // The copies replace the selection, so a move or delete that follows acts on them and not on the
  // originals.
  doc->selection.clear();
  for (const auto& [part, copy] : done->copies) doc->selection.push_back(Item{Item::Occurrence{{copy}}});
  // `mates` are the ones made among the copies, and `left_out` counts those that tie a copied part
  // to one that wasn't copied.
  auto text = label + mates_words(done->mates.size(), done->left_out);
  auto undo = design::said_with(design::mixed_list(), "Undid", label);
  state.record_toast_as(std::string(kPartsUndoButton), history::AssemblyStep{true}, std::move(text), std::move(undo));
}

std::string delete_label(const AppState& state, std::span<const std::uint64_t> parts) {
  std::size_t mates = 0;
  if (const auto* engine = asm_(state)) {
    // A mate counts once however many of its parts are going. Deleting two parts joined by a
    // single mate therefore gives " (1 mate)", not 2.
    mates = static_cast<std::size_t>(std::ranges::count_if(engine->facts.mates, [&](const auto& mate) {
      return std::ranges::any_of(mate.parts,
                                 [&](std::uint64_t p) { return std::ranges::find(parts, p) != parts.end(); });
    }));
  }
  auto label = "Delete " + named(state, parts);
  if (mates == 1) label += " (1 mate)";
  if (mates > 1) label += " (" + std::to_string(mates) + " mates)";
  return label;
}

void delete_parts(AppState& state, std::span<const std::uint64_t> parts) {
  // The label is worked out before the edit runs, while the facts still list the parts and their
  // mates.
  edit_asm(state, delete_label(state, parts),
           each_part(owned(parts), [](oa::Assembly& working, std::uint64_t part) { return working.remove(part); }));
}

// ---- holding and showing ----

std::string fix_word(const AppState& state) {
  const auto parts = picked_occurrences(state);
  const auto* engine = asm_(state);
  if (parts.empty() || engine == nullptr) return "Fix";
  // Says "Unfix" only when all picked parts are fixed: two fixed and one loose give "Fix", which
  // then fixes the loose one too. A part without a fact counts as loose.
  const bool all = std::ranges::all_of(parts, [&](std::uint64_t id) {
    const auto* fact = fact_of(*engine, id);
    return fact != nullptr && fact->fixed;
  });
  return all ? "Unfix" : "Fix";
}

void fix_selection(AppState& state) {
  if (asm_(state) == nullptr) return;
  // The direction is taken from `fix_word`, so the action does what the word says. An empty
  // selection passes through and gets the "Pick a part first" answer from `fix_parts`.
  fix_parts(state, picked_occurrences(state), fix_word(state) == "Fix");
}

void fix_parts(AppState& state, std::span<const std::uint64_t> parts, bool fix) {
  if (parts.empty()) {
    state.run(action::Refuse{std::string(kPickFirst)});
    return;
  }
  edit_asm(state, std::string(fix ? "Fix " : "Unfix ") + named(state, parts),
           each_part(owned(parts),
                     [fix](oa::Assembly& working, std::uint64_t part) { return working.set_fixed(part, fix); }));
}

void show_parts(AppState& state, std::span<const std::uint64_t> parts, bool show) {
  if (parts.empty()) {
    state.run(action::Refuse{std::string(kPickFirst)});
    return;
  }
  edit_asm(state, std::string(show ? "Show " : "Hide ") + named(state, parts),
           each_part(owned(parts), [show](oa::Assembly& working, std::uint64_t part) {
             // Hiding is addressed by a path of ids; a path with this one id means the part
             // itself. The flag is turned round because the model stores hidden, not shown.
             return working.set_hidden(ombric_assembly::model::Path{part}, !show);
           }));
}

// Gives the group only when the selection is exactly its members, and null otherwise. The pointer
// leads into the engine's facts and is meant for use at once.
const ombric_assembly::model::Group* picked_group(const AppState& state) {
  const auto* engine = asm_(state);
  const auto* doc = state.front_doc();
  if (engine == nullptr || doc == nullptr || engine->facts.parts.empty()) return nullptr;
  const auto parts = picked_occurrences(state);
  if (parts.empty()) return nullptr;
  // Looking at the first part's group is enough: if the selection is one whole group, all the
  // other parts belong to it too.
  const auto* fact = fact_of(*engine, parts.front());
  if (fact == nullptr || !fact->group) return nullptr;
  const auto& groups = engine->facts.groups;
  const auto at = std::ranges::find(groups, *fact->group, &ombric_assembly::model::Group::id);
  if (at == groups.end()) return nullptr;
  // The first comparison turns down a selection that holds something besides parts, the second one
  // with too few or too many parts. With a group of 1, 2 and 3, picking 1 and 2 fails here, while
  // picking 1, 2 and 9 passes to the member check and fails there.
  if (doc->selection.size() != parts.size() || parts.size() != at->members.size()) return nullptr;
  const bool all = std::ranges::all_of(
      at->members, [&](std::uint64_t member) { return std::ranges::find(parts, member) != parts.end(); });
  return all ? &*at : nullptr;
}

void ungroup(AppState& state, std::uint64_t group) {
  const auto* engine = asm_(state);
  if (engine == nullptr) return;
  const auto& groups = engine->facts.groups;
  // The facts supply the name for the label; an id that isn't among the groups is ignored without
  // a message. The closure captures the id alone, so it holds no pointer into the facts.
  const auto at = std::ranges::find(groups, group, &ombric_assembly::model::Group::id);
  if (at == groups.end()) return;
  edit_asm(state, "Ungroup '" + at->name + "'", [group](oa::Assembly& working) -> std::optional<std::string> {
    if (auto done = working.ungroup(group); !done) return std::move(done.error());
    return std::nullopt;
  });
}

// ---- in the window ----

bool handle(AppState& state, const action::Action& a) {
  namespace ac = action;
  // Returns true when the action has been dealt with here, even if it was refused or did nothing.
  // False leaves it to other handlers.
  switch (a.index()) {
    case ac::kind_index<ac::Undo>:
    case ac::kind_index<ac::Redo>: {
      // The first ⌘Z (or ⇧⌘Z) in a drag only ends it.
      const auto* engine = asm_(state);
      // With no drag running, Undo and Redo aren't taken here, so the ordinary history can act on
      // them.
      if (engine == nullptr || !engine->dragging) return false;
      part_drag(state, ac::PartDragStep{ac::PartDragStep::Cancel{}});
      return true;
    }
    case ac::kind_index<ac::PlacePart>: {
      const auto& p = *ac::get_if<ac::PlacePart>(&a);
      place_part(state, p.part, p.axis, p.value);
      return true;
    }
    case ac::kind_index<ac::AsmPart>: {
      const auto& p = *ac::get_if<ac::AsmPart>(&a);
      asm_part(state, p.part, p.action);
      return true;
    }
    case ac::kind_index<ac::PartDrag>:
      part_drag(state, ac::get_if<ac::PartDrag>(&a)->step);
      return true;
    case ac::kind_index<ac::Ungroup>:
      ungroup(state, ac::get_if<ac::Ungroup>(&a)->group);
      return true;
    case ac::kind_index<ac::Duplicate>:
      duplicate_parts(state, picked_occurrences(state));
      return true;
    case ac::kind_index<ac::CopyParts>:
      copy_parts(state);
      return true;
    case ac::kind_index<ac::PasteParts>:
      paste_parts(state);
      return true;
    case ac::kind_index<ac::NewAssembly>:
      (void)new_assembly(state);
      return true;
    default:
      return false;
  }
}

void install_editing(Seams& seams) {
  // Three answers: nullopt when the tab has no assembly engine, the title with false while there
  // is no document, and otherwise whether the newest step in the asked direction exists and
  // carries a label.
  seams.assembly.asm_history = [](const AppState& s, DocId id, bool undo) -> std::optional<AsmHistory> {
    const auto* e = asm_of(s, id);
    if (e == nullptr) return std::nullopt;
    if (!e->doc) return AsmHistory{e->title, false};
    const auto& list = undo ? e->doc->assembly.undo : e->doc->assembly.redo;
    return AsmHistory{std::nullopt, !list.empty() && list.back().label.has_value()};
  };
  // The engine's flag is the opposite of this one, so an undo passes false and a redo passes true.
  // The step can take parts away, which is why the selection is pruned afterwards.
  seams.assembly.asm_step = [](AppState& s, DocId id, bool undo) {
    const auto at = s.assemblies.find(id);
    if (at == s.assemblies.end() || at->second == nullptr) return;
    (void)at->second->undo(!undo);
    prune_asm_selection(s);
  };
  seams.assembly.part_drag = [](const AppState& s, DocId id) {
    const auto* e = asm_of(s, id);
    return e != nullptr && e->dragging.has_value();
  };
  // Gathers what the prompt needs from the front assembly, or nullopt when the front tab isn't
  // one.
  seams.assembly.asm_prompt = [](const AppState& s) -> std::optional<AsmPrompt> {
    const auto* e = asm_(s);
    if (e == nullptr) return std::nullopt;
    AsmPrompt prompt;
    prompt.drawn = e->scene != nullptr;
    // A failure wins over the busy text, and a worker that has panicked isn't reported as busy, so
    // the prompt doesn't claim work that will not finish.
    if (e->failed) {
      prompt.status = *e->failed;
    } else if (e->worker.busy && !e->worker.panicked()) {
      prompt.status = std::string(e->state) + " " + e->title;
    }
    prompt.placed = e->facts.parts.size();
    prompt.staged = e->staged.has_value();
    // Adds one flag per picked part in the order of the picks, so the length of the list also
    // tells how many are picked. An id without a fact still adds its entry, as not fixed.
    for (const std::uint64_t id : picked_occurrences(s)) {
      const auto* fact = fact_of(*e, id);
      prompt.picked_fixed.push_back(fact != nullptr && fact->fixed);
    }
    return prompt;
  };
}

}  // namespace tarnel_fe::state::asm_
