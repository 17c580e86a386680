// The commit control of the active command or mode: what Done and Cancel do and say.
#pragma once

#include <optional>
#include <string>

#include "tarnel_fe/state/action_type.hpp"

namespace tarnel_fe::state {

struct CommitControl {
  std::string label;
  std::string hint;
  // Why Done is blocked; none when it can run.
  std::optional<std::string> note;
  std::optional<std::string> done_key;
  action::Action done;
  action::Action cancel;
  std::optional<std::string> cancel_key;
};

}  // namespace tarnel_fe::state
