// A plate with through-all holes, the part benchmarks' common load.
#pragma once

#include <cstdint>
#include <utility>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::bench {

// A plate 10 thick and 10 wide, 8 long per hole (x 0..8 × holes), with the sketch's circles cut through it by
// one through-all extrude; answers the extrude's id.
inline std::uint64_t plate_cut_through(part::Part& part, std::uint64_t holes, ombric_sketch::model::Sketch circles) {
  using K = feature::FeatureKind;
  const double length = 8.0 * static_cast<double>(holes);
  part.add("", K::import("plate.step", {*cadkernel::ops::primitives::make_box({0, 0, -10}, {length, 10, 0})}));
  const auto sketch = part.add_sketch("", std::move(circles), {});
  const auto& built = part.rebuild();
  K::ExtrudeEnds e;
  e.sketch = sketch;
  for (const auto& r : built.back().regions) e.regions.push_back(r.key);
  e.mode = feature::Mode::Cut;
  e.forward = feature::Extent::ThroughAll{};
  e.reverse = true;
  return part.add("", std::move(e));
}

}  // namespace ombric_part::bench
