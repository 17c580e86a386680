// The structural text of the records an assembly holds, as diffs and lost references quote them:
// "ConnRef { path: [1], target: Named(\"top\") }".
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "ombric_assembly/model.hpp"

namespace ombric_assembly::debug {

std::string ids(std::span<const std::uint64_t> list);
std::string vec3(const model::Vec3& v);
std::string frame(const model::Frame& f);
std::string placement(const ombric_part::feature::Placement& p);
std::string connector(const ombric_part::interface::Connector& c);
std::string conn_ref(const model::ConnRef& end);
std::string source(const model::Source& s);
std::string pattern(const model::ComponentPattern& p);
std::string cut(const model::AsmCut& c);

}  // namespace ombric_assembly::debug
