// The answers of sheet buttons and rows: the name check, save then close, close without saving, save all
// then quit, saving over a changed file, reverting, exports that go on past broken features.
#include <algorithm>

#include "../../engine/files/paths.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/actions.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;

void choice_note(AppState& state, std::string text) {
  state.run(action::Action{action::FlashPrompt{std::move(text)}});
}

// A document whose tab is gone leaves the front tab as it was, so callers need no check.
void choice_front(AppState& state, DocId doc) {
  if (const auto tab = state.tab_of(doc)) state.front = *tab;
}

// Closing without saving: the assemblies that hold the design keep it as its file has it.
void close_unsaved(AppState& state, DocId doc) {
  const Saved* record = state.files.record(doc);
  // The path is copied, because the record may not outlast the discard and the closing below.
  std::optional<Path> file = record != nullptr ? record->path : std::nullopt;
  // A design kept in the browser has no path of its own; its origin names the kept file to read
  // instead.
  if (!file && record != nullptr) {
    if (const auto* kept = std::get_if<files_::FromKept>(&record->origin.from)) file = kept->path;
  }
  std::optional<std::pair<files_::DesignKey, designs::HeldCopy>> reread;
  const auto key = state.registry.of_tab(doc);
  // Key, design and holders are looked up through the document, so this has to happen while it is
  // still open. The file is read only if some open assembly holds the design.
  if (key && file && design::design_of(state, doc) != nullptr && !designs::asms_holding(state, *key).empty() &&
      state.seams.assembly.held_from_file) {
    // If the read fails, reread stays empty: the tab still closes and the held copies are left
    // alone.
    if (auto read = state.seams.assembly.held_from_file(state, *file)) reread = std::pair{*key, std::move(*read)};
  }
  discard(state, doc);
  if (const auto tab = state.tab_of(doc)) close_now(state, *tab);
  // The assemblies get the file's version only after the tab is closed. A copy read without a part
  // is not handed on.
  if (reread && reread->second.part) {
    designs::hold_all(state, reread->first, *reread->second.part, reread->second.pictures);
  }
}

void save_all(AppState& state, const std::vector<SheetRow>& rows, const std::optional<std::string>& typed) {
  // The quit sheet has a name field only when it lists a single document, so the typed name can
  // only belong to that row.
  if (rows.size() == 1) (void)name_from_field(state, rows[0].doc, typed);
  std::vector<DocId> with_path;
  std::vector<DocId> without;
  std::vector<DocId> skipped;
  for (const auto& tab : state.tabs) {
    // The tabs are tested again instead of relying on the rows: a document saved in the meantime
    // drops out, and one that has no row counts as ticked.
    if (!unsaved(state, tab.id)) continue;
    const auto row = std::find_if(rows.begin(), rows.end(), [&](const SheetRow& r) { return r.doc == tab.id; });
    if (row != rows.end() && !row->checked) {
      skipped.push_back(tab.id);
    } else {
      (file_of(state, tab.id) ? with_path : without).push_back(tab.id);
    }
  }
  // Documents that have a file go first and those still needing a place come last, each group in
  // tab order. With tabs A (no file), B (file) and C (unticked), the queue is B, A and the skipped
  // list is C.
  with_path.insert(with_path.end(), without.begin(), without.end());
  state.files.quit_queue = std::move(with_path);
  state.files.quit_skipped = std::move(skipped);
  // Happens when each unsaved document was unticked, or none is unsaved any more.
  if (state.files.quit_queue.empty()) {
    state.quit_now();
    return;
  }
  // Copied out, since the save may change the queue. Only the first document is started here; the
  // others wait in quit_queue.
  const DocId first = state.files.quit_queue.front();
  choice_front(state, first);
  save_waited_on(state, first);
}

