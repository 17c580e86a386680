// The check of a part's metadata: single-line texts and one-word property names.
#include <cmath>
#include <string>
#include <string_view>

#include "base/numtext.hpp"
#include "ombric_part/interface/meta.hpp"
#include "ombric_part/params.hpp"
#include "part/text.hpp"

namespace ombric_part::interface {

namespace {

using part::multi_line;

}  // namespace

// Returns the first refusal found, or nothing when the metadata passes; callers treat an empty
// result as success.
std::optional<std::string> Meta::check() const {
  if (auto refusal = multi_line(name)) return refusal;
  if (material) {
    if (auto refusal = multi_line(material->name)) return refusal;
    if (!std::isfinite(material->density))
      return "the material's density must be a number, not " + base::display(material->density);
  }
  for (const auto& [key, value] : props) {
    // All values are checked before any key, so a multi-line value is reported even when an
    // earlier property has a bad name.
    if (auto refusal = multi_line(value)) return refusal;
  }
  for (const auto& [key, value] : props) {
    if (!params::is_name(key)) return "property \u2018" + key + "\u2019 needs a one-word name (letters, digits and _)";
  }
  return std::nullopt;
}

}  // namespace ombric_part::interface
