// Pick slots, tool settings, the front end's curve tools and how-to lines, and the agent's sketch words, on
// an open sketch: slot rows and their pick texts, a refused setting, setting readings of any value, conics
// built from clicks at the session's rho, and the agent's tools matched by their words.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <variant>
#include <vector>

#include "ombric_sketch/editor.hpp"
#include "support/sketch_tab.hpp"
#include "tarnel_fe/props/rows.hpp"
#include "tarnel_fe/props/subjects/sketch.hpp"
#include "tarnel_fe/sketch/history.hpp"
#include "tarnel_fe/sketch/curves.hpp"
#include "tarnel_fe/sketch/slots.hpp"
#include "tarnel_fe/sketch/tools.hpp"

namespace sketch_tools_test {

namespace sk = tarnel_fe::sketch;
namespace ac = tarnel_fe::state::action;
using ombric_sketch::editor::Selection;
using ombric_sketch::editor::Tool;
using ombric_sketch::editor::host::Command;
using ombric_sketch::editor::settings::SettingId;
using ombric_sketch::editor::settings::SettingRow;
using ombric_sketch::model::Entity;
using ombric_sketch::model::Sketch;
using ombric_sketch::model::Vec2;
using tarnel_fe::testing::SketchTab;

std::uint64_t line(SketchTab& t, double x1, double y1, double x2, double y2) {
  std::uint64_t id = 0;
  t.change([&](Sketch& s) { id = s.add_line(x1, y1, x2, y2); });
  return id;
}

// The one spline-kind entity the sketch holds with that noun.
std::vector<std::uint64_t> with_noun(const Sketch& s, std::string_view noun) {
  // Goes by the noun the sketch gives an entity and not by its stored type, which is how the tests
  // tell a conic from a parabola. Several matches are all returned, and none gives an empty list.
  std::vector<std::uint64_t> out;
  for (const auto& [id, e] : s.entities) {
    if (s.entity_noun(id) == noun) out.push_back(id);
  }
  return out;
}

TEST(SketchSlots, MirrorRowsAndAFreePosition) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 5, 10, 5);
  // The curves are picked before the tool is taken up, so they fill its first slot and the mirror
  // line becomes the slot waiting for a pick.
  t.editor().selection = {Selection::entity(a), Selection::entity(b)};
  t.editor().command(Command{Command::Tool{Tool::Mirror}});
  auto rows = sk::pick_slots(t.s());
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].name, "Entities to mirror");
  EXPECT_EQ(rows[0].picks.size(), 2u);
  EXPECT_FALSE(rows[0].active);
  EXPECT_EQ(rows[1].name, "Mirror line");
  // Row numbers count from 1, so the row at index 1 is number 2.
  EXPECT_EQ(rows[1].number, 2u);
  EXPECT_TRUE(rows[1].active);
  EXPECT_TRUE(rows[1].picks.empty());
  // A pattern's base point held as a free position reads in the document's unit.
  t.editor().command(Command{Command::Tool{Tool::LinearPattern}});
  ASSERT_EQ(t.editor().slots.picks.size(), 3u);
  // Written straight into the slot, because this case is about a slot that holds coordinates
  // instead of the id of something in the sketch.
  t.editor().slots.picks[1] = {ombric_sketch::editor::slots::SlotItem{Vec2{10.0, 5.0}}};
  rows = sk::pick_slots(t.s());
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[1].picks, std::vector<std::string>{"10, 5 mm"});
  // Outside sketch mode there are none.
  t.w->doc().mode = tarnel_fe::state::document::Mode::Part;
  // The tool and its slots are left as they were, so the mode alone has to empty the list.
  EXPECT_TRUE(sk::pick_slots(t.s()).empty());
}

