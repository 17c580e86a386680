// The assembly files of the window: the short lists an assembly's save builds (its save sheet's rows, the
// design files to copy or read, the files inside a chosen folder, the assemblies that hold a design), the
// bytes of its designs and copies, the edited part tabs of its designs, writing its files, and the answers
// of the assembly sheets. Interface thread only; failures end as notices or sentences.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/vfs.hpp"
#include "ombric_core/assembly_doc.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::asm_files {

using document::DocId;
using engine::files::Path;
using files::SheetRow;
// Two paths of one design, such as the assembly engine's (path as named, path of the file).
using PathPair = std::pair<Path, Path>;
// A file's path and its bytes.
using FileBytes = std::pair<Path, cadkernel::vfs::Bytes>;

// ---- the rows of a save sheet ----

// What the rows of the designs made inside an assembly say, besides each design's two paths (the path the
// assembly names it by, the path it will be saved under).
struct NewRowsAsk {
  // The save goes to a known destination: the row shows where its design's file goes.
  bool destination = false;
  // The user chooses the folder.
  bool folder_chosen = false;
  // The assembly's name, for "beside <name>".
  std::string name{};
  // The assembly is a copy of an example.
  bool example = false;
  // Shown as the place instead, and then the row's destination cannot change.
  std::optional<std::string> note{};
  DocId doc{};
  // The assembly's title, for the locked reason.
  std::string title{};
};
// One row per new design, in order: "Copy" for a design the registry knows at a place other than untitled,
// else "Example copy" or "New"; always checked and locked.
std::vector<SheetRow> new_design_rows(const AppState& state, DocId assembly, const std::vector<PathPair>& designs,
                                      const NewRowsAsk& ask);

// The pieces of a save sheet's rows, in sheet order.
struct RowPieces {
  SheetRow own{};
  std::vector<SheetRow> new_designs{};
  std::vector<SheetRow> from_pairs{};
  std::vector<SheetRow> passed{};
  // Rows that pass only while `filter_off` is clear, and then only when they have a change whose text names
  // none of `filter_paths`.
  std::vector<SheetRow> filtered{};
  std::vector<Path> filter_paths{};
  bool filter_off = false;
  // Rows dropped whole while `drop_whole` is set.
  std::vector<SheetRow> whole{};
  bool drop_whole = false;
  // One "Copy" row per path, placed at `copy_place_over` when present, else at `copy_place`.
  std::vector<Path> copies{};
  std::optional<std::string> copy_place_over{};
  std::string copy_place{};
  DocId doc{};
};
std::vector<SheetRow> sheet_rows(RowPieces pieces);

// "Copy" rows for the pairs whose second path does not lie under "/untitled": each goes to "the folder you
// choose", can change, and is locked with `locked` when given.
std::vector<SheetRow> copy_rows(const std::vector<PathPair>& pairs, const std::optional<std::string>& locked,
                                DocId doc);

// The second paths, as written, that do not lie under "/untitled" and whose real path lies outside `folder`.
std::vector<Path> paths_to_copy_in(const std::vector<PathPair>& pairs, const Path& folder);

// The titles of the rows locked because the assembly uses only designs inside its folder.
std::vector<std::string> kept_in_folder(const std::vector<SheetRow>& rows);

// The titles of the first paths whose design the assembly holds in memory without some picture its
// sketches trace.
std::vector<std::string> held_without_pictures(const AppState& state, DocId assembly,
                                               const std::vector<PathPair>& pairs);

// ---- the files a save or a pack writes ----

// The bytes received earlier for the path, else the file's; the plain sentence of the read error.
std::expected<cadkernel::vfs::Bytes, std::string> copy_bytes(const AppState& state, const Path& path);
// Each design's bytes, in order, skipping those whose file name is in `skip`; the first that cannot be read
// ends the list with "<name> can't be read · <reason>".
std::expected<std::vector<FileBytes>, std::string> design_bytes(const AppState& state, const std::vector<Path>& paths,
                                                                const std::vector<std::string>& skip);
