// The agent's open sketch: readouts and readers, id words, checked changes, opening and closing into a
// part, the dimension line, the helpers of the part calls, and the do command's line helpers over them.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ombric_core/form/values.hpp"
#include "ombric_part/refs.hpp"
#include "ombric_sketch/model.hpp"
#include "ombric_sketch/shapes.hpp"
#include "support/command_part.hpp"
#include "ombric_part/schema.hpp"
#include "tarnel_fe/engine/agent_sketch.hpp"
#include "tarnel_fe/engine/generic.hpp"
#include "tarnel_fe/state/agent.hpp"

namespace engine_agent_sketch_test {
namespace {

namespace as = tarnel_fe::engine::agent_sketch;
namespace fk = ombric_part::feature;
using as::Drew;
using as::Open;
using as::Sketch;
using as::Target;
using ombric_core::form::StandardPlane;
using ombric_part::part::Part;
using ombric_sketch::model::Constraint;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Vec2;
using Invocation = as::Invocation;
using TK = Target::Kind;

// Builds a call the way a parsed line would give it. The arguments stay a list of pairs in the
// order written, and the actor is left value-initialised.
Invocation line(std::string id, std::vector<std::pair<std::string, std::string>> args = {}) {
  return Invocation{.id = std::move(id), .args = std::move(args), .actor = {}};
}

// Wraps a callable that needs just the sketch. The wrapper ignores the values and reports success
// whatever f did, so a refusal of such a change has to come from the solve after it. f is copied
// in, but a lambda that captures by reference still writes the new ids into the test's own
// variables.
template <class F>
as::Edit edit(F f) {
  return [f](Sketch& s, const as::Values&) -> std::expected<void, std::string> {
    f(s);
    return {};
  };
}

Open opened(Part& part, std::vector<std::pair<std::string, std::string>> args = {}, std::string call = "part.sketch",
            const tarnel_fe::engine::agent::Resolver& resolve = {}) {
  auto o = as::open(part, line(std::move(call), std::move(args)), 1, resolve);
  EXPECT_TRUE(o) << o.error();
  return std::move(*o);
}

// Gives a fixed text for a result that holds a value, so a call that was wrongly accepted shows up
// as a plain string mismatch instead of reading an error that isn't there.
std::string refusal(const auto& result) { return result ? std::string("(accepted)") : result.error(); }

// ---- readouts and readers ----

TEST(AgentSketchReadouts, CurvesAndPointsReadAsOneLineEach) {
  Sketch s;
  const auto end = s.add_point(60, 0);
  // The line is inserted by hand under a fresh id so that it starts at point 0, the origin, and
  // ends at the point just added. Its readout below therefore runs from 0,0 to 60,0.
  const auto from_origin = s.id();
  s.entities.insert(from_origin, Entity::Line{0, end});
  // The third number is a radius: 2.5 here reads back as d 5, since circles are shown by diameter
  // and arcs by radius.
  const auto circle = s.add_circle(5, 5, 2.5);
  s.construction.insert(circle);
  // Centre, start, end: the arc runs about 0,0 from 10,0 to 0,10, and the readout keeps that
  // order.
  const auto arc = s.add_arc(0, 0, 10, 0, 0, 10);
  // Chosen for rounding to three decimals: -0.0001 must read as 0 and not as -0, while 1.23456 and
  // the length 1.23466 both become 1.235.
  const auto tiny = s.add_line(-0.0001, 3, 1.23456, 3);
  const auto broken = s.id();
  s.entities.insert(broken, Entity::Line{999, end});
  const auto e = [](std::uint64_t id) { return "e" + std::to_string(id); };

  EXPECT_EQ(as::curve_text(s, from_origin), e(from_origin) + " line 0,0 -> 60,0 len 60");
  EXPECT_EQ(as::curve_text(s, circle), e(circle) + " circle at 5,5 d 5 construction");
  EXPECT_EQ(as::curve_text(s, arc), e(arc) + " arc at 0,0 10,0 -> 0,10 r 10");
  EXPECT_EQ(as::curve_text(s, tiny), e(tiny) + " line 0,3 -> 1.235,3 len 1.235");
  // The same curve is read again once it is in the linked set; the geometry part of the text must
  // stay the same and gain just the last word.
  s.linked.insert(tiny);
  EXPECT_EQ(as::curve_text(s, tiny), e(tiny) + " line 0,3 -> 1.235,3 len 1.235 projected");
  EXPECT_EQ(as::curve_text(s, broken), std::nullopt) << "a start point missing from the sketch";
  EXPECT_EQ(as::curve_text(s, 12345), std::nullopt);
  EXPECT_EQ(as::point_text(s, end), "p" + std::to_string(end) + " point 60,0");
  EXPECT_EQ(as::point_text(s, 12345), std::nullopt);
}

TEST(AgentSketchReadouts, DefinitionCountsFreeDegreesAndLeavesTheSketchAlone) {
  // A sketch without geometry has no free degrees either, so it needs its own answer to keep it
  // from reading as fully defined.
  EXPECT_EQ(as::definition_text(Sketch{}), "empty");
  // Each free point has two degrees of freedom; k free lines have 4k.
  for (int lines = 1; lines <= 3; ++lines) {
    Sketch s;
    for (int i = 0; i < lines; ++i) s.add_line(10.0 * i, 0, 10.0 * i + 5, 7);
    EXPECT_EQ(as::definition_text(s), "under defined \u00b7 " + std::to_string(4 * lines) + " dof");
  }
  Sketch point;
  const auto p = point.add_point(3, 4);
  EXPECT_EQ(as::definition_text(point), "under defined \u00b7 2 dof");
  // Fixing both coordinates takes away the point's two degrees, 2 - 2 = 0, which turns the answer
  // from a count into fully defined.
  ASSERT_TRUE(point.add_constraint(Constraint::Fixed{p, 3, 4}));
  EXPECT_EQ(as::definition_text(point), "fully defined");
  // A conflict is solved on a copy: the sketch passed in stays as it was.
  Sketch fight;
  // The two relations go straight into the sketch and not through a checked change, because a
  // checked change would refuse the second one and there would be no conflict left to read.
  const auto l = fight.add_line(0, 0, 10, 1);
  ASSERT_TRUE(fight.add_constraint(Constraint::Horizontal{l}));
  ASSERT_TRUE(fight.add_constraint(Constraint::Vertical{l}));
  const Sketch before = fight;
  EXPECT_TRUE(as::definition_text(fight).starts_with("conflicting")) << as::definition_text(fight);
  EXPECT_EQ(fight, before);
}

TEST(AgentSketchReadouts, QuotedXyAndArguments) {
  // The quote and the backslash are escaped as well as tab, return and newline, so the quoted text
  // stays on one line and its end can be told from a quote inside it.
  EXPECT_EQ(as::quoted("a\"b\\c\td\re\nf"), "\"a\\\"b\\\\c\\td\\re\\nf\"");
  // Control characters without a short escape become their code in hex without leading zeros: 0x01
  // gives {1}, 0x7f gives {7f}.
  EXPECT_EQ(as::quoted(std::string("\x01z\x7f", 3)), "\"\\u{1}z\\u{7f}\"");
  // U+0085 is a control character that takes two bytes in UTF-8. It comes out as one escape while
  // the two-byte letter before it stays as it is, so escaping has to work on code points and not
  // on bytes.
  EXPECT_EQ(as::quoted("\u00e9\u0085"), "\"\u00e9\\u{85}\"");

  struct Case {
    std::string_view text;
    // Empty means the text must be refused.
    std::optional<std::pair<double, double>> want;
  };
  // Accepted are spaces around either number, a leading plus and an exponent, so +1e2 is 100.
  // Refused are another separator, infinities and NaN, a unit after the number, an empty half, and
  // one or three numbers in place of two.
  const Case cases[] = {
      {"10,5", std::pair{10.0, 5.0}}, {" 10 , 5 ", std::pair{10.0, 5.0}}, {"-2.5,+1e2", std::pair{-2.5, 100.0}},
      {"10;5", std::nullopt},         {"10,inf", std::nullopt},           {"10,5mm", std::nullopt},
      {"nan,1", std::nullopt},        {"10", std::nullopt},               {"10,5,1", std::nullopt},
      {",5", std::nullopt},
  };
  for (const auto& c : cases) {
    const auto got = as::xy(c.text);
    if (c.want) {
      ASSERT_TRUE(got) << c.text << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.text;
    } else {
      ASSERT_FALSE(got) << c.text;
      // The refusal quotes the whole text as typed, not the half that failed to read.
      EXPECT_EQ(got.error(), as::quoted(c.text) + " is not x,y (plain numbers, the design's length unit: 10,5)");
    }
  }

  // The key close appears twice with different values, first one that doesn't switch it on and
  // then one that does, to pin down which of them decides.
  const as::Args args = {{"close", "yes"}, {"close", "true"}, {"name", "A"}};
  EXPECT_FALSE(as::on(args)) << "the first close= counts";
  EXPECT_TRUE(as::on({{"close", "true"}}));
  EXPECT_FALSE(as::on({}));
  EXPECT_EQ(as::arg(args, "name"), "A");
  // Keys are compared with their case, so Name doesn't find name.
  EXPECT_EQ(as::arg(args, "Name"), std::nullopt);
  // The refusal carries the call's id and the missing key, so the caller can see which line lacks
  // what.
  EXPECT_EQ(as::need(line("sketch.tool"), "name").error(), "sketch.tool needs name=");
}

// ---- the open sketch and its id words ----

struct Drawn {
  // Must stand before open: members are initialised in the order they are declared, and open is
  // made from this part.
  Part part = Part::new_();
  Open open = opened(part);
  // Ids of the four sides in the order add_rectangle returns them; $2.1 to $2.4 count through the
  // same order.
  std::array<std::uint64_t, 4> rect{};
  ombric_sketch::shapes::CenterRectangle centre;
  std::uint64_t relation = 0;

