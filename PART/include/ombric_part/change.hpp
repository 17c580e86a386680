// What a previewed feature adds to the part and what it takes away, as separate volumes.
#pragma once

#include <span>
#include <vector>

#include "cadkernel/error.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::control {
struct Control;
}

namespace ombric_part::change {

// exact is false when the lists are the feature's tool bodies, a boolean having failed.
struct ChangeVolumes {
  std::vector<cadkernel::topo::Solid> added;
  std::vector<cadkernel::topo::Solid> removed;
  bool exact = true;
};

// A body as it was before the feature; touched when the feature acts on it.
struct Piece {
  cadkernel::topo::Solid body;
  bool touched = false;
};

// What is left of the solid after taking away each of the others whose box meets it.
cadkernel::Result<cadkernel::topo::Solid> minus(const cadkernel::topo::Solid& solid,
                                                std::span<const cadkernel::topo::Solid> others,
                                                const cadkernel::control::Control& options);

}  // namespace ombric_part::change
