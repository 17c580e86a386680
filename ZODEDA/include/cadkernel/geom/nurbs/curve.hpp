// The kernel's free-form curve: a rational B-spline in 3-D, with evaluation, editing, length,
// sampling, point inversion and construction.
#pragma once

#include <cstddef>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "cadkernel/geom/nurbs.hpp"
#include "cadkernel/math.hpp"

namespace cadkernel::geom::nurbs::curve {

struct NurbsCurve {
  std::size_t degree = 1;
  std::vector<double> knots;
  // Cartesian control points, not premultiplied by their weights.
  std::vector<math::Vec3> ctrl;
  std::vector<double> weights;

  // Validating constructors: the message names the first problem.
  static std::expected<NurbsCurve, std::string> new_(std::size_t degree, std::vector<double> knots,
                                                     std::vector<math::Vec3> ctrl, std::vector<double> weights);
  static std::expected<NurbsCurve, std::string> polynomial(std::size_t degree, std::vector<double> knots,
                                                           std::vector<math::Vec3> ctrl);
  // From weighted points, unchecked.
  static NurbsCurve from_h(std::size_t degree, std::vector<double> knots, std::span<const Hp> points);

  double t0() const { return knots[degree]; }
  double t1() const { return knots[knots.size() - 1 - degree]; }

  // The homogeneous point at t, clamped into the domain.
  Hp heval(double t) const;
  // The Cartesian point at t.
  math::Vec3 point(double t) const { return heval(t).point(); }
  // The point and its derivatives 1 … n at t (clamped into the domain).
  std::vector<math::Vec3> derivs(std::size_t n, double t) const;
  // Unit tangent; falls back to higher derivatives where the first vanishes; none when all do.
  std::optional<math::Vec3> tangent(double t) const;
  // As tangent, with the negligible size (1e-12 × the control box diagonal) computed once by the caller.
  std::optional<math::Vec3> tangent_with(double t, double negligible) const;
  double negligible_size() const;

  // Inserts t up to r times (never past multiplicity degree); same shape.
  NurbsCurve insert_knot(std::size_t r, double t) const;
  // The parts before and after t; none when t is at or beyond an end.
  std::optional<std::pair<NurbsCurve, NurbsCurve>> split(double t) const;
  // The part between a and b, keeping the parameterisation.
  NurbsCurve trimmed(double a, double b) const;
  // Run backwards over the same domain: the point at t moves to t0 + t1 − t.
  NurbsCurve reverse() const;
  NurbsCurve transform(const math::Transform& t) const;
  template <class F>
  NurbsCurve map_points(F&& f) const {
    NurbsCurve out = *this;
    for (auto& p : out.ctrl) p = f(p);
    return out;
  }
  // Cut at every interior knot of multiplicity ≥ degree.
  std::vector<NurbsCurve> smooth_pieces() const;

  // a, every distinct knot strictly between a and b, b.
  static std::vector<double> breaks_in(std::span<const double> knots, double a, double b);
  // Arc length from a to b (negative when a > b), by adaptive Gauss–Legendre per knot interval.
  double length(double a, double b) const;
  // Increasing parameters from t0 to t1 whose chords stay within tol of the curve.
  std::vector<double> sample(double tol) const;
  // The parameter of the closest curve point found.
  double closest_param(math::Vec3 p) const;

  // A polynomial curve through the points at chord-length parameters; the degree is lowered to
  // fit the point count.
  static std::expected<NurbsCurve, std::string> interpolate(std::span<const math::Vec3> points, std::size_t degree);
  // The same at the given parameters, increasing from 0 to 1, one a point (curves through points at one set
  // of parameters share their knots).
  static std::expected<NurbsCurve, std::string> interpolate_at(std::span<const math::Vec3> points,
                                                              std::span<const double> params, std::size_t degree);
  // The exact rational arc from a0 to a1 about the frame's z axis, on [0, 1].
  static std::expected<NurbsCurve, std::string> from_circle_arc(const math::Frame& frame, double r, double a0,
                                                                double a1);
  static NurbsCurve from_line(math::Vec3 a, math::Vec3 b);
  // A cubic helix about the frame's z axis; left_handed turns clockwise when the pitch is positive.
  static std::expected<NurbsCurve, std::string> helix(const math::Frame& frame, bool left_handed, double radius,
                                                      double pitch, double turns);
  // Pieces end to end on [0, count], each on [k, k + 1].
  static std::expected<NurbsCurve, std::string> join(std::span<const NurbsCurve> pieces);
  // The same curve at degree + t on a clamped knot vector.
  NurbsCurve elevate(std::size_t t) const;
  // The curves at one degree on [0, 1] with the same knots, in input order.
  static std::vector<NurbsCurve> make_compatible(std::span<const NurbsCurve> curves);

  friend bool operator==(const NurbsCurve&, const NurbsCurve&) = default;
};

}  // namespace cadkernel::geom::nurbs::curve
