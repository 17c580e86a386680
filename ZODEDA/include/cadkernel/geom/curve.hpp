// The kernel's one curve type: line, circle, ellipse, polyline and NURBS kinds with evaluation,
// sampling, bounds, point inversion and copies.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <variant>
#include <vector>

#include "cadkernel/geom/surface.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::geom::nurbs::curve {
struct NurbsCurve;
}

namespace cadkernel::geom::curve {

// A chain of points parameterised by arc length; closed chains add the segment back to the start.
struct PolyCurve {
  std::vector<math::Vec3> pts;
  // Cumulative chord lengths, one entry per vertex plus one for a closed chain's closing segment.
  std::vector<double> cum;
  bool closed = false;
  // When present the chain approximates the intersection of these surfaces and evaluation between
  // vertices projects onto it.
  std::optional<std::pair<surface::Surface, surface::Surface>> on;

  static PolyCurve new_(std::vector<math::Vec3> pts, bool closed,
                        std::optional<std::pair<surface::Surface, surface::Surface>> on);
  // (segment index, fraction in [0, 1]) of arc length t; closed chains wrap t, open ones clamp it.
  std::pair<std::size_t, double> locate(double t) const;
  // A copy passing through every given point: each moves the nearest vertex or splits the nearest segment.
  PolyCurve through(std::span<const math::Vec3> points) const;
  double total() const { return cum.back(); }
};

struct Curve {
  // Unbounded; t is signed arc length from o along unit d.
  struct Line {
    math::Vec3 o;
    math::Vec3 d;
  };
  // t the angle from f.x towards f.y.
  struct Circle {
    math::Frame f;
    double r = 0.0;
  };
  // Semi-axis a along f.x, b along f.y.
  struct Ellipse {
    math::Frame f;
    double a = 0.0;
    double b = 0.0;
  };
  // Shared and immutable; never null.
  struct Poly {
    std::shared_ptr<const PolyCurve> c;
  };
  struct Nurbs {
    std::shared_ptr<const nurbs::curve::NurbsCurve> c;
  };

  using Kind = std::variant<Line, Circle, Ellipse, Poly, Nurbs>;
  Kind kind;

  Curve(Line v) : kind(v) {}              // NOLINT: a curve is one of its kinds
  Curve(Circle v) : kind(v) {}            // NOLINT
  Curve(Ellipse v) : kind(v) {}           // NOLINT
  Curve(Poly v) : kind(std::move(v)) {}   // NOLINT
  Curve(Nurbs v) : kind(std::move(v)) {}  // NOLINT

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }

  math::Vec3 eval(double t) const;
  // First derivative with respect to t.
  math::Vec3 deriv(double t) const;
  // (eval, deriv), bit for bit, with the sine and cosine worked out once.
  std::pair<math::Vec3, math::Vec3> eval_deriv(double t) const;
  // For integrals: deriv, and eval_deriv with it, with an intersection chain's derivative kept along the
  // surfaces' common tangent, where the projection's residual across the curve does not reach it.
  math::Vec3 deriv_fine(double t) const;
  std::pair<math::Vec3, math::Vec3> eval_deriv_fine(double t) const;
  // None for an unbounded line.
  std::optional<std::pair<double, double>> domain() const;
  std::optional<double> period() const;
  double length(double t0, double t1) const;
  // At least length(t0, t1) for t0 ≤ t1, without sampling: exact for lines, circles and polylines, the longer
  // semi-axis times the angle for ellipses, the control polygon of the spans met for NURBS.
  double length_bound(double t0, double t1) const;
  // The parameter step covering about len at t.
  double dt_for_length(double t, double len) const;
  // Ascending parameters from t0 to t1 whose chords stay within chord and turn by at most angle.
  std::vector<double> sample(double t0, double t1, double chord, double angle) const;
  // sample's parameters into out, reusing its room where the kind allows.
  void sample_into(double t0, double t1, double chord, double angle, std::vector<double>& out) const;
  // Covers the whole curve for every kind but the line.
  math::BBox bound(double t0, double t1) const;
  // t of the closest curve point.
  double param_of(math::Vec3 p) const;
  // t of the closest curve point within [lo, hi] (lo ≤ hi), across the wrap for periodic kinds.
  double param_in(math::Vec3 p, double lo, double hi) const;

  Curve scaled(math::Vec3 c, double k) const;
  // Mirror image in the plane through p0 with unit normal n; circles and ellipses run the other way.
  Curve mirrored(math::Vec3 p0, math::Vec3 n) const;
  // Rigid transforms only.
  Curve transform(const math::Transform& t) const;
};

// Angle of the closest point of the ellipse (a cos θ, b sin θ) to (x, y).
double ellipse_closest(double a, double b, double x, double y);

}  // namespace cadkernel::geom::curve