// Opens the file first; only once the new tab exists does the old one give way, so a failed open loses
// nothing.
void revert(AppState& state, DocId doc) {
  const auto tab = state.tab_of(doc);
  const auto path = file_of(state, doc);
  if (!tab || !path) return;
  // Title and position are copied now, because opening and closing tabs below shifts the list.
  const std::string title = state.tabs[*tab].name;
  const std::size_t position = *tab;
  Saved* record = state.files.record(doc);
  // The reopened file must not find its own tab already open.
  const std::optional<Path> was = std::exchange(record->path, std::nullopt);
  const std::size_t before = state.tabs.size();
  state.front = position;
  open_file(state, *path);
  // Three signs together mean a new document: one more tab, a valid front index, and a front tab
  // that is not the old one.
  const bool opened = state.tabs.size() > before && state.front < state.tabs.size() && state.tabs[state.front].id != doc;
  if (!opened) {
    // The record is looked up again, as opening a file may have moved the records. Putting the
    // path back ties the document to its file as before.
    if ((record = state.files.record(doc)) != nullptr) record->path = was;
    return;
  }
  // From here the new tab is followed by its id, because its index changes when the old tab
  // closes.
  const DocId fresh = state.tabs[state.front].id;
  std::optional<std::string> place;
  // The place is taken out before the old document is discarded and closed, and handed to the new
  // record, so the reopened file keeps its wording.
  if ((record = state.files.record(doc)) != nullptr) place = std::exchange(record->place, std::nullopt);
  discard(state, doc);
  if (Saved* mine = state.files.record(fresh); mine != nullptr && place) mine->place = place;
  if (const auto old = state.tab_of(doc)) state.close_tab(*old);
  if (const auto now = state.tab_of(fresh)) {
    // Puts the new tab where the old one stood. With A, B, C and B reverted at position 1, a new
    // tab opened at the end gives A, C, B' after the closing, and A, B', C after this. The
    // document is moved out first because erase destroys its slot.
    document::Document moved = std::move(state.tabs[*now]);
    state.tabs.erase(state.tabs.begin() + static_cast<std::ptrdiff_t>(*now));
    // The list may have become shorter than the old position; the tab then goes to the end.
    const std::size_t at = std::min(position, state.tabs.size());
    state.tabs.insert(state.tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(moved));
    state.front = at;
  }
  state.toast_with("Reverted " + title, std::nullopt);
}

// The choices that an empty name field holds back. KeepAndClose reads the field too but is not
// among them, so it goes ahead with an empty name.
bool needs_name(const Choice& c) {
  return std::holds_alternative<choice::Save>(c) || std::holds_alternative<choice::SaveAll>(c) ||
         std::holds_alternative<choice::SaveNamed>(c) || std::holds_alternative<choice::FinishAndSave>(c) ||
         std::holds_alternative<choice::NameHeld>(c);
}

}  // namespace

// An outcome other than Done or Failed triggers nothing here.
void went_on(AppState& state, DocId doc, WriteOutcome outcome) {
  if (outcome == WriteOutcome::Done) after_save_as(state, doc);
  if (outcome == WriteOutcome::Failed) panel_closed(state);
}

// Only puts the question; revert does the work once the button comes back through sheet_choice.
void ask_revert(AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const std::string title = front->name;
  const auto path = file_of(state, front->id);
  if (!path) {
    state.run(action::Action{action::Toast{title + " has no file to revert to \u00b7 \u2318S asks where to save it"}});
    return;
  }
  if (files_::lies_under(*path, "/downloaded")) {
    const auto there = cadkernel::vfs::exists(*path);
    // Here an existence that cannot be told counts as missing, unlike in disk_says, because
    // reverting needs a file that can be read.
    if (!there || !*there) {
      state.run(action::Action{
          action::Toast{title + " has no download to go back to since the page loaded again \u00b7 \u2318S downloads it"}});
      return;
    }
  }
  Sheet sheet;
  sheet.title = "Revert \u201c" + title + "\u201d to the file you last saved?";
  sheet.text = "Your changes since then will be lost.";
  sheet.buttons = {{"Cancel", choice::Cancel{}}, {"Revert", choice::Revert{front->id}}};
  state.files.sheet = std::move(sheet);
}

