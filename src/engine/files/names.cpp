// File identity, names shown for files, place labels, the virtual roots and design keys.
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <fmt/core.h>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_core/clock.hpp"
#include "ombric_core/messages.hpp"
#include "paths.hpp"
#include "tarnel_fe/engine/files.hpp"

namespace tarnel_fe::engine::files {

namespace vfs = cadkernel::vfs;

// Two spellings of one path are equal when their components are: "/a//b/./c/" matches "/a/b/c". It
// works on the text alone, so links and ".." are not resolved, and letter case counts.
bool same_path(std::string_view a, std::string_view b) { return components(a) == components(b); }

namespace {

// This thread's known aliases: (path, real path), one pair per path.
thread_local std::vector<std::pair<Path, Path>> files_aliases;

// The threads of the process share this counter, so two keys minted within one second still start
// from different numbers. It begins at 0 again in the next process, which is why mint() adds the
// process id and the time.
std::atomic<std::uint64_t> files_minted{0};

// The additions and multiplications wrap modulo 2^64. Each step can be undone (odd factors, shifts
// folded in by xor), so different inputs give different outputs.
std::uint64_t split_mix(std::uint64_t x) {
  std::uint64_t z = x + 0x9E3779B97F4A7C15ull;
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

// " › " joins; two or more names of the rest show as "…" and the last.
std::string join_place(std::string label, std::span<const std::string_view> rest) {
  std::vector<std::string_view> names;
  for (const auto c : rest) {
    if (is_name(c)) names.push_back(c);
  }
  if (names.empty()) return label;
  // With the label "Documents", the rest {"a"} gives "Documents › a" and {"a", "b", "c"} gives
  // "Documents › … › c".
  label += " \u203a ";
  if (names.size() >= 2) label += "\u2026 \u203a ";
  label += base::utf8_lossy(names.back());
  return label;
}

// The components of `path` below `folder`, when it lies under it.
std::optional<std::vector<std::string_view>> rest_under(std::string_view path, std::string_view folder) {
  auto p = components(path);
  const auto f = components(folder);
  // The length test must come first, or std::equal would read past the end of `p`. Equal paths
  // pass and give an empty list, which callers tell apart from nothing.
  if (f.size() > p.size() || !std::equal(f.begin(), f.end(), p.begin())) return std::nullopt;
  // What is left still points into the text of `path`, so the result must not outlive the caller's
  // string.
  p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(f.size()));
  return p;
}

// The folder of a file: the path without its last component when that is a name, "." or "..".
std::string folder_of(std::string_view path) {
  auto c = components(path);
  // The root stays, so "/" gives "/". A bare "a.part" leaves no components, which joined() turns
  // into ".".
  if (!c.empty() && c.back() != "/") c.pop_back();
  return joined(c);
}

// Goes from the narrowest folder to the widest. Home itself must be tested last, because it
// contains the others and would label them all "Home".
std::optional<std::string> place_in_home(const Path& home, const std::string& folder) {
  if (const auto rest = rest_under(folder, home + "/Library/CloudStorage"); rest && !rest->empty()) {
    static constexpr std::pair<std::string_view, std::string_view> kProviders[] = {
        {"Dropbox", "Dropbox"}, {"GoogleDrive", "Google Drive"}, {"OneDrive", "OneDrive"}, {"Box", "Box"}};
    for (const auto& [prefix, label] : kProviders) {
      // A prefix is enough, so a folder "GoogleDrive-x" with "a" below it shows as "Google Drive ›
      // a". A folder that matches no prefix falls through and ends up under "Home".
      if ((*rest)[0].starts_with(prefix)) return join_place(std::string(label), std::span(*rest).subspan(1));
    }
  }
  static constexpr std::pair<std::string_view, std::string_view> kFolders[] = {
      {"Desktop", "Desktop"},
      {"Documents", "Documents"},
      {"Downloads", "Downloads"},
      {"Library/Mobile Documents/com~apple~CloudDocs", "iCloud Drive"},
      {"Dropbox", "Dropbox"},
  };
  for (const auto& [sub, label] : kFolders) {
    // The folder itself leaves an empty rest and shows as the bare label.
    if (const auto rest = rest_under(folder, home + "/" + std::string(sub))) return join_place(std::string(label), *rest);
  }
  if (const auto rest = rest_under(folder, home)) return join_place("Home", *rest);
  return std::nullopt;
}

}  // namespace

bool lies_under(std::string_view path, std::string_view folder) { return rest_under(path, folder).has_value(); }

// Links are resolved by the system while the path exists. When that fails, the aliases noted by
// same_file answer, and without one the path comes back unchanged.
Path real_path(const Path& path) {
  // c_str() would end at an embedded NUL and resolve a shorter, different path.
  if (path.find('\0') == Path::npos) {
    char resolved[PATH_MAX];
    if (::realpath(path.c_str(), resolved) != nullptr) return resolved;
  }
  for (const auto& [alias, real] : files_aliases) {
    if (same_path(alias, path)) return real;
  }
  return path;
}

// Notes what `path` resolves to, for when realpath can no longer tell. The older pair goes first,
// so one path has one answer. The list is per thread: an alias noted here is unknown to other
// threads.
void same_file(const Path& path, const Path& real) {
  std::erase_if(files_aliases, [&](const auto& pair) { return same_path(pair.first, path); });
  files_aliases.emplace_back(path, real);
}

// Nothing when the metadata can't be had; the reason is not passed on.
std::optional<vfs::SysTime> modified(const Path& path) {
  const auto meta = vfs::backend()->metadata(path);
  if (!meta) return std::nullopt;
  return meta->modified;
}

// A folder counts as taken, and so does a file with at least one byte. An empty file, or a path
// whose metadata can't be had, counts as free.
bool taken(const Path& path) {
  const auto meta = vfs::backend()->metadata(path);
  return meta && (meta->is_dir || meta->len > 0);
}

// Returns nothing on success and otherwise a message that names the target.
std::optional<std::string> move_file(const Path& from, const Path& to) {
  const vfs::BackendHandle backend = vfs::backend();
  // If the existence test itself fails, the move still goes on and the steps below report what is
  // wrong.
  if (const auto there = vfs::exists(to); there && *there) return name_of(to) + " is there already";
  // A rename can't cross file systems, so after a failed one the bytes are copied and the source
  // is removed.
  if (backend->rename(from, to)) return std::nullopt;
  const auto fail = [&](const vfs::IoError& error) { return name_of(to) + ": " + ombric_core::messages::io_why(error); };
  auto bytes = backend->read(from);
  if (!bytes) return fail(bytes.error());
  // Forced to disk before the source goes: a failed copy leaves no partial target.
  if (auto written = backend->write_atomic(to, *bytes); !written) return fail(written.error());
  // By now the target is complete. When the removal fails, both files exist and the message is
  // still returned.
  if (auto removed = backend->remove_file(from); !removed) return fail(removed.error());
  return std::nullopt;
}

// "/a/b/" gives "b"; an empty path, "/" and a path ending in ".." give an empty name. The result
// is text for showing, and its bytes may differ from the name on disk.
std::string name_of(std::string_view path) {
  const auto c = components(path);
  if (c.empty() || !is_name(c.back())) return {};
  return base::utf8_lossy(c.back());
}

std::string title_of(std::string_view path) {
  std::string name = name_of(path);
  const std::size_t dot = name.rfind('.');
  // Only the last ending goes: "a.b.part" becomes "a.b". A leading dot is part of the name, so
  // ".part" stays whole.
  if (dot == std::string::npos || dot == 0) return name;
  name.resize(dot);
  return name;
}

std::string file_safe(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    // Tabs and line breaks would split the line- and tab-based records a name is kept in.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    // Bytes of 0x80 and above reach this line because of the cast above. With a signed char they
    // would be negative and be dropped, and names outside ASCII would lose letters.
    out += c == '/' || c == ':' || c == '\\' ? '-' : c;
  }
  return out;
}

