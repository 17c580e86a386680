// The design text (the full text without the rollback bar) and the content key of a design.
#include <string>
#include <string_view>

#include "base/hash.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::part {

std::string Part::design_text() const {
  const std::string full = text(true);
  std::string out;
  out.reserve(full.size());
  std::string_view rest = full;
  while (!rest.empty()) {
    const auto end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.starts_with("R ")) continue;
    out += line;
    out += '\n';
  }
  return out;
}

std::uint64_t Part::content_key() const {
  // The scheme's number and version lead every key; changing them changes all keys.
  constexpr std::string_view SCHEME = "17 0.1.0\n";
  base::Hasher hasher;
  hasher.bytes(SCHEME.data(), SCHEME.size());
  const std::string body = text(false);
  hasher.bytes(body.data(), body.size());
  return hasher.finish();
}

}  // namespace ombric_part::part
