// Moved to support/temp_dir.hpp; this forward goes once no test includes it.
#pragma once

#include "support/temp_dir.hpp"

namespace testutil {

using cadkernel::support::have_tool;
using cadkernel::support::slurp;
using cadkernel::support::spill;
using cadkernel::support::TempDir;

}  // namespace testutil