// Cleans, trims, takes off one ending and trims again, so " Bracket .part" becomes "Bracket".
// Other spellings such as ".Part" stay. The result can be empty, for instance for ".part".
std::string design_name(std::string_view typed) {
  const std::string safe = file_safe(typed);
  std::string_view name = base::trim(safe);
  if (name.ends_with(".part") || name.ends_with(".PART")) name.remove_suffix(5);
  return std::string(base::trim(name));
}

// With the home "/home/u", "/home/u/a.part" shows as "~/a.part". Paths elsewhere keep their own
// spelling.
std::string shown(std::string_view path) {
  if (const auto home = home_dir()) {
    if (const auto rest = rest_under(path, *home)) {
      if (rest->empty()) return "~";
      std::string out = "~";
      for (const auto c : *rest) {
        out += '/';
        out += c;
      }
      return base::utf8_lossy(out);
    }
  }
  return base::utf8_lossy(path);
}

// "/handed/k/a.part" gives "k", while "/handed" alone gives nothing.
std::optional<std::string> handed_key(std::string_view path) {
  const auto rest = rest_under(path, "/handed");
  if (!rest || rest->empty()) return std::nullopt;
  return base::utf8_lossy((*rest)[0]);
}

// "/mounted/k/Disk/a.part" gives "k" and "/mounted/k/Disk"; with fewer than two names below
// "/mounted" there is no root. The key is converted for showing, the path keeps its bytes.
std::optional<std::pair<std::string, Path>> mounted_root(std::string_view path) {
  const auto rest = rest_under(path, "/mounted");
  if (!rest || rest->size() < 2) return std::nullopt;
  return std::pair{base::utf8_lossy((*rest)[0]),
                   "/mounted/" + std::string((*rest)[0]) + "/" + std::string((*rest)[1])};
}

