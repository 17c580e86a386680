// Pieces of feature evaluation that stand on their own: the search for the largest blend that fits, and the
// rounding of its size for the message.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "ombric_part/feature/kind.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace cadkernel::control {
struct Control;
}

namespace ombric_part::part {

struct BlendFit {
  double fits = 0.0;                  // the largest size found to succeed
  double largest = 0.0;               // `fits` rounded down to two significant digits, as a message shows it
  std::vector<std::size_t> at_fault;  // positions in the blend's edge list of the edges that fail alone
};

// The blend tried on the bodies at its size halved up to six times, then eight bisections above the first
// size that works, then each edge alone at the full size. Nothing when even a 64th of the size fails or
// the stop flag rises between trials.
std::optional<BlendFit> largest_blend(std::span<const cadkernel::topo::Solid> bodies,
                                      const feature::FeatureKind::Blend& blend,
                                      const cadkernel::control::Control& control);

// x > 0 rounded down to two significant digits, as `callout::shown` writes it and reads back.
double two_digits_down(double x);

}  // namespace ombric_part::part
