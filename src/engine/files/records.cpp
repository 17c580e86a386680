// The application and documents folders, the record files "prefs", "recent", "session" and "kept", the
// older ".ombric" layout, and the one write every file of the program's own goes through.
#include <algorithm>
#include <cstdlib>

#include "base/utf8.hpp"
#include "ombric_core/messages.hpp"
#include "base/decimal.hpp"
#include "paths.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::files {

namespace vfs = cadkernel::vfs;

namespace {

// The limit on what recent(), remember() and legacy_recent() return. write_recent doesn't apply it
// and writes the list as given.
constexpr std::size_t kRecentMax = 8;

// An environment variable that is set and not empty.
std::optional<std::string> env_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

// One byte that isn't UTF-8 would make utf8_file refuse the whole record file, so such a path is
// converted before it is written.
std::string path_field(std::string_view path) { return base::utf8_lossy(path); }

// The extension test of kept designs: exactly "part" after the last dot, a leading dot alone not counting.
bool is_part_file(std::string_view path) { return extension_of(name_of(path)) == "part"; }

// An unreadable folder gives an empty list, and a folder named "x.part" is skipped. The entries
// keep the order the backend gave, so callers sort them.
std::vector<vfs::DirEntry> part_files_in(const Path& folder) {
  auto entries = vfs::backend()->read_dir(folder);
  std::vector<vfs::DirEntry> out;
  if (!entries) return out;
  for (auto& entry : *entries) {
    if (!entry.is_dir && is_part_file(entry.full_path)) out.push_back(std::move(entry));
  }
  return out;
}

// Compares name by name rather than byte by byte. Thus "/a/x" comes before "/a-b/x", although "-"
// sorts before "/" as a character.
bool by_components(const Path& a, const Path& b) {
  const auto ca = components(a), cb = components(b);
  return std::lexicographical_compare(ca.begin(), ca.end(), cb.begin(), cb.end());
}

}  // namespace

// A relative HOME is treated as unset, so paths built on it can't depend on the working directory.
std::optional<Path> home_dir() {
  auto home = env_text("HOME");
  if (!home || !home->starts_with('/')) return std::nullopt;
  return home;
}

// The direct setting wins. With only TNFE_DOCUMENTS set to "/t", the application folder is
// "/t/.app". Neither value has to be absolute.
std::optional<Path> override_app_dir() {
  if (auto dir = env_text("TNFE_APP_DIR")) return dir;
  if (auto documents = env_text("TNFE_DOCUMENTS")) return child(*documents, ".app");
  return std::nullopt;
}

std::optional<Path> app_dir() {
  if (auto dir = override_app_dir()) return dir;
  // A relative XDG_DATA_HOME is passed over and the default below home is used, as the XDG
  // convention asks.
  if (auto data = env_text("XDG_DATA_HOME"); data && data->starts_with('/')) return child(*data, "OMBRIC");
  if (auto home = home_dir()) return child(child(child(*home, ".local"), "share"), "OMBRIC");
  return std::nullopt;
}

// TNFE_DOCUMENTS is used as it stands, without "OMBRIC" added. There is no folder when that
// variable and a usable HOME are both missing.
std::optional<Path> documents_dir() {
  if (auto documents = env_text("TNFE_DOCUMENTS")) return documents;
  if (auto home = home_dir()) return child(child(*home, "Documents"), "OMBRIC");
  return std::nullopt;
}

std::string_view Origin::word() const {
  // The order must match the alternatives of `from`, because the index picks the word. Entry::text
  // writes these words into recovery records and Entry::read looks for them, so a changed word
  // makes older records lose their origin.
  static constexpr std::string_view kWords[] = {"untitled", "example", "file", "kept", "pack"};
  return kWords[from.index()];
}

bool operator==(const Origin& a, const Origin& b) {
  // Different kinds are never equal, even with the same path. This test also guarantees that
  // std::get below finds the type it asks for.
  if (a.from.index() != b.from.index()) return false;
  return std::visit(
      [&](const auto& left) {
        using T = std::decay_t<decltype(left)>;
        const T& right = std::get<T>(b.from);
        if constexpr (std::is_same_v<T, Untitled>) {
          return true;
        } else if constexpr (std::is_same_v<T, Example>) {
          return left.name == right.name;
        } else {
          // File, kept and pack origins compare by components, so "/a//b.part" equals "/a/b.part".
          return same_path(left.path, right.path);
        }
      },
      a.from);
}

