// What a design's parameters reach.
#include "tarnel_fe/engine/params.hpp"

namespace tarnel_fe::engine::params {

std::vector<ombric_part::feature::BodyKey> driven_parts(const ombric_part::part::Part&, std::string_view) { return {}; }

}  // namespace tarnel_fe::engine::params