TEST(SketchSlots, PicksByIdFollowTheModifiers) {
  SketchTab t;
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 5, 10, 5);
  t.s().run(ac::SketchCurve{a});
  EXPECT_EQ(t.editor().selection, std::vector<Selection>{Selection::entity(a)});
  // Shift adds to the selection, and the order of picking is kept: a, then b.
  t.s().modifiers.shift = true;
  t.s().run(ac::SketchCurve{b});
  EXPECT_EQ(t.editor().selection, (std::vector<Selection>{Selection::entity(a), Selection::entity(b)}));
  t.s().modifiers = {};
  t.s().modifiers.command = true;
  // Command toggles: a is already picked, so it is taken out and b stays.
  t.s().run(ac::SketchCurve{a});
  EXPECT_EQ(t.editor().selection, std::vector<Selection>{Selection::entity(b)});
  t.s().modifiers = {};
  // Without modifiers a pick replaces the selection, but an id the sketch does not hold leaves it
  // alone instead of clearing it.
  t.s().run(ac::SketchCurve{999});
  EXPECT_EQ(t.editor().selection, std::vector<Selection>{Selection::entity(b)});
  // Relations: a badge is focused; a dimension is no relation; a missing id clears the focus.
  std::uint64_t parallel = 0;
  std::uint64_t length = 0;
  // Both constraints already hold for the drawn lines, which are parallel, with a 10 long. Adding
  // them therefore asks for no movement.
  t.change([&](Sketch& s) {
    parallel = *s.add_constraint(ombric_sketch::model::Constraint::Parallel{a, b});
    const auto ends = s.entities[a].points();
    length = *s.add_constraint(ombric_sketch::model::Constraint::Distance{ends[0], ends[1], 10});
  });
  // The return value is true for the relation, the dimension and the missing id alike, so what was
  // really picked has to be read from picked_relation or the focus.
  EXPECT_TRUE(sk::pick_relation(t.s(), parallel));
  EXPECT_EQ(sk::picked_relation(t.editor()), parallel);
  EXPECT_TRUE(sk::pick_relation(t.s(), length));
  EXPECT_EQ(sk::picked_relation(t.editor()), std::nullopt);
  EXPECT_TRUE(sk::pick_relation(t.s(), 12345));
  EXPECT_EQ(t.editor().focus, std::nullopt);
}

TEST(SketchSlots, NounsAndNextClicks) {
  const std::vector<std::string> nouns{"a length",   "an angle",  "a diameter", "a width", "a height",
                                       "a radius",   "a sweep",   "a distance", "X",       "Y"};
  // The nouns are looked up by number, so their order in the list above is part of the check. The
  // cast to int makes a failure print the number and not a character.
  for (std::uint8_t k = 0; k < nouns.size(); ++k) EXPECT_EQ(sk::noun(k), nouns[k]) << int(k);
  // The number is how many clicks are already made: after 1 the centre is set and the start is
  // asked for. The width is asked for after 2 clicks with StraightSlot but after 1 with ArcSlot.
  EXPECT_EQ(sk::next_click(Tool::CenterpointArc, 1), "click where the arc starts");
  EXPECT_EQ(sk::next_click(Tool::CenterpointArc, 2), "click where the arc ends");
  EXPECT_EQ(sk::next_click(Tool::ThreePointArc, 1), "click the arc's other end");
  EXPECT_EQ(sk::next_click(Tool::CenterSlot, 1), "click the other end's centre");
  EXPECT_EQ(sk::next_click(Tool::StraightSlot, 2), "click to set the width");
  EXPECT_EQ(sk::next_click(Tool::ArcSlot, 1), "click to set the width");
  EXPECT_EQ(sk::next_click(Tool::Line, 1), "click the next point");
}

