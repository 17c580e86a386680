// Reference repair on the front part tab: the broken references of its design, one choice staged per
// reference (use a candidate, clear the pick, suppress the feature, skip), and the staged choices applied as
// one undo step. The rows come from the feature command engine through `command::Engine`. GUI thread only.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/engine/repair_state.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::state::repair {

// Which reference of a feature a row is: its pick slot, the item within it and where the lost face was
// (compared exactly; a key with a hint never matches one without).
struct Key {
  std::uint64_t slot = 0;
  std::uint64_t item = 0;
  std::optional<std::array<double, 3>> hint;
  friend bool operator==(const Key&, const Key&) = default;
};

// Where a pick stands: found again, set by the user, changed shape, missing.
using engine::repair::State;

struct Candidate {
  std::string label;
  std::string reason;
  // The candidate face, marked while its row is pointed at (feature 0: none); not compared.
  ombric_part::feature::FaceRef face;
  friend bool operator==(const Candidate& a, const Candidate& b) { return a.label == b.label && a.reason == b.reason; }
};

// One broken pick of one feature, as the command engine's repair rows give it.
struct Row {
  Key key;
  State state = State::Lost;
  // (pick field, index) of every entry of the feature that held the lost reference.
  std::vector<std::pair<std::string, std::size_t>> uses;
  // The lost reference's readable name.
  std::string label;
  // Likeliest first.
  std::vector<Candidate> candidates;
  // What the engine needs to resolve a candidate again: the chosen pick's field and index, and the lost
  // reference.
  std::pair<std::string, std::size_t> slot;
  std::shared_ptr<const ombric_part::form::Ref> lost;

  bool waits() const { return state == State::Check || state == State::Lost; }
  friend bool operator==(const Row& a, const Row& b) {
    return a.key == b.key && a.state == b.state && a.uses == b.uses && a.label == b.label &&
           a.candidates == b.candidates && a.slot == b.slot;
  }
};

// A replacement the engine resolved: the pick field, its index and the new reference.
struct Replacement {
  std::string field;
  std::size_t index = 0;
  std::shared_ptr<const ombric_part::form::Ref> ref;
};

enum class Choice : std::uint8_t { Use = 0, Clear = 1, Suppress = 2, Skip = 3, Open = 4 };

struct Staged {
  Choice kind = Choice::Open;
  // The candidate of a Use.
  std::size_t index = 0;
  friend bool operator==(const Staged&, const Staged&) = default;
};

struct Broken {
  Row row;
  Staged staged;
  std::uint64_t feature = 0;
  bool seen = false;

  bool open() const { return staged.kind == Choice::Open; }
  // The same feature and reference key.
  bool same_reference(const Broken& other) const { return feature == other.feature && row.key == other.row.key; }
  // What Repair can do for a row without a candidate: "no likely face · ⌫ clears it, X suppresses, E edits"
  // (the rich form bolds the keys and words them in full).
  std::string ways_out(const engine::design::DesignDoc& design, bool rich, bool editable) const;
  friend bool operator==(const Broken&, const Broken&) = default;
};

// The design a Repair was opened on: its revision and health generation.
struct Stamp {
  std::uint64_t revision = 0;
  std::uint64_t health = 0;
  friend bool operator==(const Stamp&, const Stamp&) = default;
};

struct Repairing {
  std::vector<Broken> rows;
  std::size_t focus = 0;
  Stamp stamp;
  bool propagate = true;

  // For the feature panel: whether the row of that reference is focused, and the words of its choice.
  std::optional<std::pair<bool, std::optional<std::string>>> of_row(std::uint64_t feature, const Key& key) const;
  friend bool operator==(const Repairing&, const Repairing&) = default;
};

// Whether clearing the row's pick leaves every field it sits in with at least one pick.
bool clearable(const ombric_part::part::Part& part, const Broken& row);
// The fresh rows with what was staged and seen on the old row of the same reference: a staged Use only when
// the candidate at its index reads the same in both, else the row is open again.
std::vector<Broken> carried(const std::vector<Broken>& old, std::vector<Broken> fresh);
// Where the old focused reference sits in the fresh rows; 0 when it is gone.
std::size_t refocused(const std::vector<Broken>& old, std::size_t focus, const std::vector<Broken>& fresh);

// ---- queries of the front tab ----
const Repairing* repairing(const AppState& state);
// Every waiting row of the design, feature by feature in row order.
std::vector<Broken> broken(const AppState& state, const engine::design::DesignDoc& design);
// "2 of 3 · Fillet 1": the mode frame's subject.
std::optional<std::string> repair_subject(const AppState& state);
std::optional<std::string> repair_prompt(const AppState& state);
// Why a Repair verb is dimmed; none when it is available.
std::optional<std::string> repair_why(const AppState& state, std::string_view verb);

// ---- the open Repair ----
void repair(AppState& state);
void focus(AppState& state, std::size_t row);
void stage(AppState& state, Choice kind, std::size_t candidate);
void repair_stage_all(AppState& state, std::uint64_t feature);
void repair_stage_use(AppState& state, std::uint64_t feature, const Key& key, std::size_t candidate);
// Done while Repair is open and nothing is armed; false when Repair is not open.
bool repair_enter(AppState& state);
void repair_done(AppState& state);
// Leaves Repair without change; false when it was not open.
bool repair_cancel(AppState& state);
// A pressed slot of the Repair bar.
void repair_verb(AppState& state, std::string_view verb);

// Repair's handler of actions: opening it, staging or applying choices and Done; false for any other action.
bool handle(AppState& state, const action::Action& action);
// Hands the shell the per-frame refresh's services (the settled stamp, the rows, focusing).
void install(Seams& seams);

}  // namespace tarnel_fe::state::repair
