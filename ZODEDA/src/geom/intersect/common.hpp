// Pieces the marching and sampling methods share: their polyline results and the length scale of a box.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "cadkernel/geom/curve.hpp"
#include "cadkernel/geom/surface.hpp"

namespace cadkernel::geom::intersect {

// A polyline through the points on the pair (a, b).
curve::Curve poly_on(std::vector<math::Vec3> pts, bool closed, const surface::Surface& a, const surface::Surface& b);

// The box diagonal, at least the second tolerance (which an empty box gets).
double box_scale(const math::BBox& box);

// A box holding every computed f(s) for u <= s <= v, or none.
using Enclosure = std::function<std::optional<math::BBox>(double u, double v)>;

// e lies clear of box on some axis, so no segment inside e meets box (closed comparisons; false on NaN).
bool surely_clear(const math::BBox& e, const math::BBox& box);

// sampled, with every piece that the enclosure puts clear of the box left as one segment. The points left out
// lie only on segments that miss the box, so runs_in gives the same runs, bit for bit, as without it.
std::vector<math::Vec3> sampled_enclosed(const std::function<math::Vec3(double)>& f, const Enclosure& enclose,
                                         bool keep_last, bool singular_start, bool singular_end,
                                         const math::BBox& box, double max_chord);

// curve_surface, with the sampled distance along a circle skipping the samples that a Lipschitz bound keeps
// clear of zero (bounded) or not; the answers are the same.
std::optional<std::vector<double>> curve_surface_sampled(const curve::Curve& c, const surface::Surface& s, double t0,
                                                         double t1, bool bounded);

// crossing_cylinders, with the sampling clear of the box skipped (enclosed) or not; the answers are the same.
std::optional<std::vector<curve::Curve>> crossing_cylinders_sampled(const surface::Surface& a,
                                                                    const surface::Surface& b,
                                                                    const math::BBox& box, bool enclosed);

}  // namespace cadkernel::geom::intersect
