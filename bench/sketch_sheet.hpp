// A sheet of constrained rectangles, the sketch benchmarks' common load.
#pragma once

#include <cstdint>

#include "ombric_sketch/model.hpp"

namespace ombric_sketch::bench {

using model::Constraint;
using model::Entity;
using model::Sketch;

// Rectangles as the rectangle tool draws them: four lines with their own end points, a coincident
// relation at each corner, two horizontal and two vertical relations, and the group record.
inline Sketch rectangles(int columns, int rows) {
  Sketch s;
  for (int i = 0; i < columns; ++i) {
    for (int j = 0; j < rows; ++j) {
      const double x = 20.0 * i, y = 20.0 * j;
      const std::uint64_t lines[] = {s.add_line(x, y, x + 10, y), s.add_line(x + 10, y, x + 10, y + 10),
                                     s.add_line(x + 10, y + 10, x, y + 10), s.add_line(x, y + 10, x, y)};
      for (int k = 0; k < 4; ++k) {
        const auto* a = s.entities[lines[k]].as<Entity::Line>();
        const auto* b = s.entities[lines[(k + 1) % 4]].as<Entity::Line>();
        (void)s.add_constraint(Constraint::Coincident{a->end, b->start});
      }
      (void)s.add_constraint(Constraint::Horizontal{lines[0]});
      (void)s.add_constraint(Constraint::Horizontal{lines[2]});
      (void)s.add_constraint(Constraint::Vertical{lines[1]});
      (void)s.add_constraint(Constraint::Vertical{lines[3]});
      s.groups.insert(s.id(), {{lines[0], lines[1], lines[2], lines[3]}, group::GroupKind::Rectangle{}});
    }
  }
  return s;
}

// Rectangles of four lines on shared corner points, horizontal and vertical sides and lengths 10 and 5
// on two sides (six relations each), drawn 12 × 6 in rows of 100.
inline Sketch corner_rectangles(int count) {
  Sketch s;
  for (int i = 0; i < count; ++i) {
    const double x = 20.0 * (i % 100), y = 10.0 * (i / 100);
    const auto a = s.add_point(x, y), b = s.add_point(x + 12, y), c = s.add_point(x + 12, y + 6),
               d = s.add_point(x, y + 6);
    std::uint64_t sides[4];
    const std::uint64_t corners[5] = {a, b, c, d, a};
    for (int k = 0; k < 4; ++k) {
      sides[k] = s.id();
      s.entities.insert(sides[k], Entity::Line{corners[k], corners[k + 1]});
    }
    s.constraints.insert(s.id(), Constraint::Horizontal{sides[0]});
    s.constraints.insert(s.id(), Constraint::Vertical{sides[1]});
    s.constraints.insert(s.id(), Constraint::Horizontal{sides[2]});
    s.constraints.insert(s.id(), Constraint::Vertical{sides[3]});
    s.constraints.insert(s.id(), Constraint::Length{sides[0], 10});
    s.constraints.insert(s.id(), Constraint::Length{sides[1], 5});
  }
  return s;
}

}  // namespace ombric_sketch::bench
