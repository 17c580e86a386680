// The form a verb command stands for on the filleted box: refusals before anything is built, the pattern
// kinds, tangent chains, starting values by unit, hole places, and the options of an extrude or revolve
// read back exactly as they were put in.
#include <gtest/gtest.h>

#include <set>

#include "ombric_part/refs.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"

namespace engine_command_form_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::near;
using ombric_core::form::EndCondition;
using ombric_core::form::Form;
using ombric_core::form::FormKind;
using ombric_core::form::WorldAxis;

// The filleted box with a square sketched on its top face and one on the top plane under it.
struct FormBox : command_support::FilletedBox {
  // Feature ids of the two sketches, which the tests pass to region() to pick a profile. They are
  // set in the constructor and stay 0 until then.
  std::uint64_t lid = 0;
  std::uint64_t floor = 0;
  FormBox() {
    // The base class has already built the filleted box when this runs, so its top face can be
    // found and referenced. One rebuild after both sketches is enough, as neither is placed on the
    // other.
    const auto top = face_where([](command_support::Vec3 p) { return near(p.z, 10); });
    lid = part.add_sketch("", square(), fk::Placement::Face{*part.face_ref(0, *top)});
    floor = part.add_sketch("", square(), ombric_core::form::StandardPlane::placement(ombric_core::form::StandardPlane::Top));
    part.rebuild();
  }
  static ombric_sketch::model::Sketch square() { return command_support::rectangle(10, 10, 20, 20); }
};

// Returns the number as the form's text, so formulas and formatting can be checked as well. A
// missing name gives "(none)", which can't be mistaken for a number that is present but empty.
std::string number_text(const Form& form, std::string_view name) {
  for (const auto& n : form.numbers)
    if (n.name == name) return n.text;
  return "(none)";
}

// Most of these commands start from a normal fill and are then pushed into a state the form must
// turn down. The expected texts are matched in full, so changing a message means changing it here
// too.
TEST(CommandForm, RefusalsBeforeAnyForm) {
  FormBox b;
  Command hole_on_vertex = b.verb("Hole", {b.top_face()});
  hole_on_vertex.fill.alternative = 2;
  Command pattern_of_bodies = b.verb("Pattern", {Item{Item::Feature{b.box}}});
  pattern_of_bodies.fill.alternative = 1;
  // The slot is filled by hand: it asks for a plane but holds an edge. That skips fill_edit, so it
  // is form_in itself that has to notice the mismatch.
  Command plane_on_edge{.title = "Plane"};
  ombric_core::slots::Slot slot;
  slot.need = {{ombric_core::commands::NeedKind::Tag::Pick, ombric_part::schema::PickType::Plane}, {1, std::nullopt}};
  slot.items = {{b.top_edge(0), ombric_core::slots::By::Selected}};
  plane_on_edge.fill.slots = {slot};
  Command few = b.verb("Pattern", {Item{Item::Feature{b.box}}});
  // A Count of 1 would leave just the original, one below the smallest pattern of 2.
  few.values = {{"Count", 1}};
  // The face is picked but no place on it is given, so this differs from the working hole further
  // down only by its missing places.
  Command no_place = b.verb("Hole", {b.top_face()});
  Command revolve_no_axis = b.verb("Revolve", {b.region(b.floor)});
  // The second row, "extrude" in lower case, shows that titles are matched with case: it is
  // refused just as the unknown "Sweep" is.
  const struct {
    Command command;
    std::string_view refusal;
  } cases[] = {
      {Command{.title = "Sweep"}, "Sweep isn't on the kernel yet"},
      {Command{.title = "extrude"}, "extrude isn't on the kernel yet"},
      {hole_on_vertex, "Hole takes a flat face, or a sketch with points \u00b7 not a vertex"},
      {pattern_of_bodies, "Pattern repeats features \u00b7 pick the part's features in the tree"},
      {plane_on_edge, "Pick a plane or a flat face"},
      {few, "A pattern needs at least 2 copies \u00b7 type a Count of 2 or more"},
      {no_place, "Click on the face where each hole goes"},
      {revolve_no_axis, "Needs an axis: a sketch line, an edge or an axis"},
  };
  for (const auto& c : cases) {
    const auto form = c.command.form_in(b.part);
    // Stops before error() is read when a form did come back, as there would be no refusal to
    // compare.
    ASSERT_FALSE(form.has_value()) << c.refusal;
    EXPECT_EQ(form.error(), c.refusal);
  }
}

