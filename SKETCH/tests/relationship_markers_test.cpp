// Relation badges: which relations get them by badge mode and focus, their anchors and stacking, the
// badge under a point, and the relation or dimension the pointer highlights.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::editor {
namespace {

using annotations::RelationshipMarker;
using model::Constraint;
using model::Entity;
using model::Sketch;
using model::Vec2;

// Keeps the order and the repeats, so a relation with two badges appears twice.
std::vector<std::uint64_t> marker_ids(const std::vector<RelationshipMarker>& markers) {
  std::vector<std::uint64_t> out;
  for (const auto& m : markers) out.push_back(m.constraint);
  return out;
}

TEST(RelationshipMarkers, BadgesAtOneSpotStackDownwards) {
  Editor e = Editor::new_();
  // With the panels off, badges carry letter codes such as "FIX"; with them on, the same badge
  // shows a glyph. The setting is changed below to compare the two.
  e.panels = false;
  Sketch& s = e.sketch;
  const std::uint64_t p = s.add_point(10, 10), q = s.add_point(10, 10);
  const std::uint64_t line = s.add_line(30, 0, 50, 0);
  // Both of its points lie at (10,10), so its two anchors fall on one spot and give one badge.
  // OnLine below has anchors far apart, the line's midpoint and the point, and gets two.
  const std::uint64_t coincident = testing::put(s, Constraint::Coincident{p, q});
  const std::uint64_t fixed = testing::put(s, Constraint::Fixed{p, 10, 10});
  const std::uint64_t on = testing::put(s, Constraint::OnLine{p, line});
  (void)testing::put(s, Constraint::Length{line, 20});
  const auto markers = e.relationship_markers();
  const Vec2 at = e.to_screen({10, 10});
  ASSERT_EQ(markers.size(), 4u) << "the coincident points share one badge; dimensions have none";
  EXPECT_EQ(marker_ids(markers), (std::vector<std::uint64_t>{coincident, fixed, on, on}));
  // Badges at one spot start 12 px below the anchor and move down 22 px each: 12, 34, 56. Index 2
  // is left out because that badge sits at the line's midpoint, not at the point.
  const std::vector<std::pair<std::size_t, double>> stack = {{0, 12}, {1, 34}, {3, 56}};
  for (const auto& [k, dy] : stack) {
    EXPECT_EQ(markers[k].x, at.x + 12);
    EXPECT_EQ(markers[k].y, at.y + dy);
  }
  EXPECT_EQ(markers[1].text, "FIX");
  // Both widths checked here fit 10 px plus 6 px per character: 28 for three characters and 16 for
  // one.
  EXPECT_EQ(markers[1].width, 28.0);
  EXPECT_EQ(markers[1].height, 18.0);
  EXPECT_EQ(static_cast<int>(markers[1].symbol), 3);
  EXPECT_EQ(markers[2].x, e.to_screen({40, 0}).x + 12) << "the line's midpoint first";
  e.panels = true;
  EXPECT_EQ(e.relationship_markers()[1].text, "\u2693");
  EXPECT_EQ(e.relationship_markers()[1].width, 16.0) << "one character";
}

TEST(RelationshipMarkers, NearPointsShareABadgeUntilZoomedIn) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  // The limit for sharing a spot is 4 px.
  const std::uint64_t p = s.add_point(0, 0), q = s.add_point(0.9, 0);  // 3.6 px apart at scale 4
  (void)testing::put(s, Constraint::Coincident{p, q});
  EXPECT_EQ(e.relationship_markers().size(), 1u);
  // Nearness is measured on the screen, so the same two points separate when the scale grows and
  // nothing in the sketch changes.
  e.scale = 5.0;  // 4.5 px
  EXPECT_EQ(e.relationship_markers().size(), 2u);
}

TEST(RelationshipMarkers, AnchorsOfCurves) {
  Editor e = Editor::new_();
  e.panels = false;
  Sketch& s = e.sketch;
  const std::uint64_t line = s.add_line(0, 0, 20, 0);
  const std::uint64_t arc = s.add_arc(50, 10, 60, 10, 50, 20);
  // Degree 1 with two control points needs 2 + 1 + 1 = 4 knots. The result is a straight piece,
  // but still a spline as far as anchors are concerned.
  const std::uint64_t spline = *s.add_spline(1, {0, 0, 1, 1}, {{0, 40}, {10, 40}});
  (void)testing::put(s, Constraint::Horizontal{line});
  (void)testing::put(s, Constraint::Tangent{line, arc});
  (void)testing::put(s, Constraint::EqualCurvature{spline, arc});
  const auto m = e.relationship_markers();
  // Horizontal gives one badge, Tangent gives two, and EqualCurvature gives one, for its arc.
  ASSERT_EQ(m.size(), 4u) << "a spline gives no anchor";
  EXPECT_EQ((Vec2{m[0].x, m[0].y}), (e.to_screen(Vec2{10, 0}) + Vec2{12, 12}));
  EXPECT_EQ(m[0].text, "H");
  EXPECT_EQ((Vec2{m[1].x, m[1].y}), (e.to_screen(Vec2{10, 0}) + Vec2{12, 34})) << "stacked under the horizontal badge";
  EXPECT_EQ((Vec2{m[2].x, m[2].y}), (e.to_screen(Vec2{50, 10}) + Vec2{12, 12})) << "the arc's centre";
  EXPECT_EQ(m[2].text, "TAN");
  EXPECT_EQ((Vec2{m[3].x, m[3].y}), (e.to_screen(Vec2{50, 10}) + Vec2{12, 34}));
  EXPECT_EQ(m[3].text, "G2");
}

