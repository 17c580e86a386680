// The Mate command: the record, picks kept in the tab's selection, staging the draft when it changes, the
// actions, prompt, readout and suggestion, Esc, undo and redo, cancelling, Done and settling a placed mate's
// fight.
#include "tarnel_fe/state/asm_mate.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <utility>

#include "base/numtext.hpp"
#include "ombric_assembly/model/kind.hpp"
#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/engine/asm.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/asm.hpp"
#include "tarnel_fe/state/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state::asm_mate {

namespace {

namespace am = ombric_assembly::model;
using document::Item;
using ombric_core::selection::item::ItemKind;
using engine::asm_::AsmDoc;

constexpr double kPi = std::numbers::pi;
constexpr std::string_view kUndoButton = "Undo \u2318Z";
// mate_sentence compares against this same text to decide whether to add the count, so both must
// keep using the one constant.
constexpr std::string_view kSecondPick = "Pick an edge on a second part";

bool is_pick(const Item& item) { return std::holds_alternative<Item::OccurrencePick>(item.value); }

// False when no document is in front, so a true result also means front_doc can be dereferenced.
bool is_assembly(const AppState& state) {
  const auto* doc = state.front_doc();
  return doc != nullptr && doc->model.kind == model::ModelKind::Assembly;
}

// The session `mating` finds, reached through the state that owns it.
Mating* mating_mut(AppState& state) { return mating(std::as_const(state)) != nullptr ? state.mating.get() : nullptr; }

void say(AppState& state, std::string text) { state.run(action::Refuse{std::move(text)}); }

// The placed part a pick is on: the fact of its path, else of its first instance.
const engine::asm_::PartFact* fact_of(const AsmDoc& engine, std::span<const std::uint64_t> path) {
  const auto& parts = engine.facts.parts;
  for (const auto& part : parts) {
    if (std::ranges::equal(part.path, path)) return &part;
  }
  if (path.empty()) return nullptr;
  // With no exact match, the first id of the path decides: a pick on path 7, 3 falls back to the
  // part whose id is 7. An id that isn't there gives null.
  const auto at = std::ranges::find(parts, path.front(), &engine::asm_::PartFact::id);
  return at == parts.end() ? nullptr : &*at;
}

// The limits Limits switches on: half a turn each way for an angular mate, else 100 mm.
std::pair<double, double> default_limits(const MateView& view) {
  // The angular pair is in radians, the unit limits are stored in. Anything but true in
  // angle_limits takes the length pair.
  return view.angle_limits == true ? std::pair{-kPi, kPi} : std::pair{-100.0, 100.0};
}

// Whether the shown kind's value is an angle.
bool angular_value(const MateView& view) {
  if (!view.kind_title) return false;
  // The view carries the kind's title rather than the kind itself, so the table is searched for
  // the matching title. No title or no match counts as not an angle, and draft_of then uses the
  // offset.
  for (std::size_t k = 0; k < am::MATE_KIND_COUNT; ++k) {
    const auto& row = am::info(static_cast<am::MateKind>(k));
    if (row.title == *view.kind_title) return row.value_kind == am::ValueKind::Angle;
  }
  return false;
}

// Searches from the back and skips items that aren't picks, so with pick, mate, pick it is the
// last entry that goes. `taken` is left alone when there is no pick.
void remove_last_pick(document::Document& doc, std::optional<Item>* taken) {
  for (auto it = doc.selection.rbegin(); it != doc.selection.rend(); ++it) {
    if (!is_pick(*it)) continue;
    if (taken != nullptr) *taken = *it;
    // A reverse iterator's base points one element past the one it names, so it has to be advanced
    // once before base gives the element to erase.
    doc.selection.erase(std::next(it).base());
    return;
  }
}

bool has_pick(const document::Document& doc) { return std::ranges::any_of(doc.selection, is_pick); }

void select_mates(document::Document& doc, std::span<const std::uint64_t> ids) {
  doc.selection.clear();
  for (const std::uint64_t id : ids) doc.selection.push_back(Item{Item::Mate{id}});
}

// Keeps the selection to one pick a part and at most two picks as they are taken. The same item
// again removes it, another item on the same part replaces the old one in place, and a new part is
// added or takes over the second pick.
void take_pick(AppState& state, Mating& m, const Item& item) {
  if (!is_pick(item)) {
    state.toast_with("Mate takes faces and edges \u00b7 pick one on the canvas", std::nullopt);
    return;
  }
  auto& selection = state.front_doc()->selection;
  const auto& path = std::get<Item::OccurrencePick>(item.value).path;
  if (const auto same = std::ranges::find(selection, item); same != selection.end()) {
    selection.erase(same);
  } else if (const auto part = std::ranges::find_if(selection,
                                                    [&](const Item& i) {
                                                      const auto* p = std::get_if<Item::OccurrencePick>(&i.value);
                                                      return p != nullptr && p->path == path;
                                                    });
             part != selection.end()) {
    *part = item;
  } else if (std::ranges::count_if(selection, is_pick) >= 2) {
    // With A and B picked, a pick on a third part C gives A and C: the first pick stays and the
    // second is overwritten. The count above guarantees that a second one is found.
    auto second = std::ranges::find_if(selection, is_pick);
    second = std::find_if(std::next(second), selection.end(), is_pick);
    *second = item;
  } else {
    selection.push_back(item);
  }
  // While two or more mates are edited, restage_mate leaves picks out of the draft. Dropping the
  // group here lets the new pick take effect and turns the session into one for a new mate.
  if (m.editing.size() >= 2) m.editing.clear();
  restage_mate(state);
}

// The pick whose part's label ends the view's words for it, cleared from the selection.
void clear_pick(AppState& state, Mating& m, MateAction::Side which) {
  // A group edit stages no picks, so there is none to clear.
  if (m.editing.size() >= 2) return;
  const auto& words = which == MateAction::Side::First ? m.view.moving_words : m.view.staying_words;
  const auto* engine = asm_::asm_(state);
  if (words && engine != nullptr) {
    for (const Pick& pick : mate_picks(state)) {
      const auto* fact = fact_of(*engine, pick.path);
      // An empty label must be skipped, because every string ends with the empty string and the
      // wrong pick would be cleared.
      if (fact == nullptr || fact->label.empty() || !words->ends_with(fact->label)) continue;
      const Item item{Item::OccurrencePick{pick.path, pick.reference}};
      // The item is rebuilt from the pick and erased by equality, so path and reference must both
      // equal those in the selection. Leaving the loop right after keeps it to one part.
      std::erase(state.front_doc()->selection, item);
      break;
    }
  }
  restage_mate(state);
}

// Moves the running count forward to the reading asked for instead of setting it. With 3 readings,
// number 2 shown and 0 wanted, the step is (3 + 0 - 2) % 3 = 1. With no readings the divisor
// becomes 1 and the step is 0.
void use_reading(Mating& m, std::uint64_t n) {
  const auto count = static_cast<std::int64_t>(m.view.readings.size());
  const auto shown = static_cast<std::int64_t>(m.view.reading);
  const std::int64_t ahead = std::max<std::int64_t>(count + static_cast<std::int64_t>(n) - shown, 0);
  m.reading += static_cast<std::uint64_t>(ahead % std::max<std::int64_t>(count, 1));
}

void set_value(Mating& m, double v, MateAction::Field which) {
  using Field = MateAction::Field;
  if (which == Field::Offset) {
    m.offset = v;
    // A plain number replaces typed text, so the old text must go; otherwise the draft would still
    // carry it as its binding.
    m.typed.reset();
  } else if (which == Field::Angle) {
    m.angle = v * kPi / 180;
  } else if (which == Field::Low || which == Field::High) {
    // Angles come in as degrees and are kept as radians, so 90 is stored as half of pi. Lengths
    // are stored unchanged.
    const double value = m.view.angle_limits == true ? v * kPi / 180 : v;
    // Setting one end while limits are off switches them on, with the other end from the defaults.
    // A low of 10 on a length mate gives 10 to 100. Nothing here puts low and high in order.
    auto limits = m.limits.value_or(default_limits(m.view));
    (which == Field::Low ? limits.first : limits.second) = value;
    m.limits = limits;
  }
}

}  // namespace

