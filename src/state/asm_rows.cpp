// The save list of an assembly (one row per file its save writes) and its save-changes sheet.
#include <algorithm>

#include "../engine/files/paths.hpp"
#include "asm_shared.hpp"
#include "base/white_space.hpp"
#include "cadkernel/vfs.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/engine/asm/engine.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"
#include "tarnel_fe/state/asm_open.hpp"
#include "tarnel_fe/state/asm_save.hpp"
#include "tarnel_fe/state/files/saving.hpp"

namespace tarnel_fe::state::asm_files {

namespace {

namespace files_ = engine::files;
namespace choice = files::choice;
using files::Sheet;

using shared::kNoFileDesign;
// This phrase is a marker as well as wording. asm_rows writes it into the lock text of a gone
// design's row, and is_gone_row and asm_sheet search for it, so both sides must share this one
// constant.
constexpr std::string_view kOnlyCopy = "holds the only copy of";

using shared::engine_of;

std::string place_of(const AppState& state, std::string_view path) { return files_::place(state.files.home_dir, path); }

using shared::claimed_path;

// Only exactly 1 takes the singular, so 0 gives "0 designs" and 3 gives "3 designs".
std::string designs_count(std::size_t n) { return n == 1 ? "1 design" : std::to_string(n) + " designs"; }
std::string files_count(std::size_t n) { return n == 1 ? "1 file" : std::to_string(n) + " files"; }

// Rows carry no kind field, so a row for a design without a file is known by its lock text ending
// in kNoFileDesign. The change is tested too, since it holds the design's source and target paths.
// Rewording the lock in asm_rows would break the counts in asm_sheet.
bool is_new_row(const SheetRow& row) { return row.change && row.locked && row.locked->ends_with(kNoFileDesign); }
// Searches the whole text, not its end, because the design's title follows the phrase in the lock.
bool is_gone_row(const SheetRow& row) { return row.locked && row.locked->find(kOnlyCopy) != std::string::npos; }

// The gone designs' paragraph of the sheet, with the pictures their copies lack; empty when none.
std::string gone_paragraph(const AppState& state, DocId assembly, const std::string& name) {
  // Each entry pairs the reference the assembly uses (first) with the path where the design's file
  // used to be (second).
  const auto gone = designs::gone_held(state, assembly);
  if (gone.empty()) return {};
  std::string out;
  if (gone.size() == 1) {
    const Path& former = gone[0].second;
    const std::string file = files_::name_of(former);
    const std::string place = place_of(state, former);
    // The check itself can fail, and a failed check is worded like a missing file. If something
    // does exist at the former path, the text says instead why that file doesn't count as the
    // design.
    const auto there = cadkernel::vfs::exists(former);
    if (there && *there) {
      out = file + " in " + place + " " + designs::not_its(former) + ": the copy " + name + " holds goes in beside it.";
    } else {
      out = file + " isn't in " + place + " any more: the copy " + name + " holds goes in beside it.";
    }
  } else {
    out = std::to_string(gone.size()) + " designs " + name + " uses aren't where they were any more: the copies " +
          name + " holds go in beside it.";
  }
  // Pictures are reported apart from the designs, because a held copy can be written back without
  // the pictures its file had.
  const auto stems = held_without_pictures(state, assembly, gone);
  if (stems.size() == 1) {
    out += " The pictures " + stems[0] + " traces were in its file and aren't in the copy.";
  } else if (stems.size() > 1) {
    std::string list;
    // Joins all stems but the last with commas. The last one is added after "and", so A, B and C
    // become "A, B and C", and two stems need no comma.
    for (std::size_t i = 0; i + 1 < stems.size(); ++i) list += (i == 0 ? "" : ", ") + stems[i];
    out += " The pictures " + list + " and " + stems.back() + " trace were in their files and aren't in the copies.";
  }
  return out;
}

}  // namespace

// Puts the number between the stem and the last extension: "part.asm" with 2 gives "part 2.asm",
// and "a.b.asm" gives "a.b 2.asm". A dot in first place doesn't start an extension, so ".asm"
// gives ".asm 2".
std::string numbered_name(std::string_view file_name, std::uint32_t n) {
  const std::size_t dot = file_name.rfind('.');
  const bool has_ext = dot != std::string_view::npos && dot > 0;
  const std::string_view stem = has_ext ? file_name.substr(0, dot) : file_name;
  const std::string_view ext = has_ext ? file_name.substr(dot) : std::string_view{};
  return std::string(stem) + " " + std::to_string(n) + std::string(ext);
}

// ---- the save list ----

std::vector<SheetRow> asm_rows(const AppState& state, DocId assembly) {
  // An assembly with no engine gives an empty list, without even its own row. Callers that use the
  // first row have to check for that.
  const auto* e = engine_of(state, assembly);
  if (e == nullptr) return {};
  const std::string name = e->title;
  // Whether there is a file decides most of what follows: with one, rows get real target paths;
  // without one, they say "beside" and the targets are picked once a folder or file is chosen.
  const std::optional<Path> file = e->doc != nullptr ? e->doc->file : std::nullopt;
  const files::Saved* record = state.files.record(assembly);
  const bool example = record != nullptr && std::holds_alternative<files_::Example>(record->origin.from);
  const bool pack = record != nullptr && std::holds_alternative<files_::FromPack>(record->origin.from);

  std::vector<SheetRow> rows;
  // The assembly's own row has to stay first: save_asm_rows skips one row when it counts new
  // designs, and asm_save_in writes the chosen name into the front row. It has no change, so it
  // isn't counted as a new design.
  SheetRow own;
  own.title = name + ".asm";
  if (file) {
    own.state = record != nullptr && record->edited ? "Edited" : "Saved";
    own.place = place_of(state, *file);
  } else {
    own.state = example ? "Example copy" : "New";
    own.place = example || pack ? "the folder you choose" : "you choose where";
  }
  own.locked = name + " is saved last, once its designs are";
  own.doc = assembly;
  own.checked = true;
  rows.push_back(std::move(own));
  const std::string base_place = file ? place_of(state, *file) : "beside " + name;

  // Designs made inside the assembly.
  if (e->doc != nullptr) {
    // new_designs works out paths from an assembly file path. Without a file, a path made of the
    // document's folder and the title stands in for it.
    const Path target_base = file ? *file : files_::child(e->doc->folder, name + ".asm");
    const designs::Loc untitled = designs::Loc::virtual_(designs::Place::Untitled);
    for (const auto& made : e->new_designs(target_base)) {
      // A design whose registry entry has a location other than untitled already lives somewhere,
      // so its row says "Copy". That word matters later: drop_copied_edits looks for "Copy" rows
      // with a change.
      bool elsewhere = false;
      if (const auto key = e->key_of(made.design)) {
        const designs::Design* entry = state.registry.find(*key);
        elsewhere = entry != nullptr && !(entry->loc == untitled);
      }
      SheetRow row;
      row.title = files_::name_of(made.path);
      row.state = elsewhere ? "Copy" : example ? "Example copy" : "New";
      row.place = file ? place_of(state, made.path) : "beside " + name;
      // The pair is source and target. With no assembly file both are the same path, which
      // asm_save_in reads as "not placed yet" and replaces with a name in the chosen folder.
      row.change = std::pair{made.design, file ? made.path : made.design};
      row.locked = name + " " + std::string(kNoFileDesign);
      row.doc = assembly;
      row.checked = true;
      rows.push_back(std::move(row));
    }
  }

  // Designs whose file is gone: a copy goes beside the assembly.
  const std::optional<Path> folder = file ? files_::parent_folder(*file) : std::nullopt;
  // Targets given to earlier rows of this list. Nothing is written yet, so the disk alone can't
  // show them: two gone designs both called "pin.asm" would otherwise get the same target instead
  // of "pin.asm" and "pin 2.asm".
  std::vector<Path> claimed;
  for (const auto& [reference, former] : designs::gone_held(state, assembly)) {
    // Without a folder the target stays equal to the reference, which again marks the row as not
    // placed yet.
    Path target = reference;
    std::string place = "beside " + name;
    if (folder) {
      const std::string file_name = files_::name_of(former);
      const Path first = files_::child(*folder, file_name);
      const auto is_free = [&](const Path& p) { return !files_::taken(p) && !claimed_path(claimed, p); };
      target = first;
      if (!is_free(first)) {
        // Numbers start at 2, since the plain name counts as the first, and the lowest free one
        // wins.
        for (std::uint32_t n = 2; n <= kLastFreeNumber; ++n) {
          const Path next = files_::child(*folder, numbered_name(file_name, n));
          if (is_free(next)) {
            target = next;
            break;
          }
        }
      }
      claimed.push_back(target);
      place = place_of(state, target);
    }
    SheetRow row;
    row.title = files_::name_of(target);
    row.state = "Copy";
    row.place = std::move(place);
    row.change = std::pair{reference, target};
    // The title comes from the former path, while the row's title comes from the target, so a row
    // named "pin 2" can still say that it is the only copy of "pin".
    row.locked = name + " " + std::string(kOnlyCopy) + " " + files_::title_of(former);
    row.doc = assembly;
    row.checked = true;
    rows.push_back(std::move(row));
  }

  // These rows carry the id of the design's own tab, not the assembly's. asm_sheet counts edited
  // designs by that difference, and save_asm_rows uses it to leave them out when only the assembly
  // is saved.
  for (SheetRow& row : edited_rows(state, assembly)) rows.push_back(std::move(row));

  // Import copies get neither a change nor a lock, and that is how asm_sheet tells them from the
  // other "Copy" rows.
  const auto copies = file ? asm_::copies_to_write(state, assembly, *file) : asm_::copies_of(state.held_copies, assembly);
  for (const Path& copy : copies) {
    SheetRow row;
    row.title = files_::name_of(copy);
    row.state = "Copy";
    row.place = base_place;
    row.doc = assembly;
    row.checked = true;
    rows.push_back(std::move(row));
  }
  // Has to run after the rows are gathered, because it compares the "Copy" rows with the edited
  // ones.
  drop_copied_edits(state, assembly, rows);
  return rows;
}

std::vector<SheetRow> edited_rows(const AppState& state, DocId assembly) {
  std::vector<SheetRow> rows;
  for (const auto& [tab, path] : edited_designs(state, assembly)) {
    SheetRow row;
    row.title = files_::name_of(path);
    row.state = "Edited";
    row.place = place_of(state, path);
    row.doc = tab;
    row.checked = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Removes the row of an edited design when the list already writes that design as a copy, so it
// isn't listed twice. Rows of the assembly itself are never removed.
void drop_copied_edits(const AppState& state, DocId assembly, std::vector<SheetRow>& rows) {
  std::vector<Path> copied;
  for (const SheetRow& row : rows) {
    // The source path counts here, not the target: the question is which design is being copied,
    // wherever the copy goes.
    if (row.state == "Copy" && row.change) copied.push_back(files_::real_path(row.change->first));
  }
  // A tab with no record or no path can't be matched to a copied file, so its row stays. Both
  // sides go through real_path to be compared in the same form.
  std::erase_if(rows, [&](const SheetRow& row) {
    if (row.doc == assembly) return false;
    const files::Saved* record = state.files.record(row.doc);
    if (record == nullptr || !record->path) return false;
    return claimed_path(copied, files_::real_path(*record->path));
  });
}

// Gives one row of the open sheet the place the user picked. A closed sheet, an index past the end
// or a row without a change is ignored. The source path stays as it was, so source and target now
// differ, and asm_save_in leaves such a target alone unless it lies under "/untitled".
void row_goes_to(AppState& state, std::size_t index, const Path& path) {
  auto& sheet = state.files.sheet;
  if (!sheet || index >= sheet->rows.size() || !sheet->rows[index].change) return;
  SheetRow& row = sheet->rows[index];
  row.change->second = path;
  row.place = place_of(state, path);
  row.title = files_::name_of(path);
}

// ---- the save-changes sheet ----

Sheet asm_sheet(const AppState& state, DocId assembly, bool closing) {
  std::vector<SheetRow> rows = asm_rows(state, assembly);
  const auto* e = engine_of(state, assembly);
  const std::string name = e != nullptr ? e->title : std::string();
  const bool has_file = e != nullptr && e->doc != nullptr && e->doc->file.has_value();
  const files::Saved* record = state.files.record(assembly);
  const bool example = record != nullptr && std::holds_alternative<files_::Example>(record->origin.from);
  const bool pack = record != nullptr && std::holds_alternative<files_::FromPack>(record->origin.from);

  std::size_t fresh = 0, edited = 0, copies = 0, gone = 0;
  // The counts drive the wording. With one new design, two edited, one gone and one import copy,
  // fresh is 1, edited 2, gone 1 and copies 1.
  for (const SheetRow& row : rows) {
    if (is_new_row(row)) ++fresh;
    if (row.doc != assembly) ++edited;
    if (is_gone_row(row)) ++gone;
    // A new design that lives elsewhere and a gone design also have the state "Copy". Their lock
    // texts keep them out of this count, so it covers the import copies alone.
    const bool import_copy =
        !row.locked || (row.locked->find(kOnlyCopy) == std::string::npos && (!row.change || !row.locked->ends_with(kNoFileDesign)));
    if (row.doc == assembly && row.state == "Copy" && import_copy) ++copies;
  }

  Sheet sheet;
  std::string label;
  // Examples and packs are saved whole into one folder, so they ask for a folder instead of a file
  // name.
  if (!has_file && (example || pack)) {
    if (example) {
      sheet.title = "Save the " + name + " example and its " + designs_count(fresh) + " in one folder";
      sheet.text = "Choose a folder: the assembly and its designs go in it, side by side. The example itself never changes.";
    } else {
      sheet.title = "Save " + name + " and its " + designs_count(fresh) + " in one folder";
      sheet.text = "Choose a folder: the assembly and its designs go in it, side by side.";
    }
    label = "Choose Folder\u2026";
  } else if (!has_file) {
    sheet.title = "Save " + name + " and the designs it uses?";
    const std::string where = "it goes where you choose";
    const std::string unless = " unless you Change\u2026 where";
    // With no new design the sentence ends at "it goes where you choose". One or more add that
    // they go beside the assembly, in singular or plural.
    std::string part = where;
    if (fresh == 1) part = where + ", and its new design beside it" + unless;
    if (fresh > 1) part = where + ", and its new designs beside it" + unless;
    sheet.text = name + " has no file yet: " + part + ".";
    label = "Save All\u2026";
  } else {
    sheet.title = "Save " + name + " and the designs it uses?";
    // New designs take precedence: with 1 new and 3 edited the text speaks of the new one only.
    // Import copies are mentioned only if there is neither. The text can stay empty here, for
    // instance when gone designs are the sole reason for the sheet.
    if (fresh == 0 && edited == 0) {
      if (copies > 0) {
        sheet.text = name + " uses " + files_count(copies) + " from outside its folder: " +
                     (copies == 1 ? "a copy goes in" : "copies go in") + " beside it.";
      }
    } else if (fresh == 0 && edited == 1) {
      sheet.text = "1 design " + name + " uses has changes. Saving " + name + " alone keeps it pointing at its saved file.";
    } else if (fresh == 0) {
      sheet.text = designs_count(edited) + " " + name + " uses have changes. Saving " + name +
                   " alone keeps it pointing at their saved files.";
    } else {
      sheet.text = designs_count(fresh) + " " + name + " uses " + (fresh == 1 ? "has" : "have") + " no file yet.";
    }
    // Closing replaces the text chosen above, as what matters then is what would be lost: 2 new
    // and 1 edited give "3 of its designs have changes".
    if (closing) {
      sheet.text = edited + fresh == 0 ? std::string("Your changes will be lost if you don't save them.")
                                       : name + " and " + std::to_string(edited + fresh) + " of its designs have changes.";
    }
    label = "Save All";
  }

  if (e != nullptr) {
    const std::string paragraph = gone_paragraph(state, assembly, name);
    if (!paragraph.empty()) {
      const bool asm_edited = record != nullptr && record->edited;
      // Here the held copies are the one thing at stake, so the general warning about lost changes
      // is replaced by one about the copies.
      if (closing && has_file && edited + fresh == 0 && !asm_edited) {
        sheet.text = paragraph + " " +
                     (gone == 1 ? "That copy will be lost if you don't save it." : "Those copies will be lost if you don't save them.");
      } else {
        // The paragraph goes first. The text after it may be empty, which would leave a trailing
        // space, hence the trim. The result is copied into a string before the joined temporary
        // ends.
        sheet.text = std::string(base::trim_end(paragraph + " " + sheet.text));
      }
    }
  }

  if (closing) {
    sheet.title = "Save changes to \u201c" + name + "\u201d and the designs it uses?";
    sheet.buttons = {{"Cancel", choice::Cancel{}}, {label, choice::SaveAsmAll{assembly}}};
    sheet.extra = std::pair{std::string("Don't Save"), files::Choice{choice::DontSave{assembly}}};
  } else if (!has_file) {
    sheet.buttons = {{"Cancel", choice::Cancel{}}, {label, choice::SaveAsmAll{assembly}}};
  } else {
    // Saving the assembly alone works only while no row has a change. Otherwise the button gives a
    // note naming the first such design and pointing to Save All, because the assembly would refer
    // to a design with no file to go with it.
    files::Choice only = choice::SaveAsmRows{assembly};
    const auto moved = std::find_if(rows.begin(), rows.end(), [](const SheetRow& r) { return r.change.has_value(); });
    if (moved != rows.end()) {
      const std::string stem = files_::title_of(moved->title);
      if (is_gone_row(*moved)) {
        only = choice::Note{name + " holds the only copy of " + stem + " \u00b7 Save All"};
      } else {
        only = choice::Note{name + " uses " + stem + ", which has no file yet \u00b7 Save All"};
      }
    }
    sheet.buttons = {{"Save " + name + " Only", std::move(only)}, {"Save All", choice::SaveAsmAll{assembly}}};
    sheet.extra = std::pair{std::string("Cancel"), files::Choice{choice::Cancel{}}};
  }
  // The rows are moved out last: the counts, the button choice and the iterator to the moved row
  // all read them before this.
  sheet.rows = std::move(rows);
  return sheet;
}

}  // namespace tarnel_fe::state::asm_files
