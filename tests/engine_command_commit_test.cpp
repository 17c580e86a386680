// Committing commands into the filleted box: a reopened feature in its place, a new one under the id its
// preview reserved and at the rollback bar, formulas bound after the commit with the first failure ending
// it, and holes committed at clicked places, at a position sketch, and with a step that fails.
#include <gtest/gtest.h>

#include "support/command_part.hpp"
#include "tarnel_fe/engine/command.hpp"
#include "tarnel_fe/engine/hole.hpp"

namespace engine_command_commit_test {

namespace command = tarnel_fe::engine::command;
namespace fk = ombric_part::feature;
using command::Command;
using command::Item;
using command_support::FilletedBox;

const fk::Feature& feature_at(const FilletedBox& b, std::uint64_t id) { return b.part.state.features[*b.part.index(id)]; }

TEST(CommandCommit, ReopenedFeatureKeepsItsPlace) {
  FilletedBox b;
  const auto before = b.part.state.features;
  const std::size_t at = *b.part.index(b.fillet);
  Command c{.title = "Fillet", .values = {{"Radius", 3}}, .editing = b.fillet};
  const auto built = c.feature(b.part);
  ASSERT_TRUE(built) << built.error();
  const auto id = command::commit(b.part, c, *built);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, b.fillet);
  EXPECT_EQ(*b.part.index(b.fillet), at);
  EXPECT_EQ(feature_at(b, b.fillet).kind.as<fk::FeatureKind::Blend>()->size, 3.0);
  ASSERT_EQ(b.part.state.features.size(), before.size());
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (i != at) {
      EXPECT_EQ(b.part.state.features[i], before[i]);
    }
  }
}

TEST(CommandCommit, NewFeatureUnderItsReservedId) {
  FilletedBox b;
  Command c = b.verb("Chamfer", {b.top_edge(0)});
  const auto built = c.feature(b.part);
  ASSERT_TRUE(built) << built.error();
  // Another feature came in after the preview: nothing is written.
  b.part.add("", fk::FeatureKind::Datum{ombric_core::form::StandardPlane::placement(0), 5.0});
  const auto state = b.part.state;
  const auto next = b.part.next_id;
  const auto undo = b.part.undo.size();
  EXPECT_EQ(command::commit(b.part, c, *built).error(), "The part changed since the preview \u00b7 press Done again");
  EXPECT_EQ(b.part.state, state);
  EXPECT_EQ(b.part.next_id, next);
  EXPECT_EQ(b.part.undo.size(), undo);

  // Built again, it lands at the rollback bar, whole.
  b.part.set_rollback(2);
  const auto again = c.feature(b.part);
  ASSERT_TRUE(again) << again.error();
  const auto id = command::commit(b.part, c, *again);
  ASSERT_TRUE(id) << id.error();
  EXPECT_EQ(*id, again->id);
  EXPECT_EQ(*b.part.index(*id), 2u);
  EXPECT_EQ(feature_at(b, *id).kind, again->kind);
}

TEST(CommandCommit, FormulasBoundAfterTheCommit) {
  for (const std::uint64_t type : {0u, 1u}) {
    FilletedBox b;
    Command c = b.verb("Chamfer", {b.top_edge(0)});
    c.choices = {{"chamfer type", type}};
    c.formulas = {{"Distance", "1 + 0.5"}};
    const auto id = command::commit(b.part, c, *c.feature(b.part));
    ASSERT_TRUE(id) << id.error();
    ASSERT_TRUE(c.bind_after(b.part, *id));
    const auto& bindings = feature_at(b, *id).bindings;
    // The key the kind has is bound; the other one is skipped.
    EXPECT_EQ(bindings.size(), 1u) << type;
    EXPECT_EQ(bindings.count(type == 0 ? "size" : "distance"), 1u) << type;
  }
  // The first failure ends the binding; what was bound before it stays.
  FilletedBox b;
  Command c = b.verb("Chamfer", {b.top_edge(0)});
  c.choices = {{"chamfer type", 1}};
  c.formulas = {{"Distance", "1 + 0.5"}, {"Distance 2", "(1 +"}, {"Distance", "2"}};
  const auto id = command::commit(b.part, c, *c.feature(b.part));
  ASSERT_TRUE(id);
  const auto bound = c.bind_after(b.part, *id);
  ASSERT_FALSE(bound);
  EXPECT_FALSE(bound.error().empty());
  const auto& bindings = feature_at(b, *id).bindings;
  EXPECT_EQ(bindings.at("distance"), "1 + 0.5");
  EXPECT_EQ(bindings.count("distance2"), 0u);
  // Labels the table does not list are left to the form.
  Command fillet = b.verb("Fillet", {b.top_edge(1)});
  fillet.formulas = {{"Radius", "1 + 1"}};
  const auto rounded = command::commit(b.part, fillet, *fillet.feature(b.part));
  ASSERT_TRUE(rounded);
  EXPECT_TRUE(fillet.bind_after(b.part, *rounded));
}

// The kinds of the hole feature and the feature before it.
std::pair<const fk::Feature*, const fk::Feature*> hole_and_before(const FilletedBox& b, std::uint64_t id) {
  const std::size_t at = *b.part.index(id);
  return {&b.part.state.features[at], at > 0 ? &b.part.state.features[at - 1] : nullptr};
}

TEST(CommandCommit, ClickedHoleGetsAPositionSketchAhead) {
  FilletedBox b;
  Command hole = b.verb("Hole", {b.top_face()});
  hole.places = {{12, 8}, {30, 20}};
  hole.place_points = {std::nullopt, std::nullopt};
  const auto id = command::commit_hole(b.part, hole);
  ASSERT_TRUE(id) << id.error();
  b.part.rebuild();
  const auto [made, ahead] = hole_and_before(b, *id);
  const auto* driven = made->kind.as<fk::FeatureKind::SketchHole>();
  ASSERT_NE(driven, nullptr);
  ASSERT_NE(ahead, nullptr);
  EXPECT_EQ(driven->sketch, ahead->id);
  EXPECT_NE(ahead->kind.as<fk::FeatureKind::Sketch>(), nullptr);
  EXPECT_EQ(command::sketch_places(b.part, driven->sketch).first.size(), 2u);

  // Reopened at its sketch under a name of the user's, the name stays.
  ASSERT_TRUE(b.part.modify(*id, [](fk::Feature& f) {
    f.name = "Bolt holes";
    f.name_generated = false;
  }));
  b.part.rebuild();
  Command reopened{.title = "Hole", .editing = *id};
  std::tie(reopened.places, reopened.place_points) = command::sketch_places(b.part, driven->sketch);
  reopened.values = {{"Diameter", 4}};
  const auto again = command::commit_hole(b.part, reopened);
  ASSERT_TRUE(again) << again.error();
  EXPECT_EQ(*again, *id);
  EXPECT_EQ(feature_at(b, *id).name, "Bolt holes");
}

TEST(CommandCommit, AFailingHoleStepKeepsTheStepsBefore) {
  FilletedBox b;
  Command hole = b.verb("Hole", {b.top_face()});
  hole.places = {{12, 8}};
  hole.place_points = {std::nullopt};
  hole.choices = {{"teardrop", 1}};  // a hole drilled down is not sideways
  const auto features = b.part.state.features.size();
  const auto id = command::commit_hole(b.part, hole);
  ASSERT_FALSE(id);
  EXPECT_EQ(id.error(), "no hole lies sideways (with +Z up): a teardrop is only for sideways holes");
  // The hole and its position sketch stay committed.
  EXPECT_EQ(b.part.state.features.size(), features + 2);
}

}  // namespace engine_command_commit_test
