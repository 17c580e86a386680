// The action queue and its flush, the panic guard with its snapshot and rollback, and `run`, which gates,
// books the notices around, dispatches and writes the preferences for one action.
#include "tarnel_fe/state/guard.hpp"

#include <algorithm>
#include <exception>
#include <variant>

#include "base/hash.hpp"
#include "base/panic.hpp"
#include "ombric_core/worker.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::state {

namespace ac = action;

namespace {

template <class... K>
bool guard_is(const ac::Action& a) {
  return (ac::holds_alternative<K>(a) || ...);
}

// Kinds the flush drops in the frame of a refused field.
bool guard_blocked_by_refusal(const ac::Action& a) {
  // Of the file actions just SaveAs and SaveCopy are held back; the rest still run beside a
  // refused field.
  if (const auto* file = ac::get_if<ac::File>(&a)) {
    return std::holds_alternative<files::SaveAs>(file->action) || std::holds_alternative<files::SaveCopy>(file->action);
  }
  return guard_is<ac::PressSlot, ac::PressVerb, ac::Arm, ac::StartOn, ac::ArmChoosing, ac::Done, ac::Finish, ac::Reopen,
                  ac::Feature, ac::SelectTab, ac::CloseTab, ac::Quit, ac::NextTab, ac::PreviousTab, ac::Save>(a);
}

// These run ahead of the other actions in a flush, so a command finished in the same frame sees
// the values typed just before. FieldRefused is among them, so the refusal is told before the rest
// runs.
bool guard_commits_value(const ac::Action& a) {
  // A place that is merely being previewed has commit unset and keeps its turn among the other
  // actions.
  if (const auto* place = ac::get_if<ac::SetPlace>(&a)) return place->commit;
  if (const auto* mate = ac::get_if<ac::Mate>(&a)) {
    return std::holds_alternative<asm_mate::MateAction::SetValue>(mate->action.what);
  }
  return guard_is<ac::FieldRefused, ac::CommitValue, ac::SetPartParam, ac::FeatureCell, ac::SetPosition, ac::PlacePart,
                  ac::SectionOffset, ac::DraftAngle, ac::SketchSetting, ac::SketchValue, ac::SketchText,
                  ac::SetSketchDimension>(a);
}

// Kinds whose run sets the showing notices aside.
bool guard_sets_notices_aside(const ac::Action& a) {
  // A committed value sets notices aside when it goes to a parameter; commits to other targets
  // leave them showing.
  if (const auto* commit = ac::get_if<ac::CommitValue>(&a)) {
    return std::holds_alternative<document::target::Param>(commit->target.what);
  }
  return guard_is<ac::SetPartParam, ac::DeletePartParam, ac::DeleteUnusedParams, ac::ActivateConfig, ac::AddConfig,
                  ac::RenameConfig, ac::ApplyDesignTable, ac::AddPartParam, ac::SetParamKey, ac::PressSlot,
                  ac::PressVerb, ac::Arm, ac::StartOn, ac::ArmChoosing, ac::Done, ac::Finish, ac::DiscardSketch,
                  ac::DiscardCommand, ac::Reopen, ac::Feature, ac::SketchCommand, ac::Undo, ac::Redo, ac::Delete,
                  ac::Hide, ac::EditItem>(a);
}

// A resize counts when its save flag is set, so sizes sent without the flag change the layout and
// write nothing.
bool guard_writes_prefs(const ac::Action& a) {
  if (const auto* term = ac::get_if<ac::Terminal>(&a)) {
    if (std::holds_alternative<terminal::Dock>(term->action)) return true;
    const auto* resize = std::get_if<terminal::Resize>(&term->action);
    return resize != nullptr && resize->save;
  }
  return guard_is<ac::SetTheme, ac::SetKeys, ac::SetMouse, ac::SetTrackpad, ac::SetGrid, ac::SetBadges,
                  ac::ColourByComponent>(a);
}

bool guard_hides_start_card(const ac::Action& a, std::size_t tab_count) {
  // Closing the sole tab leaves the start card up. The count has to be the one from before the
  // action.
  if (ac::holds_alternative<ac::CloseTab>(a)) return tab_count > 1;
  return guard_is<ac::SelectTab, ac::NextTab, ac::PreviousTab, ac::Select, ac::ToggleSelect, ac::AddSelect,
                  ac::BoxSelect, ac::ClearSelection, ac::SetParam, ac::CommitValue>(a);
}

// These leave the flash prompt standing; any other action that passes the labs gate clears it.
// Without Hover here, moving the pointer would wipe a prompt at once.
bool guard_keeps_flash(const ac::Action& a) {
  if (const auto* nav = ac::get_if<ac::Nav>(&a)) return nav->action.is<navigator::actions::NavAction::Unfocus>();
  return guard_is<ac::Hover, ac::OpenCard, ac::CloseCard, ac::DismissStartCard>(a);
}

// Each continuation byte carries six bits and the lead byte the rest. U+00B7 takes the two-byte
// branch: 0xB7 >> 6 is 2, giving 0xC2, and the low six bits give 0xB7.
void guard_append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Upper case of the Latin letters (ASCII, Latin-1 and Latin Extended-A), Greek and Cyrillic capitals.
bool guard_is_upper(char32_t c) {
  if (c >= 'A' && c <= 'Z') return true;
  // 0xD7 is the multiplication sign, which sits among the capitals without being a letter.
  if (c >= 0xC0 && c <= 0xDE) return c != 0xD7;
  if (c >= 0x100 && c <= 0x17F) return c % 2 == 0 && c != 0x138;
  if (c >= 0x391 && c <= 0x3AB) return c != 0x3A2;
  return c >= 0x400 && c <= 0x42F;
}

// Meant for characters that guard_is_upper accepts. It does not repeat the exceptions made there,
// so 0xD7 would turn into 0xF7.
char32_t guard_lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE) return c + 0x20;
  if (c >= 0x100 && c <= 0x17F) return c + 1;
  if (c >= 0x391 && c <= 0x3AB) return c + 0x20;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  // The Cyrillic capitals before 0x410 lie 0x50 below their small letters, not 0x20: 0x401 becomes
  // 0x451.
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  return c;
}

