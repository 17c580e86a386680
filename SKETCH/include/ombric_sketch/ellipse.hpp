// Ellipse geometry of sketch entities: centre, axis vector and minor semi-axis; points by parametric angle.
#pragma once

#include "ombric_sketch/model/vec2.hpp"

namespace ombric_sketch::ellipse {

// The point at parameter t is center + cos t · axis + sin t · (minor / |axis|) · axis turned by +90°.
struct EllipseParams {
  model::Vec2 center;
  model::Vec2 axis;  // from the centre to the end of the major semi-axis
  double minor = 0.0;

  friend bool operator==(const EllipseParams&, const EllipseParams&) = default;
};

// The point at parametric angle t.
model::Vec2 point_at(model::Vec2 center, model::Vec2 axis, double minor, double t);
// The parametric angle of a position, in [0, 2π).
double parameter(model::Vec2 center, model::Vec2 axis, double minor, model::Vec2 position);
// Zero on the ellipse, negative inside, positive outside; close to the distance near the curve.
double residual(model::Vec2 position, model::Vec2 center, model::Vec2 axis, double minor);

}  // namespace ombric_sketch::ellipse
