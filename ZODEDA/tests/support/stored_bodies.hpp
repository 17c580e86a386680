// Test bodies stored in the native format under the kernel's test data folder.
#pragma once

#include <filesystem>
#include <optional>

#include "cadkernel/topo.hpp"

namespace cadkernel::support {

// The body at relative under the test data folder; none when it is missing or does not read.
std::optional<topo::Solid> testdata_body(const std::filesystem::path& relative);

}  // namespace cadkernel::support