// The titles of each pair, where they differ.
std::vector<std::pair<std::string, std::string>> differing_titles(const std::vector<PathPair>& pairs);
// (second path, its real path) where the real path differs and lies inside `folder`.
std::vector<PathPair> through_links(const std::vector<PathPair>& pairs, const Path& folder);
// The files inside `folder`, with paths relative to it.
std::vector<FileBytes> inside_folder(const std::vector<FileBytes>& files, const Path& folder);

// The edited part tabs, other than the assembly's own, that show a design the assembly places and have a
// file: each tab with the real path of its file, in tab order.
std::vector<std::pair<DocId, Path>> edited_designs(const AppState& state, DocId assembly);
// The titles of the ids that are open assemblies.
std::vector<std::string> asm_titles(const AppState& state, const std::vector<DocId>& assemblies);
// The change pairs of the rows that have one.
std::vector<std::pair<std::string, Path>> row_destinations(const std::vector<SheetRow>& rows);

// ---- writing ----

// Writes the files whole: each to a temporary file beside its target, all read back, then renamed over
// the targets in order. A write that fails is told as "Couldn't save <file> · <reason>", one that does not
// read back as written with "Couldn't confirm"; false then, with every target as it was and no temporary
// left (a failed rename puts back what the earlier renames replaced).
bool write_files(AppState& state, const std::vector<FileBytes>& files);
// The files of a save plan in writing order. A design goes as the tab that shows it has it now (the tab
// found by the path the assembly knew it by: a moved design's old path), else as planned, with its pictures.
std::vector<FileBytes> plan_files(const AppState& state, DocId assembly, const ombric_core::assembly_doc::SavePlan& plan,
                                  const std::vector<PathPair>& moves);
// Writes the assembly at the path with the files its engine plans, the designs of `moves` (current path,
// new path) at their new paths and the import copies named in `chosen` beside it (at free names; held
// designs importing a renamed copy follow it), all as `write_files` does, the assembly last; then lands the
// save. False with a notice when nothing could be planned or written; false and silent without an
// assembly engine.
bool write_asm(AppState& state, DocId assembly, const Path& path, const std::vector<PathPair>& moves,
               const std::vector<std::string>& chosen = {});
// Writes the assembly at the path as its save sheet's rows say: the rows' designs at their destinations,
// the checked copies beside it, and the checked design tabs saved once the files are staged (a failed tab
// save drops them); a failure abandons the pending flows.
void write_asm_as(AppState& state, DocId assembly, const Path& path, const std::vector<SheetRow>& rows);
// What a written and confirmed assembly save wrote.
struct AsmLanding {
  // The assembly file.
  Path path;
  // Its designs first, the assembly last.
  ombric_core::assembly_doc::SavePlan plan;
  // (where the assembly knew a design, where it was written).
  std::vector<PathPair> moves;
  // Each design written with the hash of its design text.
  std::vector<std::pair<Path, std::uint64_t>> saved;
  // (source, target) of the import copies written beside the assembly.
  std::vector<PathPair> copies;
  DocId doc{};
  // The engine's change count when the write began.
  std::optional<std::uint64_t> rev;
};
// An assembly save landed: the engine's save state, the registry and the tabs of moved designs, the
// assemblies that follow or keep old files, the import copies, the file record and one notice; then the
// flows waiting on it go on.
void asm_landed(AppState& state, AsmLanding landing);

// ---- the answers of assembly sheets ----

// Asks for a name for the first untitled design the assembly holds that the current save has not named
// yet ("Name It" carries `closing` on); false when none needs one or there is no assembly.
bool name_held_first(AppState& state, DocId assembly, bool closing);
// Carries out an assembly answer of the sheet taken: save all, save rows, packs, folders, relinking and
// naming held designs.
void asm_choice(AppState& state, const files::Choice& choice, const std::optional<files::Sheet>& taken);
// Finishes "Save All" of an assembly's close sheet from its parked sheet: the held designs read again, the
// sheet shown anew when they changed, else the rows saved and the tab closed once they land.
void close_save_all(AppState& state, DocId assembly);

}  // namespace tarnel_fe::state::asm_files
