// Feature folders of the front tab's part design as the tree shows and edits them: which folders resolve and
// what each holds, the entries of a folder row and "Add to New Folder", the folder edits (new, suppress,
// remove, rename) and moving a dragged feature into, out of or along folders, each one undoable edit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/menu.hpp"

namespace tarnel_fe::navigator::folders {

using ombric_part::part::Part;

// One folder as it resolves now.
struct Shown {
  std::string name;
  // The features of its run, in tree order.
  std::vector<std::uint64_t> features;
  // Its position in the part's folder list, folders that do not resolve counted.
  std::size_t index = 0;
  friend bool operator==(const Shown&, const Shown&) = default;
};

// Where a dragged feature lands: in the named folder or outside every folder, at the slot of the feature list
// counted with the feature still in its old place.
struct Move {
  std::optional<std::string> folder;
  std::size_t position = 0;
  friend bool operator==(const Move&, const Move&) = default;
};

inline constexpr std::string_view NOT_A_RUN = "Pick rows next to each other \u00b7 a folder holds a run of the tree";

std::vector<Shown> shown(const Part& part);
// The first and last feature of the run the front tab's picks make, or why they make none.
std::expected<std::pair<std::uint64_t, std::uint64_t>, std::string> picked_run(const state::AppState& app,
                                                                               const Part& part);
// "Add to New Folder", dimmed with the reason when the picks make no run.
menu::Entry new_entry(const state::AppState& app, const Part& part);
// The context entries of a folder row.
std::vector<menu::Entry> entries(const state::AppState& app, const std::string& name);

void apply(state::AppState& app, const FolderVerb& verb);
// Renames the folder; a folded folder stays folded under its new name.
void rename(state::AppState& app, const std::string& old_name, const std::string& new_name);
void move_to(state::AppState& app, std::uint64_t id, const Move& target);
// The part edit of a move: the feature moved, and the folders formed again around the new order.
std::expected<void, std::string> move_feature(Part& part, std::uint64_t id, const Move& target);
// The undo label of the move; none when it changes nothing.
std::optional<std::string> move_label(const Part& part, std::uint64_t id, const Move& target);
std::string suppress_label(std::string_view name, bool on);

}  // namespace tarnel_fe::navigator::folders
