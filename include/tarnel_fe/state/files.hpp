// The window's file state and its vocabulary: the file actions that menus, panels, notices and sheets
// produce (`FileAction`), the native panels they queue (`Ask`), the answers of sheet buttons (`Choice`), the
// one modal sheet (`Sheet`, `SheetRow`), one record per open document (`Saved`) and the state that holds
// them (`Files`); the panel bookkeeping and small lookups; and the keeping pass that keeps recovery copies,
// the session, views and health records current.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace ombric_part::part {
struct Part;
}  // namespace ombric_part::part

namespace tarnel_fe::state {
class AppState;
struct Seams;
}  // namespace tarnel_fe::state

namespace tarnel_fe::state::files {

using document::DocId;
using engine::files::Path;
using ombric_part::feature::BodyKey;

// Export formats: 0 STL, 1 3MF, 2 STEP, 3 OBJ.
using Format = std::uint8_t;
// What a sketch is exchanged as.
enum class SketchFile : std::uint8_t { Dxf = 0, Svg = 1, Picture = 2 };

// ---- sheet answers ----

namespace choice {
struct Cancel {
  friend bool operator==(const Cancel&, const Cancel&) = default;
};
struct Save {
  DocId doc;
  friend bool operator==(const Save&, const Save&) = default;
};
struct DontSave {
  DocId doc;
  friend bool operator==(const DontSave&, const DontSave&) = default;
};
struct SaveAll {
  friend bool operator==(const SaveAll&, const SaveAll&) = default;
};
struct DontSaveAll {
  friend bool operator==(const DontSaveAll&, const DontSaveAll&) = default;
};
struct SaveInPlace {
  DocId doc;
  friend bool operator==(const SaveInPlace&, const SaveInPlace&) = default;
};
struct SaveAsFor {
  DocId doc;
  friend bool operator==(const SaveAsFor&, const SaveAsFor&) = default;
};
struct Revert {
  DocId doc;
  friend bool operator==(const Revert&, const Revert&) = default;
};
struct RemoveKept {
  Path path;
  friend bool operator==(const RemoveKept& a, const RemoveKept& b) {
    return engine::files::same_path(a.path, b.path);
  }
};
struct ToggleRow {
  std::size_t row = 0;
  friend bool operator==(const ToggleRow&, const ToggleRow&) = default;
};
struct ChangeRow {
  std::size_t row = 0;
  friend bool operator==(const ChangeRow&, const ChangeRow&) = default;
};
struct SaveAsmAll {
  DocId doc;
  friend bool operator==(const SaveAsmAll&, const SaveAsmAll&) = default;
};
struct SaveAsmRows {
  DocId doc;
  friend bool operator==(const SaveAsmRows&, const SaveAsmRows&) = default;
};
struct AskPack {
  DocId doc;
  friend bool operator==(const AskPack&, const AskPack&) = default;
};
struct Note {
  std::string text;
  friend bool operator==(const Note&, const Note&) = default;
};
struct GrantFolder {
  Path path;
  friend bool operator==(const GrantFolder& a, const GrantFolder& b) {
    return engine::files::same_path(a.path, b.path);
  }
};
struct RelinkOther {
  std::string name;
  Path path;
  DocId assembly;
  friend bool operator==(const RelinkOther& a, const RelinkOther& b) {
    return a.name == b.name && engine::files::same_path(a.path, b.path) && a.assembly == b.assembly;
  }
};
struct KeepAndClose {
  DocId doc;
  friend bool operator==(const KeepAndClose&, const KeepAndClose&) = default;
};
struct ExportAnyway {
  Format format = 0;
  std::optional<BodyKey> body;
  friend bool operator==(const ExportAnyway&, const ExportAnyway&) = default;
};
struct MakeOutput {
  std::uint64_t output = 0;
  std::string kind;
  friend bool operator==(const MakeOutput&, const MakeOutput&) = default;
};
struct SaveNamed {
  DocId doc;
  friend bool operator==(const SaveNamed&, const SaveNamed&) = default;
};
struct FinishAndSave {
  DocId doc;
  friend bool operator==(const FinishAndSave&, const FinishAndSave&) = default;
};
struct NameHeld {
  Path path;
  DocId assembly;
  bool close = false;
  friend bool operator==(const NameHeld& a, const NameHeld& b) {
    return engine::files::same_path(a.path, b.path) && a.assembly == b.assembly && a.close == b.close;
  }
};
}  // namespace choice

// The answer of a sheet button or row; compared by variant and payload.
using Choice = std::variant<choice::Cancel, choice::Save, choice::DontSave, choice::SaveAll, choice::DontSaveAll,
                            choice::SaveInPlace, choice::SaveAsFor, choice::Revert, choice::RemoveKept,
                            choice::ToggleRow, choice::ChangeRow, choice::SaveAsmAll, choice::SaveAsmRows,
                            choice::AskPack, choice::Note, choice::GrantFolder, choice::RelinkOther,
                            choice::KeepAndClose, choice::ExportAnyway, choice::MakeOutput, choice::SaveNamed,
                            choice::FinishAndSave, choice::NameHeld>;

// ---- native panel requests ----

namespace ask {
struct Open {
  std::optional<Path> start;
  friend bool operator==(const Open&, const Open&) = default;
};
struct SaveAs {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveAs&, const SaveAs&) = default;
};
struct SaveGone {
  std::string name;
  Path start;
  std::string message;
  friend bool operator==(const SaveGone&, const SaveGone&) = default;
};
struct SaveCopy {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveCopy&, const SaveCopy&) = default;
};
struct Reveal {
  Path path;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
struct SaveAsm {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveAsm&, const SaveAsm&) = default;
};
struct SaveFolder {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveFolder&, const SaveFolder&) = default;
};
struct Locate {
  DocId doc;
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const Locate&, const Locate&) = default;
};
struct SaveRow {
  std::size_t row = 0;
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveRow&, const SaveRow&) = default;
};
struct SaveAsmCopy {
  std::string name;
  std::optional<Path> start;
  friend bool operator==(const SaveAsmCopy&, const SaveAsmCopy&) = default;
};
struct SavePack {
  std::string name;
  std::optional<Path> start;
  std::string text;
  friend bool operator==(const SavePack&, const SavePack&) = default;
};
struct Import {
  friend bool operator==(const Import&, const Import&) = default;
};
struct InsertFile {
  friend bool operator==(const InsertFile&, const InsertFile&) = default;
};
struct Export {
  std::string name;
  Format format = 0;
  std::optional<Path> start;
  friend bool operator==(const Export&, const Export&) = default;
};
struct ExportPart {
  std::string name;
  Format format = 0;
  std::optional<Path> start;
  BodyKey body;
  friend bool operator==(const ExportPart&, const ExportPart&) = default;
};
struct SketchIn {
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchIn&, const SketchIn&) = default;
};
struct SketchOut {
  std::string name;
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchOut&, const SketchOut&) = default;
};
struct Reopen {
  Path path;
  friend bool operator==(const Reopen&, const Reopen&) = default;
};
struct InsertAgain {
  Path path;
  friend bool operator==(const InsertAgain&, const InsertAgain&) = default;
};
struct Remount {
  Path path;
  bool flag = false;
  friend bool operator==(const Remount&, const Remount&) = default;
};
struct WriteBack {
  Path path;
  std::vector<std::uint8_t> bytes;
  std::optional<std::uint64_t> disk;
  friend bool operator==(const WriteBack&, const WriteBack&) = default;
};
struct GrantFolder {
  Path path;
  std::string what;
  friend bool operator==(const GrantFolder&, const GrantFolder&) = default;
};
struct WriteFolder {
  std::string name;
  bool flag = false;
  friend bool operator==(const WriteFolder&, const WriteFolder&) = default;
};
struct ReadHeld {
  DocId doc;
  std::optional<std::string> reason;
  std::vector<Path> paths;
  bool flag = false;
  friend bool operator==(const ReadHeld&, const ReadHeld&) = default;
};
struct ForgetPicker {
  friend bool operator==(const ForgetPicker&, const ForgetPicker&) = default;
};
struct Download {
  std::string name;
  friend bool operator==(const Download&, const Download&) = default;
};
}  // namespace ask

