// Relations and dimensions from the sketch editor's selection: the constraint each relation kind makes,
// what it needs, whether it would add anything, the verdict of an edit, adding a constraint with the
// relations that refuse it named, and the constraint a refused typed value could replace.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "editor_support.hpp"
#include "ombric_sketch/editor.hpp"
#include "ombric_sketch/editor/catalog.hpp"
#include "ombric_sketch/relation.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using catalog::Availability;
using host::ConstraintKind;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;
using testing::must;

using testing::editor_over;

// Short forms that keep the table rows readable. Id 0 passed here selects the origin.
Selection relations_pt(std::uint64_t id) { return Selection::point(id); }
Selection relations_ent(std::uint64_t id) { return Selection::entity(id); }

// The reference points into the sketch, so tests that go on to change the sketch copy the line
// instead of holding on to it.
const Entity::Line& relations_line(const Sketch& s, std::uint64_t id) {
  return *s.entities.get(id)->as<Entity::Line>();
}
// Tries a circle first and otherwise takes the entity to be an arc. The id must name one of the
// two, as the second lookup is dereferenced unchecked.
std::uint64_t relations_center(const Sketch& s, std::uint64_t id) {
  const Entity* e = s.entities.get(id);
  if (const auto* c = e->as<Entity::Circle>()) return c->center;
  return e->as<Entity::Arc>()->center;
}

// The 100 × 60 rectangle of the example sketch, fully defined: (bottom, right, top, left) and the
// relation ids in the order added.
struct RelationsRectangle {
  Sketch sketch;
  std::array<std::uint64_t, 4> lines{};
  // Holds the right side upright together with bottom_horizontal. There is no Vertical on that
  // side, which is what makes adding one redundant.
  std::uint64_t perpendicular = 0;
  std::uint64_t bottom_horizontal = 0;
  // The 100 that tests contradict by asking for another length of the same line.
  std::uint64_t bottom_length = 0;
  // Also the way to the circle, whose own id is not kept: the constraint's first entity reference
  // gives it.
  std::uint64_t circle_radius = 0;
};

// The four separate lines start with 16 coordinates. The corners take 8, the four directions 4,
// the fixed corner 2 and the two lengths 2, which leaves the rectangle no freedom. The circle has
// 3 and its radius takes 1, so its centre can still move in x and y.
RelationsRectangle relations_rectangle() {
  RelationsRectangle r;
  Sketch& s = r.sketch;
  r.lines = {s.add_line(0, 0, 100, 0), s.add_line(100, 0, 100, 60), s.add_line(100, 60, 0, 60),
             s.add_line(0, 60, 0, 0)};
  for (std::size_t k = 0; k < 4; ++k) {
    // The modulo closes the loop: at k = 3 the end of the left side is joined to the start of the
    // bottom one.
    must(s.add_constraint(
        Constraint::Coincident{relations_line(s, r.lines[k]).end, relations_line(s, r.lines[(k + 1) % 4]).start}));
  }
  r.bottom_horizontal = must(s.add_constraint(Constraint::Horizontal{r.lines[0]}));
  must(s.add_constraint(Constraint::Horizontal{r.lines[2]}));
  // The right side gets its direction by way of the bottom line and not from a Vertical of its
  // own. The redundancy tests rely on that, so replacing this with a Vertical would break them.
  r.perpendicular = must(s.add_constraint(Constraint::Perpendicular{r.lines[0], r.lines[1]}));
  must(s.add_constraint(Constraint::Vertical{r.lines[3]}));
  // Directions and lengths alone would still let the whole rectangle slide; pinning one corner at
  // the origin stops that.
  must(s.add_constraint(Constraint::Fixed{relations_line(s, r.lines[0]).start, 0.0, 0.0}));
  r.bottom_length = must(s.add_constraint(Constraint::Length{r.lines[0], 100.0}));
  must(s.add_constraint(Constraint::Length{r.lines[1], 60.0}));
  const std::uint64_t circle = s.add_circle(28, 30, 12);
  r.circle_radius = must(s.add_constraint(Constraint::Radius{circle, 12.0}));
  return r;
}