// The virtual roots are tested before home and disks, since their paths are not real folders a
// user would recognise.
std::string place(const std::optional<Path>& home, std::string_view path) {
  if (handed_key(path)) return "on this computer";
  if (lies_under(path, "/downloaded")) return "your downloads";
  const std::string folder = folder_of(path);
  if (const auto mount = mounted_root(path)) {
    // For the mounted root itself, the folder is one level above the root, so there is no rest and
    // the root's name stands alone.
    const auto rest = rest_under(folder, mount->second);
    const auto root = components(mount->second);
    return join_place(base::utf8_lossy(root.back()), rest ? *rest : std::vector<std::string_view>{});
  }
  if (home) {
    if (auto label = place_in_home(*home, folder)) return *label;
    const Path real_home = real_path(*home);
    // Home may be reached through a link while the file path is already resolved. The second call
    // can't go deeper: the folder lies under `real_home`, so place_in_home finds a label there.
    if (!same_path(real_home, *home) && lies_under(folder, real_home)) return place(real_home, path);
  }
  // Removable disks: "/Volumes/<name>", and "/media/<user>/<name>" or "/run/media/<user>/<name>" here.
  for (const auto& [root, skip] : {std::pair{"/Volumes", 0}, std::pair{"/media", 1}, std::pair{"/run/media", 1}}) {
    const auto rest = rest_under(folder, root);
    if (!rest || rest->size() <= static_cast<std::size_t>(skip)) continue;
    const std::span<const std::string_view> below(*rest);
    // For "/media/u/USB/a/b.part" the rest is {"u", "USB", "a"}; skipping one gives "USB › a".
    return join_place(base::utf8_lossy(below[skip]), below.subspan(static_cast<std::size_t>(skip) + 1));
  }
  std::vector<std::string_view> names;
  for (const auto c : components(folder)) {
    if (is_name(c)) names.push_back(c);
  }
  if (names.empty()) return base::utf8_lossy(folder);
  if (names.size() == 1) return base::utf8_lossy(names[0]);
  // Elsewhere the last two folder names are shown: "/srv/x/y/b.part" gives "x › y".
  return base::utf8_lossy(names[names.size() - 2]) + " \u203a " + base::utf8_lossy(names.back());
}

std::string open_failed(std::string_view message) {
  const std::size_t split = message.find(": ");
  if (split == std::string_view::npos) return "Couldn't open \u00b7 " + std::string(message);
  std::string tail(message.substr(split + 2));
  if (tail.starts_with("Line ")) tail.replace(0, 5, "line ");
  return "Couldn't open " + std::string(message.substr(0, split)) + " \u00b7 " + tail;
}

DesignKey DesignKey::of(std::uint64_t n, std::uint64_t pid, std::uint64_t secs) {
  // The process id fills the upper half and leaves the lower 32 bits to the counter. The time
  // enters after a first mixing, so it doesn't simply cancel bits of the other two. The same three
  // numbers give the same key.
  return DesignKey{split_mix(split_mix(n ^ (pid << 32)) ^ secs)};
}

DesignKey DesignKey::mint() {
  // Relaxed order is enough: the addition is atomic, and no other data is published through the
  // counter.
  const std::uint64_t n = files_minted.fetch_add(1, std::memory_order_relaxed);
  const std::uint64_t secs = ombric_core::clock::unix_secs(*ombric_core::clock::system());
  return of(n, static_cast<std::uint64_t>(::getpid()), secs);
}

// Padded to 16 digits, the length that reading a key back from a recovery entry requires.
std::string DesignKey::text() const { return fmt::format("{:016x}", value); }

}  // namespace tarnel_fe::engine::files