// A request for a native panel, shown by the platform once per frame. Asks from `Reopen` on belong to
// platforms whose files go through a browser; the desktop leaves them unanswered.
using Ask = std::variant<ask::Open, ask::SaveAs, ask::SaveGone, ask::SaveCopy, ask::Reveal, ask::SaveAsm,
                         ask::SaveFolder, ask::Locate, ask::SaveRow, ask::SaveAsmCopy, ask::SavePack, ask::Import,
                         ask::InsertFile, ask::Export, ask::ExportPart, ask::SketchIn, ask::SketchOut, ask::Reopen,
                         ask::InsertAgain, ask::Remount, ask::WriteBack, ask::GrantFolder, ask::WriteFolder,
                         ask::ReadHeld, ask::ForgetPicker, ask::Download>;

// ---- file actions ----

namespace act {
#define TNFE_FILE_ACTION_EMPTY(Name)                              \
  struct Name {                                                   \
    friend bool operator==(const Name&, const Name&) = default;   \
  }
TNFE_FILE_ACTION_EMPTY(Open);
struct OpenFile {
  Path path;
  friend bool operator==(const OpenFile&, const OpenFile&) = default;
};
TNFE_FILE_ACTION_EMPTY(SaveAs);
struct SaveAsTo {
  Path path;
  friend bool operator==(const SaveAsTo&, const SaveAsTo&) = default;
};
TNFE_FILE_ACTION_EMPTY(Rename);
struct CommitName {
  std::string text;
  friend bool operator==(const CommitName&, const CommitName&) = default;
};
TNFE_FILE_ACTION_EMPTY(CancelName);
struct Reveal {
  Path path;
  friend bool operator==(const Reveal&, const Reveal&) = default;
};
TNFE_FILE_ACTION_EMPTY(Import);
struct ImportFile {
  Path path;
  friend bool operator==(const ImportFile&, const ImportFile&) = default;
};
struct Export {
  Format format = 0;
  friend bool operator==(const Export&, const Export&) = default;
};
struct ExportTo {
  Path path;
  Format format = 0;
  friend bool operator==(const ExportTo&, const ExportTo&) = default;
};
struct ExportPart {
  Format format = 0;
  BodyKey body;
  friend bool operator==(const ExportPart&, const ExportPart&) = default;
};
struct ExportPartTo {
  Path path;
  BodyKey body;
  Format format = 0;
  friend bool operator==(const ExportPartTo&, const ExportPartTo&) = default;
};
TNFE_FILE_ACTION_EMPTY(SaveCopy);
struct SaveCopyTo {
  Path path;
  friend bool operator==(const SaveCopyTo&, const SaveCopyTo&) = default;
};
TNFE_FILE_ACTION_EMPTY(Revert);
struct SheetChoice {
  Choice choice;
  friend bool operator==(const SheetChoice&, const SheetChoice&) = default;
};
TNFE_FILE_ACTION_EMPTY(PanelClosed);
TNFE_FILE_ACTION_EMPTY(ClearRecent);
struct SketchIn {
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchIn&, const SketchIn&) = default;
};
struct SketchInFrom {
  Path path;
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchInFrom&, const SketchInFrom&) = default;
};
struct SketchOut {
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchOut&, const SketchOut&) = default;
};
struct SketchOutTo {
  Path path;
  SketchFile kind = SketchFile::Dxf;
  friend bool operator==(const SketchOutTo&, const SketchOutTo&) = default;
};
struct Locate {
  std::string name;
  DocId doc;
  friend bool operator==(const Locate&, const Locate&) = default;
};
struct Relink {
  std::string name;
  Path path;
  DocId doc;
  friend bool operator==(const Relink&, const Relink&) = default;
};
struct SkipMissing {
  std::string name;
  DocId doc;
  friend bool operator==(const SkipMissing&, const SkipMissing&) = default;
};
TNFE_FILE_ACTION_EMPTY(SavePack);
struct SavePackTo {
  Path path;
  friend bool operator==(const SavePackTo&, const SavePackTo&) = default;
};
struct SaveInFolder {
  Path folder;
  friend bool operator==(const SaveInFolder&, const SaveInFolder&) = default;
};
struct RowGoesTo {
  Path path;
  std::size_t row = 0;
  friend bool operator==(const RowGoesTo&, const RowGoesTo&) = default;
};
struct NotWritten {
  Path path;
  std::optional<std::string> reason;
  friend bool operator==(const NotWritten&, const NotWritten&) = default;
};
struct Written {
  Path path;
  friend bool operator==(const Written&, const Written&) = default;
};
struct ChangedBehind {
  Path path;
  friend bool operator==(const ChangedBehind&, const ChangedBehind&) = default;
};
struct GoneBehind {
  Path path;
  friend bool operator==(const GoneBehind&, const GoneBehind&) = default;
};
struct OpenPicked {
  Path path;
  friend bool operator==(const OpenPicked&, const OpenPicked&) = default;
};
TNFE_FILE_ACTION_EMPTY(NewFromExample);
struct OpenKept {
  Path path;
  friend bool operator==(const OpenKept&, const OpenKept&) = default;
};
TNFE_FILE_ACTION_EMPTY(OpenAllKept);
struct AskRemoveKept {
  Path path;
  friend bool operator==(const AskRemoveKept&, const AskRemoveKept&) = default;
};
struct AskFolder {
  Path path;
  std::string name;
  friend bool operator==(const AskFolder&, const AskFolder&) = default;
};
struct Arrived {
  std::vector<std::pair<Path, std::vector<std::uint8_t>>> files;
  friend bool operator==(const Arrived&, const Arrived&) = default;
};
struct Remounted {
  Path path;
  friend bool operator==(const Remounted&, const Remounted&) = default;
};
struct FolderLocked {
  Path path;
  friend bool operator==(const FolderLocked&, const FolderLocked&) = default;
};
struct Remount {
  Path path;
  friend bool operator==(const Remount&, const Remount&) = default;
};
struct FolderWritten {
  Path path;
  friend bool operator==(const FolderWritten&, const FolderWritten&) = default;
};
struct FolderNotWritten {
  Path path;
  std::string reason;
  friend bool operator==(const FolderNotWritten&, const FolderNotWritten&) = default;
};
struct HeldRead {
  DocId doc;
  std::vector<Path> designs;
  friend bool operator==(const HeldRead&, const HeldRead&) = default;
};
struct PickerFailed {
  Ask ask;
  DocId doc;
  // 0 another picker is open, 1 not right after a click or key, 2 it didn't show, 3 it didn't open.
  std::uint8_t reason = 0;
  friend bool operator==(const PickerFailed&, const PickerFailed&) = default;
};
struct PickerWaiting {
  Ask ask;
  DocId doc;
  friend bool operator==(const PickerWaiting&, const PickerWaiting&) = default;
};
struct SavePicked {
  Path path;
  Ask ask;
  DocId doc;
  bool flag = false;
  friend bool operator==(const SavePicked&, const SavePicked&) = default;
};
TNFE_FILE_ACTION_EMPTY(StopWaiting);
#undef TNFE_FILE_ACTION_EMPTY
}  // namespace act

