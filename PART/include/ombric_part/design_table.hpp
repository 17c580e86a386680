// The design table: a part's configurations as comma-separated text, one row per configuration.
#pragma once

#include <string>
#include <string_view>

namespace ombric_part::design_table {

// The cell as written in the table: between double quotes with inner ones doubled when it holds a comma,
// a double quote, a carriage return or a line feed; else unchanged.
std::string field(std::string_view cell);

}  // namespace ombric_part::design_table
