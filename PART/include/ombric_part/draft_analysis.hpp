// How steeply each face of a built part slopes against a pull direction, and the class a mould maker reads
// from that: released by the moving half, by the fixed half, too steep, or both ways.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ombric_part/feature/refs.hpp"

namespace ombric_part::draft_analysis {

// R below is the minimum draft.
enum class DraftClass : std::uint8_t {
  Positive,      // smallest draft at least R
  Negative,      // largest draft at most -R
  Insufficient,  // partly within (-R, R) without reaching both R and -R
  BothWays,      // reaches R and -R
};

// One analysed face; drafts in radians, asin of the pull direction against the outward normal.
struct FaceDraft {
  feature::BodyKey body;
  std::size_t face = 0;
  double min = 0.0;
  double max = 0.0;
  DraftClass class_ = DraftClass::Positive;

  friend bool operator==(const FaceDraft&, const FaceDraft&) = default;
};

// The class of a face whose drafts span [min, max].
DraftClass classify(double min, double max, double minimum_draft);

}  // namespace ombric_part::draft_analysis