TEST(SketchSlots, ASettingSaysItsValueOrWhyItStays) {
  SketchTab t;
  // Two separate steps: arming gives the title that the note begins with, and the command below
  // puts the tool whose setting changes into the editor.
  t.arm("Sketch fillet");
  t.editor().command(Command{Command::Tool{Tool::Fillet}});
  t.s().run(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::CornerSize), 2.5});
  EXPECT_EQ(t.note(), "Sketch fillet \u00b7 Radius 2.5 mm");
  t.s().run(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::CornerSize), -1.0});
  // Only the two ends are compared: the asked value in front and the kept value behind. The reason
  // between them is the editor's own wording.
  const std::string notice = t.last_notice();
  EXPECT_TRUE(notice.starts_with("Sketch fillet \u00b7 Radius -1 mm rejected \u00b7 ")) << notice;
  EXPECT_TRUE(notice.ends_with(" \u00b7 it stays 2.5 mm")) << notice;
  EXPECT_EQ(notice.find(".  "), std::string::npos);
  EXPECT_EQ(t.editor().corner_size, 2.5);
  // A count reads bare, without a unit.
  t.arm("Polygon");
  t.editor().command(Command{Command::Tool{Tool::Polygon}});
  t.s().run(ac::SketchSetting{static_cast<std::uint16_t>(SettingId::PolygonSides), 7});
  EXPECT_EQ(t.note(), "Polygon \u00b7 Sides 7");
}

// A number typed into the card's field of a tool setting sets that setting of the armed tool, live and on
// commit; a count below its least is held at it.
TEST(SketchSlots, ANumberTypedIntoTheCardsSettingSetsTheTool) {
  namespace in = tarnel_fe::props;
  SketchTab t;
  t.arm("Polygon");
  t.editor().command(Command{Command::Tool{Tool::Polygon}});
  // The panel is built from the state as it is now, so the tool has to be in hand before this line
  // for its settings to have rows.
  const in::Panel panel = in::subjects::sketch(in::subjects::sketch_facts(t.s()));
  // Points into the panel above, which therefore has to stay alive and unchanged until the last
  // use of the field.
  const in::Row::Field* sides = nullptr;
  for (const auto& section : panel.sections)
    for (const auto& row : section.rows)
      if (const auto* f = std::get_if<in::Row::Field>(&row.kind); f && f->spec.key == "sketch-setting:Sides") sides = f;
  ASSERT_NE(sides, nullptr);
  // Runs what the field would send, through the same entry point as the other actions. std::get
  // throws if the field ever gives an act of another kind, which fails the test.
  const auto run = [&](const in::Act& act) {
    for (const auto& a : std::get<in::Act::App>(act.what).actions) t.s().run(a);
  };
  run(in::value_act(sides->target, in::fields::Commit{std::nullopt, 9, 6, false}));
  EXPECT_EQ(t.editor().polygon_sides, 9u);
  EXPECT_EQ(t.note(), "Polygon \u00b7 Sides 9");
  // A live value reaches the tool at once, without waiting for a commit.
  run(in::value_act(sides->target, in::fields::Live{11}));
  EXPECT_EQ(t.editor().polygon_sides, 11u);
  run(in::value_act(sides->target, in::fields::Commit{std::nullopt, 1, 11, false}));
  // Typing 1 gives 3 sides and no refusal, unlike the radius of -1 in the test above, which is
  // turned down and leaves the old value.
  EXPECT_EQ(t.editor().polygon_sides, 3u);
}

TEST(SketchSlots, SettingReadingsOfAnyValue) {
  static constexpr std::array<std::string_view, 3> kCaps{"None", "Lines", "Arcs"};
  SettingRow choice{"Cap ends", {}, kCaps, 0, 0, 2, SettingId::OffsetCap, true};
  SettingRow length{"Radius", "mm", {}, 0, 0, 1e9, SettingId::CornerSize, false};
  SettingRow count{"Sides", {}, {}, 0, 3, 128, SettingId::PolygonSides, true};
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Holds a pointer to the row because the loop writes the value into it before reading it back.
  struct Case {
    SettingRow* row;
    double value;
    bool option;
  };
  // Only a finite value inside the options names one (a negative one the first).
  for (const Case& c : {Case{&choice, 1.0, true}, Case{&choice, 2.9, true}, Case{&choice, -3.0, true},
                        Case{&choice, 3.0, false}, Case{&choice, nan, false}, Case{&choice, inf, false},
                        Case{&choice, -inf, false}, Case{&choice, 1e300, false}}) {
    c.row->value = c.value;
    const std::string read = sk::setting_reading(*c.row);
    const bool named = std::ranges::find(kCaps, std::string_view(read)) != kCaps.end();
    EXPECT_EQ(named, c.option) << c.value << " read " << read;
    // The cast to an index happens only for values that name an option, since converting NaN,
    // infinity or 1e300 to an integer is undefined. For the others, 2.9 is cut to 2 and reads
    // "Arcs", and -3 takes index 0 and reads "None".
    if (c.option) {
      EXPECT_EQ(read, kCaps[c.value < 0 ? 0 : static_cast<std::size_t>(c.value)]);
    }
  }
  length.value = 2.5;
  EXPECT_EQ(sk::setting_reading(length), "2.5 mm");
  count.value = 6;
  EXPECT_EQ(sk::setting_reading(count), "6");
}

