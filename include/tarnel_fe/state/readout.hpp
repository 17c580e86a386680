// What the status line says of the front tab: the prompt sentence (what the user can do next) and the
// readout of what is selected; with the commit control (the Done and discard buttons of the active command
// or mode) and the check telling why Done cannot run now. Everything here only reads state. GUI thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <utility>

#include "ombric_core/selection/item.hpp"
#include "tarnel_fe/fwd.hpp"
#include "tarnel_fe/model/model.hpp"
#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::state::readout {

struct Commit {
  std::string discard;
  std::string done;
  // Why Done is dimmed.
  std::optional<std::string> blocked;
  action::Action action;
  std::optional<std::string> discard_key;
  std::optional<std::string> done_key;
};

// Why Done cannot run on the front tab now; none when it may.
std::optional<std::string> done_blocked(const AppState& state);
// The commit control of the front tab; none when nothing is active.
std::optional<Commit> commit(const AppState& state);

// The prompt sentence of the front tab; may be empty.
std::string prompt(const AppState& state);
// What is selected in the front tab; may be empty.
std::string selection_readout(const AppState& state);
// How many bodies the front tab shows: its design's last build, else its own model's parts.
std::size_t bodies(const AppState& state);
// The body name and "{End|Top|Bottom|Back|Front} face" of a face picked on one of the model's bodies, by the
// direction of the face's area-weighted normal; none for any other item.
std::optional<std::pair<std::string, std::string>> face_side(std::span<const model::Part> bodies,
                                                             const ombric_core::selection::item::Item& item);

}  // namespace tarnel_fe::state::readout
