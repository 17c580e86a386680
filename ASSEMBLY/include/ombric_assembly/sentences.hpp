// The words the assembly uses about mates: the short name sentences quote, the label of a mate's
// alignment, the sentence of the mates one mate conflicts with, and the test that a free motion runs
// along a mate end's axis.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "cadkernel/math.hpp"
#include "ombric_assembly/assembly.hpp"
#include "ombric_assembly/model.hpp"
#include "ombric_assembly/readings.hpp"
#include "ombric_assembly/resolve/types.hpp"
#include "ombric_assembly/solver/solution.hpp"

namespace ombric_assembly::sentences {

// The conflict sentence of one mate: the mates it is about (without its own id) and its own id.
struct MateConflict {
  std::string text;
  std::vector<std::uint64_t> others;
  std::uint64_t mate = 0;

  friend bool operator==(const MateConflict&, const MateConflict&) = default;
};

// "shaft", "boss", "bore" or "hole"; none for a pick on no round feature.
std::optional<std::string_view> round_word(readings::RoundFeature feature);

// The mate's name when it has one, else its ends in words: "Wheel in Motor hole", "Carriage along Rail".
std::string mate_name(const resolve::Library& library, const resolve::Resolved& resolved, const model::Mate& mate);
// The label of the mate's current alignment ("Shaft in hole", "Face to face"); none for kinds without
// one or ends that do not read.
std::optional<std::string> alignment_words(const resolve::Library& library, const resolve::Resolved& resolved,
                                           const model::Mate& mate);
// The sentence of the mate of the first id, about the mates of the others; none for an empty list or an
// id the assembly does not hold.
std::optional<MateConflict> conflict(const assembly::Assembly& assembly, const resolve::Library& library,
                                     const resolve::Resolved& resolved, std::span<const std::uint64_t> ids);
// The free motion runs along the end's z axis; a turn must also pass through its axis line.
bool along_axis(const std::optional<cadkernel::math::Frame>& end, const solver::Axis& motion);

}  // namespace ombric_assembly::sentences
