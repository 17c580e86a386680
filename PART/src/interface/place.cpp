// The solids of an imported assembly tree placed into one list of named solids.
#include <cstddef>
#include <string>

#include "base/white_space.hpp"
#include "cadkernel/io/step.hpp"
#include "ombric_part/interface.hpp"

namespace ombric_part::interface {

void place(const cadkernel::io::step::StepAssembly& tree, std::size_t node, const cadkernel::math::Transform& transform,
           std::size_t depth, std::vector<PlacedSolid>& out) {
  if (node >= tree.products.size()) return;
  const auto& product = tree.products[node];
  std::optional<std::string> name;
  if (product.solids.size() == 1) {
    const auto trimmed = base::trim(product.name);
    if (!trimmed.empty()) name = std::string(trimmed);
  }
  const bool identity = transform == cadkernel::math::Transform::identity();
  for (const auto& solid : product.solids) {
    out.push_back({name, identity ? solid : solid.transformed(transform)});
  }
  if (depth == 0) return;
  for (const auto& link : tree.instances) {
    if (link.parent != node) continue;
    place(tree, link.child, transform.then_after(link.transform), depth - 1, out);
  }
}

}  // namespace ombric_part::interface