TEST(RelationshipMarkers, BadgeModesAndFocus) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t a = s.add_line(0, 0, 20, 0), b = s.add_line(0, 10, 20, 10);
  // Line b's start point is not the one used by line a, so a relation on it concerns b alone.
  const std::uint64_t start_b = s.entities[b].as<Entity::Line>()->start;
  const std::uint64_t h = testing::put(s, Constraint::Horizontal{a});
  const std::uint64_t par = testing::put(s, Constraint::Parallel{a, b});
  const std::uint64_t fix = testing::put(s, Constraint::Fixed{start_b, 0, 10});
  // Asks the editor again on each call, so the rows follow the badge mode, selection and focus set
  // just before.
  const auto rows = [&] {
    std::vector<std::uint64_t> ids;
    for (const auto& r : e.badge_relations()) ids.push_back(r.id);
    return ids;
  };
  EXPECT_EQ(rows(), (std::vector<std::uint64_t>{h, par, fix}));
  e.badges = BadgeMode::Selection;
  EXPECT_TRUE(rows().empty());
  e.selection = {Selection::point(start_b)};
  EXPECT_EQ(rows(), (std::vector<std::uint64_t>{par, fix})) << "the point belongs to line b";
  e.selection = {Selection::entity(a)};
  // The relation on b's start point drops out, since it does not touch line a. The parallel stays
  // because it names both lines.
  EXPECT_EQ(rows(), (std::vector<std::uint64_t>{h, par}));
  e.badges = BadgeMode::Off;
  EXPECT_TRUE(rows().empty());
  // The focus counts even with badges off, and it adds just that one relation.
  e.focus = fix;
  EXPECT_EQ(rows(), (std::vector<std::uint64_t>{fix})) << "the focused relation keeps its badge";
  EXPECT_EQ(e.badge_relations()[0].sentence, "") << "badges build no sentences";
}

TEST(RelationshipMarkers, TheBadgeUnderAPointIsTheLastMade) {
  Editor e = Editor::new_();
  e.panels = false;
  Sketch& s = e.sketch;
  const std::uint64_t p = s.add_point(0, 0), q = s.add_point(0, 0);
  const std::uint64_t first = testing::put(s, Constraint::Coincident{p, q});
  const std::uint64_t second = testing::put(s, Constraint::Fixed{p, 0, 0});
  const Vec2 o = e.to_screen({0, 0});
  // The two stack 22 px apart with 18 px of height: [12, 30) and [34, 52).
  EXPECT_EQ(e.marker_at(o.x + 12, o.y + 12), first) << "left and top edges inside";
  EXPECT_EQ(e.marker_at(o.x + 12, o.y + 30), std::nullopt) << "bottom edge outside";
  // At 28 px from the anchor this is still inside "FIX", which spans 12 to 40. The same x is the
  // excluded right edge of "C", which spans 12 to 28, as the next check shows.
  EXPECT_EQ(e.marker_at(o.x + 12 + 16, o.y + 40), second);
  EXPECT_EQ(e.marker_at(o.x + 12 + 16, o.y + 20), std::nullopt) << "right edge of C outside (16 px)";
  // A relation badged at another anchor that overlaps: the later one wins.
  const std::uint64_t r = s.add_point(0, -5.5);  // 22 px lower: its badge lies over the fixed one
  // At scale 4, 5.5 units are 22 px, too far from the first anchor to share its stack. The new
  // badge therefore starts 12 px below its own anchor, at 34 px from o, exactly where the second
  // one already lies.
  const std::uint64_t third = testing::put(s, Constraint::Fixed{r, 0, -5.5});
  EXPECT_EQ(e.marker_at(o.x + 14, o.y + 40), third);
}

