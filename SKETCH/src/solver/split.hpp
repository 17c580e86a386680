// The clusters of a planar problem found without building them all: every unknown's and block's cluster
// number, and the chosen clusters built exactly as the full split builds them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::solver::detail {

struct Split {
  static constexpr std::uint32_t none = static_cast<std::uint32_t>(-1);
  std::vector<Block> blocks;            // the problem's blocks, in order
  std::vector<std::uint32_t> of_unknown;  // cluster of each unknown, numbered by its lowest unknown
  std::vector<std::uint32_t> of_block;    // cluster of each block; `none` for a block without unknowns
  std::size_t count = 0;                  // number of clusters
  // Unknowns of cluster c, increasing: members[starts[c]] up to members[starts[c + 1]].
  std::vector<std::uint32_t> starts, members;
  // Unknowns of block b as found (unsorted): lists[list_starts[b]] up to lists[list_starts[b + 1]].
  std::vector<std::uint32_t> list_starts, lists;
};

// Whether the relation's rows are multiplied by the length scale (direction rows), so that a change of scale
// changes them.
bool weighs_by_scale(const model::Constraint& c);

void sort_unique_numbers(std::vector<std::uint32_t>& numbers);

// Numbers the clusters as `numeric::clusters` numbers them.
Split split(const Planar& planar);

// The split of `was` from that of `now`: a block of `was` whose relation and curves are unchanged in `now`
// (not marked in `changed_entities` / `changed_relations`, by position in `was`'s sketch) joins the unknowns
// its twin in `now` joins; the others are read again.
Split split_from(const Planar& was, const Planar& now, const Split& now_split, std::span<const char> changed_entities,
                 std::span<const char> changed_relations);

// The clusters `wanted` (increasing cluster numbers), each as `numeric::clusters` gives it.
std::vector<numeric::Cluster<Block>> clusters_of(const Planar& planar, const Split& split,
                                                 std::span<const std::uint32_t> wanted);

// The freedom of the points and entities whose `wanted_points` / `wanted_entities` flag is set (by position in
// the sketch's lists) from `solved`; every other entry is the one `previous` holds for the same id.
freedom::ConstraintAnalysis geometry_freedom_of(const model::Sketch& sketch, const Layout& layout,
                                                const numeric::Solved<Block>& solved,
                                                std::span<const char> wanted_points,
                                                std::span<const char> wanted_entities,
                                                const freedom::ConstraintAnalysis& previous);

}  // namespace ombric_sketch::solver::detail