// One file action; its index is the action's number.
using FileAction =
    std::variant<act::Open, act::OpenFile, act::SaveAs, act::SaveAsTo, act::Rename, act::CommitName, act::CancelName,
                 act::Reveal, act::Import, act::ImportFile, act::Export, act::ExportTo, act::ExportPart,
                 act::ExportPartTo, act::SaveCopy, act::SaveCopyTo, act::Revert, act::SheetChoice, act::PanelClosed,
                 act::ClearRecent, act::SketchIn, act::SketchInFrom, act::SketchOut, act::SketchOutTo, act::Locate,
                 act::Relink, act::SkipMissing, act::SavePack, act::SavePackTo, act::SaveInFolder, act::RowGoesTo,
                 act::NotWritten, act::Written, act::ChangedBehind, act::GoneBehind, act::OpenPicked,
                 act::NewFromExample, act::OpenKept, act::OpenAllKept, act::AskRemoveKept, act::AskFolder,
                 act::Arrived, act::Remounted, act::FolderLocked, act::Remount, act::FolderWritten,
                 act::FolderNotWritten, act::HeldRead, act::PickerFailed, act::PickerWaiting, act::SavePicked,
                 act::StopWaiting>;

// The actions the shell itself builds, by their plain names.
using act::Import;
using act::Open;
using act::Reveal;
using act::SaveAs;
using act::SaveCopy;
using act::SheetChoice;

