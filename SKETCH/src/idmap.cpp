// The id search shared by every lookup and insert of IdMap.
#include "ombric_sketch/idmap.hpp"

#include "base/panic.hpp"

namespace ombric_sketch::idmap {

Position find(std::span<const std::uint64_t> ids, std::uint64_t id) {
  const std::size_t n = ids.size();
  if (n == 0) return {false, 0};
  // Fresh ids only grow, so the common append costs one comparison.
  if (id > ids[n - 1]) return {false, n};
  std::size_t base = 0;
  std::size_t size = n;
  while (size > 1) {
    const std::size_t half = size / 2;
    base = id >= ids[base + half] ? base + half : base;
    size -= half;
  }
  if (ids[base] == id) return {true, base};
  return {false, ids[base] < id ? base + 1 : base};
}

void missing_id() { base::panic("no entry for this id"); }

}  // namespace ombric_sketch::idmap
