// The system's light or dark appearance, read from the desktop portal's "color-scheme" setting over D-Bus.
#pragma once

#include <optional>

namespace tarnel_fe::platform {

// Dark or light as the desktop prefers it now; none when nothing answers (no session bus, no portal, no
// preference). The first call connects and follows later changes; each call takes the changes that arrived.
std::optional<bool> system_dark();

}  // namespace tarnel_fe::platform