// ---- the command ----

const Mating* mating(const AppState& state) {
  // A record alone is not a session: it must belong to the front document, and that document must
  // still have Mate armed. A result that isn't null therefore also means that front_doc and its
  // armed command exist, which other functions here rely on.
  const auto* doc = state.front_doc();
  if (!state.mating || doc == nullptr || state.mating->doc != doc->id) return nullptr;
  if (!doc->armed || doc->armed->command != "Mate") return nullptr;
  return state.mating.get();
}

// Picks come out in selection order, which is the order they take in the draft; stages_same walks
// the two lists side by side on that footing.
std::vector<Pick> mate_picks(const AppState& state) {
  std::vector<Pick> out;
  const auto* doc = state.front_doc();
  if (doc == nullptr) return out;
  for (const Item& item : doc->selection) {
    if (const auto* p = std::get_if<Item::OccurrencePick>(&item.value)) out.push_back(Pick{p->path, p->connector});
  }
  return out;
}

MateDraft draft_of(const Mating& m, std::vector<Pick> picks) {
  MateDraft draft;
  // The kind shown by the last staging decides which number goes in. Offset and angle are stored
  // apart, so each keeps its own value when the kind changes.
  draft.value = angular_value(m.view) ? m.angle : m.offset;
  draft.limits = m.limits;
  draft.picks = std::move(picks);
  draft.mates = m.editing;
  draft.binding = m.typed;
  draft.cycle = m.reading;
  draft.flip = m.flip;
  draft.way_out = m.choice;
  return draft;
}

