// Homogeneous points and the dense linear solves under NURBS fitting (interpolation, degree
// elevation, skinning).
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "cadkernel/math.hpp"

namespace cadkernel::geom::nurbs {

// A weighted control point (w·x, w·y, w·z, w), weight last.
struct Hp {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;
  double w = 0.0;

  static Hp of(math::Vec3 p, double weight) { return {p.x * weight, p.y * weight, p.z * weight, weight}; }
  // The Cartesian point (divided by w).
  math::Vec3 point() const { return {x / w, y / w, z / w}; }
  // The weighted part, not divided by w.
  math::Vec3 xyz() const { return {x, y, z}; }

  friend Hp operator+(Hp a, Hp b) { return {a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w}; }
  friend Hp operator-(Hp a, Hp b) { return {a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w}; }
  friend Hp operator*(Hp a, double s) { return {a.x * s, a.y * s, a.z * s, a.w * s}; }
  friend Hp operator*(double s, Hp a) { return {s * a.x, s * a.y, s * a.z, s * a.w}; }
  Hp& operator+=(Hp b) { return *this = *this + b; }
  Hp& operator-=(Hp b) { return *this = *this - b; }
  Hp& operator*=(double s) { return *this = *this * s; }
  friend bool operator==(Hp, Hp) = default;
};

// Bounds on checked control points and weights, far beyond any model: with the knot limits they keep
// evaluation and the first derivatives finite.
inline constexpr double MAX_COORD = 1e30;
inline constexpr double MIN_WEIGHT = 1e-15;
inline constexpr double MAX_WEIGHT = 1e15;

// The refusal for a control point or weight outside the bounds (or not finite), or nullptr.
const char* point_problem(math::Vec3 p);
const char* weight_problem(double w);

// Rows of a square system, one per right-hand side.
using DenseMatrix = std::vector<std::vector<double>>;

// Gaussian elimination with partial pivoting (later row on equal magnitudes); none when a pivot
// is at most 1e-12 times the largest entry. Works in place on both arguments.
std::optional<std::vector<Hp>> solve_dense(DenseMatrix a, std::vector<Hp> rhs);

// One matrix row stored from its first non-zero column; later columns past the end are zero.
struct BandRow {
  std::size_t start = 0;
  std::vector<double> values;
};

// The same elimination as solve_dense (same pivots, same results) on a banded system whose rows
// come ordered by start column; costs O(n·band²) instead of O(n³).
std::optional<std::vector<Hp>> solve_banded(std::vector<BandRow> rows, std::vector<Hp> rhs);

// The elimination of solve_banded recorded once, for many right-hand sides over one matrix: each solve
// gives the bits solve_banded gives and costs O(n·band).
class BandedLu {
 public:
  // The first n rows eliminated (the singular threshold scaled by every row); none when singular.
  static std::optional<BandedLu> factor(std::vector<BandRow> rows, std::size_t n);
  std::size_t size() const { return upper_.size(); }
  // rhs holds size() values.
  void solve_in_place(std::span<Hp> rhs) const;

 private:
  struct Step {
    std::size_t row;
    double factor;
  };
  std::vector<std::size_t> swaps_;        // per column: the row swapped into its place
  std::vector<std::size_t> steps_start_;  // per column: its first step; one more entry closes the last
  std::vector<Step> steps_;
  std::vector<BandRow> upper_;
};

// Control points whose spline interpolates rhs[k] at params[k]; none when singular.
std::optional<std::vector<Hp>> collocate(std::span<const double> knots, std::size_t degree,
                                         std::span<const double> params, std::vector<Hp> rhs);

}  // namespace cadkernel::geom::nurbs