char32_t guard_upper(char32_t c) {
  if (c >= 'a' && c <= 'z') return c - 32;
  // 0xF7 is the division sign and has no capital. Letters outside ASCII and this range come back
  // unchanged.
  if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return c - 0x20;
  return c;
}

// Decodes one UTF-8 character at `i`, moving past it; a broken byte stands for itself.
char32_t guard_next(std::string_view s, std::size_t& i) {
  const auto b = static_cast<unsigned char>(s[i]);
  // The top bits of the lead byte give the length: 0xC2 >> 5 is 6, so two bytes; 0xE2 >> 4 is 14,
  // so three; 0xF0 >> 3 is 30, so four. The caller must keep i inside the string.
  const std::size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 1;
  // A sequence cut off by the end of the string is taken as a single byte, so nothing is read past
  // the end and i still moves on.
  if (n == 1 || i + n > s.size()) {
    ++i;
    return b;
  }
  // The mask strips the length bits from the lead byte: 0x1F for two bytes, 0x0F for three and
  // 0x07 for four.
  char32_t c = b & (0x7F >> n);
  for (std::size_t k = 1; k < n; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
  i += n;
  return c;
}

}  // namespace

namespace guard {

// Turns an identifier into a phrase: "SetPartParam" becomes "Set part param" and "move_body"
// becomes "Move body". Every later capital starts a new word, so a run of capitals is spaced out
// letter by letter.
std::string words(std::string_view name) {
  std::string out;
  out.reserve(name.size() + 8);
  bool first = true;
  for (std::size_t i = 0; i < name.size();) {
    const char32_t c = guard_next(name, i);
    if (c == '_') {
      out += ' ';
    } else if (first) {
      guard_append_utf8(out, guard_upper(c));
    } else if (guard_is_upper(c)) {
      out += ' ';
      guard_append_utf8(out, guard_lower(c));
    } else {
      guard_append_utf8(out, c);
    }
    first = false;
  }
  return out;
}

std::string failed(std::string_view label, std::string_view message) {
  std::string out(label);
  out += " failed: ";
  out += message;
  out += " \u00b7 your design is unchanged";
  return out;
}

// A drawing failure can return with every frame, so a notice with the same text that is still
// showing stops another. The comparison uses the cleaned text, which is also what is shown.
void drew_badly(AppState& state, std::string_view area, std::string_view message) {
  std::string text = cleaned_notice(failed(std::string("Drawing the ") + std::string(area), message));
  for (const auto& t : state.notices) {
    if (t.text == text) return;
  }
  state.toast(std::move(text));
}

// The label of a guarded action for its failure notice.
std::string label_of(const AppState& s, const ac::Action& a) {
  // While a command is armed its title is the label whatever the action is, since the failure then
  // belongs to that command.
  if (const auto* doc = s.front_doc(); doc != nullptr && doc->armed) return doc->armed->command;
  if (const auto* arm = ac::get_if<ac::Arm>(&a)) return std::string(arm->verb);
  if (const auto* arm = ac::get_if<ac::ArmChoosing>(&a)) return std::string(arm->verb);
  if (const auto* cmd = ac::get_if<ac::SketchCommand>(&a)) return std::string(cmd->verb);
  if (const auto* feature = ac::get_if<ac::Feature>(&a)) return words(feature->verb);
  std::optional<std::uint8_t> slot;
  if (const auto* press = ac::get_if<ac::PressSlot>(&a)) slot = press->slot;
  if (const auto* press = ac::get_if<ac::PressVerb>(&a)) slot = press->slot;
  // A slot is shown under the label the bar gives it now. Without a bar or a matching label the
  // action's kind name is used.
  if (slot && s.seams.bar.bar_slots) {
    for (const auto& def : s.seams.bar.bar_slots(s)) {
      if (def.slot == *slot && def.label) return *def.label;
    }
  }
  return words(ac::kind_name(a));
}

// Runs one action and turns anything it throws into a notice. With a snapshot the front document,
// its part, the notices and both undo stacks go back first; without one the notice is all that
// happens.
void run_caught(AppState& s, ac::Action a, std::optional<Snapshot> snapshot) {
  // Worked out before the run, which takes the action away and may change or drop the armed
  // command the label comes from.
  const std::string label = label_of(s, a);
  try {
    s.run(std::move(a));
    return;
  } catch (...) {
    const std::string message = ombric_core::worker::panic_message(std::current_exception()).message;
    if (snapshot) {
      // Notices go back before the failure is told below; the other way round the restore would
      // wipe the new notice.
      s.notices = std::move(snapshot->notices);
      s.undo_stack = std::move(snapshot->undo);
      s.redo_stack = std::move(snapshot->redo);
      const DocId id = snapshot->doc.id;
      std::size_t at = 0;
      // The action may have moved or closed the tab, so it is found by id and not by its old
      // index.
      if (const auto tab = s.tab_of(id)) {
        at = *tab;
        s.tabs[at] = std::move(snapshot->doc);
      } else {
        // The tab is gone, so it is put back at the current front. The minimum keeps the position
        // within the tabs, which may be empty by now.
        at = std::min(s.front, s.tabs.size());
        s.tabs.insert(s.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(snapshot->doc));
      }
      s.front = at;
      auto* engine = design::design_of(s, id);
      // The engine holds its own part beside the document, so it needs its own restore, or the two
      // would disagree.
      if (engine != nullptr && snapshot->part) engine->restore(*snapshot->part);
    }
    s.toast(failed(label, message));
    // A later crash must not lose what the rollback put back.
    if (s.seams.files.keep_recovery) s.seams.files.keep_recovery(s);
  }
}

}  // namespace guard