// Starts a session for a new mate when `ids` is empty, else for editing those mates. Arming comes
// first because mating() needs the armed command, and the record must be in the state before
// restage_mate can find it.
void open_mate(AppState& state, std::vector<std::uint64_t> ids) {
  command::arm(state, "Mate");
  auto* doc = state.front_doc();
  if (doc == nullptr) return;
  const auto* engine = asm_::asm_(state);
  const auto draft = engine != nullptr ? engine->mate_draft(ids) : std::nullopt;
  auto m = std::make_shared<Mating>();
  if (draft) {
    bool angle = false;
    if (engine->doc && !ids.empty()) {
      const auto& mates = engine->doc->assembly.state.mates;
      const auto at = std::ranges::find(mates, ids.front(), &am::Mate::id);
      // The first mate's kind decides whether the draft's value is an angle or an offset. The new
      // record has no view yet, so angular_value can't tell.
      angle = at != mates.end() && am::info(at->kind).value_kind == am::ValueKind::Angle;
    }
    (angle ? m->angle : m->offset) = draft->value;
    m->limits = draft->limits;
    m->typed = draft->binding;
    // Kept unchanged for the whole session so value_text can tell whether the text was edited or
    // replaced by a number.
    m->opened_text = draft->binding;
  }
  m->editing = ids;
  m->doc = doc->id;
  // A single mate being edited shows its own picks as the selection, from which the next draft is
  // built. With several mates the selection stays as it is, since their picks aren't staged.
  if (ids.size() == 1 && draft) {
    doc->selection.clear();
    for (const Pick& pick : draft->picks) doc->selection.push_back(Item{Item::OccurrencePick{pick.path, pick.reference}});
  }
  state.mating = std::move(m);
  restage_mate(state);
}

namespace {

// Whether the record and the selection make the staged draft again; compared in place, nothing copied.
bool stages_same(const Mating& m, const document::Document& doc) {
  if (!m.staged) return false;
  const MateDraft& d = *m.staged;
  // Checks each field that draft_of fills in, the value by the same choice between angle and
  // offset. draft_of never sets clocking, so a staged draft that has it counts as different. A
  // field added to draft_of must be added here too.
  if (d.value != (angular_value(m.view) ? m.angle : m.offset) || d.limits != m.limits || d.mates != m.editing ||
      d.binding != m.typed || d.cycle != m.reading || d.flip != m.flip || d.way_out != m.choice || d.clocking)
    return false;
  std::size_t at = 0;
  if (m.editing.size() < 2) {
    for (const Item& item : doc.selection) {
      const auto* p = std::get_if<Item::OccurrencePick>(&item.value);
      if (p == nullptr) continue;
      if (at >= d.picks.size() || d.picks[at].path != p->path || !(d.picks[at].reference == p->connector)) return false;
      ++at;
    }
  }
  // Catches picks that were removed: with two staged and one left in the selection the loop finds
  // no difference, but 1 is not 2. For a group edit the staged draft must have no picks.
  return at == d.picks.size();
}

}  // namespace

