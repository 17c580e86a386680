// Starting lengths of new features in the unit of the design in front.
#include "ombric_core/sketch_mode.hpp"

#include "form/internal.hpp"

namespace ombric_core::sketch_mode {

double starting_length_in(ombric_part::feature::LengthUnit unit, double mm) {
  return form::detail::starting_length(mm, static_cast<std::uint8_t>(unit));
}

}  // namespace ombric_core::sketch_mode
