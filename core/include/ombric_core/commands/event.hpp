// The log of commands run for someone: what landed as an undo step and what was refused.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "ombric_core/commands/invoke.hpp"

namespace ombric_core::commands::event {

struct CommandEvent {
  // The lines landed as one undo step with this label.
  struct Landed {
    std::string label;
    friend bool operator==(const Landed&, const Landed&) = default;
  };
  // A line was refused; the label the step would have had.
  struct Refused {
    std::string label;
    std::string reason;
    friend bool operator==(const Refused&, const Refused&) = default;
  };
  std::variant<Landed, Refused> kind;
  invoke::Actor actor;
  friend bool operator==(const CommandEvent&, const CommandEvent&) = default;
};

// Append-only, in the order pushed.
struct Events {
  std::vector<CommandEvent> events;

  void push(CommandEvent event);
};

}  // namespace ombric_core::commands::event
