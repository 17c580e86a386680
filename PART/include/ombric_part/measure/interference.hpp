// Overlaps between the closed bodies of a part.
#pragma once

#include "cadkernel/math.hpp"
#include "cadkernel/topo.hpp"
#include "ombric_part/feature/refs.hpp"

namespace ombric_part::measure {

// One overlapping pair: the common volume, the two body keys in body order, its volume in unit³.
struct Interference {
  cadkernel::topo::Solid overlap;
  feature::BodyKey first;
  feature::BodyKey second;
  double volume = 0.0;
};

// Closed boxes that meet on all three axes, touching included; an empty box meets nothing.
bool boxes_meet(const cadkernel::math::BBox& a, const cadkernel::math::BBox& b);

}  // namespace ombric_part::measure
