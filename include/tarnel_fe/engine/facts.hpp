// The rows the feature tree and the status line show of a part design, and the counts of how far it is
// built.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "ombric_core/browser.hpp"
#include "ombric_part/feature/refs.hpp"
#include "tarnel_fe/fwd.hpp"

namespace tarnel_fe::engine::facts {

// The features before the rollback bar.
std::size_t active_count(const ombric_part::part::Part& part);
// The features whose results the part holds and has evaluated.
std::size_t built_count(const ombric_part::part::Part& part);
bool fully_built(const ombric_part::part::Part& part);

struct FeatureRow {
  ombric_core::browser::RowState state;
  std::string label;
  std::uint64_t id = 0;
  // Broken, also broken or broken upstream.
  bool failed() const;
  friend bool operator==(const FeatureRow&, const FeatureRow&) = default;
};

struct PartRow {
  std::string name;
  ombric_part::feature::BodyKey key;
  std::uint32_t colour = 0;  // 0xRRGGBB; 0 when the body has no colour
  bool shown = true;
  friend bool operator==(const PartRow&, const PartRow&) = default;
};

struct Facts {
  std::vector<FeatureRow> rows;
  std::vector<PartRow> parts;  // the bodies of the last feature result
  std::string summary;

  static Facts of(const ombric_part::part::Part& part);
  friend bool operator==(const Facts&, const Facts&) = default;
};

}  // namespace tarnel_fe::engine::facts
