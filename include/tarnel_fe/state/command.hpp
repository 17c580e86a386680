// The command flow of a part tab: arming a feature command from a verb, a key or a menu, the command's
// tool bar and its re-press cycles, and picks fed into the armed command through the tab's selection.
// Also the small services the flow shares: holding, dropping the last pick, setting a command aside with
// a "Reopen" notice and the sentence asking to finish what is open. GUI thread only; the front tab always.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/form.hpp"
#include "ombric_core/selection/item.hpp"
#include "ombric_core/slots.hpp"
#include "tarnel_fe/commands.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/state/action_type.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/document.hpp"
#include "tarnel_fe/state/repair.hpp"

namespace tarnel_fe::state::command {

using document::Armed;
using document::Item;
using engine::design::DesignDoc;
using ombric_core::form::Form;
using ombric_core::slots::Fill;

// Where a sketch starts: a placement, none known (the caller chooses), or the sentence why it cannot.
using SketchStart = std::variant<std::monostate, document::SketchPlane, std::string>;

// What the `More` list maps a label to: an action, or the sentence why it is not there.
using MoreEntry = std::variant<action::Action, std::string>;

// What the front tab's Insert and Mate sessions show.
struct AsmSessions {
  bool mating = false;
  bool mate_list = false;
  bool mate_picks = false;
  bool inserting = false;
  bool insert_list = false;
  bool placing = false;
  // The pointer previews a place for the inserted part.
  bool hovering = false;
};

// The services of sketch mode, assembly editing, the navigator and reference repair the flow calls (the feature
// command engine it calls directly). Each starts empty; an empty one answers "nothing" (no placement, not taken,
// no rows) and does nothing.
struct Engine {
  // ---- sketch mode ----
  std::function<SketchStart(AppState&)> sketch_start;
  std::function<std::optional<document::SketchPlane>(const AppState&, const Item&)> placement_of;
  // While Sketch waits for a plane: the pick belongs to a sketch through a corner; taking it (true once the
  // picks hold the corner and its parallel plane); the pick is a flat face or plane feature a sketch can lie on.
  std::function<bool(const AppState&, const Item&)> takes_through_corner;
  std::function<bool(AppState&, const Item&)> through_corner;
  std::function<bool(const AppState&, const Item&)> flat_face;
  // Opens the 3D sketch mode on a new 3D sketch; runs a (first, second) tool pair of the open one.
  std::function<void(AppState&)> sketch3_open;
  std::function<void(AppState&, std::uint8_t first, std::uint8_t second)> sketch3_slot;
  // ---- reference repair ----
  // The feature's broken picks, with their candidates; rows the user repaired are marked so.
  std::function<std::vector<repair::Row>(const DesignDoc&, std::uint64_t feature)> repair_rows;
  // The replacements candidate k of the row stands for (the row's pick and the others that lost the same
  // face), resolved on the part against the last healthy part (the design as it was without one); or why not.
  std::function<std::expected<std::vector<repair::Replacement>, std::string>(
      const ombric_part::part::Part&, const ombric_part::part::Part& healthy, std::uint64_t feature, const repair::Row&,
      std::size_t candidate)>
      repair_choose;
  // Replaces the picks of the feature and commits; the (field, index) pairs replaced, or why not.
  std::function<std::expected<std::vector<std::pair<std::string, std::size_t>>, std::string>(
      ombric_part::part::Part&, std::uint64_t feature, const std::vector<repair::Replacement>&)>
      repair_replace;
  // ---- assembly editing ----
  // Fix, BOM, Insert and Measure of Assembly mode, by label.
  std::function<void(AppState&, std::string_view label)> assembly_verb;
  // Starts the Mate command with the part picks.
  std::function<void(AppState&, std::vector<Item> picks)> open_mate;
  // The front tab owns the mate session or the insert session.
  std::function<bool(const AppState&)> mating;
  std::function<bool(const AppState&)> inserting;
  // The open Mate session's actions: the next reading, flip the alignment, open the limits.
  enum class MateStep : std::uint8_t { NextReading = 0, Flip = 1, Limits = 2 };
  std::function<void(AppState&, MateStep what)> mate_action;
  // The insert session: flip the ghost (hovering again where it was), show the list again.
  std::function<void(AppState&)> insert_flip;
  std::function<void(AppState&)> insert_list;
  // ---- Done, Esc and committing ----
  // The navigator takes ⏎ or Esc (a delete waiting for confirmation and the like).
  std::function<bool(AppState&)> nav_enter;
  std::function<bool(AppState&)> nav_esc;
  // The open 3D sketch finishes; why it cannot.
  std::function<bool(AppState&)> sketch3_done;
  std::function<std::optional<std::string>(const AppState&)> sketch3_blocked;
  // Sketch mode: why Done cannot finish the sketch; finishing it (false when it does not act); clearing a
  // pending marker (false without one); a dimension being edited or its value entered; the corner question.
  std::function<std::optional<std::string>(const AppState&)> sketch_blocked;
  std::function<bool(AppState&)> sketch_finish;
  std::function<bool(AppState&)> sketch_clear_pending;
  std::function<bool(const AppState&)> sketch_value_open;
  std::function<std::optional<std::string>(const AppState&)> corner_ask;
  // Sketch mode: runs a sketch verb that acts at once rather than arming a tool (Fix, Unfix, the text
  // verbs); false for the verbs it leaves to arming.
  std::function<bool(AppState&, std::string_view label)> sketch_verb;
  // Insert, Mate and Measure of the front tab: their state, Esc on them (in that order), cancelling Insert
  // or Mate, Insert's or Mate's reason why Done cannot run, and finishing them (false when neither is open).
  std::function<AsmSessions(const AppState&)> sessions;
  std::function<bool(AppState&)> asm_esc;
  std::function<bool(AppState&)> asm_cancel;
  std::function<std::optional<std::string>(const AppState&)> asm_blocked;
  std::function<bool(AppState&)> asm_done;
  // ---- selection edits ----
  // An assembly tab's Edit of placed parts; false when nothing was picked for it.
  std::function<bool(AppState&)> asm_edit;
  // The navigator's hide and delete of what it shows; false when it did not act.
  std::function<bool(AppState&)> nav_hide;
  std::function<bool(AppState&)> nav_delete;
  // A sketch of the design opened in sketch mode, a 3D sketch in its mode; the sketch was just finished
  // (asking uses the record up).
  std::function<void(AppState&, std::uint64_t sketch)> sketch_edit;
  std::function<void(AppState&, std::uint64_t sketch)> sketch3_edit;
  std::function<bool(AppState&, std::uint64_t sketch)> just_finished;
};

// The armed record as the feature command engine's command: a schema-driven form's, else the slots with the
// options on, the values, choices, hole places, extra pick and formulas; none before the record has slots.
std::optional<engine::command::Command> armed_command(const Armed& armed);
// (well name, well prompt) of the command's slot; empty past its slots.
std::pair<std::string, std::string> well_of(const engine::command::Command& command, std::size_t slot);

// What a command wants picked before its slots exist: a face; a face or a standard plane; a face or a feature;
// a face or a body; a face, an edge on one of the tab's bodies, or a body; a feature or a body; nothing.
enum class Wants : std::uint8_t {
  Face = 0,
  FaceOrPlane = 1,
  FaceOrFeature = 2,
  FaceOrBody = 3,
  FaceEdgeOrBody = 4,
  FeatureOrBody = 5,
  Nothing = 6,
};

// The want table: what a command takes before its slots exist.
struct Want {
  std::string_view command;
  std::uint8_t count = 1;
  Wants want = Wants::Face;
  std::string_view prompt;

