// The schema row of a key that must have one.
#pragma once

#include <string_view>

#include "ombric_part/schema.hpp"

namespace ombric_part::schema {

// Stops the program with "every feature kind has a schema entry" when no row has the key.
const FeatureInfo& entry(std::string_view key);

}  // namespace ombric_part::schema
