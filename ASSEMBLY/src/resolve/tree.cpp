// Reading the resolved occurrence tree: leaves by path, flexible positions, names and labels of
// occurrences, identities placed from several files, and the bodies a leaf shows.
#include <algorithm>

#include "ombric_assembly/files.hpp"
#include "ombric_assembly/resolve.hpp"

namespace ombric_assembly::resolve {

namespace {

bool same_path(std::span<const std::uint64_t> a, std::span<const std::uint64_t> b) {
  return std::ranges::equal(a, b);
}

// The first node of `nodes`, else of `failed`, at the path.
const Node* node_at(const Resolved& r, std::span<const std::uint64_t> path) {
  // Resolved nodes are searched before failed ones, so an occurrence whose design couldn't be
  // loaded can still be named; null means the path is in neither list.
  for (const auto& n : r.nodes)
    if (same_path(n.path, path)) return &n;
  for (const auto& [n, why] : r.failed)
    if (same_path(n.path, path)) return &n;
  return nullptr;
}

// Looks up a node for each prefix of the path, shortest first, and joins the chosen field: {3, 5}
// reads {3}, then {3, 5}. A prefix without a node adds neither text nor separator.
template <class Field>
std::string joined_over_prefixes(const Resolved& r, std::span<const std::uint64_t> path, std::string_view between,
                                 Field field) {
  std::string out;
  // A flag, not a test for empty `out`: an empty first field still counts, and a separator follows
  // it.
  bool first = true;
  for (std::size_t n = 1; n <= path.size(); ++n) {
    const Node* node = node_at(r, path.first(n));
    if (node == nullptr) continue;
    if (!first) out += between;
    out += field(*node);
    first = false;
  }
  return out;
}

// Design files compared component by component.
bool same_file(const std::string& a, const std::string& b) {
  return a == b || files::normalized(a) == files::normalized(b);
}

}  // namespace

// Goes through leaf_index, which holds positions in `leaves`; the pointer is good only until that
// vector reallocates. Null when no leaf has the path.
const Leaf* Resolved::leaf(std::span<const std::uint64_t> path) const {
  const auto at = leaf_index.find(Path(path.begin(), path.end()));
  return at == leaf_index.end() ? nullptr : &leaves[at->second];
}

// Splits the path into the flexible subassembly and the instance in it: {4, 9} finds the moved
// copy stored under {4}, then instance 9. The placement is relative to that subassembly, not to
// the world.
std::optional<cadkernel::math::Frame> Resolved::flex_placement(std::span<const std::uint64_t> path) const {
  // An empty path has no last number to split off; end() - 1 below needs at least one.
  if (path.empty()) return std::nullopt;
  const auto at = flexible.find(Path(path.begin(), path.end() - 1));
  if (at == flexible.end()) return std::nullopt;
  const auto& instances = at->second.state.instances;
  const auto found = std::ranges::find(instances, path.back(), &model::Instance::id);
  if (found == instances.end()) return std::nullopt;
  return found->placement;
}

std::string Resolved::occurrence_name(std::span<const std::uint64_t> path) const {
  return joined_over_prefixes(*this, path, "/", [](const Node& n) -> const std::string& { return n.name; });
}

std::string Resolved::occurrence_label(std::span<const std::uint64_t> path) const {
  return joined_over_prefixes(*this, path, " / ", [](const Node& n) -> const std::string& { return n.label; });
}

std::string Resolved::occurrence_display(std::span<const std::uint64_t> path) const {
  return joined_over_prefixes(*this, path, " / ", [](const Node& n) -> const std::string& { return n.display; });
}

// Groups the resolved nodes by document id, in order of first appearance, and lists the distinct
// files of each id. Failed occurrences take no part.
std::vector<std::pair<std::string, std::vector<std::string>>> Resolved::identity_conflicts() const {
  std::vector<std::pair<std::string, std::vector<std::string>>> groups;
  for (const auto& n : nodes) {
    const auto& id = n.source.id();
    auto group = std::ranges::find(groups, id, &std::pair<std::string, std::vector<std::string>>::first);
    if (group == groups.end()) {
      groups.push_back({id, {}});
      // The push may reallocate `groups`, so the iterator is taken afresh.
      group = groups.end() - 1;
    }
    auto& found = group->second;
    if (std::ranges::none_of(found, [&](const std::string& f) { return same_file(f, n.file); })) found.push_back(n.file);
  }
  // An id found in one file only is no conflict, however many occurrences place it.
  std::erase_if(groups, [](const auto& g) { return g.second.size() < 2; });
  return groups;
}

// A cut leaf shows the bodies stored for its path. Otherwise they come from the last result of the
// built design, all of them or the one the key names; an unbuilt design or a missing body gives an
// empty span. The span views storage it doesn't own.
std::span<const cadkernel::topo::Solid> Library::bodies(const Resolved& resolved, const Leaf& leaf) const {
  if (const auto cut = resolved.leaf_cuts.find(leaf.path); cut != resolved.leaf_cuts.end()) return cut->second.second;
  const Part* built = part(leaf.key);
  if (built == nullptr || built->results.empty() || !built->results.back().bodies) return {};
  const auto& solids = *built->results.back().bodies;
  if (!leaf.key.body) return solids;
  const auto at = built->body_index(*leaf.key.body);
  if (!at || *at >= solids.size()) return {};
  return {&solids[*at], 1};
}

}  // namespace ombric_assembly::resolve
