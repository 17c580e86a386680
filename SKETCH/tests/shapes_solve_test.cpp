// Built geometry already meets the relations it is built with: every shape builder, pattern, mirror and
// group count change leaves a sketch the solver accepts without a single iteration.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/pattern.hpp"
#include "ombric_sketch/shapes.hpp"
#include "ombric_sketch/solver.hpp"

namespace ombric_sketch::model {
namespace {

using Ids = std::vector<std::uint64_t>;

// Each case builds into an empty sketch and hands it to the solver with a cap of 100 iterations
// and a tolerance of 1e-7. A report of zero iterations means the builder's coordinates already met
// the relations it added.
TEST(BuiltShapes, SolveInNoIterations) {
  struct Case {
    const char* name;
    std::function<bool(Sketch&)> build;  // false when the builder refused
  };
  const Case cases[] = {
      {"rectangle", [](Sketch& s) { return s.add_rectangle({5, 7}, {1, 2}).has_value(); }},
      {"centre rectangle", [](Sketch& s) { return s.add_center_rectangle({1, 1}, {4, 3}).has_value(); }},
      {"three-point rectangle", [](Sketch& s) { return s.add_three_point_rectangle({0, 0}, {4, 1}, {1, 3}).has_value(); }},
      {"three-point centre rectangle",
       [](Sketch& s) { return s.add_three_point_center_rectangle({0, 0}, {3, 1}, {-1, 2}).has_value(); }},
      {"parallelogram", [](Sketch& s) { return s.add_parallelogram({0, 0}, {4, 0}, {5, 3}).has_value(); }},
      {"circumscribed hexagon", [](Sketch& s) { return s.add_polygon({0, 0}, 10, 6, true, 0).has_value(); }},
      {"inscribed 128-gon", [](Sketch& s) { return s.add_polygon({3, -2}, 7, 128, false, 0.4).has_value(); }},
      {"slot", [](Sketch& s) { return s.add_slot({0, 0}, {10, 0}, 4).has_value(); }},
      {"centre slot", [](Sketch& s) { return s.add_center_slot({5, 5}, {8, 9}, 2).has_value(); }},
      {"arc slot", [](Sketch& s) { return s.add_arc_slot({0, 0}, {10, 0}, {-3, 4}, 2).has_value(); }},
      {"tangent arc",
       [](Sketch& s) {
         // An arc that leaves (10, 0) along this line and reaches (10, 10) has its centre at (10,
         // 5) and radius 5. The builder takes the id of the line's end point, so it is read from
         // the stored line.
         const auto line = s.add_line(0, 0, 10, 0);
         return s.add_tangent_arc(line, s.entities[line].as<Entity::Line>()->end, {10, 10}).has_value();
       }},
      {"three-point arc", [](Sketch& s) { return s.add_three_point_arc({1, 0}, {-1, 0}, {0, -1}).has_value(); }},
      {"perimeter circle", [](Sketch& s) { return s.add_perimeter_circle({1, 0}, {-1, 2}, {0, -1}).has_value(); }},
      {"linear pattern",
       [](Sketch& s) { return s.linear_pattern(Ids{s.add_line(0, 0, 5, 0), s.add_circle(2, 2, 1)}, 3, 10, 0).has_value(); }},
      {"circular pattern",
       [](Sketch& s) { return s.circular_pattern(Ids{s.add_circle(10, 0, 2), s.add_line(8, 1, 9, 3)}, 0, 4).has_value(); }},
      {"mirror",
       [](Sketch& s) {
         // The arc ends at (0, 5), right on the mirror line x = 0, so that point is its own image.
         // The circle at (3, 3) lies clear of the line and maps to (-3, 3).
         const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
         const auto circle = s.add_circle(3, 3, 1);
         return s.mirror(Ids{arc, circle}, s.add_line(0, 0, 0, 10)).has_value();
       }},
      {"pattern with a new count",
       [](Sketch& s) {
         // Growing from 3 to 6 puts the instances made by the count change under the same check as
         // those from the first build. The test on out keeps a refused pattern from being
         // dereferenced.
         const auto out = s.linear_pattern(Ids{s.add_line(0, 0, 5, 0)}, 3, 0, 4);
         return out && s.set_group_count(out->group, 6).has_value();
       }},
      {"polygon with a new count",
       [](Sketch& s) {
         const auto out = s.add_polygon({0, 0}, 4, 5, true, 0.2);
         return out && s.set_group_count(out->group, 9).has_value();
       }},
  };
  for (const Case& c : cases) {
    Sketch s;
    // A refused build ends the whole test here, so the cases after it do not run.
    ASSERT_TRUE(c.build(s)) << c.name;
    const Sketch built = s;
    const auto report = solver::solve(s, 100, 1e-7);
    EXPECT_EQ(report.iterations, 0u) << c.name << ": " << report.message;
    // Built shapes are usually still free to move, so being under-constrained is as good a result
    // as being fully constrained. Any other status fails the case.
    EXPECT_TRUE(report.status == solver::SolveStatus::UnderConstrained ||
                report.status == solver::SolveStatus::FullyConstrained)
        << c.name << ": " << report.message;
    // The comparison is exact, with no tolerance, so even a tiny correction by the solver would
    // show.
    EXPECT_EQ(s.points, built.points) << c.name << ": nothing moved";
  }
}

}  // namespace
}  // namespace ombric_sketch::model
