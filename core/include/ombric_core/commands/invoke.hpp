// Calls of commands: whether a part can give a command the inputs it needs at all.
#pragma once

#include "ombric_core/commands.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::commands::invoke {

// Whether the part can supply this kind of input at all; counts and the selection are not looked at.
bool part_has(const ombric_part::part::Part& part, NeedKind kind);

}  // namespace ombric_core::commands::invoke
