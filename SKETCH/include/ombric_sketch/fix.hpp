// Checked ways out of a conflict: one relation or dimension deleted, or one dimension made driven.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::fix {

struct Fix {
  std::vector<std::uint64_t> remove;       // relations and dimensions deleted (one id, or none)
  std::vector<std::uint64_t> make_driven;  // dimensions made driven (one id, or none)
  // (entity, largest distance any of its points moved in mm), largest first, ties in id order.
  std::vector<std::pair<std::uint64_t, double>> moved;
  model::Sketch sketch;  // after the fix, solved

  friend bool operator==(const Fix&, const Fix&) = default;
};

}  // namespace ombric_sketch::fix
