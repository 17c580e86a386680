// Where surfaces and curves meet: closed forms for analytic pairs, numeric roots along curves, crossing
// cylinders and marching. "No answer" (std::nullopt: the method does not cover the case) is kept apart
// from an empty answer (the shapes do not meet) throughout.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::geom::surface {
struct Surface;
struct Meridian;
}

namespace cadkernel::geom::intersect {

// A run of points; closed when the last point joins the first.
struct Run {
  std::vector<math::Vec3> points;
  bool closed = false;
};

// Crossings of two meridians in the (radius, height) plane: none, one or two.
std::vector<math::Vec2> meridian_points(const surface::Meridian& m1, const surface::Meridian& m2);

// Isolated points where a sphere or cylinder touches a cylinder: none, one or two.
std::vector<math::Vec3> touch_points(const surface::Surface& a, const surface::Surface& b);

// Crossings of the circles (x1, y1; r1) and (x2, y2; r2), r1 ≥ 0: none, one (tangent) or two.
std::vector<math::Vec2> circle_circle(double x1, double y1, double r1, double x2, double y2, double r2);

// Roots of f on [t0, t1] from n + 1 samples: refined sign changes and tangential minima (may repeat).
std::vector<double> numeric_roots(const std::function<double(double)>& f, std::size_t n, double t0, double t1);

// Adaptive samples of f over [0, 1], fine inside the box and coarse outside it.
std::vector<math::Vec3> sampled(const std::function<math::Vec3(double)>& f, bool keep_last, bool singular_start,
                                bool singular_end, const math::BBox& box, double max_chord);

// The runs of a closed polygon whose segments touch the box.
std::vector<Run> runs_in(std::span<const math::Vec3> points, const math::BBox& box);

}  // namespace cadkernel::geom::intersect
