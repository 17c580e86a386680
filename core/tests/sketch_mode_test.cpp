// What sketch dimensions measure, in words, on a 40 × 30 rectangle with a slanted line inside.
#include <gtest/gtest.h>

#include <cmath>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_sketch/model.hpp"

namespace sketch_mode_test {

using C = ombric_sketch::model::Constraint;
namespace sm = ombric_core::sketch_mode;

// Width and Height depend on how the measured line lies and, for distances from a point, on the
// sketch's overall size, so the rectangle is drawn in full.
TEST(SketchQuantity, WordsByKindAndLie) {
  ombric_sketch::model::Sketch s;
  const auto bottom = s.add_line(0, 0, 40, 0);
  const auto right = s.add_line(40, 0, 40, 30);
  s.add_line(40, 30, 0, 30);
  s.add_line(0, 30, 0, 0);
  const auto slant = s.add_line(5, 5, 15, 12);
  // Lies on the top side, 30 above the bottom. The rows give other values for the same point as
  // well, so the value in the constraint decides, not the measured distance.
  const auto p = s.add_point(20, 30);
  struct WordCase {
    C constraint;
    std::string_view word;
  };
  for (const auto& c : std::initializer_list<WordCase>{
           {C::Length{bottom, 40}, "Width"},
           {C::Length{right, 30}, "Height"},
           {C::Length{slant, std::hypot(10.0, 7.0)}, "Length"},
           {C::Length{999, 4}, "Length"},
           // A distance to a line along x that spans the sketch's whole height (within 1e-6 of it).
           {C::PointLineDistance{p, bottom, 30}, "Height"},
           {C::PointLineDistance{p, bottom, 30 * (1 + 5e-7)}, "Height"},
           {C::PointLineDistance{p, bottom, 30 * (1 + 5e-6)}, "Distance"},
           {C::PointLineDistance{p, bottom, 12}, "Distance"},
           {C::PointLineDistance{p, right, 40}, "Width"},
           {C::PointLineDistance{p, slant, 30}, "Distance"},
           {C::LineDistance{bottom, right, 30}, "Height"},
           {C::LineDistance{right, bottom, 40}, "Width"},
           {C::HorizontalDistance{p, p, 1}, "Horizontal distance"},
           {C::VerticalDistance{p, p, 1}, "Vertical distance"},
           {C::Offset{2, {}}, "Offset"},
           {C::Radius{1, 2}, "Radius"},
           {C::Diameter{1, 2}, "Diameter"},
           {C::Angle{1, 2, 0.5}, "Angle"},
           {C::Distance{1, 2, 3}, "Distance"},
           {C::ArcLength{1, 3}, "Distance"},
       })
    EXPECT_EQ(sm::quantity(s, c.constraint), c.word);
}

}  // namespace sketch_mode_test
