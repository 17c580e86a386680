// Rows of a design from its part and its last rebuild.
#include "tarnel_fe/engine/facts.hpp"

#include <algorithm>

#include "ombric_part/part.hpp"

namespace tarnel_fe::engine::facts {

std::size_t active_count(const ombric_part::part::Part& part) {
  const std::size_t n = part.state.features.size();
  if (!part.state.rollback) return n;
  return static_cast<std::size_t>(std::min<std::uint64_t>(*part.state.rollback, n));
}

std::size_t built_count(const ombric_part::part::Part& part) {
  return static_cast<std::size_t>(std::min<std::uint64_t>(part.results.size(), part.evaluated));
}

bool fully_built(const ombric_part::part::Part& part) { return built_count(part) >= active_count(part); }

bool FeatureRow::failed() const {
  using S = ombric_core::browser::RowState;
  return std::holds_alternative<S::Broken>(state.value) || std::holds_alternative<S::AlsoBroken>(state.value) ||
         std::holds_alternative<S::BrokenUpstream>(state.value);
}

Facts Facts::of(const ombric_part::part::Part& part) {
  Facts facts;
  const std::size_t limit = active_count(part);
  const auto& features = part.state.features;
  facts.rows.reserve(features.size());
  std::size_t index = 0;
  for (const auto& f : features) {
    // Display names of the navigator would replace the label at the start of failure messages; until
    // the navigator names features, labels are their names.
    facts.rows.push_back({ombric_core::browser::state(part, index, limit), part.feature_label(f.id), f.id});
    ++index;
  }
  if (!part.results.empty()) {
    for (const auto& key : part.results.back().body_keys) {
      PartRow row;
      row.name = part.part_name(key);
      row.key = key;
      if (const auto c = part.body_color(key)) {
        row.colour = (std::uint32_t{c->r} << 16U) | (std::uint32_t{c->g} << 8U) | std::uint32_t{c->b};
      }
      row.shown = part.is_body_visible(key);
      facts.parts.push_back(std::move(row));
    }
  }
  facts.summary = part.rebuild_summary();
  return facts;
}

}  // namespace tarnel_fe::engine::facts
