// Field splitting of the assembly text: ASCII bytes decided at once, other characters decoded and looked
// up in the Unicode White_Space set.
#include "text_fields.hpp"

#include "base/utf8.hpp"
#include "base/white_space.hpp"

namespace ombric_assembly::text {

namespace {

// The length of the white-space character at `at`, 0 when there is none.
std::size_t space_at(std::string_view line, std::size_t at) {
  const auto c = static_cast<unsigned char>(line[at]);
  if (c < 0x80) return c == ' ' || (c >= 0x09 && c <= 0x0d) ? 1 : 0;
  const auto decoded = base::utf8_decode(line, at);
  return decoded && base::is_white_space(decoded->cp) ? decoded->length : 0;
}

}  // namespace

void split_fields(std::string_view line, std::vector<std::string_view>& out) {
  out.clear();
  std::size_t at = 0;
  const std::size_t n = line.size();
  while (at < n) {
    while (at < n) {
      const auto k = space_at(line, at);
      if (k == 0) break;
      at += k;
    }
    if (at == n) return;
    const std::size_t start = at;
    while (at < n && space_at(line, at) == 0) ++at;
    out.push_back(line.substr(start, at - start));
  }
}

std::optional<std::string_view> rest_after(std::string_view line, std::size_t k) {
  std::size_t at = 0;
  for (std::size_t i = 0; i < k; ++i) {
    const auto space = line.find(' ', at);
    if (space == std::string_view::npos) return std::nullopt;
    at = space + 1;
  }
  return line.substr(at);
}

}  // namespace ombric_assembly::text