TEST(EditorCandidate, SelectionTable) {
  Sketch s;
  const std::uint64_t p1 = s.add_point(1, 2);
  const std::uint64_t p2 = s.add_point(4, 6);
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const std::uint64_t up = s.add_line(0, 0, 0, 10);
  // The three circles cover both kinds of tangency. The small one lies inside the big one, as 2 +
  // 3 is less than 10, while the far one lies apart, as 30 is more than 10 + 3.
  const std::uint64_t big = s.add_circle(0, 0, 10);
  const std::uint64_t small = s.add_circle(2, 0, 3);
  const std::uint64_t far = s.add_circle(30, 0, 3);
  // A quarter turn at radius 2, so its length is 2 * pi / 2 = pi, the value the arc length row
  // expects.
  const std::uint64_t arc = s.add_arc(50, 0, 52, 0, 50, 2);
  // A cubic with four control points needs 4 + 3 + 1 = 8 knots. The repeated end knots make the
  // curve start and end on its outer control points.
  const std::uint64_t spline = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 20}, {3, 22}, {6, 21}, {9, 25}}));
  const std::uint64_t ellipse = must(s.add_ellipse({70, 0}, {76, 0}, 2));
  const std::uint64_t c_big = relations_center(s, big);
  struct RelationsCandidateRow {
    const char* what;
    ConstraintKind kind;
    std::vector<Selection> selected;
    // Empty means that the selection gives no such constraint.
    std::optional<Constraint> want;
  };
  // Mostly the order of selection carries over into the constraint: vertical points picked as p2,
  // p1 stay that way, and an angle picked the other way round changes sign from 90 to -90 degrees.
  // The origin is the exception for a circle, where the centre is named first and the origin
  // second.
  const std::vector<RelationsCandidateRow> rows = {
      {"horizontal: a curve wins over the points",
       ConstraintKind::Horizontal,
       {relations_pt(p1), relations_pt(p2), relations_ent(line)},
       Constraint::Horizontal{line}},
      {"horizontal points",
       ConstraintKind::Horizontal,
       {relations_pt(p1), relations_pt(p2)},
       Constraint::HorizontalPoints{p1, p2}},
      {"vertical points",
       ConstraintKind::Vertical,
       {relations_pt(p2), relations_pt(p1)},
       Constraint::VerticalPoints{p2, p1}},
      {"horizontal of a circle does not stand", ConstraintKind::Horizontal, {relations_ent(big)}, std::nullopt},
      {"horizontal of one point", ConstraintKind::Horizontal, {relations_pt(p1)}, std::nullopt},
      {"tangent inside",
       ConstraintKind::Tangent,
       {relations_ent(big), relations_ent(small)},
       Constraint::InternalTangent{big, small}},
      {"tangent apart",
       ConstraintKind::Tangent,
       {relations_ent(big), relations_ent(far)},
       Constraint::Tangent{big, far}},
      {"tangent of a line and a circle",
       ConstraintKind::Tangent,
       {relations_ent(line), relations_ent(far)},
       Constraint::Tangent{line, far}},
      {"coincident points",
       ConstraintKind::Coincident,
       {relations_pt(p1), relations_pt(p2)},
       Constraint::Coincident{p1, p2}},
      {"origin and circle: the centre goes to the origin",
       ConstraintKind::Coincident,
       {relations_pt(0), relations_ent(big)},
       Constraint::Coincident{c_big, 0}},
      {"origin and line: on the line",
       ConstraintKind::Coincident,
       {relations_pt(0), relations_ent(line)},
       Constraint::OnLine{0, line}},
      {"point and spline",
       ConstraintKind::Coincident,
       {relations_pt(p1), relations_ent(spline)},
       Constraint::OnSpline{p1, spline}},
      {"point and arc",
       ConstraintKind::Coincident,
       {relations_pt(p1), relations_ent(arc)},
       Constraint::OnCircle{p1, arc}},
      {"two rounds",
       ConstraintKind::Coincident,
       {relations_ent(big), relations_ent(arc)},
       Constraint::Concentric{big, arc}},
      {"two lines",
       ConstraintKind::Coincident,
       {relations_ent(line), relations_ent(up)},
       Constraint::Collinear{line, up}},
      {"a line and a circle", ConstraintKind::Coincident, {relations_ent(line), relations_ent(big)}, std::nullopt},
      {"fix a point", ConstraintKind::Fix, {relations_pt(p2), relations_ent(line)}, Constraint::Fixed{p2, 4, 6}},
      {"fix the origin", ConstraintKind::Fix, {relations_pt(0)}, std::nullopt},
      {"parallel ignores points",
       ConstraintKind::Parallel,
       {relations_pt(p1), relations_ent(line), relations_ent(up)},
       Constraint::Parallel{line, up}},
      {"parallel of one line", ConstraintKind::Parallel, {relations_ent(line)}, std::nullopt},
      {"parallel of three lines",
       ConstraintKind::Parallel,
       {relations_ent(line), relations_ent(up), relations_ent(line + 100)},
       std::nullopt},
      {"equal circles", ConstraintKind::Equal, {relations_ent(big), relations_ent(far)}, Constraint::Equal{big, far}},
      {"on line", ConstraintKind::OnLine, {relations_pt(p1), relations_ent(line)}, Constraint::OnLine{p1, line}},
      {"on line of a circle does not stand",
       ConstraintKind::OnLine,
       {relations_pt(p1), relations_ent(big)},
       std::nullopt},
      {"on curve of a line", ConstraintKind::OnCurve, {relations_pt(p1), relations_ent(line)}, std::nullopt},
      {"on curve of a circle",
       ConstraintKind::OnCurve,
       {relations_pt(p1), relations_ent(big)},
       Constraint::OnCircle{p1, big}},
      {"on curve of a spline",
       ConstraintKind::OnCurve,
       {relations_pt(p1), relations_ent(spline)},
       Constraint::OnSpline{p1, spline}},
      {"angle",
       ConstraintKind::Angle,
       {relations_ent(line), relations_ent(up)},
       Constraint::Angle{line, up, std::numbers::pi / 2}},
      {"angle reversed",
       ConstraintKind::Angle,
       {relations_ent(up), relations_ent(line)},
       Constraint::Angle{up, line, -std::numbers::pi / 2}},
      {"angle of a circle", ConstraintKind::Angle, {relations_ent(line), relations_ent(big)}, std::nullopt},
      {"arc length of a quarter arc",
       ConstraintKind::ArcLength,
       {relations_ent(arc)},
       Constraint::ArcLength{arc, std::numbers::pi}},
      {"arc length of a line", ConstraintKind::ArcLength, {relations_ent(line)}, std::nullopt},
      {"midpoint", ConstraintKind::Midpoint, {relations_pt(p1), relations_ent(line)}, Constraint::Midpoint{p1, line}},
      {"symmetric",
       ConstraintKind::Symmetric,
       {relations_pt(p1), relations_pt(p2), relations_ent(line)},
       Constraint::Symmetric{p1, p2, line}},
      {"to origin: a point", ConstraintKind::ToOrigin, {relations_pt(p1)}, Constraint::Coincident{p1, 0}},
      {"to origin: a circle's centre",
       ConstraintKind::ToOrigin,
       {relations_ent(far)},
       Constraint::Coincident{relations_center(s, far), 0}},
      {"to origin: the origin", ConstraintKind::ToOrigin, {relations_pt(0)}, std::nullopt},
      {"to origin: a line", ConstraintKind::ToOrigin, {relations_ent(line)}, std::nullopt},
      {"dimension of two points",
       ConstraintKind::Dimension,
       {relations_pt(0), relations_pt(p2)},
       Constraint::Distance{0, p2, std::sqrt(52.0)}},
      {"dimension of a line", ConstraintKind::Dimension, {relations_ent(line)}, Constraint::Length{line, 10}},
      {"dimension of a circle", ConstraintKind::Dimension, {relations_ent(far)}, Constraint::Diameter{far, 6}},
      {"dimension of an arc", ConstraintKind::Dimension, {relations_ent(arc)}, Constraint::Radius{arc, 2}},
      {"dimension of an ellipse", ConstraintKind::Dimension, {relations_ent(ellipse)}, Constraint::Radius{ellipse, 2}},
      {"dimension of a spline", ConstraintKind::Dimension, {relations_ent(spline)}, std::nullopt},
      {"nothing selected", ConstraintKind::Dimension, {}, std::nullopt},
  };
  for (const RelationsCandidateRow& row : rows) {
    const Editor e = editor_over(s, row.selected);
    const std::optional<Constraint> got = e.candidate(row.kind);
    // Compared before anything is read from either side. Once both agree, an empty result has
    // nothing further to check and the loop goes on.
    ASSERT_EQ(got.has_value(), row.want.has_value()) << row.what;
    if (!got) continue;
    // Kind, points and entities are compared one by one instead of the whole constraint, because a
    // measured value such as the square root of 52 is matched within a tolerance further down.
    ASSERT_EQ(got->tag(), row.want->tag()) << row.what;
    EXPECT_EQ(got->point_refs(), row.want->point_refs()) << row.what;
    EXPECT_EQ(got->entity_refs(), row.want->entity_refs()) << row.what;
    const std::optional<double> got_value = e.sketch.measured_value(*got);
    if (got->is_dimension()) {
      EXPECT_NEAR(got->value().value_or(0.0), row.want->value().value_or(0.0), 1e-12) << row.what;
      ASSERT_TRUE(got_value) << row.what;
    }
  }
}

