// The note an import's rebuild adds about the accuracy of the imported geometry.
#pragma once

#include <string>

#include "ombric_part/feature/named.hpp"

namespace ombric_part::part {

// "imported geometry is accurate to 2.5e-3 mm; some operations may be less robust": the gap in exponent
// form with one digit after the point, in the part's unit word.
std::string import_accuracy_note(double accuracy, feature::LengthUnit unit);

}  // namespace ombric_part::part
