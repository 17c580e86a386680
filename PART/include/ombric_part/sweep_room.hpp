// Whether a profile set square to a path's start has room to follow it: the tightest bend must stay wider
// than the profile reaches to its inside, and the path beside each corner must be long enough for the
// corner's mitre. Only samples and control points are read; no body is built.
#pragma once

#include <expected>
#include <string>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "ombric_part/feature/named.hpp"
#include "ombric_part/region.hpp"
#include "ombric_sketch/plane.hpp"

namespace ombric_part::sweep_room {

// Nothing, or the sentence saying where the sweep would run into itself. `region` lies on `plane`, which
// starts the path; paths that are straight or not in one plane pass. Lengths are shown in `unit`.
std::expected<void, std::string> check(const region::Region& region, const ombric_sketch::plane::SketchPlane& plane,
                                       const cadkernel::geom::nurbs::curve::NurbsCurve& path,
                                       feature::LengthUnit unit);

}  // namespace ombric_part::sweep_room
