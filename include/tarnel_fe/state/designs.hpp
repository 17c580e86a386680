// The design registry: one identity (a `DesignKey`) for every design the window knows, shared by every tab
// and assembly that holds it, and where each design lives (`Loc`). Interface thread only.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "tarnel_fe/engine/files.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/doc_id.hpp"

namespace tarnel_fe::state::designs {

using engine::files::DesignKey;
using engine::files::Path;

// The places of a design without a file. `Held` is also what an entry becomes when its file holds another
// design now, and what picked and dropped files get.
enum class Place : std::uint8_t { Untitled = 0, Example = 1, Kept = 2, Held = 3, Downloaded = 4 };

// Where a design lives.
struct Loc {
  // The real path of a file.
  struct File {
    Path path;
  };
  // A file handed over by a browser: "/handed/<key>/<name>".
  struct Handed {
    std::string key;
    std::string name;
  };
  // A file in a mounted folder: "/mounted/<volume>/<inner>", the inner path starting with the folder's name.
  struct Mounted {
    std::string volume;
    Path inner;
  };
  struct Virtual {
    Place place = Place::Untitled;
  };
  std::variant<File, Handed, Mounted, Virtual> at;

  // The location of a path: "/handed" and "/mounted" forms, the virtual roots ("/downloaded", "/untitled",
  // "/picked", "/dropped"), else the file at its real path.
  static Loc of(std::string_view path);
  static Loc file(Path path) { return Loc{File{std::move(path)}}; }
  static Loc virtual_(Place place) { return Loc{Virtual{place}}; }
  // The path form; none for a place without a file.
  std::optional<Path> path() const;
  // Not a place without a file: the registry matches only these.
  bool has_file() const { return !std::holds_alternative<Virtual>(at); }

  // Same kind and contents: paths component by component, keys, names and volumes byte for byte, places by
  // value (so any two untitled designs compare equal).
  friend bool operator==(const Loc& a, const Loc& b);
};

// One registry entry.
struct Design {
  DesignKey key;
  Loc loc;
  // The name shown for the design, normally its file name.
  std::string title;
  // The open tab showing it.
  std::optional<document::DocId> tab;
  // The design text as last saved, from the holder that tied it to its file.
  std::optional<std::string> saved;
  // The text last read from its file by the check for files changed behind the program's back.
  std::optional<std::string> on_disk;
  // The last read failure already told for it.
  std::optional<std::string> last_failure;
};

struct Designs {
  // Ordered by key: every search for the first match walks in this order, so the oldest key wins.
  std::map<DesignKey, Design> entries;

  // Enters the design under the key at the location, displacing others there; an existing entry keeps its
  // tab and saved text, and its text last read goes.
  void adopt(DesignKey key, Loc loc, std::string title);
  DesignKey mint_id(Loc loc, std::string title, std::optional<std::string_view> saved);
  // The first entry at a file location, untouched; else a new one.
  DesignKey find_or_mint(Loc loc, std::string title);
  // The design found at a file: the entry there while its saved text agrees with the given one; else, with
  // `take_over`, the old entry loses the file to a new one, and without, the caller gets a new entry of its
  // own without a file.
  DesignKey for_file(Loc loc, std::string title, std::optional<std::string_view> saved, bool take_over);
  // Every other entry at a file location loses its file.
  void displace(DesignKey key, const Loc& loc);
  void relocate(DesignKey key, Loc loc, std::string title);
  // The entry stays, held only in memory.
  void give_up(DesignKey key);
  std::optional<DesignKey> of_tab(document::DocId tab) const;
  // Drops every entry that no tab shows and that `used` does not name.
  void retain_used(const std::set<DesignKey>& used);

