// Feature patterns: copies of the tool bodies of seed features, laid out by a rigid motion.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_sketch/plane.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_part::part {

// A function from one solid to its copies in copy-number order (the solid itself left out).
using Copier =
    std::function<std::expected<std::vector<cadkernel::topo::Solid>, std::string>(const cadkernel::topo::Solid&)>;

// A pattern places at most this many instances, its original included.
inline constexpr std::uint64_t MAX_PATTERN_INSTANCES = 10000;

// "a pattern places at most 10000 instances, not N; lower the count" for more, else nothing.
std::optional<std::string> too_many_instances(std::uint64_t instances);

// The points mapped into space through the plane, as displacements of the second and later points from
// the first; nothing for no points.
std::optional<std::vector<cadkernel::math::Vec3>> offsets_from_first(std::span<const ombric_sketch::profile::Vec2> points,
                                                                     const ombric_sketch::plane::SketchPlane& plane);

// Displacements of the second and later of `count` instances spread evenly by arc length along the curve
// (over its whole length when closed, else from end to end).
std::expected<std::vector<cadkernel::math::Vec3>, std::string> curve_offsets(
    const cadkernel::geom::nurbs::curve::NurbsCurve& curve, std::uint64_t count);
// Displacements of a grid, row by row along `first`, the very first place left out.
std::expected<std::vector<cadkernel::math::Vec3>, std::string> grid_offsets(const feature::PatternRun& first,
                                                                           const feature::PatternRun& second);

// The face tag of copy `copy` of tool `tool` of seed feature `seed` whose face carried `tag`.
std::uint64_t copy_tag(std::uint64_t tag, std::uint64_t seed, std::size_t tool, std::uint64_t copy);

}  // namespace ombric_part::part
