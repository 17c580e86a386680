// What the parameter and binding operations of a part hand back: the uses of one parameter, a feature with
// its bound numbers set, and the addressing of sketch dimensions by slot name.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "ombric_part/feature.hpp"

namespace ombric_part::part {

class FeatureList;

struct ParamUsage {
  std::vector<std::string> uses;     // names its own text reads, runs of equal neighbours merged
  std::vector<std::string> used_by;  // other parameters reading it, here or in any configuration; sorted
  std::vector<std::pair<std::uint64_t, std::string>> features;  // (feature id, use label)

  friend bool operator==(const ParamUsage&, const ParamUsage&) = default;
};

// The feature itself when nothing is bound, else a copy with every bound slot set.
class BoundFeature {
 public:
  static BoundFeature borrow(const feature::Feature& feature) { return BoundFeature(&feature, {}); }
  static BoundFeature own(feature::Feature feature) { return BoundFeature(nullptr, std::move(feature)); }
  const feature::Feature& operator*() const { return borrowed_ != nullptr ? *borrowed_ : *owned_; }
  const feature::Feature* operator->() const { return &**this; }
  bool borrowed() const { return borrowed_ != nullptr; }

 private:
  BoundFeature(const feature::Feature* borrowed, std::optional<feature::Feature> owned)
      : borrowed_(borrowed), owned_(std::move(owned)) {}
  const feature::Feature* borrowed_;
  std::optional<feature::Feature> owned_;
};

// The constraint id of "d<digits>" ("+" allowed after the "d"; no overflow), or nothing.
std::optional<std::uint64_t> dimension_slot_id(std::string_view slot);

// (yes, constraint id) when the feature with the id is a sketch and the slot names one of its constraints.
std::pair<bool, std::uint64_t> sketch_dimension(const FeatureList& features, std::uint64_t id, std::string_view slot);

}  // namespace ombric_part::part
