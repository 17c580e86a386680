// Parts of the mate tests, each one imported body, named and built: a 10 mm box on the origin and a 20 mm tall
// cylinder standing on it.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "cadkernel/ops/primitives.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/part.hpp"

namespace tarnel_fe::testing {

inline ombric_part::part::Part imported_body(const std::string& name, const char* file, cadkernel::topo::Solid body) {
  auto part = ombric_part::part::Part::new_();
  std::vector<cadkernel::topo::Solid> solids{std::move(body)};
  part.add(name, ombric_part::feature::FeatureKind::import(file, std::move(solids)));
  (void)part.transact([&](ombric_part::part::State& s) { s.meta.name = name; });
  part.rebuild();
  return part;
}

inline ombric_part::part::Part mate_box(const std::string& name) {
  return imported_body(name, "box.step", cadkernel::ops::primitives::make_box({0, 0, 0}, {10, 10, 10}).value());
}

inline ombric_part::part::Part mate_shaft(const std::string& name, double radius) {
  return imported_body(name, "shaft.step",
                       cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame{}, radius, 20).value());
}

}  // namespace tarnel_fe::testing