TEST(SketchCurves, ConicsFromThreeClicksAtTheSessionsRho) {
  SketchTab t;
  t.arm("Conic");
  EXPECT_EQ(sk::tool_how(t.s()), "click where it starts");
  sk::note(t.s());
  const auto steps = t.steps().size();
  // The clicks arrive both by direct call and, for the second one, as an action. Both have to land
  // in the same list for the third click to complete the conic.
  EXPECT_TRUE(sk::curves::click(t.s(), 0, 0));
  EXPECT_EQ(sk::tool_how(t.s()), "click where it ends");
  t.s().run(ac::SketchCurveClick{{10, 0}});
  EXPECT_TRUE(with_noun(t.sketch(), "Conic").empty());
  // Changed between the second and third click, so the conic shows that rho is read when the curve
  // is made and not when the tool is armed.
  t.session().conic_rho = 0.3;
  EXPECT_TRUE(sk::curves::click(t.s(), 5, 6));
  const auto conics = with_noun(t.sketch(), "Conic");
  ASSERT_EQ(conics.size(), 1u);
  EXPECT_NEAR(*t.sketch().conic_rho(conics[0]), 0.3, 1e-9);
  // Three clicks make one step, so a single undo takes back the whole curve.
  ASSERT_EQ(t.steps().size(), steps + 1);
  EXPECT_EQ(t.steps().back(), "Conic");
  // The clicks are used up with the curve; left in place, they would count towards the next one.
  EXPECT_TRUE(t.session().curve_clicks.empty());
  // A parabola is 0.5 whatever the session's rho.
  t.arm("Parabola");
  // The session's rho is still 0.3 here, so the 0.5 found below cannot have come from it.
  for (const Vec2 p : {Vec2{20, 0}, Vec2{30, 0}, Vec2{25, 8}}) sk::curves::click(t.s(), p.x, p.y);
  const auto parabolas = with_noun(t.sketch(), "Parabola");
  ASSERT_EQ(parabolas.size(), 1u);
  EXPECT_NEAR(*t.sketch().conic_rho(parabolas[0]), 0.5, 1e-9);
  // Without a curve tool armed the click is not taken.
  t.arm("Line");
  // False tells the caller that the click was not used, and the click must not be remembered for a
  // later curve either.
  EXPECT_FALSE(sk::curves::click(t.s(), 1, 1));
  EXPECT_TRUE(t.session().curve_clicks.empty());
}

TEST(SketchCurves, AMidpointLineMirrorsItsEndAboutTheMiddle) {
  SketchTab t;
  t.arm("Midpoint line");
  EXPECT_EQ(sk::tool_how(t.s()), "click the line's middle");
  sk::curves::click(t.s(), 4, 3);
  EXPECT_EQ(sk::tool_how(t.s()), "click one end");
  sk::curves::click(t.s(), 10, 7);
  ASSERT_EQ(t.sketch().entities.size(), 1u);
  std::uint64_t made = 0;
  for (const auto& [id, e] : t.sketch().entities) made = id;
  const auto ends = t.sketch().line(made);
  ASSERT_TRUE(ends);
  // The ends must average to the middle (4, 3). With one end at (10, 7) the other is (-2, -1), and
  // the sums are 8 and 6 whichever end is stored first.
  EXPECT_NEAR(ends->first.x + ends->second.x, 8.0, 1e-9);
  EXPECT_NEAR(ends->first.y + ends->second.y, 6.0, 1e-9);
}

