// The feature a command builds on the filleted box: ids and names of new and reopened features, the outward
// shell, both chamfers with their bindings and untouched angles, clicked holes, the two-direction grid
// pattern, the box around a pattern's seeds, and the command flow's engine building from the armed record.
#include <gtest/gtest.h>

#include <limits>
#include <numbers>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/design.hpp"
#include "tarnel_fe/state/armed.hpp"
#include "tarnel_fe/state/command.hpp"

namespace engine_command_feature_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::edge_item;
using command_support::face_item;
using command_support::near;
using command_support::Vec3;
using ombric_core::form::WorldAxis;

// Refusal texts, compared letter for letter. The grid tests expect them from feature, so a refusal
// must come through that call unchanged.
constexpr std::string_view NO_SECOND = "Pick the grid's second direction: an edge, a face or an origin axis";
constexpr std::string_view FEW = "A pattern needs at least 2 copies \u00b7 type a Count of 2 or more";

struct FeatureBox : command_support::FilletedBox {
  // A straight bottom edge along X.
  Item x_edge() const {
    // Looks at both ends of each bottom edge. Equal y rules out the edges that run along Y, y = 0
    // rules out the one on the far side, and different x rules out an edge without length along X.
    for (const std::size_t e : edges_at(0)) {
      const auto& edge = body().edge(e);
      const Vec3 a = edge.curve.eval(edge.t0);
      const Vec3 b2 = edge.curve.eval(edge.t1);
      if (near(a.y, b2.y) && near(a.y, 0) && !near(a.x, b2.x)) return edge_item(*part.edge_ref(0, e));
    }
    // An empty item is returned when no edge fits, so a caller sees the failure in its own checks.
    return Item{};
  }
};

TEST(CommandFeature, NewAndReopenedIdsAndNames) {
  FeatureBox b;
  const std::uint64_t lid = b.part.add_sketch("", command_support::rectangle(10, 10, 20, 20), fk::Placement::Face{
      std::get<ombric_core::selection::Pick::Face>(std::get<Item::Pick>(b.top_face().value).pick.value).face});
  b.part.rebuild();
  Command extrude = b.verb("Extrude", {b.region(lid)});
  extrude.values = {{"Depth", 4}};
  const auto before = b.part.state;
  const auto made = extrude.feature(b.part);
  ASSERT_TRUE(made) << made.error();
  // The id is the next free one but is not used up: building leaves the part's state as it was,
  // and the add below is what stores the feature.
  EXPECT_EQ(made->id, b.part.next_id);
  EXPECT_EQ(made->name, "");
  EXPECT_EQ(b.part.state, before);  // only read

  const std::uint64_t boss = b.part.add("Lid boss", made->kind);
  b.part.rebuild();
  Command reopened{.title = "Extrude", .values = {{"Depth", 6}}, .editing = boss};
  // The reopened command needs the inputs as well as the id, so it takes over the fill of the
  // command that first made the boss.
  reopened.fill = extrude.fill;
  const auto again = reopened.feature(b.part);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(again->id, boss);
  EXPECT_EQ(again->name, "Lid boss");
  // A name given by the user comes back as it was and is not marked as generated.
  EXPECT_FALSE(again->name_generated);
  // A typed start offset reaches the built extrude.
  reopened.choices = {{"start", 1}};
  reopened.values.emplace_back("Start distance", 1.5);
  const auto started = reopened.feature(b.part);
  ASSERT_TRUE(started) << started.error();
  // The start offset needs the kind that holds one, so the feature is now an ExtrudeEnds.
  const auto* ends = started->kind.as<fk::FeatureKind::ExtrudeEnds>();
  ASSERT_NE(ends, nullptr);
  EXPECT_EQ(ends->start_offset, 1.5);
}

