// The model tree's side of an open part design: the undoable edits its rows make (suppress, hide and show,
// show all, roll back, rename, delete with a confirmation when other features use what goes), with their
// labels; and the rows of its parameters, features and parts, a hole's position sketch nested under it, the
// context entries of a row, what opening a row does and the one part the selection lies on. The row
// builders only read; every change is queued as an action.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "ombric_part/params.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/navigator/actions.hpp"
#include "tarnel_fe/navigator/look.hpp"
#include "tarnel_fe/navigator/menu.hpp"
#include "tarnel_fe/navigator/tree.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/design.hpp"

namespace tarnel_fe::navigator::design {

using ombric_core::selection::item::Item;
using ombric_part::feature::BodyKey;
using ombric_part::part::Part;

// The ids to delete and the features that use them (sorted, without repeats).
using PendingDelete = std::pair<std::vector<std::uint64_t>, std::vector<std::uint64_t>>;

// ---- visibility ----

// Reference geometry and 2D and 3D sketches can be shown and hidden.
bool carries_visibility(const ombric_part::feature::Feature& feature);
// The part's own entry for the feature, else hidden for a 2D sketch some feature uses, else shown.
bool shown(const Part& part, const ombric_part::feature::Feature& feature, bool used);
// The same by id, for one feature; none when it is not in the part.
std::optional<bool> shown(const Part& part, std::uint64_t id);

// Every body the items lie on (a body item, or a face, edge or vertex of the last build), sorted, without
// repeats.
std::vector<BodyKey> bodies_under(const Part& part, std::span<const Item> selection);

// ---- edits ----

// The front tab's part for an edit; none without a part design, and a part tab whose design is not on the
// kernel says so in a notice.
const Part* edited_part(state::AppState& app);

// The design edit step under the label: a refusal, or a tab not on the kernel, shown as a notice; true when
// the edit went through (also when it changed nothing).
bool step(state::AppState& app, std::string label, const state::design::Edit& edit,
          std::optional<std::string> notice = std::nullopt);

void apply(state::AppState& app, const DesignEdit& edit);
// Deletes the features, or waits for a confirmation when features outside them use them. Nothing while a
// command is armed.
void delete_(state::AppState& app, std::vector<std::uint64_t> ids);
void delete_now(state::AppState& app, std::vector<std::uint64_t> ids);
// What the selection names, deleted; false when it names nothing deletable.
bool delete_selection(state::AppState& app);
// The shown bodies the selection lies on hidden, else its shown features; false when nothing could be hidden.
bool hide_selection(state::AppState& app);
void show_all(state::AppState& app);
void set_visible(state::AppState& app, std::string label, std::vector<std::pair<BodyKey, bool>> bodies);
void roll_back(state::AppState& app, std::size_t position);
// Renames the feature, sketch, feature plane or parameter the item names; the text is trimmed and not empty.
void rename(state::AppState& app, const Item& item, const std::string& text);
// The confirmation menu of a waiting delete: the question, a separator, "Delete anyway" and "Cancel".
std::vector<menu::Entry> confirm_entries(const state::AppState& app, const PendingDelete& pending);

// "Roll back to before '<name>'", or "Roll forward to the end" at or past the last feature.
std::string roll_label(const Part& part, std::size_t position);
// "Suppress '<name>' in <configuration>", "Unsuppress …" when the flag is false.
std::string config_label(const Part& part, std::uint64_t id, std::string_view config, bool suppress);
// The feature's display name, else the part's label of it.
std::string name_of(const Part& part, std::uint64_t id);

// ---- rows ----

// What the rows of one part read, gathered once: display names and titles, and how many features use each.
struct Gathered {
  explicit Gathered(const Part& source);
  const Part* part;
  look::Names names;
  std::unordered_map<std::uint64_t, std::size_t> users;

  std::size_t users_of(std::uint64_t id) const;
};

std::vector<tree::Row> param_rows(const Part& part);
// "–" for an error; lengths in the display unit, angles in degrees, other values plain.
std::string param_value(const ombric_part::params::QuantityResult& value);
// A feature's state in the tree, in the order of the browser's row states.
enum class RowCode : std::uint8_t {
  Built = 0, RolledBack = 1, Suppressed = 2, Inactive = 3, Broken = 4, AlsoBroken = 5, BrokenUpstream = 6,
  NotUpToDate = 7, Check = 8,
};
// The row of the feature in that state; none when it is not in the part.
std::optional<tree::Row> feature_row(const Gathered& part, RowCode state, std::uint64_t id, bool faded,
                                     bool second);
tree::Row part_row(const Part& part, const ombric_part::parts::PartInfo& info);
// Moves each hole's position sketch from above the hole to under it, unless the rollback bar lies between.
void nest_positions(const Gathered& part, std::vector<tree::Row>& rows, std::size_t rollback);

// The context entries of a feature, sketch, body or parameter row.
std::vector<menu::Entry> entries(const state::AppState& app, const Item& item);
// "Hide" or "Show" with the key "Y", for a feature that can be shown and hidden.
std::optional<menu::Entry> visibility(const Part& part, std::uint64_t id);
// What opening the row does.
std::optional<state::action::Action> open(const state::AppState& app, const Item& item);
// The one body the selection lies on, with its part name.
std::optional<std::pair<BodyKey, std::string>> one_part(const state::AppState& app);

// The tree's own entries: an enabled entry, or with a reason a dimmed one that says it.
struct Listed {
  std::string label;
  state::action::Action action;
  std::optional<std::string> reason;
};
std::vector<menu::Entry> entry_list(std::span<const Listed> listed);

}  // namespace tarnel_fe::navigator::design