// Nothing runs here; the action waits for the next flush.
void AppState::queue_action(ac::Action a) { queue.push_back(std::move(a)); }

// Value commits move ahead of the rest and both groups keep their order: Arm, CommitValue, Hover
// becomes CommitValue, Arm, Hover. If a FieldRefused is anywhere in the queue the blocked kinds
// fall out, so Arm, FieldRefused, Hover becomes FieldRefused, Hover.
std::vector<ac::Action> guard::flush_order(std::vector<ac::Action> queued) {
  const bool refused =
      std::ranges::any_of(queued, [](const ac::Action& a) { return ac::holds_alternative<ac::FieldRefused>(a); });
  // 0 dropped, 1 a value commit, 2 any other; actions are only moved, never swapped (a swap of two actions
  // instantiates every pair of kinds).
  std::vector<std::uint8_t> group(queued.size());
  for (std::size_t i = 0; i < queued.size(); ++i) {
    // The drop is tested first, so a blocked action cannot come back through one of the other
    // groups.
    group[i] = refused && guard_blocked_by_refusal(queued[i]) ? 0 : guard_commits_value(queued[i]) ? 1 : 2;
  }
  std::vector<ac::Action> taken;
  taken.reserve(queued.size());
  for (const std::uint8_t pass : {1, 2}) {
    for (std::size_t i = 0; i < queued.size(); ++i) {
      if (group[i] == pass) taken.push_back(std::move(queued[i]));
    }
  }
  return taken;
}

