// The save road: Save on the front tab and the sheets that ask first, Save As, the check of the file on disk,
// the write and what a landed save leaves in the record, the registry, the kept record, the recent list and
// the cache folder; the close and quit flows that wait for a save; writes a platform performs itself.
#include <algorithm>
#include <charconv>

#include "base/hash.hpp"
#include "ombric_core/picture.hpp"
#include "ombric_part/part.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/design.hpp"
#include "tarnel_fe/state/files/actions.hpp"
#include "tarnel_fe/state/files/opening.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::files {

namespace {

namespace files_ = engine::files;
using designs::Loc;

// Handed and mounted files are written through the platform: the write is queued by write_back and
// finished in written or not_written. Other files are written at once.
bool written_by_platform(const Loc& loc) {
  return std::holds_alternative<Loc::Handed>(loc.at) || std::holds_alternative<Loc::Mounted>(loc.at);
}

void save_notice(AppState& state, std::string text) { state.run(action::Action{action::Toast{std::move(text)}}); }

void save_to_front(AppState& state, DocId doc) {
  if (const auto tab = state.tab_of(doc)) state.front = *tab;
}

cadkernel::vfs::Bytes saved_bytes(const std::string& text) { return {text.begin(), text.end()}; }

}  // namespace

std::string file_place(const AppState& state, const Path& path) { return files_::place(state.files.home_dir, path); }

std::pair<std::string, FileAction> reveal_button(const AppState& state, const Path& path) {
  // Only the label depends on the platform; the action behind the button is the same.
  const std::string label = state.files.platform.download_queue ? "Download a Copy" : std::string(reveal_label());
  return {label, act::Reveal{path}};
}

std::optional<std::pair<std::string, action::Action>> reveal_notice(const AppState& state, const Path& path) {
  auto [label, reveal] = reveal_button(state, path);
  return std::pair{std::move(label), action::Action{action::File{std::move(reveal)}}};
}

// ---- the design to write ----

engine::files::PictureMap traced_pictures(const AppState& state, DocId doc, const ombric_part::part::Part& part) {
  // A traced picture whose bytes the record doesn't have is left out, so the map holds no null
  // entries.
  engine::files::PictureMap out;
  for (const std::string& name : ombric_core::picture::traced(part)) {
    if (auto bytes = picture_bytes(state, doc, name)) out.emplace(name, std::move(bytes));
  }
  return out;
}

// Collects what a save writes: a copy of the part with the hole choices put in, and the pictures
// which that copy traces. Nullopt if the document has no current part or no engine; the open
// design itself isn't changed.
std::optional<DesignFile> design_file(const AppState& state, DocId doc) {
  const auto part = current(state, doc);
  if (!part) return std::nullopt;
  const auto* engine = design::design_of(state, doc);
  if (engine == nullptr) return std::nullopt;
  auto with = std::make_shared<const ombric_part::part::Part>(files_::with_holes(*part, engine->holes));
  DesignFile out{with, traced_pictures(state, doc, *with)};
  return out;
}

// An open tab holding the design wins over the given file, so its unsaved changes are used. The
// given file is the fallback, also when the tab has nothing to write.
DesignFile held_file(const AppState& state, DocId assembly, const Path& design, DesignFile given) {
  if (const auto tab = designs::tab_holding(state, assembly, design)) {
    if (auto mine = design_file(state, *tab)) return std::move(*mine);
  }
  return given;
}

// ---- open commands ----

std::optional<std::pair<std::string, bool>> left_open(const std::vector<document::Document>& tabs, DocId doc) {
  // The flag in the result is true when the armed command has no provisional, which the messages
  // word as changes to something existing, and false when it would add something new. Sketches are
  // never reported as left open.
  const auto tab = std::find_if(tabs.begin(), tabs.end(), [&](const document::Document& d) { return d.id == doc; });
  if (tab == tabs.end() || !tab->armed || tab->mode == document::Mode::Sketch || tab->armed->command == "Sketch") {
    return std::nullopt;
  }
  std::string label = tab->armed->name ? *tab->armed->name : tab->armed->command;
  return std::pair{std::move(label), !tab->provisional().has_value()};
}

// Empty if the document has no tab any more.
std::string doc_title(const std::vector<document::Document>& tabs, DocId doc) {
  for (const auto& tab : tabs) {
    if (tab.id == doc) return tab.name;
  }
  return {};
}

