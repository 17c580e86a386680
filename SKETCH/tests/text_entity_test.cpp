// Text entities in a sketch: adding and changing them with the built-in font, following a line, exploding
// them into splines, and the refusals that leave the sketch as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include "font/fixture.hpp"
#include "ombric_sketch/font.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/solver.hpp"
#include "ombric_sketch/text.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"
#include "support/numbers.hpp"

namespace ombric_sketch {
namespace {

using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

using ::support::PI;
using ::support::INF;
using ::support::NOT_A_NUMBER;
// Bad angles, bad heights and bad contours all share this one message, so a case that expects it
// cannot tell which of the three was at fault.
const std::string INVALID = "Text needs a finite angle, positive height and closed contours";

const font::Font& inter() { return font::fallback(); }

// The pointer from as is dereferenced unchecked, so id must name a text entity.
const Entity::Text& text_of(const Sketch& s, std::uint64_t id) { return *s.entities[id].as<Entity::Text>(); }

// A face whose only glyph ('A') is a point-matched composite, which the layout cannot decode.
font::Font undecodable() {
  using namespace font_fixture;
  TrueType face;
  // Glyph 0 is empty and the composite sits at index 1; advances has to keep one entry for each
  // glyph.
  face.glyphs = {Bytes{}, composite_glyph({{0, 0, 0, {}, true, false}})};
  face.advances = {500, 500};
  auto parsed = font::Font::parse(face.build(), 0);
  // Parsing must succeed, because the failure these tests need comes later, from layout. A
  // function that returns a value cannot use ASSERT_TRUE, hence the empty font as a way out on the
  // next line.
  EXPECT_TRUE(parsed) << parsed.error();
  return parsed ? std::move(*parsed) : font::Font{};
}

// The stored contours are exactly what layout returns, in units of one em. Anchor, angle and
// height are kept beside them, and text_contours_of applies all three when the placed outline is
// asked for.
TEST(TextEntity, AddStoresTheLayoutBehindANewAnchorPoint) {
  Sketch s;
  s.add_line(0, 0, 1, 1);
  const auto id = testing::must(s.add_text("Hi", "Inter", inter(), 10, 5, PI / 2, 2));
  const Entity::Text& t = text_of(s, id);
  EXPECT_EQ(t.text, "Hi");
  EXPECT_EQ(t.font, "Inter");
  EXPECT_EQ(t.contours, *inter().layout("Hi"));
  EXPECT_EQ(t.angle, PI / 2);
  EXPECT_EQ(t.height, 2.0);
  // Ids grow as they are handed out, so the lower id shows that the anchor point was made before
  // the text that refers to it.
  EXPECT_LT(t.anchor, id);
  EXPECT_EQ(s.point(t.anchor), (Vec2{10, 5}));
  EXPECT_TRUE(s.validate()) << s.validate().error();

  // A quarter turn about (10, 5) at 2 mm an em: (u, v) lands on (10 − 2v, 5 + 2u).
  const auto placed = s.text_contours_of(s.entities[id]);
  ASSERT_TRUE(placed);
  ASSERT_FALSE(placed->empty());
  for (std::size_t c = 0; c < placed->size(); ++c)
    for (std::size_t i = 0; i < t.contours[c].size(); ++i) {
      const Vec2 em = t.contours[c][i], at = (*placed)[c][i];
      // For example, the em point (0.5, 0.7) lands on (10 − 1.4, 5 + 1) = (8.6, 6).
      EXPECT_NEAR(at.x, 10 - 2 * em.y, 1e-13);
      EXPECT_NEAR(at.y, 5 + 2 * em.x, 1e-13);
    }
  // The probe is never inserted into the sketch: text_contours_of takes the entity itself and
  // needs the sketch only to find the anchor.
  Entity::Text probe = t;
  probe.contours = {{{1, 0}, {1, 0}, {1, 0}}};
  const Vec2 tip = s.text_contours_of(probe)->front().front();
  // The cosine of the double nearest π/2 is about 6e-17 rather than zero, so x gets a tolerance,
  // while the sine is exactly 1 and y must be exactly 5 + 2 · 1 = 7.
  EXPECT_NEAR(tip.x, 10, 1e-15);
  EXPECT_EQ(tip.y, 7.0);

  // The text form keeps it whole.
  const auto back = Sketch::from_text(s.to_text());
  ASSERT_TRUE(back) << back.error();
  // Equality takes in the angle and every contour coordinate, so the text form must write doubles
  // with enough digits to read back the same value.
  EXPECT_EQ(*back, s);
}

// A string without outlines is a valid text, not a refusal. It still gets its anchor, which is the
// only point in the sketch.
TEST(TextEntity, EmptyAndBlankStringsHaveNoContours) {
  for (const char* blank : {"", "   "}) {
    Sketch s;
    const auto id = testing::must(s.add_text(blank, "Inter", inter(), 1, 2, 0, 3));
    EXPECT_TRUE(text_of(s, id).contours.empty()) << '"' << blank << '"';
    EXPECT_EQ(s.point(text_of(s, id).anchor), (Vec2{1, 2}));
    EXPECT_EQ(s.points.size(), 1u);
  }
}

TEST(TextEntity, InvalidUtf8IsStoredAsTheLayoutReadsIt) {
  // Raw bytes would make a sketch text that cannot be read back.
  Sketch s;
  // The byte FF never occurs in UTF-8, and C3 opens a two-byte sequence that is not finished here.
  // Each is stored as one U+FFFD, the bytes EF BF BD.
  const auto id = testing::must(s.add_text("a\xFF", "Inter\xC3", inter(), 0, 0, 0, 1));
  EXPECT_EQ(text_of(s, id).text, "a\xEF\xBF\xBD");
  EXPECT_EQ(text_of(s, id).font, "Inter\xEF\xBF\xBD");
  // Layout is given the raw string here, so it has to read a bad byte as the same replacement
  // character that was stored.
  EXPECT_EQ(text_of(s, id).contours, *inter().layout("a\xFF"));
  // The stored name already holds EF BF BD while the argument still ends in C3. The call succeeds
  // only if set_text cleans the given name before comparing the two.
  ASSERT_TRUE(s.set_text(id, "b\xC3", "Inter\xC3", inter(), 1)) << "the same name, as given";
  EXPECT_EQ(text_of(s, id).text, "b\xEF\xBF\xBD");
  const auto back = Sketch::from_text(s.to_text());
  ASSERT_TRUE(back) << back.error();
  EXPECT_EQ(*back, s);
}

TEST(TextEntity, RefusalsLeaveTheSketchAsItWas) {
  Sketch s;
  const auto line = s.add_line(0, 0, 10, 0);
  const auto arc = s.add_arc(0, 0, 5, 0, 0, 5);
  const auto text = testing::must(s.add_text("AV", "Inter", inter(), 2, 3, 0.5, 4));
  // The text follows a line before the cases run, so a refused call also has a text_along entry
  // and a derived angle that it could wrongly disturb.
  ASSERT_TRUE(s.set_text_along(text, line));
  const font::Font broken = undecodable();
  const auto broken_layout = broken.layout("A");
  ASSERT_FALSE(broken_layout);
  // The expected message is taken from layout itself, so add_text and set_text must pass the
  // font's error on unchanged.
  const std::string broken_why = broken_layout.error();

  using R = testing::Refusal;
  const auto add = [&](std::string_view str, const font::Font& f, double angle, double height) {
    // The closure holds the font by reference and the string as a view, so both must outlive the
    // table. The fonts used are inter() and the local broken, and the strings are literals.
    return [=, &f](Sketch& t) { return testing::outcome(t.add_text(str, "Inter", f, 0, 0, angle, height)); };
  };
  const auto set = [](std::uint64_t id, std::string_view str, std::string_view name, const font::Font& f,
                      double height) {
    // This result goes back as it is, whereas add_text and explode_text also carry a value on
    // success and pass through outcome to fit the same table.
    return [=, &f](Sketch& t) { return t.set_text(id, str, name, f, height); };
  };
  const auto along = [](std::uint64_t id, std::optional<std::uint64_t> l) {
    return [=](Sketch& t) { return t.set_text_along(id, l); };
  };
  const auto explode = [](std::uint64_t id) {
    return [=](Sketch& t) { return testing::outcome(t.explode_text(id)); };
  };
  // The floor of 1e-9 is itself refused. Two cases use an empty string, so height and angle are
  // checked even when there is nothing to draw. The names "Inter " and "inter" show that font
  // names must match exactly, spaces and case included. No entity or point has the id 999.
  const R cases[] = {
      {"height at the floor", add("A", inter(), 0, 1e-9), INVALID},
      {"infinite height", add("A", inter(), 0, INF), INVALID},
      {"negative height", add("", inter(), 0, -1), INVALID},
      {"angle not a number", add("A", inter(), NOT_A_NUMBER, 1), INVALID},
      {"infinite angle, empty text", add("", inter(), INF, 1), INVALID},
      {"add: glyph the font cannot decode", add("A", broken, 0, 1), broken_why},
      {"set: another font name", set(text, "B", "Inter ", inter(), 4),
       "Text uses font \"Inter\"; supply that font to edit it"},
      {"set: font name differing in case", set(text, "B", "inter", inter(), 4),
       "Text uses font \"Inter\"; supply that font to edit it"},
      {"set: a line", set(line, "B", "Inter", inter(), 4), "Not a text entity"},
      {"set: a missing id", set(999, "B", "Inter", inter(), 4), "Not a text entity"},
      {"set: height at the floor", set(text, "B", "Inter", inter(), 1e-9), INVALID},
      {"set: height not a number", set(text, "B", "Inter", inter(), NOT_A_NUMBER), INVALID},
      {"set: glyph the font cannot decode", set(text, "A", "Inter", broken, 4), broken_why},
      {"follow an arc", along(text, arc), "Text can only follow a line"},
      {"follow a missing entity", along(text, 999), "Text can only follow a line"},
      {"follow a point", along(text, s.entities[line].as<Entity::Line>()->start), "Text can only follow a line"},
      {"a line following", along(line, line), "Not a text entity"},
      {"a line stops following", along(line, std::nullopt), "Not a text entity"},
      {"explode a line", explode(line), "Not a text entity"},
      {"explode a missing id", explode(999), "Not a text entity"},
  };
  testing::expect_refusals(s, cases);

  // An accepted call changes its sketch, so this one works on a sketch of its own. 2e-9 is above
  // the floor of 1e-9 and passes.
  Sketch tiny;
  EXPECT_TRUE(tiny.add_text("A", "Inter", inter(), 0, 0, 0, 2e-9)) << "just above the floor";
}

// Only the string, the height and the contours derived from them change. The font name passed in
// is there to be matched, not to replace the stored one.
TEST(TextEntity, SetTextKeepsFontAnchorAndAngle) {
  Sketch s;
  const auto id = testing::must(s.add_text("A", "Inter", inter(), 3, 4, 0.25, 5));
  const auto anchor = text_of(s, id).anchor;
  ASSERT_TRUE(s.set_text(id, "Wo", "Inter", inter(), 7.5));
  const Entity::Text& t = text_of(s, id);
  EXPECT_EQ(t.text, "Wo");
  EXPECT_EQ(t.height, 7.5);
  EXPECT_EQ(t.contours, *inter().layout("Wo"));
  EXPECT_EQ(t.font, "Inter");
  EXPECT_EQ(t.anchor, anchor);
  EXPECT_EQ(t.angle, 0.25);
  EXPECT_EQ(s.point(anchor), (Vec2{3, 4}));
}

// While a text follows a line its angle is derived, not free: it is the direction from the line's
// start to its end, set at once by set_text_along and again after a solve. The anchor is not part
// of this, so the text turns in place.
TEST(TextEntity, FollowingALineTurnsTheTextNowAndAfterEverySolve) {
  Sketch s;
  const auto a = s.add_point(0, 0), b = s.add_point(0, 10);
  const auto line = testing::add(s, Entity::Line{a, b});
  const auto other = s.add_line(0, 0, -3, -3);
  const auto id = testing::must(s.add_text("T", "Inter", inter(), 5, 5, 0, 2));
  const auto anchor = text_of(s, id).anchor;

  ASSERT_TRUE(s.set_text_along(id, line));
  // The line runs from (0, 0) to (0, 10), and atan2(10, 0) is the same double as PI / 2, so exact
  // equality holds.
  EXPECT_EQ(text_of(s, id).angle, PI / 2);
  EXPECT_EQ(s.text_along[id], line);
  ASSERT_TRUE(s.set_text_along(id, other)) << "a second line takes the first one's place";
  // text_along is keyed by the text, so a text has at most one line and a second call replaces the
  // entry.
  EXPECT_EQ(s.text_along.size(), 1u);
  // The line runs down and to the left, and atan2(−3, −3) is −3π/4. The sign is kept; the angle is
  // not folded into 0 to 2π.
  EXPECT_NEAR(text_of(s, id).angle, -3 * PI / 4, 1e-15);
  // The text goes back to the first line, since that is the one the constraints below will turn.
  ASSERT_TRUE(s.set_text_along(id, line));

  // The solve turns the line to 30°; the text turns with it and its anchor stays.
  ASSERT_TRUE(s.add_constraint(Constraint::Fixed{a, 0, 0}));
  const double c30 = 10 * std::cos(PI / 6), s30 = 10 * std::sin(PI / 6);
  // With both ends fixed there is just one solution: a line of length 10 from the origin to about
  // (8.66, 5).
  ASSERT_TRUE(s.add_constraint(Constraint::Fixed{b, c30, s30}));
  solver::solve(s, 100, 1e-9);
  const auto [start, end] = *s.line(line);
  EXPECT_NEAR(end.x, c30, 1e-7);
  // Exact equality is right even though the solve is approximate: the angle is computed from the
  // solved end points by this same formula, so it carries whatever error they have. Only the
  // comparison with PI / 6 needs a tolerance.
  EXPECT_EQ(text_of(s, id).angle, std::atan2(end.y - start.y, end.x - start.x));
  EXPECT_NEAR(text_of(s, id).angle, PI / 6, 1e-7);
  EXPECT_EQ(s.point(anchor), (Vec2{5, 5}));

  // Stopping keeps the angle; stopping again is no error.
  const double kept = text_of(s, id).angle;
  ASSERT_TRUE(s.set_text_along(id, std::nullopt));
  EXPECT_TRUE(s.text_along.empty());
  EXPECT_EQ(text_of(s, id).angle, kept);
  EXPECT_TRUE(s.set_text_along(id, std::nullopt));
  EXPECT_TRUE(s.validate()) << s.validate().error();
}

// A contour lists on-curve points and control points in turn, with the first point repeated at the
// end. Its 2n + 1 points therefore describe n quadratic spans, which become one spline.
TEST(TextEntity, ExplodingGivesOneClosedQuadraticSplinePerContour) {
  Sketch s;
  const auto line = s.add_line(0, 0, 1, 0);
  const auto id = testing::must(s.add_text("o", "Inter", inter(), 4, -2, 0.3, 6));
  ASSERT_TRUE(s.set_text_along(id, line));
  const auto anchor = text_of(s, id).anchor;
  // The placed outline is copied out first, because exploding removes the text and perhaps its
  // anchor, and the splines are compared with it below.
  const auto placed = *s.text_contours_of(s.entities[id]);
  ASSERT_EQ(placed.size(), 2u) << "an o has an outer and an inner contour";

  const auto made = s.explode_text(id);
  ASSERT_TRUE(made) << made.error();
  ASSERT_EQ(made->size(), 2u);
  EXPECT_FALSE(s.entities.contains(id));
  EXPECT_FALSE(s.points.contains(anchor)) << "no one else used the anchor";
  EXPECT_TRUE(s.text_along.empty());
  EXPECT_TRUE(s.construction.empty());
  EXPECT_TRUE(s.validate()) << s.validate().error();
  for (std::size_t c = 0; c < 2; ++c) {
    const auto& spline = *s.entities[(*made)[c]].as<Entity::Spline>();
    // Each span adds a control point and an end point to the first point, so 5 points make 2
    // spans.
    const std::size_t n = (placed[c].size() - 1) / 2;
    EXPECT_EQ(spline.degree, 2u);
    EXPECT_TRUE(spline.weights.empty());
    // A spline has as many knots as control points plus degree plus one, here the point count plus
    // 3.
    ASSERT_EQ(spline.knots.size(), placed[c].size() + 3);
    // 0, 0, 0, 1, 1, …, n − 1, n − 1, n, n, n.
    for (std::size_t k = 0; k < spline.knots.size(); ++k) {
      // With n = 2 there are 5 points and 8 knots: 0, 0, 0, 1, 1, 2, 2, 2. Knots 3 and 4 give (k −
      // 1) / 2 = 1 by integer division, and from knot 5 on the value is n.
      const double want = k < 3 ? 0.0 : k >= spline.knots.size() - 3 ? static_cast<double>(n)
                                                                      : static_cast<double>((k - 1) / 2);
      EXPECT_EQ(spline.knots[k], want) << c << " knot " << k;
    }
    // These are point ids, so the ends share one sketch point and cannot drift apart, which equal
    // coordinates on two points would allow.
    EXPECT_EQ(spline.points.front(), spline.points.back()) << "closed on one point";
    ASSERT_EQ(spline.points.size(), placed[c].size());
    for (std::size_t i = 0; i < placed[c].size(); ++i) EXPECT_EQ(s.point(spline.points[i]), placed[c][i]);
    // Every on-curve point of the outline lies on the spline at its integer parameter.
    const auto curve = *s.spline(made->at(c));
    for (std::size_t k = 0; k <= n; ++k) {
      // A double interior knot at degree 2 makes the curve pass through the control point there,
      // so parameter k meets contour point 2k.
      const Vec2 p = curve.point(static_cast<double>(k)), want = placed[c][2 * k];
      EXPECT_NEAR(p.x, want.x, 1e-12);
      EXPECT_NEAR(p.y, want.y, 1e-12);
    }
  }
}

TEST(TextEntity, ExplodingKeepsConstructionAndSharedAnchors) {
  Sketch s;
  const auto id = testing::must(s.add_text("B8", "Inter", inter(), 1, 1, 0, 3));
  const auto anchor = text_of(s, id).anchor;
  // The line starts at the text's own anchor, so the point is still in use once the text is gone
  // and has to survive.
  const auto line = testing::add(s, Entity::Line{anchor, s.add_point(9, 9)});
  s.construction.insert(id);
  // The count is read now because the text no longer exists after the explode.
  const std::size_t contours = text_of(s, id).contours.size();
  const auto made = s.explode_text(id);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->size(), contours);
  // The sets must match exactly: every new spline takes over the construction mark, and the id of
  // the removed text is no longer in the set.
  EXPECT_EQ(s.construction, (std::set<std::uint64_t>(made->begin(), made->end())));
  EXPECT_TRUE(s.points.contains(anchor)) << "the line still ends there";
  EXPECT_TRUE(s.entities.contains(line));

