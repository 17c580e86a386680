// The command event log.
#include "ombric_core/commands/event.hpp"

namespace ombric_core::commands::event {

void Events::push(CommandEvent event) { events.push_back(std::move(event)); }

}  // namespace ombric_core::commands::event
