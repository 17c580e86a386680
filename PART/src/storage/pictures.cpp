// Picture lines after the part text of a design file, taken off before the text is read.
#include <string>
#include <string_view>
#include <utility>

#include "base/white_space.hpp"
#include "ombric_part/storage.hpp"

namespace ombric_part::storage {

std::string without_pictures(std::string text, const PictureLineFn& picture) {
  // A text without the marker is handed back whole, with no line by line copy.
  if (text.find(PICTURE_MARKER) == std::string::npos) return text;
  const std::string_view all = text;
  std::string out;
  out.reserve(all.size());
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t lf = all.find('\n', at);
    const std::size_t end = lf == std::string_view::npos ? all.size() : lf + 1;
    const std::string_view line = all.substr(at, end - at);
    at = end;
    const std::string_view rest =
        line.starts_with(PICTURE_MARKER) ? base::trim_end(line.substr(PICTURE_MARKER.size())) : std::string_view();
    // The split is at the last space, so "front view abc" gives "front view" and "abc". Lines
    // without the marker have an empty rest, find no space and are copied, as are marker lines
    // with fewer than two words.
    const std::size_t blank = rest.rfind(' ');
    if (blank == std::string_view::npos) {
      out += line;
      continue;
    }
    // The line is dropped from the text even when no callback was given.
    if (picture) picture(rest.substr(0, blank), rest.substr(blank + 1));
  }
  return out;
}

}  // namespace ombric_part::storage
