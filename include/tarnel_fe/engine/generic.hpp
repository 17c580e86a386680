// The generic way to edit a feature that has no command of its own: its feature form.
#pragma once

#include <cstdint>
#include <optional>

#include "ombric_core/form.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace tarnel_fe::engine::design {
struct DesignDoc;
}

namespace tarnel_fe::engine::generic {

// The form that edits the design's feature; none when the feature is gone or has no form.
std::optional<ombric_core::form::Form> reopen(const design::DesignDoc& design, std::uint64_t feature);
// The form's command, named as the feature it edits.
command::Command command(const design::DesignDoc& design, ombric_core::form::Form form);

}  // namespace tarnel_fe::engine::generic
