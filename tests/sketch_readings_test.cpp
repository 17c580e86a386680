// What sketch mode says about values and curves: numbers and readings in each length unit, named dimension
// readings, curve names with the sides of a sketch's box, ordinal labels of splines by their own noun,
// relation names, unsolved reasons in words of the design's parameters and the relation a key letter means.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ombric_core/sketch_mode.hpp"
#include "ombric_part/part.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/model.hpp"
#include "tarnel_fe/sketch/names.hpp"
#include "tarnel_fe/sketch/readings.hpp"
#include "tarnel_fe/sketch/steps.hpp"

namespace sketch_readings_test {

namespace sk = tarnel_fe::sketch;
using ombric_part::feature::LengthUnit;
using ombric_sketch::editor::Editor;
using ombric_sketch::editor::Selection;
using ombric_sketch::model::Constraint;
using Kind = ombric_sketch::editor::host::ConstraintKind;

// The thread's unit for one scope, millimetres again after it.
struct UnitScope {
  explicit UnitScope(LengthUnit unit) { ombric_core::sketch_mode::LENGTH = unit; }
  ~UnitScope() { ombric_core::sketch_mode::LENGTH = LengthUnit::Millimeter; }
  UnitScope(const UnitScope&) = delete;
  UnitScope& operator=(const UnitScope&) = delete;
};

TEST(SketchReadings, NumbersAndReadingsByUnit) {
  struct Row {
    LengthUnit unit;
    std::string_view text;
    double value;
    std::string number;
    std::string reading;
  };
  const Row rows[] = {
      {LengthUnit::Millimeter, "mm", 25.4, "25.4", "25.4 mm"},
      {LengthUnit::Millimeter, "mm", 3.0, "3", "3 mm"},
      {LengthUnit::Millimeter, "mm", -0.001, "0", "0 mm"},
      {LengthUnit::Millimeter, "mm", 100, "100", "100 mm"},
      {LengthUnit::Millimeter, "mm", 1.005, "1", "1 mm"},  // 1.005 lies just below the half
      {LengthUnit::Millimeter, "mm", 0.125, "0.12", "0.12 mm"},
      {LengthUnit::Millimeter, "mm", -2.5, "-2.5", "-2.5 mm"},
      {LengthUnit::Meter, "mm", 1.5, "1.5", "1.5 m"},
      {LengthUnit::Meter, "mm", 0.000012, "0.00001", "0.00001 m"},
      {LengthUnit::Centimeter, "mm", 2.0004, "2", "2 cm"},
      {LengthUnit::Centimeter, "mm", 2.0006, "2.001", "2.001 cm"},
      {LengthUnit::Inch, "mm", 0.12345, "0.1235", "0.1235 in"},  // the "mm" word stands for the unit
      {LengthUnit::Inch, "cm", 0.5, "0.5", "0.5 cm"},            // any other word stays, decimals by the unit
      {LengthUnit::Millimeter, "°", 12.34, "12.3", "12.3°"},
      {LengthUnit::Meter, "°", 12.26, "12.3", "12.3°"},
      {LengthUnit::Inch, "°", 30.0, "30", "30°"},
      {LengthUnit::Millimeter, "°", -0.04, "0", "0°"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.text) + " " + std::to_string(row.value));
    const UnitScope unit(row.unit);
    EXPECT_EQ(sk::number(row.text, row.value), row.number);
    EXPECT_EQ(sk::reading(row.text, row.value), row.reading);
  }
  EXPECT_EQ(sk::unit_word(), "mm");
}

TEST(SketchReadings, NamedDimensionsReadByKind) {
  Editor editor = Editor::new_();
  auto& sketch = editor.sketch;
  const auto line = sketch.add_line(0, 0, 25.4, 0);
  const auto other = sketch.add_line(0, 0, 0, 10);
  const auto circle = sketch.add_circle(5, 5, 6);
  const auto width = *sketch.add_constraint(Constraint::Length{line, 25.4});
  const auto d2 = *sketch.add_constraint(Constraint::Diameter{circle, 12});
  const auto radius = *sketch.add_constraint(Constraint::Radius{circle, 6});
  const auto angle = *sketch.add_constraint(Constraint::Angle{line, other, -0.5235987755982988});
  const auto flat = *sketch.add_constraint(Constraint::Horizontal{line});
  EXPECT_EQ(sk::reading_named(editor, width, "Width"), "Width 25.4 mm");
  EXPECT_EQ(sk::reading_named(editor, d2, "D2"), "D2 \u230012 mm");
  EXPECT_EQ(sk::reading_named(editor, radius, "R1"), "R1 R6 mm");
  EXPECT_EQ(sk::reading_named(editor, angle, "Angle"), "Angle 30\u00b0");  // a negative angle reads positive
  EXPECT_EQ(sk::reading_named(editor, flat, "Flat"), std::nullopt);
  EXPECT_EQ(sk::reading_named(editor, 9999, "Gone"), std::nullopt);
  const UnitScope inches(LengthUnit::Inch);
  EXPECT_EQ(sk::reading_named(editor, width, "Width"), "Width 25.4 in");  // already in the unit: never scaled
}