std::string left_out_said(const std::vector<document::Document>& tabs, DocId doc) {
  const auto open = left_open(tabs, doc);
  if (!open) return {};
  if (open->second) return " \u00b7 changes to " + open->first + " still open, not in the file";
  return " \u00b7 " + open->first + " still open, not in the file";
}

// ---- saving ----

bool is_untitled(std::string_view title) {
  // True for "Untitled" and for "Untitled 12". The size check asks for a blank and at least one
  // character after it, so "Untitled " with nothing behind the blank is an ordinary name.
  constexpr std::string_view kWord = "Untitled";
  if (title == kWord) return true;
  if (!title.starts_with(kWord) || title.size() < kWord.size() + 2 || title[kWord.size()] != ' ') return false;
  std::string_view number = title.substr(kWord.size() + 1);
  // One plus sign is allowed and removed here, because from_chars doesn't accept it: "Untitled +2"
  // counts, "Untitled ++2" doesn't.
  if (number.starts_with('+')) number.remove_prefix(1);
  if (number.empty() || !std::all_of(number.begin(), number.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  // The number must also fit 32 bits: "Untitled 4294967295" counts as untitled, "Untitled
  // 4294967296" overflows and doesn't.
  std::uint32_t value = 0;
  const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), value);
  return ec == std::errc{} && end == number.data() + number.size();
}

// With the flag, "Saved as" becomes "Also saved as". Only the letters A to Z are lowered.
std::string also(std::string_view verb, bool flag) {
  if (!flag) return std::string(verb);
  std::string lower(verb);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return "Also " + lower;
}

// Handles Save on the front tab. It writes nothing itself: an assembly goes to its own hook, and a
// design either goes to save_now or gets a sheet whose buttons carry the choice on.
void save(AppState& state) {
  const auto* front = state.front_doc();
  if (front == nullptr) return;
  const DocId doc = front->id;
  const std::string title = front->name;
  if (state.assemblies.contains(doc)) {
    if (state.seams.assembly.save_asm) {
      state.seams.assembly.save_asm(state, doc);
    } else {
      save_notice(state, title + " is an assembly: assemblies save in a later build");
    }
    return;
  }
  if (design::design_of(state, doc) == nullptr) {
    save_notice(state, title + " is a demo, not on the kernel yet: it isn't saved");
    return;
  }
  const Saved* record = state.files.record(doc);
  // A design with a file never counts as untitled, even if its tab is called "Untitled 2".
  const bool untitled = (record == nullptr || !record->path) && is_untitled(title);
  const auto open = left_open(state.tabs, doc);
  if (!open) {
    if (untitled) {
      state.files.sheet = Sheet{"Name this design",
                                "Save asks where it goes next.",
                                {},
                                {{"Cancel", choice::Cancel{}}, {"Save", choice::SaveNamed{doc}}},
                                std::nullopt,
                                title};
      return;
    }
    save_now(state, doc, std::nullopt);
    return;
  }
  const auto& [what, edits] = *open;
  const std::string sheet_title = edits ? "Your changes to " + what + " are still open" : what + " is still open";
  const std::string label = edits ? "Save Without Them" : "Save Without It";
  const std::string text =
      edits ? "Save Without Them keeps " + what + " as it is in the file" : "Save Without It leaves it out of the file";
  // One sheet covers both questions. An untitled design gets the naming title and the name field,
  // with the warning about the open command as its text; a named one gets the warning as title and
  // no field.
  Sheet sheet{untitled ? "Name this design" : sheet_title,
              untitled ? title + ": " + text + "." : text + ".",
              {},
              {{"Cancel", choice::Cancel{}},
               {label, choice::SaveNamed{doc}},
               {"Finish " + what + " and Save", choice::FinishAndSave{doc}}},
              std::nullopt,
              untitled ? std::optional<std::string>(title) : std::nullopt};
  state.files.sheet = std::move(sheet);
}

// The sentence matters only where saves are downloads; the other roads make their own.
void save_now(AppState& state, DocId doc, std::optional<std::string> sentence) {
  const std::string title = doc_title(state.tabs, doc);
  if (state.files.platform.downloads_saves) {
    (void)hand_over(state, doc, title, std::move(sentence));
    return;
  }
  // A tab listed here is closed by after_save_as once its save lands. An ordinary save takes the
  // document off the list, so the tab stays open.
  std::erase(state.files.waiting, doc);
  if (const Saved* record = state.files.record(doc); record != nullptr && record->path) {
    const Path path = *record->path;
    (void)save_checked_as(state, doc, path, "Saved");
    return;
  }
  // Without a path the save stops here and goes on when the question is answered.
  state.files.asks.push_back(ask::SaveAs{title, start_of(state, doc)});
}

