// What a design's parameters reach.
#pragma once

#include <string_view>
#include <vector>

#include "ombric_part/feature/refs.hpp"

namespace ombric_part::part {
struct Part;
}

namespace tarnel_fe::engine::params {

// The bodies whose shape the parameter drives. Answers none until the design engine tracks what each
// parameter drives.
std::vector<ombric_part::feature::BodyKey> driven_parts(const ombric_part::part::Part& part, std::string_view name);

}  // namespace tarnel_fe::engine::params
