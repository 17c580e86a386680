// The region uses of each feature kind, read from its sketch and region fields.
#include <concepts>
#include <type_traits>

#include "ombric_part/feature.hpp"
#include "ombric_part/rebind.hpp"

namespace ombric_part::rebind {

namespace {

using UseKind = feature::FeatureKind;

// Collects the sketch and region key pairs a feature refers to, by visiting its kind and choosing
// at compile time whether to read a region list, a single region, a profile or a list of sections.
// Each entry points at the key inside the feature, so the feature must outlive the result and its
// region lists must not be changed meanwhile. A kind that no branch names adds nothing, so a new
// kind with regions needs a branch here.
struct RegionUsesOf {
  std::vector<RegionUse>& out;

  void add(std::uint64_t sketch, const region::RegionKey& key) const { out.push_back({sketch, &key}); }
  void add(const feature::Section& section) const { add(section.sketch, section.region); }

  template <class K>
  void operator()(const K& k) const {
    if constexpr (std::same_as<K, UseKind::Extrude> || std::same_as<K, UseKind::ThinExtrude> ||
                  std::same_as<K, UseKind::ExtrudeEnds> || std::same_as<K, UseKind::ExtrudeUpTo> ||
                  std::same_as<K, UseKind::PlanarSurface> || std::same_as<K, UseKind::Wrap>) {
      for (const auto& key : k.regions) add(k.sketch, key);
    } else if constexpr (std::same_as<K, UseKind::TwistExtrude> || std::same_as<K, UseKind::Revolve> ||
                         std::same_as<K, UseKind::RevolveEnds> || std::same_as<K, UseKind::BaseFlange> ||
                         std::same_as<K, UseKind::FillPattern>) {
      add(k.sketch, k.region);
    } else if constexpr (std::same_as<K, UseKind::Sweep> || std::same_as<K, UseKind::AxisSweep>) {
      add(k.profile);
    } else if constexpr (std::same_as<K, UseKind::Loft> || std::same_as<K, UseKind::LoftGuided>) {
      for (const auto& section : k.sections) add(section);
    }
  }
};

}  // namespace

// Entries come in field order and repeats are kept.
std::vector<RegionUse> region_uses(const feature::Feature& feature) {
  std::vector<RegionUse> out;
  std::visit(RegionUsesOf{out}, feature.kind.value);
  return out;
}

}  // namespace ombric_part::rebind
