// Rules of the part design file shared with the document's setters.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ombric_part::storage {

// An application record the file can hold: a name of one word without white space, and a value of one line
// that is not blank. Nothing, or the refusal.
std::optional<std::string> check_app_record(std::string_view name, std::string_view value);

}  // namespace ombric_part::storage
