// Closing tabs and quitting: the unsaved test, the close sheet of one document and the quit sheet of all,
// their rows, and dropping a document's unsaved state.
#include <algorithm>

#include "base/white_space.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;

std::string curly(std::string_view text) { return "\u201c" + std::string(text) + "\u201d"; }

// The titles of the open assemblies that place the document's design, in tab order; empty when none.
std::string holding_assemblies(const AppState& state, DocId doc) {
  if (design::design_of(state, doc) == nullptr) return {};
  const auto key = state.registry.of_tab(doc);
  if (!key) return {};
  const auto holders = designs::asms_holding(state, *key);
  std::vector<std::string> titles;
  // Walking the tabs instead of the holders is what gives tab order.
  for (const auto& tab : state.tabs) {
    if (std::find(holders.begin(), holders.end(), tab.id) != holders.end()) titles.push_back(tab.name);
  }
  return asm_::and_joined(titles);
}

// The text starts with a space, or is empty when no command is open, so it can be appended as it
// is. The flag tells whether the file already has an earlier state of the open item to keep, or
// the item is left out.
std::string open_command_note(const std::vector<document::Document>& tabs, DocId doc) {
  const auto open = left_open(tabs, doc);
  if (!open) return {};
  if (open->second) {
    return " Your changes to " + open->first + " are still open: Save keeps " + open->first + " as it is in the file.";
  }
  return " " + open->first + " is still open: Save leaves it out of the file.";
}

}  // namespace

// A document can be unsaved without being edited, when gone_held lists something for it. discard
// clears only the edited flag, not this second reason.
bool unsaved(const AppState& state, DocId doc) {
  if (state.files.edited(doc)) return true;
  return !designs::gone_held(state, doc).empty();
}

// The tab stays open; closing it is a separate step for the caller.
void discard(AppState& state, DocId doc) {
  Saved* record = state.files.record(doc);
  if (record == nullptr) return;
  // The entry is taken out of the record before it is dropped, so the record no longer refers to
  // it. Without an app_dir it is merely forgotten.
  const auto entry = std::exchange(record->recovery, std::nullopt);
  if (entry && state.files.app_dir) drop_recovery(state, *state.files.app_dir, *entry);
  // Looked up again, since drop_recovery works on the state and may have changed the records. The
  // edited flag exists in the record and in the tab, and both must be cleared together.
  if ((record = state.files.record(doc)) != nullptr) record->edited = false;
  if (const auto tab = state.tab_of(doc)) state.tabs[*tab].edited = false;
}

// The cases are tried in order: assembly, design kept in the browser, design without a file that
// assemblies use, and then the rest. The first three return early, so they get neither the
// download sentence nor the note on an open command.
Sheet save_changes_sheet(const AppState& state, DocId doc) {
  if (state.assemblies.contains(doc) && state.seams.assembly.asm_sheet)
    return state.seams.assembly.asm_sheet(state, doc, true);
  const std::string t = doc_title(state.tabs, doc);
  const std::string u = holding_assemblies(state, doc);
  const bool plural = u.find(" and ") != std::string::npos;
  // For one assembly this reads "Frame uses Hinge. If you don't save, Frame shows Hinge as it was
  // last saved."; for two, "Frame and Lid use Hinge. If you don't save, they show Hinge as it was
  // last saved." The ending brings its own full stop.
  const auto u_sentence = [&](std::string_view ending) {
    if (plural) return u + " use " + t + ". If you don't save, they show " + t + " " + std::string(ending);
    return u + " uses " + t + ". If you don't save, " + u + " shows " + t + " " + std::string(ending);
  };
  const Saved* record = state.files.record(doc);
  Sheet sheet;
  sheet.buttons = {{"Cancel", choice::Cancel{}}};
  if (record != nullptr && std::holds_alternative<files_::FromKept>(record->origin.from)) {
    sheet.title = "Save " + curly(t) + " to a file?";
    sheet.text = "It's kept only in this browser, and closing leaves it there.";
    if (!u.empty()) sheet.text += " " + u_sentence("as it is kept.");
    sheet.buttons.emplace_back("Save\u2026", choice::Save{doc});
    // Close sends DontSave, so close_unsaved gives assemblies that hold the design the version
    // from the kept file.
    sheet.extra = std::pair{std::string("Close"), Choice{choice::DontSave{doc}}};
    return sheet;
  }
  const bool has_path = record != nullptr && record->path;
  if (!has_path && !u.empty()) {
    sheet.title = "Save " + curly(t) + ", which " + u + " uses?";
    sheet.text = "It has no file yet. Keep in " + u + " closes this tab and keeps your design in " + u + "; " + u +
                 " asks about it when you close " + u + ".";
    sheet.buttons.emplace_back("Save\u2026", choice::Save{doc});
    // Unlike DontSave, KeepAndClose does not read a file again, so the assemblies go on with the
    // design they hold.
    sheet.extra = std::pair{"Keep in " + u, Choice{choice::KeepAndClose{doc}}};
    // A name is asked for only while the title is still an untitled one.
    if (is_untitled(t)) sheet.name_field = t;
    return sheet;
  }
  constexpr std::string_view kLost = "Your changes will be lost if you don't save them.";
  std::string label = "Save";
  sheet.title = "Save changes to " + curly(t) + "?";
  if (has_path) {
    sheet.text = u.empty() ? std::string(kLost) : u_sentence("as it was last saved.");
  } else if (record != nullptr && std::holds_alternative<files_::Example>(record->origin.from)) {
    sheet.title = "Save your copy of the example " + curly(t) + "?";
    sheet.text = std::string(kLost) + " The example itself never changes.";
    // The ellipsis tells that Save will first ask for a place; a document with a file gets plain
    // "Save".
    label = "Save\u2026";
  } else {
    sheet.text = std::string(kLost);
    label = "Save\u2026";
  }
  if (state.files.platform.download_queue) {
    // A file already under /downloaded keeps its name. Otherwise the name comes from the title: "
    // Bracket " is trimmed to "Bracket" before file_safe, and ".part" is added. No place is asked
    // for here, so the label loses its ellipsis.
    const std::string name = has_path && files_::lies_under(*record->path, "/downloaded")
                                 ? files_::name_of(*record->path)
                                 : files_::file_safe(base::trim(t)) + ".part";
    sheet.text += " In this browser, Save downloads " + name + ".";
    label = "Save";
  }
  if (!has_path && is_untitled(t)) sheet.name_field = t;
  sheet.text += open_command_note(state.tabs, doc);
  sheet.buttons.emplace_back(label, choice::Save{doc});
  sheet.extra = std::pair{std::string("Don't Save"), Choice{choice::DontSave{doc}}};
  return sheet;
}

