// What an armed verb command says and allows: prompt lines from its slots, the pick fields' labels, a
// selected sketch's hint, whether a sketch lies on the part, the form's extra options, changed hole choices
// against the inch table, and two-sided revolve angles.
#include <gtest/gtest.h>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_prompts_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::edge_item;
using command_support::near;
using ombric_part::part::Part;
using ombric_part::schema::PickType;

// Arms a verb the way a selection would: fill_edit sorts the items into the verb's slots, and what
// they leave open is what the prompts ask for. The result is dereferenced unchecked, so title must
// be a verb that has a fill.
Command armed(const Part& part, std::string title, std::vector<Item> items = {}) {
  Command c;
  c.title = std::move(title);
  // Reads c.title, since title was moved from on the line above.
  c.fill = *command::fill_edit(part, c.title, items, std::nullopt);
  return c;
}

// Adds a sketch on a level plane at the given height and rebuilds, so the part's results take it
// in before a test asks about it. normal_z is 1 or -1, facing up or down.
std::uint64_t sketch_at(Part& part, double height, double normal_z, ombric_sketch::model::Sketch s) {
  ombric_sketch::plane::SketchPlane plane;
  plane.origin = {0, 0, height};
  plane.normal = {0, 0, normal_z};
  // The y axis flips together with the normal, so y cross normal stays (1, 0, 0) for both signs
  // and the frame remains right-handed.
  plane.y_axis = {0, normal_z, 0};
  const auto id = part.add_sketch("", std::move(s), fk::Placement::Plane{plane});
  part.rebuild();
  return id;
}

// The least a sketch can hold, for tests where only its plane matters.
ombric_sketch::model::Sketch one_point() {
  ombric_sketch::model::Sketch s;
  s.add_point(1, 1);
  return s;
}

TEST(CommandPrompts, AsksForTheFirstOpenSlot) {
  command_support::FilletedBox box;
  const Item edge = edge_item(*box.part.edge_ref(0, box.edges_at(10).at(0)));
  EXPECT_EQ(command::asks(armed(box.part, "Fillet"), box.part), "Pick edges or faces to round (0 selected)");
  // One edge satisfies the slot, so there is nothing left to ask, although more edges could still
  // be added.
  EXPECT_EQ(command::asks(armed(box.part, "Fillet", {edge}), box.part), std::nullopt);
  EXPECT_EQ(command::asks(armed(box.part, "Chamfer"), box.part), "Pick edges or faces to bevel (0 selected)");

  // A revolve with its profile and no axis asks for the axis without a count.
  ombric_sketch::model::Sketch square;
  // Four lines joined end to end make a closed 5 by 5 loop, which gives the revolve a region to
  // use as its profile.
  square.add_line(50, 0, 55, 0);
  square.add_line(55, 0, 55, 5);
  square.add_line(55, 5, 50, 5);
  square.add_line(50, 5, 50, 0);
  const auto sketch = sketch_at(box.part, 0, 1, std::move(square));
  // The sketch fills the profile slot, so the axis slot is the first open one and its wording is
  // what comes back.
  const auto revolve = armed(box.part, "Revolve", {Item{Item::Sketch{sketch}}});
  EXPECT_EQ(command::asks(revolve, box.part), "Needs an axis: a sketch line, an edge or an axis");
}

