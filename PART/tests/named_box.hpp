// Boxes whose faces a feature has stamped, with the face names found by outward normal.
#pragma once

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "base/panic.hpp"
#include "cadkernel/ops/primitives.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/refs.hpp"
#include "ombric_part/part/naming.hpp"

namespace ombric_part::testing {

using cadkernel::math::Vec3;
using cadkernel::topo::Solid;

// Outward normal of a flat face.
inline Vec3 outward(const cadkernel::topo::Face& f) {
  const auto* p = f.surface.as<cadkernel::geom::surface::Surface::Plane>();
  if (p == nullptr) base::panic("not a flat face");
  return f.reversed ? -p->f.z : p->f.z;
}

struct NamedBox {
  Solid body;
  std::uint64_t feature = 0;
  std::vector<std::uint64_t> local;  // local tag of each face, in face order

  // The name of the face of the box facing n.
  feature::FaceRef face(Vec3 n) const {
    for (std::size_t i = 0; i < body.faces.size(); ++i) {
      if (outward(body.faces[i]).dot(n) > 0.999) return {feature, local[i], {}};
    }
    base::panic("no face faces that way");
  }
  feature::EdgeRef edge(Vec3 a, Vec3 b) const { return {{face(a), face(b)}, {}}; }
};

// A box whose every face the feature stamped.
inline NamedBox named_box(std::uint64_t feature, Vec3 low, Vec3 high) {
  NamedBox n;
  n.feature = feature;
  n.body = part::stamp_new(feature, {}, *cadkernel::ops::primitives::make_box(low, high), 0, n.local);
  return n;
}

inline constexpr Vec3 PX{1, 0, 0}, NX{-1, 0, 0}, PY{0, 1, 0}, NY{0, -1, 0}, PZ{0, 0, 1}, NZ{0, 0, -1};

}  // namespace ombric_part::testing
