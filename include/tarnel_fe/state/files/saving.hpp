// The save road of the window's file state: Save on the front tab, Save As, the check of the file on disk
// before it is overwritten, the write and its bookkeeping, writes a browser platform performs and answers
// later; moving, renaming and handing over design files; files changed behind the program's back and where a
// document lives. Interface thread only; failures end as notices.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"
#include "tarnel_fe/state/files.hpp"

namespace tarnel_fe::state::files {

// The result of a write attempt: written; nothing written (the reason shown where there was one); nothing
// written yet (a sheet asks first, the file went away, or the platform writes later).
enum class WriteOutcome : std::uint8_t { Done = 0, Failed = 1, Waiting = 2 };

// The readable place of a file, from the home folder.
std::string file_place(const AppState& state, const Path& path);
// The notice button that shows a written file: "Download a Copy" on a platform with a download queue.
std::pair<std::string, FileAction> reveal_button(const AppState& state, const Path& path);
// The same as a notice's button.
std::optional<std::pair<std::string, action::Action>> reveal_notice(const AppState& state, const Path& path);

// ---- the design to write ----

struct DesignFile {
  std::shared_ptr<const ombric_part::part::Part> part;
  engine::files::PictureMap pictures;
};
// The pictures of the record that the part's sketches trace, by name.
engine::files::PictureMap traced_pictures(const AppState& state, DocId doc, const ombric_part::part::Part& part);
// The part as the user sees it, with its remembered hole choices and the pictures its sketches trace; none
// without a part-design engine.
std::optional<DesignFile> design_file(const AppState& state, DocId doc);
// What an assembly writes for a design it places: the open tab's version when a tab shows it, else `given`.
DesignFile held_file(const AppState& state, DocId assembly, const Path& design, DesignFile given);

// ---- reference pictures ----

// A picture kept with a design: its key and its size in pixels, read from its header.
struct KeptPicture {
  std::string key;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const KeptPicture&, const KeptPicture&) = default;
};
// The most bytes a picture to trace may have: 8 MiB.
inline constexpr std::uint64_t MAX_PICTURE_BYTES = 8'388'608;
// Why a picture file of that many bytes is too large to trace, in whole MB rounded up; none when it is not.
std::optional<std::string> picture_too_large(std::uint64_t bytes);
// Keeps a picture for the document's sketches to trace, under a free name in "pictures"; the name and the
// picture's size, or the sentence why not (too large, not a picture that can be shown, no design to trace
// in).
std::expected<KeptPicture, std::string> add_picture(AppState& state, DocId doc, std::string_view wanted,
                                                    std::vector<std::uint8_t> bytes);
engine::files::PictureBytes picture_bytes(const AppState& state, DocId doc, std::string_view name);

// ---- saving a copy ----

// Save a Copy… on the front tab: the save panel with "<title> copy" in the file's folder.
void ask_save_copy(AppState& state);
// The panel's answer for the front tab.
void save_copy(AppState& state, const Path& path, bool fresh = false);
// Writes the document to the path as a design of its own (a new design id); the document, its record,
// registry entry and edited state stay as they were.
void save_copy_of(AppState& state, DocId doc, const Path& path, bool also_flag, bool fresh = false);

// ---- exports and output records ----

// One row of the outputs list, built fresh on every call.
struct Output {
  // The tab's title and the kind's extension.
  std::string name;
  // Why this output cannot be made, when it cannot.
  std::optional<std::string> note;
  // The file last made for this kind, when it is recorded and still there.
  std::optional<Path> path;
  DocId doc{};
  OutputState state = OutputState::NotMade;
  OutputKind kind = OutputKind::Stl;
  friend bool operator==(const Output&, const Output&) = default;
};

// "stl", "3mf", "step", "obj", and "pdf".
std::string_view format_extension(OutputKind kind);
inline std::string_view format_extension(Format format) {
  return format_extension(static_cast<OutputKind>(std::to_underlying(format)));
}
// Exports the front design (or one part of it): checks, then the save panel.
void export_design(AppState& state, Format format, std::optional<BodyKey> body, bool confirmed);
// The save panel's answer: writes the file and records whole-design exports.
void export_to(AppState& state, Format format, const Path& path, std::optional<BodyKey> body);
// The bytes of an export with the window's own options (the whole design, or one part of it), or the
// sentence why none; `name` names the STEP assembly.
std::expected<std::vector<std::uint8_t>, std::string> exported_bytes(const ombric_part::part::Part& part, Format format,
                                                                     std::optional<BodyKey> body,
                                                                     std::string_view name);