TEST(CommandPrompts, ShellAsksByTheBodies) {
  command_support::FilletedBox box;
  // With a single body there is no doubt about which one to hollow, so an empty selection is
  // already a complete command and asks for nothing.
  EXPECT_TRUE(command::hollows_closed(armed(box.part, "Shell"), box.part));
  EXPECT_EQ(command::asks(armed(box.part, "Shell"), box.part), std::nullopt);

  // Copies, so the box stays as it was for the hollow case further down.
  Part two = box.part;
  command_support::add_block(two, 60, 0, 70, 10, 5);
  // The prompt depends on there being two separate bodies; had the block merged with the box, the
  // checks below would test the wrong case.
  ASSERT_EQ(two.results.back().bodies->size(), 2u);
  EXPECT_FALSE(command::hollows_closed(armed(two, "Shell"), two));
  EXPECT_EQ(command::asks(armed(two, "Shell"), two),
            "Pick the faces to leave open, or a part to hollow closed (0 selected)");

  Part hollow = box.part;
  // A shell with no open faces: the body is hollowed closed.
  hollow.add("", fk::FeatureKind::Shell{{}, 1.0});
  hollow.rebuild();
  // Still one body, so the new prompt comes from the part being hollow and not from a choice
  // between bodies.
  ASSERT_EQ(hollow.results.back().bodies->size(), 1u);
  Command shell = armed(hollow, "Shell");
  EXPECT_TRUE(command::hollow_already(shell, hollow));
  EXPECT_EQ(command::asks(shell, hollow), "The part is hollow already: pick the faces to leave open");
  // Reopening a shell is never "hollow already".
  shell.editing = hollow.state.features.back().id;
  EXPECT_FALSE(command::hollow_already(shell, hollow));
}

TEST(CommandPrompts, Wells) {
  struct WellRow {
    // Title, tag and pick type together decide the label. Shell with a Body pick is "Part", but
    // with a FeatureRow it is "Open faces", so no single column is enough.
    std::string_view title;
    ombric_core::commands::NeedKind::Tag tag;
    PickType pick;
    std::string_view label;
  };
  using T = ombric_core::commands::NeedKind::Tag;
  const WellRow rows[] = {
      {"Revolve", T::Pick, PickType::Axis, "Axis"},       {"Pattern", T::Pick, PickType::Direction, "Direction"},
      {"Extrude", T::Pick, PickType::Direction, "Profile"}, {"Hole", T::Pick, PickType::Plane, "Face"},
      {"Shell", T::Pick, PickType::Body, "Part"},         {"Shell", T::Pick, PickType::Face, "Open faces"},
      {"Shell", T::FeatureRow, PickType::Body, "Open faces"}, {"Plane", T::Pick, PickType::Face, "Reference"},
      {"Mirror", T::Plane, PickType::Sketch, "Mirror plane"}, {"Mirror", T::Pick, PickType::Plane, "Mirror plane"},
      {"Mirror", T::Pick, PickType::Face, "Seed"},        {"Fillet", T::Pick, PickType::Edge, "Edges"},
      {"Pattern", T::FeatureRow, PickType::Feature, "Seed"}, {"Chamfer", T::Pick, PickType::Edge, "Edges"},
      {"Revolve", T::Pick, PickType::Region, "Profile"},  {"Loft", T::Pick, PickType::Region, "Profile"},
  };
  // well takes the tag as a plain number, hence the cast. Only the label is compared here; the
  // second half of the pair, the prompt, is checked on the commands below.
  for (const auto& row : rows)
    EXPECT_EQ(command::well(row.title, static_cast<std::uint8_t>(row.tag), row.pick).first, row.label)
        << row.title << " " << static_cast<int>(row.pick);

  Command pattern;
  pattern.title = "Pattern";
  // Choice 1 turns the pattern about an axis, so the same Direction pick now has to be labelled
  // and prompted as an axis.
  pattern.choices = {{"pattern", 1}};
  EXPECT_EQ(command::well_of(pattern, 0, PickType::Direction),
            (std::pair<std::string_view, std::string_view>{
                "Axis", "Pick an axis to turn about: an edge, a face or an origin axis"}));
  // Choices are appended, never replaced, and the last entry of a name counts: after 1 and then 0
  // the pattern is back to a direction.
  pattern.choices.emplace_back("pattern", 0);
  EXPECT_EQ(command::well_of(pattern, 0, PickType::Direction).first, "Direction");

  // A Hole on a position sketch's points asks for the sketch whatever the slot.
  Command hole;
  hole.title = "Hole";
  // Without any slots the hole takes the plain label for a Plane pick, the baseline for the case
  // below.
  EXPECT_EQ(command::well_of(hole, 0, PickType::Plane).first, "Face");
  using ombric_core::selection::item::SketchItem;
  using ombric_core::selection::item::SketchWhat;
  ombric_core::slots::Slot points;
  points.need = {{ombric_core::commands::NeedKind::Tag::SketchPoint, PickType::Sketch}, {1, std::nullopt}};
  points.items.emplace_back(Item{Item::SketchEntity{SketchItem{4, SketchWhat{SketchWhat::Point{9}}}}},
                            ombric_core::slots::By::Selected);
  hole.fill.slots = {points};
  hole.fill.alternative = 1;
  // The question is still put for a Plane pick, yet the answer is about points: the filled point
  // slot and the alternative override what the pick type alone would say.
  EXPECT_EQ(command::well_of(hole, 0, PickType::Plane),
            (std::pair<std::string_view, std::string_view>{"Points", "Pick a sketch with points for the holes"}));
}