TEST(CommandForm, PatternKindFollowsTheLastChoice) {
  FormBox b;
  Command c = b.verb("Pattern", {Item{Item::Feature{b.box}}});
  c.choices = {{"pattern", 1}};
  EXPECT_EQ(c.form_in(b.part)->kind, FormKind::CircularPattern);
  // Choices are a list of name and number pairs that may repeat a name. After this the list holds
  // pattern 1 and then pattern 0, and the later entry decides, giving a linear pattern.
  c.choices.emplace_back("pattern", 0);
  const auto linear = c.form_in(b.part);
  ASSERT_TRUE(linear) << linear.error();
  EXPECT_EQ(linear->kind, FormKind::LinearPattern);
  EXPECT_EQ(linear->features, std::vector<std::uint64_t>{b.box});
  // An untouched Count gives 3 copies in any unit.
  EXPECT_EQ(number_text(*linear, "count"), "3");
  // Lengths start from a different value in inches, as the fillet size does, but a count has no
  // unit and must stay at 3.
  b.part.state.meta.units = fk::LengthUnit::Inch;
  EXPECT_EQ(number_text(*c.form_in(b.part), "count"), "3");
}

TEST(CommandForm, TangentChainBringsEachTopEdgeOnce) {
  FormBox b;
  const auto top = b.edges_at(10);
  ASSERT_EQ(top.size(), 8u);  // four sides and four rounded corners, tangent all round
  // Two picks on one chain, and the same edge twice.
  Command c = b.verb("Fillet", {b.top_edge(0), b.top_edge(3)});
  c.options = {"Tangent chain"};
  // Resolves each edge of the form back to an index in the current body and compares the set with
  // the top edges. The set alone would hide repeats: nine references to eight edges still give
  // eight indexes, so the number of references is compared too. That also catches a reference that
  // fails to resolve and is skipped.
  const auto is_top = [&](const Form& form) {
    std::set<std::size_t> found;
    for (const auto& edge : form.edges) {
      const auto at = ombric_part::refs::resolve_edge(*b.part.results.back().bodies, edge);
      if (at) found.insert(at->index);
    }
    return found == std::set<std::size_t>(top.begin(), top.end()) && form.edges.size() == top.size();
  };
  const auto chained = c.form_in(b.part);
  ASSERT_TRUE(chained) << chained.error();
  EXPECT_TRUE(is_top(*chained));
  // Without the option the picks stay as they are.
  c.options.clear();
  EXPECT_EQ(c.form_in(b.part)->edges.size(), 2u);

  // A reopened fillet keeps its own edges until it is repicked; then the chain comes from the picks.
  const std::uint64_t round = b.part.add("", fk::FeatureKind::Blend{fk::BlendKind::Fillet, {*b.part.edge_ref(0, top[0])}, 1.0});
  b.part.rebuild();
  Command reopened{.title = "Fillet", .options = {"Tangent chain"}, .editing = round};
  reopened.fill = c.fill;
  const auto kept = reopened.form_in(b.part);
  ASSERT_TRUE(kept) << kept.error();
  // The option is on, yet the stored edge is not extended along its chain. Merely opening a fillet
  // must not change what it rounds.
  EXPECT_EQ(kept->edges.size(), 1u);
  // Nothing but this flag changes, and the form switches from the stored edge to the picks with
  // their whole chain.
  reopened.repicked = true;
  const auto repicked = reopened.form_in(b.part);
  ASSERT_TRUE(repicked) << repicked.error();
  EXPECT_EQ(repicked->edges.size(), top.size());
}

TEST(CommandForm, StartingValuesFollowTheUnit) {
  FormBox b;
  Command fillet = b.verb("Fillet", {b.top_edge(0)});
  EXPECT_EQ(number_text(*fillet.form_in(b.part), "size"), "2");
  // The same command is asked again after the unit changes. Its start is worked out when the form
  // is made, so it moves from 2 to 0.1 without the command being touched.
  b.part.state.meta.units = fk::LengthUnit::Inch;
  EXPECT_EQ(number_text(*fillet.form_in(b.part), "size"), "0.1");
  // A typed value wins over the start, a formula over the value.
  fillet.values = {{"Radius", 0.25}};
  EXPECT_EQ(number_text(*fillet.form_in(b.part), "size"), "0.25");
  // The typed 0.25 is still in values, so this shows the formula outranking it. The formula
  // reaches the form as written, not worked out to a number.
  fillet.formulas = {{"Radius", "w / 4"}};
  EXPECT_EQ(number_text(*fillet.form_in(b.part), "size"), "w / 4");
}

