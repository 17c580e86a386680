// The program's own folders and record files, and the small path functions every file action shares: file
// identity, names shown for files, place labels, the virtual roots and design keys. Every file access goes
// through the file-system backend in force, except `real_path`.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/vfs.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::files {

using Path = std::string;

// Reference pictures by name, their bytes shared (the same type as the core's picture map).
using PictureBytes = std::shared_ptr<const std::vector<std::uint8_t>>;
using PictureMap = std::map<std::string, PictureBytes, std::less<>>;

// ---- paths compared component by component ----

// True when both name the same components: /a/b, /a//b/ and /a/./b are one path.
bool same_path(std::string_view a, std::string_view b);
// True when `path` is `folder` or lies below it.
bool lies_under(std::string_view path, std::string_view folder);

// ---- identity and the file system ----

// The canonical absolute path from the operating system; else this thread's recorded alias; else the path.
Path real_path(const Path& path);
// Records in this thread's alias table that the path stands for the real path (replacing an earlier pair).
void same_file(const Path& path, const Path& real);
std::optional<cadkernel::vfs::SysTime> modified(const Path& path);
// A folder, or a file of at least one byte.
bool taken(const Path& path);
// Moves a design file: a rename, else a copy forced to disk and the source removed. Nothing, or a sentence.
std::optional<std::string> move_file(const Path& from, const Path& to);

// ---- names ----

// The last component when it is a name (invalid UTF-8 as U+FFFD), else "".
std::string name_of(std::string_view path);
// The file name without its last extension; ".hidden" and names without a dot stay whole.
std::string title_of(std::string_view path);
// "/", ":" and "\" become "-"; control characters are dropped.
std::string file_safe(std::string_view text);
// The file name a typed name gives: safe, trimmed, without one ".part" or ".PART".
std::string design_name(std::string_view typed);
// The path for display, with "~" for the home folder.
std::string shown(std::string_view path);
// The short label of where a file lives, such as "Documents › … › Gears".
std::string place(const std::optional<Path>& home, std::string_view path);
// The key of a path under "/handed": its first component after the root.
std::optional<std::string> handed_key(std::string_view path);
// The mount of a path under "/mounted": the first component's text and "/mounted/<first>/<second>".
std::optional<std::pair<std::string, Path>> mounted_root(std::string_view path);
// "Couldn't open <file> · <why>" for a design that cannot be opened.
std::string open_failed(std::string_view message);

// One design in the registry and the recovery records.
struct DesignKey {
  std::uint64_t value = 0;
  friend bool operator==(const DesignKey&, const DesignKey&) = default;
  friend auto operator<=>(const DesignKey&, const DesignKey&) = default;

  // A new key from the process-wide counter, the process id and the wall clock's seconds.
  static DesignKey mint();
  // The key of counter n in process p at s seconds since 1970.
  static DesignKey of(std::uint64_t n, std::uint64_t pid, std::uint64_t secs);
  // 16 lower-case hexadecimal digits.
  std::string text() const;
};

// ---- the two folders ----

// `TNFE_APP_DIR`, else `TNFE_DOCUMENTS`/.app, else nothing (empty texts count as unset).
std::optional<Path> override_app_dir();
// `override_app_dir`, else the per-user data folder: `XDG_DATA_HOME`/OMBRIC, else ~/.local/share/OMBRIC.
std::optional<Path> app_dir();
// `TNFE_DOCUMENTS`, else ~/Documents/OMBRIC.
std::optional<Path> documents_dir();
// The home folder: `HOME` when it is an absolute path; an empty or relative HOME counts as unset.
std::optional<Path> home_dir();

// ---- records ----

// Where an open document came from.
struct Untitled {
  friend bool operator==(const Untitled&, const Untitled&) = default;
};
struct Example {
  std::string name;
};
struct FromFile {
  Path path;
};
struct FromKept {
  Path path;
};
struct FromPack {
  Path path;
};
struct Origin {
  std::variant<Untitled, Example, FromFile, FromKept, FromPack> from;
  // "untitled", "example", "file", "kept" or "pack".
  std::string_view word() const;
  // Paths compare component by component.
  friend bool operator==(const Origin& a, const Origin& b);
};

// One tab of a saved session: a design file, or a crash-recovery entry.
struct Tab {
  enum class Kind : std::uint8_t { File, Recovery };
  Kind kind = Kind::File;
  std::string payload;  // the path, or the recovery identifier
  friend bool operator==(const Tab&, const Tab&) = default;
};

// The kept-designs record: name to the path the user saved it to, or nothing when removed from the list.
struct Kept {
  std::map<std::string, std::optional<Path>> designs;
  bool shown = false;
  friend bool operator==(const Kept&, const Kept&) = default;
};

