// The part's parameters evaluated for its features.
#include "ombric_part/part.hpp"

namespace ombric_part::part {

params::Quantities Part::param_quantities() const {
  return params::evaluate_quantities(*state.effective_params(), feature::mm_per_unit(state.meta.units));
}

}  // namespace ombric_part::part
