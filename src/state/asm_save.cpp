// Saving an assembly: the confirmed save list carried to the writer (at once, through a save panel or into a
// chosen folder), Save and Save As from the window, the agent's quiet save, the file actions of these
// saves, and the seams they fill.
#include "tarnel_fe/state/asm_save.hpp"

#include <algorithm>

#include "../engine/files/paths.hpp"
#include "asm_shared.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/engine/import.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_import.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::asm_files {

namespace {

namespace files_ = engine::files;
namespace ask = files::ask;
namespace act = files::act;
using engine::asm_::AsmDoc;

using shared::kNoFileDesign;
// Goes into the second part of a Refusal, which tells the agent what to do next, while the first
// part gives the reason.
constexpr std::string_view kAskUser = "ask the user to save it (\u2318S)";

using shared::engine_of;

using shared::opening;

std::optional<Path> file_of(const AsmDoc& e) { return e.doc != nullptr ? e.doc->file : std::nullopt; }

// Shows a toast by running it as an ordinary action on the state.
void notice(AppState& state, std::string text) { state.run(action::Action{action::Toast{std::move(text)}}); }

using shared::claimed_path;

using shared::read_behind;

// The save list asks the user before anything is written: new designs, copies beside it, an only copy.
bool list_asks(const AppState& state, DocId assembly, const AsmDoc& e, const Path& file) {
  // Both save_asm and asm_save_blocked use this test, so the quiet save refuses in the cases where
  // the window would put up its list. Edited designs aren't part of it; each caller tests those
  // itself.
  return !e.new_designs(file).empty() || !asm_::copies_to_write(state, assembly, file).empty() ||
         designs::holds_only_copy(state, assembly);
}

// The text the design held under the path would be written with; none when the document does not hold it.
std::optional<std::string> held_text(const AsmDoc& e, const Path& path) {
  if (e.doc == nullptr) return std::nullopt;
  auto held = e.doc->held_design(path);
  if (!held) return std::nullopt;
  // The pictures are put back into the text, so that it can be compared with a whole file on disk
  // in free_target.
  return ombric_core::picture::text_with(held->first.text(true), held->second);
}

// The rows of a Save As: each design stays where it is, and every import copy without a row goes beside.
std::vector<SheetRow> rows_kept_in_place(const AppState& state, DocId assembly, const std::string& name) {
  std::vector<SheetRow> rows = asm_rows(state, assembly);
  for (SheetRow& row : rows) {
    // Making the target equal to the source means that nothing moves. place_beside then gives a
    // new place only to the designs that are still under "/untitled".
    if (row.change) row.change->second = row.change->first;
  }
  // The list from asm_rows was made for the present file and may leave out copies that a new
  // folder needs. Added copies are compared with those first rows only, not with each other, so
  // two held copies with the same name both get a row.
  const std::size_t listed = rows.size();
  for (const Path& copy : asm_::copies_of(state.held_copies, assembly)) {
    const std::string title = files_::name_of(copy);
    // Worked out anew on each pass, because push_back may move the rows and make older iterators
    // invalid.
    const auto end = rows.begin() + static_cast<std::ptrdiff_t>(listed);
    if (std::any_of(rows.begin(), end, [&](const SheetRow& r) { return r.title == title; })) continue;
    SheetRow row;
    row.title = title;
    row.state = "Copy";
    row.place = "beside " + name;
    row.doc = assembly;
    row.checked = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Designs with no place on disk yet (still under "/untitled") get free names beside the assembly file;
// false with a notice when a name runs out.
bool place_beside(AppState& state, const AsmDoc& e, const Path& assembly_file, std::vector<SheetRow>& rows) {
  const auto folder = files_::parent_folder(assembly_file);
  if (!folder) return true;
  // The assembly's own path is taken from the start, so no design can be given it, even though the
  // file may not exist yet.
  std::vector<Path> claimed{assembly_file};
  for (SheetRow& row : rows) {
    // A design with a real place keeps it, whether that is its own file or one picked by the user.
    if (!row.change || !files_::lies_under(row.change->second, "/untitled")) continue;
    const std::string file_name = files_::name_of(row.change->second);
    // The held text is looked up by the source path. Passing it lets a file that already has
    // exactly this content be used again instead of getting a numbered twin.
    const auto target = free_target(*folder, file_name, held_text(e, row.change->first), claimed);
    if (!target) {
      state.toast_with("Couldn't save " + e.title + " \u00b7 no free name for " + file_name, std::nullopt);
      return false;
    }
    row.change->second = *target;
    row.title = files_::name_of(*target);
    row.place = files_::place(state.files.home_dir, *target);
  }
  return true;
}

}  // namespace

// ---- saving into a folder ----

std::optional<Path> free_target(const Path& folder, const std::string& file_name,
                                const std::optional<std::string>& content, std::vector<Path>& claimed) {
  // A name is free if nothing is there, or if the file there already equals the given content, and
  // no earlier call claimed it. If "pin.asm" differs but "pin 2.asm" matches, the second is
  // chosen. A file that can't be read counts as taken.
  const auto is_free = [&](const Path& p) {
    bool open = !files_::taken(p);
    if (!open && content) {
      const auto there = cadkernel::vfs::read_to_string(p);
      open = there && *there == *content;
    }
    return open && !claimed_path(claimed, p);
  };
  std::optional<Path> target;
  if (const Path first = files_::child(folder, file_name); is_free(first)) {
    target = first;
  } else {
    // Tries 2, 3 and so on up to and including kLastFreeNumber, and stops at the first free name.
    // If none is free the result is empty, and the caller has to report it.
    for (std::uint32_t n = 2; n <= kLastFreeNumber && !target; ++n) {
      if (const Path next = files_::child(folder, numbered_name(file_name, n)); is_free(next)) target = next;
    }
  }
  // The claim is what keeps several designs of one save apart, so one save must pass the same list
  // to each call.
  if (target) claimed.push_back(*target);
  return target;
}

// Carries a confirmed list on. An assembly with a file is written at once, one whose folder was
// already chosen goes back to asm_save_in, and the others wait in asm_saving until a panel is
// answered.
void save_asm_rows(AppState& state, DocId assembly, std::vector<SheetRow> rows, bool only) {
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return;
  // A STEP file inserted into it is still under its check: the save waits for it.
  if (const auto& importing = state.importing; importing && importing->doc == assembly && !importing->name.empty() &&
                                              importing->check.pass != engine::import::Pass::Finished) {
    // Nothing is kept pending here: the user has to start the save again once the check has
    // finished.
    files::panel_closed(state);
    notice(state, importing->name + " is still being checked \u00b7 Save All waits for it");
    return;
  }
  // Edited designs carry their own tab's id, so this leaves the assembly's rows, import copies
  // among them.
  if (only) std::erase_if(rows, [&](const SheetRow& row) { return row.doc != assembly; });
  if (const auto file = file_of(*e)) {
    write_asm_as(state, assembly, *file, rows);
    return;
  }
  auto& pending = state.files.asm_saving;
  // This is the second pass, after asm_save_in showed a sheet with changed names. The confirmed
  // rows replace the stored ones and the folder is kept, which lets asm_save_in write without
  // asking again.
  if (pending.assembly == assembly && pending.folder) {
    const Path folder = *pending.folder;
    pending.rows = std::move(rows);
    asm_save_in(state, folder);
    return;
  }
  const std::string name = e->title;
  // Counted before the rows are moved into the pending save. The first row is the assembly itself
  // and is skipped; an empty list is tested first, since it has no row to skip.
  const std::size_t fresh = rows.empty() ? 0
                                         : static_cast<std::size_t>(std::count_if(rows.begin() + 1, rows.end(), [](const SheetRow& r) {
                                             return r.change && r.locked && r.locked->ends_with(kNoFileDesign);
                                           }));
  // The pending save has to be in place before a panel is asked for, because the answer brings
  // only a path or folder and the rows are taken from here. It replaces whatever was pending
  // before.
  pending = AsmSaving{assembly, std::move(rows), std::nullopt};
  const files::Saved* record = state.files.record(assembly);
  const bool pack = record != nullptr && std::holds_alternative<files_::FromPack>(record->origin.from);
  const bool example = record != nullptr && std::holds_alternative<files_::Example>(record->origin.from);
  if (example || pack) {
    const std::string message = pack ? "Save " + name + " and its designs in one folder"
                                     : "Save the " + name + " example and its designs in one folder";
    state.files.asks.push_back(ask::SaveFolder{name, std::nullopt, message});
    return;
  }
  std::string message = "Save " + name;
  if (fresh == 1) message += " and its new design \u00b7 it goes beside it; use Change\u2026 in the list to put it elsewhere";
  if (fresh > 1) {
    message += " and its " + std::to_string(fresh) +
               " new designs \u00b7 they go beside it; use Change\u2026 in the list to put one elsewhere";
  }
  state.files.asks.push_back(ask::SaveAsm{name, std::nullopt, std::move(message)});
}

void asm_save_in(AppState& state, const Path& folder) {
  // Taking the pending save out first means that each early return below leaves nothing behind for
  // a later answer to pick up.
  AsmSaving taken = std::exchange(state.files.asm_saving, AsmSaving{});
  if (!taken.assembly) return;
  const DocId assembly = *taken.assembly;
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return;
  const std::string save_name = e->save_name();
  // The name comes from the file: it must not lead the file out of the folder.
  std::string stem = files_::file_safe(base::trim(save_name));
  // A name with nothing usable left after trimming and cleaning still needs a file name.
  if (stem.empty()) stem = "Assembly";
  const std::string file_name = stem + ".asm";
  std::vector<Path> claimed;
  // No content is passed, so an existing assembly file is never reused, even if it is identical.
  // With "Gear.asm" in the folder the target becomes "Gear 2.asm". It is claimed before the
  // designs, so none of them can take it.
  const auto target = free_target(folder, file_name, std::nullopt, claimed);
  const auto no_name = [&](const std::string& which) {
    state.toast_with("Couldn't save " + e->title + " \u00b7 no free name for " + which, std::nullopt);
  };
  if (!target) {
    no_name(file_name);
    return;
  }
  // Compared with the name before cleaning, so a name altered by file_safe counts as changed, just
  // like a numbered one.
  bool name_changed = files_::title_of(*target) != save_name;
  std::vector<SheetRow> rows = std::move(taken.rows);
  for (SheetRow& row : rows) {
    if (!row.change) continue;
    // These are references into the row, so assigning to the second one changes the row's target.
    auto& [first, second] = *row.change;
    // A target that differs from its source and isn't under "/untitled" was already placed, by the
    // user or by the first pass, and is kept. On the second pass this preserves the design names
    // the sheet showed.
    if (!files_::same_path(first, second) && !files_::lies_under(second, "/untitled")) continue;
    const std::string design_name = files_::name_of(second);
    const auto placed = free_target(folder, design_name, held_text(*e, first), claimed);
    if (!placed) {
      no_name(design_name);
      return;
    }
    second = *placed;
    if (files_::name_of(*placed) != design_name) name_changed = true;
    row.title = files_::name_of(*placed);
    row.place = files_::place(state.files.home_dir, *placed);
  }
  if (!rows.empty()) {
    rows.front().title = files_::name_of(*target);
    rows.front().place = files_::place(state.files.home_dir, *target);
  }
  drop_copied_edits(state, assembly, rows);
  // Changed names are shown once for confirmation. A stored folder means that this already
  // happened, and without that test the same sheet would come back after each Save All.
  if (name_changed && !taken.folder) {
    // The usual sheet supplies the title. Its rows, text and buttons are replaced, since asm_sheet
    // builds its list afresh and doesn't know the targets chosen here.
    files::Sheet sheet = asm_sheet(state, assembly, false);
    sheet.rows = rows;
    sheet.text = files_::name_of(*target) + " and its designs go in " + files_::place(state.files.home_dir, *target) +
                 ": names taken there get \u201c 2\u201d.";
    sheet.buttons = {{"Cancel", files::choice::Cancel{}}, {"Save All", files::choice::SaveAsmAll{assembly}}};
    state.files.sheet = std::move(sheet);
    // Storing the folder along with the rows is what save_asm_rows looks for when Save All is
    // pressed.
    state.files.asm_saving = AsmSaving{assembly, std::move(rows), folder};
    return;
  }
  write_asm_as(state, assembly, *target, rows);
}

// ---- saving from the window ----

void save_asm(AppState& state, DocId assembly) {
  // Out of the Save All queue, but for the save it is on now, which goes on when this one lands.
  auto& queue = state.files.quit_queue;
  // The search starts at the second entry, so the front stays: a queue of 7, 3, 7 becomes 7, 3
  // when 7 is saved. The size test keeps the start position valid for an empty queue.
  if (queue.size() > 1) queue.erase(std::remove(queue.begin() + 1, queue.end(), assembly), queue.end());
  if (name_held_first(state, assembly, false)) return;
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return;
  // An assembly that is still opening skips the reading and gets its notice below. For others, a
  // failed read ends the save before anything is written.
  if (!opening(*e) && !read_behind(state, assembly)) return;
  // The read was handed the whole state and may have changed it, so the engine is looked up again
  // instead of trusting the earlier pointer.
  if ((e = engine_of(state, assembly)) == nullptr) return;
  if (opening(*e)) {
    notice(state, e->still_opening());
    return;
  }
  const auto file = file_of(*e);
  // The order matters: the file is tested before it is dereferenced. Only an assembly with a file,
  // nothing to ask about and no edited designs is written without a sheet.
  if (!file || list_asks(state, assembly, *e, *file) || !edited_designs(state, assembly).empty()) {
    state.files.sheet = asm_sheet(state, assembly, false);
    return;
  }
  (void)write_asm(state, assembly, *file, {}, {});
}

void save_asm_as(AppState& state, DocId assembly) {
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return;
  // With no file yet, Save As is the same as a first save. save_asm also gives the notice for an
  // assembly that is still opening.
  if (opening(*e) || !file_of(*e)) {
    save_asm(state, assembly);
    return;
  }
  if (!read_behind(state, assembly)) return;
  if ((e = engine_of(state, assembly)) == nullptr) return;
  const std::string name = e->title;
  state.files.asm_saving = AsmSaving{assembly, rows_kept_in_place(state, assembly, name), std::nullopt};
  const auto file = file_of(*e);
  // The panel starts in the folder of the present file, if it has one.
  state.files.asks.push_back(ask::SaveAsm{name, file ? files_::parent_folder(*file) : std::nullopt,
                                          "Save " + name + " as a new file \u00b7 it keeps using its designs where they are"});
}

void save_as_answered(AppState& state, DocId assembly, const Path& path) {
  AsmSaving taken = std::exchange(state.files.asm_saving, AsmSaving{});
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return;
  // The pending rows may belong to another assembly, or there may be none. The list is then built
  // again with each design left in place.
  std::vector<SheetRow> rows =
      taken.assembly == assembly ? std::move(taken.rows) : rows_kept_in_place(state, assembly, e->title);
  // place_beside has already shown the reason when it fails, so this only closes the panel state
  // and writes nothing.
  if (!place_beside(state, *e, path, rows)) {
    files::panel_closed(state);
    return;
  }
  write_asm_as(state, assembly, path, rows);
}

// ---- the agent's save ----

std::expected<Path, Refusal> asm_save_blocked(const AppState& state, DocId assembly, bool all) {
  // Changes nothing and only says whether a quiet save could go ahead, giving the path if so. The
  // checks run from the most basic on: open, finished opening, has a file, edited designs, then
  // questions for the user.
  const AsmDoc* e = engine_of(state, assembly);
  if (e == nullptr) return std::unexpected(Refusal{"it isn't open", std::string(kAskUser)});
  if (opening(*e)) return std::unexpected(Refusal{e->still_opening(), "ombric wait settled, then run this again"});
  const auto file = file_of(*e);
  if (!file) return std::unexpected(Refusal{"it has no file yet", std::string(kAskUser)});
  std::string names;
  for (const auto& [tab, path] : edited_designs(state, assembly)) {
    names += (names.empty() ? "" : ", ") + files::doc_title(state.tabs, tab);
  }
  // The flag lifts this refusal alone. An assembly whose list would ask something is still refused
  // with it.
  if (!all && !names.empty()) {
    return std::unexpected(Refusal{"its designs have changes not saved (" + names + ")",
                                   "ombric save --all: saving " + e->title + " is saving " + names +
                                       " with it, as Cmd-S does"});
  }
  if (list_asks(state, assembly, *e, *file)) {
    return std::unexpected(Refusal{"its Save list would ask where designs with no file go", std::string(kAskUser)});
  }
  return *file;
}

// Does without a sheet or panel: anything that would need an answer becomes a refusal. The held
// designs are read again after the check and before the write, and a failure there also ends in a
// refusal.
std::expected<Path, Refusal> save_asm_quietly(AppState& state, DocId assembly) {
  auto path = asm_save_blocked(state, assembly, false);
  if (!path) return path;
  if (!read_behind(state, assembly)) {
    return std::unexpected(Refusal{"a design it holds couldn't be read just now", "ombric save again"});
  }
  if (!write_asm(state, assembly, *path, {}, {})) {
    return std::unexpected(Refusal{"it wasn't written (the toast says why)", std::string(kAskUser)});
  }
  return path;
}

// ---- the window's roads ----

bool handle_file(AppState& state, const files::FileAction& a) {
  // Returns true if the action belongs to this group, even when it could only show a notice, and
  // false for other actions so that the caller can tell they weren't handled. Only the pack
  // actions need the document in front.
  const auto* front = state.front_doc();
  if (const auto* in = std::get_if<act::SaveInFolder>(&a)) {
    asm_save_in(state, in->folder);
  } else if (const auto* row = std::get_if<act::RowGoesTo>(&a)) {
    row_goes_to(state, row->row, row->path);
  } else if (std::holds_alternative<act::SavePack>(a)) {
    if (front == nullptr) {
      notice(state, "Needs an assembly in front");
    } else {
      ask_pack(state, front->id);
    }
  } else if (const auto* to = std::get_if<act::SavePackTo>(&a)) {
    if (front != nullptr) write_pack(state, front->id, to->path);
  } else {
    return false;
  }
  return true;
}

// Fills the assembly seams with functions from this namespace. The lambdas capture nothing and get
// the state with each call, so they hold no reference that could go stale.
void install_save(Seams& seams) {
  seams.assembly.save_asm = [](AppState& s, DocId id) { save_asm(s, id); };
  // The seam gets the rows by reference and save_asm_rows takes them by value, so it works on a
  // copy and can filter and move it while the caller's list stays intact.
  seams.assembly.save_asm_rows = [](AppState& s, DocId id, const std::vector<SheetRow>& rows, bool only) {
    save_asm_rows(s, id, rows, only);
  };
  // The desktop reads held designs again at once (`read_behind_now`): nothing is asked first.
  seams.assembly.read_held_first = [](AppState&, DocId, HeldReason) { return false; };
  seams.assembly.ask_pack_panel = [](AppState& s, DocId id) { ask_pack_panel(s, id); };
  seams.assembly.asm_sheet = [](const AppState& s, DocId id, bool closing) { return asm_sheet(s, id, closing); };
  // Two steps can fail, building the pack and zipping it, and either error is passed on as text.
  // The string returned on success holds raw zip bytes, which may include zeros, so its length has
  // to be used.
  seams.assembly.pack_of = [](AppState& s, DocId id) -> std::expected<std::string, std::string> {
    auto pack = pack_of(s, id);
    if (!pack) return std::unexpected(std::move(pack.error()));
    auto zip = pack->to_zip();
    if (!zip) return std::unexpected(std::move(zip.error()));
    return std::string(zip->begin(), zip->end());
  };
}

}  // namespace tarnel_fe::state::asm_files
