// The structural text of profile errors: kind name, then a quoted message or the fields in braces.
#include <fmt/format.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/numtext.hpp"
#include "ombric_sketch/profile.hpp"

namespace ombric_sketch::profile {

namespace {

// Double quotes, backslashes and control characters (C0, DEL and the two-byte C1 sequences) escaped.
std::string quoted(const std::string& text) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    switch (c) {
      case '"': out += "\\\""; continue;
      case '\\': out += "\\\\"; continue;
      case '\n': out += "\\n"; continue;
      case '\r': out += "\\r"; continue;
      case '\t': out += "\\t"; continue;
      case '\0': out += "\\0"; continue;
      default: break;
    }
    if (c < 0x20 || c == 0x7f) {
      out += fmt::format("\\u{{{:x}}}", c);
    } else if (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
               static_cast<unsigned char>(text[i + 1]) <= 0x9f) {
      out += fmt::format("\\u{{{:x}}}", static_cast<unsigned char>(text[++i]));
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

std::string ids(const std::vector<std::uint64_t>& list) {
  return fmt::format("[{}]", fmt::join(list, ", "));
}

}  // namespace

std::string ProfileError::display() const {
  if (const auto* e = as<Invalid>()) return "Invalid(" + quoted(e->message) + ")";
  if (as<Unsolved>() != nullptr) return "Unsolved";
  if (const auto* e = as<IntersectingBoundaries>()) return "IntersectingBoundaries { entities: " + ids(e->entities) + " }";
  if (const auto* e = as<OpenVertex>())
    return fmt::format("OpenVertex {{ position: {}, entity: {} }}", e->position.debug(), e->entity);
  if (const auto* e = as<BranchedVertex>())
    return fmt::format("BranchedVertex {{ position: {}, entities: {} }}", e->position.debug(), ids(e->entities));
  if (const auto* e = as<AmbiguousVertex>()) return "AmbiguousVertex { position: " + e->position.debug() + " }";
  return "DegenerateWire { entities: " + ids(as<DegenerateWire>()->entities) + " }";
}

}  // namespace ombric_sketch::profile