// Saves over a known file after checking what is on disk. A file the platform writes isn't checked
// here; the hash last known goes along with the write instead. Waiting can mean a queued write, a
// sheet, or a missing file being dealt with, so callers can't take it as saved.
WriteOutcome save_checked_as(AppState& state, DocId doc, const Path& path, std::string_view verb) {
  std::optional<std::uint64_t> expected;
  if (written_by_platform(Loc::of(path))) {
    if (const Saved* record = state.files.record(doc)) expected = record->disk_hash;
  } else {
    DiskSays says = disk_says(state, doc, path);
    if (auto* gone = std::get_if<DiskGone>(&says)) {
      save_gone(state, doc, path, std::move(gone->sentence));
      return WriteOutcome::Waiting;
    }
    if (auto* changed = std::get_if<DiskChanged>(&says)) {
      state.files.sheet = std::move(changed->sheet);
      return WriteOutcome::Waiting;
    }
  }
  return write_to(state, doc, path, verb, expected, Move::none());
}

// Writes the design to the path. Done means that the file and the bookkeeping are complete,
// Waiting that written will complete them later, and Failed that the record was left as it was.
WriteOutcome write_to(AppState& state, DocId doc, const Path& path, std::string_view verb,
                      std::optional<std::uint64_t> expected, const Move& moved) {
  auto design = design_file(state, doc);
  if (!design) return WriteOutcome::Failed;
  // Taken together with the text. If the user edits during a platform write, saved_to still
  // records the hash of what was written, and the later edits stay unsaved.
  const std::uint64_t live_hash = live(state, doc).value_or(0);
  const std::string name = files_::name_of(path);
  const Loc loc = Loc::of(path);
  std::string said = std::string(verb) + " " + name;
  if (std::holds_alternative<Loc::Mounted>(loc.at)) said += " \u00b7 " + file_place(state, path);
  std::string left = left_out_said(state.tabs, doc);
  std::string text = ombric_core::picture::text_with(design->part->text(true), design->pictures);

  // Everything saved_to and the toast will need travels in the Writing, because the design may
  // have changed by the time the platform answers.
  if (written_by_platform(loc)) {
    Writing w;
    w.save = true;
    w.doc = doc;
    w.path = path;
    w.text = std::move(text);
    w.said = std::move(said);
    w.left = std::move(left);
    w.moved = moved;
    w.live = live_hash;
    w.pictures = std::move(design->pictures);
    write_back(state, std::move(w), expected);
    return WriteOutcome::Waiting;
  }
  if (auto why = files_::write_bytes(path, saved_bytes(text))) {
    state.toast_with("Couldn't save " + name + " \u00b7 " + *why, std::nullopt);
    return WriteOutcome::Failed;
  }
  const std::string note = saved_to(state, doc, path, text, live_hash, design->pictures, moved);
  state.toast_done(said + " \u00b7 " + file_place(state, path), note + left, reveal_notice(state, path));
  return WriteOutcome::Done;
}