// Brings the engine's staging in line with the record and the selection, and does nothing without
// a session. It can be called after every change, and is called on each poll, because an unchanged
// draft returns early.
void restage_mate(AppState& state) {
  auto* m = mating_mut(state);
  if (m == nullptr) return;
  if (stages_same(*m, *state.front_doc())) return;
  auto draft = draft_of(*m, m->editing.size() >= 2 ? std::vector<Pick>{} : mate_picks(state));
  if (m->staged && *m->staged == draft) return;
  auto* engine = asm_::asm_mut(state);
  // Returns before `staged` is updated, so the next call tries again once there is an engine.
  if (engine == nullptr) return;
  // The draft is passed on first and moved into the record afterwards; the other way round the
  // engine would get an emptied one.
  m->view = engine->stage_mate(draft, state.now);
  m->staged = std::move(draft);
}

// Outside a session just two actions work: editing mates opens one, and resolving settles a placed
// mate. Inside a session those same two match no branch below and are ignored.
void mate_action(AppState& state, const MateAction& a) {
  auto* m = mating_mut(state);
  if (m == nullptr) {
    if (const auto* edit = std::get_if<MateAction::EditMates>(&a.what)) {
      open_mate(state, edit->mates);
    } else if (const auto* r = std::get_if<MateAction::Resolve>(&a.what)) {
      resolve(state, r->mate, r->replace);
    }
    return;
  }
  std::visit(
      [&](const auto& k) {
        using K = std::decay_t<decltype(k)>;
        if constexpr (std::is_same_v<K, MateAction::Pick>) {
          take_pick(state, *m, k.item);
        } else if constexpr (std::is_same_v<K, MateAction::ClearPick>) {
          clear_pick(state, *m, k.which);
        } else if constexpr (std::is_same_v<K, MateAction::NextReading>) {
          // Counts on without wrapping here; use_reading adds to the same counter.
          m->reading += 1;
          restage_mate(state);
        } else if constexpr (std::is_same_v<K, MateAction::UseReading>) {
          use_reading(*m, k.reading);
          restage_mate(state);
        } else if constexpr (std::is_same_v<K, MateAction::Flip>) {
          m->flip = !m->flip;
          restage_mate(state);
        } else if constexpr (std::is_same_v<K, MateAction::ToggleLimits>) {
          // Switching limits off forgets their values, so switching them on again starts from the
          // defaults.
          m->limits = m->limits ? std::nullopt : std::optional(default_limits(m->view));
          restage_mate(state);
        } else if constexpr (std::is_same_v<K, MateAction::SetValue>) {
          set_value(*m, k.value, k.which);
          restage_mate(state);
        } else if constexpr (std::is_same_v<K, MateAction::TypeOffset>) {
          // Number and text are set together, as the draft carries both, one as its value and one
          // as its binding.
          m->offset = k.value;
          m->typed = k.text;
          restage_mate(state);
        } else if constexpr (std::is_same_v<K, MateAction::Choose>) {
          m->choice = k.choice;
          // The choice has to be staged before finishing, because mate_done asks mate_blocked,
          // which reads the view. If the new view is still not staged, mate_done refuses and the
          // session stays open.
          restage_mate(state);
          mate_done(state, false);
        } else if constexpr (std::is_same_v<K, MateAction::DoneRepeat>) {
          mate_done(state, true);
        }
      },
      a.what);
}

// Gives nothing both when the mate is ready and when there is no session, so a caller that must
// tell them apart checks mating() first, as mate_done does.
std::optional<std::string> mate_blocked(const AppState& state) {
  const auto* m = mating(state);
  if (m == nullptr) return std::nullopt;
  const auto& v = m->view;
  if (v.staged) return std::nullopt;
  // A refusal comes before a conflict, and both come before the hints about picks, so the most
  // specific reason is the one shown.
  if (v.refusal) return v.refusal;
  if (v.conflict) return v.conflict->headline + " \u00b7 Replace or Keep both";
  if (v.moving_words && !v.staying_words && m->editing.empty()) return std::string(kSecondPick);
  return std::string("Pick a face or edge on each part");
}