  const Design* find(DesignKey key) const;
  Design* find(DesignKey key);
};

// The path of a design's file when that file is gone (missing, unreadable or empty); only file locations
// can be gone.
std::optional<Path> gone_at(const Loc& loc);

// ---- shared designs: the window's tabs and assemblies over the registry ----

// Binds the tab to the registry entry of its design: the file at `path`, else a place chosen by the
// origin; the tab's saved design text tells a file that holds another design now. A later tab on the same
// file takes the binding over.
void open_key(AppState& state, document::DocId tab, const std::optional<Path>& path,
              const engine::files::Origin& origin, std::string_view title);
// The entry bound to the tab follows it to a new file.
void relocated(AppState& state, document::DocId tab, const Path& path);
// The open part tab showing the design the assembly places at the path.
std::optional<document::DocId> tab_holding(const AppState& state, document::DocId assembly, const Path& path);
// The open assemblies that place the design.
std::vector<document::DocId> asms_holding(const AppState& state, DesignKey key);
// Hands the tab's current design to every open assembly that places it.
void hand_to_asms(AppState& state, document::DocId tab);
void hold_all(AppState& state, DesignKey key, const ombric_part::part::Part& part,
              const engine::files::PictureMap& pictures);
// (path as placed, gone path) of every design the assembly holds in memory whose file is gone or holds
// another design now.
std::vector<std::pair<Path, Path>> gone_held(const AppState& state, document::DocId assembly);
bool holds_only_copy(const AppState& state, document::DocId assembly);
// The words for a file that no longer holds the design it held.
std::string not_its(const Path& path);

// ---- held designs read again ----

// A design an assembly holds in memory, with its pictures.
struct HeldCopy {
  std::shared_ptr<const ombric_part::part::Part> part;
  engine::files::PictureMap pictures;
};

// What the assembly engine answers when a placed design's file text is handed to it.
namespace asm_read {
struct Unchanged {};
struct ReadAgain {};
// The text holds another design; the assembly held this one before.
struct Another {
  HeldCopy before;
};
// The text is not a readable design.
struct Unreadable {
  std::string reason;
};
}  // namespace asm_read
using AsmRead = std::variant<asm_read::Unchanged, asm_read::ReadAgain, asm_read::Another, asm_read::Unreadable>;

// The operating system's error kinds that matter for a place that could not be read.
enum class IoKind : std::uint8_t { NotFound = 0, PermissionDenied = 1, InvalidData = 2, WouldBlock = 3, Other = 4 };
IoKind io_kind(const cadkernel::vfs::IoError& error);
// Lasting failures: they will not pass by themselves.
bool lasting(IoKind kind);

// A place already reported unreadable: its path, the sentence told, the error's kind.
struct Unread {
  Path place;
  std::string sentence;
  IoKind kind = IoKind::Other;
  friend bool operator==(const Unread&, const Unread&) = default;
};

// The result of reading one held design again.
namespace again {
struct Nothing {
  friend bool operator==(const Nothing&, const Nothing&) = default;
};
// `same`: the file still holds the design, and the assemblies show its new version; else the registry
// entry became a held copy.
struct Read {
  Path path;
  bool same = false;
  friend bool operator==(const Read&, const Read&) = default;
};
// `lost`: the failure will not pass by itself.
struct Failed {
  Path path;
  std::string sentence;
  bool lost = false;
  friend bool operator==(const Failed&, const Failed&) = default;
};
}  // namespace again
using Again = std::variant<again::Nothing, again::Read, again::Failed>;

// The real path of `path` starts, component by component, with the real path of `place`.
bool said_unread(const Path& place, const Path& path);
// Reads one design the assembly places again, when no open tab shows it.
Again read_again(AppState& state, document::DocId assembly, const Path& placed, DesignKey key);
// `read_again` for a design the assembly holds no copy of: the text goes to the assembly engine.
Again read_unheld(AppState& state, document::DocId assembly, const Path& placed, DesignKey key, const Path& path,
                  const std::string& text);
// Reads every design of the assembly again and tells what happened; true when nothing needs another try.
bool read_behind_now(AppState& state, document::DocId assembly, bool say_failures);
// The window came to the front: idle assemblies read their designs again, quietly.
void came_to_front(AppState& state);
// Forgets the unreadable places that cover the assembly's designs.
void forget_unread(AppState& state, document::DocId assembly);

}  // namespace tarnel_fe::state::designs
