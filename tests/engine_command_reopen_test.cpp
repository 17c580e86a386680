// Reopening features of the filleted box in the verb commands that made them: every kind the verbs make
// comes back as the same feature from its reopened command, the hand-built kinds read their stored fields,
// and kinds no verb makes are left to their forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <numbers>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/state/design.hpp"

namespace engine_command_reopen_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::FilletedBox;
using command_support::near;
using command_support::Vec3;
using ombric_core::form::StandardPlane;
using ombric_core::form::WorldAxis;
using ombric_core::selection::item::PlaneItem;

// The box with a square on its top face and one on the top plane, and a datum plane above.
struct ReopenBox : FilletedBox {
  std::uint64_t lid = 0;
  std::uint64_t floor = 0;
  ReopenBox() {
    const auto top = face_where([](Vec3 p) { return near(p.z, 10); });
    lid = part.add_sketch("", command_support::rectangle(10, 10, 20, 20), fk::Placement::Face{*part.face_ref(0, *top)});
    floor = part.add_sketch("", command_support::rectangle(10, 10, 20, 20), StandardPlane::placement(StandardPlane::Top));
    part.rebuild();
  }
  // Built, committed and rebuilt: the id.
  std::uint64_t committed(const Command& c) {
    const auto built = c.feature(part);
    EXPECT_TRUE(built) << c.title << ": " << built.error();
    if (!built) return 0;
    const auto id = command::commit(part, c, *built);
    EXPECT_TRUE(id) << c.title << ": " << id.error();
    part.rebuild();
    return id.value_or(0);
  }
  const fk::Feature& stored(std::uint64_t id) const { return part.state.features[*part.index(id)]; }
};

// Each kind the nine verbs make, reopened, builds the feature that was committed.
TEST(CommandReopen, EveryVerbKindRoundTrips) {
  const Item top_plane{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Top}}}};
  const auto commands = [&](const ReopenBox& b) {
    std::vector<Command> out;
    Command extrude = b.verb("Extrude", {b.region(b.lid)});
    extrude.values = {{"Depth", 4}};
    out.push_back(extrude);
    Command cut = extrude;
    cut.options = {"Remove", "Thin wall"};
    cut.choices = {{"draft", 2}, {"wall side", 1}};
    cut.values = {{"Depth", 3}, {"Draft angle", 4}, {"Wall", 1}};
    out.push_back(cut);
    Command two_sided = extrude;
    two_sided.choices = {{"second side", 1}, {"start", 1}};
    two_sided.formulas = {{"Depth", "2 + 2"}};
    out.push_back(two_sided);
    Command revolve = b.verb("Revolve", {b.region(b.floor), Item{Item::Axis{WorldAxis::X}}});
    revolve.values = {{"Angle", 90}};
    out.push_back(revolve);
    Command fillet = b.verb("Fillet", {b.top_edge(0)});
    fillet.values = {{"Radius", 1}};
    out.push_back(fillet);
    for (const std::uint64_t type : {0u, 1u, 2u}) {
      Command chamfer = b.verb("Chamfer", {b.top_edge(1)});
      chamfer.choices = {{"chamfer type", type}, {"chamfer flip", type == 1 ? 1u : 0u}};
      chamfer.values = {{"Distance", 0.5}, {"Angle", 30}};
      out.push_back(chamfer);
    }
    Command outward = b.verb("Shell", {b.top_face()});
    outward.options = {"Outward"};
    out.push_back(outward);
    Command shell = b.verb("Shell", {b.top_face()});
    out.push_back(shell);
    Command plane = b.verb("Plane", {top_plane});
    plane.values = {{"Offset", 12}};
    out.push_back(plane);
    Command angled = b.verb("Plane", {top_plane});
    angled.target = b.top_edge(2);
    angled.values = {{"Angle", 30}};
    out.push_back(angled);
    Command hole = b.verb("Hole", {b.top_face()});
    hole.places = {{12, 8}};
    hole.place_points = {std::nullopt};
    out.push_back(hole);
    Command pattern = b.verb("Pattern", {Item{Item::Feature{b.box}}, Item{Item::Axis{WorldAxis::X}}});
    pattern.values = {{"Count", 2}, {"Spacing", 50}};
    out.push_back(pattern);
    Command grid = pattern;
    grid.choices = {{"pattern", 2}};
    grid.target = Item{Item::Axis{WorldAxis::Y}};
    grid.values.emplace_back("Count 2", 2);
    grid.values.emplace_back("Spacing 2", 40);
    out.push_back(grid);
    return out;
  };
  const std::size_t count = commands(ReopenBox{}).size();
  for (std::size_t i = 0; i < count; ++i) {
    ReopenBox b;
    const Command c = commands(b)[i];
    const std::string named = c.title + " #" + std::to_string(i);
    const std::uint64_t id = c.is_hole() ? command::commit_hole(b.part, c).value_or(0) : b.committed(c);
    ASSERT_NE(id, 0u) << named;
    if (c.is_hole()) b.part.rebuild();
    ASSERT_TRUE(command::edits(b.part, id)) << named;
    const fk::Feature made = b.stored(id);
    const auto reopened = Command::editing_as(b.part, id, nullptr);
    ASSERT_TRUE(reopened) << named;
    EXPECT_EQ(reopened->title, c.title) << named;
    EXPECT_EQ(reopened->editing, id) << named;
    EXPECT_FALSE(reopened->repicked);
    const auto again = reopened->feature(b.part);
    ASSERT_TRUE(again) << named << ": " << again.error();
    EXPECT_EQ(again->id, id) << named;
    if (c.is_hole()) {
      // A committed hole stands at its position sketch; its preview is the clicked hole with the same spec.
      ASSERT_NE(made.kind.as<fk::FeatureKind::SketchHole>(), nullptr);
      ASSERT_NE(again->kind.as<fk::FeatureKind::Hole>(), nullptr);
      EXPECT_EQ(again->kind.as<fk::FeatureKind::Hole>()->spec, made.kind.as<fk::FeatureKind::SketchHole>()->spec);
      EXPECT_EQ(again->kind.as<fk::FeatureKind::Hole>()->centers.size(), 1u);
    } else {
      EXPECT_EQ(again->kind, made.kind) << named;
    }
    EXPECT_EQ(again->bindings, made.bindings) << named;
  }
}