void AppState::flush() {
  std::vector<ac::Action> taken = guard::flush_order(std::move(queue));
  // Emptied before the loop, so actions queued while these run wait for the next flush and do not
  // disturb the list being walked.
  queue.clear();
  bool dropping = false;
  for (auto& a : taken) {
    // A dismissal right after a refusal would take away the notice just raised. Skipping it leaves
    // dropping set, so several in a row are all skipped until another action runs.
    if (dropping && ac::holds_alternative<ac::DismissToast>(a)) continue;
    const std::uint64_t before = refusals;
    run_guarded(std::move(a));
    dropping = refusals != before;
  }
  if (const auto* doc = front_doc()) {
    const bool any = !doc->selection.empty();
    // The card closes on the flush where the selection goes from something to nothing. One opened
    // while nothing was selected stays open.
    if (!any && selection_seen) ui.card_open = false;
    selection_seen = any;
  }
}

void AppState::run_guarded(ac::Action a) {
  std::optional<guard::Snapshot> snapshot;
  // The two hover kinds run without a snapshot, which spares them the copy of the whole document
  // and part. With no tab there is nothing to copy either.
  if (!guard_is<ac::Hover, ac::InsertHover>(a) && front < tabs.size()) {
    const auto& doc = tabs[front];
    // The part design's copy, given back to its engine when the action panics.
    const auto* engine = design::design_of(*this, doc.id);
    auto part = engine != nullptr ? std::make_shared<const ombric_part::part::Part>(engine->part()) : nullptr;
    snapshot = guard::Snapshot{doc, std::move(part), notices, undo_stack, redo_stack};
  }
  guard::run_caught(*this, std::move(a), std::move(snapshot));
}

// Covers the tabs' ids and order, their modes and what is armed, but not the model's contents or
// the selection. It lets run tell whether a refused action changed any of these.
std::uint64_t AppState::fingerprint() const {
  base::Hasher h;
  h.u64(tabs.size());
  for (const auto& tab : tabs) {
    h.u64(tab.id.value);
    h.u64(std::to_underlying(tab.mode));
    h.u64(tab.armed ? 1 : 0);
    if (tab.armed) {
      h.str(tab.armed->command);
      // Shifted by one so that feature 0, hashed as 1, differs from no feature, hashed as 0.
      h.u64(tab.armed->feature ? *tab.armed->feature + 1 : 0);
    }
  }
  return h.finish();
}

void AppState::flash(std::string text) {
  flash_prompt = std::move(text);
  ui.flash_time = now;
}

// The counter is how flush and run learn that an action was refused, so refusals must go through
// here. The text flashes when nothing is armed and becomes a notice while a command is.
void AppState::refuse(std::string text) {
  ++refusals;
  const auto* doc = front_doc();
  if (doc == nullptr || !doc->armed) {
    flash(std::move(text));
  } else {
    toast(std::move(text));
  }
}