TEST(SketchNames, SidesOfTheBoxOrdinalsAndFallbacks) {
  Editor editor = Editor::new_();
  auto& sketch = editor.sketch;
  // A 40 × 20 rectangle away from the origin, an inner line and a 45° line from its corner.
  const auto bottom = sketch.add_line(10, 10, 50, 10);
  const auto right = sketch.add_line(50, 10, 50, 30);
  const auto top = sketch.add_line(50, 30, 10, 30);
  const auto left = sketch.add_line(10, 30, 10, 10);
  const auto inner = sketch.add_line(20, 15, 40, 25);
  const auto diagonal = sketch.add_line(10, 10, 30, 30);
  const auto circle = sketch.add_circle(30, 20, 3);
  EXPECT_EQ(sk::curve_name(editor, top), "the top");
  EXPECT_EQ(sk::curve_name(editor, bottom), "the bottom");
  EXPECT_EQ(sk::curve_name(editor, left), "the left side");
  EXPECT_EQ(sk::curve_name(editor, right), "the right side");
  EXPECT_EQ(sk::curve_name(editor, inner), "Line 5");
  // Exactly 45°: upright, and it does not run along a side.
  EXPECT_EQ(sk::curve_name(editor, diagonal), "Line 6");
  EXPECT_EQ(sk::curve_name(editor, circle), "Circle 1");
  EXPECT_EQ(sk::curve_name(editor, 777), "Entity 777");
  const sk::CurveNames names(editor);
  EXPECT_EQ(names(top), "the top");
  EXPECT_EQ(names(inner), "Line 5");

  // A 45° line that is a side: the box is its own, so it runs along the left and the right x at once.
  Editor slope = Editor::new_();
  const auto only = slope.sketch.add_line(0, 0, 5, 5);
  EXPECT_EQ(sk::curve_name(slope, only), "Line 1");
  const auto post = slope.sketch.add_line(0, 0, 0, 5);
  EXPECT_EQ(sk::curve_name(slope, post), "the left side");
  // A sketch with no points names no side.
  Editor empty = Editor::new_();
  EXPECT_EQ(sk::curve_name(empty, 1), "Entity 1");
}

TEST(SketchNames, SplinesNumberedByTheirOwnNoun) {
  Editor editor = Editor::new_();
  auto& sketch = editor.sketch;
  const auto line = sketch.add_line(0, 0, 1, 0);
  // Cubic splines: a quadratic one through three points would be a parabola.
  const auto first = *sketch.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {1, 2}, {2, 2}, {3, 0}});
  const auto conic = *sketch.add_conic_span(ombric_sketch::conic::ConicKind::Conic, {3, 0}, {4, 2}, {5, 0}, 0.3);
  const auto second = *sketch.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{6, 0}, {7, 2}, {8, 2}, {9, 0}});
  ASSERT_EQ(sketch.entity_noun(conic), "Conic");
  const auto labels = sk::ordinals(editor);
  EXPECT_EQ(labels.ids, (std::vector<std::uint64_t>{line, first, conic, second}));
  EXPECT_EQ(labels.values, (std::vector<std::string>{"Line 1", "Spline 1", "Conic 1", "Spline 2"}));
  EXPECT_EQ(sk::curve_name(editor, conic), "Conic 1");
}

TEST(SketchNames, OneCurveNamedAloneAsAmongAll) {
  // Naming one curve counts its noun alone; naming all labels the whole sketch through the library: both
  // agree on random sketches, with and without names the sketch keeps.
  std::mt19937 random(41183);
  std::uniform_real_distribution<double> at(-50.0, 50.0);
  for (int round = 0; round < 20; ++round) {
    SCOPED_TRACE(round);
    Editor editor = Editor::new_();
    auto& sketch = editor.sketch;
    std::vector<std::uint64_t> parabolas;
    for (int i = 0; i < 40; ++i) {
      const double x = at(random), y = at(random);
      switch (random() % 5) {
        case 0:
          sketch.add_circle(x, y, 1.0 + (random() % 5));
          break;
        case 1:
          ASSERT_TRUE(
              sketch.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{x, y}, {x + 1, y + 3}, {x + 2, y + 3}, {x + 4, y}}));
          break;
        case 2:
          parabolas.push_back(*sketch.add_conic_span(ombric_sketch::conic::ConicKind::Parabola, {x, y}, {x + 2, y + 3},
                                                     {x + 4, y}, 0.5));
          break;
        default:
          sketch.add_line(x, y, x + at(random), y + at(random));
          break;
      }
    }
    // Half the rounds: a parabola made a conic, which makes the sketch keep the other names.
    if (round % 2 == 1 && !parabolas.empty()) {
      ASSERT_TRUE(sketch.set_conic_rho(parabolas.front(), 0.7).has_value());
      ASSERT_NE(sketch.kept_names.size(), 0u);
    }
    const sk::CurveNames all(editor);
    for (const std::uint64_t id : sketch.entities.ids) EXPECT_EQ(sk::curve_name(editor, id), all(id)) << id;
  }
}

