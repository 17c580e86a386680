// Copy and paste of sketch geometry: what a fragment keeps, what a paste carries over under new ids, the
// relations taken against a brute-force reading of "inside the selection", and refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "ombric_sketch/model.hpp"
#include "ombric_sketch/transform.hpp"
#include "relation_check.hpp"
#include "sketch_support.hpp"

namespace ombric_sketch::model {
namespace {

using C = Constraint;
using Ids = std::vector<std::uint64_t>;
using testing::must;

// Two lines joined at p and a third apart give a selection of a and b an inside and an outside.
// Ids are stored so that a test can name each part, and they also hold in a fragment, which keeps
// the source's ids. Point id 0 is the origin, where a starts.
struct Figure {
  Sketch s;
  std::uint64_t p = 0, q = 0;             // a's far end (shared with b), b's far end
  std::uint64_t a = 0, b = 0, c = 0;      // a from the origin to p, b from p to q; c apart
  std::uint64_t text = 0, text_on_c = 0;  // texts following a and c
  std::uint64_t pin = 0, horizontal = 0, perpendicular = 0, to_c = 0, length = 0, driven = 0, ordinate = 0;
};

Figure figure() {
  Figure f;
  Sketch& s = f.s;
  // Points come before the lines because add_line_between takes ids. Both lines use the same id p,
  // so they are joined by sharing the point and need no coincidence relation.
  f.p = s.add_point(4, 0);
  f.q = s.add_point(4, 3);
  f.a = must(s.add_line_between(0, f.p));
  f.b = must(s.add_line_between(f.p, f.q));
  f.c = s.add_line(10, 10, 12, 10);
  f.text = testing::add(s, Entity::Text{"A", "", {}, s.add_point(1, 1), 0.0, 2.0});
  f.text_on_c = testing::add(s, Entity::Text{"C", "", {}, s.add_point(11, 11), 0.0, 2.0});
  s.text_along.insert(f.text, f.a);
  s.text_along.insert(f.text_on_c, f.c);
  s.construction.insert(f.b);
  // b carries the construction, linked and lost marks together, so one copy shows which of them
  // survive: construction does, the other two do not.
  s.linked.insert(f.b);
  s.lost.insert(f.b);
  s.kept_names.insert(f.a, {"Line", 7});
  f.pin = must(s.add_constraint(C::Fixed{f.p, 4, 0}));
  f.horizontal = must(s.add_constraint(C::Horizontal{f.a}));
  // This relation reaches from the joined lines to c, so it must drop out when c is not selected.
  // Its 9 is not the drawn distance, which is √(6² + 7²) ≈ 9.22; validate is still expected to
  // pass, so the figure need not be solved.
  f.to_c = must(s.add_constraint(C::Distance{f.q, s.entities[f.c].as<Entity::Line>()->start, 9}));
  f.perpendicular = must(s.add_constraint(C::Perpendicular{f.a, f.b}));
  f.length = must(s.add_constraint(C::Length{f.a, 4}));
  // The formula gives the same 4 as the stored length, which is also a's drawn length from (0, 0)
  // to (4, 0).
  s.expressions.insert(f.length, "2 + 2");
  EXPECT_TRUE(s.set_dimension_name(f.length, "w"));
  s.dimension_positions.insert(f.length, {2, -1});
  f.driven = must(s.add_constraint(C::Length{f.b, 3}));
  EXPECT_TRUE(s.set_driven(f.driven, true));
  f.ordinate = must(s.add_constraint(C::HorizontalDistance{0, f.q, 4}));
  s.ordinate.insert(f.ordinate);
  s.dimension_positions.insert(f.ordinate, {2, 5});
  EXPECT_TRUE(s.validate()) << s.validate().error();
  return f;
}

TEST(Clipboard, FragmentKeepsTheSelectionAndWhatLiesWithinIt) {
  const Figure f = figure();
  // The selection is passed out of order on purpose: the fragment is expected to list entities by
  // ascending id, whatever order they were picked in.
  const auto got = f.s.fragment(Ids{f.text_on_c, f.b, f.a, f.text});
  ASSERT_TRUE(got) << got.error();
  const Sketch& g = *got;
  EXPECT_EQ(g.entities.ids, (Ids{f.a, f.b, f.text, f.text_on_c}));
  for (const auto id : g.entities.ids) EXPECT_EQ(g.entities[id], f.s.entities[id]);
  // a starts at the origin, yet id 0 is missing from this list: a fragment refers to the origin
  // without storing it among its points.
  Ids points{f.p, f.q, f.s.entities[f.text].as<Entity::Text>()->anchor,
             f.s.entities[f.text_on_c].as<Entity::Text>()->anchor};
  std::ranges::sort(points);
  EXPECT_EQ(g.points.ids, points);
  // No pin, nothing reaching the unselected line.
  EXPECT_EQ(g.constraints.ids, (Ids{f.horizontal, f.perpendicular, f.length, f.driven, f.ordinate}));
  EXPECT_EQ(g.construction, (std::set<std::uint64_t>{f.b}));
  EXPECT_TRUE(g.linked.empty() && g.lost.empty() && g.kept_names.empty() && g.groups.empty());
  // Both texts were selected, but c was not, so text_on_c arrives without its link while text
  // keeps the one to a.
  EXPECT_EQ(g.text_along.ids, Ids{f.text});
  EXPECT_EQ(g.expressions.ids, Ids{f.length});
  EXPECT_EQ(g.dimension_names.ids, Ids{f.length});
  EXPECT_EQ(g.driven, (std::set<std::uint64_t>{f.driven}));
  // The ordinate refers to the origin and q. Both are ends of selected lines, so it counts as
  // inside the selection.
  EXPECT_EQ(g.ordinate, (std::set<std::uint64_t>{f.ordinate}));
  // The whole map can be compared because the two dimensions with a stored label position, length
  // and ordinate, both lie in the selection.
  EXPECT_EQ(g.dimension_positions, f.s.dimension_positions);
  EXPECT_EQ(g.next_id, f.s.next_id);
}

TEST(Clipboard, PasteAddsAnIndependentShiftedCopy) {
  Figure f = figure();
  const Sketch frag = *f.s.fragment(Ids{f.a, f.b, f.text});
  const Sketch before = f.s;
  // Read before the paste, since pasting advances next_id. The ids expected below are offsets from
  // this value.
  const std::uint64_t first = f.s.next_id;
  const auto pasted = f.s.paste(frag, 10, 20);
  ASSERT_TRUE(pasted) << pasted.error();
  // Fresh ids: the three points, the three entities, then the relations in the fragment's order.
  const std::uint64_t p = first, q = first + 1, anchor = first + 2, a = first + 3, b = first + 4, t = first + 5;
  EXPECT_EQ(pasted->entities, (Ids{a, b, t}));
  EXPECT_EQ(pasted->added, (Ids{first + 6, first + 7, first + 8, first + 9, first + 10}));
  EXPECT_TRUE(pasted->removed.empty());
  // Each stored point moves by (10, 20): p from (4, 0) to (14, 20), q from (4, 3) to (14, 23).
  EXPECT_EQ(f.s.point(p), (Vec2{14, 20}));
  EXPECT_EQ(f.s.point(q), (Vec2{14, 23}));
  EXPECT_EQ(f.s.point(anchor), (Vec2{11, 21}));
  EXPECT_EQ(f.s.entities[a], (Entity{Entity::Line{0, p}}));  // the origin end stays on the origin
  EXPECT_EQ(f.s.entities[b], (Entity{Entity::Line{p, q}}));
  EXPECT_EQ(f.s.entities[t].as<Entity::Text>()->anchor, anchor);
  // Relations keep their values and are not solved by the paste. The new a runs from (0, 0) to
  // (14, 20), neither horizontal nor 4 long, yet its copies of Horizontal and Length 4 are stored
  // unchanged.
  EXPECT_EQ(f.s.constraints[first + 6], (C::Horizontal{a}));
  EXPECT_EQ(f.s.constraints[first + 7], (C::Perpendicular{a, b}));
  EXPECT_EQ(f.s.constraints[first + 8], (C::Length{a, 4}));
  EXPECT_EQ(f.s.constraints[first + 9], (C::Length{b, 3}));
  EXPECT_EQ(f.s.constraints[first + 10], (C::HorizontalDistance{0, q, 4}));
  // Formula, driven mark and labels come along; the name and the ordinate mark do not.
  EXPECT_EQ(*f.s.expressions.get(first + 8), "2 + 2");
  EXPECT_TRUE(f.s.driven.contains(first + 9));
  // Labels shift with the geometry: (2, -1) becomes (12, 19), and below (2, 5) becomes (12, 25).
  EXPECT_EQ(f.s.dimension_positions[first + 8], (Vec2{12, 19}));
  EXPECT_EQ(f.s.dimension_positions[first + 10], (Vec2{12, 25}));
  EXPECT_FALSE(f.s.dimension_names.contains(first + 8));
  EXPECT_FALSE(f.s.ordinate.contains(first + 10));
  // Pasted host geometry is the user's; the construction mark stays; the text follows the new line.
  EXPECT_FALSE(f.s.linked.contains(b));
  EXPECT_TRUE(f.s.construction.contains(b));
  EXPECT_EQ(f.s.text_along[t], a);
  // The source is untouched.
  for (const auto& [id, e] : before.entities) EXPECT_EQ(f.s.entities[id], e);
  for (const auto& [id, c] : before.constraints) EXPECT_EQ(f.s.constraints[id], c);
  EXPECT_TRUE(f.s.validate());

  // Again: a second copy under other ids.
  const auto again = f.s.paste(frag, 10, 20);
  ASSERT_TRUE(again);
  // Relations take their ids after the entities, so added.back() is the highest id of the first
  // paste and each entity of the second must lie above it.
  for (const auto id : again->entities) EXPECT_GT(id, pasted->added.back());
  EXPECT_EQ(f.s.entities[again->entities[0]].as<Entity::Line>()->start, 0U);

  // Into the source at (0, 0): the geometry doubled in place.
  Sketch in_place = before;
  const auto doubled = in_place.paste(frag, 0, 0);
  ASSERT_TRUE(doubled);
  // Entities are paired by index, as the paste returns them in the fragment's order. The loop
  // stops at 2 because the third entity is the text, which has no line to compare.
  for (std::size_t i = 0; i < 2; ++i) EXPECT_EQ(in_place.line(doubled->entities[i]), before.line(frag.entities.ids[i]));
}

TEST(Clipboard, TextFollowsOnlyWithItsLine) {
  const Figure f = figure();
  const auto alone = f.s.fragment(Ids{f.text});
  ASSERT_TRUE(alone);
  EXPECT_TRUE(alone->text_along.empty());
  Sketch s = f.s;
  // The paste goes into a sketch that still holds line a under its old id, so this also shows that
  // the text is not tied back to it.
  const auto pasted = s.paste(*alone, 1, 1);
  ASSERT_TRUE(pasted);
  EXPECT_FALSE(s.text_along.contains(pasted->entities[0]));
}

TEST(Clipboard, BlockPastesAsPlainGeometryWithItsRadii) {
  Sketch s;
  const auto circle = s.add_circle(3, 4, 2);
  const auto line = s.add_line(0, 0, 1, 5);
  ASSERT_TRUE(s.make_block(Ids{circle, line}, "B"));
  // The whole block is selected, yet what comes out has a Radius as its sole relation and, after
  // the paste, no group.
  const auto frag = s.fragment(Ids{circle, line});
  ASSERT_TRUE(frag) << frag.error();
  EXPECT_EQ(testing::relation_kinds(*frag), (std::map<std::string, int>{{"Radius", 1}}));
  Sketch target;
  const auto pasted = target.paste(*frag, 5, 0);
  ASSERT_TRUE(pasted) << pasted.error();
  EXPECT_TRUE(target.groups.empty());
  // The three points are the circle's centre and the line's two ends. The line's start at (0, 0)
  // is a point of its own, not the origin, so it is copied and shifted like the others.
  EXPECT_EQ(target.points.size(), 3U);
  EXPECT_EQ(target.constraints.values, (std::vector<C>{C::Radius{pasted->entities[0], 2}}));
  EXPECT_EQ(target.round(pasted->entities[0]), (std::pair{Vec2{8, 4}, 2.0}));
}

// Random lines joined at shared ends with random relations; a random selection's paste carries exactly
// the relations whose every reference lies in it (brute force), `fixed` aside, each mapped to the copies.
TEST(Clipboard, PastedRelationsAreThoseInsideTheSelection) {
  std::mt19937_64 rng(115);
  std::uniform_real_distribution<double> at(-10, 10);
  for (int round = 0; round < 40; ++round) {
    Sketch s;
    // The origin is among the candidates, so some lines and distances use the one point that a
    // paste must not copy.
    Ids pts{0};
    for (int i = 0; i < 6; ++i) pts.push_back(s.add_point(at(rng), at(rng)));
    const auto pick = [&](const Ids& from) {
      return from[std::uniform_int_distribution<std::size_t>(0, from.size() - 1)(rng)];
    };
    Ids lines;
    while (lines.size() < 5) {
      const auto a = pick(pts), b = pick(pts);
      if (a == b) continue;
      lines.push_back(must(s.add_line_between(a, b)));
    }
    for (int i = 0; i < 12; ++i) {
      // Each kind gets three attempts. Results are discarded because a random pick may be refused,
      // for instance a line made parallel to itself; the expected counts come from what the sketch
      // actually holds.
      switch (i % 4) {
        case 0:
          (void)s.add_constraint(C::Horizontal{pick(lines)});
          break;
        case 1:
          (void)s.add_constraint(C::Parallel{pick(lines), pick(lines)});
          break;
        case 2:
          (void)s.add_constraint(C::Distance{pick(pts), pick(pts), 3});
          break;
        default: {
          const auto p = pick(pts);
          // The origin is left out of the pins, so a fixed relation here refers to an ordinary
          // point.
          if (p != 0) (void)s.add_constraint(C::Fixed{p, s.point(p)->x, s.point(p)->y});
        }
      }
    }
    Ids selected;
    for (const auto l : lines)
      if (rng() % 2 == 0) selected.push_back(l);
    // An empty selection is refused by fragment, so one line is forced in when each draw leaves
    // its line out.
    if (selected.empty()) selected.push_back(lines[0]);

    Ids inside_points;
    for (const auto l : selected) {
      const auto ends = s.entities[l].points();
      inside_points.insert(inside_points.end(), ends.begin(), ends.end());
    }
    const auto in = [](const Ids& set, std::uint64_t id) { return std::ranges::find(set, id) != set.end(); };
    std::map<std::string, int> want;
    for (const auto& [id, c] : s.constraints) {
      const auto ps = c.point_refs(), es = c.entity_refs();
      // all_of is true for an empty list, so a relation without references would count as inside
      // any selection; it is skipped together with the pins.
      if (c.as<C::Fixed>() != nullptr || (ps.empty() && es.empty())) continue;
      if (std::ranges::all_of(ps, [&](auto p) { return in(inside_points, p); }) &&
          std::ranges::all_of(es, [&](auto e) { return in(selected, e); }))
        ++want[std::string(c.name())];
    }

    const auto frag = s.fragment(selected);
    ASSERT_TRUE(frag) << frag.error();
    // Pasting into a copy leaves s as the reference for the comparisons that follow.
    Sketch t = s;
    const Vec2 shift{at(rng), at(rng)};
    const auto pasted = t.paste(*frag, shift.x, shift.y);
    ASSERT_TRUE(pasted) << pasted.error();
    EXPECT_EQ(testing::relation_kinds(t, pasted->added), want) << "round " << round;
    // The pasted entities follow ascending source id, so the selection is sorted and freed of
    // duplicates before the two are matched by index.
    std::ranges::sort(selected);
    selected.erase(std::ranges::unique(selected).begin(), selected.end());
    ASSERT_EQ(pasted->entities.size(), selected.size());
    for (std::size_t i = 0; i < selected.size(); ++i) {
      const auto [a0, a1] = *s.line(selected[i]);
      const auto [b0, b1] = *t.line(pasted->entities[i]);
      const auto& from = *s.entities[selected[i]].as<Entity::Line>();
      // An end on the origin stays there while the other end shifts, so a copied line can change
      // length and direction.
      testing::expect_near(b0, from.start == 0 ? a0 : a0 + shift, 1e-12, "start");
      testing::expect_near(b1, from.end == 0 ? a1 : a1 + shift, 1e-12, "end");
    }
    // Copies share points exactly where the sources do.
    for (std::size_t i = 0; i < selected.size(); ++i)
      for (std::size_t j = 0; j < selected.size(); ++j) {
        const auto si = s.entities[selected[i]].points(), sj = s.entities[selected[j]].points();
        const auto ti = t.entities[pasted->entities[i]].points(), tj = t.entities[pasted->entities[j]].points();
        // Equality is compared both ways. Two copies that meet at one position but have separate
        // points would pass the position checks above and fail here.
        for (std::size_t k = 0; k < 2; ++k)
          for (std::size_t m = 0; m < 2; ++m) EXPECT_EQ(si[k] == sj[m], ti[k] == tj[m]);
      }
  }
}

TEST(Clipboard, RefusalsChangeNothing) {
  const Figure f = figure();
  // Without its points the fragment still has line a referring to p, so it no longer validates.
  // The paste is expected to return validate's own message, which is recorded here.
  Sketch broken = *f.s.fragment(Ids{f.a});
  broken.points = {};
  const std::string broken_why = broken.validate().error();
  Sketch empty_fragment = *f.s.fragment(Ids{f.a});
  empty_fragment.entities = {};
  empty_fragment.constraints = {};
  // Annotations are pruned after the relations go, and the fragment must validate; otherwise the
  // paste would report a broken fragment instead of reaching the "Nothing to paste" answer.
  empty_fragment.prune_annotations();
  ASSERT_TRUE(empty_fragment.validate());
  const Sketch good = *f.s.fragment(Ids{f.a});

  // In turn: nothing selected, a real line beside an unknown id, and a point's id instead of an
  // entity's. One bad id refuses the whole selection.
  for (const Ids& ids : {Ids{}, Ids{f.a, 999}, Ids{f.p}}) {
    const auto r = f.s.fragment(ids);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Select geometry to copy");
  }
  EXPECT_EQ(Sketch{}.fragment(Ids{1}).error(), "Select geometry to copy");

  // The returned callable holds the fragment by reference, so the fragments must be named locals
  // that outlive the table of cases.
  const auto paste = [](const Sketch& frag, double dx, double dy) {
    return [&frag, dx, dy](Sketch& k) { return testing::outcome(k.paste(frag, dx, dy)); };
  };
  const testing::Refusal cases[] = {
      {"broken fragment", paste(broken, 0, 0), broken_why},
      {"no entities", paste(empty_fragment, 0, 0), "Nothing to paste"},
      {"NaN dx", paste(good, NAN, 0), "Nothing to paste"},
      {"infinite dy", paste(good, 0, -INFINITY), "Nothing to paste"},
  };
  testing::expect_refusals(f.s, cases);
}

}  // namespace
}  // namespace ombric_sketch::model