TEST(SketchCurves, RhoOnAPickedConicOrTheNextOne) {
  SketchTab t;
  // The range is open at both ends: 1 is refused here and 0 just below, and the session keeps 0.5.
  sk::curves::set_rho(t.s(), 1.0);
  EXPECT_EQ(t.note(), "Conic \u00b7 Rho 1 \u00b7 rho is more than 0 and less than 1");
  sk::curves::set_rho(t.s(), 0.0);
  EXPECT_EQ(t.session().conic_rho, 0.5);
  sk::curves::set_rho(t.s(), 0.3);
  EXPECT_EQ(t.session().conic_rho, 0.3);
  const std::vector<Vec2> clicks{{0, 0}, {10, 0}, {5, 6}};
  // Returns nothing on success and a message otherwise. It takes rho as an argument, so this conic
  // gets 0.4 while the session stays at 0.3.
  ASSERT_EQ(sk::curves::make(t.editor(), "Conic", clicks, 0.4), std::nullopt);
  const auto conic = with_noun(t.sketch(), "Conic").at(0);
  sk::note(t.s());
  t.editor().selection = {Selection::entity(conic)};
  EXPECT_EQ(sk::curves::picked_conic(t.s()), (std::pair<std::uint64_t, double>{conic, *t.sketch().conic_rho(conic)}));
  // With a conic picked the value goes to that conic and not to the session. It is kept in full,
  // and only the step's name shortens it to 0.667.
  sk::curves::set_rho(t.s(), 0.66666);
  EXPECT_NEAR(*t.sketch().conic_rho(conic), 0.66666, 1e-9);
  EXPECT_EQ(t.steps().back(), "Rho 0.667");
  EXPECT_EQ(t.editor().selection, std::vector<Selection>{Selection::entity(conic)});
  EXPECT_EQ(t.session().conic_rho, 0.3);
  // The clicks a tool takes.
  const std::vector<Vec2> two{{0, 0}, {1, 1}};
  // The number of clicks has to match exactly: two are too few for a conic, and three are too many
  // for a midpoint line.
  EXPECT_EQ(sk::curves::make(t.editor(), "Conic", two, 0.5),
            "Conic takes 3 clicks: click where it starts, click where it ends, click where its end tangents meet");
  EXPECT_EQ(sk::curves::make(t.editor(), "Midpoint line", clicks, 0.5),
            "Midpoint line takes 2 clicks: click the line's middle, click one end");
}

TEST(SketchCurves, HowToLinesOfTheArmedTool) {
  SketchTab t;
  struct Case {
    std::string title;
    Tool tool;
    bool picked;
    std::optional<std::string_view> how;
  };
  const auto a = line(t, 0, 0, 10, 0);
  // The title and the tool both matter. "Split" and "Trim" share Tool::Trim and differ by title,
  // "Offset" changes its line once something is picked, and a tool without a line of its own gives
  // nullopt.
  for (const Case& c : {Case{"Text", Tool::Select, false, "Text \u00b7 type it, then click where it starts"},
                        Case{"Split", Tool::Trim, false, "Split \u00b7 click a curve where it splits"},
                        Case{"Trim", Tool::Trim, false, "Trim \u00b7 click a piece, or drag across pieces"},
                        Case{"Offset", Tool::Offset, false, "Offset \u00b7 click a line or a chain"},
                        Case{"Offset", Tool::Offset, true, "Offset \u00b7 click the side, or type a distance"},
                        Case{"Horizontal ordinate", Tool::HorizontalOrdinate, false,
                             "Ordinate \u00b7 click the zero point, then each point"},
                        Case{"Line", Tool::Line, false, std::nullopt}}) {
    t.arm(c.title);
    t.editor().tool = c.tool;
    // Clears the line picked for the second "Offset" case, which would otherwise carry over into
    // the cases after it.
    t.editor().selection.clear();
    if (c.picked) {
      t.editor().selection = {Selection::entity(a)};
    }
    EXPECT_EQ(sk::tool_how(t.s()), c.how) << c.title;
  }
}