TEST(EditorCandidate, DimensionsCarryWhatTheGeometryMeasures) {
  // Against the sketch's own measuring of dimensions: random points, lines, circles and arcs.
  std::mt19937_64 rng(106);
  std::uniform_real_distribution<double> at(-50.0, 50.0);
  // Starts at 0.5 so that no circle or arc shrinks to a point.
  std::uniform_real_distribution<double> size(0.5, 20.0);
  for (int trial = 0; trial < 200; ++trial) {
    Sketch s;
    const std::uint64_t a = s.add_point(at(rng), at(rng));
    const std::uint64_t b = s.add_point(at(rng), at(rng));
    const std::uint64_t l1 = s.add_line(at(rng), at(rng), at(rng), at(rng));
    const std::uint64_t l2 = s.add_line(at(rng), at(rng), at(rng), at(rng));
    const std::uint64_t circle = s.add_circle(at(rng), at(rng), size(rng));
    // Drawn into variables first because both arc ends are built from the same centre and radius.
    const double cx = at(rng), cy = at(rng), r = size(rng), t0 = at(rng), t1 = at(rng);
    // Both ends lie at distance r from the centre, as an arc requires. The angles are in radians
    // and may run over several turns, which sine and cosine wrap by themselves.
    const std::uint64_t arc =
        s.add_arc(cx, cy, cx + r * std::cos(t0), cy + r * std::sin(t0), cx + r * std::cos(t1), cy + r * std::sin(t1));
    struct RelationsMeasureRow {
      ConstraintKind kind;
      std::vector<Selection> selected;
      // The candidate's own angle is in radians, so a value of pi / 2 times 180 / pi is compared
      // with a measured 90.
      double scale;  // measured_value answers degrees for angles
    };
    const std::vector<RelationsMeasureRow> rows = {
        {ConstraintKind::Dimension, {relations_pt(a), relations_pt(b)}, 1.0},
        {ConstraintKind::Dimension, {relations_ent(l1)}, 1.0},
        {ConstraintKind::Dimension, {relations_ent(circle)}, 1.0},
        {ConstraintKind::Dimension, {relations_ent(arc)}, 1.0},
        {ConstraintKind::ArcLength, {relations_ent(arc)}, 1.0},
        {ConstraintKind::Angle, {relations_ent(l1), relations_ent(l2)}, 180.0 / std::numbers::pi},
    };
    for (const RelationsMeasureRow& row : rows) {
      const Editor e = editor_over(s, row.selected);
      const std::optional<Constraint> c = e.candidate(row.kind);
      ASSERT_TRUE(c) << trial;
      const double v = c->value().value_or(0.0);
      const std::optional<double> measured = e.sketch.measured_value(*c);
      ASSERT_TRUE(measured);
      // The tolerance is absolute up to 1 and relative beyond: a measured 100 allows a difference
      // of 1e-7.
      EXPECT_NEAR(v * row.scale, *measured, 1e-9 * std::max(1.0, std::abs(*measured))) << trial;
      if (row.kind == ConstraintKind::Angle) {
        // The range is open below and closed above, so two lines pointing in opposite directions
        // have one answer, pi, and not -pi as well.
        EXPECT_GT(v, -std::numbers::pi);
        EXPECT_LE(v, std::numbers::pi);
      }
    }
  }
}

