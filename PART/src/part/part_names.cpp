// The name a body goes by: its record's name, else a label from the feature that made it or the split
// that cut it, else its place among the bodies.
#include <fmt/format.h>

#include "base/white_space.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/parts.hpp"

namespace ombric_part::part {

namespace {

constexpr std::string_view PIECES = " | ";

std::string trimmed_text(std::string_view text) { return std::string(base::trim(text)); }

}  // namespace

// A name that was set is returned as it stands, even when it is empty; only a record without one
// falls through to the label.
std::string Part::part_name(const feature::BodyKey& key) const {
  if (const auto it = state.part_records.find(key); it != state.part_records.end() && it->second.name) {
    return *it->second.name;
  }
  return body_label(key);
}

// The cases run from the most specific to the least, and the first that gives a label ends the
// search.
std::string Part::body_label(const feature::BodyKey& key) const {
  const auto at = state.find(key.feature);
  const feature::Feature* made_by = at ? &state.features[*at] : nullptr;
  if (made_by != nullptr) {
    const std::string_view kind = made_by->kind.key();
    if (kind == "print_split") {
      // The index counts from zero and the label from one, so index 2 reads "piece 3".
      return fmt::format("{} – piece {}", state.meta.name.empty() ? "Part" : state.meta.name,
                         std::uint64_t{key.index} + 1);
    }
    if (kind == "split") {
      // The part of a split's name after the bar belongs to the body the split made. For "Lid |
      // Base" that body is "Base", and the body that was cut becomes "Lid" further down. A name
      // without the bar falls through.
      if (const std::size_t bar = made_by->name.find(PIECES); bar != std::string::npos) {
        return trimmed_text(std::string_view(made_by->name).substr(bar + PIECES.size()));
      }
    }
  }
  // Runs from the newest result back, so the latest split that changed this body and has a bar in
  // its name decides.
  for (auto r = results.rbegin(); r != results.rend(); ++r) {
    if (std::find(r->changed_keys.begin(), r->changed_keys.end(), key) == r->changed_keys.end()) continue;
    const auto split_at = state.find(r->feature_id);
    if (!split_at) continue;
    const feature::Feature& split = state.features[*split_at];
    if (split.kind.key() != "split") continue;
    const std::size_t bar = split.name.find(PIECES);
    if (bar == std::string::npos) continue;
    return trimmed_text(std::string_view(split.name).substr(0, bar));
  }
  if (made_by != nullptr && !made_by->name.empty()) {
    const FeatureResult* made = nullptr;
    // The results can be shorter than the feature list or out of step with it, so the id is
    // compared as well as the position.
    if (*at < results.size() && results[*at].feature_id == key.feature) made = &results[*at];
    if (made != nullptr && made->new_keys.size() > 1) {
      return fmt::format("{} ({})", made_by->name, std::uint64_t{key.index} + 1);
    }
    return made_by->name;
  }
  // The key's own index serves until the body is found in the last result, whose order then gives
  // the number.
  std::uint64_t place = std::uint64_t{key.index} + 1;
  if (!results.empty()) {
    const auto& keys = results.back().body_keys;
    if (const auto it = std::find(keys.begin(), keys.end(), key); it != keys.end()) {
      place = static_cast<std::uint64_t>(it - keys.begin()) + 1;
    }
  }
  return fmt::format("Part {}", place);
}

}  // namespace ombric_part::part
