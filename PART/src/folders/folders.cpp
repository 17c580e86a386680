// Folders: named runs of neighbouring features, added, renamed, removed, listed and suppressed at once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "ombric_part/part.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

// Stores a folder as a name and the ids of its two end features, and works out its members from
// the features' current positions whenever they are asked for. Lookups match the name exactly;
// adding and renaming trim the new name first and refuse one that is taken. Adding, renaming and
// removing do their checks first, then edit a copy of the state and commit it, so a refusal
// changes nothing. Suppressing a folder instead resolves its members and sets each of them inside
// one transaction.
const folders::Folder* named(const State& state, std::string_view name) {
  for (const auto& folder : state.folders) {
    if (folder.name == name) return &folder;
  }
  return nullptr;
}

std::string no_folder(std::string_view name) { return "there is no folder called " + std::string(name); }

// The positions of the lower and the higher end, or nothing when an end is gone.
std::optional<std::pair<std::size_t, std::size_t>> span_of(const State& state, const folders::Folder& folder) {
  const auto a = state.find(folder.first);
  const auto b = state.find(folder.last);
  // Both ends must still exist. Features between them may come and go without the folder losing
  // its place.
  if (!a || !b) return std::nullopt;
  return std::pair{std::min(*a, *b), std::max(*a, *b)};
}

}  // namespace

Done Part::add_folder(std::string_view name, std::uint64_t first, std::uint64_t last) {
  const auto clean = trim(name);
  if (clean.empty()) return std::unexpected("give the folder a name");
  if (auto refusal = multi_line(clean)) return std::unexpected(std::move(*refusal));
  if (named(state, clean) != nullptr) {
    return std::unexpected("there is already a folder called " + std::string(clean) + "; pick another name");
  }
  // Positions found once: a part's folders are checked against the run in one pass over its features.
  std::unordered_map<std::uint64_t, std::size_t> position;
  position.reserve(state.features.size());
  std::size_t k = 0;
  for (const auto& feature : state.features) position.emplace(feature.id, k++);
  const auto a = position.find(first);
  const auto b = position.find(last);
  if (a == position.end() || b == position.end()) return std::unexpected("pick features of this part for the folder");
  // Equal positions pass, so a folder may hold a single feature.
  if (b->second < a->second) return std::unexpected("the folder's first feature must come before its last");
  // The earliest feature of the run inside a folder, and the first folder in list order holding it.
  const folders::Folder* owner = nullptr;
  std::size_t met = 0;
  for (const auto& folder : state.folders) {
    const auto x = position.find(folder.first);
    const auto y = position.find(folder.last);
    // A folder that lost an end has no place in the list, so it cannot block a new one.
    if (x == position.end() || y == position.end()) continue;
    // The shared part begins at the later of the two starts and stops at the earlier of the two
    // ends; it is empty when the beginning lies past the stop. For a run at 2 to 5, a folder at 4
    // to 8 gives 4 and 5 and so overlaps, while one at 6 to 8 gives 6 and 5 and is passed over.
    const std::size_t from = std::max(std::min(x->second, y->second), a->second);
    if (from > std::min(std::max(x->second, y->second), b->second)) continue;
    if (owner == nullptr || from < met) {
      owner = &folder;
      met = from;
    }
  }
  if (owner != nullptr) {
    return std::unexpected("some of these features are in folder " + owner->name + " already; folders cannot overlap");
  }
  State next = state;
  next.folders.push_back(folders::Folder{std::string(clean), first, last});
  commit(std::move(next));
  return {};
}

Done Part::remove_folder(std::string_view name) {
  if (named(state, name) == nullptr) return std::unexpected(no_folder(name));
  State next = state;
  // Erases the folder entry alone; the features it covered stay in the copied state.
  std::erase_if(next.folders.edit(), [&](const folders::Folder& folder) { return folder.name == name; });
  commit(std::move(next));
  return {};
}

Done Part::rename_folder(std::string_view old_name, std::string_view new_name) {
  const auto clean = trim(new_name);
  // The folder being renamed is part of this search, so giving it its own present name is refused
  // as taken.
  if (clean.empty() || named(state, clean) != nullptr) {
    return std::unexpected("\u2018" + std::string(clean) + "\u2019 cannot name the folder: it is empty or taken");
  }
  if (named(state, old_name) == nullptr) return std::unexpected(no_folder(old_name));
  if (auto refusal = multi_line(clean)) return std::unexpected(std::move(*refusal));
  State next = state;
  for (auto& folder : next.folders.edit()) {
    if (folder.name == old_name) {
      folder.name = std::string(clean);
      break;
    }
  }
  commit(std::move(next));
  return {};
}

std::expected<std::vector<std::uint64_t>, std::string> Part::folder_features(std::string_view name) const {
  const auto* folder = named(state, name);
  if (folder == nullptr) return std::unexpected(no_folder(name));
  const auto span = span_of(state, *folder);
  if (!span) return std::unexpected("folder " + std::string(name) + " lost its features");
  std::vector<std::uint64_t> out;
  // Both ends are included. Whatever now stands between them is a member, even a feature that came
  // there after the folder was made.
  for (std::size_t i = span->first; i <= span->second; ++i) out.push_back(state.features[i].id);
  return out;
}

// Gives nothing both for an unknown id and for a feature outside every folder; a caller cannot
// tell the two apart.
std::optional<std::string> Part::folder_of(std::uint64_t id) const {
  const auto at = state.find(id);
  if (!at) return std::nullopt;
  for (const auto& folder : state.folders) {
    const auto span = span_of(state, folder);
    // A folder without a span is passed over here, while folder_features reports it as an error.
    if (span && span->first <= *at && *at <= span->second) return folder.name;
  }
  return std::nullopt;
}

Done Part::set_folder_suppressed(std::string_view name, bool flag) {
  // The ids are copied out before the first change, so the loop does not depend on positions in a
  // state it is altering.
  auto ids = folder_features(name);
  if (!ids) return std::unexpected(std::move(ids.error()));
  return transaction([&](Part& part) -> Done {
    for (const auto id : *ids) {
      // The first refusal ends the loop and becomes the transaction's result.
      if (auto done = part.set_suppressed(id, flag); !done) return done;
    }
    return {};
  });
}

}  // namespace ombric_part::part