TEST(EditorCandidate, HeldPointsAreNotMoved) {
  Sketch s;
  const std::uint64_t linked_circle = s.add_circle(5, 5, 2);
  const std::uint64_t linked_line = s.add_line(0, 10, 10, 10);
  // Linked geometry is held in place, so a relation that would pin or move one of its points is
  // not offered.
  s.linked = {linked_circle, linked_line};
  const Entity::Line& ends = relations_line(s, linked_line);
  EXPECT_FALSE(editor_over(s, {relations_pt(ends.start)}).candidate(ConstraintKind::Fix));
  EXPECT_FALSE(editor_over(s, {relations_pt(ends.start)}).candidate(ConstraintKind::ToOrigin));
  EXPECT_FALSE(editor_over(s, {relations_ent(linked_circle)}).candidate(ConstraintKind::ToOrigin));
  // The same pair of origin and circle gives a Coincident in the selection table; here the circle
  // being linked is what rules it out.
  EXPECT_FALSE(editor_over(s, {relations_pt(0), relations_ent(linked_circle)}).candidate(ConstraintKind::Coincident));
}

TEST(EditorRelationNeeds, Sentences) {
  // The first argument is the number of selected items. With none, the answer is the same general
  // sentence whatever the kind; otherwise it says what the kind needs.
  EXPECT_EQ(Editor::relation_needs(0, ConstraintKind::Parallel), "Select geometry first.");
  EXPECT_EQ(Editor::relation_needs(1, ConstraintKind::Parallel), "Parallel needs two lines.");
  EXPECT_EQ(Editor::relation_needs(3, ConstraintKind::EqualCurvature),
            "Curvature needs a spline and a curve it meets.");
  // The sentence calls this kind On circle although it also takes arcs and splines, so the text
  // cannot be derived from the enumerator's name.
  EXPECT_EQ(Editor::relation_needs(1, ConstraintKind::OnCurve),
            "On circle needs a point and a circle, an arc or a spline.");
  EXPECT_EQ(Editor::relation_needs(2, ConstraintKind::ToOrigin), "To origin needs one point, or one circle or arc.");
  EXPECT_EQ(Editor::relation_needs(2, ConstraintKind::Fix),
            "Fix needs points, lines, arcs or splines (a circle's size takes a dimension).");
  EXPECT_EQ(host::kind_name(ConstraintKind::Dimension), "Dimension");
  // Symbols: one per kind, shared by the on-curve pair and by the three dimension-like kinds.
  const auto symbol_of = [](ConstraintKind k) { return static_cast<int>(host::symbol(k)); };
  // The symbols are compared as plain numbers, so reordering or inserting one shows up here even
  // though the code would still compile.
  EXPECT_EQ(symbol_of(ConstraintKind::Horizontal), 1);
  EXPECT_EQ(symbol_of(ConstraintKind::Coincident), 0);
  EXPECT_EQ(symbol_of(ConstraintKind::OnLine), symbol_of(ConstraintKind::OnCurve));
  EXPECT_EQ(symbol_of(ConstraintKind::Angle), 18);
  EXPECT_EQ(symbol_of(ConstraintKind::ArcLength), 18);
  EXPECT_EQ(symbol_of(ConstraintKind::Dimension), 18);
  EXPECT_EQ(symbol_of(ConstraintKind::Midpoint), 13);
  EXPECT_EQ(symbol_of(ConstraintKind::ToOrigin), 19);
  EXPECT_EQ(host::kind_name(ConstraintKind::ArcLength), "Arc length");
}

