// SolveSpace's solver library on sketches of lines: the sketch's points, lines and the relations and
// dimensions Fully Define adds to them, with the origin and the axis lines held.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "ombric_sketch/model.hpp"
#include "support/slvs.hpp"

namespace sketch_testing {

// The fully defined sketch in SolveSpace's solver, all in one free group; the origin and the axis lines
// are held.
inline SlvsSystem::Outcome reference_freedom(const ombric_sketch::model::Sketch& s) {
  using C = ombric_sketch::model::Constraint;
  using ombric_sketch::model::Entity;
  namespace idmap = ombric_sketch::idmap;
  constexpr Slvs_hEntity ORIGIN = 10, up = 11, right = 14, x_axis = 12, y_axis = 13;
  SlvsSystem sys;
  sys.point(ORIGIN, SlvsSystem::HELD, 0, 0);
  sys.point(up, SlvsSystem::HELD, 0, 1);
  sys.point(right, SlvsSystem::HELD, 1, 0);
  sys.line(x_axis, SlvsSystem::HELD, ORIGIN, right);
  sys.line(y_axis, SlvsSystem::HELD, ORIGIN, up);
  // Point p is entity 1000 + its index; line i entity 100000 + its index.
  const auto point = [&](std::uint64_t id) {
    if (id == 0) return ORIGIN;
    return static_cast<Slvs_hEntity>(1000 + idmap::find(s.points.ids, id).index);
  };
  const auto line = [&](std::uint64_t id) {
    return static_cast<Slvs_hEntity>(100000 + idmap::find(s.entities.ids, id).index);
  };
  for (std::size_t i = 0; i < s.points.size(); ++i)
    sys.point(static_cast<Slvs_hEntity>(1000 + i), SlvsSystem::free, s.points.values[i].x, s.points.values[i].y);
  for (std::size_t i = 0; i < s.entities.size(); ++i) {
    const auto* l = s.entities.values[i].as<Entity::Line>();
    EXPECT_NE(l, nullptr);
    sys.line(static_cast<Slvs_hEntity>(100000 + i), SlvsSystem::free, point(l->start), point(l->end));
  }
  const auto reference = [&](const C& c) {
    if (const auto* k = c.as<C::Coincident>())
      return sys.constrain(SLVS_C_POINTS_COINCIDENT, 0, point(k->a), point(k->b), 0, 0);
    if (const auto* k = c.as<C::Horizontal>()) return sys.constrain(SLVS_C_HORIZONTAL, 0, 0, 0, line(k->line), 0);
    if (const auto* k = c.as<C::Vertical>()) return sys.constrain(SLVS_C_VERTICAL, 0, 0, 0, line(k->line), 0);
    if (const auto* k = c.as<C::HorizontalPoints>())
      return sys.constrain(SLVS_C_HORIZONTAL, 0, point(k->a), point(k->b), 0, 0);
    if (const auto* k = c.as<C::VerticalPoints>())
      return sys.constrain(SLVS_C_VERTICAL, 0, point(k->a), point(k->b), 0, 0);
    if (const auto* k = c.as<C::Length>()) {
      const auto* l = s.entities[k->line].as<Entity::Line>();
      return sys.constrain(SLVS_C_PT_PT_DISTANCE, k->value, point(l->start), point(l->end), 0, 0);
    }
    if (const auto* k = c.as<C::Equal>())
      return sys.constrain(SLVS_C_EQUAL_LENGTH_LINES, 0, 0, 0, line(k->a), line(k->b));
    // A distance from the origin along x is the point's distance from the y axis, and along y from the x axis;
    // the reference's distances are signed, positive to the right of each axis.
    if (const auto* k = c.as<C::HorizontalDistance>()) {
      EXPECT_EQ(k->a, 0u);
      EXPECT_EQ(std::abs(s.points[k->b].x), k->value);
      return sys.constrain(SLVS_C_PT_LINE_DISTANCE, s.points[k->b].x, point(k->b), 0, y_axis, 0);
    }
    if (const auto* k = c.as<C::VerticalDistance>()) {
      EXPECT_EQ(k->a, 0u);
      EXPECT_EQ(std::abs(s.points[k->b].y), k->value);
      return sys.constrain(SLVS_C_PT_LINE_DISTANCE, -s.points[k->b].y, point(k->b), 0, x_axis, 0);
    }
    ADD_FAILURE() << "no reference form for tag " << int(c.tag());
  };
  for (const C& c : s.constraints.values) reference(c);
  return sys.solve();
}

}  // namespace sketch_testing