// ---- the modal sheet ----

// One document in a sheet.
struct SheetRow {
  // Its file name, first.
  std::string title{};
  // "New", "Example copy", "Edited", "Saved".
  std::string state{};
  std::string place{};
  // When the row's destination can change: the design's path as the assembly names it, and where the
  // row's design will be written.
  std::optional<std::pair<std::string, Path>> change{};
  // Why the row cannot be unchecked.
  std::optional<std::string> locked{};
  DocId doc{};
  bool checked = false;
  friend bool operator==(const SheetRow&, const SheetRow&) = default;
};

// A modal question; at most one is shown.
struct Sheet {
  std::string title{};
  std::string text{};
  std::vector<SheetRow> rows{};
  // In display order; ⏎ answers the last.
  std::vector<std::pair<std::string, Choice>> buttons{};
  // A button set apart, such as "Don't Save" (⌘⌫).
  std::optional<std::pair<std::string, Choice>> extra{};
  // The design's name field and its text, when the sheet shows one.
  std::optional<std::string> name_field{};
  friend bool operator==(const Sheet&, const Sheet&) = default;
};

}  // namespace tarnel_fe::state::files

namespace tarnel_fe::state::asm_files {
// The assembly save in progress: a word, its rows and an optional name.
struct AsmSaving {
  std::uint8_t word = 0;
  std::vector<files::SheetRow> rows{};
  std::optional<std::string> name{};
};
}  // namespace tarnel_fe::state::asm_files

