// A path interpolated by a cubic through points, with its length, end tangents, turn and least radius of
// curvature worked out independently of the sweeps laid along it.
#pragma once

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs/curve.hpp"
#include "cadkernel/math.hpp"
#include "cadkernel/ops/freeform.hpp"
#include "cadkernel/profile.hpp"
#include "cadkernel/topo.hpp"

namespace cadkernel::support {

struct SplinePath {
  std::vector<math::Vec3> points;
  std::optional<geom::nurbs::curve::NurbsCurve> path;
  double length = 0, turn = 0, bend = 1e300;
  math::Vec3 start, end;

  explicit SplinePath(std::vector<math::Vec3> through) : points(std::move(through)) {
    auto c = geom::nurbs::curve::NurbsCurve::interpolate(points, 3);
    if (!c) return;
    path = std::move(*c);
    start = path->derivs(1, path->t0())[1], end = path->derivs(1, path->t1())[1];
    // Five-point Gauss–Legendre over 2000 even pieces for the length; the radius of curvature sampled at their ends.
    const double xs[] = {0, -0.5384693101056831, 0.5384693101056831, -0.9061798459386640, 0.9061798459386640};
    const double ws[] = {0.5688888888888889, 0.4786286704993665, 0.4786286704993665, 0.2369268850561891, 0.2369268850561891};
    const int pieces = 2000;
    const double h = (path->t1() - path->t0()) / pieces;
    for (int i = 0; i < pieces; ++i)
      for (int k = 0; k < 5; ++k) length += h / 2 * ws[k] * path->derivs(1, path->t0() + h * (i + 0.5 + xs[k] / 2))[1].length();
    turn = std::atan2(start.x * end.y - start.y * end.x, start.x * end.x + start.y * end.y);
    for (int i = 0; i <= pieces; ++i) {
      const auto d = path->derivs(2, path->t0() + h * i);
      bend = std::min(bend, std::pow(d[1].length(), 3) / d[1].cross(d[2]).length());
    }
  }
  // The section swept along the path, starting square to it with its x axis along world z.
  Result<topo::Solid> sweep(std::vector<profile::Seg2> section) const {
    const auto profile = profile::Profile::new_(math::Frame::new_(points[0], start, {0, 0, 1}), std::move(section), {});
    if (!profile) return std::unexpected(profile.error());
    return ops::freeform::sweep_along_framed(*profile, *path, std::nullopt);
  }
};

}  // namespace cadkernel::support
