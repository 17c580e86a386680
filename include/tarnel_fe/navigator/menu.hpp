// One entry of a pop-up menu: a labelled row that queues an action, a dimmed row that tells why it cannot
// run, or a separator line.
#pragma once

#include <optional>
#include <string>

#include "tarnel_fe/state/action.hpp"

namespace tarnel_fe::navigator::menu {

struct Entry {
  // None for a separator.
  std::optional<std::string> label;
  // The sentence a dimmed entry shows.
  std::optional<std::string> reason;
  state::action::Action action;
  std::optional<std::string> key;
  bool enabled = true;

  static Entry separator() { return Entry{std::nullopt, std::nullopt, state::action::Action{}, std::nullopt, false}; }
  bool is_separator() const { return !label.has_value(); }
  friend bool operator==(const Entry&, const Entry&) = default;
};

}  // namespace tarnel_fe::navigator::menu
