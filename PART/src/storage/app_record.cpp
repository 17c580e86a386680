// The file's rule for application records.
#include <string>
#include <string_view>

#include "base/white_space.hpp"
#include "ombric_part/storage.hpp"
#include "part/text.hpp"

namespace ombric_part::storage {

std::optional<std::string> check_app_record(std::string_view name, std::string_view value) {
  if (name.empty() || base::has_white_space(name)) {
    return "\u201c" + std::string(name) + "\u201d can't name an app record: one word, no spaces";
  }
  // A blank value would leave the record's line without its value.
  if (base::trim(value).empty() || part::has_line_break(value)) {
    return "app record " + std::string(name) + " holds one line of text";
  }
  return std::nullopt;
}

}  // namespace ombric_part::storage
