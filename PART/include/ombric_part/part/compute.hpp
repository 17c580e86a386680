// What the evaluation of one feature shares with its callers: the key under which a modelled thread's cut
// is remembered, and the guard that bounds an arm's re-evaluation of a modified copy of its own feature.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ombric_part/feature/kind.hpp"

namespace cadkernel::topo {
struct Solid;
}

namespace ombric_part::part {

// The memo key of a thread cut: the FNV-1a hash of the body's native text folded with the edge index, the
// pitch and length (-1 when absent), the hand, the chamfer and the unit scale (millimetres per part unit).
std::uint64_t thread_memo_key(const cadkernel::topo::Solid& body, std::size_t edge,
                              const feature::FeatureKind::ModelledThread& thread, double unit_scale);

// One level of feature evaluation on this thread; an arm may evaluate its own feature once more inside
// it. A deeper level raises an internal error; `Part::compute` fails the feature before it gets there.
class ComputeDepth {
 public:
  ComputeDepth();
  ~ComputeDepth();
  ComputeDepth(const ComputeDepth&) = delete;
  ComputeDepth& operator=(const ComputeDepth&) = delete;
};

}  // namespace ombric_part::part