TEST(EditorRelationConstraints, FixAndSymmetric) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const std::uint64_t circle = s.add_circle(20, 0, 3);
  // The two lines mirror each other about x = 0, where the axis lies, so the symmetric relations
  // asked for below are already met by the drawing.
  const std::uint64_t a = s.add_line(-5, 1, -5, 9);
  const std::uint64_t b = s.add_line(5, 1, 5, 9);
  const std::uint64_t axis = s.add_line(0, 0, 0, 10);
  // A copy, since the ids in it are used with several sketches derived from s.
  const Entity::Line ends = relations_line(s, line);

  EXPECT_FALSE(editor_over(s, {relations_ent(circle)}).relation_constraints(ConstraintKind::Fix));
  EXPECT_FALSE(editor_over(s, {}).relation_constraints(ConstraintKind::Fix));

  // A point and the line ending there: each end fixed once, in id order.
  const auto both =
      editor_over(s, {relations_pt(ends.end), relations_ent(line)}).relation_constraints(ConstraintKind::Fix);
  ASSERT_TRUE(both);
  // Checked before indexing. The line's end is selected twice, once as a point and once through
  // the line, so counting it twice would give 3.
  ASSERT_EQ(both->size(), 2u);
  // The start comes first although the end was picked first, and the coordinates are the ones the
  // points have now.
  EXPECT_EQ((*both)[0], (Constraint{Constraint::Fixed{ends.start, 0, 0}}));
  EXPECT_EQ((*both)[1], (Constraint{Constraint::Fixed{ends.end, 10, 0}}));

  Sketch fixed = s;
  must(fixed.add_constraint(Constraint::Fixed{ends.start, 0, 0}));
  must(fixed.add_constraint(Constraint::Fixed{ends.end, 10, 0}));
  // With both ends fixed beforehand there is nothing to add. That is a success with an empty list,
  // not an error, and callers have to tell the two apart.
  const auto none_left = editor_over(fixed, {relations_ent(line)}).relation_constraints(ConstraintKind::Fix);
  ASSERT_TRUE(none_left);
  EXPECT_TRUE(none_left->empty());

  // Three ordinary lines: the third is the centerline.
  const auto symmetric = editor_over(s, {relations_ent(a), relations_ent(b), relations_ent(axis)})
                             .relation_constraints(ConstraintKind::Symmetric);
  ASSERT_TRUE(symmetric);
  // The sketch's own symmetric_entities supplies the expected list, so this checks which line was
  // taken for the axis and not how symmetry is built.
  EXPECT_EQ(*symmetric, s.symmetric_entities(a, b, axis).value());
  // A construction line among them is the centerline wherever it was picked.
  Sketch marked = s;
  marked.construction.insert(axis);
  const auto first = editor_over(marked, {relations_ent(axis), relations_ent(a), relations_ent(b)})
                         .relation_constraints(ConstraintKind::Symmetric);
  ASSERT_TRUE(first);
  // The expected list comes from the unmarked sketch with the lines in the order a, b, axis. It
  // matches because the ids are the same and the mark outweighs the order of selection.
  EXPECT_EQ(*first, s.symmetric_entities(a, b, axis).value());
  // Two lines leave no third one to serve as the centerline.
  EXPECT_FALSE(editor_over(s, {relations_ent(a), relations_ent(b)}).relation_constraints(ConstraintKind::Symmetric));
}

TEST(EditorRelationAvailability, States) {
  Sketch s;
  const std::uint64_t free_line = s.add_line(0, 0, 10, 1);
  const std::uint64_t flat = s.add_line(0, 5, 10, 5);
  must(s.add_constraint(Constraint::Horizontal{flat}));
  const std::uint64_t pinned = s.add_line(0, 20, 10, 20);
  const Entity::Line pins = relations_line(s, pinned);
  // With both ends at height 20 and 10 apart, the line cannot become upright, which gives the
  // conflicting row its answer.
  must(s.add_constraint(Constraint::Fixed{pins.start, 0, 20}));
  must(s.add_constraint(Constraint::Fixed{pins.end, 10, 20}));
  const std::uint64_t loose = s.add_point(30, 30);
  const std::uint64_t held = s.add_point(40, 40);
  // The point is tied to a fixed end, so it has no freedom of its own before the Fix row asks
  // about it.
  must(s.add_constraint(Constraint::Coincident{held, pins.start}));
  const std::uint64_t round = s.add_circle(50, 50, 4);

  struct RelationsStateRow {
    const char* what;
    ConstraintKind kind;
    std::vector<Selection> selected;
    Availability want;
  };
  // Fix differs from the other relations here: it answers Adds even where the ends are already
  // fixed or held by others, while a second Horizontal answers Holds. A circle and an id with no
  // entity behind it are both Unavailable.
  const std::vector<RelationsStateRow> rows = {
      {"adds", ConstraintKind::Horizontal, {relations_ent(free_line)}, Availability::Adds},
      {"already horizontal", ConstraintKind::Horizontal, {relations_ent(flat)}, Availability::Holds},
      {"fixed ends cannot turn", ConstraintKind::Vertical, {relations_ent(pinned)}, Availability::Conflicts},
      {"nothing selected", ConstraintKind::Parallel, {}, Availability::Unavailable},
      {"one line for parallel", ConstraintKind::Parallel, {relations_ent(free_line)}, Availability::Unavailable},
      {"fix a free point", ConstraintKind::Fix, {relations_pt(loose)}, Availability::Adds},
      {"fix an already fixed line", ConstraintKind::Fix, {relations_ent(pinned)}, Availability::Adds},
      {"fix a point held by others", ConstraintKind::Fix, {relations_pt(held)}, Availability::Adds},
      {"fix a circle", ConstraintKind::Fix, {relations_ent(round)}, Availability::Unavailable},
      {"fix a missing curve", ConstraintKind::Fix, {relations_ent(free_line + 1000)}, Availability::Unavailable},
  };
  for (const RelationsStateRow& row : rows) {
    const Editor e = editor_over(s, row.selected);
    const Editor before = e;
    EXPECT_EQ(e.relation_availability(row.kind), row.want) << row.what;
    // The question must leave no trace, so the whole editor is compared, status and refusal
    // included.
    EXPECT_TRUE(e == before) << row.what;
  }
}

