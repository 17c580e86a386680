// Benchmark sketches of the sketch editor: rows of rectangles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "ombric_sketch/model.hpp"

namespace sketch_bench {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

struct BenchRectangles {
  Sketch sketch;
  std::vector<std::uint64_t> lines;  // four per rectangle: bottom, right, top, left
  std::size_t relations = 0;
};

// Rectangles in a row, each with its corners joined and its sides held level and upright; `defined`
// also fixes a corner and dimensions two sides.
inline BenchRectangles bench_rectangles(std::size_t count, bool defined) {
  BenchRectangles r;
  Sketch& s = r.sketch;
  const auto add = [&](const Constraint& c) {
    if (s.add_constraint(c)) ++r.relations;
  };
  for (std::size_t i = 0; i < count; ++i) {
    const double x = 30.0 * static_cast<double>(i);
    const std::uint64_t l[4] = {s.add_line(x, 0, x + 20, 0), s.add_line(x + 20, 0, x + 20, 10),
                                s.add_line(x + 20, 10, x, 10), s.add_line(x, 10, x, 0)};
    for (std::size_t k = 0; k < 4; ++k) {
      add(Constraint::Coincident{s.entities.get(l[k])->as<Entity::Line>()->end,
                                 s.entities.get(l[(k + 1) % 4])->as<Entity::Line>()->start});
      r.lines.push_back(l[k]);
    }
    add(Constraint::Horizontal{l[0]});
    add(Constraint::Horizontal{l[2]});
    add(Constraint::Vertical{l[1]});
    add(Constraint::Vertical{l[3]});
    if (defined) {
      add(Constraint::Fixed{s.entities.get(l[0])->as<Entity::Line>()->start, x, 0});
      add(Constraint::Length{l[0], 20});
      add(Constraint::Length{l[1], 10});
    }
  }
  return r;
}

}  // namespace sketch_bench