  // The row of the command, or null.
  static const Want* of(std::string_view command);
  // Whether an item of the tab counts for the want.
  static bool takes(Wants want, std::size_t rows, std::size_t bodies, const Item& item);
};

// Whether the open command takes an item: no, yes, or not decided by its slots.
enum class Takes : std::uint8_t { No = 0, Yes = 1, Undecided = 2 };

// A set-aside command's record as the "Reopen" action carries it.
struct AsideRecord {
  Armed armed;
  std::vector<Item> selection;
  document::DocId doc;
};

// ---- free functions ----
// Values with the default Depth of an Extrude or Cut: 20 mm in the display unit, rounded to a nice number.
std::vector<std::pair<std::string, double>> with_depth(std::string_view name,
                                                       std::vector<std::pair<std::string, double>> values);
// 20 mm as a starting length in the unit (mm, cm, m, in): 20, 2, 0.02, 1.
double default_depth(ombric_part::feature::LengthUnit unit);
// The code of what the command makes, for the tree row's icon and kind.
std::uint8_t feature_kind(std::string_view name);
// What a sketch tool wants first.
std::string_view sketch_tool_prompt(std::string_view tool);
// "<head> · 2 edges not taken".
std::string not_taken(std::string_view reason, std::span<const Item> items);
// The labels of the armed command's tool-bar verbs that are on, in table order.
std::vector<std::string> option_labels(const Armed& armed);
// The tool bar of the command: its ten verbs with the removed ones emptied; null without one.
const commands::CommandRow* tool_bar(std::string_view command);

// ---- arming (the front tab) ----
void arm(AppState& state, std::string_view name);
void start_verb(AppState& state, std::string_view label);
void press_verb(AppState& state, std::uint8_t slot);
void press_slot(AppState& state, std::uint8_t slot);
void start_on(AppState& state, std::string_view label, const Item& item);
void enter_sketch(AppState& state);
void name_armed(AppState& state);
bool takes_picks(const AppState& state);
bool takes_extra(const AppState& state, const Item& item);
Takes command_takes(const AppState& state, const Item& item);
bool takes_reference(const AppState& state, const Item& item);
bool picking_plane(const AppState& state);
// A pick while Sketch waits for a plane: the corner setup, or the plane or flat face the sketch starts on.
// False when it is neither and the pick goes to the plain selection rules.
bool take_plane(AppState& state, const Item& item);

// ---- tool bars and options ----
void toggle_option(AppState& state, const commands::VerbDef& verb);
void repress(AppState& state);
std::optional<std::string> repress_key(const AppState& state);
action::Action more_action(const AppState& state, bool palette);
// What a label of the command's More list stands for: the choice it makes, or why it is not there.
MoreEntry more_entry(const engine::command::Command& command, std::string_view label);
std::optional<std::pair<std::string, std::vector<std::pair<std::string, MoreEntry>>>> command_more(
    const AppState& state);

// ---- picks ----
void pick_into_command(AppState& state, Item item);
void box_select(AppState& state, std::vector<Item> items, bool additive);
ombric_core::selection::item::ItemKind box_kind(const AppState& state);
bool holds(const AppState& state, const Item& item);
void refill(AppState& state);
bool drop_last_pick(AppState& state);
void unhold(AppState& state, std::optional<std::uint64_t> feature);
action::Action aside(const AppState& state, Armed armed);
void set_aside(AppState& state);
void reopen_aside(AppState& state, const Aside& aside);
std::string finish_first(const AppState& state);
void dimension_positions(AppState& state, std::uint64_t feature);

// ---- Done, Esc and discarding ----
// An undo label: the name as is when it already begins with the verb, else "{verb} '{name}'".
std::string step_label(std::string_view verb, std::string_view name);
// "Insert Bolt ×3 (1 mate)" from the inserted designs' names and the mate count.
std::string insert_label(std::span<const std::string> designs, std::size_t mates);
void done(AppState& state);
void commit_command(AppState& state, Armed armed);
void cancel(AppState& state);
bool discard_command(AppState& state);
void discard_sketch(AppState& state);
std::optional<std::string_view> esc_first(const AppState& state);
std::optional<action::Action> edit_refusal(const AppState& state, const Item& item);
action::Action no_edit(const AppState& state, const Item& item);

// ---- selection edits ----
void edit_selection(AppState& state);
void edit_item(AppState& state, const Item& item);
void hide_selection(AppState& state);
void delete_selection(AppState& state);
void arm_design_edit(AppState& state, const engine::command::Command& reopened, std::uint64_t feature,
                     std::string name);
// "Delete mate 'M1'" for one mate, "Delete 3 mates" for more.
std::string delete_mates_label(std::span<const std::string> names);
// The mate's name in the front assembly (its id without one).
std::string mate_name(const AppState& state, std::uint64_t mate);

// ---- hole placement (the armed Hole) ----
void seed_places(AppState& state);
void place_hole(AppState& state, const action::P3& point, const action::P3& dir);
void move_hole(AppState& state, std::size_t index, const action::P3& point, const action::P3& dir);
void drop_hole(AppState& state);
void put_hole_back(AppState& state);
void set_place(AppState& state, std::size_t index, std::uint8_t axis, bool commit, double value);
void remove_hole(AppState& state, std::size_t index);
void set_position(AppState& state, std::uint64_t feature, std::size_t index, std::uint8_t axis, double value);
bool places_hole(const AppState& state, const Item& item);
bool starts_holes(const AppState& state, const Item& item);
bool drills_over(const AppState& state, const Item& item);

// The command flow's handler of actions: arming, picks, Done, Esc, edits of the selection and holes; false
// for any other action and for a Choose the armed command does not take.
bool handle(AppState& state, const action::Action& action);
// Hands the shell the slot refill, `finish_first` and what the canvas asks, with the engine services to call.
void install(Seams& seams, std::shared_ptr<const Engine> engine);
// The program's reference repair and Assembly-mode verb services.
std::shared_ptr<const Engine> feature_engine();

}  // namespace tarnel_fe::state::command
