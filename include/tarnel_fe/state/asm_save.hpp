// Saving an open assembly from the window and for an agent: the save list of its files, the save-changes
// sheet, the Save and Save As decisions, saving into a chosen folder, the agent's quiet save, and packs.
// Interface thread only; failures end as notices, sheets or refusals.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_assembly/files.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::asm_files {

using document::DocId;
using engine::files::Path;
using files::SheetRow;

// The free-name searches stop after this many numbered candidates.
inline constexpr std::uint32_t kLastFreeNumber = 9999;
// "stem n.ext" of a file name: the extension keeps its dot; a name whose only dot leads is all stem.
std::string numbered_name(std::string_view file_name, std::uint32_t n);

// ---- the save list ----

// One row per file the save writes: the assembly, its new designs, copies of designs whose file is gone,
// the edited design tabs, the import copies; empty without an assembly engine.
std::vector<SheetRow> asm_rows(const AppState& state, DocId assembly);
// One "Edited" row per edited design tab of the assembly.
std::vector<SheetRow> edited_rows(const AppState& state, DocId assembly);
// Drops the rows of edited tabs whose file the save copies elsewhere.
void drop_copied_edits(const AppState& state, DocId assembly, std::vector<SheetRow>& rows);
// The row's design goes to the path chosen in its save panel.
void row_goes_to(AppState& state, std::size_t index, const Path& path);

// ---- the save-changes sheet ----

files::Sheet asm_sheet(const AppState& state, DocId assembly, bool closing);

// ---- saving into a folder ----

// A free path for the file name in the folder: `first` when free, else "stem n.ext" for n = 2 …; a file
// holding exactly `content` counts as free, and `claimed` paths do not. None past `kLastFreeNumber`.
std::optional<Path> free_target(const Path& folder, const std::string& file_name,
                                const std::optional<std::string>& content, std::vector<Path>& claimed);
// The confirmed rows of the save-changes sheet: written at once when the assembly has a file, else a panel.
void save_asm_rows(AppState& state, DocId assembly, std::vector<SheetRow> rows, bool only);
// The folder panel's answer for the pending save.
void asm_save_in(AppState& state, const Path& folder);

// ---- saving from the window ----

// Save (⌘S) of an assembly: written at once, or the naming sheet, the save-changes sheet or a notice.
void save_asm(AppState& state, DocId assembly);
// Save As (⇧⌘S): the save list kept pending while the save panel asks for the new file.
void save_asm_as(AppState& state, DocId assembly);
// The Save As panel's answer: the pending rows written to the path, designs with no place yet beside it.
void save_as_answered(AppState& state, DocId assembly, const Path& path);

// ---- the agent's save ----

// A refusal: the reason and the next step.
struct Refusal {
  std::string reason;
  std::string next;
  friend bool operator==(const Refusal&, const Refusal&) = default;
};
// The file the assembly would be saved to quietly, or why not (`all`: the caller saves edited designs).
std::expected<Path, Refusal> asm_save_blocked(const AppState& state, DocId assembly, bool all);
std::expected<Path, Refusal> save_asm_quietly(AppState& state, DocId assembly);

// ---- packs ----

// The assembly with every design it uses, held designs as shown now and import copies at the top.
std::expected<ombric_assembly::files::Pack, std::string> pack_of(AppState& state, DocId assembly);
// Save a Copy with Parts: the missing designs' sheet or the pack's save panel.
void ask_pack(AppState& state, DocId assembly);
files::Sheet pack_missing_sheet(const AppState& state, DocId assembly,
                                const std::vector<std::pair<std::string, std::string>>& missing);
void ask_pack_panel(AppState& state, DocId assembly);
void write_pack(AppState& state, DocId assembly, const Path& path);

// ---- the window's roads ----

// The file actions SaveInFolder, RowGoesTo, SavePack and SavePackTo; false for the others.
bool handle_file(AppState& state, const files::FileAction& action);
// The assembly-save seams.
void install_save(Seams& seams);

}  // namespace tarnel_fe::state::asm_files
