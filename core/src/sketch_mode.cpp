// Nice steps, starting lengths of new features in the unit of the design in front, and the words for
// what sketch dimensions measure.
#include "ombric_core/sketch_mode.hpp"

#include <cmath>
#include <limits>

#include "form/internal.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_core::sketch_mode {

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Sketch;

// Along x (1), along y (2), or neither (0), within 1e-6 of the line's length.
int lies_along(const std::pair<ombric_sketch::model::Vec2, ombric_sketch::model::Vec2>& line) {
  const double dx = line.second.x - line.first.x;
  const double dy = line.second.y - line.first.y;
  const double length = std::hypot(dx, dy);
  // The tolerance scales with the line: for dx = 100, a dy up to about 0.0001 still counts as
  // along x. A line of zero length passes this first test and returns 1.
  if (std::fabs(dy) <= 1e-6 * length) return 1;
  if (std::fabs(dx) <= 1e-6 * length) return 2;
  return 0;
}

// The sketch's extent over all its points along x (or y).
double extent(const Sketch& sketch, bool along_x) {
  // The inverted start makes a sketch without points fail the last test and give 0. std::fmin and
  // std::fmax also pass over NaN coordinates.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const auto& p : sketch.points.values) {
    const double v = along_x ? p.x : p.y;
    low = std::fmin(low, v);
    high = std::fmax(high, v);
  }
  return high >= low ? high - low : 0.0;
}

// A distance measured from a line runs across it, so a horizontal line is compared with the extent
// along y. In a sketch 40 wide and 20 high, a value of 20 from a horizontal line is "Height",
// while 15 is just "Distance".
std::string_view spanning(const Sketch& sketch, std::uint64_t line, double value) {
  const auto found = sketch.line(line);
  if (!found) return "Distance";
  const int along = lies_along(*found);
  const auto equals = [value](double e) { return std::fabs(value - e) <= 1e-6 * std::fabs(value); };
  if (along == 1 && equals(extent(sketch, false))) return "Height";
  if (along == 2 && equals(extent(sketch, true))) return "Width";
  return "Distance";
}

}  // namespace

// Rounds to 1, 2, 2.5, 5 or 10 times a power of ten. Zero, negative, infinite and NaN input comes
// back unchanged, as it has no usable logarithm, so callers must check for it.
double nice_step(double x) {
  if (!(x > 0.0) || !std::isfinite(x)) return x;
  // Candidates m·10^n, each the double nearest its decimal: by multiplying, or dividing by 10^-n.
  const double n = std::floor(std::log10(x));
  const double power = std::pow(10.0, std::abs(n));
  const auto candidate = [&](double m) { return n >= 0.0 ? m * power : m / power; };
  double best = candidate(1.0);
  for (const double m : {2.0, 2.5, 5.0, 10.0}) {
    const double c = candidate(m);
    // Nearness is by ratio, not by difference: 3.6 goes to 5 (ratio 1.39) and not to 2.5 (ratio
    // 1.44), although 2.5 is closer by subtraction. A tie keeps the smaller candidate.
    if (std::abs(std::log(x / c)) < std::abs(std::log(x / best))) best = c;
  }
  return best;
}

// Millimetres use the defaults of LengthSteps. Other units get rounded equivalents of 1, 10 and
// 0.1 mm, in that order; at 25.4 mm per unit these are 0.05, 0.5 and 0.005.
LengthSteps length_steps() {
  if (LENGTH == ombric_part::feature::LengthUnit::Millimeter) return {};
  const double f = ombric_part::feature::mm_per_unit(LENGTH);
  return {nice_step(1.0 / f), nice_step(10.0 / f), nice_step(0.1 / f)};
}

double starting_length_in(ombric_part::feature::LengthUnit unit, double mm) {
  return form::detail::starting_length(mm, static_cast<std::uint8_t>(unit));
}

// The kinds with a fixed word are tested first; only lengths and distances from a line need the
// sketch, and a constraint matching none of the tests reads as "Distance".
std::string_view quantity(const Sketch& sketch, const Constraint& dimension) {
  using C = Constraint;
  if (dimension.as<C::HorizontalDistance>() != nullptr) return "Horizontal distance";
  if (dimension.as<C::VerticalDistance>() != nullptr) return "Vertical distance";
  if (dimension.as<C::Offset>() != nullptr) return "Offset";
  if (dimension.as<C::Radius>() != nullptr) return "Radius";
  if (dimension.as<C::Diameter>() != nullptr) return "Diameter";
  if (dimension.as<C::Angle>() != nullptr) return "Angle";
  if (const auto* length = dimension.as<C::Length>()) {
    const auto line = sketch.line(length->line);
    if (!line) return "Length";
    const int along = lies_along(*line);
    // A length runs along its line, so a horizontal line gives "Width" here, whereas spanning
    // gives "Height" for a distance from the same line.
    return along == 1 ? "Width" : along == 2 ? "Height" : "Length";
  }
  if (const auto* d = dimension.as<C::LineDistance>()) return spanning(sketch, d->a, d->value);
  if (const auto* d = dimension.as<C::PointLineDistance>()) return spanning(sketch, d->line, d->value);
  return "Distance";
}

}  // namespace ombric_core::sketch_mode
