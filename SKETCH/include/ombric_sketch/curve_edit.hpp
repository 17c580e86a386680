// Trimming and extending arcs, circles, splines and ellipses by the parameter of the edited curve.
#pragma once

#include <cstdint>
#include <optional>
#include <variant>
#include <vector>

#include "ombric_sketch/model/vec2.hpp"
#include "ombric_sketch/profile.hpp"
#include "ombric_sketch/spline.hpp"

namespace ombric_sketch::curve_edit {

using model::Vec2;

// The geometry of the curve being edited and its parameter t: the angle from the start for arcs and
// ellipses (domain [0, sweep]), from +x for circles ([0, 2π)), the spline's own parameter for splines.
struct Shape {
  struct Arc {
    std::uint64_t center = 0;
    double radius = 0.0;
    double start = 0.0;  // angle of the start point about the centre
    double sweep = 0.0;  // counter-clockwise, > 0
    Vec2 centre;
    friend bool operator==(const Arc&, const Arc&) = default;
  };
  struct Circle {
    std::uint64_t center = 0;
    double radius = 0.0;
    Vec2 centre;
    friend bool operator==(const Circle&, const Circle&) = default;
  };
  struct Spline {
    spline::BSplineN<Vec2> curve;
    friend bool operator==(const Spline&, const Spline&) = default;
  };
  // Angles are eccentric angles; the major semi-axis vector runs from the centre to the major-axis point.
  struct Ellipse {
    bool full = false;
    std::uint64_t center = 0;
    std::uint64_t major = 0;
    double minor = 0.0;
    Vec2 centre;
    Vec2 axis;
    double start = 0.0;
    double sweep = 0.0;  // 2π when full
    friend bool operator==(const Ellipse&, const Ellipse&) = default;
  };

  using Kind = std::variant<Arc, Circle, Spline, Ellipse>;
  Kind kind;

  Shape(Arc v) : kind(v) {}               // NOLINT: a shape is one of its kinds
  Shape(Circle v) : kind(v) {}            // NOLINT
  Shape(Spline v) : kind(std::move(v)) {}  // NOLINT
  Shape(Ellipse v) : kind(v) {}           // NOLINT

  friend bool operator==(const Shape&, const Shape&) = default;

  template <class K>
  const K* as() const {
    return std::get_if<K>(&kind);
  }

  Vec2 point(double t) const;
  // The parameter of the nearest point, or of the point in the direction of the position.
  double parameter(Vec2 position) const;
  // How far apart two parameters lie, in length units.
  double distance(double a, double b) const;
  // The shape between two parameters; nothing when the spline split or the ellipse fit refuses.
  std::optional<profile::Curve2> span(double a, double b) const;
  // A circle or a whole ellipse.
  bool closed() const;
  // First and last parameter: [0, sweep], [0, 2π] for circles, the knot domain for splines.
  std::pair<double, double> domain() const;
};

// An interval of parameters of a shape.
struct Interval {
  double from = 0.0;
  double to = 0.0;

  friend bool operator==(const Interval&, const Interval&) = default;
};

// What a trim keeps (none, one or two intervals, in order) and removes; a closed shape's removed
// interval may run past 2π.
struct TrimPlan {
  std::vector<Interval> kept;
  Interval removed;

  friend bool operator==(const TrimPlan&, const TrimPlan&) = default;
};

// The piece a trim at the pointer would remove, drawn before the click.
struct TrimPreview {
  profile::Curve2 piece;  // the whole curve when `whole`
  std::uint64_t entity = 0;
  Vec2 middle;  // the piece at its normalised parameter 0.5
  bool whole = false;  // nothing cuts the curve here: a trim removes the entity

  friend bool operator==(const TrimPreview&, const TrimPreview&) = default;
};

}  // namespace ombric_sketch::curve_edit