TEST(CommandPrompts, SketchOffers) {
  command_support::FilletedBox box;
  ombric_sketch::model::Sketch points;
  points.add_point(5, 5);
  points.add_point(15, 5);
  ombric_sketch::model::Sketch lines;
  // A single open line encloses no region, and its ends are not offered as hole positions, so this
  // sketch gets the edit hint only.
  lines.add_line(0, 0, 5, 0);
  const auto with_points = sketch_at(box.part, 10, 1, std::move(points));
  const auto with_lines = sketch_at(box.part, 10, 1, std::move(lines));
  // The hint follows from what the sketch contains: a closed region offers extrude and cut, loose
  // points offer holes, and editing is offered in every case.
  EXPECT_EQ(command::sketch_offers(box.part, box.sketch), "⏎ edits it · E extrudes it · ⇧E cuts it");
  EXPECT_EQ(command::sketch_offers(box.part, with_points), "⏎ edits it · H drills a hole at each point");
  EXPECT_EQ(command::sketch_offers(box.part, with_lines), "⏎ edits it");
  EXPECT_FALSE(command::unsolved(box.part, box.sketch));
  EXPECT_FALSE(command::unsolved(box.part, box.box));
  // An id that the part does not hold answers false instead of failing.
  EXPECT_FALSE(command::unsolved(box.part, 999));
}

TEST(CommandPrompts, IntoPartByTheSketchPlane) {
  // The box spans z 0 to 10; a sketch facing +z is into the part when no vertex stands more than 0.001 in
  // front of it and one stands behind.
  struct IntoRow {
    double height;
    double normal_z;
    bool into;
  };
  // Signed distance along the normal explains the rows. At 9.9991 facing up, the top vertices
  // stand 0.0009 in front, within 0.001, so it is into the part; at 9.998 they stand 0.002 in
  // front and it is not. At 20 facing up everything lies behind, so the plane need not touch the
  // part; facing down from there, everything is in front.
  const IntoRow rows[] = {{10, 1, true},     {10.0009, 1, true}, {9.9991, 1, true}, {9.998, 1, false},
                          {0, 1, false},     {0, -1, true},      {-0.0009, -1, true}, {5, 1, false},
                          {20, 1, true},     {20, -1, false}};
  for (const auto& row : rows) {
    // A fresh box for each row, since sketch_at adds to the part it is given.
    command_support::FilletedBox box;
    const auto sketch = sketch_at(box.part, row.height, row.normal_z, one_point());
    EXPECT_EQ(command::into_part(box.part, sketch), row.into) << row.height << " " << row.normal_z;
  }
  command_support::FilletedBox box;
  EXPECT_FALSE(command::into_part(box.part, box.box));
  EXPECT_FALSE(command::into_part(box.part, 999));
  // Every vertex within 0.001 of the plane: nothing lies behind it.
  Part empty = Part::new_();
  // With no solid there are no vertices. Nothing stands in front, but nothing stands behind
  // either, and both halves of the rule are needed.
  EXPECT_FALSE(command::into_part(empty, sketch_at(empty, 0, 1, one_point())));
}