namespace tarnel_fe::state::files {

// A document's version: its part's (or assembly engine's) revision, whether a sketch is drawn in its tab
// and that sketch's change stamp.
struct Mark {
  std::uint64_t revision = 0;
  bool drawing = false;
  std::uint64_t stamp = 0;
  // The stamps count only while a sketch is drawn.
  friend bool operator==(const Mark& a, const Mark& b) {
    return a.revision == b.revision && a.drawing == b.drawing && (!a.drawing || a.stamp == b.stamp);
  }
};

// One open document's file record.
struct Saved {
  // The file the document is saved in; none while it has no file.
  std::optional<Path> path{};
  // Its crash-recovery entry.
  std::optional<std::string> recovery{};
  // Changes not saved.
  bool edited = false;
  // Where it came from.
  engine::files::Origin origin{engine::files::Untitled{}};
  // The place label it carries, such as "opened 10:15".
  std::optional<std::string> place{};
  // Its traced pictures, and those already written into the current recovery entry.
  engine::files::PictureMap pictures{};
  std::set<std::string, std::less<>> kept_pictures{};
  // FNV-1a of its text as last saved or opened, and of its file's bytes as last read or written.
  std::uint64_t saved_hash = 0;
  std::optional<std::uint64_t> disk_hash{};
  // The design engine's health revision when its health record was last written.
  std::optional<std::uint64_t> health_mark{};
  // The version `refresh_edited` last saw, and the version in the recovery entry.
  std::optional<Mark> current_mark{};
  std::optional<Mark> kept_mark{};
  // The view record last written and the frame time of that write, and a hash of what that text was made
  // of, so that an unchanged view is told without building its text.
  std::optional<std::pair<std::string, double>> kept_view{};
  std::uint64_t kept_view_key = 0;
  std::vector<engine::files::Made> outputs{};
};

// A write handed to a platform that performs writes itself, not yet answered.
struct Writing {
  // The write saves the document (its record and tab follow the file); false for a copy.
  bool save = false;
  DocId doc{};
  Path path{};
  // The exact bytes: the design text with its pictures.
  std::string text{};
  // The title of the notice shown when the write lands, and its left-out tail.
  std::string said{};
  std::string left{};
  std::optional<std::pair<std::string, FileAction>> button{};
  // What the save moved: 0 nothing, 1 a document that had no file, 2 the file `moved_from`.
  std::uint8_t moved = 0;
  Path moved_from{};
  // The live design hash when the write was made.
  std::uint64_t live = 0;
  engine::files::PictureMap pictures{};
  // Another save of the path was asked while this one was in flight.
  bool again = false;
  // Landing does not continue the close and quit flows.
  bool quiet = false;
};

// What the platform layer offers the file operations. The desktop writes its files itself and has no
// download queue; a platform whose file access goes through a browser sets these.
struct Platform {
  // Files leave through a download queue, and saves go there too.
  bool download_queue = false;
  bool downloads_saves = false;
  // Files are on their way out through the queue now.
  bool leaving = false;
  // Hands a file to the download queue: 0 taken, 1 refused, 2 no queue. Empty: 2.
  std::function<std::uint8_t(const std::string& name, const std::string& text)> save_file{};
};

struct Files {
  asm_files::AsmSaving asm_saving{};
  // Panel requests since the last frame; the frame loop takes them all.
  std::vector<Ask> asks{};
  // Asks not shown because the window runs without panels.
  std::vector<Ask> parked_asks{};
  std::vector<Path> recent{};
  // Writes handed to the platform, at most one per path, oldest first.
  std::vector<Writing> writings{};
  Platform platform{};
  // Documents to close once their save completes.
  std::vector<DocId> waiting{};
  // Documents still to save before the window quits; edited ones unchecked in the quit sheet.
  std::vector<DocId> quit_queue{};
  std::vector<DocId> quit_skipped{};
  // Paths of held designs named from a sheet.
  std::vector<Path> named_paths{};
  std::optional<Path> app_dir{};
  std::optional<Path> documents_dir{};
  std::optional<Path> home_dir{};
  // The tab-title field's text when it opened, while it is open; the widget's open flag; what a commit
  // does: 0 renames the document and its file, 1 names it and hands it over (Save As on a platform that
  // does not write files itself), 2 retitles a new assembly.
  std::optional<std::string> title_field{};
  bool title_open = false;
  std::uint8_t title_mode = 0;
  // The one modal sheet over the window.
  std::optional<Sheet> sheet{};
  engine::files::Kept kept{};
  std::map<DocId, Saved> saved{};
  // Sheets set aside per document while something else is asked first.
  std::map<DocId, Sheet> parked_sheets{};
  // Recovery entries that open documents already stand for.
  std::set<std::string> recovery_in_use{};
  bool quitting = false;
  // The window keeps designs in the documents folder (set at launch; the desktop leaves it off).
  bool keep_designs = false;
  // The error of the last failed recovery write that was reported.
  std::optional<std::string> last_recovery_failure{};
  // The session as last written: its tabs and active index.
  std::optional<std::pair<std::vector<engine::files::Tab>, std::uint64_t>> last_session{};