TEST(CommandFeature, OutwardShellInInches) {
  FeatureBox b;
  // The unit is set before the command is built, because the starting thickness depends on it.
  b.part.state.meta.units = fk::LengthUnit::Inch;
  Command shell = b.verb("Shell", {b.top_face()});
  shell.options = {"Outward"};
  const auto made = shell.feature(b.part);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->kind.key(), "shell_multi");
  const auto* multi = made->kind.as<fk::FeatureKind::ShellMulti>();
  ASSERT_NE(multi, nullptr);
  // Nothing was typed, so this is the starting thickness for inches. Lengths stay in the part's
  // own unit: the 0.25 typed below comes back as 0.25, not as 6.35 millimetres.
  EXPECT_EQ(multi->thickness, 0.1);
  EXPECT_TRUE(multi->outward);
  // The picked face is a face to leave open. It must land in open and not in faces.
  EXPECT_TRUE(multi->faces.empty());
  ASSERT_EQ(multi->open.size(), 1u);
  EXPECT_EQ(made->id, b.part.next_id);
  EXPECT_EQ(made->name, "");
  shell.values = {{"Thickness", 0.25}};
  EXPECT_EQ(shell.feature(b.part)->kind.as<fk::FeatureKind::ShellMulti>()->thickness, 0.25);
}

TEST(CommandFeature, HollowPartWithNothingPicked) {
  FeatureBox b;
  // A shell without open faces hollows the part first. A second one with nothing picked would have
  // nothing to do, hence the request for faces.
  b.part.add("", fk::FeatureKind::Shell{{}, 1.0});
  b.part.rebuild();
  Command shell{.title = "Shell"};
  shell.fill = *command::fill_edit(b.part, "Shell", {}, std::nullopt);
  EXPECT_EQ(shell.feature(b.part).error(), "The part is hollow already: pick the faces to leave open");
}

TEST(CommandFeature, ChamferKinds) {
  FeatureBox b;
  Command c = b.verb("Chamfer", {b.top_edge(0)});
  const auto symmetric = c.feature(b.part);
  ASSERT_TRUE(symmetric) << symmetric.error();
  EXPECT_EQ(symmetric->kind.key(), "blend.chamfer");
  // With no choice made the chamfer is symmetric, and its starting size in millimetres is 1.
  EXPECT_EQ(symmetric->kind.as<fk::FeatureKind::Blend>()->size, 1.0);

  c.choices = {{"chamfer type", 2}};
  const auto angled = c.feature(b.part);
  ASSERT_TRUE(angled) << angled.error();
  const auto* unequal = angled->kind.as<fk::FeatureKind::Chamfer>();
  ASSERT_NE(unequal, nullptr);
  EXPECT_EQ(unequal->distance, 1.0);
  // The starting angle is 45 degrees, held in radians as pi / 4 and compared exactly.
  EXPECT_EQ(std::get<fk::ChamferOther::Angle>(unequal->other.kind).angle, 0.7853981633974483);
  EXPECT_FALSE(unequal->flip);

  c.choices = {{"chamfer type", 1}, {"chamfer flip", 1}};
  // The same command is built again under another unit, and the starting distances follow: 0.1 cm
  // is the 1 mm from before, and the second distance is twice the first.
  b.part.state.meta.units = fk::LengthUnit::Centimeter;
  const auto two_distances = c.feature(b.part);
  ASSERT_TRUE(two_distances) << two_distances.error();
  const auto* two = two_distances->kind.as<fk::FeatureKind::Chamfer>();
  ASSERT_NE(two, nullptr);
  EXPECT_EQ(two->distance, 0.1);
  EXPECT_EQ(std::get<fk::ChamferOther::Distance>(two->other.kind).distance, 0.2);
  EXPECT_TRUE(two->flip);

  Command bare{.title = "Chamfer"};
  bare.fill = *command::fill_edit(b.part, "Chamfer", {}, std::nullopt);
  EXPECT_EQ(bare.feature(b.part).error(), "Pick edges or faces to bevel");
}