// The bookkeeping after a save has landed, shared by direct and platform writes. Returns the note
// about assemblies that follow the design, which is empty unless the save moved it.
std::string saved_to(AppState& state, DocId doc, const Path& path, const std::string& text, std::uint64_t live_hash,
                     const engine::files::PictureMap& pictures, const Move& moved) {
  std::optional<engine::files::DesignKey> key;
  // Read before the registry is told of the new place, so the assemblies are asked about the entry
  // they used until now.
  if (moved.kind != Move::Kind::None) key = state.registry.of_tab(doc);
  designs::relocated(state, doc, path);
  // Must come before the record gets its new origin: it looks for a kept origin, which the lines
  // below overwrite.
  note_kept_saved(state, doc, files_::name_of(path));
  if (Saved* record = state.files.record(doc)) {
    record->path = path;
    record->origin = files_::Origin{files_::FromFile{path}};
    // The hash of the text just written; the next platform write sends it as the expected content.
    record->disk_hash = base::hash_bytes(text);
    record->kept_view.reset();
    record->pictures = pictures;
  }
  saved_now(state, doc, live_hash);
  // The save makes these warnings untrue, so they are removed for this document.
  std::erase_if(state.notices, [&](const ui::Toast& t) {
    return t.document == doc && t.text.ends_with("still has unsaved changes");
  });
  // Only a move to another place renames the tab. The cache folder goes along if there was an
  // earlier path and it differs from the new one.
  if (moved.kind != Move::Kind::None) {
    if (moved.kind == Move::Kind::FromPath && !files_::same_path(moved.from, path) && state.files.app_dir) {
      (void)files_::move_cache(*state.files.app_dir, moved.from, path);
    }
    if (const auto tab = state.tab_of(doc)) state.tabs[*tab].name = files_::title_of(path);
  }
  wrote_new(state, path);
  read_records(state, doc);
  keep_view(state, doc, true);
  return key ? follow_design(state, *key, path) : std::string();
}

// Takes the given hash as the saved state and clears the marks. The recovery entry is no longer
// needed once the content is in a file.
void saved_now(AppState& state, DocId doc, std::uint64_t live_hash) {
  if (Saved* record = state.files.record(doc)) {
    record->saved_hash = live_hash;
    record->current_mark.reset();
    record->kept_mark.reset();
    // Taken out of the record before it is dropped, so the record never names an entry that is
    // gone.
    const auto entry = std::exchange(record->recovery, std::nullopt);
    if (entry && state.files.app_dir) drop_recovery(state, *state.files.app_dir, *entry);
  }
  // Comes last because it has to see the new saved hash.
  refresh_edited(state, doc);
}

// Notes under which file name a kept design was saved, keyed by the title of its kept path. A
// document of any other origin changes nothing.
void note_kept_saved(AppState& state, DocId doc, std::string_view file_name) {
  const Saved* record = state.files.record(doc);
  if (record == nullptr) return;
  const auto* kept = std::get_if<files_::FromKept>(&record->origin.from);
  if (kept == nullptr) return;
  state.files.kept.designs[files_::title_of(kept->path)] = std::string(file_name);
  if (state.files.app_dir) (void)files_::write_kept(*state.files.app_dir, state.files.kept);
}

void save_as(AppState& state, const Path& path) {
  if (const auto* front = state.front_doc()) save_as_of(state, front->id, path, false);
}

// Saves to a chosen path, which becomes the design's file. The flag marks a save made alongside
// another one: it changes the wording and keeps the close and quit flows from moving on.
void save_as_of(AppState& state, DocId doc, const Path& path, bool also_flag) {
  if (state.assemblies.contains(doc)) {
    // Assemblies write through the assembly-file services, with their rows.
    asm_files::save_as_answered(state, doc, path);
    return;
  }
  if (design::design_of(state, doc) == nullptr) return;
  if (refuse_open_file(state, doc, path)) return;
  const std::optional<Path> old = file_of(state, doc);
  // Choosing the design's own file is a plain save, so it goes through the disk check and counts
  // as no move.
  if (old && files_::same_path(files_::real_path(*old), files_::real_path(path))) {
    const WriteOutcome out = save_checked_as(state, doc, path, "Saved");
    if (out == WriteOutcome::Failed) panel_closed(state);
    if (out == WriteOutcome::Done) after_save_as(state, doc);
    return;
  }
  // Gives "Saved" for a design without a file, "Saved as" for one that had another, and "Also
  // saved" with the flag.
  const std::string verb = also(!old || also_flag ? "Saved" : "Saved as", also_flag);
  const WriteOutcome out = write_to(state, doc, path, verb, std::nullopt, Move::of(old));
  if (also_flag) {
    // The write may still be queued. Marking it quiet makes written skip the steps that close a
    // waiting tab or go on with a quit.
    for (Writing& w : state.files.writings) {
      if (files_::same_path(w.path, path)) w.quiet = true;
    }
    return;
  }
  if (out == WriteOutcome::Done) after_save_as(state, doc);
  if (out == WriteOutcome::Failed) panel_closed(state);
}

