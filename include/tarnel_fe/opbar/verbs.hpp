// A verb that the current picks offer on the operation bar: its name, its key text and what it does.
#pragma once

#include <optional>
#include <string>

#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::opbar::verbs {

struct Verb {
  std::string name;
  std::optional<std::string> key;
  // None: the verb does nothing here.
  std::optional<state::action::Action> action;
  friend bool operator==(const Verb&, const Verb&) = default;
};

}  // namespace tarnel_fe::opbar::verbs
