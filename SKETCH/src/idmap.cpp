// The id search shared by every lookup and insert of IdMap.
#include "ombric_sketch/idmap.hpp"

#include <algorithm>

#include "base/panic.hpp"

namespace ombric_sketch::idmap {

Position find(std::span<const std::uint64_t> ids, std::uint64_t id) {
  const std::size_t n = ids.size();
  if (n == 0) return {false, 0};
  // Fresh ids only grow, so the common append costs one comparison.
  if (id > ids[n - 1]) return {false, n};
  if (id <= ids[0]) return {id == ids[0], 0};
  // Ids come from one counter shared by every table, so each table's ids are spread fairly evenly: a
  // guess from the id's place between the first and the last, and a few steps from it, find most of them
  // without a search over the whole list. The answer is the first index whose id is not below `id`.
  constexpr int WALK = 4;
  const double place = static_cast<double>(id - ids[0]) / static_cast<double>(ids[n - 1] - ids[0]);
  const std::size_t guess = std::min(static_cast<std::size_t>(place * static_cast<double>(n - 1)), n - 1);
  std::size_t lo = 0, hi = n;  // the answer lies in [lo, hi]
  if (ids[guess] < id) {
    lo = guess + 1;
    for (int k = 0; k < WALK && lo < n; ++k, ++lo) {
      if (ids[lo] >= id) return {ids[lo] == id, lo};
    }
  } else {
    if (ids[guess] == id) return {true, guess};
    hi = guess;
    for (int k = 0; k < WALK && hi > 0; ++k, --hi) {
      if (ids[hi - 1] <= id) return ids[hi - 1] == id ? Position{true, hi - 1} : Position{false, hi};
    }
  }
  const std::size_t at = static_cast<std::size_t>(std::lower_bound(ids.begin() + static_cast<std::ptrdiff_t>(lo),
                                                                   ids.begin() + static_cast<std::ptrdiff_t>(hi), id) -
                                                  ids.begin());
  return {at < n && ids[at] == id, at};
}

void missing_id() { base::panic("no entry for this id"); }

}  // namespace ombric_sketch::idmap