// The sheet that warns of broken features before an export, carrying `carry` on its first button.
std::optional<Sheet> broken_sheet(const AppState& state, DocId doc, Choice carry);
std::vector<Output> outputs(const AppState& state);
void make_output_asked(AppState& state, DocId doc, OutputKind kind, bool confirmed);
void export_sketch(AppState& state, SketchFile kind);
void export_sketch_to(AppState& state, SketchFile kind, const Path& path);

// ---- open commands ----

// The command armed in the document's tab that a save would not include: its label and whether it works on
// something the design already has. None without one, while a sketch is drawn, or for "Sketch".
std::optional<std::pair<std::string, bool>> left_open(const std::vector<document::Document>& tabs, DocId doc);
// The title of the document's tab; "" when no tab shows it.
std::string doc_title(const std::vector<document::Document>& tabs, DocId doc);
// " · changes to <what> still open, not in the file", " · <what> still open, not in the file", or "".
std::string left_out_said(const std::vector<document::Document>& tabs, DocId doc);

// ---- saving ----

// "Untitled", or "Untitled " and an unsigned 32-bit decimal number ("+" allowed, leading zeros too).
bool is_untitled(std::string_view title);
// The verb of an additional save: "Also saved" for "Saved" with the flag.
std::string also(std::string_view verb, bool flag);

// Save on the front tab: the assembly save, a sheet that asks first, or `save_now`.
void save(AppState& state);
// Saves a design without asking: in place when it has a file, else the save panel. `sentence` is the
// renaming sentence of a typed name, shown only by a hand-over.
void save_now(AppState& state, DocId doc, std::optional<std::string> sentence);
// Checks the file on disk (not for handed or mounted places), then `write_to`.
WriteOutcome save_checked_as(AppState& state, DocId doc, const Path& path, std::string_view verb);
// Makes the design text with its pictures and writes it: directly, or handed to the platform.
WriteOutcome write_to(AppState& state, DocId doc, const Path& path, std::string_view verb,
                      std::optional<std::uint64_t> expected, const Move& moved);
// Records a landed save in the record, the registry, the kept record, the recent list and the cache
// folder; the sentence of the assemblies that follow the design, or "".
std::string saved_to(AppState& state, DocId doc, const Path& path, const std::string& text, std::uint64_t live,
                     const engine::files::PictureMap& pictures, const Move& moved);
void saved_now(AppState& state, DocId doc, std::uint64_t live);
void note_kept_saved(AppState& state, DocId doc, std::string_view file_name);
// The save panel's answer for the front tab.
void save_as(AppState& state, const Path& path);
void save_as_of(AppState& state, DocId doc, const Path& path, bool also_flag);
// A browser picker's answer that carries its own ask.
void save_picked(AppState& state, DocId doc, const Ask& ask, const Path& path, bool also_flag);
// Continues the close and quit flows after a save of the document.
void after_save_as(AppState& state, DocId doc);
// Saves the document a close or quit flow waits on.
void save_waited_on(AppState& state, DocId doc);
// Saves a design that has a file; false without one or when the write failed.
bool save_design_saying(AppState& state, DocId doc, std::string_view verb);

// ---- closing and quitting ----

// Edited, or an assembly holding designs whose files are gone or hold another design now.
bool unsaved(const AppState& state, DocId doc);
// Closes a tab, asking first with the close sheet when its document is unsaved.
void close(AppState& state, std::size_t index);
// Quits, asking first with the quit sheet when documents are unsaved.
void quit(AppState& state);
// The close sheet of one document.
Sheet save_changes_sheet(const AppState& state, DocId doc);
// One checked row per document, in the given order.
std::vector<SheetRow> save_rows(const AppState& state, const std::vector<DocId>& docs);
// Drops the document's recovery entry and clears its edited flag; its contents stay.
void discard(AppState& state, DocId doc);

// ---- sheet choices ----

// Runs one answer of the sheet shown.
void sheet_choice(AppState& state, Choice choice);
// Continues after a write a sheet started: 0 written (the close and quit flows go on), 1 failed (they end).
void went_on(AppState& state, DocId doc, WriteOutcome outcome);
// Revert to Saved… for the tab in front.
void ask_revert(AppState& state);

// Closes a tab without asking: its design goes to the assemblies that place it, and a fresh "Untitled"
// design with the start page takes the place of the last tab.
void close_now(AppState& state, std::size_t index);

// ---- writes a platform performs itself ----

// Hands a write to the platform (`Ask::WriteBack`); a path already in flight only marks its write again.
void write_back(AppState& state, Writing writing, std::optional<std::uint64_t> expected);
std::optional<Writing> take_writing(AppState& state, const Path& path);
// The platform wrote the path.
void written(AppState& state, const Path& path);
// The platform did not write the path.
void not_written(AppState& state, const Path& path, const std::optional<std::string>& reason);

