// The window's file state: one record per open document (`Saved`) and the state that holds them (`Files`)
// with the file actions, panels and sheet it queues (their vocabularies in `files/`); the panel bookkeeping
// and small lookups; and the keeping pass that keeps recovery copies, the session, views and health records
// current.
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
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/platform.hpp"
#include "tarnel_fe/state/files/act.hpp"

namespace tarnel_fe::state::asm_files {
// The pending assembly save: the assembly tab whose save waits on a panel or sheet, its confirmed rows,
// and the folder already chosen for it (set when the sheet came back with names changed there).
struct AsmSaving {
  std::optional<document::DocId> assembly{};
  std::vector<files::SheetRow> rows{};
  std::optional<engine::files::Path> folder{};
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

// What a save moved: nothing (a save in place, or not the document's own save), a document that had no
// file, or the file it had.
struct Move {
  enum class Kind : std::uint8_t { None = 0, FromNoFile = 1, FromPath = 2 };
  Kind kind = Kind::None;
  Path from{};
  static Move none() { return {}; }
  static Move of(const std::optional<Path>& old) {
    return old ? Move{Kind::FromPath, *old} : Move{Kind::FromNoFile, {}};
  }
  friend bool operator==(const Move&, const Move&) = default;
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
  Move moved{};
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
  // Hands a file to the download queue. Empty: no queue.
  std::function<platform::Queued(const std::string& name, const std::string& text)> save_file{};
};

// What committing the tab-title field does: rename the document and its file; name it and hand it over (Save
// As on a platform that does not write files itself); retitle a new assembly.
enum class TitleMode : std::uint8_t { Rename = 0, SaveAs = 1, Retitle = 2 };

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
  // Assemblies and designs asked to be opened while their mounted folder was away, oldest first; and the
  // mounted folders said to be back since the last frame.
  std::vector<Path> mount_waiting{};
  std::vector<Path> remounted{};
  std::optional<Path> app_dir{};
  std::optional<Path> documents_dir{};
  std::optional<Path> home_dir{};
  // The tab-title field's text when it opened, while it is open; the widget's open flag; what a commit
  // does.
  std::optional<std::string> title_field{};
  bool title_open = false;
  TitleMode title_mode = TitleMode::Rename;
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