void save_picked(AppState& state, DocId doc, const Ask& ask, const Path& path, bool also_flag) {
  // The picker can answer after the tab was closed, and then there is nothing left to write.
  if (!state.tab_of(doc)) {
    state.toast_with(files_::name_of(path) +
                         " is empty: the design it was asked for closed before the browser's picker answered",
                     std::nullopt);
    return;
  }
  // An extra target for a design that already has a file is written as a copy, so the design keeps
  // its own file. Without a file yet, the same target becomes its file.
  const bool copy = std::holds_alternative<ask::SaveCopy>(ask) || (also_flag && file_of(state, doc).has_value());
  if (copy) {
    save_copy_of(state, doc, path, also_flag);
    return;
  }
  save_as_of(state, doc, path, also_flag);
}

// Moves the close and quit flows on after a save has landed. It has to run once per finished save,
// from whichever road finished it.
void after_save_as(AppState& state, DocId doc) {
  Files& f = state.files;
  // The sheet asking about unsaved changes is still up for this document, but a save has settled
  // the question. It is put away and the document joins the waiting list, so the block below
  // closes it. While gone_held still names something, the sheet stays.
  if (f.sheet && f.sheet->extra && f.sheet->extra->second == Choice{choice::DontSave{doc}} && !f.edited(doc)) {
    if (designs::gone_held(state, doc).empty()) {
      f.sheet.reset();
      f.waiting.push_back(doc);
    }
  }
  if (std::find(f.waiting.begin(), f.waiting.end(), doc) != f.waiting.end()) {
    std::erase(f.waiting, doc);
    // Toasts without a button are detached from the document before its tab closes; those with a
    // button stay tied to it.
    for (ui::Toast& t : state.notices) {
      if (t.document == doc && !t.button) t.document.reset();
    }
    if (const auto tab = state.tab_of(doc)) close_now(state, *tab);
  }
  // The quit queue is worked off from the front, one document at a time. With A and B queued, a
  // landed save of A brings B to the front and saves it, and a landed save of B quits.
  if (!f.quit_queue.empty() && f.quit_queue.front() == doc) {
    f.quit_queue.erase(f.quit_queue.begin());
    if (f.quit_queue.empty()) {
      state.quit_now();
      return;
    }
    const DocId next = f.quit_queue.front();
    save_to_front(state, next);
    save_waited_on(state, next);
  }
}

// Saves a document that a close or quit is waiting for. A finished save continues in
// after_save_as, which may call back here for the next document; a failed one ends in
// panel_closed. A waiting one does neither, since its answer comes later.
void save_waited_on(AppState& state, DocId doc) {
  if (state.assemblies.contains(doc)) {
    // True means that the hook has taken over, so nothing more is done here.
    if (state.seams.assembly.read_held_first && state.seams.assembly.read_held_first(state, doc, HeldReason::Save)) return;
    const bool read = designs::read_behind_now(state, doc, true);
    designs::forget_unread(state, doc);
    // The assembly isn't saved if what it holds couldn't be read; the flow is ended instead.
    if (!read) {
      panel_closed(state);
      return;
    }
    if (state.seams.assembly.save_asm_rows)
      state.seams.assembly.save_asm_rows(state, doc, asm_files::asm_rows(state, doc), false);
    return;
  }
  if (state.files.platform.downloads_saves) {
    if (hand_over(state, doc, doc_title(state.tabs, doc), std::nullopt)) {
      after_save_as(state, doc);
    } else {
      panel_closed(state);
    }
    return;
  }
  if (const auto path = file_of(state, doc)) {
    const WriteOutcome out = save_checked_as(state, doc, *path, "Saved");
    if (out == WriteOutcome::Failed) panel_closed(state);
    if (out == WriteOutcome::Done) after_save_as(state, doc);
    return;
  }
  state.files.asks.push_back(ask::SaveAs{doc_title(state.tabs, doc), std::nullopt});
}

// True if the design was saved or its write is queued. False without a file, on failure, and when
// only a sheet was opened.
bool save_design_saying(AppState& state, DocId doc, std::string_view verb) {
  const auto path = file_of(state, doc);
  if (!path) return false;
  switch (save_checked_as(state, doc, *path, verb)) {
    case WriteOutcome::Done:
      return true;
    case WriteOutcome::Failed:
      return false;
    case WriteOutcome::Waiting:
      // Waiting alone doesn't tell a queued write from an open question, so the list of writings
      // decides.
      return std::any_of(state.files.writings.begin(), state.files.writings.end(),
                         [&](const Writing& w) { return w.save && w.doc == doc; });
  }
  return false;
}

