// The sketch feature's evaluation: what it publishes, the profile problems it reports without failing, the
// sentences of failing and unmet formulas, and its projected links when their source comes and goes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cadkernel/control.hpp"
#include "named_box.hpp"
#include "ombric_part/convert.hpp"
#include "ombric_part/feature.hpp"
#include "ombric_part/interface/units.hpp"
#include "ombric_part/part.hpp"
#include "ombric_part/part/eval.hpp"
#include "ombric_sketch/model.hpp"

namespace ombric_part::testing {
namespace {

using feature::FeatureKind;
using ombric_sketch::model::Sketch;
using C = ombric_sketch::model::Constraint;
using E = ombric_sketch::model::Entity;

// Evaluates a single sketch feature by calling compute on an empty part, so each test controls all
// that the sketch can see: its parameters, its links and the bodies before it. A test draws the
// sketch, sometimes ties formulas to its dimensions, and reads either the published plane, curves
// and regions or the error sentence. An open profile or a lost link still gives a result, with a
// problem or a warning beside it, while a formula that fails or can't be met gives an error and no
// result.
std::expected<part::Eval, std::string> sketch_eval(const Sketch& sketch, const params::Quantities& parameters = {},
                                                   std::vector<feature::Link> links = {},
                                                   const std::vector<Solid>& bodies = {}) {
  const part::Part p = part::Part::new_();
  feature::Feature f;
  f.id = 9;
  f.kind = FeatureKind::Sketch(sketch, {}, std::move(links));
  return p.compute(0, f, bodies, parameters, cadkernel::control::Control{});
}

// Draws four lines end to end, so a rectangle adds four profile edges and one region to the counts
// the tests expect.
void sketch_rectangle(Sketch& s, double x0, double y0, double x1, double y1) {
  s.add_line(x0, y0, x1, y0);
  s.add_line(x1, y0, x1, y1);
  s.add_line(x1, y1, x0, y1);
  s.add_line(x0, y1, x0, y0);
}

// Gives every value the same dimension, {1, 0}, so a test can write plain numbers such as w = 6.
params::Quantities lengths(std::initializer_list<std::pair<const char*, double>> values) {
  params::Quantities q;
  for (const auto& [name, v] : values) q.emplace(name, params::Quantity{v, params::Dim{1, 0}});
  return q;
}

TEST(SketchArm, PublishesItsPlaneCurvesRegionsAndFreePointsInIdOrder) {
  Sketch s;
  const auto late = s.add_point(7.0, 8.0);
  sketch_rectangle(s, 0, 0, 4, 3);
  sketch_rectangle(s, 5, 0, 6, 1);
  const auto early = s.add_point(-1.0, 5.0);
  // Guards the point of the test: the point at x = 7 has the lower id and the one at x = -1 the
  // higher, so a list sorted by position would come out the other way round.
  ASSERT_LT(late, early);
  const auto got = sketch_eval(s);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->plane);
  EXPECT_EQ(*got->plane, ombric_sketch::plane::SketchPlane{});
  EXPECT_EQ(got->profile_edges.size(), 8u);
  ASSERT_EQ(got->regions.size(), 2u);
  // A region's key follows from its outer edges alone, so it can be worked out again from the
  // region itself.
  for (const auto& r : got->regions) EXPECT_EQ(r.key, region::key_of(r.outer.edges));
  EXPECT_FALSE(got->profile_problem);
  // The end points of the eight lines are not listed; only points that stand on their own are.
  EXPECT_EQ(got->points, (std::vector<ombric_sketch::profile::Vec2>{{7.0, 8.0}, {-1.0, 5.0}}));
  EXPECT_TRUE(got->tools.empty());
  EXPECT_FALSE(got->bodies);
}

TEST(SketchArm, OpenCurvesAreAProblemBesideTheRegionsFound) {
  Sketch s;
  sketch_rectangle(s, 0, 0, 4, 3);
  s.add_line(10, 10, 12, 11);
  const auto got = sketch_eval(s);
  ASSERT_TRUE(got) << got.error();
  ASSERT_TRUE(got->profile_problem);
  // rfind with position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(got->profile_problem->rfind("sketch profile: ", 0), 0u) << *got->profile_problem;
  EXPECT_NE(got->profile_problem->find("OpenVertex"), std::string::npos) << *got->profile_problem;
  EXPECT_EQ(got->regions.size(), 1u);
  // The four lines of the rectangle and the open one: curves are published even when they bound
  // nothing.
  EXPECT_EQ(got->profile_edges.size(), 5u);
}

TEST(SketchArm, AFailingFormulaNamesTheDimensionAndItsError) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto* l = s.entities.get(line)->as<E::Line>();
  // The stored 10 is only the value before evaluation; once a formula is attached, its result
  // takes over.
  const auto d = *s.add_constraint(C::Distance{l->start, l->end, 10.0});
  s.expressions.insert(d, "w*2");
  const auto got = sketch_eval(s);
  ASSERT_FALSE(got);
  // Knows no parameter, like the empty set passed to the sketch above, so both fail for the same
  // reason and the expected text needn't be copied here.
  const ombric_sketch::value::ParameterLookup none = [](std::string_view) -> std::optional<double> {
    return std::nullopt;
  };
  const auto why = interface::Units::sketch_value(feature::LengthUnit::Millimeter, "w*2", false, none);
  ASSERT_FALSE(why);
  EXPECT_EQ(got.error(), "sketch dimension d" + std::to_string(d) + " = w*2: " + why.error());

