// Ellipse geometry of sketch entities: centre, axis vector and minor semi-axis.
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

}  // namespace ombric_sketch::ellipse