TEST(SketchAgentTools, WordsFindTheirCommand) {
  // Case, spaces and underscores make no difference to the match.
  for (const std::string_view word : {"close_gaps", "Close Gaps", "closegaps"}) {
    EXPECT_EQ(sk::sketch_tool(word), std::optional(Command{Command::CloseGaps{}})) << word;
  }
  EXPECT_EQ(sk::sketch_tool("3 Point Rectangle"), std::optional(Command{Command::Tool{Tool::ThreePointRectangle}}));
  // Split has no tool of its own and shares Trim's, so the command alone does not tell which of
  // the two was asked for.
  EXPECT_EQ(sk::sketch_tool("Split"), std::optional(Command{Command::Tool{Tool::Trim}}));
  EXPECT_EQ(sk::sketch_tool("Coincident"), std::nullopt);
}

TEST(SketchAgentTools, TheSpecialToolsOnTheSession) {
  SketchTab t;
  auto& session = t.session();
  const std::vector<Vec2> none;
  // There are three kinds of answer: NotMine when the word is not one of these tools, a string
  // saying what is missing or wrong, and Did once the work is done.
  EXPECT_EQ(sk::agent_tool(session, "Coincident", none, std::nullopt), sk::AgentAnswer{sk::NotMine{}});
  // The angle given is a good one, yet the answer asks for curves, so missing picks are reported
  // ahead of anything about the value.
  EXPECT_EQ(sk::agent_tool(session, "Rotate entities", none, "90deg"),
            sk::AgentAnswer{std::string("Rotate entities needs the curves picked: ids=")});
  EXPECT_EQ(sk::agent_tool(session, "text", none, "Hi"),
            sk::AgentAnswer{std::string("Text needs at=x,y and value=<its words>")});
  EXPECT_TRUE(session.editor.sketch.entities.empty());
  const auto a = line(t, 0, 0, 10, 0);
  const auto b = line(t, 0, 4, 6, 4);
  session.editor.selection = {Selection::entity(a), Selection::entity(b)};
  EXPECT_EQ(sk::agent_tool(session, "scale_entities", none, "twice"),
            sk::AgentAnswer{std::string("Scale entities needs value= (a number)")});
  const double before = *session.editor.sketch.measure(a) + *session.editor.sketch.measure(b);
  // Spaces around the number are ignored, and the unit does not alter it: " 2mm " scales by 2.
  EXPECT_EQ(sk::agent_tool(session, "Scale entities", none, " 2mm "), sk::AgentAnswer{sk::Did{}});
  // The lengths 10 and 6 add up to 16 and must become 32. With a at 20 on its own, b has to be 12,
  // so both curves grew by the same factor.
  EXPECT_NEAR(*session.editor.sketch.measure(a) + *session.editor.sketch.measure(b), 2 * before, 1e-9);
  EXPECT_NEAR(*session.editor.sketch.measure(a), 20.0, 1e-9);
  EXPECT_EQ(sk::agent_tool(session, "Rotate entities", none, "90deg"), sk::AgentAnswer{sk::Did{}});
  const auto turned = session.editor.sketch.line(a);
  // A quarter turn stands the horizontal line upright, so its ends share one x. The centre of the
  // turn is left open.
  EXPECT_NEAR(turned->first.x, turned->second.x, 1e-9);
  const std::vector<Vec2> three{{30, 0}, {40, 0}, {35, 5}};
  EXPECT_EQ(sk::agent_tool(session, "parabola", three, std::nullopt), sk::AgentAnswer{sk::Did{}});
  EXPECT_EQ(with_noun(session.editor.sketch, "Parabola").size(), 1u);
  // A plain line that belongs to no group, so the tool has to answer with what to pick instead of
  // Did.
  session.editor.selection = {Selection::entity(a)};
  const auto exploded = sk::agent_tool(session, "Explode group", none, std::nullopt);
  ASSERT_TRUE(std::holds_alternative<std::string>(exploded));
  EXPECT_TRUE(std::get<std::string>(exploded).starts_with("Explode group \u00b7 pick a rectangle"));
}

}  // namespace sketch_tools_test