TEST(RelationshipMarkers, HighlightedConstraint) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  const std::uint64_t near_line = s.add_line(0, 10, 20, 10), far_line = s.add_line(0, -40, 20, -40);
  const std::uint64_t near_len = testing::put(s, Constraint::Length{near_line, 20});
  const std::uint64_t far_len = testing::put(s, Constraint::Length{far_line, 20});
  const std::uint64_t h = testing::put(s, Constraint::Horizontal{near_line});
  Vec2 near_at, far_at;
  // The conditional in parentheses yields a reference, so each label's position goes straight into
  // one of the two variables. Horizontal is no dimension and has no label, which leaves just these
  // two.
  for (const auto& l : e.dimension_labels()) (l.constraint == near_len ? near_at : far_at) = {l.x, l.y};
  // Labels 10 and 20 px from the pointer: the nearer.
  e.pointer = near_at + Vec2{0, 10};
  far_at = near_at + Vec2{0, 30};
  // Label positions are stored in model coordinates, whereas the pointer and the labels read above
  // are in screen pixels, hence the conversion.
  s.dimension_positions.insert(far_len, e.to_model(far_at));
  EXPECT_EQ(e.highlighted_constraint(), near_len);
  // The other label is farther still, about 39 px away, so neither can be picked.
  e.pointer = near_at + Vec2{25, 0};
  EXPECT_EQ(e.highlighted_constraint(), std::nullopt) << "25 px is too far";
  e.focus = h;
  EXPECT_EQ(e.highlighted_constraint(), h) << "else the focus";
  // Over the horizontal badge.
  const auto markers = e.relationship_markers();
  // With the focus cleared, only the badge can give the answer below.
  e.focus.reset();
  e.pointer = {markers[0].x + 1, markers[0].y + 1};
  EXPECT_EQ(e.highlighted_constraint(), h);
  // Away from the canvas only the focus counts, and only while the sketch holds it.
  e.pointer_away = true;
  EXPECT_EQ(e.highlighted_constraint(), std::nullopt);
  e.focus = 9999;
  EXPECT_EQ(e.highlighted_constraint(), std::nullopt);
  e.focus = near_len;
  EXPECT_EQ(e.highlighted_constraint(), near_len);
}

// Badges of random points crowded together: each stacks under the first spot made within 4 px, as a
// scan of every earlier spot finds it.
TEST(RelationshipMarkers, StackingMatchesAScanOfEverySpot) {
  // At scale 2 the 400 points fall into a square of 24 px. Spots lie at least 4 px apart, so there
  // is room for far fewer than 400 and many badges must stack.
  std::mt19937_64 rng(107);
  std::uniform_real_distribution<double> coord(-6.0, 6.0);
  Editor e = Editor::new_();
  e.scale = 2.0;
  for (int k = 0; k < 400; ++k) {
    const double x = coord(rng), y = coord(rng);
    (void)testing::put(e.sketch, Constraint::Fixed{e.sketch.add_point(x, y), x, y});
  }
  std::vector<std::pair<Vec2, int>> spots;
  const auto markers = e.relationship_markers();
  ASSERT_EQ(markers.size(), 400u);
  // The order matters: which spots exist, and how full they are, depends on the badges made
  // before.
  for (const auto& m : markers) {
    const Vec2 a = e.to_screen(*e.sketch.point(std::get<Constraint::Fixed>(e.sketch.constraints[m.constraint].kind).point));
    double offset = 12;
    // Takes the first spot made within reach, not the nearest. The two can differ when an anchor
    // lies within 4 px of several spots.
    const auto spot = std::ranges::find_if(spots, [&](const auto& s) { return s.first.distance(a) < 4.0; });
    if (spot != spots.end()) {
      // The count holds the badges already at the spot and rises after use, so the second badge
      // gets 12 + 22 * 1 = 34. The spot keeps the anchor of its first badge.
      offset = 12 + 22.0 * spot->second++;
    } else {
      spots.emplace_back(a, 1);
    }
    // The offset is added to the badge's own anchor, not to the spot's, so stacked badges keep
    // small differences in position.
    EXPECT_EQ(m.y, a.y + offset);
  }
  // Guards against a run in which nothing stacked and the comparison showed nothing.
  EXPECT_LT(spots.size(), 400u) << "some badges stacked";
}

TEST(RelationshipMarkers, ConstraintEntities) {
  Editor e = Editor::new_();
  Sketch& s = e.sketch;
  // The lines touch at (20,0), but each has its own end point there. Fixing the end of a therefore
  // reports a and not b.
  const std::uint64_t a = s.add_line(0, 0, 20, 0), b = s.add_line(20, 0, 20, 10);
  const std::uint64_t end = s.entities[a].as<Entity::Line>()->end;
  const std::uint64_t fix = testing::put(s, Constraint::Fixed{end, 20, 0});
  EXPECT_EQ(e.constraint_entities(fix), (std::vector<std::uint64_t>{a})) << "curves on its point";
  const std::uint64_t par = testing::put(s, Constraint::Perpendicular{b, a});
  // The constraint names b first, yet the result is in ascending id order.
  EXPECT_EQ(e.constraint_entities(par), (std::vector<std::uint64_t>{a, b}));
  // An id without a constraint gives an empty list.
  EXPECT_TRUE(e.constraint_entities(12345).empty());
}

}  // namespace
}  // namespace ombric_sketch::editor
