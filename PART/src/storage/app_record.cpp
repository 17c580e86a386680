// The file's rule for application records.
#include <string>
#include <string_view>

#include "base/utf8.hpp"
#include "base/white_space.hpp"
#include "ombric_part/storage.hpp"
#include "part/text.hpp"

namespace ombric_part::storage {

namespace {

bool app_name_holds_white_space(std::string_view text) {
  for (std::size_t at = 0; at < text.size();) {
    const auto c = base::utf8_decode(text, at);
    if (!c) {
      at += 1;
      continue;
    }
    if (base::is_white_space(c->cp)) return true;
    at += c->length;
  }
  return false;
}

}  // namespace

std::optional<std::string> check_app_record(std::string_view name, std::string_view value) {
  if (name.empty() || app_name_holds_white_space(name)) {
    return "\u201c" + std::string(name) + "\u201d can't name an app record: one word, no spaces";
  }
  // A blank value would leave the record's line without its value.
  if (base::trim(value).empty() || part::has_line_break(value)) {
    return "app record " + std::string(name) + " holds one line of text";
  }
  return std::nullopt;
}

}  // namespace ombric_part::storage