TEST(CommandReopen, HandBuiltKindsReadTheirFields) {
  ReopenBox b;
  const fk::EdgeRef edge = *b.part.edge_ref(0, b.edges_at(10)[0]);
  const std::uint64_t unequal =
      b.part.add("", fk::FeatureKind::Chamfer{{edge}, 1.0, fk::ChamferOther::Distance{2.0}, true});
  fk::FeatureKind::GridPattern four_by_three{{b.box}, {{1, 0, 0}, 50, 4}, {{0, 0, -1}, 20, 3}, {}};
  const std::uint64_t grid = b.part.add("", four_by_three);
  const std::uint64_t angled = b.part.add(
      "", fk::FeatureKind::PlaneAngled{StandardPlane::placement(StandardPlane::Top),
                                       fk::AxisRef{fk::AxisRef::Along{ombric_part::interface::Connector::Edge{edge}}},
                                       std::numbers::pi / 6});
  b.part.rebuild();

  const auto chamfer = Command::editing_as(b.part, unequal, nullptr);
  ASSERT_TRUE(chamfer);
  EXPECT_EQ(chamfer->choices,
            (std::vector<std::pair<std::string, std::uint64_t>>{{"chamfer type", 1}, {"chamfer flip", 1}}));
  EXPECT_EQ(chamfer->values, (std::vector<std::pair<std::string, double>>{{"Distance", 1.0}, {"Distance 2", 2.0}}));

  const auto pattern = Command::editing_as(b.part, grid, nullptr);
  ASSERT_TRUE(pattern);
  EXPECT_EQ(pattern->values[0], (std::pair<std::string, double>{"Count", 4.0}));
  EXPECT_EQ(pattern->values[2], (std::pair<std::string, double>{"Count 2", 3.0}));
  EXPECT_EQ(pattern->choices.front(), (std::pair<std::string, std::uint64_t>{"pattern", 2}));
  // The first direction is X itself; the second, down Z, is the first edge along it.
  EXPECT_TRUE(std::ranges::any_of(pattern->picked(), [](const Item& i) { return i == Item{Item::Axis{WorldAxis::X}}; }));
  ASSERT_TRUE(pattern->target);
  EXPECT_TRUE(std::holds_alternative<Item::Pick>(pattern->target->value));

  const auto plane = Command::editing_as(b.part, angled, nullptr);
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->title, "Plane");
  EXPECT_NEAR(plane->values.front().second, 30.0, 1e-12);
  EXPECT_EQ(plane->target, command_support::edge_item(edge));
  EXPECT_EQ(plane->picked(), std::vector<Item>{Item{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Top}}}}});
}

TEST(CommandReopen, WhatNoVerbReopens) {
  ReopenBox b;
  EXPECT_FALSE(Command::editing_as(b.part, b.lid, nullptr));
  EXPECT_FALSE(Command::editing_as(b.part, 999, nullptr));
  EXPECT_FALSE(command::edits(b.part, 999));
  EXPECT_TRUE(command::edits(b.part, b.fillet));
  // A fillet grown from a seed by its tangent chain reopens with the seed alone.
  Command fillet = b.verb("Fillet", {b.top_edge(0)});
  fillet.options = {"Tangent chain"};
  const std::uint64_t round = b.committed(fillet);
  ASSERT_GT(b.stored(round).kind.as<fk::FeatureKind::Blend>()->edges.size(), 1u);
  const auto reopened = Command::editing_as(b.part, round, nullptr);
  ASSERT_TRUE(reopened);
  EXPECT_EQ(reopened->picked().size(), 1u);
  EXPECT_EQ(reopened->options, std::vector<std::string>{"Tangent chain"});
}