TEST(CommandPrompts, ExtraOptions) {
  struct OptionRow {
    std::string_view title;
    std::vector<std::pair<std::string, std::uint64_t>> choices;
    std::vector<std::string> options;
    std::string_view label;
    std::string answer;  // "name=index" or the refusal
  };
  // A draft and a second direction exclude each other, but only when switching one on. With both
  // already set, either can still be switched off, as the rows answering second side=0 and draft=0
  // show. The row with draft 1 and then 0 counts as no draft, because the last entry wins.
  const OptionRow rows[] = {
      {"Extrude", {{"draft", 1}}, {}, "Second side", "A draft runs one way · turn off the draft first"},
      {"Extrude", {{"draft", 1}, {"second side", 1}}, {}, "Second side", "second side=0"},
      {"Extrude", {{"draft", 1}, {"draft", 0}}, {}, "Second side", "second side=1"},
      {"Extrude", {}, {"Mid-plane"}, "Draft", "A draft runs one way · turn off Mid-plane and the second side first"},
      {"Extrude", {{"second side", 2}}, {}, "Draft", "A draft runs one way · turn off Mid-plane and the second side first"},
      {"Extrude", {{"draft", 1}}, {"Mid-plane"}, "Draft", "draft=0"},
      {"Extrude", {}, {}, "Draft", "draft=1"},
      {"Extrude", {}, {}, "Start offset", "start=1"},
      {"Extrude", {{"start", 1}}, {}, "Start offset", "start=0"},
      {"Extrude", {}, {}, "Thin", "Not built yet · comes in a later build"},
      {"Fillet", {}, {}, "More", "Variable radius and setback come later"},
      {"Chamfer", {}, {}, "More", "Not built yet · comes in a later build"},
      {"Shell", {}, {}, "More", "Not built yet · comes in a later build"},
  };
  for (const auto& row : rows) {
    Command c;
    c.title = std::string(row.title);
    c.choices = row.choices;
    c.options = row.options;
    const auto got = command::more_action(c, row.label);
    // Folds the answer and the refusal into one string, so a single table column can hold either.
    const std::string text = got ? got->first + "=" + std::to_string(got->second) : got.error();
    EXPECT_EQ(text, row.answer) << row.title << " " << row.label;
  }
  // Pressing Start offset twice, applying the answer each time.
  Command extrude;
  extrude.title = "Extrude";
  // The first press answers 1 and the second 0. That works only because each answer is pushed back
  // into the choices, where the next call reads it.
  for (const std::uint64_t want : {1u, 0u}) {
    const auto got = command::more_action(extrude, "Start offset");
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, (std::pair<std::string, std::uint64_t>{"start", want}));
    extrude.choices.push_back(*got);
  }
}

TEST(CommandPrompts, ChoicesAgainstTheInchTable) {
  struct ChoiceRow {
    // The state of the command before the choice; name and index are the choice being tried on it.
    std::vector<std::pair<std::string, std::uint64_t>> choices;
    std::vector<std::string> options;
    std::string_view name;
    std::uint64_t index;
    std::string refusal;  // empty: accepted
  };
  const std::string sink = "Hole · The ANSI inch table has no countersinks · choose Counterbore, or ISO metric";
  const std::string insert = "Hole · Heat-set inserts come in metric sizes (M2 to M10) · choose ISO metric for an insert";
  const std::string loose = "Hole · ANSI inch clearance holes fit close or normal (free), not loose · choose one of those";
  // Standard 1 is the inch table and 0 is metric. The same choice is tried under both where it
  // matters: seat 1 and type 3 are refused for inch and accepted for metric. Seat 1 also passes
  // with inch while the Seat option is off, and fit 2 passes once type 2 makes the hole tapped.
  const ChoiceRow rows[] = {
      {{{"standard", 1}}, {"Seat"}, "seat", 1, sink},
      {{{"standard", 1}}, {"Seat"}, "seat", 2, ""},
      {{{"standard", 0}}, {"Seat"}, "seat", 1, ""},
      {{{"standard", 1}}, {}, "seat", 1, ""},  // no seat while the option is off
      {{{"standard", 1}}, {}, "type", 3, insert},
      {{{"standard", 0}}, {}, "type", 3, ""},
      {{{"standard", 1}}, {}, "fit", 2, loose},
      {{{"standard", 1}, {"type", 2}}, {}, "fit", 2, ""},  // tapped holes have no fit
      {{{"standard", 1}}, {"Seat"}, "fit", 2, loose},
      {{{"standard", 1}}, {}, "fit", 0, ""},
  };
  for (const auto& row : rows) {
    Command hole;
    hole.title = "Hole";
    hole.choices = row.choices;
    hole.options = row.options;
    const auto got = command::choose(hole, row.name, row.index);
    if (row.refusal.empty()) {
      ASSERT_TRUE(got) << row.name << " " << got.error();
      // An accepted choice comes back alone, not merged with the choices the command already had;
      // the caller gets only what changes.
      EXPECT_EQ(got->choices, (std::vector<std::pair<std::string, std::uint64_t>>{{std::string(row.name), row.index}}));
    } else {
      // error() may be read only when there is no value, so a choice accepted by mistake becomes
      // an empty string and fails the comparison.
      EXPECT_EQ(got.has_value() ? std::string() : got.error(), row.refusal) << row.name << " " << row.index;
    }
  }
}