// Returns nothing for an unreadable file but empty text for an empty one, a difference record_text
// would hide.
std::optional<std::string> read_prefs(const Path& folder) { return utf8_file(child(folder, "prefs")); }

std::vector<Path> recent(const Path& folder) {
  const std::string text = record_text(child(folder, "recent"));
  std::vector<Path> out;
  for (const auto line : record_lines(text)) {
    // The count is of entries kept so far, so lines of vanished files use up no places.
    if (out.size() == kRecentMax) break;
    const Path path(line);
    // Handed and mounted paths are virtual and stay without a look at the disk. Other paths need
    // metadata. The record file itself is not changed here.
    if (handed_key(path) || mounted_root(path) || vfs::backend()->metadata(path)) out.push_back(path);
  }
  return out;
}

std::optional<std::string> write_recent(const Path& folder, const std::vector<Path>& paths) {
  std::string text;
  for (const Path& path : paths) text += path_field(path) + "\n";
  return write_bytes(child(folder, "recent"), bytes_of(record_file(std::move(text))));
}

// Puts `path` first and returns the list as written. Vanished files were dropped by recent(), so
// this write removes them from the record for good.
std::expected<std::vector<Path>, std::string> remember(const Path& folder, const Path& path) {
  std::vector<Path> list = recent(folder);
  // Without this a reopened file would be listed twice. Removing it first also leaves the other
  // entries in their places.
  std::erase_if(list, [&](const Path& p) { return same_path(p, path); });
  list.insert(list.begin(), path);
  // With eight other entries already there, the new one makes nine and the oldest falls off the
  // end.
  if (list.size() > kRecentMax) list.resize(kRecentMax);
  if (auto error = write_recent(folder, list)) return std::unexpected(std::move(*error));
  return list;
}

// Nothing means the file couldn't be read; a readable file without usable lines gives a session
// without tabs. Lines without a tab character or with an unknown word are skipped.
std::optional<Session> read_session(const Path& folder) {
  const auto text = utf8_file(child(folder, "session"));
  if (!text) return std::nullopt;
  Session session;
  bool active_found = false;
  for (const auto line : record_lines(*text)) {
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    const std::string_view word = line.substr(0, tab), rest = line.substr(tab + 1);
    if (word == "file") {
      session.tabs.push_back({Tab::Kind::File, std::string(rest)});
    } else if (word == "recovery") {
      session.tabs.push_back({Tab::Kind::Recovery, std::string(rest)});
    } else if (word == "active" && !active_found) {
      if (const auto value = base::parse_whole<std::uint64_t>(rest)) {
        session.active = *value;
        active_found = true;
      }
    }
  }
  return session;
}

// The tabs go out in their order, one line each, because `active` counts on it; the "active" line
// follows last. One file tab gives "file", a tab and the path, then "active", a tab and 0.
std::optional<std::string> write_session(const Path& folder, const std::vector<Tab>& tabs, std::uint64_t active) {
  std::string text;
  for (const Tab& tab : tabs) {
    text += tab.kind == Tab::Kind::File ? "file\t" + path_field(tab.payload) : "recovery\t" + tab.payload;
    text += '\n';
  }
  text += "active\t" + std::to_string(active) + "\n";
  return write_bytes(child(folder, "session"), bytes_of(record_file(std::move(text))));
}

Kept read_kept(const Path& folder) {
  const std::string text = record_text(child(folder, "kept"));
  Kept kept;
  for (const auto line : record_lines(text)) {
    // cut_at returns at least one piece, even for an empty line, so fields[0] exists.
    const auto fields = cut_at(line, '\t');
    if (fields[0] == "shown") {
      kept.shown = true;
    } else if (fields[0] == "saved" && fields.size() >= 3) {
      // A later line for the same name replaces the earlier one, whether it says saved or removed.
      // Fields past the third are ignored.
      kept.designs.insert_or_assign(std::string(fields[1]), Path(fields[2]));
    } else if (fields[0] == "removed" && fields.size() >= 2) {
      // A removed design stays in the map without a path, so it differs from a name that was never
      // kept.
      kept.designs.insert_or_assign(std::string(fields[1]), std::nullopt);
    }
  }
  return kept;
}