TEST(CommandForm, EnteredValuesOfAReopenedFeature) {
  FormBox b;
  Command shell{.title = "Shell", .values = {{"Thickness", 2}}};
  // The stored thickness equals the 2 in the command's values. That equality is what makes the
  // value count as untouched once the command edits this feature.
  const std::uint64_t hollow = b.part.add("", fk::FeatureKind::Shell{{}, 2.0});
  b.part.rebuild();
  // New: every typed value counts.
  EXPECT_EQ(shell.entered(b.part, "Thickness"), 2.0);
  shell.editing = hollow;
  // Shown and left alone: not entered; changed, or following a formula: entered.
  EXPECT_EQ(shell.entered(b.part, "Thickness"), std::nullopt);
  shell.formulas = {{"Thickness", "t"}};
  EXPECT_EQ(shell.entered(b.part, "Thickness"), 2.0);
  EXPECT_EQ(shell.field_text("Thickness", 2.0), "t");
  shell.formulas.clear();
  // The first entry repeats the stored thickness and the second differs from it, so the 3 is what
  // counts as entered.
  shell.values = {{"Thickness", 2}, {"Thickness", 3}};
  EXPECT_EQ(shell.entered(b.part, "Thickness"), 3.0);
  // Without a formula the field shows the number itself, with no trailing decimals: 3.0 becomes
  // "3".
  EXPECT_EQ(shell.field_text("Thickness", 3.0), "3");
  // A feature that is gone: every value counts again.
  shell.editing = 999;
  // Both entries, 2 and 3, are still in the list. No stored thickness is left to set the 2 aside
  // as unchanged, so the earlier entry is the answer here, where 3 was before.
  EXPECT_EQ(shell.entered(b.part, "Thickness"), 2.0);
}

TEST(CommandForm, HoleTakesItsPlacesAndUpToFace) {
  FormBox b;
  Command hole = b.verb("Hole", {b.top_face()});
  hole.places = {{12, 8}, {30, 20}};
  // Holds one entry for each place, both empty because these places are bare coordinates with no
  // sketch point behind them. Keep the two lists the same length.
  hole.place_points = {std::nullopt, std::nullopt};
  const auto form = hole.form_in(b.part);
  ASSERT_TRUE(form) << form.error();
  EXPECT_EQ(form->positions, hole.places);
  // The angle is in radians: 30 degrees is pi / 6, about 0.5236. It is set although the command
  // chose nothing for it.
  EXPECT_NEAR(*form->teardrop_angle, 0.5235987755982988, 1e-15);
  EXPECT_FALSE(form->face);
  hole.options = {"Up to\u2026"};
  // An edge can't end a hole, so the target is checked when the form is made and refused with a
  // text of its own. Replacing it with the flat top face is enough to make the same command work.
  hole.target = b.top_edge(0);
  EXPECT_EQ(hole.form_in(b.part).error(), "Click the flat face the holes run up to");
  hole.target = b.top_face();
  EXPECT_TRUE(hole.form_in(b.part)->face);
}

// One row: what is switched on, chosen and typed, and what the form holds afterwards.
struct OptionRow {
  std::string_view title{};
  std::vector<std::string> options{};
  std::vector<std::pair<std::string, std::uint64_t>> choices{};
  std::vector<std::pair<std::string, double>> values{};
  // The defaults from here down describe a form with nothing switched on, so a row spells out only
  // what its options change. Every field is compared for every row, which also catches an option
  // that alters something it shouldn't.
  fk::LengthUnit unit = fk::LengthUnit::Millimeter;
  fk::Mode mode = fk::Mode::Add;
  // Removing material turns the direction round by itself, and Reverse turns it once more.
  // "Remove" alone therefore gives true, "Remove" with "Reverse" gives false, and "Reverse" on a
  // new part gives true.
  bool flip = false;
  // When several ends are switched on, one wins: Mid-plane over Through all, and Through all over
  // Up to. A revolve ignores Up to and stays Blind.
  EndCondition end = EndCondition::Blind;
  // The angle is in radians, and the flag is true for draft choice 2. An untouched angle is 3
  // degrees, 0.05236, and a typed 5 gives 0.08727. The out-of-range choice 7 acts like choice 1.
  std::optional<std::pair<double, bool>> taper{};
  // The untouched depth depends on the unit: 10 in millimetres, 1 in centimetres, 0.5 in inches.
  // The flag is true for choice 2. Mid-plane leaves this empty even when a second side is chosen,
  // because it already covers both sides.
  std::optional<ombric_core::form::SecondDirection> second{};
  // Set only when the wall is switched on, so a wall side chosen without it changes nothing.
  // Out-of-range sides such as 5 and 9 become Both. The untouched thickness is 2 in millimetres
  // and 0.1 in inches.
  std::optional<ombric_core::form::Thin> thin{};
  std::optional<std::string> angle2{};
};

