// The sketch commands a host offers outside the canvas, each under a stable "sketch.…" id, with whether it
// can run now and why not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ombric_sketch/editor/host.hpp"

namespace ombric_sketch::editor::catalog {

enum class CommandGroup : std::uint8_t { Draw = 0, Dimension = 1, Modify = 2, Relation = 3, View = 4 };

// Whether an entry can run now. Only Ready and Adds come without a reason.
enum class Availability : std::uint8_t {
  Ready = 0,        // an entry that is not a relation, free to run
  Adds = 1,         // a relation that would add something new
  Holds = 2,        // the sketch already holds the relation
  Conflicts = 3,    // the relation fights the sketch's others
  Unavailable = 4,  // see the reason
};

inline constexpr std::string_view HOLDS_REASON = "The sketch already holds this.";
inline constexpr std::string_view CONFLICTS_REASON = "It conflicts with the sketch's other relations.";

// Entries in the list, always in one order.
inline constexpr std::size_t COMMAND_COUNT = 28;

struct CommandSpec {
  std::optional<std::string> reason;     // none when it can run
  std::optional<host::Command> command;  // none: the host carries it out, or it never runs
  std::string_view id;                   // static text
  std::string_view label;                // static text
  std::optional<std::string_view> twin;  // the entry Shift gives on the same key
  CommandGroup group = CommandGroup::Draw;
  Availability state = Availability::Ready;

  friend bool operator==(const CommandSpec&, const CommandSpec&) = default;
};

}  // namespace ombric_sketch::editor::catalog
