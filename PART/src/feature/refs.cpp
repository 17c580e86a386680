// Text forms of model references, and the reading of a body key.
#include "ombric_part/feature/refs.hpp"

#include <fmt/format.h>

#include "base/decimal.hpp"

namespace ombric_part::feature {

// Turns model references into readable text by building up from faces: an edge is named by its two
// faces and a vertex by its three. Body keys can also be read back, so writing and parsing must
// keep the same dotted form.
std::string FaceRef::display() const { return fmt::format("face (feature #{}, tag {})", feature, tag); }

std::string EdgeRef::display() const {
  return fmt::format("edge between {} and {}", faces[0].display(), faces[1].display());
}

std::string VertexRef::display() const {
  return fmt::format("vertex of {}, {} and {}", faces[0].display(), faces[1].display(), faces[2].display());
}

std::string BodyKey::display() const { return fmt::format("{}.{}", feature, index); }

std::optional<BodyKey> BodyKey::parse(std::string_view text) {
  const std::size_t dot = text.find('.');
  if (dot == std::string_view::npos) return std::nullopt;
  // The split is at the first dot, so "12.3" gives feature 12 and index 3. Either half failing to
  // parse rejects the whole text.
  const auto feature = base::parse_whole<std::uint64_t>(text.substr(0, dot));
  const auto index = base::parse_whole<std::uint32_t>(text.substr(dot + 1));
  if (!feature || !index) return std::nullopt;
  return BodyKey{*feature, *index};
}

}  // namespace ombric_part::feature
