// Calls of commands: a command id with its name=value arguments and on whose behalf it runs, and whether
// a part can give a command the inputs it needs at all.
#pragma once

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ombric_core/commands.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::commands::invoke {

// Nobody in particular, or one or two texts naming the caller.
using Actor = std::variant<std::monostate, std::string, std::pair<std::string, std::string>>;

struct Invocation {
  std::string id;                                         // as written, not checked against the table
  std::vector<std::pair<std::string, std::string>> args;  // in the order written, repeats kept
  Actor actor;
  friend bool operator==(const Invocation&, const Invocation&) = default;
};

// Whether the part can supply this kind of input at all; counts and the selection are not looked at.
bool part_has(const ombric_part::part::Part& part, NeedKind kind);

}  // namespace ombric_core::commands::invoke
