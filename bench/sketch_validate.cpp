// Sketch validation after an edit: a sheet of constrained rectangles checked whole.
#include <benchmark/benchmark.h>

#include "ombric_sketch/model.hpp"

namespace {

using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;

// Rectangles as the rectangle tool draws them: four lines with their own end points, a coincident
// relation at each corner, two horizontal and two vertical relations, and the group record.
Sketch rectangles(int columns, int rows) {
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
      s.groups.insert(s.id(), {{lines[0], lines[1], lines[2], lines[3]}, ombric_sketch::group::GroupKind::Rectangle{}});
    }
  }
  return s;
}

void validate_rectangles(benchmark::State& state) {
  const Sketch s = rectangles(50, 50);
  if (!s.validate()) state.SkipWithError("the sheet does not validate");
  for (auto _ : state) benchmark::DoNotOptimize(s.validate());
  state.counters["lines"] = static_cast<double>(s.entities.size());
  state.counters["relations"] = static_cast<double>(s.constraints.size());
}
BENCHMARK(validate_rectangles)->Unit(benchmark::kMillisecond);

}  // namespace
