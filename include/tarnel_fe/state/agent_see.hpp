// The pictures a window hands to agents: the kept list (shots "s1", "s2", … and markup pictures "m1", …,
// each with what it shows so that a pixel can be asked about later), the folder they are written to, and
// the readers of the words the picture commands take.
#pragma once

#include <cstdint>
#include <deque>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "tarnel_fe/engine/shot.hpp"

namespace tarnel_fe::state::agent_see {

// The kept list never holds more pictures than this.
inline constexpr std::size_t kKeptMost = 50;
// No side of a shot is longer.
inline constexpr std::uint32_t kSideMost = 1600;

struct Shot {
  std::string id;
  engine::shot::View view;
  // Set only for a file in the shots folder, which pruning deletes.
  std::optional<std::string> path;
};

struct Shots {
  // Oldest first.
  std::deque<Shot> kept;
  std::optional<std::string> last_markup;
  std::uint64_t shot_count = 0;
  std::uint64_t markup_count = 0;

  // Appends the picture; beyond kKeptMost the oldest go, with their files (the PNG and its .txt) unless the
  // picture is the newest markup picture.
  void keep(std::string id, engine::shot::View view, std::optional<std::string> path);
  const Shot* find(std::string_view id) const;
};

// The folder for pictures: the server's when it set one, else $XDG_CACHE_HOME/OMBRIC/shots (or
// ~/.cache/OMBRIC/shots), made ours alone (0700); or why it can't be used.
std::expected<std::string, std::string> folder(std::string_view server_folder);
// "512x384": two whole numbers of 1 to 1600 split at the first lower-case x, each with an optional "+".
std::optional<std::pair<std::uint32_t, std::uint32_t>> size_word(std::string_view word);
// "120,88": two whole numbers split at the first comma, each trimmed of white space, inside w × h.
std::optional<std::pair<std::uint32_t, std::uint32_t>> pixel_word(std::string_view word, std::uint32_t w,
                                                                  std::uint32_t h);
// Writes the bytes to a new file at the path through a temporary file beside it; an existing file there
// is never replaced. The error is the system's sentence, or "is there already".
std::expected<void, std::string> write_new(const std::string& path, std::span<const std::uint8_t> bytes);
// The same, replacing what is at the path (a picture of the shots folder and its leftovers) in one rename.
std::expected<void, std::string> write_own(const std::string& path, std::span<const std::uint8_t> bytes);

// The number of an id word of that letter ("f12", "r+3"); none for any other word.
std::optional<std::uint64_t> id_number(std::string_view word, char letter);

}  // namespace tarnel_fe::state::agent_see