  // The record of a document, or none.
  const Saved* record(DocId id) const;
  Saved* record(DocId id);
  // True when the document's record shows unsaved changes.
  bool edited(DocId id) const;
};

// The label of the button that shows where a file lives.
std::string_view reveal_label();

// ---- panels and lookups ----

// Abandons every pending file flow: named paths, waiting list, quit queue and skipped list, and the
// assembly save. The sheet stays.
void panel_closed(AppState& state);
// The folder a panel for the document opens in: its path without the last name; none without a record,
// without a path, or for a path that ends in a root. A bare file name gives "".
std::optional<Path> start_of(const AppState& state, DocId doc);
std::optional<Path> file_of(const AppState& state, DocId doc);
// The document when a tab holds it, else the front tab's.
DocId open_or_front(const AppState& state, DocId doc);

// ---- the keeping pass ----

// Recovery entries of edited documents, their views and health records, and the session.
void keep_recovery(AppState& state);
// Brings the document's edited flag and current mark up to date.
void refresh_edited(AppState& state, DocId doc);
// The part design as the user sees it: the engine's part, with the sketch being drawn joined in; none
// when the tab holds no part design.
std::shared_ptr<const ombric_part::part::Part> current(const AppState& state, DocId doc);
// FNV-1a of the design text of `current`.
std::optional<std::uint64_t> live(const AppState& state, DocId doc);
// Writes the document's view record when it changed: at most once a second unless forced.
void keep_view(AppState& state, DocId doc, bool force);
// The view record's text of a tab.
std::string view_text(const AppState& state, std::size_t tab);
// Forgets the entry's lock and deletes the entry.
void drop_recovery(AppState& state, const Path& app, const std::string& id);
// Shows a failed recovery write once per distinct error.
void recovery_failed(AppState& state, const std::string& error);
// A new entry id: process id and seconds since 1970 in hexadecimal, and the entry counter, "-" between.
std::string mint();

// Hands the shell the keeping pass, the view record, entry removal and listing.
void install(Seams& seams);

}  // namespace tarnel_fe::state::files