std::optional<std::string> mate_sentence(const AppState& state) {
  const auto* m = mating(state);
  if (m == nullptr) return std::nullopt;
  const auto& v = m->view;
  // Two edited mates read "both", three or more read "all 3", and a new or single mate names its
  // kind.
  const std::size_t n = m->editing.size();
  if (v.staged && n == 2) return std::string("\u2318\u23ce sets both offsets and finishes");
  if (v.staged && n >= 3) return "\u2318\u23ce sets all " + std::to_string(n) + " offsets and finishes";
  if (v.staged && n <= 1 && v.kind_title) {
    std::string out = "\u23ce makes it " + *v.kind_title;
    if (v.readings.size() > 1) out += " \u00b7 M other readings";
    return out;
  }
  auto blocked = mate_blocked(state);
  // Reached with nothing blocking when a new or single mate is staged but has no kind title; the
  // sentence is then empty rather than absent.
  if (!blocked) return std::string();
  if (*blocked == kSecondPick) *blocked += " (1 of 2)";
  return blocked;
}

std::optional<std::string> picks_readout(const AppState& state) {
  const auto* doc = state.front_doc();
  // This test also covers a null `doc`, which is dereferenced below.
  if (!is_assembly(state)) return std::nullopt;
  const auto picks = mate_picks(state);
  if (picks.empty()) return std::nullopt;
  // Outside the command the readout needs a selection made up of picks alone; during a session
  // other items are tolerated and left out of the count.
  if (mating(state) == nullptr && !std::ranges::all_of(doc->selection, is_pick)) return std::nullopt;
  std::vector<ItemKind> kinds;
  for (const Item& item : doc->selection) {
    if (is_pick(item)) kinds.push_back(item.kind());
  }
  // Picks of one kind are counted by that kind's name, mixed ones as "2 picks". `kinds` can't be
  // empty, because `picks` was found not to be.
  const bool same = std::ranges::all_of(kinds, [&](ItemKind k) { return k == kinds.front(); });
  std::string out = same ? ombric_core::selection::item::count(kinds.front(), kinds.size())
                         : std::to_string(kinds.size()) + " picks";
  std::vector<std::string> names;
  if (const auto* engine = asm_::asm_(state)) {
    for (const Pick& pick : picks) {
      const auto* fact = fact_of(*engine, pick.path);
      // Two picks on parts of the same name list it once, so there may be fewer names than picks.
      if (fact != nullptr && std::ranges::find(names, fact->name) == names.end()) names.push_back(fact->name);
    }
  }
  out += " \u00b7 ";
  for (std::size_t i = 0; i < names.size(); ++i) out += (i == 0 ? "" : ", ") + names[i];
  return out;
}

std::optional<std::string> suggested_mate(const AppState& state) {
  if (mating(state) != nullptr) return std::nullopt;
  const auto* doc = state.front_doc();
  const auto* engine = asm_::asm_(state);
  // The whole selection must be two items, so a pair of picks with anything else selected gets no
  // suggestion.
  if (doc == nullptr || engine == nullptr || doc->selection.size() != 2) return std::nullopt;
  return engine->suggest(mate_picks(state));
}

// Steps back one pick at a time: with two picks, the first two presses remove them and the third
// cancels. Editing a placed mate cancels at once. True means the key was used up, false that there
// is no session.
bool mate_esc(AppState& state) {
  auto* m = mating_mut(state);
  if (m == nullptr) return false;
  auto& doc = *state.front_doc();
  if (!has_pick(doc) || !m->editing.empty()) {
    (void)mate_cancel(state);
    return true;
  }
  // Passing null drops the pick for good; unlike mate_undo, Esc puts nothing on the redo list.
  remove_last_pick(doc, nullptr);
  restage_mate(state);
  return true;
}

void mate_undo(AppState& state, bool redo) {
  auto* doc = state.front_doc();
  if (redo) {
    auto* armed = doc != nullptr && doc->armed ? &*doc->armed : nullptr;
    // An entry of another type at the end of the list gives null too and counts as nothing to
    // redo.
    const Item* item =
        armed != nullptr && !armed->forward.empty() ? std::get_if<Item>(&armed->forward.back()) : nullptr;
    if (item == nullptr) {
      state.toast("Nothing to redo in Mate \u00b7 esc cancels it");
      return;
    }
    // Copied before the pop, because `item` points into the list entry that pop_back destroys.
    Item back = *item;
    armed->forward.pop_back();
    doc->selection.push_back(back);
    restage_mate(state);
    const auto label = design::pick_label(state, back);
    state.toast("Redid " + label.value_or(ombric_core::selection::item::count(back.kind(), 1)));
    return;
  }
  auto* m = mating_mut(state);
  if (m == nullptr || !has_pick(*doc) || !m->editing.empty()) {
    (void)mate_cancel(state);
    return;
  }
  std::optional<Item> taken;
  remove_last_pick(*doc, &taken);
  // The undone pick goes on the armed command's forward list, where a redo takes it from the back,
  // so the last undone returns first. The session check above guarantees that a command is armed.
  if (taken) doc->armed->forward.emplace_back(std::move(*taken));
  restage_mate(state);
}

