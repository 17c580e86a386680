// The memo store of a part, shared by the part and its copies: finished thread cuts and preview results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <utility>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_part/part/result.hpp"
#include "ombric_part/part/state.hpp"

namespace ombric_part::part {

struct Previewed {
  State state;  // with the previewed feature in place at index
  FeatureResult result;
  std::size_t index = 0;
};

inline constexpr std::size_t MAX_CUTS = 8;
inline constexpr std::size_t MAX_PREVIEWS = 2;

struct Memos {
  std::vector<std::pair<std::uint64_t, cadkernel::topo::Solid>> cuts;  // oldest first; at most 8
  std::vector<Previewed> previews;                                     // oldest first; at most 2
};

// Only ever try-locked.
struct MemoStore {
  std::mutex mutex;
  Memos memos;

  // Appends the entry, dropping the oldest when full; nothing is stored when the store is busy.
  bool add_preview(Previewed entry);
};

}  // namespace ombric_part::part
