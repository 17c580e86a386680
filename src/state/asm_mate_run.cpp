// Measure between picks on placed parts, the bill of materials sheet, and how the window reaches Mate and
// Measure: their kinds, the selection while either is open, the prompt seams and the command engine.
#include <algorithm>
#include <map>
#include <memory>
#include <utility>

#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/opbar/verbs.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/asm_insert.hpp"
#include "tarnel_fe/state/asm_mate.hpp"
#include "tarnel_fe/state/command.hpp"

namespace tarnel_fe::state::asm_mate {

namespace {

using document::Item;
using ombric_core::selection::item::ItemKind;

// A missing front tab gives false, so callers that pass this test go on to dereference front_doc()
// without a test of their own.
bool front_assembly(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->model.kind == model::ModelKind::Assembly;
}

// A face, edge or corner picked on a placed part.
bool measure_pick_of(const Item& item) {
  // Checking the variant first keeps out faces and edges that don't belong to a placed part, and
  // it lets asm_measured call std::get on an accepted item without a throw.
  if (!std::holds_alternative<Item::OccurrencePick>(item.value)) return false;
  const ItemKind k = item.kind();
  return k == ItemKind::Face || k == ItemKind::Edge || k == ItemKind::Vertex;
}

// "Shaft" of "Shaft.part" or "designs/Shaft.part".
std::string stem_of(std::string_view file) {
  if (const auto slash = file.rfind('/'); slash != std::string_view::npos) file.remove_prefix(slash + 1);
  // Just the last dot counts, so "Motor.v2.part" gives "Motor.v2". A dot in first place is left
  // alone, so ".part" stays whole instead of becoming an empty name.
  if (const auto dot = file.rfind('.'); dot != std::string_view::npos && dot > 0) file = file.substr(0, dot);
  return std::string(file);
}

// Gathers what the verb bar reads into one value. The insert, mate and group parts stay empty
// unless that session or pick exists, so their presence is itself a fact.
opbar::verbs::AsmFacts facts_for(const AppState& state, const engine::asm_::AsmDoc& engine) {
  opbar::verbs::AsmFacts out;
  out.name = engine.title;
  out.ready = engine.doc != nullptr;
  out.failure = engine.failed;
  for (const auto& part : engine.facts.parts) {
    // The cap comes before the narrowing cast; without it 300 free motions would wrap to 44 in
    // eight bits, and 256 would read as none.
    out.parts.push_back({part.path, part.design, part.fixed, static_cast<std::uint8_t>(std::min<std::uint64_t>(part.free, 255))});
  }
  out.mates = engine.facts.mates.size();
  if (const auto* group = asm_::picked_group(state)) out.group = group->name;
  out.suggested = suggested_mate(state);
  if (const auto* insert = asm_insert::active(state)) {
    out.insert = opbar::verbs::AsmFacts::Insert{insert->placed.size(), insert->last_snap.has_value()};
  }
  if (const auto* m = mating(state)) {
    opbar::verbs::AsmFacts::Mating mate;
    mate.readings = m->view.readings.size();
    mate.reading = m->view.kind_title;
    mate.shown = m->view.kind_title.has_value();
    // Reported as 0, 1 or 2, however many picks the session holds.
    mate.filled = static_cast<std::uint8_t>(std::min<std::size_t>(mate_picks(state).size(), 2));
    mate.limits = m->view.angle_limits.has_value();
    mate.flips = m->view.kind_title.has_value();
    out.mate = std::move(mate);
  }
  return out;
}

}  // namespace

// ---- measuring ----

bool measuring(const AppState& state) { return front_assembly(state) && state.front_doc()->measuring; }

// Turning Measure on keeps what is already picked on parts and drops the rest, so a preselected
// face counts at once. Turning it off empties the selection.
void asm_measure(AppState& state, bool on) {
  if (!front_assembly(state)) return;
  auto& doc = *state.front_doc();
  doc.measuring = on;
  if (on) {
    std::erase_if(doc.selection, [](const Item& item) { return !measure_pick_of(item); });
  } else {
    doc.selection.clear();
  }
}

// Needs a front tab, since the selection is reached without a null check; handle calls this after
// measuring() has confirmed one. An unsuitable item leaves the selection as it was.
void measure_pick(AppState& state, Item item) {
  if (!measure_pick_of(item)) {
    state.toast_with("Measure takes a face, an edge or a corner \u00b7 click one on a part", std::nullopt);
    return;
  }
  auto& selection = state.front_doc()->selection;
  std::erase_if(selection, [](const Item& i) { return !measure_pick_of(i); });
  // A second click on something already picked takes it off again.
  if (const auto same = std::ranges::find(selection, item); same != selection.end()) {
    selection.erase(same);
    return;
  }
  selection.push_back(std::move(item));
  // With two picks held, a third pushes out the oldest: A, B and then C leaves B, C.
  if (selection.size() == 3) selection.erase(selection.begin());
}

// The result says whether Escape was used up here. False lets the asm_esc chain go on to the hook
// before it.
bool measure_esc(AppState& state) {
  if (!measuring(state)) return false;
  auto& doc = *state.front_doc();
  doc.measuring = false;
  doc.selection.clear();
  return true;
}

// An empty optional means Measure is closed or the tab has no engine. Inside it, the expected
// carries either the engine's result or its message, so callers have three cases to tell apart.
std::optional<std::expected<engine::asm_::AsmDoc::Measured, std::string>> asm_measured(const AppState& state) {
  if (!measuring(state)) return std::nullopt;
  const auto* engine = asm_::asm_(state);
  if (engine == nullptr) return std::nullopt;
  std::vector<Pick> picks;
  for (const Item& item : state.front_doc()->selection) {
    if (!measure_pick_of(item)) continue;
    const auto& p = std::get<Item::OccurrencePick>(item.value);
    picks.push_back(Pick{p.path, p.connector});
  }
  // Picks go over in selection order, and an empty list is passed on too, which leaves the answer
  // for "nothing picked yet" to the engine.
  return engine->measured(picks);
}

// ---- the bill of materials ----

void show_bom(AppState& state) {
  const auto* engine = asm_::asm_(state);
  if (engine == nullptr) return;
  std::vector<std::string> lines;
  if (engine->doc) {
    const auto& parts = engine->facts.parts;
    for (const auto& row : engine->doc->bom(false)) {
      std::uint64_t free = 0;
      for (const auto& path : row.occurrences) {
        // Rows and facts are separate lists joined by the full occurrence path. An occurrence with
        // no matching fact isn't counted as free.
        const auto fact = std::ranges::find_if(parts, [&](const auto& p) { return std::ranges::equal(p.path, path); });
        if (fact != parts.end() && !fact->fixed &&
            engine::asm_::chip_words(fact->free, fact->can_slide, fact->can_rotate))
          ++free;
      }
      std::string line = row.name + " \u00b7 \u00d7" + std::to_string(row.quantity);
      if (row.material) line += " \u00b7 " + *row.material;
      if (free > 0) line += " \u00b7 " + std::to_string(free) + " still free";
      lines.push_back(std::move(line));
    }
  }
  // A vector searched by name, not a map, so missing designs are listed in the order the parts
  // first mention them.
  std::vector<std::pair<std::string, std::uint64_t>> missing;
  // Runs even when the engine has no document, so waiting parts can still be listed then.
  for (const auto& part : engine->facts.parts) {
    if (!part.waits_on) continue;
    const std::string name = stem_of(*part.waits_on);
    // Counting goes by stem: parts waiting on "a/Shaft.part" and "b/Shaft.part" share one line,
    // "Shaft" with a count of 2.
    const auto at = std::ranges::find(missing, name, &std::pair<std::string, std::uint64_t>::first);
    if (at == missing.end()) {
      missing.emplace_back(name, 1);
    } else {
      ++at->second;
    }
  }
  for (const auto& [name, count] : missing) lines.push_back(name + " \u00b7 missing \u00b7 \u00d7" + std::to_string(count));
  std::string text;
  for (const auto& line : lines) text += (text.empty() ? "" : "\n") + line;
  if (lines.empty()) text = "No parts yet \u00b7 I inserts one";
  files::Sheet sheet;
  sheet.title = "Bill of Materials \u00b7 " + engine->title;
  sheet.text = std::move(text);
  sheet.buttons = {{"Close", files::choice::Cancel{}}};
  state.files.sheet = std::move(sheet);
}

// ---- in the window ----

bool handle(AppState& state, const action::Action& a) {
  namespace ac = action;
  // True means the action was consumed here; false hands it back to the caller for its usual
  // handling.
  switch (a.index()) {
    case ac::kind_index<ac::Mate>:
      mate_action(state, ac::get_if<ac::Mate>(&a)->action);
      return true;
    case ac::kind_index<ac::AsmMeasure>:
      asm_measure(state, ac::get_if<ac::AsmMeasure>(&a)->on);
      return true;
    case ac::kind_index<ac::Select>:
    case ac::kind_index<ac::ToggleSelect>:
    case ac::kind_index<ac::AddSelect>: {
      // Binds to the item inside the action, so nothing is copied until a branch below uses it.
      const Item& item = ac::holds_alternative<ac::Select>(a)         ? ac::get_if<ac::Select>(&a)->item
                         : ac::holds_alternative<ac::ToggleSelect>(a) ? ac::get_if<ac::ToggleSelect>(&a)->item
                                                                      : ac::get_if<ac::AddSelect>(&a)->item;
      // Mate is asked before Measure, so with both open a click becomes a mate pick. Plain,
      // toggling and adding selects act alike in either mode.
      if (mating(state) != nullptr) {
        mate_action(state, MateAction{MateAction::Pick{item}});
        return true;
      }
      if (measuring(state)) {
        measure_pick(state, item);
        return true;
      }
      return false;
    }
    case ac::kind_index<ac::Undo>:
    case ac::kind_index<ac::Redo>:
      // An open Mate takes Undo and Redo for its own steps; the flag passed below is true for
      // Redo.
      if (mating(state) == nullptr) return false;
      mate_undo(state, ac::holds_alternative<ac::Redo>(a));
      return true;
    default:
      return false;
  }
}

// Hooks that keep a "before" wrap the one already installed and fall back to it when neither Mate
// nor Measure applies. This has to run after asm_::install_open, whose asm_edit replaces the hook
// outright and would drop the mate editing added here.
void install(Seams& seams) {
  seams.assembly.mate_open = [](const AppState& s) -> std::optional<std::pair<DocId, std::vector<std::uint64_t>>> {
    if (!s.mating) return std::nullopt;
    return std::pair{s.mating->doc, s.mating->editing};
  };
  seams.assembly.mate_sentence = [](const AppState& s) { return mate_sentence(s); };
  seams.assembly.picks_readout = [](const AppState& s) { return picks_readout(s); };
  seams.assembly.suggested_mate = [](const AppState& s) { return suggested_mate(s); };
  seams.assembly.asm_facts = [](const AppState& s) -> std::optional<opbar::verbs::AsmFacts> {
    const auto* engine = asm_::asm_(s);
    if (engine == nullptr) return std::nullopt;
    return facts_for(s, *engine);
  };
  // Works on a copy and swaps it in at the end, so a holder of the earlier shared engine keeps its
  // hooks unchanged. With no engine installed, it starts from a default one.
  auto e = std::make_shared<command::Engine>(seams.command.engine ? *seams.command.engine : command::Engine{});
  e->assembly_verb = [before = std::move(e->assembly_verb)](AppState& s, std::string_view label) {
    if (label == "BOM") {
      show_bom(s);
    } else if (label == "Measure") {
      asm_measure(s, !measuring(s));
    } else if (before) {
      before(s, label);
    }
  };
  // The items handed in are ignored; Mate opens with an empty list.
  e->open_mate = [](AppState& s, std::vector<Item>) { open_mate(s, {}); };
  // Edit on selected mates opens Mate on them.
  e->asm_edit = [before = std::move(e->asm_edit)](AppState& s) {
    std::vector<std::uint64_t> mates;
    if (const auto* doc = s.front_doc()) {
      for (const Item& item : doc->selection) {
        if (const auto* m = std::get_if<Item::Mate>(&item.value)) mates.push_back(m->id);
      }
    }
    // With no mate selected, or with Mate already open, Edit goes to the earlier hook, which opens
    // the design of a single picked part.
    if (mates.empty() || mating(s) != nullptr) return before && before(s);
    mate_action(s, MateAction{MateAction::EditMates{std::move(mates)}});
    return true;
  };
  e->mating = [](const AppState& s) { return mating(s) != nullptr; };
  e->mate_action = [](AppState& s, command::Engine::MateStep what) {
    using Step = command::Engine::MateStep;
    if (what == Step::NextReading) mate_action(s, MateAction{MateAction::NextReading{}});
    if (what == Step::Flip) mate_action(s, MateAction{MateAction::Flip{}});
    if (what == Step::Limits) mate_action(s, MateAction{MateAction::ToggleLimits{}});
  };
  e->sessions = [before = std::move(e->sessions)](const AppState& s) {
    // Starts from the earlier hook's answer and sets just the mate fields, so other sessions'
    // facts survive.
    auto out = before ? before(s) : command::AsmSessions{};
    if (mating(s) != nullptr) {
      out.mating = true;
      out.mate_picks = !mate_picks(s).empty();
    }
    return out;
  };
  e->asm_esc = [before = std::move(e->asm_esc)](AppState& s) {
    // Escape goes to Mate first, then Measure, then the earlier hook, so one press closes at most
    // one of the two here.
    if (mating(s) != nullptr) return mate_esc(s);
    if (measure_esc(s)) return true;
    return before && before(s);
  };
  e->asm_cancel = [before = std::move(e->asm_cancel)](AppState& s) {
    if (mating(s) != nullptr) return mate_cancel(s);
    return before && before(s);
  };
  e->asm_blocked = [before = std::move(e->asm_blocked)](const AppState& s) -> std::optional<std::string> {
    // While Mate is open its answer is final, even when empty; the earlier hook isn't asked.
    if (mating(s) != nullptr) return mate_blocked(s);
    return before ? before(s) : std::nullopt;
  };
  e->asm_done = [before = std::move(e->asm_done)](AppState& s) {
    if (mating(s) != nullptr) {
      mate_done(s, false);
      return true;
    }
    return before && before(s);
  };
  seams.command.engine = std::move(e);
}

}  // namespace tarnel_fe::state::asm_mate