// The record is moved out before any check, so the session is gone even when this returns false,
// as it does if another document is in front by then.
bool mate_cancel(AppState& state) {
  const auto record = std::move(state.mating);
  state.mating.reset();
  auto* doc = state.front_doc();
  if (!record || doc == nullptr || record->doc != doc->id) return false;
  if (auto* engine = asm_::asm_mut(state)) {
    // The preview is dropped before the staging is cancelled, so neither one outlives the session.
    if (engine->preview) {
      engine->preview.reset();
      engine->redraw();
    }
    engine->cancel_staged();
  }
  doc->armed.reset();
  // Puts the edited mates back in the selection, where open_mate may have replaced them with their
  // picks.
  if (!record->editing.empty()) select_mates(*doc, record->editing);
  return true;
}

// ---- finishing ----

std::string done_label(std::string_view words, std::size_t edited, engine::asm_::mate::WayOut choice,
                       std::span<const std::string> removed) {
  // Builds the name shown for the step. Three edited mates with two replaced give "Edit 3 mates
  // (replaces 2 mates)". Choosing Replace with nothing removed adds no suffix.
  std::string out;
  if (edited == 0) {
    out = "Mate '" + std::string(words) + "'";
  } else if (edited == 1) {
    out = "Edit mate '" + std::string(words) + "'";
  } else {
    out = "Edit " + std::to_string(edited) + " mates";
  }
  using engine::asm_::mate::WayOut;
  if (choice == WayOut::Replace && removed.size() == 1) out += " (replaces '" + removed.front() + "')";
  if (choice == WayOut::Replace && removed.size() >= 2)
    out += " (replaces " + std::to_string(removed.size()) + " mates)";
  if (choice == WayOut::Driven) out += " (driven)";
  return out;
}

// Returns the text to commit along with the mate, or nothing if the text needn't change. A text
// opened as "w" and left alone gives nothing; changed to "w + 2", it is returned.
std::optional<std::string> value_text(const Mating& m) {
  if (m.typed) {
    if (m.view.takes_value && (!m.opened_text || *m.typed != *m.opened_text)) return m.typed;
    return std::nullopt;
  }
  // A plain number was set over a mate that opened with text. It is written out as text so that it
  // takes the place of the old one; a mate that opened without text needs none.
  if (m.offset && m.view.takes_value && m.opened_text) return base::display(*m.offset);
  return std::nullopt;
}

// Finishes the session, or refuses and leaves it open. Label, ids and text are all copied out
// first, because `m` is gone once the record is reset.
void mate_done(AppState& state, bool repeat) {
  auto* m = mating_mut(state);
  if (m == nullptr) return;
  if (auto why = mate_blocked(state)) {
    state.refuse(std::move(*why));
    return;
  }
  auto label = done_label(m->view.words.value_or(""), m->editing.size(), m->choice, m->view.removed);
  auto* engine = asm_::asm_mut(state);
  if (engine == nullptr) return;
  std::vector<std::uint64_t> following;
  for (const auto& fact : engine->facts.mates) {
    // Facts marked new are collected before the commit and followed together with the edited
    // mates, so the selection afterwards shows both.
    if (fact.new_) following.push_back(fact.id);
  }
  following.insert(following.end(), m->editing.begin(), m->editing.end());
  const auto text = value_text(*m);
  // While a mate is staged, the revision from before the staging is the one to compare with, since
  // that is where an undo would lead.
  const std::optional<std::uint64_t> before =
      engine->staged ? std::optional<std::uint64_t>(engine->staged->before.revision) : engine->revision();
  auto committed =
      engine->commit_mate_following(label, following, text ? std::optional<std::string_view>(*text) : std::nullopt);
  // If the staging survived the failure, the session stays open so the user can change something
  // and try again. Without it there is nothing left to go back to, so the session is closed below
  // before the error is shown.
  if (!committed && engine->staged) {
    state.refuse(std::move(committed.error()));
    return;
  }
  state.mating.reset();
  auto* doc = state.front_doc();
  doc->armed.reset();
  if (!committed) {
    say(state, std::move(committed.error()));
    return;
  }
  // `following` was handed to the commit and is read again here for the ids to select, so this has
  // to come after the commit.
  select_mates(*doc, following);
  // A commit that left the assembly as it was keeps no step: an undo here would take back an older one.
  if (engine->revision() != before) {
    auto undo = design::said_with(design::mixed_list(), "Undid", label);
    state.record_toast_as(std::string(kUndoButton), history::AssemblyStep{true}, std::move(label), std::move(undo));
  }
  // Comes last, because opening a session arms the command again and makes a new record; done
  // before the resets above, it would be wiped.
  if (repeat) open_mate(state, {});
}

