// Analytic derivatives of the planar residual rows: small row builders and the rows of one block.
// Every builder reads the sketch being evaluated and answers false ("nothing") for missing geometry,
// other kinds or a length it would divide by at or below the gradient floor; the block then answers
// nothing as a whole and is differentiated numerically.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::solver::detail {
struct Lookup;
}

namespace ombric_sketch::solver::gradient {

using model::Vec2;

// The partial derivative of a row by one variable.
struct Entry {
  Variable variable;
  double coefficient = 0.0;

  friend bool operator==(const Entry&, const Entry&) = default;
};

// One gradient row, held inline; a variable may appear more than once and its entries add up.
class Row {
 public:
  static constexpr std::size_t capacity = 16;

  // Entries are written before they are read: the storage is left as it is.
  Row() {}  // NOLINT: not `= default`, which would clear the storage in every `Rows{}`

  // Stops the program past the capacity (no block has rows that long).
  void add(Variable variable, double coefficient);
  // Appends another row's entries times the factor (-1 subtracts it).
  void append(const Row& other, double factor);
  void clear() { size_ = 0; }
  std::span<const Entry> entries() const { return {entries_.data(), size_}; }

 private:
  union {
    std::array<Entry, capacity> entries_;
  };
  std::size_t size_ = 0;
};

// The rows of one block, in the order its residual appends them.
struct Rows {
  static constexpr std::size_t capacity = 3;
  std::array<Row, capacity> rows{};
  std::size_t count = 0;

  // A new, empty row after the others.
  Row& next();
  std::span<const Row> all() const { return {rows.data(), count}; }
};

// (X(point), gx) and (Y(point), gy).
void point(Row& row, std::uint64_t point, double gx, double gy);
inline void point(Row& row, std::uint64_t id, Vec2 g) { point(row, id, g.x, g.y); }

// A point with a weight.
using Weighted = std::pair<std::uint64_t, double>;

// The x and y rows of Σ w·pos(p) over `plus` minus Σ w·pos(q) over `minus`.
void difference(std::span<const Weighted> plus, std::span<const Weighted> minus, Row& x, Row& y);

// factor · the derivative of a circle's or arc's radius (an ellipse's minor semi-axis).
bool radius_row(const detail::Lookup& at, std::uint64_t entity, double factor, Row& row);
// factor · the derivative of a line's length, else as `radius_row`.
bool size_row(const detail::Lookup& at, std::uint64_t entity, double factor, Row& row);
// The centre point of a circle or an arc.
std::optional<std::uint64_t> center_of(const detail::Lookup& at, std::uint64_t entity);
// factor · the derivative of cross(d, pos(p) - s) / |d| for the line's s, e and d = e - s.
bool point_on_line(const detail::Lookup& at, std::uint64_t point, std::uint64_t line, double factor, Row& row);
// (pos(p) - pos(q)) / |pos(p) - pos(q)|.
std::optional<Vec2> unit_direction(const detail::Lookup& at, std::uint64_t p, std::uint64_t q);
// The derivative of S · cross(dA, dB) / (|dA|·|dB|), or of the same with dot.
bool line_pair(const detail::Lookup& at, double scale, std::uint64_t a, std::uint64_t b, bool use_cross, Row& row);

// Derivatives of the ellipse residual by the point's offset from the centre, by the axis vector and by
// the minor semi-axis.
struct EllipseDerivatives {
  Vec2 offset;
  Vec2 axis;
  double minor = 0.0;
};
std::optional<EllipseDerivatives> ellipse_gradient(Vec2 offset, Vec2 axis, double minor);

// The row of a tangent (or internal tangent) relation's tangency residual, in the same form as the
// residual chooses it: joint row, two rounds, or line and round.
bool tangent_row(const detail::Lookup& at, const idmap::IdMap<std::uint64_t>& joints, std::uint64_t constraint,
                 std::uint64_t a, std::uint64_t b, bool internal, Row& row);

// The rows of a block, or false when it has none analytically (always-numeric kinds, spline contacts,
// degenerate geometry, missing ids or a coefficient that is not finite).
bool block_gradient(const detail::Lookup& at, const Setup& setup, const Block& block, Rows& out);

}  // namespace ombric_sketch::solver::gradient