// ---- writes a platform performs itself ----

void write_back(AppState& state, Writing writing, std::optional<std::uint64_t> expected) {
  // Only one write per path is under way at a time. A second save only sets the again flag, and
  // written then saves the design as it is at that moment instead of a text that may be out of
  // date.
  for (Writing& w : state.files.writings) {
    if (files_::same_path(w.path, writing.path)) {
      if (writing.save) w.again = true;
      return;
    }
  }
  // The question copies path and text before the writing is moved into the list; the other way
  // round it would read a moved-from object.
  state.files.asks.push_back(ask::WriteBack{writing.path, saved_bytes(writing.text), expected});
  state.files.writings.push_back(std::move(writing));
}

// Removes the writing as it returns it. That frees the path, so a save started while the answer is
// handled can be queued again.
std::optional<Writing> take_writing(AppState& state, const Path& path) {
  auto& list = state.files.writings;
  const auto it = std::find_if(list.begin(), list.end(), [&](const Writing& w) { return files_::same_path(w.path, path); });
  if (it == list.end()) return std::nullopt;
  Writing out = std::move(*it);
  list.erase(it);
  return out;
}

void written(AppState& state, const Path& path) {
  // The platform may answer for a path with no write under way; such an answer is ignored.
  auto w = take_writing(state, path);
  if (!w) return;
  (void)files_::write_bytes(path, saved_bytes(w->text));
  std::optional<std::pair<std::string, action::Action>> button;
  if (w->button) button = std::pair{w->button->first, action::Action{action::File{w->button->second}}};
  // With the tab gone there is no record to update, so such a write only reaches the recent list
  // and the toast below.
  if (w->save && state.tab_of(w->doc)) {
    const std::string note = saved_to(state, w->doc, path, w->text, w->live, w->pictures, w->moved);
    state.toast_done(w->said, note + w->left, std::move(button));
    std::optional<WriteOutcome> second;
    // A save asked for during the write runs now. If it has to wait again, the close and quit
    // flows aren't moved on here but when that second write is answered.
    if (w->again) second = save_checked_as(state, w->doc, path, "Saved");
    if (!w->quiet) {
      if (!second || *second == WriteOutcome::Done) after_save_as(state, w->doc);
      if (second == WriteOutcome::Failed) panel_closed(state);
    }
    return;
  }
  wrote_new(state, path);
  state.toast_done(w->said, w->left, std::move(button));
}

// Ends a platform write that failed. With a reason the toast shows it; without one the change was
// not allowed, and the toast offers Save As.
void not_written(AppState& state, const Path& path, const std::optional<std::string>& reason) {
  if (const auto w = take_writing(state, path)) {
    const auto& f = state.files;
    // Only a document that a close or quit waits for stops that flow; the quit queue counts by its
    // front alone, which is the one being saved.
    const bool waited = std::find(f.waiting.begin(), f.waiting.end(), w->doc) != f.waiting.end() ||
                        (!f.quit_queue.empty() && f.quit_queue.front() == w->doc);
    if (waited) panel_closed(state);
  }
  const std::string name = files_::name_of(path);
  if (reason) {
    state.toast_with("Couldn't save " + name + " \u00b7 " + *reason, std::nullopt);
    return;
  }
  state.toast_with("Chrome didn't allow OMBRIC to change " + name + " \u00b7 Save As\u2026 to save it somewhere else",
                   std::pair{std::string("Save As\u2026"), action::Action{action::File{act::SaveAs{}}}});
}

}  // namespace tarnel_fe::state::files

namespace tarnel_fe::state::files {

// Returns false for an action that doesn't belong to the files, so the caller can try elsewhere.
// For a file action the answer comes from file itself.
bool handle(AppState& s, const action::Action& a) {
  if (const auto* f = action::get_if<action::File>(&a)) return file(s, f->action);
  if (action::holds_alternative<action::Save>(a)) {
    save(s);
    return true;
  }
  if (const auto* closing = action::get_if<action::CloseTab>(&a)) {
    close(s, closing->index);
    return true;
  }
  if (action::holds_alternative<action::Quit>(a)) {
    quit(s);
    return true;
  }
  if (action::holds_alternative<action::CameToFront>(a)) {
    designs::came_to_front(s);
    return true;
  }
  return false;
}

}  // namespace tarnel_fe::state::files