// Settles a fight between placed mates with no session open: either the mates it conflicts with
// are removed, or this one is marked as driven and all of them stay. An id that isn't among the
// facts does nothing.
void resolve(AppState& state, std::uint64_t mate, bool replace) {
  const auto* engine = asm_::asm_(state);
  if (engine == nullptr) return;
  const auto& mates = engine->facts.mates;
  const auto fact = std::ranges::find(mates, mate, &engine::asm_::MateFact::id);
  if (fact == mates.end()) return;
  std::string label = (replace ? "Replace with '" : "Keep both, driven: '") + fact->words + "'";
  // Label and ids are copied out of the fact before the edit starts, so the callback doesn't
  // depend on a pointer into the engine's facts.
  std::vector<std::uint64_t> fighting = fact->conflicting;
  asm_::edit_asm(state, std::move(label),
                 [mate, replace, fighting = std::move(fighting)](
                     ombric_assembly::assembly::Assembly& working) -> std::optional<std::string> {
                   if (replace) {
                     for (const std::uint64_t id : fighting) {
                       // The first removal that fails ends the edit with its message; the ids
                       // after it are not tried.
                       if (auto done = working.remove_mate(id); !done) return std::move(done.error());
                     }
                     return std::nullopt;
                   }
                   auto& list = working.state.mates;
                   const auto at = std::ranges::find(list, mate, &am::Mate::id);
                   // The facts and the working assembly are separate lists, so the mate is looked
                   // up again and may be missing from the second.
                   if (at == list.end()) return "no mate " + std::to_string(mate);
                   at->driven = true;
                   return std::nullopt;
                 });
}

// Regular upkeep: it clears a session whose tab or armed command has changed, restages after
// changes to the selection, and ends previews that have run out.
void poll_mate(AppState& state) {
  // A record exists but mating() rejects it, so the user has switched tabs or Mate is no longer
  // armed. The id is saved first because the reset destroys the record.
  if (state.mating && mating(state) == nullptr) {
    const DocId id = state.mating->doc;
    state.mating.reset();
    if (const auto at = state.assemblies.find(id); at != state.assemblies.end() && at->second != nullptr) {
      auto& engine = *at->second;
      engine.preview.reset();
      // Only a staged mate goes: another command's staging is its own.
      if (engine.staged && engine.staged->mates == 1 && engine.staged->kept == 0 && !engine.staged->hover) {
        engine.cancel_staged();
      } else {
        // The staging is left alone, but the preview was just dropped, so the picture still has to
        // be drawn again.
        engine.redraw();
      }
    }
    for (auto& tab : state.tabs) {
      // The tab may have armed another command since, and that one must stay armed.
      if (tab.id == id && tab.armed && tab.armed->command == "Mate") {
        tab.armed.reset();
        break;
      }
    }
  }
  // The selection can change without going through mate_action; this call picks that up. For an
  // unchanged draft it costs one comparison.
  restage_mate(state);
  for (auto& [id, engine] : state.assemblies) {
    // The second half of a preview is the time it ends, and it goes as soon as that time is
    // reached. All assemblies are checked, not just the one in front.
    if (engine != nullptr && engine->preview && engine->preview->second <= state.now) {
      engine->preview.reset();
      engine->redraw();
    }
  }
}

}  // namespace tarnel_fe::state::asm_mate
