// The agent's part verbs: the call words and their titles, switches and modes, values, ids read in line
// order, and the feature each builds, weighed through the kernel.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/agent_part.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/agent.hpp"

namespace engine_agent_verbs_test {
namespace {

namespace agent = tarnel_fe::engine::agent;
namespace fk = ombric_part::feature;
using agent::Invocation;
using agent_support::line;
using agent_support::volume;
using agent::Item;
using command_support::near;
using ombric_part::part::Part;

// A 40 × 30 × 10 block on the top plane, a 10 × 10 square sketched beside it on the same plane, and r words
// for two of the block's top edges.
struct Rig {
  Part part = Part::new_();
  std::uint64_t sketch = 0, block = 0, square = 0;
  std::vector<std::pair<std::string, Item>> known;
  // Without the block, sketch and block stay 0 and known stays empty, so such a rig has just the
  // square to name.
  explicit Rig(bool with_block = true) {
    if (with_block) std::tie(sketch, block) = command_support::add_block(part, 0, 0, 40, 30, 10);
    // Left stale on purpose: a verb rebuilds before it reads ids.
    square = part.add_sketch("", command_support::rectangle(10, 10, 20, 20),
                             ombric_core::form::StandardPlane::placement(1));
    if (!with_block) return;
    // The square has not been rebuilt yet, so the last result is still the block's and body 0 is
    // the block.
    const auto& body = (*part.results.back().bodies)[0];
    // Keeps the edges whose points lie at z = 10, the top of the block. at() throws if there are
    // fewer than two, so a changed shape shows up here and not in a later test.
    const auto top = command_support::edges_where(body, [](cadkernel::math::Vec3 p) { return near(p.z, 10); });
    known.emplace_back("r7", command_support::edge_item(*part.edge_ref(0, top.at(0))));
    known.emplace_back("r9", command_support::edge_item(*part.edge_ref(0, top.at(1))));
  }
  agent::Outcome run(const Invocation& l) {
    return agent::apply(part, l, agent_support::table_resolver(known));
  }
  std::string f(std::uint64_t id) const { return "f" + std::to_string(id); }
  // Refers into the feature list, so read it again after any call that adds a feature.
  const fk::Feature& last() const { return part.state.features.back(); }
};

TEST(AgentVerbs, CallWordsAndTheirTitles) {
  // A .cut word shares the title of its plain verb. The rows without a title are words that
  // verb_of must not take as a part verb, including one that differs just by capitals.
  const std::vector<std::pair<std::string_view, std::optional<std::string_view>>> table = {
      {"part.extrude", "Extrude"}, {"part.extrude.cut", "Extrude"}, {"part.revolve.cut", "Revolve"},
      {"part.fillet", "Fillet"},   {"part.hole", "Hole"},           {"part.pattern.mirror", "Mirror"},
      {"part.plane", "Plane"},     {"feature.extrude", std::nullopt}, {"part.sketch", std::nullopt},
      {"Part.Extrude", std::nullopt}};
  for (const auto& [call, title] : table) EXPECT_EQ(agent::verb_of(call), title) << call;
  for (const auto& [call, title] : table)
    if (title) {
      EXPECT_TRUE(agent::runs(call)) << call;
    }
}

TEST(AgentVerbs, AnExtrudeOnAnEmptyPartIsANewPartAndModeAddAddsIt) {
  // Both rounds must build the same solid; what differs is the mode stored in the feature.
  for (const bool add : {false, true}) {
    Rig rig(false);
    std::vector<std::pair<std::string, std::string>> args = {{"profile", rig.f(rig.square)}, {"depth", "10 mm"}};
    // Written with a capital, although the refusal sentence lists the word as add: case does not
    // matter for a mode.
    if (add) args.emplace_back("mode", "Add");
    const auto done = rig.run(line("part.extrude", args));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->reply, "Extrude 1");
    ASSERT_EQ(done->feature, rig.last().id);
    // The extrude may be stored as either of two kinds, so both are tried. If it is neither, mode
    // stays empty and the comparison below fails.
    std::optional<fk::Mode> mode;
    if (const auto* e = rig.last().kind.as<fk::FeatureKind::Extrude>()) mode = e->mode;
    if (const auto* e = rig.last().kind.as<fk::FeatureKind::ExtrudeEnds>()) mode = e->mode;
    EXPECT_EQ(mode, add ? fk::Mode::Add : fk::Mode::NewBody);
    rig.part.rebuild();
    EXPECT_NEAR(volume(rig.part), 10 * 10 * 10, 1e-6);
  }
}

TEST(AgentVerbs, ACutRemovesAndIsNamedAsACut) {
  Rig rig;
  const auto done = rig.run(line("part.extrude.cut", {{"profile", rig.f(rig.square)}, {"depth", "5 mm"}}));
  ASSERT_TRUE(done) << done.error();
  // The name comes from what the verb does, not from its title, which is Extrude for
  // part.extrude.cut as well.
  EXPECT_EQ(done->reply, "Cut 1");
  rig.part.rebuild();
  // 12000 less 500 leaves 11500 cubic millimetres; an extrude that added or went the wrong way
  // would not give this.
  EXPECT_NEAR(volume(rig.part), 40 * 30 * 10 - 10 * 10 * 5, 1e-6);
}

TEST(AgentVerbs, RefusedWordsWriteNothing) {
  // An empty refusal means that the wording is left open: the call must still fail and say
  // something.
  struct Case {
    std::string call;
    std::vector<std::pair<std::string, std::string>> args;
    std::string refusal;
  };
  // Built just to learn the square's id. Each case makes its own Rig in the same steps, so the id
  // in sq fits them all.
  Rig probe;
  const std::string sq = probe.f(probe.square);
  const std::vector<Case> cases = {
      {"part.extrude", {{"profile", sq}, {"mode", "subtract"}}, "mode=subtract: use add, cut, new or intersect"},
      {"part.extrude", {{"profile", sq}, {"through_all", "yes"}},
       "through_all=yes: use through_all=true or through_all=false"},
      {"part.hole", {{"type", "hex"}}, "type=hex: use simple, clearance, tapped, insert"},
      {"part.pattern", {{"type", "spiral"}}, "type=spiral: use linear, circular, grid"},
      {"part.extrude", {{"profile", "r3"}}, "no r3 on this design"},
      {"part.extrude", {{"depth", "ten"}}, ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    // Rebuilt before the state is copied, so that nothing the verb's own rebuild does can be taken
    // for a write by the refused call.
    rig.part.rebuild();
    const auto before = rig.part.state;
    const auto done = rig.run(line(c.call, c.args));
    ASSERT_FALSE(done) << c.call;
    if (!c.refusal.empty()) {
      EXPECT_EQ(done.error(), c.refusal);
    }
    EXPECT_FALSE(done.error().empty());
    EXPECT_EQ(rig.part.state, before) << c.call;
  }
}

TEST(AgentVerbs, IdsJoinThePicksInOrderWhateverTheirSpacing) {
  std::vector<fk::FeatureKind> made;
  // Blanks around the ids and an empty piece after the last comma are skipped, so all three texts
  // name r7 and then r9.
  for (const std::string edges : {"r7,r9", "r7, r9", " r7 ,r9,"}) {
    Rig rig;
    const auto done = rig.run(line("part.fillet", {{"edges", edges}, {"radius", "2 mm"}}));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->reply, "Fillet 1");
    // Kept for comparison as whole kinds, so the picks themselves must match and not just the
    // radius.
    made.push_back(rig.last().kind);
    const auto* blend = rig.last().kind.as<fk::FeatureKind::Blend>();
    ASSERT_NE(blend, nullptr);
    EXPECT_DOUBLE_EQ(blend->size, 2.0);
  }
  EXPECT_EQ(made[0], made[1]);
  EXPECT_EQ(made[0], made[2]);
  // Keys are not looked at: any key that is no value or option holds ids ("more" is the More option).
  Rig rig;
  // The ids are spread over two unknown keys with the radius between them, and must still join up
  // as r7, r9. Radius with a capital is still read as the value, or the result would not equal the
  // first fillet.
  const auto keyed = rig.run(line("part.fillet", {{"these", "r7"}, {"Radius", "2 mm"}, {"also", "r9"}}));
  ASSERT_TRUE(keyed) << keyed.error();
  EXPECT_EQ(rig.last().kind, made[0]);
  // Since more names a switch, its value is read as true or false and never reaches the id lookup,
  // although r9 is a known word.
  EXPECT_EQ(rig.run(line("part.fillet", {{"more", "r9"}})).error(), "more=r9: use more=true or more=false");
}

TEST(AgentVerbs, AVerbWithNothingPickedAsksAsTheCommandWould) {
  Rig rig;
  rig.part.rebuild();
  const auto before = rig.part.state;
  // The distance is valid, so the missing edges are all that is left to refuse.
  const auto done = rig.run(line("part.chamfer", {{"distance", "1 mm"}}));
  ASSERT_FALSE(done);
  EXPECT_FALSE(done.error().empty());
  EXPECT_EQ(rig.part.state, before);
}

TEST(AgentVerbs, AFormulaTypedForAValueBindsTheNewFeature) {
  Rig rig;
  // Set before the call, because the depth typed below is the bare name of this parameter.
  ASSERT_TRUE(rig.part.set_param("Cut", "4 mm"));
  const auto done = rig.run(line("part.extrude.cut", {{"profile", rig.f(rig.square)}, {"depth", "Cut"}}));
  ASSERT_TRUE(done) << done.error();
  rig.part.rebuild();
  // At 4 mm deep the cut takes 400 of 12000, which leaves 11600.
  EXPECT_NEAR(volume(rig.part), 40 * 30 * 10 - 10 * 10 * 4, 1e-6);
  // The depth follows the parameter.
  ASSERT_TRUE(rig.part.set_param("Cut", "6 mm"));
  rig.part.rebuild();
  // Now 600 is taken and 11400 left. Had the call stored the number 4 in place of a binding, the
  // volume would still be 11600.
  EXPECT_NEAR(volume(rig.part), 40 * 30 * 10 - 10 * 10 * 6, 1e-6);
}

}  // namespace
}  // namespace engine_agent_verbs_test
