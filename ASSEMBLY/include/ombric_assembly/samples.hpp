// The sample assembly: a two-wheeled robot built from a chassis, two motors and two wheels through the
// public operations of the part library and the assembly, solved and applied.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_part/interface/connector.hpp"
#include "ombric_part/part.hpp"

namespace ombric_assembly::samples {

struct Sample {
  std::vector<std::pair<std::string, ombric_part::part::Part>> designs;  // (file name, design)
  assembly::Assembly assembly;                                           // with the solution applied
  std::string key;
  std::size_t total_dof = 0;
};

// Builds the robot, or the sentence that stopped it.
std::expected<Sample, std::string> robot();
// A new part with the metadata name, committed as one step when its metadata passes the check.
ombric_part::part::Part named(std::string_view name);
// A plane connector through the origin with the normal and x direction (1, 0, 0).
std::expected<ombric_part::interface::Connector, std::string> plane(cadkernel::math::Vec3 origin,
                                                                    cadkernel::math::Vec3 normal);
// The part rebuilt, refused when a feature did not build.
std::expected<ombric_part::part::Part, std::string> checked(ombric_part::part::Part part);

namespace m4 {

std::expected<Sample, std::string> robot();
// The wheel's "Bore and holes" sketch and cut.
std::expected<void, std::string> extrude(ombric_part::part::Part& part, const ombric_sketch::plane::SketchPlane& plane);
// One mate between named connectors on one-id paths; with_value gives it the value 0.
std::expected<std::uint64_t, std::string> mate(assembly::Assembly& assembly, model::MateKind kind,
                                               std::pair<std::uint64_t, std::string_view> a,
                                               std::pair<std::uint64_t, std::string_view> b, bool with_value);

}  // namespace m4

}  // namespace ombric_assembly::samples