TEST(EditorOverDefinition, Verdicts) {
  RelationsRectangle r = relations_rectangle();
  // Wraps a constraint as an edit. It is captured by value because the edit is kept and run after
  // this call has returned, and a failed add is passed on as the edit's own error.
  const auto adding = [](Constraint c) {
    return Editor::SketchEdit([c](Sketch& s) -> std::expected<void, std::string> {
      if (auto added = s.add_constraint(c); !added) return std::unexpected(added.error());
      return {};
    });
  };
  const Sketch before = r.sketch;
  using V = OverDefinition;
  // The right side is upright already through the perpendicular and the bottom line's horizontal,
  // so a Vertical takes away no freedom. The flag decides whether that is reported: with true it
  // is over-defined, with false it passes as fine.
  EXPECT_EQ(Editor::over_definition(adding(Constraint::Vertical{r.lines[1]}), true, r.sketch), V{V::OverDefined{}});
  EXPECT_EQ(Editor::over_definition(adding(Constraint::Vertical{r.lines[1]}), false, r.sketch), V{V::Fine{}});
  // The circle's centre is still free.
  const std::uint64_t centre = relations_center(r.sketch, r.sketch.constraints.get(r.circle_radius)->entity_refs()[0]);
  // This fix takes the two degrees of freedom the centre has left, so it is not redundant even
  // though the centre is already at 28, 30.
  EXPECT_EQ(Editor::over_definition(adding(Constraint::Fixed{centre, 28, 30}), true, r.sketch), V{V::Fine{}});
  // An edit that fails says nothing.
  EXPECT_EQ(Editor::over_definition(adding(Constraint::Length{999, 5}), true, r.sketch), V{V::Fine{}});
  // The bottom line is already set to 100, so 50 contradicts it. Unlike the redundant case, this
  // verdict carries a message.
  const OverDefinition conflict = Editor::over_definition(adding(Constraint::Length{r.lines[0], 50}), true, r.sketch);
  const auto* c = std::get_if<V::Conflict>(&conflict.kind);
  ASSERT_NE(c, nullptr);
  EXPECT_FALSE(c->message.empty());
  // The edits were tried out, yet the sketch handed in must come back unchanged after the
  // conflicting one too.
  EXPECT_EQ(r.sketch, before);
}

TEST(EditorApplyConstraint, AppliesAsOneUndoStep) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 1);
  Editor e = editor_over(s, {relations_ent(line)});
  const Sketch start = e.sketch;
  const auto id = e.apply_constraint(Constraint::Horizontal{line});
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(e.status, "Constraint applied.");
  EXPECT_EQ(e.undo_stack.size(), 1u);
  EXPECT_EQ(e.undo_stack.back(), start);
  const auto ends = e.sketch.line(line);
  EXPECT_NEAR(ends->first.y, ends->second.y, 1e-7);
  // The selection stays for the next relation.
  EXPECT_EQ(e.selection.size(), 1u);

  // An equal constraint: its id, no new step.
  const std::uint64_t revision = e.revision;
  // Repeating the relation is a success and not a refusal: the caller gets the id of the one
  // already there, and the status says why nothing happened.
  const auto again = e.apply_constraint(Constraint::Horizontal{line});
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(e.status, "This constraint is already applied.");
  EXPECT_EQ(e.revision, revision);
  EXPECT_EQ(e.undo_stack.size(), 1u);

  // A single undo reaches the start, which also shows that the repeated call left no step behind.
  e.undo();
  EXPECT_EQ(e.sketch, start);
}

TEST(EditorApplyConstraint, AddFailureIsReturnedUnchanged) {
  Sketch s;
  s.add_line(0, 0, 10, 1);
  Editor e = editor_over(s);
  // A known text, so that a write to the status would be noticed.
  e.status = "before";
  const Editor before = e;
  const Constraint missing = Constraint::Length{999, 5};
  const auto refused = e.apply_constraint(missing);
  ASSERT_FALSE(refused);
  Sketch copy = s;
  // Asked of a copy, so the expected text is the model's own. It comes back bare, without the
  // Cannot apply wording that other refusals carry.
  EXPECT_EQ(refused.error(), copy.add_constraint(missing).error());
  // Nothing at all changes, status included. That differs from apply_relations, which shows a
  // failed add in the status and as a refusal.
  EXPECT_TRUE(e == before);
}

