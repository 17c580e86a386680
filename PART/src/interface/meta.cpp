// The check of a part's metadata: single-line texts and one-word property names.
#include <string>
#include <string_view>

#include "base/quote.hpp"
#include "ombric_part/interface/meta.hpp"
#include "ombric_part/params.hpp"
#include "part/text.hpp"

namespace ombric_part::interface {

namespace {

std::optional<std::string> single_line(std::string_view text) {
  if (!part::has_line_break(text)) return std::nullopt;
  return base::debug_quoted(text) + " must be a single line";
}

}  // namespace

std::optional<std::string> Meta::check() const {
  if (auto refusal = single_line(name)) return refusal;
  if (material) {
    if (auto refusal = single_line(material->name)) return refusal;
  }
  for (const auto& [key, value] : props) {
    if (auto refusal = single_line(value)) return refusal;
  }
  for (const auto& [key, value] : props) {
    if (!params::is_name(key)) return "property \u2018" + key + "\u2019 needs a one-word name (letters, digits and _)";
  }
  return std::nullopt;
}

}  // namespace ombric_part::interface