TEST(CommandFeature, ReopenedUnequalChamferKeepsWhatWasLeftAlone) {
  FeatureBox b;
  // Written with the factor in brackets, as in the 40 degree check below, because both angles are
  // compared exactly and another order of operations could change the last bit.
  const double thirty = 30 * (std::numbers::pi / 180);
  const fk::EdgeRef edge = *b.part.edge_ref(0, b.edges_at(10)[0]);
  // The bound formula works out to the stored distance, 1.5, so a command that gives 1.5 back has
  // changed nothing.
  const auto id = b.part.add_bound("", fk::FeatureKind::Chamfer{{edge}, 1.5, fk::ChamferOther::Angle{thirty}, false},
                                   {{"distance", "1 + 0.5"}});
  ASSERT_TRUE(id) << id.error();
  b.part.rebuild();
  // The values read back from the feature: its distance, and its angle as stored.
  Command c{.title = "Chamfer", .values = {{"Distance", 1.5}, {"Angle", thirty}}, .editing = *id,
            .choices = {{"chamfer type", 2}}};
  const auto kept = c.feature(b.part);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->id, *id);
  const auto* chamfer = kept->kind.as<fk::FeatureKind::Chamfer>();
  ASSERT_NE(chamfer, nullptr);
  EXPECT_EQ(chamfer->edges, std::vector<fk::EdgeRef>{edge});
  // The command gave the angle back in radians, about 0.5236. A value equal to the stored one is
  // kept as it is; reading it as degrees would shrink the angle to about 0.009.
  EXPECT_EQ(std::get<fk::ChamferOther::Angle>(chamfer->other.kind).angle, thirty);  // bit for bit
  EXPECT_EQ(kept->bindings.at("distance"), "1 + 0.5");

  // A distance that differs from the stored one replaces the formula, so the binding has to go, or
  // it would bring back 1.5.
  c.values[0].second = 2.0;
  const auto typed = c.feature(b.part);
  ASSERT_TRUE(typed) << typed.error();
  EXPECT_TRUE(typed->bindings.empty());
  EXPECT_EQ(typed->kind.as<fk::FeatureKind::Chamfer>()->distance, 2.0);

  // The distance is back at 1.5 and only the angle differs. It is now read as degrees, and this
  // change alone also drops the distance binding.
  c.values = {{"Distance", 1.5}, {"Angle", 40}};
  const auto turned = c.feature(b.part);
  EXPECT_EQ(std::get<fk::ChamferOther::Angle>(turned->kind.as<fk::FeatureKind::Chamfer>()->other.kind).angle,
            40 * (std::numbers::pi / 180));
  EXPECT_TRUE(turned->bindings.empty());
  // Turned symmetric, the size field has no binding to keep.
  c.values = {{"Distance", 1.5}};
  c.choices = {{"chamfer type", 0}};
  const auto plain = c.feature(b.part);
  EXPECT_EQ(plain->kind.key(), "blend.chamfer");
  EXPECT_TRUE(plain->bindings.empty());
}

TEST(CommandFeature, ClickedHoleOnTheTopFace) {
  FeatureBox b;
  Command hole = b.verb("Hole", {b.top_face()});
  hole.places = {{12, 8}, {30, 20}};
  // Runs parallel to places, one entry for each. An empty entry marks a place that was clicked
  // freely and follows no sketch point.
  hole.place_points = {std::nullopt, std::nullopt};
  const auto made = hole.feature(b.part);
  ASSERT_TRUE(made) << made.error();
  // Building gives a plain Hole that carries its centres.
  const auto* drilled = made->kind.as<fk::FeatureKind::Hole>();
  ASSERT_NE(drilled, nullptr);
  EXPECT_EQ(drilled->centers.size(), 2u);
  EXPECT_EQ(made->id, b.part.next_id);
  EXPECT_EQ(made->name, "");
}

// A boss on the box's top as the seed, patterned along the box's X edge.
struct GridBox : FeatureBox {
  std::uint64_t boss = 0;
  // With false the boss is in the feature list but not in the latest result, so there is no body
  // of it to measure.
  explicit GridBox(bool build_boss = true) {
    const std::uint64_t footprint = part.add_sketch(
        "", command_support::rectangle(2, 10, 8, 20),
        ombric_core::form::StandardPlane::placement(ombric_core::form::StandardPlane::Top));
    // The boss refers to a region by its key, and regions are found in the results, so the sketch
    // must be built first.
    part.rebuild();
    const auto& regions = part.results.back().regions;
    // The footprint spans y 10 to 20, which is the 10 that the fitted spacing is based on. At 15
    // high the boss stands 5 above the box's top.
    boss = part.add("", fk::FeatureKind::Extrude{footprint, {regions.front().key}, 15.0, fk::Mode::Add});
    if (build_boss) part.rebuild();
  }
  Command grid() const {
    // The edge in the fill gives the first direction and the target set below gives the second.
    // Count and Spacing belong to the first; the second gets no values, so tests see what the
    // engine fills in.
    Command c = verb("Pattern", {Item{Item::Feature{boss}}, x_edge()});
    c.values = {{"Count", 3}, {"Spacing", 20}};
    c.choices = {{"pattern", 2}};
    c.target = Item{Item::Axis{WorldAxis::Y}};
    return c;
  }
};