  // An empty text explodes into nothing and takes its anchor with it.
  Sketch e;
  const auto blank = testing::must(e.add_text("", "Inter", inter(), 1, 1, 0, 3));
  // Success with an empty list, not an error: there were no contours to turn into splines.
  EXPECT_EQ(e.explode_text(blank), std::vector<std::uint64_t>{});
  EXPECT_TRUE(e.entities.empty());
  EXPECT_TRUE(e.points.empty());
}

// explode_text validates the whole resulting sketch, so a fault in unrelated geometry refuses the
// explode too, with the message that validate gives.
TEST(TextEntity, ExplodeRefusesAndKeepsTheSketchWhenTheResultIsInvalid) {
  Sketch s;
  const auto id = testing::must(s.add_text("l", "Inter", inter(), 0, 0, 0, 3));
  // testing::add lets the bad circle in, which the test depends on: the sketch has to be invalid
  // before the explode starts.
  testing::add(s, Entity::Circle{s.add_point(5, 5), -1.0});  // a circle of negative radius
  const Sketch before = s;
  const auto why = before.validate();
  ASSERT_FALSE(why);
  const auto r = s.explode_text(id);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), why.error());
  EXPECT_EQ(s, before);

  // A text whose anchor is missing is not one to explode.
  Sketch lost;
  // Nothing in this sketch has the id 77. The entity is a text, yet it gets the same answer as an
  // entity of another kind.
  const auto orphan = testing::add(lost, Entity::Text{"A", "Inter", {}, 77, 0, 1});
  EXPECT_EQ(lost.explode_text(orphan).error(), "Not a text entity");
}

}  // namespace
}  // namespace ombric_sketch
