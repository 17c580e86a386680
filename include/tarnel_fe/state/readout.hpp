// The front tab's commit control (the Done and discard buttons of the active command or mode) and the
// check telling why Done cannot run now. GUI thread only.
#pragma once

#include <optional>
#include <string>

#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::state {
class AppState;
}  // namespace tarnel_fe::state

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

}  // namespace tarnel_fe::state::readout
