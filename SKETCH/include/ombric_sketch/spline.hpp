// Clamped B-spline curves of degree 1 to 3 over numbers, 2D and 3D points, polynomial or rational;
// and the two ways of fitting one: interpolation through points, approximation of a parametric curve.
#pragma once

#include <array>
#include <concepts>
#include <cstddef>
#include <expected>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace ombric_sketch::model {
struct Vec2;
}
namespace ombric_sketch::plane {
struct Vec3;
}

namespace ombric_sketch::spline {

// Highest degree a curve may have.
inline constexpr std::size_t MAX_DEGREE = 3;

// A result, or the English sentence that says why there is none.
template <class T>
using Outcome = std::expected<T, std::string>;

// The first broken knot rule (degree, count, order, clamping, interior multiplicity), if any.
Outcome<void> validate_knots(std::size_t degree, const std::vector<double>& knots, std::size_t control_count);

// The weight rule alone: empty, or one finite positive weight per control point.
Outcome<void> validate_weights(const std::vector<double>& weights, std::size_t control_count);

// The knot span used to evaluate at t on these knots (same as a downward linear scan from span n - 1).
std::size_t find_span(std::size_t degree, const double* knots, std::size_t control_count, double t);

template <class P>
concept SplinePoint =
    std::same_as<P, double> || std::same_as<P, model::Vec2> || std::same_as<P, plane::Vec3>;

// Receives C(t) - q, C'(t) and q; gives the value to integrate over the curve's parameter.
using Integrand = std::function<double(const model::Vec2&, const model::Vec2&, const model::Vec2&)>;

template <SplinePoint P>
struct BSplineN {
  std::vector<double> knots;
  std::vector<P> control_points;
  // Empty for a polynomial curve; else one weight per control point.
  std::vector<double> weights;
  std::size_t degree = 0;

  friend bool operator==(const BSplineN&, const BSplineN&) = default;

  static Outcome<BSplineN> new_(std::size_t degree, std::vector<double> knots, std::vector<P> control_points);
  // Equal weights are dropped: such a curve is polynomial.
  static Outcome<BSplineN> rational(std::size_t degree, std::vector<double> knots, std::vector<P> control_points,
                                    std::vector<double> weights);

  // Weight i, 1 past the end of `weights`.
  double weight(std::size_t i) const;
  std::size_t span(double t) const;
  // The point at t, clamped to the domain.
  P point(double t) const;
  // The hodograph of the polynomial curve (weights ignored); not validated, may have degree 0.
  BSplineN derivative() const;
  // (point, first derivative, second derivative) at t, rational curves included.
  std::tuple<P, P, P> derivatives(double t) const;
  // The curve of weighted control points and the scalar curve of the weights.
  std::pair<BSplineN, BSplineN<double>> homogeneous() const;
  // Adds knot t and one control point without changing the shape; t must lie in the domain.
  void insert_knot(double t);
  Outcome<std::pair<BSplineN, BSplineN>> split(double t) const;
  Outcome<BSplineN> subcurve(double a, double b) const;
  BSplineN reversed() const;
  // Polyline from start to end, at least 4 and at most 1024 segments per nonempty span.
  std::vector<P> flatten(double tolerance) const;

  double closest_parameter(const model::Vec2& q) const
    requires std::same_as<P, model::Vec2>;
  // Gauss-Legendre sum of the integrand over `per_span` equal pieces of each nonempty span.
  double integrate(std::size_t per_span, const model::Vec2& q, const Integrand& integrand) const
    requires std::same_as<P, model::Vec2>;
};

// A polynomial spline through the points (2D or 3D), domain [0, 1], chord-length parameters.
template <SplinePoint P>
Outcome<BSplineN<P>> interpolate(const std::vector<P>& points);

using CurveFunction = std::function<model::Vec2(double)>;

// A cubic 2D spline within `tolerance` of the curve over [a, b]; domain [0, piece count].
Outcome<BSplineN<model::Vec2>> approximate(const CurveFunction& curve, double a, double b, double tolerance);

// Recursive refinement of one parameter interval into cubic Bezier pieces.
struct Hermite {
  using Piece = std::array<model::Vec2, 4>;

  // Deepest refinement; a piece this deep is kept whatever its error.
  static constexpr std::size_t max_depth = 24;
  // Once this many pieces are collected nothing is refined further, so a curve that jumps or
  // gives no number everywhere still ends in bounded work.
  static constexpr std::size_t max_pieces = std::size_t{1} << 14;

  const CurveFunction& curve;
  double tolerance;

  // Appends the pieces covering [a, b] in parameter order. Gives false, leaving the list partial,
  // when the curve has no finite point at a piece end (no spline can be built then).
  bool split(std::size_t depth, std::vector<Piece>& pieces, double a, double b) const;
};

}  // namespace ombric_sketch::spline