// Writes the lines read_kept understands: "shown" only when set, then one line per design.
std::optional<std::string> write_kept(const Path& folder, const Kept& kept) {
  std::string text = kept.shown ? "shown\n" : "";
  for (const auto& [name, path] : kept.designs) {
    text += path ? "saved\t" + name + "\t" + path_field(*path) + "\n" : "removed\t" + name + "\n";
  }
  return write_bytes(child(folder, "kept"), bytes_of(record_file(std::move(text))));
}

std::vector<Path> kept_designs(const Path& folder) {
  std::vector<Path> out;
  for (auto& entry : part_files_in(folder)) out.push_back(std::move(entry.full_path));
  // The folder listing has no promised order; sorting makes the result the same from call to call.
  std::sort(out.begin(), out.end(), by_components);
  return out;
}

// The recorded list of the older layout comes first. The part files in the documents folder that
// it lacks follow, newest first, until there are eight.
std::vector<Path> legacy_recent(const Path& documents) {
  std::vector<Path> list = recent(child(documents, ".ombric"));
  struct Dated {
    Path path;
    std::optional<vfs::SysTime> time;
  };
  std::vector<Dated> files;
  for (auto& entry : part_files_in(documents)) {
    auto time = modified(entry.full_path);
    files.push_back({std::move(entry.full_path), time});
  }
  std::stable_sort(files.begin(), files.end(), [](const Dated& a, const Dated& b) {
    // Files without a time go after the dated ones. Two undated files compare as equal, which
    // keeps the ordering consistent and, with a stable sort, their listed order.
    if (!a.time || !b.time) return a.time.has_value() && !b.time.has_value();
    // Seconds decide first and nanoseconds break ties; ">" puts the newest in front.
    return std::pair(a.time->secs, a.time->nanos) > std::pair(b.time->secs, b.time->nanos);
  });
  for (Dated& file : files) {
    if (std::none_of(list.begin(), list.end(), [&](const Path& p) { return same_path(p, file.path); })) {
      list.push_back(std::move(file.path));
    }
  }
  if (list.size() > kRecentMax) list.resize(kRecentMax);
  return list;
}

std::vector<Path> legacy_session(const Path& documents) {
  std::vector<Path> out;
  if (auto session = read_session(child(documents, ".ombric"))) {
    for (Tab& tab : session->tabs) {
      // Recovery tabs and the active number are dropped; the caller gets plain paths.
      if (tab.kind == Tab::Kind::File) out.push_back(std::move(tab.payload));
    }
  }
  return out;
}

std::optional<std::string> legacy_view(const Path& documents, std::string_view name) {
  // A name with a slash, or "..", would lead out of the ".ombric" folder.
  if (!plain_name(name)) return std::nullopt;
  return utf8_file(child(child(child(documents, ".ombric"), name), "view"));
}

// Makes missing parent folders, then replaces the file in one step. Returns nothing on success,
// else a message with the file's name and the reason.
std::optional<std::string> write_bytes(const Path& path, const vfs::Bytes& bytes) {
  const auto fail = [&](const vfs::IoError& error) {
    return name_of(path) + ": " + ombric_core::messages::io_why(error);
  };
  // The folder the file goes in, when the path names one.
  if (const std::size_t slash = path.find_last_of('/'); slash != Path::npos) {
    // For "/x" the slash is at 0 and the text before it is empty, so the root is named outright.
    const Path parent = slash == 0 ? Path("/") : path.substr(0, slash);
    if (auto made = vfs::backend()->create_dir_all(parent); !made) return fail(made.error());
  }
  if (auto written = vfs::backend()->write_atomic(path, bytes); !written) return fail(written.error());
  return std::nullopt;
}

// Unlike write_bytes, this makes no parent folder; the folder has to exist already.
std::optional<std::string> write_fresh(const Path& path, const vfs::Bytes& bytes) {
  if (auto written = vfs::backend()->write_new(path, bytes); !written) {
    return name_of(path) + ": " + ombric_core::messages::io_why(written.error());
  }
  return std::nullopt;
}

// Reads the file again and compares it byte for byte. The message carries no file name, so the
// caller has to add one.
std::optional<std::string> reads_back(const Path& path, const vfs::Bytes& bytes) {
  auto read = vfs::backend()->read(path);
  if (!read) return ombric_core::messages::io_why(read.error());
  if (*read != bytes) return "it doesn't read back as saved";
  return std::nullopt;
}

}  // namespace tarnel_fe::engine::files
