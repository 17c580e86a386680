// The shared solid list of a feature, and its comparison by the solids' native texts.
#include "ombric_part/feature/bodies.hpp"

#include <utility>

#include "cadkernel/io/native.hpp"
#include "cadkernel/topo.hpp"

namespace ombric_part::feature {
namespace {

using List = std::vector<cadkernel::topo::Solid>;

// One list serves all default-made Bodies, so they allocate no list of their own, list_ is not
// null, and two of them compare equal by pointer.
const std::shared_ptr<const List>& empty_list() {
  static const std::shared_ptr<const List> list = std::make_shared<const List>();
  return list;
}

}  // namespace

Bodies::Bodies() : list_(empty_list()) {}

Bodies Bodies::from(std::vector<cadkernel::topo::Solid> solids) {
  Bodies bodies;
  bodies.list_ = std::make_shared<const List>(std::move(solids));
  return bodies;
}

std::size_t Bodies::size() const { return list_->size(); }

bool Bodies::same(const Bodies& a, const Bodies& b, std::string (*text)(const cadkernel::topo::Solid&)) {
  // Copies that share a list are equal without writing any text, which is the costly part.
  // Otherwise the order counts: the same solids in another order are not the same.
  if (a.list_ == b.list_) return true;
  if (a.list_->size() != b.list_->size()) return false;
  for (std::size_t i = 0; i < a.list_->size(); ++i)
    if (text((*a.list_)[i]) != text((*b.list_)[i])) return false;
  return true;
}

bool operator==(const Bodies& a, const Bodies& b) { return Bodies::same(a, b, &cadkernel::io::native::write); }

}  // namespace ombric_part::feature