TEST(EditorApplyConstraint, RedundantRelationNamesWhatAlreadySetsIt) {
  const RelationsRectangle r = relations_rectangle();
  Editor e = editor_over(r.sketch);
  // Pins the circle's centre, the last freedom in the sketch, so the relation tried next meets a
  // fully defined one. The value() call throws if this preparation is itself refused.
  e
      .apply_constraint(Constraint::Fixed{
          relations_center(r.sketch, r.sketch.constraints.get(r.circle_radius)->entity_refs()[0]), 28, 30})
      .value();
  // Clears what the preparation left behind, so that the comparisons at the end see the refused
  // relation alone.
  e.undo_stack.clear();
  e.refusal.reset();
  const Editor before = e;
  const auto refused = e.apply_constraint(Constraint::Vertical{r.lines[1]});
  ASSERT_FALSE(refused);
  const std::string head = "Cannot apply: over-defines the sketch; already set by ";
  const std::string tail = ". Existing geometry preserved.";
  ASSERT_EQ(refused.error().substr(0, head.size()), head) << refused.error();
  // Guards the subtraction below: with a shorter text the unsigned difference would wrap round to
  // a huge position.
  ASSERT_GE(refused.error().size(), tail.size());
  EXPECT_EQ(refused.error().substr(refused.error().size() - tail.size()), tail);
  EXPECT_EQ(e.status, refused.error());
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(e.refusal->kind, RefusalKind::OverDefined);
  EXPECT_EQ(e.refusal->message, e.status);
  // The perpendicular and the bottom line's horizontal each set what the new one would; the circle
  // has nothing to do with it.
  const std::vector<std::uint64_t>& culprits = e.refusal->ids;
  EXPECT_NE(std::ranges::find(culprits, r.perpendicular), culprits.end());
  EXPECT_NE(std::ranges::find(culprits, r.bottom_horizontal), culprits.end());
  // The circle shares no geometry with the rectangle, so naming its radius would send the user to
  // a relation that changes nothing.
  EXPECT_EQ(std::ranges::find(culprits, r.circle_radius), culprits.end());
  // Each culprit really is one whose removal lets the relation in with a degree of freedom taken.
  for (const std::uint64_t id : culprits) {
    // Starts from a fresh copy for each culprit, so one removal does not help the next.
    Sketch without = before.sketch;
    (void)without.remove_constraint(id);
    // The freedom is counted after the removal and before the relation goes in. Without the
    // perpendicular the right side can lean, which is 1 degree; the Vertical takes it and 0 are
    // left.
    const std::size_t dof = solver::solve(without, 100, 1e-7).degrees_of_freedom;
    must(without.add_constraint(Constraint::Vertical{r.lines[1]}));
    const solver::SolveReport added = solver::solve(without, 100, 1e-7);
    EXPECT_TRUE(added.solved()) << id;
    // Solving alone would not be enough, since a redundant relation solves as well. The count has
    // to drop for the culprit to be a real one.
    EXPECT_LT(added.degrees_of_freedom, dof) << id;
  }
  // The status quotes the sentence that the sketch gives for the relation, with a small first
  // letter because it stands in the middle of a sentence.
  const std::string named = e.sketch.relation_in(culprits.front(), 1.0)->sentence;
  EXPECT_NE(e.status.find(lowercase_first(named)), std::string::npos) << e.status;
  // Sketch, report and history as they were.
  EXPECT_EQ(e.sketch, before.sketch);
  // The report has to match too: it must describe the sketch that was kept and not the trial with
  // the extra relation.
  EXPECT_EQ(e.report, before.report);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
  EXPECT_EQ(e.revision, before.revision);
}

TEST(EditorApplyConstraint, ContradictionNamesTheConflict) {
  const RelationsRectangle r = relations_rectangle();
  Editor e = editor_over(r.sketch);
  const Editor before = e;
  // A different length for the same line cannot hold beside the 100, so this is a conflict and not
  // an over-definition, and the message starts differently.
  const auto refused = e.apply_constraint(Constraint::Length{r.lines[0], 50.0});
  ASSERT_FALSE(refused);
  const std::string head = "Cannot apply: conflicts with ";
  const std::string tail = ". Existing geometry preserved.";
  ASSERT_EQ(refused.error().substr(0, head.size()), head) << refused.error();
  EXPECT_EQ(refused.error().substr(refused.error().size() - tail.size()), tail);
  ASSERT_TRUE(e.refusal);
  EXPECT_EQ(e.refusal->kind, RefusalKind::Conflict);
  // The old length is named; the new one, which never entered the sketch, is not.
  EXPECT_NE(std::ranges::find(e.refusal->ids, r.bottom_length), e.refusal->ids.end());
  // Ids are checked against the sketch from before the attempt, so one that was handed out during
  // the trial would fail here.
  for (const std::uint64_t id : e.refusal->ids) EXPECT_TRUE(before.sketch.constraints.contains(id)) << id;
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.report, before.report);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
}