  // With the parameter the formula drives the line.
  const auto driven = sketch_eval(s, lengths({{"w", 6.0}}));
  ASSERT_TRUE(driven) << driven.error();
  const auto& e = driven->profile_edges.at(0).curve.as<ombric_sketch::profile::Curve2::Line>();
  ASSERT_NE(e, nullptr);
  // The formula w*2 with w = 6 gives 12, so the line has grown from its drawn length of 10.
  EXPECT_NEAR(e->start.distance(e->end), 12.0, 1e-6);
}

TEST(SketchArm, UnmetDimensionsSayWhatCouldChange) {
  {
    // Both ends held: the length from w cannot hold.
    Sketch s;
    const auto line = s.add_line(0, 0, 10, 0);
    const auto* l = s.entities.get(line)->as<E::Line>();
    const auto a = l->start;
    const auto b = l->end;
    // The fixed points are 10 apart, which agrees with the stored distance. The conflict comes
    // only from the formula, which asks for 20.
    ASSERT_TRUE(s.add_constraint(C::Fixed{a, 0.0, 0.0}));
    ASSERT_TRUE(s.add_constraint(C::Fixed{b, 10.0, 0.0}));
    const auto d = *s.add_constraint(C::Distance{a, b, 10.0});
    s.expressions.insert(d, "w");
    const auto got = sketch_eval(s, lengths({{"w", 20.0}}));
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error(), "sketch does not solve with d" + std::to_string(d) +
                               ": its other dimensions and relations can't all hold with it; change w or the sketch");
  }
  {
    // A width longer than the length: both dimensions are named, and every parameter they read.
    Sketch s;
    const auto line = s.add_line(0, 0, 10, 1);
    const auto* l = s.entities.get(line)->as<E::Line>();
    const auto a = l->start;
    const auto b = l->end;
    const auto d1 = *s.add_constraint(C::Distance{a, b, 10.0});
    const auto d2 = *s.add_constraint(C::HorizontalDistance{a, b, 10.0});
    // With w = 1 and v = 10 the distance is to be 11 and its horizontal part 30. No line is
    // shorter than its own horizontal extent, so the two can't both hold.
    s.expressions.insert(d1, "w + v");
    s.expressions.insert(d2, "v * 3");
    const auto got = sketch_eval(s, lengths({{"w", 1.0}, {"v", 10.0}}));
    ASSERT_FALSE(got);
    // The parameters come in name order with v listed once, although w is read first and v is in
    // both formulas.
    EXPECT_EQ(got.error(), "sketch does not solve with d" + std::to_string(d1) + ", d" + std::to_string(d2) +
                               ": its other dimensions and relations can't all hold with them; change v or w or the "
                               "sketch");
  }
}

TEST(SketchArm, AProjectedFaceThatIsGoneKeepsItsShapeWithAWarning) {
  const auto box = named_box(2, {0, 0, 0}, {4, 3, 2});
  const std::vector<Solid> bodies{box.body};
  Sketch s;
  feature::Link link;
  link.source = feature::LinkSource::Face{box.face(PZ)};
  const auto curves = convert::curves_of(bodies, link.source, ombric_sketch::plane::SketchPlane{}, true);
  ASSERT_TRUE(curves);
  // The projected curves become entities of the sketch and the link keeps their ids. That stored
  // copy is what remains when the face is gone.
  link.entities = *convert::add_curves(s, *curves);

  const auto live = sketch_eval(s, {}, {link}, bodies);
  ASSERT_TRUE(live) << live.error();
  EXPECT_TRUE(live->warnings.empty());
  EXPECT_EQ(live->regions.size(), 1u);

  // The same sketch and link, but with no bodies, so the face can't be found.
  const auto gone = sketch_eval(s, {}, {link}, {});
  ASSERT_TRUE(gone) << gone.error();
  ASSERT_EQ(gone->warnings.size(), 1u);
  EXPECT_EQ(gone->warnings[0].rfind("projected geometry keeps its last shape: ", 0), 0u) << gone->warnings[0];
  EXPECT_EQ(gone->regions.size(), 1u);
  // Falling back must not shift anything: the curves equal those of the live projection exactly.
  EXPECT_EQ(gone->profile_edges, live->profile_edges);
}

}  // namespace
}  // namespace ombric_part::testing
