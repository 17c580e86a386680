// Assembly tabs coming and going: the untitled folders of new and example assemblies, opening an assembly
// tab from an engine, a file, a pack or a recovery entry, opening a placed part's design, the copies of
// imported files an assembly carries, and the frame's intake of what the assembly engines finished.
// GUI thread only.
#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/io/zip.hpp"
#include "cadkernel/vfs.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/designs.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/files/act.hpp"

namespace tarnel_fe::state::asm_ {

using document::DocId;
using engine::files::Path;
using Builder = std::expected<ombric_assembly::samples::Sample, std::string> (*)();

// "A", "A and B", "A, B and C".
std::string and_joined(const std::vector<std::string>& names);

// ---- new, example and opened assemblies ----

// "/untitled/<name>", else with " 2", " 3" …: the first folder no open assembly works in. The name is
// trimmed and made file-safe; "", "." and ".." give "Assembly".
Path untitled_root(const AppState& state, std::string_view name);
// Opens the engine's assembly in a new tab in front, with a fresh file record.
DocId open_asm(AppState& state, std::string title, engine::asm_::AsmDoc engine);
// A new empty assembly, its name field open so it can be named at once.
DocId new_assembly(AppState& state);
// The example the builder makes, opened as an unsaved example.
DocId open_sample(AppState& state, std::string title, Builder build);
// Brings forward the tab of a placed part's design, else opens the copy the assembly holds, else its file.
void open_part_design(AppState& state, std::uint64_t part);
// The file layer's roads: an assembly file that exists, an unpacked pack, a recovery entry.
void open_asm_file(AppState& state, const Path& path);
void open_pack(AppState& state, const Path& zip, std::uint64_t key, const std::vector<cadkernel::io::zip::Entry>& entries);
std::optional<DocId> recover_asm(AppState& state, const std::string& id, int fd,
                                 const engine::files::RecoveredSet& set);
// A design file read for placing: its pictures, the hole choices kept for it, rebuilt; or why not.
std::expected<designs::HeldCopy, std::string> held_from_file(AppState& state, const Path& path);

// ---- held copies of imported files ----

// Appends (tab, path) to the copies and holds the bytes under the path, replacing older ones.
void hold_copy(AppState& state, DocId tab, Path path, cadkernel::vfs::Bytes bytes);
// The paths of the tab's pairs, in list order.
std::vector<Path> copies_of(const std::vector<std::pair<DocId, Path>>& copies, DocId tab);
// The tab's copies that do not already lie in the folder of the assembly file.
std::vector<Path> copies_to_write(const AppState& state, DocId tab, const Path& assembly);
// Releases the held bytes no pair names any more.
void keep_copy_bytes(AppState& state);
// Drops the tab's found copies that can't be read, saying so once.
void leave_out_unread(AppState& state, DocId tab);

// ---- untitled places, following, locating and relinking designs ----

// "<name>.part" in the assembly's untitled folder: its own while unsaved, else under "/untitled/<id>".
Path untitled_place_of(const engine::asm_::AsmDoc* engine, std::string_view name);
// That place, numbered " 2", " 3" … past the designs the tab's assembly places (`own` counts as free);
// with its file stem.
std::pair<std::string, Path> free_untitled_in(const AppState& state, DocId tab, std::string_view name,
                                              const std::optional<Path>& own);
// The assembly's placements of the design follow it to the path (a design without a file: a copy of its
// own in the assembly's untitled folder); false when it did not follow, with "… keeps using …" on refusal.
bool follow_placed(AppState& state, DocId assembly, engine::files::DesignKey key, const Path& path);
// The assembly's newest labelled step as one undo step of its tab.
void record_relink(AppState& state, DocId assembly);
// Asks for the file of a missing design, starting in the assembly's folder.
void locate(AppState& state, DocId assembly, const Path& missing);
// The found file takes the missing design's place; a file holding another design asks first.
void relink(AppState& state, DocId assembly, const Path& missing, const Path& found);
void skip_missing(AppState& state, DocId assembly, const Path& missing);
// Gives a design the assembly holds only in memory the typed name.
void name_kept(AppState& state, DocId assembly, const Path& path, const std::optional<std::string>& typed);

// One line of the assembly strip with its buttons.
struct StripLine {
  std::string text;
  std::vector<std::pair<std::string, action::Action>> buttons;
  friend bool operator==(const StripLine&, const StripLine&) = default;
};
// The front assembly's lines: designs not in millimetres, missing designs with Locate… and Skip for Now,
// and a found same design with Use It.
std::vector<StripLine> asm_strip(const AppState& state);
// The file actions Locate, Relink and SkipMissing; false for the others.
bool handle_file(AppState& state, const files::FileAction& action);
void install_relink(Seams& seams);

// ---- the frame's intake ----

// What a landed engine found, in order: designs found elsewhere, designs changed since the assembly was
// saved, parts the solve moved or turned, import copies beside its file. Each list is handed over once.
void report_landed(AppState& state, DocId id);
// The assembly engines' results, once a frame after the part designs'.
void poll_asms(AppState& state);
// The opening seams and the Edit of a placed part.
void install_open(Seams& seams);

}  // namespace tarnel_fe::state::asm_
