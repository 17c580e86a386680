// Cluster numbers of a planar problem by union-find over its blocks' unknowns, and the chosen clusters
// built from them.
#include "solver/split.hpp"

#include <algorithm>

namespace ombric_sketch::solver::detail {

namespace {

std::uint32_t split_root(std::vector<std::uint32_t>& parent, std::uint32_t u) {
  while (parent[u] != u) {
    parent[u] = parent[parent[u]];
    u = parent[u];
  }
  return u;
}

}  // namespace

Split split(const Planar& planar) {
  Split out;
  out.blocks = planar.blocks();
  const std::size_t n = planar.unknown_count();
  std::vector<std::uint32_t> parent(n);
  for (std::size_t u = 0; u < n; ++u) parent[u] = static_cast<std::uint32_t>(u);
  std::vector<std::size_t> vars;
  // First unknown of each block, or `none`.
  out.of_block.assign(out.blocks.size(), Split::none);
  for (std::size_t b = 0; b < out.blocks.size(); ++b) {
    planar.block_unknowns(out.blocks[b], vars);
    if (vars.empty()) continue;
    out.of_block[b] = static_cast<std::uint32_t>(vars.front());
    for (std::size_t t = 0; t + 1 < vars.size(); ++t) {
      const std::uint32_t a = split_root(parent, static_cast<std::uint32_t>(vars[t]));
      const std::uint32_t c = split_root(parent, static_cast<std::uint32_t>(vars[t + 1]));
      if (a != c) parent[a] = c;
    }
  }
  std::vector<std::uint32_t> number(n, Split::none);
  out.of_unknown.resize(n);
  for (std::size_t u = 0; u < n; ++u) {
    const std::uint32_t root = split_root(parent, static_cast<std::uint32_t>(u));
    if (number[root] == Split::none) number[root] = static_cast<std::uint32_t>(out.count++);
    out.of_unknown[u] = number[root];
  }
  for (std::uint32_t& c : out.of_block)
    if (c != Split::none) c = out.of_unknown[c];
  out.starts.assign(out.count + 1, 0);
  for (const std::uint32_t c : out.of_unknown) ++out.starts[c + 1];
  for (std::size_t c = 0; c < out.count; ++c) out.starts[c + 1] += out.starts[c];
  out.members.resize(n);
  std::vector<std::uint32_t> next(out.starts.begin(), out.starts.end() - 1);
  for (std::size_t u = 0; u < n; ++u) out.members[next[out.of_unknown[u]]++] = static_cast<std::uint32_t>(u);
  return out;
}

std::vector<numeric::Cluster<Block>> clusters_of(const Planar& planar, const Split& split,
                                                 std::span<const std::uint32_t> wanted) {
  std::vector<numeric::Cluster<Block>> out(wanted.size());
  if (wanted.empty()) return out;
  // Cluster number -> position in `wanted`.
  std::vector<std::uint32_t> slot(split.count, Split::none);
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
      u = static_cast<std::size_t>(std::ranges::lower_bound(cluster.vars, u) - cluster.vars.begin());
    }
    cluster.blocks.push_back(split.blocks[b]);
    cluster.local_vars.push_back(vars);
  }
  std::vector<std::uint32_t> owners;
  for (std::size_t i = 0; i < planar.item_ids.size(); ++i) {
    planar.item_unknowns(i, vars);
    owners.clear();
    for (const std::size_t u : vars) {
      const std::uint32_t c = split.of_unknown[u];
      if (slot[c] != Split::none) owners.push_back(slot[c]);
    }
    std::ranges::sort(owners);
    owners.erase(std::unique(owners.begin(), owners.end()), owners.end());
    for (const std::uint32_t k : owners) out[k].items.push_back(i);
  }
  return out;
}

}  // namespace ombric_sketch::solver::detail
