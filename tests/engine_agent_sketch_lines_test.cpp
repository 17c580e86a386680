// The agent's sketch lines on a real open sketch: the drawing calls, the relation and dimension calls and
// the editing calls, with the exact refusals, and the sketch left as it was after each refusal.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_part/refs.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"

namespace engine_agent_sketch_lines_test {
namespace {

namespace as = tarnel_fe::engine::agent_sketch;
namespace fk = ombric_part::feature;
using as::Open;
using as::Sketch;
using ombric_part::part::Part;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;
using Invocation = as::Invocation;
using Args = std::vector<std::pair<std::string, std::string>>;

Invocation call(std::string id, Args args = {}) { return Invocation{.id = std::move(id), .args = std::move(args), .actor = {}}; }

struct Fixture {
  Part part = Part::new_();
  Open open;
  std::uint64_t number = 1;

  Fixture() : open(*as::open(part, call("part.sketch"), 1, {})) {}

  std::expected<void, std::string> run(std::string id, Args args = {}) {
    return as::line(part, open, call(std::move(id), std::move(args)), ++number, {});
  }
  // Runs a line that must pass.
  void ok(std::string id, Args args = {}) {
    const std::string shown = id;
    const auto done = run(std::move(id), std::move(args));
    ASSERT_TRUE(done) << shown << ": " << done.error();
  }
  const Sketch& sketch() const { return open.sketch(); }
  template <class C>
  std::size_t count() const {
    std::size_t n = 0;
    for (const auto& c : sketch().constraints.values)
      if (c.template as<C>() != nullptr) ++n;
    return n;
  }
  // The one new curve of the last line.
  std::uint64_t last_curve() const { return open.drawn.back().curves.front(); }
};

// Every refused line leaves the open sketch and its record as they were.
void expect_refused(Fixture& f, const std::string& id, const Args& args, const std::string& sentence) {
  const Sketch before = f.sketch();
  const auto drawn = f.open.drawn;
  const auto done = f.run(id, args);
  ASSERT_FALSE(done) << id;
  EXPECT_EQ(done.error(), sentence) << id;
  EXPECT_EQ(f.sketch(), before) << id;
  EXPECT_EQ(f.open.drawn, drawn) << id;
}

// ---- drawing ----

TEST(AgentSketchLines, DrawingRefusalsAsATable) {
  Fixture f;
  f.ok("sketch.line", {{"from", "0,0"}, {"to", "60,0"}});
  f.ok("sketch.circle", {{"center", "100,100"}, {"r", "4 mm"}});
  struct Case {
    std::string id;
    Args args;
    std::string sentence;
  };
  const std::vector<Case> cases = {
      {"sketch.line", {{"from", "0;0"}, {"to", "1,1"}},
       "from=\"0;0\" is not x,y (plain numbers, the design's length unit: 10,5)"},
      {"sketch.line", {{"to", "1,1"}}, "sketch.line needs from="},
      {"sketch.line", {{"from", "0,0"}, {"to", "1,inf"}},
       "to=\"1,inf\" is not x,y (plain numbers, the design's length unit: 10,5)"},
      {"sketch.rectangle", {{"corner", "0,0"}, {"width", "60 mm"}},
       "sketch.rectangle needs from= and to=, or corner= width= height="},
      {"sketch.rectangle", {{"to", "5,5"}}, "sketch.rectangle needs from= and to=, or corner= width= height="},
      {"sketch.rectangle", {{"corner", "0;0"}, {"to", "5,5"}},
       "\"0;0\" is not x,y (plain numbers, the design's length unit: 10,5)"},
      {"sketch.rectangle.centre", {{"center", "0,0"}, {"width", "6 mm"}},
       "sketch.rectangle.centre needs width= and height=, or corner="},
      {"sketch.circle", {{"center", "0,0"}}, "sketch.circle needs d= or r= (3.4 mm, or a formula), or through=x,y"},
      {"sketch.circle", {{"center", "0,0"}, {"d", "0 mm"}}, "a dimension takes a size above 0"},
      {"sketch.arc", {{"from", "1,0"}, {"to", "0,1"}},
       "sketch.arc needs center= (from \u2192 to counterclockwise) or through="},
      {"sketch.arc.tangent", {{"to", "1,1"}}, "sketch.arc.tangent needs id="},
      {"sketch.arc.tangent", {{"id", "$2"}, {"to", "1,1"}},
       "sketch.arc.tangent id= names a line's or arc's end ($2.e, e7.s)"},
      {"sketch.arc.tangent", {{"id", "$3.c"}, {"to", "1,1"}}, "sketch.arc.tangent starts at the end of a line or arc"},
      {"sketch.slot", {{"from", "0,0"}, {"to", "20,0"}}, "sketch.slot needs width= (6 mm)"},
      {"sketch.polyline", {}, "sketch.polyline needs points="},
      {"sketch.polyline", {{"points", "0,0"}}, "sketch.polyline needs at least two points: points=0,0 60,0"},
      {"sketch.polyline", {{"points", "0,0 5;5"}}, "\"5;5\" is not x,y (plain numbers, the design's length unit: 10,5)"},
      {"sketch.point", {}, "sketch.point needs at="},
      {"sketch.fillet", {}, "no verb sketch.fillet"},
  };
  for (const auto& c : cases) expect_refused(f, c.id, c.args, c.sentence);
}

TEST(AgentSketchLines, DrawingCallsMakeTheirShapesAndDimensions) {
  Fixture f;
  // construction= is on only for exactly "true".
  f.ok("sketch.line", {{"from", "0,0"}, {"to", "60,0"}, {"construction", "yes"}});
  EXPECT_FALSE(f.sketch().construction.contains(f.last_curve()));
  f.ok("sketch.line", {{"from", "0,10"}, {"to", "60,10"}, {"construction", "true"}});
  EXPECT_TRUE(f.sketch().construction.contains(f.last_curve()));

  // Diameter wins over radius: one Diameter and no Radius.
  f.ok("sketch.circle", {{"center", "5,5"}, {"d", "3.4 mm"}, {"r", "9 mm"}});
  EXPECT_NEAR(*f.sketch().radius_of(f.last_curve()), 1.7, 1e-9);
  EXPECT_EQ(f.count<Constraint::Diameter>(), 1u);
  EXPECT_EQ(f.count<Constraint::Radius>(), 0u);
  // through= gives the radius and no dimension.
  f.ok("sketch.circle", {{"center", "0,0"}, {"through", "3,4"}});
  EXPECT_NEAR(*f.sketch().radius_of(f.last_curve()), 5.0, 1e-9);
  EXPECT_EQ(f.count<Constraint::Diameter>(), 1u);

  // corner + width + height: two Length dimensions along x and y.
  f.ok("sketch.rectangle", {{"corner", "100,0"}, {"width", "60 mm"}, {"height", "40 mm"}});
  EXPECT_EQ(f.open.drawn.back().curves.size(), 4u);
  EXPECT_EQ(f.count<Constraint::Length>(), 2u);
  // from/to with a width: the solve resizes it to the width.
  f.ok("sketch.rectangle", {{"from", "200,0"}, {"to", "260,40"}, {"width", "50 mm"}});
  const auto bottom = f.sketch().line(f.open.drawn.back().curves[0]);
  EXPECT_NEAR(std::abs(bottom->second.x - bottom->first.x), 50.0, 1e-6);

  // A centre rectangle uses its sizes and ignores the corner.
  f.ok("sketch.rectangle.centre", {{"center", "0,100"}, {"width", "60 mm"}, {"height", "40 mm"}, {"corner", "5,5"}});
  const auto side = f.sketch().line(f.open.drawn.back().curves[0]);
  EXPECT_NEAR(std::abs(side->second.x - side->first.x), 60.0, 1e-6);

  // A two-point closed polyline draws one line, no closing line.
  f.ok("sketch.polyline", {{"points", "0,-50 60,-50"}, {"close", "true"}});
  EXPECT_EQ(f.open.drawn.back().curves.size(), 1u);
  f.ok("sketch.polyline", {{"points", "0,-80 60,-80  60,-60"}, {"close", "true"}});
  EXPECT_EQ(f.open.drawn.back().curves.size(), 3u);

  // to= only gives the arc's direction: a quarter arc of radius 10 ending at 0,10.
  f.ok("sketch.arc", {{"center", "300,300"}, {"from", "310,300"}, {"to", "300,320"}});
  const auto* arc = f.sketch().entities.get(f.last_curve())->as<Entity::Arc>();
  ASSERT_NE(arc, nullptr);
  EXPECT_NEAR(f.sketch().point(arc->end)->x, 300.0, 1e-9);
  EXPECT_NEAR(f.sketch().point(arc->end)->y, 310.0, 1e-9);

  // A slot: a Diameter on one cap and a Distance between the caps' centres.
  const std::size_t distances = f.count<Constraint::Distance>();
  f.ok("sketch.slot", {{"from", "0,200"}, {"to", "20,200"}, {"width", "6 mm"}, {"length", "25 mm"}});
  EXPECT_EQ(f.count<Constraint::Distance>(), distances + 1);
  f.ok("sketch.point", {{"at", "5,5"}});
  EXPECT_TRUE(f.open.drawn.back().curves.empty());
  EXPECT_EQ(f.open.drawn.back().points.size(), 1u);
}

// Arcs drawn around random centres end on the ray towards to=, at the radius of from=.
TEST(AgentSketchLines, AnArcEndsWhereTheRayThroughToMeetsItsCircle) {
  std::mt19937 random(7);
  std::uniform_real_distribution<double> coord(-50.0, 50.0);
  Fixture f;
  for (int i = 0; i < 30; ++i) {
    const Vec2 c{coord(random), coord(random)}, from{coord(random), coord(random)}, to{coord(random), coord(random)};
    const auto text = [](Vec2 p) { return std::to_string(p.x) + "," + std::to_string(p.y); };
    f.ok("sketch.arc", {{"center", text(c)}, {"from", text(from)}, {"to", text(to)}});
    const auto* arc = f.sketch().entities.get(f.last_curve())->as<Entity::Arc>();
    const Vec2 end = *f.sketch().point(arc->end);
    const double radius = std::hypot(from.x - c.x, from.y - c.y);
    EXPECT_NEAR(std::hypot(end.x - c.x, end.y - c.y), radius, 1e-6 * std::max(1.0, radius));
    const double cross = (end.x - c.x) * (to.y - c.y) - (end.y - c.y) * (to.x - c.x);
    const double dot = (end.x - c.x) * (to.x - c.x) + (end.y - c.y) * (to.y - c.y);
    EXPECT_NEAR(cross, 0.0, 1e-6 * std::max(1.0, radius * std::hypot(to.x - c.x, to.y - c.y)));
    EXPECT_GT(dot, 0.0);
  }
}

// ---- relations ----

struct Shapes {
  Fixture f;
  std::uint64_t l1 = 0, l2 = 0, c1 = 0, c2 = 0;
  Shapes() {
    f.ok("sketch.line", {{"from", "0,0"}, {"to", "60,3"}});  // $2
    l1 = f.last_curve();
    f.ok("sketch.line", {{"from", "0,20"}, {"to", "58,25"}});  // $3
    l2 = f.last_curve();
    f.ok("sketch.circle", {{"center", "100,0"}, {"r", "5 mm"}});  // $4
    c1 = f.last_curve();
    f.ok("sketch.circle", {{"center", "130,10"}, {"through", "130,17"}});  // $5
    c2 = f.last_curve();
    f.ok("sketch.point", {{"at", "-20,-20"}});  // $6
    f.ok("sketch.point", {{"at", "-30,-27"}});  // $7
  }
};

TEST(AgentSketchLines, RelationsAsATable) {
  struct Case {
    std::string id;
    std::string ids;
    std::string made;  // the name of the one relation made, or the refusal
    bool refused = false;
  };
  const std::vector<Case> cases = {
      {"sketch.coincident", "$6,$4", "Point on circle"},
      {"sketch.coincident", "$4,$6", "Point on circle"},
      {"sketch.coincident", "$4,$5", "Concentric"},
      {"sketch.coincident", "$6,$2", "Point on line"},
      {"sketch.coincident", "$6,$7", "Coincident"},
      {"sketch.coincident", "$4,$2", "sketch.coincident doesn't take a circle and a line", true},
      {"sketch.concentric", "$4,$5", "Concentric"},
      {"sketch.concentric", "$2,$5", "sketch.concentric doesn't take a line and a circle", true},
      {"sketch.parallel", "$2,$3", "Parallel"},
      {"sketch.parallel", "$2", "sketch.parallel takes two ids, not 1", true},
      {"sketch.parallel", "$6,$2", "sketch.parallel doesn't take a point and a line", true},
      {"sketch.perpendicular", "$2,$3", "Perpendicular"},
      {"sketch.midpoint", "$2,$6", "Midpoint"},
      {"sketch.midpoint", "$6,$7", "sketch.midpoint doesn't take a point and a point", true},
      {"sketch.collinear", "$2,$3", "Collinear"},
      {"sketch.tangent", "$2,$4", "Tangent"},
      {"sketch.horizontal", "$6,$7", "Horizontal"},
      {"sketch.vertical", "$6,$7", "Vertical"},
      {"sketch.horizontal", "$6,$7,o", "sketch.horizontal takes curves, not a point", true},
      {"sketch.horizontal", "$4", "sketch.horizontal takes lines or two points", true},
      {"sketch.equal", "$2", "sketch.equal takes two ids or more", true},
      {"sketch.symmetric", "$6,$7", "sketch.symmetric takes three ids: two points or curves, then the line between",
       true},
      {"sketch.symmetric", "$6,$7,$4", "sketch.symmetric's last id is the line between them", true},
      {"sketch.symmetric", "$6,$4,$2", "sketch.symmetric takes two points or two curves", true},
      {"sketch.symmetric", "$6,$7,$2", "Symmetric"},
      {"sketch.driven_driving", "$2", "sketch.driven_driving takes dimensions (d12)", true},
  };
  for (const auto& c : cases) {
    Shapes s;
    if (c.refused) {
      expect_refused(s.f, c.id, {{"ids", c.ids}}, c.made);
      continue;
    }
    const Sketch before = s.f.sketch();
    const auto done = s.f.run(c.id, {{"ids", c.ids}});
    ASSERT_TRUE(done) << c.id << " " << c.ids << ": " << done.error();
    ASSERT_EQ(s.f.open.drawn.back().constraints.size(), 1u) << c.id << " " << c.ids;
    const auto* made = s.f.sketch().constraints.get(s.f.open.drawn.back().constraints.front());
    EXPECT_EQ(s.f.sketch().constraint_name(*made), c.made) << c.id << " " << c.ids;
    EXPECT_EQ(before.constraints.size() + 1, s.f.sketch().constraints.size());
  }
}

TEST(AgentSketchLines, ListRelationsFixAndDrivenDimensions) {
  Shapes s;
  s.f.ok("sketch.line", {{"from", "0,40"}, {"to", "50,44"}});  // $8
  // Equal pairs each id with the next.
  s.f.ok("sketch.equal", {{"ids", "$2,$3,$8"}});
  EXPECT_EQ(s.f.open.drawn.back().constraints.size(), 2u);
  // Horizontal on two lines: one each.
  s.f.ok("sketch.horizontal", {{"ids", "$2,$3"}});
  EXPECT_EQ(s.f.open.drawn.back().constraints.size(), 2u);
  // Fixing the origin adds nothing; a line gets two Fixed; a circle a Fixed centre and its Radius.
  s.f.ok("sketch.fix", {{"ids", "o"}});
  EXPECT_TRUE(s.f.open.drawn.back().constraints.empty());
  s.f.ok("sketch.fix", {{"ids", "$8"}});
  EXPECT_EQ(s.f.open.drawn.back().constraints.size(), 2u);
  const std::size_t radii = s.f.count<Constraint::Radius>();
  s.f.ok("sketch.fix", {{"ids", "$5"}});
  EXPECT_EQ(s.f.open.drawn.back().constraints.size(), 2u);
  EXPECT_EQ(s.f.count<Constraint::Radius>(), radii + 1);
  // A driving radius becomes driven and back.
  const std::string d = "d" + std::to_string(s.f.open.drawn[2].constraints.front());  // the circle line's Radius
  s.f.ok("sketch.driven_driving", {{"ids", d}});
  EXPECT_TRUE(s.f.sketch().driven.contains(s.f.open.drawn[2].constraints.front()));
  s.f.ok("sketch.driven_driving", {{"ids", d}});
  EXPECT_FALSE(s.f.sketch().driven.contains(s.f.open.drawn[2].constraints.front()));
}

TEST(AgentSketchLines, ConflictsAndFullDefinitionGoThroughTheCheckedChange) {
  Fixture f;
  f.ok("sketch.line", {{"from", "0,0"}, {"to", "10,30"}});
  f.ok("sketch.vertical", {{"ids", "$2"}});
  expect_refused(f, "sketch.horizontal", {{"ids", "$2"}}, "it conflicts with line 3 (Horizontal, Vertical)");
  f.ok("sketch.dimension.suggest");
  ombric_sketch::model::Sketch solved = f.sketch();
  const auto report = ombric_sketch::solver::solve(solved, as::ITERATIONS, as::TOLERANCE);
  EXPECT_EQ(as::definition_text(f.sketch()), "fully defined");
  EXPECT_TRUE(report.solved());
  EXPECT_FALSE(f.open.drawn.back().constraints.empty());
}

// A formula is set on the dimension first; the value the sketch then holds must match the entry's number.
TEST(AgentSketchLines, DimensionFormulasAreReadBackFromTheSketch) {
  as::Values values;
  values.params.emplace("w", ombric_expr::quantity::Quantity{10.0, ombric_expr::quantity::LENGTH});
  struct Case {
    double entered;
    std::string formula;
    std::optional<std::string> refusal;
  };
  const std::vector<Case> cases = {
      {10.0, "w", std::nullopt},
      {10.000005, "w", std::nullopt},  // within max(|entered|, 1) x 1e-6
      {5.0, "w",
       "the sketch reads w as 10, not 5 \u00b7 it can't follow that formula \u00b7 next: write the number instead"},
      {10.0002, "w",
       "the sketch reads w as 10, not 10 \u00b7 it can't follow that formula \u00b7 next: write the number instead"},
      {0.5000005, "w / 20", std::nullopt},  // below 1 the tolerance is 1e-6 absolute
      {0.5001, "w / 20",
       "the sketch reads w / 20 as 0.5, not 0.5 \u00b7 it can't follow that formula \u00b7 next: write the number "
       "instead"},
  };
  for (const auto& c : cases) {
    Sketch s;
    const auto line = s.add_line(0, 0, 30, 0);
    const auto id = as::dimension(values, s, Constraint{Constraint::Length{line, 0.0}}, as::Size{c.entered, c.formula},
                                  std::string("side"), false);
    if (c.refusal) {
      ASSERT_FALSE(id) << c.entered;
      EXPECT_EQ(id.error(), *c.refusal);
      continue;
    }
    ASSERT_TRUE(id) << c.entered << ": " << id.error();
    // The formula is stored and the sketch holds its value, not the entry's number.
    EXPECT_EQ(s.expressions.get(*id) ? *s.expressions.get(*id) : std::string(), c.formula);
    EXPECT_DOUBLE_EQ(*s.constraints.get(*id)->value(), c.formula == "w" ? 10.0 : 0.5);
  }
  // A formula the sketch refuses passes its refusal through unchanged.
  Sketch s;
  const auto line = s.add_line(0, 0, 30, 0);
  const auto unknown = as::dimension(values, s, Constraint{Constraint::Length{line, 0.0}}, as::Size{4.0, "q"},
                                     std::nullopt, false);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().find("the sketch reads"), std::string::npos) << unknown.error();
}

// An angle held in radians is compared in degrees, whichever way the lines turn.
TEST(AgentSketchLines, AnAngleFormulaComparesInDegrees) {
  for (const double turn : {1.0, -1.0}) {
    const auto added = [&](double entered) {
      Sketch s;
      const auto a = s.add_line(0, 0, 40, 0);
      const auto b = s.add_line(0, 0, 40 * std::cos(0.4), turn * 40 * std::sin(0.4));
      auto id = as::dimension({}, s, Constraint{Constraint::Angle{a, b, 0.0}},
                              as::Size{entered, "0.5235987755982988 rad"}, std::nullopt, false);
      return id ? std::expected<double, std::string>(*s.constraints.get(*id)->value())
                : std::unexpected(id.error());
    };
    const auto held = added(30.0);
    ASSERT_TRUE(held) << turn << ": " << held.error();
    EXPECT_NEAR(std::abs(*held), 0.5235987755982988, 1e-15);
    const auto wrong = added(0.5235987755982988);
    ASSERT_FALSE(wrong);
    EXPECT_EQ(wrong.error(),
              "the sketch reads 0.5235987755982988 rad as 30, not 0.524 \u00b7 it can't follow that formula \u00b7 "
              "next: write the number instead");
  }
}

// The parallel test scales with both lengths, against the sine of the angle between the lines.
TEST(AgentSketchLines, ParallelScalesWithBothLengths) {
  struct Case {
    double first, second, angle;
    bool parallel;
  };
  const std::vector<Case> cases = {
      {1e6, 1e-6, 0.0, true},     {1e-6, 1e6, 0.0, true},    {1e6, 1e6, 0.0, true},
      {1e-6, 1e-6, 1e-3, false},  // an absolute tolerance would call these parallel
      {1e6, 1e-6, 1e-6, false},   {1.0, 1.0, 1e-11, true},   {1.0, 0.0, 0.7, true},  // a zero-length line
      {1e6, 1e-6, std::numbers::pi, true},
  };
  // Directions along (3, 4)/5, exactly representable at these scales from a shared origin.
  for (const auto& c : cases) {
    Sketch s;
    const double a0 = std::atan2(4.0, 3.0);
    const auto one = s.add_line(0, 0, c.first * 0.6, c.first * 0.8);
    const auto two = s.add_line(0, 0, c.second * std::cos(a0 + c.angle), c.second * std::sin(a0 + c.angle));
    EXPECT_EQ(as::parallel(s, one, two), c.parallel) << c.first << " " << c.second << " " << c.angle;
    EXPECT_EQ(as::parallel(s, two, one), c.parallel) << c.first << " " << c.second << " " << c.angle;
  }
  Sketch s;
  const auto line = s.add_line(0, 0, 1, 0);
  const auto circle = s.add_circle(0, 0, 1);
  EXPECT_FALSE(as::parallel(s, line, circle));
  EXPECT_FALSE(as::parallel(s, line, 999));
}

// ---- editing ----

TEST(AgentSketchLines, EditingLines) {
  Fixture f;
  f.ok("sketch.rectangle", {{"from", "0,0"}, {"to", "60,40"}});  // $2
  f.ok("sketch.line", {{"from", "-10,-20"}, {"to", "-10,60"}});  // $3, the mirror axis
  f.ok("sketch.circle", {{"center", "30,20"}, {"r", "5 mm"}});  // $4
  f.ok("sketch.point", {{"at", "100,100"}});  // $5
  // Construction: on unless exactly false.
  f.ok("sketch.construction", {{"ids", "$3"}, {"on", "no"}});
  EXPECT_TRUE(f.sketch().construction.contains(f.open.drawn[1].curves[0]));
  f.ok("sketch.construction", {{"ids", "$3"}, {"on", "false"}});
  EXPECT_FALSE(f.sketch().construction.contains(f.open.drawn[1].curves[0]));
  expect_refused(f, "sketch.construction", {{"ids", "$5"}}, "sketch.construction takes curves, not a point");
  // Offset: side=3;4 is refused with the x,y sentence alone; out and in go either way.
  expect_refused(f, "sketch.offset", {{"ids", "$4"}, {"distance", "2 mm"}, {"side", "3;4"}},
                 "\"3;4\" is not x,y (plain numbers, the design's length unit: 10,5)");
  expect_refused(f, "sketch.offset", {{"ids", "$4"}}, "sketch.offset needs distance= (2 mm)");
  f.ok("sketch.offset", {{"ids", "$4"}, {"distance", "2 mm"}});
  EXPECT_NEAR(*f.sketch().radius_of(f.open.drawn.back().curves.front()), 7.0, 1e-9);
  f.ok("sketch.offset", {{"ids", "$4"}, {"distance", "2 mm"}, {"side", "in"}});
  EXPECT_NEAR(*f.sketch().radius_of(f.open.drawn.back().curves.front()), 3.0, 1e-9);
  // Mirror: the axis must be one line.
  expect_refused(f, "sketch.mirror_symmetric", {{"ids", "$4"}, {"axis", "$4"}}, "sketch.mirror_symmetric axis= is one line");
  expect_refused(f, "sketch.mirror_symmetric", {{"ids", "$4"}, {"axis", "$2"}}, "sketch.mirror_symmetric axis= is one line");
  expect_refused(f, "sketch.mirror_symmetric", {{"ids", "$4"}}, "sketch.mirror_symmetric needs axis=");
  f.ok("sketch.mirror_symmetric", {{"ids", "$4"}, {"axis", "$3"}});
  const auto image = f.sketch().round(f.open.drawn.back().curves.front());
  EXPECT_NEAR(image->first.x, -50.0, 1e-6);
  // Trim: one curve only.
  expect_refused(f, "sketch.trim", {{"id", "$2.1.s"}, {"at", "1,0"}}, "sketch.trim id= is one curve");
  expect_refused(f, "sketch.trim", {{"id", "$2"}, {"at", "1,0"}}, "sketch.trim id= is one curve");
  expect_refused(f, "sketch.trim.extend", {{"at", "1,0"}}, "sketch.trim.extend needs id=");
  // Delete: the origin is left alone; a curve goes.
  const std::size_t entities = f.sketch().entities.size();
  f.ok("sketch.delete", {{"ids", "o,$4"}});
  EXPECT_EQ(f.sketch().entities.size(), entities - 1);
  // Insert: a file kind a sketch doesn't take.
  expect_refused(f, "sketch.insert", {{"file", "/tmp/part.step"}}, "file=/tmp/part.step: a sketch takes .dxf, .svg, .png or .jpg");
  expect_refused(f, "sketch.insert", {{"file", "/tmp/x.png"}, {"picture", "p"}, {"pixels", "640, 480"}},
                 "a picture's size wasn't read");
}

// ---- drawing tools ----

TEST(AgentSketchLines, ToolsRunAsTheUserClicks) {
  Fixture f;
  // Any case names the tool; the polygon is drawn from its centre and a corner.
  for (const char* name : {"polygon", "POLYGON"}) {
    const std::size_t before = f.sketch().entities.size();
    f.ok("sketch.tool", {{"name", name}, {"at", "100,100 110,100"}});
    EXPECT_GE(f.sketch().entities.size(), before + 3) << name;
  }
  // A spline through three clicks, in order.
  f.ok("sketch.tool", {{"name", "Spline"}, {"at", "0,0 10,5 20,0"}});
  const auto* spline = f.sketch().entities.get(f.open.drawn.back().curves.back())->as<Entity::Spline>();
  ASSERT_NE(spline, nullptr);
  const auto curve = f.sketch().spline(f.open.drawn.back().curves.back());
  ASSERT_TRUE(curve);
  const auto first = f.sketch().point(spline->points.front()), last = f.sketch().point(spline->points.back());
  EXPECT_NEAR(first->x, 0.0, 1e-6);
  EXPECT_NEAR(last->x, 20.0, 1e-6);

  const auto names = as::tool_names();
  ASSERT_EQ(names.size(), 47u);
  std::string list;
  for (const auto n : names) list += (list.empty() ? "" : ", ") + std::string(n);
  EXPECT_TRUE(list.starts_with("Mirror, Slot, Sketch fillet, Sketch chamfer, Centerline, Polygon")) << list;
  EXPECT_TRUE(list.ends_with("Explode group, Coradial, Curvature, Midpoint line, Parabola, Conic")) << list;
  expect_refused(f, "sketch.tool", {{"name", "Hexagon"}}, "name=Hexagon: one of " + list);
  expect_refused(f, "sketch.tool", {}, "sketch.tool needs name=");
  expect_refused(f, "sketch.tool", {{"name", "Spline"}, {"at", "0,0 5;5"}},
                 "\"5;5\" is not x,y (plain numbers, the design's length unit: 10,5)");
  // A tool given nothing to work on changes nothing; the selection is put back.
  f.ok("sketch.line", {{"from", "0,50"}, {"to", "10,50"}, {"length", "10 mm"}});
  const std::string dimension = "$" + std::to_string(f.number) + ".d";
  const auto selection = f.open.session.editor.selection;
  expect_refused(f, "sketch.tool", {{"name", "sketch_fillet"}, {"ids", dimension}},
                 "sketch_fillet changed nothing: name what it takes (ids=) and where to click (at=x,y ...), as the "
                 "user picks and clicks");
  EXPECT_EQ(f.open.session.editor.selection, selection);
  // The agent's own tools: Text needs its point and words.
  expect_refused(f, "sketch.tool", {{"name", "Text"}}, "Text needs at=x,y and value=<its words>");
}

// A square of 25.4 mm in a DXF comes into an inch design with sides of 1.
TEST(AgentSketchLines, ADxfKeepsItsRealSizeInTheDesignsUnit) {
  const auto folder = std::filesystem::temp_directory_path() / ("agent_dxf_" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const auto path = (folder / "square.DXF").string();
  {
    std::ofstream out(path);
    out << "0\nSECTION\n2\nENTITIES\n";
    const double p[5][2] = {{0, 0}, {25.4, 0}, {25.4, 25.4}, {0, 25.4}, {0, 0}};
    for (int i = 0; i < 4; ++i)
      out << "0\nLINE\n8\n0\n10\n" << p[i][0] << "\n20\n" << p[i][1] << "\n30\n0\n11\n" << p[i + 1][0] << "\n21\n"
          << p[i + 1][1] << "\n31\n0\n";
    out << "0\nENDSEC\n0\nEOF\n";
  }
  Fixture f;
  f.open.values.unit = ombric_part::feature::LengthUnit::Inch;
  f.ok("sketch.insert", {{"file", path}});
  ASSERT_EQ(f.open.drawn.back().curves.size(), 4u);
  for (const auto id : f.open.drawn.back().curves) EXPECT_NEAR(*f.sketch().measure(id), 1.0, 1e-9);
  // A missing file is refused with the file sentence.
  const auto missing = f.run("sketch.insert", {{"file", (folder / "none.svg").string()}});
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().starts_with("file=" + (folder / "none.svg").string() + ": ")) << missing.error();
  // Over 16 MiB is refused before it is read.
  const auto big = (folder / "big.dxf").string();
  {
    std::ofstream out(big);
    out.seekp((16 << 20));
    out << '\n';
  }
  const auto refused = f.run("sketch.insert", {{"file", big}});
  EXPECT_EQ(refused.error(), "file=" + big + ": it is over 16 MiB, more than a sketch takes");
  std::filesystem::remove_all(folder);
}

// Projecting the top face and an edge of a real block (the empty piece skipped); a plane is refused and
// leaves the sketch as it was.
TEST(AgentSketchLines, ProjectBringsInModelFacesAndEdges) {
  Part part = Part::new_();
  command_support::add_block(part, 0, 0, 40, 30, 10);
  const auto& body = (*part.results.back().bodies)[0];
  std::optional<fk::FaceRef> top;
  for (std::size_t i = 0; i < body.faces.size(); ++i) {
    const auto ref = part.face_ref(0, i);
    const auto plane = ombric_part::refs::face_plane(*part.results.back().bodies, *ref);
    if (plane && plane->origin.z > 9.0) top = ref;
  }
  ASSERT_TRUE(top);
  const std::vector<std::size_t> bottom = command_support::edges_where(body, [](auto p) { return std::abs(p.z) < 1e-9; });
  ASSERT_FALSE(bottom.empty());
  const tarnel_fe::engine::agent::Resolver resolve =
      [&](const Part&, std::string_view word) -> std::expected<tarnel_fe::engine::agent::Item, std::string> {
    if (word == "r7") return command_support::face_item(*top);
    if (word == "r9") return command_support::edge_item(*part.edge_ref(0, bottom.front()));
    return std::unexpected("no " + std::string(word) + " on this design");
  };
  auto open = as::open(part, call("part.sketch", {{"on", "Top"}}), 1, resolve);
  ASSERT_TRUE(open) << open.error();
  const Sketch empty = open->sketch();
  const auto plane = as::line(part, *open, call("sketch.project", {{"from", "r7,Top"}}), 2, resolve);
  EXPECT_EQ(plane.error(), "from=Top: project takes faces and edges (r ids from find)");
  EXPECT_EQ(open->sketch(), empty);
  EXPECT_EQ(as::line(part, *open, call("sketch.project", {{"from", "r5"}}), 2, resolve).error(), "no r5 on this design");
  EXPECT_EQ(as::line(part, *open, call("sketch.project", {}), 2, resolve).error(), "sketch.project needs from=");
  const auto done = as::line(part, *open, call("sketch.project", {{"from", "r7,,r9"}}), 2, resolve);
  ASSERT_TRUE(done) << done.error();
  // The top face's four edges and the bottom edge, as construction by default.
  EXPECT_EQ(open->drawn.back().curves.size(), 5u);
  for (const auto id : open->drawn.back().curves) EXPECT_TRUE(open->sketch().construction.contains(id));
  EXPECT_GE(open->session.live_links().size(), 2u);
}

}  // namespace
}  // namespace engine_agent_sketch_lines_test
