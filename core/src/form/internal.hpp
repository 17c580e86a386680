// Helpers shared by the form's sources: the starting length of a millimetre value and the axis planes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

#include "ombric_part/feature/placement.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::part {
struct Part;
struct FeatureResult;
class FeatureList;
}  // namespace ombric_part::part
namespace ombric_sketch::model {
struct Sketch;
}

namespace ombric_core::form::detail {

// The millimetre value in the units (any units byte past 3 reads as inch), a positive finite result
// rounded to the nearest of 1, 2, 2.5, 5 and 10 times its power of ten on a logarithmic scale.
double starting_length(double mm, std::uint8_t units);

// The plane square to world axis 0, 1 or 2 as a placement; any other index reads as 2.
ombric_part::feature::Placement axis_plane(std::size_t index);

// The sketch of the first feature with the id, when it is a 2D sketch.
const ombric_sketch::model::Sketch* sketch_named(const ombric_part::part::FeatureList& features,
                                                 std::optional<std::uint64_t> id);
// The bodies of the part's last result; none when nothing is built.
std::span<const cadkernel::topo::Solid> final_bodies(const ombric_part::part::Part& part);
// The first result of the feature; null when it has none.
const ombric_part::part::FeatureResult* result_of(const ombric_part::part::Part& part, std::uint64_t feature);

}  // namespace ombric_core::form::detail
