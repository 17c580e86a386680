// Review provenance of features, their numeric fields with bound expressions, and derived sources.
#include <cstdint>
#include <string>
#include <string_view>

#include "ombric_part/part.hpp"
#include "part/text.hpp"

namespace ombric_part::part {

namespace {

// The line break test runs on the untrimmed text, so a name that merely ends in a line break is
// refused too.
bool one_line_name(std::string_view text) { return !trim(text).empty() && !has_line_break(text); }

}  // namespace

Done Part::set_provenance(std::uint64_t id, std::string made_by, std::optional<std::string> accepted_by) {
  if (!state.find(id)) return std::unexpected("there is no feature #" + std::to_string(id));
  if (!one_line_name(made_by) || (accepted_by && !one_line_name(*accepted_by))) {
    return std::unexpected("an author is a name on a single line");
  }
  // Both checks come first and the edit goes into a copy, so a refused call leaves the state as it
  // was.
  State next = state;
  // Replaces the whole record, so a call without accepted_by drops an acceptance stored earlier.
  next.provenance.insert_or_assign(id, review::Provenance{std::move(made_by), std::move(accepted_by)});
  commit(std::move(next));
  return {};
}

std::vector<review::FieldValue> Part::field_values(std::uint64_t id) const {
  const auto at = state.find(id);
  if (!at) return {};
  const auto& f = state.features[*at];
  std::vector<review::FieldValue> out;
  for (auto& field : f.kind.fields()) {
    std::optional<std::string> expression;
    // The lookup needs field.name, so it has to come before the field is moved from below.
    if (const auto it = f.bindings.find(field.name); it != f.bindings.end()) expression = it->second;
    out.push_back({std::move(field), std::move(expression)});
  }
  return out;
}

std::vector<derived::Source> Part::derived_sources() const {
  std::vector<derived::Source> out;
  for (const auto& f : state.features) {
    if (const auto* d = f.kind.as<feature::FeatureKind::Derived>()) {
      // Two features derived from one source give two entries, told apart by f.id.
      out.push_back({d->source_id, d->source_path, f.id, d->source_hash});
    }
  }
  return out;
}

}  // namespace ombric_part::part
