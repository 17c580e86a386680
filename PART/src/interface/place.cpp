// The solids of an imported assembly tree placed into one list of named solids.
#include <cstddef>
#include <string>
#include <utility>

#include "base/white_space.hpp"
#include "cadkernel/io/step.hpp"
#include "ombric_part/interface.hpp"

namespace ombric_part::interface {

namespace {

struct PlaceVisit {
  std::size_t node = 0;
  cadkernel::math::Transform transform;
  std::size_t depth = 0;
};

}  // namespace

std::expected<void, std::string> place(const cadkernel::io::step::StepAssembly& tree, std::size_t node,
                                       const cadkernel::math::Transform& transform, std::size_t depth,
                                       std::vector<PlacedSolid>& out) {
  const std::size_t products = tree.products.size();
  // The links of every product, in link order.
  std::vector<std::size_t> first(products + 1, 0);
  for (const auto& link : tree.instances)
    if (link.parent < products) ++first[link.parent + 1];
  for (std::size_t p = 0; p < products; ++p) first[p + 1] += first[p];
  std::vector<std::size_t> links(first[products]);
  {
    std::vector<std::size_t> fill(first.begin(), first.end() - 1);
    for (std::size_t i = 0; i < tree.instances.size(); ++i)
      if (tree.instances[i].parent < products) links[fill[tree.instances[i].parent]++] = i;
  }
  const auto too_many = [] {
    return std::unexpected("the file places more than " + std::to_string(MAX_PLACED) +
                           " solids; it can't be brought in");
  };
  // Depth first as a recursion would go: a node's solids, then each child's whole subtree in link order. The
  // first walk only counts, so that a file asking for too many solids is refused before any is copied.
  const auto walk = [&](bool copy) -> bool {
    std::vector<PlaceVisit> stack{{node, transform, depth}};
    std::size_t visited = 0;
    std::size_t placed = 0;
    while (!stack.empty()) {
      PlaceVisit at = std::move(stack.back());
      stack.pop_back();
      if (at.node >= products) continue;
      const auto& product = tree.products[at.node];
      placed += product.solids.size();
      if (++visited > MAX_PLACED || placed > MAX_PLACED) return false;
      if (copy) {
        std::optional<std::string> name;
        if (product.solids.size() == 1) {
          const auto trimmed = base::trim(product.name);
          if (!trimmed.empty()) name = std::string(trimmed);
        }
        const bool identity = at.transform == cadkernel::math::Transform::identity();
        for (const auto& solid : product.solids)
          out.push_back({name, identity ? solid : solid.transformed(at.transform)});
      }
      if (at.depth == 0) continue;
      for (std::size_t k = first[at.node + 1]; k > first[at.node]; --k) {
        const auto& link = tree.instances[links[k - 1]];
        stack.push_back({link.child, copy ? at.transform.then_after(link.transform) : at.transform, at.depth - 1});
      }
    }
    return true;
  };
  if (!walk(false)) return too_many();
  walk(true);
  return {};
}

}  // namespace ombric_part::interface