  // Line 2 a rectangle, line 3 a centre rectangle about (-10, 20), line 4 a relation.
  Drawn() {
    EXPECT_TRUE(open.change(2, edit([&](Sketch& s) { rect = *s.add_rectangle({0, 0}, {60, 40}); })));
    // The second pair is a corner: 5 across and 3 up from the centre, so the rectangle spans -15
    // to -5 in x and 17 to 23 in y.
    EXPECT_TRUE(open.change(3, edit([&](Sketch& s) { centre = *s.add_center_rectangle({-10, 20}, {-5, 23}); })));
    EXPECT_TRUE(open.change(4, edit([&](Sketch& s) {
      relation = *s.add_constraint(Constraint::Equal{rect[0], rect[2]});
    })));
  }
  // Looks a word up against the sketch as it stands now, together with the records of what each
  // line drew.
  as::Targets t(std::string_view word) const { return open.targets(open.sketch(), word); }
};

TEST(AgentSketchTargets, WordsNameGeometryOfEarlierLines) {
  Drawn d;
  const Sketch& s = d.open.sketch();
  // The origin is point 0 in the sketch and has a word of its own, as no line drew it.
  EXPECT_EQ(*d.t("o"), (std::vector<Target>{{TK::Point, 0}}));
  // A bare $2 means the curves of that line. The corner points it also made are not listed, so the
  // count is 4 and not 8.
  ASSERT_EQ(d.t("$2")->size(), 4u);
  EXPECT_EQ(d.t("$2")->front(), (Target{TK::Curve, d.rect[0]}));
  // A plus sign before the line number is accepted, and the part after the dot counts from 1, so
  // .3 is the element at index 2.
  EXPECT_EQ(*d.t("$+2.3"), (std::vector<Target>{{TK::Curve, d.rect[2]}}));
  // Spaces around the word are dropped. The suffixes .s and .e go from a curve to the id of its
  // start or end point, so the target changes from a curve to a point.
  EXPECT_EQ(*d.t(" $2.1.s "), (std::vector<Target>{{TK::Point, s.entities[d.rect[0]].as<Entity::Line>()->start}}));
  EXPECT_EQ(*d.t("$2.1.e"), (std::vector<Target>{{TK::Point, s.entities[d.rect[0]].as<Entity::Line>()->end}}));
  EXPECT_EQ(*d.t("$3.c"), (std::vector<Target>{{TK::Point, d.centre.center}})) << "a centre rectangle's centre";
  // The centre is a point of the sketch in its own right, and making the rectangle has not moved
  // it from where it was asked for.
  EXPECT_EQ(s.point(d.centre.center), (Vec2{-10, 20}));
  EXPECT_EQ(*d.t("$4"), (std::vector<Target>{{TK::Constraint, d.relation}})) << "a relation line names its relation";
  // The plain id words choose the kind by their letter: p for points, e for curves, d for
  // constraints. A relation such as Equal has a d word just as a dimension has.
  const auto p = "p" + std::to_string(d.centre.center), e = "e" + std::to_string(d.rect[1]),
             r = "d" + std::to_string(d.relation);
  EXPECT_EQ(*d.t(p), (std::vector<Target>{{TK::Point, d.centre.center}}));
  EXPECT_EQ(*d.t(e), (std::vector<Target>{{TK::Curve, d.rect[1]}}));
  EXPECT_EQ(*d.t(r), (std::vector<Target>{{TK::Constraint, d.relation}}));
}

TEST(AgentSketchTargets, RefusalsNameTheWord) {
  Drawn d;
  // An id that isn't found is reported with the sketch's name, which was made up on opening, so it
  // is read here and not written out.
  const std::string label = d.open.name;
  struct Case {
    std::string word;
    std::string why;
  };
  // Words of the right shape that name nothing get a no; words of the wrong shape get the syntax.
  // E7 and x7 are a letter with a number, so they count as unknown ids. A lone e, a lone 7,
  // 18446744073709551616 (2^64, one more than 64 bits hold), a letter outside ASCII, and an f4.
  // prefix on a sketch that wasn't reopened get the general list of forms.
  const Case cases[] = {
      {"$2.s", "$2.s: $2 is 4 things; name one ($2.1.s)"},
      {"$2.0", "no $2.0: line 2 drew 4 curves"},
      {"$2.5", "no $2.5: line 2 drew 4 curves"},
      {"$2.x", "$2.x: $<line>.<k> counts from 1"},
      {"$4.1", "no $4.1: line 4 drew 0 curves"},
      {"$2.d", "no $2.d: line 2 made 0 dimensions"},
      {"$2.d0", "no $2.d0: line 2 made 0 dimensions"},
      {"$2.dx", "$2.dx: $<line>.d or $<line>.d2"},
      {"$9", "no $9 in this call: line 9 drew nothing in this sketch"},
      {"$", "$: write $<line>, $<line>.<k>, or with .s .e .c"},
      {"$-2", "$-2: write $<line>, $<line>.<k>, or with .s .e .c"},
      {"$2.1.c", "$2.1.c: $2.1 has no centre point"},
      {"E7", "no E7 in " + label},
      {"x7", "no x7 in " + label},
      {"e999", "no e999 in " + label},
      {"e", "e: name sketch geometry as $2, $2.1, $2.s, e7, p9, d12 or o"},
      {"7", "7: name sketch geometry as $2, $2.1, $2.s, e7, p9, d12 or o"},
      {"e18446744073709551616", "e18446744073709551616: name sketch geometry as $2, $2.1, $2.s, e7, p9, d12 or o"},
      {"\u00e97", "\u00e97: name sketch geometry as $2, $2.1, $2.s, e7, p9, d12 or o"},
      {"f4.e7", "f4.e7: name sketch geometry as $2, $2.1, $2.s, e7, p9, d12 or o"},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(d.t(c.word)), c.why) << c.word;
}

TEST(AgentSketchTargets, IdsSplitAtCommasAndNeedOne) {
  Drawn d;
  const auto ids = [&](std::string value) { return d.open.ids(d.open.sketch(), line("sketch.equal", {{"ids", value}})); };
  // Empty pieces between commas and spaces around a piece are dropped, so this untidy list equals
  // the single word.
  EXPECT_EQ(*ids(" , $2 ,, "), *ids("$2"));
  EXPECT_EQ(ids("o,$2.1,o")->size(), 3u) << "order and repeats stay";
  EXPECT_EQ(refusal(ids("")), "sketch.equal needs ids=");
  // A list of nothing but commas leaves no pieces after trimming, and is answered like an empty or
  // a missing ids=.
  EXPECT_EQ(refusal(ids(" , ,")), "sketch.equal needs ids=");
  EXPECT_EQ(refusal(d.open.ids(d.open.sketch(), line("sketch.equal"))), "sketch.equal needs ids=");
  // Pieces are read from the left and reading stops at the first failure: $2.1 is fine, $2.s is
  // refused, and E7, which is bad too, goes unmentioned.
  EXPECT_EQ(refusal(ids("$2.1,$2.s,E7")), "$2.s: $2 is 4 things; name one ($2.1.s)") << "the first bad piece";
}

// ---- checked changes ----

TEST(AgentSketchChange, AConflictNamesTheEarlierLineAndChangesNothing) {
  Part part = Part::new_();
  Open open = opened(part);
  std::uint64_t l = 0;
  // Drawn slanted, so that the vertical relation on the next line has to move an end and shows
  // that the solver ran.
  ASSERT_TRUE(open.change(2, edit([&](Sketch& s) { l = s.add_line(0, 0, 10, 3); })));
  ASSERT_TRUE(open.change(3, edit([&](Sketch& s) { ASSERT_TRUE(s.add_constraint(Constraint::Vertical{l})); })));
  // A harmless line after the vertical one, so the refusal has to find the line that made the
  // conflicting relation and can't just name the latest.
  ASSERT_TRUE(open.change(4, edit([&](Sketch& s) { s.add_point(30, 30); })));
  // Copies of the sketch, the solver's report and the records. A refused change must leave all
  // three as they are, since the next line builds on them.
  const Sketch sketch = open.sketch();
  const auto report = open.report();
  const auto drawn = open.drawn;
  const auto line_end = open.sketch().line(l);
  EXPECT_NEAR(line_end->first.x, line_end->second.x, 1e-9) << "the vertical relation moved the line";

  const auto refused = open.change(5, edit([&](Sketch& s) { ASSERT_TRUE(s.add_constraint(Constraint::Horizontal{l})); }));
  // The line number comes from the record that holds the older relation. The kinds in brackets
  // cover both sides of the conflict, the refused one included.
  EXPECT_EQ(refusal(refused), "it conflicts with line 3 (Horizontal, Vertical)");
  EXPECT_EQ(open.sketch(), sketch);
  EXPECT_EQ(open.report(), report);
  EXPECT_EQ(open.drawn, drawn);

  // The edit's own refusal is passed on unchanged.
  const auto own = open.change(5, [](Sketch&, const as::Values&) -> std::expected<void, std::string> {
    // This edit fails by itself before anything is solved, so its text must arrive without the
    // words used for a failed solve.
    return std::unexpected(std::string("Unknown entity"));
  });
  EXPECT_EQ(refusal(own), "Unknown entity");
  EXPECT_EQ(open.drawn, drawn);
  // The next line builds on the last good state.
  ASSERT_TRUE(open.change(6, edit([&](Sketch& s) { s.add_point(1, 1); })));
  EXPECT_EQ(open.drawn.size(), 4u);
}

TEST(AgentSketchChange, AConflictWithReopenedRelationsNamesTheSketchsKinds) {
  Part part = Part::new_();
  Sketch stored;
  // Already vertical as drawn, so the stored relation holds without moving anything and the
  // conflict comes from the new relation alone.
  const auto l = stored.add_line(0, 0, 0, 10);
  ASSERT_TRUE(stored.add_constraint(Constraint::Vertical{l}));
  const auto id = part.add_sketch("", std::move(stored), StandardPlane::placement(1));
  part.rebuild();
  Open open = opened(part, {{"id", "f" + std::to_string(id)}}, "sketch.edit");
  const auto refused = open.change(2, edit([&](Sketch& s) { ASSERT_TRUE(s.add_constraint(Constraint::Horizontal{l})); }));
  // The stored relation was made by no line of this call, so there is no line number to give. The
  // refusal falls back to the kinds of the relations and says the sketch can't be solved with the
  // change.
  EXPECT_EQ(refusal(refused), "it conflicts with the sketch's Horizontal, Vertical \u00b7 the sketch doesn't solve with it");
  EXPECT_TRUE(open.drawn.empty());
}

TEST(AgentSketchChange, ASolveFailureWithoutConflictsGivesTheSolversWords) {
  Part part = Part::new_();
  Open open = opened(part);
  const Sketch before = open.sketch();
  const auto refused = open.change(2, edit([](Sketch& s) {
    // The point is added normally and then overwritten with a NaN coordinate. That makes the solve
    // fail with no relation to blame, which is the way to reach the solver's own message.
    const auto p = s.add_point(1, 1);
    *s.points.get_mut(p) = Vec2{std::nan(""), 1};
  }));
  ASSERT_FALSE(refused);
  const std::string prefix = "the sketch doesn't solve with it: ";
  ASSERT_TRUE(refused.error().starts_with(prefix)) << refused.error();
  // The prefix alone would tell the user nothing, so some text has to follow it; its wording
  // belongs to the solver and is not fixed here.
  EXPECT_GT(refused.error().size(), prefix.size()) << "the solver's message follows";
  EXPECT_EQ(open.sketch(), before);
}

TEST(AgentSketchChange, DrewHoldsWhatIsNewAndConstructionMarksOnlyNewCurves) {
  Part part = Part::new_();
  Open open = opened(part);
  std::uint64_t old = 0;
  // Drawn without the construction flag, as the control for the next change, which sets it.
  ASSERT_TRUE(open.change(2, edit([&](Sketch& s) { old = s.add_line(0, 0, 5, 0); })));
  std::array<std::uint64_t, 4> sides{};
  // The last argument asks for construction geometry. It must apply to what this change adds and
  // not to every curve in the sketch.
  ASSERT_TRUE(open.change(3, edit([&](Sketch& s) { sides = *s.add_rectangle({10, 10}, {20, 30}); }), true));
  for (const auto side : sides) EXPECT_TRUE(open.sketch().construction.contains(side));
  EXPECT_FALSE(open.sketch().construction.contains(old));
  const Drew& d = open.drawn.back();
  EXPECT_EQ(d.line, 3u);
  EXPECT_EQ(d.curves, std::vector<std::uint64_t>(sides.begin(), sides.end()));
  // Neighbouring sides share their corners, so four lines bring 4 new points and not 8.
  EXPECT_EQ(d.points.size(), 4u);
  EXPECT_TRUE(std::is_sorted(d.points.begin(), d.points.end()));
  // A delete still leaves a record, with nothing new in it.
  ASSERT_TRUE(open.change(4, edit([&](Sketch& s) { s.delete_entities(std::vector<std::uint64_t>{old}); })));
  // The fields are curves, points, constraints and the line number. The record is kept even when
  // empty, so the last record belongs to the last accepted line.
  EXPECT_EQ(open.drawn.back(), (Drew{{}, {}, {}, 4}));
}

// Random edits: each Drew is the set difference of the ids after and before, found by brute force.
TEST(AgentSketchChange, DrewIsTheSetDifferenceOverRandomEdits) {
  Part part = Part::new_();
  Open open = opened(part);
  // A fixed seed, so a failing run of edits comes back the same way next time.
  std::mt19937 rng(257);
  std::uniform_real_distribution<double> coord(-50, 50);
  for (std::uint64_t n = 2; n < 40; ++n) {
    const Sketch before = open.sketch();
    // 0 draws a line, 1 a point, 2 deletes a curve and 3 draws a circle.
    const int kind = static_cast<int>(rng() % 4);
    const auto made = open.change(n, edit([&](Sketch& s) {
      // An empty sketch gets a line whatever kind was drawn; otherwise a delete would take a
      // remainder by zero when it picks its victim.
      if (kind == 0 || s.entities.empty()) {
        s.add_line(coord(rng), coord(rng), coord(rng), coord(rng));
      } else if (kind == 1) {
        s.add_point(coord(rng), coord(rng));
      } else if (kind == 2) {
        const auto victim = s.entities.ids[rng() % s.entities.ids.size()];
        s.delete_entities(std::vector<std::uint64_t>{victim});
      } else {
        // Adding 1 to the absolute value keeps the radius at 1 or more, so a circle of no size
        // can't make the solve fail.
        s.add_circle(coord(rng), coord(rng), 1 + std::abs(coord(rng)));
      }
    }));
    ASSERT_TRUE(made) << made.error();
    // Keeps the ids of after that are not in was, sorted. The comparison below is exact, so it
    // also checks that a record lists its ids in ascending order. Deleted ids don't appear,
    // because the difference is taken one way.
    const auto diff = [](const auto& after, const auto& was) {
      std::vector<std::uint64_t> out;
      for (const auto id : after)
        if (std::find(was.begin(), was.end(), id) == was.end()) out.push_back(id);
      std::sort(out.begin(), out.end());
      return out;
    };
    const Drew& d = open.drawn.back();
    EXPECT_EQ(d.curves, diff(open.sketch().entities.ids, before.entities.ids));
    EXPECT_EQ(d.points, diff(open.sketch().points.ids, before.points.ids));
    EXPECT_EQ(d.constraints, diff(open.sketch().constraints.ids, before.constraints.ids));
  }
}

// ---- opening and closing ----

TEST(AgentSketchSession, OpensOnTheStandardPlanesAsCoreDefinesThem) {
  Part part = Part::new_();
  // Reads the plane out of the core's own placement, so the test follows its definition. Index 0
  // is Front, 1 is Top and 2 is Right; std::get would throw if a placement held another
  // alternative.
  const auto plane_of = [](std::size_t index) {
    return std::get<fk::Placement::Plane>(StandardPlane::placement(index).kind).plane;
  };
  EXPECT_EQ(opened(part).session.plane, plane_of(1)) << "neither on= nor plane= sketches on Top";
  EXPECT_EQ(opened(part).on, "Top");
  const Open front = opened(part, {{"plane", "Front"}});
  EXPECT_EQ(front.session.plane, plane_of(0));
  // Written out as a number on purpose: Front faces along negative y, and comparing with the
  // core's plane alone would not notice if that sign changed.
  EXPECT_EQ(front.session.plane.normal, (ombric_sketch::plane::Vec3{0, -1, 0}));
  EXPECT_EQ(opened(part, {{"plane", "Front"}, {"on", "Right"}}).session.plane, plane_of(2)) << "on= wins";
  EXPECT_EQ(opened(part, {{"on", "Right"}}).session.plane.normal, (ombric_sketch::plane::Vec3{1, 0, 0}));
  const Open named = opened(part, {{"name", "Base"}});
  EXPECT_EQ(named.name, "Base");
  // Mode 0 goes with a new sketch, mode 1 with a reopened one.
  EXPECT_EQ(named.mode, 0u);
  EXPECT_FALSE(named.reopened);
  EXPECT_EQ(named.line, 1u);
  // Without name= the sketch takes the next free name for its kind. Opening on a standard plane
  // adds nothing to the part, so asking again afterwards gives the same name.
  EXPECT_EQ(opened(part).name, tarnel_fe::engine::generic::next_name(part, "sketch"));
}

TEST(AgentSketchSession, ReopensOnlyASketchNamedAsF) {
  Part part = Part::new_();
  // Gives two features, a sketch and the block made from it. The sketch is the one to reopen; the
  // block serves below as an f id that exists but is no sketch.
  const auto [sketch, block] = command_support::add_block(part, 0, 0, 40, 30, 10);
  ASSERT_TRUE(part.set_param("Wall", "3 mm"));
  // The number after f may have a plus sign, as in the $ words.
  const Open open = opened(part, {{"id", "f+" + std::to_string(sketch)}}, "sketch.edit");
  EXPECT_EQ(open.mode, 1u);
  EXPECT_TRUE(open.reopened);
  EXPECT_EQ(open.feature, sketch);
  // A reopened sketch gives its own f word as the place it is on, not the name of the plane under
  // it.
  EXPECT_EQ(open.on, "f" + std::to_string(sketch));
  EXPECT_EQ(open.name, part.feature_label(sketch));
  EXPECT_EQ(open.sketch().entities.size(), 4u);
  // Opening takes the part's parameters along as numbers, so 3 mm is 3.0 here and expressions in
  // later lines can use Wall.
  EXPECT_EQ(open.values.params.at("Wall").value, 3.0);
  // f<N>.e7 reads as e7 in the reopened sketch.
  const auto e = "e" + std::to_string(open.sketch().entities.ids.front());
  EXPECT_EQ(*open.targets(open.sketch(), "f" + std::to_string(sketch) + "." + e), *open.targets(open.sketch(), e));

  // A number without f, f without a number, a minus sign, 2^64, which doesn't fit into 64 bits, a
  // feature of another kind and an id not in use. They share one refusal that repeats the id as
  // typed.
  for (const std::string& id : {std::to_string(sketch), std::string("f"), "f-" + std::to_string(sketch),
                               std::string("f18446744073709551616"), "f" + std::to_string(block), std::string("f999")}) {
    const auto refused = as::open(part, line("sketch.edit", {{"id", id}}), 1, {});
    EXPECT_EQ(refusal(refused), "id=" + id + ": no sketch " + id + " on this design") << id;
  }
  EXPECT_EQ(refusal(as::open(part, line("sketch.edit"), 1, {})), "sketch.edit needs id=");
}

TEST(AgentSketchSession, RefusesWhatIsNoFlatPlace) {
  Part part = Part::new_();
  // Extruded below, the disc becomes a cylinder, which offers both kinds of face this test needs:
  // flat caps and a round side.
  Sketch disc;
  disc.add_circle(0, 0, 5);
  const auto sketch = part.add_sketch("", std::move(disc), StandardPlane::placement(1));
  part.rebuild();
  // The extrude names its profile by region key, and the keys exist in the result of a rebuild, so
  // the sketch has to be built before they can be collected.
  std::vector<ombric_part::region::RegionKey> regions;
  for (const auto& r : part.results.back().regions) regions.push_back(r.key);
  part.add("", fk::FeatureKind::Extrude{sketch, regions, 10.0, fk::Mode::NewBody});
  part.rebuild();
  const auto& body = (*part.results.back().bodies)[0];
  std::optional<fk::FaceRef> side, top;
  // Sorts the faces by whether a plane can be found for them. Either cap may end up in top, as the
  // last one seen wins.
  for (std::size_t f = 0; f < body.faces.size(); ++f) {
    const auto ref = part.face_ref(0, f);
    ASSERT_TRUE(ref);
    if (ombric_part::refs::face_plane(*part.results.back().bodies, *ref)) top = ref;
    else side = ref;
  }
  ASSERT_TRUE(side && top);
  // Stands between words and items: r7 is the round side, r8 a flat cap, r9 an edge, and other
  // words are refused. This lets the test tell a word that resolves to an unsuitable item from a
  // word that resolves to nothing.
  const auto resolve = [&](const Part&, std::string_view word) -> std::expected<tarnel_fe::engine::agent::Item, std::string> {
    if (word == "r7") return command_support::face_item(*side);
    if (word == "r8") return command_support::face_item(*top);
    if (word == "r9") return command_support::edge_item(*part.edge_ref(0, 0));
    return std::unexpected("no " + std::string(word) + " on this design");
  };
  const std::string no = ": not a plane or a flat face to sketch on (Top, Front, Right, a plane or sketch f5, a flat face r7)";
  EXPECT_EQ(refusal(as::open(part, line("part.sketch", {{"on", "r7"}}), 1, resolve)), "on=r7" + no);
  EXPECT_EQ(refusal(as::open(part, line("part.sketch", {{"on", "r9"}}), 1, resolve)), "on=r9" + no);
  EXPECT_EQ(refusal(as::open(part, line("part.sketch", {{"on", "X"}}), 1, resolve)), "on=X" + no);
  // An r word the resolver doesn't know is answered with the resolver's own text, without the on=
  // wording of the cases above.
  EXPECT_EQ(refusal(as::open(part, line("part.sketch", {{"on", "r5"}}), 1, resolve)), "no r5 on this design");
  const auto flat = as::open(part, line("part.sketch", {{"on", "r8"}}), 1, resolve);
  ASSERT_TRUE(flat) << flat.error();
  // The absolute value is taken because the loop may have kept the upper or the lower cap, whose
  // normals point opposite ways.
  EXPECT_NEAR(std::abs(flat->session.plane.normal.z), 1.0, 1e-12);
  EXPECT_EQ(flat->on, "r8");
}

TEST(AgentSketchSession, OpensOnAFeatureOnlyWhenItBuilt) {
  Part part = Part::new_();
  // A plane 25 above Top. The offset shows in the origin's z below, which proves that the sketch
  // lies on this plane and not on the standard one it was measured from.
  const auto plane = part.add("", fk::FeatureKind(fk::FeatureKind::Datum{StandardPlane::placement(1), 25.0}));
  const auto other = part.add("", fk::FeatureKind(fk::FeatureKind::Datum{StandardPlane::placement(2), 5.0}));
  part.rebuild();
  // Passes an empty resolver: f words of features are looked up in the part itself.
  const auto on = [&](std::uint64_t id) { return as::open(part, line("part.sketch", {{"on", "f" + std::to_string(id)}}), 1, {}); };
  const auto built = on(plane);
  ASSERT_TRUE(built) << built.error();
  EXPECT_NEAR(built->session.plane.origin.z, 25.0, 1e-9);
  EXPECT_EQ(built->on, "f" + std::to_string(plane));
  // A suppressed feature is still in the part but yields no plane, so it is refused as a place to
  // sketch on. The unknown f999 gets a different answer, that there is no such feature.
  ASSERT_TRUE(part.set_suppressed(other, true));
  part.rebuild();
  EXPECT_EQ(refusal(on(other)), "on=f" + std::to_string(other) +
                                    ": not a plane or a flat face to sketch on (Top, Front, Right, a plane or sketch f5, "
                                    "a flat face r7)");
  EXPECT_EQ(refusal(on(999)), "no f999 on this design");
}

TEST(AgentSketchSession, AnOffsetPlaneIsMadeFirstAndNamedInTheAnswer) {
  Part part = Part::new_();
  const std::size_t features = part.state.features.size();
  Open open = opened(part, {{"on", "Top"}, {"offset", "10 mm"}, {"name", "Lid"}});
  // The offset plane joins the part as a feature of its own when the sketch is opened, before
  // anything is drawn.
  ASSERT_EQ(part.state.features.size(), features + 1);
  const auto plane = part.state.features.back().id;
  // The plus sign marks a feature this call has made, so the answer tells it apart from an
  // existing plane the sketch was put on.
  EXPECT_EQ(open.on, "+f" + std::to_string(plane) + " " + part.feature_label(plane));
  EXPECT_NEAR(open.session.plane.origin.z, 10.0, 1e-9);
  // Something has to be drawn here, because closing an empty sketch is refused.
  ASSERT_TRUE(open.change(2, edit([](Sketch& s) { s.add_rectangle({0, 0}, {5, 5}); })));
  const auto closed = as::close(part, std::move(open));
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_TRUE(closed->text.starts_with("f" + std::to_string(closed->feature) + " Lid on +f" + std::to_string(plane) +
                                       " " + part.feature_label(plane) + ": $2="))
      << closed->text;
  // The plane line's own refusal of the offset.
  const std::size_t before = part.state.features.size();
  // Just the bad word is looked for, as the rest of the message comes from the code that reads the
  // offset. The count after it shows that a refused offset leaves no plane behind.
  EXPECT_NE(refusal(as::open(part, line("part.sketch", {{"offset", "ten"}}), 1, {})).find("ten"), std::string::npos);
  EXPECT_EQ(part.state.features.size(), before);
}

TEST(AgentSketchSession, CloseJoinsAndSaysWhatEachLineDrew) {
  Part part = Part::new_();
  // Six features take the ids 1 to 6, so the sketch becomes f7 and the whole answer can be written
  // out below.
  for (int i = 0; i < 6; ++i) part.add("P" + std::to_string(i), fk::FeatureKind(fk::FeatureKind::Datum{}));
  Open open = opened(part, {{"name", "Base"}});
  // A fully fixed rectangle whose curves are 1 to 4, drawn by line 2.
  Sketch s;
  const std::uint64_t p[4] = {5, 6, 7, 8};
  const Vec2 at[4] = {{0, 0}, {60, 0}, {60, 40}, {0, 40}};
  for (int i = 0; i < 4; ++i) s.points.insert(p[i], at[i]);
  for (std::uint64_t i = 0; i < 4; ++i) s.entities.insert(i + 1, Entity::Line{p[i], p[(i + 1) % 4]});
  // Ids 1 to 8 were given by hand, so the counter is set past them before add_constraint takes new
  // ones; otherwise a constraint could be given an id already in use.
  s.next_id = 9;
  // Four fixed corners take away 4 x 2 = 8 degrees, all that the rectangle has.
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(s.add_constraint(Constraint::Fixed{p[i], at[i].x, at[i].y}));
  open.session.editor.sketch = s;
  open.drawn = {Drew{{1, 2, 3, 4}, {}, {}, 2}};
  const auto closed = as::close(part, std::move(open));
  ASSERT_TRUE(closed) << closed.error();
  EXPECT_EQ(closed->feature, 7u);
  EXPECT_EQ(closed->text, "f7 Base on Top: $2=e1,e2,e3,e4 \u00b7 fully defined");
  ASSERT_EQ(part.state.features.back().id, 7u);
  EXPECT_EQ(part.feature_label(7), "Base");
  const auto* kept = part.state.features.back().kind.as<fk::FeatureKind::Sketch>();
  ASSERT_NE(kept, nullptr);
}

TEST(AgentSketchSession, UnderDefinedListsSixMovingCurvesAndTheRest) {
  Part part = Part::new_();
  Open open = opened(part, {{"name", "Free"}});
  std::vector<std::uint64_t> curves;
  ASSERT_TRUE(open.change(2, edit([&](Sketch& s) {
    // Eight lines that share no points: 8 x 4 = 32 degrees of freedom, and two more curves than
    // the answer lists by name.
    for (int i = 0; i < 8; ++i) curves.push_back(s.add_line(10.0 * i, 0, 10.0 * i + 4, 6));
  })));
  std::uint64_t gone = 0;
  ASSERT_TRUE(open.change(3, edit([&](Sketch& s) { gone = s.add_circle(100, 100, 3); })));
  ASSERT_TRUE(open.change(4, edit([&](Sketch& s) { s.delete_entities(std::vector<std::uint64_t>{gone}); })));
  // Copied now, because closing takes the open sketch by move and it must not be read afterwards.
  const Drew first = open.drawn.front();
  const auto closed = as::close(part, std::move(open));
  ASSERT_TRUE(closed) << closed.error();
  std::string want = "f" + std::to_string(closed->feature) + " Free on Top: $2=";
  // The expected text lists the line's curves first and then its points, joined by commas, with
  // the points of free lines named too.
  for (std::size_t i = 0; i < first.curves.size(); ++i) want += (i ? ",e" : "e") + std::to_string(first.curves[i]);
  for (const auto pt : first.points) want += ",p" + std::to_string(pt);
  want += " \u00b7 under defined, 32 DOF: ";
  // Six curves are named and the rest counted: 8 - 6 gives +2.
  for (std::size_t i = 0; i < 6; ++i) want += (i ? ",e" : "e") + std::to_string(curves[i]);
  want += " +2 move";
  EXPECT_EQ(closed->text, want) << "line 3's circle is gone, so line 3 is left out";
}

TEST(AgentSketchSession, AnEmptySketchIsRefusedAndJoinsNothing) {
  Part part = Part::new_();
  // The whole state is kept for comparison, so the test covers both steps: neither opening nor the
  // refused close may leave anything in the part.
  const auto state = part.state;
  Open open = opened(part, {{"name", "Base"}});
  EXPECT_EQ(refusal(as::close(part, std::move(open))), "Base is empty: draw a profile in it");
  EXPECT_EQ(part.state, state);
}

TEST(AgentSketchSession, ReopenedSketchIsWrittenBack) {
  Part part = Part::new_();
  const auto [sketch, block] = command_support::add_block(part, 0, 0, 40, 30, 10);
  Open open = opened(part, {{"id", "f" + std::to_string(sketch)}}, "sketch.edit");
  std::uint64_t hole = 0;
  ASSERT_TRUE(open.change(2, edit([&](Sketch& s) { hole = s.add_circle(20, 15, 4); })));
  const std::size_t features = part.state.features.size();
  const auto closed = as::close(part, std::move(open));
  ASSERT_TRUE(closed) << closed.error();
  // The feature keeps its id and the number of features stays the same, so closing writes into the
  // stored sketch instead of adding a second one.
  EXPECT_EQ(closed->feature, sketch);
  EXPECT_EQ(part.state.features.size(), features);
  // The circle follows $2= directly: the answer lists what this call drew, not the four sides the
  // sketch already had.
  EXPECT_TRUE(closed->text.starts_with("f" + std::to_string(sketch) + " " + part.feature_label(sketch) + " on f" +
                                       std::to_string(sketch) + ": $2=e" + std::to_string(hole)))
      << closed->text;
  (void)block;
}

// ---- the dimension line ----

struct Dimensioning {
  Part part = Part::new_();
  Open open = opened(part);
  // open was made before Wall existed, so its values are read again after the parameter is set;
  // expressions such as Wall * 2 depend on them.
  Dimensioning() { EXPECT_TRUE(part.set_param("Wall", "3 mm")); open.values = as::values(part); }
  // Runs one dimension line against a copy of the sketch as it stood before, since the open sketch
  // is changed during the call. The default 9 is a line number that the draws in these tests don't
  // use.
  std::expected<void, std::string> run(std::vector<std::pair<std::string, std::string>> args, std::uint64_t n = 9) {
    const Sketch copy = open.sketch();
    return as::dimension_line(part, open, line("sketch.dimension", std::move(args)), n, copy);
  }
  // Constraints are kept in the order they were added, so the last value is the newest. There must
  // be at least one.
  const Constraint& last() const { return open.sketch().constraints.values.back(); }
  std::uint64_t draw(std::uint64_t n, const std::function<void(Sketch&)>& f) {
    EXPECT_TRUE(open.change(n, edit(f)));
    return n;
  }
};

TEST(AgentSketchDimension, DxAndDyOrderTheirPointsByPosition) {
  Dimensioning d;
  ombric_sketch::shapes::CenterRectangle c;
  d.draw(3, [&](Sketch& s) { c = *s.add_center_rectangle({-10, 20}, {-5, 23}); });
  // One line with both keys makes two constraints, the horizontal one first. A number without a
  // unit is taken in the design's length unit.
  ASSERT_TRUE(d.run({{"ids", "o,$3.c"}, {"dx", "5 mm"}, {"dy", "7"}}, 4));
  const auto& made = d.open.drawn.back().constraints;
  ASSERT_EQ(made.size(), 2u);
  const Sketch& s = d.open.sketch();
  const auto* h = s.constraints[made[0]].as<Constraint::HorizontalDistance>();
  const auto* v = s.constraints[made[1]].as<Constraint::VerticalDistance>();
  ASSERT_TRUE(h && v);
  // A horizontal distance puts the point with the smaller x first, whatever the order in ids=: -10
  // is less than 0, so the centre comes before the origin. For the vertical one 0 is less than 20,
  // so the origin comes first.
  EXPECT_EQ((std::pair{h->a, h->b}), (std::pair{c.center, std::uint64_t{0}})) << "the centre lies left of o";
  EXPECT_EQ((std::pair{v->a, v->b}), (std::pair{std::uint64_t{0}, c.center})) << "o lies below the centre";
  // The sizes are positive and the side is kept from the drawing: the centre was left of the
  // origin and above it, so it ends at -5 and 7 and doesn't jump to +5.
  EXPECT_NEAR(s.point(c.center)->x, -5, 1e-6);
  EXPECT_NEAR(s.point(c.center)->y, 7, 1e-6);
  EXPECT_EQ(refusal(d.run({{"ids", "o,$3.c,$3.1"}, {"dx", "5 mm"}})), "sketch.dimension takes two ids, not 3");
  EXPECT_EQ(refusal(d.run({{"ids", "o,$3.1"}, {"dx", "5 mm"}})),
            "dx= and dy= measure between two points (or circles' centres)");
  // rfind from position 0 tests for a prefix. What follows it are the words of the value reader,
  // left open here.
  EXPECT_EQ(refusal(d.run({{"ids", "o,$3.c"}, {"dx", "lots"}})).rfind("dx=lots: ", 0), 0u);
}

TEST(AgentSketchDimension, OneCurveGetsItsNaturalSize) {
  Dimensioning d;
  std::uint64_t circle = 0, arc = 0, l = 0;
  d.draw(2, [&](Sketch& s) {
    circle = s.add_circle(0, 0, 4);
    arc = s.add_arc(20, 0, 25, 0, 20, 5);
    l = s.add_line(0, 30, 10, 30);
  });
  struct Case {
    std::string id;
    std::string kind;
    std::size_t tag;
  };
  // The tag tells which constraint was made. A circle gets its diameter (14) unless a radius is
  // asked for (13), an arc the other way round, and a line gets 12 even when kind asks for a
  // radius.
  const Case cases[] = {
      {"e" + std::to_string(circle), "", 14},       {"e" + std::to_string(circle), "r", 13},
      {"e" + std::to_string(circle), "radius", 13}, {"e" + std::to_string(arc), "", 13},
      {"e" + std::to_string(arc), "diameter", 14},  {"e" + std::to_string(l), "r", 12},
  };
  for (const auto& c : cases) {
    // Each case dimensions its own copy of the drawn sketch; on a shared one the second size for
    // the same circle would meet the first.
    Dimensioning fresh;
    fresh.open = d.open;
    std::vector<std::pair<std::string, std::string>> args = {{"ids", c.id}};
    if (!c.kind.empty()) args.emplace_back("kind", c.kind);
    ASSERT_TRUE(fresh.run(args)) << c.id << " " << c.kind;
    EXPECT_EQ(fresh.last().tag(), c.tag) << c.id << " " << c.kind;
  }
  // As drawn without a value; with one the curve takes it.
  ASSERT_TRUE(d.run({{"ids", "e" + std::to_string(circle)}, {"value", "Wall * 2"}}));
  // The value is a diameter: Wall * 2 = 6, so the radius comes out as 3.
  EXPECT_NEAR(d.open.sketch().round(circle)->second, 3.0, 1e-9);
  // The text is stored beside the constraint under its id, so the dimension keeps its link to the
  // parameter and not just the number 6.
  EXPECT_EQ(d.open.sketch().expressions[d.open.drawn.back().constraints.front()], "Wall * 2");
  EXPECT_EQ(refusal(d.run({{"ids", "o"}})), "sketch.dimension can't measure a point");
  EXPECT_EQ(refusal(d.run({{"ids", "e" + std::to_string(l)}, {"value", "0"}})), "a dimension takes a size above 0");
}

TEST(AgentSketchDimension, TwoThingsGiveDistancesAndAngles) {
  Dimensioning d;
  std::uint64_t a = 0, b = 0, par = 0, circle = 0, p = 0, q = 0;
  d.draw(2, [&](Sketch& s) {
    a = s.add_line(0, 0, 10, 0);
    b = s.add_line(0, 0, 5, 5 * std::sqrt(3.0));  // 60 degrees from a
    par = s.add_line(0, 8, 10, 8);
    circle = s.add_circle(30, 30, 2);
    p = s.add_point(40, -2);
    q = s.add_point(50, 3);
  });
  const auto e = [](std::uint64_t id) { return "e" + std::to_string(id); };
  const auto pw = [](std::uint64_t id) { return "p" + std::to_string(id); };

  // 120 is the other angle between the same two lines, 180 - 60. Taking it would turn a line to
  // the other side of the right angle, so it is refused with both ways out.
  EXPECT_EQ(refusal(d.run({{"ids", e(a) + "," + e(b)}, {"value", "120"}})),
            "the lines meet at 60 deg as drawn (from the first to the second), not 120 \u00b7 next: write value=60 deg, "
            "or draw the second line the other way");
  // The accepted angle below moves the lines, so the sketch is kept here and put back afterwards
  // for the cases that rely on the drawn positions.
  const Open drawn = d.open;
  ASSERT_TRUE(d.run({{"ids", e(a) + "," + e(b)}, {"value", "45"}}));
  ASSERT_TRUE(d.last().as<Constraint::Angle>());
  const auto [s0, s1] = *d.open.sketch().line(b);
  const auto [t0, t1] = *d.open.sketch().line(a);
  EXPECT_NEAR((std::atan2(s1.y - s0.y, s1.x - s0.x) - std::atan2(t1.y - t0.y, t1.x - t0.x)) * 180 / std::numbers::pi,
              45.0, 1e-6);
  d.open = drawn;

  Dimensioning other;
  other.open = d.open;
  // Parallel lines have no angle to measure, so the same two-line request becomes a distance from
  // a point to a line, here 8.
  ASSERT_TRUE(other.run({{"ids", e(a) + "," + e(par)}}));
  const auto* pl = other.last().as<Constraint::PointLineDistance>();
  ASSERT_TRUE(pl);
  EXPECT_EQ(pl->point, *as::end_point(other.open.sketch(), a, 's')) << "from the first line's start";
  EXPECT_EQ(pl->line, par);
  EXPECT_NEAR(pl->value, 8.0, 1e-9);

  struct Case {
    std::string ids;
    std::string kind;
    std::size_t tag;
  };
  // Tag 3 is the straight distance, 4 and 5 the horizontal and vertical ones, 7 from a point to a
  // line. A circle counts as its centre, and a line and a point may come in either order. The
  // short v gives 5, while the word vertical leaves it at the straight distance.
  const Case cases[] = {
      {pw(p) + "," + pw(q), "", 3},           {pw(p) + "," + pw(q), "vertical", 3}, {pw(q) + "," + pw(p), "h", 4},
      {pw(p) + "," + pw(q), "v", 5},          {pw(p) + "," + e(circle), "", 3},     {pw(p) + "," + e(a), "", 7},
      {e(a) + "," + pw(p), "", 7},            {e(circle) + "," + e(par), "", 7},
  };
  for (const auto& c : cases) {
    Dimensioning fresh;
    fresh.open = d.open;
    std::vector<std::pair<std::string, std::string>> args = {{"ids", c.ids}};
    if (!c.kind.empty()) args.emplace_back("kind", c.kind);
    const auto ran = fresh.run(args);
    ASSERT_TRUE(ran) << c.ids << " " << c.kind << ": " << refusal(ran);
    EXPECT_EQ(fresh.last().tag(), c.tag) << c.ids << " " << c.kind;
  }
  Dimensioning h;
  h.open = d.open;
  ASSERT_TRUE(h.run({{"ids", pw(q) + "," + pw(p)}, {"kind", "h"}}));
  // q at x 50 is named first in ids=, p at x 40 second, so the order must come from the positions.
  EXPECT_EQ(h.last().as<Constraint::HorizontalDistance>()->a, p) << "the point with the smaller x first";

  EXPECT_EQ(refusal(d.run({{"ids", e(a) + "," + e(b) + "," + e(par)}})),
            "sketch.dimension can't measure a line and a line and a line");
  std::uint64_t flat = 0;
  // Gives a d word that is a relation without a size; the refusal has to call it that and not a
  // dimension.
  d.draw(3, [&](Sketch& s) { flat = *s.add_constraint(Constraint::Horizontal{par}); });
  EXPECT_EQ(refusal(d.run({{"ids", "d" + std::to_string(flat) + "," + e(a)}})),
            "sketch.dimension can't measure a relation and a line");
}

// The refusal of a typed angle against the angle the lines are drawn at, over random directions.
TEST(AgentSketchDimension, TypedAngleSidesAgainstTheDrawnAngle) {
  std::mt19937 rng(4711);
  // The drawn angle has a sign, for the side the second line lies on; a typed value has none.
  std::uniform_real_distribution<double> turn(-179.0, 179.0), typed(1.0, 179.0);
  for (int i = 0; i < 40; ++i) {
    const double drawn = turn(rng), value = typed(rng);
    // Leaves out angles close to 90, where rounding could decide on which side they fall, and
    // lines that are nearly parallel, since parallel lines get a distance instead of an angle.
    if (std::abs(std::abs(drawn) - 90.0) < 0.5 || std::abs(value - 90.0) < 0.5 || std::abs(drawn) < 1.0) continue;
    Dimensioning d;
    std::uint64_t a = 0, b = 0;
    const double r = drawn * std::numbers::pi / 180;
    d.draw(2, [&](Sketch& s) {
      a = s.add_line(0, 0, 10, 0);
      b = s.add_line(0, 0, 10 * std::cos(r), 10 * std::sin(r));
    });
    const auto got = d.run({{"ids", "e" + std::to_string(a) + ",e" + std::to_string(b)}, {"value", std::to_string(value)}});
    // A value is refused when it and the drawn angle lie on different sides of 90. Drawn at -120,
    // a typed 70 is refused and a typed 100 accepted.
    const bool refuse = (value < 90.0) != (std::abs(drawn) < 90.0);
    EXPECT_EQ(!got, refuse) << drawn << " " << value << " " << refusal(got);
    if (got) {
      const auto [s0, s1] = *d.open.sketch().line(b);
      const auto [t0, t1] = *d.open.sketch().line(a);
      // The signed angle from the first line to the second, from cross and dot product. It stays
      // within half a turn either way, which the difference of two separate directions would not.
      const double now = std::atan2((t1.x - t0.x) * (s1.y - s0.y) - (t1.y - t0.y) * (s1.x - s0.x),
                                    (t1.x - t0.x) * (s1.x - s0.x) + (t1.y - t0.y) * (s1.y - s0.y));
      EXPECT_NEAR(std::abs(now) * 180 / std::numbers::pi, value, 1e-5) << drawn << " " << value;
      // Drawn at -60 with 45 typed, the lines must settle at -45: the value sets the size of the
      // angle and the drawing its direction.
      EXPECT_EQ(now < 0, drawn < 0) << "the angle keeps its side";
    }
  }
}

// ---- helpers ----

TEST(AgentSketchHelpers, XyzListReadsPiecesOfThreeNumbers) {
  // Tabs, newlines and the no-break space separate pieces just as spaces do, and white space at
  // either end adds no empty piece.
  const auto three = as::xyz_list(" 0,0,0 \t 10,0,0\u00a0\n10,10,5 ");
  ASSERT_TRUE(three) << three.error();
  EXPECT_EQ(*three, (std::vector<as::Xyz>{{0, 0, 0}, {10, 0, 0}, {10, 10, 5}}));
  // An empty text is an empty list and no refusal.
  EXPECT_EQ(*as::xyz_list(""), std::vector<as::Xyz>{});
  EXPECT_EQ(refusal(as::xyz_list("1, 2 ,3")), "\"1,\" is not x,y,z") << "white space splits pieces";
}

TEST(AgentSketchHelpers, XyzListRefusesItsFirstBadPiece) {
  for (const std::string_view bad : {"0,0", "1,2,3,4", "1,,2", "1,2,nan", "1,2,inf", "1,2,3mm"}) {
    // A good piece follows the bad one, so the message must quote the failing piece alone and not
    // the whole text.
    const std::string text = std::string(bad) + " 1,1,1";
    EXPECT_EQ(refusal(as::xyz_list(text)), as::quoted(bad) + " is not x,y,z") << bad;
  }
  EXPECT_EQ(refusal(as::xyz_list("1,1,1 0,0")), "\"0,0\" is not x,y,z");
}

TEST(AgentSketchHelpers, HvRelationsSketchesWithADimensionAndDrawnIds) {
  Sketch s;
  const auto a = s.add_line(0, 0, 10, 0), b = s.add_line(0, 5, 10, 7), c = s.add_circle(0, 0, 3);
  // The flag chooses horizontal or vertical, and the relations come back in the order of the ids
  // given, b before a, not sorted.
  const auto hv = as::hv_relations(s, std::vector<std::uint64_t>{b, a}, true, "sketch.horizontal");
  ASSERT_TRUE(hv);
  EXPECT_EQ(*hv, (std::vector<Constraint>{Constraint::Horizontal{b}, Constraint::Horizontal{a}}));
  EXPECT_EQ(as::hv_relations(s, std::vector<std::uint64_t>{a}, false, "x")->front(), Constraint(Constraint::Vertical{a}));
  // One circle among the lines refuses the whole list; no relation is returned for the line before
  // it.
  EXPECT_EQ(refusal(as::hv_relations(s, std::vector<std::uint64_t>{a, c}, false, "sketch.vertical")),
            "sketch.vertical takes lines or two points");

  Part part = Part::new_();
  Sketch named;
  const auto edge = named.add_line(0, 0, 10, 0);
  const auto width = *named.add_constraint(Constraint::Length{edge, 10});
  // The dimension also has a name, yet the search below goes by its d word.
  ASSERT_TRUE(named.set_dimension_name(width, "Width"));
  // A second sketch without that dimension, so the search has something to leave out.
  part.add_sketch("", command_support::rectangle(0, 0, 1, 1), StandardPlane::placement(1));
  const auto sketch = part.add_sketch("", std::move(named), StandardPlane::placement(0));
  ASSERT_TRUE(part.set_param("Wall", "3 mm"));
  part.rebuild();
  const std::string field = "d" + std::to_string(width);
  EXPECT_EQ(as::sketches_with_dimension(part, field), std::vector<std::uint64_t>{sketch});
  EXPECT_TRUE(as::sketches_with_dimension(part, "D" + std::to_string(width)).empty()) << "the name is compared exactly";
  EXPECT_TRUE(as::sketches_with_dimension(part, "Wall").empty()) << "a parameter is no sketch's dimension";
  EXPECT_TRUE(as::sketches_with_dimension(part, "Nothing").empty());

  Sketch fin;
  const auto l1 = fin.add_line(0, 0, 1, 0), l2 = fin.add_line(0, 0, 0, 1);
  const auto pt = fin.add_point(4, 4);
  // Both this and the next are constraints with d ids, but a length has a size to change later and
  // perpendicular has none, so only the length is listed among the drawn ids.
  const auto dim = *fin.add_constraint(Constraint::Length{l1, 1});
  const auto rel = *fin.add_constraint(Constraint::Perpendicular{l1, l2});
  const std::vector<Drew> drawn = {
      {{l1, 999}, {}, {dim, rel}, 2},  // a curve deleted later is left out, a relation never written
      {{998}, {}, {}, 3},              // all its curves gone: the line is left out
      {{}, {pt}, {}, 4},               // only a point
      {{}, {}, {rel}, 5},              // only a relation: nothing
  };
  EXPECT_EQ(as::drawn_ids(drawn, fin),
            (std::vector<std::string>{"$2=e" + std::to_string(l1) + ",d" + std::to_string(dim),
                                      "$4=p" + std::to_string(pt)}));
}

// ---- the sketch call table and the do command's helpers ----

TEST(AgentSketchCalls, TheSketchCallsAreExactlyTheTableAndFive) {
  std::size_t rows = 0;
  for (const auto* call :
       {"part.sketch", "sketch.edit", "sketch.line", "sketch.polyline", "sketch.rectangle", "sketch.rectangle.centre",
        "sketch.circle", "sketch.arc", "sketch.arc.tangent", "sketch.slot", "sketch.point", "sketch.construction",
        "sketch.coincident", "sketch.horizontal", "sketch.vertical", "sketch.parallel", "sketch.perpendicular",
        "sketch.tangent", "sketch.equal", "sketch.concentric", "sketch.midpoint", "sketch.collinear",
        "sketch.symmetric", "sketch.fix", "sketch.dimension", "sketch.dimension.suggest", "sketch.driven_driving",
        "sketch.offset", "sketch.mirror_symmetric", "sketch.trim", "sketch.project"}) {
    EXPECT_TRUE(as::is_sketch(call)) << call;
    const auto row = as::described(call);
    ASSERT_TRUE(row) << call;
    EXPECT_TRUE(row->example.starts_with(call)) << call;
    // The lookup over all of the agent's calls must give the same row as the sketch table, so the
    // help text can't differ between the two.
    EXPECT_EQ(tarnel_fe::engine::agent::described(call), row) << call;
    ++rows;
  }
  // Guards the list above: a call dropped from it would otherwise go unnoticed, as the loop would
  // simply check fewer.
  EXPECT_EQ(rows, 31u);
  // These also count as sketch calls and can be described, but through the general lookup; nothing
  // is claimed here about the sketch table.
  for (const auto* call : {"sketch.tool", "sketch.trim.extend", "sketch.insert", "sketch.delete", "sketch.unlink"}) {
    EXPECT_TRUE(as::is_sketch(call)) << call;
    EXPECT_TRUE(tarnel_fe::engine::agent::described(call)) << call;
  }
  // The names are matched whole and with their case: sketch.lines is not sketch.line, the bare
  // word sketch is no call, and having sketch somewhere in the name is not enough.
  for (const auto* call : {"Sketch.line", "sketch", "sketch.lines", "part.extrude", "feature.sketch3d", ""})
    EXPECT_FALSE(as::is_sketch(call)) << call;
  EXPECT_EQ(as::described("sketch.dimension")->example, "sketch.dimension ids=o,$3.c dx=5 mm dy=5 mm");
}

TEST(AgentDoLines, LabelOfAStep) {
  namespace sa = tarnel_fe::state::agent;
  struct Case {
    std::vector<Invocation> lines;
    std::string label;
  };
  // Repeated labels are written once. Lines inside a sketch add nothing, and the sketch gives its
  // name, or Sketch when it has none. An edit without id= leaves the space after Edit. A call with
  // no label of its own, or one that lacks the name it needs, shows its id, and no lines give an
  // empty label.
  const Case cases[] = {
      {{line("part.extrude"), line("part.extrude"), line("part.fillet")}, "Extrude, Fillet"},
      {{line("part.extrude.cut"), line("part.revolve.cut"), line("part.pattern.mirror")}, "Extrude cut, Revolve cut, Mirror"},
      {{line("part.sketch", {{"name", "Base"}}), line("sketch.line"), line("sketch.dimension")}, "Base"},
      {{line("part.sketch"), line("sketch.edit", {{"id", "f4"}}), line("sketch.edit")}, "Sketch, Edit f4, Edit "},
      {{line("param.set", {{"name", "Wall"}}), line("param.add", {{"name", "Gap"}}), line("param.delete")},
       "Set Wall, Add Gap, param.delete"},
      {{line("feature.sketch3d"), line("feature.nothing_such")},
       std::string(ombric_part::schema::feature("sketch3d")->label) + ", feature.nothing_such"},
      {{}, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(sa::label_of(c.lines), c.label);
}

TEST(AgentDoLines, RefusalsOfALine) {
  namespace sa = tarnel_fe::state::agent;
  const std::vector<Invocation> lines = {line("part.sketch"), line("sketch.line"), line("part.extrude")};
  // Builds the expected reply with the same function that formats real ones, so these cases check
  // how a refusal is split into reason and next step, not how the two are joined.
  const auto said = [](std::string reason, std::string next) {
    return tarnel_fe::state::agent::Reply{ombric_agent::proto::said(reason, next), 2};
  };
  EXPECT_EQ(sa::line_refused("line 2 of 3: sketch.line needs from=", lines),
            said("line 2 of 3: sketch.line needs from= \u00b7 nothing changed", "ombric help sketch.line"));
  EXPECT_EQ(sa::line_refused("line 9 of 3: x", lines), said("line 9 of 3: x \u00b7 nothing changed", "ombric help part.sketch"));
  // The number is read with its plus sign and still picks the third line; the message itself keeps
  // the sign as written.
  EXPECT_EQ(sa::line_refused("line +3 of 3: x", lines), said("line +3 of 3: x \u00b7 nothing changed", "ombric help part.extrude"));
  // A reason that brings its own next step keeps it: the text after next: moves into the hint and
  // takes the place of the help command.
  EXPECT_EQ(sa::line_refused("x \u00b7 next: do y", lines), said("x \u00b7 nothing changed", "do y"));
  // The reason already says that the design is unchanged, so the note isn't added twice, and with
  // no lines there is no call to suggest.
  EXPECT_EQ(sa::line_refused("it failed: your design is unchanged", {}), said("it failed: your design is unchanged", ""));
  // Help on the call would not bring back a reference that is gone, so here the hint is to find it
  // again.
  EXPECT_EQ(sa::line_refused("line 1 of 3: r7 is no longer on this design: what it named changed shape", lines),
            said("line 1 of 3: r7 is no longer on this design: what it named changed shape \u00b7 nothing changed",
                 "ombric find <words>, then run this again"));
  // Wording meant for someone with a pointer is turned into what a caller can do with words: pick
  // becomes name.
  EXPECT_EQ(sa::line_refused("line 1 of 1: Pick an edge", lines).text,
            said("line 1 of 1: name an edge \u00b7 nothing changed", "ombric help part.sketch").text);
}

TEST(AgentDoLines, CloseReplacesTheOpeningLinesResult) {
  namespace sa = tarnel_fe::state::agent;
  Part part = Part::new_();
  auto open = as::open(part, line("part.sketch", {{"name", "Plate"}}), 2, {});
  ASSERT_TRUE(open);
  ASSERT_TRUE(open->change(3, edit([](Sketch& s) { s.add_circle(0, 0, 5); })));
  std::vector<sa::LineResult> results(3);
  // The sketch gets its feature id on closing, so the opening line's result can be filled in only
  // now. The 3 is the number of lines, used when a refusal is worded.
  ASSERT_TRUE(sa::close(part, std::move(*open), 3, results));
  ASSERT_TRUE(results[1].feature);
  EXPECT_EQ(part.state.features.back().id, *results[1].feature);
  EXPECT_TRUE(results[1].readout.starts_with("f" + std::to_string(*results[1].feature) + " Plate on Top: $3=e"))
      << results[1].readout;
  // The other lines' results are left alone.
  EXPECT_FALSE(results[0].feature);

  auto empty = as::open(part, line("part.sketch", {{"name", "Nil"}}), 2, {});
  ASSERT_TRUE(empty);
  // The refusal is placed at the line that opened the sketch, 2, and not at the last one; the
  // total 4 comes from the argument, not from the size of results.
  EXPECT_EQ(refusal(sa::close(part, std::move(*empty), 4, results)), "line 2 of 4: Nil is empty: draw a profile in it");
}

}  // namespace
}  // namespace engine_agent_sketch_test