TEST(CommandPrompts, ChoosingTheInchTableBringsItsChanges) {
  Command hole;
  hole.title = "Hole";
  // An insert with a loose fit, the two settings the inch table refuses when chosen directly.
  hole.choices = {{"type", 3}, {"fit", 2}};
  const auto got = command::choose(hole, "standard", 1);
  ASSERT_TRUE(got);
  // Switching to inch is not refused for those settings but moves both to 1 in the same answer.
  // The vectors compare in order, so standard must come first.
  EXPECT_EQ(got->choices,
            (std::vector<std::pair<std::string, std::uint64_t>>{{"standard", 1}, {"type", 1}, {"fit", 1}}));
  // Other verbs answer with the choice alone, whatever it is.
  Command pattern;
  pattern.title = "Pattern";
  const auto one = command::choose(pattern, "pattern", 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->choices, (std::vector<std::pair<std::string, std::uint64_t>>{{"pattern", 1}}));
  // Nor does the choice bring any changed field values with it.
  EXPECT_TRUE(one->values.empty());
}

TEST(CommandPrompts, TwoAnglesWithinOneTurn) {
  using Values = std::vector<std::pair<std::string, double>>;
  struct AngleRow {
    Values in;
    Values out;
  };
  // The two angles may add up to 360 at most, and the first one gives way: 300 + 90 is over, so
  // Angle becomes 360 - 90 = 270 and moves to the end of the list, while 200 + 90 = 290 leaves the
  // list untouched. A missing Angle acts as a full 360, which is why Angle 2 at 0 alone needs no
  // change. With 350 and 10 both named Angle, the first counts (350 + 20 is over) and both are
  // replaced by a single 340.
  const AngleRow rows[] = {
      {{{"Angle", 300}, {"Angle 2", 90}}, {{"Angle 2", 90}, {"Angle", 270}}},
      {{{"Angle", 200}, {"Angle 2", 90}}, {{"Angle", 200}, {"Angle 2", 90}}},
      {{{"Angle", 300}, {"Depth", 4}}, {{"Depth", 4}, {"Angle", 270}}},   // no second angle: 90
      {{{"Angle", 270}}, {{"Angle", 270}}},                              // exactly one turn
      {{{"Depth", 4}}, {{"Depth", 4}, {"Angle", 270}}},                  // no first angle: 90 > 0
      {{{"Angle 2", 0}}, {{"Angle 2", 0}}},
      {{{"Angle", 350}, {"Angle", 10}, {"Angle 2", 20}}, {{"Angle 2", 20}, {"Angle", 340}}},
  };
  for (const auto& row : rows) EXPECT_EQ(command::fit_two_angles(row.in), row.out);
}

}  // namespace engine_command_prompts_test