TEST(CommandForm, ExtrudeAndRevolveOptions) {
  using ombric_core::form::SecondDirection;
  using ombric_core::form::Thin;
  const OptionRow rows[] = {
      {.title = "Extrude"},
      {.title = "Extrude", .options = {"Remove"}, .mode = fk::Mode::Cut, .flip = true},
      {.title = "Extrude", .options = {"Remove", "Reverse"}, .mode = fk::Mode::Cut},
      {.title = "Extrude", .options = {"New part", "Reverse"}, .mode = fk::Mode::NewBody, .flip = true},
      {.title = "Extrude", .options = {"Intersect"}, .mode = fk::Mode::Intersect},
      {.title = "Extrude", .options = {"Through all", "Mid-plane"}, .end = EndCondition::MidPlane},
      {.title = "Extrude", .options = {"Up to\u2026", "Through all"}, .end = EndCondition::ThroughAll},
      {.title = "Extrude", .choices = {{"draft", 1}}, .taper = std::pair{0.05235987755982989, false}},
      {.title = "Extrude", .choices = {{"draft", 2}}, .values = {{"Draft angle", 5}},
       .taper = std::pair{0.08726646259971647, true}},
      {.title = "Extrude", .choices = {{"draft", 7}}, .taper = std::pair{0.05235987755982989, false}},
      {.title = "Extrude", .choices = {{"second side", 2}}, .second = SecondDirection{"10", true}},
      {.title = "Extrude", .choices = {{"second side", 1}}, .unit = fk::LengthUnit::Centimeter,
       .second = SecondDirection{"1", false}},
      {.title = "Extrude", .choices = {{"second side", 2}}, .unit = fk::LengthUnit::Inch,
       .second = SecondDirection{"0.5", true}},
      {.title = "Extrude", .options = {"Mid-plane"}, .choices = {{"second side", 2}}, .end = EndCondition::MidPlane},
      {.title = "Extrude", .choices = {{"second side", 1}}, .values = {{"Depth 2", 7.5}},
       .second = SecondDirection{"7.5", false}},
      {.title = "Extrude", .options = {"Thin wall"}, .choices = {{"wall side", 5}}, .thin = Thin{"2", fk::ThinSide::Both}},
      {.title = "Extrude", .choices = {{"wall side", 1}}},
      {.title = "Extrude", .options = {"Thin wall"}, .unit = fk::LengthUnit::Inch, .thin = Thin{"0.1", fk::ThinSide::Inside}},
      {.title = "Revolve", .options = {"Up to\u2026"}},
      {.title = "Revolve", .options = {"Remove"}, .mode = fk::Mode::Cut},
      {.title = "Revolve", .choices = {{"two angles", 1}}, .angle2 = "90"},
      {.title = "Revolve", .options = {"Mid-plane"}, .choices = {{"two angles", 1}}, .end = EndCondition::MidPlane},
      {.title = "Revolve", .choices = {{"two angles", 1}}, .values = {{"Angle 2", 45.5}}, .angle2 = "45.5"},
      {.title = "Revolve", .choices = {{"revolve thin", 1}, {"wall side", 9}}, .thin = Thin{"2", fk::ThinSide::Both}},
  };
  for (const auto& row : rows) {
    // Each row gets a new box, so a unit set for one row can't carry over to the next. The unit
    // must be set before form_in, which picks the starting values by it.
    FormBox b;
    b.part.state.meta.units = row.unit;
    const bool revolve = row.title == "Revolve";
    // A revolve needs an axis besides its region and is refused without one, hence the second
    // item.
    Command c = revolve ? b.verb("Revolve", {b.region(b.floor), Item{Item::Axis{WorldAxis::X}}})
                        : b.verb("Extrude", {b.region(b.lid)});
    c.options = row.options;
    c.choices = row.choices;
    c.values = row.values;
    const auto form = c.form_in(b.part);
    const std::string named = std::string(row.title) + (row.options.empty() ? "" : " " + row.options.front());
    ASSERT_TRUE(form) << named << ": " << form.error();
    EXPECT_EQ(form->mode, row.mode) << named;
    EXPECT_EQ(form->flip, row.flip) << named;
    EXPECT_EQ(form->end, row.end) << named;
    // The optional pair is compared exactly, with no tolerance, so the angles in the rows have to
    // be written with all their digits.
    EXPECT_EQ(form->taper, row.taper) << named;
    EXPECT_EQ(form->second, row.second) << named;
    EXPECT_EQ(form->thin, row.thin) << named;
    EXPECT_EQ(form->angle2, row.angle2) << named;
  }
}

