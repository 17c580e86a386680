// Bringing documents into tabs: opening design files (assemblies and packs through their seams), the
// empty tab a newly opened design replaces, free tab titles, the file record of a new design, restoring its
// saved view, starter examples and kept designs, documents recovered at start, and STEP and 3MF files
// imported into a design. Interface thread only; failures end as notices.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::files {

using document::DocId;
using engine::files::Path;

// ---- names ----

// The text after the last "." of a file name; none for names without one, whose only "." is the first
// character, and "..".
std::optional<std::string_view> extension_of(std::string_view name);

// ---- opening ----

// Opens the path in a tab: its tab to the front when it is open already, else a pack (".zip"), an assembly
// (".asm") or a design (any other name).
void open_file(AppState& state, const Path& path);
// The mounted folder is back: the documents that waited for it open at the next `reopen_remounted`.
void remounted(AppState& state, const Path& folder);
// Opens, in the order they were asked, the waiting documents that lie in a folder said to be back and are
// there now; the others keep waiting. Nothing to do, and no file looked at, while no folder came back.
void reopen_remounted(AppState& state);
// A new, empty design that was never saved: no file, untitled, unedited, on the kernel without features.
bool untouched(const AppState& state, DocId doc);
// The wanted title when no tab has it, else the first of "<wanted> 2", "<wanted> 3", … no tab has.
std::string free_title(const AppState& state, std::string_view wanted);
// The file record of a part design opened in a tab: its saved hash, registry binding and output records.
void track(AppState& state, DocId doc, const std::optional<Path>& path, engine::files::Origin origin);
// The document's outputs from its file's cache folder.
void read_records(AppState& state, DocId doc);
// Applies the view record's camera, planes and selection lines to the tab.
void restore_view(document::Document& tab, std::string_view text);
// Another tab (other than `except`) has the file open: the pending file flows are abandoned and the user
// told; true then.
bool refuse_open_file(AppState& state, std::optional<DocId> except, const Path& path);
std::vector<Path> recent_files(const AppState& state);
// "Bracket — Documents › Gears".
std::string recent_label(const AppState& state, const Path& path);
// The record of an assembly that opened from or landed in a file.
void asm_filed(AppState& state, DocId doc, const Path& path);
// The file goes first in the recent list, unless it lies in the downloads space or there is no
// application folder.
void wrote_new(AppState& state, const Path& path);

// ---- examples and kept designs ----

// A row of the kept-designs list.
struct KeptRow {
  Path path;
  std::string name;
  // Where the user saved it, when the kept record says so.
  std::optional<std::string> saved;
  friend bool operator==(const KeptRow&, const KeptRow&) = default;
};

// Opens a starter design under a free title, or brings the "Robot" example assembly to the front; false
// when there is no such example (the navigator then opens its demo model).
bool open_example(AppState& state, std::string_view name);
// Empty unless the documents folder is known and the window keeps designs there.
std::vector<KeptRow> kept_rows(const AppState& state);
void open_kept(AppState& state, const Path& path);
// A file a browser picker handed over; its only copy is kept in the downloads space.
void open_picked(AppState& state, const Path& path);
void held_as(AppState& state, DocId doc, std::string_view file_name, const cadkernel::vfs::Bytes& bytes,
             std::string_view verb);

// ---- recovering at start ----

// Brings one recovery entry back in a new tab: whether it came back, and its document.
std::pair<bool, DocId> recover(AppState& state, const Path& app, const std::string& id);
// The hole choices kept for a design file: its cache record's, else the legacy record of the key.
engine::files::HoleMap kept_holes(const AppState& state, const Path& path, std::string_view legacy_key);
// Sets the document's place and clears its edited flag; without a record nothing happens.
void asm_handed(AppState& state, DocId doc, std::string place);

// ---- import ----

// The solids a STEP or 3MF file holds, with the names the file gives them, or the sentence why not.
using Solids = std::vector<std::pair<std::optional<std::string>, cadkernel::topo::Solid>>;
std::expected<Solids, std::string> read_step(const Path& path);
// Imports the file: a new design when the tab in front holds none, else one import feature of the design
// in front, undone in one step.
void import_step(AppState& state, const Path& path);

// Hands the shell the opening, recovery and import of this module.
void install_opening(Seams& seams);

}  // namespace tarnel_fe::state::files
