// Mirror images about a line and the relations of symmetric pairs: images placed by reflection, arcs
// still counter-clockwise, points on the axis kept, and refusals that change nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/ellipse.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/profile.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch::model {
namespace {

using testing::expect_relations_hold;
using testing::relation_kinds;
using Ids = std::vector<std::uint64_t>;
using C = Constraint;

using ::support::PI;

// The reflection of p across the line through a and b, written from the angle of the line.
Vec2 reflect(Vec2 p, Vec2 a, Vec2 b) {
  // The line's angle enters doubled because a reflection about a line at angle θ maps a direction
  // φ to 2θ - φ. For the axis from (0, 0) to (0, 10) the angle is π/2, t is π, and (5, 0) goes to
  // (-5, 0) up to rounding. That rounding is why the tests using this helper compare with a
  // tolerance.
  const double t = 2 * std::atan2(b.y - a.y, b.x - a.x);
  const Vec2 d = p - a;
  return a + Vec2{d.x * std::cos(t) + d.y * std::sin(t), d.x * std::sin(t) - d.y * std::cos(t)};
}

TEST(Mirror, QuarterArcAboutItsOwnCentre) {
  Sketch s;
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto axis = s.add_line(0, 0, 0, 10);
  const auto out = s.mirror(Ids{arc}, axis);
  ASSERT_TRUE(out) << out.error();
  const auto& [images, relations] = *out;
  ASSERT_EQ(images.size(), 1u);
  // Centre and old end lie on the axis and stay; the old start gets an image at (-5, 0).
  const auto* a = s.entities[images[0]].as<Entity::Arc>();
  EXPECT_EQ(a->center, 1u);
  // A reflection turns a counter-clockwise run into a clockwise one, so the image exchanges the
  // two ends. The source runs from 0° to 90°; its start lands at 180° and its end stays at 90°, so
  // the image has to start at point 3. Without the exchange it would sweep the other 270°.
  EXPECT_EQ(a->start, 3u) << "the old end's image, itself";
  // This equality has no tolerance. A formula in sines and cosines like the helper above would
  // leave about 6e-16 in y, since the double nearest to π has a sine that is not quite zero, and
  // would fail here.
  EXPECT_EQ(s.points[a->end], (Vec2{-5, 0}));
  const auto curve = s.curve(images[0]);
  const auto* piece = std::get_if<profile::Curve2::Arc>(&curve->kind);
  ASSERT_NE(piece, nullptr);
  EXPECT_NEAR(piece->start_angle, PI / 2, 1e-15);
  EXPECT_NEAR(piece->sweep, PI / 2, 1e-15) << "90° to 180°";
  EXPECT_EQ(relation_kinds(s, relations), (std::map<std::string, int>{{"Point on line", 2}, {"Symmetric", 1}}));
  // Mapped in the order centre, end, start: two on_line, then the new point and its symmetric.
  EXPECT_EQ(s.constraints[relations[0]], Constraint(Constraint::OnLine{1, axis}));
  EXPECT_EQ(s.constraints[relations[1]], Constraint(Constraint::OnLine{3, axis}));
  EXPECT_EQ(s.constraints[relations[2]], Constraint(Constraint::Symmetric{2, a->end, axis}));
  EXPECT_EQ(relations[2], a->end + 1);
  EXPECT_EQ(images[0], relations[2] + 1) << "the image after its points and their relations";
  EXPECT_TRUE(s.validate());
  expect_relations_hold(s, 1e-12);
}

TEST(Mirror, SharedAndAxisPoints) {
  Sketch s;
  const auto axis = s.add_line(0, -10, 0, 10);
  const auto [axis_start, axis_end] = std::pair{1u, 2u};
  const auto touching = s.add_line(0, 3, 4, 5);  // starts on the axis
  const auto corner = s.entities[touching].as<Entity::Line>()->end;
  const auto next = testing::add(s, Entity::Line{corner, s.add_point(6, 1)});  // shares the corner
  const auto from_axis_end = testing::add(s, Entity::Line{axis_end, s.add_point(3, 10)});
  const auto circle = s.add_circle(5, -5, 2);
  const Sketch before = s;
  // The axis is passed twice, once in the middle, and skipping it must not disturb the order: the
  // images follow the remaining ids as given, which is what the indices 0 to 3 below rely on.
  const auto out = s.mirror(Ids{touching, axis, next, from_axis_end, circle, axis}, axis);
  ASSERT_TRUE(out) << out.error();
  const auto& [images, relations] = *out;
  ASSERT_EQ(images.size(), 4u) << "the axis is never mirrored";
  const auto* t = s.entities[images[0]].as<Entity::Line>();
  const auto* n = s.entities[images[1]].as<Entity::Line>();
  const auto* f = s.entities[images[2]].as<Entity::Line>();
  EXPECT_EQ(t->start, s.entities[touching].as<Entity::Line>()->start) << "a point on the axis is its own image";
  EXPECT_EQ(t->end, n->start) << "the shared corner is mirrored once";
  EXPECT_EQ(s.points[t->end], (Vec2{-4, 5}));
  EXPECT_EQ(f->start, axis_end) << "the axis line's own end, with no relation";
  EXPECT_EQ(s.points[f->end], (Vec2{-3, 10}));
  EXPECT_EQ(s.entities[images[3]].as<Entity::Circle>()->radius, 2.0);
  // The one point on the line is the start of touching at (0, 3). The four symmetric pairs come
  // from the shared corner, (6, 1), (3, 10) and the circle's centre; the corner counts once though
  // two lines use it. A radius is not a point, so an equal relation ties it instead.
  EXPECT_EQ(relation_kinds(s, relations), (std::map<std::string, int>{{"Point on line", 1}, {"Symmetric", 4}, {"Equal", 1}}));
  EXPECT_EQ(s.constraints[relations.back()], Constraint(Constraint::Equal{circle, images[3]}));
  EXPECT_EQ(axis_start, 1u);
  EXPECT_TRUE(s.validate());
  expect_relations_hold(s, 1e-12);
}

TEST(Mirror, EllipticalArcCoversTheMirroredRange) {
  Sketch s;
  const auto arc = *s.add_elliptical_arc({3, 1}, {7, 2}, 1.5, 0.3, 2.0);
  // This axis is slanted and misses the origin, so neither a mere change of sign nor a reflection
  // about a parallel line through the origin would pass.
  const auto axis = s.add_line(-1, -1, 2, 5);
  const auto out = s.mirror(Ids{arc}, axis);
  ASSERT_TRUE(out) << out.error();
  const Entity& source = s.entities[arc];
  const Entity& image = s.entities[out->first[0]];
  const auto a = *s.ellipse_of(source), b = *s.ellipse_of(image);
  const auto ra = *s.ellipse_range(source), rb = *s.ellipse_range(image);
  const auto [p, q] = *s.line(axis);
  // The ends alone could agree while the image covers the complement, whose sweep would be 2π less
  // the source's.
  EXPECT_NEAR(rb.second - rb.first, ra.second - ra.first, 1e-12) << "the same sweep, not the rest of the ellipse";
  for (const double f : {0.0, 0.25, 0.5, 0.75, 1.0}) {
    const Vec2 from = ellipse::point_at(a.center, a.axis, a.minor, ra.first + f * (ra.second - ra.first));
    // The image runs backwards along the reflected source: f = 0 sets the source's first parameter
    // against the image's last, and f = 1 does the opposite.
    const Vec2 to = ellipse::point_at(b.center, b.axis, b.minor, rb.second - f * (rb.second - rb.first));
    EXPECT_LT(to.distance(reflect(from, p, q)), 1e-9) << f;
  }
  EXPECT_TRUE(s.validate());
}

// Random figures: every image point is the reflection of its source point, arcs still run
// counter-clockwise over the mirrored run, and the relations hold.
TEST(Mirror, RandomFiguresAreReflected) {
  std::mt19937_64 rng(8106);
  // A sweep between 0.1 and 6.0 stays below 2π, about 6.28, so the start and end of an arc remain
  // apart.
  std::uniform_real_distribution<double> u(-20.0, 20.0), angle(0, 2 * PI), sweep(0.1, 6.0);
  for (int round = 0; round < 60; ++round) {
    Sketch s;
    const Vec2 a{u(rng), u(rng)}, b{u(rng), u(rng)};
    const auto axis = s.add_line(a.x, a.y, b.x, b.y);
    Ids selected;
    for (int i = 0; i < 5; ++i) {
      const Vec2 c{u(rng), u(rng)};
      switch (i % 3) {
        case 0:
          selected.push_back(s.add_line(c.x, c.y, u(rng), u(rng)));
          break;
        case 1: {
          const double r = 1 + std::abs(u(rng)), a0 = angle(rng), a1 = a0 + sweep(rng);
          selected.push_back(s.add_arc(c.x, c.y, c.x + r * std::cos(a0), c.y + r * std::sin(a0),
                                       c.x + r * std::cos(a1), c.y + r * std::sin(a1)));
          break;
        }
        default:
          selected.push_back(s.add_circle(c.x, c.y, 1 + std::abs(u(rng))));
      }
    }
    const Sketch before = s;
    const auto out = s.mirror(selected, axis);
    ASSERT_TRUE(out) << out.error();
    const auto& images = out->first;
    ASSERT_EQ(images.size(), selected.size());
    for (std::size_t i = 0; i < images.size(); ++i) {
      const Entity& from = s.entities[selected[i]];
      const Entity& to = s.entities[images[i]];
      const auto pa = from.points(), pb = to.points();
      ASSERT_EQ(pa.size(), pb.size());
      if (from.as<Entity::Arc>() != nullptr) {
        // Centre to centre; the start's image is the new end, the end's the new start.
        const auto* x = from.as<Entity::Arc>();
        const auto* y = to.as<Entity::Arc>();
        EXPECT_LT(s.point(y->end)->distance(reflect(*s.point(x->start), a, b)), 1e-9);
        EXPECT_LT(s.point(y->start)->distance(reflect(*s.point(x->end), a, b)), 1e-9);
        // The middle is the one parameter that a reversal leaves in place, so both curves can be
        // read at 0.5; at 0.25 the image would match the source at 0.75. The middle also tells the
        // right run from the complementary one, which has the same ends.
        EXPECT_LT(s.curve(images[i])->evaluate(0.5).distance(reflect(s.curve(selected[i])->evaluate(0.5), a, b)), 1e-9);
      } else {
        for (std::size_t k = 0; k < pa.size(); ++k)
          EXPECT_LT(s.point(pb[k])->distance(reflect(*s.point(pa[k]), a, b)), 1e-9);
      }
    }
    // A relation stored without being returned, or returned without being stored, would break this
    // count.
    EXPECT_EQ(s.constraints.size() - before.constraints.size(), out->second.size());
    expect_relations_hold(s, 1e-9, "round " + std::to_string(round));
  }
}

TEST(Mirror, RefusalsChangeNothing) {
  Sketch s;
  const auto axis = s.add_line(0, 0, 0, 10);
  const auto line = s.add_line(1, 1, 5, 5);
  const auto circle = s.add_circle(3, 3, 1);
  const auto text = testing::add(s, Entity::Text{"A", "Inter", {}, s.add_point(2, 2), 0.0, 5.0});
  const auto flat = testing::add(s, Entity::Line{s.add_point(4, 4), s.add_point(4, 4)});
  // Each case holds a callable that runs later, against the sketch it is given. The inner lambda
  // captures by value because selected and about no longer exist by then.
  const auto mirror = [](Ids selected, std::uint64_t about) {
    return [=](Sketch& t) { return testing::outcome(t.mirror(selected, about)); };
  };
  // Some rows also pin the order of the checks: text is reported before a bad axis, and the axis
  // is dropped from the selection before the test for emptiness, so {axis, axis} fails like an
  // empty list. An unknown id that follows a valid line must leave no image of that line behind.
  const testing::Refusal cases[] = {
      {"text", mirror({line, text}, axis), "Text cannot be used in a mirror; explode it first"},
      {"text before a bad axis", mirror({text}, circle), "Text cannot be used in a mirror; explode it first"},
      {"a circle as axis", mirror({line}, circle), "Mirror needs a line as its axis"},
      {"a missing axis", mirror({line}, 999), "Mirror needs a line as its axis"},
      {"an axis of no length", mirror({line}, flat), "Mirror needs a line as its axis"},
      {"only the axis", mirror({axis, axis}, axis), "Select geometry to mirror"},
      {"nothing", mirror({}, axis), "Select geometry to mirror"},
      {"a missing entity", mirror({line, 998}, axis), "Unknown entity 998"},
  };
  testing::expect_refusals(s, cases);
}

TEST(SymmetricEntities, PairsAndRefusals) {
  Sketch s;
  const auto axis = s.add_line(0, 0, 0, 10);                                        // 1, 2, 3
  const auto left = s.add_line(-1, 1, -4, 3);                                       // 4, 5, 6
  const auto right = s.add_line(4, 3.5, 1, 1.5);                                    // drawn the other way: 7, 8, 9
  const auto along = s.add_line(1, 1, 4, 3);                                        // 10, 11, 12
  const auto circle = s.add_circle(-5, 5, 2);                                       // 13, 14
  const auto arc = s.add_arc(5, 5, 7, 5, 5, 7);                                     // 15-18
  const Sketch before = s;
  // Mirrored, point 4 lies at (1, 1) and point 5 at (4, 3). Point 8 at (1, 1.5) is 0.5 from the
  // first and point 7 at (4, 3.5) is 0.5 from the second, while 4 paired with 7 would be about 3.9
  // off, so the pairs cross.
  EXPECT_EQ(s.symmetric_entities(left, right, axis).value(),
            (std::vector<C>{C::Symmetric{4, 8, axis}, C::Symmetric{5, 7, axis}}))
      << "each end with the nearer mirrored end";
  EXPECT_EQ(s.symmetric_entities(left, along, axis).value(),
            (std::vector<C>{C::Symmetric{4, 10, axis}, C::Symmetric{5, 11, axis}}));
  // For round entities the centres are paired and the radii made equal. The arc's ends get no
  // relation, since a circle has no ends to match them with.
  EXPECT_EQ(s.symmetric_entities(arc, circle, axis).value(), (std::vector<C>{C::Symmetric{15, 13, axis}, C::Equal{arc, circle}}));
  // A tie keeps the straight pairing: ends equally far from a line of no length either way.
  Sketch t;
  const auto vertical = t.add_line(0, 0, 0, 10);
  const auto a = t.add_line(-2, 1, -2, 3), b = t.add_line(2, 2, 2, 2);
  // The mirrored ends (2, 1) and (2, 3) are both 1 away from (2, 2), so the crossed pairing has to
  // be strictly better to be chosen.
  EXPECT_EQ(t.symmetric_entities(a, b, vertical).value(),
            (std::vector<C>{C::Symmetric{4, 7, vertical}, C::Symmetric{5, 8, vertical}}));

  struct Case {
    const char* name;
    std::uint64_t a, b, axis;
    std::string why;
  };
  const Case cases[] = {
      {"a circle as axis", left, right, circle, "Symmetry needs a line as its axis"},
      {"a missing axis", left, right, 99, "Symmetry needs a line as its axis"},
      {"the same entity twice", left, left, axis, "Select two entities and a distinct axis line"},
      {"the axis as one of them", axis, right, axis, "Select two entities and a distinct axis line"},
      {"a line and a circle", left, circle, axis, "Symmetry needs two lines or two circles/arcs"},
      {"a missing entity", left, 99, axis, "Symmetry needs two lines or two circles/arcs"},
  };
  for (const Case& c : cases) EXPECT_EQ(s.symmetric_entities(c.a, c.b, c.axis).error(), c.why) << c.name;
  // The call returns constraints without adding them, so even the successful calls above must
  // leave the sketch as it was.
  EXPECT_EQ(s, before);
}

}  // namespace
}  // namespace ombric_sketch::model
