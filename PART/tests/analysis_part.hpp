// Parts built by hand for the analyses: kernel solids made by primitives and booleans, every face named by
// the one feature that made it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "base/panic.hpp"
#include "built_part.hpp"
#include "cadkernel/ops/boolean.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/part.hpp"

namespace ombric_part::testing {

inline Solid analysis_ok(cadkernel::Result<Solid> r) {
  if (!r) base::panic(r.error().display());
  return std::move(*r);
}

inline Solid analysis_box(Vec3 low, Vec3 high) { return analysis_ok(cadkernel::ops::primitives::make_box(low, high)); }

// A cylinder of the radius from `from` along the unit axis, `length` long.
inline Solid analysis_rod(Vec3 from, Vec3 axis, double radius, double length) {
  const Vec3 hint = std::abs(axis.z) < 0.9 ? Vec3{0, 0, 1} : Vec3{1, 0, 0};
  return analysis_ok(
      cadkernel::ops::primitives::make_cylinder(cadkernel::math::Frame::new_(from, axis, hint), radius, length));
}

inline Solid analysis_minus(const Solid& a, const Solid& b) { return analysis_ok(cadkernel::ops::boolean::subtract(a, b)); }
inline Solid analysis_plus(const Solid& a, const Solid& b) { return analysis_ok(cadkernel::ops::boolean::union_(a, b)); }

// One feature (kind given) whose result holds the bodies, every face stamped by it; keys id.0, id.1, …
inline part::Part analysis_part(std::vector<Solid> bodies, feature::FeatureKind kind = feature::FeatureKind(),
                                std::string name = "Block") {
  auto part = part::Part::new_();
  const std::uint64_t id = part.add(std::move(name), std::move(kind));
  std::vector<std::uint64_t> stamped;
  std::vector<feature::BodyKey> keys;
  for (std::size_t i = 0; i < bodies.size(); ++i) {
    bodies[i] = part::stamp_new(id, {}, std::move(bodies[i]), i, stamped);
    keys.push_back({id, static_cast<std::uint32_t>(i)});
  }
  built_push(part, std::move(bodies), std::move(keys), std::move(stamped));
  return part;
}

}  // namespace ombric_part::testing