TEST(CommandGrid, SecondDirectionCountAndSpacing) {
  // The boss not built yet: no spacing to fit, so the starting length.
  for (const auto& [unit, spacing] : {std::pair{fk::LengthUnit::Millimeter, 20.0}, {fk::LengthUnit::Inch, 1.0}}) {
    GridBox b(false);
    b.part.state.meta.units = unit;
    const auto made = b.grid().feature(b.part);
    ASSERT_TRUE(made) << made.error();
    const auto* grid = made->kind.as<fk::FeatureKind::GridPattern>();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->seeds, std::vector<std::uint64_t>{b.boss});
    EXPECT_EQ(grid->first.count, 3u);
    // The typed spacing stays 20 in both units; only the spacing that was not typed depends on the
    // unit.
    EXPECT_EQ(grid->first.spacing, 20.0);
    EXPECT_EQ(grid->second.direction, (Vec3{0, 1, 0}));
    EXPECT_EQ(grid->second.count, 3u);
    EXPECT_EQ(grid->second.spacing, spacing);
    EXPECT_EQ(made->id, b.part.next_id);
    EXPECT_FALSE(made->separate_bodies);
  }
  // Built: the boss's 10 across Y (its face boxes padded a little) and a fifth more, whatever the unit.
  std::vector<double> fitted;
  for (const auto unit : {fk::LengthUnit::Millimeter, fk::LengthUnit::Inch}) {
    GridBox b;
    b.part.state.meta.units = unit;
    const auto made = b.grid().grid_feature(b.part);
    ASSERT_TRUE(made) << made.error();
    fitted.push_back(made->kind.as<fk::FeatureKind::GridPattern>()->second.spacing);
    // 10 across Y and a fifth more is 12. The tolerance covers the padding of the face boxes.
    EXPECT_NEAR(fitted.back(), 12.0, 0.1);
  }
  // Exact equality, because the fit comes from the geometry and the unit must play no part in it.
  EXPECT_EQ(fitted[0], fitted[1]);
}

TEST(CommandGrid, TypedSecondValuesAndRefusals) {
  GridBox b;
  Command c = b.grid();
  // Counts are typed as plain numbers. The fraction is cut off, so 2.7 gives 2 and is not rounded
  // up to 3.
  c.values.emplace_back("Count 2", 2.7);
  c.values.emplace_back("Spacing 2", 7.5);
  c.choices.emplace_back("separate", 1);
  const auto made = c.grid_feature(b.part);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->kind.as<fk::FeatureKind::GridPattern>()->second.count, 2u);
  EXPECT_EQ(made->kind.as<fk::FeatureKind::GridPattern>()->second.spacing, 7.5);
  EXPECT_TRUE(made->separate_bodies);
  // A count past every integer saturates instead of overflowing.
  c.values[2].second = 1e300;
  // Converting 1e300 straight to a 64-bit integer is undefined in C++, so the count has to be
  // limited before the conversion. The index 2 is "Count 2", as grid() puts two values in front of
  // it.
  EXPECT_EQ(c.grid_feature(b.part)->kind.as<fk::FeatureKind::GridPattern>()->second.count,
            std::numeric_limits<std::uint64_t>::max());

  // Takes the command by value and builds through feature, so these cases also show that the
  // pattern choice leads to the grid.
  const auto refused = [&](Command changed) { return changed.feature(b.part).error(); };
  Command one = b.grid();
  one.values.emplace_back("Count 2", 1);
  EXPECT_EQ(refused(one), FEW);
  Command nan = b.grid();
  // Comparisons with NaN are false, so a plain test for less than 2 would let it through. It must
  // be refused like a count that is too small.
  nan.values.emplace_back("Count 2", std::numeric_limits<double>::quiet_NaN());
  EXPECT_EQ(refused(nan), FEW);
  Command bare = b.grid();
  bare.target.reset();
  EXPECT_EQ(refused(bare), NO_SECOND);
  Command corner = b.grid();
  // A vertex has no direction, so it gets the same answer as no target.
  corner.target = command_support::vertex_item(*b.part.vertex_ref(0, 0));
  EXPECT_EQ(refused(corner), NO_SECOND);
  // An edge gives its own direction.
  Command along = b.grid();
  along.target = b.x_edge();
  const auto edge_grid = along.feature(b.part);
  ASSERT_TRUE(edge_grid) << edge_grid.error();
  const auto* by_edge = edge_grid->kind.as<fk::FeatureKind::GridPattern>();
  ASSERT_NE(by_edge, nullptr);
  // The sign is left open because an edge may run either way along X.
  EXPECT_NEAR(std::abs(by_edge->second.direction.x), 1.0, 1e-9);
}