// Runs in two stages. Row toggles, row changes and notes are answered first and leave the sheet
// open; the remaining choices take the sheet down and are then carried out. The choice is passed
// by value, so it does not depend on the sheet that is taken away.
void sheet_choice(AppState& state, Choice c) {
  Files& f = state.files;
  if (const auto* toggle = std::get_if<choice::ToggleRow>(&c)) {
    if (!f.sheet || toggle->row >= f.sheet->rows.size()) return;
    SheetRow& row = f.sheet->rows[toggle->row];
    // The lock holds the reason as text: a click shows it and leaves the tick alone.
    if (row.locked) {
      choice_note(state, *row.locked);
    } else {
      row.checked = !row.checked;
    }
    return;
  }
  if (const auto* change = std::get_if<choice::ChangeRow>(&c)) {
    if (f.platform.download_queue) {
      state.run(action::Action{
          action::Toast{"Change\u2026 in a browser comes in a later build \u00b7 its designs go in the assembly's folder"}});
      return;
    }
    // The row number comes from the button, so it is checked against the sheet that is up now; a
    // row without a change target is ignored too.
    if (!f.sheet || change->row >= f.sheet->rows.size() || !f.sheet->rows[change->row].change) return;
    const Path& target = f.sheet->rows[change->row].change->second;
    std::optional<Path> start;
    // A target under /untitled has no real folder, so the panel gets no start folder.
    if (!files_::lies_under(target, "/untitled")) start = files_::parent_folder(target);
    f.asks.push_back(ask::SaveRow{change->row, files_::title_of(target), start});
    return;
  }
  if (const auto* note = std::get_if<choice::Note>(&c)) {
    choice_note(state, note->text);
    return;
  }
  // Tested before the sheet is taken, so it stays open for another try. A sheet without a name
  // field passes.
  if (needs_name(c) && f.sheet && f.sheet->name_field && files_::design_name(*f.sheet->name_field).empty()) {
    choice_note(state, "Type a name");
    return;
  }
  // The sheet is taken away before the choice runs, so a new sheet put up by that choice is not
  // wiped afterwards. Rows and typed name are copied for the branches that need them.
  std::optional<Sheet> taken = std::exchange(f.sheet, std::nullopt);
  const std::vector<SheetRow> rows = taken ? taken->rows : std::vector<SheetRow>{};
  const std::optional<std::string> typed = taken ? taken->name_field : std::nullopt;

  std::visit(
      [&]<class K>(const K& k) {
        if constexpr (std::is_same_v<K, choice::Cancel>) {
          panel_closed(state);
        } else if constexpr (std::is_same_v<K, choice::Save>) {
          (void)name_from_field(state, k.doc, typed);
          choice_front(state, k.doc);
          // The document goes on the waiting list before the save starts, since a save can finish
          // within the call.
          f.waiting.push_back(k.doc);
          save_waited_on(state, k.doc);
        } else if constexpr (std::is_same_v<K, choice::DontSave>) {
          close_unsaved(state, k.doc);
        } else if constexpr (std::is_same_v<K, choice::SaveAll>) {
          save_all(state, rows, typed);
        } else if constexpr (std::is_same_v<K, choice::DontSaveAll>) {
          // The ids are collected first, so the loop does not run over the tabs while discard
          // works on them.
          std::vector<DocId> docs;
          for (const auto& tab : state.tabs) docs.push_back(tab.id);
          for (const DocId doc : docs) discard(state, doc);
          state.quit_now();
        } else if constexpr (std::is_same_v<K, choice::SaveInPlace>) {
          if (const auto path = file_of(state, k.doc)) {
            went_on(state, k.doc, write_to(state, k.doc, *path, "Saved", std::nullopt, Move::none()));
          }
        } else if constexpr (std::is_same_v<K, choice::SaveAsFor>) {
          f.asks.push_back(ask::SaveAs{doc_title(state.tabs, k.doc), start_of(state, k.doc)});
        } else if constexpr (std::is_same_v<K, choice::Revert>) {
          revert(state, k.doc);
        } else if constexpr (std::is_same_v<K, choice::RemoveKept>) {
          remove_kept_design(state, k.path);
        } else if constexpr (std::is_same_v<K, choice::KeepAndClose>) {
          (void)name_from_field(state, k.doc, typed);
          discard(state, k.doc);
          if (const auto tab = state.tab_of(k.doc)) close_now(state, *tab);
        } else if constexpr (std::is_same_v<K, choice::ExportAnyway>) {
          export_design(state, k.format, k.body, true);
        } else if constexpr (std::is_same_v<K, choice::MakeOutput>) {
          // A kind that is none of the three named ones becomes Obj, so a new kind needs its own
          // case here.
          const OutputKind kind = k.kind == "3mf"    ? OutputKind::ThreeMf
                                  : k.kind == "step" ? OutputKind::Step
                                  : k.kind == "stl"  ? OutputKind::Stl
                                                     : OutputKind::Obj;
          make_output_asked(state, DocId{k.output}, kind, true);
        } else if constexpr (std::is_same_v<K, choice::SaveNamed>) {
          choice_front(state, k.doc);
          save_now(state, k.doc, name_from_field(state, k.doc, typed));
        } else if constexpr (std::is_same_v<K, choice::FinishAndSave>) {
          choice_front(state, k.doc);
          // The order matters: the name is taken, Done ends the open command, and only then is it
          // tested whether something is still open. If so, nothing is saved.
          auto sentence = name_from_field(state, k.doc, typed);
          state.run(action::Action{action::Done{}});
          if (!left_open(state.tabs, k.doc)) save_now(state, k.doc, std::move(sentence));
        } else {
          // Choices without a branch above end up here. The sheet is passed along because it is no
          // longer in the state.
          asm_files::asm_choice(state, c, taken);
        }
      },
      c);
}

}  // namespace tarnel_fe::state::files