TEST(CommandForm, ReopenedExtrudeKeepsAnUntouchedWall) {
  FormBox b;
  Command fresh = b.verb("Extrude", {b.region(b.lid)});
  fresh.options = {"Thin wall"};
  fresh.values = {{"Wall", 1.5}};
  // Goes all the way from command to feature kind, so the wall stored in the part is one that the
  // command itself produced.
  auto made = fresh.feature(b.part);
  ASSERT_TRUE(made) << made.error();
  const std::uint64_t id = b.part.add("", made->kind);
  b.part.rebuild();
  Command reopened{.title = "Extrude", .options = {"Thin wall"}, .editing = id};
  reopened.fill = fresh.fill;
  // The same 1.5 that the feature stores, as a dialog shows it when nobody has typed. Such a value
  // doesn't count as entered, so the thickness has to come from the feature; falling back to the
  // usual start would give 2.
  reopened.values = {{"Wall", 1.5}};
  const auto form = reopened.form_in(b.part);
  ASSERT_TRUE(form) << form.error();
  ASSERT_TRUE(form->thin);
  EXPECT_EQ(form->thin->thickness, "1.5");
}

// Every in-range choice of the options put into a form reads back as it went in.
TEST(CommandForm, OptionChoicesReadBackAsPutIn) {
  FormBox b;
  const Command base = b.verb("Extrude", {b.region(b.lid)});
  // Goes through all 54 combinations: three drafts, three second sides, three wall sides, each
  // with and without the wall. Larger numbers are left out because they can't read back: draft 7
  // gives the same form as draft 1.
  for (std::uint64_t draft = 0; draft <= 2; ++draft) {
    for (std::uint64_t second = 0; second <= 2; ++second) {
      for (std::uint64_t side = 0; side <= 2; ++side) {
        for (const bool thin : {false, true}) {
          Command c = base;
          c.choices = {{"draft", draft}, {"second side", second}, {"wall side", side}};
          if (thin) c.options = {"Thin wall"};
          const auto form = c.form_in(b.part);
          ASSERT_TRUE(form) << form.error();
          const auto made = c.feature(b.part);
          ASSERT_TRUE(made) << made.error();
          const auto back = command::extrude_choices(*form, made->kind, 0);
          // Vectors are compared, so the order of the names matters as well as their numbers.
          // Without a wall the form has nowhere to keep its side, so 2 put in reads back as 0. A
          // "start" entry is expected although the command never set one.
          const std::vector<std::pair<std::string, std::uint64_t>> expected{
              {"draft", draft}, {"second side", second}, {"wall side", thin ? side : 0}, {"start", 0}};
          EXPECT_EQ(back, expected) << draft << second << side << thin;
        }
      }
    }
  }
  const Command revolve = b.verb("Revolve", {b.region(b.floor), Item{Item::Axis{WorldAxis::X}}});
  for (std::uint64_t two = 0; two <= 1; ++two) {
    // For a revolve the wall is switched on by a choice, not by an option as for an extrude, so it
    // has to read back too. The side again survives only while the wall is on.
    for (std::uint64_t thin = 0; thin <= 1; ++thin) {
      for (std::uint64_t side = 0; side <= 2; ++side) {
        Command c = revolve;
        c.choices = {{"two angles", two}, {"revolve thin", thin}, {"wall side", side}};
        const auto form = c.form_in(b.part);
        ASSERT_TRUE(form) << form.error();
        const std::vector<std::pair<std::string, std::uint64_t>> expected{
            {"two angles", two}, {"revolve thin", thin}, {"wall side", thin == 1 ? side : 0}};
        EXPECT_EQ(command::revolve_choices(*form), expected) << two << thin << side;
      }
    }
  }
}

}  // namespace engine_command_form_test
