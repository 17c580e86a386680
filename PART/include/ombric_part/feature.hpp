// One feature of a part design: its kind with the kind's fields, and what every feature carries besides:
// name, bound expressions, body scope, direction links, tangent seeds, id, colour and flags.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ombric_part/feature/kind.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/feature/values.hpp"
#include "ombric_part/part/rgb.hpp"

namespace ombric_part::feature {

struct Feature {
  std::string name;
  FeatureKind kind;
  std::map<std::string, std::string> bindings;  // number slot name to expression text
  std::vector<BodyKey> scope;                   // the bodies the feature is limited to; empty: all
  std::map<std::string, AxisRef> directions;    // direction slot name to the axis it follows
  std::vector<std::uint64_t> tangent_seeds;
  std::uint64_t id = 1;  // at least 1, unique within the part
  std::optional<part::Rgb> colour;
  bool name_generated = false;
  bool suppressed = false;
  bool separate_bodies = false;

  friend bool operator==(const Feature&, const Feature&) = default;

  // The feature ids it refers to: the kind's references, then those of its direction links in slot
  // order (for a sketch: its placement, then its links' sources). Unsorted, duplicates kept.
  std::vector<std::uint64_t> dependencies() const;
  // (number name, parameter name) per parameter read by each bound expression in slot order, then for a
  // sketch by each dimension formula in id order ("d" and the id). Duplicates kept.
  std::vector<std::pair<std::string, std::string>> parameter_uses() const;
  // Brings the name and its generated flag up to date after an edit: an empty name takes the generated
  // one, a name typed in this edit clears the flag, a generated name follows the settings.
  void settle_name_after(const Feature* before);
  // Whether `settle_name_after` would change the name or its flag.
  bool name_unsettled(const Feature* before) const;
};

}  // namespace ombric_part::feature
