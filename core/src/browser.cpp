// Feature tree row states and the body of a feature, read from the part's features and rebuild results.
#include "ombric_core/browser.hpp"

#include <algorithm>
#include <variant>

#include "ombric_part/part.hpp"

namespace ombric_core::browser {

RowState::RowState(const RowState&) = default;
RowState::RowState(RowState&&) noexcept = default;
RowState& RowState::operator=(const RowState&) = default;
RowState& RowState::operator=(RowState&&) noexcept = default;
RowState::~RowState() = default;
bool operator==(const RowState&, const RowState&) = default;

namespace {

using ombric_part::part::FailureKind;
using ombric_part::part::FeatureResult;
using ombric_part::part::Status;

bool failed_upstream(const FeatureResult& result) {
  return result.error && result.error->kind == FailureKind::UpstreamFailed;
}

// The feature at the root of a chain of upstream failures; the walk ends on a cycle after one more move
// than there are features.
std::uint64_t upstream_root(const ombric_part::part::Part& part, std::uint64_t id) {
  const auto& results = part.results;
  for (std::size_t moves = 0; moves <= part.state.features.size(); ++moves) {
    const auto found = std::ranges::find(results, id, &FeatureResult::feature_id);
    if (found == results.end() || !failed_upstream(*found) || !found->error->upstream) break;
    id = *found->error->upstream;
  }
  return id;
}

}  // namespace

RowState state(const ombric_part::part::Part& part, std::size_t index, std::size_t limit) {
  const auto& features = part.state.features;
  const auto& results = part.results;
  std::size_t active = features.size();
  if (part.state.rollback && *part.state.rollback < active) active = static_cast<std::size_t>(*part.state.rollback);
  const std::size_t current = std::min(results.size(), part.first_changed);

  if (index >= limit) return RowState::RolledBack{};
  if (index >= results.size()) {
    if (current < active) return RowState::NotUpToDate{};
    return RowState::Built{};
  }
  const FeatureResult& result = results[index];
  if (std::holds_alternative<Status::Ok>(result.status.value)) {
    if (index >= current && current < active) return RowState::NotUpToDate{};
    // Notes, and regions found again in place of lost ones, are for the user to check.
    if (!result.notes.empty() || !result.rebound_regions.empty()) return RowState::Check{};
    return RowState::Built{};
  }
  if (std::holds_alternative<Status::Suppressed>(result.status.value)) {
    if (result.suppressed_by) {
      if (const auto at = part.state.find(*result.suppressed_by)) return RowState::Inactive{features[*at].name};
    }
    return RowState::Suppressed{};
  }
  const std::string& message = std::get<Status::Error>(result.status.value).message;
  if (failed_upstream(result)) return RowState::BrokenUpstream{upstream_root(part, result.feature_id)};
  const bool earlier_own_failure =
      std::any_of(results.begin(), results.begin() + static_cast<std::ptrdiff_t>(index), [](const FeatureResult& r) {
        return std::holds_alternative<Status::Error>(r.status.value) && !failed_upstream(r);
      });
  if (earlier_own_failure) return RowState::AlsoBroken{message};
  return RowState::Broken{message};
}

std::optional<ombric_part::feature::BodyKey> result_body(const ombric_part::part::Part& part, std::uint64_t feature) {
  const auto& results = part.results;
  const auto found = std::ranges::find(results, feature, &FeatureResult::feature_id);
  if (found == results.end()) return std::nullopt;
  // The made keys then the changed ones, each key equal to the one before it dropped: exactly one left?
  std::optional<ombric_part::feature::BodyKey> only;
  for (const auto* list : {&found->new_keys, &found->changed_keys}) {
    for (const auto& key : *list) {
      if (!only) {
        only = key;
      } else if (key != *only) {
        return std::nullopt;
      }
    }
  }
  if (!only) return std::nullopt;
  const auto& last = results.back().body_keys;
  if (std::ranges::find(last, *only) == last.end()) return std::nullopt;
  return only;
}

}  // namespace ombric_core::browser
