// The agent commands the service runs itself: the session commands and the status, params, log, undo,
// close and wait commands.
#pragma once

#include "tarnel_fe/state.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace tarnel_fe::state::agent {

Reply ls(AppState& state, const Call& call);
Reply use(AppState& state, const Call& call);
Reply status(AppState& state, const Call& call);
Reply params(AppState& state, const Call& call);
Reply log(AppState& state, const Call& call);
Reply undo(AppState& state, const Call& call);
Reply close(AppState& state, const Call& call);
Outcome wait(AppState& state, const Call& call);

// The seconds a call waits for a busy document before it is answered.
inline constexpr double kHeldMost = 30.0;

// A refusal: code 2.
inline Reply refused(std::string_view reason, std::string_view next) {
  return Reply{ombric_agent::proto::said(reason, next), 2};
}

}  // namespace tarnel_fe::state::agent
