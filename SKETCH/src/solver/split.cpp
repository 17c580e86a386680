// Cluster numbers of a planar problem by union-find over its blocks' unknowns, and the chosen clusters
// built from them.
#include "solver/split.hpp"

#include <algorithm>

namespace ombric_sketch::solver::detail {

namespace {

// Every root is its own parent, which is what ends the loop. Each step also points a node at its
// grandparent, so later lookups get shorter: with the chain 0 -> 1 -> 2 -> 3, a call for 0 sets
// parent[0] to 2, moves to 2, then to 3 and returns 3.
std::uint32_t split_root(std::vector<std::uint32_t>& parent, std::uint32_t u) {
  while (parent[u] != u) {
    parent[u] = parent[parent[u]];
    u = parent[u];
  }
  return u;
}

// Joins the unknowns of every block (a block's list written by `unknowns_of(block, vars)`, in any order) and numbers
// the clusters by their lowest unknown.
template <class UnknownsOf>
Split joined(std::vector<Block> blocks, std::size_t n, UnknownsOf&& unknowns_of) {
  Split out;
  out.blocks = std::move(blocks);
  std::vector<std::uint32_t> parent(n);
  for (std::size_t u = 0; u < n; ++u) parent[u] = static_cast<std::uint32_t>(u);
  std::vector<std::size_t> vars;
  out.of_block.assign(out.blocks.size(), Split::none);
  out.list_starts.reserve(out.blocks.size() + 1);
  out.list_starts.push_back(0);
  for (std::size_t b = 0; b < out.blocks.size(); ++b) {
    unknowns_of(out.blocks[b], vars);
    for (const std::size_t u : vars) out.lists.push_back(static_cast<std::uint32_t>(u));
    // Pushed before the empty check below, so a block without unknowns still gets its (empty)
    // range and list_starts[b + 1] exists for each block.
    out.list_starts.push_back(static_cast<std::uint32_t>(out.lists.size()));
    if (vars.empty()) continue;
    // Any unknown names the block's cluster.
    out.of_block[b] = static_cast<std::uint32_t>(vars.front());
    // Linking neighbours in the list is enough to join the whole block. Which root survives is
    // arbitrary, so roots cannot serve as cluster numbers.
    for (std::size_t t = 0; t + 1 < vars.size(); ++t) {
      const std::uint32_t a = split_root(parent, static_cast<std::uint32_t>(vars[t]));
      const std::uint32_t c = split_root(parent, static_cast<std::uint32_t>(vars[t + 1]));
      if (a != c) parent[a] = c;
    }
  }
  std::vector<std::uint32_t> number(n, Split::none);
  out.of_unknown.resize(n);
  // Going up through the unknowns, a root gets its number when its lowest member is met. With 4
  // unknowns and blocks joining {0, 3} and {1, 2}, of_unknown becomes 0, 1, 1, 0 and count 2.
  for (std::size_t u = 0; u < n; ++u) {
    const std::uint32_t root = split_root(parent, static_cast<std::uint32_t>(u));
    if (number[root] == Split::none) number[root] = static_cast<std::uint32_t>(out.count++);
    out.of_unknown[u] = number[root];
  }
  // Until here of_block holds an unknown, not a cluster, so this has to wait for of_unknown to be
  // complete.
  for (std::uint32_t& c : out.of_block)
    if (c != Split::none) c = out.of_unknown[c];
  // Counting sort by cluster: sizes are counted one place to the right, then summed. For
  // of_unknown 0, 1, 1, 0, starts is 0, 2, 4 and members 0, 3, 1, 2.
  out.starts.assign(out.count + 1, 0);
  for (const std::uint32_t c : out.of_unknown) ++out.starts[c + 1];
  for (std::size_t c = 0; c < out.count; ++c) out.starts[c + 1] += out.starts[c];
  out.members.resize(n);
  std::vector<std::uint32_t> next(out.starts.begin(), out.starts.end() - 1);
  // Filling in increasing u keeps each cluster's members sorted, which the binary search in
  // clusters_of needs.
  for (std::size_t u = 0; u < n; ++u) out.members[next[out.of_unknown[u]]++] = static_cast<std::uint32_t>(u);
  return out;
}

// Position of an id in a sorted id list, or `none`: through the problem's table when it has one.
std::size_t split_position(const Planar& planar, const std::vector<std::uint64_t>& ids, std::uint64_t id) {
  if (!planar.index.empty()) {
    const std::size_t at = id < planar.index.size() ? planar.index[id] : Planar::none;
    // The table's position counts only if this very list holds the id there; otherwise the id is
    // reported as absent.
    return at < ids.size() && ids[at] == id ? at : Planar::none;
  }
  const auto it = std::ranges::lower_bound(ids, id);
  return it != ids.end() && *it == id ? static_cast<std::size_t>(it - ids.begin()) : Planar::none;
}

}  // namespace

Split split(const Planar& planar) {
  return joined(planar.blocks(), planar.unknown_count(), [&planar](const Block& block, std::vector<std::size_t>& vars) {
    planar.block_unknowns(block, vars, false);
  });
}

Split split_from(const Planar& was, const Planar& now, const Split& now_split, std::span<const char> changed_entities,
                 std::span<const char> changed_relations) {
  const model::Sketch& base = was.sketch;
  // Unknown of `now` -> the same number's unknown in `was`.
  std::vector<std::size_t> to_was(now.unknown_count(), Planar::none);
  // Unknowns are matched by kind and id, since the same quantity can sit at different indices in
  // the two problems. A point's y follows its x directly. Unknowns that `was` lacks stay `none`.
  for (std::size_t u = 0; u < to_was.size(); ++u) {
    const Variable& v = now.layout.variables[u];
    if (v.kind == Variable::Kind::Radius) {
      to_was[u] = was.radius(v.id);
    } else if (const std::size_t x = was.point_x(v.id); x != Planar::none) {
      to_was[u] = v.kind == Variable::Kind::X ? x : x + 1;
    }
  }
  // An id missing from `was` counts as changed, so its block is read again.
  const auto entity_changed = [&](std::uint64_t id) {
    const std::size_t at = split_position(was, base.entities.ids, id);
    return at == Planar::none || changed_entities[at] != 0;
  };
  std::vector<std::uint64_t> refs;
  // It only moves forward, so the lambda below must see the blocks of `was` in their list order,
  // as `joined` passes them. If `now` has relations 3, 5, 7 and `was` has 3, 7, the walk steps
  // over 5 on reaching 7.
  std::size_t twin = 0;  // blocks of both lists run entity blocks first, then relations, each by id
  const auto before = [](const Block& a, const Block& b) {
    return a.kind != b.kind ? a.kind == Block::Kind::Entity : a.id < b.id;
  };
  return joined(was.blocks(), was.unknown_count(), [&](const Block& block, std::vector<std::size_t>& vars) {
    while (twin < now_split.blocks.size() && before(now_split.blocks[twin], block)) ++twin;
    bool same = twin < now_split.blocks.size() && now_split.blocks[twin] == block;
    if (same && block.kind == Block::Kind::Entity) {
      same = !entity_changed(block.id);
    } else if (same) {
      const std::size_t at = split_position(was, base.constraints.ids, block.id);
      same = at != Planar::none && changed_relations[at] == 0;
      if (same) {
        base.constraints.values[at].entity_refs_into(refs);
        // A relation's list is reused only if the curves it refers to are unchanged too, not just
        // the relation itself.
        same = std::ranges::none_of(refs, entity_changed);
      }
    }
    if (same) {
      // `vars` is shared between blocks and this branch appends, so the previous block's list must
      // go first.
      vars.clear();
      for (std::uint32_t k = now_split.list_starts[twin]; k < now_split.list_starts[twin + 1]; ++k) {
        const std::size_t u = to_was[now_split.lists[k]];
        // One unknown without a counterpart is enough to give up on the twin; the block is then
        // read from `was` below.
        if (u == Planar::none) {
          same = false;
          break;
        }
        vars.push_back(u);
      }
    }
    if (!same) was.block_unknowns(block, vars, false);
  });
}

std::vector<numeric::Cluster<Block>> clusters_of(const Planar& planar, const Split& split,
                                                 std::span<const std::uint32_t> wanted) {
  std::vector<numeric::Cluster<Block>> out(wanted.size());
  if (wanted.empty()) return out;
  // Cluster number -> position in `wanted`.
  std::vector<std::uint32_t> slot(split.count, Split::none);
  // Each wanted number must be below split.count, as it indexes `slot` unchecked. A repeated
  // number would leave the blocks and items with its last position only.
  for (std::size_t k = 0; k < wanted.size(); ++k) slot[wanted[k]] = static_cast<std::uint32_t>(k);
  for (std::size_t k = 0; k < wanted.size(); ++k) {
    const std::uint32_t c = wanted[k];
    out[k].vars.assign(split.members.begin() + split.starts[c], split.members.begin() + split.starts[c + 1]);
  }
  std::vector<std::size_t> vars;
  for (std::size_t b = 0; b < split.blocks.size(); ++b) {
    const std::uint32_t c = split.of_block[b];
    if (c == Split::none || slot[c] == Split::none) continue;
    auto& cluster = out[slot[c]];
    planar.block_unknowns(split.blocks[b], vars);
    for (std::size_t& u : vars) {
      // Turns a problem-wide index into a position within the cluster: with vars 0, 3, unknown 3
      // becomes 1. The search result is not checked, so the block's unknowns must all belong to
      // this cluster.
      u = static_cast<std::size_t>(std::ranges::lower_bound(cluster.vars, u) - cluster.vars.begin());
    }
    // Blocks and local_vars grow together, so equal positions in both describe the same block.
    cluster.blocks.push_back(split.blocks[b]);
    cluster.local_vars.push_back(vars);
  }
  std::vector<std::uint32_t> owners;
  for (std::size_t i = 0; i < planar.item_ids.size(); ++i) {
    planar.item_unknowns(i, vars);
    owners.clear();
    // An item's unknowns may lie in several clusters; those outside `wanted` are ignored.
    for (const std::size_t u : vars) {
      const std::uint32_t c = split.of_unknown[u];
      if (slot[c] != Split::none) owners.push_back(slot[c]);
    }
    std::ranges::sort(owners);
    // Without removing repeats, an item with two unknowns in one cluster would be listed there
    // twice.
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (const std::uint32_t k : owners) out[k].items.push_back(i);
  }
  return out;
}

}  // namespace ombric_sketch::solver::detail
