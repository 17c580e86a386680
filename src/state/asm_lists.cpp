// The short lists of an assembly's save: the rows of its save sheet, the designs to copy in or read, the
// files inside a chosen folder, the edited part tabs of its designs and the assemblies that hold a design.
#include <algorithm>

#include "../engine/files/paths.hpp"
#include "ombric_core/messages.hpp"
#include "ombric_core/picture.hpp"
#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/asm_files.hpp"

namespace tarnel_fe::state::asm_files {

namespace {

namespace files_ = engine::files;

// Paths under this root stand for designs with no file yet; copy_rows and paths_to_copy_in leave
// them out because there is nothing on disk to copy.
constexpr std::string_view kUntitledRoot = "/untitled";
constexpr std::string_view kFolderYouChoose = "the folder you choose";

// Spelling doesn't matter here, since each comparison goes through same_path rather than string
// equality. An empty list gives false.
bool among_paths(std::string_view path, const std::vector<Path>& paths) {
  return std::any_of(paths.begin(), paths.end(), [&](const Path& p) { return files_::same_path(path, p); });
}

// `path` lies in `folder` (or is it), compared component by component.
bool lies_inside(std::string_view path, std::string_view folder) { return files_::lies_under(path, folder); }

// The components of `path` past those of `folder`, joined; `path` lies inside `folder`.
Path relative_to(std::string_view path, std::string_view folder) {
  const auto all = files_::components(path);
  const auto base = files_::components(folder);
  // The iterator arithmetic needs `folder` to have no more components than `path`, so callers test
  // lies_inside first. A folder ending in a/b and a path ending in a/b/c/d leave c and d; a path
  // equal to the folder leaves nothing and gives an empty Path.
  const std::vector<std::string_view> rest(all.begin() + static_cast<std::ptrdiff_t>(base.size()), all.end());
  return rest.empty() ? Path{} : files_::joined(rest);
}

}  // namespace

// ---- the rows of a save sheet ----

std::vector<SheetRow> new_design_rows(const AppState& state, DocId assembly, const std::vector<PathPair>& designs,
                                      const NewRowsAsk& ask) {
  std::vector<SheetRow> rows;
  rows.reserve(designs.size());
  const designs::Loc untitled = designs::Loc::virtual_(designs::Place::Untitled);
  for (const auto& [named, save_path] : designs) {
    std::string where;
    if (ask.destination) {
      where = files_::place(state.files.home_dir, save_path);
    } else if (ask.folder_chosen) {
      where = std::string(kFolderYouChoose);
    } else {
      where = "beside " + ask.name;
    }
    // Stays false when the lookup isn't installed, when the assembly has no key for the name, or
    // when the registry has no such design. A design counts as elsewhere once its place is
    // something other than Untitled.
    bool elsewhere = false;
    if (state.seams.assembly.asm_key_of) {
      if (const auto key = state.seams.assembly.asm_key_of(state, assembly, named)) {
        const designs::Design* design = state.registry.find(*key);
        elsewhere = design != nullptr && !(design->loc == untitled);
      }
    }
    SheetRow row;
    row.title = files_::name_of(save_path);
    // "Copy" wins over "Example copy": a design that already lives somewhere is shown as a copy
    // even when the sheet is for an example.
    row.state = elsewhere ? "Copy" : ask.example ? "Example copy" : "New";
    row.place = ask.note ? *ask.note : where;
    // A note replaces the place text and also takes away the change, so row_destinations passes
    // over that row. Without a destination the change maps the name to itself, because the final
    // path isn't known yet.
    if (!ask.note) row.change = std::pair{named, ask.destination ? save_path : named};
    row.locked = ask.title + " can't point at a design that has no file";
    row.doc = ask.doc;
    row.checked = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

// Fixes the order of the sheet: the assembly's own row, new designs, rows from pairs, passed rows,
// filtered rows, whole rows, then copies. The pieces are taken by value so their rows can be moved
// out instead of copied.
std::vector<SheetRow> sheet_rows(RowPieces pieces) {
  std::vector<SheetRow> rows;
  rows.push_back(std::move(pieces.own));
  const auto take = [&](std::vector<SheetRow>& from) { std::move(from.begin(), from.end(), std::back_inserter(rows)); };
  take(pieces.new_designs);
  take(pieces.from_pairs);
  take(pieces.passed);
  if (!pieces.filter_off) {
    for (SheetRow& row : pieces.filtered) {
      // A filtered row survives if it has a change whose first path is not among the filter paths.
      // Rows without a change are dropped here, and filter_off drops the whole group.
      if (row.change && !among_paths(row.change->first, pieces.filter_paths)) rows.push_back(std::move(row));
    }
  }
  if (!pieces.drop_whole) take(pieces.whole);
  // These rows get no change, so row_destinations gives no path for them even though they are
  // shown as checked.
  for (const Path& path : pieces.copies) {
    SheetRow row;
    row.title = files_::name_of(path);
    row.state = "Copy";
    row.place = pieces.copy_place_over ? *pieces.copy_place_over : pieces.copy_place;
    row.doc = pieces.doc;
    row.checked = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<SheetRow> copy_rows(const std::vector<PathPair>& pairs, const std::optional<std::string>& locked,
                                DocId doc) {
  std::vector<SheetRow> rows;
  for (const auto& [first, second] : pairs) {
    // An unsaved design has no file to copy, so its pair makes no row and the result can be
    // shorter than `pairs`.
    if (lies_inside(second, kUntitledRoot)) continue;
    SheetRow row;
    row.title = files_::name_of(second);
    row.state = "Copy";
    row.place = std::string(kFolderYouChoose);
    // Both halves are the present path, as the target folder is still to be chosen when the row is
    // built.
    row.change = std::pair{second, second};
    row.locked = locked;
    row.doc = doc;
    row.checked = true;
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<Path> paths_to_copy_in(const std::vector<PathPair>& pairs, const Path& folder) {
  std::vector<Path> out;
  for (const auto& pair : pairs) {
    const Path& second = pair.second;
    // The real path is tested against the folder, so a link that sits outside but leads inside
    // counts as already there. `folder` itself is compared as given, and the path put out keeps
    // its original spelling.
    if (lies_inside(second, kUntitledRoot) || lies_inside(files_::real_path(second), folder)) continue;
    out.push_back(second);
  }
  return out;
}

// Recognises the rows by the end of their locked text, so the sentence below must match, character
// for character, the one that rows are locked with. Any words may come before it.
std::vector<std::string> kept_in_folder(const std::vector<SheetRow>& rows) {
  constexpr std::string_view kKept = "uses only designs inside its folder \u00b7 this copy goes in it";
  std::vector<std::string> out;
  for (const SheetRow& row : rows) {
    if (row.locked && row.locked->ends_with(kKept)) out.push_back(files_::title_of(row.title));
  }
  return out;
}

std::vector<std::string> held_without_pictures(const AppState& state, DocId assembly,
                                               const std::vector<PathPair>& pairs) {
  std::vector<std::string> out;
  // Without the lookup nothing can be checked, and the empty result then reads the same as no
  // pictures missing.
  if (!state.seams.assembly.held_design) return out;
  for (const auto& pair : pairs) {
    const auto held = state.seams.assembly.held_design(state, assembly, pair.first);
    if (!held || !held->part) continue;
    const auto traced = ombric_core::picture::traced(*held->part);
    // One traced picture absent from the held set is enough to list the design; a part that traces
    // none is never listed.
    const bool missing = std::any_of(traced.begin(), traced.end(),
                                     [&](const std::string& name) { return !held->pictures.contains(name); });
    if (missing) out.push_back(files_::title_of(pair.first));
  }
  return out;
}

// ---- the files a save or a pack writes ----

std::expected<cadkernel::vfs::Bytes, std::string> copy_bytes(const AppState& state, const Path& path) {
  // Held bytes are found by path components, however the path is spelled.
  for (const auto& [held, bytes] : state.imported_bytes) {
    // Held bytes win over the file on disk. An entry whose bytes are null is passed over, and the
    // path is then read from disk if no other entry matches.
    if (bytes && files_::same_path(held, path)) return *bytes;
  }
  auto read = cadkernel::vfs::backend()->read(path);
  if (!read) return std::unexpected(ombric_core::messages::io_why(read.error()));
  return std::move(*read);
}

// All or nothing: the first file that can't be read ends the call with its name and the reason,
// and the bytes gathered so far are dropped.
std::expected<std::vector<FileBytes>, std::string> design_bytes(const AppState& state, const std::vector<Path>& paths,
                                                                const std::vector<std::string>& skip) {
  std::vector<FileBytes> out;
  for (const Path& path : paths) {
    const std::string name = files_::name_of(path);
    // Skipping goes by file name alone, so one entry in `skip` leaves out files of that name in
    // every folder, and they are not read at all.
    if (std::find(skip.begin(), skip.end(), name) != skip.end()) continue;
    auto read = copy_bytes(state, path);
    if (!read) return std::unexpected(name + " can't be read \u00b7 " + read.error());
    out.emplace_back(path, std::move(*read));
  }
  return out;
}

std::vector<std::pair<std::string, std::string>> differing_titles(const std::vector<PathPair>& pairs) {
  std::vector<std::pair<std::string, std::string>> out;
  for (const auto& [a, b] : pairs) {
    std::string first = files_::title_of(a);
    std::string second = files_::title_of(b);
    // Titles are compared, not paths, so a design that moves to another folder under the same
    // title is not listed.
    if (first != second) out.emplace_back(std::move(first), std::move(second));
  }
  return out;
}

// Pairs each path that reaches into `folder` through a link with the real path behind it. A path
// that resolves to itself is left out even when it lies in the folder.
std::vector<PathPair> through_links(const std::vector<PathPair>& pairs, const Path& folder) {
  std::vector<PathPair> out;
  for (const auto& pair : pairs) {
    const Path& p = pair.second;
    Path r = files_::real_path(p);
    if (!files_::same_path(r, p) && lies_inside(r, folder)) out.emplace_back(p, std::move(r));
  }
  return out;
}

std::vector<FileBytes> inside_folder(const std::vector<FileBytes>& files, const Path& folder) {
  std::vector<FileBytes> out;
  for (const auto& [path, bytes] : files) {
    // The path is tested as spelled, with no links followed, and this test is what makes the call
    // to relative_to valid.
    if (lies_inside(path, folder)) out.emplace_back(relative_to(path, folder), bytes);
  }
  return out;
}

// Lists the open tabs, other than the assembly's own, that are edited, current and placed by this
// assembly, each with its real file path. Both lookups are needed; with either one missing the
// list is empty.
std::vector<std::pair<DocId, Path>> edited_designs(const AppState& state, DocId assembly) {
  std::vector<std::pair<DocId, Path>> out;
  if (!state.seams.assembly.asm_paths || !state.seams.assembly.asm_key_of) return out;
  const auto placed = state.seams.assembly.asm_paths(state, assembly);
  for (const auto& tab : state.tabs) {
    if (tab.id == assembly || !state.files.edited(tab.id) || !files::current(state, tab.id)) continue;
    const auto key = state.registry.of_tab(tab.id);
    if (!key) continue;
    const bool places = std::any_of(placed.begin(), placed.end(), [&](const PathPair& pair) {
      // Matching goes by registry key rather than by path. `key` is known to be set here, so a
      // placed path without a key can't match.
      return state.seams.assembly.asm_key_of(state, assembly, pair.second) == key;
    });
    if (!places) continue;
    // A placed, edited tab that has no file is left out, as there is no path to give for it.
    if (const auto path = files::file_of(state, tab.id)) out.emplace_back(tab.id, files_::real_path(*path));
  }
  return out;
}

// Ids that are no longer in the state are passed over, so the titles may be fewer than the ids and
// can't be matched to them by position.
std::vector<std::string> asm_titles(const AppState& state, const std::vector<DocId>& assemblies) {
  std::vector<std::string> out;
  for (const DocId id : assemblies) {
    if (!state.assemblies.contains(id) || !state.seams.assembly.asm_title) continue;
    out.push_back(state.seams.assembly.asm_title(state, id));
  }
  return out;
}

// Keeps the order of the rows and any duplicates. Whether a row is checked plays no part here.
std::vector<std::pair<std::string, Path>> row_destinations(const std::vector<SheetRow>& rows) {
  std::vector<std::pair<std::string, Path>> out;
  for (const SheetRow& row : rows) {
    if (row.change) out.push_back(*row.change);
  }
  return out;
}

}  // namespace tarnel_fe::state::asm_files
