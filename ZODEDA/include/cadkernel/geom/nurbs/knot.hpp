// Knot vectors: validation, span search, B-spline basis values and derivatives, and the standard
// vectors (clamped uniform, averaged, Greville abscissae, sampling parameters).
#pragma once

#include <array>
#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

namespace cadkernel::geom::nurbs::knot {

// Highest degree basis_into serves (its tables are fixed arrays).
inline constexpr std::size_t MAX_INTO_DEGREE = 15;

// Limits of `validate`, far beyond any model, that keep evaluation and the first derivatives finite.
inline constexpr std::size_t MAX_DEGREE = 32;
inline constexpr double MAX_KNOT = 1e30;  // largest knot magnitude
inline constexpr double MIN_SPAN = 1e-50;  // shortest non-empty knot span
using BasisArray = std::array<double, MAX_INTO_DEGREE + 1>;

// Nothing when the vector suits degree and count control points, else the first problem in words.
std::expected<void, std::string> validate(std::span<const double> knots, std::size_t degree, std::size_t count);

// The span i with knots[i] ≤ t < knots[i+1]; the last non-empty span at or past the domain end.
std::size_t find_span(std::span<const double> knots, std::size_t degree, double t);

// The degree + 1 non-zero basis values N(span − degree) … N(span) at t.
std::vector<double> basis(std::span<const double> knots, std::size_t degree, std::size_t span, double t);
// As basis, into the first degree + 1 entries of out; no allocation; degree ≤ 15.
void basis_into(std::span<const double> knots, std::size_t degree, std::size_t span, double t, BasisArray& out);

// n + 1 rows of degree + 1 values: row k holds the k-th derivatives; rows above the degree are zero.
std::vector<std::vector<double>> basis_ders(std::span<const double> knots, std::size_t degree, std::size_t span,
                                            std::size_t n, double t);

// Scratch for basis_ders_in, sized for one degree and derivative order.
struct DersScratch {
  std::vector<double> ndu;         // (degree + 1)²
  std::vector<double> left_right;  // 2 (degree + 1)
  std::vector<double> a;           // 2 (degree + 1)
  std::vector<double> out;         // (n + 1)(degree + 1), row by row

  DersScratch(std::size_t degree, std::size_t n)
      : ndu((degree + 1) * (degree + 1)), left_right(2 * (degree + 1)), a(2 * (degree + 1)), out((n + 1) * (degree + 1)) {}
};

// As basis_ders, into caller tables; writes rows 0 … min(n, degree) of out only; no allocation.
void basis_ders_in(std::span<const double> knots, std::size_t degree, std::size_t span, std::size_t n, double t,
                   std::span<double> ndu, std::span<double> left_right, std::span<double> a, std::span<double> out);

// Basis values and first derivatives into the first degree + 1 entries of n and dn, with the arithmetic of
// basis_ders_in for order 1 (the same bits); no allocation; degree ≤ 15.
void first_ders_into(std::span<const double> knots, std::size_t degree, std::size_t span, double t, BasisArray& n,
                     BasisArray& dn);

// p + 1 zeros, uniform interior knots, p + 1 ones; 1 ≤ degree ≤ MAX_DEGREE and count > degree, else an
// internal error.
std::vector<double> clamped_uniform(std::size_t degree, std::size_t count);
// Knot averaging of interpolation parameters, clamped at the first and last parameter.
std::vector<double> averaged(std::span<const double> params, std::size_t degree);
// One abscissa per control point: the mean of the degree knots after it.
std::vector<double> greville(std::span<const double> knots, std::size_t degree);
// The domain start, then per knot interval samples_per_span evenly spaced values ending at its end.
std::vector<double> sample_params(std::span<const double> knots, std::size_t degree, std::size_t samples_per_span);

}  // namespace cadkernel::geom::nurbs::knot