std::optional<std::string> read_prefs(const Path& folder);
// At most 8 paths, most recent first; missing files are passed over.
std::vector<Path> recent(const Path& folder);
std::optional<std::string> write_recent(const Path& folder, const std::vector<Path>& paths);
// Puts the path first in the recent list; the new list, or the write's sentence.
std::expected<std::vector<Path>, std::string> remember(const Path& folder, const Path& path);
struct Session {
  std::vector<Tab> tabs;
  std::uint64_t active = 0;  // as read; the caller bounds it
  friend bool operator==(const Session&, const Session&) = default;
};
std::optional<Session> read_session(const Path& folder);
std::optional<std::string> write_session(const Path& folder, const std::vector<Tab>& tabs, std::uint64_t active);
Kept read_kept(const Path& folder);
std::optional<std::string> write_kept(const Path& folder, const Kept& kept);
// The ".part" files directly in the folder, sorted by path.
std::vector<Path> kept_designs(const Path& folder);

// The older layout: a ".ombric" folder inside the documents folder.
std::vector<Path> legacy_recent(const Path& documents);
std::vector<Path> legacy_session(const Path& documents);
// The "view" record of one design; nothing unless `name` is one plain name.
std::optional<std::string> legacy_view(const Path& documents, std::string_view name);

// ---- per-design cache folders, inside the application folder's "Files" ----

// "Files"/<16 hex digits of the FNV-1a hash of the design's real path>; touches nothing.
Path cache_of(const Path& folder, const Path& design);
// Makes the cache folder, writes its "path" and puts it first in the index of the 200 newest, deleting
// the folders that fall off; the cache folder, or a sentence.
std::expected<Path, std::string> touch(const Path& folder, const Path& design);
// Copies the records of the old path's cache folder to the new path's.
std::optional<std::string> move_cache(const Path& folder, const Path& old_design, const Path& new_design);
std::optional<std::string> write_view(const Path& folder, const Path& design, std::string_view text);
std::optional<std::string> read_view(const Path& folder, const Path& design);
// The "healthy", "repaired" and "hash" records; without a healthy part the old "healthy" record stays.
std::optional<std::string> write_health(const Path& folder, const Path& design, const design::Health& health,
                                        std::uint64_t key);
// The stored health, its part parsed and rebuilt, when its "hash" is `key`; else nothing.
std::optional<design::Health> read_health(const Path& folder, const Path& design, std::uint64_t key);

// One file exported from a design: its extension, its path and the design's content key then.
struct Made {
  std::string kind;
  Path path;
  std::uint64_t stamp = 0;
  friend bool operator==(const Made&, const Made&) = default;
};
// Writes an exported file and records it for the design (one file a kind, the newest last); without a
// folder or a design (an untitled one) only the file is written.
// With `fresh` the file must be new: an existing one is never written over, even by a racing writer.
std::optional<std::string> write_output(const std::optional<Path>& folder, const std::optional<Path>& design,
                                        const Path& output, const cadkernel::vfs::Bytes& bytes, std::uint64_t stamp,
                                        bool fresh = false);
std::vector<Made> made(const Path& folder, const Path& design);

// ---- hole choices ----

// (choice name, option index) in the order the hole command keeps them.
using HoleChoices = std::vector<std::pair<std::string, std::uint64_t>>;
using HoleMap = std::map<std::uint64_t, HoleChoices>;
// The record value: "name=value" tokens, the last pair of each name, or "defaults".
std::string hole_value(const HoleChoices& choices);
// The choices of a "holes" file's text: feature id, then tab-separated tokens, a line each.
HoleMap holes_of(std::string_view text);
// The choices kept in the part's "hole.<id>" application records.
HoleMap holes_in(const ombric_part::part::Part& part);
// The part with a "hole.<id>" record for each feature of the map it still has; a record already there
// is kept as it is.
ombric_part::part::Part with_holes(ombric_part::part::Part part, const HoleMap& holes);
// The "holes" record of the design's cache folder.
HoleMap read_holes(const Path& folder, const Path& design);
// The older layout's "holes" file of a design; nothing unless `key` is one plain name.
HoleMap legacy_holes(const Path& documents, std::string_view key);

// Writes the file atomically, creating its folder; nothing, or "<file name>: <why>".
std::optional<std::string> write_bytes(const Path& path, const cadkernel::vfs::Bytes& bytes);
// Writes a new file whole into a folder that exists, failing when the name is taken; nothing, or
// "<file name>: <why>".
std::optional<std::string> write_fresh(const Path& path, const cadkernel::vfs::Bytes& bytes);
// Nothing when the file holds exactly these bytes; else a sentence.
std::optional<std::string> reads_back(const Path& path, const cadkernel::vfs::Bytes& bytes);

}  // namespace tarnel_fe::engine::files
