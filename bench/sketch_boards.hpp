// Sketches of about 10 000 lines for the profile benchmarks: a closed polygon, a plate with square
// holes and a grid of crossing lines.
#pragma once

#include <cmath>
#include <numbers>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::bench {

// B1: a closed 10 000-gon of radius 100.
inline model::Sketch polygon_board() {
  constexpr int n = 10000;
  model::Sketch s;
  for (int i = 0; i < n; ++i) {
    const double a = 2.0 * std::numbers::pi * i / n, b = 2.0 * std::numbers::pi * ((i + 1) % n) / n;
    s.add_line(100 * std::cos(a), 100 * std::sin(a), 100 * std::cos(b), 100 * std::sin(b));
  }
  return s;
}

inline void square(model::Sketch& s, double x0, double y0, double x1, double y1) {
  s.add_line(x0, y0, x1, y0);
  s.add_line(x1, y0, x1, y1);
  s.add_line(x1, y1, x0, y1);
  s.add_line(x0, y1, x0, y0);
}

// B2: a 1000 × 1000 plate with 2 499 square holes of side 10 on a 20 mm grid, one place left empty.
inline model::Sketch plate_board() {
  model::Sketch s;
  square(s, 0, 0, 1000, 1000);
  for (int i = 0; i < 50; ++i) {
    for (int j = 0; j < 50; ++j) {
      if (i == 0 && j == 0) continue;
      square(s, 20.0 * i + 5, 20.0 * j + 5, 20.0 * i + 15, 20.0 * j + 15);
    }
  }
  return s;
}

// B3: 70 horizontal and 70 vertical lines 10 apart across a 700 × 700 square, each cut into 71 pieces
// (4 900 crossings, 4 761 faces).
inline model::Sketch grid_board() {
  model::Sketch s;
  for (int k = 0; k < 70; ++k) {
    const double at = 5.0 + 10.0 * k;
    s.add_line(0, at, 700, at);
    s.add_line(at, 0, at, 700);
  }
  return s;
}

}  // namespace ombric_sketch::bench
