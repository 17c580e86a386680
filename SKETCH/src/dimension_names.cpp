// Dimension names: the name rule, renaming, and the check of stored names.
#include "ombric_sketch/dimension_names.hpp"

#include <fmt/format.h>

#include <array>
#include <set>

#include "base/try.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_sketch::dimension_names {

namespace {

constexpr std::array<std::string_view, 7> unit_words = {"m", "mm", "cm", "in", "ft", "deg", "rad"};

bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string fold_case(std::string_view name) {
  std::string folded(name);
  for (char& c : folded)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return folded;
}

std::expected<void, std::string> check_name(std::string_view name) {
  bool ok = !name.empty() && name.size() <= max_name_length && (letter(name[0]) || name[0] == '_');
  for (std::size_t i = 1; ok && i < name.size(); ++i) ok = letter(name[i]) || digit(name[i]) || name[i] == '_';
  if (!ok)
    return std::unexpected(fmt::format(
        "\"{}\" isn't a name: start with a letter, then letters, digits or _ (at most {})", name, max_name_length));
  const std::string folded = fold_case(name);
  for (const std::string_view unit : unit_words)
    if (folded == unit) return std::unexpected(fmt::format("\"{}\" is a unit", name));
  return {};
}

}  // namespace ombric_sketch::dimension_names

namespace ombric_sketch::model {

namespace {

// The sketch's table of the same name hides the namespace inside its members.
namespace names = ombric_sketch::dimension_names;

bool is_dimension(const Constraint* c) { return c != nullptr && c->is_dimension(); }

}  // namespace

std::expected<void, std::string> Sketch::set_dimension_name(std::uint64_t id, std::string name) {
  if (!is_dimension(constraints.get(id))) return std::unexpected(fmt::format("Constraint {} is not a dimension", id));
  BASE_TRY(names::check_name(name));
  const std::string folded = names::fold_case(name);
  for (const auto& [other, stored] : dimension_names)
    if (other != id && names::fold_case(stored) == folded)
      return std::unexpected(fmt::format("Another dimension is called {}", stored));
  dimension_names.insert(id, std::move(name));
  return {};
}

std::expected<void, std::string> Sketch::validate_dimension_names() const {
  std::set<std::string> seen;
  for (const auto& [id, name] : dimension_names) {
    if (!is_dimension(constraints.get(id))) return std::unexpected("A dimension name references a missing dimension");
    BASE_TRY(names::check_name(name));
    if (!seen.insert(names::fold_case(name)).second)
      return std::unexpected(fmt::format("Two dimensions are called {}", name));
  }
  return {};
}

}  // namespace ombric_sketch::model
