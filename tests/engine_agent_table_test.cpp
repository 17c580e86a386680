// The agent's schema feature calls: a kind's form filled from key=value words and committed, the refusals
// of each kind of word, ids offered in line order whatever their keys, and the usage lines.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/agent_part.hpp"
#include "support/command_part.hpp"
#include "tarnel_fe/engine/agent.hpp"
#include "tarnel_fe/engine/agent_feature.hpp"
#include "tarnel_fe/engine/generic.hpp"

namespace engine_agent_table_test {
namespace {

namespace agent = tarnel_fe::engine::agent;
namespace fk = ombric_part::feature;
using agent::Invocation;
using agent_support::line;
using agent_support::volume;
using agent::Item;
using command_support::near;
using ombric_part::part::Part;

// A 40 × 30 × 10 block; r1 names its top face, r2 its bottom face.
struct Rig {
  Part part = Part::new_();
  std::vector<std::pair<std::string, Item>> known;
  Rig() {
    command_support::add_block(part, 0, 0, 40, 30, 10);
    const auto& body = (*part.results.back().bodies)[0];
    for (std::size_t face = 0; face < body.faces.size(); ++face) {
      bool top = true, bottom = true;
      for (const auto& loop : body.faces[face].loops)
        for (const auto& co : loop) {
          const auto& e = body.edges[co.edge];
          const double z = e.curve.eval(0.5 * (e.t0 + e.t1)).z;
          top = top && near(z, 10);
          bottom = bottom && near(z, 0);
        }
      if (top) known.emplace_back("r1", command_support::face_item(*part.face_ref(0, face)));
      if (bottom) known.emplace_back("r2", command_support::face_item(*part.face_ref(0, face)));
    }
  }
  agent::Outcome run(const Invocation& l) {
    return agent::apply(part, l, agent_support::table_resolver(known));
  }
};

TEST(AgentTableCalls, ScaleFillsItsValueAndChoiceAndCommits) {
  Rig rig;
  ASSERT_EQ(rig.known.size(), 2u);
  const auto done = rig.run(line("feature.scale", {{"factor", "2"}, {"About", "Origin"}}));
  ASSERT_TRUE(done) << done.error();
  EXPECT_EQ(done->reply, "Scale");
  EXPECT_EQ(done->feature, rig.part.state.features.back().id);
  EXPECT_NEAR(volume(rig.part), 8 * 40 * 30 * 10, 1e-6);
}

TEST(AgentTableCalls, IdsGoToTheFirstSlotThatTakesThemWhateverTheirKeys) {
  std::vector<fk::FeatureKind> made;
  for (const bool swapped : {false, true}) {
    Rig rig;
    const auto done = rig.run(line("feature.plane_mid", swapped ? std::vector<std::pair<std::string, std::string>>{
                                                                      {"second", "r1"}, {"first", "r2"}}
                                                                : std::vector<std::pair<std::string, std::string>>{
                                                                      {"first", "r1"}, {"second", "r2"}}));
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(done->reply, "Mid Plane");
    made.push_back(rig.part.state.features.back().kind);
  }
  EXPECT_EQ(made[0], made[1]);
}

TEST(AgentTableCalls, RefusalsWriteNothing) {
  struct Case {
    std::string call;
    std::vector<std::pair<std::string, std::string>> args;
    std::string refusal;  // empty: only its start is known
    std::string start;
  };
  const std::vector<Case> cases = {
      {"feature.scale", {{"name", "Foo"}}, "Scale has no name= \u00b7 next: ombric help feature.scale", ""},
      {"feature.scale", {{"about", "middle"}}, "about=middle: use origin, centroid", ""},
      {"feature.scale", {{"factor", "two"}}, "", "factor=two: "},
      {"feature.scale", {{"bodies", "X"}}, "bodies=X: Scale doesn't take that (Pick the bodies (none: all))", ""},
      {"feature.scale", {{"bodies", "r9"}}, "no r9 on this design", ""},
      {"feature.extrude", {{"depth", "5 mm"}}, "no verb feature.extrude", ""},
      {"feature.pattern.linear", {{"count", "3"}}, "no verb feature.pattern.linear", ""},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.part.rebuild();
    const auto before = rig.part.state;
    const auto done = rig.run(line(c.call, c.args));
    ASSERT_FALSE(done) << c.call << " " << c.args.front().first << "=" << c.args.front().second;
    if (!c.refusal.empty()) {
      EXPECT_EQ(done.error(), c.refusal);
    } else {
      EXPECT_TRUE(done.error().starts_with(c.start)) << done.error();
    }
    EXPECT_EQ(rig.part.state, before) << c.call;
  }
}

TEST(AgentTableCalls, UsageLines) {
  const std::vector<std::pair<std::string_view, std::optional<std::string>>> table = {
      {"feature.thread", "feature.thread edge [pitch] [length]"},
      {"feature.loft", "feature.loft sections [mode=new|add|cut|intersect]"},
      {"feature.split", "feature.split plane [keep=below|above|both]"},
      {"feature.sketch3d", "feature.sketch3d points (x,y,z x,y,z ...) [close=true] [name]"},
      {"part.extrude", std::nullopt},
      {"feature.extrude", std::nullopt},
  };
  for (const auto& [call, usage] : table) EXPECT_EQ(tarnel_fe::engine::agent_feature::line(call), usage) << call;
  // Every call of the table has a line that starts with its name.
  for (const auto& [key, call] : tarnel_fe::engine::generic::feature_calls()) {
    const auto usage = tarnel_fe::engine::agent_feature::line(call);
    ASSERT_TRUE(usage) << call;
    EXPECT_TRUE(usage->starts_with(call + " ")) << *usage;
  }
}

}  // namespace
}  // namespace engine_agent_table_test
