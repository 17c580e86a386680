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

}  // namespace ombric_sketch::bench
