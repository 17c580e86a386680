// The per-frame intake of what the part-design workers finished: engines of closed tabs dropped, new tabs
// given engines, results taken in, and the records edits left turned into notices once their design has
// settled and is fully built.
#include <algorithm>
#include <cstdio>

#include "ombric_core/selection.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/engine/facts.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/design/settings.hpp"
#include "tarnel_fe/state/generic.hpp"
#include "tarnel_fe/state/sync.hpp"
#include "tarnel_fe/state/files/opening.hpp"

namespace tarnel_fe::state::design {

namespace {

using engine::facts::FeatureRow;

constexpr std::string_view kWarnPhrases[] = {"removes nothing", "splits nothing", "reaches the part with only"};
constexpr std::string_view kUndoButton = "Undo \u2318Z";

std::size_t intake_kind(const FeatureRow& row) { return row.state.value.index(); }
bool intake_failing(std::size_t k) { return k == 4 || k == 5 || k == 6; }

std::pair<std::string, action::Action> undo_button() { return {std::string(kUndoButton), action::Undo{}}; }
bool opens_repair(const ui::Toast& t) { return t.button && t.button->second.index() == action::Action(action::Repair{}).index(); }

std::string joined_names(const ombric_part::part::Part& part, const std::vector<const FeatureRow*>& rows) {
  std::string out;
  for (const FeatureRow* row : rows) {
    if (!out.empty()) out += ", ";
    out += display_name(part, row->id);
  }
  return out;
}

// The first message of the feature's built result; empty when it has none.
std::string first_message(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto at = part.state.find(id);
  if (!at || *at >= part.results.size()) return {};
  const auto& result = part.results[*at];
  if (!result.warnings.empty()) return result.warnings.front();
  if (!result.notes.empty()) return result.notes.front();
  return {};
}

// The message of a row failed with one (states 4 and 5).
std::optional<std::string> failure_message(const FeatureRow& row) {
  if (const auto* b = std::get_if<ombric_core::browser::RowState::Broken>(&row.state.value)) return b->message;
  if (const auto* b = std::get_if<ombric_core::browser::RowState::AlsoBroken>(&row.state.value)) return b->message;
  return std::nullopt;
}

bool ready(const DesignDoc& engine) { return settled(engine) && fully_built(engine); }

void take_timing(AppState& state) {
  auto& record = state.design_records.timing;
  if (!record) return;
  const DesignDoc* engine = design_of(state, record->doc);
  if (!engine) {
    record.reset();
    return;
  }
  if (!settled(*engine)) return;
  const auto& part = engine->part();
  std::string text = record->text;
  const std::size_t rebuilt = part.report.rebuilt.size();
  if (rebuilt == 0) {
    text += " \u00b7 no feature changed";
  } else {
    const std::size_t parts = engine->facts.parts.size();
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.2f", state.now - record->start);
    text += " \u00b7 rebuilt " + std::to_string(rebuilt) + (rebuilt == 1 ? " feature" : " features") + " in " +
            std::to_string(parts) + (parts == 1 ? " part" : " parts") + " \u00b7 " + seconds + "\u00a0s";
  }
  const std::string was = cleaned_notice(record->text);
  for (auto& t : state.notices) {
    if (t.text == was) {
      t.text = cleaned_notice(text);
      break;
    }
  }
  record.reset();
}

void take_baseline(AppState& state) {
  auto& record = state.design_records.baseline;
  if (!record) return;
  const DesignDoc* engine = design_of(state, record->doc);
  if (!engine) {
    record.reset();
    return;
  }
  if (!ready(*engine)) return;
  const Baseline base = std::move(*record);
  record.reset();
  const auto& part = engine->part();
  if (auto text = health_news(part, engine->facts.rows, base.hurt); !text.empty()) {
    state.toast_with(std::move(text), undo_button());
  }
  std::vector<std::uint64_t> fresh;
  for (const auto id : waiting(*engine)) {
    if (std::ranges::find(base.waiting, id) == base.waiting.end()) fresh.push_back(id);
  }
  if (!fresh.empty()) {
    state.toast_with(waiting_news(part, fresh),
                     std::pair<std::string, action::Action>{"Repair \u2325\u2318E", action::Repair{}});
  }
}

void withdraw_repair_offers(AppState& state) {
  if (!std::ranges::any_of(state.notices, opens_repair)) return;
  const DesignDoc* engine = design(state);
  if (!engine || !ready(*engine)) return;
  const auto key = std::make_tuple(state.front_doc()->id, engine->part().revision, engine->health_revision);
  if (state.design_records.repair_offer == key) return;
  state.design_records.repair_offer = key;
  if (waiting(*engine).empty()) std::erase_if(state.notices, opens_repair);
}

// Face, edge and vertex picks the rebuilt part no longer holds leave the selection of a tab that is
// neither in a command nor in a sketch.
void drop_lost_picks(AppState& state, std::span<const DocId> landed) {
  for (const DocId id : landed) {
    const DesignDoc* engine = design_of(state, id);
    const auto tab = state.tab_of(id);
    if (!engine || !tab || !ready(*engine)) continue;
    document::Document& doc = state.tabs[*tab];
    if (doc.armed || doc.mode == document::Mode::Sketch) continue;
    std::erase_if(doc.selection, [&](const document::Item& item) {
      const auto* pick = std::get_if<document::Item::Pick>(&item.value);
      return pick && !pick->pick.holds(engine->part());
    });
  }
}

void check_after_repair(AppState& state) {
  auto& record = state.design_records.after_repair;
  if (!record) return;
  const DesignDoc* engine = design_of(state, *record);
  if (!engine) {
    record.reset();
    return;
  }
  if (!ready(*engine)) return;
  record.reset();
  const auto& part = engine->part();
  std::string names;
  std::optional<std::string> first;
  for (const auto& row : engine->facts.rows) {
    auto message = failure_message(row);
    if (!message) continue;
    if (!names.empty()) names += ", ";
    names += display_name(part, row.id);
    if (!first) first = std::move(message);
  }
  if (!first) return;
  state.toast_with(names + " is still broken after Repair \u00b7 " + *first, undo_button());
}

// The front tab's armed command previews on its design's preview worker (the engine skips a command it
// already previewed at this revision) once its record builds an engine command; with nothing armed no
// preview shows.
void preview_armed(AppState& state) {
  const document::Document* front = state.front_doc();
  DesignDoc* engine = design_mut(state);
  if (front == nullptr || engine == nullptr) return;
  if (!front->armed) {
    engine->end_preview();
    return;
  }
  if (const auto command = command::armed_command(*front->armed)) engine->preview(*command);
}

// Engines for the tabs of a starter design that have no entry; every other tab is left to `open_designs`.
void open_starter_designs(AppState& state) {
  for (const auto& doc : state.tabs) {
    if (state.designs.contains(doc.id)) continue;
    auto part = engine::starter(doc.name);
    if (!part) continue;
    auto made = std::make_shared<DesignDoc>(DesignDoc::unstarted(std::move(*part)));
    reopen_in_commands(*made);
    made->rebuild();
    state.designs[doc.id] = std::move(made);
    // Its file record: the edited starter is kept for recovery like any design.
    files::track(state, doc.id, std::nullopt, engine::files::Origin{engine::files::Example{doc.name}});
  }
}

}  // namespace

void open_designs(AppState& state) {
  open_starter_designs(state);
  for (const auto& doc : state.tabs) {
    if (state.designs.contains(doc.id)) continue;
    state.designs[doc.id] = nullptr;
    if (doc.name == "Motor mount drawing") state.demo_documents.insert(doc.id);
  }
}

std::string health_news(const ombric_part::part::Part& part, const std::vector<FeatureRow>& rows,
                        std::span<const std::uint64_t> before) {
  std::vector<const FeatureRow*> failing;
  std::vector<const FeatureRow*> warned;
  for (const auto& row : rows) {
    const std::size_t k = intake_kind(row);
    if (std::ranges::find(before, row.id) != before.end()) continue;
    if (intake_failing(k)) failing.push_back(&row);
    if (k == 8) warned.push_back(&row);
  }
  if (!failing.empty()) {
    return std::to_string(failing.size()) + (failing.size() == 1 ? " feature" : " features") +
           " broke: " + joined_names(part, failing);
  }
  if (warned.size() > 1) {
    return std::to_string(warned.size()) + " features built with a warning: " + joined_names(part, warned);
  }
  if (warned.size() == 1) {
    const std::uint64_t id = warned.front()->id;
    const std::string message = first_message(part, id);
    for (const std::string_view phrase : kWarnPhrases) {
      if (const auto at = message.find(phrase); at != std::string::npos) {
        return display_name(part, id) + " " + message.substr(at);
      }
    }
    return display_name(part, id) + " built with a warning \u00b7 " + message;
  }
  return {};
}

std::string waiting_news(const ombric_part::part::Part& part, std::span<const std::uint64_t> ids) {
  std::string names;
  for (const auto id : ids) {
    if (!names.empty()) names += ", ";
    names += display_name(part, id);
  }
  return names + " \u00b7 faces it picks changed shape \u00b7 \u2325\u2318E repairs";
}

void land_commit(AppState& state) {
  auto& slot = state.design_records.committing;
  if (!slot) return;
  DesignDoc* engine = design_of(state, slot->doc);
  if (!engine) {
    slot.reset();
    return;
  }
  if (!ready(*engine)) return;
  std::optional<std::string> message;
  for (const auto& row : engine->facts.rows) {
    if (row.id == slot->feature) message = failure_message(row);
  }
  Committing record = std::move(*slot);
  slot.reset();
  if (!message) return;
  // The step the commit made must still be this tab's latest, found by its serial, not its label.
  const auto latest = std::ranges::find_if(state.undo_stack.rbegin(), state.undo_stack.rend(),
                                           [&](const history::Step& s) { return s.doc == record.doc; });
  if (latest == state.undo_stack.rend() || latest->serial != record.step) return;
  const auto* front = state.front_doc();
  if (!front || front->id != record.doc || front->armed || front->mode != document::Mode::Part) return;
  history::Step step = std::move(*latest);
  state.undo_stack.erase(std::next(latest).base());
  (void)state.revert(record.doc, std::move(step.undo));
  state.design_records.baseline.reset();
  if (auto* tab = state.front_doc(); tab && tab->id == record.doc) {
    tab->armed = std::move(record.armed);
    tab->selection = std::move(record.selection);
  }
  ++state.changes;
  const std::string first_line = message->substr(0, message->find('\n'));
  state.run(action::FlashPrompt{record.name + " can't be made \u00b7 " + first_line});
}

void store_committing(AppState& state, Committing record) {
  // A commit still waiting is settled first: landed when its design is ready, else dropped.
  if (state.design_records.committing) {
    land_commit(state);
    state.design_records.committing.reset();
  }
  state.design_records.committing = std::move(record);
}

bool poll_designs(AppState& state) {
  // 1. Engines of closed tabs go.
  std::erase_if(state.designs, [&](const auto& entry) { return !state.tab_of(entry.first); });
  // 2. Engines for new tabs.
  open_designs(state);
  // 3. Results in; notes of workers that stopped on a panic.
  std::vector<std::string> stops;
  std::vector<std::string> unshown;
  std::vector<DocId> landed;
  for (auto& [id, engine] : state.designs) {
    if (!engine) continue;
    if (engine->poll()) landed.push_back(id);
    if (engine->notice) stops.push_back(*std::exchange(engine->notice, std::nullopt));
    for (auto& problem : std::exchange(engine->unshown, {})) unshown.push_back(std::move(problem));
  }
  for (auto& note : stops) state.toast("The rebuild stopped on a kernel bug: " + note);
  for (auto& problem : unshown) state.toast(std::move(problem));
  // 4. Picks the rebuilt parts lost.
  drop_lost_picks(state, landed);
  // 5. Rebuild timing. 6. A commit taken back. 7. What the edit broke. 8. What Repair left broken.
  take_timing(state);
  land_commit(state);
  take_baseline(state);
  check_after_repair(state);
  // 9. Stale Repair offers.
  withdraw_repair_offers(state);
  // 10. Peer changes into the shared designs. 11. The front tab's view request.
  tarnel_fe::state::sync::land_remote(state);
  serve_frame_request(state);
  // 12. Recovery copies.
  state.keep_recovery();
  // 13.
  preview_armed(state);
  // 14.
  return busy(state);
}

void install(Seams& seams) {
  // Engines come with the first frame's intake, after launch set the labs switch: made at construction,
  // the drawing starter would be marked a demo and closed by it.
  seams.part.follow_units = [](AppState& s) { follow_units(s); };
  seams.part.poll_designs = [](AppState& s) { (void)poll_designs(s); };
  seams.part.prune_selection = [](AppState& s) { prune_selection(s); };
  seams.part.pick_label = [](const AppState& s, const document::Item& item) { return pick_label(s, item); };
  seams.part.said_with = [](std::string_view verb, std::string_view label, bool assembly) {
    return said_with(assembly ? mixed_list() : design_list(), verb, label);
  };
  // The window's undo steps of a design step the design's own history.
  seams.part.design_history = [](const AppState& s, DocId id, bool undo) -> std::optional<bool> {
    const DesignDoc* engine = design_of(s, id);
    if (engine == nullptr) return std::nullopt;
    if (engine->shared) {
      const auto& replica = engine->shared->replica;
      return undo ? !replica.undo_stack.empty() : !replica.redo_stack.empty();
    }
    return undo ? !engine->part().undo.empty() : !engine->part().redo.empty();
  };
  seams.part.design_step = [](AppState& s, DocId id, bool undo) {
    std::vector<std::string> said;
    DesignDoc* engine = design_of(s, id);
    if (engine == nullptr) return said;
    engine->notice.reset();
    (void)(undo ? engine->undo() : engine->redo());
    if (engine->notice) said.push_back(*std::exchange(engine->notice, std::nullopt));
    if (engine->shared)
      for (std::string& message : std::exchange(engine->shared->messages, {})) said.push_back(std::move(message));
    return said;
  };
  // The starters' engines at construction; the tabs without a starter get their entries (and the drawing
  // its demo mark) from the first intake, after launch set the labs switch.
  seams.part.open_designs = [](AppState& s) { open_starter_designs(s); };
  // Rebuild and Stop of a design tab go to its engine; tabs without one keep the demo job.
  seams.part.up_to_date = [](const AppState& s, DocId id) -> std::optional<bool> {
    const DesignDoc* engine = design_of(s, id);
    if (engine == nullptr) return std::nullopt;
    return settled(*engine) && fully_built(*engine) && !generic::still_rebuilding(engine->part());
  };
  seams.part.rebuild = [](AppState& s, DocId id) {
    if (DesignDoc* engine = design_of(s, id)) engine->rebuild();
  };
  seams.part.stop_design = [](AppState& s, DocId id) {
    DesignDoc* engine = design_of(s, id);
    if (engine == nullptr) return Stopped::Nothing;
    if ((engine->rebuild_worker.busy && engine->stopping != engine->rebuild_worker.busy) || engine->queued) {
      engine->stop();
      return Stopped::Engine;
    }
    return engine->stop_preview() ? Stopped::Preview : Stopped::Nothing;
  };
  seams.part.generation = [before = std::move(seams.part.generation)](const AppState& s,
                                                                      DocId id) -> std::optional<std::uint64_t> {
    if (const DesignDoc* engine = design_of(s, id)) return engine->doc.generation;
    return before ? before(s, id) : std::nullopt;
  };
}

}  // namespace tarnel_fe::state::design