TEST(CommandReopen, FormKindsTheirItemsAndValues) {
  ReopenBox b;
  // A plane midway between the top plane and a datum above it brings both planes back.
  const std::uint64_t datum = b.part.add("", fk::FeatureKind::Datum{StandardPlane::placement(StandardPlane::Top), 30.0});
  const std::uint64_t mid = b.part.add(
      "", fk::FeatureKind::PlaneMid{StandardPlane::placement(StandardPlane::Top), fk::Placement::Datum{datum}});
  b.part.rebuild();
  const auto plane = Command::editing_as(b.part, mid, nullptr);
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->title, "Plane");
  std::vector<Item> given;
  for (const auto& [item, by] : plane->fill.picks) given.push_back(item);
  EXPECT_EQ(given, (std::vector<Item>{Item{Item::Plane{PlaneItem{PlaneItem::Standard{StandardPlane::Top}}}},
                                      Item{Item::Plane{PlaneItem{PlaneItem::Datum{datum}}}}}));

  // A countersunk hole ends its values with its seat, and shows the seat option.
  Command sunk = b.verb("Hole", {b.top_face()});
  sunk.places = {{12, 8}};
  sunk.place_points = {std::nullopt};
  sunk.options = {"Seat"};
  sunk.choices = {{"seat", 1}};
  const auto id = command::commit_hole(b.part, sunk);
  ASSERT_TRUE(id) << id.error();
  b.part.rebuild();
  const auto hole = Command::editing_as(b.part, *id, nullptr);
  ASSERT_TRUE(hole);
  ASSERT_GE(hole->values.size(), 2u);
  EXPECT_EQ(hole->values[hole->values.size() - 2].first, "Seat \u2300");
  EXPECT_EQ(hole->values.back().first, "Seat angle");
  EXPECT_NE(std::ranges::find(hole->options, "Seat"), hole->options.end());
  EXPECT_EQ(hole->places.size(), 1u);
  EXPECT_TRUE(hole->place_points.front());  // the position sketch's point
}

// The straight edge of the box along X at height z on its y = 0 side.
Item x_edge_at(const FilletedBox& b, double z) {
  const auto found = command_support::edges_where(b.body(), [z](Vec3 p) { return near(p.y, 0) && near(p.z, z); });
  return command_support::edge_item(*b.part.edge_ref(0, found.front()));
}

TEST(CommandReopen, KeptPatternDirection) {
  ReopenBox b;
  Command pattern = b.verb("Pattern", {Item{Item::Feature{b.box}}, x_edge_at(b, 0)});
  pattern.values = {{"Count", 2}, {"Spacing", 50}};
  const std::uint64_t id = b.committed(pattern);
  ASSERT_NE(id, 0u);
  const auto direction_of = [](const Command& c) -> std::optional<Item> {
    for (const auto& slot : c.fill.slots)
      if (slot.need.kind.pick == ombric_part::schema::PickType::Direction && !slot.items.empty())
        return slot.items.front().first;
    return std::nullopt;
  };
  // A kept edge parallel to the stored axis is used as it was picked.
  Command kept = b.verb("Pattern", {Item{Item::Feature{b.box}}, x_edge_at(b, 10)});
  const auto parallel = Command::editing_as(b.part, id, &kept);
  ASSERT_TRUE(parallel);
  EXPECT_EQ(direction_of(*parallel), x_edge_at(b, 10));
  // One across the axis is not: the first edge of the part along the axis takes its place.
  const auto across_edges =
      command_support::edges_where(b.body(), [](Vec3 p) { return near(p.x, 40) && near(p.z, 0); });
  Command turned = b.verb(
      "Pattern", {Item{Item::Feature{b.box}}, command_support::edge_item(*b.part.edge_ref(0, across_edges.front()))});
  const auto across = Command::editing_as(b.part, id, &turned);
  ASSERT_TRUE(across);
  const auto taken = direction_of(*across);
  ASSERT_TRUE(taken);
  EXPECT_NE(*taken, turned.picked().back());
  EXPECT_EQ(taken, direction_of(*Command::editing_as(b.part, id, nullptr)));
}

// The reopened revolve's axis line counts only when the 3D view shows it among the sketch's wires.
TEST(CommandReopen, SketchLinesOfferedAsWires) {
  command_support::FilletedBox b;
  const auto& kind = *b.part.state.features[*b.part.index(b.sketch)].kind.as<fk::FeatureKind::Sketch>();
  const std::uint64_t line = (*kind.sketch->entities.begin()).first;
  EXPECT_TRUE(tarnel_fe::state::design::offers_wire(b.part, b.sketch, line));
  EXPECT_FALSE(tarnel_fe::state::design::offers_wire(b.part, b.sketch, 999999));
  EXPECT_FALSE(tarnel_fe::state::design::offers_wire(b.part, b.box, line));
}

}  // namespace engine_command_reopen_test
