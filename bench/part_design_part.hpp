// The 1,000-feature part of the design text benchmarks: 100 sketches of 100 entities, 20 imported boxes in
// four imports, datums, extrudes, fillets, patterns and shells.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"
#include "part_feature_list.hpp"

namespace part_bench {

inline ombric_part::part::Part design_part() {
  using ombric_part::feature::FeatureKind;
  using ombric_part::part::Part;
  using ombric_part::part::State;
  auto features = part_bench::features(1000, 100);
  std::uint64_t imports = 0;
  for (auto& f : features) {
    // Every other sketch (ids ending in 5) becomes a datum or, four times, an import of five boxes.
    if (f.id % 10 != 5) continue;
    if (f.id % 250 == 245 && imports < 4) {
      std::vector<cadkernel::topo::Solid> boxes;
      for (int i = 0; i < 5; ++i) {
        const double x = static_cast<double>(i) * 2.0;
        boxes.push_back(*cadkernel::ops::primitives::make_box({x, 0, 0}, {x + 1, 1, 1}));
      }
      f.kind = FeatureKind::import("fixture.step", std::move(boxes));
      ++imports;
    } else {
      FeatureKind::Datum datum;
      datum.offset = static_cast<double>(f.id) * 0.5;
      f.kind = datum;
    }
  }
  State state;
  state.meta.id = "0123456789abcdef";
  state.features = std::move(features);
  state.params["Width"] = "40 mm";
  return Part::from_state(std::move(state), 1001);
}

}  // namespace part_bench