TEST(SketchNames, RelationNames) {
  Editor editor = Editor::new_();
  const auto line = editor.sketch.add_line(0, 0, 5, 0);
  const auto flat = *editor.sketch.add_constraint(Constraint::Horizontal{line});
  const auto length = *editor.sketch.add_constraint(Constraint::Length{line, 5});
  EXPECT_EQ(sk::relation_name(editor, flat),
            std::string(editor.sketch.constraint_name(editor.sketch.constraints[flat])));
  EXPECT_FALSE(sk::relation_name(editor, flat)->empty());
  EXPECT_NE(sk::relation_name(editor, flat), sk::relation_name(editor, length));
  EXPECT_EQ(sk::relation_name(editor, line), std::nullopt);  // a curve, not a relation
  EXPECT_EQ(sk::relation_name(editor, 999), std::nullopt);
}

TEST(SketchNames, UnsolvedReasonsNameTheParametersTheDesignHas) {
  ombric_part::part::Part part = ombric_part::part::Part::new_();
  ASSERT_TRUE(part.set_param("width", "20 mm").has_value());
  ASSERT_TRUE(part.set_param("angle_a", "30 deg").has_value());
  ombric_sketch::model::Sketch sketch;
  const auto a = sketch.add_line(0, 0, 20, 0);
  const auto b = sketch.add_line(0, 0, 0, 10);
  const auto w = *sketch.add_constraint(Constraint::Length{a, 20});
  const auto h = *sketch.add_constraint(Constraint::Length{b, 10});
  EXPECT_EQ(sk::unsolved_reason(part, sketch), "doesn't solve as it is stored");
  sketch.expressions.insert(w, "width * 2 - width");
  sketch.expressions.insert(h, "depth + 1");
  EXPECT_EQ(sk::unsolved_reason(part, sketch), "doesn't solve at width = 20\u00a0mm");
  // Names in byte order; a formula whose id is no constraint is not read.
  const auto angle = *sketch.add_constraint(Constraint::Angle{a, b, 0.5});
  sketch.expressions.insert(angle, "angle_a");
  sketch.expressions.insert(a, "width");
  const std::string reason = sk::unsolved_reason(part, sketch);
  EXPECT_TRUE(reason.starts_with("doesn't solve at angle_a = ")) << reason;
  EXPECT_TRUE(reason.ends_with(", width = 20\u00a0mm")) << reason;
}

TEST(SketchNames, RelationKeysReadForThePicks) {
  Editor editor = Editor::new_();
  auto& sketch = editor.sketch;
  const auto l1 = sketch.add_line(0, 0, 10, 0);
  const auto l2 = sketch.add_line(20, 0, 30, 0);
  const auto circle = sketch.add_circle(5, 5, 2);
  const auto p = sketch.add_point(3, 3);
  const auto q = sketch.add_point(4, 8);
  using Reading = std::optional<sk::RelationReading>;
  struct Row {
    char key;
    std::vector<Selection> picks;
    Reading reading;
  };
  const Row rows[] = {
      {'I', {Selection::entity(l1), Selection::entity(l2)}, sk::RelationReading{"Collinear", Kind::Collinear}},
      {'I', {Selection::point(p), Selection::entity(l1)}, sk::RelationReading{"Coincident", Kind::OnLine}},
      {'I', {Selection::entity(circle), Selection::point(p)}, sk::RelationReading{"Coincident", Kind::OnCurve}},
      {'I', {Selection::entity(l1)}, std::nullopt},
      {'I', {Selection::entity(l1), Selection::entity(circle)}, std::nullopt},
      {'I', {Selection::point(p), Selection::point(q)}, std::nullopt},
      {'M',
       {Selection::entity(l1), Selection::point(p), Selection::point(q)},
       sk::RelationReading{"Symmetric", Kind::Symmetric}},
      {'M', {Selection::entity(circle), Selection::point(p), Selection::point(q)}, std::nullopt},
      {'M', {Selection::entity(l1), Selection::point(p)}, std::nullopt},
      {'H', {Selection::entity(l1), Selection::entity(l2)}, std::nullopt},
  };
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(i);
    editor.selection = rows[i].picks;
    EXPECT_EQ(sk::relation_reading(editor, rows[i].key), rows[i].reading);
  }
}

TEST(SketchNames, TheNameTableOfAStepBoundary) {
  Editor editor = Editor::new_();
  auto& sketch = editor.sketch;
  const auto line = sketch.add_line(0, 0, 25, 0);
  const auto length = *sketch.add_constraint(Constraint::Length{line, 25});
  const auto flat = *sketch.add_constraint(Constraint::Horizontal{line});
  const sk::Names names = sk::Names::of(editor);
  EXPECT_EQ(names.curves, (std::map<std::uint64_t, std::string>{{line, "Line 1"}}));
  ASSERT_TRUE(names.entries.contains(length));
  EXPECT_TRUE(names.entries.at(length).ends_with(" 25 mm")) << names.entries.at(length);
  EXPECT_EQ(names.entries.at(flat), sketch.relation_in(flat, 1.0)->sentence);
  EXPECT_EQ(names.relations, std::set<std::uint64_t>{flat});
}

}  // namespace sketch_readings_test