void AppState::run(ac::Action a) {
  // With no tabs at all front may hold anything; with tabs it must be a valid index. The panic is
  // caught by run_caught when the action came through run_guarded.
  if (!tabs.empty() && front >= tabs.size()) {
    base::panic("the current tab " + std::to_string(front) + " is past the " + std::to_string(tabs.size()) + " tabs");
  }
  // 1. The labs gate.
  if (hides_action(a)) return;
  // 2. The flash prompt.
  if (const auto* nav = ac::get_if<ac::Nav>(&a);
      ac::holds_alternative<ac::FocusCard>(a) || (nav && nav->action.is<navigator::actions::NavAction::FilterTree>())) {
    // Both kinds move the typing to another field, so the terminal gives up the keyboard.
    terminal_focus = false;
  }
  // Cleared before the action is applied, so a prompt the action itself raises survives.
  if (!guard_keeps_flash(a)) {
    flash_prompt.reset();
    ui.flash_time.reset();
  }
  // 3. Notices aside.
  std::optional<std::vector<ui::Toast>> aside;
  // Meaningful only when notices were set aside, the one case where it is compared later.
  std::uint64_t print = 0;
  if (guard_sets_notices_aside(a)) {
    aside = std::move(notices);
    notices.clear();
    print = fingerprint();
  }
  // 4. What the action may change.
  const auto* before = front_doc();
  std::optional<DocId> was_id;
  // The id is copied because applying the action may close or move tabs, after which the before
  // pointer must not be used.
  if (before) was_id.emplace(before->id);
  const document::Mode was_mode = before ? before->mode : document::Mode::Part;
  const bool was_armed = before && before->armed;
  const std::uint64_t was_refusals = refusals;
  // Marks the newest notice so far, so that step 8 can tell the old ones from those the action
  // raises.
  const std::uint64_t was_stamp = notice_counter;
  const std::optional<std::uint64_t> was_generation =
      was_id && seams.part.generation ? seams.part.generation(*this, *was_id) : std::nullopt;
  // 5.
  const bool write_prefs = guard_writes_prefs(a);
  // Decided here because the tab count must be the one from before a tab closes.
  const bool hides_card = guard_hides_start_card(a, tabs.size());
  // 6.
  apply(a);
  // 7. Put the notices back when the action was refused without touching anything.
  if (aside) {
    // Both must hold: a refusal was counted and the fingerprint is the same. Otherwise the notices
    // set aside are dropped for good.
    if (refusals != was_refusals && fingerprint() == print) {
      // An old notice whose text was just raised again gives way to the new one, so the same words
      // do not show twice. The new ones then follow the old.
      std::erase_if(*aside, [&](const ui::Toast& old) {
        return std::ranges::any_of(notices, [&](const ui::Toast& t) { return t.text == old.text; });
      });
      aside->insert(aside->end(), std::make_move_iterator(notices.begin()), std::make_move_iterator(notices.end()));
      notices = std::move(*aside);
    }
  }
  // 8. Stale notices of a design that changed.
  const auto* after = front_doc();
  // Generations compare only within one design, so a switch to another tab leaves the notices
  // alone.
  if (after && was_id && after->id == *was_id && seams.part.generation) {
    if (seams.part.generation(*this, *was_id) != was_generation) {
      // With a stamp of 7, notices 6 and 7 go and notice 8, raised by this action, stays.
      std::erase_if(notices, [&](const ui::Toast& t) { return t.id <= was_stamp; });
    }
  }
  // 9.
  if (write_prefs && files.app_dir) save_prefs();
  // 10. The start card.
  if (ui.start_card) {
    const bool same = after && was_id && after->id == *was_id;
    // Besides the kinds listed for it, the card goes when the same document changes mode or gains
    // an armed command. Coming to another document does not count as such a change.
    if (hides_card || (same && after->mode != was_mode) || (same && !was_armed && after->armed)) {
      ui.start_card = false;
      nav_state.start_pop.reset();
    }
  }
  // 11.
  if (seams.files.keep_recovery) seams.files.keep_recovery(*this);
}

}  // namespace tarnel_fe::state
