// Moved to support/nurbs_forms.hpp; this forward goes once no test includes it.
#pragma once

#include "support/nurbs_forms.hpp"

namespace cadkernel::fixtures {

using support::bilinear;
using support::nurbs_box;
using support::nurbs_form;

}  // namespace cadkernel::fixtures