// ---- moving, renaming and handing over ----

// Moves the design's file to the new path (a design without a file is written there) and keeps the record,
// registry, cache folder, recent list and assemblies in step; `sentence` is the notice on success.
bool relocate(AppState& state, DocId doc, const Path& path, std::string_view sentence);
// Hands the design to the platform's download queue and records it as saved in the downloads space.
bool hand_over(AppState& state, DocId doc, std::string_view name, std::optional<std::string> sentence);
// The tab-title field was committed: rename (mode 0), name and hand over (mode 1), retitle (mode 2).
void commit_field(AppState& state, std::string_view text);
// Applies a sheet's typed name to the document; the assemblies' sentence, none when nothing changed.
std::optional<std::string> name_from_field(AppState& state, DocId doc, const std::optional<std::string>& typed);
// Retitles the document's tab and renames its registry entry; the assemblies' sentence, or "".
std::string name_without_file(AppState& state, DocId doc, std::string_view name);
// The assemblies that place the design follow its new file; the sentence that says so, or "".
std::string follow_design(AppState& state, engine::files::DesignKey key, const Path& path);

// ---- files changed behind the program's back ----

struct DiskFine {
  friend bool operator==(const DiskFine&, const DiskFine&) = default;
};
struct DiskGone {
  std::string sentence;
  friend bool operator==(const DiskGone&, const DiskGone&) = default;
};
struct DiskChanged {
  Sheet sheet;
  friend bool operator==(const DiskChanged&, const DiskChanged&) = default;
};
using DiskSays = std::variant<DiskFine, DiskGone, DiskChanged>;

// The file compared with the hash of the bytes last read or written for the document.
DiskSays disk_says(const AppState& state, DocId doc, const Path& path);
Sheet changed_sheet(const AppState& state, DocId doc, const Path& path);
// "“<name>” is no longer in <place> · choose where to save it".
std::string gone_why(const AppState& state, const Path& path);
// Queues the save panel for a file that went away, in its folder.
void save_gone(AppState& state, DocId doc, const Path& path, std::string sentence);
void changed_behind(AppState& state, const Path& path);
void gone_behind(AppState& state, const Path& path);
// "in <place>", or the bare place of a handed-over file.
std::string in_place(const AppState& state, const Path& path);
// Where the front document lives; with " · Edited" for the toolbar.
std::string lives(const AppState& state);
std::string design_place(const AppState& state);
// The tooltip of a document's tab.
std::string design_tip(const AppState& state, DocId doc);
std::string asm_lives(const AppState& state, DocId doc);
std::optional<std::string> asm_web_place(const AppState& state, DocId doc);
std::optional<engine::files::Origin> asm_origin(const AppState& state, DocId doc);

// The view direction of an azimuth and an elevation in degrees.
std::array<double, 3> view_direction(double azimuth, double elevation);
// A visibility test of one body from view directions over the design's display scene.
class SeenFrom {
 public:
  SeenFrom(const ombric_core::scene::Scene& scene, std::vector<BodyKey> bodies, BodyKey target,
           std::array<double, 3> centre, std::vector<std::array<double, 3>> samples, double distance);
  // (the centre is seen, sample points seen) looking from azimuth `a` and elevation `e` in degrees.
  std::pair<bool, std::size_t> operator()(double a, double e) const;

 private:
  bool seen(const std::array<double, 3>& point, const std::array<double, 3>& d) const;
  const ombric_core::scene::Scene* scene_;
  std::vector<BodyKey> bodies_;
  BodyKey target_;
  std::array<double, 3> centre_;
  std::vector<std::array<double, 3>> samples_;
  double distance_;
};
SeenFrom seen_from(const ombric_core::scene::Scene& scene, std::vector<BodyKey> bodies, BodyKey target,
                   std::array<double, 3> centre, std::vector<std::array<double, 3>> samples, double distance);

// The files' handler of actions: the file actions, Save, closing a tab, Quit and a design tab coming to
// the front; false for any other action and for the file actions a later build carries out.
bool handle(AppState& state, const action::Action& action);

}  // namespace tarnel_fe::state::files

namespace tarnel_fe::state::asm_files {

// True when the file holds exactly the bytes written (or nothing is to be checked); else the "Couldn't
// confirm" notice.
bool confirmed(AppState& state, const std::optional<std::pair<engine::files::Path, cadkernel::vfs::Bytes>>& written);
void unconfirmed(AppState& state, const engine::files::Path& path, std::string_view reason);

}  // namespace tarnel_fe::state::asm_files
