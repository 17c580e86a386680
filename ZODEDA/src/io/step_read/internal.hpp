// Helpers shared by the STEP geometry readers: scaled numbers, unit vectors, knot expansion and
// arguments of the non-first parts of complex instances.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/io/step_read.hpp"

namespace cadkernel::io::step_read::detail {

// Weights this close to 1 count as 1 (a degree-1 B-spline with them is a polyline).
inline constexpr double UNIT_WEIGHT = 1e-12;

// v × factor; a product that is not finite is refused, naming the instance.
Result<double> scaled(std::uint64_t id, double v, double factor);
// v divided by its length, scaled first so that no square overflows; none for a length not above 1e-300.
std::optional<math::Vec3> unit_of(math::Vec3 v);
// The reference in argument index of the instance's first part.
Result<std::uint64_t> ref_at(const Reader& r, std::uint64_t id, std::size_t index);
// The number in argument index of the instance's first part, times factor.
Result<double> scaled_arg(const Reader& r, std::uint64_t id, std::size_t index, double factor);
// Argument index of a part of instance id.
Result<const Arg*> part_arg(std::uint64_t id, const Part& part, std::size_t index);
// A degree or multiplicity: truncated toward zero, negative and NaN give 0, saturating.
std::size_t count_of(double v);

// Knots expanded from multiplicities; sum is the saturating sum of the multiplicities. The vector is
// expanded only when the sum is count + degree + 1 for a degree the constructor accepts.
struct Knots {
  std::vector<double> values;
  std::uint64_t sum = 0;
  bool expanded = false;
};
Result<Knots> expand_knots(std::span<const Arg> mults, std::span<const Arg> knots, std::size_t degree,
                           std::size_t count);
// What the B-spline constructor says of a knot vector of `sum` entries for degree and count control points
// when that is not the right count.
std::string knot_count_problem(std::size_t degree, std::size_t count, std::uint64_t sum);

// Control points of a list of point references.
Result<std::vector<math::Vec3>> points(const Reader& r, std::span<const Arg> refs, double factor);

}  // namespace cadkernel::io::step_read::detail
