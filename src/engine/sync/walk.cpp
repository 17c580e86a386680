// The walk back through a part's own undo steps.
#include "tarnel_fe/engine/sync/walk.hpp"

namespace tarnel_fe::engine::sync {

std::optional<Walk::Step> Walk::step() {
  if (left_ == 0) return std::nullopt;
  const ombric_part::part::Step& at = part_->undo[--left_];
  return Step{at.label.value_or(""), at.detail};
}

}  // namespace tarnel_fe::engine::sync
