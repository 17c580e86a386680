// A part whose last result holds the given solids as the bodies of one feature, faces stamped with tags of
// their own, for tests that read built bodies without a rebuild.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/topo.hpp"
#include "ombric_part/feature/kind.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/naming.hpp"

namespace ombric_core::testing {

struct MadePart {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  std::uint64_t feature = 0;

  explicit MadePart(std::vector<cadkernel::topo::Solid> solids,
                    ombric_part::feature::LengthUnit units = ombric_part::feature::LengthUnit::Millimeter,
                    std::string name = "Body 1") {
    part.state.meta.units = units;
    feature = part.add(std::move(name), ombric_part::feature::FeatureKind::Import{});
    std::uint64_t next_tag = 100;
    std::vector<std::uint64_t> stamped;
    ombric_part::part::FeatureResult made;
    for (std::size_t i = 0; i < solids.size(); ++i) {
      for (auto& f : solids[i].faces) f.tag = next_tag++;
      solids[i] = ombric_part::part::stamp_new(feature, {}, std::move(solids[i]), 0, stamped);
      made.body_keys.push_back({feature, static_cast<std::uint32_t>(i)});
    }
    made.feature_id = feature;
    made.bodies = std::make_shared<const std::vector<cadkernel::topo::Solid>>(std::move(solids));
    made.stamped = stamped;
    part.results.push_back(made);
    part.first_changed = 1;
  }

  const cadkernel::topo::Solid& solid(std::size_t i) const { return (*part.results.back().bodies)[i]; }
};

}  // namespace ombric_core::testing