// One ticked row per document, in the order given. save_all later finds a row by its doc, not by
// its position.
std::vector<SheetRow> save_rows(const AppState& state, const std::vector<DocId>& docs) {
  std::vector<SheetRow> rows;
  for (const DocId doc : docs) {
    SheetRow row;
    row.doc = doc;
    row.checked = true;
    const Saved* record = state.files.record(doc);
    const std::string title = doc_title(state.tabs, doc);
    if (record != nullptr && record->path) {
      row.title = files_::name_of(*record->path);
      // "Saved" can appear here because unsaved also reports documents whose edited flag is not
      // set.
      row.state = record->edited ? "Edited" : "Saved";
      row.place = file_place(state, *record->path);
    } else {
      // The title of an unsaved assembly has no extension, so it is added; the branch above uses
      // the name of the real file.
      row.title = state.assemblies.contains(doc) ? title + ".asm" : title;
      row.state = record != nullptr && std::holds_alternative<files_::Example>(record->origin.from) ? "Example copy"
                                                                                                   : "New";
      row.place = "you choose where";
    }
    rows.push_back(std::move(row));
  }
  return rows;
}

void close(AppState& state, std::size_t index) {
  if (index >= state.tabs.size()) return;
  const DocId doc = state.tabs[index].id;
  // Nothing to lose, so the tab closes at once without a question.
  if (!unsaved(state, doc)) {
    close_now(state, index);
    return;
  }
  // When the hook returns true it has taken over the closing, so no sheet is put up and the front
  // tab stays as it is.
  if (state.assemblies.contains(doc) && state.seams.assembly.read_held_first &&
      state.seams.assembly.read_held_first(state, doc, HeldReason::Close)) {
    return;
  }
  state.front = index;
  // True means that held designs are to be named first; the close sheet must not replace that
  // step.
  if (asm_files::name_held_first(state, doc, true)) return;
  state.files.sheet = save_changes_sheet(state, doc);
}

void quit(AppState& state) {
  std::vector<DocId> docs;
  for (const auto& tab : state.tabs) {
    if (unsaved(state, tab.id)) docs.push_back(tab.id);
  }
  if (docs.empty()) {
    state.quit_now();
    return;
  }
  Sheet sheet;
  if (docs.size() == 1) {
    // A single document borrows the text and the name field of its close sheet. Title, buttons and
    // extra are replaced below, because those of the close sheet would close one tab instead of
    // quitting.
    sheet = save_changes_sheet(state, docs[0]);
  } else {
    sheet.text = std::to_string(docs.size()) + " documents have changes you haven't saved.";
    for (const DocId doc : docs) {
      if (const auto open = left_open(state.tabs, doc)) {
        sheet.text += " " + open->first + " is still open in " + doc_title(state.tabs, doc) +
                      ": Save All leaves it out of the file.";
      }
    }
  }
  sheet.title = "Save changes before quitting?";
  sheet.buttons = {{"Cancel", choice::Cancel{}}, {"Save All", choice::SaveAll{}}};
  sheet.extra = std::pair{std::string("Don't Save"), Choice{choice::DontSaveAll{}}};
  // Rows are set for a single document too: save_all needs exactly one row to apply the typed
  // name.
  sheet.rows = save_rows(state, docs);
  state.files.sheet = std::move(sheet);
}

}  // namespace tarnel_fe::state::files