TEST(CommandGrid, ReopenedPatterns) {
  GridBox b;
  const auto grid = b.grid().feature(b.part);
  ASSERT_TRUE(grid) << grid.error();
  fk::FeatureKind::GridPattern four_by_three = *grid->kind.as<fk::FeatureKind::GridPattern>();
  // The stored grid gets values the command would not produce: a first count of 4 and a second
  // spacing of 9 instead of the fitted 12. That shows where the reopened values come from.
  four_by_three.first.count = 4;
  four_by_three.second.spacing = 9.0;
  const std::uint64_t id = b.part.add("Holes grid", four_by_three);
  b.part.rebuild();
  Command reopened = b.grid();
  reopened.editing = id;
  const auto kept = reopened.feature(b.part);
  ASSERT_TRUE(kept) << kept.error();
  EXPECT_EQ(kept->id, id);
  EXPECT_EQ(kept->name, "Holes grid");
  EXPECT_EQ(kept->kind.as<fk::FeatureKind::GridPattern>()->second.count, 3u);
  // The command has no "Spacing 2", so the stored 9 is kept and no new spacing is fitted.
  EXPECT_EQ(kept->kind.as<fk::FeatureKind::GridPattern>()->second.spacing, 9.0);

  // A linear pattern reopened with the choice 2 turns into a grid under its own id.
  Command linear = b.grid();
  linear.choices = {{"pattern", 0}};
  const auto line = linear.feature(b.part);
  ASSERT_TRUE(line) << line.error();
  const std::uint64_t row = b.part.add("", line->kind);
  b.part.rebuild();
  Command turned = b.grid();
  turned.editing = row;
  const auto made = turned.feature(b.part);
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->id, row);
  // The stored linear pattern has no second direction to read from, so the second count is the
  // starting 3.
  EXPECT_EQ(made->kind.as<fk::FeatureKind::GridPattern>()->second.count, 3u);
}

TEST(CommandGrid, SeedsBox) {
  FeatureBox b;
  fk::FeatureKind::Hole drilled;
  drilled.placement = ombric_core::form::StandardPlane::placement(ombric_core::form::StandardPlane::Top);
  drilled.centers = {fk::Vec2{0, 0}, fk::Vec2{10, 5}};
  // With the diameter counted, the box would reach 15 past the centres on each side.
  drilled.spec.diameter = 30.0;  // its body is far larger than its centres
  const std::uint64_t hole = b.part.add("", drilled);
  b.part.rebuild();
  const auto pattern_of = [](std::vector<std::uint64_t> seeds) {
    return fk::FeatureKind(fk::FeatureKind::Pattern{std::move(seeds), fk::Pattern::Linear{{1, 0, 0}, 20, 3}, {}});
  };
  // The box runs around the hole centres in world space, from (0, 0) to (10, 5), and is flat in z
  // because both lie on the sketch plane.
  EXPECT_EQ(command::seeds_box(b.part, pattern_of({hole})), (cadkernel::math::BBox{{0, 0, 0}, {10, 5, 0}}));
  // A seed without holes: the box around its bodies after it (face boxes are padded a little).
  const auto around = command::seeds_box(b.part, pattern_of({b.box}));
  ASSERT_TRUE(around);
  constexpr double PAD = 0.05;
  EXPECT_NEAR(around->min.x, 0, PAD);
  EXPECT_NEAR(around->min.y, 0, PAD);
  EXPECT_NEAR(around->min.z, 0, PAD);
  EXPECT_NEAR(around->max.x, 40, PAD);
  EXPECT_NEAR(around->max.y, 30, PAD);
  EXPECT_NEAR(around->max.z, 10, PAD);
  // An id that no feature has gives no box.
  EXPECT_FALSE(command::seeds_box(b.part, pattern_of({999})));
  fk::FeatureKind grid = fk::FeatureKind::GridPattern{{hole}, {}, {}, {}};
  // The seed is the hole that gave a box above, but as a grid pattern the kind gets none.
  EXPECT_FALSE(command::seeds_box(b.part, grid));
}

