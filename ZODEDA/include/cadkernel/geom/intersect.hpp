// Where surfaces and curves meet: closed forms for analytic pairs, numeric roots along curves, crossing
// cylinders and marching. "No answer" (std::nullopt: the method does not cover the case) is kept apart
// from an empty answer (the shapes do not meet) throughout.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::geom::curve {
struct Curve;
}
namespace cadkernel::geom::nurbs::surface {
class NurbsSurface;
}
namespace cadkernel::geom::surface {
struct Surface;
struct Meridian;
}

namespace cadkernel::geom::intersect {

// The answer of analytic_ssi: curves (possibly none: the surfaces do not meet), or no answer.
struct SsiAnswer {
  std::optional<std::vector<curve::Curve>> curves;
  // With no answer: the pair has a closed form with its surfaces given the other way round.
  bool try_swapped = false;

  bool answered() const { return curves.has_value(); }
};

// Closed forms for analytic pairs; not symmetric, so callers try (b, a) when (a, b) gives no answer.
SsiAnswer analytic_ssi(const surface::Surface& a, const surface::Surface& b);

// Crossings of two meridians in the (radius, height) plane: none, one or two.
std::vector<math::Vec2> meridian_points(const surface::Meridian& m1, const surface::Meridian& m2);

// Isolated points where a sphere or cylinder touches a cylinder (none, one or two), or where two cones, or a
// cone and a cylinder, touch (up to four).
std::vector<math::Vec3> touch_points(const surface::Surface& a, const surface::Surface& b);

// The section of an extruded NURBS surface by a plane across the extrusion: no answer, none or one
// polyline on (the plane, the surface).
std::optional<std::vector<curve::Curve>> extrusion_section(
    const math::Frame& plane, const std::shared_ptr<const nurbs::surface::NurbsSurface>& s);

// A run of points; closed when the last point joins the first.
struct Run {
  std::vector<math::Vec3> points;
  bool closed = false;
};

// The sorted parameters in [t0, t1] (t0 ≤ t1) where the curve meets the surface; none when it lies in it.
std::optional<std::vector<double>> curve_surface(const curve::Curve& c, const surface::Surface& s, double t0,
                                                 double t1);
// Sorted, without parameters whose curve points repeat within the linear tolerance.
std::vector<double> dedup_params(const curve::Curve& c, std::vector<double> list);
// Every stretch where the curve runs along the surface reduced to the parameters that matter.
std::vector<double> merge_contact_runs(const curve::Curve& c, const surface::Surface& s, std::vector<double> list,
                                       double t0, double t1);

// Points traced along an intersection; closed when the last point joins the first.
struct Trace {
  std::vector<math::Vec3> points;
  bool closed = false;
};

// Intersection curves of two surfaces traced from seed points within a box, as polylines on the pair.
std::vector<curve::Curve> march(const surface::Surface& a, const surface::Surface& b,
                                std::span<const math::Vec3> seeds, const math::BBox& box);
// One direction of marching from p0 (on both surfaces) along unit t0, with at most the given step.
Trace trace(const surface::Surface& a, const surface::Surface& b, math::Vec3 p0, math::Vec3 t0,
            const math::BBox& box, double step);

// Two cylinders with crossing axes, within a box: no answer unless both are cylinders whose axes make at
// least about 1.15°; else polylines exactly on the two (tangency-snapped) cylinders.
std::optional<std::vector<curve::Curve>> crossing_cylinders(const surface::Surface& a, const surface::Surface& b,
                                                            const math::BBox& box);

// Crossings of the circles (x1, y1; r1) and (x2, y2; r2), r1 ≥ 0: none, one (tangent) or two.
std::vector<math::Vec2> circle_circle(double x1, double y1, double r1, double x2, double y2, double r2);

// The interior point of [a, b] with the smallest |f| found by golden-section search, and that |f|.
std::pair<double, double> golden_min(const std::function<double(double)>& f, double a, double b);

// Roots of f on [t0, t1] from n + 1 samples: refined sign changes and tangential minima (may repeat).
std::vector<double> numeric_roots(const std::function<double(double)>& f, std::size_t n, double t0, double t1);
// The same roots, bit for bit, for an f whose values at any two parameters differ by at most lipschitz·|Δt| +
// slack: samples that such a bound keeps well away from zero, one sign throughout, are not evaluated.
std::vector<double> numeric_roots_bounded(const std::function<double(double)>& f, std::size_t n, double t0, double t1,
                                          double lipschitz, double slack);

// Adaptive samples of f over [0, 1], fine inside the box and coarse outside it.
std::vector<math::Vec3> sampled(const std::function<math::Vec3(double)>& f, bool keep_last, bool singular_start,
                                bool singular_end, const math::BBox& box, double max_chord);

// The runs of a closed polygon whose segments touch the box.
std::vector<Run> runs_in(std::span<const math::Vec3> points, const math::BBox& box);

}  // namespace cadkernel::geom::intersect
