// References written under the older naming of inside faces (shell walls, thin-walled extrudes and
// revolves) moved onto the names those faces carry now, while an older part file is read.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "ombric_part/part/naming.hpp"
#include "ombric_part/refs_mut.hpp"

namespace cadkernel::topo {
struct Solid;
}
namespace ombric_part::part {
struct State;
}

namespace ombric_part::inside_names {

struct Legacy {
  std::vector<std::uint64_t> shells;   // shell and multi-thickness shell features, in feature order
  const part::State* state = nullptr;  // borrowed; features are looked up by id

  // The shells of the State, which must outlive the result.
  static Legacy of(const part::State& state);

  // Every tag a face named (feature, tag) could carry: the plain stamped tag, its inside copy under each
  // shell, then the feature's own inside copy when it is thin-walled.
  std::vector<std::uint64_t> tags(std::uint64_t feature, std::uint64_t tag) const;
  // Rewrites a face, edge or vertex reference to the current names of the element it meant; one that
  // matches nothing, or several without a hint to choose, stays as it was. Feature ids are left alone.
  void settle(std::span<const cadkernel::topo::Solid> bodies, const part::NameMap& names,
              const refs_mut::RefMut& reference) const;
};

}  // namespace ombric_part::inside_names