// The program's engine builds the armed record's command, and the design builds its feature from it.
TEST(CommandFeatureSeams, ArmedRecordBuildsThroughTheEngine) {
  FeatureBox b;
  auto dd = tarnel_fe::engine::design::DesignDoc::unstarted(b.part);
  tarnel_fe::state::document::Armed armed;
  armed.command = "Fillet";
  EXPECT_FALSE(tarnel_fe::state::command::armed_command(armed));  // no slots yet
  armed.inputs = std::make_shared<const ombric_core::slots::Fill>(
      *command::fill_edit(b.part, "Fillet", std::vector<Item>{b.top_edge(0)}, std::nullopt));
  armed.values = {{"Radius", 1.25}};
  // The bound formulas travel in the record and become the command's formulas. They are cleared
  // before the feature is built below, so the size comes from the typed 1.25.
  armed.bound = {{"Radius", "r"}};
  const auto command = tarnel_fe::state::command::armed_command(armed);
  ASSERT_TRUE(command);
  EXPECT_EQ(command->title, "Fillet");
  EXPECT_EQ(command->formulas, armed.bound);
  armed.bound.clear();
  const auto made = dd.feature_for(*tarnel_fe::state::command::armed_command(armed));
  ASSERT_TRUE(made) << made.error();
  EXPECT_EQ(made->kind.as<fk::FeatureKind::Blend>()->size, 1.25);
  EXPECT_EQ(made->id, b.part.next_id);
  // Lookup before :: skips variables, so command still names the namespace here although a local
  // of that name hides it elsewhere. No answer means the command has nothing left to ask for.
  EXPECT_EQ(command::asks(*command, dd.doc.part), std::nullopt);

  // A hole's centres become its places, a sketch point's with its free axes.
  armed = {};
  armed.command = "Hole";
  armed.inputs = std::make_shared<const ombric_core::slots::Fill>(
      *command::fill_edit(b.part, "Hole", std::vector<Item>{b.top_face()}, std::nullopt));
  // The third coordinate of a centre is dropped. The source starting with 2 gives an empty place
  // point, while {1, 7, 0} becomes PlacePoint{7, 1, 0}, with its first two numbers swapped.
  armed.centres = {{{12, 8, 0}, tarnel_fe::state::document::CentreSource{2, 0, 0}},
                   {{30, 20, 0}, tarnel_fe::state::document::CentreSource{1, 7, 0}}};
  // The record alone is turned into a command, without the part, so 5 is passed on as the feature
  // being edited and not looked up.
  armed.feature = 5;
  armed.repicked = true;
  const auto hole = tarnel_fe::state::command::armed_command(armed);
  ASSERT_TRUE(hole);
  EXPECT_EQ(hole->places, (std::vector<std::pair<double, double>>{{12, 8}, {30, 20}}));
  EXPECT_EQ(hole->place_points,
            (std::vector<std::optional<command::PlacePoint>>{std::nullopt, command::PlacePoint{7, 1, 0}}));
  EXPECT_EQ(hole->editing, 5u);
  EXPECT_TRUE(hole->repicked);
}

}  // namespace engine_command_feature_test
