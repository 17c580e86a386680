// Measuring one or two picks of a part, worded in the part's length unit.
#pragma once

#include <expected>
#include <span>
#include <string>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_core/selection.hpp"

namespace ombric_part::part {
struct Part;
}

namespace ombric_core::measure {

struct Readout {
  std::vector<std::string> rows;  // one line per measured value, lengths in the part's unit
  // Witness points; the first two, when there are two, span the witness line.
  std::vector<cadkernel::math::Vec3> marks;
  friend bool operator==(const Readout&, const Readout&) = default;
};

// The part library's measurement of the picks in their order, or its refusal unchanged.
std::expected<Readout, std::string> part(const ombric_part::part::Part& part, std::span<const selection::Pick> picks);

}  // namespace ombric_core::measure
