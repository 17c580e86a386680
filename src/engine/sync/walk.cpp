// The walk back through a part's undo steps and the earlier versions kept before installs.
#include "tarnel_fe/engine/sync/walk.hpp"

namespace tarnel_fe::engine::sync {

std::optional<Walk::Step> Walk::step() {
  while (left_ == 0) {
    if (versions_ == 0) return std::nullopt;
    part_ = &earlier_[--versions_];
    left_ = part_->undo.size();
  }
  const ombric_part::part::Step& at = part_->undo[left_ - 1];
  return Step{at.label.value_or(""), at.detail};
}

void Walk::back() {
  if (left_ > 0) --left_;
}

}  // namespace tarnel_fe::engine::sync