TEST(EditorApplyConstraint, EqualCurvatureReplacesTangent) {
  Sketch s;
  // The first two control points lie level, so the curve leaves its start horizontally and the
  // line coming from the left along y = 0 is tangent to it from the outset.
  const std::uint64_t spline = must(s.add_spline(3, {0, 0, 0, 0, 1, 1, 1, 1}, {{0, 0}, {3, 0}, {6, 1}, {9, 3}}));
  const std::uint64_t joint = s.entities.get(spline)->as<Entity::Spline>()->points.front();
  const std::uint64_t start = s.add_point(-10, 0);
  // The line ends on the spline's own first point instead of a copy of it, which is how the two
  // curves come to meet.
  const std::uint64_t line = must(s.add_line_between(start, joint));
  const std::uint64_t tangent = must(s.add_constraint(Constraint::Tangent{spline, line}));
  Editor e = editor_over(s);
  ASSERT_TRUE(e.report.solved());
  // The pair is given in the opposite order to the tangent, and the tangent still has to be
  // recognised as the one between these two curves.
  const auto id = e.apply_constraint(Constraint::EqualCurvature{line, spline});
  ASSERT_TRUE(id) << id.error();
  EXPECT_FALSE(e.sketch.constraints.contains(tangent));
  EXPECT_TRUE(e.sketch.constraints.contains(*id));
  e.undo();
  // Removing the tangent and adding the curvature count as one step, so one undo brings the
  // tangent back.
  EXPECT_TRUE(e.sketch.constraints.contains(tangent));
}

TEST(EditorReplaceable, NamesTheOneConstraintInTheWay) {
  Sketch s;
  const std::uint64_t line = s.add_line(0, 0, 10, 0);
  const std::uint64_t other = s.add_line(0, 5, 10, 5);
  const Entity::Line ends = relations_line(s, line);
  const std::uint64_t len = must(s.add_constraint(Constraint::Length{line, 10}));
  const std::uint64_t len2 = must(s.add_constraint(Constraint::Length{other, 10}));
  const std::uint64_t fix_a = must(s.add_constraint(Constraint::Fixed{ends.start, 0, 0}));
  const std::uint64_t fix_b = must(s.add_constraint(Constraint::Fixed{ends.end, 10, 0}));
  // The geometry meets these five constraints as drawn, so they can stand together. They supply
  // two lengths, two fixes and one plain relation to choose from.
  const std::uint64_t flat = must(s.add_constraint(Constraint::Horizontal{line}));
  Editor e = editor_over(s);
  // No value is being edited yet, so there is nothing to replace.
  EXPECT_FALSE(e.replaceable());
  // Opens a value edit that has failed in the given way, blaming the given constraints, and
  // returns what could be replaced. A new edit overwrites the previous one, so the cases do not
  // affect each other.
  const auto open = [&](host::DimensionFailure::Kind failure, std::vector<std::uint64_t> items,
                        std::optional<std::uint64_t> existing = std::nullopt) {
    ValueEdit v;
    v.constraint = Constraint::Distance{ends.start, ends.end, 20};
    v.failure = host::DimensionFailure{std::move(failure)};
    v.failure_items = std::move(items);
    v.existing = existing;
    e.value_edit = v;
    return e.replaceable();
  };
  using F = host::DimensionFailure;
  // The Horizontal is passed over because it is a relation; the length is the one dimension left.
  EXPECT_EQ(open(F::AlreadySet{}, {flat, len}), len);
  // Two dimensions are in the way and nothing tells which one to give up, so there is no answer.
  EXPECT_EQ(open(F::Conflict{"no"}, {len, len2}), std::nullopt);
  // The constraint being edited does not count as being in its own way. With the second length set
  // aside, the first is a single choice again.
  EXPECT_EQ(open(F::Conflict{"no"}, {len, len2}, len2), len);
  // A rejected value is bad in itself, so removing another constraint would not help, even with
  // one dimension listed.
  EXPECT_EQ(open(F::Rejected{"bad"}, {len}), std::nullopt);
  // A fix can be replaced as well when it is the single one listed; with two of them, the next
  // case, the choice is open again.
  EXPECT_EQ(open(F::AlreadySet{}, {flat, fix_b}), fix_b);
  EXPECT_EQ(open(F::AlreadySet{}, {fix_a, fix_b}), std::nullopt);
  // The edit stays open but has no failure any more, which is enough to leave nothing to replace.
  e.value_edit->failure.reset();
  EXPECT_FALSE(e.replaceable());
}

TEST(EditorReplaceConflicting, LeavesEverythingWhenNothingCanBeReplaced) {
  const RelationsRectangle r = relations_rectangle();
  Editor e = editor_over(r.sketch);
  const Editor idle = e;
  e.replace_conflicting();
  // With no value edit open the call does nothing, so the whole editor is compared here.
  EXPECT_TRUE(e == idle);
  // A dimension stands in the way, but the typed value does not go in: the removed one comes back.
  ValueEdit v;
  v.constraint = Constraint::Length{r.lines[0], 80};
  v.existing = std::nullopt;
  v.failure = host::DimensionFailure{host::DimensionFailure::AlreadySet{}};
  // The existing length of 100 is the one constraint named, so it qualifies for replacement and
  // the call gets past its first check.
  v.failure_items = {r.bottom_length};
  e.value_edit = v;
  // Taken after the value edit is put in place, so the comparison covers what the call does and
  // not this setup.
  const Editor before = e;
  e.replace_conflicting();
  // Sketch, report and history are compared one by one, so the call remains free to change other
  // parts of the editor, such as its status.
  EXPECT_EQ(e.sketch, before.sketch);
  EXPECT_EQ(e.report, before.report);
  EXPECT_EQ(e.undo_stack, before.undo_stack);
}

}  // namespace
}  // namespace ombric_sketch::editor
