// Re-evaluating every formula of a sketch and solving: all values and geometry follow the parameters, or
// the sketch stays as it was with the failed formulas (in id order) or the failed solve's message.
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "ombric_sketch/expression.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/value.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch {
namespace {

using model::Constraint;
using model::Sketch;
using testing::must;

value::Evaluator over(std::map<std::string, double, std::less<>> values) {
  return [values = std::move(values)](std::string_view text, value::DimensionKind kind) {
    return value::evaluate(text, kind, [&](std::string_view name) -> std::optional<double> {
      const auto it = values.find(name);
      if (it == values.end()) return std::nullopt;
      return it->second;
    });
  };
}

// A line from a fixed origin along x with its length and a circle with its radius, both given by formulas.
struct Plate {
  Sketch s;
  std::uint64_t line = 0, end = 0, length = 0, radius = 0;
};

Plate plate() {
  Plate p;
  p.line = p.s.add_line(0, 0, 10, 0);
  const auto start_point = p.s.entities[p.line].as<model::Entity::Line>()->start;
  p.end = p.s.entities[p.line].as<model::Entity::Line>()->end;
  const auto circle = p.s.add_circle(30, 0, 5);
  must(p.s.add_constraint(Constraint::Fixed{start_point, 0, 0}));
  must(p.s.add_constraint(Constraint::Horizontal{p.line}));
  p.length = must(p.s.add_constraint(Constraint::Length{p.line, 10}));
  p.radius = must(p.s.add_constraint(Constraint::Radius{circle, 5}));
  const auto start = over({{"w", 10}, {"r", 5}});
  EXPECT_TRUE(p.s.set_expression_with(p.length, "w", start));
  EXPECT_TRUE(p.s.set_expression_with(p.radius, "r", start));
  return p;
}

TEST(Reevaluate, ValuesAndGeometryFollowTheParameters) {
  Plate p = plate();
  const auto r = p.s.reevaluate_with(over({{"w", 24}, {"r", 2}}), 100, 1e-7);
  ASSERT_TRUE(r) << r.error().text();
  EXPECT_EQ(r->status, solver::SolveStatus::UnderConstrained);
  EXPECT_EQ(p.s.constraints[p.length].as<Constraint::Length>()->value, 24);
  EXPECT_EQ(p.s.constraints[p.radius].as<Constraint::Radius>()->value, 2);
  EXPECT_NEAR(p.s.points[p.end].x, 24, 1e-7);
  EXPECT_EQ(p.s.expressions[p.length], "w");
}

TEST(Reevaluate, RefusalsLeaveTheSketch) {
  {
    // Both formulas fail: both are reported, in id order.
    Plate p = plate();
    const Sketch before = p.s;
    const auto r = p.s.reevaluate_with(over({{"w", -3}}), 100, 1e-7);
    ASSERT_FALSE(r);
    const auto* failures = std::get_if<expression::ReevaluateError::Failures>(&r.error().kind);
    ASSERT_NE(failures, nullptr);
    ASSERT_EQ(failures->size(), 2u);
    EXPECT_EQ((*failures)[0].first, p.length);
    EXPECT_EQ((*failures)[1].first, p.radius);
    EXPECT_EQ(r.error().text(), "dimension " + std::to_string(p.length) + ": " + (*failures)[0].second +
                                    "; dimension " + std::to_string(p.radius) + ": " + (*failures)[1].second);
    EXPECT_EQ((*failures)[0].second, "-3 is out of range for Length");
    EXPECT_EQ(p.s, before);
  }
  {
    // The values evaluate but cannot all hold: the solve's report is the error.
    Plate p = plate();
    must(p.s.add_constraint(Constraint::Distance{0, p.end, 10}));
    const Sketch before = p.s;
    const auto r = p.s.reevaluate_with(over({{"w", 12}, {"r", 5}}), 100, 1e-7);
    ASSERT_FALSE(r);
    const auto* report = std::get_if<solver::SolveReport>(&r.error().kind);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(report->status, solver::SolveStatus::Inconsistent);
    EXPECT_EQ(r.error().text(), "Conflicting constraints: they cannot all be met");
    EXPECT_EQ(p.s, before);
  }
}

}  // namespace
}  // namespace ombric_sketch
